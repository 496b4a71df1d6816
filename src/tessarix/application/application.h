#pragma once
// The CAD application facade: the one object through which the rest of the system drives a
// CAD. Every public operation makes a bridge for the call (or uses the batch's), attaches the
// CAD's integration to it, forwards the operation to the integration by name with its
// arguments and answer as JSON text, and releases the bridge again, also when it fails.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/value.h"
#include "tessarix/bridge/tessarix_com.h"
#include "tessarix/cad_utils.h"
#include "tessarix/dispatch.h"
#include "tessarix/operation.h"
#include "tessarix/utils.h"
#include "tessarix/version.h"

namespace kestrova::progress {
class ProgressReporter;
}

namespace tessarix::application {

using common::Value;

// The layer's version, written in the facade's start line "Tessarix %s from %s".
inline constexpr const char* TESSARIX_VERSION = tessarix::VERSION;

// The facade module's names for what it takes from the layer: the bridge class, the registry,
// the dispatch, the timing and log set-up, the JSON codec (answers are decoded with jLoads,
// arguments encoded with jDumps) and a high-resolution clock in seconds for the timings.
using bridge::TessarixCom;
using cadUtils::discover;
using cadUtils::SUPPORTED_CAD;
using utils::dispatchExObject;
using utils::LogToFile;
using utils::mesureTime;
inline Value jLoads(std::string_view text) { return utils::tessarix_jload(text); }
inline std::string jDumps(const Value& value) { return utils::tessarix_jdump(value); }
double _perf_counter();

// The facade's module set-up (the bridge's log, its own, the start line), once per process;
// a failure leaves it to be tried again at the next use and reaches the caller. Every facade
// made runs it first.
void loadModule();

class Application {
public:
    // `debug`, when given, takes the place of `debug_itegration` (true: bridges in this
    // process). A non-empty name chooses the integration (its errors leave the constructor).
    explicit Application(CadObject integrationObject = {}, const std::string& integrationName = "",
                         bool debug_itegration = false, std::optional<bool> debug = std::nullopt);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // ---- machinery --------------------------------------------------------------------------
    void setIntegration(const std::string& integrationName, CadObject integrationObject = {});
    void setProgress(std::shared_ptr<kestrova::progress::ProgressReporter> progress);
    // The CAD properties the reads from now on need (none: all), for an in-process integration.
    void setPropertyNeeds(std::shared_ptr<const std::unordered_set<std::string>> needs);
    void _applyProgress();
    void _createComObject();
    void _destroyComObject();
    void startMassiveCalls();
    void stopMassiveCalls();
    void endMassiveCalls();

    // ---- documents, properties and files --------------------------------------------------------
    Value isOpened(const Value& filePath);
    Value openFile(const Value& fullFilePath);
    Value readDocumentProperties(const Value& filePath, const Value& getTuple = false);
    Value readDocumentPropertiesByPath(const Value& filePath, const Value& config_name = "", const Value& getTuple = false);
    Value readActiveDocumentProperties(const Value& config_name = "", const Value& getTuple = true);
    Value readActiveConfigurationProperties();
    Value readActiveDocumentCustomProperties();
    Value writeActiveDocumentProperty(const Value& propertyToSet);
    Value SetSelectPropertyValues(const Value& comp_props, const Value& doc_props, const Value& selectedItem = false,
                                  const Value& configurationName = "");
    Value writeDocumentProperty(const Value& filePath, const Value& propertyToSet);
    Value saveAsByPath(const Value& oldFilePath, const Value& newFilePath, const Value& references = Value());
    Value replaceReferenceByPath(const Value& referencingPath, const Value& oldModelPath, const Value& newModelPath);
    Value writeObjectProperties(const Value& uniqueId, const Value& comp_props, const Value& doc_props);
    Value setFileLabel(const Value& filePath, const Value& name, const Value& description = "");
    Value saveNewDocument(const Value& filePath);
    Value writeDocumentConfigurationProperty(const Value& filePath, const Value& comp_props, const Value& doc_props,
                                             const Value& configurationName = "");
    Value importDocument(const Value& filePath = "");
    Value closeDocument(const Value& filePath = "");
    Value setDocumentsWritable(const std::vector<Value>& filePaths);
    Value getOpenStates(const std::vector<Value>& filePaths);
    Value closeAllDocument();
    Value IsLayout();
    Value is2D();
    Value objType();
    Value IsLocal();
    Value saveActiveFile();
    Value savePlmConfiguration(const Value& models);
    Value saveAs(const Value& toFile, const Value& saveAsCopy = true);
    void saveAs1(const Value& fileName);
    void setName(const Value& fileName);
    Value exportFlatPattern(const Value& toFile);
    Value getConfigurationNames();
    Value getActiveConfiguration();
    Value activateConfiguration(const Value& configurationName);
    Value getProcessId();
    Value quitApplication();
    // `props` is a property map, name to value, as the integration reads it: empty by default.
    Value getConvertedFile(const Value& conversionDict, const Value& docType, const Value& filePath,
                           const Value& props = Value::object());
    Value mappingPropertyNames();
    Value hasActiveDocument();
    Value getActiveFileName();
    Value renameAcriveFile(const Value& newFileName);
    Value renameActiveFile(const Value& newFileName);
    Value close();
    Value quit_();
    Value activate(const Value& filePath = "");
    Value getActiveExtention();
    Value getAllExtentions();
    Value setNotLoadRefModel();

