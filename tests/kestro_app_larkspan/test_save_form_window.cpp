// The save form's window over a FakeCad assembly: its columns and selection mode, the toolbar,
// the filter menu and search tags, the context menu's exclusions, and the actions' model reset.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include "kestro_app_larkspan/save_form/inline_progress_bar.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/odoo_interface/save_form/node_proxy_model.h"
#include "kestro_plm_core/odoo_interface/save_form/odoo_row_lookup.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/engine_support.h"
#include "save_form_support.h"
#include "tessarix/dispatch.h"
#include "widget_support.h"

namespace kestro_app_larkspan::testing {
namespace {

using common::Value;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;
using kestro_plm_core::model_object::Structure;
namespace cad = kestro_plm_core::cad;

class HeaderCustomer : public cad::CustomerLayer {
public:
    bool hasMember(const std::string& name) const override { return name == "getMainTreeHeader"; }
    bool isCallable(const std::string& name) const override { return hasMember(name); }
    Value callMember(const std::string&, const std::vector<Value>&, const Value&) override {
        ++calls;
        return Value::array({Value::array({"Name", "INNER", "__prop_component_name"}),
                             Value::array({"Icon", "INNER", "__preview_path"})});
    }
    int calls = 0;
};

// The rows' lookup of the window: counted, it finds nothing.
class CountingRowLookup : public kestro_plm_core::odoo_interface::OdooRowLookup {
public:
    CountingRowLookup() : OdooRowLookup(nullptr) {}
    std::vector<RelationModelObject*> fillFromOdoo(const std::vector<RelationModelObject*>& relations) override {
        ++calls;
        return relations;
    }
    int calls = 0;
};

class TestForm : public LarkspanSaveDialog {
public:
    explicit TestForm(Structure* structure)
        : LarkspanSaveDialog(nullptr, {}, structure, std::make_shared<kestro_plm_core::model_object::ErpConnector>()) {}
    kestro_plm_core::odoo_interface::OdooRowLookup& rowLookup() override { return lookup; }
    CountingRowLookup lookup;
};

// The assembly with the product's default code beside its code, as the Odoo mapping reads it.
Value windowFixture() {
    Value fixture = uploadFixture();
    for (Value& document : fixture["documents"])
        for (Value& configuration : document["configurations"]) {
            Value& custom = configuration["propertySets"]["Custom"];
            custom["odoo_product_default_code"] = custom["odoo_product_code"];
        }
    return fixture;
}

// The window over FakeCad with the Odoo field names of the application's mapping; no ERP.
class SaveWindow : public ::testing::Test {
protected:
    void SetUp() override {
        saveFormApp();
        tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
        prompts = std::make_shared<kestro_plm_core::testing::RecordingPrompts>();
        kestro_plm_core::client::setPrompts(prompts);
    }
    void TearDown() override {
        form.reset();
        structure.reset();
        cad::GLOBAL_CONFIGURATION().setCustom(nullptr);
        setting(kestro_plm_core::client::SETTING_TREE_SELECTION_MODE, QVariant());
        setting(kestro_plm_core::client::SETTING_EDIT_BOM_EXCLUDE, QVariant());
        kestro_plm_core::client::setPrompts(nullptr);
    }
    void openForm() {
        fakecad = std::make_unique<kestro_plm_core::testing::FakecadScope>(windowFixture());
        structure = std::make_unique<Structure>(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
        structure->load("all");
        form = kestro_plm_core::odoo_interface::SaveDialogCommon::create<TestForm>(structure.get());
        form->resize(1200, 600);
    }
    FileModelObject& node(const std::string& relative) {
        FileModelObject** found = structure->_innerObjects.find(fakecad->path(relative));
        if (!found) throw std::out_of_range(relative);
        return **found;
    }
    RelationModelObject& relation(const std::string& relative) {
        for (RelationModelObject* r : structure->productRelations())
            if (r->innerFileNode()->fileName() == fakecad->path(relative)) return *r;
        throw std::out_of_range(relative);
    }
    void setting(const char* key, const QVariant& value) {
        auto settings = cad::GLOBAL_CONFIGURATION().settings();
        if (value.isValid())
            settings->setValue(key, value);
        else
            settings->remove(key);
    }
    // The labels of the visible rows, depth first (the file names).
    QStringList visibleRows() {
        QStringList out;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            auto* model = form->main_tree_view->model();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                out << QString::fromStdString(form->getSourceNode(index)->innerFileNode()->_fileBaseName());
                walk(index);
            }
        };
        walk(QModelIndex());
        return out;
    }
    // Selects the rows of these files (all their occurrences).
    void select(const QStringList& files) {
        auto* view = form->main_tree_view;
        view->expandAll();
        view->clearSelection();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            auto* model = view->model();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                if (files.contains(QString::fromStdString(form->getSourceNode(index)->innerFileNode()->_fileBaseName())))
                    view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                walk(index);
            }
        };
        walk(QModelIndex());
    }
    QAction* menuAction(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    }

    kestro_plm_core::testing::GlobalConfiguration configuration;
    std::unique_ptr<kestro_plm_core::testing::FakecadScope> fakecad;
    std::unique_ptr<Structure> structure;
    std::shared_ptr<kestro_plm_core::testing::RecordingPrompts> prompts;
    std::unique_ptr<TestForm> form;
};

