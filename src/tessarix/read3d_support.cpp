#include "tessarix/read3d_support.h"

#include <cmath>

#include "common/pycompat.h"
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
    const long long n = (*this)(collection, kind, "Count").toInt();
    const auto counted = [&] { return "the " + std::to_string(n) + " items the CAD counts in " + common::pycompat::repr(kind); };
    if (n > MAX_ITEMS)
        throw CadError("The CAD counts " + std::to_string(n) + " items in " + common::pycompat::repr(kind) + ", more than the " +
                       std::to_string(MAX_ITEMS) + " a read takes from one collection");
    for (long long i = 1; i <= n; ++i) {
        CadObject item;
        try {
            item = (*this)(collection, kind, "Item", {com::Variant(i)}).toDispatch();
        } catch (const std::exception& e) {
            throw CadError("Item " + std::to_string(i) + " of " + counted() + " cannot be read: " + e.what());
        }
        if (!item) throw CadError("Item " + std::to_string(i) + " of " + counted() + " is missing");
        out.push_back(std::move(item));
    }
    return out;
}

bool Met::first(const CadObject& object) {
    if (!identities_.insert(object ? object->identity() : nullptr).second) return false;
    held_.push_back(object);
    return true;
}

std::optional<std::string> nonFinitePlacement(const common::Value& path, const std::vector<double>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (std::isfinite(cells[i])) continue;
        return "the placement of " + common::pycompat::repr(path) + " holds " + common::pycompat::floatRepr(cells[i]) +
               " in cell " + std::to_string(i) + ": the occurrence is left out";
    }
    return std::nullopt;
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
