#pragma once
// The application against the Odoo-protocol test server (plm module) and the simulated
// Inventor running the cell fixture: the product's packages loaded as the program loads them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tabulo/rpc_test_server.h"
#include "app_support.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/connector.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/mapping.h"
#include "sim/cad/inventor/inventor.h"
#include "tessarix/com/simulated.h"
#include "tessarix/dispatch.h"
#include "vuvidevur/core/contract.h"

extern "C" char** environ;

namespace live_testing {

using common::Value;

class LiveTest : public app_testing::AppTest {
public:
    static void SetUpTestSuite() {
        server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(std::string(LARKSPAN_SOURCE_DIR) +
                                                                         "/sim/odoo/seeds/plm_server.json");
    }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    void SetUp() override {
        AppTest::SetUp();
        server().reset();
        server().setVersion(19);
        kestro_app_larkspan::load_application_packages();
        tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
        root_ = home->path() / "cad";
        std::filesystem::create_directories(root_);
        runtime_ = std::make_shared<tessarix::com::SimulatedRuntime>();
        scoped_ = std::make_unique<tessarix::com::ScopedRuntime>(runtime_);
        inventor_ = std::make_unique<sim::cad::inventor::Inventor>(root_);
        inventor_->loadFixtureFile(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_app_larkspan/" + fixture());
        inventor_->install(runtime_, /*running=*/true);
    }
    void TearDown() override {
        AppTest::TearDown();
        inventor_.reset();
        scoped_.reset();
    }
    virtual std::string fixture() const { return "cell.json"; }

    // A validation job against the test server with the simulated Inventor, `extra` laid over it.
    Value validationJob(const Value& extra = Value::object()) {
        Value job{{"key", "larkspan-validation-2026"},
                  {"work_dir", (home->path() / "work").string()},
                  {"cad", "inventor"},
                  {"odoo", {{"host", "127.0.0.1"}, {"port", server().port()}, {"database", "plm"}, {"user", "admin"},
                            {"password", "admin"}, {"login_type", "jsonrpc"}}},
                  {"result", (home->path() / "result.json").string()}};
        for (const auto& [key, value] : extra.items()) job[key] = value;
        return job;
    }
    Value validationResult() {
        std::ifstream in(home->path() / "result.json");
        return Value::parse(in);
    }
    // The program's entry with the job in a private file, as automation starts it: the
    // Upload's messages are windows, read and closed by the run's watch, and fail the run.
    // `callTimeout` seconds, when given, is how long each call waits for the server in place of
    // the program's 60, so that a test shows in seconds what a slow server does to a run.
    int runValidationJob(const Value& job, double callTimeout = 0) {
        const std::filesystem::path jobFile = home->path() / "job.json";
        std::ofstream(jobFile) << job.dump();
        std::filesystem::permissions(jobFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
        kestro_app_larkspan::ApplicationClass application = kestro_app_larkspan::larkspanClass();
        if (callTimeout > 0)
            application.make = [make = application.make, callTimeout] {
                auto client = make();
                auto* connector =
                    dynamic_cast<kestro_app_larkspan::LarkspanInterfaceConnector*>(client->_odoo_interface_connector.get());
                if (!connector) throw std::runtime_error("the application's connector has no RPC connection");
                connector->rpc_connector().timeouts.call = callTimeout;
                return client;
            };
        return kestro_app_larkspan::validation_mode::main(application,
                                                          std::vector<std::string>{"--validation", jobFile.string()})
            .value_or(-1);
    }
    tabulo::rpc::testing::RpcTestServer& server() { return *server_; }

    // The program run on `job` as automation starts it, in the folder given (its work folder and
    // result there), the simulated Inventor running a copy of `assembly` in a folder of its own:
    // its own home when `ownHome`, else this test's (and so its stored login and notes).
    pid_t startProgram(const std::filesystem::path& folder, Value job, const std::filesystem::path& assembly,
                       bool ownHome) {
        namespace fs = std::filesystem;
        fs::create_directories(folder / "cad");
        fs::copy_file(assembly, folder / "cad" / "assembly.json", fs::copy_options::overwrite_existing);
        job["work_dir"] = (folder / "work").string();
        job["result"] = (folder / "result.json").string();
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
    // The started program's exit code, once it ended.
    static int finishProgram(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The result a started program wrote in its folder; null when it wrote none.
    static Value resultIn(const std::filesystem::path& folder) {
        std::ifstream in(folder / "result.json");
        return in ? Value::parse(in, nullptr, false) : Value();
    }

    // The mapping settings the company keeps on the server, as an administrator reads them.
    Value companySettings() {
        vuvidevur::core::BackendOptions options;
        options.set_handle("pws_path", kestro_erp_odoo::PwsProvider([this] { return home->str(); }));
        auto configuration = std::make_shared<kestro_erp_odoo::FieldMapConfiguration>(kestro_erp_odoo::mapping::ODOO_FIELDS());
        options.set_handle("configuration", kestro_erp_odoo::ConfigurationProvider([configuration] { return configuration; }));
        auto backend = kestro_erp_odoo::OdooBackend::backend_class().factory(options);
        backend->connect(vuvidevur::core::Credentials{"127.0.0.1:" + std::to_string(server().port()), "admin", "admin", "plm"});
        return backend->custom_settings("larkspan_settings");
    }

    std::filesystem::path root_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped_;
    std::unique_ptr<sim::cad::inventor::Inventor> inventor_;
    static inline std::unique_ptr<tabulo::rpc::testing::RpcTestServer> server_;
};

}  // namespace live_testing
