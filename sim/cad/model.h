#pragma once
// A simulated CAD program: its store of documents, the monitor its objects count calls and
// take injected faults through, its place in the simulated registry (ProgID, class
// identifier, running-object table), and identity-keeping of the objects it hands out.
//
// A model outlives every object it hands out; destroying it takes the program out of the
// registry.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cad/store.h"
#include "tessarix/com/simulated.h"

namespace sim::cad {

namespace com = tessarix::com;

struct ProgramInfo {
    std::string progId;  // "FakeCad.Application"
    com::Guid clsid;
    std::string name;    // source of the program's own errors ("FakeCad")
    bool is64Bit = true;
    com::ClassContext contexts = com::CLSCTX_LOCAL_SERVER;
};

// A command an add-in placed on the program's own user interface (a ribbon panel, a command
// bar, a toolbar), as the program shows it: the group it stands in (a new group begins where the
// program draws a separator), its caption and tooltip, its picture, and the name the program
// calls the add-in back with when the user clicks it.
struct AddInCommand {
    std::string group;
    bool beginsGroup = false;
    std::string caption;
    std::string tooltip;
    std::string picture;    // an image file; "" for none
    int pictureIndex = -1;  // the square at this place of a strip picture; -1: the whole file
    int transparent = -1;   // the colour (0xRRGGBB) the program shows see-through in it; -1: none
    std::string callback;
};

class Model {
public:
    Model(ProgramInfo info, std::filesystem::path root, std::map<std::string, std::string> kinds);
    virtual ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    const ProgramInfo& info() const { return info_; }
    Store& store() { return store_; }
    const std::shared_ptr<com::SimMonitor>& monitor() const { return monitor_; }

    // Writes the fixture's documents under the root; they open when the program starts.
    void loadFixture(const Value& fixture);
    void loadFixtureFile(const std::filesystem::path& file);
    // The two halves of loadFixtureFile: reading the file into documents (failing as it does
    // for a file that cannot be read or is not a fixture, before any file is written), then
    // writing them under the root.
    PreparedFixture readFixtureFile(const std::filesystem::path& file) const;
    void writeFixture(PreparedFixture prepared);

    // Registers the program with the simulated runtime: its ProgID now resolves, and creating
    // it starts it. With `running`, it is started and in the running-object table at once.
    void install(std::shared_ptr<com::SimulatedRuntime> runtime, bool running = false);
    // Starts the program when it is not running (opens the fixture's documents, enters the
    // running-object table) and answers its application object. A running program answers
    // the same object: it runs once.
    com::DispatchPtr launch();
    // Ends the program: out of the running-object table, every document closed unsaved, and
    // every object it handed out (its application object too) failing each later call with
    // RPC_E_DISCONNECTED. Starting it again is a new process answering through new objects.
    void quit();
    bool running() const { return running_; }
    int launches() const { return launches_; }

    // The application object (built on first use).
    com::DispatchPtr application();

    // What add-ins placed where the program shows the active document's commands, in the order
    // it shows them; none for a program without such a place.
    virtual std::vector<AddInCommand> addInCommands() { return {}; }
    // The document the user works in, which the program's commands act on: the active one, or
    // the one edited in place inside it (Inventor).
    virtual std::shared_ptr<Document> documentWorkedIn() { return store().active(); }
    // The add-in's end: the program calls it back with a command's callback name when the user
    // clicks the command (the program's own event, Inventor's OnExecute, Solid Edge's command
    // id, SolidWorks' callback method). One add-in at a time; an empty function disconnects it.
    void connectAddIn(std::function<void(const std::string& callback)> onCommand);
    // The user clicks a command: the add-in is called back; false when no add-in is connected.
    bool clickAddInCommand(const std::string& callback);
    // The program's own error, as the CAD raises it (DISP_E_EXCEPTION with its text).
    com::ComError failure(const std::string& description, com::HResult scode = com::E_FAIL) const;
    // Runs fn, turning a StoreError into the program's own error.
    template <class F>
    decltype(auto) guarded(F&& fn) const {
        try {
            return fn();
        } catch (const StoreError& e) {
            throw failure(e.what());
        }
    }

protected:
    virtual std::shared_ptr<com::SimObject> makeApplication() = 0;
    // Called when the program starts, after the fixture's documents are open.
    virtual void started(const FixtureStart&) {}

    // A new object of this program (its calls counted by the monitor).
    std::shared_ptr<com::SimObject> newObject(std::string typeName) const;
    // The object kept under `key`, made by `make` the first time, so that the same thing is
    // answered as the same object.
    template <class Make>
    std::shared_ptr<com::SimObject> kept(const std::string& key, Make&& make) {
        auto& slot = kept_[key];
        if (!slot) slot = make();
        return slot;
    }
    // The object answered under `key` while the client holds it, made by `make` when nothing
    // does: a program frees an object once its last reference goes, and answers the same
    // object again only while one is held. For objects whose state lives in the program's
    // documents or in their prototype's state, never for one that keeps values of its own
    // (those are kept()).
    // The key is copied only when the object is made (it may point into a buffer `make` reuses).
    template <class Make>
    std::shared_ptr<com::SimObject> held(std::string_view key, Make&& make) {
        const auto at = held_.lower_bound(key);
        const bool there = at != held_.end() && at->first == key;
        if (there) {
            if (auto alive = at->second.lock()) return alive;
        }
        std::string place(key);
        // Made before its place is taken: making it may hold others, and sweep. The place
        // looked up stays where it is unless making it dropped places: it is taken as it stands
        // (the object is most often made anew, so the map is gone through once rather than twice).
        const std::uint64_t dropped = heldDrops_;
        std::shared_ptr<com::SimObject> made = make();
        if (dropped != heldDrops_) {
            held_.insert_or_assign(std::move(place), made);
        } else if (there) {
            at->second = made;
        } else {
            held_.emplace_hint(at, std::move(place), made);
        }
        if (held_.size() > 2 * heldAfterSweep_ + 1024) sweepHeld();
        return made;
    }
    // Forgets the objects kept or held under `key` and under the keys below it ("<key>/...");
    // not those of another key that merely starts with the same text ("doc:12" is not under
    // "doc:1", nor "Part:10" under "Part:1").
    void forget(const std::string& key);

