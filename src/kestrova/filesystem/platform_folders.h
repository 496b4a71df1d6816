#pragma once
// Where the platform puts an application's data and configuration, the user's home and the
// temporary folder. On Windows the known folders of the shell; elsewhere the XDG Base
// Directory rules, read from an environment that tests can give.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kestrova/filesystem/platform_service.h"

namespace kestrova::filesystem {

// Reads one environment variable; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
// The environment of this process.
EnvironmentLookup processEnvironment();

class PlatformFolders : public PlatformService<PlatformFolders> {
public:
    virtual ~PlatformFolders() = default;
    // Machine-wide data of an application: ProgramData\author\app on Windows; the first entry
    // of $XDG_DATA_DIRS (else /usr/local/share), then app, elsewhere.
    virtual std::filesystem::path siteDataDir(const std::string& app, const std::string& author) const = 0;
    // The user's data of an application: the local (not roaming) application data folder,
    // then author and app, on Windows; $XDG_DATA_HOME (else ~/.local/share), then app.
    virtual std::filesystem::path userDataDir(const std::string& app, const std::string& author) const = 0;
    // Machine-wide configuration: the machine-wide data folder, then version, on Windows;
    // the first entry of $XDG_CONFIG_DIRS (else /etc/xdg), then app and version. An empty
    // version adds no level.
    virtual std::filesystem::path siteConfigDir(const std::string& app, const std::string& author,
                                                const std::string& version) const = 0;
    // The user's configuration: as the user data folder, then version, on Windows;
    // $XDG_CONFIG_HOME (else ~/.config), then app and version.
    virtual std::filesystem::path userConfigDir(const std::string& app, const std::string& author,
                                                const std::string& version) const = 0;
    // The current user's home folder (the profile folder on Windows).
    virtual std::filesystem::path homeDir() const = 0;
    // The system's temporary folder.
    virtual std::filesystem::path tempDir() const = 0;

    static std::shared_ptr<PlatformFolders> makePlatform();
};

// The XDG Base Directory rules over a given environment. Variables that are unset, empty or
// hold a relative path are ignored, as the rules ask.
class XdgFolders : public PlatformFolders {
public:
    explicit XdgFolders(EnvironmentLookup env);
    std::filesystem::path siteDataDir(const std::string& app, const std::string& author) const override;
    std::filesystem::path userDataDir(const std::string& app, const std::string& author) const override;
    std::filesystem::path siteConfigDir(const std::string& app, const std::string& author,
                                        const std::string& version) const override;
    std::filesystem::path userConfigDir(const std::string& app, const std::string& author,
                                        const std::string& version) const override;
    std::filesystem::path homeDir() const override;
    std::filesystem::path tempDir() const override;

private:
    std::optional<std::filesystem::path> absoluteVariable(const std::string& name) const;
    std::filesystem::path firstOfList(const std::string& name, const char* fallback) const;
    EnvironmentLookup env_;
};

}  // namespace kestrova::filesystem
