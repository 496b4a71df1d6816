// The console that follows the log on Windows: PowerShell in a console window of its own.
#include <windows.h>

#include <string>

#include "kestro_plm_core/client_options.h"

namespace kestro_plm_core::client_options {

namespace {

std::wstring widen(const std::string& text) {
    // Empty text is answered here because MultiByteToWideChar treats a length of zero as an error.
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// One argument of a command line, quoted by the rules CommandLineToArgvW reads.
std::wstring quoteArgument(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Before a quote, n backslashes become 2n+1: the doubled ones read back as n and the
            // odd one escapes the quote, so \" goes out as \\\".
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

std::string startLogConsole(const std::string& commandText) {
    std::wstring line = L"powershell -NoProfile -NoExit -Command " + quoteArgument(widen(commandText));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                        &startup, &process)) {
        return "error " + std::to_string(GetLastError());
    }
    // Closing the handles leaves PowerShell running; the empty answer below says it was started,
    // not that its command succeeded.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

}  // namespace kestro_plm_core::client_options
