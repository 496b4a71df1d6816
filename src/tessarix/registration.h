#pragma once
// What the integrations' tables of members by name share: the readings of a bound argument
// their operations use, and the adapters from a body taking the integration's own class to the
// table's routines and properties.
#include <functional>
#include <string>
#include <utility>

#include "common/value.h"
#include "tessarix/operation.h"

namespace tessarix::registration {

// The argument's CAD object; null for a JSON value.
inline CadObject obj(const Any& a) { return a.isObject() ? a.object() : nullptr; }
// The argument's text; empty for an object or any other value.
inline std::string str(const Any& a) {
    if (a.isObject() || !a.value().is_string()) return {};
    return a.value().get<std::string>();
}
// Python's truth of the argument.
inline bool yes(const Any& a) { return a.truthy(); }
// An object as the answer; false for none.
inline Any of(CadObject o) { return o ? Any(std::move(o)) : Any(common::Value(false)); }
inline Any none() { return Any(common::Value()); }

// A routine whose body takes the integration as its own class `I`.
template <class I>
RoutineFn routine(std::function<Any(I&, const CallArgs&)> body) {
    return [body](TemplateIntegration& s, const CallArgs& a) { return body(static_cast<I&>(s), a); };
}
// A property whose body takes the integration as its own class `I`.
template <class I>
PropertyFn property(std::function<Any(I&)> body) {
    return [body](TemplateIntegration& s) { return body(static_cast<I&>(s)); };
}

}  // namespace tessarix::registration
