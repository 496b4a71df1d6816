// The JSON form of CAD calls: tessarix_jdump / tessarix_jload and their hooks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <QByteArrayView>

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

// Whether `text` is UTF-8 the JSON text keeps as it is: the writer escapes each code point
// and the reader decodes it back, while a byte of no valid sequence (overlong forms and
// encoded surrogates included) comes back as U+FFFD. Nearly every text a CAD answers is
// plain ASCII, settled here a word at a time; the rest takes the full check. Asked of every
// text of an answer (hundreds of thousands in a structure): made part of its callers.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool keptText(const std::string& text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    // The last bytes four, two and one at a time: most texts are short.
    if (i + 4 <= n) {
        std::uint32_t word;
        std::memcpy(&word, p + i, 4);
        high |= word;
        i += 4;
    }
    if (i + 2 <= n) {
        std::uint16_t word;
        std::memcpy(&word, p + i, 2);
        high |= word;
        i += 2;
    }
    if (i < n) high |= static_cast<unsigned char>(p[i]);
    if ((high & 0x8080808080808080ULL) == 0) return true;
    return QByteArrayView(p, static_cast<qsizetype>(n)).isValidUtf8();
}

// Deeper than this, the text road decides (its reader refuses nesting past 1000 levels).
constexpr int kKeptDepth = 500;

// Puts `v` in the form the text road gives it, where that form needs no text: an unsigned
// number that fits comes back signed, any NaN as the one quiet NaN, a discarded value as
// null. False where the text road would change or refuse more than that (binary data,
// date-time objects, texts that are not valid UTF-8, deep nesting): the value, partly put
// in form, then takes the text road, which gives those forms the same answer.
bool putInKeptForm(Value& v, int depth);

// putInKeptForm of an item of a list, the plain values and texts most of an answer is made of
// settled without a call: made part of the loops over an answer's lists and their pairs.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool itemInKeptForm(Value& item, int depth) {
    switch (item.type()) {
        case Value::value_t::null:
        case Value::value_t::boolean:
        case Value::value_t::number_integer: return true;
        case Value::value_t::string: return keptText(*item.get_ptr<const std::string*>());
        default: return putInKeptForm(item, depth);
    }
}

bool putInKeptForm(Value& v, int depth) {
    switch (v.type()) {
        case Value::value_t::null:
        case Value::value_t::boolean:
        case Value::value_t::number_integer: return true;
        case Value::value_t::discarded: v = nullptr; return true;
        case Value::value_t::number_unsigned: {
            const auto n = v.get<std::uint64_t>();
            if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) v = static_cast<std::int64_t>(n);
            return true;
        }
        case Value::value_t::number_float:
            if (std::isnan(v.get<double>())) v = std::numeric_limits<double>::quiet_NaN();
            return true;
        case Value::value_t::string: return keptText(v.get_ref<const std::string&>());
        case Value::value_t::binary: return false;
        case Value::value_t::array:
            if (depth >= kKeptDepth) return false;
            // The leaves that are kept as they are, most of an answer, are settled here
            // without a call each, and so are those of the lists in the list (the [name,
            // value] pairs of a props tuple).
            for (auto& item : *v.get_ptr<Value::array_t*>()) {
                if (item.is_array()) {
                    if (depth + 1 >= kKeptDepth) return false;
                    for (auto& inner : *item.get_ptr<Value::array_t*>())
                        if (!itemInKeptForm(inner, depth + 2)) return false;
                } else if (!itemInKeptForm(item, depth + 1)) {
                    return false;
                }
            }
            return true;
        case Value::value_t::object: {
            if (depth >= kKeptDepth) return false;
            // The members are walked in their own order; a date-time's mark is noted on
            // the way rather than looked up after.
            const Value* date = nullptr;
            for (auto& [key, item] : v.get_ref<Value::object_t&>()) {
                if (!keptText(key) || !putInKeptForm(item, depth + 1)) return false;
                if (!date && key == "_isoformat") date = &item;
            }
            return !date || date->is_null();
        }
    }
    return false;
}

}  // namespace

Value tessarix_jroundtrip(Value value) {
    if (putInKeptForm(value, 0)) return value;
    return tessarix_jload(tessarix_jdump(value));
}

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
