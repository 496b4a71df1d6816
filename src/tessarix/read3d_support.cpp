#include "tessarix/read3d_support.h"

#include "tessarix/errors.h"

namespace tessarix::read3d {

namespace {
constexpr com::InvokeFlags GET = com::DISPATCH_METHOD | com::DISPATCH_PROPERTYGET;
}

com::Variant Com::operator()(const CadObject& obj, const std::string& kind, const std::string& name,
                             const std::vector<com::Variant>& args) {
    if (!obj) refuse(name);
    return obj->invoke(dispid(obj, kind, name), GET, args);
}

CadObject Com::object(const CadObject& obj, const std::string& kind, const std::string& name,
                      const std::vector<com::Variant>& args) {
    return (*this)(obj, kind, name, args).toDispatch();
}

com::Variant Com::fresh(const CadObject& obj, const std::string& name, const std::vector<com::Variant>& args) {
    if (!obj) refuse(name);
    return obj->invoke(obj->idOfName(name), GET, args);
}

void Com::put(const CadObject& obj, const std::string& kind, const std::string& name, const com::Variant& value) {
    if (!obj) refuse(name);
    obj->invoke(dispid(obj, kind, name), com::DISPATCH_PROPERTYPUT, {value});
}

std::vector<CadObject> Com::items(const CadObject& collection, const std::string& kind) {
    std::vector<CadObject> out;
    if (!collection) return out;
    const auto n = (*this)(collection, kind, "Count").toInt();
    for (long long i = 1; i <= n; ++i) out.push_back((*this)(collection, kind, "Item", {com::Variant(i)}).toDispatch());
    return out;
}

void Com::refuse(const std::string& name) const {
    const std::string text = "'NoneType' object has no attribute '" + name + "'";
    if (noObject_ == NoObject::AttributeError) throw AttributeError(text);
    throw CadError(text);
}

com::DispId Com::dispid(const CadObject& obj, const std::string& kind, const std::string& name) {
    auto key = std::make_pair(kind, name);
    if (const auto it = ids_.find(key); it != ids_.end()) return it->second;
    const auto id = obj->idOfName(name);
    ids_.emplace(std::move(key), id);
    return id;
}

}  // namespace tessarix::read3d