TEST_F(SaveWindow, ColumnsToolbarAndStatusAtOpening) {
    openForm();
    QStringList labels;
    auto* header = form->main_tree_view->model();
    for (int c = 0; c < header->columnCount(); ++c) labels << header->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(labels, (QStringList{"Icon", "Ex.P", "Ex.B", "Keep B.", "P.Name", "P.Code", "P.Qty", "Cut Item", "P.Id",
                                   "BL.Id", "Has 2D", "File Path"}));
    EXPECT_EQ(form->main_tree_view->treePosition(), 0) << "the branches are drawn in the Icon column";
    // Two answers are equal but separate.
    Value first = form->getMainTreeHeader();
    first[4][3]["bg_color"] = Value::object();
    EXPECT_EQ(form->getMainTreeHeader()[4][3], (Value{{"mandatory", true}}));

    const auto actions = form->toolbar->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->toolTip(), "Update from Odoo");
    EXPECT_EQ(actions[1]->toolTip(), "Create to Odoo");
    EXPECT_EQ(actions[2]->toolTip(), "Update CAD");
    EXPECT_EQ(form->toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QStringList menu;
    for (QAction* action : form->filter_menu->actions())
        menu << (action->isSeparator() ? QString("-") : action->text() + (action->isCheckable() ? "[ ]" : ""));
    EXPECT_EQ(menu, (QStringList{"Readonly[ ]", "Missing product name[ ]", "Missing product code[ ]", "-", "Expand all rows"}));
    EXPECT_FALSE(form->progress_bar->isVisibleTo(form.get()));
    EXPECT_EQ(form->status_tip_label->text(), "Ready");
    EXPECT_FALSE(form->search_tags_container->isVisibleTo(form.get()));
    EXPECT_GE(form->search_bar_container->minimumWidth(), 480);
}

