// JSON text read as Python's json.loads reads it (common::pycompat::jsonLoads: what the ERP
// answers as JSON text inside a value, settings and job files), side by side in one run with
//   nlohmann    the value type's own parser reading the same text into the same value type;
//   value-only  a copy of the value made and let go: the memory and time of the value alone,
//               the floor of any reader that makes it;
// on a generated answer as a server writes it (json.dumps: ", " and ": ", non-ASCII escaped) of
// 8,000 documents (about 3.3 MB) and of 80,000 (ten times the text, about 33 MB), and ours on the
// same documents as one map keyed by their codes ("keyed": a map of 8,000 and 80,000 names, which
// a reader that looks every name up among the ones before it takes minutes to read). Every reader
// runs in a process of its own: its peak memory is taken over its first read, and its time over
// the reads after it, into memory the process keeps (else a large text's reads would pay the
// system for fresh memory each time and a small one's would not, and time would measure the
// machine's page faults rather than the reader); the repetitions interleave the readers and the
// table shows medians. A read's time includes letting its value go at its end, as every caller
// does; the table shows that share apart, and what ten times the text costs in each part.
//
// Then a large list of numbers, zeros written without blanks ("[0,0,...]": 2 bytes of text a
// number, 16 of value), of 9,000,000 and 16,000,000 numbers (about 17 and 31 MB), read by ours in
// a process of its own, and by Python's json.loads in a process of its own: the growth of the
// peak memory while it reads (the value it makes included) and once the value is let go as well,
// per MB of text, ours beside the value's own size. `common_json_loads_bench --numbers` measures
// these alone.
//
// Goals, each printed MET or MISSED (the exit code is 1 when one is missed): at 10x, our peak
// growth within 1.25 times the value's own and our processor time within the value type's
// parser's; ten times the text, and ten times the names of one map, within 11 times our time
// and memory; for each list of numbers, our peak per MB of text, reading it and letting the
// value go (as the program lets a large value go, common::releaseValue), within twice Python's
// json.loads reading the same text and letting it go.
//
//   common_json_loads_bench [repetitions]   (default 9)
//   common_json_loads_bench --numbers       (the lists of numbers only)
#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/allocator.h"
#include "common/pycompat.h"
#include "common/value.h"
#include "../support/process_runs.h"

namespace {

using common::Value;
using namespace larkspan_bench;

const char* const kReaders[] = {"ours", "nlohmann", "value-only", "keyed"};
constexpr int kSmall = 8000;
constexpr int kLarge = 80000;
// The lists of numbers ours reads.
const int kNumberLists[] = {9'000'000, 16'000'000};

// Counts the bytes a text will have, so that the text is then made at its size at once: a
// text grown by doubling would leave the freed buffers in the process and hide the reader's
// own growth.
struct CountingSink {
    size_t size = 0;
    void append(std::string_view s) { size += s.size(); }
};
struct TextSink {
    std::string text;
    void append(std::string_view s) { text.append(s); }
};

template <class Sink>
void number(Sink& out, double x) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    out.append(text);
    if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");  // Python's float repr
}

template <class Sink>
void integer(Sink& out, long n) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    out.append(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

template <class Sink>
void code(Sink& out, int i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "BR-%06d", i);
    out.append(buffer);
}

// The documents of a pre-check answer as the server's json.dumps writes them.
template <class Sink>
void answerText(Sink& out, int documents) {
    out.append("[");
    for (int i = 1; i <= documents; ++i) {
        if (i > 1) out.append(", ");
        out.append("{\"id\": ");
        integer(out, i);
        out.append(", \"name\": \"Bracket ");
        integer(out, i);
        out.append(" steel, zinc plated\", \"engineering_code\": \"");
        code(out, i);
        out.append("\", \"engineering_revision\": ");
        integer(out, i % 3);
        out.append(i % 4 ? ", \"state\": \"released\"" : ", \"state\": \"draft\"");
        out.append(", \"weight\": ");
        number(out, 0.125 * (i % 17));
        out.append(", \"active\": true, \"is_checkout\": false, \"product_id\": [");
        integer(out, i + 100000);
        out.append(", \"[");
        code(out, i);
        out.append("] Bracket\"], \"description\": ");
        if (i % 5)
            out.append("\"Ma\\u00dfe nach Zeichnung \\u201eRev. B\\u201c;\\nsee the drawing for tolerances\"");
        else
            out.append("false");
        out.append(", \"child_ids\": [");
        integer(out, i * 3);
        out.append(", ");
        integer(out, i * 3 + 1);
        out.append(", ");
        integer(out, i * 3 + 2);
        out.append("], \"attrs\": {\"x\": 1.5, \"note\": null, \"layer\": \"L");
        integer(out, i % 9);
        out.append("\"}}");
    }
    out.append("]");
}

