// The backend's plm operations: check-in, check-out, save, save preview, product numbering,
// files, and the frames and title blocks folder.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "common/logging.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_erp_odoo/backend_errors.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "kestro_erp_odoo/save.h"
#include "kestro_erp_odoo/versions.h"
#include "kestrova/filesystem/detail/calendar.h"
#include "kestrova/web/client_controller.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"

namespace kestro_erp_odoo {

using common::Value;
namespace core = vuvidevur::core;
namespace cd = calls_detail;
namespace F = vuvidevur::core::Field;
namespace fs = std::filesystem;

namespace {
// Requests whose server calls take one text argument go through here, so check-in, check-out and
// the structure check all encode their payloads the same way.
std::string backendPlmJson(const Value& value) { return common::pycompat::jsonDumps(value); }
}  // namespace

// ---- check-in -----------------------------------------------------------------------------

std::vector<core::ErpRef> OdooBackend::_find_by_code(const std::string& kind, const std::string& code,
                                                      const Value& revision, const char* codeField,
                                                      const char* revisionField) {
    // An empty list is the answer for both an empty code and a code nobody uses; callers cannot
    // tell the two apart.
    std::vector<core::ErpRef> refs;
    // No code, no record: an equality with an empty code would match every record without one.
    if (code.empty()) return refs;
    // The conditions of an Odoo domain are joined by "and", so a null revision leaves the code as
    // the only condition and every revision of it is returned. With a revision given, only records
    // carrying both are. _field turns the kind's neutral field name into the one to search on, so
    // no Odoo field name is fixed here.
    Value domain = Value::array({Value::array({_field(kind, codeField), "=", code})});
    if (!revision.is_null()) domain.push_back(Value::array({_field(kind, revisionField), "=", revision}));
    for (const auto& id : cd::list_or_empty(activedbConnection()->search(model_of(kind), domain)))
        refs.push_back(ref(kind, id));
    return refs;
}

std::vector<core::ErpRef> OdooBackend::find_documents(const std::string& code, const Value& revision) {
    // The search runs inside erp_errors here because _find_by_code does not translate RPC errors
    // itself; another caller of that helper has to wrap it too.
    return erp_errors([&] { return _find_by_code(K::DOCUMENT, code, revision, F::DOCUMENT_CODE, F::DOCUMENT_REVISION); });
}

std::optional<core::DateTime> OdooBackend::_server_date(const Value& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string text = value.get<std::string>();
    // Nineteen characters is the exact length of a date such as "2024-03-05 14:07:09" (10 for the
    // day, 1 for the space, 8 for the time). A text with fractions of a second is longer and gives
    // no date. An empty Odoo field arrives as false, not as text, and has already been turned away
    // above.
    if (text.size() != 19) return std::nullopt;
    try {
        const std::tm fields = kestrova::filesystem::detail::parseServerDateTime(text);
        // The fields are read as UTC, so the machine's time zone never shifts the result. A text
        // of the right length that the parser rejects with invalid_argument also gives no date
        // instead of failing the whole operation.
        return core::DateTime(std::chrono::seconds(kestrova::filesystem::detail::secondsFromUtc(fields)));
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// Turns one entry of the analysis answer into an item. Only the id is required, because without it
// no reference can be built; the other fields fall back to an empty text, false or no date when
// they are missing or false.
core::CheckInItem OdooBackend::_check_in_item(const Value& entry) {
    if (!entry.is_object() || !entry.contains("id"))
        throw core::ErpServerError("plm answered a check-in entry without an id");
    core::CheckInItem item{ref(K::DOCUMENT, entry["id"])};
    const Value fname = cd::member(entry, "datas_fname");
    item.file_name = cd::truth(fname) ? cd::text(fname) : (cd::truth(cd::member(entry, "name")) ? cd::text(entry["name"]) : "");
    const Value type = cd::member(entry, "document_type");
    if (cd::truth(type)) {
        item.document_type = cd::text(type);
        // The cast to unsigned char is needed: toupper on a negative char, as bytes of accented
        // letters can be, is undefined behaviour. A type sent as "2d" is stored as "2D".
        for (auto& c : item.document_type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    item.is_root = cd::truth(cd::member(entry, "is_root"));
    item.erp_write_date = OdooBackend::_server_date(cd::member(entry, "write_date"));
    // An absent key leaves the tolerance as CheckInItem initialises it, while a key that is
    // present but not a number sets it to 0.0.
    if (entry.contains("PLM_DT_DELTA")) {
        const Value delta = entry["PLM_DT_DELTA"];
        item.tolerance = delta.is_number() ? delta.get<double>() : 0.0;
    }
    item.must_update_from_cad = cd::truth(cd::member(entry, "must_update_from_cad"));
    const Value msg = cd::member(entry, "msg");
    item.message = cd::truth(msg) ? cd::text(msg) : "";
    const Value options = cd::member(entry, "options");
    if (options.is_object())
        for (auto it = options.begin(); it != options.end(); ++it) item.options.insert_or_assign(it.key(), cd::text(it.value()));
    // The untouched entry travels with the item because check_in sends it back to the server; keys
    // this method does not read would otherwise be lost on the way.
    item.payload = entry;
    return item;
}

// The reference comes from the caller and is not derived from the entry, so it may name another
// document than the entry's own id. The entry is kept whole in payload, and check_out relies on
// the id found there.
core::CheckOutItem OdooBackend::_check_out_item(const core::ErpRef& ref, const Value& entry) {
    core::CheckOutItem item{ref};
    const Value name = cd::member(entry, "name");
    item.file_name = cd::truth(name) ? cd::text(name) : "";
    item.allowed = cd::truth(cd::member(entry, "checkout"));
    item.stale = cd::truth(cd::member(entry, "newer"));
    const Value reason = cd::member(entry, "err_msg");
    item.reason = cd::truth(reason) ? cd::text(reason) : "";
    item.payload = entry;
    return item;
}

core::CheckInAnalysis OdooBackend::analyse_check_in(const core::ErpRef& document) {
    return erp_errors([&] {
        // _key is told to expect a document here, and the same holds for the other operations that
        // take one; the id it gives is what goes into the request.
        const Value id = _key(document, {K::DOCUMENT});
        const Value answer = cd::parse_answer(server_api().pre_check_in_recursive_all(backendPlmJson(Value{{"_id", id}})),
                                              Value::object());
        if (!answer.is_object()) throw core::ErpServerError("plm answered a check-in analysis that is no object");
        core::CheckInAnalysis analysis;
        // The three lists are read separately and keep the server's order. A missing list counts
        // as empty, but a single entry without an id fails the whole analysis through
        // _check_in_item.
        for (const auto& e : cd::list_or_empty(cd::member(answer, "to_check_2d"))) analysis.drawings.push_back(_check_in_item(e));
        for (const auto& e : cd::list_or_empty(cd::member(answer, "to_check_3d"))) analysis.models.push_back(_check_in_item(e));
        for (const auto& e : cd::list_or_empty(cd::member(answer, "info"))) analysis.info.push_back(_check_in_item(e));
        return analysis;
    });
}

void OdooBackend::check_in(const std::vector<core::CheckInItem>& items) {
    erp_errors([&] {
        if (items.empty()) return;
        Value list = Value::array();
        for (const auto& item : items) {
            // The payload is copied before it is marked, so the caller's items stay as they were.
            // An item whose payload is no object is sent with nothing but the mark. Every item
            // passed in is marked as checked, so leaving a document out of the check-in means
            // leaving it out of the list.
            Value payload = item.payload.is_object() ? item.payload : Value::object();
            payload["checked"] = true;
            list.push_back(std::move(payload));
        }
        const Value answer = server_api().check_in_documents(backendPlmJson(Value{{"to_check_in", list}}), true);
        // An answer such as false or null raises no RPC error, so without this test a refused
        // check-in would look like a successful one to the caller.
        if (!cd::truth(answer)) throw core::ErpServerError("The server refused the check-in");
    });
}

// ---- check-out ----------------------------------------------------------------------------

core::CheckOutState OdooBackend::check_out_state(const core::ErpRef& document) {
    return erp_errors([&] {
        Value props = _identity(document);
        // The host's values are merged over the document's identity, so where both hold the same
        // key the host's value wins.
        props.update(_host());
        const Value answer = server_api().client_can_check_out(Value::array({props}));
        if (!answer.is_array() || answer.size() != 3)
            throw core::ErpServerError("plm answered a check-out state that is not three values");
        // The state starts as NOT_FOUND and changes only when the second value equals a flag in
        // CHECK_OUT_FLAGS. A flag the table does not hold therefore reads as NOT_FOUND, and a
        // false or empty third value becomes an empty message.
        core::CheckOutState state{core::CheckOutStatus::NOT_FOUND, cd::truth(answer[2]) ? cd::text(answer[2]) : ""};
        for (const auto& [flag, status] : CHECK_OUT_FLAGS())
            if (answer[1] == Value(flag)) state.status = status;
        return state;
    });
}

void OdooBackend::request_check_out(const core::ErpRef& document) {
    erp_errors([&] {
        const Value host = _host();
        const Value id = _key(document, {K::DOCUMENT});
        // The host name comes before HOST_PWS here, while check_out_recursive takes HOST_PWS
        // first. Both are plain texts, so the compiler would not notice a swap.
        server_api().send_check_out_request(id, cd::text(host["HOST_NAME"]), cd::text(host["HOST_PWS"]));
    });
}

core::CheckOutAnalysis OdooBackend::analyse_check_out(const core::ErpRef& document) {
    return erp_errors([&] {
        Value props = _identity(document);
        props.update(_host());
        // The request is a list holding one node of three parts, with the document's properties in
        // the middle and an empty object on each side.
        const Value request = Value::array({Value::array({Value::object(), props, Value::object()})});
        const Value answer = cd::parse_answer(server_api().pre_check_out_recursive(backendPlmJson(request)), Value::array());
        if (!answer.is_array()) throw core::ErpServerError("plm answered a check-out analysis that is no list");
        core::CheckOutAnalysis analysis;
        // Every item gets the reference of the document that was analysed, whichever document its
        // entry describes. The entry's own id stays in the payload, which is how check_out later
        // tells the items apart.
        for (const auto& entry : answer) analysis.items.push_back(_check_out_item(document, entry));
        return analysis;
    });
}

std::vector<core::CheckOutItem> OdooBackend::check_out(const std::vector<core::CheckOutItem>& items, bool force) {
    return erp_errors([&] {
        std::vector<core::CheckOutItem> result;
        if (items.empty()) return result;
        const Value host = _host();
        Value payloads = Value::array();
        // The payloads go back just as the analysis delivered them, so items built by other means
        // need a payload the server understands. An empty selection has already returned without a
        // request.
        for (const auto& item : items) payloads.push_back(item.payload);
        const Value answer = cd::parse_answer(
            server_api().check_out_recursive(backendPlmJson(payloads), cd::text(host["HOST_PWS"]),
                                             cd::text(host["HOST_NAME"]), force),
            Value::array());
        if (!answer.is_array()) throw core::ErpServerError("plm answered a check-out that is no list");
        // Each answer goes to the item of the same document, whatever order plm answers in:
        // paired by place, an answer given in another order would report one document's
        // refusal for another. An entry that names no document pairs by place, the first such
        // entry with the first item left. An item plm gave no answer for comes back refused,
        // with the reason, rather than dropped: the user is told it was not taken.
        std::vector<bool> taken(answer.size(), false);
        for (const auto& item : items) {
            // The payload's id is preferred to the item's reference, because items from one
            // analysis share the same reference. With items 7 and 9 and answers for 9 and then 7,
            // item 7 takes the answer at index 1 and item 9 the one at index 0.
            const Value id = cd::member(item.payload, "id", item.ref.key());
            std::optional<std::size_t> match;
            for (std::size_t i = 0; i < answer.size() && !match; ++i)
                if (!taken[i] && cd::member(answer[i], "id") == id) match = i;
            // This second pass runs only when no free answer carries the item's id. It considers
            // only entries without an id, so an answer naming another document is never used as a
            // substitute.
            for (std::size_t i = 0; i < answer.size() && !match; ++i)
                if (!taken[i] && !(answer[i].is_object() && answer[i].contains("id"))) match = i;
            if (!match) {
                core::CheckOutItem missing{item.ref, item.file_name};
                missing.reason = "The server did not answer for this document";
                missing.payload = item.payload;
                result.push_back(std::move(missing));
                continue;
            }
            // An answer is used once. If the same document is listed twice and answered once, the
            // first item gets that answer and the second must find an entry without an id or is
            // reported as unanswered.
            taken[*match] = true;
            result.push_back(_check_out_item(item.ref, answer[*match]));
        }
        return result;
    });
}

// ---- save, preview, numbering -------------------------------------------------------------

core::SaveResult OdooBackend::save(const Value& structure, core::Progress* progress) {
    return erp_errors([&] {
        save::OdooSaveRun run(*this, structure, progress, _field(K::DOCUMENT, F::DOCUMENT_CODE),
                              _field(K::DOCUMENT, F::DOCUMENT_REVISION), _field(K::PRODUCT, F::PRODUCT_CODE));
        // The waiting time has to be handed over before run() starts, since the run is complete
        // when that call returns.
        run.wait_seconds = save_wait_seconds;
        // One logged-in transfer client serves the whole save, made on the first upload: a login
        // per upload cost each file two requests more (asked for by issue 14).
        struct SharedRunClient {
            OdooBackend& backend;
            explicit SharedRunClient(OdooBackend& b) : backend(b) { backend.shareRunClient_ = true; }
            ~SharedRunClient() {
                // Clearing the flag and dropping the client in the destructor covers every way
                // out, including an exception from the run. Otherwise the client of a failed save
                // would stay behind for later uploads.
                backend.shareRunClient_ = false;
                backend.runClient_.reset();
            }
        } shared{*this};
        const Value answer = run.run();
        // The result is built before the failures are looked at, so an error raised while building
        // it takes precedence over the list of failures. What the run has already written to the
        // server is not undone by the exception below.
        core::SaveResult result = save::save_result(*this, run, answer);
        // A document the run could not complete (told to wait in vain, its printout, package or
        // extra file not sent) is no saved document: the save fails naming each, rather than
        // answering a result the caller would take for a whole save.
        if (!run.failures.empty()) {
            std::string text = "The save did not complete:";
            for (const auto& failure : run.failures) text += "\n" + failure;
            throw core::ErpServerError(text);
        }
        return result;
    });
}

core::SavePreview OdooBackend::save_preview(const Value& structure) {
    return erp_errors([&] {
        _clientOnly("Checking the structure before saving");
        const auto [keys, request] = save::bom_state_request(
            structure, _field(K::DOCUMENT, F::DOCUMENT_CODE), _field(K::DOCUMENT, F::DOCUMENT_REVISION),
            _field(K::PRODUCT, F::PRODUCT_CODE), _field(K::PRODUCT, F::PRODUCT_REVISION));
        // A structure that yields nothing to ask about is answered locally with an empty preview.
        // In the other case keys and the server's answer go on together, so the preview can relate
        // each state to its part of the structure.
        if (request.empty()) return save::save_preview_result(*this, Value::array(), Value::array());
        const Value answer = cd::parse_answer(server_api().get_bom_state(backendPlmJson(request)), Value::array());
        return save::save_preview_result(*this, keys, answer);
    });
}

std::string OdooBackend::next_product_code(const std::string& prefix, int digits) {
    return erp_errors([&] {
        _clientOnly("A unique product code from Odoo");
        return cd::text(server_api().get_next_product_code(prefix, digits));
    });
}

std::optional<sheet_templates::AlignResult> OdooBackend::align_sheet_templates(const std::string& root) {
    return erp_errors([&] { return sheet_templates::align(server_api(), root); });
}

// ---- files --------------------------------------------------------------------------------

std::optional<core::Path> OdooBackend::download(const core::ErpRef& document, const core::Path& workspace, bool force_root) {
    return erp_errors([&]() -> std::optional<core::Path> {
        const Value id = _key(document, {K::DOCUMENT});
        const std::string path = downloadDocument(id, 4, force_root, workspace.string());
        // An empty path means that no file was delivered and becomes an empty optional, which is a
        // normal result and not an exception.
        if (path.empty()) return std::nullopt;
        return core::Path(path);
    });
}

std::vector<std::string> OdooBackend::download_problems() {
    std::vector<std::string> lines;
    // Gives one "name: reason" line for each recorded problem. Without a record, the list is
    // empty.
    if (_download_errors)
        for (const auto& [name, reason] : *_download_errors) lines.push_back(name + ": " + reason);
    return lines;
}

std::optional<core::DocumentFile> OdooBackend::document_file(const core::ErpRef& document) {
    return erp_errors([&]() -> std::optional<core::DocumentFile> {
        const Value id = _key(document, {K::DOCUMENT});
        const Value rows = activedbConnection()->read("ir.attachment", Value::array({"name", "write_date"}), Value::array({id}));
        if (!rows.is_array() || rows.empty()) return std::nullopt;
        const Value saves = lastCadSaves(Value::array({id}));
        // The saves are keyed by the id as text, so the id must be converted before the lookup; a
        // document without a recorded save gives a value that counts as false.
        const Value save = cd::member(saves, cd::text(id));
        core::DocumentFile file;
        file.file_name = cd::truth(cd::member(rows[0], "name")) ? cd::text(rows[0]["name"]) : "";
        // The recorded CAD save comes first because Odoo moves write_date on any write to the
        // record, even one that leaves the file alone. write_date serves only when there is no
        // such save.
        file.file_date = _server_date(cd::truth(save) ? save : cd::member(rows[0], "write_date"));
        return file;
    });
}

std::vector<std::optional<std::string>> OdooBackend::file_checksums(const std::vector<core::ErpRef>& documents) {
    return erp_errors([&] {
        // The result has one slot for each requested document, in the same order, and a slot stays
        // empty until a usable checksum is found. The caller can therefore pair both lists by
        // index.
        std::vector<std::optional<std::string>> out(documents.size());
        Value ids = Value::array();
        for (const auto& document : documents) ids.push_back(_key(document, {K::DOCUMENT}));
        if (ids.empty()) return out;
        const Value rows = activedbConnection()->read("ir.attachment", Value::array({"checksum"}), ids);
        for (const auto& row : cd::list_or_empty(rows)) {
            const Value checksum = cd::member(row, "checksum");
            // An attachment without data answers false; anything but a SHA-1 tells nothing.
            if (!checksum.is_string()) continue;
            std::string digest = checksum.get<std::string>();
            for (auto& c : digest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // A SHA-1 digest is 40 hexadecimal digits. The text was lowered first, so upper-case
            // digits pass and callers can compare digests as plain texts.
            if (digest.size() != 40 || digest.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
            // Rows are matched by id, because their order and number need not follow the request.
            // The loop goes on after a hit, so a document asked for twice gets its checksum in
            // both slots.
            for (std::size_t i = 0; i < out.size(); ++i)
                if (ids[i] == cd::member(row, "id")) out[i] = digest;
        }
        return out;
    });
}

namespace {
// The extension is expected with its dot and in any case: ".PDF" finds the ".pdf" entry. An empty
// or unlisted extension gets the general binary type.
const char* backendPlmMimeType(const std::string& extension) {
    static const std::vector<std::pair<std::string, const char*>> table{
        {".pdf", "application/pdf"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".bmp", "image/bmp"}, {".gif", "image/gif"}, {".txt", "text/plain"}, {".json", "application/json"},
        {".xml", "application/xml"}, {".zip", "application/zip"}, {".dxf", "image/vnd.dxf"},
        {".dwg", "image/vnd.dwg"}, {".step", "model/step"}, {".stp", "model/step"}, {".html", "text/html"},
        {".csv", "text/csv"}};
    std::string lower = extension;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [ext, type] : table)
        if (ext == lower) return type;
    return "application/octet-stream";
}

std::pair<std::string, std::string> backendPlmStemAndExtension(const std::string& path) {
    // Both separators are looked for on every platform, so a path written with backslashes is also
    // split correctly where the file system uses slashes.
    const auto slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // Leading dots belong to the name: ".profile" has its last dot at 0 and its first other
    // character at 1, so it has no extension. "a.tar.gz" is split at the last dot into "a.tar" and
    // ".gz".
    if (dot == std::string::npos || name.find_first_not_of('.') >= dot) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// File names may hold characters with a meaning in a regular expression. Unescaped, the
// parentheses of "part(1)" would form a group, and the pattern would look for "part1" instead.
std::string backendPlmRegexEscape(const std::string& text) {
    static const std::string special = R"(\^$.|?*+()[]{}-)";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}
}  // namespace

namespace {
// The files attached to records taken for new, kept for the login until they are settled:
// [{"model", "res_id", "stem", "extension"}].
constexpr char FRESH_ATTACHMENTS[] = "fresh attachments";

// Matches the names attach_file gives: stem, underscore, eight digits, underscore, six digits,
// extension. For "bracket" and ".pdf" it accepts "bracket_20240305_140709.pdf" but not
// "bracket_left_20240305_140709.pdf". A change to the time stamp there must be made here too, or
// earlier copies are no longer recognised.
std::regex copiesPattern(const std::string& name, const std::string& extension) {
    return std::regex("^" + backendPlmRegexEscape(name) + "_\\d{8}_\\d{6}" + backendPlmRegexEscape(extension) + "$",
                      std::regex::icase);
}
}  // namespace

// Makes up for the search attach_file leaves out for a template taken for new. It looks at the
// noted files once the attachments exist and removes all but one copy of each, which also catches
// copies attached by a save running at the same time.
void OdooBackend::settleFreshAttachments() {
    const Value attached = _for_login(FRESH_ATTACHMENTS, [] { return Value::array(); });
    if (!attached.is_array() || attached.empty()) return;
    // The list is emptied before any request goes out, so a refusal further down does not bring
    // the same entries back on the next call.
    _keep_for_login(FRESH_ATTACHMENTS, Value::array());
    std::map<std::string, Value> ownersOf;  // model -> the records to look at
    for (const Value& file : attached) {
        Value& owners = ownersOf[cd::text(cd::member(file, "model"))];
        if (!owners.is_array()) owners = Value::array();
        const Value owner = cd::member(file, "res_id");
        // Several files may be attached to one record; each owner is listed once, and one search
        // per model then covers all its owners.
        if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
    }
    Value extra = Value::array();
    for (const auto& [model, owners] : ownersOf) {
        const Value rows = cd::list_or_empty(activedbConnection()->readSearch(
            "ir.attachment", Value::array({"name", "res_id"}),
            Value::array({Value::array({"res_model", "=", model}), Value::array({"res_id", "in", owners})})));
        for (const Value& file : attached) {
            if (cd::text(cd::member(file, "model")) != model) continue;
            const std::regex pattern = copiesPattern(cd::text(cd::member(file, "stem")), cd::text(cd::member(file, "extension")));
            // The newest copy stays: every save beside this one keeps the same.
            std::vector<std::int64_t> copies;
            // The search returned the attachments of all owners of the model, so the owner has to
            // be compared as well as the name. Two products may each hold a "bracket" copy, and
            // neither may count as the other's duplicate.
            for (const Value& row : rows)
                if (cd::member(row, "res_id") == cd::member(file, "res_id") && cd::member(row, "id").is_number_integer() &&
                    std::regex_match(cd::text(cd::member(row, "name", "")), pattern))
                    copies.push_back(row["id"].get<std::int64_t>());
            std::sort(copies.begin(), copies.end());
            // Odoo hands out rising ids, so the last one after sorting is the newest. Copies 31,
            // 28 and 35 sort to 28, 31, 35, and 28 and 31 are marked for removal. Writing the
            // bound as i + 1 keeps an empty list from wrapping below zero. The lookup in extra
            // matters when the same file was noted twice, as both entries find the same copies.
            for (std::size_t i = 0; i + 1 < copies.size(); ++i)
                if (std::find(extra.begin(), extra.end(), Value(copies[i])) == extra.end()) extra.push_back(copies[i]);
        }
    }
    if (!extra.empty()) _remove_attachments(extra);
}

Value OdooBackend::_attached_before(const std::string& model, const Value& owner_id, const std::string& name,
                                    const std::string& extension) {
    // The server's filter is only a coarse one: in "=ilike" the underscore stands for any
    // character and the percent sign for any run of them. The pattern then decides on the exact
    // name, so a similarly named file is not handed over for removal.
    const std::regex pattern = copiesPattern(name, extension);
    const Value rows = activedbConnection()->readSearch(
        "ir.attachment", Value::array({"name"}),
        Value::array({Value::array({"res_model", "=", model}), Value::array({"res_id", "=", owner_id}),
                      Value::array({"name", "=ilike", name + "_%" + extension})}));
    Value ids = Value::array();
    for (const auto& row : cd::list_or_empty(rows))
        if (std::regex_match(cd::text(cd::member(row, "name", "")), pattern)) ids.push_back(row["id"]);
    return ids;
}

// Accepts an empty list and then sends no request, so callers need not test for it.
void OdooBackend::_remove_attachments(const Value& ids) {
    auto rpc = activedbConnection();
    Value left = ids;
    // Saves beside this one may remove some of them first: one already gone is gone, and the
    // others are removed all the same, however many saves take turns at it (each round that
    // fails has fewer left). A refusal while all are still there is the server's answer.
    while (!left.empty()) {
        try {
            rpc->delete_("ir.attachment", left);
            return;
        } catch (const tabulo::rpc::OdooServerError&) {
            const Value still = rpc->search("ir.attachment", Value::array({Value::array({"id", "in", left})}));
            if (cd::list_or_empty(still).size() >= left.size()) throw;
            // With 4, 5 and 6 to remove and 5 already gone, the refused call is followed by a
            // search that finds 4 and 6, and the next round asks for those two. The list shrinks
            // with every repeat or the error is thrown again, so the loop ends; if nothing is
            // left, it ends without an error.
            left = cd::list_or_empty(still);
        }
    }
}

core::ErpRef OdooBackend::attach_file(const core::ErpRef& owner, const core::Path& path, bool replace) {
    return erp_errors([&] {
        std::vector<std::string> ownerKinds;
        for (const auto& [kind, model] : MODELS()) ownerKinds.push_back(kind);
        // Any kind in MODELS may own a file, unlike the document operations above, which accept
        // documents only.
        const Value ownerId = _key(owner, ownerKinds);
        const std::string text = path.string();
        const auto [stem, extension] = backendPlmStemAndExtension(text);
        // The file system's own refusal, as opening the file gives it: a folder is no file to
        // attach (its empty read would be taken for an empty file).
        std::error_code kind;
        if (fs::is_directory(path, kind))
            throw fs::filesystem_error("Cannot read the file", path, std::make_error_code(std::errc::is_a_directory));
        // A stream that fails to open need not set errno, so an older value is cleared first to
        // avoid reporting an unrelated error. If it is still zero afterwards, the file is reported
        // as not found.
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw fs::filesystem_error("Cannot read the file", path,
                                       std::error_code(errno ? errno : ENOENT, std::generic_category()));
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string content = cd::b64encode(bytes.str());
        // Base64 text is empty only for empty input, so this test catches an empty file. It comes
        // before the template's fresh mark is asked for and before any request, so a refused file
        // changes nothing on the server.
        if (content.empty()) throw core::ErpServerError(text + " is empty");
        const std::string model = model_of(owner.kind());
        // A template this login just made holds no attachment to replace: no search for copies,
        // a request less for each new part a save attaches a file to (the same attachments).
        const bool fresh = model == "product.template" && _takeFreshTemplate(ownerId);
        // The search must come before the upload, otherwise the new attachment would match the
        // pattern as well. Without replace, the list stays empty and nothing is removed at the
        // end.
        Value copies = replace && !fresh ? _attached_before(model, ownerId, stem, extension) : Value::array();
        const std::string stamp = kestrova::filesystem::detail::formatFields(
            kestrova::filesystem::detail::localFields(std::time(nullptr)), "%Y%m%d_%H%M%S");
        Value record = Value::object();
        record["name"] = stem + "_" + stamp + extension;
        record["type"] = "binary";
        // The name of the field that takes the content depends on the server's version, so it is
        // looked up for the connected server.
        record[versions::content_field(activedbConnection()->serverVersion())] = content;
        record["res_model"] = model;
        record["res_id"] = ownerId;
        record["mimetype"] = backendPlmMimeType(extension);
        const Value id = uploadProductAttachment(record);
        // Taken for new, nothing was looked for: a save beside this one may have taken it so too
        // (the product made by one of them and found by the other), each attaching its copy.
        // An attachment kept beside the others asked that no copy be removed.
        if (fresh && replace) {
            _for_login(FRESH_ATTACHMENTS, [] { return Value::array(); });
            _edit_for_login(FRESH_ATTACHMENTS, [&](Value& files) {
                if (!files.is_array()) files = Value::array();
                files.push_back(Value{{"model", model}, {"res_id", ownerId}, {"stem", stem}, {"extension", extension}});
            });
        }
        // Only what was found before this one was made is removed, by id: a save of the same
        // product running beside this one may attach its own copy meanwhile, which stays.
        Value left = Value::array();
        for (const auto& copy : copies)
            if (copy != id) left.push_back(copy);
        // The old copies go last, after the new one has its id. If the upload fails, the exception
        // leaves before this point and the earlier attachment is still there.
        _remove_attachments(left);
        return ref(K::DOCUMENT, id);
    });
}

}  // namespace kestro_erp_odoo
