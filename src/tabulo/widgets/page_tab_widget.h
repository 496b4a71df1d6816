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

private:
    void _pageChanged(int index);
    QSize _onePage(QSize hint, const std::function<QSize(QWidget*)>& pageHint) const;
};

}  // namespace tabulo::widgets
