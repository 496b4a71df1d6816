/*
 * Carries a CAD property's name from the list to the relations table as UTF-8 text under CAD_MIME.
 * The table reads the name and the row from the event, asks its callbacks whether the drop may
 * happen and which row to colour, and hands an accepted drop to the dropped callback. It changes
 * no cell text itself.
 */
#include "kestro_app_larkspan/mapping_dialog/cad_property_list.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"

namespace kestro_app_larkspan {

CadPropertyList::CadPropertyList(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

QMimeData* CadPropertyList::mimeData(const QList<QListWidgetItem*>& items) const {
    // Qt starts no drag when the data is null.
    if (items.isEmpty()) return nullptr;
    return _mime(QString::fromLatin1(CAD_MIME), items.first()->text());
}

LinkTable::LinkTable(int rows, int columns, Accepts accepts, Dropped dropped, Target target, QWidget* parent)
    : QTableWidget(rows, columns, parent),
      _accepts(std::move(accepts)),
      _dropped(std::move(dropped)),
      _target(std::move(target)) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

std::optional<LinkDrop> LinkTable::_what(QDropEvent* event) const {
    const QMimeData* data = event->mimeData();
    const QString format = QString::fromLatin1(CAD_MIME);
    if (!data || !data->hasFormat(format)) return std::nullopt;
    return LinkDrop{"cad", QString::fromUtf8(data->data(format)).toStdString(),
                    rowAt(static_cast<int>(event->position().y()))};
}

// Without an accepts callback every drop is refused. The coloured row may differ from the row in
// the result: at -1, with a target of 3, row 3 is coloured and the caller still gets -1.
std::optional<LinkDrop> LinkTable::_judge(QDropEvent* event) {
    std::optional<LinkDrop> drop = _what(event);
    if (drop && _accepts && _accepts(drop->kind, drop->name, drop->row)) {
        event->acceptProposedAction();
        _mark(_target ? _target(drop->row) : drop->row);
        return drop;
    }
    event->ignore();
    _mark(-1);
    return std::nullopt;
}

// Keeps at most one row coloured: going from 2 to 3 clears row 2 first, and -1 only clears. The
// range check covers a marked row that has since been removed.
void LinkTable::_mark(int row) {
    if (row == _marked) return;
    auto paint = [this](int r, const QBrush& brush) {
        if (r < 0 || r >= rowCount()) return;
        for (int c = 0; c < columnCount(); ++c) {
            if (QTableWidgetItem* cell = item(r, c)) cell->setBackground(brush);
        }
    };
    paint(_marked, QBrush());
    paint(row, QBrush(QColor(QString::fromLatin1(DROP_COLOR))));
    _marked = row;
}

void LinkTable::dragEnterEvent(QDragEnterEvent* event) {
    if (_what(event)) {
        event->acceptProposedAction();
        _judge(event);
    } else {
        event->ignore();
    }
}

void LinkTable::dragMoveEvent(QDragMoveEvent* event) { _judge(event); }

void LinkTable::dragLeaveEvent(QDragLeaveEvent* event) {
    _mark(-1);
    QTableWidget::dragLeaveEvent(event);
}

void LinkTable::dropEvent(QDropEvent* event) {
    std::optional<LinkDrop> drop = _judge(event);
    // The colour goes before the callback runs, so a callback that rebuilds the table finds no
    // marked row left over.
    _mark(-1);
    if (drop && _dropped) _dropped(drop->kind, drop->name, drop->row);
}

}  // namespace kestro_app_larkspan
