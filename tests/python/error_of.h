#pragma once
// The PythonError a piece of code raises; a test failure when it raises none.
#include <gtest/gtest.h>

#include <functional>

#include "python/errors.h"

inline python::PythonError errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const python::PythonError& e) {
        return e;
    }
    ADD_FAILURE() << "no PythonError";
    return python::PythonError("", "", "", {});
}
