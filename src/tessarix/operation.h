#pragma once
// How an integration publishes its members by name. C++ has no introspection, so each
// integration class carries a table of the members it declares itself (operations with
// their parameters and defaults, properties, plain values); a member is resolved by
// walking from the object's class up through its bases, as the CAD layer looks names up.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tessarix/errors.h"

namespace tessarix::com {
class Dispatch;
}

namespace tessarix {

using common::Value;
using CadObject = std::shared_ptr<com::Dispatch>;

class TemplateIntegration;

// What a plain in-process call hands over: a JSON value, or an object of the CAD (a
// document, the application) that has no JSON form.
class Any {
public:
    Any() = default;
    Any(Value value) : value_(std::move(value)) {}
    Any(CadObject object);
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, Any> && !std::is_same_v<std::decay_t<T>, Value> &&
                 !std::is_convertible_v<T, CadObject> && std::is_constructible_v<Value, T>)
    Any(T&& v) : value_(std::forward<T>(v)) {}

    // A list of answers some of which are CAD objects (the documents an assembly references,
    // a document with whether it was opened for the call); a list without one is a plain value.
    static Any list(std::vector<Any> items);
    // The same for a dictionary (button names to the buttons made), its keys in the order given.
    static Any dict(std::vector<std::pair<std::string, Any>> entries);
    // A list of CAD objects (the occurrences of an assembly), a null one standing as none.
    static Any objects(const std::vector<CadObject>& objects);

    bool isObject() const { return isObject_; }
    // A list or dictionary holding CAD objects (list, dict).
    bool isCompound() const { return static_cast<bool>(compound_); }
    // Whether a CAD object is here, itself or inside a list or dictionary: no JSON form then.
    bool holdsObject() const { return isObject_ || isCompound(); }
    // The JSON value; for an object, a list or a dictionary holding objects, null.
    const Value& value() const { return value_; }
    Value& value() { return value_; }
    // The CAD object; null for a JSON value.
    const CadObject& object() const { return object_; }
    // The items of a list or dictionary holding objects; of a JSON array, its values; else none.
    std::vector<Any> items() const;
    // The keys of a dictionary holding objects, in order; else none.
    std::vector<std::string> keys() const;
    // Neither null nor false (an object: not Nothing).
    bool isSet() const;
    // Python's truth of the value (an object: not Nothing).
    bool truthy() const;

private:
    struct Compound {
        std::vector<std::string> keys;  // a dictionary's, else empty
        std::vector<Any> items;
    };
    Value value_;
    CadObject object_;
    bool isObject_ = false;
    std::shared_ptr<const Compound> compound_;
};

enum class MemberKind { Routine, Property, Plain };

struct Param {
    std::string name;
    std::optional<Value> defaultValue;  // none: required
    Param(const char* n) : name(n) {}
    Param(std::string n) : name(std::move(n)) {}
    Param(std::string n, Value d) : name(std::move(n)), defaultValue(std::move(d)) {}
};

// The arguments of one call bound to an operation's parameters, in their order.
class CallArgs {
public:
    size_t size() const { return values_.size(); }
    const Any& operator[](size_t i) const { return values_.at(i); }
    const Any& operator[](const std::string& name) const;
    // The JSON value of parameter i.
    const Value& v(size_t i) const { return values_.at(i).value(); }
    // Positional values beyond the parameters (an operation taking any number of them).
    const std::vector<Any>& extra() const { return extra_; }
    // Named values no parameter took (an operation taking any named arguments).
    const Value& extraNamed() const { return extraNamed_; }

private:
    friend struct Member;
    std::vector<std::string> names_;
    std::vector<Any> values_;
    std::vector<Any> extra_;
    Value extraNamed_ = Value::object();
};

using RoutineFn = std::function<Any(TemplateIntegration&, const CallArgs&)>;
using PropertyFn = std::function<Any(TemplateIntegration&)>;

struct Member {
    std::string name;
    MemberKind kind = MemberKind::Routine;
    std::vector<Param> params;
    bool varArgs = false;  // takes any further positional and named arguments
    RoutineFn routine;
    PropertyFn getter;
    Any plain;

    // Binds the arguments as a call by position and by name does; TypeError when they do
    // not fit ("Open() takes 1 positional argument but 2 were given").
    CallArgs bind(std::vector<Any> positional, const Value& named = Value::object()) const;
    // Calls a routine or reads a property / plain value.
    Any invoke(TemplateIntegration& self, std::vector<Any> positional,
               const Value& named = Value::object()) const;
};

// The class of an integration: its name, its base, the members it declares itself and a
// factory of new objects. Classes live for the process; the customer's hooks may replace
// their members.
class IntegrationClass {
public:
    using Factory = std::function<std::unique_ptr<TemplateIntegration>()>;
    IntegrationClass(std::string name, IntegrationClass* base, Factory factory);

    const std::string& name() const { return name_; }
    IntegrationClass* base() const { return base_; }
    std::unique_ptr<TemplateIntegration> create() const;
    bool canCreate() const { return static_cast<bool>(factory_); }

    IntegrationClass& routine(std::string name, std::vector<Param> params, RoutineFn fn,
                              bool varArgs = false);
    IntegrationClass& property(std::string name, PropertyFn getter);
    IntegrationClass& plain(std::string name, Any value);
    // Puts a member into this class's own table, replacing one of that name.
    void setMember(Member member);

    // The member this class declares itself under `name`.
    const Member* own(const std::string& name) const;
    // The member objects of this class answer to under `name`: its own, else its bases'.
    const Member* resolve(const std::string& name) const;
    // Whether `other` is this class or one of its bases.
    bool isSubclassOf(const IntegrationClass& other) const;
    // The names this class declares itself, in the order declared.
    std::vector<std::string> ownNames() const;

private:
    std::string name_;
    IntegrationClass* base_;
    Factory factory_;
    std::vector<std::string> order_;
    std::map<std::string, Member> members_;
};

// ---- adapting C++ member functions to routines ----------------------------------------

namespace detail {

template <class T>
decltype(auto) fromAny(const Any& a, size_t position) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, Any>) {
        return (a);
    } else if constexpr (std::is_same_v<D, Value>) {
        return (a.value());
    } else if constexpr (std::is_same_v<D, CadObject>) {
        return CadObject(a.object());
    } else {
        try {
            return a.value().template get<D>();
        } catch (const std::exception&) {
            throw TypeError("argument " + std::to_string(position + 1) + " has the wrong type");
        }
    }
}

template <class C, class R, class... A, size_t... I>
Any callWith(C& obj, R (C::*fn)(A...), const CallArgs& args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        (obj.*fn)(fromAny<A>(args[I], I)...);
        return Any();
    } else {
        return Any((obj.*fn)(fromAny<A>(args[I], I)...));
    }
}

}  // namespace detail

// A routine calling a member function of an integration class, its parameters converted
// from the bound arguments (Value, Any and CadObject pass as they are; other types by
// their JSON reading), its result made a value.
template <class C, class R, class... A>
RoutineFn method(R (C::*fn)(A...)) {
    return [fn](TemplateIntegration& self, const CallArgs& args) -> Any {
        return detail::callWith(dynamic_cast<C&>(self), fn, args, std::index_sequence_for<A...>{});
    };
}

}  // namespace tessarix
