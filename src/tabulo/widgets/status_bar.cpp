/*
 * Draws a row of states as arrow-shaped segments, outlines the current one and reports clicks on
 * the others. The states and the current value are both turned into text by statusBarText and
 * compared as text. Painting and mouse handling share the segment edges that _bounds computes from
 * the widget's width. A click does not move the current state: it emits stateClicked, and the
 * outline changes when setCurrent is called.
 */
#include "tabulo/widgets/status_bar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "tabulo/theme/theme.h"
#include "tabulo/utils_odoo_conn/inert_text.h"

namespace tabulo::widgets {

namespace status_bar {
QString namedColour(const QString& name) {
    for (const auto& [k, v] : NAMED_COLOURS)
        if (name == QLatin1String(k)) return QString::fromLatin1(v);
    return {};
}

// Any character that is no letter starts a new word, digits included: "in_progress" becomes "In
// Progress" and "step2b" becomes "Step2B".
QString titleLabel(const QString& key) {
    QString text = key;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    bool start = true;
    for (QChar& c : text) {
        if (c.isLetter()) {
            c = start ? c.toUpper() : c.toLower();
            start = false;
        } else {
            start = true;
        }
    }
    return text;
}
}  // namespace status_bar

namespace {
// A number 3 and a string "3" give the same text, so either matches the other as the current
// state. Null gives the empty text, which setStates skips.
QString statusBarText(const common::Value& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    return QString::fromStdString(v.dump());
}
QColor paletteColour(const char* name, const char* fallback) {
    return QColor(QString::fromStdString(theme::colour(name, fallback)));
}
}  // namespace


StatusBar::StatusBar(QWidget* parent, const common::Value& states, const common::Value& current, bool clickable)
    : QWidget(parent), _clickable(clickable) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(status_bar::HEIGHT);
    setMaximumHeight(status_bar::HEIGHT);
    // Without tracking, move events come only while a button is held, and the tooltip would not
    // follow the mouse.
    setMouseTracking(true);
    setStates(states);
    setCurrent(current);
}

void StatusBar::setStates(const common::Value& states) {
    _states.clear();
    if (states.is_array()) {
        for (const auto& item : states) {
            QString value, label;
            // A pair is [value, label]; anything else is a value whose label is made from its
            // text.
            if (item.is_array() && item.size() == 2) {
                value = statusBarText(item[0]);
                label = statusBarText(item[1]);
            } else {
                value = statusBarText(item);
                label = status_bar::titleLabel(value);
            }
            if (value.isEmpty()) continue;
            _states.emplace_back(value, label);
        }
    }
    updateGeometry();
    update();
}

void StatusBar::setCurrent(const common::Value& value) {
    _current = statusBarText(value);
    update();
}

void StatusBar::setColours(const common::Value& mapping) {
    // _accent looks up keys in this value, so it is kept an object whatever is passed.
    _colours = mapping.is_object() ? mapping : common::Value::object();
    update();
}

void StatusBar::setClickable(bool value) { _clickable = value; }

QSize StatusBar::sizeHint() const { return QSize(std::max(120 * int(_states.size()), 240), status_bar::HEIGHT); }
QSize StatusBar::minimumSizeHint() const { return QSize(60 * std::max(int(_states.size()), 1), status_bar::HEIGHT); }

std::vector<std::pair<int, int>> StatusBar::_bounds(int width) const {
    const int w = width < 0 ? this->width() : width;
    const int n = int(_states.size());
    std::vector<std::pair<int, int>> out;
    if (n < 1 || w <= 0) return out;
    // Each edge is rounded from the whole width, so rounding errors do not add up and neighbours
    // share an edge: 100 over 3 states gives 0, 33, 67, 100.
    auto edge = [&](int i) { return int(std::nearbyint(double(i) * w / n)); };  // half to even
    for (int i = 0; i < n; ++i) out.emplace_back(edge(i), edge(i + 1));
    return out;
}

std::vector<QPointF> StatusBar::_chevron(double x, double height) const {
    return {QPointF(x, status_bar::INSET), QPointF(x + status_bar::ARROW, height / 2), QPointF(x, height - status_bar::INSET)};
}

