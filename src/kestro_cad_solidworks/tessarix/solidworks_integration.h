#pragma once
// The SolidWorks integration: custom properties per file and per configuration, props tuples,
// the assembly structure and bill of materials read from the FeatureManager tree (components,
// weldment cut lists, raw material), property writing, the open, modified and read-only state
// of documents, opening, closing, saving, previews, PDF printouts, flat patterns, equations
// and macros. Every operation is reached by name through the class table; the C++ members
// below are what the table calls.
//
// The integration holds no document between calls: each call asks SolidWorks for its active
// document (in an assembly, the document being edited in it) or finds a document among the
// open ones.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestro_cad_solidworks/tessarix/constant.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/structure_rows.h"
#include "tessarix/template_integration.h"

namespace kestro_cad_solidworks {

using common::Value;
using tessarix::Any;
using tessarix::CadObject;
using tessarix::IntegrationClass;

// The settings of the SolidWorks integration: its file extensions.
class IntegrationSetting : public tessarix::TemplateIntegrationSetting {
public:
    IntegrationSetting();
};

// The member names of one interface (a component, a feature) resolved once and shared by
// every object of that interface: a call by dispatch id instead of a name look-up per call.
class NameMap {
public:
    explicit NameMap(std::string kind) : kind_(std::move(kind)) {}
    tessarix::com::DispId id(tessarix::com::Dispatch& object, const std::string& name);
    // The name of the interface's type, asked of the first object that needs it and kept.
    const std::string& typeName(tessarix::com::Dispatch& object);
    const std::string& kind() const { return kind_; }
    // Name look-ups made so far (GetIDsOfNames round trips).
    long long lookups() const { return lookups_; }

private:
    std::string kind_;
    std::map<std::string, tessarix::com::DispId> ids_;
    std::optional<std::string> typeName_;
    long long lookups_ = 0;
};

// An object of a known interface, called through the shared name map of that interface.
class Carried {
public:
    Carried() = default;
    Carried(CadObject object, std::shared_ptr<NameMap> names) : object_(std::move(object)), names_(std::move(names)) {}
    explicit operator bool() const { return static_cast<bool>(object_); }
    const CadObject& object() const { return object_; }
    tessarix::com::Variant call(const std::string& name, const std::vector<tessarix::com::Variant>& args = {}) const;
    // The type name of the object's interface, kept with the name map; "NoneType" for no object.
    std::string typeName() const;

private:
    CadObject object_;
    std::shared_ptr<NameMap> names_;
};

// A node of the structure being read: the props tuple and the child nodes.
using Node = Value;

class SolidWorksIntegration : public tessarix::TemplateIntegration {
public:
    static inline const std::vector<std::string> _TREE_ITEM_NAMES = {"GetFirstChild", "ObjectType", "Object", "GetNext"};

    // Attached at once to `editorObject` when one is given (before the settings are taken); the
    // bridge makes it without one and attaches it afterwards. The add-in cookie, which a host
    // running the integration inside SolidWorks holds beside SolidWorks' object, is handed over
    // apart, as the attribute "_cookie": an automation object has no element to carry it in.
    explicit SolidWorksIntegration(const CadObject& editorObject = nullptr, const Value& editorCLSID = false);
    static IntegrationClass& integrationClass();
    // The object's own class, below integrationClass(): a customer's hook replaces a member
    // for this object only, never for every integration object of the process.
    IntegrationClass& cls() const override;

