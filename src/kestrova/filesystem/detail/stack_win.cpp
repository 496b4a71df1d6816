// Windows: the stack from CaptureStackBackTrace, names from the debug help library.
#include "kestrova/filesystem/detail/stack.h"

#include <windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>

#include <mutex>

#include "kestrova/filesystem/detail/win_text.h"


namespace kestrova::filesystem::detail {

namespace {

// The debug help library is not thread-safe: every call goes through this lock.
std::mutex& symbolMutex() {
    static std::mutex m;
    return m;
}

void initialiseSymbols() {
    static const bool ready = [] {
        ::SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
        return ::SymInitialize(::GetCurrentProcess(), nullptr, TRUE) != FALSE;
    }();
    (void)ready;
}

}  // namespace

std::vector<void*> captureStack(int maxFrames) {
    std::vector<void*> addresses(static_cast<size_t>(maxFrames));
    const USHORT n = ::CaptureStackBackTrace(0, static_cast<DWORD>(maxFrames), addresses.data(), nullptr);
    addresses.resize(n);
    return addresses;
}

CodeAddress describeAddress(void* address) {
    CodeAddress out;
    HMODULE module = nullptr;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<LPCWSTR>(address), &module)) {
        wchar_t path[MAX_PATH];
        const DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
        out.module = fromWide(std::wstring(path, n));
    }
    std::lock_guard lock(symbolMutex());
    initialiseSymbols();
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = MAX_SYM_NAME;
    DWORD64 displacement = 0;
    if (::SymFromAddr(::GetCurrentProcess(), reinterpret_cast<DWORD64>(address), &displacement, symbol)) {
        out.function = std::string(symbol->Name, symbol->NameLen);
    }
    return out;
}

std::string demangle(const char* name) {
    if (!name) return {};
    // Type names from typeid are readable already ("class ns::Name"): drop the keyword.
    std::string text(name);
    for (const char* keyword : {"class ", "struct "}) {
        if (text.rfind(keyword, 0) == 0) text.erase(0, std::char_traits<char>::length(keyword));
    }
    return text;
}

}  // namespace kestrova::filesystem::detail
