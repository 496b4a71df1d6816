// The check-in form's thumbnails: the cache in a folder of the process's own (reused while
// fresh, remade when its file is newer, never outside the folder, never through a link, never a
// picture the user did not make), the pool of at most four extractions, and the label that
// shows the picture handed back to the GUI thread, or nothing.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <algorithm>

#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

#include "core_dialogs_support.h"
#include "kestro_plm_core/odoo_interface/gui_elements/check_in.h"
#include "support.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
namespace ge = odoo_interface::gui_elements;

void writeThumbSource(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Waits in the event loop until `done` holds (at most 5 s).
template <class Done>
bool waitForThumbnail(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) core_dialogs_test::spinEventLoop(5);
    return done();
}

class Thumbnails : public ::testing::Test {
protected:
    static void SetUpTestSuite() { core_dialogs_test::coreDialogsApp(); }
    void SetUp() override {
        cacheFolder = ge::tumbnailCacheFolder();
        for (const auto& entry : fs::directory_iterator(cacheFolder)) fs::remove_all(entry.path());
        writeThumbSource(sources.path() / "part.fprt", "part");
        // Like the system's extraction: the old picture goes first, and a file without a
        // preview (here: a missing source) fails.
        ge::setTumbnailExtractor([this](const std::string& from, const std::string& to) {
            std::error_code ignored;
            fs::remove(to, ignored);
            const int now = ++running;
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            --running;
            {
                std::lock_guard lock(mutex);
                extracted.push_back(from);
            }
            if (!fs::exists(from)) throw std::runtime_error("no such file");
            if (writeGarbage) {
                writeThumbSource(to, "not a picture");
                return;
            }
            QImage picture(40, 20, QImage::Format_ARGB32);
            picture.fill(Qt::darkCyan);
            if (!picture.save(QString::fromStdString(to), "PNG")) throw std::runtime_error("cannot write");
        });
    }
    void TearDown() override {
        ge::_tumbnail_pool()->waitForDone();
        ge::setTumbnailExtractor({});
    }
    std::size_t extractions() {
        std::lock_guard lock(mutex);
        return extracted.size();
    }
    std::string source() const { return (sources.path() / "part.fprt").string(); }

    // A temporary folder of this test's own: the cache folder lies in the user's private folder
    // of the temporary folder in force, which the other test processes running at the same
    // time share (they empty the cache, or take it away from the user, while this one looks).
    TempDir temporary;
    ScopedEnv temporaryInForce{"TMPDIR", temporary.str()};
    TempDir sources;
    fs::path cacheFolder;
    std::mutex mutex;
    std::vector<std::string> extracted;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    int delayMs = 0;
    bool writeGarbage = false;
};

TEST_F(Thumbnails, CacheIsReusedWhileFreshAndRemadeWhenTheFileIsNewer) {
    LogCapture log;
    const std::string expected = ge::tumbnailCachePath(source());
    EXPECT_EQ(ge::extract_tumbnail(source()), expected);
    EXPECT_EQ(extractions(), 1u);
    EXPECT_EQ(ge::extract_tumbnail(source()), expected);
    EXPECT_EQ(extractions(), 1u) << "a current cache file is taken as it is";
    EXPECT_EQ(log.matching("Tumbnail cache hit '" + expected + "'").size(), 1u);

    fs::last_write_time(source(), fs::last_write_time(expected) + std::chrono::seconds(10));
    EXPECT_EQ(ge::extract_tumbnail(source()), expected);
    EXPECT_EQ(extractions(), 2u) << "a file newer than its picture is extracted again";
    EXPECT_GE(fs::last_write_time(expected), fs::last_write_time(source()));

    // A file of the same name in another folder, even an older one, has a picture of its own:
    // the older file never shows the newer one's picture.
    fs::create_directories(sources.path() / "sub");
    const std::string other = (sources.path() / "sub" / "part.fprt").string();
    writeThumbSource(other, "other part");
    fs::last_write_time(other, fs::last_write_time(expected) - std::chrono::seconds(10));
    const std::string otherPicture = ge::extract_tumbnail(other);
    EXPECT_NE(otherPicture, expected);
    EXPECT_EQ(fs::path(otherPicture).parent_path(), cacheFolder);
    EXPECT_EQ(extractions(), 3u);
    EXPECT_EQ(extracted.back(), other);
    EXPECT_EQ(ge::extract_tumbnail(source()), expected) << "the first file's picture is still its own";
    EXPECT_EQ(ge::extract_tumbnail(other), otherPicture);
    EXPECT_EQ(extractions(), 3u);
}

