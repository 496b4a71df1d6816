#include "tabulo/utils_odoo_conn/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/logging.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/traced_error.h"
#include "tabulo/utils_odoo_conn/conversions.h"
#include "tabulo/utils_odoo_conn/expr_value.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/shortcut.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"

namespace tabulo::utils_odoo_conn {

namespace stdfs = std::filesystem;

namespace {

// The application's images folder, empty until setImagesDirectory: the module's own state.
std::string& _IMAGES_DIRECTORY() {
    static std::string folder;
    return folder;
}

bool somethingAt(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::exists(p, ec);
}

// The subfolders of a folder in listing order, links to folders left out; none when it cannot
// be read.
std::vector<stdfs::path> subfolders(const stdfs::path& dir) {
    std::vector<stdfs::path> out;
    std::error_code ec;
    for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind)) out.push_back(it->path());
    }
    return out;
}

void walkForFolder(const stdfs::path& dir, const std::string& name, stdfs::path& result) {
    const auto subs = subfolders(dir);
    for (const auto& sub : subs)
        if (sub.filename() == name) result = sub;
    for (const auto& sub : subs) walkForFolder(sub, name, result);
}

void walkForExecutables(const stdfs::path& dir, const std::string& startingPath, std::vector<std::string>& out) {
    std::error_code ec;
    for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A link to a folder is a folder of the walk (never entered); a link to a file counts as
        // the file it names, and a broken one is a file whose status cannot be read.
        std::error_code kind;
        if (it->is_directory(kind)) continue;
        std::error_code st;
        const auto status = stdfs::status(it->path(), st);
        if (st) {
            LK_ERROR("Error during path generation, startingPath:" + reprText(startingPath));
            LK_ERROR(st.message());
            break;
        }
        using P = stdfs::perms;
        if ((status.permissions() & (P::owner_exec | P::group_exec | P::others_exec)) != P::none)
            out.push_back(it->path().string());
    }
    for (const auto& sub : subfolders(dir)) walkForExecutables(sub, startingPath, out);
}

std::string joinList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + reprText(items[i]);
    return out + "]";
}

}  // namespace

std::string setImagesDirectory(const std::string& path) {
    _IMAGES_DIRECTORY() = (!path.empty() && somethingAt(path)) ? path : std::string();
    return _IMAGES_DIRECTORY();
}

std::string getImagePath(const std::string& imageName) {
    if (!_IMAGES_DIRECTORY().empty()) {
        const stdfs::path candidate = stdfs::path(_IMAGES_DIRECTORY()) / imageName;
        if (somethingAt(candidate)) return candidate.string();
    }
    const std::string icons = getIconsDirectory();
    if (!somethingAt(icons)) return {};
    return (stdfs::path(icons) / imageName).string();
}

std::string getIconsDirectory(const std::string& folder_name, const std::string& curr_file) {
    stdfs::path start;
    if (curr_file.empty()) {
        start = moduleFolder().toStdString();
    } else {
        std::error_code ec;
        const stdfs::path resolved = stdfs::weakly_canonical(stdfs::absolute(curr_file), ec);
        start = (ec ? stdfs::path(curr_file) : resolved).parent_path();
    }
    stdfs::path result;
    stdfs::path up = start;
    bool found = false;
    for (int level = 0; level < 3 && !found; ++level) {
        if (somethingAt(up / folder_name)) {
            result = up / folder_name;
            found = true;
        } else {
            up = up.parent_path();
        }
    }
    if (!found) result = up / folder_name;
    if (somethingAt(start)) walkForFolder(start, folder_name, result);
    return result.string();
}

namespace detail {

std::string currentPathOf(const std::string& moduleFolder) {
    const auto at = moduleFolder.find("library.zip");
    return at == std::string::npos ? moduleFolder : moduleFolder.substr(0, at);
}

std::string modulePathOf(const std::string& currentPath) {
    const auto sep = currentPath.find_last_of("/\\");
    std::string parent = sep == std::string::npos ? std::string() : currentPath.substr(0, sep + 1);
    // Trailing separators go, but a root keeps its own ("/", "C:\").
    while (parent.size() > 1 && (parent.back() == '/' || parent.back() == '\\') &&
           !(parent.size() == 3 && parent[1] == ':'))
        parent.pop_back();
    return parent;
}

}  // namespace detail

std::string getCurrentPath() { return detail::currentPathOf(moduleFolder().toStdString()); }

std::string getModulePath() { return detail::modulePathOf(getCurrentPath()); }

bool openByDefaultEditor(const std::string& path) { return kestrova::filesystem::openByDefaultEditor(path); }

void setupTimeOnFile(const TimeStamp& timeStamp, const std::string& toFile,
                     std::optional<std::chrono::duration<double>> deltaTime) {
    // The stamping is the file utilities' own (a text read whole by "%Y-%m-%d %H:%M:%S", the
    // time less the offset taken as this PC's wall clock); a date-time goes in cut to seconds.
    namespace kfs = kestrova::filesystem;
    kfs::LocalTimeStamp stamp;
    if (const auto* dt = std::get_if<QDateTime>(&timeStamp)) {
        if (!dt->isValid()) return;
        using namespace std::chrono;
        const QDate d = dt->date();
        const QTime t = dt->time();
        const local_days day{year_month_day{year(d.year()), month(static_cast<unsigned>(d.month())),
                                            std::chrono::day(static_cast<unsigned>(d.day()))}};
        stamp = kfs::LocalDateTime(day + hours(t.hour()) + minutes(t.minute()) + seconds(t.second()));
    } else {
        stamp = std::get<std::string>(timeStamp);
    }
    kfs::ClockOffset offset;
    if (deltaTime) offset = std::chrono::duration_cast<std::chrono::microseconds>(*deltaTime);
    kfs::setupTimeOnFile(stamp, toFile, offset);
}

