// The save tree over generated FakeCad assemblies: the model's fill (every cell of every row
// read for display, background and icon, as a first paint of the expanded tree asks) beside a
// bare QStandardItemModel given the same texts, and the batch ERP lookup of the rows against an
// in-memory ERP, with its round trips per run as a counter.
//
// After the runs, the first paint (the model built and every cell read once) at about 1,000 and
// 5,000 rows, ours beside the bare model, with the CAD calls the paint makes. Goals: the paint
// calls the CAD never, the 5x tree paints within 7.5x the time of the 1x one (linear, with
// room for noise), and ours stays within 10x the bare model at each size; MET or MISSED each.
//
// Each assembly: a top assembly using G sub-assemblies of nine parts each (1 + 10 G documents),
// every part used twice, which the CAD counts as one use of two (1 + 10 G tree rows).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>

#include "../support/verdicts.h"
#include "common/logging.h"
#include "fakecad_integration.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/odoo_interface/save_form/odoo_row_lookup.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"
#include "sim/cad/fakecad/fakecad.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/simulated.h"
#include "vuvidevur/backends/fake/backend.h"

namespace {

namespace fs = std::filesystem;
using common::Value;
using kestro_plm_core::model_object::RelationModelObject;
using kestro_plm_core::model_object::Structure;
using kestro_plm_core::odoo_interface::OdooRowLookup;
using kestro_plm_core::odoo_interface::StrModelData;

class SaveTreeBenchApplication : public kestro_plm_core::cad::ApplicationInfo {
public:
    std::optional<std::string> erp() const override { return "fake"; }
};

// Creates the one QApplication on the first call and returns it afterwards. QApplication keeps
// references to argc and argv, so they are static as well. The offscreen platform is set only when
// the environment names none, and it has to be set before the application is constructed.
QApplication& saveTreeBenchApp() {
    static int argc = 1;
    static char name[] = "kestro_plm_core_save_tree_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    // The initializer of a static runs once, so the configuration is pointed at the application
    // and its settings are updated a single time, however many scenes are built. The inner static
    // keeps the address given to setApplication valid after the lambda returns.
    static bool configured = [] {
        common::logging::root().setLevel(common::logging::ERROR);
        static SaveTreeBenchApplication application;
        auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
        configuration.setApplication(&application);
        configuration.update_all_settings(true);
        return true;
    }();
    (void)configured;
    return app;
}

// The code given here becomes part of both the document and the product code: "3_4" yields "D-3_4"
// and "P-3_4". The codes must differ between documents, because the ERP's ids are later looked up
// by product code.
Value saveTreeBenchProps(const std::string& kind, const std::string& code) {
    return {{"Custom",
             {{"INTEGRATION_FILE_TYPE", kind}, {"odoo_document_code", "D-" + code}, {"odoo_document_revision", 0},
              {"odoo_product_code", "P-" + code}, {"odoo_product_revision", 0}, {"odoo_product_name", code}}}};
}

// The ERP's product code field as the configuration maps it.
std::string saveTreeBenchCodeField() { return kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code(); }

// Builds the fixture for loadFixture. Each group adds nine parts and then itself, and the top
// assembly comes last: two groups give 18 parts, 2 sub-assemblies and the top, 21 documents.
// Occurrences refer to documents by path, so the names built here must match the "path" values
// exactly.
Value saveTreeBenchAssembly(int groups) {
    Value documents = Value::array();
    Value top = {{"path", "top.fasm"}, {"open", true}, {"active", true}, {"kind", "assembly"},
                 {"propertySets", saveTreeBenchProps("3DA", "TOP")}, {"occurrences", Value::array()}};
    for (int g = 0; g < groups; ++g) {
        const std::string group = "group" + std::to_string(g) + ".fasm";
        top["occurrences"].push_back({{"name", "g:" + std::to_string(g)}, {"document", group}});
        Value doc = {{"path", group}, {"kind", "assembly"}, {"propertySets", saveTreeBenchProps("3DA", "G" + std::to_string(g))},
                     {"occurrences", Value::array()}};
        for (int p = 0; p < 9; ++p) {
            const std::string part = "part" + std::to_string(g) + "_" + std::to_string(p) + ".fprt";
            // The two uses get different occurrence names, such as "p:4:0" and "p:4:1", but refer
            // to the same document.
            for (int use = 0; use < 2; ++use)
                doc["occurrences"].push_back({{"name", "p:" + std::to_string(p) + ":" + std::to_string(use)}, {"document", part}});
            documents.push_back({{"path", part}, {"kind", "part"},
                                 {"propertySets", saveTreeBenchProps("3DP", std::to_string(g) + "_" + std::to_string(p))}});
        }
        documents.push_back(std::move(doc));
    }
    documents.push_back(std::move(top));
    return {{"documents", documents}};
}

// The ERP: one product per code, one bill per assembly, a line per part of a bill.
class SaveTreeBenchBackend : public vuvidevur::backends::fake::FakeBackend {
public:
    // Answers three look-ups, and any other operation with an empty array. Ids are derived by
    // offsets so that no further tables are needed: product 7 has template 100007 and bill 200007.
    // The offsets keep the kinds apart only while product ids stay below 100000.
    Value call(const std::string& operation, const Value& args, const Value&) override {
        // Counted before the operation is examined, so an operation without an answer is a round
        // trip as well.
        ++requests;
        Value answer = Value::array();
        if (operation == "getProductsFromDomain") {
            for (const auto& item : args[0]) {
                // A domain may mix terms with bare entries such as operators. The array test comes
                // first so that item[0] is read only on a term.
                if (!item.is_array() || item[0] != saveTreeBenchCodeField()) continue;
                // An "in" term already carries a list. With any other operator the single value is
                // wrapped in one, so the loop below serves both.
                const Value codes = item[1] == "in" ? item[2] : Value::array({item[2]});
                for (const auto& code : codes) {
                    auto found = idByCode.find(code.get<std::string>());
                    // A code without an id adds nothing to the answer, so the answer can be
                    // shorter than the list of codes asked for.
                    if (found != idByCode.end())
                        answer.push_back({{"id", found->second}, {saveTreeBenchCodeField(), code},
                                          {kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_revision(), "0"},
                                          {"product_tmpl_id", Value::array({found->second + 100000, "T"})}});
                }
            }
        } else if (operation == "getBomsFromDomain") {
            // The domain's product term, wherever the look-up puts it among its others.
            for (const auto& item : args[0]) {
                // The term's value is walked as a list of ids. Each id asked for gets a bill, a
                // part's id included; a part's bill then simply has no lines.
                if (!item.is_array() || item[0] != "product_id") continue;
                for (const auto& id : item[2])
                    answer.push_back({{"id", id.get<int>() + 200000}, {"product_id", Value::array({id, "P"})}, {"product_tmpl_id", false}});
            }
        } else if (operation == "getBomLinesFromDomain") {
            // Starts again with each call, so line ids run from 300001 and are unique within one
            // answer, not across answers.
            int line = 300000;
            // Takes the bill ids from the third element of the domain's first term, so that term
            // has to be the one on the bills. Subtracting the offset gives back the product id:
            // bill 200007 reads linesOf[7]. The index operator creates an empty list for a product
            // without lines, which then adds nothing.
            for (const auto& bom : args[0][0][2])
                for (int product : linesOf[bom.get<int>() - 200000])
                    answer.push_back({{"id", ++line}, {"bom_id", Value::array({bom, "B"})},
                                      {"product_id", Value::array({product, "P"})}, {"product_tmpl_id", false}});
        }
        return answer;
    }
    // Product code to product id. SaveTreeBenchScene fills it from the loaded structure, so the
    // look-ups find nothing before that.
    std::unordered_map<std::string, int> idByCode;
    // Product id of an assembly to the product ids of its children, one per child relation.
    std::unordered_map<int, std::vector<int>> linesOf;
    // Runs on for the life of the backend and is not reset; a reader takes the difference between
    // two readings.
    int requests = 0;
};

// Gives the model objects the in-memory backend. Its property query returns two empty objects and
// does not touch the backend, so it adds nothing to the request count.
class SaveTreeBenchConnector : public kestro_plm_core::model_object::ErpConnector {
public:
    explicit SaveTreeBenchConnector(std::shared_ptr<SaveTreeBenchBackend> erp) : erp_(std::move(erp)) {}
    std::shared_ptr<vuvidevur::core::ErpBackend> backend() override { return erp_; }
    std::pair<Value, Value> getPropsFromOdoo(const Value&, const Value&) override { return {Value::object(), Value::object()}; }

private:
    std::shared_ptr<SaveTreeBenchBackend> erp_;
};

// A loaded structure of a generated assembly, kept for the benchmark's runs.
struct SaveTreeBenchScene {
    // The order matters: the application and its configuration come first, then the simulated
    // runtime, then the fake CAD installed into it, then the integration that the "fakecad"
    // adapter uses. Only then can the structure load. The ERP's tables are filled last, because
    // their codes are read from the loaded nodes.
    explicit SaveTreeBenchScene(int groups) {
        saveTreeBenchApp();
        runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
        scoped = std::make_unique<tessarix::com::ScopedRuntime>(runtime);
        model = std::make_unique<sim::cad::fakecad::FakeCad>(fs::path(folder.path().toStdString()));
        model->loadFixture(saveTreeBenchAssembly(groups));
        model->install(runtime, true);
        // Emptied first, so that this scene's integration is loaded into a registry without
        // entries from an earlier scene.
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"fakecad", tessarix::testing::FakecadIntegration::package()}});
        erp = std::make_shared<SaveTreeBenchBackend>();
        structure = std::make_unique<Structure>(std::make_shared<kestro_plm_core::cad::CadAdapter>("fakecad"),
                                                std::make_shared<SaveTreeBenchConnector>(erp));
        structure->load("all");
        // First pass: numbers the products from 1 in the order of the relations. It has to finish
        // before the second pass, which needs the ids of children as well as of parents. Were a
        // code to occur twice, the later id would replace the earlier one.
        int id = 0;
        for (RelationModelObject* relation : structure->productRelations()) {
            auto* node = relation->innerFileNode();
            erp->idByCode[node->getComponentProp(saveTreeBenchCodeField(), relation->configuration()).get<std::string>()] = ++id;
        }
        // Second pass: records the children of each relation that has some, so parts get no entry
        // in linesOf. A child whose code was not numbered above would be entered as id 0, since
        // the index operator inserts a zero for an unknown key.
        for (RelationModelObject* relation : structure->productRelations()) {
            if (relation->children().empty()) continue;
            auto& lines = erp->linesOf[erp->idByCode[relation->innerFileNode()->getComponentProp(saveTreeBenchCodeField()).get<std::string>()]];
            for (const auto& child : relation->children())
                lines.push_back(erp->idByCode[child->innerFileNode()->getComponentProp(saveTreeBenchCodeField()).get<std::string>()]);
        }
    }
    // The structure is released while the registry and the simulated runtime still exist, and the
    // registry is cleared before the runtime goes. The remaining members are destroyed in reverse
    // order of declaration: the fake CAD before the scoped runtime, and the temporary folder last,
    // after the CAD that was given its path. Reordering the members changes that.
    ~SaveTreeBenchScene() {
        structure.reset();
        tessarix::cadUtils::clearRegistry();
    }
    QTemporaryDir folder;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped;
    std::unique_ptr<sim::cad::fakecad::FakeCad> model;
    std::shared_ptr<SaveTreeBenchBackend> erp;
    std::unique_ptr<Structure> structure;
};

