#pragma once
// The option actions (entries that open a window from among the options) in menus and on
// buttons: an action's reason function says why it cannot be used now, and its menu entry or
// button is disabled with that reason as its tooltip, or enabled with its own tooltip. An
// action's function runs with its failure logged and, when the caller wishes, reported.
#include <QString>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "kestro_plm_core/client/form_connector.h"

class QAbstractButton;
class QAction;
class QMenu;

namespace kestro_plm_core::odoo_interface::gui_elements {

using UnavailableReason = std::function<std::string()>;

// An option action's four parts: its label, tooltip, function and reason function (empty
// when the action has none).
struct OptionActionParts {
    std::string label;
    std::string tooltip;
    std::function<void()> function;
    UnavailableReason unavailable;
};
// Splits an option action into its parts. An action without a function cannot be offered:
// std::invalid_argument "option action %r has no function" (the caller's mistake).
OptionActionParts splitOptionAction(const client::OptionAction& action);

// The reason text; "" without a reason function. A reason function that throws is logged
// ("Option action state not read") and counts as "".
std::string whyUnavailable(const UnavailableReason& unavailable);
// Enables the widget exactly when there is no reason; its tooltip is the reason, else
// `tooltip`. Answers the reason.
std::string applyAvailability(QAction* widget, const QString& tooltip, const UnavailableReason& unavailable);
std::string applyAvailability(QAbstractButton* widget, const QString& tooltip, const UnavailableReason& unavailable);

// What a menu asks again before each showing: an entry added with a reason function, its own
// tooltip and that function.
struct OptionAvailability {
    QAction* action;
    QString tooltip;
    UnavailableReason unavailable;
};
using OptionErrorReporter = std::function<void(const std::exception& error)>;

// Adds a separator and one entry per option action at the end of `menu` (nothing at all, not
// even the separator, when there are none) and answers the entries added. The entries with a
// reason function are refreshed at once and again each time the menu is about to show. An
// action without a function stops the adding there (`splitOptionAction`'s error); the
// separator and the entries before it stay.
std::vector<QAction*> addOptionActions(QMenu* menu, const std::vector<client::OptionAction>& actions,
                                       OptionErrorReporter on_error = {});
// Applies `applyAvailability` to each entry of an availability list, in order.
void refreshOptionActions(const std::vector<OptionAvailability>& availability);
// Runs an option action's function; a failure is logged ("Option action failed" with its
// traceback) and handed to `on_error` when one is given. Never throws.
void _run(const std::function<void()>& function, const OptionErrorReporter& on_error);

}  // namespace kestro_plm_core::odoo_interface::gui_elements
