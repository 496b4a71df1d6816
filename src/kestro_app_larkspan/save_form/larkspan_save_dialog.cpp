/*
 * Builds the save form's window around the tree of parts and keeps what it shows in step with the
 * lookups and Uploads that SaveFormActions runs. build() has to come first: it makes the widgets,
 * then the view and, when there is a structure, the actions object that the handlers work through.
 * A toolbar press goes from its QAction to a handler here and on to the actions, which call back
 * through DialogView for progress, model resets and refilled cells; the outcome then returns as a
 * status line and as marks pushed into the tree model. Filters and search tags are a second path:
 * both end in apply_search_filter, which hands them to the proxy model and refreshes the strip
 * above the tree. Selection is remembered across a model reset as node pointers.
 */
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QSettings>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/inline_progress_bar.h"
#include "kestro_app_larkspan/save_form/larkspan_tree_model.h"
#include "kestro_app_larkspan/save_form/painted_icons.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_app_larkspan/save_form/upload_words.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/client/form_connector.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/node_hooks.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/odoo_interface/save_form/node_proxy_model.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"
#include "kestrova/filesystem/resources.h"

namespace kestro_app_larkspan {

namespace cad = kestro_plm_core::cad;
namespace client = kestro_plm_core::client;
namespace oi = kestro_plm_core::odoo_interface;
using common::Value;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;

namespace {

// Calls the model's own reset announcements (protected members of every item model).
struct ModelResetAccess : QAbstractItemModel {
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endResetModel;
};

// Each text is the menu label and also the key handed to the proxy's setFilter.
// showOnlyMissingCodes compares with "Missing product code" letter for letter, so a renamed entry
// has to be renamed there and in the proxy too.
const char* const FILTER_NAMES[] = {"Readonly", "Missing product name", "Missing product code"};

// A term of 24 characters stays whole; one of 25 is cut to its first 21 plus three dots, so the
// result is at most 24 characters long.
QString displayTerm(const QString& term) { return term.size() <= 24 ? term : term.left(21) + "..."; }

// The form as the actions see it.
class DialogView : public SaveFormView {
public:
    // Holds a reference only. The form owns the view through view_, so the form outlives it.
    explicit DialogView(LarkspanSaveDialog& form) : form_(form) {}
    QWidget* messageParent() override { return &form_; }
    // A form without a connector, or with one that is not a FormConnector, gives an empty address:
    // dynamic_cast yields null in both cases.
    std::string serverUrl() override {
        auto* connector = dynamic_cast<client::FormConnector*>(form_.connector().get());
        return connector ? connector->cleanServer() : std::string();
    }
    void beginModelReset() override { form_._beginModelReset(); }
    void endModelReset() override { form_._endModelReset(); }
    void progressStart(int maximum, const std::string& message, int step) override {
        form_.progress_bar->reInit(maximum, QString::fromStdString(message), step);
    }
    void progressStep(const std::string& message) override { form_.progress_bar->goOn(QString::fromStdString(message)); }
    void progressMessage(const std::string& message) override { form_.progress_bar->say(QString::fromStdString(message)); }
    void progressHide() override { form_.progress_bar->hide(); }
    void resizeColumnsToContent() override { form_.resizeColumnsToContent(); }
    // A model reset empties the view's selection as it closes its rows: the row the user was at
    // is selected again with the rows opened again, so that a read of the rows leaves the user
    // where they were.
    void restoreEditStructure() override {
        form_.restoreEditStructure();
        form_._restoreSelection();
    }
    // Ticks the one filter and unticks the others, then filters once. Search tags and typed text
    // are left as they are and stay in force beside the filter.
    void showOnlyMissingCodes() override {
        for (auto& [name, action] : form_.filter_actions) {
            // The toggled signal runs apply_search_filter, so without the block the tree would be
            // filtered again at each tick that changes. The earlier blocking state is put back
            // rather than simply switched off.
            const bool blocked = action->blockSignals(true);
            action->setChecked(name == "Missing product code");
            action->blockSignals(blocked);
        }
        form_.apply_search_filter();
    }
    void fillFromOdoo(const std::vector<RelationModelObject*>& relations) override { form_.fillFromOdoo(relations); }
    void showOutcome() override { form_.showUploadOutcome(); }
    // The form's strip says it once the action ends, while the form is on the screen; a form
    // never shown (the validation run's) has only the message.
    bool saysUnreachable() override { return form_.isVisible(); }

private:
    LarkspanSaveDialog& form_;
};

// One column of the header as an array: label, kind, field, and a fourth element only when extras
// are given. Readers such as fieldLabel therefore test for at least three elements and must not
// count on a fourth.
Value entry(const char* label, const char* kind, const char* field, Value extras = nullptr) {
    Value out = Value::array({label, kind, field});
    if (!extras.is_null()) out.push_back(std::move(extras));
    return out;
}

}  // namespace

// The columns used when the company's custom layer supplies none. Some texts are looked up
// elsewhere: _icon_column_index searches for the label "Icon", while erpCellsLine and fieldLabel
// rely on the prefix "__prop_component_", and erpCellsLine on the kind "INNER" as well.
Value larkspanTreeHeader() {
    return Value::array({
        entry("Icon", "INNER", "__preview_path"),
        entry("Ex.P", "INNER", "_exclude_product_odoo"),
        entry("Ex.B", "NODE", "_exclude_bom_odoo"),
        entry("Keep B.", "INNER", "_keep_bom_odoo"),
        entry("P.Name", "INNER", "__prop_component_name", Value{{"mandatory", true}}),
        entry("P.Code", "INNER", "__prop_component_default_code", Value{{"mandatory", true}}),
        entry("P.Qty", "NODE", "__prop_product_qty"),
        entry("Cut Item", "INNER", "__propnoconf_CUTTED_COMP"),
        entry("P.Id", "INNER", "_odooPPID"),
        entry("BL.Id", "NODE", "_odoo_bom_line_ID"),
        entry("Has 2D", "INNER", "has_drawing_file"),
        entry("File Path", "INNER", "_fileName"),
    });
}

// Only passes its arguments on; the widgets wait for build(). While a base constructor runs, a
// virtual call cannot reach this class's overrides, so the hooks could not be asked from there.
LarkspanSaveDialog::LarkspanSaveDialog(QWidget* parent, Qt::WindowFlags f, kestro_plm_core::model_object::Structure* structure,
                                       std::shared_ptr<kestro_plm_core::model_object::ErpConnector> connector)
    : SaveDialogCommon(parent, f, structure, std::move(connector), "LarkspanSaveDialog") {}

LarkspanSaveDialog::~LarkspanSaveDialog() = default;

// The usual way to get a form, since it comes back already built. The caller owns it; if a parent
// is given, the form must be destroyed or released before the parent, because a Qt parent deletes
// its children.
std::unique_ptr<LarkspanSaveDialog> LarkspanSaveDialog::create(
    kestro_plm_core::model_object::Structure* structure,
    std::shared_ptr<kestro_plm_core::model_object::ErpConnector> connector, QWidget* parent) {
    auto form = std::make_unique<LarkspanSaveDialog>(parent, Qt::WindowFlags(), structure, std::move(connector));
    form->build();
    return form;
}

// The forwarding methods below reach the actions through here, so on a form without a structure,
// or one not built yet, they throw a logic_error instead of following a null pointer. The toolbar
// handlers test actions_ themselves and quietly do nothing.
SaveFormActions& LarkspanSaveDialog::actions() {
    if (!actions_) throw std::logic_error("The save form has no structure");
    return *actions_;
}

std::pair<Value, Value> LarkspanSaveDialog::upload_options() { return actions().upload_options(); }

std::vector<RelationModelObject*> LarkspanSaveDialog::missingCodeNodes() { return actions().missingCodeNodes(); }
void LarkspanSaveDialog::showMissingCode(const std::vector<RelationModelObject*>& missing) {
    actions().showMissingCode(missing);
}
void LarkspanSaveDialog::createProductOdooId(FileModelObject& node, const std::string& configuration) {
    actions().createProductOdooId(node, configuration);
}
std::vector<std::exception_ptr> LarkspanSaveDialog::createProductOdooId(
    const std::vector<SaveFormActions::ProductWrite>& products) {
    return actions().createProductOdooId(products);
}
bool LarkspanSaveDialog::replaceDrawingPdf() { return actions().replaceDrawingPdf(); }
void LarkspanSaveDialog::_writeTranslations(FileModelObject& node, const std::string& configuration,
                                            const Value& product_id) {
    actions()._writeTranslations(node, configuration, product_id);
}
Value LarkspanSaveDialog::_createBom(RelationModelObject& relation) { return actions()._createBom(relation); }
std::vector<SaveFormActions::Made> LarkspanSaveDialog::_createBom(const std::vector<RelationModelObject*>& levels) {
    return actions()._createBom(levels);
}
Value LarkspanSaveDialog::_createBomLine(RelationModelObject& parent, RelationModelObject& child) {
    return actions()._createBomLine(parent, child);
}
std::vector<SaveFormActions::Made> LarkspanSaveDialog::_createBomLine(
    const std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines) {
    return actions()._createBomLine(lines);
}
// Calls a static function, so unlike its neighbours it also works on a form without a structure.
Value LarkspanSaveDialog::_fire(SaveFormEvent& context) { return SaveFormActions::_fire(context); }
NotWritten LarkspanSaveDialog::writeToCad() { return actions().writeToCad(); }
bool LarkspanSaveDialog::_update_from_odoo() { return actions()._update_from_odoo(); }
NotWritten LarkspanSaveDialog::updateCadFromErp() { return actions().updateCadFromErp(); }

void LarkspanSaveDialog::_create_from_odoo(const Value& update_product, const Value& update_bom) {
    actions()._create_from_odoo(update_product, update_bom);
}

// The order of the steps matters. The base makes the containers, the layouts and the tree that
// later steps fill; the toolbar actions, the search line and both strips must exist before
// makeActionsReachable chains them together.
void LarkspanSaveDialog::build() {
    // A second call returns here; otherwise it would add another set of widgets and connect the
    // signals twice.
    if (isBuilt()) return;
    // 1. the base, asking this class's hooks
    SaveDialogCommon::build();
    // Made before the actions, which are given a reference to it.
    view_ = std::make_unique<DialogView>(*this);
    // The mapping the rows were read with (an Upload reads the company's again).
    formMapping_ = cad::GLOBAL_CONFIGURATION().server_mapping();
    formNeeds_ = cad::GLOBAL_CONFIGURATION().savePropertyNeeds();
    // Without a structure actions_ stays null: the form can still be shown, but Update, Upload and
    // Update CAD do nothing.
    if (structure()) {
        auto erpConnector = connector();
        // The lambda keeps its own shared pointer, so the connector lives as long as the calls do.
        // The backend is asked for when the lambda runs, not fixed here, and a form without a
        // connector yields null.
        auto calls = std::make_shared<UploadCalls>([erpConnector] {
            return erpConnector ? erpConnector->backend() : nullptr;
        });
        actions_ = std::make_unique<SaveFormActions>(*structure(), calls, *view_);
    }
    // 2.
    proxy_model = main_tree_proxy;
    // 3. the filter button. Each widget is made in the row that shows it: under the style sheets,
    // a widget moved under another is styled again with everything it holds.
    filter_button = new QPushButton(toolbar_container);
    filter_button->setObjectName("filterButton");
    // In a dialog, Qt lets Enter press an auto-default button. This is turned off for the form's
    // own buttons so that Enter in the search line commits a tag and does nothing else.
    filter_button->setAutoDefault(false);
    filter_button->setDefault(false);
    filter_button->setIcon(_build_filter_icon(ACCENT_COLOR, 32));
    filter_button->setIconSize(QSize(26, 26));
    filter_button->setFixedSize(30, 30);
    filter_button->setToolTip("Filter view");
    filter_button->setCursor(Qt::PointingHandCursor);
    // 4. the filter menu
    filter_menu = new QMenu(this);
    for (const char* name : FILTER_NAMES) {
        auto* action = new QAction(name, filter_menu);
        action->setCheckable(true);
        action->setChecked(false);
        // The toggled signal also fires when code calls setChecked, not only on a click. That is
        // why showOnlyMissingCodes and show_all_rows block signals while they change several
        // ticks.
        connect(action, &QAction::toggled, this, [this] { apply_search_filter(); });
        filter_menu->addAction(action);
        filter_actions.emplace_back(name, action);
    }
    filter_menu->addSeparator();
    expand_all_action = new QAction("Expand all rows", filter_menu);
    connect(expand_all_action, &QAction::triggered, this, [this] { expand_view_action(); });
    filter_menu->addAction(expand_all_action);
    filter_button->setMenu(filter_menu);
    toolbar_lay->addWidget(filter_button);
    // 5.
    _active_search_tags.clear();
    // 6. the search box
    search_bar_container = new QWidget(toolbar_container);
    search_bar_container->setObjectName("searchBarContainer");
    search_bar_container->setAttribute(Qt::WA_StyledBackground);
    search_bar_container->setFixedHeight(34);
    search_bar_container->setMinimumWidth(480);
    search_bar_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    search_bar_container_layout = new QHBoxLayout(search_bar_container);
    search_bar_container_layout->setContentsMargins(16, 4, 10, 4);
    search_bar_container_layout->setSpacing(6);
    // 7. the tag area
    search_tags_container = new QWidget(search_bar_container);
    search_tags_container->setObjectName("searchTagsInline");
    search_tags_layout = new QHBoxLayout(search_tags_container);
    search_tags_layout->setContentsMargins(0, 0, 0, 0);
    search_tags_layout->setSpacing(6);
    // Hidden while there are no tags, so that it takes no room beside the search line;
    // _refresh_search_tags_ui shows it when the first tag arrives.
    search_tags_container->hide();
    search_bar_container_layout->addWidget(search_tags_container);
    // 8. the search line
    search_bar = new QLineEdit(search_bar_container);
    search_bar->setObjectName("globalSearchBar");
    search_bar->setFixedHeight(28);
    search_bar->setPlaceholderText("Search part name, code or file path...");
    search_bar->setClearButtonEnabled(true);
    search_bar->setFrame(false);
    search_bar->addAction(_build_search_icon("#333333", 18), QLineEdit::TrailingPosition);
    QPalette palette = search_bar->palette();
    palette.setColor(QPalette::PlaceholderText, QColor("#8A8F98"));
    search_bar->setPalette(palette);
    connect(search_bar, &QLineEdit::textChanged, this, [this] { apply_search_filter(); });
    connect(search_bar, &QLineEdit::returnPressed, this, [this] { _commit_search_tag(); });
    // The form watches the line's focus events in eventFilter, to restyle the container around it.
    search_bar->installEventFilter(this);
    search_bar_container_layout->addWidget(search_bar, 1);
    // 9.
    toolbar_lay->addWidget(search_bar_container, 1);
    // 10.
    add_toolbar_actions();
    // 11.
    resizeColumnsToContent();
    // 12. the progress bar, before the status row's stretch
    progress_bar = new InlineProgressBar(status_row_container);
    progress_bar->hide();
    // The loop does not stop at the first spacer, so stretchAt ends as the index of the last one.
    // The bar is inserted there and pushes the spacer one place on. With a label at 0 and the
    // spacer at 1, the bar lands at 1, and the spacer, now at 2, loses its stretch so that the bar
    // gets the free width. A row without a spacer takes the bar at 0.
    int stretchAt = -1;
    for (int i = 0; i < status_row_layout->count(); ++i)
        if (status_row_layout->itemAt(i)->spacerItem()) stretchAt = i;
    if (stretchAt < 0) stretchAt = 0;
    status_row_layout->insertWidget(stretchAt, progress_bar, 1);
    status_row_layout->setStretch(stretchAt + 1, 0);
    // The status line takes the row's width the bar leaves: an outcome is read whole where it fits.
    if (const int label = status_row_layout->indexOf(status_tip_label); label >= 0) status_row_layout->setStretch(label, 1);
    progress_bar->hide();
    // 13.
    setStatusTip("Ready");

    // The filter strip, between the toolbar row and the tree: a filter or a search that hides
    // rows is said, with the way back to every row (after the stop for missing codes the tree
    // looked emptied, and only a tick in the funnel's menu said why).
    QWidget* page = main_tree_view->parentWidget();
    filter_strip = new QWidget(page);
    filter_strip->setObjectName("filterStrip");
    filter_strip->setAttribute(Qt::WA_StyledBackground);
    auto* stripLayout = new QHBoxLayout(filter_strip);
    stripLayout->setContentsMargins(10, 3, 10, 3);
    stripLayout->setSpacing(8);
    filter_strip_label = new QLabel(filter_strip);
    filter_strip_label->setObjectName("filterStripLabel");
    filter_strip_label->setMinimumWidth(1);  // a long search never widens the window
    stripLayout->addWidget(filter_strip_label, 1);
    show_all_button = new QPushButton("Show all rows", filter_strip);
    show_all_button->setObjectName("showAllRowsButton");
    show_all_button->setAutoDefault(false);
    show_all_button->setDefault(false);
    show_all_button->setCursor(Qt::PointingHandCursor);
    connect(show_all_button, &QPushButton::clicked, this, [this] { show_all_rows(); });
    stripLayout->addWidget(show_all_button);
    // Inserted at the tree's own index, which moves the tree down and leaves the strip directly
    // above it.
    main_layout->insertWidget(main_layout->indexOf(main_tree_view), filter_strip);
    filter_strip->hide();

    // The strip that says Odoo could not be reached, whole and in sight, above the tree: a
    // server down otherwise showed every row as new, with a technical status line.
    erp_strip = new QWidget(page);
    erp_strip->setObjectName("erpStrip");
    erp_strip->setAttribute(Qt::WA_StyledBackground);
    erp_strip->setStyleSheet("QWidget#erpStrip { background-color: #FDECEA; border-bottom: 1px solid #E57373; }"
                             "QLabel#erpStripLabel { color: #7F1D1D; font-weight: 600; }");
    auto* erpLayout = new QHBoxLayout(erp_strip);
    erpLayout->setContentsMargins(10, 4, 10, 4);
    erpLayout->setSpacing(8);
    erp_strip_label = new QLabel(erp_strip);
    erp_strip_label->setObjectName("erpStripLabel");
    erp_strip_label->setTextFormat(Qt::PlainText);  // the network's words, never markup
    erp_strip_label->setWordWrap(true);
    erp_strip_label->setMinimumWidth(1);
    erpLayout->addWidget(erp_strip_label, 1);
    ask_again_button = new QPushButton("Ask Odoo again", erp_strip);
    ask_again_button->setObjectName("askOdooAgainButton");
    ask_again_button->setAutoDefault(false);
    ask_again_button->setDefault(false);
    ask_again_button->setToolTip("Update from Odoo (F5)");
    connect(ask_again_button, &QPushButton::clicked, this, [this] { update_from_odoo(); });
    erpLayout->addWidget(ask_again_button, 0, Qt::AlignVCenter);
    // Inserted at the filter strip's index, so from top to bottom come the Odoo strip, the filter
    // strip and the tree. The filter strip must already be in the layout: indexOf would otherwise
    // give -1, and insertWidget would append at the end.
    main_layout->insertWidget(main_layout->indexOf(filter_strip), erp_strip);
    erp_strip->hide();
    // Rows come and go under a filter as their cells change (a code typed in, an Upload).
    auto refresh = [this] { _refresh_filter_strip(); };
    // With no filter and no search on, the refresh hides the strip and returns before it counts a
    // row, so these signals cost next to nothing on an unfiltered tree.
    connect(proxy_model, &QAbstractItemModel::layoutChanged, this, refresh);
    connect(proxy_model, &QAbstractItemModel::modelReset, this, refresh);
    connect(proxy_model, &QAbstractItemModel::rowsInserted, this, refresh);
    connect(proxy_model, &QAbstractItemModel::rowsRemoved, this, refresh);

    // Comes last because it reads the toolbar's actions, the filter button, the search line, both
    // strips' buttons and the tree.
    makeActionsReachable();
}

void LarkspanSaveDialog::makeActionsReachable() {
    // The three actions are icons: without their keys and Tab they were out of reach of a user
    // without a mouse.
    const std::pair<QAction*, QKeySequence> keys[] = {{update_doc_action, QKeySequence(Qt::Key_F5)},
                                                      {upload_doc_action, QKeySequence(Qt::CTRL | Qt::Key_U)},
                                                      {update_cad_action, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U)}};
    QWidget* previous = nullptr;
    for (const auto& [action, key] : keys) {
        action->setShortcut(key);
        // With the window as its context, the key works whichever widget of the form has the
        // focus, the search line included.
        action->setShortcutContext(Qt::WindowShortcut);
        QWidget* button = toolbar->widgetForAction(action);
        // An action without a button on the toolbar keeps its key but gets no tooltip and no place
        // in the tab order. As previous is left unchanged, the next button is linked to the last
        // one found.
        if (!button) continue;
        // The action's tooltip stays its own; its button says the key beside it.
        button->setToolTip(action->toolTip() + " (" + key.toString(QKeySequence::NativeText) + ")");
        button->setFocusPolicy(Qt::TabFocus);
        if (previous) QWidget::setTabOrder(previous, button);
        previous = button;
    }
    // Left to right, top to bottom: the actions, the filter, the search line, the Odoo strip's
    // way to ask again and the filter strip's way back to every row (when they show), the tree.
    if (previous) {
        // Each call places the second widget right after the first, so the pairs have to form one
        // chain and be set in reading order. A widget added to the form's row of controls needs
        // its link here as well.
        QWidget::setTabOrder(previous, filter_button);
        QWidget::setTabOrder(filter_button, search_bar);
        QWidget::setTabOrder(search_bar, ask_again_button);
        QWidget::setTabOrder(ask_again_button, show_all_button);
        QWidget::setTabOrder(show_all_button, main_tree_view);
    }
}

