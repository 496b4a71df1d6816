// Windows: SetFileTime on a handle opened for its attributes (folders need backup semantics).
#include "kestrova/filesystem/detail/file_stamp.h"

#include <windows.h>

#include <system_error>

namespace kestrova::filesystem::detail {

void setAccessAndModificationTime(const std::filesystem::path& path, std::int64_t micros) {
    // FILETIME counts 100-nanosecond steps since 1601-01-01 UTC.
    constexpr std::int64_t kEpochDifference = 116444736000000000LL;
    const std::int64_t ticks = micros * 10 + kEpochDifference;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw std::filesystem::filesystem_error("cannot set the file times", path,
                                                std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
    }
    const BOOL ok = ::SetFileTime(h, nullptr, &ft, &ft);
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (!ok) {
        throw std::filesystem::filesystem_error("cannot set the file times", path,
                                                std::error_code(static_cast<int>(error), std::system_category()));
    }
}

}  // namespace kestrova::filesystem::detail
