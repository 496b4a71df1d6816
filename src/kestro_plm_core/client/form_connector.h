#pragma once
// What the engine asks of the ERP form connector it owns: the logins, the ERP session, the
// ERP's dialogs shown for the commands and the named ERP calls of the commands. The
// application's connector (built on the view library's connector) implements the dialogs; this
// base answers each dialog as cancelled (with a log line) and makes the named calls through
// the ERP contract where the contract has them.
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/check_in_rules.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "vuvidevur/core/types.h"

class QWidget;

namespace vuvidevur::core {
class ErpSession;
}
namespace kestro_plm_core::model_object {
class Structure;
}

namespace kestro_plm_core::client {

// A button of the button choice: its label ("lable"), icon and answer ("ret").
struct ChoiceButton {
    std::string name;
    std::string lable;
    std::string icon;
    // The value answered when this button is pressed; a button without one answers none.
    std::optional<std::string> ret;
};

// What the save form answers the engine's save: the very structure it was shown over, then
// the outcome: true (save), false (closed, nothing more to do), "apply" (write into the CAD
// only) or a reload request (an object whose "products" lists the products to put back).
struct SaveFormAnswer {
    model_object::Structure* structure = nullptr;
    common::Value outcome = true;
};

// An option action the application adds to the Options dialog.
struct OptionAction {
    std::string label;
    std::string tooltip;
    std::function<void()> function;
    std::function<std::string()> unavailable;  // why it cannot run now; may be empty
};

class FormConnector : public model_object::ErpConnector {
public:
    // The save form answer that asks for the form's decisions to be written into files only.
    static constexpr char APPLY[] = "apply";

    // `forceContext`: the user context sent with every call; none: {"fennix": true}.
    explicit FormConnector(QWidget* parentWindow = nullptr, common::Value forceContext = nullptr);
    ~FormConnector() override;

    QWidget* _parentWindow = nullptr;
    common::Value context;

    // ---- session and logins
    // Built with the configuration's ERP the first time it is asked for, then kept.
    virtual vuvidevur::core::ErpSession& erp_session();
    std::shared_ptr<vuvidevur::core::ErpBackend> backend() override;
    // The login from the stored login file; on success what follows every login. A failure
    // is logged ("Not Logged-in unable to perform the setting download") and raised when asked.
    virtual void loginFromStorage(bool raise_exception = false);
    // The login dialog; on success what follows every login. True when the user logged in.
    virtual bool loginWithDial();
    // What follows every login when the backend is connected, answering what the connection
    // start answers; else an info line only, and none.
    virtual std::optional<vuvidevur::core::ServerInfo> downloadCustomSettings();
    // The connection's scheme, server and port, "%s://%s:%s"; throws when it has none.
    virtual std::string cleanServer();

