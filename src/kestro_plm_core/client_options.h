#pragma once
// The user options of the client: the table of the options it reads, their file
// "options.json" in the user data folder, the precedence that decides each value (forced by
// the company's customer settings, stored by the user, the default of the active CAD, the
// default) and the step that puts them in force on the configuration and the log. Every
// operation works on the process-wide configuration unless it is given another (tests).
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

namespace kestro_plm_core::cad {
class Configuration;
Configuration& GLOBAL_CONFIGURATION();
}

namespace kestro_plm_core::client_options {

inline constexpr char OPTIONS_FILE[] = "options.json";
// The integrations that handle 2D drawings only.
extern const std::array<const char*, 5> TWO_D_ONLY;

// One entry of the option table, its fields named as the Options dialog reads them.
struct OptionRow {
    std::string DEF_VALUE;    // the option key
    std::string WIDGET_TYPE;  // "checkbox", "combo", "spin" or "folder"
    std::string TAB;
    std::string LABEL;
    std::string TOOLTIP;
    std::vector<std::pair<common::Value, std::string>> VALUES;  // combo: value, caption
    common::Value DEFAULT;
    std::optional<int> MIN;
    std::optional<int> MAX;
    std::vector<std::string> ALLOWED_INTEGRATIONS;
    std::vector<std::string> EXCLUDED_INTEGRATIONS;
    std::vector<std::pair<std::string, common::Value>> DEFAULT_BY_INTEGRATION;
};

// The seventeen options, in the order the dialog shows them.
const std::vector<OptionRow>& OPTIONS();

struct ResolvedOption {
    common::Value value;
    bool readOnly = false;  // forced by the company
    friend bool operator==(const ResolvedOption&, const ResolvedOption&) = default;
};
// Option key → resolved value, for every row of OPTIONS in order.
using ResolvedOptions = std::vector<std::pair<std::string, ResolvedOption>>;

std::string _upper(const std::optional<std::string>& name);
bool is_shown(const OptionRow& row, const std::optional<std::string>& integration);
common::Value default_value(const OptionRow& row, const std::optional<std::string>& integration);

// The options the customer settings module forces (an object); failures are logged.
common::Value forced_options(const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());
// The content of "options.json" (an object; empty when missing or unreadable).
common::Value load_stored(const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());
// Lays the changed options over the stored ones and writes the file (".part" then moved);
// answers the merged object. Failures reach the caller; the previous file stays whole.
common::Value save_stored(const common::Value& changed,
                          const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());
std::string options_path(const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());

ResolvedOptions resolve(const std::optional<std::string>& integration,
                        const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());
// Puts the resolved values in force on the configuration and the root log level; answers
// the object of the values.
common::Value apply(const std::optional<std::string>& integration,
                    cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());

// The file the client logs to (the first file handler of the root logger), or "".
std::string log_path();
// Opens a console that follows the log: (log path, error text for the user, "" when none).
std::pair<std::string, std::string> follow_log(const cad::Configuration& configuration = cad::GLOBAL_CONFIGURATION());
// The console's command text: title "<application> log", the last 200 lines, then what is
// added; both texts enter only as PowerShell single-quoted literals.
std::string followLogCommand(const std::string& applicationName, const std::string& logPath);
// A PowerShell single-quoted literal of the text (every kind of single quote doubled).
std::string powershellQuote(const std::string& text);
// Starts the console program detached; answers the operating system's error, "" on success.
std::string startLogConsole(const std::string& commandText);

// True only in a development build, which always logs at debug level.
bool running_from_source();

}  // namespace kestro_plm_core::client_options
