#include "tessarix/com/simulated.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "tessarix/com/detail.h"

namespace tessarix::com {

// ---- faults ---------------------------------------------------------------------------------

Fault refusal(int times) {
    Fault f;
    f.hresult = RPC_E_CALL_REJECTED;
    f.times = times;
    return f;
}

Fault busy(int times) {
    Fault f;
    f.hresult = RPC_E_SERVERCALL_RETRYLATER;
    f.times = times;
    return f;
}

Fault delay(std::chrono::milliseconds pause, int times) {
    Fault f;
    f.delay = pause;
    f.times = times;
    return f;
}

// ---- monitor --------------------------------------------------------------------------------

SimMonitor::SimMonitor()
    : sleeper_(std::make_shared<const Sleeper>([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); })) {}

void SimMonitor::inject(std::string member, Fault fault) {
    std::lock_guard lock(mutex_);
    rules_.push_back(Rule{detail::lower(member), std::move(fault)});
}

void SimMonitor::clearFaults() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

int SimMonitor::calls(std::string_view member) const {
    std::lock_guard lock(mutex_);
    if (member == "*") return static_cast<int>(log_.size());
    const std::string key = detail::lower(member);
    int total = 0;
    if (key.find('.') != std::string::npos) {
        for (const auto& c : called_) {
            if (c.full == key) total += c.count;
        }
        return total;
    }
    for (const auto& c : called_) {
        const auto dot = c.full.find('.');
        if (c.full.compare(dot + 1, std::string::npos, key) == 0) total += c.count;
    }
    return total;
}

std::vector<std::string> SimMonitor::callLog() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(log_.size());
    for (const auto id : log_) out.push_back(called_[id].shown);
    return out;
}

void SimMonitor::resetCalls() {
    std::lock_guard lock(mutex_);
    log_.clear();
    for (auto& c : called_) c.count = 0;
}

int SimMonitor::faultsApplied() const {
    std::lock_guard lock(mutex_);
    return faultsApplied_;
}

void SimMonitor::setSleeper(std::function<void(std::chrono::milliseconds)> sleeper) {
    std::lock_guard lock(mutex_);
    sleeper_ = std::make_shared<const Sleeper>(std::move(sleeper));
}

