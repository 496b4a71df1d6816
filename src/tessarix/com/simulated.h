#pragma once
// Simulated automation: the runtime that answers ProgID resolution, the running-object
// table and object creation from a registry of simulated programs, and the objects those
// programs are made of, with members registered by name. Simulated programs (sim/cad) are
// built from these; the CAD layer cannot tell them from the real ones.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tessarix/com/dispatch.h"
#include "tessarix/com/runtime.h"

namespace tessarix::com {

// ---- calls: counts and injected faults ------------------------------------------------------

// What happens to the calls of a member: a pause first, then, unless `hresult` is S_OK, the
// call fails with that code without reaching the member. The first `skip` matching calls pass
// untouched; then the fault applies to `times` calls (-1: to every call from then on).
struct Fault {
    HResult hresult = S_OK;
    std::chrono::milliseconds delay{0};
    int skip = 0;
    int times = 1;
    // For DISP_E_EXCEPTION: the object's description of the error.
    std::string description;
};
Fault refusal(int times = 1);  // RPC_E_CALL_REJECTED, a program that is busy
Fault busy(int times = 1);     // RPC_E_SERVERCALL_RETRYLATER
Fault delay(std::chrono::milliseconds pause, int times = 1);

// Shared by the objects of one simulated program: counts every call by member and applies
// the faults injected. Member keys are "Type.Member" (one member of one type), "Member" (that
// member of any type) or "*" (every call); letter case does not matter.
class SimMonitor {
public:
    SimMonitor();

    void inject(std::string member, Fault fault);
    void clearFaults();

    // Calls made (failed ones included) of a member key, as above.
    int calls(std::string_view member) const;
    // Every call in order, as "Type.Member".
    std::vector<std::string> callLog() const;
    void resetCalls();
    // Faults applied so far (their delays included).
    int faultsApplied() const;

    // The program's process. Its objects belong to the run of the process they were made in;
    // once that run ends (the program quit, or is gone), every call on one of them, a name
    // looked up included, fails as a call on an object of a process that has gone does
    // (RPC_E_DISCONNECTED), without reaching the program or being counted. The objects made
    // afterwards belong to the next run and answer.
    std::uint64_t run() const { return run_.load(std::memory_order_acquire); }
    void endRun() { run_.fetch_add(1, std::memory_order_acq_rel); }
    // Fails as above when `run` has ended.
    void requireRun(std::uint64_t run) const {
        if (run != this->run()) throw ComError(RPC_E_DISCONNECTED);
    }

    // Replaces the pause (a real sleep by default), so tests can see the delays asked for
    // without waiting for them.
    void setSleeper(std::function<void(std::chrono::milliseconds)> sleeper);

    // Counts one call and applies a fault that matches: used by SimObject before each call.
    void enter(std::string_view typeName, std::string_view member);
    // The same through the place a member's calls are counted in (`counterOf`), which stays
    // the member's for the monitor's life: a member called often finds it once, not by its
    // name at every call.
    std::uint32_t counterOf(std::string_view typeName, std::string_view member);
    void enter(std::uint32_t counter);

private:
    struct Rule {
        std::string key;  // lower case
        Fault fault;
        int seen = 0;
        int applied = 0;
    };
    // One "Type.Member" called so far, as shown and in the lower case faults and counts use;
    // the log keeps its position among these, so that a long session of calls stays small.
    struct Called {
        std::string shown;
        std::size_t typeLength = 0;  // "Type" of the shown "Type.Member"
        std::string full;  // lower-case "type.member"
        std::string bare;  // lower-case "member"
        int count = 0;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<Called> called_;
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> calledIndex_;  // by shown name
    std::string shownBuffer_;
    std::vector<std::uint32_t> log_;
    int faultsApplied_ = 0;
    std::uint32_t counterLocked(std::string_view typeName, std::string_view member);
    // The fault that applies to a call counted under `lock`, if any: the lock is let go before
    // its pause and its failure.
    void applyFault(Called& called, std::unique_lock<std::mutex>& lock);
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    // Shared with the calls pausing outside the lock, so that a call does not copy it.
    std::shared_ptr<const Sleeper> sleeper_;
    std::atomic<std::uint64_t> run_{1};
};

// ---- objects with members by name -----------------------------------------------------------

// The arguments of one call of a simulated member.
class SimObject;

class Args {
public:
    // `member` names the member called and `self` is the object called; both outlive the call.
    Args(const std::vector<Variant>& values, const std::string& member, SimObject* self = nullptr);

