// The login dialogs offscreen: the base form's fields and pages, the two-page dialog against the
// test server (Next, Login, the company choice, failures, the stored login file), the
// connector's dialog login with its cancel, and the success splash. Tests drive the dialog's
// slots; nothing runs a blocking exec.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>

#include "connector_fixture.h"
#include "login_dialog_wait.h"
#include "tabulo/login/login.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/theme/theme.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/desktop.h"
#include "tabulo/views/form_obj.h"

namespace tabulo_test {
namespace {

using common::Value;
using tabulo::login::LoginDial;
using tabulo::login::LoginDialComplete;

std::string text(QLabel* label) { return label->text().toStdString(); }

// What a user sees of the dialog: page, shown buttons, status line.
struct DialogState {
    int page;
    bool next, back, ok;
};
DialogState stateOf(LoginDial& dialog) {
    return {dialog.stackedWidget->currentIndex(), !dialog.pushButton_next->isHidden(),
            !dialog.pushButton_back->isHidden(), !dialog.pushButton_ok->isHidden()};
}

// A loopback port nothing listens on: one the system just gave out and took back.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class LoginDialogTest : public ConnectorServerTest {
protected:
    void SetUp() override {
        ConnectorServerTest::SetUp();
        tabulo::login::setSplashTime(std::chrono::milliseconds(0));
    }
    void TearDown() override {
        tabulo::login::setLoginDialogRunner({});
        tabulo::login::setSplashTime(tabulo::login::SPLASH_TIME);
        tabulo::utils_odoo_conn::setImagesDirectory("");
        ConnectorServerTest::TearDown();
    }
    std::unique_ptr<LoginDialComplete> open(std::unique_ptr<tabulo::MainConnector>& connector) {
        return LoginDialComplete::create("secure-jsonrpc", Value::object(), "LarkTest", connector.get());
    }
    // Fills the server page and presses Next.
    static void next(LoginDialComplete& dialog, const std::string& type = "jsonrpc", int serverPort = 0,
                     const std::string& host = "127.0.0.1") {
        dialog.lineEdit_server->setText(QString::fromStdString(host));
        dialog.lineEdit_port->setText(QString::number(serverPort ? serverPort : port()));
        dialog.lineEdit_scheme->setText("http");
        dialog.comboBox_conn_type->setCurrentText(QString::fromStdString(type));
        dialog.pushButton_next->click();
        login_test::settle(dialog);
    }
    static void typeUser(LoginDialComplete& dialog, const std::string& user, const std::string& password) {
        dialog.lineEdit_username->setText(QString::fromStdString(user));
        Q_EMIT dialog.lineEdit_username->textEdited(dialog.lineEdit_username->text());
        dialog.lineEdit_password->setText(QString::fromStdString(password));
        Q_EMIT dialog.lineEdit_password->textEdited(dialog.lineEdit_password->text());
    }
    // Logs the administrator in from the server page, the company preselected: the dialog's result.
    static int logInAsAdmin(LoginDialComplete& dialog) {
        next(dialog);
        typeUser(dialog, "admin", kConnAdminPassword);
        dialog.pushButton_ok->click();
        login_test::settle(dialog);
        dialog.pushButton_ok->click();  // the company preselected
        login_test::settle(dialog);
        return dialog.result();
    }
    static Value storedFile() {
        std::ifstream in(tabulo::utils_odoo_conn::getLoginFile("LarkTest"));
        if (!in) return nullptr;
        return Value::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // A splash picture in the application's images folder, 40 by 30.
    void usePicture() {
        const std::string images = home->path() + "/images";
        std::filesystem::create_directories(images);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(QString::fromStdString(images + "/rainbow_man.png")));
        tabulo::utils_odoo_conn::setImagesDirectory(images);
    }
};

// The splash on screen, if one shows.
tabulo::login::RainbowMan* splashShown() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* splash = qobject_cast<tabulo::login::RainbowMan*>(window); splash && splash->isVisible()) return splash;
    return nullptr;
}

// Runs the event loop until `done` holds, `ms` milliseconds at most; whether it holds.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// ---------------------------------------------------------------- the base form

TEST_F(LoginDialogTest, BaseFormFieldsAndPages) {
    LoginDial dialog("xmlrpc", {"jsonrpc", "secure-jsonrpc", "xmlrpc", "secure-xmlrpc"});
    dialog.build();
    EXPECT_EQ(dialog.objectName(), "dialog_login");
    EXPECT_TRUE(dialog.label_company->isHidden());
    EXPECT_TRUE(dialog.comboBox_company->isHidden());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.progress->maximum(), 1);

    dialog.initFields(false, "pw", Value(8069), "http", "erp.example", "admin", "db2", Value::array({"db1", "db2"}));
    auto s = stateOf(dialog);
    EXPECT_EQ(s.page, 0);
    EXPECT_TRUE(s.next);
    EXPECT_FALSE(s.back || s.ok);
    EXPECT_EQ(dialog.lineEdit_port->text(), "8069");
    EXPECT_EQ(dialog.lineEdit_password->echoMode(), QLineEdit::Password);
    // Only the types a connection can be made with: no empty entry to choose by mistake.
    ASSERT_EQ(dialog.comboBox_conn_type->count(), 4);
    EXPECT_EQ(dialog.comboBox_conn_type->itemText(0), "jsonrpc");
    EXPECT_EQ(dialog.comboBox_conn_type->currentText(), "xmlrpc");
    EXPECT_EQ(dialog.comboBox_database->count(), 3);
    EXPECT_EQ(dialog.comboBox_database->currentText(), "db2");
    EXPECT_TRUE(dialog.comboBox_company->isHidden());

    dialog.initFields(true, "", Value("8069"), "https", "h", "u", "typed-db", nullptr);
    s = stateOf(dialog);
    EXPECT_EQ(s.page, 1);
    EXPECT_TRUE(s.back && s.ok);
    EXPECT_FALSE(s.next);
    EXPECT_EQ(dialog.comboBox_database->count(), 0);
    EXPECT_EQ(dialog.comboBox_database->currentText(), "typed-db");

    dialog.initFields(true, "", Value(""), "", "", "", "", Value::array({"db1"}));
    EXPECT_EQ(dialog.comboBox_database->currentIndex(), 0);
    EXPECT_EQ(dialog.comboBox_database->currentText(), "");

    dialog.previousPage();
    s = stateOf(dialog);
    EXPECT_EQ(s.page, 0);
    EXPECT_TRUE(s.next);
    EXPECT_FALSE(s.back || s.ok);
    dialog.transferDbInfoFromInterface();
    EXPECT_EQ(dialog.serverPort, "");
    EXPECT_EQ(dialog.connType, "xmlrpc");
}

