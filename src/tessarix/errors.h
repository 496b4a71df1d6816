#pragma once
// The error families of the CAD layer. A CAD call fails with a plain error whose text is
// shown to the user unchanged; the other kinds tell apart what the caller may test for.
#include <stdexcept>
#include <exception>
#include <string>

namespace tessarix {

// A plain error of the CAD layer ("Unsupported Cad System 'creo' ", "Cannot start CAD ...").
class CadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A CAD package or an own CAD adapter that fails its contract; stops the application's start.
class CadValidationError : public CadError {
public:
    using CadError::CadError;
};

// An operation the integration's CAD does not support; the text names the operation.
class NotImplementedError : public CadError {
public:
    using CadError::CadError;
};

// A member looked up by name that the integration does not offer.
class AttributeError : public CadError {
public:
    using CadError::CadError;
};

// Arguments that do not fit an operation, or a value the JSON form has no place for.
class TypeError : public CadError {
public:
    using CadError::CadError;
};

// A text that is not what it must be (JSON, an ISO 8601 date-time).
class ValueError : public CadError {
public:
    using CadError::CadError;
};

// A module (a CAD package or its layer) that cannot be found.
class ModuleNotFoundError : public CadError {
public:
    ModuleNotFoundError(std::string moduleName)
        : CadError("No module named '" + moduleName + "'"), name(std::move(moduleName)) {}
    std::string name;
};

}  // namespace tessarix

namespace tessarix {
// The printable form of an error in log lines: "CadError('text')", a COM error as its
// code and texts.
std::string errorRepr(const std::exception& error);
}  // namespace tessarix
