#include "tabulo/utils_odoo_conn/table_widgets.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>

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
        // What the cells ask is measured again only once they changed, not at every resize.
        if (QAbstractItemModel* model = table->model()) {
            QObject::connect(model, &QAbstractItemModel::dataChanged, this, [this] { forgetAsked(); });
            QObject::connect(model, &QAbstractItemModel::rowsInserted, this, [this] { forgetAsked(); });
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { forgetAsked(); });
            QObject::connect(model, &QAbstractItemModel::columnsInserted, this, [this] { forgetAsked(); });
            QObject::connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { forgetAsked(); });
            QObject::connect(model, &QAbstractItemModel::modelReset, this, [this] { forgetAsked(); });
            QObject::connect(model, &QAbstractItemModel::layoutChanged, this, [this] { forgetAsked(); });
        }
    }

    // The widths the cells and headers ask are measured anew at the next share.
    void forgetAsked() { asked_.clear(); }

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
        forgetAsked();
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
            const int asked = askedWidth(c);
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
            forgetAsked();
            share();
            QTimer::singleShot(0, this, [this] {
                forgetAsked();
                share();
            });
        }
        if (watched == table_->horizontalHeader()->viewport()) {
            if (event->type() == QEvent::MouseButtonPress) pressed_ = true;
            if (event->type() == QEvent::MouseButtonRelease) pressed_ = false;
        }
        return false;
    }

private:
    // What column `c` asks for its header and cells, measured once until the cells or their
    // look change.
    int askedWidth(int c) {
        const size_t columns = base_.size();
        if (asked_.size() != columns) asked_.assign(columns, -1);
        int& asked = asked_[static_cast<size_t>(c)];
        if (asked < 0) asked = std::max(cellsWidth(c), table_->horizontalHeader()->sectionSizeHint(c));
        return asked;
    }

    // The width the shown cells of column `c` ask, as the view measures a cell: every row's text
    // is estimated from the advances of its characters in the column's font, and the view
    // measures only the few cells whose texts come out widest. Measuring every cell through the
    // view would lay out each text of a page of thousands of rows. Cell widgets are not counted:
    // their columns are given their width before (the list view fits them).
    int cellsWidth(int c) {
        QAbstractItemModel* model = table_->model();
        const int rows = model->rowCount();
        const QHeaderView* vertical = table_->verticalHeader();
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
                metrics.emplace(cellFont.canConvert<QFont>() ? cellFont.value<QFont>().resolve(table_->font())
                                                             : table_->font());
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
        for (const auto& [estimate, r] : widest) hint = std::max(hint, table_->sizeHintForIndex(model->index(r, c)).width());
        return table_->showGrid() ? hint + 1 : hint;
    }

    QTableView* table_;
    std::vector<int> base_;
    std::vector<int> asked_;  // per column, -1 until measured; empty when forgotten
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