// The same documents as one map by their codes, as an answer keyed by code is written: a map of
// as many names as documents.
template <class Sink>
void keyedText(Sink& out, int documents) {
    out.append("{");
    for (int i = 1; i <= documents; ++i) {
        if (i > 1) out.append(", ");
        out.append("\"");
        code(out, i);
        out.append("\": {\"id\": ");
        integer(out, i);
        out.append(", \"engineering_revision\": ");
        integer(out, i % 3);
        out.append(", \"weight\": ");
        number(out, 0.125 * (i % 17));
        out.append("}");
    }
    out.append("}");
}

// The text a reader reads, made at its size at once.
std::string makeText(const std::string& reader, int documents) {
    const auto write = [&](auto& sink) {
        if (reader == "keyed") keyedText(sink, documents);
        else answerText(sink, documents);
    };
    CountingSink counter;
    write(counter);
    TextSink sink;
    sink.text.reserve(counter.size);
    write(sink);
    return std::move(sink.text);
}

// One reader in this process; prints "<cpu s per read> <peak kB> <peak kB before the first
// read> <text bytes> <cpu s per read of the release of its value alone>".
int runChild(const std::string& reader, int documents) {
    common::setUpAllocator();  // as the program sets its allocator up at start
    // Memory let go stays with the process for the next read.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    const std::string text = makeText(reader, documents);
    Value source;
    if (reader == "value-only") source = common::pycompat::jsonLoads(text);
    const auto make = [&]() -> Value {
        if (reader == "ours" || reader == "keyed") return common::pycompat::jsonLoads(text);
        if (reader == "nlohmann") return Value::parse(text);
        if (reader == "value-only") return source;  // a copy
        throw std::runtime_error("unknown reader " + reader);
    };
    // One read, the value let go at its end as every caller does; the release's share apart.
    double release = 0;
    const auto read = [&] {
        Value value = make();
        if (value.size() != size_t(documents)) throw std::runtime_error("wrong value from " + reader);
        const double before = processorSeconds();
        value = Value();
        release += processorSeconds() - before;
    };
    const long baseline = peakKilobytes();
    read();
    const long peak = peakKilobytes();
    constexpr int kTimedReads = 3;
    release = 0;
    const double cpu = processorSeconds();
    for (int i = 0; i < kTimedReads; ++i) read();
    std::printf("%.9f %ld %ld %zu %.9f\n", (processorSeconds() - cpu) / kTimedReads, peak, baseline, text.size(),
                release / kTimedReads);
    return 0;
}

// The text of a list of that many numbers.
std::string numbersText(int numbers) {
    std::string text;
    text.reserve(2 * static_cast<size_t>(numbers) + 1);
    text += '[';
    for (int i = 0; i < numbers; ++i) text += i ? ",0" : "0";
    text += ']';
    return text;
}

// Ours on a list of that many numbers in this process, the value let go as the program lets a
// large value go (common::releaseValue); prints "<kB growth of the peak while it reads> <kB the
// process holds more once it has read> <kB growth of the peak once the value is let go> <text
// bytes> <kB of the value's own items>".
int runNumbersChild(int numbers) {
    common::setUpAllocator();
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    const std::string text = numbersText(numbers);
    const ValueMemory memory = measureValue(
        [&] {
            Value value = common::pycompat::jsonLoads(text);
            if (value.size() != size_t(numbers)) throw std::runtime_error("wrong list of numbers");
            return value;
        },
        [](Value& value) { common::releaseValue(value); });
    std::printf("%ld %ld %ld %zu %zu\n", memory.making, memory.held, memory.lettingGo, text.size(),
                sizeof(Value) * static_cast<size_t>(numbers) / 1024);
    return 0;
}

// The lists of numbers, each read `repetitions` times: the medians per MB of text; MET or MISSED
// against the goal of each, into `allMet`.
void numbersTable(const std::string& self, int repetitions, bool& allMet);

struct Sample {
    double cpu = 0;
    long peak = 0, baseline = 0;
    size_t bytes = 0;
    double release = 0;
};

