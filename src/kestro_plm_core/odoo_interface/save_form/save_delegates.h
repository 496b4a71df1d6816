#pragma once
// The save tree's cell delegates: yes/no values as coloured pills, file paths elided in the
// middle with a copy icon, and a plain line editor for the name and code columns. Each keeps a
// cell's state colour when its row is selected.
#include <QStyledItemDelegate>
#include <QString>
#include <functional>
#include <optional>

namespace kestro_plm_core::odoo_interface {

// A pill: background colour, text colour, text.
struct Badge {
    QString background;
    QString foreground;
    QString text;
};
using BadgeStyle = std::function<std::optional<Badge>(const QVariant& raw_text)>;

std::optional<Badge> has2d_badge_style(const QVariant& raw_text);
std::optional<Badge> cut_item_badge_style(const QVariant& raw_text);

// Paints a cell whose row is selected with its state colour (its background) kept: the cell
// is painted as not selected and the selection shows as bands of the selection colour along
// its top and bottom edges. Cells without a state colour are painted as usual. A cell without
// text shows no focus frame. The plain delegate, and the badge and path delegates that fill a
// selected cell with the highlight, hid what a selected row lacked (the missing-code colours)
// exactly while the user worked on that row; the delegates of the name, code, Has 2D, Cut Item
// and File Path columns derive from this one for that reason.
class StateColourDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The option to paint the cell with; `marked` becomes true when the selection bands are to
    // be drawn after it (markSelected).
    static QStyleOptionViewItem keepStateColour(const QStyleOptionViewItem& option, const QModelIndex& index,
                                                bool& marked);
    static void markSelected(QPainter* painter, const QStyleOptionViewItem& option);
};

class BadgeDelegate : public StateColourDelegate {
    Q_OBJECT
public:
    explicit BadgeDelegate(BadgeStyle style_func, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    BadgeStyle _style_func;
};

class FilePathCopyDelegate : public StateColourDelegate {
    Q_OBJECT
public:
    static constexpr int ICON_MARGIN = 6;
    static constexpr int ICON_SIZE = 16;

    explicit FilePathCopyDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    static QRect _icon_rect(const QStyleOptionViewItem& option);
};

class EditableColumnDelegate : public StateColourDelegate {
    Q_OBJECT
public:
    explicit EditableColumnDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace kestro_plm_core::odoo_interface
