#pragma once
// What the client asks of an ERP: the abstract backend ErpBackend, its operations grouped in
// facets, the capabilities a backend declares, and the validation of a backend class against
// the contract and an application's requirements.
//
// Only the session facet is mandatory (its three operations are pure virtual). Every other
// contract operation has a base body that raises ErpNotSupported "%s does not implement %s"
// (backend name, operation name) until a backend overrides it. A backend declares the facets
// it offers in full; callers ask supports() before they use a facet a backend may lack.
//
// A backend class is known without an instance through its BackendClass descriptor: name,
// capabilities, field map, factory, the contract operations it overrides and its further named
// operations. describe<T>() fills the overridden operations from the C++ class itself (an
// operation counts as overridden when T or a class between T and ErpBackend declares it with
// the contract's exact signature), so the descriptor cannot disagree with the code.
//
// Outside the facets (never counted, declared or required): for_thread, download_problems,
// document_file, file_checksums, settings_writer, and call(), the door to a backend's further
// named operations.
//
// settings_writer(name) answers who last wrote the settings document `name` and whether that
// user may write company settings (on Odoo, a member of "base.group_system"); either part may
// be "cannot tell" (none). Functions kept in a settings document may run only when the answer
// says yes (SettingsWriter::trusted()). The base answers "cannot tell" for both.
#include <any>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/value.h"
#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/fields.h"
#include "vuvidevur/core/options.h"
#include "vuvidevur/core/ordered_map.h"
#include "vuvidevur/core/refs.h"
#include "vuvidevur/core/requirements.h"
#include "vuvidevur/core/types.h"

namespace vuvidevur::core {

// ---- facets and flags ---------------------------------------------------------------------

struct Facet {
    std::string_view name;
    std::vector<std::string_view> operations;
};
// The 22 facets in order, each with its operations in order.
const std::vector<Facet>& FACETS();
// The facet of that name, nullptr when none.
const Facet* facet(std::string_view name);
// Capabilities that are flags, not facets.
inline constexpr std::array<std::string_view, 3> FLAGS{"server_previews", "where_used", "workflow"};
bool is_flag(std::string_view name);
// The 54 distinct operation names of FACETS.
const std::set<std::string>& _CONTRACT_METHODS();

// Every contract operation, for X-macro expansion.
#define VUVIDEVUR_CONTRACT_OPERATIONS(X)                                                       \
    X(connect) X(is_connected) X(server_info) X(custom_settings) X(write_custom_settings)      \
    X(can_write_custom_settings) X(find_documents) X(read_document) X(related_documents)      \
    X(next_document_name) X(document_can_be_saved) X(is_document_revisable)                   \
    X(latest_document_revisions) X(find_revisions) X(find_products) X(read_product)           \
    X(create_product) X(write_product) X(copy_product) X(delete_product)                      \
    X(is_product_revisable) X(product_template) X(save) X(save_preview) X(next_product_code)  \
    X(analyse_check_in) X(check_in) X(check_out_state) X(request_check_out)                   \
    X(analyse_check_out) X(check_out) X(download) X(attach_file) X(search) X(my_checkouts)    \
    X(previews) X(structure) X(printouts) X(activities) X(run_activity_action) X(post_note)   \
    X(find_boms) X(bom_lines) X(create_bom) X(create_bom_line) X(delete_bom) X(archive_bom)   \
    X(bom_line_fields) X(product_fields) X(languages) X(write_translations)                   \
    X(read_translations) X(native) X(document_for_configuration)

// ---- one operation of the user's -----------------------------------------------------------

// An operation of the user's (a CAD's activation, the Mapping entry's opening, an Upload) asks
// the server once for what it needs to know of the server's state (a settings document, the
// external ids that stand in a save's way), however many of its steps need it: while an object
// of this class lives on a thread, a backend answers such a question asked on that thread in the
// same operation with what it was told, and asks the server again in the next operation. An
// object made while another lives on the thread joins that one's operation. (Each step asked the
// server again: one CAD activation read the settings twice, the Mapping entry's opening five
// times, an Upload of a thousand parts read the external ids before each of its four imports.)
class ErpOperation {
public:
    ErpOperation();
    ~ErpOperation();
    ErpOperation(const ErpOperation&) = delete;
    ErpOperation& operator=(const ErpOperation&) = delete;
    // The operation open on this thread, a number no other operation had; 0 when none is open.
    static std::uint64_t current();
};

// ---- the backend --------------------------------------------------------------------------

using Path = std::filesystem::path;
using Names = std::vector<std::string>;
using Languages = std::vector<std::pair<std::string, std::string>>;

class ErpBackend : public std::enable_shared_from_this<ErpBackend> {
public:
    virtual ~ErpBackend() = default;
    ErpBackend(const ErpBackend&) = delete;
    ErpBackend& operator=(const ErpBackend&) = delete;