TEST_F(LoginDialogTest, ConnectionTypeNotOfferedChoosesTheFirstOffered) {
    LoginDial offered("soap", {"jsonrpc", "xmlrpc"});
    offered.build();
    offered.initFields(false, "", Value(""), "", "", "", "", nullptr);
    offered.transferDbInfoFromInterface();
    EXPECT_EQ(offered.connType, "jsonrpc");

    LoginDial none("soap", {});
    none.build();
    none.initFields(false, "", Value(""), "", "", "", "", nullptr);
    EXPECT_EQ(none.comboBox_conn_type->count(), 0);
    none.transferDbInfoFromInterface();
    EXPECT_EQ(none.connType, "");
}

// The connection type, the context, the application name, then the connector, which has no
// dialog without it.
TEST_F(LoginDialogTest, ArgumentsComeTypeContextApplicationConnector) {
    EXPECT_THROW(LoginDialComplete::create(), std::invalid_argument);
    EXPECT_THROW(LoginDialComplete("jsonrpc", Value::object(), "LarkTest"), std::invalid_argument);
    auto connector = newConnector();
    auto dialog = LoginDialComplete::create("xmlrpc", Value{{"lang", "it_IT"}}, "LarkTest", connector.get());
    EXPECT_EQ(dialog->connType, "xmlrpc");
    EXPECT_EQ(dialog->app_name, "LarkTest");
    EXPECT_EQ(dialog->odooConnector, connector.get());
}

// The first start: the scheme the field shows is the one used, so that a user who fills the
// server, the port and the type reaches the database list without typing "http".
TEST_F(LoginDialogTest, FirstStartUsesTheSchemeItShows) {
    auto connector = newConnector();
    auto dialog = open(connector);
    EXPECT_EQ(dialog->lineEdit_scheme->text(), "http") << "the default is a value, not a placeholder";
    dialog->lineEdit_server->setText("127.0.0.1");
    dialog->lineEdit_port->setText(QString::number(port()));
    dialog->comboBox_conn_type->setCurrentText("jsonrpc");
    dialog->pushButton_next->click();
    login_test::settle(*dialog);
    ASSERT_EQ(stateOf(*dialog).page, 1);
    EXPECT_EQ(dialog->comboBox_database->count(), 2) << "the server's databases";
    EXPECT_TRUE(popups.empty());

    // A field emptied by the user still shows "http", and that is what is used.
    dialog->pushButton_back->click();
    dialog->lineEdit_scheme->clear();
    dialog->pushButton_next->click();
    login_test::settle(*dialog);
    EXPECT_EQ(dialog->comboBox_database->count(), 2);
    dialog->transferDbInfoFromInterface();
    EXPECT_EQ(dialog->scheme, "http");
}

// Enter in a field does what the page is for: Next on the server page, Login on the user page.
TEST_F(LoginDialogTest, EnterGoesOnFromEachPage) {
    auto connector = newConnector();
    auto dialog = open(connector);
    dialog->show();
    dialog->lineEdit_server->setText("127.0.0.1");
    dialog->lineEdit_port->setText(QString::number(port()));
    dialog->comboBox_conn_type->setCurrentText("jsonrpc");
    const auto enter = [](QWidget* in) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(in, &key);
    };
    enter(dialog->lineEdit_port);
    login_test::settle(*dialog);
    ASSERT_EQ(stateOf(*dialog).page, 1) << "Enter pressed Next";
    typeUser(*dialog, "designer", "pw-designer");
    enter(dialog->lineEdit_password);
    login_test::settle(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << "Enter pressed Login";
    EXPECT_TRUE(connector->userLogged());
}

// A failed Login says why in a status line that wraps: the dialog keeps its width and its place
// on the screen, and shows the whole text, however many lines it takes. A server that went away
// after Next is no fault of the login and the password: they are not marked.
TEST_F(LoginDialogTest, AFailedLoginKeepsTheDialogsSizeAndPlace) {
    auto connector = newConnector();
    auto dialog = open(connector);
    dialog->move(300, 200);
    dialog->show();
    QCoreApplication::processEvents();
    next(*dialog, "jsonrpc");
    dialog->lineEdit_port->setText(QString::number(closedPort()));
    const QRect before = dialog->geometry();
    dialog->comboBox_database->setEditText("larkspan");
    typeUser(*dialog, "admin", kConnAdminPassword);
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    QCoreApplication::processEvents();
    ASSERT_GT(text(dialog->label_status).size(), 60u) << "the network's words, a long sentence";
    EXPECT_TRUE(dialog->label_status->wordWrap());
    EXPECT_LE(dialog->width(), before.width() + 40) << "the dialog does not widen with the message";
    EXPECT_EQ(dialog->pos(), before.topLeft());
    // Every line of the text in sight: the line is as tall as its wrapped text.
    EXPECT_GE(dialog->label_status->height(), dialog->label_status->heightForWidth(dialog->label_status->width()))
        << text(dialog->label_status);
    EXPECT_LE(dialog->label_status->mapTo(dialog.get(), QPoint(0, dialog->label_status->height())).y(),
              dialog->height());
    EXPECT_EQ(dialog->lineEdit_password->styleSheet(),
              QString::fromStdString(tabulo::utils_odoo_conn::constants::LOGIN_LINEEDIT_STYLE));
    EXPECT_EQ(dialog->lineEdit_username->styleSheet(),
              QString::fromStdString(tabulo::utils_odoo_conn::constants::LOGIN_LINEEDIT_STYLE));
}

// ---------------------------------------------------------------- opening

TEST_F(LoginDialogTest, FirstStartOpensOnTheServerPageWithTheSecureType) {
    auto connector = newConnector();
    auto dialog = open(connector);
    EXPECT_EQ(stateOf(*dialog).page, 0);
    EXPECT_TRUE(dialog->label_status->isHidden());
    EXPECT_EQ(dialog->comboBox_conn_type->currentText(), "secure-jsonrpc");
    EXPECT_EQ(logs->matching("WARNING|").size() >= 1, true);
    EXPECT_EQ(logs->matching("User not logged reading from stored file").size(), 1u);
    EXPECT_FALSE(connector->userLogged());
    // The silent login is tried with the empty values a missing file gives, and says so as every
    // login of the dialog does, before it fails on the empty connection type.
    const auto tried = logs->matching("[loginWithUserDial] \n");
    ASSERT_EQ(tried.size(), 1u);
    EXPECT_EQ(tried[0].rfind("INFO|", 0), 0u);
    for (const char* line : {"Try login with settings:", "database= ''", "user= ''", "connection type=''"})
        EXPECT_NE(tried[0].find(line), std::string::npos) << line;
    EXPECT_EQ(logs->matching("Unable to get login information from file").size(), 1u);
}