    // ---- attach and lifecycle ---------------------------------------------------------------------
    void setEditor(const CadObject& application, const Value& classId) override;
    void startEditor() override;
    void setSettings(std::shared_ptr<tessarix::TemplateIntegrationSetting> setting) override;
    void setAttribute(const std::string& name, const Value& value) override;
    std::optional<Value> attribute(const std::string& name) const override;
    const CadObject& app() const;
    void SetWorkingDirectory(const std::string& filename);
    void SetUserDirectory(const std::string& filename);
    // The handle of SolidWorks' main window; the local date and time ("%d/%m/%Y %H:%M:%S").
    long long Hwnd();
    static std::string _now();
    // Runs SolidWorks' command number `integerParam`; SolidWorks' answer is dropped.
    void runCommand(long long integerParam, const std::string& window_name = "Fennix");
    // SolidWorks' file-open dialog with the filter of the current file's kind; its answer.
    Value openFileByWindow(const std::string& curr_file_name, const std::string& filter_string = "", const std::string& window_title = "Open");
    // Points every view of the active drawing at another model; what SolidWorks answers.
    Value setActiveLayoutNewModel(const std::string& newRefModel);
    // Gives the active document a new file name (saved under it, or titled when never saved);
    // errors are logged, never raised.
    void SetCurrentName(const Value& FileName);
    void replaceReferenceModel(const std::string& oldModelPath, const std::string& newModelPath, const std::string& activeDocPath = "");
    std::vector<CadObject> _getComponentObjFromViews(const CadObject& objoc = nullptr);
    bool _setCurrentName(const std::string& FileName);
    // Saves the active document, rebuilt, under another name with the documents it references;
    // SolidWorks' answer. Another file already at that name is refused, never written over.
    Value _execSaveAs(const std::string& FileName);
    Value getProcessId() override;
    Value quitApplication() override;
    std::string _CLSID;
    // Whether the CAD layer runs from inside the program file (a debug aid).
    bool _checkifexec = false;
    std::optional<Value> defaultConfigurationNaming;
    std::optional<Value> printer_settings;
    std::optional<Value> documentProperties;
    // Folders macros may be run from, as the company's configuration lists them; unset, the
    // default folder alone (defaultMacroFolder).
    std::optional<std::vector<std::string>> macroFolders;
    // The folder macros may be run from when the configuration lists none: "macros" in the
    // user's configuration folder of the CAD layer.
    static std::string defaultMacroFolder();

    // ---- active document and kinds ----------------------------------------------------------------
    CadObject _activeDocument();
    CadObject ActiveDocument() { return _activeDocument(); }
    bool _isPart(const CadObject& doc);
    bool _isAssembly(const CadObject& doc);
    bool _isDrawing(const CadObject& doc);
    bool _isModel(const CadObject& doc);
    bool _isLayout(const CadObject& doc);
    bool IsModel();
    bool isAssembly();
    bool Is2D();
    bool IsLayout();
    bool HasToBeSaved();
    Value _IsLocal(const CadObject& doc);
    // _IsLocal of the active document (a property of the CAD layer's).
    Value IsLocal();
    // SolidWorks' ribbons are not asked: a new empty list whatever the name.
    static Value GetRibbonStatus(const std::string& ribbonName);
    std::string _getDocType(const CadObject& doc);
    static Value getDocExteFromDocType(const std::string& docType);
    Value _getDocExteFromType(const CadObject& doc);
    // The extension of the document given, else of the active one: one of the three
    // extensions, nothing for another kind of document.
    Value getFileExtension(const CadObject& objDocument = nullptr);
    std::string getActiveExtention();

    // ---- configurations ---------------------------------------------------------------------------
    std::string _activeConfiguration(const CadObject& doc = nullptr);
    std::string getActiveConfigurationName(const CadObject& compDef);
    // The same for a component of the structure walk, its members called through its name map.
    std::string getActiveConfigurationName(const Carried& compDef);
    Value getAllConfigurations(const CadObject& doc = nullptr);
    Value getConfigurationNames() override;
    Value getActiveConfiguration() override;
    Value activateConfiguration(const Value& configurationName) override;
    bool setConfiguration(const std::string& name);
    std::string GetCurrentConfiguration();
    // The oldest configuration of the active document (the smallest id): its name, or with
    // `getConfigId` the pair [id, name].
    Value getOldestConfiguration(bool getConfigId = false);
    bool IsDefaultConfiguration();
    std::string _getSavedConfigurationName();
    // Writes the saved default configuration name ("DefaultConfigName" on the file tab).
    void _setSavedConfigurationName(const std::string& configurationName);
    // The full rebuild of the active document; a refused rebuild is logged, an error of
    // SolidWorks reaches the caller.
    void rebuild();
    void rebuildDocument(const CadObject& doc = nullptr);