std::uint32_t SimMonitor::counterLocked(std::string_view typeName, std::string_view member) {
    shownBuffer_.assign(typeName);
    shownBuffer_ += '.';
    shownBuffer_ += member;
    const auto found = calledIndex_.find(std::string_view(shownBuffer_));
    if (found != calledIndex_.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(called_.size());
    called_.push_back(Called{shownBuffer_, typeName.size(), detail::lower(shownBuffer_), detail::lower(member)});
    calledIndex_.emplace(shownBuffer_, id);
    return id;
}

std::uint32_t SimMonitor::counterOf(std::string_view typeName, std::string_view member) {
    std::lock_guard lock(mutex_);
    return counterLocked(typeName, member);
}

void SimMonitor::enter(std::string_view typeName, std::string_view member) {
    std::unique_lock lock(mutex_);
    const std::uint32_t counter = counterLocked(typeName, member);
    lock.unlock();
    enter(counter);
}

void SimMonitor::enter(std::uint32_t counter) {
    std::unique_lock lock(mutex_);
    Called& called = called_[counter];
    log_.push_back(counter);
    ++called.count;
    // Most programs run without faults: the call is counted and goes on.
    if (rules_.empty()) return;
    applyFault(called, lock);
}

void SimMonitor::applyFault(Called& called, std::unique_lock<std::mutex>& lock) {
    // What the fault applied asks for, taken out of the lock: a pause asked of every call (a
    // program's distance) copies no text and no function.
    bool applies = false;
    HResult hresult = S_OK;
    std::chrono::milliseconds pause{0};
    std::shared_ptr<const Sleeper> sleeper;
    std::string typeName, description;
    for (auto& rule : rules_) {
        if (rule.key != called.full && rule.key != called.bare && rule.key != "*") continue;
        ++rule.seen;
        if (rule.seen <= rule.fault.skip) continue;
        if (rule.fault.times >= 0 && rule.applied >= rule.fault.times) continue;
        ++rule.applied;
        ++faultsApplied_;
        applies = true;
        hresult = rule.fault.hresult;
        pause = rule.fault.delay;
        if (pause.count() > 0) sleeper = sleeper_;
        if (hresult == DISP_E_EXCEPTION) {
            typeName = called.shown.substr(0, called.typeLength);
            description = rule.fault.description.empty() ? "Simulated failure" : rule.fault.description;
        }
        break;
    }
    lock.unlock();
    if (!applies) return;
    if (sleeper && *sleeper) (*sleeper)(pause);
    if (hresult == S_OK) return;
    if (hresult == DISP_E_EXCEPTION) throw dispatchException(typeName, description);
    throw ComError(hresult);
}

// ---- arguments ------------------------------------------------------------------------------

Args::Args(const std::vector<Variant>& values, const std::string& member, SimObject* self)
    : values_(values), member_(&member), self_(self) {}

bool Args::has(std::size_t i) const { return i < values_.size() && !values_[i].isMissing(); }

const Variant& Args::operator[](std::size_t i) const {
    if (!has(i)) throw ComError(DISP_E_PARAMNOTOPTIONAL, std::nullopt, static_cast<unsigned>(i));
    return values_[i].deref();
}

Variant Args::get(std::size_t i, const Variant& fallback) const { return has(i) ? values_[i].deref() : fallback; }

const Variant& Args::raw(std::size_t i) const {
    if (i >= values_.size()) throw ComError(DISP_E_PARAMNOTOPTIONAL, std::nullopt, static_cast<unsigned>(i));
    return values_[i];
}

void Args::setOut(std::size_t i, const Variant& value) const {
    if (i >= values_.size() || !values_[i].isByRef()) {
        throw ComError(DISP_E_TYPEMISMATCH, std::nullopt, static_cast<unsigned>(i));
    }
    try {
        values_[i].assign(value);
    } catch (const ComError& e) {
        throw ComError(e.hresult(), std::nullopt, static_cast<unsigned>(i));
    }
}

// ---- objects --------------------------------------------------------------------------------

namespace {

class VectorEnumerator : public Enumerator {
public:
    explicit VectorEnumerator(std::vector<Variant> items) : items_(std::move(items)) {}
    bool next(Variant& item) override {
        if (pos_ >= items_.size()) return false;
        item = items_[pos_++];
        return true;
    }
    void reset() override { pos_ = 0; }
    void drain(std::vector<Variant>& out) override {
        if (out.empty() && pos_ == 0) {
            out = std::move(items_);
        } else {
            out.insert(out.end(), std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(pos_)),
                       std::make_move_iterator(items_.end()));
        }
        items_.clear();
        pos_ = 0;
    }

private:
    std::vector<Variant> items_;
    std::size_t pos_ = 0;
};

}  // namespace

SimObject::SimObject(std::string typeName, std::shared_ptr<SimMonitor> monitor)
    : typeName_(std::move(typeName)),
      monitor_(std::move(monitor)),
      members_(std::make_shared<MemberTable>()),
      run_(monitor_ ? monitor_->run() : 0) {}

// An object of a kind belongs to the run it is made in, not to its prototype's.
SimObject::SimObject(const SimObject& prototype, std::shared_ptr<void> state)
    : typeName_(prototype.typeName_),
      monitor_(prototype.monitor_),
      members_(prototype.members_),
      enumItems_(prototype.enumItems_),
      state_(std::move(state)),
      run_(monitor_ ? monitor_->run() : 0) {}

namespace {

// Eight letters lower-cased at once, as lowerAscii does each: only the bytes 'A' to 'Z' change.
std::uint64_t lowerEight(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const std::uint64_t low7 = word & ~highs;
    const std::uint64_t aboveZ = low7 + ones * (0x7f - 'Z');  // high bit: the byte is past 'Z'
    const std::uint64_t fromA = low7 + ones * (0x80 - 'A');   // high bit: the byte is 'A' or past
    const std::uint64_t upper = (fromA & ~aboveZ) & ~word & highs;
    return word | (upper >> 2);
}

// A member name as the caller gave it or as it was defined: the same letters in the same case
// (the usual call) compare at once, any other case one letter at a time.
bool sameMemberName(std::string_view defined, std::string_view asked) {
    return defined.size() == asked.size() &&
           (std::memcmp(defined.data(), asked.data(), defined.size()) == 0 || detail::sameName(defined, asked));
}

}  // namespace

