// The application's save form filled from a FakeCad assembly: the whole tree, and the tree
// narrowed by search tags and by the "Missing product code" filter.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/value.h"
#include "fakecad_integration.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/upload_words.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/package.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestrova/web/errors.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"
#include "screenshot_registry.h"
#include "sim/cad/fakecad/fakecad.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/simulated.h"
#include "tessarix/dispatch.h"
#include "vuvidevur/core/registry.h"

namespace {

using common::Value;

class LarkspanSaveShotApplication : public kestro_plm_core::cad::ApplicationInfo {
public:
    std::string _applicationName() const override { return "Larkspan"; }
    std::optional<std::string> erp() const override { return "odoo"; }
};

Value saveShotDocument(const std::string& path, const std::string& kind, const std::string& type,
                       const std::string& code, const std::string& name) {
    return Value{{"path", path},
                 {"kind", kind},
                 {"propertySets",
                  {{"Custom", {{"INTEGRATION_FILE_TYPE", type}, {"odoo_document_code", "D-" + code}, {"odoo_document_revision", 0}}}}},
                 {"configurations",
                  Value::array({Value{{"name", "Default"},
                                      {"propertySets",
                                       {{"Custom", {{"odoo_product_code", code.empty() ? "" : "P-" + code},
                                                    {"odoo_product_default_code", code},
                                                    {"odoo_product_revision", 0},
                                                    {"odoo_product_name", name}}}}}}})}};
}

// A frame with a sub-assembly, shared bolts and a part without a code.
Value saveShotAssembly() {
    Value frame = saveShotDocument("frame.fasm", "assembly", "3DA", "FRAME-100", "Frame assembly");
    frame["open"] = true;
    frame["active"] = true;
    auto use = [](const std::string& name, const std::string& document) {
        return Value{{"name", name}, {"document", document}, {"configuration", "Default"}};
    };
    frame["occurrences"] = Value::array({use("hinge:1", "hinge.fasm"), use("bolt:1", "bolt_m8.fprt"),
                                         use("bolt:2", "bolt_m8.fprt"), use("plate:1", "base_plate.fprt"),
                                         use("bracket:1", "bracket.fprt")});
    Value hinge = saveShotDocument("hinge.fasm", "assembly", "3DA", "HINGE-20", "Hinge");
    hinge["occurrences"] = Value::array({use("pin:1", "hinge_pin.fprt"), use("bolt:1", "bolt_m8.fprt")});
    return Value{{"documents",
                  Value::array({frame, hinge, saveShotDocument("bolt_m8.fprt", "part", "3DP", "BOLT-M8", "Bolt M8x20"),
                                saveShotDocument("base_plate.fprt", "part", "3DP", "PLATE-5", "Base plate"),
                                saveShotDocument("hinge_pin.fprt", "part", "3DP", "PIN-6", "Hinge pin"),
                                saveShotDocument("bracket.fprt", "part", "3DP", "", ""),
                                // The frame's drawing, beside it.
                                saveShotDocument("frame.fdrw", "drawing", "2D", "FRAME-100-DRW", "Frame assembly")})}};
}

// A preview as a CAD would give one: a shaded block, assemblies in blue, parts in grey.
void saveShotThumbnail(const std::string& from, const std::string& to) {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool assembly = QString::fromStdString(from).endsWith(".fasm");
    const QColor face = assembly ? QColor("#5B8DEF") : QColor("#9AA5B1");
    const QPolygonF top{{128, 40}, {216, 88}, {128, 136}, {40, 88}};
    const QPolygonF left{{40, 88}, {128, 136}, {128, 224}, {40, 176}};
    const QPolygonF right{{128, 136}, {216, 88}, {216, 176}, {128, 224}};
    painter.setPen(QPen(QColor("#37474F"), 4));
    painter.setBrush(face.lighter(130));
    painter.drawPolygon(top);
    painter.setBrush(face);
    painter.drawPolygon(left);
    painter.setBrush(face.darker(130));
    painter.drawPolygon(right);
    painter.end();
    if (!image.save(QString::fromStdString(to), "PNG")) throw std::runtime_error("cannot write " + to);
}

// FakeCad, the configuration and the structure, kept for the program's life.
struct SaveShotWorld {
    SaveShotWorld() {
        tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
        kestro_plm_core::model_object::setThumbnailExtractor(&saveShotThumbnail);
        runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
        scoped = std::make_unique<tessarix::com::ScopedRuntime>(runtime);
        model = std::make_unique<sim::cad::fakecad::FakeCad>(folder.path().toStdString());
        model->loadFixture(saveShotAssembly());
        model->install(runtime, true);
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"fakecad", tessarix::testing::FakecadIntegration::package()}});
        // The application's mapping names the Odoo fields.
        vuvidevur::core::REGISTRY().register_backend(kestro_erp_odoo::OdooBackend::backend_class());
        auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
        configuration.setApplication(&application);
        configuration.set_user_data_dir(folder.path().toStdString());
        configuration.update_all_settings(true);
        structure = std::make_unique<kestro_plm_core::model_object::Structure>(
            std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecad"), nullptr);
        structure->load("all");
        // Some rows the ERP has already.
        int id = 40;
        for (const auto& [key, node] : structure->_innerObjects) {
            if (node->fileName().find("bracket") != std::string::npos) continue;
            if (node->fileName().find("hinge_pin") != std::string::npos) continue;
            node->setOdooIds(++id, id, "");
        }
    }
    QTemporaryDir folder;
    LarkspanSaveShotApplication application;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped;
    std::unique_ptr<sim::cad::fakecad::FakeCad> model;
    std::unique_ptr<kestro_plm_core::model_object::Structure> structure;
};

