#include "kestro_app_larkspan/save_form/upload_calls.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestro_plm_core/odoo_interface/save_form/odoo_row_lookup.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/refs.h"

namespace kestro_app_larkspan {

namespace {

using common::Value;
namespace core = vuvidevur::core;

// The ERP's own id inside a reference of the backend.
Value erpKey(const core::ErpRef& ref) { return ref.key(); }

Value member(const Value& values, const char* name) {
    if (!values.is_object()) return Value();
    auto it = values.find(name);
    return it == values.end() ? Value() : *it;
}

// Seconds as the log lines of the pieces say them: to the hundredth.
std::string secondsText(double seconds) { return common::pycompat::floatRepr(std::round(seconds * 100) / 100); }

// What the outcomes of a piece say of how it went.
struct PieceAnswer {
    bool lost = false;       // the connection failed: no answer came
    bool timedOut = false;   // the answer did not come within the time-out
    bool neverSent = true;   // while lost: no connection to the server was made for the piece
    bool whole = true;       // every item answered
    std::exception_ptr refusal;  // the server's refusal of the save, when it came

    static PieceAnswer of(const std::vector<UploadCalls::Outcome>& made) {
        PieceAnswer answer;
        for (const auto& outcome : made) {
            if (!outcome.error) continue;
            answer.whole = false;
            save_form_detail::withError(outcome.error, [&](const std::exception& error) {
                const UploadCalls::Failure failure = UploadCalls::failureOf(error);
                if (failure.lost()) {
                    // A list sent when the connection broke may have been written or not.
                    const tabulo::rpc::SocketError* socket = failure.call.socket();
                    answer.lost = true;
                    answer.timedOut = answer.timedOut || (socket && socket->reason() == tabulo::rpc::SocketError::Reason::Timeout);
                    answer.neverSent = answer.neverSent && socket && socket->neverSent();
                }
                if (!answer.refusal && failure.refusesTheSave()) answer.refusal = outcome.error;
            });
        }
        if (!answer.lost) answer.neverSent = false;
        return answer;
    }
    // What the piece of `items` that took `seconds` tells the sizer: its pace when it answered
    // whole, that it took the time-out at least when it got no answer in time.
    void measure(PieceSizer& sizer, std::size_t items, double seconds) const {
        if (whole) sizer.measured(items, seconds);
        if (timedOut) sizer.timedOut(items);
    }
};

Value withoutMembers(const Value& values, std::initializer_list<const char*> names) {
    Value out = values.is_object() ? values : Value::object();
    for (const char* name : names) out.erase(name);
    return out;
}

// Moves the items lent to a list call back where they came from.
struct GiveBack {
    Value::array_t& list;
    std::vector<Value>& items;
    ~GiveBack() {
        for (std::size_t i = 0; i < items.size() && i < list.size(); ++i) items[i] = std::move(list[i]);
    }
};

}  // namespace

using common::Value;
namespace core = vuvidevur::core;

UploadCalls::Failure UploadCalls::failureOf(const std::exception& error) {
    return {tabulo::rpc::CallFailure(error), dynamic_cast<const NotKnown*>(&error),
            dynamic_cast<const ListRefused*>(&error), dynamic_cast<const ClientRefused*>(&error)};
}

bool UploadCalls::refusesTheSave(const std::exception& error) { return failureOf(error).refusesTheSave(); }

bool UploadCalls::lostTheServer(const std::exception& error) { return failureOf(error).lost(); }

std::string UploadCalls::serverWords(const std::exception& error) { return tabulo::rpc::CallFailure(error).words(); }

UploadCalls::UploadCalls(BackendProvider backend) : backend_(std::move(backend)) {}

std::shared_ptr<core::ErpBackend> UploadCalls::odoo_backend() const {
    auto backend = backend_ ? backend_() : nullptr;
    if (!backend) throw std::runtime_error("Not logged in");
    return backend;
}

std::optional<Value> UploadCalls::named(const std::string& call, const Value& args) const {
    auto backend = odoo_backend();
    try {
        return backend->call(call, args);
    } catch (const core::ErpNotSupported& error) {
        // Only a backend without the named call falls back to the contract; a call the
        // backend has and that fails reaches the caller as its own error.
        if (error.operation() != call) throw;
        return std::nullopt;
    }
}

Value UploadCalls::createProductId(const Value& vals) {
    if (auto answer = named("createProductId", Value::array({vals}))) return *answer;
    return erpKey(odoo_backend()->create_product(vals));
}

Value UploadCalls::getProductTemplateId(const Value& product_id) {
    if (auto answer = named("getProductTemplateId", Value::array({product_id}))) return *answer;
    auto backend = odoo_backend();
    return erpKey(backend->product_template(backend->ref(core::Kind::PRODUCT, product_id)));
}

void UploadCalls::writeProductId(const Value& product_id, const Value& vals) {
    if (named("writeProductId", Value::array({product_id, vals}))) return;
    auto backend = odoo_backend();
    backend->write_product(backend->ref(core::Kind::PRODUCT, product_id), vals);
}

Value UploadCalls::createBomId(const Value& vals) {
    if (auto answer = named("createBomId", Value::array({vals}))) return *answer;
    auto backend = odoo_backend();
    const auto product = backend->ref(core::Kind::PRODUCT, member(vals, "product_id"));
    return erpKey(backend->create_bom(product, withoutMembers(vals, {"product_id"})));
}

Value UploadCalls::createBomLineId(const Value& vals) {
    if (auto answer = named("createBomLineId", Value::array({vals}))) return *answer;
    auto backend = odoo_backend();
    const auto bom = backend->ref(core::Kind::BOM, member(vals, "bom_id"));
    Value line = withoutMembers(vals, {"bom_id"});
    line["product_id"] = backend->ref(core::Kind::PRODUCT, member(vals, "product_id")).to_value();
    return erpKey(backend->create_bom_line(bom, line));
}

void UploadCalls::unlinkBomId(const Value& bom_id) {
    if (named("unlinkBomId", Value::array({bom_id}))) return;
    auto backend = odoo_backend();
    backend->delete_bom(backend->ref(core::Kind::BOM, bom_id));
}

void UploadCalls::archive_bom(const Value& bom_id) {
    if (named("archiveBomId", Value::array({bom_id}))) return;
    auto backend = odoo_backend();
    backend->archive_bom(backend->ref(core::Kind::BOM, bom_id));
}

std::optional<Value> UploadCalls::namedByKeys(const std::string& call, const char* model, std::vector<Value>& items,
                                             const std::vector<Value>& keys, Value after) const {
    Value keyList = Value::array();
    for (const Value& key : keys) keyList.push_back(key);
    Value args = Value::array({model, Value::array(), std::move(keyList)});
    for (auto& argument : after) args.push_back(std::move(argument));
    // The items themselves, moved into the call's arguments and back.
    auto& list = args[1].get_ref<Value::array_t&>();
    list.reserve(items.size());
    for (auto& item : items) list.push_back(std::move(item));
    const GiveBack giveBack{list, items};
    return named(call, args);
}

UploadCalls::Outcomes UploadCalls::each(const char* listCall, std::vector<Value>& items,
                                        const std::function<Value(const Value&)>& one, bool oneByOne) {
    Outcomes out(items.size());
    if (items.size() > 1) {
        try {
            // The list is made of the items themselves, moved into the call's arguments and
            // back (also when the call fails: the items are then sent one by one).
            Value args = Value::array({Value::array()});
            auto& list = args[0].get_ref<Value::array_t&>();
            list.reserve(items.size());
            for (auto& item : items) list.push_back(std::move(item));
            const GiveBack giveBack{list, items};
            if (auto answer = named(listCall, args)) {
                if (!answer->is_array() || answer->size() != items.size())
                    throw core::ErpConnectionError(std::string("The ERP answered ") + answer->dump() + " to " + listCall +
                                                   " of " + std::to_string(items.size()) + " records");
                for (std::size_t i = 0; i < items.size(); ++i) out[i].value = std::move((*answer)[i]);
                return out;
            }
        } catch (const std::exception& error) {
            // Sending the items one by one finds a record the server refuses for its values,
            // not a server that does not answer or refuses the user; a read the server refuses
            // is refused for all its records alike (an answer that lacks one is not).
            const Failure failure = failureOf(error);
            const bool serverRefusedRead = !oneByOne && failure.call.rpc();
            if (failure.lost() || failure.refusesTheSave() || serverRefusedRead) {
                if (!failure.lost())
                    LK_WARNING(std::string("The ERP refused ") + listCall + " of " + std::to_string(items.size()) +
                               " records: " + error.what());
                for (auto& outcome : out) outcome.error = std::current_exception();
                return out;
            }
            LK_INFO(std::string("The ERP refused ") + listCall + " of " + std::to_string(items.size()) +
                    " records; sending them one by one: " + error.what());
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            out[i].value = one(items[i]);
        } catch (const std::exception& error) {
            out[i].error = std::current_exception();
            // Refused for the user, or unanswered: the items after it are not sent.
            const Failure failure = failureOf(error);
            if (failure.refusesTheSave() || failure.lost()) {
                const auto notSent = std::make_exception_ptr(NotSent(
                    failure.lost()
                        ? "not sent: the save sent no more after the server did not answer (" + serverWords(error) + ")"
                        : "not sent: the save stopped when the server refused it (" + serverWords(error) + ")"));
                for (std::size_t j = i + 1; j < items.size(); ++j) out[j].error = notSent;
                break;
            }
        } catch (...) {
            out[i].error = std::current_exception();
        }
    }
    return out;
}

UploadCalls::Outcomes UploadCalls::claimed(const char* model, const char* listCall, std::vector<Value>& items,
                                           const std::vector<Value>& keys,
                                           const std::function<Value(const Value&)>& one, bool checked, Value ahead) {
    if (keys.size() != items.size() || items.empty()) return each(listCall, items, one);
    Outcomes out(items.size());
    std::optional<Value> answer;
    try {
        Value after = checked && ahead.is_null() ? Value::array() : Value::array({checked});
        if (!ahead.is_null()) after.push_back(std::move(ahead));
        answer = namedByKeys("claimRecordIds", model, items, keys, std::move(after));
    } catch (const std::exception& error) {
        // A failure of the call as a whole is every record's: the records a server refuses for
        // their own values it names in its answer.
        if (!lostTheServer(error))
            LK_WARNING(std::string("The ERP refused to make ") + std::to_string(items.size()) + " " + model +
                       " records: " + error.what());
        for (auto& outcome : out) outcome.error = std::current_exception();
        return out;
    }
    if (!answer) return each(listCall, items, one);  // a backend without keys
    if (!answer->is_array() || answer->size() != items.size())
        throw core::ErpConnectionError("The ERP answered " + answer->dump() + " to the making of " +
                                       std::to_string(items.size()) + " " + model + " records");
    // The same refusal of every record by the server: the list's, not a record's. A refusal of the
    // client's own (a mandatory value missing) is always the record's.
    const auto clientRefused = [](const Value& made) {
        return made.is_object() && made.contains("mandatory") && made["mandatory"].is_array();
    };
    std::set<std::string> refusals;
    bool allRefused = true;
    for (const Value& made : *answer) {
        if (made.is_object() && made.contains("error") && !clientRefused(made))
            refusals.insert(made["error"].is_string() ? made["error"].get<std::string>() : made["error"].dump());
        else
            allRefused = false;
    }
    const bool listRefused = allRefused && items.size() > 1 && refusals.size() == 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Value& made = (*answer)[i];
        if (made.is_object() && made.contains("error")) {
            const std::string text = made["error"].is_string() ? made["error"].get<std::string>() : made["error"].dump();
            if (clientRefused(made)) {
                std::vector<std::string> fields;
                for (const Value& field : made["mandatory"])
                    if (field.is_string()) fields.push_back(field.get<std::string>());
                out[i].error = std::make_exception_ptr(ClientRefused(text, std::move(fields)));
                continue;
            }
            out[i].error = listRefused ? std::make_exception_ptr(ListRefused(text))
                                       : std::make_exception_ptr(core::ErpServerError(text));
        } else if (made.is_object() && made.contains("id")) {
            out[i].value = std::move(made["id"]);
            if (made["notice"].is_string()) out[i].apart = made["notice"].get<std::string>();
        } else {
            out[i].value = std::move(made);
        }
    }
    return out;
}

