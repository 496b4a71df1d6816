/*
 * Chooses a per-user runtime folder and tests whose process is at the other end of a local socket.
 * On POSIX systems the folder check and, by default, the peer check compare against the effective
 * user id; on Windows the folder comes from the user data directory and the peer is accepted
 * unasked.
 */
#include "kestro_app_larkspan/application/single_instance.h"
#include "kestro_app_larkspan/application/shell_support.h"

#include <cerrno>
#include <filesystem>

#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/privacy.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace kestro_app_larkspan::single_instance {

namespace fs = std::filesystem;

namespace {


#ifndef _WIN32
// lstat does not follow links, so a symbolic link fails S_ISDIR even when its target is a private
// folder. Any group or other bit also refuses it: 0700 & 0077 is 0, but 0750 & 0077 leaves 0050.
bool ownedPrivately(const fs::path& folder) {
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return info.st_uid == geteuid() && (info.st_mode & 0077) == 0;
}
#endif

}  // namespace

std::string privateFolder(const std::string& applicationName) {
#ifdef _WIN32
    const fs::path folder = fs::path(kestrova::filesystem::getUserDataDir(applicationName, "Kestrova")) / "run";
    kestrova::filesystem::makePrivateFolders(folder);
    return folder.string();
#else
    const fs::path folder = fs::path(kestrova::filesystem::getTempDir()) /
                            (shell_support::lowerText(applicationName) + "-" + std::to_string(geteuid()));
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            // Fall through to the check, which refuses what is not ours.
        }
    }
    // Checked even right after mkdir, since another process may have created the name between the
    // look and the call.
    if (ownedPrivately(folder)) return folder.string();
    const fs::path own = fs::path(kestrova::filesystem::getUserDataDir(applicationName, "Kestrova")) / "run";
    kestrova::filesystem::makePrivateFolders(own);
    return own.string();
#endif
}

bool peerIsUser(long long descriptor, std::optional<long long> uid) {
#if defined(_WIN32)
    (void)descriptor;
    (void)uid;
    return true;
#elif defined(SO_PEERCRED)
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    // A failed query counts as a foreign peer.
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return static_cast<long long>(credentials.uid) == uid.value_or(static_cast<long long>(geteuid()));
#else
    uid_t peerUid = 0;
    gid_t peerGid = 0;
    if (getpeereid(static_cast<int>(descriptor), &peerUid, &peerGid) != 0) return false;
    return static_cast<long long>(peerUid) == uid.value_or(static_cast<long long>(geteuid()));
#endif
}

}  // namespace kestro_app_larkspan::single_instance
