/*
 * Sets up what the document model's tests run on: the process-wide configuration with folders of
 * its own, FakeCad in a simulated COM runtime, and an adapter that answers from scripted values
 * without a CAD. FakecadScope installs the runtime and registers the packages; an integration
 * loaded from one of them answers routines by name, each casting back to the integration and
 * driving the documents through dispatch calls. Structures travel as nested pairs of a property
 * tuple and a list of children, and the helpers near the end build the same tuples by hand and
 * make results comparable between folders. The configuration outlives each test, so its settings
 * are put back on destruction.
 */
#include "model_support.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fakecad_integration.h"
#include "kestro_plm_core/cad/configuration.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/dispatch.h"
#include "tessarix/utils.h"

namespace kestro_plm_core::testing {

namespace fs = std::filesystem;
using common::Value;
using tessarix::CadObject;
using tessarix::com::Variant;

namespace model_support_detail {

// Every property of an owner's property sets, by name.
Value propertiesOf(const CadObject& owner) {
    // Starts as an object, so an owner without properties gives an empty map and not null. The
    // sets are flattened into one map: when two sets hold the same name, the one enumerated later
    // wins.
    Value out = Value::object();
    for (const Variant& set : tessarix::com::items(*owner->object("PropertySets"))) {
        for (const Variant& property : tessarix::com::items(*set.toDispatch()))
            out[property.toDispatch()->get("Name").toString()] =
                tessarix::com::toValue(property.toDispatch()->get("Value"));
    }
    return out;
}

// Turns {"A": 1, "B": 2} into [["A", 1], ["B", 2]], the form in which the tuples carry properties.
Value pairsOf(const Value& map) {
    Value out = Value::array();
    for (auto it = map.begin(); it != map.end(); ++it) out.push_back(Value::array({it.key(), it.value()}));
    return out;
}

void writeInto(const CadObject& owner, const Value& values) {
    // Null, false or an empty map leaves the owner untouched; in particular no "Custom" set is
    // created for it.
    if (!values.is_object() || values.empty()) return;
    CadObject sets = owner->object("PropertySets");
    CadObject set;
    // The lookup throws when the owner has no such set, and the set is then created. Only this set
    // is written, while propertiesOf reads all of them.
    try {
        set = tessarix::com::item(*sets, Variant("Custom")).toDispatch();
    } catch (const std::exception&) {
        set = sets->call("Add", {Variant("Custom")}).toDispatch();
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Changes the property where it exists and adds it where the lookup or the assignment
        // throws. Add takes the value first and the name second. Nothing is saved here; the
        // routine that calls this saves the document.
        try {
            tessarix::com::item(*set, Variant(it.key())).toDispatch()->put("Value", tessarix::com::fromValue(it.value()));
        } catch (const std::exception&) {
            set->call("Add", {tessarix::com::fromValue(it.value()), Variant(it.key())});
        }
    }
}

// FakeCad's integration with what the document model's tests need besides: each occurrence's
// own configuration, one read per file and configuration, saving a file by path and the open
// states of files.
class PlmFakecadIntegration : public tessarix::testing::FakecadIntegration {
public:
    // With every operation below; the other one without the repointing of references.
    static tessarix::IntegrationClass& plmClass();
    static tessarix::IntegrationClass& noRepointClass();
    explicit PlmFakecadIntegration(bool repoints = true) : repoints_(repoints) {}
    // Must agree with the factory that made the object: plmClass builds with the default true,
    // noRepointClass with false. Otherwise an instance would report the routines of the other
    // class.
    tessarix::IntegrationClass& cls() const override { return repoints_ ? plmClass() : noRepointClass(); }
    static void addRoutines(tessarix::IntegrationClass& c);

    CadObject documents() { return _application->object("Documents"); }
    // Of the routines that open a file through here, only ReplaceReferenceByPath closes it again;
    // the others leave it open in the CAD.
    CadObject openDocument(const std::string& path) {
        return documents()->call("Open", {Variant(path), Variant(false)}).toDispatch();
    }

