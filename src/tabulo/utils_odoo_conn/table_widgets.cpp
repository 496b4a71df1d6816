#include "tabulo/utils_odoo_conn/table_widgets.h"

#include <QListWidget>
#include <QTableWidget>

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

}  // namespace tabulo::utils_odoo_conn
