/*
 * Puts content on disk with owner-only modes, and replaces an existing file by renaming a finished
 * neighbour over it. PrivateFileWriter does that work: the first write makes the neighbour, commit
 * renames it, and the destructor removes it when commit was not reached or failed. The archive
 * unpacker and the file copy feed it in buffers of 64 KiB; placePrivately first tries to create
 * the target directly and, outside Windows, turns to it only for a file or link already there. One
 * process-wide reading of the mode mask is shared between threads: OneMaskReading fills it and
 * placePrivately consults it.
 */
#include "kestrova/web/private_files.h"

#include <zip.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/pycompat.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/library_paths.h"
#include "kestrova/filesystem/paths.h"

namespace kestrova::web {

namespace fs = std::filesystem;

namespace {

// Mode 0600 for files and 0700 for folders: a folder needs its execute bit to be entered.
constexpr auto kOwnerFile = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto kOwnerFolder = fs::perms::owner_all;

// Twelve characters drawn from 36; the "- 1" leaves out the array's closing NUL. Each thread has
// its own engine, so no lock is needed. A clash is still possible, which is why both callers
// create exclusively and try again.
std::string randomSuffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    for (int i = 0; i < 12; ++i) out += letters[engine() % (sizeof(letters) - 1)];
    return out;
}

// Reports the current errno, so nothing that may change it should run between the failing call and
// this one. EIO stands in when errno is 0, since an error code of 0 would read as success.
[[noreturn]] void fail(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno ? errno : EIO, std::generic_category()));
}

// The reason an entry name may not be unpacked, or empty when it may.
std::string refusedEntry(std::string name, bool isLink) {
    if (isLink) return "a link";
    // Backslashes count as separators on every platform: "a\..\b" is read as "a/../b" and refused
    // for its middle part. The name is a copy here, so the caller has to make the same change to
    // the name it unpacks.
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) return "an empty name";
    if (name.front() == '/') return "an absolute path";
    if (name.size() >= 2 && name[1] == ':') return "a drive";
    size_t start = 0;
    while (start < name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(start, slash - start);
        if (part == "..") return "a parent folder";
        // Empty parts pass, so "dir/" (a folder entry) and "a//b" are not refused for their
        // slashes.
        if (!part.empty() && !filesystem::paths::isPlainFileName(part)) return "a name that is not a plain file name";
        start = slash + 1;
    }
    return {};
}

// The process's file mode mask as the system tells it without changing it ("Umask:" of the
// process's status, Linux 4.7 and later); none where it does not.
std::optional<unsigned> readModeMask() {
#ifdef _WIN32
    return std::nullopt;
#else
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[4096];
    std::size_t size = 0;
    // One read may return less than asked, so reading goes on until the end of the file or a full
    // buffer. There is always room left when read is called, hence 0 can only mean the end.
    for (ssize_t got; size < sizeof text && (got = ::read(fd, text + size, sizeof text - size)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const std::string_view status(text, size);
    // The leading line break ties the match to the start of a line; the 7 added below is the
    // length of this text, line break and colon included.
    const std::size_t at = status.find("\nUmask:");
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + 7;
    while (i < status.size() && (status[i] == ' ' || status[i] == '\t')) ++i;
    unsigned mask = 0;
    std::size_t digits = 0;
    // The digits are octal: "0022" gives 0, 0, 2, then 2 * 8 + 2 = 18, which is 022.
    for (; i < status.size() && status[i] >= '0' && status[i] <= '7'; ++i, ++digits) mask = mask * 8 + unsigned(status[i] - '0');
    // The line break must follow the digits: a number cut off by the end of the buffer would
    // otherwise pass for a shorter mask.
    if (digits == 0 || i >= status.size() || status[i] != '\n') return std::nullopt;
    return mask;
#endif
}

struct MaskReading {
    // Guards depth and the changes to ownerKept; placePrivately reads the flag without this lock,
    // which is why it is atomic.
    std::mutex mutex;
    int depth = 0;
    // Inside a OneMaskReading: the mask leaves a new file's owner reading and writing.
    std::atomic<bool> ownerKept{false};
};

MaskReading& maskReading() {
    static MaskReading reading;
    return reading;
}

// A folder that is already there is no error, and it is given the owner-only mode as well.
void makePrivateFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, kOwnerFolder, fs::perm_options::replace);
}

}  // namespace

// Nothing is touched on disk until the first write or commit.
PrivateFileWriter::PrivateFileWriter(fs::path target) : target_(std::move(target)) {}

