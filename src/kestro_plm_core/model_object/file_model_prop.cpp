#include "kestro_plm_core/model_object/file_model_prop.h"

#include <mutex>
#include <unordered_set>

#include "common/pycompat.h"

namespace kestro_plm_core::model_object {

namespace {

const std::string* sharedName(const std::string& name) {
    static std::mutex lock;
    static auto* names = new std::unordered_set<std::string>();
    std::lock_guard guard(lock);
    return &*names->insert(name).first;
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

FileModelProp& ownRecord(PropPtr& slot) {
    if (slot.use_count() > 1) slot = std::make_shared<FileModelProp>(*slot);
    return *slot;
}

bool mayBeShared(const FileModelProp& record) {
    return !record.valueType || record.valueType->kind() != cad::ValueType::Kind::Function;
}

std::string FileModelProp::repr() const { return "Property " + name.str() + " - " + common::pycompat::str(_value); }

}  // namespace kestro_plm_core::model_object