    std::size_t size() const { return values_.size(); }
    // Whether argument i was given (and not left out with Variant::missing()).
    bool has(std::size_t i) const;
    // Argument i (through a holder: the value it holds). DISP_E_PARAMNOTOPTIONAL when it was
    // not given.
    const Variant& operator[](std::size_t i) const;
    // Argument i, or `fallback` when it was not given.
    Variant get(std::size_t i, const Variant& fallback) const;
    // The argument as given (a holder stays a holder).
    const Variant& raw(std::size_t i) const;
    // Writes into the by-reference argument i. DISP_E_TYPEMISMATCH when the caller passed a
    // plain value there (it could not receive it), as the platform answers.
    void setOut(std::size_t i, const Variant& value) const;
    const std::string& member() const { return *member_; }
    // The object whose member is called.
    SimObject& self() const { return *self_; }

private:
    const std::vector<Variant>& values_;
    const std::string* member_;
    SimObject* self_;
};

class SimObject : public Dispatch {
public:
    using Getter = std::function<Variant(const Args&)>;
    using Setter = std::function<void(const Args&, const Variant&)>;
    using Method = std::function<Variant(const Args&)>;
    using Items = std::function<std::vector<Variant>()>;
    // Items of the object asked (of a prototype's kind: see below).
    using ItemsOf = std::function<std::vector<Variant>(SimObject&)>;
    using NameOf = std::function<std::string(const Variant&)>;

    // `typeName` names the type in counts, faults and descriptions ("Document").
    explicit SimObject(std::string typeName, std::shared_ptr<SimMonitor> monitor = nullptr);
    // An object of the same kind as `prototype`: its type name, monitor and members, shared
    // rather than copied (a member defined later on either is that object's own), and `state`
    // for the members to read through Args::self().state<T>(). A program makes the members of
    // a kind of object it hands out by the thousand once this way, instead of once per object.
    // The prototype's members must read what differs between objects from the state only (not
    // `value` members, which keep their value in the object they were defined on).
    SimObject(const SimObject& prototype, std::shared_ptr<void> state);
    template <class T>
    T& state() const {
        return *static_cast<T*>(state_.get());
    }
    // The same, with the state kept inside the object: made in one allocation rather than two,
    // for kinds handed out by the thousand.
    template <class T>
    static std::shared_ptr<SimObject> ofKind(const SimObject& prototype, T state);

