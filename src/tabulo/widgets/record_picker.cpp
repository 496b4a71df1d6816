/*
 * Lets the user choose records of a model in a modal dialog and answers their ids. pickRecords
 * builds the list view, loads the ids its search finds, sizes the dialog and runs it; pickedIds
 * then merges the view's selection with a double-clicked row. The width is measured twice:
 * firstPickerSize estimates it before the dialog shows, and fitColumns, deferred by
 * fitColumnsWhenShown, corrects it from the laid-out table.
 */
#include "tabulo/widgets/record_picker.h"

#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <set>

#include "kestrova/ui/window_geometry.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/tree_list_obj.h"

namespace tabulo::widgets {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using common::Value;

Value CHECK_BOXES() {
    // The key is the column's index as text, the value Qt's item flags as a number: 16 | 32 = 48.
    return Value{{"0", static_cast<int>(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled)}};
}

// The set drops duplicates, so a row both selected and double-clicked counts once. The walk over
// idLineRel gives the order, and an id without a row there is left out: ids 7 and 3 over rows 3,
// 5, 7 answer 3, 7.
std::vector<int64_t> pickedIds(const views::TemplateTreeListView& listView, const std::vector<int64_t>& extraIds) {
    std::set<int64_t> picked(extraIds.begin(), extraIds.end());
    for (int64_t id : listView.getSelectedIds()) picked.insert(id);
    std::vector<int64_t> out;
    for (const auto& [row, id] : listView.idLineRel)
        if (id && picked.count(id)) out.push_back(id);
    return out;
}

void fitColumns(QDialog& dialog, QTableWidget* table) {
    if (!table || !dialog.layout()) return;
    // Beside a vertical scroll bar, which many rows show.
    const int scrollBar = table->verticalScrollBar()->isVisible() ? 0 : table->verticalScrollBar()->sizeHint().width();
    // A visible scroll bar already lies outside the viewport; for a hidden one the width is set
    // aside here.
    const int inside = table->viewport()->width() - scrollBar;
    // The columns' own widths; a last column stretched over the rest counts as wide as its
    // title and cells want.
    const QHeaderView* header = table->horizontalHeader();
    int columns = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        // The sectionSize of a stretched column includes the spare width it fills, so what it
        // wants is measured instead. The cast is needed because sizeHintForColumn is protected in
        // QTableView but public in QAbstractItemView.
        const bool stretched = header->stretchLastSection() && header->visualIndex(column) == header->count() - 1;
        columns += stretched ? std::max(header->sectionSizeHint(column),
                                        static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(column))
                             : header->sectionSize(column);
    }
    const int missing = columns - inside;
    if (missing <= 0) return;
    // Columns of 950 in an inside width of 760 miss 190, so a dialog 800 wide asks for 990;
    // fitToScreen may grant less.
    const QSize wanted = kestrova::ui::fitToScreen(&dialog, QSize(dialog.width() + missing, dialog.height()));
    if (wanted.width() <= dialog.width()) return;
    dialog.resize(wanted.width(), dialog.height());
    // Widened on the screen, it stays inside it.
    if (const QScreen* screen = dialog.screen(); screen && dialog.isVisible()) {
        const QRect free = screen->availableGeometry();
        const QRect frame = dialog.frameGeometry();
        // Moves left by the overshoot, but not past the screen's left edge: a frame ending at 1960
        // where 1919 is the last free pixel moves by 41.
        if (frame.right() > free.right()) dialog.move(std::max(free.left(), dialog.x() - (frame.right() - free.right())), dialog.y());
    }
}

QSize firstPickerSize(const QDialog& dialog, const QTableWidget* table) {
    QSize size(PICKER_WIDTH, PICKER_HEIGHT);
    if (table) {
        const QHeaderView* header = table->horizontalHeader();
        int columns = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column)) continue;
            const bool stretched = header->stretchLastSection() && header->visualIndex(column) == header->count() - 1;
            columns += stretched ? std::max(header->sectionSizeHint(column), static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(column))
                                 : header->sectionSize(column);
        }
        // The dialog is not laid out yet, so what surrounds the columns is added up instead of
        // read from the viewport: columns of 900, a frame of 1, a bar of 16 and side margins of 9
        // want 900 + 2 + 16 + 18 = 936.
        int around = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
        if (table->verticalHeader()->isVisible()) around += table->verticalHeader()->width();
        if (const QLayout* layout = dialog.layout()) {
            const QMargins margins = layout->contentsMargins();
            around += margins.left() + margins.right();
        }
        size.setWidth(std::max(size.width(), columns + around));
    }
    return kestrova::ui::fitToScreen(&dialog, size);
}

