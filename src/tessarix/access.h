#pragma once
// Short forms of the automation calls the CAD integrations make, and the one rule by which
// they compare paths.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "common/value.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/errors.h"
#include "tessarix/operation.h"

namespace tessarix::access {

using tessarix::CadObject;
using tessarix::com::Variant;

// A member's value, read as late binding does.
inline Variant get(const CadObject& obj, const char* name) {
    if (!obj) throw tessarix::CadError(std::string("'NoneType' object has no attribute '") + name + "'");
    return obj->call(name);
}
inline std::string text(const CadObject& obj, const char* name) { return get(obj, name).toString(); }
inline long long number(const CadObject& obj, const char* name) { return get(obj, name).toInt(); }
inline bool flag(const CadObject& obj, const char* name) { return get(obj, name).toBool(); }
inline CadObject object(const CadObject& obj, const char* name) { return get(obj, name).toDispatch(); }
inline Variant invoke(const CadObject& obj, const char* name, const std::vector<Variant>& args = {}) {
    if (!obj) throw tessarix::CadError(std::string("'NoneType' object has no attribute '") + name + "'");
    return obj->call(name, args);
}
inline void put(const CadObject& obj, const char* name, const Variant& value) {
    if (!obj) throw tessarix::CadError(std::string("'NoneType' object has no attribute '") + name + "'");
    obj->put(name, value);
}
// The objects of a collection, Item(1) to Item(Count).
std::vector<CadObject> items(const CadObject& collection);
// The objects a collection's enumerator gives.
std::vector<CadObject> enumerate(const CadObject& collection);
// "'text'" as the system's log lines quote a text.
inline std::string q(const std::string& textValue) { return common::pycompat::repr(textValue); }
inline std::string q(const common::Value& value) { return common::pycompat::repr(value); }
// The printable form of an error.
std::string errorText(const std::exception& error);

// Each path's open state as a check-in asks it, {path: {"open": bool, "modified": bool}}: `find`
// gives the CAD's open document of a path (none when it is not open), `modified` whether that
// document holds changes not saved. A path whose state the CAD would not tell (the look-up or the
// read refused) counts as modified, so that a save is asked for rather than unsaved changes taken
// for a clean file.
common::Value openStatesByPaths(const common::Value& paths, const std::function<CadObject(const std::string&)>& find,
                                const std::function<bool(const CadObject&)>& modified);

// Paths compare by one rule everywhere: absolute, "." and ".." steps resolved, "/" and "\"
// alike, letter case ignored, as Windows compares file names.
std::string pathKey(const std::string& path);
bool samePath(const std::string& a, const std::string& b);
bool fileExists(const std::string& path);

// The files of one descent through a structure, from the top down to where a walk is now, so
// that a chain of references that leads back to a file being walked further up ends there.
class DescentPath {
public:
    bool has(const std::string& path) const;
    // Holds `path` on the descent until the answer goes out of scope.
    class Step {
    public:
        explicit Step(DescentPath& path) : path_(path) {}
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        ~Step() { path_.keys_.pop_back(); }

    private:
        DescentPath& path_;
    };
    [[nodiscard]] Step enter(const std::string& path) {
        keys_.push_back(keyOf(path));
        return Step(*this);
    }

private:
    // A walk asks whether a file is on the descent, then enters it: the key worked out for the
    // question is taken over rather than worked out again.
    std::string keyOf(const std::string& path);

    std::vector<std::string> keys_;
    mutable std::optional<std::string> lastAsked_;
    mutable std::string lastKey_;
};
// The warning a walk logs where it meets a file again further down its own descent.
inline std::string cycleWarning(const std::string& path) { return "Reference cycle at " + q(path) + ", not followed further"; }

}  // namespace tessarix::access
