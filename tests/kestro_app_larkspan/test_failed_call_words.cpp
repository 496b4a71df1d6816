// Every command of the CAD's window, run through the tray as the CAD's button runs it, against the
// README's server whose database is gone and then against a server that stopped: each says so
// once, in the user's words, with the server's address, wherever the failed call was made (the
// engine, a window's list, a form).
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTextEdit>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "app_support.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "live_support.h"
#include "tabulo/login/login.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

using namespace app_testing;

namespace {

class FailedCallWords : public live_testing::LiveTest {
protected:
    // The tray over the README's server, its login stored, and what the user reads of it
    // gathered in `read`: the library's windows (their short text) and the title of any other
    // window a command opened (each closed at once).
    std::unique_ptr<kestro_app_larkspan::PlmTrayIcon> readingTray(std::vector<std::string>& read) {
        tabulo::utils_odoo_conn::writeToFile("plm", "admin", "admin", "127.0.0.1", server().port(), "http", "jsonrpc");
        kestro_plm_core::odoo_interface::setTrayIconFactory({});
        auto tray = std::make_unique<kestro_app_larkspan::PlmTrayIcon>(kestro_app_larkspan::larkspanClass());
        tray->processEvents = [] {};
        tabulo::utils_odoo_conn::setPopupPresenter([&read](tabulo::utils_odoo_conn::AdvancedErrorPopUP& popup) {
            read.push_back(popup._messageShortError ? popup._messageShortError->text().toStdString() : "");
        });
        kestro_plm_core::odoo_interface::setConnectorDialogRunner([&read](QDialog& dialog) {
            read.push_back("window " + dialog.windowTitle().toStdString());
            return int(QDialog::Rejected);
        });
        return tray;
    }
    void TearDown() override {
        kestro_plm_core::odoo_interface::setConnectorDialogRunner({});
        tabulo::login::setLoginDialogRunner({});
        tabulo::utils_odoo_conn::setPopupPresenter({});
        LiveTest::TearDown();
    }
};

// A suite of its own: the suite's server is one, and the test above stops it.
class ChangedPasswordWords : public FailedCallWords {};

}  // namespace

TEST_F(FailedCallWords, EveryCommandSaysAStoppedServerAndAMissingDatabaseInTheUsersWords) {
    // What the user read: the engine's messages (header, then message) besides the windows.
    std::vector<std::string> read;
    const auto trayOwned = readingTray(read);
    auto& tray = *trayOwned;
    tray.client()._odoo_interface_connector->loginFromStorage();
    ASSERT_TRUE(tray.client().is_odoo_logged());
    const std::string at = "Odoo at 127.0.0.1:" + std::to_string(server().port());
    struct Fault {
        const char* what;
        std::function<void()> make;
        std::string header;  // the beginning of what the window says
    };
    const std::vector<Fault> faults = {
        {"the database gone", [&] { server().configure({{"databases", Value::array({"another"})}}); },
         at + " no longer has the database \"plm\": ask the server's administrator"},
        {"the server stopped", [&] { ::kill(server().pid(), SIGKILL); },
         "The server cannot be reached\n\n" + at + " does not answer: the server is stopped"},
    };
    for (const Fault& fault : faults) {
        fault.make();
        for (const char* command : {"Search", "SearchImport", "EditParts", "CheckInRecursive", "CheckOutRecursive",
                                    "Workflow", "NewRevision", "Clone", "Activities"}) {
            SCOPED_TRACE(std::string(fault.what) + ", " + command);
            read.clear();
            prompts->shown.clear();
            tray.runCadCommand("inventor", command);
            for (const auto& shown : prompts->shown) read.push_back(shown.header + " | " + shown.message);
            ASSERT_EQ(read.size(), 1u) << (read.empty() ? "nothing said" : read[0] + " ...");
            EXPECT_EQ(read[0].rfind(fault.header, 0), 0u) << read[0];
            for (const char* technical : {"FATAL", "socket", "psycopg2", "does not exist"})
                EXPECT_EQ(read[0].find(technical), std::string::npos) << read[0];
        }
    }
}

// The designer's password changed on the server while the tray runs: each command says so once,
// in the user's words, with the server and the login, never the server's bare "Access Denied";
// the tray no longer counts itself logged in, and the next command goes through the login again:
// the stored login, which the server refuses now too, then the login dialog.
TEST_F(ChangedPasswordWords, EveryCommandSaysAPasswordChangedOnTheServerAndTheNextOneLogsInAgain) {
    std::vector<std::string> read;
    const auto trayOwned = readingTray(read);
    auto& tray = *trayOwned;
    int logins = 0;
    tabulo::login::setLoginDialogRunner([&](tabulo::login::LoginDialComplete&) {
        ++logins;
        return int(QDialog::Rejected);
    });
    const auto password = [&](const char* text) {
        server().control("user", {{"login", "admin"}, {"set", {{"password", text}}}});
    };
    const std::string header = "Odoo no longer accepts this login\n\nOdoo at 127.0.0.1:" +
                               std::to_string(server().port()) + " refused the password of \"admin\"";
    for (const char* command : {"Search", "SearchImport", "EditParts", "CheckInRecursive", "CheckOutRecursive",
                                "Workflow", "NewRevision", "Clone", "Activities"}) {
        SCOPED_TRACE(command);
        password("admin");
        tray.client()._odoo_interface_connector->loginFromStorage();
        ASSERT_TRUE(tray.client().is_odoo_logged());
        password("changed");
        read.clear();
        prompts->shown.clear();
        tray.runCadCommand("inventor", command);
        for (const auto& shown : prompts->shown) read.push_back(shown.header + " | " + shown.message);
        ASSERT_EQ(read.size(), 1u) << (read.empty() ? "nothing said" : read[0] + " ...");
        EXPECT_EQ(read[0].rfind(header, 0), 0u) << read[0];
        EXPECT_EQ(read[0].find("Access Denied"), std::string::npos) << read[0];
        EXPECT_FALSE(tray.client().is_odoo_logged()) << "the refused login still counts as one";
        EXPECT_EQ(logins, 0);

        // The next command: the stored login is tried and refused, then the dialog comes back.
        server().clearLog();
        read.clear();
        prompts->shown.clear();
        tray.runCadCommand("inventor", command);
        int storedLogins = 0;
        for (const auto& request : server().requests())
            if (request.value("service", "") == "common" && request.value("method", "") == "login") ++storedLogins;
        // The tray tries the stored login, and the dialog tries it again as it opens.
        EXPECT_GE(storedLogins, 1) << "the stored login was not tried";
        EXPECT_EQ(logins, 1) << "the login dialog did not come back";
        logins = 0;
        EXPECT_FALSE(tray.client().is_odoo_logged());
    }
}
