/*
 * Runs CAD operations through a bridge object that normally lives for one call. An operation names
 * a bridge method and packs its arguments; safeDispatchDestroy creates the bridge, runs the call,
 * releases the bridge and passes on the answer or the error. The bridge is either a TessarixCom in
 * this process or a proxy to one in another process, and it is held in _volatileIntegration, which
 * the forwarding methods read. setIntegration has to have chosen a CAD before the first operation.
 * Between startMassiveCalls and endMassiveCalls the bridge is kept, so that a run of calls can
 * share it.
 */
#include "tessarix/application/application.h"

#include <chrono>
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/filesystem/platform_processes.h"
#include "tessarix/cad_utils.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/schema3d.h"
#include "tessarix/utils.h"
#include "tessarix/version.h"

namespace tessarix::application {

namespace pyc = common::pycompat;
namespace fs = std::filesystem;

namespace {


std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string qualified(const char* operation) { return std::string("Application.") + operation; }

}  // namespace

// What the facade's module does when it is first used: the bridge's log set-up comes first
// (a TessarixCom made once), then its own, which changes nothing after it, then the start line.
double _perf_counter() {
    // A steady clock has no meaningful zero, so only the difference of two readings says anything;
    // unlike the wall clock it does not jump when the system time is set.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void loadModule() {
    // The static initialiser runs once for the process, and other threads that arrive meanwhile
    // wait for it. If it throws, the static stays unset and the next Application tries the whole
    // set-up again.
    static const bool done = [] {
        { TessarixCom first; }
        try {
            utils::LogToFile("", 0, "", "tessarixApplication.log");
        } catch (const std::exception&) {
            // A log that cannot be opened, or is refused, costs the log and not every CAD call.
        }
        const fs::path exe = kestrova::filesystem::executablePath();
        LK_INFO(pyc::percentFill("Tessarix %s from %s", {TESSARIX_VERSION, exe.parent_path().string()}));
        return true;
    }();
    (void)done;
}

Application::Application(CadObject integrationObject, const std::string& integrationName, bool debug_itegration,
                         std::optional<bool> debug) {
    loadModule();
    // debug, when given, wins over debug_itegration, even when it is false.
    if (debug) debug_itegration = *debug;
    _debug_itegration = debug_itegration;
    if (!integrationName.empty()) {
        setIntegration(integrationName, std::move(integrationObject));
    } else {
        // The object can be made without a CAD, but until setIntegration succeeds each operation
        // ends in the error _createComObject throws for a missing name.
        LK_INFO("No Integration set");
    }
}

Application::~Application() = default;

// ---- machinery -----------------------------------------------------------------------------------

void Application::setIntegration(const std::string& integrationName, CadObject integrationObject) {
    utils::mesureTime("Application.setIntegration", [&] {
        // Both members are cleared before anything can fail, so an unknown name or a failed start
        // leaves no integration at all rather than the previous one under a new request.
        _integrationName.reset();
        _integrationObject.reset();
        const std::string name = lower(integrationName);
        cadUtils::discover();
        const auto& supported = cadUtils::SUPPORTED_CAD();
        auto entry = supported.end();
        // Names are compared in lower case on both sides. The loop does not stop at a match, so of
        // two entries that differ only in case the later one is taken.
        for (auto it = supported.begin(); it != supported.end(); ++it) {
            if (lower(it->first) == name) entry = it;
        }
        if (entry == supported.end()) throw CadError("Unsupported Cad System " + pyc::repr(name) + " ");
        // An object handed in by the caller is used as it is; the entry's dispatch routine is
        // called only when there is none.
        if (!integrationObject) {
            LK_DEBUG("Create Com object for " + name);
            // An entry registered without a dispatch routine says so, instead of a bare bad call.
            if (!entry->second.dispatch) throw CadError("Cannot start CAD application " + name);
            integrationObject = entry->second.dispatch();
        }
        _integrationObject = std::move(integrationObject);
        // The lower-case form is what is kept, so later comparisons, such as the one in
        // setNotLoadRefModel, must be written in lower case.
        _integrationName = name;
    });
}

void Application::setProgress(std::shared_ptr<kestrova::progress::ProgressReporter> progress) {
    // The reporter is kept here as well as passed on, because the bridge in use now may be gone
    // after this call and _createComObject has to give it to the next one.
    _progress = std::move(progress);
    _applyProgress();
}

void Application::setPropertyNeeds(std::shared_ptr<const std::unordered_set<std::string>> needs) {
    _propertyNeeds = std::move(needs);
    _applyProgress();
}

void Application::_applyProgress() {
    auto inProcess = std::dynamic_pointer_cast<TessarixCom>(_volatileIntegration);
    // Progress and property needs reach only an integration object in this process; with a proxy,
    // or before any bridge exists, the values just wait in the members.
    if (!inProcess || !inProcess->_integrationObject) return;
    auto& integration = *inProcess->_integrationObject;
    // A customised integration's own operations may read what they like: it reads everything.
    integration.propertyNeeds = integration.customised ? nullptr : _propertyNeeds;
    // A null reporter is not passed on, so the integration keeps the one it has. The property
    // needs above are different: a null there is assigned.
    if (_progress) integration.progress = _progress;
}

void Application::_createComObject() {
    utils::mesureTime("Application._createComObject", [&] {
        // Outside massive calls this leaves _volatileIntegration empty, so a fresh bridge is made
        // below. During massive calls it returns at once and the old bridge is still there for the
        // branch that reuses it. With start, A, B and end, A makes the bridge, B reuses it and end
        // releases it.
        _destroyComObject();
        if (_debug_itegration) {
            LK_DEBUG("Debug loading embedded application.");
            // Debug mode keeps everything in this process, and makes a new bridge for each call
            // even during massive calls.
            _volatileIntegration = std::make_shared<TessarixCom>();
        } else if (_volatileIntegration) {
            LK_DEBUG("Com Object already set");
            // The early return also skips setEditor, so a kept bridge goes on with the name and
            // object it was given when it was made.
            return;
        } else {
            LK_DEBUG("Loading COM application.[" + pyc::repr(std::string(TessarixCom::_reg_clsid_)) + "]");
            try {
                // If the registered class cannot be started, the catch below logs it and falls
                // back to a bridge in this process, so the operation still goes ahead.
                _volatileIntegration =
                    std::make_shared<bridge::OutOfProcessBridge>(utils::dispatchExObject(TessarixCom::_reg_clsid_));
            } catch (const std::exception& e) {
                LK_ERROR("No com object found " + pyc::repr(std::string(TessarixCom::_reg_clsid_)) + " \n Error: " +
                         errorRepr(e) + " ");
                LK_DEBUG("Loading embedded Application.");
                _volatileIntegration = std::make_shared<TessarixCom>();
            }
        }
        LK_DEBUG("Loaded Application (" + _volatileIntegration->describe() + ").");
        // The name is checked only after the bridge exists. The bridge left by this throw is
        // released by the handler in safeDispatchDestroy, unless massive calls are on.
        if (!_integrationName) {
            LK_ERROR("CAD None not supported!");
            throw CadError("Integration None not supported ");
        }
        _volatileIntegration->setEditor(*_integrationName, _integrationObject);
        // This comes after setEditor because _applyProgress passes over a bridge that has no
        // integration object. It is repeated for each new bridge, as nothing carries over from the
        // one before.
        _applyProgress();
    });
}

void Application::_destroyComObject() {
    utils::mesureTime("Application._destroyComObject", [&] {
        LK_DEBUG("Start _destroyComObject");
        // This test is what makes massive calls work: each operation still asks for the release
        // when it ends, and the request is ignored until the flag is cleared.
        if (_massiveCalls) {
            LK_DEBUG("Massive calls on Nothing to do !!");
            return;
        }
        LK_DEBUG("Try To Destoy");
        try {
            if (_volatileIntegration) {
                const long long own = bridge::currentProcessId();
                // Only a bridge living in another process has its process ended. For one in this
                // process the two ids are equal, and destroyProcess would be aimed at the running
                // program itself.
                if (_volatileIntegration->getCurrentProcessID() != own) {
                    LK_DEBUG("Try to destroy volatile application");
                    _volatileIntegration->destroyProcess();
                    LK_DEBUG("Volatile application destroyed");
                }
            }
        } catch (const std::exception& e) {
            // A failure here is only logged, because this method also runs inside the error
            // handlers of safeDispatchDestroy, where a new exception would hide the one being
            // handled. The bridge is let go below either way.
            LK_DEBUG("Destroy com object controlled exception " + errorRepr(e));
        }
        LK_INFO("Done _destroyComObject");
        _volatileIntegration.reset();
    });
}

void Application::startMassiveCalls() { _massiveCalls = true; }

// Clears the flag but leaves the bridge in place; it goes with the next operation or with
// endMassiveCalls.
void Application::stopMassiveCalls() { _massiveCalls = false; }

void Application::endMassiveCalls() {
    // The flag must be cleared first, since _destroyComObject does nothing while it is set.
    stopMassiveCalls();
    _destroyComObject();
}

// Runs op with a bridge in place and releases the bridge on each way out, including when making it
// failed. Calls may nest, but outside massive calls the inner one replaces the outer bridge and
// leaves none behind. An op must therefore not use the bridge after calling another wrapped
// operation; to ask several things of one bridge it uses forward or forwardBare, as GetReferenced
// does.
template <class F>
decltype(auto) Application::safeDispatchDestroy(const char* operation, F&& op) {
    try {
        _createComObject();
        LK_DEBUG("Try to call method function <function " + qualified(operation) + "> ");
        // A void operation has no result to hold while the bridge is released, so it needs a
        // branch of its own.
        if constexpr (std::is_void_v<decltype(op())>) {
            op();
            LK_DEBUG("Call ok");
            _destroyComObject();
        } else {
            // The answer is taken before the bridge goes and returned after it, so it must not
            // refer to anything the bridge owns.
            decltype(auto) result = op();
            LK_DEBUG("Call ok");
            _destroyComObject();
            return result;
        }
    } catch (const std::exception& error) {
        // Released before the error is looked at, so both the reworded error and the original
        // leave with the same clean-up done.
        _destroyComObject();
        // A CAD closed under the call is said in words, not as the automation error of the
        // object that no longer answers; the log keeps the error.
        if (isProgramGone(error)) {
            LK_WARNING(std::string("The CAD went away during ") + qualified(operation) + ": " + errorRepr(error));
            // A missing integration name is passed on as empty text, so that wording the message
            // cannot itself fail.
            throw CadClosedError(cadClosedWords(_integrationName.value_or("")));
        }
        // A bare throw passes on the original exception with its own type, where throwing error by
        // name would cut it down to std::exception.
        throw;
    } catch (...) {
        // Exceptions not derived from std::exception get the same release, but carry no text to
        // judge or log.
        _destroyComObject();
        throw;
    }
}

// The reference is good only until the bridge is released or replaced, so it is fetched anew for
// each call and not kept. Outside an operation there is normally no bridge, and this throws
// instead of following a null pointer.
bridge::Bridge& Application::currentBridge() {
    if (!_volatileIntegration) throw CadError("No bridge to the CAD: the operation runs outside the bridge wrapper");
    return *_volatileIntegration;
}

Value Application::forward(const std::string& name, const Value& arguments) {
    return currentBridge().callMethodValue(name, arguments);
}

// Passes no argument list at all, which is a different call from forward with an empty array.
// closeAllDocument, for one, sends an empty array, while IsLayout sends nothing.
Value Application::forwardBare(const std::string& name) { return currentBridge().callMethodValue(name, std::nullopt); }

// operation is the name used in the log and in the message of a closed CAD; name is the method the
// bridge is asked for. The two can differ: openFile asks for Open.
Value Application::wrapped(const char* operation, const std::string& name, const Value& arguments) {
    return safeDispatchDestroy(operation, [&] { return forward(name, arguments); });
}

Value Application::wrappedBare(const char* operation, const std::string& name) {
    return safeDispatchDestroy(operation, [&] { return forwardBare(name); });
}

// ---- documents, properties and files ------------------------------------------------------------

#define LIST(...) Value::array({__VA_ARGS__})

Value Application::isOpened(const Value& filePath) { return wrapped("isOpened", "isOpened", LIST(filePath)); }

Value Application::openFile(const Value& fullFilePath) {
    // The timer is outside the wrapper here, so the measured time includes making and releasing
    // the bridge. In readAllStructure and SavePreview it is inside and covers the call alone.
    return utils::mesureTime("Application.openFile", [&] { return wrapped("openFile", "Open", LIST(fullFilePath)); });
}

Value Application::readDocumentProperties(const Value& filePath, const Value& getTuple) {
    // The inner operation is wrapped as well, so outside massive calls it works on a bridge of its
    // own, and the one made here is gone by the time it returns. The empty text stands in the
    // place of the configuration name.
    return safeDispatchDestroy("readDocumentProperties",
                               [&] { return readDocumentPropertiesByPath(filePath, "", getTuple); });
}

Value Application::readDocumentPropertiesByPath(const Value& filePath, const Value& config_name, const Value& getTuple) {
    return wrapped("readDocumentPropertiesByPath", "GetProperties2ByPath", LIST(filePath, config_name, getTuple));
}

Value Application::readActiveDocumentProperties(const Value& config_name, const Value& getTuple) {
    return wrapped("readActiveDocumentProperties", "GetProperties3", LIST(config_name, getTuple));
}

Value Application::readActiveConfigurationProperties() {
    return wrappedBare("readActiveConfigurationProperties", "readActiveConfigurationProperties");
}

Value Application::readActiveDocumentCustomProperties() {
    return wrappedBare("readActiveDocumentCustomProperties", "readActiveDocumentCustomProperties");
}

Value Application::writeActiveDocumentProperty(const Value& propertyToSet) {
    return wrapped("writeActiveDocumentProperty", "SetPropertyValues", LIST(propertyToSet));
}

Value Application::SetSelectPropertyValues(const Value& comp_props, const Value& doc_props, const Value& selectedItem,
                                           const Value& configurationName) {
    return wrapped("SetSelectPropertyValues", "SetSelectPropertyValues",
                   LIST(comp_props, doc_props, selectedItem, configurationName));
}

Value Application::writeDocumentProperty(const Value& filePath, const Value& propertyToSet) {
    return wrapped("writeDocumentProperty", "SetPropertyValuesToDocument", LIST(filePath, propertyToSet));
}

Value Application::saveAsByPath(const Value& oldFilePath, const Value& newFilePath, const Value& references) {
    // Anything but a filled object, such as null or a list, is sent as an empty object, so the
    // bridge gets an object in third place whatever the caller passed.
    const Value refs = references.is_object() && !references.empty() ? references : Value::object();
    return wrapped("saveAsByPath", "SaveAsByPath", LIST(oldFilePath, newFilePath, refs));
}

Value Application::replaceReferenceByPath(const Value& referencingPath, const Value& oldModelPath,
                                          const Value& newModelPath) {
    return wrapped("replaceReferenceByPath", "ReplaceReferenceByPath", LIST(referencingPath, oldModelPath, newModelPath));
}

Value Application::writeObjectProperties(const Value& uniqueId, const Value& comp_props, const Value& doc_props) {
    return wrapped("writeObjectProperties", "SetPropertyValuesToObject", LIST(uniqueId, comp_props, doc_props));
}

Value Application::setFileLabel(const Value& filePath, const Value& name, const Value& description) {
    return wrapped("setFileLabel", "SetFileLabel", LIST(filePath, name, description));
}

Value Application::saveNewDocument(const Value& filePath) {
    return wrapped("saveNewDocument", "SaveNewDocument", LIST(filePath));
}

Value Application::writeDocumentConfigurationProperty(const Value& filePath, const Value& comp_props,
                                                      const Value& doc_props, const Value& configurationName) {
    return wrapped("writeDocumentConfigurationProperty", "SetPropertyValuesToDocumentConfiguration",
                   LIST(filePath, comp_props, doc_props, configurationName));
}

Value Application::importDocument(const Value& filePath) { return wrapped("importDocument", "Import", LIST(filePath)); }

Value Application::closeDocument(const Value& filePath) {
    return wrapped("closeDocument", "closeFromName", LIST(filePath));
}

Value Application::setDocumentsWritable(const std::vector<Value>& filePaths) {
    // The paths travel as one argument that is itself a list: for a and b the argument list is
    // [[a, b]]. bulkGetPropertyValue differs, as there the values are the argument list.
    return wrapped("setDocumentsWritable", "SetWritableByPaths", LIST(Value(filePaths)));
}

Value Application::getOpenStates(const std::vector<Value>& filePaths) {
    return wrapped("getOpenStates", "GetOpenStatesByPaths", LIST(Value(filePaths)));
}

Value Application::closeAllDocument() { return wrapped("closeAllDocument", "closeAllDocument", Value::array()); }
Value Application::IsLayout() { return wrappedBare("IsLayout", "IsLayout"); }
Value Application::is2D() { return wrappedBare("is2D", "Is2D"); }
Value Application::objType() { return wrappedBare("objType", "objType"); }
Value Application::IsLocal() { return wrappedBare("IsLocal", "IsLocal"); }
Value Application::saveActiveFile() { return wrappedBare("saveActiveFile", "Save"); }

Value Application::savePlmConfiguration(const Value& models) {
    return wrapped("savePlmConfiguration", "savePlmConfiguration", LIST(models));
}

Value Application::saveAs(const Value& toFile, const Value& saveAsCopy) {
    return wrapped("saveAs", "SaveAS", LIST(toFile, saveAsCopy));
}

void Application::saveAs1(const Value& fileName) {
    // Inherits the silence of setName: a save that fails inside it does not reach the caller.
    safeDispatchDestroy("saveAs1", [&] { setName(fileName); });
}

void Application::setName(const Value& fileName) {
    safeDispatchDestroy("setName", [&] {
        try {
            // A failed save ends as a debug line and the caller is not told. Only a failure
            // outside this block, such as the outer wrapper finding no integration set, still
            // comes out as an exception.
            saveAs(fileName);
        } catch (const std::exception& e) {
            LK_DEBUG(e.what());
        }
    });
}

Value Application::exportFlatPattern(const Value& toFile) {
    return wrapped("exportFlatPattern", "exportFlatPattern", LIST(toFile));
}
Value Application::getConfigurationNames() {
    return wrapped("getConfigurationNames", "getConfigurationNames", Value::array());
}
Value Application::getActiveConfiguration() {
    return wrapped("getActiveConfiguration", "getActiveConfiguration", Value::array());
}
Value Application::activateConfiguration(const Value& configurationName) {
    return wrapped("activateConfiguration", "activateConfiguration", LIST(configurationName));
}
Value Application::getProcessId() { return wrapped("getProcessId", "getProcessId", Value::array()); }
Value Application::quitApplication() { return wrapped("quitApplication", "quitApplication", Value::array()); }

Value Application::getConvertedFile(const Value& conversionDict, const Value& docType, const Value& filePath,
                                    const Value& props) {
    return wrapped("getConvertedFile", "getConvertedFile", LIST(conversionDict, docType, filePath, props));
}

Value Application::mappingPropertyNames() { return wrappedBare("mappingPropertyNames", "mappingPropertyNames"); }
Value Application::hasActiveDocument() { return wrappedBare("hasActiveDocument", "hasActiveDocument"); }
Value Application::getActiveFileName() { return wrappedBare("getActiveFileName", "GetRealFileName"); }
// Asks for the same bridge method as renameActiveFile; only the operation name in the log differs.
Value Application::renameAcriveFile(const Value& newFileName) {
    return wrapped("renameAcriveFile", "renameActiveFile", LIST(newFileName));
}
Value Application::renameActiveFile(const Value& newFileName) {
    return wrapped("renameActiveFile", "renameActiveFile", LIST(newFileName));
}
Value Application::close() { return wrappedBare("close", "Close"); }
Value Application::quit_() { return wrappedBare("quit_", "quit_"); }
Value Application::activate(const Value& filePath) {
    return wrapped("activate", "activateDocumentFromPath", LIST(filePath));
}
Value Application::getActiveExtention() { return wrappedBare("getActiveExtention", "getActiveExtention"); }
Value Application::getAllExtentions() { return wrappedBare("getAllExtentions", "getAllExtentions"); }

Value Application::setNotLoadRefModel() {
    return safeDispatchDestroy("setNotLoadRefModel", [&]() -> Value {
        LK_DEBUG("Start setNotLoadRefModel");
        // Other integrations are not asked and give null, though the bridge has been made for them
        // all the same. The dereference is guarded by the test before it.
        if (_integrationName && *_integrationName == "thinkdesign") return forwardBare("setNotLoadRefModel");
        return Value();
    });
}

// ---- structure, references, output and transfer --------------------------------------------------

Value Application::readAllStructure(const Value& previewFromCAD, const Value& onlyFirstLevel, const Value& rawInBom,
                                    const Value& getRelated2D, const Value& getPdf2D, const Value& conversionDict,
                                    const Value& summarizeBom) {
    return safeDispatchDestroy("readAllStructure", [&] {
        return utils::mesureTime("Application.readAllStructure", [&] {
            return forward("readAllStructure", LIST(previewFromCAD, onlyFirstLevel, rawInBom, getRelated2D, getPdf2D,
                                                    conversionDict, summarizeBom));
        });
    });
}

Value Application::readAssemlblyStructure(const Value& saveCutListRawMaterialBom,
                                          const Value& skipCADReadonlyFileStructure, const Value& level,
                                          const Value& summarize, const Value& bomPhantom,
                                          const Value& withInstanceName) {
    return safeDispatchDestroy("readAssemlblyStructure", [&] {
        return utils::mesureTime("Application.readAssemlblyStructure", [&] {
            Value arguments = LIST(saveCutListRawMaterialBom, skipCADReadonlyFileStructure, level, summarize, bomPhantom);
            // The sixth argument is added only when it is truthy; otherwise the bridge sees a call
            // with five.
            if (pyc::truthy(withInstanceName)) arguments.push_back(withInstanceName);
            // The bridge call and the reading of its answer, timed apart, with the size the
            // structure has as JSON text, whichever road it came by.
            bridge::Bridge::CallTimes times;
            // Calls the bridge directly instead of through forward, because only this form takes
            // the structure that receives the times.
            Value decoded = currentBridge().callMethodValue("readAssemlblyStructure", std::move(arguments), &times);
            // The level is tested first because the size may have to be found by writing the whole
            // structure out as JSON again, which is wasted work when the line would not be logged.
            if (common::logging::root().isEnabledFor(common::logging::DEBUG)) {
                // A count of zero means the bridge reported no text size, so the decoded answer is
                // measured instead. The size is shown in whole KB, rounded down: 2047 characters
                // print as 1.
                const std::size_t payload = times.payloadChars ? times.payloadChars : jDumps(decoded).size();
                char buf[160];
                std::snprintf(buf, sizeof buf, "[perf] readAssemlblyStructure: COM+CAD %.3fs, jLoads %.3fs, payload %zu KB",
                              times.call, times.answer, payload / 1024);
                LK_DEBUG(std::string(buf));
            }
            return decoded;
        });
    });
}

Value Application::SavePreview() {
    return safeDispatchDestroy("SavePreview",
                               [&] { return utils::mesureTime("Application.SavePreview", [&] { return forwardBare("SavePreview"); }); });
}

void Application::open1(const Value& documentPath) {
    // The answer of openFile is dropped, but its errors still reach the caller, unlike those of
    // setName.
    safeDispatchDestroy("open1", [&] { openFile(documentPath); });
}

Value Application::updateComponentRelation1(const Value& componentName, const Value& componentTag,
                                            const Value& componentRelationAttributes, const Value& nameIn,
                                            const Value& forceRelations, const Value& forceUpper) {
    return wrapped("updateComponentRelation1", "updateComponentRelation1",
                   LIST(componentName, componentTag, componentRelationAttributes, nameIn, forceRelations, forceUpper));
}

// Forwards to the same bridge method as activate, under another operation name.
Value Application::setCurrentDoc(const Value& documentFilePath) {
    return wrapped("setCurrentDoc", "activateDocumentFromPath", LIST(documentFilePath));
}

Value Application::getReplaceComp(const Value& componentName, const Value& componentTag,
                                  const Value& filePathToReplace, const Value& nameIn, const Value& newCompName,
                                  const Value& configuration) {
    return wrapped("getReplaceComp", "getReplaceComp",
                   LIST(componentName, componentTag, filePathToReplace, nameIn, newCompName, configuration));
}

Value Application::getReplaceCompByRef(const Value& componentReference, const Value& filePathToReplace,
                                       const Value& configuration) {
    return wrapped("getReplaceCompByRef", "getReplaceCompByRef",
                   LIST(componentReference, filePathToReplace, configuration));
}

Value Application::removeComponent(const Value& componentName, const Value& componentTag) {
    return wrapped("removeComponent", "removeOccourance", LIST(componentName, componentTag));
}

Value Application::readActiveDocumentParameters() {
    return wrappedBare("readActiveDocumentParameters", "readActiveDocumentParameters");
}
Value Application::setActiveDocumentParameters(const Value& parameterDict) {
    return wrapped("setActiveDocumentParameters", "setActiveDocumentParameters", LIST(parameterDict));
}
Value Application::setActiveDocumentProperty(const Value& propertyDict, const Value& forceUpper) {
    return wrapped("setActiveDocumentProperty", "setActiveDocumentProperty", LIST(propertyDict, forceUpper));
}
Value Application::deleteClassPropertyFromDocument(const Value& propertyList) {
    return wrapped("deleteClassPropertyFromDocument", "deleteClassPropertyFromDocument", LIST(propertyList));
}
Value Application::setEkPar(const Value& parameter, const Value& value) {
    return wrapped("setEkPar", "setEkPar", LIST(parameter, value));
}
Value Application::attachToModel(const Value& referenceModelPath) {
    return wrapped("attachToModel", "attachToModel", LIST(referenceModelPath));
}
Value Application::rebuild() { return wrappedBare("rebuild", "rebuild"); }
Value Application::drawCurrentDocument() { return wrappedBare("drawCurrentDocument", "drawCurrentDocument"); }
Value Application::startEditor(const Value& debug) { return wrapped("startEditor", "startEditor", LIST(debug)); }

Value Application::GetReferenced() {
    return safeDispatchDestroy("GetReferenced", [&]() -> Value {
        // The questions use forwardBare so that all of them go to one bridge; calling IsLayout()
        // here would release it after the first. A layout is answered with its model, a model with
        // what it derives from, and anything else with an empty list.
        if (pyc::truthy(forwardBare("IsLayout"))) return forwardBare("ModelFromLayout");
        if (pyc::truthy(forwardBare("IsModel"))) return forwardBare("DerivedFromModel");
        return Value::array();
    });
}

Value Application::generatePdfFromActiveDocument() {
    return utils::mesureTime("Application.generatePdfFromActiveDocument",
                             [&] { return wrappedBare("generatePdfFromActiveDocument", "PrintPDF"); });
}
Value Application::generatePdfFromPath(const Value& doc_path) {
    return wrapped("generatePdfFromPath", "printPDFFromPath", LIST(doc_path));
}
Value Application::generateLinkedPdf(const Value& doc_path) {
    return wrapped("generateLinkedPdf", "generateLinkedPdf", LIST(doc_path));
}

Any Application::GetOpenedFile(const Value& filePath) {
    return safeDispatchDestroy("GetOpenedFile", [&]() -> Any {
        auto inProcess = std::dynamic_pointer_cast<TessarixCom>(_volatileIntegration);
        // This works only with a bridge in this process, so a proxy is refused. The throw lies
        // inside the wrapper, which releases the bridge before the error goes out.
        if (!inProcess) throw CadError("GetOpenedFile needs the bridge in this process");
        return inProcess->callMethod("GetOpenedFile", std::vector<Any>{Any(filePath)});
    });
}

Value Application::checkWriteFileProperties(const Value& fileList, const Value& docCADPropNames) {
    return safeDispatchDestroy("checkWriteFileProperties", [&]() -> Value {
        auto inProcess = std::dynamic_pointer_cast<TessarixCom>(_volatileIntegration);
        if (!inProcess) throw CadError("checkWriteFileProperties needs the bridge in this process");
        // The method takes one JSON text holding both arguments as a two-element array, and its
        // answer is JSON text too, decoded here so that callers get a Value like elsewhere.
        return jLoads(inProcess->checkWriteFileProperties(jDumps(LIST(fileList, docCADPropNames))));
    });
}

Value Application::setActiveLayoutNewModel(const Value& newModelPath) {
    return wrapped("setActiveLayoutNewModel", "setActiveLayoutNewModel", LIST(newModelPath));
}
Value Application::replaceReferenceModel(const Value& oldModelPath, const Value& newModelPath,
                                         const Value& activeDocPath) {
    return wrapped("replaceReferenceModel", "replaceReferenceModel", LIST(oldModelPath, newModelPath, activeDocPath));
}
Value Application::fixRefFile(const Value& fileName, const Value& rapairPack) {
    return wrapped("fixRefFile", "fixDocumentRelation", LIST(fileName, rapairPack));
}
Value Application::getOpenedFiles() { return wrapped("getOpenedFiles", "getOpenedFiles", Value::array()); }
Value Application::hasToBeSaved() { return wrapped("hasToBeSaved", "HasToBeSaved", Value::array()); }
Value Application::activateShowIntegration() {
    return wrapped("activateShowIntegration", "activateShowIntegration", Value::array());
}
Value Application::callGpl(const Value& functionToCall) { return wrapped("callGpl", "callGpl", LIST(functionToCall)); }
Value Application::setSilentOperation(const Value& flag) {
    return wrapped("setSilentOperation", "setSilentOperation", LIST(flag));
}
Value Application::getFileExtension() { return wrappedBare("getFileExtension", "getFileExtension"); }
Value Application::getSelectedFiles() { return wrappedBare("getSelectedFiles", "getSelectedFiles"); }
Value Application::getWhereUsedStructure() { return wrappedBare("getWhereUsedStructure", "getWhereUsedStructure"); }
Value Application::mass_update_prop(const Value& val_dict) {
    return wrapped("mass_update_prop", "mass_update_prop", LIST(val_dict));
}
Value Application::callMacro(const Value& macro_name, const Value& macro_path, const Value& module_name) {
    return wrapped("callMacro", "callMacro", LIST(macro_name, macro_path, module_name));
}
Value Application::downloadOdooFile(const Value& fileName, const Value& properties) {
    // As in saveAsByPath, anything but a filled object is sent as an empty one.
    const Value props = properties.is_object() && !properties.empty() ? properties : Value::object();
    return wrapped("downloadOdooFile", "downloadOdooFile", LIST(fileName, props));
}
Value Application::uploadOdooFile(const Value& filePath) {
    return wrapped("uploadOdooFile", "uploadOdooFile", LIST(filePath));
}
Value Application::downloadSapFile(const Value& fileName, const Value& return_full_path) {
    return wrapped("downloadSapFile", "downloadSapFile", LIST(fileName, return_full_path));
}
Value Application::setConfiguration(const Value& configuration_name) {
    return wrapped("setConfiguration", "setConfiguration", LIST(configuration_name));
}

// Moves the file an operation reports having made to target. Gives target when the file is there
// at the end, and empty text when the report is not a text, is empty or names no existing file, so
// a caller can test for failure without catching. Errors in clearing the target or in the final
// copy are thrown.
std::string Application::_moveTo(const Value& made, const std::string& target) {
    if (!made.is_string() || made.get_ref<const std::string&>().empty()) return "";
    const std::string from = made.get<std::string>();
    std::error_code ec;
    if (!fs::exists(from, ec)) return "";
    const std::string fromAbs = fs::absolute(from).lexically_normal().string();
    const std::string targetAbs = fs::absolute(target).lexically_normal().string();
    // When both paths name the same file it is already in place. Without this test the next step
    // would delete the very file that was just made, for instance when "C:/t/a.pdf" is to go to
    // "C:/t/x/../a.pdf".
    if (!kestrova::filesystem::paths::samePath(fromAbs, targetAbs)) {
        // Without an error code, remove throws when the old target cannot be deleted, and the new
        // file then stays where it was made.
        if (fs::exists(target, ec)) fs::remove(target);
        // The error code keeps a failed rename from throwing, so that the copy below gets its
        // turn.
        fs::rename(from, target, ec);
        if (ec) {
            // Across volumes: copy, then remove the original.
            fs::copy_file(from, target, fs::copy_options::overwrite_existing);
            // Reached only when the copy succeeded, because copy_file without an error code throws
            // on failure; the original is not lost to a half-done move.
            fs::remove(from);
        }
    }
    return target;
}

std::string Application::generatePdf(const std::string& target) {
    // The wrapped call has finished before the move starts, so outside massive calls the bridge is
    // already released while the file is moved.
    return _moveTo(generatePdfFromActiveDocument(), target);
}

std::string Application::generateImage(const std::string& target) { return _moveTo(SavePreview(), target); }

Value Application::getSelectedObject() {
    const Value files = getSelectedFiles();
    // No selection gives null. So does an answer that is not a list, while from a list only the
    // first entry is taken.
    if (!pyc::truthy(files)) return Value();
    return files.is_array() ? files.front() : Value();
}

Value Application::getActiveObject() {
    Value name;
    try {
        name = getActiveFileName();
    } catch (const std::exception& e) {
        LK_ERROR(e.what());
        // An error and the lack of an active file look alike to the caller, who gets false in both
        // cases and not null; the error is told apart only by the log line.
        return false;
    }
    if (!pyc::truthy(name)) return false;
    return name;
}

Value Application::getProperty(const Value& propertyName, const Value& readMode) {
    return wrapped("getProperty", "getProperty", LIST(propertyName, readMode));
}
Value Application::setPropertyValue(const Value& value, const Value& propertyName, const Value& documentPath) {
    return wrapped("setPropertyValue", "setPropertyValue", LIST(value, propertyName, documentPath));
}
Value Application::getCadStructureSelected(const std::vector<Value>& values) {
    // The values themselves form the argument list: two values make a call with two arguments, not
    // one argument holding a list.
    return wrapped("getCadStructureSelected", "getCadStructureSelected", Value(values));
}
Value Application::renameSelectedComponent(const Value& name, const Value& description) {
    return wrapped("renameSelectedComponent", "renameSelectedComponent", LIST(name, description));
}
Value Application::bulkGetPropertyValue(const std::vector<Value>& values) {
    return wrapped("bulkGetPropertyValue", "bulkGetPropertyValue", Value(values));
}
Value Application::bulkSetPropertyValue(const std::vector<Value>& values) {
    return wrapped("bulkSetPropertyValue", "bulkSetPropertyValue", Value(values));
}

Value Application::read3dPart(const Value& filePath, const Value& options) {
    // _call3d makes no bridge of its own, so it has to be run inside a wrapper as here.
    return safeDispatchDestroy("read3dPart", [&] { return _call3d("read3dPart", filePath, options); });
}

Value Application::read3dAssembly(const Value& filePath, const Value& options) {
    return safeDispatchDestroy("read3dAssembly", [&] { return _call3d("read3dAssembly", filePath, options); });
}

Value Application::_call3d(const std::string& name, const Value& filePath, const Value& options) {
    // The options are completed before the roads part, so both kinds of bridge receive the same
    // set.
    const Value completed = schema3d::options(options);
    if (auto inProcess = std::dynamic_pointer_cast<TessarixCom>(_volatileIntegration)) {
        Any result = inProcess->callMethod(name, std::vector<Any>{Any(filePath), Any(completed)});
        // The result is local and ends here, so its value is moved out, which spares copying what
        // may be a large geometry answer.
        return std::move(result.value());
    }
    // Reached when the bridge is a proxy. If there is no bridge at all, the cast above gives null
    // as well, and forward then throws the error of currentBridge.
    return forward(name, LIST(filePath, completed));
}

#undef LIST

}  // namespace tessarix::application
