// Feeds arbitrary bytes to the package unpacker as a downloaded package archive. Anything but
// an unpacked folder or the unpacker's own refusal (std::runtime_error, a file system error)
// is a fault, and so is an unpacked folder holding a link, anything outside it, or more bytes
// than the limits allow.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "kestrova/filesystem/folders.h"
#include "kestrova/web/private_files.h"

namespace fs = std::filesystem;

// The program's private temporary folder, one per fuzzing process here. Linked with the
// library, its own is used: beneath the temporary folder the test run gives.
#ifndef LARKSPAN_FUZZ_WITH_LIBRARIES
namespace kestrova::filesystem {
fs::path privateTempFolder() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("larkspan-package-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
        return d;
    }();
    return dir;
}
}  // namespace kestrova::filesystem
#endif

namespace {

// Small limits, so that a bomb is refused after little work.
constexpr kestrova::web::UnpackLimits kLimits{1 << 20, 64 << 10, 100, 64};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kestrova::web::PrivateTempFolder work("package-fuzz-");
    const fs::path archive = work.path() / "package";  // no extension, as a server may name it
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const fs::path folder = work.path() / "unpacked";
    try {
        kestrova::web::extractZipSafely(archive, folder, kLimits);
    } catch (const std::runtime_error&) {
        return 0;  // refused, or damaged (file system errors are runtime errors too)
    }
    if (!fs::is_regular_file(archive)) __builtin_trap();
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (fs::is_symlink(entry.symlink_status())) __builtin_trap();
        if (entry.is_regular_file()) total += entry.file_size();
    }
    if (total > kLimits.maxBytes) __builtin_trap();
    return 0;
}
