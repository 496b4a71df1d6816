#pragma once
// The ERP form connector: the one object through which the command engine, the tray and the
// application reach the ERP. It is the view library's ERP connector (logins, companies, view
// definitions and views) with the ERP session shim, and it shows the ERP's windows a command
// asks for (the product form for edit, clone and revision, the workflow form, the save form,
// button and document choices, the activities list, the about box), each answering plain data.
//
// Every window runs modally through runConnectorDialog(), which tests replace to drive the
// window's slots instead of a blocking exec.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/client/form_connector.h"
#include "kestro_plm_core/odoo_interface/custom_widget.h"
#include "kestro_plm_core/odoo_interface/gui_elements/activities_view.h"
#include "kestro_plm_core/odoo_interface/main_db_call.h"
#include "tabulo/connector.h"

class QDialog;
class QPushButton;
class QScrollArea;
class QSettings;
class QTranslator;

namespace tabulo::views {
class TemplateFormView;
}
namespace kestro_plm_core::cad {
struct LookupTables;
}

namespace kestro_plm_core::odoo_interface {

// Where the product form keeps its size and place in the application's settings.
inline constexpr char EDIT_FORM_GEOMETRY[] = "EditPartData";
// The least width of the product form, in pixels.
inline constexpr int EDIT_FORM_MIN_WIDTH = 1000;
// The size the connector gives the ERP document chooser, over any stored size, made no larger
// than a share of the screen.
inline constexpr int DOCUMENT_CHOOSER_SIDE = 700;
// The answers of the existing-product question.
inline constexpr char EXISTING_SAVE[] = "save";
inline constexpr char EXISTING_LOADED[] = "loaded";
inline constexpr char EXISTING_STAY[] = "stay";
// The ERP's views of a product's and of a document's workflow.
inline constexpr char PRODUCT_WORKFLOW_VIEW[] = "view.product.client.workflow";
inline constexpr char DOCUMENT_WORKFLOW_VIEW[] = "view.attachment.client.workflow";
// The ERP's product form.
inline constexpr char PRODUCT_FORM_VIEW[] = "plm.base.component";
// Where the search window keeps its size and place.
inline constexpr char SEARCH_WINDOW_GEOMETRY[] = "windowGeometry";

// Whether a value is a product code: not empty, and as text without surrounding blanks
// neither "" nor the server's placeholder "-".
bool isProductCode(const common::Value& value);

// How the connector's windows run: exec unless a test hands in a runner that drives the
// window and answers its result. An empty function restores exec.
void setConnectorDialogRunner(std::function<int(QDialog&)> runner);
int runConnectorDialog(QDialog& dialog);

// The ERP document chooser, reading ids through `connection`, without a parent, run through
// runConnectorDialog at 700 by 700 pixels: its answer (ids, or names for `returnType` "name")
// when accepted, none otherwise; an empty answer, and no window, when there are neither ids nor
// rows.
std::optional<std::vector<common::Value>> multiDocumentChoice(
    tabulo::rpc::RpcConnection& connection, const std::vector<common::Value>& ids = {},
    const common::Value& packdata = common::Value::array(), const std::string& returnType = "id",
    const std::string& windowTitle = "Choice Documents", bool allow_multiselect = true, bool use_checkbox = false,
    std::pair<int, int> iconDimension = {200, 200}, bool open_on_click = false);
// The chooser of one local document node among several, over `parent`, run through
// runConnectorDialog: the node chosen when accepted, none otherwise.
std::vector<model_object::FileModelObject*> localDocumentChoice(QWidget* parent,
                                                                const std::vector<model_object::FileModelObject*>& nodes,
                                                                const std::string& windowTitle);

// The answer of the product form: the status ("ok" or "reject"), every field's value and the
// values of the fields changed (every field's when the form moved onto an existing product).
struct EditFormAnswer {
    std::string status = "reject";
    common::Value allFields = common::Value::object();
    common::Value changedFields = common::Value::object();
};

// What an application's save form offers beside its modal run: whether the user asked for a
// write into the CAD only, and a reload request (an object whose "products" lists the
// products to put back after the structure is read again), none for none.
class SaveFormRequests {
public:
    virtual ~SaveFormRequests() = default;
    virtual bool applyRequested() const { return false; }
    virtual common::Value reloadRequest() const { return nullptr; }
};
class OdooInterfaceConnector;
// The application's save form class, as its `save_dialog_class` answers it: builds the form over
// a structure for this connector. The form may also derive from SaveFormRequests.
using SaveDialogClass =
    std::function<std::unique_ptr<QDialog>(model_object::Structure& structure, OdooInterfaceConnector& connector)>;

class OdooInterfaceConnector : public tabulo::MainConnector,
                               public MainDbCall,
                               public client::FormConnector,
                               public gui_elements::ActivitiesOwner {
public:
    // `parentWindow`: the window the connector's popups stand over (may be none);
    // `forceContext`: the user context of every call; none or empty: {"fennix": true}.
    explicit OdooInterfaceConnector(QWidget* parentWindow, common::Value forceContext = common::Value::object());
    ~OdooInterfaceConnector() override;

    // (app_name, the application's name, is the view library connector's.)
    std::unique_ptr<QSettings> settings_obj;
    std::unique_ptr<QTranslator> translator;

    // ---- connection and session
    tabulo::rpc::RpcConnection& activedbConnection() override;
    vuvidevur::core::ErpSession& erp_session() override;
    std::shared_ptr<vuvidevur::core::ErpBackend> backend() override;
    std::string cleanServer() override;

    // ---- logins: after a stored or dialog login, what follows every login
    // A failed login is logged ("Not Logged-in unable to perform the setting download") and,
    // when asked, raised.
    void loginFromStorage(bool raise_exception = false) override;
    // The groups the saves need, asked of the server once a login (an Upload asks nothing of
    // them; issue 85 asked for it, with its debug line when the server does not answer); a
    // server that does not answer is left to the Upload to ask.
    void loggedIn() override;
    // The two-page login dialog, with {"fennix": true} merged into the user context; true when
    // the user logged in through it.
    bool loginWithDial() override;
    // The stored login file of the application.
    std::string loginStorageFile() const;

    // ---- about box
    void showAbout(const std::string& aboutTitle = "About", const std::string& aboutContent = "Content") override;
    void showAbout(const std::string& aboutTitle, const std::string& aboutContent, const QString& aboutIcon);

    // ---- product form: edit, clone, revision
    std::string showEditForm(model_object::FileModelObject& node, const std::string& mode = "EDIT") override;
    // `odooModel` empty: the mapping's product model. `showWorkflow`: "", "ONLY-WORKFLOW" or
    // "FORM-WORKFLOW".
    EditFormAnswer _showEditFormYesCancel(const common::Value& productAttrs = common::Value::object(),
                                          const std::string& odooModel = "",
                                          const std::string& viewName = PRODUCT_FORM_VIEW,
                                          const std::string& showWorkflow = "",
                                          const common::Value& forceIds = common::Value::array(),
                                          bool requireCode = false);
    bool _editFormReadOnly(const std::string& odooModel, const common::Value& ids);
    // Fits the dialog's height to its form (no higher than 0.9 of the screen).
    static void _fitEditFormHeight(QDialog* dialog, QScrollArea* scroll);
    std::string _editFormTitle(tabulo::views::TemplateFormView& formView, bool readOnly = false);
    // Asks (parent, message, buttons) and answers the name of the button pressed, none when
    // the question was closed without one.
    using AskButton = std::function<std::optional<std::string>(QWidget* parent, const QString& message,
                                                                const std::vector<ButtonEntry>& buttons)>;
    // EXISTING_SAVE, EXISTING_LOADED or EXISTING_STAY.
    std::string _takeExistingProduct(QWidget* parent, tabulo::views::TemplateFormView& formView,
                                     const AskButton& ask = {});
    std::optional<std::string> _askMultiButton(QWidget* parent, const QString& message,
                                               const std::vector<ButtonEntry>& buttons);
    void _moveFormOntoProduct(tabulo::views::TemplateFormView& formView, const common::Value& product_id);

    // ---- product values between the ERP and document nodes
    // [the copy's id]; throws when there is nothing to copy or the server made no copy.
    common::Value _copyProductInOdoo(model_object::FileModelObject& node);
    bool _cloneHasItsOwnCode(const common::Value& allFields);
    // Why the clone's form cannot take the code it holds: the product Odoo has of that code and
    // revision, other than the copy; "" when none.
    std::string _cloneCodeTaken(tabulo::views::TemplateFormView& formView, const common::Value& cloneIds);
    // Never throws.
    void _dropCopiedProduct(const common::Value& clone_ids);
    void _showOkOnlyWithCode(tabulo::views::TemplateFormView& formView, QPushButton* okButton);
    common::Value _mappedProductValues(const common::Value& values);
    static common::Value _mappedValues(const common::Value& values, const cad::LookupTables& mapping);
    // The chosen product's id, 0 when none.
    common::Value searchProductInOdoo(QWidget* parent = nullptr);
    // The product code copied onto the node, "" when the ERP gave no values.
    std::string copyProductFromOdoo(model_object::FileModelObject& node, const std::string& configuration,
                                    const common::Value& product_id);

    // ---- product form for one configuration
    bool editProductInOdoo(model_object::FileModelObject& node, const std::string& configuration);
    // The chosen document's values as the ERP gave them; none when none was put on the node.
    common::Value fillLinkedDocument(model_object::FileModelObject& node, const common::Value& product_id);

    // ---- workflow form
    // The modal result of the workflow window; none when no window was shown.
    std::optional<int> showWorkflowForm(model_object::FileModelObject& node) override;
    // The same for the records of those ids, titled `title`.
    std::optional<int> workflowWindow(const common::Value& documentIds, const common::Value& productIds,
                                      const std::string& title);
    std::string _workflowTitle(model_object::FileModelObject& node, const common::Value& product_ids);
    std::vector<std::string> _missingWorkflowViews(bool want_product, bool want_document);

    // ---- save form, pending products
    client::SaveFormAnswer showAdvancedSave(model_object::Structure& structure) override;
    void applyPendingProducts(model_object::Structure& structure, const common::Value& pending) override;

    // ---- choices
    std::optional<std::string> showButtonChoice(const std::vector<client::ChoiceButton>& buttons = {},
                                                QWidget* parent = nullptr,
                                                const std::optional<std::string>& styleSheet = std::nullopt,
                                                const std::string& title = "",
                                                const std::string& question = "") override;

    // ---- document choosers (chooser_handoff.cpp)
    // The ERP document chooser over the connector's RPC connection, without a parent.
    std::optional<std::vector<common::Value>> getMultiDocumentChoice(
        const std::vector<common::Value>& ids = {}, const common::Value& packdata = common::Value::array(),
        const std::string& returnType = "id", const std::string& windowTitle = "Choice Documents",
        bool allow_multiselect = true, bool use_checkbox = false, std::pair<int, int> iconDimension = {200, 200},
        bool open_on_click = false) override;
    // One node among several, over the connector's window: single selection, no check boxes.
    std::vector<model_object::FileModelObject*> chooseLocalDocuments(
        const std::vector<model_object::FileModelObject*>& nodes, const std::string& windowTitle) override;

    // ---- activities
    common::Value _activities() override;
    // {"headers_mapping", "lines"}; an empty object (after telling the user) on failure.
    common::Value getActivitiesDefDict();
    // The chosen line, or false.
    common::Value activitiesView(const common::Value& def_dict, const QString& title,
                                 gui_elements::ActivitiesOwner* owner);
    common::Value show_related_docs_choice(const std::vector<common::Value>& ids);
    std::optional<common::Value> activitiesCallback(const gui_elements::OwnerButtonCall& call) override;
    common::Value fieldsGet(const std::string& model) override;
    using tabulo::MainConnector::initSearchViewObj;
    QWidget* initSearchViewObj(const std::string& model, const common::Value& allFieldsDef,
                               gui_elements::DomainChanged changed) override;
    common::Value getActivitiesLines(const common::Value& domain) override;

    // ---- named calls, in the engine's shapes, answered by the backend's older calls
    common::Value getDocumentId(const common::Value& documentValues) override;
    common::Value getProductProductId(const common::Value& productValues) override;
    std::pair<bool, std::string> attachmentCanBeSaved(const common::Value& documentValues) override;
    std::pair<common::Value, common::Value> getPropsFromOdoo(const common::Value& documentId,
                                                             const common::Value& productId) override;
    std::vector<common::Value> getProductsPropsFromOdoo(const std::vector<common::Value>& productIds) override;
    common::Value getNextDocumentName(const common::Value& code) override;
    bool isDocumentRevisable(const common::Value& documentValues) override;
    bool isProductRevisable(const common::Value& productValues) override;
    std::pair<common::Value, common::Value> relatedDocuments(const common::Value& attributes) override;
    common::Value getDocumentsFromDomain(const common::Value& domain, const common::Value& fields) override;
    common::Value latestDocumentRevisions(const std::vector<std::string>& codes) override;
    common::Value getCloneLayoutIds(const common::Value& documentIds) override;
    void postNote(const std::string& model, const common::Value& ids, const std::string& body) override;
    std::tuple<common::Value, common::Value, std::string, std::string> getCloneDocumentValues(
        const common::Value& documentId, const common::Value& oldProduct, const common::Value& newProduct) override;
    // The node's ERP view sent to the PLM module's writeUpdateNode: (attachment id, product id)
    // of the records it wrote, (false, false) when it found none.
    std::pair<common::Value, common::Value> writeUpdateNode(model_object::FileModelObject& node) override;

    // ---- search window: the chosen document downloaded into the work space
    // (local path of the downloaded root file, document id, product id); ("", 0, 0) when the
    // window was closed without a choice.
    std::tuple<std::string, common::Value, common::Value> showSearch() override;
    // The same, the window opened on the list of `filter_object` (the product or the document
    // model) searched by the domain `filter_rule` when both are given and not empty; any other
    // model throws "Filter Object [<model>] not supported" before the window is shown.
    virtual std::tuple<std::string, common::Value, common::Value> showSearch(const std::string& filter_object,
                                                                             const common::Value& filter_rule);
    // The window without a filter, `note` (when not empty) on its status line.
    std::tuple<std::string, common::Value, common::Value> showImportSearch(const std::string& note) override;
    // Brings the chosen document into the work space: the root file's path, "" when nothing
    // came (the files that could not come are told to the user).
    std::string downloadChosenDocument(const common::Value& documentId);

    // ---- check-in forms and the Options dialog (check_in_handoff.cpp)
    // The check-in analysis form over the plan: its answer when accepted, none otherwise.
    std::optional<check_in_rules::CheckInPlan> checkInDialog(const check_in_rules::CheckInPlan& plan) override;
    // The documents to save first: (ticked paths, don't ask again) when accepted, none otherwise.
    std::optional<std::pair<std::vector<std::string>, bool>> saveBeforeCheckInDialog(
        const std::vector<std::pair<std::string, bool>>& entries) override;
    // The Options dialog: the changed values when accepted, none otherwise.
    std::optional<common::Value> showOptions(const std::string& integration,
                                             const std::vector<client::OptionAction>& actions) override;

    // ---- views by name
    tabulo::views::TemplateFormView* formViewByName(const std::string& model, const std::string& viewName,
                                                    const common::Value& useHeader, bool useChatter,
                                                    bool hideFormContent);

protected:
    std::shared_ptr<tabulo::rpc::RpcConnection> sharedConnection() override;
    // The parent of the connector's popups: its parent window.
    QWidget* popupParent() const;

private:
    // The search window, its filter and its status line as showSearch and showImportSearch give them.
    std::tuple<std::string, common::Value, common::Value> runSearchWindow(const std::string& filter_object,
                                                                          const common::Value& filter_rule,
                                                                          const std::string& note);
    // The clone's form: Ok only with a code of its own, the copied product's name where the copy
    // holds none, and the Internal Reference the server derives from the name replaced by what
    // the user types, never appended to.
    void _prepareCloneForm(tabulo::views::TemplateFormView& formView, QPushButton* okButton);

    // The code and the name of the product a clone's form copies while that form is open: the
    // copy holds no code of its own to name it by.
    common::Value _cloneSourceCode;
    common::Value _cloneSourceName;
    // The mode of the product form while it is open ("EDIT", "CLONE", "REVISION"); "" for the
    // form of one configuration.
    std::string _editFormMode;
};

}  // namespace kestro_plm_core::odoo_interface