// Tab goes round the window left to right and top to bottom: the three actions, the filter
// button, the search line, the Odoo strip's way to ask again, the filter strip's way back to
// every row, the tree. Each action has
// its key too, which its button's tooltip gives beside the action's own words.
TEST_F(SaveWindow, TabAndKeysReachTheThreeActions) {
    openForm();
    QWidget* update = form->toolbar->widgetForAction(form->update_doc_action);
    QWidget* upload = form->toolbar->widgetForAction(form->upload_doc_action);
    QWidget* cad = form->toolbar->widgetForAction(form->update_cad_action);
    const std::vector<QWidget*> expected{update, upload, cad, form->filter_button, form->search_bar,
                                         form->ask_again_button, form->show_all_button, form->main_tree_view};
    std::vector<QWidget*> chain;
    for (QWidget* w = form->nextInFocusChain(); w != form.get(); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
        ASSERT_LT(chain.size(), 100u);
    }
    // The same cycle, from the first action.
    const auto first = std::find(chain.begin(), chain.end(), update);
    ASSERT_NE(first, chain.end()) << "Tab never reaches the actions";
    std::rotate(chain.begin(), first, chain.end());
    EXPECT_EQ(chain, expected);

    EXPECT_EQ(form->update_doc_action->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(form->upload_doc_action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    EXPECT_EQ(form->update_cad_action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    EXPECT_EQ(upload->toolTip(), "Create to Odoo (Ctrl+U)");
    EXPECT_EQ(form->upload_doc_action->toolTip(), "Create to Odoo");
    // (The keys pressed on a real screen: tests/xvfb.)
}

// A filter or a search that hides rows is said above the tree, with how many rows show and the
// way back to every row; an Upload stopped for missing codes leaves that strip in sight, also
// once every code is filled and no row matches any more.
TEST_F(SaveWindow, TheFilterStripSaysWhatHidesRowsAndLeadsBackToAll) {
    openForm();
    EXPECT_FALSE(form->filter_strip->isVisibleTo(form.get()));
    node("nut.fprt").setOdooProps(Value::object(), Value{{"default_code", ""}, {"engineering_code", ""}});
    ASSERT_TRUE(form->create_from_odoo());
    ASSERT_TRUE(form->filter_strip->isVisibleTo(form.get()));
    EXPECT_EQ(form->filter_strip_label->text(), "Filter: Missing product code. Showing 3 of 7 rows.");
    EXPECT_EQ(form->status_tip_label->text(),
              "Upload stopped: 1 part without a product code, shown alone; nothing was written to Odoo.");

    // The code typed in: the row leaves the view, and the strip says that nothing matches.
    node("nut.fprt").setOdooProps(Value::object(), Value{{"default_code", "P-NUT"}, {"engineering_code", "P-NUT"}});
    form->apply_search_filter();
    EXPECT_TRUE(visibleRows().isEmpty());
    EXPECT_EQ(form->filter_strip_label->text(), "Filter: Missing product code. No row matches.");

    form->search_bar->setText("bolt");
    EXPECT_EQ(form->filter_strip_label->text(), "Filter: Missing product code; Search: \"bolt\". No row matches.");
    form->show_all_button->click();
    EXPECT_FALSE(form->filter_strip->isVisibleTo(form.get()));
    EXPECT_FALSE(form->filter_actions[2].second->isChecked());
    EXPECT_TRUE(form->search_bar->text().isEmpty());
    EXPECT_EQ(visibleRows().size(), 7);

    form->search_bar->setText("plate");
    EXPECT_EQ(form->filter_strip_label->text(), "Search: \"plate\". Showing 4 of 7 rows.");
}

// Once on the screen the form looks its rows up, so that a product the ERP has shows as such at
// once; the status line says how many products the ERP has.
TEST_F(SaveWindow, OpeningLooksTheRowsUpOnce) {
    openForm();
    EXPECT_EQ(form->lookup.calls, 0) << "a form built and not shown (the validation run's) asks nothing";
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->lookup.calls, 1);
    EXPECT_EQ(form->status_tip_label->text(), "None of the 6 products is in Odoo yet: Upload creates them.");
    // It opens on every row, and keeps them open through the lookup and an Update.
    auto everyRowOpen = [&] {
        auto* view = form->main_tree_view;
        std::function<bool(const QModelIndex&)> open = [&](const QModelIndex& parent) {
            for (int r = 0; r < view->model()->rowCount(parent); ++r) {
                const QModelIndex index = view->model()->index(r, 0, parent);
                if (view->model()->hasChildren(index) && (!view->isExpanded(index) || !open(index))) return false;
            }
            return true;
        };
        return open(QModelIndex());
    };
    EXPECT_TRUE(everyRowOpen()) << "the form opened on its top row alone";
    form->hide();
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->lookup.calls, 1) << "once per opening";
    ASSERT_TRUE(form->update_from_odoo());
    EXPECT_TRUE(everyRowOpen()) << "the Update closed the rows";
}

// A function of the company's mapping that fails at the rows' lookup is not mended by asking
// Odoo again: the status line names it and says where to mend it, not to press Update.
TEST_F(SaveWindow, ALookupAMappingFunctionFailedSaysToMendTheFunction) {
    auto& global = cad::GLOBAL_CONFIGURATION();
    const std::string cadBefore = global.activeCadName;
    global.setServerMapping(std::make_shared<cad::ServerMapping>(
        Value{{"version", 1},
              {"mapping",
               {{"fakecadplm",
                 Value::array({Value{{"cad", "odoo_product_name"},
                                     {"erp_field", "description_sale"},
                                     {"erp_type", "char"},
                                     {"to_erp", "def sale(v):\n    if v == 'Nut':\n        raise ValueError('no nuts')\n"
                                                "    return v\n"}}})}}}},
        nullptr, cad::FunctionTrust::trusted()));
    global.activeCadName = "fakecadplm";
    global.update_all_settings();
    fakecad = std::make_unique<kestro_plm_core::testing::FakecadScope>(windowFixture());
    structure = std::make_unique<Structure>(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecadplm"), nullptr);
    structure->load("all");
    // The application's own lookup: each row's values are made before Odoo is asked.
    auto looking = LarkspanSaveDialog::create(structure.get(), std::make_shared<kestro_plm_core::model_object::ErpConnector>());
    looking->lookUpAtOpening();
    const QString line = looking->status_tip_label->text();
    looking.reset();
    global.setServerMapping(nullptr);
    global.activeCadName = cadBefore;
    global.update_all_settings();
    EXPECT_EQ(line.toStdString(),
              "The rows could not be looked up in Odoo (odoo_product_name -> description_sale to ERP failed: no nuts): "
              "the function odoo_product_name -> description_sale to ERP must be mended in the Mapping (\"Options\" in "
              "your CAD, then \"Mapping...\"); until it is, Update from Odoo (F5) fails the same way.");
}

// The status line is one line high: a server's words that break lines (an access refusal lists
// its groups on lines of their own) are shown on one line, whole in the tooltip.
TEST_F(SaveWindow, TheStatusLineShowsTheServersWordsOnOneLine) {
    openForm();
    const QString refused = "The rows could not be looked up in Odoo (You are not allowed to access 'Bill of "
                            "Material' (mrp.bom) records.\n\nThis operation is allowed for the following groups:\n"
                            "\t- Inventory/User\n\t- Manufacturing/User\n\nContact your administrator to request "
                            "access if necessary.): press Update from Odoo (F5) to try again.";
    form->setStatusTip(refused);
    EXPECT_EQ(form->status_tip_label->text().toStdString(),
              "The rows could not be looked up in Odoo (You are not allowed to access 'Bill of Material' (mrp.bom) "
              "records. This operation is allowed for the following groups: - Inventory/User - Manufacturing/User "
              "Contact your administrator to request access if necessary.): press Update from Odoo (F5) to try again.");
    EXPECT_NE(form->status_tip_label->toolTip().indexOf("groups:"), -1) << form->status_tip_label->toolTip().toStdString();
    form->setStatusTip("Upload done: 3 products created.");
    EXPECT_EQ(form->status_tip_label->text(), "Upload done: 3 products created.") << "a line of its own stays as it is";
}

// The status line counts the products looked up; one product is said as one, not as "all 1".
TEST_F(SaveWindow, TheLookupLineCountsTheFormsProducts) {
    openForm();
    const std::vector<RelationModelObject*> relations = structure->productRelations();
    ASSERT_GE(relations.size(), 3u);
    auto line = [&] { return form->lookupOutcomeLine(); };
    EXPECT_EQ(line(), QString("None of the %1 products is in Odoo yet: Upload creates them.").arg(relations.size()));
    relations[0]->innerFileNode()->setOdooIds(11, 21, relations[0]->configuration());
    EXPECT_EQ(line(), QString("Odoo has 1 of the %1 products; Upload creates the other %2.")
                          .arg(relations.size()).arg(relations.size() - 1));
    for (std::size_t i = 1; i < relations.size(); ++i)
        if (relations[i]->innerFileNode() != relations[0]->innerFileNode()) relations[i]->innerFileNode()->_exclude_product_odoo = true;
    EXPECT_EQ(line(), "Odoo has the form's product.");
    relations[0]->innerFileNode()->dropOdooIds(relations[0]->configuration());
    EXPECT_EQ(line(), "The form's product is not in Odoo yet: Upload creates it.");
}

TEST_F(SaveWindow, ACustomerHeaderIsTakenWholeAndTheSettingChoosesTheSelection) {
    auto customer = std::make_shared<HeaderCustomer>();
    cad::GLOBAL_CONFIGURATION().setCustom(customer, "fakecadplm");
    setting(kestro_plm_core::client::SETTING_TREE_SELECTION_MODE, "multi");
    openForm();
    EXPECT_EQ(form->main_tree_view->model()->columnCount(), 2);
    EXPECT_EQ(form->main_tree_view->treePosition(), 1);
    EXPECT_EQ(form->_icon_column_index(), 1);
    EXPECT_GT(customer->calls, 1) << "asked anew each time";
    EXPECT_EQ(form->main_tree_view->selectionMode(), QAbstractItemView::MultiSelection);
    for (const auto& [stored, mode] : std::vector<std::pair<QVariant, QAbstractItemView::SelectionMode>>{
             {"single", QAbstractItemView::SingleSelection},
             {"extended", QAbstractItemView::ExtendedSelection},
             {"sideways", QAbstractItemView::ExtendedSelection},
             {QVariant(), QAbstractItemView::ExtendedSelection}}) {
        setting(kestro_plm_core::client::SETTING_TREE_SELECTION_MODE, stored);
        auto other = LarkspanSaveDialog::create(structure.get(), nullptr);
        EXPECT_EQ(other->main_tree_view->selectionMode(), mode) << stored.toString().toStdString();
    }
}

TEST_F(SaveWindow, SearchTagsFilterAndFold) {
    openForm();
    form->search_bar->setText("NUT");
    EXPECT_EQ(visibleRows(), (QStringList{"top", "sub", "nut"})) << "the match and its ancestors";
    Q_EMIT form->search_bar->returnPressed();
    EXPECT_EQ(form->_active_search_tags, (QStringList{"nut"}));
    EXPECT_TRUE(form->search_bar->text().isEmpty());
    EXPECT_TRUE(form->search_tags_container->isVisibleTo(form.get()));
    form->search_bar->setText("bolt");
    EXPECT_EQ(visibleRows(), (QStringList{"top", "sub", "nut", "bolt", "bolt"})) << "terms are alternatives";
    // A tag that exists already stays in the bar.
    form->search_bar->setText("NUT");
    form->_commit_search_tag();
    EXPECT_EQ(form->_active_search_tags.size(), 1);
    EXPECT_EQ(form->search_bar->text(), "NUT");
    form->search_bar->clear();

    const QString long24(24, 'x');
    const QString long25 = QString(25, 'y');
    for (const QString& term : {long24, long25, QString("c"), QString("d")}) {
        form->search_bar->setText(term);
        form->_commit_search_tag();
    }
    QApplication::processEvents();
    const auto labels = form->search_tags_container->findChildren<QLabel*>("searchTagLabel");
    QStringList texts;
    for (QLabel* label : labels)
        if (form->search_tags_layout->indexOf(label->parentWidget()) >= 0) texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Search: \"nut\"", "Search: \"" + long24 + "\""}));
    QPushButton* more = nullptr;
    for (auto* button : form->search_tags_container->findChildren<QPushButton*>("searchTagMoreButton"))
        if (form->search_tags_layout->indexOf(button) >= 0) more = button;
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "+3 more");
    ASSERT_EQ(more->menu()->actions().size(), 3);
    EXPECT_EQ(more->menu()->actions()[0]->text(), "Remove \"" + long25 + "\"");
    more->menu()->actions()[1]->trigger();  // removes "c"
    EXPECT_EQ(form->_active_search_tags, (QStringList{"nut", long24, long25, "d"}));
    form->_remove_search_tag("nut");
    QApplication::processEvents();
    texts.clear();
    for (QLabel* label : form->search_tags_container->findChildren<QLabel*>("searchTagLabel"))
        if (form->search_tags_layout->indexOf(label->parentWidget()) >= 0) texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Search: \"" + long24 + "\"", "Search: \"" + QString(21, 'y') + "...\""}));
    for (const QString& term : QStringList(form->_active_search_tags)) form->_remove_search_tag(term);
    EXPECT_FALSE(form->search_tags_container->isVisibleTo(form.get()));
    EXPECT_EQ(visibleRows().size(), 7);
}

