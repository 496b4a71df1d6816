#pragma once
// The one log file of a run, the log line of the file utilities and the HTML traceback of an
// error with its history.
#include <exception>
#include <string>

#include "common/logging.h"

namespace kestrova::filesystem {

// The common line format with the application label: "[label:%(levelname)-8s]...".
std::string commonLogFormat(const std::string& app_name);

// Sends every record of the process to one file: the root logger's level becomes `log_level`
// and one file handler is added (appending, or emptying the file first when `reset`). The file
// is `file_name` in `base_folder`, or in the system's temporary folder when none is given;
// an absolute `file_name` is used as it is. The line format is `logFormat`, else the common
// format with `app_name`. The first record reads "Logging initializated in '<path>'".
// Throws std::system_error when the file cannot be opened (the level is changed by then).
common::logging::Logger& setupLogFile(const std::string& file_name, const std::string& base_folder = "",
                                      const std::string& app_name = "", int log_level = common::logging::DEBUG,
                                      const std::string& logFormat = "", bool reset = false);

// The basic set-up towards a file ("%(levelname)s:%(name)s:%(message)s", appending), done
// only when the root logger has no handler yet; then the root level becomes DEBUG.
void setupLogging(const std::string& file_path, int log_level = common::logging::DEBUG);

// One record "<local time>[<functionName>] <message>" at the level `msgType` names ("DEBUG",
// "INFO", "WARNING", "ERROR", "CRITICAL", any case); any other name gives a DEBUG record.
// "CRITICAL" keeps its level: written as DEBUG it would vanish from a log kept at the error
// level, the one place it has to be seen.
void logMessage(const std::string& msgType = "DEBUG", const std::string& message = "",
                const std::string& functionName = "");
void logDebug(const std::string& message = "", const std::string& functionName = "");
void logInfo(const std::string& message = "", const std::string& functionName = "");
void logWarning(const std::string& message = "", const std::string& functionName = "");
void logError(const std::string& message = "", const std::string& functionName = "");

// The local time now as str() of a date-time prints it: "%Y-%m-%d %H:%M:%S.ffffff", the
// fraction left out when it is zero.
std::string logTimestamp();

// An error with the errors it was raised while handling (std::nested_exception), the oldest
// first, as HTML: per error its frames and a block of type and message.
std::string html_traceback(const std::exception& exc_value);
std::string html_traceback(const std::exception_ptr& exc_value);
// The block of one error of that text (its frames, type and message), each value passed
// through `escape` first when one is given; the chain is not followed.
std::string html_error_block(const std::exception& exc_value,
                             std::string (*escape)(const std::string&) = nullptr);

// Hands a file to the program the platform associates with its type; true when that worked.
// Failures are logged, never raised.
bool openByDefaultEditor(const std::string& path);

// Whether a debugger is tracing the running code: the embedded runtime has a trace hook.
bool debugger_is_active();

}  // namespace kestrova::filesystem
