// Entry of the larkspan executable: "--version" prints the build and its folders; otherwise the
// unattended validation run takes a job named by "--validation", else the tray runs.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "common/build_info.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/build_info.h"
#include "kestro_app_larkspan/application/com_cache.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_app_larkspan/application/tray_module.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "kestrova/filesystem/constants.h"
#include "kestrova/filesystem/platform_folders.h"
#include "kestrova/ui/rectangle_viewer.h"
#include "python/host.h"

#ifdef LARKSPAN_SIMULATED_CADS
#include <memory>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/fennix_commands.h"
#include "sim/addins/addins.h"
#include "sim/addins/command_bar_window.h"
#include "sim/cad/running.h"
#endif

namespace {

// The product's name and build, and the folders it works in; nothing is created.
int printVersion() {
    namespace kf = kestrova::filesystem;
    const auto folders = kf::PlatformFolders::current();
    const std::filesystem::path userData = folders->userDataDir(LARKSPAN_PRODUCT_NAME, kf::MAKER_NAME);
    const std::filesystem::path configuration = folders->siteConfigDir(LARKSPAN_PRODUCT_NAME, kf::MAKER_NAME, "1.0");
    std::printf("%s %s, build %s\n", LARKSPAN_PRODUCT_NAME, kestro_app_larkspan::BUILD_VERSION().c_str(),
                kestro_app_larkspan::build_info::build().c_str());
    std::printf("User data folder: %s\n", userData.string().c_str());
    std::printf("Configuration folder: %s\n", configuration.string().c_str());
    std::printf("Work space: %s\n", (userData / "pws").string().c_str());
    return 0;
}

// Ends a validation run's process once all it leaves is complete: its result and log are
// written and flushed by then; Python ends as at any exit (its exit functions run, the files it
// holds open flushed and closed) and the standard streams are flushed. Freeing the memory of the
// run, of the simulated CADs and of the program's other objects is left to the system.
[[noreturn]] void endValidationRun(int code) {
    python::shutdown();
    std::fflush(nullptr);
    std::_Exit(code);
}


}  // namespace

int main(int argc, char** argv) {
    common::setUpAllocator();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) return printVersion();
    }
    try {
        kestro_app_larkspan::use_own_makepy_cache();
        kestro_app_larkspan::setUpTrayModule();
#ifdef LARKSPAN_SIMULATED_CADS
        // Where no CAD can run, LARKSPAN_SIMULATED_INVENTOR, LARKSPAN_SIMULATED_SOLIDEDGE or
        // LARKSPAN_SIMULATED_SOLIDWORKS names a folder whose "assembly.json" that simulated CAD
        // opens, running for the whole process in the simulated running-object table.
        std::unique_ptr<sim::cad::RunningCads> simulated;
        if (const auto folders = sim::cad::simulatedFoldersFromEnvironment(); !folders.empty())
            simulated = std::make_unique<sim::cad::RunningCads>(folders);
#endif
        std::vector<std::string> arguments(argv + 1, argv + argc);
        QApplication::setQuitOnLastWindowClosed(false);
        // A barcode stamping asked to show its layout opens it in the rectangle viewer.
        kestrova::ui::installDeveloperPreview();
        kestro_app_larkspan::load_application_packages();
        const auto application = kestro_app_larkspan::larkspanClass();
        kestro_app_larkspan::validation_mode::setProcessEndsAfterRun(true);
        if (auto code = kestro_app_larkspan::validation_mode::main(application, arguments)) endValidationRun(*code);
        kestro_app_larkspan::validation_mode::setProcessEndsAfterRun(false);
#ifdef LARKSPAN_SIMULATED_CADS
        std::vector<std::unique_ptr<sim::addins::CommandBarWindow>> commandBars;
        const auto started = [&](kestro_app_larkspan::PlmTrayIcon& tray) {
            // The add-in inside each simulated CAD places the engine's commands on the CAD's own
            // command bar and runs the one the user clicks through the tray.
            if (simulated)
                commandBars = sim::addins::showCommandBars(
                    *simulated,
                    sim::addins::installedMethods(
                        kestro_plm_core::fennix_commands::commands(kestro_plm_core::cad::GLOBAL_CONFIGURATION())),
                    [&tray](const std::string& integration, const std::string& method) {
                        tray.runCadCommand(integration, method);
                    });
        };
        const int code = kestro_app_larkspan::run(application, arguments, started);
        commandBars.clear();
        return code;
#else
        return kestro_app_larkspan::run(application, arguments);
#endif
    } catch (const std::exception& error) {
        std::fprintf(stderr, "larkspan: %s\n", error.what());
        return 1;
    }
}