TEST_F(SaveWindow, FiltersAndTheMissingCodeStop) {
    openForm();
    node("nut.fprt").setOdooProps(Value::object(), Value{{"default_code", ""}, {"engineering_code", ""}});
    ASSERT_TRUE(form->create_from_odoo());
    EXPECT_EQ(form->lookup.calls, 0) << "stopped before the lookup";
    EXPECT_TRUE(form->filter_actions[2].second->isChecked());
    EXPECT_FALSE(form->filter_actions[0].second->isChecked());
    EXPECT_EQ(visibleRows(), (QStringList{"top", "sub", "nut"}));
    EXPECT_EQ(prompts->shown.size(), 1u);
    // With a search term too, only rows that satisfy both (and their ancestors) stay.
    form->search_bar->setText("bolt");
    EXPECT_TRUE(visibleRows().isEmpty());
    form->search_bar->setText("nut");
    EXPECT_EQ(visibleRows(), (QStringList{"top", "sub", "nut"}));
}

TEST_F(SaveWindow, ContextMenuExclusions) {
    openForm();
    QMenu* menu = form->contextMenu();
    QStringList entries;
    for (QAction* action : menu->actions()) entries << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"Exclude Bom", "Keep Bom", "Exclude Product", "Assign name from File Name", "-",
                                    "Expand All", "Collapse All"}));

    // Ex.P on the two rows of the plate: toggled twice, back as it was; on the nut: set.
    select({"plate"});
    menuAction(menu, "Exclude Product")->trigger();
    EXPECT_FALSE(node("plate.fprt")._exclude_product_odoo);
    select({"nut"});
    menuAction(menu, "Keep Bom")->trigger();
    menuAction(menu, "Exclude Product")->trigger();
    EXPECT_TRUE(node("nut.fprt")._exclude_product_odoo);
    EXPECT_TRUE(node("nut.fprt")._keep_bom_odoo);

    // Ex.B follows the CAD until the setting allows editing it.
    menuAction(menu, "Exclude Bom")->trigger();
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].header, "Ex.B follows the CAD");
    EXPECT_FALSE(relation("nut.fprt")._exclude_bom_odoo.has_value());
    setting(kestro_plm_core::client::SETTING_EDIT_BOM_EXCLUDE, true);
    menuAction(menu, "Exclude Bom")->trigger();
    EXPECT_EQ(relation("nut.fprt")._exclude_bom_odoo, std::optional<bool>(true));
    menuAction(menu, "Exclude Bom")->trigger();
    EXPECT_EQ(relation("nut.fprt")._exclude_bom_odoo, std::optional<bool>(false));

    // Name and code from the file name.
    form->_collapse_all_nodes();
    select({"sub"});
    form->main_tree_view->collapseAll();
    menuAction(menu, "Assign name from File Name")->trigger();
    const Value product = node("sub.fasm").getOdooProps("").second;
    EXPECT_EQ(product.value("engineering_code", Value()), Value("sub"));
    EXPECT_EQ(product.value("name", Value()), Value("sub"));
    EXPECT_TRUE(form->main_tree_view->isExpanded(form->main_tree_view->model()->index(0, 0)));
}

