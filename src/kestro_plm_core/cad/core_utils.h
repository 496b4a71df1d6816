#pragma once
// Small utilities of the core's CAD side: the command guard that turns a failure into a logged
// HTML report, the timing of an operation, the stand-by translation and the print-and-log
// helpers.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "kestro_plm_core/cad/com_utils.h"

namespace kestro_plm_core::cad {

int return_s_ok();
int return_e_fail();

// Prints "[ERROR] " (or INFO, WARNING, DEBUG) and the message, then logs the message.
void printAndLogError(const std::string& msg);
void printAndLogInfo(const std::string& msg);
void printAndLogWarning(const std::string& msg);
void printAndLogDebug(const std::string& msg);

// The message translation: logs "Not implemented function _" and answers its argument.
std::string _(const std::string& value);

// Always true: the core was written for Windows.
bool isWindows();

// Marks an operation as meant for one platform only; nothing is enforced: each logs the
// warning "Not implemented windowsCommand" (or "... linuxCommand") once, where it is applied,
// and answers the operation unchanged.
void warnPlatformCommand(const char* warning);
template <class F>
F windowsCommand(F function) {
    warnPlatformCommand("Not implemented windowsCommand");
    return function;
}
template <class F>
F linuxCommand(F function) {
    warnPlatformCommand("Not implemented linuxCommand");
    return function;
}

// Logs "Execution Time Is %r %r" with the operation and the seconds taken, at debug level,
// and prints it on standard output.
void logExecutionTime(const std::string& operation, double seconds);

// Runs `fn`, then logs how long it took (nothing is logged when it throws).
template <class F>
decltype(auto) timetize(const char* operation, F&& fn) {
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        fn();
        logExecutionTime(operation, seconds());
    } else {
        decltype(auto) result = fn();
        logExecutionTime(operation, seconds());
        return result;
    }
}

// Reports a failure of a user command: its HTML report printed after "[ERROR] " and logged.
void reportCommandFailure(const std::exception& error);

// Runs a user command; an ordinary failure is reported and the answer is none.
template <class F>
auto command(F&& fn) -> std::optional<std::invoke_result_t<F>> {
    try {
        return fn();
    } catch (const std::exception& error) {
        reportCommandFailure(error);
        return std::nullopt;
    }
}

}  // namespace kestro_plm_core::cad