    // ---- structure, references, output and transfer ----------------------------------------------
    Value readAllStructure(const Value& previewFromCAD = true, const Value& onlyFirstLevel = false,
                           const Value& rawInBom = false, const Value& getRelated2D = false,
                           const Value& getPdf2D = false, const Value& conversionDict = Value::object(),
                           const Value& summarizeBom = false);
    Value readAssemlblyStructure(const Value& saveCutListRawMaterialBom = "",
                                 const Value& skipCADReadonlyFileStructure = false, const Value& level = "ALL",
                                 const Value& summarize = true, const Value& bomPhantom = false,
                                 const Value& withInstanceName = false);
    Value SavePreview();
    void open1(const Value& documentPath);
    Value updateComponentRelation1(const Value& componentName, const Value& componentTag,
                                   const Value& componentRelationAttributes = Value::object(),
                                   const Value& nameIn = false, const Value& forceRelations = Value::array(),
                                   const Value& forceUpper = false);
    Value setCurrentDoc(const Value& documentFilePath);
    Value getReplaceComp(const Value& componentName, const Value& componentTag, const Value& filePathToReplace,
                         const Value& nameIn = false, const Value& newCompName = false,
                         const Value& configuration = "Default");
    Value getReplaceCompByRef(const Value& componentReference, const Value& filePathToReplace,
                              const Value& configuration = "Default");
    Value removeComponent(const Value& componentName, const Value& componentTag);
    Value readActiveDocumentParameters();
    Value setActiveDocumentParameters(const Value& parameterDict = Value::object());
    Value setActiveDocumentProperty(const Value& propertyDict = Value::object(), const Value& forceUpper = false);
    Value deleteClassPropertyFromDocument(const Value& propertyList = Value::array());
    Value setEkPar(const Value& parameter, const Value& value);
    Value attachToModel(const Value& referenceModelPath);
    Value rebuild();
    Value drawCurrentDocument();
    Value startEditor(const Value& debug = false);
    Value GetReferenced();
    Value generatePdfFromActiveDocument();
    Value generatePdfFromPath(const Value& doc_path);
    Value generateLinkedPdf(const Value& doc_path);
    // The CAD's open document of that file (a CAD object), or a false value; no JSON.
    Any GetOpenedFile(const Value& filePath);
    Value checkWriteFileProperties(const Value& fileList, const Value& docCADPropNames);
    Value setActiveLayoutNewModel(const Value& newModelPath);
    Value replaceReferenceModel(const Value& oldModelPath, const Value& newModelPath,
                                const Value& activeDocPath = Value());
    Value fixRefFile(const Value& fileName, const Value& rapairPack = Value::object());
    Value getOpenedFiles();
    Value hasToBeSaved();
    Value activateShowIntegration();
    Value callGpl(const Value& functionToCall);
    Value setSilentOperation(const Value& flag);
    Value getFileExtension();
    Value getSelectedFiles();
    Value getWhereUsedStructure();
    Value mass_update_prop(const Value& val_dict);
    Value callMacro(const Value& macro_name, const Value& macro_path = false, const Value& module_name = false);
    Value downloadOdooFile(const Value& fileName, const Value& properties = Value());
    Value uploadOdooFile(const Value& filePath);
    Value downloadSapFile(const Value& fileName, const Value& return_full_path = false);
    Value setConfiguration(const Value& configuration_name);
    std::string _moveTo(const Value& made, const std::string& target);
    std::string generatePdf(const std::string& target);
    std::string generateImage(const std::string& target);
    Value getSelectedObject();
    Value getActiveObject();
    Value getProperty(const Value& propertyName, const Value& readMode = "selected");
    Value setPropertyValue(const Value& value, const Value& propertyName, const Value& documentPath = "");
    Value getCadStructureSelected(const std::vector<Value>& values = {});
    Value renameSelectedComponent(const Value& name, const Value& description = "");
    Value bulkGetPropertyValue(const std::vector<Value>& values = {});
    Value bulkSetPropertyValue(const std::vector<Value>& values = {});
    // The 3D records, handed over as the integration made them when the bridge is in this
    // process (no JSON: a mesh holds millions of numbers).
    Value read3dPart(const Value& filePath = "", const Value& options = Value());
    Value read3dAssembly(const Value& filePath = "", const Value& options = Value());
    Value _call3d(const std::string& name, const Value& filePath, const Value& options);

    // ---- state ---------------------------------------------------------------------------------
    std::optional<std::string> _integrationName;
    CadObject _integrationObject;
    bool _debug_itegration = false;
    std::shared_ptr<bridge::Bridge> _volatileIntegration;
    bool _massiveCalls = false;
    std::shared_ptr<kestrova::progress::ProgressReporter> _progress;
    std::shared_ptr<const std::unordered_set<std::string>> _propertyNeeds;

private:
    // The bridge wrapper around one operation.
    template <class F>
    decltype(auto) safeDispatchDestroy(const char* operation, F&& op);
    bridge::Bridge& currentBridge();
    // The argument-list form of the bridge call; the name-only form.
    Value forward(const std::string& name, const Value& arguments);
    Value forwardBare(const std::string& name);
    // A wrapped forward of either form.
    Value wrapped(const char* operation, const std::string& name, const Value& arguments);
    Value wrappedBare(const char* operation, const std::string& name);
};

}  // namespace tessarix::application
