// The user-interface language where Windows is not: the locale of messages from the
// environment, as a locale name ("it_IT").
#ifndef _WIN32
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "kestro_plm_core/client/translation.h"

namespace kestro_plm_core::client {

std::string userInterfaceLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string locale = value;
        if (auto cut = locale.find_first_of(".@"); cut != std::string::npos) locale.resize(cut);
        if (locale.empty() || locale == "C" || locale == "POSIX")
            throw std::runtime_error("The user-interface language has no locale name: " + std::string(value));
        return locale;
    }
    throw std::runtime_error("The user-interface language is not set");
}

}  // namespace kestro_plm_core::client
#endif
