// The list and structure views on generated data, side by side with the bare Qt classes doing
// the same work:
// - a list page of 40 rows x 12 columns (4 of them with a per-row visibility expression) filled
//   from a recorded read answer, its cells formatted by type (numbers with their digits and
//   thousands separators, amounts with their currency, selection labels, check marks), 400
//   rows (ten times the work) and 5,000, beside a bare
//   QTableWidget filled with the same texts; the counter "parsed_during_fills" is 0 when every
//   expression is parsed once and served from the evaluator's cache afterwards;
// - the structure tree of 2,000 and 20,000 nodes filtered by one keystroke, beside a bare
//   QStandardItemModel under the same filter proxy;
// - a keystroke in the search box after 10 and after 1,000 keystrokes typed before: the cost
//   must not grow with them.
//
// After the runs, the page fill side by side with a bare QTableWidget, each filled in turn
// (interleaved, medians of 9) at 400 and 5,000 rows: hidden, the fill call alone; and shown at
// the same size, with the events the fill leaves (layout, column widths, the first paint)
// handled. Goal: a page of 5,000 rows within 3 times the bare table both ways, printed MET or
// MISSED (exit code 1 when one is missed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/views/parser/search_view.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/views/tree_tree_obj.h"

namespace {

// One keystroke in the filter box of a tree: the proxy as the structure tree sets it up.
void listBenchFilterKeystrokes(benchmark::State& state, QAbstractItemModel& model) {
    QSortFilterProxyModel proxy;
    proxy.setRecursiveFilteringEnabled(true);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterKeyColumn(-1);
    proxy.setSourceModel(&model);
    const QString keys[] = {"P-7", "P-77", "Part 12"};
    int k = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(keys[k++ % 3]);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}

QApplication& listBenchApp() {
    static int argc = 1;
    static char name[] = "tabulo_list_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a QApplication destroyed among the program's statics at exit crashes in
    // Qt's own teardown, and the verdict printed before would be lost with the exit code.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr int kListBenchColumns = 12;

// The kinds of the columns, in turn: a number, a text with a per-row visibility expression, a
// float with its digits, a selection shown by its labels, an amount in the record's currency and
// a boolean shown as a check mark; each record also holds the currency the amounts read.
const char* listBenchKind(int c) {
    static const char* const kinds[] = {"integer", "char", "float", "selection", "monetary", "boolean"};
    return kinds[c % 6];
}

std::shared_ptr<tabulo::views::ViewOdooObj> listBenchView() {
    auto view = std::make_shared<tabulo::views::ViewOdooObj>();
    view->odooModel = "bench.model";
    view->localViewType = "tree_list";
    std::string arch = "<list>";
    for (int c = 0; c < kListBenchColumns; ++c) {
        const std::string name = "c" + std::to_string(c);
        const std::string kind = listBenchKind(c);
        common::Value definition = {{"type", kind == "monetary" ? "float" : kind}, {"string", "Column " + std::to_string(c)}};
        if (kind == "float" || kind == "monetary") definition["digits"] = common::Value::array({16, 2});
        if (kind == "selection")
            definition["selection"] = common::Value::parse(R"([["draft", "Draft"], ["done", "Done"], ["cancel", "Cancelled"]])");
        view->odooFieldsNameTypeRel[name] = definition;
        arch += "<field name=\"" + name + "\"";
        if (c % 3 == 1) arch += " invisible=\"c0 &gt; 5 and state == 'done'\"";
        if (kind == "monetary") arch += " widget=\"monetary\" options=\"{'currency_field': 'currency_id'}\"";
        arch += "/>";
    }
    view->odooFieldsNameTypeRel["state"] = {{"type", "char"}, {"string", "State"}};
    view->odooFieldsNameTypeRel["currency_id"] = {{"type", "many2one"}, {"string", "Currency"}, {"relation", "res.currency"}};
    // the amounts' currency is read with the page (a column the arch hides in the stock lists)
    arch += "</list>";
    view->odooArch = arch;
    return view;
}

common::Value listBenchAnswer(int rows, std::vector<int64_t>& ids) {
    common::Value records = common::Value::array();
    static const char* const states[] = {"draft", "done", "cancel"};
    for (int r = 0; r < rows; ++r) {
        common::Value record = {{"id", r + 1}, {"state", r % 2 ? "done" : "draft"},
                                {"currency_id", common::Value::array({1, "USD"})}};
        for (int c = 0; c < kListBenchColumns; ++c) {
            const std::string name = "c" + std::to_string(c);
            const std::string kind = listBenchKind(c);
            if (kind == "integer") record[name] = r + c;
            else if (kind == "char") record[name] = "text " + std::to_string(r * c);
            else if (kind == "float" || kind == "monetary") record[name] = (r + 1) * 1234.25;
            else if (kind == "selection") record[name] = states[(r + c) % 3];
            else record[name] = (r + c) % 2 == 0;
        }
        records.push_back(record);
        ids.push_back(r + 1);
    }
    return records;
}

void BM_ListPageFill(benchmark::State& state) {
    listBenchApp();
    tabulo::views::TemplateTreeListView list(listBenchView());
    std::vector<int64_t> ids;
    const common::Value answer = listBenchAnswer(int(state.range(0)), ids);
    list.fillRows(answer, ids, true);  // the first fill parses the expressions
    const size_t parsedBefore = tabulo::utils_odoo_conn::restrictedEvalParseCount();
    for (auto _ : state) list.fillRows(answer, ids, true);
    state.counters["parsed_during_fills"] =
        double(tabulo::utils_odoo_conn::restrictedEvalParseCount() - parsedBefore);
}

// The same texts put into a plain table: one item per cell, no font, flags, rules or sizing.
void listBenchFillBare(QTableWidget& table, const common::Value& answer) {
    table.clear();
    table.setRowCount(0);
    table.setColumnCount(kListBenchColumns);
    table.setRowCount(int(answer.size()));
    for (int r = 0; r < int(answer.size()); ++r)
        for (int c = 0; c < kListBenchColumns; ++c) {
            const auto& v = answer[size_t(r)]["c" + std::to_string(c)];
            table.setItem(r, c, new QTableWidgetItem(QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump())));
        }
}

void BM_BareTableFill(benchmark::State& state) {
    listBenchApp();
    QTableWidget table;
    std::vector<int64_t> ids;
    const common::Value answer = listBenchAnswer(int(state.range(0)), ids);
    for (auto _ : state) listBenchFillBare(table, answer);
}

// A tree of `n` nodes: ten per level under each node, names that mostly do not match.
common::Value treeBenchAnswer(int n) {
    int made = 0;
    std::function<common::Value(int)> level = [&](int depth) {
        common::Value rows = common::Value::array();
        for (int i = 0; i < 10 && made < n; ++i) {
            const int id = ++made;
            common::Value attrs = {{"id", id}, {"name", "Part " + std::to_string(id)}, {"code", "P-" + std::to_string(id * 7)}};
            rows.push_back(common::Value::array({attrs, depth < 4 ? level(depth + 1) : common::Value::array()}));
        }
        return rows;
    };
    common::Value rows = common::Value::array();
    while (made < n) {
        common::Value more = level(0);
        for (auto& r : more) rows.push_back(r);
    }
    return common::Value::array({common::Value{{"name", "Name"}, {"code", "Code"}}, rows});
}

void BM_TreeFilterKeystroke(benchmark::State& state) {
    listBenchApp();
    tabulo::views::TreeTreeData model(treeBenchAnswer(int(state.range(0))));
    listBenchFilterKeystrokes(state, model);
}

void BM_BareTreeFilterKeystroke(benchmark::State& state) {
    listBenchApp();
    const common::Value answer = treeBenchAnswer(int(state.range(0)));
    QStandardItemModel model;
    std::function<void(QStandardItem*, const common::Value&)> add = [&](QStandardItem* under, const common::Value& rows) {
        for (const auto& row : rows) {
            QList<QStandardItem*> cells{new QStandardItem(QString::fromStdString(row[0]["name"].get<std::string>())),
                                        new QStandardItem(QString::fromStdString(row[0]["code"].get<std::string>()))};
            under->appendRow(cells);
            add(cells[0], row[1]);
        }
    };
    add(model.invisibleRootItem(), answer[1]);
    listBenchFilterKeystrokes(state, model);
}

void BM_SearchKeystrokeAfter(benchmark::State& state) {
    listBenchApp();
    tabulo::views::parser::SearchView search(
        "<search><field name=\"name\"/><field name=\"email\"/><field name=\"city\"/></search>",
        common::Value::parse(R"({"name": {"string": "Name"}, "email": {"string": "Email"}, "city": {"string": "City"}})"));
    QWidget holder;
    holder.setLayout(search.computeArch());
    // earlier keystrokes, each leaving another short text in the box
    for (int i = 0; i < state.range(0); ++i) search.textChangedEvent(QString::fromStdString("w" + std::to_string(i)));
    const QString keys[] = {"a", "ab", "abc", "abcd"};
    int k = 0;
    for (auto _ : state) search.textChangedEvent(keys[k++ % 4]);
}

BENCHMARK(BM_ListPageFill)->Arg(40)->Arg(400)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTableFill)->Arg(40)->Arg(400)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFilterKeystroke)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTreeFilterKeystroke)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeAfter)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The median of the runs.
double listBenchMedian(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Seconds a fill takes; with `events`, the events it leaves too (layout, column widths, the
// paint of a shown table).
template <class Fill>
double listBenchTimedFill(Fill fill, bool events) {
    const auto start = std::chrono::steady_clock::now();
    fill();
    if (events) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct ListBenchFill {
    double ours = 0, bare = 0;  // seconds per fill, medians
};

// The list and the bare table filled in turn, `runs` times each: hidden, the fill call alone;
// shown at the size of a list window, with the events the fill leaves.
ListBenchFill listBenchSideBySide(int rows, int runs, bool shown) {
    listBenchApp();
    tabulo::views::TemplateTreeListView list(listBenchView());
    QTableWidget bare;
    if (shown)
        for (QWidget* w : {static_cast<QWidget*>(&list), static_cast<QWidget*>(&bare)}) {
            w->resize(1200, 700);
            w->show();
        }
    std::vector<int64_t> ids;
    const common::Value answer = listBenchAnswer(rows, ids);
    const auto fillOurs = [&] { list.fillRows(answer, ids, true); };
    const auto fillBare = [&] { listBenchFillBare(bare, answer); };
    listBenchTimedFill(fillOurs, shown);  // parses the expressions
    listBenchTimedFill(fillBare, shown);
    std::vector<double> ours, plain;
    for (int r = 0; r < runs; ++r) {
        ours.push_back(listBenchTimedFill(fillOurs, shown));
        plain.push_back(listBenchTimedFill(fillBare, shown));
    }
    return {listBenchMedian(ours), listBenchMedian(plain)};
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nlist page fill beside the bare table (medians of 9 interleaved fills): the fill call alone, "
                "and shown at 1200x700 with the events it leaves handled\n");
    std::printf("%-8s %-7s %12s %12s %8s\n", "rows", "", "list", "bare", "ratio");
    bool met = true;
    for (bool shown : {false, true})
        for (int rows : {400, 5000}) {
            const ListBenchFill fill = listBenchSideBySide(rows, 9, shown);
            const double ratio = fill.ours / fill.bare;
            std::printf("%-8d %-7s %9.1f ms %9.1f ms %7.2fx", rows, shown ? "shown" : "hidden", fill.ours * 1e3,
                        fill.bare * 1e3, ratio);
            if (rows != 5000) {
                std::printf("\n");
            } else if (ratio <= 3.0) {
                std::printf("  goal within 3x: MET\n");
            } else {
                std::printf("  goal within 3x: MISSED by %.0f %%\n", (ratio / 3.0 - 1.0) * 100.0);
                met = false;
            }
        }
    std::fflush(stdout);
    return met ? 0 : 1;
}
