#include "tabulo/login/login.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "common/pycompat.h"
#include "kestrova/ui/focus_ring.h"
#include "kestrova/ui/window_geometry.h"
#include "kestrova/web/errors.h"
#include "kestrova/web/network_problem.h"
#include "kestrova/web/trust.h"
#include "tabulo/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/theme/theme.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/desktop.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"

namespace tabulo::login {

// In a namespace of their own, not an anonymous one: the dialog's header names them, for the
// members that take the worker's answers.
namespace login_detail {

struct DatabasesAnswer {
    common::Value databases;
    std::exception_ptr error;        // what making the connection or listing threw
    std::exception_ptr listFailure;  // why the list failed, when the server was not reached
    std::string url;                 // the transport's address, for the words of that failure
    bool answersPlainHttp = false;   // a secure connection's server answers plain HTTP
};

struct LoginAnswer {
    std::exception_ptr error;       // what the login threw
    bool answersPlainHttp = false;  // for a failure to reach the server
};

}  // namespace login_detail

namespace {

namespace uc = utils_odoo_conn;
using common::Value;

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::string valueText(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return common::pycompat::str(value);
}

std::function<int(LoginDialComplete&)>& loginDialogRunner() {
    static std::function<int(LoginDialComplete&)> runner;
    return runner;
}

std::chrono::milliseconds& splashTime() {
    static std::chrono::milliseconds time = SPLASH_TIME;
    return time;
}

// Whether a failed login's error is a failure to reach the server rather than a refusal.
bool isNetworkFailure(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const rpc::SocketError&) {
        return true;
    } catch (const rpc::OdooConnectionError&) {
        return true;
    } catch (const rpc::OdooRpcError& e) {
        return isNetworkFailure(e.cause());
    } catch (...) {
    }
    return false;
}

// The highlighted entry of the dialog's drop-down lists, in the palette's selection colours: the
// list of a combo one types into draws it as a view's selection, that of a choice as a menu's item.
std::string listSelectionRule() {
    return theme::style(" QComboBox QAbstractItemView {selection-background-color: $selection;"
                        "selection-color: $text;} QComboBox::item:selected {background-color: $selection;"
                        "color: $text; padding-left: 0px;}");
}

// The login's buttons greyed while disabled, lighter than the library's face: the dialog's own
// background is dark.
constexpr char LOGIN_DISABLED_FACE[] = "color: #e0e0e0; background-color: #8f8f8f;";

// The text colour of a field marked red after a failed Login.
constexpr char FAILED_FIELD_TEXT[] = "color: #ffffff;";

// The looks of the server page's line: a failure in red, a note in a dark amber.
constexpr char SERVER_FAILURE_STYLE[] = "color: red;";
constexpr char SERVER_NOTE_STYLE[] = "color: #8a5300;";

// The reason of the socket failure at the bottom of an error, if any.
std::optional<rpc::SocketError::Reason> socketFailure(const std::exception_ptr& error, int depth = 0) {
    if (!error || depth > 32) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const rpc::SocketError& e) {
        return e.reason();
    } catch (const rpc::OdooRpcError& e) {
        return socketFailure(e.cause(), depth + 1);
    } catch (...) {
    }
    return std::nullopt;
}

// Whether the failure at the bottom of an error is not the server's being out of reach: its
// certificate failed verification (the server was reached), or this computer's certificates to
// trust could not be read (the server was never asked). Either way the server page does not say
// "The server cannot be reached" (issue 84 asked for the second, in its X8: the unreadable file was
// put down to the server).
bool reachedOrNeverAsked(const std::exception_ptr& error, int depth = 0) {
    if (!error || depth > 32) return false;
    try {
        std::rethrow_exception(error);
    } catch (const rpc::SocketError& e) {
        if (!e.webError()) return false;
        try {
            std::rethrow_exception(e.webError());
        } catch (const std::exception& web) {
            const std::exception* cause = kestrova::web::root_cause(web);
            return dynamic_cast<const kestrova::web::CertificateVerificationFailure*>(cause) ||
                   dynamic_cast<const kestrova::web::TrustedCertificatesFailure*>(cause);
        } catch (...) {
        }
    } catch (const rpc::OdooRpcError& e) {
        return reachedOrNeverAsked(e.cause(), depth + 1);
    } catch (...) {
    }
    return false;
}

// Whether the server behind a secure connection that failed in its TLS handshake answers plain
// HTTP: a request of its own (up to 3 s), so asked on the worker, and only for that failure.
bool answersPlainAfter(const std::exception_ptr& error, const rpc::OdooTransport* transport) {
    return transport && socketFailure(error) == rpc::SocketError::Reason::Tls && transport->answersPlainHttp();
}

// The second half of loginWithUserDial: the connection made for `values`, then the login.
bool logIn(rpc::RpcConnection& rpc, const rpc::ConnectionValues& values) {
    rpc.initConnection(values);
    return rpc.loginWithUser(values);
}

// Next's call, on the worker: a connection without user or database, and its database list.
login_detail::DatabasesAnswer listDatabases(rpc::RpcConnection& rpc, const rpc::ConnectionValues& values) {
    login_detail::DatabasesAnswer answer;
    try {
        rpc.initConnection(values);
        answer.databases = rpc.listDb();
    } catch (...) {
        answer.error = std::current_exception();
        return answer;
    }
    const auto transport = rpc.sockInstance();
    answer.listFailure = transport ? transport->last_list_db_exception : nullptr;
    if (isNetworkFailure(answer.listFailure)) {
        answer.url = transport->urlCommon();
        answer.answersPlainHttp = answersPlainAfter(answer.listFailure, transport.get());
    }
    return answer;
}

// Login's call, on the worker.
login_detail::LoginAnswer logInOffThread(rpc::RpcConnection& rpc, const rpc::ConnectionValues& values) {
    login_detail::LoginAnswer answer;
    try {
        if (!logIn(rpc, values) && isNetworkFailure(rpc.lastLoginError()))
            answer.answersPlainHttp = answersPlainAfter(rpc.lastLoginError(), rpc.sockInstance().get());
    } catch (...) {
        answer.error = std::current_exception();
    }
    return answer;
}

