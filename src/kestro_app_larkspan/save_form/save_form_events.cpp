/*
 * Hands the live state of an Upload to a Python function of the mapping and brings its answer
 * back. The constructor settles whether a function listens, which decides what the adders keep, so
 * it comes before them; fire() then turns the kept items into a Python dict, runs the function and
 * reads "errors" and "values" out of that dict. Separately, the functions' texts are hashed and
 * compared with the digests remembered for the same ERP, to tell which events changed between
 * uploads.
 */
#include "kestro_app_larkspan/save_form/save_form_events.h"

#include <QCryptographicHash>
#include <pybind11/pybind11.h>

#include <stdexcept>

#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/cad/server_mapping_py.h"
#include "kestro_plm_core/model_object/model_object_py.h"
#include "kestro_plm_core/model_object/structure_py.h"
#include "python/pybind.h"

namespace py = pybind11;

namespace kestro_app_larkspan {

namespace {

namespace mo = kestro_plm_core::model_object;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;
using kestro_plm_core::model_object::Structure;

struct ItemToPython {
    py::object operator()(const common::Value& value) const { return python::toPython(value); }
    py::object operator()(Structure* value) const { return mo::structureToPython(value); }
    py::object operator()(FileModelObject* value) const { return mo::nodeToPython(value); }
    py::object operator()(RelationModelObject* value) const { return mo::relationToPython(value); }
    // The function gets a new list, empty for a null pointer; what it does to this list is not
    // read back, unlike "errors".
    py::object operator()(const NotWritten* value) const {
        py::list out;
        if (value)
            for (const auto& [node, configuration] : *value)
                out.append(py::make_tuple(mo::nodeToPython(node), py::str(configuration)));
        return out;
    }
    py::object operator()(std::vector<std::string>* value) const {
        py::list out;
        if (value)
            for (const auto& text : *value) out.append(py::str(text));
        return out;
    }
};

}  // namespace

SaveFormEvent::SaveFormEvent(std::string event) : event_(std::move(event)) {
    const auto mapping = kestro_plm_core::cad::GLOBAL_CONFIGURATION().server_mapping();
    listened_ = mapping && mapping->eventFunction(event_);
    if (listened_) items_.reserve(6);
}

common::Value SaveFormEvent::fire() {
    namespace cad = kestro_plm_core::cad;
    // Checked before the shortcut below, so that an unknown name throws even when no function
    // listens.
    if (!cad::isEvent(event_)) throw std::invalid_argument("not an event: " + common::pycompat::repr(event_));
    const auto mapping = cad::GLOBAL_CONFIGURATION().server_mapping();
    common::Value* given = nullptr;
    // Without a break the last "values" wins, as it does in the dict, where a later item replaces
    // an earlier one of the same key.
    for (auto& [key, item] : items_) {
        if (key == "values") given = &std::get<common::Value>(item);
    }
    const bool hasValues = given != nullptr;
    // No function: the values come back as they were given, without touching Python.
    if (!listened_ || !mapping || !mapping->eventFunction(event_)) return given ? std::move(*given) : common::Value();

    // Declared before the dict so that it is destroyed after it: Python objects may only be
    // released while the lock is held.
    python::GilGuard gil;
    py::dict context;
    std::vector<std::string>* errors = nullptr;
    try {
        for (const auto& [key, item] : items_) {
            context[py::str(key)] = std::visit(ItemToPython{}, item);
            if (auto* const* list = std::get_if<std::vector<std::string>*>(&item)) errors = *list;
        }
    } catch (py::error_already_set& error) {
        throw python::toPythonError(error);
    }
    // The function's failure is raised only after what it appended to `errors` is kept.
    std::exception_ptr failure;
    try {
        cad::fire_py(*mapping, event_, context);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (errors && context.contains("errors") && py::isinstance<py::list>(context["errors"])) {
            // The Python list began as a copy of this one, so it replaces the content: given "a",
            // with "b" appended by the function, adding without clearing would leave a, a, b.
            errors->clear();
            for (py::handle entry : py::reinterpret_borrow<py::list>(context["errors"]))
                errors->push_back(py::str(entry).cast<std::string>());
        }
        // Rethrown inside this try so that a Python error held since the call is converted by the
        // same handler.
        if (failure) std::rethrow_exception(failure);
        // A "values" the function sets on its own is ignored when none was given.
        if (!hasValues) return common::Value();
        if (!context.contains("values")) throw std::out_of_range("'values'");
        return python::fromPython(context["values"]);
    } catch (py::error_already_set& error) {
        throw python::toPythonError(error);
    }
}

common::Value SaveFormActions::_fire(SaveFormEvent& context) { return context.fire(); }

std::vector<std::pair<std::string, std::string>> eventFunctionDigests() {
    namespace cad = kestro_plm_core::cad;
    std::vector<std::pair<std::string, std::string>> out;
    const auto mapping = cad::GLOBAL_CONFIGURATION().server_mapping();
    if (!mapping) return out;
    const common::Value& values = mapping->values();
    if (!values.is_object() || !values.contains("events") || !values["events"].is_object()) return out;
    const common::Value& events = values["events"];
    // Walking the known events fixes the order and passes over other keys of the mapping.
    for (const char* event : cad::EVENTS) {
        auto it = events.find(event);
        if (it == events.end() || !it->is_string() || it->get<std::string>().empty()) continue;
        const std::string text = it->get<std::string>();
        // The text itself is hashed, so even a changed space or comment in a function gives
        // another digest.
        const QByteArray digest = QCryptographicHash::hash(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                           QCryptographicHash::Sha256);
        out.emplace_back(event, "sha256:" + digest.toHex().toStdString());
    }
    return out;
}

std::vector<std::string> EventDigestMemory::changedSince(
    const std::string& erp, const std::vector<std::pair<std::string, std::string>>& digests) {
    std::vector<std::string> changed;
    if (const auto seen = previous_.find(erp); seen != previous_.end()) {
        auto digestOf = [](const std::vector<std::pair<std::string, std::string>>& list, const char* event) {
            for (const auto& [name, digest] : list)
                if (name == event) return digest;
            // No stored digest is empty, since each starts with "sha256:", so a function added or
            // removed counts as changed too.
            return std::string();
        };
        for (const char* event : kestro_plm_core::cad::EVENTS)
            if (digestOf(digests, event) != digestOf(seen->second, event)) changed.emplace_back(event);
    }
    // Stored after the comparison, which still needs the old entry. Digest d1, then d2, then d2
    // again answers nothing, the event, nothing.
    previous_[erp] = digests;
    return changed;
}

// The next call for any ERP is then a first one and reports no change.
void EventDigestMemory::forget() { previous_.clear(); }

EventDigestMemory& eventDigestMemory() {
    static EventDigestMemory memory;
    return memory;
}

}  // namespace kestro_app_larkspan
