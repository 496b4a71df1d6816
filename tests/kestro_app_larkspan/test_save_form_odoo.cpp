// The Upload's named ERP calls against the Odoo-protocol test server with the plm module, for
// Odoo 18, 19 and 20: a whole Upload of a FakeCad assembly, and the archive and delete of a
// bill of materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include <QIcon>
#include <QLabel>
#include <QTreeView>

#include "../kestro_erp_odoo/odoo_fixture.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_app_larkspan/save_form/larkspan_tree_model.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_app_larkspan/save_form/upload_words.h"
#include "kestro_erp_odoo/package.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/model_support.h"
#include "tabulo/rpc/errors.h"
#include "save_form_support.h"
#include "tessarix/dispatch.h"
#include "tests/support/cad_test_support.h"
#include "widget_support.h"

namespace kestro_app_larkspan::testing {
namespace {

using common::Value;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;
using kestro_plm_core::model_object::Structure;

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

    // What an Upload of the FakeCad assembly, new to the ERP, by `user` raises ("" for nothing);
    // the server's log holds its requests alone.
    std::string uploadError(const std::string& user, const std::string& password = "");
    // The messages of the parts made new products beside what Odoo held.
    std::vector<std::string> madeApart() const {
        std::vector<std::string> told;
        for (const auto& message : prompts->shown)
            if (message.header == MADE_APART_HEADER) told.push_back(message.message);
        return told;
    }
    // What an ordinary import (as of a file, without "noupdate") put under an external id of the
    // imports' module: the record's id.
    static Value importUnder(kestro_erp_odoo::OdooBackend& backend, const std::string& model, const std::string& name,
                             const std::vector<std::string>& columns, const std::vector<std::string>& cells) {
        Value fields = Value::array({"id"}), row = Value::array({"__import__." + name});
        for (const auto& column : columns) fields.push_back(column);
        for (const auto& cell : cells) row.push_back(cell);
        const Value answer = backend.activedbConnection()->callCustomMethod(model, "load", Value::array({fields, Value::array({row})}));
        EXPECT_TRUE(answer["ids"].is_array()) << answer.dump();
        return answer["ids"].is_array() ? answer["ids"][0] : Value();
    }
    // No request that writes: a create, a write, an import (the save makes its records by key).
    void expectNothingWritten() {
        for (const auto& call : modelCalls()) {
            EXPECT_EQ(call.find(".create"), std::string::npos) << call;
            EXPECT_EQ(call.find(".write"), std::string::npos) << call;
            EXPECT_EQ(call.find(".load"), std::string::npos) << call;
        }
    }

    std::shared_ptr<kestro_plm_core::testing::RecordingPrompts> prompts;
};
INSTANTIATE_TEST_SUITE_P(Plm, UploadToOdoo, ::testing::Values(18, 19, 20));

std::string UploadToOdoo::uploadError(const std::string& user, const std::string& password) {
    kestro_plm_core::testing::GlobalConfiguration configuration;
    kestro_plm_core::testing::FakecadScope cad(uploadFixture());
    auto backend = login(user, {}, password);
    Structure structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
    structure.load("all");
    NewRowsView view;
    SaveFormActions actions(structure, std::make_shared<UploadCalls>([backend] { return backend; }), view);
    server().clearLog();
    return odoo_testing::errorOf([&] { actions._create_from_odoo(); });
}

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
    // Each kind of record in one request, whatever the number of records, made by its key.
    EXPECT_EQ(count("product.product.load"), 1u);
    EXPECT_EQ(count("product.product.search_read"), 1u) << "the products the keys answered, their templates with them";
    EXPECT_EQ(count("product.product.read"), 0u);
    EXPECT_EQ(count("mrp.bom.load"), 1u);
    EXPECT_EQ(count("mrp.bom.line.load"), 1u);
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

// Rows the ERP has as one product, whichever part they are: the other rows are new.
class OneProductView : public SaveFormView {
public:
    OneProductView(std::set<std::string> names, Value product, Value tmpl)
        : names_(std::move(names)), product_(std::move(product)), tmpl_(std::move(tmpl)) {}
    void fillFromOdoo(const std::vector<RelationModelObject*>& relations) override {
        for (RelationModelObject* relation : relations) {
            auto& node = *relation->innerFileNode();
            const bool bound = names_.count(std::filesystem::path(node.fileName()).filename().string()) > 0;
            node.setOdooIds(bound ? product_ : Value(0), bound ? tmpl_ : Value(0), relation->configuration());
            relation->clean_up_level_odoo_bom_ids();
        }
    }

private:
    std::set<std::string> names_;
    Value product_, tmpl_;
};

// A line Odoo refuses (its product gone from Odoo since the rows were looked up) undoes the whole
// import of lines, as Odoo's import is all or nothing: it is named with the server's words, and
// the bill's other lines, and the other bills', are written all the same.
TEST_P(UploadToOdoo, ALineOdooRefusesIsNamedInItsWordsAndTheOtherLinesAreWritten) {
    kestro_plm_core::testing::GlobalConfiguration configuration;
    kestro_plm_core::testing::FakecadScope cad(uploadFixture());
    auto backend = login();
    Structure structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
    structure.load("all");
    OneProductView view({"nut.fprt"}, 987654, 0);
    SaveFormActions actions(structure, std::make_shared<UploadCalls>([backend] { return backend; }), view);
    actions._create_from_odoo();
    const auto& fragments = actions.not_saved_parts();
    std::size_t lineFailures = 0;
    for (const auto& fragment : fragments) {
        if (fragment.find("unable to save bom between") == std::string::npos) continue;
        ++lineFailures;
        EXPECT_NE(fragment.find("nut.fprt<br>Error:<br>No matching record found for database id '987654' in field "
                                "'Component'"),
                  std::string::npos)
            << fragment;
    }
    EXPECT_EQ(lineFailures, 1u) << "the nut's line alone";
    EXPECT_EQ(records("mrp.bom").size(), 2u);
    EXPECT_EQ(records("mrp.bom.line").size(), 5u) << "every line but the nut's";
    EXPECT_EQ(actions.outcome().lines, 5);
}

// The same among sixty lines of one bill: Odoo goes through the refused import row by row, at
// about 45 ms a row on a server that makes a product without its picture in 5 ms (with its
// picture, as Odoo 18 and 20 make them, in 15), so the lines go in pieces small enough that a
// refused one answers within a quarter of the time-out; the refused line is named, and every
// other written.
TEST_P(UploadToOdoo, ALineRefusedAmongManyIsNamedAndTheOthersWrittenWithinTheTimeOut) {
    kestro_plm_core::testing::GlobalConfiguration configuration;
    using kestro_plm_core::testing::fixtureDocument;
    Value top = fixtureDocument("top.fasm", "assembly", "3DA", "TOP", "Top");
    top["open"] = true;
    top["active"] = true;
    Value documents = Value::array();
    top["occurrences"] = Value::array();
    for (int i = 0; i < 60; ++i) {
        const std::string part = "part" + std::to_string(i) + ".fprt";
        top["occurrences"].push_back(Value{{"name", "part" + std::to_string(i) + ":1"}, {"document", part}, {"configuration", "Default"}});
        documents.push_back(fixtureDocument(part, "part", "3DP", "P-" + std::to_string(i), "Part " + std::to_string(i)));
    }
    documents.push_back(top);
    kestro_plm_core::testing::FakecadScope cad(Value{{"documents", documents}});
    server().configure({{"create_cost", GetParam() == 19 ? 0.005 : 0.015}, {"retry_cost", 0.045}});
    auto backend = login();
    backend->activedbConnection()->sockInstance()->timeout = 1.0;
    Structure structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
    structure.load("all");
    // Part 7's product is gone from Odoo since the rows were looked up.
    OneProductView view({"part7.fprt"}, 987654, 0);
    SaveFormActions actions(structure, std::make_shared<UploadCalls>([backend] { return backend; }), view);
    server().clearLog();
    actions._create_from_odoo();
    std::vector<std::string> failed;
    for (const auto& fragment : actions.not_saved_parts()) failed.push_back(fragment);
    ASSERT_EQ(failed.size(), 1u) << (failed.empty() ? "" : failed[0]);
    EXPECT_NE(failed[0].find("part7.fprt<br>Error:<br>No matching record found for database id '987654' in field 'Component'"),
              std::string::npos)
        << failed[0];
    EXPECT_EQ(records("mrp.bom.line").size(), 59u);
    for (const auto& call : server().modelCalls("load")) {
        if (call["model"] != "mrp.bom.line") continue;
        EXPECT_LE(double(call["model_args"][1].size()) * 0.045, 0.25) << "a refused piece answers in a quarter of the time-out";
    }
}

// Lines are made by their bill, product and place among the bill's children of that product:
// two children of one level that are one product in the ERP, with another child between them,
// are two lines, each made once however often the level is saved.
TEST_P(UploadToOdoo, TwoChildrenOfOneProductInOneLevelAreTwoLines) {
    kestro_plm_core::testing::GlobalConfiguration configuration;
    using kestro_plm_core::testing::fixtureDocument;
    Value top = fixtureDocument("top.fasm", "assembly", "3DA", "TOP", "Top");
    top["open"] = true;
    top["active"] = true;
    top["occurrences"] = Value::array({Value{{"name", "plate:1"}, {"document", "plate.fprt"}, {"configuration", "Default"}},
                                       Value{{"name", "nut:1"}, {"document", "nut.fprt"}, {"configuration", "Default"}},
                                       Value{{"name", "pin:1"}, {"document", "pin.fprt"}, {"configuration", "Default"}}});
    kestro_plm_core::testing::FakecadScope cad(
        Value{{"documents", Value::array({top, fixtureDocument("plate.fprt", "part", "3DP", "PLATE", "Plate"),
                                          fixtureDocument("nut.fprt", "part", "3DP", "NUT", "Nut"),
                                          fixtureDocument("pin.fprt", "part", "3DP", "PIN", "Pin")})}});
    auto backend = login();
    UploadCalls calls([backend] { return backend; });
    const Value shared = calls.createProductId({{"name", "Fastener"}, {"default_code", "F-SHARED"}});
    const Value tmpl = calls.getProductTemplateId(shared);
    std::set<std::int64_t> seeded;
    for (const auto& line : records("mrp.bom.line")) seeded.insert(line["id"].get<std::int64_t>());
    // The lines the Upload made, by product: the shared one's, and the others'.
    const auto lines = [&] {
        std::map<std::string, int> byProduct;
        for (const auto& line : records("mrp.bom.line"))
            if (!seeded.count(line["id"].get<std::int64_t>()))
                ++byProduct[line["product_id"] == shared ? "shared" : "other"];
        return byProduct;
    };
    const std::map<std::string, int> expected{{"other", 1}, {"shared", 2}};
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save ? "saved again" : "first save");
        Structure structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
        structure.load("all");
        OneProductView view({"plate.fprt", "pin.fprt"}, shared, tmpl);
        SaveFormActions actions(structure, std::make_shared<UploadCalls>([backend] { return backend; }), view);
        actions._create_from_odoo();
        EXPECT_TRUE(actions.not_saved_parts().empty()) << actions.not_saved_parts()[0];
        EXPECT_EQ(lines(), expected);
    }
}

TEST_P(UploadToOdoo, AUserWithoutTheGroupsTheSaveNeedsIsToldWhichBeforeAnythingIsWritten) {
    const std::string error = uploadError("bob");  // an internal user, in no group a save needs
    // Odoo 19 no longer lets Manufacturing / Administrator create products.
    const std::string products = GetParam() == 18 ? "one of the groups Extra Rights / Product Creation, Inventory / "
                                                    "Administrator or Manufacturing / Administrator"
                                                  : "the group Products / Create";
    EXPECT_EQ(error, "The user 'bob' lacks rights this save needs on Odoo " + std::to_string(GetParam()) +
                         " (http://127.0.0.1:" + std::to_string(server().port()) +
                         "/plm):\n- to create products and attach their drawings: " + products +
                         "\n- to create bills of materials and their lines: the group Manufacturing / Administrator\n"
                         "Ask an administrator of the Odoo server for them. Nothing was written.");
    expectNothingWritten();
    // The server is asked each group a save needs, once: the groups' ids are no one's to read but
    // an administrator's, and the user is no system administrator.
    EXPECT_EQ(count("res.users.has_group"), GetParam() == 18 ? 3u : 2u);
    EXPECT_EQ(count("ir.model.data.search_read"), 0u);

    // A stock keeper who may create products but not bills is stopped before the products too:
    // no half save.
    const std::string stockman = uploadError("stockman", "stockman-pw");
    EXPECT_NE(stockman.find("):\n- to create bills of materials and their lines: the group Manufacturing / "
                            "Administrator\nAsk"),
              std::string::npos)
        << stockman;
    expectNothingWritten();

    // A manufacturing engineer may write the bills but, from Odoo 19 on, not the products.
    const std::string engineer = uploadError("engineer", "engineer-pw");
    if (GetParam() == 18) {
        EXPECT_EQ(engineer, "") << "Manufacturing / Administrator creates products on Odoo 18";
    } else {
        EXPECT_NE(engineer.find(":\n- to create products and attach their drawings: the group Products / Create\nAsk"),
                  std::string::npos)
            << engineer;
        expectNothingWritten();
    }
}

