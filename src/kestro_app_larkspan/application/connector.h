#pragma once
// The product's ERP form connector: the engine reaches the ERP through it and it shows the
// ERP's dialogs for this product. It puts the product's flag into the user context of every
// ERP call, shows the button choice, and runs the chain of the Activities command.
//
// Its base is the engine's form connector. The logins below (with the user's values, from and
// to the stored login file, the context merged into every call) are those of the view
// library's connector, which this class takes over from its base once that connector derives
// from it; their names and behaviour are that connector's.
#include <QIcon>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/client/form_connector.h"
#include "kestro_plm_core/odoo_interface/gui_elements/activities_view.h"

class QDialog;
class QIcon;
class QMessageBox;
class QSettings;

namespace kestro_app_larkspan {

// The connector's base: the engine's form connector.
using ConnectorBase = kestro_plm_core::client::FormConnector;

// The button choice's dialog and the answer a pressed button left (the holder's "return").
struct ButtonChoiceDialog {
    std::unique_ptr<QDialog> dialog;
    std::shared_ptr<common::Value> answer;
};

class LarkspanInterfaceConnector : public ConnectorBase,
                                   public kestro_plm_core::odoo_interface::gui_elements::ActivitiesOwner {
public:
    // `forceContext` empty or none: {"fennix-Sorvane": true}.
    explicit LarkspanInterfaceConnector(QWidget* parentWindow = nullptr,
                                        const common::Value& forceContext = common::Value::object());
    ~LarkspanInterfaceConnector() override;

    // The stored login file is named after this name ("Tabulo", the view library's default).
    std::string app_name = "Tabulo";
    std::shared_ptr<QSettings> settings_obj;

    // ---- session and logins
    vuvidevur::core::ErpSession& erp_session() override;
    void loginWithUser(const std::string& user, const std::string& password, const std::string& dbName,
                       const std::string& xmlrpcServerIP = "127.0.0.1", const common::Value& xmlrpcPort = 8069,
                       const std::string& scheme = "http", const std::string& loginType = "xmlrpc",
                       const common::Value& context = common::Value::object());
    // The user id when logged in, else false.
    common::Value userLogged();
    std::string loginStorageFile() const;
    void loginToStorage();
    void loginFromStorage(bool raise_exception = false) override;
    // Adds and replaces keys of the user context of every later ERP call; removes none.
    void mergeContext(const common::Value& context);
    std::string cleanServer() override;

    // ---- the button choice
    std::string showButtonChoice(const std::vector<kestro_plm_core::client::ChoiceButton>& buttons) override;
    // The dialog of a button choice, not yet run; `styleSheet` empty: the library's look.
    static ButtonChoiceDialog buttonChoiceDialog(const std::vector<kestro_plm_core::client::ChoiceButton>& buttons,
                                                 QWidget* parent = nullptr, const std::string& styleSheet = "");

    // ---- the About box: a modal rich-text message box over the parent window.
    void showAbout(const std::string& aboutTitle, const std::string& aboutContent) override;
    static std::unique_ptr<QMessageBox> aboutBox(QWidget* parent, const std::string& aboutTitle,
                                                 const std::string& aboutContent, const QIcon& aboutIcon);
    // The window icon of the About box; none when null.
    QIcon aboutIcon;

    // ---- activities
    common::Value _activities() override;
    common::Value getActivitiesDefDict();
    // The line of the activity opened, or false.
    virtual common::Value activitiesView(const common::Value& def_dict, const std::string& title);
    std::optional<common::Value> activitiesCallback(
        const kestro_plm_core::odoo_interface::gui_elements::OwnerButtonCall& call) override;
    common::Value fieldsGet(const std::string& model) override;
    QWidget* initSearchViewObj(const std::string& model, const common::Value& allFieldsDef,
                               kestro_plm_core::odoo_interface::gui_elements::DomainChanged changed) override;
    common::Value getActivitiesLines(const common::Value& domain) override;
    // The search window opened on a model filtered by a domain.
    virtual std::tuple<std::string, common::Value, common::Value> showFilteredSearch(const std::string& model,
                                                                                     const common::Value& domain);

    // The named calls of "mail.activity" and "product.product".
    common::Value callMailActivite(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                   const common::Value& kargs = common::Value::object());
    common::Value callProductMethod(const std::string& methodName, const common::Value& methodArgs = common::Value::array(),
                                    const common::Value& kargs = common::Value::object());

private:
    void openSession(const std::string& connectionType);
    void applyContext();
    std::unique_ptr<vuvidevur::core::ErpSession> session_;
    struct Login;
    std::unique_ptr<Login> login_;
};

}  // namespace kestro_app_larkspan
