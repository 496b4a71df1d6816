#pragma once
// Small helpers the tray and the validation run share.
#include <memory>
#include <string>

class QApplication;

namespace kestro_app_larkspan::shell_support {

// The text with its ASCII letters in lower case.
std::string lowerText(std::string text);
// A Qt application made with no arguments when the process has none yet (answered, to be kept
// as long as it is used); null when one exists.
std::unique_ptr<QApplication> ensureQApplication();

}  // namespace kestro_app_larkspan::shell_support
