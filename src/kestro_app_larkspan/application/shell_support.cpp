#include "kestro_app_larkspan/application/shell_support.h"

#include <QApplication>

namespace kestro_app_larkspan::shell_support {

std::string lowerText(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::unique_ptr<QApplication> ensureQApplication() {
    if (QCoreApplication::instance()) return nullptr;
    // No arguments of the user's: only the program's name, which C's argument list always
    // starts with and Qt reads as the application's name.
    static int argc = 1;
    static char program[] = "larkspan";
    static char* args[] = {program, nullptr};
    return std::make_unique<QApplication>(argc, args);
}

}  // namespace kestro_app_larkspan::shell_support
