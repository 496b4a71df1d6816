#include "kestro_app_larkspan/application/com_cache.h"

#include <cstdlib>
#include <filesystem>

#include "kestrova/filesystem/folders.h"

namespace kestro_app_larkspan {

namespace {

std::optional<std::string> variable(const std::optional<std::map<std::string, std::string>>& environment,
                                    const std::string& name) {
    if (environment) {
        auto it = environment->find(name);
        if (it == environment->end()) return std::nullopt;
        return it->second;
    }
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string& registeredFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string own_cache_folder(const std::optional<std::map<std::string, std::string>>& environment) {
    auto base = variable(environment, "LOCALAPPDATA");
    if (!base || base->empty()) base = kestrova::filesystem::getUserHomeDir();
    return *base + "\\Kestrova\\Larkspan\\gen_py\\3.12";
}

std::optional<std::string> use_own_makepy_cache(const std::optional<std::map<std::string, std::string>>& environment,
                                                const std::optional<std::string>& platform) {
#ifdef _WIN32
    const std::string running = "win32";
#else
    const std::string running = "linux";
#endif
    if (platform.value_or(running) != "win32") return std::nullopt;
    // No "imported before" warning: our COM client is linked in and keeps no wrappers on disk,
    // so no cache can have been chosen before this one.
    const std::string folder = own_cache_folder(environment);
    std::string onDisk = folder;
#ifndef _WIN32
    // Asked for Windows on another system (tests): the folder's parts become folders here too.
    for (char& c : onDisk)
        if (c == '\\') c = '/';
#endif
    std::filesystem::create_directories(std::filesystem::path(onDisk));
    registeredFolder() = folder;
    return folder;
}

}  // namespace kestro_app_larkspan
