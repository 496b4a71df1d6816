#pragma once
// The engine's translation of the texts it shows: a gettext catalogue whose domain is the
// application's name, in the folder "locales" of the application's machine-wide data folder,
// for the user-interface language of the user. Until a catalogue is installed every text is
// answered unchanged (and an info line says so).
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestro_plm_core::client {

// A gettext catalogue (".mo" file) read whole: original text → translation.
class Catalogue {
public:
    // Throws std::runtime_error naming the file when it cannot be read as a catalogue.
    static std::shared_ptr<const Catalogue> load(const std::string& path);
    // The translation, or the text itself when the catalogue has none.
    std::string gettext(const std::string& text) const;
    std::size_t size() const { return messages_.size(); }

private:
    std::map<std::string, std::string> messages_;
};

// The engine's translation function.
std::string _(const std::string& text);

// The user-interface language of the user as a locale name ("it_IT"). Windows: the UI language
// id turned into its locale name; elsewhere the locale of messages from the environment.
// Throws std::runtime_error when there is none.
std::string userInterfaceLanguage();

// The catalogue file of the domain for the language in the folder: "<lang>/LC_MESSAGES/<domain>.mo",
// then the language without its territory. Throws std::runtime_error when there is none.
std::string findCatalogue(const std::string& folder, const std::string& domain, const std::string& language);

// The text with each "%s" (and "%r") filled in turn: "%s" with a value as it is, "%r" with the
// value as a quoted literal. Placeholders beyond the values stay.
std::string fillText(const std::string& text, const std::vector<std::string>& values);

// Installs the application's catalogue (the configuration's application name and maker); any
// failure is logged at error level and the texts stay untranslated. Never throws.
void install_translation();
// Installs a catalogue directly (none: back to untranslated texts).
void setCatalogue(std::shared_ptr<const Catalogue> catalogue);

}  // namespace kestro_plm_core::client
