#pragma once
// The mapping settings an application keeps on the ERP for the whole company: per CAD, the
// links from CAD properties to ERP product fields with their optional Python functions, and
// the functions of the save's events. Functions are compiled by the embedded interpreter and
// see the ERP of the login as `erp`.
//
// Functions are code downloaded from the server and run with the user's rights (Python's
// built-ins are no sandbox). They are compiled and run only when the settings document was
// last written by a user allowed to write company settings; otherwise the links are loaded
// without their functions and one MappingError says why.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/attribute_entry.h"
#include "kestro_plm_core/cad/lookup_tables.h"

namespace vuvidevur::core {
class ErpBackend;
}

namespace kestro_plm_core::cad {

inline constexpr int SETTINGS_VERSION = 1;

// The save's events, in order.
extern const std::array<const char*, 11> EVENTS;
bool isEvent(std::string_view name);
// "before_cad_read, after_cad_read, ..." (the event names in order, joined by ", ").
std::string eventList();

// The value type a CAD value is converted to for an ERP field type; none for other types.
std::optional<ValueType> VALUE_TYPES(std::string_view erpType);

// The names `erp` answers: every contract operation but write_custom_settings and connect,
// sorted by character code.
const std::vector<std::string>& ERP_METHODS();

// A function of the settings that cannot be used, or that failed. The message names the
// function's label; the traceback is the interpreter's, when it had one.
class MappingError : public std::runtime_error {
public:
    explicit MappingError(const std::string& message, std::string label = {}, std::string traceback = {},
                          bool stopped = false);
    const std::string& label() const { return label_; }
    const std::string& traceback() const { return traceback_; }
    // The function ran past its time bound (python::codeTimeBound) and was stopped.
    bool stopped() const { return stopped_; }

private:
    std::string label_;
    std::string traceback_;
    bool stopped_ = false;
};

// Answers the backend the functions reach, or none when there is no login.
using BackendProvider = std::function<std::shared_ptr<vuvidevur::core::ErpBackend>()>;

// What the functions see as `erp`: the contract's operations of the backend of the login.
class ErpFacade {
public:
    explicit ErpFacade(BackendProvider provider) : _backend_provider(std::move(provider)) {}
    BackendProvider _backend_provider;
};

// A compiled function of the settings. Calls run with the interpreter's lock held.
class MappingFunction {
public:
    struct Impl;
    MappingFunction() = default;
    explicit MappingFunction(std::shared_ptr<Impl> impl, std::optional<std::string> guard = std::nullopt)
        : impl_(std::move(impl)), guard_(std::move(guard)) {}

    explicit operator bool() const { return static_cast<bool>(impl_); }
    // The function's name ("call" when it has none).
    std::string name() const;
    // Calls it with the values. A failure of a guarded function is a MappingError naming its
    // label; an unguarded one raises the interpreter's error as it was raised (a MappingError
    // the function raised stays one).
    common::Value operator()(const std::vector<common::Value>& args) const;
    const std::shared_ptr<Impl>& impl() const { return impl_; }
    // The label its failures name; none while unguarded.
    const std::optional<std::string>& guard() const { return guard_; }

private:
    std::shared_ptr<Impl> impl_;
    std::optional<std::string> guard_;
};

// The callable the text's first top-level `def` defines, run once in a namespace holding
// only `erp` and "__name__". Raises MappingError for a syntax error, a text without a
// function, or a failure while the text runs. The text's top-level statements, and every call of
// the function, run within the time bound of python/time_bound.h: past it they are stopped, and
// the MappingError says so (stopped()); a text stopped once is not run again by this process,
// and a function stopped once raises the same error at every later call.
MappingFunction compile_function(const std::optional<std::string>& source, const std::string& label,
                                 const std::shared_ptr<ErpFacade>& erp = nullptr);
// The same function, its failures become MappingError "<label> failed: <text>" (a
// MappingError passes unchanged).
MappingFunction _guarded(MappingFunction function, const std::string& label);
// None for none; else a hook of (file node, value) that calls the function with the value alone.
Hook _value_only(MappingFunction function);

// A function of the settings that could not be used: its label and the message.
struct MappingIssue {
    std::string label;
    std::string message;
    bool stopped = false;  // it ran past its time bound
    friend bool operator==(const MappingIssue&, const MappingIssue&) = default;
};

// A link without language of one CAD: what the configuration puts in its product dictionary.
struct ProductLink {
    std::string field;
    std::optional<ValueType> value_type;
    Hook to_erp;  // (file node, value); empty: none
    Hook to_cad;
    bool read_only = false;
};

struct ProductLayer {
    OrderedMap<std::string, ProductLink> attributes;
    ServerTranslations translations;
};

// Whether the settings' functions may run: they may only when the document's last writer
// may write company settings (asked for by issue 4: they are code the server hands out, and
// anyone who may write a settings document would run it on every designer's machine).
// Untrusted unless that was checked.
struct FunctionTrust {
    bool allowed = false;
    std::string reason = "The functions of the mapping settings were not run: who last wrote them was not checked.";

    // Who last wrote the functions, when the backend told.
    std::optional<std::string> writer;

    static FunctionTrust trusted() { return {true, {}}; }
};

// Whether the settings carry any function text (an event or a link's to_erp or to_cad).
bool settingsHaveFunctions(const common::Value& values);

class ServerMapping {
public:
    // `values` none or an empty object: no settings.
    explicit ServerMapping(const common::Value& values = nullptr, std::shared_ptr<ErpFacade> erp = nullptr,
                           FunctionTrust trust = {});
    ~ServerMapping();

    const common::Value& values() const { return values_; }
    const std::shared_ptr<ErpFacade>& erp() const { return erp_; }
    bool functionsAllowed() const { return trust_.allowed; }
    // Whether the functions may run, why not, and who last wrote them.
    const FunctionTrust& trust() const { return trust_; }

    // The event names the settings misuse, the functions that did not compile and, when the
    // functions may not run, why. The entries of the links are those of the latest
    // product_layer and are not repeated by later ones.
    std::vector<MappingIssue> errors() const;

    bool has_mapping(const std::string& cad) const;
    // The links of that CAD (a new array; empty when there are none).
    common::Value links(const std::string& cad) const;
    // The links of that CAD, their functions compiled anew.
    ProductLayer product_layer(const std::string& cad) const;

    // Runs the event's function with a context of the named values (and "erp" and "event"
    // unless given) and answers the context as the function left it; members the JSON value
    // cannot carry ("erp") are left out of the answer. std::invalid_argument
    // "not an event: %r" for a name outside EVENTS.
    common::Value fire(const std::string& event, const common::Value& context = common::Value::object()) const;
    // The compiled function of an event, empty when the settings have none.
    MappingFunction eventFunction(const std::string& event) const;

    // The guarded function of the text, or a broken function that raises the compile failure
    // at every call; the failure is added to `issues`.
    MappingFunction _compiled(const std::string& source, const std::string& label,
                              std::vector<MappingIssue>& issues) const;
    // The same, the failure added to `errors` (with the entries of the latest product layer).
    MappingFunction _compiled(const std::string& source, const std::string& label) const;

private:

    common::Value values_;
    std::shared_ptr<ErpFacade> erp_;
    FunctionTrust trust_;
    std::vector<MappingIssue> constructionErrors_;
    mutable std::vector<MappingIssue> linkErrors_;
    std::vector<std::pair<std::string, MappingFunction>> _events;
};

// The mapping with no settings and no `erp`: the configuration holds it until the first
// settings are read.
const std::shared_ptr<const ServerMapping>& EMPTY();

}  // namespace kestro_plm_core::cad
