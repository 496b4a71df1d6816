// Search, the user's check-outs, previews and configured documents.
#include <QString>

#include "common/pycompat.h"
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/backends/fake/detail.h"
#include "vuvidevur/core/repr.h"

namespace vuvidevur::backends::fake {

namespace r = core::repr_detail;
using core::ErpServerError;
using detail::field;

namespace {

// Goes through QString so that letters outside ASCII are lowered as well, which a byte-by-byte
// conversion would miss.
std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// A searched column's value as text: a text unchanged, a number by its digits, nothing as "".
std::string searchable(const Value& value) {
    // Nothing must not turn into a word such as "None", or a search for that word would find every
    // empty column.
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    // Raw bytes count as empty, so a non-empty search text never matches them.
    if (value.is_binary()) return {};
    return common::pycompat::str(value);
}

// The total is counted before the cut, so a caller can tell how many pages there are. With 5 rows,
// offset 2 and limit 2, rows 2 and 3 are returned with a total of 5. A negative offset starts at
// row 0 but is handed back as given.
core::ResultPage page(std::vector<std::string> headers, std::vector<core::ResultRow> rows, std::int64_t offset,
                      std::int64_t limit) {
    const auto total = static_cast<std::int64_t>(rows.size());
    std::vector<core::ResultRow> cut;
    const std::int64_t from = std::max<std::int64_t>(offset, 0);
    // Comparing i - from with the limit, instead of i with from + limit, keeps a very large limit
    // from overflowing.
    for (std::int64_t i = from; i < total && i - from < std::max<std::int64_t>(limit, 0); ++i)
        cut.push_back(std::move(rows[static_cast<std::size_t>(i)]));
    return core::ResultPage{std::move(headers), std::move(cut), offset, total};
}

}  // namespace

// A record must pass both the exact values and the text. The table is walked in ascending keys, so
// pages follow one another consistently as long as the store does not change.
core::ResultPage FakeBackend::search(const std::string& kind, const core::Query& query, std::int64_t offset,
                                     std::int64_t limit, const std::optional<core::Names>& columns) {
    const bool documents = kind == core::Kind::DOCUMENT;
    if (!documents && kind != core::Kind::PRODUCT) throw ErpServerError(r::fill("Cannot search %r", {kind}));
    const Table& table = documents ? documents_ : products_;
    const std::vector<std::string>& searched = documents ? DOCUMENT_COLUMNS() : PRODUCT_COLUMNS();
    // An empty column list means the same as none. The choice affects only what is returned; the
    // text is still looked for in all the standard columns.
    std::vector<std::string> headers = columns && !columns->empty() ? *columns : searched;
    const std::string text = lower(query.text);

    std::vector<core::ResultRow> rows;
    for (const auto& [key, record] : table) {
        bool keep = true;
        if (query.values.is_object())
            for (const auto& [name, wanted] : query.values.items())
                if (field(record, name) != wanted) {
                    keep = false;
                    break;
                }
        if (keep && !text.empty()) {
            keep = false;
            for (const auto& column : searched)
                if (lower(searchable(field(record, column))).find(text) != std::string::npos) {
                    keep = true;
                    break;
                }
        }
        if (keep) rows.push_back(core::ResultRow{ref(kind, key), _pick(record, headers)});
    }
    // The headers are given away only here, since _pick reads them for every row kept above.
    return page(std::move(headers), std::move(rows), offset, limit);
}

core::ResultPage FakeBackend::my_checkouts(std::int64_t offset, std::int64_t limit) {
    std::vector<core::ResultRow> rows;
    for (const auto& [key, record] : documents_)
        if (field(record, "checked_out_by") == Value(_user))
            rows.push_back(core::ResultRow{ref(core::Kind::DOCUMENT, key), _pick(record, DOCUMENT_COLUMNS())});
    return page(DOCUMENT_COLUMNS(), std::move(rows), offset, limit);
}

// Gives one preview for each reference, in the order asked, repeats included. One failed look-up
// fails the whole call.
std::vector<core::Preview> FakeBackend::previews(const std::vector<ErpRef>& refs) {
    std::vector<core::Preview> out;
    for (const auto& asked : refs) {
        const bool document = asked.kind() == core::Kind::DOCUMENT;
        // Any kind other than a document is looked up as a product.
        const Value& record = _get(asked, document ? core::Kind::DOCUMENT : core::Kind::PRODUCT);
        const char* code = document ? core::Field::DOCUMENT_CODE : core::Field::PRODUCT_CODE;
        const char* revision = document ? core::Field::DOCUMENT_REVISION : core::Field::PRODUCT_REVISION;
        // The label joins code and revision: "P100" and "2" give "P100-2".
        out.push_back(core::Preview{asked, "", "",
                                    detail::text(field(record, code)) + "-" + detail::text(field(record, revision))});
    }
    return out;
}

// When several documents carry the same id, the one with the lowest key, the oldest, is returned.
// The scan is linear, as api_id has no index.
std::optional<core::ConfiguredDocument> FakeBackend::document_for_configuration(const std::string& api_id) {
    if (api_id.empty()) return std::nullopt;
    for (const auto& [key, record] : documents_)
        if (field(record, "api_id") == Value(api_id))
            return core::ConfiguredDocument{ref(core::Kind::DOCUMENT, key),
                                            detail::text(field(record, core::Field::DOCUMENT_FILE_NAME))};
    return std::nullopt;
}

}  // namespace vuvidevur::backends::fake