void UploadCalls::checkClaimed(const char* model, std::vector<Value>& items, const std::vector<Value>& keys,
                               Outcomes& out) {
    if (keys.size() != items.size() || items.empty()) return;
    Value answers = Value::array();
    for (const Outcome& outcome : out) answers.push_back(outcome.error ? Value() : outcome.value);
    std::optional<Value> checked;
    try {
        checked = namedByKeys("checkClaimedRecordIds", model, items, keys, Value::array({std::move(answers)}));
    } catch (const std::exception& error) {
        // What the keys held stays bound as it was answered: the check is told, not the records.
        LK_WARNING(std::string("What the keys of ") + std::to_string(items.size()) + " " + model +
                   " records hold was not checked: " + error.what());
        return;
    }
    if (!checked || !checked->is_array() || checked->size() != out.size()) return;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i].error) continue;
        Value& made = (*checked)[i];
        if (made.is_object() && made.contains("error")) {
            out[i].error = std::make_exception_ptr(core::ErpServerError(
                made["error"].is_string() ? made["error"].get<std::string>() : made["error"].dump()));
        } else if (made.is_object() && made.contains("id")) {
            out[i].value = std::move(made["id"]);
            if (made["notice"].is_string()) out[i].apart = made["notice"].get<std::string>();
        } else if (made.is_number_integer()) {
            out[i].value = std::move(made);
        }
    }
}

