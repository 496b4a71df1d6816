// The attachment import against a private PostgreSQL server started for these tests with
// initdb and pg_ctl in a temporary folder on a free loopback port (as the "postgres" system
// user when the tests run as root, since PostgreSQL refuses to run as root).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/odoo/utils.h"
#include "loopback_port.h"
#include "support.h"

namespace kestrova::odoo {
namespace {

namespace fs = std::filesystem;
using kestrova::testing::ScopedTestFolders;

// Shared by the server's password file, the connections made in sql() and the default of
// importAll().
const char* kPassword = "pg-test-secret";

// Answers the bin folder of an installed server that has initdb, or an empty string, on which the
// tests are skipped. The error code overload keeps a missing /usr/lib/postgresql from throwing:
// the loop then has no entries. Of several candidates the path that compares greatest as text is
// taken.
std::string postgresBin() {
    std::error_code ec;
    std::string best;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(entry.path() / "bin" / "initdb") && entry.path().string() > best) best = entry.path().string();
    return best.empty() ? best : best + "/bin";
}

// Runs a program (as `user` when given) and answers its exit status.
int run(const std::vector<std::string>& argv, const passwd* user) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The group has to change first: once setuid has dropped root, the process may no longer
        // change its group. A failure is reported as status 126.
        if (user && (setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit ends the child without running the exit handlers or
        // flushing the stdio buffers inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and gives -1, so callers can treat every
    // nonzero answer as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns one server for its lifetime: the constructor creates the data folder and starts the server,
// the destructor stops it and deletes dir_, which also holds the log, the password file and the
// socket.
class PrivatePostgres {
public:
    explicit PrivatePostgres(const std::string& bin) : bin_(bin) {
        char pattern[] = "/tmp/larkspan-pg-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        if (getuid() == 0) {
            user_ = getpwnam("postgres");
            if (!user_) throw std::runtime_error("running as root and no postgres user to run PostgreSQL as");
            // mkdtemp gives access to the owner alone, so without this initdb, running as the
            // other user, could not create its data folder inside.
            if (chown(dir_.c_str(), user_->pw_uid, user_->pw_gid) != 0) throw std::runtime_error("chown failed");
        }
        const std::string pwfile = dir_ + "/pw";
        std::ofstream(pwfile) << kPassword << "\n";
        if (user_ && chown(pwfile.c_str(), user_->pw_uid, user_->pw_gid) != 0) throw std::runtime_error("chown failed");
        // With scram-sha-256 the server checks passwords on loopback connections too, on which the
        // wrong password case relies.
        if (run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "odoo", "--pwfile=" + pwfile, "--auth=scram-sha-256",
                 "-E", "UTF8", "--no-sync"},
                user_) != 0)
            throw std::runtime_error("initdb failed");
        port_ = kestrova::testing::freeLoopbackPort();
        // -w waits until the server accepts connections, so sql() can be called as soon as the
        // constructor returns. -k puts the Unix socket in the private folder, and fsync=off gives
        // up crash durability for data that is deleted anyway.
        if (run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/log", "-w", "-o",
                 "-p " + std::to_string(port_) + " -k " + dir_ + " -c listen_addresses=127.0.0.1 -c fsync=off",
                 "start"},
                user_) != 0)
            throw std::runtime_error("pg_ctl start failed");
        started_ = true;
    }
    ~PrivatePostgres() {
        // Fast mode ends open sessions instead of waiting for them, and -w delays the removal of
        // the folder until the server has shut down.
        if (started_) run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "stop"}, user_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int port() const { return port_; }

    // Runs SQL as the server's owner on a database.
    void sql(const std::string& db, const std::string& statement) {
        // Named so that the text outlives the values array, which holds only a pointer to it.
        const std::string port = std::to_string(port_);
        const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char* values[] = {"127.0.0.1", port.c_str(), db.c_str(), "odoo", kPassword, nullptr};
        PGconn* conn = PQconnectdbParams(keys, values, 0);
        PGresult* result = PQexec(conn, statement.c_str());
        // A failed connection is caught here as well: PQexec then gives null, whose status is
        // PGRES_FATAL_ERROR. The message must be copied before PQfinish frees the connection.
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        const std::string error = PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
        if (!ok) throw std::runtime_error("SQL failed: " + error);
    }

private:
    std::string bin_;
    std::string dir_;
    // Null unless the tests run as root; then it points to getpwnam's static storage, which must
    // not be freed.
    passwd* user_ = nullptr;
    int port_ = 0;
    bool started_ = false;
};

