// The process functions where the platform is not Windows (process_win.cpp there).
#ifndef _WIN32
#include "tessarix/bridge/process.h"

#include <cstdio>
#include <unistd.h>

namespace tessarix::bridge {

long long currentProcessId() { return static_cast<long long>(::getpid()); }

void terminateCurrentProcess() {
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace tessarix::bridge
#endif