// Makes the three toolbar actions that makeActionsReachable later gives keys and tab places to, so
// it has to run earlier.
void LarkspanSaveDialog::add_toolbar_actions() {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    QString images;
    // A missing images folder costs the Update CAD button its picture, not the form: the save
    // would otherwise not open at all over a picture.
    try {
        images = QString::fromStdString(
            kestrova::filesystem::getImageDirectory(configuration.applicationName(), configuration.author()));
    } catch (const std::exception& error) {
        LK_WARNING("No images folder for the Update CAD icon: " + std::string(error.what()));
    }
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setIconSize(QSize(36, 36));
    update_doc_action = new QAction(build_database_action_icon("shield_check"), "Update Doc", this);
    update_doc_action->setToolTip("Update from Odoo");
    connect(update_doc_action, &QAction::triggered, this, [this] { update_from_odoo(); });
    upload_doc_action = new QAction(build_database_action_icon("plus"), "Upload Doc", this);
    upload_doc_action->setToolTip("Create to Odoo");
    connect(upload_doc_action, &QAction::triggered, this, [this] { create_from_odoo(); });
    // The path is left empty when there is no folder. Joining the file name to an empty folder
    // would give a relative path, which would be looked for in the working directory.
    const QString picture = images.isEmpty() ? QString() : QDir(images).filePath("update-cad.png");
    update_cad_action = new QAction(_tinted_icon(picture), "Update CAD", this);
    update_cad_action->setToolTip("Update CAD");
    connect(update_cad_action, &QAction::triggered, this, [this] { update_to_cad(); });
    toolbar->addAction(update_doc_action);
    toolbar->addAction(upload_doc_action);
    toolbar->addAction(update_cad_action);
}

