// common::Value <-> Python objects, and Python exceptions -> PythonError.
#include <climits>
#include <cstdint>

#include "python/internal.h"

namespace py = pybind11;

namespace python {

namespace {

constexpr int kMaxDepth = 500;
constexpr const char* kIsoKey = "_isoformat";

// Types looked up once; the interpreter is never restarted, so the references are kept.
struct DateTypes {
    PyObject* date;
    PyObject* datetime;
};

const DateTypes& dateTypes() {
    static const DateTypes types = [] {
        py::module_ datetime = py::module_::import("datetime");
        py::object date = datetime.attr("date");
        py::object dateTime = datetime.attr("datetime");
        return DateTypes{date.release().ptr(), dateTime.release().ptr()};
    }();
    return types;
}

[[noreturn]] void tooDeep() {
    throw detail::plainError("ValueError", "value nested too deeply to convert (more than " +
                                               std::to_string(kMaxDepth) + " levels, or it holds itself)");
}

std::string utf8(PyObject* text) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(text, &size)) {
        return std::string(data, static_cast<std::size_t>(size));
    }
    // Lone surrogates: those from undecodable bytes go back to those bytes, others become "?".
    PyErr_Clear();
    PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape");
    if (!bytes) {
        PyErr_Clear();
        bytes = PyUnicode_AsEncodedString(text, "utf-8", "replace");
    }
    if (!bytes) {
        throw py::error_already_set();
    }
    std::string out(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return out;
}

std::string strOf(py::handle object) { return utf8(py::str(object).ptr()); }

Value convert(py::handle h, int depth) {
    if (depth > kMaxDepth) {
        tooDeep();
    }
    PyObject* o = h.ptr();
    if (o == Py_None) {
        return Value(nullptr);
    }
    if (PyBool_Check(o)) {
        return Value(o == Py_True);
    }
    if (PyLong_Check(o)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow == 0) {
            if (v == -1 && PyErr_Occurred()) {
                throw py::error_already_set();
            }
            return Value(static_cast<std::int64_t>(v));
        }
        if (overflow > 0) {
            const unsigned long long u = PyLong_AsUnsignedLongLong(o);
            if (!(u == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
                return Value(static_cast<std::uint64_t>(u));
            }
            PyErr_Clear();
        }
        throw detail::plainError("OverflowError", "int too large to convert to a 64-bit integer: " + strOf(h));
    }
    if (PyFloat_Check(o)) {
        return Value(PyFloat_AS_DOUBLE(o));
    }
    if (PyUnicode_Check(o)) {
        return Value(utf8(o));
    }
    if (PyBytes_Check(o)) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(o));
        return Value::binary(Value::binary_t::container_type(data, data + PyBytes_GET_SIZE(o)));
    }
    if (PyByteArray_Check(o)) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(PyByteArray_AS_STRING(o));
        return Value::binary(Value::binary_t::container_type(data, data + PyByteArray_GET_SIZE(o)));
    }
    if (PyList_Check(o) || PyTuple_Check(o)) {
        Value out = Value::array();
        py::sequence seq = py::reinterpret_borrow<py::sequence>(h);
        for (py::handle item : seq) {
            out.push_back(convert(item, depth + 1));
        }
        return out;
    }
    if (PyDict_Check(o)) {
        Value out = Value::object();
        PyObject* key = nullptr;
        PyObject* item = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(o, &pos, &key, &item)) {
            const std::string name = PyUnicode_Check(key) ? utf8(key) : strOf(key);
            out[name] = convert(item, depth + 1);
        }
        return out;
    }
    const auto& types = dateTypes();
    const int isDate = PyObject_IsInstance(o, types.date);
    if (isDate < 0) {
        throw py::error_already_set();
    }
    if (isDate) {
        Value out = Value::object();
        out[kIsoKey] = strOf(h.attr("isoformat")());
        return out;
    }
    return Value(strOf(h));
}

