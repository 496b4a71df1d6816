// The web transfer client against the test server: the CSRF login, each upload with its exact
// parts, the parallel download into a work space (times, permissions, packages, failures
// collected), refusals, time-outs, hostile archives and broken downloads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QByteArray>
#include <filesystem>
#include <fstream>

#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/web/client_controller.h"
#include "kestrova/web/errors.h"
#include "kestrova/web/network_problem.h"
#include "kestrova/web/private_files.h"
#include "support.h"
#include "web_test_server.h"

namespace kestrova::web {
namespace {

namespace fs = std::filesystem;
using common::Value;
using kestrova::testing::CapturedLog;
using kestrova::testing::TempDir;
using kestrova::testing::WebTestServer;

// Archives and file contents travel inside JSON bodies, so they are put in base64. fromStdString
// takes the string's whole length, so zero bytes within a zip survive.
std::string b64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}
// The inverse of b64, for the content_b64 values of the server's upload log. Qt's default decoding
// skips characters outside the base64 alphabet, so spoilt text gives other bytes rather than an
// error, and the comparison that follows has to catch it.
std::string unb64(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// Replaces the file's content. The stream is a temporary, so it is flushed and closed at the end
// of the statement and the next line can read or upload the file. A test that needs a read-only
// file writes it first and changes its permissions afterwards.
void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}
std::string readFile(const fs::path& path) { return filesystem::readFileContent(path); }
// Masks st_mode down to the permission bits, so that a regular file's 0100600 compares equal to
// 0600. stat follows links, so for a link it is the target's mode that comes back.
unsigned mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A zip archive of (name, content) entries; a content "->target" makes a link.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The archive exists on disk just long enough to be read back. The returned string is built
    // before this folder is destroyed.
    TempDir dir;
    const fs::path path = dir / "made.zip";
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        // A trailing slash marks a folder entry, which has no content to add. back() needs a name
        // that is not empty.
        if (name.back() == '/') {
            zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // rfind with position 0 tests for a prefix. "->/etc/passwd" thus becomes a link whose
        // stored data is "/etc/passwd".
        const bool link = content.rfind("->", 0) == 0;
        const std::string data = link ? content.substr(2) : content;
        // libzip reads the buffer at zip_close, long after data has left the loop, so the source
        // needs a copy of its own. The last argument of zip_source_buffer hands that copy to
        // libzip, which releases it with free; it therefore has to come from malloc. The extra
        // byte keeps the request above zero for an empty content.
        char* copy = static_cast<char*>(malloc(data.size() + 1));
        memcpy(copy, data.data(), data.size());
        zip_source_t* source = zip_source_buffer(zip, copy, data.size(), 1);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // In a zip made on Unix the upper 16 bits of the external attributes hold the file mode.
        // 0120777 is the link type 0120000 with permissions 0777; without it the entry would be an
        // ordinary file holding the target's path.
        if (link) zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    }
    // The entries are compressed and written here, so reading the file before this call would not
    // find the archive.
    zip_close(zip);
    return readFile(path);
}

// Shares one server process among the tests of the suite, as starting one for each would be slow.
// What keeps the tests apart is SetUp: it resets the server and makes a new work space, so rules,
// served files and counted requests start afresh.
class WebTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new WebTestServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        server().reset();
        pws_ = std::make_unique<TempDir>();
    }
    static WebTestServer& server() { return *server_; }
    fs::path pws() const { return pws_->path(); }

    // Gives a client bound to this test's work space, with the login already done. Its requests
    // are in the server's log from then on, which is why later checks filter by route or look at
    // the uploads instead of counting the whole log. A login that fails throws and so fails the
    // calling test.
    std::unique_ptr<ClientController> loggedIn() {
        auto client = std::make_unique<ClientController>(server().baseUrl(), true, pws().string());
        client->timeouts = Timeouts{5.0, 5.0};
        client->authenticate("admin", "s3cret-admin", "larkspan");
        return client;
    }
    // Keeps the order in which the server logged the requests. An entry without a route reads as
    // "" and is passed over.
    std::vector<Value> requestsTo(const std::string& route) {
        std::vector<Value> found;
        for (const auto& r : server().requests())
            if (r.value("route", "") == route) found.push_back(r);
        return found;
    }

    inline static WebTestServer* server_ = nullptr;
    std::unique_ptr<TempDir> pws_;
};

// ---- login -------------------------------------------------------------------------------

