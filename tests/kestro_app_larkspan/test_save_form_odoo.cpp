// The Upload's named ERP calls against the Odoo-protocol test server with the plm module, for
// Odoo 18, 19 and 20: a whole Upload of a FakeCad assembly, and the archive and delete of a
// bill of materials.
#include <gtest/gtest.h>

#include <algorithm>

#include "../kestro_erp_odoo/odoo_fixture.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/model_support.h"
#include "save_form_support.h"
#include "tessarix/dispatch.h"
#include "widget_support.h"

namespace kestro_app_larkspan::testing {
namespace {

using common::Value;

// Rows that the ERP does not have yet: the lookup only clears their ids.
class NewRowsView : public SaveFormView {
public:
    void fillFromOdoo(const std::vector<RelationModelObject*>& relations) override {
        for (RelationModelObject* relation : relations) {
            relation->innerFileNode()->setOdooIds(0, 0, relation->configuration());
            relation->clean_up_level_odoo_bom_ids();
        }
    }
};

class UploadToOdoo : public odoo_testing::OdooVersions {
protected:
    void SetUp() override {
        OdooVersions::SetUp();
        tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
        eventDigestMemory().forget();
        prompts = std::make_shared<kestro_plm_core::testing::RecordingPrompts>();
        kestro_plm_core::client::setPrompts(prompts);
    }
    void TearDown() override { kestro_plm_core::client::setPrompts(nullptr); }
    std::size_t count(const std::string& call) {
        const auto calls = modelCalls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }

