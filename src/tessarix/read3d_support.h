#pragma once
// What the CADs' 3D readers share: calls straight through an object's dispatch interface with
// the dispatch id of a member asked once per interface kind for one read, the guard that
// turns a failed question into a fallback, and a named one into a warning of the record being
// filled, and the checks that keep what a CAD answers from running a read away: collections
// of absurd size, walks that lead back to where they came from, placements that are not
// numbers.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/variant.h"
#include "tessarix/operation.h"

namespace tessarix::read3d {

// The Invoke flags of a reader's question, DISPATCH_METHOD | DISPATCH_PROPERTYGET (one call serves
// a method, a property and a property with arguments), and of its property write,
// DISPATCH_PROPERTYPUT: the readers' _GET and _PUT (C++ keeps names of an underscore and a
// capital letter to itself).
inline constexpr com::InvokeFlags GET = com::DISPATCH_METHOD | com::DISPATCH_PROPERTYGET;
inline constexpr com::InvokeFlags PUT = com::DISPATCH_PROPERTYPUT;

// The dispatch interface under an object. The automation layer hands every object over as its
// dispatch interface, with no wrapper around it, so each object is its own.
inline const CadObject& raw(const CadObject& obj) { return obj; }

// The most items a read takes from one collection. A Count beyond it is refused before any
// item is asked: a genuine body or assembly stays far below it, and a CAD that answers more
// (2^40) would otherwise keep the read asking for ever.
inline constexpr long long MAX_ITEMS = 1'000'000;

// The error a question on no object fails with, Python's "'NoneType' object has no attribute
// '<name>'" either way: a CadError, or its AttributeError kind.
enum class NoObject { CadError, AttributeError };

// Calls with the dispatch id of a member asked once per interface kind for the life of the Com
// (one read): `kind` names the interface of the object asked, since two interfaces may give one
// name two ids. A list whose objects come in several interfaces is asked with `fresh`. A
// question on no object fails before anything is asked; failures of the call pass on unchanged.
class Com {
public:
    Com() = default;
    explicit Com(NoObject noObject) : noObject_(noObject) {}

    // A method call or property read (DISPATCH_METHOD | DISPATCH_PROPERTYGET).
    com::Variant operator()(const CadObject& obj, const std::string& kind, const std::string& name,
                            const std::vector<com::Variant>& args = {});
    CadObject object(const CadObject& obj, const std::string& kind, const std::string& name,
                     const std::vector<com::Variant>& args = {});
    // The same question with the dispatch id asked of the object itself at every call
    // (GetIDsOfNames each time), nothing kept.
    com::Variant fresh(const CadObject& obj, const std::string& name, const std::vector<com::Variant>& args = {});
    // Sets a property (DISPATCH_PROPERTYPUT).
    void put(const CadObject& obj, const std::string& kind, const std::string& name, const com::Variant& value);
    // Item(1) to Item(Count) of a collection asked under `kind`; none for no collection. A
    // Count over MAX_ITEMS, and an item that answers no object, end the walk with a CadError
    // that says so; an Item that fails ends it with the CAD's own error.
    std::vector<CadObject> items(const CadObject& collection, const std::string& kind);

private:
    [[noreturn]] void refuse(const std::string& name) const;
    com::DispId _dispid(const CadObject& obj, const std::string& kind, const std::string& name);

    NoObject noObject_ = NoObject::CadError;
    std::map<std::pair<std::string, std::string>, com::DispId> _ids;
};

// The answer of `fn`, or `fallback` when it fails; a failure named by `what` is the warning
// "<what>: <error>" of `record` (when a record is being filled).
template <class F, class D>
auto guarded(common::Value* record, F&& fn, const std::string& what, D&& fallback) -> decltype(fn()) {
    try {
        return fn();
    } catch (const std::exception& e) {
        if (!what.empty() && record) (*record)["warnings"].push_back(what + ": " + e.what());
        return std::forward<D>(fallback);
    }
}

// `text` as a warning of `record` (when a record is being filled).
inline void warn(common::Value* record, const std::string& text) {
    if (record) (*record)["warnings"].push_back(text);
}

// The objects a walk has met, so that a CAD that leads the walk back to one of them (a
// reference cycle) ends it. The handles are held while the walk lasts: an object let go could
// hand its identity on to a new one.
class Met {
public:
    // True the first time an object is met, false when it was met before.
    bool first(const CadObject& object);

private:
    std::vector<CadObject> held_;
    std::set<const void*> identities_;
};

// The warning for an occurrence whose placement holds a number that is not finite (NaN or an
// infinity, which a record would hold as null), naming it by its path; none when every number
// is finite. The reader leaves such an occurrence out.
std::optional<std::string> nonFinitePlacement(const common::Value& path, const std::vector<double>& cells);

// Moves 3D face records in place from top-assembly coordinates into those of an occurrence
// placed by `matrix` (16 numbers, column-major, rigid, its translation in the faces' unit):
// with R the rotation whose columns are the cells 0-2, 4-6 and 8-10 and t the cells 12-14,
// every point of `triangles` and a cylinder's `origin` becomes R^T (p - t), every direction
// of `normals` and a cylinder's `axis` R^T n; nothing else of a face changes. A matrix of
// other than 16 numbers is refused (ValueError) before any face is touched.
void to_local(common::Value& faces, const common::Value& matrix);

}  // namespace tessarix::read3d