    // ---- current entity, names, version ---------------------------------------------------------------
    CadObject _getCurrentEnt();
    CadObject GetCurrent(bool selectedItem = false);
    bool isCuttedItem(const CadObject& obj);
    Value getSelectedFiles();
    std::string _getFileNameByDoc(const CadObject& doc);
    static std::string _getNameByFile(const std::string& fileName);
    std::string _getPartNameByDef(const CadObject& component);
    // _getPartNameByDef of a component; the empty text when it cannot be made.
    std::string ReferenceName(const CadObject& compDef);
    std::string GetRealFileName();
    std::string GetCurrentFileName();
    std::string GetNewFileName(const std::string& docName);
    int _getVersion();
    Value Populate(Value checkAttrs, const CadObject& compDef);
    std::vector<CadObject> _getChildComponent(const CadObject& doc = nullptr);
    std::vector<CadObject> _components(const CadObject& rootComponent = nullptr);

    // ---- the component tree without properties ----------------------------------------------------
    // The first-level components of a document and, entry by entry, their level ids.
    using FirstLevel = std::pair<std::vector<CadObject>, std::vector<std::string>>;
    std::vector<CadObject> _componentStructure(const CadObject& iComponent2 = nullptr);
    Value DataStructure(const CadObject& iComponent2 = nullptr);
    std::pair<std::vector<CadObject>, Value> TreeStructure(bool getReadonlyModified = false);
    FirstLevel FirstLevelId(const std::string& fileName);
    std::vector<std::string> FirstDocLevelId(const std::string& fileName);
    FirstLevel _getLevelId(const std::string& fileName = "") { return FirstLevelId(fileName); }
    FirstLevel _getDocFirstLevel(const CadObject& modelDoc2, bool Action = false);
    Value GetAllReferenced();
    // The active document's full path ("NOT_FOUND" without one).
    std::string RootFileName();

    // ---- reading properties ---------------------------------------------------------------------------
    Value _getProperties(const CadObject& doc, Value exitArray, bool getTuple = false);
    Value GetProperties(const Any& what, bool cleanProperties = false, bool getTuple = false);
    void _cleanProperties(const CadObject& doc);
    Value _getValueProp(const std::string& className, const Value& value);
    // The property map of the document SolidWorks has open under the path of `oiModelDoc`.
    Value GetFileData(const CadObject& oiModelDoc);
    // The property map of a component's document (with its "_internalReference", the
    // component's reference text), or of the active document when none is given.
    Value ReadRelProperties(const CadObject& ent = nullptr);
    Value GetProperties2(const CadObject& modelDoc2, const Value& configurationName = false, bool exclude_bom = false,
                         const std::string& link_kind = "HiTree", bool getTuple = true);
    Value GetProperties3(const Value& config_name, bool getTuple);
    Value GetProperties2ByPath(const std::string& filePath, const Value& configurationName = false, bool getTuple = true);
    Value readActiveConfigurationProperties() override;
    Value getSuitableFileProps(Value ret, bool exclude_bom = false, const std::string& link_kind = "HiTree");
    Value _get_integration_props(const CadObject& doc);
    static bool checkReadonlyFileName(const std::string& filePath);
    Value checkPkgFiles(Value& props);

