/*
 * Checks the conversion between file times on disk and dates from an ERP or the local clock, and
 * the helpers that read or change write permission. A clock offset is added when a time is read
 * and taken away when it is written, so a round trip with one offset gives back the same date. The
 * Erp functions have to give the same result in any time zone, while the wall-clock functions
 * follow the one in force, which ScopedTimeZone sets for the whole process. The tests stamp and
 * stat files directly where they need a view that does not pass through the library.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "kestrova/filesystem/file_times.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
using namespace std::chrono;
using kestrova::testing::CapturedLog;
using kestrova::testing::modeOf;
using kestrova::testing::TempDir;
using kestrova::testing::writeFile;

namespace {

// Puts a time zone in force for the test's length.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // Copied into a string because setenv may invalidate the pointer getenv returned.
        // previous_ stays empty when TZ was not set at all.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // An unset TZ must be unset again, not set to empty text: an empty value means UTC, an unset
    // one the system's own zone. tzset makes the C library take up the change.
    ~ScopedTimeZone() {
        if (previous_) ::setenv("TZ", previous_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> previous_;
};

// Seconds since the epoch in UTC; the nanoseconds of the modification time are kept apart so that
// a lost fraction can be seen.
struct Times {
    std::int64_t accessed;
    std::int64_t modified;
    long modifiedNanos;
};

Times timesOf(const fs::path& path) {
    // Zeroed first, so a failed stat yields zeros instead of whatever was on the stack.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_atim.tv_sec, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Sets access and modification time alike, through the kernel and not through the setter under
// test. nanos is the part within the second, from 0 to 999999999.
void stampUtc(const fs::path& path, std::int64_t seconds, long nanos) {
    timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Calendar arithmetic on sys_days never consults TZ, so the expected values hold whatever zone a
// test has set.
sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

}  // namespace

TEST(FileTimeAsErp, CutsToTheSecondAndAddsTheOffsetWhateverTheZone) {
    TempDir dir;
    const auto file = dir / "a.ipt";
    writeFile(file, "x");
    const sys_seconds base = utc(2025, 1, 15, 10, 0, 0);
    // Nine tenths past the second: cutting gives 10:00:00, rounding would give 10:00:01.
    stampUtc(file, base.time_since_epoch().count(), 900000000);
    struct Case {
        kf::ClockOffset offset;
        sys_seconds expected;
    };
    const Case cases[] = {{std::nullopt, base},
                          {microseconds(0), base},
                          {seconds(30), utc(2025, 1, 15, 10, 0, 30)},
                          {seconds(-30), utc(2025, 1, 15, 9, 59, 30)}};
    // These strings carry their own summer time rules, so no zone database is needed. On a January
    // day they mean UTC, one hour ahead and five hours behind, and all three must give the same
    // answers.
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        ScopedTimeZone tz(zone);
        for (const auto& c : cases) EXPECT_EQ(kf::fileTimeAsErp(file.string(), c.offset), c.expected) << zone;
    }
    // A missing file gives no value instead of an exception; a folder has a time just as a file
    // does.
    EXPECT_FALSE(kf::fileTimeAsErp((dir / "missing").string()).has_value());
    EXPECT_TRUE(kf::fileTimeAsErp(dir.path().string()).has_value());
}

TEST(SetFileTimeFromErp, RoundTripsWithTheSameOffset) {
    TempDir dir;
    const auto file = dir / "a.ipt";
    writeFile(file, "x");
    // One hour ahead of UTC in March and two in July, so text wrongly taken as local time would
    // show up as a shifted stamp.
    ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        kf::ErpTime erp;
        kf::ClockOffset offset;
        sys_seconds stored;  // what the file system holds afterwards
        sys_seconds read;    // what fileTimeAsErp answers with the same offset
    };
    // First case: 08:15:00 less 30 s is stored as 08:14:30, and reading adds the 30 s back. In the
    // last one the offset is negative, so 23:59:59 is stored five seconds later, as 00:00:04 on
    // the next day. The fraction in the second text is dropped.
    const Case cases[] = {
        {std::string("2025-03-10 08:15:00"), seconds(30), utc(2025, 3, 10, 8, 14, 30), utc(2025, 3, 10, 8, 15, 0)},
        {std::string("2025-03-10 08:15:00.123456"), std::nullopt, utc(2025, 3, 10, 8, 15, 0), utc(2025, 3, 10, 8, 15, 0)},
        {kf::UtcDateTime(utc(2025, 7, 1, 23, 59, 59)), seconds(-5), utc(2025, 7, 2, 0, 0, 4), utc(2025, 7, 1, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        kf::setFileTimeFromErp(file.string(), c.erp, c.offset);
        const Times t = timesOf(file);
        EXPECT_EQ(t.modified, c.stored.time_since_epoch().count());
        EXPECT_EQ(t.accessed, c.stored.time_since_epoch().count());
        EXPECT_EQ(kf::fileTimeAsErp(file.string(), c.offset), c.read);
    }
    // A fraction a date-time carries is kept.
    kf::setFileTimeFromErp(file.string(), kf::UtcDateTime(utc(2025, 1, 1, 0, 0, 0) + milliseconds(250)));
    // Read with stat, because fileTimeAsErp cuts to the second and could not show the fraction.
    EXPECT_EQ(timesOf(file).modifiedNanos, 250000000);
}

TEST(SetFileTimeFromErp, EmptyDatesDoNothingAndBadTextLeavesTheFile) {
    TempDir dir;
    const auto missing = dir / "missing.ipt";
    // The file does not exist, so the lack of an exception proves that an empty date returns
    // before the path is used. The same path with a real date throws.
    EXPECT_NO_THROW(kf::setFileTimeFromErp(missing.string(), std::monostate{}));
    EXPECT_NO_THROW(kf::setFileTimeFromErp(missing.string(), std::string()));
    EXPECT_THROW(kf::setFileTimeFromErp(missing.string(), std::string("2025-03-10 08:15:00")), fs::filesystem_error);

    const auto file = dir / "a.ipt";
    writeFile(file, "x");
    stampUtc(file, 1000000, 0);
    // A missing time, month 13, another layout, and a day that February 2025 does not have: the
    // last one fits the pattern and must still be turned down.
    for (const char* bad : {"2025-03-10", "2025-13-10 08:15:00", "10/03/2025 08:15:00", "2025-02-30 00:00:00"}) {
        try {
            kf::setFileTimeFromErp(file.string(), std::string(bad));
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            // The format takes 19 characters, and none of these texts is longer, so the message
            // quotes each of them whole.
            EXPECT_EQ(std::string(e.what()), "time data '" + std::string(bad).substr(0, 19) +
                                                 "' does not match format '%Y-%m-%d %H:%M:%S'");
        }
        // The text is parsed before the file is stamped, so the earlier time survives.
        EXPECT_EQ(timesOf(file).modified, 1000000);
    }
}

TEST(WritePermission, ModeBitsDecideWhatRootCanBeTold) {
    TempDir dir;
    const auto file = dir / "a.ipt";
    writeFile(file, "x");
    EXPECT_TRUE(kf::isWritable(file.string()));
    kf::setFileWritable(file.string(), false);
    EXPECT_EQ(modeOf(file), 0400u);
    // Root may write to a 0400 file, so asking the kernel for access would answer yes; the answer
    // has to come from the mode bits.
    EXPECT_FALSE(kf::isWritable(file.string()));
    kf::setFileWritable(file.string(), true);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_TRUE(kf::isWritable(file.string()));
    // A missing path counts as not writable when asked about, and setting its permission does
    // nothing.
    EXPECT_FALSE(kf::isWritable((dir / "missing").string()));
    EXPECT_NO_THROW(kf::setFileWritable((dir / "missing").string(), true));

    kf::setStatus(dir.path().string(), "a.ipt", false);
    EXPECT_EQ(modeOf(file), 0400u);
    EXPECT_NO_THROW(kf::setStatus(dir.path().string(), "missing.ipt", true));
}

TEST(WritePermission, SetStatusLogsOrRaisesARefusal) {
    // The kernel refuses permission changes on /proc entries, even to root.
    CapturedLog log("%(levelname)s|%(message)s");
    kf::setStatus("/proc/self", "stat", true);
    ASSERT_EQ(log.lines().size(), 1u);
    // The error reads as Python writes it, without the path.
    EXPECT_EQ(log.lines()[0],
              "ERROR|Unable to set the readable flag True, exception: PermissionError(1, 'Operation not permitted')");
    // With the last argument false the refusal is thrown to the caller instead of being logged.
    EXPECT_THROW(kf::setStatus("/proc/self", "stat", true, false), fs::filesystem_error);
}

TEST(LocalClock, ReadsAndStampsOnTheWallClock) {
    ScopedTimeZone tz("XYZ-2");  // two hours ahead of UTC, no summer time
    TempDir dir;
    const auto file = dir / "a.ipt";
    writeFile(file, "x");
    // 08:15:00 on the local clock, less the 30 s offset and the two hours of the zone, is stored
    // as 06:14:30 UTC.
    kf::updateFileTime(std::string("2025-03-10 08:15:00"), seconds(30), file.string());
    EXPECT_EQ(timesOf(file).modified, utc(2025, 3, 10, 6, 14, 30).time_since_epoch().count());
    EXPECT_EQ(kf::formatDateTime(kf::getLastUpdateTimeNotCorrected(file.string())), "2025-03-10 08:14:30");
    EXPECT_EQ(kf::formatDateTime(kf::getLastUpdateTime(file.string(), seconds(30))), "2025-03-10 08:15:00");

    // 23:00 local is 21:00 UTC. The 999 ms must not round the stamp up to 21:00:01.
    kf::setupTimeOnFile(kf::LocalDateTime(local_days{year{2024} / 12 / 31} + hours{23} + milliseconds(999)),
                        file.string());
    EXPECT_EQ(timesOf(file).modified, utc(2024, 12, 31, 21, 0, 0).time_since_epoch().count());
    // A fraction in the text is refused here, whereas setFileTimeFromErp takes one and drops it.
    EXPECT_THROW(kf::updateFileTime(std::string("2025-03-10 08:15:00.5"), std::nullopt, file.string()),
                 std::invalid_argument);
    EXPECT_NO_THROW(kf::updateFileTime(std::monostate{}, std::nullopt, (dir / "missing").string()));
    EXPECT_THROW(kf::setupTimeOnFile(std::string("2025-03-10 08:15:00"), (dir / "missing").string()),
                 fs::filesystem_error);

    // A missing file answers with this fixed old date and not with an exception, so a caller
    // cannot tell it from a real stamp of that moment.
    EXPECT_EQ(kf::formatDateTime(kf::getLastUpdateTimeNotCorrected((dir / "missing").string())), "1905-01-01 01:01:01");
    // 4500 microseconds are 4.5 ms, so both a millisecond and a microsecond part have to go.
    const auto clean = kf::cleanTime(kf::LocalDateTime(local_days{year{2025} / 1 / 2} + hours{3} + microseconds(4500)));
    EXPECT_EQ(clean.time_since_epoch() % seconds(1), microseconds(0));
    EXPECT_EQ(kf::formatDateTime(clean), "2025-01-02 03:00:00");

    // Two parallel lists: times[i] belongs to names[i]. The time is still the 31 December stamp on
    // the local clock, as the calls that threw since then did not touch the file.
    const auto [times, names] = kf::listDirDocs(dir.path().string(), seconds(0));
    ASSERT_EQ(names, std::vector<std::string>{"a.ipt"});
    EXPECT_EQ(times, std::vector<std::string>{"2024-12-31 23:00:00"});
    fs::create_directory(dir / "empty");
    const auto empty = kf::listDirDocs((dir / "empty").string(), seconds(0));
    EXPECT_TRUE(empty.first.empty());
    EXPECT_TRUE(empty.second.empty());
}
