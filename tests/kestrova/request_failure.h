#pragma once
// What a request raises, for the tests of the HTTP client's failures.
#include <exception>

#include "kestrova/web/http.h"

namespace kestrova::testing {

// The error a request raised through a session of its own, or null when it went through.
inline std::exception_ptr failureOf(const web::Request& request) {
    web::Session session;
    try {
        session.send(request);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace kestrova::testing
