#pragma once
// The save form's side of the mapping's events: the context handed to an event's function,
// with the live document nodes, occurrences and structure, and what is read back from it.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"

namespace kestro_app_larkspan {

class SaveFormEvent {
public:
    using FileModelObject = kestro_plm_core::model_object::FileModelObject;
    using RelationModelObject = kestro_plm_core::model_object::RelationModelObject;
    using Structure = kestro_plm_core::model_object::Structure;

    // Whether the mapping in force has a function for the event is asked here: an event
    // nobody listens to keeps only the values it is given, to hand them back, and its context
    // is never made (most events of an Upload fire for every product, BOM and line).
    explicit SaveFormEvent(std::string event);

    SaveFormEvent& structure(Structure* value) { return add("structure", value); }
    SaveFormEvent& file(FileModelObject* value) { return add("file", value); }
    SaveFormEvent& relation(const char* key, RelationModelObject* value) { return add(key, value); }
    template <class T>
    SaveFormEvent& value(const char* key, T&& value) {
        if (listened_ || std::string_view(key) == "values")
            items_.emplace_back(key, Item(common::Value(std::forward<T>(value))));
        return *this;
    }
    SaveFormEvent& notWritten(const NotWritten* value) { return add("not_written", value); }
    // The list itself: what the function appends to it is appended here too.
    SaveFormEvent& errors(std::vector<std::string>* value) { return add("errors", value); }

    // Runs the event's function of the mapping in force with the context and answers what the
    // context holds under "values" afterwards (the values given when the mapping has no
    // function for the event). std::invalid_argument "not an event: %r" for an unknown name;
    // the mapping's MappingError for a failing function; std::out_of_range "'values'" when
    // the function removed the values that were given. An event fires once: the values given
    // are handed back, not copied.
    common::Value fire();

private:
    using Item = std::variant<common::Value, Structure*, FileModelObject*, RelationModelObject*, const NotWritten*,
                              std::vector<std::string>*>;
    template <class T>
    SaveFormEvent& add(const char* key, T value) {
        if (listened_) items_.emplace_back(key, Item(std::move(value)));
        return *this;
    }

    std::string event_;
    bool listened_ = false;
    std::vector<std::pair<std::string, Item>> items_;
};

// The digests ("sha256:<hex>") of the event functions of the mapping in force, by event, in
// the events' order; events without a function are left out.
std::vector<std::pair<std::string, std::string>> eventFunctionDigests();

// The event functions' digests seen at the previous upload of the process to each ERP, so that
// a change is told once. Kept by the ERP the mapping is kept on: the mapping of another server or
// database, reached after a new login in the same tray, is no change of the first one's.
class EventDigestMemory {
public:
    // The names of the events whose function changed since the previous call for `erp` (none
    // at the first call for it), in the events' order; remembers `digests` for `erp`.
    std::vector<std::string> changedSince(const std::string& erp,
                                          const std::vector<std::pair<std::string, std::string>>& digests);
    void forget();

private:
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> previous_;
};
EventDigestMemory& eventDigestMemory();

}  // namespace kestro_app_larkspan
