// 1,000 "read" calls over JSON-RPC and over XML-RPC through RpcConnection against the test
// server, and the same request bytes posted by a bare libcurl loop; prints calls per second of
// each and the ratio of our client to the bare loop.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "rpc_test_server.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/json_rpc/json_rpc.h"
#include "tabulo/rpc/xml_rpc/marshal.h"

namespace {

using common::Value;
using tabulo::rpc::ConnectionValues;
using tabulo::rpc::RpcConnection;
using tabulo::rpc::testing::RpcTestServer;

constexpr int kCalls = 1000;
RpcTestServer* server = nullptr;
std::map<std::string, double> callsPerSecond;

const Value kFields = Value::array({"name", "ref", "company_id"});
const Value kIds = Value::array({11, 12});

std::unique_ptr<RpcConnection> login(const std::string& type) {
    auto connection = std::make_unique<RpcConnection>();
    if (!connection->loginWithUser(ConnectionValues{type, "admin", "s3cret-admin", "larkspan", server->port()}))
        throw std::runtime_error("login failed over " + type);
    return connection;
}

// The execute_kw arguments our client sends for the read, with the user's context.
Value readArguments(const RpcConnection& connection) {
    return Value::array({"larkspan", 2, "s3cret-admin", "res.partner", "read", Value::array({kIds, kFields}),
                         Value{{"context", connection.contextUser()}, {"load", "_classic_read"}}});
}

void clientRead(benchmark::State& state, const std::string& type) {
    auto connection = login(type);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(connection->read("res.partner", kFields, kIds));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    callsPerSecond["client " + type] = state.iterations() / seconds;
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void bareLoop(benchmark::State& state, const std::string& type) {
    auto connection = login(type);
    std::string url = server->baseUrl(), body, contentType;
    if (type == "jsonrpc") {
        url += "/jsonrpc";
        body = tabulo::rpc::json_rpc::jsonRpcBody("object", "execute_kw", readArguments(*connection), 1);
        contentType = "Content-Type: application/json";
    } else {
        url += "/xmlrpc/object";
        body = tabulo::rpc::xml_rpc::dumpsCall("execute_kw", readArguments(*connection), true);
        contentType = "Content-Type: text/xml";
    }
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, contentType.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("bare POST failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    callsPerSecond["bare " + type] = state.iterations() / seconds;
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(clientRead, json_rpc, std::string("jsonrpc"))->Iterations(kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareLoop, json_rpc, std::string("jsonrpc"))->Iterations(kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clientRead, xml_rpc, std::string("xmlrpc"))->Iterations(kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bareLoop, xml_rpc, std::string("xmlrpc"))->Iterations(kCalls)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RpcTestServer testServer;
    server = &testServer;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* type : {"jsonrpc", "xmlrpc"}) {
        const double client = callsPerSecond["client " + std::string(type)];
        const double bare = callsPerSecond["bare " + std::string(type)];
        if (client > 0 && bare > 0)
            std::printf("%-8s client %8.1f calls/s, bare libcurl %8.1f calls/s, client/bare %.2f\n", type, client,
                        bare, client / bare);
    }
    return 0;
}
