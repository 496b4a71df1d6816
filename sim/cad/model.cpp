/*
 * Runs a pretend CAD program over a document store: a fixture sets which documents open, launch()
 * opens them and enters the running-object table, and quit() closes everything so that a new
 * launch can follow. Objects handed to the client are cached under text keys that begin with their
 * document's key, strongly in kept_ or weakly in held_, so closing a document can drop its whole
 * subtree of keys. Occurrence objects work from a top document and a chain of names, resolved
 * again when a call needs it. Store errors met on that path become the program's own COM errors.
 */
#include "sim/cad/model.h"

#include <algorithm>
#include <charconv>

#include "common/pycompat.h"
#include "kestrova/filesystem/atomic_file.h"

namespace sim::cad {

Model::Model(ProgramInfo info, std::filesystem::path root, std::map<std::string, std::string> kinds)
    : info_(std::move(info)), store_(std::move(root), std::move(kinds)), monitor_(std::make_shared<com::SimMonitor>()) {}

Model::~Model() {
    // Objects the client still holds fail as those of a program gone, not reach a model gone.
    monitor_->endRun();
    if (runtime_) {
        // A program that was quit has already revoked its cookie, so only a running one does it
        // here.
        if (running_) runtime_->revokeActiveObject(cookie_);
        runtime_->unregisterClass(info_.clsid.toString());
    }
}

// start_ keeps the paths to open and the one to activate. Only launch() reads them, so a program
// already running does not open them until it is started again.
void Model::loadFixture(const Value& fixture) { start_ = store_.install(fixture); }

void Model::loadFixtureFile(const std::filesystem::path& file) { writeFixture(readFixtureFile(file)); }

PreparedFixture Model::readFixtureFile(const std::filesystem::path& file) const {
    std::string text;
    try {
        text = kestrova::filesystem::readFileContent(file);
    } catch (const std::filesystem::filesystem_error&) {
        throw std::invalid_argument("cannot read the CAD fixture " + file.string());
    }
    // The fast reader of the client's own JSON: a fixture of a thousand documents is read in
    // a fraction of the time.
    Value fixture;
    // A try of its own, so that bad JSON and an unreadable file give different messages; prepare()
    // stays outside both, and its errors reach the caller unchanged.
    try {
        fixture = common::pycompat::jsonLoads(text);
    } catch (const std::exception& error) {
        throw std::invalid_argument("the CAD fixture " + file.string() + " is not JSON: " + error.what());
    }
    return store_.prepare(fixture);
}

void Model::writeFixture(PreparedFixture prepared) { start_ = store_.install(std::move(prepared)); }

void Model::install(std::shared_ptr<com::SimulatedRuntime> runtime, bool running) {
    runtime_ = std::move(runtime);
    com::SimulatedRuntime::ClassInfo cls;
    cls.progId = info_.progId;
    cls.clsid = info_.clsid;
    cls.contexts = info_.contexts;
    cls.is64Bit = info_.is64Bit;
    // The factory holds a bare pointer to this model, which is why the destructor has to
    // unregister the class.
    cls.factory = [this] { return launch(); };
    runtime_->registerClass(std::move(cls));
    if (running) launch();
}

com::DispatchPtr Model::launch() {
    auto app = application();
    if (running_) return app;
    // Set before the documents open and started() runs, so that a launch() made from within either
    // returns at once instead of starting the program twice.
    running_ = true;
    ++launches_;
    for (const auto& path : start_.open) store_.open(path, true);
    if (!start_.active.empty()) {
        // An active path that find() does not know is passed over without an error.
        if (auto doc = store_.find(start_.active)) store_.activate(doc);
    }
    started(start_);
    // Entered last, so that a client finding the program in the table meets it with its documents
    // already open.
    if (runtime_) cookie_ = runtime_->registerActiveObject(info_.clsid, app);
    return app;
}

void Model::quit() {
    if (!running_) return;
    running_ = false;
    if (runtime_) runtime_->revokeActiveObject(cookie_);
    store_.closeAll();
    kept_.clear();
    held_.clear();
    // Tells a held() that is still making its object that the map position it looked up is no
    // longer valid.
    ++heldDrops_;
    // The process has gone: what it handed out answers no call, and a start is a new process
    // with an application object of its own.
    monitor_->endRun();
    application_.reset();
}

com::DispatchPtr Model::application() {
    // Built on demand because makeApplication() is pure virtual here and cannot be called from
    // this class's constructor. After quit() the next call builds a new object.
    if (!application_) application_ = makeApplication();
    return application_;
}

com::ComError Model::failure(const std::string& description, com::HResult scode) const {
    return com::dispatchException(info_.name, description, scode);
}

std::shared_ptr<com::SimObject> Model::newObject(std::string typeName) const {
    // The object shares ownership of the monitor, which therefore stays alive for objects that
    // outlast the model.
    return std::make_shared<com::SimObject>(std::move(typeName), monitor_);
}

// The keys under `key` follow one another in the map, from the first not below "<key>/".
void Model::forget(const std::string& key) {
    const std::string prefix = key + '/';
    const auto drop = [&key, &prefix](auto& objects) {
        // The key needs an erase of its own, since other keys can sort between it and its
        // children: "doc:1-a" falls between "doc:1" and "doc:1/a".
        objects.erase(key);
        auto it = objects.lower_bound(prefix);
        while (it != objects.end() && it->first.compare(0, prefix.size(), prefix) == 0) it = objects.erase(it);
    };
    drop(kept_);
    drop(held_);
    ++heldDrops_;
}

// Called by held() once the map exceeds twice the survivors of the last sweep plus 1024. The first
// sweep comes at 1025 entries; if 600 survive, the next comes at 2225, so the cost of sweeping
// stays spread over many insertions.
void Model::sweepHeld() {
    std::erase_if(held_, [](const auto& entry) { return entry.second.expired(); });
    heldAfterSweep_ = held_.size();
    ++heldDrops_;
}

namespace {

// The key is the document's address in decimal, at most 20 digits for 64 bits, so it does not
// depend on the path. An address can be used again after a document is freed, so its keys must be
// forgotten when it closes.
void appendDocumentKey(std::string& out, const Document* doc) {
    out += "doc:";
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(doc)).ptr;
    out.append(digits, end);
}

// With what "occ" and chain {"A:1", "B:2"} this appends "/occ/A:1/B:2", so forgetting a document's
// key also reaches each object of its chains.
void appendChain(std::string& out, std::string_view what, const std::vector<std::string>& chain) {
    out += '/';
    out += what;
    for (const auto& name : chain) {
        out += '/';
        out += name;
    }
}

}  // namespace