// The outline runs clockwise from the top left. An inner right edge points ARROW into the next
// segment and an inner left edge is notched by the same depth, in line with the chevrons; at the
// two ends of the bar the corners are rounded with the frame's radius.
QPainterPath StatusBar::_currentPath(int index, int start, int end, double height) const {
    const double top = 0.5, bottom = height - 0.5, half = height / 2, R = status_bar::RADIUS;
    const bool first = index == 0, last = index == int(_states.size()) - 1;
    QPainterPath path;
    path.moveTo(first ? start + R : start, top);
    if (last) {
        path.lineTo(end - R, top);
        path.quadTo(end, top, end, top + R);
        path.lineTo(end, bottom - R);
        path.quadTo(end, bottom, end - R, bottom);
    } else {
        path.lineTo(end, top);
        path.lineTo(end + status_bar::ARROW, half);
        path.lineTo(end, bottom);
    }
    if (first) {
        path.lineTo(start + R, bottom);
        path.quadTo(start, bottom, start, bottom - R);
        path.lineTo(start, top + R);
        path.quadTo(start, top, start + R, top);
    } else {
        path.lineTo(start, bottom);
        path.lineTo(start + status_bar::ARROW, half);
        path.lineTo(start, top);
    }
    return path;
}

QString StatusBar::_accent() const {
    QString name;
    const std::string key = _current.toStdString();
    if (_colours.contains(key) && _colours[key].is_string()) name = QString::fromStdString(_colours[key].get<std::string>());
    // A colour name that NAMED_COLOURS does not hold gives an empty text, and the theme's accent
    // is used instead.
    const QString named = status_bar::namedColour(name);
    if (!named.isEmpty()) return named;
    return QString::fromStdString(theme::colour("accent", status_bar::CURRENT_COLOUR));
}

int StatusBar::_indexOf(const QString& value) const {
    for (size_t i = 0; i < _states.size(); ++i)
        if (_states[i].first == value) return int(i);
    return -1;
}

QString StatusBar::_textColour(int index, const QString& value) const {
    if (value == _current) return QString::fromStdString(theme::colour("text", status_bar::CURRENT_TEXT));
    // States before the current one take the done colour, later ones the to-do colour. With a
    // current value outside the list p is -1, and all of them take the to-do colour.
    const int p = _indexOf(_current);
    if (p >= 0 && index < p) return QString::fromStdString(theme::colour("muted", status_bar::DONE_TEXT));
    return QString::fromLatin1(status_bar::TODO_TEXT);
}

QString StatusBar::_at(double x) const {
    const auto segments = _bounds();
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].first <= x && x < segments[i].second) return _states[i].first;
    // Reached by an x that no segment holds, such as one equal to the width, since the ranges
    // exclude their end.
    return _states.empty() ? QString() : _states.back().first;
}

void StatusBar::paintEvent(QPaintEvent*) {
    if (_states.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    const auto segments = _bounds();
    const int c = _indexOf(_current);
    QPen border(paletteColour("border", status_bar::BORDER_COLOUR));
    border.setWidthF(1);
    painter.setPen(border);
    painter.setBrush(paletteColour("surface", status_bar::BACKGROUND));
    // Inset by half a pixel so that the one-pixel border falls on whole pixels inside the widget.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, h - 1), status_bar::RADIUS, status_bar::RADIUS);
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i < int(segments.size()); ++i) {
        // The current segment's path draws both its edges, so their chevrons are left out. With no
        // current state c is -1 and c + 1 is 0, which the loop from 1 never meets, so every
        // chevron is drawn.
        if (i == c || i == c + 1) continue;
        const auto points = _chevron(segments[i].first, h);
        painter.drawPolyline(points.data(), int(points.size()));
    }
    if (c >= 0 && c < int(segments.size())) {
        QPen accent{QColor(_accent())};
        accent.setWidthF(1.4);
        painter.setPen(accent);
        painter.drawPath(_currentPath(c, segments[c].first, segments[c].second, h));
    }
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < int(segments.size()); ++i) {
        QFont f = font();
        f.setBold(i == c);
        painter.setFont(f);
        painter.setPen(QColor(_textColour(i, _states[i].first)));
        const auto [start, end] = segments[i];
        // Kept at least 1 wide, for a segment narrower than its padding.
        const QRect box(start + status_bar::PADDING, 0, std::max(end - start - 2 * status_bar::PADDING, 1), int(h));
        painter.drawText(box, Qt::AlignCenter, metrics.elidedText(_states[i].second, Qt::ElideRight, box.width()));
    }
}

void StatusBar::mouseMoveEvent(QMouseEvent* event) {
    const QString value = _at(event->position().x());
    const int i = _indexOf(value);
    setToolTip(i >= 0 ? utils_odoo_conn::literalMarkup(_states[i].second) : QString());
    QWidget::mouseMoveEvent(event);
}

void StatusBar::mouseReleaseEvent(QMouseEvent* event) {
    if (_clickable && event->button() == Qt::LeftButton) {
        const QString value = _at(event->position().x());
        // The signal carries the state's value text, not its label; a click on the current state
        // emits nothing.
        if (!value.isEmpty() && value != _current) Q_EMIT stateClicked(value);
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tabulo::widgets
