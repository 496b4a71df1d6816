// The ERP transports at wire speed, side by side in one run: a small (one record) and a large
// (5,000 product.product records of 10 fields) "search_read" answer over JSON-RPC and XML-RPC,
// each through
//   ours         our transport: request, HTTP session, decode into the value;
//   bare         a bare libcurl loop posting the same bytes and receiving the answer;
//   bare+decode  the bare loop and our decoder on what it received;
//   value-only   a copy of the decoded value made and let go: what making the value type's
//                nodes costs whatever reads the answer, the floor of any decoder into it;
//   python       Python's standard-library client (http.client with json, xmlrpc.client),
// all against one server that answers from cached bytes (cached_server.py). Every client runs
// in a process of its own, so that its peak memory is its own; the repetitions interleave the
// clients, and the table shows medians (single runs on a shared machine vary several times over,
// so no fewer than 9 are taken). Ratios are set against the goals: large answers at least 5
// times cheaper in CPU than Python's client and within 3 times of the bare receive; small calls
// within 1.1 times of the bare loop plus the decode; peak memory no more than Python's, as peak
// RSS and as growth over the connected process's peak before its first call of the size. Each
// goal is printed MET or MISSED by how much; the exit code is 1 when one is missed.
//
// Then one answer of a large list of numbers: 31,000,000 zeros over JSON-RPC ("[0,0,...]", about
// 62 MB, below the 64 MB cap), through our transport and through Python's client, each in a
// process of its own: per MB of answer, the growth of the peak while the call reads it (the value
// made included) and once the value is let go too (ours as the program lets a large answer go,
// common::releaseValue); the goal that our peak, reading and letting go, stays within twice
// Python's. `tabulo_rpc_bench --numbers` measures this alone.
//
//   tabulo_rpc_bench [repetitions]        (default and least 9)
//   tabulo_rpc_bench --numbers            (the list of numbers only)
//   tabulo_rpc_bench --decode json|json-validated|xml FILE N
//                                         decodes a saved answer N times (for profiles)
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "tabulo/rpc/json_rpc/json_rpc.h"
#include "tabulo/rpc/xml_rpc/marshal.h"
#include "tabulo/rpc/xml_rpc/xml_rpc.h"
#include "../support/process_runs.h"

// The decoder of JSON answers where the tree has one of its own; else the value type's reader.
#if __has_include("tabulo/rpc/json_rpc/json_answer.h")
#include "tabulo/rpc/json_rpc/json_answer.h"
#define LARKSPAN_BENCH_DECODE_JSON(text) tabulo::rpc::json_rpc::decodeJsonAnswer(text)
#else
#define LARKSPAN_BENCH_DECODE_JSON(text) common::Value::parse(text)
#endif

