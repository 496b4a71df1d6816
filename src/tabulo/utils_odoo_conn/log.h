#pragma once
// The library's log line: "<local time>[<function>] <message>" through the root logger, the
// function name of the caller, a timing wrapper for slow calls, the log level chosen by the
// marker file ".tabulodebug" in the user's home folder, and the HTML form of an error with the
// errors it was raised from.
#include <chrono>
#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tabulo/utils_odoo_conn/message_kind.h"

namespace tabulo::utils_odoo_conn {

// One line at the level `msgType` names ("DEBUG", "INFO", "WARNING", "ERROR", any case); any
// other word logs at debug. Never throws.
void logMessage(std::string_view msgType = "DEBUG", std::string_view message = "",
                std::string_view functionName = "");
// The same at the level of a message of the kind.
void logMessage(MessageKind kind, std::string_view message, std::string_view functionName = "");
void logDebug(std::string_view message = "", std::string_view functionName = "");
void logInfo(std::string_view message = "", std::string_view functionName = "");
void logWarning(std::string_view message = "", std::string_view functionName = "");
void logError(std::string_view message = "", std::string_view functionName = "");

// The bare name of the function that calls it ("_assignServerVersion").
std::string getFunctionName(std::source_location where = std::source_location::current());

// The debug line of a timed call: "%2.2f sec, %r" with the elapsed seconds and the name.
void logElapsed(std::string_view name, std::chrono::steady_clock::duration elapsed);

// Wraps `call`: the wrapper takes the same arguments and answers the same result, and after a
// call that returns it logs the time it took under the name `name` (function name "timeit").
// A call that throws logs nothing; its error passes unchanged.
template <class F>
auto timeit(std::string name, F call) {
    return [name = std::move(name), call = std::move(call)](auto&&... args) mutable -> decltype(auto) {
        const auto start = std::chrono::steady_clock::now();
        if constexpr (std::is_void_v<std::invoke_result_t<F&, decltype(args)...>>) {
            std::invoke(call, std::forward<decltype(args)>(args)...);
            logElapsed(name, std::chrono::steady_clock::now() - start);
        } else {
            auto result = std::invoke(call, std::forward<decltype(args)>(args)...);
            logElapsed(name, std::chrono::steady_clock::now() - start);
            return result;
        }
    };
}

// The name of the debug marker in the user's home folder.
inline constexpr const char* kDebugMarker = ".tabulodebug";
// DEBUG (10) when something named ".tabulodebug" is in the user's home folder, else INFO (20).
int getDebugSeverity();

// The error and the errors it was raised while handling (std::nested_exception), the first of
// the chain first, as HTML for a message window's details.
std::string html_traceback(const std::exception& exc_value);

}  // namespace tabulo::utils_odoo_conn
