#pragma once
// ErpRef: the identity of one object of an ERP, and Kind, what it names.
//
// The client never holds an ERP's own id; it holds an ErpRef that only the backend that made
// it looks inside. A reference is an immutable value: it has no setters, compares by
// (erp, kind, key), hashes consistently with that, and serves as a map key or set member.
//
// The key is any hashable value the backend chooses: an integer id, a text, or a tuple of
// texts, which the JSON value carries as an array. Objects are not hashable, nor are arrays
// that hold objects. Text form "%s:%s:%s" (erp, kind, the key's own text form, a tuple
// reading "('a', 'b')").
//
// Inside a save structure (a JSON value) a reference travels as the object
// {"erp": ..., "kind": ..., "key": ...} of to_value(); from_value() reads it back.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/value.h"

namespace vuvidevur::core {

namespace Kind {
inline constexpr char DOCUMENT[] = "document";
inline constexpr char PRODUCT[] = "product";
inline constexpr char PRODUCT_TEMPLATE[] = "product_template";
inline constexpr char BOM[] = "bom";
inline constexpr char BOM_LINE[] = "bom_line";
inline constexpr char ACTIVITY[] = "activity";
inline constexpr char SAVE_TX[] = "save_tx";
// Every kind; the set is unordered in meaning, this array only lists it.
inline constexpr std::array<std::string_view, 7> ALL{DOCUMENT, PRODUCT, PRODUCT_TEMPLATE, BOM,
                                                     BOM_LINE, ACTIVITY, SAVE_TX};
bool is_kind(std::string_view kind);
}  // namespace Kind

class ErpRef {
public:
    // Raises ValueError "Unknown ErpRef kind %r" for a kind outside Kind::ALL (exact match),
    // then TypeError "unhashable type: '%s'" for a key that cannot be hashed.
    ErpRef(std::string erp, std::string kind, common::Value key);

    const std::string& erp() const { return erp_; }
    const std::string& kind() const { return kind_; }
    const common::Value& key() const { return key_; }

    // "%s:%s:%s" of erp, kind and the key's text form.
    std::string str() const;
    // "ErpRef(erp='odoo', kind='document', key=42)".
    std::string repr() const;
    std::size_t hash() const { return hash_; }

    common::Value to_value() const;
    // Reads the object of to_value(); raises ValueError when it is not one.
    static ErpRef from_value(const common::Value& value);

    friend bool operator==(const ErpRef& a, const ErpRef& b);

private:
    std::string erp_;
    std::string kind_;
    common::Value key_;
    std::size_t hash_ = 0;
};

// The key's own text form: an integer's digits, a text unchanged, a tuple "('a', 'b')".
std::string key_text(const common::Value& key);

}  // namespace vuvidevur::core

template <>
struct std::hash<vuvidevur::core::ErpRef> {
    std::size_t operator()(const vuvidevur::core::ErpRef& ref) const noexcept { return ref.hash(); }
};
