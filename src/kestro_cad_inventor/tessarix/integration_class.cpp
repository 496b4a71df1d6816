// The operations of the Inventor integration by name, with their parameters and defaults, as
// the CAD layer's bridge calls them.
#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "tessarix/errors.h"
#include "tessarix/registration.h"

namespace kestro_cad_inventor {

using tessarix::CallArgs;
using tessarix::Param;
using tessarix::TemplateIntegration;

namespace inventor_class_detail {

using namespace tessarix::registration;  // obj, str, yes, of, none
constexpr auto fn = tessarix::registration::routine<InventorIntegration>;
constexpr auto prop = tessarix::registration::property<InventorIntegration>;

}  // namespace inventor_class_detail

IntegrationClass& InventorIntegration::integrationClass() {
    using namespace inventor_class_detail;
    static IntegrationClass* cls = [] {
        auto* c = new IntegrationClass("InventorIntegration", &TemplateIntegration::templateClass(),
                                       [] { return std::make_unique<InventorIntegration>(); });
        const Value no = false;
        // ---- attach and lifecycle
        c->routine("SetWorkingDirectory", {"filename"}, fn([](auto& i, auto& a) { i.SetWorkingDirectory(str(a[0])); return none(); }))
            .routine("SetUserDirectory", {"filename"}, fn([](auto& i, auto& a) { i.SetUserDirectory(str(a[0])); return none(); }))
            .property("Hwnd", prop([](auto& i) { return Any(Value(i.Hwnd())); }))
            .routine("GetRibbonStatus", {"ribbonName"}, fn([](auto&, auto& a) { return Any(GetRibbonStatus(str(a[0]))); }))
            .property("IsReady", prop([](auto& i) { return Any(Value(i.IsReady())); }))
            .property("_now", prop([](auto&) { return Any(Value(_now())); }))
            // ---- active document and kinds
            .property("_activeDocument", prop([](auto& i) { return of(i._activeDocument()); }))
            .property("ActiveDocument", prop([](auto& i) { return of(i._activeDocument()); }))
            .property("IsModel", prop([](auto& i) { return Any(Value(i.IsModel())); }))
            .property("isAssembly", prop([](auto& i) { return Any(Value(i.isAssembly())); }))
            .property("Is2D", prop([](auto& i) { return Any(Value(i.Is2D())); }))
            .property("IsLayout", prop([](auto& i) { return Any(Value(i.IsLayout())); }))
            .property("HasToBeSaved", prop([](auto& i) { return Any(Value(i.HasToBeSaved())); }))
            .property("ModelFromLayout", prop([](auto& i) { return Any(i.ModelFromLayout()); }))
            .property("GetModelOfLayout", prop([](auto& i) {
                const Value models = i.ModelFromLayout();
                return Any(models.empty() ? Value("") : models[0]);
            }))
            .property("DerivedFromModel", prop([](auto& i) { return Any(i.DerivedFromModel()); }))
            .property("GetAllReferenced", prop([](auto& i) { return Any(i.GetAllReferenced()); }))
            .routine("RootFileName", {}, fn([](auto& i, auto&) { return Any(Value(i.RootFileName())); }))
            .routine("renameActiveFile", {"newFileName"}, fn([](auto& i, auto& a) { i.renameActiveFile(str(a[0])); return none(); }))
            .routine("getActiveExtention", {}, fn([](auto& i, auto&) { return Any(Value(i.getActiveExtention())); }))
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
            .routine("ReferenceName", {"compDef"}, fn([](auto& i, auto& a) { return Any(Value(i._getPartNameByDef(obj(a[0])))); }))
            .routine("Populate", {"checkAttrs", "compDef"},
                     fn([](auto& i, auto& a) { return Any(i.Populate(a.v(0).is_object() ? a.v(0) : Value::object(), obj(a[1]))); }))
            .routine("SetCurrent", {"oid"}, fn([](auto&, auto&) { return none(); }))
            .routine("getConfigID", {{"modelDoc", no}}, fn([](auto&, auto&) { return Any(Value(false)); }))
            .routine("getActiveConfigurationName", {"compDef"}, fn([](auto&, auto&) { return Any(Value("")); }))
            .property("IsLocal", prop([](auto&) { return Any(Value(false)); }))
            .property("IsDefaultConfiguration", prop([](auto&) { return Any(Value(true)); }))
            // ---- property reading
            .routine("GetProperties", {{"entityObject", Value()}, {"cleanProperties", no}, {"getTuple", no}},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties(a[0], yes(a[1]), yes(a[2]))); }))
            .routine("GetFileData", {"oiModelDoc"}, fn([](auto& i, auto& a) { return Any(i.GetProperties(a[0])); }))
            .routine("GetProperties2",
                     {"modelDoc2", {"configurationName", no}, {"writePropsInDocumentTab", no}, {"exclude_bom", no},
                      {"link_kind", "HiTree"}, {"isVirtual", no}, {"getTuple", true}},
                     fn([](auto& i, auto& a) {
                         const std::string kind = a.v(4).is_string() ? a.v(4).template get<std::string>() : "HiTree";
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
                         return Any(i.getSuitableFileProps(a.v(0), yes(a[1]), a.v(2).is_string() ? a.v(2).template get<std::string>() : "HiTree"));
                     }))
            .routine("checkPkgFiles", {"properties"}, fn([](auto& i, auto& a) { return Any(i.checkPkgFiles(a.v(0))); }))
            .routine("getRelationInfos", {"bom_indexes", "vals", {"counter", 1}},
                     fn([](auto&, auto& a) { return Any(getRelationInfos(a.v(0), a.v(1))); }))
            .routine("getSpecialPropName", {"propSetName", "intRef"},
                     fn([](auto&, auto& a) { return Any(Value(getSpecialPropName(str(a[0]), a.v(1).is_number() ? a.v(1).template get<long long>() : -1))); }))
            .routine("_cleanProperties", {"Document"}, fn([](auto&, auto&) {
                         LK_WARNING("_cleanProperties is not implemented for inventor integration");
                         return none();
                     }))
            // ---- property writing
            .routine("SetPropertyValues", {"attribs"}, fn([](auto& i, auto& a) { i.SetPropertyValues(a.v(0)); return none(); }))
            .routine("SetPropertyValuesToDocument", {"docFilePath", "attribs"},
                     fn([](auto& i, auto& a) { i.SetPropertyValuesToDocument(str(a[0]), a.v(1)); return none(); }))
            .routine("SetSelectPropertyValues", {"comp_props", "doc_props", {"selectedItem", no}, {"configurationName", ""}},
                     fn([](auto& i, auto& a) { i.SetSelectPropertyValues(a.v(0), a.v(1), yes(a[2])); return none(); }))
            .routine("SetPropertyValuesToDocumentConfiguration", {"docFilePath", "comp_props", "doc_props", {"configurationName", ""}},
                     fn([](auto& i, auto& a) {
                         return Any(Value(i.SetPropertyValuesToDocumentConfiguration(str(a[0]), a.v(1), a.v(2))));
                     }))
            .routine("_getProp", {"props", "propName"}, fn([](auto& i, auto& a) { return of(i._getProp(obj(a[0]), str(a[1]))); }))
            .routine("_getPropertyID", {"propertyName", "oPropSet"},
                     fn([](auto& i, auto& a) { return Any(i._getPropertyID(str(a[0]), obj(a[1]))); }))
            .routine("mass_update_prop", {"value_dict"}, fn([](auto& i, auto& a) { i.mass_update_prop(a.v(0)); return none(); }))
            // ---- structure
            .routine("readAssemlblyStructure",
                     {{"saveCutListRawMaterialBom", ""}, {"skipCADReadonlyFileStructure", no}, {"level", "ALL"}, {"summarize", true},
                      {"bomPhantom", no}, {"withInstanceName", no}},
                     fn([](auto& i, auto& a) {
                         if (!a.v(2).is_string()) throw tessarix::TypeError("level must be a text");
                         return Any(i.readAssemlblyStructure(a.v(0), yes(a[1]), a.v(2).template get<std::string>(), yes(a[3]),
                                                             a.v(4), yes(a[5])));
                     }))
            .routine("getLevelStructure",
                     {"partOccurrence", {"saveCutListRawMaterialBom", ""}, {"skipCADReadonlyFileStructure", no}, {"summarize", true},
                      {"bomPhantom", no}, {"level", "ALL"}, {"withInstanceName", no}},
                     fn([](auto& i, auto& a) {
                         return Any(i.getLevelStructure(obj(a[0]) ? obj(a[0]) : i._activeDocument(), a.v(1), yes(a[2]), yes(a[3]),
                                                        a.v(4), a.v(5).is_string() ? a.v(5).template get<std::string>() : "ALL",
                                                        yes(a[6])));
                     }))
            .routine("getBomIndexesFromTable", {}, fn([](auto& i, auto&) { return Any(i.getBomIndexesFromTable()); }))
            .property("active3dFromLayout", prop([](auto& i) { return Any(i.active3dFromLayout()); }))
            .routine("getSelectedFiles", {}, fn([](auto& i, auto&) { return Any(i.getSelectedFiles()); }))
            .routine("DataStructure", {{"componentOccurrence", no}},
                     fn([](auto& i, auto& a) { return Any(i.DataStructure(obj(a[0]))); }))
            .routine("FirstDocLevelId", {"fileName"}, fn([](auto& i, auto& a) { return Any(i.FirstDocLevelId(str(a[0]))); }))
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
            // ---- documents
            .routine("GetOpenedFile", {"fileName"}, fn([](auto& i, auto& a) { return of(i._checkifopened(str(a[0]))); }))
            .routine("_checkifopened", {"fileName"}, fn([](auto& i, auto& a) { return of(i._checkifopened(str(a[0]))); }))
            .routine("_openHidden", {"fileName"}, fn([](auto& i, auto& a) { return of(i._open(str(a[0]))); }))
            .routine("OpenHidden", {"fileName", {"Silent", no}}, fn([](auto& i, auto& a) { return of(i._open(str(a[0]))); }))
            .routine("Open", {"fileName", {"Silent", no}}, fn([](auto& i, auto& a) { return Any(Value(i.Open(str(a[0])))); }))
            .routine("Close", {{"filePath", ""}}, fn([](auto& i, auto& a) { i.Close(str(a[0])); return none(); }))
            .routine("CloseAll", {}, fn([](auto& i, auto&) { i.CloseAll(); return none(); }))
            .routine("closeFromName", {"filePath"}, fn([](auto& i, auto& a) { i.Close(str(a[0])); return none(); }))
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
            .routine("replaceReferenceModel", {"oldModelPath", "newModelPath", {"activeDocPath", ""}},
                     fn([](auto& i, auto& a) { i.replaceReferenceModel(str(a[0]), str(a[1]), str(a[2])); return none(); }))
            .routine("removeOccourance", {"componentName", "componentTag"},
                     fn([](auto& i, auto& a) { i.removeOccourance(str(a[0])); return none(); }))
            .routine("replaceOccourance", {"fromDocument", "toDocument"},
                     fn([](auto& i, auto& a) { i.replaceOccourance(str(a[0]), str(a[1])); return none(); }))
            .routine("getReplaceComp", {"name", "tag", "newFilePath", {"nameIn", no}}, fn([](auto&, auto&) -> Any {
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
            .routine("setSilentOperation", {"flag"}, fn([](auto& i, auto& a) { i.setSilentOperation(yes(a[0])); return none(); }))
            .routine("fixDocumentRelation", {"openFileName", {"rapairPack", Value::object()}}, fn([](auto&, auto&) {
                         LK_WARNING("fixDocumentRelation is not implemented");
                         return Any(Value(false));
                     }))
            // ---- model states and parameters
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
            .routine("UnInstallInterface", {}, fn([](auto&, auto&) { return none(); }))
            .routine("_getIconsPath", {}, fn([](auto& i, auto&) { return Any(i._getIconsPath()); }))
            .routine("_getAddIn", {}, fn([](auto& i, auto&) { return of(i._getAddIn()); }));
        return c;
    }();
    return *cls;
}

}  // namespace kestro_cad_inventor
