/*
 * Builds, hashes, prints and compares references, and carries them to and from JSON. The
 * constructor is the single gate, used by from_value too: it checks the kind, then the key, and
 * only then computes the hash, which is stored and not computed again. Equality tests that stored
 * hash first, so keys that compare equal must also hash alike.
 */
#include "vuvidevur/core/refs.h"

#include <algorithm>
#include <cmath>

#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::core {

namespace Kind {
bool is_kind(std::string_view kind) { return std::find(ALL.begin(), ALL.end(), kind) != ALL.end(); }
}  // namespace Kind

namespace {

// Python hashes equal numbers alike (1 == 1.0); so does this.
std::size_t hash_key(const common::Value& key) {
    if (key.is_number_float()) {
        const double d = key.get<double>();
        // A whole float takes the integer route, so 1.0 hashes as 1 does. The bound keeps the cast
        // within the range of long long, beyond which it would be undefined; fractions, infinities
        // and NaN use the double hash.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            return std::hash<long long>{}(static_cast<long long>(d));
        return std::hash<double>{}(d);
    }
    if (key.is_number_integer()) return std::hash<long long>{}(key.get<long long>());
    if (key.is_number_unsigned()) return std::hash<unsigned long long>{}(key.get<unsigned long long>());
    if (key.is_string()) return std::hash<std::string>{}(key.get_ref<const std::string&>());
    if (key.is_boolean()) return std::hash<long long>{}(key.get<bool>() ? 1 : 0);
    if (key.is_null()) return 0x9e3779b9u;
    std::size_t h = 0x345678u;
    // Arrays land here and mix in their items in order, nested arrays by recursion. Objects have
    // been turned away by check_hashable before hashing starts.
    for (const auto& item : key) h = h * 1000003u ^ hash_key(item);
    return h ^ key.size();
}

// Objects are mutable mappings and cannot be hashed; arrays are tuples of hashable values.
void check_hashable(const common::Value& key) {
    if (key.is_object()) throw TypeError("unhashable type: 'dict'");
    // The check goes down to any depth, so an object inside an inner array is refused too.
    if (key.is_array())
        for (const auto& item : key) check_hashable(item);
}

}  // namespace

std::string key_text(const common::Value& key) {
    // A text key on its own is returned bare, while texts inside an array go through
    // repr_detail::value.
    if (key.is_string()) return key.get<std::string>();
    if (key.is_array()) {
        // A tuple: "('a', 'b')", "('a',)", "()".
        std::string out = "(";
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (i) out += ", ";
            out += repr_detail::value(key[i]);
        }
        // The trailing comma marks a tuple of one item, as Python writes it.
        if (key.size() == 1) out += ",";
        return out + ")";
    }
    return repr_detail::value(key);
}

ErpRef::ErpRef(std::string erp, std::string kind, common::Value key)
    : erp_(std::move(erp)), kind_(std::move(kind)), key_(std::move(key)) {
    if (!Kind::is_kind(kind_)) throw ValueError("Unknown ErpRef kind " + repr_detail::text(kind_));
    check_hashable(key_);
    hash_ = std::hash<std::string>{}(erp_) * 31u + std::hash<std::string>{}(kind_);
    hash_ = hash_ * 1000003u ^ hash_key(key_);
}

std::string ErpRef::str() const { return erp_ + ":" + kind_ + ":" + key_text(key_); }

std::string ErpRef::repr() const {
    // key_text would return a text key bare, so only arrays use it here.
    const std::string key = key_.is_array() ? key_text(key_) : repr_detail::value(key_);
    return repr_detail::record("ErpRef", {{"erp", repr_detail::text(erp_)},
                                          {"kind", repr_detail::text(kind_)},
                                          {"key", key}});
}

common::Value ErpRef::to_value() const {
    common::Value out = common::Value::object();
    out["erp"] = erp_;
    out["kind"] = kind_;
    out["key"] = key_;
    return out;
}

ErpRef ErpRef::from_value(const common::Value& value) {
    // The tests run left to right, so a member is read only after contains has found it. Extra
    // members are ignored, and an unknown kind is left for the constructor to refuse.
    if (!value.is_object() || !value.contains("erp") || !value.contains("kind") ||
        !value.contains("key") || !value["erp"].is_string() || !value["kind"].is_string())
        throw ValueError("Not an ErpRef: " + repr_detail::value(value));
    return ErpRef(value["erp"].get<std::string>(), value["kind"].get<std::string>(), value["key"]);
}

bool operator==(const ErpRef& a, const ErpRef& b) {
    return a.hash_ == b.hash_ && a.erp_ == b.erp_ && a.kind_ == b.kind_ && a.key_ == b.key_;
}

}  // namespace vuvidevur::core
