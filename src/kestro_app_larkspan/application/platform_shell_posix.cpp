// The stand-in where Windows is not: no process has an elevated token (the simulated
// running-object table is not split by integrity level) and there is no desktop shell window.
#ifndef _WIN32
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdlib>
#include <filesystem>

#include "kestro_app_larkspan/application/platform_shell.h"

extern char** environ;

namespace kestro_app_larkspan::platform {

namespace {

class PosixShell : public Shell {
public:
    bool tokenElevated(std::optional<long>) override { return false; }
    std::optional<long> shellWindowProcess() override { return std::nullopt; }
    std::string executablePath() override {
        std::error_code ec;
        const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : path.string();
    }
    std::optional<std::string> environment(const std::string& name) override {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }
    std::map<std::string, std::string> environmentCopy() override {
        std::map<std::string, std::string> out;
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string text(*entry);
            const auto at = text.find('=');
            if (at != std::string::npos) out[text.substr(0, at)] = text.substr(at + 1);
        }
        return out;
    }
    void startDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment) override {
        QProcess process;
        process.setProgram(QString::fromStdString(program));
        QStringList args;
        for (const auto& argument : arguments) args << QString::fromStdString(argument);
        process.setArguments(args);
        QProcessEnvironment env;
        for (const auto& [name, value] : environment) env.insert(QString::fromStdString(name), QString::fromStdString(value));
        process.setProcessEnvironment(env);
        if (!process.startDetached()) throw PlatformError("cannot start " + program);
    }
};

}  // namespace

std::shared_ptr<Shell> makePlatformShell() { return std::make_shared<PosixShell>(); }

}  // namespace kestro_app_larkspan::platform
#endif
