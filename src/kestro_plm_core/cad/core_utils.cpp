/*
 * Backs the command guard and the timer with helpers that write to standard output and to the log.
 * The print-and-log functions share one routine and differ only in prefix and level. A reported
 * command failure goes down the error path after its exception is rendered as an HTML traceback.
 */
#include "kestro_plm_core/cad/core_utils.h"

#include <cstdio>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/logs.h"

namespace kestro_plm_core::cad {

namespace {

void printAndLog(const char* prefix, int level, const std::string& msg) {
    std::printf("%s%s\n", prefix, msg.c_str());
    // Flushed at once, so the line is out before the log is written even when standard output is a
    // buffered pipe.
    std::fflush(stdout);
    LK_LOG(level, msg);
}

}  // namespace

int return_s_ok() { return S_OK; }
int return_e_fail() { return E_FAIL; }

void printAndLogError(const std::string& msg) { printAndLog("[ERROR] ", common::logging::ERROR, msg); }
void printAndLogInfo(const std::string& msg) { printAndLog("[INFO] ", common::logging::INFO, msg); }
void printAndLogWarning(const std::string& msg) {
    printAndLog("[WARNING] ", common::logging::WARNING, msg);
}
void printAndLogDebug(const std::string& msg) { printAndLog("[DEBUG] ", common::logging::DEBUG, msg); }

std::string _(const std::string& value) {
    try {
        LK_WARNING("Not implemented function _");
    } catch (const std::exception& error) {
        LK_ERROR(error.what());
    }
    // Stands after the catch, so the caller gets its text back even when the logging throws a
    // standard exception.
    return value;
}

bool isWindows() { return true; }

void warnPlatformCommand(const char* warning) { LK_WARNING(warning); }

void logExecutionTime(const std::string& operation, double seconds) {
    const std::string line = "Execution Time Is " + common::pycompat::repr(operation) + " " +
                             common::pycompat::floatRepr(seconds);
    LK_DEBUG(line);
    // Printed as well, a failure of the printing ignored (the validation run keeps its standard
    // output to its result).
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void reportCommandFailure(const std::exception& error) {
    printAndLogError(kestrova::filesystem::html_traceback(error));
}

}  // namespace kestro_plm_core::cad
