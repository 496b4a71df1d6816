#pragma once
// The automation object: members called by name (late binding), or by dispatch id.
//
// Member names are looked up without regard to letter case, as automation does. Arguments
// are given in the order of the member's parameters, first first; a by-reference holder
// (Variant::byRef) receives what the member writes into it; Variant::missing() leaves an
// optional argument out. A failure throws ComError with the call's HRESULT.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tessarix/com/errors.h"
#include "tessarix/com/variant.h"

namespace tessarix::com {

using DispId = std::int32_t;
using InvokeFlags = std::uint16_t;

#define TESSARIX_COM_CONSTANT(type, name, value) inline constexpr type name = value;
#ifndef DISPID_VALUE
TESSARIX_COM_CONSTANT(DispId, DISPID_VALUE, 0)
#endif
#ifndef DISPID_UNKNOWN
TESSARIX_COM_CONSTANT(DispId, DISPID_UNKNOWN, -1)
#endif
#ifndef DISPID_PROPERTYPUT
TESSARIX_COM_CONSTANT(DispId, DISPID_PROPERTYPUT, -3)
#endif
#ifndef DISPID_NEWENUM
TESSARIX_COM_CONSTANT(DispId, DISPID_NEWENUM, -4)
#endif
#ifndef DISPATCH_METHOD
TESSARIX_COM_CONSTANT(InvokeFlags, DISPATCH_METHOD, 0x1)
#endif
#ifndef DISPATCH_PROPERTYGET
TESSARIX_COM_CONSTANT(InvokeFlags, DISPATCH_PROPERTYGET, 0x2)
#endif
#ifndef DISPATCH_PROPERTYPUT
TESSARIX_COM_CONSTANT(InvokeFlags, DISPATCH_PROPERTYPUT, 0x4)
#endif
#ifndef DISPATCH_PROPERTYPUTREF
TESSARIX_COM_CONSTANT(InvokeFlags, DISPATCH_PROPERTYPUTREF, 0x8)
#endif
#undef TESSARIX_COM_CONSTANT

// Walks a collection's items (its _NewEnum).
class Enumerator {
public:
    virtual ~Enumerator() = default;
    // The next item into `item`; false at the end.
    virtual bool next(Variant& item) = 0;
    virtual void reset() = 0;
    // Every item not walked yet, appended to `out` in order; the enumerator is then used up
    // (reset() afterwards walks nothing). An enumerator that holds its items hands them over
    // rather than copying each one.
    virtual void drain(std::vector<Variant>& out);
};

// A parameter of a method as the object's type information declares it (ELEMDESC): its type,
// with VT_BYREF for one passed by reference, and whether it is [in], [out] and [optional].
struct ParamDesc {
    VarType type = VT_VARIANT;
    bool in = true;
    bool out = false;
    bool optional = false;
    friend bool operator==(const ParamDesc&, const ParamDesc&) = default;
};

// What an object's type information tells of one of its methods (FUNCDESC): the dispatch id,
// how it is invoked, its parameters in order (a [retval] parameter is the result, and a
// [lcid] one is the platform's, neither is listed) and the type of its result (VT_EMPTY when
// it answers nothing).
struct MethodDesc {
    DispId id = -1;
    InvokeFlags invokeKind = DISPATCH_METHOD;
    std::vector<ParamDesc> params;
    VarType result = VT_EMPTY;
};

class Dispatch : public std::enable_shared_from_this<Dispatch> {
public:
    virtual ~Dispatch() = default;

    // The dispatch id of a member (GetIDsOfNames). DISP_E_UNKNOWNNAME when there is none. An
    // implementation may keep the ids it was given for the object's life.
    virtual DispId idOfName(std::string_view name) = 0;
    // The same, asked of the object anew (GetIDsOfNames) whatever was kept, and not kept.
    virtual DispId askIdOfName(std::string_view name) { return idOfName(name); }
    // Calls a member by dispatch id (Invoke). For a property put the value is the last
    // element of `args`. Holders among `args` receive what the member wrote.
    virtual Variant invoke(DispId id, InvokeFlags flags, const std::vector<Variant>& args) = 0;
    // The collection's enumerator (_NewEnum). DISP_E_MEMBERNOTFOUND when it has none.
    virtual std::unique_ptr<Enumerator> newEnum() = 0;
    // The name of the object's type as its type information gives it; empty when unknown.
    virtual std::string typeName() const = 0;
    // Two handles on the same object have the same identity.
    virtual const void* identity() const { return this; }
    // The description of the method `name` from the object's own type information
    // (IDispatch::GetTypeInfo and the function descriptions of its interface), read anew at
    // each call. ComError E_NOTIMPL when the object gives no type information,
    // DISP_E_UNKNOWNNAME when it has no member of that name, DISP_E_MEMBERNOTFOUND when the
    // member is no method.
    virtual MethodDesc methodDescription(std::string_view name);

    // A property's value (DISPATCH_PROPERTYGET), with the arguments of a parameterised one.
    Variant get(std::string_view name, const std::vector<Variant>& args = {});
    // Sets a property (DISPATCH_PROPERTYPUT), with the arguments of a parameterised one.
    void put(std::string_view name, const Variant& value, const std::vector<Variant>& args = {});
    // Sets an object property by reference (DISPATCH_PROPERTYPUTREF).
    void putRef(std::string_view name, const Variant& value);
    // Calls a method, or reads a property, as late binding does (DISPATCH_METHOD |
    // DISPATCH_PROPERTYGET).
    Variant call(std::string_view name, const std::vector<Variant>& args = {});
    // The object a property or method answers; null for Nothing.
    DispatchPtr object(std::string_view name, const std::vector<Variant>& args = {});
};

// Calls the method that `description` tells of on `target`, any object of the interface the
// description was read from, straight by its dispatch id: each argument given is converted to
// the type its parameter declares (a by-reference holder given passes as it is, an argument
// past the parameters unchanged); a parameter left out gets, when it is [out], a holder of its
// declared type that the method writes into, and otherwise the missing-argument marker.
// Answers the method's result, when it has one, followed by the values of its [out]
// parameters in parameter order. Failures of the conversions and of the call pass on.
std::vector<Variant> invokeDescribed(Dispatch& target, const MethodDesc& description, const std::vector<Variant>& args);

// Whether two handles are the same object (both null counts as the same).
bool sameObject(const DispatchPtr& a, const DispatchPtr& b);
// "<COMObject Document>", "<COMObject <unknown>>", "None" for null.
std::string describe(const DispatchPtr& object);

// Collections, numbered from 1 to Count.
std::int32_t count(Dispatch& collection);
// Item(key): a position from 1, or a name where the collection takes one.
Variant item(Dispatch& collection, const Variant& key);
// Item(1) to Item(Count).
std::vector<Variant> items(Dispatch& collection);
// What the collection's enumerator (_NewEnum) gives, in order.
std::vector<Variant> enumerate(Dispatch& collection);

}  // namespace tessarix::com
