// Check-in and check-out under the plm rules: a document is held by at most one user, a
// released document is never taken, a document held by another user is neither checked in
// nor taken by the logged user.
#include <deque>
#include <unordered_set>

#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/backends/fake/detail.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::backends::fake {

namespace r = core::repr_detail;
using core::ErpServerError;
using detail::field;

// A queue makes the walk breadth first. If 1 has children 2 and 3, and both have child 4, the
// queue receives 4 twice but the result is 1, 2, 3, 4.
std::vector<ErpRef> FakeBackend::_documents_below(const ErpRef& root,
                                                  const std::function<void(const ErpRef&, const Value&)>& visit) {
    std::vector<ErpRef> out;
    std::unordered_set<ErpRef> seen;
    std::deque<ErpRef> queue{root};
    while (!queue.empty()) {
        ErpRef current = queue.front();
        queue.pop_front();
        // Repeats are dropped when taken from the queue, which also ends the walk if a document is
        // found among its own descendants.
        if (!seen.insert(current).second) continue;
        out.push_back(current);
        const Value& record = _get(current, core::Kind::DOCUMENT);
        if (visit) visit(current, record);
        // Children are stored as bare keys. One without a record is noticed only when its turn
        // comes, and then fails the whole walk.
        for (const auto& child : field(record, "children")) queue.push_back(ref(core::Kind::DOCUMENT, child));
    }
    return out;
}

core::CheckInItem FakeBackend::check_in_item(const ErpRef& ref, const Value& record, bool is_root) const {
    core::CheckInItem item{ref, detail::text(field(record, core::Field::DOCUMENT_FILE_NAME))};
    item.document_type = "3D";
    item.is_root = is_root;
    // The same test sorts the items in analyse_check_in, so message and list agree. A free
    // document and one held by another user get the same message.
    item.message = field(record, "checked_out_by") == Value(_user) ? "Check-Out by me" : "not checked out to you";
    item.options.insert_or_assign(core::CheckInChoice::SAVE_AND_CHECK_IN, "Save and check-in");
    item.options.insert_or_assign(core::CheckInChoice::KEEP, "Keep check-out");
    item.options.insert_or_assign(core::CheckInChoice::DISCARD, "Discard and check-in");
    return item;
}

// Splits the tree by holder: documents of the logged user go to the models, all others to the info
// list. Nothing is changed.
core::CheckInAnalysis FakeBackend::analyse_check_in(const ErpRef& ref) {
    core::CheckInAnalysis analysis;
    for (const auto& document : _documents_below(ref)) {
        const Value& record = _get(document, core::Kind::DOCUMENT);
        core::CheckInItem item = check_in_item(document, record, document == ref);
        if (field(record, "checked_out_by") == Value(_user))
            analysis.models.push_back(std::move(item));
        else
            analysis.info.push_back(std::move(item));
    }
    return analysis;
}

// Only the reference of each item is used here; the options offered by check_in_item play no part.
// An empty list does nothing.
void FakeBackend::check_in(const std::vector<core::CheckInItem>& items) {
    // Every item is checked before any document changes: all are checked in, or none.
    std::vector<Value*> records;
    // Refusals are collected so that the error names every document not held by the user, not just
    // the first. A failed look-up, by contrast, ends the call at once.
    std::string refused;
    for (const auto& item : items) {
        Value& record = _get(item.ref, core::Kind::DOCUMENT);
        if (field(record, "checked_out_by") != Value(_user)) {
            if (!refused.empty()) refused += ", ";
            refused += item.ref.str();
        }
        // The pointers stay valid because the table is a std::map and nothing is removed before
        // they are used. A document listed twice passes twice, as its holder is cleared only in
        // the last loop.
        records.push_back(&record);
    }
    if (!refused.empty()) throw ErpServerError(r::fill("Cannot check in: %s", {refused}));
    // Null is the mark of a free document, the one check_out_state reports as FREE.
    for (Value* record : records) (*record)["checked_out_by"] = nullptr;
}

// An unknown key is an answer here, not an error, so it has to be tested before _get, which would
// throw.
core::CheckOutState FakeBackend::check_out_state(const ErpRef& ref) {
    std::int64_t key = 0;
    if (!detail::as_key(ref.key(), key) || !documents_.count(key))
        return {core::CheckOutStatus::NOT_FOUND, r::fill("%s does not exist", {ref.str()})};
    const Value& record = _get(ref, core::Kind::DOCUMENT);
    const Value& holder = field(record, "checked_out_by");
    // The state comes before the holder: a released document that still has a holder is reported
    // as released. _check_out_item keeps the same order, and the two must agree.
    if (field(record, "state") == RELEASED) return {core::CheckOutStatus::RELEASED, "released"};
    if (holder.is_null()) return {core::CheckOutStatus::FREE, ""};
    if (holder == Value(_user)) return {core::CheckOutStatus::MINE, "Check-Out by me"};
    return {core::CheckOutStatus::OTHER, "checked out by " + detail::text(holder)};
}

void FakeBackend::request_check_out(const ErpRef& ref) {
    // Called only for its failure on an unknown reference, so that no such request is recorded.
    // The request leaves the holder as it is, and asking twice records it twice.
    _get(ref, core::Kind::DOCUMENT);
    check_out_requests_.push_back(ref);
}

core::CheckOutItem FakeBackend::_check_out_item(const ErpRef& ref) {
    // A reference this backend did not make, or a key it does not know, is refused here.
    const Value& record = _get(ref, core::Kind::DOCUMENT);
    core::CheckOutItem item{ref, detail::text(field(record, core::Field::DOCUMENT_FILE_NAME))};
    const Value& holder = field(record, "checked_out_by");
    if (field(record, "state") == RELEASED)
        item.reason = "released";
    else if (!holder.is_null() && holder != Value(_user))
        item.reason = "checked out by " + detail::text(holder);
    else
        item.allowed = true;
    return item;
}

core::CheckOutAnalysis FakeBackend::analyse_check_out(const ErpRef& ref) {
    core::CheckOutAnalysis analysis;
    for (const auto& document : _documents_below(ref)) analysis.items.push_back(_check_out_item(document));
    return analysis;
}

// Unlike check_in, this may succeed in part: with one free document and one held by "ann", the
// first is taken and the second comes back with its reason. The second parameter has no effect, so
// force does not override a holder.
std::vector<core::CheckOutItem> FakeBackend::check_out(const std::vector<core::CheckOutItem>& items, bool) {
    // Every reference is looked up before any document is taken.
    for (const auto& item : items) _get(item.ref, core::Kind::DOCUMENT);
    std::vector<core::CheckOutItem> out;
    for (const auto& given : items) {
        // The verdict is worked out anew from the store, not read from the given item, since the
        // holder may have changed after the analysis.
        core::CheckOutItem fresh = _check_out_item(given.ref);
        if (fresh.allowed) _get(given.ref, core::Kind::DOCUMENT)["checked_out_by"] = _user;
        out.push_back(std::move(fresh));
    }
    return out;
}

}  // namespace vuvidevur::backends::fake
