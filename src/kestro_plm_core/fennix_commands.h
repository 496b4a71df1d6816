#pragma once
// The core's table of its fourteen user commands with their ribbon layout, and the paths the
// commands need: the application's images folder, the preview placeholder and the bitmaps of
// every command.
#include <string>

#include "common/value.h"

namespace kestro_plm_core::cad {
class Configuration;
}

namespace kestro_plm_core::fennix_commands {

// The command set: "commands" (command key → entry, in order) and "ribbon" ("pannels",
// "order"). Made once.
const common::Value& COMMAND_SET();
// The entry kept under its own name ("about", "save", "open_releted_docs", ...); null when none.
const common::Value& command(const std::string& ownName);

// The application's images folder (handed to the ERP-view library at every call).
std::string images_directory(const cad::Configuration& configuration);
// The placeholder preview image, or "".
std::string preview_placeholder(const cad::Configuration& configuration);
// A new set with every entry's "icon" replaced by "img_16", "img_24" and "img_32", and
// "icon_path" added; std::out_of_range "'icon'" for an entry without an icon.
common::Value resolved(const common::Value& command_set, const cad::Configuration& configuration);
// COMMAND_SET() resolved.
common::Value commands(const cad::Configuration& configuration);

}  // namespace kestro_plm_core::fennix_commands
