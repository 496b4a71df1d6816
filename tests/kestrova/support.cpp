/*
 * Gives the tests their surroundings: a Qt application, temporary folders, a replaced environment,
 * a captured root logger and small file helpers. The scoped objects change process-wide state when
 * constructed and put it back when destroyed, so their lifetime marks how long a change is in
 * force. ScopedTestFolders builds on TempDir and environment, feeding a table of variables to the
 * platform folder lookup without touching the real environment.
 */
#include "support.h"

#include <QApplication>

#include "python/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrova::testing {

namespace fs = std::filesystem;

QApplication& app() {
    // An application that already exists is reused, because Qt allows only one per process.
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must live as long as it does. The
    // instance itself is never deleted.
    static int argc = 1;
    static char name[] = "kestrova_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kestrova-test-XXXXXX").string();
    // mkdtemp creates the folder and writes the chosen name over the X characters in this same
    // buffer, which then holds the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads keep filesystem errors from being thrown out of the destructor.
    std::error_code ec;
    // Read-only entries left by a test must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // A folder gets its owner rights back before the iterator advances into it; otherwise an
        // unreadable one could not be listed.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

filesystem::EnvironmentLookup environment(std::map<std::string, std::string> values) {
    // The lookup owns its table, so it can outlive the caller's map. A variable set to an empty
    // string is returned as such and differs from a missing one.
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

ScopedTestFolders::ScopedTestFolders(std::map<std::string, std::string> extra) {
    fs::create_directories(home());
    fs::create_directories(tmp());
    std::map<std::string, std::string> env = {{"HOME", home().string()}, {"TMPDIR", tmp().string()},
                                              {"XDG_DATA_DIRS", (root() / "site-data").string()},
                                              {"XDG_CONFIG_DIRS", (root() / "site-config").string()}};
    // Applied last, so a test's own entries replace the defaults, HOME included.
    for (auto& [k, v] : extra) env[k] = v;
    // The override is the later member in the class, so it is destroyed first: the real folders
    // are back before the temporary one is removed.
    override_ = std::make_unique<filesystem::PlatformFolders::Override>(
        std::make_shared<filesystem::XdgFolders>(environment(env)));
}

CapturedLog::CapturedLog(const std::string& format) : handler_(std::make_shared<common::logging::MemoryHandler>()) {
    auto& root = common::logging::root();
    // The earlier handlers are only remembered, not detached, so they still receive records during
    // the capture.
    before_ = root.handlers();
    level_ = root.level();
    handler_->setFormatter(common::logging::Formatter(format));
    root.addHandler(handler_);
    root.setLevel(common::logging::DEBUG);
}

CapturedLog::~CapturedLog() {
    auto& root = common::logging::root();
    // Handlers added during the capture go as well; the remembered ones then return in their old
    // order.
    for (const auto& h : root.handlers()) root.removeHandler(h);
    for (const auto& h : before_) root.addHandler(h);
    root.setLevel(level_);
}

std::string CapturedLog::text() const {
    std::string out;
    for (const auto& line : lines()) out += line + "\n";
    return out;
}

std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

void startPython() { python::start(); }

std::string readFile(const fs::path& path) {
    // Binary mode keeps the bytes exact for comparisons. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& content) {
    // Replaces existing content; the parent folder must already exist.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("stat failed: " + path.string());
    // Drops the file type but keeps the setuid, setgid and sticky bits: 0100644 becomes 0644.
    return st.st_mode & 07777;
}

}  // namespace kestrova::testing
