// Palette files, the application-wide stylesheet and the applied flag.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/atomic_file.h"
#include "tabulo/theme/theme.h"

namespace tabulo::theme {

namespace {
// Whether an apply styled something since the start or the last reset.
std::atomic<bool>& _applied() {
    static std::atomic<bool> flag{false};
    return flag;
}
// The file's bytes; why it could not be read in the platform's own words (a folder, a file the
// user may not read and a missing file each say what they are).
std::string readWhole(const std::string& path) {
    try {
        return kestrova::filesystem::readFileContent(path);
    } catch (const std::filesystem::filesystem_error& error) {
        throw std::runtime_error(common::pycompat::osErrorText(error.code().value(), path));
    }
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
