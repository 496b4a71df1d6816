#include "kestro_app_larkspan/application/platform_shell.h"

namespace kestro_app_larkspan::platform {

namespace {
std::shared_ptr<Shell>& installedShell() {
    static std::shared_ptr<Shell> shell;
    return shell;
}
}  // namespace

Shell& shell() {
    auto& installed = installedShell();
    if (!installed) installed = makePlatformShell();
    return *installed;
}

void setShell(std::shared_ptr<Shell> replacement) { installedShell() = std::move(replacement); }

}  // namespace kestro_app_larkspan::platform
