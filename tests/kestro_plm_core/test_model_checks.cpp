// The checks before a save give their exact messages, on scripted assemblies; local components
// and the save-preview answer of the ERP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/filesystem/paths.h"
#include "model_support.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::testing {
namespace {

using common::Value;
using model_object::SaveMessage;
using model_object::Structure;

// A structure node of a file: (props tuple with relation attributes, children).
Value part(const std::string& path, const std::string& code, const Value& revision, const std::string& document,
           Value children = Value::array(), const Value& relation = Value::array(), const std::string& kind = "3DP",
           const std::string& configuration = "", const std::string& cadId = "", bool local = false) {
    Value props = propsTuple({{"odoo_product_code", code}, {"odoo_product_revision", revision},
                              {"odoo_product_name", path}},
                             {{"odoo_document_code", document}, {"odoo_document_revision", 0}}, configuration,
                             configuration.empty() ? Value::array() : Value::array({configuration}), path, cadId, local,
                             kind);
    props[2] = relation;
    if (children.is_null()) children = Value::array();
    return Value::array({props, std::move(children)});
}

Value qty(int n, bool excluded = false) {
    return Value::array({Value::array({"RELQTY", n}), Value::array({"EXCLUDE", excluded})});
}

class Checks : public ::testing::Test {
protected:
    Structure& load(const Value& root) {
        adapter = std::make_shared<ScriptedAdapter>(root);
        structure = std::make_unique<Structure>(adapter, nullptr);
        structure->load("all");
        return *structure;
    }

