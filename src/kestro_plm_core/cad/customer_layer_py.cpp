/*
 * Wraps an object of the customer's Python module as a CustomerLayer, so that the core can read
 * its attribute maps and call its members with common::Value. Map entries become AttributeEntry
 * records whose hooks and value types are closures over Python callables. Those closures outlive
 * the call that made them, so they hold their callable through a shared Ref and take the
 * interpreter's lock themselves when they run. The layer keeps no copy of what it reads:
 * attributes and members are looked up again at each request.
 */
#include "python/pybind.h"

#include "kestro_plm_core/cad/customer_layer_py.h"

#include <stdexcept>

#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration_template.h"

namespace py = pybind11;

namespace kestro_plm_core::cad {

namespace {

NodeToPython& nodeConverter() {
    // Made at first use and empty until setNodeToPython fills it, which nodeObject tests for
    // before calling.
    static NodeToPython convert;
    return convert;
}

// A strong reference released under the interpreter's lock.
struct Ref {
    PyObject* object = nullptr;
    // release() hands the held reference over without changing its count; the destructor gives it
    // back.
    explicit Ref(py::object held) : object(held.release().ptr()) {}
    ~Ref() {
        // Once the interpreter has ended there is nothing left to release into, so the reference
        // is simply abandoned. This matters for layers and hooks kept in static objects.
        if (!object || !Py_IsInitialized()) return;
        python::GilGuard gil;
        Py_DECREF(object);
    }
    // Adds a reference of its own for the caller, so the lock must be held here and for as long as
    // the answer lives.
    py::object get() const { return py::reinterpret_borrow<py::object>(object); }
};

py::object nodeObject(FileNode* node) {
    if (node && nodeConverter()) return nodeConverter()(node);
    return py::none();
}

// Calls a Python callable under the lock; its exception becomes python::PythonError.
common::Value callPython(const std::shared_ptr<Ref>& fn, const py::tuple& args, const py::dict& kwargs = {}) {
    return python::guarded([&] { return python::fromPython(fn->get()(*args, **kwargs)); });
}

std::optional<ValueType> valueTypeOf(py::handle type) {
    if (type.is_none()) return std::nullopt;
    py::module_ builtins = py::module_::import("builtins");
    // The built-in types are matched by identity. A subclass of str is not str itself, so it falls
    // through to the callable case below and is called with the value like any conversion
    // function.
    if (type.is(builtins.attr("str"))) return ValueType::text();
    if (type.is(builtins.attr("int"))) return ValueType::integer();
    if (type.is(builtins.attr("float"))) return ValueType::real();
    if (type.is(builtins.attr("bool"))) return ValueType::boolean();
    if (!PyCallable_Check(type.ptr())) {
        throw std::invalid_argument("a value_type that is no type: " + py::repr(type).cast<std::string>());
    }
    auto fn = std::make_shared<Ref>(py::reinterpret_borrow<py::object>(type));
    // A callable without a __name__, such as a functools.partial object, goes by the name
    // "value_type".
    std::string name = py::str(py::getattr(type, "__name__", py::str("value_type"))).cast<std::string>();
    return ValueType::function(name, [fn](const common::Value& value) {
        // Taken before callPython is entered, because the argument tuple is built here first and
        // is destroyed only after that call has returned.
        python::GilGuard gil;
        return callPython(fn, py::make_tuple(python::toPython(value)));
    });
}

Hook hookOf(py::handle callable) {
    if (callable.is_none()) return {};
    // Held through a shared pointer rather than as a py::object: copying the hook then only counts
    // C++ owners and needs no lock, where copying a py::object would change a Python reference
    // count.
    auto fn = std::make_shared<Ref>(py::reinterpret_borrow<py::object>(callable));
    return [fn](FileNode* node, const common::Value& value) {
        python::GilGuard gil;
        return callPython(fn, py::make_tuple(nodeObject(node), python::toPython(value)));
    };
}

// A bill-of-materials line's conversions take what the line holds, not the document: the
// to-ERP one the attribute's property (its name, value and read-only flag), answering an
// object whose value is the ERP's; the to-CAD one the ERP's value alone.
Hook relationToErpHookOf(py::handle callable, const std::string& cad, bool readOnly) {
    if (callable.is_none()) return {};
    auto fn = std::make_shared<Ref>(py::reinterpret_borrow<py::object>(callable));
    return [fn, cad, readOnly](FileNode*, const common::Value& value) {
        python::GilGuard gil;
        return python::guarded([&] {
            // A new namespace is made for each call, so a hook may change it and answer the same
            // object without affecting the next call. For the attribute WEIGHT with value 3 that
            // is not read-only, the hook sees name 'WEIGHT', value 3, readOnly False and valueType
            // None, and whatever it returns must have a value attribute.
            py::object property = py::module_::import("types").attr("SimpleNamespace")(
                py::arg("name") = cad, py::arg("value") = python::toPython(value), py::arg("readOnly") = readOnly,
                py::arg("valueType") = py::none());
            py::object converted = fn->get()(property);
            return python::fromPython(converted.attr("value"));
        });
    };
}

Hook relationToCadHookOf(py::handle callable) {
    if (callable.is_none()) return {};
    auto fn = std::make_shared<Ref>(py::reinterpret_borrow<py::object>(callable));
    return [fn](FileNode*, const common::Value& value) {
        python::GilGuard gil;
        return callPython(fn, py::make_tuple(python::toPython(value)));
    };
}

// Builds one attribute entry from the customer's map. A key that is missing and a key set to None
// mean the same: the field keeps its default, no hook is made, or the flag is false.
EntryPtr entryOf(const std::string& cad, py::handle item, DictKind kind) {
    if (!py::isinstance<py::dict>(item)) {
        throw std::invalid_argument("the entry of " + common::pycompat::repr(cad) + " is not a map");
    }
    py::dict entry = py::reinterpret_borrow<py::dict>(item);
    AttributeEntry made;
    auto get = [&](const char* key) -> py::object {
        return entry.contains(key) ? py::object(entry[key]) : py::object(py::none());
    };
    if (py::object odoo = get("odoo"); !odoo.is_none()) made.odoo = py::str(odoo).cast<std::string>();
    made.value_type = valueTypeOf(get("value_type"));
    // Read before the hooks are made, since the relation hook to the ERP captures the flag by
    // value. Python truth decides: 1 counts as true, and so does the text "False", being a
    // non-empty string.
    made.cad_read_only = get("cad_read_only").is_none() ? false : py::bool_(get("cad_read_only")).cast<bool>();
    if (kind == DictKind::Relation) {
        made.odoo_call = relationToErpHookOf(get("odoo_call"), cad, made.cad_read_only);
        made.cad_call = relationToCadHookOf(get("cad_call"));
    } else {
        made.odoo_call = hookOf(get("odoo_call"));
        made.cad_call = hookOf(get("cad_call"));
    }
    if (py::object languages = get("cad_languages"); !languages.is_none()) {
        for (py::handle pair : languages) {
            // A pair may be a tuple, a list or another iterable, as it is turned into a tuple
            // first; its first two items are taken as text and kept in the order given.
            py::tuple items = py::tuple(py::reinterpret_borrow<py::object>(pair));
            made.cad_languages.emplace_back(py::str(items[0]).cast<std::string>(), py::str(items[1]).cast<std::string>());
        }
    }
    made.odoo_read_only = get("odoo_read_only").is_none() ? false : py::bool_(get("odoo_read_only")).cast<bool>();
    made.is_cutted = get("is_cutted").is_none() ? false : py::bool_(get("is_cutted")).cast<bool>();
    return makeEntry(std::move(made));
}

class PythonLayer : public CustomerLayer {
public:
    explicit PythonLayer(py::object object) : object_(std::make_shared<Ref>(std::move(object))) {}

