#pragma once
// One CAD property of a document node: its name, its value as the CAD handed it over, the
// mapping's read-only flag and the mapping's value type.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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
    // The address mixed so that every bit of it moves the low bits: the copies lie a few dozen
    // bytes apart at addresses aligned alike, so the address itself (what std::hash answers)
    // would put most names of a map on a few places of its index.
    std::size_t hash() const {
        const std::uint64_t mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name_)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(mixed ^ (mixed >> 32));
    }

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
// The record to keep as the value `record` holds now (read through storedValue): the record
// itself where it may be shared (a later change goes through ownRecord, which leaves this one
// as it is), a copy of it otherwise.
PropPtr keptAsIs(const PropPtr& record);
// The value a CAD property of value type `type` (none: the value is kept as given) that holds
// `held` takes for the ERP's `value`, before its value type converts it. Odoo answers an empty
// field as false whatever the field's type (a text, a date, a selection, a many-to-one): in the
// CAD that is an empty property, never the word "False" the text conversion makes of it, which
// the file would then hold as the part's barcode or description. A false stays where it is a
// value: a yes/no property (a boolean field's value type, or one the CAD holds as yes or no) and
// a number (Odoo answers an empty number as 0, and a number property takes no text).
Value erpValueForCad(const Value& value, const cad::ValueType* type, const Value& held);

// CAD property name → plain value.
using ValueMap = cad::OrderedMap<PropName, Value, PropNameHash>;

// The name `text` and its value in `map`, looked for first at `index`: the lists of one CAD
// answer (a configuration's properties, the file's, an occurrence's) name the same properties
// in the same order, so the entry at the same place is nearly always the one, found by
// comparing the text alone; elsewhere the name is looked up. No value when the map has none.
template <class Map>
std::pair<PropName, const typename Map::value_type::second_type*> entryNamed(const Map& map, std::size_t index,
                                                                             const std::string& text) {
    if (index < map.size()) {
        const auto& entry = *(map.begin() + static_cast<std::ptrdiff_t>(index));
        if (entry.first.str() == text) return {entry.first, &entry.second};
    }
    PropName name(text);
    return {name, map.find(name)};
}

}  // namespace kestro_plm_core::model_object
