// The unattended validation run: the job's entry and key, the window watch, and whole runs
// against the Odoo-protocol test server and the simulated Inventor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <iostream>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "app_support.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "live_support.h"
#include "tabulo/rpc/connection.h"

using namespace app_testing;
namespace vm = kestro_app_larkspan::validation_mode;
namespace fs = std::filesystem;

namespace {

const char* const SHIPPED_KEY = "larkspan-validation-2026";

class ValidationEntry : public AppTest {
protected:
    std::string writeJob(const std::string& name, const std::string& text, fs::perms perms = fs::perms::owner_read |
                                                                                              fs::perms::owner_write) {
        const fs::path path = home->path() / name;
        std::ofstream(path, std::ios::binary) << text;
        fs::permissions(path, perms, fs::perm_options::replace);
        return path.string();
    }
};

}  // namespace

TEST_F(ValidationEntry, JobPathIsWhatFollowsTheFirstArgument) {
    using V = std::vector<std::string>;
    EXPECT_EQ(vm::job_path(V{}), std::nullopt);
    EXPECT_EQ(vm::job_path(V{"--open", "--validation"}), std::nullopt);
    EXPECT_EQ(vm::job_path(V{"--validation", "a.json", "--validation", "b.json"}), "a.json");
    EXPECT_EQ(vm::job_path(V{"--validation", "--open"}), "--open");
    EXPECT_EQ(vm::main(testClass(), V{"--open"}), std::nullopt) << "no validation run: the tray starts";
}

TEST_F(ValidationEntry, JobsThatAreRefusedOrUnreadableAreNotRun) {
    const std::string good = std::string("{\"key\": \"  ") + SHIPPED_KEY + "\\n\", \"work_dir\": \"w\"}";
    struct Case {
        const char* what;
        std::string file;
        const char* warning;
    };
    const std::vector<Case> cases{
        {"missing", (home->path() / "missing.json").string(), "not readable: [Errno 2] No such file or directory"},
        {"bom", writeJob("bom.json", "\xEF\xBB\xBF" + good), "not readable: Unexpected UTF-8 BOM"},
        {"not json", writeJob("bad.json", "{key"), "not readable: "},
        {"not an object", writeJob("list.json", "[1, 2]"), "not readable: the job is not a JSON object"},
        {"no key", writeJob("nokey.json", "{\"work_dir\": \"w\"}"), "refused"},
        {"wrong key", writeJob("wrong.json", "{\"key\": \"guess\"}"), "refused"},
        {"others can read", writeJob("open.json", good, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read),
         "refused: other users can read or change it"},
    };
    for (const auto& c : cases) {
        LogCapture log(common::logging::WARNING);
        EXPECT_EQ(vm::load_job(c.file), std::nullopt) << c.what;
        EXPECT_EQ(log.matching(std::string("validation job ") + c.file + " ").size(), 1u) << c.what;
        EXPECT_EQ(log.matching(c.warning).size(), 1u) << c.what;
        for (const auto& line : log.lines()) EXPECT_EQ(line.find(SHIPPED_KEY), std::string::npos) << "the key is never logged";
        // The program's entry never starts the tray for a validation run: it ends, saying why.
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(vm::main(testClass(), std::vector<std::string>{"--validation", c.file}), vm::JOB_NOT_RUN) << c.what;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("validation job ") + c.file + " "), std::string::npos) << said;
        EXPECT_NE(said.find(c.warning), std::string::npos) << said;
        EXPECT_EQ(said.find(SHIPPED_KEY), std::string::npos);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vm::main(testClass(), std::vector<std::string>{"--open", "--validation"}), vm::JOB_NOT_RUN);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("--validation needs the path of a job file"), std::string::npos);
    const auto accepted = vm::load_job(writeJob("good.json", good));
    ASSERT_TRUE(accepted) << "blanks and a line end around the key are ignored";
    EXPECT_EQ((*accepted)["work_dir"], "w");
}

// The checks are made on the file that was opened and read, never on a second look-up of the
// path: a FIFO fed by another program (private by its mode, its content read through the
// open), like a file swapped after the open, is no regular file of the user's.
TEST_F(ValidationEntry, TheOpenedJobFileItselfIsChecked) {
    const std::string good = std::string("{\"key\": \"") + SHIPPED_KEY + "\", \"work_dir\": \"w\"}";
    const fs::path fifo = home->path() / "job.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        // Writes the job once a reader has the FIFO open; gives up when the load is over. A
        // reader gone before the write makes it fail, not end the tests.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const ssize_t written = ::write(fd, good.data(), good.size());
            (void)written;
            ::close(fd);
            return;
        }
    });
    LogCapture log(common::logging::WARNING);
    const auto loaded = vm::load_job(fifo.string());
    done = true;
    feeder.join();
    EXPECT_EQ(loaded, std::nullopt);
    EXPECT_EQ(log.matching("refused: it is not a regular file").size(), 1u);

    // A folder named as the job: not readable, as before.
    fs::create_directory(home->path() / "folder.json");
    EXPECT_EQ(vm::load_job((home->path() / "folder.json").string()), std::nullopt);
    EXPECT_EQ(log.matching("not readable: [Errno 21] Is a directory").size(), 1u);
}