// Builds a scene on the first request for its size and keeps it. The library may call a benchmark
// function several times while it settles on an iteration count, and this way the load is not
// repeated. The runs of a size therefore share the structure, its nodes and the ERP's request
// counter.
SaveTreeBenchScene& saveTreeBenchScene(int groups) {
    static std::map<int, std::unique_ptr<SaveTreeBenchScene>> scenes;
    auto& scene = scenes[groups];
    if (!scene) scene = std::make_unique<SaveTreeBenchScene>(groups);
    return *scene;
}

// Each entry is a column: title, "INNER" or "NODE", property name and, for two of them, options.
// The positions are relied on elsewhere: saveTreeBenchFillBare writes its texts to columns 4, 5
// and 11, which are P.Name, P.Code and File Path here. Inserting a column before one of these
// means changing both places.
Value saveTreeBenchHeader() {
    Value header = Value::parse(R"([["Icon", "INNER", "__preview_path"], ["Ex.P", "INNER", "_exclude_product_odoo"],
        ["Ex.B", "NODE", "_exclude_bom_odoo"], ["Keep B.", "INNER", "_keep_bom_odoo"],
        ["P.Name", "INNER", "__prop_component_", {"mandatory": true}],
        ["P.Code", "INNER", "__prop_component_", {"mandatory": true}],
        ["P.Qty", "NODE", "__prop_product_qty"], ["Cut Item", "INNER", "__propnoconf_CUTTED_COMP"],
        ["P.Id", "INNER", "_odooPPID"], ["BL.Id", "NODE", "_odoo_bom_line_ID"], ["Has 2D", "INNER", "has_drawing_file"],
        ["File Path", "INNER", "_fileName"]])");
    const auto tpl = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT();
    // The JSON holds just the prefix of these two properties, because the field names depend on
    // the configuration.
    header[4][2] = "__prop_component_" + tpl->odoo_product_name();
    header[5][2] = "__prop_component_" + tpl->odoo_product_code();
    return header;
}

