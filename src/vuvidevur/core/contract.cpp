/*
 * Defines the operations a backend can offer, grouped into facets, and checks how well a backend
 * class keeps to them. The table in FACETS is the common source: the set of contract methods, the
 * list of implemented ones and the validation are all derived from it. ErpBackend gives each of
 * these operations a default that throws ErpNotSupported, so a backend overrides just those it
 * offers. Validation works on a BackendClass, a description with its overrides and declared
 * capabilities, and needs no backend object. Separately, ErpOperation gives nested work on one
 * thread a common number.
 */
#include "vuvidevur/core/contract.h"

#include <algorithm>
#include <atomic>

#include "common/logging.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::core {

namespace r = repr_detail;

// An operation may belong to more than one facet: "download" is in "files" and in "download",
// "search" in "browse" and in "search". Overriding it counts for both. The order here is the order
// in which validate lists facets, and a new operation also needs its refusing default in
// ErpBackend.
const std::vector<Facet>& FACETS() {
    static const std::vector<Facet> facets{
        {"session", {"connect", "is_connected", "server_info"}},
        {"settings", {"custom_settings", "write_custom_settings", "can_write_custom_settings"}},
        {"documents",
         {"find_documents", "read_document", "related_documents", "next_document_name",
          "document_can_be_saved", "is_document_revisable", "latest_document_revisions", "find_revisions"}},
        {"products",
         {"find_products", "read_product", "create_product", "write_product", "copy_product",
          "delete_product", "is_product_revisable", "product_template"}},
        {"save", {"save"}},
        {"save_preview", {"save_preview"}},
        {"product_sequence", {"next_product_code"}},
        {"check_in", {"analyse_check_in", "check_in"}},
        {"check_out", {"check_out_state", "request_check_out", "analyse_check_out", "check_out"}},
        {"files", {"download", "attach_file"}},
        {"download", {"download"}},
        {"browse", {"search", "my_checkouts", "previews"}},
        {"search", {"search"}},
        {"structure", {"structure"}},
        {"printouts", {"printouts"}},
        {"activities", {"activities", "run_activity_action"}},
        {"notes", {"post_note"}},
        {"bom_write",
         {"find_boms", "bom_lines", "create_bom", "create_bom_line", "delete_bom", "archive_bom",
          "bom_line_fields"}},
        {"field_catalogue", {"product_fields"}},
        {"translations", {"languages", "write_translations", "read_translations"}},
        {"native", {"native"}},
        {"configurator", {"document_for_configuration"}},
    };
    return facets;
}

// Gives null for an unknown name. The pointer leads into the static table, so it stays valid for
// as long as the program runs.
const Facet* facet(std::string_view name) {
    for (const auto& f : FACETS())
        if (f.name == name) return &f;
    return nullptr;
}

// Flags are capabilities without operations behind them, so validate accepts them without looking
// for overrides.
bool is_flag(std::string_view name) { return std::find(FLAGS.begin(), FLAGS.end(), name) != FLAGS.end(); }

// Flattened once, on first use; being a set, it holds an operation shared by two facets a single
// time.
const std::set<std::string>& _CONTRACT_METHODS() {
    static const std::set<std::string> methods = [] {
        std::set<std::string> out;
        for (const auto& f : FACETS())
            for (auto op : f.operations) out.emplace(op);
        return out;
    }();
    return methods;
}

// ---- ErpBackend ---------------------------------------------------------------------------

ErpBackend::ErpBackend(std::string name, std::set<std::string> capabilities)
    : name_(std::move(name)), capabilities_(std::move(capabilities)) {}

// Answers from the declared capabilities alone and does not look at whether the operations are
// overridden; comparing the two is the work of validate.
bool ErpBackend::supports(const std::string& capability) const { return capabilities_.count(capability) != 0; }

void ErpBackend::require(const std::string& capability) const {
    if (!supports(capability)) throw ErpNotSupported(r::fill("%s does not support %r", {name_, capability}));
}

