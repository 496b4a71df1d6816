#include "tabulo/utils_odoo_conn/table_widgets.h"

#include <QListWidget>
#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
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

// Kept by the table it serves; see shareFreeColumnWidth.
class FreeWidthSharer : public QObject {
public:
    explicit FreeWidthSharer(QTableView* table) : QObject(table), table_(table) {
        table->installEventFilter(this);
        table->horizontalHeader()->installEventFilter(this);
        table->viewport()->installEventFilter(this);
        table->horizontalHeader()->viewport()->installEventFilter(this);
        QObject::connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int, int, int) {
            if (pressed_ && !adjusting_) userSized_ = true;
        });
    }

    void rememberWidths() {
        const int columns = table_->model() ? table_->model()->columnCount() : 0;
        base_.assign(static_cast<std::size_t>(std::max(0, columns)), 0);
        // A column still at the header's default width was given none: its least is what it asks.
        const int unset = table_->horizontalHeader()->defaultSectionSize();
        for (int c = 0; c < columns; ++c) {
            const int width = table_->columnWidth(c);
            base_[static_cast<std::size_t>(c)] = width == unset ? 0 : width;
        }
        userSized_ = false;
        share();
    }

    void share() {
        QHeaderView* header = table_->horizontalHeader();
        const int available = table_->viewport()->width();
        if (userSized_ || available <= 0 || !table_->model()) return;
        std::vector<int> columns;
        for (int c = 0; c < static_cast<int>(base_.size()) && c < table_->model()->columnCount(); ++c)
            if (!table_->isColumnHidden(c)) columns.push_back(c);
        if (columns.empty()) return;
        std::vector<int> wanted;
        long long sumBase = 0;
        long long sumWanted = 0;
        // A stretched last column's width is the rest of the table, not a width it was given.
        const int stretched = header->stretchLastSection() ? columns.back() : -1;
        for (int c : columns) {
            const int base = c == stretched ? 0 : base_[static_cast<std::size_t>(c)];
            const int asked = std::max(static_cast<QAbstractItemView*>(table_)->sizeHintForColumn(c), header->sectionSizeHint(c));
            wanted.push_back(std::max(base, asked));
            sumBase += base;
            sumWanted += wanted.back();
        }
        adjusting_ = true;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int c = columns[i];
            const int base = c == stretched ? 0 : base_[static_cast<std::size_t>(c)];
            int width = wanted[i];
            if (sumWanted > available) {
                // Not room for all: each grows by its share of what is left over the bases.
                const long long room = std::max<long long>(0, available - sumBase);
                width = base + static_cast<int>((wanted[i] - base) * room / std::max<long long>(1, sumWanted - sumBase));
            }
            if (i + 1 == columns.size() && header->stretchLastSection()) break;  // it takes the rest
            table_->setColumnWidth(c, width);
        }
        adjusting_ = false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == table_->viewport() && event->type() == QEvent::Resize) share();
        // What the cells ask changes once the table is polished with its style sheet and font.
        if ((watched == table_ || watched == table_->horizontalHeader()) && (event->type() == QEvent::Show || event->type() == QEvent::StyleChange ||
                                  event->type() == QEvent::FontChange || event->type() == QEvent::Polish)) {
            share();
            QTimer::singleShot(0, this, [this] { share(); });
        }
        if (watched == table_->horizontalHeader()->viewport()) {
            if (event->type() == QEvent::MouseButtonPress) pressed_ = true;
            if (event->type() == QEvent::MouseButtonRelease) pressed_ = false;
        }
        return false;
    }

private:
    QTableView* table_;
    std::vector<int> base_;
    bool adjusting_ = false;
    bool pressed_ = false;
    bool userSized_ = false;
};

}  // namespace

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

void shareFreeColumnWidth(QTableView* table) {
    if (!table) return;
    FreeWidthSharer* sharer = nullptr;
    for (QObject* child : table->children())
        if ((sharer = dynamic_cast<FreeWidthSharer*>(child))) break;
    if (!sharer) sharer = new FreeWidthSharer(table);
    sharer->rememberWidths();
}

}  // namespace tabulo::utils_odoo_conn