// The filter menu's entry. It opens every row but, unlike _expand_all_nodes, leaves the column
// widths alone.
void LarkspanSaveDialog::expand_view_action() { main_tree_view->expandAll(); }

// Opens a reset on the tree model and remembers the selection first, since the reset clears it.
// beginResetModel is protected; the using-declaration in ModelResetAccess makes its name
// accessible, and the pointer taken through it still has the type of a QAbstractItemModel member,
// so it can be called on the real model without any cast.
void LarkspanSaveDialog::_beginModelReset() {
    QAbstractItemModel* model = treeModel();
    // A reset already open is not begun again: the model would wait for an end never called.
    if (!model || _modelResetting) return;
    // Node pointers are kept rather than indexes, because a reset invalidates every index of the
    // model.
    _selectedBeforeReset = main_tree_view ? selectedRelations() : std::vector<RelationModelObject*>{};
    _currentBeforeReset = main_tree_view && main_tree_view->currentIndex().isValid()
                              ? getSourceNode(main_tree_view->currentIndex())
                              : nullptr;
    (model->*&ModelResetAccess::beginResetModel)();
    _modelResetting = true;
}

void LarkspanSaveDialog::_endModelReset() {
    // An end without a begin does nothing, so error handling can call this without knowing whether
    // a reset was open.
    if (!_modelResetting) return;
    // Cleared before the model announces the end: slots connected to modelReset run inside that
    // call, and a reset begun by one of them would be refused while the flag was still set.
    _modelResetting = false;
    (treeModel()->*&ModelResetAccess::endResetModel)();
}