    // ---- writing properties ---------------------------------------------------------------------------
    static int getValueType(const Value& value);
    // Writes one property; an error naming the property when SolidWorks refuses it.
    void _setProp(const CadObject& doc, const std::string& name, const Value& value, const std::string& configurationName = "");
    // Writes one property with the type given (the Yes/No text for a Yes/No type).
    void _assignProp(const CadObject& modelDoc2, const std::string& propertyName, const Value& propertyVal, int propertyType,
                     const std::string& configurationName = "");
    void _writeProperty(const CadObject& doc, const std::string& name, Value value, int type, const std::string& tab);
    // The type getValueType gives for the property's value in the active configuration's tab;
    // false when it cannot be read.
    Value _getProp(const CadObject& entityDocument, const std::string& propName);
    Value _checkProperty(const CadObject& entityDocument, const std::string& propertyName);
    std::pair<int, Value> getSWPropType(const std::string& pyType, const Value& value);
    // The value to write for a cut-list property: the value itself, or the empty text for a
    // false-like one (none, empty, zero, false, an empty list or map); never converted to text.
    static Value setDefaultStrVal(const Value& val);
    void _propManagerAddProp(const CadObject& manager, const std::string& name, int type, const Value& value);
    void writeFeatureProps(const CadObject& feature, const Value& attribs);
    void SetPropertyValues(const Value& props, const CadObject& doc = nullptr);
    void SetSelectPropertyValues(const Value& comp_props, const Value& doc_props, bool selectedItem, const std::string& configurationName);
    void SetPropertyValuesToDocument(const std::string& path, const Value& attribs);
    bool SetPropertyValuesToDocumentConfiguration(const std::string& path, const Value& comp_props, const Value& doc_props,
                                                  const std::string& configurationName);
    void setActiveDocumentProperty(Value parameters);

    // ---- structure ---------------------------------------------------------------------------------------
    Value readAssemlblyStructure(const Value& saveCutListRawMaterialBom, bool skipCADReadonlyFileStructure, std::string level = "ALL",
                                 bool summarize = true, const Value& bomPhantom = false, bool withInstanceName = false);
    Value readAssemblyStructure(const CadObject& doc = nullptr, bool onlyFirstLevel = false, bool summarizeBom = false);
    // Adds one to the "FORCE_QTY" triple of the entry under `childPath` (its first element a
    // list of (name, value, type) triples); nothing else changes.
    static void updateQty(Value& outDict, const std::string& childPath);
    // A hook of the structure read that does nothing.
    void hookLevelStructure(const CadObject& activeDocument, const CadObject& rootPart);
    Value getLevelStructure(const CadObject& doc, const std::string& bomMode = "cut_plus_raw_bom", bool skipReadonly = true,
                            const Value& parentProps = Value::array(), bool summarize = true, const std::string& level = "ALL",
                            bool withInstanceName = false);
    Value active3dFromLayout();
    // The views of the active drawing with the model each shows: (document, configuration).
    std::vector<std::pair<CadObject, std::string>> _getModelConfFromViews();
    // The drawing views of every sheet of a drawing, sheet by sheet (none for another kind).
    std::vector<CadObject> _getViewFromModelModel(const CadObject& doc);
    std::vector<CadObject> _getViewFromCurrentModel();
    // The models a drawing's views show (the active document's when none is given): their
    // documents, each once and in the order of the first view showing it, and their paths,
    // each once.
    std::pair<std::vector<CadObject>, std::vector<std::string>> _getModelDocObjFromViews(const CadObject& objoc = nullptr);
    std::vector<CadObject> _getModelDocFromViews();
    std::vector<std::string> _getModelDocNameFromViews();
    Value ModelFromLayout();
    // The first model of ModelFromLayout; the empty text when the drawing shows none.
    Value GetModelOfLayout();
    Value DerivedFromModel();
    std::vector<std::string> _getDerivedModel(const CadObject& doc, bool recurse = false);
    // The document's external references as SolidWorks lists them: nine values, the first seven
    // parallel lists (model paths, referenced paths, features, data types, statuses, referenced
    // entities, components), then the configuration option and the configuration name.
    Value getAllFileReferences(const CadObject& oiDoc);
    // Where SolidWorks finds the document's direct dependencies now, by lower-case file name.
    std::map<std::string, std::string> _resolvedDependencies(const CadObject& modelDoc2);
    Value getWhereUsedStructure(const CadObject& modelDoc = nullptr);
    // Without preview or PDF unless asked: a read that only wants the structure writes no files.
    Value readAllStructure(bool onlyFirstLevel = false, bool rawInBom = false, bool summarizeBom = false, bool previewFromCAD = false,
                           bool getPdf2D = false, bool getRelated2D = false);
    Value read2dStructure(const CadObject& activeDocument = nullptr, bool previewFromCAD = true, bool onlyFirstLevel = false,
                          bool getPdf2D = false);
    Value readPartStructure(const CadObject& doc, bool rawInBom, bool getRelated2D = false, bool getPdf2D = false);
    // The nodes of the documents whose bodies `doc` takes in, each with its own such nodes
    // (linked "RfTree", excluded from the BOM unless `createBomFlag`).
    Value recursiveRawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag);
    std::vector<CadObject> _getReferredDocs(const CadObject& objDocument, std::vector<std::string>& toBeClosed);
    // The parts and assemblies among them; the documents it opens stay open.
    std::vector<CadObject> _getReferredModels(const CadObject& activeDoc = nullptr);

