/*
 * Lists, reads, replaces and removes files in one private folder by plain name. On POSIX, open()
 * checks the folder through a descriptor that the object then keeps, so later calls reach the
 * folder that passed even if its path comes to lead elsewhere. On Windows the descriptor is -1 and
 * the calls go by path. The descriptor has a single owner: a move hands it over and the destructor
 * closes it.
 */
#include "kestro_app_larkspan/validation/run_folder.h"

#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/pycompat.h"
#include "common/value.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/folders.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestro_app_larkspan::validation_mode {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path) { return common::pycompat::repr(common::Value(path.string())); }

// A name of the folder's own: one level, no way up or elsewhere.
void requirePlainName(const std::string& name) {
    // A NUL is refused because c_str() ends there: "a", NUL, "b" would pass as one name and reach
    // the file "a".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        throw std::invalid_argument("not a plain file name: " + common::pycompat::repr(common::Value(name)));
}

[[noreturn]] void failWith(const char* what, const fs::path& path, int code) {
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

}  // namespace

// The source is left with -1, so its destructor closes nothing and the descriptor is closed once.
RunFolder::RunFolder(RunFolder&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
    // Moving onto itself would close the descriptor and then keep its number.
    if (this != &other) {
#ifndef _WIN32
        if (fd_ >= 0) ::close(fd_);
#endif
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

RunFolder::~RunFolder() {
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
#endif
}

#ifndef _WIN32

std::optional<RunFolder> RunFolder::open(const fs::path& path, bool make) {
    // The umask can take owner bits from mkdir's mode, so chmod sets 0700 exactly. Only a folder
    // made here is changed: when mkdir fails because one is there, its rights stay as they are and
    // are judged below.
    if (make && ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), 0700) != 0)
        failWith("cannot set the rights of the folder", path, errno);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT && !make) return std::nullopt;
        // O_NOFOLLOW with O_DIRECTORY can report a link by either code, depending on the system.
        if (code == ELOOP || code == ENOTDIR)
            throw RunFolderRefused("the folder " + quoted(path) + " is a link or no folder: it is not read");
        throw RunFolderRefused("the folder " + quoted(path) + " cannot be opened: " + std::strerror(code));
    }
    // Owns the descriptor from here on, so the throws below close it. The checks ask the
    // descriptor, not the path, and so judge the very folder that is kept.
    RunFolder folder(path, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw RunFolderRefused("the folder " + quoted(path) + " cannot be looked at: " + std::strerror(errno));
    if (info.st_uid != ::geteuid())
        throw RunFolderRefused("the folder " + quoted(path) + " belongs to another user: it is not read");
    // Any right for group or others refuses the folder: 0700 & 077 is 0, while 0750 & 077 leaves
    // 050.
    if (info.st_mode & 077)
        throw RunFolderRefused("the folder " + quoted(path) + " is open to other users: it is not read");
    return folder;
}

std::vector<std::string> RunFolder::names() const {
    std::vector<std::string> names;
    // closedir() closes the descriptor it was given, so it gets a duplicate and fd_ stays usable.
    // The two share one read position, hence the rewind: a second listing would otherwise start
    // where the first ended.
    const int copy = ::dup(fd_);
    if (copy < 0) failWith("cannot list the folder", path_, errno);
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int code = errno;
        ::close(copy);
        failWith("cannot list the folder", path_, code);
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> RunFolder::read(const std::string& name, std::size_t cap) const {
    requirePlainName(name);
    // Not blocking: a FIFO opens at once, and is then refused as no plain file.
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT) return std::nullopt;
        if (code == ELOOP) throw RunFolderRefused("the file " + quoted(path(name)) + " is a link: it is not read");
        throw RunFolderRefused("the file " + quoted(path(name)) + " cannot be opened: " + std::strerror(code));
    }
    // Closes the file on each way out below, the throws included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw RunFolderRefused("the file " + quoted(path(name)) + " cannot be looked at: " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw RunFolderRefused("the file " + quoted(path(name)) + " is no plain file: it is not read");
    if (info.st_uid != ::geteuid())
        throw RunFolderRefused("the file " + quoted(path(name)) + " belongs to another user: it is not read");
    // Refuses a large file before reading it. A file of exactly `cap` bytes passes.
    if (static_cast<std::size_t>(info.st_size) > cap)
        throw RunFolderRefused("the file " + quoted(path(name)) + " is larger than " + std::to_string(cap) + " bytes: it is not read");
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw RunFolderRefused("the file " + quoted(path(name)) + " cannot be read: " + std::strerror(errno));
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked again because the file can grow after fstat; at most one buffer beyond `cap` is
        // held before the refusal. An empty file ends the loop at once and gives an empty string,
        // not none.
        if (bytes.size() > cap)
            throw RunFolderRefused("the file " + quoted(path(name)) + " is larger than " + std::to_string(cap) + " bytes: it is not read");
    }
    return bytes;
}