    std::shared_ptr<kestro_plm_core::testing::RecordingPrompts> prompts;
};
INSTANTIATE_TEST_SUITE_P(Plm, UploadToOdoo, ::testing::Values(18, 19, 20));

TEST_P(UploadToOdoo, AnAssemblyIsWrittenThroughTheNamedCalls) {
    kestro_plm_core::testing::GlobalConfiguration configuration;
    kestro_plm_core::testing::FakecadScope cad(uploadFixture());
    auto backend = login();
    auto adapter = std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm");
    Structure structure(adapter, nullptr);
    structure.load("all");
    NewRowsView view;
    SaveFormActions actions(structure, std::make_shared<UploadCalls>([backend] { return backend; }), view);
    const std::size_t products = records("product.product").size();
    server().clearLog();

    actions._create_from_odoo();
    EXPECT_TRUE(actions.not_saved_parts().empty()) << actions.not_saved_parts()[0];
    EXPECT_EQ(records("product.product").size(), products + 6);
    // Each kind of record in one request, whatever the number of records.
    EXPECT_EQ(count("product.product.create"), 1u);
    EXPECT_EQ(count("product.product.read"), 1u) << "the new products' templates, read together";
    EXPECT_EQ(count("mrp.bom.create"), 1u);
    EXPECT_EQ(count("mrp.bom.line.create"), 1u);
    EXPECT_EQ(records("mrp.bom").size(), 2u);
    EXPECT_EQ(records("mrp.bom.line").size(), 6u);
    for (const auto& line : records("mrp.bom.line")) EXPECT_TRUE(line.contains("product_qty"));
    // The ids the nodes carry are the records the server made.
    for (RelationModelObject* relation : structure.productRelations()) {
        const Value id = relation->innerFileNode()->odooProductId(relation->configuration());
        EXPECT_FALSE(record("product.product", id.get<std::int64_t>()).is_null()) << relation->innerFileNode()->repr();
    }
    EXPECT_TRUE(prompts->shown.empty());
}

// Rows that keep the ids the run before left on them: the lookup changes nothing.
class KeptRowsView : public SaveFormView {
public:
    void fillFromOdoo(const std::vector<RelationModelObject*>&) override {}
};

TEST_P(UploadToOdoo, ArchivingOnAServerWithoutTheArchiveMethodStopsBeforeAnyWrite) {
    // The plm seed has no "sorvane" module, whose method archives a bill of materials.
    kestro_plm_core::testing::GlobalConfiguration configuration;
    kestro_plm_core::testing::FakecadScope cad(uploadFixture());
    auto backend = login();
    Structure structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
    structure.load("all");
    KeptRowsView kept;
    {
        NewRowsView fresh;
        SaveFormActions first(structure, std::make_shared<UploadCalls>([backend] { return backend; }), fresh);
        first._create_from_odoo();
        ASSERT_TRUE(first.not_saved_parts().empty()) << first.not_saved_parts()[0];
    }
    // A product that is new to the ERP: it would be created before the first bill of materials.
    for (RelationModelObject* relation : structure.productRelations())
        if (relation->innerFileNode()->fileName().find("nut.fprt") != std::string::npos)
            relation->innerFileNode()->setOdooIds(0, 0, relation->configuration());
    SaveFormActions actions(structure, std::make_shared<UploadCalls>([backend] { return backend; }), kept);
    server().clearLog();
    const std::string error = odoo_testing::errorOf([&] { actions._create_from_odoo(false, "archive_and_create"); });
    EXPECT_NE(error.find("\"archive_and_create\""), std::string::npos) << error;
    EXPECT_NE(error.find("server module \"sorvane\""), std::string::npos) << error;
    for (const auto& call : modelCalls()) {
        EXPECT_EQ(call.find(".create"), std::string::npos) << call;
        EXPECT_EQ(call.find(".write"), std::string::npos) << call;
        EXPECT_EQ(call.find(".unlink"), std::string::npos) << call;
    }
    for (const auto& bom : records("mrp.bom")) EXPECT_EQ(bom.value("active", true), true) << bom.dump();

    // With the module the same Upload archives and makes the bills again.
    server().configure({{"modules", Value::array({"plm", "larkspan_views", "sorvane"})}});
    SaveFormActions again(structure, std::make_shared<UploadCalls>([backend] { return backend; }), kept);
    again._create_from_odoo(false, "archive_and_create");
    EXPECT_TRUE(again.not_saved_parts().empty()) << again.not_saved_parts()[0];
    std::size_t active = 0;
    for (const auto& bom : records("mrp.bom")) active += bom.value("active", true) ? 1 : 0;
    EXPECT_EQ(records("mrp.bom").size(), 4u);
    EXPECT_EQ(active, 2u);
}

// The connector of the window: the Odoo backend of the test.
class BackendConnector : public kestro_plm_core::model_object::ErpConnector {
public:
    explicit BackendConnector(std::shared_ptr<vuvidevur::core::ErpBackend> backend) : backend_(std::move(backend)) {}
    std::shared_ptr<vuvidevur::core::ErpBackend> backend() override { return backend_; }

private:
    std::shared_ptr<vuvidevur::core::ErpBackend> backend_;
};

TEST_P(UploadToOdoo, TheWindowsUploadLooksTheRowsUpThenWritesThem) {
    saveFormApp();
    kestro_plm_core::testing::GlobalConfiguration configuration;
    kestro_plm_core::testing::FakecadScope cad(uploadFixture());
    auto backend = login();
    Structure structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
    structure.load("all");
    auto form = LarkspanSaveDialog::create(&structure, std::make_shared<BackendConnector>(backend));
    ASSERT_TRUE(form->create_from_odoo());
    EXPECT_TRUE(prompts->shown.empty()) << prompts->shown[0].message;
    EXPECT_EQ(count("product.product.create"), 1u);
    EXPECT_EQ(count("mrp.bom.line.create"), 1u);
    EXPECT_EQ(records("mrp.bom.line").size(), 6u);
    EXPECT_FALSE(form->_modelResetting);
    EXPECT_FALSE(form->filter_actions[2].second->isChecked());
}

TEST_P(UploadToOdoo, BomsAreArchivedOnlyWhenActiveAndDeleted) {
    // The archive is the company's server module's.
    server().configure({{"modules", Value::array({"plm", "larkspan_views", "sorvane"})}});
    auto backend = login();
    UploadCalls calls([backend] { return backend; });
    const Value product = calls.createProductId({{"name", "Frame"}, {"default_code", "F-1"}});
    // The test server keeps no product templates; a BOM it makes is active only when told.
    const Value tmpl = calls.getProductTemplateId(product);
    const Value bom = calls.createBomId({{"product_id", product}, {"product_tmpl_id", tmpl}, {"active", true}});
    const Value line = calls.createBomLineId({{"bom_id", bom}, {"product_id", product}, {"product_qty", 2.0}});
    EXPECT_TRUE(line.is_number_integer());
    calls.archive_bom(bom);
    EXPECT_EQ(record("mrp.bom", bom.get<std::int64_t>()).value("active", true), false);
    server().clearLog();
    calls.archive_bom(bom);
    EXPECT_EQ(count("mrp.bom.sorvane_archive") + count("mrp.bom.action_archive"), 0u) << "an inactive BOM is left";
    calls.unlinkBomId(bom);
    EXPECT_TRUE(record("mrp.bom", bom.get<std::int64_t>()).is_null());
}

TEST_P(UploadToOdoo, AListCallGivesItsItemsBackAsTheyWere) {
    // The items travel inside the list request and must come back whole: the Upload reads them
    // again for its events, and a refused list sends them again one by one.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "list refused" : "list taken");
        if (refused)
            server().addRule(Value{{"match", {{"model", "product.product"}, {"model_method", "create"}}},
                                   {"action", "fault"},
                                   {"message", "The list is refused"},
                                   {"times", 1}});
        auto backend = login();
        UploadCalls calls([backend] { return backend; });
        const std::string tag = refused ? "R" : "T";
        std::vector<Value> items = {{{"name", "Frame " + tag}, {"default_code", "F-" + tag}},
                                    {{"name", "Pin " + tag}, {"default_code", "P-" + tag}}};
        const std::vector<Value> sent = items;
        const auto made = calls.createProducts(items);
        EXPECT_EQ(items, sent);
        ASSERT_EQ(made.size(), 2u);
        for (std::size_t i = 0; i < made.size(); ++i) {
            ASSERT_FALSE(made[i].error);
            const Value product = record("product.product", made[i].value.get<std::int64_t>());
            EXPECT_EQ(product.value("default_code", Value()), sent[i]["default_code"]) << product.dump();
        }
    }
}

}  // namespace
}  // namespace kestro_app_larkspan::testing