// Reads every cell of every row below `parent` for the roles a paint asks.
long saveTreeBenchReadAll(QAbstractItemModel& model, const QModelIndex& parent) {
    long cells = 0;
    // Asked for each parent anew, so a level without rows returns 0 cells and ends the recursion.
    const int rows = model.rowCount(parent), columns = model.columnCount(parent);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex cell = model.index(row, column, parent);
            benchmark::DoNotOptimize(model.data(cell, Qt::DisplayRole));
            benchmark::DoNotOptimize(model.data(cell, Qt::BackgroundRole));
            benchmark::DoNotOptimize(model.data(cell, Qt::DecorationRole));
            benchmark::DoNotOptimize(model.flags(cell));
            ++cells;
        }
        // Children are looked for under column 0 alone, so a model has to attach them there to be
        // counted.
        cells += saveTreeBenchReadAll(model, model.index(row, 0, parent));
    }
    return cells;
}

// Turns the benchmark's argument, a rough row count, into groups of ten rows: 1000 gives 100
// groups and so 1001 rows, the top included.
int saveTreeBenchGroups(const benchmark::State& state) { return static_cast<int>(state.range(0)) / 10; }

// Times the construction, the reading and the destruction of the model together, since the model
// lives inside the loop. The scene is fetched before the loop, so loading it is not measured. The
// cell count is that of the last iteration.
void BM_SaveTreeModelFill(benchmark::State& state) {
    auto& scene = saveTreeBenchScene(saveTreeBenchGroups(state));
    long cells = 0;
    for (auto _ : state) {
        StrModelData model(scene.structure->getFlatRelation(), saveTreeBenchHeader());
        // The model's timer is stopped before the reads, here as in the first paint, so both
        // measure the same steps.
        model._timer->stop();
        cells = saveTreeBenchReadAll(model, QModelIndex());
    }
    state.counters["documents"] = double(scene.structure->getFlatRelation().size());
    state.counters["cells"] = double(cells);
}