std::string Model::documentKey(const std::shared_ptr<Document>& doc) const {
    std::string key;
    appendDocumentKey(key, doc.get());
    return key;
}

std::string_view Model::heldKey(std::string_view parent, std::string_view name) {
    keyBuffer_.assign(parent);
    keyBuffer_ += '/';
    keyBuffer_ += name;
    return keyBuffer_;
}

std::string_view Model::heldKey(const std::shared_ptr<Document>& doc, std::string_view tail) {
    keyBuffer_.clear();
    appendDocumentKey(keyBuffer_, doc.get());
    keyBuffer_ += tail;
    return keyBuffer_;
}

// Looked up through the store's index of open documents by path, so that a call on an object
// of an assembly with thousands of documents open costs the same as with a few; and only once
// while no document opens, closes or moves, as every member of a document's objects asks.
void Model::requireOpen(const std::shared_ptr<Document>& doc) const {
    if (!doc) throw com::ComError(com::RPC_E_DISCONNECTED);
    const std::uint64_t now = store_.changes();
    // While the store's change count equals the one noted at the last successful check, the
    // look-up is skipped.
    if (doc->foundOpenAt_ == now) return;
    // Compares the document itself, not just its path: another document now open under the same
    // path does not make this one open. A failure is not noted, so the next call looks again.
    if (store_.find(doc->path) != doc) throw com::ComError(com::RPC_E_DISCONNECTED);
    doc->foundOpenAt_ = now;
}

void Model::closeDocument(const std::shared_ptr<Document>& doc) {
    forget(documentKey(doc));
    store_.close(doc);
}

// ---- occurrences ----------------------------------------------------------------------------

std::string Model::chainKey(const std::shared_ptr<Document>& top, std::string_view what, const Chain& chain) const {
    std::string key;
    appendDocumentKey(key, top.get());
    appendChain(key, what, chain);
    return key;
}

std::string_view Model::heldKey(const std::shared_ptr<Document>& top, std::string_view what, const Chain& chain) {
    keyBuffer_.clear();
    appendDocumentKey(keyBuffer_, top.get());
    appendChain(keyBuffer_, what, chain);
    return keyBuffer_;
}

std::shared_ptr<Document> Model::placed(const Occurrence& occurrence) {
    return guarded([&] { return store_.placed(occurrence); });
}

const Occurrence& Model::resolveChain(const std::shared_ptr<Document>& top, const Chain& chain) {
    requireOpen(top);
    // The explicit return type matters: without it the lambda would return a copy, and the caller
    // would get a reference to a dead temporary.
    return guarded([&]() -> const Occurrence& { return store_.occurrenceAt(top, chain); });
}

