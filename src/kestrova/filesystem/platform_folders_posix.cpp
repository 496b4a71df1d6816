// The XDG Base Directory rules; the platform folders of every system but Windows.
#include "kestrova/filesystem/platform_folders.h"

#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace kestrova::filesystem {

namespace fs = std::filesystem;

EnvironmentLookup processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

XdgFolders::XdgFolders(EnvironmentLookup env) : env_(std::move(env)) {}

std::optional<fs::path> XdgFolders::absoluteVariable(const std::string& name) const {
    const auto value = env_(name);
    if (!value || value->empty()) return std::nullopt;
    fs::path p(*value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

fs::path XdgFolders::firstOfList(const std::string& name, const char* fallback) const {
    const auto value = env_(name);
    if (value) {
        // The first absolute entry of a colon-separated list.
        size_t start = 0;
        while (start <= value->size()) {
            const size_t end = std::min(value->find(':', start), value->size());
            fs::path entry(value->substr(start, end - start));
            if (!entry.empty() && entry.is_absolute()) return entry;
            start = end + 1;
        }
    }
    return fs::path(fallback);
}

fs::path XdgFolders::siteDataDir(const std::string& app, const std::string&) const {
    return firstOfList("XDG_DATA_DIRS", "/usr/local/share") / app;
}

fs::path XdgFolders::userDataDir(const std::string& app, const std::string&) const {
    const auto base = absoluteVariable("XDG_DATA_HOME");
    return (base ? *base : homeDir() / ".local" / "share") / app;
}

fs::path XdgFolders::siteConfigDir(const std::string& app, const std::string&, const std::string& version) const {
    fs::path p = firstOfList("XDG_CONFIG_DIRS", "/etc/xdg") / app;
    if (!version.empty()) p /= version;
    return p;
}

fs::path XdgFolders::userConfigDir(const std::string& app, const std::string&, const std::string& version) const {
    const auto base = absoluteVariable("XDG_CONFIG_HOME");
    fs::path p = (base ? *base : homeDir() / ".config") / app;
    if (!version.empty()) p /= version;
    return p;
}

fs::path XdgFolders::homeDir() const {
    if (auto home = env_("HOME"); home && !home->empty()) return fs::path(*home);
#ifndef _WIN32
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
#endif
    return fs::path("/");
}

fs::path XdgFolders::tempDir() const {
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        if (auto value = env_(name); value && !value->empty()) return fs::path(*value);
    }
    return fs::path("/tmp");
}

#ifndef _WIN32
std::shared_ptr<PlatformFolders> PlatformFolders::makePlatform() {
    return std::make_shared<XdgFolders>(processEnvironment());
}
#endif

}  // namespace kestrova::filesystem
