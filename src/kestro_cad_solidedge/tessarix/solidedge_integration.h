#pragma once
// The Solid Edge integration: reads the Summary, Extended Summary and Custom property sets
// (every set of a document) into props tuples and structure nodes, writes values back, opens,
// closes, saves, previews and prints documents, answers the kinds of documents and the models
// a draft shows. Every operation is reached by name through the class table; the C++ members
// below are what the table calls.
//
// The integration holds no document of its own: each call asks Solid Edge for the active
// document or finds a document among Solid Edge's open documents by its full path (the one
// path rule: never by file name alone).
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestro_cad_solidedge/tessarix/constant.h"
#include "tessarix/structure_rows.h"
#include "tessarix/template_integration.h"

namespace kestro_cad_solidedge {

using common::Value;
using tessarix::Any;
using tessarix::CadObject;
using tessarix::IntegrationClass;

// The settings of the Solid Edge integration: its file extensions.
class IntegrationSetting : public tessarix::TemplateIntegrationSetting {
public:
    IntegrationSetting();
};

// The integration's values for the variable query and the parameter rows: both names and both
// kinds of variables are asked for; lengths (units type 1) and angles (2, 10) are converted;
// a user variable's Type, as against a dimension's.
inline constexpr int SE_VARIABLE_NAME_BY_BOTH = 2;
inline constexpr int SE_VARIABLE_VAR_TYPE_BOTH = 3;
inline constexpr int IG_UNIT_DISTANCE = 1;
inline constexpr int IG_UNIT_ANGLES[] = {2, 10};
inline constexpr int IG_VARIABLE = constant::IG_VARIABLE;

class SolidEdgeIntegration : public tessarix::TemplateIntegration {
public:
    // Attached at once to `editorObject` when one is given (before the settings are taken);
    // the bridge makes it without one and attaches it afterwards.
    explicit SolidEdgeIntegration(const CadObject& editorObject = nullptr, const Value& editorCLSID = false);
    static IntegrationClass& integrationClass();
    IntegrationClass& cls() const override { return integrationClass(); }

    // ---- attach and application ----------------------------------------------------------
    void setEditor(const CadObject& application, const Value& classId) override;
    void startEditor() override;
    const CadObject& app() const;
    // Solid Edge resolves related files from the folder RebuildRelations sets; the working
    // and user folders a caller names are kept as the integration's DefaultFilePath, which
    // nothing reads (Solid Edge's own DefaultFilePath is not touched).
    void SetWorkingDirectory(const std::string& filename);
    void SetUserDirectory(const std::string& filename);
    long long Hwnd();
    int _getVersion();
    static std::string _now();
    CadObject _activeDocument();
    CadObject ActiveDocument() { return _activeDocument(); }
    CadObject _getCurrentEnt() { return _activeDocument(); }
    bool ActivateDocument(const CadObject& doc);
    bool _activateOiDocument(const std::string& fileName);
    // Solid Edge keeps no current top or current object to set and no unchanged flag to
    // clear: these answer nothing and touch nothing.
    void ResetCurrentTop() {}
    void SetCurrent(const Value& oid);
    void SetUnchangedFile() {}
    // Solid Edge's dialogs cannot be silenced from here: logs that and changes nothing.
    void setSilentOperation(const Value& flag);
    // Solid Edge documents are handled without configurations: no configuration id, the
    // empty name everywhere, never a local component.
    static bool getConfigID(const CadObject& modelDoc = nullptr);
    static std::string getActiveConfigurationName(const CadObject& compDef);
    static std::string _activeConfiguration(const CadObject& oiDocument = nullptr);
    static bool IsLocal() { return false; }
    std::string _CLSID;
    // Whether the CAD layer runs from inside the program file (a debug aid).
    bool _checkifexec = false;

    // ---- kinds ------------------------------------------------------------------------------
    int typeOf(const CadObject& doc);
    bool _isPartDoc(const CadObject& doc);
    bool _isPartSM(const CadObject& doc);
    bool _isPartWeld(const CadObject& doc);
    bool _isPart(const CadObject& doc = nullptr);
    bool _isAssemblyDoc(const CadObject& doc);
    bool _isAssemblyWeld(const CadObject& doc);
    bool _isAssembly(const CadObject& doc = nullptr);
    bool _isDrawing(const CadObject& doc);
    bool _isPartObject(const CadObject& obj);
    bool _isLayout(const CadObject& doc = nullptr);
    std::vector<CadObject> _getViewsFromDocument(const CadObject& doc = nullptr);
    std::vector<CadObject> _getViewFromCurrentModel() { return _getViewsFromDocument(_activeDocument()); }
    bool IsModel();
    bool isAssembly();
    // Always true: the configuration name is always the empty text.
    bool IsDefaultConfiguration();
    bool Is2D();
    bool IsLayout();
    std::string _getDocExteFromType(const CadObject& doc);
    std::string getFileExtension(const CadObject& doc = nullptr);
    std::string getActiveExtention();
    std::string _getDocType(const CadObject& doc);
    Value getTypeDescription(const CadObject& obj);