TEST_F(LoginDialogTest, OpeningLoggedInShowsTheLiveLoginAndCompany) {
    auto connector = loggedConnector();
    connector->updateCompany(2);
    auto dialog = open(connector);
    const auto s = stateOf(*dialog);
    EXPECT_EQ(s.page, 1);
    EXPECT_TRUE(s.ok && s.back);
    EXPECT_EQ(text(dialog->label_status), "User Already Logged!");
    EXPECT_EQ(dialog->lineEdit_username->text(), "admin");
    EXPECT_EQ(dialog->comboBox_database->currentText(), "larkspan");
    EXPECT_FALSE(dialog->comboBox_company->isHidden());
    EXPECT_EQ(dialog->comboBox_company->currentData().toLongLong(), 2);
    EXPECT_EQ(dialog->comboBox_company->count(), 3);
}

TEST_F(LoginDialogTest, SilentLoginFromTheStoredFileAndItsUnavailableCompany) {
    storeLogin("admin", kConnAdminPassword, 99);
    auto connector = newConnector();
    auto dialog = open(connector);
    EXPECT_TRUE(connector->userLogged());
    EXPECT_EQ(stateOf(*dialog).page, 1);
    EXPECT_EQ(text(dialog->label_status), "User Already Logged!");
    EXPECT_EQ(logs->matching("WARNING|").size() >= 1, true);
    EXPECT_EQ(logs->matching("Stored company not available: The user 'admin' has no company 99").size(), 1u);
    EXPECT_EQ(connector->companyId(), 1);
    EXPECT_EQ(dialog->comboBox_company->currentData().toLongLong(), 1);
    // The password is not written into the log.
    for (const auto& line : logs->lines()) EXPECT_EQ(line.find(kConnAdminPassword), std::string::npos) << line;
}

// ---------------------------------------------------------------- Next

TEST_F(LoginDialogTest, NextListsTheDatabasesAndPutsTheStoredValuesBack) {
    storeLogin("admin", "wrong-so-no-silent-login");
    auto connector = newConnector();
    auto dialog = open(connector);
    ASSERT_EQ(stateOf(*dialog).page, 0);
    next(*dialog);
    const auto s = stateOf(*dialog);
    EXPECT_EQ(s.page, 1);
    EXPECT_TRUE(s.ok && s.back);
    EXPECT_FALSE(dialog->comboBox_database->isEditable());
    EXPECT_EQ(dialog->comboBox_database->count(), 2);
    EXPECT_EQ(dialog->comboBox_database->currentText(), "larkspan");
    EXPECT_EQ(dialog->lineEdit_username->text(), "admin");
    EXPECT_EQ(dialog->lineEdit_password->text(), "wrong-so-no-silent-login");
}

TEST_F(LoginDialogTest, NextToAnotherServerNeverOffersTheStoredPassword) {
    storeLogin("admin", "wrong-so-no-silent-login");
    auto connector = newConnector();
    auto dialog = open(connector);
    // The same server under another spelling of its address is another address too.
    next(*dialog, "jsonrpc", port(), "localhost");
    EXPECT_EQ(stateOf(*dialog).page, 1);
    EXPECT_TRUE(dialog->lineEdit_password->text().isEmpty());
    EXPECT_EQ(dialog->lineEdit_username->text(), "admin");

    // Back to the stored server: the password is gone for good, the user types it.
    dialog->pushButton_back->click();
    next(*dialog);
    EXPECT_TRUE(dialog->lineEdit_password->text().isEmpty());
}

TEST_F(LoginDialogTest, NextAgainstAServerThatListsNoDatabases) {
    server().configure({{"db_list", false}});
    storeLogin("admin", "wrong-so-no-silent-login");
    std::filesystem::remove(tabulo::utils_odoo_conn::getLoginFile("LarkTest"));
    tabulo::utils_odoo_conn::writeToFile("typed-db", "admin", "x", "127.0.0.1", port(), "http", "jsonrpc",
                                         Value::array(), "LarkTest");
    auto connector = newConnector();
    auto dialog = open(connector);
    next(*dialog);
    EXPECT_EQ(stateOf(*dialog).page, 1);
    EXPECT_TRUE(dialog->comboBox_database->isEditable());
    EXPECT_EQ(dialog->comboBox_database->count(), 0);
    EXPECT_EQ(dialog->comboBox_database->lineEdit()->placeholderText(), "Enter the database name");
    EXPECT_EQ(dialog->comboBox_database->currentText(), "typed-db");
}

TEST_F(LoginDialogTest, NextFailureIsShownAndKeepsTheServerPage) {
    auto connector = newConnector();
    // No type to choose: the one type a user can no longer type, an empty one, reaches Next.
    connector->rpc_connector().availableConnTypes.clear();
    auto dialog = open(connector);
    next(*dialog, "");
    EXPECT_EQ(stateOf(*dialog).page, 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("Missing value connectionType for initConnection function"), std::string::npos);
}

// ---------------------------------------------------------------- Login

TEST_F(LoginDialogTest, SingleCompanyUserCompletesOnTheFirstClick) {
    auto connector = newConnector();
    auto dialog = open(connector);
    next(*dialog);
    typeUser(*dialog, "designer", "pw-designer");
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(text(dialog->label_status), "User Logged");
    EXPECT_TRUE(dialog->comboBox_company->isHidden());
    EXPECT_EQ(dialog->progress->maximum(), 1);
    const Value stored = storedFile();
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored["user_name"], "designer");
    EXPECT_EQ(stored["conn_type"], "jsonrpc");
    EXPECT_EQ(stored["db_list"], Value::array({"larkspan", "archive"}));
    EXPECT_EQ(logs->matching("rainbow_man.png was not found in ").size(), 1u);
}