// Hashed eight letters at a time, each word lower-cased first: names that differ only in letter
// case hash alike.
std::uint32_t SimObject::nameHash(std::string_view name) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ lowerEight(word)) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    };
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        mix(word);
    }
    if (at < name.size()) {
        // The last letters four, two and one at a time (a copy of a length only known here
        // would call the library for the few letters most names end with).
        const char* tail = name.data() + at;
        const std::size_t rest = name.size() - at;
        std::uint64_t word = 0;
        std::size_t done = 0;
        if (rest >= 4) {
            std::uint32_t four;
            std::memcpy(&four, tail, 4);
            word = four;
            done = 4;
        }
        if (rest - done >= 2) {
            std::uint16_t two;
            std::memcpy(&two, tail + done, 2);
            word |= static_cast<std::uint64_t>(two) << (8 * done);
            done += 2;
        }
        if (rest > done) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(tail[done])) << (8 * done);
        mix(word);
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::size_t SimObject::MemberTable::position(std::string_view name) const {
    const std::uint32_t hash = nameHash(name);
    if (index.empty()) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].hash == hash && sameMemberName(list[i].name, name)) return i;
        }
        return list.size();
    }
    const std::size_t mask = index.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = index[at];
        if (slot == 0) return list.size();
        const Member& member = list[slot - 1];
        if (member.hash == hash && sameMemberName(member.name, name)) return slot - 1;
    }
}

void SimObject::MemberTable::append(Member member) {
    list.push_back(std::move(member));
    const auto place = [this](std::size_t position) {
        const std::size_t mask = index.size() - 1;
        std::size_t at = list[position].hash & mask;
        while (index[at] != 0) at = (at + 1) & mask;
        index[at] = static_cast<std::uint32_t>(position + 1);
    };
    if (list.size() <= linearUpTo) return;  // a few are compared one by one
    if (2 * list.size() > index.size()) {
        index.assign(std::max<std::size_t>(4 * linearUpTo, index.size() * 2), 0);
        for (std::size_t i = 0; i < list.size(); ++i) place(i);
    } else {
        place(list.size() - 1);
    }
}

const SimObject::Member* SimObject::MemberTable::find(std::string_view name) const {
    const std::size_t at = position(name);
    return at < list.size() ? &list[at] : nullptr;
}

SimObject::Member* SimObject::find(std::string_view name) {
    if (members_.use_count() > 1) members_ = std::make_shared<MemberTable>(*members_);  // a call holds it
    return const_cast<Member*>(members_->find(name));
}

const SimObject::Member* SimObject::find(std::string_view name) const { return members_->find(name); }

SimObject& SimObject::add(Member member) {
    // A table that grows moves its members rather than copying each one's functions.
    static_assert(std::is_nothrow_move_constructible_v<Member>);
    member.hash = nameHash(member.name);
    if (auto* existing = find(member.name)) {
        *existing = std::move(member);  // a later definition replaces the earlier one, same id
    } else {
        members_->append(std::move(member));
    }
    return *this;
}

SimObject& SimObject::property(std::string name, Getter get, Setter put) {
    Member m;
    m.name = std::move(name);
    m.get = std::move(get);
    m.put = std::move(put);
    return add(std::move(m));
}

SimObject& SimObject::value(std::string name, Variant initial, bool writable) {
    const std::string key = detail::lower(name);
    stored_[key] = std::move(initial);
    Setter put;
    if (writable) {
        put = [this, key](const Args&, const Variant& v) { stored_[key] = v.deref(); };
    }
    return property(std::move(name), [this, key](const Args&) { return stored_[key]; }, std::move(put));
}

SimObject& SimObject::method(std::string name, Method fn, int minArgs, int maxArgs) {
    Member m;
    m.name = std::move(name);
    m.call = std::move(fn);
    m.minArgs = minArgs;
    m.maxArgs = maxArgs;
    return add(std::move(m));
}

namespace {
// The position an Item key asks for, from 1.
std::int64_t itemPosition(const Variant& key) {
    try {
        return key.toInt();
    } catch (const ComError&) {
        throw ComError(DISP_E_TYPEMISMATCH, std::nullopt, 0u);
    }
}
}  // namespace

SimObject& SimObject::collection(Items itemsOf, NameOf nameOf) {
    return collectionOfSelf([itemsOf = std::move(itemsOf)](SimObject&) { return itemsOf(); }, std::move(nameOf));
}

