#pragma once
// Files the transfers write: a file replaced only once its new content is complete (written
// beside it, then renamed over it), private temporary folders that no other user can enter
// and that no earlier run left behind, and package archives unpacked only when none of their
// entries would lead out of the target folder. Everything made here is readable and writable
// by its owner only: never by others, never executable.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kestrova::web {

class PrivateFileWriter {
public:
    explicit PrivateFileWriter(std::filesystem::path target);
    ~PrivateFileWriter();  // an uncommitted file beside the target is removed
    PrivateFileWriter(const PrivateFileWriter&) = delete;
    PrivateFileWriter& operator=(const PrivateFileWriter&) = delete;

    // Appends to the new content. Throws std::filesystem::filesystem_error.
    void write(std::string_view bytes);
    // Puts the new content in the target's place (a read-only target is replaced all the
    // same). Until then the target keeps its content and permission bits.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
    void open();
};

// Leaves `bytes` at `target` as a PrivateFileWriter would: where nothing is there, a new file
// is made there at once (nothing earlier can be mistaken for it); where the target already
// holds them privately (below), it stays; another file or a link is replaced once the new
// content is complete (a link is never followed). Anything else at the target (a FIFO, a device,
// a socket, a folder) is refused at once, without blocking. Throws
// std::filesystem::filesystem_error.
void placePrivately(const std::filesystem::path& target, std::string_view bytes);

// While one lives, the process's file mode mask is read once, where the system tells it
// without changing it (Linux): a new file placePrivately makes, which that mask leaves to its
// owner to read and write (the usual masks do), is not given its mode a second time. The mask
// is not to take those bits away meanwhile. Scopes may nest; the outermost reads the mask.
class OneMaskReading {
public:
    OneMaskReading();
    ~OneMaskReading();
    OneMaskReading(const OneMaskReading&) = delete;
    OneMaskReading& operator=(const OneMaskReading&) = delete;
};

// Whether `target` already is what a PrivateFileWriter writing `bytes` there would leave: a
// file (not a link) of this user with no other name, readable and writable by its owner only,
// holding exactly those bytes. Always false on Windows, where that cannot be told as cheaply.
bool holdsPrivately(const std::filesystem::path& target, std::string_view bytes);

// A new folder of its own in the process's private temporary folder (owner only), removed with
// everything in it when the object ends.
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(const std::string& prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// How much a package archive may unpack to. A real package (the CAD files of a document)
// unpacks to a few times its archive's size; a hostile one to thousands of times.
struct UnpackLimits {
    std::uint64_t maxBytes = std::uint64_t(8) << 30;     // all entries together
    std::uint64_t ratioFloor = std::uint64_t(64) << 20;  // below this total, any ratio
    std::uint64_t maxRatio = 100;                        // total unpacked per archive byte
    std::uint64_t maxEntries = 100000;
};

// Unpacks a zip archive into `folder` (made; never the archive itself, nor a file). An entry
// naming an absolute path, a drive, a parent folder ("..") or a link, or an archive unpacking
// to more than `limits` allow, refuses the whole archive before anything is written
// (std::runtime_error naming the archive and the reason); entries that hold more than they
// declared are stopped at the limit the same way. A damaged archive throws too.
void extractZipSafely(const std::filesystem::path& archive, const std::filesystem::path& folder,
                      const UnpackLimits& limits = {});
// Copies a file's content over `target` (replaced only once complete), owner read and write.
void copyFilePrivately(const std::filesystem::path& source, const std::filesystem::path& target);
// Copies a folder with its files and folders to `target`, which must not exist; links are
// not followed nor copied.
void copyTreePrivately(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kestrova::web
