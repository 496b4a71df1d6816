/*
 * Sorts the documents of an ERP check-in analysis into the lists of a plan, by comparing each
 * file's local time with the ERP's last save. plan_check_in builds the rows and fills the lists;
 * mark_cad_changes then moves rows with unsaved CAD changes to "to_ask". Rows are shared pointers,
 * so a flag or message set through one list shows in every list holding that row.
 * changed_without_check_out works from the analysis alone and needs no plan. Files, clocks and the
 * CAD are reached through callbacks and a state map, apart from one existence test on disk.
 */
#include "kestro_plm_core/check_in_rules.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unordered_map>

#include "common/pycompat.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::check_in_rules {

using common::Value;

namespace {

constexpr const char* PLAN_KEYS[] = {"to_ask", "to_check_in", "info", "save_and_check_in", "discard"};

// Keys are folded with pathKey, so lookups must fold too, as isModified does. Two spellings of one
// path share an entry and the later one wins; a state that is no object, or has no "modified",
// counts as unmodified.
std::unordered_map<std::string, bool> modifiedByKey(const Value& open_states) {
    std::unordered_map<std::string, bool> out;
    if (!open_states.is_object()) return out;
    for (const auto& [path, state] : open_states.items()) {
        bool modified = false;
        if (state.is_object()) {
            auto found = state.find("modified");
            modified = found != state.end() && common::pycompat::truthy(*found);
        }
        out[pathKey(path)] = modified;
    }
    return out;
}

bool isModified(const std::unordered_map<std::string, bool>& lookup, const CheckInRow& row) {
    auto found = lookup.find(pathKey(row.local_path));
    return found != lookup.end() && found->second;
}

}  // namespace

std::string pathKey(const std::string& path) {
    return kestrova::filesystem::paths::foldLevels(kestrova::filesystem::paths::comparisonKey(path), '\\');
}

CheckInRow::CheckInRow(CheckInItem given, const std::string& pws_path) : item(std::move(given)) {
    // Refused (asked for by issue 4): a name such as "../x.dwg" from the server pointed the
    // row, and what the check-in then does to its file, outside the work space.
    if (!kestrova::filesystem::paths::isPlainFileName(item.file_name)) {
        throw UnsafeFileName("The ERP gave the file name " + common::pycompat::repr(item.file_name) +
                             ", which is not a plain file name (it holds a folder, \"..\", a drive or an "
                             "absolute path): it is not used in the work space.");
    }
    // Needs the check above: joining an absolute name with "/" would drop pws_path altogether.
    local_path = (std::filesystem::path(pws_path) / item.file_name).string();
    message = item.message;
}

std::string CheckInRow::repr() const { return "CheckInRow(" + common::pycompat::repr(item.file_name) + ", " + freshness + ")"; }

CheckInPlan::CheckInPlan() {
    for (const char* key : PLAN_KEYS) lists_.emplace_back(key, std::vector<Row>());
}

CheckInPlan CheckInPlan::answer() {
    CheckInPlan out;
    out.lists_.clear();
    for (const char* key : {"to_check_in", "save_and_check_in", "discard"}) out.lists_.emplace_back(key, std::vector<Row>());
    return out;
}

// Unlike a map, an unknown name throws std::out_of_range rather than adding a list, so asking a
// plan made by answer() for "to_ask" throws.
std::vector<Row>& CheckInPlan::operator[](const std::string& name) {
    for (auto& [key, rows] : lists_) {
        if (key == name) return rows;
    }
    throw std::out_of_range(common::pycompat::repr(name));
}

const std::vector<Row>& CheckInPlan::operator[](const std::string& name) const {
    // The cast is sound because the other overload only searches and changes nothing.
    return const_cast<CheckInPlan&>(*this)[name];
}

std::vector<std::string> CheckInPlan::keys() const {
    std::vector<std::string> out;
    for (const auto& [key, rows] : lists_) out.push_back(key);
    return out;
}

// Freshness is reset first, so a row can be compared again. If either time is missing it stays
// "updated". The tolerance itself still counts as equal: with 5 seconds, an ERP save 5 seconds
// later gives "updated", one 7 seconds later "newer_erp", one 7 seconds earlier "newer_cad".
CheckInRow& compare_with_erp(CheckInRow& row, const std::optional<DateTime>& local_write_date) {
    row.local_write_date = local_write_date;
    row.freshness = UPDATED;
    if (!row.item.erp_write_date || !local_write_date) return row;
    const double difference = std::chrono::duration<double>(*row.item.erp_write_date - *local_write_date).count();
    if (difference > row.item.tolerance) {
        row.freshness = NEWER_ERP;
    } else if (-difference > row.item.tolerance) {
        row.freshness = NEWER_CAD;
    }
    return row;
}

