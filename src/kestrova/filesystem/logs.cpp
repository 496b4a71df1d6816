#include "kestrova/filesystem/logs.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "common/pycompat.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/platform_shell.h"
#include "kestrova/filesystem/traced_error.h"
#include "python/host.h"

namespace kestrova::filesystem {

namespace fs = std::filesystem;
namespace logging = common::logging;

std::string commonLogFormat(const std::string& app_name) {
    return "[" + app_name + ":%(levelname)-8s]%(asctime)s [%(funcName)-15s ] %(message)s";
}

logging::Logger& setupLogFile(const std::string& file_name, const std::string& base_folder,
                              const std::string& app_name, int log_level, const std::string& logFormat, bool reset) {
    const fs::path folder = base_folder.empty() ? fs::path(getTempDir()) : fs::path(base_folder);
    const fs::path path = fs::path(file_name).is_absolute() ? fs::path(file_name) : folder / file_name;
    const std::string format = logFormat.empty() ? commonLogFormat(app_name) : logFormat;
    logging::Logger& root = logging::root();
    root.setLevel(log_level);
    auto handler = std::make_shared<logging::FileHandler>(path.string(), reset);
    handler->setFormatter(logging::Formatter(format));
    root.addHandler(handler);
    LK_INFO("Logging initializated in " + common::pycompat::repr(path.string()));
    return root;
}

void setupLogging(const std::string& file_path, int log_level) {
    logging::Logger& root = logging::root();
    if (root.handlers().empty()) {
        auto handler = std::make_shared<logging::FileHandler>(file_path, false);
        handler->setFormatter(logging::Formatter("%(levelname)s:%(name)s:%(message)s"));
        root.addHandler(handler);
        root.setLevel(log_level);
    }
    root.setLevel(logging::DEBUG);
}

std::string logTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    std::int64_t seconds = micros / 1000000;
    std::int64_t fraction = micros % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    std::string text = detail::formatFields(detail::localFields(seconds), "%Y-%m-%d %H:%M:%S");
    if (fraction != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%06d", static_cast<int>(fraction));
        text += buf;
    }
    return text;
}

void logMessage(const std::string& msgType, const std::string& message, const std::string& functionName) {
    std::string upper = msgType;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    int level = logging::DEBUG;
    if (upper == "INFO") level = logging::INFO;
    else if (upper == "WARNING") level = logging::WARNING;
    else if (upper == "ERROR") level = logging::ERROR;
    // A critical record keeps its level (asked for by issue 2): as a debug record it went
    // unseen at every log level above debug.
    else if (upper == "CRITICAL") level = logging::CRITICAL;
    LK_LOG(level, logTimestamp() + "[" + functionName + "] " + message);
}

void logDebug(const std::string& message, const std::string& functionName) { logMessage("DEBUG", message, functionName); }
void logInfo(const std::string& message, const std::string& functionName) { logMessage("INFO", message, functionName); }
void logWarning(const std::string& message, const std::string& functionName) {
    logMessage("WARNING", message, functionName);
}
void logError(const std::string& message, const std::string& functionName) { logMessage("ERROR", message, functionName); }

namespace {

std::string breakLines(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += "<br>";
        else out += c;
    }
    return out;
}

std::string frameBlock(const StackFrame& frame) {
    const std::string pad(12, ' ');
    return "\n" + pad + "<hr>\n" + pad + "<b>'filename'</b>: " + frame.filename + "<br> \n" + pad +
           "<b>'method'  </b>: " + frame.name + "<br>\n" + pad + "<b>'lineno'  </b>: " + std::to_string(frame.lineno) +
           "<br>\n" + pad + "<b>'code'    </b>: " + frame.line + "<br>\n" + pad;
}

std::string errorBlock(const std::string& frames, const std::string& type, const std::string& message) {
    const std::string pad(15, ' ');
    return "\n" + pad + "<hr>\n" + pad + "<b>'error_lines'</b>: " + frames + "<br> \n" + pad +
           "<b>'type'       </b>: " + type + "<br>\n" + pad + "<b>'message'    </b>: " + breakLines(message) + "<br>";
}

}  // namespace

std::string html_error_block(const std::exception& exc_value, std::string (*escape)(const std::string&)) {
    auto value = [escape](const std::string& text) { return escape ? escape(text) : text; };
    std::string frames;
    for (StackFrame frame : exceptionFrames(exc_value)) {
        frame.filename = value(frame.filename);
        frame.name = value(frame.name);
        frame.line = value(frame.line);
        frames += "\n" + frameBlock(frame);
    }
    return errorBlock(frames, value(exceptionTypeName(exc_value)), value(exceptionText(exc_value)));
}

std::string html_traceback(const std::exception& exc_value) {
    std::string text;
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&exc_value); nested && nested->nested_ptr()) {
        text += html_traceback(nested->nested_ptr());
    }
    // A Python error's own chain (raised from, or while handling, another).
    if (const auto* py = dynamic_cast<const python::PythonError*>(&exc_value); py && py->context()) {
        text += html_traceback(*py->context());
    }
    return text + html_error_block(exc_value);
}

std::string html_traceback(const std::exception_ptr& exc_value) {
    if (!exc_value) return {};
    try {
        std::rethrow_exception(exc_value);
    } catch (const std::exception& e) {
        return html_traceback(e);
    } catch (...) {
        return errorBlock("", "unknown", "an error that is not a standard exception");
    }
}

bool openByDefaultEditor(const std::string& path) {
    if (path.empty()) return false;
    const auto shell = PlatformShell::current();
    try {
        shell->openWithDefaultProgram(path);
        return true;
    } catch (const std::exception& first) {
        logWarning("EX " + exceptionRepr(first), "openByDefaultEditor");
    }
    const std::string quoted = "\"" + path + "\"";
    try {
        logDebug("[openCommon] toOpen: " + quoted, "openCommon");
        shell->openWithDefaultProgram(quoted);
        return true;
    } catch (const std::exception& second) {
        logError("error during opening file with default editor " + exceptionRepr(second), "openByDefaultEditor");
    }
    return false;
}

bool debugger_is_active() {
    // A debugger of the embedded runtime is seen by its trace hook; none without the runtime.
    return python::isRunning() && python::hasTraceHook();
}

}  // namespace kestrova::filesystem
