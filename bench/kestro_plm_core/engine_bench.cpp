// Runs the engine's headless save, check-in and check-out of generated FakeCad assemblies of
// 100 and 1,000 documents (a top assembly and its parts) against the in-memory ERP; prints
// each command's time (the median of five runs of each size), the ratio of the 10x assembly to the 1x one (target within 11x) and the
// CAD calls per document, which must not grow with the assembly; MET or MISSED for each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/verdicts.h"
#include "common/logging.h"
#include "fakecad_integration.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "sim/cad/fakecad/fakecad.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/simulated.h"
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/core/session.h"

namespace {

namespace fs = std::filesystem;
namespace client = kestro_plm_core::client;
using common::Value;

class BenchConnector : public client::FormConnector {
public:
    explicit BenchConnector(std::shared_ptr<vuvidevur::backends::fake::FakeBackend> erp)
        : fake(std::move(erp)), session(fake) {}
    vuvidevur::core::ErpSession& erp_session() override { return session; }
    void loginFromStorage(bool) override {
        vuvidevur::core::Credentials credentials;
        credentials.user = "anna";
        fake->connect(credentials);
    }
    std::optional<vuvidevur::core::ServerInfo> downloadCustomSettings() override { return std::nullopt; }
    std::optional<kestro_plm_core::check_in_rules::CheckInPlan> checkInDialog(
        const kestro_plm_core::check_in_rules::CheckInPlan& plan) override {
        return plan;
    }
    std::shared_ptr<vuvidevur::backends::fake::FakeBackend> fake;
    vuvidevur::core::ErpSession session;
};

class BenchApp : public client::KestroPlmCore {
public:
    std::optional<std::string> erp() const override { return "fake"; }
    std::shared_ptr<client::FormConnector> interface_connector_class(QWidget*, const Value&) override {
        return connector;
    }
    std::shared_ptr<BenchConnector> connector;
};

class BenchInfo : public kestro_plm_core::cad::ApplicationInfo {
public:
    std::optional<std::string> erp() const override { return "fake"; }
};

// Says nothing and answers every question Yes.
class YesPrompts : public client::Prompts {
public:
    void popMessage(QWidget*, const std::string&, kestro_plm_core::client::MessageKind, const std::string&, int) override {}
    bool askYesNo(QWidget*, const std::string&) override { return true; }
};

Value assembly(int documents) {
    auto custom = [](const std::string& kind, const std::string& code) {
        return Value{
            {"Custom",
             {{"INTEGRATION_FILE_TYPE", kind}, {"odoo_document_code", "D-" + code}, {"odoo_document_revision", 0}}}};
    };
    auto configuration = [](const std::string& code) {
        return Value::array({Value{
            {"name", "Default"},
            {"propertySets", {{"Custom", {{"odoo_product_code", "P-" + code}, {"odoo_product_revision", 0}}}}}}});
    };
    Value top = {{"path", "top.fasm"},
                 {"open", true},
                 {"active", true},
                 {"kind", "assembly"},
                 {"propertySets", custom("3DA", "TOP")},
                 {"configurations", configuration("TOP")},
                 {"occurrences", Value::array()}};
    Value all = Value::array();
    for (int p = 1; p < documents; ++p) {
        const std::string code = "P" + std::to_string(p);
        top["occurrences"].push_back(
            {{"name", code + ":1"}, {"document", code + ".fprt"}, {"configuration", "Default"}});
        all.push_back({{"path", code + ".fprt"},
                       {"kind", "part"},
                       {"propertySets", custom("3DP", code)},
                       {"configurations", configuration(code)}});
    }
    all.push_back(top);
    return {{"documents", all}};
}

struct Times {
    double save = 0, checkIn = 0, checkOut = 0;
    double callsPerDocument = 0;
};

template <class F>
double timed(F&& fn) {
    const auto started = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

Times run(int documents) {
    const fs::path folder = fs::temp_directory_path() / ("engine_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    Times times;
    {
        auto runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
        tessarix::com::ScopedRuntime scoped(runtime);
        sim::cad::fakecad::FakeCad model(folder);
        model.loadFixture(assembly(documents));
        model.install(runtime, true);
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"fakecad", tessarix::testing::FakecadIntegration::package()}});
        auto fake = std::make_shared<vuvidevur::backends::fake::FakeBackend>();
        auto app = std::make_unique<BenchApp>();
        app->connector = std::make_shared<BenchConnector>(fake);
        app->init();
        app->setIntegration("fakecad", nullptr, nullptr, Value::object(), app->connector);
        auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
        configuration.setPwsPath(folder.string());  // the files lie in the work space already
        model.monitor()->resetCalls();
        times.save = timed([&] { app->Save(); });
        const int calls = model.monitor()->calls("*");
        times.callsPerDocument = double(calls) / documents;
        // The ERP's tree of the top document, as the ERP keeps it.
        Value children = Value::array();
        for (int p = 1; p < documents; ++p)
            children.push_back(fake->find_documents("D-P" + std::to_string(p)).front().key());
        (*fake->document_record(fake->find_documents("D-TOP").front().key().get<std::int64_t>()))["children"] =
            children;
        auto holder = [&](const std::string& code) {
            return fake->document_record(fake->find_documents(code).front().key().get<std::int64_t>())
                ->value("checked_out_by", Value());
        };
        const std::string last = "D-P" + std::to_string(documents - 1);
        times.checkIn = timed([&] { app->CheckInRecursive(); });
        if (!holder(last).is_null()) std::printf("unexpected: %s is still checked out\n", last.c_str());
        times.checkOut = timed([&] { app->CheckOutRecursive(); });
        if (holder(last) != Value("anna")) std::printf("unexpected: %s was not checked out\n", last.c_str());
        if (fake->document_count() != static_cast<std::size_t>(documents))
            std::printf("unexpected: %zu documents in the ERP\n", fake->document_count());
        // The application object ends with the run: the configuration is bound to one that lasts.
        static BenchInfo lasting;
        configuration.setApplication(&lasting);
        app.reset();
        tessarix::cadUtils::clearRegistry();
    }
    fs::remove_all(folder);
    return times;
}

}  // namespace

