// The operations of the SolidWorks integration by name, with their parameters and defaults, as
// the CAD layer's bridge calls them.
#include "common/logging.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "tessarix/errors.h"
#include "tessarix/registration.h"

namespace kestro_cad_solidworks {

using tessarix::CallArgs;
using tessarix::TemplateIntegration;

namespace {

// The first level by name: the components and their level ids.
Any firstLevel(const SolidWorksIntegration::FirstLevel& level) {
    // The pair becomes a list of two places, components first, since a caller by name cannot take
    // a C++ pair. The ids are gathered in a JSON array while the components go through
    // Any::objects, because CAD objects are not plain values. Starting from Value::array()
    // matters: with no ids the second place is an empty list, where a default Value would be null.
    // The two places are not compared in length.
    Value ids = Value::array();
    for (const auto& id : level.second) ids.push_back(id);
    return Any::list({Any::objects(level.first), Any(ids)});
}

// Reads a dictionary argument. The test for a CAD object comes first, so that value() is asked
// only of an argument that holds a plain value. Anything that is not a dictionary, such as false,
// null or a text, becomes an empty one instead of an error: a wrong propsDict reaches
// SetPropertyValues as a dictionary without entries, and the caller gets no sign of it from here.
Value map(const Any& a) { return !a.isObject() && a.value().is_object() ? a.value() : Value::object(); }
// Turns a list of texts into a JSON array in the same order, duplicates kept. An empty list gives
// [] and not null, because the array is made before the loop.
Value texts(const std::vector<std::string>& list) {
    Value out = Value::array();
    for (const auto& t : list) out.push_back(t);
    return out;
}
// Reads a whole-number code and, unlike map, refuses any other plain value: 30 passes, while "30",
// 30.0 and true throw a TypeError. A quiet 0 instead would reach the property writers as
// swCustomInfoUnknown. The _getBitmaps row reads its template type through the same function.
int type(const Any& a) {
    if (!a.value().is_number_integer()) throw tessarix::TypeError("a property type is a whole number");
    return a.value().get<int>();
}

}  // namespace

// Gives this object a class of its own, made on the first call and kept in ownClass_. Its parent
// is the shared class, so the rows registered there are not registered a second time, and a row
// added to this class is not added to the shared one. The method is const and still fills
// ownClass_, so that member has to stay mutable.
IntegrationClass& SolidWorksIntegration::cls() const {
    // The test keeps later calls on the same class. Making a new one each time would destroy the
    // old one, leaving references given out earlier dangling and dropping whatever had been added
    // to it. The null stands where the shared class passes its function for making objects.
    if (!ownClass_) ownClass_ = std::make_unique<IntegrationClass>("SolidWorksIntegration", &integrationClass(), nullptr);
    return *ownClass_;
}

// Builds the shared table of callable names. Each row gives a name, its parameters in call order
// with the default where there is one, and a lambda that turns the arguments into C++ types, calls
// the method and wraps the answer. Arguments are read by position: a[0] is the first parameter
// listed. A parameter put in the middle of a row therefore shifts the later ones, and their
// indices in that lambda must move with it. getReplaceComp, for example, reads its configuration
// as a[5], the sixth name.
IntegrationClass& SolidWorksIntegration::integrationClass() {
    using namespace tessarix::registration;  // obj, str, yes, of, none
    // Fixes the class the rows work on, so that `i` is a SolidWorksIntegration in their lambdas.
    // It is static so that the lambda below, which captures nothing, can use it. A routine's
    // lambda takes the object and the arguments and has to return something in each case: none()
    // where the method itself has no answer.
    static constexpr auto fn = routine<SolidWorksIntegration>;
    // A property's lambda takes the object alone. A method whose arguments callers by name should
    // be able to set, even optional ones, is registered as a routine instead, as getFileExtension
    // is.
    static constexpr auto prop = property<SolidWorksIntegration>;
    // Filled by a lambda that runs on the first call only. C++ makes other threads wait until it
    // is done, so no caller gets a half-filled table. Nothing run from inside the lambda may call
    // integrationClass(), since entering the initialisation of a static again from within itself
    // is undefined behaviour.
    static IntegrationClass* cls = [] {
        // Allocated once and not deleted, so the reference given out stays valid until the process
        // ends. The class that cls() makes for an object relies on this, as it is given this
        // address as its parent. The last argument makes a fresh SolidWorksIntegration whenever it
        // is called.
        auto* c = new IntegrationClass("SolidWorksIntegration", &TemplateIntegration::templateClass(),
                                       [] { return std::make_unique<SolidWorksIntegration>(); });
        // The shared default for flags, which the lambdas read with yes, for optional documents,
        // which they read with obj, and for values passed on as they are, such as a configuration
        // name. It appears in the parameter lists only: the rows' lambdas capture nothing and
        // cannot see it.
        const Value no = false;
        // ---- attach and lifecycle
        c->routine("setEditor", {{"editorObject", no}, {"editorCLSID", no}},
                   fn([](auto& i, auto& a) { i.setEditor(obj(a[0]), a.v(1)); return none(); }))
            .routine("SetWorkingDirectory", {"filename"}, fn([](auto& i, auto& a) { i.SetWorkingDirectory(str(a[0])); return none(); }))
            .routine("SetUserDirectory", {"filename"}, fn([](auto& i, auto& a) { i.SetUserDirectory(str(a[0])); return none(); }))
            .routine("GetRibbonStatus", {"ribbonName"}, fn([](auto&, auto& a) { return Any(GetRibbonStatus(str(a[0]))); }))
            .property("Hwnd", prop([](auto& i) { return Any(Value(i.Hwnd())); }))
            .property("_now", prop([](auto&) { return Any(Value(SolidWorksIntegration::_now())); }))
            .routine("runCommand", {"integerParam", {"window_name", "Fennix"}}, fn([](auto& i, auto& a) {
                         // An integerParam that is not a number becomes 0, and the command is
                         // still run with that 0 rather than refused. The word template is needed
                         // because the type of `a` is open in a generic lambda: without it the
                         // compiler would read the < after get as less-than.
                         i.runCommand(a.v(0).is_number() ? a.v(0).template get<long long>() : 0, str(a[1]));
                         return none();
                     }))
            .routine("openFileByWindow", {"curr_file_name", {"filter_string", ""}, {"window_title", "Open"}},
                     fn([](auto& i, auto& a) { return Any(i.openFileByWindow(str(a[0]), str(a[1]), str(a[2]))); }))
            .routine("setActiveLayoutNewModel", {"newRefModel"}, fn([](auto& i, auto& a) { return Any(i.setActiveLayoutNewModel(str(a[0]))); }))
            .routine("SetCurrentName", {"FileName"}, fn([](auto& i, auto& a) { i.SetCurrentName(a.v(0)); return none(); }))
            .routine("_execSaveAs", {"FileName"}, fn([](auto& i, auto& a) { return Any(i._execSaveAs(str(a[0]))); }))
            .routine("_setCurrentName", {"FileName"}, fn([](auto& i, auto& a) { return Any(Value(i._setCurrentName(str(a[0])))); }))
            .routine("replaceReferenceModel", {"oldModelPath", "newModelPath", {"activeDocPath", Value()}}, fn([](auto& i, auto& a) {
                         // With an empty activeDocPath the method works on the active document and
                         // replaces oldModelPath. With a path it activates that drawing and takes
                         // the old model from the first one the drawing lists, so the oldModelPath
                         // given here is then not used. It throws before closing any of the three
                         // files when one of them is open with unsaved changes, and it also throws
                         // when SolidWorks does not carry out the replacement. After a replacement
                         // the root document is opened again.
                         i.replaceReferenceModel(str(a[0]), str(a[1]), str(a[2]));
                         return none();
                     }))
            // ---- active document and kinds
            .property("_activeDocument", prop([](auto& i) { return of(i._activeDocument()); }))
            .property("ActiveDocument", prop([](auto& i) { return of(i._activeDocument()); }))
            .property("IsModel", prop([](auto& i) { return Any(Value(i.IsModel())); }))
            .routine("_isModel", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isModel(obj(a[0])))); }))
            .routine("_isAssembly", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isAssembly(obj(a[0])))); }))
            .routine("_isPart", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isPart(obj(a[0])))); }))
            .routine("_isDrawing", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._isDrawing(obj(a[0])))); }))
            .routine("_isLayout", {"doc"}, fn([](auto& i, auto& a) { return Any(Value(i._isLayout(obj(a[0])))); }))
            .routine("_IsLocal", {"document"}, fn([](auto& i, auto& a) { return Any(i._IsLocal(obj(a[0]))); }))
            .property("isAssembly", prop([](auto& i) { return Any(Value(i.isAssembly())); }))
            .property("Is2D", prop([](auto& i) { return Any(Value(i.Is2D())); }))
            .property("IsLayout", prop([](auto& i) { return Any(Value(i.IsLayout())); }))
            .property("IsLocal", prop([](auto& i) { return Any(i.IsLocal()); }))
            .property("HasToBeSaved", prop([](auto& i) { return Any(Value(i.HasToBeSaved())); }))
            .property("ModelFromLayout", prop([](auto& i) { return Any(i.ModelFromLayout()); }))
            .property("GetModelOfLayout", prop([](auto& i) { return Any(i.GetModelOfLayout()); }))
            .property("DerivedFromModel", prop([](auto& i) { return Any(i.DerivedFromModel()); }))
            .property("RootFileName", prop([](auto& i) { return Any(Value(i.RootFileName())); }))
            .routine("getActiveExtention", {}, fn([](auto& i, auto&) { return Any(Value(i.getActiveExtention())); }))
            .routine("getFileExtension", {{"objDocument", no}}, fn([](auto& i, auto& a) { return Any(i.getFileExtension(obj(a[0]))); }))
            .routine("renameActiveFile", {"newFileName"}, fn([](auto& i, auto& a) { i.renameActiveFile(str(a[0])); return none(); }))
            // ---- configurations
            .property("IsDefaultConfiguration", prop([](auto& i) { return Any(Value(i.IsDefaultConfiguration())); }))
            .property("_getSavedConfigurationName", prop([](auto& i) { return Any(Value(i._getSavedConfigurationName())); }))
            .routine("_setSavedConfigurationName", {"configurationName"},
                     fn([](auto& i, auto& a) { i._setSavedConfigurationName(str(a[0])); return none(); }))
            .routine("_activeConfiguration", {{"modelDoc2", no}}, fn([](auto& i, auto& a) { return Any(Value(i._activeConfiguration(obj(a[0])))); }))
            .routine("getOldestConfiguration", {{"getConfigId", no}}, fn([](auto& i, auto& a) { return Any(i.getOldestConfiguration(yes(a[0]))); }))
            .property("GetCurrentConfiguration", prop([](auto& i) { return Any(Value(i.GetCurrentConfiguration())); }))
            .routine("setConfiguration", {"configuration_name"}, fn([](auto& i, auto& a) { return Any(Value(i.setConfiguration(str(a[0])))); }))
            .routine("getActiveConfigurationName", {"compDef"},
                     fn([](auto& i, auto& a) { return Any(Value(i.getActiveConfigurationName(obj(a[0])))); }))
            .routine("getAllConfigurations", {{"modelDoc", no}}, fn([](auto& i, auto& a) { return Any(i.getAllConfigurations(obj(a[0]))); }))
            .routine("rebuild", {}, fn([](auto& i, auto&) { i.rebuild(); return none(); }))
            .routine("rebuildDocument", {{"document", Value()}}, fn([](auto& i, auto& a) { i.rebuildDocument(obj(a[0])); return none(); }))
            // ---- current entity and names
            .property("_getCurrentEnt", prop([](auto& i) { return of(i._getCurrentEnt()); }))
            .routine("GetCurrent", {{"selectedItem", no}}, fn([](auto& i, auto& a) { return of(i.GetCurrent(yes(a[0]))); }))
            .property("GetRealFileName", prop([](auto& i) { return Any(Value(i.GetRealFileName())); }))
            .property("GetCurrentFileName", prop([](auto& i) { return Any(Value(i.GetCurrentFileName())); }))
            .routine("GetNewFileName", {"DocName"}, fn([](auto& i, auto& a) { return Any(Value(i.GetNewFileName(str(a[0])))); }))
            .routine("_getNameByFile", {"fileName"}, fn([](auto&, auto& a) { return Any(Value(_getNameByFile(str(a[0])))); }))
            .property("_getVersion", prop([](auto& i) { return Any(Value(i._getVersion())); }))
            .routine("_getFileNameByDoc", {"modelDoc2"}, fn([](auto& i, auto& a) { return Any(Value(i._getFileNameByDoc(obj(a[0])))); }))
            .routine("_getPartNameByDef", {"compDef"}, fn([](auto& i, auto& a) { return Any(Value(i._getPartNameByDef(obj(a[0])))); }))
            .routine("ReferenceName", {"compDef"}, fn([](auto& i, auto& a) { return Any(Value(i.ReferenceName(obj(a[0])))); }))
            .routine("_getDocExteFromType", {"modelDoc2"}, fn([](auto& i, auto& a) { return Any(i._getDocExteFromType(obj(a[0]))); }))
            .routine("_components", {{"rootComponent2", no}}, fn([](auto& i, auto& a) { return Any::objects(i._components(obj(a[0]))); }))
            .routine("_componentStructure", {{"iComponent2", no}},
                     fn([](auto& i, auto& a) { return Any::objects(i._componentStructure(obj(a[0]))); }))
            .routine("_getChildComponent", {{"modelDoc2", no}}, fn([](auto& i, auto& a) { return Any::objects(i._getChildComponent(obj(a[0]))); }))
            .routine("isCuttedItem", {"doc"}, fn([](auto& i, auto& a) { return Any(Value(i.isCuttedItem(obj(a[0])))); }))
            .routine("Populate", {"checkAttrs", "compDef"}, fn([](auto& i, auto& a) { return Any(i.Populate(map(a[0]), obj(a[1]))); }))
            .routine("getSelectedFiles", {}, fn([](auto& i, auto&) { return Any(i.getSelectedFiles()); }))
            // ---- the component tree without properties
            .routine("FirstDocLevelId", {"fileName"}, fn([](auto& i, auto& a) {
                         // Only the ids are answered here, as a flat list; FirstLevelId is the row
                         // that gives the components together with theirs. No ids give an empty
                         // list and not null, as the array is made before the loop.
                         Value ids = Value::array();
                         for (const auto& id : i.FirstDocLevelId(str(a[0]))) ids.push_back(id);
                         return Any(ids);
                     }))
            .routine("TreeStructure", {{"getReadonlyModified", no}}, fn([](auto& i, auto& a) {
                         // The method is called once and both places of the answer come from that
                         // one result, so that the components and the value beside them belong to
                         // the same reading of the tree. The second part goes into the answer as
                         // it is, while firstLevel has to gather its ids into an array first.
                         const auto tree = i.TreeStructure(yes(a[0]));
                         return Any::list({Any::objects(tree.first), Any(tree.second)});
                     }))
            .routine("FirstLevelId", {"fileName"}, fn([](auto& i, auto& a) { return (firstLevel(i.FirstLevelId(str(a[0])))); }))
            .routine("_getLevelId", {{"fileName", no}}, fn([](auto& i, auto& a) { return (firstLevel(i._getLevelId(str(a[0])))); }))
            .routine("_getDocFirstLevel", {"modelDoc2", {"Action", no}},
                     fn([](auto& i, auto& a) { return (firstLevel(i._getDocFirstLevel(obj(a[0]), yes(a[1])))); }))
            .property("GetAllReferenced", prop([](auto& i) { return Any(i.GetAllReferenced()); }))
            // ---- drawing views and their models
            .property("_getViewFromCurrentModel", prop([](auto& i) { return Any::objects(i._getViewFromCurrentModel()); }))
            .routine("_getViewFromModelModel", {"doc"}, fn([](auto& i, auto& a) { return Any::objects(i._getViewFromModelModel(obj(a[0]))); }))
            .routine("_getComponentObjFromViews", {{"objoc", Value()}},
                     fn([](auto& i, auto& a) { return Any::objects(i._getComponentObjFromViews(obj(a[0]))); }))
            .routine("_getModelDocObjFromViews", {{"objoc", Value()}}, fn([](auto& i, auto& a) {
                         // One call supplies both lists, the model documents and the texts that go
                         // with them. Two separate calls would do the work twice and could give
                         // lists that no longer match if the drawing changed in between. A caller
                         // who needs just one list has the properties _getModelDocFromViews and
                         // _getModelDocNameFromViews.
                         const auto models = i._getModelDocObjFromViews(obj(a[0]));
                         return Any::list({Any::objects(models.first), Any(texts(models.second))});
                     }))
            .property("_getModelDocFromViews", prop([](auto& i) { return Any::objects(i._getModelDocFromViews()); }))
            .property("_getModelDocNameFromViews", prop([](auto& i) { return Any(texts(i._getModelDocNameFromViews())); }))
            // ---- file references
            .routine("getAllFileReferences", {"oiDoc"}, fn([](auto& i, auto& a) { return Any(i.getAllFileReferences(obj(a[0]))); }))
            .routine("_resolvedDependencies", {"modelDoc2"}, fn([](auto& i, auto& a) {
                         // Answered as a dictionary from name to path. Because each path is
                         // assigned through out[name], a name that came twice would keep the later
                         // path. Without dependencies the answer is {} and not null.
                         Value out = Value::object();
                         for (const auto& [name, path] : i._resolvedDependencies(obj(a[0]))) out[name] = path;
                         return Any(out);
                     }))
            .routine("_getDerivedModel", {"modelDoc2", {"recurse", no}},
                     fn([](auto& i, auto& a) { return Any(texts(i._getDerivedModel(obj(a[0]), yes(a[1])))); }))
            .routine("DataStructure", {{"iComponent2", no}}, fn([](auto& i, auto& a) { return Any(i.DataStructure(obj(a[0]))); }))
            // ---- the FeatureManager tree through the selection
            .routine("selectComponentByNameFolder", {"parentFolderName", "componentReference"},
                     fn([](auto& i, auto& a) { return Any(Value(i.selectComponentByNameFolder(str(a[0]), str(a[1])))); }))
            .routine("mark_tag", {"componentName", "componentTag"}, fn([](auto& i, auto& a) { i.mark_tag(str(a[0]), str(a[1])); return none(); }))
            .routine("getFolder", {"folderName"}, fn([](auto& i, auto& a) {
                         // When the method gives a null object, the test turns it into none(), so
                         // that a caller by name can check the answer itself and is not handed a
                         // wrapper around nothing.
                         const CadObject folder = i.getFolder(str(a[0]));
                         return folder ? Any(folder) : none();
                     }))
            .routine("selectChildrenElement", {"objParent", "objName"},
                     fn([](auto& i, auto& a) { i.selectChildrenElement(obj(a[0]), str(a[1])); return none(); }))
            .routine("getChildElements", {"objParent", "objName", {"first", no}},
                     fn([](auto& i, auto& a) { return Any::objects(i.getChildElements(obj(a[0]), str(a[1]), yes(a[2]))); }))
            .routine("removeOccourance", {"componentName", "componentTag"},
                     fn([](auto& i, auto& a) { i.removeOccourance(str(a[0]), str(a[1])); return none(); }))
            .routine("getReplaceCompByRef", {"componentReference", "filePathToReplace", {"configuration", "Default"}},
                     fn([](auto& i, auto& a) { return Any(Value(i.getReplaceCompByRef(a.v(0), str(a[1]), str(a[2])))); }))
            .routine("getReplaceComp",
                     {"componentName", "componentTag", "filePathToReplace", "nameIn", "newCompName", {"configuration", "Default"}},
                     fn([](auto& i, auto& a) { return Any(Value(i.getReplaceComp(str(a[0]), str(a[1]), str(a[2]), str(a[5])))); }))
            .routine("ResetCurrentTop", {}, fn([](auto& i, auto&) { i.ResetCurrentTop(); return none(); }))
            .routine("SetCurrent", {"oid"}, fn([](auto& i, auto& a) { i.SetCurrent(a.v(0)); return none(); }))
            // ---- property reading
            .routine("GetProperties", {{"swUnknownObject", Value()}, {"cleanProperties", no}, {"getTuple", no}},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties(a[0], yes(a[1]), yes(a[2]))); }))
            .routine("GetProperties2",
                     {"modelDoc2", {"configurationName", no}, {"writePropsInDocumentTab", no}, {"exclude_bom", no},
                      {"link_kind", "HiTree"}, {"getTuple", true}},
                     fn([](auto& i, auto& a) {
                         // The default stands in two places for two cases: the parameter list
                         // supplies HiTree when link_kind is left out, and this line supplies it
                         // when the caller passes null or something else that is not a text. A
                         // change to one has to be made to the other as well, and likewise in the
                         // getSuitableFileProps row, or the same omission gives different links.
                         const std::string kind = a.v(4).is_string() ? a.v(4).template get<std::string>() : "HiTree";
                         // The configuration is handed on as the plain value it came as, so that
                         // the method can still tell false, the default, from a text; turned into
                         // a text here, the difference could be lost. When getTuple is left out it
                         // is true in this row but false in GetProperties, so the two do not ask
                         // for the same form of answer.
                         return Any(i.GetProperties2(obj(a[0]), a[1].value(), yes(a[3]), kind, yes(a[5])));
                     }))
            .routine("GetProperties3", {"config_name", "getTuple"},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties3(a[0].value(), yes(a[1]))); }))
            .routine("GetProperties2ByPath", {"file_path", {"configurationName", no}, {"getTuple", true}},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties2ByPath(str(a[0]), a[1].value(), yes(a[2]))); }))
            .routine("getSuitableFileProps", {"ret", {"exclude_bom", no}, {"link_kind", "HiTree"}},
                     fn([](auto& i, auto& a) {
                         // `ret` goes through map, so something other than a dictionary is taken
                         // as an empty one. What map returns is a temporary made for this call,
                         // and the caller therefore has to use the answer of the routine and
                         // cannot count on finding a change in the dictionary passed in. The link
                         // kind falls back to HiTree in the same way as in GetProperties2.
                         return Any(i.getSuitableFileProps(map(a[0]), yes(a[1]), a.v(2).is_string() ? a.v(2).template get<std::string>() : "HiTree"));
                     }))
            .routine("getDocExteFromDocType", {"doc_type"}, fn([](auto&, auto& a) { return Any(getDocExteFromDocType(str(a[0]))); }))
            .routine("_getDocType", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i._getDocType(obj(a[0])))); }))
            .routine("_get_integration_props", {"documentObject"}, fn([](auto& i, auto& a) { return Any(i._get_integration_props(obj(a[0]))); }))
            .routine("checkPkgFiles", {"props"}, fn([](auto& i, auto& a) {
                         // The dictionary is held under a name for the length of the call.
                         // Whatever the method writes into it ends with this lambda, so the caller
                         // learns the outcome from the returned value alone. As map is used, a
                         // `props` that is not a dictionary is checked as an empty one.
                         Value props = map(a[0]);
                         return Any(i.checkPkgFiles(props));
                     }))
            .property("_getModelConfFromViews", prop([](auto& i) {
                // Each entry joins a CAD object to a text, which a JSON array cannot hold. The
                // outer list and the pairs are therefore made of Any, where rows with plain
                // answers make do with a Value.
                std::vector<Any> views;
                // Each pair becomes a list of its own, document first and configuration second, in
                // the order the method gives them. Nothing is merged here: if the method lists one
                // model twice with the same configuration, the caller gets two equal entries.
                for (const auto& [doc, configuration] : i._getModelConfFromViews()) views.push_back(Any::list({Any(doc), Any(Value(configuration))}));
                // The vector is moved because it is not used again; without the move, all the
                // pairs in it would be copied into the list.
                return Any::list(std::move(views));
            }))
            .routine("checkReadonlyFileName", {"file_path"}, fn([](auto&, auto& a) { return Any(Value(checkReadonlyFileName(str(a[0])))); }))
            .routine("_getValueProp", {"className", "value"}, fn([](auto& i, auto& a) { return Any(i._getValueProp(str(a[0]), a.v(1))); }))
            .routine("GetFileData", {"oiModelDoc"}, fn([](auto& i, auto& a) { return Any(i.GetFileData(obj(a[0]))); }))
            .routine("ReadRelProperties", {{"ent", Value()}}, fn([](auto& i, auto& a) { return Any(i.ReadRelProperties(obj(a[0]))); }))
            .routine("_getProperties", {"modelDoc2", "exitArray", {"getTuple", no}},
                     fn([](auto& i, auto& a) { return Any(i._getProperties(obj(a[0]), map(a[1]), yes(a[2]))); }))
            .routine("_cleanProperties", {"modelDoc2"}, fn([](auto& i, auto& a) { i._cleanProperties(obj(a[0])); return none(); }))
            // ---- property writing
            .routine("SetPropertyValues", {"propsDict", {"docObj", Value()}},
                     fn([](auto& i, auto& a) { i.SetPropertyValues(map(a[0]), obj(a[1])); return none(); }))
            .routine("SetSelectPropertyValues", {"comp_props", "doc_props", {"selectedItem", no}, {"configurationName", ""}},
                     fn([](auto& i, auto& a) { i.SetSelectPropertyValues(map(a[0]), map(a[1]), yes(a[2]), str(a[3])); return none(); }))
            .routine("SetPropertyValuesToDocument", {"docFilePath", "attribs"},
                     fn([](auto& i, auto& a) { i.SetPropertyValuesToDocument(str(a[0]), map(a[1])); return none(); }))
            .routine("SetPropertyValuesToDocumentConfiguration", {"docFilePath", "comp_props", "doc_props", {"configurationName", ""}},
                     fn([](auto& i, auto& a) {
                         // The two dictionaries are kept apart, comp_props before doc_props. Both
                         // are read with map, so nothing here notices if a caller swaps them, and
                         // a wrong type in either place arrives as an empty dictionary. The
                         // method's result is passed back, whereas SetPropertyValuesToDocument
                         // always answers none(), so this is the row to use when the caller needs
                         // an answer about the writing.
                         return Any(Value(i.SetPropertyValuesToDocumentConfiguration(str(a[0]), map(a[1]), map(a[2]), str(a[3]))));
                     }))
            .routine("getValueType", {"value"}, fn([](auto&, auto& a) { return Any(Value(getValueType(a.v(0)))); }))
            .routine("getSWPropType", {"pyType", "val"}, fn([](auto& i, auto& a) {
                         // The method's pair is taken apart and answered as a two-place array,
                         // code first. The value comes back beside the code, so a caller should
                         // carry on with the value from the answer and not with the one it passed
                         // in, since the two belong together.
                         const auto [code, value] = i.getSWPropType(str(a[0]), a.v(1));
                         return Any(Value::array({code, value}));
                     }))
            .routine("_propManagerAddProp", {"propManager", "propertyName", "propertyType", "propertyVal"}, fn([](auto& i, auto& a) {
                         // Here the type stands before the value, the reverse of _assignProp and
                         // _writeProperty, so arguments cannot be carried over from those calls in
                         // the same order. All arguments are converted before the method is
                         // entered: a propertyType that is not a whole number throws while the
                         // property manager is still untouched. The value is not converted and
                         // keeps the type the caller gave it.
                         i._propManagerAddProp(obj(a[0]), str(a[1]), type(a[2]), a.v(3));
                         return none();
                     }))
            .routine("writeFeatureProps", {"swFeat", "attribs"}, fn([](auto& i, auto& a) {
                         // The attributes are read with map, so null or a text in their place
                         // gives the method an empty dictionary and no error. The row answers
                         // none() in any case that does not throw, which means that the caller
                         // cannot see from the answer how many attributes were written.
                         i.writeFeatureProps(obj(a[0]), map(a[1]));
                         return none();
                     }))
            .routine("_setProp", {"ent", "className", "value", {"configurationName", ""}}, fn([](auto& i, auto& a) {
                         // The one writer of a single property here that takes no type from the
                         // caller. The value is passed on as it came, so that a number, a boolean
                         // and a text still differ when the method gets it; turning it into a text
                         // at this point would take that away. An empty configurationName is the
                         // default.
                         i._setProp(obj(a[0]), str(a[1]), a.v(2), str(a[3]));
                         return none();
                     }))
            .routine("_assignProp", {"modelDoc2", "propertyName", "propertyVal", "propertyType", {"configurationName", ""}},
                     fn([](auto& i, auto& a) {
                         // The value is the third argument and the type the fourth. For a property
                         // Mass with value 2.5 and type 5, swCustomInfoDouble, type(a[3]) gives 5.
                         // With the two swapped, type meets 2.5 and throws before the document is
                         // touched. A swap of two whole numbers, such as value 7 and type 3, is
                         // not noticed: the property would then be handed on with value 3 and type
                         // 7.
                         i._assignProp(obj(a[0]), str(a[1]), a.v(2), type(a[3]), str(a[4]));
                         return none();
                     }))
            .routine("_writeProperty", {"modelDoc2", "propertyName", "propertyVal", "propertyType", {"activeConfiguration", ""}},
                     fn([](auto& i, auto& a) {
                         // The order is that of _assignProp, value before type, and the same check
                         // of the type applies. The last parameter is called activeConfiguration
                         // here and configurationName there. That matters to callers who pass
                         // arguments by name; for the lambda the place alone counts, and it is the
                         // fifth in both rows.
                         i._writeProperty(obj(a[0]), str(a[1]), a.v(2), type(a[3]), str(a[4]));
                         return none();
                     }))
            .routine("_getProp", {"entityDocument", "propName"}, fn([](auto& i, auto& a) { return Any(i._getProp(obj(a[0]), str(a[1]))); }))
            .routine("_checkProperty", {"entityDocument", "propertyName"},
                     fn([](auto& i, auto& a) { return Any(i._checkProperty(obj(a[0]), str(a[1]))); }))
            .routine("setActiveDocumentProperty", {"patameterDict", {"compName", ""}},
                     fn([](auto& i, auto& a) { i.setActiveDocumentProperty(map(a[0])); return none(); }))
            .routine("deleteClassPropertyFromDocument", {"DELETE_PROP_CLASS_2D"},
                     fn([](auto& i, auto& a) { i.deleteClassPropertyFromDocument(a.v(0)); return none(); }))
            // ---- structure
            .routine("readAssemlblyStructure",
                     {"saveCutListRawMaterialBom", "skipCADReadonlyFileStructure", {"level", "ALL"}, {"summarize", true}, {"bomPhantom", no},
                      {"withInstanceName", no}},
                     fn([](auto& i, auto& a) {
                         // A level that is left out is ALL and passes the test. Null, a number or
                         // a boolean is refused with a TypeError, in contrast to link_kind in the
                         // property rows, where a wrong type quietly becomes the default. The test
                         // has to come before the get below it, and it ends the call before any of
                         // the structure is read.
                         if (!a.v(2).is_string()) throw tessarix::TypeError("level must be a text");
                         // saveCutListRawMaterialBom and bomPhantom are handed on as the values
                         // they came as, while the other three switches are reduced to a boolean
                         // with yes. Whoever changes one of these two to a plain flag has to
                         // change the method's parameter too, because the method receives a Value
                         // there.
                         return Any(i.readAssemlblyStructure(a.v(0), yes(a[1]), a.v(2).template get<std::string>(), yes(a[3]), a.v(4), yes(a[5])));
                     }))
            .routine("readAssemblyStructure",
                     {{"activeDocument", Value()}, {"previewFromCAD", true}, {"onlyFirstLevel", no}, {"getRelated2D", no},
                      {"conversionDict", Value::object()}, {"summarizeBom", no}, {"getPdf2D", no}},
                     fn([](auto& i, auto& a) { return Any(i.readAssemblyStructure(obj(a[0]), yes(a[2]), yes(a[5]))); }))
            .routine("readAllStructure",
                     {{"previewFromCAD", true}, {"onlyFirstLevel", no}, {"rawInBom", no}, {"getRelated2D", no}, {"getPdf2D", no},
                      {"conversionDict", Value::object()}, {"summarizeBom", no}},
                     fn([](auto& i, auto& a) { return Any(i.readAllStructure(yes(a[1]), yes(a[2]), yes(a[6]), yes(a[0]), yes(a[4]), yes(a[3]))); }))
            .routine("recursiveRawComponents", {"doc", "previewFromCAD", "createBomFlag"},
                     fn([](auto& i, auto& a) { return Any(i.recursiveRawComponents(obj(a[0]), yes(a[1]), yes(a[2]))); }))
            .routine("_getReferredDocs", {"objDocument", {"toBeClosed", Value::array()}}, fn([](auto& i, auto& a) {
                         // A caller by name never gets the paths opened for it: they are closed again
                         // once the documents are answered, as the part read closes its own.
                         std::vector<std::string> opened;
                         // The order of the steps counts: this call fills `opened`, so closing can
                         // only follow it, and the documents are wrapped in `found` first because
                         // the answer is returned after the loop. The list is a local one, so a
                         // caller's toBeClosed is not added to. When the method opened nothing,
                         // the loop has nothing to do and no document is closed.
                         Any found = Any::objects(i._getReferredDocs(obj(a[0]), opened));
                         for (const auto& path : opened) i.Close(path);
                         return found;
                     }))
            .routine("_getReferredModels", {{"activeDoc", Value()}}, fn([](auto& i, auto& a) { return Any::objects(i._getReferredModels(obj(a[0]))); }))
            .routine("readPartStructure",
                     {{"activeDocument", Value()}, {"previewFromCAD", true}, {"rawInBom", no}, {"getRelated2D", no}, {"getPdf2D", no}},
                     fn([](auto& i, auto& a) { return Any(i.readPartStructure(obj(a[0]), yes(a[2]), yes(a[3]), yes(a[4]))); }))
            .routine("read2dStructure",
                     {{"activeDocument", Value()}, {"previewFromCAD", true}, {"onlyFirstLevel", no}, {"getPdf2D", no},
                      {"conversionDict", Value::object()}},
                     fn([](auto& i, auto& a) { return Any(i.read2dStructure(obj(a[0]), yes(a[1]), yes(a[2]), yes(a[3]))); }))
            .property("active3dFromLayout", prop([](auto& i) { return Any(i.active3dFromLayout()); }))
            .routine("getWhereUsedStructure", {{"modelDoc", no}},
                     fn([](auto& i, auto& a) { return Any(i.getWhereUsedStructure(obj(a[0]))); }))
            .routine("updateQty", {"outDict", "childPath"}, fn([](auto&, auto& a) {
                         Value outDict = a.v(0);
                         updateQty(outDict, str(a[1]));
                         return none();
                     }))
            .routine("hookLevelStructure", {"activeDocument", "rootPart"},
                     fn([](auto& i, auto& a) { i.hookLevelStructure(obj(a[0]), obj(a[1])); return none(); }))
            // ---- documents
            .routine("GetOpenedFile", {"fileName"}, fn([](auto& i, auto& a) { return of(i.GetOpenedFile(str(a[0]))); }))
            .routine("GetOpenedFileStatus", {"fileName", {"activateDocument", no}}, fn([](auto& i, auto& a) {
                         // The answer always has two places, the document and the flag, even when
                         // there is no document, so that callers can unpack it without looking at
                         // its length first. GetOpenedFile is the row for callers who want the
                         // document alone. The document is not activated unless activateDocument
                         // is passed as true.
                         const auto [doc, mustBeClose] = i.GetOpenedFileStatus(str(a[0]), yes(a[1]));
                         return Any::list({of(doc), Any(Value(mustBeClose))});
                     }))
            .routine("_checkifopened", {"fileName"}, fn([](auto& i, auto& a) { return of(i._checkifopened(str(a[0]))); }))
            .routine("OpenHidden", {"fileName"}, fn([](auto& i, auto& a) { return of(i.OpenHidden(str(a[0]))); }))
            .routine("_openHidden", {"fileName"}, fn([](auto& i, auto& a) { return of(i._openHidden(str(a[0]))); }))
            .routine("_open", {"fileName"}, fn([](auto& i, auto& a) { return of(i._open(str(a[0]))); }))
            .routine("_getDocTypeFromExtention", {"fileName"}, fn([](auto& i, auto& a) { return Any(Value(i._getDocTypeFromExtention(str(a[0])))); }))
            .routine("_checkimport", {"modelDoc2", "fileName"}, fn([](auto& i, auto& a) { return Any(Value(i._checkimport(obj(a[0]), str(a[1])))); }))
            .routine("_activateOiDocument", {"FileName"}, fn([](auto& i, auto& a) { return of(i._activateOiDocument(str(a[0]))); }))
            .routine("Open", {"fileName"}, fn([](auto& i, auto& a) { return Any(Value(i.Open(str(a[0])))); }))
            .routine("Close", {{"filePath", Value()}}, fn([](auto& i, auto& a) { i.Close(str(a[0])); return none(); }))
            .routine("closeFromName", {"filePath"}, fn([](auto& i, auto& a) { i.closeFromName(str(a[0])); return none(); }))
            .routine("closeAllDocument", {}, fn([](auto& i, auto&) { i.closeAllDocument(); return none(); }))
            .routine("getOpenedFiles", {}, fn([](auto& i, auto&) { return Any(i.getOpenedFiles()); }))
            .routine("Import", {"fileName"}, fn([](auto& i, auto& a) { return Any(Value(i.Import(str(a[0])))); }))
            .routine("RebuildRelations", {"fileName"}, fn([](auto& i, auto& a) { i.RebuildRelations(str(a[0])); return none(); }))
            .routine("Save", {}, fn([](auto& i, auto&) { i.Save(); return none(); }))
            .routine("SaveAS", {"newFilePath", {"saveAsCopy", no}}, fn([](auto& i, auto& a) { return Any(i.SaveAS(str(a[0]), yes(a[1]))); }))
            .routine("SaveAsByPath", {"oldFilePath", "newFilePath", {"references", Value()}},
                     fn([](auto& i, auto& a) { return Any(Value(i.SaveAsByPath(str(a[0]), str(a[1])))); }))
            .routine("ReplaceReferenceByPath", {"referencingPath", "oldModelPath", "newModelPath"},
                     fn([](auto& i, auto& a) { return Any(Value(i.ReplaceReferenceByPath(str(a[0]), str(a[1]), str(a[2])))); }))
            .routine("activateDocumentFromPath", {"fileName"},
                     fn([](auto& i, auto& a) { i.activateDocumentFromPath(str(a[0])); return none(); }))
            .routine("ActivateDocument", {"oiDocument"}, fn([](auto& i, auto& a) { return of(i.ActivateDocument(obj(a[0]))); }))
            .routine("openActivateComponentFromFile", {"filePath", {"save", no}},
                     fn([](auto& i, auto& a) { return Any(Value(i.openActivateComponentFromFile(str(a[0])))); }))
            .routine("isOpened", {"filePath"}, fn([](auto& i, auto& a) { return Any(Value(i.isOpened(str(a[0])))); }))
            .routine("GetOpenStatesByPaths", {"filePaths"}, fn([](auto& i, auto& a) { return Any(i.GetOpenStatesByPaths(a.v(0))); }))
            .routine("SetWritableByPaths", {"filePaths"}, fn([](auto& i, auto& a) { return Any(i.SetWritableByPaths(a.v(0))); }))
            .routine("isFileWritable", {{"activeDoc", Value()}}, fn([](auto& i, auto& a) { return Any(Value(i.isFileWritable(obj(a[0])))); }))
            .routine("SetChangedFile", {}, fn([](auto& i, auto&) { i.SetChangedFile(); return none(); }))
            .routine("SetUnchangedFile", {}, fn([](auto& i, auto&) { i.SetUnchangedFile(); return none(); }))
            .routine("SetReadOnlyState", {"value"}, fn([](auto& i, auto& a) { i.SetReadOnlyState(yes(a[0])); return none(); }))
            .routine("setSilentOperation", {"flag"}, fn([](auto&, auto& a) { setSilentOperation(a.v(0)); return none(); }))
            .routine("fixDocumentRelation", {"openFileName", {"rapairPack", Value::object()}},
                     fn([](auto&, auto& a) { return Any(Value(fixDocumentRelation(str(a[0]), a.v(1)))); }))
            // ---- previews, PDF
            .routine("SavePreview", {{"ComponentDef", Value()}, {"docObj", Value()}},
                     fn([](auto& i, auto& a) { return Any(Value(i.SavePreview(a[0].isObject() ? Value() : a.v(0), obj(a[1])))); }))
            .routine("getPdfFileName", {}, fn([](auto& i, auto&) { return Any(Value(i.getPdfFileName())); }))
            .routine("PrintPDF", {{"gspath", no}, {"docObj", Value()}}, fn([](auto& i, auto& a) { return Any(i.PrintPDF(obj(a[1]))); }))
            .routine("printPDFFromPath", {"file_path"}, fn([](auto& i, auto& a) { return Any(i.printPDFFromPath(str(a[0]))); }))
            // ---- the add-in's menus and toolbars
            .routine("InstallInterface", {"applicationMethods", {"environmentID", no}},
                     fn([](auto& i, auto& a) { i.InstallInterface(a.v(0)); return none(); }))
            .routine("UnInstallInterface", {}, fn([](auto& i, auto&) { i.UnInstallInterface(); return none(); }))
            .routine("_getIconsPath", {}, fn([](auto& i, auto&) {
                         // The method's empty optional is answered as false and not as null, so
                         // callers by name get either a folder text or false. The text is the
                         // first of the method's two candidate folders that was a directory at the
                         // time of the call. InstallInterface does not come through here: it tests
                         // the optional itself, and it adds neither menus nor toolbars when that
                         // is empty.
                         const auto folder = i._getIconsPath();
                         return Any(folder ? Value(*folder) : Value(false));
                     }))
            .routine("_createMenuBar", {"methodsList", "MainMenuName", "bitmapRootFolder"},
                     fn([](auto& i, auto& a) { i._createMenuBar(a.v(0), str(a[1]), str(a[2])); return none(); }))
            .routine("_createToolBar", {"methodsList", "MainMenuName", "bitmapRootFolder"},
                     fn([](auto& i, auto& a) { i._createToolBar(a.v(0), str(a[1]), str(a[2])); return none(); }))
            .routine("_getBitmaps", {"methodList", "localBitMap", "docTemplType"},
                     fn([](auto& i, auto& a) { return Any(texts(i._getBitmaps(a.v(0), str(a[1]), type(a[2])))); }))
            // ---- documents through the other PLM clients inside SolidWorks
            .routine("downloadSapFile", {"fileName", {"return_full_path", no}},
                     fn([](auto& i, auto& a) { return Any(i.downloadSapFile(str(a[0]), yes(a[1]))); }))
            .routine("downloadOdooFile", {"fileName", {"properties", Value()}},
                     fn([](auto& i, auto& a) { return Any(i.downloadOdooFile(str(a[0]), a.v(1))); }))
            .routine("uploadOdooFile", {"filePath"}, fn([](auto& i, auto& a) { i.uploadOdooFile(str(a[0])); return none(); }))
            .routine("_larkspanClientAddin", {}, fn([](auto& i, auto&) {
                         // Tested in the same way as in getFolder: a null object is answered as
                         // none(), and only an add-in that is really there is wrapped for the
                         // caller to use.
                         const CadObject addIn = i._larkspanClientAddin();
                         return addIn ? Any(addIn) : none();
                     }))
            .routine("_morvelClerk", {}, fn([](auto& i, auto&) { return Any(i._morvelClerk()); }))
            .routine("_morvelDownload", {"fileName"}, fn([](auto& i, auto& a) { return Any(i._morvelDownload(str(a[0]))); }))
            // ---- equations and macros
            .routine("setActiveDocumentParameters", {{"computedSpreadsheetVariable", Value::object()}},
                     fn([](auto& i, auto& a) { i.setActiveDocumentParameters(a.v(0)); return none(); }))
            .routine("callMacro", {"macro_name", "macro_path", "module_name"},
                     fn([](auto& i, auto& a) { return Any(i.callMacro(str(a[1]), str(a[2]), str(a[0]))); }));
        // Called when the last row is in place. A row added after this call would not yet be in
        // the class when walkMembers runs, so new rows belong in the chain above it.
        walkMembers(*c);
        return c;
    }();
    // The same object is returned on each call, so a row that one caller adds to it is there for
    // all the others. An addition meant for a single object goes to the class that cls() returns.
    return *cls;
}

}  // namespace kestro_cad_solidworks