TEST_F(Thumbnails, AMissingSourceGivesNoPictureAndALogLine) {
    LogCapture log;
    ASSERT_FALSE(ge::extract_tumbnail(source()).empty());
    fs::remove(source());
    EXPECT_EQ(ge::extract_tumbnail(source()), "") << "a cache file whose source is gone is not used";
    EXPECT_FALSE(fs::exists(ge::tumbnailCachePath(source()))) << "the old picture is not left behind";
    EXPECT_EQ(log.matching("No preview for " + source() + ": no such file").size(), 1u);
}

TEST_F(Thumbnails, CacheFileStaysInsideTheTempFolder) {
    const fs::path folder = cacheFolder;
    EXPECT_EQ((fs::status(folder).permissions() & fs::perms::all), fs::perms::owner_all) << "the user's own folder";
    // The file's own name, then a digest of its whole path: 16 hexadecimal digits.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/pws/part.fprt", "part.fprt-"},
        {"C:\\pws\\sub\\part.fprt", "part.fprt-"},
        {"..\\..\\..\\evil.fprt", "evil.fprt-"},
        {"../../etc/passwd", "passwd-"},
        {"D:evil.fprt", "evil.fprt-"},
        {"/pws/folder/", "-"},
        {"/pws/..", "..-"},
    };
    std::set<std::string> names;
    for (const auto& [source, start] : cases) {
        const fs::path made(ge::tumbnailCachePath(source));
        EXPECT_EQ(made.parent_path(), folder) << source;
        const std::string name = made.filename().string();
        EXPECT_EQ(name.size(), start.size() + 16 + 4) << name;
        EXPECT_EQ(name.rfind(start, 0), 0u) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", start.size()), name.size() - 4) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".png") << name;
        names.insert(name);
        EXPECT_EQ(ge::tumbnailCachePath(source), made.string()) << "the same path, the same picture";
    }
    EXPECT_EQ(names.size(), cases.size()) << "each path its own picture";
}

// A file whose name is near the file system's longest still gets its picture: the cache keeps the
// start of the name (cut between characters), and the digest tells such files apart.
TEST_F(Thumbnails, ALongFileNameGetsItsPictureUnderAShortName) {
    const std::string start(60, 'p');
    const std::string longName = start + "\xc3\xa9" + std::string(240 - 62 - 5, 'q') + ".fprt";
    ASSERT_EQ(longName.size(), 240u);
    const std::string longer = (sources.path() / longName).string();
    writeThumbSource(longer, "long part");
    const std::string alike = (sources.path() / (start + "\xc3\xa9" + std::string(240 - 62 - 5, 'r') + ".fprt")).string();
    writeThumbSource(alike, "another long part");
    LogCapture log;
    const std::string made = ge::extract_tumbnail(longer);
    ASSERT_FALSE(made.empty()) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_TRUE(fs::exists(made));
    const std::string name = fs::path(made).filename().string();
    EXPECT_EQ(name.rfind(start + "\xc3\xa9", 0), 0u) << "the start of the file's own name, whole characters";
    EXPECT_LE(name.size(), 64u + 1 + 16 + 4) << name;
    const std::string other = ge::extract_tumbnail(alike);
    ASSERT_FALSE(other.empty());
    EXPECT_NE(other, made) << "the digest tells the two apart";
    // A cut never splits a character: the 64th byte is the first of a two-byte one.
    const std::string split = (sources.path() / (std::string(63, 's') + "\xc3\xa9.fprt")).string();
    const std::string splitName = fs::path(ge::tumbnailCachePath(split)).filename().string();
    EXPECT_EQ(splitName.substr(0, 64), std::string(63, 's') + "-") << splitName;
}

