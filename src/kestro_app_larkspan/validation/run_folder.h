#pragma once
// A folder of the validation runs' own files beside the stored login (the notes of the settings
// they write, the stored login each holds): what such a file says decides what a run removes or
// puts back, so it is trusted only from a folder that is the user's own. The folder is no link,
// belongs to the user and is closed to everyone else; its files are read through the folder that
// was checked (never through a second look-up of its path), only when they are the user's own
// plain files (no link, no FIFO or device, which could block or lead elsewhere), and up to a
// size.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestro_app_larkspan::validation_mode {

// A folder or a file of the runs that is not the user's own, or cannot be looked at.
class RunFolderRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RunFolder {
public:
    // The folder at `path`, made for its owner only when missing and `make`; none when it is
    // missing and not to be made. RunFolderRefused when it is a link, another user's, open to
    // others or no folder.
    static std::optional<RunFolder> open(const std::filesystem::path& path, bool make);
    RunFolder(RunFolder&&) noexcept;
    RunFolder& operator=(RunFolder&&) noexcept;
    ~RunFolder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path path(const std::string& name) const { return path_ / name; }
    // The plain names of what the folder holds, sorted.
    std::vector<std::string> names() const;
    // The whole content of the file `name`; none when nothing is there. RunFolderRefused for
    // anything but a plain file of the user's, or one larger than `cap` bytes.
    std::optional<std::string> read(const std::string& name, std::size_t cap) const;
    // Writes the whole file `name` (its owner's only), beside it first and renamed over it.
    // std::filesystem::filesystem_error when it cannot.
    void write(const std::string& name, const std::string& bytes) const;
    // Removes the file `name` (never what a link leads to); nothing when it is not there.
    void remove(const std::string& name) const;

private:
    RunFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;  // the folder checked, where the system has one
};

}  // namespace kestro_app_larkspan::validation_mode
