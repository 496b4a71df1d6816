#pragma once
// The save form's look: its style sheet, addressed to the object names its widgets bear, and
// the two status icons it paints in code (no image file).
#include <QIcon>
#include <QString>

namespace kestro_plm_core::odoo_interface {

// The save form's style sheet, set on the form before any child widget exists.
extern const char* const MAIN_SCREEN_STYLE;

// A folded-corner document with a round badge in its lower right corner holding a white
// tick ("check") or minus ("minus"); an empty badge colour draws no badge, another glyph no
// mark.
QIcon build_status_document_icon(const QString& body_fill_color, const QString& badge_color, const QString& glyph,
                                 int size = 64, const QString& outline_color = "#2B2E33");
// A warning triangle with a white question mark.
QIcon build_problem_icon(const QString& color = "#C62828", int size = 64);

}  // namespace kestro_plm_core::odoo_interface