TEST_F(WebTransferTest, LoginFetchesTheSessionCookieThenTheModuleToken) {
    // Built by hand rather than with loggedIn, so that the state before the login can be checked
    // too.
    ClientController client(server().baseUrl(), true, pws().string());
    EXPECT_FALSE(client.isAutenticated());
    const auto token = client.authenticate("admin", "s3cret-admin", "larkspan");
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->size(), 40u);
    EXPECT_EQ(client.csrf_token, token);
    EXPECT_TRUE(client.isAutenticated());

    // Two entries exactly: the login page, then the module login. The control calls that reset the
    // server and fetch this log are not counted in it.
    const auto log = server().requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["http_method"], "GET");
    EXPECT_EQ(log[0]["route"], "/web/login");
    EXPECT_EQ(log[0]["query"], (Value{{"db", "larkspan"}}));
    EXPECT_EQ(log[1]["route"], "/plm_document_upload/login");
    // The password sent, which the server's log keeps masked.
    EXPECT_EQ(log[1]["fields"], Value::parse(R"([["login","admin"],["password","********"],["db","larkspan"]])"));
    // The module login went with the cookie the login page set.
    EXPECT_NE(log[1]["headers"].value("cookie", "").find("session_id="), std::string::npos);

    client.logout();
    EXPECT_FALSE(client.isAutenticated());
}

// A secure transfer never follows its server to plain HTTP nor to another host: on a 307 or a 308
// the login form, its password with it, was posted there again, and on any redirect the session's
// cookie went along, in clear. Nothing reaches the plain server, the server the login went to
// under another name gets no second login, and the words say what the server must change.
TEST(TransferRedirects, ASecureTransferIsNeverSentOnToPlainHttpNorToAnotherHost) {
    // The client under test talks to the first server alone. The second is there to record
    // whatever would reach it if a redirect were followed.
    WebTestServer secure{WebTestServer::SignedByTestAuthority{}};
    WebTestServer plain;
    const std::string self = "Odoo at 127.0.0.1:" + std::to_string(secure.port());
    const std::string toPlain = self + " sent the request on to plain HTTP (" + plain.baseUrl() +
                                "), where the password and the session would travel unencrypted: it was not "
                                "followed. The server's administrator has to have it send its users on over https "
                                "(its web.base.url, or its proxy's redirects).";
    // The same port on the same machine, but named localhost instead of 127.0.0.1. A different
    // host name is enough for the redirect to count as leading to another server.
    const std::string elsewhere = "https://localhost:" + std::to_string(secure.port());
    struct Case {
        const char* what;
        std::string route;
        int status;
        std::string location, words;
    };
    for (const Case& c : std::vector<Case>{
             {"a 307 of the login", "/plm_document_upload/login", 307, plain.baseUrl() + "/plm_document_upload/login",
              toPlain},
             {"a 308 of the login", "/plm_document_upload/login", 308, plain.baseUrl() + "/plm_document_upload/login",
              toPlain},
             {"a 302 of the login page", "/web/login", 302, plain.baseUrl() + "/web/login?db=larkspan", toPlain},
             {"a 307 to the same server under another name", "/plm_document_upload/login", 307,
              elsewhere + "/plm_document_upload/login",
              self + " sent the request on to another server (" + elsewhere +
                  "): it was not followed, so that the password and the session go to no server but the one logged "
                  "in to. When that is the same server under another name, log in with that address; else ask the "
                  "server's administrator."}}) {
        SCOPED_TRACE(c.what);
        secure.reset();
        plain.reset();
        // The rule answers one request only. If the client did follow the redirect back to this
        // server, the second login would be handled normally and show up in the count below.
        secure.addRule({{"match", {{"route", c.route}}},
                        {"action", "http_status"},
                        {"status", c.status},
                        {"headers", Value::array({Value::array({"Location", c.location})})},
                        {"times", 1}});
        ClientController client(secure.baseUrl());
        // The server's certificate is signed by the test authority, so the client has to trust
        // that authority; otherwise the TLS handshake would fail before any redirect was seen.
        client.caFile = test_servers::OdooServerProcess::testAuthority();
        try {
            client.authenticate("admin", "s3cret-admin", "larkspan");
            // ADD_FAILURE records the failure and goes on, where FAIL would leave the test and
            // skip the cases after this one.
            ADD_FAILURE() << "the redirect was followed";
        } catch (const RedirectRefused& refused) {
            EXPECT_EQ(network_problem(refused, "Odoo", secure.baseUrl()), c.words);
        }
        EXPECT_TRUE(plain.requests().empty()) << plain.requests().dump();
        // Counts the posts to the module login. The bound is "at most one" because the redirect of
        // the login page stops the client before it posts the form, while in the other cases the
        // first post is the one that gets redirected.
        int logins = 0;
        for (const auto& r : secure.requests()) logins += r["route"] == "/plm_document_upload/login";
        EXPECT_LE(logins, 1) << "the login was posted again";
        EXPECT_FALSE(client.isAutenticated());
    }
    // A redirect on the server's own host and over https is followed.
    secure.reset();
    // The counterpart of the cases above: same scheme, host and port. It shows that the refusal
    // depends on where the redirect leads and not on there being one.
    secure.addRule({{"match", {{"route", "/web/login"}}},
                    {"action", "http_status"},
                    {"status", 303},
                    {"headers", Value::array({Value::array({"Location", secure.baseUrl() + "/web/login?db=larkspan"})})},
                    {"times", 1}});
    ClientController client(secure.baseUrl());
    client.caFile = test_servers::OdooServerProcess::testAuthority();
    EXPECT_TRUE(client.authenticate("admin", "s3cret-admin", "larkspan"));
}