void fitColumnsWhenShown(QDialog& dialog, QTableWidget* table) {
    // Once shown the dialog is laid out and the columns sized to what they hold: then measured.
    struct Fit : QObject {
        // The dialog is the filter's parent and deletes it with itself.
        Fit(QDialog& d, QTableWidget* t) : QObject(&d), dialog(d), table(t) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == &dialog && event->type() == QEvent::Show) {
                // The filter takes itself off, so showing the dialog again does not resize it a
                // second time.
                dialog.removeEventFilter(this);
                // A zero timer fires once control is back in the event loop, after the show event
                // is handled. The dialog as context cancels it if the dialog dies first; the
                // QPointer covers a table deleted meanwhile.
                QTimer::singleShot(0, &dialog, [d = &dialog, t = QPointer<QTableWidget>(table)] {
                    if (t) fitColumns(*d, t);
                });
            }
            return false;
        }
        QDialog& dialog;
        QPointer<QTableWidget> table;
    };
    dialog.installEventFilter(new Fit(dialog, table));
}

std::vector<int64_t> pickRecords(objects::ViewConnector* odooConnector, const std::string& model, const Value& domain,
                                 bool multi, const QString& title) {
    const Value ownDomain = domain.is_array() ? domain : Value::array();
    QDialog dialog;
    // Held by the unique_ptr until the layout takes it over, so that an exception from the search
    // frees the view.
    std::unique_ptr<views::TemplateTreeListView> owned(odooConnector->initTreeListViewObject(
        model, "", false, multi ? CHECK_BOXES() : Value::object(), true, ownDomain));
    views::TemplateTreeListView* list = owned.get();
    const Value found = odooConnector->rpcConnector().search(model, ownDomain, list->currentRange[1], list->currentRange[0]);
    std::vector<int64_t> ids;
    for (const auto& id : found)
        if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    list->loadIds(ids);
    if (QTableWidget* table = list->table())
        table->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout;
    uoc::setLayoutMarginAndSpacing(layout);
    auto [buttons, ok, cancel] = views::recordDialogButtons(dialog);
    // The view passes to the dialog here, through the layout set below. `list` stays valid until
    // the dialog is destroyed at return, so pickedIds can still read it after the dialog has
    // closed.
    layout->addWidget(owned.release());
    layout->addLayout(buttons);
    dialog.setLayout(layout);
    dialog.setStyleSheet(QString::fromStdString(k::VIOLET_BACKGROUND()));
    // At first as wide as its columns need (800 by 500 at least), within the screen: at a fixed
    // 800 pixels the padded columns of a list were cut at the right, and on a small screen the
    // dialog ran past it. Once shown, laid out and polished, it is measured again.
    dialog.ensurePolished();
    dialog.resize(firstPickerSize(dialog, list->table()));
    fitColumnsWhenShown(dialog, list->table());
    std::vector<int64_t> doubleClicked;
    // A double click takes its row's record and accepts the dialog, instead of opening the
    // record.
    auto takeRow = [&doubleClicked, &dialog](int64_t objId) {
        doubleClicked.push_back(objId);
        dialog.accept();
    };
    list->doubleClickCallback = takeRow;
    if (views::runRecordDialog(dialog) != QDialog::Accepted) return {};
    const std::vector<int64_t> picked = pickedIds(*list, doubleClicked);
    if (multi) return picked;
    // In a single choice the double-clicked row wins over ticked or selected ones; without one,
    // the first picked in row order is taken.
    if (!doubleClicked.empty()) return {doubleClicked.front()};
    if (!picked.empty()) return {picked.front()};
    return {};
}

}  // namespace tabulo::widgets
