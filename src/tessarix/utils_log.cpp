// The layer's log file and the logging shortcuts.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/logging.h"
#include "kestrova/filesystem/folders.h"
#include "python/host.h"
#include "tessarix/utils.h"

namespace tessarix::utils {

namespace logging = common::logging;

const std::map<std::string, int> LOGGIN_LEVEL = {
    {"0", logging::NOTSET}, {"10", logging::DEBUG},   {"20", logging::INFO},
    {"30", logging::WARNING}, {"40", logging::ERROR}, {"50", logging::CRITICAL},
};

std::string tempFolder() {
    const char* temp = std::getenv("TEMP");
    if (temp && *temp) return temp;
    // Not std::filesystem::temp_directory_path(): it refuses a variable set but empty.
    return kestrova::filesystem::getTempDir();
}

void LogToFile(const std::string& path, int state, const std::string& logFormat,
               const std::string& fileName) {
    if (!logging::root().handlers().empty()) return;
    // The file lives in the process's private temporary folder, where no other user can plant
    // a file or a link at its name; whatever is found there that is not a plain file of the
    // user's own (a link among them) is refused all the same, never written through.
    const std::string filePath =
        path.empty() ? (kestrova::filesystem::privateTempFolder() / fileName).string() : path;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(filePath, ec)) && !kestrova::filesystem::isOwnPlainFile(filePath)) {
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted),
                                filePath + ": not a plain file of this user's own, the log is not written there");
    }
    const std::string format = logFormat.empty() ? DEFAULT_LOG_FORMAT : logFormat;
    int level = state;
    if (state == 0) {
        level = logging::DEBUG;
        if (const char* openlog = std::getenv("OPENLOG")) {
            auto it = LOGGIN_LEVEL.find(openlog);
            if (it != LOGGIN_LEVEL.end()) level = it->second;
        }
    }
    auto handler = std::make_shared<logging::FileHandler>(filePath, /*truncate=*/false);
    handler->setFormatter(logging::Formatter(format));
    logging::root().addHandler(handler);
    logging::root().setLevel(level);
}

void LogSysPath() {
    const Value path = python::evaluate("__import__('sys').path");
    for (const auto& folder : path) LK_DEBUG(common::pycompat::repr(folder));
}

void printAndLog(const std::string& msg, const std::string& msgType) {
    std::string upper = msgType;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int level = logging::DEBUG;
    if (upper == "INFO") level = logging::INFO;
    else if (upper == "WARNING") level = logging::WARNING;
    else if (upper == "ERROR") level = logging::ERROR;
    LK_LOG(level, msg);
}

void logTimeSpent(std::string_view qualifiedName, double seconds) {
    auto& root = logging::root();
    if (!root.isEnabledFor(logging::DEBUG)) return;
    // The record is the wrapper's own, as its function-name field says.
    root.log(logging::DEBUG,
             "Time Spend For function <function " + std::string(qualifiedName) + "> is " +
                 common::pycompat::floatRepr(seconds),
             "wrapper");
}

}  // namespace tessarix::utils