TEST_F(WebTransferTest, RefusedLoginsRaiseTheirStatusAndKeepNoToken) {
    struct Case {
        Value rule;
        std::string password;
        std::string error;
    };
    // A null rule leaves the answer to the server itself, which refuses the wrong password with
    // 401. The other two send the right password and let a rule replace the answer. The bodies of
    // the 401 and the 500 appear in the message, while the body "gone" of the 404 does not.
    const std::vector<Case> cases{
        {nullptr, "wrong", "Some errors during calling plm document upload login [401] ['Login refused']"},
        {{{"match", {{"path", "/plm_document_upload/login"}}}, {"action", "http_status"}, {"status", 404},
          {"body", "gone"}},
         "s3cret-admin",
         "Some errors during calling plm document upload login [404]"},
        {{{"match", {{"path", "/plm_document_upload/login"}}}, {"action", "http_status"}, {"status", 500},
          {"body", "Internal Server Error"}},
         "s3cret-admin",
         "Some errors during calling plm document upload login [500] ['Internal Server Error']"},
    };
    for (const auto& c : cases) {
        // The rules carry no "times", so without this reset the 404 of one case would still be in
        // force in the next.
        server().reset();
        if (!c.rule.is_null()) server().addRule(c.rule);
        ClientController client(server().baseUrl());
        try {
            client.authenticate("admin", c.password, "larkspan");
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const TransferError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_FALSE(client.isAutenticated()) << c.error;
    }
}

TEST_F(WebTransferTest, AnErrorOnTheLoginPageDoesNotStopTheModuleLogin) {
    // The login page is fetched for its session cookie, and its status is not treated as fatal.
    // The module login's own answer decides whether the client is logged in.
    server().addRule({{"match", {{"path", "/web/login"}}}, {"action", "http_status"}, {"status", 500}});
    auto client = loggedIn();
    EXPECT_TRUE(client->isAutenticated());
}

TEST_F(WebTransferTest, ALoginAnsweredWithoutTokenSendsNoTokenField) {
    server().control("web_config", {{"csrf", false}});
    ClientController client(server().baseUrl(), true, pws().string());
    // No token comes back, yet the client counts as logged in. Code that needs to know the login
    // state has to ask isAutenticated and not test csrf_token.
    EXPECT_FALSE(client.authenticate("admin", "s3cret-admin", "larkspan").has_value());
    EXPECT_TRUE(client.isAutenticated());
    writeFile(pws() / "a.pdf", "%PDF");
    client.upload_pdf((pws() / "a.pdf").string(), 9);
    const auto uploads = server().uploads();
    ASSERT_EQ(uploads.size(), 1u);
    // The field is left out altogether, not sent empty.
    EXPECT_EQ(uploads[0]["fields"], Value::parse(R"([["doc_id","9"],["filename","a.pdf"]])"));
}

// ---- uploads -------------------------------------------------------------------------------

TEST_F(WebTransferTest, EachUploadSendsItsFieldsInOrderAndItsFileParts) {
    auto client = loggedIn();
    // Copied out first, so that the later comparisons use the token the login gave, whatever the
    // uploads do to the client.
    const std::string token = *client->csrf_token;
    server().control("web_config", {{"csrf", false}});  // let a token of the caller's pass
    // The document lies one level below the work space, so that the checks can tell the two apart:
    // filename carries just "bracket.ipt", and hostpws the work space rather than the file's own
    // folder.
    const fs::path sub = pws() / "sub";
    fs::create_directories(sub);
    writeFile(sub / "bracket.ipt", "PART-BYTES");
    writeFile(pws() / "bracket.png", "PNG");
    writeFile(pws() / "bracket.pdf", "%PDF-1.7");
    writeFile(pws() / "bracket.zip", "PK");
    writeFile(pws() / "notes.txt", "");

    // The token passed here is an empty string, and the session's token is sent all the same: an
    // empty token counts as none given.
    client->upload_document((sub / "bracket.ipt").string(), 12, std::string(), (pws() / "bracket.png").string());
    client->upload_pdf((pws() / "bracket.pdf").string(), 12, std::string("given-token"));
    client->upload_zip_archive((pws() / "bracket.zip").string(), 12);
    client->upload_extra_file((pws() / "notes.txt").string());

    const auto uploads = server().uploads();
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(uploads[0]["route"], "/plm_document_upload/upload");
    // The fields are compared as an array of pairs and not as a map, so their order is part of the
    // check.
    EXPECT_EQ(uploads[0]["fields"], (Value::array({Value::array({"doc_id", "12"}), Value::array({"filename", "bracket.ipt"}),
                                                   Value::array({"hostpws", pws().string()}),
                                                   Value::array({"hostname", hostName()}),
                                                   Value::array({"csrf_token", token})})));
    // The file name of the part is the part's own name. The document's real name travels in the
    // filename field alone.
    EXPECT_EQ(uploads[0]["files"]["mod_file"]["filename"], "mod_file");
    EXPECT_EQ(unb64(uploads[0]["files"]["mod_file"]["content_b64"]), "PART-BYTES");
    EXPECT_EQ(uploads[0]["files"]["preview"]["filename"], "preview");
    EXPECT_EQ(unb64(uploads[0]["files"]["preview"]["content_b64"]), "PNG");

    // A token given to the call wins over the session's own.
    EXPECT_EQ(uploads[1]["route"], "/plm_document_upload/upload_pdf");
    EXPECT_EQ(uploads[1]["fields"], Value::parse(R"([["doc_id","12"],["filename","bracket.pdf"],["csrf_token","given-token"]])"));
    EXPECT_EQ(unb64(uploads[1]["files"]["file_stream"]["content_b64"]), "%PDF-1.7");

    EXPECT_EQ(uploads[2]["route"], "/plm_document_upload/zip_archive");
    // This route names the document's id attachment_id, where the two above call it doc_id.
    EXPECT_EQ(uploads[2]["fields"], (Value::array({Value::array({"attachment_id", "12"}),
                                                   Value::array({"filename", "bracket.zip"}),
                                                   Value::array({"csrf_token", token})})));

    // Defaults: doc_rev "0"; product_id and related_attachment_id left out; an empty file goes all the same.
    EXPECT_EQ(uploads[3]["route"], "/plm_document_upload/extra_file");
    EXPECT_EQ(uploads[3]["fields"], (Value::array({Value::array({"filename", "notes.txt"}), Value::array({"doc_name", ""}),
                                                   Value::array({"doc_rev", "0"}), Value::array({"csrf_token", token})})));
    EXPECT_EQ(uploads[3]["files"]["file_stream"]["size"], 0);
}

TEST_F(WebTransferTest, ARefusedUploadRaisesItsStatusAndBody) {
    server().control("web_config", {{"csrf", true}});
    auto client = loggedIn();
    writeFile(pws() / "a.pdf", "%PDF");
    try {
        // The forged token replaces the valid one for this call only, as the upload further down
        // shows.
        client->upload_pdf((pws() / "a.pdf").string(), 3, std::string("forged"));
        FAIL() << "no error";
    } catch (const TransferError& e) {
        // The text is compared whole, including the two spaces before the status.
        EXPECT_EQ(std::string(e.what()),
                  "Some errors during calling plm document upload_pdf  [400] ['Invalid CSRF token']");
    }
    // The client stays usable.
    client->upload_pdf((pws() / "a.pdf").string(), 3);
    // One upload recorded: the refused one left nothing behind on the server.
    EXPECT_EQ(server().uploads().size(), 1u);
}

TEST_F(WebTransferTest, NothingToSendIsAWarningOrAnErrorWithoutAnyRequest) {
    auto client = loggedIn();
    writeFile(pws() / "empty.ipt", "");
    writeFile(pws() / "doc.ipt", "X");
    // Capturing begins after the login, so that the login's own log lines do not disturb the exact
    // comparison below.
    CapturedLog log("%(levelname)s|%(message)s");
    client->upload_pdf("", 4);
    client->upload_zip_archive("", 4);
    client->upload_extra_file("");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARNING|Unable to upload the PDF file ''",
                                                     "WARNING|Unable to upload the zip file ''",
                                                     "WARNING|Unable to upload the extra file ''"}));
    // A missing path is an error for the document itself, while the PDF, the zip archive and the
    // extra file are skipped with a warning.
    EXPECT_THROW(client->upload_document("", 4), TransferError);
    try {
        client->upload_document((pws() / "empty.ipt").string(), 4);
        FAIL() << "no error";
    } catch (const TransferError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot pack an empty document '" + (pws() / "empty.ipt").string() + "'");
    }
    // A preview that does not exist: the document goes up alone, without any warning.
    client->upload_document((pws() / "doc.ipt").string(), 4, std::nullopt, (pws() / "missing.png").string());
    const auto uploads = server().uploads();
    // Of all the calls above only the last reached the upload route, so the empty paths and the
    // empty document were turned away before anything was sent.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_FALSE(uploads[0]["files"].contains("preview"));
    EXPECT_EQ(log.lines().size(), 5u);  // the three warnings and two "Start sending" lines
}