// Puts this backend's own name into the reference, which is what lets a backend recognise its
// references later and turn away those of another ERP.
ErpRef ErpBackend::ref(const std::string& kind, common::Value key) const { return ErpRef(name_, kind, std::move(key)); }

// Throws on every path, which is why the defaults below that have a result type can end without a
// return. The operation's name is passed a second time on its own, apart from the message text.
void ErpBackend::_unsupported(std::string_view operation) const {
    throw ErpNotSupported(r::fill("%s does not implement %s", {name_, std::string(operation)}), std::string(operation));
}

// By default the other thread gets this same object, not a copy, so both threads share its state;
// a backend that cannot bear that has to override this. The lock comes back empty for an object no
// shared_ptr owns, such as one on the stack, and that is refused because nothing would keep it
// alive for the other thread.
std::shared_ptr<ErpBackend> ErpBackend::for_thread() {
    std::shared_ptr<ErpBackend> self = weak_from_this().lock();
    if (!self) {
        throw ErpError(name_ + " cannot be handed to another thread: it is not owned by a shared_ptr "
                               "(make it with std::make_shared or through its class's factory)");
    }
    return self;
}

// The defaults from here on refuse under their own name. The few that return something empty
// instead belong to no facet, so a backend may leave them alone without validation complaining.
common::Value ErpBackend::custom_settings(const std::string&) { _unsupported("custom_settings"); }
void ErpBackend::write_custom_settings(const std::string&, const common::Value&) { _unsupported("write_custom_settings"); }
bool ErpBackend::can_write_custom_settings() { _unsupported("can_write_custom_settings"); }
// Empty means that the writer is not known, which is no error: the caller can ask any backend.
SettingsWriter ErpBackend::settings_writer(const std::string&) { return {}; }

std::vector<ErpRef> ErpBackend::find_documents(const std::string&, const common::Value&) { _unsupported("find_documents"); }
common::Value ErpBackend::read_document(const ErpRef&, const Names&) { _unsupported("read_document"); }
std::vector<ErpRef> ErpBackend::related_documents(const ErpRef&) { _unsupported("related_documents"); }
std::string ErpBackend::next_document_name(const common::Value&) { _unsupported("next_document_name"); }
std::vector<SaveCheck> ErpBackend::document_can_be_saved(const common::Value&) { _unsupported("document_can_be_saved"); }
bool ErpBackend::is_document_revisable(const ErpRef&) { _unsupported("is_document_revisable"); }
common::Value ErpBackend::latest_document_revisions(const Names&) { _unsupported("latest_document_revisions"); }
std::pair<common::Value, common::Value> ErpBackend::find_revisions(const std::string&, const std::string&) {
    _unsupported("find_revisions");
}

std::vector<ErpRef> ErpBackend::find_products(const std::string&, const common::Value&) { _unsupported("find_products"); }
common::Value ErpBackend::read_product(const ErpRef&, const Names&) { _unsupported("read_product"); }
ErpRef ErpBackend::create_product(const common::Value&) { _unsupported("create_product"); }
void ErpBackend::write_product(const ErpRef&, const common::Value&) { _unsupported("write_product"); }
ErpRef ErpBackend::copy_product(const ErpRef&) { _unsupported("copy_product"); }
void ErpBackend::delete_product(const ErpRef&) { _unsupported("delete_product"); }
bool ErpBackend::is_product_revisable(const ErpRef&) { _unsupported("is_product_revisable"); }
ErpRef ErpBackend::product_template(const ErpRef&) { _unsupported("product_template"); }

SaveResult ErpBackend::save(const common::Value&, Progress*) { _unsupported("save"); }
SavePreview ErpBackend::save_preview(const common::Value&) { _unsupported("save_preview"); }
std::string ErpBackend::next_product_code(const std::string&, int) { _unsupported("next_product_code"); }

