#include "kestro_plm_core/odoo_interface/save_form/save_dialog_common.h"

#include <QContextMenuEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/odoo_interface/gui_elements/common_elements.h"
#include "kestro_plm_core/odoo_interface/save_form/node_proxy_model.h"
#include "kestro_plm_core/odoo_interface/save_form/odoo_row_lookup.h"
#include "kestro_plm_core/odoo_interface/save_form/save_delegates.h"
#include "kestro_plm_core/odoo_interface/save_form/save_form_style.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"
#include "kestro_plm_core/odoo_interface/save_form/window_icon.h"
#include "kestrova/ui/focus_ring.h"
#include "kestrova/ui/selection_colours.h"
#include "kestrova/ui/window_geometry.h"
#include "tabulo/utils_odoo_conn/inert_text.h"

namespace kestro_plm_core::odoo_interface {

namespace {
constexpr char GEOMETRY_KEY[] = "global_window_geometry";

// The status text: a sentence of any length in the row's fixed height, cut with "..." where the
// window is too narrow for it (never widening the window), the whole of it as the tooltip.
class StatusLineLabel : public QLabel {
public:
    StatusLineLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextFormat(Qt::PlainText);  // outcomes carry the network's and the server's words
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }
};
}  // namespace

SaveDialogCommon::SaveDialogCommon(QWidget* parent, Qt::WindowFlags f, model_object::Structure* structure,
                                   std::shared_ptr<model_object::ErpConnector> connector,
                                   const QString& windows_definition_name)
    : QDialog(parent, f),
      structure_(structure),
      connector_(std::move(connector)),
      windowsDefinitionName_(windows_definition_name) {
    setStyleSheet(MAIN_SCREEN_STYLE);
    setWindowFlags(Qt::Window);
    dialog_main_layout = new QVBoxLayout(this);
}

SaveDialogCommon::~SaveDialogCommon() {
    // The view goes with the dialog's children; it must not outlive its model.
    if (main_tree_view) main_tree_view->setModel(nullptr);
}

const std::vector<SelectionModeRow>& SaveDialogCommon::selectionModes() {
    static const std::vector<SelectionModeRow> rows{
        {"extended", "Standard - click selects, Ctrl and Shift extend", QAbstractItemView::ExtendedSelection},
        {"multi", "Click to toggle each row", QAbstractItemView::MultiSelection},
        {"single", "One row at a time", QAbstractItemView::SingleSelection}};
    return rows;
}

void SaveDialogCommon::build() {
    if (built_) return;
    built_ = true;
    // The stack is in the window before page 0 is built inside it: under the style sheets, a
    // widget placed under another is styled again with everything it holds, so each container
    // is placed before it is filled.
    stackedWidget = new QStackedWidget(this);
    dialog_main_layout->addWidget(stackedWidget);
    QWidget* page = mainWidget();
    if (stackedWidget->indexOf(page) < 0) stackedWidget->addWidget(page);
    stackedWidget->setCurrentIndex(0);
    settings = cad::GLOBAL_CONFIGURATION().qsettings(windowsDefinitionName_.toStdString());
    restoreLocalGeometry();
    setContentsMargins(0, 0, 0, 0);
    dialog_main_layout->setContentsMargins(2, 0, 2, 2);
    // Tab shows where it went, on the styled tool buttons and the tree alike.
    kestrova::ui::installFocusRing(this);
    show_main();
}

common::Value SaveDialogCommon::getMainTreeHeader() { return common::Value::array(); }

QString SaveDialogCommon::selectionModeKey() { return "extended"; }

void SaveDialogCommon::main_tree_view_context_menu(QContextMenuEvent*) {}

std::unique_ptr<StrModelData> SaveDialogCommon::makeTreeModel(std::vector<model_object::RelationModelObject*> flat,
                                                             const common::Value& headers) {
    return std::make_unique<StrModelData>(std::move(flat), headers, strictEdit);
}

QAbstractItemView::SelectionMode SaveDialogCommon::selectionMode() {
    const QString key = selectionModeKey();
    for (const auto& row : SELECTION_MODES)
        if (row.key == key) return row.mode;
    return QAbstractItemView::ExtendedSelection;
}

