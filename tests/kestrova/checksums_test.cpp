/*
 * Checks SHA-1 digests, random names, whole-second times and the packing and unpacking of file
 * content, both raw and as base64 text. The file cases work on real files in a temporary folder of
 * their own, and log output is captured where its lines matter. The unpacking cases share one
 * concern: a write that fails must leave the old file as it was and no other file beside it.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/traced_error.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
using kestrova::testing::CapturedLog;
using kestrova::testing::modeOf;
using kestrova::testing::readFile;
using kestrova::testing::TempDir;
using kestrova::testing::writeFile;

namespace {
const char* kEmptyDigest = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

size_t entriesIn(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
}  // namespace

TEST(Checksums, Sha1InLowerCaseHex) {
    EXPECT_EQ(kf::compute_checksum(), kEmptyDigest);
    EXPECT_EQ(kf::compute_checksum(""), kEmptyDigest);
    EXPECT_EQ(kf::compute_checksum("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The two-parameter form: its first argument, whatever it is, plays no part.
    EXPECT_EQ(kf::compute_checksum(nullptr, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(kf::compute_checksum(42, ""), kEmptyDigest);
    // The length is given because the text starts with a zero byte; without it the string would be
    // empty.
    EXPECT_EQ(kf::compute_checksum(std::string("\0\xff", 2)), "aa3e5dcdd77b153f2e59bd0d8794fde33cb4e486");

    TempDir dir;
    writeFile(dir / "empty", "");
    writeFile(dir / "abc", "abc");
    EXPECT_EQ(kf::generateCheckSum((dir / "empty").string()), kEmptyDigest);
    EXPECT_EQ(kf::generateCheckSum((dir / "abc").string()), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A missing file gives an empty text, which differs from the digest of an empty file, while a
    // folder raises an error.
    EXPECT_EQ(kf::generateCheckSum((dir / "missing").string()), "");
    EXPECT_THROW(kf::generateCheckSum(dir.path().string()), fs::filesystem_error);
}

TEST(RandomName, LettersOnly) {
    EXPECT_EQ(kf::randomName(0), "");
    EXPECT_EQ(kf::randomName(-3), "");
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(std::regex_match(kf::randomName(5), std::regex("[A-Za-z]{5}")));
}

TEST(TimeNow, HasNoFraction) {
    const auto now = kf::getTimeNow();
    EXPECT_EQ(now.time_since_epoch() % std::chrono::seconds(1), std::chrono::microseconds(0));
}

TEST(PackedFiles, Base64TextAndBack) {
    TempDir dir;
    // The content holds a zero byte, so its length is given. Its 13 bytes leave one byte after
    // four groups of three, which is why the packed text ends in two padding signs: 4 x 4 + 4 = 20
    // characters.
    const std::string content("PDF\0\x01\xfe binary", 13);
    writeFile(dir / "a.pdf", content);
    writeFile(dir / "empty.pdf", "");
    const std::string packed = kf::packFile((dir / "a.pdf").string());
    EXPECT_EQ(packed, "UERGAAH+IGJpbmFyeQ==");
    EXPECT_EQ(kf::packFile((dir / "empty.pdf").string()), "");
    kf::unpackFile_old(packed, (dir / "back.pdf").string(), kf::PackedContent::Base64Text);
    EXPECT_EQ(readFile(dir / "back.pdf"), content);
}

TEST(PackedFiles, UnreadableFileIsLoggedAndRaised) {
    TempDir dir;
    const std::string path = (dir / "missing.pdf").string();
    CapturedLog log("%(levelname)s|%(message)s");
    try {
        kf::packFile(path);
        FAIL() << "no error";
    } catch (const kf::FileUtilsError& e) {
        // The exception names only the file; the cause, in Python's notation, goes to the log.
        EXPECT_EQ(std::string(e.what()), "PackFile : broken stream on file : '" + path + "'.");
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DEBUG|PackFile: Processing file ('" + path + "').");
    EXPECT_EQ(lines[1], "WARNING|PackFile : broken stream on file : '" + path +
                            "'. Err: FileNotFoundError(2, 'No such file or directory')");
}

TEST(UnpackFile, ReplacesWholeAndKeepsTheGoodCopyOnFailure) {
    TempDir dir;
    const auto target = dir / "doc.ipt";
    kf::unpackFile("first content", target.string());
    EXPECT_EQ(readFile(target), "first content");
    // The mode 0640 set here must survive the next unpacking, also when the file is replaced as a
    // whole.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    kf::unpackFile("second", target.string());
    EXPECT_EQ(readFile(target), "second");
    EXPECT_EQ(modeOf(target), 0640u);
    // Empty content empties the file here, whereas unpackFile_old() below leaves it alone.
    kf::unpackFile("", target.string());
    EXPECT_EQ(readFile(target), "");

    // Content that is not base64 is refused before the file is touched, after its debug line;
    // empty content does nothing and logs nothing.
    writeFile(target, "good copy");
    {
        CapturedLog log("%(levelname)s|%(message)s");
        EXPECT_THROW(kf::unpackFile_old("not base64 ***", target.string(), kf::PackedContent::Base64Text),
                     std::invalid_argument);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"DEBUG|UnpackFile: Processing file (" + target.string() + ")."});
    }
    EXPECT_EQ(readFile(target), "good copy");
    {
        CapturedLog log("%(levelname)s|%(message)s");
        kf::unpackFile_old("", target.string());
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_EQ(readFile(target), "good copy");
    // Without a third argument the content is written as it is, with no base64 decoding.
    kf::unpackFile_old("raw", target.string());
    EXPECT_EQ(readFile(target), "raw");

    // A read-only file is not written over, and nothing is left beside it.
    fs::permissions(target, fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_THROW(kf::unpackFile("new", target.string()), fs::filesystem_error);
    EXPECT_EQ(readFile(target), "raw");
    EXPECT_THROW(kf::unpackFile("x", (dir / "no-folder" / "f").string()), fs::filesystem_error);
    // Only doc.ipt remains: the failed writes left no temporary file and did not create no-folder.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(PackedFiles, OldUnpackDecodesAsPythonsLenientBase64) {
    // Line breaks and other characters outside the alphabet are skipped, a full padding ends
    // the data, and a text short of a whole group is refused with binascii's words.
    struct Case {
        std::string text;
        std::string written;  // empty with an error
        std::string error;
    };
    // 'YQ==YQ==' stops at the first full padding and gives 'a'. In 'YW=Jj' a single sign after two
    // characters is no full padding and is skipped, which leaves YWJj, or 'abc'. 'YWI' lacks one
    // character of a group of four, and 'YWJjZ' has 5 = 4 + 1, a rest that cannot hold a whole
    // byte.
    const std::vector<Case> cases = {
        {"YWJj\n", "abc", ""},
        {"YW\nJj", "abc", ""},
        {"YWJj\r\nZGVm\r\n", "abcdef", ""},
        {"YQ==YQ==", "a", ""},
        {"YW=Jj", "abc", ""},
        {"YWI", "", "Incorrect padding"},
        {"YQ=", "", "Incorrect padding"},
        {"YWJjZ", "", "Invalid base64-encoded string: number of data characters (5) cannot be 1 more than a multiple of 4"},
        {"YWJj\xc3\xa9", "", "string argument should contain only ASCII characters"},
    };
    TempDir dir;
    const auto target = dir / "out.bin";
    for (const auto& c : cases) {
        // Written anew for each case, so that a refused text can be shown to have left the file
        // alone.
        writeFile(target, "before");
        try {
            kf::unpackFile_old(c.text, target.string(), kf::PackedContent::Base64Text);
            // Also reached when a text that should be refused is accepted, which this line then
            // reports.
            EXPECT_TRUE(c.error.empty()) << c.text;
            EXPECT_EQ(readFile(target), c.written) << c.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.text;
            EXPECT_EQ(readFile(target), "before") << c.text;
        }
    }
}
