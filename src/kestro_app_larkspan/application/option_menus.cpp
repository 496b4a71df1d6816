#include "kestro_app_larkspan/application/option_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>

#include "common/logging.h"
#include "kestro_plm_core/odoo_interface/gui_elements/option_actions_menu.h"
#include "kestrova/filesystem/logs.h"

namespace kestro_app_larkspan {

namespace option_menus_detail {

common::logging::Logger& log() {
    static common::logging::Logger& logger = common::logging::getLogger("kestro_app_larkspan.option_menus");
    return logger;
}

// An entry and the availability function it asks.
struct OptionEntryState {
    QAction* action;
    QString tooltip;
    std::function<std::string()> unavailable;
};

void refreshEntry(const OptionEntryState& entry) {
    if (!entry.unavailable) return;
    kestro_plm_core::odoo_interface::gui_elements::applyAvailability(entry.action, entry.tooltip, entry.unavailable);
}

}  // namespace option_menus_detail

QActionGroup* addSettingChoiceMenu(QMenu* parent_menu, const QString& title, SettingsProvider settings,
                                   const std::string& key,
                                   const std::vector<std::pair<std::string, std::string>>& choices,
                                   const std::string& defaultValue) {
    QMenu* menu = parent_menu->addMenu(title);
    menu->setToolTipsVisible(true);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    std::string stored = settings()->value(QString::fromStdString(key)).toString().toStdString();
    bool known = false;
    for (const auto& [value, label] : choices) known = known || value == stored;
    if (!known) stored = defaultValue;
    for (const auto& [value, label] : choices) {
        QAction* action = menu->addAction(QString::fromStdString(label));
        action->setCheckable(true);
        action->setData(QString::fromStdString(value));
        group->addAction(action);
        action->setChecked(value == stored);
        QObject::connect(action, &QAction::triggered, menu, [settings, key, value = value] {
            auto store = settings();
            store->setValue(QString::fromStdString(key), QString::fromStdString(value));
            store->sync();
        });
    }
    return group;
}

std::vector<QAction*> addOptionActions(QMenu* menu, const std::vector<kestro_plm_core::client::OptionAction>& actions,
                                       std::function<void(const std::exception&)> on_error) {
    std::vector<QAction*> added;
    if (actions.empty()) return added;
    menu->addSeparator();
    auto entries = std::make_shared<std::vector<option_menus_detail::OptionEntryState>>();
    for (const auto& row : actions) {
        QAction* action = menu->addAction(QString::fromStdString(row.label));
        const QString tooltip = QString::fromStdString(row.tooltip);
        action->setToolTip(tooltip);
        auto function = row.function;
        QObject::connect(action, &QAction::triggered, menu, [function, on_error] {
            try {
                if (function) function();
            } catch (const std::exception& error) {
                LK_LOG_TO(option_menus_detail::log(), common::logging::ERROR,
                          "Option action failed\n" + kestrova::filesystem::html_traceback(error));
                if (on_error) on_error(error);
            }
        });
        entries->push_back({action, tooltip, row.unavailable});
        added.push_back(action);
    }
    for (const auto& entry : *entries) option_menus_detail::refreshEntry(entry);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [entries] {
        for (const auto& entry : *entries) option_menus_detail::refreshEntry(entry);
    });
    return added;
}

void refreshOptionActions(QMenu* menu) { Q_EMIT menu->aboutToShow(); }

}  // namespace kestro_app_larkspan
