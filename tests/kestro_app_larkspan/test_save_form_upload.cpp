// The save form's Upload against FakeCad and the in-memory ERP: its order, the product writes,
// the bill-of-materials policies, the failure list, the events written in Python and the
// stops for missing codes and refused settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/upload_words.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestrova/filesystem/paths.h"
#include "save_form_support.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tessarix/com/errors.h"
#include "tessarix/com/hresult.h"
#include "tests/support/cad_test_support.h"

namespace kestro_app_larkspan::testing {
namespace {

using common::Value;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;
using kestro_plm_core::model_object::Structure;
namespace pyc = common::pycompat;
namespace cad = kestro_plm_core::cad;

// A customer layer of fixed attributes.
class FixedCustomer : public cad::CustomerLayer {
public:
    explicit FixedCustomer(Value attributes) : attributes_(std::move(attributes)) {}
    bool hasMember(const std::string& name) const override { return attributes_.contains(name); }
    bool isCallable(const std::string&) const override { return false; }
    Value callMember(const std::string& name, const std::vector<Value>&, const Value&) override {
        return attributes_.at(name);
    }

private:
    Value attributes_;
};

class Upload : public SaveFormTest {
protected:
    void TearDown() override {
        cad::GLOBAL_CONFIGURATION().setCustom(nullptr);
        SaveFormTest::TearDown();
    }
    void customer(const Value& attributes) {
        cad::GLOBAL_CONFIGURATION().setCustom(std::make_shared<FixedCustomer>(attributes), "fakecadplm");
    }
    // The ERP writes of the run, those matching the prefix.
    std::vector<std::string> writes(const std::string& prefix = "") const {
        std::vector<std::string> out;
        for (const auto& entry : erp->log)
            if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
        return out;
    }
    std::vector<std::string> infoMessages() const { return prompts->texts(kestro_plm_core::client::MSG_INFO); }
    // Seeds every product of the fixture in the ERP and the BOM of TOP with its four lines.
    std::int64_t seedTop() {
        for (const char* code : {"P-SUB", "P-BOLT-M6", "P-BOLT-M8", "P-PLATE", "P-NUT"}) erp->add_product(code);
        return erp->seedBom("P-TOP", {{"P-SUB", 1}, {"P-BOLT-M6", 1}, {"P-BOLT-M8", 1}, {"P-PLATE", 1}});
    }
};

TEST_F(Upload, ANewAssemblyGetsItsProductsBomsAndLinesOnce) {
    open(uploadFixture());
    ASSERT_TRUE(actions->create_from_odoo());
    // Products in the order the run meets them: each level's product, then its children's.
    EXPECT_EQ(writes("create_product"),
              (std::vector<std::string>{"create_product P-TOP", "create_product P-SUB", "create_product P-BOLT-M6",
                                        "create_product P-BOLT-M8", "create_product P-PLATE", "create_product P-NUT"}));
    EXPECT_EQ(writes("create_bom "), (std::vector<std::string>{"create_bom P-TOP", "create_bom P-SUB"}));
    EXPECT_EQ(writes("create_bom_line"),
              (std::vector<std::string>{"create_bom_line P-TOP > P-SUB x1", "create_bom_line P-TOP > P-BOLT-M6 x1",
                                        "create_bom_line P-TOP > P-BOLT-M8 x1", "create_bom_line P-TOP > P-PLATE x1",
                                        "create_bom_line P-SUB > P-PLATE x1", "create_bom_line P-SUB > P-NUT x1"}));
    // Each configuration of the bolt is its own product with its own ids.
    EXPECT_NE(node("bolt.fprt").odooProductId("M6"), node("bolt.fprt").odooProductId("M8"));
    EXPECT_EQ(relation("top.fasm")._odoo_bom_ID, Value(erp->activeBom(erp->productId("P-TOP"))));
    EXPECT_TRUE(prompts->shown.empty()) << "no failure, no message";
    EXPECT_EQ(view->openResets, 0);
    EXPECT_EQ(view->events.back(), "hide");

    // A second Upload finds everything by its ids and writes nothing new.
    erp->log.clear();
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_TRUE(writes("create").empty()) << writes("create")[0];
}

// A row whose code was changed since the form read it still holds the ERP values read for its
// earlier product: once the Upload makes the product of the new code, the row shows that
// product's values, not the old product's code as the ERP's.
TEST_F(Upload, AProductMadeForAChangedCodeDropsTheValuesReadForTheOldOne) {
    open(uploadFixture());
    const std::string codeField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    FileModelObject& plate = node("plate.fprt");
    plate.tempCacheErpValues(Value::object(), Value{{codeField, "P-PLATE-OLD"}}, true);
    ASSERT_TRUE(plate.getDiffProp(codeField).second) << "the old product's code differs from the file's";
    ASSERT_TRUE(actions->create_from_odoo());
    ASSERT_EQ(writes("create_product P-PLATE").size(), 1u);
    EXPECT_EQ(plate.odooProductId(), Value(erp->productId("P-PLATE")));
    EXPECT_FALSE(plate.hasComponentCacheProp(codeField)) << plate.getComponentCacheProp(codeField).value();
    EXPECT_FALSE(plate.getDiffProp(codeField).second);
}

// A preview that cannot be read is logged with the error's own text, and the product is made
// without it.
TEST_F(Upload, APreviewThatCannotBeReadIsLoggedAndTheProductMadeWithoutIt) {
    open(uploadFixture());
    const std::string folder = path("plate-preview");  // a folder where the picture should be
    std::filesystem::create_directories(folder);
    node("plate.fprt")._imagePath = folder;
    cad_testing::LogLines log;
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_EQ(writes("create_product P-PLATE").size(), 1u);
    EXPECT_EQ(log.count("ERROR|Cannot read the preview " + folder), 1) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.contains("('Cannot read the preview")) << "the error's text, not its printed form";
}

TEST_F(Upload, TheBarCountsBothStepsOfEveryProduct) {
    open(uploadFixture());
    ASSERT_TRUE(actions->create_from_odoo());
    const auto& events = view->events;
    const auto start = std::find(events.begin(), events.end(), "start 12 Start Create Items 1");
    ASSERT_NE(start, events.end()) << "six product relations, two steps each";
    ASSERT_GT(events.end() - start, 2);
    // The products are written first, then the bills of materials: each pass steps once per relation.
    EXPECT_EQ((start + 1)->rfind("step 0/6 Creating Product [", 0), 0u) << *(start + 1);
    EXPECT_NE((start + 1)->find(path("top.fasm")), std::string::npos);
    EXPECT_EQ((start + 7)->rfind("step 0/6 Creating Bom [", 0), 0u) << *(start + 7);
    EXPECT_NE((start + 7)->find(path("top.fasm")), std::string::npos);
    EXPECT_EQ(std::count_if(start, events.end(), [](const std::string& e) { return e.rfind("step 5/6 Creating", 0) == 0; }), 2);
    EXPECT_EQ(std::count_if(start, events.end(), [](const std::string& e) { return e.rfind("step ", 0) == 0; }), 12);
}

// The fixture with the nut's own number kept in a property the mapping does not read (as a
// CAD's parts keep theirs before a company links it), and no product code read for it.
Value nutWithItsOwnNumber(const std::string& number) {
    Value fixture = uploadFixture();
    for (auto& document : fixture["documents"])
        if (document["path"] == "nut.fprt") {
            document["propertySets"]["Custom"]["PartNumber"] = number;
            document["configurations"][0]["propertySets"]["Custom"]["odoo_product_code"] = "";
        }
    return fixture;
}

TEST_F(Upload, RowsWithoutCodeStopTheRunBeforeTheErp) {
    open(nutWithItsOwnNumber("N-5"));
    node("nut.fprt").setOdooProps(Value::object(), Value{{"product_code", "  "}});
    node("plate.fprt").setOdooProps(Value::object(), Value{{"product_code", ""}});
    node("sub.fasm")._exclude_product_odoo = true;
    node("sub.fasm").setOdooProps(Value::object(), Value{{"product_code", ""}});
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_EQ(actions->missingCodeNodes().size(), 2u) << "an Ex.P row with no code does not count";
    EXPECT_TRUE(erp->log.empty());
    EXPECT_EQ(view->lookups, 0);
    EXPECT_EQ(std::count(view->events.begin(), view->events.end(), "begin reset"), 0);
    EXPECT_NE(std::find(view->events.begin(), view->events.end(), "missing codes"), view->events.end());
    ASSERT_EQ(prompts->shown.size(), 1u);
    // The count, then where the code is read from and how another property of the parts is
    // read instead, naming the one that holds their number.
    const std::string& message = prompts->shown[0].message;
    EXPECT_EQ(message.rfind("2 parts have no product code.<br><br>", 0), 0u) << message;
    const std::string codeProperty = cad::GLOBAL_CONFIGURATION().PRODUCT()->ODOO_CAD.at(
        cad::ErpFieldName(cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code()));
    EXPECT_NE(message.find("Their code is read from the CAD property \"" + codeProperty + "\"."), std::string::npos)
        << message;
    EXPECT_NE(message.find("(such as \"PartNumber\")"), std::string::npos) << message;
    // The Mapping where it opens: from the CAD's Options command, not from the tray, whose entry
    // waits for a login after a restart and is out of reach while the form is open.
    EXPECT_NE(message.find("in the Mapping (\"Options\" in your CAD, then \"Mapping...\")"), std::string::npos) << message;
    EXPECT_EQ(message.find("tray"), std::string::npos) << message;
    // Short enough that the message shows it in sight, not under More.
    EXPECT_LE(message.size(), static_cast<std::size_t>(tabulo::utils_odoo_conn::SHORT_TEXT_LIMIT)) << message;
    // The menu entry by the name the form's menu gives it.
    EXPECT_EQ(prompts->shown[0].header,
              "The view is now showing only those rows. Fill in the P.Code cells, or use \"Assign name from File Name\" "
              "from the right click menu, then press Upload again.");
    // One part is told as one.
    node("plate.fprt").setOdooProps(Value::object(), Value{{"product_code", "PL-1"}});
    prompts->shown.clear();
    ASSERT_TRUE(actions->create_from_odoo());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message.rfind("1 part has no product code.<br><br>", 0), 0u) << prompts->shown[0].message;
}

