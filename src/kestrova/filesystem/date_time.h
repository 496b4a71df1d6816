#pragma once
// The date-time values the file utilities exchange with their callers.
#include <chrono>
#include <optional>
#include <string>

namespace kestrova::filesystem {

// A date and time in UTC with no zone attached, as the ERP keeps its dates.
using UtcDateTime = std::chrono::sys_time<std::chrono::microseconds>;
// A date and time on this PC's wall clock, with no zone attached.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;
// The server's clock less this PC's clock; none or zero means no correction.
using ClockOffset = std::optional<std::chrono::microseconds>;

// "%Y-%m-%d %H:%M:%S" of the value's calendar fields (the fraction left out).
std::string formatDateTime(UtcDateTime value);
std::string formatDateTime(LocalDateTime value);

}  // namespace kestrova::filesystem
