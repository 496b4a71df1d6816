// The customer's hooks receive document nodes and occurrences as Python objects.
#include <gtest/gtest.h>
#include <pybind11/eval.h>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
#include "kestro_plm_core/model_object/model_object_py.h"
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

// The customer layer of the class "Customer" the source defines.
void useCustomer(const char* source) {
    python::GilGuard gil;
    py::dict scope;
    py::exec(source, scope);
    cad::GLOBAL_CONFIGURATION().setCustom(cad::pythonLayer(scope["Customer"]()));
}

// An assembly "top.fasm" with one line of three bolts "bolt.fprt" (configuration M6, product
// code P-1), read whole.
std::unique_ptr<model_object::Structure> assemblyOfOneBolt() {
    Value bolt = propsTuple({{"odoo_product_code", "P-1"}}, {}, "M6", Value::array({"M6"}), "C:/w/bolt.fprt");
    bolt[2] = Value::array({Value::array({"RELQTY", 3})});
    auto adapter = std::make_shared<ScriptedAdapter>(Value::array(
        {propsTuple({}, {}, "", Value::array(), "C:/w/top.fasm", "", false, "3DA"),
         Value::array({Value::array({bolt, Value::array()})})}));
    auto structure = std::make_unique<model_object::Structure>(adapter, nullptr);
    structure->load("all");
    return structure;
}

TEST(ModelObjectsInPython, CustomerHooksReceiveNodesAndOccurrences) {
    GlobalConfiguration configuration;
    useCustomer(kCustomer);
    auto structure = assemblyOfOneBolt();
    model_object::FileModelObject& node = **structure->_innerObjects.find("C:/w/bolt.fprt");
    EXPECT_EQ(node.proposeProductCode("", "unique"), std::optional<std::string>("IDocument|M6|P-1|unique"));
    const Value values = structure->_root_relation->children()[0]->odooProps();
    EXPECT_EQ(values["x_parent"], "C:/w/top.fasm");
    EXPECT_EQ(values["x_qty"], 30);
    EXPECT_EQ(values["product_qty"], 3);
}

// A customer's code sets a node's properties by name as the node does: written into the CAD
// unless it says otherwise, and with nothing given, nothing set but the write all the same.
TEST(ModelObjectsInPython, SettingANodesPropertiesWritesThemUnlessToldNot) {
    GlobalConfiguration configuration;
    Value bolt = propsTuple({{"odoo_product_code", "P-1"}}, {}, "M6", Value::array({"M6"}), "C:/w/bolt.fprt");
    auto adapter = std::make_shared<ScriptedAdapter>(Value(), std::set<std::string>{"setAllPropertyValueOnTarget"});
    model_object::FileModelObject node;
    node.setTemplateCadExtention(adapter, bolt);
    const auto writes = [&] {
        return std::count_if(adapter->calls.begin(), adapter->calls.end(),
                             [](const Value& call) { return call[0] == "setAllPropertyValueOnTarget"; });
    };
    python::GilGuard gil;
    const py::object inPython = model_object::nodeToPython(&node);
    inPython.attr("setCadProps")(py::dict(py::arg("x_note") = "a"));
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ((*node.getCadProps().find("x_note"))->value(), "a");
    inPython.attr("setCadProps")(py::dict(py::arg("x_note") = "b"), py::arg("write") = false);
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ((*node.getCadProps().find("x_note"))->value(), "b");
    inPython.attr("setCadProps")();
    EXPECT_EQ(writes(), 2);
}

const char* kSettings = R"(
class Customer:
    phantom_bom = "phantom_as_normal"
    update_product_on_save = ["name", "description"]
    update_bom_on_save = "archive_and_create"

    def before_update_product_to_odoo(self, node, update):
        update["x_from"] = node.cadObjectName
        return update
)";

const char* kHooksAsOperations = R"(
class Customer:
    def phantom_bom(self):
        return "called"
)";

// Each hook and value the customer's module may give is taken from the layer in force, by name,
// and without it the run goes on with its default: nothing updated, no phantom setting, the
// values and the update map as the client made them.
TEST(ModelObjectsInPython, CustomerHooksAndValuesWithTheirDefaults) {
    GlobalConfiguration configuration;
    const Value values{{"product_qty", 1}};
    const Value update{{"name", "Bolt"}};
    namespace customer = model_object::customer;
    struct Case {
        const char* name;
        const char* source;  // the customer's module, none for the empty layer
        Value phantom, updateProduct, updateBom, updated;
    };
    const Case cases[] = {
        {"no module", nullptr, false, false, false, update},
        {"values and a hook", kSettings, "phantom_as_normal", Value::array({"name", "description"}), "archive_and_create",
         Value{{"name", "Bolt"}, {"x_from", "IDocument"}}},
        {"phantom_bom as an operation", kHooksAsOperations, false, false, false, update},
    };
    for (const auto& c : cases) {
        if (c.source) useCustomer(c.source);
        auto structure = assemblyOfOneBolt();
        const auto& adapter = dynamic_cast<const ScriptedAdapter&>(*structure->_templateCadExtention);
        EXPECT_EQ(adapter.phantomAsked, c.phantom) << c.name << ": the structure read is given the customer's value";
        model_object::FileModelObject& node = **structure->_innerObjects.find("C:/w/bolt.fprt");
        model_object::RelationModelObject& use = *structure->_root_relation->children()[0];
        EXPECT_EQ(customer::phantom_bom(), c.phantom) << c.name << ": never called";
        EXPECT_EQ(customer::update_product_on_save(), c.updateProduct) << c.name;
        EXPECT_EQ(customer::update_bom_on_save(), c.updateBom) << c.name;
        EXPECT_EQ(customer::before_update_product_to_odoo(node, update), c.updated) << c.name;
        EXPECT_EQ(customer::relationOdooProps(use, values), values) << c.name << ": no relationOdooProps";
        EXPECT_FALSE(customer::attribute("no_such_value")) << c.name;
    }
}

// A customer's conversions of a bill-of-materials line: to the ERP it is given the line's
// property and answers an object holding the ERP's value; to the CAD it is given that value.
const char* kLineCustomer = R"(
def to_erp(prop):
    assert prop.name == "RELQTY" and prop.readOnly is False, prop
    prop.value = prop.value * 2
    return prop

def to_cad(value):
    return value / 2

class Customer:
    _relation_attributes = {"RELQTY": {"odoo": "product_qty", "odoo_call": to_erp, "cad_call": to_cad}}
)";

TEST(ModelObjectsInPython, ALinesConversionsTakeItsPropertyAndTheErpsValue) {
    GlobalConfiguration configuration;
    useCustomer(kLineCustomer);
    auto structure = assemblyOfOneBolt();
    model_object::RelationModelObject& line = *structure->_root_relation->children()[0];
    EXPECT_EQ(line.odooProps()["product_qty"], 6);
    line.setOdooProps(Value{{"product_qty", 10}});
    EXPECT_EQ((*line.relation().find("RELQTY"))->value(), 5.0);
    EXPECT_EQ(line.getOdooProp("product_qty"), 10.0);

    python::GilGuard gil;
    const py::object occurrence = model_object::relationToPython(&line);
    EXPECT_EQ(py::str(occurrence).cast<std::string>(), line.repr());
    EXPECT_EQ(py::repr(occurrence).cast<std::string>(), " " + line.repr());
    EXPECT_EQ(line.repr(), "[0] C:/w/bolt.fprt : C:/w/bolt.fprt nRel: 0");
}

}  // namespace
}  // namespace kestro_plm_core::testing
