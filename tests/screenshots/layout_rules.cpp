#include "layout_rules.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QLayout>
#include <QTableView>
#include <QWidget>

#include "user_screen.h"

namespace screenshots {

namespace {

QString sizeText(const QSize& size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

bool listIsEmpty(const QHeaderView& header) {
    const QAbstractItemModel* model = header.model();
    if (!model) return true;
    const auto* view = qobject_cast<const QAbstractItemView*>(header.parentWidget());
    const QModelIndex root = view ? view->rootIndex() : QModelIndex();
    return model->rowCount(root) == 0;
}

}  // namespace

QStringList windowOutsideWorkArea(const QWidget& window) {
    const QSize framed = window.size() + QSize(USER_FRAME_WIDTH, USER_TITLE_BAR_HEIGHT + USER_FRAME_WIDTH / 2);
    if (framed.width() <= USER_SCREEN_WIDTH && framed.height() <= USER_WORK_AREA_HEIGHT) return {};
    return {QStringLiteral("%1 opens at %2, %3 with its title bar, larger than the work area %4")
                .arg(window.metaObject()->className(), sizeText(window.size()), sizeText(framed),
                     sizeText(QSize(USER_SCREEN_WIDTH, USER_WORK_AREA_HEIGHT)))};
}

QStringList cutHeadersOfEmptyLists(const QWidget& window) {
    QList<QHeaderView*> headers = window.findChildren<QHeaderView*>();
    if (auto* self = qobject_cast<QHeaderView*>(const_cast<QWidget*>(&window))) headers.prepend(self);
    QStringList cut;
    for (QHeaderView* header : headers) {
        if (header->orientation() != Qt::Horizontal || !header->isVisibleTo(&window) || !listIsEmpty(*header))
            continue;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section)) continue;
            const QString title = header->model() ? header->model()->headerData(section, Qt::Horizontal).toString()
                                                  : QString();
            if (title.isEmpty()) continue;
            // What the title needs, as the header itself measures it.
            const int needed = header->sectionSizeHint(section);
            if (header->sectionSize(section) < needed)
                cut << QStringLiteral("\"%1\" is %2 px wide, its title needs %3 px")
                           .arg(title)
                           .arg(header->sectionSize(section))
                           .arg(needed);
        }
    }
    return cut;
}

QStringList cutCellsOfTables(const QWidget& window) {
    QList<QTableView*> tables = window.findChildren<QTableView*>();
    if (auto* self = qobject_cast<QTableView*>(const_cast<QWidget*>(&window))) tables.prepend(self);
    QStringList cut;
    for (QTableView* table : tables) {
        const QAbstractItemModel* model = table->model();
        if (!model || !table->isVisibleTo(&window)) continue;
        const int whole = table->viewport()->width();
        for (int column = 0; column < model->columnCount(); ++column) {
            if (table->isColumnHidden(column)) continue;
            const int width = table->columnWidth(column);
            if (width >= whole) continue;
            for (int row = 0; row < model->rowCount(); ++row) {
                if (table->isRowHidden(row)) continue;
                const QModelIndex index = model->index(row, column);
                const QString text = index.data().toString();
                // A cell widget draws itself; the list fits its column to it.
                if (text.isEmpty() || table->indexWidget(index)) continue;
                const int needed = table->sizeHintForIndex(index).width();
                if (width < needed) {
                    cut << QStringLiteral("\"%1\" (row %2, column \"%3\") needs %4 px, its column is %5 px")
                               .arg(text)
                               .arg(row)
                               .arg(model->headerData(column, Qt::Horizontal).toString())
                               .arg(needed)
                               .arg(width);
                    break;
                }
            }
        }
    }
    return cut;
}

namespace {

// The widgets `layout` places, its nested layouts' included (they share the same parent).
void placedWidgets(const QLayout& layout, QList<QWidget*>& out) {
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (QWidget* widget = item->widget())
            out << widget;
        else if (const QLayout* inner = item->layout())
            placedWidgets(*inner, out);
    }
}

QString widgetName(const QWidget& widget) {
    const QString name = widget.objectName();
    return name.isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                          : QStringLiteral("%1 \"%2\"").arg(widget.metaObject()->className(), name);
}

}  // namespace

QStringList overlappingWidgets(const QWidget& window) {
    QList<QWidget*> parents = window.findChildren<QWidget*>();
    parents.prepend(const_cast<QWidget*>(&window));
    QStringList overlaps;
    for (QWidget* parent : parents) {
        if (!parent->layout() || !parent->isVisibleTo(&window)) continue;
        QList<QWidget*> placed;
        placedWidgets(*parent->layout(), placed);
        for (int a = 0; a < placed.size(); ++a) {
            if (!placed[a]->isVisibleTo(&window)) continue;
            for (int b = a + 1; b < placed.size(); ++b) {
                if (!placed[b]->isVisibleTo(&window)) continue;
                const QRect both = placed[a]->geometry() & placed[b]->geometry();
                if (both.isEmpty()) continue;
                overlaps << QStringLiteral("%1 at %2,%3 %4x%5 and %6 at %7,%8 %9x%10 overlap")
                                .arg(widgetName(*placed[a]))
                                .arg(placed[a]->x())
                                .arg(placed[a]->y())
                                .arg(placed[a]->width())
                                .arg(placed[a]->height())
                                .arg(widgetName(*placed[b]))
                                .arg(placed[b]->x())
                                .arg(placed[b]->y())
                                .arg(placed[b]->width())
                                .arg(placed[b]->height());
            }
        }
    }
    return overlaps;
}

}  // namespace screenshots