TEST_F(Thumbnails, APictureOthersPlacedIsNeverShownNorALinkFollowed) {
    const auto isOurPicture = [](const std::string& path) {
        return QImage(QString::fromStdString(path)).size() == QSize(40, 20);
    };
    // The shared temporary folder (where the cache once was) holds a planted picture.
    TempDir shared;
    ScopedEnv temp("TEMP", shared.str());
    writeThumbSource(shared.path() / "part.fprt.png", "planted");
    fs::last_write_time(shared.path() / "part.fprt.png", fs::last_write_time(source()) + std::chrono::hours(1));
    const std::string made = ge::extract_tumbnail(source());
    // The cache is the user's private folder inside whatever temporary folder is in force.
    EXPECT_EQ(fs::path(made).parent_path(), fs::path(ge::tumbnailCacheFolder()));
    EXPECT_NE(fs::path(made).parent_path(), shared.path());
    EXPECT_TRUE(isOurPicture(made));

    // A link at the cache file's place is replaced, not written through.
    const fs::path victim = sources.path() / "victim.txt";
    writeThumbSource(victim, "the user's own file");
    fs::remove(made);
    fs::create_symlink(victim, made);
    EXPECT_EQ(ge::extract_tumbnail(source()), made);
    EXPECT_FALSE(fs::is_symlink(made));
    EXPECT_TRUE(isOurPicture(made));
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");

    // A newer file there that is not the user's own is not taken as the picture.
    if (::chown(made.c_str(), 4242, 4242) == 0) {
        fs::last_write_time(made, fs::last_write_time(source()) + std::chrono::hours(1));
        const std::size_t before = extractions();
        EXPECT_EQ(ge::extract_tumbnail(source()), made);
        EXPECT_EQ(extractions(), before + 1) << "extracted again";
    }
    for (const auto& entry : fs::directory_iterator(cacheFolder))
        EXPECT_EQ(entry.path(), fs::path(made)) << "nothing is left beside the picture";
}

TEST_F(Thumbnails, ACacheFolderThatIsNotTheUsersOwnIsRefused) {
    LogCapture log;
    fs::permissions(cacheFolder, fs::perms(0755));
    EXPECT_EQ(ge::extract_tumbnail(source()), "") << "a folder others can read is refused";
    EXPECT_EQ(extractions(), 0u);
    fs::permissions(cacheFolder, fs::perms(0700));
    if (::chown(cacheFolder.c_str(), 4242, 4242) == 0) {
        EXPECT_EQ(ge::extract_tumbnail(source()), "") << "a folder of another user is refused";
        EXPECT_EQ(::chown(cacheFolder.c_str(), ::geteuid(), ::getegid()), 0);
    }
    EXPECT_GE(log.matching("is not a folder of this user's own").size(), 1u);
    EXPECT_FALSE(ge::extract_tumbnail(source()).empty()) << "the user's own folder serves again";
}

TEST_F(Thumbnails, LabelStartsOnceWhenShownAndShowsThePicture) {
    ge::ImgWidgetTumbnail label(nullptr, QString::fromStdString(source()));
    EXPECT_EQ(label.size(), QSize(100, 100));
    EXPECT_EQ(label.text(), "...");
    EXPECT_FALSE(label._load_started) << "nothing starts before the label is shown";
    label.show();
    EXPECT_TRUE(label._load_started);
    label.hide();
    label.show();
    ASSERT_TRUE(waitForThumbnail([&] { return !label.pixmap().isNull(); }));
    ge::_tumbnail_pool()->waitForDone();
    EXPECT_EQ(extractions(), 1u) << "one task per label however often it is shown";
    EXPECT_EQ(label.pixmap().size(), QSize(100, 50)) << "scaled to fit, keeping its proportions";

    ge::ImgWidgetTumbnail empty(nullptr, QString());
    empty.show();
    EXPECT_FALSE(empty._load_started);
    EXPECT_EQ(empty.text(), "...");
    EXPECT_EQ(ge::_tumbnail_pool(), ge::_tumbnail_pool());
    EXPECT_EQ(ge::_tumbnail_pool()->maxThreadCount(), ge::TUMBNAIL_THREADS);
}