void LarkspanSaveDialog::_restoreSelection() {
    // Taken out of the members before the early return below, so the remembered selection is used
    // at most once and no pointer to a node stays behind, even when nothing can be restored.
    const auto selected = std::exchange(_selectedBeforeReset, {});
    RelationModelObject* const current = std::exchange(_currentBeforeReset, nullptr);
    if (!main_tree_view || !proxy_model || !structure() || (selected.empty() && !current)) return;
    // Only rows still in the structure: a run that relinked occurrences may have dropped some.
    const auto flat = structure()->getFlatRelation();
    // Turns a remembered node into its present row in the view. The pointer is only compared with
    // the structure's current nodes before it is used, so one that has been dropped is never
    // followed. A row the filter hides has no place in the proxy and gives an invalid index, which
    // the callers skip.
    auto place = [&](RelationModelObject* relation) -> QModelIndex {
        if (!relation || std::find(flat.begin(), flat.end(), relation) == flat.end()) return {};
        const auto source = treeModel()->indexForNode(relation, 0);
        return source ? proxy_model->mapFromSource(*source) : QModelIndex();
    };
    QItemSelectionModel* selection = main_tree_view->selectionModel();
    const QModelIndex currentPlace = place(current);
    // NoUpdate moves the keyboard position without touching the selection, which the loop below
    // builds up row by row.
    if (currentPlace.isValid()) selection->setCurrentIndex(currentPlace, QItemSelectionModel::NoUpdate);
    for (RelationModelObject* relation : selected) {
        const QModelIndex row = place(relation);
        // Rows widens the selection to the whole row. That matters to selectedRelations, which
        // recognises a selected row by its Icon cell.
        if (row.isValid()) selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void LarkspanSaveDialog::_refresh_filter_strip() {
    if (!filter_strip || !proxy_model) return;
    // Read from the proxy, not from the ticks and the search line, so the strip tells what is
    // really applied to the rows.
    const QStringList filters = proxy_model->active_filters;
    const QStringList terms = proxy_model->search_terms;
    if (filters.isEmpty() && terms.isEmpty()) {
        filter_strip->hide();
        return;
    }
    // Every row of a tree, at every level.
    std::function<int(const QAbstractItemModel&, const QModelIndex&)> rows = [&](const QAbstractItemModel& model,
                                                                                const QModelIndex& parent) {
        // Counts each child and, through the recursion, everything under it. A top row with two
        // children, one of which has three of its own, gives 1 + 2 + 3 = 6.
        int n = 0;
        for (int row = 0; row < model.rowCount(parent); ++row) n += 1 + rows(model, model.index(row, 0, parent));
        return n;
    };
    const int all = treeModel() ? rows(*treeModel(), QModelIndex()) : 0;
    const int shown = rows(*proxy_model, QModelIndex());
    QStringList what;
    if (!filters.isEmpty()) what << "Filter: " + filters.join(", ");
    if (!terms.isEmpty()) {
        QStringList quoted;
        for (const QString& term : terms) quoted << "\"" + term + "\"";
        what << "Search: " + quoted.join(" or ");
    }
    // Reads, for example: Filter: Readonly; Search: "bolt". Showing 3 of 12 rows. The user's words
    // are joined on outside arg(), so a typed "%1" stays as it was typed.
    const QString text = what.join("; ") + (shown == 0 ? QString(". No row matches.")
                                                        : QString(". Showing %1 of %2 rows.").arg(shown).arg(all));
    filter_strip_label->setText(text);
    filter_strip_label->setToolTip(text);
    filter_strip->show();
}

// Clears the ticks, the tags and the typed text with their signals blocked, then filters once at
// the end. Unblocked, the changes would each filter and expand the whole tree along the way.
void LarkspanSaveDialog::show_all_rows() {
    for (auto& [name, action] : filter_actions) {
        const QSignalBlocker blocker(action);
        action->setChecked(false);
    }
    _active_search_tags.clear();
    _refresh_search_tags_ui();
    {
        const QSignalBlocker blocker(search_bar);
        search_bar->clear();
    }
    apply_search_filter();
}

// ---- hooks ----------------------------------------------------------------------------

Value LarkspanSaveDialog::getMainTreeHeader() {
    // The company's layer may replace the columns. Both tests are needed: a member of that name
    // that is not a function is ignored and the built-in header is used.
    const auto& layer = cad::GLOBAL_CONFIGURATION()._configTCustom();
    if (layer && layer->hasMember("getMainTreeHeader") && layer->isCallable("getMainTreeHeader"))
        return layer->callMember("getMainTreeHeader", {});
    return larkspanTreeHeader();
}

// The base asks this hook for its model. larkspanModel relies on the type returned here: with
// another one its cast would give null and the cell marks and the check for lost edits would
// silently stop.
std::unique_ptr<oi::StrModelData> LarkspanSaveDialog::makeTreeModel(std::vector<RelationModelObject*> flat,
                                                                    const Value& headers) {
    return std::make_unique<LarkspanTreeModel>(std::move(flat), headers, strictEdit);
}

LarkspanTreeModel* LarkspanSaveDialog::larkspanModel() const { return dynamic_cast<LarkspanTreeModel*>(treeModel()); }

// Carries the state the actions hold into the strip and the model: whether Odoo is known, which
// fields an Upload updates, what Update CAD writes and which cells were left unwritten. The
// handlers call it after each lookup or Upload, on failure too, so that old marks do not outlive
// the run that made them.
void LarkspanSaveDialog::showErpState() {
    LarkspanTreeModel* model = larkspanModel();
    if (!model || !actions_) return;
    const std::string& unreachable = actions_->unreachable();
    model->setErpUnknown(!unreachable.empty(), actions_->loginRefused());
    if (erp_strip) {
        erp_strip_label->setText(unreachable.empty()
                                     ? QString()
                                     : QString::fromStdString(unreachable) +
                                           ". What Odoo has of these rows is not known, and nothing was written.");
        erp_strip->setVisible(!unreachable.empty());
    }
    model->setUpdatedFields(actions_->upload_options().first);
    model->setUpdateCadWrites(actions_->updateCadWrites());
    // A cell is identified by node, configuration and field together, since one file can hold
    // several configurations. Entries without a node have no cell to mark and are left out;
    // duplicates fall together in the set.
    std::set<LarkspanTreeModel::CellKey> left;
    for (const auto& unwritten : actions_->outcome().unwritten)
        if (unwritten.node) left.insert({unwritten.node, unwritten.configuration, unwritten.field});
    model->setNotWritten(std::move(left));
    main_tree_view->viewport()->update();
}

// The cases go from the most specific to the general one: login refused, server unreachable, a
// mapping function that fails, anything else. `why` is used only in the last two, so
// update_from_odoo may pass an empty text: it calls this only when unreachable() is set. A mapping
// function without a name is worded as "the function of the company's mapping".
QString LarkspanSaveDialog::lookupFailedLine(const std::string& why, const std::optional<std::string>& mappingFunction) {
    // The action as the form names it: its button's tooltip, "Update from Odoo".
    // A password the server refused is not mended by asking again: the words say to log in.
    if (!actions_->unreachable().empty() && actions_->loginRefused())
        return QString::fromStdString(actions_->unreachable()) +
               ". What Odoo has of these rows is not known, and nothing was written.";
    if (!actions_->unreachable().empty())
        return QString::fromStdString(actions_->unreachable()) +
               ". What Odoo has of these rows is not known, and nothing was written: press Update from Odoo (F5) to "
               "ask again.";
    // A function of the company's mapping fails again at every lookup until it is mended: asking
    // Odoo again does not help, and the line said to.
    if (mappingFunction)
        return "The rows could not be looked up in Odoo (" + QString::fromStdString(why) + "): the function " +
               QString::fromStdString(mappingFunction->empty() ? std::string("of the company's mapping") : *mappingFunction) +
               " must be mended " + save_form_detail::WHERE_THE_MAPPING_IS +
               "; until it is, Update from Odoo (F5) fails the same way.";
    return "The rows could not be looked up in Odoo (" + QString::fromStdString(why) +
           "): press Update from Odoo (F5) to try again.";
}

// Falls back to "extended" both when there are no settings at all and when the key was never
// stored.
QString LarkspanSaveDialog::selectionModeKey() {
    auto settings = cad::GLOBAL_CONFIGURATION().settings();
    if (!settings) return "extended";
    return settings->value(client::SETTING_TREE_SELECTION_MODE, QString("extended")).toString();
}

// ---- actions ------------------------------------------------------------------------------

bool LarkspanSaveDialog::update_from_odoo() {
    // No actions object means a form without a structure; F5 and the button then do nothing.
    if (!actions_) return false;
    // A false result without an unreachable server leaves the status line as it stands; the other
    // two results replace it.
    const bool ok = actions_->update_from_odoo();
    // Said in the status line: after Update the form said nothing of what Odoo has (issue 60 asked for it).
    if (ok)
        setStatusTip(lookupOutcomeLine());
    else if (!actions_->unreachable().empty())
        setStatusTip(lookupFailedLine(""));
    showErpState();
    return ok;
}

bool LarkspanSaveDialog::create_from_odoo() {
    if (!actions_) return false;
    // An empty optional ends the Upload here, before the actions are started. Otherwise the text
    // it holds is added to the end of the outcome line below.
    const std::optional<QString> mapping = takeCompanyMapping();
    if (!mapping) return false;
    const bool ok = actions_->create_from_odoo();
    setStatusTip(uploadOutcomeLine(ok) + *mapping);
    showErpState();
    return ok;
}

void LarkspanSaveDialog::showEvent(QShowEvent* event) {
    SaveDialogCommon::showEvent(event);
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored, and is not an opening. With the flag, the rows are opened and looked up once in
    // the form's life, however often it is hidden and shown again.
    if (lookedUpAtOpening_ || event->spontaneous()) return;
    lookedUpAtOpening_ = true;
    // The form opens on every row, not on the top one alone: the rows are what the Upload
    // writes (issue 76 asked for it). Each node is opened as a user opens it, so that the
    // lookups and Uploads that reset the tree open them again.
    openEveryRow();
    // The rows are looked up as the form opens, rather than only by Update Doc: until Update
    // was pressed the form showed every row as not in the ERP, wrongly for each the ERP had.
    // Once the window is on the screen, so that it shows while the ERP answers.
    QTimer::singleShot(0, this, [this] { lookUpAtOpening(); });
}

// Walks the tree with a stack of its own instead of recursion. For an assembly A holding a part B
// and a subassembly C with a part D, it visits the root, then A, then C; B and D have no children
// and are never pushed. The stack holds plain indexes, so the model must not change during the
// walk.
void LarkspanSaveDialog::openEveryRow() {
    QAbstractItemModel* model = main_tree_view->model();
    if (!model) return;
    main_tree_view->setUpdatesEnabled(false);
    // The invalid index stands for the model's root. It has rows but cannot be expanded itself,
    // hence the isValid test in the loop.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        if (parent.isValid()) main_tree_view->expand(parent);
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (const QModelIndex child = model->index(row, 0, parent); model->hasChildren(child)) pending.push_back(child);
    }
    main_tree_view->setUpdatesEnabled(true);
}

// The lookup made on opening. It calls the actions' inner _update_from_odoo and handles exceptions
// here, so a failure ends in the status line, the strip and the log.
void LarkspanSaveDialog::lookUpAtOpening() {
    // A form without an ERP (a picture of it) has nothing to ask.
    if (!actions_ || !connector()) return;
    setStatusTip("Looking the rows up in Odoo...");
    try {
        actions_->_update_from_odoo();
        setStatusTip(lookupOutcomeLine());
        showErpState();
    } catch (const std::exception& error) {
        // The lookup may have thrown between the begin and the end of a reset. The reset is closed
        // first, because the view cannot work with the rows again until the model has announced
        // its end.
        _endModelReset();
        progress_bar->hide();
        restoreEditStructure();
        // No window tells it at opening (the status line and the strip do): the log keeps it.
        LK_WARNING("The rows could not be looked up in Odoo at opening: " + std::string(error.what()));
        // Noted before the line is worded, since lookupFailedLine reads unreachable() and
        // loginRefused() from the actions to choose its case.
        actions_->noteLookupFailure(error);
        const auto* mapping = dynamic_cast<const kestro_plm_core::cad::MappingError*>(&error);
        setStatusTip(lookupFailedLine(UploadCalls::serverWords(error),
                                      mapping ? std::optional<std::string>(mapping->label()) : std::nullopt));
        showErpState();
    }
}

// Counts the products that take part in the save and those that already have an Odoo id for their
// configuration. With 5 products of which 3 are found it says "Odoo has 3 of the 5 products;
// Upload creates the other 2." It needs a structure, which its callers ensure by testing actions_.
QString LarkspanSaveDialog::lookupOutcomeLine() {
    int products = 0, found = 0;
    for (RelationModelObject* relation : structure()->productRelations()) {
        FileModelObject* node = relation->innerFileNode();
        // Excluded products count in neither number, so a form with nothing but excluded parts
        // ends in "No product to look up in Odoo."
        if (!node || node->_exclude_product_odoo) continue;
        ++products;
        // Truth as Python sees it: null, false, 0 and an empty text all count as not in Odoo.
        if (common::pycompat::truthy(node->odooProductId(relation->configuration()))) ++found;
    }
    // Tested first: with no products, found == products would hold as well and the line would
    // speak of all 0 products.
    if (products == 0) return "No product to look up in Odoo.";
    QString line;
    if (products == 1)  // "all 1 products" reads as a slip to a designer saving one part
        line = found ? QString("Odoo has the form's product.") : QString("The form's product is not in Odoo yet: Upload creates it.");
    else if (found == products)
        line = QString("Odoo has all %1 products of the form.").arg(products);
    else if (found == 0)
        line = QString("None of the %1 products is in Odoo yet: Upload creates them.").arg(products);
    else
        line = QString("Odoo has %1 of the %2 products; Upload creates the other %3.").arg(found).arg(products).arg(products - found);
    return line + erpCellsLine();
}

// Adds up the marked cells over the product columns and the product rows, by asking the model for
// each cell's state. The model must have been given its marks for the numbers to be current.
QString LarkspanSaveDialog::erpCellsLine() {
    LarkspanTreeModel* model = larkspanModel();
    if (!model || !structure()) return {};
    int odoos = 0, unwritten = 0;
    for (const oi::TreeColumn& column : model->treeColumns()) {
        // rfind with position 0 can match only at the very start, so this is a test for the
        // prefix. Columns of the NODE kind and properties with another prefix are passed over.
        if (column.kind != "INNER" || column.field.rfind("__prop_component_", 0) != 0) continue;
        // 17 is the length of "__prop_component_", so "__prop_component_name" gives "name". The
        // number has to change together with the prefix.
        const std::string field = column.field.substr(17);
        for (RelationModelObject* relation : structure()->productRelations()) {
            const auto state = model->erpCell(*relation, field).first;
            odoos += state == LarkspanTreeModel::ErpCell::ErpValue;
            unwritten += state == LarkspanTreeModel::ErpCell::NotWritten;
        }
    }
    QStringList said;
    if (odoos) said << QString("%1 Odoo's, where the file differs (blue)").arg(odoos == 1 ? "1 value shows" : QString::number(odoos) + " values show");
    if (unwritten) said << QString("%1 not written to Odoo (orange)").arg(unwritten == 1 ? "1 edit is" : QString::number(unwritten) + " edits are");
    // Starts with a space because it is appended to a finished sentence, and is empty when no cell
    // is marked. Two blue cells and one orange give " 2 values show Odoo's, where the file differs
    // (blue); 1 edit is not written to Odoo (orange): the cell's tooltip says why."
    return said.isEmpty() ? QString() : " " + said.join("; ") + ": the cell's tooltip says why.";
}

// Finds the column whose field is the prefix plus this name and returns its label: with the
// built-in header "default_code" becomes "P.Code". A field that no column shows comes back under
// its own name.
QString LarkspanSaveDialog::fieldLabel(const std::string& field) {
    for (const Value& column : getMainTreeHeader())
        if (column.is_array() && column.size() >= 3 && column[2] == Value("__prop_component_" + field) &&
            column[0].is_string())
            return QString::fromStdString(column[0].get<std::string>());
    return QString::fromStdString(field);
}

// Words the outcome of one Upload. The runs that stopped before writing are dealt with first and
// return at once; only a run that reached Odoo gets as far as the counts. Remarks that can go with
// any of the later endings, such as obsolete products or unwritten values, are added after the
// main sentence.
QString LarkspanSaveDialog::uploadOutcomeLine(bool ranToItsEnd) {
    const UploadOutcome& o = actions_->outcome();
    auto count = [](int n, const char* one, const char* many) {
        return QString::number(n) + " " + (n == 1 ? one : many);
    };
    if (!o.cadGone.empty())
        return "Upload did not start: " + QString::fromStdString(o.cadGone) +
               ". Nothing was written to Odoo: open it in the CAD again, then the form, and press Upload.";
    if (o.missingCodes > 0)
        return QString("Upload stopped: %1 without a product code, shown alone; nothing was written to Odoo.")
            .arg(count(o.missingCodes, "part", "parts"));
    if (!o.secondProducts.empty()) {
        QStringList files;
        for (const auto& file : o.secondProducts) files << QString::fromStdString(file);
        return QString("Upload stopped: %1 would become %2 of one Odoo has under the part's own number, shown in the "
                       "message; nothing was written to Odoo.")
            .arg(files.join(", "), o.secondProducts.size() == 1 ? "a second product" : "second products");
    }
    // Both conditions are needed. When the server goes away in the middle of a run, reachedErp is
    // already set, and the case is told further down together with what had been written.
    if (!o.unreachable.empty() && !o.reachedErp)
        return "Upload did not start: " + QString::fromStdString(o.unreachable) +
               ". Nothing was written to Odoo: press Upload again once it answers.";
    if (!o.reachedErp) return "Upload stopped before Odoo was written: see the message.";
    // Only counts above zero are named, so the list stays empty when nothing was written; the
    // sentences below test for that.
    QStringList done;
    if (o.created) done << count(o.created, "product created", "products created");
    if (o.updated) done << count(o.updated, "product updated", "products updated");
    if (o.leftAsTheyAre) done << count(o.leftAsTheyAre, "product already in Odoo left as it is", "products already in Odoo left as they are");
    if (o.boms) done << count(o.boms, "bill of materials made", "bills of materials made");
    if (o.lines) done << count(o.lines, "BOM line written", "BOM lines written");
    if (o.picturesPutBack) done << count(o.picturesPutBack, "picture put back", "pictures put back");
    const QString written = done.isEmpty() ? QString("nothing") : done.join(", ");
    QString line;
    // A run the server stopped half-way (it went away, or refused the user) ran to its end all
    // the same, sending nothing more.
    const bool stopped = !ranToItsEnd || !o.stopped.empty();
    // A lost server is named ahead of the other reasons to stop, then a refusal with the server's
    // own words, then an error without any. The last two branches are left for runs that got to
    // their end.
    if (stopped && !o.unreachable.empty()) {
        line = "Upload stopped: " + QString::fromStdString(o.unreachable) + ". Written before: " + written + ".";
    } else if (!o.stopped.empty()) {
        // Its first line, as words: the line shows no markup.
        const std::string said = save_form_detail::plainWords(o.stopped.substr(0, o.stopped.find('\n')));
        line = "Upload stopped: Odoo refused the save (" + QString::fromStdString(said) + "). Written before: " + written +
               ". The message says what was not sent.";
    } else if (!ranToItsEnd) {
        line = done.isEmpty() ? QString("Upload stopped by an error before anything was written.")
                              : "Upload stopped by an error, after: " + written + ".";
    } else if (o.failures == 0) {
        line = "Upload done: " + (done.isEmpty() ? QString("nothing to write") : written) + ".";
    } else {
        // What failed first, then what was written: "done" only when nothing failed.
        QStringList named;
        // Names at most three failures and counts the rest. With 5 failures and three of them
        // described, others is 2 and the list ends in "2 more". Failures without a description are
        // covered by the same difference.
        const std::size_t shown = std::min<std::size_t>(o.failed.size(), 3);
        for (std::size_t i = 0; i < shown; ++i)
            named << QString::fromStdString(o.failed[i].what) +
                         (o.failed[i].why.empty() ? QString() : " (" + QString::fromStdString(o.failed[i].why) + ")");
        const int others = o.failures - static_cast<int>(shown);
        if (others > 0) named << QString("%1 more").arg(others);
        // A bill the failures left unwritten is said beside what was written: only its BL.Id
        // cell showed it.
        const std::string bills = billsNotWrittenLine(o.billsNotWritten);
        // All four texts go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%2" inside a server's words would be taken for a marker. The fourth
        // text is empty or ends with its own space.
        line = QString("Upload finished with %1: %2. Written: %3. %4The failures are listed in the message.")
                   .arg(count(o.failures, "failure", "failures"), named.join("; "), written,
                        bills.empty() ? QString() : QString::fromStdString(bills) + " ");
    }
    if (!o.obsoleteLines.empty())
        line += " " + count(static_cast<int>(o.obsoleteLines.size()), "obsolete product", "obsolete products") +
                " put into bills of materials, listed in the message.";
    // Each kind of record made apart counted on its own, products first.
    for (const char* made : {"products", "bills of materials", "bill of materials lines"}) {
        // The comparison is with the exact words stored in madeApart, which are also the words
        // shown: two entries of the first kind give "2 parts made new products beside what Odoo
        // holds". An entry of a kind missing from this list would go unmentioned.
        const auto parts = std::count_if(o.madeApart.begin(), o.madeApart.end(), [made](const auto& m) { return m.made == made; });
        if (parts > 0)
            line += " " + count(static_cast<int>(parts), "part", "parts") + " made new " + made +
                    " beside what Odoo holds, listed in the message.";
    }
    // The test is a precondition, not only a matter of wording: unwrittenLine reads the first part
    // without checking that there is one.
    if (!o.unwritten.empty()) line += " " + unwrittenLine(o);
    return line;
}

// Two parts A1 and A2 with only names left unwritten give "Not written to Odoo: your names of A1
// and A2", followed by the rule in brackets. Four parts read "A1, A2 and 2 more parts".
QString LarkspanSaveDialog::unwrittenLine(const UploadOutcome& o) {
    // The parts by their product codes and the values in words, two named and the others
    // counted, so that the line reads whole in the status row (issue 76 asked for it: column
    // labels and file names, cut, said little).
    const std::string nameField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    bool names = true;
    QStringList parts;
    for (const auto& unwritten : o.unwritten) {
        // Stays true only while each unwritten field is the one the configuration uses for the
        // product name; a single other field turns "names" into "values" for the whole line.
        names = names && unwritten.field == nameField;
        const QString part = QString::fromStdString(unwritten.part);
        if (!parts.contains(part)) parts << part;
    }
    QString which = parts[0];
    if (parts.size() == 2) which += " and " + parts[1];
    if (parts.size() > 2)
        which += ", " + parts[1] +
                 (parts.size() == 3 ? QString(" and 1 more part") : QString(" and %1 more parts").arg(parts.size() - 2));
    // Counts values, not parts: two fields of a single part still give the plural, "your values of
    // A1".
    const bool one = o.unwritten.size() == 1;
    const QString values = names ? (one ? "your name" : "your names") : (one ? "your value" : "your values");
    return "Not written to Odoo: " + values + " of " + which + " (" + existingProductsRule(o.update_product) + ").";
}

// Called back by the actions through the view. It passes true, so the wording rests on the
// outcome's own record of stops and failures; for a run started by create_from_odoo, that method
// sets the line again with the real result afterwards.
void LarkspanSaveDialog::showUploadOutcome() { setStatusTip(uploadOutcomeLine(true)); }

// Says why Odoo's own values stay. Anything but a filled array counts as no field at all; a list
// with "name" gives "update only P.Name" under the built-in header. Entries that are not strings
// are turned into text first.
QString LarkspanSaveDialog::existingProductsRule(const Value& update_product) {
    if (!update_product.is_array() || update_product.empty())
        return "Odoo keeps its own: your company's settings update no field of products Odoo has";
    QStringList fields;
    for (const Value& field : update_product)
        fields << fieldLabel(field.is_string() ? field.get<std::string>() : common::pycompat::str(field));
    return "Odoo keeps its own: your company's settings update only " + fields.join(", ") + " of products Odoo has";
}

void LarkspanSaveDialog::update_to_cad() {
    if (actions_) actions_->update_to_cad();
}

// ---- context menu and exclusions ----------------------------------------------------------

QMenu* LarkspanSaveDialog::contextMenu() {
    auto* menu = new QMenu(this);
    // Ties a label to a method of the form without arguments. The inner lambda copies the method
    // pointer, because the parameter is long gone when the entry is chosen.
    auto add = [&](const char* label, void (LarkspanSaveDialog::*handler)()) {
        QAction* action = menu->addAction(QCoreApplication::translate("main_tree_view_context_menu", label));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    add("Exclude Bom", &LarkspanSaveDialog::_exclude_odoo_bom);
    add("Keep Bom", &LarkspanSaveDialog::_keep_odoo_bom);
    add("Exclude Product", &LarkspanSaveDialog::_exclude_odoo_product);
    add("Assign name from File Name", &LarkspanSaveDialog::_assgn_name_from_file);
    menu->addSeparator();
    add("Expand All", &LarkspanSaveDialog::_expand_all_nodes);
    add("Collapse All", &LarkspanSaveDialog::_collapse_all_nodes);
    return menu;
}

void LarkspanSaveDialog::main_tree_view_context_menu(QContextMenuEvent* event) {
    QMenu* menu = contextMenu();
    menu->exec(event->globalPos());
}

// The column is looked up by its label, since a company's header may place it elsewhere. Without
// an "Icon" column the first one is used.
int LarkspanSaveDialog::_icon_column_index() {
    const Value header = getMainTreeHeader();
    int position = 0;
    for (const Value& column : header) {
        if (column.is_array() && !column.empty() && column[0] == Value("Icon")) return position;
        ++position;
    }
    return 0;
}

// The selection lists cells, not rows. Counting only the Icon cell yields each row once: two whole
// rows of twelve columns are 24 indexes and give two relations. A selection that does not include
// that column gives none.
std::vector<RelationModelObject*> LarkspanSaveDialog::selectedRelations() {
    std::vector<RelationModelObject*> out;
    const int column = _icon_column_index();
    for (const QModelIndex& index : main_tree_view->selectionModel()->selectedIndexes()) {
        if (index.column() != column) continue;
        if (RelationModelObject* relation = getSourceNode(index)) out.push_back(relation);
    }
    return out;
}

void LarkspanSaveDialog::_exclude_odoo_product() {
    for (RelationModelObject* relation : selectedRelations())
        relation->innerFileNode()->_exclude_product_odoo = !relation->innerFileNode()->_exclude_product_odoo;
}

void LarkspanSaveDialog::_exclude_odoo_bom() {
    auto settings = cad::GLOBAL_CONFIGURATION().settings();
    const bool allowed = settings && settings->value(client::SETTING_EDIT_BOM_EXCLUDE, false).toBool();
    // Without settings, or with the option never stored, editing by hand is not allowed and the
    // user is told where to turn it on.
    if (!allowed) {
        client::prompts().popMessage(this,
                                     "Ex.B is what the CAD says. To change it here, turn on \"Edit Ex.B by hand\" in "
                                     "the Options menu of the tray.",
                                     client::MessageKind::Info, "Ex.B follows the CAD", 0);
        return;
    }
    // Reads the effective answer through bomLineExcluded() and writes its opposite to the
    // relation. Flipping the stored field alone could leave the answer unchanged where the two
    // differ. The mark belongs to the relation, while the product and Keep Bom marks sit on the
    // file node.
    for (RelationModelObject* relation : selectedRelations()) relation->_exclude_bom_odoo = !relation->bomLineExcluded();
    main_tree_view->viewport()->update();
}

// Flips each row's flag instead of setting them all alike: of two parts, one on and one off, the
// first goes off and the second on.
void LarkspanSaveDialog::_keep_odoo_bom() {
    for (RelationModelObject* relation : selectedRelations())
        relation->innerFileNode()->_keep_bom_odoo = !relation->innerFileNode()->_keep_bom_odoo;
    main_tree_view->viewport()->update();
}

void LarkspanSaveDialog::_assgn_name_from_file() {
    _setAllNodesExpanded(true);
    for (RelationModelObject* relation : selectedRelations()) {
        relation->innerFileNode()->assignProductNameFromFile();
        // An edit like one typed in: closing the form asks before it drops it (issue 76 asked for it).
        if (LarkspanTreeModel* model = larkspanModel()) model->noteEdited(relation->innerFileNode());
    }
}

// ---- closing ------------------------------------------------------------------------------

bool LarkspanSaveDialog::changesWouldBeLost() {
    LarkspanTreeModel* model = larkspanModel();
    if (!model) return false;
    // A node counts only when it was edited in this form and still has changed configurations.
    // Changes the user did not make here, or edits that are no longer pending, do not raise the
    // question on closing.
    for (FileModelObject* edited : model->editedNodes())
        if (!edited->changedConfigurations().empty()) return true;
    return false;
}

bool LarkspanSaveDialog::askDropChanges() {
    // Asked only when closing would lose an edit: a form nobody changed, or whose changes are in
    // their files, closes at once (issue 76 asked for it).
    if (!changesWouldBeLost()) return true;
    return SaveDialogCommon::askDropChanges();
}

void LarkspanSaveDialog::_expand_all_nodes() { _setAllNodesExpanded(true); }

void LarkspanSaveDialog::_collapse_all_nodes() { _setAllNodesExpanded(false); }

void LarkspanSaveDialog::_setAllNodesExpanded(bool expanded) {
    main_tree_view->setUpdatesEnabled(false);
    try {
        if (expanded)
            main_tree_view->expandAll();
        else
            main_tree_view->collapseAll();
    } catch (...) {
        // Painting has to be switched on again before the exception goes on, or the tree would
        // stay frozen for as long as the form is open.
        main_tree_view->setUpdatesEnabled(true);
        throw;
    }
    main_tree_view->setUpdatesEnabled(true);
    resizeColumnsToContent();
}

// ---- search tags and filters --------------------------------------------------------------

void LarkspanSaveDialog::apply_search_filter() {
    // Trimmed and in lower case, the same form in which _commit_search_tag stores its tags, so the
    // duplicate test below works: with a tag "bolt", typing " Bolt " adds nothing.
    const QString live = search_bar ? search_bar->text().trimmed().toLower() : QString();
    // Works on a copy, so the typed text filters at once without becoming a tag. With the tag
    // "bolt" and "M8" in the line, the proxy receives "bolt" and "m8".
    QStringList terms = _active_search_tags;
    if (!live.isEmpty() && !terms.contains(live)) terms.append(live);
    QStringList active;
    for (const auto& [name, action] : filter_actions)
        if (action->isChecked()) active.append(name);
    // A view whose model is not the proxy gives null here and the filtering is skipped.
    if (auto* proxy = qobject_cast<oi::NodeComputedProxyModel*>(main_tree_view->model())) proxy->setFilter(terms, active);
    // Opens the tree so that matches under closed rows are seen. This runs at each change of the
    // search text, so rows the user had closed open again.
    main_tree_view->expandAll();
    // Said above the tree: a filter left on (the Upload's missing codes) looked like an emptied tree.
    _refresh_filter_strip();
}

void LarkspanSaveDialog::_commit_search_tag() {
    const QString text = search_bar->text().trimmed();
    // An empty text or a tag that already exists adds nothing, and the text then stays in the
    // line.
    if (!text.isEmpty() && !_active_search_tags.contains(text.toLower())) {
        // Added before the line is cleared: clear() fires textChanged, which filters at once, and
        // in the other order that pass would run without the term.
        _active_search_tags.append(text.toLower());
        search_bar->clear();
    }
    _refresh_search_tags_ui();
    apply_search_filter();
}

void LarkspanSaveDialog::_remove_search_tag(const QString& term) {
    _active_search_tags.removeAll(term);
    _refresh_search_tags_ui();
    apply_search_filter();
}

// The chip has no parent until the caller puts it into a layout. The label may show a shortened
// term, so the tooltip and the removal work with the full one.
QWidget* LarkspanSaveDialog::_build_search_tag_chip(const QString& term) {
    auto* chip = new QWidget();
    chip->setObjectName("searchTagChip");
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setFixedHeight(22);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(8, 2, 6, 2);
    layout->setSpacing(4);
    auto* label = new QLabel("Search: \"" + displayTerm(term) + "\"", chip);
    label->setObjectName("searchTagLabel");
    label->setToolTip(term);
    layout->addWidget(label);
    auto* close = new QPushButton(QString::fromUtf8("\u00d7"), chip);
    close->setObjectName("searchTagCloseButton");
    close->setFixedSize(16, 16);
    close->setAutoDefault(false);
    close->setDefault(false);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip("Remove this search term");
    connect(close, &QPushButton::clicked, this, [this, term] { _remove_search_tag(term); });
    layout->addWidget(close);
    return chip;
}

void LarkspanSaveDialog::_refresh_search_tags_ui() {
    // Rebuilds the tags from nothing rather than patching them. takeAt hands the layout item over
    // to this code, and deleting an item does not delete its widget, so the two are disposed of
    // separately.
    while (search_tags_layout->count() > 0) {
        QLayoutItem* item = search_tags_layout->takeAt(0);
        // Deletion waits for the event loop, since this often runs inside the click of a chip's
        // own close button, which must still exist when its signal returns.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Tags beyond the limit go into the menu of one last button; with two too many it reads "+2
    // more". Choosing an entry there removes that tag, and the rebuild moves a hidden tag up into
    // the freed place.
    const int visible = std::min<int>(MAX_VISIBLE_SEARCH_TAGS, static_cast<int>(_active_search_tags.size()));
    for (int i = 0; i < visible; ++i) search_tags_layout->addWidget(_build_search_tag_chip(_active_search_tags[i]));
    if (_active_search_tags.size() > visible) {
        auto* more = new QPushButton(QString("+%1 more").arg(_active_search_tags.size() - visible));
        more->setObjectName("searchTagMoreButton");
        more->setAutoDefault(false);
        more->setDefault(false);
        more->setCursor(Qt::PointingHandCursor);
        // Owned by the button, so the menu goes away with it at the next rebuild.
        auto* menu = new QMenu(more);
        for (int i = visible; i < _active_search_tags.size(); ++i) {
            const QString term = _active_search_tags[i];
            QAction* action = menu->addAction("Remove \"" + term + "\"");
            connect(action, &QAction::triggered, this, [this, term] { _remove_search_tag(term); });
        }
        more->setMenu(menu);
        search_tags_layout->addWidget(more);
    }
    search_tags_container->setVisible(!_active_search_tags.isEmpty());
}

bool LarkspanSaveDialog::eventFilter(QObject* obj, QEvent* event) {
    if (obj == search_bar && search_bar_container &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // A dynamic property that a style sheet can select on. Qt does not apply the sheet again
        // when such a property changes, so the container is unpolished and polished to make the
        // new look appear.
        search_bar_container->setProperty("focused", event->type() == QEvent::FocusIn);
        search_bar_container->style()->unpolish(search_bar_container);
        search_bar_container->style()->polish(search_bar_container);
    }
    // The event is passed on, not consumed, so the search line still handles its own focus change
    // and the base class sees every event it watches for.
    return SaveDialogCommon::eventFilter(obj, event);
}

}  // namespace kestro_app_larkspan
