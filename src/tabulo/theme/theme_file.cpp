// Palette files, the application-wide stylesheet and the applied flag.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "tabulo/theme/theme.h"

namespace tabulo::theme {

namespace {
// Whether an apply styled something since the start or the last reset.
std::atomic<bool>& _applied() {
    static std::atomic<bool> flag{false};
    return flag;
}
// The platform's own words for why a file could not be read: a folder, a file the user may not
// read and a missing file each say what they are.
std::runtime_error osError(int code, const std::string& path) {
    return std::runtime_error("[Errno " + std::to_string(code) + "] " + std::strerror(code) + ": " +
                              common::pycompat::repr(path));
}
std::string readWhole(const std::string& path) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw osError(errno ? errno : ENOENT, path);
    std::string content;
    char buffer[1 << 14];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int code = errno ? errno : EIO;
    std::fclose(file);
    if (failed) throw osError(code, path);
    return content;
}
void themeWarning(const std::string& message) {
    LK_LOG_TO(common::logging::getLogger("tabulo.theme"), common::logging::WARNING, message);
}
}  // namespace

const char* const STYLESHEET = R"(
QWidget { color: $text; }
QWidget:disabled { color: $disabled; }
QDialog, QMainWindow { background-color: $background; }
QToolTip { background-color: $surface; color: $text; border: 1px solid $border; }
QTreeView, QTableWidget, QListWidget { alternate-background-color: $selection;
                                       selection-background-color: $primary;
                                       selection-color: $on_primary; }
QHeaderView::section { background-color: $background; color: $text;
                       border: none; border-bottom: 1px solid $border;
                       padding: 4px; }
QProgressBar { text-align: center; border: 1px solid $border; border-radius: 5px;
               background-color: $surface; }
QProgressBar::chunk { background-color: $primary; }
QScrollBar::handle:horizontal, QScrollBar::handle:vertical { background-color: $muted; }
)";

std::string stylesheet() { return style(STYLESHEET); }

bool applied() { return _applied().load(); }
void setApplied(bool value) { _applied().store(value); }

common::Value loadFile(const std::string& path) {
    if (path.empty()) return palette();
    common::Value parsed;
    try {
        parsed = common::Value::parse(readWhole(path));
    } catch (const std::exception& error) {
        themeWarning("the theme " + common::pycompat::repr(path) + " could not be read: " + error.what());
        return palette();
    }
    if (!parsed.is_object()) {
        themeWarning("the theme " + common::pycompat::repr(path) + " is not a set of names and colours");
        return palette();
    }
    return load(parsed);
}

common::Value loadFromEnvironment() {
    const char* path = std::getenv(ENVIRONMENT);
    if (!path || !*path) return palette();
    return loadFile(path);
}

}  // namespace tabulo::theme
