#pragma once
// The customer's hooks that receive a document node or an occurrence: the Python bindings
// install the caller that hands them over as Python objects; without it a C++ customer layer
// receives the node's text form in its place.
#include <functional>
#include <string>
#include <vector>

#include "common/value.h"

namespace kestro_plm_core::model_object {

class FileModelObject;
class RelationModelObject;

// Calls the customer layer's member `name` with the object first, then `args`; answers its
// result. What the member raises reaches the caller.
using NodeHookCaller = std::function<common::Value(const std::string& name, FileModelObject& node,
                                                   const std::vector<common::Value>& args)>;
using RelationHookCaller = std::function<common::Value(const std::string& name, RelationModelObject& relation,
                                                       const std::vector<common::Value>& args)>;
void setNodeHookCaller(NodeHookCaller caller);
void setRelationHookCaller(RelationHookCaller caller);

// Whether the customer layer in force has a callable member of that name.
bool hasCustomerHook(const std::string& name);
common::Value callNodeHook(const std::string& name, FileModelObject& node, const std::vector<common::Value>& args);
common::Value callRelationHook(const std::string& name, RelationModelObject& relation,
                               const std::vector<common::Value>& args);

}  // namespace kestro_plm_core::model_object