TEST_F(ValidationEntry, WindowTextJoinsTheNonEmptyParts) {
    QMessageBox box;
    box.setWindowTitle("File not updated to odoo");
    box.setText("2 parts have no product code.");
    EXPECT_EQ(vm::window_text(&box), "File not updated to odoo | 2 parts have no product code.");
    QDialog plain;
    EXPECT_EQ(vm::window_text(&plain), "");
    QDialog labelled;
    labelled.setWindowTitle("Title");
    new QLabel("first", &labelled);
    new QLabel("second", &labelled);
    EXPECT_EQ(vm::window_text(&labelled), "Title | first | second");
    // A message box says its texts in their order, its labels not again; any other window its
    // labels first, then its text boxes, whichever was made first.
    QMessageBox full;
    full.setWindowTitle("Error");
    full.setText("Upload failed");
    full.setInformativeText("2 products refused");
    full.setDetailedText("Traceback: ...");
    EXPECT_EQ(vm::window_text(&full), "Error | Upload failed | 2 products refused | Traceback: ...");
    QDialog mixed;
    new QTextEdit("the report", &mixed);
    new QLabel("", &mixed);
    new QLabel("Details:", &mixed);
    EXPECT_EQ(vm::window_text(&mixed), "Details: | the report");
}

TEST_F(ValidationEntry, WatchClosesShownWindowsOnlyAndListsThem) {
    QDialog hidden;
    hidden.setWindowTitle("never shown");
    QDialog excluded;
    excluded.setWindowTitle("excluded");
    excluded.show();
    vm::WindowWatch watch({&excluded});
    auto* box = new QMessageBox(QMessageBox::Warning, "Upload", "3 parts have no product code.");
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A modal box opened by a step: the watch's timer closes it from inside its event loop (were
    // it left open, exec would never return).
    box->exec();
    watch.check();
    watch.stop();
    EXPECT_EQ(watch.windows, std::vector<std::string>{"Upload | 3 parts have no product code."});
    EXPECT_TRUE(excluded.isVisible());
}

// ---- whole runs -----------------------------------------------------------------------------------

namespace {

class ValidationRun : public live_testing::LiveTest {
protected:
    Value job(const Value& extra = Value::object()) { return validationJob(extra); }
    Value result() { return validationResult(); }
    int runJob() { return runValidationJob(job()); }
};

}  // namespace

TEST_F(ValidationRun, UploadPassesAndLeavesTheStoredLoginAsItWas) {
    const std::string loginFile = (home->path() / "home" / ".Tabulo_trayUserLogin").string();
    std::ofstream(loginFile) << "{\"db_name\": \"mine\"}";
    const int code = vm::run(kestro_app_larkspan::larkspanClass(), job());
    const Value r = result();
    EXPECT_EQ(code, 0) << r.dump(1);
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["errors"], Value::array());
    EXPECT_EQ(r["windows"], Value::array());
    EXPECT_EQ(r["version"], "2026.1.25");
    ASSERT_EQ(r["rows"].size(), 3u) << r.dump(1);
    const Value& root = r["rows"][0];
    EXPECT_EQ(root["code"], "CELL-100");
    EXPECT_EQ(root["name"], "Cell");
    EXPECT_GT(root["product_id"].get<long long>(), 0) << server().records("product.product").dump();
    ASSERT_EQ(root["children"].size(), 2u) << "the pin's two occurrences are one line of the bill of materials";
    // The products, the assembly's bill of materials and its lines are on the server.
    const Value boms = server().records("mrp.bom");
    ASSERT_EQ(boms.size(), 1u) << boms.dump();
    EXPECT_EQ(root["bom_id"], boms[0]["id"]);
    EXPECT_EQ(boms[0]["product_id"], root["product_id"]);
    EXPECT_EQ(boms[0]["active"], true);
    const Value lines = server().records("mrp.bom.line");
    ASSERT_EQ(lines.size(), 2u) << lines.dump();
    for (std::size_t i = 0; i < 2; ++i) {
        const Value& child = root["children"][i];
        EXPECT_GT(child["product_id"].get<long long>(), 0);
        EXPECT_EQ(child["bom_line_id"], lines[i]["id"]);
        EXPECT_EQ(lines[i]["bom_id"], root["bom_id"]);
        EXPECT_EQ(lines[i]["product_id"], child["product_id"]);
    }
    EXPECT_EQ(lines[0]["product_qty"], 2) << "the pin is used twice";
    // The drawing's PDF is a document of the assembly's product template.
    EXPECT_EQ(root["has_2d"], true);
    bool pdf = false;
    for (const auto& document : server().records("ir.attachment"))
        if (document.value("res_model", Value("")) == "product.template" &&
            document.value("name", Value("")).get<std::string>().find(".pdf") != std::string::npos)
            pdf = true;
    EXPECT_TRUE(pdf) << server().records("ir.attachment").dump();
    std::ifstream stored(loginFile);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>()),
              "{\"db_name\": \"mine\"}");
    EXPECT_FALSE(fs::exists(vm::storedLoginBackupPath(loginFile)));
    std::ifstream raw(home->path() / "result.json");
    const std::string text((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("\"admin\""), std::string::npos) << "no password in the result";
    EXPECT_EQ(text.rfind("{\n \"ok\": true,\n \"errors\": [],", 0), 0u) << text.substr(0, 60);
}