// ---- downloads -----------------------------------------------------------------------------

TEST_F(WebTransferTest, ParallelDownloadBringsFilesWithTheirTimesAndPermissions) {
    // The keys are document ids as text; the download finds each content by the "id" of its entry
    // in infos.
    server().serveFiles({{"10", {{"content", "ROOT"}}}, {"11", {{"content", "CHILD"}}}, {"12", {{"content", "NEW"}}}});
    auto client = loggedIn();
    // One hour of difference between server time and local file time. The same value is given to
    // fileTimeAsErp below, so the shift applied when the file was written has to cancel out when
    // it is read back.
    client->deltaTime = std::chrono::seconds(3600);
    // An existing read-only copy the server replaces.
    writeFile(pws() / "child.ipt", "OLD");
    fs::permissions(pws() / "child.ipt", fs::perms::owner_read, fs::perm_options::replace);

    // The entries differ on purpose: writable with a time, read-only with a time, and one without
    // a time whose name is a Windows path. In the JSON the doubled backslashes stand for single
    // ones.
    const Value infos = Value::parse(R"([
        {"id": 10, "file_name": "asm.iam", "collectable": true, "writable": true, "erp_file_time": "2026-03-05 14:07:09"},
        {"id": 11, "file_name": "child.ipt", "collectable": true, "writable": false, "erp_file_time": "2026-01-02 03:04:05"},
        {"id": 12, "file_name": "C:\\dwg\\drawing.idw", "collectable": true, "writable": true}])");
    // The result is the local path of the document whose id is the first argument, here 10, and
    // not a list of what was fetched.
    EXPECT_EQ(client->threadedDownload(10, infos), (pws() / "asm.iam").string());
    EXPECT_TRUE(client->downloadErrors.empty());

    EXPECT_EQ(readFile(pws() / "asm.iam"), "ROOT");
    EXPECT_EQ(readFile(pws() / "child.ipt"), "CHILD");
    EXPECT_EQ(readFile(pws() / "drawing.idw"), "NEW");  // the last level of the name only
    // The "writable" flag decides the final mode: 0600 when true, 0400 when false. child.ipt was
    // 0400 beforehand, so a read-only copy does not stop its own replacement.
    EXPECT_EQ(mode(pws() / "asm.iam"), 0600u);
    EXPECT_EQ(mode(pws() / "child.ipt"), 0400u);
    const auto erpTime = filesystem::fileTimeAsErp((pws() / "asm.iam").string(), std::chrono::seconds(3600));
    ASSERT_TRUE(erpTime.has_value());
    EXPECT_EQ(filesystem::formatDateTime(filesystem::UtcDateTime(*erpTime)), "2026-03-05 14:07:09");
    // No file is left beside them.
    int count = 0;
    // The iterator lists hidden files as well, so a temporary file left by a download would raise
    // the count above three.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(pws())) ++count;
    EXPECT_EQ(count, 3);
    // Each download asked for its package too, with the token.
    EXPECT_EQ(requestsTo("/plm_document_upload/get_zip_archive").size(), 3u);
    EXPECT_EQ(requestsTo("/plm_document_upload/get_zip_archive")[0]["query"].value("csrf_token", ""), *client->csrf_token);
}