void RunFolder::write(const std::string& name, const std::string& bytes) const {
    requirePlainName(name);
    // "a.json" is first written as ".a.json.", 32 hex digits and ".new". A process that dies
    // before the rename leaves that file, and names() lists it; its ending keeps it from being
    // taken for a ".json" note.
    const std::string beside = "." + name + "." + QUuid::createUuid().toString(QUuid::Id128).toStdString() + ".new";
    const int fd = ::openat(fd_, beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) failWith("cannot write", path(beside), errno);
    bool written = ::fchmod(fd, 0600) == 0;
    // write() may take only a part: of 10 bytes it may take 6, and the next turn sends the 4 from
    // `at` = 6. Empty content skips the loop and still replaces the file.
    for (std::size_t at = 0; written && at < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put < 0 && errno == EINTR) continue;
        written = put > 0;
        if (written) at += static_cast<std::size_t>(put);
    }
    // Kept before close(), which may change errno.
    int code = written ? 0 : (errno ? errno : EIO);
    // Some file systems report a failed write only at close, so that counts as a failure too. An
    // earlier error keeps its own code.
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    // Both names are in the same folder, so the rename swaps the file in one step: a reader finds
    // the old content or the new, never a part.
    if (written && ::renameat(fd_, beside.c_str(), fd_, name.c_str()) == 0) return;
    // Taken before the unlink below can overwrite it.
    if (written) code = errno;
    ::unlinkat(fd_, beside.c_str(), 0);
    failWith("cannot write", path(name), code);
}

void RunFolder::remove(const std::string& name) const {
    requirePlainName(name);
    // A file already gone counts as removed, so a repeated call does no harm.
    if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) failWith("cannot remove", path(name), errno);
}

#else

std::optional<RunFolder> RunFolder::open(const fs::path& path, bool make) {
    std::error_code ec;
    // The link itself is looked at, so a link leading nowhere counts as present and is refused
    // below, instead of a folder being made.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        if (!make) return std::nullopt;
        kestrova::filesystem::ensurePrivateFolder(path.string());
    }
    // The folder beside the stored login is the user's own on Windows; a link (a junction) is
    // refused.
    if (fs::symlink_status(path, ec).type() != fs::file_type::directory)
        throw RunFolderRefused("the folder " + quoted(path) + " is a link or no folder: it is not read");
    return RunFolder(path, -1);
}

std::vector<std::string> RunFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> RunFolder::read(const std::string& name, std::size_t cap) const {
    requirePlainName(name);
    std::error_code ec;
    const auto status = fs::symlink_status(path(name), ec);
    if (!fs::exists(status)) return std::nullopt;
    if (status.type() != fs::file_type::regular)
        throw RunFolderRefused("the file " + quoted(path(name)) + " is no plain file: it is not read");
    // When the size cannot be told, file_size gives the largest value of its type, so the file is
    // refused here as well.
    if (fs::file_size(path(name), ec) > cap)
        throw RunFolderRefused("the file " + quoted(path(name)) + " is larger than " + std::to_string(cap) + " bytes: it is not read");
    return kestrova::filesystem::readFileContent(path(name));
}

void RunFolder::write(const std::string& name, const std::string& bytes) const {
    requirePlainName(name);
    kestrova::filesystem::replaceFileContent(path(name), bytes);
}

void RunFolder::remove(const std::string& name) const {
    requirePlainName(name);
    std::error_code ec;
    fs::remove(path(name), ec);
    // An error counts only while something is still there under the name.
    if (ec && fs::exists(fs::symlink_status(path(name)))) throw fs::filesystem_error("cannot remove", path(name), ec);
}

#endif

}  // namespace kestro_app_larkspan::validation_mode