TEST_F(LoginDialogTest, MultiCompanyUserChoosesOnASecondClick) {
    storeLogin("admin", "wrong-so-no-silent-login", 3);
    auto connector = newConnector();
    auto dialog = open(connector);
    next(*dialog);
    typeUser(*dialog, "admin", kConnAdminPassword);
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(text(dialog->label_status), "Select the company");
    EXPECT_FALSE(dialog->comboBox_company->isHidden());
    EXPECT_FALSE(dialog->label_company->isHidden()) << "the box shows with its label";
    EXPECT_EQ(text(dialog->label_company), "Company");
    EXPECT_EQ(dialog->comboBox_company->currentData().toLongLong(), 3);  // the stored one
    EXPECT_TRUE(connector->userLogged());
    EXPECT_EQ(storedFile()["user_pass"].is_string(), true);
    EXPECT_EQ(storedFile()["company_id"], 3);  // not written yet: still the old file

    dialog->comboBox_company->setCurrentIndex(dialog->comboBox_company->findData(2));
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(connector->companyId(), 2);
    EXPECT_EQ(storedFile()["company_id"], 2);
}

TEST_F(LoginDialogTest, EditingAfterTheCompanyQuestionAsksAgain) {
    auto connector = newConnector();
    auto dialog = open(connector);
    next(*dialog);
    typeUser(*dialog, "admin", kConnAdminPassword);
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    ASSERT_FALSE(dialog->comboBox_company->isHidden());
    typeUser(*dialog, "admin", kConnAdminPassword);
    EXPECT_TRUE(dialog->comboBox_company->isHidden());
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    EXPECT_EQ(text(dialog->label_status), "Select the company");
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, WrongPasswordMarksTheFieldsAndASuccessClearsThem) {
    auto connector = newConnector();
    auto dialog = open(connector);
    next(*dialog);
    typeUser(*dialog, "designer", "wrong");
    // The failure and its traceback go to the log, not to the standard output: the library
    // prints nothing there.
    std::ostringstream printed;
    std::streambuf* const console = std::cout.rdbuf(printed.rdbuf());
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    std::cout.rdbuf(console);
    EXPECT_EQ(printed.str().find("exception ::"), std::string::npos) << printed.str();
    // The log holds the same plain traceback text, not its HTML form.
    const auto logged = logs->matching("ERROR|");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("[acceptDial] Traceback (most recent call last):\n"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("Bad Username or Password!"), std::string::npos) << logged[0];
    EXPECT_EQ(logged[0].find('<'), std::string::npos) << logged[0];
    EXPECT_EQ(text(dialog->label_status), "Bad Username or Password!");
    EXPECT_EQ(dialog->label_status->styleSheet(), "color: red;");
    const QString red = QString::fromStdString(tabulo::utils_odoo_conn::constants::LOGIN_LINEEDIT_STYLE +
                                               tabulo::utils_odoo_conn::constants::BACKGROUND_RED() +
                                               "color: #ffffff;");
    EXPECT_EQ(dialog->lineEdit_password->styleSheet(), red);
    EXPECT_EQ(dialog->progress->maximum(), 1);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(storedFile().is_null());

    typeUser(*dialog, "designer", "pw-designer");
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->lineEdit_password->styleSheet(),
              QString::fromStdString(tabulo::utils_odoo_conn::constants::LOGIN_LINEEDIT_STYLE));
}

// ---------------------------------------------------------------- the server's answers

// Next and Login wait for the server off the window's thread: both buttons are disabled
// meanwhile, and a second click, Enter or the handler called again starts nothing.
TEST_F(LoginDialogTest, ASecondClickWhileTheFirstIsUnderWayStartsNothing) {
    auto connector = newConnector();
    auto dialog = open(connector);
    dialog->show();
    const auto sent = [&](std::initializer_list<const char*> methods) {
        int count = 0;
        for (const auto& request : server().requests())
            for (const char* method : methods) count += request.value("method", "") == method;
        return count;
    };
    const auto enter = [](QWidget* in) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(in, &key);
    };
    server().addRule({{"match", {{"service", "db"}, {"method", "list"}}}, {"action", "delay"}, {"seconds", 0.5}});
    const Value login{{"method__in", Value::array({"login", "authenticate"})}};
    server().addRule({{"match", login}, {"action", "delay"}, {"seconds", 0.5}});
    dialog->lineEdit_server->setText("127.0.0.1");
    dialog->lineEdit_port->setText(QString::number(port()));
    dialog->comboBox_conn_type->setCurrentText("jsonrpc");
    server().clearLog();
    dialog->pushButton_next->click();
    EXPECT_TRUE(dialog->waitingForServer());
    EXPECT_FALSE(dialog->pushButton_next->isEnabled());
    dialog->pushButton_next->click();
    enter(dialog->lineEdit_port);
    dialog->nextPage();
    ASSERT_TRUE(login_test::settle(*dialog));
    EXPECT_EQ(sent({"list"}), 1);
    ASSERT_EQ(stateOf(*dialog).page, 1);
    EXPECT_EQ(dialog->comboBox_database->count(), 2);
    EXPECT_TRUE(dialog->pushButton_ok->isEnabled());

    typeUser(*dialog, "designer", "pw-designer");
    server().clearLog();
    dialog->pushButton_ok->click();
    EXPECT_FALSE(dialog->pushButton_ok->isEnabled());
    EXPECT_EQ(dialog->progress->maximum(), 0) << "the busy bar";
    dialog->pushButton_ok->click();
    enter(dialog->lineEdit_password);
    dialog->acceptDial();
    ASSERT_TRUE(login_test::settle(*dialog));
    EXPECT_EQ(sent({"login", "authenticate"}), 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(connector->userLogged());
}

// An answer that comes after Back or Cancel is dropped: Back leaves the server page as the
// user left it, and a Cancel leaves the connection and the stored login as they were, even when
// the login it interrupted succeeds on the server afterwards.
TEST_F(LoginDialogTest, AnAnswerAfterBackOrCancelIsDropped) {
    const Value login{{"method__in", Value::array({"login", "authenticate"})}};
    const Value slowLogin{{"match", login}, {"action", "delay"}, {"seconds", 0.8}};
    {
        auto connector = newConnector();
        auto dialog = open(connector);
        next(*dialog);
        typeUser(*dialog, "designer", "pw-designer");
        server().addRule(slowLogin);
        dialog->pushButton_ok->click();
        dialog->pushButton_back->click();
        EXPECT_TRUE(dialog->pushButton_next->isEnabled()) << "the server page is the user's again at once";
        EXPECT_EQ(dialog->progress->maximum(), 1);
        ASSERT_TRUE(login_test::settle(*dialog));
        EXPECT_EQ(stateOf(*dialog).page, 0);
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_NE(text(dialog->label_status), "User Logged");
        EXPECT_TRUE(storedFile().is_null());
    }
    server().reset();
    auto connector = newConnector();
    tabulo::login::setLoginDialogRunner([&](LoginDialComplete& dialog) {
        next(dialog);
        typeUser(dialog, "designer", "pw-designer");
        server().addRule(slowLogin);
        dialog.pushButton_ok->click();
        dialog.pushButton_cancel->click();
        return dialog.result();
    });
    EXPECT_FALSE(connector->loginWithDial());
    EXPECT_FALSE(connector->userLogged());
    EXPECT_TRUE(storedFile().is_null());
}

