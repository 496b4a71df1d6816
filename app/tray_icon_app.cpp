// Entry of the larkspan executable: "--version" prints the build and its folders; otherwise the
// unattended validation run takes a job named by "--validation", else the tray runs.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/build_info.h"
#include "kestro_app_larkspan/application/application.h"
#include "kestro_app_larkspan/application/com_cache.h"
#include "kestro_app_larkspan/application/tray_app.h"
#include "kestro_app_larkspan/validation/validation_mode.h"
#include "kestrova/filesystem/constants.h"
#include "kestrova/filesystem/platform_folders.h"

#ifdef LARKSPAN_SIMULATED_CADS
#include <memory>

#include "sim/cad/inventor/inventor.h"
#include "sim/cad/solidedge/solidedge.h"
#include "sim/cad/solidworks/solidworks.h"
#include "tessarix/com/simulated.h"
#endif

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

#ifdef LARKSPAN_SIMULATED_CADS
// Where no CAD can run, LARKSPAN_SIMULATED_INVENTOR, LARKSPAN_SIMULATED_SOLIDEDGE or
// LARKSPAN_SIMULATED_SOLIDWORKS names a folder whose "assembly.json" that simulated CAD opens,
// running, for the whole process.
struct SimulatedCad {
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped;
    std::vector<std::unique_ptr<sim::cad::Model>> models;
};

std::unique_ptr<SimulatedCad> startSimulatedCads() {
    const char* inventor = std::getenv("LARKSPAN_SIMULATED_INVENTOR");
    const char* solidedge = std::getenv("LARKSPAN_SIMULATED_SOLIDEDGE");
    const char* solidworks = std::getenv("LARKSPAN_SIMULATED_SOLIDWORKS");
    const bool anyInventor = inventor && *inventor;
    const bool anySolidEdge = solidedge && *solidedge;
    const bool anySolidworks = solidworks && *solidworks;
    if (!anyInventor && !anySolidEdge && !anySolidworks) return nullptr;
    auto made = std::make_unique<SimulatedCad>();
    made->runtime = std::make_shared<tessarix::com::SimulatedRuntime>();
    made->scoped = std::make_unique<tessarix::com::ScopedRuntime>(made->runtime);
    const auto start = [&](std::unique_ptr<sim::cad::Model> model, const char* folder) {
        model->loadFixtureFile((std::filesystem::path(folder) / "assembly.json").string());
        model->install(made->runtime, /*running=*/true);
        made->models.push_back(std::move(model));
    };
    if (anyInventor) start(std::make_unique<sim::cad::inventor::Inventor>(inventor), inventor);
    if (anySolidEdge) start(std::make_unique<sim::cad::solidedge::SolidEdge>(solidedge), solidedge);
    if (anySolidworks) start(std::make_unique<sim::cad::solidworks::SolidWorks>(solidworks), solidworks);
    return made;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) return printVersion();
    }
    try {
        kestro_app_larkspan::use_own_makepy_cache();
#ifdef LARKSPAN_SIMULATED_CADS
        const auto simulated = startSimulatedCads();
#endif
        std::vector<std::string> arguments(argv + 1, argv + argc);
        QApplication::setQuitOnLastWindowClosed(false);
        kestro_app_larkspan::load_application_packages();
        const auto application = kestro_app_larkspan::larkspanClass();
        if (auto code = kestro_app_larkspan::validation_mode::main(application, arguments)) return *code;
        return kestro_app_larkspan::run(application, arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "larkspan: %s\n", error.what());
        return 1;
    }
}