// The plain type of the same protocol as a secure one ("secure-jsonrpc" -> "jsonrpc").
std::string plainType(const std::string& type) {
    const std::string prefix = "secure-";
    return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : type;
}

// Lets a word-wrapped line show all its lines: the dialog grows downwards as much as the text
// needs (its width and place kept), up to the free height of its screen.
void fitWrappedLine(QLabel* line) {
    QWidget* dialog = line->window();
    if (!line->isVisible() || !dialog) return;
    line->setMinimumHeight(0);
    const int needed = line->heightForWidth(line->width());
    if (needed > line->height()) line->setMinimumHeight(needed);
    const QSize hint = dialog->sizeHint();
    int height = std::max(dialog->height(), hint.height());
    if (const QScreen* screen = dialog->screen()) {
        const QRect free = screen->availableGeometry();
        height = std::min(height, free.bottom() - dialog->y() + 1);
    }
    if (height > dialog->height()) dialog->resize(dialog->width(), height);
}

}  // namespace

using common::Value;

// ---------------------------------------------------------------- LoginDial

LoginDial::LoginDial(std::string connType_, std::vector<std::string> availableConnTypes_)
    : QDialog(nullptr), availableConnTypes(std::move(availableConnTypes_)), connType(std::move(connType_)) {}

void LoginDial::build() {
    if (built_) return;
    built_ = true;
    setupUi(this);
    // Titled by what it is for: the form's "Dialog" named nothing in the window manager's list
    // and the task bar (issue 83 asked for it).
    setWindowTitle(QStringLiteral("Log in to Odoo"));
    // A long status (the network's words for a failed Login) wraps inside the dialog instead
    // of widening it past its fields.
    label_status->setWordWrap(true);
    // What the scheme is for, beside the fields: which of the two decided misled a first login, the
    // secure types connecting over https whatever the field says (asked for by issue 60).
    const QString schemeUse = QStringLiteral(
        "jsonrpc and xmlrpc connect with the scheme above; secure-jsonrpc and secure-xmlrpc always over https.");
    lineEdit_scheme->setToolTip(schemeUse);
    comboBox_conn_type->setToolTip(schemeUse);
    setStyleWidgets();
    setWindowFlags(Qt::FramelessWindowHint);
    setEvents();
    progress = new QProgressBar(page_2);
    progress->setObjectName(QStringLiteral("progress"));
    gridLayout_3->addWidget(progress, 5, 0, 1, 2);
    progress->setRange(0, 1);
    setCompanyHidden(true);
    // The server page says at once what stands in the way of its fields: a scheme that the
    // chosen connection type does not use, a server that cannot be reached.
    label_server_status = new QLabel(page);
    label_server_status->setObjectName(QStringLiteral("label_server_status"));
    // The network's words, a certificate's names among them: shown as their characters, never
    // read as markup (a server in the middle chooses an issuer's name).
    label_server_status->setTextFormat(Qt::PlainText);
    label_server_status->setWordWrap(true);
    label_server_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_server_status->hide();
    gridLayout_2->addWidget(label_server_status, 4, 0, 1, 2);
    // Each page's rows stand at its top whatever height the other page lent the dialog (a
    // failed Login's lines): spread over it after Back, they moved under the pointer, and a
    // click meant for the Port landed in the Server IP (asked for by issue 76).
    gridLayout_2->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0, 1, 2);
    gridLayout_3->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0, 1, 2);
    // A type the user picks brings its scheme: a secure type https, and a plain one picked after it
    // http again, where the scheme is still the one the pick set. Left as it was, the Scheme said
    // "http" beside secure-jsonrpc, and a note of the contradiction grew the page under the
    // pointer (issue 83 asked for it). A scheme the user types stays as typed.
    auto schemeSetByPick = std::make_shared<bool>(false);
    connect(comboBox_conn_type, &QComboBox::activated, this, [this, schemeSetByPick](int) {
        const bool secure = comboBox_conn_type->currentText().startsWith(QStringLiteral("secure-"));
        const QString scheme = schemeShown().trimmed();
        if (secure && scheme.compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0) {
            lineEdit_scheme->setText(QStringLiteral("https"));
            *schemeSetByPick = true;
        } else if (!secure && *schemeSetByPick && scheme == QStringLiteral("https")) {
            lineEdit_scheme->setText(QStringLiteral("http"));
            *schemeSetByPick = false;
        }
    });
    connect(lineEdit_scheme, &QLineEdit::textEdited, this, [schemeSetByPick](const QString&) { *schemeSetByPick = false; });
    connect(lineEdit_scheme, &QLineEdit::textChanged, this, &LoginDial::updateServerNote);
    connect(comboBox_conn_type, &QComboBox::currentTextChanged, this, &LoginDial::updateServerNote);
    for (QLineEdit* field : {lineEdit_server, lineEdit_port})
        connect(field, &QLineEdit::textEdited, this, &LoginDial::updateServerNote);
    // The login's whole text, however long: selectable, so that it can be copied for help.
    label_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Tab shows where it went: the styled fields and buttons draw no focus mark of their own.
    kestrova::ui::installFocusRing(this);
    // Enter does what the page is for: Next on the server page, Login on the user page.
    // Both are cleared first: a button that took the focus (Next clicked, hiding; Login reached
    // as it showed) already counts as default for the while, and setting it so again would
    // leave the dialog's own default on the hidden Next, so that Enter did nothing.
    const auto defaults = [this](int page) {
        pushButton_next->setDefault(false);
        pushButton_ok->setDefault(false);
        (page == 0 ? pushButton_next : pushButton_ok)->setDefault(true);
    };
    for (QPushButton* button : {pushButton_back, pushButton_cancel}) button->setAutoDefault(false);
    connect(stackedWidget, &QStackedWidget::currentChanged, this, defaults);
    defaults(stackedWidget->currentIndex());
}

