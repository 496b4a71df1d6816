/*
 * Reads and writes documents of a simulated CAD through its late-bound COM objects and turns them
 * into JSON values. The table built by integrationClass() maps routine and property names to
 * methods, which act on the active document or on one reached by path; a document opened just for
 * one read or write is closed again. Reading goes from property sets to flat objects, then to
 * props tuples, then to nested structure nodes. The application object inherited from the base has
 * to be attached before a document can be reached. The tuple cache lives for one structure read.
 */
#include "fakecad_integration.h"

#include <QColor>
#include <QImage>
#include <filesystem>

#include "tessarix/com/dispatch.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"

namespace tessarix::testing {

namespace fs = std::filesystem;
using com::Variant;

namespace {

// Extensions carry their leading dot. The constructor of FakecadIntegration installs this object
// as its settings.
class FakecadSetting : public TemplateIntegrationSetting {
public:
    FakecadSetting() {
        PARTEXTENSIONS = {".fprt"};
        ASSYEXTENSIONS = {".fasm"};
        DRAWINGEXTENSIONS = {".fdrw"};
    }
};

// The registered lambdas receive the base type. The cast is unchecked and holds because the
// factory given to the class in integrationClass() makes FakecadIntegration objects.
FakecadIntegration& self(TemplateIntegration& s) { return static_cast<FakecadIntegration&>(s); }

// Gives the list form that the first three slots of a props tuple use; structureOf later appends
// entries such as ["RELQTY", 2] to the third.
Value pairs(const Value& map) { return utils::dict_to_tuple_list(map); }

// Every property of the property sets, by name, as the CAD layer hands them on: texts that
// are numbers become numbers only when that changes nothing.
Value readSets(const CadObject& owner) {
    Value out = Value::object();
    // The sets are flattened into one object, so when two sets hold a property of the same name,
    // the set visited later wins.
    for (const Variant& set : com::items(*owner->object("PropertySets"))) {
        for (const Variant& property : com::items(*set.toDispatch())) {
            // Only texts go through type detection; numbers, booleans and nulls from the CAD keep
            // the type that toValue gave them.
            const Value value = com::toValue(property.toDispatch()->get("Value"));
            out[property.toDispatch()->get("Name").toString()] =
                value.is_string() ? utils::forceCastToValue(utils::getValueType(value), value) : value;
        }
    }
    return out;
}

// Updates what exists and adds what does not. With a value that is not an object, or an empty one,
// it returns before touching the CAD, so no empty set is created.
void writeSet(const CadObject& owner, const std::string& setName, const Value& values) {
    if (!values.is_object() || values.empty()) return;
    CadObject sets = owner->object("PropertySets");
    CadObject set;
    // The collection reports an unknown name by failing, so the ComError is the test for a missing
    // set, which is then added under that name.
    try {
        set = com::item(*sets, Variant(setName)).toDispatch();
    } catch (const com::ComError&) {
        set = sets->call("Add", {Variant(setName)}).toDispatch();
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        try {
            com::item(*set, Variant(it.key())).toDispatch()->put("Value", com::fromValue(it.value()));
        } catch (const com::ComError&) {
            // Add takes the value first and the name second, the reverse of the order in which the
            // loop uses them.
            set->call("Add", {com::fromValue(it.value()), Variant(it.key())});
        }
    }
}

// Looks the path up in the open documents and takes a ComError as "not open". Callers ask this
// before they call Open, to know whether they have to close the document afterwards.
bool isOpen(const CadObject& application, const std::string& path) {
    try {
        com::item(*application->object("Documents"), Variant(path));
        return true;
    } catch (const com::ComError&) {
        return false;
    }
}

}  // namespace

FakecadIntegration::FakecadIntegration() { setSettings(std::make_shared<FakecadSetting>()); }

CadPackage FakecadIntegration::package() {
    CadPackage p;
    p.moduleName = "kestro_cad_fakecad";
    p.NAME = Value("fakecad");
    p.REQUIRES = std::vector<Value>{};
    p.version = "2026.1.0";
    // Both steps are deferred: calling loadLayer hands out the class, and the application object
    // is fetched only when the inner lambda is called. The pointer to the class stays valid
    // because integrationClass() keeps its object for the life of the process.
    p.loadLayer = [] {
        return CadLayer{&integrationClass(), [] { return utils::dispatchObject("FakeCad.Application", true); }};
    };
    return p;
}

// A missing application raises CadError, while a missing document is an ordinary null result that
// callers have to check if they can be used without one.
CadObject FakecadIntegration::activeDocument() const {
    if (!_application) throw CadError("FakeCad is not attached");
    return _application->object("ActiveDocument");
}

// Turns a ComError into false, so a file that cannot be opened is an answer and not an exception;
// exceptions of other types still pass through.
bool FakecadIntegration::Open(const std::string& fileName) {
    try {
        _application->object("Documents")->call("Open", {Variant(fileName)});
        return true;
    } catch (const com::ComError&) {
        return false;
    }
}

Value FakecadIntegration::Save() {
    CadObject doc = activeDocument();
    // The null test has to come first, since the path is read from the document. No document and a
    // document without a path give the same error, because neither has a place to save to.
    if (!doc || doc->get("FullFileName").toString().empty())
        throw CadError("Empty path in current file name. Please, save manually from editor.");
    doc->call("Save");
    return true;
}

// The path is checked before the active document is fetched, so an empty path raises the CadError
// whatever is open.
Value FakecadIntegration::SaveAS(const std::string& newFilePath, bool saveAsCopy) {
    if (newFilePath.empty())
        throw CadError("Empty path in current file name. Please, save manually from editor or Assign Document Name.");
    activeDocument()->call("SaveAs", {Variant(newFilePath), Variant(saveAsCopy)});
    return true;
}

// The document is found by its path. For a path that is not open the lookup raises ComError, the
// same failure isOpen relies on, and here it reaches the caller.
Value FakecadIntegration::closeFromName(const std::string& filePath) {
    com::item(*_application->object("Documents"), Variant(filePath)).toDispatch()->call("Close");
    return true;
}

Value FakecadIntegration::activateDocumentFromPath(const std::string& fileName) {
    com::item(*_application->object("Documents"), Variant(fileName)).toDispatch()->call("Activate");
    return true;
}

// Builds an array of twelve slots whose order is the contract: structureOf reaches the relation
// list by its index 2. The path stands in slots 5 and 7, and the last slot is true for a writable
// document.
Value FakecadIntegration::propsTuple(const CadObject& document, const Value& relation) {
    const std::string path = document->get("FullFileName").toString();
    const std::string activeConfiguration = document->get("ActiveConfiguration").toString();
    Value configurations = Value::array();
    Value configurationProps = Value::object();
    for (const Variant& c : com::items(*document->object("Configurations"))) {
        const std::string name = c.toDispatch()->get("Name").toString();
        configurations.push_back(name);
        // Configurations other than the active one contribute just their names. If none matches
        // the active name, the configuration properties stay an empty list.
        if (name == activeConfiguration) configurationProps = readSets(c.toDispatch());
    }
    return Value::array({pairs(configurationProps), pairs(readSets(document)), pairs(relation), activeConfiguration,
                         configurations, path, "IDocument", path, document->get("Kind").toString(), false,
                         Value::array(), !document->get("ReadOnly").toBool()});
}

// The configuration name is ignored. Without getTuple the answer is the flat object of the
// document's own properties, with nothing from its configurations.
Value FakecadIntegration::GetProperties3(const Value&, bool getTuple) {
    CadObject doc = activeDocument();
    if (getTuple) return propsTuple(doc, Value::object());
    return readSets(doc);
}

Value FakecadIntegration::GetProperties2ByPath(const std::string& file_path, const Value&, bool getTuple) {
    // Must be asked before Open, since afterwards the document would be found in either case and a
    // document the user had open could not be told from one opened here.
    const bool wasOpen = isOpen(_application, file_path);
    CadObject doc = _application->object("Documents")->call("Open", {Variant(file_path), Variant(false)}).toDispatch();
    // The result is complete before the document is closed; it holds plain values and no reference
    // to the CAD object.
    Value out = getTuple ? propsTuple(doc, Value::object()) : readSets(doc);
    if (!wasOpen) doc->call("Close");
    return out;
}

void FakecadIntegration::writeProperties(const CadObject& document, const Value& comp_props, const Value& doc_props,
                                         const Value& configurationName) {
    writeSet(document, "Custom", doc_props);
    if (comp_props.is_object() && !comp_props.empty()) {
        // A value that is not a text, such as false or null, counts as no name, just as "" does.
        // The active configuration is used then.
        std::string name = configurationName.is_string() ? configurationName.get<std::string>() : "";
        if (name.empty()) name = document->get("ActiveConfiguration").toString();
        CadObject configuration = com::item(*document->object("Configurations"), Variant(name)).toDispatch();
        writeSet(configuration, "Custom", comp_props);
    }
}

// Changes the active document without saving it, unlike the variant that takes a path. The flag
// for the selected item is ignored.
Value FakecadIntegration::SetSelectPropertyValues(const Value& comp_props, const Value& doc_props, bool,
                                                  const Value& configurationName) {
    writeProperties(activeDocument(), comp_props, doc_props, configurationName);
    return true;
}

Value FakecadIntegration::SetPropertyValuesToDocumentConfiguration(const std::string& docFilePath,
                                                                   const Value& comp_props, const Value& doc_props,
                                                                   const Value& configurationName) {
    const bool wasOpen = isOpen(_application, docFilePath);
    CadObject doc = _application->object("Documents")->call("Open", {Variant(docFilePath), Variant(false)}).toDispatch();
    writeProperties(doc, comp_props, doc_props, configurationName);
    // Saving has to come before the Close below, which would otherwise end the document with the
    // new values still unsaved.
    doc->call("Save");
    if (!wasOpen) doc->call("Close");
    return true;
}

// Returns the pair [props tuple, children], with each child built by a recursive call one level
// deeper. The relation entries of a child are appended by its parent, because quantity and
// exclusion belong to the occurrence and not to the document.
Value FakecadIntegration::structureOf(const CadObject& document, const std::string& instanceName, bool summarize,
                                      bool withInstanceName, int depth) {
    Value children = Value::array();
    // The root has depth 0, so levels 0 to 63 are expanded and an assembly at depth 64 becomes a
    // leaf. This ends the recursion even if assemblies refer to each other in a circle.
    if (depth < 64 && document->get("Kind").toString() == "assembly") {
        struct Row {
            CadObject document;
            std::string name;
            int qty = 0;
            bool excluded = false;
        };
        std::vector<Row> rows;
        // Maps a file to its index in rows. An index stays right when rows grows, where a pointer
        // or reference could be left dangling.
        std::map<std::string, size_t> byPath;
        for (const Variant& o : com::enumerate(*document->object("Occurrences"))) {
            CadObject occurrence = o.toDispatch();
            // Suppressed and unresolved occurrences are dropped before their file name or document
            // is read.
            if (occurrence->get("Suppressed").toBool() || !occurrence->get("Resolved").toBool()) continue;
            const std::string file = occurrence->get("ReferencedFileName").toString();
            if (summarize) {
                // Occurrences bolt, plate, bolt give two rows when summarized: bolt with quantity
                // 2, then plate with 1. Otherwise they give three rows of quantity 1. A merged row
                // keeps the name and the exclusion flag of its first occurrence.
                if (auto it = byPath.find(file); it != byPath.end()) {
                    ++rows[it->second].qty;
                    continue;
                }
                byPath[file] = rows.size();
            }
            rows.push_back(Row{occurrence->object("Document"), occurrence->get("Name").toString(), 1,
                               occurrence->get("Excluded").toBool()});
        }
        for (const Row& row : rows) {
            Value child = structureOf(row.document, row.name, summarize, withInstanceName, depth + 1);
            // Refers into the child's own copy of the tuple, so these entries do not reach the
            // cache and one document can have different quantities under different parents. The
            // appends must be done before the child is moved into the list.
            Value& relation = child[0][2];
            relation.push_back(Value::array({"RELQTY", row.qty}));
            relation.push_back(Value::array({"EXCLUDE", row.excluded}));
            relation.push_back(Value::array({"link_kind", "component"}));
            if (withInstanceName) relation.push_back(Value::array({"CAD_INSTANCE_NAME", row.name}));
            children.push_back(std::move(child));
        }
    }
    (void)instanceName;
    const std::string path = document->get("FullFileName").toString();
    // A document used in several places has its properties read once per structure read. The
    // cached tuple is built with an empty relation, so it depends on the document alone.
    auto cached = tupleCache_.find(path);
    if (cached == tupleCache_.end()) cached = tupleCache_.emplace(path, propsTuple(document, Value::object())).first;
    return Value::array({cached->second, std::move(children)});
}

Value FakecadIntegration::readAssemlblyStructure(const Value&, bool, const Value&, bool summarize, bool,
                                                 bool withInstanceName) {
    // Cleared on entry too, since a read that ended in an exception skips the second clear.
    // Without clearing, a later read would show properties from before an edit.
    tupleCache_.clear();
    Value node = structureOf(activeDocument(), "", summarize, withInstanceName, 0);
    tupleCache_.clear();
    return node;
}

// Hands a drawing callback to the inherited _writePreview, which supplies the base name and size.
// The callback returns the name of the file it wrote.
std::string FakecadIntegration::SavePreview(const Value&, const Value&) {
    CadObject doc = activeDocument();
    const std::string path = doc->get("FullFileName").toString();
    return _writePreview(
        [&](const std::string& base, int width, int height) {
            // The image has half the requested height: a request of 400 by 400 gives 400 by 200.
            QImage image(width, height / 2, QImage::Format_RGB32);
            // The red part comes from the path, in the range 0 to 254, so one document keeps its
            // colour within a run while others mostly differ.
            image.fill(QColor(static_cast<int>(std::hash<std::string>{}(path) % 255), 80, 120));
            const std::string file = base + ".bmp";
            image.save(QString::fromStdString(file), "BMP");
            return file;
        },
        path);
}

// The extension keeps its dot: "C:/p/top.fasm" gives ".fasm".
Value FakecadIntegration::getFileExtension(const Value&) {
    return fs::path(activeDocument()->get("FullFileName").toString()).extension().string();
}

IntegrationClass& FakecadIntegration::integrationClass() {
    // Built once, on the first call, and deliberately left undeleted, so pointers handed out
    // through the package stay valid until the process ends.
    static IntegrationClass* cls = [] {
        auto* c = new IntegrationClass("FakecadIntegration", &TemplateIntegration::templateClass(),
                                       [] { return std::make_unique<FakecadIntegration>(); });
        using F = FakecadIntegration;
        // Without a document the kind is an empty text, so Is2D and IsModel answer false instead
        // of failing.
        auto kind = [](TemplateIntegration& s) {
            CadObject doc = self(s).activeDocument();
            return doc ? doc->get("Kind").toString() : std::string();
        };
        // A drawing of file type "2DLY" is a layout: it shows the models it references.
        auto layout = [](TemplateIntegration& s) {
            CadObject doc = self(s).activeDocument();
            // The conditions run from cheap to costly: property sets are read only for a drawing.
            // A drawing without the property yields null, which differs from "2DLY".
            return doc && doc->get("Kind").toString() == "drawing" &&
                   readSets(doc).value("INTEGRATION_FILE_TYPE", Value()) == Value("2DLY");
        };
        // Makes a handler that raises when it is called, so the name is still found in the table.
        // It keeps the bare pointer, so pass a string literal.
        auto notSupported = [](const char* what) {
            return [what](TemplateIntegration&, const CallArgs&) -> Any { notImplemented(what); };
        };
        // The names in each list follow the order of the method's parameters; a name paired with a
        // value is optional and takes that value as default.
        c->routine("Open", {"fileName"}, method(&F::Open))
            .routine("Import", {"fileName"}, notSupported("Import"))
            .routine("Save", {}, method(&F::Save))
            .routine("SaveAS", {"newFilePath", {"saveAsCopy", false}}, method(&F::SaveAS))
            .routine("closeFromName", {"filePath"}, method(&F::closeFromName))
            .routine("activateDocumentFromPath", {"fileName"}, method(&F::activateDocumentFromPath))
            .property("HasToBeSaved", [](TemplateIntegration& s) { return Any(Value(self(s).activeDocument()->get("Dirty").toBool())); })
            .property("GetRealFileName", [](TemplateIntegration& s) {
                CadObject doc = self(s).activeDocument();
                return Any(Value(doc ? doc->get("FullFileName").toString() : std::string()));
            })
            .property("_activeDocument", [](TemplateIntegration& s) { return Any(self(s).activeDocument()); })
            .routine("getSelectedFiles", {}, [](TemplateIntegration&, const CallArgs&) { return Any(Value::array()); })
            .routine("GetProperties3", {"config_name", "getTuple"}, method(&F::GetProperties3))
            .routine("GetProperties2ByPath", {"file_path", {"configurationName", false}, {"getTuple", true}},
                     method(&F::GetProperties2ByPath))
            .routine("SetSelectPropertyValues",
                     {"comp_props", "doc_props", {"selectedItem", false}, {"configurationName", ""}},
                     method(&F::SetSelectPropertyValues))
            .routine("SetPropertyValuesToDocumentConfiguration",
                     {"docFilePath", "comp_props", "doc_props", {"configurationName", ""}},
                     method(&F::SetPropertyValuesToDocumentConfiguration))
            .routine("readAssemlblyStructure",
                     {"saveCutListRawMaterialBom", "skipCADReadonlyFileStructure", {"level", "ALL"}, {"summarize", true},
                      {"bomPhantom", false}, {"withInstanceName", false}},
                     method(&F::readAssemlblyStructure))
            .routine("getWhereUsedStructure", {{"modelDoc", false}},
                     [](TemplateIntegration&, const CallArgs&) { return Any(Value::array()); })
            .routine("PrintPDF", {{"gspath", false}, {"docObj", Value()}}, notSupported("PrintPDF"))
            .routine("SavePreview", {{"ComponentDef", Value()}, {"docObj", Value()}}, method(&F::SavePreview))
            .routine("getFileExtension", {{"objDocument", false}}, method(&F::getFileExtension))
            .property("Is2D", [kind](TemplateIntegration& s) { return Any(Value(kind(s) == "drawing")); })
            .property("IsLayout", [layout](TemplateIntegration& s) { return Any(Value(layout(s))); })
            .property("ModelFromLayout", [layout](TemplateIntegration& s) {
                Value models = Value::array();
                // Checked first, so the references of an ordinary drawing or a model are not
                // reported as models of a layout.
                if (!layout(s)) return Any(models);
                for (const Variant& d : com::items(*self(s).activeDocument()->object("ReferencedDocuments")))
                    models.push_back(d.toDispatch()->get("FullFileName").toString());
                return Any(models);
            })
            .property("IsModel", [kind](TemplateIntegration& s) {
                const std::string k = kind(s);
                return Any(Value(k == "part" || k == "assembly"));
            })
            .property("DerivedFromModel", [](TemplateIntegration&) { return Any(Value::array()); });
        return c;
    }();
    return *cls;
}

}  // namespace tessarix::testing
