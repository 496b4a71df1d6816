#pragma once
// A submenu of single-choice settings kept in a settings file: one checkable entry per value,
// the value picked written to the file at once, so that it survives a restart.
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QActionGroup;
class QMenu;
class QSettings;

namespace kestro_plm_core::odoo_interface::gui_elements {

// Answers the settings to read and write; may answer a new object at every call.
using SettingsProvider = std::function<std::unique_ptr<QSettings>()>;

// Adds a submenu `title` (tooltips shown) of one checkable entry per (value, label) choice in
// one exclusive group, and answers the group; the entry whose value is stored under `key` is
// checked, else the default's; picking an entry stores its value and writes the file at once.
QActionGroup* addSettingChoiceMenu(QMenu* parent_menu, const QString& title, SettingsProvider settings,
                                   const std::string& key,
                                   const std::vector<std::pair<std::string, std::string>>& choices,
                                   const std::string& defaultValue);

}  // namespace kestro_plm_core::odoo_interface::gui_elements