void LoginDial::setStyleWidgets() {
    namespace uc = utils_odoo_conn::constants;
    const QString label = qs(uc::LOGIN_LABEL);
    for (QLabel* l : {label_conn_type, label_database, label_password, label_port, label_server, label_username,
                      label_scheme, label_company})
        l->setStyleSheet(label);
    const QString edit = qs(uc::LOGIN_LINEEDIT_STYLE);
    for (QLineEdit* e : {lineEdit_password, lineEdit_port, lineEdit_scheme, lineEdit_server, lineEdit_username})
        e->setStyleSheet(edit);
    // The lists' highlight in the palette's own selection colours: the sheet's red read as a
    // warning, not as the entry chosen (asked for by issue 76).
    const QString combo = qs(uc::LOGIN_COMBO_STYLE() + listSelectionRule());
    for (QComboBox* c : {comboBox_conn_type, comboBox_database, comboBox_company}) c->setStyleSheet(combo);
    stackedWidget->setStyleSheet(qs(uc::LOGIN_STACKED_WIDGET));
    // Login and Next look disabled while their call to the server runs (issue 86 asked that
    // they be disabled meanwhile): the sheets' own look is the enabled one.
    pushButton_ok->setStyleSheet(utils_odoo_conn::withDisabledLook(uc::LOGIN_ACCEPT_BUTTON(), LOGIN_DISABLED_FACE));
    const QString nextBack = qs(uc::LOGIN_NEXT_BACK_BUTTONS());
    pushButton_next->setStyleSheet(utils_odoo_conn::withDisabledLook(uc::LOGIN_NEXT_BACK_BUTTONS(), LOGIN_DISABLED_FACE));
    pushButton_back->setStyleSheet(nextBack);
    pushButton_cancel->setStyleSheet(qs(uc::LOGIN_CANCEL_BUTTON()));
    setStyleSheet(qs(uc::LOGIN_MAIN()));
}

void LoginDial::initFields(bool userLogged, const std::string& userpass_, const Value& serverPort_,
                           const std::string& scheme_, const std::string& serverIp_, const std::string& username_,
                           const std::string& dbName_, const Value& dbList_) {
    lineEdit_password->setEchoMode(QLineEdit::Password);
    pushButton_ok->hide();
    pushButton_back->hide();
    // The connection type is a choice among those a connection can be made with, not a text:
    // a typed one failed at Next with "Missing value connectionType ..." (asked for by issue 76).
    comboBox_conn_type->setEditable(false);
    comboBox_database->setEditable(true);

    lineEdit_password->setText(qs(userpass_));
    lineEdit_port->setText(qs(valueText(serverPort_)));
    // No scheme yet (a first start): the field keeps the default it shows ("http"), as its value.
    // Shown only as a placeholder over an empty text, it looked filled in, yet Next then sent an
    // empty scheme and failed on a bad address.
    lineEdit_scheme->setText(scheme_.empty() ? lineEdit_scheme->placeholderText() : qs(scheme_));
    lineEdit_server->setText(qs(serverIp_));
    lineEdit_username->setText(qs(username_));

    // Only the types a connection can be made with: an empty entry chosen would fail at Next
    // with no word of why. A type that is not offered leaves the first one chosen.
    comboBox_conn_type->clear();
    for (const auto& type : availableConnTypes) comboBox_conn_type->addItem(qs(type));
    const int typeIndex = comboBox_conn_type->findText(qs(connType), Qt::MatchExactly);
    comboBox_conn_type->setCurrentIndex(typeIndex >= 0 ? typeIndex : 0);

    comboBox_database->clear();
    if (dbList_.is_array() && !dbList_.empty()) {
        comboBox_database->addItem(QString());
        for (const auto& db : dbList_) comboBox_database->addItem(qs(valueText(db)));
    }
    const int dbIndex = comboBox_database->count() ? comboBox_database->findText(qs(dbName_), Qt::MatchExactly) : -1;
    if (dbIndex >= 0)
        comboBox_database->setCurrentIndex(dbIndex);
    else if (!dbName_.empty())
        comboBox_database->setEditText(qs(dbName_));

    if (userLogged) {
        stackedWidget->setCurrentIndex(1);
        pushButton_back->show();
        pushButton_ok->show();
        pushButton_next->hide();
    } else {
        stackedWidget->setCurrentIndex(0);
        pushButton_back->hide();
        pushButton_next->show();
        pushButton_ok->hide();
    }
    updateServerNote();
}

void LoginDial::setVisible(bool visible) {
    // A frameless window left for the window manager to place is not where Qt believes it is:
    // its drop-down lists opened far from their fields, and a Login that failed threw it into
    // the screen's corner. Placed by the dialog itself, it stands where it is known to stand.
    if (visible) kestrova::ui::placeInScreen(this);
    QDialog::setVisible(visible);
    // A line filled before the dialog showed (a note at opening) shows whole too.
    if (visible)
        for (QLabel* line : {label_server_status, label_status})
            if (line && line->isVisible()) fitWrappedLine(line);
}

void LoginDial::setCompanyHidden(bool hidden) {
    label_company->setHidden(hidden);
    comboBox_company->setHidden(hidden);
}

void LoginDial::previousPage() {
    pushButton_ok->hide();
    pushButton_back->hide();
    pushButton_next->show();
    stackedWidget->setCurrentIndex(0);
}

void LoginDial::cancelDial() { reject(); }

void LoginDial::transferDbInfoFromInterface() {
    dbName = comboBox_database->currentText().toStdString();
    username = lineEdit_username->text().toStdString();
    userpass = lineEdit_password->text().toStdString();
    serverIp = lineEdit_server->text().toStdString();
    serverPort = lineEdit_port->text().toStdString();
    scheme = schemeShown().toStdString();
    connType = comboBox_conn_type->currentText().toStdString();
}

QString LoginDial::schemeShown() const {
    const QString typed = lineEdit_scheme->text();
    return typed.isEmpty() ? lineEdit_scheme->placeholderText() : typed;
}

std::string LoginDial::schemeDisagreement() const {
    const std::string type = comboBox_conn_type->currentText().trimmed().toStdString();
    const std::string shown = schemeShown().trimmed().toStdString();
    if (type.rfind("secure-", 0) != 0 || schemeShown().trimmed().compare("https", Qt::CaseInsensitive) == 0) return {};
    return "Connection Type " + type + " always connects over https, not over the Scheme \"" + shown +
           "\": for a server that answers plain HTTP choose " + plainType(type) +
           ", for a secure one set the Scheme to https.";
}

