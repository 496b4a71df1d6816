#include "kestro_plm_core/odoo_interface/gui_elements/option_actions_menu.h"

#include <QAbstractButton>
#include <QAction>

#include "common/logging.h"
#include "kestrova/filesystem/logs.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

namespace option_actions_detail {

template <class Widget>
std::string applyReasonTo(Widget* widget, const QString& tooltip, const UnavailableReason& unavailable) {
    const std::string reason = whyUnavailable(unavailable);
    widget->setEnabled(reason.empty());
    widget->setToolTip(reason.empty() ? tooltip : QString::fromStdString(reason));
    return reason;
}

}  // namespace option_actions_detail

std::string whyUnavailable(const UnavailableReason& unavailable) {
    if (!unavailable) return "";
    try {
        return unavailable();
    } catch (const std::exception& error) {
        LK_ERROR("Option action state not read\n" + kestrova::filesystem::html_traceback(error));
        return "";
    }
}

std::string applyAvailability(QAction* widget, const QString& tooltip, const UnavailableReason& unavailable) {
    return option_actions_detail::applyReasonTo(widget, tooltip, unavailable);
}

std::string applyAvailability(QAbstractButton* widget, const QString& tooltip, const UnavailableReason& unavailable) {
    return option_actions_detail::applyReasonTo(widget, tooltip, unavailable);
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
