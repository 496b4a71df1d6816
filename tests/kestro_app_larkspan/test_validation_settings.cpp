// The company settings a validation run links its job's mapping in, against the Odoo-protocol
// test server: another administrator writing them while the run goes on, a run killed before it
// could put them back, a document last written by a user outside the settings group, and twenty
// runs started a tenth of a second apart. The company's own document is never written; what the
// run wrote is removed only while it still holds the run's bytes.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kestro_app_larkspan/validation/settings_put_back.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "live_support.h"

extern char** environ;

namespace {

using common::Value;
namespace vm = kestro_app_larkspan::validation_mode;
namespace fs = std::filesystem;

const std::string TRACKING = "PropertiesForDesignTrackingPropertiesEnum.k";

class ValidationSettings : public live_testing::LiveTest {
protected:
    Value mapping() const {
        return Value::array({Value::array({TRACKING + "PartNumberDesignTrackingProperties", "default_code"}),
                             Value::array({TRACKING + "StockNumberDesignTrackingProperties", "name"})});
    }

    // The company's settings documents on the server, each as {id, content, writer}.
    Value documents() {
        Value found = Value::array();
        for (const auto& a : server().records("ir.attachment")) {
            if (a.value("name", Value("")) != "larkspan_settings.json") continue;
            const Value writer = a.value("write_uid", Value());
            found.push_back(Value{{"id", a["id"]},
                                  {"content", a.value("datas", Value())},
                                  {"writer", writer.is_array() && !writer.empty() ? writer[0] : writer}});
        }
        return found;
    }

    // A backend logged in as `user`, as another user's own program is.
    std::shared_ptr<vuvidevur::core::ErpBackend> other(const std::string& user) {
        vuvidevur::core::BackendOptions options;
        auto backend = kestro_erp_odoo::OdooBackend::backend_class().factory(options);
        backend->connect(vuvidevur::core::Credentials{"127.0.0.1:" + std::to_string(server().port()), user, user, "plm"});
        return backend;
    }

    // The settings as `user` writes them, with the content the server then holds.
    std::string writeAs(const std::string& user, const Value& values) {
        other(user)->write_custom_settings("larkspan_settings", values);
        const Value docs = documents();
        return docs.empty() ? "" : docs.back()["content"].get<std::string>();
    }

    std::string loginFile() const { return (home->path() / "home" / ".Tabulo_trayUserLogin").string(); }