// The repair that takes codes from file names must not make a second product of a part Odoo has
// under the number the part holds itself: the Upload stops, names it and writes nothing. Where
// Odoo has no such number the part is created under its file's name, as asked.
TEST_F(Upload, ACodeFromTheFileNameNeverMakesASecondProductOfAPartOdooHas) {
    for (const bool odooHasIt : {true, false}) {
        SCOPED_TRACE(odooHasIt ? "Odoo has N-5" : "Odoo lacks N-5");
        TearDown();
        SetUp();
        open(nutWithItsOwnNumber("N-5"));
        if (odooHasIt) erp->add_product("N-5");
        node("nut.fprt").assignProductNameFromFile();
        ASSERT_EQ(code("nut.fprt"), "nut");
        erp->log.clear();
        ASSERT_TRUE(actions->create_from_odoo());
        if (!odooHasIt) {
            EXPECT_NE(erp->productId("nut"), 0) << "created under its file's name";
            EXPECT_TRUE(actions->outcome().secondProducts.empty());
            continue;
        }
        EXPECT_TRUE(writes("create").empty()) << writes("create")[0];
        EXPECT_EQ(erp->productId("nut"), 0) << "no second product";
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->shown[0].header.rfind("1 part would become a second product of one Odoo has under the "
                                                 "part's own number. Nothing was written",
                                                 0),
                  0u)
            << prompts->shown[0].header;
        for (const char* said : {"nut.fprt", "the code \"nut\" is its file's name", "Odoo has \"N-5\"",
                                 "its property \"PartNumber\""})
            EXPECT_NE(prompts->shown[0].message.find(said), std::string::npos) << said << ": " << prompts->shown[0].message;
        EXPECT_EQ(actions->outcome().secondProducts, std::vector<std::string>{"nut.fprt"});
    }
}