// The refusal asks the user to have an administrator give the groups: once given, the same
// login's next Upload goes through, not refused again from the answers the login kept.
TEST_P(UploadToOdoo, AUserGivenTheMissingGroupAfterARefusalUploadsWithoutLoggingInAgain) {
    kestro_plm_core::testing::GlobalConfiguration configuration;
    kestro_plm_core::testing::FakecadScope cad(uploadFixture());
    auto backend = login("stockman", {}, "stockman-pw");
    const auto upload = [&] {
        Structure structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
        structure.load("all");
        NewRowsView view;
        SaveFormActions actions(structure, std::make_shared<UploadCalls>([backend] { return backend; }), view);
        return odoo_testing::errorOf([&] { actions._create_from_odoo(); });
    };
    const std::size_t bills = records("mrp.bom").size();
    const std::string refused = upload();
    EXPECT_NE(refused.find("- to create bills of materials and their lines: the group Manufacturing / Administrator"),
              std::string::npos)
        << refused;
    EXPECT_EQ(upload(), refused) << "refused again while the groups are missing";
    server().control("user", {{"login", "stockman"},
                              {"set", {{"groups", Value::array({"stock.group_stock_user", "product.group_product_manager",
                                                                "mrp.group_mrp_manager"})}}}});
    EXPECT_EQ(upload(), "");
    EXPECT_GT(records("mrp.bom").size(), bills) << "the bills are written";
}

TEST_P(UploadToOdoo, AServerWithoutThePlmFieldsIsToldBeforeAnythingIsAskedOrWritten) {
    // A plain Odoo: products without the engineering fields.
    server().configure({{"fields", {{"product.product", {{"engineering_code", nullptr},
                                                         {"engineering_revision", nullptr},
                                                         {"engineering_state", nullptr}}}}}});
    const std::string error = uploadError("admin");
    EXPECT_EQ(error.rfind("The PLM module is missing on the Odoo server http://127.0.0.1:" + std::to_string(server().port()) +
                              "/plm: product.product has no field ",
                          0),
              0u)
        << error;
    EXPECT_NE(error.find("engineering_revision"), std::string::npos) << error;
    EXPECT_NE(error.find("Install the PLM module on the server, then log in again. Nothing was written."),
              std::string::npos)
        << error;
    EXPECT_EQ(modelCalls(), std::vector<std::string>{"product.product.fields_get"}) << "nothing but the fields";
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
    expectNothingWritten();
    for (const auto& call : modelCalls()) EXPECT_EQ(call.find(".unlink"), std::string::npos) << call;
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

// A connector that reads the products' values from the ERP, as the application's does.
class ReadingConnector : public BackendConnector {
public:
    using BackendConnector::BackendConnector;
    std::pair<Value, Value> getPropsFromOdoo(const Value&, const Value& productId) override {
        if (!common::pycompat::truthy(productId)) return {Value::object(), Value::object()};
        const auto tpl = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT();
        auto erp = backend();
        return {Value::object(), erp->read_product(erp->ref(vuvidevur::core::Kind::PRODUCT, productId),
                                                   {tpl->odoo_product_code(), tpl->odoo_product_revision(),
                                                    tpl->odoo_product_name()})};
    }
};

// The save form over the FakeCad assembly, its rows looked up and written in the test server
// through a connector of the kind given.
template <class Connector>
struct FormOverOdoo {
    FormOverOdoo(std::shared_ptr<vuvidevur::core::ErpBackend> erp)
        : app(saveFormApp()),
          cad(uploadFixture()),
          backend(std::move(erp)),
          connector(std::make_shared<Connector>(backend)),
          structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), connector) {
        structure.load("all");
        form = LarkspanSaveDialog::create(&structure, connector);
    }
    FileModelObject* node(const std::string& file) {
        FileModelObject** found = structure._innerObjects.find(cad.path(file));
        return found ? *found : nullptr;
    }
    LarkspanTreeModel* model() const { return dynamic_cast<LarkspanTreeModel*>(form->treeModel()); }
    // The first row of a file, at the name column.
    QModelIndex nameCell(const std::string& file) {
        int nameColumn = -1;
        const Value header = form->getMainTreeHeader();
        for (std::size_t c = 0; c < header.size(); ++c)
            if (header[c][0] == "P.Name") nameColumn = static_cast<int>(c);
        for (RelationModelObject* relation : structure.getFlatRelation())
            if (nameColumn >= 0 && relation->innerFileNode()->fileName() == cad.path(file))
                if (const auto place = model()->indexForNode(relation, nameColumn)) return *place;
        ADD_FAILURE() << "no row of " << file;
        return QModelIndex();
    }
    QApplication& app;
    kestro_plm_core::testing::GlobalConfiguration configuration;
    kestro_plm_core::testing::FakecadScope cad;
    std::shared_ptr<vuvidevur::core::ErpBackend> backend;
    std::shared_ptr<Connector> connector;
    Structure structure;
    std::unique_ptr<LarkspanSaveDialog> form;
};

// The window's first Upload of the assembly; the nut's node, which it made a product.
template <class Connector>
FileModelObject* firstUploadsNut(FormOverOdoo<Connector>& world) {
    EXPECT_TRUE(world.form->create_from_odoo());
    FileModelObject* nut = world.node("nut.fprt");
    EXPECT_TRUE(nut && nut->odooProductId("").is_number_integer());
    return nut;
}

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
    EXPECT_EQ(count("product.product.load"), 1u);
    EXPECT_EQ(count("mrp.bom.line.load"), 1u);
    EXPECT_EQ(records("mrp.bom.line").size(), 6u);
    EXPECT_FALSE(form->_modelResetting);
    EXPECT_FALSE(form->filter_actions[2].second->isChecked());
}

// The form's status line says what each Upload wrote, and what it did not write and why: a name
// edited in the form of a product the ERP already has is left as the ERP has it, and told.
TEST_P(UploadToOdoo, TheWindowSaysWhatTheUploadWroteAndWhatItLeft) {
    FormOverOdoo<BackendConnector> world(login());
    auto& form = world.form;
    ASSERT_TRUE(form->create_from_odoo());
    EXPECT_EQ(form->status_tip_label->text().toStdString(),
              "Upload done: 6 products created, 2 bills of materials made, 6 BOM lines written.");

    FileModelObject* nut = world.node("nut.fprt");
    ASSERT_TRUE(nut);
    const std::string name = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    // The name the ERP has, as the row lookup keeps it beside the form's (this test's connector
    // reads no product values itself), and the name the user typed in the form.
    nut->setOdooTempCacheProps(Value::object(), Value{{name, "Nut"}}, "");
    nut->setOdooProps(Value::object(), Value{{name, "Nut, stainless"}});
    server().clearLog();
    ASSERT_TRUE(form->create_from_odoo());
    const std::string nutCode = common::pycompat::str(
        nut->getOdooProductProps("").value(kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code(),
                                           Value("")));
    EXPECT_EQ(form->status_tip_label->text().toStdString(),
              "Upload done: 6 products already in Odoo left as they are. Not written to Odoo: your name of " + nutCode +
                  " (Odoo keeps its own: your company's settings update no field of products Odoo has).");
    EXPECT_EQ(count("product.product.write"), 0u);
    EXPECT_TRUE(prompts->shown.empty()) << prompts->shown[0].message;
}

// FakeCad the active CAD for a test's company mapping, and no mapping kept after it.
struct FakeCadActive {
    std::string before = kestro_plm_core::cad::GLOBAL_CONFIGURATION().activeCadName;
    FakeCadActive() { kestro_plm_core::cad::GLOBAL_CONFIGURATION().activeCadName = "fakecadplm"; }
    ~FakeCadActive() {
        kestro_plm_core::cad::GLOBAL_CONFIGURATION().setServerMapping(nullptr);
        kestro_plm_core::cad::GLOBAL_CONFIGURATION().activeCadName = before;
    }
};

// The company's mapping changed in Odoo while the form was open: the Upload reads it and uses it,
// and the status line says so; a change that reads CAD properties the form did not read stops the
// Upload before anything is written, saying what to do.
TEST_P(UploadToOdoo, AnUploadUsesTheCompanysMappingAsOdooHoldsItAndSaysItChanged) {
    FormOverOdoo<BackendConnector> world(login());
    const FakeCadActive active;
    auto& form = world.form;
    const auto linkTo = [](const char* property) {
        return Value{{"mapping", {{"fakecadplm", Value::array({{{"cad", property}, {"erp_field", "description"},
                                                                 {"erp_type", "text"}}})}}}};
    };
    // Another administrator links a property the form did not read: nothing is written.
    login()->write_custom_settings("larkspan_settings", linkTo("material"));
    server().clearLog();
    EXPECT_FALSE(form->create_from_odoo());
    expectNothingWritten();
    EXPECT_EQ(form->status_tip_label->text().toStdString(),
              "Upload did not start: the company's mapping changed since the form was read; close the form and open "
              "it again.");
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header, "The company's mapping changed");
    EXPECT_NE(prompts->shown[0].message.find("it reads CAD properties the form did not read (material)"), std::string::npos)
        << prompts->shown[0].message;
    EXPECT_FALSE(form->create_from_odoo()) << "and at every Upload of this form";
    expectNothingWritten();

    // A change the form's rows can take: this Upload writes by it, and says so.
    prompts->shown.clear();
    FormOverOdoo<BackendConnector> again(login());
    login()->write_custom_settings("larkspan_settings", linkTo("odoo_product_name"));
    ASSERT_TRUE(again.form->create_from_odoo());
    EXPECT_EQ(again.form->status_tip_label->text().toStdString(),
              "Upload done: 6 products created, 2 bills of materials made, 6 BOM lines written. The company's mapping "
              "in Odoo changed since this form was read (saved by 'admin'): this Upload used it.");
    bool described = false;
    for (const auto& product : records("product.product"))
        described = described || (product.value("name", Value()) == "Nut" && product.value("description", Value()) == "Nut");
    EXPECT_TRUE(described) << "the nut's name went to its description too";
    // Unchanged since: nothing more is said.
    ASSERT_TRUE(again.form->create_from_odoo());
    EXPECT_EQ(again.form->status_tip_label->text().toStdString().find("mapping"), std::string::npos);
}

// A product the ERP keeps obsolete goes into a new bill as the assembly asks, and the user is
// told which and where; a draft one beside it is not named.
TEST_P(UploadToOdoo, AnObsoleteProductPutIntoANewBillIsTold) {
    FormOverOdoo<BackendConnector> shown(login());
    auto& form = shown.form;
    ASSERT_TRUE(form->create_from_odoo());
    EXPECT_TRUE(form->actions().outcome().obsoleteLines.empty());

    // The nut's revision is made obsolete in the ERP, and the sub-assembly's bill removed: the
    // next Upload makes that bill again, with the nut and the plate.
    FileModelObject* nut = shown.node("nut.fprt");
    FileModelObject* sub = shown.node("sub.fasm");
    ASSERT_TRUE(nut && sub);
    auto rpc = std::dynamic_pointer_cast<kestro_erp_odoo::OdooBackend>(shown.backend)->activedbConnection();
    rpc->write("product.product", Value{{"engineering_state", "obsoleted"}}, Value::array({nut->odooProductId()}));
    for (const auto& bom : records("mrp.bom"))
        if (bom.value("product_id", Value()) == sub->odooProductId()) rpc->delete_("mrp.bom", Value::array({bom["id"]}));
    prompts->shown.clear();
    ASSERT_TRUE(form->create_from_odoo());

    const auto& obsolete = form->actions().outcome().obsoleteLines;
    ASSERT_EQ(obsolete.size(), 1u);
    // Named by their codes, as Odoo knows them, and their files.
    const std::string codeField = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    const auto codeOf = [&](FileModelObject* node) {
        return record("product.product", node->odooProductId().get<std::int64_t>())[codeField].get<std::string>();
    };
    EXPECT_EQ(obsolete[0].product, codeOf(nut) + " (nut.fprt)");
    EXPECT_EQ(obsolete[0].bill, codeOf(sub) + " (sub.fasm)");
    std::vector<std::string> told;
    for (const auto& message : prompts->shown)
        if (message.header == OBSOLETE_LINES_HEADER) told.push_back(message.message);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(codeOf(nut) + " (nut.fprt) into the bill of materials of " + codeOf(sub)),
              std::string::npos)
        << told[0];
    EXPECT_EQ(told[0].find("plate.fprt"), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find(nut->fileName()), std::string::npos) << "not by its path: " << told[0];
    EXPECT_NE(form->status_tip_label->text().toStdString().find(
                  "1 obsolete product put into bills of materials, listed in the message."),
              std::string::npos)
        << form->status_tip_label->text().toStdString();
}

// "Upload done" only when nothing failed: a product the ERP refuses is named with why, and what
// was written is said after it.
TEST_P(UploadToOdoo, AnUploadWithAFailureSaysSoAndNamesWhatFailed) {
    FormOverOdoo<BackendConnector> world(login());
    auto& cad = world.cad;
    auto& structure = world.structure;
    FileModelObject** nut = structure._innerObjects.find(cad.path("nut.fprt"));
    ASSERT_TRUE(nut);
    // A product without a name is refused: the name is mandatory.
    const std::string name = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    (*nut)->setOdooProps(Value::object(), Value{{name, ""}});
    auto& form = world.form;
    ASSERT_TRUE(form->create_from_odoo());
    const std::string line = form->status_tip_label->text().toStdString();
    EXPECT_EQ(line.rfind("Upload finished with ", 0), 0u) << line;
    EXPECT_EQ(line.find("Upload done"), std::string::npos) << line;
    // In the words of Odoo's import, by which the products are made: the name is the template's
    // (Odoo 19 names the field by its label, and its model as unknown; Odoo 18 by its column on a
    // linked model, which the save names by its label too).
    const std::string refusal = GetParam() >= 19 ? "nut.fprt (Missing required value for the field 'Name' (name). Model: Unknown"
                                                 : "nut.fprt (Missing required value for the field 'Name' (name))";
    EXPECT_NE(line.find(refusal), std::string::npos) << line;
    EXPECT_NE(line.find("BOM line sub.fasm \u2192 nut.fprt"), std::string::npos) << line;
    EXPECT_NE(line.find("Written: 5 products created"), std::string::npos) << line;
    EXPECT_EQ(line.find("update_product_on_save"), std::string::npos) << line;
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header, "File not updated to odoo");
}

