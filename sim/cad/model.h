#pragma once
// A simulated CAD program: its store of documents, the monitor its objects count calls and
// take injected faults through, its place in the simulated registry (ProgID, class
// identifier, running-object table), and identity-keeping of the objects it hands out.
//
// A model outlives every object it hands out; destroying it takes the program out of the
// registry.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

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

    // Registers the program with the simulated runtime: its ProgID now resolves, and creating
    // it starts it. With `running`, it is started and in the running-object table at once.
    void install(std::shared_ptr<com::SimulatedRuntime> runtime, bool running = false);
    // Starts the program when it is not running (opens the fixture's documents, enters the
    // running-object table) and answers its application object. A running program answers
    // the same object: it runs once.
    com::DispatchPtr launch();
    // Ends the program: out of the running-object table, every document closed unsaved.
    void quit();
    bool running() const { return running_; }
    int launches() const { return launches_; }

    // The application object (built on first use).
    com::DispatchPtr application();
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
    std::shared_ptr<com::SimObject> kept(const std::string& key,
                                         const std::function<std::shared_ptr<com::SimObject>()>& make);
    // Forgets the objects kept under keys that start with `prefix`.
    void forget(const std::string& prefix);

    // The key an open document's objects are kept under ("doc:<n>"); it survives a save-as.
    std::string documentKey(const std::shared_ptr<Document>& doc) const;
    // Fails as a program does for an object of a closed document: RPC_E_DISCONNECTED.
    void requireOpen(const std::shared_ptr<Document>& doc) const;
    // Closes a document and forgets every object kept for it.
    void closeDocument(const std::shared_ptr<Document>& doc);

private:
    ProgramInfo info_;
    Store store_;
    std::shared_ptr<com::SimMonitor> monitor_;
    std::shared_ptr<com::SimulatedRuntime> runtime_;
    std::shared_ptr<com::SimObject> application_;
    std::map<std::string, std::shared_ptr<com::SimObject>> kept_;
    FixtureStart start_;
    bool running_ = false;
    int launches_ = 0;
    std::uint32_t cookie_ = 0;
};

}  // namespace sim::cad