TEST_F(Upload, PartsThatShareAProductCodeStopTheRunBeforeTheErp) {
    // Two products of one code would be two ERP products the next save's lookup binds to one:
    // a bill that holds its own product. Nothing is written, nothing is asked.
    open(uploadFixture());
    node("nut.fprt").setOdooProps(Value::object(), Value{{"product_code", "P-PLATE"}});
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_EQ(actions->duplicateCodeGroups().size(), 1u);
    EXPECT_TRUE(erp->log.empty());
    EXPECT_EQ(view->lookups, 0);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header,
              "2 parts share one product code (P-PLATE: plate.fprt, configuration Default, nut.fprt, configuration "
              "Default). Nothing was written: give each part a product code of its own, then press Upload again.");
    const std::string& body = prompts->shown[0].message;
    EXPECT_EQ(body.rfind("P-PLATE: plate.fprt, configuration Default (" + node("plate.fprt").fileName() +
                             "), nut.fprt, configuration Default (" + node("nut.fprt").fileName() + ")<br>",
                         0),
              0u)
        << body;

    // A revision of its own makes it another product; an Ex.P row is no product.
    node("nut.fprt").setOdooProps(Value::object(), Value{{"product_code", "P-PLATE"}, {"product_revision", 1}});
    EXPECT_TRUE(actions->duplicateCodeGroups().empty());
    node("nut.fprt").setOdooProps(Value::object(), Value{{"product_revision", 0}});
    node("nut.fprt")._exclude_product_odoo = true;
    EXPECT_TRUE(actions->duplicateCodeGroups().empty());
}

