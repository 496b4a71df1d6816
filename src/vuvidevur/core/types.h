#pragma once
// The plain values that cross the backend contract.
//
// Records are aggregates built by position in declaration order or by name (designated
// initialisers). The contract answers them by value: a record a caller got is its own copy,
// nothing else holds or changes it, which is what "immutable" means across this boundary.
// Records compare by value, the order of the maps and lists they hold included, and have no
// ordering. repr() is the debug form "Name(field=value, ...)"; a password and the
// `payload` of check-in and check-out items are never in it.
//
// Values keyed by field names carry the ERP's native names. Values "of the ERP's own shape"
// are common::Value; byte strings are Bytes; date-times are UTC time points.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "vuvidevur/core/ordered_map.h"
#include "vuvidevur/core/refs.h"

namespace vuvidevur::core {

using Bytes = std::string;
using DateTime = std::chrono::system_clock::time_point;
using TimeSpan = std::chrono::microseconds;

// ---- connection, fields, queries and files ------------------------------------------------

struct Credentials {
    std::string host;
    std::string user;
    std::string password;  // never in repr()
    std::string database;
    common::Value options = common::Value::object();

    std::string repr() const;
    friend bool operator==(const Credentials&, const Credentials&) = default;
};

struct ServerInfo {
    std::string erp;
    std::string version;
    std::string database;
    std::string user;
    common::Value user_key;  // null when none
    std::string instance_key;
    TimeSpan clock_offset{0};  // the ERP's clock less the local one

    std::string repr() const;
    friend bool operator==(const ServerInfo&, const ServerInfo&) = default;
};

struct ErpField {
    std::string name;
    std::string label;
    std::string type;
    std::string relation;
    bool readonly = false;
    bool required = false;
    bool translatable = false;

    bool relational() const { return !relation.empty(); }
    std::string repr() const;
    friend bool operator==(const ErpField&, const ErpField&) = default;
};

struct DocumentFile {
    std::string file_name;
    std::optional<DateTime> file_date;
    double tolerance = 10.0;

    std::string repr() const;
    friend bool operator==(const DocumentFile&, const DocumentFile&) = default;
};

struct Query {
    std::string text;
    common::Value values = common::Value::object();  // logical or native names

    std::string repr() const;
    friend bool operator==(const Query&, const Query&) = default;
};

struct ResultRow {
    ErpRef ref;
    common::Value values;

    std::string repr() const;
    friend bool operator==(const ResultRow&, const ResultRow&) = default;
};

struct ResultPage {
    std::vector<std::string> headers;
    std::vector<ResultRow> rows;
    std::int64_t offset = 0;
    std::int64_t total = 0;

    std::string repr() const;
    friend bool operator==(const ResultPage&, const ResultPage&) = default;
};

struct ConfiguredDocument {
    ErpRef ref;
    std::string file_name;

    std::string repr() const;
    friend bool operator==(const ConfiguredDocument&, const ConfiguredDocument&) = default;
};

struct Table {
    std::vector<std::string> headers;
    std::vector<ResultRow> rows;

    std::string repr() const;
    friend bool operator==(const Table&, const Table&) = default;
};

struct Preview {
    ErpRef ref;
    std::string html;
    Bytes image;
    std::string tooltip;

    std::string repr() const;
    friend bool operator==(const Preview&, const Preview&) = default;
};

struct TreeNode {
    ErpRef ref;
    common::Value values;
    std::vector<TreeNode> children;

    std::string repr() const;
    friend bool operator==(const TreeNode&, const TreeNode&) = default;
};

// How a backend tells how far a long call has got; the base says nothing. Called from the
// thread the backend's call runs in.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void start(int total);
    virtual void advance(const std::string& label = "");
};

// ---- save, check-in and check-out ---------------------------------------------------------

struct SaveCheck {
    std::string key;
    bool can_save = false;
    std::string reason;

    std::string repr() const;
    friend bool operator==(const SaveCheck&, const SaveCheck&) = default;
};

namespace SaveAction {
inline constexpr char UPLOAD[] = "upload";
inline constexpr char JUMP[] = "jump";
inline constexpr char WAIT[] = "wait";
}  // namespace SaveAction

struct SavedNode {
    std::optional<ErpRef> document;
    std::optional<ErpRef> product;
    std::string action = SaveAction::JUMP;

    std::string repr() const;
    friend bool operator==(const SavedNode&, const SavedNode&) = default;
};

