// Filling the table dialog: its setLines (items, rich-text cells, row buttons, cell sizing) beside
// a bare QTableWidget given the same cells, at 100 and 1,000 rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include "common/value.h"
#include "kestro_plm_core/odoo_interface/gui_elements/dynamic_list.h"

namespace {

QApplication& dialogsBenchApp() {
    static int argc = 1;
    static char name[] = "kestro_plm_core_dialogs_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static QTemporaryDir settings;  // the dialog's geometry is kept away from the user's settings
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    return app;
}

common::Value dialogsBenchTable(int rows) {
    common::Value table = common::Value::parse(R"({"headers_mapping": [
        {"name": "Summary", "key": "summary", "readonly": true},
        {"name": "Product", "key": "product", "readonly": true},
        {"name": "Note", "key": "note", "type": "HTML"},
        {"name": "Done", "key": "action_done", "type": "BUTTON", "callback": "activitiesCallback"}],
        "lines": []})");
    for (int i = 0; i < rows; ++i)
        table["lines"].push_back({{"id", i},
                                  {"summary", "Activity " + std::to_string(i)},
                                  {"product", "[P-" + std::to_string(i) + "] Part"},
                                  {"note", "<b>Check</b> row " + std::to_string(i)},
                                  {"action_done", i % 3 == 0}});
    return table;
}

void BM_DynamicListSetLines(benchmark::State& state) {
    dialogsBenchApp();
    const common::Value table = dialogsBenchTable(static_cast<int>(state.range(0)));
    kestro_plm_core::odoo_interface::gui_elements::DynamicList list(table);
    list.build();
    for (auto _ : state) {
        list.setLines(table["lines"]);
        benchmark::DoNotOptimize(list.tableWidget->rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same cells put into a plain table by hand: no column sizing, no per-row holders' polish.
void BM_BareTableWidgetFill(benchmark::State& state) {
    dialogsBenchApp();
    const common::Value lines = dialogsBenchTable(static_cast<int>(state.range(0)))["lines"];
    QTableWidget table(0, 4);
    for (auto _ : state) {
        table.clearContents();
        table.setRowCount(0);
        table.setRowCount(static_cast<int>(lines.size()));
        for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
            const auto& line = lines[row];
            table.setItem(row, 0, new QTableWidgetItem(QString::fromStdString(line["summary"].get<std::string>())));
            table.setItem(row, 1, new QTableWidgetItem(QString::fromStdString(line["product"].get<std::string>())));
            auto* note = new QTextEdit();
            note->setHtml(QString::fromStdString(line["note"].get<std::string>()));
            table.setCellWidget(row, 2, note);
            auto* holder = new QWidget();
            auto* layout = new QHBoxLayout(holder);
            layout->addWidget(new QPushButton("Done"));
            table.setCellWidget(row, 3, holder);
        }
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DynamicListSetLines)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTableWidgetFill)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
