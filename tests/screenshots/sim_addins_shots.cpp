// The simulated CADs' own windows of the commands the add-in placed in them: Inventor's
// ribbon panels, Solid Edge's command bar and SolidWorks' toolbar, each over the generated
// assembly of the main job (scripts/validation/assembly.py), with the engine's whole command set.
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/fennix_commands.h"
#include "screenshot_registry.h"
#include "sim/addins/addins.h"
#include "sim/addins/command_bar_window.h"
#include "sim/cad/inventor/inventor.h"
#include "sim/cad/solidedge/solidedge.h"
#include "sim/cad/solidworks/solidworks.h"

namespace {

// One running program per CAD, with the add-in installed, kept for the life of the program.
struct CommandBarShotWorld {
    QTemporaryDir folder;
    std::map<std::string, std::unique_ptr<sim::cad::Model>> programs;

    sim::cad::Model& program(const std::string& integration) {
        auto& slot = programs[integration];
        if (slot) return *slot;
        const std::filesystem::path root = std::filesystem::path(folder.path().toStdString()) / integration;
        std::filesystem::create_directories(root);
        const std::string fixture = (root / "assembly.json").string();
        const std::string command = "/usr/bin/python3 " + std::string(LARKSPAN_SOURCE_DIR) +
                                    "/scripts/validation/assembly.py 6 3 " + integration + " > " + fixture;
        if (std::system(command.c_str()) != 0) throw std::runtime_error("no assembly for " + integration);
        if (integration == "inventor") slot = std::make_unique<sim::cad::inventor::Inventor>(root);
        if (integration == "solidedge") slot = std::make_unique<sim::cad::solidedge::SolidEdge>(root);
        if (integration == "solidworks") slot = std::make_unique<sim::cad::solidworks::SolidWorks>(root);
        slot->loadFixtureFile(fixture);
        slot->launch();
        const common::Value methods = sim::addins::installedMethods(
            kestro_plm_core::fennix_commands::commands(kestro_plm_core::cad::GLOBAL_CONFIGURATION()));
        sim::addins::installAddIn(integration, *slot, methods, [](const std::string&) {});
        return *slot;
    }
};

CommandBarShotWorld& commandBarShotWorld() {
    static auto* world = new CommandBarShotWorld();
    return *world;
}

QWidget* commandBarShot(const std::string& integration, const QString& title) {
    auto* window = new sim::addins::CommandBarWindow(commandBarShotWorld().program(integration), title);
    window->adjustSize();
    return window;
}

}  // namespace

LARK_SCREENSHOT("sim_addins_inventor_command_bar") { return commandBarShot("inventor", "Inventor"); }

LARK_SCREENSHOT("sim_addins_solidedge_command_bar") { return commandBarShot("solidedge", "Solid Edge"); }

LARK_SCREENSHOT("sim_addins_solidworks_command_bar") { return commandBarShot("solidworks", "SolidWorks"); }