std::shared_ptr<Document> Model::levelDocument(const std::shared_ptr<Document>& top, const Chain& chain) {
    std::shared_ptr<Document> doc = top;
    if (!chain.empty()) doc = placed(resolveChain(top, chain));
    // The only check for an empty chain; for a longer one it repeats the check after placed() may
    // have loaded a file.
    requireOpen(top);
    return doc;
}

std::vector<com::Variant> Model::occurrencesUnder(const std::shared_ptr<Document>& top, const Chain& chain,
                                                  const std::function<com::Variant(const Chain&)>& item) {
    const std::shared_ptr<Document> doc = levelDocument(top, chain);
    std::vector<com::Variant> out;
    if (!doc) return out;
    out.reserve(doc->occurrences.size());
    Chain sub = chain;
    // One extra slot is rewritten for each occurrence: under chain {"A:1"}, item sees {"A:1",
    // "B:1"}, then {"A:1", "B:2"}. It must copy the chain if it keeps it.
    sub.emplace_back();
    for (const auto& o : doc->occurrences) {
        sub.back() = o.name;
        out.push_back(item(sub));
    }
    return out;
}

std::shared_ptr<com::SimObject> Model::occurrenceCollection(const std::shared_ptr<Document>& top, const Chain& chain,
                                                            const std::string& typeName, std::string_view what,
                                                            std::function<com::Variant(const Chain&)> item,
                                                            const std::function<void(com::SimObject&)>& extend) {
    // When a collection is still held under this key it is returned as it is, and the item and
    // extend passed now are ignored.
    return held(heldKey(top, what, chain), [&] {
        auto list = newObject(typeName);
        // Count and Item reach one occurrence through the level's list and its name index,
        // so that walking a level of n occurrences costs n look-ups, not n lists.
        com::SimObject::Positions positions;
        // The captures are copies, and the level is resolved at each call, so the collection
        // follows changes in the document. Holding top also keeps its address, and so its key,
        // from being reused while the collection lives.
        positions.size = [this, top, chain] {
            const auto doc = levelDocument(top, chain);
            return doc ? doc->occurrences.size() : std::size_t{0};
        };
        positions.at = [this, top, chain, item](std::size_t i) {
            const auto doc = levelDocument(top, chain);
            Chain sub = chain;
            sub.push_back(doc->occurrences.at(i).name);
            return item(sub);
        };
        positions.named = [this, top, chain, item](const std::string& name) -> std::optional<com::Variant> {
            const auto doc = levelDocument(top, chain);
            const Occurrence* found = doc ? doc->occurrence(name) : nullptr;
            if (!found) return std::nullopt;
            Chain sub = chain;
            // Uses the occurrence's stored name rather than the text asked for, so access by name
            // and by position build the same chain.
            sub.push_back(found->name);
            return item(sub);
        };
        list->collection([this, top, chain, item] { return occurrencesUnder(top, chain, item); }, std::move(positions));
        if (extend) extend(*list);
        return list;
    });
}

void Model::walkOccurrences(const std::shared_ptr<Document>& top,
                            const std::function<bool(const Chain&, const Occurrence&)>& descend,
                            const std::function<void(const Chain&, const Occurrence&)>& visit) {
    requireOpen(top);
    Chain chain;
    std::vector<const Document*> path;  // the documents being walked: a cycle ends the walk
    // A std::function so that the lambda can call itself. path holds only the documents on the
    // current way down: a part placed twice is walked twice, but with A placing B and B placing A,
    // the inner A is visited and not entered.
    std::function<void(const std::shared_ptr<Document>&)> walk = [&](const std::shared_ptr<Document>& doc) {
        path.push_back(doc.get());
        for (const auto& o : doc->occurrences) {
            chain.push_back(o.name);
            // chain is one shared vector, popped after each occurrence, so a visitor has to copy
            // it to keep it.
            visit(chain, o);
            if (descend(chain, o)) {
                auto sub = placed(o);
                if (sub && std::find(path.begin(), path.end(), sub.get()) == path.end()) walk(sub);
            }
            chain.pop_back();
        }
        path.pop_back();
    };
    walk(top);
}

void Model::connectAddIn(std::function<void(const std::string& callback)> onCommand) {
    onAddInCommand_ = std::move(onCommand);
}

// The result says only that the add-in was called; an exception it throws passes through to the
// caller.
bool Model::clickAddInCommand(const std::string& callback) {
    if (!onAddInCommand_) return false;
    // A copy: the add-in may connect another callback while it handles the command.
    const auto call = onAddInCommand_;
    call(callback);
    return true;
}

}  // namespace sim::cad