// "MET", or "MISSED by n %": how far the figure is from the goal, as a share of the goal.
std::string verdict(double figure, double goal, bool& allMet) {
    if (figure <= goal) return "MET";
    allMet = false;
    char text[48];
    std::snprintf(text, sizeof text, "MISSED by %.0f %%", 100 * (figure / goal - 1));
    return text;
}

// Python's json.loads on the same text, read from `path` as bytes before its peak is taken.
std::string pythonNumbersScript(const std::string& path) {
    return "import json, resource\n"
           "peak = lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
           "with open(" + Value(path).dump() + ", 'rb') as f:\n    text = f.read()\n"
           "before = peak()\nvalue = json.loads(text)\nmaking = peak() - before\ndel value\n"
           "print(making, peak() - before)\n";
}

void numbersTable(const std::string& self, int repetitions, bool& allMet) {
    std::printf("\nA list of numbers (\"[0,0,...]\") read by ours and by Python's json.loads: medians of %d runs, "
                "per MB of text, of the growth of the peak while it reads (the value made included) and once the value "
                "is let go too; ours beside the value's own size (its items) and what the process holds once it has "
                "read.\n",
                repetitions);
    std::printf("%-10s %8s %14s %14s %14s %14s %12s %12s\n", "numbers", "text MB", "reading MB/MB", "let go MB/MB",
                "Python reading", "Python let go", "value MB/MB", "held MB/MB");
    std::map<int, std::pair<double, double>> peaks;  // ours, Python's: the larger of reading and letting go
    for (int numbers : kNumberLists) {
        // The text where Python reads it: a folder of the run's own (mkdtemp makes it owner-only).
        std::string folder = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                             "/larkspan_json_numbers_XXXXXX";
        if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make a temporary folder");
        const std::string path = folder + "/numbers.json";
        {
            std::FILE* out = std::fopen(path.c_str(), "wb");
            if (!out) throw std::runtime_error("cannot write " + path);
            const std::string text = numbersText(numbers);
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        std::vector<double> making, held, lettingGo, pyMaking, pyLettingGo;
        double textMb = 0, own = 0;
        for (int r = 0; r < repetitions; ++r) {
            const std::string line = runAndRead({self, "--numbers-child", std::to_string(numbers)});
            long m = 0, h = 0, l = 0;
            size_t bytes = 0, items = 0;
            if (std::sscanf(line.c_str(), "%ld %ld %ld %zu %zu", &m, &h, &l, &bytes, &items) != 5)
                throw std::runtime_error("bad reader output: " + line);
            textMb = static_cast<double>(bytes) / (1 << 20);
            own = static_cast<double>(items) / 1024 / textMb;
            making.push_back(static_cast<double>(m) / 1024 / textMb);
            held.push_back(static_cast<double>(h) / 1024 / textMb);
            lettingGo.push_back(static_cast<double>(l) / 1024 / textMb);
            const ValueMemory python = pythonValueMemory(pythonNumbersScript(path));
            pyMaking.push_back(static_cast<double>(python.making) / 1024 / textMb);
            pyLettingGo.push_back(static_cast<double>(python.lettingGo) / 1024 / textMb);
        }
        std::remove(path.c_str());
        rmdir(folder.c_str());
        peaks[numbers] = {std::max(median(making), median(lettingGo)), std::max(median(pyMaking), median(pyLettingGo))};
        std::printf("%-10d %8.1f %14.2f %14.2f %14.2f %14.2f %12.2f %12.2f\n", numbers, textMb, median(making),
                    median(lettingGo), median(pyMaking), median(pyLettingGo), own, median(held));
    }
    for (int numbers : kNumberLists) {
        const auto [ours, python] = peaks[numbers];
        std::printf("peak per MB reading and letting go %8d numbers: ours %5.2f MB, Python's %5.2f MB: %4.2fx  goal <= 2x  "
                    "%s\n",
                    numbers, ours, python, ours / python, verdict(ours, 2 * python, allMet).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--child") return runChild(argv[2], std::atoi(argv[3]));
        if (argc == 3 && std::string(argv[1]) == "--numbers-child") return runNumbersChild(std::atoi(argv[2]));
        if (argc == 2 && std::string(argv[1]) == "--numbers") {
            bool allMet = true;
            numbersTable(selfPath(), 3, allMet);
            return allMet ? 0 : 1;
        }
        const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
        const std::string self = selfPath();
        std::printf("load average before: %s\n", loadAverage().c_str());
        std::map<std::string, std::vector<Sample>> samples;
        // One reader's run in a process of its own, kept under "<documents> <reader>".
        const auto sample = [&](const char* reader, int documents) {
            Sample s;
            const std::string line = runAndRead({self, "--child", reader, std::to_string(documents)});
            if (std::sscanf(line.c_str(), "%lf %ld %ld %zu %lf", &s.cpu, &s.peak, &s.baseline, &s.bytes, &s.release) != 5)
                throw std::runtime_error("bad reader output: " + line);
            samples[std::to_string(documents) + " " + reader].push_back(s);
        };
        for (int r = 0; r < repetitions; ++r)
            for (int documents : {kSmall, kLarge})
                for (const char* reader : kReaders) sample(reader, documents);

        std::printf("Medians of %d interleaved repetitions: processor time per read (the value let go at its "
                    "end), of which the release of the value, and the growth of the reader's peak memory over its "
                    "first read.\n",
                    repetitions);
        std::printf("%-10s %-10s %10s %12s %12s %10s %10s\n", "documents", "reader", "text MB", "CPU/read", "release",
                    "grow MB", "grow/text");
        std::map<std::string, double> cpu, release, growth;
        for (int documents : {kSmall, kLarge})
            for (const char* reader : kReaders) {
                const std::string key = std::to_string(documents) + " " + reader;
                std::vector<double> c, r, g;
                for (const auto& s : samples[key]) {
                    c.push_back(s.cpu);
                    r.push_back(s.release);
                    g.push_back(static_cast<double>(s.peak - s.baseline) / 1024);
                }
                cpu[key] = median(c);
                release[key] = median(r);
                growth[key] = median(g);
                const double textMb = static_cast<double>(samples[key].front().bytes) / (1 << 20);
                std::printf("%-10d %-10s %10.1f %9.1f ms %9.1f ms %10.1f %9.2fx\n", documents, reader, textMb,
                            cpu[key] * 1e3, release[key] * 1e3, growth[key], growth[key] / textMb);
            }

        bool allMet = true;
        const std::string large = std::to_string(kLarge) + " ", small = std::to_string(kSmall) + " ";
        std::printf("\nAgainst the goals (%d documents, and %d beside %d):\n", kLarge, kLarge, kSmall);
        struct Goal {
            const char* what;
            double figure, most;
        };
        for (const Goal& goal : {Goal{"peak growth     ours / the value alone   ",
                                      growth[large + "ours"] / growth[large + "value-only"], 1.25},
                                 Goal{"processor time  ours / the value's parser",
                                      cpu[large + "ours"] / cpu[large + "nlohmann"], 1.0},
                                 Goal{"processor time  10x text / 1x text       ", cpu[large + "ours"] / cpu[small + "ours"], 11},
                                 Goal{"peak growth     10x text / 1x text       ",
                                      growth[large + "ours"] / growth[small + "ours"], 11},
                                 Goal{"processor time  10x names / 1x, one map  ", cpu[large + "keyed"] / cpu[small + "keyed"], 11}})
            std::printf("%s %6.2f  goal <= %-5g %s\n", goal.what, goal.figure, goal.most,
                        verdict(goal.figure, goal.most, allMet).c_str());

        // What ten times the nodes cost the machine itself (caches, page tables), whatever reads them.
        std::printf("processor time  10x / 1x of the value alone %4.2f  the least any reader into the value type reaches\n",
                    cpu[large + "value-only"] / cpu[small + "value-only"]);
        // Where ours grows: the reading itself, or letting its value go (the allocator's work on
        // the value's nodes, the same whatever made them).
        const auto reading = [&](const std::string& key) { return cpu[key] - release[key]; };
        std::printf("processor time  10x / 1x of ours: reading %4.2f, releasing the value %4.2f (the value alone: "
                    "copying %4.2f, releasing %4.2f)\n",
                    reading(large + "ours") / reading(small + "ours"), release[large + "ours"] / release[small + "ours"],
                    reading(large + "value-only") / reading(small + "value-only"),
                    release[large + "value-only"] / release[small + "value-only"]);
        // The lists of numbers: memory only, which varies little; three runs are enough.
        numbersTable(self, std::min(repetitions, 3), allMet);
        std::printf("load average after: %s\n", loadAverage().c_str());
        return allMet ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