// The checks before the ERP read each product's values once per Upload: a code changed between
// two Uploads is what the second one checks, whichever way it changes.
TEST_F(Upload, EachUploadChecksTheCodesTheFormHoldsThen) {
    struct Case {
        const char* name;
        const char* firstCode;   // the nut's code at the first Upload
        const char* secondCode;  // and at the second
    };
    for (const Case& c : {Case{"a shared code mended", "P-PLATE", "P-NUT"}, Case{"a code made shared", "P-NUT", "P-PLATE"},
                          Case{"a missing code filled", "", "P-NUT"}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open(uploadFixture());
        node("nut.fprt").setOdooProps(Value::object(), Value{{"product_code", c.firstCode}});
        ASSERT_TRUE(actions->create_from_odoo());
        const bool firstStopped = std::string(c.firstCode) != "P-NUT";
        EXPECT_EQ(writes("create_product").empty(), firstStopped);
        EXPECT_EQ(prompts->shown.size(), firstStopped ? 1u : 0u);

        prompts->shown.clear();
        erp->log.clear();
        node("nut.fprt").setOdooProps(Value::object(), Value{{"product_code", c.secondCode}});
        ASSERT_TRUE(actions->create_from_odoo());
        const bool secondStopped = std::string(c.secondCode) != "P-NUT";
        if (secondStopped) {
            EXPECT_TRUE(erp->log.empty()) << erp->log[0];
            ASSERT_EQ(prompts->shown.size(), 1u);
            EXPECT_EQ(prompts->shown[0].header.rfind("2 parts share one product code (P-PLATE", 0), 0u)
                << prompts->shown[0].header;
        } else {
            EXPECT_EQ(writes("create_product P-NUT"), std::vector<std::string>{"create_product P-NUT"});
            EXPECT_TRUE(prompts->shown.empty()) << prompts->shown[0].header;
        }
    }
}

// A lookup that binds the plate to the top's own product, as an ERP holding two products of one
// code binds two parts to one.
class BindsThePlateToTheTop : public RecordingView {
public:
    using RecordingView::RecordingView;
    FileModelObject* plate = nullptr;
    FileModelObject* top = nullptr;
    void fillFromOdoo(const std::vector<RelationModelObject*>& relations) override {
        RecordingView::fillFromOdoo(relations);
        plate->setOdooIds(top->odooProductId(), top->odooTemplateId(), "Default");
    }
};

TEST_F(Upload, NoBillEverHoldsItsOwnProductNorAParentsOne) {
    open(uploadFixture());
    erp->add_product("P-TOP");
    auto binding = std::make_unique<BindsThePlateToTheTop>(erp);
    binding->plate = &node("plate.fprt");
    binding->top = &node("top.fasm");
    actions = std::make_unique<SaveFormActions>(*structure, std::make_shared<UploadCalls>([this] { return erp; }), *binding);
    ASSERT_TRUE(actions->create_from_odoo());
    for (const auto& line : writes("create_bom_line"))
        EXPECT_EQ(line.find("> P-TOP "), std::string::npos) << "a line holding the top's product: " << line;
    EXPECT_EQ(writes("create_bom_line").size(), 4u) << "the others: TOP's sub and bolts, SUB's nut";
    ASSERT_EQ(prompts->shown.size(), 1u);
    const std::string& body = prompts->shown[0].message;
    EXPECT_NE(body.find("of the bill's own part " + node("top.fasm").repr()), std::string::npos) << body;
    EXPECT_NE(body.find("of the assembly above it, " + node("top.fasm").repr()), std::string::npos) << body;
    EXPECT_NE(body.find("a bill of materials never holds its own product nor one of its parents'"), std::string::npos)
        << body;
}

TEST_F(Upload, BomPoliciesOnAnExistingBom) {
    struct Case {
        Value policy;
        bool keep;
        std::vector<std::string> bomWrites;  // create_bom, archive, delete and lines of TOP
    };
    const std::vector<Case> cases{
        {false, false, {}},
        {"archive_and_create", false,
         {"archive_bom P-TOP", "create_bom P-TOP", "create_bom_line P-TOP > P-SUB x1", "create_bom_line P-TOP > P-BOLT-M6 x1",
          "create_bom_line P-TOP > P-BOLT-M8 x1", "create_bom_line P-TOP > P-PLATE x1"}},
        // The new BOM is made before the old one is removed.
        {"delete_and_create", false,
         {"create_bom P-TOP", "delete_bom P-TOP", "create_bom_line P-TOP > P-SUB x1", "create_bom_line P-TOP > P-BOLT-M6 x1",
          "create_bom_line P-TOP > P-BOLT-M8 x1", "create_bom_line P-TOP > P-PLATE x1"}},
        {"archive_and_create", true, {}},
        {"delete_and_create", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy.dump() + (c.keep ? " keep" : ""));
        TearDown();
        SetUp();
        open(uploadFixture());
        const auto oldBom = seedTop();
        customer(Value{{"update_bom_on_save", c.policy}});
        node("top.fasm")._keep_bom_odoo = c.keep;
        ASSERT_TRUE(actions->create_from_odoo());
        std::vector<std::string> top;
        for (const auto& entry : erp->log)
            if (entry.find(" P-TOP") != std::string::npos && entry.rfind("create_product", 0) != 0) top.push_back(entry);
        EXPECT_EQ(top, c.bomWrites);
        EXPECT_EQ(erp->boms.count(oldBom) == 0, c.policy == Value("delete_and_create") && !c.keep);
        // SUB had no BOM: it is made under every policy.
        EXPECT_EQ(writes("create_bom P-SUB").size(), 1u);
    }
}

TEST_F(Upload, AnExcludedLevelMakesNoBomAndSendsNoLines) {
    open(uploadFixture());
    relation("sub.fasm")._exclude_bom_odoo = true;
    relation("top.fasm")._exclude_bom_odoo = true;  // the root: its own BOM is not made
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_EQ(writes("create_bom "), (std::vector<std::string>{}));
    EXPECT_TRUE(writes("create_bom_line").empty()) << "no line is sent without a BOM";
    EXPECT_EQ(writes("create_product").size(), 6u) << "the children's products are still written";
    EXPECT_TRUE(prompts->shown.empty());
}

TEST_F(Upload, AddUpdateStopsAtAnExistingBom) {
    open(uploadFixture());
    seedTop();
    customer(Value{{"update_bom_on_save", "add_update"}});
    EXPECT_FALSE(actions->create_from_odoo());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].type, "ERROR");
    EXPECT_NE(prompts->shown[0].message.find("add_update option on bom not avilable"), std::string::npos);
    EXPECT_EQ(view->openResets, 0) << "the reset is ended";
    EXPECT_EQ(view->events.back(), "hide");
}

TEST_F(Upload, AnUpdateListThatIsNoListIsRefusedBeforeAnythingIsWritten) {
    open(uploadFixture());
    node("nut.fprt").setOdooProps(Value::object(), Value{{"product_name", "Nut changed"}});
    customer(Value{{"update_product_on_save", true}});
    EXPECT_FALSE(actions->create_from_odoo());
    EXPECT_TRUE(erp->log.empty());
    EXPECT_FALSE(node("nut.fprt").changedConfigurations().empty()) << "not even the CAD was written";
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_NE(prompts->shown[0].message.find("update_product_on_save must be false or a list"), std::string::npos);
}