CheckInPlan plan_check_in(const CheckInAnalysis& analysis, const std::string& pws_path, const FileTime& file_time,
                          const ChangedSinceErp& changed) {
    CheckInPlan plan;
    for (const auto* items : {&analysis.drawings, &analysis.models}) {
        for (const auto& item : *items) {
            auto row = std::make_shared<CheckInRow>(item, pws_path);
            compare_with_erp(*row, file_time(row->local_path));
            // The tolerance stands for the two machines' clocks, not for a save: a file saved
            // here within it of the ERP's last save (the CAD's save of this very check-in, or
            // the user's own a few seconds after an Upload) was "updated", checked in as it lay
            // and never sent, and the ERP kept the file before the change, the check-in saying
            // it succeeded. Such a file is newer here whatever its time says.
            if (row->freshness == UPDATED && changed && changed(*row)) row->freshness = NEWER_CAD;
            // A "newer_erp" row is not asked about unless the item demands an update from the CAD;
            // it goes to "to_check_in".
            bool ask = row->freshness == NEWER_CAD || row->item.must_update_from_cad;
            plan[ask ? "to_ask" : "to_check_in"].push_back(row);
        }
    }
    // These rows are never compared, so their freshness keeps its default "updated".
    for (const auto& item : analysis.info) plan["info"].push_back(std::make_shared<CheckInRow>(item, pws_path));
    return plan;
}

CheckInPlan& mark_cad_changes(CheckInPlan& plan, const Value& open_states) {
    const auto lookup = modifiedByKey(open_states);
    auto& toAsk = plan["to_ask"];
    auto& toCheckIn = plan["to_check_in"];
    // The loop walks a copy because erasing from toCheckIn would invalidate its iterators; the
    // copied pointers still name the same rows, so find matches by identity.
    const std::vector<Row> snapshot = toCheckIn;
    for (const auto& row : snapshot) {
        row->cad_modified = isModified(lookup, *row);
        if (row->cad_modified) {
            toCheckIn.erase(std::find(toCheckIn.begin(), toCheckIn.end(), row));
            toAsk.push_back(row);
        }
    }
    // Covers rows plan_check_in had already put here; those without CAD changes are flagged false
    // but stay in the list.
    for (const auto& row : toAsk) row->cad_modified = isModified(lookup, *row);
    return plan;
}

// Looks only at the info items and gives, per changed file, its name and one to three reasons. The
// times alone decide SAVED_AFTER_ERP here, since no ChangedSinceErp is consulted.
std::vector<std::pair<std::string, std::vector<std::string>>> changed_without_check_out(
    const CheckInAnalysis& analysis, const std::string& pws_path, const FileTime& file_time, const Writable& writable,
    const Value& open_states) {
    const auto lookup = modifiedByKey(open_states);
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& item : analysis.info) {
        CheckInRow row(item, pws_path);
        std::error_code ignored;
        // A file that is absent, or whose existence cannot be read, has no local change to report.
        if (!std::filesystem::exists(row.local_path, ignored)) continue;
        std::vector<std::string> reasons;
        if (writable(row.local_path)) reasons.push_back(WRITABLE);
        if (isModified(lookup, row)) reasons.push_back(CAD_MODIFIED);
        if (compare_with_erp(row, file_time(row.local_path)).freshness == NEWER_CAD) reasons.push_back(SAVED_AFTER_ERP);
        if (!reasons.empty()) out.emplace_back(row.file_name(), std::move(reasons));
    }
    return out;
}

// Returns the text shown for the choice, not its key; chosen turns it back into the key. Without a
// non-empty save option the second option wins, then a sole one, then "".
std::string default_choice(const CheckInRow& row) {
    const auto& options = row.options();
    if (const std::string* save = options.find(vuvidevur::core::CheckInChoice::SAVE_AND_CHECK_IN); save && !save->empty()) {
        return *save;
    }
    if (options.size() >= 2) return std::next(options.begin())->second;
    if (options.size() == 1) return options.begin()->second;
    return "";
}

// If two choices show the same label, the first in option order is returned.
std::string chosen(const CheckInRow& row, const std::string& label) {
    for (const auto& [choice, shown] : row.options()) {
        if (shown == label) return choice;
    }
    return "";
}

// The root is sought among drawings, then info, never among models: a root model gives no root and
// an empty list. The models are returned only for a root of type "2D" or "PR".
std::pair<std::optional<CheckInItem>, std::vector<CheckInItem>> models_to_check_in_first(const CheckInAnalysis& analysis) {
    std::optional<CheckInItem> root;
    for (const auto* items : {&analysis.drawings, &analysis.info}) {
        for (const auto& item : *items) {
            if (item.is_root) {
                root = item;
                break;
            }
        }
        if (root) break;
    }
    if (root && (root->document_type == "2D" || root->document_type == "PR")) return {root, analysis.models};
    return {root, {}};
}

}  // namespace kestro_plm_core::check_in_rules
