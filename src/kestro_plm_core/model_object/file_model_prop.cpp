#include "kestro_plm_core/model_object/file_model_prop.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "common/pycompat.h"

namespace kestro_plm_core::model_object {

namespace {

// A quick sign of a name for the thread's table, made eight characters at a time (the names of
// a CAD's properties are long and share long beginnings and ends). Names that share a sign only
// take each other's place; a name is always compared whole.
std::size_t signOf(const std::string& name) {
    constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15ULL;
    const char* at = name.data();
    std::size_t left = name.size();
    std::uint64_t sign = left * MIX;
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, 8);
        sign = (sign ^ word) * MIX;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        sign = (sign ^ word) * MIX;
    }
    // The high bits make the place in the table: every character has moved them.
    return static_cast<std::size_t>((sign ^ (sign >> 29)) * MIX);
}

const std::string* sharedName(const std::string& name) {
    // A structure names the same few hundred properties at every record of every document: a
    // name this thread met before is answered from its own small table, without the lock and
    // the search of the set every thread shares. A sign has two places, so that two names
    // used turn about never push each other out. The copies in the set live as long as the
    // process, so the table's pointers never dangle.
    struct Met {
        std::size_t sign = 0;
        const std::string* name = nullptr;
    };
    constexpr int PLACE_BITS = 10;
    thread_local std::array<Met, std::size_t{1} << PLACE_BITS> met{};
    const std::size_t sign = signOf(name);
    const std::size_t place = sign >> (64 - PLACE_BITS);
    for (const std::size_t at : {place, place ^ 1}) {
        const Met& slot = met[at];
        if (slot.name && slot.sign == sign && *slot.name == name) return slot.name;
    }
    static std::mutex lock;
    static auto* names = new std::unordered_set<std::string>();
    const std::string* held = nullptr;
    {
        std::lock_guard guard(lock);
        held = &*names->insert(name).first;
    }
    met[met[place].name && !met[place ^ 1].name ? place ^ 1 : place] = {sign, held};
    return held;
}

}  // namespace

PropName::PropName(const std::string& name) : name_(sharedName(name)) {}

PropName::PropName(const char* name) : name_(sharedName(name)) {}

FileModelProp::FileModelProp(PropName name_, Value value, std::optional<bool> readOnly_,
                             std::optional<cad::ValueType> valueType_)
    : name(name_),
      _value(std::move(value)),
      readOnly(readOnly_),
      valueType(valueType_ ? std::make_shared<const cad::ValueType>(std::move(*valueType_)) : nullptr) {}

FileModelProp::FileModelProp(PropName name_, Value value, std::optional<bool> readOnly_,
                             std::shared_ptr<const cad::ValueType> valueType_)
    : name(name_), _value(std::move(value)), readOnly(readOnly_), valueType(std::move(valueType_)) {}

const Value& FileModelProp::value() {
    if (valueType) _value = valueType->convert(_value);
    return _value;
}

const Value& FileModelProp::valueOf(const std::string& file) {
    try {
        return value();
    } catch (const cad::ValueConversionError& error) {
        namespace pyc = common::pycompat;
        const std::string where = (file.empty() ? std::string("A document") : file) + ": ";
        const std::string held = pyc::repr(_value);
        switch (valueType->kind()) {
        case cad::ValueType::Kind::Revision:
            throw cad::ValueConversionError(where + "the revision " + held + " of the CAD property " + pyc::repr(name.str()) +
                                            " is not a whole number, and the ERP keeps revisions as whole numbers "
                                            "(0, 1, 2 ...). Change the revision in the CAD, or give the mapping a "
                                            "conversion of its own for it.");
        case cad::ValueType::Kind::Integer:
            throw cad::ValueConversionError(where + "the CAD property " + pyc::repr(name.str()) + " holds " + held +
                                            ", which is not a whole number as its mapping asks.");
        case cad::ValueType::Kind::Float:
            throw cad::ValueConversionError(where + "the CAD property " + pyc::repr(name.str()) + " holds " + held +
                                            ", which is not a number as its mapping asks.");
        default:
            throw cad::ValueConversionError(where + "the CAD property " + pyc::repr(name.str()) + " holds " + held +
                                            ", which its mapping's conversion " + pyc::repr(valueType->name()) +
                                            " refuses: " + error.what());
        }
    }
}

void FileModelProp::setValue(const Value& value) { _value = valueType ? valueType->convert(value) : value; }

Value erpValueForCad(const Value& value, const cad::ValueType* type, const Value& held) {
    if (!value.is_boolean() || value.get<bool>()) return value;
    if (type) {
        switch (type->kind()) {
        case cad::ValueType::Kind::Boolean:
        case cad::ValueType::Kind::Integer:
        case cad::ValueType::Kind::Float:
        case cad::ValueType::Kind::Revision: return value;
        case cad::ValueType::Kind::Text:
        case cad::ValueType::Kind::Function: return "";
        }
    }
    return held.is_boolean() || held.is_number() ? value : Value("");
}

FileModelProp& ownRecord(PropPtr& slot) {
    if (slot.use_count() > 1) slot = std::make_shared<FileModelProp>(*slot);
    return *slot;
}

bool mayBeShared(const FileModelProp& record) {
    return !record.valueType || record.valueType->kind() != cad::ValueType::Kind::Function;
}

PropPtr keptAsIs(const PropPtr& record) { return mayBeShared(*record) ? record : std::make_shared<FileModelProp>(*record); }

std::string FileModelProp::repr() const { return "Property " + name.str() + " - " + common::pycompat::str(_value); }

}  // namespace kestro_plm_core::model_object
