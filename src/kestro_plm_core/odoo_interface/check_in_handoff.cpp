// The connector's check-in forms and its Options dialog: each runs modally and answers plain
// data, none when the user did not confirm.
#include <QDialog>

#include "kestro_plm_core/odoo_interface/gui_elements/check_in.h"
#include "kestro_plm_core/odoo_interface/gui_elements/check_in_save.h"
#include "kestro_plm_core/odoo_interface/gui_elements/options_dialog.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"

namespace kestro_plm_core::odoo_interface {

// The form works from the given plan, which stays as it was; the form's own result is read after
// it was accepted.
std::optional<check_in_rules::CheckInPlan> OdooInterfaceConnector::checkInDialog(
    const check_in_rules::CheckInPlan& plan) {
    gui_elements::CheckIn_All form(plan);
    if (runConnectorDialog(form) != QDialog::Accepted) return std::nullopt;
    return form.out;
}

// The pair holds the dialog's paths and its flag for not asking again. Cancelling returns none, so
// the flag is dropped along with the paths.
std::optional<std::pair<std::vector<std::string>, bool>> OdooInterfaceConnector::saveBeforeCheckInDialog(
    const std::vector<std::pair<std::string, bool>>& entries) {
    gui_elements::SaveBeforeCheckIn dialog(entries, popupParent());
    if (runConnectorDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return std::make_pair(dialog.paths(), dialog.dont_ask());
}

// Confirming returns a value even if the user altered nothing, so callers can tell that from a
// cancelled dialog, which gives none.
std::optional<common::Value> OdooInterfaceConnector::showOptions(const std::string& integration,
                                                                 const std::vector<client::OptionAction>& actions) {
    gui_elements::OptionsDialog dialog(integration, popupParent(), gui_elements::OPTIONS_TITLE, actions);
    if (runConnectorDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.changedValues();
}

}  // namespace kestro_plm_core::odoo_interface
