// The operations of the Inventor integration by name, with their parameters and defaults, as
// the CAD layer's bridge calls them.
#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "tessarix/access.h"
#include "tessarix/errors.h"
#include "tessarix/registration.h"

namespace kestro_cad_inventor {

using tessarix::CallArgs;
using tessarix::Param;
using tessarix::TemplateIntegration;

namespace {

using tessarix::registration::obj;
using tessarix::registration::of;
using tessarix::registration::none;

// Inventor objects as one answer (a list of documents or occurrences).
Any objects(const std::vector<CadObject>& list) {
    // The answer has one item per object, in the same order, and an empty input gives an empty
    // list rather than none(). A null entry is wrapped as well, not dropped, so positions stay in
    // step with a parallel list such as the names in levelPair.
    std::vector<Any> items;
    items.reserve(list.size());
    for (const auto& o : list) items.push_back(of(o));
    return Any::list(std::move(items));
}
// The objects of a list argument (the property sets to write into); the other items are left out.
std::vector<CadObject> objectsOf(const Any& a) {
    std::vector<CadObject> out;
    // A single object is accepted in place of a list and gives a list of one; a null object gives
    // an empty list. This branch has to return before items() is asked, since a lone object is not
    // read as a list.
    if (a.isObject()) {
        if (a.object()) out.push_back(a.object());
        return out;
    }
    for (const Any& item : a.items()) {
        // Texts, numbers and null objects among the items are passed over, so the callers receive
        // non-null sets only: the items [setA, "x", null object, setB] become setA, setB. The
        // order of the remaining sets is kept.
        if (item.isObject() && item.object()) out.push_back(item.object());
    }
    return out;
}
// A first level as its pair: the occurrences and their names.
Any levelPair(const InventorIntegration::LevelPair& level) { return Any::list({objects(level.occurrences), Any(level.names)}); }
// What a property name resolves to: (the set, the property's name, its value); false for what
// was not found.
Any resolution(const ResolvedProperty& r) {
    // The first item is the set itself when there is one, or when there is no key either; the key
    // text stands in only when the set is missing and a key is known, which also guards the
    // dereference. The value is judged by the name: a property that was found but holds null
    // answers null, while a missing name with a null value answers false. A missing name with the
    // value 5 still answers 5.
    return Any::list({r.set || !r.setKey ? of(r.set) : Any(Value(*r.setKey)), r.name ? Any(Value(*r.name)) : Any(Value(false)),
                      Any(r.name || !r.value.is_null() ? r.value : Value(false))});
}
// The two flags are told apart by position alone, eraseProps first and excludeFromBOM second. The
// occurrence flag routines below share this function, so a changed order here would swap the
// meaning for their callers without an error.
Any flags(const InventorIntegration::OccurrenceFlags& f) { return Any(Value::array({f.eraseProps, f.excludeFromBOM})); }
Any typeDescription(const std::optional<constant::TypeDescription>& d) {
    // A known type answers a list of two, its name and then its description. An empty optional
    // answers none(), not a list of empty texts, so a caller has to test the answer before taking
    // it apart.
    return d ? Any(Value::array({d->name, d->description})) : none();
}
// A button map as the dictionary of button names to buttons.
Any buttons(const InventorIntegration::ButtonMap& map) {
    // The entries are gathered in a vector of pairs, which keeps the map's order. _getButtonDefs
    // puts a name in at most once, so its result has no competing entries for one key.
    std::vector<std::pair<std::string, Any>> entries;
    for (const auto& [name, button] : map) entries.emplace_back(name, of(button));
    return Any::dict(std::move(entries));
}
// The reverse of buttons(): the dictionary that _getButtonDefs answered can be handed back to
// _createRibbonTab and becomes a button map again. Names and buttons come as two separate lists
// and are paired by position.
InventorIntegration::ButtonMap buttonMapOf(const Any& a) {
    InventorIntegration::ButtonMap out;
    const auto keys = a.keys();
    const auto items = a.items();
    // The loop stops at the shorter list, so a name without a button, or a button without a name,
    // is dropped instead of read past the end. An argument without keys gives an empty map.
    // Nothing is checked for repeated names; a later lookup takes the first.
    for (std::size_t n = 0; n < keys.size() && n < items.size(); ++n) out.emplace_back(keys[n], obj(items[n]));
    return out;
}

}  // namespace

// Builds the table through which operations are called by name, and hands out that same table on
// later calls. An entry joins a name, a parameter list and a lambda. A bare text in the list is a
// parameter without a default; a pair adds one. Lambdas read arguments by position, a[1] being the
// second parameter listed, so inserting or moving a parameter means renumbering its lambda. obj,
// str and yes turn an argument into an object, a text or a truth value, and a.v(n) gives its plain
// value. The answer is wrapped in Any; operations without a result answer none().
IntegrationClass& InventorIntegration::integrationClass() {
    using namespace tessarix::registration;  // obj, str, yes, of, none
    // Wraps a lambda that takes the instance and the arguments. This helper and the next are
    // static so that the captureless lambda filling the table can name them. Because the wrapped
    // lambdas have auto parameters, member templates on their arguments need the word template, as
    // in a.v(2).template get.
    static constexpr auto fn = routine<InventorIntegration>;
    // Wraps a lambda that takes the instance alone, since a property is read without arguments.
    // Turning a property into a routine therefore changes three things together: the registering
    // call, the helper and the lambda's parameters.
    static constexpr auto prop = property<InventorIntegration>;
    // The initialiser runs once, on the first call; C++ makes another thread that arrives
    // meanwhile wait for it. If something inside throws, such as the at() lookup for the default
    // property set, the static stays unset and the next call starts again. The code inside must
    // not call integrationClass() itself, as re-entering the initialiser is undefined.
    static IntegrationClass* cls = [] {
        // The table is made with new and not deleted here, so references to it stay usable even
        // while other statics are being destroyed at program end. The parent is fetched at this
        // point, which makes sure that the template class exists before this one refers to it. The
        // factory makes a new, separately owned instance each time it is called.
        auto* c = new IntegrationClass("InventorIntegration", &TemplateIntegration::templateClass(),
                                       [] { return std::make_unique<InventorIntegration>(); });
        // The shared false default for the parameter lists. False, null (Value()) and the empty
        // text are different defaults: a parameter passed on raw, such as editorCLSID through
        // a.v(1), reaches the method as exactly the value listed. The wrapped lambdas capture
        // nothing, so this name can serve in the lists but not inside them.
        const Value no = false;
        // ---- class attributes
        c->plain("SHEET_METAL_SUBTYPE", Any(Value(SHEET_METAL_SUBTYPE)))
            .plain("FLAT_PATTERN_DXF", Any(Value(FLAT_PATTERN_DXF)))
            .plain("MODEL_STATES_VERSION", Any(Value(MODEL_STATES_VERSION)))
            // ---- attach and lifecycle
            .routine("setEditor", {{"editorObject", no}, {"editorCLSID", no}},
                     fn([](auto& i, auto& a) { i.setEditor(obj(a[0]), a.v(1)); return none(); }))
            .routine("SetWorkingDirectory", {"filename"}, fn([](auto& i, auto& a) { i.SetWorkingDirectory(str(a[0])); return none(); }))
            .routine("SetUserDirectory", {"filename"}, fn([](auto& i, auto& a) { i.SetUserDirectory(str(a[0])); return none(); }))
            .property("Hwnd", prop([](auto& i) { return Any(Value(i.Hwnd())); }))
            .routine("GetRibbonStatus", {"ribbonName"}, fn([](auto&, auto& a) { return Any(GetRibbonStatus(str(a[0]))); }))
            .property("IsReady", prop([](auto& i) { return Any(Value(i.IsReady())); }))
            .property("_now", prop([](auto&) { return Any(Value(_now())); }))
            // ---- active document and kinds
            .property("_activeDocument", prop([](auto& i) { return of(i._activeDocument()); }))
            .property("ActiveDocument", prop([](auto& i) { return of(i.ActiveDocument()); }))
            .property("IsModel", prop([](auto& i) { return Any(Value(i.IsModel())); }))
            .property("isAssembly", prop([](auto& i) { return Any(Value(i.isAssembly())); }))
            .property("Is2D", prop([](auto& i) { return Any(Value(i.Is2D())); }))
            .property("IsLayout", prop([](auto& i) { return Any(Value(i.IsLayout())); }))
            .property("HasToBeSaved", prop([](auto& i) { return Any(Value(i.HasToBeSaved())); }))
            .property("ModelFromLayout", prop([](auto& i) { return Any(i.ModelFromLayout()); }))
            .property("GetModelOfLayout", prop([](auto& i) { return Any(i.GetModelOfLayout()); }))
            .property("DerivedFromModel", prop([](auto& i) { return Any(i.DerivedFromModel()); }))
            .property("GetAllReferenced", prop([](auto& i) { return Any(i.GetAllReferenced()); }))
            .routine("RootFileName", {}, fn([](auto& i, auto&) { return Any(Value(i.RootFileName())); }))
            .routine("renameActiveFile", {"newFileName"}, fn([](auto& i, auto& a) { i.renameActiveFile(str(a[0])); return none(); }))
            .routine("getActiveExtention", {}, fn([](auto& i, auto&) { return Any(Value(i.getActiveExtention())); }))
            .routine("_isPart", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isPart(obj(a[0])))); }))
            .routine("_isAssembly", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isAssembly(obj(a[0])))); }))
            .routine("_isDrawing", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isDrawing(obj(a[0])))); }))
            .routine("_isModel", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isModel(obj(a[0])))); }))
            .routine("_isLayout", {"doc"}, fn([](auto& i, auto& a) { return Any(Value(i._isLayout(obj(a[0])))); }))
            .routine("_getReferredDocs", {"objDocument"}, fn([](auto& i, auto& a) { return objects(i._getReferredDocs(obj(a[0]))); }))
            .routine("_getAllReferredDocs", {"objDocument"},
                     fn([](auto& i, auto& a) { return objects(i._getAllReferredDocs(obj(a[0]))); }))
            .routine("_getReferredModels", {{"activeDoc", Value()}},
                     fn([](auto& i, auto& a) { return objects(i._getReferredModels(obj(a[0]))); }))
            .routine("_getDerivedModel", {"thisdocument", {"recurse", no}},
                     fn([](auto& i, auto& a) { return objects(i._getDerivedModel(obj(a[0]), yes(a[1]))); }))
            // ---- current entity and names
            .property("_getCurrentEnt", prop([](auto& i) { return of(i._getCurrentEnt()); }))
            .routine("GetCurrent", {{"selectedItem", no}}, fn([](auto& i, auto& a) { return of(i.GetCurrent(yes(a[0]))); }))
            .property("GetRealFileName", prop([](auto& i) { return Any(Value(i.GetRealFileName())); }))
            .property("GetCurrentFileName", prop([](auto& i) { return Any(Value(i.GetCurrentFileName())); }))
            .routine("GetNewFileName", {"DocName"}, fn([](auto& i, auto& a) { return Any(Value(i.GetNewFileName(str(a[0])))); }))
            .routine("_getNameByFile", {"fileName"}, fn([](auto&, auto& a) { return Any(Value(_getNameByFile(str(a[0])))); }))
            .property("GetCurrentConfiguration", prop([](auto& i) { return Any(Value(i.GetCurrentConfiguration())); }))
            .property("_getVersion", prop([](auto& i) { return Any(Value(i._getVersion())); }))
            .routine("_getFileNameByDoc", {"Document"}, fn([](auto& i, auto& a) { return Any(Value(i._getFileNameByDoc(obj(a[0])))); }))
            .routine("_getDocType", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._getDocType(obj(a[0])))); }))
            .routine("_getDocExteFromType", {"oiDocument"},
                     fn([](auto& i, auto& a) { return Any(Value(i._getDocExteFromType(obj(a[0])))); }))
            .routine("_getPartNameByDef", {"compDef"}, fn([](auto& i, auto& a) { return Any(Value(i._getPartNameByDef(obj(a[0])))); }))
            .routine("ReferenceName", {"compDef"}, fn([](auto& i, auto& a) { return Any(Value(i.ReferenceName(obj(a[0])))); }))
            .routine("Populate", {"checkAttrs", "compDef"},
                     fn([](auto& i, auto& a) { return Any(i.Populate(a.v(0).is_object() ? a.v(0) : Value::object(), obj(a[1]))); }))
            .routine("SetCurrent", {"oid"}, fn([](auto& i, auto& a) { i.SetCurrent(a.v(0)); return none(); }))
            .routine("getConfigID", {{"modelDoc", no}}, fn([](auto& i, auto& a) { return Any(Value(i.getConfigID(a[0]))); }))
            .routine("getActiveConfigurationName", {"compDef"},
                     fn([](auto& i, auto& a) { return Any(Value(i.getActiveConfigurationName(a[0]))); }))
            .property("IsLocal", prop([](auto& i) { return Any(Value(i.IsLocal())); }))
            .property("IsDefaultConfiguration", prop([](auto& i) { return Any(Value(i.IsDefaultConfiguration())); }))
            .routine("getTypeDescription", {"ent"}, fn([](auto& i, auto& a) { return typeDescription(i.getTypeDescription(obj(a[0]))); }))
            .routine("getDocumentEntityName", {"ent"}, fn([](auto& i, auto& a) {
                         // The optional is kept in a variable so that the document is asked once,
                         // not a second time for the value. An entity without a name answers
                         // none(), which a caller can tell from an empty name.
                         const auto name = i.getDocumentEntityName(obj(a[0]));
                         return name ? Any(Value(*name)) : none();
                     }))
            .routine("castObj", {"obj", "strObj"}, fn([](auto& i, auto& a) { return of(i.castObj(obj(a[0]), str(a[1]))); }))
            .routine("castDocumentType", {"ent"}, fn([](auto& i, auto& a) {
                         // A failed cast is spelled out as none() here, where castObj and
                         // castObjType leave the null object to of(). Keep the difference when
                         // editing, since callers may test the answers in different ways.
                         const CadObject cast = i.castDocumentType(obj(a[0]));
                         return cast ? Any(cast) : none();
                     }))
            .routine("castObjType", {"obj"}, fn([](auto& i, auto& a) { return of(i.castObjType(obj(a[0]))); }))
            .routine("_getChildComponent", {{"Document", no}}, fn([](auto& i, auto& a) { return objects(i._getChildComponent(obj(a[0]))); }))
            // ---- property reading
            .routine("GetProperties", {{"entityObject", Value()}, {"cleanProperties", no}, {"getTuple", no}},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties(a[0], yes(a[1]), yes(a[2]))); }))
            .routine("GetFileData", {"oiModelDoc"}, fn([](auto& i, auto& a) { return Any(i.GetFileData(a[0])); }))
            .routine("prefixedPropName", {"propSetName", "oProp"},
                     fn([](auto& i, auto& a) { return Any(Value(i.prefixedPropName(str(a[0]), obj(a[1])))); }))
            .routine("_getProperties", {{"modelDoc2", Value()}, {"exitArray", Value::object()}, {"isVirtual", no}},
                     fn([](auto& i, auto& a) {
                         // An exitArray that is not an object, such as null or false, is replaced
                         // by an empty object, so the method starts from a dictionary in either
                         // case. modelDoc2 goes on as the whole argument, not as an object or
                         // plain value picked out here.
                         return Any(i._getProperties(a[0], a.v(1).is_object() ? a.v(1) : Value::object(), yes(a[2])));
                     }))
            .routine("_get_integration_props", {"documentObject", {"isVirtual", no}},
                     fn([](auto& i, auto& a) { return Any(i._get_integration_props(obj(a[0]), yes(a[1]))); }))
            .routine("getAllConfigurations", {{"modelDoc", Value()}},
                     fn([](auto& i, auto& a) { return Any(i.getAllConfigurations(obj(a[0]))); }))
            .routine("checkReadonly", {"modelDoc"}, fn([](auto& i, auto& a) { return Any(Value(i.checkReadonly(obj(a[0])))); }))
            .routine("get_active_document_base_values", {{"iPartOccurrence", Value()}},
                     fn([](auto& i, auto& a) { return Any(i.get_active_document_base_values(obj(a[0]))); }))
            .routine("getActiveReference", {}, fn([](auto& i, auto&) { return objects(i.getActiveReference()); }))
            .routine("getOccurrenceProps",
                     {"iPartOccurrence", {"isVirtual", no}, {"counter", 1}, {"bom_indexes", Value::object()}, {"isKit", no},
                      {"isPhantom", no}},
                     fn([](auto& i, auto& a) {
                         // A counter that is not a number falls back to 1, the same as the listed
                         // default: null, "3" and true all give 1, as a boolean does not count as
                         // a number. The check comes first because get would throw on such a
                         // value.
                         const long long counter = a.v(2).is_number() ? a.v(2).template get<long long>() : 1;
                         // bom_indexes goes on as its plain value without a check of its shape,
                         // unlike the counter. The last two arguments, isKit and isPhantom, are
                         // both truth values standing side by side, so a swap here would compile
                         // without complaint.
                         return Any(i.getOccurrenceProps(obj(a[0]), yes(a[1]), counter, a.v(3), yes(a[4]), yes(a[5])));
                     }))
            .routine("ReadRelProp2", {"occurence", {"force_position", 0}},
                     fn([](auto& i, auto& a) { return Any(i.ReadRelProp2(obj(a[0]), a.v(1))); }))
            .routine("ReadRelProperties", {{"componentOccurrence", Value()}},
                     fn([](auto& i, auto& a) { return Any(i.ReadRelProperties(obj(a[0]))); }))
            .routine("GetProperties2",
                     {"modelDoc2", {"configurationName", no}, {"writePropsInDocumentTab", no}, {"exclude_bom", no},
                      {"link_kind", "HiTree"}, {"isVirtual", no}, {"getTuple", true}},
                     fn([](auto& i, auto& a) {
                         // A link_kind that is not a text, for example false or null, becomes
                         // "HiTree", the listed default. The default is written twice, in the
                         // parameter list for a missing argument and here for an unusable one, and
                         // the two have to be changed together.
                         const std::string kind = a.v(4).is_string() ? a.v(4).template get<std::string>() : "HiTree";
                         // The indexes follow the parameter list, so a[3] is exclude_bom, a[5]
                         // isVirtual and a[6] getTuple. modelDoc2 is passed whole, which lets the
                         // method receive either an object or a plain value. The configuration
                         // name goes on as a plain value too, so the default false is not turned
                         // into a text on the way.
                         return Any(i.GetProperties2(a[0], a[1].value(), yes(a[3]), kind, yes(a[5]), yes(a[6])));
                     }))
            .routine("GetProperties3", {"config_name", "getTuple"},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties3(a[0].value(), yes(a[1]))); }))
            .routine("GetProperties2ByPath", {"file_path", {"configurationName", no}, {"getTuple", no}},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties2ByPath(str(a[0]), a[1].value(), yes(a[2]))); }))
            .routine("GetProperties2ByAnyObj", {"anyObj", {"configurationName", ""}, {"isVirtual", no}},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties2ByAnyObj(obj(a[0]), a[1].value(), yes(a[2]))); }))
            .routine("getSuitableFileProps", {"ret", {"exclude_bom", no}, {"link_kind", "HiTree"}},
                     fn([](auto& i, auto& a) {
                         // The same fallback as in GetProperties2: a link_kind that is no text
                         // counts as "HiTree". ret is passed on as it came, without a check that
                         // it is an object or a list.
                         return Any(i.getSuitableFileProps(a.v(0), yes(a[1]), a.v(2).is_string() ? a.v(2).template get<std::string>() : "HiTree"));
                     }))
            .routine("checkPkgFiles", {"properties"}, fn([](auto& i, auto& a) { return Any(i.checkPkgFiles(a.v(0))); }))
            .routine("getRelationInfos", {"bom_indexes", "vals", "counter"},
                     fn([](auto&, auto& a) { return Any(getRelationInfos(a.v(0), a.v(1), a.v(2))); }))
            .routine("getSpecialPropName", {"propSetName", "intRef"},
                     fn([](auto&, auto& a) { return Any(Value(getSpecialPropName(str(a[0]), a.v(1).is_number() ? a.v(1).template get<long long>() : -1))); }))
            .routine("_cleanProperties", {"Document"}, fn([](auto& i, auto& a) { i._cleanProperties(obj(a[0])); return none(); }))
            // ---- property writing
            .routine("SetPropertyValues", {"attribs"}, fn([](auto& i, auto& a) { i.SetPropertyValues(a.v(0)); return none(); }))
            .routine("SetPropertyValuesToDocument", {"docFilePath", "attribs"},
                     fn([](auto& i, auto& a) { i.SetPropertyValuesToDocument(str(a[0]), a.v(1)); return none(); }))
            .routine("SetSelectPropertyValues", {"comp_props", "doc_props", {"selectedItem", no}, {"configurationName", ""}},
                     fn([](auto& i, auto& a) { i.SetSelectPropertyValues(a.v(0), a.v(1), yes(a[2])); return none(); }))
            .routine("SetPropertyValuesToDocumentConfiguration", {"docFilePath", "comp_props", "doc_props", {"configurationName", ""}},
                     fn([](auto& i, auto& a) {
                         // Both property arguments reach the method unchecked, whatever their
                         // shape. Its result is passed back to the caller, where the related
                         // SetSelectPropertyValues and SetPropertyValuesToDocument answer none().
                         return Any(Value(i.SetPropertyValuesToDocumentConfiguration(str(a[0]), a.v(1), a.v(2))));
                     }))
            .routine("_getProp", {"props", "propName"}, fn([](auto& i, auto& a) { return of(i._getProp(obj(a[0]), str(a[1]))); }))
            .routine("_writeProps", {"ent", "comp_props", "doc_props"},
                     fn([](auto& i, auto& a) { i._writeProps(obj(a[0]), a.v(1), a.v(2)); return none(); }))
            .routine("evaluateInventorProp", {"ent", "prop_name"},
                     fn([](auto& i, auto& a) { return resolution(i.evaluateInventorProp(obj(a[0]), str(a[1]))); }))
            .routine("_evaluateEnumProp", {"ent", "prop_name"},
                     fn([](auto& i, auto& a) { return resolution(i._evaluateEnumProp(obj(a[0]), str(a[1]))); }))
            .routine("_findPropByName", {"ent", "prop_name"},
                     fn([](auto& i, auto& a) { return resolution(i._findPropByName(obj(a[0]), str(a[1]))); }))
            .routine("_setProp", {"entityDocument", "className", "value", "correctPropSets"},
                     fn([](auto& i, auto& a) { i._setProp(obj(a[0]), str(a[1]), a.v(2), objectsOf(a[3])); return none(); }))
            .routine("_checkProperty", {"propertyName", "correctPropSets"},
                     fn([](auto& i, auto& a) { return of(i._checkProperty(str(a[0]), objectsOf(a[1]))); }))
            // The sets to write into default to the document's User Defined Properties, taken by
            // their format identifier; a text given there is such an identifier too.
            .routine("_assignProp",
                     {"entityDocument", "nameProperty", "propertyVal", "oProp",
                      {"correctPropSets", Value(constant::propertySetMatch.at("User Defined Properties"))}},
                     fn([](auto& i, auto& a) {
                         // Three forms of correctPropSets are accepted. A single set or a list of
                         // sets is resolved by objectsOf; a text, which includes the default, is
                         // resolved just below and replaces this list instead of adding to it.
                         std::vector<CadObject> sets = objectsOf(a[4]);
                         // isObject is tested first, so the plain value is asked only of an
                         // argument that is not an Inventor object. With a text, the PropertySets
                         // of the first argument are asked for the item of that identifier. The
                         // lookup happens on each such call, so the set belongs to the document
                         // passed in that call and not to one remembered from earlier.
                         if (!a[4].isObject() && a.v(4).is_string())
                             sets = {access::invoke(access::object(obj(a[0]), "PropertySets"), "Item",
                                                    {tessarix::com::Variant(a.v(4).template get<std::string>())})
                                         .toDispatch()};
                         // By now sets is a vector whichever form came in. It may be empty, when a
                         // list held no usable object, and is passed on all the same. The property
                         // itself, a[3], is separate from the sets: it goes on as one object.
                         return Any(Value(i._assignProp(obj(a[0]), str(a[1]), a.v(2), obj(a[3]), sets)));
                     }))
            .routine("_getPropertyID", {"propertyName", "oPropSet"},
                     fn([](auto& i, auto& a) { return Any(i._getPropertyID(str(a[0]), obj(a[1]))); }))
            .routine("mass_update_prop", {"value_dict"}, fn([](auto& i, auto& a) { i.mass_update_prop(a.v(0)); return none(); }))
            // ---- structure
            .routine("readAssemlblyStructure",
                     {"saveCutListRawMaterialBom", "skipCADReadonlyFileStructure", {"level", "ALL"}, {"summarize", true},
                      {"bomPhantom", no}, {"withInstanceName", no}},
                     fn([](auto& i, auto& a) {
                         // The check runs before the structure read begins, so a wrong level fails
                         // at once instead of after part of the work. A level of 1 or null throws
                         // here, whereas getLevelStructure takes the same value as "ALL".
                         if (!a.v(2).is_string()) throw tessarix::TypeError("level must be a text");
                         // bomPhantom is passed as its plain value, while the switches around it
                         // are reduced to true or false. The method can therefore see which value
                         // it was given, for instance a text instead of true.
                         return Any(i.readAssemlblyStructure(a.v(0), yes(a[1]), a.v(2).template get<std::string>(), yes(a[3]),
                                                             a.v(4), yes(a[5])));
                     }))
            .routine("getLevelStructure",
                     {"partOccurrence", {"saveCutListRawMaterialBom", ""}, {"skipCADReadonlyFileStructure", no}, {"summarize", true},
                      {"bomPhantom", no}, {"level", "ALL"}, {"withInstanceName", no}},
                     fn([](auto& i, auto& a) {
                         // The level stands in another place than in readAssemlblyStructure: it is
                         // the sixth parameter here and the third there, so the argument lines of
                         // the two entries cannot be copied from one to the other. A level that is
                         // no text becomes "ALL" instead of an error.
                         return Any(i.getLevelStructure(obj(a[0]), a.v(1), yes(a[2]), yes(a[3]),
                                                        a.v(4), a.v(5).is_string() ? a.v(5).template get<std::string>() : "ALL",
                                                        yes(a[6])));
                     }))
            .routine("getBomIndexesFromTable", {}, fn([](auto& i, auto&) { return Any(i.getBomIndexesFromTable()); }))
            .routine("popupateBomPosDict", {"bomPosDict", "rowsEnum", "itemNumPropName", "parentPath"},
                     fn([](auto& i, auto& a) {
                         Value map = a.v(0).is_object() ? a.v(0) : Value::object();
                         i.popupateBomPosDict(map, obj(a[1]), str(a[2]), str(a[3]));
                         return none();
                     }))
            .routine("_storedKey", {"file_path", "configuration"}, fn([](auto&, auto& a) {
                         // A false, null or empty configuration becomes an empty text before the
                         // key is formed. Without the test, str would be applied to the false
                         // itself. The key is worked out by a static method, so the instance is
                         // not used and its parameter has no name.
                         const auto key = InventorIntegration::_storedKey(str(a[0]), yes(a[1]) ? str(a[1]) : std::string());
                         // The key leaves as a list of two, the file path first and the
                         // configuration second. A caller takes it apart by position, so a new
                         // part belongs at the end.
                         return Any(Value::array({key.file_path, key.configuration}));
                     }))
            .routine("_occurrenceConfiguration", {"occurrence", {"isVirtual", no}},
                     fn([](auto& i, auto& a) { return Any(Value(i._occurrenceConfiguration(obj(a[0]), yes(a[1])))); }))
            .routine("_addInstanceName", {"properties", "occurrence", "withInstanceName"}, fn([](auto& i, auto& a) {
                         // The method works on a local copy, so the caller's argument is not
                         // changed through this call. What counts is the returned value, which is
                         // why it becomes the answer.
                         Value properties = a.v(0);
                         return Any(i._addInstanceName(properties, obj(a[1]), yes(a[2])));
                     }))
            .routine("updateEraseProps", {"properties", {"excludeFromBOM", Value()}, {"isVirtual", no}},
                     fn([](auto&, auto& a) {
                         // Anything but an object is replaced by an empty one, so the update has a
                         // dictionary to write into even when properties is null or false. The
                         // copy is local, and the updated properties reach the caller through the
                         // answer.
                         Value properties = a.v(0).is_object() ? a.v(0) : Value::object();
                         // excludeFromBOM has the default null and is passed as its plain value.
                         // Reducing it with yes() would make a missing argument look the same as
                         // an explicit false.
                         return Any(InventorIntegration::updateEraseProps(properties, a.v(1), yes(a[2])));
                     }))
            .routine("getSingleLevelDescriptor", {"fromObject"},
                     fn([](auto& i, auto& a) { return objects(i.getSingleLevelDescriptor(obj(a[0]))); }))
            .routine("occurenceReferenceFlags", {"iPartOccurrence"},
                     fn([](auto& i, auto& a) { return flags(i.occurenceReferenceFlags(obj(a[0]))); }))
            .routine("occurenceExcludedFlags", {"iPartOccurrence"},
                     fn([](auto& i, auto& a) { return flags(i.occurenceExcludedFlags(obj(a[0]))); }))
            .routine("occurenceNotEnabledFlags", {"iPartOccurrence"},
                     fn([](auto& i, auto& a) { return flags(i.occurenceNotEnabledFlags(obj(a[0]))); }))
            .routine("occurenceSuppressedFlags", {"iPartOccurrence"},
                     fn([](auto& i, auto& a) { return flags(i.occurenceSuppressedFlags(obj(a[0]))); }))
            .property("active3dFromLayout", prop([](auto& i) { return Any(i.active3dFromLayout()); }))
            .routine("getSelectedFiles", {}, fn([](auto& i, auto&) { return Any(i.getSelectedFiles()); }))
            .routine("DataStructure", {{"componentOccurrence", no}},
                     fn([](auto& i, auto& a) { return Any(i.DataStructure(obj(a[0]))); }))
            .routine("FirstDocLevelId", {"fileName"}, fn([](auto& i, auto& a) { return Any(i.FirstDocLevelId(str(a[0]))); }))
            .routine("FirstLevelId", {"fileName"}, fn([](auto& i, auto& a) { return levelPair(i.FirstLevelId(str(a[0]))); }))
            .routine("_getLevelId", {{"fileName", no}}, fn([](auto& i, auto& a) { return levelPair(i._getLevelId(str(a[0]))); }))
            .routine("_getDocFirstLevel", {"Document"}, fn([](auto& i, auto& a) { return levelPair(i._getDocFirstLevel(obj(a[0]))); }))
            .routine("getUniqueOccurence", {"fromDoucment"}, fn([](auto& i, auto& a) { return objects(i.getUniqueOccurence(obj(a[0]))); }))
            .routine("getUniqueOccurenceFromFile", {"fileName"},
                     fn([](auto& i, auto& a) { return objects(i.getUniqueOccurenceFromFile(str(a[0]))); }))
            .routine("_components", {{"partOccurrence", no}}, fn([](auto& i, auto& a) { return objects(i._components(obj(a[0]))); }))
            .routine("_componentStructure", {{"partOccurrence", no}},
                     fn([](auto& i, auto& a) { return objects(i._componentStructure(obj(a[0]))); }))
            .routine("TreeStructure", {}, fn([](auto& i, auto&) { return objects(i.TreeStructure()); }))
            .routine("readAllStructureGetDerivedModels", {"document", "children"}, fn([](auto& i, auto& a) {
                         // children may be left as null or false by a caller that has none yet;
                         // the walk then starts from an empty list. An array is copied, so a
                         // caller continues with the list in the answer, not with the one it
                         // passed in.
                         Value children = a.v(1).is_array() ? a.v(1) : Value::array();
                         return Any(i.readAllStructureGetDerivedModels(obj(a[0]), children));
                     }))
            .routine("getParameterLinkedParts", {"modelDoc", "children"}, fn([](auto& i, auto& a) {
                         // The same rule as in readAllStructureGetDerivedModels: a value that is
                         // no array starts as an empty list, and the result comes back in the
                         // answer. The document is taken as an object by obj, the list as a plain
                         // value.
                         Value children = a.v(1).is_array() ? a.v(1) : Value::array();
                         return Any(i.getParameterLinkedParts(obj(a[0]), children));
                     }))
            .routine("readStructureTreeItemsStandardPartsMatchChild", {"out_children", "target_path"}, fn([](auto&, auto& a) {
                         // A named list is needed because the match found next is a pointer, not a
                         // copy. The list has to outlive the use of that pointer at the end of
                         // this lambda.
                         Value children = a.v(0).is_array() ? a.v(0) : Value::array();
                         const Value* match = InventorIntegration::readStructureTreeItemsStandardPartsMatchChild(children, str(a[1]));
                         // The node is read through the pointer while the list is still alive; the
                         // pointer itself does not leave the lambda. No match answers false, a
                         // value that the summarizing routine below accepts as its child_match.
                         return Any(match ? *match : Value(false));
                     }))
            .routine("readStructureTreeItemsStandardPartsSummarize",
                     {"out_children", "child_match", "saved_properties", "saved_children_structure", "occurance_document_index"},
                     fn([](auto&, auto& a) {
                         // This copy is what the method changes, and what the match pointer has to
                         // lead into. An out_children that is no array becomes an empty list, in
                         // which no match can be found.
                         Value children = a.v(0).is_array() ? a.v(0) : Value::array();
                         // The node matched is one of out_children: it is found there again, by its file.
                         Value* match = nullptr;
                         // A false from the matching routine, like null or an empty array, skips
                         // the search and leaves match null. A node is itself an array here, so a
                         // non-empty array is the one form worth looking for.
                         if (a.v(1).is_array() && !a.v(1).empty()) {
                             // The loop variable is a reference, since its address is kept. With a
                             // copy per round, match would point at something that ends with the
                             // round.
                             for (auto& child : children) {
                                 // Whole nodes are compared, with everything nested in them, so a
                                 // child_match that was altered after it was found equals no child
                                 // and match stays null. In the list [A, B, B] with B as
                                 // child_match, the search stops at index 1, and the later equal
                                 // node is left alone.
                                 if (child == a.v(1)) {
                                     match = &child;
                                     break;
                                 }
                             }
                         }
                         // children and match go in together, match being null or the address of
                         // an entry of that very list. Nothing may be added to children between
                         // the search and this call, as a growing list can move its entries and
                         // leave the pointer behind. The three remaining arguments are passed on
                         // unchecked.
                         return Any(InventorIntegration::readStructureTreeItemsStandardPartsSummarize(children, match, a.v(2), a.v(3), a.v(4)));
                     }))
            .routine("getWhereUsedStructure", {{"modelDoc", no}},
                     fn([](auto& i, auto& a) { return Any(i.getWhereUsedStructure(obj(a[0]))); }))
            // ---- flat structure reads
            .routine("readAllStructure",
                     {{"previewFromCAD", true}, {"onlyFirstLevel", no}, {"rawInBom", no}, {"getRelated2D", no}, {"getPdf2D", no},
                      {"conversionDict", Value::object()}, {"summarizeBom", no}},
                     fn([](auto& i, auto& a) { return Any(i.readAllStructure(yes(a[0]), yes(a[1]), yes(a[2]))); }))
            .routine("read2dStructure", {{"activeDocument", Value()}, {"previewFromCAD", true}, {"onlyFirstLevel", no}},
                     fn([](auto& i, auto& a) { return Any(i.read2dStructure(obj(a[0]), yes(a[1]))); }))
            .routine("readAssemblyStructure", {{"activeDocument", Value()}, {"previewFromCAD", true}, {"onlyFirstLevel", no}},
                     fn([](auto& i, auto& a) { return Any(i.readAssemblyStructure(obj(a[0]), yes(a[1]), yes(a[2]))); }))
            .routine("readPartStructure", {{"activeDocument", Value()}, {"previewFromCAD", true}, {"rawInBom", no}},
                     fn([](auto& i, auto& a) { return Any(i.readPartStructure(obj(a[0]), yes(a[1]), yes(a[2]))); }))
            .routine("recursiveRawComponents", {"doc", "previewFromCAD", "createBomFlag"}, fn([](auto& i, auto& a) {
                         // The method's fourth argument is not among the registered parameters, so
                         // it is supplied here. A new path for each call means that a walk started
                         // from the bridge does not see documents left over from an earlier one.
                         // It is a named variable because the method is handed the same path
                         // object for its descent.
                         tessarix::access::DescentPath walking;
                         return Any(i.recursiveRawComponents(obj(a[0]), yes(a[1]), yes(a[2]), walking));
                     }))
            // ---- documents
            .routine("GetOpenedFile", {"fileName"}, fn([](auto& i, auto& a) { return of(i.GetOpenedFile(str(a[0]))); }))
            .routine("_checkifopened", {"fileName"}, fn([](auto& i, auto& a) { return of(i._checkifopened(str(a[0]))); }))
            .routine("_open", {"fileName"}, fn([](auto& i, auto& a) { return of(i._open(str(a[0]))); }))
            .routine("_openHidden", {"fileName"}, fn([](auto& i, auto& a) { return of(i._openHidden(str(a[0]))); }))
            .routine("OpenHidden", {"fileName", {"Silent", no}},
                     fn([](auto& i, auto& a) { return of(i.OpenHidden(str(a[0]), yes(a[1]))); }))
            .routine("GetOpenedFileStatus", {"fileName", {"activateDocument", no}}, fn([](auto& i, auto& a) {
                         // The document and its flag come from a single call and belong together.
                         // Asking twice could open or activate the document a second time, or give
                         // a flag that no longer fits.
                         const auto [doc, mustBeClose] = i.GetOpenedFileStatus(str(a[0]), yes(a[1]));
                         // The answer is a list of two in either case: the document first, then
                         // the flag for closing it. A null document is wrapped by of() and keeps
                         // its place, so the flag is found in second position.
                         return Any::list({of(doc), Any(Value(mustBeClose))});
                     }))
            .routine("_activateOiDocument", {"FileName"}, fn([](auto& i, auto& a) {
                         // A null result becomes none() explicitly, as in ActivateDocument below,
                         // so both activation routines report failure in the same form.
                         // GetOpenedFile and the _open routines use of() for theirs.
                         const CadObject doc = i._activateOiDocument(str(a[0]));
                         return doc ? Any(doc) : none();
                     }))
            // A false document is answered as it is; a failed activation answers none.
            .routine("ActivateDocument", {{"oiDocument", no}}, fn([](auto& i, auto& a) {
                         // The argument itself is returned, not a new false: the default gives
                         // false back, and null gives null. This happens before obj is applied, so
                         // nothing is activated when no document was given.
                         if (!yes(a[0])) return a[0];
                         const CadObject doc = i.ActivateDocument(obj(a[0]));
                         return doc ? Any(doc) : none();
                     }))
            .routine("recursionOccurrences", {"occurrencesList", "targetDocFileName"},
                     fn([](auto& i, auto& a) { return Any(Value(i.recursionOccurrences(obj(a[0]), str(a[1])))); }))
            .routine("Open", {"fileName", {"Silent", no}}, fn([](auto& i, auto& a) { return Any(Value(i.Open(str(a[0])))); }))
            .routine("Close", {{"filePath", ""}}, fn([](auto& i, auto& a) { i.Close(str(a[0])); return none(); }))
            .routine("CloseAll", {}, fn([](auto& i, auto&) { i.CloseAll(); return none(); }))
            .routine("closeFromName", {"filePath"}, fn([](auto& i, auto& a) { i.closeFromName(str(a[0])); return none(); }))
            .routine("getOpenedFiles", {}, fn([](auto& i, auto&) { return Any(i.getOpenedFiles()); }))
            .routine("Import", {"fileName"}, fn([](auto& i, auto& a) { return Any(Value(i.Import(str(a[0])))); }))
            .routine("_checkimport", {"oiDocument", "fileName"},
                     fn([](auto& i, auto& a) { return Any(Value(i._checkimport(obj(a[0]), str(a[1])))); }))
            .routine("RebuildRelations", {{"fileName", ""}}, fn([](auto& i, auto&) { i.RebuildRelations(); return none(); }))
            .routine("Save", {}, fn([](auto& i, auto&) { i.Save(); return none(); }))
            .routine("SaveAS", {"newFilePath", {"saveAsCopy", no}},
                     fn([](auto& i, auto& a) { i.SaveAS(str(a[0]), yes(a[1])); return none(); }))
            .routine("activateDocumentFromPath", {"fileName"},
                     fn([](auto& i, auto& a) { i.activateDocumentFromPath(str(a[0])); return none(); }))
            .routine("ResetCurrentTop", {}, fn([](auto& i, auto&) { i.ResetCurrentTop(); return none(); }))
            .routine("SaveAsByPath", {"oldFilePath", "newFilePath", {"references", Value()}},
                     fn([](auto& i, auto& a) { return Any(Value(i.SaveAsByPath(str(a[0]), str(a[1])))); }))
            .routine("ReplaceReferenceByPath", {"referencingPath", "oldModelPath", "newModelPath"},
                     fn([](auto& i, auto& a) { return Any(Value(i.ReplaceReferenceByPath(str(a[0]), str(a[1]), str(a[2])))); }))
            .routine("replaceReferenceModel", {"oldModelPath", "newModelPath", {"activeDocPath", Value()}},
                     fn([](auto& i, auto& a) { i.replaceReferenceModel(str(a[0]), str(a[1]), str(a[2])); return none(); }))
            .routine("removeOccourance", {"componentName", "componentTag"},
                     fn([](auto& i, auto& a) { i.removeOccourance(str(a[0])); return none(); }))
            .routine("replaceOccourance", {"fromDocument", "toDocument"},
                     fn([](auto& i, auto& a) { i.replaceOccourance(str(a[0]), str(a[1])); return none(); }))
            .routine("getReplaceComp", {"name", "tag", "newFilePath", {"nameIn", no}}, fn([](auto&, auto&) -> Any {
                         // The body has no return statement, so the lambda states its return type;
                         // otherwise void would be deduced, which does not fit an operation that
                         // must answer an Any. The call ends in the error that notImplemented
                         // raises for the given name, whatever arguments came in.
                         tessarix::notImplemented("getReplaceComp");
                     }), true)
            // ---- file states
            .routine("SetUnchangedFile", {}, fn([](auto& i, auto&) { i.SetUnchangedFile(); return none(); }))
            .routine("SetChangedFile", {}, fn([](auto& i, auto&) { i.SetChangedFile(); return none(); }))
            .routine("SetReadOnlyState", {"value"}, fn([](auto& i, auto& a) { i.SetReadOnlyState(a.v(0)); return none(); }))
            .routine("isFileWritable", {{"activeDoc", Value()}},
                     fn([](auto& i, auto& a) { return Any(Value(i.isFileWritable(obj(a[0])))); }))
            .routine("getFileExtension", {{"objDocument", no}},
                     fn([](auto& i, auto& a) { return Any(Value(i.getFileExtension(obj(a[0])))); }))
            .routine("openActivateComponentFromFile", {"filePath", {"save", no}},
                     fn([](auto& i, auto& a) { return Any(Value(i.openActivateComponentFromFile(str(a[0])))); }))
            .routine("isOpened", {"filePath"}, fn([](auto& i, auto& a) { return Any(Value(i.isOpened(str(a[0])))); }))
            .routine("GetOpenStatesByPaths", {"filePaths"}, fn([](auto& i, auto& a) { return Any(i.GetOpenStatesByPaths(a.v(0))); }))
            .routine("setSilentOperation", {"flag"}, fn([](auto& i, auto& a) { i.setSilentOperation(yes(a[0])); return none(); }))
            .routine("fixDocumentRelation", {"openFileName", {"rapairPack", Value::object()}},
                     fn([](auto& i, auto& a) { return Any(i.fixDocumentRelation(str(a[0]), a.v(1))); }))
            // ---- model states and parameters
            .routine("_modelStates", {{"oDoc", Value()}}, fn([](auto& i, auto& a) { return of(i._modelStates(obj(a[0]))); }))
            .routine("_activeConfiguration", {{"Document", no}},
                     fn([](auto& i, auto& a) { return Any(Value(i._activeConfiguration(obj(a[0])))); }))
            .routine("_parameterRow", {"unitsOfMeasure", "parameter", "isGlobal"},
                     fn([](auto& i, auto& a) { return Any(i._parameterRow(obj(a[0]), obj(a[1]), yes(a[2]))); }))
            .routine("setActiveDocumentParameters", {{"parameterDict", Value::object()}},
                     fn([](auto& i, auto& a) { i.setActiveDocumentParameters(a.v(0)); return none(); }))
            // ---- previews, PDF
            .routine("SavePreview", {{"ComponentDef", Value()}, {"docObj", Value()}},
                     fn([](auto& i, auto& a) { return Any(i.SavePreview(a[0].isObject() ? Value() : a.v(0), obj(a[1]))); }))
            .routine("getPdfFileName", {}, fn([](auto& i, auto&) { return Any(Value(i.getPdfFileName())); }))
            .routine("PrintPDF", {{"gspath", no}, {"docObj", Value()}},
                     fn([](auto& i, auto& a) { return Any(i.PrintPDF(obj(a[1]))); }))
            .routine("printPDFFromPath", {"file_path"}, fn([](auto& i, auto& a) { return Any(i.printPDFFromPath(str(a[0]))); }))
            // ---- renaming and exporting the current document
            .routine("_setCurrentName", {"FileName"}, fn([](auto& i, auto& a) { return Any(i._setCurrentName(str(a[0]))); }))
            .routine("SetCurrentName", {"FileName"}, fn([](auto& i, auto& a) { i.SetCurrentName(str(a[0])); return none(); }))
            .routine("SaveAsConverter", {"newFilePath"}, fn([](auto& i, auto& a) { i.SaveAsConverter(str(a[0])); return none(); }))
            // ---- the ribbon add-in interface
            .routine("InstallInterface", {"applicationMethods", {"environmentID", no}},
                     fn([](auto& i, auto& a) { i.InstallInterface(a.v(0)); return none(); }))
            .routine("UnInstallInterface", {}, fn([](auto& i, auto&) { i.UnInstallInterface(); return none(); }))
            .routine("_getButtonDefs", {"methodsList"}, fn([](auto& i, auto& a) { return buttons(i._getButtonDefs(a.v(0))); }))
            .routine("_createRibbonTab", {"uiManager", "methodsList", "buttonDictionary"}, fn([](auto& i, auto& a) {
                         // The dictionary is turned back into a button map first, with its order
                         // kept. A button missing from it is noticed only when a panel needs it,
                         // and _createRibbonTab then throws. The InterfaceStyle is not checked on
                         // this way in; InstallInterface does that before it calls the method
                         // itself.
                         i._createRibbonTab(obj(a[0]), a.v(1), buttonMapOf(a[2]));
                         return none();
                     }))
            .routine("_createToolBar", {"uiManager", "methodsList", "buttonDictionary"}, fn([](auto& i, auto& a) {
                         i._createToolBar(obj(a[0]), a.v(1), buttonMapOf(a[2]));
                         return none();
                     }))
            .routine("_createMenuBar", {"uiManager", "methodsList", "buttonDictionary"}, fn([](auto& i, auto& a) {
                         i._createMenuBar(obj(a[0]), a.v(1), buttonMapOf(a[2]));
                         return none();
                     }))
            .routine("_getIconsPath", {}, fn([](auto& i, auto&) { return Any(i._getIconsPath()); }))
            .routine("_getAddIn", {}, fn([](auto& i, auto&) { return of(i._getAddIn()); }));
        // The chained calls above all act on this one object, so the pointer already stands for
        // the filled table. It is returned last, which means that no caller can get hold of a
        // half-filled one.
        return c;
    }();
    // Callers receive a reference to the shared table, not a copy, so a change made through it is
    // seen by everyone who uses the class. They must not delete it.
    return *cls;
}

}  // namespace kestro_cad_inventor
