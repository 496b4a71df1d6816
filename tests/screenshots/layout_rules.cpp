/*
 * Measures a window against the limits of the user screen and reports what breaks them as readable
 * text, an empty list meaning that nothing does. One check adds the frame and title bar to the
 * window's size and compares that with the work area. The other goes through the horizontal
 * headers of lists without rows, where no content explains a narrow column, and compares the
 * section widths with what the titles need. Both read the window as it is now, so it should have
 * its final size and layout first.
 */
#include "layout_rules.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QWidget>

#include "user_screen.h"

namespace screenshots {

namespace {

QString sizeText(const QSize& size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

// A header without a model counts as empty. Rows are counted below the view's root index, since a
// view may show just one branch of a larger model.
bool listIsEmpty(const QHeaderView& header) {
    const QAbstractItemModel* model = header.model();
    if (!model) return true;
    const auto* view = qobject_cast<const QAbstractItemView*>(header.parentWidget());
    const QModelIndex root = view ? view->rootIndex() : QModelIndex();
    return model->rowCount(root) == 0;
}

}  // namespace

QStringList windowOutsideWorkArea(const QWidget& window) {
    // The frame width covers both sides together, so half of it is added at the bottom edge.
    const QSize framed = window.size() + QSize(USER_FRAME_WIDTH, USER_TITLE_BAR_HEIGHT + USER_FRAME_WIDTH / 2);
    if (framed.width() <= USER_SCREEN_WIDTH && framed.height() <= USER_WORK_AREA_HEIGHT) return {};
    return {QStringLiteral("%1 opens at %2, %3 with its title bar, larger than the work area %4")
                .arg(window.metaObject()->className(), sizeText(window.size()), sizeText(framed),
                     sizeText(QSize(USER_SCREEN_WIDTH, USER_WORK_AREA_HEIGHT)))};
}

QStringList cutHeadersOfEmptyLists(const QWidget& window) {
    QList<QHeaderView*> headers = window.findChildren<QHeaderView*>();
    // findChildren leaves out the window itself, which may be a header too.
    if (auto* self = qobject_cast<QHeaderView*>(const_cast<QWidget*>(&window))) headers.prepend(self);
    QStringList cut;
    for (QHeaderView* header : headers) {
        // Visibility is asked relative to the window, so the check also works while the window is
        // not shown.
        if (header->orientation() != Qt::Horizontal || !header->isVisibleTo(&window) || !listIsEmpty(*header))
            continue;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section)) continue;
            const QString title = header->model() ? header->model()->headerData(section, Qt::Horizontal).toString()
                                                  : QString();
            if (title.isEmpty()) continue;
            // What the title needs, as the header itself measures it.
            const int needed = header->sectionSizeHint(section);
            // A column exactly as wide as its title needs passes: 80 px for 80 is fine, 79 is
            // reported.
            if (header->sectionSize(section) < needed)
                cut << QStringLiteral("\"%1\" is %2 px wide, its title needs %3 px")
                           .arg(title)
                           .arg(header->sectionSize(section))
                           .arg(needed);
        }
    }
    return cut;
}

}  // namespace screenshots
