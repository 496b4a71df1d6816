/*
 * Puts new content in place with one rename, and loads a file in one read. The replacing path
 * looks at the target first, fills a temporary file, sets its rights and then renames; one catch
 * block clears up after a failure at any of those later steps.
 */
#include "kestrova/filesystem/atomic_file.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#include "kestrova/filesystem/paths.h"

namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

// Same folder as the target, because a rename cannot cross file systems. "a.pdf" gives ".a.pdf.<16
// hex digits>.part"; the random part keeps parallel writers apart.
fs::path besideName(const fs::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.part", static_cast<unsigned long long>(rng()));
    return target.parent_path() / ("." + target.filename().string() + suffix);
}

}  // namespace

void replaceFileContent(const fs::path& target, std::string_view bytes) {
    const fs::file_status existing = fs::status(target);
    if (fs::exists(existing)) {
        if (fs::is_directory(existing)) {
            throw fs::filesystem_error("cannot write a folder as a file", target,
                                       std::make_error_code(std::errc::is_a_directory));
        }
        // A rename can replace a file that may not itself be written, so the refusal must be
        // explicit.
        if (paths::isReadOnly(target)) {
            throw fs::filesystem_error("cannot write a read-only file", target,
                                       std::make_error_code(std::errc::permission_denied));
        }
    }
    const fs::path temp = besideName(target);
    try {
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            if (!out) {
                throw fs::filesystem_error("cannot write", temp, std::error_code(errno, std::generic_category()));
            }
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Flushed and tested here, since the destructor's close would swallow a late error
            // such as a full disk.
            out.flush();
            if (!out) {
                throw fs::filesystem_error("cannot write", temp, std::error_code(errno, std::generic_category()));
            }
        }
        // A new file is its owner's only, whatever the umask; one replaced keeps its rights,
        // less any write right of group or others.
        const fs::perms kept = fs::exists(existing)
                                   ? existing.permissions() & ~(fs::perms::group_write | fs::perms::others_write)
                                   : fs::perms::owner_read | fs::perms::owner_write;
        // Set before the rename, so the target name never shows other rights: 664 becomes 644.
        fs::permissions(temp, kept, fs::perm_options::replace);
        fs::rename(temp, target);
    } catch (...) {
        // A failed removal must not hide the first error, which is rethrown.
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

std::string readFileContent(const fs::path& path) {
    if (fs::is_directory(path)) {
        throw fs::filesystem_error("cannot read a folder as a file", path,
                                   std::make_error_code(std::errc::is_a_directory));
    }
    // Opened at the end, so that tellg gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw fs::filesystem_error("cannot read", path, std::error_code(errno, std::generic_category()));
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
    return bytes;
}

}  // namespace kestrova::filesystem
