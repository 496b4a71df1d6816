// The images and icons folders, module folders, file times, executables and small helpers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "tabulo/utils_odoo_conn/desktop.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "test_support.h"

using namespace tabulo::utils_odoo_conn;
namespace stdfs = std::filesystem;
using tabulo_test::LogCapture;

namespace {
void touch(const stdfs::path& p) {
    stdfs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}
}  // namespace

TEST(Desktop, ImagePathPrefersTheApplicationsFolder) {
    tabulo_test::app();
    QTemporaryDir dir;
    setLibraryFolder(dir.filePath("install/Tabulo"));
    const stdfs::path appImages = stdfs::path(dir.path().toStdString()) / "app_images";
    touch(appImages / "rainbow_man.png");
    EXPECT_EQ(setImagesDirectory(""), "");
    EXPECT_EQ(setImagesDirectory((appImages / "missing").string()), "");
    EXPECT_EQ(getImagePath("rainbow_man.png"), "") << "no images folder anywhere near the library";
    EXPECT_EQ(setImagesDirectory(appImages.string()), appImages.string());
    EXPECT_EQ(getImagePath("rainbow_man.png"), (appImages / "rainbow_man.png").string());
    EXPECT_EQ(getImagePath("other.png"), "") << "no icons folder to fall back on";
    const stdfs::path icons = stdfs::path(dir.path().toStdString()) / "install" / "images";
    stdfs::create_directories(icons);
    EXPECT_EQ(getImagePath("other.png"), (icons / "other.png").string()) << "not checked in the icons folder";
    setImagesDirectory("");
    setLibraryFolder({});
}

TEST(Desktop, IconsFolderWalkPrefersTheLastFolderOfThatExactName) {
    QTemporaryDir dir;
    const stdfs::path root = dir.path().toStdString();
    const stdfs::path module = root / "app" / "Tabulo" / "utils_odoo_conn";
    touch(module / "utils.py");
    const std::string file = (module / "utils.py").string();
    EXPECT_EQ(getIconsDirectory("images", file), (root / "images").string()) << "none found: the next folder up";
    stdfs::create_directories(root / "app" / "images");
    EXPECT_EQ(getIconsDirectory("images", file), (root / "app" / "images").string());
    stdfs::create_directories(module / "images");
    EXPECT_EQ(getIconsDirectory("images", file), (module / "images").string());
    stdfs::create_directories(module / "deep" / "er" / "images");
    stdfs::create_directories(module / "Images_not" );
    stdfs::create_directories(module / "other" / "IMAGES");
    EXPECT_EQ(getIconsDirectory("images", file), (module / "deep" / "er" / "images").string())
        << "a folder deep below wins; letter case counts";
}

TEST(Desktop, ModuleFoldersInsideAnArchive) {
    EXPECT_EQ(detail::currentPathOf("D:\\app\\library.zip\\Tabulo\\utils_odoo_conn"), "D:\\app\\");
    EXPECT_EQ(detail::modulePathOf("D:\\app\\"), "D:\\app");
    EXPECT_EQ(detail::currentPathOf("/opt/app/Tabulo/utils_odoo_conn"), "/opt/app/Tabulo/utils_odoo_conn");
    EXPECT_EQ(detail::modulePathOf("/opt/app/Tabulo/utils_odoo_conn"), "/opt/app/Tabulo");
    EXPECT_EQ(detail::modulePathOf("/opt"), "/");
}

TEST(Desktop, OpenWithAnEmptyPathTriesNothing) { EXPECT_FALSE(openByDefaultEditor("")); }

