// The Python bindings of the document model: module "kestro_plm_core_model" with
// FileModelProp, FileModelObject and RelationModelObject, and the converters the customer
// hooks use to hand nodes and occurrences to Python.
#include "kestro_plm_core/model_object/model_object_py.h"

#include <pybind11/stl.h>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/node_hooks.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "python/pybind.h"

namespace py = pybind11;

namespace kestro_plm_core::model_object {

namespace {

// Keeps the order of the pair, so getOdooProps reaches Python as a tuple of document values, then
// product values.
py::object pairToPython(const std::pair<Value, Value>& pair) {
    return py::make_tuple(python::toPython(pair.first), python::toPython(pair.second));
}

// Builds a new dict on each call. Adding or replacing keys in it from Python does not reach the
// node; that takes setCadProps.
py::dict propsToPython(PropMap& props) {
    py::dict out;
    for (auto& [name, record] : props) out[py::str(name)] = python::toPython(record->value());
    return out;
}

// Builds the module on the first call and returns the same one afterwards. The GIL must be held,
// since this creates Python objects. The pointer is set only after defineModule returns, so a
// failed build is tried again on the next call.
py::module_& module() {
    static py::module_* made = nullptr;
    if (made) return *made;
    // Allocated on the heap and not deleted, so no static destructor releases a Python object
    // after the interpreter has shut down.
    made = new py::module_(python::defineModule("kestro_plm_core_model", [](py::module_& m) {
        using Node = FileModelObject;
        using Relation = RelationModelObject;
        // The nodelete holder leaves ownership in C++: dropping the Python object does not destroy
        // the node, and holding it does not keep the node alive. A script must not use it after
        // the C++ owner has gone. With no init bound, Python cannot create nodes itself.
        py::class_<Node, std::unique_ptr<Node, py::nodelete>>(m, "FileModelObject")
            .def_property_readonly("fileName", &Node::fileName)
            .def_property_readonly("activeConfiguration", &Node::activeConfiguration)
            .def_property_readonly("availableConfiguration",
                                   [](const Node& node) { return node.availableConfiguration(); })
            .def_property_readonly("defaultConfiguration", &Node::defaultConfiguration)
            .def_property_readonly("isLocal", &Node::isLocal)
            .def_property("isAbstract", &Node::isAbstract, &Node::setAbstract)
            .def_property_readonly("isLayout", &Node::isLayout)
            .def_property_readonly("cadObjectName", &Node::cadObjectName)
            .def_property_readonly("unique_id", &Node::unique_id)
            .def_property_readonly("unique_cad_id", &Node::unique_cad_id)
            .def_property_readonly("cadClassReferenceType", &Node::cadClassReferenceType)
            .def_readonly("_docType", &Node::_docType)
            .def_readonly("_isCutted", &Node::_isCutted)
            .def_property_readonly("_odooPPID", [](const Node& node) { return python::toPython(node._odooPPID()); })
            .def_property_readonly("_odooPTID", [](const Node& node) { return python::toPython(node._odooPTID()); })
            .def("getCadProps", [](Node& node, const std::string& configuration) {
                return propsToPython(node.getCadProps(configuration));
            }, py::arg("configuration") = "")
            .def("getOdooProps", [](Node& node, const std::string& configuration, bool generateMissingItems) {
                return pairToPython(node.getOdooProps(configuration, generateMissingItems));
            }, py::arg("configuration") = "", py::arg("generateMissingItems") = false)
            .def("getComponentProp", [](Node& node, const std::string& field, const std::string& configuration,
                                        bool force_get) {
                return python::toPython(node.getComponentProp(field, configuration, force_get));
            }, py::arg("field"), py::arg("configuration") = "", py::arg("force_get") = false)
            .def("getDocumentProp", [](Node& node, const std::string& field, bool force_get) {
                return python::toPython(node.getDocumentProp(field, force_get));
            }, py::arg("field"), py::arg("force_get") = false)
            .def("getDocCode", [](Node& node) { return python::toPython(node.getDocCode()); })
            .def("getDocRev", [](Node& node) { return python::toPython(node.getDocRev()); })
            .def("getCompCode", [](Node& node) { return python::toPython(node.getCompCode()); })
            .def("getCompRev", [](Node& node) { return python::toPython(node.getCompRev()); })
            .def("getCompDes", [](Node& node) { return python::toPython(node.getCompDes()); })
            .def("setCadProps", [](Node& node, py::handle props, const std::string& configuration, bool write) {
                // None becomes an empty object, so a call without props changes no value but, as
                // write defaults to true here, still writes the current store to the CAD.
                node.setCadProps(props.is_none() ? Value::object() : python::fromPython(props), configuration, write);
            }, py::arg("props") = py::none(), py::arg("configuration") = "", py::arg("write") = true)
            .def("setOdooProps", [](Node& node, py::handle documentValues, py::handle productValues,
                                    const std::string& configuration) {
                // Each half may be None on its own and is then passed as an empty object, so a
                // script can give product values alone by keyword.
                node.setOdooProps(documentValues.is_none() ? Value::object() : python::fromPython(documentValues),
                                  productValues.is_none() ? Value::object() : python::fromPython(productValues),
                                  configuration);
            }, py::arg("odooDocProps") = py::none(), py::arg("odooCompProps") = py::none(),
               py::arg("configuration") = "")
            .def("__repr__", &Node::repr)
            .def("__str__", &Node::repr);
        // The same ownership rule as for nodes: Python gets a view of an occurrence that C++ owns.
        py::class_<Relation, std::unique_ptr<Relation, py::nodelete>>(m, "RelationModelObject")
            .def_property_readonly("configuration", &Relation::configuration)
            .def_property_readonly("innerFileNode", [](Relation& relation) { return nodeToPython(relation.innerFileNode()); })
            .def_property_readonly("parent", [](Relation& relation) { return relationToPython(relation.parent()); })
            .def_property_readonly("children", [](Relation& relation) {
                // A fresh list for each access, so appending to it in Python does not add a child.
                // The entries are plain references, and the smart pointers in the relation remain
                // the owners.
                py::list out;
                for (const auto& child : relation.children()) out.append(relationToPython(child.get()));
                return out;
            })
            .def_property_readonly("relation", [](Relation& relation) { return propsToPython(relation.relation()); })
            .def_property_readonly("odooProps", [](Relation& relation) { return python::toPython(relation.odooProps()); })
            .def("getOdooProp", [](Relation& relation, const std::string& field) {
                // pybind11 would turn std::out_of_range into an IndexError. Translating it here
                // gives scripts the KeyError they expect from a lookup by name.
                try {
                    return python::toPython(relation.getOdooProp(field));
                } catch (const std::out_of_range&) {
                    throw py::key_error(field);
                }
            })
            .def("bomLineExcluded", &Relation::bomLineExcluded)
            .def_property_readonly("_odoo_bom_ID", [](Relation& r) { return python::toPython(r._odoo_bom_ID); })
            .def_property_readonly("_odoo_bom_line_ID", [](Relation& r) { return python::toPython(r._odoo_bom_line_ID); })
            // The text form, and the debug form with a blank before it.
            .def("__str__", &Relation::repr)
            .def("__repr__", [](const Relation& relation) {
                // The blank is added only when the relation has an inner file node; without one
                // both forms are the same.
                return relation.innerFileNode() ? " " + relation.repr() : relation.repr();
            });
    }));
    return *made;
}

// Calls the Python customer layer's member with the object first; a layer that is no Python
// layer gets the object's text form.
template <class T>
Value callWithObject(const std::string& name, T& object, py::object pyObject, const std::vector<Value>& args) {
    // The layer is looked up on each call, so the hook follows whatever the configuration returns
    // at that moment.
    const auto& layer = cad::GLOBAL_CONFIGURATION()._configTCustom();
    python::GilGuard gil;
    py::object self = cad::layerObject(*layer);
    // This branch passes the text form in the first place and then the arguments in their order,
    // so hooks of both kinds see the object at the same position.
    if (self.is_none()) {
        std::vector<Value> all{object.repr()};
        all.insert(all.end(), args.begin(), args.end());
        return layer->callMember(name, all);
    }
    return python::guarded([&] {
        // One slot more than there are arguments: with two arguments a and b the call becomes
        // member(object, a, b).
        py::tuple pyArgs(args.size() + 1);
        pyArgs[0] = pyObject;
        for (std::size_t i = 0; i < args.size(); ++i) pyArgs[i + 1] = python::toPython(args[i]);
        // The result is converted to a Value while the GIL is still held, so no Python reference
        // leaves this function.
        return python::fromPython(self.attr(name.c_str())(*pyArgs));
    });
}

}  // namespace

py::object nodeToPython(FileModelObject* node) {
    // A null node becomes None, so Python callers can test for it in the usual way.
    if (!node) return py::none();
    // The class must be registered before the cast, or pybind11 fails with an unregistered type.
    // Calling module() first makes that hold even if no script has imported the module.
    module();
    // The reference policy takes no ownership, matching the nodelete holder. While a wrapper for
    // this node is alive, pybind11 hands out that same one again.
    return py::cast(node, py::return_value_policy::reference);
}

py::object relationToPython(RelationModelObject* relation) {
    if (!relation) return py::none();
    // Builds the module for relations as well, because an occurrence may be the first object
    // handed to Python.
    module();
    return py::cast(relation, py::return_value_policy::reference);
}

// Installs the converters; cheap (Python is touched only when a hook is called).
void installModelObjectBindings() {
    // This converter takes no GIL itself, so its caller must already hold it.
    cad::setNodeToPython([](cad::FileNode* node) { return nodeToPython(node); });
    setNodeHookCaller([](const std::string& name, FileModelObject& node, const std::vector<Value>& args) {
        // Needed although callWithObject takes the GIL too: nodeToPython runs while the arguments
        // are being prepared, before that inner guard exists. Declared first, it is also released
        // last, after the temporary Python object is gone.
        python::GilGuard gil;
        return callWithObject(name, node, nodeToPython(&node), args);
    });
    setRelationHookCaller([](const std::string& name, RelationModelObject& relation, const std::vector<Value>& args) {
        // The same order as for nodes: the lock comes before relationToPython creates its object.
        python::GilGuard gil;
        return callWithObject(name, relation, relationToPython(&relation), args);
    });
}

}  // namespace kestro_plm_core::model_object
