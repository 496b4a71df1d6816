// The store of the in-memory backend: tables, indexes, seeding, look-ups and the session.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/pycompat.h"
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/backends/fake/detail.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::backends::fake {

namespace r = core::repr_detail;
using core::ErpServerError;

namespace detail {

// An absent entry gives a reference to one shared null, so look-ups can be chained, as in
// field(field(record, "a"), "b"), without a test at each step. Absent and stored null look the
// same here; where the difference matters, ask contains.
const Value& field(const Value& record, const std::string& name) {
    static const Value null;
    auto it = record.find(name);
    return it == record.end() ? null : *it;
}

std::string text(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    return common::pycompat::str(value);
}

// Accepts integers and floats with a whole value: 3.0 gives 3, while 3.5, a text or a boolean is
// refused. On refusal `key` keeps its former value, so use it only after a true result.
bool as_key(const Value& value, std::int64_t& key) {
    if (value.is_number_integer()) {
        key = value.get<std::int64_t>();
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound lies below the largest 64-bit integer, about 9.22e18, so the cast that follows
        // cannot overflow. The finite test comes first and rules out NaN and infinity.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e18) {
            key = static_cast<std::int64_t>(d);
            return true;
        }
    }
    return false;
}

core::Bytes read_file(const std::filesystem::path& path) {
    // Cleared so that an error left by some earlier call is not reported as the reason for this
    // one. If the stream fails without setting it, the lambda below falls back to EIO.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    const auto failed = [&] {
        return std::filesystem::filesystem_error("Cannot read", path, std::error_code(errno ? errno : EIO, std::generic_category()));
    };
    if (!in) throw failed();
    // The parentheses around the first argument matter: without them the line would declare a
    // function instead of reading the file.
    core::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw failed();
    return bytes;
}

}  // namespace detail

using detail::field;

const std::vector<std::string>& DOCUMENT_COLUMNS() {
    static const std::vector<std::string> columns{core::Field::DOCUMENT_CODE, core::Field::DOCUMENT_REVISION,
                                                  core::Field::DOCUMENT_FILE_NAME, "state"};
    return columns;
}

const std::vector<std::string>& PRODUCT_COLUMNS() {
    static const std::vector<std::string> columns{core::Field::PRODUCT_CODE, core::Field::PRODUCT_REVISION,
                                                  core::Field::PRODUCT_NAME, "state"};
    return columns;
}

// BackendClass::validate compares this set with the overridden operations in both directions, so
// it has to change together with the overrides. "files" and "download" share an operation, as do
// "browse" and "search", which is why both of each pair are named.
const std::set<std::string>& FakeBackend::CAPABILITIES() {
    static const std::set<std::string> capabilities{
        "session", "settings",  "documents", "products",  "save",      "check_in",        "check_out",
        "files",   "download",  "browse",    "search",    "structure", "notes",           "where_used",
        "configurator", "field_catalogue", "translations", "native"};
    return capabilities;
}

core::BackendClass FakeBackend::backend_class() {
    return core::describe<FakeBackend>("FakeBackend", NAME, CAPABILITIES(), core::FieldMap{});
}

namespace {

// A size of 0 means any length, so an empty list passes then. With size 2, ["en_US", "English"]
// passes and a list of one or three texts does not.
bool textsOnly(const Value& list, size_t size = 0) {
    if (!list.is_array() || (size && list.size() != size)) return false;
    return std::all_of(list.begin(), list.end(), [](const Value& v) { return v.is_string(); });
}

// The options this backend reads, each in the one shape it reads: another shape would be
// ignored without a word, so it is refused.
void checkFakeOptionShapes(const core::BackendOptions& options) {
    // `expected` completes the sentence of the error message, so it has to read well after "must
    // be".
    struct Shape {
        const char* name;
        const char* expected;
        std::function<bool(const Value&)> fits;
    };
    // "settings_writer" takes any single value rather than a strict boolean because its reader
    // goes by truth: 0 or 1 will do, a list or mapping will not. An option that is not listed here
    // is not checked at all.
    const Shape shapes[] = {
        {"settings", "a mapping", [](const Value& v) { return v.is_object(); }},
        {"settings_author", "a text", [](const Value& v) { return v.is_string(); }},
        {"password", "a text", [](const Value& v) { return v.is_string(); }},
        {"settings_admins", "a list of logins", [](const Value& v) { return textsOnly(v); }},
        {"settings_writer", "true or false", [](const Value& v) { return v.is_primitive(); }},
        {"product_fields", "a list of mappings",
         [](const Value& v) {
             return v.is_array() && std::all_of(v.begin(), v.end(), [](const Value& f) { return f.is_object(); });
         }},
        {"languages", "a list of [code, label] pairs",
         [](const Value& v) {
             return v.is_array() && std::all_of(v.begin(), v.end(), [](const Value& p) { return textsOnly(p, 2); });
         }},
    };
    for (const Shape& shape : shapes) {
        if (!options.has_value(shape.name)) continue;
        const Value& value = options.value(shape.name);
        // Null passes for every option and counts as not given, as the constructor shows by
        // seeding an empty mapping for null "settings".
        if (value.is_null() || shape.fits(value)) continue;
        throw core::ErpError(r::fill("The in-memory ERP's option %r must be %s, not %s",
                                     {shape.name, shape.expected, common::pycompat::repr(value)}));
    }
}

}  // namespace

