#pragma once
// The Inventor integration: reads and writes Inventor's property sets, makes props tuples and
// structure nodes of documents and assemblies, opens, closes, saves and prints documents,
// handles model states, parameters, previews and flat patterns. Every operation is reached by
// name through the class table; the C++ members below are what the table calls.
//
// The integration holds no document state: each call asks Inventor for the document being
// edited (its ActiveEditDocument) or finds a document among Inventor's open documents.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestro_cad_inventor/tessarix/constant.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/template_integration.h"

namespace tessarix::access {
class DescentPath;
}

namespace kestro_cad_inventor {

namespace access {
using tessarix::access::DescentPath;
}

namespace inventor_props_detail {
struct SetNaming;
}

using tessarix::Any;
using tessarix::CadObject;
using tessarix::IntegrationClass;
using common::Value;

// The settings of the Inventor integration: its file extensions.
class IntegrationSetting : public tessarix::TemplateIntegrationSetting {
public:
    IntegrationSetting();
};

// What a property name written to Inventor stands for: the set to write into, the property's
// name (none: not resolved) and its value now. A prefixed name that names no set of the
// document, or no property the set's table knows, answers its set key where the set stands.
struct ResolvedProperty {
    CadObject set;
    std::optional<std::string> name;
    Value value;
    std::optional<std::string> setKey;
};

class InventorIntegration : public tessarix::TemplateIntegration {
public:
    static constexpr int MODEL_STATES_VERSION = 26;
    static constexpr const char* SHEET_METAL_SUBTYPE = "{9C464203-9BAE-11D3-8BAD-0060B0CE6BB4}";
    static const char* const FLAT_PATTERN_DXF;
    static constexpr const char* PDF_TRANSLATOR = "{0AC6FD96-2F4D-42CE-8BE0-8AEA580399E4}";

    InventorIntegration();
    // Attached at once to the Inventor application `editorObject` when one is given (a class
    // identifier with it, when `editorCLSID` holds one).
    InventorIntegration(const CadObject& editorObject, const Value& editorCLSID);
    static IntegrationClass& integrationClass();
    IntegrationClass& cls() const override { return integrationClass(); }

    // ---- attach and lifecycle ------------------------------------------------------------
    void setEditor(const CadObject& application, const Value& classId) override;
    void startEditor() override;
    // The application object; a plain error when the integration is not attached.
    const CadObject& app() const;
    void SetWorkingDirectory(const std::string& filename);
    void SetUserDirectory(const std::string& filename);
    long long Hwnd();
    Value getProcessId() override;
    Value quitApplication() override;
    static Value GetRibbonStatus(const std::string& ribbonName);
    bool IsReady();
    static std::string _now();
    std::string _CLSID;

    // ---- active document and kinds -------------------------------------------------------------
    CadObject _activeDocument();
    // The same document, under the name the CAD layer reads it by.
    CadObject ActiveDocument() { return _activeDocument(); }
    bool _isPart(const CadObject& doc);
    bool _isAssembly(const CadObject& doc);
    bool _isDrawing(const CadObject& doc);
    bool _isModel(const CadObject& doc);
    bool _isLayout(const CadObject& doc);
    std::vector<CadObject> _getReferredDocs(const CadObject& doc);
    std::vector<CadObject> _getAllReferredDocs(const CadObject& doc);
    std::vector<CadObject> _getReferredModels(const CadObject& doc = nullptr);
    bool IsModel();
    bool isAssembly();
    bool Is2D();
    bool IsLayout();
    bool HasToBeSaved();
    // The first model the active layout references; the empty text when it references none.
    Value GetModelOfLayout();
    std::string RootFileName();
    void renameActiveFile(const std::string& newFileName);
    std::string getActiveExtention();
    Value ModelFromLayout();
    // The files of the models `drawing` references, each once, in reference order; with no
    // drawing, the active document's when it is a drawing (none otherwise). A model without a
    // file, or whose file is gone, fails the read as ModelFromLayout words it.
    Value modelFilesOfLayout(const CadObject& drawing);
    Value DerivedFromModel();
    std::vector<CadObject> _getDerivedModel(const CadObject& doc, bool recurse = false);
    std::vector<CadObject> _getDerivedModel(const CadObject& doc, bool recurse, access::DescentPath& walking);
    // Every file the active document needs, down its whole structure and its derived bases,
    // each once; never fails (a failure is logged and the names taken before it are answered).
    Value GetAllReferenced();

