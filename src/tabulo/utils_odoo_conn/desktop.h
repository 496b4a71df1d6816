#pragma once
// Files and the desktop: the application's images folder and the library's icons folder,
// opening a file with its default program, file times, a shortcut in the user's Startup folder,
// executable files under program folders, a squared distance, JPEG to PNG and a tray balloon.
#include <QDateTime>
#include <QSystemTrayIcon>
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tabulo::utils_odoo_conn {

// The application's images folder; empty until set. Answers the folder now in force: an empty
// path, or one where nothing exists, empties it.
std::string setImagesDirectory(const std::string& path);
// The image in the application's images folder when it is there, else the name joined to the
// library's icons folder (not checked), else empty text when that folder does not exist.
std::string getImagePath(const std::string& imageName);
// The icons folder: the first of `folder_name` beside the start folder and up to two folders
// above it (else the next one up, unchecked), replaced by the last folder of that exact name
// found walking the start folder's tree. The start folder is the folder of `curr_file`, or the
// library's module folder when it is empty.
std::string getIconsDirectory(const std::string& folder_name = "images", const std::string& curr_file = "");
// The library's module folder (the part before "library.zip" when it is kept in one).
std::string getCurrentPath();
// The folder above getCurrentPath().
std::string getModulePath();
namespace detail {
std::string currentPathOf(const std::string& moduleFolder);
std::string modulePathOf(const std::string& currentPath);
}  // namespace detail

// Opens the file with its default program; false (and log lines) when that fails.
bool openByDefaultEditor(const std::string& path);

// Sets the last-access and last-modification times of `toFile` to `timeStamp` (a date-time cut
// to whole seconds, or a text in "%Y-%m-%d %H:%M:%S") less `deltaTime`, as local wall-clock
// time. An empty time stamp leaves the file alone. Throws for a text of another form or a file
// whose times cannot be set.
using TimeStamp = std::variant<QDateTime, std::string>;
void setupTimeOnFile(const TimeStamp& timeStamp, const std::string& toFile,
                     std::optional<std::chrono::duration<double>> deltaTime = std::nullopt);

// Puts (true) or removes (false) a shortcut to `pathFrom` in the user's Startup folder; only
// on Windows ("OS not supported" elsewhere). Failures are logged.
void startUpEnable(const std::string& pathFrom, bool startUpflag = false);

// "WINDOWS", "LINUX" or "UNKNOWN".
std::string getOS();
// The drive root of the user's home folder ("C:\").
std::string getBaseVolumeName();
// The files with an execute bit under `startingPath`, walking its tree top-down.
std::vector<std::string> getExeFromPath(const std::string& startingPath = "");
std::vector<std::string> getProgramFiles();
std::vector<std::string> getProgramFiles86();
std::vector<std::string> getExeList();
// The executable files under the folder of the running program.
std::vector<std::string> getPythonPathExe();

// The squared distance of the first three coordinates.
double distance2(const std::vector<double>& a, const std::vector<double>& b);

// Writes the JPEG as PNG (beside it when no path is given); answers the PNG path, or empty text
// when the conversion failed.
std::string convertJpgToPng(const std::string& jpgPath, const std::string& savePngPath = "");

// The tray icon that balloon messages go to; nothing stores one by default.
inline QSystemTrayIcon* TRY_ICON_OBJ = nullptr;
// The balloon icon for a level: "INFO" information, "WARNING" warning, "ERROR" critical, any
// other none (compared in upper case).
QSystemTrayIcon::MessageIcon trayMessageIcon(const std::string& level);
// Shows a balloon on TRY_ICON_OBJ; does nothing (but log) while none is stored.
void launchTryIconMessage(const std::string& title, const std::string& message, const std::string& level = "info");

}  // namespace tabulo::utils_odoo_conn
