// The user-interface language of the Windows user, as a locale name ("it_IT").
#include <windows.h>

#include <stdexcept>
#include <string>

#include "kestro_plm_core/client/translation.h"

namespace kestro_plm_core::client {

std::string userInterfaceLanguage() {
    const LANGID language = GetUserDefaultUILanguage();
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
    if (length <= 1) throw std::runtime_error("Unknown user-interface language id " + std::to_string(language));
    std::string locale;
    for (int i = 0; i < length - 1; ++i) locale.push_back(name[i] == L'-' ? '_' : static_cast<char>(name[i]));
    return locale;
}

}  // namespace kestro_plm_core::client