    // Builds the twelve-place tuple of one document in one configuration. The order of the places
    // is the contract, and propsTuple below builds the same one: merged pairs, file pairs, link
    // pairs, configuration, configuration names, path, interface name, id, kind, local flag, an
    // empty list, writable flag.
    Value tupleFor(const CadObject& document, const std::string& wanted) {
        const std::string path = document->get("FullFileName").toString();
        // An empty name means the configuration active in the CAD. A name the document does not
        // have is still reported as asked, but then only the file's own properties are found.
        std::string active = wanted.empty() ? document->get("ActiveConfiguration").toString() : wanted;
        Value names = Value::array();
        Value configurationProps = Value::object();
        for (const Variant& c : tessarix::com::items(*document->object("Configurations"))) {
            const std::string name = c.toDispatch()->get("Name").toString();
            names.push_back(name);
            if (name == active) configurationProps = propertiesOf(c.toDispatch());
        }
        // A document without configurations reports an empty name, even when the caller asked for
        // one.
        if (names.empty()) active.clear();
        // The configuration's pairs carry the file's too, its own values winning.
        Value merged = propertiesOf(document);
        // With "Code" being "D-1" on the file and "P-1" on the configuration, the merged pairs say
        // "P-1", while the file's pairs in the second place still say "D-1".
        for (auto it = configurationProps.begin(); it != configurationProps.end(); ++it) merged[it.key()] = it.value();
        // The third place stays empty here, because it describes the use of the document by a
        // parent; structureOf fills it for each child.
        return Value::array({pairsOf(merged), pairsOf(propertiesOf(document)), Value::array(), active, names,
                             path, "IDocument", path, document->get("Kind").toString(), false, Value::array(),
                             !document->get("ReadOnly").toBool()});
    }

    // Returns [tuple, children] and calls itself for each child. The children of an assembly come
    // from its occurrences, those of a part from the parts it refers to; other kinds, such as
    // drawings, get an empty list.
    Value structureOf(const CadObject& document, const std::string& configuration, int depth) {
        // The key holds the configuration as asked for, so "" and the name of the active
        // configuration are two entries, each read once. A part used in ten places with the same
        // configuration is read from the CAD a single time.
        const std::string key = document->get("FullFileName").toString() + "|" + configuration;
        auto cached = tuples_.find(key);
        if (cached == tuples_.end()) cached = tuples_.emplace(key, tupleFor(document, configuration)).first;
        Value children = Value::array();
        // The depth limit ends the recursion if documents refer to each other in a circle. It also
        // serves the "root" level, which starts at 64 and therefore gives the top tuple with no
        // children.
        if (depth < 64 && document->get("Kind").toString() == "assembly") {
            std::vector<std::pair<std::string, Value>> rows;
            std::map<std::string, std::size_t> byUse;
            // Runs parallel to rows: both grow only when a new use is found, so index i means the
            // same child in each.
            std::vector<std::pair<CadObject, std::string>> placed;
            for (const Variant& o : tessarix::com::enumerate(*document->object("Occurrences"))) {
                CadObject occurrence = o.toDispatch();
                // Skipped before the occurrence's document is asked for, so neither a suppressed
                // nor an unresolved component adds to a quantity or appears as a child.
                if (occurrence->get("Suppressed").toBool() || !occurrence->get("Resolved").toBool()) continue;
                const std::string use = occurrence->get("ReferencedFileName").toString() + "|" +
                                        occurrence->get("Configuration").toString();
                // Occurrences of the same file and configuration become one child with a quantity.
                // Three of "arm.fprt" in "Default" and one in "Long" give two rows, with
                // quantities 3 and 1. The excluded flag is that of the first occurrence; later
                // ones only raise the count.
                if (auto it = byUse.find(use); it != byUse.end()) {
                    rows[it->second].second[0] = rows[it->second].second[0].get<int>() + 1;
                    continue;
                }
                // Stored before the row is added, when the size is still the index the new row
                // will get.
                byUse[use] = rows.size();
                rows.emplace_back(use, Value::array({1, occurrence->get("Excluded").toBool()}));
                placed.emplace_back(occurrence->object("Document"), occurrence->get("Configuration").toString());
            }
            for (std::size_t i = 0; i < rows.size(); ++i) {
                Value child = structureOf(placed[i].first, placed[i].second, depth + 1);
                // Written into the child's own copy of the tuple. The cached tuple keeps an empty
                // third place, so the same part can have quantity 3 under one assembly and 1 under
                // another.
                child[0][2] = Value::array({Value::array({"RELQTY", rows[i].second[0]}),
                                            Value::array({"EXCLUDE", rows[i].second[1]}),
                                            Value::array({"link_kind", "component"})});
                children.push_back(std::move(child));
            }
        } else if (depth < 64 && document->get("Kind").toString() == "part") {
            // The parts a part is derived from, as the derived-part link of the CAD.
            for (const Variant& r : tessarix::com::items(*document->object("ReferencedDocuments"))) {
                // A source is read in its active configuration, since the link names none, and
                // always counts once. References to anything but parts are passed over.
                CadObject source = r.toDispatch();
                if (source->get("Kind").toString() != "part") continue;
                Value child = structureOf(source, "", depth + 1);
                child[0][2] = Value::array({Value::array({"RELQTY", 1}), Value::array({"EXCLUDE", false}),
                                            Value::array({"link_kind", "RfTree"})});
                children.push_back(std::move(child));
            }
        }
        // The iterator is still valid although the recursion may have added entries, because
        // inserting into a std::map invalidates none. The tuple is copied into the result, which
        // lets the parent fill in the link pairs.
        return Value::array({cached->second, std::move(children)});
    }

