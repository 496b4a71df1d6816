#pragma once
// The module level of the Mapping dialog: its texts, CAD state codes and colours, the mapping
// link as the dialog makes it, the default function texts, labels, the search test of its
// lists, the CAD it opens on, the drag payload of a CAD property and the property names a
// CAD's active document offers for mapping.
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "common/value.h"
#include "kestro_plm_core/cad/ordered_map.h"

class QMimeData;

namespace kestro_app_larkspan {

inline constexpr const char* READ_ONLY_MESSAGE = "Only the system administrator can change the mapping.";
inline constexpr const char* NO_CAD_RUNNING_MESSAGE =
    "No CAD is running: open the file in the CAD to read its properties. The mapping of every CAD can still be "
    "edited.";
inline constexpr const char* CHOOSE_CAD_MESSAGE = "More CADs are running: choose the one to map.";
inline constexpr const char* CAD_NOT_INSTALLED = "not_installed";
inline constexpr const char* CAD_NOT_RUNNING = "not_running";
inline constexpr const char* CAD_NO_FILE = "no_file";
inline constexpr const char* CAD_NOT_INSTALLED_MESSAGE =
    "%s is not installed on this computer: its mapping can still be edited.";
inline constexpr const char* CAD_NOT_RUNNING_MESSAGE = "%s is not running: open the file in it to read its properties.";
inline constexpr const char* CAD_NO_FILE_MESSAGE = "%s has no file open: open one to read its properties.";
inline constexpr const char* USED_CAD_TOOLTIP = "Used by a link";
inline constexpr const char* CHOOSE_FIELD_MESSAGE = "CAD relations: choose an ERP field";
inline constexpr const char* USER_LANGUAGE_LABEL = "User's language";
inline constexpr const char* FIELD_FULL = "full";
inline constexpr const char* FIELD_PARTIAL = "partial";
inline constexpr const char* PARTIAL_COLOR = "#e0a800";
inline constexpr const char* DROP_COLOR = "#cfe8ff";
inline constexpr const char* SHOW_READONLY_LABEL = "Show read-only fields (to the CAD only)";
inline constexpr const char* SHOW_RELATIONAL_LABEL = "Show relational fields";
inline constexpr const char* TO_ERP_LABEL = "To the ERP: the CAD value in, the ERP value out";
inline constexpr const char* TO_ERP_READONLY_LABEL = "To the ERP: never written, the ERP keeps this field read-only";
inline constexpr const char* CAD_MIME = "application/x-larkspan-cad-property";

// Texts by a text key, in the order they are listed.
using OrderedTexts = kestro_plm_core::cad::OrderedMap<std::string, std::string>;

// State code -> its sentence (one "%s": the CAD's label): not installed, not running, no file.
const OrderedTexts& CAD_STATE_MESSAGES();
// The names the CAD integrations keep among a document's properties for their own use.
const std::set<std::string>& INTERNAL_PROPERTIES();
// Per save event, in the order of the events, the keys of the context its function receives
// (besides `erp`).
const OrderedTexts& EVENT_HELP();

// What the application's save callback raises when the settings were written but, read back,
// list functions that cannot be used: its text is the whole message ("Saved, but: ...").
class MappingSavedWithIssues : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a key of a JSON object: empty when the object or the key is missing, or the
// value is not a text.
std::string textOf(const common::Value& object, const char* key);
// Whether the key of a JSON object holds a true value (missing, null, false, 0 and "" are false).
bool truthOf(const common::Value& object, const char* key);

// A new mapping link: "cad", "erp_field", "erp_type", "language", "to_erp", "to_cad", all empty.
common::Value new_link();
// Points the link at the ERP field entry in that language; its functions follow the field while
// they are blank or still the previous field's default text. std::invalid_argument (the link
// unchanged) for an entry without "name".
void set_erp_field(common::Value& link, const common::Value& field, const std::string& language);

// The name a default text gives a function of `name`: the name itself when it is a Python
// identifier, else the name with every other character made "_" (and "_" added before a
// leading digit or after a keyword), so that a name cannot change the code around it.
std::string function_name(const std::string& name);
std::string to_erp_template(const std::string& field_name);
std::string to_cad_template(const std::string& field_name);
std::string event_template(const std::string& event);

// "<cad> -> <erp_field>" with " (<language>)" for a translation.
std::string link_label(const common::Value& link);
// The code itself, or "User's language" for the field itself (empty or none).
std::string language_label(const std::optional<std::string>& code);
// Whether every word of the search text occurs in the values joined by a blank, case ignored.
bool matches(const std::optional<QString>& text, const std::vector<QString>& values);
// The CAD the dialog opens on: the active CAD when offered, else the only offered CAD running.
std::optional<std::string> initial_cad(const std::vector<std::pair<std::string, std::string>>& cads,
                                       const std::optional<std::string>& active_cad,
                                       const std::vector<std::string>& running_cads);
// A new drag payload holding `text` in UTF-8 under the format `kind`; the caller owns it.
QMimeData* _mime(const QString& kind, const QString& text);
// The property names a props tuple offers for mapping: slots 0 and 1, each name once, without
// the integrations' own. std::invalid_argument for an entry that is not a name and value pair.
std::vector<std::string> property_names(const common::Value& props_tuple);

}  // namespace kestro_app_larkspan