// A server that is down and one that answers too late: the user is told of the network, over
// either transport, never that the password was wrong.
TEST_F(LoginDialogTest, NetworkFailuresAtLoginAreReportedAsSuch) {
    struct Case {
        const char* name;
        bool slow;
    };
    for (const Case c : {Case{"closed port", false}, Case{"time-out", true}}) {
        for (const std::string type : {"jsonrpc", "xmlrpc"}) {
            SCOPED_TRACE(std::string(c.name) + " " + type);
            auto connector = newConnector();
            auto dialog = open(connector);
            if (c.slow) {
                server().addRule({{"match", {{"method", "login"}}}, {"action", "delay"}, {"seconds", 2.0}, {"times", 1}});
                connector->rpc_connector().timeouts = tabulo::rpc::Timeouts{0.5, 0.5, 0.5};
            }
            next(*dialog, type);
            ASSERT_EQ(stateOf(*dialog).page, 1);
            // The server goes away between Next and Login.
            if (!c.slow) dialog->lineEdit_port->setText(QString::number(closedPort()));
            dialog->comboBox_database->setEditText("larkspan");
            typeUser(*dialog, "admin", kConnAdminPassword);
            dialog->pushButton_ok->click();
            login_test::settle(*dialog);
            const std::string status = text(dialog->label_status);
            EXPECT_NE(status, "Bad Username or Password!");
            EXPECT_FALSE(status.empty());
            EXPECT_EQ(dialog->label_status->styleSheet(), "color: red;");
            EXPECT_EQ(dialog->lineEdit_password->styleSheet(),
                      QString::fromStdString(tabulo::utils_odoo_conn::constants::LOGIN_LINEEDIT_STYLE))
                << "the password is not blamed";
            EXPECT_EQ(dialog->lineEdit_username->styleSheet(),
                      QString::fromStdString(tabulo::utils_odoo_conn::constants::LOGIN_LINEEDIT_STYLE));
            EXPECT_EQ(dialog->progress->maximum(), 1);
            EXPECT_FALSE(connector->userLogged());
        }
    }
}

// The server page says at once when the scheme shown is not the one the connection type uses:
// a secure type always connects over https. Nothing is changed for the user.
TEST_F(LoginDialogTest, TheServerPageSaysWhenTypeAndSchemeDisagree) {
    struct Case {
        const char* type;
        const char* scheme;
        bool disagree;
    };
    auto connector = newConnector();
    auto dialog = open(connector);
    for (const Case c : {Case{"secure-jsonrpc", "http", true}, Case{"secure-xmlrpc", "", true},
                         Case{"secure-jsonrpc", "HTTPS", false}, Case{"jsonrpc", "http", false},
                         Case{"secure-xmlrpc", "https", false}}) {
        SCOPED_TRACE(std::string(c.type) + " over '" + c.scheme + "'");
        dialog->lineEdit_scheme->setText(c.scheme);
        dialog->comboBox_conn_type->setCurrentText(c.type);
        EXPECT_EQ(!dialog->label_server_status->isHidden(), c.disagree);
        EXPECT_EQ(dialog->comboBox_conn_type->currentText(), c.type) << "the type stays as chosen";
        EXPECT_EQ(dialog->lineEdit_scheme->text(), c.scheme) << "the scheme stays as typed";
        if (c.disagree) {
            const std::string note = text(dialog->label_server_status);
            EXPECT_NE(note.find(std::string("Connection Type ") + c.type + " always connects over https"),
                      std::string::npos)
                << note;
            EXPECT_NE(note.find("choose " + std::string(c.type).substr(7)), std::string::npos) << note;
        }
    }
}

// A type the user picks brings its scheme along: the page says nothing and keeps its height; a
// scheme the user typed stays as typed. The window is titled by what it is for.
TEST_F(LoginDialogTest, APickedTypeBringsItsSchemeAndThePageKeepsItsHeight) {
    auto connector = newConnector();
    auto dialog = open(connector);
    EXPECT_EQ(dialog->windowTitle(), "Log in to Odoo");
    dialog->show();
    QComboBox* type = dialog->comboBox_conn_type;
    const auto pick = [type](const QString& name) {
        type->setCurrentText(name);
        Q_EMIT type->activated(type->currentIndex());
        QApplication::processEvents();
    };
    // A plain type over http, as a new user's dialog offers it.
    dialog->lineEdit_scheme->setText("http");
    type->setCurrentText("jsonrpc");
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
    ASSERT_TRUE(dialog->label_server_status->isHidden());
    const int height = dialog->height();
    std::vector<std::string> schemes;
    for (const char* name : {"secure-jsonrpc", "jsonrpc", "secure-xmlrpc"}) {
        pick(name);
        schemes.push_back(dialog->lineEdit_scheme->text().toStdString());
        EXPECT_TRUE(dialog->label_server_status->isHidden()) << name << ": " << text(dialog->label_server_status);
        EXPECT_EQ(dialog->height(), height) << name;
    }
    EXPECT_EQ(schemes, (std::vector<std::string>{"https", "http", "https"}));
    // A scheme typed by the user is the user's: a plain type picked then leaves it.
    dialog->lineEdit_scheme->setText("https");
    Q_EMIT dialog->lineEdit_scheme->textEdited("https");
    pick("jsonrpc");
    EXPECT_EQ(dialog->lineEdit_scheme->text(), "https");
}

