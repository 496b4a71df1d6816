#include <gtest/gtest.h>

#include "kestrova/filesystem/paths.h"
#include "support.h"

namespace paths = kestrova::filesystem::paths;
using kestrova::testing::modeOf;
using kestrova::testing::TempDir;
using kestrova::testing::writeFile;

TEST(WindowsPaths, ComparesByWindowsRules) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"C:\\Dwg\\P-100.ipt", "c:/dwg/p-100.IPT", true},
        {"C:\\dwg\\", "C:\\dwg", true},
        {"C:\\dwg\\\\sub", "C:\\dwg\\sub", true},
        {"C:\\", "c:/", true},
        {"C:\\", "C:", false},
        {"\\\\server\\share\\a.pdf", "//SERVER/share/A.PDF", true},
        {"\\\\server\\share", "\\server\\share", false},
        {"C:\\dwg\\P-100.ipt", "C:\\dwg\\P-1000.ipt", false},
        {"C:\\Maße\\Teil.ipt", "c:\\MASSE\\teil.ipt", false},
        {"C:\\Übung\\teil.ipt", "c:\\übung\\TEIL.ipt", true},
        // Windows drops the dots and blanks that end a name.
        {"R.fake.", "R.fake", true},
        {"R.fake ", "r.FAKE", true},
        {"C:\\dwg\\R.fake. .", "C:\\dwg\\R.fake", true},
        {"C:\\dwg\\..", "C:\\dwg", false},
        {"C:\\dwg.\\R.fake", "C:\\dwg\\R.fake", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paths::samePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
    }
}

TEST(WindowsPaths, InsideFolderNeedsAWholeLevel) {
    EXPECT_TRUE(paths::isInside("C:\\PWS\\db\\user\\a.ipt", "c:/pws"));
    EXPECT_TRUE(paths::isInside("C:\\PWS", "C:\\pws\\"));
    EXPECT_FALSE(paths::isInside("C:\\PWS-old\\a.ipt", "C:\\PWS"));
    EXPECT_FALSE(paths::isInside("C:\\a.ipt", ""));
}

TEST(WindowsPaths, JoinsAndSplitsWithEitherSeparator) {
    EXPECT_EQ(paths::joinWindows("C:\\dwg", "P-100.pdf"), "C:\\dwg\\P-100.pdf");
    EXPECT_EQ(paths::joinWindows("C:\\dwg\\", "\\P-100.pdf"), "C:\\dwg\\P-100.pdf");
    EXPECT_EQ(paths::joinWindows("", "a"), "a");
    EXPECT_EQ(paths::baseName("C:\\dwg/sub\\P-100.pdf"), "P-100.pdf");
    EXPECT_EQ(paths::dirName("C:\\dwg/sub\\P-100.pdf"), "C:\\dwg/sub");
    EXPECT_EQ(paths::baseName("P-100.pdf"), "P-100.pdf");
    EXPECT_EQ(paths::dirName("P-100.pdf"), "");
}

TEST(WindowsPaths, PlainFileNamesCarryNoFolderOrDevice) {
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"P-100.ipt", true},     {"Teil ü.pdf", true},   {"", false},         {".", false},
        {"..", false},           {"..\\x.ipt", false},   {"a/b.ipt", false},  {"C:x.ipt", false},
        {"C:\\x.ipt", false},    {"/etc/passwd", false}, {"a?b", false},      {"con", false},
        {"NUL.txt", false},      {"com1.pdf", false},    {"com10.pdf", true}, {"console.ipt", true},
        {"tab\there", false},    {"...", false},         {"R.fake.", false},  {"R.fake ", false},
        {"a.b c", true},         {"CONIN$", false},      {"conout$.txt", false}, {"LPT9.x", false},
        {"Aux .pdf", false},
    };
    for (const auto& c : cases) EXPECT_EQ(paths::isPlainFileName(c.name), c.plain) << c.name;
}

TEST(WindowsPaths, ReadOnlyFollowsTheModeBitsEvenForRoot) {
    TempDir dir;
    const auto file = dir / "a.ipt";
    writeFile(file, "x");
    paths::setWritable(file, false);
    EXPECT_EQ(modeOf(file), 0400u);
    EXPECT_TRUE(paths::isReadOnly(file));
    paths::setWritable(file, true);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_FALSE(paths::isReadOnly(file));
    EXPECT_THROW(paths::isReadOnly(dir / "missing"), std::filesystem::filesystem_error);
}