    // ---- current entity, names, types ------------------------------------------------------------
    CadObject _getCurrentEnt();
    CadObject GetCurrent(bool selectedItem = false);
    std::string GetRealFileName();
    std::string GetCurrentFileName();
    std::string GetNewFileName(const std::string& docName);
    std::string _getFileNameByDoc(const CadObject& obj);
    static std::string _getNameByFile(const std::string& fileName);
    std::string _getDocType(const CadObject& doc);
    std::string _getDocExteFromType(const CadObject& doc);
    // The type and extension of a part or an assembly, told by the document's kind alone; none
    // for another kind (a drawing or a layout needs more looks).
    static std::optional<std::pair<std::string, std::string>> modelTypeAndExtension(long long documentType);
    std::string GetCurrentConfiguration();
    int _getVersion();
    Value Populate(Value checkAttrs, const CadObject& occurrence);
    // Answers that stay the same whatever Inventor holds: the integration keeps no current of
    // its own, an Inventor document has no configuration id and is never local, and its
    // configuration is always the default one as far as these questions go.
    void SetCurrent(const Value& oid);
    bool getConfigID(const Any& modelDoc = Value(false));
    std::string getActiveConfigurationName(const Any& compDef);
    bool IsLocal();
    bool IsDefaultConfiguration();
    std::optional<constant::TypeDescription> getTypeDescription(const CadObject& obj);
    std::optional<std::string> getDocumentEntityName(const CadObject& doc);
    CadObject castObj(const CadObject& obj, const std::string& interfaceName);
    CadObject castDocumentType(const CadObject& doc);
    CadObject castObjType(const CadObject& obj);

