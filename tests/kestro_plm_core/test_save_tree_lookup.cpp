// The batch ERP lookup of the save tree's rows against an in-memory ERP: three requests for a
// whole tree, the merged domains, the choice among revisions, bills of the product itself,
// one line per child, codes that must agree, and a failed request that loses nothing.
#include <gtest/gtest.h>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/odoo_interface/save_form/odoo_row_lookup.h"
#include "save_tree_support.h"
#include "support.h"
#include "vuvidevur/core/errors.h"

namespace kestro_plm_core::testing {
namespace {

using common::Value;
using odoo_interface::OdooRowLookup;

// Products searched by their code alone, as the application's template does.
class SearchByCodeLayer : public cad::CustomerLayer {
public:
    std::vector<std::pair<std::string, cad::AccessorSlot>> accessors() override {
        return {{"product_search_fields", cad::AccessorSlot{[] { return Value::array({"engineering_code"}); }, nullptr}}};
    }
};

Value product(int id, const char* code, Value revision, int tmpl, const char* state = "draft") {
    return {{"id", id}, {"engineering_code", code}, {"engineering_revision", revision},
            {"product_tmpl_id", Value::array({tmpl, std::string("T ") + code})}, {"engineering_state", state}};
}
Value bill(int id, Value productId, int tmpl) {
    return {{"id", id}, {"product_id", productId.is_number() ? Value::array({productId, "P"}) : Value(false)},
            {"product_tmpl_id", Value::array({tmpl, "T"})}};
}
Value line(int id, int bom, int productId) {
    return {{"id", id}, {"bom_id", Value::array({bom, "B"})}, {"product_id", Value::array({productId, "P"})},
            {"product_tmpl_id", Value::array({productId + 100, "T"})}};
}

class SaveTreeLookup : public ::testing::Test {
protected:
    void SetUp() override {
        auto& erp = *scene.backend;
        erp.products = {product(1, "P-TOP", 0, 101), product(2, "P-FRAME", 0, 102), product(3, "B-M6", 0, 103),
                        product(4, "B-M8", 0, 104), product(5, "P-BRACKET", 0, 105), product(6, "P-PLATE", 0, 106)};
        // Another variant's bill of the top's template comes first; the frame's bill is its template's.
        erp.boms = {bill(12, 99, 101), bill(10, 1, 101), bill(11, false, 102), bill(13, 98, 105)};
        erp.lines = {line(20, 11, 3), line(21, 11, 3), line(22, 11, 4), line(30, 10, 2), line(31, 10, 6)};
    }
    int requests(const std::string& name) const {
        int count = 0;
        for (const auto& [operation, args] : scene.backend->requests) count += operation == name;
        return count;
    }
    Value productOf(const char* relative, const std::string& configuration = "") {
        return scene.node(relative).odooProductId(configuration);
    }