    // A property read by `get`, written by `put` (read-only without): with arguments when
    // parameterised. Reading answers DISPATCH_PROPERTYGET (alone or with DISPATCH_METHOD).
    SimObject& property(std::string name, Getter get, Setter put = {});
    // A property that keeps its value in the object.
    SimObject& value(std::string name, Variant initial, bool writable = true);
    // A method taking between minArgs and maxArgs arguments (-1: any number); fewer or more
    // fail with DISP_E_BADPARAMCOUNT. Answers DISPATCH_METHOD (alone or with
    // DISPATCH_PROPERTYGET).
    SimObject& method(std::string name, Method fn, int minArgs = 0, int maxArgs = -1);
    // What the object's type information tells of the method `name` (registered already):
    // its parameters and result type. A method not described this way is told as taking
    // between minArgs and maxArgs [in] VT_VARIANT parameters (those past minArgs optional)
    // and answering a VT_VARIANT. Every reading of a description is counted as a call of
    // "GetTypeInfo" of the object's type, and takes the faults injected there.
    SimObject& describe(std::string_view name, std::vector<ParamDesc> params, VarType result = VT_VARIANT);
    // Makes the object a collection: Count, Item(position from 1, or a name matched
    // without regard to letter case through `nameOf` when given) and _NewEnum, over what
    // `items` answers at the time of the call. Each Count and Item builds the whole list: for
    // long lists use one of the two forms below.
    SimObject& collection(Items items, NameOf nameOf = {});
    // A collection over a list that can be reached by position: Count answers `size()`,
    // Item(position from 1) `at(position - 1)` and Item(name) `named(name)` (none, or no
    // `named`: DISP_E_BADINDEX), without building the list; _NewEnum goes over `items`. The
    // answers are those of the form above over the same list.
    struct Positions {
        std::function<std::size_t()> size;
        std::function<Variant(std::size_t)> at;
        std::function<std::optional<Variant>(const std::string&)> named;
    };
    SimObject& collection(Items items, Positions positions);
    // A collection over a list fixed when the object is made.
    SimObject& collection(std::vector<Variant> fixed, NameOf nameOf = {});
    // Only _NewEnum, over what `items` answers.
    SimObject& enumerable(Items items);
    // The forms above over what `items` answers for the object asked, for a prototype.
    SimObject& collectionOfSelf(ItemsOf items, NameOf nameOf = {});
    SimObject& enumerableOfSelf(ItemsOf items);

    bool hasMember(std::string_view name) const;
    // The value kept by a property made with `value`, read or set without counting a call.
    Variant stored(std::string_view name) const;
    void setStored(std::string_view name, const Variant& value);
    const std::shared_ptr<SimMonitor>& monitor() const { return monitor_; }

    DispId idOfName(std::string_view name) override;
    Variant invoke(DispId id, InvokeFlags flags, const std::vector<Variant>& args) override;
    std::unique_ptr<Enumerator> newEnum() override;
    std::string typeName() const override { return typeName_; }
    MethodDesc methodDescription(std::string_view name) override;

private:
    template <class T>
    class WithState;

    struct Member {
        std::string name;
        Getter get;
        Setter put;
        Method call;
        int minArgs = 0;
        int maxArgs = -1;
        std::optional<MethodDesc> description;
        // The name's hash (nameHash), compared before the name itself.
        std::uint32_t hash = 0;
        // Where the monitor counts the member's calls, once known (kept when the table is
        // copied: the copy is of the same type and monitor).
        struct Counter {
            static constexpr std::uint32_t unknown = UINT32_MAX;
            mutable std::atomic<std::uint32_t> id{unknown};
            Counter() = default;
            Counter(const Counter& other) noexcept : id(other.id.load(std::memory_order_relaxed)) {}
            Counter& operator=(const Counter& other) noexcept {
                id.store(other.id.load(std::memory_order_relaxed), std::memory_order_relaxed);
                return *this;
            }
        } counter;
    };
    // A name's hash as automation compares names: without regard to letter case.
    static std::uint32_t nameHash(std::string_view name);
    struct MemberTable {
        // A call finds its member through the hash of its name, and compares names only where
        // the hashes match: an object of many members costs a call no more than one of a few.
        std::vector<Member> list;
        // Positions + 1 in `list`, placed by the names' hashes (open addressing; a power of two
        // long and at most half full; 0: a free place). None for a table of up to `linearUpTo`
        // members (objects made by the thousand with a member or two), searched in order.
        static constexpr std::size_t linearUpTo = 8;
        std::vector<std::uint32_t> index;
        const Member* find(std::string_view name) const;
        // The position of the member `name`; list.size() when there is none.
        std::size_t position(std::string_view name) const;
        // Adds a member of a name not in the list yet.
        void append(Member member);
    };
    Member* find(std::string_view name);
    const Member* find(std::string_view name) const;
    SimObject& add(Member member);