    // ---- property reading ------------------------------------------------------------------------
    // `entity`: null for the current entity, a text for an open document's path, an object.
    Value GetProperties(const Any& entity, bool cleanProperties = false, bool getTuple = false);
    // GetProperties of a document or an occurrence, in map form.
    Value GetFileData(const Any& oiModelDoc);
    // Inventor's properties are not cleaned: a warning says so, and nothing changes.
    void _cleanProperties(const CadObject& Document);
    // The reading of GetProperties for a document found: into the object `out` by plain and
    // prefixed name (a name met again keeps its place), or onto the list `out` for a tuple.
    // `roomAfter`: the entries the caller adds to the object after the read, made room for
    // whenever it grows.
    void readPropertySets(const CadObject& doc, Value& out, bool getTuple, std::size_t roomAfter = 0);
    std::string prefixedPropName(const std::string& setName, const CadObject& property);
    // The same for a property whose name is already read.
    std::string prefixedPropName(const std::string& setName, const CadObject& property, const std::string& name);
    // The same with what the set's name tells found once for all of the set's properties.
    std::string prefixedPropName(const inventor_props_detail::SetNaming& set, const CadObject& property, const std::string& name);
    static std::string getSpecialPropName(const std::string& setName, long long id);
    Value mappingPropertyNames() override;
    Value GetProperties2(const Any& modelDoc2, const Value& configurationName = false, bool exclude_bom = false,
                         const std::string& link_kind = "HiTree", bool isVirtual = false, bool getTuple = true);
    Value _getProperties(const Any& modelDoc2, const Value& exitArray, bool isVirtual = false);
    Value _get_integration_props(const CadObject& obj, bool isVirtual = false);
    Value getAllConfigurations(const CadObject& obj);
    bool checkReadonly(const CadObject& obj);
    // checkReadonly of the document whose path is already read.
    bool checkReadonlyPath(const std::string& path);
    Value getSuitableFileProps(Value ret, bool exclude_bom = false, const std::string& link_kind = "HiTree");
    // getSuitableFileProps of props whose package files (checkPkgFiles) are already looked for,
    // and whether their file can be read when that is known already.
    Value suitableFileProps(Value ret, bool exclude_bom, const std::string& link_kind, Value packageFiles,
                            std::optional<bool> readable = std::nullopt);
    // Whether the file at `path` can be read, as the component read under way found when it
    // checked the file's read-only flag; none when it has not looked at that file.
    std::optional<bool> readableAsLooked(const std::string& path) const;
    Value checkPkgFiles(const Value& properties);
    Value get_active_document_base_values(const CadObject& occurrence);
    // get_active_document_base_values of a component whose definition is already in hand.
    Value definitionBaseValues(const CadObject& definition);
    Value GetProperties3(const Value& config_name, bool getTuple);
    Value GetProperties2ByPath(const std::string& filePath, const Value& configurationName = false, bool getTuple = false);
    Value GetProperties2ByAnyObj(const CadObject& obj, const Value& configurationName = "", bool isVirtual = false);
    std::vector<CadObject> getActiveReference();
    Value getOccurrenceProps(const CadObject& occurrence, bool isVirtual, long long counter, const Value& bomIndexes,
                             bool isKit, bool isPhantom);
    // getOccurrenceProps of an occurrence whose definition (and, when not null, the document it
    // places) is already in hand.
    Value occurrencePropsOf(const CadObject& occurrence, const CadObject& definition, const CadObject& document, bool isVirtual,
                            long long counter, const Value& bomIndexes, bool isKit, bool isPhantom);
    // `counter` is taken and plays no part.
    static Value getRelationInfos(const Value& bomIndexes, const Value& vals, const Value& counter);
    Value ReadRelProp2(const CadObject& occurrence, const Value& forcePosition);
    Value ReadRelProperties(const CadObject& occurrence);

    // ---- property writing ------------------------------------------------------------------------
    void SetPropertyValues(const Value& attribs);
    void SetPropertyValuesToDocument(const std::string& docFilePath, const Value& attribs);
    void SetSelectPropertyValues(const Value& comp_props, const Value& doc_props, bool selectedItem);
    bool SetPropertyValuesToDocumentConfiguration(const std::string& docFilePath, const Value& comp_props,
                                                  const Value& doc_props);
    void _writeProps(const CadObject& ent, const Value& comp_props, const Value& doc_props);
    ResolvedProperty evaluateInventorProp(const CadObject& ent, const std::string& name);
    ResolvedProperty _evaluateEnumProp(const CadObject& ent, const std::string& name);
    ResolvedProperty _findPropByName(const CadObject& ent, const std::string& name);
    void _setProp(const CadObject& ent, const std::string& name, const Value& value, const std::vector<CadObject>& sets);
    CadObject _checkProperty(const std::string& name, const std::vector<CadObject>& sets);
    bool _assignProp(const CadObject& ent, const std::string& name, const Value& value, const CadObject& property,
                     const std::vector<CadObject>& sets);
    // The property of that name in a set (its Item); null, after an error line, when none.
    CadObject _getProp(const CadObject& props, const std::string& propName);
    // False when the set has a property of that name, else one more than its highest id (at least 2).
    Value _getPropertyID(const std::string& propertyName, const CadObject& oPropSet);
    void mass_update_prop(const Value& valueDict);

    // ---- structure ----------------------------------------------------------------------------------
    Value readAssemlblyStructure(const Value& saveCutListRawMaterialBom, bool skipCADReadonlyFileStructure,
                                 const std::string& level = "ALL", bool summarize = true, const Value& bomPhantom = false,
                                 bool withInstanceName = false);
    Value getLevelStructure(const CadObject& partOccurrence, const Value& saveCutListRawMaterialBom = "",
                            bool skipCADReadonlyFileStructure = false, bool summarize = true,
                            const Value& bomPhantom = false, const std::string& level = "ALL",
                            bool withInstanceName = false);
    Value getBomIndexesFromTable();

