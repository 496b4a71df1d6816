#include "kestro_plm_core/cad/workspace.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "kestrova/filesystem/paths.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace kestro_plm_core::cad {

namespace {

constexpr std::string_view REFUSED_CHARACTERS = "\\/:*?\"<>|";

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string safeFolderName(const std::optional<std::string>& name) {
    std::string text = name.value_or(std::string());
    for (char& c : text) {
        if (REFUSED_CHARACTERS.find(c) != std::string_view::npos) c = '_';
    }
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    while (end > begin && (text[end - 1] == '.' || text[end - 1] == ' ')) --end;
    text = text.substr(begin, end - begin);
    // Windows refuses control characters in a name too: those left inside, once the white
    // space around the name (a tab, a line end) is gone, become "_" as well.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    if (text.empty()) return "_";
    // A name Windows keeps for a device ("CON", "nul", "LPT1.db") would make the folder a device:
    // the rule of file names from the ERP refuses it, and the folder gets "_" before it.
    if (!kestrova::filesystem::paths::isPlainFileName(text)) text = "_" + text;
    return text;
}

std::string sessionPwsPath(const std::string& base, const std::optional<std::string>& database,
                           const std::optional<std::string>& login) {
    std::filesystem::path path(base);
    path /= safeFolderName(database);
    path /= safeFolderName(login);
    return path.string();
}

std::string backupBaseOf(const std::string& base) {
    std::string trimmed = base;
    while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
    return trimmed + "_backup";
}

std::string backupStamp() {
    return kestrova::filesystem::detail::formatFields(
        kestrova::filesystem::detail::localFields(static_cast<std::int64_t>(std::time(nullptr))), "%Y%m%d-%H%M%S");
}

}  // namespace kestro_plm_core::cad