namespace {

using common::Value;
using namespace larkspan_bench;

const char* const kKinds[] = {"json", "xml"};
const char* const kSizes[] = {"small", "large"};
const char* const kClients[] = {"ours", "bare", "bare+decode", "value-only", "python"};

int callsFor(const std::string& size) { return size == "large" ? 10 : 1000; }

// The large list of numbers the server answers for "numbers".
constexpr size_t kNumbers = 31'000'000;

// The execute_kw arguments of the benchmark's search_read; the server answers 5,000 records
// when the domain names "large".
Value callArguments(const std::string& size) {
    return Value::array({"bench", 2, "pw", "product.product", "search_read",
                         Value::array({Value::array({Value::array({"name", "=", size})})}),
                         Value{{"fields", Value::array({"name"})}}});
}

std::string urlOf(int port, const std::string& kind) {
    return "http://127.0.0.1:" + std::to_string(port) + (kind == "json" ? "/jsonrpc" : "/xmlrpc/2/object");
}

size_t sizeOf(const Value& answer) { return answer.is_array() ? answer.size() : 0; }

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One client's loop in this process; prints "<cpu s per call> <wall s per call> <peak kB>
// <peak kB once connected, before the first call of the size>".
int runChild(int port, const std::string& client, const std::string& kind, const std::string& size) {
    const int calls = callsFor(size);
    const Value args = callArguments(size);
    const size_t expected = size == "large" ? 5000 : 1;
    std::function<size_t()> call;
    // One small call on the same connection: connects, and loads what the client loads on its
    // first call (libcurl, TLS, caches), so that the baseline after it is the connected client.
    std::function<void()> connect = [] {};

    std::unique_ptr<tabulo::rpc::json_rpc::JsonRpcConnection> json;
    std::unique_ptr<tabulo::rpc::xml_rpc::ServerProxy> xml;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body, smallBody, received;
    if (client == "ours") {
        if (kind == "json") {
            json = std::make_unique<tabulo::rpc::json_rpc::JsonRpcConnection>("admin", "pw", "bench", port);
            call = [&] { return sizeOf(json->_call("object", "execute_kw", args)); };
            connect = [&] { json->_call("object", "execute_kw", callArguments("small")); };
        } else {
            auto transport = std::make_shared<tabulo::rpc::xml_rpc::TimeoutTransport>(false);
            transport->set_timeout(60);
            xml = std::make_unique<tabulo::rpc::xml_rpc::ServerProxy>(urlOf(port, kind), transport, true);
            call = [&] { return sizeOf(xml->call("execute_kw", args)); };
            connect = [&] { xml->call("execute_kw", callArguments("small")); };
        }
    } else if (client == "bare" || client == "bare+decode") {
        const auto bodyOf = [&kind](const Value& a) {
            return kind == "json" ? tabulo::rpc::json_rpc::jsonRpcBody("object", "execute_kw", a, 1)
                                  : tabulo::rpc::xml_rpc::dumpsCall("execute_kw", a, true);
        };
        body = bodyOf(args);
        smallBody = bodyOf(callArguments("small"));
        curl_global_init(CURL_GLOBAL_DEFAULT);
        easy = curl_easy_init();
        const std::string url = urlOf(port, kind);
        headers = curl_slist_append(nullptr, kind == "json" ? "Content-Type: application/json" : "Content-Type: text/xml");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
        const bool decode = client == "bare+decode";
        call = [&, decode, kind]() -> size_t {
            received.clear();
            if (curl_easy_perform(easy) != CURLE_OK) throw std::runtime_error("bare POST failed");
            if (!decode) return received.size() > 100 || expected == 1 ? expected : 0;
            if (kind == "json") {
                Value answer = LARKSPAN_BENCH_DECODE_JSON(received);
                return sizeOf(answer["result"]);
            }
            return sizeOf(tabulo::rpc::xml_rpc::loadsResponse(received));
        };
        connect = [&] {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, smallBody.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(smallBody.size()));
            received.clear();
            if (curl_easy_perform(easy) != CURLE_OK) throw std::runtime_error("bare POST failed");
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        };
    } else if (client == "value-only") {
        // What making the answer's value costs on its own, whatever reads it: a copy of the
        // decoded value, made and let go, allocates what a decoder must.
        json = std::make_unique<tabulo::rpc::json_rpc::JsonRpcConnection>("admin", "pw", "bench", port);
        auto transport = std::make_shared<tabulo::rpc::xml_rpc::TimeoutTransport>(false);
        transport->set_timeout(60);
        xml = std::make_unique<tabulo::rpc::xml_rpc::ServerProxy>(urlOf(port, kind), transport, true);
        auto decoded = std::make_shared<Value>(kind == "json" ? json->_call("object", "execute_kw", args)
                                                              : xml->call("execute_kw", args));
        call = [decoded] {
            const Value copy = *decoded;
            return sizeOf(copy);
        };
    } else {
        throw std::runtime_error("unknown client " + client);
    }

    // The connected client before its first call of this size.
    connect();
    const long baseline = peakKilobytes();
    if (call() != expected) throw std::runtime_error("wrong answer from " + client);  // connects
    const double cpu = processorSeconds();
    const auto wall = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        if (call() != expected) throw std::runtime_error("wrong answer from " + client);
    const double cpuPer = (processorSeconds() - cpu) / calls;
    const double wallPer = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count() / calls;
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
    std::printf("%.9f %.9f %ld %ld\n", cpuPer, wallPer, peakKilobytes(), baseline);
    return 0;
}