    // What the walk of the occurrence tree names a component by: its file and its model state
    // (the empty text when it has none).
    struct StoredKey {
        std::string file_path;
        std::string configuration;
        auto operator<=>(const StoredKey&) const = default;
    };
    static StoredKey _storedKey(const std::string& file_path, const std::string& configuration);
    // The occurrence's name appended to the relation of a structure row's props tuple as
    // ("CAD_INSTANCE_NAME", name) when `withInstanceName`; answers the props tuple.
    Value& _addInstanceName(Value& properties, const CadObject& occurrence, bool withInstanceName);
    // The same for an occurrence whose name is already read.
    static Value& _addInstanceName(Value& properties, const std::string& occurrenceName, bool withInstanceName);
    // A component's props marked virtual (VIRTUAL true) and its exclusion from the bill of
    // materials set (EXCLUDE) when one was decided (a null `excludeFromBOM`: none).
    static Value& updateEraseProps(Value& properties, const Value& excludeFromBOM = Value(), bool isVirtual = false);
    // What the walk does with an occurrence Inventor marks so: (erase its own properties,
    // exclude it from the bill of materials), each logged at debug level with its name.
    struct OccurrenceFlags {
        bool eraseProps;
        bool excludeFromBOM;
    };
    OccurrenceFlags occurenceReferenceFlags(const CadObject& iPartOccurrence);
    OccurrenceFlags occurenceExcludedFlags(const CadObject& iPartOccurrence);
    OccurrenceFlags occurenceNotEnabledFlags(const CadObject& iPartOccurrence);
    OccurrenceFlags occurenceSuppressedFlags(const CadObject& iPartOccurrence);
    // The same for an occurrence whose name is already read.
    static OccurrenceFlags occurenceReferenceFlags(const std::string& occurrenceName);
    static OccurrenceFlags occurenceExcludedFlags(const std::string& occurrenceName);
    static OccurrenceFlags occurenceNotEnabledFlags(const std::string& occurrenceName);
    void popupateBomPosDict(Value& bomPosDict, const CadObject& rows, const std::string& itemNumPropName,
                            const std::string& parentPath);
    std::vector<CadObject> getSingleLevelDescriptor(const CadObject& doc);
    std::string _occurrenceConfiguration(const CadObject& occurrence, bool isVirtual = false);
    Value active3dFromLayout();
    Value getSelectedFiles();
    // Linked, derived and standard parts beside the structure walk.
    Value& readAllStructureGetDerivedModels(const CadObject& document, Value& children);
    Value getParameterLinkedParts(const CadObject& modelDoc, Value& children);
    // The first node of `out_children` whose file path is `target_path`; null when none.
    static Value* readStructureTreeItemsStandardPartsMatchChild(Value& out_children, const std::string& target_path);
    static Value& readStructureTreeItemsStandardPartsSummarize(Value& out_children, Value* child_match,
                                                              const Value& saved_properties,
                                                              const Value& saved_children_structure,
                                                              const Value& occurance_document_index);
    Value getWhereUsedStructure(const CadObject& modelDoc = nullptr);

    // ---- flat structure reads ------------------------------------------------------------------------
    Value readAllStructure(bool previewFromCAD = true, bool onlyFirstLevel = false, bool rawInBom = false);
    Value read2dStructure(const CadObject& drawing = nullptr, bool previewFromCAD = true);
    Value readAssemblyStructure(const CadObject& doc = nullptr, bool previewFromCAD = true, bool onlyFirstLevel = false);
    Value readPartStructure(const CadObject& doc = nullptr, bool previewFromCAD = true, bool rawInBom = false);
    Value recursiveRawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag, access::DescentPath& walking);
    void appendStructureEntries(Value& row, const CadObject& doc, const std::optional<bool>& createBom, bool referred,
                                const std::string& kind, bool previewFromCAD);

