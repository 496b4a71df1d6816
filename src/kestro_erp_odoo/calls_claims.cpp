// Records made under a key the server keeps unique: products, bills of materials and lines that
// two saves at once, or a save and the late answer of an earlier one, would each make.
//
// Odoo has no unique product code, and a look-up before a create leaves a gap in which another
// save creates the same records. Odoo's import (`load`) closes it: a row that carries an
// external id is the record of that id when the server has one, and is created with it
// otherwise, in one transaction; external ids are unique in ir_model_data, so of two calls that
// make one id at the same time one waits for the other and then fails on that row ("could not
// serialize access due to concurrent update": the importer answers it as the row's message, the
// whole import undone), and sent again finds the other's record. The database words that refusal
// in the language its server answers in, and Odoo hands it on as it is: it is known in each
// language PostgreSQL is translated into, and by its exception's name when it fails the whole call.
// With the context's "mode" "update" and "noupdate" a found record is answered as it is, not
// written, but only when its external id was made with "noupdate" too, as the save makes its
// own: a record any user imported under one of the save's names (an ordinary import) is written
// with the row's values. So what the server holds under the keys is read before the import where
// the user may read external ids (Odoo lets only its Access Rights group read ir.model.data), and
// a key held by a record the save did not make is never sent: the record goes under a name of
// its own that nobody can know beforehand. Where the user may not, what the keys answered is
// read after (get_metadata tells any user how a record's external ids were made), and a record
// no save made is not bound, though Odoo's import wrote into it.
//
// The importer reads every cell as a text (ir.fields.converter): the rows are sent as the texts
// it takes for each field's type, relations by database id ("field/.id"). It searches those ids
// as the user (an archived record is not found unless the context says "active_test": false)
// and reads a date and time in the context's time zone: the import is told UTC, as a create's
// values are.
#include "kestro_erp_odoo/calls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <QRandomGenerator>

#include "common/logging.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/text_lines.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/errors.h"

namespace kestro_erp_odoo {

using common::Value;
namespace cd = calls_detail;

std::string calls_detail::productWords(const Value& vals, const std::string& codeField, const std::string& revisionField) {
    const std::string code = text(member(vals, codeField, ""));
    const Value revision = member(vals, revisionField, nullptr);
    return code + (revision.is_null() || revision == false ? std::string() : " revision " + text(revision));
}

std::string calls_detail::archivedProductNotice(const std::string& product, const Value& id) {
    return "the product Odoo holds for " + product + " (id " + idText(id) + ") is archived: a new product was made";
}

namespace {

// The attributes the save's field catalogue and its field check ask: the same list finds the
// answer the login keeps.
Value fieldAttributes() { return Value::array({"string", "type", "readonly", "required", "translate", "relation"}); }

// The types of the fields the save itself sends to bills of materials and their lines.
const std::map<std::string, std::string>& billFieldTypes() {
    static const std::map<std::string, std::string> types{{"product_id", "many2one"}, {"product_tmpl_id", "many2one"},
                                                          {"bom_id", "many2one"},     {"company_id", "many2one"},
                                                          {"product_qty", "float"}};
    return types;
}

// A key part as the text of an external id: letters, digits and "-" as they are, any other
// byte as "_" and two hex digits; parts are joined with "__", which no part holds.
std::string keyText(const Value& key) {
    static const char hex[] = "0123456789abcdef";
    std::string out = std::string(CLAIM_PREFIX);
    // Each part's text is read where it is (a text) or made once (an id), never the key copied.
    auto add = [&out](const Value& part, bool first) {
        std::string made;
        const std::string* text = &made;
        if (part.is_string()) text = &part.get_ref<const std::string&>();
        else if (part.is_number_integer()) made = cd::idText(part);
        else if (!part.is_null() && part != false) made = cd::text(part);
        if (!first) out += "__";
        for (const unsigned char c : *text) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
                out += static_cast<char>(c);
            } else {
                out += '_';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    if (!key.is_array()) {
        add(key, true);
        return out;
    }
    bool first = true;
    for (const Value& part : key) {
        add(part, first);
        first = false;
    }
    return out;
}

// A value as the importer's text for a field of `type`, meaning what a create of the value
// means; none when the importer cannot take it (a list of commands, a map).
std::optional<std::string> cellText(const Value& value, const std::string& type) {
    if (value.is_null() || value == false) return std::string();
    // The importer's true is "1", its false an empty cell; a create takes any value's truth.
    if (type == "boolean") return cd::truth(value) ? std::string("1") : std::string();
    if (type == "many2one") {
        if (value.is_number_integer()) return cd::idText(value);
        if (value.is_array() && !value.empty() && value[0].is_number_integer()) return cd::idText(value[0]);
        return std::nullopt;
    }
    if (type == "many2many" || type == "one2many") {
        const Value* ids = &value;
        // [(6, 0, ids)] sets the list, as the plain list does.
        if (value.is_array() && value.size() == 1 && value[0].is_array() && value[0].size() == 3 && value[0][0] == 6)
            ids = &value[0][2];
        if (!ids->is_array()) return std::nullopt;
        std::string out;
        for (const Value& id : *ids) {
            if (!id.is_number_integer()) return std::nullopt;
            out += (out.empty() ? "" : ",") + cd::idText(id);
        }
        return out;
    }
    if (value.is_boolean()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return cd::idText(value);
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) return std::nullopt;
        // A create keeps a float's integral part in an integer field; the importer reads digits.
        if (type == "integer") {
            if (std::fabs(number) >= 9e18) return std::nullopt;
            return std::to_string(static_cast<long long>(number));
        }
        return common::pycompat::floatRepr(number);
    }
    return std::nullopt;
}

// Whether the text holds PostgreSQL's refusal of a row another transaction changed meanwhile, in
// any language its server answers in (after the severity in that language, "FEHLER:  ").
bool concurrent(const std::string& message) {
    static const char* const refusals[] = {
#define SERIALIZATION_FAILURE(language, text) text,
#include "kestro_erp_odoo/serialization_failure.def"
#undef SERIALIZATION_FAILURE
    };
    // White space as one blank: a translation may break its line where another does not.
    std::string words;
    words.reserve(message.size());
    for (const char c : message) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!blank) words += c;
        else if (!words.empty() && words.back() != ' ') words += ' ';
    }
    if (words.find("could not serialize access") != std::string::npos) return true;
    return std::any_of(std::begin(refusals), std::end(refusals),
                       [&](const char* refusal) { return words.find(refusal) != std::string::npos; });
}

// Whether a call failed whole on that refusal (the server's own retries of it ran out): its
// exception is named alike in every language.
bool concurrent(const tabulo::rpc::OdooRpcError& error) {
    static const std::string failure = "psycopg2.errors.SerializationFailure";
    if (error.odooName() == failure) return true;
    // On /xmlrpc/<service> the name is in the traceback's last line alone.
    const auto last = tabulo::rpc::text_lines::lastMeaningfulLine(error.serverTraceback());
    if (last && last->rfind(failure + ":", 0) == 0) return true;
    return concurrent(std::string(error.what()));
}

