// Saves generated structures of 200 and 2,000 documents through the Odoo backend against the
// test server (plm 20) through a loopback proxy adding 20 ms per request, and tells the HTTP
// round trips per document and the time. Round trips
// per document must not grow with the structure, and 10x the documents must take at most
// about 10x the time. Each size also prints its floor, the least round trips the server's
// calls allow (one per file or printout uploaded, one per call of the plm methods that take a
// single item — a document's save, a bill of materials, a leave to upload — and one per kind
// of other call, which takes a list), and a verdict: MET within 1.5x the floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "../support/verdicts.h"
#include "../../tests/tabulo/rpc_test_server.h"
#include "../support/latency_proxy.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/mapping.h"
#include "tabulo/rpc/connection.h"

namespace {

using common::Value;
namespace core = vuvidevur::core;

std::map<int, double> g_seconds;
std::map<int, double> g_trips;
std::map<int, double> g_floor;
std::map<int, int> g_uploads;
std::map<int, int> g_single;

// An assembly of n/10 sub-assemblies of 9 parts each: every node a product with its document
// and a small file (with a printout on the sub-assemblies); one bill of materials per assembly.
Value generated(int documents, const std::filesystem::path& dir) {
    Value docs = Value::object(), products = Value::object(), links = Value::object(), relations = Value::object();
    auto add = [&](const std::string& key, const std::string& code, bool pdf) {
        const auto file = dir / (code + ".ipt");
        std::ofstream(file, std::ios::binary) << code << std::string(2048, 'x');
        Value doc{{"engineering_code", code}, {"engineering_revision", 0}, {"name", code + ".ipt"},
                  {"INTEGRATION_FILE_PATH", file.string()}};
        if (pdf) {
            const auto printout = dir / (code + ".pdf");
            std::ofstream(printout, std::ios::binary) << "%PDF-1.4";
            doc["PDF_AS_FILE"] = printout.string();
        }
        docs[key] = doc;
        products[key + "@@"] = Value{{"engineering_code", code}, {"engineering_revision", 0}, {"name", code}};
        links[key + "@@"] = key;
    };
    add("root", "ROOT", false);
    Value rootChildren = Value::array();
    int made = 1;
    for (int s = 0; made < documents; ++s) {
        const std::string sub = "S" + std::to_string(s);
        add(sub, sub, true);
        ++made;
        rootChildren.push_back(Value::array({sub + "@@", {{"product_qty", 1}}}));
        Value children = Value::array();
        for (int p = 0; p < 9 && made < documents; ++p, ++made) {
            const std::string part = sub + "P" + std::to_string(p);
            add(part, part, false);
            children.push_back(Value::array({part + "@@", {{"product_qty", 2}}}));
        }
        relations[sub + "@@"] = children;
    }
    relations["root@@"] = rootChildren;
    return Value{{"documents", docs}, {"products", products}, {"product_document", links},
                 {"relations", relations}, {"unique_id", "root@@"}};
}

void SaveStructure(benchmark::State& state) {
    const int documents = static_cast<int>(state.range(0));
    tabulo::rpc::testing::RpcTestServer server(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_erp_odoo/plm_seed.json");
    server.setVersion(20);
    larkspan_bench::LatencyProxy proxy(server.port(), 20);
    const auto dir = std::filesystem::temp_directory_path() / ("kestro_erp_odoo_bench_" + std::to_string(documents));
    std::filesystem::create_directories(dir);
    const Value structure = generated(documents, dir);
    for (auto _ : state) {
        state.PauseTiming();
        server.reset();
        server.setVersion(20);
        core::BackendOptions options;
        const std::string pws = dir.string();
        options.set_handle("pws_path", kestro_erp_odoo::PwsProvider([pws] { return pws; }));
        auto backend = std::static_pointer_cast<kestro_erp_odoo::OdooBackend>(
            kestro_erp_odoo::OdooBackend::backend_class().factory(options));
        backend->connect(core::Credentials{"127.0.0.1:" + std::to_string(proxy.port()), "admin", "admin", "plm"});
        server.clearLog();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto result = backend->save(structure);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const Value requests = server.requests();
        const double trips = static_cast<double>(requests.size()) / documents;
        // The floor: one request per file or printout uploaded, one per call of a method that
        // takes one item, one per kind of other call.
        static const std::set<std::string> singleItem = {"ir.attachment.saveSingleLevel", "mrp.bom.saveRelationNew",
                                                         "ir.attachment.clientCanIUpload"};
        int uploads = 0, single = 0;
        std::set<std::string> kinds;
        for (const auto& request : requests) {
            const std::string path = request.value("path", std::string());
            if (path.rfind("/plm_document_upload/upload", 0) == 0) {
                ++uploads;
            } else if (request.contains("model") && request["model"].is_string()) {
                const std::string kind =
                    request["model"].get<std::string>() + "." + request.value("model_method", std::string());
                if (singleItem.count(kind))
                    ++single;
                else
                    kinds.insert(kind);
            } else {
                kinds.insert(path);
            }
        }
        g_uploads[documents] = uploads;
        g_single[documents] = single;
        g_floor[documents] = uploads + single + static_cast<double>(kinds.size());
        g_seconds[documents] = seconds;
        g_trips[documents] = trips;
        state.counters["round_trips_per_document"] = trips;
        state.counters["documents"] = documents;
        benchmark::DoNotOptimize(result);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(SaveStructure)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_seconds.count(200) && g_seconds.count(2000)) {
        std::printf("round trips per document: %.2f (200) %.2f (2000); time %.2f s / %.2f s = %.1fx for 10x documents\n",
                    g_trips[200], g_trips[2000], g_seconds[200], g_seconds[2000], g_seconds[2000] / g_seconds[200]);
        // The floor: the server's routes take one file per upload, so every document's file and
        // every printout is one request; plm's document save, bill of materials and leave to
        // upload take one item per call; the plm calls that take lists need one request each.
        for (int documents : {200, 2000}) {
            const double floor = g_floor[documents] / documents;
            std::printf("%d documents: %.2f round trips per document, floor %.2f (%d file and printout uploads, "
                        "%d single-item plm calls, %d other plm and web calls)\n",
                        documents, g_trips[documents], floor, g_uploads[documents], g_single[documents],
                        static_cast<int>(g_floor[documents]) - g_uploads[documents] - g_single[documents]);
            if (g_trips[documents] <= 1.5 * floor)
                std::printf("verdict: %s\n", larkspan_bench::verdict(true));
            else
                std::printf("verdict: %s by %.0f %%\n", larkspan_bench::verdict(false),
                            (g_trips[documents] / (1.5 * floor) - 1.0) * 100.0);
        }
    }
    return larkspan_bench::exitCode();
}