SaveShotWorld& saveShotWorld() {
    // The world lives to the process's end, past the application; the files it made go at the
    // exit all the same.
    static auto* world = [] {
        auto* made = new SaveShotWorld();
        std::atexit([] { QDir(saveShotWorld().folder.path()).removeRecursively(); });
        return made;
    }();
    return *world;
}

kestro_app_larkspan::LarkspanSaveDialog* saveShotForm() {
    auto form = kestro_app_larkspan::LarkspanSaveDialog::create(saveShotWorld().structure.get(), nullptr);
    form->main_tree_view->expandAll();
    // The previews, filled at once instead of one row per tick.
    if (auto* model = form->treeModel()) {
        for (std::size_t i = 0; i < model->structure.size(); ++i) model->populate_update_cache();
    }
    form->resizeColumnsToContent();
    form->main_tree_view->setCurrentIndex(QModelIndex());
    return form.release();
}

}  // namespace

LARK_SCREENSHOT("kestro_app_larkspan_save_form") { return saveShotForm(); }

LARK_SCREENSHOT("kestro_app_larkspan_save_form_tags") {
    auto* form = saveShotForm();
    for (const char* term : {"bolt", "pin", "plate"}) {
        form->search_bar->setText(term);
        form->_commit_search_tag();
    }
    form->search_bar->setText("hinge");
    QApplication::processEvents();
    return form;
}

LARK_SCREENSHOT("kestro_app_larkspan_save_form_missing_code") {
    auto* form = saveShotForm();
    form->filter_actions[2].second->setChecked(true);
    return form;
}

namespace {

// A connector to a server that does not answer: every call fails as a refused connection does.
class UnreachableConnector : public kestro_plm_core::model_object::ErpConnector {
public:
    std::shared_ptr<vuvidevur::core::ErpBackend> backend() override {
        throw tabulo::rpc::OdooConnectionError(
            "product.product.search_read: Unable to communicate with the server: Connection refused (http://127.0.0.1:8069/jsonrpc)",
            "product.product", "search_read", "", "",
            std::make_exception_ptr(tabulo::rpc::SocketError(
                "Failed to connect to 127.0.0.1 port 8069: Connection refused (http://127.0.0.1:8069/jsonrpc)",
                tabulo::rpc::SocketError::Reason::Connect, 7, 0, "http://127.0.0.1:8069/jsonrpc",
                std::make_exception_ptr(kestrova::web::ConnectionError(
                    "Failed to connect to 127.0.0.1 port 8069: Connection refused", "http://127.0.0.1:8069/jsonrpc")))));
    }
};

// The messages the form's actions would show, kept to be drawn as the popup draws them.
class KeptPrompts : public kestro_plm_core::client::Prompts {
public:
    void popMessage(QWidget*, const std::string& message, kestro_plm_core::client::MessageKind type,
                    const std::string& header, int) override {
        shown.push_back({message, tabulo::utils_odoo_conn::messageKindName(type), header});
    }
    struct Message {
        std::string message, type, header;
    };
    std::vector<Message> shown;
};

}  // namespace

