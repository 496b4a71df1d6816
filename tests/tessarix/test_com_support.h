#pragma once
// Shared by the automation layer's tests.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tessarix/com/errors.h"
#include "tessarix/com/variant.h"

namespace com_test {

// The ComError a call fails with; a failed expectation (and an S_OK error) when it does not fail.
inline tessarix::com::ComError errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const tessarix::com::ComError& e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail";
    return tessarix::com::ComError(tessarix::com::S_OK);
}

// The error code of the ComError a call fails with.
inline tessarix::com::HResult hresultOf(const std::function<void()>& fn) { return errorOf(fn).hresult(); }

}  // namespace com_test

namespace tessarix::com {

// Failed expectations print values in their readable form ("VT_BSTR 'nut'").
inline void PrintTo(const Variant& value, std::ostream* out) { *out << value.repr(); }

}  // namespace tessarix::com
