// File thumbnails: the preview a FreeCAD document carries, the freedesktop thumbnailer of the
// file's type (chosen by the XDG rules, run without a shell), the square cut around what is
// drawn, and the PNG header.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "kestrova/filesystem/png_writer.h"
#include "zip_bomb.h"
#include "kestrova/filesystem/thumbnails.h"
#include "support.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using filesystem::ImageSize;

// Sets (or, with none, unsets) an environment variable for its lifetime.
class EnvValue {
public:
    EnvValue(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvValue() {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// A white picture with a black rectangle drawn on it.
void drawPicture(const fs::path& path, QSize size, QRect shape, QColor background = Qt::white) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(background);
    QPainter(&image).fillRect(shape, Qt::black);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

void writeThumbnailer(const fs::path& folder, const std::string& name, const std::string& body) {
    fs::create_directories(folder / "thumbnailers");
    writeFile(folder / "thumbnailers" / name, body);
}

class Thumbnailers : public ::testing::Test {
protected:
    // The folders of the test come first; the system's stay last for its MIME database.
    TempDir dir;
    EnvValue home{"XDG_DATA_HOME", (dir.path() / "home").string()};
    EnvValue dirs{"XDG_DATA_DIRS",
                  (dir.path() / "first").string() + ":" + (dir.path() / "second").string() + ":/usr/share"};
};

TEST(PngHeader, SizeOrRefusal) {
    TempDir dir;
    drawPicture(dir / "a.png", QSize(30, 12), QRect(1, 1, 2, 2));
    EXPECT_EQ(filesystem::_pngSize(readFile(dir / "a.png")), ImageSize(30, 12));
    EXPECT_EQ(errorOf([] { filesystem::_pngSize(std::string(24, 'x')); }), "Not a PNG image");
    EXPECT_EQ(errorOf([] { filesystem::_pngSize("GIF89a"); }), "Not a PNG image") << "whatever its length";
    EXPECT_EQ(errorOf([] { filesystem::_pngSize(""); }), "Not a PNG image");
    EXPECT_NE(errorOf([] { filesystem::_pngSize(std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR"); }), "no error")
        << "a PNG head shorter than 24 bytes is incomplete";
}

TEST(SquareCut, CutsAroundWhatIsDrawnWithItsMargin) {
    TempDir dir;
    const fs::path path = dir / "cut.png";
    drawPicture(path, QSize(100, 80), QRect(10, 30, 40, 20));
    EXPECT_EQ(filesystem::fitSquareImage(path.string()), ImageSize(44, 44));
    const QImage cut(QString::fromStdString(path.string()));
    ASSERT_EQ(cut.size(), QSize(44, 44));
    EXPECT_EQ(cut.pixelColor(2, 12), QColor(Qt::black));
    EXPECT_EQ(cut.pixelColor(1, 12), QColor(Qt::white));
    EXPECT_EQ(cut.pixelColor(41, 31), QColor(Qt::black));
    EXPECT_EQ(cut.pixelColor(42, 32), QColor(Qt::white));

    // Side 12 gets no margin (0.48 rounds to 0), side 13 one pixel each way (0.52 to 1).
    drawPicture(path, QSize(50, 50), QRect(5, 5, 12, 3));
    EXPECT_EQ(filesystem::fitSquareImage(path.string()), ImageSize(12, 12));
    drawPicture(path, QSize(50, 50), QRect(5, 5, 13, 3));
    EXPECT_EQ(filesystem::fitSquareImage(path.string()), ImageSize(15, 15));

    // Corners that differ: nothing to cut away, the file is left alone.
    QImage uneven(20, 10, QImage::Format_ARGB32);
    uneven.fill(Qt::white);
    uneven.setPixelColor(19, 9, QColor(254, 255, 255));
    uneven.save(QString::fromStdString(path.string()));
    const std::string before = readFile(path);
    EXPECT_EQ(filesystem::fitSquareImage(path.string()), ImageSize(20, 10));
    EXPECT_EQ(readFile(path), before);

    drawPicture(path, QSize(1, 1), QRect());
    EXPECT_EQ(errorOf([&] { filesystem::fitSquareImage(path.string()); }),
              "Nothing is drawn on '" + path.string() + "': one colour all over");
}

// An image written again in another size and format, the target never left holding an older image.
TEST(SaveImage, FitsIntoTheBoxAndNeverLeavesAnOlderImageBehind) {
    TempDir dir;
    struct Case {
        QSize source;
        std::optional<std::pair<int, int>> box;
        ImageSize written;
    };
    for (const Case& c : {Case{QSize(80, 60), std::pair(40, 40), ImageSize(40, 30)},
                          Case{QSize(20, 10), std::pair(40, 40), ImageSize(40, 20)},
                          Case{QSize(30, 20), std::nullopt, ImageSize(30, 20)}}) {
        drawPicture(dir / "cad.bmp", c.source, QRect(2, 2, 5, 5));
        EXPECT_EQ(filesystem::saveImage((dir / "cad.bmp").string(), (dir / "preview.jpg").string(), c.box, 90), c.written)
            << c.source.width() << "x" << c.source.height();
        EXPECT_EQ(QImage(QString::fromStdString((dir / "preview.jpg").string())).size(),
                  QSize(static_cast<int>(c.written.first), static_cast<int>(c.written.second)));
    }
    // An image of the box's size is not resampled: every pixel stays as it was.
    QImage noisy(40, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) noisy.setPixelColor(x, y, QColor((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
    ASSERT_TRUE(noisy.save(QString::fromStdString((dir / "noisy.png").string())));
    EXPECT_EQ(filesystem::saveImage((dir / "noisy.png").string(), (dir / "same.png").string(), std::pair(40, 40)),
              ImageSize(40, 40));
    EXPECT_EQ(QImage(QString::fromStdString((dir / "same.png").string())).convertToFormat(QImage::Format_ARGB32), noisy);

    // The source written over in place, named another way.
    fs::create_directories(dir / "sub");
    EXPECT_EQ(filesystem::saveImage((dir / "noisy.png").string(), (dir / "sub" / ".." / "noisy.png").string(), std::pair(20, 20)),
              ImageSize(20, 20));
    EXPECT_EQ(QImage(QString::fromStdString((dir / "noisy.png").string())).size(), QSize(20, 20));

    // A source that is no image leaves the target alone; a format Qt cannot write leaves no target.
    writeFile(dir / "broken.png", "not an image");
    writeFile(dir / "older.png", "older preview");
    EXPECT_EQ(errorOf([&] { filesystem::saveImage((dir / "broken.png").string(), (dir / "older.png").string()); }),
              "Unable to read the image '" + (dir / "broken.png").string() + "'");
    EXPECT_EQ(readFile(dir / "older.png"), "older preview");
    writeFile(dir / "older.nosuchformat", "older preview");
    EXPECT_EQ(errorOf([&] { filesystem::saveImage((dir / "noisy.png").string(), (dir / "older.nosuchformat").string()); }),
              "Unable to write the image '" + (dir / "older.nosuchformat").string() + "': format not supported by this Qt?");
    EXPECT_FALSE(fs::exists(dir / "older.nosuchformat"));
    // Names that differ in letter case only are two files here: the other one goes too.
    fs::copy_file(dir / "noisy.png", dir / "CASE.NOSUCHFORMAT");
    writeFile(dir / "case.nosuchformat", "older preview");
    EXPECT_NE(errorOf([&] { filesystem::saveImage((dir / "CASE.NOSUCHFORMAT").string(), (dir / "case.nosuchformat").string()); }),
              "no error");
    EXPECT_FALSE(fs::exists(dir / "case.nosuchformat"));
    EXPECT_TRUE(fs::exists(dir / "CASE.NOSUCHFORMAT")) << "the source stays";
}

TEST_F(Thumbnailers, FirstInstalledThumbnailerOfTheTypeWins) {
    writeThumbnailer(dir / "first", "b.thumbnailer", "[Thumbnailer Entry]\nMimeType=image/png;\nExec=b %i %o\n");
    writeThumbnailer(dir / "first", "a.thumbnailer",
                     "# comment\n[Thumbnailer Entry]\nTryExec=no-such-program-here\nMimeType=image/png;\nExec=a %i\n");
    writeThumbnailer(dir / "first", "c.thumbnailer", "[Thumbnailer Entry]\nMimeType=image/png;image/jpeg;\nExec=c\n");
    writeThumbnailer(dir / "first", "bad.thumbnailer", "[Thumbnailer Entry]\nno separator here\n");
    EXPECT_EQ(filesystem::_thumbnailerFor("image/png"), "b %i %o") << "a's program is not installed";
    EXPECT_EQ(filesystem::_thumbnailerFor("image/jpeg"), "c");
    EXPECT_EQ(filesystem::_thumbnailerFor("image/PNG"), "");
    writeThumbnailer(dir / "home", "z.thumbnailer", "[Thumbnailer Entry]\nmimetype = image/png\nexec = home\n");
    EXPECT_EQ(filesystem::_thumbnailerFor("image/png"), "home") << "the user's own folder comes first";

    // A file that is no UTF-8 text stops the search, unlike a syntax error, which is passed over.
    writeThumbnailer(dir / "first", "0.thumbnailer", "[Thumbnailer Entry]\nMimeType=image/gif;\nName=caf\xe9\n");
    const std::string undecodable = errorOf([] { filesystem::_thumbnailerFor("image/jpeg"); });
    EXPECT_NE(undecodable.find("0.thumbnailer: the file is not UTF-8 text (at byte 48)"), std::string::npos)
        << undecodable;
    EXPECT_EQ(filesystem::_thumbnailerFor("image/png"), "home") << "a folder searched earlier still answers";
    // Also for a file of no known type: the search is made, and stops there.
    writeFile(dir / "part.unknownext", "x");
    const std::string unknown = errorOf([&] { filesystem::extractThumbnail((dir / "part.unknownext").string(), (dir / "t.png").string()); });
    EXPECT_NE(unknown.find("0.thumbnailer: the file is not UTF-8 text"), std::string::npos) << unknown;
    EXPECT_EQ(filesystem::knownWithoutPreview((dir / "part.unknownext").string()), std::nullopt) << "a try tells";
}

// Outside a lookup scope every call reads the folders again (a thumbnailer installed meanwhile
// is found); inside one a type is looked up once, what it answered or threw kept until the
// outermost scope ends.
TEST_F(Thumbnailers, ALookupScopeReadsTheFoldersOncePerType) {
    writeThumbnailer(dir / "first", "b.thumbnailer", "[Thumbnailer Entry]\nMimeType=model/x-one;\nExec=b\n");
    {
        filesystem::OneThumbnailerLookup run;
        EXPECT_EQ(filesystem::_thumbnailerFor("model/x-one"), "b");
        EXPECT_EQ(filesystem::_thumbnailerFor("model/x-two"), "");
        writeThumbnailer(dir / "home", "a.thumbnailer", "[Thumbnailer Entry]\nMimeType=model/x-one;model/x-two;\nExec=a\n");
        {
            filesystem::OneThumbnailerLookup nested;
            EXPECT_EQ(filesystem::_thumbnailerFor("model/x-one"), "b") << "looked up once in the run";
        }
        EXPECT_EQ(filesystem::_thumbnailerFor("model/x-two"), "");
        EXPECT_EQ(filesystem::_thumbnailerFor("model/x-three"), "") << "a type not asked yet is looked up";
    }
    EXPECT_EQ(filesystem::_thumbnailerFor("model/x-one"), "a") << "outside a run, the folders as they are now";
    EXPECT_EQ(filesystem::_thumbnailerFor("model/x-two"), "a");
    // What the look-up threw is thrown again inside the run, and not after it.
    writeThumbnailer(dir / "first", "0.thumbnailer", "[Thumbnailer Entry]\nMimeType=model/x-three;\nName=caf\xe9\n");
    {
        filesystem::OneThumbnailerLookup run;
        const std::string first = errorOf([] { filesystem::_thumbnailerFor("model/x-three"); });
        EXPECT_NE(first.find("0.thumbnailer: the file is not UTF-8 text"), std::string::npos) << first;
        fs::remove(dir / "first" / "thumbnailers" / "0.thumbnailer");
        EXPECT_EQ(errorOf([] { filesystem::_thumbnailerFor("model/x-three"); }), first);
    }
    EXPECT_EQ(filesystem::_thumbnailerFor("model/x-three"), "");
}

// A thumbnailer changed between two look-ups is seen at the second, even when its time and size
// stay; inside a OneThumbnailerLookup the first reading serves until the outermost one ends.
TEST_F(Thumbnailers, ThumbnailersAreReadAfreshOutsideOneLookup) {
    const fs::path file = dir / "first" / "thumbnailers" / "t.thumbnailer";
    const auto write = [&](const char* exec) {
        writeThumbnailer(dir / "first", "t.thumbnailer", std::string("[Thumbnailer Entry]\nMimeType=image/png;\nExec=") + exec + "\n");
    };
    write("aaa");
    const auto time = fs::last_write_time(file);
    EXPECT_EQ(filesystem::_thumbnailerFor("image/png"), "aaa");
    write("bbb");
    fs::last_write_time(file, time);
    EXPECT_EQ(filesystem::_thumbnailerFor("image/png"), "bbb") << "the same time and size, another text";
    {
        const filesystem::OneThumbnailerLookup upload;
        EXPECT_EQ(filesystem::_thumbnailerFor("image/png"), "bbb");
        write("ccc");
        {
            const filesystem::OneThumbnailerLookup inner;
            EXPECT_EQ(filesystem::_thumbnailerFor("image/png"), "bbb") << "read once for the lookup";
        }
        EXPECT_EQ(filesystem::_thumbnailerFor("image/png"), "bbb") << "until the outermost ends";
    }
    EXPECT_EQ(filesystem::_thumbnailerFor("image/png"), "ccc");
}

TEST_F(Thumbnailers, ThumbnailerRunsWithoutAShellAndTheResultIsCutSquare) {
    writeThumbnailer(dir / "first", "copy.thumbnailer",
                     "[Thumbnailer Entry]\nMimeType=image/png;\nExec=cp \"%i\" %o\n");
    const fs::path source = dir / "my part.png";
    drawPicture(source, QSize(100, 80), QRect(10, 30, 40, 20));
    const fs::path target = dir / "thumb.png";
    writeFile(target, "old preview");
    EXPECT_EQ(filesystem::extractThumbnail(source.string(), target.string()), ImageSize(44, 44));
    EXPECT_EQ(filesystem::extractThumbnail(source.string(), target.string(), 256, false), ImageSize(100, 80));
    EXPECT_EQ(readFile(target), readFile(source)) << "without the cut the file is what the thumbnailer wrote";

    const std::string failing = "[Thumbnailer Entry]\nMimeType=image/png;\nExec=sh -c 'echo oops >&2; exit 3'\n";
    writeThumbnailer(dir / "home", "fail.thumbnailer", failing);
    EXPECT_EQ(errorOf([&] { filesystem::extractThumbnail(source.string(), target.string()); }),
              "The thumbnailer for " + source.string() + " failed (exit 3): oops");
    EXPECT_FALSE(fs::exists(target)) << "a failure leaves no older preview behind";
    // Of a long complaint the first 300 characters, after the blanks around it, whole ones.
    writeThumbnailer(dir / "home", "fail.thumbnailer",
                     "[Thumbnailer Entry]\nMimeType=image/png;\nExec=sh -c 'echo; yes \xc3\xa9 | head -n 2000 | tr -d \"\\n\" >&2; exit 4'\n");
    std::string said;
    for (int i = 0; i < 300; ++i) said += "\xc3\xa9";
    EXPECT_EQ(errorOf([&] { filesystem::extractThumbnail(source.string(), target.string()); }),
              "The thumbnailer for " + source.string() + " failed (exit 4): " + said);

    writeFile(dir / "part.unknownext", "x");
    EXPECT_EQ(errorOf([&] { filesystem::extractThumbnail((dir / "part.unknownext").string(), target.string()); }),
              "No thumbnailer installed for " + (dir / "part.unknownext").string() + " (unknown type)");
}

// Each placeholder of an "Exec" word is replaced once, left to right: "%%" gives one "%" that is
// not read again, an unknown "%x" and a last lone "%" stay, and the words are split first.
TEST_F(Thumbnailers, ExecPlaceholdersAreReplacedInOnePass) {
    const fs::path log = dir / "arguments.txt";
    writeThumbnailer(dir / "first", "args.thumbnailer",
                     "[Thumbnailer Entry]\nMimeType=image/png;\nExec=sh -c 'printf \"%%s|\" \"$@\" > \"" + log.string() +
                         "\"; cp \"$1\" \"$2\"' sh %i %o %s %u %% %x %%s %i%o 50% x%%%s\n");
    const fs::path source = dir / "my part.png";
    drawPicture(source, QSize(30, 20), QRect(2, 2, 5, 5));
    const fs::path target = dir / "thumb.png";
    EXPECT_EQ(filesystem::extractThumbnail(source.string(), target.string(), 128, false), ImageSize(30, 20));
    std::string url = "file://";
    for (const char c : source.string()) url += c == ' ' ? std::string("%20") : std::string(1, c);
    EXPECT_EQ(readFile(log), source.string() + "|" + target.string() + "|128|" + url + "|%|%x|%s|" + source.string() +
                                 target.string() + "|50%|x%128|");
}

// Types by name are kept per ending after the first dot; a name a rarer pattern (a whole name, a
// beginning, a class of characters) could match is asked anew. Every answer is Qt's own.
TEST(TypeByName, KeptPerEndingOnlyWhereNoOtherPatternCouldMatch) {
    const std::vector<std::string> names = {
        "notes.txt",  "CMakeLists.txt", "sconscript.txt", "NOTES.TXT",      "manual.1",   "libz.so.1",
        "other.so.1", "backup.txt~",    "a.tar.gz",       "b.gz",           "c.tar.gz",   "x.b.tar.gz",
        "part.ipt",   "Makefile.ipt",   "noext",          "readme.unknown", "part2.ipt",  ".hidden.txt"};
    const auto qtSays = [](const std::string& path) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension);
        return type.isDefault() ? std::string() : type.name().toStdString();
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& name : names) {
            const std::string path = "/any/folder/" + name;
            EXPECT_EQ(filesystem::_mimeTypeOfName(path), qtSays(path)) << name << " in round " << round;
        }
    }
    EXPECT_EQ(filesystem::_mimeTypeOfName("/f/notes.txt"), "text/plain");
    EXPECT_EQ(filesystem::_mimeTypeOfName("/f/CMakeLists.txt"), "text/x-cmake") << "the whole name's type, not the ending's";
    EXPECT_EQ(filesystem::_mimeTypeOfName("/f/a.unknownext"), "");
}

// Where it is known beforehand that there is no preview, the reason is the one a try gives.
TEST_F(Thumbnailers, WhatIsKnownWithoutTryingIsWhatATrySays) {
    writeThumbnailer(dir / "first", "png.thumbnailer", "[Thumbnailer Entry]\nMimeType=image/png;\nExec=cp %i %o\n");
    const fs::path target = dir / "thumb.png";
    struct Case {
        const char* name;
        bool known;  // no preview, known without trying
    };
    // A name that is all ending (".fcstd") has none: it is no document that carries its preview.
    for (const Case c : {Case{"part.unknownext", true}, Case{"part.txt", true}, Case{"part.fcstd", false},
                         Case{"part.png", false}, Case{".fcstd", true}, Case{"PART.FCSTD", false}}) {
        const fs::path source = dir / c.name;
        writeFile(source, "x");
        const auto known = filesystem::knownWithoutPreview(source.string());
        ASSERT_EQ(known.has_value(), c.known) << c.name;
        if (known) {
            EXPECT_EQ(*known, errorOf([&] { filesystem::extractThumbnail(source.string(), target.string()); }));
        }
    }
    EXPECT_EQ(filesystem::knownWithoutPreview((dir / "part.txt").string()),
              "No thumbnailer installed for " + (dir / "part.txt").string() + " (text/plain)");

    // Where the type is asked of a program, nothing is known without trying.
    fs::create_directories(dir / "bin");
    writeFile(dir / "bin" / "xdg-mime", "#!/bin/sh\necho text/plain\n");
    fs::permissions(dir / "bin" / "xdg-mime", fs::perms::owner_all);
    EnvValue path("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
    EXPECT_EQ(filesystem::knownWithoutPreview((dir / "part.txt").string()), std::nullopt);
}

TEST_F(Thumbnailers, FreeCadDocumentsCarryTheirOwnPreview) {
    const fs::path picture = dir / "inside.png";
    drawPicture(picture, QSize(64, 32), QRect(4, 4, 8, 8));
    const std::string bytes = readFile(picture);
    const fs::path document = dir / "model.FCStd";
    int error = 0;
    zip_t* archive = zip_open(document.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    zip_source_t* member = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(archive, "thumbnails/Thumbnail.png", member, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(archive), 0);
    const fs::path target = dir / "model.png";
    EXPECT_EQ(filesystem::extractThumbnail(document.string(), target.string(), 16, false), ImageSize(64, 32));
    EXPECT_EQ(readFile(target), bytes) << "copied byte for byte whatever the size asked";

    writeFile(dir / "broken.fcstd", "not an archive");
    writeThumbnailer(dir / "first", "any.thumbnailer", "[Thumbnailer Entry]\nMimeType=application/octet-stream;\nExec=false\n");
    const std::string refused = errorOf([&] { filesystem::extractThumbnail((dir / "broken.fcstd").string(), target.string()); });
    EXPECT_NE(refused.find("broken.fcstd"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("thumbnailer"), std::string::npos) << "no other source is tried";
}

long maxResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(EmbeddedPreview, APreviewInflatingToAGigabyteIsRefusedWithoutReadingIt) {
    TempDir dir;
    const std::uint64_t gib = std::uint64_t(1) << 30;
    writeZeroBomb(dir / "bomb.fcstd", gib, gib);
    writeZeroBomb(dir / "liar.fcstd", gib, 1000);  // claims a thousand bytes
    EXPECT_LT(fs::file_size(dir / "bomb.fcstd"), 2u << 20) << "a small file";
    const long before = maxResidentKb();
    for (const char* name : {"bomb.fcstd", "liar.fcstd"}) {
        const std::string refused = errorOf([&] {
            filesystem::extractThumbnail((dir / name).string(), (dir / "out.png").string(), 256, false);
        });
        EXPECT_NE(refused, "no error") << name;
        if (std::string(name) == "bomb.fcstd") {
            EXPECT_NE(refused.find("bomb.fcstd: the preview is larger than 32 MB"), std::string::npos) << refused;
        }
        EXPECT_FALSE(fs::exists(dir / "out.png")) << name;
    }
    EXPECT_LT(maxResidentKb() - before, 100 * 1024) << "memory did not grow with the preview";
}

TEST(EmbeddedPreview, APreviewLargerThanItsEntryClaimsIsRefused) {
    // Below the cap, the entry's own size is the bound: 2 MB where a thousand bytes are claimed.
    TempDir dir;
    writeZeroBomb(dir / "liar.fcstd", 2u << 20, 1000);
    const std::string refused = errorOf(
        [&] { filesystem::extractThumbnail((dir / "liar.fcstd").string(), (dir / "out.png").string(), 256, false); });
    EXPECT_NE(refused.find("liar.fcstd: the preview is larger than the 1000 bytes its entry claims"), std::string::npos)
        << refused;
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}

// ---- the PNG writer --------------------------------------------------------------------------

std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

TEST(PngWriter, GoldenBytesOfOnePixel) {
    // B 10, G 20, R 30, A 40: the rows before compression are 00 1e 14 0a 28.
    const std::string png = filesystem::_pngFromBgra(1, 1, std::string("\x0a\x14\x1e\x28", 4));
    EXPECT_EQ(hexOf(png),
              "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478da639013e1d2000000f5"
              "006574aa29850000000049454e44ae426082");
    EXPECT_EQ(hexOf(filesystem::chunk("IEND", "")), "0000000049454e44ae426082");
    EXPECT_EQ(filesystem::_pngSize(png), ImageSize(1, 1));
    EXPECT_NE(errorOf([] { filesystem::_pngFromBgra(2, 2, std::string(12, '\0')); }), "no error") << "a short buffer";
}

TEST(PngWriter, RoundTripThroughQtAndTheAlphaRule) {
    // 3 × 2, rows from the top: each pixel's colour tells its place.
    std::string bgra;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) bgra += {char(10 * x), char(100 + y), char(200), char(0)};
    struct Case {
        const char* what;
        int alphaOfFirst;  // the first pixel's alpha; the others stay 0
        int expectFirst, expectOther;
    };
    for (const Case& c : {Case{"all alpha 0: opaque", 0, 255, 255}, Case{"one alpha set: kept as given", 1, 1, 0}}) {
        std::string pixels = bgra;
        pixels[3] = static_cast<char>(c.alphaOfFirst);
        const std::string png = filesystem::_pngFromBgra(3, 2, pixels);
        QImage image;
        ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG")) << c.what;
        image = image.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(3, 2)) << c.what;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), c.expectFirst) << c.what;
        EXPECT_EQ(qAlpha(image.pixel(2, 1)), c.expectOther) << c.what;
        if (c.expectOther == 255) {
            EXPECT_EQ(image.pixel(2, 1), qRgba(200, 101, 20, 255)) << "red and blue exchanged, rows from the top";
            EXPECT_EQ(image.pixel(1, 0), qRgba(200, 100, 10, 255));
        }
        EXPECT_EQ(hexOf(png.substr(png.size() - 12)), "0000000049454e44ae426082");
    }
}

}  // namespace
}  // namespace kestrova::testing
