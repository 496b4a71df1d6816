/*
 * Compares the server's template list with the entries a state file kept from the last run, then
 * fetches, replaces or removes files to match the list. The align function drives it: rows are
 * reduced to usable entries keyed by document id, the contents that are due come in one request,
 * files are written, files of documents no longer listed go, and the new state is written last.
 * Removal starts from state entries, so a file that no entry names is not deleted.
 */
#include "kestro_erp_odoo/sheet_templates.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/logging.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "kestro_erp_odoo/versions.h"
#include "kestrova/filesystem/paths.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/types.h"

namespace kestro_erp_odoo::sheet_templates {

using common::Value;
namespace cd = calls_detail;
namespace fs = std::filesystem;

namespace {

// A kind that is no string compares unequal to both names, so a caller may read the kind as text
// once this has passed.
bool sheetKnownKind(const Value& kind) {
    return kind == Value(KINDS[0]) || kind == Value(KINDS[1]);
}

// Folds byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes above 127 become where char is signed.
std::string sheetLower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A usable entry's path; none for an entry that is not usable.
std::optional<fs::path> _path(const fs::path& root, const Value& entry) {
    if (!entry.is_object() || !sheetKnownKind(cd::member(entry, "kind"))) return std::nullopt;
    const Value name = cd::member(entry, "file_name");
    if (!name.is_string() || name.get<std::string>().empty() ||
        !kestrova::filesystem::paths::isPlainFileName(name.get<std::string>()))
        return std::nullopt;
    return root / entry["kind"].get<std::string>() / name.get<std::string>();
}

// Letter case is ignored, so "A3.dxf" and "a3.dxf" count as one file, as they do on Windows. An
// absent path matches nothing, not even another absent one.
bool sheetSamePath(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
    return a && b && sheetLower(a->string()) == sheetLower(b->string());
}

std::string sheetLabel(const Value& entry) { return cd::text(entry["kind"]) + "/" + cd::text(entry["file_name"]); }

// An absent file, broken JSON and JSON that is no object all give an empty state. Every wanted
// template is then due again, and nothing is removed as unlisted, because that step walks the old
// entries.
Value _read_state(const fs::path& root) {
    std::ifstream in(root / STATE_FILE, std::ios::binary);
    if (!in) return Value::object();
    std::ostringstream text;
    text << in.rdbuf();
    try {
        Value state = common::pycompat::jsonLoads(text.str());
        return state.is_object() ? state : Value::object();
    } catch (const std::exception&) {
        return Value::object();
    }
}

void _write_state(const fs::path& root, const Value& state) {
    std::vector<std::string> keys;
    for (auto it = state.begin(); it != state.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    Value sorted = Value::object();
    for (const auto& key : keys) sorted[key] = state[key];
    common::pycompat::DumpsOptions options;
    options.indent = 1;
    options.sortKeys = true;
    const std::string text = sorted.empty() ? "{}" : common::pycompat::jsonDumps(sorted, options);
    // The new state goes to a temporary file first: when a write error is found, the throw comes
    // before the rename and the former state file stays in place.
    const fs::path temp = root / (std::string(STATE_FILE) + ".tmp");
    {
        // A text file of the platform: written in text mode, its lines end in CR LF on Windows.
        std::ofstream out(temp, std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("Cannot write " + temp.string());
    }
    // Runs after the inner block has closed the stream, since Windows refuses to rename a file
    // still open this way.
    fs::rename(temp, root / STATE_FILE);
}

// Removes the file of a state entry when it is still there; true only when a file went.
bool _remove(const fs::path& root, const Value& entry) {
    const auto path = _path(root, entry);
    if (!path) return false;
    std::error_code ec;
    if (!fs::exists(*path, ec)) return false;
    // A folder standing under the template's name is left alone, and a failed removal is only
    // logged, so the alignment goes on.
    if (fs::is_directory(*path, ec) || !fs::remove(*path, ec) || ec) {
        LK_WARNING("Sheet template " + path->string() + " not removed: " + (ec ? ec.message() : "it is a folder"));
        return false;
    }
    return true;
}

// Both the method's name and "does not exist" must appear. A fault about some record that does not
// exist lacks the name, so align passes it on to its caller.
bool _missing_method(const tabulo::rpc::OdooRpcError& error) {
    const std::string text = std::string(error.what()) + " " + error.faultText();
    return text.find(LIST_METHOD) != std::string::npos && text.find("does not exist") != std::string::npos;
}

// The state entry of a taken row, under its selected file name.
Value _entry(const Value& row, const std::string& name) {
    return Value{{"kind", cd::member(row, "kind")}, {"file_name", name},
                 {"revision", cd::member(row, "engineering_revision")}, {"write_date", cd::member(row, "write_date")}};
}

// The entries of the rows the folder can hold, under their documents' keys, in the server's
// order: a known kind and a plain file name, each name once per kind, the first one listed winning.
std::vector<std::pair<std::string, Value>> _wanted(const Value& rows) {
    std::vector<std::pair<std::string, Value>> wanted;
    std::set<std::pair<std::string, std::string>> taken;
    for (const auto& row : cd::list_or_empty(rows)) {
        const Value kind = cd::member(row, "kind");
        const Value fileName = cd::member(row, "file_name");
        std::string name = cd::truth(fileName) ? cd::text(fileName) : "";
        name = kestrova::filesystem::paths::baseName(name);
        // Drops a drive prefix: "C:a3.dxf" becomes "a3.dxf".
        if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
        // A name from the server that is no plain file name ("..", a device name) is left out
        // as an empty one is: it would put the template outside its kind folder.
        if (!sheetKnownKind(kind) || name.empty() || !kestrova::filesystem::paths::isPlainFileName(name)) {
            LK_WARNING("Sheet template " + cd::repr(cd::member(row, "id")) + " left out: kind " + cd::repr(kind) +
                       ", file name " + cd::repr(fileName));
            continue;
        }
        // Names are compared in lower case within one kind: after a frame "A3.dxf", a frame
        // "a3.dxf" is left out, while a titleblock "a3.dxf" is still taken.
        if (!taken.insert({kind.get<std::string>(), sheetLower(name)}).second) {
            LK_WARNING("Sheet template " + cd::repr(cd::member(row, "id")) + " left out: another " + kind.get<std::string>() +
                       " is called " + name);
            continue;
        }
        // Without an id there is no key for the state. The throw ends the run before align has
        // touched the folder.
        if (!row.contains("id")) throw std::runtime_error("A sheet template row has no id");
        wanted.emplace_back(cd::text(row["id"]), _entry(row, name));
    }
    return wanted;
}

}  // namespace

std::optional<AlignResult> align(versions::PlmClientApi& server_api, const std::string& rootText) {
    const fs::path root(rootText);
    Value rows;
    try {
        rows = server_api.get_sheet_templates();
    } catch (const tabulo::rpc::OdooRpcError& error) {
        if (!_missing_method(error)) throw;
        LK_INFO("The server gives no sheet templates (plm_client_customprocedure missing or older than plm 19): "
                "nothing to align");
        return std::nullopt;
    }
    const auto wanted = _wanted(rows);
    const Value old = _read_state(root);
    for (const char* kind : KINDS) fs::create_directories(root / kind);
    AlignResult result;
    Value due = Value::array();
    std::error_code ec;
    for (const auto& [key, entry] : wanted) {
        const auto path = _path(root, entry);
        // The stored entry holds kind, file name, revision and write date, so a change in one of
        // them makes the template due, as does a missing file. The path can be dereferenced
        // because _wanted applies the same checks as _path. An id that is no number makes
        // std::stoll throw here, before a file is written.
        if (!old.contains(key) || !vuvidevur::core::values_equal(old[key], entry) || !fs::is_regular_file(*path, ec)) due.push_back(std::stoll(key));
    }
    Value contents = Value::object();
    if (!due.empty()) {
        // An answer that is no object counts as empty: each due template is then handled below as
        // one that did not come.
        contents = server_api.get_sheet_template_files(due);
        if (!contents.is_object()) contents = Value::object();
    }
    Value state = Value::object();
    for (const auto& [key, entry] : wanted) {
        const auto path = _path(root, entry);
        const bool isDue = std::find(due.begin(), due.end(), Value(std::stoll(key))) != due.end();
        if (!isDue) {
            state[key] = entry;
            result.unchanged.push_back(sheetLabel(entry));
            continue;
        }
        const Value content = cd::member(contents, key);
        if (!content.is_string()) {
            LK_WARNING("Sheet template " + key + " (" + sheetLabel(entry) + ") did not come from the server");
            // The old entry stays only while its file is there. It still differs from the server's
            // entry, or its file is missing under the wanted name, so the next run finds the
            // template due again.
            if (old.contains(key))
                if (const auto oldPath = _path(root, old[key]); oldPath && fs::is_regular_file(*oldPath, ec))
                    state[key] = old[key];
            continue;
        }
        const bool previous = old.contains(key);
        // After a change of name or kind the file under the old path goes first. A change of
        // letter case alone counts as the same path and removes nothing here.
        if (previous && !sheetSamePath(_path(root, old[key]), path)) _remove(root, old[key]);
        // Read before the write below creates the file. A file that stood there without a state
        // entry is overwritten and reported as updated, not as downloaded.
        const bool stood = fs::is_regular_file(*path, ec);
        const auto bytes = cd::b64decode(content.get<std::string>());
        if (!bytes) throw std::runtime_error("The content of sheet template " + key + " is not base64");
        {
            std::ofstream out(*path, std::ios::binary | std::ios::trunc);
            out << *bytes;
            if (!out) throw std::runtime_error("Cannot write " + path->string());
        }
        // Entered only after the write, so the state does not claim a revision whose file failed.
        state[key] = entry;
        (previous || stood ? result.updated : result.downloaded).push_back(sheetLabel(entry));
    }
    std::vector<std::optional<fs::path>> kept;
    for (auto it = state.begin(); it != state.end(); ++it) kept.push_back(_path(root, it.value()));
    for (auto it = old.begin(); it != old.end(); ++it) {
        const bool listed = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == it.key(); });
        const auto path = _path(root, it.value());
        if (listed || state.contains(it.key()) || !path) continue;
        // A new document may have taken over the name of one no longer listed: if 7 held
        // frame/A3.dxf and 9 holds it now, removing the file for 7 would delete the one that
        // belongs to 9.
        if (std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return sheetSamePath(k, path); })) continue;
        if (_remove(root, it.value())) result.removed.push_back(sheetLabel(it.value()));
    }
    // Written last: if a step above throws, the former state remains and the next run fetches
    // again what it had already replaced.
    _write_state(root, state);
    LK_INFO("Sheet templates aligned in " + root.string() + ": " + std::to_string(result.downloaded.size()) +
            " downloaded, " + std::to_string(result.updated.size()) + " updated, " +
            std::to_string(result.removed.size()) + " removed, " + std::to_string(result.unchanged.size()) + " unchanged");
    return result;
}

}  // namespace kestro_erp_odoo::sheet_templates
