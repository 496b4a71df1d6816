/*
 * Holds the table of user options and turns it into settings in force. resolve walks the table and
 * picks one value per row from the company's forced options, the stored file or the defaults;
 * apply copies the results onto the configuration and sets the log level. save_stored only writes
 * the file, so a change takes effect with the next apply. Bad stored or forced input is logged and
 * passed over, while a failed write is thrown to the caller. The last part builds a PowerShell
 * command that follows the log in a console.
 */
#include "kestro_plm_core/client_options.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/value_type.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/privacy.h"

namespace kestro_plm_core::client_options {

using common::Value;

// Written in upper case, though is_shown and default_value upper-case both sides before they
// compare. The list both hides options and gives one of them a different default.
const std::array<const char*, 5> TWO_D_ONLY{"AUTOCAD", "AUTOCADLT", "ZWCAD", "DRAFTSIGHT", "RHINO"};

namespace {

// The other builders go through this one. What it leaves unset has a meaning: no bounds, and empty
// integration lists mean that the row is shown for every CAD.
OptionRow row(const char* key, const char* widget, const char* tab, const char* label, Value value,
              const char* tooltip) {
    OptionRow made;
    made.DEF_VALUE = key;
    made.WIDGET_TYPE = widget;
    made.TAB = tab;
    made.LABEL = label;
    made.TOOLTIP = tooltip;
    made.DEFAULT = std::move(value);
    return made;
}

OptionRow checkbox(const char* key, const char* tab, const char* label, bool value, const char* tooltip) {
    return row(key, "checkbox", tab, label, value, tooltip);
}

OptionRow combo(const char* key, const char* tab, const char* label, Value value, const char* tooltip,
                std::vector<std::pair<Value, std::string>> values) {
    OptionRow made = row(key, "combo", tab, label, std::move(value), tooltip);
    made.VALUES = std::move(values);
    return made;
}

// Both bounds are part of the allowed range, and unsuitable refuses a stored number outside them.
OptionRow spin(const char* key, const char* tab, const char* label, int value, int minimum, int maximum,
               const char* tooltip) {
    OptionRow made = row(key, "spin", tab, label, value, tooltip);
    made.MIN = minimum;
    made.MAX = maximum;
    return made;
}

std::vector<std::string> twoDOnly() { return {TWO_D_ONLY.begin(), TWO_D_ONLY.end()}; }

// The order of the rows is the order in which resolve answers them. A new row also needs a line in
// apply to take effect, and its key must stay the same once stored, as the file is looked up by
// it.
std::vector<OptionRow> makeOptions() {
    std::vector<OptionRow> rows;
    // The values are the numeric levels that apply hands to the root logger, so they are numbers
    // and not texts; a stored "40" in quotes does not match.
    rows.push_back(combo("log_level", "Settings", "Log level", 40,
                         "What the client writes in its log. Running from a development build it is always Debug.",
                         {{40, "Only errors"}, {30, "Warnings"}, {20, "Info"}, {10, "Debug"}}));
    rows.push_back(checkbox("autoLogin", "Settings", "Automatic login", true,
                            "Log in to Odoo with the stored credentials when the client starts."));
    rows.push_back(row("pws_path", "folder", "Settings", "PWS folder", "",
                       "Where the documents are downloaded and saved. Empty: the folder in the user data."));
    // The empty value is a real choice: it passes the check as a stored value, and apply turns it
    // into no rename at all.
    rows.push_back(combo("autoRenameFrom", "Save", "Automatic file rename", "product",
                         "When a new document gets its code, the file is renamed after it.",
                         {{"product", "From the product code"}, {"document", "From the document code"}, {"", "Disabled"}}));
    rows.push_back(combo("pwsOriginalFile", "Save", "Original of a file brought into the PWS", "copy",
                         "A save brings every file into the PWS: what happens to the file it came from.",
                         {{"copy", "Copy: leave the original where it is"},
                          {"copy_zip", "Copy, and replace the original with a zip"},
                          {"copy_rename", "Copy, and rename the original <file>.<application>_ported"},
                          {"remove", "Copy, and remove the original"}}));
    rows.push_back(combo("pwsDrawings", "Save", "Drawings of a renamed file", "copy",
                         "The drawings beside a file the save renames: copied into the PWS and pointed at the new "
                         "name, or left alone.",
                         {{"copy", "Copy them into the PWS and point them at the new name"}, {"no_copy", "Do not copy them"}}));
    rows.push_back(combo("filesNoDocName", "Save", "Files with no document code", "MANDATORY",
                         "Mandatory: the save waits until every file has one. Skip: such a file, and what hangs only "
                         "below it, stays where it is and the save goes on without it.",
                         {{"MANDATORY", "Mandatory"}, {"SKIP", "Skip"}}));
    rows.push_back(combo("checkComponentDocumentValues", "Save", "When the save dialog opens", "docs",
                         "The 2019 option of the same name. The dialog opens anyway when the check of the assembly "
                         "finds an error.",
                         {{"docs", "When a file has no document code"},
                          {"comp_and_docs", "When a file has no document code or no product code"},
                          {"always_shown", "Always"}}));
    rows.push_back(checkbox("forceShowCheckInDial", "Check-In", "Always show the check-in dialog", true,
                            "Show the check-in analysis even when there is nothing to decide."));
    OptionRow byDrawing = checkbox("forceCheckInModelByDrawing", "Check-In",
                                   "Check in the 3D models before the 2D drawing", true,
                                   "A check-in started from a drawing stops while its models are still checked out.");
    byDrawing.EXCLUDED_INTEGRATIONS = twoDOnly();
    // Hiding the row is not enough, because a hidden option still resolves to its default. For
    // "AutoCAD" resolve ignores a stored value, default_value finds "AUTOCAD" here, and the answer
    // is false instead of true.
    for (const char* name : TWO_D_ONLY) byDrawing.DEFAULT_BY_INTEGRATION.emplace_back(name, false);
    rows.push_back(byDrawing);
    rows.push_back(checkbox("checkInSaveWithoutAsking", "Check-In",
                            "Check-in: save open documents with changes without asking", false,
                            "Before a check-in, the active document and the related drawings open with changes not "
                            "saved are saved in the CAD without showing the list; read-only files are skipped."));
    OptionRow revise = checkbox("reviseRelatedDocuments", "Revision", "New Revision: revise the drawings too", true,
                                "A new revision of a model offers its drawings in Odoo, all ticked: those left ticked "
                                "are revised with it.");
    // Hidden for the 2D programs but without a default of their own, so for them the option
    // resolves to the general default, true.
    revise.EXCLUDED_INTEGRATIONS = twoDOnly();
    rows.push_back(revise);
    rows.push_back(checkbox("revisionSaveToErp", "Revision", "New Revision: save to Odoo at once", true,
                            "The new revision of the model, and of its drawings, is saved to Odoo as soon as its "
                            "revision index is changed. Off: the files are saved in the CAD only, and reach Odoo "
                            "with the next save."));
    rows.push_back(checkbox("update_propertis_on_open", "Open", "Update properties when opening a file", true,
                            "Write what Odoo holds into the file that has just been opened."));
    rows.push_back(checkbox("readOnlyUsedConfiguration", "Save", "Read only the used configuration", true,
                            "Read only the configurations the assembly uses. Off, every configuration of every file "
                            "is read: files with many configurations become very slow to save."));
    rows.push_back(spin("recentDocumentsLimit", "Search", "Recent files: how many", 30, 1, 1000,
                        "How many documents the search window's Recent files lists, the last opened, saved or "
                        "checked out first. The server stops its query there."));
    OptionRow wait = spin("lt_wait_timeout", "AutoCAD LT", "Seconds AutoCAD LT waits for a command", 900, 60, 7200,
                          "How long AutoCAD LT waits for the client, a form open included. For slow networks.");
    // For any other integration the row is hidden: a stored value is ignored and, unless the
    // company forces another, apply sets the default of 900.
    wait.ALLOWED_INTEGRATIONS = {"AUTOCADLT"};
    rows.push_back(wait);
    return rows;
}

std::vector<std::string> upperAll(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& name : names) out.push_back(_upper(name));
    return out;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A string is given as it is, without quotes; anything else gets its Python-style text.
std::string textOf(const Value& value) {
    return value.is_string() ? value.get<std::string>() : common::pycompat::str(value);
}

// Throws when the value cannot be converted. Stored spin values have passed unsuitable by then,
// which makes the same conversion first.
long long asInteger(const Value& value) { return cad::toInteger(value).get<long long>(); }

// Why a stored value does not suit its option's widget; empty when it does.
std::string unsuitable(const OptionRow& row, const Value& value) {
    const std::string shown = common::pycompat::repr(value);
    if (row.WIDGET_TYPE == "checkbox") {
        // The integers 0 and 1 are taken as well as true and false, since apply only asks whether
        // the value is truthy. A 2, a 1.0 or the text "true" is refused.
        const bool zeroOrOne = value.is_number_integer() && (value.get<long long>() == 0 || value.get<long long>() == 1);
        return value.is_boolean() || zeroOrOne ? "" : shown + " is not true or false";
    }
    if (row.WIDGET_TYPE == "spin") {
        // Tested before the conversion, so that true can never pass as the number 1.
        if (value.is_boolean()) return shown + " is not a whole number";
        long long number = 0;
        try {
            const Value converted = cad::toInteger(value);
            // An unsigned value above the largest signed one has to be caught here, because
            // reading it as long long would turn it into a negative number.
            if (converted.is_number_unsigned() && converted.get<unsigned long long>() > 9223372036854775807ULL) {
                return shown + " is out of range";
            }
            number = converted.get<long long>();
        } catch (const std::exception&) {
            return shown + " is not a whole number";
        }
        // A stored recentDocumentsLimit of 0 gives "0 is out of range (1 to 1000)". A row without
        // one of the bounds is not limited on that side.
        if ((row.MIN && number < *row.MIN) || (row.MAX && number > *row.MAX)) {
            return shown + " is out of range (" + std::to_string(row.MIN.value_or(0)) + " to " +
                   std::to_string(row.MAX.value_or(0)) + ")";
        }
        return "";
    }
    if (row.WIDGET_TYPE == "combo") {
        for (const auto& [choice, caption] : row.VALUES) {
            // The second test keeps a boolean from matching a number, however the two compare as
            // values.
            if (choice == value && choice.is_boolean() == value.is_boolean()) return "";
        }
        return shown + " is not one of its choices";
    }
    // Null is accepted for a folder because apply treats it like an empty path and uses the
    // default folder. Whether the folder exists is not checked here.
    if (row.WIDGET_TYPE == "folder") return value.is_string() || value.is_null() ? "" : shown + " is not a folder";
    return "";
}

// The QString is needed although its text is not used: the decoding takes place when the decoder's
// result is converted to it, and only then can hasError tell. Stateless makes a character cut off
// at the end of the text an error; otherwise the decoder would wait for the rest of it.
bool isUtf8Text(const std::string& text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

}  // namespace

// Built once, at the first call, and never changed after that, so references to its rows stay
// valid.
const std::vector<OptionRow>& OPTIONS() {
    static const std::vector<OptionRow> rows = makeOptions();
    return rows;
}

// No integration becomes the empty name. The cast to unsigned char is needed because toupper is
// undefined for negative values, which bytes beyond ASCII can have.
std::string _upper(const std::optional<std::string>& name) {
    std::string out = name.value_or("");
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Exclusion wins over allowance. With no integration the name is empty: a row with an allowed list
// is hidden, while one with only an excluded list is shown.
bool is_shown(const OptionRow& row, const std::optional<std::string>& integration) {
    const std::string name = _upper(integration);
    auto allowed = upperAll(row.ALLOWED_INTEGRATIONS);
    if (!allowed.empty() && !holds(allowed, name)) return false;
    return !holds(upperAll(row.EXCLUDED_INTEGRATIONS), name);
}

// The first entry that matches the integration wins, and without a match the general default
// applies. It does not ask whether the row is shown, which resolve relies on for hidden rows.
Value default_value(const OptionRow& row, const std::optional<std::string>& integration) {
    const std::string name = _upper(integration);
    for (const auto& [cad, value] : row.DEFAULT_BY_INTEGRATION) {
        if (_upper(cad) == name) return value;
    }
    return row.DEFAULT;
}

// Customer code runs here, so whatever goes wrong ends in an empty object and the user's own
// options still resolve. A settings module without a callable forced_options is normal and is not
// logged.
Value forced_options(const cad::Configuration& configuration) {
    const auto& layer = configuration._configTCustom();
    if (!layer || !layer->hasMember("forced_options") || !layer->isCallable("forced_options")) {
        return Value::object();
    }
    try {
        Value answer = layer->callMember("forced_options", {});
        Value out = Value::object();
        // Null, an empty map or an empty list all mean that nothing is forced.
        if (!common::pycompat::truthy(answer)) return out;
        if (answer.is_object()) {
            for (const auto& [key, value] : answer.items()) out[key] = value;
        } else if (answer.is_array()) {
            // A list of pairs is accepted like a map: [["autoLogin", false]] forces autoLogin to
            // false, and a later pair replaces an earlier one with the same key. One malformed
            // pair drops the whole answer, including the pairs already taken.
            for (const auto& pair : answer) {
                if (!pair.is_array() || pair.size() != 2) {
                    throw std::invalid_argument("not a pair of key and value: " + common::pycompat::repr(pair));
                }
                out[textOf(pair[0])] = pair[1];
            }
        } else {
            throw std::invalid_argument("not a map of options: " + common::pycompat::repr(answer));
        }
        return out;
    } catch (const std::exception& error) {
        LK_ERROR(std::string("forced_options of the customer settings failed: ") + error.what());
        return Value::object();
    }
}

std::string options_path(const cad::Configuration& configuration) {
    return (std::filesystem::path(configuration.user_data_dir()) / OPTIONS_FILE).string();
}

// The answer is always an object, so callers can look keys up without testing the type. The values
// are not checked here; resolve does that row by row.
Value load_stored(const cad::Configuration& configuration) {
    const std::string path = options_path(configuration);
    std::error_code missing;
    // An error while looking for the file counts as missing too, and is not logged.
    if (!std::filesystem::exists(path, missing)) return Value::object();
    // Not read when others can change it, nor when it is not UTF-8 (both asked for by issue 10:
    // another user's file steered this user's client, and bad text was read without a word).
    if (!kestrova::filesystem::isPrivateToUser(path)) {
        LK_ERROR("The options in " + path + " could not be read: the file or its folder can be changed by other users");
        return Value::object();
    }
    try {
        const std::string text = kestrova::filesystem::readFileContent(path);
        if (!isUtf8Text(text)) throw std::runtime_error("the file is not UTF-8 text");
        Value parsed = common::pycompat::jsonLoads(text);
        // Valid JSON that is not an object, such as a list, counts as no options and is not
        // logged.
        return parsed.is_object() ? parsed : Value::object();
    } catch (const std::exception& error) {
        LK_ERROR("The options in " + path + " could not be read: " + error.what());
        return Value::object();
    }
}

// Starts from the stored options so that keys not in changed survive, including those the table
// does not know. With {"a": 1, "b": 2} stored, changing b to 3 writes a as 1 and b as 3. A file
// that load_stored refuses counts as empty, so only the changes are written.
Value save_stored(const Value& changed, const cad::Configuration& configuration) {
    Value merged = load_stored(configuration);
    if (changed.is_object()) {
        for (const auto& [key, value] : changed.items()) merged[key] = value;
    }
    common::pycompat::DumpsOptions layout;
    layout.indent = 2;
    layout.sortKeys = true;
    layout.ensureAscii = true;
    const std::string text = common::pycompat::jsonDumps(merged, layout);
    const std::filesystem::path target = options_path(configuration);
    // The temporary file lies beside the target, so the rename at the end stays within one folder
    // and needs no copying.
    const std::filesystem::path part = target.string() + ".part";
    {
        // The block closes the stream before the file is renamed, which Windows may refuse for an
        // open file.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::filesystem::filesystem_error("cannot write the options", part,
                                                    std::make_error_code(std::errc::permission_denied));
        }
        out << text;
        // Flushed before the test, so that a full disk shows up here and not after the old file
        // has been replaced.
        out.flush();
        if (!out) {
            throw std::filesystem::filesystem_error("cannot write the options", part,
                                                    std::make_error_code(std::errc::io_error));
        }
    }
    // The user's own, whatever the umask: a file others can write is not read back.
    std::filesystem::permissions(part, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    // This is the step that replaces the old options. An exception before it leaves them
    // untouched, though the ".part" file may remain; the next save truncates it.
    std::filesystem::rename(part, target);
    return merged;
}

// Forced values win, then a stored value if the row is shown and the value suits it, then the
// default. With 30 stored for lt_wait_timeout under AUTOCADLT, the minimum of 60 refuses it, the
// refusal is logged and 900 applies. Keys that are not in the table are ignored, whether forced or
// stored.
ResolvedOptions resolve(const std::optional<std::string>& integration, const cad::Configuration& configuration) {
    const Value stored = load_stored(configuration);
    const Value forced = forced_options(configuration);
    ResolvedOptions out;
    for (const auto& row : OPTIONS()) {
        const std::string& key = row.DEF_VALUE;
        std::string refused;
        // A stored value that does not suit its widget gives way to the default: a non-integer
        // value for a spin box made every apply raise, so no option came into force at all.
        if (!forced.contains(key) && is_shown(row, integration) && stored.contains(key)) {
            refused = unsuitable(row, stored[key]);
            if (!refused.empty()) {
                LK_ERROR("The option " + key + " in " + options_path(configuration) + " is refused: " + refused +
                         "; its default applies");
            }
        }
        // A forced value applies even where the row is hidden, and it is taken as given:
        // unsuitable looks at stored values only. The true marks it as read-only.
        if (forced.contains(key)) {
            out.emplace_back(key, ResolvedOption{forced[key], true});
        } else if (is_shown(row, integration) && stored.contains(key) && refused.empty()) {
            out.emplace_back(key, ResolvedOption{stored[key], false});
        } else {
            out.emplace_back(key, ResolvedOption{default_value(row, integration), false});
        }
    }
    return out;
}

// resolve answers a value for every row, so each key read below is present as long as it is
// spelled as in makeOptions; a misspelt one would read as null.
Value apply(const std::optional<std::string>& integration, cad::Configuration& config) {
    Value values = Value::object();
    for (const auto& [key, option] : resolve(integration, config)) values[key] = option.value;
    auto truth = [&](const char* key) { return common::pycompat::truthy(values[key]); };

    config.autoLogin = truth("autoLogin");
    const std::string pws = textOf(values["pws_path"]);
    // Null is tested on the value itself, as its text need not be empty. The default folder is
    // worked out here and not written back, so the returned object still holds the empty path.
    config.setPwsBasePath(pws.empty() || values["pws_path"].is_null()
                              ? (std::filesystem::path(config.user_data_dir()) / "pws").string()
                              : pws);
    const Value& rename = values["autoRenameFrom"];
    // The "Disabled" choice is the empty text, which becomes nullopt.
    config.autoRenameFrom = common::pycompat::truthy(rename) ? std::optional<std::string>(textOf(rename)) : std::nullopt;
    config.pwsOriginalFile = textOf(values["pwsOriginalFile"]);
    config.pwsDrawings = textOf(values["pwsDrawings"]);
    config.filesNoDocName = textOf(values["filesNoDocName"]);
    config.checkComponentDocumentValues = textOf(values["checkComponentDocumentValues"]);
    config.setForceShowCheckInDial(truth("forceShowCheckInDial"));
    config.setForceCheckInModelByDrawing(truth("forceCheckInModelByDrawing"));
    config.checkInSaveWithoutAsking = truth("checkInSaveWithoutAsking");
    config.update_propertis_on_open = truth("update_propertis_on_open");
    config.reviseRelatedDocuments = truth("reviseRelatedDocuments");
    config.revisionSaveToErp = truth("revisionSaveToErp");
    config.lt_wait_timeout = asInteger(values["lt_wait_timeout"]);
    config.recentDocumentsLimit = asInteger(values["recentDocumentsLimit"]);
    config.readOnlyUsedConfiguration = truth("readOnlyUsedConfiguration");
    // A development build ignores the option, but the returned object still shows the resolved
    // log_level and not the level in force.
    int level = running_from_source() ? common::logging::DEBUG : static_cast<int>(asInteger(values["log_level"]));
    common::logging::root().setLevel(level);
    return values;
}

std::string log_path() { return common::logging::rootLogFile(); }

// PowerShell also takes the curly quotes U+2018 to U+201B as single quotes, so these are doubled
// along with the plain one; a single one left as it is would end the literal early. The text it's
// becomes 'it''s'.
std::string powershellQuote(const std::string& text) {
    static const std::string quotes[] = {"'", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\x9B"};
    std::string out = "'";
    // The step is not in the loop header because it varies: one byte for an ordinary character or
    // the plain quote, three for a curly quote in UTF-8.
    for (std::size_t i = 0; i < text.size();) {
        bool quoted = false;
        for (const auto& quote : quotes) {
            if (text.compare(i, quote.size(), quote) == 0) {
                out += quote + quote;
                i += quote.size();
                quoted = true;
                break;
            }
        }
        // Other characters are copied byte by byte. None of the quotes starts with a UTF-8
        // continuation byte, so no match can begin in the middle of a character.
        if (!quoted) out += text[i++];
    }
    return out + "'";
}

// LiteralPath keeps square brackets in the path from being read as a wildcard pattern. Wait keeps
// the command running, so the console goes on showing new lines.
std::string followLogCommand(const std::string& applicationName, const std::string& logPath) {
    return "$host.UI.RawUI.WindowTitle = " + powershellQuote(applicationName + " log") +
           "; Get-Content -LiteralPath " + powershellQuote(logPath) + " -Tail 200 -Wait";
}

// When the console fails to start, the path is still answered and also named in the message, so
// the user can open the log by hand. An empty path comes back only when there is no log file.
std::pair<std::string, std::string> follow_log(const cad::Configuration& configuration) {
    const std::string path = log_path();
    if (path.empty()) return {"", "The client is not writing to a log file."};
    std::string error = startLogConsole(followLogCommand(configuration.applicationName(), path));
    if (!error.empty()) return {path, "The log window could not be opened (" + error + "). The log is " + path};
    return {path, ""};
}

// Decided when the program is built, so it cannot change while it runs; apply uses it to choose
// the log level.
bool running_from_source() {
#ifdef LARKSPAN_DEVELOPMENT_BUILD
    return true;
#else
    return false;
#endif
}

#ifndef _WIN32
// The console that follows the log is a Windows console; this platform has no stand-in.
std::string startLogConsole(const std::string&) { return "a PowerShell console is not available here"; }
#endif

}  // namespace kestro_plm_core::client_options