// The row a message of an import names: its "record", else the first of its "rows"; none for a
// message of no row.
std::optional<std::size_t> messageRow(const Value& message) {
    if (!message.is_object()) return std::nullopt;
    const Value record = cd::member(message, "record");
    if (record.is_number_integer() && record.get<long long>() >= 0)
        return static_cast<std::size_t>(record.get<long long>());
    const Value from = cd::member(cd::member(message, "rows", Value::object()), "from");
    if (from.is_number_integer() && from.get<long long>() >= 0) return static_cast<std::size_t>(from.get<long long>());
    return std::nullopt;
}

// What the messages of a refused import of `rows` rows say: the rows each error names, the first
// error of no row of them, and whether the server stopped going through the rows.
struct Refusals {
    std::map<std::string, std::set<std::size_t>> rowsOf;  // an error's text -> the rows it names
    std::string general;
    // A warning of no row: the server stopped going through the rows after too many
    // errors, and did not try those after the last it names.
    bool interrupted = false;
};

Refusals refusalsOf(const Value& messages, std::size_t rows) {
    Refusals out;
    for (const Value& message : messages) {
        const auto at = messageRow(message);
        if (cd::text(cd::member(message, "type")) != "error") {
            if (!at) out.interrupted = true;
        } else if (!at || *at >= rows) {
            if (out.general.empty()) out.general = cd::text(cd::member(message, "message"));
        } else {
            out.rowsOf[cd::text(cd::member(message, "message"))].insert(*at);
        }
    }
    return out;
}

}  // namespace

// In a namespace of its own, not an anonymous one: the claim run, a class of OdooCalls, holds it.
namespace claims_detail {

// A record the server holds under an external id for another model than the import's, as
// Odoo's import names it ("For external id %s when trying to create/update a record of model %s
// found record of different model %s (%s)", the number that of its ir.model.data row, which
// the record goes apart without: whoever put it there knows it).
struct OtherModel {
    std::string model;
};

}  // namespace claims_detail

