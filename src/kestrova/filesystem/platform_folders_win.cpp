// Windows: the shell's known folders (ProgramData, the local application data folder, the
// user's profile) and the temporary folder.
#include "kestrova/filesystem/platform_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <stdexcept>

#include "kestrova/filesystem/detail/win_text.h"


namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

fs::path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    if (FAILED(hr)) {
        ::CoTaskMemFree(path);
        throw std::runtime_error("the known folder cannot be read");
    }
    fs::path out(path);
    ::CoTaskMemFree(path);
    return out;
}

class WindowsFolders : public PlatformFolders {
public:
    fs::path siteDataDir(const std::string& app, const std::string& author) const override {
        return knownFolder(FOLDERID_ProgramData) / fs::path(detail::toWide(author)) / fs::path(detail::toWide(app));
    }
    fs::path userDataDir(const std::string& app, const std::string& author) const override {
        return knownFolder(FOLDERID_LocalAppData) / fs::path(detail::toWide(author)) / fs::path(detail::toWide(app));
    }
    fs::path siteConfigDir(const std::string& app, const std::string& author, const std::string& version) const override {
        fs::path p = siteDataDir(app, author);
        if (!version.empty()) p /= fs::path(detail::toWide(version));
        return p;
    }
    fs::path userConfigDir(const std::string& app, const std::string& author, const std::string& version) const override {
        fs::path p = userDataDir(app, author);
        if (!version.empty()) p /= fs::path(detail::toWide(version));
        return p;
    }
    fs::path homeDir() const override { return knownFolder(FOLDERID_Profile); }
    fs::path tempDir() const override {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
        if (n == 0) throw std::runtime_error("the temporary folder cannot be read");
        fs::path p(std::wstring(buffer, n));
        return p.has_filename() ? p : p.parent_path();
    }
};

}  // namespace

std::shared_ptr<PlatformFolders> PlatformFolders::makePlatform() { return std::make_shared<WindowsFolders>(); }

}  // namespace kestrova::filesystem
