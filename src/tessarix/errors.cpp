#include "tessarix/errors.h"

#include "common/pycompat.h"
#include "tessarix/com/errors.h"

namespace tessarix {

std::string errorRepr(const std::exception& error) {
    const std::string text = common::pycompat::repr(std::string_view(error.what()));
    if (dynamic_cast<const com::ComError*>(&error)) return std::string("com_error") + error.what();
    if (dynamic_cast<const CadValidationError*>(&error)) return "CadValidationError(" + text + ")";
    if (dynamic_cast<const NotImplementedError*>(&error)) return "NotImplementedError(" + text + ")";
    if (dynamic_cast<const AttributeError*>(&error)) return "AttributeError(" + text + ")";
    if (dynamic_cast<const TypeError*>(&error)) return "TypeError(" + text + ")";
    if (dynamic_cast<const ValueError*>(&error)) return "ValueError(" + text + ")";
    if (dynamic_cast<const ModuleNotFoundError*>(&error)) return "ModuleNotFoundError(" + text + ")";
    if (dynamic_cast<const CadError*>(&error)) return "CadError(" + text + ")";
    return "Exception(" + text + ")";
}

}  // namespace tessarix