    // ---- drafts and models ------------------------------------------------------------------
    bool HasToBeSaved();
    std::string RootFileName();
    // The model links of the draft's views (the active document's without one), one per model
    // file name, in the order the views show them; a view whose link cannot be read is left
    // out with a warning.
    std::vector<CadObject> _getModelDocFromViews(const CadObject& draft = nullptr);
    // The file names of those links, each once.
    Value _getModelDocNameFromViews();
    // The documents of those links, one per file.
    std::vector<CadObject> _modelDocuments(const CadObject& draft = nullptr);
    Value ModelFromLayout();
    // The first model of ModelFromLayout; the empty text when the layout shows none.
    Value GetModelOfLayout();
    // The model documents of the active layout's model links, one per link (repeats kept);
    // none when the active document is no layout.
    std::optional<std::vector<CadObject>> ModelFromLayoutId();
    Value active3dFromLayout();
    Value DerivedFromModel();

    // ---- 3D data (the Solid Edge 3D reader) -------------------------------------------------------
    Value read3dPart(const Value& filePath, const Value& options) override;
    Value read3dAssembly(const Value& filePath, const Value& options) override;
    // The models a document derives from (copied parts, assembly copies), each once; with
    // `recurse`, their own bases too, a chain that leads back ending there.
    Value _getDerivedModel(const CadObject& doc, bool recurse = false);
    // The documents of a document's occurrences, each once.
    std::vector<CadObject> _getReferredDocs(const CadObject& doc);
    // Every document below a document, depth first: each occurrence's own documents before
    // the occurrence's document; a document met on two levels stands there twice.
    std::vector<CadObject> _getAllReferredDocs(const CadObject& objDocument);

    // ---- names and occurrences ------------------------------------------------------------------
    std::string GetRealFileName();
    std::string GetCurrentFileName();
    CadObject GetCurrent(bool selectedItem = false);
    std::string GetNewFileName(const std::string& docName);
    Value Populate(Value checkAttrs, const CadObject& occurrence);
    std::string _getPartNameByDef(const CadObject& occurrence);
    // _getPartNameByDef once more cut at its first ":".
    std::string ReferenceName(const CadObject& compDef);
    std::string _getFileNameByDoc(const CadObject& obj);
    std::string _getFileNameByPart(const CadObject& partDocument);
    static std::string _getNameByFile(const std::string& fileName);
    std::vector<CadObject> _getChildComponent(const CadObject& doc = nullptr);
    CadObject _getDocumentOccurrence(const CadObject& occurrence);
    std::vector<CadObject> _components(const CadObject& occurrence = nullptr);

    // ---- opening and closing ------------------------------------------------------------------
    // The component map of the active assembly: full path -> one occurrence of it.
    using ComponentMap = std::vector<std::pair<std::string, CadObject>>;
    const ComponentMap& _getAssyStructure(const CadObject& occurrence = nullptr);
    ComponentMap _getAssyStructureInt(const CadObject& occurrence = nullptr);
    CadObject _checkifopened(const std::string& fileName);
    CadObject GetOpenedFile(const std::string& fileName) { return _checkifopened(fileName); }
    bool isOpened(const std::string& filePath) { return _checkifopened(filePath) != nullptr; }
    Value getOpenedFiles();
    CadObject _open(const std::string& fileName);
    // The document of _open, opened as Open opens it (Solid Edge has no hidden open), and
    // the integration's current id set to it.
    CadObject _openHidden(const std::string& fileName);
    CadObject OpenHidden(const std::string& fileName) { return _openHidden(fileName); }
    bool Open(const std::string& fileName);
    std::pair<CadObject, bool> GetOpenedFileStatus(const std::string& fileName);
    void activateDocumentFromPath(const std::string& fileName);
    bool openActivateComponentFromFile(const std::string& filePath);
    void Close(const std::string& filePath = "");
    void closeFromName(const std::string& filePath) { Close(filePath); }
    // Repairs nothing: logs that it is not supported and answers false.
    static bool fixDocumentRelation(const std::string& openFileName, const Value& rapairPack = Value::object());
    bool Import(const std::string& fileName);
    bool _checkimport(const CadObject& doc, const std::string& fileName);
    void RebuildRelations(const std::string& fileName);