TEST_F(WebTransferTest, FailuresAreCollectedAndTheOthersGoOn) {
    // Document 20 is not served, so the root itself fails with 404 while its child can still
    // arrive.
    server().serveFiles({{"21", {{"content", "CHILD"}}}});
    auto client = loggedIn();
    writeFile(pws() / "kept.ipt", "LOCAL");
    fs::permissions(pws() / "kept.ipt", fs::perms::owner_read, fs::perm_options::replace);
    CapturedLog log("%(levelname)s|%(message)s");
    // Six entries: 21 as child.ipt succeeds, 22 is skipped as not collectable, and the other four
    // fail. Id 21 appears again under a climbing name to show that the name is what gets refused,
    // since the content is there to fetch.
    const Value infos = Value::parse(R"([
        {"id": 20, "file_name": "root.iam", "collectable": true},
        {"id": 21, "file_name": "child.ipt", "collectable": true, "writable": true},
        {"id": 22, "file_name": "kept.ipt", "collectable": false},
        {"id": 23, "file_name": "..", "collectable": true},
        {"id": 21, "file_name": "..\\escape.ipt", "collectable": true},
        "not a map"])");
    // Two workers share the six entries. The result is empty because the root did not arrive, even
    // though another file did.
    EXPECT_EQ(client->threadedDownload(20, infos, 2), "");
    EXPECT_EQ(readFile(pws() / "child.ipt"), "CHILD");
    EXPECT_EQ(readFile(pws() / "kept.ipt"), "LOCAL");  // not collectable: left as it was
    EXPECT_EQ(mode(pws() / "kept.ipt"), 0400u);
    EXPECT_FALSE(fs::exists(pws() / "root.iam"));

    // Turned into a map because the order of the failures depends on how the workers ran. An entry
    // that is no map has no file name, so its quoted text serves as its key.
    std::map<std::string, std::string> errors(client->downloadErrors.begin(), client->downloadErrors.end());
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors["root.iam"], "Errors during download 20. EX: 404");
    EXPECT_NE(errors[".."].find("Refused the file name '..'"), std::string::npos);
    // A name that climbs is refused whole, not cut down to its last level.
    EXPECT_NE(errors["..\\escape.ipt"].find("Refused the file name '..\\\\escape.ipt'"), std::string::npos);
    EXPECT_FALSE(fs::exists(pws() / "escape.ipt"));
    EXPECT_FALSE(fs::exists(pws().parent_path() / "escape.ipt"));
    EXPECT_TRUE(errors.count("'not a map'"));
    EXPECT_NE(log.text().find("WARNING|ir_attachment 22 Not collectable"), std::string::npos);
    EXPECT_NE(log.text().find("ERROR|{'id': 20, 'file_name': 'root.iam', 'collectable': True} generated an exception: "
                              "Errors during download 20. EX: 404"),
              std::string::npos);
    // A run that cannot start its workers leaves no failures of an earlier run behind.
    EXPECT_THROW(client->threadedDownload(20, infos, 0), std::invalid_argument);
    EXPECT_TRUE(client->downloadErrors.empty());
}

