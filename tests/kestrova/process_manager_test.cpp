/*
 * Drives the process managers twice over: against real children of /bin/sh, and against a scripted
 * process table. In the real runs `Programs` writes the scripts, a manager starts them, and the
 * resulting handle goes to `Reaper`, which kills whatever is left when the test ends. The managers
 * and `Reaper` both ask `PlatformProcesses::current()`, which the scripted tests replace through
 * an `Override` before creating a manager. The rule behind most checks is that a process is its id
 * together with its start time, so an id alone never proves that a program still runs.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include "kestrova/filesystem/process_manager.h"
#include "kestrova/filesystem/traced_error.h"
#include "support.h"

namespace fs = std::filesystem;
namespace kf = kestrova::filesystem;
using kestrova::testing::errorOf;
using kestrova::testing::TempDir;
using kestrova::testing::writeFile;

namespace {

// A program that runs until it is killed, and one that ends at once, both run by /bin/sh.
struct Programs {
    // Must stay the first member: the two paths below are initialised from it, in declaration
    // order.
    TempDir dir;
    std::string sleeper = (dir / "sleeper.sh").string();
    std::string quick = (dir / "quick.sh").string();
    Programs() {
        // With `exec` the shell becomes the sleep itself, so the id the manager holds is the
        // sleeping process. Without it, killing the shell could leave its child running for the
        // rest of the minute.
        writeFile(sleeper, "exec sleep 60\n");
        writeFile(quick, "exit 0\n");
    }
};

// Gives up silently after 2000 polls of 5 ms, about 10 seconds, so the caller has to check
// `is_running()` again afterwards.
void waitUntilEnded(const kf::SingleProcessMenager& manager) {
    for (int i = 0; i < 2000 && manager.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Kills what a test left running.
struct Reaper {
    std::vector<kf::ProcessHandle> handles;
    // Runs even when an ASSERT leaves the test early. Declared after `Programs`, it is destroyed
    // first, so the processes go before the folder with their scripts.
    ~Reaper() {
        for (const auto& h : handles) {
            // The whole handle is checked before the signal, since `::kill` takes only the id,
            // which may belong to another process by now.
            if (kf::PlatformProcesses::current()->isRunning(h)) ::kill(static_cast<pid_t>(h.pid), SIGKILL);
        }
    }
};

}  // namespace

TEST(ProcessManager, StartsStopsAndRegistersOnce) {
    Programs programs;
    Reaper reaper;
    kf::ProcessManager manager("/bin/sh");
    EXPECT_TRUE(manager.addProcess(programs.sleeper));
    EXPECT_TRUE(manager.addProcess(programs.sleeper, true));  // registered already: nothing starts
    EXPECT_EQ(manager.processPaths(), std::vector<std::string>{programs.sleeper});
    // Registering alone creates no single manager; the first `start` does that.
    EXPECT_EQ(manager.manager(programs.sleeper), nullptr);

    manager.start(programs.sleeper);
    const auto single = manager.manager(programs.sleeper);
    // Fatal on purpose, because the next line dereferences both.
    ASSERT_TRUE(single && single->process());
    reaper.handles.push_back(*single->process());
    EXPECT_TRUE(single->is_running());
    EXPECT_EQ(errorOf([&] { manager.start(programs.sleeper); }), "Process " + programs.sleeper + " is alreary running");
    EXPECT_EQ(errorOf([&] { single->start(); }), "Process already runnig");

    EXPECT_TRUE(manager.stop(programs.sleeper));
    // Asked without any waiting, so `stop` may only return once the process is really gone.
    EXPECT_FALSE(single->is_running());
    EXPECT_FALSE(kf::PlatformProcesses::current()->isRunning(reaper.handles[0]));
    EXPECT_FALSE(manager.stop(programs.sleeper));
    // The collection answers false when there is nothing to stop, while the single manager raises
    // an error. Its text ends in the remembered id, or in None once the handle is forgotten.
    EXPECT_EQ(errorOf([&] { single->stop(); }), "No Process found None");
    EXPECT_FALSE(manager.stop("/never/started"));
}

TEST(ProcessManager, MissingProgramsAndEndedProcesses) {
    Programs programs;
    Reaper reaper;
    kf::ProcessManager manager("/bin/sh");
    const std::string missing = (programs.dir / "missing.sh").string();
    EXPECT_EQ(errorOf([&] { manager.start(missing); }), "Give process " + missing + " not reachable");
    // A script that cannot be found is refused before it is registered.
    EXPECT_TRUE(manager.processPaths().empty());

    manager.start(programs.quick);
    auto first = manager.manager(programs.quick);
    reaper.handles.push_back(*first->process());
    waitUntilEnded(*first);
    EXPECT_FALSE(first->is_running());
    EXPECT_FALSE(manager.stop(programs.quick));  // ended by itself: nothing to stop
    manager.start(programs.quick);               // starts again under a new manager
    EXPECT_NE(manager.manager(programs.quick), first);
    reaper.handles.push_back(*manager.manager(programs.quick)->process());

    // With false as second argument the constructor starts nothing, so there is no process for
    // `restart` to replace.
    kf::SingleProcessMenager idle(programs.sleeper, false, "/bin/sh");
    EXPECT_FALSE(idle.is_running());
    EXPECT_EQ(errorOf([&] { idle.restart(); }), "No Process found None");
    EXPECT_FALSE(idle.process().has_value());

    // The script exists here and the runner does not, so the error comes from the launch itself.
    kf::SingleProcessMenager broken(programs.sleeper, false, (programs.dir / "no-runner").string());
    EXPECT_THROW(broken.start(), std::system_error);
}

TEST(ProcessManager, AProcessIsKnownByItsIdAndStartTime) {
    Programs programs;
    Reaper reaper;
    kf::SingleProcessMenager manager(programs.sleeper, true, "/bin/sh");
    ASSERT_TRUE(manager.process());
    const kf::ProcessHandle real = *manager.process();
    reaper.handles.push_back(real);
    // The same id with another start time is another process: the id was handed out again.
    const kf::ProcessHandle reused{real.pid, real.startTime + 1};
    EXPECT_TRUE(kf::PlatformProcesses::current()->isRunning(real));
    EXPECT_FALSE(kf::PlatformProcesses::current()->isRunning(reused));
    const auto listed = kf::PlatformProcesses::current()->list();
    // Found by equality, so `list()` has to report exactly the start time that was remembered at
    // the launch.
    EXPECT_NE(std::find(listed.begin(), listed.end(), real), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), reused), listed.end());
}

namespace {

// A process table whose only process carries the remembered id but started at another time.
class ReusedIdTable : public kf::PlatformProcesses {
public:
    // Hands out start time 1 while the table lists 4242 with start time 2, so whatever is started
    // through it counts as ended at once.
    kf::ProcessHandle startDetached(const std::string& program, const std::vector<std::string>& arguments) override {
        started.emplace_back(program, arguments);
        return {4242, 1};
    }
    std::vector<kf::ProcessHandle> list() override { return {{4242, 2}}; }
    bool isRunning(const kf::ProcessHandle& p) override { return p == kf::ProcessHandle{4242, 2}; }
    void kill(const kf::ProcessHandle& p) override { killed.push_back(p); }
    std::vector<kf::ProcessHandle> killed;
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
};

}  // namespace

// Without a runner of its own, a program is run by the executable that runs the client, with
// the program's path as its one argument.
TEST(ProcessManager, ProgramsAreRunByTheClientsOwnExecutable) {
    auto table = std::make_shared<ReusedIdTable>();
    kf::PlatformProcesses::Override override(table);
    TempDir dir;
    // The space shows that the path travels as one argument and is not split on the way.
    const std::string program = (dir / "tool with space.py").string();
    writeFile(program, "");
    kf::ProcessManager manager;
    manager.start(program);
    // Starts in its constructor, which gives the second of the two equal entries expected below.
    kf::SingleProcessMenager single(program, true);
    using Started = std::pair<std::string, std::vector<std::string>>;
    const Started expected{kf::executablePath(), {program}};
    EXPECT_EQ(table->started, (std::vector<Started>{expected, expected}));
}

TEST(ProcessManager, NeverKillsAProcessThatReusedTheId) {
    auto table = std::make_shared<ReusedIdTable>();
    kf::PlatformProcesses::Override override(table);
    kf::ProcessManager manager("/bin/sh");
    TempDir dir;
    writeFile(dir / "p.sh", "");
    manager.start((dir / "p.sh").string());
    EXPECT_FALSE(manager.manager((dir / "p.sh").string())->is_running());
    // The handle is still remembered, so the message carries its id, unlike the None of a manager
    // without a process.
    EXPECT_EQ(errorOf([&] { manager.manager((dir / "p.sh").string())->stop(); }), "No Process found 4242");
    EXPECT_FALSE(manager.stop((dir / "p.sh").string()));
    EXPECT_TRUE(table->killed.empty());
    // Not running any more, so it may be started again.
    EXPECT_NO_THROW(manager.start((dir / "p.sh").string()));
}