SimObject& SimObject::collectionOfSelf(ItemsOf itemsOf, NameOf nameOf) {
    property("Count", [itemsOf](const Args& args) {
        return Variant(static_cast<std::int32_t>(itemsOf(args.self()).size()));
    });
    method(
        "Item",
        [itemsOf, nameOf](const Args& args) -> Variant {
            const auto all = itemsOf(args.self());
            const Variant& key = args[0];
            if (key.isString() && nameOf) {
                for (const auto& v : all) {
                    if (detail::sameName(nameOf(v), key.toString())) return v;
                }
                throw ComError(DISP_E_BADINDEX, std::nullopt, 0u);
            }
            const std::int64_t pos = itemPosition(key);
            if (pos < 1 || pos > static_cast<std::int64_t>(all.size())) throw ComError(DISP_E_BADINDEX, std::nullopt, 0u);
            return all[static_cast<std::size_t>(pos - 1)];
        },
        1, 1);
    return enumerableOfSelf(std::move(itemsOf));
}

SimObject& SimObject::collection(Items itemsOf, Positions positions) {
    auto shared = std::make_shared<Positions>(std::move(positions));
    property("Count", [shared](const Args&) { return Variant(static_cast<std::int32_t>(shared->size())); });
    method(
        "Item",
        [shared](const Args& args) -> Variant {
            const Variant& key = args[0];
            if (key.isString() && shared->named) {
                if (auto found = shared->named(key.toString())) return *found;
                throw ComError(DISP_E_BADINDEX, std::nullopt, 0u);
            }
            const std::int64_t pos = itemPosition(key);
            if (pos < 1 || pos > static_cast<std::int64_t>(shared->size())) throw ComError(DISP_E_BADINDEX, std::nullopt, 0u);
            return shared->at(static_cast<std::size_t>(pos - 1));
        },
        1, 1);
    return enumerable(std::move(itemsOf));
}

SimObject& SimObject::collection(std::vector<Variant> fixed, NameOf nameOf) {
    auto list = std::make_shared<const std::vector<Variant>>(std::move(fixed));
    Positions positions;
    positions.size = [list] { return list->size(); };
    positions.at = [list](std::size_t i) { return (*list)[i]; };
    if (nameOf) {
        positions.named = [list, nameOf](const std::string& name) -> std::optional<Variant> {
            for (const auto& v : *list) {
                if (detail::sameName(nameOf(v), name)) return v;
            }
            return std::nullopt;
        };
    }
    return collection([list] { return *list; }, std::move(positions));
}

SimObject& SimObject::enumerable(Items itemsOf) {
    if (!itemsOf) return enumerableOfSelf(nullptr);
    return enumerableOfSelf([itemsOf = std::move(itemsOf)](SimObject&) { return itemsOf(); });
}

SimObject& SimObject::enumerableOfSelf(ItemsOf itemsOf) {
    enumItems_ = std::move(itemsOf);
    return *this;
}

bool SimObject::hasMember(std::string_view name) const { return find(name) != nullptr; }

Variant SimObject::stored(std::string_view name) const {
    const auto it = stored_.find(detail::lower(name));
    return it == stored_.end() ? Variant() : it->second;
}

void SimObject::setStored(std::string_view name, const Variant& value) { stored_[detail::lower(name)] = value.deref(); }

namespace {

// A member name a thread asked of a member table lately, and the place it found it at. Callers
// name members by the same few texts over and over (the literals at their call sites), so the
// place is looked for again only when the name's text is not where it was found; a place found
// again is taken only when the member there has exactly the name asked, which is then the one
// the table's own look-up finds (a table's names differ in more than letter case).
struct RecentName {
    const void* table = nullptr;
    const char* text = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};
constexpr std::size_t kRecentNames = 64;
thread_local std::array<RecentName, kRecentNames> recentNames{};

RecentName& recentNameOf(const void* table, std::string_view name) {
    const auto bits = reinterpret_cast<std::uintptr_t>(name.data()) ^ (reinterpret_cast<std::uintptr_t>(table) >> 4);
    return recentNames[(bits ^ (bits >> 7)) % kRecentNames];
}

}  // namespace

