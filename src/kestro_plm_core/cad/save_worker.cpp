#include "kestro_plm_core/cad/save_worker.h"

#include <chrono>
#include <cstdio>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestrova/filesystem/resources.h"
#include "kestrova/filesystem/traced_error.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::cad {

namespace pyc = common::pycompat;

namespace {

SaveTrayFactory& trayFactory() {
    static SaveTrayFactory factory;
    return factory;
}

std::atomic<int>& threadCounter() {
    static std::atomic<int> counter{0};
    return counter;
}

// The progress sink handed to the backend: its total sets the bar's maximum, and a stop asked
// from the tray ends the save before its next step. The icon's one entry says "Exit the
// saving procedure": a user who picks it and sees the save carry on to the end takes the
// client for hung, so the stop is honoured, between steps only, where any refused step would
// end the save as well.
class TrayProgress : public vuvidevur::core::Progress {
public:
    explicit TrayProgress(SaveTray* tray) : tray_(tray) {}
    void start(int total) override {
        if (tray_) tray_->setMaximumProgress1(total);
    }
    void advance(const std::string&) override {
        if (tray_ && tray_->stopRequested()) throw SaveStopped();
    }

private:
    SaveTray* tray_;
};

// The failure as a report: the calls that led to it, as far as the error remembers them, then
// its kind and its text.
std::string failureReport(const std::exception& error) {
    std::string text = kestrova::filesystem::plainTraceback(error);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

void SaveLog::info(const std::string& line) { LK_INFO(line); }
void SaveLog::error(const std::string& line) { LK_ERROR(line); }

void setSaveTrayFactory(SaveTrayFactory factory) { trayFactory() = std::move(factory); }

std::string durationText(std::chrono::microseconds elapsed) {
    long long total = elapsed.count();
    const long long micro = total % 1000000;
    long long seconds = total / 1000000;
    const long long days = seconds / 86400;
    seconds %= 86400;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    std::string out = buffer;
    if (micro) {
        std::snprintf(buffer, sizeof buffer, ".%06lld", micro);
        out += buffer;
    }
    if (days) out = std::to_string(days) + (days == 1 ? " day, " : " days, ") + out;
    return out;
}

SaveStructure::SaveStructure(std::shared_ptr<vuvidevur::core::ErpBackend> backend_, common::Value structure_,
                             std::shared_ptr<SaveLog> logging_)
    : backend(std::move(backend_)),
      structure(std::move(structure_)),
      logging(logging_ ? std::move(logging_) : std::make_shared<SaveLog>()) {
    name_ = "Thread-" + std::to_string(++threadCounter());
    if (structure.is_object() && structure.contains("unique_id") && structure["unique_id"].is_string())
        root_key = structure["unique_id"].get<std::string>();
    std::string image;
    try {
        const auto& configuration = GLOBAL_CONFIGURATION();
        image = kestrova::filesystem::iconsDirectory(configuration.applicationName(), configuration.author()) +
                "/cloud-upload.png";
    } catch (const std::exception&) {
        image.clear();
    }
    if (auto& factory = trayFactory()) tryIcon = factory("Saving " + root_key, image, 1);
    if (!tryIcon) tryIcon = std::make_unique<SaveTray>();
}

SaveStructure::~SaveStructure() {
    if (!thread_.joinable()) return;
    // The worker itself let go of the last reference as its save ended: it ends right after.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void SaveStructure::logInfo(const std::string& value) { logging->info(pyc::repr(root_key) + " " + pyc::repr(value)); }
void SaveStructure::logError(const std::string& value) { logging->error(pyc::repr(root_key) + " " + pyc::repr(value)); }

std::exception_ptr SaveStructure::commonRun(bool showInTray) {
    const auto started = std::chrono::steady_clock::now();
    const auto logTotalTime = [&] { logTotalTimeSince(started); };
    std::string applicationName;
    try {
        applicationName = GLOBAL_CONFIGURATION().applicationName();
    } catch (const std::exception&) {
    }
    try {
        logInfo(std::string(80, '*'));
        logInfo("Start the save");
        TrayProgress progress(tryIcon.get());
        result = std::make_shared<vuvidevur::core::SaveResult>(backend->save(structure, &progress));
        tryIcon->closeDialog();
        tryIcon->showInfo(applicationName + ": Save", "Save operation form " + pyc::repr(root_key) + " done successfully",
                          2000);
        tryIcon->hide();
        tryIcon.reset();
        logInfo("The save ended");
    } catch (const std::exception& error) {
        exc = std::current_exception();
        logError("Error on the save");
        logError(failureReport(error));
        if (tryIcon) {
            try {
                tryIcon->closeDialog();
                if (showInTray)
                    tryIcon->showError(applicationName + ": Save",
                                       "Something went wrong saving " + pyc::repr(root_key) + ": " + error.what(), 2000);
            } catch (const std::exception& trayError) {
                logError(std::string("Unable to show the save error in the tray: ") + trayError.what());
            }
        }
    } catch (...) {
        // Not an ordinary error (a request to stop the process): not kept, but the save's time
        // is still told before it goes on.
        logTotalTime();
        throw;
    }
    logTotalTime();
    return exc;
}

void SaveStructure::logTotalTimeSince(std::chrono::steady_clock::time_point started) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    logInfo("Total time of the save " + durationText(elapsed) + "s");
}

void SaveStructure::runNoThread() {
    commonRun(false);
    if (exc) std::rethrow_exception(exc);
}

void SaveStructure::start() {
    alive_ = true;
    thread_ = std::thread([this, keep = weak_from_this().lock()] {
        try {
            commonRun(true);
        } catch (...) {
            // A request to stop that is no ordinary error ends the thread, as its own end.
        }
        alive_ = false;
    });
    ident_ = thread_.get_id();
}

void SaveStructure::join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace kestro_plm_core::cad
