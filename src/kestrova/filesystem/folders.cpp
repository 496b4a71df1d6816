#include "kestrova/filesystem/folders.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "kestrova/filesystem/platform_folders.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

// Taken while the program starts, before anyone can change the working folder.
const std::string startupDir = [] {
    std::error_code ec;
    return fs::current_path(ec).string();
}();

std::shared_ptr<PlatformFolders> folders() { return PlatformFolders::current(); }

// Makes the last level of `dir` with the platform's default rights; any file-system failure
// (it exists, a parent is missing, no right) is ignored.
void makeLastLevelQuietly(const fs::path& dir) {
    std::error_code ec;
    fs::create_directory(dir, ec);
}

// One folder, asking for `mode` less group and other write rights (and less the umask).
void makeOneFolder(const fs::path& dir, unsigned mode) {
#ifdef _WIN32
    (void)mode;
    fs::create_directory(dir);
#else
    const unsigned safe = mode & 07755u;
    if (::mkdir(dir.c_str(), static_cast<mode_t>(safe)) != 0 && errno != EEXIST) {
        throw fs::filesystem_error("cannot create the folder", dir, std::error_code(errno, std::generic_category()));
    }
#endif
}

}  // namespace

const std::string& CURR_DIR() { return startupDir; }

std::string getApplicationDataDir(const std::string& APPNAME, const std::string& APPAUTHOR) {
    const fs::path dir = folders()->siteDataDir(APPNAME, APPAUTHOR);
    makeLastLevelQuietly(dir);
    return dir.string();
}

std::string getUserDataDir(const std::string& APPNAME, const std::string& APPAUTHOR) {
    const fs::path dir = folders()->userDataDir(APPNAME, APPAUTHOR);
    makeLastLevelQuietly(dir);
    return dir.string();
}

std::string getDbFolder(const std::string& db_key, const std::string& base_folder_name) {
    const std::string dir = folders()->userDataDir(db_key, base_folder_name).string();
    checkCreateDirPermission(dir);
    return dir;
}

std::string getUserFolder(const std::string& user_login, const std::string& db_key,
                          const std::string& base_folder_name) {
    const std::string dir = (fs::path(getDbFolder(db_key, base_folder_name)) / user_login).string();
    checkCreateDirPermission(dir);
    return dir;
}

std::string getPwsFolder(const std::string& app_name, const std::string& user_login, const std::string& db_key,
                         const std::string& base_folder_name) {
    const std::string dir = (fs::path(getUserFolder(user_login, db_key, base_folder_name)) / app_name).string();
    checkCreateDirPermission(dir);
    return dir;
}

std::string getConfigurationsFolder(const std::string& applicationName, const std::string& version) {
    const fs::path dir = folders()->siteConfigDir(applicationName, MAKER_NAME, version);
    checkCreateDir(dir.parent_path().string());
    checkCreateDir(dir.string());
    return dir.string();
}

std::string getConfigurationsUserFolder(const std::string& applicationName, const std::string& version) {
    const fs::path dir = folders()->userConfigDir(applicationName, DEFAULT_APPLICATION_NAME, version);
    checkCreateDir(dir.parent_path().string());
    checkCreateDir(dir.string());
    return dir.string();
}

std::string inizializeFolders(const std::string& applicationName, const std::string& version) {
    const std::string dir = getConfigurationsFolder(applicationName, version);
    checkCreateDir(dir);
    return dir;
}

std::string inizializeUserFolders(const std::string& applicationName, const std::string& version) {
    const std::string dir = getConfigurationsUserFolder(applicationName, version);
    checkCreateDir(dir);
    return dir;
}

std::string getCustomTmpFolder(const std::string& prefix, const std::string& datetime_format, bool based_on_date,
                               int random_digit) {
    std::string name;
    if (based_on_date) {
        name = detail::formatFields(detail::localFields(std::time(nullptr)), datetime_format.c_str());
    } else {
        name = randomName(random_digit);
    }
    const fs::path dir = folders()->tempDir() / (prefix + name);
    fs::create_directories(dir);
    return dir.string();
}

std::string getUserHomeDir() { return folders()->homeDir().string(); }

std::string getTempDir() { return folders()->tempDir().string(); }

void checkCreateDir(const std::string& path, unsigned permissions) {
    const fs::path dir(path);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir, ec))) return;
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        const fs::path parent = dir.parent_path();
        if (!fs::exists(parent)) fs::create_directories(parent);
    }
    makeOneFolder(dir, permissions);
}

void checkCreateDirPermission(const std::string& path) { checkCreateDir(path, 0700); }

void setFolderFullPermissions(const std::string& folder_path) {
    const fs::path p(folder_path);
    const fs::file_status status = fs::status(p);
    if (!fs::exists(status)) {
        throw fs::filesystem_error("cannot change the permissions", p,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    if (fs::is_directory(status)) owner |= fs::perms::owner_exec;
    fs::permissions(p, owner, fs::perm_options::add);
}

void removeFile(const std::string& path) {
    const fs::path p(path);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(p, ec))) return;
    if (fs::is_directory(fs::symlink_status(p))) {
        throw fs::filesystem_error("cannot remove a folder as a file", p,
                                   std::make_error_code(std::errc::is_a_directory));
    }
    if (!fs::is_symlink(fs::symlink_status(p))) setFolderFullPermissions(path);
    fs::remove(p);
}

void removeFolder(const std::string& path) {
    const fs::path p(path);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(p, ec))) return;
    setFolderFullPermissions(path);
    fs::remove_all(p);
}

void cleanPyc(const std::string& pyFile) {
    if (!pyFile.ends_with(".py")) return;
    const fs::path compiled(pyFile + "c");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(compiled, ec))) fs::remove(compiled);
}

}  // namespace kestrova::filesystem