namespace {
double knownTimeout(double timeoutSeconds) { return timeoutSeconds > 0 ? timeoutSeconds : 60.0; }
}  // namespace

namespace {
double knownOr(double value, double fallback) { return std::isfinite(value) && value >= 0 ? value : fallback; }
}  // namespace

PieceSizer::PieceSizer(double timeoutSeconds, double firstPace, double refusedRatio, double rowByRow)
    : timeout_(knownTimeout(timeoutSeconds)),
      budget_(timeout_ * SHARE / MARGIN),
      firstPace_(std::isfinite(firstPace) && firstPace > 0 ? firstPace : FIRST_PACE),
      refusedRatio_(knownOr(refusedRatio, 0)),
      rowByRow_(knownOr(rowByRow, 0)) {}

double PieceSizer::pace() const {
    // Before a measure, the pace given; a piece answered at once gives no time to go by.
    if (last_ == 0) return firstPace_;
    return secondsPerItem_ * fall_;
}

std::size_t PieceSizer::next(std::size_t left) const {
    const double cost = refusedPace();
    const double fits = cost > 0 ? budget_ / cost : double(LARGEST);
    std::size_t size = fits >= double(LARGEST) ? LARGEST : std::max<std::size_t>(1, static_cast<std::size_t>(fits + 1e-9));
    if (last_ > 0) size = std::min(size, last_ * GROWTH);
    return std::max<std::size_t>(1, std::min({size, LARGEST, left}));
}

void PieceSizer::measured(std::size_t items, double seconds) {
    if (items == 0 || !std::isfinite(seconds)) return;
    const double pace = std::max(seconds, 0.0) / double(items);
    // A piece no smaller than the one before that went slower: the server's pace is falling,
    // and is taken to fall as much again by the next piece. A smaller piece may go slower by
    // the request's own time alone.
    if (last_ > 0 && items >= last_ && lastPace_ > 0 && pace > lastPace_)
        fall_ = std::min(MOST_FALL, pace / lastPace_);
    else if (last_ > 0)
        fall_ = 1;
    last_ = items;
    lastPace_ = pace;
    largest_ = std::max(largest_, items);
    // The slowest piece rules: a server that slowed down once may do so again.
    secondsPerItem_ = std::max(secondsPerItem_, pace);
}

void PieceSizer::timedOut(std::size_t items) { measured(items, timeout_); }

namespace {

// The names the paces file keeps each kind's pace under.
const char* kindName(UploadCalls::Kind kind) {
    switch (kind) {
        case UploadCalls::Kind::Products: return "products";
        case UploadCalls::Kind::Pictures: return "pictures";
        case UploadCalls::Kind::Bills: return "bills";
        case UploadCalls::Kind::Lines: return "lines";
    }
    return "products";
}

// The paces kept in the file: {server and login: {kind: seconds an item}}; none when it cannot
// be read. A file of an earlier version keeps {server and login: seconds a new product}.
Value pacesIn(const std::filesystem::path& file) {
    std::error_code missing;
    if (file.empty() || !std::filesystem::exists(file, missing)) return Value::object();
    try {
        Value kept = Value::parse(kestrova::filesystem::readFileContent(file));
        return kept.is_object() ? kept : Value::object();
    } catch (const std::exception& error) {
        LK_WARNING("The paces kept in " + file.string() + " are not readable: " + error.what());
        return Value::object();
    }
}

// A kept pace, or 0 for none (or one that is not a pace).
double paceOf(const Value& paces, const char* kind) {
    const Value pace = member(paces, kind);
    return pace.is_number() && std::isfinite(pace.get<double>()) && pace.get<double>() >= 0 ? pace.get<double>() : 0.0;
}

// The entry of one server and login as paces by kind: an earlier version's single number was
// the pace of new products.
Value pacesOfEntry(const Value& entry) {
    if (entry.is_object()) return entry;
    if (entry.is_number()) return Value{{kindName(UploadCalls::Kind::Products), entry}};
    return Value::object();
}

}  // namespace

std::string UploadCalls::paceKeyOf() const {
    try {
        const auto info = odoo_backend()->server_info();
        // The server's address tells two servers apart that hold a database of one name.
        std::string address;
        try {
            if (const auto answer = named("serverAddress", Value::array()); answer && answer->is_string())
                address = answer->get<std::string>();
        } catch (const std::exception& error) {
            LK_DEBUG(std::string("The ERP did not say its address: ") + error.what());
        }
        return info.erp + " " + (address.empty() ? "" : address + " ") + info.database + " " + info.user;
    } catch (const std::exception&) {
        return "";
    }
}

