#pragma once
// A notebook as high as the page it shows: its size hints take their height from the current
// page and change with it; their width stays the tab widget's own.
#include <QTabWidget>
#include <functional>

namespace tabulo::widgets {

class PageTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit PageTabWidget(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The page shown changed: the layout asks for the hints again.
    void _pageChanged(int index);
    // `hint` with the tallest visible page's height (by `pageHint`) exchanged for the shown one's.
    QSize _onePage(QSize hint, const std::function<QSize(QWidget*)>& pageHint) const;
};

}  // namespace tabulo::widgets