void LoginDial::showServerStatus(const std::string& text, bool failure) {
    if (!label_server_status) return;
    const bool wasShown = label_server_status->isVisible();
    label_server_status->setText(qs(text));
    label_server_status->setStyleSheet(failure ? SERVER_FAILURE_STYLE : SERVER_NOTE_STYLE);
    label_server_status->setVisible(!text.empty());
    if (!text.empty()) {
        fitWrappedLine(label_server_status);
    } else if (wasShown) {
        // The line gone, the dialog takes back the height it had lent it.
        label_server_status->setMinimumHeight(0);
        // The layouts' pending requests first: laid out later, the page still held 20 pixels of
        // the line, and the first page grew at each pick of a type (issue 83).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout()->activate();
        const int height = minimumSizeHint().height();
        if (height < this->height()) resize(width(), height);
    }
}

std::string LoginDial::secureTypeHint() const {
    const std::string type = comboBox_conn_type->currentText().trimmed().toStdString();
    if (type.empty() || type.rfind("secure-", 0) == 0 || schemeShown().trimmed().compare("https", Qt::CaseInsensitive) != 0)
        return {};
    return "Scheme https with Connection Type " + type + " is a TLS connection too; for https choose secure-" + type +
           ", which never sends over plain HTTP.";
}

void LoginDial::updateServerNote() {
    // A plain type over https is said to be TLS too, with the secure type to choose (asked for by
    // issue 76): nothing told that the two roads lead to the same encrypted connection.
    const std::string disagreement = schemeDisagreement();
    showServerStatus(disagreement.empty() ? secureTypeHint() : disagreement, false);
}

void LoginDial::focusUserPage() {
    QWidget* field = lineEdit_password;
    if (comboBox_database->isEditable() && comboBox_database->currentText().isEmpty())
        field = comboBox_database;
    else if (lineEdit_username->text().isEmpty())
        field = lineEdit_username;
    field->setFocus(Qt::OtherFocusReason);
    // What the field holds (a stored password, hidden) is chosen whole: typing replaces it
    // rather than going on after it unseen (asked for by issue 76).
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
}

// ---------------------------------------------------------------- LoginDialComplete

std::unique_ptr<LoginDialComplete> LoginDialComplete::create(const std::string& connType, const Value& context,
                                                             const std::string& app_name, MainConnector* odooConnector) {
    auto dialog = std::make_unique<LoginDialComplete>(connType, context, app_name, odooConnector);
    dialog->build();
    return dialog;
}

LoginDialComplete::LoginDialComplete(const std::string& connType_, const Value& /*context*/, std::string appName,
                                     MainConnector* connector)
    : LoginDial(connType_, connector ? connector->rpc_connector().availableConnTypes : std::vector<std::string>{}),
      app_name(std::move(appName)),
      odooConnector(connector),
      worker_(std::make_unique<QThreadPool>()) {
    if (!odooConnector) throw std::invalid_argument("The login dialog needs a connector");
    worker_->setMaxThreadCount(1);
}

LoginDialComplete::~LoginDialComplete() {
    // Before any of the dialog goes: the call under way ends (the answer it posts goes with the
    // dialog), and one not begun is never run.
    worker_->clear();
    worker_->waitForDone();
}

void LoginDialComplete::build() {
    LoginDial::build();
    companyId = false;
    rpc::RpcConnection& rpc = odooConnector->rpc_connector();
    if (!rpc.userLogged()) {
        connectFromFile(app_name);
    } else {
        const rpc::ConnectionValues live = rpc.values();
        dbName = live.databaseName;
        username = live.userName;
        userpass = live.userPassword;
        serverIp = live.xmlrpcServerIP;
        serverPort = valueText(live.xmlrpcPort);
        scheme = live.scheme;
        connType = live.connectionType;
        Value stored = Value::array();
        try {
            stored = utils_odoo_conn::loadFromFile(app_name).db_list;
        } catch (const std::exception& e) {
            // The live connection fills the dialog: a stored file it cannot read costs the
            // database list alone.
            utils_odoo_conn::logError(std::string("The stored login cannot be read: ") + e.what(), "__init__");
        }
        dbList = stored.is_array() && !stored.empty() ? stored : Value::array({dbName});
        const auto active = rpc.companyId();
        companyId = active ? Value(*active) : Value(false);
    }
    passwordServer_ = serverKey(serverIp, serverPort);
    if (rpc.userLogged())
        setLogged();
    else
        setNotLogged();
    initFields();
    if (rpc.userLogged()) fillCompanies();
    // The stored login no longer works for a reason the user must act on: said at once.
    if (!rpc.userLogged() && !storedLoginProblem_.empty()) showServerStatus(storedLoginProblem_, true);
    connect(comboBox_database, &QComboBox::currentTextChanged, this, &LoginDialComplete::hideCompanies);
    connect(lineEdit_username, &QLineEdit::textEdited, this, &LoginDialComplete::hideCompanies);
    connect(lineEdit_password, &QLineEdit::textEdited, this, &LoginDialComplete::hideCompanies);
    // Opened on the user page, it has a focused field too, its stored text chosen whole (issue 76
    // asked for it: a re-opened user page put the caret after the stored hidden password).
    if (stackedWidget->currentIndex() == 1) focusUserPage();
}

void LoginDialComplete::initFields() {
    LoginDial::initFields(odooConnector->rpc_connector().userLogged(), userpass, Value(serverPort), scheme, serverIp,
                          username, dbName, dbList);
}

void LoginDialComplete::setEvents() {
    connect(pushButton_next, &QPushButton::clicked, this, &LoginDialComplete::nextPage);
    connect(pushButton_ok, &QPushButton::clicked, this, &LoginDialComplete::acceptDial);
    connect(pushButton_cancel, &QPushButton::clicked, this, &LoginDialComplete::cancelDial);
    connect(pushButton_back, &QPushButton::clicked, this, &LoginDialComplete::previousPage);
}