CheckInAnalysis ErpBackend::analyse_check_in(const ErpRef&) { _unsupported("analyse_check_in"); }
void ErpBackend::check_in(const std::vector<CheckInItem>&) { _unsupported("check_in"); }
CheckOutState ErpBackend::check_out_state(const ErpRef&) { _unsupported("check_out_state"); }
void ErpBackend::request_check_out(const ErpRef&) { _unsupported("request_check_out"); }
CheckOutAnalysis ErpBackend::analyse_check_out(const ErpRef&) { _unsupported("analyse_check_out"); }
std::vector<CheckOutItem> ErpBackend::check_out(const std::vector<CheckOutItem>&, bool) { _unsupported("check_out"); }

std::optional<Path> ErpBackend::download(const ErpRef&, const Path&, bool) { _unsupported("download"); }
std::vector<std::string> ErpBackend::download_problems() { return {}; }
std::optional<DocumentFile> ErpBackend::document_file(const ErpRef&) { return std::nullopt; }
// One empty entry for each reference, so the result can be matched to `refs` by position: three
// references give three entries without a checksum. An override has to keep that length and order.
std::vector<std::optional<std::string>> ErpBackend::file_checksums(const std::vector<ErpRef>& refs) {
    return std::vector<std::optional<std::string>>(refs.size());
}
ErpRef ErpBackend::attach_file(const ErpRef&, const Path&, bool) { _unsupported("attach_file"); }

ResultPage ErpBackend::search(const std::string&, const Query&, std::int64_t, std::int64_t, const std::optional<Names>&) {
    _unsupported("search");
}
ResultPage ErpBackend::my_checkouts(std::int64_t, std::int64_t) { _unsupported("my_checkouts"); }
std::vector<Preview> ErpBackend::previews(const std::vector<ErpRef>&) { _unsupported("previews"); }

TreeNode ErpBackend::structure(const ErpRef&, const std::string&) { _unsupported("structure"); }
std::vector<Bytes> ErpBackend::printouts(const std::vector<ErpRef>&) { _unsupported("printouts"); }
Table ErpBackend::activities(const std::optional<Query>&) { _unsupported("activities"); }
void ErpBackend::run_activity_action(const ErpRef&, const std::string&) { _unsupported("run_activity_action"); }
void ErpBackend::post_note(const ErpRef&, const std::string&) { _unsupported("post_note"); }

std::vector<ErpRef> ErpBackend::find_boms(const ErpRef&) { _unsupported("find_boms"); }
std::vector<ResultRow> ErpBackend::bom_lines(const ErpRef&) { _unsupported("bom_lines"); }
ErpRef ErpBackend::create_bom(const ErpRef&, const common::Value&) { _unsupported("create_bom"); }
ErpRef ErpBackend::create_bom_line(const ErpRef&, const common::Value&) { _unsupported("create_bom_line"); }
void ErpBackend::delete_bom(const ErpRef&) { _unsupported("delete_bom"); }
void ErpBackend::archive_bom(const ErpRef&) { _unsupported("archive_bom"); }
common::Value ErpBackend::bom_line_fields() { _unsupported("bom_line_fields"); }

std::vector<ErpField> ErpBackend::product_fields() { _unsupported("product_fields"); }
Languages ErpBackend::languages() { _unsupported("languages"); }
void ErpBackend::write_translations(const ErpRef&, const common::Value&) { _unsupported("write_translations"); }
common::Value ErpBackend::read_translations(const ErpRef&, const Names&) { _unsupported("read_translations"); }
common::Value ErpBackend::native(const common::Value&, const common::Value&) { _unsupported("native"); }
std::optional<ConfiguredDocument> ErpBackend::document_for_configuration(const std::string&) {
    _unsupported("document_for_configuration");
}

// Refuses whatever it is asked for, naming the requested operation rather than "call", so the
// error reads like that of a direct call.
common::Value ErpBackend::call(const std::string& operation, const common::Value&, const common::Value&) {
    _unsupported(operation);
}

