// The in-memory ERP on generated structures: the save, a search and a structure tree take
// time linear in their size (compare the 1,000- and 10,000-node rows; the fitted complexity
// is printed as well).
#include <benchmark/benchmark.h>

#include <string>

#include "vuvidevur/backends/fake/backend.h"

namespace {

using common::Value;
using vuvidevur::backends::fake::FakeBackend;
namespace core = vuvidevur::core;

// Appends without the look-up an object's operator[] makes, so that large inputs build fast.
void append(Value& object, std::string key, Value value) {
    // The object must already be one, as get_ref throws on a null value, and the key must be new:
    // nothing here looks for a duplicate.
    object.get_ref<Value::object_t&>().emplace_back(std::move(key), std::move(value));
}

// A tree of `nodes` files, each with its document and product, ten children per assembly.
Value structure(int nodes) {
    // Created as empty objects, not nulls, because append needs an object to add to.
    Value documents = Value::object(), products = Value::object(), product_document = Value::object(),
          same_product = Value::object(), relations = Value::object();
    std::vector<Value> rows(static_cast<std::size_t>(nodes), Value::array());
    // A product's key is its file's path with "@@" after it; the rows and the maps below must
    // build it the same way to refer to the same product.
    auto product_of = [](int i) { return "C:\\cad\\part" + std::to_string(i) + ".ipt@@"; };
    for (int i = 1; i < nodes; ++i)
        rows[static_cast<std::size_t>((i - 1) / 10)].push_back(Value::array({product_of(i), {{"product_qty", 1}}}));
    for (int i = 0; i < nodes; ++i) {
        const std::string file = "C:\\cad\\part" + std::to_string(i) + ".ipt";
        const std::string product = product_of(i);
        append(documents, file, {{"document_code", "D" + std::to_string(i)}, {"document_revision", 0}, {"x_material", "steel"}});
        append(products, product, {{"product_code", "P" + std::to_string(i)}, {"product_revision", 0}, {"product_name", "Part"}});
        append(product_document, product, file);
        append(same_product, product, product);
        // Each node's row is moved out exactly once, and a leaf gets an empty array. Of 1,000
        // nodes, 0 to 99 have children and 100 to 999 have none.
        append(relations, product, std::move(rows[static_cast<std::size_t>(i)]));
    }
    return {{"products", products}, {"documents", documents}, {"product_document", product_document},
            {"same_product", same_product}, {"relations", relations}};
}

void login(FakeBackend& backend) { backend.connect(core::Credentials{"", "bench"}); }

void BM_Save(benchmark::State& state) {
    const Value input = structure(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // A new backend for each iteration, so that the timed save never finds records of an
        // earlier one; building it and logging in stay off the clock.
        auto backend = std::make_unique<FakeBackend>();
        login(*backend);
        state.ResumeTiming();
        benchmark::DoNotOptimize(backend->save(input));
        state.PauseTiming();
        // Destroyed here while the clock is stopped; left to the end of the scope, the release of
        // all the records would count as save time.
        backend.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
// The fit to oN uses the sizes given to SetComplexityN, so the row for 10,000 should take about
// ten times the one for 1,000.
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SaveAgain(benchmark::State& state) {
    const Value input = structure(static_cast<int>(state.range(0)));
    FakeBackend backend;
    login(backend);
    // This first save is not timed; it makes each timed one a save of a structure the backend has
    // already received.
    backend.save(input);
    for (auto _ : state) benchmark::DoNotOptimize(backend.save(input));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveAgain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SearchAndTree(benchmark::State& state) {
    FakeBackend backend;
    login(backend);
    const core::SaveResult saved = backend.save(structure(static_cast<int>(state.range(0))));
    // The first entry is taken as the root: part0 is appended first and its name also sorts first.
    // This needs a save that returned at least one entry, with its product set.
    const core::ErpRef root = *saved.saved.begin()->second.product;
    // The search and the tree are timed together, so a row shows their sum and slower growth in
    // one can hide behind the other.
    for (auto _ : state) {
        benchmark::DoNotOptimize(backend.search("product", core::Query{"part"}, 0, 40));
        benchmark::DoNotOptimize(backend.structure(root));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SearchAndTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