    GlobalConfiguration configuration;
    std::shared_ptr<ScriptedAdapter> adapter;
    std::unique_ptr<Structure> structure;
};

// A load asks the CAD for the uses of one file at one level summed into one node, and walks
// what the level names; its body asks for what it is given.
TEST_F(Checks, TheLoadAsksForSummedUsesAndItsBodyForWhatItIsGiven) {
    const Value tree = part("top.fasm", "T", 0, "D-T",
                            Value::array({part("sub.fasm", "S", 0, "D-S",
                                               Value::array({part("leaf.fprt", "L", 0, "D-L", {}, qty(2))}), qty(1))}),
                            Value::array(), "3DA");
    struct Case {
        std::string level;
        bool summarize, viaLoad;
        std::vector<std::string> nodes;
    };
    for (const Case& c : std::vector<Case>{{"root", true, true, {"top.fasm"}},
                                           {"first", true, true, {"top.fasm", "sub.fasm"}},
                                           {"all", true, true, {"top.fasm", "sub.fasm", "leaf.fprt"}},
                                           {"all", false, false, {"top.fasm", "sub.fasm", "leaf.fprt"}}}) {
        adapter = std::make_shared<ScriptedAdapter>(tree);
        structure = std::make_unique<Structure>(adapter, nullptr);
        if (c.viaLoad)
            structure->load(c.level);
        else
            structure->_loadStructure(c.level, c.summarize);
        ASSERT_FALSE(adapter->calls.empty());
        EXPECT_EQ(adapter->calls[0], Value::array({"getCadStructure", c.level, c.summarize})) << c.level;
        EXPECT_EQ(structure->_innerObjects.keys(), c.nodes) << c.level;
    }
}

TEST_F(Checks, FilesWithoutDocumentCodeStopTheSaveOrAreLeftOut) {
    const Value tree = part("top.fasm", "T", 0, "D-T",
                            Value::array({part("sub.fasm", "S", 0, "-",
                                               Value::array({part("only.fprt", "O", 0, "D-O", {}, qty(1)),
                                                             part("both.fprt", "B", 0, "D-B", {}, qty(1))}),
                                               qty(1)),
                                          part("both.fprt", "B", 0, "D-B", {}, qty(1))}),
                            Value::array(), "3DA");
    load(tree);
    EXPECT_EQ(structure->documentCodeMessages(),
              (std::vector<SaveMessage>{{"error", "1 files have no document code",
                                         "These files have no document code, and the save waits until each has "
                                         "one:\n\nsub.fasm",
                                         {"sub.fasm"}, std::nullopt}}));
    cad::GLOBAL_CONFIGURATION().filesNoDocName = "SKIP";
    EXPECT_EQ(structure->documentCodeMessages(),
              (std::vector<SaveMessage>{{"warning", "1 files have no document code: left out of the save, with 1 files below them",
                                         "These files have no document code and are left out of the save, with what "
                                         "hangs only below them:\n\nonly.fprt\nsub.fasm",
                                         {"sub.fasm", "only.fprt"}, std::nullopt}}));
    EXPECT_TRUE(structure->saveProblems().empty());
    EXPECT_TRUE(structure->saveDialogNeeded("docs")) << "a file without a code opens the form";
    const Value save = structure->getFlatSaveStructure();
    EXPECT_FALSE(save["documents"].contains("sub.fasm"));
    EXPECT_TRUE(save["documents"].contains("both.fprt"));
    EXPECT_EQ(save["relations"]["top.fasm@@NO_CONFIGURATION"].size(), 1u);
}

TEST_F(Checks, AProductInsideItselfIsAnError) {
    const Value tree = part("R.fasm", "R", 0, "D-R",
                            Value::array({part("A.fasm", "X", 1, "D-A",
                                               Value::array({part("B.fasm", " X", 1, "D-B", {}, qty(1), "3DA")}),
                                               qty(1), "3DA")}),
                            Value::array(), "3DA");
    load(tree);
    EXPECT_EQ(structure->recursionProblems(),
              (std::vector<SaveMessage>{{"error", "The product X revision 1 is inside itself",
                                         "Product X revision 1 is used inside itself, and no bill of materials can hold "
                                         "that:\n\nR.fasm > A.fasm > B.fasm\n\nGive the inner one another code, or take "
                                         "it out of the assembly.",
                                         {"A.fasm", "B.fasm"}, std::nullopt}}));
    EXPECT_TRUE(structure->saveDialogNeeded("docs"));
}

// The quantity and the exclusion of an occurrence, as the CAD gave them: "2" or "1 excluded".
std::string use(const model_object::RelationModelObject& occurrence) {
    const auto& relation = occurrence._relationAttrs;
    std::string text = relation.find("RELQTY")->get()->value().dump();
    if (const auto* excluded = relation.find("EXCLUDE"); excluded && excluded->get()->value() == true) text += " excluded";
    return text;
}

// A folder of the CAD's tree comes as a node repeating the document and configuration of the
// level that holds it, with the folder's contents as its children: those belong to that level.
TEST_F(Checks, AFolderOfTheTreeGivesWhatItHoldsToTheLevelThatHoldsIt) {
    const auto top = [](Value children, const Value& relation = Value::array()) {
        return part("top.fasm", "T", 0, "D-T", std::move(children), relation, "3DA");
    };
    const auto sub = [](Value children, const Value& relation = qty(1)) {
        return part("sub.fasm", "S", 0, "D-S", std::move(children), relation, "3DA", "A", "", false);
    };
    const auto leaf = [](const std::string& file, const Value& relation = qty(1)) {
        return part(file, file.substr(0, file.find('.')), 0, "D-" + file, {}, relation);
    };
    const Value tree = top(Value::array(
        {top(Value::array({leaf("washer.fprt"), leaf("screw.fprt"), top(Value::array({leaf("pin.fprt")}), qty(1))}), qty(1)),
         leaf("bracket.fprt"), leaf("washer.fprt"), leaf("washer.fprt", qty(1, true)), leaf("nut.fprt"), leaf("nut.fprt"),
         sub(Value::array({sub(Value::array({leaf("bolt.fprt", qty(3))})), leaf("bolt.fprt", qty(2)), top(Value::array(), qty(1))})),
         top(Value::array())}));
    {
        // Opening the folders adds no line of its own to the load's log.
        LogCapture log;
        load(tree);
        EXPECT_TRUE(log.matching("folder").empty()) << log.matching("folder").front();
    }
    const auto children = [](const model_object::RelationModelObject& occurrence) {
        std::vector<std::string> out;
        for (const auto& child : occurrence.children())
            out.push_back(kestrova::filesystem::paths::baseName(child->innerFileNode()->fileName()) + " " + use(*child));
        return out;
    };
    // The folder's uses take its place, a folder inside it included; the washer of the folder
    // and the washer of the level are one use of two; the excluded washer stays apart, and so
    // do the two nuts the CAD answered apart. An empty folder leaves nothing.
    const model_object::RelationModelObject& root = *structure->_root_relation;
    EXPECT_EQ(children(root), (std::vector<std::string>{"washer.fprt 2", "screw.fprt 1", "pin.fprt 1", "bracket.fprt 1",
                                                        "washer.fprt 1 excluded", "nut.fprt 1", "nut.fprt 1", "sub.fasm 1"}));
    // Below a component the folder repeats the component, in its configuration; a node of the
    // top assembly inside the sub-assembly is no folder of it.
    const model_object::RelationModelObject& below = *root.children().at(7);
    EXPECT_EQ(children(below), (std::vector<std::string>{"bolt.fprt 5", "top.fasm 1"}));

    // The bill of the assembly holds what the folders hold, never the assembly itself.
    const Value bills = structure->getFlatStructure().second;
    std::vector<std::string> lines;
    for (const auto& row : bills["top.fasm@@NO_CONFIGURATION"]) lines.push_back(row[0].get<std::string>());
    EXPECT_EQ(lines, (std::vector<std::string>{"washer.fprt@@NO_CONFIGURATION", "screw.fprt@@NO_CONFIGURATION",
                                               "pin.fprt@@NO_CONFIGURATION", "bracket.fprt@@NO_CONFIGURATION",
                                               "washer.fprt@@NO_CONFIGURATION", "nut.fprt@@NO_CONFIGURATION",
                                               "nut.fprt@@NO_CONFIGURATION", "sub.fasm@@A"}));
    // The save form lists every file once, the folders' too.
    std::vector<std::string> files;
    for (const auto* occurrence : structure->getFlatRelation())
        files.push_back(kestrova::filesystem::paths::baseName(occurrence->innerFileNode()->fileName()));
    EXPECT_EQ(files, (std::vector<std::string>{"top.fasm", "washer.fprt", "screw.fprt", "pin.fprt", "bracket.fprt", "nut.fprt",
                                               "sub.fasm", "bolt.fprt"}));
    // The sub-assembly holding the top assembly is a product inside itself; the top assembly's
    // own folders are not.
    const auto problems = structure->recursionProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].title, "The product T revision 0 is inside itself");

    // Read at the first level, the folders' uses are the root's direct occurrences all the same.
    adapter = std::make_shared<ScriptedAdapter>(tree);
    structure = std::make_unique<Structure>(adapter, nullptr);
    structure->load("first");
    EXPECT_EQ(children(*structure->_root_relation),
              (std::vector<std::string>{"washer.fprt 2", "screw.fprt 1", "pin.fprt 1", "bracket.fprt 1",
                                        "washer.fprt 1 excluded", "nut.fprt 1", "nut.fprt 1", "sub.fasm 1"}));
    // A load that asks for every use apart keeps the folder's washer apart too.
    adapter = std::make_shared<ScriptedAdapter>(tree);
    structure = std::make_unique<Structure>(adapter, nullptr);
    structure->_loadStructure("all", false);
    EXPECT_EQ(children(*structure->_root_relation),
              (std::vector<std::string>{"washer.fprt 1", "screw.fprt 1", "pin.fprt 1", "bracket.fprt 1", "washer.fprt 1",
                                        "washer.fprt 1 excluded", "nut.fprt 1", "nut.fprt 1", "sub.fasm 1"}));
}