namespace {

std::optional<claims_detail::OtherModel> otherModelRecord(const std::string& message, const std::string& model) {
    static const std::string head = "For external id ";
    const std::string middle = " when trying to create/update a record of model " + model + " found record of different model ";
    const auto at = message.find(middle);
    if (message.rfind(head, 0) != 0 || at == std::string::npos) return std::nullopt;
    const std::string rest = message.substr(at + middle.size());
    const auto open = rest.rfind(" (");
    if (open == std::string::npos || rest.empty() || rest.back() != ')') return std::nullopt;
    const std::string digits = rest.substr(open + 2, rest.size() - open - 3);
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return claims_detail::OtherModel{rest.substr(0, open)};
}

// The field and the table of the importer's words for a required value the database found
// missing in another model's table than the import's ("Missing required value for the field
// 'x_plant' on a linked model [product_template]"); none for other words.
std::optional<std::pair<std::string, std::string>> missingOnLinkedModel(const std::string& message) {
    static const std::string head = "Missing required value for the field '";
    static const std::string middle = "' on a linked model [";
    if (message.rfind(head, 0) != 0 || message.empty() || message.back() != ']') return std::nullopt;
    const auto at = message.find(middle, head.size());
    if (at == std::string::npos) return std::nullopt;
    const std::string field = message.substr(head.size(), at - head.size());
    const std::string table = message.substr(at + middle.size(), message.size() - at - middle.size() - 1);
    if (field.empty() || table.empty() || field.find('\'') != std::string::npos) return std::nullopt;
    return std::make_pair(field, table);
}

// A key with one part more.
Value withPart(const Value& key, const Value& part) {
    Value out = key.is_array() ? key : Value::array({key});
    out.push_back(part);
    return out;
}

// The group whose members Odoo lets read ir.model.data (Access Rights; the settings
// administrators have it too).
constexpr char KEY_READERS_GROUP[] = "base.group_erp_manager";

// An external id's name within its module ("larkspan_product__P-7__0" of
// "__import__.larkspan_product__P-7__0"), and the module of the save's.
std::string nameInModule(const std::string& externalId) {
    const auto dot = externalId.find('.');
    return dot == std::string::npos ? externalId : externalId.substr(dot + 1);
}
std::string claimModule() { return std::string(CLAIM_PREFIX).substr(0, std::string(CLAIM_PREFIX).find('.')); }

// A key part nobody can know beforehand, for a record whose key holds what is not the save's:
// 128 bits of the system's random source. A part made of what the server holds (the number of
// the record found, say) is known to whoever put that record there, who can hold the next name
// too, and the one after.
Value ownPart() {
    static const char hex[] = "0123456789abcdef";
    std::string out = "own-";
    for (int word = 0; word < 4; ++word) {
        const quint32 bits = QRandomGenerator::system()->generate();
        for (int shift = 28; shift >= 0; shift -= 4) out += hex[(bits >> shift) & 15];
    }
    return out;
}

// The kinds of record the save makes, as a user names one of them and one made apart.
std::string kindWords(const std::string& model) {
    if (model == PRODUCT_TABLE_NAME) return "a product";
    if (model == BOM_TABLE_NAME) return "a bill of materials";
    if (model == BOM_LINE_TABLE_NAME) return "a line of a bill of materials";
    return "a record of " + model;
}
std::string savesWords(const std::string& model) {
    if (model == PRODUCT_TABLE_NAME) return "this save's product";
    if (model == BOM_TABLE_NAME) return "this save's bill of materials";
    if (model == BOM_LINE_TABLE_NAME) return "this save's line";
    return "this save's record";
}

// Odoo's label of a model as a user reads it with its article: "a contact" of "Contact",
// "an activity" of "Activity"; a word with capitals inside ("UoM") is kept as it is.
std::string labelWords(const std::string& label) {
    std::string words;
    std::size_t start = 0;
    while (start <= label.size()) {
        std::size_t end = label.find(' ', start);
        if (end == std::string::npos) end = label.size();
        std::string word = label.substr(start, end - start);
        const bool capitalised = !word.empty() && std::isupper(static_cast<unsigned char>(word[0])) &&
                                 std::none_of(word.begin() + 1, word.end(),
                                              [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
        if (capitalised) word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
        words += (words.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (words.empty()) return words;
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return (std::string("aeiou").find(first) != std::string::npos ? "an " : "a ") + words;
}

// What the user is told of a record the key held that is of another model: its model by the
// label Odoo gives it.
std::string otherKindNotice(const std::string& model, const std::string& kind, const std::string& record) {
    return "Odoo holds " + kind + " under the name this save gives " + record + ": " + savesWords(model) +
           " was made under a name of its own";
}

// What the user is told of a record of the model under the key that no save made (an ordinary
// import made its external id), found before anything was sent.
std::string notMadeBySaveNotice(const std::string& model, const Value& id, const std::string& record) {
    return "Odoo holds " + kindWords(model) + " that no save made (id " + cd::idText(id) +
           ") under the name this save gives " + record + ": it was left as it is, and " + savesWords(model) +
           " was made under a name of its own";
}

// The same, found only after Odoo's import had written into it (a user who may not read
// external ids cannot look before).
std::string writtenNotMadeBySaveNotice(const std::string& model, const Value& id, const std::string& record) {
    return "Odoo held " + kindWords(model) + " that no save made (id " + cd::idText(id) +
           ") under the name this save gives " + record + ", and its import wrote this save's values into it: " +
           savesWords(model) + " was made under a name of its own; that record should be put back as it was";
}

// An ir.model.data row of one of the save's names as the server holds it.
struct HeldKey {
    std::string model;
    Value record;  // the record's id
    bool noupdate = false;
};

// What the login read of the keys in the operation open (vuvidevur::core::ErpOperation): the
// operation, the names read and the rows the server held of them, [name, model, record,
// noupdate].
constexpr char KEYS_READ[] = "claim keys read";

// The rows the server holds for `names` (names in the save's module), by name, in one read;
// with `ahead` (the names later claims of the operation open send) read in the same request,
// for those claims to find. Names an earlier claim of the operation read with its own are not
// read again: a save of a thousand parts in pieces read them before each piece.
std::map<std::string, HeldKey> heldKeys(OdooCalls& calls, tabulo::rpc::RpcConnection& rpc,
                                        const std::set<std::string>& names, const std::set<std::string>& ahead) {
    std::map<std::string, HeldKey> held;
    if (names.empty()) return held;
    // What earlier claims of the operation read.
    const std::uint64_t operation = vuvidevur::core::ErpOperation::current();
    std::set<std::string> read;
    std::map<std::string, HeldKey> found;
    if (operation) {
        calls._edit_for_login(KEYS_READ, [&](Value& kept) {
            if (!kept.is_object() || cd::member(kept, "operation") != Value(operation)) return;
            for (const Value& name : kept["names"]) read.insert(name.get<std::string>());
            for (const Value& row : kept["held"])
                found[row[0].get<std::string>()] = HeldKey{cd::text(row[1]), row[2], cd::truth(row[3])};
        });
    }
    Value list = Value::array();
    for (const std::string& name : names)
        if (!read.count(name)) list.push_back(name);
    if (!list.empty()) {
        if (operation)
            for (const std::string& name : ahead)
                if (!read.count(name) && !names.count(name)) list.push_back(name);
        const Value rows = rpc.readSearch("ir.model.data", Value::array({"name", "model", "res_id", "noupdate"}),
                                          Value::array({Value::array({"module", "=", claimModule()}),
                                                        Value::array({"name", "in", list})}));
        std::set<std::string> asked;
        for (const Value& name : list) asked.insert(name.get<std::string>());
        for (const Value& row : cd::list_or_empty(rows)) {
            const std::string name = cd::text(cd::member(row, "name"));
            if (!asked.count(name)) continue;
            found[name] = HeldKey{cd::text(cd::member(row, "model")), cd::member(row, "res_id"),
                                  cd::truth(cd::member(row, "noupdate", false))};
        }
        if (operation) {
            read.insert(asked.begin(), asked.end());
            Value readNames = Value::array(), rowsRead = Value::array();
            for (const std::string& name : read) readNames.push_back(name);
            for (const auto& [name, key] : found) rowsRead.push_back(Value::array({name, key.model, key.record, key.noupdate}));
            calls._keep_for_login(KEYS_READ, Value{{"operation", operation}, {"names", std::move(readNames)},
                                                   {"held", std::move(rowsRead)}});
        }
    }
    for (const std::string& name : names)
        if (const auto it = found.find(name); it != found.end()) held.insert(*it);
    return held;
}

// Of the records `ids` of `model` (in the companies of `context`), those whose external id
// `names[k]` an ordinary import made (not "noupdate"): made by no save. get_metadata tells any
// user who may read the records how each of their external ids was made.
std::set<std::string> madeByImports(tabulo::rpc::RpcConnection& rpc, const std::string& model, const Value& ids,
                                    const std::unordered_map<std::string, std::string>& names, const Value& context) {
    std::set<std::string> found;
    if (!ids.is_array() || ids.empty()) return found;
    const Value rows = rpc.callCustomMethod(model, "get_metadata", Value::array({ids}), Value::object(), context);
    for (const Value& row : cd::list_or_empty(rows)) {
        const std::string id = cd::idText(cd::member(row, "id"));
        const auto name = names.find(id);
        if (name == names.end()) continue;
        for (const Value& xmlid : cd::list_or_empty(cd::member(row, "xmlids")))
            if (cd::text(cd::member(xmlid, "xmlid")) == name->second && !cd::truth(cd::member(xmlid, "noupdate", false)))
                found.insert(id);
    }
    return found;
}

// A record as the user knows it: a product by its code and revision.
std::string recordWordsOf(const std::string& model, const Value& vals, const OdooConfiguration* tpl) {
    if (model == PRODUCT_TABLE_NAME && tpl) return cd::productWords(vals, tpl->odoo_product_code(), tpl->odoo_product_revision());
    if (model == BOM_TABLE_NAME) return "the bill of materials of product " + cd::text(cd::m2o_id(cd::member(vals, "product_id", "")));
    if (model == BOM_LINE_TABLE_NAME) return "a line of bill of materials " + cd::text(cd::m2o_id(cd::member(vals, "bom_id", "")));
    return "a record of " + model;
}

// What a product found under a key holds now where it no longer holds the code (`codeField`) or
// the revision the key was made of ("coded X", "coded X revision 2"); none while it holds them.
// A field the record or the key leaves empty is not compared, as the lookup compares them.
std::optional<std::string> renamedTo(const Value& record, const Value& vals, const std::string& codeField,
                                     const std::string& revisionField,
                                     const std::function<const std::string&(const std::string&)>& typeOf) {
    // The field's texts, of the key's values and of the record's; none where either is empty.
    auto texts = [&](const std::string& field) -> std::optional<std::pair<std::string, std::string>> {
        if (field.empty() || !vals.is_object() || !vals.contains(field)) return std::nullopt;
        auto mine = cellText(vals[field], typeOf(field));
        auto theirs = cellText(cd::member(record, field, false), typeOf(field));
        if (!mine || !theirs || mine->empty() || theirs->empty()) return std::nullopt;
        return std::make_pair(std::move(*mine), std::move(*theirs));
    };
    const auto code = texts(codeField), revision = texts(revisionField);
    const bool codeDiffers = code && code->first != code->second;
    const bool revisionDiffers = revision && revision->first != revision->second;
    if (!codeDiffers && !revisionDiffers) return std::nullopt;
    std::string now = code ? "coded " + code->second : std::string("of");
    if (revisionDiffers) now += " revision " + revision->second;
    return now;
}

// Whether the login may read what the server holds under the keys (asked once a login).
bool mayReadKeys(OdooCalls& calls, tabulo::rpc::RpcConnection& rpc) {
    const Value uid = rpc.userId();
    if (!cd::truth(uid)) return false;
    try {
        // The settings administrators hold Access Rights: their group, which the login asks for
        // the company settings, answers first.
        return calls._user_in_group(uid, SETTINGS_WRITER_GROUP) || calls._user_in_group(uid, KEY_READERS_GROUP);
    } catch (const tabulo::rpc::OdooServerError& error) {
        LK_DEBUG(std::string("Whether the user may read external ids is not known: ") + error.what());
        return false;
    }
}

// A model as a user names one of its records ("a contact"), of the label Odoo gives it, read
// once a login; its technical name where the server does not say.
std::string modelWords(OdooCalls& calls, tabulo::rpc::RpcConnection& rpc, const std::string& model) {
    const Value label = calls._for_login("model label " + model, [&]() -> Value {
        try {
            const Value rows = rpc.readSearch("ir.model", Value::array({"name"}),
                                              Value::array({Value::array({"model", "=", model})}));
            if (rows.is_array() && !rows.empty()) return cd::member(rows[0], "name", "");
        } catch (const tabulo::rpc::OdooServerError& error) {
            LK_DEBUG("The label of " + model + " was not read: " + error.what());
        }
        return "";
    });
    const std::string words = label.is_string() ? labelWords(label.get<std::string>()) : std::string();
    return words.empty() ? "a record of " + model : words;
}

// Gives each record of `asked` whose key the server holds for what the save did not make
// (another model's record, or one an ordinary import made) a key of its own before anything is
// sent under it, and tells it in `notices`: nothing of what the key holds is written.
void setApartHeldKeysOf(OdooCalls& calls, tabulo::rpc::RpcConnection& rpc, const std::string& model,
                      const std::vector<std::size_t>& asked, const Value& sent, const OdooConfiguration* tpl,
                      std::vector<Value>& rowKeys, std::map<std::size_t, std::string>& notices, const Value& ahead) {
    std::set<std::string> names, aheadNames;
    for (const std::size_t i : asked) names.insert(nameInModule(keyText(rowKeys[i])));
    for (const Value& key : cd::list_or_empty(ahead)) aheadNames.insert(nameInModule(keyText(key)));
    std::map<std::string, HeldKey> held;
    try {
        held = heldKeys(calls, rpc, names, aheadNames);
    } catch (const tabulo::rpc::OdooServerError& error) {
        LK_WARNING("What the server holds under the names of " + std::to_string(asked.size()) + " " + model +
                   " records was not read before their import: " + error.what());
        return;
    }
    if (held.empty()) return;
    for (const std::size_t i : asked) {
        const auto found = held.find(nameInModule(keyText(rowKeys[i])));
        if (found == held.end()) continue;
        if (found->second.model != model)
            notices[i] = otherKindNotice(model, modelWords(calls, rpc, found->second.model), recordWordsOf(model, sent[i], tpl));
        else if (!found->second.noupdate)
            notices[i] = notMadeBySaveNotice(model, found->second.record, recordWordsOf(model, sent[i], tpl));
        else
            continue;
        rowKeys[i] = withPart(rowKeys[i], ownPart());
        LK_WARNING("Made under a key of its own: " + notices[i]);
    }
}

// Of the records the keys of `asked` answered (those `readable` holds, when given), the ids of
// those an ordinary import made under the key: Odoo's import wrote into them. None where the
// server does not say.
std::set<std::string> importedOf(tabulo::rpc::RpcConnection& rpc, const std::string& model,
                                 const std::vector<std::size_t>& asked, const Value& out, const std::vector<Value>& rowKeys,
                                 const std::unordered_map<std::string, const Value*>* readable, const Value& context) {
    std::unordered_map<std::string, std::string> names;  // id text -> the key's external id
    Value ids = Value::array();
    for (const std::size_t i : asked) {
        if (!out[i].is_number_integer()) continue;
        const std::string id = cd::idText(out[i]);
        if (readable && !readable->count(id)) continue;
        if (names.emplace(id, keyText(rowKeys[i])).second) ids.push_back(out[i]);
    }
    try {
        return madeByImports(rpc, model, ids, names, context);
    } catch (const tabulo::rpc::OdooServerError& error) {
        LK_WARNING("How the external ids of " + std::to_string(ids.size()) + " " + model +
                   " records were made was not read: " + error.what());
        return {};
    }
}

// The records of `asked` whose key answered what an ordinary import made, where the keys could
// not be read before the import: each told in `notices`, its answer taken back and given a key of
// its own to go again under.
std::vector<std::size_t> setApartImported(tabulo::rpc::RpcConnection& rpc, const std::string& model,
                                          const std::vector<std::size_t>& asked, const Value& sent,
                                          const OdooConfiguration* tpl, Value& out, std::vector<Value>& rowKeys,
                                          std::map<std::size_t, std::string>& notices, const Value& context) {
    const std::set<std::string> imported = importedOf(rpc, model, asked, out, rowKeys, nullptr, context);
    std::vector<std::size_t> apart;
    for (const std::size_t i : asked) {
        if (!out[i].is_number_integer() || !imported.count(cd::idText(out[i]))) continue;
        notices[i] = writtenNotMadeBySaveNotice(model, out[i], recordWordsOf(model, sent[i], tpl));
        rowKeys[i] = withPart(rowKeys[i], ownPart());
        out[i] = nullptr;
        apart.push_back(i);
    }
    return apart;
}

}  // namespace

Value OdooCalls::companiesContext() {
    auto rpc = activedbConnection();
    const Value companies = rpc->userCompanies();
    if (!companies.is_array() || companies.size() < 2) return Value::object();
    Value ids = Value::array();
    if (const auto current = rpc->companyId()) ids.push_back(*current);
    for (const Value& company : companies) {
        const Value id = cd::member(company, "id");
        if (id.is_number_integer() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return Value{{"allowed_company_ids", ids}};
}

void OdooCalls::setBillCompanies(Value& vals_list) {
    auto rpc = activedbConnection();
    if (!rpc->isMultiCompany() || !vals_list.is_array()) return;
    Value products = Value::array();
    std::set<std::string> asked;
    for (const Value& vals : vals_list) {
        const Value product = cd::m2o_id(cd::member(vals, "product_id", false));
        if (cd::truth(cd::member(vals, "company_id", false)) || !product.is_number_integer()) continue;
        if (asked.insert(cd::idText(product)).second) products.push_back(product);
    }
    if (products.empty()) return;
    std::map<std::string, Value> companyOf;
    for (const Value& row : cd::list_or_empty(rpc->read(PRODUCT_TABLE_NAME, Value::array({"company_id"}), products,
                                                        companiesContext(), false, "")))
        companyOf[cd::idText(cd::member(row, "id"))] = cd::m2o_id(cd::member(row, "company_id", false));
    for (Value& vals : vals_list) {
        if (!vals.is_object() || cd::truth(cd::member(vals, "company_id", false))) continue;
        const auto found = companyOf.find(cd::idText(cd::m2o_id(cd::member(vals, "product_id", false))));
        if (found != companyOf.end() && cd::truth(found->second)) vals["company_id"] = found->second;
    }
}

Value OdooCalls::claimRecordIds(const std::string& model, const Value& vals_list, const Value& keys, bool checked,
                               const Value& ahead) {
    return claimRecords(model, vals_list, keys, checked, nullptr, ahead);
}

Value OdooCalls::checkClaimedRecordIds(const std::string& model, const Value& vals_list, const Value& keys,
                                       const Value& answers) {
    if (!answers.is_array() || answers.size() != (vals_list.is_array() ? vals_list.size() : 0))
        throw std::invalid_argument("checkClaimedRecordIds: one answer per record");
    return claimRecords(model, vals_list, keys, true, &answers);
}

// One claimRecords call, its phases in the order they run: what each record is sent as, the
// records the importer cannot take made by a plain create, the key each goes under, the import
// of the others, and those whose key held what is not the save's made again under keys of their
// own. Run once.
class OdooCalls::ClaimRun {
public:
    ClaimRun(OdooCalls& calls, const std::string& model, const Value& vals_list, const Value& keys, bool checked,
             const Value* answers, const Value& ahead);
    // One answer per record of the list, as claimRecordIds answers.
    Value run();

private:
    // A record sent by key: its field names in order (the columns) and its texts.
    struct Row {
        std::vector<std::string> fields;
        std::vector<std::string> cells;
        bool cellsLeft = false;  // a check's: its texts are made only if it is sent after all
    };
    // What the rows a refused import named came to: the server's words of each row refused for
    // its own values, and the rows another call was making at the same time.
    struct RowRefusals {
        std::map<std::size_t, std::string> refused;
        std::set<std::size_t> retry;
    };

    // The phases, in the order run() takes them.
    void openContexts();
    void chooseSent();
    void takePending();
    void makeRows();
    void createUnkeyed();
    void keyRows();
    void claimKeyed();
    void claimApart();
    void tellNotices();
    void noteFreshProducts();

    // A record's values as the importer reads them.
    const std::string& typeOf(const std::string& field);
    std::optional<Row> rowOf(const Value& vals);
    Row& withCells(std::size_t i);

    // The import, and what its refusals say.
    void loadByKey(std::vector<std::size_t> left);
    std::vector<std::vector<std::size_t>> groupsByColumns(const std::vector<std::size_t>& left);
    bool loadGroup(const std::vector<std::size_t>& group, std::vector<std::size_t>& again);
    bool settleRefused(const std::vector<std::size_t>& group, const Value& answer, std::vector<std::size_t>& again);
    RowRefusals rowRefusals(const Value& messages, std::size_t from, std::size_t rows);
    std::string labelled(std::string text);
    std::string fieldNamed(const std::pair<std::string, std::string>& missing, const std::string& words);

    // What the keys held that is not the save's.
    std::vector<std::size_t> nextApart();
    std::vector<std::size_t> productsNotSaves(const std::vector<std::size_t>& asked);
    Value readProducts(const Value& ids) const;
    bool setApartProduct(std::size_t i, const Value* product, bool imported);
    void keepClaimedTemplates(Value templates);
    void setApartHeldKeys(const std::vector<std::size_t>& asked);
    // Record `i` goes again under its key with one part more, its answer taken back.
    void goApart(std::size_t i, const Value& part);
    std::string recordWords(std::size_t i) const { return recordWordsOf(model_, (*sent_)[i], tpl_.get()); }

    OdooCalls& calls_;
    const std::string& model_;
    const Value& valsList_;
    const Value& keys_;
    const bool checked_;
    const Value* const answers_;  // given, the answers of unchecked claims, checked rather than loaded
    const Value& ahead_;          // the keys of later claims of the operation, read with this one's
    const std::shared_ptr<tabulo::rpc::RpcConnection> rpc_;
    const std::size_t count_;
    const bool bills_;

    Value out_;  // one answer per record, null until it has one
    Value context_;       // a plain create's and a read's: every company of the user for bills
    Value claimContext_;  // the import's
    // Only a bill's values change on the way (a copy of a thousand products' values is no
    // small thing).
    Value withCompanies_;
    const Value* sent_;  // what the server is sent of each record
    std::shared_ptr<const OdooConfiguration> tpl_;  // a product's configuration
    std::string codeField_, revisionField_;
    std::vector<std::size_t> pending_;  // the records sent, those not answered or refused before

    // The fields' types: what the login knows of products, the save's own for bills and lines;
    // each field's looked up once (every record holds the same fields, the catalogue hundreds).
    Value types_ = Value::object();
    std::unordered_map<std::string, std::string> typeMemo_;

    std::map<std::size_t, Row> rows_;
    std::vector<std::size_t> unkeyed_;  // values the importer cannot take: made by a plain create
    std::vector<Value> rowKeys_;
    // Records whose key the server holds for a record of another model: what Odoo names it by.
    std::map<std::size_t, claims_detail::OtherModel> otherModel_;
    std::map<std::string, Value> labels_;  // model -> its fields' strings
    std::map<std::size_t, std::string> notices_;  // what was found under the keys of the records made apart
    // Whether the user may read what the server holds under the keys before an import: else the
    // records the keys answered are looked at after it.
    bool keysReadable_ = false;
    std::vector<std::size_t> answered_;  // the records of the last import
};

Value OdooCalls::claimRecords(const std::string& model, const Value& vals_list, const Value& keys, bool checked,
                              const Value* answers, const Value& ahead) {
    if (!vals_list.is_array() || vals_list.empty()) return Value::array();
    if (!keys.is_array() || keys.size() != vals_list.size())
        throw std::invalid_argument("claimRecordIds: one key per record, " + std::to_string(vals_list.size()) +
                                    " records and " + std::to_string(keys.is_array() ? keys.size() : 0) + " keys");
    return ClaimRun(*this, model, vals_list, keys, checked, answers, ahead).run();
}

OdooCalls::ClaimRun::ClaimRun(OdooCalls& calls, const std::string& model, const Value& vals_list, const Value& keys,
                              bool checked, const Value* answers, const Value& ahead)
    : calls_(calls),
      model_(model),
      valsList_(vals_list),
      keys_(keys),
      checked_(checked),
      answers_(answers),
      ahead_(ahead),
      rpc_(calls.activedbConnection()),
      count_(vals_list.size()),
      bills_(model == BOM_TABLE_NAME || model == BOM_LINE_TABLE_NAME),
      out_(Value::array()),
      sent_(&vals_list) {
    for (std::size_t i = 0; i < count_; ++i) out_.push_back(nullptr);
}

Value OdooCalls::ClaimRun::run() {
    openContexts();
    chooseSent();
    takePending();
    makeRows();
    createUnkeyed();
    keyRows();
    keysReadable_ = mayReadKeys(calls_, *rpc_);
    claimKeyed();
    claimApart();
    tellNotices();
    noteFreshProducts();
    return std::move(out_);
}

void OdooCalls::ClaimRun::openContexts() {
    context_ = bills_ ? calls_.companiesContext() : Value::object();
    claimContext_ = context_;
    claimContext_["mode"] = "update";
    claimContext_["noupdate"] = true;
    // The records the rows name by id are those the save found, archived or not; the save's times
    // are UTC, as a create takes them.
    claimContext_["active_test"] = false;
    claimContext_["tz"] = "UTC";
}

// What the server is sent of each record: a bill takes its product's company.
void OdooCalls::ClaimRun::chooseSent() {
    if (model_ != BOM_TABLE_NAME) return;
    withCompanies_ = valsList_;
    calls_.setBillCompanies(withCompanies_);
    sent_ = &withCompanies_;
}

// The records to send: a product that misses a mandatory field is refused here.
void OdooCalls::ClaimRun::takePending() {
    // The mandatory fields are the configuration's, read once for every product.
    if (model_ == PRODUCT_TABLE_NAME) tpl_ = calls_.configuration();
    if (tpl_) {
        codeField_ = tpl_->odoo_product_code();
        revisionField_ = tpl_->odoo_product_revision();
    }
    const std::vector<std::string> mandatory = tpl_ ? tpl_->odoo_product_mandatory() : std::vector<std::string>{};
    for (std::size_t i = 0; i < count_; ++i) {
        // Answered before, unchecked: the records made are checked, the rest answered as they were.
        if (answers_) {
            if ((*answers_)[i].is_number_integer())
                pending_.push_back(i);
            else
                out_[i] = (*answers_)[i];
            continue;
        }
        if (model_ == PRODUCT_TABLE_NAME) {
            if (const std::string message = cd::mandatoryMessage(mandatory, (*sent_)[i]); !message.empty()) {
                // The client's own refusal, of these fields: the record's, never the server's.
                out_[i] = Value{{"error", message}, {"mandatory", cd::mandatoryLacking(mandatory, (*sent_)[i])}};
                continue;
            }
        }
        pending_.push_back(i);
    }
}

const std::string& OdooCalls::ClaimRun::typeOf(const std::string& field) {
    if (const auto known = typeMemo_.find(field); known != typeMemo_.end()) return known->second;
    if (bills_) {
        const auto known = billFieldTypes().find(field);
        if (known != billFieldTypes().end()) return typeMemo_.emplace(field, known->second).first->second;
    }
    if (types_.empty()) types_ = rpc_->fieldsGet(model_, fieldAttributes());
    std::string type;
    if (types_.is_object())
        if (const auto described = types_.find(field); described != types_.end())
            type = cd::text(cd::member(*described, "type", ""));
    return typeMemo_.emplace(field, std::move(type)).first->second;
}

// A record's values as the importer's columns and texts; none when it cannot take one of them.
std::optional<OdooCalls::ClaimRun::Row> OdooCalls::ClaimRun::rowOf(const Value& vals) {
    if (!vals.is_object()) return std::nullopt;
    Row row;
    for (auto it = vals.begin(); it != vals.end(); ++it) {
        const std::string& type = typeOf(it.key());
        auto cell = cellText(*it, type);
        if (!cell) return std::nullopt;
        const bool relational = type == "many2one" || type == "many2many" || type == "one2many";
        row.fields.push_back(relational ? it.key() + "/.id" : it.key());
        if (!answers_) row.cells.push_back(std::move(*cell));
    }
    // A check sends again only the records it finds made apart: the texts of a thousand
    // products, their pictures among them, are not kept for the others.
    row.cellsLeft = answers_ != nullptr;
    return row;
}

// The row of record `i` with its texts, made now where a check left them for a record it sends
// after all.
OdooCalls::ClaimRun::Row& OdooCalls::ClaimRun::withCells(std::size_t i) {
    Row& row = rows_[i];
    if (row.cellsLeft) {
        row.cellsLeft = false;
        for (auto it = (*sent_)[i].begin(); it != (*sent_)[i].end(); ++it)
            if (auto cell = cellText(*it, typeOf(it.key()))) row.cells.push_back(std::move(*cell));
    }
    return row;
}

void OdooCalls::ClaimRun::makeRows() {
    for (const std::size_t i : pending_) {
        if (auto row = rowOf((*sent_)[i]))
            rows_.emplace(i, std::move(*row));
        else
            unkeyed_.push_back(i);
    }
}

void OdooCalls::ClaimRun::createUnkeyed() {
    if (answers_) {
        // Made by a plain create before: nothing of theirs to check.
        for (const std::size_t i : unkeyed_) out_[i] = (*answers_)[i];
        return;
    }
    if (unkeyed_.empty()) return;
    LK_WARNING("The values of " + std::to_string(unkeyed_.size()) + " " + model_ +
               " records cannot be sent by key; they are created without the server's check against a second "
               "record of the same key");
    Value list = Value::array();
    for (const std::size_t i : unkeyed_) list.push_back((*sent_)[i]);
    const Value made = rpc_->create(model_, list, context_);
    if (!made.is_array() || made.size() != unkeyed_.size())
        throw std::runtime_error("Odoo answered " + cd::repr(made) + " to the creation of " +
                                 std::to_string(unkeyed_.size()) + " records of " + model_);
    for (std::size_t k = 0; k < unkeyed_.size(); ++k) out_[unkeyed_[k]] = made[k];
}

// The key each record goes under: the one given, and where what the server holds under it is
// not the save's (below), that key with the number of what it holds, which no other part's
// key is: two saves at once of the same part still make one record.
void OdooCalls::ClaimRun::keyRows() {
    rowKeys_.assign(keys_.begin(), keys_.end());
    // A bill is made for the company it is made in (its product's, else the one the save works
    // in): a bill of another company, which the user may not read, is never the one a key finds,
    // and each company that needs one gets its own.
    if (model_ != BOM_TABLE_NAME) return;
    const auto current = rpc_->companyId();
    if (!current) return;
    for (std::size_t i = 0; i < count_; ++i) {
        const Value company = cd::m2o_id(cd::member((*sent_)[i], "company_id", false));
        rowKeys_[i] = withPart(rowKeys_[i], "company-" + (company.is_number_integer() ? cd::idText(company)
                                                                                          : std::to_string(*current)));
    }
}

// The first import: every record sent by key, those whose key the server holds for what the save
// did not make set apart first where the user may read the keys; given answers, those answers.
void OdooCalls::ClaimRun::claimKeyed() {
    for (const auto& [i, row] : rows_) answered_.push_back(i);
    if (answers_) {
        for (const std::size_t i : answered_) out_[i] = (*answers_)[i];
        return;
    }
    if (keysReadable_) setApartHeldKeys(answered_);
    loadByKey(answered_);
}

// One import per set of columns; a round sends every record of `left` not settled, until each
// has its id or its refusal. A record the server could not take while another call made its
// key is sent again and finds that call's record.
void OdooCalls::ClaimRun::loadByKey(std::vector<std::size_t> left) {
    // Each round settles a record at least, but for records whose key another call was
    // making: those are sent again a few times only.
    constexpr int CONCURRENT_ROUNDS = 8;
    int concurrentRounds = 0;
    while (!left.empty() && concurrentRounds < CONCURRENT_ROUNDS) {
        bool raced = false;
        std::vector<std::size_t> again;
        for (const std::vector<std::size_t>& group : groupsByColumns(left))
            if (loadGroup(group, again)) raced = true;
        left = std::move(again);
        concurrentRounds += raced;
    }
    for (const std::size_t i : left)
        out_[i] = Value{{"error", "Odoo did not take the record after " + std::to_string(CONCURRENT_ROUNDS) +
                                      " tries: other saves kept making it at the same time"}};
}

// The records of `left` by the columns they are sent with, in the order each set first comes.
std::vector<std::vector<std::size_t>> OdooCalls::ClaimRun::groupsByColumns(const std::vector<std::size_t>& left) {
    std::map<std::vector<std::string>, std::size_t> groupOf;
    std::vector<std::vector<std::size_t>> groups;
    for (const std::size_t i : left) {
        const auto [at, added] = groupOf.try_emplace(rows_[i].fields, groups.size());
        if (added) groups.emplace_back();
        groups[at->second].push_back(i);
    }
    return groups;
}

// Imports the records of `group` (one set of columns): each made or found has its id, each
// refused for its own values the server's words, and the others are put in `again`. Answers
// whether another call was making one of their keys at the same time.
bool OdooCalls::ClaimRun::loadGroup(const std::vector<std::size_t>& group, std::vector<std::size_t>& again) {
    Value fields = Value::array({"id"});
    for (const auto& column : rows_[group.front()].fields) fields.push_back(column);
    Value data = Value::array();
    for (const std::size_t i : group) {
        Value cells = Value::array({keyText(rowKeys_[i])});
        for (const auto& cell : withCells(i).cells) cells.push_back(cell);
        data.push_back(std::move(cells));
    }
    // The columns and rows are moved into the call's arguments: a thousand rows' texts
    // are not copied once more.
    Value args = Value::array();
    args.push_back(std::move(fields));
    args.push_back(std::move(data));
    Value answer;
    try {
        answer = rpc_->callCustomMethod(model_, "load", std::move(args), Value::object(), claimContext_);
    } catch (const tabulo::rpc::OdooRpcError& error) {
        // A concurrency failure that reached the whole request (the server's own
        // retries of it ran out): the group goes again as a row refused for it would.
        if (dynamic_cast<const tabulo::rpc::OdooConnectionError*>(&error) || !concurrent(error)) throw;
        LK_INFO("Odoo's import of " + std::to_string(group.size()) + " " + model_ +
                " records met another save making them: " + error.what());
        again.insert(again.end(), group.begin(), group.end());
        return true;
    }
    const Value ids = cd::member(answer, "ids", false);
    if (!ids.is_array() || ids.size() != group.size()) return settleRefused(group, answer, again);
    for (std::size_t k = 0; k < group.size(); ++k) out_[group[k]] = ids[k];
    return false;
}

// Refused: the whole import was undone. A record refused for its own values keeps the server's
// words; the others go again. Answers whether another call was making one of their keys.
bool OdooCalls::ClaimRun::settleRefused(const std::vector<std::size_t>& group, const Value& answer,
                                        std::vector<std::size_t>& again) {
    const Value messages = cd::list_or_empty(cd::member(answer, "messages"));
    const Refusals refusals = refusalsOf(messages, group.size());
    if (refusals.rowsOf.empty())
        throw vuvidevur::core::ErpServerError(refusals.general.empty()
                                                  ? "Odoo refused the import of " + std::to_string(group.size()) + " " +
                                                        model_ + " records: " + answer.dump()
                                                  : refusals.general);
    const auto& rowsOf = refusals.rowsOf;
    // The same refusal for every record the server went through before it stopped: not
    // one record's values; the records it did not reach share it.
    const bool everyOne = refusals.interrupted && rowsOf.size() == 1 && !concurrent(rowsOf.begin()->first);
    // Odoo puts a refusal of the whole batch first, under the first row's place: told
    // of another row too, it is that row's and may not be the first's, which goes again.
    const auto firstRows = rowsOf.find(cd::text(cd::member(messages[0], "message")));
    const bool batchFirst = !everyOne && messageRow(messages[0]) == std::optional<std::size_t>(0) &&
                            cd::text(cd::member(messages[0], "type")) == "error" && firstRows != rowsOf.end() &&
                            firstRows->second.size() > 1;
    const RowRefusals rows = rowRefusals(messages, batchFirst ? 1 : 0, group.size());
    const std::size_t lastTried = rows.refused.empty() ? 0 : rows.refused.rbegin()->first;
    for (std::size_t k = 0; k < group.size(); ++k) {
        if (auto found = rows.refused.find(k); found != rows.refused.end() && !rows.retry.count(k)) {
            // A key of another model's record is not the record's refusal: the record
            // goes again under a key of its own.
            if (auto other = otherModelRecord(found->second, model_))
                otherModel_[group[k]] = *other;
            else
                out_[group[k]] = Value{{"error", found->second}};
        } else if (everyOne && k > lastTried) {
            out_[group[k]] = Value{{"error", labelled(rowsOf.begin()->first)}};
        } else {
            again.push_back(group[k]);
        }
    }
    return !rows.retry.empty();
}

// What the messages of a refused import of `rows` rows, from the one at `from`, say of each row.
OdooCalls::ClaimRun::RowRefusals OdooCalls::ClaimRun::rowRefusals(const Value& messages, std::size_t from,
                                                                  std::size_t rows) {
    RowRefusals out;
    for (std::size_t m = from; m < messages.size(); ++m) {
        const Value& message = messages[m];
        const auto at = messageRow(message);
        if (cd::text(cd::member(message, "type")) != "error" || !at || *at >= rows) continue;
        const std::string text = cd::text(cd::member(message, "message"));
        if (concurrent(text))
            out.retry.insert(*at);
        else if (!out.refused.count(*at))
            out.refused[*at] = labelled(text);
    }
    return out;
}

// The importer names a required field of a linked model by its column: the user knows it by its
// label, as Odoo's other words of it name it.
std::string OdooCalls::ClaimRun::labelled(std::string text) {
    if (const auto missing = missingOnLinkedModel(text)) text = fieldNamed(*missing, text);
    return text;
}

// "Missing required value for the field 'Plant' (x_plant)", its label read from its model
// (the table's name with dots), once for each; the importer's own words where it has none.
std::string OdooCalls::ClaimRun::fieldNamed(const std::pair<std::string, std::string>& missing,
                                            const std::string& words) {
    std::string linked = missing.second;
    std::replace(linked.begin(), linked.end(), '_', '.');
    auto [known, added] = labels_.try_emplace(linked);
    if (added) {
        try {
            known->second = rpc_->fieldsGet(linked, Value::array({"string"}));
        } catch (const std::exception& error) {
            LK_DEBUG("The labels of " + linked + " were not read: " + error.what());
        }
    }
    const Value label = cd::member(cd::member(known->second, missing.first, Value::object()), "string");
    if (!label.is_string() || label.get<std::string>().empty()) return words;
    return "Missing required value for the field '" + label.get<std::string>() + "' (" + missing.first + ")";
}

// What the server holds under a key is the save's only while it is a record of the model, the
// user can read it in the companies the save works in and, for a product, it still holds the
// code and revision of the key; else the record goes again under a key of its own, and what
// was found is told beside its answer. A key binds nothing else: Odoo's import looks the
// external ids up without the record rules, and a code changed in Odoo leaves the key behind.
// A record goes apart under a name nobody can know beforehand where what its key held is not
// a save's (another model's, or what an ordinary import made): a name made of what the server
// holds is one whoever put it there knows, and holds too. One a save made (renamed, archived,
// of another company) goes under its key and that record's id, as every save of the part
// does, for a while: a few rounds on, the name is one of its own all the same, so that no
// records put in its way keep a part from being saved.
void OdooCalls::ClaimRun::claimApart() {
    constexpr int APART_ROUNDS = 4;
    for (int round = 0;; ++round) {
        std::vector<std::size_t> apart = nextApart();
        if (apart.empty()) return;
        std::sort(apart.begin(), apart.end());
        if (round > APART_ROUNDS) {
            // Only a server that answers records of its own under names it was never given comes here.
            for (const std::size_t i : apart)
                out_[i] = Value{{"error", notices_[i] + "; Odoo answered another record under a name of the save's own "
                                                         "that nobody else knew, and the part was not saved"}};
            return;
        }
        if (round == APART_ROUNDS)
            for (const std::size_t i : apart) rowKeys_[i] = withPart(rowKeys_[i], ownPart());
        for (const std::size_t i : apart) LK_WARNING("Made under a key of its own: " + notices_[i]);
        if (keysReadable_) setApartHeldKeys(apart);
        loadByKey(apart);
        answered_ = std::move(apart);
    }
}

// The records to make again under keys of their own, each told in the notices and given its key:
// those whose key held another model's record, and of those the last import answered, the ones
// whose key answered what is not the save's.
std::vector<std::size_t> OdooCalls::ClaimRun::nextApart() {
    std::vector<std::size_t> apart;
    for (const auto& [i, other] : otherModel_) {
        notices_[i] = otherKindNotice(model_, modelWords(calls_, *rpc_, other.model), recordWords(i));
        rowKeys_[i] = withPart(rowKeys_[i], ownPart());
        apart.push_back(i);
    }
    otherModel_.clear();
    if (!checked_) return apart;
    if (model_ == PRODUCT_TABLE_NAME) {
        for (const std::size_t i : productsNotSaves(answered_)) apart.push_back(i);
    } else if (!keysReadable_) {
        for (const std::size_t i : setApartImported(*rpc_, model_, answered_, *sent_, tpl_.get(), out_, rowKeys_,
                                                        notices_, context_))
            apart.push_back(i);
    }
    return apart;
}

// The products the keys of `asked` answered that are not the save's, each told in the notices
// and given the key it goes again under; the templates of the others, kept for the read of
// them that follows a save's products (the one request asks both).
std::vector<std::size_t> OdooCalls::ClaimRun::productsNotSaves(const std::vector<std::size_t>& asked) {
    Value ids = Value::array();
    for (const std::size_t i : asked)
        if (out_[i].is_number_integer()) ids.push_back(out_[i]);
    if (ids.empty()) return {};
    const Value found = readProducts(ids);
    std::unordered_map<std::string, const Value*> byId;
    for (const Value& row : found) byId.emplace(cd::idText(cd::member(row, "id")), &row);
    // Where the keys could not be read before the import, those of the products read that an
    // ordinary import made: the import wrote into them.
    const std::set<std::string> imported =
        keysReadable_ ? std::set<std::string>() : importedOf(*rpc_, model_, asked, out_, rowKeys_, &byId, Value::object());
    std::vector<std::size_t> apart;
    Value templates = Value::array();  // [[product id, template id], ...]
    for (const std::size_t i : asked) {
        if (!out_[i].is_number_integer()) continue;
        const std::string id = cd::idText(out_[i]);
        const auto seen = byId.find(id);
        const Value* product = seen == byId.end() ? nullptr : seen->second;
        if (setApartProduct(i, product, imported.count(id) > 0))
            apart.push_back(i);
        else
            templates.push_back(Value::array({out_[i], cd::m2o_id(cd::member(*product, "product_tmpl_id", false))}));
    }
    keepClaimedTemplates(std::move(templates));
    return apart;
}

// The products `ids` with their templates, whether they are active and the code and revision
// the keys are made of.
Value OdooCalls::ClaimRun::readProducts(const Value& ids) const {
    Value fields = Value::array({"product_tmpl_id", "active"});
    for (const std::string& field : {codeField_, revisionField_})
        if (!field.empty()) fields.push_back(field);
    // Searched as the lookup searches them, archived ones too: a record of a company the save
    // does not work in is not among them.
    return cd::list_or_empty(rpc_->readSearch(PRODUCT_TABLE_NAME, fields, Value::array({Value::array({"id", "in", ids})}),
                                              false, Value{{"active_test", false}}));
}

// Whether the product the key of record `i` answered is not the save's (`product`: the product
// read, none where the user cannot read it in the companies the save works in; `imported`: an
// ordinary import made its key): then it is told in the notices and goes apart.
bool OdooCalls::ClaimRun::setApartProduct(std::size_t i, const Value* product, bool imported) {
    const Value id = out_[i];
    if (imported) {
        notices_[i] = writtenNotMadeBySaveNotice(model_, id, recordWords(i));
        goApart(i, ownPart());
        return true;
    }
    if (!product) {
        notices_[i] = "Odoo holds a product made for " + recordWords(i) +
                      " in a company this save does not work in (id " + cd::idText(id) +
                      "): a product of its own was made for this company";
        // Made for the company the save works in: beside the other company's, unseen by it.
        if (const auto company = rpc_->companyId(); company && !(*sent_)[i].contains("company_id")) {
            Row& row = withCells(i);
            row.fields.push_back("company_id/.id");
            row.cells.push_back(std::to_string(*company));
        }
    } else if (const auto renamed = renamedTo(*product, (*sent_)[i], codeField_, revisionField_,
                                                   [this](const std::string& field) -> const std::string& {
                                                       return typeOf(field);
                                                   })) {
        notices_[i] = "the product an earlier save made for " + recordWords(i) + " (id " + cd::idText(id) + ") is " +
                      *renamed + " in Odoo now: a new product was made";
    } else if (!cd::truth(cd::member(*product, "active", true))) {
        // Archived, as the lookup never binds one: the new product goes under the key
        // the lookup gives a part whose product is archived, the key and its id.
        notices_[i] = cd::archivedProductNotice(recordWords(i), id);
    } else {
        return false;
    }
    goApart(i, id);
    return true;
}

// Keeps the templates of the products the keys answered ([[product id, template id], ...]) for
// the login, for the read of their templates that follows.
void OdooCalls::ClaimRun::keepClaimedTemplates(Value templates) {
    if (templates.empty()) return;
    calls_._for_login(cd::CLAIMED_TEMPLATES, [] { return Value::array(); });
    calls_._edit_for_login(cd::CLAIMED_TEMPLATES, [&](Value& kept) {
        if (!kept.is_array()) kept = Value::array();
        for (Value& pair : templates) kept.push_back(std::move(pair));
    });
}

// A record made apart is answered with its id and what was found under its key.
void OdooCalls::ClaimRun::tellNotices() {
    for (const auto& [i, notice] : notices_)
        if (out_[i].is_number_integer()) out_[i] = Value{{"id", out_[i]}, {"notice", notice}};
}

// The save claims only the products its look-up by code did not find: those the server made
// now, or one a save beside this one made a moment ago (whose files stay beside this save's
// all the same). Their templates hold no file of this save's to replace.
// (Those of an earlier answer were noted with it: only those made since are.)
void OdooCalls::ClaimRun::noteFreshProducts() {
    if (model_ != PRODUCT_TABLE_NAME) return;
    Value ids = Value::array();
    for (std::size_t i = 0; i < count_; ++i)
        ids.push_back(answers_ && !notices_.count(i) ? Value() : out_[i].is_object() ? cd::member(out_[i], "id") : out_[i]);
    calls_._noteFreshProducts(valsList_, ids);
}

void OdooCalls::ClaimRun::goApart(std::size_t i, const Value& part) {
    rowKeys_[i] = withPart(rowKeys_[i], part);
    out_[i] = nullptr;
}

void OdooCalls::ClaimRun::setApartHeldKeys(const std::vector<std::size_t>& asked) {
    setApartHeldKeysOf(calls_, *rpc_, model_, asked, *sent_, tpl_.get(), rowKeys_, notices_, ahead_);
}

}  // namespace kestro_erp_odoo
