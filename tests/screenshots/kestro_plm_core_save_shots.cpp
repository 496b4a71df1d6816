// The save form's common part filled from a FakeCad assembly: previews, badges, the status
// colours of the strict rule, the ids the ERP lookup found, and a search applied.
#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakecad_integration.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/odoo_interface/gui_elements/choice_doc_rel.h"
#include "kestro_plm_core/odoo_interface/save_form/node_proxy_model.h"
#include "kestro_plm_core/odoo_interface/save_form/save_dialog_common.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"
#include "screenshot_registry.h"
#include "sim/cad/fakecad/fakecad.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/simulated.h"

namespace {

namespace coi = kestro_plm_core::odoo_interface;
namespace fs = std::filesystem;
using common::Value;

class CoreSaveShotApplication : public kestro_plm_core::cad::ApplicationInfo {
public:
    std::string _applicationName() const override { return "Larkspan"; }
    std::optional<std::string> erp() const override { return "fake"; }
};

// The application's columns with the document code, under the strict rule so the row status shows.
class SaveShotForm : public coi::SaveDialogCommon {
public:
    SaveShotForm(kestro_plm_core::model_object::Structure* structure)
        : coi::SaveDialogCommon(nullptr, {}, structure, nullptr, "SaveShotForm") {
        strictEdit = true;
    }
    // An entry is the column title, where the value is read (INNER for the document's own node,
    // NODE for its place in the tree) and the attribute name.
    Value getMainTreeHeader() override {
        Value header = Value::parse(R"([
            ["Icon", "INNER", "__preview_path"], ["Ex.P", "INNER", "_exclude_product_odoo"],
            ["Ex.B", "NODE", "_exclude_bom_odoo"], ["Keep B.", "INNER", "_keep_bom_odoo"],
            ["Doc. Code", "INNER", "__prop_document_engineering_code"],
            ["P.Name", "INNER", "__prop_component_name"],
            ["P.Code", "INNER", "__prop_component_engineering_code"],
            ["P.Qty", "NODE", "__prop_product_qty"], ["Conf.", "INNER", "_configuration"],
            ["P.Id", "INNER", "_odooPPID"], ["BL.Id", "NODE", "_odoo_bom_line_ID"],
            ["Has 2D", "INNER", "has_drawing_file"], ["2D", "INNER", "_has_drawing_file"],
            ["File Path", "INNER", "_fileName"]])");
        // The ERP's own field names, as the configuration maps them.
        const auto tpl = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT();
        // The three indexes count entries of the literal above from 0: 4 is "Doc. Code", 5 is
        // "P.Name" and 6 is "P.Code". A column put in before them shifts these numbers, and the
        // wrong column would then get the mapped name.
        header[4][2] = "__prop_document_" + tpl->odoo_document_code();
        header[5][2] = "__prop_component_" + tpl->odoo_product_name();
        header[6][2] = "__prop_component_" + tpl->odoo_product_code();
        return header;
    }
};

// FakeCad with the save tree fixture, kept while the program renders.
struct SaveShotScene {
    // The steps build on each other: the configuration first, then the simulated runtime, the CAD
    // model installed in it, the integration that reaches the model, and last the structure read
    // through that integration.
    SaveShotScene() {
        // The configuration is process-wide and gets the address of this object, so it is static
        // rather than a local of the constructor.
        static CoreSaveShotApplication application;
        auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
        configuration.setApplication(&application);
        // The user data goes to the temporary folder, so a run neither reads nor changes the
        // settings of the person who starts it.
        configuration.set_user_data_dir(folder.path().toStdString());
        configuration.update_all_settings(true);
        std::ifstream in(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_plm_core/save_tree.json");
        std::stringstream text;
        text << in.rdbuf();
        runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
        scoped = std::make_unique<tessarix::com::ScopedRuntime>(runtime);
        const fs::path cadFolder = fs::path(folder.path().toStdString()) / "cad";
        fs::create_directories(cadFolder);
        model = std::make_unique<sim::cad::fakecad::FakeCad>(cadFolder);
        // The model is filled before it is installed and well before `structure->load`, which
        // reads the documents from it.
        model->loadFixture(Value::parse(text.str()));
        model->install(runtime, true);
        // Integrations left by earlier code are dropped first, so the registry holds just the
        // "fakecad" one loaded next.
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"fakecad", tessarix::testing::FakecadIntegration::package()}});
        // Each document's preview: a small drawing in a colour of its own.
        kestro_plm_core::model_object::setThumbnailExtractor([](const std::string& from, const std::string& to) {
            QImage image(96, 96, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // The hue comes from the file name without its folder, so a document keeps its colour
            // though the temporary folder differs from run to run. The remainder keeps it within
            // the 0 to 359 that fromHsv accepts: a hash of 725 gives hue 5.
            const QColor colour = QColor::fromHsv(int(std::hash<std::string>{}(fs::path(from).filename().string()) % 360), 140, 200);
            painter.setBrush(colour);
            painter.setPen(QPen(colour.darker(160), 4));
            // Files with ".fasm" in their path get a rounded box and the others a disc, so the two
            // kinds can be told apart in the tree.
            if (from.find(".fasm") != std::string::npos)
                painter.drawRoundedRect(10, 18, 76, 60, 10, 10);
            else
                painter.drawEllipse(14, 14, 68, 68);
            // The painter has to finish with the image before it is saved.
            painter.end();
            image.save(QString::fromStdString(to));
        });
        structure = std::make_unique<kestro_plm_core::model_object::Structure>(
            std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecad"), nullptr);
        structure->load("all");
        // What an ERP lookup would have found for some rows.
        auto& root = *structure->_root_relation;
        // The rows are reached by position, so the fixture must give the root at least four
        // children and its first child at least one. Changing the order in save_tree.json moves
        // these ids to other documents.
        root.innerFileNode()->setOdooIds(11, 111);
        root.children()[0]->innerFileNode()->setOdooIds(12, 112);
        // The line id is set on the relation and not on the inner node, because it belongs to one
        // use of a document under its parent. That matches the "BL.Id" column, which reads from
        // NODE, while "P.Id" reads from INNER. The root has no parent and gets no line id.
        root.children()[0]->_odoo_bom_line_ID = 41;
        root.children()[1]->innerFileNode()->setOdooIds(13, 113);
        root.children()[1]->_odoo_bom_line_ID = 42;
        root.children()[0]->children()[0]->innerFileNode()->setOdooIds(14, 114, "M6");
        root.children()[0]->children()[0]->_odoo_bom_line_ID = 43;
        // These two flags give the "Ex.P" and "Keep B." columns a row that differs from the rest.
        root.children()[3]->innerFileNode()->_exclude_product_odoo = true;
        root.children()[0]->innerFileNode()->_keep_bom_odoo = true;
    }
    // Members are destroyed from the last to the first: the structure goes before the CAD model,
    // the model before the runtime, and the folder with all the files last. Keep this order when
    // adding a member.
    QTemporaryDir folder;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped;
    std::unique_ptr<sim::cad::fakecad::FakeCad> model;
    std::unique_ptr<kestro_plm_core::model_object::Structure> structure;
};

