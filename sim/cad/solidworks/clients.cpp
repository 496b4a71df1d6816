/*
 * Stands in for three document-management clients that a SolidWorks integration reaches through
 * COM, each answering from state the test sets. Calls are logged before they are checked, so
 * refused ones can be asserted too. Documents to hand out are looked up by name, written to the
 * client's work folder and answered as a path. Two of the clients are add-in objects built on
 * first request. The third registers a class with the simulated runtime, and its objects need a
 * successful SetIntegration before they transfer files.
 */
#include "sim/cad/solidworks/clients.h"

#include <fstream>

#include "tessarix/com/errors.h"

namespace sim::cad::solidworks {

namespace com = tessarix::com;
using com::Args;
using com::SimObject;
using com::Variant;
namespace fs = std::filesystem;

namespace clients_detail {

// Writes a fetched document into a client's work folder; answers its full path.
std::string fetch(const fs::path& folder, const std::string& fileName, const std::string& content) {
    // The folder need not exist beforehand, and an existing folder is no error.
    fs::create_directories(folder);
    const fs::path target = folder / fileName;
    // The temporary stream closes at the end of this statement, so the content is flushed before
    // the caller gets the path. Binary mode keeps line endings as given; an earlier copy is
    // replaced.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << content;
    return target.generic_string();
}

// Parsed once and shared by install() and the destructor, so both name the same class.
const com::Guid& clerkClass() {
    static const com::Guid id = *com::Guid::parse("{3E8D1A6C-52B7-4F09-8C2E-9A41D7F06B35}");
    return id;
}

}  // namespace clients_detail

using namespace clients_detail;

// ---- SAP PDM -------------------------------------------------------------------------------

SapPdmAddIn::SapPdmAddIn(fs::path workFolder) : folder_(std::move(workFolder)) {}

// Later calls return the same object. Its methods read the add-in's members through this at call
// time, so a change to connected or documents shows at once, and the add-in must outlive calls on
// the object.
com::DispatchPtr SapPdmAddIn::object() {
    if (object_) return object_;
    object_ = std::make_shared<SimObject>("sappdm1");
    object_->method("GetDynRfcConnection", [this](const Args&) { return Variant(connected); }, 0, 0);
    object_->method("DisplayMessage", [this](const Args& a) {
        messages.push_back(a[0].toString());
        return Variant();
    }, 1, 1);
    object_->method("DocLoad_CDESK_Script", [this](const Args& a) {
        const std::string name = a[0].toString();
        requests.push_back(name);
        const auto it = documents.find(name);
        // No connection and an unknown name both answer a plain false; success is a two-element
        // array, 0 and then the local path. Callers must check for an array before indexing.
        if (!connected || it == documents.end()) return Variant(false);
        return Variant::array({Variant(0), Variant(fetch(folder_, name, it->second))});
    }, 1, 1);
    return object_;
}

// ---- Halcott ---------------------------------------------------------------------------------

HalcottAddIn::HalcottAddIn(fs::path workFolder, bool servesLarkspanClient)
    : folder_(std::move(workFolder)), larkspanClient_(servesLarkspanClient) {}

com::DispatchPtr HalcottAddIn::object() {
    if (object_) return object_;
    object_ = std::make_shared<SimObject>("SolidWorksAddin");
    // Without the Larkspan client the object still exists but lacks the download method.
    if (larkspanClient_) {
        object_->method("base__DownloadDocument", [this](const Args& a) {
            const std::string properties = a[0].toString();
            const std::string name = a[1].toString();
            downloads.push_back(Value::array({properties, name}));
            // Parsing without exceptions yields a value that is not an object for malformed text,
            // so bad JSON and valid non-map JSON such as [1] get the same COM error.
            const Value parsed = Value::parse(properties, nullptr, false);
            if (!parsed.is_object()) throw com::dispatchException("Halcott", "The document properties are not a JSON map");
            const auto it = documents.find(name);
            if (it == documents.end()) throw com::dispatchException("Halcott", "Odoo holds no document " + name);
            return Variant(fetch(folder_, name, it->second));
        }, 2, 2);
    }
    return object_;
}

// ---- the Morvel clerk ------------------------------------------------------------------------

MorvelClerk::MorvelClerk(fs::path workFolder) : folder_(std::move(workFolder)) {}

MorvelClerk::~MorvelClerk() {
    // The registered factory captures this, so the registration must not outlast the clerk.
    // runtime_ is null if install() did not run.
    if (runtime_) runtime_->unregisterClass(clerkClass().toString());
}

void MorvelClerk::install(std::shared_ptr<com::SimulatedRuntime> runtime) {
    runtime_ = std::move(runtime);
    com::SimulatedRuntime::ClassInfo info;
    info.progId = kProgId;
    info.clsid = clerkClass();
    info.contexts = com::CLSCTX_INPROC_SERVER;
    info.factory = [this] { return make(); };
    runtime_->registerClass(std::move(info));
}

com::DispatchPtr MorvelClerk::make() {
    ++created;
    auto clerk = std::make_shared<SimObject>("Clerk");
    // Each created object has its own connection flag, held by shared pointer because three
    // closures use it; the logs and documents are common to all of them.
    auto connected = std::make_shared<bool>(false);
    clerk->property("showInterf", [](const Args&) { return Variant(true); },
                    [this](const Args&, const Variant& v) { calls.push_back(Value::array({"showInterf", v.toBool()})); });
    clerk->method("SetIntegration", [this, connected](const Args& a) {
        // Every argument is reduced to a harmless default ("" or -1) when its shape is wrong, so a
        // bad call is logged and answered 1 instead of throwing. [SldWorks object, 1] with
        // "solidworks" while loggedIn answers 0; mode 2 answers 1 and also drops an earlier
        // connection.
        const std::vector<Variant> target = a[0].isArray() ? a[0].toVector() : std::vector<Variant>{};
        const std::string type = !target.empty() && target[0].isObject() && target[0].toDispatch() ? target[0].toDispatch()->typeName() : "";
        const long long mode = target.size() > 1 && target[1].isNumber() ? target[1].toInt() : -1;
        const std::string cad = a[1].isString() ? a[1].toString() : "";
        calls.push_back(Value::array({"SetIntegration", type, mode, cad}));
        *connected = loggedIn && target.size() == 2 && type == "SldWorks" && mode == 1 && cad == "solidworks";
        return Variant(*connected ? 0 : 1);
    }, 2, 2);
    clerk->method("Download", [this, connected](const Args& a) {
        const std::string name = a[0].toString();
        calls.push_back(Value::array({"Download", name}));
        if (!*connected) throw com::dispatchException("Morvel", "Not connected: call SetIntegration first");
        // A preset answer wins over documents, but only once connected.
        if (downloadAnswer) return *downloadAnswer;
        const auto it = documents.find(name);
        // An unknown name answers an empty string, not an error.
        return Variant(it == documents.end() ? std::string() : fetch(folder_, name, it->second));
    }, 1, 1);
    clerk->method("CallCustomApplicationFunction", [this, connected](const Args& a) {
        const std::vector<Variant> args = a[1].isArray() ? a[1].toVector() : std::vector<Variant>{};
        // Logs the function name, the first argument as text, the second if it is a string, and
        // whether the third is null.
        calls.push_back(Value::array({a[0].toString(), args.empty() ? Value() : Value(args[0].toString()),
                                      args.size() > 1 && args[1].isString() ? Value(args[1].toString()) : Value(),
                                      args.size() > 2 && args[2].isNull()}));
        if (!*connected) throw com::dispatchException("Morvel", "Not connected: call SetIntegration first");
        if (a[0].toString() != "UploadDocument") throw com::dispatchException("Morvel", "No function " + a[0].toString());
        if (uploadAnswer) return Variant(*uploadAnswer);
        return Variant(upload(a[1]));
    }, 2, 2);
    return clerk;
}

// Answers 0 when stored, 2 when a listed file cannot be opened and 3 when the arguments or payload
// have the wrong shape.
int MorvelClerk::upload(const Variant& arguments) {
    const std::vector<Variant> args = arguments.isArray() ? arguments.toVector() : std::vector<Variant>{};
    if (args.size() != 3 || !args[0].isString()) return 3;
    const Value payload = Value::parse(args[0].toString(), nullptr, false);
    // The order matters: each test makes the next access valid, since indexing a constant JSON
    // object needs the key to exist.
    if (!payload.is_array() || payload.size() != 2 || !payload[1].is_object() || !payload[1].contains("EXTRA_FILES") ||
        !payload[1]["EXTRA_FILES"].is_array())
        return 3;
    // Entries are gathered here first, so a failure stores nothing: with two files and the second
    // missing, the answer is 2 and stored is unchanged.
    Value entries = Value::array();
    for (const auto& entry : payload[1]["EXTRA_FILES"]) {
        if (!entry.is_object() || !entry.value("file_path", Value()).is_string()) return 3;
        const std::string path = entry["file_path"].get<std::string>();
        std::ifstream in(path, std::ios::binary);
        if (!in) return 2;
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        entries.push_back(Value{{"doc_name", entry.value("doc_name", Value())},
                                {"doc_rev", entry.value("doc_rev", Value())},
                                {"file_path", path},
                                {"content", content}});
    }
    for (auto& e : entries) stored.push_back(std::move(e));
    return 0;
}

}  // namespace sim::cad::solidworks