// A plain type over https is a TLS connection too: the server page says so, and that the secure
// type is the one for https; the plain type over http and the secure one over https say nothing.
TEST_F(LoginDialogTest, APlainTypeOverHttpsIsSaidToBeTlsTooWithTheSecureTypeToChoose) {
    auto connector = newConnector();
    auto dialog = open(connector);
    struct Case {
        const char* type;
        const char* scheme;
        const char* note;
    };
    for (const Case c : {Case{"jsonrpc", "https", "Scheme https with Connection Type jsonrpc is a TLS connection too; "
                                                  "for https choose secure-jsonrpc, which never sends over plain HTTP."},
                         Case{"xmlrpc", "HTTPS", "Scheme https with Connection Type xmlrpc is a TLS connection too; "
                                                 "for https choose secure-xmlrpc, which never sends over plain HTTP."},
                         Case{"jsonrpc", "http", ""}, Case{"secure-jsonrpc", "https", ""}}) {
        SCOPED_TRACE(std::string(c.type) + " over " + c.scheme);
        dialog->lineEdit_scheme->setText(c.scheme);
        dialog->comboBox_conn_type->setCurrentText(c.type);
        EXPECT_EQ(text(dialog->label_server_status), c.note);
        EXPECT_EQ(dialog->label_server_status->isHidden(), std::string(c.note).empty());
        EXPECT_EQ(dialog->comboBox_conn_type->currentText(), c.type) << "nothing is chosen for the user";
    }
}

// The connection type is chosen from the list, never typed: keys pressed on it choose among the
// types offered, and what the dialog hands on is always one of them. Its list's highlight is the
// palette's selection, not the red of a warning.
TEST_F(LoginDialogTest, TheConnectionTypeIsAChoiceAmongTheOfferedTypes) {
    auto connector = newConnector();
    auto dialog = open(connector);
    dialog->show();
    QComboBox* type = dialog->comboBox_conn_type;
    EXPECT_FALSE(type->isEditable());
    EXPECT_EQ(type->lineEdit(), nullptr);
    const QStringList offered{"jsonrpc", "secure-jsonrpc", "xmlrpc", "secure-xmlrpc"};
    type->setFocus();
    for (const QString& keys : {QString("json"), QString("x"), QString("zzz")}) {
        for (const QChar key : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
            QApplication::sendEvent(type, &press);
        }
        dialog->transferDbInfoFromInterface();
        EXPECT_TRUE(offered.contains(QString::fromStdString(dialog->connType))) << dialog->connType;
    }
    // The entry under the pointer, as the open list draws it, in each of the dialog's lists.
    const QString highlight = QColor(QString::fromStdString(tabulo::theme::colour("selection"))).name();
    dialog->comboBox_database->addItems({"larkspan", "archive"});
    for (QComboBox* combo : {type, dialog->comboBox_database}) {
        SCOPED_TRACE(combo->objectName().toStdString());
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        const QModelIndex hovered = list->model()->index(1, 0);
        list->selectionModel()->setCurrentIndex(hovered, QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
        const QImage drawn = list->grab().toImage();
        const QRect row = list->visualRect(hovered);
        // Beside the entry's text, the selection's colour (the style may shade it a little).
        const QColor seen = drawn.pixelColor(row.left() + row.width() * 3 / 4, row.center().y());
        const QColor wanted(highlight);
        EXPECT_LE(std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                      std::abs(seen.blue() - wanted.blue()),
                  12)
            << seen.name().toStdString() << " drawn, " << highlight.toStdString() << " wanted";
        combo->hidePopup();
    }
}

// After Back the server page's rows stand where they stood before, whatever height a failed
// Login's lines lent the dialog: a click aimed at the Port lands in the Port. And the user page
// opened again chooses the password it holds whole, so that typing replaces it.
TEST_F(LoginDialogTest, BackKeepsTheServerRowsInPlaceAndTheUserPageChoosesTheHeldPassword) {
    auto connector = newConnector();
    auto dialog = open(connector);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    QCoreApplication::processEvents();
    const auto rows = [&] {
        std::vector<int> tops;
        for (QWidget* field : std::initializer_list<QWidget*>{dialog->lineEdit_scheme, dialog->lineEdit_server,
                                                              dialog->lineEdit_port, dialog->comboBox_conn_type})
            tops.push_back(field->mapTo(dialog.get(), QPoint(0, 0)).y());
        return tops;
    };
    next(*dialog);
    const std::vector<int> before = [&] {
        dialog->pushButton_back->click();
        QCoreApplication::processEvents();
        return rows();
    }();
    const int low = dialog->height();
    next(*dialog);
    typeUser(*dialog, "designer", "wrong");
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialog->label_status->isHidden());
    dialog->pushButton_back->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(stateOf(*dialog).page, 0);
    EXPECT_GT(dialog->height(), low) << "the taller dialog this is about";
    EXPECT_EQ(rows(), before);

    next(*dialog);
    ASSERT_EQ(dialog->focusWidget(), dialog->lineEdit_password);
    EXPECT_EQ(dialog->lineEdit_password->selectedText(), "wrong") << "the held password chosen whole";
    for (const QChar key : QString("pw-designer")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
        QApplication::sendEvent(dialog->lineEdit_password, &press);
    }
    EXPECT_EQ(dialog->lineEdit_password->text(), "pw-designer") << "typing replaced it";
}

// A new user's dialog (nothing stored) offers a type that agrees with the scheme it shows, so
// that the defaults and a plain server's address reach the databases and the login.
TEST_F(LoginDialogTest, TheFirstLoginsDefaultsAgreeAndConnectToAPlainServer) {
    auto connector = newConnector();
    std::string type, scheme;
    bool noted = true;
    int page = -1;
    tabulo::login::setLoginDialogRunner([&](LoginDialComplete& dialog) {
        type = dialog.comboBox_conn_type->currentText().toStdString();
        scheme = dialog.lineEdit_scheme->text().toStdString();
        noted = !dialog.label_server_status->isHidden();
        dialog.lineEdit_server->setText("127.0.0.1");
        dialog.lineEdit_port->setText(QString::number(port()));
        dialog.pushButton_next->click();
        login_test::settle(dialog);
        page = dialog.stackedWidget->currentIndex();
        typeUser(dialog, "designer", "pw-designer");
        dialog.pushButton_ok->click();
        login_test::settle(dialog);
        return dialog.result();
    });
    EXPECT_TRUE(connector->loginWithDial());
    EXPECT_EQ(type, "jsonrpc");
    EXPECT_EQ(scheme, "http");
    EXPECT_FALSE(noted) << "nothing to say about the defaults";
    EXPECT_EQ(page, 1);
    EXPECT_TRUE(connector->userLogged());
}

