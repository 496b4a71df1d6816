#include "tabulo/utils_odoo_conn/log.h"

#include <cstdio>
#include <filesystem>

#include "common/logging.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/logs.h"
#include "tabulo/utils_odoo_conn/message_kind.h"

namespace tabulo::utils_odoo_conn {

namespace lg = common::logging;

void logMessage(std::string_view msgType, std::string_view message, std::string_view functionName) {
    int level = lg::DEBUG;
    if (const auto kind = messageKindOf(msgType)) {
        switch (*kind) {
            case MessageKind::Info: level = lg::INFO; break;
            case MessageKind::Warning: level = lg::WARNING; break;
            case MessageKind::Error: level = lg::ERROR; break;
        }
    }
    try {
        LK_LOG(level, kestrova::filesystem::logTimestamp() + "[" + std::string(functionName) + "] " +
                          std::string(message));
    } catch (...) {
        // Logging never fails its caller.
    }
}

void logMessage(MessageKind kind, std::string_view message, std::string_view functionName) {
    logMessage(messageKindName(kind), message, functionName);
}

void logDebug(std::string_view message, std::string_view functionName) { logMessage("DEBUG", message, functionName); }
void logInfo(std::string_view message, std::string_view functionName) { logMessage("INFO", message, functionName); }
void logWarning(std::string_view message, std::string_view functionName) {
    logMessage("WARNING", message, functionName);
}
void logError(std::string_view message, std::string_view functionName) { logMessage("ERROR", message, functionName); }

std::string getFunctionName(std::source_location where) {
    std::string_view full = where.function_name();
    // "int ns::Class::name(args) const" or "name": the identifier before the argument list.
    const auto paren = full.find('(');
    std::string_view head = full.substr(0, paren);
    if (!head.empty() && head.back() == '>') {  // a template's arguments
        int depth = 0;
        size_t i = head.size();
        while (i > 0) {
            const char c = head[--i];
            if (c == '>') ++depth;
            else if (c == '<' && --depth == 0) break;
        }
        head = head.substr(0, i);
    }
    const auto cut = head.find_last_of(": *&");
    return std::string(cut == std::string_view::npos ? head : head.substr(cut + 1));
}

void logElapsed(std::string_view name, std::chrono::steady_clock::duration elapsed) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%2.2f", std::chrono::duration<double>(elapsed).count());
    logDebug(std::string(seconds) + " sec, '" + std::string(name) + "'", "timeit");
}

int getDebugSeverity() {
    std::error_code ec;
    const auto marker = std::filesystem::path(kestrova::filesystem::getUserHomeDir()) / kDebugMarker;
    return std::filesystem::exists(marker, ec) ? lg::DEBUG : lg::INFO;
}

std::string html_traceback(const std::exception& exc_value) { return kestrova::filesystem::html_traceback(exc_value); }

}  // namespace tabulo::utils_odoo_conn