TEST_F(Upload, ExistingProductsGetOnlyTheListedFieldsThatHaveAValue) {
    open(uploadFixture());
    seedTop();
    erp->add_product("P-TOP");
    node("plate.fprt").setOdooProps(Value::object(), Value{{"product_name", ""}});
    customer(Value{{"update_product_on_save", Value::array({"product_revision", "product_name", "no_such_field"})}});
    ASSERT_TRUE(actions->create_from_odoo());
    // The plate is met three times (child of TOP, its own row, child of SUB): it is updated once.
    EXPECT_EQ(writes("write_product P-PLATE"), std::vector<std::string>(1, "write_product P-PLATE {\"product_revision\":0}"))
        << "0 is written, an empty name is not";
    EXPECT_EQ(writes("write_product P-NUT"),
              std::vector<std::string>(1, "write_product P-NUT {\"product_revision\":0,\"product_name\":\"Nut\"}"));
}

// What the run counted is what the form tells at its end: products created, updated or left as
// the ERP has them, bills and lines made, failures, and a product's name that the form shows
// otherwise than the ERP and that the run did not send.
TEST_F(Upload, TheOutcomeCountsWhatWasWrittenAndWhatWasNot) {
    open(uploadFixture());
    ASSERT_TRUE(actions->create_from_odoo());
    UploadOutcome o = actions->outcome();
    EXPECT_TRUE(o.reachedErp);
    EXPECT_EQ(o.created, 6);
    EXPECT_EQ(o.updated + o.leftAsTheyAre, 0);
    EXPECT_EQ(o.boms, 2);
    EXPECT_EQ(o.lines, 6);
    EXPECT_EQ(o.failures, 0);
    EXPECT_TRUE(o.unwritten.empty());

    // Again, the ERP naming the nut otherwise than its file: no edit of the form, nothing to tell.
    const std::string name = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    node("nut.fprt").setOdooTempCacheProps(Value::object(), Value{{name, "Nut as Odoo has it"}}, "");
    ASSERT_TRUE(actions->create_from_odoo());
    o = actions->outcome();
    EXPECT_EQ(o.created, 0);
    EXPECT_EQ(o.leftAsTheyAre, 6) << "each product once, however often the run meets it";
    EXPECT_EQ(o.boms + o.lines, 0);
    EXPECT_TRUE(o.unwritten.empty()) << "the file's own name told as an edit not written";

    // The nut renamed in the form: the customer updates nothing, so the name stays as the ERP has
    // it, and that is told, by the part's code.
    node("nut.fprt").setOdooProps(Value::object(), Value{{name, "Nut, stainless"}});
    ASSERT_TRUE(actions->create_from_odoo());
    o = actions->outcome();
    ASSERT_EQ(o.unwritten.size(), 1u);
    EXPECT_EQ(o.unwritten[0].file, "nut.fprt");
    EXPECT_EQ(o.unwritten[0].part, code("nut.fprt"));
    EXPECT_EQ(o.unwritten[0].field, name);

    // The customer's list names the name: written, and nothing left to tell.
    customer(Value{{"update_product_on_save", Value::array({name})}});
    ASSERT_TRUE(actions->create_from_odoo());
    o = actions->outcome();
    EXPECT_EQ(o.updated, 6);
    EXPECT_TRUE(o.unwritten.empty());
    EXPECT_EQ(o.update_product, Value::array({name}));

    // Stopped for a missing code: nothing reached the ERP.
    node("nut.fprt").setOdooProps(Value::object(), Value{{cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code(), ""}});
    ASSERT_TRUE(actions->create_from_odoo());
    o = actions->outcome();
    EXPECT_FALSE(o.reachedErp);
    EXPECT_EQ(o.missingCodes, 1);
}

// The failure message names each file once: a node prints its unique id and its file name, the
// same path for a file; and the id 0 of a part without a product says nothing, and goes.
TEST_F(Upload, TheFailureMessageNamesEachFileOnce) {
    EXPECT_EQ(shownFragment("[0] /w/a.fprt : /w/a.fprt<br>Error:<br>refused<br>"), "/w/a.fprt<br>Error:<br>refused<br>");
    EXPECT_EQ(shownFragment("unable to save bom between [3] /w/t.fasm : /w/t.fasm and [0] /w/a.fprt : /w/a.fprt<br>x<br>"),
              "unable to save bom between [3] /w/t.fasm and /w/a.fprt<br>x<br>");
    EXPECT_EQ(shownFragment("[0] /w/a.fprt : /w/a.fprt, configuration M6<br>Error:<br>not written into the CAD<br>"),
              "/w/a.fprt, configuration M6<br>Error:<br>not written into the CAD<br>");
    // A local component (its own id, the file's path) keeps both.
    EXPECT_EQ(shownFragment("[0] part:1 : /w/a.fprt<br>Error:<br>x<br>"), "part:1 : /w/a.fprt<br>Error:<br>x<br>");
    EXPECT_EQ(shownFragment("[12] part:1 : /w/a.fprt<br>Error:<br>x [0] <br>"), "[12] part:1 : /w/a.fprt<br>Error:<br>x [0] <br>");
}