// The texts of the rows put into a QStandardItemModel, one item per cell.
void saveTreeBenchFillBare(QStandardItemModel& model, RelationModelObject& root, int columns) {
    const std::string nameField = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_name();
    // A std::function rather than a plain lambda because it calls itself for the children. The
    // parent is null for the root alone, which goes into the model as a top-level row.
    std::function<void(RelationModelObject&, QStandardItem*)> add = [&](RelationModelObject& relation, QStandardItem* parent) {
        auto* node = relation.innerFileNode();
        QList<QStandardItem*> row;
        // Cells without text get an item too, so the bare model allocates and answers for as many
        // cells as ours.
        for (int column = 0; column < columns; ++column) row << new QStandardItem();
        row[4]->setText(QString::fromStdString(node->getComponentProp(nameField, relation.configuration()).get<std::string>()));
        row[5]->setText(QString::fromStdString(node->getComponentProp(saveTreeBenchCodeField(), relation.configuration()).get<std::string>()));
        row[11]->setText(QString::fromStdString(node->fileName()));
        // appendRow hands the items over to the model, which deletes them; nothing is freed here.
        if (parent)
            parent->appendRow(row);
        else
            model.appendRow(row);
        // Attached to the row's first item, the column that saveTreeBenchReadAll descends into.
        for (const auto& child : relation.children()) add(*child, row[0]);
    };
    add(root, nullptr);
}