void LoginDialComplete::setLogged() {
    utils_odoo_conn::logInfo("User logged reading from stored file", "__init__");
    label_status->setText(QStringLiteral("User Already Logged!"));
    stackedWidget->setCurrentIndex(1);
    pushButton_back->show();
    pushButton_ok->show();
    pushButton_next->hide();
    label_status->show();
}

void LoginDialComplete::setNotLogged() {
    utils_odoo_conn::logWarning("User not logged reading from stored file", "__init__");
    label_status->hide();
    stackedWidget->setCurrentIndex(0);
    pushButton_back->hide();
    pushButton_next->show();
    pushButton_ok->hide();
}

void LoginDialComplete::connectFromFile(const std::string& appName) {
    utils_odoo_conn::StoredLogin stored;
    Value storedCompany = false;
    try {
        stored = utils_odoo_conn::loadFromFile(appName);
        storedCompany = utils_odoo_conn::loadCompanyFromFile(appName);
    } catch (const std::exception& e) {
        // A stored login file cut short or not JSON stopped the dialog before it opened: the
        // tray's click, its menu's Login and every command then ended with nothing shown, and
        // the user had no way left to log in. Read as no file; the next login writes it anew.
        const std::string file = utils_odoo_conn::getLoginFile(appName);
        utils_odoo_conn::logError("The stored login " + file + " cannot be read: " + e.what(), "connectFromFile");
        stored = utils_odoo_conn::StoredLogin{};
        storedCompany = false;
        storedLoginProblem_ = "The stored login cannot be read (" + file + ": " + e.what() +
                              "). Log in again: the login is then stored anew.";
    }
    dbName = valueText(stored.db_name);
    username = valueText(stored.user_name);
    userpass = valueText(stored.user_pass);
    serverIp = valueText(stored.server_ip);
    serverPort = valueText(stored.server_port);
    scheme = valueText(stored.scheme);
    const std::string madeWith = connType;
    connType = valueText(stored.conn_type);
    dbList = stored.db_list.is_array() ? stored.db_list : Value::array();
    companyId = storedCompany;
    utils_odoo_conn::logInfo("Try login with stored settings:", "connectFromFile");
    try {
        loginWithUserDial();
        applyStoredCompany();
    } catch (const std::exception&) {
        utils_odoo_conn::logWarning("Unable to get login information from file", "connectFromFile");
    }
    // Nothing stored: the dialog offers the type it was made with; an empty one fell to the list's first, plain
    // JSON-RPC, whatever its maker asked for (the secure default was asked for by issue 19).
    if (connType.empty() && serverIp.empty()) connType = madeWith;
    if (!odooConnector->rpc_connector().userLogged())
        if (auto missing = odooConnector->rpc_connector().lastLoginMissingDatabase())
            storedLoginProblem_ = "The stored login no longer works. " + *missing;
}

void LoginDialComplete::applyStoredCompany() {
    rpc::RpcConnection& rpc = odooConnector->rpc_connector();
    if (!common::pycompat::truthy(companyId) || !rpc.userLogged()) return;
    try {
        rpc.updateCompany(companyId);
    } catch (const rpc::ValueError& e) {
        utils_odoo_conn::logWarning(std::string("Stored company not available: ") + e.what(), "applyStoredCompany");
    }
}

bool LoginDialComplete::fillCompanies() {
    rpc::RpcConnection& rpc = odooConnector->rpc_connector();
    comboBox_company->clear();
    for (const auto& row : rpc.userCompanies())
        comboBox_company->addItem(qs(valueText(row.value("name", Value("")))),
                                  QVariant::fromValue<qlonglong>(row.value("id", Value(0)).get<int64_t>()));
    const auto active = rpc.companyId();
    auto indexOf = [this](std::optional<int64_t> id) {
        return id ? comboBox_company->findData(QVariant::fromValue<qlonglong>(*id)) : -1;
    };
    int index = -1;
    if (companyId.is_number_integer())
        index = indexOf(companyId.get<int64_t>());
    else
        index = indexOf(active);
    if (index < 0) index = indexOf(active);
    if (index < 0) index = 0;
    comboBox_company->setCurrentIndex(index);
    const bool multi = rpc.isMultiCompany();
    setCompanyHidden(!multi);
    return multi;
}

void LoginDialComplete::hideCompanies() { setCompanyHidden(true); }

QDialog* LoginDialComplete::showPleaseWaitDialog() {
    auto* wait = new QDialog(this);
    wait->setAttribute(Qt::WA_DeleteOnClose);
    wait->setWindowTitle(QStringLiteral("Please wait"));
    wait->setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    wait->setModal(true);
    wait->setAttribute(Qt::WA_StyledBackground, true);
    wait->setAutoFillBackground(true);
    wait->setFixedSize(320, 100);
    wait->setStyleSheet(QStringLiteral("QDialog { background-color: white; border: 1px solid #ccc; } "
                                       "QLabel { color: black; }"));
    auto* layout = new QVBoxLayout(wait);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* label = new QLabel(QStringLiteral("Please wait... connecting with server"), wait);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    const QPoint centre = mapToGlobal(rect().center());
    wait->move(centre.x() - wait->width() / 2, centre.y() - wait->height() / 2);
    // Shown, it paints as soon as the window's thread is back in its event loop, which Next
    // now returns to at once: pending events are no longer processed here (issue 86 asked for
    // it: a click processed here ran inside the one that opened the box).
    wait->show();
    return wait;
}

std::string LoginDialComplete::serverKey(const std::string& ip, const std::string& port) const {
    return QString::fromStdString(ip).trimmed().toLower().toStdString() + ":" +
           QString::fromStdString(port).trimmed().toStdString();
}

void LoginDialComplete::nextPage() {
    // A second click while the first is under way starts nothing, nor one while the splash of a
    // done Login shows (the button is disabled too).
    if (waiting_ || greeting()) return;
    const std::string server = lineEdit_server->text().toStdString();
    const std::string port = lineEdit_port->text().toStdString();
    const std::string schemeText = schemeShown().toStdString();
    const std::string type = comboBox_conn_type->currentText().toStdString();
    waitBox_ = showPleaseWaitDialog();
    connectionTouched_ = true;
    // The connection and its database list are read on the worker (issue 86 asked for it: the
    // window's thread waited on the server, re-entered by the events it processed to paint).
    rpc::RpcConnection* rpc = &odooConnector->rpc_connector();
    const rpc::ConnectionValues values{type, "", "", "", Value(port), schemeText, server};
    runOffThread([this, rpc, values, typed = serverKey(server, port)]() -> std::function<void()> {
        return [this, answer = listDatabases(*rpc, values), typed] { databasesListed(answer, typed); };
    });
}

