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
#include <memory>

#include "common/value.h"
#include "fakecad_integration.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_erp_odoo/backend.h"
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