TEST(Desktop, FileTimesAreCutToSecondsAndShiftedByTheOffset) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("f.txt").toStdString();
    touch(file);
    setupTimeOnFile(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 750)), file);
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).lastModified(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime));
    setupTimeOnFile(std::string("2024-05-02 08:30:00"), file, std::chrono::seconds(90));
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).lastModified(), QDateTime(QDate(2024, 5, 2), QTime(8, 28, 30), Qt::LocalTime));
    setupTimeOnFile(std::string(""), file);
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).lastModified(), QDateTime(QDate(2024, 5, 2), QTime(8, 28, 30), Qt::LocalTime));
    EXPECT_ANY_THROW(setupTimeOnFile(std::string("2024-05-02 08:30:00.5"), file));
    EXPECT_ANY_THROW(setupTimeOnFile(std::string("20240502T08:30:00"), file)) << "only the one form is read";
    EXPECT_ANY_THROW(setupTimeOnFile(std::string("2024-05-02"), file));
    EXPECT_ANY_THROW(setupTimeOnFile(std::string("2024-05-02 08:30:00"), dir.filePath("missing").toStdString()));
}

TEST(Desktop, ExecutablesUnderAFolder) {
    QTemporaryDir dir;
    const stdfs::path root = dir.path().toStdString();
    touch(root / "run.sh");
    touch(root / "sub" / "tool");
    touch(root / "readme.txt");
    stdfs::permissions(root / "run.sh", stdfs::perms::owner_exec, stdfs::perm_options::add);
    stdfs::permissions(root / "sub" / "tool", stdfs::perms::others_exec, stdfs::perm_options::add);
    // A link to an executable file counts as that file; a link to a folder is not entered.
    stdfs::create_symlink(root / "run.sh", root / "linked.sh");
    stdfs::create_directory_symlink(root / "sub", root / "loop");
    std::vector<std::string> found = getExeFromPath(root.string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{(root / "linked.sh").string(), (root / "run.sh").string(),
                                               (root / "sub" / "tool").string()}));
    EXPECT_TRUE(getExeFromPath("").empty());
    EXPECT_TRUE(getExeFromPath((root / "missing").string()).empty());
    EXPECT_EQ(getOS(), "LINUX");
    EXPECT_TRUE(getProgramFiles().empty());
    EXPECT_TRUE(getExeList().empty());
    LogCapture log;
    startUpEnable("/opt/app/app", true);
    EXPECT_EQ(log.matching("WARNING|OS not supported").size(), 1u);
}

TEST(Desktop, BaseVolumeOfAHomeWithoutDrive) {
    tabulo_test::ScopedHome home;
    EXPECT_EQ(getBaseVolumeName(), home.path() + ":\\");
}

TEST(Desktop, SquaredDistanceOfTheFirstThreeCoordinates) {
    EXPECT_EQ(distance2({0, 0, 0}, {1, 2, 2}), 9.0);
    EXPECT_EQ(distance2({0, 0, 0, 5}, {1, 2, 2, 7}), 9.0);
}

TEST(Desktop, JpegToPng) {
    tabulo_test::app();
    QTemporaryDir dir;
    const std::string jpg = dir.filePath("p.jpg").toStdString();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(jpg), "JPEG"));
    const std::string png = convertJpgToPng(jpg);
    EXPECT_EQ(png, dir.filePath("p.png").toStdString());
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(4, 4));

    LogCapture log;
    const std::string missing = dir.filePath("none.jpg").toStdString();
    EXPECT_EQ(convertJpgToPng(missing), dir.filePath("none.png").toStdString());
    EXPECT_EQ(log.matching("WARNING|").size(), 2u);
    const std::string broken = dir.filePath("broken.jpg").toStdString();
    std::ofstream(broken) << "not an image";
    EXPECT_EQ(convertJpgToPng(broken), "");
}

TEST(Desktop, TrayBalloonLevels) {
    EXPECT_EQ(trayMessageIcon("info"), QSystemTrayIcon::Information);
    EXPECT_EQ(trayMessageIcon("warning"), QSystemTrayIcon::Warning);
    EXPECT_EQ(trayMessageIcon("Error"), QSystemTrayIcon::Critical);
    EXPECT_EQ(trayMessageIcon("debug"), QSystemTrayIcon::NoIcon);
    launchTryIconMessage("title", "no icon stored: nothing happens");
}
