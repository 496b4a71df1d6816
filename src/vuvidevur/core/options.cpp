/*
 * Holds a backend's plain options in a JSON object and its live handles behind shared pointers.
 */
#include "vuvidevur/core/options.h"

#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/types.h"

namespace vuvidevur::core {

BackendOptions::BackendOptions(common::Value values) : values_(std::move(values)) {
    if (values_.is_null()) values_ = common::Value::object();
    if (!values_.is_object()) throw TypeError("options must be a mapping");
}

const common::Value& BackendOptions::value(const std::string& name) const {
    // One static null serves every absent option, so the returned reference does not dangle.
    static const common::Value null;
    auto it = values_.find(name);
    return it == values_.end() ? null : *it;
}

void BackendOptions::set_handle(const std::string& name, std::any handle) {
    // A fresh pointer is stored, so copies made earlier keep their old handle.
    handles_[name] = std::make_shared<const std::any>(std::move(handle));
}

bool operator==(const BackendOptions& a, const BackendOptions& b) {
    return values_equal(a.values_, b.values_) && a.handles_ == b.handles_;
}

}  // namespace vuvidevur::core
