#include "vuvidevur/core/repr.h"

#include "common/pycompat.h"

namespace vuvidevur::core::repr_detail {

std::string text(std::string_view value) { return common::pycompat::repr(value); }

std::string value(const common::Value& v) { return common::pycompat::repr(v); }

std::string bytes(std::string_view value) { return common::pycompat::bytesRepr(value); }

std::string boolean(bool value) { return value ? "True" : "False"; }

std::string number(double value) { return common::pycompat::floatRepr(value); }

std::string number(long long value) { return std::to_string(value); }

std::string texts(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += text(items[i]);
    }
    return out + "]";
}

std::string fill(std::string_view tmpl, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] == '%' && i + 1 < tmpl.size() && (tmpl[i + 1] == 's' || tmpl[i + 1] == 'r') &&
            next < args.size()) {
            out += tmpl[i + 1] == 's' ? args[next] : text(args[next]);
            ++next;
            ++i;
        } else {
            out += tmpl[i];
        }
    }
    return out;
}

std::string record(std::string_view name, const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out(name);
    out += "(";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ", ";
        out += fields[i].first;
        out += "=";
        out += fields[i].second;
    }
    return out + ")";
}

}  // namespace vuvidevur::core::repr_detail
