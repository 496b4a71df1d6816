// The body of the Upload's largest request: "create" of 1,000 new products, each with ten
// fields and the Base64 of a 12 kB preview (about 16 MB of text), encoded side by side in one
// run by
//   ours     jsonRpcBody over the execute_kw arguments, the body as one text;
//   pieces   jsonRpcBodyPieces over the same, as the connection sends them: the previews lent
//            from the values, the rest written;
//   copies   the same text made as texts of each argument, then their list, then the envelope
//            around it (a copy of the whole text at each step);
//   bare     the value library's own dump of the same arguments (its text differs in spacing).
// Printed per client: the processor time per body (median of 9) and the peak of heap bytes
// allocated while encoding beyond the body itself. Goals: ours within 1.5x of the bare dump's
// time, and no more heap than 1.1x the body's own size (the body sized once, no copy of it);
// also 1,000 products within 11x of 100; the pieces: the same bytes, within the bare dump's time,
// and all their heap within 0.1x of the body they send. Each goal is printed MET or MISSED; the exit code is 1
// when one is missed.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "tabulo/rpc/json_rpc/json_rpc.h"

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void counted(void* p) {
    if (!p) return;
    const long long now = liveBytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    counted(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p) liveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using common::Value;
namespace json_rpc = tabulo::rpc::json_rpc;

// The create's values of `count` products with their previews.
Value products(int count) {
    std::string preview;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 16384; ++i) preview += alphabet[(i * 7919) % 64];
    Value list = Value::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(Value{{"default_code", "P-" + std::to_string(100000 + i)},
                             {"name", "Bracket \"" + std::to_string(i) + "\" Stahl Ø12"},
                             {"engineering_code", "ENG-" + std::to_string(i)},
                             {"engineering_revision", 0},
                             {"weight", 0.125 * i},
                             {"description", "Generated part\nlevel 3"},
                             {"type", "product"},
                             {"tracking", "none"},
                             {"sale_ok", false},
                             {"image_1920", preview}});
    }
    return Value::array({list});
}

struct Figures {
    double seconds = 0;
    long long extraBytes = 0;
    std::size_t size = 0;
};

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// `held` is the heap the encoded body holds itself (none where it is sent in lent pieces).
template <typename Body>
Figures measure(const std::function<Body()>& encode, const std::function<std::size_t(const Body&)>& size,
                const std::function<long long(const Body&)>& held) {
    std::vector<double> times;
    Figures out;
    for (int i = 0; i < 9; ++i) {
        const long long before = liveBytes.load();
        peakBytes = before;
        const double start = processorSeconds();
        const Body body = encode();
        times.push_back(processorSeconds() - start);
        out.size = size(body);
        out.extraBytes = std::max(out.extraBytes, peakBytes.load() - before - held(body));
    }
    std::sort(times.begin(), times.end());
    out.seconds = times[times.size() / 2];
    return out;
}

Figures measure(const std::function<std::string()>& encode) {
    return measure<std::string>(
        encode, [](const std::string& body) { return body.size(); },
        [](const std::string& body) { return static_cast<long long>(body.capacity()); });
}

bool verdict(const char* goal, bool met) {
    std::printf("  %-62s %s\n", goal, met ? "MET" : "MISSED");
    return met;
}

}  // namespace

int main() {
    const Value database("bench"), uid(2), password("pw"), model("product.product"), method("create");
    const Value kwargs = Value::object();
    Figures ours[2];
    Figures copies, bare, pieces;
    const int counts[2] = {100, 1000};
    for (int k = 0; k < 2; ++k) {
        const Value args = products(counts[k]);
        ours[k] = measure([&] {
            return json_rpc::jsonRpcBody("object", "execute_kw", {&database, &uid, &password, &model, &method, &args, &kwargs}, 1);
        });
        if (k == 0) continue;
        pieces = measure<json_rpc::BodyPieces>(
            [&] {
                return json_rpc::jsonRpcBodyPieces("object", "execute_kw",
                                                   {&database, &uid, &password, &model, &method, &args, &kwargs}, 1);
            },
            [](const json_rpc::BodyPieces& body) {
                std::size_t size = 0;
                for (const std::string_view piece : body.views()) size += piece.size();
                return size;
            },
            [](const json_rpc::BodyPieces&) { return 0LL; });
        copies = measure([&] {
            common::pycompat::DumpsOptions options;
            options.allowNan = false;
            std::string list = "[";
            for (const Value* arg : {&database, &uid, &password, &model, &method, &args, &kwargs}) {
                if (list.size() > 1) list += ", ";
                list += common::pycompat::jsonDumps(*arg, options);
            }
            list += "]";
            std::string body = R"({"jsonrpc": "2.0", "method": "call", "params": {"service": "object", "method": "execute_kw", "args": )";
            body += list;
            body += R"(}, "id": 1})";
            return body;
        });
        bare = measure([&] {
            std::string text;
            for (const Value* arg : {&database, &uid, &password, &model, &method, &args, &kwargs}) text += arg->dump();
            return text;
        });
    }
    std::printf("request body of a create of 1,000 products with previews (%.1f MB)\n", ours[1].size / 1e6);
    std::printf("  %-8s %12s %18s\n", "client", "ms per body", "heap beyond body");
    const auto row = [](const char* name, const Figures& f) {
        std::printf("  %-8s %12.2f %15.2f MB\n", name, f.seconds * 1e3, static_cast<double>(f.extraBytes) / 1e6);
    };
    row("ours", ours[1]);
    row("pieces", pieces);
    row("copies", copies);
    row("bare", bare);
    std::printf("  100 products: ours %.2f ms\n", ours[0].seconds * 1e3);
    bool met = true;
    met &= verdict("ours within 1.5x of the bare dump's processor time", ours[1].seconds <= 1.5 * bare.seconds);
    met &= verdict("ours' heap beyond the body within 0.1x of the body",
                   static_cast<double>(ours[1].extraBytes) <= 0.1 * static_cast<double>(ours[1].size));
    met &= verdict("1,000 products within 11x of 100", ours[1].seconds <= 11 * ours[0].seconds);
    met &= verdict("pieces sent: the same bytes", pieces.size == ours[1].size);
    met &= verdict("pieces sent: all their heap within 0.1x of the body",
                   static_cast<double>(pieces.extraBytes) <= 0.1 * static_cast<double>(pieces.size));
    met &= verdict("pieces sent: within 1x of the bare dump's processor time", pieces.seconds <= bare.seconds);
    return met ? 0 : 1;
}