    // ---- saving, previews, PDF ------------------------------------------------------------------
    void Save();
    void SaveAS(const std::string& newFilePath, bool saveAsCopy = false);
    // Saves the active document under the path (SaveAS, not a copy): Solid Edge goes on with
    // the new file.
    void SetCurrentName(const std::string& FileName) { SaveAS(FileName, false); }
    void renameActiveFile(const std::string& newFileName);
    Value SavePreview(const Value& componentDef, const CadObject& docObj = nullptr);
    std::string getPdfFileName();
    std::string PrintPDF(const CadObject& docObj = nullptr);
    Value printPDFFromPath(const std::string& filePath);
    // The extents of the active document: x, y and z (0 for a drawing; all 0 for another kind).
    std::vector<double> _boundingBox();

    // ---- property sets ----------------------------------------------------------------------
    Value GetProperties(const Any& entity, bool getTuple = false);
    static int getValueType(const Value& value);
    void _setProp(const CadObject& doc, const std::string& name, const Value& value,
                  const std::string& setName = "Custom");
    bool _assignProp(const CadObject& doc, const std::string& name, const Value& value, const Value& propertyType,
                     const std::string& setName);
    Value _getProp(const CadObject& doc, const std::string& name);
    // The type code of the property's present value (_getProp), after its debug line.
    Value _checkProperty(const CadObject& entityDocument, const std::string& propertyName);
    // The value as the framework casts a value read from a CAD.
    Value _getValueProp(const std::string& className, const Value& value);
    // The property mapping of the open document whose file is the document's full name.
    Value GetFileData(const CadObject& oiModelDoc);
    Value ReadRelProperties(const CadObject& ent);
    // Not supported for Solid Edge: logs a warning.
    static void _cleanProperties(const CadObject& Document);

    // ---- props tuple ------------------------------------------------------------------------
    Value GetProperties3(const Value& configName, bool getTuple);
    Value GetProperties2(const CadObject& doc, const Value& configurationName = false, bool excludeBom = false,
                         const std::string& linkKind = "HiTree", bool getTuple = true);
    Value _getProperties(const CadObject& doc, const Value& exitArray);
    Value _get_integration_props(const CadObject& doc);
    Value getAllConfigurations();
    bool checkReadonly(const CadObject& doc);
    Value getSuitableFileProps(Value ret, bool excludeBom = false, const std::string& linkKind = "HiTree");
    Value checkPkgFiles(Value& properties);
    Value GetProperties2ByPath(const std::string& filePath, const Value& configurationName = false, bool getTuple = false);
    bool isFileWritable(const CadObject& doc = nullptr);

    // ---- property writing -------------------------------------------------------------------
    void SetPropertyValues(const Value& attribs, const CadObject& doc = nullptr);
    void SetPropertyValuesToDocument(const std::string& docFilePath, const Value& attribs);
    bool SetPropertyValuesToDocumentConfiguration(const std::string& docFilePath, const Value& compProps,
                                                  const Value& docProps);
    void SetSelectPropertyValues(const Value& compProps, const Value& docProps, bool selectedItem);

    // ---- structure --------------------------------------------------------------------------
    Value readAssemlblyStructure(bool skipCADReadonlyFileStructure, std::string level = "ALL", bool summarize = true,
                                 bool withInstanceName = false);
    Value getLevelStructure(const CadObject& doc, bool skipCADReadonlyFileStructure = true, bool summarize = true,
                            const std::string& level = "ALL", bool withInstanceName = false);
    static Value* readStructureTreeItemsStandardPartsMatchChild(Value& outChildren, const std::string& targetPath,
                                                               const Value& excluded = Value());
    static Value& readStructureTreeItemsStandardPartsSummarize(Value& outChildren, Value* childMatch,
                                                              const Value& savedProperties,
                                                              const Value& savedChildren, const std::string& key);
    // The position of the RELQTY pair among a props tuple's relation attributes; none without.
    static std::optional<std::size_t> relQtyPosition(const Value& properties);
    Value& _withOccurrenceExclude(Value& properties, const CadObject& occurrence);
    // Whether the occurrence is left out of the bill of materials; none, with a warning, when
    // Solid Edge does not say.
    std::optional<bool> _occurrenceExclusion(const CadObject& occurrence);
    static Value _excluded(const Value& properties);
    static Value& _addInstanceName(Value& properties, const std::string& name, bool withInstanceName);