    // Class-level declarations, as the backend's class states them.
    const std::string& name() const { return name_; }
    const std::set<std::string>& capabilities() const { return capabilities_; }

    // Whether the capability (facet or flag) is declared.
    virtual bool supports(const std::string& capability) const;
    // ErpNotSupported "%s does not support %r" when supports() says no.
    void require(const std::string& capability) const;
    // A reference of this backend; ValueError for a kind Kind does not know.
    ErpRef ref(const std::string& kind, common::Value key) const;

    // -- session (mandatory)
    virtual void connect(const Credentials& credentials) = 0;
    virtual bool is_connected() = 0;
    virtual ServerInfo server_info() = 0;

    // The backend a worker thread uses; the base answers this very backend, which must be
    // owned by a shared_ptr (ErpError otherwise).
    virtual std::shared_ptr<ErpBackend> for_thread();

    // -- settings
    virtual common::Value custom_settings(const std::string& name = "settings");
    virtual void write_custom_settings(const std::string& name, const common::Value& values);
    virtual bool can_write_custom_settings();
    // Outside the facets: who last wrote the settings document (see the header comment).
    virtual SettingsWriter settings_writer(const std::string& name = "settings");

    // -- documents
    virtual std::vector<ErpRef> find_documents(const std::string& code,
                                               const common::Value& revision = nullptr);
    virtual common::Value read_document(const ErpRef& ref, const Names& fields);
    virtual std::vector<ErpRef> related_documents(const ErpRef& ref);
    virtual std::string next_document_name(const common::Value& hints = common::Value::object());
    virtual std::vector<SaveCheck> document_can_be_saved(const common::Value& items);
    virtual bool is_document_revisable(const ErpRef& ref);
    virtual common::Value latest_document_revisions(const Names& codes);
    virtual std::pair<common::Value, common::Value> find_revisions(const std::string& product_code,
                                                                   const std::string& document_code);

    // -- products
    virtual std::vector<ErpRef> find_products(const std::string& code,
                                              const common::Value& revision = nullptr);
    virtual common::Value read_product(const ErpRef& ref, const Names& fields);
    virtual ErpRef create_product(const common::Value& values);
    virtual void write_product(const ErpRef& ref, const common::Value& values);
    virtual ErpRef copy_product(const ErpRef& ref);
    virtual void delete_product(const ErpRef& ref);
    virtual bool is_product_revisable(const ErpRef& ref);
    virtual ErpRef product_template(const ErpRef& ref);

    // -- save, save_preview, product_sequence
    virtual SaveResult save(const common::Value& structure, Progress* progress = nullptr);
    virtual SavePreview save_preview(const common::Value& structure);
    virtual std::string next_product_code(const std::string& prefix = "PROD", int digits = 5);

    // -- check_in, check_out
    virtual CheckInAnalysis analyse_check_in(const ErpRef& ref);
    virtual void check_in(const std::vector<CheckInItem>& items);
    virtual CheckOutState check_out_state(const ErpRef& ref);
    virtual void request_check_out(const ErpRef& ref);
    virtual CheckOutAnalysis analyse_check_out(const ErpRef& ref);
    virtual std::vector<CheckOutItem> check_out(const std::vector<CheckOutItem>& items,
                                                bool force = false);

    // -- files, download
    virtual std::optional<Path> download(const ErpRef& ref, const Path& workspace,
                                         bool force_root = false);
    // Outside the facets: what the last download could not bring, "name: reason" a line.
    virtual std::vector<std::string> download_problems();
    // Outside the facets: the document's file as the ERP knows it; none when it cannot say.
    virtual std::optional<DocumentFile> document_file(const ErpRef& ref);
    // Outside the facets: the SHA-1 of each document's file as the ERP holds it (40 lower-case
    // hexadecimal characters), one answer per reference in the same order; none where the ERP
    // cannot say (no file, a backend that keeps no checksum: the base says none of all). The
    // check-in asks it of files changed within the ERP's time tolerance, which it otherwise
    // checked in unsent while saying it succeeded.
    virtual std::vector<std::optional<std::string>> file_checksums(const std::vector<ErpRef>& refs);
    virtual ErpRef attach_file(const ErpRef& owner, const Path& path, bool replace = false);

