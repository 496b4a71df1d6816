#pragma once
// The availability of an option action (an entry that opens a window from among the options):
// its reason function says why it cannot be used now, and a menu entry or a button is
// disabled with that reason as its tooltip, or enabled with its own tooltip.
#include <QString>
#include <functional>
#include <string>

class QAbstractButton;
class QAction;

namespace kestro_plm_core::odoo_interface::gui_elements {

using UnavailableReason = std::function<std::string()>;

// The reason text; "" without a reason function. A reason function that throws is logged
// ("Option action state not read") and counts as "".
std::string whyUnavailable(const UnavailableReason& unavailable);
// Enables the widget exactly when there is no reason; its tooltip is the reason, else
// `tooltip`. Answers the reason.
std::string applyAvailability(QAction* widget, const QString& tooltip, const UnavailableReason& unavailable);
std::string applyAvailability(QAbstractButton* widget, const QString& tooltip, const UnavailableReason& unavailable);

}  // namespace kestro_plm_core::odoo_interface::gui_elements