TEST_F(WebTransferTest, AWritableCopyIsNeverWrittenOverByADocumentTheServerHandsReadOnly) {
    // A file the work space lets the user write is theirs (checked out): the read-only copy of
    // another document of that name (the revision before the one they hold) leaves it as it is.
    struct Case {
        const char* what;
        unsigned localMode;  // 0: no local file
        bool writable;       // as the server hands the document
        const char* content;
        unsigned mode;
        bool kept;
    };
    const Case cases[] = {
        {"a writable copy, the document read-only", 0600, false, "LOCAL", 0600, true},
        {"a read-only copy, the document read-only", 0400, false, "SERVER", 0400, false},
        {"a writable copy, the document checked out to the user", 0600, true, "SERVER", 0600, false},
        {"no copy, the document read-only", 0, false, "SERVER", 0400, false},
    };
    server().serveFiles({{"41", {{"content", "SERVER"}}}});
    auto client = loggedIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path local = pws() / "part5.par";
        // The overload with an error code does not throw, whatever the case before left here.
        // Removing needs write permission on the folder and not on the file, so a 0400 copy goes
        // too.
        std::error_code ec;
        fs::remove(local, ec);
        if (c.localMode) {
            writeFile(local, "LOCAL");
            fs::permissions(local, static_cast<fs::perms>(c.localMode), fs::perm_options::replace);
        }
        // Document 40 is not served and fails in each case, which is why the checks look up
        // part5.par by name and not the number of errors.
        Value infos = Value::parse(R"([{"id": 40, "file_name": "top.asm", "collectable": true},
                                       {"id": 41, "file_name": "part5.par", "collectable": true}])");
        infos[1]["writable"] = c.writable;
        client->threadedDownload(40, infos);
        EXPECT_EQ(readFile(local), c.content);
        EXPECT_EQ(mode(local), c.mode);
        std::map<std::string, std::string> errors(client->downloadErrors.begin(), client->downloadErrors.end());
        // Keeping the local copy is reported as a failure of that document, so the user learns
        // that the server's content was not fetched into the file.
        EXPECT_EQ(errors.count("part5.par"), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_NE(errors["part5.par"].find("kept as it is in the work space"), std::string::npos) << errors["part5.par"];
            EXPECT_NE(errors["part5.par"].find("document 41"), std::string::npos) << errors["part5.par"];
        }
    }
}

TEST_F(WebTransferTest, ABrokenDownloadKeepsThePreviousFile) {
    // The file is larger than the 100000 bytes the rule lets through, so the transfer breaks off a
    // third of the way in.
    server().serveFiles({{"30", {{"size", 300000}}}});
    auto client = loggedIn();
    writeFile(pws() / "big.ipt", "PREVIOUS");
    fs::permissions(pws() / "big.ipt", fs::perms::owner_read, fs::perm_options::replace);
    for (const char* action : {"truncate", "drop"}) {
        // Each rule serves a single request. The empty result below therefore also shows that the
        // client does not try again by itself, as a second attempt would have brought the whole
        // file.
        server().addRule(
            {{"match", {{"path", "/web/content/30"}}}, {"action", action}, {"bytes", 100000}, {"times", 1}});
        const Value infos = Value::parse(R"([{"id": 30, "file_name": "big.ipt", "collectable": true, "writable": true}])");
        EXPECT_EQ(client->threadedDownload(30, infos), "") << action;
        ASSERT_EQ(client->downloadErrors.size(), 1u) << action;
        EXPECT_EQ(readFile(pws() / "big.ipt"), "PREVIOUS") << action;
        // The document is handed out as writable, so a replaced file would have mode 0600. Finding
        // 0400 shows that the permissions were left alone along with the content.
        EXPECT_EQ(mode(pws() / "big.ipt"), 0400u) << action;
        int count = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(pws())) ++count;
        // The part already received is gone again, and only the previous file remains.
        EXPECT_EQ(count, 1) << action;
    }
    // Without the fault the whole file arrives.
    const Value infos = Value::parse(R"([{"id": 30, "file_name": "big.ipt", "collectable": true, "writable": true}])");
    EXPECT_EQ(client->threadedDownload(30, infos), (pws() / "big.ipt").string());
    EXPECT_EQ(fs::file_size(pws() / "big.ipt"), 300000u);
}

