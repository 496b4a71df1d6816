#pragma once
// The application's save form: the modal window over the CAD structure just read, with its
// tree columns, search tags and filter menu, the tree's context menu with the exclusions, the
// inline progress bar, and the three toolbar actions Update Doc, Upload Doc and Update CAD.
//
// Built in two phases like its base: construct, then build() (or create()), so that the
// columns, the selection mode and the context menu of this class are in force while the base
// builds the tree.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/application/save_form.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_plm_core/odoo_interface/save_form/save_dialog_common.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShowEvent;

namespace kestro_plm_core::cad {
class ServerMapping;
}

namespace kestro_app_larkspan {

class InlineProgressBar;
class LarkspanTreeModel;
class SaveFormActions;
class SaveFormView;

class LarkspanSaveDialog : public kestro_plm_core::odoo_interface::SaveDialogCommon, public UnattendedSaveForm {
    Q_OBJECT
public:
    using FileModelObject = kestro_plm_core::model_object::FileModelObject;
    using RelationModelObject = kestro_plm_core::model_object::RelationModelObject;

    static constexpr int MAX_VISIBLE_SEARCH_TAGS = 2;

    explicit LarkspanSaveDialog(QWidget* parent = nullptr, Qt::WindowFlags f = {},
                                kestro_plm_core::model_object::Structure* structure = nullptr,
                                std::shared_ptr<kestro_plm_core::model_object::ErpConnector> connector = nullptr);
    ~LarkspanSaveDialog() override;
    static std::unique_ptr<LarkspanSaveDialog> create(
        kestro_plm_core::model_object::Structure* structure,
        std::shared_ptr<kestro_plm_core::model_object::ErpConnector> connector, QWidget* parent = nullptr);

    void build() override;

    // ---- hooks of the base
    common::Value getMainTreeHeader() override;
    std::unique_ptr<kestro_plm_core::odoo_interface::StrModelData> makeTreeModel(
        std::vector<kestro_plm_core::model_object::RelationModelObject*> flat, const common::Value& headers) override;
    // The tree's model as this form makes it.
    LarkspanTreeModel* larkspanModel() const;
    QString selectionModeKey() override;
    void main_tree_view_context_menu(QContextMenuEvent* event) override;

    // ---- window
    void add_toolbar_actions();
    void expand_view_action();
    void _beginModelReset();
    void _endModelReset();
    // Selects again the rows selected when the last model reset began, those still in the
    // structure, and makes the row that was current current again.
    void _restoreSelection();

    // ---- the actions
    bool update_from_odoo();
    bool create_from_odoo();
    void update_to_cad();
    // The rows' products, bills and lines looked up once the form is first on the screen, so
    // that each row shows what the ERP has (not "not in the ERP" until Update is pressed). The
    // status line tells how many products the ERP has; a failure is told there too.
    void lookUpAtOpening();
    // The status line of a lookup that reached Odoo: how many products it has, and what the
    // rows show of its values.
    QString lookupOutcomeLine();
    SaveFormActions& actions();
    // The status line of the Upload as it ends, said before the message that ends it (the line
    // of an earlier Upload stood beside it).
    void showUploadOutcome();

    // ---- the steps of the actions, as the form's own (each the actions' of the same name)
    std::vector<RelationModelObject*> missingCodeNodes();
    void showMissingCode(const std::vector<RelationModelObject*>& missing);
    void createProductOdooId(FileModelObject& node, const std::string& configuration);
    std::vector<std::exception_ptr> createProductOdooId(const std::vector<SaveFormActions::ProductWrite>& products);
    bool replaceDrawingPdf();
    void _writeTranslations(FileModelObject& node, const std::string& configuration, const common::Value& product_id);
    common::Value _createBom(RelationModelObject& relation);
    std::vector<SaveFormActions::Made> _createBom(const std::vector<RelationModelObject*>& levels);
    common::Value _createBomLine(RelationModelObject& parent, RelationModelObject& child);
    std::vector<SaveFormActions::Made> _createBomLine(
        const std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines);
    static common::Value _fire(SaveFormEvent& context);
    NotWritten writeToCad();
    bool _update_from_odoo();
    NotWritten updateCadFromErp();
    // The Upload as the validation run drives it: its default choices, and the run itself.
    std::pair<common::Value, common::Value> upload_options() override;
    void _create_from_odoo(const common::Value& update_product, const common::Value& update_bom) override;

    // ---- closing
    // Whether closing the form now would lose something the user did in it: a value changed in
    // the form and not yet written into its file.
    bool changesWouldBeLost();
    // The base's question, asked only when changesWouldBeLost.
    bool askDropChanges() override;

