#pragma once
// Small helpers shared by the named calls and the backend.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/pycompat.h"
#include "common/value.h"

namespace kestro_erp_odoo::calls_detail {

inline bool truth(const common::Value& value) { return common::pycompat::truthy(value); }
// The member of an object, or `fallback` when the value is no object or lacks it.
inline common::Value member(const common::Value& object, const std::string& key, common::Value fallback = nullptr) {
    if (object.is_object()) {
        auto it = object.find(key);
        if (it != object.end()) return *it;
    }
    return fallback;
}
// A text value as text; anything else as Python's str().
inline std::string text(const common::Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return common::pycompat::str(value);
}
// Python's %r of a value.
inline std::string repr(const common::Value& value) { return common::pycompat::repr(value); }
// A JSON answer parsed; an answer that counts as false is `empty`.
common::Value parse_answer(const common::Value& answer, const common::Value& empty);
// A list value, or an empty list for anything false.
inline common::Value list_or_empty(const common::Value& value) {
    return value.is_array() ? value : common::Value::array();
}
// The id of a many-to-one value read with "_classic_read" ([id, name]) or bare.
inline common::Value m2o_id(const common::Value& value) {
    if (value.is_array()) return value.empty() ? common::Value(false) : value[0];
    return value;
}

// What the login keeps of the templates of the products the saves made by key (read with them):
// [[product id, template id], ...], the later of two for one product its own, taken by the next
// read of their templates. A list, not an object: an object of a thousand products' ids is
// searched along its keys for each one put in or taken out.
inline constexpr char CLAIMED_TEMPLATES[] = "claimed templates";

// An id as its JSON text, an integer's digits written without the JSON writer: a key for ids
// answered by the ERP.
std::string idText(const common::Value& id);

// A product's values as the user knows the product: its code, and its revision where it has one
// ("P-7 revision 2").
std::string productWords(const common::Value& vals, const std::string& codeField, const std::string& revisionField);

// What the user is told of a part made a new product because the one Odoo holds for it
// (`product`: its code and revision as the user knows them, `id`) is archived.
std::string archivedProductNotice(const std::string& product, const common::Value& id);

// The text naming the mandatory fields (`mandatory`) a product map misses or leaves empty; ""
// when none.
std::string mandatoryMessage(const std::vector<std::string>& mandatory, const common::Value& vals);
// The fields of `mandatory` that mandatoryMessage names for `vals`, in its order: a list.
common::Value mandatoryLacking(const std::vector<std::string>& mandatory, const common::Value& vals);

// Base64 (standard alphabet, padded); decoding answers none for text that is not base64.
std::string b64encode(std::string_view bytes);
std::optional<std::string> b64decode(std::string_view text);

}  // namespace kestro_erp_odoo::calls_detail