void startUpEnable(const std::string& pathFrom, bool startUpflag) {
    if (pathFrom.empty()) return;
    if (getOS() != "WINDOWS") {
        LK_WARNING("OS not supported");
        return;
    }
    try {
        // The shortcut is written through the shell's own link object rather than through the
        // script host's "WScript.Shell" and its "StartMenu" folder: the same file in the same
        // folder, the Start menu's "Programs\Startup", with the same target, working folder and
        // icon, without a scripting component that may be switched off.
        const QString programs = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        const QFileInfo target(QString::fromStdString(pathFrom));
        const QString link =
            QDir::toNativeSeparators(QDir(programs).filePath("Startup/" + target.completeBaseName() + ".lnk"));
        if (startUpflag) {
#ifdef _WIN32
            const std::string folder = QDir::toNativeSeparators(target.absolutePath()).toStdString();
            detail::saveShortcut(link.toStdString(), pathFrom, folder, pathFrom);
#endif
        } else if (QFileInfo::exists(link)) {
            QFile::remove(link);
        }
    } catch (const std::exception& e) {
        LK_ERROR(e.what());
    }
}

std::string getOS() {
#if defined(_WIN32)
    return "WINDOWS";
#elif defined(__linux__)
    return "LINUX";
#else
    return "UNKNOWN";
#endif
}

std::string getBaseVolumeName() {
    const std::string home = kestrova::filesystem::getUserHomeDir();
    const std::string volumePath = home.substr(0, home.find(':')) + ":\\";
    LK_DEBUG("[getBaseVolumeName] volumePath: " + volumePath);
    return volumePath;
}

std::vector<std::string> getExeFromPath(const std::string& startingPath) {
    std::vector<std::string> out;
    if (startingPath.empty() || !somethingAt(startingPath)) return out;
    walkForExecutables(startingPath, startingPath, out);
    return out;
}

std::vector<std::string> getProgramFiles() {
    std::vector<std::string> out;
    if (getOS() == "WINDOWS") out = getExeFromPath((stdfs::path(getBaseVolumeName()) / "Program Files").string());
    LK_INFO("[getProgramFiles] exeList: " + joinList(out));
    return out;
}

std::vector<std::string> getProgramFiles86() {
    std::vector<std::string> out;
    if (getOS() == "WINDOWS") out = getExeFromPath((stdfs::path(getBaseVolumeName()) / "Program Files (x86)").string());
    LK_INFO("[getProgramFiles86] exeList: " + joinList(out));
    return out;
}

std::vector<std::string> getExeList() {
    std::vector<std::string> out;
    if (getOS() == "WINDOWS") {
        out = getExeFromPath((stdfs::path(getBaseVolumeName()) / "Program Files").string());
        const auto x86 = getExeFromPath((stdfs::path(getBaseVolumeName()) / "Program Files (x86)").string());
        out.insert(out.end(), x86.begin(), x86.end());
    }
    LK_INFO("[getExeList] exeList: " + joinList(out));
    return out;
}

std::vector<std::string> getPythonPathExe() {
    std::vector<std::string> out;
    const QString exe = QCoreApplication::applicationFilePath();
    if (!exe.isEmpty() && QFileInfo::exists(exe)) out = getExeFromPath(QFileInfo(exe).absolutePath().toStdString());
    LK_INFO("[getPythonPathExe] exeList: " + joinList(out));
    return out;
}

double distance2(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() < 3 || b.size() < 3) throw std::invalid_argument("a point has three coordinates");
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

std::string convertJpgToPng(const std::string& jpgPath, const std::string& savePngPath) {
    try {
        std::string png = savePngPath;
        if (png.empty()) png = stdfs::path(jpgPath).replace_extension(".png").string();
        if (somethingAt(jpgPath)) {
            QImage image(QString::fromStdString(jpgPath));
            if (image.isNull()) throw std::runtime_error("cannot read the image " + jpgPath);
            if (!image.save(QString::fromStdString(png), "PNG")) throw std::runtime_error("cannot write " + png);
        } else {
            logMessage("WARNING", "Failed to convert image. Jpg " + jpgPath + " path does not exists", "");
        }
        if (!somethingAt(png)) logMessage("WARNING", "Failed to convert image. Png " + png + " path does not exists", "");
        return png;
    } catch (const std::exception& e) {
        logError("Error during converting image: " + kestrova::filesystem::exceptionRepr(e), "convertJpgToPng");
        return {};
    }
}

QSystemTrayIcon::MessageIcon trayMessageIcon(const std::string& level) {
    std::string upper = level;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "INFO") return QSystemTrayIcon::Information;
    if (upper == "WARNING") return QSystemTrayIcon::Warning;
    if (upper == "ERROR") return QSystemTrayIcon::Critical;
    return QSystemTrayIcon::NoIcon;
}

void launchTryIconMessage(const std::string& title, const std::string& message, const std::string& level) {
    if (!TRY_ICON_OBJ) {
        LK_DEBUG("no tray icon for the message " + reprText(title));
        return;
    }
    TRY_ICON_OBJ->showMessage(QString::fromStdString(title), QString::fromStdString(message), trayMessageIcon(level));
}

}  // namespace tabulo::utils_odoo_conn