py::object build(const Value& v, int depth) {
    if (depth > kMaxDepth) {
        tooDeep();
    }
    switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
        return py::none();
    case Value::value_t::boolean:
        return py::bool_(v.get<bool>());
    case Value::value_t::number_integer:
        return py::reinterpret_steal<py::object>(PyLong_FromLongLong(v.get<std::int64_t>()));
    case Value::value_t::number_unsigned:
        return py::reinterpret_steal<py::object>(PyLong_FromUnsignedLongLong(v.get<std::uint64_t>()));
    case Value::value_t::number_float:
        return py::float_(v.get<double>());
    case Value::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        PyObject* text = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
        if (!text) {
            throw py::error_already_set();
        }
        return py::reinterpret_steal<py::object>(text);
    }
    case Value::value_t::binary: {
        const auto& b = v.get_binary();
        return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case Value::value_t::array: {
        py::list out(v.size());
        std::size_t i = 0;
        for (const auto& item : v) {
            out[i++] = build(item, depth + 1);
        }
        return out;
    }
    case Value::value_t::object: {
        if (v.size() == 1 && v.begin().key() == kIsoKey && v.begin()->is_string()) {
            // A date's isoformat is the bare "YYYY-MM-DD"; a date-time's always carries a time
            // part. Each reads back as the type it was, so a date stays equal to itself.
            const auto& iso = v.begin()->get_ref<const std::string&>();
            const bool dateOnly = iso.size() == 10 && iso.find('T') == std::string::npos;
            PyObject* parsed = PyObject_CallMethod(dateOnly ? dateTypes().date : dateTypes().datetime, "fromisoformat",
                                                   "O", build(*v.begin(), depth + 1).ptr());
            if (parsed) {
                return py::reinterpret_steal<py::object>(parsed);
            }
            PyErr_Clear();  // not a date-time after all: an ordinary dict
        }
        py::dict out;
        for (const auto& [key, item] : v.items()) {
            out[build(Value(key), depth + 1)] = build(item, depth + 1);
        }
        return out;
    }
    }
    return py::none();
}

}  // namespace

py::object toPython(const Value& value) { return build(value, 0); }

Value fromPython(py::handle object) { return convert(object, 0); }

namespace {

// One exception as PythonError, with `context` as the error it came from.
PythonError describedError(py::handle value, std::shared_ptr<const PythonError> context) {
    py::tuple described = detail::helpers().attr("describe")(value);
    std::vector<TracebackFrame> frames;
    for (py::handle f : described[3]) {
        py::tuple frame = py::reinterpret_borrow<py::tuple>(f);
        frames.push_back(TracebackFrame{utf8(frame[0].ptr()), utf8(frame[1].ptr()), frame[2].cast<int>(),
                                        utf8(frame[3].ptr())});
    }
    return PythonError(described[0].cast<std::string>(), utf8(described[1].ptr()), utf8(described[2].ptr()),
                       std::move(frames), utf8(described[4].ptr()), std::move(context));
}

}  // namespace

PythonError toPythonError(py::error_already_set& error) {
    try {
        py::object value = error.value();
        if (value.is_none()) {
            value = error.type();
        }
        // The exception object carries its traceback once attached.
        if (!error.trace().is_none() && py::hasattr(value, "__traceback__") && value.attr("__traceback__").is_none()) {
            PyException_SetTraceback(value.ptr(), error.trace().ptr());
        }
        // The chain is built from its oldest error on, each newer one pointing at the one before.
        std::shared_ptr<const PythonError> context;
        if (PyExceptionInstance_Check(value.ptr())) {
            py::list earlier = detail::helpers().attr("earlier_errors")(value);
            for (size_t i = earlier.size(); i-- > 0;) {
                context = std::make_shared<const PythonError>(describedError(earlier[i], std::move(context)));
            }
        }
        return describedError(value, std::move(context));
    } catch (const std::exception& failed) {
        // Describing the exception failed itself: keep what pybind11 says about it.
        PyErr_Clear();
        const std::string what = error.what();
        const auto colon = what.find(": ");
        std::string type = colon == std::string::npos ? what : what.substr(0, colon);
        std::string message = colon == std::string::npos ? std::string() : what.substr(colon + 2);
        (void)failed;
        return PythonError(std::move(type), std::move(message), what + "\n", {});
    }
}

}  // namespace python
