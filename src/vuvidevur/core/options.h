#pragma once
// The backend options of an ERP configuration: what the configuration hands to the backend's
// constructor and the core never reads. Plain values (time-outs, field overrides, the
// in-memory ERP's seed data) live in `values`, a JSON object; callables and live objects (a
// provider of the current RPC connection, of the mapping template, of the work-space folder,
// a native-call handler) live as handles. A handle is shared by every copy of the options and
// compares by identity, as a callable in a dictionary does.
#include <any>
#include <map>
#include <memory>
#include <string>

#include "common/value.h"

namespace vuvidevur::core {

class BackendOptions {
public:
    BackendOptions() = default;
    // From a JSON object of plain values; TypeError "options must be a mapping" otherwise.
    explicit BackendOptions(common::Value values);

    const common::Value& values() const { return values_; }
    common::Value& values() { return values_; }

    // The plain value of an option, null when absent.
    const common::Value& value(const std::string& name) const;
    bool has_value(const std::string& name) const { return values_.contains(name); }
    void set_value(const std::string& name, common::Value value) { values_[name] = std::move(value); }

    // Handles: any object, typically a std::function.
    void set_handle(const std::string& name, std::any handle);
    bool has_handle(const std::string& name) const { return handles_.count(name) != 0; }
    // The handle as T, or nullptr when absent or of another type.
    template <class T>
    const T* handle(const std::string& name) const {
        auto it = handles_.find(name);
        return it == handles_.end() ? nullptr : std::any_cast<T>(it->second.get());
    }

    bool empty() const { return values_.empty() && handles_.empty(); }
    // Whether any plain value or handle of that name is set.
    bool contains(const std::string& name) const { return has_value(name) || has_handle(name); }

    friend bool operator==(const BackendOptions& a, const BackendOptions& b);

private:
    common::Value values_ = common::Value::object();
    std::map<std::string, std::shared_ptr<const std::any>> handles_;
};

}  // namespace vuvidevur::core