// One server serves the whole suite, while the table's rows and the source file are renewed for
// each test.
class AttachmentImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string bin = postgresBin();
        if (bin.empty()) return;
        server_ = new PrivatePostgres(bin);
        server_->sql("postgres", "CREATE DATABASE erp");
        server_->sql("erp", "CREATE TABLE ir_attachment (id serial PRIMARY KEY, name varchar, store_fname varchar)");
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << "PostgreSQL is not installed (no /usr/lib/postgresql/<version>/bin/initdb): the attachment "
                            "import needs a PostgreSQL server to be tested";
        // Restarting the sequence gives the rows below the ids 1 to 9 in their order, so the two
        // 'asm.iam' rows are 4 and 5, the ids the tests name.
        server_->sql("erp", "TRUNCATE ir_attachment RESTART IDENTITY");
        server_->sql("erp",
                     "INSERT INTO ir_attachment (name, store_fname) VALUES "
                     "('bracket.ipt', 'a1/a1b2'), ('bracket-new.ipt', 'c3/c3d4'), ('o''brien.ipt', 'e5/e5f6'),"
                     "('asm.iam', 'r1/rev1'), ('asm.iam', 'r2/rev2'), ('shared-a.ipt', 's1/same'),"
                     "('shared-b.ipt', 's1/same'), ('evil.ipt', '../../outside'), ('indb.ipt', NULL)");
        source_ = folders_.root() / "bracket.ipt";
        std::ofstream(source_) << "NEW CONTENT";
        store_ = attachmentFileStore("erp");
    }
    void importAll(const std::vector<AttachmentPath>& entries, const std::string& password = kPassword) {
        import_attachment("erp", "odoo", password, entries, "127.0.0.1", server_->port());
    }
    std::string stored(const std::string& relative) {
        return fs::exists(fs::path(store_) / relative) ? filesystem::readFileContent(fs::path(store_) / relative) : "<none>";
    }

    inline static PrivatePostgres* server_ = nullptr;
    ScopedTestFolders folders_;
    fs::path source_;
    std::string store_;
};

TEST_F(AttachmentImportTest, FilesReplaceTheStoredContentOfTheAttachmentTheyName) {
    EXPECT_EQ(store_, (folders_.home() / ".local/share/Odoo/filestore/erp").string());
    fs::create_directories(fs::path(store_) / "a1");
    std::ofstream(fs::path(store_) / "a1" / "a1b2") << "OLD";
    const fs::path quoted = folders_.root() / "o'brien.ipt";
    std::ofstream(quoted) << "QUOTED";
    // An entry without a name goes by its file name, here bracket.ipt and o'brien.ipt, whose
    // apostrophe must reach the query intact. No row is called nobody.ipt, and that entry is
    // passed over without an error.
    importAll({source_.string(), {source_.string(), std::string("bracket-new.ipt")}, quoted.string(),
               {source_.string(), std::string("nobody.ipt")}});
    EXPECT_EQ(stored("a1/a1b2"), "NEW CONTENT");
    EXPECT_EQ(stored("c3/c3d4"), "NEW CONTENT");  // its folder was made
    EXPECT_EQ(stored("e5/e5f6"), "QUOTED");
    // One revision of several, named by its id.
    importAll({{source_.string(), std::int64_t{5}}});
    // Id 5 is the second 'asm.iam' row, stored as r2/rev2; the first one stays untouched.
    EXPECT_EQ(stored("r2/rev2"), "NEW CONTENT");
    EXPECT_EQ(stored("r1/rev1"), "<none>");
    importAll({});  // opens and closes the connection, copies nothing
}

TEST_F(AttachmentImportTest, AmbiguousSharedOrMisplacedAttachmentsStopTheImport) {
    // Each entry is imported alone, so that each error is seen by itself. 'shared-a.ipt' and
    // 'shared-b.ipt' both store s1/same, so writing one would also change the other.
    const std::vector<std::pair<AttachmentPath, std::string>> cases{
        {{source_.string(), std::string("asm.iam")}, "Several attachments carry the name 'asm.iam' (ids 4, 5)"},
        {{source_.string(), std::string("shared-a.ipt")}, "is also the content of 1 other attachments"},
        {{source_.string(), std::string("evil.ipt")}, "does not lie in the file store"},
        {{source_.string(), std::string("indb.ipt")}, "keeps its content in the database"},
        {{(folders_.root() / "missing.ipt").string(), std::string("bracket.ipt")}, "missing.ipt"},
    };
    for (const auto& [entry, words] : cases) {
        try {
            importAll({entry});
            ADD_FAILURE() << "no error for " << words;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(stored("r1/rev1"), "<none>");
    EXPECT_EQ(stored("s1/same"), "<none>");
    // '../../outside' taken from Odoo/filestore/erp would land in Odoo/outside.
    EXPECT_FALSE(fs::exists(fs::path(store_).parent_path().parent_path() / "outside"));
    try {
        importAll({source_.string()}, "wrong password");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot connect to the database 'erp'"), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrova::odoo
