#pragma once
// The base of the connection tests that talk to the test server: one server per test
// process, reset to its seed before each test, and the log lines each test wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "rpc_test_server.h"
#include "tabulo/rpc/connection.h"

namespace tabulo::rpc::testing {

inline constexpr const char* kAdminPassword = "s3cret-admin";

class RpcServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!server_) server_ = new RpcTestServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        server().reset();
        logs_ = std::make_shared<common::logging::MemoryHandler>();
        common::logging::root().addHandler(logs_);
        common::logging::root().setLevel(common::logging::DEBUG);
    }
    void TearDown() override { common::logging::root().removeHandler(logs_); }

    static RpcTestServer& server() { return *server_; }

    static ConnectionValues values(const std::string& type, const std::string& user = "admin",
                                   const std::string& password = kAdminPassword,
                                   const std::string& database = "larkspan") {
        return ConnectionValues{type, user, password, database, server().port(), "http", "127.0.0.1"};
    }

    // A connection logged in as admin, with short time-outs.
    static std::unique_ptr<RpcConnection> loggedIn(const std::string& type, const std::string& user = "admin",
                                                   const std::string& password = kAdminPassword) {
        auto connection = std::make_unique<RpcConnection>();
        connection->timeouts = Timeouts{10.0, 5.0, 5.0};
        if (!connection->loginWithUser(values(type, user, password)))
            throw std::runtime_error("test login failed for " + user + " over " + type);
        return connection;
    }

    std::vector<std::string> logLines() const { return logs_->lines(); }
    std::vector<std::string> logLinesWith(const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& line : logs_->lines())
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    }
    void clearLogLines() { logs_->clear(); }

private:
    inline static RpcTestServer* server_ = nullptr;
    std::shared_ptr<common::logging::MemoryHandler> logs_;
};

// The connection types of the two transports over plain HTTP.
inline const std::vector<std::string>& plainTypes() {
    static const std::vector<std::string> types{"jsonrpc", "xmlrpc"};
    return types;
}

}  // namespace tabulo::rpc::testing
