// Loads generated FakeCad assemblies of about 1,000 and 10,000 occurrences, with shared
// sub-assemblies, through the CAD adapter into a structure, builds the save structure and runs
// the checks before a save; prints both times, their ratio and the peak memory per occurrence.
//
// Each assembly: a top assembly using G group assemblies; each group uses the same ten shared
// sub-assemblies; each shared sub-assembly uses nine parts. Occurrences: 1 + 101 G.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "common/logging.h"
#include "fakecad_integration.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/structure.h"
#include "sim/cad/fakecad/fakecad.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/simulated.h"

namespace {

namespace fs = std::filesystem;
using common::Value;
using kestro_plm_core::model_object::Structure;

// Expanding one group gives the group itself, 10 shared sub-assemblies and 10 × 9 parts, hence the
// 101 in the formula: 10 groups make 1,011 occurrences, 100 groups 10,101.
constexpr int SHARED = 10;
constexpr int PARTS = 9;

class BenchApplication : public kestro_plm_core::cad::ApplicationInfo {
public:
    std::optional<std::string> erp() const override { return "fake"; }
};

// One code serves both document and product, told apart by prefix: "S3" gives D-S3 and P-S3.
// Callers pass a different code for each file, so no two files share a document or product code.
Value custom(const std::string& kind, const std::string& code) {
    return {{"Custom",
             {{"INTEGRATION_FILE_TYPE", kind}, {"odoo_document_code", "D-" + code}, {"odoo_document_revision", 0},
              {"odoo_product_code", "P-" + code}, {"odoo_product_revision", 0}, {"odoo_product_name", code}}}};
}

// An occurrence names its document by path, so a file used many times is described once: 100
// groups need 1 + 100 + 10 + 90 = 201 documents for 10,101 occurrences. The shared and part paths
// are built separately for use and definition and must match exactly.
Value assembly(int groups) {
    Value documents = Value::array();
    Value top = {{"path", "top.fasm"}, {"open", true}, {"active", true}, {"kind", "assembly"},
                 {"propertySets", custom("3DA", "TOP")}, {"occurrences", Value::array()}};
    for (int g = 0; g < groups; ++g) {
        const std::string group = "group" + std::to_string(g) + ".fasm";
        top["occurrences"].push_back({{"name", "g:" + std::to_string(g)}, {"document", group}});
        Value doc = {{"path", group}, {"kind", "assembly"}, {"propertySets", custom("3DA", "G" + std::to_string(g))},
                     {"occurrences", Value::array()}};
        for (int s = 0; s < SHARED; ++s)
            doc["occurrences"].push_back({{"name", "s:" + std::to_string(s)}, {"document", "shared" + std::to_string(s) + ".fasm"}});
        documents.push_back(std::move(doc));
    }
    // Added only after the loop, which gives it one occurrence for each group.
    documents.push_back(std::move(top));
    for (int s = 0; s < SHARED; ++s) {
        Value doc = {{"path", "shared" + std::to_string(s) + ".fasm"}, {"kind", "assembly"},
                     {"propertySets", custom("3DA", "S" + std::to_string(s))}, {"occurrences", Value::array()}};
        for (int p = 0; p < PARTS; ++p) {
            const std::string part = "part" + std::to_string(s) + "_" + std::to_string(p) + ".fprt";
            doc["occurrences"].push_back({{"name", "p:" + std::to_string(p)}, {"document", part}});
            documents.push_back({{"path", part}, {"kind", "part"},
                                 {"propertySets", custom("3DP", "P" + std::to_string(s) + "_" + std::to_string(p))}});
        }
        documents.push_back(std::move(doc));
    }
    return {{"documents", documents}};
}

// On Linux ru_maxrss is in KiB and is a high-water mark that never falls, so the difference of two
// readings counts only growth above the earlier peak, previous runs included.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Run {
    std::size_t occurrences = 0;
    double seconds = 0;
    long peakDelta = 0;
};

Run run(int groups) {
    const fs::path folder = fs::temp_directory_path() / ("structure_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    Run result;
    {
        auto runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
        tessarix::com::ScopedRuntime scoped(runtime);
        sim::cad::fakecad::FakeCad model(folder);
        model.loadFixture(assembly(groups));
        model.install(runtime, true);
        // Cleared before the package is registered under the name the adapter is created with, and
        // again after the measurement, so that runs do not build on each other's registrations.
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"fakecad", tessarix::testing::FakecadIntegration::package()}});
        auto adapter = std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecad");
        // The fixture, integration and adapter already exist here, so their set-up stays out of
        // both figures.
        const long before = peakKilobytes();
        const auto started = std::chrono::steady_clock::now();
        Structure structure(adapter, nullptr);
        structure.load("all");
        const Value save = structure.getFlatSaveStructure();
        const auto messages = structure.saveMessages();
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        result.peakDelta = peakKilobytes() - before;
        result.occurrences = structure.allRelations().size();
        // Checked once the clock has stopped. Empty relations print this line too, possibly with a
        // count of 0, and the run still returns its figures.
        if (!messages.empty() || save["relations"].empty()) std::printf("unexpected: %zu messages\n", messages.size());
        tessarix::cadUtils::clearRegistry();
    }
    // The block has ended, so the model is destroyed before its folder is deleted.
    fs::remove_all(folder);
    return result;
}

}  // namespace

int main() {
    common::logging::root().setLevel(common::logging::WARNING);
    static BenchApplication app;
    auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
    configuration.setApplication(&app);
    configuration.update_all_settings(true);
    run(2);  // warms the CAD layer up
    const Run small = run(10);
    const Run large = run(100);
    std::printf("%zu occurrences: %.3f s, peak +%ld KiB (%.2f KiB per occurrence)\n", small.occurrences, small.seconds,
                small.peakDelta, double(small.peakDelta) / double(small.occurrences));
    std::printf("%zu occurrences: %.3f s, peak +%ld KiB (%.2f KiB per occurrence)\n", large.occurrences, large.seconds,
                large.peakDelta, double(large.peakDelta) / double(large.occurrences));
    // The size factor is 10,101 / 1,011, about 9.99, so time growing in proportion would print
    // about 10x. The target is only printed: the exit code is 0 whatever the ratio.
    std::printf("ratio %.2fx for %.1fx the occurrences (target within 11x)\n", large.seconds / small.seconds,
                double(large.occurrences) / double(small.occurrences));
    return 0;
}
