#pragma once
// The base of the system's own errors: an error that remembers where it was raised (the
// source file, function and line of the raise, and the chain of calls that led there), so that
// a failure written to the log as an HTML traceback shows its history.
//
// Errors raised while another was being handled are chained with std::throw_with_nested; the
// earlier error is the later one's context and stands first in its traceback.
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova::filesystem {

struct StackFrame {
    std::string filename;  // source file, or the program or library file when unknown
    std::string name;      // function
    int lineno = 0;        // 0 when unknown
    std::string line;      // the source text of that line, trimmed; empty when not at hand
};

class TracedError : public std::runtime_error {
public:
    explicit TracedError(const std::string& message, std::source_location where = std::source_location::current());

    // The calls that led to the raise, the outermost first and the raise itself last.
    std::vector<StackFrame> frames() const;

private:
    std::vector<void*> addresses_;
    std::source_location where_;
};

// A plain error of the file utilities, with the text the caller reads.
class FileUtilsError : public TracedError {
public:
    using TracedError::TracedError;
};

// The error's type name without its namespace ("FileUtilsError", "runtime_error"); for an
// error of embedded Python, Python's type name ("ValueError").
std::string exceptionTypeName(const std::exception& error);
// The error's text (for embedded Python, the exception's message).
std::string exceptionText(const std::exception& error);
// The error in its quoted form: type name and its text quoted, "FileUtilsError('no file')";
// for an error of embedded Python, repr() of the exception as Python writes it from its
// arguments ("KeyError('missing')", "SystemExit(3)", "ValueError()").
std::string exceptionRepr(const std::exception& error);
// The frames of an error's traceback: those it captured when raised, none for an error that
// carries none.
std::vector<StackFrame> exceptionFrames(const std::exception& error);
// The error as a plain text traceback: "Traceback (most recent call last):", one "  File ..."
// line (and its source line, when at hand) per frame it remembers, then "<kind>: <text>".
// Every line ends with a line break.
std::string plainTraceback(const std::exception& error);
// A log line of a failure "with its trace": the message, a line break, then the error's plain
// traceback, without the last line break.
std::string withTraceback(const std::string& message, const std::exception& error);

}  // namespace kestrova::filesystem