// The failure list is headed "not updated" unless all it holds is products made without their
// pictures: those are in Odoo, and a header saying otherwise sends the designer to save them again.
TEST_F(Upload, AFailureListOfMadeProductsAloneIsHeadedAsMade) {
    const std::vector<std::string> two{"/w/a.fprt<br>Error:<br>made without its picture<br>",
                                       "/w/b.fprt<br>Error:<br>made without its picture<br>"};
    struct Case {
        int withoutPicture, pictureNotKnown;
        std::string stopped;
        const char* header;
    } cases[] = {
        {2, 0, "", MADE_WITHOUT_PICTURES_HEADER},
        {1, 1, "", MADE_WITHOUT_PICTURES_HEADER},
        {1, 0, "", "File not updated to odoo"},  // the other fragment is a failure of its own
        {2, 0, "the server did not answer", "File not updated to odoo"},
    };
    for (const Case& c : cases) {
        UploadOutcome outcome;
        outcome.withoutPicture = c.withoutPicture;
        outcome.pictureNotKnown = c.pictureNotKnown;
        outcome.stopped = c.stopped;
        EXPECT_EQ(failuresWords(outcome, two, {}).header, c.header) << c.withoutPicture << " " << c.stopped;
    }
    EXPECT_EQ(failuresWords(UploadOutcome{}, {}, {}).header, "File not updated to odoo");
}

TEST_F(Upload, FailuresAreListedOnceAndTheRunGoesOn) {
    open(uploadFixture());
    erp->failOn = "create_product P-SUB";
    ASSERT_TRUE(actions->create_from_odoo());
    // SUB is tried once; its own BOM is skipped and its line in TOP is reported missing; the
    // others go on.
    EXPECT_EQ(writes("create_product P-SUB").size(), 1u);
    EXPECT_EQ(writes("create_product P-NUT").size(), 1u);
    EXPECT_EQ(writes("create_bom P-SUB").size(), 0u);
    EXPECT_EQ(writes("create_bom_line P-TOP").size(), 3u) << "TOP's other lines";
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header, "File not updated to odoo");
    const std::string& body = prompts->shown[0].message;
    EXPECT_NE(body.find("sub.fasm<br>Error:<br>refused: create_product P-SUB"), std::string::npos) << body;
    // Its line in TOP, by the parts' codes and files.
    EXPECT_NE(body.find("unable to save bom between P-TOP (top.fasm) and P-SUB (sub.fasm)<br>Error:<br>the part's product "
                        "was not written in this save"),
              std::string::npos)
        << body;
    EXPECT_EQ(body.rfind("<span style='background:#e8edfc'>", 0), 0u);

    EXPECT_EQ(failureListBody({"a", "b", "c"}),
              "<span style='background:#e8edfc'>a</span><br><span>b</span><br>"
              "<span style='background:#e8edfc'>c</span><br>");
}

// The failure list follows the writes' order: each level's product, its bill, then its
// children's products and lines. TOP's bill fails, then the nut's product (written under SUB)
// and so SUB's line of it; batched passes (no write event listened) list them in the order a
// run of one write after the other does.
TEST_F(Upload, TheFailureListFollowsTheOrderOfTheWrites) {
    const auto kinds = [](const std::vector<std::string>& fragments) {
        std::vector<std::string> out;
        for (const std::string& fragment : fragments) {
            const std::string head = fragment.substr(0, fragment.find("<br>"));
            const auto named = [&head](const char* file) { return head.find(file) != std::string::npos; };
            out.push_back(head.rfind("unable to save bom between ", 0) == 0
                              ? (named(" and ") ? std::string("line ") : std::string("bill ")) + (named("top.fasm") ? "top" : "sub") +
                                    (named("nut.fprt") ? ">nut" : "")
                              : std::string("product ") + (named("nut.fprt") ? "nut" : "?"));
        }
        return out;
    };
    for (const bool listened : {false, true}) {
        SCOPED_TRACE(listened ? "a write event listened" : "batched");
        if (listened) {
            TearDown();
            SetUp();
            setMapping(Value{{"version", 1}, {"events", {{"after_bom_write", "def f(ctx):\n    pass\n"}}}});
        }
        open(uploadFixture());
        erp->failOn = "create_bom P-TOP";
        erp->failAlsoOn = {"create_product P-NUT"};
        ASSERT_TRUE(actions->create_from_odoo());
        std::vector<std::string> expected{"bill top", "product nut", "line sub>nut"};
        // One write after the other, the nut is tried again as its own level, and fails again;
        // the batched passes write each product once.
        if (listened) expected.push_back("product nut");
        EXPECT_EQ(kinds(actions->not_saved_parts()), expected);
    }
}

