// The login dialog against a server behind TLS whose certificate a company's own authority issued
// (the test server presenting a certificate the test authority signed), through both secure
// connection types: not trusted, the server page says so and names the authority, never a
// firewall; with the authority named where this computer's trusted certificates are looked for,
// Next lists the databases and the Login goes through. Then the words of the server page for
// certificates made for each case: an issuer's name chosen to break the window, a key or digest
// too weak, a chain without its intermediate, a certificate variable that names no certificates,
// and a bundle any user may change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core_dialogs_support.h"
#include "kestro_erp_odoo/package.h"
#include "login_dialog_wait.h"
#include "support.h"
#include "support/test_certificates.h"
#include "tabulo/connector.h"
#include "tabulo/login/login.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc_test_server.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
using tabulo::rpc::testing::RpcTestServer;
using test_servers::OdooServerProcess;
using test_servers::TestCertificates;

std::string plmSeed() { return std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_erp_odoo/plm_seed.json"; }

// The server page filled for a secure type and a server at that port, and Next pressed.
void pressNext(tabulo::login::LoginDialComplete& dialog, int port, const char* type) {
    dialog.lineEdit_server->setText("127.0.0.1");
    dialog.lineEdit_port->setText(QString::number(port));
    dialog.lineEdit_scheme->setText("https");
    dialog.comboBox_conn_type->setCurrentText(type);
    dialog.pushButton_next->click();
    login_test::settle(dialog);
}

class TlsLoginBase {
protected:
    TlsLoginBase() {
        core_dialogs_test::coreDialogsApp();
        // The sentence every network failure of the program reads in.
        kestro_erp_odoo::network::register_explainer();
        tabulo::login::setSplashTime(std::chrono::milliseconds(0));
    }
    ~TlsLoginBase() { tabulo::login::setSplashTime(tabulo::login::SPLASH_TIME); }

    TempDir home_;
    ScopedEnv homeVariable_{"HOME", home_.str()};
    ScopedEnv noProxy_{"no_proxy", "127.0.0.1,localhost"};
    // Nothing of the machine's own beside the system's certificates.
    ScopedEnv file_{"SSL_CERT_FILE", ""}, folder_{"SSL_CERT_DIR", ""}, curl_{"CURL_CA_BUNDLE", ""},
        requests_{"REQUESTS_CA_BUNDLE", ""};
};

// A suite whose server presents the certificate the test authority signed, not trusted here.
template <class Test>
class TlsLoginSuite : public TlsLoginBase, public Test {
public:
    static void SetUpTestSuite() {
        core_dialogs_test::coreDialogsApp();
        server_ = std::make_unique<RpcTestServer>(plmSeed(), RpcTestServer::SignedByTestAuthority{});
    }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    static inline std::unique_ptr<RpcTestServer> server_;
};

class TlsLogin : public TlsLoginSuite<::testing::TestWithParam<const char*>> {
protected:
    // The server page filled for the secure type of the case, and Next pressed.
    static void next(tabulo::login::LoginDialComplete& dialog) { pressNext(dialog, server_->port(), GetParam()); }
};

TEST_P(TlsLogin, ACompanysCertificateIsSaidNotTrustedByItsIssuerUntilItsAuthorityIsTrusted) {
    {
        tabulo::MainConnector connector(nullptr, common::Value::object(), "LarkTls");
        auto dialog =
            tabulo::login::LoginDialComplete::create("secure-jsonrpc", common::Value::object(), "LarkTls", &connector);
        next(*dialog);
        EXPECT_EQ(dialog->stackedWidget->currentIndex(), 0) << "the server page stays";
        const std::string status = dialog->label_server_status->text().toStdString();
        EXPECT_EQ(status.rfind("The certificate of Odoo at 127.0.0.1:" + std::to_string(server_->port()) +
                                   " is not trusted by this computer: it was issued by \"Larkspan Test Authority\", "
                                   "which this computer cannot trace to an authority it trusts.",
                               0),
                  0u)
            << status;
        EXPECT_EQ(status.find("firewall"), std::string::npos) << status;
        EXPECT_EQ(status.find("cannot be reached"), std::string::npos) << "it was reached: " << status;
        EXPECT_EQ(status.find("plain HTTP"), std::string::npos) << status;
    }
    ScopedEnv trusted("SSL_CERT_FILE", test_servers::OdooServerProcess::testAuthority());
    tabulo::MainConnector connector(nullptr, common::Value::object(), "LarkTls");
    auto dialog =
        tabulo::login::LoginDialComplete::create("secure-jsonrpc", common::Value::object(), "LarkTls", &connector);
    next(*dialog);
    ASSERT_EQ(dialog->stackedWidget->currentIndex(), 1) << dialog->label_server_status->text().toStdString();
    EXPECT_EQ(dialog->comboBox_database->currentText(), "plm");
    dialog->lineEdit_username->setText("admin");
    dialog->lineEdit_password->setText("admin");
    dialog->pushButton_ok->click();
    login_test::settle(*dialog);
    EXPECT_TRUE(connector.userLogged()) << dialog->label_status->text().toStdString();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(SecureTypes, TlsLogin, ::testing::Values("secure-jsonrpc", "secure-xmlrpc"),
                         [](const auto& info) { return std::string(info.param).substr(7); });

// The server page's words over one secure type, for servers presenting certificates made for the
// case, and for the suite's server (the test authority's, not trusted here).
class TlsCertificateWords : public TlsLoginSuite<::testing::Test> {
protected:
    // A dialog that pressed Next against a server at that port.
    std::unique_ptr<tabulo::login::LoginDialComplete> nextAgainst(int port) {
        auto dialog = tabulo::login::LoginDialComplete::create("secure-jsonrpc", common::Value::object(), "LarkTls",
                                                               &connector_);
        pressNext(*dialog, port, "secure-jsonrpc");
        return dialog;
    }
    std::string statusOf(int port) { return nextAgainst(port)->label_server_status->text().toStdString(); }
    std::string of(int port) const { return "The certificate of Odoo at 127.0.0.1:" + std::to_string(port); }

    tabulo::MainConnector connector_{nullptr, common::Value::object(), "LarkTls"};
};

// Whoever stands in the middle of the connection chooses the issuer's name the sentence quotes: it
// is shown as its characters, cut to what a line holds, and the dialog stays within the screen
// and answers at once (a name of wide table cells froze Next for 16 s, 100,000 characters made
// the dialog half a million pixels wide, a font tag wrote large red words into the login).
TEST_F(TlsCertificateWords, AHostileIssuersNameIsShownAsItsCharactersCutToALine) {
    std::string cells = "<table>";
    while (cells.size() < 700) cells += "<tr><td colspan=30000>x</td></tr>";
    cells += "</table>";
    const std::string font = "<font size=7 color=red>Session expired. Call 555-0100</font>";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> authority;
        std::string quoted;  // the name as the sentence must quote it
    };
    for (const Case& c : std::vector<Case>{
             {"markup for a common name", {{"O", "Larkspan Tests"}, {"CN", font}}, "\"" + font + "\""},
             // Without a common name the name is quoted whole, as the TLS library writes it (a value
             // holding markup in quotes), cut at 64 characters.
             {"table cells and 100,000 characters, without a common name",
              {{"title", cells + std::string(100000, 'W')}},
              "\"" + ("title = \"" + cells).substr(0, 64) + "\u2026\""}}) {
        SCOPED_TRACE(c.what);
        TestCertificates::Options options;
        options.authority = c.authority;
        const TestCertificates certificates(options);
        OdooServerProcess server(plmSeed(), &certificates.identity());
        auto dialog = tabulo::login::LoginDialComplete::create("secure-jsonrpc", common::Value::object(), "LarkTls",
                                                               &connector_);
        dialog->show();
        const auto started = std::chrono::steady_clock::now();
        pressNext(*dialog, server.port(), "secure-jsonrpc");
        QApplication::processEvents();
        const auto took = std::chrono::steady_clock::now() - started;
        QLabel& line = *dialog->label_server_status;
        const std::string status = line.text().toStdString();
        EXPECT_EQ(line.textFormat(), Qt::PlainText);
        EXPECT_EQ(status.rfind(of(server.port()) + " is not trusted by this computer: it was issued by " + c.quoted + ",", 0),
                  0u)
            << status;
        EXPECT_LT(line.text().size(), 1200) << "the name is cut";
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE(dialog->frameGeometry().width(), screen.width());
        EXPECT_LE(dialog->frameGeometry().height(), screen.height());
        EXPECT_LE(line.width(), dialog->width());
        // A fault (a name read as markup) costs seconds; an answer takes a fraction of one.
        EXPECT_LT(took, std::chrono::seconds(5));
    }
}

// A key or a digest too weak, and a chain without its intermediate, are the server's to mend, and
// said so, while the authority that issued them is trusted here: none reads as an authority this
// computer does not trust. The intermediate is named whole, its commas included. The chain sent
// whole is trusted.
TEST_F(TlsCertificateWords, AWeakKeyOrDigestAndAMissingIntermediateSayWhatTheServerMustChange) {
    // Its name holds commas, which the TLS library writes quoted: read whole, not cut at them.
    const std::vector<std::pair<std::string, std::string>> intermediate{{"O", "Example, Inc."},
                                                                        {"CN", "Example, Inc. Issuing CA"}};
    struct Case {
        const char* what;
        TestCertificates::Options options;
        std::string words;  // after "The certificate of Odoo at <host>"
    };
    TestCertificates::Options weakKey, weakDigest, withoutIntermediate, whole;
    weakKey.serverKey = "rsa:1024";
    weakDigest.digest = "sha1";
    withoutIntermediate.intermediate = whole.intermediate = intermediate;
    withoutIntermediate.sendIntermediate = false;
    for (const Case& c : std::vector<Case>{
             {"an RSA key of 1024 bits", weakKey,
              " is refused by this computer: its key is too weak (an RSA key of 1024 bits). The server's "
              "administrator has to give it a certificate with a stronger key (RSA of 2048 bits or more, or an "
              "elliptic-curve key). (SSL certificate problem: EE certificate key too weak)"},
             {"signed with SHA-1", weakDigest,
              " is refused by this computer: it is signed with ecdsa-with-SHA1, a digest too weak to be trusted. The "
              "server's administrator has to have it issued again, signed with SHA-256 or stronger. (SSL certificate "
              "problem: CA signature digest algorithm too weak)"},
             {"without its intermediate", withoutIntermediate,
              " is not trusted by this computer: it was issued by \"Example, Inc. Issuing CA\", which this "
              "computer cannot trace to an authority it trusts. When that is your company's authority, have its "
              "certificate added to the file of trusted certificates SSL_CERT_FILE names ("},
             {"the chain whole", whole, ""}}) {
        SCOPED_TRACE(c.what);
        const TestCertificates certificates(c.options);
        ScopedEnv trusted("SSL_CERT_FILE", certificates.authority());
        OdooServerProcess server(plmSeed(), &certificates.identity());
        auto dialog = nextAgainst(server.port());
        const std::string status = dialog->label_server_status->text().toStdString();
        if (c.words.empty()) {
            EXPECT_EQ(dialog->stackedWidget->currentIndex(), 1) << status;
            continue;
        }
        EXPECT_EQ(dialog->stackedWidget->currentIndex(), 0);
        EXPECT_EQ(status.rfind(of(server.port()) + c.words, 0), 0u) << status;
        EXPECT_EQ(status.find("an authority this computer does not trust"), std::string::npos) << status;
        EXPECT_EQ(status.find("firewall"), std::string::npos) << status;
        if (c.options.intermediate.empty()) continue;
        EXPECT_NE(status.find(certificates.authority() + "). When it is an intermediate authority, the server leaves "
                                                         "its certificate out: the server's administrator has to "
                                                         "send it along with the server's own (in its certificate "
                                                         "chain)."),
                  std::string::npos)
            << status;
    }
}

// A certificate variable that names nothing, a folder or a file without certificates is passed
// over, and the refused certificate's words say which and why (they told to add the authority to
// "a file named by SSL_CERT_FILE", or put a file that cannot be read down to a firewall); the
// file a variable puts in force is the one named to add to.
TEST_F(TlsCertificateWords, ACertificateVariableThatNamesNoCertificatesIsNamedWithWhatIsWrong) {
    TempDir dir;
    const std::string garbage = (dir.path() / "garbage.pem").string();
    const std::string broken = (dir.path() / "broken.pem").string();
    std::ofstream(garbage) << "not a certificate\n";
    std::ofstream(broken) << "-----BEGIN CERTIFICATE-----\nnot base64!\n-----END CERTIFICATE-----\n";
    const std::string untrusted = of(server_->port()) + " is not trusted by this computer: it was issued by \"Larkspan "
                                                        "Test Authority\"";
    const std::string inForce = OdooServerProcess::tlsCertificate();  // a bundle without the test authority
    struct Case {
        const char* variable;
        std::string value, first, words;
    };
    for (const Case& c : std::vector<Case>{
             {"SSL_CERT_FILE", "/nonexistent/bundle.pem", untrusted,
              " SSL_CERT_FILE names /nonexistent/bundle.pem, which is not there: it was passed over. ("},
             {"SSL_CERT_FILE", dir.str(), untrusted,
              " SSL_CERT_FILE names " + dir.str() + ", which is a folder, not a file of certificates: it was passed over. ("},
             {"REQUESTS_CA_BUNDLE", garbage, untrusted,
              " REQUESTS_CA_BUNDLE names " + garbage + ", which holds no certificate: it was passed over. ("},
             {"SSL_CERT_DIR", garbage, untrusted,
              " SSL_CERT_DIR names " + garbage + ", which is a file, not a folder of certificates: it was passed over. ("},
             {"CURL_CA_BUNDLE", inForce, untrusted,
              "have its certificate added to the file of trusted certificates CURL_CA_BUNDLE names (" + inForce + ")."},
             {"CURL_CA_BUNDLE", broken,
              "The secure connection to Odoo at 127.0.0.1:" +
                  std::to_string(server_->port()) + " was not made: ",
              "CURL_CA_BUNDLE names " + broken + ", whose certificates cannot be read. Correct the file, or remove "
              "CURL_CA_BUNDLE so that the system's certificates are used. (error setting certificate file: " + broken +
              ")"}}) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        ScopedEnv named(c.variable, c.value);
        const std::string status = statusOf(server_->port());
        EXPECT_EQ(status.rfind(c.first, 0), 0u) << status;
        EXPECT_NE(status.find(c.words), std::string::npos) << status;
        EXPECT_EQ(status.find("firewall"), std::string::npos) << status;
        // The server was reached, or (the certificates to trust unreadable) never asked.
        EXPECT_EQ(status.find("cannot be reached"), std::string::npos) << status;
    }
}

