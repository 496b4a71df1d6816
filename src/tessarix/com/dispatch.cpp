#include "tessarix/com/dispatch.h"

#include <algorithm>

namespace tessarix::com {

void Enumerator::drain(std::vector<Variant>& out) {
    Variant v;
    while (next(v)) out.push_back(std::move(v));
}

Variant Dispatch::get(std::string_view name, const std::vector<Variant>& args) {
    return invoke(idOfName(name), DISPATCH_PROPERTYGET, args);
}

void Dispatch::put(std::string_view name, const Variant& value, const std::vector<Variant>& args) {
    std::vector<Variant> all = args;
    all.push_back(value);
    invoke(idOfName(name), DISPATCH_PROPERTYPUT, all);
}

void Dispatch::putRef(std::string_view name, const Variant& value) {
    invoke(idOfName(name), DISPATCH_PROPERTYPUTREF, {value});
}

Variant Dispatch::call(std::string_view name, const std::vector<Variant>& args) {
    return invoke(idOfName(name), DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
}

DispatchPtr Dispatch::object(std::string_view name, const std::vector<Variant>& args) {
    return call(name, args).toDispatch();
}

MethodDesc Dispatch::methodDescription(std::string_view) { throw ComError(E_NOTIMPL); }

std::vector<Variant> invokeDescribed(Dispatch& target, const MethodDesc& description, const std::vector<Variant>& args) {
    std::vector<Variant> passed;
    passed.reserve(std::max(args.size(), description.params.size()));
    std::vector<std::size_t> outs;
    for (std::size_t i = 0; i < description.params.size(); ++i) {
        const ParamDesc& param = description.params[i];
        const VarType held = static_cast<VarType>(param.type & ~VT_BYREF);
        if (param.out) outs.push_back(i);
        if (i >= args.size() || args[i].isMissing()) {
            passed.push_back(param.out ? Variant::byRef(held) : Variant::missing());
        } else if (args[i].isByRef()) {
            passed.push_back(args[i]);
        } else if (param.type & VT_BYREF) {
            passed.push_back(Variant::byRef(held, args[i]));
        } else {
            passed.push_back(args[i].changeType(held));
        }
    }
    for (std::size_t i = description.params.size(); i < args.size(); ++i) passed.push_back(args[i]);
    const Variant result = target.invoke(description.id, description.invokeKind, passed);
    std::vector<Variant> answer;
    if (description.result != VT_EMPTY) answer.push_back(result);
    for (const std::size_t i : outs) answer.push_back(passed[i].deref());
    return answer;
}

bool sameObject(const DispatchPtr& a, const DispatchPtr& b) {
    if (!a || !b) return !a && !b;
    return a->identity() == b->identity();
}

std::string describe(const DispatchPtr& object) {
    if (!object) return "None";
    const std::string name = object->typeName();
    return "<COMObject " + (name.empty() ? std::string("<unknown>") : name) + ">";
}

std::int32_t count(Dispatch& collection) {
    return static_cast<std::int32_t>(collection.call("Count").toInt());
}

Variant item(Dispatch& collection, const Variant& key) { return collection.call("Item", {key}); }

std::vector<Variant> items(Dispatch& collection) {
    const std::int32_t n = count(collection);
    std::vector<Variant> out;
    out.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (std::int32_t i = 1; i <= n; ++i) out.push_back(item(collection, i));
    return out;
}

std::vector<Variant> enumerate(Dispatch& collection) {
    std::vector<Variant> out;
    collection.newEnum()->drain(out);
    return out;
}

}  // namespace tessarix::com
