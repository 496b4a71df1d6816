#pragma once
// A date-time as it crosses the CAD layer. Inside a value tree a date-time is the object
// with the single key "_isoformat" holding its ISO 8601 text, which is also its JSON form.
#include <optional>
#include <string>
#include <string_view>

#include "common/value.h"

namespace tessarix {

struct DateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    // Offset from UTC in minutes; none for a date-time without a time zone.
    std::optional<int> utcOffsetMinutes;

    // "YYYY-MM-DDTHH:MM:SS", ".ffffff" only when the microseconds are not zero, "+HH:MM"
    // only with a time zone.
    std::string isoformat() const;
    // Reads the forms isoformat writes, and the shorter ones ISO 8601 allows ("2024-05-17",
    // "2024-05-17T13:45", "Z" for UTC, 3 or 6 fraction digits). Throws ValueError.
    static DateTime fromIsoformat(std::string_view text);

    // {"_isoformat": isoformat()}
    common::Value toValue() const;
    // Whether the value is a date-time of a value tree (an object with "_isoformat" text).
    static bool isDateTime(const common::Value& value);
    // The date-time of such a value; throws ValueError when it is none.
    static DateTime fromValue(const common::Value& value);

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace tessarix
