#include "kestrova/filesystem/file_times.h"

#include <filesystem>
#include <system_error>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "kestrova/filesystem/detail/file_stamp.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/filesystem/platform_shell.h"
#include "kestrova/filesystem/traced_error.h"

namespace kestrova::filesystem {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

bool somethingAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// The modification time in whole seconds since 1970 UTC, the fraction dropped.
std::int64_t modificationSeconds(const fs::path& path) {
    const auto written = fs::last_write_time(path);
    const auto system = file_clock::to_sys(written);
    return floor<seconds>(system).time_since_epoch().count();
}

std::int64_t offsetMicros(ClockOffset offset) { return offset ? offset->count() : 0; }

// Local calendar fields counted as if UTC: the value a LocalDateTime holds for them.
LocalDateTime localValue(const std::tm& fields) {
    return LocalDateTime(seconds(detail::secondsFromUtc(fields)));
}

// The fields of a LocalDateTime (its value counted as if UTC).
std::tm localDateTimeFields(LocalDateTime value) {
    return detail::utcFields(floor<seconds>(value).time_since_epoch().count());
}

// Stamps a file with a date read as local time, less the offset.
void stampLocal(const LocalTimeStamp& timeStamp, const std::string& toFile, ClockOffset offset) {
    std::tm fields{};
    if (std::holds_alternative<std::monostate>(timeStamp)) return;
    if (const auto* text = std::get_if<std::string>(&timeStamp)) {
        if (text->empty()) return;
        fields = detail::parseServerDateTime(*text);
    } else {
        fields = localDateTimeFields(std::get<LocalDateTime>(timeStamp));
    }
    // The offset is taken off the wall-clock fields before they are read as local time.
    const std::int64_t wall = detail::secondsFromUtc(fields) * 1000000 - offsetMicros(offset);
    std::int64_t wallSeconds = wall / 1000000;
    if (wall % 1000000 < 0) --wallSeconds;
    const std::int64_t moment = detail::secondsFromLocal(detail::utcFields(wallSeconds));
    if (!somethingAt(toFile)) {
        throw fs::filesystem_error("cannot set the file times", fs::path(toFile),
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    detail::setAccessAndModificationTime(toFile, moment * 1000000);
}

}  // namespace

std::optional<sys_seconds> fileTimeAsErp(const std::string& file_path, ClockOffset deltaTime) {
    if (!somethingAt(file_path)) return std::nullopt;
    sys_seconds value{seconds(modificationSeconds(file_path))};
    if (deltaTime && deltaTime->count() != 0) value = floor<seconds>(value + *deltaTime);
    return value;
}

void setFileTimeFromErp(const std::string& file_path, const ErpTime& erpTime, ClockOffset deltaTime) {
    std::int64_t micros = 0;
    if (std::holds_alternative<std::monostate>(erpTime)) return;
    if (const auto* text = std::get_if<std::string>(&erpTime)) {
        if (text->empty()) return;
        micros = detail::secondsFromUtc(detail::parseServerDateTime(std::string_view(*text).substr(0, 19))) * 1000000;
    } else {
        micros = std::get<UtcDateTime>(erpTime).time_since_epoch().count();
    }
    micros -= offsetMicros(deltaTime);
    detail::setAccessAndModificationTime(file_path, micros);
}

void setFileWritable(const std::string& file_path, bool writable) {
    if (!somethingAt(file_path)) return;
    paths::setWritable(file_path, writable);
}

void setStatus(const std::string& toDir, const std::string& nameFile, bool writable, bool logException) {
    try {
        const fs::path path = fs::path(toDir) / nameFile;
        if (somethingAt(path)) setFileWritable(path.string(), writable);
    } catch (const std::exception& e) {
        if (!logException) throw;
        LK_ERROR("Unable to set the readable flag " + std::string(writable ? "True" : "False") +
                 ", exception: " + exceptionRepr(e));
    }
}

bool isWritable(const std::string& file_path) {
    // Whether the file can be written, from its mode bits (asked for by issue 2): the access test
    // for reading answered true for every read-only file, and always true for root.
    if (!somethingAt(file_path)) return false;
    return !paths::isReadOnly(file_path);
}

LocalDateTime cleanTime(LocalDateTime tmpTime) {
    const std::int64_t moment = detail::secondsFromLocal(localDateTimeFields(tmpTime));
    return localValue(detail::localFields(moment));
}

LocalDateTime getLastUpdateTimeNotCorrected(const std::string& file_path) {
    if (!somethingAt(file_path)) {
        std::tm fields{};
        fields.tm_year = 5;
        fields.tm_mday = 1;
        fields.tm_hour = 1;
        fields.tm_min = 1;
        fields.tm_sec = 1;
        return localValue(fields);
    }
    return localValue(detail::localFields(modificationSeconds(file_path)));
}

LocalDateTime getLastUpdateTime(const std::string& file_path, microseconds deltaTime) {
    return getLastUpdateTimeNotCorrected(file_path) + deltaTime;
}

std::pair<std::vector<std::string>, std::vector<std::string>> listDirDocs(const std::string& toDir,
                                                                           microseconds deltaTime) {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    for (const auto& entry : fs::directory_iterator(toDir)) {
        out.first.push_back(formatDateTime(getLastUpdateTime(entry.path().string(), deltaTime)));
        out.second.push_back(entry.path().filename().string());
    }
    return out;
}

void updateFileTime(const LocalTimeStamp& timeStamp, ClockOffset deltatime, const std::string& toFile) {
    stampLocal(timeStamp, toFile, deltatime);
}

void setupTimeOnFile(const LocalTimeStamp& timeStamp, const std::string& toFile, ClockOffset deltaTime) {
    stampLocal(timeStamp, toFile, deltaTime);
}

void openFolder(const std::string& folderPath) {
    std::error_code ec;
    fs::path folder(folderPath);
    if (fs::is_regular_file(folder, ec)) folder = folder.parent_path();
    if (!fs::is_directory(folder, ec)) return;
    try {
        PlatformShell::current()->showFolder(folder.string());
    } catch (const std::exception& e) {
        LK_ERROR(e.what());
    }
}

}  // namespace kestrova::filesystem
