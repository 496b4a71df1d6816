#include "tessarix/com/dispatch.h"

namespace tessarix::com {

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
    auto en = collection.newEnum();
    std::vector<Variant> out;
    Variant v;
    while (en->next(v)) out.push_back(v);
    return out;
}

}  // namespace tessarix::com
