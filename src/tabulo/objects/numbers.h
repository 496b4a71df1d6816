#pragma once
// Number conversions and the row layout shared by the integer and float fields.
#include <cstdint>

#include "common/value.h"

class QWidget;

namespace tabulo::objects {

class OdooFieldTemplate;

// A value from the ERP as a whole number: false, none, zero and empty text are 0; a float is
// cut toward zero; text must hold a whole number. Throws std::invalid_argument otherwise.
int64_t numberAsInteger(const common::Value& value);
// As a float: text must hold a number. Throws std::invalid_argument otherwise.
double numberAsFloat(const common::Value& value);
// Label (already in the row), input, an expanding spacer, the translate button.
void addNumberRow(OdooFieldTemplate* field, QWidget* input);

}  // namespace tabulo::objects