    // ---- documents: open, close, save ------------------------------------------------------------
    CadObject _checkifopened(const std::string& fileName);
    // The open document of the file, as _checkifopened.
    CadObject GetOpenedFile(const std::string& fileName) { return _checkifopened(fileName); }
    CadObject _open(const std::string& fileName);
    // The document of the file from _open; none when there is none. `Silent` changes nothing.
    CadObject _openHidden(const std::string& fileName);
    CadObject OpenHidden(const std::string& fileName, bool Silent = false);
    CadObject _openClosed(const std::string& fileName);
    std::pair<CadObject, bool> GetOpenedFileStatus(const std::string& fileName, bool activateDocument = false);
    bool Open(const std::string& fileName);
    void Close(const std::string& filePath = "");
    // Close of the file's open document (the facade's closeDocument).
    void closeFromName(const std::string& filePath);
    void CloseAll();
    Value getOpenedFiles();
    bool Import(const std::string& fileName);
    // Whether the file may go into the document as a component: the document is an assembly
    // and the file's extension, whatever its letter case, is a part's or an assembly's.
    bool _checkimport(const CadObject& oiDocument, const std::string& fileName);
    void RebuildRelations();
    void Save();
    void SaveAS(const std::string& newFilePath, bool saveAsCopy = false);
    void activateDocumentFromPath(const std::string& fileName);
    CadObject _activateOiDocument(const std::string& fileName);
    CadObject ActivateDocument(const CadObject& doc);
    // What one activation has searched: the files whose component trees were looked through,
    // and the files being looked through now (an assembly holding itself is not gone into again).
    struct ActivationSearch {
        std::unordered_set<std::string> evaluatedOccurrences;
        access::DescentPath& descent;
    };
    // Puts the first occurrence of the target file, depth first, into in-place editing; true
    // when it did. Each distinct file's tree is searched once per activation.
    bool recursionOccurrences(const CadObject& occurrencesList, const std::string& targetDocFileName, ActivationSearch& search);
    // The same search started on its own, with nothing searched yet (the row callable by name).
    bool recursionOccurrences(const CadObject& occurrencesList, const std::string& targetDocFileName);
    void ResetCurrentTop();
    bool SaveAsByPath(const std::string& oldFilePath, const std::string& newFilePath);
    bool ReplaceReferenceByPath(const std::string& referencingPath, const std::string& oldModelPath,
                                const std::string& newModelPath);
    void replaceReferenceModel(const std::string& oldModelPath, const std::string& newModelPath,
                               const std::string& activeDocPath = "");
    // The end of an operation on a file by path: the document closed unsaved when the operation
    // opened it, the document edited before made the edited one again, then the failure, if any,
    // passed on. A close that fails is a warning, unless `closeFailureGoesOn`: then, after
    // nothing else failed, it is the failure passed on.
    void _finishByPath(const CadObject& doc, bool opened, const CadObject& before, std::exception_ptr failure,
                       bool closeFailureGoesOn = false);
    void removeOccourance(const std::string& componentName);
    void replaceOccourance(const std::string& fromDocument, const std::string& toDocument);
    std::vector<CadObject> getUniqueOccurenceFromFile(const std::string& path);

