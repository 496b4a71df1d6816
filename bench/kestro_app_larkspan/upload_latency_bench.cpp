// The main job's Upload at a real user's distance from the server: the save form's Upload of a
// generated assembly (scripts/validation/assembly.py: 10, 100 and 1,000 distinct parts in 3
// levels) in the simulated Inventor, against the Odoo-protocol test server through a loopback
// proxy that adds 20 ms to every request, beside a Python script that does the same Upload with
// batched calls through the same proxy: every new product carries the preview ours sends, and
// each preview is left as a file as ours leaves it. Prints the requests per Upload and per
// distinct part, the wall times and their ratio, the time of each request by kind, and at 1,000
// parts the verdicts against the goals, each figure beside its goal: our first Upload to a server
// an earlier Upload measured (the pieces sized by its paces, kept in the user's data folder)
// within 1.05x of that script, and our first Upload to a server never measured (Odoo's known
// paces) within 1.2x. Both write every preview into an empty temporary folder; an Upload again,
// which finds the previews of the first, is printed beside them, as are the script sending
// previews without writing them, the plain script, our processor time, the requests' own times
// added up (what the Upload would take were nothing done between them, beside the goals) and
// the CAD's automation calls, with the machine's load before and after. Each figure is the median of seven runs; a
// verdict's ratio is the median of the runs' own ratios (each run's Uploads made moments apart).
// Linked with the allocator the program runs with (jemalloc on Linux), as its Upload is the one
// measured. The program ends with exit code 1 when a verdict is MISSED. Arguments, when given, are the
// sizes to run instead.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../support/cad_bench_support.h"
#include "../support/latency_proxy.h"
#include "../support/process_runs.h"
#include "../support/verdicts.h"
#include "bench_home.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/connector.h"
#include "kestro_app_larkspan/application/save_form.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/model_object/structure.h"
#include "sim/cad/inventor/inventor.h"
#include "tabulo/rpc/http_session.h"
#include "tessarix/com/simulated.h"
#include "tests/tabulo/rpc_test_server.h"