    // ---- documents --------------------------------------------------------------------------------------------
    CadObject _checkifopened(const std::string& fileName);
    // The document SolidWorks has open for the file (never opened here); each call logs its time.
    CadObject GetOpenedFile(const std::string& fileName);
    CadObject _open(const std::string& fileName);
    CadObject _openHidden(const std::string& fileName);
    CadObject OpenHidden(const std::string& fileName) { return _openHidden(fileName); }
    bool Open(const std::string& fileName);
    std::pair<CadObject, bool> GetOpenedFileStatus(const std::string& fileName, bool activateDocument = false);
    void Close(const std::string& filePath = "");
    void closeFromName(const std::string& filePath) { Close(filePath); }
    // Points SolidWorks' working folder at the file's folder, so that it finds related files there.
    void RebuildRelations(const std::string& fileName);
    // Not supported: each logs that and changes nothing (fixDocumentRelation answers false).
    static void setSilentOperation(const Value& flag);
    static bool fixDocumentRelation(const std::string& openFileName, const Value& rapairPack = Value::object());
    void closeAllDocument();
    Value getOpenedFiles();
    bool Import(const std::string& fileName);
    int _getDocTypeFromExtention(const std::string& fileName);
    // Whether the file may be inserted into the document: an assembly, and a part or assembly file.
    bool _checkimport(const CadObject& modelDoc2, const std::string& fileName);
    CadObject _activateOiDocument(const std::string& fileName);
    CadObject ActivateDocument(const CadObject& doc);
    void activateDocumentFromPath(const std::string& fileName);
    bool openActivateComponentFromFile(const std::string& filePath);
    bool isOpened(const std::string& filePath);
    void Save();
    Value SaveAS(const std::string& newFilePath, bool saveAsCopy = false);
    void renameActiveFile(const std::string& newFileName);
    Value GetOpenStatesByPaths(const Value& paths);
    Value SetWritableByPaths(const Value& paths);
    bool isFileWritable(const CadObject& doc = nullptr);
    void SetChangedFile();
    // SolidWorks keeps no unchanged flag to set, no current top and no current object to point
    // at, and no class property of a drawing to delete: these answer nothing and touch nothing.
    void SetUnchangedFile() {}
    void ResetCurrentTop() {}
    void SetCurrent(const Value& oid);
    void deleteClassPropertyFromDocument(const Value& DELETE_PROP_CLASS_2D);
    void SetReadOnlyState(bool value);
    Value exportFlatPattern(const Value& outFile) override;
    // The 3D data of a part or an assembly (the 3D reader, kestro_cad_solidworks/read3d).
    Value read3dPart(const Value& filePath, const Value& options) override;
    Value read3dAssembly(const Value& filePath, const Value& options) override;
    bool SaveAsByPath(const std::string& oldPath, const std::string& newPath);
    bool ReplaceReferenceByPath(const std::string& referencingPath, const std::string& oldModelPath, const std::string& newModelPath);

    // ---- previews and PDF ---------------------------------------------------------------------------------
    std::string SavePreview(const Value& componentDef, const CadObject& docObj = nullptr);
    // The raw image of a preview at `base` (a path without extension): a PNG SolidWorks exports
    // from the document's view, else the preview bitmap stored in the document; the empty text
    // when SolidWorks wrote neither.
    std::string writeImage(const CadObject& doc, const std::string& base, int _width, int _height);
    std::string getPdfFileName(const CadObject& doc = nullptr);
    Value PrintPDF(const CadObject& docObj = nullptr);
    Value printPDFFromPath(const std::string& filePath);