    // ---- occurrence lists ------------------------------------------------------------------------
    // The first level of an assembly: its occurrences and, for each, its name (the empty text
    // for one that places no document).
    struct LevelPair {
        std::vector<CadObject> occurrences;
        Value names = Value::array();
    };
    std::vector<CadObject> getUniqueOccurence(const CadObject& fromDocument);
    std::vector<CadObject> _components(const CadObject& partOccurrence = nullptr);
    std::vector<CadObject> _componentStructure(const CadObject& partOccurrence = nullptr);
    std::vector<CadObject> TreeStructure();
    Value DataStructure(const CadObject& componentOccurrence = nullptr);
    LevelPair _getDocFirstLevel(const CadObject& document);
    LevelPair _getLevelId(const std::string& fileName = "");
    LevelPair FirstLevelId(const std::string& fileName) { return _getLevelId(fileName); }
    Value FirstDocLevelId(const std::string& fileName) { return _getLevelId(fileName).names; }
    std::vector<CadObject> _getChildComponent(const CadObject& document = nullptr);
    std::string _getPartNameByDef(const CadObject& occurrence);
    // The occurrence's name, as _getPartNameByDef.
    std::string ReferenceName(const CadObject& compDef) { return _getPartNameByDef(compDef); }

    // ---- file states ---------------------------------------------------------------------------------
    void SetUnchangedFile();
    void SetChangedFile();
    void SetReadOnlyState(const Value& value);
    bool isFileWritable(const CadObject& doc = nullptr);
    std::string getFileExtension(const CadObject& doc = nullptr);
    bool openActivateComponentFromFile(const std::string& filePath);
    bool isOpened(const std::string& filePath);
    // {path: {"open": bool, "modified": bool}} for each path: whether Inventor has it open and
    // whether that document holds changes not saved; a state Inventor would not tell is modified.
    Value GetOpenStatesByPaths(const Value& paths);
    void setSilentOperation(bool flag);
    // Not done for Inventor: a warning says so, and the answer is false.
    Value fixDocumentRelation(const std::string& openFileName, const Value& rapairPack = Value::object());

    // ---- model states and parameters ----------------------------------------------------------------
    CadObject _modelStates(const CadObject& doc = nullptr);
    Value getConfigurationNames() override;
    Value getActiveConfiguration() override;
    Value activateConfiguration(const Value& configurationName) override;
    std::string _activeConfiguration(const CadObject& doc = nullptr);
    Value readActiveDocumentParameters() override;
    // One parameter's row: its name, value (a number in the parameter's own units, converted
    // from Inventor's database units), expression and whether it is a user (global) parameter.
    Value _parameterRow(const CadObject& unitsOfMeasure, const CadObject& parameter, bool isGlobal);
    void setActiveDocumentParameters(const Value& parameterDict);
    Value readActiveDocumentCustomProperties() override;
    Value readActiveConfigurationProperties() override;

    // ---- previews, PDF, flat pattern, 3D -----------------------------------------------------------
    Value SavePreview(const Value& componentDef, const CadObject& docObj = nullptr);
    std::string getPdfFileName();
    Value PrintPDF(const CadObject& docObj = nullptr);
    Value printPDFFromPath(const std::string& filePath);
    Value exportFlatPattern(const Value& outFile) override;
    Value read3dPart(const Value& filePath, const Value& options) override;
    Value read3dAssembly(const Value& filePath, const Value& options) override;

    // ---- renaming and exporting the current document -------------------------------------------
    // Gives the current document the file name: saved there when it has a file (false when a
    // file is already there), else named without writing (answers the name).
    Value _setCurrentName(const std::string& FileName);
    void SetCurrentName(const std::string& FileName);
    // A copy of the document being edited exported through the translator add-in at index 5.
    void SaveAsConverter(const std::string& newFilePath);

    // ---- the ribbon add-in interface -------------------------------------------------------------
    // Button names to their definitions, in the order of the command list they were found for.
    using ButtonMap = std::vector<std::pair<std::string, CadObject>>;
    void InstallInterface(const Value& applicationMethods);
    // The ribbon buttons are left in place: nothing is removed.
    void UnInstallInterface();
    Value _getIconsPath();
    ButtonMap _getButtonDefs(const Value& methodsList);
    void _createRibbonTab(const CadObject& uiManager, const Value& methodsList, const ButtonMap& buttonDictionary);
    void _createToolBar(const CadObject& uiManager, const Value& methodsList, const ButtonMap& buttonDictionary);
    void _createMenuBar(const CadObject& uiManager, const Value& methodsList, const ButtonMap& buttonDictionary);
    // The Inventor add-in whose class identifier is the one the integration was attached for.
    CadObject _getAddIn();

