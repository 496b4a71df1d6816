#pragma once
// The save form's base window: the structure about to be saved as an editable tree (a toolbar
// row, the tree, a status row, all on page 0 of a stacked widget), with the tree's model and
// search proxy, its cell delegates, the expanded nodes remembered across resets of the view,
// the window's geometry kept per definition name, a question before changes are dropped, and
// the batch ERP lookup of the rows.
//
// Built in two phases so that a subclass's hooks (header, selection mode, context menu) are in
// effect while page 0 is built: construct, then build(); or SaveDialogCommon::create<T>(...).
#include <QAbstractItemView>
#include <QDialog>
#include <QModelIndex>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"

class QContextMenuEvent;
class QHBoxLayout;
class QLabel;
class QSettings;
class QStackedWidget;
class QToolBar;
class QTreeView;
class QVBoxLayout;

namespace kestro_plm_core::model_object {
class ErpConnector;
class RelationModelObject;
class Structure;
class FileModelObject;
}  // namespace kestro_plm_core::model_object

namespace kestro_plm_core::odoo_interface {

// The size the save form first opens at, made no larger than a share of the screen: the tree's
// columns side by side. Later openings come back at the size the user left. Opened at no size
// of its own the first time, the form came up at its layout's own size, too small to show the
// tree's columns.
inline constexpr int SAVE_FORM_FIRST_WIDTH = 1280;
inline constexpr int SAVE_FORM_FIRST_HEIGHT = 640;

class BadgeDelegate;
class EditableColumnDelegate;
class FilePathCopyDelegate;
class NodeComputedProxyModel;
class OdooRowLookup;
class StrModelData;

// A selection mode the tree can use.
struct SelectionModeRow {
    QString key;
    QString label;
    QAbstractItemView::SelectionMode mode;
};

class SaveDialogCommon : public QDialog {
    Q_OBJECT
public:
    SaveDialogCommon(QWidget* parent = nullptr, Qt::WindowFlags f = {}, model_object::Structure* structure = nullptr,
                     std::shared_ptr<model_object::ErpConnector> connector = nullptr,
                     const QString& windows_definition_name = "SaveDialogCommon");
    ~SaveDialogCommon() override;

    // Constructs a form and builds it.
    template <class Form, class... Args>
    static std::unique_ptr<Form> create(Args&&... args) {
        auto form = std::make_unique<Form>(std::forward<Args>(args)...);
        form->build();
        return form;
    }
    // The second construction step: page 0, the settings store, the geometry. Once only.
    virtual void build();
    bool isBuilt() const { return built_; }

    // Class attributes a subclass may replace (before build()).
    bool strictEdit = false;
    std::vector<SelectionModeRow> SELECTION_MODES{
        {"extended", "Standard - click selects, Ctrl and Shift extend", QAbstractItemView::ExtendedSelection},
        {"multi", "Click to toggle each row", QAbstractItemView::MultiSelection},
        {"single", "One row at a time", QAbstractItemView::SingleSelection}};
    static const std::vector<SelectionModeRow>& selectionModes();

    model_object::Structure* structure() const { return structure_; }
    const std::shared_ptr<model_object::ErpConnector>& connector() const { return connector_; }
    const QString& windowsDefinitionName() const { return windowsDefinitionName_; }

    // ---- hooks
    // The main tree header; the base has no columns. Called several times: every call must
    // describe the same columns.
    virtual common::Value getMainTreeHeader();
    virtual QString selectionModeKey();
    // Every context-menu event of the tree; the base shows no menu.
    virtual void main_tree_view_context_menu(QContextMenuEvent* event);
    // The tree's context menu opened from the keyboard (the Menu key, Shift+F10), at the
    // current row; the same menu a right click opens.
    void openTreeContextMenuFromKeyboard();

    // ---- building steps
    QAbstractItemView::SelectionMode selectionMode();
    // The tree's model over the structure's rows (`flat`, the root first) and the header; a
    // subclass may give one of its own kind.
    virtual std::unique_ptr<StrModelData> makeTreeModel(std::vector<model_object::RelationModelObject*> flat,
                                                        const common::Value& headers);
    virtual QWidget* mainWidget();
    virtual void resizeColumnsToContent();
    int _previewColumn();

    // ---- expanded nodes
    void mainTreeNodeExpanded(const QModelIndex& proxyIndex);
    void mainTreeNodeCollapsed(const QModelIndex& proxyIndex);
    void restoreEditStructure();

    // ---- geometry and closing
    void restoreLocalGeometry();
    void saveLocalGeometry();
    void reject() override;
    void done(int result) override;
    // A first opening is placed whole on the screen.
    void setVisible(bool visible) override;
    // The Yes/No question asked before changes are dropped (a subclass or a test may answer it).
    virtual bool askDropChanges();

    model_object::RelationModelObject* getSourceNode(const QModelIndex& qProxyIndex) const;
    void setStatusTip(const QString& text);
    void show_main();

    // ---- batch ERP lookup of the rows
    common::Value odooLookupDomain(model_object::FileModelObject& innerFileNode, const std::string& configuration = "");
    common::Value odooLookupKey(const common::Value& src_domain);
    common::Value odooBatchDomain(const std::vector<common::Value>& keys);
    std::vector<model_object::RelationModelObject*> fillFromOdoo(
        const std::vector<model_object::RelationModelObject*>& relations);
    // The lookup the form uses (a subclass may replace it before it is first used).
    virtual OdooRowLookup& rowLookup();

    // The tree's model behind the proxy.
    StrModelData* treeModel() const { return main_tree_model; }

    // ---- members open to subclasses
    // Indexes of the tree model (not of the proxy), in the order first expanded, each once.
    std::vector<QModelIndex> main_tree_expanded_node;
    QVBoxLayout* dialog_main_layout = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QVBoxLayout* main_layout = nullptr;
    QTreeView* main_tree_view = nullptr;
    NodeComputedProxyModel* main_tree_proxy = nullptr;
    StrModelData* main_tree_model = nullptr;
    EditableColumnDelegate* name_delegate = nullptr;
    BadgeDelegate* has2d_delegate = nullptr;
    BadgeDelegate* cut_item_delegate = nullptr;
    FilePathCopyDelegate* file_path_delegate = nullptr;
    QToolBar* toolbar = nullptr;
    QHBoxLayout* toolbar_lay = nullptr;
    QWidget* toolbar_container = nullptr;
    QHBoxLayout* status_row_layout = nullptr;
    QLabel* status_tip_label = nullptr;
    QWidget* status_row_container = nullptr;
    std::unique_ptr<QSettings> settings;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The strip above the tree shows while it holds something: toolbar actions, or a widget
    // an application put beside the toolbar. Always shown, a form without actions carried an
    // empty styled band above its tree.
    void _showToolbarStripWhenUsed();

    model_object::Structure* structure_;
    std::shared_ptr<model_object::ErpConnector> connector_;
    QString windowsDefinitionName_;
    std::unique_ptr<NodeComputedProxyModel> proxyOwner_;
    std::unique_ptr<StrModelData> modelOwner_;
    std::unique_ptr<OdooRowLookup> lookup_;
    bool built_ = false;
};

}  // namespace kestro_plm_core::odoo_interface
