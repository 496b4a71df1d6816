// The customer's hooks receive document nodes and occurrences as Python objects.
#include <gtest/gtest.h>
#include <pybind11/eval.h>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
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

}  // namespace
}  // namespace kestro_plm_core::testing
