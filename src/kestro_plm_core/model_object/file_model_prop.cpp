#include "kestro_plm_core/model_object/file_model_prop.h"

#include "common/pycompat.h"

namespace kestro_plm_core::model_object {

FileModelProp::FileModelProp(std::string name_, Value value, std::optional<bool> readOnly_,
                             std::optional<cad::ValueType> valueType_)
    : name(std::move(name_)), _value(std::move(value)), readOnly(readOnly_), valueType(std::move(valueType_)) {}

const Value& FileModelProp::value() {
    if (valueType) _value = valueType->convert(_value);
    return _value;
}

void FileModelProp::setValue(const Value& value) { _value = valueType ? valueType->convert(value) : value; }

std::string FileModelProp::repr() const { return "Property " + name + " - " + common::pycompat::str(_value); }

}  // namespace kestro_plm_core::model_object
