// The operations of the Solid Edge integration by name, with their parameters and defaults, as
// the CAD layer's bridge calls them.
#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "tessarix/access.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/registration.h"

namespace kestro_cad_solidedge {

using tessarix::CallArgs;
using tessarix::TemplateIntegration;

namespace {

using tessarix::registration::of;

// Anything that is not a string, such as false, null or a number, gives the fallback, but an empty
// string is kept. A link_kind of false therefore becomes "HiTree", while "" reaches the method as
// "".
std::string textOr(const Value& v, const std::string& fallback) { return v.is_string() ? v.get<std::string>() : fallback; }

// A component map by name: each file path with its occurrence.
Any componentMap(const SolidEdgeIntegration::ComponentMap& map) {
    // The entries are gathered as Any because an occurrence is a live Solid Edge object, which a
    // plain Value array or object is not used for here. They keep the map's own order, and an
    // empty map gives an empty dictionary.
    std::vector<std::pair<std::string, Any>> entries;
    for (const auto& [path, occurrence] : map) entries.emplace_back(path, of(occurrence));
    return Any::dict(std::move(entries));
}

// The level lists by name: the occurrences and their part names.
Any levelLists(const SolidEdgeIntegration::LevelLists& level) {
    // Created as an array from the start, so that a level without occurrences gives an empty list
    // and not null. The caller gets two lists by position: the occurrences first, then the names
    // in the order in which the level holds them.
    Value names = Value::array();
    for (const auto& name : level.second) names.push_back(name);
    return Any::list({Any::objects(level.first), Any(names)});
}

}  // namespace

// Builds, on the first call, the table through which the bridge reaches this class by name. An
// entry joins a name, its parameter list and a lambda that unpacks the arguments, calls the method
// and wraps the result as Any. A bare parameter name carries no default, a pair gives one. The
// lambdas read arguments by position in the declared list, so adding, removing or moving a
// parameter there shifts the indexes in its lambda. These positions need not match the order of
// the C++ method's own arguments.
IntegrationClass& SolidEdgeIntegration::integrationClass() {
    using namespace tessarix::registration;  // obj, str, yes, of, none
    // Static storage lets the builder lambda below use both helpers with an empty capture list.
    // This one wraps callables that take the instance and the arguments; calls without a result
    // return none(), so that every routine still yields an Any.
    static constexpr auto fn = routine<SolidEdgeIntegration>;
    // For entries read without arguments: the lambda gets the instance alone. Whether a name is a
    // property or a routine with an empty list is part of how callers use it: Hwnd is read, while
    // getActiveExtention is called.
    static constexpr auto prop = property<SolidEdgeIntegration>;
    // The lambda runs once, on the first call, and the language makes other threads wait until it
    // is done, so nobody sees a half-filled table. The object is created with new and not deleted
    // here, so references handed out earlier stay valid, even while other statics are being
    // destroyed at exit.
    static IntegrationClass* cls = [] {
        // The framework's template class is passed along as the base, and asking for it here makes
        // sure that it is built before this table. The factory makes a fresh, default-constructed
        // integration on each call and hands its ownership to the caller.
        auto* c = new IntegrationClass("SolidEdgeIntegration", &TemplateIntegration::templateClass(),
                                       [] { return std::make_unique<SolidEdgeIntegration>(); });
        // The default for most optional parameters. Others use Value(), which is null, and the two
        // are not interchangeable: some entries pass the argument on unconverted, as setEditor
        // does with editorCLSID, and the method then sees which of the two it was.
        const Value no = false;
        // ---- attach and application
        c->routine("setEditor", {{"editorObject", no}, {"editorCLSID", no}},
                   fn([](auto& i, auto& a) { i.setEditor(obj(a[0]), a.v(1)); return none(); }))
            .routine("SetWorkingDirectory", {"filename"}, fn([](auto& i, auto& a) { i.SetWorkingDirectory(str(a[0])); return none(); }))
            .routine("SetUserDirectory", {"filename"}, fn([](auto& i, auto& a) { i.SetUserDirectory(str(a[0])); return none(); }))
            .property("Hwnd", prop([](auto& i) { return Any(Value(i.Hwnd())); }))
            .property("_now", prop([](auto&) { return Any(Value(_now())); }))
            .property("_getVersion", prop([](auto& i) { return Any(Value(i._getVersion())); }))
            .property("_activeDocument", prop([](auto& i) { return of(i._activeDocument()); }))
            .property("ActiveDocument", prop([](auto& i) { return of(i.ActiveDocument()); }))
            .property("_getCurrentEnt", prop([](auto& i) { return of(i._getCurrentEnt()); }))
            .routine("ActivateDocument", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i.ActivateDocument(obj(a[0])))); }))
            .routine("_activateOiDocument", {"FileName"}, fn([](auto& i, auto& a) { return Any(Value(i._activateOiDocument(str(a[0])))); }))
            .routine("ResetCurrentTop", {}, fn([](auto& i, auto&) { i.ResetCurrentTop(); return none(); }))
            .routine("SetCurrent", {"oid"}, fn([](auto& i, auto& a) { i.SetCurrent(a.v(0)); return none(); }))
            .routine("SetUnchangedFile", {}, fn([](auto& i, auto&) { i.SetUnchangedFile(); return none(); }))
            .routine("setSilentOperation", {"flag"}, fn([](auto& i, auto& a) { i.setSilentOperation(a.v(0)); return none(); }))
            .routine("getConfigID", {{"modelDoc", no}}, fn([](auto&, auto& a) { return Any(Value(getConfigID(obj(a[0])))); }))
            .routine("getActiveConfigurationName", {"compDef"},
                     fn([](auto&, auto& a) { return Any(Value(getActiveConfigurationName(obj(a[0])))); }))
            .routine("_activeConfiguration", {{"oiDocument", no}}, fn([](auto&, auto& a) { return Any(Value(_activeConfiguration(obj(a[0])))); }))
            .property("IsLocal", prop([](auto&) { return Any(Value(IsLocal())); }))
            // ---- kinds
            .property("IsModel", prop([](auto& i) { return Any(Value(i.IsModel())); }))
            .property("isAssembly", prop([](auto& i) { return Any(Value(i.isAssembly())); }))
            .routine("_isAssembly", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isAssembly(obj(a[0])))); }))
            .routine("_isAssemblyDoc", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isAssemblyDoc(obj(a[0])))); }))
            .routine("_isAssemblyWeld", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isAssemblyWeld(obj(a[0])))); }))
            .routine("_isPart", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isPart(obj(a[0])))); }))
            .routine("_isPartDoc", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isPartDoc(obj(a[0])))); }))
            .routine("_isPartSM", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isPartSM(obj(a[0])))); }))
            .routine("_isPartWeld", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isPartWeld(obj(a[0])))); }))
            .routine("_isDrawing", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isDrawing(obj(a[0])))); }))
            .routine("_isPartObject", {"object"}, fn([](auto& i, auto& a) { return Any(Value(i._isPartObject(obj(a[0])))); }))
            .property("IsDefaultConfiguration", prop([](auto& i) { return Any(Value(i.IsDefaultConfiguration())); }))
            .property("Is2D", prop([](auto& i) { return Any(Value(i.Is2D())); }))
            .property("IsLayout", prop([](auto& i) { return Any(Value(i.IsLayout())); }))
            .routine("_isLayout", {"doc"}, fn([](auto& i, auto& a) { return Any(Value(i._isLayout(obj(a[0])))); }))
            .property("_getViewFromCurrentModel", prop([](auto& i) { return Any::objects(i._getViewFromCurrentModel()); }))
            .routine("_getViewsFromDocument", {{"doc", Value()}},
                     fn([](auto& i, auto& a) { return Any::objects(i._getViewsFromDocument(obj(a[0]))); }))
            .routine("_getDocExteFromType", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._getDocExteFromType(obj(a[0])))); }))
            .routine("_getDocType", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._getDocType(obj(a[0])))); }))
            .routine("getFileExtension", {{"objDocument", no}}, fn([](auto& i, auto& a) { return Any(Value(i.getFileExtension(obj(a[0])))); }))
            .routine("getActiveExtention", {}, fn([](auto& i, auto&) { return Any(Value(i.getActiveExtention())); }))
            .routine("getTypeDescription", {"ent"}, fn([](auto& i, auto& a) { return Any(i.getTypeDescription(obj(a[0]))); }))
            // ---- drafts and models
            .property("HasToBeSaved", prop([](auto& i) { return Any(Value(i.HasToBeSaved())); }))
            .property("RootFileName", prop([](auto& i) { return Any(Value(i.RootFileName())); }))
            .property("ModelFromLayout", prop([](auto& i) { return Any(i.ModelFromLayout()); }))
            .property("ModelFromLayoutId", prop([](auto& i) {
                // The method returns an optional, and both of its outcomes are kept apart for the
                // caller: no value becomes none(), while an empty list of models stays an empty
                // list. Testing it before the dereference is required, since reading an unset
                // optional is undefined.
                const auto models = i.ModelFromLayoutId();
                return models ? Any::objects(*models) : none();
            }))
            .property("GetModelOfLayout", prop([](auto& i) { return Any(i.GetModelOfLayout()); }))
            .property("_getModelDocFromViews", prop([](auto& i) { return Any::objects(i._getModelDocFromViews()); }))
            .property("_getModelDocNameFromViews", prop([](auto& i) { return Any(i._getModelDocNameFromViews()); }))
            .routine("_getReferredDocs", {"objDocument"}, fn([](auto& i, auto& a) { return Any::objects(i._getReferredDocs(obj(a[0]))); }))
            .routine("_getAllReferredDocs", {"objDocument"},
                     fn([](auto& i, auto& a) { return Any::objects(i._getAllReferredDocs(obj(a[0]))); }))
            .property("DerivedFromModel", prop([](auto& i) { return Any(i.DerivedFromModel()); }))
            .property("active3dFromLayout", prop([](auto& i) { return Any(i.active3dFromLayout()); }))
            .property("GetAllReferenced", prop([](auto& i) { return Any(i.GetAllReferenced()); }))
            // ---- names
            .property("GetRealFileName", prop([](auto& i) { return Any(Value(i.GetRealFileName())); }))
            .property("GetCurrentFileName", prop([](auto& i) { return Any(Value(i.GetCurrentFileName())); }))
            .routine("GetCurrent", {{"selectedItem", no}}, fn([](auto& i, auto& a) { return of(i.GetCurrent(yes(a[0]))); }))
            .routine("GetNewFileName", {"DocName"}, fn([](auto& i, auto& a) { return Any(Value(i.GetNewFileName(str(a[0])))); }))
            .routine("Populate", {"checkAttrs", "compDef"},
                     fn([](auto& i, auto& a) { return Any(i.Populate(a.v(0).is_object() ? a.v(0) : Value::object(), obj(a[1]))); }))
            .routine("ReferenceName", {"compDef"}, fn([](auto& i, auto& a) { return Any(Value(i.ReferenceName(obj(a[0])))); }))
            .routine("_getPartNameByDef", {"compDef"}, fn([](auto& i, auto& a) { return Any(Value(i._getPartNameByDef(obj(a[0])))); }))
            .routine("_getFileNameByDoc", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._getFileNameByDoc(obj(a[0])))); }))
            .routine("_getFileNameByPart", {"PartDocument"},
                     fn([](auto& i, auto& a) { return Any(Value(i._getFileNameByPart(obj(a[0])))); }))
            .routine("_getNameByFile", {"fileName"}, fn([](auto&, auto& a) { return Any(Value(_getNameByFile(str(a[0])))); }))
            .routine("_getChildComponent", {{"oiDocument", no}},
                     fn([](auto& i, auto& a) { return Any::objects(i._getChildComponent(obj(a[0]))); }))
            .routine("_getDocumentOccurrence", {{"partOccurrence", no}},
                     fn([](auto& i, auto& a) { return of(i._getDocumentOccurrence(obj(a[0]))); }))
            .routine("_components", {{"partOccurrence", no}}, fn([](auto& i, auto& a) { return Any::objects(i._components(obj(a[0]))); }))
            // ---- opening and closing
            .routine("Open", {"fileName"}, fn([](auto& i, auto& a) { return Any(Value(i.Open(str(a[0])))); }))
            .routine("OpenHidden", {"fileName"}, fn([](auto& i, auto& a) { return of(i.OpenHidden(str(a[0]))); }))
            .routine("_openHidden", {"fileName"}, fn([](auto& i, auto& a) { return of(i._openHidden(str(a[0]))); }))
            .routine("_open", {"fileName"}, fn([](auto& i, auto& a) { return of(i._open(str(a[0]))); }))
            .routine("_checkifopened", {"fileName"}, fn([](auto& i, auto& a) { return of(i._checkifopened(str(a[0]))); }))
            .routine("GetOpenedFile", {"fileName"}, fn([](auto& i, auto& a) { return of(i.GetOpenedFile(str(a[0]))); }))
            .routine("GetOpenedFileStatus", {"fileName"}, fn([](auto& i, auto& a) {
                         // The pair becomes a list of two, because a caller by name has no pair
                         // type: first the document, then the flag. Callers unpack it by position,
                         // so the order must stay. The document is an object and the flag a plain
                         // value, hence a list of Any and not a Value array.
                         const auto [doc, mustBeClose] = i.GetOpenedFileStatus(str(a[0]));
                         return Any::list({of(doc), Any(Value(mustBeClose))});
                     }))
            .routine("_getAssyStructure", {{"partOccurrence", no}},
                     fn([](auto& i, auto& a) { return componentMap(i._getAssyStructure(obj(a[0]))); }))
            .routine("_getAssyStructureInt", {{"partOccurrence", no}},
                     fn([](auto& i, auto& a) { return componentMap(i._getAssyStructureInt(obj(a[0]))); }))
            .routine("isOpened", {"filePath"}, fn([](auto& i, auto& a) { return Any(Value(i.isOpened(str(a[0])))); }))
            .routine("getOpenedFiles", {}, fn([](auto& i, auto&) { return Any(i.getOpenedFiles()); }))
            .routine("Close", {{"filePath", ""}}, fn([](auto& i, auto& a) { i.Close(str(a[0])); return none(); }))
            .routine("closeFromName", {"filePath"}, fn([](auto& i, auto& a) { i.closeFromName(str(a[0])); return none(); }))
            .routine("activateDocumentFromPath", {"fileName"},
                     fn([](auto& i, auto& a) { i.activateDocumentFromPath(str(a[0])); return none(); }))
            .routine("openActivateComponentFromFile", {"filePath", {"save", no}},
                     fn([](auto& i, auto& a) { return Any(Value(i.openActivateComponentFromFile(str(a[0])))); }))
            .routine("Import", {"fileName"}, fn([](auto& i, auto& a) { return Any(Value(i.Import(str(a[0])))); }))
            .routine("_checkimport", {"oiDocument", "fileName"},
                     fn([](auto& i, auto& a) { return Any(Value(i._checkimport(obj(a[0]), str(a[1])))); }))
            .routine("RebuildRelations", {"fileName"}, fn([](auto& i, auto& a) { i.RebuildRelations(str(a[0])); return none(); }))
            .routine("fixDocumentRelation", {"openFileName", {"rapairPack", Value::object()}},
                     fn([](auto&, auto& a) { return Any(Value(fixDocumentRelation(str(a[0]), a.v(1)))); }))
            // ---- saving, previews, PDF
            .routine("Save", {}, fn([](auto& i, auto&) { i.Save(); return none(); }))
            .routine("SaveAS", {"newFilePath", {"saveAsCopy", no}},
                     fn([](auto& i, auto& a) { i.SaveAS(str(a[0]), yes(a[1])); return none(); }))
            .routine("SetCurrentName", {"FileName"}, fn([](auto& i, auto& a) { i.SetCurrentName(str(a[0])); return none(); }))
            .routine("renameActiveFile", {"newFileName"}, fn([](auto& i, auto& a) { i.renameActiveFile(str(a[0])); return none(); }))
            .routine("SavePreview", {{"ComponentDef", Value()}, {"docObj", Value()}},
                     fn([](auto& i, auto& a) { return Any(i.SavePreview(a[0].isObject() ? Value() : a.v(0), obj(a[1]))); }))
            .routine("PrintPDF", {{"gspath", Value()}, {"docObj", Value()}},
                     fn([](auto& i, auto& a) { return Any(Value(i.PrintPDF(obj(a[1])))); }))
            .routine("getPdfFileName", {}, fn([](auto& i, auto&) { return Any(Value(i.getPdfFileName())); }))
            .routine("printPDFFromPath", {"file_path"}, fn([](auto& i, auto& a) { return Any(i.printPDFFromPath(str(a[0]))); }))
            .routine("_boundingBox", {}, fn([](auto& i, auto&) {
                         // Starts as an array, so that no extents would give an empty list and not
                         // null. The numbers keep the order in which _boundingBox returns them and
                         // stay doubles.
                         Value out = Value::array();
                         for (double extent : i._boundingBox()) out.push_back(extent);
                         return Any(out);
                     }))
            // ---- property sets
            .routine("GetProperties", {{"swUnknownObject", no}, {"cleanProperties", no}, {"getTuple", no}},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties(a[0], yes(a[2]))); }))
            .routine("GetFileData", {"oiModelDoc"}, fn([](auto& i, auto& a) { return Any(i.GetFileData(obj(a[0]))); }))
            .routine("ReadRelProperties", {{"ent", Value()}}, fn([](auto& i, auto& a) { return Any(i.ReadRelProperties(obj(a[0]))); }))
            .routine("getValueType", {"value"}, fn([](auto&, auto& a) { return Any(Value(getValueType(a.v(0)))); }))
            .routine("_cleanProperties", {"Document"}, fn([](auto&, auto& a) { _cleanProperties(obj(a[0])); return none(); }))
            .routine("_setProp", {"entityDocument", "className", "value", {"PropertySetName", "Custom"}}, fn([](auto& i, auto& a) {
                         // A set name that is not text falls back to "Custom", the same as leaving
                         // it out, but an empty text is passed on. The value goes through
                         // unconverted, so _setProp still sees whether it was given a number, a
                         // flag or a text.
                         i._setProp(obj(a[0]), str(a[1]), a.v(2), textOr(a.v(3), "Custom"));
                         return none();
                     }))
            .routine("_assignProp", {"modelDoc2", "nameProperty", "propertyVal", "propertyType", "PropertySetName"},
                     fn([](auto& i, auto& a) { return Any(Value(i._assignProp(obj(a[0]), str(a[1]), a.v(2), a.v(3), str(a[4])))); }))
            .routine("_getProp", {"entityDocument", "propName"}, fn([](auto& i, auto& a) { return Any(i._getProp(obj(a[0]), str(a[1]))); }))
            .routine("_checkProperty", {"entityDocument", "propertyName"},
                     fn([](auto& i, auto& a) { return Any(i._checkProperty(obj(a[0]), str(a[1]))); }))
            .routine("_getValueProp", {"className", "value"}, fn([](auto& i, auto& a) { return Any(i._getValueProp(str(a[0]), a.v(1))); }))
            // ---- props tuple
            .routine("GetProperties3", {"config_name", "getTuple"},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties3(a[0].value(), yes(a[1]))); }))
            .routine("GetProperties2",
                     {"modelDoc2", {"configurationName", no}, {"writePropsInDocumentTab", no}, {"exclude_bom", no},
                      {"link_kind", "HiTree"}, {"getTuple", true}},
                     fn([](auto& i, auto& a) {
                         // Takes positions 0, 1, 3, 4 and 5 of the declared list, so position 4 is
                         // link_kind and 5 is getTuple. The configuration name is passed
                         // unconverted because its default is false, not a text. Note that
                         // getTuple defaults to true here but to false in GetProperties2ByPath, so
                         // the same call without it asks for a different form of result.
                         return Any(i.GetProperties2(obj(a[0]), a[1].value(), yes(a[3]), textOr(a.v(4), "HiTree"), yes(a[5])));
                     }))
            .routine("_getProperties", {{"modelDoc2", Value()}, {"exitArray", Value::object()}, {"getTuple", no}},
                     fn([](auto& i, auto& a) { return Any(i._getProperties(obj(a[0]), a.v(1).is_object() ? a.v(1) : Value::object())); }))
            .routine("_get_integration_props", {"documentObject"},
                     fn([](auto& i, auto& a) { return Any(i._get_integration_props(obj(a[0]))); }))
            .routine("getSuitableFileProps", {"ret", {"exclude_bom", no}, {"link_kind", "HiTree"}},
                     fn([](auto& i, auto& a) { return Any(i.getSuitableFileProps(a.v(0), yes(a[1]), textOr(a.v(2), "HiTree"))); }))
            .routine("getAllConfigurations", {{"modelDoc", Value()}}, fn([](auto& i, auto&) { return Any(i.getAllConfigurations()); }))
            .routine("checkReadonly", {"modelDoc"}, fn([](auto& i, auto& a) { return Any(Value(i.checkReadonly(obj(a[0])))); }))
            .routine("checkPkgFiles", {"properties"}, fn([](auto& i, auto& a) {
                         // A named copy of the argument, so the method works on a value that
                         // belongs to this call. The caller's own properties stay as they were,
                         // and what comes back is the returned value.
                         Value props = a.v(0);
                         return Any(i.checkPkgFiles(props));
                     }))
            .routine("GetProperties2ByPath", {"file_path", {"configurationName", no}, {"getTuple", no}},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties2ByPath(str(a[0]), a[1].value(), yes(a[2]))); }))
            .routine("isFileWritable", {{"activeDoc", Value()}}, fn([](auto& i, auto& a) { return Any(Value(i.isFileWritable(obj(a[0])))); }))
            // ---- property writing
            .routine("SetPropertyValues", {"attribs", {"oiDoc", Value()}},
                     fn([](auto& i, auto& a) { i.SetPropertyValues(a.v(0), obj(a[1])); return none(); }))
            .routine("SetPropertyValuesToDocument", {"docFilePath", "attribs"},
                     fn([](auto& i, auto& a) { i.SetPropertyValuesToDocument(str(a[0]), a.v(1)); return none(); }))
            .routine("SetPropertyValuesToDocumentConfiguration", {"docFilePath", "comp_props", "doc_props", {"configurationName", ""}},
                     fn([](auto& i, auto& a) {
                         // Passes on the first three arguments: the path, the component's
                         // properties and the document's. The order of the two property sets
                         // matters, since both are plain values and a swap would compile without
                         // complaint.
                         return Any(Value(i.SetPropertyValuesToDocumentConfiguration(str(a[0]), a.v(1), a.v(2))));
                     }))
            .routine("SetSelectPropertyValues", {"comp_props", "doc_props", {"selectedItem", no}, {"configurationName", ""}},
                     fn([](auto& i, auto& a) { i.SetSelectPropertyValues(a.v(0), a.v(1), yes(a[2])); return none(); }))
            // ---- structure
            .routine("readAssemlblyStructure",
                     {"saveCutListRawMaterialBom", "skipCADReadonlyFileStructure", {"level", "ALL"}, {"summarize", true},
                      {"bomPhantom", no}, {"withInstanceName", no}},
                     fn([](auto& i, auto& a) {
                         // The default is already a text, so this stops only a caller who gave
                         // something else, and it does so before any reading starts.
                         // getLevelStructure is more lenient: there a level that is not text
                         // becomes "ALL".
                         if (!a.v(2).is_string()) throw tessarix::TypeError("level must be a text");
                         // Reads positions 1, 2, 3 and 5 of the declared list. A call that gives
                         // only skipCADReadonlyFileStructure as true and level as "1" thus becomes
                         // (true, "1", true, false). The word template is needed because the
                         // argument's type depends on the generic lambda's parameter; without it
                         // the angle bracket would be read as less-than.
                         return Any(i.readAssemlblyStructure(yes(a[1]), a.v(2).template get<std::string>(), yes(a[3]), yes(a[5])));
                     }))
            .routine("getLevelStructure",
                     {"partOccurrence", {"saveCutListRawMaterialBom", "cut_plus_raw_bom"}, {"skipCADReadonlyFileStructure", true},
                      {"writePropsInDocumentTab", no}, {"parentProps", Value::array()}, {"summarize", true}, {"level", "ALL"},
                      {"withInstanceName", no}},
                     fn([](auto& i, auto& a) {
                         // Reads positions 0, 2, 5, 6 and 7: the occurrence, the read-only switch,
                         // summarize, the level and the instance name switch. Three of these are
                         // booleans in a row of similar ones, so an index that is off by one
                         // compiles and silently switches something else. A level that is not text
                         // counts as "ALL".
                         return Any(i.getLevelStructure(obj(a[0]), yes(a[2]), yes(a[5]), textOr(a.v(6), "ALL"), yes(a[7])));
                     }))
            .routine("readStructureTreeItemsStandardPartsMatchChild", {"out_children", "target_path", {"excluded", Value()}},
                     fn([](auto&, auto& a) {
                         // The list is copied into a named variable because the search returns a
                         // pointer to a node. A pointer into this list is good only while the copy
                         // lives, so the node has to be copied out before the lambda ends.
                         Value children = a.v(0);
                         const Value* match = readStructureTreeItemsStandardPartsMatchChild(children, str(a[1]), a.v(2));
                         // The caller gets a copy of the node, or false when there is no match.
                         // Being a copy, it no longer points into the list, which is why the
                         // summarize entry below has to find the node again by comparing. False
                         // fits that entry too, since it treats a value that is not truthy as no
                         // match.
                         return Any(match ? *match : Value(false));
                     }))
            .routine("readStructureTreeItemsStandardPartsSummarize",
                     {"out_children", "child_match", "saved_properties", "saved_children_structure", "occurance_document_index"},
                     fn([](auto&, auto& a) {
                         // The merge works on this copy, so the list passed in by the caller does
                         // not change. A caller by name has to carry on with the returned value.
                         Value children = a.v(0);
                         // The node to merge into is the one of the level that equals the match given.
                         Value* match = nullptr;
                         // The loop variable must be a reference: its address is kept, and with a
                         // copy per round the pointer would dangle once the round ended.
                         for (auto& node : children) {
                             // The truthy test comes first, so that a match of false or null
                             // selects no node at all. Otherwise the nodes are compared by their
                             // whole content, which means that the match must be given back
                             // exactly as it was received; one changed field and it is no longer
                             // found.
                             if (a[1].truthy() && node == a.v(1)) {
                                 match = &node;
                                 // Stops at the first equal node. For the children A, B, B and the
                                 // match B, the second element is taken and the third is left
                                 // alone. The list is not resized between here and the call below,
                                 // so the pointer still holds when it is used.
                                 break;
                             }
                         }
                         // The pointer is still null when no node was equal or no match was given,
                         // and it is passed on like that. The saved properties and the saved
                         // structure go through as they came, and only the document index is
                         // turned into text.
                         return Any(readStructureTreeItemsStandardPartsSummarize(children, match, a.v(2), a.v(3), str(a[4])));
                     }))
            .routine("_withOccurrenceExclude", {"properties", "occurrence"}, fn([](auto& i, auto& a) {
                         // As with the other entries that hand over a named copy, the properties
                         // given by the caller stay untouched. The occurrence itself is not
                         // copied: it is the live object the method is given to read from.
                         Value properties = a.v(0);
                         return Any(i._withOccurrenceExclude(properties, obj(a[1])));
                     }))
            .routine("_excluded", {"properties"}, fn([](auto&, auto& a) { return Any(_excluded(a.v(0))); }))
            .routine("_addInstanceName", {"properties", "occurrence", "withInstanceName"}, fn([](auto&, auto& a) {
                         Value properties = a.v(0);
                         // Read once into a variable because it steers two things below: whether
                         // the name is fetched at all, and what the method is told.
                         const bool asked = yes(a[2]);
                         // The occurrence's Name is read only if it was asked for. Otherwise an
                         // empty text is passed and Solid Edge is not called, which spares one
                         // call for each occurrence in a large assembly. The flag goes along with
                         // the text, so that the method can tell a name that was not asked for
                         // from one that is empty.
                         return Any(_addInstanceName(properties, asked ? tessarix::access::text(obj(a[1]), "Name") : std::string(), asked));
                     }))
            // ---- older reads
            .routine("readAllStructure",
                     {{"previewFromCAD", true}, {"onlyFirstLevel", no}, {"rawInBom", no}, {"getRelated2D", no}, {"getPdf2D", no},
                      {"conversionDict", Value::object()}, {"summarizeBom", no}},
                     fn([](auto& i, auto& a) { return Any(i.readAllStructure(yes(a[0]), yes(a[1]), yes(a[2]))); }))
            .routine("readPartStructure", {{"activeDocument", Value()}, {"previewFromCAD", true}, {"rawInBom", no}},
                     fn([](auto& i, auto& a) { return Any(i.readPartStructure(obj(a[0]), yes(a[1]), yes(a[2]))); }))
            .routine("recursiveRawComponents", {"doc", "previewFromCAD", "createBomFlag"},
                     fn([](auto& i, auto& a) { return Any(i.recursiveRawComponents(obj(a[0]), yes(a[1]), yes(a[2]))); }))
            // The framework's read of a model's drawings names a PDF flag; Solid Edge's read of a
            // draft makes no PDF and takes it for nothing.
            .routine("read2dStructure", {{"activeDocument", Value()}, {"previewFromCAD", true}, {"onlyFirstLevel", no}, {"getPdf2D", no}},
                     fn([](auto& i, auto& a) { return Any(i.read2dStructure(obj(a[0]), yes(a[1]))); }))
            .routine("readAssemblyStructure", {{"activeDocument", Value()}, {"previewFromCAD", true}, {"onlyFirstLevel", no}},
                     fn([](auto& i, auto& a) { return Any(i.readAssemblyStructure(obj(a[0]), yes(a[1]), yes(a[2]))); }))
            .routine("_getDerivedModel", {"oiDocument", {"recurse", no}},
                     fn([](auto& i, auto& a) { return Any(i._getDerivedModel(obj(a[0]), yes(a[1]))); }))
            .routine("_getReferredModels", {{"activeDoc", Value()}},
                     fn([](auto& i, auto& a) { return Any::objects(i._getReferredModels(obj(a[0]))); }))
            .routine("_componentStructure", {{"partOccurrence", no}}, fn([](auto& i, auto& a) {
                         // Both parts are unpacked by position and converted in different ways:
                         // the first is a plain list of objects, the second a map from file path
                         // to occurrence that becomes a dictionary. The caller receives them as a
                         // list of two in that same order.
                         auto [list, map] = i._componentStructure(obj(a[0]));
                         return Any::list({Any::objects(list), componentMap(map)});
                     }))
            .routine("TreeStructure", {{"getReadonlyModified", no}}, fn([](auto& i, auto& a) {
                         // The second part is already a plain value and is wrapped as it is, while
                         // the first holds objects and needs Any::objects. The result keeps the
                         // same shape of two elements as _componentStructure, although its second
                         // element is not built by componentMap.
                         auto [list, empty] = i.TreeStructure(yes(a[0]));
                         return Any::list({Any::objects(list), Any(empty)});
                     }))
            .routine("FirstLevelId", {{"fileName", no}}, fn([](auto& i, auto& a) { return levelLists(i.FirstLevelId(str(a[0]))); }))
            .routine("_getLevelId", {{"fileName", no}}, fn([](auto& i, auto& a) { return levelLists(i._getLevelId(str(a[0]))); }))
            .routine("_getDocFirstLevel", {"oiDocument", {"Action", no}},
                     fn([](auto& i, auto& a) { return levelLists(i._getDocFirstLevel(obj(a[0]), yes(a[1]))); }))
            .routine("DataStructure", {{"partOccurrence", no}},
                     fn([](auto& i, auto& a) { return Any(i.DataStructure(obj(a[0]))); }))
            .routine("FirstDocLevelId", {{"fileName", no}}, fn([](auto& i, auto& a) { return Any(i.FirstDocLevelId(str(a[0]))); }))
            // ---- the add-in's command bar
            .routine("InstallInterface", {"applicationMethods", {"environmentID", no}},
                     fn([](auto& i, auto& a) { i.InstallInterface(a.v(0), a.v(1)); return none(); }))
            .routine("UnInstallInterface", {}, fn([](auto& i, auto&) { i.UnInstallInterface(); return none(); }))
            .routine("_getIconsPath", {}, fn([](auto& i, auto&) { return Any(i._getIconsPath()); }))
            .routine("_createToolBar", {"methodsList", "MainMenuName", "bitmapRootFolder", {"environmentID", no}},
                     fn([](auto& i, auto& a) { i._createToolBar(a.v(0), str(a[1]), str(a[2]), a.v(3)); return none(); }))
            .routine("_createMenuBar", {"methodsList", "MainMenuName", "bitmapRootFolder", {"environmentID", no}},
                     fn([](auto& i, auto& a) { i._createMenuBar(a.v(0), str(a[1]), str(a[2]), a.v(3)); return none(); }))
            .routine("_getBitmaps", {"methodList", "localBitMap"},
                     fn([](auto& i, auto& a) { return Any(i._getBitmaps(a.v(0), str(a[1]))); }))
            // ---- writability, clone, selection, parameters
            .routine("SetChangedFile", {}, fn([](auto& i, auto&) { i.SetChangedFile(); return none(); }))
            .routine("SetReadOnlyState", {"value"}, fn([](auto& i, auto& a) { i.SetReadOnlyState(yes(a[0])); return none(); }))
            .routine("SetWritableByPaths", {"filePaths"}, fn([](auto& i, auto& a) { return Any(i.SetWritableByPaths(a.v(0))); }))
            .routine("GetOpenStatesByPaths", {"filePaths"}, fn([](auto& i, auto& a) { return Any(i.GetOpenStatesByPaths(a.v(0))); }))
            .routine("SaveAsByPath", {"oldFilePath", "newFilePath", {"references", Value()}},
                     fn([](auto& i, auto& a) { return Any(Value(i.SaveAsByPath(str(a[0]), str(a[1])))); }))
            .routine("ReplaceReferenceByPath", {"referencingPath", "oldModelPath", "newModelPath"},
                     fn([](auto& i, auto& a) { return Any(Value(i.ReplaceReferenceByPath(str(a[0]), str(a[1]), str(a[2])))); }))
            .routine("replaceReferenceModel", {"oldModelPath", "newModelPath", {"activeDocPath", Value()}},
                     fn([](auto& i, auto& a) { i.replaceReferenceModel(str(a[0]), str(a[1]), str(a[2])); return none(); }))
            .routine("getSelectedFiles", {}, fn([](auto& i, auto&) { return Any(i.getSelectedFiles()); }))
            .routine("_variableValue", {"variable"}, fn([](auto& i, auto& a) { return Any(i._variableValue(obj(a[0]))); }))
            .routine("getWhereUsedStructure", {{"modelDoc", no}},
                     fn([](auto& i, auto& a) { return Any(i.getWhereUsedStructure(obj(a[0]))); }));
        // The chain above has added its entries by now, so the static pointer is set only to a
        // complete table. If something in the chain threw, the pointer would stay unset and the
        // next call would run the builder again.
        return c;
    }();
    // Every call returns a reference to the same table, so an entry added through it would be seen
    // by all who use this class.
    return *cls;
}

}  // namespace kestro_cad_solidedge