// A sub-assembly whose product Odoo refused gets no bill of materials: the status line says so
// beside what was written, and the Upload after the name is given writes it.
TEST_P(UploadToOdoo, AnAssemblyWhoseProductFailedIsToldWithoutItsBill) {
    FormOverOdoo<BackendConnector> world(login());
    const std::string name = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    FileModelObject* sub = world.node("sub.fasm");
    ASSERT_TRUE(sub);
    sub->setOdooProps(Value::object(), Value{{name, ""}});
    auto& form = world.form;
    ASSERT_TRUE(form->create_from_odoo());
    const std::string line = form->status_tip_label->text().toStdString();
    EXPECT_EQ(line.rfind("Upload finished with ", 0), 0u) << line;
    EXPECT_NE(line.find(". Written: 5 products created, 1 bill of materials made, "), std::string::npos) << line;
    EXPECT_NE(line.find(" BOM lines written. Not written: the bill of materials of sub.fasm, which the next Upload "
                        "writes once its product is saved. The failures are listed in the message."),
              std::string::npos)
        << line;
    EXPECT_EQ(records("mrp.bom").size(), 1u);

    sub->setOdooProps(Value::object(), Value{{name, "Sub"}});
    prompts->shown.clear();
    ASSERT_TRUE(form->create_from_odoo());
    EXPECT_EQ(records("mrp.bom").size(), 2u);
    EXPECT_EQ(form->status_tip_label->text().toStdString().find("Not written"), std::string::npos)
        << form->status_tip_label->text().toStdString();
}

// The client's own check of a value the configuration requires of every product: its text names
// the field in bold, which the window shows as markup, not as its tags; beside it, and in the
// form's line, the field is named by its label, as Odoo's own refusals name it.
TEST_P(UploadToOdoo, TheClientsOwnCheckOfAMandatoryValueIsShownAsMarkupAndNamesTheFieldByItsLabel) {
    FormOverOdoo<BackendConnector> world(login("admin", {"name"}));
    const std::string name = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    world.node("nut.fprt")->setOdooProps(Value::object(), Value{{name, ""}});
    ASSERT_TRUE(world.form->create_from_odoo());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header, "File not updated to odoo");
    const std::string& body = prompts->shown[0].message;
    EXPECT_NE(body.find("nut.fprt<br>Error:<br>mandatory field <b>name</b> has no value<br>(name is the field Odoo shows "
                        "as &#x27;Name&#x27;)"),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("&lt;b&gt;"), std::string::npos) << "no tag shown as its characters: " << body;
    // What the run keeps of it is the check's own text, its markup as it is.
    bool kept = false;
    for (const auto& fragment : world.form->actions().not_saved_parts())
        kept = kept || fragment.find("nut.fprt<br>Error:<br>mandatory field <b>name</b> has no value<br><br>") != std::string::npos;
    EXPECT_TRUE(kept);
    const std::string line = world.form->status_tip_label->text().toStdString();
    EXPECT_NE(line.find("nut.fprt (no value for Name (name), which Odoo requires of a product)"), std::string::npos) << line;
    EXPECT_EQ(line.find("<b>"), std::string::npos) << line;

    // Every product without it: each product's own failure, not Odoo's refusal of the save.
    server().reset();
    server().setVersion(GetParam());
    FormOverOdoo<BackendConnector> every(login("admin", {"name"}));
    for (RelationModelObject* relation : every.structure.productRelations())
        relation->innerFileNode()->setOdooProps(Value::object(), Value{{name, ""}}, relation->configuration());
    prompts->shown.clear();
    ASSERT_TRUE(every.form->create_from_odoo());
    const std::string stopped = every.form->status_tip_label->text().toStdString();
    EXPECT_EQ(stopped.find("Odoo refused the save"), std::string::npos) << stopped;
    EXPECT_EQ(stopped.rfind("Upload finished with ", 0), 0u) << stopped;
    EXPECT_NE(stopped.find("(no value for Name (name), which Odoo requires of a product)"), std::string::npos) << stopped;
    EXPECT_EQ(stopped.find("<b>"), std::string::npos) << stopped;
}

// A bill's line the server could not take is named by its parts' codes and files: not by the
// ids and paths the log names them by (a part without a product has the id 0).
TEST_P(UploadToOdoo, ARefusedLineNamesItsPartsByTheirCodesAndFiles) {
    FormOverOdoo<BackendConnector> world(login());
    const auto tpl = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT();
    const Value code = world.node("nut.fprt")->getOdooProductProps("Default")[tpl->odoo_product_code()];
    ASSERT_TRUE(code.is_string());
    server().configure({{"refuse_products", {{code.get<std::string>(), "Barcode(s) already assigned: 4006381333931"}}}});
    ASSERT_TRUE(world.form->create_from_odoo());
    ASSERT_EQ(prompts->shown.size(), 1u);
    const std::string& body = prompts->shown[0].message;
    EXPECT_NE(body.find("unable to save bom between P-SUB (sub.fasm) and " + code.get<std::string>() +
                        " (nut.fprt)<br>Error:<br>the part's product was not written in this save"),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("[0]"), std::string::npos) << body;
    EXPECT_NE(body.find("nut.fprt<br>Error:<br>Barcode(s) already assigned"), std::string::npos) << body;
    // The run's own fragment is as the log names the nodes.
    bool kept = false;
    for (const auto& fragment : world.form->actions().not_saved_parts())
        kept = kept || (fragment.rfind("unable to save bom between [", 0) == 0 && fragment.find(" and [0] ") != std::string::npos);
    EXPECT_TRUE(kept);
}

// The first save to Odoo 19, whose create keeps the first product's picture alone: the others'
// go to the templates, and the server refuses those writes. The window says first that those
// products were made, and names why in the server's words, not by the method that was called; a
// list of nothing else is headed as made, not as not updated.
TEST_P(UploadToOdoo, ProductsMadeWithoutTheirPicturesAreToldAsMade) {
    if (GetParam() != 19) GTEST_SKIP() << "Odoo 19 alone has a save's pictures written to the templates";
    server().addRule(Value{{"match", {{"model", "product.template"}, {"model_method", "write"}}},
                           {"action", "fault"},
                           {"kind", "access_error"},
                           {"message", "You may not change the pictures"},
                           {"times", 1}});
    FormOverOdoo<BackendConnector> world(login());
    ASSERT_TRUE(world.form->create_from_odoo());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header, "Products made in Odoo without their pictures");
    const std::string& body = prompts->shown[0].message;
    EXPECT_EQ(body.rfind("<b>5 of the products below were made in Odoo, without the picture</b>: the next Upload gives "
                         "each product Odoo holds without one its picture.",
                         0),
              0u)
        << body;
    EXPECT_NE(body.find("nut.fprt<br>Error:<br>made without its picture: You may not change the pictures"), std::string::npos)
        << body;
    EXPECT_EQ(body.find("product.template.write"), std::string::npos) << body;
    const std::string line = world.form->status_tip_label->text().toStdString();
    EXPECT_NE(line.find("sub.fasm (made without its picture: You may not change the pictures)"), std::string::npos) << line;
    EXPECT_NE(line.find("Written: 6 products created"), std::string::npos) << line;
}

// A field the company's product templates require, which the mapping leaves empty: Odoo's import
// names it by its column on a linked model (Odoo 18) or by its label in four lines (19 and 20),
// for every product alike. The window names it by its label, once.
TEST_P(UploadToOdoo, AMissingRequiredValueIsNamedByItsFieldsLabelOnce) {
    Value plant{{"type", "char"}, {"string", "Plant"}, {"required", true}};
    Value fields = Value::object();
    fields["product.template"]["x_plant"] = plant;
    Value config = Value::object();
    config["fields"] = fields;
    server().configure(config);
    FormOverOdoo<BackendConnector> world(login());
    world.form->create_from_odoo();
    ASSERT_EQ(prompts->shown.size(), 1u);
    // The message's text, its quotes as the user reads them.
    const std::string message =
        QString::fromStdString(prompts->shown[0].message).replace("&#x27;", "'").toStdString();
    const std::string named = "Missing required value for the field 'Plant' (x_plant)";
    const auto first = message.find(named);
    ASSERT_NE(first, std::string::npos) << message;
    EXPECT_EQ(message.find(named, first + 1), std::string::npos) << "said once: " << message;
    EXPECT_EQ(message.find("linked model"), std::string::npos) << message;
    EXPECT_NE(world.form->status_tip_label->text().toStdString().find(named), std::string::npos);
}

// Update from Odoo brings the ERP's current values into the rows: a product renamed in Odoo
// shows Odoo's name (the Upload leaves it so), and an edit the Upload does not write is marked
// as such, before the Upload, after it and after the next Update.
TEST_P(UploadToOdoo, UpdateShowsOdoosValuesAndMarksAnEditThatIsNotWritten) {
    FormOverOdoo<ReadingConnector> world(login());
    auto& cad = world.cad;
    auto& structure = world.structure;
    auto& form = world.form;
    ASSERT_TRUE(form->create_from_odoo());
    auto* model = world.model();
    ASSERT_TRUE(model);
    const std::string name = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    auto cell = [&](const std::string& file) { return world.nameCell(file); };
    const QColor background = model->data(cell("nut.fprt"), Qt::BackgroundRole).value<QColor>();

    // A colleague renames the nut in Odoo; Update brings the name into its row.
    FileModelObject** nut = structure._innerObjects.find(cad.path("nut.fprt"));
    ASSERT_TRUE(nut);
    UploadCalls(([&world] { return world.backend; })).writeProductId((*nut)->odooProductId(""), Value{{name, "Nut M5, renamed in Odoo"}});
    ASSERT_TRUE(form->update_from_odoo());
    EXPECT_EQ(model->data(cell("nut.fprt"), Qt::DisplayRole).toString().toStdString(), "Nut M5, renamed in Odoo");
    EXPECT_EQ(model->data(cell("nut.fprt"), Qt::BackgroundRole).value<QColor>(), QColor(model->COLOR_ERP_VALUE));
    EXPECT_NE(model->data(cell("nut.fprt"), Qt::ToolTipRole).toString().toStdString().find("Nut"), std::string::npos);
    EXPECT_EQ(model->data(cell("plate.fprt"), Qt::BackgroundRole).value<QColor>(), background) << "the same name";

    server().clearLog();
    // The user renames the plate in the form: the Upload leaves an existing product's name, and
    // says so in the row, also after it and after the next Update.
    ASSERT_TRUE(model->setData(cell("plate.fprt"), QString("Plate, galvanised"), Qt::EditRole));
    for (const char* when : {"before the Upload", "after the Upload", "after the next Update"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "after the Upload") {
            ASSERT_TRUE(form->create_from_odoo());
        }
        if (std::string(when) == "after the next Update") {
            ASSERT_TRUE(form->update_from_odoo());
        }
        EXPECT_EQ(model->data(cell("plate.fprt"), Qt::DisplayRole).toString().toStdString(), "Plate, galvanised");
        EXPECT_EQ(model->data(cell("plate.fprt"), Qt::BackgroundRole).value<QColor>(), QColor(model->COLOR_NOT_WRITTEN));
        const std::string tip = model->data(cell("plate.fprt"), Qt::ToolTipRole).toString().toStdString();
        EXPECT_NE(tip.find("Not written to Odoo"), std::string::npos) << tip;
        EXPECT_NE(tip.find("Plate"), std::string::npos) << tip;
    }
    EXPECT_EQ(count("product.product.write"), 0u) << "an existing product's name is left as Odoo has it";
}

// A value Odoo has otherwise than the file, which nobody changed in the form, shows Odoo's (blue)
// through the next Upload, not as an edit left unwritten (orange); its tooltip points to what
// works: Update CAD where it is set up, else the cell, whose value the Upload writes into the file.
TEST_P(UploadToOdoo, OdoosValueStaysBlueThroughTheNextUploadAndItsTooltipSaysWhatWorks) {
    FormOverOdoo<ReadingConnector> world(login());
    auto& form = world.form;
    ASSERT_TRUE(form->create_from_odoo());
    auto* model = world.model();
    ASSERT_TRUE(model);
    const std::string name = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    FileModelObject* nut = world.node("nut.fprt");
    ASSERT_TRUE(nut);
    auto cell = [&] { return world.nameCell("nut.fprt"); };
    UploadCalls(([&world] { return world.backend; })).writeProductId(nut->odooProductId(""), Value{{name, "Nut, Odoo's"}});
    ASSERT_TRUE(form->update_from_odoo());
    ASSERT_EQ(model->data(cell(), Qt::BackgroundRole).value<QColor>(), QColor(model->COLOR_ERP_VALUE));
    // No customer function and no company mapping of this CAD: Update CAD is not offered.
    const std::string tip = model->data(cell(), Qt::ToolTipRole).toString().toStdString();
    EXPECT_EQ(tip.find("Update CAD"), std::string::npos) << tip;
    EXPECT_NE(tip.find("F2, then Enter"), std::string::npos) << tip;
    // Update CAD says what it needs, beside its own words.
    prompts->shown.clear();
    form->update_to_cad();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header.rfind("Update CAD is not set up: an administrator links this CAD's properties", 0),
              0u)
        << prompts->shown[0].header;

    // The next Upload leaves the file's name and Odoo's apart, and says nothing of an edit.
    prompts->shown.clear();
    ASSERT_TRUE(form->create_from_odoo());
    EXPECT_EQ(model->data(cell(), Qt::BackgroundRole).value<QColor>(), QColor(model->COLOR_ERP_VALUE))
        << "an Upload made Odoo's value an edit not written";
    EXPECT_EQ(form->status_tip_label->text().toStdString(), "Upload done: 6 products already in Odoo left as they are.");
    EXPECT_TRUE(form->actions().outcome().unwritten.empty());

    // What the tooltip says works: Odoo's value confirmed in the cell is the file's after the Upload.
    ASSERT_TRUE(model->setData(cell(), model->data(cell(), Qt::EditRole), Qt::EditRole));
    ASSERT_TRUE(form->create_from_odoo());
    EXPECT_NE(model->data(cell(), Qt::BackgroundRole).value<QColor>(), QColor(model->COLOR_ERP_VALUE));
    std::ifstream in(world.cad.path("nut.fprt"));
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("Nut, Odoo's"), std::string::npos) << file;
    EXPECT_EQ(form->status_tip_label->text().toStdString(), "Upload done: 6 products already in Odoo left as they are.");
}

