// The client of the ERP's standard web routes against the test server, and the lookups over
// the RPC connection against a scripted connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/web/errors.h"
#include "kestrova/web/odoo_client_http.h"
#include "kestrova/web/page_token.h"
#include "support.h"
#include "web_test_server.h"

namespace kestrova::web {
namespace {

namespace fs = std::filesystem;
using common::Value;
using kestrova::testing::CapturedLog;
using kestrova::testing::TempDir;
using kestrova::testing::WebTestServer;

class OdooClientHttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new WebTestServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { server_->reset(); }
    inline static WebTestServer* server_ = nullptr;
};

TEST_F(OdooClientHttpTest, LoginKeepsTheSessionAndTheVersionARefusalAnswersFalse) {
    OdooClientHttp client(server_->baseUrl());
    EXPECT_FALSE(client.is_autenticated());
    EXPECT_THROW(client.get_cookie_header(), std::logic_error);
    server_->addRule({{"match", {{"path", "/web/session/authenticate"}}}, {"action", "result"},
                      {"result", {{"server_version_info", {18, 0, 0, "final", 0, ""}}}}});
    EXPECT_TRUE(client.login("larkspan", "admin", "s3cret-admin"));
    EXPECT_EQ(client._odoo_version, 18);
    const std::string session = *client._session_id;
    EXPECT_EQ(client.get_cookie_header(), (HeaderList{{"Cookie", "session_id=" + session}}));
    const auto request = server_->requests().back();
    EXPECT_EQ(Value::parse(request["body"].get<std::string>()),
              Value::parse(R"({"jsonrpc":"2.0","params":{"db":"larkspan","login":"admin","password":"********"}})"))
        << "the password sent, which the server's log keeps masked";

    // A refused login logs the server's words line by line and leaves no session, not even
    // the earlier one.
    CapturedLog log("%(levelname)s|%(message)s");
    EXPECT_FALSE(client.login("larkspan", "admin", "wrong"));
    EXPECT_FALSE(client.is_autenticated());
    ASSERT_GE(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0], "ERROR|Unable to autenticate");  // the test server sends no version
    EXPECT_EQ(log.lines()[1], "ERROR|Odoo Server Error");
}

TEST_F(OdooClientHttpTest, AnHtmlErrorPageIsLoggedThenItsDecodingFails) {
    server_->addRule({{"match", {{"path", "/web/session/authenticate"}}}, {"action", "http_status"}, {"status", 502},
                      {"body", "<html>Bad Gateway</html>"}});
    CapturedLog log("%(levelname)s|%(message)s");
    OdooClientHttp client(server_->baseUrl(), "larkspan", "admin", "s3cret-admin");
    EXPECT_ANY_THROW(client._autenticate());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR|Unable to autenticate"});
    EXPECT_FALSE(client.is_autenticated());
}

TEST_F(OdooClientHttpTest, DownloadAndUploadGoWithTheSessionCookieNeverInTheAddress) {
    server_->serveFiles({{"31", {{"content", "CONTENT-31"}}}});
    TempDir dir;
    OdooClientHttp client(server_->baseUrl(), "larkspan", "admin", "s3cret-admin", true);
    ASSERT_TRUE(client.is_autenticated());
    const std::string target = (dir / "out.bin").string();
    EXPECT_EQ(client.download_attachment(31, target), target);
    EXPECT_EQ(filesystem::readFileContent(target), "CONTENT-31");
    const auto get = server_->requests().back();
    EXPECT_EQ(get["path"].get<std::string>().find(*client._session_id), std::string::npos);
    EXPECT_EQ(get["session_uid"], 2);

    // A missing attachment: an HTTP error, and the earlier file stays.
    EXPECT_THROW(client.download_attachment(99, target), HTTPError);
    EXPECT_EQ(filesystem::readFileContent(target), "CONTENT-31");

    std::ofstream(dir / "drawing.pdf") << "%PDF";
    client.upload_attachment((dir / "drawing.pdf").string(), "product.product", 7);
    const auto uploads = server_->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["fields"][0], Value::array({"model", "product.product"}));
    EXPECT_EQ(uploads[0]["fields"][1], Value::array({"id", "7"}));
    EXPECT_EQ(uploads[0]["files"]["ufile"]["filename"], "drawing.pdf");
    // With the token of the session's web page: Odoo refuses the session id for one.
    EXPECT_EQ(uploads[0]["fields"][2][0], "csrf_token");
    EXPECT_NE(uploads[0]["fields"][2][1], *client._session_id);

    OdooClientHttp anonymous(server_->baseUrl());
    EXPECT_THROW(anonymous.upload_attachment((dir / "drawing.pdf").string()), HTTPError);
    EXPECT_EQ(server_->requests().back()["fields"],
              Value::parse(R"([["model","False"],["id","False"],["csrf_token","False"]])"));
}

TEST_F(OdooClientHttpTest, TheWebPagesTokenIsFoundInAPageOfAnySize) {
    OdooClientHttp client(server_->baseUrl(), "larkspan", "admin", "s3cret-admin", true);
    ASSERT_TRUE(client.is_autenticated());
    // A megabyte of one tag between the field's name and its value: read without recursion.
    const std::string page = "<form><input type=\"hidden\" name=\"csrf_token\" data-x=\"" + std::string(1 << 20, 'a') +
                             "\" value=\"deep-token\"/></form>";
    server_->addRule({{"match", {{"path", "/web/login"}}}, {"action", "http_status"}, {"status", 200}, {"body", page}});
    EXPECT_EQ(client._page_csrf_token().value_or(""), "deep-token");
}