Value UploadCalls::recalledPaces(const std::string& key) const {
    const Value kept = paceFile_.empty() ? kept_ : pacesIn(paceFile_);
    if (const auto found = kept.find(key); found != kept.end()) return pacesOfEntry(*found);
    // An earlier version kept the pace of new products by the database and login alone.
    try {
        const auto info = odoo_backend()->server_info();
        if (const auto found = kept.find(info.erp + " " + info.database + " " + info.user); found != kept.end())
            return pacesOfEntry(*found);
    } catch (const std::exception&) {
    }
    return Value::object();
}

double UploadCalls::recalledPace(Kind kind) const {
    const std::string key = paceKeyOf();
    return key.empty() ? 0.0 : paceOf(recalledPaces(key), kindName(kind));
}

double UploadCalls::knownPace(Kind kind, bool bare) {
    switch (kind) {
        case Kind::Products: return bare ? PieceSizer::BARE_PACE : PieceSizer::FIRST_PACE;
        case Kind::Pictures: return PieceSizer::PICTURE_PACE;
        case Kind::Bills:
        case Kind::Lines: return PieceSizer::BARE_PACE;
    }
    return PieceSizer::FIRST_PACE;
}

double UploadCalls::barePace() const {
    // Against Odoo's pace of the products as this server makes them, with or without pictures.
    const auto measured = paces_.find(Kind::Products);
    const double products = measured != paces_.end() ? measured->second : recalledPace(Kind::Products);
    if (products <= 0) return PieceSizer::BARE_PACE;
    bool bare = bareProducts_;
    if (measured == paces_.end()) {
        try {
            bare = !batchKeepsPictures();
        } catch (const std::exception&) {
        }
    }
    return products * PieceSizer::BARE_PACE / knownPace(Kind::Products, bare);
}

double UploadCalls::firstPace(Kind kind) const {
    if (const double recalled = recalledPace(kind); recalled > 0) return recalled;
    if (const auto measured = paces_.find(kind); measured != paces_.end() && measured->second > 0) return measured->second;
    if (kind == Kind::Products) return knownPace(kind, bareProducts_);
    return knownPace(kind, false) * speed();
}

void UploadCalls::keepPace(Kind kind, const PieceSizer& sizer) {
    const double pace = sizer.slowest();
    if (sizer.largest() == 0 || !std::isfinite(pace)) return;
    paces_[kind] = pace;
    const std::string key = paceKeyOf();
    if (key.empty()) return;
    Value kept = paceFile_.empty() ? kept_ : pacesIn(paceFile_);
    Value paces = recalledPaces(key);
    const char* name = kindName(kind);
    if (paceOf(paces, name) == pace && kept.contains(key)) return;
    paces[name] = pace;
    kept[key] = std::move(paces);
    if (paceFile_.empty()) {
        kept_ = std::move(kept);
        return;
    }
    try {
        kestrova::filesystem::replaceFileContent(paceFile_, kept.dump());
    } catch (const std::exception& error) {
        LK_WARNING("The pace of the last " + std::string(name) + " sent is not kept in " + paceFile_.string() + ": " +
                   error.what());
    }
}

double UploadCalls::callTimeout() const {
    try {
        if (auto answer = named("callTimeout", Value::array()); answer && answer->is_number() && answer->get<double>() > 0)
            return answer->get<double>();
    } catch (const std::exception& error) {
        LK_DEBUG(std::string("The ERP did not say its call time-out: ") + error.what());
    }
    return 60.0;
}

bool UploadCalls::batchKeepsPictures() const {
    const auto answer = named("batchKeepsPictures", Value::array());
    return !answer || !answer->is_boolean() || answer->get<bool>();
}

void UploadCalls::holdPictureBack(Value& values, Pieces& pieces) const {
    if (pieces.imageField.empty()) return;
    // Whether the server keeps the pictures is asked once, with the first item.
    if (!pieces.picturesHeld) {
        try {
            pieces.picturesHeld = !batchKeepsPictures();
        } catch (const std::exception& error) {
            LK_DEBUG(std::string("Whether a create keeps its pictures, not known: ") + error.what());
            pieces.picturesHeld = false;
        }
    }
    if (!*pieces.picturesHeld) return;
    std::shared_ptr<const std::string> picture;
    const auto found = values.is_object() ? values.find(pieces.imageField) : values.end();
    if (values.is_object() && found != values.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
        auto kept = pieces.pictureTexts.find(found->get_ref<const std::string&>());
        if (kept == pieces.pictureTexts.end()) {
            auto shared = std::make_shared<const std::string>(std::move(found->get_ref<std::string&>()));
            kept = pieces.pictureTexts.emplace(std::string_view(*shared), shared).first;
        }
        picture = kept->second;
        *found = false;
    }
    pieces.pictures.push_back(std::move(picture));
}