namespace {

namespace fs = std::filesystem;
using common::Value;

// Our first Upload to a server an earlier Upload measured within this times the script's ...
constexpr double MEASURED_GOAL = 1.05;
// ... and to a server never measured, whose first pieces go at Odoo's known paces.
constexpr double UNMEASURED_GOAL = 1.2;
constexpr int GOAL_PARTS = 1000;  // the size the goals are set for
constexpr int RUNS = 7;

fs::path& benchRoot() {
    static fs::path root = [] {
        fs::path made = fs::temp_directory_path() / ("larkspan_upload_latency_" + std::to_string(std::random_device{}()));
        fs::create_directories(made / "home");
        return made;
    }();
    return root;
}

std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

struct Figures {
    double seconds = 0;
    long requests = 0;
    std::size_t products = 0, boms = 0, lines = 0;
    std::vector<std::string> windows;
    std::string calls;  // the requests by kind, the most frequent first
    double megabytes = 0;  // the request bodies sent
    double cpuSeconds = 0;  // our process's processor time during the Upload
    long cadCalls = 0;     // automation calls of the simulated CAD during the Upload
    std::string cadKinds;  // the most frequent of them
    std::string timed;     // each request's time, in order ("product.product.load 0.123 s")
    double requestSeconds = 0;  // the requests' times added up
};

// The `most` most frequent kinds, "kind xN", the most frequent first.
std::string mostFrequent(const std::vector<std::string>& kinds, std::size_t most) {
    std::map<std::string, int> counts;
    for (const auto& kind : kinds) ++counts[kind];
    std::vector<std::pair<int, std::string>> sorted;
    for (const auto& [kind, count] : counts) sorted.emplace_back(-count, kind);
    std::sort(sorted.begin(), sorted.end());
    std::string out;
    for (std::size_t i = 0; i < sorted.size() && i < most; ++i)
        out += (out.empty() ? "" : ", ") + sorted[i].second + " x" + std::to_string(-sorted[i].first);
    return out;
}

double bodyMegabytes(tabulo::rpc::testing::RpcTestServer& server) {
    double bytes = 0;
    for (const auto& request : server.requests())
        if (request.contains("body") && request["body"].is_string()) bytes += request["body"].get<std::string>().size();
    return bytes / 1e6;
}

// The server's requests since its log was cleared, counted by model method (or route).
std::string callKinds(tabulo::rpc::testing::RpcTestServer& server) {
    std::vector<std::string> kinds;
    for (const auto& request : server.requests())
        kinds.push_back(request.contains("model") && request["model"].is_string()
                            ? request["model"].get<std::string>() + "." + request.value("model_method", "")
                            : request.value("path", std::string("?")));
    return mostFrequent(kinds, 8);
}

// The requests the proxy passed on since its reset, each with its time, in order.
std::string timedCalls(const std::vector<std::pair<std::string, double>>& calls) {
    std::string out;
    char took[32];
    for (const auto& [call, seconds] : calls) {
        std::snprintf(took, sizeof took, " %.3f s", seconds);
        out += (out.empty() ? "" : ", ") + call + took;
    }
    return out;
}

// The same requests' times added up: what the Upload would take were nothing done between them.
double requestSeconds(const std::vector<std::pair<std::string, double>>& calls) {
    double seconds = 0;
    for (const auto& call : calls) seconds += call.second;
    return seconds;
}

// The run of median wall time (its other figures with it).
Figures median(std::vector<Figures> runs) {
    std::sort(runs.begin(), runs.end(), [](const Figures& x, const Figures& y) { return x.seconds < y.seconds; });
    return runs[runs.size() / 2];
}

void countRecords(tabulo::rpc::testing::RpcTestServer& server, Figures& figures) {
    figures.products = server.records("product.product").size();
    figures.boms = server.records("mrp.bom").size();
    figures.lines = server.records("mrp.bom.line").size();
}

// What the run prints on the standard output (timings of its own) is kept out of the figures.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

Figures ours(tabulo::rpc::testing::RpcTestServer& server, larkspan_bench::LatencyProxy& proxy,
             const fs::path& fixture) {
    QuietStdout quiet;
    const fs::path root = benchRoot() / ("cad" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    auto runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
    tessarix::com::ScopedRuntime scoped(runtime);
    sim::cad::inventor::Inventor model(root);
    model.loadFixtureFile(fixture.string());
    model.install(runtime, true);

    Figures figures;
    auto app = kestro_app_larkspan::larkspanClass().make();
    auto* connector = dynamic_cast<kestro_app_larkspan::LarkspanInterfaceConnector*>(app->_odoo_interface_connector.get());
    if (!connector->loginWithUser("admin", "admin", "plm", "127.0.0.1", proxy.port(), "http", "jsonrpc"))
        throw std::runtime_error("login refused");
    app->setIntegration("inventor", nullptr, nullptr, Value{{"fennixSorvane", true}});
    auto structure = app->read_active_structure();
    const std::any named = kestro_plm_core::cad::GLOBAL_CONFIGURATION().save_dialog_class();
    auto form = std::any_cast<kestro_app_larkspan::SaveFormClass>(named)(*structure, *connector);
    auto* upload = dynamic_cast<kestro_app_larkspan::UnattendedSaveForm*>(form.get());
    kestro_app_larkspan::validation_mode::WindowWatch watch;
    const auto [updateProduct, updateBom] = upload->upload_options();
    proxy.reset();
    server.clearLog();
    model.monitor()->resetCalls();
    const auto started = std::chrono::steady_clock::now();
    const double cpuBefore = cad_bench::processSeconds();
    upload->_create_from_odoo(updateProduct, updateBom);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    figures.cpuSeconds = cad_bench::processSeconds() - cpuBefore;
    figures.requests = proxy.requests();
    const auto cadLog = model.monitor()->callLog();
    figures.cadCalls = static_cast<long>(cadLog.size());
    figures.cadKinds = mostFrequent(cadLog, 6);
    figures.calls = callKinds(server);
    const auto proxied = proxy.calls();
    figures.timed = timedCalls(proxied);
    figures.requestSeconds = requestSeconds(proxied);
    figures.megabytes = bodyMegabytes(server);
    watch.check();
    watch.stop();
    figures.windows = watch.windows;
    countRecords(server, figures);
    form.reset();
    structure.reset();
    app.reset();
    return figures;
}

// `preview`: a picture every new product carries, as ours sends a preview ("" for none);
// `previewFolder`: where each of those previews is also written as a file ("" for nowhere).
Figures script(tabulo::rpc::testing::RpcTestServer& server, larkspan_bench::LatencyProxy& proxy, const fs::path& fixture,
               const std::string& preview = "", const std::string& previewFolder = "") {
    Figures figures;
    proxy.reset();
    const std::string answer = runCommand((preview.empty() ? std::string() : "PREVIEW='" + preview + "' ") +
                                          (previewFolder.empty() ? std::string() : "PREVIEW_FOLDER='" + previewFolder + "' ") +
                                          "/usr/bin/python3 " + std::string(LARKSPAN_SOURCE_DIR) +
                                          "/bench/kestro_app_larkspan/batched_upload.py " + std::to_string(proxy.port()) +
                                          " " + fixture.string());
    if (std::sscanf(answer.c_str(), "%lf %ld", &figures.seconds, &figures.requests) != 2)
        throw std::runtime_error("the batched script failed: " + answer);
    figures.calls = callKinds(server);
    const auto proxied = proxy.calls();
    figures.timed = timedCalls(proxied);
    figures.requestSeconds = requestSeconds(proxied);
    figures.megabytes = bodyMegabytes(server);
    countRecords(server, figures);
    return figures;
}

}  // namespace

// The private temporary folder the Upload writes its previews to, emptied: the next Upload is
// the first one there.
void forgetPreviews() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(benchRoot() / "tmp", ignored)) fs::remove_all(entry.path(), ignored);
}