DispId SimObject::idOfName(std::string_view name) {
    requireRun();
    const MemberTable& table = *members_;
    RecentName& recent = recentNameOf(&table, name);
    if (recent.table == &table && recent.text == name.data() && recent.size == name.size() && recent.position < table.list.size()) {
        const std::string& defined = table.list[recent.position].name;
        if (defined.size() == name.size() && std::memcmp(defined.data(), name.data(), name.size()) == 0)
            return static_cast<DispId>(recent.position + 1);
    }
    if (const std::size_t at = table.position(name); at < table.list.size()) {
        recent = RecentName{&table, name.data(), name.size(), at};
        return static_cast<DispId>(at + 1);
    }
    if (enumItems_ && detail::sameName(name, "_NewEnum")) return DISPID_NEWENUM;
    throw ComError(DISP_E_UNKNOWNNAME);
}

Variant SimObject::invoke(DispId id, InvokeFlags flags, const std::vector<Variant>& args) {
    requireRun();
    if (id < 1 || static_cast<std::size_t>(id) > members_->list.size()) throw ComError(DISP_E_MEMBERNOTFOUND);
    const std::shared_ptr<const MemberTable> table = members_;  // a call may redefine members
    const auto alive = weak_from_this().lock();                  // or drop the last hold on the object
    const Member& member = table->list[static_cast<std::size_t>(id - 1)];
    if (monitor_) {
        std::uint32_t counter = member.counter.id.load(std::memory_order_relaxed);
        if (counter == Member::Counter::unknown) {
            counter = monitor_->counterOf(typeName_, member.name);
            member.counter.id.store(counter, std::memory_order_relaxed);
        }
        monitor_->enter(counter);
    }
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (!member.put || args.empty()) throw ComError(DISP_E_MEMBERNOTFOUND);
        const std::vector<Variant> index(args.begin(), args.end() - 1);
        member.put(Args(index, member.name, this), args.back());
        return Variant();
    }
    if (member.call) {
        if (!(flags & DISPATCH_METHOD)) throw ComError(DISP_E_MEMBERNOTFOUND);
        const auto n = static_cast<int>(args.size());
        if (n < member.minArgs || (member.maxArgs >= 0 && n > member.maxArgs)) throw ComError(DISP_E_BADPARAMCOUNT);
        return member.call(Args(args, member.name, this));
    }
    if (!member.get || !(flags & DISPATCH_PROPERTYGET)) throw ComError(DISP_E_MEMBERNOTFOUND);
    return member.get(Args(args, member.name, this));
}

SimObject& SimObject::describe(std::string_view name, std::vector<ParamDesc> params, VarType result) {
    Member* member = find(name);
    if (!member || !member->call) throw ComError(DISP_E_MEMBERNOTFOUND);
    MethodDesc description;
    description.params = std::move(params);
    description.result = result;
    member->description = std::move(description);
    return *this;
}

MethodDesc SimObject::methodDescription(std::string_view name) {
    requireRun();
    if (monitor_) monitor_->enter(typeName_, "GetTypeInfo");
    const DispId id = idOfName(name);
    if (id < 1) throw ComError(DISP_E_MEMBERNOTFOUND);
    const Member& member = members_->list[static_cast<std::size_t>(id - 1)];
    if (!member.call) throw ComError(DISP_E_MEMBERNOTFOUND);
    MethodDesc description;
    if (member.description) {
        description = *member.description;
    } else {
        const int count = member.maxArgs >= 0 ? member.maxArgs : member.minArgs;
        for (int i = 0; i < count; ++i) description.params.push_back(ParamDesc{VT_VARIANT, true, false, i >= member.minArgs});
        description.result = VT_VARIANT;
    }
    description.id = id;
    description.invokeKind = DISPATCH_METHOD;
    return description;
}

std::unique_ptr<Enumerator> SimObject::newEnum() {
    requireRun();
    if (!enumItems_) throw ComError(DISP_E_MEMBERNOTFOUND);
    if (monitor_) monitor_->enter(typeName_, "_NewEnum");
    return std::make_unique<VectorEnumerator>(enumItems_(*this));
}

// ---- runtime --------------------------------------------------------------------------------

std::shared_ptr<SimulatedRuntime> SimulatedRuntime::shared() {
    static const auto instance = std::make_shared<SimulatedRuntime>();
    return instance;
}

void SimulatedRuntime::registerClass(ClassInfo info) {
    std::lock_guard lock(mutex_);
    for (auto& entry : classes_) {
        if (entry.info.clsid == info.clsid || detail::sameName(entry.info.progId, info.progId)) {
            entry = ClassEntry{std::move(info)};
            return;
        }
    }
    classes_.push_back(ClassEntry{std::move(info)});
}