// Next says at once that the server cannot be reached, on the server page where the port or
// the scheme is mended, instead of an empty list of databases; a secure type against a server
// that answers plain HTTP is told as such.
TEST_F(LoginDialogTest, NextSaysAtOnceWhenTheServerCannotBeReached) {
    struct Case {
        const char* name;
        const char* type;
        bool closed;
        const char* words;
    };
    for (const Case c : {Case{"closed port", "jsonrpc", true, "Couldn't connect to server"},
                         Case{"closed port, XML-RPC", "xmlrpc", true, "Couldn't connect to server"},
                         Case{"secure type, plain server", "secure-jsonrpc", false,
                              "The server answers plain HTTP: choose http / jsonrpc"},
                         Case{"secure XML-RPC, plain server", "secure-xmlrpc", false,
                              "The server answers plain HTTP: choose http / xmlrpc"}}) {
        SCOPED_TRACE(c.name);
        auto connector = newConnector();
        auto dialog = open(connector);
        dialog->show();
        const int height = dialog->height();
        next(*dialog, c.type, c.closed ? closedPort() : 0);
        EXPECT_EQ(stateOf(*dialog).page, 0) << "the server page stays";
        EXPECT_GE(dialog->label_server_status->height(),
                  dialog->label_server_status->heightForWidth(dialog->label_server_status->width()))
            << "the whole text in sight";
        EXPECT_TRUE(stateOf(*dialog).next);
        const std::string status = text(dialog->label_server_status);
        EXPECT_FALSE(dialog->label_server_status->isHidden());
        EXPECT_EQ(status.rfind("The server cannot be reached. ", 0), 0u) << status;
        EXPECT_NE(status.find(c.words), std::string::npos) << status;
        EXPECT_EQ(dialog->label_server_status->styleSheet(), "color: red;");
        EXPECT_TRUE(popups.empty());
        // Mended, the next Next lists the databases.
        dialog->lineEdit_port->setText(QString::number(port()));
        Q_EMIT dialog->lineEdit_port->textEdited(dialog->lineEdit_port->text());
        next(*dialog, std::string(c.type).rfind("secure-", 0) == 0 ? std::string(c.type).substr(7) : c.type);
        EXPECT_EQ(stateOf(*dialog).page, 1);
        EXPECT_EQ(dialog->comboBox_database->count(), 2);
        EXPECT_LE(dialog->height(), height) << "the height lent to the failure is given back";
    }
}

// A stored login whose database is gone says so when the dialog comes back, and again when the
// server's list does not hold it.
TEST_F(LoginDialogTest, AStoredDatabaseThatIsGoneIsSaid) {
    tabulo::utils_odoo_conn::writeToFile("gone-db", "designer", "pw-designer", "127.0.0.1", port(), "http", "jsonrpc",
                                         Value::array({"gone-db"}), "LarkTest");
    auto connector = newConnector();
    auto dialog = open(connector);
    dialog->show();
    EXPECT_FALSE(connector->userLogged());
    EXPECT_EQ(stateOf(*dialog).page, 0);
    const std::string opening = text(dialog->label_server_status);
    EXPECT_FALSE(dialog->label_server_status->isHidden());
    EXPECT_NE(opening.find("The database \"gone-db\" does not exist"), std::string::npos) << opening;
    next(*dialog);
    ASSERT_EQ(stateOf(*dialog).page, 1);
    EXPECT_EQ(text(dialog->label_status),
              "The database \"gone-db\" is not on this server any more: choose one of its databases.");
    EXPECT_FALSE(dialog->label_status->isHidden());
    EXPECT_EQ(dialog->comboBox_database->currentText(), "larkspan");
}

// After Next, typing goes on in the user page: the first field still empty has the focus.
TEST_F(LoginDialogTest, NextLeavesAFocusedFieldOnTheUserPage) {
    auto connector = newConnector();
    auto dialog = open(connector);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    dialog->lineEdit_port->setFocus();
    next(*dialog);
    ASSERT_EQ(stateOf(*dialog).page, 1);
    EXPECT_EQ(dialog->focusWidget(), dialog->lineEdit_username);
    // Typed later, the password field takes it once the login is there.
    dialog->lineEdit_username->setText("designer");
    dialog->pushButton_back->click();
    next(*dialog);
    EXPECT_EQ(dialog->focusWidget(), dialog->lineEdit_password);
}

// ---------------------------------------------------------------- the connector's dialog login

TEST_F(LoginDialogTest, DialogLoginMergesTheContextAndTakesTheUsersLanguage) {
    auto connector = newConnector();
    tabulo::login::setLoginDialogRunner([&](LoginDialComplete& dialog) { return logInAsAdmin(dialog); });
    EXPECT_TRUE(connector->loginWithDial(Value{{"fennix", true}}));
    EXPECT_EQ(connector->activeLanguage(), "it_IT");
    EXPECT_EQ(connector->companyId(), 1);
    server().clearLog();
    connector->rpc_connector().search("res.partner", Value::array());
    EXPECT_EQ(calls("search")[0]["model_kwargs"]["context"]["fennix"], true);
}

TEST_F(LoginDialogTest, CancelAfterTheFirstClickDoesNotCount) {
    auto connector = newConnector();
    tabulo::login::setLoginDialogRunner([&](LoginDialComplete& dialog) {
        next(dialog);
        typeUser(dialog, "admin", kConnAdminPassword);
        dialog.pushButton_ok->click();
        login_test::settle(dialog);
        EXPECT_TRUE(connector->userLogged());  // the first click logged in
        dialog.pushButton_cancel->click();
        return dialog.result();
    });
    EXPECT_FALSE(connector->loginWithDial());
    EXPECT_FALSE(connector->userLogged());
    EXPECT_TRUE(storedFile().is_null());
}

TEST_F(LoginDialogTest, CancelAfterASilentLoginDoesNotCount) {
    storeLogin("admin", kConnAdminPassword, 2);
    auto connector = newConnector();
    tabulo::login::setLoginDialogRunner([&](LoginDialComplete& dialog) {
        EXPECT_EQ(text(dialog.label_status), "User Already Logged!");
        dialog.pushButton_cancel->click();
        return dialog.result();
    });
    EXPECT_FALSE(connector->loginWithDial());
    EXPECT_FALSE(connector->userLogged());
}

TEST_F(LoginDialogTest, CancelKeepsTheLoginAndCompanyTheConnectorHadBefore) {
    auto connector = loggedConnector();
    connector->updateCompany(3);
    std::unique_ptr<QWidget> form(connector->initFormViewObj("res.partner"));
    tabulo::login::setLoginDialogRunner([&](LoginDialComplete& dialog) {
        typeUser(dialog, "admin", kConnAdminPassword);
        dialog.pushButton_ok->click();  // a first click: logged in again, in the default company
        login_test::settle(dialog);
        EXPECT_EQ(connector->companyId(), 1);
        dialog.pushButton_cancel->click();
        return dialog.result();
    });
    EXPECT_TRUE(connector->loginWithDial(Value{{"fennix", true}}));
    EXPECT_TRUE(connector->userLogged());
    EXPECT_EQ(connector->companyId(), 3);
    EXPECT_TRUE(connector->loadedViews.empty());
    EXPECT_EQ(connector->rpc_connector().contextUser()["fennix"], true);
}

