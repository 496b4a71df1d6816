#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kestrova/filesystem/privacy.h"
#include "kestrova/web/private_files.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
using kestrova::testing::TempDir;
using kestrova::testing::writeFile;
using kestrova::testing::readFile;
using kestrova::testing::modeOf;

TEST(Privacy, NobodyElseMayWriteThePathOrReplaceIt) {
    TempDir dir;  // a private folder inside the sticky temporary folder
    const auto set = [](const fs::path& p, unsigned mode) {
        fs::permissions(p, static_cast<fs::perms>(mode), fs::perm_options::replace);
    };
    fs::create_directories(dir / "private");
    fs::create_directories(dir / "shared");
    fs::create_directories(dir / "sticky/inner");
    set(dir / "private", 0700);
    set(dir / "shared", 0777);
    set(dir / "sticky", 01777);
    set(dir / "sticky/inner", 0755);
    writeFile(dir / "private/own.py", "");
    writeFile(dir / "private/readable.py", "");
    writeFile(dir / "private/open.py", "");
    writeFile(dir / "shared/file.py", "");
    writeFile(dir / "sticky/inner/file.py", "");
    set(dir / "private/own.py", 0600);
    set(dir / "private/readable.py", 0644);
    set(dir / "private/open.py", 0666);
    set(dir / "shared/file.py", 0600);
    fs::create_symlink(dir / "shared/file.py", dir / "private/link.py");

    struct Case {
        const char* path;
        bool privateToUser;
    };
    const Case cases[] = {
        {"private", true},           {"private/own.py", true},       {"private/readable.py", true},
        {"private/open.py", false},  {"shared", false},              {"shared/file.py", false},
        {"sticky", false},           {"sticky/inner", true},         {"sticky/inner/file.py", true},
        {"private/link.py", false},  {"private/missing.py", false},  {"private/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(kf::isPrivateToUser(dir / c.path), c.privateToUser) << c.path;

    set(dir / "private", 0770);
    EXPECT_FALSE(kf::isPrivateToUser(dir / "private/own.py"));
}

// What a private writer would leave is recognised only as that: the same bytes in a file of
// this user alone, readable and writable by the owner only; anything else is written anew.
TEST(Privacy, AFileAlreadyHoldingTheBytesPrivatelyIsRecognised) {
    TempDir dir;
    const std::string bytes = "\x89PNG picture bytes";
    const auto made = [&](const char* name, const std::string& content, unsigned mode) {
        writeFile(dir / name, content);
        fs::permissions(dir / name, static_cast<fs::perms>(mode), fs::perm_options::replace);
        return dir / name;
    };
    made("same", bytes, 0600);
    made("readable", bytes, 0644);
    made("longer", bytes + "x", 0600);
    made("shorter", bytes.substr(1), 0600);
    made("other", std::string(bytes.size(), 'x'), 0600);
    made("linked", bytes, 0600);
    fs::create_hard_link(dir / "linked", dir / "second-name");
    fs::create_symlink(dir / "same", dir / "symlink");
    fs::create_directory(dir / "folder");
    const auto written = [&] {
        kestrova::web::PrivateFileWriter writer(dir / "written");
        writer.write(bytes);
        writer.commit();
        return dir / "written";
    }();
    struct Case {
        const char* name;
        bool holds;
    };
    const Case cases[] = {{"same", true},    {"written", true},  {"readable", false}, {"longer", false},
                          {"shorter", false}, {"other", false},   {"linked", false},   {"symlink", false},
                          {"folder", false},  {"missing", false}};
    for (const auto& c : cases)
        EXPECT_EQ(kestrova::web::holdsPrivately(dir / c.name, bytes), c.holds) << c.name;
    EXPECT_FALSE(kestrova::web::holdsPrivately(written, "")) << "an empty content is not any content";
    EXPECT_TRUE(kestrova::web::holdsPrivately(made("empty", "", 0600), ""));
}

// Placing bytes privately: made at once where nothing is, kept where they already are, else
// replaced whole; never written through a link or into another name of the file.
TEST(Privacy, PlacedBytesEndAsAPrivateFileOfTheirOwn) {
    TempDir dir;
    const std::string bytes = "\x89PNG placeholder";
    const auto inode = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_ino;
    };
    writeFile(dir / "kept", bytes);
    fs::permissions(dir / "kept", static_cast<fs::perms>(0600), fs::perm_options::replace);
    writeFile(dir / "older", "an earlier picture");
    writeFile(dir / "elsewhere", bytes);
    fs::create_symlink(dir / "elsewhere", dir / "link");
    writeFile(dir / "shared", "other bytes");
    fs::create_hard_link(dir / "shared", dir / "other-name");
    const auto keptInode = inode(dir / "kept");

    const mode_t mask = ::umask(0277);  // a mask that would take the owner's writing away
    for (const char* name : {"new", "kept", "older", "link", "shared"}) kestrova::web::placePrivately(dir / name, bytes);
    ::umask(mask);

    for (const char* name : {"new", "kept", "older", "link", "shared"}) {
        EXPECT_TRUE(kestrova::web::holdsPrivately(dir / name, bytes)) << name;
        EXPECT_EQ(modeOf(dir / name), 0600u) << name;
    }
    EXPECT_EQ(inode(dir / "kept"), keptInode) << "the same bytes are left where they are";
    EXPECT_EQ(readFile(dir / "elsewhere"), bytes) << "the linked file is not written through";
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readFile(dir / "other-name"), "other bytes") << "another name of the file keeps its content";
}