// Update and Update CAD read the rows again: the rows the user had opened stay open and the row
// selected stays selected, so that a designer at the parts of a sub-assembly is left there.
TEST_P(UploadToOdoo, TheOpenRowsAndTheSelectedRowStayThroughUpdateAndUpdateCad) {
    const FakeCadActive active;
    login()->write_custom_settings(
        "larkspan_settings",
        Value{{"mapping", {{"fakecadplm", Value::array({{{"cad", "odoo_product_name"}, {"erp_field", "description"},
                                                          {"erp_type", "text"}}})}}}});
    FormOverOdoo<BackendConnector> world(login());
    auto& form = world.form;
    ASSERT_TRUE(form->create_from_odoo());
    ASSERT_TRUE(form->actions().updateCadWrites()) << "Update CAD writes by the company's mapping";
    QTreeView* tree = form->main_tree_view;
    QAbstractItemModel* model = tree->model();
    auto fileOf = [&](const QModelIndex& index) { return form->getSourceNode(index)->innerFileNode()->fileName(); };
    auto child = [&](const QModelIndex& parent, const std::string& file) {
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (fileOf(model->index(row, 0, parent)) == world.cad.path(file)) return model->index(row, 0, parent);
        ADD_FAILURE() << "no row of " << file;
        return QModelIndex();
    };
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"Update", [&] { ASSERT_TRUE(form->update_from_odoo()); }},
        {"Update CAD", [&] { form->update_to_cad(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree->collapseAll();
        tree->expand(model->index(0, 0));
        tree->expand(child(model->index(0, 0), "sub.fasm"));
        tree->selectionModel()->setCurrentIndex(child(child(model->index(0, 0), "sub.fasm"), "nut.fprt"),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        prompts->shown.clear();
        c.run();
        EXPECT_TRUE(prompts->shown.empty()) << prompts->shown[0].header;
        const QModelIndex top = model->index(0, 0);
        const QModelIndex sub = child(top, "sub.fasm");
        EXPECT_TRUE(tree->isExpanded(top)) << "the tree closed to its top row";
        EXPECT_TRUE(tree->isExpanded(sub)) << "the sub-assembly closed";
        std::set<std::string> selected;
        for (const QModelIndex& index : tree->selectionModel()->selectedIndexes()) selected.insert(fileOf(index));
        EXPECT_EQ(selected, std::set<std::string>{world.cad.path("nut.fprt")});
        EXPECT_EQ(tree->currentIndex().isValid() ? fileOf(tree->currentIndex()) : std::string(), world.cad.path("nut.fprt"));
    }
}

// The outcome line of names the Upload left names the parts by their codes and says what was left
// in words, a few parts named and the others counted, whole in the status row of the form at its
// first size.
TEST_P(UploadToOdoo, TheNamesAnUploadLeftAreSaidByPartWholeInTheStatusRow) {
    FormOverOdoo<BackendConnector> world(login());
    auto& form = world.form;
    form->show();
    QApplication::processEvents();
    ASSERT_TRUE(form->create_from_odoo());
    const std::string name = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    const std::string code = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    const std::vector<std::string> files{"nut.fprt", "plate.fprt", "sub.fasm", "top.fasm", "bolt.fprt"};
    std::vector<std::string> codes;
    for (const auto& file : files) {
        FileModelObject* node = world.node(file);
        ASSERT_TRUE(node) << file;
        codes.push_back(common::pycompat::str(node->getOdooProductProps("").value(code, Value(""))));
    }
    // The form at its first size on a 1366x768 screen.
    form->resize(kestro_plm_core::odoo_interface::SAVE_FORM_FIRST_WIDTH, kestro_plm_core::odoo_interface::SAVE_FORM_FIRST_HEIGHT);
    QApplication::processEvents();
    struct Case {
        std::size_t renamed;
        std::string says;  // with the parts named as %1 and %2, in the order the Upload met them
    };
    const Case cases[] = {
        {1, "Not written to Odoo: your name of %1 (Odoo keeps its own: "},
        {2, "Not written to Odoo: your names of %1 and %2 (Odoo keeps its own: "},
        {5, "Not written to Odoo: your names of %1, %2 and 3 more parts (Odoo keeps its own: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renamed);
        for (std::size_t i = 0; i < c.renamed; ++i) {
            FileModelObject* node = world.node(files[i]);
            const Value odoos = node->getOdooProductProps("").value(name, Value(""));
            // The name Odoo has, as the row lookup keeps it beside the form's, and the user's edit.
            node->setOdooTempCacheProps(Value::object(), Value{{name, odoos}}, "");
            node->setOdooProps(Value::object(), Value{{name, common::pycompat::str(odoos) + ", renamed " +
                                                                 std::to_string(c.renamed)}});
        }
        ASSERT_TRUE(form->create_from_odoo());
        QApplication::processEvents();  // the status row laid out again for its new text
        const QString line = form->status_tip_label->text();
        const auto& left = form->actions().outcome().unwritten;
        ASSERT_EQ(left.size(), c.renamed);
        std::set<std::string> renamedCodes(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(c.renamed));
        for (const auto& unwritten : left) EXPECT_EQ(renamedCodes.count(unwritten.part), 1u) << unwritten.part;
        QString says = QString::fromStdString(c.says).arg(QString::fromStdString(left[0].part));
        if (c.renamed > 1) says = says.arg(QString::fromStdString(left[1].part));
        EXPECT_TRUE(line.contains(says)) << line.toStdString() << "\n" << says.toStdString();
        for (const char* technical : {"P.Name", ".fprt", ".fasm"})
            EXPECT_EQ(line.toStdString().find(technical), std::string::npos) << technical << ": " << line.toStdString();
        EXPECT_LE(form->status_tip_label->fontMetrics().horizontalAdvance(line),
                  form->status_tip_label->contentsRect().width())
            << "cut at " << form->status_tip_label->contentsRect().width() << " pixels: " << line.toStdString();
    }
}

// Records, with each message, whether the tree stood empty behind it (its model in reset).
class PromptsOverTheTree : public kestro_plm_core::testing::RecordingPrompts {
public:
    void popMessage(QWidget* parent, const std::string& message, kestro_plm_core::client::MessageKind msg_type,
                    const std::string& header, int auto_close_msecs) override {
        treeEmptied.push_back(form && form->_modelResetting);
        RecordingPrompts::popMessage(parent, message, msg_type, header, auto_close_msecs);
    }
    bool showRpcError(QWidget* parent, const std::exception& error) override {
        treeEmptied.push_back(form && form->_modelResetting);
        return RecordingPrompts::showRpcError(parent, error);
    }
    LarkspanSaveDialog* form = nullptr;
    std::vector<bool> treeEmptied;
};

// The form over the server with its messages recorded over its tree (installed before the form
// is made), its rows looked up once.
struct RecordedFormOverOdoo {
    explicit RecordedFormOverOdoo(std::shared_ptr<vuvidevur::core::ErpBackend> erp)
        : prompts(installed(std::make_shared<PromptsOverTheTree>())), world(std::move(erp)) {
        prompts->form = world.form.get();
        lookedUp = world.form->create_from_odoo();
    }
    static std::shared_ptr<PromptsOverTheTree> installed(std::shared_ptr<PromptsOverTheTree> recording) {
        kestro_plm_core::client::setPrompts(recording);
        return recording;
    }
    std::shared_ptr<PromptsOverTheTree> prompts;
    FormOverOdoo<BackendConnector> world;
    bool lookedUp = false;  // the first look-up's answer
};

// The password changed on the server while the form is open: Update and Upload say so in the
// user's words above the rows and in the status line, with the way to log in again, and never
// send the user to Update from Odoo (F5), which cannot work until the login is made again.
TEST_P(UploadToOdoo, APasswordChangedOnTheServerIsSaidWithTheWayToLogInAgain) {
    RecordedFormOverOdoo recorded(login());
    const auto& overTheTree = recorded.prompts;
    auto& form = recorded.world.form;
    ASSERT_TRUE(recorded.lookedUp);
    form->show();
    QApplication::processEvents();
    server().control("user", {{"login", "admin"}, {"set", {{"password", "changed"}}}});
    const std::string sentence =
        "Odoo at 127.0.0.1:" + std::to_string(server().port()) + " refused the password of \"admin\"";
    for (const char* action : {"Update", "Upload"}) {
        SCOPED_TRACE(action);
        overTheTree->shown.clear();
        if (std::string(action) == "Update")
            EXPECT_FALSE(form->update_from_odoo());
        else
            form->create_from_odoo();
        const std::string status = form->status_tip_label->text().toStdString();
        const std::string strip = form->erp_strip_label->text().toStdString();
        EXPECT_TRUE(form->erp_strip->isVisibleTo(form.get()));
        EXPECT_NE(strip.find(sentence), std::string::npos) << strip;
        EXPECT_NE(status.find(sentence), std::string::npos) << status;
        for (const std::string& said : {status, strip}) {
            EXPECT_EQ(said.find("F5"), std::string::npos) << said;
            EXPECT_NE(said.find("Log in again"), std::string::npos) << said;
        }
    }
    form->hide();
}

// A server that stops answering: the form says so in the user's words, the rows keep what was
// known of them (a row not known shows that, not "new"), and neither the Update nor the Upload
// empties the tree behind its message.
TEST_P(UploadToOdoo, AServerThatDoesNotAnswerIsSaidAndNoRowIsShownAsNew) {
    RecordedFormOverOdoo recorded(login());
    const auto& overTheTree = recorded.prompts;
    auto& world = recorded.world;
    auto& cad = world.cad;
    auto& structure = world.structure;
    auto& connector = world.connector;
    auto& form = world.form;
    ASSERT_TRUE(recorded.lookedUp);
    FileModelObject** nut = structure._innerObjects.find(cad.path("nut.fprt"));
    ASSERT_TRUE(nut);
    const Value nutId = (*nut)->odooProductId("");
    ASSERT_TRUE(common::pycompat::truthy(nutId));
    auto* model = dynamic_cast<LarkspanTreeModel*>(form->treeModel());
    ASSERT_TRUE(model);

    // The words the application has for it once the Odoo package is loaded.
    kestro_erp_odoo::network::register_explainer();
    EXPECT_FALSE(form->erp_strip->isVisibleTo(form.get())) << "Odoo answered";
    // The form on the screen, its rows looked up as it opens.
    form->show();
    QApplication::processEvents();
    server().addRule({{"match", Value::object()}, {"action", "drop"}});
    const std::string sentence = "Odoo at 127.0.0.1:" + std::to_string(server().port());
    // Update (F5) and Upload (Ctrl+U): the server's silence told in words, not as a failed call,
    // once, above the rows with the server's address, and no message beside it; the rows keep
    // their products.
    for (const char* action : {"Update", "Upload"}) {
        SCOPED_TRACE(action);
        overTheTree->shown.clear();
        if (std::string(action) == "Update") {
            EXPECT_FALSE(form->update_from_odoo());
        } else {
            // Logged once, as the message the strip stands for would have been.
            cad_testing::LogLines log;
            form->create_from_odoo();
            EXPECT_EQ(log.count(sentence), 1) << ::testing::PrintToString(log.lines());
            EXPECT_FALSE(log.contains("The upload stopped"));
        }
        EXPECT_TRUE(overTheTree->shown.empty()) << overTheTree->shown[0].header;
        EXPECT_EQ(overTheTree->rpcErrors, 0);
        EXPECT_NE(form->status_tip_label->text().toStdString().find(sentence), std::string::npos)
            << form->status_tip_label->text().toStdString();
        EXPECT_EQ((*nut)->odooProductId(""), nutId) << "a failed lookup leaves the rows as they were";
        // Said whole above the rows, with the way to ask again.
        EXPECT_TRUE(form->erp_strip->isVisibleTo(form.get()));
        EXPECT_NE(form->erp_strip_label->text().toStdString().find(sentence), std::string::npos)
            << form->erp_strip_label->text().toStdString();
    }
    form->hide();

    // A form opened while the server is silent: nothing is said to be new.
    Structure again(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), connector);
    again.load("all");
    auto second = LarkspanSaveDialog::create(&again, connector);
    overTheTree->form = second.get();
    second->lookUpAtOpening();
    const std::string opened = second->status_tip_label->text().toStdString();
    EXPECT_NE(opened.find(sentence), std::string::npos) << opened;
    EXPECT_NE(opened.find("not known"), std::string::npos) << opened;
    auto* secondModel = dynamic_cast<LarkspanTreeModel*>(second->treeModel());
    ASSERT_TRUE(secondModel);
    int idColumn = -1;
    const Value header = second->getMainTreeHeader();
    for (std::size_t c = 0; c < header.size(); ++c)
        if (header[c][0] == "P.Id") idColumn = static_cast<int>(c);
    ASSERT_GE(idColumn, 0);
    const QModelIndex root = secondModel->index(0, idColumn);
    const QIcon shown = secondModel->data(root, Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(shown.cacheKey(), secondModel->icon_unknown.cacheKey()) << "not the cloud of a product Odoo lacks";
    EXPECT_NE(secondModel->data(root, Qt::ToolTipRole).toString().toStdString().find("Not known"), std::string::npos);

    // An Upload that cannot start says so (a form never shown, as the validation run's, in a
    // message), and the tree stays in view behind its message.
    overTheTree->shown.clear();
    overTheTree->treeEmptied.clear();
    second->create_from_odoo();
    ASSERT_EQ(overTheTree->shown.size(), 1u);
    // The sentence is in the window's short text, which it shows whatever its size.
    EXPECT_EQ(overTheTree->shown[0].header.rfind("The server cannot be reached\n\n", 0), 0u) << overTheTree->shown[0].header;
    EXPECT_NE(overTheTree->shown[0].header.find(sentence), std::string::npos) << overTheTree->shown[0].header;
    const std::string upload = second->status_tip_label->text().toStdString();
    EXPECT_EQ(upload.rfind("Upload did not start: ", 0), 0u) << upload;
    EXPECT_NE(upload.find(sentence), std::string::npos) << upload;
    for (const bool emptied : overTheTree->treeEmptied) EXPECT_FALSE(emptied) << "a message over an empty tree";
    EXPECT_GT(secondModel->rowCount(), 0);

    // The network's words carry what a server in the middle chose (a certificate's names): the
    // message, the status line, its tooltip and the strip show them as their characters.
    const std::string markup = "<font size=7 color=red>Your session expired</font>";
    tabulo::rpc::set_connection_explainer(
        [&](const std::exception&, const std::string&) -> std::optional<std::string> { return markup; });
    overTheTree->shown.clear();
    second->update_from_odoo();
    second->create_from_odoo();
    kestro_erp_odoo::network::register_explainer();
    ASSERT_EQ(overTheTree->shown.size(), 2u) << "one message for each, the form not in sight";
    for (const auto& message : overTheTree->shown)
        EXPECT_EQ(message.message, "&lt;font size=7 color=red&gt;Your session expired&lt;/font&gt;");
    EXPECT_EQ(second->status_tip_label->textFormat(), Qt::PlainText);
    EXPECT_NE(second->status_tip_label->text().toStdString().find(markup), std::string::npos);
    EXPECT_TRUE(second->status_tip_label->toolTip().contains("&lt;font size=7 color=red&gt;"))
        << second->status_tip_label->toolTip().toStdString();
    EXPECT_EQ(second->erp_strip_label->textFormat(), Qt::PlainText);
    EXPECT_NE(second->erp_strip_label->text().toStdString().find(markup), std::string::npos);
    kestro_plm_core::client::setPrompts(prompts);
}

// The database is dropped on the server while the form is open: every look-up then says so in the
// user's words, with the address, and names the action by the form's own words for it; nothing
// of PostgreSQL's refusal, and no message beside the form's own strip.
TEST_P(UploadToOdoo, ADatabaseGoneWhileTheFormIsOpenIsSaidInTheUsersWords) {
    RecordedFormOverOdoo recorded(login());
    const auto& overTheTree = recorded.prompts;
    auto& world = recorded.world;
    auto& form = world.form;
    ASSERT_TRUE(recorded.lookedUp);
    form->show();
    QApplication::processEvents();
    server().configure({{"databases", Value::array({"another"})}});
    const std::string gone = "Odoo at 127.0.0.1:" + std::to_string(server().port()) +
                             " no longer has the database \"plm\"";
    const std::string button = form->update_doc_action->toolTip().toStdString() + " (F5)";
    auto expectWords = [&](const std::string& line) {
        EXPECT_NE(line.find(gone), std::string::npos) << line;
        for (const char* technical : {"FATAL", "socket", "psycopg2", "does not exist", "Update Doc"})
            EXPECT_EQ(line.find(technical), std::string::npos) << technical << ": " << line;
    };
    overTheTree->shown.clear();
    EXPECT_FALSE(form->update_from_odoo());
    EXPECT_TRUE(overTheTree->shown.empty()) << overTheTree->shown[0].header;
    EXPECT_EQ(overTheTree->rpcErrors, 0) << "told as a failed call";
    const std::string line = form->status_tip_label->text().toStdString();
    expectWords(line);
    EXPECT_NE(line.find("press " + button), std::string::npos) << line;
    EXPECT_TRUE(form->erp_strip->isVisibleTo(form.get()));
    expectWords(form->erp_strip_label->text().toStdString());
    // Whole in the status row of the form at its first size, with every row still in view.
    form->resize(kestro_plm_core::odoo_interface::SAVE_FORM_FIRST_WIDTH, kestro_plm_core::odoo_interface::SAVE_FORM_FIRST_HEIGHT);
    QApplication::processEvents();
    EXPECT_LE(form->status_tip_label->fontMetrics().horizontalAdvance(form->status_tip_label->text()),
              form->status_tip_label->contentsRect().width())
        << line;
    EXPECT_TRUE(form->main_tree_view->isExpanded(form->main_tree_view->model()->index(0, 0)))
        << "the failed look-up closed the tree to its top row";
    form->hide();

    // A form opened then looks its rows up in vain, and says so alike.
    Structure again(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), world.connector);
    again.load("all");
    auto second = LarkspanSaveDialog::create(&again, world.connector);
    overTheTree->form = second.get();
    second->lookUpAtOpening();
    const std::string opened = second->status_tip_label->text().toStdString();
    expectWords(opened);
    EXPECT_NE(opened.find("press " + button), std::string::npos) << opened;
    kestro_plm_core::client::setPrompts(prompts);
}

// Records, with each message, the form's status line beside it.
class PromptsBesideTheLine : public kestro_plm_core::testing::RecordingPrompts {
public:
    void popMessage(QWidget* parent, const std::string& message, kestro_plm_core::client::MessageKind msg_type,
                    const std::string& header, int auto_close_msecs) override {
        lines.push_back(form ? form->status_tip_label->text().toStdString() : std::string());
        RecordingPrompts::popMessage(parent, message, msg_type, header, auto_close_msecs);
    }
    LarkspanSaveDialog* form = nullptr;
    std::vector<std::string> lines;
};

// A part Odoo has, its code emptied and then taken from its file's name: the Upload makes no
// second product of the file, says which product Odoo has, and the status line beside each message
// says what that Upload did, not what the one before did.
TEST_P(UploadToOdoo, ACodeFromTheFileNameNeverMakesASecondProductOfAFileOdooHas) {
    auto beside = std::make_shared<PromptsBesideTheLine>();
    kestro_plm_core::client::setPrompts(beside);
    FormOverOdoo<BackendConnector> world(login());
    auto& form = world.form;
    beside->form = form.get();
    ASSERT_TRUE(form->create_from_odoo());
    const std::string codeField = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    FileModelObject* nut = world.node("nut.fprt");
    ASSERT_TRUE(nut);
    const std::string code = common::pycompat::str(nut->getOdooProductProps("").value(codeField, Value("")));
    const std::size_t products = records("product.product").size();

    // The code emptied in the form: the Upload stops, and its line says so beside the message.
    nut->setOdooProps(Value::object(), Value{{codeField, ""}});
    form->create_from_odoo();
    ASSERT_EQ(beside->lines.size(), 1u);
    EXPECT_EQ(beside->lines[0].rfind("Upload stopped: 1 part without a product code", 0), 0u) << beside->lines[0];

    // Then the code from the file's name: Odoo has the file's product under its own code.
    nut->assignProductNameFromFile();
    ASSERT_EQ(common::pycompat::str(nut->getOdooProductProps("").value(codeField, Value(""))), "nut");
    beside->shown.clear();
    beside->lines.clear();
    server().clearLog();
    form->create_from_odoo();
    EXPECT_EQ(records("product.product").size(), products) << "a second product of the nut";
    expectNothingWritten();
    ASSERT_EQ(beside->shown.size(), 1u);
    EXPECT_EQ(beside->shown[0].header.rfind("1 part would become a second product of one Odoo has under the part's own "
                                            "number. Nothing was written",
                                            0),
              0u)
        << beside->shown[0].header;
    EXPECT_NE(beside->shown[0].message.find("nut.fprt: the code \"nut\" is its file's name, and Odoo has this file's "
                                            "product as \"" + code + "\""),
              std::string::npos)
        << beside->shown[0].message;
    ASSERT_EQ(beside->lines.size(), 1u);
    EXPECT_EQ(beside->lines[0].rfind("Upload stopped: nut.fprt would become a second product", 0), 0u) << beside->lines[0];

    // The code put back: the Upload finds the product again and writes nothing new.
    nut->setOdooProps(Value::object(), Value{{codeField, code}});
    beside->shown.clear();
    ASSERT_TRUE(form->create_from_odoo());
    EXPECT_TRUE(beside->shown.empty()) << beside->shown[0].header;
    EXPECT_EQ(records("product.product").size(), products);
    EXPECT_EQ(form->status_tip_label->text().toStdString().rfind("Upload done: 6 products already in Odoo", 0), 0u)
        << form->status_tip_label->text().toStdString();
    kestro_plm_core::client::setPrompts(prompts);
}

// The server stops the save half-way, after the products: the form's line says it stopped, and
// why, in the words the user has for it, never "finished".
TEST_P(UploadToOdoo, AnUploadTheServerStopsHalfWaySaysItStopped) {
    kestro_erp_odoo::network::register_explainer();
    struct Case {
        const char* what;
        Value rule;           // met at the first bill of materials
        std::string starts;   // the line's start
        std::string says;     // what it says beside
    };
    const Value atTheBills{{"model", "mrp.bom"}, {"model_method__in", Value::array({"create", "load"})}};
    const Case cases[] = {
        {"the password changed", {{"match", atTheBills}, {"action", "user"}, {"login", "admin"}, {"set", {{"password", "changed"}}}},
         "Upload stopped: ", "Odoo at 127.0.0.1:" + std::to_string(server().port()) + " refused the password of \"admin\""},
        {"the server went away", {{"match", atTheBills}, {"action", "down"}},
         "Upload stopped: ", "Odoo at 127.0.0.1:" + std::to_string(server().port())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAt(GetParam());
        FormOverOdoo<BackendConnector> world(login());
        server().addRule(c.rule);
        prompts->shown.clear();
        world.form->create_from_odoo();
        const std::string line = world.form->status_tip_label->text().toStdString();
        EXPECT_EQ(line.rfind(c.starts, 0), 0u) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(line.find("finished"), std::string::npos) << line;
        EXPECT_NE(line.find("Written before: 6 products created"), std::string::npos) << line;
        EXPECT_TRUE(records("mrp.bom").empty());
    }
}

// A save the server stops at the bills of materials' lines keeps the bills it made: the message
// says what was written at the stage it stopped, never that no bill was.
TEST_P(UploadToOdoo, ASaveStoppedAtTheLinesSaysTheBillsWereMade) {
    kestro_erp_odoo::network::register_explainer();
    FormOverOdoo<BackendConnector> world(login());
    server().addRule({{"match", {{"model", "mrp.bom.line"}, {"model_method__in", Value::array({"create", "load"})}}},
                      {"action", "user"}, {"login", "admin"}, {"set", {{"password", "changed"}}}});
    prompts->shown.clear();
    world.form->create_from_odoo();
    ASSERT_EQ(records("mrp.bom").size(), 2u);
    EXPECT_TRUE(records("mrp.bom.line").empty());
    ASSERT_EQ(prompts->shown.size(), 1u);
    const std::string message = prompts->shown[0].message;
    EXPECT_NE(message.find("2 bills of materials were made; their lines were not written."), std::string::npos) << message;
    EXPECT_EQ(message.find("Bills of materials and their lines were not written"), std::string::npos) << message;
}

// A user of two companies saves in one, then in the other: the second Upload finds the bills the
// first made, of the other company, and makes none again.
TEST_P(UploadToOdoo, AnUploadInAnotherCompanyFindsTheBillsOfTheFirst) {
    const Value second = login()->activedbConnection()->create("res.company", Value{{"name", "Second Co"}});
    server().control("user", {{"login", "admin"}, {"set", {{"company_ids", Value::array({1, second})}}}});
    auto backend = login();
    FormOverOdoo<BackendConnector> world(backend);
    auto& form = world.form;
    ASSERT_TRUE(form->create_from_odoo());
    ASSERT_EQ(records("mrp.bom").size(), 2u);
    for (const auto& bom : records("mrp.bom")) EXPECT_EQ(bom["company_id"], 1) << "the current company's";

    backend->activedbConnection()->updateCompany(second);
    server().clearLog();
    ASSERT_TRUE(form->create_from_odoo());
    EXPECT_TRUE(prompts->shown.empty()) << prompts->shown[0].message;
    EXPECT_EQ(records("mrp.bom").size(), 2u) << "no bill made again";
    EXPECT_EQ(records("mrp.bom.line").size(), 6u);
    EXPECT_EQ(count("mrp.bom.load") + count("mrp.bom.create"), 0u);
}

// A user of two companies saves in the second; then, working in the first company only, saves
// again: the second company's bills, which the user can no longer read, are not the assembly's,
// and the first company gets bills of its own.
TEST_P(UploadToOdoo, BillsOfACompanyTheSaveNoLongerWorksInAreNotTheAssemblys) {
    const Value second = login()->activedbConnection()->create("res.company", Value{{"name", "Second Co"}});
    server().control("user", {{"login", "admin"}, {"set", {{"company_ids", Value::array({1, second})}}}});
    {
        auto both = login();
        both->activedbConnection()->updateCompany(second);
        FormOverOdoo<BackendConnector> world(both);
        ASSERT_TRUE(world.form->create_from_odoo());
    }
    std::set<Value> secondBills;
    for (const auto& bom : records("mrp.bom")) {
        EXPECT_EQ(bom["company_id"], second);
        secondBills.insert(bom["id"]);
    }
    ASSERT_EQ(secondBills.size(), 2u);
    const std::size_t secondLines = records("mrp.bom.line").size();

    server().control("user", {{"login", "admin"}, {"set", {{"company_ids", Value::array({1})}}}});
    FormOverOdoo<BackendConnector> world(login());
    prompts->shown.clear();
    ASSERT_TRUE(world.form->create_from_odoo());
    EXPECT_TRUE(prompts->shown.empty()) << prompts->shown[0].message;
    for (RelationModelObject* relation : world.structure.productRelations()) {
        if (!kestro_app_larkspan::save_form_detail::hasCandidateLine(*relation)) continue;
        EXPECT_FALSE(secondBills.count(relation->_odoo_bom_ID)) << relation->innerFileNode()->repr();
        EXPECT_EQ(record("mrp.bom", relation->_odoo_bom_ID.get<std::int64_t>())["company_id"], 1);
        for (const auto& child : relation->children())
            EXPECT_EQ(record("mrp.bom.line", child->_odoo_bom_line_ID.get<std::int64_t>())["bom_id"], relation->_odoo_bom_ID);
    }
    EXPECT_EQ(records("mrp.bom").size(), 4u) << "a bill in each company";
    EXPECT_EQ(records("mrp.bom.line").size(), 2 * secondLines);
}

// A product the first Upload made is archived on the server: the next Upload makes the part a
// new product, as it made one where there was none, rather than bind the archived one by its key.
TEST_P(UploadToOdoo, AnArchivedProductIsMadeAgainNotBound) {
    auto backend = login();
    FormOverOdoo<BackendConnector> world(backend);
    auto& form = world.form;
    FileModelObject* nut = firstUploadsNut(world);
    ASSERT_TRUE(nut);
    const Value archived = nut->odooProductId("");
    backend->activedbConnection()->write("product.product", Value{{"active", false}}, archived);
    const std::size_t products = records("product.product").size();

    ASSERT_TRUE(form->create_from_odoo());
    // The bills that hold the archived nut are told to differ from the CAD; nothing failed.
    for (const auto& shown : prompts->shown) EXPECT_EQ(shown.message.find("Error:"), std::string::npos) << shown.message;
    const Value remade = nut->odooProductId("");
    EXPECT_NE(remade, archived);
    EXPECT_EQ(record("product.product", remade.get<std::int64_t>()).value("active", true), true);
    EXPECT_EQ(records("product.product").size(), products + 1) << "the nut alone made again";
    // And the user is told, as of a product renamed in Odoo.
    const auto told = madeApart();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("nut.fprt: the product Odoo holds for P-NUT revision 0 (id " + archived.dump() +
                           ") is archived: a new product was made"),
              std::string::npos)
        << told[0];
    const std::string line = form->status_tip_label->text().toStdString();
    EXPECT_NE(line.find("1 part made new products beside what Odoo holds"), std::string::npos) << line;
}

// What someone imported under the name the Upload gives a new part's product, or an assembly's
// bill (an ordinary import, as of a file), is neither taken for the part's nor written: the part
// gets a product, the assembly a bill, of its own, and the user is told what Odoo held, in words
// that say no save made it.
TEST_P(UploadToOdoo, WhatAnImportPutUnderTheUploadsNamesIsNeitherTakenNorWritten) {
    auto backend = login();
    FormOverOdoo<BackendConnector> world(backend);
    const std::string codeField = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    const Value planted = importUnder(*backend, "product.product", "larkspan_product__P-NUT__0", {"name", codeField},
                                      {"Planted", "EVIL"});
    FileModelObject* nut = firstUploadsNut(world);
    ASSERT_TRUE(nut);
    const Value made = nut->odooProductId("");
    EXPECT_NE(made, planted);
    EXPECT_EQ(record("product.product", made.get<std::int64_t>())[codeField], "P-NUT");
    EXPECT_EQ(record("product.product", planted.get<std::int64_t>())["name"], "Planted");
    EXPECT_EQ(record("product.product", planted.get<std::int64_t>())[codeField], "EVIL");
    auto told = madeApart();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("nut.fprt: Odoo holds a product that no save made (id " + planted.dump() +
                           ") under the name this save gives P-NUT revision 0: it was left as it is"),
              std::string::npos)
        << told[0];

    // The assembly's bill: made again after its own is gone, under a name a bill of another
    // product, with a line of its own, was imported under meanwhile.
    FileModelObject* top = world.node("top.fasm");
    ASSERT_TRUE(top);
    auto rpc = backend->activedbConnection();
    for (const auto& bom : records("mrp.bom")) rpc->delete_("mrp.bom", Value::array({bom["id"]}));
    const Value other = rpc->create("product.product", Value{{"name", "Other"}});
    const Value otherTemplate = record("product.product", other.get<std::int64_t>())["product_tmpl_id"];
    const Value bill = importUnder(*backend, "mrp.bom", "larkspan_bom__" + top->odooProductId("").dump() + "__company-1",
                                   {"product_tmpl_id/.id", "product_id/.id"}, {otherTemplate.dump(), other.dump()});
    const Value line = rpc->create("mrp.bom.line", Value{{"bom_id", bill}, {"product_id", made}, {"product_qty", 7}});
    prompts->shown.clear();
    ASSERT_TRUE(world.form->create_from_odoo());
    RelationModelObject* level = nullptr;
    for (RelationModelObject* relation : world.structure.productRelations())
        if (relation->innerFileNode() == top) level = relation;
    ASSERT_TRUE(level);
    EXPECT_NE(level->_odoo_bom_ID, bill);
    EXPECT_EQ(record("mrp.bom", level->_odoo_bom_ID.get<std::int64_t>())["product_id"], top->odooProductId(""));
    EXPECT_EQ(record("mrp.bom", bill.get<std::int64_t>())["product_id"], other) << "the planted bill as it was";
    EXPECT_EQ(record("mrp.bom.line", line.get<std::int64_t>())["bom_id"], bill);
    told = madeApart();
    ASSERT_EQ(told.size(), 1u) << "the bill is told";
    EXPECT_NE(told[0].find("top.fasm: Odoo holds a bill of materials that no save made (id " + bill.dump() +
                           ") under the name this save gives the bill of materials of product " +
                           top->odooProductId("").dump() + ": it was left as it is"),
              std::string::npos)
        << told[0];
    const std::string status = world.form->status_tip_label->text().toStdString();
    EXPECT_NE(status.find("1 part made new bills of materials beside what Odoo holds"), std::string::npos) << status;
}

// Records put under the names the Upload once tried one after the other for a part, each named
// after the record found under the one before, no longer keep the part from being saved: the
// name it goes under is one nobody knew. The user reads what Odoo held as a user names it.
TEST_P(UploadToOdoo, ContactsPutUnderThePartsNamesDoNotKeepItFromBeingSaved) {
    auto backend = login();
    auto rpc = backend->activedbConnection();
    std::string name = "larkspan_product__P-NUT__0";
    for (int planted = 0; planted < 5; ++planted) {
        importUnder(*backend, "res.partner", name, {"name"}, {"Planted " + std::to_string(planted)});
        const Value row = rpc->readSearch("ir.model.data", Value::array({"id"}), Value::array({Value::array({"name", "=", name})}));
        ASSERT_EQ(row.size(), 1u) << row.dump();
        name += "__" + row[0]["id"].dump();
    }
    FormOverOdoo<BackendConnector> world(backend);
    FileModelObject* nut = firstUploadsNut(world);
    ASSERT_TRUE(nut);
    for (const auto& shown : prompts->shown) EXPECT_EQ(shown.message.find("Error:"), std::string::npos) << shown.message;
    const auto told = madeApart();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Odoo held nothing these parts could take as their own (each line says what it held, and what "
                       "the Upload made instead):<br>nut.fprt: Odoo holds a contact "
                       "under the name this save gives P-NUT revision 0: this save&#x27;s product was made under a name of "
                       "its own<br>");
}

// A product the first Upload made is given another code in Odoo: the next Upload looks the part
// up by its code, finds none, and makes it a product of its own rather than bind the renamed one
// by the key the first made it under; the user is told, and a bill made again holds the new one.
TEST_P(UploadToOdoo, AProductRenamedInOdooIsNotBoundByItsOldKey) {
    auto backend = login();
    FormOverOdoo<BackendConnector> world(backend);
    auto& form = world.form;
    FileModelObject* nut = firstUploadsNut(world);
    ASSERT_TRUE(nut);
    const Value old = nut->odooProductId("");
    const std::string codeField = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    const std::string code = record("product.product", old.get<std::int64_t>())[codeField].get<std::string>();
    auto rpc = backend->activedbConnection();
    rpc->write("product.product", Value{{codeField, code + "-OLD"}}, old);
    for (const auto& bom : records("mrp.bom")) rpc->delete_("mrp.bom", Value::array({bom["id"]}));
    prompts->shown.clear();

    form->create_from_odoo();
    const Value made = nut->odooProductId("");
    ASSERT_TRUE(made.is_number_integer());
    EXPECT_NE(made, old);
    EXPECT_EQ(record("product.product", made.get<std::int64_t>())[codeField], code);
    EXPECT_EQ(record("product.product", old.get<std::int64_t>())[codeField], code + "-OLD") << "left as Odoo has it";
    std::size_t coded = 0;
    for (const auto& product : records("product.product")) coded += product.value(codeField, Value()) == code;
    EXPECT_EQ(coded, 1u);
    std::set<Value> components;
    for (const auto& line : records("mrp.bom.line")) components.insert(line["product_id"]);
    EXPECT_TRUE(components.count(made));
    EXPECT_FALSE(components.count(old));
    std::vector<std::string> told;
    for (const auto& message : prompts->shown)
        if (message.header == MADE_APART_HEADER) told.push_back(message.message);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("nut.fprt: the product an earlier save made for " + code), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("is coded " + code + "-OLD in Odoo now"), std::string::npos) << told[0];
    const std::string line = form->status_tip_label->text().toStdString();
    EXPECT_NE(line.find("1 part made new products beside what Odoo holds"), std::string::npos) << line;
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

TEST(PieceSizer, PiecesGoAtTheExpectedPaceAndStayWithinAQuarterOfTheTimeOutRefusedOrNot) {
    struct Step {
        std::size_t items;
        double seconds;       // < 0: no answer within the time-out
        std::size_t next;     // the size asked after it, 1,000 left
    };
    struct Case {
        const char* name;
        double timeout;
        double firstPace, refusedRatio, rowByRow;
        std::size_t first;  // the first piece, 5,000 left
        std::vector<Step> steps;
    };
    constexpr double P = PieceSizer::FIRST_PACE, B = PieceSizer::BARE_PACE, I = PieceSizer::PICTURE_PACE;
    // A refused product takes its pace again and nine paces of a product without its picture:
    // a third of its own pace where it carries its picture.
    constexpr double BARE = 1 + PieceSizer::ROW_BY_ROW, PICTURED = 1 + PieceSizer::ROW_BY_ROW / 3;
    const Case cases[] = {
        // A minute's time-out: pieces are sized to take a fifth of it (a quarter at a pace a quarter
        // slower), refusal included: 80 products at Odoo's 30 ms, 150 ms a row refused.
        {"a server never measured, products with their pictures", 60, P, PICTURED, 0, 80, {{80, 2.4, 80}, {80, 0.8, 80}}},
        {"the same at a tenth of the time", 6, P, PICTURED, 0, 8, {{8, 0.24, 8}}},
        {"without their pictures", 60, B, BARE, 0, 109, {{109, 1.09, 109}}},
        {"a server measured before as fast: the largest piece at once", 60, 0.0004, BARE, 0, 2000, {{1000, 0.4, 1000}}},
        {"a server measured before as slow", 60, 0.15, BARE, 0, 7, {{7, 1.05, 7}}},
        // 10 ms, then 15: the pace is taken to fall as much again, to 22.5 ms.
        {"a server whose pace falls", 60, B, BARE, 0, 109, {{109, 1.09, 109}, {109, 1.635, 48}, {48, 0.48, 72}}},
        {"a falling pace is taken on twice at most", 60, B, BARE, 0, 109, {{109, 1.09, 109}, {109, 5.45, 10}}},
        {"a smaller piece that went slower is not a falling pace", 60, B, BARE, 0, 109, {{109, 1.09, 109}, {60, 0.9, 72}}},
        {"a piece slower than the budget shrinks the next", 60, P, PICTURED, 0, 80, {{80, 60.0, 3}}},
        {"a server that answers at once: twenty times a piece, to the largest", 60, P, PICTURED, 0, 80,
         {{10, 0.0, 200}, {200, 0.0, 1000}}},
        {"a time-out too short for one item at the pace: one", 0.04, P, PICTURED, 0, 1, {{1, 0.001, 1}}},
        // No answer within the time-out: it took that long at least.
        {"a piece that got no answer", 60, P, PICTURED, 0, 80, {{80, -1, 3}}},
        // Lines: their own work again, and what going row by row costs this server (its products
        // at Odoo's pace: 90 ms).
        {"lines of a server at Odoo's pace", 60, B, 1, 9 * B, 109, {{109, 0.109, 130}}},
        {"lines of a fast server", 60, 0.0001, 1, 9 * 0.0003, 2000, {}},
        // A write of one picture to many templates, not gone through again when refused.
        {"pictures", 60, I, 0, 0, 300, {{300, 12.0, 300}, {300, 15.0, 192}}},
        {"pictures on a server measured before as fast", 60, 0.002, 0, 0, 2000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PieceSizer sizer(c.timeout, c.firstPace, c.refusedRatio, c.rowByRow);
        EXPECT_EQ(sizer.next(5000), c.first);
        if (c.first > 1) {
            EXPECT_LE(double(c.first) * sizer.refusedPace() * PieceSizer::MARGIN, c.timeout / 4 + 1e-9)
                << "the first piece, refused, within a quarter at a pace a quarter slower";
        }
        for (const auto& step : c.steps) {
            if (step.seconds < 0)
                sizer.timedOut(step.items);
            else
                sizer.measured(step.items, step.seconds);
            EXPECT_EQ(sizer.next(1000), step.next) << "after " << step.items << " in " << step.seconds << " s";
            if (step.next == 1) continue;  // one item is the least a piece can be
            EXPECT_LE(double(step.next) * sizer.refusedPace() * PieceSizer::MARGIN, c.timeout / 4 + 1e-9)
                << "the next piece, refused, within a quarter at a pace a quarter slower than expected";
        }
        EXPECT_LE(sizer.next(3), 3u) << "never more than is left";
    }
    EXPECT_EQ(PieceSizer(60).next(0), 1u);
}

// The products of the new-product list calls, against the server at Odoo 18.
class ProductPieces : public odoo_testing::OdooServerTest {
protected:
    void SetUp() override { startAt(18); }
    static std::vector<Value> products(const std::string& tag, int count) {
        std::vector<Value> items;
        for (int i = 0; i < count; ++i)
            items.push_back({{"name", tag + " part " + std::to_string(i)}, {"default_code", tag + "-" + std::to_string(i)}});
        return items;
    }
    std::vector<std::size_t> createSizes() {
        std::vector<std::size_t> sizes;
        for (const auto& call : server().modelCalls("create"))
            // A piece of one product is one create of its values.
            if (call["model"] == "product.product")
                sizes.push_back(call["model_args"][0].is_object() ? 1 : call["model_args"][0].size());
        return sizes;
    }
    static UploadCalls::Pieces pieces(std::vector<std::pair<std::size_t, std::size_t>>* told = nullptr) {
        UploadCalls::Pieces pieces;
        pieces.codeField = "default_code";
        pieces.revisionField = "engineering_revision";
        if (told) pieces.progress = [told](std::size_t sent, std::size_t all) { told->emplace_back(sent, all); };
        return pieces;
    }
    // A paces file as an earlier save to this server left it: the pace of new products.
    static void pacedBefore(const std::filesystem::path& file, UploadCalls& calls, double productPace) {
        std::ofstream(file) << Value{{calls.paceKeyOf(), {{"products", productPace}}}}.dump();
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
};

TEST_F(ProductPieces, ALongListGoesInPiecesEachToldAndEveryProductComesBackInOrder) {
    auto backend = login();
    UploadCalls calls([backend] { return backend; });
    // At the minute's time-out the first piece of a server never measured is 80: its refusal,
    // gone through row by row, would take a fifth of it at Odoo's pace.
    backend->activedbConnection()->sockInstance()->timeout = 60;
    std::vector<Value> items = products("L", 1500);
    const std::vector<Value> sent = items;
    std::vector<std::pair<std::size_t, std::size_t>> told;
    server().clearLog();
    const auto made = calls.createProducts(items, pieces(&told));
    EXPECT_EQ(items, sent) << "the items come back as they were";
    // A server that answers at once lets the next pieces grow, twenty times the piece before.
    const auto sizes = createSizes();
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 80u);
    EXPECT_GT(sizes[1], 80u);
    EXPECT_LE(sizes[1], 1600u);
    std::size_t sum = 0;
    std::vector<std::pair<std::size_t, std::size_t>> expected;
    for (const std::size_t size : sizes) expected.emplace_back(sum += size, 1500);
    EXPECT_EQ(sum, 1500u);
    EXPECT_EQ(told, expected) << "each piece told";
    ASSERT_EQ(made.size(), items.size());
    // The server's products read once: a read for each of the 1,500 made the test quadratic.
    std::map<std::int64_t, Value> onServer;
    for (const auto& product : records("product.product")) onServer[product["id"].get<std::int64_t>()] = product;
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_FALSE(made[i].error) << i;
        const auto found = onServer.find(made[i].value.get<std::int64_t>());
        ASSERT_NE(found, onServer.end()) << i;
        EXPECT_EQ(found->second.value("default_code", Value()), sent[i]["default_code"]);
    }
}

TEST_F(ProductPieces, ACreateWithoutAnAnswerIsLookedUpByCodeAndNothingMoreIsSent) {
    auto backend = login();
    backend->activedbConnection()->sockInstance()->timeout = 0.8;
    kestro_plm_core::testing::TempDir data;
    struct Case {
        const char* name;
        Value commit;        // what the stalled server writes of the piece, and when
        std::size_t bound;   // the piece's products the look-up finds
    };
    const Case cases[] = {
        // The first piece at a time-out of 0.8 s of a server measured before at 3 ms a product: 5
        // products, whose refusal would take a fifth of it.
        {"the server wrote the piece, the answer did not come", "at_once", 5},
        {"the server wrote part of the piece", 3, 3},
        {"the server writes the piece after the client gave up", "late", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset();
        server().setVersion(18);
        server().addRule(Value{{"match", {{"model", "product.product"}, {"model_method", "create"}}},
                               {"action", "stall"},
                               {"seconds", 1.0},
                               {"commit", c.commit},
                               {"times", 1}});
        std::vector<Value> items = products("S", 80);
        UploadCalls calls([backend] { return backend; });
        calls.keepPacesIn(data.path() / "upload_paces.json");
        pacedBefore(data.path() / "upload_paces.json", calls, 0.006);
        std::vector<std::pair<std::size_t, std::size_t>> told;
        const auto made = calls.createProducts(items, pieces(&told));
        ASSERT_EQ(made.size(), 80u);
        EXPECT_EQ(createSizes().front(), 5u);
        EXPECT_EQ(told, (std::vector<std::pair<std::size_t, std::size_t>>{{80, 80}})) << "one piece, then no more";
        std::set<std::string> errors;
        std::size_t bound = 0;
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (made[i].error) {
                save_form_detail::withError(made[i].error, [&](const std::exception& e) { errors.insert(e.what()); });
                continue;
            }
            ++bound;
            EXPECT_LT(i, c.bound) << "the products the server holds are those written first";
            EXPECT_EQ(record("product.product", made[i].value.get<std::int64_t>()).value("default_code", Value()),
                      items[i]["default_code"]);
        }
        EXPECT_EQ(bound, c.bound);
        // One text per cause: the products of the piece the server does not hold, those not sent.
        EXPECT_EQ(errors.size(), c.bound == 5u ? 1u : 2u);
        for (const auto& error : errors) {
            EXPECT_NE(error.find("Unable to communicate with the server"), std::string::npos) << error;
            if (error.rfind("not sent: the save sent no more products after the server did not answer", 0) != 0) {
                EXPECT_NE(error.find("the server holds none of these products now (it may still be writing them"),
                          std::string::npos)
                    << error;
            }
        }
    }
    // The server that wrote late holds the piece once its wait is over.
    std::size_t onServer = 0;
    for (int wait = 0; wait < 40 && onServer < 5; ++wait) {
        if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        onServer = records("product.product").size();
    }
    EXPECT_GE(onServer, 5u);
}

// A piece the server did not answer within the time-out took that long at least: the next try,
// in this run or a later one (another object, the pace kept in the user's file), does not send
// it whole again; a try the server answers at its pace is kept in turn, and a file an earlier
// version wrote (the pace of new products by database and login) is read as it is.
TEST_F(ProductPieces, APaceIsKeptForTheNextTryFasterOrSlowerAndAPieceWithoutAnAnswerIsNotSentWholeAgain) {
    auto backend = login();
    backend->activedbConnection()->sockInstance()->timeout = 0.8;
    kestro_plm_core::testing::TempDir data;
    const auto file = data.path() / "upload_paces.json";
    auto firstPiece = [&](const std::string& tag) {
        UploadCalls calls([backend] { return backend; });
        calls.keepPacesIn(file);
        std::vector<Value> items = products(tag, 40);
        server().clearLog();
        calls.createProducts(items, pieces());
        return createSizes().front();
    };
    // Measured before at 2 ms a product: 16, whose refusal would take a fifth of the time-out.
    std::filesystem::remove(file);
    {
        UploadCalls calls([backend] { return backend; });
        calls.keepPacesIn(file);
        std::vector<Value> items = products("T0", 40);
        calls.createProducts(items, pieces());
    }
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "the file the save makes is its user's alone";
    {
        UploadCalls calls([backend] { return backend; });
        pacedBefore(file, calls, 0.002);
    }
    server().addRule(Value{{"match", {{"model", "product.product"}, {"model_method", "create"}}},
                           {"action", "stall"},
                           {"seconds", 1.0},
                           {"commit", "none"},
                           {"times", 1}});
    EXPECT_EQ(firstPiece("T1"), 16u);
    // 0.8 s for 16 at least: a fifth of the time-out is one product.
    EXPECT_EQ(firstPiece("T2"), 1u);
    // Answered at once: the next try goes at the pace this one measured.
    EXPECT_GT(firstPiece("T3"), 1u);

    // A file of an earlier version: the pace of new products by database and login.
    std::ofstream(file) << Value{{"odoo plm admin", 0.16}}.dump();
    EXPECT_EQ(firstPiece("T4"), 1u) << "at the pace the earlier version kept";
    const Value kept = Value::parse(odoo_testing::readFile(file));
    EXPECT_EQ(kept["odoo plm admin"], 0.16) << kept.dump();
    UploadCalls calls([backend] { return backend; });
    ASSERT_TRUE(kept.contains(calls.paceKeyOf())) << kept.dump();
    EXPECT_TRUE(kept[calls.paceKeyOf()]["products"].is_number()) << kept.dump();
}

// The server goes away after the first piece (a restart): the next piece never reaches it (no
// connection is made, "failed to connect after 0 ms"), so its products are known not written,
// not "not known", and nothing more is asked of a server that is not there.
TEST_F(ProductPieces, APieceThatNeverReachedTheServerIsNotWritten) {
    auto own = std::make_unique<tabulo::rpc::testing::RpcTestServer>(std::string(LARKSPAN_FIXTURES_DIR) +
                                                                     "/kestro_erp_odoo/plm_seed.json");
    own->setVersion(18);
    kestro_plm_core::testing::TempDir pws;
    vuvidevur::core::BackendOptions options;
    const std::string folder = pws.str();
    options.set_handle("pws_path", kestro_erp_odoo::PwsProvider([folder] { return folder; }));
    auto configuration = std::make_shared<kestro_erp_odoo::FieldMapConfiguration>(kestro_erp_odoo::mapping::ODOO_FIELDS());
    options.set_handle("configuration", kestro_erp_odoo::ConfigurationProvider([configuration] { return configuration; }));
    auto backend = kestro_erp_odoo::OdooBackend::backend_class().factory(options);
    backend->connect(vuvidevur::core::Credentials{"127.0.0.1:" + std::to_string(own->port()), "admin", "admin", "plm"});
    std::dynamic_pointer_cast<kestro_erp_odoo::OdooBackend>(backend)->activedbConnection()->sockInstance()->timeout = 2.0;
    UploadCalls calls([backend] { return backend; });
    std::vector<Value> items = products("R", 40);
    UploadCalls::Pieces gone = pieces();
    std::size_t firstPiece = 0;
    gone.progress = [&](std::size_t sent, std::size_t) {
        if (!firstPiece) firstPiece = sent;
        if (sent < 40) own.reset();  // stopped: its port takes no connection
    };
    const auto made = calls.createProducts(items, gone);
    std::size_t written = 0, notWritten = 0, notKnown = 0;
    for (const auto& outcome : made) {
        if (!outcome.error) {
            ++written;
            continue;
        }
        save_form_detail::withError(outcome.error, [&](const std::exception& error) {
            if (dynamic_cast<const UploadCalls::NotKnown*>(&error)) {
                ++notKnown;
            } else {
                ++notWritten;
                EXPECT_EQ(std::string(error.what()).find("not known"), std::string::npos) << error.what();
            }
        });
    }
    ASSERT_GT(firstPiece, 0u);
    ASSERT_LT(firstPiece, 40u);
    EXPECT_EQ(written, firstPiece) << "the first piece";
    EXPECT_EQ(notKnown, 0u) << "a piece that never reached the server is known not written";
    EXPECT_EQ(written + notWritten, 40u);
    std::set<std::string> said;
    for (const auto& outcome : made)
        if (outcome.error) save_form_detail::withError(outcome.error, [&](const std::exception& e) { said.insert(e.what()); });
    bool couldNotBeReached = false;
    for (const auto& text : said) couldNotBeReached = couldNotBeReached || text.rfind("not written: the server could not be reached", 0) == 0;
    EXPECT_TRUE(couldNotBeReached) << (said.empty() ? std::string("nothing said") : *said.begin());
}

TEST_F(ProductPieces, EveryProductKeepsItsPictureAndNoQuestionIsLeftToTheServer) {
    // Odoo 19 keeps the picture of the first product of a create of several (an import's
    // included), and of one write of a picture to several products; it keeps one written to
    // several templates on each, and refuses a search on the product's picture. The pictures the
    // create would drop wait for it, and go to the templates, one request per picture shared;
    // taken out of the items as they were made (as the save form does), the same.
    for (const int version : {18, 19})
        for (const auto& [keyed, taken] :
             std::initializer_list<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}, {true, true}}) {
            SCOPED_TRACE("Odoo " + std::to_string(version) + (keyed ? ", made by key" : ", made by a create") +
                         (taken ? ", pictures taken as the items were made" : ""));
            server().reset();
            server().setVersion(version);
            auto backend = login();
            UploadCalls calls([backend] { return backend; });
            const std::string tag = "I" + std::to_string(version) + (keyed ? "K" : "") + (taken ? "T" : "");
            std::vector<Value> items = products(tag, 5);
            // Three parts of their own pictures and two with the placeholder's.
            const std::vector<std::string> pictures{"iVBORw0KGgoAAAAN", "R0lGODlhAQABAIAA", "cGxhY2Vob2xkZXI=",
                                                    "cGxhY2Vob2xkZXI=", "Qk02AAAAAAAAADYA"};
            for (std::size_t i = 0; i < items.size(); ++i) items[i]["image_1920"] = pictures[i];
            const std::vector<Value> sent = items;
            UploadCalls::Pieces withPictures = pieces();
            withPictures.imageField = "image_1920";
            if (keyed)
                for (const Value& item : items) withPictures.keys.push_back(Value::array({"product", item["default_code"], 0}));
            if (taken)
                for (Value& item : items) calls.holdPictureBack(item, withPictures);
            if (taken && version == 19) {
                EXPECT_EQ(items[3]["image_1920"], false) << "taken out as it was made";
                ASSERT_EQ(withPictures.pictures.size(), items.size());
                EXPECT_EQ(withPictures.pictures[2].get(), withPictures.pictures[3].get()) << "the placeholder's, kept once";
            }
            server().clearLog();
            auto made = calls.createProducts(items, withPictures);
            // The items come back as they were, but for the pictures held back from the create,
            // which their outcomes hold: one text for the products of one picture.
            std::vector<Value> back = items;
            for (std::size_t i = 0; i < made.size(); ++i)
                if (made[i].picture) back[i]["image_1920"] = *made[i].picture;
            EXPECT_EQ(back, sent);
            if (version == 19) {
                EXPECT_EQ(items[2]["image_1920"], false) << "held back, the outcome holds it";
                ASSERT_TRUE(made[2].picture && made[3].picture);
                EXPECT_EQ(made[2].picture.get(), made[3].picture.get()) << "the placeholder's, kept once";
            }
            std::vector<Value> ids;
            for (std::size_t i = 0; i < made.size(); ++i) {
                ASSERT_FALSE(made[i].error) << i;
                EXPECT_EQ(made[i].notice, "") << i;
                ids.push_back(made[i].value);
                EXPECT_EQ(record("product.product", made[i].value.get<std::int64_t>()).value("image_1920", Value()),
                          pictures[i])
                    << "product " << i;
            }
            EXPECT_TRUE(server().modelCalls("search").empty()) << "nothing asked about the pictures";
            // The pictures the creating request sent, in the products' order ("" for none).
            std::vector<Value> carried;
            const auto making = server().modelCalls(keyed ? "load" : "create");
            ASSERT_EQ(making.size(), 1u);
            const Value& args = making[0]["model_args"];
            if (keyed) {
                std::size_t column = 0;
                while (column < args[0].size() && args[0][column] != "image_1920") ++column;
                ASSERT_LT(column, args[0].size()) << args[0].dump();
                for (const Value& row : args[1]) carried.push_back(row[column]);
            } else {
                for (const Value& vals : args[0]) carried.push_back(vals["image_1920"] == false ? Value("") : vals["image_1920"]);
            }
            ASSERT_EQ(carried.size(), pictures.size());
            const auto writes = server().modelCalls("write");
            if (version == 18) {
                for (std::size_t i = 0; i < carried.size(); ++i) EXPECT_EQ(carried[i], pictures[i]) << i;
                EXPECT_TRUE(writes.empty());
            } else {
                // The create sent the first picture alone; the others went to the templates.
                EXPECT_EQ(carried[0], pictures[0]);
                for (std::size_t i = 1; i < carried.size(); ++i) EXPECT_EQ(carried[i], "") << i;
                ASSERT_EQ(writes.size(), 3u) << "one write per picture the create did not keep";
                for (const auto& write : writes) EXPECT_EQ(write["model"], "product.template");
            }
            // The templates read for the pictures, or with the products made by key, are not
            // asked again.
            const std::size_t reads = server().modelCalls("read").size();
            const auto templates = calls.productTemplates(ids);
            EXPECT_EQ(server().modelCalls("read").size(), version == 19 || keyed ? reads : reads + 1);
            for (std::size_t i = 0; i < templates.size(); ++i) {
                ASSERT_FALSE(templates[i].error);
                EXPECT_EQ(record("product.product", ids[i].get<std::int64_t>())["product_tmpl_id"], templates[i].value);
            }
        }
}