// ---- classes and validation ---------------------------------------------------------------

BackendClass base_backend_class() {
    // Describes the bare base class. It has no overrides, and its empty name makes validate report
    // an error, so it does not pass as a backend.
    BackendClass cls;
    cls.class_name = "ErpBackend";
    cls.name = "";
    return cls;
}

// Counts overrides of facet operations only. An override of something outside the facets, such as
// document_file, is left out of the result.
std::set<std::string> BackendClass::implemented_methods() const {
    std::set<std::string> out;
    for (const auto& f : FACETS())
        for (auto op : f.operations)
            if (overrides.count(std::string(op))) out.emplace(op);
    return out;
}

std::string BackendClass::printable() const { return "<class " + r::text(class_name) + ">"; }

namespace {

std::string join(const std::vector<std::string>& items, const char* sep = ", ") {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

// Whether the class offers a callable operation of that name, as validation counts it.
template <class Cls>
bool offers(const Cls& cls, const std::string& op, bool is_backend, const std::set<std::string>* overrides) {
    // Has to be the first test. ErpBackend has a refusing default for each facet operation, so the
    // method being there proves nothing and only an override counts. `overrides` is read only for
    // backend classes, which is why the caller for UI classes may pass null.
    if (is_backend && _CONTRACT_METHODS().count(op)) return overrides->count(op) != 0;
    if (cls.operations.count(op)) return true;
    if (is_backend) {
        // What ErpBackend itself offers outside the facets is always there.
        static const std::set<std::string> base{"for_thread",      "download_problems", "document_file",
                                                "file_checksums",  "settings_writer",   "supports",
                                                "require",         "ref",               "validate",
                                                "implemented_methods", "call"};
        if (base.count(op)) return true;
    }
    return false;
}

template <class Cls>
std::vector<std::string> missing(const Cls& cls, const Interfaces& interfaces, const std::string& asker,
                                 bool is_backend, const std::set<std::string>* overrides) {
    // Works on a copy sorted by interface name, so the messages come in the same order however the
    // interfaces were given. The stable sort keeps entries with equal names in their given order.
    std::vector<std::pair<std::string, std::vector<std::string>>> sorted(interfaces.begin(), interfaces.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> errors;
    for (const auto& [name, operations] : sorted) {
        std::vector<std::string> lacking;
        // All operations lacking from one interface go into a single message, so there is at most
        // one error for each interface.
        for (const auto& op : operations)
            if (!offers(cls, op, is_backend, overrides)) lacking.push_back(op);
        if (!lacking.empty())
            errors.push_back(r::fill(messages::INTERFACE_REQUIRED, {asker, name, join(lacking)}));
    }
    return errors;
}

}  // namespace

std::vector<std::string> missing_methods(const BackendClass& cls, const Interfaces& interfaces,
                                         const std::string& asker) {
    // A class that does not derive from ErpBackend is judged by its own operations alone, without
    // credit for what the base class offers.
    return missing(cls, interfaces, asker, cls.derives_from_backend, &cls.overrides);
}

std::vector<std::string> missing_methods(const UiClass& cls, const Interfaces& interfaces, const std::string& asker) {
    // A UI class has no facets and no base operations to count, so only what it lists itself is
    // accepted.
    return missing(cls, interfaces, asker, false, nullptr);
}

// Gathers its findings instead of throwing at the first, so one run shows them all. The facets
// have to be sorted first, because the checks after them read the report's implemented and partial
// lists.
ValidationReport BackendClass::validate(const HostRequirements& requirements) const {
    ValidationReport report;
    // A class without a name is reported under its class name, so the log lines still say which
    // one is meant.
    report.backend = name.empty() ? class_name : name;
    if (name.empty()) report.errors.push_back(messages::NO_NAME);

    const std::set<std::string> done = implemented_methods();
    for (const auto& f : FACETS()) {
        // Each facet lands in exactly one of three places. With only check_in overridden, the
        // facet "check_in" is partial and lacks "analyse_check_in"; with neither of its two
        // operations it is missing, with both it is implemented.
        std::vector<std::string> lacking;
        for (auto op : f.operations)
            if (!done.count(std::string(op))) lacking.emplace_back(op);
        if (lacking.empty())
            report.implemented.emplace_back(f.name);
        else if (lacking.size() == f.operations.size())
            report.missing.emplace_back(f.name);
        else
            report.partial.insert_or_assign(std::string(f.name), lacking);
    }

    auto is_implemented = [&](const std::string& f) {
        return std::find(report.implemented.begin(), report.implemented.end(), f) != report.implemented.end();
    };
    for (const auto& capability : capabilities) {  // std::set: ascending by character code
        // Has to come before the facet look-up, which would report a flag as an unknown
        // capability.
        if (is_flag(capability)) continue;
        const Facet* declared = facet(capability);
        if (!declared) {
            report.errors.push_back(r::fill(messages::UNKNOWN_CAPABILITY, {capability}));
            continue;
        }
        if (is_implemented(capability)) continue;
        std::vector<std::string> lacking;
        // A partial facet names only the operations still to be written. One that is not partial
        // is missing altogether at this point, so its whole list is named.
        if (const auto* partly = report.partial.find(capability))
            lacking = *partly;
        else
            for (auto op : declared->operations) lacking.emplace_back(op);
        report.errors.push_back(r::fill(messages::DECLARED_NOT_IMPLEMENTED, {capability, join(lacking)}));
    }
    // The opposite check: what works but is not declared. As shared operations count for each of
    // their facets, overriding "download" alone already calls for the capability "download", and
    // adding "attach_file" calls for "files" too.
    for (const auto& f : report.implemented)
        if (!capabilities.count(f)) report.errors.push_back(r::fill(messages::IMPLEMENTED_NOT_DECLARED, {f}));

    const std::string asker = requirements.host().empty() ? "the host" : requirements.host();
    // Compares with what the class declares, not with what it implements. A required facet that is
    // declared but incomplete has already been reported above and gets no second error here.
    for (const auto& f : requirements.facets())
        if (!capabilities.count(f)) report.errors.push_back(r::fill(messages::FACET_REQUIRED, {asker, f}));
    for (auto& error : missing_methods(*this, requirements.interfaces(), asker)) report.errors.push_back(std::move(error));

    // Logged at the end, when the list is complete, so each error is written once and in the order
    // of the report.
    for (const auto& error : report.errors) LK_ERROR(r::fill(messages::LOG_LINE, {report.backend, error}));
    return report;
}

namespace {
// The operation open on this thread and how many objects hold it.
thread_local std::uint64_t openOperation = 0;
// Kept per thread, like the number above, so work on one thread neither joins nor ends an
// operation on another.
thread_local int operationHolders = 0;
// Shared by all threads and atomic, so two operations that start at the same moment still get
// different numbers. Counting up before use makes the first number 1 and leaves 0 to mean that no
// operation is open.
std::atomic<std::uint64_t> lastOperation{0};
}  // namespace

// Only the outermost object on a thread draws a number. If it gets 5, an object made while it
// lives also sees 5; when the last of them is gone the number falls back to 0, and the next
// operation gets a higher one.
ErpOperation::ErpOperation() {
    if (operationHolders++ == 0) openOperation = ++lastOperation;
}

// Has to run on the thread that made the object, because it lowers that thread's own count. On
// another thread the count would drop below zero there and never come back to zero here.
ErpOperation::~ErpOperation() {
    if (--operationHolders == 0) openOperation = 0;
}

// Gives 0 outside any operation. Equal numbers other than 0 mean the same outermost operation, so
// a caller can use the number to tell whether it is still in the same one.
std::uint64_t ErpOperation::current() { return openOperation; }

}  // namespace vuvidevur::core
