// Windows: processes through the Tool Help snapshot and process handles, the shell's open
// verb, the explorer, and the user's UI language.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <system_error>

#include "kestrova/filesystem/detail/win_text.h"
#include "kestrova/filesystem/platform_processes.h"
#include "kestrova/filesystem/platform_shell.h"


namespace kestrova::filesystem {

namespace {

using detail::fromWide;
using detail::toWide;

[[noreturn]] void throwLastError(const std::string& what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ && h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// The creation time of a process (100-ns steps since 1601), 0 when it cannot be read.
std::uint64_t creationTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

bool stillActive(HANDLE process) {
    DWORD code = 0;
    return ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
           ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring quoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
        } else if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
            out += L'"';
            backslashes = 0;
        } else {
            out.append(backslashes, L'\\');
            out += c;
            backslashes = 0;
        }
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

class WindowsProcesses : public PlatformProcesses {
public:
    ProcessHandle startDetached(const std::string& program, const std::vector<std::string>& arguments) override {
        const std::wstring exe = toWide(program);
        std::wstring commandLine = quoteArgument(exe);
        for (const auto& a : arguments) commandLine += L" " + quoteArgument(toWide(a));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                              DETACHED_PROCESS, nullptr, nullptr, &startup, &info)) {
            throwLastError(program);
        }
        Handle process(info.hProcess);
        Handle thread(info.hThread);
        return {static_cast<std::int64_t>(info.dwProcessId), creationTime(info.hProcess)};
    }

    std::vector<ProcessHandle> list() override {
        std::vector<ProcessHandle> out;
        Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) throwLastError("CreateToolhelp32Snapshot");
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL ok = ::Process32FirstW(snapshot.get(), &entry); ok; ok = ::Process32NextW(snapshot.get(), &entry)) {
            Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
            const std::uint64_t started = process ? creationTime(process.get()) : 0;
            out.push_back({static_cast<std::int64_t>(entry.th32ProcessID), started});
        }
        return out;
    }

    bool isRunning(const ProcessHandle& p) override {
        Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(p.pid)));
        return process && stillActive(process.get()) && creationTime(process.get()) == p.startTime;
    }

    void kill(const ProcessHandle& p) override {
        Handle process(::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                     static_cast<DWORD>(p.pid)));
        if (!process) throwLastError("OpenProcess " + std::to_string(p.pid));
        // The handle is checked against the start time, so a reused id is never terminated.
        if (creationTime(process.get()) != p.startTime) {
            throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category(), "process " + std::to_string(p.pid));
        }
        if (!::TerminateProcess(process.get(), 1)) throwLastError("TerminateProcess " + std::to_string(p.pid));
        ::WaitForSingleObject(process.get(), 5000);
    }

};

class WindowsShell : public PlatformShell {
public:
    void openWithDefaultProgram(const std::string& path) override {
        const std::wstring file = toWide(path);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = nullptr;  // the default verb of the file's type
        info.lpFile = file.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!::ShellExecuteExW(&info)) throwLastError(path);
    }

    void showFolder(const std::string& folder) override {
        std::wstring path = toWide(folder);
        for (auto& c : path) {
            if (c == L'/') c = L'\\';
        }
        wchar_t windows[MAX_PATH];
        const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
        const std::wstring explorer = std::wstring(windows, n) + L"\\explorer.exe";
        std::wstring commandLine = quoteArgument(explorer) + L" " + quoteArgument(path);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(explorer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info)) {
            throwLastError("explorer " + folder);
        }
        Handle process(info.hProcess);
        Handle thread(info.hThread);
        ::WaitForSingleObject(process.get(), INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.get(), &code);
        // The explorer answers 1 when it hands the window to a running explorer.
        if (code != 0 && code != 1) {
            throw std::runtime_error("explorer " + folder + " ended with status " + std::to_string(code));
        }
    }
};

}  // namespace

std::shared_ptr<PlatformProcesses> PlatformProcesses::makePlatform() { return std::make_shared<WindowsProcesses>(); }

std::shared_ptr<PlatformShell> PlatformShell::makePlatform() { return std::make_shared<WindowsShell>(); }

std::string executablePath() {
    std::wstring buffer(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return fromWide(buffer);
}

std::string commandLineProgram() {
    const std::vector<std::string> arguments = commandLineArguments();
    return arguments.empty() ? std::string() : arguments.front();
}

std::vector<std::string> commandLineArguments() {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv) return {};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(fromWide(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

// Below the client's own threads, not idle: Windows lets an idle thread starve for seconds on a busy
// machine.
void runWhenIdle() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

std::string uiLanguage(const EnvironmentLookup&) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    const LANGID language = ::GetUserDefaultUILanguage();
    if (::LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return "en_US";
    std::string text = fromWide(name);
    for (char& c : text) {
        if (c == '-') c = '_';
    }
    return text;
}

}  // namespace kestrova::filesystem