// The keyboard opens the tree's context menu, at the current row, as a right click would: the
// Menu key and Shift+F10; other keys open none.
TEST_F(SaveWindow, TheMenuKeyAndShiftF10OpenTheTreesContextMenu) {
    openForm();
    form->show();
    auto* view = form->main_tree_view;
    QApplication::processEvents();
    view->setFocus();
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    for (const Case c : {Case{"Menu", Qt::Key_Menu, Qt::NoModifier, true},
                         Case{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, true},
                         Case{"F10", Qt::Key_F10, Qt::NoModifier, false},
                         Case{"Ctrl+F10", Qt::Key_F10, Qt::ControlModifier, false}}) {
        SCOPED_TRACE(c.name);
        view->expandAll();
        const QModelIndex second = view->model()->index(0, 0, view->model()->index(0, 0));
        ASSERT_TRUE(second.isValid());
        view->setCurrentIndex(second);
        QStringList entries;
        QPoint at;
        // The menu runs its own loop: it is read and closed from inside it.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    entries << (action->isSeparator() ? QString("-") : action->text());
                at = menu->pos();
                menu->close();
            }
        });
        poll.start();
        QKeyEvent key(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(view, &key);
        QApplication::processEvents();
        poll.stop();
        if (!c.opens) {
            EXPECT_TRUE(entries.isEmpty()) << entries.join(",").toStdString();
            continue;
        }
        EXPECT_EQ(entries, (QStringList{"Exclude Bom", "Keep Bom", "Exclude Product", "Assign name from File Name",
                                        "-", "Expand All", "Collapse All"}));
        // By the current row, not at the window's corner.
        const QRect row = view->visualRect(view->currentIndex());
        const QPoint rowOnScreen = view->viewport()->mapToGlobal(row.bottomLeft());
        EXPECT_LE((at - rowOnScreen).manhattanLength(), 40)
            << "menu at " << at.x() << "," << at.y() << ", row at " << rowOnScreen.x() << "," << rowOnScreen.y();
    }
}

