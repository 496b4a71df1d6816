#pragma once
// The rules of the engine's check-in, free of every window: the ERP's check-in analysis
// compared with what lies in the work space, sorted into the rows to ask about and the rows
// to check in as they are, and the two questions asked before anything is checked in.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::check_in_rules {

using vuvidevur::core::CheckInAnalysis;
using vuvidevur::core::CheckInItem;
using vuvidevur::core::DateTime;

// Freshness of a file against the ERP's last save from the CAD.
inline constexpr char UPDATED[] = "updated";
inline constexpr char NEWER_ERP[] = "newer_erp";
inline constexpr char NEWER_CAD[] = "newer_cad";
// Reasons a document not checked out to the user was changed all the same.
inline constexpr char WRITABLE[] = "writable";
inline constexpr char CAD_MODIFIED[] = "changes not saved in the CAD";
inline constexpr char SAVED_AFTER_ERP[] = "saved after Odoo";

// A file name from the ERP that is not a plain name (a folder part, "..", a drive, an
// absolute path): it is never used inside the work space.
class UnsafeFileName : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One document of the check-in as the form and the engine see it.
class CheckInRow {
public:
    // Throws UnsafeFileName when the item's file name is not a plain name.
    CheckInRow(CheckInItem item, const std::string& pws_path);

    CheckInItem item;
    std::string local_path;
    std::optional<DateTime> local_write_date;
    std::string freshness = UPDATED;
    std::string message;
    bool cad_modified = false;

    const std::string& file_name() const { return item.file_name; }
    const vuvidevur::core::OrderedMap<std::string>& options() const { return item.options; }
    // "CheckInRow('<file name>', <freshness>)".
    std::string repr() const;
};
using Row = std::shared_ptr<CheckInRow>;

// The lists of a check-in plan, in this order: "to_ask", "to_check_in", "info", and the two
// answer lists "save_and_check_in" and "discard" (empty in a new plan).
class CheckInPlan {
public:
    CheckInPlan();
    // A check-in answer: exactly the three lists "to_check_in", "save_and_check_in" and
    // "discard", empty.
    static CheckInPlan answer();
    std::vector<Row>& operator[](const std::string& name);
    const std::vector<Row>& operator[](const std::string& name) const;
    std::vector<std::string> keys() const;

private:
    std::vector<std::pair<std::string, std::vector<Row>>> lists_;
};

// The file's modification time as the ERP's clock reads it; none when there is no file.
using FileTime = std::function<std::optional<DateTime>(const std::string& path)>;
// Whether the current user may write the file.
using Writable = std::function<bool(const std::string& path)>;

// The text a path is looked up by in an open state map: Windows rules ("/" as "\", repeated
// separators and "." steps dropped, ".." cancelling the step before it, lower case).
std::string pathKey(const std::string& path);

// Whether a row's file changed since the ERP got it, told by something other than its time:
// the CAD saved it during this check-in, or its content is not the ERP's.
using ChangedSinceErp = std::function<bool(const CheckInRow& row)>;

CheckInRow& compare_with_erp(CheckInRow& row, const std::optional<DateTime>& local_write_date);
// A row its time calls "updated" is "newer_cad" all the same when `changed` says so (none: the
// times alone decide).
CheckInPlan plan_check_in(const CheckInAnalysis& analysis, const std::string& pws_path, const FileTime& file_time,
                          const ChangedSinceErp& changed = {});
// open_states: path → {"open": bool, "modified": bool}; null counts as empty.
CheckInPlan& mark_cad_changes(CheckInPlan& plan, const common::Value& open_states);
std::vector<std::pair<std::string, std::vector<std::string>>> changed_without_check_out(
    const CheckInAnalysis& analysis, const std::string& pws_path, const FileTime& file_time, const Writable& writable,
    const common::Value& open_states);
std::string default_choice(const CheckInRow& row);
std::string chosen(const CheckInRow& row, const std::string& label);
// (the root item or none, the models to check in before the drawing).
std::pair<std::optional<CheckInItem>, std::vector<CheckInItem>> models_to_check_in_first(const CheckInAnalysis& analysis);

}  // namespace kestro_plm_core::check_in_rules