void LoginDialComplete::databasesListed(const login_detail::DatabasesAnswer& answer, const std::string& typedServer) {
    if (waitBox_) waitBox_->close();
    if (answer.error) {
        try {
            std::rethrow_exception(answer.error);
        } catch (const std::exception& e) {
            utils_odoo_conn::popMessage(this, e.what(), "warning", "The server cannot be reached");
            return;
        }
    }
    // A list that failed for want of the server (a wrong port or scheme, a server down) is said
    // at once, on the page where the address is mended, rather than as an empty list of names.
    if (isNetworkFailure(answer.listFailure)) {
        const std::string words = reachFailureText(answer.listFailure, answer.url, answer.answersPlainHttp);
        // A server reached whose certificate is not trusted is not said to be out of reach, nor
        // one never asked for want of readable certificates to trust.
        showServerStatus((reachedOrNeverAsked(answer.listFailure) ? "" : "The server cannot be reached. ") + words,
                         true);
        return;
    }
    const Value& databases = answer.databases;
    updateServerNote();
    dbList = databases.is_array() ? databases : Value::array();

    label_status->setText(QString());
    comboBox_database->clear();
    for (const auto& db : dbList) comboBox_database->addItem(qs(valueText(db)));
    if (dbList.empty()) {
        comboBox_database->setEditable(true);
        comboBox_database->setFocus();
        if (comboBox_database->lineEdit())
            comboBox_database->lineEdit()->setPlaceholderText(QStringLiteral("Enter the database name"));
    } else {
        comboBox_database->setEditable(false);
    }
    pushButton_ok->show();
    pushButton_back->show();
    pushButton_next->hide();
    stackedWidget->setCurrentIndex(1);
    if (!dbName.empty()) {
        const int index = comboBox_database->findText(qs(dbName), Qt::MatchExactly);
        if (index >= 0)
            comboBox_database->setCurrentIndex(index);
        else if (dbList.empty())
            comboBox_database->setEditText(qs(dbName));
    }
    // The password the dialog holds belongs to the server it came from: it is never offered
    // to another address, which would be sent it at Login (asked for by issue 19).
    if (typedServer != passwordServer_) {
        userpass.clear();
        lineEdit_password->clear();
    } else if (!userpass.empty()) {
        lineEdit_password->setText(qs(userpass));
    }
    if (!username.empty()) lineEdit_username->setText(qs(username));
    // A stored database the server no longer lists is said, not silently replaced by its first.
    if (!dbName.empty() && !dbList.empty() && comboBox_database->findText(qs(dbName), Qt::MatchExactly) < 0) {
        label_status->setText(qs("The database \"" + dbName + "\" is not on this server any more: choose one of its databases."));
        label_status->setStyleSheet(QString());
        label_status->show();
        fitWrappedLine(label_status);
    }
    // A file of trusted certificates any user may change is said where the login goes on (issue
    // 84 asked for it: it was trusted without a word).
    const std::string type = comboBox_conn_type->currentText().toStdString();
    const bool secure = type.rfind("secure-", 0) == 0 || schemeShown().trimmed().toLower() == "https";
    const rpc::RpcConnection& rpc = odooConnector->rpc_connector();
    if (const std::string warning = secure ? kestrova::web::trustWarnings(rpc.httpOptions.caFile) : ""; !warning.empty()) {
        const QString shown = label_status->text();
        label_status->setText(shown.isEmpty() ? qs(warning) : shown + "\n" + qs(warning));
        label_status->setStyleSheet(QString());
        label_status->show();
        fitWrappedLine(label_status);
    }
    // Typing goes on where it is needed: the user page has a focused field.
    focusUserPage();
}

bool LoginDialComplete::loginWithUserDial() {
    const rpc::ConnectionValues values = announceLogin();
    return logIn(odooConnector->rpc_connector(), values);
}

rpc::ConnectionValues LoginDialComplete::announceLogin() {
    const std::string pad(24, ' ');
    const std::string text = "\n" + pad + "Try login with settings:\n" + pad + "database= " +
                             common::pycompat::repr(dbName) + "\n" + pad + "user= " + common::pycompat::repr(username) +
                             "\n" + pad + "server= " + common::pycompat::repr(serverIp) + "\n" + pad +
                             "port= " + common::pycompat::repr(serverPort) + "\n" + pad +
                             "scheme= " + common::pycompat::repr(scheme) + "\n" + pad +
                             "connection type=" + common::pycompat::repr(connType) + "\n" + pad;
    utils_odoo_conn::logInfo(text, "loginWithUserDial");
    connectionTouched_ = true;
    return rpc::ConnectionValues{connType, username, userpass, dbName, Value(serverPort), scheme, serverIp};
}

std::string LoginDialComplete::loginFailureText(bool answersPlainHttp) const {
    rpc::RpcConnection& rpc = odooConnector->rpc_connector();
    const std::exception_ptr error = rpc.lastLoginError();
    // A database the server does not have is said as such, not as a bad password (asked for by issue 58).
    if (auto missing = rpc.lastLoginMissingDatabase()) return *missing;
    if (!isNetworkFailure(error)) return "Bad Username or Password!";
    const auto transport = rpc.sockInstance();
    const std::string url = transport ? transport->urlCommon() : rpc.getCleanServer();
    return reachFailureText(error, url, answersPlainHttp);
}

