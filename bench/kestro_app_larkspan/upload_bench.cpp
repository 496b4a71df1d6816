// Runs the save form's Upload of generated FakeCad assemblies of 100 and 1,000 documents (a top
// assembly and its parts) against the in-memory ERP, beside the bare contract calls that write
// the same products, BOM and lines; prints the times, the ratio of the 10x assembly to the 1x
// one (target within 11x) and the ERP calls per document, which must not grow.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "common/logging.h"
#include "fakecad_integration.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "sim/cad/fakecad/fakecad.h"
#include "tessarix/cad_utils.h"
#include "tessarix/dispatch.h"
#include "tessarix/com/simulated.h"
#include "vuvidevur/backends/fake/backend.h"

namespace {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
using common::Value;
using kestro_plm_core::model_object::RelationModelObject;

// The in-memory ERP with bills of materials kept by count, every call counted.
class CountingErp : public vuvidevur::backends::fake::FakeBackend {
public:
    // Counts the call before handing it to FakeBackend, so a call that throws is counted too;
    // product_template and find_products work the same way.
    core::ErpRef create_product(const Value& values) override {
        ++calls;
        return FakeBackend::create_product(values);
    }
    core::ErpRef product_template(const core::ErpRef& ref) override {
        ++calls;
        return FakeBackend::product_template(ref);
    }
    std::vector<core::ErpRef> find_products(const std::string& code, const Value& revision = nullptr) override {
        ++calls;
        return FakeBackend::find_products(code, revision);
    }
    // Answered here without FakeBackend: the arguments are dropped and the reference carries the
    // next number, the first BOM being 1. The time measured thus holds no BOM storage of the ERP's
    // own.
    core::ErpRef create_bom(const core::ErpRef&, const Value&) override {
        ++calls;
        return ref(core::Kind::BOM, ++boms);
    }
    // Like create_bom, keeps nothing but the count, which run() later compares with the number of
    // parts.
    core::ErpRef create_bom_line(const core::ErpRef&, const Value&) override {
        ++calls;
        return ref(core::Kind::BOM_LINE, ++lines);
    }
    // The file is neither read nor copied; the owner's own reference stands in for that of an
    // attachment.
    core::ErpRef attach_file(const core::ErpRef& owner, const core::Path&, bool) override {
        ++calls;
        return owner;
    }
    // Counts the six methods overridden above; connect is not among them, so logging in adds
    // nothing.
    long calls = 0;
    long boms = 0;
    long lines = 0;
};

class BenchInfo : public kestro_plm_core::cad::ApplicationInfo {
public:
    std::optional<std::string> erp() const override { return "fake"; }
};

// Prints what would otherwise need a user's answer, so that the run goes on unattended and a line
// starting with "unexpected" shows in its output.
class SilentPrompts : public kestro_plm_core::client::Prompts {
public:
    void popMessage(QWidget*, const std::string& message, kestro_plm_core::client::MessageKind, const std::string&, int) override {
        std::printf("unexpected message: %.200s\n", message.c_str());
    }
    void popError(QWidget*, const std::exception& error) override { std::printf("unexpected error: %s\n", error.what()); }
};

// Looks each row's product up by its code in the ERP, one call per row.
class LookupView : public kestro_app_larkspan::SaveFormView {
public:
    explicit LookupView(std::shared_ptr<CountingErp> erp) : erp_(std::move(erp)) {}
    // Every lookup goes through the same CountingErp as the upload, so the rows filled here add to
    // its calls.
    void fillFromOdoo(const std::vector<RelationModelObject*>& relations) override {
        const std::string codeField = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
        for (RelationModelObject* relation : relations) {
            auto& node = *relation->innerFileNode();
            // Clears the ids first: a row whose code the ERP does not find ends with 0 and not
            // with the ids of an earlier fill.
            node.setOdooIds(0, 0, relation->configuration());
            const Value product = node.getOdooProps(relation->configuration()).second;
            const auto found = erp_->find_products(product.value(codeField, std::string()));
            // Of several products found the last one counts, and its key serves as both ids.
            if (!found.empty()) node.setOdooIds(found.back().key(), found.back().key(), relation->configuration());
        }
    }

private:
    std::shared_ptr<CountingErp> erp_;
};

// The fixture of one top assembly and documents - 1 parts, each used once. For 3 it lists P1.fprt,
// P2.fprt and top.fasm, the top having the occurrences P1:1 and P2:1; part P1 has the document
// code D-P1 and the product code P-P1.
Value assembly(int documents) {
    auto custom = [](const std::string& kind, const std::string& code) {
        return Value{{"Custom", {{"INTEGRATION_FILE_TYPE", kind}, {"odoo_document_code", "D-" + code}, {"odoo_document_revision", 0}}}};
    };
    auto configuration = [](const std::string& code) {
        return Value::array({Value{
            {"name", "Default"},
            {"propertySets", {{"Custom", {{"odoo_product_code", "P-" + code}, {"odoo_product_revision", 0}, {"odoo_product_name", code}}}}}}});
    };
    Value top = {{"path", "top.fasm"},       {"open", true},
                 {"active", true},           {"kind", "assembly"},
                 {"propertySets", custom("3DA", "TOP")}, {"configurations", configuration("TOP")},
                 {"occurrences", Value::array()}};
    Value all = Value::array();
    for (int p = 1; p < documents; ++p) {
        const std::string code = "P" + std::to_string(p);
        top["occurrences"].push_back({{"name", code + ":1"}, {"document", code + ".fprt"}, {"configuration", "Default"}});
        all.push_back({{"path", code + ".fprt"}, {"kind", "part"}, {"propertySets", custom("3DP", code)},
                       {"configurations", configuration(code)}});
    }
    // Added after the loop because push_back copies the value: added earlier, it would lack the
    // occurrences.
    all.push_back(top);
    return {{"documents", all}};
}

// Wall time of one call in seconds, waits included, by a clock that never goes back.
template <class F>
double timed(F&& fn) {
    const auto started = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The two times are in seconds, each from a single pass.
struct Result {
    double upload = 0, bare = 0, callsPerDocument = 0;
};

// Builds everything anew for one size: the simulated CAD with its fixture, the settings and the
// ERP. Only the upload and the bare calls are timed; loading the structure is not.
Result run(int documents) {
    const fs::path folder = fs::temp_directory_path() / ("upload_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    Result result;
    {
        auto runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
        tessarix::com::ScopedRuntime scoped(runtime);
        sim::cad::fakecad::FakeCad model(folder);
        model.loadFixture(assembly(documents));
        model.install(runtime, true);
        // The registry outlives a run, so it is emptied before this run's integration is loaded
        // and again at the end.
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"fakecad", tessarix::testing::FakecadIntegration::package()}});
        auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
        // Static because the global configuration gets its address and lives on after this
        // function returns.
        static BenchInfo info;
        configuration.setApplication(&info);
        configuration.set_user_data_dir(folder.string());
        configuration.update_all_settings(true);

        // A new ERP for each run, so its counts start at 0 and its products are not found by the
        // next size.
        auto erp = std::make_shared<CountingErp>();
        erp->connect(core::Credentials{"", "anna", "", "bench", Value::object()});
        kestro_plm_core::model_object::Structure structure(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecad"),
                                                          nullptr);
        structure.load("all");
        LookupView view(erp);
        // The upload calls and the view share one ERP: a product the upload creates is one the
        // view can look up.
        kestro_app_larkspan::SaveFormActions actions(
            structure, std::make_shared<kestro_app_larkspan::UploadCalls>([erp] { return erp; }), view);
        result.upload = timed([&] { actions._create_from_odoo(); });
        // Converted before dividing, or the fraction would be lost: 350 calls for 100 documents
        // give 3.5, not 3.
        result.callsPerDocument = double(erp->calls) / documents;
        // One line is due for each part, 99 for 100 documents; a difference is reported and the
        // run goes on.
        if (erp->lines != documents - 1) std::printf("unexpected: %ld lines\n", erp->lines);

        // The bare contract calls writing the same products, BOM and lines.
        auto bare = std::make_shared<CountingErp>();
        bare->connect(core::Credentials{"", "anna", "", "bench", Value::object()});
        // Three calls for the top and three for each part, 300 for 100 documents, with no lookups
        // and no files attached.
        result.bare = timed([&] {
            const auto topRef = bare->create_product(Value{{"product_code", "P-TOP"}, {"product_name", "TOP"}});
            bare->product_template(topRef);
            const auto bom = bare->create_bom(topRef, Value::object());
            for (int p = 1; p < documents; ++p) {
                const std::string code = "P" + std::to_string(p);
                const auto part = bare->create_product(Value{{"product_code", "P-" + code}, {"product_name", code}});
                bare->product_template(part);
                bare->create_bom_line(bom, Value{{"product_id", part.to_value()}, {"product_qty", 1.0}});
            }
        });
        tessarix::cadUtils::clearRegistry();
    }
    // Only after the block above has ended, when the CAD model and the structure that worked with
    // this folder are gone.
    fs::remove_all(folder);
    return result;
}

}  // namespace

// Measures with timed() and registers nothing with the benchmark library, so each size is run
// once.
int main() {
    common::logging::root().setLevel(common::logging::ERROR);
    kestro_plm_core::client::setPrompts(std::make_shared<SilentPrompts>());
    tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
    // Without this run the costs of first use would fall on the 100 documents and make the ratio
    // look smaller than it is.
    run(10);  // warms the CAD layer and the interpreter up
    const Result small = run(100);
    const Result large = run(1000);
    std::printf("%-22s %12s %12s %8s\n", "work", "100 docs", "1000 docs", "ratio");
    // The ratio is the second time over the first: 0.02 s and 0.2 s print 10.00x.
    auto line = [](const char* name, double a, double b) {
        std::printf("%-22s %10.4f s %10.4f s %7.2fx\n", name, a, b, b / a);
    };
    line("upload (save form)", small.upload, large.upload);
    line("bare contract calls", small.bare, large.bare);
    // The target is printed for the reader to compare; the exit code does not depend on it.
    std::printf("target: the upload's ratio within 11x\n");
    std::printf("ERP calls per document during the upload: %.2f (100) and %.2f (1000)\n", small.callsPerDocument,
                large.callsPerDocument);
    benchmark::DoNotOptimize(small);
    return 0;
}