QWidget* SaveDialogCommon::mainWidget() {
    // Placed in the stack while still empty and filled in place: the stack shows its first page
    // at once, and showing a page styles all it holds, which can wait until the window is shown
    // (a form built and not shown, as a validation run builds it, is never styled).
    auto* page = new QWidget(stackedWidget);
    if (stackedWidget) stackedWidget->addWidget(page);
    setWindowTitle(QString::fromStdString(cad::GLOBAL_CONFIGURATION().applicationName()));
    if (const auto icon = application_icon()) setWindowIcon(*icon);

    main_layout = new QVBoxLayout(page);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    // The toolbar row, the tree and the status row, top to bottom.
    toolbar_container = new QWidget(page);
    toolbar_container->setObjectName("toolbarContainer");
    toolbar_container->setAttribute(Qt::WA_StyledBackground);
    toolbar_lay = new QHBoxLayout(toolbar_container);
    toolbar_lay->setContentsMargins(6, 2, 6, 2);
    toolbar_lay->setSpacing(6);
    toolbar = new QToolBar("Toolbar", toolbar_container);
    toolbar->setObjectName("mainToolBar");
    toolbar->setIconSize(QSize(28, 28));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_lay->addWidget(toolbar);
    main_layout->addWidget(toolbar_container);

    main_tree_view = new QTreeView(page);
    main_tree_view->setObjectName("mainTreeView");
    main_tree_view->setIconSize(QSize(30, 30));
    main_tree_view->setSortingEnabled(true);
    main_tree_view->setSelectionMode(selectionMode());
    main_tree_view->setAlternatingRowColors(true);
    main_tree_view->setUniformRowHeights(true);
    main_tree_view->header()->setStretchLastSection(true);
    main_tree_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    main_tree_view->setRootIsDecorated(true);
    main_tree_view->setTreePosition(_previewColumn());
    main_tree_view->setIndentation(26);
    QPalette palette = main_tree_view->palette();
    palette.setColor(QPalette::Base, QColor("#FFFFFF"));
    palette.setColor(QPalette::AlternateBase, QColor("#F6F8FB"));
    palette.setColor(QPalette::Highlight, QColor(kestrova::ui::SELECTION_BACKGROUND));
    palette.setColor(QPalette::HighlightedText, QColor(kestrova::ui::SELECTION_TEXT));
    main_tree_view->setPalette(palette);
    main_tree_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    proxyOwner_ = std::make_unique<NodeComputedProxyModel>();
    main_tree_proxy = proxyOwner_.get();
    std::vector<model_object::RelationModelObject*> flat;
    if (structure_) flat = structure_->getFlatRelation();
    modelOwner_ = makeTreeModel(std::move(flat), getMainTreeHeader());
    main_tree_model = modelOwner_.get();
    main_tree_proxy->setSourceModel(main_tree_model);
    main_tree_view->setModel(main_tree_proxy);

    // Every column keeps its state colour on a selected row: with the view's default delegate
    // the selection's colour covered the colours that tell each row's state.
    main_tree_view->setItemDelegate(new StateColourDelegate(this));
    name_delegate = new EditableColumnDelegate(this);
    has2d_delegate = new BadgeDelegate(has2d_badge_style, this);
    cut_item_delegate = new BadgeDelegate(cut_item_badge_style, this);
    file_path_delegate = new FilePathCopyDelegate(this);
    const common::Value header = getMainTreeHeader();
    int position = 0;
    for (const TreeColumn& column : readTreeHeader(header)) {
        if (column.size >= 1) {
            if (column.label == "P.Name" || column.label == "P.Code")
                main_tree_view->setItemDelegateForColumn(position, name_delegate);
            else if (column.label == "Has 2D")
                main_tree_view->setItemDelegateForColumn(position, has2d_delegate);
            else if (column.label == "Cut Item")
                main_tree_view->setItemDelegateForColumn(position, cut_item_delegate);
            else if (column.label == "File Path")
                main_tree_view->setItemDelegateForColumn(position, file_path_delegate);
        }
        ++position;
    }
    connect(main_tree_view, &QTreeView::expanded, this, &SaveDialogCommon::mainTreeNodeExpanded);
    connect(main_tree_view, &QTreeView::collapsed, this, &SaveDialogCommon::mainTreeNodeCollapsed);
    // The previews arrive one by one after the columns were sized to the rows without them: the
    // preview column widens when a row's picture would be cut.
    connect(main_tree_proxy, &QAbstractItemModel::dataChanged, this,
            [this, preview = _previewColumn()](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                if (!roles.contains(Qt::DecorationRole) || preview < first.column() || preview > last.column()) return;
                const QAbstractItemView* cells = main_tree_view;
                if (cells->sizeHintForColumn(preview) > main_tree_view->columnWidth(preview))
                    main_tree_view->resizeColumnToContents(preview);
            });
    main_tree_view->setContextMenuPolicy(Qt::DefaultContextMenu);
    main_tree_view->installEventFilter(this);
    main_tree_view->viewport()->installEventFilter(this);

    main_layout->addWidget(main_tree_view);

    status_row_container = new QWidget(page);
    status_row_container->setObjectName("statusRowContainer");
    status_row_container->setAttribute(Qt::WA_StyledBackground);
    status_row_container->setFixedHeight(28);
    status_row_layout = new QHBoxLayout(status_row_container);
    status_row_layout->setContentsMargins(10, 2, 10, 2);
    status_row_layout->setSpacing(8);
    status_tip_label = new StatusLineLabel("Ready", status_row_container);
    status_tip_label->setObjectName("statusTipLabel");
    status_row_layout->addStretch(1);
    status_row_layout->addWidget(status_tip_label);
    main_layout->addWidget(status_row_container);

    toolbar->installEventFilter(this);
    toolbar_container->installEventFilter(this);
    _showToolbarStripWhenUsed();
    return page;
}