// Each use of a file whose active configuration the CAD does not list says so as it is read:
// once for the use, once more as the node takes the use's properties, a node read before too.
TEST_F(Checks, AConfigurationTheCadDoesNotListIsToldAtEveryUse) {
    const auto bolt = [] {
        Value node = part("bolt.fprt", "B", 0, "D-B", {}, qty(1), "3DP", "M10");
        node[0][4] = Value::array({"M6", "M8"});
        return node;
    };
    LogCapture log;
    load(part("top.fasm", "T", 0, "D-T", Value::array({bolt(), bolt()}), Value::array(), "3DA"));
    EXPECT_EQ(log.matching("Configuration 'M10' is not among ['M6', 'M8']: added").size(), 4u);
    const auto& node = *structure->_root_relation->children().at(1)->innerFileNode();
    EXPECT_EQ(node.availableConfiguration(), (std::vector<std::string>{"M6", "M8", "M10"}));
}

TEST_F(Checks, OneProductWithTwoBillsOfMaterialsIsAnError) {
    const Value tree = part(
        "top.fasm", "T", 0, "D-T",
        Value::array({part("sub.fasm", "S", 0, "D-S",
                           Value::array({part("bolt.fprt", "BOLT", 0, "D-BOLT", {}, qty(4)),
                                         part("plate.fprt", "PLATE", 0, "D-PLATE", {}, qty(1))}),
                           qty(1), "3DA", "A"),
                      part("sub.fasm", "S", 0, "D-S", Value::array({part("bolt.fprt", "BOLT", 0, "D-BOLT", {}, qty(2))}),
                           qty(1), "3DA", "B")}),
        Value::array(), "3DA");
    load(tree);
    EXPECT_EQ(structure->bomProblems(),
              (std::vector<SaveMessage>{{"error", "Product S revision 0 has two different bills of materials",
                                         "Product S revision 0 is used with different children. Odoo keeps one bill of "
                                         "materials for a product, so the save would lose one of them:\n\nsub.fasm, "
                                         "configuration A: bolt.fprt x 4, plate.fprt x 1\nsub.fasm, configuration "
                                         "B: bolt.fprt x 2\n\nGive them different codes, or make their children the "
                                         "same.",
                                         {"sub.fasm"}, std::nullopt}}));
}

