/*
 * Works out the tray part's folders from the program's location and puts the folders of a
 * developer tree in front of the embedded interpreter's sys.path. The folder values are made once,
 * at first use, and the accessors hand out references into that one object. setUpTrayModule makes
 * them, reads sys.path, lets extendedSearchPath work out the new list without touching Python, and
 * writes the result back only when it differs.
 */
#include "python/pybind.h"

#include "kestro_app_larkspan/application/tray_module.h"

#include <algorithm>
#include <mutex>

#include "common/logging.h"
#include "kestrova/filesystem/platform_processes.h"
#include "kestrova/filesystem/privacy.h"
#include "kestrova/filesystem/resources.h"

namespace kestro_app_larkspan {

namespace fs = std::filesystem;
namespace py = pybind11;

namespace {

struct Values {
    std::string active_file_path;
    std::string project_dir;
    std::string workspace_directory;
    std::string project_root;
    std::string client_utils_path;
};

// The first caller builds the object while other threads wait for it. It is static and const, so
// the references the accessors return stay valid.
const Values& values() {
    static const Values made = [] {
        Values v;
        const fs::path program = fs::path(kestrova::filesystem::executablePath()).parent_path();
        // With the program in C:\App, own is C:\App\kestro_plm_core\OdooInterface, project_dir
        // C:\App\kestro_plm_core and workspace_directory C:\App again. The paths are joined from
        // names, without a look at the disk.
        const fs::path own = program / "kestro_plm_core" / "OdooInterface";
        v.active_file_path = own.string();
        v.project_dir = own.parent_path().string();
        v.workspace_directory = own.parent_path().parent_path().string();
        v.project_root = v.project_dir;
        v.client_utils_path = (fs::path(v.workspace_directory) / "client_utils").string();
        return v;
    }();
    return made;
}

// The entries of a folder whose names match the pattern, in name order (by character code).
std::vector<fs::path> entriesMatching(const fs::path& folder, const std::string& pattern) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty range, so a missing workspace
    // yields no entries.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (kestrova::filesystem::matchesPattern(entry.path().filename().string(), pattern)) out.push_back(entry.path());
    // The directory iterator promises no order; sorting keeps the search path the same from run to
    // run.
    std::sort(out.begin(), out.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return out;
}

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

const std::string& active_file_path() { return values().active_file_path; }
const std::string& project_dir() { return values().project_dir; }
const std::string& workspace_directory() { return values().workspace_directory; }
const std::string& project_root() { return values().project_root; }
const std::string& client_utils_path() { return values().client_utils_path; }

std::vector<std::string> extendedSearchPath(const std::vector<std::string>& searchPath, const fs::path& workspace,
                                            const fs::path& projectDir) {
    std::vector<fs::path> candidates{workspace, workspace / "client_utils"};
    for (const auto& entry : entriesMatching(workspace, "*"))
        if (isDirectory(entry / "tessarix")) candidates.push_back(entry);
    // The developer trees of the ERP-view library and of the sibling product's client.
    candidates.push_back(workspace / "tabulo");
    candidates.push_back(workspace / "fennix");
    for (const auto& entry : entriesMatching(workspace, "kestro_cad_*")) candidates.push_back(entry);
    candidates.push_back(projectDir);

    std::vector<std::string> path = searchPath;
    auto isPrivate = [](const fs::path& folder) {
        if (kestrova::filesystem::isPrivateToUser(folder)) return true;
        LK_WARNING("Not on the module search path, other users can change it: " + folder.string());
        return false;
    };
    // An entry that is a candidate twice, such as a kestro_cad_x that holds tessarix, goes in at
    // its first turn and is skipped at the second, so it ends up behind tabulo and fennix.
    for (const auto& candidate : candidates) {
        const std::string text = candidate.string();
        if (!pathExists(candidate) || std::find(path.begin(), path.end(), text) != path.end()) continue;
        if (!isPrivate(candidate)) continue;
        path.insert(path.begin(), text);
    }
    const std::string clientUtils = (workspace / "client_utils").string();
    if (pathExists(clientUtils)) {
        // Found only when it was on the path before or passed the check above, so a folder refused
        // there is not brought in here. [p, client_utils, w] becomes [client_utils, p, w].
        const auto at = std::find(path.begin(), path.end(), clientUtils);
        if (at != path.end()) {
            path.erase(at);
            path.insert(path.begin(), clientUtils);
        }
    }
    return path;
}

void setUpTrayModule() {
    static std::once_flag once;
    // If the set-up throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        values();
        // Declared before the Python objects, so they drop their references while the lock is
        // still held.
        python::GilGuard gil;
        py::list sysPath = py::module_::import("sys").attr("path");
        std::vector<std::string> before;
        for (const auto& entry : sysPath) before.push_back(py::str(entry).cast<std::string>());
        const auto after = extendedSearchPath(before, workspace_directory(), project_dir());
        if (after == before) return;
        py::list replaced;
        for (const auto& entry : after) replaced.append(entry);
        // Assigning to the whole slice changes the list in place, so whoever already holds
        // sys.path sees the new entries; 5 old entries replaced by 7 leave a list of 7.
        sysPath.attr("__setitem__")(py::slice(0, static_cast<py::ssize_t>(py::len(sysPath)), 1), replaced);
    });
}

}  // namespace kestro_app_larkspan