TEST_F(ValidationRun, AStoredLoginThatCannotBePutBackIsSaidAndLeavesAPassedRunPassed) {
    const fs::path loginFile = home->path() / "home" / ".Tabulo_trayUserLogin";
    ASSERT_FALSE(fs::exists(loginFile));
    // Each answer a little late, so the run is still at work once it has stored the job's login;
    // then something takes the stored login's place that cannot be removed.
    server().addRule({{"match", Value::object()}, {"action", "delay"}, {"seconds", 0.02}});
    std::atomic<bool> done{false};
    std::atomic<bool> blocked{false};
    std::thread blocker([&] {
        while (!done) {
            std::error_code ec;
            if (fs::is_regular_file(loginFile, ec)) {
                fs::remove(loginFile, ec);
                fs::create_directories(loginFile / "in use", ec);
                blocked = !ec;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int code = vm::run(kestro_app_larkspan::larkspanClass(), job());
    done = true;
    blocker.join();
    ASSERT_TRUE(blocked) << "the run never stored the job's login";
    const Value r = result();
    EXPECT_EQ(code, 0) << r.dump(1);
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["windows"], Value::array());
    ASSERT_EQ(r["errors"].size(), 1u) << r.dump(1);
    const std::string said = r["errors"][0].get<std::string>();
    EXPECT_EQ(said.rfind("stored login not put back: ", 0), 0u) << said;
    EXPECT_GT(said.size(), std::string("stored login not put back: ").size()) << "the reason is given";
    EXPECT_FALSE(r["rows"].empty());
    // Nothing is lost: once the way is clear, the next start puts back what the user had (no
    // stored login at all).
    fs::remove_all(loginFile);
    std::ofstream(loginFile) << "{\"db_name\": \"the job's\"}";
    EXPECT_TRUE(vm::restoreStoredLogin(loginFile.string()));
    EXPECT_FALSE(fs::exists(loginFile));
}

TEST_F(ValidationRun, ASecondUploadFindsWhatTheFirstMade) {
    ASSERT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job()), 0) << result().dump(1);
    const Value first = result()["rows"];
    const std::size_t products = server().records("product.product").size();
    const std::size_t templates = server().records("product.template").size();
    ASSERT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job()), 0) << result().dump(1);
    const Value second = result()["rows"];
    EXPECT_EQ(second, first) << "the same products, bill of materials and lines";
    EXPECT_EQ(server().records("product.product").size(), products) << "no product made again";
    EXPECT_EQ(server().records("product.template").size(), templates);
    EXPECT_EQ(server().records("mrp.bom").size(), 1u);
    EXPECT_EQ(server().records("mrp.bom.line").size(), 2u);
}

// A picture that did not land is put back by the next run: one the server lost with its write
// (Odoo 19 writes the pictures of an import's products after it, to their templates), and ones
// taken off in Odoo. One question finds the products without theirs.
TEST_F(ValidationRun, APictureOdooLacksIsPutBackByTheNextRun) {
    struct Case {
        int version;
        const char* what;
        bool dropped;  // the first run's write of the pictures lost; else taken off in Odoo after
    };
    const Case cases[] = {{19, "a picture write lost", true}, {18, "pictures taken off in Odoo", false},
                          {19, "pictures taken off in Odoo", false}};
    auto calls = [&](const std::string& model, const std::string& method) {
        std::size_t n = 0;
        for (const auto& request : server().requests())
            n += request.value("model", "") == model && request.value("model_method", "") == method;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Odoo " + std::to_string(c.version) + ", " + c.what);
        server().reset();
        server().setVersion(c.version);
        if (c.dropped)
            server().addRule({{"match", {{"model", "product.template"}, {"model_method", "write"}}}, {"action", "drop"}, {"times", 1}});
        EXPECT_EQ(runJob(), c.dropped ? 1 : 0) << result().dump(1);
        // The templates of the run's products.
        std::set<Value> mine;
        const Value rows = result()["rows"];
        for (const auto& row : rows)
            for (const auto& product : server().records("product.product"))
                if (product["id"] == row["product_id"]) mine.insert(product["product_tmpl_id"]);
        ASSERT_EQ(mine.size(), 3u);
        auto without = [&] {
            std::size_t n = 0;
            for (const auto& row : server().records("product.template"))
                n += mine.count(row["id"]) && !row.value("image_1920", Value(false)).is_string();
            return n;
        };
        if (!c.dropped) {
            Value taken = Value::array();
            for (const Value& id : mine) taken.push_back(id);
            vuvidevur::core::BackendOptions options;
            auto admin = kestro_erp_odoo::OdooBackend::backend_class().factory(options);
            admin->connect(vuvidevur::core::Credentials{"127.0.0.1:" + std::to_string(server().port()), "admin", "admin", "plm"});
            std::dynamic_pointer_cast<kestro_erp_odoo::OdooBackend>(admin)->activedbConnection()->write(
                "product.template", Value{{"image_1920", false}}, taken);
        }
        const std::size_t lacking = without();
        ASSERT_GE(lacking, 2u);
        server().clearLog();
        EXPECT_EQ(runJob(), 0) << result().dump(1);
        EXPECT_EQ(without(), 0u) << "every product has its picture again";
        EXPECT_EQ(calls("product.product", "search"), 1u) << "the products without theirs, found in one question";
        EXPECT_EQ(calls("product.template", "write"), 1u) << "one write: the parts share the placeholder's picture";

        // Nothing left to put back: the question alone.
        server().clearLog();
        EXPECT_EQ(runJob(), 0) << result().dump(1);
        EXPECT_EQ(calls("product.product", "search"), 1u);
        EXPECT_EQ(calls("product.template", "write"), 0u);
    }
}

