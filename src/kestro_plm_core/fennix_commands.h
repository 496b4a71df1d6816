#pragma once
// The core's table of its fourteen user commands with their ribbon layout, and the paths the
// commands need: the application's images folder, the preview placeholder and the bitmaps of
// every command.
#include <string>

#include "common/value.h"

namespace kestro_plm_core::cad {
class Configuration;
Configuration& GLOBAL_CONFIGURATION();
}

namespace kestro_plm_core::fennix_commands {

// The command set: "commands" (command key → entry, in order) and "ribbon" ("pannels",
// "order"). Made once.
const common::Value& COMMAND_SET();
// The entry kept under its own name ("about", "save", "open_releted_docs", ...); null when none.
const common::Value& command(const std::string& ownName);
// The fourteen entries under their own names, each the very entry COMMAND_SET holds.
const common::Value& about();
const common::Value& login();
const common::Value& check_in_recursive();
const common::Value& check_out_recursive();
const common::Value& workflow();
const common::Value& save();
const common::Value& edit_parts();
const common::Value& search();
const common::Value& search_import();
const common::Value& open_releted_docs();
const common::Value& clone();
const common::Value& new_revision();
const common::Value& activities();
const common::Value& options();

// Each of these works out the folder of the application bound to the process-wide
// configuration unless it is given another configuration (tests).

// The application's images folder (handed to the ERP-view library at every call).
std::string images_directory(const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());
// The placeholder preview image, or "".
std::string preview_placeholder(const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());
// A new set with every entry's "icon" replaced by "img_16", "img_24" and "img_32", and
// "icon_path" added; std::out_of_range "'icon'" for an entry without an icon.
common::Value resolved(const common::Value& command_set, const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());
// COMMAND_SET() resolved.
common::Value commands(const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());

}  // namespace kestro_plm_core::fennix_commands
