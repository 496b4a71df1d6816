#pragma once
// Simulated CAD programs running for a whole process, each with the documents of a folder's
// "assembly.json" open: they register their ProgIDs and enter the process's simulated
// running-object table, where the CAD picker and the integrations look for a running CAD, as
// the real programs register in Windows' own. What a program answers is the simulation's
// (sim/cad/inventor, solidedge, solidworks).
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/cad/model.h"
#include "tessarix/com/simulated.h"

namespace sim::cad {

// The integration names of the simulated programs ("inventor", "solidedge", "solidworks") and
// the environment variable that names each one's folder where no CAD can run.
struct SimulatedProgram {
    const char* integration;
    const char* variable;
};
const std::vector<SimulatedProgram>& simulatedPrograms();

class RunningCads {
public:
    // Starts, in the order above, the programs named (integration name to folder); the
    // runtime they register in is the process's until this object goes. Throws
    // std::invalid_argument for a name no simulation has or a folder without its fixture (or
    // with one that is not a fixture). The programs then come up on a thread of their own, as
    // real ones start beside the process: they write their documents' files and open them while
    // the process starts, and the runtime answers nothing about programs before they are up
    // (then as if they had started here; a failure while starting, such as a file that cannot
    // be written, is the error every such call then fails with).
    explicit RunningCads(const std::map<std::string, std::filesystem::path>& folders);
    ~RunningCads();
    RunningCads(const RunningCads&) = delete;
    RunningCads& operator=(const RunningCads&) = delete;

    const std::shared_ptr<com::SimulatedRuntime>& runtime() const { return runtime_; }
    // The program started for an integration name (once the programs are up), null when none
    // was or starting failed.
    Model* program(const std::string& integration) const;

private:
    std::shared_ptr<com::SimulatedRuntime> runtime_;
    std::unique_ptr<com::ScopedRuntime> scoped_;
    std::map<std::string, std::unique_ptr<Model>> models_;
    std::shared_future<void> started_;
    std::thread starting_;
};

// The folders the environment names (an empty variable names none).
std::map<std::string, std::filesystem::path> simulatedFoldersFromEnvironment();

}  // namespace sim::cad