    std::optional<AttributeDict> attributes(DictKind kind) override {
        return python::guarded([&]() -> std::optional<AttributeDict> {
            py::object self = object_->get();
            // No such member answers nullopt, which stays distinct from an empty map that the
            // layer does offer.
            if (!py::hasattr(self, dictName(kind))) return std::nullopt;
            py::object offered = self.attr(dictName(kind));
            // The member may be the map itself or a method without arguments that makes it.
            if (PyCallable_Check(offered.ptr())) offered = offered();
            if (!py::isinstance<py::dict>(offered)) {
                throw std::invalid_argument(std::string("the customer layer's ") + dictName(kind) + " is not a map");
            }
            AttributeDict dict;
            for (auto [key, item] : py::reinterpret_borrow<py::dict>(offered)) {
                // Keys go through str(), so a key 5 becomes "5". An entry that cannot be read
                // throws out of the loop, and no part of the map is then answered.
                std::string cad = py::str(key).cast<std::string>();
                dict.set(cad, entryOf(cad, item, kind));
            }
            return dict;
        });
    }

    std::vector<std::pair<std::string, AccessorSlot>> accessors() override {
        return python::guarded([&] {
            std::vector<std::pair<std::string, AccessorSlot>> out;
            py::object self = object_->get();
            // Only the names the template lists are looked for, in its order; a member of such a
            // name that cannot be called is passed over.
            for (const char* name : ConfigurationTemplate::_update_function) {
                if (!py::hasattr(self, name)) continue;
                py::object member = self.attr(name);
                if (!PyCallable_Check(member.ptr())) continue;
                // The member is bound now, so the slot goes on calling this one even if the
                // object's attribute is replaced later.
                auto fn = std::make_shared<Ref>(member);
                out.emplace_back(name, AccessorSlot{[fn] {
                                                        python::GilGuard gil;
                                                        return callPython(fn, py::tuple());
                                                    },
                                                    object_});
            }
            return out;
        });
    }

