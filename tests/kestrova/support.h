#pragma once
// Helpers the file-utility tests share: a temporary folder removed afterwards, platform
// folders answered from an environment the test gives, and the root logger captured.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "kestrova/filesystem/platform_folders.h"

class QApplication;

namespace kestrova::testing {

// The process's one Qt application, made offscreen on first use.
QApplication& app();

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// An environment as a table; variables not in it are unset.
filesystem::EnvironmentLookup environment(std::map<std::string, std::string> values);

// Platform folders under a temporary folder: HOME, TMPDIR and the XDG variables point inside
// it, and the override is in force for the object's life.
class ScopedTestFolders {
public:
    explicit ScopedTestFolders(std::map<std::string, std::string> extra = {});
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path tmp() const { return dir_.path() / "tmp"; }

private:
    TempDir dir_;
    std::unique_ptr<filesystem::PlatformFolders::Override> override_;
};

// Captures the root logger's records at DEBUG with a given format, and puts its level and
// handlers back when it ends.
class CapturedLog {
public:
    explicit CapturedLog(const std::string& format = "%(levelname)s|%(funcName)s|%(message)s");
    ~CapturedLog();
    std::vector<std::string> lines() const { return handler_->lines(); }
    std::string text() const;

private:
    std::shared_ptr<common::logging::MemoryHandler> handler_;
    std::vector<std::shared_ptr<common::logging::Handler>> before_;
    int level_;
};

// The text of the error a call raises, or "no error".
std::string errorOf(const std::function<void()>& call);
// Starts the embedded interpreter before a test captures the log (its start is logged).
void startPython();

// Reads a whole file.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);
// The mode bits of a path (permissions only).
unsigned modeOf(const std::filesystem::path& path);

}  // namespace kestrova::testing