// The paces the Upload keeps of the servers it measured, forgotten: the next Upload is the first
// to a server never measured.
void forgetPaces() {
    std::error_code ignored;
    fs::remove(fs::path(kestro_plm_core::cad::GLOBAL_CONFIGURATION().user_data_dir()) / "upload_paces.json", ignored);
}

// The verdict of a ratio against its goal at GOAL_PARTS parts (none at another size).
void judged(const char* what, int parts, double ratio, double goal) {
    if (parts != GOAL_PARTS)
        std::printf("  %s: %.2fx (the goal of %.2fx is set for %d parts)\n", what, ratio, goal, GOAL_PARTS);
    else
        std::printf("  %s: %.2fx against a goal of %.2fx  %s\n", what, ratio, goal,
                    larkspan_bench::verdict(ratio <= goal));
}

int main(int argc, char** argv) {
    larkspan_bench::useHome(benchRoot());
    // Temporary files (the previews among them) go to a folder of the benchmark's own.
    fs::create_directories(benchRoot() / "tmp");
    setenv("TMPDIR", (benchRoot() / "tmp").c_str(), 1);
    QApplication qapp(argc, argv);
    common::logging::root().setLevel(common::logging::ERROR);
    kestro_app_larkspan::load_application_packages();
    tabulo::rpc::testing::RpcTestServer server(std::string(LARKSPAN_SOURCE_DIR) +
                                               "/sim/odoo/seeds/plm_server.json");
    larkspan_bench::LatencyProxy proxy(server.port(), 20);

    std::printf("Upload through a proxy adding 20 ms per request; goals at %d parts: our first Upload to a server "
                "measured before within %.2fx of the batched script doing the same Upload, to a server never "
                "measured within %.2fx; load average before: %s\n",
                GOAL_PARTS, MEASURED_GOAL, UNMEASURED_GOAL, larkspan_bench::loadAverage().c_str());
    // Sizes may be named on the command line (a profile of one size); else 10, 100 and 1,000.
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (const int parts = std::atoi(argv[i]); parts > 0) sizes.push_back(parts);
    if (sizes.empty()) sizes = {10, 100, 1000};
    for (int parts : sizes) {
        const fs::path fixture = benchRoot() / ("assembly" + std::to_string(parts) + ".json");
        std::ofstream(fixture) << runCommand("/usr/bin/python3 " + std::string(LARKSPAN_SOURCE_DIR) +
                                             "/scripts/validation/assembly.py " + std::to_string(parts) + " 3");
        // Each is run RUNS times, in turn, and judged by its median time (a shared machine's
        // other work moves single runs by tens of milliseconds).
        const std::string placeholder = std::string(LARKSPAN_SOURCE_DIR) + "/src/images/icons/Larkspan_preview.png";
        std::vector<Figures> unmeasured, measured, agains, plains, sent, whole;
        const auto fresh = [&server] {
            server.reset();
            server.setVersion(19);
        };
        for (int run = 0; run < RUNS; ++run) {
            // The first Upload writes every preview; an Upload again finds the earlier run's.
            // The first to a server never measured begins at Odoo's known paces; the first to
            // a server measured before at the paces the Upload before it kept.
            forgetPreviews();
            forgetPaces();
            fresh();
            unmeasured.push_back(ours(server, proxy, fixture));
            forgetPreviews();
            fresh();
            measured.push_back(ours(server, proxy, fixture));
            fresh();
            agains.push_back(ours(server, proxy, fixture));
            fresh();
            plains.push_back(script(server, proxy, fixture));
            // The script sending the placeholder preview ours sends for every part without one.
            fresh();
            sent.push_back(script(server, proxy, fixture, placeholder));
            // The whole of the same Upload: the previews also left as files, in a folder as
            // empty as the one our first Upload writes to. The verdicts are against it.
            const fs::path scriptPreviews = benchRoot() / ("script-previews-" + std::to_string(parts) + "-" + std::to_string(run));
            fs::create_directories(scriptPreviews);
            fresh();
            whole.push_back(script(server, proxy, fixture, placeholder, scriptPreviews.string()));
        }
        const Figures n = median(unmeasured), m = median(measured), again = median(agains);
        const Figures b = median(plains), c = median(sent), f = median(whole);
        // A verdict's ratio pairs each run's Uploads, made moments apart: a shared machine's
        // slower minute slows both of a pair, not one side of the medians.
        const auto pairedRatio = [&whole](const std::vector<Figures>& runs, double Figures::*figure = &Figures::seconds) {
            std::vector<double> paired;
            for (std::size_t run = 0; run < runs.size(); ++run) paired.push_back(runs[run].*figure / whole[run].seconds);
            std::sort(paired.begin(), paired.end());
            return paired[paired.size() / 2];
        };
        std::printf("\n%d distinct parts in 3 levels (median of %d runs each)\n", parts, RUNS);
        std::printf("  %-52s %9s %9s %10s   %s\n", "", "requests", "per part", "wall", "products/boms/lines");
        const auto row = [parts](const char* what, const Figures& x, const std::string& after) {
            std::printf("  %-52s %9ld %9.2f %8.3f s   %zu/%zu/%zu%s\n", what, x.requests, double(x.requests) / parts,
                        x.seconds, x.products, x.boms, x.lines, after.c_str());
        };
        char ratioText[64];
        std::snprintf(ratioText, sizeof ratioText, " (ratio %.2fx)", again.seconds / f.seconds);
        row("ours, first Upload to a server measured before", m, "");
        row("ours, first Upload to a server never measured", n, "");
        row("ours, Upload again", again, std::string(" (previews of the first kept") + (ratioText + 1));
        row("batched Python script", f, " (previews sent and written as files)");
        std::snprintf(ratioText, sizeof ratioText, " (reference: ratio %.2fx)", m.seconds / c.seconds);
        row("same, previews sent only", c, ratioText);
        std::snprintf(ratioText, sizeof ratioText, " (reference: ratio %.2fx)", m.seconds / b.seconds);
        row("same script, no previews", b, ratioText);
        std::printf("  ours, measured before, by kind: %s (%.2f MB sent)\n", m.calls.c_str(), m.megabytes);
        std::printf("  ours, measured before, each request: %s\n", m.timed.c_str());
        std::printf("  ours, never measured, each request: %s\n", n.timed.c_str());
        std::printf("  script, by kind: %s (%.2f MB sent)\n", f.calls.c_str(), f.megabytes);
        std::printf("  script, each request: %s\n", f.timed.c_str());
        std::printf("  ours, processor time: %.3f s measured before, %.3f s never measured, %.3f s again\n", m.cpuSeconds,
                    n.cpuSeconds, again.cpuSeconds);
        // Were nothing done between the requests, the Upload would take their times added up:
        // beside the goals, what the requests alone leave to everything else.
        std::printf("  the requests alone (their times added up): ours %.3f s measured before, %.3f s never measured, "
                    "the script %.3f s; against the script's whole Upload (the median of the runs' own ratios): "
                    "%.2fx measured before (goal %.2fx), %.2fx never measured (goal %.2fx)\n",
                    m.requestSeconds, n.requestSeconds, f.requestSeconds, pairedRatio(measured, &Figures::requestSeconds),
                    MEASURED_GOAL, pairedRatio(unmeasured, &Figures::requestSeconds), UNMEASURED_GOAL);
        std::printf("  ours, CAD automation calls: %ld (%.1f per part; %s)\n", m.cadCalls, double(m.cadCalls) / parts,
                    m.cadKinds.c_str());
        for (const auto* runs : {&unmeasured, &measured, &agains})
            for (const auto& run : *runs)
                for (const auto& window : run.windows) std::printf("  unexpected window: %.300s\n", window.c_str());
        for (const Figures* x : {&m, &n})
            if (x->products != f.products || x->boms != f.boms || x->lines != f.lines)
                std::printf("  the Uploads did not write the same records\n");
        judged("ours, first Upload to a server measured before, against the script (the median of the runs' own ratios)",
               parts, pairedRatio(measured), MEASURED_GOAL);
        judged("ours, first Upload to a server never measured, against the script (the median of the runs' own ratios)",
               parts, pairedRatio(unmeasured), UNMEASURED_GOAL);
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", larkspan_bench::loadAverage().c_str());
    benchmark::DoNotOptimize(server.port());
    std::error_code ignored;
    fs::remove_all(benchRoot(), ignored);
    return larkspan_bench::exitCode();
}
