#pragma once
// One CAD property of a document node: its name, its value as the CAD handed it over, the
// mapping's read-only flag and the mapping's value type.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/value.h"
#include "kestro_plm_core/cad/ordered_map.h"
#include "kestro_plm_core/cad/value_type.h"

namespace kestro_plm_core::model_object {

using common::Value;

// A CAD property's name, held once for the process's life: the names are those of the CAD's
// properties and the mapping's fields, which repeat from document to document, and a
// structure holds thousands of records and maps of the same few dozen names. A name is a
// pointer to that one copy: two names are equal when they point to the same copy.
class PropName {
public:
    // The one copy of the text (made the first time the text is named).
    PropName(const std::string& name);  // NOLINT(google-explicit-constructor): a text names
    PropName(const char* name);         // NOLINT(google-explicit-constructor)
    const std::string& str() const { return *name_; }
    operator const std::string&() const { return *name_; }  // NOLINT(google-explicit-constructor)
    friend bool operator==(const PropName& a, const PropName& b) { return a.name_ == b.name_; }
    std::size_t hash() const { return std::hash<const std::string*>{}(name_); }

private:
    const std::string* name_;
};

struct PropNameHash {
    std::size_t operator()(const PropName& name) const { return name.hash(); }
};

class FileModelProp {
public:
    FileModelProp(PropName name, Value value, std::optional<bool> readOnly = false,
                  std::optional<cad::ValueType> valueType = std::nullopt);
    // With a value type held elsewhere (the mapping's own, shared by every record of the name).
    FileModelProp(PropName name, Value value, std::optional<bool> readOnly,
                  std::shared_ptr<const cad::ValueType> valueType);

    // Reading converts the stored value through the value type, keeps and answers it; the
    // conversion's error reaches the caller and leaves the stored value as it was.
    const Value& value();
    // The same, for the CAD file `file` the property was read from: a value the conversion
    // cannot take fails with a ValueConversionError that names the file, the property and the
    // value (a letter revision says that the ERP keeps revisions as whole numbers).
    const Value& valueOf(const std::string& file);
    // Stores the value converted through the value type (unchanged without one).
    void setValue(const Value& value);
    const Value& storedValue() const { return _value; }
    bool isReadOnly() const { return readOnly.value_or(false); }
    // "Property <name> - <stored value>".
    std::string repr() const;

    PropName name;
    Value _value;
    std::optional<bool> readOnly;  // none: the mapping says nothing
    std::shared_ptr<const cad::ValueType> valueType;  // none: the value is kept as given
};

using PropPtr = std::shared_ptr<FileModelProp>;
// CAD property name → record, in the order read. A record read once may be held by more than
// one map (a node's configuration and file records read from the same pair, an occurrence's
// relation record equal to its node's file record): it is changed only through ownRecord.
using PropMap = cad::OrderedMap<PropName, PropPtr, PropNameHash>;

// The record in `slot`, made the slot's own first when another map holds it too, so that a
// change made through it reaches no other holder.
FileModelProp& ownRecord(PropPtr& slot);
// Whether a record may be held by more than one map: its conversion is one of ours (a
// layer's operation may count or log its calls, so each holder keeps its own).
bool mayBeShared(const FileModelProp& record);
// CAD property name → plain value.
using ValueMap = cad::OrderedMap<PropName, Value, PropNameHash>;

}  // namespace kestro_plm_core::model_object
