#include "kestrova/filesystem/folders.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/pycompat.h"

#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "kestrova/filesystem/platform_folders.h"
#include "kestrova/filesystem/traced_error.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// One folder with the owner's rights among `mode` and nothing for group or others, set
// explicitly so that the umask plays no part. A folder already there is left as it is.
void makeOneFolder(const fs::path& dir, unsigned mode) {
#ifdef _WIN32
    (void)mode;
    fs::create_directory(dir);
#else
    const auto own = static_cast<mode_t>(mode & 0700u);
    if (::mkdir(dir.c_str(), own) != 0) {
        if (errno == EEXIST) return;
        throw fs::filesystem_error("cannot create the folder", dir, std::error_code(errno, std::generic_category()));
    }
    if (::chmod(dir.c_str(), own) != 0) {
        throw fs::filesystem_error("cannot set the rights of the folder", dir,
                                   std::error_code(errno, std::generic_category()));
    }
#endif
}

// Makes the last level of `dir` for its owner only; any file-system failure (a parent is
// missing, no right) is ignored.
void makeLastLevelQuietly(const fs::path& dir) {
    try {
        makeOneFolder(dir, 0700);
    } catch (const fs::filesystem_error&) {
    }
}

// A name that becomes one level below a folder of the system's: it may not climb out of
// that folder nor name another place ("..", "a/b", "C:x", "/etc"). Refused, not used as it
// stands (asked for by issue 10): a login of "../../x" made folders outside the data folder.
const std::string& oneFolderLevel(const std::string& name) {
    const bool climbs = name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
                        fs::path(name).has_root_name() || fs::path(name).has_root_directory();
    if (climbs) {
        throw FileUtilsError("The folder name " + common::pycompat::repr(name) +
                             " is not a single folder level: no folder is made for it");
    }
    return name;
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
    const std::string dir = folders()->userDataDir(oneFolderLevel(db_key), base_folder_name).string();
    checkCreateDirPermission(dir);
    return dir;
}

std::string getUserFolder(const std::string& user_login, const std::string& db_key,
                          const std::string& base_folder_name) {
    const std::string dir = (fs::path(getDbFolder(db_key, base_folder_name)) / oneFolderLevel(user_login)).string();
    checkCreateDirPermission(dir);
    return dir;
}

std::string getPwsFolder(const std::string& app_name, const std::string& user_login, const std::string& db_key,
                         const std::string& base_folder_name) {
    const std::string dir =
        (fs::path(getUserFolder(user_login, db_key, base_folder_name)) / oneFolderLevel(app_name)).string();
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
    // The name can be guessed (a date): a folder found there is reused only when it is a
    // real folder of this user's, closed to everyone else.
    makePrivateFolders(dir.parent_path());
    ensurePrivateFolder(dir.string());
    return dir.string();
}

std::string getUserHomeDir() { return folders()->homeDir().string(); }

std::string getTempDir() { return folders()->tempDir().string(); }

void ensurePrivateFolder(const std::string& path) {
    const fs::path dir(path);
#ifdef _WIN32
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) fs::create_directory(dir);
    const auto status = fs::symlink_status(dir);
    // The temporary folder is the user's own on Windows; a link (a junction) is refused.
    if (status.type() != fs::file_type::directory)
        throw FileUtilsError("The folder " + common::pycompat::repr(path) + " is not a folder of this user's own");
#else
    if (::mkdir(dir.c_str(), 0700) == 0) {
        if (::chmod(dir.c_str(), 0700) != 0)
            throw fs::filesystem_error("cannot set the rights of the folder", dir,
                                       std::error_code(errno, std::generic_category()));
        return;
    }
    if (errno != EEXIST)
        throw fs::filesystem_error("cannot create the folder", dir, std::error_code(errno, std::generic_category()));
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0)
        throw fs::filesystem_error("cannot read the folder", dir, std::error_code(errno, std::generic_category()));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        throw FileUtilsError("The folder " + common::pycompat::repr(path) + " is not a folder of this user's own");
#endif
}

bool isOwnPlainFile(const std::string& path) {
#ifdef _WIN32
    std::error_code ec;
    return fs::symlink_status(fs::path(path), ec).type() == fs::file_type::regular;
#else
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
#endif
}

fs::path privateTempFolder() {
    const fs::path base = folders()->tempDir();
#ifdef _WIN32
    // The system's temporary folder is the user's own on Windows.
    const fs::path dir = base / "larkspan";
    makePrivateFolders(dir);
    return dir;
#else
    const fs::path dir = base / ("larkspan-" + std::to_string(::geteuid()));
    const auto refuse = [&dir](const char* why) {
        throw fs::filesystem_error(std::string("Refused the private temporary folder: ") + why, dir,
                                   std::make_error_code(std::errc::permission_denied));
    };
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("cannot create the private temporary folder", dir,
                                   std::error_code(errno, std::generic_category()));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw fs::filesystem_error("cannot read the private temporary folder", dir,
                                   std::error_code(errno, std::generic_category()));
    if (!S_ISDIR(st.st_mode)) refuse("it is not a folder");
    if (st.st_uid != ::geteuid()) refuse("another user owns it");
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        throw fs::filesystem_error("cannot set the rights of the private temporary folder", dir,
                                   std::error_code(errno, std::generic_category()));
    return dir;
#endif
}

std::string privateTempDir() { return privateTempFolder().string(); }

void checkCreateDir(const std::string& path, unsigned permissions) {
    const fs::path dir(path);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir, ec))) return;
    if (dir.has_parent_path() && dir.parent_path() != dir) makePrivateFolders(dir.parent_path());
    makeOneFolder(dir, permissions);
}

void makePrivateFolders(const std::filesystem::path& path) {
    std::error_code ec;
    if (path.empty() || fs::is_directory(path, ec)) return;
    const fs::path parent = path.parent_path();
    if (!parent.empty() && parent != path) makePrivateFolders(parent);
    makeOneFolder(path, 0700);
    if (!fs::is_directory(path, ec)) {
        throw fs::filesystem_error("cannot create the folder", path, std::make_error_code(std::errc::not_a_directory));
    }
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
    // A link is removed as it is: opening its rights would open those of the file it leads to.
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