PrivateFileWriter::~PrivateFileWriter() {
    // Closed before it is removed, since Windows does not delete a file that is open this way. The
    // error code overload keeps the destructor from throwing.
    if (file_) std::fclose(file_);
    if (!committed_ && !temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
}

void PrivateFileWriter::open() {
    // The temporary file goes in the target's own folder so that the rename stays within one file
    // system. A bare file name has an empty parent, which stands for the current folder.
    const fs::path folder = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
    for (int attempt = 0; attempt < 20 && !file_; ++attempt) {
        temp_ = folder / ("." + target_.filename().string() + "." + randomSuffix() + ".part");
        errno = 0;
        file_ = std::fopen(temp_.string().c_str(), "wbx");  // made new, never an existing file
        // Only a name already taken is worth another try; any other error, such as a missing
        // folder, would come back with every suffix.
        if (!file_ && errno != EEXIST) break;
    }
    if (!file_) {
        const fs::path failed = temp_;
        // Forgotten before throwing, so that the destructor does not delete a file at that name
        // which this writer did not make.
        temp_.clear();
        fail("Cannot write a new file beside", failed);
    }
    // The mode is narrowed while the file is still empty, before any content can be read through a
    // wider one.
    fs::permissions(temp_, kOwnerFile, fs::perm_options::replace);
}

// Even an empty write creates the temporary file. The data is buffered by stdio, so a full disk
// may show only when commit closes the file.
void PrivateFileWriter::write(std::string_view bytes) {
    if (!file_) open();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail("Cannot write", temp_);
}

// To be called once, after the last write: a further call would open a new, empty file and rename
// that over the target. With no write before it, the target becomes an empty file.
void PrivateFileWriter::commit() {
    if (!file_) open();
    const bool closed = std::fclose(file_) == 0;
    // Cleared before the result is looked at: fclose ends the stream even when it fails, and the
    // destructor must not close it again.
    file_ = nullptr;
    if (!closed) fail("Cannot write", temp_);
    std::error_code ec;
    fs::rename(temp_, target_, ec);
#ifdef _WIN32
    if (ec && fs::exists(target_)) {
        // Windows refuses to replace a read-only file: lift the attribute for the rename only.
        const bool readOnly = filesystem::paths::isReadOnly(target_);
        if (readOnly) filesystem::paths::setWritable(target_, true);
        ec.clear();
        fs::rename(temp_, target_, ec);
        // The rename failed for another reason, so the target gets its read-only attribute back
        // and is left as it was.
        if (ec && readOnly) filesystem::paths::setWritable(target_, false);
    }
#endif
    if (ec) throw fs::filesystem_error("Cannot replace", temp_, target_, ec);
    committed_ = true;
}

bool holdsPrivately(const fs::path& target, std::string_view bytes) {
#ifdef _WIN32
    (void)target;
    (void)bytes;
    return false;
#else
    // Without blocking: a FIFO at the target would wait for a writer that never comes.
    const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // All of this is asked of the open descriptor, so it describes the very file read below, even
    // if the path is given to another meanwhile. The mask 07777 also covers the set-id and sticky
    // bits, and a differing size settles the matter without reading.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
                (st.st_mode & 07777) == 0600 && static_cast<std::uint64_t>(st.st_size) == bytes.size();
    std::size_t at = 0;
    char piece[16384];
    while (same && at < bytes.size()) {
        const ssize_t got = ::read(fd, piece, std::min(sizeof piece, bytes.size() - at));
        // An error, an interruption or a file that has become shorter counts as different; for
        // placePrivately that only means writing the content anew.
        if (got <= 0) {
            same = false;
            break;
        }
        same = bytes.compare(at, static_cast<std::size_t>(got), std::string_view(piece, static_cast<std::size_t>(got))) == 0;
        at += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return same && at == bytes.size();
#endif
}

void placePrivately(const fs::path& target, std::string_view bytes) {
#ifndef _WIN32
    // O_EXCL makes creation and the test for existence one step; a link at the target, even a
    // dangling one, gives EEXIST and is dealt with further down.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // Whatever the process's mask took away: a mask known to leave these bits took nothing.
        bool written = maskReading().ownerKept.load() || ::fchmod(fd, 0600) == 0;
        // write may take only part of the bytes: of 10, it may take 4, and the next turn offers
        // the remaining 6.
        for (std::size_t at = 0; written && at < bytes.size();) {
            const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (put < 0 && errno == EINTR) continue;
            written = put > 0;
            if (written) at += static_cast<std::size_t>(put);
        }
        // Kept because close and remove may overwrite the errno that fail is to report.
        const int saved = errno;
        written = ::close(fd) == 0 && written;
        if (written) return;
        std::error_code ignored;
        // Removing is right only because O_EXCL proved that this call made the file.
        fs::remove(target, ignored);
        errno = saved ? saved : EIO;
        fail("Cannot write", target);
    }
    if (errno != EEXIST) fail("Cannot write a new file at", target);
    // What stands there is replaced only when it is a file or a link to be replaced (never
    // followed): a FIFO, a device, a socket or a folder at the target is no file of ours.
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) fail("Cannot look at", target);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // lstat succeeded and left no useful errno, so one is chosen for fail to report.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        fail("Not a regular file, not replaced", target);
    }
    if (holdsPrivately(target, bytes)) return;