    // -- browse, search
    virtual ResultPage search(const std::string& kind, const Query& query, std::int64_t offset = 0,
                              std::int64_t limit = 40,
                              const std::optional<Names>& columns = std::nullopt);
    virtual ResultPage my_checkouts(std::int64_t offset = 0, std::int64_t limit = 40);
    virtual std::vector<Preview> previews(const std::vector<ErpRef>& refs);

    // -- structure, printouts, activities, notes
    virtual TreeNode structure(const ErpRef& ref, const std::string& direction = "down");
    virtual std::vector<Bytes> printouts(const std::vector<ErpRef>& refs);
    virtual Table activities(const std::optional<Query>& query = std::nullopt);
    virtual void run_activity_action(const ErpRef& activity, const std::string& action);
    virtual void post_note(const ErpRef& ref, const std::string& text);

    // -- bom_write
    virtual std::vector<ErpRef> find_boms(const ErpRef& product);
    virtual std::vector<ResultRow> bom_lines(const ErpRef& bom);
    virtual ErpRef create_bom(const ErpRef& product, const common::Value& values);
    virtual ErpRef create_bom_line(const ErpRef& bom, const common::Value& values);
    virtual void delete_bom(const ErpRef& bom);
    virtual void archive_bom(const ErpRef& bom);
    virtual common::Value bom_line_fields();

    // -- field_catalogue, translations, native, configurator
    virtual std::vector<ErpField> product_fields();
    virtual Languages languages();
    virtual void write_translations(const ErpRef& product, const common::Value& values);
    virtual common::Value read_translations(const ErpRef& product, const Names& fields);
    virtual common::Value native(const common::Value& args = common::Value::array(),
                                 const common::Value& kwargs = common::Value::object());
    virtual std::optional<ConfiguredDocument> document_for_configuration(const std::string& api_id);

    // A further named operation of the backend (BackendClass::operations), with positional
    // and named arguments; the base raises ErpNotSupported "%s does not implement %s".
    virtual common::Value call(const std::string& operation,
                               const common::Value& args = common::Value::array(),
                               const common::Value& kwargs = common::Value::object());

protected:
    ErpBackend(std::string name, std::set<std::string> capabilities = {"session"});
    // Raises ErpNotSupported "%s does not implement %s".
    [[noreturn]] void _unsupported(std::string_view operation) const;

private:
    friend void detail_bind_class(ErpBackend&, const std::string&, const std::set<std::string>&);
    std::string name_;
    std::set<std::string> capabilities_;
};

// A backend built from its class descriptor answers the descriptor's name and capabilities.
inline void detail_bind_class(ErpBackend& backend, const std::string& name, const std::set<std::string>& capabilities) {
    backend.name_ = name;
    backend.capabilities_ = capabilities;
}

// The user-interface object an ERP may ship (shows the ERP's own objects).
class ErpUi {
public:
    virtual ~ErpUi() = default;
};

// Answers the parent window for the ERP's own user interface.
using ParentProvider = std::function<std::any()>;

// ---- validation ---------------------------------------------------------------------------

struct ValidationReport {
    std::string backend;
    std::vector<std::string> implemented;
    OrderedMap<std::vector<std::string>> partial;
    std::vector<std::string> missing;
    std::vector<std::string> errors;

    bool ok() const { return errors.empty(); }
    friend bool operator==(const ValidationReport&, const ValidationReport&) = default;
};

// ---- classes ------------------------------------------------------------------------------

using BackendFactory = std::function<std::shared_ptr<ErpBackend>(const BackendOptions& options)>;
using UiFactory = std::function<std::shared_ptr<ErpUi>(ErpBackend& backend, const ParentProvider&)>;

// A backend class as validation, the registry and open_session see it.
struct BackendClass {
    std::string class_name;                          // the C++ class's own name
    std::string name;                                // registry name; "" fails validation
    std::set<std::string> capabilities{"session"};   // facets and flags declared
    FieldMap fields;                                 // default logical -> native names
    std::set<std::string> overrides;                 // contract operations overridden
    std::set<std::string> operations;                // further named operations (callable)
    std::set<std::string> attributes;                // further names that are plain values
    BackendFactory factory;                          // none for an abstract class
    bool derives_from_backend = true;