// One scene serves the save form shots and the chooser, whichever runs first. What a shot changes
// on its nodes is seen by the shots after it.
SaveShotScene& saveShotScene() {
    static SaveShotScene scene;
    return scene;
}

// Builds the form over the shared structure; an empty `terms` shows the whole tree. The caller
// owns the returned widget.
QWidget* saveShotForm(const QStringList& terms) {
    auto form = coi::SaveDialogCommon::create<SaveShotForm>(saveShotScene().structure.get());
    // Previews are filled in portions, so the loop below drives the filling to its end. A grab
    // before that would show rows still lacking their pictures.
    auto* model = form->treeModel();
    while (model->previewFillRunning()) model->populate_update_cache();
    // The filter comes before expanding and sizing, so both work on the rows that remain.
    if (!terms.isEmpty()) form->main_tree_proxy->setFilter(terms, {});
    form->main_tree_view->expandAll();
    form->resizeColumnsToContent();
    // A row selected, as a user would have it after a click.
    const std::string chosen = terms.isEmpty() ? "bracket" : "washer";
    // The rows searched are the direct children of the first top row; deeper documents are not
    // looked at.
    const QModelIndex root = form->main_tree_proxy->index(0, 0);
    for (int row = 0; row < form->main_tree_proxy->rowCount(root); ++row) {
        const QModelIndex index = form->main_tree_proxy->index(row, 0, root);
        // The view's index belongs to the proxy, so the node is fetched through the form, which
        // maps it to the source. The name is matched by substring, and if several rows match, the
        // last one ends up current.
        if (form->getSourceNode(index)->innerFileNode()->fileName().find(chosen) != std::string::npos)
            form->main_tree_view->setCurrentIndex(index);
    }
    form->setStatusTip(terms.isEmpty() ? "8 rows" : "Search: " + terms.join(", "));
    return form.release();
}

}  // namespace

LARK_SCREENSHOT("kestro_plm_core_save_form") { return saveShotForm({}); }

LARK_SCREENSHOT("kestro_plm_core_save_form_filtered") { return saveShotForm({"washer"}); }

// The chooser of local document nodes over the documents of the same assembly, each with a
// preview picture, as the engine shows it for a drawing's root model.
LARK_SCREENSHOT("kestro_plm_core_local_document_chooser") {
    auto& scene = saveShotScene();
    std::vector<kestro_plm_core::model_object::FileModelObject*> nodes;
    int hue = 0;
    for (const auto& child : scene.structure->_root_relation->children()) {
        auto* node = child->innerFileNode();
        // The count of nodes so far numbers the file: the first child writes chooser_0.png, the
        // second chooser_1.png.
        const std::string picture = (fs::path(scene.folder.path().toStdString()) /
                                     ("chooser_" + std::to_string(nodes.size()) + ".png"))
                                        .string();
        QImage image(96, 96, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The hue is raised before use, so the children get 70, 140, 210 and so on. It stays below
        // 360 for up to five children.
        painter.setBrush(QColor::fromHsv(hue += 70, 140, 200));
        painter.drawEllipse(12, 12, 72, 72);
        painter.end();
        image.save(QString::fromStdString(picture));
        // The size is read before the push below, so 1 means the second child. Its picture is
        // written but not set on the node. The nodes are the shared scene's, so the paths stay on
        // them after this shot.
        if (nodes.size() != 1) node->_imagePath = picture;  // one without a preview
        nodes.push_back(node);
    }
    kestro_plm_core::odoo_interface::gui_elements::choice_doc_rel::Options options;
    options.nodes = nodes;
    options.allow_multiselect = false;
    options.use_checkbox = false;
    options.iconDimension = {64, 64};
    options.windowTitle = "Select root model to code the drawing";
    auto* chooser = new kestro_plm_core::odoo_interface::gui_elements::choice_doc_rel::SimpleDocumentView(options);
    // A current row is set so that the picture shows how a chosen document looks.
    chooser->view->setCurrentRow(0);
    return chooser;
}