#endif
    PrivateFileWriter writer(target);
    writer.write(bytes);
    writer.commit();
}

OneMaskReading::OneMaskReading() {
    auto& reading = maskReading();
    std::lock_guard lock(reading.mutex);
    // Only the step from 0 to 1 reads the mask. The lock is held during that reading, so a scope
    // opened on another thread waits and then finds the flag set.
    if (reading.depth++ > 0) return;
    const auto mask = readModeMask();
    // An unknown mask counts as not kept, and placePrivately then sets the mode itself. Mask 022
    // shares no bit with 0600 and gives true; mask 0277 shares 0200 and gives false.
    reading.ownerKept = mask && (*mask & 0600u) == 0;
}

OneMaskReading::~OneMaskReading() {
    auto& reading = maskReading();
    std::lock_guard lock(reading.mutex);
    if (--reading.depth == 0) reading.ownerKept = false;
}

PrivateTempFolder::PrivateTempFolder(const std::string& prefix) {
    const fs::path base = filesystem::privateTempFolder();
    for (int attempt = 0; attempt < 50; ++attempt) {
        const fs::path candidate = base / (prefix + randomSuffix());
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {  // false when anything was there already
            path_ = candidate;
            fs::permissions(path_, kOwnerFolder, fs::perm_options::replace);
            return;
        }
    }
    throw fs::filesystem_error("Cannot make a private temporary folder in", base,
                               std::make_error_code(std::errc::file_exists));
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code ec;
    // Files in the folder are best closed by now: errors are swallowed, and what cannot be removed
    // stays.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

// Works in two passes: the first judges every name and declared size and writes nothing, the
// second unpacks and holds each entry to what it declared. A failure in the second pass leaves the
// entries already committed in the folder.
void extractZipSafely(const fs::path& archive, const fs::path& folder, const UnpackLimits& limits) {
    const std::string archiveName = common::pycompat::repr(archive.filename().string());
    const auto refuse = [&archiveName](const std::string& why) {
        throw std::runtime_error("Refused the package archive " + archiveName + ": " + why);
    };
    std::error_code ec;
    // The status of the path itself, not of what it leads to: a link to a folder is therefore
    // refused below like a file.
    const auto folderStatus = fs::symlink_status(folder, ec);
    if (fs::exists(folderStatus) && fs::equivalent(folder, archive, ec)) refuse("it would be unpacked over itself");
    if (fs::exists(folderStatus) && !fs::is_directory(folderStatus))
        refuse("its folder " + common::pycompat::repr(folder.string()) + " is a file");
    const std::uint64_t archiveBytes = fs::file_size(archive, ec);
    std::string error;
    zip_t* zip = filesystem::openZipArchive(archive, ZIP_RDONLY, error);
    if (!zip) throw std::runtime_error("Cannot open the package archive " + archiveName + ": " + error);
    // Discarding closes the archive without writing to it, also when refuse throws. Entry closers
    // are created later and so run earlier, while the archive is still open.
    struct Closer {
        zip_t* zip;
        ~Closer() { zip_discard(zip); }
    } closer{zip};
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || std::uint64_t(count) > limits.maxEntries)
        refuse("it holds more than " + std::to_string(limits.maxEntries) + " entries");
    // The whole archive may unpack to this much: its size limit, and its ratio limit once
    // past the floor.
    const std::uint64_t ratioBytes =
        archiveBytes > limits.maxBytes / std::max<std::uint64_t>(limits.maxRatio, 1) ? limits.maxBytes
                                                                                       : archiveBytes * limits.maxRatio;
    // With the default limits, a 100 KiB archive may unpack to 64 MiB (the floor), one of 1 MiB to
    // 100 MiB (the ratio), and one of 100 MiB to 8 GiB (the ceiling). The ratio is first compared
    // by division because the product could overflow.
    const std::uint64_t allowed = std::min(limits.maxBytes, std::max(limits.ratioFloor, ratioBytes));
    const auto tooLarge = [&](std::uint64_t total) {
        refuse("it unpacks to more than " + std::to_string(allowed) + " bytes (" + std::to_string(total) +
               " or more from an archive of " + std::to_string(archiveBytes) + ")");
    };
    std::vector<std::string> names;
    std::vector<std::uint64_t> declared;
    std::uint64_t declaredTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        std::string name = raw ? raw : "";
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip, static_cast<zip_uint64_t>(i), 0, &system, &attributes);
        // For entries made on Unix, the upper 16 bits hold the file mode; 0170000 selects its type
        // and 0120000 is a symbolic link.
        const bool isLink = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000;
        const std::string refused = refusedEntry(name, isLink);
        if (!refused.empty()) refuse("its entry " + common::pycompat::repr(name) + " is " + refused);
        for (char& c : name)
            if (c == '\\') c = '/';
        zip_stat_t stat;
        zip_stat_init(&stat);
        // A size the archive does not tell stays 0, so the second pass refuses such an entry at
        // its first byte.
        std::uint64_t size = 0;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            size = stat.size;
        // Compared with what is left rather than by adding, which could wrap around: with 100
        // allowed and 90 declared so far, a size of 11 exceeds the remaining 10.
        if (size > allowed - std::min(allowed, declaredTotal)) tooLarge(declaredTotal + size);
        declaredTotal += size;
        // Both lists are indexed by entry number, so every entry must add to both.
        names.push_back(name);
        declared.push_back(size);
    }
    makePrivateFolder(folder);
    std::uint64_t written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<size_t>(i)];
        const fs::path target = folder / fs::path(name).relative_path();
        // back() needs a name that is not empty, which refusedEntry has ensured.
        if (name.back() == '/') {
            makePrivateFolder(target);
            continue;
        }
        makePrivateFolder(target.parent_path());
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (!entry)
            throw std::runtime_error("Cannot read " + common::pycompat::repr(name) + " of the package archive: " +
                                     zip_strerror(zip));
        struct EntryCloser {
            zip_file_t* f;
            ~EntryCloser() { zip_fclose(f); }
        } entryCloser{entry};
        // One writer per entry: a refusal in the loop below removes the partial file. When two
        // file entries share a name, the later one replaces the earlier.
        PrivateFileWriter writer(target);
        std::vector<char> buffer(64 * 1024);
        std::uint64_t entryBytes = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
            if (n < 0)
                throw std::runtime_error("Cannot read " + common::pycompat::repr(name) + " of the package archive: " +
                                         zip_file_strerror(entry));
            if (n == 0) break;
            entryBytes += std::uint64_t(n);
            written += std::uint64_t(n);
            // Tested before the write, so bytes beyond the declared size never reach the disk.
            if (entryBytes > declared[static_cast<size_t>(i)])
                refuse("its entry " + common::pycompat::repr(name) + " holds more than it declares");
            if (written > allowed) tooLarge(written);
            writer.write(std::string_view(buffer.data(), static_cast<size_t>(n)));
        }
        writer.commit();
    }
}

