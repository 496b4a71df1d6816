/*
 * Builds up overrides by inheritance: Downloads and Searches each add one operation to
 * SessionOnly, Files adds another on top of Downloads, and SearchesToo adds none. ConnectOnly
 * stands apart and leaves pure virtual operations open, so it stays abstract. The bodies return
 * fixed or empty results, because what counts for the tests is mainly which operations a class
 * overrides.
 */
#pragma once
// Small backend classes for the contract's tests, each overriding a known set of operations.
#include "vuvidevur/core/contract.h"

namespace testing_backends {

namespace core = vuvidevur::core;

class SessionOnly : public core::ErpBackend {
public:
    explicit SessionOnly(const core::BackendOptions& options = {}, std::string name = "x")
        : ErpBackend(std::move(name)), options(options) {}
    void connect(const core::Credentials&) override {}
    bool is_connected() override { return true; }
    core::ServerInfo server_info() override { return core::ServerInfo{name()}; }
    core::BackendOptions options;
};

class Downloads : public SessionOnly {
public:
    using SessionOnly::SessionOnly;
    std::optional<core::Path> download(const core::ErpRef&, const core::Path&, bool) override { return std::nullopt; }
};

class Files : public Downloads {
public:
    using Downloads::Downloads;
    core::ErpRef attach_file(const core::ErpRef& owner, const core::Path&, bool) override { return owner; }
};

class Searches : public SessionOnly {
public:
    using SessionOnly::SessionOnly;
    core::ResultPage search(const std::string&, const core::Query&, std::int64_t, std::int64_t,
                            const std::optional<core::Names>&) override {
        return {};
    }
};

// Has no override of its own, so search is found only by looking at the parent class as well.
class SearchesToo : public Searches {
public:
    using Searches::Searches;
};

class ConnectOnly : public core::ErpBackend {
public:
    ConnectOnly() : ErpBackend("c") {}
    void connect(const core::Credentials&) override {}
};

}  // namespace testing_backends