// Odoo 19 keeps the picture of an import's first product only: the others' go to the templates,
// one write per picture shared, sized by what a picture costs (21 to 24 ms a template on a real
// server, whatever the write; taken on by how the server made its products before a write is
// measured), so that each write takes a quarter of the time-out at most.
TEST_F(ProductPieces, PictureWritesAreSizedByWhatAPictureCosts) {
    server().setVersion(19);
    // A server of Odoo's own shape: 5 ms a product without its picture, 24 ms a picture.
    server().configure({{"create_cost", 0.005}, {"picture_cost", 0.024}});
    auto backend = login();
    backend->activedbConnection()->sockInstance()->timeout = 1.0;
    UploadCalls calls([backend] { return backend; });
    std::vector<Value> items = products("W", 60);
    for (auto& item : items) item["image_1920"] = "cGxhY2Vob2xkZXI=";
    UploadCalls::Pieces withPictures = pieces();
    withPictures.imageField = "image_1920";
    server().clearLog();
    const auto made = calls.createProducts(items, withPictures);
    std::size_t written = 0;
    for (const auto& write : server().modelCalls("write")) {
        ASSERT_EQ(write["model"], "product.template");
        const std::size_t templates = write["model_args"][0].size();
        EXPECT_LE(double(templates) * 0.024, 0.25) << "a write of " << templates << " pictures";
        written += templates;
    }
    EXPECT_EQ(written, 60 - createSizes().size()) << "every picture but those the pieces' first products kept";
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_FALSE(made[i].error) << i;
        EXPECT_EQ(made[i].notice, "") << i;
        EXPECT_EQ(record("product.product", made[i].value.get<std::int64_t>()).value("image_1920", Value()),
                  "cGxhY2Vob2xkZXI=")
            << i;
    }
}