std::string LoginDialComplete::reachFailureText(const std::exception_ptr& error, const std::string& url,
                                                bool answersPlainHttp) const {
    std::string words;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        words = rpc::explain_connection_error(e, url);
    } catch (...) {
        return "Bad Username or Password!";
    }
    // A secure connection to a server that speaks no TLS fails in its handshake, which the
    // network's words put down to a firewall: the server was asked in plain HTTP (no login).
    if (answersPlainHttp) {
        const std::string type = comboBox_conn_type->currentText().toStdString();
        return "The server answers plain HTTP: choose http / " + plainType(type.empty() ? "jsonrpc" : type) +
               " (Scheme http, Connection Type " + plainType(type.empty() ? "jsonrpc" : type) +
               "), or ask for its secure address. Details: " + words;
    }
    return words;
}

void LoginDialComplete::showLoginFailure(const std::string& text) {
    // The marked fields keep their text readable: light on the dark red. A server that could
    // not be reached says nothing of the login and the password: they are not marked.
    const bool unreachable = !odooConnector->rpc_connector().userLogged() &&
                             isNetworkFailure(odooConnector->rpc_connector().lastLoginError());
    const QString failed = qs(utils_odoo_conn::constants::LOGIN_LINEEDIT_STYLE +
                                  (unreachable ? std::string()
                                               : utils_odoo_conn::constants::BACKGROUND_RED() +
                                                     FAILED_FIELD_TEXT));
    lineEdit_username->setStyleSheet(failed);
    lineEdit_password->setStyleSheet(failed);
    label_status->setText(qs(text));
    label_status->show();
    label_status->setStyleSheet(QStringLiteral("color: red;"));
    fitWrappedLine(label_status);
    // No pending events are processed here (issue 86 asked for it): the window's thread goes
    // back to its event loop at once, which paints the failure.
}

void LoginDialComplete::acceptDial() {
    // A second click while the first is under way starts nothing, nor one while the splash of a
    // done Login shows (the button is disabled too).
    if (waiting_ || greeting()) return;
    // The busy bar paints while the login runs on the worker: no pending events are processed
    // before it (issue 86 asked for it, as for Next).
    progress->setRange(0, 0);
    transferDbInfoFromInterface();
    passwordServer_ = serverKey(serverIp, serverPort);
    const bool companyRowShown = !comboBox_company->isHidden();
    Value chosen = false;
    if (companyRowShown && comboBox_company->currentIndex() >= 0)
        chosen = Value(static_cast<int64_t>(comboBox_company->currentData().toLongLong()));
    // loginWithUserDial in its two halves: the values taken and logged here, the login itself
    // on the worker, with copies of them (Back and Next may change the dialog's meanwhile).
    const rpc::ConnectionValues values = announceLogin();
    rpc::RpcConnection* rpc = &odooConnector->rpc_connector();
    runOffThread([this, rpc, values, chosen]() -> std::function<void()> {
        return [this, answer = logInOffThread(*rpc, values), chosen] { loginAnswered(answer, chosen); };
    });
}

void LoginDialComplete::loginAnswered(const login_detail::LoginAnswer& answer, const Value& chosen) {
    // The bar goes idle on every way out, but while the splash shows: its end idles it.
    struct ProgressIdle {
        const LoginDialComplete& dialog;
        QPointer<QProgressBar> bar;
        ~ProgressIdle() {
            if (bar && !dialog.greeting()) bar->setRange(0, 1);
        }
    } idle{*this, progress};
    rpc::RpcConnection& rpc = odooConnector->rpc_connector();
    try {
        if (answer.error) std::rethrow_exception(answer.error);
        if (!rpc.userLogged()) throw std::runtime_error(loginFailureText(answer.answersPlainHttp));
        if (common::pycompat::truthy(chosen)) {
            rpc.updateCompany(chosen);
        } else if (fillCompanies()) {
            label_status->setText(QStringLiteral("Select the company"));
            label_status->setStyleSheet(QString());
            label_status->show();
            comboBox_company->setFocus();
            return;
        }
        const auto active = rpc.companyId();
        companyId = active ? Value(*active) : Value(false);
        Value databases = dbList;
        utils_odoo_conn::writeToFile(dbName, username, userpass, serverIp, serverPort, scheme, connType,
                                     databases.is_array() ? databases : Value::array(), app_name, companyId);
        label_status->setText(QStringLiteral("User Logged"));
        lineEdit_username->setStyleSheet(qs(utils_odoo_conn::constants::LOGIN_LINEEDIT_STYLE));
        lineEdit_password->setStyleSheet(qs(utils_odoo_conn::constants::LOGIN_LINEEDIT_STYLE));
        label_status->setStyleSheet(QString());
        showSplash();
    } catch (const std::exception& e) {
        // The error and its traceback go to the log only: issue 86 asked that the library write
        // nothing to the standard output, where "exception ::", the error and its traceback were
        // printed too.
        utils_odoo_conn::logError(utils_odoo_conn::textTraceback(e), "acceptDial");
        showLoginFailure(e.what());
    }
}

void LoginDialComplete::showSplash() {
    // The splash shows for its time on a timer of its own while the window's thread runs its
    // event loop, and the dialog is accepted when it closes (issue 86 asked that no events be
    // processed by hand). Meanwhile Next, Login, Back and Cancel do nothing, so that nothing
    // clicked runs before this Login is done.
    try {
        splash_ = std::make_unique<RainbowMan>(this);
        connect(splash_.get(), &RainbowMan::finished, this, &LoginDialComplete::splashFinished);
        enableButtons();
        splash_->show();
        splash_->progress();
    } catch (const std::exception& e) {
        utils_odoo_conn::logWarning("Rainbow man splash failed to display: " + rpc::errorRepr(e), "acceptDial");
        splashFinished();
    }
}

void LoginDialComplete::splashFinished() {
    // The splash says it is finished from its own code: it goes once that has returned.
    if (splash_) splash_.release()->deleteLater();
    progress->setRange(0, 1);
    enableButtons();
    accept();
    Q_EMIT splashClosed();
}

// ---------------------------------------------------------------- the worker