    // The tuples are cached for one read only. Clearing at the start also covers an earlier read
    // that threw before its final clear, so changes made in the CAD between two reads are seen.
    Value readStructure(const Value& level) {
        tuples_.clear();
        CadObject top = activeDocument();
        // Anything but a string counts as "ALL", and of the strings only "root" changes the
        // result; every other level reads the whole tree.
        const std::string asked = level.is_string() ? level.get<std::string>() : "ALL";
        Value node = structureOf(top, "", asked == "root" ? 64 : 0);
        tuples_.clear();
        ++structureReads;
        return node;
    }

    // Shared by all instances of both classes, and raised only when a read has completed; a read
    // that throws is not counted.
    static int structureReads;

private:
    bool repoints_;
    std::map<std::string, Value> tuples_;
};

int PlmFakecadIntegration::structureReads = 0;

// The cast is unchecked. It holds because the routines using it are registered only on the two
// classes below, whose factories both create a PlmFakecadIntegration.
PlmFakecadIntegration& plm(tessarix::TemplateIntegration& s) { return static_cast<PlmFakecadIntegration&>(s); }

// The class is built on the first call and never deleted, so every call returns the same object
// and pointers kept in a loaded layer stay valid until the process ends.
tessarix::IntegrationClass& PlmFakecadIntegration::plmClass() {
    static tessarix::IntegrationClass* cls = [] {
        auto* c = new tessarix::IntegrationClass("PlmFakecadIntegration",
                                                 &tessarix::testing::FakecadIntegration::integrationClass(),
                                                 [] { return std::make_unique<PlmFakecadIntegration>(); });
        addRoutines(*c);
        using tessarix::Any;
        using tessarix::CallArgs;
        // Points a file at another model file and saves it, as a CAD repoints a drawing or a
        // derived part; a file that was not open is closed again.
        c->routine("ReplaceReferenceByPath", {"referencingPath", "oldModelPath", "newModelPath"},
                   [](tessarix::TemplateIntegration& s, const CallArgs& a) {
                       auto& self = plm(s);
                       const std::string path = a[0].value().get<std::string>();
                       // Has to be found out before openDocument, after which the file is open in
                       // either case. The lookup throwing is what tells that it was not.
                       bool wasOpen = true;
                       try {
                           tessarix::com::item(*self.documents(), Variant(path));
                       } catch (const std::exception&) {
                           wasOpen = false;
                       }
                       CadObject doc = self.openDocument(path);
                       doc->call("ReplaceReference", {Variant(a[1].value().get<std::string>()),
                                                      Variant(a[2].value().get<std::string>())});
                       // Saved before the close, so that the new reference is in the file when the
                       // document goes away.
                       doc->call("Save");
                       if (!wasOpen) doc->call("Close");
                       return Any(Value(true));
                   });
        return c;
    }();
    return *cls;
}

// Same base and shared routines as plmClass, but ReplaceReferenceByPath is not registered, which
// lets a test run against a CAD that cannot repoint by path.
tessarix::IntegrationClass& PlmFakecadIntegration::noRepointClass() {
    static tessarix::IntegrationClass* cls = [] {
        auto* c = new tessarix::IntegrationClass("PlmFakecadIntegrationNoRepoint",
                                                 &tessarix::testing::FakecadIntegration::integrationClass(),
                                                 [] { return std::make_unique<PlmFakecadIntegration>(false); });
        addRoutines(*c);
        return c;
    }();
    return *cls;
}

// Both class builders call this, so a routine added here exists in both. One that only a single
// class should have belongs in that class's builder.
void PlmFakecadIntegration::addRoutines(tessarix::IntegrationClass& cls) {
    auto* c = &cls;
    using tessarix::Any;
    using tessarix::CallArgs;
    {
        // Only the level, the third argument, has an effect; the others are accepted and ignored.
        c->routine("readAssemlblyStructure",
                   {"saveCutListRawMaterialBom", "skipCADReadonlyFileStructure", {"level", "ALL"}, {"summarize", true},
                    {"bomPhantom", false}, {"withInstanceName", false}},
                   [](tessarix::TemplateIntegration& s, const CallArgs& a) {
                       return Any(plm(s).readStructure(a[2].value()));
                   })
            .routine("GetProperties2ByPath", {"file_path", {"configurationName", false}, {"getTuple", true}},
                     [](tessarix::TemplateIntegration& s, const CallArgs& a) {
                         auto& self = plm(s);
                         // The default false, like any other value that is not a string, becomes
                         // an empty name and so selects the active configuration.
                         const Value name = a[1].value();
                         return Any(self.tupleFor(self.openDocument(a[0].value().get<std::string>()),
                                                  name.is_string() ? name.get<std::string>() : ""));
                     })
            .routine("SetPropertyValuesToDocumentConfiguration",
                     {"docFilePath", "comp_props", "doc_props", {"configurationName", ""}},
                     [](tessarix::TemplateIntegration& s, const CallArgs& a) {
                         auto& self = plm(s);
                         CadObject doc = self.openDocument(a[0].value().get<std::string>());
                         // The file's properties go first. Without a configuration name both maps
                         // land on the document itself, and for a name present in both the value
                         // from comp_props remains.
                         writeInto(doc, a[2].value());
                         const Value name = a[3].value();
                         const std::string configuration = name.is_string() ? name.get<std::string>() : "";
                         if (configuration.empty()) {
                             writeInto(doc, a[1].value());
                         } else {
                             writeInto(tessarix::com::item(*doc->object("Configurations"), Variant(configuration))
                                           .toDispatch(),
                                       a[1].value());
                         }
                         doc->call("Save");
                         return Any(Value(true));
                     })
            // Saves a file under a new path; the files moved before it (old path -> new path in
            // `references`) that it uses are repointed in the new file.
            .routine("SaveAsByPath", {"oldFilePath", "newFilePath", {"references", Value()}},
                     [](tessarix::TemplateIntegration& s, const CallArgs& a) {
                         auto& self = plm(s);
                         CadObject doc = self.openDocument(a[0].value().get<std::string>());
                         doc->call("SaveAs", {Variant(a[1].value().get<std::string>()), Variant(false)});
                         const Value moved = a[2].value();
                         // Set once a replacement succeeds. The copy was already written by
                         // SaveAs, so a second save is needed only if a reference changed
                         // afterwards: with two moved files of which the document uses one, the
                         // other call throws, is passed over, and the copy is saved once more.
                         bool repointed = false;
                         if (moved.is_object()) {
                             for (auto it = moved.begin(); it != moved.end(); ++it) {
                                 if (!it.value().is_string()) continue;
                                 try {
                                     doc->call("ReplaceReference", {Variant(it.key()), Variant(it.value().get<std::string>())});
                                     repointed = true;
                                 } catch (const std::exception&) {
                                     // not a file this one uses
                                 }
                             }
                         }
                         if (repointed) doc->call("Save");
                         return Any(Value(true));
                     })
            // A PDF of the active document, as a CAD prints one: a small file beside it.
            .routine("PrintPDF", {{"gspath", false}, {"docObj", Value()}},
                     [](tessarix::TemplateIntegration& s, const CallArgs&) {
                         // For "top.fasm" the result is "top.print.pdf" in the same folder. The
                         // path comes from the active document; neither argument is read.
                         const fs::path document = plm(s).activeDocument()->get("FullFileName").toString();
                         const fs::path pdf = document.parent_path() / (document.stem().string() + ".print.pdf");
                         // The stream is a temporary, closed at the end of this statement, so the
                         // content is on disk before the path is returned. An existing file of
                         // that name is overwritten.
                         std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n%FakeCad print of "
                                                              << document.filename().string() << "\n%%EOF\n";
                         return Any(Value(pdf.string()));
                     })
            .routine("isOpened", {"filePath"},
                     [](tessarix::TemplateIntegration& s, const CallArgs& a) {
                         // The documents collection throws for a path it does not hold, and that
                         // exception is the answer "not open". Nothing is opened by asking.
                         try {
                             tessarix::com::item(*plm(s).documents(), Variant(a[0].value().get<std::string>()));
                             return Any(Value(true));
                         } catch (const std::exception&) {
                             return Any(Value(false));
                         }
                     })
            .routine("GetOpenStatesByPaths", {"filePaths"}, [](tessarix::TemplateIntegration& s, const CallArgs& a) {
                auto& self = plm(s);
                Value out = Value::object();
                for (const auto& path : a[0].value()) {
                    // The answer for a path that is not open. It is replaced only when both the
                    // lookup and the reading of "Dirty" succeed, so each path asked for gets an
                    // entry, under the spelling it was given in.
                    Value state = {{"open", false}, {"modified", false}};
                    try {
                        CadObject doc = tessarix::com::item(*self.documents(), Variant(path.get<std::string>())).toDispatch();
                        state = {{"open", true}, {"modified", doc->get("Dirty").toBool()}};
                    } catch (const std::exception&) {
                    }
                    out[path.get<std::string>()] = state;
                }
                return Any(out);
            });
    }
}

// Starts from the plain FakeCad package and changes only its module name, its name and the layer
// it loads.
tessarix::CadPackage plmPackage(const std::string& name, tessarix::IntegrationClass& (*cls)()) {
    tessarix::CadPackage p = tessarix::testing::FakecadIntegration::package();
    p.moduleName = "kestro_cad_" + name;
    p.NAME = Value(name);
    // The class comes as a function and is built only when the layer is loaded. The application
    // object is likewise requested only when the inner function runs, which has to be while a
    // FakecadScope has its runtime in place.
    p.loadLayer = [cls] {
        return tessarix::CadLayer{&cls(), [] { return tessarix::utils::dispatchObject("FakeCad.Application", true); }};
    };
    return p;
}

}  // namespace model_support_detail

// Brings the process-wide configuration to a known state, with the user data and the pws folder
// under temp_. Tests that read settings need one of these objects alive.
GlobalConfiguration::GlobalConfiguration() {
    registerOdooFields();
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    // The application stays bound after the test: the configuration keeps reading it.
    static TestApplication application;
    configuration.setApplication(&application);
    configuration.set_user_data_dir(temp_.str());
    configuration.update_all_settings(true);
    // The folder is created before its path is handed to the configuration.
    fs::create_directories(temp_.path() / "pws");
    configuration.setPwsPath((temp_.path() / "pws").string());
    // These four values are repeated in the destructor; a change here has to be made there too.
    configuration.filesNoDocName = "MANDATORY";
    configuration.readOnlyUsedConfiguration = true;
    configuration.pwsOriginalFile = "copy";
    configuration.pwsDrawings = "copy";
}

GlobalConfiguration::~GlobalConfiguration() {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    // Undoes what a test may have changed in the shared object. The user data and pws paths are
    // not put back; the next constructor sets its own.
    configuration.filesNoDocName = "MANDATORY";
    configuration.readOnlyUsedConfiguration = true;
    configuration.pwsOriginalFile = "copy";
    configuration.pwsDrawings = "copy";
    // The constructor does not set these last two, so a test that changes the saving mode or
    // installs a customer layer relies on this reset to keep it from the tests after it.
    configuration.set_no_thread_save(true);
    configuration.setCustom(std::make_shared<cad::EmptyCustomerLayer>());
}

std::string GlobalConfiguration::pws() const { return (temp_.path() / "pws").string(); }

// The order matters: the runtime is made current first, then the model is filled from the fixture,
// and only then installed, so whoever connects to the application finds the documents already
// there.
FakecadScope::FakecadScope(const Value& fixture) {
    runtime_ = std::make_shared<tessarix::com::SimulatedRuntime>();
    scoped_ = std::make_unique<tessarix::com::ScopedRuntime>(runtime_);
    model_ = std::make_unique<sim::cad::fakecad::FakeCad>(dir_.path());
    model_->loadFixture(fixture);
    model_->install(runtime_, true);
    // Emptied before loading, so that nothing registered earlier stands beside the three packages
    // below: plain FakeCad, the one with every operation and the one without repointing.
    tessarix::cadUtils::clearRegistry();
    tessarix::cadUtils::load({{"fakecad", tessarix::testing::FakecadIntegration::package()},
                              {"fakecadplm", model_support_detail::plmPackage(
                                                 "fakecadplm", &model_support_detail::PlmFakecadIntegration::plmClass)},
                              {"fakecadnorepoint",
                               model_support_detail::plmPackage(
                                   "fakecadnorepoint", &model_support_detail::PlmFakecadIntegration::noRepointClass)}});
}

FakecadScope::~FakecadScope() {
    // The registry is cleared while the CAD model still exists, and the model goes while the
    // runtime it was installed in is still current; the members holding the runtime are destroyed
    // only after this body.
    tessarix::cadUtils::clearRegistry();
    model_.reset();
}

// Always joins with forward slashes, on Windows too, so tests can compare such paths as text.
std::string FakecadScope::path(const std::string& relative) const { return (dir_.path() / relative).generic_string(); }

ScriptedAdapter::ScriptedAdapter(Value structure_, std::set<std::string> offered_)
    : CadAdapter(OwnAdapterTag{}, "scripted"), structure(std::move(structure_)), offered(std::move(offered_)) {}

bool ScriptedAdapter::offers(const std::string& name) const {
    // An optional operation is offered only when the test listed it, even though this class
    // implements it below. That is how a test plays a CAD lacking the operation.
    const bool optional = std::any_of(cad::OPTIONAL_METHODS.begin(), cad::OPTIONAL_METHODS.end(),
                                      [&](const auto& entry) { return name == entry.first; });
    if (!optional) return CadAdapter::offers(name);  // a forwarding operation it has; else throws
    return offered.count(name) != 0;
}

Value ScriptedAdapter::getCadStructure(const std::string& level, const Value&, bool, bool summarize, const Value& phantom,
                                       std::shared_ptr<kestrova::progress::ProgressReporter>) {
    // Each record starts with the name of the operation, followed by its arguments, so a test can
    // compare the whole sequence. The phantom argument is kept apart in phantomAsked, and the
    // answer is the same structure for every level.
    calls.push_back(Value::array({"getCadStructure", level, summarize}));
    phantomAsked = phantom;
    return structure;
}

Value ScriptedAdapter::setAllPropertyFromFile(const std::string& fileName, const Value& comp_props,
                                              const Value& doc_props, const std::string& configuration) {
    calls.push_back(Value::array({"setAllPropertyFromFile", fileName, comp_props, doc_props, configuration}));
    return true;
}

Value ScriptedAdapter::setActiveDocument(const std::string& filePath) {
    calls.push_back(Value::array({"setActiveDocument", filePath}));
    return true;
}

Value ScriptedAdapter::save() {
    calls.push_back(Value::array({"save"}));
    return true;
}

Value ScriptedAdapter::_optional_openStates(const std::vector<std::string>&) {
    // A failure set by the test takes precedence over the answer. Unlike the other operations
    // here, this one leaves no record in calls.
    if (openStatesFailure) throw std::runtime_error(*openStatesFailure);
    return openStatesAnswer;
}

Value ScriptedAdapter::_optional_setAllPropertyValueOnTarget(const std::string& target, const Value& comp_props,
                                                             const Value& doc_props, const std::string& configuration) {
    calls.push_back(Value::array({"setAllPropertyValueOnTarget", target, comp_props, doc_props, configuration}));
    return true;
}

Value ScriptedAdapter::_optional_saveFileAs(const std::string& oldFilePath, const std::string& newFilePath,
                                            const Value& references) {
    // Only the request is recorded; no file appears at the new path, and the answer is always
    // true.
    calls.push_back(Value::array({"saveFileAs", oldFilePath, newFilePath, references}));
    return true;
}

Value propsTuple(const Value& configurationProps, Value fileProps, const std::string& active,
                 const Value& configurations, const std::string& path, const std::string& cadId, bool local,
                 const std::string& kind) {
    auto pairs = [](const Value& map) {
        Value out = Value::array();
        for (auto it = map.begin(); it != map.end(); ++it) out.push_back(Value::array({it.key(), it.value()}));
        return out;
    };
    // A kind the test gave itself is kept. Added before the merge, so that it appears in both the
    // configuration's and the file's pairs; fileProps is taken by value, so the caller's map does
    // not change.
    if (!fileProps.contains("INTEGRATION_FILE_TYPE")) fileProps["INTEGRATION_FILE_TYPE"] = kind;
    // As the integrations send them: the configuration's pairs carry the file's too.
    Value merged = fileProps;
    for (auto it = configurationProps.begin(); it != configurationProps.end(); ++it) merged[it.key()] = it.value();
    // An empty id falls back to the path, which is also the id tupleFor gives. The last place says
    // the file is writable.
    return Value::array({pairs(merged), pairs(fileProps), Value::array(), active, configurations, path,
                         "IDocument", cadId.empty() ? path : cadId, kind, local, Value::array(), true});
}

fs::path fixturePath(const std::string& name) { return fs::path(LARKSPAN_FIXTURES_DIR) / "kestro_plm_core" / name; }

std::string fixtureText(const std::string& name) {
    // A missing file raises no exception and gives an empty text, so a misspelt name shows only in
    // what the test compares.
    std::ifstream in(fixturePath(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the test's folder in a whole tree of values, so that results can be compared with
// stored ones whatever folder the test ran in. The value passed in is not changed.
Value withRoot(const Value& value, const std::string& root) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        // The search goes on 6 characters further, just past the inserted placeholder. With root
        // "/tmp/a", the text "/tmp/a/x|/tmp/a/y" is replaced at 0, then searched from 6 and
        // replaced again at 9. The root must not be empty, as it would match at every position.
        for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at + 6))
            text.replace(at, root.size(), "<root>");
        return text;
    }
    if (value.is_array()) {
        Value out = Value::array();
        for (const auto& item : value) out.push_back(withRoot(item, root));
        return out;
    }
    if (value.is_object()) {
        Value out = Value::object();
        // Keys are often paths as well, so each is wrapped in a value and sent through the string
        // branch above.
        for (auto it = value.begin(); it != value.end(); ++it) out[withRoot(Value(it.key()), root).get<std::string>()] = withRoot(it.value(), root);
        return out;
    }
    // Numbers, booleans and null hold no path and come back as they are.
    return value;
}

}  // namespace kestro_plm_core::testing