    // How long dispatchInventor waits for Inventor to report itself ready.
    static std::chrono::milliseconds readyTimeout();
    static void setReadyTimeout(std::chrono::milliseconds timeout, std::chrono::milliseconds step);

    // Holds the application's version for one structure read, which asks it for every
    // document: it cannot change while the read runs. The version read before is back after.
    class VersionDuringRead {
    public:
        explicit VersionDuringRead(InventorIntegration& self);
        ~VersionDuringRead();
        VersionDuringRead(const VersionDuringRead&) = delete;
        VersionDuringRead& operator=(const VersionDuringRead&) = delete;

    private:
        InventorIntegration& self_;
        std::optional<int> before_;
    };

    // Holds, while one component's props are read, what that read has asked Inventor already:
    // the document's model states and the definition's base values are asked for by two steps
    // each (the document's props, then the component's), and so are an object's type, a
    // document's kind and its component definition (see askedOnce). Only the same object is
    // answered from here, and a base-values read that failed logs its error again, as asking
    // again would. A read held inside another one (the walk holds one around an occurrence's
    // whole read) shares the outer one's memory.
    class OneReadOfAComponent {
    public:
        explicit OneReadOfAComponent(InventorIntegration& self);
        ~OneReadOfAComponent();
        OneReadOfAComponent(const OneReadOfAComponent&) = delete;
        OneReadOfAComponent& operator=(const OneReadOfAComponent&) = delete;

    private:
        InventorIntegration& self_;
        bool owner_ = false;
    };

    // A member of `obj` that cannot change while a component is read ("Type", "DocumentType",
    // "ComponentDefinition", "FullFileName"): asked of Inventor the first time during one component's read and
    // answered from memory after; asked every time outside a read. A failed ask is not kept,
    // so asking again fails again as before.
    tessarix::com::Variant askedOnce(const CadObject& obj, const char* member);

private:
    std::optional<int> versionDuringRead_;
    struct ComponentReadMemo {
        CadObject statesOf, states;   // a document and its model states
        CadObject baseValuesOf;       // a definition and its base values
        Value baseValues;
        std::string baseValuesError;  // the error line its read logged, if any
        struct Answer {
            CadObject of;
            const char* member;
            tessarix::com::Variant value;
        };
        std::vector<Answer> answers;  // members answered once (askedOnce), a handful per read
        std::optional<std::pair<std::string, bool>> readableFile;  // a file looked at, and whether it can be read
        // The document the component places, taken from its definition: its props are read
        // from it as it is (a document has no definition to look through).
        CadObject placedDocument;
    };
    std::optional<ComponentReadMemo> componentRead_;
    // How many entries the last document's properties made: the next document's props are made
    // room for at once (the documents of one structure carry much the same properties), so that
    // they are not grown, every key copied, part of the way through.
    std::size_t propertiesLastRead_ = 0;
};

// The icons folder the ribbon add-in requires, looked for from the integration's module folder:
// "icons" in its parent, in its fourth ancestor, "morvel/Integrations/Cad/icons" below its sixth,
// then in the working folder; false when none exists.
Value iconsPathFrom(const std::filesystem::path& moduleFolder);

// The module's one progress reporter that does nothing, made when the module loads: the sink of
// a structure read whose integration object carries no progress. (The module's _NULL_PROGRESS:
// C++ keeps names of an underscore and a capital letter to itself.)
extern kestrova::progress::ProgressReporter& NULL_PROGRESS;

// Attaches to the running Inventor (or starts it) and waits until it reports itself ready; a
// plain error when it does not within the ready time-out.
CadObject dispatchInventor();

}  // namespace kestro_cad_inventor
