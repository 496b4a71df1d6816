#include "kestrova/filesystem/date_time.h"

#include "kestrova/filesystem/constants.h"
#include "kestrova/filesystem/detail/calendar.h"

namespace kestrova::filesystem {

namespace {

std::string formatSeconds(std::int64_t seconds) {
    return detail::formatFields(detail::utcFields(seconds), DEFAULT_SERVER_DATETIME_FORMAT);
}

}  // namespace

std::string formatDateTime(UtcDateTime value) {
    return formatSeconds(std::chrono::floor<std::chrono::seconds>(value).time_since_epoch().count());
}

std::string formatDateTime(LocalDateTime value) {
    // The local value's fields counted as if they were UTC give back the same fields.
    return formatSeconds(std::chrono::floor<std::chrono::seconds>(value).time_since_epoch().count());
}

}  // namespace kestrova::filesystem
