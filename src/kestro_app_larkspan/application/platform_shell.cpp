#include "kestro_app_larkspan/application/platform_shell.h"

namespace kestro_app_larkspan::platform {

namespace platform_shell_detail {
std::shared_ptr<Shell>& installed() {
    static std::shared_ptr<Shell> shell;
    return shell;
}
}  // namespace platform_shell_detail

Shell& shell() {
    auto& installed = platform_shell_detail::installed();
    if (!installed) installed = makePlatformShell();
    return *installed;
}

void setShell(std::shared_ptr<Shell> replacement) { platform_shell_detail::installed() = std::move(replacement); }

}  // namespace kestro_app_larkspan::platform
