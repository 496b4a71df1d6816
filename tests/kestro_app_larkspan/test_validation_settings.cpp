// The company settings a validation run links its job's mapping in, against the Odoo-protocol
// test server: another administrator writing them while the run goes on, a run killed before it
// could put them back, a document last written by a user outside the settings group, and twenty
// runs started a tenth of a second apart. The company's own document is never written; what the
// run wrote is removed only while it still holds the run's bytes.
#include <gtest/gtest.h>

#include <QByteArray>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kestro_app_larkspan/validation/settings_put_back.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "live_support.h"
#include "tabulo/rpc/connection.h"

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

    // The company's settings documents on the server, each as {id, content, writer}; only those
    // a validation run marked as its own with `runs`, else only the others.
    Value documents(std::optional<bool> runs = std::nullopt) {
        Value found = Value::array();
        for (const auto& a : server().records("ir.attachment")) {
            if (a.value("name", Value("")) != "larkspan_settings.json") continue;
            const Value description = a.value("description", Value());
            const bool marked = description.is_string() &&
                                description.get<std::string>().rfind("Mapping of a validation run, removed at its end: ", 0) == 0;
            if (runs && *runs != marked) continue;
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

    // The settings as `user` writes them, with the content the server then holds in the
    // company's document.
    std::string writeAs(const std::string& user, const Value& values) {
        other(user)->write_custom_settings("larkspan_settings", values);
        const Value docs = documents(false);
        return docs.empty() ? "" : docs.back()["content"].get<std::string>();
    }

    std::string loginFile() const { return (home->path() / "home" / ".Tabulo_trayUserLogin").string(); }

    // The program run on the job of this suite (its mapping linked, `extra` laid over it: a
    // "mapping" of null links nothing) as automation starts it, in the folder given, on the cell:
    // its own home when `ownHome`, else this test's (and so its stored login and notes).
    pid_t start(const fs::path& folder, bool ownHome, const Value& extra = Value::object()) {
        Value job = validationJob(Value{{"mapping", mapping()}});
        for (const auto& [key, value] : extra.items()) job[key] = value;
        return startProgram(folder, job, std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_app_larkspan/cell.json", ownHome);
    }
    static int finish(pid_t pid) { return finishProgram(pid); }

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

    // Waits (at most 20 s) until the run has begun writing its products: it has read its mapping
    // and the event functions it runs with, and is in its Upload.
    bool waitForTheRunsUpload() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            for (const auto& r : server().requests()) {
                const std::string method = r.value("model_method", "");
                if (r.value("model", "") == "product.product" && (method == "create" || method == "load")) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

}  // namespace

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

// Another administrator changes the company settings while the run goes on: their Mapping dialog
// writes the company's document, never the run's, and the change stays in force after the run.
// Someone who writes into the run's own document (Odoo's attachment form does not ask whose it
// is) has it left as they wrote it, and the run says so where a script looks: "settings_left".
TEST_F(ValidationSettings, AnotherWritersChangeDuringTheRunIsKept) {
    struct Case {
        const char* what;
        bool intoTheRunsDocument;
    };
    for (const Case& c : {Case{"through the settings", false}, Case{"into the run's document", true}}) {
        SCOPED_TRACE(c.what);
        server().reset();
        server().setVersion(19);
        const std::string original = writeAs("admin", Value{{"version", 1}, {"mapping", Value::object()}, {"events", Value::object()}});
        // The Upload waits, so that the other administrator writes while the run goes on.
        for (const char* method : {"create", "load"})
            server().addRule({{"match", {{"model", "product.product"}, {"model_method", method}}}, {"action", "delay"}, {"seconds", 1.0}});
        const Value theirValues{{"version", 2}, {"mapping", Value::object()}, {"events", {{"after_save", "def after_save(value):\n    return value"}}}};
        std::string theirs;
        Value theirDocument;
        const Value before = documents();
        std::thread administrator([&] {
            // Logged in before the run goes on, so that their write is one request once it comes.
            auto backend = other("admin");
            // Only once the run is in its Upload: a write before the run read its mapping is no
            // change during the run, and the run would rightly take it.
            if (!waitForTheRunsMapping(before) || !waitForTheRunsUpload()) return;
            if (!c.intoTheRunsDocument) {
                backend->write_custom_settings("larkspan_settings", theirValues);
                const Value docs = documents(false);
                if (!docs.empty()) theirs = docs.back()["content"].get<std::string>();
                return;
            }
            const Value runs = documents(true);
            if (runs.empty()) return;
            theirDocument = runs[0]["id"];
            theirs = QByteArray::fromStdString(theirValues.dump()).toBase64().toStdString();
            dynamic_cast<kestro_erp_odoo::OdooBackend&>(*backend).activedbConnection()->write(
                "ir.attachment", Value{{"datas", theirs}}, Value::array({theirDocument}));
        });
        const int code = runValidationJob(validationJob(Value{{"mapping", mapping()}}));
        administrator.join();
        const Value r = validationResult();
        ASSERT_FALSE(theirs.empty()) << "the other administrator wrote during the run";
        EXPECT_EQ(code, 0) << r.dump(1);
        EXPECT_EQ(r["windows"], Value::array());
        const Value after = documents();
        if (!c.intoTheRunsDocument) {
            EXPECT_EQ(r["errors"], Value::array()) << r.dump(1);
            EXPECT_FALSE(r.contains("settings_left")) << r.dump(1);
            ASSERT_EQ(after.size(), 1u) << "the run's document is gone: " << after.dump();
            EXPECT_EQ(after[0]["content"], theirs) << "the other administrator's change is in the company's document";
            EXPECT_EQ(other("admin")->custom_settings("larkspan_settings")["version"], 2) << "and in force";
            continue;
        }
        ASSERT_EQ(r["errors"].size(), 1u) << r.dump(1);
        const std::string said = r["errors"][0].get<std::string>();
        EXPECT_EQ(said.rfind("mapping not put back: the company settings larkspan_settings.json were written by someone else", 0), 0u)
            << said;
        EXPECT_EQ(r["settings_left"], Value::array({theirDocument})) << r.dump(1);
        ASSERT_EQ(after.size(), 2u) << after.dump();
        EXPECT_EQ(after[0]["content"], original) << "the company's own document, as it was";
        EXPECT_EQ(after[1]["content"], theirs) << "what they wrote into the run's is kept";
        EXPECT_EQ(other("admin")->custom_settings("larkspan_settings")["version"], 1)
            << "a run's document is never read for the company's";
    }
}

// A run killed after it wrote the job's mapping: the next run's start removes what it left, and
// the company's document stays as it was.
TEST_F(ValidationSettings, ADeadRunsMappingIsRemovedAtTheNextStart) {
    const std::string original = writeAs("admin", Value{{"version", 1}, {"mapping", Value::object()}, {"events", Value::object()}});
    // The killed run waits at the start of its Upload, once it wrote the mapping, long enough for
    // a loaded machine to see the mapping before the run could go on (it is killed there).
    server().addRule({{"match", {{"model", "product.product"}, {"model_method", "search_read"}}},
                      {"action", "delay"},
                      {"seconds", 10},
                      {"times", 1}});
    const Value before = documents();
    const pid_t killed = start(home->path() / "killed", /*ownHome=*/false);
    const bool wrote = waitForTheRunsMapping(before);
    ::kill(killed, SIGKILL);
    finish(killed);
    server().clearRules();  // the wait, when the run was killed before it came to it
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

// A run killed after it wrote the job's mapping, the next run reaching the same server and
// database by another address (localhost for 127.0.0.1): the database is known by its identity,
// not by the address typed, and the dead run's document is removed all the same. A note of an
// earlier version, which holds no identity, is still honoured at the address it names.
TEST_F(ValidationSettings, ADeadRunsMappingIsRemovedWhicheverAddressTheNextRunReachesTheServerBy) {
    const fs::path notes = vm::settingsNotesFolder(loginFile());
    const auto note = [&notes]() -> fs::path {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(notes, ec))
            if (entry.path().extension() == ".json") return entry.path();
        return {};
    };
    struct Case {
        const char* what;
        const char* host;
        bool earlierVersion;
    };
    for (const Case& c : {Case{"another address", "localhost", false}, Case{"a note of an earlier version", "127.0.0.1", true}}) {
        SCOPED_TRACE(c.what);
        server().reset();
        const std::string original =
            writeAs("admin", Value{{"version", 1}, {"mapping", Value::object()}, {"events", Value::object()}});
        server().addRule({{"match", {{"model", "product.product"}, {"model_method", "search_read"}}},
                          {"action", "delay"},
                          {"seconds", 10},
                          {"times", 1}});
        const Value before = documents();
        const pid_t killed = start(home->path() / (std::string("killed-") + c.host), /*ownHome=*/false);
        const bool wrote = waitForTheRunsMapping(before);
        ::kill(killed, SIGKILL);
        finish(killed);
        server().clearRules();  // the wait, when the run was killed before it came to it
        ASSERT_TRUE(wrote) << "the run wrote its mapping";
        ASSERT_EQ(documents(true).size(), 1u) << "the dead run's document is left on the server";
        ASSERT_FALSE(note().empty()) << "and its note on disk";
        std::ifstream in(note());
        Value written = Value::parse(in);
        in.close();
        ASSERT_TRUE(written.contains("database_uuid")) << written.dump();
        if (c.earlierVersion) {
            written.erase("database_uuid");
            std::ofstream(note(), std::ios::trunc) << written.dump();
        }

        Value job = validationJob(Value{{"mapping", mapping()}});
        job["odoo"]["host"] = c.host;
        EXPECT_EQ(runValidationJob(job), 0) << validationResult().dump(1);
        EXPECT_EQ(validationResult()["errors"], Value::array());
        const Value after = documents();
        ASSERT_EQ(after.size(), 1u) << "the dead run's document is gone: " << after.dump();
        EXPECT_EQ(after[0]["content"], original);
        EXPECT_TRUE(note().empty()) << "and its note";
    }
}

// A run killed after it wrote the job's mapping, on a machine of its own: until a run removes
// its document, every reader still takes the company's settings for the company's, and a run from
// another home, which finds no note of it, removes it once it is older than a run may last.
TEST_F(ValidationSettings, AKilledRunsDocumentIsReadByNobodyAndARunFromAnotherHomeRemovesIt) {
    const std::string original = writeAs("admin", Value{{"version", 1}, {"mapping", Value::object()}, {"events", Value::object()}});
    const Value before = documents();
    // The killed run writes its document a day and an hour ago by the server's clock.
    server().configure({{"clock_offset", -25 * 3600}});
    // It waits in its Upload until it is killed.
    server().addRule({{"match", {{"model", "product.product"}, {"model_method", "search_read"}}},
                      {"action", "delay"},
                      {"seconds", 10},
                      {"times", 1}});
    const pid_t killed = start(home->path() / "killed", /*ownHome=*/true);
    const bool wrote = waitForTheRunsMapping(before);
    ::kill(killed, SIGKILL);
    finish(killed);
    server().configure({{"clock_offset", 0}});
    ASSERT_TRUE(wrote) << "the run wrote its mapping";
    ASSERT_EQ(documents(true).size(), 1u) << "the dead run's document is left on the server";

    // The tray, the Mapping dialog and other runs read the company's own document.
    for (const char* user : {"admin", "bob"}) {
        const Value read = other(user)->custom_settings("larkspan_settings");
        EXPECT_EQ(read["version"], 1) << user;
        EXPECT_EQ(read["mapping"], Value::object()) << user << " reads no job's mapping";
    }

    // A run from another home, linking nothing.
    const fs::path elsewhere = home->path() / "elsewhere";
    EXPECT_EQ(finish(start(elsewhere, /*ownHome=*/true, Value{{"mapping", nullptr}})), 0) << resultIn(elsewhere).dump(1);
    EXPECT_EQ(resultIn(elsewhere)["errors"], Value::array());
    EXPECT_EQ(documents(), before) << "no run document is left behind";
    EXPECT_EQ(documents()[0]["content"], original);
}

// The mapping's document is created late: the server holds the creation while the run gives up
// waiting, and makes it afterwards. The run's note stays until the document is seen gone: a run
// started at once finds nothing yet and keeps it, the next one removes the document.
TEST_F(ValidationSettings, ADocumentTheServerMakesLateIsRemovedByALaterRun) {
    writeAs("admin", Value{{"version", 1}, {"mapping", Value::object()}, {"events", Value::object()}});
    const Value before = documents();
    server().addRule({{"match", {{"model", "ir.attachment"}, {"model_method", "create"}, {"model_args__contains", "removed at its end"}}},
                      {"action", "stall"},
                      {"seconds", 3},
                      {"times", 1}});
    Value job = validationJob(Value{{"mapping", mapping()}});
    EXPECT_EQ(runValidationJob(job, 1), 1) << "the mapping is not saved";
    const fs::path notes = vm::settingsNotesFolder(loginFile());
    const auto noteCount = [&notes] {
        int count = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(notes, ec)) count += entry.path().extension() == ".json";
        return count;
    };
    EXPECT_EQ(noteCount(), 1) << "the run's note stays: its document may still come";

    // At once: no document yet.
    EXPECT_EQ(runValidationJob(validationJob()), 0) << validationResult().dump(1);
    EXPECT_EQ(noteCount(), 1) << "still no document: the note stays";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (documents(true).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(documents(true).size(), 1u) << "the server made the document late";

    EXPECT_EQ(runValidationJob(validationJob()), 0) << validationResult().dump(1);
    EXPECT_EQ(validationResult()["errors"], Value::array());
    EXPECT_EQ(documents(), before) << "the late document is removed";
    EXPECT_EQ(noteCount(), 0);
}

// Runs started at once under one home, each replacing the stored login with the job's for its
// time: once all have ended, the user's stored login is what it was, and no backup is left.
TEST_F(ValidationSettings, TwentyRunsAtOnceUnderOneHomeLeaveTheStoredLoginAsItWas) {
    const std::string mine = "{\"db_name\": \"mine\", \"user_name\": \"ann\"}";
    std::ofstream(loginFile(), std::ios::binary) << mine;
    fs::permissions(loginFile(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    server().addRule({{"match", Value::object()}, {"action", "delay"}, {"seconds", 0.02}});
    std::vector<std::pair<pid_t, fs::path>> runs;
    for (int i = 0; i < 20; ++i) {
        const fs::path folder = home->path() / ("run-" + std::to_string(i));
        runs.emplace_back(start(folder, /*ownHome=*/false, Value{{"mapping", nullptr}}), folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    for (const auto& [pid, folder] : runs) {
        const int code = finish(pid);
        EXPECT_EQ(code, 0) << resultIn(folder).dump(1);
    }
    std::ifstream in(loginFile(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), mine);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(vm::storedLoginRunsFolder(loginFile()), ec))
        ADD_FAILURE() << "left behind: " << entry.path();
    EXPECT_FALSE(fs::exists(vm::storedLoginBackupPath(loginFile())));
}

// A run killed while it holds the job's login in the user's stored login file: a start while
// another run still holds it leaves the file alone, the next start after them puts it back.
TEST_F(ValidationSettings, AKilledRunsStoredLoginIsPutBackAtTheNextStart) {
    const std::string mine = "{\"db_name\": \"mine\"}";
    std::ofstream(loginFile(), std::ios::binary) << mine;
    const auto stored = [this] {
        std::ifstream in(loginFile(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The killed run waits in its Upload once the job's login is stored; so does the one that
    // goes on, longer.
    server().addRule({{"match", {{"model", "product.product"}, {"model_method", "search_read"}}},
                      {"action", "delay"},
                      {"seconds", 3},
                      {"times", 2}});
    const pid_t killed = start(home->path() / "killed", /*ownHome=*/false, Value{{"mapping", nullptr}});
    const pid_t going = start(home->path() / "going", /*ownHome=*/false, Value{{"mapping", nullptr}});
    const auto holding = [this] {
        int backups = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(vm::storedLoginRunsFolder(loginFile()), ec))
            backups += entry.path().extension() == ".login";
        return backups;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((stored() == mine || holding() < 2) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(stored(), mine) << "the runs hold the job's login";
    ASSERT_EQ(holding(), 2) << "both runs hold it";
    ::kill(killed, SIGKILL);
    finish(killed);
    EXPECT_EQ(vm::main(testClass(), std::vector<std::string>{}), std::nullopt);
    EXPECT_NE(stored(), mine) << "a start leaves the login a run still holds";
    EXPECT_EQ(finish(going), 0) << resultIn(home->path() / "going").dump(1);
    EXPECT_EQ(stored(), mine) << "the last run to end puts the user's login back";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(vm::storedLoginRunsFolder(loginFile()), ec))
        ADD_FAILURE() << "left behind: " << entry.path();
}

// Notes are read only from the user's own folder, only when they are plain files, and name
// only their own run's document: a link planted in a home others can write, a note naming
// another administrator's document, a FIFO (which would block a plain read) and a link as a note
// make the run delete nothing and wait for nothing.
TEST_F(ValidationSettings, NotesAreTrustedOnlyFromTheUsersOwnFolderAndForTheirOwnRun) {
    const std::string theirs = QByteArray("{\"version\": 1}").toBase64().toStdString();
    const std::string marker = "Company settings kept by ann before the upgrade";
    const std::string id = "0d4a1f2e-8a7b-4c3d-9e6f-5a4b3c2d1e0f";
    const Value forged{{"server", "http://127.0.0.1:" + std::to_string(server().port())},
                       {"database", "plm"},
                       {"name", "larkspan_settings"},
                       {"marker", marker},
                       {"written", Value::array({theirs})}};
    const fs::path notes = vm::settingsNotesFolder(loginFile());
    const fs::path planted = home->path() / "planted";
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* said;  // what the run's errors say of it, "" for nothing
    };
    const std::vector<Case> cases{
        {"a link to another's folder",
         [&] {
             fs::create_directories(planted);
             std::ofstream(planted / (id + ".json")) << forged.dump();
             fs::create_directory_symlink(planted, notes);
         },
         "is a link or no folder"},
        {"a note naming another document",
         [&] {
             fs::create_directory(notes);
             fs::permissions(notes, fs::perms::owner_all, fs::perm_options::replace);
             std::ofstream(notes / (id + ".json")) << forged.dump();
         },
         ""},
        {"a FIFO",
         [&] {
             fs::create_directory(notes);
             fs::permissions(notes, fs::perms::owner_all, fs::perm_options::replace);
             ::mkfifo((notes / (id + ".json")).c_str(), 0600);
         },
         ""},
        {"a link as a note",
         [&] {
             fs::create_directories(planted);
             std::ofstream(planted / "note.json") << forged.dump();
             fs::create_directory(notes);
             fs::permissions(notes, fs::perms::owner_all, fs::perm_options::replace);
             fs::create_symlink(planted / "note.json", notes / (id + ".json"));
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server().reset();
        server().setVersion(19);
        std::error_code ec;
        fs::remove_all(notes, ec);
        fs::remove_all(planted, ec);
        // Another administrator's copy of the settings, the very bytes the forged note names.
        auto backend = other("admin");
        dynamic_cast<kestro_erp_odoo::OdooBackend&>(*backend).activedbConnection()->create(
            "ir.attachment", Value{{"name", "larkspan_settings.json"}, {"type", "binary"}, {"mimetype", "application/json"},
                                   {"res_model", "res.company"}, {"res_id", 1}, {"datas", theirs}, {"description", marker}});
        const Value before = documents();
        c.plant();
        // A read that blocks on the FIFO is set free after a while, and the test fails.
        std::atomic<bool> done{false}, freed{false};
        std::thread unblock([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (done) return;
            freed = true;
            const int fd = ::open((notes / (id + ".json")).c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        const int code = runValidationJob(validationJob());
        done = true;
        unblock.join();
        EXPECT_FALSE(freed) << "the run waited on the note";
        EXPECT_EQ(code, 0) << validationResult().dump(1);
        EXPECT_EQ(documents(), before) << "the other administrator's document is kept";
        const Value errors = validationResult()["errors"];
        if (*c.said) {
            EXPECT_EQ(errors.size(), 1u) << errors.dump(1);
            if (!errors.empty()) {
                EXPECT_NE(errors[0].get<std::string>().find(c.said), std::string::npos) << errors[0];
            }
        } else {
            EXPECT_EQ(errors, Value::array());
        }
    }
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

// A user outside the settings group whose job brings a mapping of its own: the run stops, saying
// who may not write the company settings and which group of that Odoo may, and writes nothing;
// at the save when the company's mapping links the job's pairs already, else at the first link.
TEST_F(ValidationSettings, AUserWhoMayNotWriteTheSettingsIsToldWhichGroupMay) {
    Value linked = Value::array();
    for (const auto& pair : mapping()) linked.push_back(Value{{"cad", pair[0]}, {"erp_field", pair[1]}});
    for (const auto& [version, group] :
         std::vector<std::pair<int, std::string>>{{18, "Administration / Settings"}, {19, "Role / Administrator"}}) {
        for (const bool stored : {true, false}) {
            SCOPED_TRACE(std::to_string(version) + (stored ? ", the pairs linked already" : ", nothing linked"));
            server().reset();
            server().setVersion(version);
            writeAs("admin", Value{{"version", 1},
                                   {"mapping", stored ? Value{{"inventor", linked}} : Value::object()},
                                   {"events", Value::object()}});
            const Value before = documents();
            Value job = validationJob(Value{{"mapping", mapping()}});
            job["odoo"]["user"] = "stockman";
            job["odoo"]["password"] = "stockman-pw";
            EXPECT_EQ(runValidationJob(job), 1);
            const Value r = validationResult();
            ASSERT_EQ(r["errors"].size(), 1u) << r.dump(1);
            const std::string why = "Only the system administrator can change the mapping: the user 'stockman' is not "
                                    "in the group " + group + " of Odoo " + std::to_string(version) + ".";
            EXPECT_EQ(r["errors"][0], stored ? "Mapping not saved: " + why
                                             : "Mapping, " + mapping()[0][0].get<std::string>() + " -> default_code: " + why);
            EXPECT_EQ(documents(), before) << "nothing written";
        }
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
    for (const auto& [pid, folder] : runs) {
        const int code = finish(pid);
        const Value r = resultIn(folder);
        ASSERT_TRUE(r.is_object()) << folder << " wrote no result (exit " << code << ")";
        for (const auto& said : r["errors"])
            EXPECT_EQ(said.get<std::string>().find("mapping not put back"), std::string::npos) << said;
        EXPECT_EQ(r["mapping"]["saved"], true) << r.dump(1);
        EXPECT_EQ(code, 0) << folder << " failed: " << r.dump(1);
    }
    EXPECT_EQ(documents(), before) << "the company's document alone, with its bytes and its writer";
}