    bool hasMember(const std::string& name) const override {
        // Python's hasattr check also answers false when reading the attribute raises, so a
        // property that fails counts as absent.
        return python::guarded([&] { return py::hasattr(object_->get(), name.c_str()); });
    }

    bool isCallable(const std::string& name) const override {
        return python::guarded([&] {
            py::object self = object_->get();
            return py::hasattr(self, name.c_str()) && PyCallable_Check(self.attr(name.c_str()).ptr()) != 0;
        });
    }

    common::Value callMember(const std::string& name, const std::vector<common::Value>& args,
                             const common::Value& kwargs) override {
        return python::guarded([&] {
            py::object self = object_->get();
            if (!py::hasattr(self, name.c_str())) {
                throw std::out_of_range("the customer layer has no member " + common::pycompat::repr(name));
            }
            py::tuple pyArgs(args.size());
            for (std::size_t i = 0; i < args.size(); ++i) pyArgs[i] = python::toPython(args[i]);
            py::dict pyKwargs;
            // Anything but an object, null for example, means no named arguments.
            if (kwargs.is_object()) {
                for (const auto& [key, item] : kwargs.items()) pyKwargs[py::str(key)] = python::toPython(item);
            }
            return python::fromPython(self.attr(name.c_str())(*pyArgs, **pyKwargs));
        });
    }

    std::string describe() const override {
        return python::guarded([&] { return py::repr(object_->get()).cast<std::string>(); });
    }

    // Makes a new Python reference, so the caller must hold the lock.
    py::object object() const { return object_->get(); }

private:
    std::shared_ptr<Ref> object_;
};

}  // namespace

// Hooks made earlier use the new converter too, because nodeObject asks for it at each call.
void setNodeToPython(NodeToPython convert) { nodeConverter() = std::move(convert); }

std::shared_ptr<CustomerLayer> pythonLayer(py::object object) { return std::make_shared<PythonLayer>(std::move(object)); }

py::object layerObject(const CustomerLayer& layer) {
    // The class is local to this source, so this cast is how other code gets from a layer back to
    // its Python object.
    if (auto* python = dynamic_cast<const PythonLayer*>(&layer)) return python->object();
    return py::none();
}

}  // namespace kestro_plm_core::cad
