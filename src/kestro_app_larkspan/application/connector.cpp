#include "kestro_app_larkspan/application/connector.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>

#include <stdexcept>

#include "common/logging.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/configuration.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/client/prompts.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "vuvidevur/core/config.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/session.h"

namespace kestro_app_larkspan {

using common::Value;
namespace core = vuvidevur::core;
namespace cad = kestro_plm_core::cad;
namespace gui = kestro_plm_core::odoo_interface::gui_elements;

namespace connector_detail {

common::logging::Logger& log() {
    static common::logging::Logger& logger =
        common::logging::getLogger("kestro_app_larkspan.OdooInterface.odoo_interface_connector");
    return logger;
}

bool blankValue(const Value& value) {
    return value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
           (value.is_string() && value.get<std::string>().empty()) || (value.is_number() && value == Value(0)) ||
           ((value.is_object() || value.is_array()) && value.empty());
}

std::string textOf(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump();
}

// The core's field-mapping template as the Odoo backend reads it.
class TemplateFields : public kestro_erp_odoo::OdooConfiguration {
public:
    explicit TemplateFields(std::shared_ptr<cad::ConfigurationTemplate> tpl) : tpl_(std::move(tpl)) {}
    std::string field(const std::string& kind, const std::string& logical) const override {
        return tpl_->field(kind, logical);
    }
    std::vector<std::string> odoo_product_mandatory() const override { return tpl_->odoo_product_mandatory(); }
    std::vector<std::string> getOdooIrAttachmentNameProps() const override { return present(tpl_->getOdooIrAttachmentNameProps()); }
    std::vector<std::string> getOdooProductProductNameProps() const override {
        return present(tpl_->getOdooProductProductNameProps());
    }

private:
    static std::vector<std::string> present(const std::vector<std::optional<std::string>>& names) {
        std::vector<std::string> out;
        for (const auto& name : names)
            if (name) out.push_back(*name);
        return out;
    }
    std::shared_ptr<cad::ConfigurationTemplate> tpl_;
};

// The decoded pair [column definitions, lines] of "get_user_activities".
std::pair<Value, Value> activitiesPair(const Value& answer) {
    const Value decoded = answer.is_string() ? Value::parse(answer.get<std::string>()) : answer;
    if (!decoded.is_array() || decoded.size() != 2)
        throw std::runtime_error("expected 2 values to unpack, got " +
                                 std::to_string(decoded.is_array() ? decoded.size() : 1));
    return {decoded[0], decoded[1]};
}

}  // namespace connector_detail

// The values of the last login, written into the stored login file.
struct LarkspanInterfaceConnector::Login {
    std::string user, password, database, host, scheme, connectionType;
    Value port = 8069;
};

LarkspanInterfaceConnector::LarkspanInterfaceConnector(QWidget* parentWindow, const Value& forceContext)
    : ConnectorBase(parentWindow, connector_detail::blankValue(forceContext) || !forceContext.is_object()
                                      ? Value{{"fennix-Sorvane", true}}
                                      : forceContext) {
    LK_LOG_TO(connector_detail::log(), common::logging::DEBUG, "LarkspanInterfaceConnector");
    settings_obj = std::shared_ptr<QSettings>(cad::GLOBAL_CONFIGURATION().settings().release());
    LK_LOG_TO(connector_detail::log(), common::logging::DEBUG, "Done LarkspanInterfaceConnector");
}

LarkspanInterfaceConnector::~LarkspanInterfaceConnector() = default;

// ---- session and logins -------------------------------------------------------------------

void LarkspanInterfaceConnector::openSession(const std::string& connectionType) {
    core::ErpConfig config;
    config.erp = cad::GLOBAL_CONFIGURATION().erp_name();
    if (config.erp == kestro_erp_odoo::OdooBackend::NAME) {
        config.options.set_handle("pws_path",
                                  kestro_erp_odoo::PwsProvider([] { return cad::GLOBAL_CONFIGURATION().current_pws_path(); }));
        config.options.set_handle("configuration", kestro_erp_odoo::ConfigurationProvider([] {
                                      return std::make_shared<connector_detail::TemplateFields>(
                                          cad::GLOBAL_CONFIGURATION()._configT());
                                  }));
        if (!connectionType.empty()) config.options.set_value("connection_type", connectionType);
    }
    session_ = std::make_unique<core::ErpSession>(core::open_session(config));
}

core::ErpSession& LarkspanInterfaceConnector::erp_session() {
    if (!session_) openSession("");
    return *session_;
}

void LarkspanInterfaceConnector::applyContext() {
    auto odoo = std::dynamic_pointer_cast<kestro_erp_odoo::OdooBackend>(backend());
    if (!odoo || !odoo->is_connected() || !context.is_object()) return;
    auto rpc = odoo->activedbConnection();
    for (const auto& [key, value] : context.items()) rpc->setContextValue(key, value);
}

void LarkspanInterfaceConnector::mergeContext(const Value& extra) {
    if (!extra.is_object()) return;
    if (!context.is_object()) context = Value::object();
    for (const auto& [key, value] : extra.items()) context[key] = value;
    applyContext();
}

void LarkspanInterfaceConnector::loginWithUser(const std::string& user, const std::string& password,
                                               const std::string& dbName, const std::string& xmlrpcServerIP,
                                               const Value& xmlrpcPort, const std::string& scheme,
                                               const std::string& loginType, const Value& extraContext) {
    openSession(loginType);
    const std::string port = connector_detail::textOf(xmlrpcPort);
    core::Credentials credentials;
    credentials.host = (scheme.empty() ? "http" : scheme) + "://" + xmlrpcServerIP + ":" + port;
    credentials.user = user;
    credentials.password = password;
    credentials.database = dbName;
    try {
        backend()->connect(credentials);
    } catch (const core::ErpError& error) {
        // A refused login leaves the connector not logged in; the reason goes to the log only.
        LK_LOG_TO(connector_detail::log(), common::logging::WARNING, std::string("Login not done: ") + error.what());
        return;
    }
    login_ = std::make_unique<Login>(Login{user, password, dbName, xmlrpcServerIP, scheme, loginType, xmlrpcPort});
    mergeContext(extraContext);
    applyContext();
}

Value LarkspanInterfaceConnector::userLogged() {
    auto erp = backend();
    if (!erp->is_connected()) return false;
    const Value key = erp->server_info().user_key;
    return key.is_null() ? Value(true) : key;
}

std::string LarkspanInterfaceConnector::loginStorageFile() const {
    return tabulo::utils_odoo_conn::getLoginFile(app_name);
}

void LarkspanInterfaceConnector::loginToStorage() {
    if (!login_) return;
    tabulo::utils_odoo_conn::writeToFile(login_->database, login_->user, login_->password, login_->host, login_->port,
                                         login_->scheme, login_->connectionType, Value::array(), app_name);
}

void LarkspanInterfaceConnector::loginFromStorage(bool raise_exception) {
    static constexpr char notLogged[] = "Not Logged-in unable to perform the setting download";
    try {
        const auto stored = tabulo::utils_odoo_conn::loadFromFile(app_name);
        if (!connector_detail::blankValue(stored.user_name))
            loginWithUser(connector_detail::textOf(stored.user_name), connector_detail::textOf(stored.user_pass),
                          connector_detail::textOf(stored.db_name), connector_detail::textOf(stored.server_ip),
                          stored.server_port, connector_detail::textOf(stored.scheme),
                          connector_detail::textOf(stored.conn_type));
    } catch (const std::exception& error) {
        LK_LOG_TO(connector_detail::log(), common::logging::WARNING, std::string("Unable to autologin ") + error.what());
    }
    if (backend()->is_connected()) {
        downloadCustomSettings();
        return;
    }
    LK_LOG_TO(connector_detail::log(), common::logging::WARNING, notLogged);
    if (raise_exception) throw std::runtime_error(notLogged);
}

std::string LarkspanInterfaceConnector::cleanServer() {
    if (!login_) return ConnectorBase::cleanServer();
    return login_->scheme + "://" + login_->host + ":" + connector_detail::textOf(login_->port);
}

// ---- the button choice --------------------------------------------------------------------

ButtonChoiceDialog LarkspanInterfaceConnector::buttonChoiceDialog(
    const std::vector<kestro_plm_core::client::ChoiceButton>& buttons, QWidget* parent, const std::string& styleSheet) {
    ButtonChoiceDialog made{std::make_unique<QDialog>(parent), std::make_shared<Value>("")};
    QDialog* dialog = made.dialog.get();
    dialog->setStyleSheet(QString::fromStdString(
        !styleSheet.empty() ? styleSheet : tabulo::utils_odoo_conn::constants::ODOO_STYLE()));
    auto* layout = new QHBoxLayout(dialog);
    for (const auto& record : buttons) {
        auto* button = new QPushButton(QString::fromStdString(record.lable), dialog);
        if (!record.icon.empty()) {
            const QPixmap image(QString::fromStdString(record.icon));
            button->setIcon(QIcon(image));
            button->setIconSize(image.size());
            button->setText(QString());
        }
        button->setFixedSize(100, 100);
        const Value ret = record.ret;
        auto answer = made.answer;
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, answer, ret] {
            *answer = ret;
            dialog->accept();
        });
        layout->addWidget(button);
    }
    return made;
}