TEST_F(WebTransferTest, ASilentServerEndsInATimeOut) {
    server().serveFiles({{"40", {{"content", "LATE"}}}});
    auto client = loggedIn();
    // The second value is the read limit. One second is well below the three the server waits,
    // while the connection limit stays at five.
    client->timeouts = Timeouts{5.0, 1.0};
    server().addRule({{"match", {{"path", "/web/content/40"}}}, {"seconds", 3}});
    try {
        // download handles one document and lets its exception through, where threadedDownload
        // would collect it. That makes the type of the error visible here.
        client->download(Value{{"id", 40}, {"file_name", "late.ipt"}, {"collectable", true}});
        FAIL() << "no time-out";
    } catch (const ReadTimeout& e) {
        EXPECT_NE(std::string(e.what()).find("Read timed out"), std::string::npos);
    } catch (const std::exception& e) {
        FAIL() << "not a time-out: " << e.what();
    }
    EXPECT_FALSE(fs::exists(pws() / "late.ipt"));
}

TEST_F(WebTransferTest, PackagesAreUnpackedIntoTheWorkSpace) {
    server().serveFiles({{"50", {{"content", "DOC"}}}, {"51", {{"content", "DOC2"}}}});
    // Packages are keyed by document id. The archive holds a file at the top, an explicit folder
    // entry and a file inside that folder, so both levels of the copy are covered.
    server().servePackages(
        {{"50", {{"file_name", "pkg/bracket.zip"},
                 {"content_b64", b64(makeZip({{"params.xls", "P"}, {"sub/", ""}, {"sub/deep.txt", "D"}}))}}}});
    auto client = loggedIn();
    const fs::path forced = pws() / "forced";
    fs::create_directories(forced);
    writeFile(pws() / "params.xls", "OLD");
    // The last argument redirects the document alone to another folder.
    client->threadedDownload(50, Value::parse(R"([{"id": 50, "file_name": "bracket.ipt", "collectable": true}])"), 4,
                             forced.string());
    EXPECT_EQ(readFile(forced / "bracket.ipt"), "DOC");
    // The package goes to the work space, not to the forced folder.
    EXPECT_EQ(readFile(pws() / "params.xls"), "P");
    EXPECT_EQ(readFile(pws() / "sub" / "deep.txt"), "D");
    EXPECT_EQ(mode(pws() / "params.xls"), 0600u);
    EXPECT_EQ(mode(pws() / "sub"), 0700u);

    // The same package again: its folder exists in the work space, so that copy fails and is
    // logged; the document still arrives.
    CapturedLog log("%(levelname)s|%(message)s");
    // Without a forced folder this time, and with the default number of workers. A package that
    // fails to copy does not count as a failure of its document, so downloadErrors stays empty and
    // the log is the place to look.
    client->threadedDownload(50, Value::parse(R"([{"id": 50, "file_name": "bracket.ipt", "collectable": true}])"));
    EXPECT_TRUE(client->downloadErrors.empty());
    EXPECT_NE(log.text().find("ERROR|Cannot copy the package folder 'sub'"), std::string::npos);

    // A document without a package: one debug line.
    client->downloadZipArchive({51});
    EXPECT_NE(log.text().find("DEBUG|51 has no package files"), std::string::npos);
}

TEST_F(WebTransferTest, HostileArchivesAreRefusedWhole) {
    server().serveFiles({{"60", {{"content", "DOC"}}}});
    auto client = loggedIn();
    // One way out for each entry: climbing with slashes, an absolute path, a drive letter,
    // climbing with backslashes, and a link to a file outside. The backslash forms count even
    // where the system treats them as ordinary characters.
    const std::vector<std::pair<std::string, std::string>> hostile{
        {"../escape.txt", "X"}, {"/etc/evil.txt", "X"}, {"C:\\evil.txt", "X"}, {"dir\\..\\..\\evil.txt", "X"},
        {"link.txt", "->/etc/passwd"}};
    for (const auto& bad : hostile) {
        // The harmless good.txt comes first in the archive. Its absence afterwards shows that the
        // archive is examined as a whole before anything reaches the work space, instead of the
        // bad entry being skipped.
        server().servePackages(
            {{"60", {{"file_name", "p.zip"}, {"content_b64", b64(makeZip({{"good.txt", "G"}, bad}))}}}});
        CapturedLog log("%(levelname)s|%(message)s");
        client->downloadZipArchive({60});
        EXPECT_NE(log.text().find("ERROR|Refused the package archive 'p.zip'"), std::string::npos) << bad.first;
        EXPECT_FALSE(fs::exists(pws() / "good.txt")) << bad.first;
        // The parent of the work space is where "../escape.txt" would have landed.
        EXPECT_FALSE(fs::exists(pws().parent_path() / "escape.txt"));
        EXPECT_FALSE(fs::exists(pws() / "link.txt"));
    }
    // A damaged archive, and a header naming a folder.
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"p.zip", "not a zip at all"}, {"..", makeZip({{"good.txt", "G"}})}}) {
        // With ".." the archive itself is sound and the name in the server's header is what is
        // wrong. The check asks just for an error line, as the two cases fail for different
        // reasons.
        server().servePackages({{"60", {{"file_name", name}, {"content_b64", b64(content)}}}});
        CapturedLog log("%(levelname)s|%(message)s");
        client->downloadZipArchive({60});
        EXPECT_NE(log.text().find("ERROR|"), std::string::npos) << name;
    }
    // The package status: a warning, nothing else.
    server().addRule({{"match", {{"path", "/plm_document_upload/get_zip_archive"}}}, {"action", "http_status"},
                      {"status", 500}});
    CapturedLog log("%(levelname)s|%(message)s");
    // The call returns normally here, as in the cases above: package trouble is logged and not
    // thrown.
    client->downloadZipArchive({60});
    EXPECT_NE(log.text().find("WARNING|No package archive for 60: the server answered 500"), std::string::npos);
}

