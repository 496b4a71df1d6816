/*
 * Corrects the tab widget's own size hints, which reserve room for the tallest page, and has the
 * layout ask for them again at each change of page.
 */
#include "tabulo/widgets/page_tab_widget.h"

#include <algorithm>

namespace tabulo::widgets {

PageTabWidget::PageTabWidget(QWidget* parent) : QTabWidget(parent) {
    // Maximum makes the hint's height an upper limit, so spare height is not given to the
    // notebook.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    connect(this, &QTabWidget::currentChanged, this, &PageTabWidget::_pageChanged);
}

void PageTabWidget::_pageChanged(int) { updateGeometry(); }

QSize PageTabWidget::_onePage(QSize hint, const std::function<QSize(QWidget*)>& pageHint) const {
    QWidget* page = currentWidget();
    if (!page) return hint;
    int tallest = 0;
    for (int i = 0; i < count(); ++i) {
        QWidget* w = widget(i);
        if (w && isTabVisible(i)) tallest = std::max(tallest, pageHint(w).height());
    }
    // The subtraction leaves the tab bar and frame: a hint of 300 with pages of 250 and 100, the
    // second shown, gives 300 - 250 + 100 = 150.
    return QSize(hint.width(), hint.height() - tallest + pageHint(page).height());
}

QSize PageTabWidget::sizeHint() const {
    return _onePage(QTabWidget::sizeHint(), [](QWidget* w) { return w->sizeHint(); });
}

QSize PageTabWidget::minimumSizeHint() const {
    return _onePage(QTabWidget::minimumSizeHint(), [](QWidget* w) { return w->minimumSizeHint(); });
}

}  // namespace tabulo::widgets
