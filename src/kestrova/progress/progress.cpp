/*
 * Passes progress events to two callables and turns whatever they throw into a logged warning, so
 * that a broken listener cannot stop the work being reported.
 */
#include "kestrova/progress/progress.h"

#include <exception>

#include "common/logging.h"
#include "kestrova/pyutils/error_repr.h"

namespace kestrova::progress {

void ProgressReporter::step(const std::string&, std::optional<long long>, std::optional<long long>) {}

void ProgressReporter::done() {}

CallbackReporter::CallbackReporter(Sink sink, Closer closer) : _sink(std::move(sink)), _closer(std::move(closer)) {}

void CallbackReporter::step(const std::string& message, std::optional<long long> current,
                            std::optional<long long> total) {
    try {
        _sink(message, current, total);  // an empty sink throws std::bad_function_call
    } catch (...) {
        LK_WARNING("Progress reporter failed: " + pyutils::currentErrorRepr());
    }
}

void CallbackReporter::done() {
    // A missing closer is allowed and passes silently, whereas a missing sink is logged as a
    // failure at each step.
    if (!_closer) return;
    try {
        _closer();
    } catch (...) {
        LK_WARNING("Progress reporter close failed: " + pyutils::currentErrorRepr());
    }
}

}  // namespace kestrova::progress