TEST_F(ValidationRun, UploadThatFailsEndsWithItsReason) {
    // The program's entry: the Upload's own message is a window, read and closed by the watch.
    server().addRule(Value{{"match", {{"model", "mrp.bom"}, {"model_method", "load"}}},
                           {"action", "fault"},
                           {"message", "The bill of materials is locked"}});
    EXPECT_EQ(runJob(), 1);
    const Value r = result();
    EXPECT_EQ(r["ok"], false);
    ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1);
    const std::string window = r["windows"][0].get<std::string>();
    // The header, then the list the window shows under it (a short list is in sight, not only
    // under More).
    const auto header = window.find("File not updated to odoo | ");
    EXPECT_NE(header, std::string::npos) << window;
    EXPECT_NE(window.find("unable to save bom between", header), std::string::npos) << window;
    EXPECT_NE(window.find("The bill of materials is locked"), std::string::npos) << window;
    // What the window told is among the run's errors too: a reader of the errors alone learns it.
    EXPECT_EQ(r["errors"], Value::array({"window: " + window}));
    EXPECT_EQ(r["rows"].size(), 3u) << "the rows are still those of the tree";
    EXPECT_EQ(r["rows"][0]["bom_id"], 0);
    EXPECT_GT(r["rows"][0]["product_id"].get<long long>(), 0) << "the products were written before";
}

TEST_F(ValidationRun, LinesThatFailedOnceAreAddedByTheNextRun) {
    // The first run's lines are refused (all of them, by the server's one refusal); the bill of
    // materials is made.
    server().addRule(Value{{"match", {{"model", "mrp.bom.line"}, {"model_method", "load"}}},
                           {"action", "fault"},
                           {"message", "The bill of materials is being edited"},
                           {"times", 1}});
    EXPECT_EQ(runJob(), 1) << "a run with lines missing never passes";
    Value r = result();
    EXPECT_EQ(r["ok"], false);
    ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1);
    EXPECT_NE(r["windows"][0].get<std::string>().find("The bill of materials is being edited"), std::string::npos);
    ASSERT_EQ(server().records("mrp.bom").size(), 1u);
    EXPECT_EQ(server().records("mrp.bom.line").size(), 0u);

    // With the default policy the next run keeps the bill of materials and adds what it lacks.
    EXPECT_EQ(runJob(), 0) << result().dump(1);
    r = result();
    EXPECT_EQ(server().records("mrp.bom").size(), 1u);
    const Value lines = server().records("mrp.bom.line");
    ASSERT_EQ(lines.size(), 2u) << lines.dump();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(r["rows"][0]["children"][i]["bom_line_id"], lines[i]["id"]);
        EXPECT_EQ(lines[i]["bom_id"], r["rows"][0]["bom_id"]);
    }
    EXPECT_EQ(runJob(), 0);
    EXPECT_EQ(server().records("mrp.bom.line").size(), 2u) << "a complete bill gets no line again";
}

TEST_F(ValidationRun, ABillThatDiffersFromTheChangedAssemblyIsLeftWholeAndNamed) {
    // The first run: the pin twice, the plate once.
    ASSERT_EQ(runJob(), 0) << result().dump(1);
    const Value bomsBefore = server().records("mrp.bom");
    const Value linesBefore = server().records("mrp.bom.line");
    ASSERT_EQ(linesBefore.size(), 2u) << linesBefore.dump();

    // The assembly changed since: the plate used twice, the pin removed, a bolt new.
    inventor_->quit();
    inventor_ = std::make_unique<sim::cad::inventor::Inventor>(root_);
    inventor_->loadFixtureFile(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_app_larkspan/cell_changed.json");
    inventor_->install(runtime_, /*running=*/true);
    EXPECT_EQ(runJob(), 1) << result().dump(1);
    const Value r = result();
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(server().records("mrp.bom"), bomsBefore) << "the bill is neither archived nor replaced";
    EXPECT_EQ(server().records("mrp.bom.line"), linesBefore) << "no line added to a bill that matches neither";
    bool boltMade = false;
    for (const auto& product : server().records("product.product"))
        if (product.value("default_code", Value("")) == "BOLT-5") boltMade = true;
    EXPECT_TRUE(boltMade) << "the new part's product is still written";
    ASSERT_EQ(r["windows"].size(), 1u) << r.dump(1);
    const std::string window = r["windows"][0].get<std::string>();
    for (const char* said : {"bill of materials of [", "cell.iam not updated: it differs from the CAD",
                             "plate.ipt: quantity 1", " in the ERP, 2 in the CAD", "Pin: in the ERP's bill, not in the assembly",
                             "have the Upload archive such a bill, or delete it, and make it again from the CAD"})
        EXPECT_NE(window.find(said), std::string::npos) << said << "\n" << window;
    // The policies in words: no configuration key, no policy's name.
    for (const char* key : {"update_bom_on_save", "archive_and_create", "delete_and_create"})
        EXPECT_EQ(window.find(key), std::string::npos) << "no configuration key: " << window;
    EXPECT_EQ(window.find("bolt.ipt"), std::string::npos) << "a new part is no difference: " << window;
}

TEST_F(ValidationRun, AServerWithoutThePlmModuleIsToldAndNothingIsWrittenOnEitherTransport) {
    for (const char* transport : {"jsonrpc", "xmlrpc"}) {
        SCOPED_TRACE(transport);
        server().reset();
        server().setVersion(19);
        server().configure({{"fields", {{"product.product", {{"engineering_code", nullptr},
                                                             {"engineering_revision", nullptr},
                                                             {"engineering_state", nullptr}}}}}});
        const std::size_t products = server().records("product.product").size();
        Value plain = job();
        plain["odoo"]["login_type"] = transport;
        LogCapture log;
        EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), plain), 1);
        // Told at the login, when the CAD is activated; the Upload then refuses to start.
        EXPECT_EQ(log.matching("The server cannot take saves: The PLM module is missing").size(), 1u);
        const Value r = result();
        ASSERT_EQ(r["errors"].size(), 1u) << r.dump(1);
        const std::string error = r["errors"][0].get<std::string>();
        EXPECT_NE(error.find("The PLM module is missing on the Odoo server http://127.0.0.1:" +
                             std::to_string(server().port()) +
                             "/plm: product.product has no field engineering_revision, engineering_state"),
                  std::string::npos)
            << error;
        EXPECT_EQ(error.find("Traceback"), std::string::npos) << error;
        EXPECT_EQ(server().records("product.product").size(), products) << "nothing written";
    }
}