FakeBackend::FakeBackend(const core::BackendOptions& options) : ErpBackend(NAME, CAPABILITIES()), options_(options) {
    // Comes before the options are read below, so a wrong shape stops construction instead of
    // being seeded.
    checkFakeOptionShapes(options_);
    SettingsDocument initial;
    const Value& seed = options_.value("settings");
    // The replace handler swaps invalid UTF-8 for a replacement character, so seeding does not
    // fail on it. write_custom_settings dumps strictly and turns the same input into an
    // ErpServerError.
    initial.text = (seed.is_null() ? Value::object() : seed).dump(-1, ' ', false, Value::error_handler_t::replace);
    const Value& author = options_.value("settings_author");
    if (author.is_string()) initial.writer = author.get<std::string>();
    settings_docs_["settings"] = initial;
    settings_["settings"] = initial.text;
}

// ---- indexes -------------------------------------------------------------------------------

namespace {
// Codes that compare equal share a bucket (1 and 1.0 alike); the bucket is filtered exactly.
std::string code_key(const Value& code) {
    // The prefix keeps the kinds of code apart: the text "1" becomes "s1", while 1, 1.0 and true
    // all become "n1", and 1.5 becomes "j1.5". Sharing a bucket therefore does not prove equality.
    if (code.is_string()) return "s" + code.get<std::string>();
    std::int64_t integral = 0;
    if (code.is_number() && detail::as_key(code, integral)) return "n" + std::to_string(integral);
    if (code.is_boolean()) return "n" + std::string(code.get<bool>() ? "1" : "0");
    return "j" + code.dump(-1, ' ', false, Value::error_handler_t::replace);
}
}  // namespace

// Keys stay in ascending order within a bucket, which remove relies on for its binary search and
// which gives look-ups a steady order. Several records may share a code, such as the revisions of
// one document.
void FakeBackend::CodeIndex::add(const Value& code, std::int64_t key) {
    auto& keys = by_code[code_key(code)];
    keys.insert(std::lower_bound(keys.begin(), keys.end(), key), key);
}

// `code` has to be the one the key was filed under, so callers read it from the record before
// overwriting or erasing it. A pair that is not filed is ignored.
void FakeBackend::CodeIndex::remove(const Value& code, std::int64_t key) {
    auto it = by_code.find(code_key(code));
    if (it == by_code.end()) return;
    auto& keys = it->second;
    auto pos = std::lower_bound(keys.begin(), keys.end(), key);
    if (pos != keys.end() && *pos == key) keys.erase(pos);
    // An emptied bucket goes too, so find gives null for a code that nobody uses any more.
    if (keys.empty()) by_code.erase(it);
}

// The result points into the index and should not be held across an add or remove. It lists
// candidates only, which the caller still has to compare with the code.
const std::vector<std::int64_t>* FakeBackend::CodeIndex::find(const Value& code) const {
    auto it = by_code.find(code_key(code));
    return it == by_code.end() ? nullptr : &it->second;
}

// ---- seeding -------------------------------------------------------------------------------

