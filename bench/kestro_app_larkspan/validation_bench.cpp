// The whole validation run as scripts/run does it, at 100, 1,000 and 10,000 distinct parts in 3
// levels: the built larkspan started with --validation and the shipped job (its mapping
// included) on an assembly of scripts/validation/assembly.py in the simulated Inventor, against
// the Odoo-protocol test server through a loopback proxy that adds 20 ms to every request.
// Beside it, the batched Python script (batched_upload.py) doing the same ERP work from the same
// assembly through the same proxy: it logs in and makes the same products, previews (sent and
// left as files), bills of materials, lines and drawing PDF. Both are measured from outside, as
// whole processes: the requests the proxy passed on, the wall time, the processor time and the
// peak resident memory; each figure is the median of the runs (3 unless "--runs N" says).
// Goals: at 1,000 parts the 31 requests the run's steps ask for (EXPECTED_REQUESTS, each named
// with its purpose: login 6, stored login 1, mapping and the company's settings read afresh at
// each operation 10, Upload 12, the run document's checked removal 2) and no other, named when
// there are more (the
// groups the save needs are asked at the login: the settings writers' group, then, the user
// being an administrator, the ids of every group at once, as Odoo 18 lets no one but an
// administrator read them; the products go in two pieces, the first sized at Odoo's known pace
// since the run's home has measured no server yet, their pictures and the lines in one, sized by
// how the products went); our wall time within 1.5x the script's plus the one-second
// pause the framework keeps after attaching to the CAD, our peak memory within 2x the script's
// at 1,000 and at 10,000 parts, and the same assembly saved again unchanged within the first
// save's requests; 10x the parts within 11x the wall time and the peak memory, and the memory
// each part adds from 1,000 to 10,000 parts within 3x what it adds to the script's. Prints MET or MISSED for each, with the
// machine's load, and ends non-zero when one is missed. Where a memory goal is judged, one more
// run of each, its resident memory sampled as it runs, tells where its peak goes: what the
// process made itself (anonymous pages) and what is mapped from the files of its program and
// libraries. Sizes may be named as arguments instead
// ("1000"), "--larkspan PATH" measures another build of the program (an earlier one, for a
// before and after), and "--version N" makes the server answer as Odoo N (the seed's when none).
// "--create-cost S", "--picture-cost S" and "--retry-cost S" give the server the time a product
// made, a picture written and a row of a refused import tried again take (sim/odoo's costs, off
// by default). "--saves" measures, at each size, the
// run's first save, its re-save, and a re-save after a first save whose picture write the server
// dropped: requests, wall time and the longest call of each, without the script and the goals.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "../support/latency_proxy.h"
#include "../support/peak_memory.h"
#include "../support/process_runs.h"
#include "../support/verdicts.h"
#include "common/value.h"
#include "tests/tabulo/rpc_test_server.h"