// What is no file at the target is refused at once: a FIFO nobody writes to would hold an
// open for reading (or for writing) for ever, and a folder is nothing to replace.
TEST(Privacy, PlacingBytesOverWhatIsNoFileIsRefusedWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    for (const char* name : {"fifo", "folder"}) {
        EXPECT_FALSE(kestrova::web::holdsPrivately(dir / name, "bytes")) << name;
        try {
            kestrova::web::placePrivately(dir / name, "bytes");
            ADD_FAILURE() << name << " was replaced";
        } catch (const fs::filesystem_error& error) {
            EXPECT_NE(std::string(error.what()).find("Not a regular file"), std::string::npos) << error.what();
        }
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo")) << "left as it was";
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

// Inside a OneMaskReading the mask is read once: a placed file ends its owner's to read and
// write whatever the mask, also one taking the owner's own bits away, and a later reading sees
// the mask of its own time.
TEST(Privacy, PlacedFilesAreTheOwnersWhateverTheMaskReadOnce) {
    TempDir dir;
    const std::string bytes = "\x89PNG placeholder";
    const mode_t before = ::umask(022);
    struct Case {
        mode_t mask;
        const char* name;
    };
    const Case cases[] = {{022, "usual"}, {077, "private"}, {0277, "no owner write"}, {0177, "no owner run"},
                          {0477, "no owner read"}, {0, "none"}};
    for (const Case& c : cases) {
        ::umask(c.mask);
        {
            const kestrova::web::OneMaskReading outer;
            const kestrova::web::OneMaskReading inner;  // nested: the outer reading serves
            kestrova::web::placePrivately(dir / c.name, bytes);
        }
        EXPECT_EQ(modeOf(dir / c.name), 0600u) << c.name;
        EXPECT_TRUE(kestrova::web::holdsPrivately(dir / c.name, bytes)) << c.name;
    }
    // A reading ends with its scope: the next one reads the mask of its own time.
    ::umask(022);
    {
        const kestrova::web::OneMaskReading reading;
        kestrova::web::placePrivately(dir / "read-before", bytes);
    }
    ::umask(0277);
    {
        const kestrova::web::OneMaskReading reading;
        kestrova::web::placePrivately(dir / "read-after", bytes);
    }
    ::umask(before);
    EXPECT_EQ(modeOf(dir / "read-before"), 0600u);
    EXPECT_EQ(modeOf(dir / "read-after"), 0600u);
}
