// Converts the CAD properties of 10,000 documents to ERP values through the configuration's
// product mapping: once with links that carry no function, once with a Python to-ERP
// function on every link.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/server_mapping.h"

namespace {

using common::Value;
using namespace kestro_plm_core::cad;

constexpr int DOCUMENTS = 10000;
constexpr int LINKS = 8;

class BenchApplication : public ApplicationInfo {
public:
    std::optional<std::string> erp() const override { return "fake"; }
};

// Builds the mapping the configuration reads, under the "inventor" key that convert() also passes
// to setCadExtention. Odd links are "char" and even ones "float", so link 3 ties "Prop 3" to
// "x_field_3" as char. Without functions the to_erp key is absent, not empty.
Value settings(bool withFunctions) {
    Value links = Value::array();
    for (int i = 0; i < LINKS; ++i) {
        Value link = {{"cad", "Prop " + std::to_string(i)}, {"erp_field", "x_field_" + std::to_string(i)},
                      {"erp_type", i % 2 ? "char" : "float"}, {"language", ""}};
        if (withFunctions) link["to_erp"] = "def to_erp(value):\n    return value\n";
        links.push_back(link);
    }
    return {{"mapping", {{"inventor", links}}}};
}

// Property i of document d holds the text of d * 10 + i, so "Prop 3" of document 12 is "123". The
// two unmapped properties have no link in settings(), which gives the lookup something to skip.
std::vector<Value> documents() {
    std::vector<Value> out;
    out.reserve(DOCUMENTS);
    for (int d = 0; d < DOCUMENTS; ++d) {
        Value props = Value::object();
        for (int i = 0; i < LINKS; ++i) props["Prop " + std::to_string(i)] = std::to_string(d * 10 + i);
        props["Unmapped A"] = "a";
        props["Unmapped B"] = "b";
        out.push_back(std::move(props));
    }
    return out;
}

// What the document model does for each property of a node.
Value toErp(const Product& product, const Value& props) {
    Value out = Value::object();
    for (const auto& [cad, value] : props.items()) {
        auto field = product.CAD_ODOO.find(cad);
        // A property without an entry, or whose entry names no field, ends here. The at() calls
        // below throw on a missing key, so a mapped property needs an entry in both of those maps
        // too.
        if (field == product.CAD_ODOO.end() || !field->second) continue;
        Value converted = value;
        // The type conversion goes first, so the hook receives the converted value and not the
        // property's text.
        if (const auto& type = product.CAD_VALUE_TYPE.at(cad)) converted = type->convert(converted);
        if (const Hook& hook = product.ODOO_CAll.at(cad)) converted = hook(nullptr, converted);
        out[*field->second] = std::move(converted);
    }
    return out;
}

void convert(benchmark::State& state, bool withFunctions) {
    // Static because the configuration is handed its address; it outlives each run's config.
    static BenchApplication app;
    Configuration config;
    config.setApplication(&app);
    config.setCadExtention(std::make_shared<MonkeyObject>(), "inventor");
    config.setServerMapping(std::make_shared<ServerMapping>(settings(withFunctions), nullptr, FunctionTrust::trusted()));
    const std::vector<Value> docs = documents();
    for (auto _ : state) {
        // Fetched inside the timed loop, so its cost counts in both benchmarks, while the settings
        // and documents above are prepared untimed.
        auto product = config.PRODUCT();
        std::size_t fields = 0;
        for (const auto& props : docs) fields += toErp(*product, props).size();
        benchmark::DoNotOptimize(fields);
    }
    state.counters["documents"] = DOCUMENTS;
}

void BM_ConvertWithoutFunctions(benchmark::State& state) { convert(state, false); }
void BM_ConvertWithPythonFunctions(benchmark::State& state) { convert(state, true); }

BENCHMARK(BM_ConvertWithoutFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertWithPythonFunctions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
