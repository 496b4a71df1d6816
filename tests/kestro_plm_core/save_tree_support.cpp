/*
 * Serves the save tree tests from memory, with a structure loaded through a simulated CAD and
 * lookups answered out of plain rows. A scene starts the Qt application, then FakeCad, then the
 * adapter, and loads the structure last. A lookup hands its domain to matching(), which keeps the
 * rows that satisfy it, and projected() cuts each of those down to the requested fields. Connector
 * and backend share the same product rows, so a row a test adds shows up in searches and in
 * property reads alike.
 */
#include "save_tree_support.h"


#include "common/pycompat.h"
#include "core_dialogs_support.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "vuvidevur/core/errors.h"

namespace kestro_plm_core::testing {

using common::Value;

QApplication& saveTreeApp() { return core_dialogs_test::coreDialogsApp(); }

Value defaultSaveHeader() {
    return Value::parse(R"([
        ["Icon", "INNER", "__preview_path"],
        ["Ex.P", "INNER", "_exclude_product_odoo"],
        ["Ex.B", "NODE", "_exclude_bom_odoo"],
        ["Keep B.", "INNER", "_keep_bom_odoo"],
        ["P.Name", "INNER", "__prop_component_name", {"mandatory": true}],
        ["P.Code", "INNER", "__prop_component_default_code", {"mandatory": true}],
        ["P.Qty", "NODE", "__prop_product_qty"],
        ["Cut Item", "INNER", "__propnoconf_CUTTED_COMP"],
        ["P.Id", "INNER", "_odooPPID"],
        ["BL.Id", "NODE", "_odoo_bom_line_ID"],
        ["Has 2D", "INNER", "has_drawing_file"],
        ["File Path", "INNER", "_fileName"]])");
}

namespace save_tree_support_detail {

// Reduces a value to comparable text. A non-empty array counts as its first element, so a relation
// held as [7, "Bolt"] compares equal to a plain 7.
std::string textOf(const Value& value) {
    if (value.is_array() && !value.empty()) return textOf(value[0]);
    return value.is_string() ? value.get<std::string>() : common::pycompat::str(value);
}

// Tests one [field, operator, value] leaf. A field the row lacks is compared as false, and both
// sides go through textOf, so 7 and "7" are equal.
bool leafHolds(const Value& row, const Value& leaf) {
    const std::string field = leaf[0].get<std::string>();
    const std::string op = leaf[1].get<std::string>();
    const Value mine = row.contains(field) ? row[field] : Value(false);
    if (op == "=") return textOf(mine) == textOf(leaf[2]);
    if (op == "in") {
        for (const auto& wanted : leaf[2])
            if (textOf(mine) == textOf(wanted)) return true;
        return false;
    }
    // An operator not handled here throws, so a new kind of search can't pass for one that found
    // nothing.
    throw std::invalid_argument("operator " + op);
}

// Evaluates the prefix expression starting at `pos`; moves `pos` past it.
bool evaluate(const Value& row, const Value& domain, std::size_t& pos) {
    const Value& item = domain[pos++];
    if (item == "|") {
        // Both operands are evaluated before they are combined. Short-circuiting would leave pos
        // inside the second operand, and its remains would be read as a further condition.
        const bool a = evaluate(row, domain, pos);
        const bool b = evaluate(row, domain, pos);
        return a || b;
    }
    if (item == "&") {
        const bool a = evaluate(row, domain, pos);
        const bool b = evaluate(row, domain, pos);
        return a && b;
    }
    return leafHolds(row, item);
}

// The id is included even when not asked for. Asking {"id": 5} for "name" gives {"id": 5, "name":
// false}.
Value projected(const Value& row, const Value& fields) {
    Value out = {{"id", row["id"]}};
    for (const auto& field : fields) {
        const std::string name = field.get<std::string>();
        // A record is active unless it says otherwise, as Odoo's are made.
        out[name] = row.contains(name) ? row[name] : Value(name == "active");
    }
    return out;
}

}  // namespace save_tree_support_detail

// Expressions left side by side at the top level are joined by "and": in ["|", A, B, C] the first
// pass consumes A and B, the second C, and both must hold. An empty domain matches every row. The
// pointers lead into rows, so they last only until that vector changes.
std::vector<const Value*> LookupBackend::matching(const std::vector<Value>& rows, const Value& domain) {
    std::vector<const Value*> found;
    for (const auto& row : rows) {
        std::size_t pos = 0;
        bool holds = true;
        while (pos < domain.size()) holds = save_tree_support_detail::evaluate(row, domain, pos) && holds;
        if (holds) found.push_back(&row);
    }
    return found;
}

Value LookupBackend::call(const std::string& operation, const Value& args, const Value&) {
    // Recorded ahead of the failure check, so a refused call is in requests too.
    requests.emplace_back(operation, args);
    if (operation == failOn) throw vuvidevur::core::ErpServerError("The server refused " + operation);
    const std::vector<Value>* table = nullptr;
    if (operation == "getProductsFromDomain") table = &products;
    if (operation == "getBomsFromDomain") table = &boms;
    if (operation == "getBomLinesFromDomain") table = &lines;
    if (!table) return FakeBackend::call(operation, args);
    Value answer = Value::array();
    for (const Value* row : matching(*table, args[0])) answer.push_back(save_tree_support_detail::projected(*row, args[1]));
    return answer;
}

// Returns an empty first half and, as the second, the fields of the first product row with that
// id, less the three keys filtered out below. An unknown id gives two empty objects.
std::pair<Value, Value> LookupConnector::getPropsFromOdoo(const Value&, const Value& productId) {
    for (const auto& row : backend_->products)
        if (row["id"] == productId) {
            Value values = Value::object();
            for (const auto& [key, value] : row.items())
                if (key != "id" && key != "product_tmpl_id" && key != "engineering_state") values[key] = value;
            return {Value::object(), values};
        }
    return {Value::object(), Value::object()};
}

SaveTreeScene::SaveTreeScene(const std::string& fixture) {
    saveTreeApp();
    cad = std::make_unique<FakecadScope>(Value::parse(fixtureText(fixture)));
    // FakecadScope has to exist by now, as it registers the "fakecadplm" integration named here.
    adapter = std::make_shared<cad::CadAdapter>("fakecadplm");
    structure = std::make_unique<model_object::Structure>(adapter, connector);
    structure->load("all");
}

// Lets go of the structure before the adapter and FakeCad it was read through. The configuration,
// the first member declared, outlives them all.
SaveTreeScene::~SaveTreeScene() {
    structure.reset();
    adapter.reset();
    cad.reset();
}

model_object::FileModelObject& SaveTreeScene::node(const std::string& relative) {
    // Objects are looked up by full path, so the relative name is first resolved against the
    // fixture's folder.
    model_object::FileModelObject** found = structure->_innerObjects.find(cad->path(relative));
    if (!found) throw std::out_of_range(relative);
    return **found;
}

// Each number picks a child one level further down: {1, 0} is the first child of the root's second
// child, and an empty list is the root itself.
model_object::RelationModelObject& SaveTreeScene::at(std::initializer_list<int> rows) {
    model_object::RelationModelObject* relation = structure->_root_relation.get();
    for (int row : rows) relation = relation->children().at(static_cast<std::size_t>(row)).get();
    return *relation;
}

}  // namespace kestro_plm_core::testing
