#pragma once
// The save form's toolbar and search-bar icons, drawn in code in one accent colour: a funnel,
// a magnifying glass, a recoloured toolbar picture and a database cylinder with a badge.
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <tuple>

namespace kestro_app_larkspan {

inline constexpr char ACCENT_COLOR[] = "#C62828";

QIcon _build_filter_icon(const QString& color = ACCENT_COLOR, int size = 28);
// The geometry is in fixed pixels; `size` sets the canvas only.
QIcon _build_search_icon(const QString& color = "#222222", int size = 20);
// The picture's silhouette in the colour; an icon of the path itself when it cannot be read.
QIcon _tinted_icon(const QString& source_path, const QString& color = ACCENT_COLOR, int size = 34);
// (body path, top ellipse rectangle, cap height) of a cylinder in the rectangle.
std::tuple<QPainterPath, QRectF, double> _cylinder_path(const QRectF& rect);
// The database cylinder with the badge "plus", "shield_check" or none for any other glyph.
QIcon build_database_action_icon(const QString& glyph, const QString& color = ACCENT_COLOR, int size = 96);
// A grey cloud with a question mark: what the ERP has of a row is not known (it could not be
// asked), as against the plain cloud of a row the ERP does not have.
QIcon build_unknown_state_icon(int size = 50);

}  // namespace kestro_app_larkspan
