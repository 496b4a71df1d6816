#pragma once
// The one family of failures an ERP backend lets out of a contract operation.
//
// The client catches ErpError (or one of its kinds) and never the errors of an ERP's own
// client library: each backend converts its library's failures at the boundary of every
// contract operation. A backend that converts a failure keeps it as the cause by throwing
// inside its catch block with std::throw_with_nested(ErpServerError(...)); a handler of
// ErpServerError still catches it, and std::rethrow_if_nested reaches the converted failure.
//
// Wrong use of the layer by a caller (an argument of the wrong kind, a name not registered,
// a configuration naming no ERP) is not an ErpError: it raises ValueError, TypeError or
// LookupError below, each with the text the layer documents.
#include <stdexcept>
#include <string>
#include <utility>

namespace vuvidevur::core {

class ErpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The ERP cannot be reached, or the login was refused.
class ErpConnectionError : public ErpError {
public:
    using ErpError::ErpError;
};

// The ERP answered with an error, or refused what was asked.
class ErpServerError : public ErpError {
public:
    using ErpError::ErpError;
};

// The backend does not implement this facet or operation, or the server is too old for it.
class ErpNotSupported : public ErpError {
public:
    // A capability the backend lacks, or an operation its server is too old for.
    using ErpError::ErpError;
    // An operation the backend does not implement: `operation`, which the text names.
    ErpNotSupported(const std::string& what, std::string operation)
        : ErpError(what), operation_(std::move(operation)) {}

    // The operation the backend does not implement; "" when the error is of a capability the
    // backend lacks or of a server too old for an operation it implements. A caller that can do
    // without the operation asks this, never the error's text.
    const std::string& operation() const { return operation_; }

private:
    std::string operation_;
};

// A backend (or its user-interface class) fails the contract or the application's needs.
class ErpValidationError : public ErpError {
public:
    using ErpError::ErpError;
};

// Caller errors, distinct from the ErpError family.
class ValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class TypeError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class LookupError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

}  // namespace vuvidevur::core
