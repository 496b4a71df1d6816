#pragma once
// The connection's log lines, in the library's log line format, at the level named by `level`
// ("debug", "info", "warning", "error"; any case), and the %r forms they write.
#include <chrono>
#include <exception>
#include <string>
#include <string_view>

#include "common/value.h"

namespace tabulo::rpc::detail {

void logLine(std::string_view level, const std::string& message, std::string_view functionName);

// %r of a text, a value or an error as the log lines write them: 'text', 8, Kind('text').
std::string reprText(std::string_view text);
std::string reprValue(const common::Value& value);
std::string reprError(const std::exception& error);
std::string reprError(const std::exception_ptr& error);
// %s of a span of whole seconds as the log lines write a time span: "0:00:05",
// "-1 day, 23:59:55", "2 days, 1:00:00".
std::string timeSpanText(std::chrono::seconds span);

}  // namespace tabulo::rpc::detail