std::string LarkspanInterfaceConnector::showButtonChoice(const std::vector<kestro_plm_core::client::ChoiceButton>& buttons) {
    auto made = buttonChoiceDialog(buttons, _parentWindow);
    if (made.dialog->exec() != QDialog::Accepted) return "";
    return connector_detail::textOf(*made.answer);
}

// ---- the About box ------------------------------------------------------------------------

std::unique_ptr<QMessageBox> LarkspanInterfaceConnector::aboutBox(QWidget* parent, const std::string& aboutTitle,
                                                                  const std::string& aboutContent, const QIcon& icon) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromStdString(aboutTitle));
    box->setTextFormat(Qt::RichText);
    box->setText(QString::fromStdString(aboutContent));
    box->setStandardButtons(QMessageBox::Ok);
    if (!icon.isNull()) box->setWindowIcon(icon);
    return box;
}

void LarkspanInterfaceConnector::showAbout(const std::string& aboutTitle, const std::string& aboutContent) {
    aboutBox(_parentWindow, aboutTitle, aboutContent, aboutIcon)->exec();
}

// ---- activities ---------------------------------------------------------------------------

Value LarkspanInterfaceConnector::callMailActivite(const std::string& methodName, const Value& methodArgs,
                                                   const Value& kargs) {
    Value args = Value::array({"mail.activity", methodName});
    for (const auto& arg : methodArgs) args.push_back(arg);
    return backend()->native(args, kargs);
}