TEST_F(ValidationRun, ADatabaseThatDoesNotExistIsSaidSoOnEitherTransport) {
    for (const char* transport : {"jsonrpc", "xmlrpc"}) {
        SCOPED_TRACE(transport);
        Value nope = job();
        nope["odoo"]["database"] = "plm_nope";
        nope["odoo"]["login_type"] = transport;
        EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), nope), 1);
        const Value r = result();
        ASSERT_EQ(r["errors"].size(), 1u) << r.dump(1);
        const std::string error = r["errors"][0].get<std::string>();
        EXPECT_NE(error.find("The database \"plm_nope\" does not exist on http://127.0.0.1:" +
                             std::to_string(server().port())),
                  std::string::npos)
            << error;
        EXPECT_EQ(error.find("login refused"), std::string::npos) << error;
    }
}

TEST_F(ValidationRun, RefusedLoginAndUnofferedCadFailWithTheirReason) {
    Value refused = job();
    refused["odoo"]["password"] = "wrong";
    EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), refused), 1);
    Value r = result();
    ASSERT_EQ(r["errors"].size(), 1u);
    const std::string expected = "login refused on 127.0.0.1:" + std::to_string(server().port()) + "/plm";
    const std::string error = r["errors"][0].get<std::string>();
    EXPECT_EQ(error.substr(error.size() - expected.size()), expected);
    EXPECT_EQ(r["rows"], Value::array());
    EXPECT_FALSE(fs::exists(home->path() / "home" / ".Tabulo_trayUserLogin")) << "no stored login before, none after";
    EXPECT_EQ(r.dump().find("wrong"), std::string::npos);

    EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job(Value{{"cad", "catia"}})), 1);
    r = result();
    EXPECT_NE(r["errors"][0].get<std::string>().find("catia is not running, or Larkspan does not offer it"),
              std::string::npos);

    // A server that is not listening did not refuse the login: it could not be reached.
    Value unreachable = job();
    const int closed = tabulo::rpc::testing::closedLoopbackPort();
    unreachable["odoo"]["port"] = closed;
    EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), unreachable), 1);
    r = result();
    ASSERT_EQ(r["errors"].size(), 1u);
    const std::string why = r["errors"][0].get<std::string>();
    EXPECT_NE(why.find("The server cannot be reached: Odoo at 127.0.0.1:" + std::to_string(closed) +
                       " does not answer: the server is stopped, or the address or the port is wrong."),
              std::string::npos)
        << why;
    EXPECT_EQ(why.find("login refused"), std::string::npos) << why;
}

TEST_F(ValidationRun, ACadNotInstalledHereIsSaidSoAheadOfTheComLayersWords) {
    // Only Inventor is installed in the test's machine: the others' programs answer no one.
    const struct {
        const char* cad;
        const char* progId;
    } cases[] = {{"solidworks", "SldWorks.Application"}, {"solidedge", "SolidEdge.Application"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cad);
        const std::size_t products = server().records("product.product").size();
        EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job(Value{{"cad", c.cad}})), 1);
        const Value r = result();
        ASSERT_EQ(r["errors"].size(), 1u) << r.dump(1);
        const std::string error = r["errors"][0].get<std::string>();
        EXPECT_EQ(error.rfind(std::string(c.cad) + " is not installed on this computer (no program answers " +
                                  c.progId + "): ",
                              0),
                  0u)
            << error;
        EXPECT_NE(error.find("Invalid class string"), std::string::npos) << "the COM layer's words stay: " << error;
        EXPECT_EQ(r["rows"], Value::array());
        EXPECT_EQ(server().records("product.product").size(), products) << "nothing written";
    }
    // The installed one is not said to be missing.
    EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job()), 0) << result().dump(1);
}

TEST_F(ValidationRun, AResultThatCannotBeWrittenStopsTheRunBeforeTheErp) {
    server().clearLog();
    // A job that names no result path: the run ends there, with nothing asked and nothing written.
    Value noResult = job();
    noResult.erase("result");
    EXPECT_THROW(vm::run(kestro_app_larkspan::larkspanClass(), noResult), std::runtime_error);
    EXPECT_TRUE(server().requests().empty()) << server().requests().dump();
    EXPECT_FALSE(fs::exists(home->path() / "result.json"));
    const fs::path nowhere = home->path() / "no such folder" / "result.json";
    EXPECT_THROW(vm::run(kestro_app_larkspan::larkspanClass(), job(Value{{"result", nowhere.string()}})),
                 std::runtime_error);
    EXPECT_TRUE(server().requests().empty()) << "nothing was asked of the ERP: " << server().requests().dump();
    EXPECT_FALSE(fs::exists(nowhere));
    // A result path that can be written is not left behind when it did not exist.
    const fs::path fresh = home->path() / "fresh.json";
    EXPECT_NO_THROW(vm::run(kestro_app_larkspan::larkspanClass(), job(Value{{"result", fresh.string()}, {"cad", "catia"}})));
    EXPECT_TRUE(fs::exists(fresh)) << "the run wrote its result";
}

