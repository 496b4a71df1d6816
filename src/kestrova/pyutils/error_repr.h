#pragma once
// The error being handled, in the quoted form Python's %r gives it: its kind and its text,
// "runtime_error('window gone')". For use inside a catch block only.
#include <exception>
#include <string>

#include "kestrova/filesystem/traced_error.h"

namespace kestrova::pyutils {

inline std::string currentErrorRepr() {
    try {
        throw;
    } catch (const std::exception& e) {
        return filesystem::exceptionRepr(e);
    } catch (...) {
        return "Exception('unknown error')";
    }
}

}  // namespace kestrova::pyutils
