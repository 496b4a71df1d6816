// Entry of the larkspan executable.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/build_info.h"
#include "kestrova/filesystem/constants.h"
#include "kestrova/filesystem/platform_folders.h"

namespace {

// The product's name and build, and the folders it works in; nothing is created.
int printVersion() {
    namespace kf = kestrova::filesystem;
    const auto folders = kf::PlatformFolders::current();
    const std::filesystem::path userData = folders->userDataDir(LARKSPAN_PRODUCT_NAME, kf::MAKER_NAME);
    const std::filesystem::path configuration = folders->siteConfigDir(LARKSPAN_PRODUCT_NAME, kf::MAKER_NAME, "1.0");
    std::printf("%s %s\n", LARKSPAN_PRODUCT_NAME, LARKSPAN_VERSION);
    std::printf("User data folder: %s\n", userData.string().c_str());
    std::printf("Configuration folder: %s\n", configuration.string().c_str());
    std::printf("Work space: %s\n", (userData / "pws").string().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) return printVersion();
    }
    std::fprintf(stderr, "usage: larkspan --version\n");
    return 2;
}
