// Files, folders and random names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "common/logging.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/filesystem/platform_processes.h"
#include "tessarix/utils.h"

namespace tessarix::utils {

namespace fs = std::filesystem;

bool isFileWritable(const std::string& filePath) {
    std::error_code ec;
    if (filePath.empty() || !fs::exists(filePath, ec)) {
        LK_WARNING("Cannot read readonly attribute from file " + common::pycompat::repr(filePath));
        return true;
    }
    try {
        return !kestrova::filesystem::paths::isReadOnly(filePath);
    } catch (const fs::filesystem_error&) {
        LK_WARNING("Cannot read readonly attribute from file " + common::pycompat::repr(filePath));
        return true;
    }
}

namespace {

// The process may write `path` (on Windows: it is not marked read-only).
bool writeAccess(const fs::path& path) {
#ifdef _WIN32
    return ::_waccess(path.c_str(), 2) == 0;
#else
    return ::access(path.c_str(), W_OK) == 0;
#endif
}

}  // namespace

bool check_file_writable(const std::string& fnm) {
    std::error_code ec;
    if (fs::exists(fnm, ec)) {
        if (!fs::is_regular_file(fnm, ec)) return false;
        return writeAccess(fnm);
    }
    std::string folder = fs::path(fnm).parent_path().string();
    if (folder.empty()) folder = ".";
    return writeAccess(folder);
}

std::string getRandomName(int size) {
    static thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> letter(0, 25);
    std::string out;
    for (int i = 0; i < size; ++i) out += static_cast<char>('A' + letter(engine));
    return out;
}

void checkCreateDir(const std::string& path) { kestrova::filesystem::checkCreateDir(path); }

std::string integrationModuleFolder(const std::string& package, const std::string& sourceFile) {
    std::error_code ec;
    const fs::path program = fs::path(kestrova::filesystem::executablePath()).parent_path();
    const fs::path beside = program / package / "tessarix";
    if (!program.empty() && fs::is_directory(beside.parent_path(), ec)) return beside.string();
    const fs::path source(sourceFile);
    if (source.is_absolute() && fs::exists(source, ec)) return fs::canonical(source, ec).parent_path().string();
    return beside.string();
}

Value addinIconsPath(const std::string& moduleFolder) {
    const auto ancestor = [](fs::path folder, int levels) {
        for (int i = 0; i < levels; ++i) folder = folder.parent_path();  // the root stays the root
        return folder;
    };
    const fs::path module(moduleFolder);
    const std::vector<fs::path> candidates{module.parent_path() / "icons", ancestor(module, 4) / "icons",
                                           ancestor(module, 6) / "morvel" / "Integrations" / "Cad" / "icons",
                                           fs::current_path() / "icons"};
    for (const auto& candidate : candidates) {
        LK_DEBUG("[_getIconsPath] Trying to evaluate this path (" + common::pycompat::repr(candidate.string()) + ") to find icons.");
        std::error_code ec;
        if (fs::exists(fs::symlink_status(candidate, ec))) return candidate.string();
    }
    return false;
}

std::string documentTempFolder(const std::string& prefix, const std::string& documentPath) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : kestrova::filesystem::paths::comparisonKey(documentPath)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(h));
    const std::string folder = (kestrova::filesystem::privateTempFolder() / (prefix + std::string(tag, 10))).string();
    kestrova::filesystem::ensurePrivateFolder(folder);
    return folder;
}

std::string getConfigurationsFolder(const std::string& applicationName, const std::string& version) {
    return kestrova::filesystem::getConfigurationsFolder(applicationName, version);
}

std::string inizializeFolders(const std::string& applicationName, const std::string& version) {
    const std::string folder = getConfigurationsFolder(applicationName, version);
    checkCreateDir(folder);
    return folder;
}

}  // namespace tessarix::utils