TEST_F(Checks, LocalComponentsAreLinkedToTheFileThatHoldsThem) {
    const Value tree = part("top.fasm", "T", 0, "D-T",
                            Value::array({part("top.fasm", "L-1", 0, "", {}, qty(2), "3DP", "", "Body1", true),
                                          part("bolt.fprt", "BOLT", 0, "D-BOLT", {}, qty(1))}),
                            Value::array(), "3DA");
    load(tree);
    const Value save = structure->getFlatSaveStructure();
    const std::string golden = "local_components.golden.json";
    if (std::getenv("LARKSPAN_UPDATE_GOLDEN")) {
        std::ofstream(fixturePath(golden)) << save.dump(2) << "\n";
    } else {
        EXPECT_EQ(save, Value::parse(fixtureText(golden))) << save.dump(2);
    }
}

TEST_F(Checks, ProductsNotToUpdateMustBeFoundInTheErp) {
    const Value tree = part("top.fasm", "T", 0, "D-T", Value::array({part("bolt.fprt", "BOLT", 0, "D-BOLT", {}, qty(1))}),
                            Value::array(), "3DA");
    load(tree);
    model_object::FileModelObject& bolt = **structure->_innerObjects.find("bolt.fprt");
    bolt.setReference(true);
    EXPECT_THROW(
        {
            try {
                structure->getFlatSaveStructure();
            } catch (const std::invalid_argument& error) {
                EXPECT_STREQ(error.what(), "Not to update, but not found in the ERP: bolt.fprt@@NO_CONFIGURATION");
                throw;
            }
        },
        std::invalid_argument);
    const auto messages = structure->choiceMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "1 products not to update are not in Odoo");
    EXPECT_EQ(messages[0].scope, std::optional<std::string>("upload"));
    EXPECT_TRUE(structure->saveDialogNeeded("docs")) << "an upload-only error opens the form too";

    // The ERP's check finds it; the references and ids land on the tree.
    vuvidevur::core::SavePreview preview;
    vuvidevur::core::BomPreview bom;
    bom.product = vuvidevur::core::ErpRef("odoo", "product", 7);
    bom.bom = vuvidevur::core::ErpRef("odoo", "bom", 70);
    bom.rows.push_back({"bolt.fprt@@NO_CONFIGURATION", vuvidevur::core::ErpRef("odoo", "product", 8), std::nullopt,
                        vuvidevur::core::ErpRef("odoo", "bom_line", 80)});
    bom.lines_removed.push_back(vuvidevur::core::ErpRef("odoo", "bom_line", 81));
    preview.boms.insert_or_assign("top.fasm@@NO_CONFIGURATION", bom);
    bolt.setOdooIds(5, 50);
    model_object::FileModelObject& top = **structure->_innerObjects.find("top.fasm");
    top.setOdooIds(7, 700);
    structure->applySavePreview(preview);
    EXPECT_EQ(bolt.odooTemplateId(), 0) << "the template of another product is not kept for attachments";
    EXPECT_EQ(top.odooTemplateId(), 700) << "the same product keeps its template";
    EXPECT_EQ(structure->_root_relation->_odoo_bom_ID, 70);
    EXPECT_EQ(structure->_root_relation->children()[0]->_odoo_bom_line_ID, 80);
    EXPECT_EQ(bolt.odooProductId(), 8);
    EXPECT_TRUE(structure->choiceMessages().empty());
    const auto warnings = structure->previewMessages();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, "The upload removes 1 lines from the bill of materials of top.fasm");
    EXPECT_EQ(structure->getFlatSaveStructure()["references"]["bolt.fprt@@NO_CONFIGURATION"][0]["key"], 8);
}

}  // namespace
}  // namespace kestro_plm_core::testing