// The form over the assembly read afresh, as a left click reads it (no row has an id yet), with
// its lookup at opening made through `connector`.
QWidget* freshFormShot(std::shared_ptr<kestro_plm_core::model_object::ErpConnector> connector) {
    auto& world = saveShotWorld();
    static auto* fresh = [&world] {
        auto* structure = new kestro_plm_core::model_object::Structure(
            std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecad"), nullptr);
        structure->load("all");
        (void)world;
        return structure;
    }();
    auto form = kestro_app_larkspan::LarkspanSaveDialog::create(fresh, std::move(connector));
    form->lookUpAtOpening();
    form->main_tree_view->expandAll();
    form->resizeColumnsToContent();
    return form.release();
}

// The form opened while the server does not answer: the status line says so in the user's
// words, and the rows' product and BOM-line cells say "not known", not "not in Odoo".
LARK_SCREENSHOT("kestro_app_larkspan_save_form_server_down") {
    kestro_erp_odoo::network::register_explainer();
    return freshFormShot(std::make_shared<UnreachableConnector>());
}

namespace {

// A connector to a server whose database was dropped: every call is refused as Odoo refuses it.
class DatabaseGoneConnector : public kestro_plm_core::model_object::ErpConnector {
public:
    std::shared_ptr<vuvidevur::core::ErpBackend> backend() override {
        throw tabulo::rpc::OdooServerError(
            "connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: FATAL:  database \"plm\" "
            "does not exist\n",
            "product.product", "search_read", 200,
            "connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: FATAL:  database \"plm\" "
            "does not exist\n",
            nullptr, "psycopg2.OperationalError");
    }
};

}  // namespace

// The form opened after the database was dropped on the server: said in the user's words, above
// the rows and in the status line, with every row in view.
LARK_SCREENSHOT("kestro_app_larkspan_save_form_database_gone") {
    return freshFormShot(std::make_shared<DatabaseGoneConnector>());
}

// Update from Odoo brought Odoo's values into the rows: a name renamed in Odoo shows Odoo's (in
// blue), and a name edited in the form that the Upload does not write is marked (in orange).
LARK_SCREENSHOT("kestro_app_larkspan_save_form_odoo_values") {
    auto& world = saveShotWorld();
    const std::string name = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    const std::string code = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    for (const auto& [key, node] : world.structure->_innerObjects) {
        const Value values = node->getOdooProps("").second;
        if (!values.is_object() || !values.contains(code)) continue;
        Value erp = Value{{code, values[code]}, {name, values.value(name, Value(""))}};
        if (node->fileName().find("base_plate") != std::string::npos) erp[name] = "Base plate S235, 10 mm";
        node->setOdooTempCacheProps(Value::object(), erp, "");
        if (node->fileName().find("bolt_m8") != std::string::npos)
            node->setOdooProps(Value::object(), Value{{name, "Bolt M8x25, zinc"}});
    }
    auto* form = saveShotForm();
    form->setStatusTip(form->lookupOutcomeLine());
    return form;
}

// The Upload stopped before a code taken from a file name made a second product of a part Odoo
// has under its own number.
namespace {

// The message an action of the form shows, drawn as the popup draws it.
QWidget* formMessageShot(const std::function<void(kestro_app_larkspan::SaveFormActions&)>& act) {
    auto form = kestro_app_larkspan::LarkspanSaveDialog::create(saveShotWorld().structure.get(), nullptr);
    auto kept = std::make_shared<KeptPrompts>();
    kestro_plm_core::client::setPrompts(kept);
    act(form->actions());
    kestro_plm_core::client::setPrompts(nullptr);
    if (kept->shown.empty()) throw std::runtime_error("no message shown");
    const auto& shown = kept->shown.front();
    return new tabulo::utils_odoo_conn::AdvancedErrorPopUP(nullptr, QString::fromStdString(shown.message),
                                                          QString::fromStdString(shown.type),
                                                          QString::fromStdString(shown.header));
}

}  // namespace

LARK_SCREENSHOT("kestro_app_larkspan_second_product_message") {
    return formMessageShot([](kestro_app_larkspan::SaveFormActions& actions) {
        actions.showSecondProducts({{saveShotWorld().structure->productRelations().front(), "frame", "PartNumber", "FRAME-100"}});
    });
}

// The same for a file whose product Odoo has under another code: the product Odoo has.
LARK_SCREENSHOT("kestro_app_larkspan_second_product_of_a_file_message") {
    return formMessageShot([](kestro_app_larkspan::SaveFormActions& actions) {
        actions.showSecondProducts({{saveShotWorld().structure->productRelations().front(), "frame", "", "FRAME-100"}});
    });
}

// Update CAD where neither the customer's function nor the company's mapping does it: the
// function's words, and what Update CAD needs.
LARK_SCREENSHOT("kestro_app_larkspan_update_cad_not_set_up_message") {
    return formMessageShot([](kestro_app_larkspan::SaveFormActions& actions) { actions.update_to_cad(); });
}

// The Upload stopped on a part without a product code: the count, then which CAD property the
// code is read from and how another one is read instead.
LARK_SCREENSHOT("kestro_app_larkspan_missing_code_message") {
    return formMessageShot([](kestro_app_larkspan::SaveFormActions& actions) {
        actions.showMissingCode(actions.missingCodeNodes());
    });
}

// The failures of an Upload as its message lists them: products made without their pictures
// told as made, a product the client refused for a value Odoo requires (its markup shown as such,
// the field by its label beside it), and a bill line by its parts' codes and files.
LARK_SCREENSHOT("kestro_app_larkspan_upload_failures_message") {
    const std::string pws = "/home/anna/pws/plm/anna/";
    std::vector<std::string> fragments;
    std::map<std::string, std::string> shown;
    for (const char* part : {"bracket.ipt", "pin_m6.ipt", "plate.ipt"})
        fragments.push_back("[41] " + pws + part + " : " + pws + part +
                            "<br>Error:<br>made without its picture: You may not change the pictures<br>");
    fragments.push_back("[0] " + pws + "nut.ipt : " + pws + "nut.ipt<br>Error:<br>mandatory field <b>name</b> has no value<br><br>");
    shown[fragments.back()] = pws + "nut.ipt<br>Error:<br>mandatory field <b>name</b> has no value<br>(name is the field "
                                    "Odoo shows as &#x27;Name&#x27;)<br>";
    fragments.push_back("unable to save bom between [40] " + pws + "frame.iam : " + pws + "frame.iam and [0] " + pws +
                        "nut.ipt : " + pws + "nut.ipt<br>Error:<br>the part's product was not written in this save<br>");
    shown[fragments.back()] = "unable to save bom between FRAME-100 (frame.iam) and NUT-M6 (nut.ipt)<br>Error:<br>the "
                              "part's product was not written in this save<br>";
    const std::string body = "<b>3 of the products below were made in Odoo, without the picture</b>: the next Upload "
                             "gives each product Odoo holds without one its picture.<br><br>" +
                             kestro_app_larkspan::failureListBody(fragments, shown);
    auto* popup = new tabulo::utils_odoo_conn::AdvancedErrorPopUP(nullptr, QString::fromStdString(body), "info",
                                                                 "File not updated to odoo");
    popup->showMore();
    return popup;
}

// Parts the Upload made products and bills of their own beside what Odoo held for them: a product
// renamed in Odoo, one archived, one of another company, a contact and a product someone imported
// under the names a save gives, a bill imported under an assembly's.
LARK_SCREENSHOT("kestro_app_larkspan_made_apart_message") {
    const std::vector<kestro_app_larkspan::UploadOutcome::MadeApart> parts{
        {"frame.iam", "the product an earlier save made for FRAME-100 revision 1 (id 4312) is coded FRAME-100-OLD in "
                      "Odoo now: a new product was made"},
        {"cover.ipt", "the product Odoo holds for CV-12 revision 0 (id 4402) is archived: a new product was made"},
        {"bracket.ipt", "Odoo holds a product made for BR-220 in a company this save does not work in (id 5120): a "
                        "product of its own was made for this company"},
        {"pin_m6.ipt", "Odoo holds a contact under the name this save gives PIN-M6 revision 0: this save's product was "
                       "made under a name of its own"},
        {"nut_m6.ipt", "Odoo holds a product that no save made (id 5230) under the name this save gives NUT-M6 revision 0: "
                       "it was left as it is, and this save's product was made under a name of its own"},
        {"frame.iam", "Odoo holds a bill of materials that no save made (id 880) under the name this save gives the bill "
                      "of materials of product 4313: it was left as it is, and this save's bill of materials was made "
                      "under a name of its own",
         "bills of materials"}};
    // The list, which is longer than a notice's short text, as More shows it.
    auto* popup = new tabulo::utils_odoo_conn::AdvancedErrorPopUP(
        nullptr, QString::fromStdString(kestro_app_larkspan::madeApartBody(parts)), "warning",
        kestro_app_larkspan::MADE_APART_HEADER);
    popup->showMore();
    return popup;
}
