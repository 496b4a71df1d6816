#pragma once
// The product's own folder for the COM client's cache of generated wrappers, chosen before the
// COM client is first used, so that a broken entry another program left in the shared cache
// cannot make the CAD's objects unusable.
#include <map>
#include <optional>
#include <string>

namespace kestro_app_larkspan {

// base\Kestrova\Larkspan\gen_py\3.12, base being LOCALAPPDATA when set and not empty, else the
// user's home folder. The file system is not touched. `environment` none: the process's.
std::string own_cache_folder(const std::optional<std::map<std::string, std::string>>& environment = std::nullopt);

// On Windows ("win32"): makes the folder and makes it the COM client's cache; answers it.
// Elsewhere (any other `platform`) nothing is done and nothing answered. Our COM client keeps
// no wrappers on disk, so the registration is the folder alone.
std::optional<std::string> use_own_makepy_cache(
    const std::optional<std::map<std::string, std::string>>& environment = std::nullopt,
    const std::optional<std::string>& platform = std::nullopt);

}  // namespace kestro_app_larkspan
