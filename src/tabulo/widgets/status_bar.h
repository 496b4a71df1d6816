#pragma once
// The chevron status bar of a record's states: one segment per state, the current one boxed in
// an accent colour and labelled in bold, the states passed in a mid grey and those ahead in a
// light grey. Display only unless the owner makes it clickable.
#include <QPainterPath>
#include <QPointF>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

namespace tabulo::widgets {

namespace status_bar {
inline constexpr int ARROW = 9;
inline constexpr int INSET = 5;
inline constexpr int HEIGHT = 28;
inline constexpr int RADIUS = 4;
inline constexpr int PADDING = 10;
inline const char* const BACKGROUND = "#ffffff";
inline const char* const BORDER_COLOUR = "#d1d5db";
inline constexpr const char* CURRENT_COLOUR = "#00a09d";
inline const char* const CURRENT_TEXT = "#111827";
inline const char* const DONE_TEXT = "#6b7280";
inline const char* const TODO_TEXT = "#9ca3af";
// The colour names statusbar colours may use, matched exactly, and their colours ("teal" is
// CURRENT_COLOUR whatever the palette's accent is).
inline constexpr std::pair<const char*, const char*> NAMED_COLOURS[] = {
    {"red", "#d9534f"},  {"danger", "#d9534f"}, {"green", "#5cb85c"},  {"success", "#5cb85c"},
    {"blue", "#337ab7"}, {"info", "#337ab7"},   {"orange", "#f0ad4e"}, {"warning", "#f0ad4e"},
    {"grey", "#8f8f8f"}, {"gray", "#8f8f8f"},   {"black", "#000000"},  {"teal", CURRENT_COLOUR},
};
// The colour of a statusbar colour name; empty text for a name that is not one of the twelve.
QString namedColour(const QString& name);
// "to_approve" -> "To Approve".
QString titleLabel(const QString& key);
}  // namespace status_bar

class StatusBar : public QWidget {
    Q_OBJECT
public:
    using State = std::pair<QString, QString>;  // value, label

    // `states`: an array of [value, label] pairs or bare values.
    explicit StatusBar(QWidget* parent = nullptr, const common::Value& states = common::Value::array(),
                       const common::Value& current = "", bool clickable = false);

    void setStates(const common::Value& states);
    void setCurrent(const common::Value& value);
    // State value to colour name.
    void setColours(const common::Value& mapping);
    // The same, under the spelling of the views' "statusbar_colors".
    void setColors(const common::Value& mapping) { setColours(mapping); }
    void setClickable(bool value = true);
    std::vector<State> states() const { return _states; }
    QString current() const { return _current; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    std::vector<std::pair<int, int>> _bounds(int width = -1) const;
    std::vector<QPointF> _chevron(double x, double height) const;
    QPainterPath _currentPath(int index, int start, int end, double height) const;
    QString _accent() const;
    QString _textColour(int index, const QString& value) const;
    int _indexOf(const QString& value) const;
    QString _at(double x) const;

Q_SIGNALS:
    void stateClicked(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<State> _states;
    QString _current;
    common::Value _colours = common::Value::object();
    bool _clickable = false;
};

}  // namespace tabulo::widgets
