// The operations of the Solid Edge integration by name, with their parameters and defaults, as
// the CAD layer's bridge calls them.
#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/registration.h"

namespace kestro_cad_solidedge {

using tessarix::CallArgs;
using tessarix::TemplateIntegration;

namespace se_class_detail {

using namespace tessarix::registration;  // obj, str, yes, of, none

std::string textOr(const Value& v, const std::string& fallback) { return v.is_string() ? v.get<std::string>() : fallback; }
constexpr auto fn = tessarix::registration::routine<SolidEdgeIntegration>;
constexpr auto prop = tessarix::registration::property<SolidEdgeIntegration>;

}  // namespace se_class_detail

IntegrationClass& SolidEdgeIntegration::integrationClass() {
    using namespace se_class_detail;
    static IntegrationClass* cls = [] {
        auto* c = new IntegrationClass("SolidEdgeIntegration", &TemplateIntegration::templateClass(),
                                       [] { return std::make_unique<SolidEdgeIntegration>(); });
        const Value no = false;
        // ---- attach and application
        c->routine("SetWorkingDirectory", {"filename"}, fn([](auto&, auto&) { return none(); }))
            .routine("SetUserDirectory", {"filename"}, fn([](auto&, auto&) { return none(); }))
            .property("Hwnd", prop([](auto& i) { return Any(Value(i.Hwnd())); }))
            .property("_now", prop([](auto&) { return Any(Value(_now())); }))
            .property("_getVersion", prop([](auto& i) { return Any(Value(i._getVersion())); }))
            .property("_activeDocument", prop([](auto& i) { return of(i._activeDocument()); }))
            .property("ActiveDocument", prop([](auto& i) { return of(i._activeDocument()); }))
            .property("_getCurrentEnt", prop([](auto& i) { return of(i._activeDocument()); }))
            .routine("ActivateDocument", {"oiDocument"}, fn([](auto& i, auto& a) { return Any(Value(i.ActivateDocument(obj(a[0])))); }))
            .routine("ResetCurrentTop", {}, fn([](auto&, auto&) { return none(); }))
            .routine("SetCurrent", {"oid"}, fn([](auto&, auto&) { return none(); }))
            .routine("SetUnchangedFile", {}, fn([](auto&, auto&) { return none(); }))
            .routine("setSilentOperation", {"flag"}, fn([](auto&, auto&) {
                         LK_WARNING("setSilentOperation is not implemented");
                         return none();
                     }))
            .routine("getConfigID", {{"modelDoc", no}}, fn([](auto&, auto&) { return Any(Value(false)); }))
            .routine("getActiveConfigurationName", {"compDef"}, fn([](auto&, auto&) { return Any(Value("")); }))
            .routine("_activeConfiguration", {{"oiDocument", no}}, fn([](auto&, auto&) { return Any(Value("")); }))
            .property("IsLocal", prop([](auto&) { return Any(Value(false)); }))
            // ---- kinds
            .property("IsModel", prop([](auto& i) { return Any(Value(i.IsModel())); }))
            .property("isAssembly", prop([](auto& i) { return Any(Value(i.isAssembly())); }))
            .property("IsDefaultConfiguration", prop([](auto&) { return Any(Value(true)); }))
            .property("Is2D", prop([](auto& i) { return Any(Value(i.Is2D())); }))
            .property("IsLayout", prop([](auto& i) { return Any(Value(i.IsLayout())); }))
            .routine("getFileExtension", {{"objDocument", no}}, fn([](auto& i, auto& a) { return Any(Value(i.getFileExtension(obj(a[0])))); }))
            .routine("getActiveExtention", {}, fn([](auto& i, auto&) { return Any(Value(i.getActiveExtention())); }))
            .routine("getTypeDescription", {"ent"}, fn([](auto& i, auto& a) { return Any(i.getTypeDescription(obj(a[0]))); }))
            // ---- drafts and models
            .property("HasToBeSaved", prop([](auto& i) { return Any(Value(i.HasToBeSaved())); }))
            .property("RootFileName", prop([](auto& i) { return Any(Value(i.RootFileName())); }))
            .property("ModelFromLayout", prop([](auto& i) { return Any(i.ModelFromLayout()); }))
            .property("ModelFromLayoutId", prop([](auto& i) { return Any(i.ModelFromLayout()); }))
            .property("GetModelOfLayout", prop([](auto& i) {
                const Value models = i.ModelFromLayout();
                return Any(models.empty() ? Value("") : models[0]);
            }))
            .property("_getModelDocNameFromViews", prop([](auto& i) { return Any(i._getModelDocNameFromViews()); }))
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
            .routine("ReferenceName", {"compDef"}, fn([](auto& i, auto& a) { return Any(Value(i._getPartNameByDef(obj(a[0])))); }))
            .routine("_getNameByFile", {"fileName"}, fn([](auto&, auto& a) { return Any(Value(_getNameByFile(str(a[0])))); }))
            // ---- opening and closing
            .routine("Open", {"fileName"}, fn([](auto& i, auto& a) { return Any(Value(i.Open(str(a[0])))); }))
            .routine("OpenHidden", {"fileName"}, fn([](auto& i, auto& a) { return of(i.OpenHidden(str(a[0]))); }))
            .routine("GetOpenedFile", {"fileName"}, fn([](auto& i, auto& a) { return of(i.GetOpenedFile(str(a[0]))); }))
            .routine("isOpened", {"filePath"}, fn([](auto& i, auto& a) { return Any(Value(i.isOpened(str(a[0])))); }))
            .routine("getOpenedFiles", {}, fn([](auto& i, auto&) { return Any(i.getOpenedFiles()); }))
            .routine("Close", {{"filePath", ""}}, fn([](auto& i, auto& a) { i.Close(str(a[0])); return none(); }))
            .routine("closeFromName", {"filePath"}, fn([](auto& i, auto& a) { i.Close(str(a[0])); return none(); }))
            .routine("activateDocumentFromPath", {"fileName"},
                     fn([](auto& i, auto& a) { i.activateDocumentFromPath(str(a[0])); return none(); }))
            .routine("openActivateComponentFromFile", {"filePath", {"save", no}},
                     fn([](auto& i, auto& a) { return Any(Value(i.openActivateComponentFromFile(str(a[0])))); }))
            .routine("Import", {"fileName"}, fn([](auto& i, auto& a) { return Any(Value(i.Import(str(a[0])))); }))
            .routine("RebuildRelations", {"fileName"}, fn([](auto& i, auto& a) { i.RebuildRelations(str(a[0])); return none(); }))
            .routine("fixDocumentRelation", {"openFileName", {"rapairPack", Value::object()}}, fn([](auto&, auto&) {
                         LK_WARNING("fixDocumentRelation is not implemented");
                         return Any(Value(false));
                     }))
            // ---- saving, previews, PDF
            .routine("Save", {}, fn([](auto& i, auto&) { i.Save(); return none(); }))
            .routine("SaveAS", {"newFilePath", {"saveAsCopy", no}},
                     fn([](auto& i, auto& a) { i.SaveAS(str(a[0]), yes(a[1])); return none(); }))
            .routine("SetCurrentName", {"FileName"}, fn([](auto& i, auto& a) { i.SaveAS(str(a[0]), false); return none(); }))
            .routine("renameActiveFile", {"newFileName"}, fn([](auto& i, auto& a) { i.renameActiveFile(str(a[0])); return none(); }))
            .routine("SavePreview", {{"ComponentDef", Value()}, {"docObj", Value()}},
                     fn([](auto& i, auto& a) { return Any(i.SavePreview(a[0].isObject() ? Value() : a.v(0), obj(a[1]))); }))
            .routine("PrintPDF", {{"gspath", Value()}, {"docObj", Value()}},
                     fn([](auto& i, auto& a) { return Any(Value(i.PrintPDF(obj(a[1])))); }))
            .routine("getPdfFileName", {}, fn([](auto& i, auto&) { return Any(Value(i.getPdfFileName())); }))
            .routine("printPDFFromPath", {"file_path"}, fn([](auto& i, auto& a) { return Any(i.printPDFFromPath(str(a[0]))); }))
            .routine("_boundingBox", {}, fn([](auto& i, auto&) {
                         Value out = Value::array();
                         for (double extent : i._boundingBox()) out.push_back(extent);
                         return Any(out);
                     }))
            // ---- property sets
            .routine("GetProperties", {{"swUnknownObject", no}, {"cleanProperties", no}, {"getTuple", no}},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties(a[0], yes(a[2]))); }))
            .routine("GetFileData", {"oiModelDoc"},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties(Any(Value(i._getFileNameByDoc(obj(a[0])))))); }))
            .routine("ReadRelProperties", {{"ent", Value()}}, fn([](auto& i, auto& a) { return Any(i.ReadRelProperties(obj(a[0]))); }))
            .routine("getValueType", {"value"}, fn([](auto&, auto& a) { return Any(Value(getValueType(a.v(0)))); }))
            .routine("_cleanProperties", {"Document"}, fn([](auto&, auto&) {
                         LK_WARNING("_cleanProperties is not implemented for solidedge integration");
                         return none();
                     }))
            // ---- props tuple
            .routine("GetProperties3", {"config_name", "getTuple"},
                     fn([](auto& i, auto& a) { return Any(i.GetProperties3(a[0].value(), yes(a[1]))); }))
            .routine("GetProperties2",
                     {"modelDoc2", {"configurationName", no}, {"writePropsInDocumentTab", no}, {"exclude_bom", no},
                      {"link_kind", "HiTree"}, {"getTuple", true}},
                     fn([](auto& i, auto& a) {
                         return Any(i.GetProperties2(obj(a[0]), a[1].value(), yes(a[3]), textOr(a.v(4), "HiTree"), yes(a[5])));
                     }))
            .routine("getSuitableFileProps", {"ret", {"exclude_bom", no}, {"link_kind", "HiTree"}},
                     fn([](auto& i, auto& a) { return Any(i.getSuitableFileProps(a.v(0), yes(a[1]), textOr(a.v(2), "HiTree"))); }))
            .routine("getAllConfigurations", {{"modelDoc", Value()}}, fn([](auto& i, auto&) { return Any(i.getAllConfigurations()); }))
            .routine("checkReadonly", {"modelDoc"}, fn([](auto& i, auto& a) { return Any(Value(i.checkReadonly(obj(a[0])))); }))
            .routine("checkPkgFiles", {"properties"}, fn([](auto& i, auto& a) {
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
                         return Any(Value(i.SetPropertyValuesToDocumentConfiguration(str(a[0]), a.v(1), a.v(2))));
                     }))
            .routine("SetSelectPropertyValues", {"comp_props", "doc_props", {"selectedItem", no}, {"configurationName", ""}},
                     fn([](auto& i, auto& a) { i.SetSelectPropertyValues(a.v(0), a.v(1), yes(a[2])); return none(); }))
            // ---- structure
            .routine("readAssemlblyStructure",
                     {{"saveCutListRawMaterialBom", ""}, {"skipCADReadonlyFileStructure", no}, {"level", "ALL"}, {"summarize", true},
                      {"bomPhantom", no}, {"withInstanceName", no}},
                     fn([](auto& i, auto& a) {
                         if (!a.v(2).is_string()) throw tessarix::TypeError("level must be a text");
                         return Any(i.readAssemlblyStructure(yes(a[1]), a.v(2).template get<std::string>(), yes(a[3]), yes(a[5])));
                     }))
            .routine("getLevelStructure",
                     {"partOccurrence", {"saveCutListRawMaterialBom", "cut_plus_raw_bom"}, {"skipCADReadonlyFileStructure", true},
                      {"writePropsInDocumentTab", no}, {"parentProps", Value::array()}, {"summarize", true}, {"level", "ALL"},
                      {"withInstanceName", no}},
                     fn([](auto& i, auto& a) {
                         return Any(i.getLevelStructure(obj(a[0]), yes(a[2]), yes(a[5]), textOr(a.v(6), "ALL"), yes(a[7])));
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
            .routine("read2dStructure", {{"activeDocument", Value()}, {"previewFromCAD", true}, {"onlyFirstLevel", no}},
                     fn([](auto& i, auto& a) { return Any(i.read2dStructure(obj(a[0]), yes(a[1]))); }))
            .routine("readAssemblyStructure", {{"activeDocument", Value()}, {"previewFromCAD", true}, {"onlyFirstLevel", no}},
                     fn([](auto& i, auto& a) { return Any(i.readAssemblyStructure(obj(a[0]), yes(a[1]), yes(a[2]))); }))
            .routine("_getDerivedModel", {"oiDocument", {"recurse", no}},
                     fn([](auto& i, auto& a) { return Any(i._getDerivedModel(obj(a[0]), yes(a[1]))); }))
            // TreeStructure, FirstLevelId and _componentStructure answer occurrence objects: C++
            // members only.
            .routine("DataStructure", {{"partOccurrence", no}},
                     fn([](auto& i, auto& a) { return Any(i.DataStructure(obj(a[0]))); }))
            .routine("FirstDocLevelId", {{"fileName", no}}, fn([](auto& i, auto& a) { return Any(i.FirstDocLevelId(str(a[0]))); }))
            // ---- the add-in's command bar
            .routine("InstallInterface", {"applicationMethods", {"environmentID", no}},
                     fn([](auto& i, auto& a) { i.InstallInterface(a.v(0), a.v(1)); return none(); }))
            .routine("UnInstallInterface", {}, fn([](auto& i, auto&) { i.UnInstallInterface(); return none(); }))
            // ---- writability, clone, selection, parameters
            .routine("SetChangedFile", {}, fn([](auto& i, auto&) {
                         i._activeDocument()->put("Dirty", tessarix::com::Variant(true));
                         return none();
                     }))
            .routine("SetReadOnlyState", {"value"}, fn([](auto& i, auto& a) { i.SetReadOnlyState(yes(a[0])); return none(); }))
            .routine("SetWritableByPaths", {"filePaths"}, fn([](auto& i, auto& a) { return Any(i.SetWritableByPaths(a.v(0))); }))
            .routine("SaveAsByPath", {"oldFilePath", "newFilePath", {"references", Value()}},
                     fn([](auto& i, auto& a) { return Any(Value(i.SaveAsByPath(str(a[0]), str(a[1])))); }))
            .routine("ReplaceReferenceByPath", {"referencingPath", "oldModelPath", "newModelPath"},
                     fn([](auto& i, auto& a) { return Any(Value(i.ReplaceReferenceByPath(str(a[0]), str(a[1]), str(a[2])))); }))
            .routine("replaceReferenceModel", {"oldModelPath", "newModelPath", {"activeDocPath", Value()}},
                     fn([](auto& i, auto& a) { i.replaceReferenceModel(str(a[0]), str(a[1]), str(a[2])); return none(); }))
            .routine("getSelectedFiles", {}, fn([](auto& i, auto&) { return Any(i.getSelectedFiles()); }))
            .routine("_variableValue", {"variable"}, fn([](auto& i, auto& a) { return Any(i._variableValue(obj(a[0]))); }))
            .routine("getWhereUsedStructure", {{"modelDoc", Value()}},
                     fn([](auto& i, auto& a) { return Any(i.getWhereUsedStructure(obj(a[0]))); }));
        return c;
    }();
    return *cls;
}

}  // namespace kestro_cad_solidedge
