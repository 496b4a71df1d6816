#pragma once
// Calendar conversions the file-time and folder operations share: seconds since 1970 to
// calendar fields and back, in UTC or on this PC's wall clock, and the ERP's date-time text.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kestrova::filesystem::detail {

std::tm utcFields(std::int64_t seconds);
std::tm localFields(std::int64_t seconds);
// Seconds since 1970 of calendar fields read as UTC.
std::int64_t secondsFromUtc(const std::tm& fields);
// Seconds since 1970 of calendar fields read as this PC's local time.
std::int64_t secondsFromLocal(const std::tm& fields);
// strftime of the fields.
std::string formatFields(const std::tm& fields, const char* format);
// "%Y-%m-%d %H:%M:%S" read as strictly as Python's strptime does: the whole text must match,
// the year has four digits, the other fields one or two. Throws std::invalid_argument
// ("time data '...' does not match format '%Y-%m-%d %H:%M:%S'") otherwise.
std::tm parseServerDateTime(std::string_view text);

}  // namespace kestrova::filesystem::detail
