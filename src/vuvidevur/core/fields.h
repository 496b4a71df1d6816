#pragma once
// Logical field names and the per-kind map from them to one ERP's own (native) names.
//
// The client's property dictionaries carry native names; the client asks the field map for
// the native name of a logical one instead of spelling it. Names a map does not know pass
// through unchanged in both directions.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value.h"

namespace vuvidevur::core {

namespace Field {
inline constexpr char DOCUMENT_CODE[] = "document_code";
inline constexpr char DOCUMENT_REVISION[] = "document_revision";
inline constexpr char DOCUMENT_FILE_NAME[] = "document_file_name";
inline constexpr char DOCUMENT_TYPE[] = "document_type";
inline constexpr char PRODUCT_CODE[] = "product_code";
inline constexpr char PRODUCT_DEFAULT_CODE[] = "product_default_code";
inline constexpr char PRODUCT_REVISION[] = "product_revision";
inline constexpr char PRODUCT_NAME[] = "product_name";
inline constexpr char PRODUCT_QTY[] = "product_qty";
inline constexpr char PRODUCT_PREVIEW[] = "product_preview";
inline constexpr std::array<std::string_view, 10> ALL{
    DOCUMENT_CODE, DOCUMENT_REVISION, DOCUMENT_FILE_NAME, DOCUMENT_TYPE, PRODUCT_CODE,
    PRODUCT_DEFAULT_CODE, PRODUCT_REVISION, PRODUCT_NAME, PRODUCT_QTY, PRODUCT_PREVIEW};
// Whether a name is one of the logical names (else it is taken as a native one).
bool is_logical(std::string_view name);
}  // namespace Field

// Logical name to native name, in declaration order.
using FieldNames = std::vector<std::pair<std::string, std::string>>;
// Kind to its names, in declaration order.
using FieldsByKind = std::vector<std::pair<std::string, FieldNames>>;

// An immutable map; copies share their tables.
class FieldMap {
public:
    FieldMap();  // the empty map
    explicit FieldMap(const FieldsByKind& by_kind);
    // From a JSON object kind -> {logical: native}; raises TypeError for any other shape.
    static FieldMap from_value(const common::Value& by_kind);

    // The native name of `logical` for `kind`; `logical` itself when unknown.
    std::string native(const std::string& kind, const std::string& logical) const;
    // The logical name of `native` for `kind` (the first declared); `native` when unknown.
    std::string logical(const std::string& kind, const std::string& native) const;
    // New objects with every key translated, values and order kept; the later of two keys
    // that translate to one name gives the value.
    common::Value to_native(const std::string& kind, const common::Value& values) const;
    common::Value to_logical(const std::string& kind, const common::Value& values) const;

    FieldsByKind as_dict() const;
    common::Value as_value() const;

    // The overrides laid over this map. None or empty answers this very map (sharing its
    // tables, see identical()); otherwise a new map, this one unchanged.
    FieldMap merged(const std::optional<FieldsByKind>& overrides) const;
    FieldMap merged_value(const common::Value& overrides) const;

    // Whether both share the same tables (the "same object").
    bool identical(const FieldMap& other) const { return tables_ == other.tables_; }

    // "FieldMap({'bom_line': {'product_qty': 'product_qty'}})".
    std::string repr() const;

    // Equal when the two-level mappings are equal, declaration order aside.
    friend bool operator==(const FieldMap& a, const FieldMap& b);

    struct Tables;  // opaque

private:
    std::shared_ptr<const Tables> tables_;
};

}  // namespace vuvidevur::core