// The log line of each failure the run records names the records it hit: a part written as a
// child of an assembly is told as that assembly's child.
TEST_F(Upload, EachRecordedFailureIsLoggedWithTheRecordsItHit) {
    struct Case {
        const char* failOn;
        Value policy;
        std::string line;                // the start of the log line
        std::vector<std::string> names;  // files the line names, in order
    };
    const std::vector<Case> cases{
        {"create_product P-TOP", false, "ERROR|Cannot save the product ", {"top.fasm"}},
        {"create_product P-SUB", false, "ERROR|Cannot save the child product ", {"sub.fasm", " of ", "top.fasm"}},
        {"create_bom P-SUB", false, "ERROR|Cannot create the bom of ", {"sub.fasm"}},
        {"create_bom_line P-TOP > P-PLATE", false, "ERROR|Cannot create the bom line ", {"top.fasm", " -> ", "plate.fprt"}},
        {"create_bom P-TOP", "archive_and_create", "ERROR|Cannot recreate the archived bom of ", {"top.fasm"}},
        {"create_bom P-TOP", "delete_and_create", "ERROR|Cannot recreate the deleted bom of ", {"top.fasm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.failOn) + " " + c.policy.dump());
        TearDown();
        SetUp();
        open(uploadFixture());
        if (pyc::truthy(c.policy)) {
            seedTop();
            customer(Value{{"update_bom_on_save", c.policy}});
        }
        erp->failOn = c.failOn;
        const cad_testing::LogLines log;
        ASSERT_TRUE(actions->create_from_odoo());
        std::string found;
        for (const auto& line : log.lines())
            if (line.rfind(c.line, 0) == 0) found = line;
        ASSERT_FALSE(found.empty()) << ::testing::PrintToString(log.lines());
        std::size_t at = c.line.size();
        for (const auto& name : c.names) {
            at = found.find(name, at);
            ASSERT_NE(at, std::string::npos) << name << " in " << found;
        }
        EXPECT_NE(found.find("refused: " + std::string(c.failOn), at), std::string::npos) << found;
        // A product is told in one wording only: as a level's own, or as a child.
        EXPECT_EQ(log.contains("Cannot save the product "), c.line == "ERROR|Cannot save the product ");
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->shown[0].header, "File not updated to odoo");
    }
}

TEST_F(Upload, ABomThatComesBackWithoutIdIsAFailure) {
    open(uploadFixture());
    erp->bomWithoutIdFor = "P-SUB";
    EXPECT_FALSE(actions->create_from_odoo());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_NE(prompts->shown[0].message.find("Unable to create bom for product "), std::string::npos);

    // After an archive, a BOM made again without an id is recorded and the level left alone.
    TearDown();
    SetUp();
    open(uploadFixture());
    seedTop();
    customer(Value{{"update_bom_on_save", "archive_and_create"}});
    erp->bomWithoutIdFor = "P-TOP";
    ASSERT_TRUE(actions->create_from_odoo());
    ASSERT_FALSE(prompts->shown.empty());
    EXPECT_NE(prompts->shown.back().message.find("the ERP answered no id for the new bill of materials"), std::string::npos);
    EXPECT_TRUE(writes("create_bom_line P-TOP").empty());
}

TEST_F(Upload, DeleteAndCreateKeepsTheOldBomWhenTheNewOneFails) {
    open(uploadFixture());
    const auto oldBom = seedTop();
    customer(Value{{"update_bom_on_save", "delete_and_create"}});
    erp->failOn = "create_bom P-TOP";
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_TRUE(erp->boms.count(oldBom)) << "nothing was deleted";
    EXPECT_TRUE(writes("delete_bom").empty());
    EXPECT_EQ(relation("top.fasm")._odoo_bom_ID, Value(oldBom));
    for (const auto& child : relation("top.fasm").children())
        EXPECT_NE(child->_odoo_bom_line_ID, Value(0)) << "the level keeps the lines of its old BOM";
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_NE(prompts->shown[0].message.find("unable to save bom between "), std::string::npos);
}

}  // namespace
}  // namespace kestro_app_larkspan::testing