TEST_F(ValidationRun, MappingLinksAreSavedAndPutBackAfterTheRun) {
    const Value before = companySettings();
    const std::string tracking = "PropertiesForDesignTrackingPropertiesEnum.k";
    const Value pairs = Value::array({Value::array({tracking + "PartNumberDesignTrackingProperties", "default_code"}),
                                      Value::array({tracking + "StockNumberDesignTrackingProperties", "name"}),
                                      Value::array({tracking + "DescriptionDesignTrackingProperties", "description"})});
    EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job(Value{{"mapping", pairs}})), 0) << result().dump(1);
    const Value r = result();
    EXPECT_EQ(r["mapping"]["linked"], pairs);
    EXPECT_EQ(r["mapping"]["saved"], true);
    EXPECT_EQ(r["mapping"]["cad_properties"].size(), 26u) << "every standard member of the active file";
    EXPECT_EQ(r["rows"][0]["code"], "CELL-100") << "the upload ran on the linked mapping";
    EXPECT_EQ(companySettings(), before) << "the company mapping is what it was before the run";

    EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(),
                      job(Value{{"mapping", Value::array({pairs[0], Value::array({"Colour", "description"}), pairs[1]})}})),
              1);
    const Value failed = result();
    EXPECT_NE(failed["errors"][0].get<std::string>().find("Mapping, Colour -> description: the file has no property Colour"),
              std::string::npos);
    EXPECT_EQ(failed["mapping"]["linked"], Value::array({pairs[0]})) << "the pairs before the failing one";
    EXPECT_FALSE(failed["mapping"].contains("saved"));
    EXPECT_EQ(companySettings(), before) << "nothing was saved";

    // A mapping written as something else than a list of pairs fails the run, linking nothing.
    const Value asAnObject{{tracking + "PartNumberDesignTrackingProperties", "default_code"}};
    EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job(Value{{"mapping", asAnObject}})), 1);
    const Value notAList = result();
    EXPECT_NE(notAList["errors"][0].get<std::string>().find("Mapping: the job's mapping is not a list"), std::string::npos)
        << notAList.dump(1);
    EXPECT_EQ(notAList["mapping"]["linked"], Value::array());
    EXPECT_EQ(companySettings(), before) << "nothing was saved";
}

TEST_F(ValidationRun, TheRunAsksTheErpOnlyWhatItsStepsNeed) {
    const std::string tracking = "PropertiesForDesignTrackingPropertiesEnum.k";
    const Value mapping = Value::array({Value::array({tracking + "PartNumberDesignTrackingProperties", "default_code"}),
                                        Value::array({tracking + "StockNumberDesignTrackingProperties", "name"})});
    // Every run, first: the login (its user context; the user with its companies and groups in
    // one read; whether the server has the user in the settings writers' group and, the user
    // being a system administrator, who may read their ids, the groups the products' and bills'
    // writes need, in one request; the stored login); the run documents older than a run may
    // last, which runs that died elsewhere left (none); the company's mapping (none yet), asked
    // of the server once an operation, each time found and read in one request: as the run
    // looks whether its functions may be saved (before the CAD is activated, with the database's
    // identity, which the note of the run's document names it by), at the run's CAD activation
    // (its stored login's read and the engine's, one), and as the Mapping dialog opens (the CADs
    // it activates for their state and properties reading none more); the product fields the
    // saves need checked once for the login; the Mapping dialog: may the user write (whether the
    // server has the user in the settings writers' group, asked afresh as the settings are), the
    // languages (the fields are known), the save into the run's own document, and that document
    // read back (the mapping put in force as the server holds it).
    const std::vector<std::string> start{
        "common.login", "common.version", "res.users.context_get", "res.users.web_read", "res.users.has_group",
        "ir.model.data.search_read", "db.list", "ir.attachment.search_read", "ir.attachment.search_read",
        "product.product.getUuid", "ir.attachment.search_read", "product.product.fields_get",
        "ir.attachment.search_read", "res.users.has_group", "res.lang.search_read", "ir.attachment.create",
        "ir.attachment.read"};
    struct Case {
        int version;
        const char* what;
        std::vector<std::string> upload;  // the Upload's requests, then the run's own end
    };
    const Case cases[] = {
        // The lookup, the products (made by key in one piece, what the server holds under the
        // keys read before: an administrator may), a look at what the keys answered (the save's
        // own products, readable here, holding their codes) that reads their templates with them,
        // the drawing (its template new: no earlier copy looked for before it, one a save beside
        // this one attached looked for after it), the bill and its lines (by key, each after what
        // the keys hold); the run's own settings document, removed as it holds what the run wrote.
        {18, "first save",
         {"product.product.search_read", "ir.model.data.search_read", "product.product.load",
          "product.product.search_read", "ir.attachment.create", "ir.attachment.search_read", "ir.model.data.search_read",
          "mrp.bom.load", "ir.model.data.search_read", "mrp.bom.line.load", "ir.attachment.search_read",
          "ir.attachment.unlink"}},
        // The lookup finds every product, their templates, the bill and its lines as they are;
        // which of the products lack their picture (none); the drawing is replaced.
        {18, "saved again",
         {"product.product.search_read", "product.product.read", "mrp.bom.search_read", "mrp.bom.line.search_read",
          "product.product.search", "ir.attachment.search_read", "ir.attachment.create", "ir.attachment.unlink", "ir.attachment.search_read",
          "ir.attachment.unlink"}},
        // Odoo 19 keeps the picture of an import's first product only: the others' are written
        // to their templates.
        {19, "first save",
         {"product.product.search_read", "ir.model.data.search_read", "product.product.load",
          "product.product.search_read", "product.template.write", "ir.attachment.create", "ir.attachment.search_read",
          "ir.model.data.search_read", "mrp.bom.load", "ir.model.data.search_read", "mrp.bom.line.load",
          "ir.attachment.search_read", "ir.attachment.unlink"}},
        {19, "saved again",
         {"product.product.search_read", "product.product.read", "mrp.bom.search_read", "mrp.bom.line.search_read",
          "product.product.search", "ir.attachment.search_read", "ir.attachment.create", "ir.attachment.unlink", "ir.attachment.search_read",
          "ir.attachment.unlink"}},
    };
    int version = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("Odoo " + std::to_string(c.version) + ", " + c.what);
        if (c.version != version) {
            server().reset();
            server().setVersion(version = c.version);
        }
        server().clearLog();
        ASSERT_EQ(runValidationJob(job(Value{{"mapping", mapping}})), 0) << result().dump(1);
        std::vector<std::string> asked;
        for (const auto& request : server().requests())
            asked.push_back(request.contains("model")
                                ? request["model"].get<std::string>() + "." + request["model_method"].get<std::string>()
                                : request.value("service", "?") + "." + request.value("method", "?"));
        std::vector<std::string> expected = start;
        expected.insert(expected.end(), c.upload.begin(), c.upload.end());
        EXPECT_EQ(asked, expected);
    }
}