UploadCalls::Outcomes UploadCalls::createProducts(std::vector<Value>& vals_list, const Pieces& pieces) {
    const auto one = [this](const Value& vals) { return createProductId(vals); };
    const bool keyed = pieces.keys.size() == vals_list.size();
    if (vals_list.size() <= 1) {
        // A create of one product keeps its picture.
        if (pieces.pictures.size() == 1 && pieces.pictures[0] && vals_list[0].is_object())
            vals_list[0][pieces.imageField] = *pieces.pictures[0];
        return claimed("product.product", "createProductIds", vals_list, keyed ? pieces.keys : std::vector<Value>{}, one);
    }
    const std::size_t total = vals_list.size();
    Outcomes out(total);
    const double timeout = callTimeout();
    // The pictures a piece's create would not keep: held back from it (sent as none) and written
    // once the products are made; taken out of the items already where holdPictureBack took them.
    const bool holdBack = !pieces.imageField.empty() && !batchKeepsPictures();
    const bool taken = holdBack && pieces.pictures.size() == total;
    bareProducts_ = holdBack;
    // Begun at the pace this server was measured at before, faster or slower than Odoo's known
    // one: a piece that got no answer in time is not sent whole again, and a server that makes
    // a thousand products in a second gets them in one piece. A refused row takes its own
    // pace again and what going row by row adds, in paces of a product without its picture.
    const double ownPaces = PieceSizer::ROW_BY_ROW * PieceSizer::BARE_PACE / knownPace(Kind::Products, holdBack);
    PieceSizer sizer(timeout, firstPace(Kind::Products), 1 + ownPaces);
    std::vector<char> waits(holdBack ? total : 0);  // the items whose picture was held back
    // Those pictures, one of each kept (parts without a preview of their own share the
    // placeholder's): the items come back with none in their place, their outcomes hold them.
    std::map<std::string_view, std::shared_ptr<const std::string>> heldPictures;
    // Why nothing more was sent (a piece the server did not answer, or a refusal of the save);
    // empty while the pieces go on.
    std::string stopped;
    // The pieces are one operation: what the server holds under the keys of all of them is read
    // once, with the first (before each piece, a save of a thousand parts read it twice).
    const core::ErpOperation operation;
    std::size_t at = 0;
    while (at < total) {
        const std::size_t size = sizer.next(total - at);
        // The piece's items are moved out and back, as the list call lends them.
        std::vector<Value> piece;
        piece.reserve(size);
        for (std::size_t i = at; i < at + size; ++i) piece.push_back(std::move(vals_list[i]));
        // The first product of a create keeps its picture; the others' wait, none sent in their
        // place (the item keeps its fields in their order). Taken out as the items were made,
        // the first's goes in for the create alone.
        std::vector<Value> stash(holdBack ? size : 0);
        std::vector<std::shared_ptr<const std::string>> heldBack(holdBack ? size : 0);
        if (taken) {
            for (std::size_t i = 0; i < size; ++i) {
                heldBack[i] = pieces.pictures[at + i];
                waits[at + i] = i > 0 && heldBack[i];
            }
            if (heldBack[0] && piece[0].is_object()) piece[0][pieces.imageField] = *heldBack[0];
        }
        for (std::size_t i = 1; holdBack && !taken && i < size; ++i) {
            if (!piece[i].is_object()) continue;
            const auto found = piece[i].find(pieces.imageField);
            if (found == piece[i].end() || !found->is_string() || found->get_ref<const std::string&>().empty()) continue;
            stash[i] = false;
            found->swap(stash[i]);
            waits[at + i] = 1;
        }
        std::vector<Value> pieceKeys;
        if (keyed) pieceKeys.assign(pieces.keys.begin() + static_cast<std::ptrdiff_t>(at),
                                    pieces.keys.begin() + static_cast<std::ptrdiff_t>(at + size));
        const auto started = std::chrono::steady_clock::now();
        Value ahead;
        if (keyed && at == 0 && at + size < total) {
            ahead = Value::array();
            for (std::size_t i = at + size; i < total; ++i) ahead.push_back(pieces.keys[i]);
        }
        // What the keys hold is checked once, for every piece, after the last.
        Outcomes made =
            claimed("product.product", "createProductIds", piece, pieceKeys, one, /*checked=*/false, std::move(ahead));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (taken && heldBack[0] && piece[0].is_object()) piece[0][pieces.imageField] = false;
        for (std::size_t i = 0; i < size; ++i) {
            vals_list[at + i] = std::move(piece[i]);
            if (!holdBack || taken || !waits[at + i]) continue;
            std::string& text = stash[i].get_ref<std::string&>();
            auto kept = heldPictures.find(text);
            if (kept == heldPictures.end()) {
                auto shared = std::make_shared<const std::string>(std::move(text));
                kept = heldPictures.emplace(std::string_view(*shared), shared).first;
            }
            heldBack[i] = kept->second;
            stash[i] = Value();
        }
        const PieceAnswer answer = PieceAnswer::of(made);
        for (std::size_t i = 0; i < size; ++i) {
            out[at + i] = std::move(made[i]);
            if (holdBack) out[at + i].picture = std::move(heldBack[i]);
        }
        const bool lost = answer.lost, neverSent = answer.neverSent;
        const std::exception_ptr refusal = answer.refusal;
        answer.measure(sizer, size, seconds);
        LK_INFO("Products created: " + std::to_string(at + size) + " of " + std::to_string(total) + " (" +
                std::to_string(size) + " in " + secondsText(seconds) + " s)");
        if (lost) {
            // Whether the server wrote the piece is not known: it is asked, and nothing more is
            // sent to a server that did not answer. A piece for which no connection was made never
            // reached it: not written, and nothing to ask (it would not answer either).
            std::string cause;
            for (std::size_t i = at; i < at + size && cause.empty(); ++i)
                if (out[i].error)
                    save_form_detail::withError(out[i].error, [&](const std::exception& e) { cause = serverWords(e); });
            if (neverSent) {
                const auto unsent = std::make_exception_ptr(
                    NotSent("not written: the server could not be reached (" + cause + ")"));
                for (std::size_t i = at; i < at + size; ++i)
                    if (out[i].error) out[i].error = unsent;
            } else {
                recoverByCode(vals_list, at, at + size, out, pieces);
            }
            stopped = "the server did not answer a create (" + cause + ")";
            const auto notSent = std::make_exception_ptr(NotSent(
                "not sent: the save sent no more products after the server did not answer (" + cause + ")"));
            for (std::size_t i = at + size; i < total; ++i) out[i].error = notSent;
            at = total;
        } else if (refusal) {
            std::string words;
            save_form_detail::withError(refusal, [&](const std::exception& e) { words = serverWords(e); });
            stopped = "the server refused the save (" + words + ")";
            const auto notSent = std::make_exception_ptr(NotSent(
                "not sent: the save stopped when the server refused it (" + words + ")"));
            for (std::size_t i = at + size; i < total; ++i) out[i].error = notSent;
            at = total;
        } else {
            at += size;
        }
        if (pieces.progress) pieces.progress(at, total);
    }
    keepPace(Kind::Products, sizer);
    if (keyed && stopped.empty()) checkClaimed("product.product", vals_list, pieces.keys, out);
    // Nothing more goes to a server that stopped answering or refused the save.
    if (holdBack && stopped.empty()) writeHeldBackPictures(waits, out, pieces.imageField, timeout);
    for (std::size_t i = 0; holdBack && !stopped.empty() && i < total; ++i)
        if (waits[i] && !out[i].error)
            out[i].notice = "made without its picture: " + stopped + ", and the save sent nothing more";
    return out;
}

