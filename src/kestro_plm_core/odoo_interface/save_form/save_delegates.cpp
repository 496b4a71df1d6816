/*
 * Paints the save tree's cells and handles the copy click and text editing on them, working from
 * what the model returns for its display and background roles. The painting delegates first pass
 * the view's option through keepStateColour, which may clear the selected state and raise a flag.
 * They then fill the cell, and markSelected draws the bands only when that flag is raised. The
 * flag lives for one paint call, so no selection state is kept between cells.
 */
#include "kestro_plm_core/odoo_interface/save_form/save_delegates.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace kestro_plm_core::odoo_interface {

namespace {

// Booleans are spelled out here; other values are trimmed and lowercased, so " Yes " gives "yes"
// and the integer 1 gives "1".
QString badgeKey(const QVariant& raw) {
    if (raw.typeId() == QMetaType::Bool) return raw.toBool() ? "true" : "false";
    return raw.toString().trimmed().toLower();
}

// The cell's text: none for a missing, empty or false value.
QString cellText(const QModelIndex& index) {
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::Bool && !value.toBool()) return {};
    return value.toString();
}

}  // namespace

// Narrower than the cut item mapping: "yes" or "1" gets no badge here, and the cell is then
// painted as ordinary text.
std::optional<Badge> has2d_badge_style(const QVariant& raw_text) {
    const QString key = badgeKey(raw_text);
    if (key == "true") return Badge{"#E8F5E9", "#2E7D32", "Yes"};
    if (key == "false") return Badge{"#F1F3F5", "#6B7280", "No"};
    return std::nullopt;
}

std::optional<Badge> cut_item_badge_style(const QVariant& raw_text) {
    const QString key = badgeKey(raw_text);
    if (key == "yes" || key == "true" || key == "1") return Badge{"#E8F5E9", "#2E7D32", "Yes"};
    if (key == "no" || key == "false" || key == "0") return Badge{"#FDECEA", "#C62828", "No"};
    return std::nullopt;
}

QStyleOptionViewItem StateColourDelegate::keepStateColour(const QStyleOptionViewItem& option, const QModelIndex& index,
                                                          bool& marked) {
    // A copy is changed because callers still hold the view's option, whose rectangle markSelected
    // uses.
    QStyleOptionViewItem kept(option);
    marked = (option.state & QStyle::State_Selected) && index.data(Qt::BackgroundRole).isValid();
    // With the flag cleared, the painters below take their unselected branch, which fills with the
    // state colour instead of the highlight.
    if (marked) kept.state &= ~QStyle::State_Selected;
    // The focus frame goes round the cell's text; around no text (the preview, the icon
    // columns) it is an empty box beside the picture, so the current cell shows none there.
    if (cellText(index).isEmpty()) kept.state &= ~QStyle::State_HasFocus;
    return kept;
}

// For a cell with top 0 and height 30, bottom() is 29, so the lower band starts at 29 - 3 + 1 = 27
// and covers rows 27 to 29. The Active palette group keeps the bands the same colour when the
// window loses focus.
void StateColourDelegate::markSelected(QPainter* painter, const QStyleOptionViewItem& option) {
    constexpr int band = 3;
    const QBrush selection = option.palette.brush(QPalette::Active, QPalette::Highlight);
    painter->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), band), selection);
    painter->fillRect(QRect(option.rect.left(), option.rect.bottom() - band + 1, option.rect.width(), band), selection);
}

void StateColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    bool marked = false;
    // keepStateColour runs while the arguments are evaluated, so marked is settled before the test
    // below. The bands come last because the base painting would cover them.
    QStyledItemDelegate::paint(painter, keepStateColour(option, index, marked), index);
    if (marked) markSelected(painter, option);
}

BadgeDelegate::BadgeDelegate(BadgeStyle style_func, QObject* parent)
    : StateColourDelegate(parent), _style_func(std::move(style_func)) {}

void BadgeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& given, const QModelIndex& index) const {
    // An empty std::function throws when called, so a delegate without a style function falls back
    // to plain painting.
    const auto badge = _style_func ? _style_func(index.data(Qt::DisplayRole)) : std::nullopt;
    if (!badge || badge->text.isEmpty()) {
        StateColourDelegate::paint(painter, given, index);
        return;
    }
    bool marked = false;
    const QStyleOptionViewItem option = keepStateColour(given, index, marked);
    painter->save();
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, option.palette.highlight());
    } else {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.isValid()) painter->fillRect(option.rect, background.value<QBrush>());
    }
    if (marked) markSelected(painter, given);
    painter->setRenderHint(QPainter::Antialiasing);
    // The inset of 6 pixels keeps the pill clear of the 3-pixel bands drawn before it: a 100 by 30
    // cell gets an 88 by 18 pill.
    const QRect pill = option.rect.adjusted(6, 6, -6, -6);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(badge->background));
    painter->drawRoundedRect(pill, 8, 8);
    painter->setPen(QColor(badge->foreground));
    painter->drawText(pill, Qt::AlignCenter, badge->text);
    painter->restore();
}

FilePathCopyDelegate::FilePathCopyDelegate(QObject* parent) : StateColourDelegate(parent) {}

// Shared by paint and editorEvent so that the clickable area is where the icon is drawn. In a cell
// 200 wide from x = 0, right() is 199 and the icon starts at 199 - 6 - 16 = 177.
QRect FilePathCopyDelegate::_icon_rect(const QStyleOptionViewItem& option) {
    return QRect(option.rect.right() - ICON_MARGIN - ICON_SIZE, option.rect.center().y() - ICON_SIZE / 2, ICON_SIZE,
                 ICON_SIZE);
}

void FilePathCopyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& given, const QModelIndex& index) const {
    const QString text = cellText(index);
    if (text.isEmpty()) {
        StateColourDelegate::paint(painter, given, index);
        return;
    }
    bool marked = false;
    const QStyleOptionViewItem option = keepStateColour(given, index, marked);
    painter->save();
    QColor textColor;
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, option.palette.highlight());
        textColor = option.palette.highlightedText().color();
    } else {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.isValid()) painter->fillRect(option.rect, background.value<QBrush>());
        textColor = option.palette.text().color();
    }
    if (marked) markSelected(painter, given);
    const QRect icon = _icon_rect(option);
    // Reserves 16 + 2 * 6 = 28 pixels on the right, so a long path ends before the icon begins.
    const QRect textRect = option.rect.adjusted(4, 0, -(ICON_SIZE + 2 * ICON_MARGIN), 0);
    painter->setPen(textColor);
    // Measured with the painter's own font, the one drawText uses next. Eliding the middle keeps
    // both the start of the path and the file name readable.
    const QString elided = painter->fontMetrics().elidedText(text, Qt::ElideMiddle, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QColor("#5B6470"));
    painter->setBrush(Qt::NoBrush);
    // Two overlapping 13 by 13 outlines, offset by 3 pixels across and 2 down, form the copy
    // symbol inside the 16-pixel square.
    painter->drawRoundedRect(icon.adjusted(0, 2, -3, -1), 2, 2);
    painter->drawRoundedRect(icon.adjusted(3, 0, 0, -3), 2, 2);
    painter->restore();
}

bool FilePathCopyDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (_icon_rect(option).contains(mouse->position().toPoint())) {
            const QVariant value = index.data(Qt::DisplayRole);
            // Copies the model's whole value, not the elided text on screen.
            QGuiApplication::clipboard()->setText(value.isValid() ? value.toString() : QString());
            QToolTip::showText(mouse->globalPosition().toPoint(), "Copied");
            // Reports the release as handled, so the base delegate does not see it; events
            // elsewhere in the cell go on to it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

EditableColumnDelegate::EditableColumnDelegate(QObject* parent) : StateColourDelegate(parent) {}

QWidget* EditableColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    return new QLineEdit(parent);
}

void EditableColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // Filling through cellText makes a false value open as an empty editor rather than the word
    // "false".
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(cellText(index));
}

void EditableColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) model->setData(index, line->text(), Qt::EditRole);
}

}  // namespace kestro_plm_core::odoo_interface
