#ifndef _WIN32
#include "kestrova/filesystem/privacy.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

bool ownedByUserOrRoot(const struct stat& st) { return st.st_uid == ::getuid() || st.st_uid == 0; }

// The path itself: no write right for group or others.
bool levelIsPrivate(const fs::path& level) {
    struct stat st {};
    if (::lstat(level.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return ownedByUserOrRoot(st);  // a link's own mode means nothing
    return ownedByUserOrRoot(st) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder above: as private, or shared with the sticky bit.
bool ancestorIsSafe(const fs::path& level) {
    struct stat st {};
    if (::lstat(level.c_str(), &st) != 0) return false;
    if (!ownedByUserOrRoot(st)) return false;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

bool chainIsPrivate(const fs::path& path) {
    if (!levelIsPrivate(path)) return false;
    for (fs::path level = path.parent_path(); !level.empty(); level = level.parent_path()) {
        if (!ancestorIsSafe(level)) return false;
        if (level == level.root_path()) break;
    }
    return true;
}

}  // namespace

bool isPrivateToUser(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (absolute.has_parent_path() && absolute.filename().empty()) absolute = absolute.parent_path();
    if (ec || !fs::exists(absolute, ec)) return false;
    if (!chainIsPrivate(absolute)) return false;
    const fs::path canonical = fs::canonical(absolute, ec);
    if (ec) return false;
    return canonical == absolute || chainIsPrivate(canonical);
}

}  // namespace kestrova::filesystem
#endif