void UploadCalls::writeHeldBackPictures(const std::vector<char>& waits, Outcomes& out, const std::string& imageField,
                                        double timeout) {
    // The products made, and those whose picture waits.
    std::vector<std::size_t> made;
    std::vector<Value> ids;
    bool anyWaits = false;
    for (std::size_t i = 0; i < waits.size(); ++i)
        if (!out[i].error) {
            made.push_back(i);
            ids.push_back(out[i].value);
            anyWaits = anyWaits || waits[i];
        }
    if (!anyWaits) return;
    const auto refused = [&](std::size_t i, const std::string& why, bool known = true) {
        out[i].notice = (known ? "made without its picture: " : "made; whether its picture was written is not known: ") + why;
        out[i].pictureNotKnown = !known;
        LK_ERROR("The picture of product " + out[i].value.dump() + (known ? " was not written: " : " may not be written: ") +
                 why);
    };
    // The templates of every product made, in one read: the caller's own question of them is
    // then answered without another.
    const Outcomes templates = productTemplates(ids);
    // One write per picture shared (parts without a preview of their own share the
    // placeholder's), in pieces that stay within the call time-out.
    std::map<std::string_view, std::vector<std::size_t>> byPicture;
    std::size_t waiting = 0;
    for (std::size_t k = 0; k < made.size(); ++k) {
        if (!waits[made[k]]) continue;
        ++waiting;
        if (templates[k].error) {
            save_form_detail::withError(templates[k].error,
                                        [&](const std::exception& e) { refused(made[k], serverWords(e)); });
            continue;
        }
        byPicture[*out[made[k]].picture].push_back(k);
    }
    std::vector<Value> templateIds;
    templateIds.reserve(templates.size());
    for (const Outcome& outcome : templates) templateIds.push_back(outcome.value);
    const std::size_t written =
        writePictures(byPicture, templateIds, ids, imageField, timeout,
                      [&](std::size_t k, const std::string& why, bool known) { refused(made[k], why, known); });
    LK_INFO("Pictures written to the templates of " + std::to_string(written) + " of " + std::to_string(waiting) +
            " products made together (" + std::to_string(byPicture.size()) + " pictures)");
}

std::size_t UploadCalls::writePictures(const std::map<std::string_view, std::vector<std::size_t>>& byPicture,
                                       const std::vector<Value>& templates, const std::vector<Value>& products,
                                       const std::string& imageField, double timeout, const PictureRefused& refused) {
    // A write of a picture to many templates costs the same per template, and is not gone
    // through again template by template when refused. Sized by what this save's own writes
    // measured: its pictures before, else its products against Odoo's known pace.
    PieceSizer sizer(timeout, firstPace(Kind::Pictures));
    std::size_t written = 0;
    // The entries of writes whose answer did not come, and why: the server may have written
    // them all the same.
    std::vector<std::size_t> lost;
    std::string lostWhy;
    for (const auto& [picture, group] : byPicture) {
        const Value shared(std::string{picture});
        for (std::size_t at = 0; at < group.size();) {
            const std::size_t size = sizer.next(group.size() - at);
            Value templateIds = Value::array();
            for (std::size_t j = at; j < at + size; ++j) templateIds.push_back(templates[group[j]]);
            const auto started = std::chrono::steady_clock::now();
            try {
                named("writeTemplatePictures", Value::array({templateIds, imageField, shared}));
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                sizer.measured(size, seconds);
                written += size;
                LK_INFO("Picture written to " + std::to_string(size) + " templates (" + secondsText(seconds) + " s)");
            } catch (const std::exception& error) {
                if (const Failure failure = failureOf(error); failure.lost()) {
                    if (const auto* socket = failure.call.socket();
                        socket && socket->reason() == tabulo::rpc::SocketError::Reason::Timeout)
                        sizer.timedOut(size);
                    lost.insert(lost.end(), group.begin() + static_cast<std::ptrdiff_t>(at),
                                group.begin() + static_cast<std::ptrdiff_t>(at + size));
                    if (lostWhy.empty()) lostWhy = serverWords(error);
                } else {
                    for (std::size_t j = at; j < at + size; ++j) refused(group[j], serverWords(error), true);
                }
            }
            at += size;
        }
    }
    keepPace(Kind::Pictures, sizer);
    if (!lost.empty()) written += settleLostPictures(lost, products, imageField, lostWhy, refused);
    return written;
}

std::size_t UploadCalls::settleLostPictures(const std::vector<std::size_t>& lost, const std::vector<Value>& products,
                                            const std::string& imageField, const std::string& why,
                                            const PictureRefused& refused) {
    // Which of them the server holds without a picture, asked through the template (as the
    // pictures put back are): a write that got no answer may have been written whole.
    namespace cd = kestro_erp_odoo::calls_detail;
    Value ids = Value::array();
    for (const std::size_t entry : lost) ids.push_back(products[entry]);
    std::optional<Value> lacking;
    try {
        lacking = named("getProductIdFromDomain",
                        Value::array({Value::array({Value::array({"id", "in", std::move(ids)}),
                                                    Value::array({"product_tmpl_id." + imageField, "=", false})})}));
    } catch (const std::exception& error) {
        LK_WARNING("The pictures of a write the server did not answer were not looked up: " + std::string(error.what()));
        for (const std::size_t entry : lost)
            refused(entry,
                    "the server did not answer the write of its picture (" + why +
                        ") and could not be asked whether it wrote it (" + serverWords(error) +
                        "): save again to give it its picture if Odoo lacks it",
                    false);
        return 0;
    }
    std::set<std::string> without;
    if (lacking && lacking->is_array())
        for (const Value& id : *lacking) without.insert(cd::idText(id));
    std::size_t held = 0;
    for (const std::size_t entry : lost) {
        if (without.count(cd::idText(products[entry]))) {
            refused(entry, "the server did not answer the write of its picture (" + why + "), and holds it without", true);
        } else {
            ++held;
        }
    }
    LK_WARNING("The server did not answer a write of " + std::to_string(lost.size()) + " pictures (" + why + "); it holds " +
               std::to_string(held) + " of them");
    return held;
}