namespace {

namespace fs = std::filesystem;
using common::Value;

constexpr double WALL_GOAL = 1.5;      // our wall time within this times the script's ...
constexpr double ATTACH_PAUSE = 1.0;   // ... plus the pause after attaching to the CAD
constexpr double MEMORY_GOAL = 2.0;    // our peak memory within this times the script's, at both sizes
constexpr double PART_MEMORY_GOAL = 3.0;  // the memory a part adds within this times the script's
constexpr double GROWTH_GOAL = 11.0;   // 10x the parts within this times the time and memory
constexpr int GOAL_PARTS = 1000;
constexpr int MEMORY_PARTS = 10000;    // the memory goal holds at this size too

// The requests of the run at GOAL_PARTS, in their order: what each is for, and the request.
struct ExpectedRequest {
    const char* purpose;
    const char* request;
};
const std::vector<ExpectedRequest>& EXPECTED_REQUESTS() {
    static const std::vector<ExpectedRequest> requests = {
        {"login: the session", "common.login"},
        {"login: the server's version and clock", "common.version"},
        {"login: the user's context", "res.users.context_get"},
        {"login: the user, the companies and the groups", "res.users.web_read"},
        {"login: whether the user is in the settings writers' group, which gives the ids of the groups the saves need",
         "res.users.has_group"},
        {"login: the ids of the groups the saves need, read once the user is known to be an administrator",
         "ir.model.data.search_read"},
        {"stored login: the server's databases", "db.list"},
        {"mapping: the company's settings and the documents of earlier runs", "ir.attachment.search_read"},
        {"settings: the company's mapping as the server holds it now, found and read in one request, as the run looks "
         "whether it may save their functions (before the CAD's activation, while the CAD comes up)",
         "ir.attachment.search_read"},
        {"settings: the database's identity, which the note of the run's document names it by", "product.product.getUuid"},
        {"settings: the company's mapping now, once for the CAD's activation (its stored login's read and its own)",
         "ir.attachment.search_read"},
        {"mapping: the product fields", "product.product.fields_get"},
        {"settings: the company's mapping now, as the Mapping dialog opens (the CADs it activates for their state and "
         "properties take this read)",
         "ir.attachment.search_read"},
        {"mapping: may the user write the company's settings, asked afresh as the settings are", "res.users.has_group"},
        {"mapping: the languages", "res.lang.search_read"},
        {"mapping: the run's document", "ir.attachment.create"},
        {"mapping: the run's document read back, the mapping put in force as the server holds it", "ir.attachment.read"},
        {"Upload: the products there by code", "product.product.search_read"},
        // The first piece of new products goes at Odoo's known pace (the run's home has measured
        // no server yet): 109 products, whose refusal, gone through row by row, would take a fifth
        // of the minute's time-out; the rest at the pace it measured. What the server holds under
        // the keys of both pieces is read before the first (an administrator may), and what it
        // holds under the bills' and the lines' keys before each of their imports.
        {"Upload: what the server holds under the keys of both pieces of products", "ir.model.data.search_read"},
        {"Upload: the new products, a first piece at Odoo's known pace", "product.product.load"},
        {"Upload: the new products, the rest at the pace the first measured", "product.product.load"},
        {"Upload: what the keys of both pieces hold, with the templates", "product.product.search_read"},
        {"Upload: the pictures, sized by how the products went", "product.template.write"},
        {"Upload: the drawing's PDF", "ir.attachment.create"},
        {"Upload: a copy a save beside this one attached", "ir.attachment.search_read"},
        {"Upload: what the server holds under the bills' keys", "ir.model.data.search_read"},
        {"Upload: the bills of materials", "mrp.bom.load"},
        {"Upload: what the server holds under the lines' keys", "ir.model.data.search_read"},
        {"Upload: the bills' lines, sized by how the products went", "mrp.bom.line.load"},
        {"run document: still as the run wrote it", "ir.attachment.search_read"},
        {"run document: removed", "ir.attachment.unlink"},
    };
    return requests;
}

// The asked requests beyond the expected ones, and the expected ones not asked: each asked
// request takes the first expected one of its name not taken yet.
std::pair<std::vector<std::string>, std::vector<std::string>> requestsBeyond(const std::vector<std::string>& asked) {
    const auto& expected = EXPECTED_REQUESTS();
    std::vector<bool> taken(expected.size(), false);
    std::vector<std::string> beyond, missing;
    for (const auto& request : asked) {
        bool matched = false;
        for (std::size_t i = 0; i < expected.size() && !matched; ++i)
            if (!taken[i] && request == expected[i].request) taken[i] = matched = true;
        if (!matched) beyond.push_back(request);
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!taken[i]) missing.push_back(std::string(expected[i].request) + " (" + expected[i].purpose + ")");
    return {beyond, missing};
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
    return out;
}
constexpr long RESAVE_GOAL = 0;        // a second, unchanged save within the first's requests plus this

fs::path& benchRoot() {
    static fs::path root = [] {
        fs::path made = fs::temp_directory_path() / ("larkspan_validation_bench_" + std::to_string(std::random_device{}()));
        fs::create_directories(made);
        fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace);
        return made;
    }();
    return root;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One process measured from outside.
struct Figures {
    double wall = 0;        // seconds
    double cpu = 0;         // user and system seconds of the process
    double peakMb = 0;      // its peak resident set
    long requests = 0;      // passed on by the proxy
    int status = -1;        // exit code
    std::size_t products = 0, boms = 0, lines = 0;
    double longest = 0;        // the longest call, from its arrival at the proxy to its answer
    std::string longestCall;   // which call it was
};

// Where a process's resident memory stood when it was at its largest, as sampled from
// /proc/<pid>/smaps_rollup while it ran: what it made itself (anonymous pages: its heap, the
// interpreter's objects, its stacks) and the rest, mapped from files (its program and the
// libraries it loads) or shared.
struct MemorySplit {
    double peakMb = 0;  // the largest resident set sampled
    double ownMb = 0;   // of which anonymous
    double mappedMb() const { return peakMb - ownMb; }
};

// Where a running process's resident memory stands now (its Rss and Anonymous); none sampled
// (0 MB) once it is gone.
MemorySplit residentSplit(pid_t pid) {
    const auto bytes = larkspan_bench::procFieldsBytes("/proc/" + std::to_string(pid) + "/smaps_rollup", {"Rss:", "Anonymous:"});
    return {bytes[0] / (1024.0 * 1024.0), bytes[1] / (1024.0 * 1024.0)};
}

// What the server is told to cost.
struct Costs {
    double create = 0, picture = 0, retry = 0;
};

// Runs `argv` with `env` added to this process's environment, its standard output into
// `output` (standard error dropped): the wall time, processor time and peak resident memory of
// the child, which is waited for alone. With `split`, the child's resident memory is sampled
// every 10 ms too, and where it stood at the largest sample is kept there (the sampling reads
// the child's memory map, so a run whose times count goes without).
Figures measured(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const fs::path& output, MemorySplit* split = nullptr) {
    Figures figures;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (out < 0 || null < 0) _exit(126);
        dup2(out, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (split) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) throw std::runtime_error("wait4 failed");
        if (const MemorySplit now = residentSplit(pid); now.peakMb > split->peakMb) *split = now;
        usleep(10000);
    }
    if (!split && wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    figures.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    figures.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return figures;
}

void countRecords(tabulo::rpc::testing::RpcTestServer& server, Figures& figures) {
    figures.products = server.records("product.product").size();
    figures.boms = server.records("mrp.bom").size();
    figures.lines = server.records("mrp.bom.line").size();
}

// A folder of its own for one process, owner-only as a user's would be.
fs::path freshFolder(const std::string& name) {
    const fs::path folder = benchRoot() / (name + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

// The validation run of scripts/run: the shipped job, its "@WORK@" and "@PORT@" filled in, in a
// home and a temporary folder of its own, the simulated Inventor running `fixture`.
Figures ours(tabulo::rpc::testing::RpcTestServer& server, larkspan_bench::LatencyProxy& proxy, const fs::path& fixture,
             const std::string& executable, bool mayFail = false, MemorySplit* split = nullptr) {
    const fs::path work = freshFolder("run");
    fs::create_directories(work / "cad");
    fs::create_directories(work / "home");
    fs::create_directories(work / "tmp");
    fs::copy_file(fixture, work / "cad" / "assembly.json");
    const std::string job = replaced(replaced(readFile(std::string(LARKSPAN_SOURCE_DIR) + "/scripts/validation/job.json"),
                                              "@WORK@", work.string()),
                                     "@PORT@", std::to_string(proxy.port()));
    const fs::path jobFile = work / "job.json";
    std::ofstream(jobFile, std::ios::binary) << job;
    fs::permissions(jobFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    proxy.reset();
    Figures figures = measured({executable, "--validation", jobFile.string()},
                               {{"HOME", (work / "home").string()},
                                {"XDG_DATA_HOME", (work / "home" / ".local" / "share").string()},
                                {"XDG_CONFIG_HOME", (work / "home" / ".config").string()},
                                {"TMPDIR", (work / "tmp").string()},
                                {"QT_QPA_PLATFORM", "offscreen"},
                                {"LARKSPAN_SIMULATED_INVENTOR", (work / "cad").string()}},
                               work / "result.out", split);
    figures.requests = proxy.requests();
    std::tie(figures.longest, figures.longestCall) = proxy.longest();
    const Value result = Value::parse(readFile(work / "result.json"), nullptr, false);
    if (!mayFail && (figures.status != 0 || !result.is_object() || result.value("ok", false) != true))
        throw std::runtime_error("the validation run failed (exit " + std::to_string(figures.status) +
                                 "): " + readFile(work / "result.json").substr(0, 600));
    countRecords(server, figures);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return figures;
}

// The batched script: the same products with the placeholder preview ours sends (each also
// written as a file into an empty folder), bills of materials, lines and drawing PDF.
Figures script(tabulo::rpc::testing::RpcTestServer& server, larkspan_bench::LatencyProxy& proxy, const fs::path& fixture,
               MemorySplit* split = nullptr) {
    const fs::path previews = freshFolder("script");
    proxy.reset();
    Figures figures = measured({"/usr/bin/python3", std::string(LARKSPAN_SOURCE_DIR) + "/bench/kestro_app_larkspan/batched_upload.py",
                                std::to_string(proxy.port()), fixture.string()},
                               {{"PREVIEW", std::string(LARKSPAN_SOURCE_DIR) + "/src/images/icons/Larkspan_preview.png"},
                                {"PREVIEW_FOLDER", previews.string()}},
                               previews / "answer.out", split);
    figures.requests = proxy.requests();
    if (figures.status != 0) throw std::runtime_error("the batched script failed: " + readFile(previews / "answer.out"));
    countRecords(server, figures);
    std::error_code ignored;
    fs::remove_all(previews, ignored);
    return figures;
}

// The median of each figure over the runs (the counts of the first run).
Figures median(const std::vector<Figures>& runs) {
    auto middle = [&runs](double Figures::*field) {
        std::vector<double> values;
        for (const auto& run : runs) values.push_back(run.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    Figures out = runs.front();
    out.wall = middle(&Figures::wall);
    out.cpu = middle(&Figures::cpu);
    out.peakMb = middle(&Figures::peakMb);
    return out;
}

std::string verdict(bool met) { return larkspan_bench::verdict(met); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    int runs = 3;
    std::string executable = LARKSPAN_EXECUTABLE;
    int version = 0;  // the seed's
    Costs costs;
    bool saves = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--version" && i + 1 < argc) {
            version = std::atoi(argv[++i]);
        } else if (argument == "--larkspan" && i + 1 < argc) {
            executable = argv[++i];
        } else if (argument == "--create-cost" && i + 1 < argc) {
            costs.create = std::atof(argv[++i]);
        } else if (argument == "--picture-cost" && i + 1 < argc) {
            costs.picture = std::atof(argv[++i]);
        } else if (argument == "--retry-cost" && i + 1 < argc) {
            costs.retry = std::atof(argv[++i]);
        } else if (argument == "--saves") {
            saves = true;
        } else if (const int parts = std::atoi(argv[i]); parts > 0) {
            sizes.push_back(parts);
        } else {
            std::fprintf(argument == "--help" ? stdout : stderr,
                         "usage: %s [PARTS ...] [--runs N] [--larkspan PATH] [--version N]\n"
                         "  PARTS            the sizes to measure (100 1000 10000 when none is named)\n"
                         "  --runs N         runs per size and side, the median kept (3)\n"
                         "  --larkspan PATH  the program to measure instead of this build's\n"
                         "  --version N      the Odoo version the server answers as (the seed's)\n"
                         "  --create-cost S  seconds the server takes per product made (0)\n"
                         "  --picture-cost S seconds the server takes per picture written (0)\n"
                         "  --retry-cost S   seconds a refused import's row tried alone takes (0)\n"
                         "  --saves          first save, re-save, and re-save after a dropped picture write\n",
                         argv[0]);
            return argument == "--help" ? 0 : 2;
        }
    }
    if (sizes.empty()) sizes = {100, 1000, 10000};
    tabulo::rpc::testing::RpcTestServer server(std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/seeds/plm_server.json");
    larkspan_bench::LatencyProxy proxy(server.port(), 20);

    // Back to the seed's records, as the version asked, at the costs asked.
    const auto fresh = [&server, version, costs] {
        server.reset();
        if (version) server.setVersion(version);
        if (costs.create > 0 || costs.picture > 0 || costs.retry > 0)
            server.configure({{"create_cost", costs.create}, {"picture_cost", costs.picture}, {"retry_cost", costs.retry}});
    };
    if (saves) {
        std::printf("The validation run's saves through a proxy adding 20 ms per request%s; server costs: %.3f s a "
                    "product, %.3f s a picture, %.3f s a row tried again; load average before: %s\n",
                    version ? (", Odoo " + std::to_string(version)).c_str() : "", costs.create, costs.picture, costs.retry,
                    larkspan_bench::loadAverage().c_str());
        for (int parts : sizes) {
            const fs::path fixture = benchRoot() / ("assembly" + std::to_string(parts) + ".json");
            std::system(("/usr/bin/python3 " + std::string(LARKSPAN_SOURCE_DIR) + "/scripts/validation/assembly.py " +
                         std::to_string(parts) + " 3 > " + fixture.string())
                            .c_str());
            auto shown = [](const char* what, const Figures& f) {
                std::printf("  %-44s exit %d  %4ld requests  %8.3f s  longest call %.3f s (%s)  %zu/%zu/%zu\n", what,
                            f.status, f.requests, f.wall, f.longest, f.longestCall.c_str(), f.products, f.boms, f.lines);
            };
            std::printf("\n%d distinct parts in 3 levels (products/boms/lines on the server after each)\n", parts);
            fresh();
            shown("first save", ours(server, proxy, fixture, executable));
            shown("re-save", ours(server, proxy, fixture, executable));
            // The first save's picture write dropped (twice: the proxy sends a request again
            // once when its connection to the server breaks), then the re-save.
            fresh();
            // The templates without a picture, the seed's left out.
            std::set<Value> seeded;
            for (const auto& row : server.records("product.template")) seeded.insert(row["id"]);
            auto without = [&] {
                std::size_t n = 0;
                for (const auto& row : server.records("product.template"))
                    n += !seeded.count(row["id"]) && !row.value("image_1920", Value(false)).is_string();
                return n;
            };
            server.addRule({{"match", {{"model", "product.template"}, {"model_method", "write"}}}, {"action", "drop"}, {"times", 2}});
            shown("first save, its picture write dropped", ours(server, proxy, fixture, executable, true));
            std::printf("  %-44s %zu of its templates without their picture\n", "", without());
            shown("re-save after it", ours(server, proxy, fixture, executable));
            std::printf("  %-44s %zu of its templates without their picture\n", "", without());
            std::fflush(stdout);
        }
        std::error_code ignored;
        fs::remove_all(benchRoot(), ignored);
        return 0;
    }
    std::printf("The validation run of scripts/run beside the batched script doing the same ERP work, through a proxy "
                "adding 20 ms per request (median of %d runs each%s); load average before: %s\n",
                runs, version ? (", Odoo " + std::to_string(version)).c_str() : "", larkspan_bench::loadAverage().c_str());
    if (executable != LARKSPAN_EXECUTABLE) std::printf("The program measured: %s\n", executable.c_str());
    std::map<int, std::pair<Figures, Figures>> measuredSizes;
    bool missed = false;
    for (int parts : sizes) {
        const fs::path fixture = benchRoot() / ("assembly" + std::to_string(parts) + ".json");
        {
            std::ofstream out(fixture);
            FILE* pipe = popen(("/usr/bin/python3 " + std::string(LARKSPAN_SOURCE_DIR) + "/scripts/validation/assembly.py " +
                                std::to_string(parts) + " 3")
                                   .c_str(),
                               "r");
            if (!pipe) throw std::runtime_error("the assembly was not generated");
            char buffer[65536];
            while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.write(buffer, static_cast<std::streamsize>(n));
            pclose(pipe);
        }
        std::vector<Figures> ourRuns, scriptRuns;
        for (int run = 0; run < runs; ++run) {
            // In turn, each against the seed's records: both make everything anew.
            fresh();
            ourRuns.push_back(ours(server, proxy, fixture, executable));
            fresh();
            scriptRuns.push_back(script(server, proxy, fixture));
        }
        const Figures a = median(ourRuns), s = median(scriptRuns);
        measuredSizes[parts] = {a, s};
        std::printf("\n%d distinct parts in 3 levels\n", parts);
        std::printf("  %-18s %9s %10s %10s %12s   %s\n", "", "requests", "wall", "processor", "peak memory",
                    "products/boms/lines");
        std::printf("  %-18s %9ld %8.3f s %8.3f s %9.1f MB   %zu/%zu/%zu\n", "validation run", a.requests, a.wall, a.cpu,
                    a.peakMb, a.products, a.boms, a.lines);
        std::printf("  %-18s %9ld %8.3f s %8.3f s %9.1f MB   %zu/%zu/%zu\n", "batched script", s.requests, s.wall, s.cpu,
                    s.peakMb, s.products, s.boms, s.lines);
        std::printf("  ratios: requests %.2fx, wall %.2fx, processor %.2fx, peak memory %.2fx\n",
                    double(a.requests) / double(s.requests), a.wall / s.wall, a.cpu / s.cpu, a.peakMb / s.peakMb);
        if (a.products != s.products || a.boms != s.boms || a.lines != s.lines)
            std::printf("  the two did not leave the same records\n");
        if (parts == GOAL_PARTS) {
            // The same assembly saved twice, unchanged: the second save finds everything and
            // reads what it found in one request per model, so it asks about as much as the first.
            fresh();
            const Figures firstSave = ours(server, proxy, fixture, executable);
            // What the first save asked, in order, to say which requests go beyond the goal's.
            std::vector<std::string> asked;
            for (const auto& request : server.requests())
                asked.push_back(request.contains("model") ? request["model"].get<std::string>() + "." +
                                                                request["model_method"].get<std::string>()
                                                          : request.value("service", "?") + "." + request.value("method", "?"));
            const Figures secondSave = ours(server, proxy, fixture, executable);
            const bool resaveMet = secondSave.requests <= firstSave.requests + RESAVE_GOAL;
            std::printf("  re-save of the unchanged assembly: %ld requests, the first save %ld (goal within the "
                        "first's plus %ld; %.3f s against %.3f s)  %s\n",
                        secondSave.requests, firstSave.requests, RESAVE_GOAL, secondSave.wall, firstSave.wall,
                        verdict(resaveMet).c_str());
            missed = missed || !resaveMet;
            const auto [beyond, missing] = requestsBeyond(asked);
            const long goal = static_cast<long>(EXPECTED_REQUESTS().size());
            const bool requestsMet = a.requests <= goal && beyond.empty() && asked.size() == EXPECTED_REQUESTS().size();
            std::printf("  %ld requests (%zu recorded by the server) against the goal of the %ld the run's steps ask for  %s\n",
                        a.requests, asked.size(), goal, verdict(requestsMet).c_str());
            if (!beyond.empty()) std::printf("    beyond them: %s\n", joined(beyond).c_str());
            if (!missing.empty()) std::printf("    not asked: %s\n", joined(missing).c_str());
            if (!requestsMet) std::printf("    the requests: %s\n", joined(asked).c_str());
            const double wallGoal = WALL_GOAL * s.wall + ATTACH_PAUSE;
            const bool wallMet = a.wall <= wallGoal;
            std::printf("  wall %.3f s against a goal of %.3f s (%.1fx the script's plus the %.0f s attach pause)  %s\n",
                        a.wall, wallGoal, WALL_GOAL, ATTACH_PAUSE, verdict(wallMet).c_str());
            missed = missed || !requestsMet || !wallMet;
        }
        if (parts == GOAL_PARTS || parts == MEMORY_PARTS) {
            const bool memoryMet = a.peakMb <= MEMORY_GOAL * s.peakMb;
            std::printf("  peak memory %.1f MB against a goal of %.1f MB (%.0fx the script's)  %s\n", a.peakMb,
                        MEMORY_GOAL * s.peakMb, MEMORY_GOAL, verdict(memoryMet).c_str());
            missed = missed || !memoryMet;
            // Where each one's peak goes, from one more run of each whose memory is sampled.
            MemorySplit ourSplit, scriptSplit;
            fresh();
            ours(server, proxy, fixture, executable, false, &ourSplit);
            fresh();
            script(server, proxy, fixture, &scriptSplit);
            std::printf("    at the largest of its resident memory sampled every 10 ms in one more run, the validation "
                        "run %.1f MB: %.1f MB its own (heap, interpreter, stacks), %.1f MB mapped from the program's "
                        "and its libraries' files; the script %.1f MB: %.1f MB and %.1f MB (its own %.2fx the "
                        "script's)\n",
                        ourSplit.peakMb, ourSplit.ownMb, ourSplit.mappedMb(), scriptSplit.peakMb, scriptSplit.ownMb,
                        scriptSplit.mappedMb(), scriptSplit.ownMb > 0 ? ourSplit.ownMb / scriptSplit.ownMb : 0.0);
        }
        std::fflush(stdout);
    }
    for (const auto& [parts, figures] : measuredSizes) {
        const auto larger = measuredSizes.find(parts * 10);
        if (larger == measuredSizes.end()) continue;
        const Figures& small = figures.first;
        const Figures& large = larger->second.first;
        const double wallRatio = large.wall / small.wall, memoryRatio = large.peakMb / small.peakMb;
        std::printf("\n%d parts against %d: wall %.2fx  %s, peak memory %.2fx  %s (goal within %.0fx; processor "
                    "%.2fx, the script's wall %.2fx and memory %.2fx)\n",
                    parts * 10, parts, wallRatio, verdict(wallRatio <= GROWTH_GOAL).c_str(), memoryRatio,
                    verdict(memoryRatio <= GROWTH_GOAL).c_str(), GROWTH_GOAL, large.cpu / small.cpu,
                    larger->second.second.wall / figures.second.wall,
                    larger->second.second.peakMb / figures.second.peakMb);
        missed = missed || wallRatio > GROWTH_GOAL || memoryRatio > GROWTH_GOAL;
        // What each part adds to the peak from the smaller size to the larger, beside the script's.
        const double added = double(parts * 10 - parts);
        const double oursPerPart = (large.peakMb - small.peakMb) * 1024 / added;
        const double scriptPerPart = (larger->second.second.peakMb - figures.second.peakMb) * 1024 / added;
        const bool perPartMet = oursPerPart <= PART_MEMORY_GOAL * scriptPerPart;
        std::printf("memory a part adds from %d to %d parts: %.1f KB, the script's %.1f KB (goal within %.0fx)  %s\n", parts,
                    parts * 10, oursPerPart, scriptPerPart, PART_MEMORY_GOAL, verdict(perPartMet).c_str());
        missed = missed || !perPartMet;
    }
    std::printf("load average after: %s\n", larkspan_bench::loadAverage().c_str());
    std::error_code ignored;
    fs::remove_all(benchRoot(), ignored);
    return missed ? 1 : 0;
}
