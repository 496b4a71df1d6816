/*
 * Routes questions and calls to the customer layer in force, read afresh from the global
 * configuration at each use. Hooks that take a node or an occurrence go through a process-wide
 * caller when one is installed, otherwise straight to the layer with the object's repr() text as
 * first argument. The customer functions sit on top: they look for the member first and fall back
 * to a default. The two call functions make no such test, so hasCustomerHook has to come before
 * them.
 */
#include "kestro_plm_core/model_object/node_hooks.h"

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer_py.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "python/pybind.h"

namespace kestro_plm_core::model_object {

namespace {

// Built at first use, so a setter that runs during static initialization elsewhere still finds it
// constructed.
NodeHookCaller& nodeCaller() {
    static NodeHookCaller caller;
    return caller;
}

RelationHookCaller& relationCaller() {
    static RelationHookCaller caller;
    return caller;
}

// Dereferences the layer untested: the caller must know that one is in force. With text "N" and
// args {5} the member receives ("N", 5).
common::Value callPlain(const std::string& name, const std::string& text, const std::vector<common::Value>& args) {
    std::vector<common::Value> all{text};
    all.insert(all.end(), args.begin(), args.end());
    return cad::GLOBAL_CONFIGURATION()._configTCustom()->callMember(name, all);
}

}  // namespace

void setNodeHookCaller(NodeHookCaller caller) { nodeCaller() = std::move(caller); }
void setRelationHookCaller(RelationHookCaller caller) { relationCaller() = std::move(caller); }

// A plain attribute of that name counts as no hook, so callers keep their default instead of
// calling a value.
bool hasCustomerHook(const std::string& name) {
    const auto& layer = cad::GLOBAL_CONFIGURATION()._configTCustom();
    return layer && layer->hasMember(name) && layer->isCallable(name);
}

common::Value callNodeHook(const std::string& name, FileModelObject& node, const std::vector<common::Value>& args) {
    // An empty std::function tests false, so installing an empty caller brings the text form back.
    if (auto& caller = nodeCaller()) return caller(name, node, args);
    return callPlain(name, node.repr(), args);
}

common::Value callRelationHook(const std::string& name, RelationModelObject& relation,
                               const std::vector<common::Value>& args) {
    if (auto& caller = relationCaller()) return caller(name, relation, args);
    return callPlain(name, relation.repr(), args);
}

namespace customer {

std::optional<common::Value> attribute(const std::string& name) {
    const auto& layer = cad::GLOBAL_CONFIGURATION()._configTCustom();
    if (!layer || !layer->hasMember(name)) return std::nullopt;
    {
        // The lock covers only this block: the Python object, declared after the guard, is
        // released before the lock is, and the call below runs without this guard.
        python::GilGuard gil;
        pybind11::object self = cad::layerObject(*layer);
        if (!self.is_none()) return python::guarded([&] { return python::fromPython(self.attr(name.c_str())); });
    }
    // A layer of our own answers its attributes as calls without arguments.
    return layer->callMember(name, {});
}

common::Value relationOdooProps(RelationModelObject& relation, common::Value values) {
    // Tested before the move, so that without a hook `values` goes back intact.
    if (!hasCustomerHook("relationOdooProps")) return values;
    return callRelationHook("relationOdooProps", relation, {std::move(values)});
}

common::Value phantom_bom() {
    // A value, read as it is: calling it would fail on a module's plain attribute.
    const auto& layer = cad::GLOBAL_CONFIGURATION()._configTCustom();
    if (!layer || !layer->hasMember("phantom_bom") || layer->isCallable("phantom_bom")) return false;
    return attribute("phantom_bom").value_or(false);
}

// The default replaces a missing member only: one that is there and answers null stays null.
common::Value update_product_on_save() { return attribute("update_product_on_save").value_or(false); }

common::Value update_bom_on_save() { return attribute("update_bom_on_save").value_or(false); }

common::Value before_update_product_to_odoo(FileModelObject& node, common::Value update) {
    if (!hasCustomerHook("before_update_product_to_odoo")) return update;
    return callNodeHook("before_update_product_to_odoo", node, {std::move(update)});
}

}  // namespace customer

}  // namespace kestro_plm_core::model_object
