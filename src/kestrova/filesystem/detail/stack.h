#pragma once
// The call stack of the running thread, for the tracebacks of our errors.
#include <string>
#include <vector>

namespace kestrova::filesystem::detail {

struct CodeAddress {
    std::string module;    // the program or library file holding the code
    std::string function;  // the function's name, demangled; empty when unknown
};

// Return addresses of the calling thread's stack, the innermost first.
std::vector<void*> captureStack(int maxFrames);
CodeAddress describeAddress(void* address);
// A C++ type or symbol name as written in the source.
std::string demangle(const char* name);

}  // namespace kestrova::filesystem::detail