    // The contract operations the class overrides (only those of FACETS).
    std::set<std::string> implemented_methods() const;
    ValidationReport validate(const HostRequirements& requirements = NONE()) const;
    // "<class 'Name'>"
    std::string printable() const;
};

// A user-interface class of an ERP.
struct UiClass {
    std::string class_name;
    std::set<std::string> operations;
    std::set<std::string> attributes;
    UiFactory factory;
};

// The descriptor of ErpBackend itself: no name, "session" declared, nothing overridden.
BackendClass base_backend_class();

// Error texts of the interfaces a class lacks, interfaces in ascending order of name.
std::vector<std::string> missing_methods(const BackendClass& cls, const Interfaces& interfaces,
                                         const std::string& asker = "the host");
std::vector<std::string> missing_methods(const UiClass& cls, const Interfaces& interfaces,
                                         const std::string& asker = "the host");

// Message templates of the validation.
namespace messages {
inline constexpr char NO_NAME[] = "the backend has no name";
inline constexpr char UNKNOWN_CAPABILITY[] = "unknown capability %r";
inline constexpr char DECLARED_NOT_IMPLEMENTED[] = "declares %r but lacks %s";
inline constexpr char IMPLEMENTED_NOT_DECLARED[] = "implements %r without declaring it";
inline constexpr char FACET_REQUIRED[] = "%s requires %r, which the backend does not declare";
inline constexpr char INTERFACE_REQUIRED[] = "%s requires the interface %r, which lacks %s";
inline constexpr char LOG_LINE[] = "ERP backend %s: %s";
}  // namespace messages

// ---- describing a C++ backend class -------------------------------------------------------

namespace detail {
// The class and the function type (with its qualifiers) of a pointer to a member function.
template <class M>
struct MemberFunction;
template <class C, class F>
struct MemberFunction<F C::*> {
    using Owner = C;
    using Signature = F;
};
// An operation counts as overridden only when a class below ErpBackend declares it with the
// contract's exact signature: one of the same name and another signature (which hides the
// contract's rather than overriding it) is not implemented.
#define VUVIDEVUR_DETAIL_OVERRIDE(op)                                                                     \
    if constexpr (!std::is_same_v<typename MemberFunction<decltype(&T::op)>::Owner, ErpBackend> &&        \
                  std::is_same_v<typename MemberFunction<decltype(&T::op)>::Signature,                    \
                                 typename MemberFunction<decltype(&ErpBackend::op)>::Signature>)          \
        found.insert(#op);
template <class T>
std::set<std::string> overridden_operations() {
    static_assert(std::is_base_of_v<ErpBackend, T>, "a backend class derives from ErpBackend");
    std::set<std::string> found;
    VUVIDEVUR_CONTRACT_OPERATIONS(VUVIDEVUR_DETAIL_OVERRIDE)
    return found;
}
#undef VUVIDEVUR_DETAIL_OVERRIDE
}  // namespace detail

// The descriptor of backend class T. T is built by the factory from the options alone
// (a constructor taking `const BackendOptions&`); an abstract T gets no factory.
template <class T>
BackendClass describe(std::string class_name, std::string name,
                      std::set<std::string> capabilities = {"session"}, FieldMap fields = {},
                      std::set<std::string> operations = {}) {
    BackendClass cls;
    cls.class_name = std::move(class_name);
    cls.name = std::move(name);
    cls.capabilities = std::move(capabilities);
    cls.fields = std::move(fields);
    cls.overrides = detail::overridden_operations<T>();
    cls.operations = std::move(operations);
    if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, const BackendOptions&>) {
        cls.factory = [name = cls.name, capabilities = cls.capabilities](
                          const BackendOptions& options) -> std::shared_ptr<ErpBackend> {
            auto backend = std::make_shared<T>(options);
            detail_bind_class(*backend, name, capabilities);
            return backend;
        };
    }
    return cls;
}

}  // namespace vuvidevur::core