// The run attaches to its CAD before it logs in: the CAD's second to come up passes while the
// ERP answers, so that activating the CAD later waits for nothing. The ERP is asked the same.
TEST_F(ValidationRun, TheCadComesUpWhileTheRunLogsIn) {
    // The user's options ask for the debug log, where the CAD layer says when it dispatches.
    const fs::path data = home->path() / "data" / "Larkspan";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(data / "options.json") << R"({"log_level": 10})";
    tessarix::utils::setDispatchWait(std::chrono::milliseconds(150));
    // Six requests before the CAD is activated, each answered after 60 ms.
    server().addRule({{"match", Value::object()}, {"action", "delay"}, {"seconds", 0.06}});
    server().clearLog();
    LogCapture log(common::logging::DEBUG);
    const auto waitedBefore = tessarix::utils::dispatchWaited();
    EXPECT_EQ(runJob(), 0) << result().dump(1);
    tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
    ASSERT_FALSE(log.matching("Dispatch object Inventor.Application").empty()) << "the CAD layer's debug lines are heard";
    EXPECT_EQ(tessarix::utils::dispatchWaited(), waitedBefore) << "the CAD had come up by the time the run activated it";
    EXPECT_EQ(server().requests()[0].value("method", ""), "login");
}

// The company's settings documents as the server holds them: each attachment's stored content.
Value settingsDocuments(tabulo::rpc::testing::RpcTestServer& server) {
    Value found = Value::array();
    for (const auto& attachment : server.records("ir.attachment"))
        if (attachment.value("name", Value("")) == "larkspan_settings.json") found.push_back(attachment.value("datas", Value()));
    return found;
}

TEST_F(ValidationRun, TheCompanySettingsAreLeftExactlyAsTheRunFoundThem) {
    const std::string tracking = "PropertiesForDesignTrackingPropertiesEnum.k";
    const Value mapping = Value::array({Value::array({tracking + "PartNumberDesignTrackingProperties", "default_code"}),
                                        Value::array({tracking + "StockNumberDesignTrackingProperties", "name"})});
    // No settings document before: none after, whether the run passes or fails after saving
    // the job's mapping (its bill of materials refused).
    ASSERT_EQ(settingsDocuments(server()), Value::array());
    server().addRule(Value{{"match", {{"model", "mrp.bom"}, {"model_method", "load"}}},
                           {"action", "fault"},
                           {"message", "The bill of materials is locked"}});
    EXPECT_EQ(runValidationJob(job(Value{{"mapping", mapping}})), 1);
    EXPECT_EQ(result()["ok"], false);
    EXPECT_EQ(result()["mapping"]["saved"], true);
    EXPECT_EQ(settingsDocuments(server()), Value::array()) << "a failed run leaves none";
    server().reset();
    server().setVersion(19);
    EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job(Value{{"mapping", mapping}})), 0) << result().dump(1);
    EXPECT_EQ(result()["mapping"]["saved"], true);
    EXPECT_EQ(settingsDocuments(server()), Value::array()) << "removed again, not left holding {}";

    // A document the administrator wrote, laid out their own way: the same bytes after the run.
    server().reset();
    server().setVersion(19);
    const std::string bytes = "{\"version\": 1,   \"mapping\": {},\n\"events\": {}}";
    const std::string stored = QByteArray::fromStdString(bytes).toBase64().toStdString();
    {
        vuvidevur::core::BackendOptions options;
        auto backend = kestro_erp_odoo::OdooBackend::backend_class().factory(options);
        backend->connect(vuvidevur::core::Credentials{"127.0.0.1:" + std::to_string(server().port()), "admin", "admin", "plm"});
        auto& odoo = dynamic_cast<kestro_erp_odoo::OdooBackend&>(*backend);
        odoo.activedbConnection()->create("ir.attachment", Value{{"name", "larkspan_settings.json"},
                                                                 {"type", "binary"},
                                                                 {"mimetype", "application/json"},
                                                                 {"res_model", "res.company"},
                                                                 {"res_id", 1},
                                                                 {"datas", stored}});
    }
    ASSERT_EQ(settingsDocuments(server()), Value::array({stored}));
    EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job(Value{{"mapping", mapping}})), 0) << result().dump(1);
    EXPECT_EQ(result()["mapping"]["saved"], true);
    EXPECT_EQ(settingsDocuments(server()), Value::array({stored})) << "the earlier bytes, not the same settings rewritten";
}