    std::string typeName_;
    std::shared_ptr<SimMonitor> monitor_;
    // Dispatch id = position + 1. A call holds the table it was found in, so a member (re)defined
    // during a call goes into a copy and the running member stays as it was.
    std::shared_ptr<MemberTable> members_;
    std::map<std::string, Variant> stored_;
    ItemsOf enumItems_;
    std::shared_ptr<void> state_;
    // The run of the program's process the object was made in (SimMonitor::run).
    std::uint64_t run_ = 0;
    void requireRun() const {
        if (monitor_) monitor_->requireRun(run_);
    }
};

template <class T>
class SimObject::WithState final : public SimObject {
public:
    // The state is not owned through `state_` (an aliasing pointer with no owner): it lives
    // and dies with the object.
    WithState(const SimObject& prototype, T state)
        : SimObject(prototype, std::shared_ptr<void>(std::shared_ptr<void>(), &own_)), own_(std::move(state)) {}

private:
    T own_;
};

template <class T>
std::shared_ptr<SimObject> SimObject::ofKind(const SimObject& prototype, T state) {
    return std::make_shared<WithState<T>>(prototype, std::move(state));
}

// ---- the registry of simulated programs -----------------------------------------------------

class SimulatedRuntime : public Runtime {
public:
    // A program that can be created: its ProgID, class identifier, the class contexts its
    // server is registered for, whether that server is 64-bit, and what starting it gives.
    struct ClassInfo {
        std::string progId;
        Guid clsid;
        ClassContext contexts = CLSCTX_LOCAL_SERVER;
        bool is64Bit = true;
        // Starts the program and answers its application object; empty: the server
        // cannot start (CO_E_SERVER_EXEC_FAILURE).
        std::function<DispatchPtr()> factory;
    };

    // The runtime used when none was installed, on platforms without COM.
    static std::shared_ptr<SimulatedRuntime> shared();

    void registerClass(ClassInfo info);
    void unregisterClass(std::string_view progIdOrClsid);
    // Registers a running instance in the running-object table; answers its cookie.
    std::uint32_t registerActiveObject(const Guid& clsid, DispatchPtr object);
    void revokeActiveObject(std::uint32_t cookie);

    // Instances created (successful creations) of a class, by ProgID or class identifier.
    int creations(std::string_view progIdOrClsid) const;
    // Creation attempts of a class in any context, successful or not.
    int creationAttempts(std::string_view progIdOrClsid) const;
    int initializations() const;
    // Whether CoInitialize was called on that thread.
    bool initializedOn(std::thread::id thread) const;
    // Programs starting on a thread of their own, as real ones start beside the process: until
    // `started` is ready, every call that asks about classes, running programs or creations
    // waits for it, then answers what the started programs registered, or fails with the error
    // that stopped them. Set before the runtime is shared with other threads.
    void answerOnceStarted(std::shared_future<void> started);

    void CoInitialize() override;
    std::optional<Guid> classIdOf(std::string_view progIdOrClsid) override;
    DispatchPtr activeObject(const Guid& clsid) override;
    DispatchPtr createInstance(const Guid& clsid, ClassContext context) override;
    std::string kind() const override { return "simulated"; }

private:
    struct ClassEntry {
        ClassInfo info;
        int creations = 0;
        int attempts = 0;
    };
    struct ActiveEntry {
        std::uint32_t cookie;
        Guid clsid;
        DispatchPtr object;
    };
    const ClassEntry* entryOf(std::string_view progIdOrClsid) const;
    void awaitStarted() const;

    std::shared_future<void> started_;
    mutable std::mutex mutex_;
    std::vector<ClassEntry> classes_;
    std::vector<ActiveEntry> active_;
    std::uint32_t nextCookie_ = 1;
    int initializations_ = 0;
    std::set<std::thread::id> initializedThreads_;
};

}  // namespace tessarix::com