    // The program run on a job as automation starts it, in the folder given: its own home when
    // `ownHome`, else this test's (and so its stored login and notes); the simulated Inventor
    // runs the cell in a folder of its own.
    pid_t start(const fs::path& folder, bool ownHome) {
        fs::create_directories(folder / "cad");
        fs::copy_file(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_app_larkspan/cell.json", folder / "cad" / "assembly.json",
                      fs::copy_options::overwrite_existing);
        Value job = validationJob(Value{{"mapping", mapping()},
                                        {"work_dir", (folder / "work").string()},
                                        {"result", (folder / "result.json").string()}});
        const fs::path jobFile = folder / "job.json";
        std::ofstream(jobFile) << job.dump();
        fs::permissions(jobFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        std::map<std::string, std::string> set{{"QT_QPA_PLATFORM", "offscreen"},
                                               {"LARKSPAN_SIMULATED_INVENTOR", (folder / "cad").string()}};
        if (ownHome) {
            for (const char* sub : {"home", "data", "config", "tmp"}) fs::create_directories(folder / sub);
            set["HOME"] = (folder / "home").string();
            set["XDG_DATA_HOME"] = (folder / "data").string();
            set["XDG_CONFIG_HOME"] = (folder / "config").string();
            set["TMPDIR"] = (folder / "tmp").string();
        }
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (!set.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
        }
        for (const auto& [name, value] : set) env.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = LARKSPAN_EXECUTABLE, flag = "--validation", path = jobFile.string();
        char* argv[] = {program.data(), flag.data(), path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Its result goes to its file; what it says on the way, nowhere.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed) throw std::runtime_error("cannot start " + program);
        return pid;
    }

    static int finish(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static Value resultIn(const fs::path& folder) {
        std::ifstream in(folder / "result.json");
        return in ? Value::parse(in, nullptr, false) : Value();
    }

    // Waits (at most 20 s) until the server's settings documents are no longer `before`: a run
    // wrote the job's mapping.
    bool waitForTheRunsMapping(const Value& before) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            if (documents() != before) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

}  // namespace

// Another administrator changes the company settings while the run goes on: the change stays,
// and the run says that it left the settings as they are.
// The run's save reads only the CAD properties the mapping names while nothing else can look at
// the others; a function of the mapping's events, which after_cad_read hands the structure,
// makes it read them all. The rows are the same either way.
TEST_F(ValidationSettings, TheSaveReadsThePropertiesItsMappingNamesWhileNothingElseLooks) {
    const auto valuesRead = [this] {
        const auto log = inventor_->monitor()->callLog();
        return std::count(log.begin(), log.end(), std::string("Property.Value"));
    };
    inventor_->monitor()->resetCalls();
    ASSERT_EQ(runValidationJob(validationJob(Value{{"mapping", mapping()}})), 0) << validationResult().dump(1);
    const auto fewer = valuesRead();
    const Value rows = validationResult()["rows"];
    // The company's mapping with an event function, written by an administrator (so trusted).
    writeAs("admin", Value{{"version", 1},
                           {"events", {{"after_cad_read", "def after_cad_read(context):\n    return context"}}}});
    // The first upload with the new function says so (a window, which fails that run); the
    // next one runs it as known.
    EXPECT_EQ(runValidationJob(validationJob(Value{{"mapping", mapping()}})), 1);
    EXPECT_NE(validationResult()["windows"].dump().find("after_cad_read"), std::string::npos) << validationResult().dump(1);
    inventor_->monitor()->resetCalls();
    ASSERT_EQ(runValidationJob(validationJob(Value{{"mapping", mapping()}})), 0) << validationResult().dump(1);
    const auto every = valuesRead();
    EXPECT_EQ(validationResult()["rows"].size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(validationResult()["rows"][i]["code"], rows[i]["code"]);
        EXPECT_EQ(validationResult()["rows"][i]["name"], rows[i]["name"]);
    }
    EXPECT_GT(fewer, 0);
    EXPECT_GT(every, 4 * fewer) << "every standard property of every document, against the two the mapping names";
}

TEST_F(ValidationSettings, AnotherWritersChangeDuringTheRunIsKept) {
    const std::string original = writeAs("admin", Value{{"version", 1}, {"mapping", Value::object()}, {"events", Value::object()}});
    // The Upload waits, so that the other administrator writes while the run goes on.
    server().addRule({{"match", {{"model", "product.product"}, {"model_method", "create"}}}, {"action", "delay"}, {"seconds", 0.4}});
    std::string theirs;
    const Value before = documents();
    std::thread administrator([&] {
        if (!waitForTheRunsMapping(before)) return;
        theirs = writeAs("admin", Value{{"version", 2}, {"mapping", Value::object()}, {"events", {{"after_save", "def after_save(value):\n    return value"}}}});
    });
    const int code = runValidationJob(validationJob(Value{{"mapping", mapping()}}));
    administrator.join();
    const Value r = validationResult();
    ASSERT_FALSE(theirs.empty()) << "the other administrator wrote during the run";
    EXPECT_EQ(code, 0) << r.dump(1);
    ASSERT_EQ(r["errors"].size(), 1u) << r.dump(1);
    const std::string said = r["errors"][0].get<std::string>();
    EXPECT_EQ(said.rfind("mapping not put back: the company settings larkspan_settings.json were written by someone else", 0), 0u)
        << said;
    const Value after = documents();
    ASSERT_EQ(after.size(), 2u) << after.dump();
    EXPECT_EQ(after[0]["content"], original) << "the company's own document, as it was";
    EXPECT_EQ(after[1]["content"], theirs) << "the other administrator's change is kept";
    EXPECT_EQ(other("admin")->custom_settings("larkspan_settings")["version"], 2) << "and in force";
}

// A run killed after it wrote the job's mapping: the next run's start removes what it left, and
// the company's document stays as it was.
TEST_F(ValidationSettings, ADeadRunsMappingIsRemovedAtTheNextStart) {
    const std::string original = writeAs("admin", Value{{"version", 1}, {"mapping", Value::object()}, {"events", Value::object()}});
    // The killed run waits at the start of its Upload, once it wrote the mapping.
    server().addRule({{"match", {{"model", "product.product"}, {"model_method", "search_read"}}},
                      {"action", "delay"},
                      {"seconds", 1},
                      {"times", 1}});
    const Value before = documents();
    const pid_t killed = start(home->path() / "killed", /*ownHome=*/false);
    const bool wrote = waitForTheRunsMapping(before);
    ::kill(killed, SIGKILL);
    finish(killed);
    ASSERT_TRUE(wrote) << "the run wrote its mapping";
    ASSERT_NE(documents(), before) << "the dead run's mapping is left on the server";

    // The next run, which links the same mapping.
    EXPECT_EQ(runValidationJob(validationJob(Value{{"mapping", mapping()}})), 0) << validationResult().dump(1);
    EXPECT_EQ(validationResult()["errors"], Value::array());
    const Value after = documents();
    ASSERT_EQ(after.size(), 1u) << "the dead run's document is gone: " << after.dump();
    EXPECT_EQ(after[0]["content"], original);
    EXPECT_TRUE(fs::is_empty(vm::settingsNotesFolder(loginFile())));
}

// Settings last written by a user outside the settings group keep that writer, and so their
// trust: the run never writes the company's document, and never saves functions such a user
// wrote as its own, which would let them run as trusted.
TEST_F(ValidationSettings, TheSettingsKeepTheirWriterAndSoTheirTrust) {
    struct Case {
        Value events;
        int code;
    };
    for (const Case& c : {Case{Value::object(), 0}, Case{Value{{"after_save", "def after_save(value):\n    return value"}}, 1}}) {
        server().reset();
        server().setVersion(19);
        writeAs("bob", Value{{"version", 1}, {"mapping", Value::object()}, {"events", c.events}});
        const Value before = documents();
        ASSERT_EQ(before.size(), 1u);
        ASSERT_EQ(before[0]["writer"], 6) << "bob wrote them";
        EXPECT_EQ(runValidationJob(validationJob(Value{{"mapping", mapping()}})), c.code) << validationResult().dump(1);
        EXPECT_EQ(documents(), before) << "the same bytes, the same writer";
        EXPECT_FALSE(other("admin")->settings_writer("larkspan_settings").trusted())
            << "functions of a writer outside the settings group are not trusted after the run";
        if (c.code == 0) continue;
        const Value r = validationResult();
        ASSERT_EQ(r["errors"].size(), 1u) << r.dump(1);
        EXPECT_NE(r["errors"][0].get<std::string>().find(
                      "Mapping not saved: the functions of the company settings larkspan_settings.json were last written by "
                      "'bob', who may not write the company settings"),
                  std::string::npos)
            << r["errors"][0];
        EXPECT_EQ(r["windows"], Value::array()) << "no window: the functions did not come into force";
    }
}

// A run that starts while another holds the job's mapping in the settings, and saves after the
// other put them back: it takes nothing it found for what it must put back.
TEST_F(ValidationSettings, ARunStartedWhileAnotherHoldsTheMappingPutsBackOnlyItsOwn) {
    writeAs("admin", Value{{"version", 1}, {"mapping", Value::object()}, {"events", Value::object()}});
    const Value before = documents();
    // The first holds the job's mapping while the second starts: its Upload waits.
    server().addRule({{"match", {{"model", "product.product"}, {"model_method", "search_read"}}},
                      {"action", "delay"},
                      {"seconds", 2},
                      {"times", 1}});
    const pid_t first = start(home->path() / "first", /*ownHome=*/true);
    ASSERT_TRUE(waitForTheRunsMapping(before)) << "the first run wrote its mapping";
    // The second finds it, and its Mapping dialog waits until the first has put it back.
    server().addRule({{"match", {{"model", "product.product"}, {"model_method", "fields_get"}}},
                      {"action", "delay"},
                      {"seconds", 2},
                      {"times", 1}});
    const pid_t second = start(home->path() / "second", /*ownHome=*/true);
    EXPECT_EQ(finish(first), 0) << resultIn(home->path() / "first").dump(1);
    EXPECT_EQ(finish(second), 0) << resultIn(home->path() / "second").dump(1);
    EXPECT_EQ(documents(), before);
}

// Twenty runs started a tenth of a second apart, each on a machine of its own (its home), all
// linking the job's mapping: the company's settings are what they were once all have ended.
TEST_F(ValidationSettings, TwentyRunsAtOnceLeaveTheCompanySettingsAsTheyWere) {
    writeAs("admin", Value{{"version", 1}, {"mapping", Value::object()}, {"events", Value::object()}});
    const Value before = documents();
    // A server some way off: each run holds the job's mapping a while, the next ones start
    // meanwhile.
    server().addRule({{"match", Value::object()}, {"action", "delay"}, {"seconds", 0.03}});
    std::vector<std::pair<pid_t, fs::path>> runs;
    for (int i = 0; i < 20; ++i) {
        const fs::path folder = home->path() / ("run-" + std::to_string(i));
        runs.emplace_back(start(folder, /*ownHome=*/true), folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int passed = 0;
    for (const auto& [pid, folder] : runs) {
        const int code = finish(pid);
        const Value r = resultIn(folder);
        ASSERT_TRUE(r.is_object()) << folder << " wrote no result (exit " << code << ")";
        for (const auto& said : r["errors"])
            EXPECT_EQ(said.get<std::string>().find("mapping not put back"), std::string::npos) << said;
        EXPECT_EQ(r["mapping"]["saved"], true) << r.dump(1);
        passed += code == 0;
    }
    EXPECT_EQ(documents(), before) << "the company's document alone, with its bytes and its writer";
    EXPECT_EQ(passed, 20) << "each run passed";
}