ErpRef FakeBackend::add_document(const std::string& code, const Value& revision, const std::string& file_name,
                                 const core::Bytes& content, const std::string& state,
                                 const std::optional<std::string>& checked_out_by, const Value& api_id) {
    const std::int64_t key = next_id();
    Value record = Value::object();
    record[core::Field::DOCUMENT_CODE] = code;
    record[core::Field::DOCUMENT_REVISION] = revision;
    // Without a file name one is made from the code: "D1" gets "D1.fake".
    record[core::Field::DOCUMENT_FILE_NAME] = file_name.empty() ? code + ".fake" : file_name;
    record["state"] = state;
    // Null stands for a document that nobody has checked out.
    record["checked_out_by"] = checked_out_by ? Value(*checked_out_by) : Value();
    record["content"] = Value::binary(std::vector<std::uint8_t>(content.begin(), content.end()));
    record["children"] = Value::array();
    record["product"] = nullptr;
    record["api_id"] = api_id;
    documents_.emplace(key, std::move(record));
    // _find trusts the index alone when it searches by code, so a record that is stored but not
    // filed here would not be found that way.
    document_codes_.add(code, key);
    return ref(core::Kind::DOCUMENT, key);
}

ErpRef FakeBackend::add_product(const std::string& code, const Value& revision, const std::string& name,
                                const std::string& state) {
    const std::int64_t key = next_id();
    Value record = Value::object();
    record[core::Field::PRODUCT_CODE] = code;
    record[core::Field::PRODUCT_REVISION] = revision;
    record[core::Field::PRODUCT_NAME] = name.empty() ? code : name;
    record["state"] = state;
    // Starts empty, so there is nothing to enter in used_in_ yet; later lines have to go through
    // set_bom, which keeps that index in step.
    record["bom"] = Value::array();
    products_.emplace(key, std::move(record));
    product_codes_.add(code, key);
    return ref(core::Kind::PRODUCT, key);
}

// Gives null for an unknown key, where _get throws.
const Value* FakeBackend::document_record(std::int64_t key) const {
    auto it = documents_.find(key);
    return it == documents_.end() ? nullptr : &it->second;
}

Value* FakeBackend::document_record(std::int64_t key) {
    auto it = documents_.find(key);
    return it == documents_.end() ? nullptr : &it->second;
}

const Value* FakeBackend::product_record(std::int64_t key) const {
    auto it = products_.find(key);
    return it == products_.end() ? nullptr : &it->second;
}

// ---- look-ups ------------------------------------------------------------------------------

Value& FakeBackend::_get(const ErpRef& ref, const std::string& kind) {
    // ERP and kind are tested before the key, so a reference from another ERP, or a document
    // reference where a product is wanted, cannot hit a record that happens to have the same
    // number.
    if (ref.erp() != name() || ref.kind() != kind)
        throw ErpServerError(r::fill("%s is not a %s %s", {ref.str(), name(), kind}));
    Table& table = kind == core::Kind::DOCUMENT ? documents_ : products_;
    std::int64_t key = 0;
    // The key may be a whole float, so 7.0 finds record 7. A key that is no whole number is
    // reported as not existing, like one that is unknown.
    if (detail::as_key(ref.key(), key)) {
        auto it = table.find(key);
        if (it != table.end()) return it->second;
    }
    throw ErpServerError(r::fill("%s does not exist", {ref.str()}));
}

// A null revision matches all revisions of the code. With the index, the matches come in ascending
// key order.
std::vector<ErpRef> FakeBackend::_find(const Table& table, const std::string& kind, const std::string& code_field,
                                       const std::string& revision_field, const Value& code, const Value& revision) const {
    std::vector<ErpRef> out;
    const auto take = [&](std::int64_t key, const Value& record) {
        // Needed even after an index look-up, since unequal codes can share a bucket.
        if (field(record, code_field) != code) return;
        if (!revision.is_null() && field(record, revision_field) != revision) return;
        out.push_back(ref(kind, key));
    };
    // A table's own code field is looked up through its index instead of walking the table.
    const CodeIndex* index = &table == &documents_ && code_field == core::Field::DOCUMENT_CODE  ? &document_codes_
                             : &table == &products_ && code_field == core::Field::PRODUCT_CODE ? &product_codes_
                                                                                                 : nullptr;
    // Any other field, or a table other than the two of this backend, is searched by walking every
    // record.
    if (!index) {
        for (const auto& [key, record] : table) take(key, record);
        return out;
    }
    if (const auto* keys = index->find(code))
        for (std::int64_t key : *keys) take(key, table.at(key));
    return out;
}

