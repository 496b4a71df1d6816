// The work-space download against the test server beside curl fetching the same URLs from the
// same server, four at a time each: 1,000 files of 100 KB and 20 files of 20 MB. Prints the
// throughput of both and the peak memory of this process after each set (bodies are streamed
// to disk, so it must not grow with the file size). Our download also asks the server for each
// document's package archive; the last column is curl asking for those too, and the verdict
// holds ours to at least 0.8x of that.
//
//   build/bench/kestrova/kestrova_web_download_bench
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "../support/verdicts.h"
#include "kestrova/web/client_controller.h"
#include "web_test_server.h"

namespace {

namespace fs = std::filesystem;

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Set {
    const char* name;
    int count;
    long size;
    int firstId;
};

}  // namespace

int main() {
    kestrova::testing::WebTestServer server;
    const std::vector<Set> sets{{"1,000 x 100 KB", 1000, 100 * 1024, 1000}, {"20 x 20 MB", 20, 20L * 1024 * 1024, 5000}};
    common::Value files = common::Value::object();
    for (const auto& set : sets)
        for (int i = 0; i < set.count; ++i) files[std::to_string(set.firstId + i)] = {{"size", set.size}};
    server.serveFiles(files);

    const fs::path root = fs::temp_directory_path() / ("larkspan-web-bench-" + std::to_string(getpid()));
    std::printf("%-16s %12s %12s %7s %14s %20s\n", "set", "ours MB/s", "curl MB/s", "ratio", "peak RSS (MB)",
                "curl+packages MB/s");
    for (const auto& set : sets) {
        const double megabytes = static_cast<double>(set.count) * set.size / (1024.0 * 1024.0);
        const fs::path ours = root / "ours", theirs = root / "curl";
        fs::remove_all(root);
        fs::create_directories(ours);
        fs::create_directories(theirs);

        kestrova::web::ClientController client(server.baseUrl(), true, ours.string());
        client.authenticate("admin", "s3cret-admin", "larkspan");
        common::Value infos = common::Value::array();
        for (int i = 0; i < set.count; ++i)
            infos.push_back({{"id", set.firstId + i}, {"file_name", "f" + std::to_string(i) + ".bin"}, {"collectable", true},
                             {"writable", true}});
        auto start = std::chrono::steady_clock::now();
        client.threadedDownload(set.firstId, infos, 4);
        const double oursSeconds = seconds(start);
        if (!client.downloadErrors.empty()) std::fprintf(stderr, "%zu downloads failed\n", client.downloadErrors.size());

        // curl: the same URLs with the same session cookie, four at a time.
        auto runCurl = [&](bool withPackages) {
            const fs::path config = root / "curl.cfg";
            {
                std::ofstream out(config);
                out << "header = \"Cookie: session_id=" << client.session->cookie("session_id") << "\"\n";
                for (int i = 0; i < set.count; ++i) {
                    out << "url = \"" << server.baseUrl() << "/web/content/" << (set.firstId + i) << "\"\noutput = \""
                        << (theirs / ("f" + std::to_string(i) + ".bin")).string() << "\"\n";
                    if (withPackages)
                        out << "url = \"" << server.baseUrl() << "/plm_document_upload/get_zip_archive?ir_attachment_id="
                            << (set.firstId + i) << "\"\noutput = \"/dev/null\"\n";
                }
            }
            const auto began = std::chrono::steady_clock::now();
            const std::string command = "curl --silent --no-progress-meter --fail --parallel --parallel-max 4 "
                                        "--noproxy '*' -K " + config.string();
            const int status = std::system(command.c_str());
            if (status != 0) std::fprintf(stderr, "curl answered %d\n", status);
            return seconds(began);
        };
        const double curlSeconds = runCurl(false);
        const double curlWithPackages = runCurl(true);

        std::printf("%-16s %12.1f %12.1f %7.2f %14.1f %20.1f\n", set.name, megabytes / oursSeconds,
                    megabytes / curlSeconds, curlSeconds / oursSeconds, peakRssKb() / 1024.0,
                    megabytes / curlWithPackages);
        // Ours asks the same requests as curl with the packages: its throughput is held to that.
        const double ratio = curlWithPackages / oursSeconds;
        if (ratio >= 0.8)
            std::printf("%-16s verdict: %s (ours at %.2fx curl asking the same requests; goal 0.80x)\n", set.name, larkspan_bench::verdict(true), ratio);
        else
            std::printf("%-16s verdict: %s by %.0f %% (ours at %.2fx curl asking the same requests)\n", set.name, larkspan_bench::verdict(false),
                        (0.8 / ratio - 1.0) * 100.0, ratio);
    }
    fs::remove_all(root);
    return larkspan_bench::exitCode();
}