// A stored login file that is there but cannot be read stops the run before the job's login
// replaces it, and is left exactly as it is: the user's file is never removed for a read that
// failed.
TEST_F(ValidationRun, AStoredLoginThatCannotBeReadStopsTheRunAndIsLeftAsItIs) {
    const std::string loginFile = (home->path() / "home" / ".Tabulo_trayUserLogin").string();
    struct Case {
        const char* what;
        std::function<bool()> plant;  // false: the case cannot be made here
        const char* said;
    };
    const std::vector<Case> cases{
        {"a socket, which no one reads as a file",
         [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", loginFile.c_str());
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         },
         "is no plain file"},
        {"a file without the right to read it (the administrator reads any)",
         [&] {
             if (::geteuid() == 0) return false;
             std::ofstream(loginFile) << "{\"db_name\": \"mine\"}";
             fs::permissions(loginFile, fs::perms::owner_write, fs::perm_options::replace);
             return true;
         },
         "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(loginFile, ec);
        if (!c.plant()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": cannot be made as the administrator\n";
            continue;
        }
        const auto status = fs::symlink_status(loginFile);
        EXPECT_EQ(vm::run(kestro_app_larkspan::larkspanClass(), job()), 1);
        const Value r = result();
        ASSERT_EQ(r["errors"].size(), 1u) << r.dump(1);
        EXPECT_NE(r["errors"][0].get<std::string>().find(c.said), std::string::npos) << r["errors"][0];
        ASSERT_TRUE(fs::exists(fs::symlink_status(loginFile))) << "the stored login is not removed";
        EXPECT_EQ(fs::symlink_status(loginFile).type(), status.type());
        EXPECT_EQ(fs::symlink_status(loginFile).permissions(), status.permissions());
        EXPECT_EQ(server().requests(), Value::array()) << "nothing was asked of the ERP";
    }
}

TEST_F(ValidationRun, ADeadRunsStoredLoginIsPutBackAtTheNextStart) {
    const std::string loginFile = (home->path() / "home" / ".Tabulo_trayUserLogin").string();
    std::ofstream(loginFile) << "job login";
    std::ofstream(vm::storedLoginBackupPath(loginFile)) << "1user login";
    EXPECT_EQ(vm::main(testClass(), std::vector<std::string>{}), std::nullopt);
    std::ifstream in(loginFile);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "user login");
    EXPECT_FALSE(fs::exists(vm::storedLoginBackupPath(loginFile)));
}

// ---- the program ------------------------------------------------------------------------------

namespace {

// What a command writes on its standard output, and its exit code.
std::pair<std::string, int> outputOf(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {"", -1};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

// Called without arguments, the entry reads the process's own command line from the system (the
// program's start asks before any Qt application exists, and a Qt application's arguments may
// be others): this test runs itself again with "--validation" and a job that is not there.
TEST_F(ValidationEntry, WithoutArgumentsTheProcessCommandLineIsRead) {
    if (const char* job = std::getenv("LARKSPAN_TEST_OWN_COMMAND_LINE")) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(vm::main(testClass()), vm::JOB_NOT_RUN);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("validation job ") + job + " not readable"), std::string::npos) << said;
        return;
    }
    const fs::path job = home->path() / "no such job.json";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const auto [out, code] =
        outputOf("LARKSPAN_TEST_OWN_COMMAND_LINE='" + job.string() + "' '" + self + "' --gtest_filter=ValidationEntry." +
                 name + " --validation '" + job.string() + "' 2>&1");
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(vm::main(testClass()), std::nullopt) << "this process names no job";
}

// The shipped job run by the program as a script runs it: whatever the run prints meanwhile goes
// to standard error, so that the whole standard output is the result, one JSON value.
TEST(ValidationProgram, TheWholeOutputIsTheResultAsOneJsonValue) {
    const fs::path errors = fs::temp_directory_path() / ("larkspan-run-job-" + std::to_string(::getpid()) + ".err");
    const auto [out, code] = outputOf("COMPONENTS=3 DEPTH=2 " + std::string(LARKSPAN_SOURCE_DIR) + "/scripts/validation/run-job " +
                                      LARKSPAN_EXECUTABLE + " 2>" + errors.string());
    std::ifstream errorText(errors);
    const std::string said((std::istreambuf_iterator<char>(errorText)), std::istreambuf_iterator<char>());
    fs::remove(errors);
    Value result;
    ASSERT_NO_THROW(result = Value::parse(out)) << "standard output:\n" << out << "\nstandard error:\n" << said;
    ASSERT_TRUE(result.is_object()) << out;
    EXPECT_EQ(result["ok"], true) << out << said;
    EXPECT_EQ(code, 0) << said;
    EXPECT_EQ(result["rows"].size(), 4u) << "the assembly and its three parts";
}