// A stored login file cut short, of garbage or empty opens the dialog all the same, on the
// server page with what it could not read (before, the error stopped the dialog before it
// opened, and the tray's click and its Login showed nothing at all); a login through it writes
// the file anew.
TEST_F(LoginDialogTest, AnUnreadableStoredFileOpensTheDialogSaysSoAndIsWrittenAnew) {
    const std::string file = tabulo::utils_odoo_conn::getLoginFile("LarkTest");
    for (const std::string& contents : {std::string("{\"db_name\": \"larkspan\", \"user_pass\": \"prote"),
                                   std::string("\x01\x7f garbage \xff"), std::string()}) {
        SCOPED_TRACE(contents);
        std::ofstream(file, std::ios::trunc) << contents;
        auto connector = newConnector();
        bool ran = false;
        tabulo::login::setLoginDialogRunner([&](LoginDialComplete& dialog) {
            ran = true;
            EXPECT_EQ(stateOf(dialog).page, 0);
            const std::string said = text(dialog.label_server_status);
            EXPECT_EQ(said.rfind("The stored login cannot be read (" + file + ": ", 0), 0u) << said;
            EXPECT_NE(said.find("Log in again: the login is then stored anew."), std::string::npos) << said;
            return logInAsAdmin(dialog);
        });
        EXPECT_TRUE(connector->loginWithDial());
        EXPECT_TRUE(ran);
        EXPECT_TRUE(connector->userLogged());
        EXPECT_EQ(storedFile().value("user_name", Value()), "admin");
    }
}

// ---------------------------------------------------------------- the splash

TEST_F(LoginDialogTest, SplashWithoutPictureShowsNothing) {
    tabulo::login::RainbowMan splash;
    EXPECT_FALSE(splash.hasImage);
    bool finished = false;
    QObject::connect(&splash, &tabulo::login::RainbowMan::finished, [&] { finished = true; });
    splash.show();
    EXPECT_FALSE(splash.isVisible());
    splash.progress();
    EXPECT_TRUE(finished) << "the login goes on at once";
    EXPECT_EQ(splashShown(), nullptr);
    const auto warnings = logs->matching("rainbow_man.png was not found in '");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("WARNING|", 0), 0u);
}

TEST_F(LoginDialogTest, SplashSkipsAnUndecodableFileAndShowsForItsTime) {
    // First place: beside the program, a file that is no picture.
    const QString besideDir = QDir(QCoreApplication::applicationDirPath()).filePath("src/images");
    QDir().mkpath(besideDir);
    const QString beside = QDir(besideDir).filePath("rainbow_man.png");
    {
        QFile broken(beside);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    // Second place: the application's images folder, a real picture.
    usePicture();

    {
        const std::chrono::milliseconds time(100);
        tabulo::login::setSplashTime(time);
        tabulo::login::RainbowMan splash;
        EXPECT_TRUE(splash.hasImage);
        EXPECT_EQ(splash.pixmap().size(), QSize(40, 30));
        EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        bool finished = false;
        QObject::connect(&splash, &tabulo::login::RainbowMan::finished, [&] { finished = true; });
        QElapsedTimer clock;
        clock.start();
        splash.show();
        EXPECT_EQ(splashShown(), &splash);
        splash.progress();
        EXPECT_EQ(splashShown(), &splash) << "it stays on screen while the event loop runs";
        EXPECT_TRUE(waitFor([&] { return finished; }));
        EXPECT_GE(clock.elapsed(), time.count()) << "shown for its time";
        EXPECT_EQ(splashShown(), nullptr) << "hidden and closed by itself";
    }
    QFile::remove(beside);
}

// A Login that succeeds shows its splash and is accepted once the splash has closed; what is
// clicked while it shows runs nothing: no second login, no Back, no Cancel.
TEST_F(LoginDialogTest, ALoginIsAcceptedWhenItsSplashClosesAndNothingClickedMeanwhileRuns) {
    usePicture();
    tabulo::login::setSplashTime(std::chrono::milliseconds(200));
    auto connector = newConnector();
    auto dialog = open(connector);
    dialog->show();
    std::vector<int> ends;
    QObject::connect(dialog.get(), &QDialog::finished, [&](int result) { ends.push_back(result); });
    next(*dialog);
    typeUser(*dialog, "designer", "pw-designer");
    // What the user sees and clicks once the Login's answer is taken, while the splash shows.
    QPointer<tabulo::login::RainbowMan> splash;
    bool answered = false;
    const auto whileTheSplashShows = [&] {
        if (answered) return;
        answered = true;
        splash = splashShown();
        ASSERT_TRUE(splash) << "the splash shows once the login is done";
        EXPECT_EQ(text(dialog->label_status), "User Logged");
        EXPECT_TRUE(ends.empty()) << "the dialog waits for the splash";
        for (QPushButton* button : {dialog->pushButton_ok, dialog->pushButton_back, dialog->pushButton_cancel})
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        server().clearLog();
        dialog->acceptDial();
        dialog->previousPage();
        dialog->cancelDial();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &escape);
        EXPECT_EQ(dialog->callsUnderWay(), 0) << "no second login";
        EXPECT_EQ(stateOf(*dialog).page, 1) << "Back did not run";
        EXPECT_TRUE(ends.empty()) << "Cancel and Escape did not end the dialog";
    };
    QObject::connect(dialog.get(), &LoginDialComplete::callEnded, dialog.get(), whileTheSplashShows,
                     Qt::QueuedConnection);
    dialog->pushButton_ok->click();

    ASSERT_TRUE(login_test::settle(*dialog));
    ASSERT_TRUE(answered);
    EXPECT_FALSE(splash && splash->isVisible()) << "the splash closed";
    EXPECT_EQ(ends, std::vector<int>{QDialog::Accepted});
    EXPECT_TRUE(server().requests().empty()) << "nothing clicked during the splash reached the server";
    EXPECT_TRUE(connector->userLogged());
    EXPECT_TRUE(dialog->pushButton_cancel->isEnabled());
}

}  // namespace
}  // namespace tabulo_test
