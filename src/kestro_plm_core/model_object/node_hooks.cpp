#include "kestro_plm_core/model_object/node_hooks.h"

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"

namespace kestro_plm_core::model_object {

namespace node_hooks_detail {

NodeHookCaller& nodeCaller() {
    static NodeHookCaller caller;
    return caller;
}

RelationHookCaller& relationCaller() {
    static RelationHookCaller caller;
    return caller;
}

common::Value callPlain(const std::string& name, const std::string& text, const std::vector<common::Value>& args) {
    std::vector<common::Value> all{text};
    all.insert(all.end(), args.begin(), args.end());
    return cad::GLOBAL_CONFIGURATION()._configTCustom()->callMember(name, all);
}

}  // namespace node_hooks_detail

void setNodeHookCaller(NodeHookCaller caller) { node_hooks_detail::nodeCaller() = std::move(caller); }
void setRelationHookCaller(RelationHookCaller caller) { node_hooks_detail::relationCaller() = std::move(caller); }

bool hasCustomerHook(const std::string& name) {
    const auto& layer = cad::GLOBAL_CONFIGURATION()._configTCustom();
    return layer && layer->hasMember(name) && layer->isCallable(name);
}

common::Value callNodeHook(const std::string& name, FileModelObject& node, const std::vector<common::Value>& args) {
    if (auto& caller = node_hooks_detail::nodeCaller()) return caller(name, node, args);
    return node_hooks_detail::callPlain(name, node.repr(), args);
}

common::Value callRelationHook(const std::string& name, RelationModelObject& relation,
                               const std::vector<common::Value>& args) {
    if (auto& caller = node_hooks_detail::relationCaller()) return caller(name, relation, args);
    return node_hooks_detail::callPlain(name, relation.repr(), args);
}

}  // namespace kestro_plm_core::model_object