Value LarkspanInterfaceConnector::callProductMethod(const std::string& methodName, const Value& methodArgs,
                                                    const Value& kargs) {
    Value args = Value::array({"product.product", methodName});
    for (const auto& arg : methodArgs) args.push_back(arg);
    return backend()->native(args, kargs);
}

Value LarkspanInterfaceConnector::getActivitiesDefDict() {
    try {
        auto [headers, lines] = connector_detail::activitiesPair(callProductMethod("get_user_activities"));
        return Value{{"headers_mapping", headers}, {"lines", lines}};
    } catch (const std::exception& error) {
        LK_LOG_TO(connector_detail::log(), common::logging::ERROR, error.what());
        kestro_plm_core::client::prompts().popMessage(
            _parentWindow, error.what(), "info",
            "Activities not available for your version of PLM or Activity Validation module is not installed.", 0);
        return Value::object();
    }
}

Value LarkspanInterfaceConnector::activitiesView(const Value& def_dict, const std::string& title) {
    return gui::activitiesView(def_dict, QString::fromStdString(title), this);
}

std::tuple<std::string, Value, Value> LarkspanInterfaceConnector::showFilteredSearch(const std::string& model,
                                                                                    const Value& domain) {
    LK_LOG_TO(connector_detail::log(), common::logging::DEBUG, "Search on " + model + " " + domain.dump());
    return showSearch();
}

Value LarkspanInterfaceConnector::_activities() {
    LK_LOG_TO(connector_detail::log(), common::logging::DEBUG, "Activities Start");
    const Value table = getActivitiesDefDict();
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const std::string productModel = tpl->odoo_product_model();
    const std::string codeField = tpl->odoo_product_code();
    if (!table.empty()) {
        const Value line = activitiesView(table, "Opened Activities");
        if (!(line.is_boolean() && !line.get<bool>()) && !line.is_null()) {
            const Value id = line.is_object() ? line.value("id", Value(false)) : Value(false);
            const Value records =
                callMailActivite("read", Value::array({id}), Value{{"fields", Value::array({"res_id", "res_model"})}});
            for (const auto& record : records.is_array() ? records : Value::array()) {
                const Value resId = record.value("res_id", Value(false));
                const Value resModel = record.value("res_model", Value(false));
                if (resModel != Value("product.product")) continue;
                const Value products =
                    callProductMethod("read", Value::array({resId}), Value{{"fields", Value::array({codeField})}});
                if (!products.is_array() || products.empty()) continue;
                const Value code = products[0].value(codeField, Value(""));
                auto [path, documentId, productId] =
                    showFilteredSearch(productModel, Value::array({Value::array({codeField, "=", code})}));
                LK_LOG_TO(connector_detail::log(), common::logging::DEBUG, "Activities End");
                return connector_detail::blankValue(documentId) ? Value(nullptr) : documentId;
            }
        }
    }
    LK_LOG_TO(connector_detail::log(), common::logging::DEBUG, "Activities End");
    return nullptr;
}

std::optional<Value> LarkspanInterfaceConnector::activitiesCallback(const gui::OwnerButtonCall& call) {
    const Value activityId = call.line.is_object() ? call.line.value("id", Value(nullptr)) : Value(nullptr);
    if (connector_detail::blankValue(activityId) || !call.owner) return std::nullopt;
    const std::string method = call.def_dict.is_object() ? connector_detail::textOf(call.def_dict.value("key", Value(""))) : "";
    callMailActivite(method, Value::array({activityId}));
    auto [headers, lines] =
        connector_detail::activitiesPair(callProductMethod("get_user_activities", Value::array({activityId})));
    if (!lines.is_array() || lines.empty()) return std::nullopt;
    return lines[0];
}

Value LarkspanInterfaceConnector::fieldsGet(const std::string& model) {
    return backend()->native(Value::array({model, "fields_get"}), Value::object());
}

QWidget* LarkspanInterfaceConnector::initSearchViewObj(const std::string&, const Value&, gui::DomainChanged) {
    return nullptr;
}

Value LarkspanInterfaceConnector::getActivitiesLines(const Value&) {
    return connector_detail::activitiesPair(callProductMethod("get_user_activities")).second;
}

}  // namespace kestro_app_larkspan
