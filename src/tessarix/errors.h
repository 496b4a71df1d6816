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

// A CAD that went away under a call: the program was closed (or its process ended), so the
// objects the call reached answer nothing any more. Its text tells the user so in words.
class CadClosedError : public CadError {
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
// Whether a failed automation call reached an object of a program that has gone: the object
// disconnected from its clients (RPC_E_DISCONNECTED), its RPC server unavailable, or the server
// died (RPC_E_SERVER_DIED).
bool isProgramGone(const std::exception& error);
// The CAD's own name, as its maker writes it, by an integration's name ("inventor", or an
// adapter's "inventorplm"): "Inventor", "Solid Edge", "SolidWorks"; "" for another.
std::string cadOwnName(const std::string& integrationName);
// The words of a CAD closed under a command, by the integration's name ("inventor", or an
// adapter's "inventorplm"): "Inventor
// was closed, or no longer answers: open it again and try again."
std::string cadClosedWords(const std::string& integrationName);
}  // namespace tessarix
