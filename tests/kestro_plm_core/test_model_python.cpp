// The customer's hooks receive document nodes and occurrences as Python objects.
#include <gtest/gtest.h>
#include <pybind11/eval.h>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
#include "kestro_plm_core/model_object/node_hooks.h"
#include "kestro_plm_core/model_object/structure.h"
#include "model_support.h"
#include "python/pybind.h"

namespace kestro_plm_core::testing {
namespace {

namespace py = pybind11;
using common::Value;

const char* kCustomer = R"(
class Customer:
    def proposeProductCode(self, node, configuration, mode):
        return "%s|%s|%s|%s" % (node.cadObjectName, node.activeConfiguration, node.getCompCode(), mode)

    def relationOdooProps(self, relation, values):
        if relation.parent is not None:
            values["x_parent"] = relation.parent.innerFileNode.unique_id
            values["x_qty"] = relation.relation["RELQTY"] * 10
        return values
)";

TEST(ModelObjectsInPython, CustomerHooksReceiveNodesAndOccurrences) {
    GlobalConfiguration configuration;
    {
        python::GilGuard gil;
        py::dict scope;
        py::exec(kCustomer, scope);
        cad::GLOBAL_CONFIGURATION().setCustom(cad::pythonLayer(scope["Customer"]()));
    }
    Value bolt = propsTuple({{"odoo_product_code", "P-1"}}, {}, "M6", Value::array({"M6"}), "C:/w/bolt.fprt");
    bolt[2] = Value::array({Value::array({"RELQTY", 3})});
    auto adapter = std::make_shared<ScriptedAdapter>(Value::array(
        {propsTuple({}, {}, "", Value::array(), "C:/w/top.fasm", "", false, "3DA"),
         Value::array({Value::array({bolt, Value::array()})})}));
    model_object::Structure structure(adapter, nullptr);
    structure.load("all");
    model_object::FileModelObject& node = **structure._innerObjects.find("C:/w/bolt.fprt");
    EXPECT_EQ(node.proposeProductCode("", "unique"), std::optional<std::string>("IDocument|M6|P-1|unique"));
    const Value values = structure._root_relation->children()[0]->odooProps();
    EXPECT_EQ(values["x_parent"], "C:/w/top.fasm");
    EXPECT_EQ(values["x_qty"], 30);
    EXPECT_EQ(values["product_qty"], 3);
}

const char* kSettings = R"(
class Settings:
    phantom_bom = "phantom_as_normal"
    update_product_on_save = ["name", "description"]
    update_bom_on_save = "archive_and_create"

    def before_update_product_to_odoo(self, node, update):
        update["x_from"] = node.cadObjectName
        return update

class HooksAsOperations:
    def phantom_bom(self):
        return "called"
)";

// Each hook and value the customer's module may give is taken from the layer in force, by name,
// and without it the run goes on with its default: nothing updated, no phantom setting, the
// values and the update map as the client made them.
TEST(ModelObjectsInPython, CustomerHooksAndValuesWithTheirDefaults) {
    GlobalConfiguration configuration;
    const Value bolt = propsTuple({{"odoo_product_code", "P-1"}}, {}, "M6", Value::array({"M6"}), "C:/w/bolt.fprt");
    const Value values{{"product_qty", 1}};
    const Value update{{"name", "Bolt"}};
    namespace customer = model_object::customer;
    struct Case {
        const char* layer;  // a class of kSettings, or none for the empty layer
        Value phantom, updateProduct, updateBom, updated;
    };
    const Case cases[] = {
        {nullptr, false, false, false, update},
        {"Settings", "phantom_as_normal", Value::array({"name", "description"}), "archive_and_create",
         Value{{"name", "Bolt"}, {"x_from", "IDocument"}}},
        {"HooksAsOperations", false, false, false, update},
    };
    for (const auto& c : cases) {
        if (c.layer) {
            python::GilGuard gil;
            py::dict scope;
            py::exec(kSettings, scope);
            cad::GLOBAL_CONFIGURATION().setCustom(cad::pythonLayer(scope[c.layer]()));
        }
        const std::string name = c.layer ? c.layer : "no module";
        auto adapter = std::make_shared<ScriptedAdapter>(Value::array(
            {propsTuple({}, {}, "", Value::array(), "C:/w/top.fasm", "", false, "3DA"),
             Value::array({Value::array({bolt, Value::array()})})}));
        model_object::Structure structure(adapter, nullptr);
        structure.load("all");
        EXPECT_EQ(adapter->phantomAsked, c.phantom) << name << ": the structure read is given the customer's value";
        model_object::FileModelObject& node = **structure._innerObjects.find("C:/w/bolt.fprt");
        model_object::RelationModelObject& use = *structure._root_relation->children()[0];
        EXPECT_EQ(customer::phantom_bom(), c.phantom) << name << ": never called";
        EXPECT_EQ(customer::update_product_on_save(), c.updateProduct) << name;
        EXPECT_EQ(customer::update_bom_on_save(), c.updateBom) << name;
        EXPECT_EQ(customer::before_update_product_to_odoo(node, update), c.updated) << name;
        EXPECT_EQ(customer::relationOdooProps(use, values), values) << name << ": no relationOdooProps";
        EXPECT_FALSE(customer::attribute("no_such_value")) << name;
    }
}

}  // namespace
}  // namespace kestro_plm_core::testing