namespace kestro_app_larkspan::testing {
namespace {

// FakeCad's adapter with a printout of every file's drawing.
class PdfAdapter : public kestro_plm_core::cad::CadAdapter {
public:
    PdfAdapter() : CadAdapter("fakecadplm") {}
    Value generateLinkedPdf(const std::string& path) override {
        const std::string pdf = path + ".pdf";
        std::ofstream(pdf) << "%PDF-1.4";
        return pdf;
    }
};

TEST_F(Upload, EachConfigurationsTemplateGetsTheDrawingPdfOnce) {
    open(uploadFixture());
    structure = std::make_unique<Structure>(std::make_shared<PdfAdapter>(), connector);
    structure->load("all");
    auto provider = [this] { return std::static_pointer_cast<vuvidevur::core::ErpBackend>(erp); };
    actions = std::make_unique<SaveFormActions>(*structure, std::make_shared<UploadCalls>(provider), *view);
    ASSERT_EQ(node("bolt.fprt").activeConfiguration(), "M6");
    ASSERT_TRUE(actions->create_from_odoo());
    // The bolt's two configurations are two products: each template gets the PDF once, the
    // template of the configuration written, not the active one's; no setting: replace.
    EXPECT_EQ(writes("attach_file P-BOLT"), (std::vector<std::string>{"attach_file P-BOLT-M6 bolt.fprt.pdf replace",
                                                                       "attach_file P-BOLT-M8 bolt.fprt.pdf replace"}));
    EXPECT_EQ(writes("attach_file P-PLATE").size(), 1u) << "met three times, attached once";
}

// The drawing PDFs are asked of the CAD one call after the other, each call's bridge released
// when it returns: the Upload opens no batch of calls, which would keep the bridge between
// them and save no automation call (the bridge is made in this process for every call).
TEST_F(Upload, EachCadCallOfTheFilesStepIsReleasedWhenItReturns) {
    Value fixture = uploadFixture();
    fixture["documents"].push_back(
        kestro_plm_core::testing::fixtureDocument("plate.fdrw", "drawing", "2D", "PLATE-DRW", "Plate"));
    open(fixture);
    cad_testing::LogLines log;
    ASSERT_TRUE(actions->create_from_odoo());
    EXPECT_TRUE(log.contains("Application.generateLinkedPdf")) << "the plate's drawing is printed through the CAD";
    EXPECT_EQ(log.count("Massive calls on Nothing to do !!"), 0);
    EXPECT_GE(log.count("Done _destroyComObject"), 1);
}

// FakeCad's adapter whose program goes away while it prints the drawing of one file (a CAD
// closed under the Upload's files).
class GoneUnderAPdfAdapter : public kestro_plm_core::cad::CadAdapter {
public:
    GoneUnderAPdfAdapter() : CadAdapter("fakecadplm") {}
    Value generateLinkedPdf(const std::string& path) override {
        if (!goneAt.empty() && kestrova::filesystem::paths::baseName(path) == goneAt)
            throw tessarix::com::ComError(tessarix::com::RPC_E_DISCONNECTED);
        return CadAdapter::generateLinkedPdf(path);
    }
    std::string goneAt;
};

// An assembly whose own product failed gets no bill of materials. Where Odoo holds none, the
// failure message says so after its list, and that the next Upload writes it, which it does once
// the product is saved; a bill Odoo holds, and a part, have none to tell.
TEST_F(Upload, ABillItsProductsFailureLeftUnwrittenIsTold) {
    struct Case {
        const char* failOn;  // the ERP's refusal
        const char* goneAt;  // the CAD gone under this file's drawing
        bool seeded;         // Odoo holds the products and TOP's bill
        std::vector<std::string> bills;
        const char* made;  // the bill the next Upload makes
    };
    const std::vector<Case> cases{
        {"create_product P-SUB", "", false, {"sub.fasm"}, "create_bom P-SUB"},  // the product not made
        {"", "top.fasm", false, {"top.fasm"}, "create_bom P-TOP"},              // made, its drawing not printed
        {"create_product P-NUT", "", false, {}, nullptr},                       // a part
        {"", "top.fasm", true, {}, nullptr},                                    // TOP's bill is Odoo's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failOn) + c.goneAt + (c.seeded ? " (seeded)" : ""));
        TearDown();
        SetUp();
        open(uploadFixture());
        auto adapter = std::make_shared<GoneUnderAPdfAdapter>();
        adapter->goneAt = c.goneAt;
        structure = std::make_unique<Structure>(adapter, connector);
        structure->load("all");
        auto provider = [this] { return std::static_pointer_cast<vuvidevur::core::ErpBackend>(erp); };
        actions = std::make_unique<SaveFormActions>(*structure, std::make_shared<UploadCalls>(provider), *view);
        if (c.seeded) seedTop();
        erp->failOn = c.failOn;
        ASSERT_TRUE(actions->create_from_odoo());
        EXPECT_EQ(actions->outcome().billsNotWritten, c.bills);
        ASSERT_EQ(prompts->shown.size(), 1u);
        const std::string& body = prompts->shown[0].message;
        if (c.bills.empty()) {
            EXPECT_EQ(body.find("not written, nor"), std::string::npos) << body;
            continue;
        }
        EXPECT_NE(body.find("<b>The bill of materials of " + c.bills[0] +
                            " was not written, nor its lines</b>: the save of its product failed, as said above. Once "
                            "that is mended, the next Upload writes it."),
                  std::string::npos)
            << body;
        EXPECT_EQ(body.rfind("<span style='background:#e8edfc'>", 0), 0u) << "the list first: " << body;
        EXPECT_TRUE(writes(c.made).empty());
        erp->failOn.clear();
        adapter->goneAt.clear();
        prompts->shown.clear();
        ASSERT_TRUE(actions->create_from_odoo());
        EXPECT_EQ(writes(c.made).size(), 1u);
        EXPECT_TRUE(actions->outcome().billsNotWritten.empty());
    }
    // Named together, the last two joined.
    UploadOutcome outcome;
    outcome.billsNotWritten = {"top.fasm", "sub.fasm", "frame.fasm"};
    EXPECT_NE(failuresWords(outcome, {"x<br>Error:<br>y<br>"}, {})
                  .body.find("<b>The bills of materials of top.fasm, sub.fasm and frame.fasm were not written, nor their "
                             "lines</b>: the save of their products failed"),
              std::string::npos);
    EXPECT_EQ(billsNotWrittenLine(outcome.billsNotWritten),
              "Not written: the bills of materials of top.fasm, sub.fasm and 1 more, which the next Upload writes once "
              "their products are saved.");
    EXPECT_EQ(billsNotWrittenLine({"top.fasm"}),
              "Not written: the bill of materials of top.fasm, which the next Upload writes once its product is saved.");
    EXPECT_EQ(billsNotWrittenLine({}), "");
}

}  // namespace
}  // namespace kestro_app_larkspan::testing
