/*
 * Writes log lines through the library's logger and gives values, errors and time spans the
 * Python-style text those lines use. Errors reach it either directly or as an exception_ptr, and
 * both end in the same errorRepr.
 */
#include "tabulo/rpc/rpc_log.h"

#include <cstdio>

#include "common/pycompat.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/log.h"

namespace tabulo::rpc::detail {

void logLine(std::string_view level, const std::string& message, std::string_view functionName) {
    utils_odoo_conn::logMessage(level, message, functionName);
}
std::string reprText(std::string_view text) { return common::pycompat::repr(text); }

std::string reprValue(const common::Value& value) { return common::pycompat::repr(value); }

std::string reprError(const std::exception& error) { return errorRepr(error); }

std::string timeSpanText(std::chrono::seconds span) {
    const long long total = span.count();
    // Division truncates toward zero, so a span of -5 seconds gives days 0 and rest -5. The
    // correction below turns that into rest 86395 and days -1, printed as "-1 day, 23:59:55".
    long long days = total / 86400, rest = total % 86400;
    if (rest < 0) {  // the days round down, the time of day is never negative
        rest += 86400;
        --days;
    }
    char clock[32];
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", rest / 3600, rest % 3600 / 60, rest % 60);
    if (days == 0) return clock;
    return std::to_string(days) + (days == 1 || days == -1 ? " day, " : " days, ") + clock;
}

std::string reprError(const std::exception_ptr& error) {
    if (!error) return "None";
    // An exception_ptr reveals its type only when rethrown. Whatever is not a std::exception gets
    // a fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorRepr(e);
    } catch (...) {
        return "Exception('unknown error')";
    }
}

}  // namespace tabulo::rpc::detail
