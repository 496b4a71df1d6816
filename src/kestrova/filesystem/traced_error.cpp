#include "kestrova/filesystem/traced_error.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "common/pycompat.h"
#include "kestrova/filesystem/detail/stack.h"
#include "python/errors.h"

namespace kestrova::filesystem {

namespace {

constexpr int kMaxFrames = 64;

std::string trim(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// The text of one line of a source file, trimmed; empty when the file is not at hand.
std::string sourceLine(const std::string& file, int lineno) {
    if (lineno <= 0) return {};
    std::ifstream in(file);
    std::string line;
    for (int i = 0; i < lineno && std::getline(in, line); ++i) {
    }
    return in ? trim(line) : std::string();
}

// A cached compile may name its source relative to the build folder (the compiler cache's
// base folder makes paths relative, so that other folders of the same sources share its
// objects): such a name is read from the build folder, where the compiler saw it.
std::string tracedSourceFileName(const char* compiled) {
    const std::filesystem::path name(compiled);
#ifdef KESTROVA_BUILD_DIR
    if (name.is_relative()) return (std::filesystem::path(KESTROVA_BUILD_DIR) / name).lexically_normal().string();
#endif
    return name.string();
}

// "void ns::f(int)" -> "ns::f"
std::string qualifiedName(const std::string& signature) {
    std::string s = signature.substr(0, signature.find('('));
    const size_t space = s.rfind(' ');
    return space == std::string::npos ? s : s.substr(space + 1);
}

// The last component of a C++ name, template arguments kept: "a::b<c::d>" -> "b<c::d>".
std::string lastComponent(const std::string& name) {
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        else if (name[i] == '>') --depth;
        else if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
    }
    return name.substr(start);
}

// "a::B::B(int)": the constructor of the error being made, or of one of its bases.
bool isConstructor(const std::string& signature) {
    const std::string q = qualifiedName(signature);
    const size_t last = q.rfind("::");
    if (last == std::string::npos) return false;
    const size_t before = q.rfind("::", last - 1);
    const std::string cls = q.substr(before == std::string::npos ? 0 : before + 2,
                                     last - (before == std::string::npos ? 0 : before + 2));
    return cls == q.substr(last + 2);
}

}  // namespace

TracedError::TracedError(const std::string& message, std::source_location where)
    : std::runtime_error(message), where_(where) {
    addresses_ = detail::captureStack(kMaxFrames);
}

std::vector<StackFrame> TracedError::frames() const {
    std::vector<StackFrame> inner;  // innermost first
    const std::string raiser = qualifiedName(where_.function_name());
    bool pastConstructor = false;
    bool raiserSeen = false;
    for (void* address : addresses_) {
        const detail::CodeAddress described = detail::describeAddress(address);
        const std::string& name = described.function;
        const std::string& module = described.module;
        if (!pastConstructor) {
            // Frames of the capture itself come first.
            if (name.empty() || isConstructor(name) || name.find("captureStack") != std::string::npos) continue;
            pastConstructor = true;
        }
        if (!raiserSeen) {
            raiserSeen = true;
            // The raising function is told from its source location below.
            if (!raiser.empty() && name.rfind(raiser, 0) == 0) continue;
        }
        StackFrame frame;
        frame.filename = module;
        frame.name = name.empty() ? "??" : name.substr(0, name.find('('));
        inner.push_back(std::move(frame));
        if (inner.back().name == "main") break;
    }
    std::vector<StackFrame> out(inner.rbegin(), inner.rend());
    StackFrame raise;
    raise.filename = tracedSourceFileName(where_.file_name());
    raise.name = qualifiedName(where_.function_name());
    raise.lineno = static_cast<int>(where_.line());
    raise.line = sourceLine(raise.filename, raise.lineno);
    out.push_back(std::move(raise));
    return out;
}

std::string exceptionTypeName(const std::exception& error) {
    if (const auto* py = dynamic_cast<const python::PythonError*>(&error)) return py->type();
    std::string name = detail::demangle(typeid(error).name());
    // std::throw_with_nested wraps the thrown type.
    const std::string wrapper = "std::_Nested_exception<";
    if (name.rfind(wrapper, 0) == 0 && name.back() == '>') {
        name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
    }
    return lastComponent(name);
}

std::string exceptionText(const std::exception& error) {
    if (const auto* py = dynamic_cast<const python::PythonError*>(&error)) return py->message();
    return error.what();
}

namespace {

// The OSError subclass Python raises for an errno, as its constructor picks it.
const char* pythonOsErrorClass(int code) {
    switch (code) {
    case EPERM:
    case EACCES: return "PermissionError";
    case ENOENT: return "FileNotFoundError";
    case EEXIST: return "FileExistsError";
    case EISDIR: return "IsADirectoryError";
    case ENOTDIR: return "NotADirectoryError";
    case EINTR: return "InterruptedError";
    case ECHILD: return "ChildProcessError";
    case ESRCH: return "ProcessLookupError";
    case ETIMEDOUT: return "TimeoutError";
    case EPIPE: return "BrokenPipeError";
    case ECONNABORTED: return "ConnectionAbortedError";
    case ECONNREFUSED: return "ConnectionRefusedError";
    case ECONNRESET: return "ConnectionResetError";
    case EAGAIN:
    case EALREADY:
    case EINPROGRESS: return "BlockingIOError";
    default: return "OSError";
    }
}

}  // namespace

std::string exceptionRepr(const std::exception& error) {
    // Python writes its errors from their arguments: KeyError('missing'), SystemExit(3).
    if (const auto* py = dynamic_cast<const python::PythonError*>(&error); py && !py->repr().empty()) {
        return py->repr();
    }
    // A system error reads as the OSError Python raises for it: its class from the errno and
    // its arguments (errno, strerror), never the path, e.g. PermissionError(1, 'Operation not permitted').
    if (const auto* sys = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_condition condition = sys->code().default_error_condition();
        if (condition.category() == std::generic_category() && condition.value() != 0) {
            const int code = condition.value();
            return std::string(pythonOsErrorClass(code)) + "(" + std::to_string(code) + ", " +
                   common::pycompat::repr(std::generic_category().message(code)) + ")";
        }
    }
    return exceptionTypeName(error) + "(" + common::pycompat::repr(exceptionText(error)) + ")";
}

std::vector<StackFrame> exceptionFrames(const std::exception& error) {
    if (const auto* traced = dynamic_cast<const TracedError*>(&error)) return traced->frames();
    if (const auto* py = dynamic_cast<const python::PythonError*>(&error)) {
        std::vector<StackFrame> frames;
        for (const auto& f : py->frames()) frames.push_back({f.filename, f.name, f.lineno, f.line});
        return frames;
    }
    return {};
}

std::string plainTraceback(const std::exception& error) {
    std::string text = "Traceback (most recent call last):\n";
    for (const StackFrame& frame : exceptionFrames(error)) {
        text += "  File \"" + frame.filename + "\", line " + std::to_string(frame.lineno) + ", in " + frame.name + "\n";
        if (!frame.line.empty()) text += "    " + frame.line + "\n";
    }
    return text + exceptionTypeName(error) + ": " + exceptionText(error) + "\n";
}

std::string withTraceback(const std::string& message, const std::exception& error) {
    std::string text = message + "\n" + plainTraceback(error);
    text.pop_back();
    return text;
}

}  // namespace kestrova::filesystem
