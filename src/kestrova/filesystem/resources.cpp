#include "kestrova/filesystem/resources.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <vector>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/constants.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/platform_processes.h"
#include "kestrova/filesystem/traced_error.h"

namespace kestrova::filesystem {

namespace fs = std::filesystem;

namespace {

bool somethingAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

bool folderAt(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The text of a path up to its last separator, as os.path.dirname gives it.
std::string dirname(const std::string& path) {
    const size_t pos = path.find_last_of(fs::path::preferred_separator == '\\' ? "\\/" : "/");
    if (pos == std::string::npos) return {};
    std::string head = path.substr(0, pos + 1);
    // Separators at its end go, unless the head is only separators (the root).
    const size_t last = head.find_last_not_of("/\\");
    return last == std::string::npos ? head : head.substr(0, last + 1);
}

char foldForMatch(char c) {
#ifdef _WIN32
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
#endif
    return c;
}

bool matchFrom(std::string_view name, std::string_view pattern) {
    size_t n = 0;
    size_t p = 0;
    size_t starP = std::string_view::npos;
    size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        bool matched = false;
        size_t next = p + 1;
        if (p < pattern.size() && pattern[p] == '?') {
            matched = true;
        } else if (p < pattern.size() && pattern[p] == '[') {
            size_t i = p + 1;
            const bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
            if (negate) ++i;
            size_t close = pattern.find(']', i + 1);
            if (close == std::string_view::npos) {
                matched = foldForMatch(name[n]) == '[';  // an open bracket stands for itself
            } else {
                bool inSet = false;
                for (size_t j = i; j < close; ++j) {
                    if (j + 2 < close && pattern[j + 1] == '-') {
                        inSet |= foldForMatch(pattern[j]) <= foldForMatch(name[n]) &&
                                 foldForMatch(name[n]) <= foldForMatch(pattern[j + 2]);
                        j += 2;
                    } else {
                        inSet |= foldForMatch(pattern[j]) == foldForMatch(name[n]);
                    }
                }
                matched = inSet != negate;
                next = close + 1;
            }
        } else if (p < pattern.size()) {
            matched = foldForMatch(pattern[p]) == foldForMatch(name[n]);
        }
        if (matched) {
            p = next;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::string moduleLocation() {
    const fs::path source(__FILE__);
    std::error_code ec;
    if (source.is_absolute() && fs::exists(source, ec)) return source.string();
    return (fs::path(executablePath()).parent_path() / "Kestrova" / "FILESYSTEM" / "general_utils").string();
}

bool matchesPattern(const std::string& name, const std::string& pattern) {
    if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
    return matchFrom(name, pattern);
}

std::string getSrcPath(const std::string& application_name, const std::string& application_author,
                       const std::string& subFolder, const std::string& file_path) {
    const fs::path appdata = fs::path(getApplicationDataDir(application_name, application_author)) / "src" / subFolder;
    LK_DEBUG("Looking for image appdata " + common::pycompat::repr(appdata.string()));
    if (somethingAt(appdata)) return appdata.string();

    const fs::path exeDir = fs::path(executablePath()).parent_path();
    const fs::path executable = exeDir / "src" / subFolder;
    LK_DEBUG("Looking for image executable " + executable.string());
    if (somethingAt(executable)) return executable.string();

    const fs::path working = fs::path(CURR_DIR()).parent_path() / "src" / subFolder;
    const bool workingExists = somethingAt(working);
    logInfo("IMAGE_PATH " + working.string() + " exists " + (workingExists ? "True" : "False") + " CURR_DIR  " +
            CURR_DIR() + " datadir " + exeDir.string());
    if (workingExists) return working.string();

    const std::string from = file_path.empty() ? moduleLocation() : file_path;
    LK_DEBUG("Looking for image developer");
    const std::string project = getProjectDir(from);
    const fs::path developer = (project.empty() ? fs::path("src") : fs::path(project) / "src") / subFolder;
    LK_DEBUG("Looking for image developer " + developer.string());
    if (somethingAt(developer)) return developer.string();
    LK_WARNING("No debug dir " + developer.string() + " found");

    for (const std::string& start : {from, commandLineProgram(), CURR_DIR(), executablePath()}) {
        if (start.empty()) continue;
        std::error_code ec;
        const std::string found = getSrcBeside(fs::absolute(start, ec).string(), subFolder);
        if (!found.empty()) {
            LK_DEBUG("Found " + found + " climbing from " + start);
            return found;
        }
    }
    throw FileUtilsError("No icon dir " + executable.string() + " found");
}

std::string getImageDirectory(const std::string& application_name, const std::string& application_author,
                              const std::string& file_path) {
    return getSrcPath(application_name, application_author, "images", file_path);
}

std::string getProgramsPath(const std::string& application_name, const std::string& application_author,
                            const std::string& file_path) {
    return getSrcPath(application_name, application_author, "exe", file_path);
}

std::string iconsDirectory(const std::string& application_name, const std::string& application_author,
                           const std::string& file_path) {
    return (fs::path(getImageDirectory(application_name, application_author, file_path)) / "icons").string();
}

std::string getDialogIcon(const std::string& application_name, const std::string& application_author,
                          const std::string& file_path) {
    return getImageDirectory(application_name, application_author, file_path) + "\\dialog-icon.jpg";
}

std::string getImage(const std::string& application_name, const std::string& application_author,
                     const std::string& imageName, const std::string& file_path) {
    // Absolute before the working folder moves: the folder may have been found relative to it.
    const fs::path images = fs::absolute(getImageDirectory(application_name, application_author, file_path));
    fs::current_path(images);
    // A name relative to the images folder: each level a pattern, matched one folder down at a
    // time; a level that climbs ("..") or is empty matches nothing. The search window's button
    // pictures lie in a sub-folder ("nav/BACK_32.png"), which a one-level match never found.
    std::vector<std::string> levels;
    for (size_t start = 0;;) {
        const size_t slash = imageName.find_first_of("/\\", start);
        levels.push_back(imageName.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::function<std::string(const fs::path&, size_t)> find = [&](const fs::path& folder, size_t level) {
        const std::string& pattern = levels[level];
        if (pattern.empty() || pattern == "." || pattern == "..") return std::string();
        const bool last = level + 1 == levels.size();
        // The entries in the order the file system lists them: the first of those that matches wins.
        std::error_code ec;
        for (const auto& listed : fs::directory_iterator(folder, ec)) {
            const fs::path& entry = listed.path();
            if (!matchesPattern(entry.filename().string(), pattern)) continue;
            if (last) return entry.string();
            if (fs::is_directory(entry, ec))
                if (std::string found = find(entry, level + 1); !found.empty()) return found;
        }
        return std::string();
    };
    return find(images, 0);
}

std::string getSrcBeside(const std::string& start_path, const std::string& subfolder) {
    fs::path current = folderAt(start_path) ? fs::path(start_path) : fs::path(start_path).parent_path();
    for (int i = 0; i < 20; ++i) {
        const fs::path candidate = current / "src" / subfolder;
        if (folderAt(candidate)) return candidate.string();
        const fs::path parent = current.parent_path();
        if (parent == current || parent.empty()) return {};
        current = parent;
    }
    return {};
}

std::string getProjectDir(const std::string& obj_path) {
    std::string current = obj_path;
    for (int i = 0; i < 21; ++i) {
        current = dirname(current);
        std::error_code ec;
        fs::directory_iterator it(current.empty() ? fs::path() : fs::path(current), ec);
        if (ec || current.empty()) return {};
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return {};
            if (it->path().filename() == ".pydevproject") return current;
        }
    }
    return {};
}

std::string getProjectPath(const std::string& obj_path) {
    LK_WARNING("deprecated function getProjectPath");
    return getProjectDir(obj_path);
}

fs::path getEclipseWorkspace(const std::string& from_path) {
    std::string path = from_path.empty() ? moduleLocation() : from_path;
    for (int i = 0; i < 4; ++i) path = dirname(path);
    return fs::path(path);
}

}  // namespace kestrova::filesystem