    // ---- equations and macros --------------------------------------------------------------------------------
    Value readActiveDocumentParameters() override;
    void setActiveDocumentParameters(const Value& parameters);
    Value callMacro(const std::string& macroPath, const std::string& moduleName, const std::string& procedureName);

    // ---- the FeatureManager tree through the selection ------------------------------------------------
    // Selects every direct child of the active assembly's root component whose component
    // reference is `componentReference` (blanks around either ignored); the first argument is
    // not used.
    bool selectComponentByNameFolder(const std::string& parentFolderName, const std::string& componentReference);
    void mark_tag(const std::string& componentName, const std::string& componentTag);
    CadObject getFolder(const std::string& folderName);
    void selectChildrenElement(const CadObject& objParent, const std::string& objName);
    std::vector<CadObject> getChildElements(const CadObject& objParent, const std::string& objName, bool first = false);
    void removeOccourance(const std::string& componentName, const std::string& componentTag);
    // Replaces each top-level component carrying the reference by the file (one whose file has
    // the new file's name is kept) and marks it "API-"; true, also when none carries it.
    bool getReplaceCompByRef(const Value& componentReference, const std::string& filePathToReplace,
                             const std::string& configuration = "Default");
    // Replaces the member described `componentName` of the folder named `componentTag`.
    bool getReplaceComp(const std::string& componentName, const std::string& componentTag, const std::string& filePathToReplace,
                        const std::string& configuration = "Default");
    bool replaceSelected(const CadObject& doc, const std::string& filePath, const std::string& configuration);

    // ---- documents through the other PLM clients inside SolidWorks -------------------------------
    // Brings a document kept in SAP into SolidWorks through the SAP PDM add-in: [file name, true]
    // when it came ([the add-in's full path, true] with `return_full_path`), else [fileName, false].
    Value downloadSapFile(const std::string& fileName, bool return_full_path = false);
    // Brings an ERP document into SolidWorks: through the Halcott add-in when it serves
    // LarkspanClient (with the properties as JSON text), else through Morvel's clerk. The full
    // path of the downloaded root file.
    Value downloadOdooFile(const std::string& fileName, const Value& properties = Value());
    // Stores one file as an ERP document of its own (named after the file, revision 0) through
    // Morvel's clerk.
    void uploadOdooFile(const std::string& filePath);
    // The Halcott add-in when it serves LarkspanClient; null otherwise.
    CadObject _larkspanClientAddin();
    // A new in-process Morvel clerk, connected to this SolidWorks and the ERP.
    CadObject _morvelClerk();
    Value _morvelDownload(const std::string& fileName);

    // ---- the add-in's menus and toolbars --------------------------------------------------------------
    // The add-in cookie SolidWorks gave the add-in; none when the integration runs outside one.
    std::optional<long long> _cookie;
    void InstallInterface(const Value& applicationMethods);
    // Removes nothing InstallInterface made, and calls SolidWorks for nothing.
    void UnInstallInterface() {}
    std::optional<std::string> _getIconsPath();
    void _createMenuBar(const Value& methods, const std::string& menuName, const std::string& folder);
    void _createToolBar(const Value& methods, const std::string& menuName, const std::string& folder);
    std::vector<std::string> _getBitmaps(const Value& methods, const std::string& folder, int templateType);
    // The folder the icons are looked for from (the layer's own folder beside the program).
    static std::string& iconsModuleFolder();

