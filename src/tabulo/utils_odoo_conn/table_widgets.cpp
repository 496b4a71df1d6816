#include "tabulo/utils_odoo_conn/table_widgets.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "common/logging.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"

namespace tabulo::utils_odoo_conn {

EvalValue evalValue(const QString& val) {
    const std::string text = val.toStdString();
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    try {
        return literalEval(trimmed);
    } catch (const EvalError& e) {
        LK_WARNING(std::string(e.what()));
        return EvalValue::text(text);
    }
}

EvalValue getRowsFromTableWidget(QTableWidget* tableWidget, const std::string& outType,
                                 const std::vector<std::string>& fieldNames, const std::vector<int>& rowsIndexesToGet) {
    const int rowCount = tableWidget->rowCount();
    const int columnCount = tableWidget->columnCount();
    std::vector<int> rows = rowsIndexesToGet;
    if (rows.empty())
        for (int r = 0; r < rowCount; ++r) rows.push_back(r);
    if (outType == "list") {
        EvalItems out;
        for (const int r : rows) {
            EvalItems row;
            for (int c = 0; c < columnCount; ++c) {
                const QTableWidgetItem* item = tableWidget->item(r, c);
                row.push_back(item ? evalValue(item->text()) : EvalValue::text(""));
            }
            out.push_back(EvalValue::list(std::move(row)));
        }
        return EvalValue::list(std::move(out));
    }
    if (outType != "dict" || fieldNames.empty()) return EvalValue();
    EvalEntries byIndex;
    for (const int r : rows) {
        EvalEntries cells;
        for (int c = 0; c < columnCount && c < static_cast<int>(fieldNames.size()); ++c) {
            const QTableWidgetItem* item = tableWidget->item(r, c);
            if (item) cells.emplace_back(EvalValue::text(fieldNames[static_cast<size_t>(c)]), evalValue(item->text()));
        }
        if (cells.empty()) continue;
        // A row asked twice keeps one entry: the later read replaces the earlier.
        byIndex.emplace_back(EvalValue::integer(r), EvalValue::mapping(cells));
    }
    return EvalValue::mapping(byIndex);
}

std::vector<QString> getRowsFromListWidget(QListWidget* listWidget) {
    std::vector<QString> out;
    for (int r = 0; r < listWidget->count(); ++r) {
        const QListWidgetItem* item = listWidget->item(r);
        out.push_back(item ? item->text() : QString());
    }
    return out;
}

std::vector<QString> getSelectedRowsFromListWidget(QListWidget* listWidget) {
    std::vector<QString> out;
    for (const QListWidgetItem* item : listWidget->selectedItems()) out.push_back(item->text());
    return out;
}

void removeRowFromTableWidget(QTableWidget* tableWidget, int rowIndex) { tableWidget->model()->removeRow(rowIndex); }

namespace {

// The width the shown cells of column `c` ask, as the view measures a cell: every row's text is
// estimated from the advances of its characters in the column's font, and the view measures
// only the few cells whose texts come out widest. Measuring every cell through the view would
// lay out each text of a page of thousands of rows. Cell widgets are not counted: the list view
// fits their columns to them.
int cellsWidth(const QTableView* table, int c) {
    QAbstractItemModel* model = table->model();
    const int rows = model->rowCount();
    const QHeaderView* vertical = table->verticalHeader();
    std::optional<QFontMetrics> metrics;
    std::array<int, 128> ascii;
    ascii.fill(-1);
    const auto advance = [&](QChar ch) {
        if (ch.unicode() < ascii.size()) {
            int& known = ascii[ch.unicode()];
            if (known < 0) known = metrics->horizontalAdvance(ch);
            return known;
        }
        return metrics->horizontalAdvance(ch);
    };
    constexpr size_t kMeasured = 8;
    std::vector<std::pair<int, int>> widest;  // (estimated width, row), the widest first
    for (int r = 0; r < rows; ++r) {
        if (vertical->isSectionHidden(r)) continue;
        const QModelIndex index = model->index(r, c);
        if (!metrics) {
            // One font per column: the first shown cell's (the table's when it has none).
            const QVariant cellFont = model->data(index, Qt::FontRole);
            metrics.emplace(cellFont.canConvert<QFont>() ? cellFont.value<QFont>().resolve(table->font()) : table->font());
        }
        const QString text = model->data(index, Qt::DisplayRole).toString();
        int line = 0, estimate = 0;
        for (const QChar ch : text) {
            if (ch == QLatin1Char('\n')) {
                line = 0;
                continue;
            }
            line += advance(ch);
            estimate = std::max(estimate, line);
        }
        if (widest.size() == kMeasured && estimate <= widest.back().first) continue;
        const auto at = std::find_if(widest.begin(), widest.end(), [&](const auto& w) { return w.first < estimate; });
        widest.insert(at, {estimate, r});
        if (widest.size() > kMeasured) widest.pop_back();
    }
    int hint = 0;
    for (const auto& [estimate, r] : widest) hint = std::max(hint, table->sizeHintForIndex(model->index(r, c)).width());
    return table->showGrid() ? hint + 1 : hint;
}

}  // namespace

void resizeColumnsToContents(QTableView* table) {
    if (!table || !table->model()) return;
    QHeaderView* header = table->horizontalHeader();
    // The header's and the cells' own sheets (bold titles, padding) count in what they need.
    table->ensurePolished();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const int title = header->isHidden() ? 0 : header->sectionSizeHint(column);
        header->resizeSection(column, std::max(cellsWidth(table, column), title));
    }
}

void fitEmptyColumnsToTitles(QTableView* table) {
    if (!table || !table->model() || table->model()->rowCount() > 0) return;
    QHeaderView* header = table->horizontalHeader();
    // The header's own sheet (bold titles, padding) counts in what a title needs.
    header->ensurePolished();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const int needed = header->sectionSizeHint(column);
        if (header->sectionSize(column) < needed) header->resizeSection(column, needed);
    }
}

}  // namespace tabulo::utils_odoo_conn