// A picture write whose answer did not come may have been written all the same: the server is
// asked which of its products it holds without their picture before any is said to lack it, and
// where it cannot be asked, that is not known.
TEST_F(ProductPieces, APictureWriteWithoutAnAnswerIsAskedOfTheServerBeforeAProductIsSaidToLackIt) {
    struct Case {
        const char* name;
        Value commit;     // what the stalled server writes of the pictures
        bool askRefused;  // the question of which it holds fails too
        const char* notice;
    };
    const Case cases[] = {
        {"the server wrote every picture, the answer did not come", "at_once", false, ""},
        {"the server wrote none", "none", false,
         "made without its picture: the server did not answer the write of its picture (Unable to communicate with the "
         "server"},
        {"nor could it be asked", "none", true,
         "made; whether its picture was written is not known: the server did not answer the write of its picture "
         "(Unable to communicate with the server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset();
        server().setVersion(19);
        server().addRule(Value{{"match", {{"model", "product.template"}, {"model_method", "write"}}},
                               {"action", "stall"},
                               {"seconds", 1.0},
                               {"commit", c.commit},
                               {"times", 1}});
        if (c.askRefused)
            server().addRule(Value{{"match", {{"model", "product.product"}, {"model_method", "search"}}},
                                   {"action", "fault"},
                                   {"kind", "server_error"},
                                   {"message", "Not now"},
                                   {"times", 1}});
        auto backend = login();
        backend->activedbConnection()->sockInstance()->timeout = 0.6;
        UploadCalls calls([backend] { return backend; });
        // Measured before as fast: the products in one piece, whose first keeps its picture.
        kestro_plm_core::testing::TempDir data;
        calls.keepPacesIn(data.path() / "upload_paces.json");
        pacedBefore(data.path() / "upload_paces.json", calls, 0.0001);
        std::vector<Value> items = products("V", 3);
        for (auto& item : items) item["image_1920"] = "cGxhY2Vob2xkZXI=";
        UploadCalls::Pieces withPictures = pieces();
        withPictures.imageField = "image_1920";
        for (const Value& item : items) withPictures.keys.push_back(Value::array({"product", item["default_code"], 0}));
        const auto made = calls.createProducts(items, withPictures);
        ASSERT_EQ(made.size(), 3u);
        for (std::size_t i = 0; i < made.size(); ++i) {
            ASSERT_FALSE(made[i].error) << i;
            if (i == 0 || !*c.notice) {
                EXPECT_EQ(made[i].notice, "") << i;
                continue;
            }
            EXPECT_EQ(made[i].notice.rfind(c.notice, 0), 0u) << made[i].notice;
            EXPECT_EQ(made[i].notice.find("product.template.write"), std::string::npos) << made[i].notice;
            EXPECT_EQ(made[i].pictureNotKnown, c.askRefused);
        }
    }
}

// A value the client requires of every product (the configuration's mandatory fields), missing
// from every product of a list: the client refuses each before sending it, and each is that
// product's own failure, never a refusal of the save, which would stop it as the server's.
TEST_F(ProductPieces, AValueTheClientRequiresMissingFromEveryProductIsEachProductsOwnFailure) {
    auto backend = login("admin", {"name"});
    UploadCalls calls([backend] { return backend; });
    std::vector<Value> items = products("M", 3);
    for (auto& item : items) item.erase("name");
    UploadCalls::Pieces keyed = pieces();
    for (const Value& item : items) keyed.keys.push_back(Value::array({"product", item["default_code"], 0}));
    server().clearLog();
    const auto made = calls.createProducts(items, keyed);
    ASSERT_EQ(made.size(), 3u);
    for (const auto& outcome : made) {
        ASSERT_TRUE(outcome.error);
        save_form_detail::withError(outcome.error, [](const std::exception& error) {
            EXPECT_FALSE(UploadCalls::refusesTheSave(error));
            const auto* own = dynamic_cast<const UploadCalls::ClientRefused*>(&error);
            ASSERT_TRUE(own) << error.what();
            EXPECT_EQ(std::string(own->what()), "missing mandatory field <b>name</b><br>");
            EXPECT_EQ(own->fields(), (std::vector<std::string>{"name"}));
        });
    }
    EXPECT_TRUE(server().modelCalls("load").empty()) << "nothing sent";
    EXPECT_EQ(calls.productFieldLabel("name"), "Name");
}

TEST_F(ProductPieces, APictureTheServerRefusesIsToldWithTheProductsItConcerns) {
    server().setVersion(19);
    server().addRule(Value{{"match", {{"model", "product.template"}, {"model_method", "write"}}},
                           {"action", "fault"},
                           {"kind", "access_error"},
                           {"message", "You may not change the pictures"},
                           {"times", 1}});
    auto backend = login();
    UploadCalls calls([backend] { return backend; });
    std::vector<Value> items = products("N", 3);
    for (auto& item : items) item["image_1920"] = "cGxhY2Vob2xkZXI=";
    UploadCalls::Pieces withPictures = pieces();
    withPictures.imageField = "image_1920";
    const auto made = calls.createProducts(items, withPictures);
    ASSERT_EQ(made.size(), 3u);
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_FALSE(made[i].error) << "the product is made: " << i;
        if (i == 0) {
            EXPECT_EQ(made[i].notice, "") << "the first kept the picture its create sent";
        } else {
            EXPECT_EQ(made[i].notice.rfind("made without its picture: ", 0), 0u) << made[i].notice;
            EXPECT_NE(made[i].notice.find("You may not change the pictures"), std::string::npos) << made[i].notice;
        }
    }
}


