// The JSON form of CAD calls: tessarix_jdump / tessarix_jload and their hooks.
#include "tessarix/datetime.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"

namespace tessarix::utils {

namespace {

// Values without a JSON form of their own are handed to the hook, wherever they stand.
// Only binary data has none in a value tree; date-times already are their JSON form.
bool needsHook(const Value& v) {
    switch (v.type()) {
        case Value::value_t::binary: return true;
        case Value::value_t::array:
        case Value::value_t::object:
            for (const auto& item : v) {
                if (needsHook(item)) return true;
            }
            return false;
        default: return false;
    }
}

void replaceHooked(Value& v) {
    if (v.is_binary()) {
        v = jhook_dump(v);
        return;
    }
    if (v.is_structured()) {
        for (auto& item : v) replaceHooked(item);
    }
}

void loadHooks(Value& v) {
    if (v.is_array()) {
        for (auto& item : v) loadHooks(item);
    } else if (v.is_object()) {
        for (auto& item : v) loadHooks(item);  // the innermost objects first
        v = jhook_load(std::move(v));
    }
}

}  // namespace

Value jhook_dump(const Value& value) {
    if (value.is_binary()) throw TypeError("Object of type bytes is not JSON serializable");
    const char* kind = value.type_name();
    throw TypeError(std::string("Object of type ") + kind + " is not JSON serializable");
}

Value jhook_load(Value object) {
    if (!object.is_object()) return object;
    auto it = object.find("_isoformat");
    if (it == object.end() || it->is_null()) return object;
    if (!it->is_string()) {
        throw TypeError("fromisoformat: argument must be str");
    }
    return DateTime::fromIsoformat(it->get_ref<const std::string&>()).toValue();
}

std::string tessarix_jdump(const Value& value) {
    if (needsHook(value)) {
        Value copy = value;
        replaceHooked(copy);
        return common::pycompat::jsonDumps(copy);
    }
    return common::pycompat::jsonDumps(value);
}

Value tessarix_jload(std::string_view text) {
    Value value;
    try {
        value = common::pycompat::jsonLoads(text);
    } catch (const CadError&) {
        throw;
    } catch (const std::exception& e) {
        throw ValueError(e.what());
    }
    loadHooks(value);
    return value;
}

}  // namespace tessarix::utils
