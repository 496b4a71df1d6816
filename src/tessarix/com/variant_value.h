#pragma once
// Automation values to and from the JSON value that crosses the CAD layer.
#include "common/value.h"
#include "tessarix/com/variant.h"

namespace tessarix::com {

// Empty and null become null, numbers and booleans themselves, texts texts, a date the
// object {"_isoformat": "YYYY-MM-DDTHH:MM:SS[.ffffff]"}, an error code its number, an array
// a list (several dimensions: lists of lists, the first index outermost), a holder what it
// holds. An object has no such form: ComError DISP_E_TYPEMISMATCH.
common::Value toValue(const Variant& variant);
// The same, taking over the text of a temporary answer rather than copying it.
common::Value toValue(Variant&& variant);

// Null becomes VT_NULL, a boolean VT_BOOL, a whole number VT_I4 when it fits (else VT_I8),
// a floating number VT_R8, a text VT_BSTR, {"_isoformat": ...} a date, a list a
// one-dimensional VT_ARRAY | VT_VARIANT. Any other object: ComError DISP_E_TYPEMISMATCH.
Variant fromValue(const common::Value& value);

}  // namespace tessarix::com