void SaveDialogCommon::_showToolbarStripWhenUsed() {
    bool used = !toolbar->actions().isEmpty();
    for (const QObject* child : toolbar_container->children())
        if (child != toolbar && child->isWidgetType()) used = true;
    toolbar_container->setVisible(used);
}

bool SaveDialogCommon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu && main_tree_view &&
        (watched == main_tree_view || watched == main_tree_view->viewport())) {
        main_tree_view_context_menu(static_cast<QContextMenuEvent*>(event));
        return true;
    }
#ifndef Q_OS_WIN
    // Windows turns these keys into a context-menu event of its own; elsewhere they come as keys.
    if (event->type() == QEvent::KeyPress && main_tree_view && watched == main_tree_view) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
            (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            openTreeContextMenuFromKeyboard();
            return true;
        }
    }
#endif
    if ((watched == toolbar && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved)) ||
        (watched == toolbar_container && event->type() == QEvent::ChildAdded))
        _showToolbarStripWhenUsed();
    return QDialog::eventFilter(watched, event);
}

void SaveDialogCommon::openTreeContextMenuFromKeyboard() {
    if (!main_tree_view) return;
    QWidget* viewport = main_tree_view->viewport();
    // At the current row, as a right click on it would: its first cell's lower left corner.
    const QRect row = main_tree_view->visualRect(main_tree_view->currentIndex());
    QPoint at = row.isValid() ? QPoint(row.left() + 4, row.bottom()) : QPoint(8, 8);
    at.setY(std::clamp(at.y(), 0, std::max(0, viewport->height() - 1)));
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, viewport->mapToGlobal(at));
    main_tree_view_context_menu(&menuEvent);
}

void SaveDialogCommon::resizeColumnsToContent() {
    if (!main_tree_view) return;
    const int n = static_cast<int>(getMainTreeHeader().size());
    for (int column = 0; column < n; ++column) main_tree_view->resizeColumnToContents(column);
}

int SaveDialogCommon::_previewColumn() {
    try {
        return previewColumnOf(getMainTreeHeader());
    } catch (const std::exception& error) {
        LK_WARNING("Cannot locate the preview column: " + common::pycompat::repr(std::string(error.what())));
        return 1;
    }
}

void SaveDialogCommon::mainTreeNodeExpanded(const QModelIndex& proxyIndex) {
    const QModelIndex source = main_tree_proxy->mapToSource(proxyIndex);
    if (std::find(main_tree_expanded_node.begin(), main_tree_expanded_node.end(), source) ==
        main_tree_expanded_node.end())
        main_tree_expanded_node.push_back(source);
    resizeColumnsToContent();
}

