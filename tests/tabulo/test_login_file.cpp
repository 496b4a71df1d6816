// The stored login file: written with the password protected, read back, older plain-text files
// rewritten, and the key file kept for its owner.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tabulo/utils_odoo_conn/login_file.h"
#include "tabulo/utils_odoo_conn/secret_store.h"
#include "test_support.h"

using namespace tabulo::utils_odoo_conn;
using common::Value;
using tabulo_test::LogCapture;
using tabulo_test::ScopedHome;

namespace {

// Binary mode keeps the bytes exact, so two results can be compared for an unchanged file. A
// missing file gives an empty string, the same as an empty one, so tests that care check existence
// separately.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the whole content. The temporary stream is closed at the end of the statement, so the
// text is on file before the next line reads it.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Password and user name each hold a two-byte UTF-8 letter, so text beyond ASCII goes through both
// protection and JSON. A hex escape runs on while hex digits follow: the letter after it must not
// be 0-9 or a-f.
void writeSample(const std::string& app = "Tabulo", const std::string& password = "s3cr\xc3\xa9t-pass") {
    writeToFile("prod", "m\xc3\xbcller", password, "erp.example", 8069, "https", "secure-jsonrpc",
                Value::array({"prod", "test"}), app, 7);
}

}  // namespace

TEST(LoginFile, PathIsInTheHomeFolderPerApplication) {
    ScopedHome home;
    EXPECT_EQ(getLoginFile(), (std::filesystem::path(home.path()) / ".Tabulo_trayUserLogin").string());
    EXPECT_EQ(getLoginFile("Larkspan"), (std::filesystem::path(home.path()) / ".Larkspan_trayUserLogin").string());
}

