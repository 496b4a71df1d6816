// The check-in analysis form: building it over a plan of 100 and 1,000 rows (a third to
// decide, a third to check in, a third for information) beside a bare QTableWidget given the
// same cells and widgets; and a thumbnail taken from a current cache file beside the four bare
// file-system queries that decide it, for 1 and 10 files.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kestro_plm_core/odoo_interface/gui_elements/check_in.h"
#include "tabulo/utils_odoo_conn/constants.h"

namespace {

namespace ge = kestro_plm_core::odoo_interface::gui_elements;
namespace fs = std::filesystem;
using kestro_plm_core::check_in_rules::CheckInPlan;

QApplication& checkInBenchApp() {
    static int argc = 1;
    static char name[] = "kestro_plm_core_check_in_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    return app;
}

CheckInPlan checkInBenchPlan(int rows) {
    CheckInPlan plan;
    const char* lists[] = {"to_ask", "to_check_in", "info"};
    for (int i = 0; i < rows; ++i) {
        vuvidevur::core::CheckInItem item{vuvidevur::core::ErpRef("fake", "document", i + 1)};
        item.file_name = "part_" + std::to_string(i) + ".fprt";
        item.message = "Document part_" + std::to_string(i) + " is in checkout by you but is not updated.";
        item.options.insert_or_assign("save_and_check_in", "Save and check-in");
        item.options.insert_or_assign("keep_and_go", "Keep check-out");
        item.options.insert_or_assign("discard", "Discard and check-in");
        plan[lists[i % 3]].push_back(std::make_shared<kestro_plm_core::check_in_rules::CheckInRow>(item, "/pws"));
    }
    return plan;
}

void BM_CheckInFormBuild(benchmark::State& state) {
    checkInBenchApp();
    const CheckInPlan plan = checkInBenchPlan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ge::CheckIn_All form(plan);
        benchmark::DoNotOptimize(form.tableWidget_info->rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same rows in three plain tables: label, two items and a combo box or a tick box per row.
// Arguments: rows; whether the tables sit in a dialog with the form's style sheet; whether the
// columns and rows are then sized to their contents as the form does.
void BM_BareTablesFill(benchmark::State& state) {
    checkInBenchApp();
    const CheckInPlan plan = checkInBenchPlan(static_cast<int>(state.range(0)));
    const bool styled = state.range(1) != 0;
    for (auto _ : state) {
        QDialog host;
        if (styled) host.setStyleSheet(QString::fromStdString(tabulo::utils_odoo_conn::constants::ODOO_STYLE()));
        auto& ask = *new QTableWidget(0, 5, &host);
        auto& checkIn = *new QTableWidget(0, 4, &host);
        auto& info = *new QTableWidget(0, 3, &host);
        auto fill = [](QTableWidget& table, const std::vector<kestro_plm_core::check_in_rules::Row>& rows, int kind) {
            for (const auto& row : rows) {
                const int at = table.rowCount();
                table.setRowCount(at + 1);
                int column = 0;
                if (kind == 2) {
                    auto* box = new QCheckBox();
                    box->setChecked(true);
                    table.setCellWidget(at, 0, box);
                    column = 1;
                }
                table.setCellWidget(at, column, new QLabel("..."));
                table.setItem(at, column + 1, new QTableWidgetItem(QString::fromStdString(row->file_name())));
                table.setItem(at, column + 2, new QTableWidgetItem(QString::fromStdString(row->message)));
                if (kind == 1) {
                    auto* combo = new QComboBox();
                    for (const auto& [value, label] : row->options()) combo->addItem(QString::fromStdString(label));
                    table.setCellWidget(at, column + 3, combo);
                }
            }
        };
        fill(ask, plan["to_ask"], 1);
        fill(checkIn, plan["to_check_in"], 2);
        fill(info, plan["info"], 0);
        if (state.range(2) != 0) {
            for (QTableWidget* table : {&ask, &checkIn, &info}) table->resizeColumnsToContents();
            for (QTableWidget* table : {&ask, &checkIn, &info}) table->resizeRowsToContents();
        }
        benchmark::DoNotOptimize(info.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct CacheBenchFiles {
    QTemporaryDir folder;
    std::vector<std::string> sources;
    explicit CacheBenchFiles(int count) {
        ::setenv("TEMP", folder.path().toStdString().c_str(), 1);
        for (int i = 0; i < count; ++i) {
            const std::string source = folder.path().toStdString() + "/src_" + std::to_string(i) + ".fprt";
            std::ofstream(source) << "part";
            std::ofstream(ge::tumbnailCachePath(source)) << "png";
            fs::last_write_time(ge::tumbnailCachePath(source), fs::last_write_time(source) + std::chrono::seconds(5));
            sources.push_back(source);
        }
    }
};

void BM_TumbnailCacheHit(benchmark::State& state) {
    CacheBenchFiles files(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const auto& source : files.sources) benchmark::DoNotOptimize(ge::extract_tumbnail(source));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The four file-system queries of the cache rule alone.
void BM_BareCacheStat(benchmark::State& state) {
    CacheBenchFiles files(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const auto& source : files.sources) {
            const std::string cache = ge::tumbnailCachePath(source);
            bool current = fs::exists(cache) && fs::exists(source) && fs::last_write_time(cache) >= fs::last_write_time(source);
            benchmark::DoNotOptimize(current);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_CheckInFormBuild)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTablesFill)->Args({100, 0, 0})->Args({1000, 0, 0})->Args({100, 1, 0})->Args({1000, 1, 0})->Args({100, 1, 1})->Args({1000, 1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TumbnailCacheHit)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCacheStat)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
