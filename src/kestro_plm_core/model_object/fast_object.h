#pragma once
// Internal to the structure model: JSON objects built in one pass. An ordered JSON object
// looks its keys up one by one, so large objects are built with their keys known to be new
// and appended without a search.
#include <string>
#include <utility>

#include "common/value.h"

namespace kestro_plm_core::model_object::fast_object {

// Appends a key the caller knows the object does not hold yet.
inline void appendNew(common::Value& object, std::string key, common::Value value) {
    if (!object.is_object()) object = common::Value::object();
    object.get_ref<common::Value::object_t&>().emplace_back(std::move(key), std::move(value));
}

}  // namespace kestro_plm_core::model_object::fast_object
