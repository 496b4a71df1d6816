#include "vuvidevur/core/types.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <unordered_set>

#include "vuvidevur/core/repr.h"

namespace vuvidevur::core {

namespace r = repr_detail;

bool values_equal(const common::Value& a, const common::Value& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a.items()) {
            auto it = b.find(key);
            if (it == b.end() || !values_equal(value, *it)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!values_equal(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

namespace {

std::string datetime(const std::optional<DateTime>& t) {
    if (!t) return "None";
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(t->time_since_epoch()).count();
    long long secs = micros / 1000000;
    long long frac = micros % 1000000;
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    const std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &tt);
#else
    gmtime_r(&tt, &tm);
#endif
    std::string out = "datetime.datetime(" + std::to_string(tm.tm_year + 1900) + ", " +
                      std::to_string(tm.tm_mon + 1) + ", " + std::to_string(tm.tm_mday) + ", " +
                      std::to_string(tm.tm_hour) + ", " + std::to_string(tm.tm_min);
    if (tm.tm_sec || frac) out += ", " + std::to_string(tm.tm_sec);
    if (frac) out += ", " + std::to_string(frac);
    return out + ")";
}

std::string timespan(TimeSpan span) {
    // Python normalises to days, seconds (0..86399) and microseconds (0..999999).
    long long micros = span.count();
    long long days = micros / 86400000000LL;
    long long rest = micros % 86400000000LL;
    if (rest < 0) {
        rest += 86400000000LL;
        --days;
    }
    const long long seconds = rest / 1000000;
    const long long us = rest % 1000000;
    if (!days && !seconds && !us) return "datetime.timedelta(0)";
    std::string out = "datetime.timedelta(";
    bool first = true;
    auto add = [&](const char* name, long long v) {
        if (!v) return;
        if (!first) out += ", ";
        first = false;
        out += std::string(name) + "=" + std::to_string(v);
    };
    add("days", days);
    add("seconds", seconds);
    add("microseconds", us);
    return out + ")";
}

// "{'key': value, ...}" of an ordered map, each value in its debug form.
template <class V, class F>
std::string map_repr(const OrderedMap<V>& map, F value) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, item] : map) {
        if (!first) out += ", ";
        first = false;
        out += r::text(key) + ": " + value(item);
    }
    return out + "}";
}

std::string optional_text(const std::optional<std::string>& v) { return v ? r::text(*v) : "None"; }

}  // namespace

std::string Credentials::repr() const {
    return r::record("Credentials", {{"host", r::text(host)},
                                     {"user", r::text(user)},
                                     {"database", r::text(database)},
                                     {"options", r::value(options)}});
}

std::string ServerInfo::repr() const {
    return r::record("ServerInfo", {{"erp", r::text(erp)},
                                    {"version", r::text(version)},
                                    {"database", r::text(database)},
                                    {"user", r::text(user)},
                                    {"user_key", r::value(user_key)},
                                    {"instance_key", r::text(instance_key)},
                                    {"clock_offset", timespan(clock_offset)}});
}

std::string ErpField::repr() const {
    return r::record("ErpField", {{"name", r::text(name)},
                                  {"label", r::text(label)},
                                  {"type", r::text(type)},
                                  {"relation", r::text(relation)},
                                  {"readonly", r::boolean(readonly)},
                                  {"required", r::boolean(required)},
                                  {"translatable", r::boolean(translatable)}});
}

std::string DocumentFile::repr() const {
    return r::record("DocumentFile", {{"file_name", r::text(file_name)},
                                      {"file_date", datetime(file_date)},
                                      {"tolerance", r::number(tolerance)}});
}

std::string Query::repr() const {
    return r::record("Query", {{"text", r::text(text)}, {"values", r::value(values)}});
}

std::string ResultRow::repr() const {
    return r::record("ResultRow", {{"ref", ref.repr()}, {"values", r::value(values)}});
}

std::string ResultPage::repr() const {
    return r::record("ResultPage", {{"headers", r::texts(headers)},
                                    {"rows", r::list(rows)},
                                    {"offset", r::number(static_cast<long long>(offset))},
                                    {"total", r::number(static_cast<long long>(total))}});
}

std::string ConfiguredDocument::repr() const {
    return r::record("ConfiguredDocument", {{"ref", ref.repr()}, {"file_name", r::text(file_name)}});
}

std::string Table::repr() const {
    return r::record("Table", {{"headers", r::texts(headers)}, {"rows", r::list(rows)}});
}