TEST_F(SaveWindow, TheIconColumnWidensToTheDeepestRowAndToPreviewsThatArriveLater) {
    openForm();
    form->show();
    QTreeView& view = *form->main_tree_view;
    // What the column's cells ask, the tree's own measure (public on the item view).
    QAbstractItemView& cells = view;
    form->_collapse_all_nodes();
    const int collapsed = view.columnWidth(0);
    form->expand_view_action();
    QApplication::processEvents();
    // The deepest rows' previews stand furthest right in the column that draws the branches.
    EXPECT_GT(cells.sizeHintForColumn(0), collapsed) << "the case needs rows deeper than the top";
    EXPECT_GE(view.columnWidth(0), cells.sizeHintForColumn(0));

    // A preview that arrives after the columns were sized widens the column to its row.
    view.setColumnWidth(0, 20);
    const QModelIndex deepest = view.indexAt(QPoint(1, view.viewport()->height() - 1)).siblingAtColumn(0);
    const QModelIndex row = deepest.isValid() ? deepest : view.model()->index(0, 0);
    Q_EMIT view.model()->dataChanged(row, row, {Qt::DecorationRole});
    EXPECT_GE(view.columnWidth(0), cells.sizeHintForColumn(0));
}

// Closes the form as Escape does, answering No to any question it asks; the questions asked.
QStringList closeAnsweringNo(QDialog& form) {
    QStringList asked;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked << box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    poll.start();
    form.reject();
    poll.stop();
    return asked;
}

