#include "python/errors.h"

namespace python {

namespace {

std::string describe(const std::string& type, const std::string& message) {
    return message.empty() ? type : type + ": " + message;
}

}  // namespace

PythonError::PythonError(std::string type, std::string message, std::string traceback,
                         std::vector<TracebackFrame> frames, std::string repr,
                         std::shared_ptr<const PythonError> context)
    : std::runtime_error(describe(type, message)),
      type_(std::move(type)),
      message_(std::move(message)),
      traceback_(std::move(traceback)),
      frames_(std::move(frames)),
      repr_(std::move(repr)),
      context_(std::move(context)) {}

}  // namespace python
