// Every command of the CAD's window, run through the tray as the CAD's button runs it, against the
// README's server whose database is gone and then against a server that stopped: each says so
// once, in the user's words, with the server's address, wherever the failed call was made (the
// engine, a window's list, a form).
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTextEdit>

#include <csignal>
#include <string>
#include <vector>

#include "app_support.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "live_support.h"
#include "tabulo/utils_odoo_conn/login_file.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

using namespace app_testing;

namespace {

class FailedCallWords : public live_testing::LiveTest {
protected:
    void TearDown() override {
        kestro_plm_core::odoo_interface::setConnectorDialogRunner({});
        tabulo::utils_odoo_conn::setPopupPresenter({});
        LiveTest::TearDown();
    }
};

}  // namespace

TEST_F(FailedCallWords, EveryCommandSaysAStoppedServerAndAMissingDatabaseInTheUsersWords) {
    tabulo::utils_odoo_conn::writeToFile("plm", "admin", "admin", "127.0.0.1", server().port(), "http", "jsonrpc");
    kestro_plm_core::odoo_interface::setTrayIconFactory({});
    kestro_app_larkspan::PlmTrayIcon tray(kestro_app_larkspan::larkspanClass());
    tray.processEvents = [] {};
    tray.client()._odoo_interface_connector->loginFromStorage();
    ASSERT_TRUE(tray.client().is_odoo_logged());

    // What the user read: the engine's messages (header, then message), the library's windows
    // (their short text), and the title of any other window a command opened (each closed).
    std::vector<std::string> read;
    tabulo::utils_odoo_conn::setPopupPresenter([&](tabulo::utils_odoo_conn::AdvancedErrorPopUP& popup) {
        read.push_back(popup._messageShortError ? popup._messageShortError->text().toStdString() : "");
    });
    kestro_plm_core::odoo_interface::setConnectorDialogRunner([&](QDialog& dialog) {
        read.push_back("window " + dialog.windowTitle().toStdString());
        return int(QDialog::Rejected);
    });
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
