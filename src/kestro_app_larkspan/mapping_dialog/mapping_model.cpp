/*
 * Holds the logic behind the mapping dialog: fixed tables, JSON accessors, Python source
 * templates, and the rules for editing, labelling, searching and filtering. A link is a JSON
 * object that starts in new_link, gets its ERP side from set_erp_field and is read back through
 * textOf, which tolerates missing keys. The templates put names through function_name before
 * placing them in source, and set_erp_field regenerates the same templates to tell untouched code
 * from edited code. The tables are function-local statics, built at the first call and shared
 * afterwards.
 */
#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include <QStringList>

#include <QMimeData>

#include "common/pycompat.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog_detail.h"

namespace kestro_app_larkspan {

const OrderedTexts& CAD_STATE_MESSAGES() {
    static const OrderedTexts messages{
        {CAD_NOT_INSTALLED, CAD_NOT_INSTALLED_MESSAGE},
        {CAD_NOT_RUNNING, CAD_NOT_RUNNING_MESSAGE},
        {CAD_NO_FILE, CAD_NO_FILE_MESSAGE},
    };
    return messages;
}

const std::set<std::string>& INTERNAL_PROPERTIES() {
    static const std::set<std::string> names{"default_config", "RELQTY",         "LOCAL_COMPONENT", "Configuration",
                                             "OBJ_TYPE",       "EXCLUDE",        "CONFIGURATIONS",  "READONLY",
                                             "CAD_NAME",       "link_kind"};
    return names;
}

const OrderedTexts& EVENT_HELP() {
    static const OrderedTexts help{
        {"before_cad_read", "cad"},
        {"after_cad_read", "cad, structure"},
        {"before_product_write", "file, configuration, create, values, product_id (update)"},
        {"after_product_write", "file, configuration, create, values, product_id"},
        {"before_bom_write", "relation, file, configuration, values"},
        {"after_bom_write", "relation, file, configuration, values, bom_id"},
        {"before_bom_line_write", "parent, relation, file, values"},
        {"after_bom_line_write", "parent, relation, file, values, bom_line_id"},
        {"after_save", "structure, errors"},
        {"before_cad_write", "structure"},
        {"after_cad_write", "structure, not_written"},
    };
    return help;
}

// Nothing is converted: a number under the key reads as empty, just like a missing key.
std::string textOf(const common::Value& object, const char* key) {
    if (!object.is_object()) return {};
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

bool truthOf(const common::Value& object, const char* key) {
    if (!object.is_object()) return false;
    auto found = object.find(key);
    return found != object.end() && common::pycompat::truthy(*found);
}

common::Value new_link() {
    common::Value link = common::Value::object();
    // "readonly" is not among these keys; set_erp_field adds it, and until then truthOf gives
    // false for it.
    for (const char* key : {"cad", "erp_field", "erp_type", "language", "to_erp", "to_cad"}) link[key] = "";
    return link;
}

namespace {

// An empty text counts as blank, since all_of is true over no characters. The unsigned char
// parameter keeps bytes above 0x7F within the range isspace accepts.
bool isBlankText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Soft keywords such as "match" are left out because Python accepts them as function names.
bool isPythonKeyword(const std::string& word) {
    static const std::array<const char*, 35> keywords{
        "False", "None",   "True",    "and",      "as",       "assert", "async",  "await", "break",
        "class", "continue", "def",   "del",      "elif",     "else",   "except", "finally", "for",
        "from",  "global", "if",      "import",   "in",       "is",     "lambda", "nonlocal", "not",
        "or",    "pass",   "raise",   "return",   "try",      "while",  "with",   "yield"};
    return std::any_of(keywords.begin(), keywords.end(), [&](const char* k) { return word == k; });
}

}  // namespace

std::string function_name(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 1);
    // Works by bytes, so a two-byte UTF-8 letter becomes two underscores. The 0x80 test rejects
    // high bytes that isalnum may accept in some locales.
    for (unsigned char c : name) out += (std::isalnum(c) || c == '_') && c < 0x80 ? static_cast<char>(c) : '_';
    // "2nd" becomes "_2nd" and an empty name "_"; the keyword test below turns "class" into
    // "class_".
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out.front()))) out.insert(out.begin(), '_');
    if (isPythonKeyword(out)) out += '_';
    return out;
}

std::string to_erp_template(const std::string& field_name) {
    return "def " + function_name(field_name) + "(orig_cad_value):\n    return orig_cad_value\n";
}

std::string to_cad_template(const std::string& field_name) {
    // The name is made safe with its suffix, which keeps the suffix: "<name>_to_cad" is never a
    // keyword, so only the field's part can change.
    static constexpr std::string_view suffix = "_to_cad";
    std::string name = function_name(field_name + std::string(suffix));
    // function_name leaves the suffix intact, so the name has at least its seven characters and
    // the subtraction cannot wrap. Field "class" yields "class" here, where cleaning it alone
    // would yield "class_"; an empty field yields a function called "_to_cad".
    name.resize(name.size() - suffix.size());
    return mapping_dialog_detail::fillPercent("def %s_to_cad(orig_erp_value):\n", name) + "    return orig_erp_value\n";
}