TEST(LoginFile, WrittenFileHoldsNoClearPasswordAndReadsBack) {
    ScopedHome home;
    writeSample();
    const std::string text = slurp(getLoginFile());
    // The pieces on both sides of the accented letter are searched, because that letter would be
    // escaped in the JSON and a search for the whole password would miss a clear one.
    EXPECT_EQ(text.find("s3cr"), std::string::npos) << text;
    EXPECT_EQ(text.find("-pass"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The unsigned type matters: where plain char is signed, bytes from 0x80 up are negative and
    // would pass.
    for (unsigned char c : text) EXPECT_LT(c, 0x80) << "the file is ASCII only";
    const Value doc = Value::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items()) keys.push_back(k);
    // Vectors compare in sequence, so a changed member order fails as well as a missing or added
    // member.
    EXPECT_EQ(keys, (std::vector<std::string>{"db_name", "user_name", "user_pass", "server_ip", "server_port", "scheme",
                                              "conn_type", "db_list", "company_id"}));
    EXPECT_TRUE(isProtectedSecret(doc["user_pass"].get<std::string>()));
    // Searching backwards from position 0 can match only at the start, so 0 means the text begins
    // with this prefix. It pins the spaces after colons and commas, and the escaped form of the
    // accented letter.
    EXPECT_EQ(text.rfind(R"({"db_name": "prod", "user_name": "m\u00fcller", "user_pass": ")", 0), 0u) << text;

    const StoredLogin login = loadFromFile();
    EXPECT_EQ(login.db_name, "prod");
    EXPECT_EQ(login.user_name, "m\xc3\xbcller");
    EXPECT_EQ(login.user_pass, "s3cr\xc3\xa9t-pass");
    EXPECT_EQ(login.server_ip, "erp.example");
    EXPECT_EQ(login.server_port, 8069);
    EXPECT_EQ(login.scheme, "https");
    EXPECT_EQ(login.conn_type, "secure-jsonrpc");
    EXPECT_EQ(login.db_list, Value::array({"prod", "test"}));
    EXPECT_EQ(loadCompanyFromFile(), 7);
    EXPECT_EQ(slurp(getLoginFile()), text) << "reading a protected file rewrites nothing";
}

TEST(LoginFile, TheSamePasswordIsProtectedDifferentlyEachTime) {
    ScopedHome home;
    EXPECT_NE(protectSecret("same"), protectSecret("same"));
    EXPECT_EQ(unprotectSecret(protectSecret("same")), "same");
}

TEST(LoginFile, NothingIsWrittenWithoutAConnectionValue) {
    ScopedHome home;
    // A database list and a company number alone do not cause a write. The second call passes
    // other kinds of empty value, null among them, and must leave an existing file untouched.
    writeToFile("", "", "", "", 0, "", false, Value::array({"db"}), "Tabulo", 3);
    EXPECT_FALSE(std::filesystem::exists(getLoginFile()));
    spit(getLoginFile(), "{\"db_name\": \"kept\"}");
    writeToFile("", nullptr, "", "", "", "", "");
    EXPECT_EQ(slurp(getLoginFile()), "{\"db_name\": \"kept\"}");
}

TEST(LoginFile, ReadingMissingEmptyAndPartialFiles) {
    ScopedHome home;
    StoredLogin none = loadFromFile();
    EXPECT_EQ(none.db_name, "");
    EXPECT_EQ(none.user_pass, "");
    EXPECT_EQ(none.db_list, Value::array());
    EXPECT_EQ(loadCompanyFromFile(), false);

    spit(getLoginFile(), "");
    // A file that exists but is empty is an error for the login, while the company still reads as
    // false; text that is not JSON throws for both.
    EXPECT_ANY_THROW(loadFromFile());
    EXPECT_EQ(loadCompanyFromFile(), false);

    spit(getLoginFile(), "{}");
    EXPECT_EQ(loadFromFile().server_ip, "");

    spit(getLoginFile(), R"({"db_name": "only", "scheme": null})");
    const StoredLogin partial = loadFromFile();
    EXPECT_EQ(partial.db_name, "only");
    EXPECT_TRUE(partial.scheme.is_null()) << "a stored null stays none";
    EXPECT_EQ(partial.user_name, "");
    EXPECT_EQ(partial.db_list, Value::array());

    // Valid JSON, but a list instead of an object, is refused too.
    spit(getLoginFile(), "[1, 2]");
    EXPECT_ANY_THROW(loadFromFile());
    spit(getLoginFile(), "not json");
    EXPECT_ANY_THROW(loadFromFile());
    EXPECT_ANY_THROW(loadCompanyFromFile());
}

TEST(LoginFile, CompanyIsFalseUnlessSet) {
    ScopedHome home;
    for (const char* stored : {R"({"company_id": 0})", R"({"company_id": false})", R"({"company_id": null})",
                               R"({"db_name": "x"})"}) {
        spit(getLoginFile(), stored);
        EXPECT_EQ(loadCompanyFromFile(), false) << stored;
    }
}

TEST(LoginFile, PlainTextPasswordIsReadAndWrittenBackProtectedOnce) {
    ScopedHome home;
    const std::string old = R"({"db_name": "d", "user_name": "u", "user_pass": "hunter2", "server_ip": "h", )"
                            R"("server_port": "8069", "scheme": "http", "conn_type": "jsonrpc", "db_list": [], )"
                            R"("company_id": 4, "extra": "kept"})";
    spit(getLoginFile(), old);
    EXPECT_EQ(loadFromFile().user_pass, "hunter2");
    const std::string rewritten = slurp(getLoginFile());
    EXPECT_EQ(rewritten.find("hunter2"), std::string::npos);
    const Value doc = Value::parse(rewritten);
    Value expected = Value::parse(old);
    // Protection gives a different text each time, so the expected document borrows the new value;
    // comparing the dumps then checks every other member and the order.
    expected["user_pass"] = doc["user_pass"];
    EXPECT_EQ(doc.dump(), expected.dump()) << "other members unchanged and in their order";
    EXPECT_EQ(loadFromFile().user_pass, "hunter2");
    // Protecting the password again would change the bytes, so equality shows that the second read
    // left the file alone.
    EXPECT_EQ(slurp(getLoginFile()), rewritten);
}

TEST(LoginFile, PasswordOfAnotherUserReadsEmptyWithAWarning) {
    ScopedHome home;
    writeSample();
    std::filesystem::remove(secretKeyFile());  // another user's key, as far as this one can tell
    LogCapture log;
    const StoredLogin login = loadFromFile();
    EXPECT_EQ(login.user_pass, "");
    EXPECT_EQ(login.db_name, "prod");
    // Counted before the reads below, which run under the same capture.
    EXPECT_EQ(log.matching("WARNING|").size(), 1u);

    Value doc = Value::parse(slurp(getLoginFile()));
    // The marker stays in place so the value is taken as protected. Content that cannot be opened
    // gives an empty password, not an exception or the stored text.
    doc["user_pass"] = std::string(kProtectedMarker) + "secretbox:bm90IGEgYm94";
    spit(getLoginFile(), doc.dump());
    EXPECT_EQ(loadFromFile().user_pass, "");
    doc["user_pass"] = std::string(kProtectedMarker) + "dpapi:AAAA";
    spit(getLoginFile(), doc.dump());
    EXPECT_EQ(loadFromFile().user_pass, "");
}

TEST(LoginFile, KeyFileAndLoginFileAreForTheirOwnerOnly) {
    ScopedHome home;
    const mode_t saved = ::umask(0);  // the widest mask: the modes are set, not left to it
    // The key file must not exist yet, so that the write below creates it and the mode checked is
    // the one given at creation.
    ASSERT_FALSE(std::filesystem::exists(secretKeyFile()));
    writeSample();
    ::umask(saved);
    for (const std::string& file : {secretKeyFile(), getLoginFile()}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600, read and write
        // for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

namespace {

// The stored login read with a key it cannot trust: the rest of the login read, the password
// asked again (empty), and one warning saying why the key was replaced.
void expectKeyReplacedAndPasswordAskedAgain(const std::string& why) {
    LogCapture log;
    const StoredLogin login = loadFromFile();
    EXPECT_EQ(login.user_pass, "");
    EXPECT_EQ(login.db_name, "prod");
    const auto warnings = log.matching("WARNING|");
    // A failed assertion returns from this helper only, which guards the index below; the calling
    // test carries on.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(why), std::string::npos) << warnings[0];
}

}  // namespace

TEST(LoginFile, KeyOthersCouldReadIsReplacedAndThePasswordAskedAgain) {
    ScopedHome home;
    writeSample();
    const std::string oldKey = slurp(secretKeyFile());
    ::chmod(secretKeyFile().c_str(), 0644);
    expectKeyReplacedAndPasswordAskedAgain("could be read by other users: it was replaced by a new key");
    struct stat st {};
    ASSERT_EQ(::stat(secretKeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The mode alone would also be right if the old key had merely been given tighter permissions,
    // so the content must differ too.
    EXPECT_NE(slurp(secretKeyFile()), oldKey);
    // The new key works from then on.
    EXPECT_EQ(unprotectSecret(protectSecret("pw")), "pw");
}

// A key file cut short, too long or empty holds no key: it is replaced as one others could
// read is, the stored password is asked again, and the next login stores its own (a damaged
// key refused every later login's password, and the dialog said each login had failed).
TEST(LoginFile, ADamagedKeyIsReplacedAndTheNextLoginIsStored) {
    // A key is 32 bytes, as checked below: 5 is short, 33 is one too many and 0 is an empty file.
    for (const std::size_t size : {std::size_t{5}, std::size_t{33}, std::size_t{0}}) {
        SCOPED_TRACE(size);
        // A new home for each size, so no key or login carries over from the previous round.
        ScopedHome home;
        writeSample();
        // Overwriting keeps the file's permissions, so the warning is about the damage and not
        // about other users reading the key.
        spit(secretKeyFile(), std::string(size, 'k'));
        expectKeyReplacedAndPasswordAskedAgain("is damaged: it was replaced by a new key");
        EXPECT_EQ(slurp(secretKeyFile()).size(), 32u);
        EXPECT_NO_THROW(writeSample("Tabulo", "new-pass"));
        EXPECT_EQ(loadFromFile().user_pass, "new-pass");
    }
}

TEST(LoginFile, UnwritableLocationRaisesTheSystemError) {
    ScopedHome home;
    // A folder cannot be opened for writing as a file by any user, so this also fails for one who
    // bypasses permission bits.
    std::filesystem::create_directory(getLoginFile());  // a folder where the file should be
    // std::system_error and std::filesystem::filesystem_error derive from this type, so either
    // satisfies the check.
    EXPECT_THROW(writeSample(), std::runtime_error);
}