void SaveDialogCommon::mainTreeNodeCollapsed(const QModelIndex& proxyIndex) {
    const QModelIndex source = main_tree_proxy->mapToSource(proxyIndex);
    auto found = std::find(main_tree_expanded_node.begin(), main_tree_expanded_node.end(), source);
    if (found != main_tree_expanded_node.end()) main_tree_expanded_node.erase(found);
    resizeColumnsToContent();
}

void SaveDialogCommon::restoreEditStructure() {
    const auto remembered = main_tree_expanded_node;
    for (const QModelIndex& source : remembered) {
        if (!source.isValid() || !main_tree_model->nodeFromIndex(source)) continue;
        const QModelIndex view = main_tree_proxy->mapFromSource(source);
        if (view.isValid() && !main_tree_view->isExpanded(view)) main_tree_view->expand(view);
    }
}

void SaveDialogCommon::restoreLocalGeometry() {
    const QSize first(SAVE_FORM_FIRST_WIDTH, SAVE_FORM_FIRST_HEIGHT);
    if (settings)
        kestrova::ui::restoreWindowGeometry(this, *settings, GEOMETRY_KEY, first);
    else
        resize(kestrova::ui::fitToScreen(this, first));
}

void SaveDialogCommon::setVisible(bool visible) {
    // The first opening (no place kept): the whole window, its title bar included, in the middle
    // of the screen's free area, rather than centred by its inside with the title bar above the
    // screen's top.
    if (visible) kestrova::ui::placeInScreen(this);
    QDialog::setVisible(visible);
}

void SaveDialogCommon::saveLocalGeometry() {
    if (settings) kestrova::ui::saveWindowGeometry(this, *settings, GEOMETRY_KEY);
}

bool SaveDialogCommon::askDropChanges() {
    return gui_elements::askYesNo("Changes will be lost, continue ?", this);
}

void SaveDialogCommon::reject() {
    if (askDropChanges()) QDialog::reject();
}

void SaveDialogCommon::done(int result) {
    saveLocalGeometry();
    QDialog::done(result);
}

model_object::RelationModelObject* SaveDialogCommon::getSourceNode(const QModelIndex& qProxyIndex) const {
    if (!main_tree_proxy || !qProxyIndex.isValid()) return nullptr;
    return main_tree_model->nodeFromIndex(main_tree_proxy->mapToSource(qProxyIndex));
}

void SaveDialogCommon::setStatusTip(const QString& text) {
    if (status_tip_label) {
        // One line: the server's words it carries break lines (an access refusal lists its
        // groups on lines of their own), and the row, one line high, showed a slice of each.
        // The tooltip keeps them as they were written.
        status_tip_label->setText(text.simplified());
        // A tooltip reads markup in what looks like it: the words are shown as their characters.
        status_tip_label->setToolTip(tabulo::utils_odoo_conn::literalMarkup(text));
    }
    QDialog::setStatusTip(text);
}

void SaveDialogCommon::show_main() {
    if (stackedWidget) stackedWidget->setCurrentIndex(0);
}

OdooRowLookup& SaveDialogCommon::rowLookup() {
    if (!lookup_) lookup_ = std::make_unique<OdooRowLookup>(connector_);
    return *lookup_;
}

common::Value SaveDialogCommon::odooLookupDomain(model_object::FileModelObject& innerFileNode,
                                                 const std::string& configuration) {
    return rowLookup().odooLookupDomain(innerFileNode, configuration);
}

common::Value SaveDialogCommon::odooLookupKey(const common::Value& src_domain) {
    return rowLookup().odooLookupKey(src_domain);
}

common::Value SaveDialogCommon::odooBatchDomain(const std::vector<common::Value>& keys) {
    return rowLookup().odooBatchDomain(keys);
}

std::vector<model_object::RelationModelObject*> SaveDialogCommon::fillFromOdoo(
    const std::vector<model_object::RelationModelObject*>& relations) {
    return rowLookup().fillFromOdoo(relations);
}

}  // namespace kestro_plm_core::odoo_interface