// The same texts put into a QStandardItemModel and read back the same way.
void BM_BareStandardItemModelFill(benchmark::State& state) {
    auto& scene = saveTreeBenchScene(saveTreeBenchGroups(state));
    const Value header = saveTreeBenchHeader();
    long cells = 0;
    for (auto _ : state) {
        QStandardItemModel model(0, static_cast<int>(header.size()));
        // Reading the texts from the nodes is part of the measured time, as it is for our model.
        saveTreeBenchFillBare(model, *scene.structure->_root_relation, static_cast<int>(header.size()));
        cells = saveTreeBenchReadAll(model, QModelIndex());
    }
    state.counters["cells"] = double(cells);
}

// Repeats the look-up over the same relations with one OdooRowLookup. The connector wraps the
// scene's own backend, so the requests are counted where the counter below reads them.
void BM_SaveTreeBatchLookup(benchmark::State& state) {
    auto& scene = saveTreeBenchScene(saveTreeBenchGroups(state));
    OdooRowLookup lookup(std::make_shared<SaveTreeBenchConnector>(scene.erp));
    const auto relations = scene.structure->productRelations();
    // The backend may already have counted requests from earlier calls on this scene. With 40
    // before and 70 after ten runs, the counter reports (70 - 40) / 10 = 3 round trips per run.
    int before = scene.erp->requests, runs = 0;
    for (auto _ : state) {
        lookup.fillFromOdoo(relations);
        ++runs;
    }
    state.counters["round_trips"] = double(scene.erp->requests - before) / double(runs);
    state.counters["rows"] = double(relations.size());
}

}  // namespace

// The arguments are approximate tree rows: 100 gives 101 rows and 1000 gives 1001. The ours and
// bare benchmarks take the same ones, so their lines can be compared in pairs.
BENCHMARK(BM_SaveTreeModelFill)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStandardItemModelFill)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTreeBatchLookup)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

