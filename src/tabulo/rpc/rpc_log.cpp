#include "tabulo/rpc/rpc_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/logging.h"
#include "common/pycompat.h"
#include "tabulo/rpc/errors.h"

namespace tabulo::rpc::detail {
namespace {

std::string nowText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    std::string text = buffer;
    if (micros != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
        text += fraction;
    }
    return text;
}

int levelOf(std::string_view level) {
    std::string upper(level);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "INFO") return common::logging::INFO;
    if (upper == "WARNING") return common::logging::WARNING;
    if (upper == "ERROR") return common::logging::ERROR;
    return common::logging::DEBUG;
}

}  // namespace

void logLine(std::string_view level, const std::string& message, std::string_view functionName) {
    auto& root = common::logging::root();
    const int lvl = levelOf(level);
    if (!root.isEnabledFor(lvl)) return;
    root.log(lvl, nowText() + "[" + std::string(functionName) + "] " + message, functionName);
}

std::string reprText(std::string_view text) { return common::pycompat::repr(text); }

std::string reprValue(const common::Value& value) { return common::pycompat::repr(value); }

std::string reprError(const std::exception& error) { return errorRepr(error); }

std::string reprError(const std::exception_ptr& error) {
    if (!error) return "None";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorRepr(e);
    } catch (...) {
        return "Exception('unknown error')";
    }
}

}  // namespace tabulo::rpc::detail
