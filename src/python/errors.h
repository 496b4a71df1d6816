#pragma once
// A Python exception brought to C++: its type, its text and where it happened.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace python {

// One line of a Python traceback.
struct TracebackFrame {
    std::string filename;  // the code's label or file path ("<string>" for unnamed code)
    std::string name;      // function name ("<module>" for module level)
    int lineno = 0;
    std::string line;      // the source line without its indentation, empty when unknown
};

// A Python exception; what() reads "<Type>: <message>", or "<Type>" when the message is empty.
class PythonError : public std::runtime_error {
public:
    PythonError(std::string type, std::string message, std::string traceback, std::vector<TracebackFrame> frames,
                std::string repr = {}, std::shared_ptr<const PythonError> context = nullptr);

    // The exception class's name without its module, e.g. "ZeroDivisionError".
    const std::string& type() const { return type_; }
    // str(exc).
    const std::string& message() const { return message_; }
    // The whole text traceback.format_exception gives ("Traceback (most recent call last):" ...).
    const std::string& traceback() const { return traceback_; }
    // The frames of the traceback, outermost first; for a SyntaxError the last frame is the
    // place of the error in the compiled text.
    const std::vector<TracebackFrame>& frames() const { return frames_; }
    // repr(exc), as Python writes it from the exception's arguments ("KeyError('missing')",
    // "SystemExit(3)"); empty when unknown.
    const std::string& repr() const { return repr_; }
    // The error this one was raised from or while handling (__cause__, else __context__ unless
    // suppressed); none at the start of the chain.
    const std::shared_ptr<const PythonError>& context() const { return context_; }

private:
    std::string type_;
    std::string message_;
    std::string traceback_;
    std::vector<TracebackFrame> frames_;
    std::string repr_;
    std::shared_ptr<const PythonError> context_;
};

}  // namespace python
