/*
 * Builds a submenu that works as a set of radio buttons over one settings key. The stored value
 * decides which entry starts out checked, and a later pick goes back to the same key through a
 * settings object obtained anew.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/setting_choice_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>

namespace kestro_plm_core::odoo_interface::gui_elements {

QActionGroup* addSettingChoiceMenu(QMenu* parent_menu, const QString& title, SettingsProvider settings,
                                   const std::string& key,
                                   const std::vector<std::pair<std::string, std::string>>& choices,
                                   const std::string& defaultValue) {
    QMenu* menu = parent_menu->addMenu(title);
    menu->setToolTipsVisible(true);
    const QString settingKey = QString::fromStdString(key);
    std::string stored = settings()->value(settingKey, QString::fromStdString(defaultValue)).toString().toStdString();
    bool known = false;
    for (const auto& [value, label] : choices) known = known || value == stored;
    // A stored text that matches no choice falls back to the default in the menu only: the
    // settings keep the old text until an entry is picked. If the default is no choice either, no
    // entry starts out checked.
    if (!known) stored = defaultValue;
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const auto& [value, label] : choices) {
        QAction* action = menu->addAction(QString::fromStdString(label));
        action->setCheckable(true);
        action->setData(QString::fromStdString(value));
        action->setChecked(value == stored);
        group->addAction(action);
    }
    // Every pick is written before the slot returns, the entry already checked included.
    auto keep = [settings, settingKey](QAction* action) {
        // The object lives only for this pick, as the unique_ptr destroys it when the slot ends.
        auto store = settings();
        store->setValue(settingKey, action->data());
        store->sync();
    };
    // With the menu as context object the connection ends when the menu is destroyed, which also
    // destroys the group, its child.
    QObject::connect(group, &QActionGroup::triggered, menu, keep);
    return group;
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