    SaveTreeScene scene;
    OdooRowLookup lookup{scene.connector};
};

TEST_F(SaveTreeLookup, AWholeTreeTakesThreeRequests) {
    const auto relations = scene.structure->productRelations();
    EXPECT_EQ(lookup.fillFromOdoo(relations), relations);
    EXPECT_EQ(requests("getProductsFromDomain"), 1);
    EXPECT_EQ(requests("getBomsFromDomain"), 1);
    EXPECT_EQ(requests("getBomLinesFromDomain"), 1);
    EXPECT_EQ(productOf("top.fasm"), 1);
    EXPECT_EQ(scene.node("top.fasm").odooTemplateId(), 101);
    EXPECT_EQ(productOf("bolt.fprt", "M6"), 3);
    EXPECT_EQ(productOf("bolt.fprt", "M8"), 4);
    EXPECT_EQ(productOf("washer.fprt"), 0) << "no product code: not looked up";

    // Bills: the product's own, a template-wide one, never another variant's.
    EXPECT_EQ(scene.root()._odoo_bom_ID, 10);
    EXPECT_EQ(scene.at({0})._odoo_bom_ID, 11);
    EXPECT_EQ(scene.at({1})._odoo_bom_ID, 0) << "the bracket's template bill belongs to another variant";
    // Archived bills too, which a bill made again follows.
    const Value& billDomain = scene.backend->requests[1].second[0];
    EXPECT_EQ(billDomain[0], Value::parse(R"(["active", "in", [true, false]])"));
    EXPECT_EQ(billDomain[1], "|");
    EXPECT_EQ(billDomain[2][0], "product_id");

    // Lines: the frame's M6 bolt, its M8 bolt; the washer has no product.
    EXPECT_EQ(scene.at({0, 0})._odoo_bom_line_ID, 20);
    EXPECT_EQ(scene.at({0, 1})._odoo_bom_line_ID, 22);
    EXPECT_EQ(scene.at({0, 2})._odoo_bom_line_ID, 0);
    EXPECT_EQ(scene.at({0})._odoo_bom_line_ID, 30);
    EXPECT_EQ(scene.at({3})._odoo_bom_line_ID, 31) << "an occurrence out of the bill is matched like any other";
}

TEST_F(SaveTreeLookup, EachLineIsTakenByOneOccurrenceOnly) {
    // A second use of the M6 bolt in the frame, as a CAD that lists each use apart reports it.
    auto& frame = scene.at({0});
    frame.addChild(std::make_unique<model_object::RelationModelObject>(&frame, &scene.node("bolt.fprt"), Value::array(),
                                                                        scene.structure.get(), "M6"));
    lookup.fillFromOdoo(scene.structure->productRelations());
    EXPECT_EQ(scene.at({0, 0})._odoo_bom_line_ID, 20);
    EXPECT_EQ(scene.at({0, 3})._odoo_bom_line_ID, 21) << "the second use takes the second line";

    scene.backend->lines = {line(20, 11, 3), line(22, 11, 4)};
    lookup.fillFromOdoo(scene.structure->productRelations());
    EXPECT_EQ(scene.at({0, 0})._odoo_bom_line_ID, 20);
    EXPECT_EQ(scene.at({0, 3})._odoo_bom_line_ID, 0) << "no line left: the upload adds one, so the quantities add up";
}

TEST_F(SaveTreeLookup, MergedDomainsAndKeys) {
    EXPECT_EQ(lookup.odooLookupKey(Value::parse(R"([["default_code", "=", 7]])")),
              Value::parse(R"([["default_code", "=", "7"]])"));
    EXPECT_TRUE(lookup.odooLookupKey(Value::parse(R"(["|", ["a", "=", 1], ["a", "=", 2]])")).is_null());
    EXPECT_TRUE(lookup.odooLookupKey(Value::array()).is_null());
    struct Case {
        const char* keys;
        const char* domain;
    };
    const std::vector<Case> cases{
        {R"([[["F", "=", "c1"]]])", R"([["F", "=", "c1"]])"},
        {R"([[["F", "=", "c1"]], [["F", "=", "c2"]], [["F", "=", "c3"]]])", R"([["F", "in", ["c1", "c2", "c3"]]])"},
        {R"([[["F", "=", "c1"], ["G", "=", "r0"]], [["F", "=", "c2"], ["G", "=", "r1"]]])",
         R"(["|", "&", ["F", "=", "c1"], ["G", "=", "r0"], "&", ["F", "=", "c2"], ["G", "=", "r1"]])"},
        {R"([[["F", "=", "a"], ["G", "=", "1"]], [["F", "=", "b"], ["G", "=", "1"]], [["F", "=", "c"], ["G", "=", "1"]]])",
         R"(["|", "|", "&", ["F", "=", "a"], ["G", "=", "1"], "&", ["F", "=", "b"], ["G", "=", "1"], "&", ["F", "=", "c"], ["G", "=", "1"]])"},
    };
    for (const auto& c : cases) {
        std::vector<Value> keys;
        for (const auto& key : Value::parse(c.keys)) keys.push_back(key);
        EXPECT_EQ(lookup.odooBatchDomain(keys), Value::parse(c.domain)) << c.keys;
    }
}

TEST_F(SaveTreeLookup, BlankSearchValuesAreNeverAsked) {
    auto& washer = scene.node("washer.fprt");
    for (const Value& blank : {Value(""), Value("   ")}) {
        washer.setOdooProps(Value::object(), Value{{"engineering_code", blank}});
        EXPECT_EQ(lookup.odooLookupDomain(washer), Value::array()) << blank.dump();
    }
    washer.setOdooProps(Value::object(), Value{{"engineering_code", "0"}});
    EXPECT_FALSE(lookup.odooLookupDomain(washer).empty()) << "the digit 0 is a code";
    // Nothing found at all: no bills or lines are asked.
    scene.backend->products.clear();
    lookup.fillFromOdoo(scene.structure->productRelations());
    EXPECT_EQ(requests("getProductsFromDomain"), 1);
    EXPECT_EQ(requests("getBomsFromDomain"), 0);
    EXPECT_EQ(requests("getBomLinesFromDomain"), 0);
}

TEST_F(SaveTreeLookup, TheLatestRevisionThatIsNotObsoleteIsChosen) {
    cad::GLOBAL_CONFIGURATION().setCustom(std::make_shared<SearchByCodeLayer>());
    // The top holds no revision of its own; the frame holds revision 0.
    scene.node("top.fasm").getComponentProp("name");
    scene.node("top.fasm")._product_cache_props.find(scene.node("top.fasm")._configurationName())->erase("engineering_revision");
    scene.backend->products = {product(1, "P-TOP", 1, 101), product(7, "P-TOP", 3, 107, "obsoleted"),
                               product(8, "P-TOP", 2, 108, "released"), product(9, "P-FRAME", 0, 109, "obsoleted"),
                               product(2, "P-FRAME", 0, 102)};
    lookup.fillFromOdoo({&scene.root(), &scene.at({0})});
    EXPECT_EQ(scene.backend->requests[0].second[0],
              Value::parse(R"([["active", "in", [true, false]], ["engineering_code", "in", ["P-TOP", "P-FRAME"]]])"));
    EXPECT_EQ(productOf("top.fasm"), 8) << "not the first the server sent, nor the obsolete revision 3";
    EXPECT_EQ(productOf("frame.fasm"), 2) << "of two rows of its revision, the one not obsolete";
}

// A file holding no revision of its own is revision 0 of its code where Odoo holds that one: a
// later revision, a draft the Upload would write from the old file, is not its product. Where
// Odoo holds no revision 0, the latest revision stays the choice.
TEST_F(SaveTreeLookup, AFileWithoutARevisionIsRevisionZeroWhereOdooHoldsIt) {
    cad::GLOBAL_CONFIGURATION().setCustom(std::make_shared<SearchByCodeLayer>());
    struct Case {
        const char* what;
        std::vector<Value> tops;
        Value bound;
    };
    const std::vector<Case> cases{
        {"revision 0 released, revision 1 a draft", {product(1, "P-TOP", 0, 101, "released"), product(8, "P-TOP", 1, 108)},
         1},
        {"revision 0 obsolete, revision 1 released",
         {product(8, "P-TOP", 1, 108, "released"), product(1, "P-TOP", 0, 101, "obsoleted")}, 1},
        {"no revision 0", {product(8, "P-TOP", 1, 108, "released"), product(9, "P-TOP", 2, 109)}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene.node("top.fasm").getComponentProp("name");
        scene.node("top.fasm")._product_cache_props.find(scene.node("top.fasm")._configurationName())->erase(
            "engineering_revision");
        scene.backend->products = c.tops;
        scene.backend->products.push_back(product(2, "P-FRAME", 0, 102));
        lookup.fillFromOdoo({&scene.root(), &scene.at({0})});
        EXPECT_EQ(productOf("top.fasm"), c.bound);
        EXPECT_EQ(productOf("frame.fasm"), 2) << "a file holding its revision is bound by it";
    }
}

TEST_F(SaveTreeLookup, AProductWhoseRevisionDiffersIsNotBound) {
    cad::GLOBAL_CONFIGURATION().setCustom(std::make_shared<SearchByCodeLayer>());
    scene.backend->products = {product(2, "P-FRAME", 3, 102), product(1, "P-TOP", 0, 101)};
    LogCapture log;
    lookup.fillFromOdoo({&scene.root(), &scene.at({0})});
    EXPECT_EQ(productOf("frame.fasm"), 0);
    EXPECT_EQ(scene.node("frame.fasm").odooTemplateId(), 0);
    EXPECT_EQ(productOf("top.fasm"), 1);
    // A row left unbound is shown by its empty ids: the lookup logs nothing of it.
    EXPECT_TRUE(log.matching("WARNING:").empty()) << log.matching("WARNING:").front();
}

// Archived records are never bound, but what a save makes again follows the newest of them; two
// active products of one code and revision, that nothing tells apart, are kept for the save to
// name.
TEST_F(SaveTreeLookup, ArchivedRecordsAreFollowedAndTwinsAreKept) {
    cad::GLOBAL_CONFIGURATION().setCustom(std::make_shared<SearchByCodeLayer>());
    const auto archived = [](Value row) {
        row["active"] = false;
        return row;
    };
    scene.backend->products = {product(1, "P-TOP", 0, 101), product(41, "P-TOP", 0, 141),
                               archived(product(9, "P-FRAME", 0, 109)), archived(product(2, "P-FRAME", 0, 102))};
    scene.backend->boms = {bill(10, 1, 101), archived(bill(15, 1, 101))};
    lookup.fillFromOdoo({&scene.root(), &scene.at({0})});
    EXPECT_EQ(productOf("top.fasm"), 1) << "the first in the server's order";
    ASSERT_EQ(scene.root()._odoo_duplicate_products.size(), 2u);
    EXPECT_EQ(scene.root()._odoo_duplicate_products[0]["id"], 1);
    EXPECT_EQ(scene.root()._odoo_duplicate_products[1]["id"], 41);
    EXPECT_EQ(productOf("frame.fasm"), 0) << "archived only";
    EXPECT_EQ(scene.at({0})._odoo_product_replaced, 9);
    EXPECT_TRUE(scene.at({0})._odoo_duplicate_products.empty());
    EXPECT_EQ(scene.root()._odoo_bom_ID, 10) << "the active bill";
    EXPECT_EQ(scene.root()._odoo_bom_replaced, 15) << "the newest, archived";
}

// Rows are grouped by their whole key: codes and revisions that read the same once run
// together still find each their own product.
TEST_F(SaveTreeLookup, KeysThatReadAlikeRunTogetherStayApart) {
    scene.node("top.fasm").setOdooProps(Value::object(), Value{{"engineering_code", "P-1"}, {"engineering_revision", "23"}});
    scene.node("frame.fasm").setOdooProps(Value::object(), Value{{"engineering_code", "P-12"}, {"engineering_revision", "3"}});
    scene.backend->products = {product(2, "P-12", "3", 102), product(1, "P-1", "23", 101)};
    lookup.fillFromOdoo({&scene.root(), &scene.at({0})});
    EXPECT_EQ(requests("getProductsFromDomain"), 1);
    EXPECT_EQ(productOf("top.fasm"), 1);
    EXPECT_EQ(productOf("frame.fasm"), 2);
}

TEST_F(SaveTreeLookup, AFailedLookupPutsBackTheIdsItCleared) {
    auto& frame = scene.at({0});
    scene.node("frame.fasm").setOdooIds(55, 66);
    frame._odoo_bom_ID = 77;
    scene.at({0, 0})._odoo_bom_line_ID = 88;
    scene.backend->failOn = "getBomsFromDomain";
    EXPECT_THROW(lookup.fillFromOdoo(scene.structure->productRelations()), vuvidevur::core::ErpServerError);
    EXPECT_EQ(productOf("frame.fasm"), 55);
    EXPECT_EQ(scene.node("frame.fasm").odooTemplateId(), 66);
    EXPECT_EQ(frame._odoo_bom_ID, 77);
    EXPECT_EQ(scene.at({0, 0})._odoo_bom_line_ID, 88);
    EXPECT_EQ(productOf("top.fasm"), 0) << "what it never held stays empty";
}

// A connector whose read of the products' ERP values fails.
class UnreadableValuesConnector : public LookupConnector {
public:
    using LookupConnector::LookupConnector;
    std::pair<Value, Value> getPropsFromOdoo(const Value&, const Value&) override {
        throw vuvidevur::core::ErpServerError("values withheld");
    }
};

TEST_F(SaveTreeLookup, ACacheThatCannotBeFilledIsWarnedByTheErrorsKindAndKeepsTheIds) {
    OdooRowLookup withheld(std::make_shared<UnreadableValuesConnector>(scene.backend));
    LogCapture log;
    withheld.fillFromOdoo({&scene.root()});
    EXPECT_EQ(productOf("top.fasm"), 1) << "the ids stay written";
    EXPECT_EQ(scene.node("top.fasm").odooTemplateId(), 101);
    const auto lines = log.matching("Cannot cache the Odoo properties of ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(": ErpServerError('values withheld')"), std::string::npos) << lines[0];
}

// A lookup whose domains cannot be merged.
class UnmergedLookup : public OdooRowLookup {
public:
    using OdooRowLookup::OdooRowLookup;
    Value odooLookupDomain(model_object::FileModelObject& node, const std::string& configuration) override {
        Value domain = OdooRowLookup::odooLookupDomain(node, configuration);
        if (domain.empty()) return domain;
        Value complex = Value::array({"&"});
        for (const auto& leaf : domain) complex.push_back(leaf);
        return complex;
    }
};

TEST_F(SaveTreeLookup, DomainsThatCannotBeMergedAreAskedOneByOne) {
    UnmergedLookup unmerged(scene.connector);
    unmerged.fillFromOdoo({&scene.root(), &scene.at({0})});
    EXPECT_EQ(requests("getProductsFromDomain"), 2);
    EXPECT_EQ(scene.backend->requests[0].second[0][1], "&");
    EXPECT_EQ(productOf("top.fasm"), 1);
    EXPECT_EQ(productOf("frame.fasm"), 2);
}

}  // namespace
}  // namespace kestro_plm_core::testing