int main() {
    common::logging::root().setLevel(common::logging::ERROR);
    client::setPrompts(std::make_shared<YesPrompts>());
    run(10);  // warms the CAD layer and the interpreter up
    // Each size is run RUNS times in turn and judged by its medians: a check-in of 100 documents
    // takes 2 ms, which a shared machine's other work moves by as much again from run to run.
    constexpr int RUNS = 5;
    std::vector<Times> smalls, larges;
    for (int i = 0; i < RUNS; ++i) {
        smalls.push_back(run(100));
        larges.push_back(run(1000));
    }
    auto median = [](std::vector<Times> runs) {
        auto of = [&runs](double Times::*field) {
            std::vector<double> values;
            for (const Times& t : runs) values.push_back(t.*field);
            std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
            return values[values.size() / 2];
        };
        return Times{of(&Times::save), of(&Times::checkIn), of(&Times::checkOut), of(&Times::callsPerDocument)};
    };
    const Times small = median(smalls);
    const Times large = median(larges);
    std::printf("median of %d runs of each size\n", RUNS);
    std::printf("%-10s %12s %12s %8s\n", "command", "100 docs", "1000 docs", "ratio");
    auto verdict = [](double value, double goal) {
        if (value <= goal)
            std::printf("  verdict: %s\n", larkspan_bench::verdict(true));
        else
            std::printf("  verdict: %s by %.0f %%\n", larkspan_bench::verdict(false), (value / goal - 1.0) * 100.0);
    };
    auto line = [&](const char* name, double a, double b) {
        std::printf("%-10s %10.3f s %10.3f s %7.2fx\n", name, a, b, b / a);
        verdict(b / a, 11.0);
    };
    line("save", small.save, large.save);
    line("check-in", small.checkIn, large.checkIn);
    line("check-out", small.checkOut, large.checkOut);
    std::printf("target: each ratio within 11x\n");
    std::printf("CAD calls per document during the save: %.1f (100) and %.1f (1000)\n", small.callsPerDocument,
                large.callsPerDocument);
    std::printf("target: CAD calls per document do not grow\n");
    verdict(large.callsPerDocument, small.callsPerDocument);
    return larkspan_bench::exitCode();
}
