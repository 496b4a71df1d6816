// Settings documents, the product field catalogue, translations and native calls.
#include <algorithm>

#include "common/pycompat.h"
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/backends/fake/detail.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::backends::fake {

namespace r = core::repr_detail;
using core::ErpServerError;
using detail::field;

// Each call parses the stored text afresh, so a caller may change the result without touching what
// is kept. An unknown name and an empty text both read as an empty mapping; a text that is not
// valid JSON makes the parser throw.
Value FakeBackend::custom_settings(const std::string& name) {
    auto it = settings_docs_.find(name);
    if (it == settings_docs_.end() || it->second.text.empty()) return Value::object();
    return Value::parse(it->second.text);
}

// The right to write is checked first, then the text is made, and only then is anything stored, so
// a refused login or a value that cannot be dumped leaves the earlier settings as they were.
void FakeBackend::write_custom_settings(const std::string& name, const Value& values) {
    if (!can_write_custom_settings()) throw ErpServerError(r::fill("%s may not write the settings", {_user}));
    std::string text;
    try {
        text = values.dump();
    } catch (const Value::exception& error) {
        throw ErpServerError(r::fill("The settings %r cannot be kept as JSON: %s", {name, error.what()}));
    }
    // The two maps move together: one holds the text with its writer, the other the bare text
    // under the same name. A new place that stores settings has to fill both, as the constructor
    // does.
    settings_docs_[name] = SettingsDocument{text, _user};
    settings_[name] = text;
}

// Logins are compared exactly, case included. An option that is absent or no list makes nobody an
// administrator.
bool FakeBackend::is_settings_admin(const std::string& login) const {
    const Value& admins = options_.value("settings_admins");
    if (!admins.is_array()) return false;
    return std::any_of(admins.begin(), admins.end(), [&](const Value& a) { return a.is_string() && a.get<std::string>() == login; });
}

// The truth of "settings_writer", true when it is absent; without it but with a list of
// "settings_admins", membership in that list. The list lets this backend, like a real ERP, keep
// company settings (code that runs in every client) to the logins allowed to write them.
bool FakeBackend::can_write_custom_settings() {
    // This option outranks the list: when it is true, a login outside "settings_admins" may write
    // as well.
    if (options_.has_value("settings_writer")) return common::pycompat::truthy(options_.value("settings_writer"));
    if (options_.has_value("settings_admins")) return is_settings_admin(_user);
    return true;
}

// An unknown document, or one with no recorded writer, gives an empty answer. Otherwise the login
// kept with the document is judged against the list as it stands now, not as it stood when the
// text was written.
core::SettingsWriter FakeBackend::settings_writer(const std::string& name) {
    auto it = settings_docs_.find(name);
    if (it == settings_docs_.end() || !it->second.writer) return {};
    core::SettingsWriter answer;
    answer.login = it->second.writer;
    // Without a list of administrators, a writer is one this backend let write.
    answer.may_write_settings = options_.has_value("settings_admins") ? is_settings_admin(*it->second.writer) : true;
    return answer;
}

std::vector<core::ErpField> FakeBackend::product_fields() {
    // The three default fields apply only without the option; a given list replaces them as a
    // whole and is not merged with them.
    if (!options_.has_value("product_fields"))
        return {core::ErpField{core::Field::PRODUCT_CODE, "Code", "char", "", false, true, false},
                core::ErpField{core::Field::PRODUCT_NAME, "Name", "char", "", false, true, true},
                core::ErpField{core::Field::PRODUCT_REVISION, "Revision", "integer"}};
    std::vector<core::ErpField> out;
    for (const auto& entry : options_.value("product_fields")) {
        core::ErpField f;
        // A missing or non-text entry becomes an empty string, so an incomplete mapping still
        // yields a field.
        auto text = [&](const char* key) {
            const Value& v = field(entry, key);
            return v.is_string() ? v.get<std::string>() : std::string();
        };
        f.name = text("name");
        f.label = text("label");
        f.type = text("type");
        f.relation = text("relation");
        f.readonly = common::pycompat::truthy(field(entry, "readonly"));
        f.required = common::pycompat::truthy(field(entry, "required"));
        f.translatable = common::pycompat::truthy(field(entry, "translatable"));
        out.push_back(std::move(f));
    }
    return out;
}

core::Languages FakeBackend::languages() {
    if (!options_.has_value("languages")) return {{"en_US", "English (US)"}};
    core::Languages out;
    for (const auto& pair : options_.value("languages"))
        if (pair.is_array() && pair.size() == 2) out.emplace_back(detail::text(pair[0]), detail::text(pair[1]));
    return out;
}

// The values are nested as field, then language, then text.
void FakeBackend::write_translations(const ErpRef& product, const Value& values) {
    Value& record = _get(product, core::Kind::PRODUCT);
    std::set<std::string> active;
    for (const auto& [code, label] : languages()) active.insert(code);
    for (const auto& [field_name, per_language] : values.items()) {
        for (const auto& [language, value] : per_language.items()) {
            if (!active.count(language)) throw ErpServerError(r::fill("%r is not an active language", {language}));
            // Indexing creates the levels that are not there yet: add_product makes no
            // "_translations" entry, so the first write brings it into being.
            record["_translations"][field_name][language] = value;
        }
    }
}

// The answer has an entry for each requested field and, inside it, one for each active language,
// translated or not.
Value FakeBackend::read_translations(const ErpRef& product, const core::Names& fields) {
    const Value& record = _get(product, core::Kind::PRODUCT);
    const Value& translations = field(record, "_translations");
    const core::Languages active = languages();
    Value out = Value::object();
    for (const auto& name : fields) {
        Value per_language = Value::object();
        const Value& written = field(translations, name);
        for (const auto& [code, label] : active) {
            const Value& translated = field(written, code);
            // The test is for presence, not for null, so a translation stored as null is returned
            // as null. Only a language without an entry falls back to the record's own value: with
            // "de_DE" unwritten, it shows the plain field.
            per_language[code] = written.contains(code) ? translated : field(record, name);
        }
        out[name] = std::move(per_language);
    }
    return out;
}

Value FakeBackend::native(const Value& args, const Value& kwargs) {
    // Recorded before the handler runs, so a call whose handler throws is in the list too.
    native_calls_.emplace_back(args, kwargs);
    if (const auto* handler = options_.handle<NativeHandler>("native"); handler && *handler)
        return (*handler)(args, kwargs);
    return nullptr;
}

}  // namespace vuvidevur::backends::fake