// The client's own keys among a document's attributes in a save structure: files sent with
// the document, never ERP fields.
namespace SaveKeys {
inline constexpr char FILE_PATH[] = "INTEGRATION_FILE_PATH";
inline constexpr char PACKAGE[] = "PKG_FILES";
inline constexpr char PREVIEW[] = "PREVIEW_AS_FILE";
inline constexpr char PDF[] = "PDF_AS_FILE";
inline constexpr char EXTRA_FILES[] = "EXTRA_FILES";
}  // namespace SaveKeys

struct BomRowPreview {
    std::string child_key;
    std::optional<ErpRef> product;
    std::optional<ErpRef> document;
    std::optional<ErpRef> line;

    std::string repr() const;
    friend bool operator==(const BomRowPreview&, const BomRowPreview&) = default;
};

struct BomPreview {
    std::optional<ErpRef> product;
    std::optional<ErpRef> document;
    std::optional<ErpRef> bom;
    std::string bom_type;
    std::vector<BomRowPreview> rows;
    std::vector<ErpRef> lines_removed;
    bool bom_removed = false;

    std::string repr() const;
    friend bool operator==(const BomPreview&, const BomPreview&) = default;
};

struct SavePreview {
    OrderedMap<BomPreview> boms;  // parent product key -> its bill of materials as found

    std::string repr() const;
    friend bool operator==(const SavePreview&, const SavePreview&) = default;
};

struct SaveResult {
    OrderedMap<SavedNode> saved;  // structure key -> what saving it produced

    // The document references of `saved`, each once, in the map's order; a new list.
    std::vector<ErpRef> documents() const;
    std::string repr() const;
    friend bool operator==(const SaveResult&, const SaveResult&) = default;
};

namespace CheckOutStatus {
inline constexpr char FREE[] = "free";
inline constexpr char MINE[] = "mine";
inline constexpr char OTHER[] = "other";
inline constexpr char RELEASED[] = "released";
inline constexpr char NOT_FOUND[] = "not_found";
}  // namespace CheckOutStatus

struct CheckOutState {
    std::string status;
    std::string message;

    bool checked_out() const;  // MINE or OTHER
    bool by_me() const;        // MINE
    std::string repr() const;
    friend bool operator==(const CheckOutState&, const CheckOutState&) = default;
};

namespace CheckInChoice {
inline constexpr char SAVE_AND_CHECK_IN[] = "save_and_check_in";
inline constexpr char KEEP[] = "keep_and_go";
inline constexpr char DISCARD[] = "discard";
}  // namespace CheckInChoice

struct CheckInItem {
    ErpRef ref;
    std::string file_name;
    std::string document_type;
    bool is_root = false;
    std::optional<DateTime> erp_write_date;
    double tolerance = 10.0;
    bool must_update_from_cad = false;
    std::string message;
    OrderedMap<std::string> options;  // CheckInChoice value -> label, in the ERP's order
    common::Value payload = common::Value::object();  // the backend's own; not compared

    std::string repr() const;
    friend bool operator==(const CheckInItem&, const CheckInItem&);
};

struct CheckInAnalysis {
    std::vector<CheckInItem> drawings;
    std::vector<CheckInItem> models;
    std::vector<CheckInItem> info;

    std::string repr() const;
    friend bool operator==(const CheckInAnalysis&, const CheckInAnalysis&) = default;
};

struct CheckOutItem {
    ErpRef ref;
    std::string file_name;
    bool allowed = false;
    bool stale = false;
    std::string reason;
    common::Value payload = common::Value::object();  // the backend's own; not compared

    std::string repr() const;
    friend bool operator==(const CheckOutItem&, const CheckOutItem&);
};

struct CheckOutAnalysis {
    std::vector<CheckOutItem> items;

    std::string repr() const;
    friend bool operator==(const CheckOutAnalysis&, const CheckOutAnalysis&) = default;
};

// Who last wrote a settings document, as far as the backend can tell; the answer of
// ErpBackend::settings_writer. `login` is none when the backend cannot tell who wrote it (or
// nobody did); `may_write_settings` is none when it cannot tell whether that user may write
// company settings. Code kept in a settings document may run only when it is true.
struct SettingsWriter {
    std::optional<std::string> login;
    std::optional<bool> may_write_settings;

    bool trusted() const { return may_write_settings.value_or(false); }
    std::string repr() const;
    friend bool operator==(const SettingsWriter&, const SettingsWriter&) = default;
};

// Dictionary equality of two values: objects compare without regard to order.
bool values_equal(const common::Value& a, const common::Value& b);

}  // namespace vuvidevur::core