    // ---- older structure reads ------------------------------------------------------------
    Value readAllStructure(bool previewFromCAD = true, bool onlyFirstLevel = false, bool rawInBom = false);
    Value readPartStructure(const CadObject& doc = nullptr, bool previewFromCAD = true, bool rawInBom = false);
    Value recursiveRawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag);
    Value read2dStructure(const CadObject& doc = nullptr, bool previewFromCAD = true);
    Value readAssemblyStructure(const CadObject& doc = nullptr, bool previewFromCAD = true, bool onlyFirstLevel = false);
    std::vector<CadObject> _getReferredModels(const CadObject& doc = nullptr);
    // The older tree reads. The component list: every occurrence below the active document (or
    // below the document of `partOccurrence`), depth first, each followed by its own; with the
    // component map built along the same walk.
    using ComponentStructure = std::pair<std::vector<CadObject>, ComponentMap>;
    ComponentStructure _componentStructure(const CadObject& partOccurrence = nullptr);
    // Each path of the kept component map -> whether its occurrence is left out of the BOM.
    Value DataStructure(const CadObject& partOccurrence = nullptr);
    // The component list of the active assembly (empty for another document), whose map
    // replaces the kept one, and an empty mapping.
    std::pair<std::vector<CadObject>, Value> TreeStructure(bool getReadonlyModified = false);
    // The first level of a document: its occurrences and the part name of each.
    using LevelLists = std::pair<std::vector<CadObject>, std::vector<std::string>>;
    LevelLists FirstLevelId(const std::string& fileName = "");
    Value FirstDocLevelId(const std::string& fileName = "");
    LevelLists _getLevelId(const std::string& fileName = "");
    LevelLists _getDocFirstLevel(const CadObject& doc, bool Action = false);

    // ---- writability, clone, selection, where-used, parameters ------------------------------
    void SetReadOnlyState(bool readOnly, const CadObject& doc = nullptr);
    // Marks the active document as changed.
    void SetChangedFile();
    Value SetWritableByPaths(const Value& paths);
    // {path: {"open": bool, "modified": bool}} for each path: whether Solid Edge has it open and
    // whether that document holds changes not saved; a state Solid Edge would not tell is modified.
    Value GetOpenStatesByPaths(const Value& paths);
    Value GetAllReferenced();
    bool SaveAsByPath(const std::string& oldFilePath, const std::string& newFilePath);
    bool ReplaceReferenceByPath(const std::string& referencingPath, const std::string& oldModelPath,
                                const std::string& newModelPath);
    void replaceReferenceModel(const std::string& oldModelPath, const std::string& newModelPath,
                               const std::string& activeDocPath = "");
    Value getSelectedFiles();
    Value getWhereUsedStructure(const CadObject& doc = nullptr);
    // The active document's variables and the dimensions the user named, as parameter rows
    // (name, value in millimetres or degrees, expression, whether a user variable); none
    // without a document.
    Value readActiveDocumentParameters() override;
    Value _variableValue(const CadObject& variable);
    Value readActiveDocumentCustomProperties() override;
    Value readActiveConfigurationProperties() override;

    // ---- the add-in's command bar -------------------------------------------------------------
    // The add-in object a host running the integration inside Solid Edge hands it; none here.
    CadObject _addin;
    void InstallInterface(const Value& applicationMethods, const Value& environmentID = false);
    void UnInstallInterface();
    Value _getIconsPath();
    void _createToolBar(const Value& methodsList, const std::string& mainMenuName, const std::string& bitmapRootFolder,
                        const Value& environmentID = false);
    void _createMenuBar(const Value& methodsList, const std::string& MainMenuName, const std::string& bitmapRootFolder,
                        const Value& environmentID = false);
    Value _getBitmaps(const Value& methodList, const std::string& localBitMap);
    // Joins bitmaps side by side into one (the strip of a command bar's faces). An icon over 64
    // pixels a side, or one whose size cannot be read, is refused (CadError) before any icon is
    // decoded.
    static void joinBitmaps(const std::vector<std::string>& files, const std::string& out, const std::string& mode);

    // The kept component map (false until built), cleared by a preview that closed a document.
    ComponentMap assyStructure;
    bool assyStructureKept = false;

private:
    // The previews written by this object: lower-case file stem -> path key of its document, so
    // that a same-named document of another folder gets a preview of its own.
    std::map<std::string, std::string> previewsWritten_;
    struct ReadCache;
    void derivedInto(const CadObject& doc, bool recurse, Value& out, std::vector<std::string>& descent);
    Value flatRow(const CadObject& doc, bool asTuple);
    ComponentStructure componentStructure(const CadObject& partOccurrence, std::vector<std::string>& descent);
    std::vector<CadObject> allReferredDocs(const CadObject& objDocument, std::vector<std::string>& descent);
    Value rawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag, std::vector<std::string>& descent);
    tessarix::structure::Level getChildrenStructure(const CadObject& doc, const std::string& levelStop, ReadCache& cache,
                                                    bool skipCADReadonlyFileStructure, bool summarize, bool withInstanceName,
                                                    int depth, std::vector<std::string>& descent);
};

// The module's one progress reporter that does nothing, made when the module loads: the sink of
// the structure walk when the integration object carries no progress. (The module's
// _NULL_PROGRESS: C++ keeps names of an underscore and a capital letter to itself.)
extern kestrova::progress::ProgressReporter& NULL_PROGRESS;

// Attaches to the running Solid Edge, or starts it.
CadObject dispatchSolidEdge();

}  // namespace kestro_cad_solidedge