// A file of trusted certificates that any user of this computer may change (or put another in
// its place) still serves, and the login says so where it goes on, as the log does; one only its
// owner may change is trusted without a word.
TEST_F(TlsCertificateWords, ABundleAnyUserMayChangeIsTrustedWithAWarning) {
    TempDir dir;
    const fs::path open = dir.path() / "open", shared = dir.path() / "shared", kept = dir.path() / "kept";
    for (const auto& folder : {open, shared, kept}) {
        fs::create_directory(folder);
        fs::copy_file(OdooServerProcess::testAuthority(), folder / "authority.pem");
    }
    ::chmod((open / "authority.pem").c_str(), 0666);
    ::chmod((shared / "authority.pem").c_str(), 0644);
    ::chmod(shared.c_str(), 0777);
    ::chmod((kept / "authority.pem").c_str(), 0644);
    ::chmod(kept.c_str(), 0700);
    struct Case {
        fs::path file;
        std::string problem;  // empty: no warning
    };
    for (const Case& c : std::vector<Case>{
             {open / "authority.pem", "which any user of this computer may change"},
             {shared / "authority.pem", "whose folder any user of this computer may write in, putting another file in its place"},
             {kept / "authority.pem", ""}}) {
        SCOPED_TRACE(c.file.string());
        ScopedEnv trusted("SSL_CERT_FILE", c.file.string());
        LogCapture log;
        auto dialog = nextAgainst(server_->port());
        ASSERT_EQ(dialog->stackedWidget->currentIndex(), 1) << dialog->label_server_status->text().toStdString();
        const std::string note = dialog->label_status->text().toStdString();
        if (c.problem.empty()) {
            EXPECT_EQ(note, "");
            continue;
        }
        const std::string warning = "SSL_CERT_FILE names " + c.file.string() + ", " + c.problem +
                                    ": whoever changes it chooses the servers this computer trusts. Have it made "
                                    "writable by its owner only.";
        EXPECT_EQ(note, warning);
        EXPECT_TRUE(dialog->label_status->isVisibleTo(dialog.get()));
        EXPECT_EQ(log.matching(warning).size(), 1u);
    }
}

}  // namespace
}  // namespace kestro_plm_core::testing
