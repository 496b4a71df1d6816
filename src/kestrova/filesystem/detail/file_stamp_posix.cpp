#ifndef _WIN32
#include "kestrova/filesystem/detail/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace kestrova::filesystem::detail {

void setAccessAndModificationTime(const std::filesystem::path& path, std::int64_t micros) {
    std::int64_t seconds = micros / 1000000;
    std::int64_t fraction = micros % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = static_cast<long>(fraction * 1000);
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::filesystem::filesystem_error("cannot set the file times", path,
                                                std::error_code(errno, std::generic_category()));
    }
}

}  // namespace kestrova::filesystem::detail
#endif
