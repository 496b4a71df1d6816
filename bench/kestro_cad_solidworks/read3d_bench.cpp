// The SolidWorks 3D read of generated simulated parts seen across a process boundary, every
// round trip (a name look-up or a call) slowed by 50 microseconds: 400 faces against 4,000. The
// reader asks each member's dispatch id once per interface for the whole read, so its look-ups
// must not grow with the part, the 10x read must take no more than 11x, and it must make far
// fewer round trips than plain late binding (a look-up before every call) reading the same faces.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "../support/verdicts.h"
#include "bench/support/cad_bench_support.h"
#include "kestro_cad_solidworks/read3d/reader.h"
#include "sim/cad/remote.h"
#include "sim/cad/solidworks/solidworks.h"
#include "tessarix/schema3d.h"

using common::Value;
using tessarix::com::Variant;

namespace {

// LARKSPAN_BENCH_LATENCY_US replaces the latency (0 shows what the read costs besides it).
std::chrono::microseconds latency() {
    const char* given = std::getenv("LARKSPAN_BENCH_LATENCY_US");
    return std::chrono::microseconds(given ? std::atol(given) : 50);
}

// A part of `faces` faces (planes and cylinders, two display triangles each) with a wizard hole
// on every twentieth pair of faces.
Value fixture(int faces) {
    Value list = Value::array();
    for (int i = 0; i < faces; ++i) {
        const double z = i * 0.001;
        Value face = {{"key", "k" + std::to_string(i)},
                      {"reference", Value::array({i % 256, (i / 256) % 256, 7, 1})},
                      {"triangles", Value::array({0, 0, z, 0.01, 0, z, 0, 0.01, z, 0.01, 0, z, 0.01, 0.01, z, 0, 0.01, z})},
                      {"normals", Value::array({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1})}};
        face["surface"] = i % 2 ? Value{{"type", "cylinder"}, {"params", Value::array({0, 0, z, 0, 0, 1, 0.003})}}
                                : Value{{"type", "plane"}};
        list.push_back(std::move(face));
    }
    Value features = Value::array();
    for (int i = 0; i + 1 < faces; i += 40) {
        features.push_back({{"type", "HoleWzd"},
                            {"name", "Hole" + std::to_string(i)},
                            {"faces", Value::array({"k" + std::to_string(i), "k" + std::to_string(i + 1)})},
                            {"definition", {{"EndCondition", 1}, {"Diameter", 0.0066}, {"Depth", 0.01}}},
                            {"dimensions", Value::array({Value{{"fullName", "D1@Hole" + std::to_string(i) + "@p.Part"},
                                                               {"value", 0.0066}, {"type", 0}, {"driven", 2}}})}});
    }
    Value part = {{"path", "p.sldprt"}, {"open", true}, {"active", true}};
    part["data"] = {{"bodies", Value::array({Value{{"faces", list}}})}, {"features", features}};
    return {{"documents", Value::array({part})}};
}

// The same faces read by plain late binding: every member looked up by name before its call.
std::size_t lateBound(const tessarix::com::DispatchPtr& app) {
    const auto doc = app->object("ActiveDoc");
    const auto ext = doc->object("Extension");
    std::size_t numbers = 0;
    for (const auto& body : doc->call("GetBodies2", {Variant(0), Variant(true)}).toVector()) {
        for (const auto& f : body.toDispatch()->call("GetFaces").toVector()) {
            const auto face = f.toDispatch();
            ext->call("GetPersistReference3", {f});
            const auto surface = face->object("GetSurface");
            if (!surface->call("IsPlane").toBool() && surface->call("IsCylinder").toBool()) surface->call("CylinderParams");
            numbers += face->call("GetTessTriangles", {Variant(true)}).toVector().size();
            face->call("GetTessNorms");
        }
    }
    return numbers;
}

struct Figures {
    double seconds = 0;
    long names = 0;
    long trips = 0;
    long bareTrips = 0;
};
std::map<int, Figures>& figures() {
    static std::map<int, Figures> f;
    return f;
}

void report() {
    auto& f = figures();
    if (!f.count(400) || !f.count(4000)) return;
    const auto verdict = [](bool met) { return larkspan_bench::verdict(met); };
    const double ratio = f[4000].seconds / f[400].seconds;
    std::printf("%s: name look-ups per read constant (%ld at 400 faces, %ld at 4,000)\n",
                verdict(f[400].names == f[4000].names), f[400].names, f[4000].names);
    std::printf("%s: the 10x read within 11x (%.2f s against %.2f s, %.1fx)\n", verdict(ratio <= 11.0), f[4000].seconds,
                f[400].seconds, ratio);
    const double perFace = static_cast<double>(f[4000].trips) / 4000, barePerFace = static_cast<double>(f[4000].bareTrips) / 4000;
    std::printf("%s: round trips per face well under plain late binding's (%.2f against %.2f)\n",
                verdict(perFace < 0.6 * barePerFace), perFace, barePerFace);
}

void BM_ReadPart(benchmark::State& state) {
    const int faces = static_cast<int>(state.range(0));
    const cad_bench::ScratchFolder root("solidworks_bench_");
    {
        sim::cad::solidworks::SolidWorks model(root.path());
        model.loadFixture(fixture(faces));
        const auto app = model.launch();
        Figures& f = figures()[faces];
        for (auto _ : state) {
            auto trips = std::make_shared<sim::cad::RoundTrips>();
            trips->latency = latency();
            const auto t0 = std::chrono::steady_clock::now();
            const Value part = kestro_cad_solidworks::read3d::read_part(sim::cad::RemoteDispatch::wrap(app, trips), "",
                                                                        tessarix::schema3d::options());
            f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            f.names = trips->names;
            f.trips = trips->names + trips->invokes;
            if (part["faces"].size() != static_cast<std::size_t>(faces)) state.SkipWithError("wrong faces");
            benchmark::DoNotOptimize(part);

            auto bare = std::make_shared<sim::cad::RoundTrips>();
            bare->latency = latency();
            benchmark::DoNotOptimize(lateBound(sim::cad::RemoteDispatch::wrap(app, bare)));
            f.bareTrips = bare->names + bare->invokes;
        }
        state.counters["faces"] = faces;
        state.counters["seconds"] = f.seconds;
        state.counters["name_lookups"] = static_cast<double>(f.names);
        state.counters["round_trips"] = static_cast<double>(f.trips);
        state.counters["late_bound_face_round_trips"] = static_cast<double>(f.bareTrips);
    }
    report();
}
BENCHMARK(BM_ReadPart)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

LARKSPAN_BENCHMARK_MAIN()