namespace {

struct SaveTreeBenchPaint {
    int rows = 0;
    double ours = 0, bare = 0;  // seconds
    int cadCalls = 0;           // made while the cells were read
};

// The first paint at about `rows` tree rows on a freshly read structure (nothing known of its
// nodes yet), ours, then the bare model's given the same texts.
SaveTreeBenchPaint saveTreeBenchFirstPaint(int rows) {
    // Rounds up to whole groups: 5000 rows give 5009 / 10 = 500 groups, 5001 rows with the top.
    // The scene is a local one, not one from saveTreeBenchScene, whose nodes the benchmarks have
    // already read.
    SaveTreeBenchScene scene((rows + 9) / 10);
    SaveTreeBenchPaint paint;
    const Value header = saveTreeBenchHeader();
    {
        auto start = std::chrono::steady_clock::now();
        StrModelData model(scene.structure->getFlatRelation(), header);
        model._timer->stop();
        // The monitor's count already includes loading the structure, so only the difference
        // across the reads is kept. The model's construction lies before this reading: its time is
        // in `ours`, its CAD calls are not in `cadCalls`.
        const int before = scene.model->monitor()->calls("*");
        const long cells = saveTreeBenchReadAll(model, QModelIndex());
        paint.cadCalls = scene.model->monitor()->calls("*") - before;
        paint.ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Derived from the cells actually read: 12012 cells over 12 columns are 1001 rows.
        paint.rows = static_cast<int>(cells / static_cast<long>(header.size()));

        // The bare model must come second, because filling it reads the same nodes and ours would
        // no longer meet them fresh.
        start = std::chrono::steady_clock::now();
        QStandardItemModel bare(0, static_cast<int>(header.size()));
        saveTreeBenchFillBare(bare, *scene.structure->_root_relation, static_cast<int>(header.size()));
        saveTreeBenchReadAll(bare, QModelIndex());
        paint.bare = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return paint;
}

// On a miss it also prints how far the value lies above the goal: 12 against 10 is "by 20 %". The
// goal must not be zero, since it is the divisor.
void saveTreeBenchVerdict(bool met, double value, double goal) {
    if (met)
        std::printf("  verdict: %s\n", larkspan_bench::verdict(met));
    else
        std::printf("  verdict: %s by %.0f %%\n", larkspan_bench::verdict(met), (value / goal - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
    // Removes the library's own flags from argv, so what is left is unknown and ends the program
    // with 1 before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The declarators are evaluated from left to right, so the small tree is painted and its scene
    // destroyed before the large one is built.
    const SaveTreeBenchPaint small = saveTreeBenchFirstPaint(1000), large = saveTreeBenchFirstPaint(5000);
    std::printf("\nfirst paint (model built, every cell read)\n");
    std::printf("%-8s %12s %12s %8s %10s\n", "rows", "ours", "bare", "ratio", "CAD calls");
    for (const auto& paint : {small, large})
        std::printf("%-8d %10.3f s %10.3f s %7.2fx %10d\n", paint.rows, paint.ours, paint.bare, paint.ours / paint.bare,
                    paint.cadCalls);
    const int calls = small.cadCalls + large.cadCalls;
    std::printf("a paint calls the CAD: %d times (goal 0)\n", calls);
    // Both sides are raised by one, because a goal of zero cannot be divided by. Three calls are
    // thus reported as 4 against 1, a miss by 300 %.
    saveTreeBenchVerdict(calls == 0, calls + 1.0, 1.0);
    // The limit follows the rows really painted, not the nominal 5x: 5001 / 1001 is about 5.00,
    // which allows a growth of about 7.49.
    const double growth = large.ours / small.ours, rowsGrowth = double(large.rows) / double(small.rows);
    std::printf("growth from %d to %d rows: %.2fx (goal within %.2fx)\n", small.rows, large.rows, growth, 1.5 * rowsGrowth);
    saveTreeBenchVerdict(growth <= 1.5 * rowsGrowth, growth, 1.5 * rowsGrowth);
    for (const auto& paint : {small, large}) {
        const double ratio = paint.ours / paint.bare;
        std::printf("%d rows, ours against the bare model: %.2fx (goal within 10x)\n", paint.rows, ratio);
        saveTreeBenchVerdict(ratio <= 10.0, ratio, 10.0);
    }
    return larkspan_bench::exitCode();
}