    // ---- context menu and exclusions
    // The menu the tree's context menu shows (owned by the form; the caller runs it).
    QMenu* contextMenu();
    void _exclude_odoo_product();
    void _exclude_odoo_bom();
    void _keep_odoo_bom();
    void _assgn_name_from_file();
    void _expand_all_nodes();
    void _collapse_all_nodes();
    void _setAllNodesExpanded(bool expanded);
    int _icon_column_index();

    // ---- search tags and filters
    void apply_search_filter();
    void _commit_search_tag();
    void _remove_search_tag(const QString& term);
    QWidget* _build_search_tag_chip(const QString& term);
    void _refresh_search_tags_ui();
    bool eventFilter(QObject* obj, QEvent* event) override;
    // The strip above the tree that says which filter or search hides rows, how many rows show,
    // with the way back to every row; hidden when nothing is hidden.
    void _refresh_filter_strip();
    // Every row again: no filter checked, no search tag, an empty search line.
    void show_all_rows();

    // ---- fields
    kestro_plm_core::odoo_interface::NodeComputedProxyModel* proxy_model = nullptr;
    QPushButton* filter_button = nullptr;
    QMenu* filter_menu = nullptr;
    std::vector<std::pair<QString, QAction*>> filter_actions;
    QAction* expand_all_action = nullptr;
    QStringList _active_search_tags;
    QWidget* search_bar_container = nullptr;
    QHBoxLayout* search_bar_container_layout = nullptr;
    QWidget* search_tags_container = nullptr;
    QHBoxLayout* search_tags_layout = nullptr;
    QLineEdit* search_bar = nullptr;
    InlineProgressBar* progress_bar = nullptr;
    QAction* update_doc_action = nullptr;
    QAction* upload_doc_action = nullptr;
    QAction* update_cad_action = nullptr;
    QWidget* filter_strip = nullptr;
    QLabel* filter_strip_label = nullptr;
    QPushButton* show_all_button = nullptr;
    // The strip above the tree that says, whole, that Odoo could not be reached, with the way to
    // ask again; hidden while Odoo answers.
    QWidget* erp_strip = nullptr;
    QLabel* erp_strip_label = nullptr;
    QPushButton* ask_again_button = nullptr;
    bool _modelResetting = false;
    std::vector<kestro_plm_core::model_object::RelationModelObject*> _selectedBeforeReset;
    kestro_plm_core::model_object::RelationModelObject* _currentBeforeReset = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The rows the selection holds, once each: the cells of the icon column.
    std::vector<kestro_plm_core::model_object::RelationModelObject*> selectedRelations();

    // Opens every node of the tree, each as a click opens it (remembered for the resets).
    void openEveryRow();
    // The keyboard's way to the three actions: Tab reaches their buttons, each has a shortcut.
    void makeActionsReachable();
    // The product field a column shows, as its label ("P.Name"), else the field itself.
    QString fieldLabel(const std::string& field);
    QString uploadOutcomeLine(bool ranToItsEnd);
    // The status line of a lookup that did not get what the ERP has, and the rows' state then.
    // `mappingFunction`: the label of the company's mapping function that failed it, when one did.
    QString lookupFailedLine(const std::string& why, const std::optional<std::string>& mappingFunction = std::nullopt);
    // After a lookup or an Upload: whether the rows' ERP state is known, the fields the Upload
    // writes on existing products, the edits it left.
    void showErpState();
    // What an Upload did not write of products Odoo already has, in the user's words.
    QString unwrittenLine(const UploadOutcome& outcome);
    // What the Upload does with products Odoo already has, in the user's words.
    QString existingProductsRule(const common::Value& update_product);
    // What the rows show of Odoo's values, said after a lookup: "" when no cell differs.
    QString erpCellsLine();

    // The company's mapping as Odoo holds it now, read before each Upload (issue 88 asked for it:
    // a tray kept the mapping of its login, unseen, until the next login). When it changed since
    // the form was read, the rows' values are made anew by it and the answer is what the status
    // line adds; none when the Upload must not start (the new mapping reads CAD properties the
    // form did not read: a message says so). The mapping is the form's own until then.
    std::optional<QString> takeCompanyMapping();
    std::shared_ptr<const kestro_plm_core::cad::ServerMapping> formMapping_;
    std::shared_ptr<const std::unordered_set<std::string>> formNeeds_;

    std::unique_ptr<SaveFormView> view_;
    std::unique_ptr<SaveFormActions> actions_;
    bool lookedUpAtOpening_ = false;
};

// The application's main tree header, a new copy at each call.
common::Value larkspanTreeHeader();

}  // namespace kestro_app_larkspan
