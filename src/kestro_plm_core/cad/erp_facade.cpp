/*
 * Lets a caller run an operation of an ERP backend by its name, with arguments and answer as plain
 * values. callErpMethod walks a chain of name tests; the matching branch binds the arguments
 * through Arguments, turns them into core records, calls the backend and turns the result back
 * into a value. The helpers before it do the two directions of conversion, records to values first
 * and values to records after. What the backend throws is not caught here, and bad arguments raise
 * std::invalid_argument from Arguments or an error from the conversion.
 */
#include "kestro_plm_core/cad/erp_facade.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "common/pycompat.h"
#include "vuvidevur/core/contract.h"

namespace kestro_plm_core::cad {

namespace core = vuvidevur::core;
using common::Value;

namespace {

// ---- records to values ----

Value ref(const core::ErpRef& r) { return r.to_value(); }

template <class T>
Value optionalRef(const std::optional<T>& r) {
    // An absent reference becomes null, so the key it is stored under is still there for the
    // reader.
    return r ? ref(*r) : Value(nullptr);
}

Value refs(const std::vector<core::ErpRef>& list) {
    // Starts as an array, so that an empty list is answered as [] and not as null.
    Value out = Value::array();
    for (const auto& r : list) out.push_back(ref(r));
    return out;
}

// Writes the time the way Python's isoformat does, under the key "_isoformat" that tells it from
// ordinary text. No time zone is added.
Value isoformat(const std::optional<core::DateTime>& when) {
    if (!when) return nullptr;
    auto micros = std::chrono::time_point_cast<std::chrono::microseconds>(*when);
    // floor rather than a plain cast, so that the time of day is not negative before 1970: one
    // second before the epoch gives day -1 and 23:59:59, hence 1969-12-31T23:59:59.
    auto days = std::chrono::floor<std::chrono::days>(micros);
    std::chrono::year_month_day ymd{days};
    std::chrono::hh_mm_ss<std::chrono::microseconds> time{micros - days};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    std::string text = buffer;
    // The fraction is written only when it is not zero, padded to six digits: 250 microseconds
    // after 07:08:09 give 07:08:09.000250, and a whole second ends at 07:08:09.
    if (auto fraction = time.subseconds().count()) {
        std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(fraction));
        text += buffer;
    }
    return Value{{"_isoformat", text}};
}

Value row(const core::ResultRow& r) { return Value{{"ref", ref(r.ref)}, {"values", r.values}}; }

Value rows(const std::vector<core::ResultRow>& list) {
    Value out = Value::array();
    for (const auto& r : list) out.push_back(row(r));
    return out;
}

// Converts depth first, children before the node that holds them. A leaf gets an empty children
// array, so a reader can loop over it without a test.
Value tree(const core::TreeNode& node) {
    Value children = Value::array();
    for (const auto& child : node.children) children.push_back(tree(child));
    return Value{{"ref", ref(node.ref)}, {"values", node.values}, {"children", children}};
}

Value checkInItem(const core::CheckInItem& item) {
    // Starts as an object, so an item without choices has {} here, which toCheckInItem can loop
    // over when the item comes back.
    Value options = Value::object();
    for (const auto& [choice, label] : item.options) options[choice] = label;
    return Value{{"ref", ref(item.ref)},
                 {"file_name", item.file_name},
                 {"document_type", item.document_type},
                 {"is_root", item.is_root},
                 {"erp_write_date", isoformat(item.erp_write_date)},
                 {"tolerance", item.tolerance},
                 {"must_update_from_cad", item.must_update_from_cad},
                 {"message", item.message},
                 {"options", options},
                 {"payload", item.payload}};
}

Value checkInItems(const std::vector<core::CheckInItem>& items) {
    Value out = Value::array();
    for (const auto& item : items) out.push_back(checkInItem(item));
    return out;
}

Value checkOutItem(const core::CheckOutItem& item) {
    return Value{{"ref", ref(item.ref)},     {"file_name", item.file_name}, {"allowed", item.allowed},
                 {"stale", item.stale},      {"reason", item.reason},       {"payload", item.payload}};
}

Value checkOutItems(const std::vector<core::CheckOutItem>& items) {
    Value out = Value::array();
    for (const auto& item : items) out.push_back(checkOutItem(item));
    return out;
}

Value page(const core::ResultPage& p) {
    return Value{{"headers", p.headers}, {"rows", rows(p.rows)}, {"offset", p.offset}, {"total", p.total}};
}

// File contents travel as a binary value because their bytes need not form valid text.
Value binary(const std::string& bytes) {
    return Value::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// ---- values to records ----

core::ErpRef toRef(const Value& value) { return core::ErpRef::from_value(value); }

std::vector<core::ErpRef> toRefs(const Value& value) {
    std::vector<core::ErpRef> out;
    for (const auto& item : value) out.push_back(toRef(item));
    return out;
}

core::Names toNames(const Value& value) {
    core::Names out;
    // A lone string counts as a list of one: "name" gives the single name "name" rather than being
    // taken apart.
    if (value.is_string()) return {value.get<std::string>()};
    for (const auto& item : value) out.push_back(item.get<std::string>());
    return out;
}

// Where an operation wants text, another kind of value is written as Python's str would write it,
// so a code given as the number 12 is looked up as "12".
std::string text(const Value& value) {
    return value.is_string() ? value.get<std::string>() : common::pycompat::str(value);
}

// Accepts a plain string as the search text, or a map with "text", "values" or both. A key left
// out keeps the query's own default.
core::Query toQuery(const Value& value) {
    if (value.is_string()) return core::Query{value.get<std::string>()};
    core::Query query;
    if (value.contains("text")) query.text = text(value["text"]);
    if (value.contains("values")) query.values = value["values"];
    return query;
}

core::CheckInItem toCheckInItem(const Value& value) {
    // The reference is the one key that must be there, as at() throws without it; the keys below
    // fall back to a default when left out.
    core::CheckInItem item{toRef(value.at("ref"))};
    item.file_name = value.value("file_name", "");
    item.document_type = value.value("document_type", "");
    item.is_root = value.value("is_root", false);
    item.tolerance = value.value("tolerance", 10.0);
    item.must_update_from_cad = value.value("must_update_from_cad", false);
    item.message = value.value("message", "");
    if (value.contains("options")) {
        // A label may be of any kind and becomes text, while the choice stays the key.
        for (const auto& [choice, label] : value["options"].items()) item.options.insert_or_assign(choice, text(label));
    }
    if (value.contains("payload")) item.payload = value["payload"];
    return item;
}

core::CheckOutItem toCheckOutItem(const Value& value) {
    core::CheckOutItem item{toRef(value.at("ref"))};
    item.file_name = value.value("file_name", "");
    // An item that does not say it is allowed counts as not allowed.
    item.allowed = value.value("allowed", false);
    item.stale = value.value("stale", false);
    item.reason = value.value("reason", "");
    if (value.contains("payload")) item.payload = value["payload"];
    return item;
}

// Positional and named arguments of one call, by the operation's parameter names.
class Arguments {
public:
    Arguments(const std::string& operation, const Value& args, const Value& kwargs,
              std::vector<std::string> names)
        : operation_(operation), args_(args), kwargs_(kwargs), names_(std::move(names)) {
        // Too many positional arguments and unknown names are refused at once, before the backend
        // is touched. A missing argument shows only when get asks for it, since this class does
        // not know which parameters are optional.
        if (args_.size() > names_.size()) {
            throw std::invalid_argument(operation + "() takes " + std::to_string(names_.size()) +
                                        " arguments but " + std::to_string(args_.size()) + " were given");
        }
        for (const auto& [key, item] : kwargs_.items()) {
            if (std::find(names_.begin(), names_.end(), key) == names_.end()) {
                throw std::invalid_argument(operation + "() got an unexpected keyword argument " +
                                            common::pycompat::repr(key));
            }
        }
    }
    bool has(std::size_t i) const {
        // A position and a name are two ways to the same parameter. With the names code and
        // revision, the positional list ["P1"] and the named {"revision": 2}, index 0 is found in
        // the list and index 1 under its name.
        return i < args_.size() || (kwargs_.is_object() && kwargs_.contains(names_.at(i)));
    }
    const Value& get(std::size_t i) const {
        // The positional value is looked at first, so it wins over a named one for the same
        // parameter.
        if (i < args_.size()) return args_[i];
        if (kwargs_.is_object() && kwargs_.contains(names_.at(i))) return kwargs_[names_.at(i)];
        throw std::invalid_argument(operation_ + "() missing required argument: " +
                                    common::pycompat::repr(names_.at(i)));
    }
    // Answers a copy, because the fallback is usually a temporary that ends with the caller's
    // expression. It stands in only for an argument that was not given: a null that was given
    // comes back as null.
    Value get(std::size_t i, const Value& fallback) const { return has(i) ? get(i) : fallback; }

private:
    // These three are references, so what they refer to must outlive this object. In return, the
    // reference get answers points into the caller's values and stays valid after a temporary
    // Arguments is gone; the check_in loop relies on that.
    const std::string& operation_;
    const Value& args_;
    const Value& kwargs_;
    std::vector<std::string> names_;
};

}  // namespace

Value callErpMethod(core::ErpBackend& b, const std::string& name, const Value& args, const Value& kwargs) {
    // Copies with a settled kind: anything but an array means no positional arguments, and
    // anything but an object on the next line means no named ones. They live until the call ends,
    // which the references in Arguments need.
    const Value positional = args.is_array() ? args : Value::array();
    const Value named = kwargs.is_object() ? kwargs : Value::object();
    auto with = [&](std::vector<std::string> names) { return Arguments(name, positional, named, std::move(names)); };

    if (name == "native") {
        // On Odoo: native(model, method, *args, **kwargs); the ERP's own terms pass through.
        return b.native(positional, named);
    }
    // Operations without parameters, like this one, do not look at the arguments, so extra ones
    // raise no error.
    if (name == "is_connected") return b.is_connected();
    if (name == "server_info") {
        core::ServerInfo info = b.server_info();
        return Value{{"erp", info.erp},           {"version", info.version}, {"database", info.database},
                     {"user", info.user},         {"user_key", info.user_key},
                     {"instance_key", info.instance_key}};
    }
    if (name == "custom_settings") return b.custom_settings(text(with({"name"}).get(0, "settings")));
    if (name == "can_write_custom_settings") return b.can_write_custom_settings();
    if (name == "find_documents" || name == "find_products") {
        // The two searches share their parameters and differ only in the backend method. A
        // revision left out reaches the backend as null.
        auto a = with({"code", "revision"});
        auto found = name == "find_documents" ? b.find_documents(text(a.get(0)), a.get(1, nullptr))
                                              : b.find_products(text(a.get(0)), a.get(1, nullptr));
        return refs(found);
    }
    if (name == "read_document" || name == "read_product" || name == "read_translations") {
        auto a = with({"ref", "fields"});
        core::ErpRef r = toRef(a.get(0));
        // Fields left out become an empty list of names, and what that means is for the backend to
        // decide.
        core::Names fields = toNames(a.get(1, Value::array()));
        if (name == "read_document") return b.read_document(r, fields);
        if (name == "read_product") return b.read_product(r, fields);
        return b.read_translations(r, fields);
    }
    if (name == "related_documents") return refs(b.related_documents(toRef(with({"ref"}).get(0))));
    if (name == "next_document_name") return b.next_document_name(with({"hints"}).get(0, Value::object()));
    if (name == "document_can_be_saved") {
        Value out = Value::array();
        // One verdict is added for each check the backend returns, in its order; the key in it
        // tells which item it belongs to.
        for (const auto& check : b.document_can_be_saved(with({"items"}).get(0))) {
            out.push_back(Value{{"key", check.key}, {"can_save", check.can_save}, {"reason", check.reason}});
        }
        return out;
    }
    if (name == "is_document_revisable") return b.is_document_revisable(toRef(with({"ref"}).get(0)));
    if (name == "is_product_revisable") return b.is_product_revisable(toRef(with({"ref"}).get(0)));
    if (name == "latest_document_revisions") return b.latest_document_revisions(toNames(with({"codes"}).get(0)));
    if (name == "find_revisions") {
        auto a = with({"product_code", "document_code"});
        auto [products, documents] = b.find_revisions(text(a.get(0)), text(a.get(1)));
        // Answered as a list of two, products first, so the caller can unpack it by position.
        return Value::array({products, documents});
    }
    if (name == "create_product") return ref(b.create_product(with({"values"}).get(0)));
    if (name == "write_product" || name == "write_translations") {
        auto a = with({"ref", "values"});
        if (name == "write_product") {
            b.write_product(toRef(a.get(0)), a.get(1));
        } else {
            b.write_translations(toRef(a.get(0)), a.get(1));
        }
        // Operations that only act answer null, which tells the caller nothing beyond that no
        // exception was thrown.
        return nullptr;
    }
    if (name == "copy_product") return ref(b.copy_product(toRef(with({"ref"}).get(0))));
    if (name == "delete_product") {
        b.delete_product(toRef(with({"ref"}).get(0)));
        return nullptr;
    }
    if (name == "product_template") return ref(b.product_template(toRef(with({"ref"}).get(0))));
    if (name == "save") {
        core::SaveResult result = b.save(with({"structure"}).get(0));
        Value saved = Value::object();
        // The answer is keyed as the backend's result is, so the caller can match each saved node
        // to its own structure. A node may lack a document or a product and then has null in that
        // place.
        for (const auto& [key, node] : result.saved) {
            saved[key] = Value{{"document", optionalRef(node.document)},
                               {"product", optionalRef(node.product)},
                               {"action", node.action}};
        }
        return Value{{"saved", saved}};
    }
    if (name == "save_preview") {
        core::SavePreview preview = b.save_preview(with({"structure"}).get(0));
        Value boms = Value::object();
        // One bill of materials for each key. Its rows are built first and set in whole; the
        // references a preview may lack, such as the bom or a row's line, are written as null.
        for (const auto& [key, bom] : preview.boms) {
            Value bomRows = Value::array();
            for (const auto& r : bom.rows) {
                bomRows.push_back(Value{{"child_key", r.child_key},
                                        {"product", optionalRef(r.product)},
                                        {"document", optionalRef(r.document)},
                                        {"line", optionalRef(r.line)}});
            }
            boms[key] = Value{{"product", optionalRef(bom.product)}, {"document", optionalRef(bom.document)},
                              {"bom", optionalRef(bom.bom)},         {"bom_type", bom.bom_type},
                              {"rows", bomRows},                     {"lines_removed", refs(bom.lines_removed)},
                              {"bom_removed", bom.bom_removed}};
        }
        return Value{{"boms", boms}};
    }
    if (name == "next_product_code") {
        auto a = with({"prefix", "digits"});
        // Without arguments the backend is asked for prefix "PROD" and 5 digits.
        return b.next_product_code(text(a.get(0, "PROD")), a.get(1, 5).get<int>());
    }
    if (name == "analyse_check_in") {
        core::CheckInAnalysis analysis = b.analyse_check_in(toRef(with({"ref"}).get(0)));
        return Value{{"drawings", checkInItems(analysis.drawings)},
                     {"models", checkInItems(analysis.models)},
                     {"info", checkInItems(analysis.info)}};
    }
    if (name == "check_in") {
        std::vector<core::CheckInItem> items;
        // The whole list is converted before the backend is called, so a malformed item, one
        // without a ref for example, stops the operation before anything is checked in.
        for (const auto& item : with({"items"}).get(0)) items.push_back(toCheckInItem(item));
        b.check_in(items);
        return nullptr;
    }
    if (name == "check_out_state") {
        core::CheckOutState state = b.check_out_state(toRef(with({"ref"}).get(0)));
        return Value{{"status", state.status}, {"message", state.message}};
    }
    if (name == "request_check_out") {
        b.request_check_out(toRef(with({"ref"}).get(0)));
        return nullptr;
    }
    if (name == "analyse_check_out") {
        return Value{{"items", checkOutItems(b.analyse_check_out(toRef(with({"ref"}).get(0))).items)}};
    }
    if (name == "check_out") {
        auto a = with({"items", "force"});
        std::vector<core::CheckOutItem> items;
        for (const auto& item : a.get(0)) items.push_back(toCheckOutItem(item));
        // The flag follows Python truth, so 1 or a non-empty string forces as well as true does.
        // Left out, it is false.
        return checkOutItems(b.check_out(items, common::pycompat::truthy(a.get(1, false))));
    }
    if (name == "download") {
        auto a = with({"ref", "workspace", "force_root"});
        auto path = b.download(toRef(a.get(0)), text(a.get(1)), common::pycompat::truthy(a.get(2, false)));
        // The backend may answer no path, and the caller then gets null instead of an empty
        // string.
        return path ? Value(path->string()) : Value(nullptr);
    }
    if (name == "attach_file") {
        auto a = with({"owner", "path", "replace"});
        return ref(b.attach_file(toRef(a.get(0)), text(a.get(1)), common::pycompat::truthy(a.get(2, false))));
    }
    if (name == "search") {
        auto a = with({"kind", "query", "offset", "limit", "columns"});
        std::optional<core::Names> columns;
        // Columns left out and columns given as null both mean no choice was made, and the
        // optional stays empty; an empty list is a choice and is passed on as such. has comes
        // first because get throws for a missing argument.
        if (a.has(4) && !a.get(4).is_null()) columns = toNames(a.get(4));
        // An empty text, offset 0 and a limit of 40 are the defaults, so a search for a kind alone
        // asks for the first 40 rows.
        return page(b.search(text(a.get(0)), toQuery(a.get(1, "")), a.get(2, 0).get<std::int64_t>(),
                             a.get(3, 40).get<std::int64_t>(), columns));
    }
    if (name == "my_checkouts") {
        auto a = with({"offset", "limit"});
        return page(b.my_checkouts(a.get(0, 0).get<std::int64_t>(), a.get(1, 40).get<std::int64_t>()));
    }
    if (name == "previews") {
        Value out = Value::array();
        for (const auto& p : b.previews(toRefs(with({"refs"}).get(0)))) {
            out.push_back(Value{{"ref", ref(p.ref)}, {"html", p.html}, {"image", binary(p.image)}, {"tooltip", p.tooltip}});
        }
        return out;
    }
    if (name == "structure") {
        auto a = with({"ref", "direction"});
        // The direction is "down" unless the caller names another.
        return tree(b.structure(toRef(a.get(0)), text(a.get(1, "down"))));
    }
    if (name == "printouts") {
        Value out = Value::array();
        for (const auto& bytes : b.printouts(toRefs(with({"refs"}).get(0)))) out.push_back(binary(bytes));
        return out;
    }
    if (name == "activities") {
        auto a = with({"query"});
        std::optional<core::Query> query;
        // As with the columns of a search, null and a missing query are the same and leave the
        // choice to the backend.
        if (a.has(0) && !a.get(0).is_null()) query = toQuery(a.get(0));
        core::Table table = b.activities(query);
        return Value{{"headers", table.headers}, {"rows", rows(table.rows)}};
    }
    if (name == "run_activity_action") {
        auto a = with({"activity", "action"});
        b.run_activity_action(toRef(a.get(0)), text(a.get(1)));
        return nullptr;
    }
    if (name == "post_note") {
        auto a = with({"ref", "text"});
        b.post_note(toRef(a.get(0)), text(a.get(1)));
        return nullptr;
    }
    if (name == "find_boms") return refs(b.find_boms(toRef(with({"product"}).get(0))));
    if (name == "bom_lines") return rows(b.bom_lines(toRef(with({"bom"}).get(0))));
    if (name == "create_bom") {
        auto a = with({"product", "values"});
        return ref(b.create_bom(toRef(a.get(0)), a.get(1)));
    }
    if (name == "create_bom_line") {
        auto a = with({"bom", "values"});
        return ref(b.create_bom_line(toRef(a.get(0)), a.get(1)));
    }
    if (name == "delete_bom" || name == "archive_bom") {
        // Bound and converted once for both operations, which differ only in the method called
        // below.
        core::ErpRef bom = toRef(with({"bom"}).get(0));
        if (name == "delete_bom") {
            b.delete_bom(bom);
        } else {
            b.archive_bom(bom);
        }
        return nullptr;
    }
    if (name == "bom_line_fields") return b.bom_line_fields();
    if (name == "product_fields") {
        Value out = Value::array();
        for (const auto& f : b.product_fields()) {
            out.push_back(Value{{"name", f.name},         {"label", f.label},       {"type", f.type},
                                {"relation", f.relation}, {"readonly", f.readonly}, {"required", f.required},
                                {"translatable", f.translatable}});
        }
        return out;
    }
    if (name == "languages") {
        Value out = Value::array();
        // Built as an explicit array, since a bare pair in braces could be read as a key with its
        // value, the way the objects here are written.
        for (const auto& [code, label] : b.languages()) out.push_back(Value::array({code, label}));
        return out;
    }
    if (name == "document_for_configuration") {
        auto found = b.document_for_configuration(text(with({"api_id"}).get(0)));
        // Nothing found is an ordinary answer, null, and not an error.
        if (!found) return nullptr;
        return Value{{"ref", ref(found->ref)}, {"file_name", found->file_name}};
    }
    // Reached when no branch above matched, as each of them returns. An operation added to the
    // backend stays unknown to callers by name until it has a branch here.
    throw std::invalid_argument("erp has no " + common::pycompat::repr(name));
}

}  // namespace kestro_plm_core::cad