    // ---- the ERP's forms and dialogs
    // (structure, outcome): true, false, "apply" or a reload request (an object).
    virtual SaveFormAnswer showAdvancedSave(model_object::Structure& structure);
    // Puts each (file path, configuration, product id) back on the structure's node.
    virtual void applyPendingProducts(model_object::Structure& structure, const common::Value& pending);
    // "write", "writeNew" or "cancel"; mode "EDIT", "CLONE" or "REVISION".
    virtual std::string showEditForm(model_object::FileModelObject& node, const std::string& mode = "EDIT");
    // The product the last product form's Ok made in Odoo as a new record (its ERP id); none when
    // it made none: closed, or its values went onto a product Odoo held already. A command that
    // stops after its form takes that product back out of Odoo, as the draft it made itself.
    common::Value productMadeByForm;
    // The modal result of the workflow window; none when no window was shown.
    virtual std::optional<int> showWorkflowForm(model_object::FileModelObject& node);
    // The check-in answer; no answer (false) when the form was closed without accepting.
    virtual std::optional<check_in_rules::CheckInPlan> checkInDialog(const check_in_rules::CheckInPlan& plan);
    // (ticked paths in list order, don't ask again), none when cancelled.
    virtual std::optional<std::pair<std::vector<std::string>, bool>> saveBeforeCheckInDialog(
        const std::vector<std::pair<std::string, bool>>& entries);
    // (local path of the downloaded root file, document id, product id); ("", 0, 0) when closed.
    virtual std::tuple<std::string, common::Value, common::Value> showSearch();
    // The same window, opened to choose a document to place in the open assembly, with `note`
    // (when not empty) on its status line; here, showSearch().
    virtual std::tuple<std::string, common::Value, common::Value> showImportSearch(const std::string& note);
    // The chosen ids (names for `returnType` "name"); none when cancelled; empty without showing
    // anything when there is nothing. `iconDimension`: the previews' width and height.
    virtual std::optional<std::vector<common::Value>> getMultiDocumentChoice(
        const std::vector<common::Value>& ids = {}, const common::Value& packdata = common::Value::array(),
        const std::string& returnType = "id", const std::string& windowTitle = "Choice Documents",
        bool allow_multiselect = true, bool use_checkbox = false, std::pair<int, int> iconDimension = {200, 200},
        bool open_on_click = false);
    // The nodes chosen in the chooser of local documents (none chosen: empty).
    virtual std::vector<model_object::FileModelObject*> chooseLocalDocuments(
        const std::vector<model_object::FileModelObject*>& nodes, const std::string& windowTitle);
    // The "ret" of the button pressed (none for a button without one), "" when closed. The row
    // of buttons over `parent`; `styleSheet` none or empty: the themed style. `title` and
    // `question`, where given, title the window and ask above the buttons what they choose.
    virtual std::optional<std::string> showButtonChoice(const std::vector<ChoiceButton>& buttons = {},
                                                        QWidget* parent = nullptr,
                                                        const std::optional<std::string>& styleSheet = std::nullopt,
                                                        const std::string& title = "",
                                                        const std::string& question = "");
    virtual void showAbout(const std::string& aboutTitle = "About", const std::string& aboutContent = "Content");
    // The document id of the activity chosen, none when none.
    virtual common::Value _activities();
    // The Options dialog: the changed values when closed with OK, none on Cancel.
    virtual std::optional<common::Value> showOptions(const std::string& integration,
                                                     const std::vector<OptionAction>& actions);

    // ---- named ERP calls
    common::Value getDocumentId(const common::Value& documentValues) override;
    common::Value getProductProductId(const common::Value& productValues) override;
    std::pair<bool, std::string> attachmentCanBeSaved(const common::Value& documentValues) override;
    // The values of the mapped fields of each record (an empty side for a missing id).
    std::pair<common::Value, common::Value> getPropsFromOdoo(const common::Value& documentId,
                                                             const common::Value& productId) override;
    common::Value getNextDocumentName(const common::Value& code) override;
    bool isDocumentRevisable(const common::Value& documentValues) override;
    bool isProductRevisable(const common::Value& productValues) override;
    // (document id or false, rows [id, code, preview, revision, description]).
    virtual std::pair<common::Value, common::Value> relatedDocuments(const common::Value& attributes);
    // Rows {"id", fields...} of the documents matching conditions [field, "=", value] (and
    // ["id", "in", ids]).
    virtual common::Value getDocumentsFromDomain(const common::Value& domain, const common::Value& fields);
    virtual common::Value latestDocumentRevisions(const std::vector<std::string>& codes);
    // The ids of the 2D documents the ERP relates to those documents (the drawings of a model),
    // each once, in the order found.
    virtual common::Value getCloneLayoutIds(const common::Value& documentIds);
    // (code, revision, file name of the copy, file name of the source).
    virtual std::tuple<common::Value, common::Value, std::string, std::string> getCloneDocumentValues(
        const common::Value& documentId, const common::Value& oldProduct, const common::Value& newProduct);
    virtual void postNote(const std::string& model, const common::Value& ids, const std::string& body);

protected:
    [[noreturn]] void notOffered(const std::string& call) const;
    // Logs that the dialog is not available here.
    void noDialog(const std::string& dialog) const;

private:
    std::unique_ptr<vuvidevur::core::ErpSession> session_;
    // What the last session start told of a server that cannot take saves; "" when it could.
    std::string cannotSaveTold_;
};

}  // namespace kestro_plm_core::client