    // The key an open document's objects are kept under ("doc:<n>"); it survives a save-as.
    std::string documentKey(const std::shared_ptr<Document>& doc) const;
    // documentKey(doc) followed by `tail` (and, for a chain, chainKey's form), written into a
    // buffer the model reuses rather than into a new text: for held(), which copies it only
    // when it makes the object. Valid until the next such key is asked for.
    std::string_view heldKey(const std::shared_ptr<Document>& doc, std::string_view tail = {});
    // `parent` + "/" + `name` in the same buffer.
    std::string_view heldKey(std::string_view parent, std::string_view name);
    // Fails as a program does for an object of a closed document: RPC_E_DISCONNECTED.
    void requireOpen(const std::shared_ptr<Document>& doc) const;
    // A member of an object of the document: fails as requireOpen does once the document is
    // closed, else answers what `fn` gives for the call's arguments.
    template <class F>
    com::SimObject::Getter whileOpen(const std::shared_ptr<Document>& doc, F fn) const {
        return [this, doc, fn](const com::Args& args) {
            requireOpen(doc);
            return com::Variant(fn(args));
        };
    }
    // Closes a document and forgets every object kept for it.
    void closeDocument(const std::shared_ptr<Document>& doc);

    // ---- the occurrence model every simulated CAD shares ----
    // An occurrence is named by the chain of occurrence names that reaches it from the top
    // document it is seen from (one name per level); its objects are kept under that chain,
    // so the same occurrence is answered as the same object and a closed top forgets them.
    using Chain = std::vector<std::string>;
    // "<document key>/<what>/<name>/<name>...": the key of an object of a chain.
    std::string chainKey(const std::shared_ptr<Document>& top, std::string_view what, const Chain& chain) const;
    // The same in heldKey's buffer.
    std::string_view heldKey(const std::shared_ptr<Document>& top, std::string_view what, const Chain& chain);
    // The document an occurrence places (its file loaded when needed), null when missing. A
    // CAD whose occurrences can place nothing (virtual components) answers null for those.
    virtual std::shared_ptr<Document> placed(const Occurrence& occurrence);
    // The occurrence a chain reaches, failing as the CAD does when the top is closed
    // (RPC_E_DISCONNECTED) or a name is no longer there (the CAD's own error).
    const Occurrence& resolveChain(const std::shared_ptr<Document>& top, const Chain& chain);
    // The document a chain reaches (the top for an empty chain), null when missing.
    std::shared_ptr<Document> levelDocument(const std::shared_ptr<Document>& top, const Chain& chain);
    // The occurrences of the document a chain reaches (the top's own for an empty chain), as
    // `item` answers each from its chain; none when that document is missing.
    std::vector<com::Variant> occurrencesUnder(const std::shared_ptr<Document>& top, const Chain& chain,
                                               const std::function<com::Variant(const Chain&)>& item);
    // The collection (Count, Item by position or "Name", _NewEnum) of those occurrences, held
    // under `what`; `extend` adds the CAD's own members when it is made.
    std::shared_ptr<com::SimObject> occurrenceCollection(
        const std::shared_ptr<Document>& top, const Chain& chain, const std::string& typeName, std::string_view what,
        std::function<com::Variant(const Chain&)> item,
        const std::function<void(com::SimObject&)>& extend = {});
    // Every occurrence below the top, depth first (an occurrence, then what its document
    // places), each chain passed to `visit`; `descend` says whether to walk into one (its
    // document is loaded only then). Missing documents are not walked, and a document already
    // on the way down (a reference cycle) is not walked again.
    void walkOccurrences(const std::shared_ptr<Document>& top,
                         const std::function<bool(const Chain&, const Occurrence&)>& descend,
                         const std::function<void(const Chain&, const Occurrence&)>& visit);

private:
    ProgramInfo info_;
    Store store_;
    std::shared_ptr<com::SimMonitor> monitor_;
    std::shared_ptr<com::SimulatedRuntime> runtime_;
    std::shared_ptr<com::SimObject> application_;
    std::map<std::string, std::shared_ptr<com::SimObject>> kept_;
    // The places of objects no longer held are dropped once they outnumber the rest.
    void sweepHeld();
    std::map<std::string, std::weak_ptr<com::SimObject>, std::less<>> held_;
    std::size_t heldAfterSweep_ = 0;
    std::uint64_t heldDrops_ = 0;  // counts the times places of held_ were dropped
    std::string keyBuffer_;
    FixtureStart start_;
    bool running_ = false;
    int launches_ = 0;
    std::uint32_t cookie_ = 0;
    std::function<void(const std::string&)> onAddInCommand_;
};

}  // namespace sim::cad