// One call answered by the list of numbers, through our transport; prints "<kB growth of the peak
// while the call reads> <kB the process holds more once it has read> <kB growth of the peak once
// the value is let go> <kB of the value's own items>".
int runNumbersChild(int port) {
    tabulo::rpc::json_rpc::JsonRpcConnection json("admin", "pw", "bench", port);
    json._call("object", "execute_kw", callArguments("small"));  // connected
    const ValueMemory memory = measureValue(
        [&] {
            Value answer = json._call("object", "execute_kw", callArguments("numbers"));
            if (sizeOf(answer) != kNumbers) throw std::runtime_error("wrong list of numbers");
            return answer;
        },
        [](Value& answer) { common::releaseValue(answer); });
    std::printf("%ld %ld %ld %zu\n", memory.making, memory.held, memory.lettingGo, sizeof(Value) * kNumbers / 1024);
    return 0;
}

// The list of numbers read `repetitions` times against the server at `port` answering
// `answerBytes`, by ours and by Python's client (py_clients.py in `dir`): the medians per MB of
// answer, MET or MISSED against the goal into `allMet`.
void numbersTable(const std::string& self, const std::string& dir, int port, long answerBytes, int repetitions,
                  bool& allMet) {
    const double answerMb = static_cast<double>(answerBytes) / (1 << 20);
    std::vector<double> making, held, lettingGo, pyMaking, pyLettingGo;
    double own = 0;
    for (int r = 0; r < repetitions; ++r) {
        const std::string line = runAndRead({self, "--numbers-child", std::to_string(port)});
        long m = 0, h = 0, l = 0;
        size_t items = 0;
        if (std::sscanf(line.c_str(), "%ld %ld %ld %zu", &m, &h, &l, &items) != 4)
            throw std::runtime_error("bad child output: " + line);
        own = static_cast<double>(items) / 1024 / answerMb;
        making.push_back(static_cast<double>(m) / 1024 / answerMb);
        held.push_back(static_cast<double>(h) / 1024 / answerMb);
        lettingGo.push_back(static_cast<double>(l) / 1024 / answerMb);
        const std::string py = runAndRead({"/usr/bin/python3", dir + "py_clients.py", std::to_string(port), "json", "numbers", "1"});
        long pm = 0, pl = 0;
        if (std::sscanf(py.c_str(), "%ld %ld", &pm, &pl) != 2) throw std::runtime_error("bad python output: " + py);
        pyMaking.push_back(static_cast<double>(pm) / 1024 / answerMb);
        pyLettingGo.push_back(static_cast<double>(pl) / 1024 / answerMb);
    }
    std::printf("\njson   a list of %zu numbers, %.1f MB, through ours and through Python's client (medians of %d runs), "
                "per MB of answer: the call's peak growth %.2f MB (Python's %.2f), the peak once the value is let go too "
                "%.2f MB (Python's %.2f); ours holds %.2f MB once read, its items' own size %.2f MB\n",
                kNumbers, answerMb, repetitions, median(making), median(pyMaking), median(lettingGo),
                median(pyLettingGo), median(held), own);
    // Ours as the program lets a large answer go (common::releaseValue).
    const double ours = std::max(median(making), median(lettingGo));
    const double python = std::max(median(pyMaking), median(pyLettingGo));
    const double ratio = ours / python;
    const bool met = ratio <= 2;
    if (!met) allMet = false;
    char missed[48];
    std::snprintf(missed, sizeof missed, "MISSED by %.0f %%", 100 * (ratio / 2 - 1));
    std::printf("json   numbers  peak reading and letting go, ours / Python's client %5.2f  goal <= 2    %s\n", ratio,
                met ? "MET" : missed);
}

// Decodes a saved answer `calls` times; prints "<cpu s per decode> <peak kB>". For profiles.
int runDecode(const std::string& kind, const std::string& path, int calls) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
    std::fclose(in);
    size_t seen = 0;
    std::string text;
    text.reserve(bytes.size() + 256);
    const double cpu = processorSeconds();
    for (int i = 0; i < calls; ++i) {
        if (kind == "json") {
            text.assign(bytes);
            seen += sizeOf(LARKSPAN_BENCH_DECODE_JSON(text)["result"]);
        } else if (kind == "json-validated") {
            text.assign(bytes);
            seen += sizeOf(tabulo::rpc::json_rpc::readJsonAnswerValidated(text)["result"]);
        } else if (kind == "json-nlohmann") {
            seen += sizeOf(Value::parse(bytes)["result"]);
        } else {
            seen += sizeOf(tabulo::rpc::xml_rpc::loadsResponse(bytes));
        }
    }
    std::printf("%.9f %ld (%zu records)\n", (processorSeconds() - cpu) / calls, peakKilobytes(), seen / calls);
    return 0;
}

