#include "sim/cad/running.h"

#include <cstdlib>
#include <stdexcept>

#include "sim/cad/inventor/inventor.h"
#include "sim/cad/solidedge/solidedge.h"
#include "sim/cad/solidworks/solidworks.h"

namespace sim::cad {

const std::vector<SimulatedProgram>& simulatedPrograms() {
    static const std::vector<SimulatedProgram> programs{{"inventor", "LARKSPAN_SIMULATED_INVENTOR"},
                                                        {"solidedge", "LARKSPAN_SIMULATED_SOLIDEDGE"},
                                                        {"solidworks", "LARKSPAN_SIMULATED_SOLIDWORKS"}};
    return programs;
}

namespace {

std::unique_ptr<Model> makeProgram(const std::string& integration, const std::filesystem::path& folder) {
    if (integration == "inventor") return std::make_unique<inventor::Inventor>(folder);
    if (integration == "solidedge") return std::make_unique<solidedge::SolidEdge>(folder);
    if (integration == "solidworks") return std::make_unique<solidworks::SolidWorks>(folder);
    throw std::invalid_argument("no simulated CAD named " + integration + " (inventor, solidedge, solidworks)");
}

}  // namespace

RunningCads::RunningCads(const std::map<std::string, std::filesystem::path>& folders)
    : runtime_(std::make_shared<com::SimulatedRuntime>()) {
    // What can be wrong with a fixture is found here, before anything is written or registered.
    std::vector<std::pair<Model*, PreparedFixture>> fixtures;
    for (const auto& [integration, folder] : folders) {
        auto program = makeProgram(integration, folder);
        fixtures.emplace_back(program.get(), program->readFixtureFile(folder / "assembly.json"));
        models_.emplace(integration, std::move(program));
    }
    std::promise<void> started;
    started_ = started.get_future().share();
    runtime_->answerOnceStarted(started_);
    scoped_ = std::make_unique<com::ScopedRuntime>(runtime_);
    // Until `started` is set, nothing but this thread reaches the programs: the runtime's calls
    // wait for it, and so does program().
    starting_ = std::thread([this, fixtures = std::move(fixtures), started = std::move(started)]() mutable {
        try {
            for (auto& [program, fixture] : fixtures) program->writeFixture(std::move(fixture));
            // Registered only once every fixture is written: a folder that cannot take its files
            // leaves the table empty.
            for (const auto& program : simulatedPrograms())
                if (auto it = models_.find(program.integration); it != models_.end()) it->second->install(runtime_, /*running=*/true);
            started.set_value();
        } catch (...) {
            models_.clear();  // what was registered leaves the table
            started.set_exception(std::current_exception());
        }
    });
}

RunningCads::~RunningCads() {
    starting_.join();
    // The programs leave the table before the runtime stops being the process's.
    models_.clear();
    scoped_.reset();
}

Model* RunningCads::program(const std::string& integration) const {
    started_.wait();
    const auto it = models_.find(integration);
    return it == models_.end() ? nullptr : it->second.get();
}

std::map<std::string, std::filesystem::path> simulatedFoldersFromEnvironment() {
    std::map<std::string, std::filesystem::path> folders;
    for (const auto& program : simulatedPrograms()) {
        const char* folder = std::getenv(program.variable);
        if (folder && *folder) folders.emplace(program.integration, folder);
    }
    return folders;
}

}  // namespace sim::cad
