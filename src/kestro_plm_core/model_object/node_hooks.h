#pragma once
// The customer's hooks that receive a document node or an occurrence: the Python bindings
// install the caller that hands them over as Python objects; without it a C++ customer layer
// receives the node's text form in its place.
#include <functional>
#include <optional>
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

// The customer layer's hooks and values that the structure and the save form read, each looked
// up by name on the layer in force at every use, each with its default when the layer lacks it.
// What a hook raises reaches the caller.
namespace customer {

// The layer's attribute of that name as it is (a member of a layer of our own answers it as a
// call without arguments); none when the layer has no such member.
std::optional<common::Value> attribute(const std::string& name);
// The ERP values of an occurrence: the answer of the customer's relationOdooProps(relation,
// values), which may add, drop or change fields; `values` unchanged without it.
common::Value relationOdooProps(RelationModelObject& relation, common::Value values);
// The customer's phantom_bom attribute, handed to the CAD's structure read unchanged and never
// called; false without one (and for a member that is an operation).
common::Value phantom_bom();
// The ERP product fields an Upload writes on products the ERP has already; false without it.
common::Value update_product_on_save();
// The bill-of-materials policy for products whose bill the ERP has already; false without it.
common::Value update_bom_on_save();
// The update map of a product the ERP has already: the answer of the customer's
// before_update_product_to_odoo(node, update); `update` unchanged without it.
common::Value before_update_product_to_odoo(FileModelObject& node, common::Value update);

}  // namespace customer

}  // namespace kestro_plm_core::model_object