TEST(PageToken, ReadsTheFieldElseTheScriptSetting) {
    const struct {
        const char* page;
        const char* token;  // null: none
    } cases[] = {
        {R"(<input type="hidden" name="csrf_token" value="abc123"/>)", "abc123"},
        {R"(<input name='csrf_token' value='single'>)", "single"},
        {R"(<input name="csrf_token' value='mixed">)", "mixed"},  // either quote on either side
        {R"(<input name="csrf_token"><input value="other">)", nullptr},  // the value of another tag
        {R"(<input name="csrf_token" value=""><script>var odoo = {csrf_token: "from-script"};</script>)", "from-script"},
        {R"(<input name="csrf_token" value="" data-value="later">)", "later"},  // the first value that has words
        {R"(<input name="csrf_token" value="a>b">)", "a>b"},
        {R"(<input name="csrf_token" value="unended)", nullptr},
        {"csrf_token \t\n:  'spaced'", "spaced"},
        {"csrf_token: nothing quoted, csrf_token: \"second\"", "second"},
        {R"(name="csrf_token"name="csrf_token" value="x")", "x"},
        {"<html><body>no token</body></html>", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto token = pageToken(c.page);
        if (c.token) EXPECT_EQ(token.value_or("<none>"), c.token) << c.page;
        else EXPECT_FALSE(token) << c.page << " gave " << *token;
    }
}

// Against the two patterns the token is defined by, over every page of up to five pieces of an
// alphabet of the pieces that matter: the same token, or none, each time.
TEST(PageToken, AgreesWithThePatternsOnEveryShortPage) {
    const std::regex field(R"re(name=["']csrf_token["'][^>]*?value=["']([^"']+)["'])re");
    const std::regex script(R"re(csrf_token\s*:\s*["']([^"']+)["'])re");
    const std::vector<std::string> pieces = {"name=\"csrf_token\"", "name='csrf_token'", "value=", "csrf_token", "\"",
                                             "'", ">", ":", " ", "t", "name=", "value=\"v\""};
    std::vector<std::string> pages = {""};
    size_t checked = 0;
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const auto& page : pages)
            for (const auto& piece : pieces) longer.push_back(page + piece);
        pages = std::move(longer);
        for (const auto& page : pages) {
            std::smatch found;
            std::optional<std::string> expected;
            if (std::regex_search(page, found, field) || std::regex_search(page, found, script)) expected = found[1].str();
            ASSERT_EQ(pageToken(page), expected) << page;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200000u);
}

class ScriptedCalls : public ServerCalls {
public:
    int version = 18;
    Value answer;
    bool fail = false;
    std::vector<std::string> calls;
    Value callCustomMethod(const std::string& model, const std::string& method, const Value& parameters) override {
        calls.push_back(model + "." + method + parameters.dump());
        if (fail) throw std::runtime_error("server down");
        return answer;
    }
    std::vector<long long> search(const std::string& model, const Value& domain) override {
        calls.push_back(model + ".search" + domain.dump());
        return answer.is_null() ? std::vector<long long>{} : std::vector<long long>{4};
    }
    Value read(const std::string& model, const std::vector<std::string>&, const std::vector<long long>&) override {
        calls.push_back(model + ".read");
        return Value::array({{{"id", 4}, {"value", answer}}});
    }
    int serverVersion() const override { return version; }
    Value userId() const override { return 2; }
};

TEST(ServerLookups, DeltaTimeCustomProcedureAndDatabaseId) {
    ScriptedCalls calls;
    CapturedLog log("%(levelname)s|%(message)s");
    EXPECT_EQ(getDeltaTime(calls), std::chrono::microseconds(0));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("WARNING|Cannot compute delta time due to error ", 0), 0u);

    TempDir dir;
    calls.answer = Value::array({"print('hi')\n", "sub/custom.py"});
    EXPECT_EQ(downloadCustomProcedure(calls, dir.path().string()), (dir / "custom.py").string());
    EXPECT_EQ(filesystem::readFileContent(dir / "custom.py"), "print('hi')\n");
    EXPECT_EQ(calls.calls.back(), "res.users.getCustomProcedure[2]");
    calls.answer = Value::array({"", false});
    EXPECT_EQ(downloadCustomProcedure(calls, dir.path().string()), "");
    for (const Value& bad : {Value("not a pair"), Value::array({"x", ".."})}) {
        calls.answer = bad;
        EXPECT_EQ(downloadCustomProcedure(calls, dir.path().string()), "");
    }
    EXPECT_NE(log.text().find("Unable to download CustomProcedure due to error"), std::string::npos);

    calls.version = 12;
    calls.answer = "uuid-12";
    EXPECT_EQ(getDbUID(calls, "product.product"), "uuid-12");
    EXPECT_EQ(calls.calls.back(), "product.product.getUuid[]");
    calls.version = 11;
    calls.answer = "uuid-11";
    EXPECT_EQ(getDbUID(calls, "product.product"), "uuid-11");
    calls.answer = nullptr;
    EXPECT_EQ(getDbUID(calls, "product.product"), Value());
    calls.version = 13;
    calls.fail = true;
    EXPECT_EQ(getDbUID(calls, "product.product"), Value());
    EXPECT_NE(log.text().find("Unable to get database uid from server runtime_error('server down')"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::web