TEST_F(WebTransferTest, APackageNamedWithoutAnExtensionArrivesWhole) {
    server().servePackages({{"70", {{"file_name", "bracket"}, {"content_b64", b64(makeZip({{"params.xls", "P"}}))}}}});
    auto client = loggedIn();
    CapturedLog log("%(levelname)s|%(message)s");
    client->downloadZipArchive({70});
    // The whole log is searched for an error line, because downloadZipArchive would not throw if
    // the unpacking failed.
    EXPECT_EQ(log.text().find("ERROR|"), std::string::npos) << log.text();
    EXPECT_EQ(readFile(pws() / "params.xls"), "P");
}

// Archives that unpack to far more than they weigh are refused before anything is written.
TEST(PackageLimits, BombsAreRefusedWholeAndNothingIsUnpackedOverTheArchive) {
    TempDir dir;
    const fs::path archive = dir / "package";
    // Two entries of 1 MiB of zeros each: 2097152 bytes unpacked from a very small archive.
    writeFile(archive, makeZip({{"a.bin", std::string(1 << 20, '\0')}, {"b.bin", std::string(1 << 20, '\0')}}));
    // Turns the outcome into text: the message of the refusal, or "unpacked" when there was none.
    // Other kinds of exception pass through and fail the test.
    const auto refusal = [&](const fs::path& folder, const UnpackLimits& limits) -> std::string {
        try {
            extractZipSafely(archive, folder, limits);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "unpacked";
    };
    UnpackLimits size;
    // The limit is 1048586 bytes. The first entry's 1048576 fit, and the second brings the total
    // to 2097152, so it is the sum that is limited and not the single entry.
    size.maxBytes = (1 << 20) + 10;
    size.ratioFloor = 0;
    // A ratio this generous cannot be what refuses the archive, which leaves maxBytes as the only
    // limit tested here.
    size.maxRatio = 1000000;
    EXPECT_EQ(refusal(dir / "size", size).rfind("Refused the package archive 'package': it unpacks to more than 1048586 bytes", 0),
              0u);
    // The target folder has not even been created, so the refusal came before any writing.
    EXPECT_FALSE(fs::exists(dir / "size"));

    // 2 MiB of zeros weigh a few kilobytes: past the floor, the ratio refuses them.
    UnpackLimits ratio;
    // The ratio counts only above this floor, here 65536 bytes, which the 2 MiB exceed. maxRatio
    // keeps its default.
    ratio.ratioFloor = 64 << 10;
    EXPECT_NE(refusal(dir / "ratio", ratio).find("it unpacks to more than"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "ratio"));

    UnpackLimits entries;
    entries.maxEntries = 1;
    EXPECT_NE(refusal(dir / "entries", entries).find("more than 1 entries"), std::string::npos);

    // Never over the archive itself, nor over a file.
    EXPECT_NE(refusal(archive, {}).find("it would be unpacked over itself"), std::string::npos);
    writeFile(dir / "file", "x");
    EXPECT_NE(refusal(dir / "file", {}).find("is a file"), std::string::npos);
    EXPECT_EQ(readFile(dir / "file"), "x");

    // Within the limits (the defaults, or a ratio floor above what it unpacks to): unpacked.
    EXPECT_EQ(refusal(dir / "fine", {}), "unpacked");
    // b.bin is the last entry, so its full size shows that the unpacking ran to the end.
    EXPECT_EQ(fs::file_size(dir / "fine" / "b.bin"), 1u << 20);
    EXPECT_TRUE(fs::is_regular_file(archive));
}

}  // namespace
}  // namespace kestrova::web
