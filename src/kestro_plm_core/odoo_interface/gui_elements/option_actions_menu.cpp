/*
 * Offers option actions as menu entries and supplies the pieces a button needs for the same job.
 * addOptionActions takes an action apart with splitOptionAction, adds the entry and routes its
 * click through _run, which keeps a std::exception from travelling on into Qt's event handling.
 * Entries with a reason function also go into a list that refreshOptionActions walks with
 * applyAvailability, so their enabled state and tooltip follow whyUnavailable's answer at that
 * moment.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/option_actions_menu.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <memory>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/traced_error.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

namespace {

template <class Widget>
std::string applyReasonTo(Widget* widget, const QString& tooltip, const UnavailableReason& unavailable) {
    // The reason function is asked once and its answer drives both settings, so state and tooltip
    // cannot disagree: "No document open" disables the widget and becomes its tooltip, while ""
    // enables it and brings back its own tooltip.
    const std::string reason = whyUnavailable(unavailable);
    widget->setEnabled(reason.empty());
    widget->setToolTip(reason.empty() ? tooltip : QString::fromStdString(reason));
    return reason;
}

}  // namespace

OptionActionParts splitOptionAction(const client::OptionAction& action) {
    if (!action.function)
        throw std::invalid_argument("option action " + common::pycompat::repr(action.label) + " has no function");
    return {action.label, action.tooltip, action.function, action.unavailable};
}

std::string whyUnavailable(const UnavailableReason& unavailable) {
    if (!unavailable) return "";
    try {
        return unavailable();
    } catch (const std::exception& error) {
        LK_ERROR(kestrova::filesystem::withTraceback("Option action state not read", error));
        // An entry whose state cannot be read therefore stays enabled.
        return "";
    }
}

std::string applyAvailability(QAction* widget, const QString& tooltip, const UnavailableReason& unavailable) {
    return applyReasonTo(widget, tooltip, unavailable);
}

std::string applyAvailability(QAbstractButton* widget, const QString& tooltip, const UnavailableReason& unavailable) {
    return applyReasonTo(widget, tooltip, unavailable);
}

std::vector<QAction*> addOptionActions(QMenu* menu, const std::vector<client::OptionAction>& actions,
                                       OptionErrorReporter on_error) {
    std::vector<QAction*> added;
    if (actions.empty()) return added;
    menu->addSeparator();
    // Shared ownership lets the aboutToShow connection below keep the list alive after this
    // function returns; the QAction pointers in it belong to the menu that also carries the
    // connection.
    auto availability = std::make_shared<std::vector<OptionAvailability>>();
    for (const auto& entry : actions) {
        auto [label, tooltipText, function, unavailable] = splitOptionAction(entry);
        QAction* action = menu->addAction(QString::fromStdString(label));
        const QString tooltip = QString::fromStdString(tooltipText);
        action->setToolTip(tooltip);
        QObject::connect(action, &QAction::triggered, menu,
                         [function = std::move(function), on_error] { _run(function, on_error); });
        added.push_back(action);
        if (unavailable) availability->push_back({action, tooltip, std::move(unavailable)});
    }
    if (!availability->empty()) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [availability] { refreshOptionActions(*availability); });
        refreshOptionActions(*availability);
    }
    return added;
}

void refreshOptionActions(const std::vector<OptionAvailability>& availability) {
    for (const auto& entry : availability) applyAvailability(entry.action, entry.tooltip, entry.unavailable);
}

void _run(const std::function<void()>& function, const OptionErrorReporter& on_error) {
    try {
        // Calling an empty std::function would throw std::bad_function_call, so an empty one is a
        // quiet no-op here.
        if (function) function();
    } catch (const std::exception& error) {
        LK_ERROR(kestrova::filesystem::withTraceback("Option action failed", error));
        if (on_error) on_error(error);
    }
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