// Each requested name appears in the result, with null where the record has no such entry.
Value FakeBackend::_pick(const Value& record, const core::Names& fields) {
    Value out = Value::object();
    for (const auto& name : fields) out[name] = field(record, name);
    return out;
}

// `record` has to be the one stored under `key`; otherwise the index would be changed for the
// wrong record. Entries not named in `values` stay as they are.
void FakeBackend::lay_over_document(std::int64_t key, Value& record, const Value& values) {
    for (const auto& [name, value] : values.items()) {
        if (name == core::Field::DOCUMENT_CODE) {
            // The old code is read from the record, so the index has to move before the assignment
            // below replaces it.
            document_codes_.remove(field(record, name), key);
            document_codes_.add(value, key);
        }
        record[name] = value;
    }
}

void FakeBackend::lay_over_product(std::int64_t key, Value& record, const Value& values) {
    for (const auto& [name, value] : values.items()) {
        if (name == core::Field::PRODUCT_CODE) {
            product_codes_.remove(field(record, name), key);
            product_codes_.add(value, key);
        }
        // Lines that are not a pair with a usable key are dropped: [[7, 2], ["x", 1]] leaves only
        // child 7 with quantity 2.
        if (name == "bom" && value.is_array()) {
            std::vector<std::pair<std::int64_t, Value>> lines;
            for (const auto& line : value) {
                std::int64_t child = 0;
                if (line.is_array() && line.size() == 2 && detail::as_key(line[0], child))
                    lines.emplace_back(child, line[1]);
            }
            set_bom(key, std::move(lines));
            // Skips the plain assignment, which would put the raw list over the lines set_bom has
            // just stored.
            continue;
        }
        record[name] = value;
    }
}

// Replaces the whole bill and keeps used_in_, which maps child to parent to quantities, in step
// with it. If product 5 gets the lines [7, 2] and [7, 3], its bill holds both and used_in_[7][5]
// is [2, 3]. An unknown parent throws before anything changes.
void FakeBackend::set_bom(std::int64_t parent, std::vector<std::pair<std::int64_t, Value>> lines) {
    Value& record = products_.at(parent);
    for (const auto& line : field(record, "bom")) {
        std::int64_t child = 0;
        if (!line.is_array() || line.empty() || !detail::as_key(line[0], child)) continue;
        auto it = used_in_.find(child);
        if (it != used_in_.end()) {
            // Drops all quantities this parent has for the child at once; a second old line for
            // the same child then simply finds nothing. Without this step the old links would
            // still show in where-used trees.
            it->second.erase(parent);
            if (it->second.empty()) used_in_.erase(it);
        }
    }
    Value bom = Value::array();
    for (auto& [child, quantity] : lines) {
        // Copied into the index first, because the next line moves the quantity away.
        used_in_[child][parent].push_back(quantity);
        bom.push_back(Value::array({child, std::move(quantity)}));
    }
    record["bom"] = std::move(bom);
}

void FakeBackend::remove_document(std::int64_t key) {
    auto it = documents_.find(key);
    if (it == documents_.end()) return;
    // Has to come before the erase, which destroys the code needed to find the bucket. Left in the
    // index, the key would make table.at in _find throw.
    document_codes_.remove(field(it->second, core::Field::DOCUMENT_CODE), key);
    documents_.erase(it);
}

// ---- session -------------------------------------------------------------------------------

void FakeBackend::connect(const core::Credentials& credentials) {
    // Without a configured password any password is accepted. An empty user is refused in either
    // case, since an empty `_user` is what is_connected takes for no session. A refused login
    // leaves an earlier session in place.
    const Value& expected = options_.value("password");
    const bool wrong = !expected.is_null() && expected != Value(credentials.password);
    if (credentials.user.empty() || wrong)
        throw core::ErpConnectionError(r::fill("Login refused for %r", {credentials.user}));
    _user = credentials.user;
}

bool FakeBackend::is_connected() { return !_user.empty(); }

core::ServerInfo FakeBackend::server_info() {
    core::ServerInfo info;
    info.erp = name();
    info.version = "1.0";
    info.database = "memory";
    info.user = _user;
    info.user_key = _user;
    info.instance_key = "fake-instance";
    return info;
}

}  // namespace vuvidevur::backends::fake
