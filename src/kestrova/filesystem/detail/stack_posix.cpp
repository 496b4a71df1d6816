#ifndef _WIN32
#include "kestrova/filesystem/detail/stack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace kestrova::filesystem::detail {

std::vector<void*> captureStack(int maxFrames) {
    std::vector<void*> addresses(static_cast<size_t>(maxFrames));
    const int n = ::backtrace(addresses.data(), maxFrames);
    addresses.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return addresses;
}

CodeAddress describeAddress(void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info)) return {};
    return {info.dli_fname ? info.dli_fname : "", demangle(info.dli_sname)};
}

std::string demangle(const char* name) {
    if (!name) return {};
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

}  // namespace kestrova::filesystem::detail
#endif