void SimulatedRuntime::unregisterClass(std::string_view progIdOrClsid) {
    std::lock_guard lock(mutex_);
    const auto id = Guid::parse(progIdOrClsid);
    std::erase_if(classes_, [&](const ClassEntry& e) {
        return id ? e.info.clsid == *id : detail::sameName(e.info.progId, progIdOrClsid);
    });
}

std::uint32_t SimulatedRuntime::registerActiveObject(const Guid& clsid, DispatchPtr object) {
    std::lock_guard lock(mutex_);
    const std::uint32_t cookie = nextCookie_++;
    active_.push_back(ActiveEntry{cookie, clsid, std::move(object)});
    return cookie;
}

void SimulatedRuntime::revokeActiveObject(std::uint32_t cookie) {
    std::lock_guard lock(mutex_);
    std::erase_if(active_, [cookie](const ActiveEntry& e) { return e.cookie == cookie; });
}

const SimulatedRuntime::ClassEntry* SimulatedRuntime::entryOf(std::string_view progIdOrClsid) const {
    const auto id = Guid::parse(progIdOrClsid);
    for (const auto& e : classes_) {
        if (id ? e.info.clsid == *id : detail::sameName(e.info.progId, progIdOrClsid)) return &e;
    }
    return nullptr;
}

void SimulatedRuntime::answerOnceStarted(std::shared_future<void> started) { started_ = std::move(started); }

// Waits outside the lock: the programs starting register through it.
void SimulatedRuntime::awaitStarted() const {
    if (started_.valid()) started_.get();
}

int SimulatedRuntime::creations(std::string_view progIdOrClsid) const {
    awaitStarted();
    std::lock_guard lock(mutex_);
    const auto* e = entryOf(progIdOrClsid);
    return e ? e->creations : 0;
}

int SimulatedRuntime::creationAttempts(std::string_view progIdOrClsid) const {
    awaitStarted();
    std::lock_guard lock(mutex_);
    const auto* e = entryOf(progIdOrClsid);
    return e ? e->attempts : 0;
}

int SimulatedRuntime::initializations() const {
    std::lock_guard lock(mutex_);
    return initializations_;
}

bool SimulatedRuntime::initializedOn(std::thread::id thread) const {
    std::lock_guard lock(mutex_);
    return initializedThreads_.count(thread) != 0;
}

void SimulatedRuntime::CoInitialize() {
    std::lock_guard lock(mutex_);
    ++initializations_;
    initializedThreads_.insert(std::this_thread::get_id());
}

std::optional<Guid> SimulatedRuntime::classIdOf(std::string_view progIdOrClsid) {
    if (const auto id = Guid::parse(progIdOrClsid)) return id;
    awaitStarted();
    std::lock_guard lock(mutex_);
    const auto* e = entryOf(progIdOrClsid);
    if (!e) return std::nullopt;
    return e->info.clsid;
}

DispatchPtr SimulatedRuntime::activeObject(const Guid& clsid) {
    awaitStarted();
    std::lock_guard lock(mutex_);
    for (const auto& a : active_) {
        if (a.clsid == clsid) return a.object;
    }
    throw ComError(MK_E_UNAVAILABLE);
}

DispatchPtr SimulatedRuntime::createInstance(const Guid& clsid, ClassContext context) {
    awaitStarted();
    std::function<DispatchPtr()> factory;
    {
        std::lock_guard lock(mutex_);
        ClassEntry* entry = nullptr;
        for (auto& e : classes_) {
            if (e.info.clsid == clsid) entry = &e;
        }
        if (!entry) throw ComError(REGDB_E_CLASSNOTREG);
        ++entry->attempts;
        const ClassContext kinds = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
        if ((context & kinds & entry->info.contexts) == 0) throw ComError(REGDB_E_CLASSNOTREG);
        if ((context & CLSCTX_ACTIVATE_64_BIT_SERVER) && !entry->info.is64Bit) throw ComError(REGDB_E_CLASSNOTREG);
        factory = entry->info.factory;
    }
    DispatchPtr object = factory ? factory() : nullptr;
    if (!object) throw ComError(CO_E_SERVER_EXEC_FAILURE);
    std::lock_guard lock(mutex_);
    for (auto& e : classes_) {
        if (e.info.clsid == clsid) ++e.creations;
    }
    return object;
}

}  // namespace tessarix::com
