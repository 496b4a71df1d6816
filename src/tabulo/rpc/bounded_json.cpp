#include "tabulo/rpc/bounded_json.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "tabulo/rpc/value_depth.h"

namespace tabulo::rpc {

common::Value parseBoundedJson(std::string_view text, const std::string& what) {
    const common::Value::parser_callback_t bounded = [&what](int depth, common::Value::parse_event_t, common::Value&) {
        if (depth > kMaxValueDepth)
            throw std::invalid_argument(what + ": lists and maps nested deeper than " +
                                        std::to_string(kMaxValueDepth) + " levels");
        return true;
    };
    return common::Value::parse(text.begin(), text.end(), bounded);
}

bool nestsDeeperThan(const common::Value& value, int limit) {
    std::vector<std::pair<const common::Value*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured()) continue;
        if (depth > limit) return true;
        for (const auto& child : *v) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

}  // namespace tabulo::rpc
