#pragma once
// The kinds of the library's messages, which colour a popup, say whether it may close by itself
// and choose the level of its log line. C++ callers hand the kind; the by-name calls
// (popMessage, logMessage) keep taking a type's word in any letter case, read here once.
#include <cstddef>
#include <optional>
#include <string_view>

namespace tabulo::utils_odoo_conn {

enum class MessageKind { Error, Warning, Info };

// The kind's word as the popup and the log line take it: "ERROR", "WARNING", "INFO".
constexpr const char* messageKindName(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error: return "ERROR";
        case MessageKind::Warning: return "WARNING";
        case MessageKind::Info: return "INFO";
    }
    return "INFO";
}

// The kind a type's word names in any letter case ("info", "INFO"); none for any other word
// (such a popup shows on white and never closes by itself; its line logs at debug level).
constexpr std::optional<MessageKind> messageKindOf(std::string_view type) {
    for (const MessageKind kind : {MessageKind::Error, MessageKind::Warning, MessageKind::Info}) {
        const std::string_view name = messageKindName(kind);
        if (type.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < name.size(); ++i) {
            const char c = type[i];
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == name[i];
        }
        if (same) return kind;
    }
    return std::nullopt;
}

}  // namespace tabulo::utils_odoo_conn