TEST_F(Thumbnails, LabelIsEmptiedWhenThereIsNoPicture) {
    ge::ImgWidgetTumbnail missing(nullptr, QString::fromStdString((sources.path() / "gone.fprt").string()));
    missing.show();
    ASSERT_TRUE(waitForThumbnail([&] { return missing.text().isEmpty(); }));
    EXPECT_TRUE(missing.pixmap().isNull());

    writeGarbage = true;
    ge::ImgWidgetTumbnail unreadable(nullptr, QString::fromStdString(source()));
    unreadable.show();
    ASSERT_TRUE(waitForThumbnail([&] { return unreadable.text().isEmpty(); }));
    EXPECT_TRUE(unreadable.pixmap().isNull());
}

// In the form's table, a row whose file has no picture gives back the height kept for one, and
// the Image column its width when no row has one; a row with a picture keeps both.
TEST_F(Thumbnails, ARowWithoutAPictureGivesBackTheRoomKeptForOne) {
    for (const bool anyPicture : {true, false}) {
        SCOPED_TRACE(anyPicture ? "one picture" : "no picture");
        QTableWidget table(3, 2);
        table.setHorizontalHeaderLabels({"Image", "Name"});
        const std::string files[] = {anyPicture ? source() : (sources.path() / "gone0.fprt").string(),
                                     (sources.path() / "gone1.fprt").string(), (sources.path() / "gone2.fprt").string()};
        std::vector<ge::ImgWidgetTumbnail*> labels;
        for (int row = 0; row < 3; ++row) {
            labels.push_back(new ge::ImgWidgetTumbnail(nullptr, QString::fromStdString(files[row])));
            table.setCellWidget(row, 0, labels.back());
            table.setItem(row, 1, new QTableWidgetItem(QString("part%1.fprt").arg(row)));
        }
        table.resizeRowsToContents();
        table.resizeColumnsToContents();
        table.resize(400, 600);
        table.show();
        ASSERT_TRUE(waitForThumbnail([&] {
            return std::all_of(labels.begin(), labels.end(), [](auto* l) { return l->text().isEmpty(); });
        }));
        core_dialogs_test::spinEventLoop(20);
        EXPECT_EQ(table.rowHeight(0) >= 100, anyPicture) << table.rowHeight(0);
        EXPECT_LT(table.rowHeight(1), 40);
        EXPECT_LT(table.rowHeight(2), 40);
        EXPECT_EQ(table.columnWidth(0) >= 100, anyPicture) << table.columnWidth(0);
    }
}

TEST_F(Thumbnails, AtMostFourRunAtOnceAndALabelGoneBeforeItsPictureIsNoHarm) {
    delayMs = 40;
    std::vector<std::unique_ptr<ge::ImgWidgetTumbnail>> labels;
    for (int i = 0; i < 10; ++i) {
        const fs::path file = sources.path() / ("part" + std::to_string(i) + ".fprt");
        writeThumbSource(file, "part");
        labels.push_back(std::make_unique<ge::ImgWidgetTumbnail>(nullptr, QString::fromStdString(file.string())));
        labels.back()->show();
    }
    labels.resize(3);  // seven labels close before their pictures arrive
    ge::_tumbnail_pool()->waitForDone();
    EXPECT_EQ(extractions(), 10u) << "tasks of closed labels still run and write their files";
    EXPECT_LE(most.load(), ge::TUMBNAIL_THREADS);
    EXPECT_TRUE(fs::exists(ge::tumbnailCachePath((sources.path() / "part9.fprt").string())));
    ASSERT_TRUE(waitForThumbnail([&] { return !labels[2]->pixmap().isNull(); }));
    core_dialogs_test::spinEventLoop(20);  // the carriers of the closed labels are deleted here
}

}  // namespace
}  // namespace kestro_plm_core::testing