std::string event_template(const std::string& event) {
    // An event outside the table gives null and still gets a template, with no keys listed before
    // erp. The pass line is needed because a Python body holding only a comment does not parse.
    const std::string* help = EVENT_HELP().find(event);
    return "def " + function_name(event) + "(context):\n    # context: " + (help ? *help : std::string()) +
           ", erp; change context['values'] in place\n    pass\n";
}

void set_erp_field(common::Value& link, const common::Value& field, const std::string& language) {
    if (!field.is_object() || !field.contains("name") || !field["name"].is_string()) {
        throw std::invalid_argument("the ERP field entry has no name: " + common::pycompat::repr(field));
    }
    const std::string name = field["name"].get<std::string>();
    // Must be read before erp_field is overwritten below, because the previous default texts are
    // rebuilt from it.
    const std::string before = textOf(link, "erp_field");
    using Template = std::string (*)(const std::string&);
    const std::pair<const char*, Template> sides[] = {{"to_erp", &to_erp_template}, {"to_cad", &to_cad_template}};
    for (const auto& [key, make] : sides) {
        const std::string source = textOf(link, key);
        // The comparison is exact: going from "name" to "code" replaces the text made for "name",
        // but one added blank keeps the whole text, including a def line that still carries the
        // old name. Without a previous field there is no default to recognise, so only blank text
        // is replaced.
        if (isBlankText(source) || (!before.empty() && source == make(before))) {
            link[key] = make(name);
        }
    }
    link["erp_field"] = name;
    link["erp_type"] = textOf(field, "type");
    link["language"] = language;
    link["readonly"] = truthOf(field, "readonly");
}

std::string link_label(const common::Value& link) {
    const std::string language = textOf(link, "language");
    return textOf(link, "cad") + " -> " + textOf(link, "erp_field") + (language.empty() ? "" : " (" + language + ")");
}

std::string language_label(const std::optional<std::string>& code) {
    return code && !code->empty() ? *code : std::string(USER_LANGUAGE_LABEL);
}

namespace {

QStringList searchWords(const QString& text) {
    QStringList words;
    QString word;
    for (QChar c : text) {
        // Runs of blanks produce no empty words, so a search made only of blanks yields an empty
        // list, which matches treats as no filter.
        if (c.isSpace()) {
            if (!word.isEmpty()) words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty()) words << word;
    return words;
}

}  // namespace

bool matches(const std::optional<QString>& text, const std::vector<QString>& values) {
    const QStringList words = searchWords(text.value_or(QString()).toLower());
    if (words.isEmpty()) return true;
    QStringList parts;
    for (const QString& value : values) parts << value;
    // Words hold no blanks, so none can match across two values: "ab" and "cd" join to "ab cd",
    // which does not contain "bc". Different words may be found in different values and in any
    // order.
    const QString haystack = parts.join(QLatin1Char(' ')).toLower();
    return std::all_of(words.begin(), words.end(), [&](const QString& word) { return haystack.contains(word); });
}

std::optional<std::string> initial_cad(const std::vector<std::pair<std::string, std::string>>& cads,
                                       const std::optional<std::string>& active_cad,
                                       const std::vector<std::string>& running_cads) {
    auto offered = [&](const std::string& name) {
        return std::any_of(cads.begin(), cads.end(), [&](const auto& cad) { return cad.first == name; });
    };
    if (active_cad && offered(*active_cad)) return active_cad;
    std::vector<std::string> running;
    for (const auto& name : running_cads) {
        // Filtering comes before counting: with A and B offered and A and C running, C is dropped
        // and A is chosen. If A and B both run, neither is picked.
        if (offered(name)) running.push_back(name);
    }
    if (running.size() == 1) return running.front();
    return std::nullopt;
}

QMimeData* _mime(const QString& kind, const QString& text) {
    auto* data = new QMimeData();
    data->setData(kind, text.toUtf8());
    return data;
}

std::vector<std::string> property_names(const common::Value& props_tuple) {
    std::vector<std::string> names;
    if (!props_tuple.is_array()) return names;
    for (std::size_t slot = 0; slot < 2 && slot < props_tuple.size(); ++slot) {
        const common::Value& pairs = props_tuple[slot];
        if (pairs.is_null()) continue;
        if (!pairs.is_array()) {
            throw std::invalid_argument("the props tuple's slot " + std::to_string(slot) +
                                        " is not a list of name and value pairs");
        }
        for (const common::Value& pair : pairs) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) {
                throw std::invalid_argument("not a name and value pair: " + common::pycompat::repr(pair));
            }
            const std::string name = pair[0].get<std::string>();
            // rfind from position 0 tests the prefix only: "INTEGRATION_X" is dropped,
            // "MY_INTEGRATION_X" stays.
            if (INTERNAL_PROPERTIES().count(name) || name.rfind("INTEGRATION_", 0) == 0) continue;
            // The linear search keeps the order of first appearance across both slots, which a
            // std::set would lose.
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

}  // namespace kestro_app_larkspan
