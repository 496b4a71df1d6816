// The files a document needs (with the bases it derives from), where the selection is used, the
// older tree and level reads, the extents of a document and the entity-type table.
#include <algorithm>

#include "kestro_cad_solidedge/read3d/reader.h"
#include "kestro_cad_solidedge/tessarix/constant.h"
#include "solidedge_test_support.h"
#include "tessarix/access.h"

namespace solidedge_testing {
namespace {

namespace c = kestro_cad_solidedge::constant;

class ReferencesTest : public SolidEdgeTest {
protected:
    // Root-relative paths, sorted (the answer's order is not defined).
    Value sortedRelative(const Value& paths) const {
        std::vector<std::string> out;
        for (const auto& p : normalized(paths)) out.push_back(p.get<std::string>());
        std::sort(out.begin(), out.end());
        return Value(out);
    }
    // The files of a list of props tuples, root-relative.
    Value files(const Value& tuples) const {
        Value out = Value::array();
        for (const auto& t : tuples) out.push_back(normalized(t[5]));
        return out;
    }
    static Value names(const std::vector<CadObject>& occurrences) {
        Value out = Value::array();
        for (const auto& o : occurrences) out.push_back(tessarix::access::text(o, "Name"));
        return out;
    }
};

TEST_F(ReferencesTest, TheDraftsOfAModelAreFoundByTheFrameworkThroughTheOperationsByName) {
    // The framework's search for a model's drafts asks Solid Edge by name whether the draft is
    // open, opens it when not, reads it and closes it again.
    const tessarix::Any opened = se_->call("_openHidden", {Value(path("parts/Leg.par"))});
    ASSERT_TRUE(opened.isObject());
    EXPECT_EQ(se_->currentID, "ROOT");
    EXPECT_EQ(se_->call("_checkifopened", {Value(path("parts/Leg.par"))}).object(), opened.object());
    EXPECT_EQ(se_->call("_checkifopened", {Value(path("parts/Leg.dft"))}).value(), false);
    const Value drafts = se_->call("getRelated2D", {Value(path("parts/Leg.par"))}).value();
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(normalized(pairValue(drafts[0][0], "FILE_PATH")), "<root>/parts/Leg.dft");
    EXPECT_EQ(pairValue(drafts[0][0], "DOC_TYPE"), "2D");
    // Solid Edge's read of a draft lists its models whatever level is asked.
    ASSERT_EQ(drafts[0][1].size(), 1u);
    EXPECT_EQ(normalized(pairValue(drafts[0][1][0][0], "FILE_PATH")), "<root>/parts/Leg.par");
    EXPECT_FALSE(isOpen("parts/Leg.dft")) << "the draft opened for the read is closed again";
}

TEST_F(ReferencesTest, AllReferredDocumentsComeDepthFirstEachBelowTheDocumentThatHoldsIt) {
    LogLines log;
    std::vector<std::string> files;
    const tessarix::Any all = se_->call("_getAllReferredDocs", {se_->_activeDocument()});
    for (const auto& doc : all.items()) files.push_back(normalized(Value(se_->_getFileNameByDoc(doc.object()))).get<std::string>());
    // A sub-assembly's own documents before it, again below each assembly that holds it; a
    // missing file leaves nothing.
    EXPECT_EQ(files, (std::vector<std::string>{"<root>/parts/Leg.par", "<root>/parts/Leg.par", "<root>/parts/Pin.psm", "<root>/sub/Sub.asm",
                                               "<root>/parts/Leg.par", "<root>/parts/Pin.psm", "<root>/sub/Sub.asm", "<root>/mid/Mid.asm",
                                               "<root>/a/Bolt.par", "<root>/b/Bolt.par", "<root>/parts/Pin.psm", "<root>/ro/Frozen.asm"}));
    // A chain that leads back to a document above it ends there.
    open("cyc/A.asm");
    files.clear();
    for (const auto& doc : se_->_getAllReferredDocs(se_->_activeDocument())) files.push_back(normalized(Value(se_->_getFileNameByDoc(doc))).get<std::string>());
    EXPECT_EQ(files, (std::vector<std::string>{"<root>/parts/Leg.par", "<root>/cyc/B.asm"}));
    EXPECT_TRUE(log.contains("Reference cycle at"));
    // A document the level below gave already is not added again where it stands on this level
    // too: the sub-assembly brings the pin, which the assembly then holds directly.
    addOccurrence("mid/Mid.asm", "Pin.psm:1", "parts/Pin.psm");
    open("mid/Mid.asm");
    files.clear();
    for (const auto& doc : se_->_getAllReferredDocs(se_->_activeDocument())) files.push_back(normalized(Value(se_->_getFileNameByDoc(doc))).get<std::string>());
    EXPECT_EQ(files, (std::vector<std::string>{"<root>/parts/Leg.par", "<root>/parts/Pin.psm", "<root>/sub/Sub.asm"}));
}

TEST_F(ReferencesTest, AllReferencedGivesEveryLevelWithTheBasesEachFileDerivesFrom) {
    LogLines log;
    open("derived/Kit.asm");
    const Value before = se_->getOpenedFiles();
    const Value all = se_->GetAllReferenced();
    // The assembly and the assembly it copies (a copy of type 2 is no base), the structure at
    // every level, the bases of each part followed through bases not open (a copied part of
    // another modelling mode is none), a chain leading back ending there.
    EXPECT_EQ(sortedRelative(all), Value::array({"<root>/derived/Blank.par", "<root>/derived/Bracket.par", "<root>/derived/Inner.asm",
                                                 "<root>/derived/Kit.asm", "<root>/derived/Plate.par", "<root>/derived/Sheet.par",
                                                 "<root>/derived/Stock.par", "<root>/mid/Mid.asm"}));
    EXPECT_EQ(all.size(), 8u) << "each path once";
    EXPECT_EQ(se_->getOpenedFiles(), before) << "what the read opened is closed again";
    EXPECT_TRUE(log.contains("Reference cycle at"));
    EXPECT_TRUE(log.contains("[GetAllReferenced] : End  =  Regular."));

    open("drawings/Frame.dft");
    EXPECT_EQ(sortedRelative(se_->GetAllReferenced()), Value::array({"<root>/parts/Leg.par", "<root>/top.asm"}));

    // A layout whose model file is gone: logged, never raised, what was found is answered.
    std::filesystem::remove(path("parts/Leg.par"));
    EXPECT_EQ(se_->GetAllReferenced(), Value::array());
    EXPECT_TRUE(log.contains("[GetAllReferenced] : Exception raised. ('ModelFromLayout ', 'Reference model dose not exsist."));
    EXPECT_TRUE(log.contains("[GetAllReferenced] : End  =   with Exception."));
}

TEST_F(ReferencesTest, WhereUsedClimbsFromTheSelectionThroughTheParents) {
    struct Case {
        const char* document;
        Value selection;
        Value selectedFiles;
        Value whereUsed;
        int warnings;  // the walk ending at the application above the top document
    };
    const Value unknownType = Value::object({{"type", 12345}});
    const Case cases[] = {
        // An occurrence at the top: the current entity, the occurrence, its assembly.
        {"top.asm", Value::array({"Sub.asm:1"}), Value::array({"<root>/sub/Sub.asm"}),
         Value::array({"<root>/sub/Sub.asm", "<root>/sub/Sub.asm", "<root>/top.asm"}), 1},
        // Two at the top: the walk from the first ends the whole walk.
        {"top.asm", Value::array({"Leg.par:1", "Bolt.par:1"}), Value::array({"<root>/parts/Leg.par", "<root>/a/Bolt.par"}),
         Value::array({"<root>/parts/Leg.par", "<root>/parts/Leg.par", "<root>/top.asm"}), 1},
        // A part picked inside a sub-assembly: the reference adds nothing, the sub-assembly does.
        {"top.asm", Value::array({"Sub.asm:1/Leg.par:1"}), Value::array({"<root>/parts/Leg.par"}),
         Value::array({"<root>/parts/Leg.par", "<root>/sub/Sub.asm", "<root>/top.asm"}), 1},
        // Nothing selected in a part.
        {"parts/Leg.par", Value::array(), Value::array({"<root>/parts/Leg.par"}), Value::array({"<root>/parts/Leg.par"}), 0},
        // A drawing view: a known type that is not walked ends quietly.
        {"drawings/Frame.dft", Value::array({Value::object()}), Value::array(), Value::array({"<root>/drawings/Frame.dft"}), 0},
        // A type the table does not know ends the walk with a warning.
        {"parts/Leg.par", Value::array({unknownType}), Value::array(), Value::array({"<root>/parts/Leg.par"}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " " + c.selection.dump());
        open(c.document);
        model_->setSelection(path(c.document), c.selection);
        LogLines log;
        EXPECT_EQ(normalized(se_->getSelectedFiles()), c.selectedFiles);
        const Value used = se_->getWhereUsedStructure();
        EXPECT_EQ(files(used), c.whereUsed);
        EXPECT_EQ(log.count("WARNING|") - log.count("WARNING|Cannot get configuration names"), c.warnings);
    }
}

TEST_F(ReferencesTest, WhereUsedClimbOfAParentChainThatNeverEndsStops) {
    // An object that is its own parent: the walk gives up with a warning, the first entry stays.
    using tessarix::com::SimObject;
    auto loop = std::make_shared<SimObject>("Occurrences");
    loop->value("Type", c::seOccurrences, false);
    loop->property("Parent", [weak = std::weak_ptr<SimObject>(loop)](const tessarix::com::Args&) {
        return tessarix::com::Variant(weak.lock());
    });
    auto doc = std::make_shared<SimObject>("Document");
    auto selection = std::make_shared<SimObject>("SelectSet");
    selection->collection(std::vector<tessarix::com::Variant>{tessarix::com::Variant(loop)});
    doc->value("SelectSet", tessarix::com::Variant(selection), false);
    LogLines log;
    EXPECT_EQ(files(se_->getWhereUsedStructure(doc)), Value::array({"<root>/sub/Sub.asm"})) << "the active assembly's selection";
    EXPECT_EQ(log.count("The where-used walk climbed more than 1000 parents"), 1);
}

TEST_F(ReferencesTest, ComponentListDescendsIntoEveryOccurrenceAndTheMapKeepsOnePerFile) {
    LogLines log;
    const auto [list, map] = se_->_componentStructure();
    // The sub-assembly placed at the top and under Mid.asm: its occurrences twice.
    EXPECT_EQ(names(list), Value::array({"Leg.par:1", "Leg.par:2", "Leg.par:3", "Sub.asm:1", "Leg.par:1", "Pin.psm:1", "Pin.psm:2",
                                         "Mid.asm:1", "Sub.asm:1", "Leg.par:1", "Pin.psm:1", "Pin.psm:2", "Ghost.par:1", "Bolt.par:1",
                                         "Bolt.par:2", "Frozen.asm:1", "Pin.psm:1"}));
    Value keys = Value::array();
    for (const auto& [p, occurrence] : map) keys.push_back(p);
    EXPECT_EQ(normalized(keys), Value::array({"<root>/parts/Leg.par", "<root>/parts/Pin.psm", "<root>/sub/Sub.asm", "<root>/mid/Mid.asm",
                                              "<root>/a/Bolt.par", "<root>/b/Bolt.par", "<root>/ro/Frozen.asm"}));
    EXPECT_EQ(log.count("Ghost.par') is not accessible"), 2) << "the missing file: in the list, not in the map";

    // TreeStructure replaces the kept map; of a part it answers nothing and keeps it.
    const auto [tree, empty] = se_->TreeStructure();
    EXPECT_EQ(tree.size(), list.size());
    EXPECT_EQ(empty, Value::object());
    EXPECT_EQ(se_->assyStructure.size(), map.size());
    open("parts/Leg.par");
    EXPECT_TRUE(se_->TreeStructure().first.empty());
    EXPECT_EQ(se_->assyStructure.size(), map.size());

    // A reference cycle ends with a warning.
    open("cyc/A.asm");
    EXPECT_EQ(names(se_->TreeStructure().first), Value::array({"B.asm:1", "A.asm:1", "Leg.par:1"}));
    EXPECT_TRUE(log.contains("Reference cycle at"));
}

TEST_F(ReferencesTest, FirstLevelsOfAnAssemblyAPathAndAPart) {
    const auto [occurrences, partNames] = se_->FirstLevelId(path("sub/Sub.asm"));
    EXPECT_EQ(names(occurrences), Value::array({"Leg.par:1", "Pin.psm:1", "Pin.psm:2"}));
    EXPECT_EQ(Value(partNames), Value::array({"Leg.par", "Pin.psm", "Pin.psm"})) << "one name per occurrence, repeats kept";
    EXPECT_EQ(se_->FirstDocLevelId(path("sub/Sub.asm")), Value(partNames));
    EXPECT_EQ(se_->FirstDocLevelId().size(), 9u) << "the active assembly";
    const auto missing = se_->FirstLevelId(path("nowhere/None.asm"));
    EXPECT_TRUE(missing.first.empty() && missing.second.empty());
    open("parts/Leg.par");
    EXPECT_TRUE(se_->FirstLevelId().first.empty());
}

TEST_F(ReferencesTest, BomExclusionOfEachComponentFile) {
    open("derived/Kit.asm");
    const Value excluded = se_->DataStructure();
    EXPECT_EQ(excluded, Value::object({{path("derived/Plate.par"), true}, {path("derived/Bracket.par"), false},
                                       {path("derived/Inner.asm"), false}}));
}

TEST_F(ReferencesTest, ExtentsOfModelsDraftsAndOtherDocuments) {
    open("derived/Plate.par");
    const auto part = se_->_boundingBox();
    ASSERT_EQ(part.size(), 3u);
    EXPECT_NEAR(part[0], 0.4, 1e-12);
    EXPECT_NEAR(part[1], 0.2, 1e-12);
    EXPECT_NEAR(part[2], 0.01, 1e-12);
    open("drawings/Notes.dft");
    model_->store().find(path("drawings/Notes.dft"))->data["range"] = Value::parse(R"({"min": [0.01, 0.02, 0], "max": [0.43, 0.3, 0]})");
    const auto sheet = se_->_boundingBox();
    EXPECT_NEAR(sheet[0], 0.42, 1e-12);
    EXPECT_NEAR(sheet[1], 0.28, 1e-12);
    EXPECT_EQ(sheet[2], 0.0);
    open("weld/Frame.pwd");
    EXPECT_EQ(se_->_boundingBox(), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST_F(ReferencesTest, EntityTypeTableHoldsEveryRowWithTheLibrarysValues) {
    const auto& rows = c::entityRows();
    ASSERT_EQ(rows.size(), 139u);
    const std::pair<int, const char*> documents[] = {{1, "igPartDocument"}, {3, "igAssemblyDocument"}, {12, "igPartViewerDocument"}};
    for (const auto& [key, name] : documents) {
        EXPECT_EQ(rows[static_cast<std::size_t>(key - 1)].key, key);
        EXPECT_STREQ(rows[static_cast<std::size_t>(key - 1)].name, name);
    }
    const auto library = kestro_cad_solidedge::read3d::constants(se_->app());
    const auto table = c::entity_type(*library);
    EXPECT_EQ(table.size(), 139u) << "every row has a value, no two rows one";
    const struct {
        long long type;
        const char* name;
        const char* description;
    } known[] = {{c::igPart, "igPart", "Assembly Part Object"},
                 {c::igSubAssembly, "igSubAssembly", "Assembly Sub-Assembly Object"},
                 {c::igReference, "igReference", "Membassy"},
                 {c::seOccurrences, "seOccurrences", ""},
                 {c::seVirtualComponentOccurrence, "seVirtualComponentOccurrence", "Virtual Component Occurrence"},
                 {c::IG_VARIABLE, "igVariable", "Variable"},
                 {library->at("igDrawingView"), "igDrawingView", "Drawing View"},
                 {2, "igDraftDocument", "Draft Document Type"}};
    for (const auto& k : known) {
        ASSERT_TRUE(table.count(k.type)) << k.name;
        EXPECT_EQ(table.at(k.type), std::make_pair(std::string(k.name), std::string(k.description)));
    }
    // A row whose value the integration knows agrees with the library's.
    for (const auto& row : rows) {
        if (row.key && library->count(row.name)) {
            EXPECT_EQ(static_cast<int>(library->at(row.name)), *row.key) << row.name;
        }
    }
    EXPECT_EQ(table.count(13), 0u) << "a Type the table does not hold has no entry";
    // Without the library the rows of library values are left out.
    EXPECT_EQ(c::entity_type({}).size(), 24u);
}

}  // namespace
}  // namespace solidedge_testing