struct Sample {
    double cpu = 0, wall = 0;
    long peak = 0, baseline = 0;
};

Sample parseSample(const std::string& line) {
    Sample s;
    if (std::sscanf(line.c_str(), "%lf %lf %ld %ld", &s.cpu, &s.wall, &s.peak, &s.baseline) != 4)
        throw std::runtime_error("bad child output: " + line);
    return s;
}

std::string timeText(double seconds) {
    char text[32];
    if (seconds >= 1e-3) std::snprintf(text, sizeof text, "%8.2f ms", seconds * 1e3);
    else std::snprintf(text, sizeof text, "%8.1f us", seconds * 1e6);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--decode") {
        common::setUpAllocator();
        try {
            return runDecode(argv[2], argv[3], std::atoi(argv[4]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    if (argc == 3 && std::string(argv[1]) == "--numbers-child") {
        common::setUpAllocator();
        try {
            return runNumbersChild(std::atoi(argv[2]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    if (argc == 6 && std::string(argv[1]) == "--child") {
        common::setUpAllocator();  // as the program sets its allocator up at start
        try {
            return runChild(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    constexpr int kLeastRepetitions = 9;
    const bool numbersOnly = argc == 2 && std::string(argv[1]) == "--numbers";
    const int repetitions = numbersOnly ? 0 : std::max(kLeastRepetitions, argc > 1 ? std::atoi(argv[1]) : kLeastRepetitions);
    std::printf("load average before: %s\n", loadAverage().c_str());
    const std::string dir = LARKSPAN_SOURCE_DIR "/bench/tabulo/";

    // The server, started once; it ends when its input closes.
    int toServer[2], fromServer[2];
    if (pipe(toServer) != 0 || pipe(fromServer) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        dup2(toServer[0], STDIN_FILENO);
        dup2(fromServer[1], STDOUT_FILENO);
        close(toServer[1]);
        close(fromServer[0]);
        execl("/usr/bin/python3", "python3", (dir + "cached_server.py").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    FILE* serverOut = fdopen(fromServer[0], "r");
    int port = 0;
    std::map<std::string, long> answerBytes;
    char line[256];
    while (std::fgets(line, sizeof line, serverOut)) {
        char a[16], b[16];
        long bytes = 0;
        if (std::sscanf(line, "PORT %d", &port) == 1) continue;
        if (std::sscanf(line, "SIZE %15s %15s %ld", a, b, &bytes) == 3) answerBytes[std::string(a) + " " + b] = bytes;
        if (std::string(line).rfind("READY", 0) == 0) break;
    }
    if (port <= 0) {
        std::fprintf(stderr, "the benchmark server did not start\n");
        return 1;
    }

    const std::string self = selfPath();
    std::map<std::string, std::vector<Sample>> samples;
    for (int r = 0; r < repetitions; ++r)
        for (const char* kind : kKinds)
            for (const char* size : kSizes)
                for (const char* client : kClients) {
                    const std::string key = std::string(kind) + " " + size + " " + client;
                    std::string out;
                    if (std::string(client) == "python")
                        out = runAndRead({"/usr/bin/python3", dir + "py_clients.py", std::to_string(port), kind, size,
                                          std::to_string(callsFor(size))});
                    else
                        out = runAndRead({self, "--child", std::to_string(port), client, kind, size});
                    samples[key].push_back(parseSample(out));
                }
    // The list of numbers: memory only, which varies little; three runs are enough.
    bool allMet = true;
    numbersTable(self, dir, port, answerBytes["json numbers"], 3, allMet);
    close(toServer[1]);
    waitpid(server, nullptr, 0);
    if (numbersOnly) return allMet ? 0 : 1;

    std::printf("Medians of %d interleaved repetitions; CPU and wall time per call; the client process's peak RSS, "
                "its peak once connected, before the first call of the size (base), and the growth between.\n",
                repetitions);
    std::printf("%-5s %-6s %-12s %12s %12s %10s %8s %8s %8s\n", "", "answer", "client", "CPU/call", "wall/call", "calls/s",
                "peak MB", "base MB", "grow MB");
    std::map<std::string, double> cpu, peak, growth;
    for (const char* kind : kKinds)
        for (const char* size : kSizes) {
            for (const char* client : kClients) {
                const std::string key = std::string(kind) + " " + size + " " + client;
                std::vector<double> c, w, p, b, g;
                for (const auto& s : samples[key]) {
                    c.push_back(s.cpu);
                    w.push_back(s.wall);
                    p.push_back(static_cast<double>(s.peak));
                    b.push_back(static_cast<double>(s.baseline));
                    g.push_back(static_cast<double>(s.peak - s.baseline));
                }
                cpu[key] = median(c);
                peak[key] = median(p) / 1024;
                growth[key] = median(g) / 1024;
                std::printf("%-5s %-6s %-12s %12s %12s %10.1f %8.1f %8.1f %8.1f\n", kind, size, client,
                            timeText(median(c)).c_str(), timeText(median(w)).c_str(), 1 / median(w), peak[key],
                            median(b) / 1024, growth[key]);
            }
            std::printf("%-5s %-6s answer of %ld bytes\n", kind, size, answerBytes[std::string(kind) + " " + size]);
        }

    // "MET", or "MISSED by n %": how far the figure is from the goal, as a share of the goal.
    const auto verdict = [&allMet](double figure, double goal, bool atLeast) {
        const bool met = atLeast ? figure >= goal : figure <= goal;
        if (met) return std::string("MET");
        allMet = false;
        char text[48];
        std::snprintf(text, sizeof text, "MISSED by %.0f %%", 100 * (atLeast ? goal / figure - 1 : figure / goal - 1));
        return std::string(text);
    };
    std::printf("\nAgainst the goals (CPU per call, peak memory of the large answer):\n");
    for (const char* kind : kKinds) {
        const std::string k(kind);
        const double pyRatio = cpu[k + " large python"] / cpu[k + " large ours"];
        const double bareRatio = cpu[k + " large ours"] / cpu[k + " large bare"];
        // No reader that makes the value type can do better than the bare receive plus making
        // the value alone.
        const double floorRatio = (cpu[k + " large bare"] + cpu[k + " large value-only"]) / cpu[k + " large bare"];
        const double smallRatio = cpu[k + " small ours"] / cpu[k + " small bare+decode"];
        std::printf("%-5s large  python/ours         %6.2f  goal >= 5    %s\n", kind, pyRatio, verdict(pyRatio, 5, true).c_str());
        std::printf("%-5s large  ours/bare           %6.2f  goal <= 3    %s\n", kind, bareRatio,
                    verdict(bareRatio, 3, false).c_str());
        std::printf("%-5s large  (bare+value-only)/bare %5.2f  the least any reader into the value type reaches%s\n",
                    kind, floorRatio, floorRatio > 3 ? ": above the goal" : "");
        std::printf("%-5s large  peak RSS     ours %6.1f MB, python %6.1f MB  goal ours <= python  %s\n", kind,
                    peak[k + " large ours"], peak[k + " large python"],
                    verdict(peak[k + " large ours"], peak[k + " large python"], false).c_str());
        std::printf("%-5s large  growth       ours %6.1f MB, python %6.1f MB  goal ours <= python  %s\n", kind,
                    growth[k + " large ours"], growth[k + " large python"],
                    verdict(growth[k + " large ours"], growth[k + " large python"], false).c_str());
        std::printf("%-5s small  ours/(bare+decode)  %6.2f  goal <= 1.1  %s\n", kind, smallRatio,
                    verdict(smallRatio, 1.1, false).c_str());
    }
    std::printf("\nThe growth leaves out what each process holds once connected (ours: the Qt, Python, libcurl and "
                "TLS images it links; Python's: its interpreter and modules); the peak RSS counts them. value-only's "
                "growth is the size of the answer's value alone.\n");
    std::printf("load average after: %s\n", loadAverage().c_str());
    return allMet ? 0 : 1;
}