UploadCalls::Outcomes UploadCalls::putPicturesBack(const std::vector<Value>& product_ids,
                                                   const std::vector<Value>& template_ids, const std::string& imageField,
                                                   const std::function<std::optional<std::string>(std::size_t)>& picture) {
    Outcomes out(product_ids.size());
    for (auto& outcome : out) outcome.value = false;
    if (product_ids.empty() || imageField.empty()) return out;
    // Asked through the template, whose picture the variant shows: Odoo 19 refuses a condition on
    // the variant's own, which it does not store.
    Value ids = Value::array();
    for (const Value& id : product_ids) ids.push_back(id);
    std::optional<Value> lacking;
    try {
        lacking = named("getProductIdFromDomain",
                        Value::array({Value::array({Value::array({"id", "in", std::move(ids)}),
                                                    Value::array({"product_tmpl_id." + imageField, "=", false})})}));
    } catch (...) {
        for (auto& outcome : out) outcome.error = std::current_exception();
        return out;
    }
    if (!lacking || !lacking->is_array() || lacking->empty()) return out;
    std::set<std::string> without;
    namespace cd = kestro_erp_odoo::calls_detail;
    for (const Value& id : *lacking) without.insert(cd::idText(id));
    // The pictures, read for the products that lack theirs alone; one write per picture shared.
    std::vector<std::string> pictures;
    std::vector<std::size_t> entries;
    for (std::size_t i = 0; i < product_ids.size(); ++i) {
        if (!without.count(cd::idText(product_ids[i]))) continue;
        try {
            if (auto text = picture(i); text && !text->empty()) {
                pictures.push_back(std::move(*text));
                entries.push_back(i);
            }
        } catch (...) {
            out[i].error = std::current_exception();
        }
    }
    std::map<std::string_view, std::vector<std::size_t>> byPicture;
    for (std::size_t e = 0; e < entries.size(); ++e) byPicture[pictures[e]].push_back(entries[e]);
    for (const std::size_t i : entries) out[i].value = true;
    const std::size_t written = writePictures(
        byPicture, template_ids, product_ids, imageField, callTimeout(),
        [&](std::size_t i, const std::string& why, bool known) {
            out[i].value = false;
            out[i].error = std::make_exception_ptr(
                core::ErpServerError(known ? why : "whether its picture was put back is not known: " + why));
        });
    LK_INFO("Pictures put back on the templates of " + std::to_string(written) + " of " +
            std::to_string(without.size()) + " products Odoo had without theirs");
    return out;
}

void UploadCalls::recoverByCode(const std::vector<Value>& items, std::size_t from, std::size_t to, Outcomes& out,
                                const Pieces& pieces) {
    std::string cause;
    for (std::size_t i = from; i < to && cause.empty(); ++i)
        if (out[i].error) save_form_detail::withError(out[i].error, [&](const std::exception& e) { cause = serverWords(e); });
    Value codes = Value::array();
    std::set<std::string> asked;
    for (std::size_t i = from; i < to; ++i) {
        const Value code = member(items[i], pieces.codeField.c_str());
        if (code.is_string() && !code.get<std::string>().empty() && asked.insert(code.get<std::string>()).second)
            codes.push_back(code);
    }
    std::map<std::string, std::vector<Value>> found;  // code -> the server's rows of it
    std::string lookedUp;
    if (!pieces.codeField.empty() && !codes.empty()) {
        try {
            Value fields = Value::array({pieces.codeField});
            if (!pieces.revisionField.empty()) fields.push_back(pieces.revisionField);
            const auto rows = named("getProductsFromDomain",
                                    Value::array({Value::array({Value::array({pieces.codeField, "in", codes})}), fields}));
            if (rows && rows->is_array())
                for (const Value& row : *rows) {
                    const Value code = member(row, pieces.codeField.c_str());
                    if (code.is_string()) found[code.get<std::string>()].push_back(row);
                }
        } catch (const std::exception& error) {
            lookedUp = " (it could not be asked: " + serverWords(error) + ")";
            LK_WARNING("The products of a create the server did not answer were not looked up: " +
                       std::string(error.what()));
        }
    }
    // Not seen on the server is not known to be unwritten: it may still be writing them, or it
    // could not be asked.
    const auto notWritten = std::make_exception_ptr(NotKnown(
        lookedUp.empty() ? cause + "; the server holds none of these products now (it may still be writing them: "
                                   "save again later to pick up what it wrote)"
                         : cause + "; whether the server wrote these products is not known" + lookedUp +
                               ": save again once it answers, to pick up what it wrote"));
    std::size_t recovered = 0;
    for (std::size_t i = from; i < to; ++i) {
        const Value code = member(items[i], pieces.codeField.c_str());
        const Value revision = pieces.revisionField.empty() ? Value() : member(items[i], pieces.revisionField.c_str());
        std::optional<Value> id;
        if (code.is_string())
            if (auto rows = found.find(code.get<std::string>()); rows != found.end())
                for (const Value& row : rows->second) {
                    // The revision decides where both sides hold one; the newest record wins.
                    const Value theirs = pieces.revisionField.empty() ? Value() : member(row, pieces.revisionField.c_str());
                    if (!revision.is_null() && !theirs.is_null() && theirs != revision && !(theirs == false)) continue;
                    const Value rowId = member(row, "id");
                    if (rowId.is_number_integer() && (!id || rowId.get<long long>() > id->get<long long>())) id = rowId;
                }
        if (id) {
            out[i].value = *id;
            out[i].error = nullptr;
            ++recovered;
        } else {
            out[i].error = notWritten;
        }
    }
    LK_WARNING("The server did not answer a create of " + std::to_string(to - from) + " products (" + cause +
               "); it holds " + std::to_string(recovered) + " of them");
}