void LoginDialComplete::runOffThread(std::function<std::function<void()>()> call) {
    const int generation = ++generation_;
    ++callsUnderWay_;
    setWaiting(true);
    // The connection is made to be shared by threads: its state under its own locks, each thread
    // its own HTTP session (the worker's goes when its thread ends), and the transport the worker
    // makes is used by the window's thread afterwards. The worker touches no widget: `this` is
    // only the receiver of the answer, which the destructor outlives by waiting for the call.
    worker_->start([this, generation, call = std::move(call)] {
        std::function<void()> answer;
        try {
            answer = call();
        } catch (...) {
            answer = [error = std::current_exception()] { std::rethrow_exception(error); };
        }
        QMetaObject::invokeMethod(
            this, [this, generation, answer = std::move(answer)] { answerCame(generation, answer); },
            Qt::QueuedConnection);
    });
}

void LoginDialComplete::answerCame(int generation, const std::function<void()>& answer) {
    --callsUnderWay_;
    struct Ended {
        LoginDialComplete& dialog;
        ~Ended() { Q_EMIT dialog.callEnded(); }
    } ended{*this};
    // An answer that comes after Back, Cancel or a newer click is dropped.
    if (generation != generation_) return;
    struct Waited {
        LoginDialComplete& dialog;
        ~Waited() { dialog.setWaiting(false); }
    } waited{*this};
    answer();
}

void LoginDialComplete::setWaiting(bool waiting) {
    waiting_ = waiting;
    enableButtons();
}

void LoginDialComplete::enableButtons() {
    const bool idle = !greeting();
    pushButton_next->setEnabled(idle && !waiting_);
    pushButton_ok->setEnabled(idle && !waiting_);
    pushButton_back->setEnabled(idle);
    pushButton_cancel->setEnabled(idle);
}

void LoginDialComplete::dropAnswer() {
    if (!waiting_) return;
    ++generation_;
    setWaiting(false);
    if (waitBox_) waitBox_->close();
    progress->setRange(0, 1);
}

void LoginDialComplete::previousPage() {
    // The Login is done and is accepted when its splash closes: Back waits for it.
    if (greeting()) return;
    dropAnswer();
    LoginDial::previousPage();
}

void LoginDialComplete::reject() {
    // The Login is done and is accepted when its splash closes: Cancel, Escape and closing the
    // window wait for it.
    if (greeting()) return;
    dropAnswer();
    LoginDial::reject();
}

void LoginDialComplete::cancelDial() { reject(); }

void LoginDialComplete::accept() { QDialog::accept(); }

// ---------------------------------------------------------------- RainbowMan

std::vector<std::string> RainbowMan::imagePlaces() {
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("src/images/rainbow_man.png"));
    return {beside.toStdString(), utils_odoo_conn::getImagePath("rainbow_man.png")};
}

RainbowMan::RainbowMan(QWidget* /*parent*/) : QSplashScreen() {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    const std::vector<std::string> places = imagePlaces();
    QPixmap picture;
    std::string searched;
    for (const auto& place : places) {
        if (place.empty()) continue;
        searched += (searched.empty() ? "" : ", ") + common::pycompat::repr(place);
        if (!QFileInfo::exists(qs(place))) continue;
        QPixmap candidate(qs(place));
        if (!candidate.isNull()) {
            picture = candidate;
            break;
        }
    }
    hasImage = !picture.isNull();
    if (hasImage)
        setPixmap(picture);
    else
        utils_odoo_conn::logWarning("rainbow_man.png was not found in " + searched + "; the login shows no splash",
                                    "RainbowMan.__init__");
}

void RainbowMan::show() {
    if (hasImage) QSplashScreen::show();
}

void RainbowMan::progress() {
    if (!hasImage) {
        Q_EMIT finished();
        return;
    }
    QTimer::singleShot(splashTime(), Qt::PreciseTimer, this, &RainbowMan::end);
}

void RainbowMan::end() {
    hide();
    close();
    Q_EMIT finished();
}

// ---------------------------------------------------------------- running the dialog

void setLoginDialogRunner(std::function<int(LoginDialComplete&)> runner) {
    loginDialogRunner() = std::move(runner);
}

int runLoginDialog(LoginDialComplete& dialog) {
    if (loginDialogRunner()) return loginDialogRunner()(dialog);
    return dialog.exec();
}

void setSplashTime(std::chrono::milliseconds time) { splashTime() = time; }

}  // namespace tabulo::login

// ---------------------------------------------------------------- the connector's dialog login

namespace tabulo {

namespace {

// Puts the connection back as it was before a dialog the user cancelled: a login made inside
// the dialog (silently at its start, or by the first click of a two-click Login) does not
// count, and no company the user did not choose is kept (cancel means cancel, asked for by issue 19).
void restoreConnection(rpc::RpcConnection& rpc, bool wasLogged, const rpc::ConnectionValues& before,
                       std::optional<int64_t> company) {
    if (!wasLogged) {
        rpc.logout();
        return;
    }
    if (!rpc.loginWithUser(before)) return;
    if (company) {
        try {
            rpc.updateCompany(common::Value(*company));
        } catch (const std::exception& e) {
            utils_odoo_conn::logWarning(std::string("Stored company not available: ") + e.what(), "loginWithDial");
        }
    }
}

}  // namespace

bool MainConnector::loginWithDial(const common::Value& context) {
    rpc::RpcConnection& rpc = rpc_connector();
    const bool wasLogged = rpc.userLogged();
    const rpc::ConnectionValues before = rpc.values();
    const std::optional<int64_t> company = rpc.companyId();
    auto dialog = login::LoginDialComplete::create(kDialogLoginType, common::Value::object(), app_name, this);
    const int result = login::runLoginDialog(*dialog);
    const bool touched = dialog->connectionTouched();
    // The dialog goes first: a login its worker still has under way (Cancel clicked while it
    // ran) ends before the connection is put back, and does not log in again after it.
    dialog.reset();
    if (result != QDialog::Accepted && touched)
        restoreConnection(rpc, wasLogged, before, company);
    if (!rpc.userLogged()) return false;
    emptyViewCache();
    if (context.is_object())
        for (const auto& [key, value] : context.items()) rpc.setContextValue(key, value);
    const common::Value lang = rpc.contextUser().value("lang", common::Value(nullptr));
    setActiveLanguage(lang.is_string() && !lang.get<std::string>().empty() ? lang.get<std::string>() : "en_US");
    loggedIn();  // what is asked once a login (issue 85)
    return true;
}

}  // namespace tabulo
