// The process functions of Windows.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "tessarix/bridge/process.h"

namespace tessarix::bridge {

long long currentProcessId() { return static_cast<long long>(::GetCurrentProcessId()); }

void terminateCurrentProcess() {
    HANDLE handle = ::OpenProcess(PROCESS_TERMINATE, FALSE, ::GetCurrentProcessId());
    if (!handle) throw std::runtime_error("OpenProcess failed with error " + std::to_string(::GetLastError()));
    const BOOL ended = ::TerminateProcess(handle, 0);
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (!ended) throw std::runtime_error("TerminateProcess failed with error " + std::to_string(error));
}

}  // namespace tessarix::bridge