UploadCalls::Outcomes UploadCalls::productTemplates(std::vector<Value>& product_ids) {
    // The templates read before (for the pictures, say) are not asked again. An id's text is
    // its digits, written without the JSON writer.
    namespace cd = kestro_erp_odoo::calls_detail;
    Outcomes out(product_ids.size());
    std::vector<Value> asked;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < product_ids.size(); ++i) {
        if (const auto known = templates_.find(cd::idText(product_ids[i])); known != templates_.end()) {
            out[i].value = known->second;
            continue;
        }
        asked.push_back(product_ids[i]);
        where.push_back(i);
    }
    if (asked.empty()) return out;
    Outcomes answered = each("getProductTemplateIds", asked, [this](const Value& id) { return getProductTemplateId(id); },
                             /*oneByOne=*/false);
    for (std::size_t j = 0; j < where.size(); ++j) {
        if (!answered[j].error) templates_[cd::idText(asked[j])] = answered[j].value;
        out[where[j]] = std::move(answered[j]);
    }
    return out;
}

UploadCalls::Outcomes UploadCalls::createBoms(std::vector<Value>& vals_list, const std::vector<Value>& keys) {
    return claimedInPieces(Kind::Bills, "mrp.bom", "createBomIds", vals_list, keys,
                           [this](const Value& vals) { return createBomId(vals); });
}

UploadCalls::Outcomes UploadCalls::createBomLines(std::vector<Value>& vals_list, const std::vector<Value>& keys) {
    return claimedInPieces(Kind::Lines, "mrp.bom.line", "createBomLineIds", vals_list, keys,
                           [this](const Value& vals) { return createBomLineId(vals); });
}

UploadCalls::Outcomes UploadCalls::claimedInPieces(Kind kind, const char* model, const char* listCall,
                                                   std::vector<Value>& items, const std::vector<Value>& keys,
                                                   const std::function<Value(const Value&)>& one) {
    if (keys.size() != items.size() || items.size() <= 1) return claimed(model, listCall, items, keys, one);
    const std::size_t total = items.size();
    Outcomes out(total);
    // A refused row costs what going row by row costs this server: its products' pace tells.
    PieceSizer sizer(callTimeout(), firstPace(kind), 1, PieceSizer::ROW_BY_ROW * barePace());
    // What the pieces measured is kept for the next list of this kind, however they ended.
    struct Keep {
        UploadCalls& calls;
        Kind kind;
        const PieceSizer& sizer;
        ~Keep() { calls.keepPace(kind, sizer); }
    } keep{*this, kind, sizer};
    for (std::size_t at = 0; at < total;) {
        const std::size_t size = sizer.next(total - at);
        // The piece's items are moved out and back, as the list call lends them.
        std::vector<Value> piece;
        piece.reserve(size);
        for (std::size_t i = at; i < at + size; ++i) piece.push_back(std::move(items[i]));
        const std::vector<Value> pieceKeys(keys.begin() + static_cast<std::ptrdiff_t>(at),
                                           keys.begin() + static_cast<std::ptrdiff_t>(at + size));
        const auto started = std::chrono::steady_clock::now();
        Outcomes made = claimed(model, listCall, piece, pieceKeys, one);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (std::size_t i = 0; i < size; ++i) items[at + i] = std::move(piece[i]);
        const PieceAnswer answer = PieceAnswer::of(made);
        answer.measure(sizer, size, seconds);
        LK_INFO(std::string(model) + " records made: " + std::to_string(at + size) + " of " + std::to_string(total) +
                " (" + std::to_string(size) + " in " + secondsText(seconds) + " s)");
        for (std::size_t i = 0; i < size; ++i) out[at + i] = std::move(made[i]);
        at += size;
        if (!answer.lost && !answer.refusal) continue;
        // Nothing more goes to a server that did not answer, or refused the save.
        std::string words;
        save_form_detail::withError(answer.refusal ? answer.refusal : out[at - size].error,
                                    [&](const std::exception& e) { words = serverWords(e); });
        const auto notSent = std::make_exception_ptr(
            NotSent(answer.refusal ? "not sent: the save stopped when the server refused it (" + words + ")"
                                   : "not sent: the save sent no more after the server did not answer (" + words + ")"));
        for (std::size_t i = at; i < total; ++i) out[i].error = notSent;
        break;
    }
    return out;
}

void UploadCalls::checkArchiveBom() { named("checkArchiveBomId", Value::array()); }

void UploadCalls::settleAttachments() { named("settleFreshAttachments", Value::array()); }

void UploadCalls::checkSaveRights(const Value& needs) { named("checkSaveRights", Value::array({needs})); }

void UploadCalls::checkPlmFields() {
    named("checkPlmFields", Value::array({kestro_plm_core::odoo_interface::OdooRowLookup::lookupFields()}));
}

std::string UploadCalls::productFieldLabel(const std::string& field) const {
    try {
        for (const auto& known : odoo_backend()->product_fields())
            if (known.name == field) return known.label;
    } catch (const std::exception& error) {
        LK_DEBUG("The labels of the product fields are not known: " + std::string(error.what()));
    }
    return "";
}

std::set<std::string> UploadCalls::codesHeld(const std::string& codeField, const std::vector<std::string>& codes) {
    std::set<std::string> held;
    if (codeField.empty() || codes.empty()) return held;
    Value asked = Value::array();
    for (const std::string& code : codes) asked.push_back(code);
    if (const auto rows = named("getProductsFromDomain", Value::array({Value::array({Value::array({codeField, "in", asked})}),
                                                                        Value::array({codeField})}))) {
        if (rows->is_array())
            for (const Value& row : *rows) {
                const Value code = member(row, codeField.c_str());
                if (code.is_string()) held.insert(code.get<std::string>());
            }
        return held;
    }
    auto backend = odoo_backend();
    for (const std::string& code : codes)
        if (!backend->find_products(code).empty()) held.insert(code);
    return held;
}

}  // namespace kestro_app_larkspan
