// The Windows process, token, shell-window and process-creation calls of the tray's start.
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

#include "kestro_app_larkspan/application/platform_shell.h"

namespace kestro_app_larkspan::platform {

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

[[noreturn]] void failed(const char* call) {
    throw PlatformError(std::string(call) + " failed with error " + std::to_string(GetLastError()));
}

class WindowsShell : public Shell {
public:
    bool tokenElevated(std::optional<long> pid) override {
        HANDLE process = GetCurrentProcess();
        bool own = false;
        if (pid && *pid != 0) {
            process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(*pid));
            if (!process) failed("OpenProcess");
            own = true;
        }
        HANDLE token = nullptr;
        if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
            if (own) CloseHandle(process);
            failed("OpenProcessToken");
        }
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        const BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
        CloseHandle(token);
        if (own) CloseHandle(process);
        if (!ok) failed("GetTokenInformation");
        return elevation.TokenIsElevated != 0;
    }
    std::optional<long> shellWindowProcess() override {
        HWND window = GetShellWindow();
        if (!window) return std::nullopt;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        return static_cast<long>(pid);
    }
    std::string executablePath() override {
        std::vector<wchar_t> buffer(32768);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        return narrow(std::wstring(buffer.data(), length));
    }
    std::optional<std::string> environment(const std::string& name) override {
        const std::wstring wide = widen(name);
        const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        if (size == 0) return std::nullopt;
        std::vector<wchar_t> buffer(size);
        const DWORD length = GetEnvironmentVariableW(wide.c_str(), buffer.data(), size);
        return narrow(std::wstring(buffer.data(), length));
    }
    std::map<std::string, std::string> environmentCopy() override {
        std::map<std::string, std::string> out;
        LPWCH block = GetEnvironmentStringsW();
        for (LPWCH entry = block; entry && *entry; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            const auto at = text.find(L'=', 1);
            if (at != std::wstring::npos) out[narrow(text.substr(0, at))] = narrow(text.substr(at + 1));
        }
        if (block) FreeEnvironmentStringsW(block);
        return out;
    }
    void startDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment) override {
        std::wstring command = L"\"" + widen(program) + L"\"";
        for (const auto& argument : arguments) command += L" \"" + widen(argument) + L"\"";
        std::wstring block;
        for (const auto& [name, value] : environment) block += widen(name) + L"=" + widen(value) + L'\0';
        block += L'\0';
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::vector<wchar_t> line(command.begin(), command.end());
        line.push_back(L'\0');
        if (!CreateProcessW(widen(program).c_str(), line.data(), nullptr, nullptr, FALSE,
                            CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info))
            failed("CreateProcessW");
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

}  // namespace

std::shared_ptr<Shell> makePlatformShell() { return std::make_shared<WindowsShell>(); }

}  // namespace kestro_app_larkspan::platform
#endif