void copyFilePrivately(const fs::path& source, const fs::path& target) {
    std::FILE* in = std::fopen(source.string().c_str(), "rb");
    if (!in) fail("Cannot read", source);
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{in};
    PrivateFileWriter writer(target);
    std::vector<char> buffer(64 * 1024);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) writer.write(std::string_view(buffer.data(), n));
    // fread returns 0 at the end and on an error alike; telling them apart before commit keeps a
    // half-read source from replacing the target. An empty source skips the loop, and commit makes
    // the empty file.
    if (std::ferror(in)) fail("Cannot read", source);
    writer.commit();
}

void copyTreePrivately(const fs::path& source, const fs::path& target) {
    // Only the last folder is made, so the target's parent must exist. Each level of the recursion
    // makes its own folder here, and nothing is merged into an existing one.
    if (!fs::create_directory(target))
        throw fs::filesystem_error("Cannot copy a folder onto one that exists", source, target,
                                   std::make_error_code(std::errc::file_exists));
    fs::permissions(target, kOwnerFolder, fs::perm_options::replace);
    for (const auto& entry : fs::directory_iterator(source)) {
        // The entry's own type, without following links: links, FIFOs and devices match neither
        // branch below and are skipped silently. Modes are not carried over, so a copied program
        // loses its execute bit.
        const auto status = entry.symlink_status();
        const fs::path to = target / entry.path().filename();
        if (fs::is_directory(status))
            copyTreePrivately(entry.path(), to);
        else if (fs::is_regular_file(status))
            copyFilePrivately(entry.path(), to);
    }
}

}  // namespace kestrova::web