// Closing asks "Changes will be lost, continue ?" only when an edit of the form is not in its file
// yet: a form nobody changed closes at once, and so does one whose edits the CAD write took.
TEST_F(SaveWindow, ClosingAsksOnlyWhenAnEditWouldBeLost) {
    openForm();
    form->show();
    QApplication::processEvents();
    EXPECT_TRUE(closeAnsweringNo(*form).isEmpty()) << "asked on a form nobody changed";
    EXPECT_FALSE(form->isVisible());

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    auto* model = form->main_tree_view->model();
    const Case cases[] = {
        {"a name typed in", [&] {
             int column = -1;
             for (int c = 0; c < model->columnCount(); ++c)
                 if (model->headerData(c, Qt::Horizontal).toString() == "P.Name") column = c;
             ASSERT_TRUE(model->setData(model->index(0, column), QString("Top, renamed"), Qt::EditRole));
         }},
        {"a name taken from the file name", [&] {
             select({"nut"});
             form->_assgn_name_from_file();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->show();
        QApplication::processEvents();
        c.change();
        EXPECT_EQ(closeAnsweringNo(*form), QStringList{"Changes will be lost, continue ?"});
        EXPECT_TRUE(form->isVisible()) << "No keeps the form open";
        // Once the change is in its file, nothing is lost by closing.
        form->writeToCad();
        EXPECT_TRUE(closeAnsweringNo(*form).isEmpty());
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(SaveWindow, UpdateDocLooksTheRowsUpInsideAModelReset) {
    openForm();
    form->main_tree_view->collapseAll();
    form->main_tree_view->expand(form->main_tree_view->model()->index(0, 0));
    ASSERT_TRUE(form->update_from_odoo());
    EXPECT_EQ(form->lookup.calls, 1);
    EXPECT_FALSE(form->_modelResetting);
    EXPECT_FALSE(form->progress_bar->isVisibleTo(form.get()));
    EXPECT_TRUE(form->main_tree_view->isExpanded(form->main_tree_view->model()->index(0, 0)))
        << "the open nodes are opened again";
    // A reset ended twice is ended once.
    form->_beginModelReset();
    form->_endModelReset();
    form->_endModelReset();
    EXPECT_EQ(form->main_tree_view->model()->rowCount(), 1);
}

}  // namespace
}  // namespace kestro_app_larkspan::testing
