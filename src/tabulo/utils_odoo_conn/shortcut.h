#pragma once
// A shell shortcut (a ".lnk" file) written through the Windows shell's own link object.
#include <string>

namespace tabulo::utils_odoo_conn::detail {

// Windows only. Writes the shortcut `link` to `target`, starting in `workingFolder`, with the
// icon of `iconLocation` (its first icon); a shortcut already at `link` keeps its other
// settings. Paths in UTF-8. Throws std::runtime_error naming the step the shell refused.
void saveShortcut(const std::string& link, const std::string& target, const std::string& workingFolder,
                  const std::string& iconLocation);

}  // namespace tabulo::utils_odoo_conn::detail
