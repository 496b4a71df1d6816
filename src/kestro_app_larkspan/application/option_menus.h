#pragma once
// Menu builders of the options UI: a submenu of single-choice settings kept in a settings
// file, and the application's option actions with their availability.
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestro_plm_core/client/form_connector.h"

class QAction;
class QActionGroup;
class QMenu;
class QSettings;

namespace kestro_app_larkspan {

using SettingsProvider = std::function<std::unique_ptr<QSettings>()>;

// Adds a submenu `title` (tooltips shown) of one checkable entry per (value, label) choice in
// one exclusive group; the entry whose value is stored under `key` is checked, else the
// default's; choosing an entry stores its value and writes the file at once.
QActionGroup* addSettingChoiceMenu(QMenu* parent_menu, const QString& title, SettingsProvider settings,
                                   const std::string& key,
                                   const std::vector<std::pair<std::string, std::string>>& choices,
                                   const std::string& defaultValue);

// Adds a separator and one entry per option action (none when there are none). Before each
// showing of the menu an entry with an availability function is disabled with the reason as
// its tooltip, or enabled with its own; a failing availability function leaves it usable. A
// failing action is logged and handed to `on_error`.
std::vector<QAction*> addOptionActions(QMenu* menu, const std::vector<kestro_plm_core::client::OptionAction>& actions,
                                       std::function<void(const std::exception&)> on_error = {});

// Asks every option entry of the menu for its availability now (what the menu does before it
// shows).
void refreshOptionActions(QMenu* menu);

}  // namespace kestro_app_larkspan
