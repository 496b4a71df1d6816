#include "kestro_plm_core/model_object/not_writable.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "common/logging.h"
#include "kestro_plm_core/client/translation.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::model_object {

namespace fs = std::filesystem;

namespace {

// Whether a new file can be made in `folder`: one is made there, under a name of its own, and
// removed. Asked only after the CAD failed, so that its cost does not matter; the mode bits
// alone do not say it (a folder the system's rights or attributes protect shows writable ones).
bool takesANewFile(const fs::path& folder) {
    std::random_device random;
    for (int attempt = 0; attempt < 20; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".larkspan-write-%08x%08x", random(), random());
        const fs::path probe = folder / name;
        errno = 0;
#ifdef _WIN32
        std::FILE* made = _wfopen(probe.c_str(), L"wbx");
#else
        std::FILE* made = std::fopen(probe.c_str(), "wbx");
#endif
        if (made) {
            std::fclose(made);
            std::error_code ignored;
            fs::remove(probe, ignored);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// A file that is there and read-only.
bool readOnlyFile(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    return !ec && fs::is_regular_file(status) && kestrova::filesystem::paths::isReadOnly(status);
}

bool folderWritable(const fs::path& folder) {
    std::error_code ec;
    const auto status = fs::status(folder, ec);
    if (ec || !fs::is_directory(status)) return false;
#ifndef _WIN32
    // Its mode bits first: the tests run as root, whom the system lets write anywhere. On Windows
    // a folder's read-only attribute does not keep files out, and says nothing.
    if (kestrova::filesystem::paths::isReadOnly(status)) return false;
#endif
    return takesANewFile(folder);
}

}  // namespace

std::optional<std::string> whyNotWritable(const std::string& target) {
    if (target.empty()) return std::nullopt;
    const fs::path path(target);
    if (readOnlyFile(path)) return client::_("the file is read-only");
    const fs::path folder = path.parent_path();
    if (folder.empty() || folderWritable(folder)) return std::nullopt;
    return client::fillText(client::_("its folder %s cannot be written"), {folder.string()});
}

std::string folderRefusalAdvice(const std::string& folder) {
    if (folder.empty() || folderWritable(folder)) return "";
    return client::fillText(client::_("The work space %s cannot be written: make it writable for you, then try again."),
                            {folder});
}

void raiseWhenNotWritable(const std::string& target, const std::exception& cadError) {
    const auto why = whyNotWritable(target);
    if (!why) return;
    LK_WARNING("The CAD could not write " + target + ": " + cadError.what());
    throw NotWritable(client::fillText(
        readOnlyFile(target) ? client::_("%s cannot be written: %s. Check it out, or make it writable, then try again.")
                     : client::_("%s cannot be written: %s. Make the folder writable for you, then try again."),
        {target, *why}));
}

}  // namespace kestro_plm_core::model_object
