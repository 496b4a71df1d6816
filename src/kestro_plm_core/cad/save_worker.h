#pragma once
// The save job of the engine's own save: it hands a save structure to an ERP backend's save,
// on the calling thread or on a worker thread of its own, shows the save in a tray icon of its
// own and keeps the failure for its creator.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/value.h"

namespace vuvidevur::core {
class ErpBackend;
struct SaveResult;
}  // namespace vuvidevur::core

namespace kestro_plm_core::cad {

// Where the job writes its lines; the default writes to the root logger.
class SaveLog {
public:
    virtual ~SaveLog() = default;
    virtual void info(const std::string& line);
    virtual void error(const std::string& line);
};

// The save-progress tray icon as the job uses it. The tray of the application implements it
// (carrying the calls made from a worker thread to the thread that owns the icon); until one
// is installed the job shows nothing.
class SaveTray {
public:
    virtual ~SaveTray() = default;
    virtual void setMaximumProgress1(int) {}
    virtual void closeDialog() {}
    virtual void showInfo(const std::string&, const std::string&, int) {}
    virtual void showError(const std::string&, const std::string&, int) {}
    virtual void hide() {}
    // Whether the user asked the save to stop (the icon's Exit); read by the save's thread
    // between two steps.
    virtual bool stopRequested() const { return false; }
};

// The failure of a save the user stopped from its tray icon.
class SaveStopped : public std::runtime_error {
public:
    SaveStopped() : std::runtime_error("The save was stopped by the user") {}
};
using SaveTrayFactory =
    std::function<std::unique_ptr<SaveTray>(const std::string& tooltip, const std::string& image, int bars)>;
void setSaveTrayFactory(SaveTrayFactory factory);

// "0:00:07.125000": hours, minutes, seconds and microseconds when not zero.
std::string durationText(std::chrono::microseconds elapsed);

// On a worker thread the job keeps itself alive until its save ends: whoever started it may
// drop it at once (the engine's save answers as soon as the job has started).
class SaveStructure : public std::enable_shared_from_this<SaveStructure> {
public:
    SaveStructure(std::shared_ptr<vuvidevur::core::ErpBackend> backend, common::Value structure,
                  std::shared_ptr<SaveLog> logging = nullptr);
    ~SaveStructure();
    SaveStructure(const SaveStructure&) = delete;
    SaveStructure& operator=(const SaveStructure&) = delete;

    // Runs the save on the calling thread; raises the failure it kept.
    void runNoThread();
    // Runs the save on a new worker thread; a job owned by a shared pointer lives until the
    // save has ended, whoever else drops it.
    void start();
    // The save run; answers the kept failure (empty after success).
    std::exception_ptr commonRun(bool showInTray = true);
    void logInfo(const std::string& value);
    void logError(const std::string& value);

    const std::string& name() const { return name_; }
    // The id of the worker thread the job was started on; none until started on one.
    const std::optional<std::thread::id>& ident() const { return ident_; }
    bool is_alive() const { return alive_.load(); }
    void join();

    std::shared_ptr<vuvidevur::core::ErpBackend> backend;
    common::Value structure;
    std::shared_ptr<vuvidevur::core::SaveResult> result;
    std::exception_ptr exc;
    std::shared_ptr<SaveLog> logging;
    std::string root_key;
    std::unique_ptr<SaveTray> tryIcon;

private:
    // Logs "Total time of the save %ss" with the time since `started`.
    void logTotalTimeSince(std::chrono::steady_clock::time_point started);

    std::string name_;
    std::optional<std::thread::id> ident_;
    std::atomic<bool> alive_{false};
    std::thread thread_;
};

}  // namespace kestro_plm_core::cad