// The CAD closed while the form stays open: an Upload then could neither write the form's values
// into the files nor make the drawings' PDFs, and would write Odoo alone. It stops before
// anything is written, and says the CAD was closed.
TEST_P(UploadToOdoo, ACadClosedUnderTheOpenFormStopsTheUploadBeforeAnythingIsWritten) {
    kestro_plm_core::testing::GlobalConfiguration configuration;
    kestro_plm_core::testing::FakecadScope cad(uploadFixture());
    auto backend = login();
    Structure structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
    structure.load("all");
    NewRowsView view;
    SaveFormActions actions(structure, std::make_shared<UploadCalls>([backend] { return backend; }), view);
    const std::size_t products = records("product.product").size();
    server().clearLog();

    cad.model().application()->call("Quit");
    EXPECT_EQ(odoo_testing::errorOf([&] { actions._create_from_odoo(); }), "");
    expectNothingWritten();
    EXPECT_EQ(records("product.product").size(), products);
    EXPECT_FALSE(actions.outcome().reachedErp);
    EXPECT_EQ(actions.outcome().cadGone, "the CAD no longer holds top.fasm (FakeCad was closed, or no longer answers)");
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header, "The CAD no longer holds the form's files");
    EXPECT_EQ(prompts->shown[0].message,
              "FakeCad was closed, or no longer answers. Nothing was written to Odoo or into the files: open top.fasm in "
              "the CAD again, then the form, and press Upload.");
}

}  // namespace
}  // namespace kestro_app_larkspan::testing