std::string Preview::repr() const {
    return r::record("Preview", {{"ref", ref.repr()},
                                 {"html", r::text(html)},
                                 {"image", r::bytes(image)},
                                 {"tooltip", r::text(tooltip)}});
}

std::string TreeNode::repr() const {
    return r::record("TreeNode", {{"ref", ref.repr()}, {"values", r::value(values)}, {"children", r::list(children)}});
}

void Progress::start(int) {}

void Progress::advance(const std::string&) {}

std::string SaveCheck::repr() const {
    return r::record("SaveCheck", {{"key", r::text(key)}, {"can_save", r::boolean(can_save)}, {"reason", r::text(reason)}});
}

std::string SavedNode::repr() const {
    return r::record("SavedNode", {{"document", r::optional(document)},
                                   {"product", r::optional(product)},
                                   {"action", r::text(action)}});
}

std::string BomRowPreview::repr() const {
    return r::record("BomRowPreview", {{"child_key", r::text(child_key)},
                                       {"product", r::optional(product)},
                                       {"document", r::optional(document)},
                                       {"line", r::optional(line)}});
}

std::string BomPreview::repr() const {
    return r::record("BomPreview", {{"product", r::optional(product)},
                                    {"document", r::optional(document)},
                                    {"bom", r::optional(bom)},
                                    {"bom_type", r::text(bom_type)},
                                    {"rows", r::list(rows)},
                                    {"lines_removed", r::list(lines_removed)},
                                    {"bom_removed", r::boolean(bom_removed)}});
}

std::string SavePreview::repr() const {
    return r::record("SavePreview", {{"boms", map_repr(boms, [](const BomPreview& b) { return b.repr(); })}});
}

std::vector<ErpRef> SaveResult::documents() const {
    std::vector<ErpRef> out;
    std::unordered_set<ErpRef> seen;
    for (const auto& [key, node] : saved) {
        if (!node.document) continue;
        if (seen.insert(*node.document).second) out.push_back(*node.document);
    }
    return out;
}

std::string SaveResult::repr() const {
    return r::record("SaveResult", {{"saved", map_repr(saved, [](const SavedNode& n) { return n.repr(); })}});
}

bool CheckOutState::checked_out() const { return status == CheckOutStatus::MINE || status == CheckOutStatus::OTHER; }

bool CheckOutState::by_me() const { return status == CheckOutStatus::MINE; }

std::string CheckOutState::repr() const {
    return r::record("CheckOutState", {{"status", r::text(status)}, {"message", r::text(message)}});
}

std::string CheckInItem::repr() const {
    const std::string opts = map_repr(options, [](const std::string& label) { return r::text(label); });
    return r::record("CheckInItem", {{"ref", ref.repr()},
                                     {"file_name", r::text(file_name)},
                                     {"document_type", r::text(document_type)},
                                     {"is_root", r::boolean(is_root)},
                                     {"erp_write_date", datetime(erp_write_date)},
                                     {"tolerance", r::number(tolerance)},
                                     {"must_update_from_cad", r::boolean(must_update_from_cad)},
                                     {"message", r::text(message)},
                                     {"options", opts}});
}

bool operator==(const CheckInItem& a, const CheckInItem& b) {
    return a.ref == b.ref && a.file_name == b.file_name && a.document_type == b.document_type &&
           a.is_root == b.is_root && a.erp_write_date == b.erp_write_date && a.tolerance == b.tolerance &&
           a.must_update_from_cad == b.must_update_from_cad && a.message == b.message && a.options == b.options;
}

std::string CheckInAnalysis::repr() const {
    return r::record("CheckInAnalysis",
                     {{"drawings", r::list(drawings)}, {"models", r::list(models)}, {"info", r::list(info)}});
}

std::string CheckOutItem::repr() const {
    return r::record("CheckOutItem", {{"ref", ref.repr()},
                                      {"file_name", r::text(file_name)},
                                      {"allowed", r::boolean(allowed)},
                                      {"stale", r::boolean(stale)},
                                      {"reason", r::text(reason)}});
}

bool operator==(const CheckOutItem& a, const CheckOutItem& b) {
    return a.ref == b.ref && a.file_name == b.file_name && a.allowed == b.allowed && a.stale == b.stale &&
           a.reason == b.reason;
}

std::string CheckOutAnalysis::repr() const { return r::record("CheckOutAnalysis", {{"items", r::list(items)}}); }

std::string SettingsWriter::repr() const {
    return r::record("SettingsWriter",
                     {{"login", optional_text(login)},
                      {"may_write_settings", may_write_settings ? r::boolean(*may_write_settings) : "None"}});
}

}  // namespace vuvidevur::core
