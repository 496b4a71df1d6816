#pragma once
// Short forms of the late-bound calls the SolidWorks integration makes, and the path rule it
// compares files by.
#include <filesystem>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "common/value.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/errors.h"
#include "tessarix/operation.h"

namespace kestro_cad_solidworks::access {

using tessarix::CadObject;
using tessarix::com::Variant;

// A member read or called as late binding does; an error naming the member for no object.
inline Variant get(const CadObject& obj, const char* name, const std::vector<Variant>& args = {}) {
    if (!obj) throw tessarix::CadError(std::string("'NoneType' object has no attribute '") + name + "'");
    return obj->call(name, args);
}
inline std::string text(const CadObject& obj, const char* name) {
    const Variant v = get(obj, name);
    return v.isNone() ? std::string() : v.toString();
}
inline long long number(const CadObject& obj, const char* name) { return get(obj, name).toInt(); }
inline bool flag(const CadObject& obj, const char* name) {
    const Variant v = get(obj, name);
    return !v.isNone() && v.toBool();
}
inline CadObject object(const CadObject& obj, const char* name, const std::vector<Variant>& args = {}) {
    const Variant v = get(obj, name, args);
    return v.isObject() ? v.toDispatch() : nullptr;
}
// The texts of an array answer; none for an empty answer.
std::vector<std::string> texts(const Variant& v);
// The objects of an array answer.
std::vector<CadObject> objects(const Variant& v);
inline std::string q(const std::string& textValue) { return common::pycompat::repr(textValue); }
inline std::string q(const common::Value& value) { return common::pycompat::repr(value); }
std::string errorText(const std::exception& error);

// Paths compare by one rule: "/" and "\" alike, letter case ignored.
inline bool samePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return a == b;
    return kestrova::filesystem::paths::samePath(a, b);
}
inline std::string pathKey(const std::string& path) { return kestrova::filesystem::paths::comparisonKey(path); }
bool fileExists(const std::string& path);

// The last level of a path ("\" or "/" separated).
inline std::string baseName(const std::string& path) { return kestrova::filesystem::paths::baseName(path); }

}  // namespace kestro_cad_solidworks::access