    // ---- the FeatureManager walk (public for the tests and the benchmark) -----------------------------------
    struct Walk;
    class WalkByName;
    // The walk's operations by name, added to the class table.
    static void walkMembers(IntegrationClass& cls);
    // The walk over the children of one tree item: each component and feature handed to its
    // builder, then the rows the BOM mode keeps at the end of the level.
    tessarix::structure::Level readStructureTreeItems(const CadObject& parentItem, int level, Walk& walk, const Value& parentTuple);
    // The builder of a component item: a node per occurrence, or the occurrence summed into
    // the node of its level; answers the level position after it.
    int readStructureTreeItemsStandardParts(const Carried& rel_object, int level, Walk& walk, tessarix::structure::Rows& out_children,
                                            int pos, const CadObject& child);
    // The node a repeated occurrence is summed into: without `match`, the first of the level
    // whose file path is `target_path`; with it, the one the level's index holds for the
    // occurrence's file, configuration and exclusion (a file used in two configurations, or
    // once excluded from the bill of materials, keeps a node per case).
    struct LevelMatch {
        const std::unordered_map<std::string, std::size_t>& index;
        std::string key;
    };
    static tessarix::structure::Row* readStructureTreeItemsStandardPartsMatchChild(tessarix::structure::Rows& out_children,
                                                                                 const std::string& target_path,
                                                                                 const LevelMatch* match = nullptr);
    // Raises the quantity of `child_match` by one, or appends the saved row when there is no
    // match (or the saved row has no quantity to raise, after an error line).
    static tessarix::structure::Rows& readStructureTreeItemsStandardPartsSummarize(tessarix::structure::Rows& out_children,
                                                                                  tessarix::structure::Row* child_match,
                                                                                  const tessarix::structure::Row& saved,
                                                                                  const std::string& occurance_document_index);
    // What the builder of a feature item makes: the level position after it and the cut-list
    // rows of a solid-body folder.
    struct FeatureRows {
        int pos;
        Value cutRows;
    };
    FeatureRows readStructureTreeItemsFeatures(const Carried& rel_object, const CadObject& parentControlItem, const CadObject& child,
                                               int level, Walk& walk, const Value& parent_tuple_props,
                                               tessarix::structure::Rows& out_children, int pos, tessarix::structure::Rows& raw_components);
    // The end of a level: the cut-list and raw-material rows the BOM mode keeps, appended.
    static void readStructureTreeItemsCutListRawMat(const std::string& saveCutListRawMaterialBom, Value& cutted_items,
                                                    tessarix::structure::Rows& raw_components, tessarix::structure::Rows& out_children);
    bool checkComponentVirtual(const Carried& component);
    bool checkComponentSuppressed(const Carried& iComponent);
    // Appends ("CAD_INSTANCE_NAME", the component's Name2) to the relation attributes when asked.
    static Value& _addInstanceName(Value& properties, const Carried& component, bool withInstanceName);
    // The props tuple of a raw-material part: linked "RfTree", in its active configuration.
    Value getRawMaterialProps(const CadObject& raw_comp, bool writePropsInDocumentTab = false);
    std::pair<Value, int> setupCutted(const Carried& feature, const std::string& partConfiguration, int pos);
    Value getFeatureProps(const Carried& feature);
    std::vector<std::string> featurePath(const Carried& feature);
    Carried _wrapCarriedObject(const CadObject& object, const std::string& kind);
    // The dispatch ids of the four tree-item members, looked up on the first item and kept.
    const std::map<std::string, tessarix::com::DispId>& _treeItemIds(const CadObject& rawItem);
    // The interface under a wrapper: the objects here are the dispatch interfaces themselves.
    static const CadObject& _rawDispatch(const CadObject& comObject) { return comObject; }
    tessarix::com::Variant _treeItemGet(const CadObject& item, const std::string& name);
    const std::map<std::string, std::shared_ptr<NameMap>>& namePrototypes() const { return _dispatch_prototypes; }
    long long treeItemIdLookups() const { return treeItemIdLookups_; }

private:
    Value rawComponents(const CadObject& doc, bool previewFromCAD, bool createBomFlag, std::vector<std::string>& descent);

    mutable std::unique_ptr<IntegrationClass> ownClass_;
    std::optional<int> _version_cache;
    std::optional<std::map<std::string, tessarix::com::DispId>> _tree_item_ids;
    std::map<std::string, std::shared_ptr<NameMap>> _dispatch_prototypes;
    long long treeItemIdLookups_ = 0;
};

// Attaches to the running SolidWorks (or starts it).
CadObject dispatchSolidWorks();

}  // namespace kestro_cad_solidworks
