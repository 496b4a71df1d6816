// Feeds arbitrary bytes to the readers behind a list's cells, as the server sends their values:
//   - the bytes as an html value, written again within the bounds of each road (a field, a
//     label, a cell), which must hold: what is written nests no deeper, and holds no more
//     tables within tables and no more words, than the bounds allow;
//   - the bytes as an answer's JSON (when they read as one): the column's definition, widget and
//     options, the value and the record from it, formatted as a cell; and the value alone, and
//     the bytes as text, formatted by a column of every kind.
// Anything but a result is a fault (a crash, a sanitizer report, an exception that escapes, a
// bound broken).
#include <QGuiApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabulo/rpc/bounded_json.h"
#include "tabulo/utils_odoo_conn/bounded_html.h"
#include "tabulo/views/list_cells.h"
#include "tabulo/views/parser/arch.h"

using common::Value;
using namespace tabulo::utils_odoo_conn;

// Built from the readers' sources alone (scripts/fuzz), without the library's log: the
// readers' log lines are dropped here. Linked with the library, its own log takes them.
#ifndef LARKSPAN_FUZZ_WITH_LIBRARIES
namespace tabulo::utils_odoo_conn {
void logMessage(std::string_view, std::string_view, std::string_view) {}
}  // namespace tabulo::utils_odoo_conn
#endif

namespace {

[[noreturn]] void broken(const char* what, const QString& written) {
    std::fprintf(stderr, "bound broken: %s\n%s\n", what, written.left(400).toUtf8().constData());
    std::abort();
}

// What was written, read as the plain well-formed markup it is: its deepest nesting of elements
// and of tables, and the characters of its words (entities counted as written).
void checkBounds(const QString& written, const HtmlBounds& bounds) {
    int depth = 0, deepest = 0, tables = 0, deepestTables = 0;
    qsizetype words = 0;
    std::vector<bool> tableAt;
    for (qsizetype i = 0; i < written.size();) {
        if (written[i] != u'<') {
            ++words;
            ++i;
            continue;
        }
        const qsizetype end = written.indexOf(u'>', i);
        if (end < 0) broken("a tag left open", written);
        const QStringView tag = QStringView(written).sliced(i + 1, end - i - 1);
        i = end + 1;
        if (tag == u"style") {  // its text, to its close tag
            const qsizetype close = written.indexOf(QLatin1String("</style>"), i);
            if (close < 0) broken("a style sheet left open", written);
            i = close + 8;
            continue;
        }
        if (tag.endsWith(u'/')) continue;
        if (tag.startsWith(u'/')) {
            if (depth == 0) broken("a close tag of nothing", written);
            --depth;
            if (tableAt.back()) --tables;
            tableAt.pop_back();
            continue;
        }
        const bool table = tag == u"table" || tag.startsWith(u"table ");
        tableAt.push_back(table);
        deepest = std::max(deepest, ++depth);
        if (table) deepestTables = std::max(deepestTables, ++tables);
    }
    if (depth != 0) broken("elements left open", written);
    if (deepest > kMaxHtmlNesting) broken("nested too deep", written);
    if (deepestTables > kMaxHtmlTableNesting) broken("tables nested too deep", written);
    // the words, the note, and the escapes of "<" and ">" (four characters for one)
    if (words > 4 * bounds.text + 200) broken("too many words", written);
}

// A column of every kind the list knows.
const std::vector<std::pair<Value, tabulo::views::parser::ArchElement>>& columns() {
    static const auto all = [] {
        std::vector<std::pair<Value, tabulo::views::parser::ArchElement>> out;
        auto add = [&out](const char* definition, const char* widget, const char* options) {
            tabulo::views::parser::ArchElement element;
            element.tag = "field";
            element.attributes = {{"name", "f"}};
            if (*widget) element.attributes.emplace_back("widget", widget);
            if (*options) element.attributes.emplace_back("options", options);
            out.emplace_back(Value::parse(definition), std::move(element));
        };
        add(R"({"type": "char"})", "", "");
        add(R"({"type": "html"})", "", "");
        add(R"({"type": "integer"})", "", "");
        add(R"({"type": "float", "digits": [16, 3]})", "", "");
        add(R"({"type": "float"})", "float_time", "");
        add(R"({"type": "monetary", "currency_field": "currency_id"})", "", "");
        add(R"({"type": "float"})", "monetary", "{'currency_field': 'currency_id'}");
        add(R"({"type": "boolean"})", "", "");
        add(R"({"type": "boolean"})", "boolean_favorite", "");
        add(R"({"type": "selection", "selection": [["a", "A"], ["b", "B"]]})", "", "");
        add(R"({"type": "selection"})", "activity_exception", "");
        add(R"({"type": "many2one"})", "", "");
        add(R"({"type": "one2many"})", "list_activity", "");
        add(R"({"type": "many2many"})", "", "");
        add(R"({"type": "binary"})", "", "");
        add(R"({"type": "integer"})", "handle", "");
        return out;
    }();
    return all;
}

const std::map<int64_t, tabulo::views::CurrencyFormat>& currencies() {
    static const std::map<int64_t, tabulo::views::CurrencyFormat> known = {{1, {QStringLiteral("$"), true, 2}},
                                                                           {2, {QStringLiteral("EUR"), false, 0}}};
    return known;
}

void formatEveryWay(const Value& value, const Value& record) {
    static const Value definitions = Value::parse(R"({"currency_id": {"type": "many2one"}, "activity_summary": {}})");
    for (const auto& [definition, element] : columns()) {
        const auto format = tabulo::views::cellFormatOf(definition, &element, definitions);
        tabulo::views::formatCell(format, value, record, currencies());
    }
}

std::string textOf(const Value& v, const char* key) {
    const auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "list_cells_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const HtmlBounds* bounds : {&kHtmlFieldBounds, &kHtmlLabelBounds, &kHtmlCellBounds})
        checkBounds(boundedHtml(text, *bounds), *bounds);
    formatEveryWay(Value(text), Value::object());

    Value answer;
    try {
        answer = tabulo::rpc::parseBoundedJson(text, "a fuzzed answer");
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    const Value record = answer.is_object() ? answer : Value::object();
    const Value value = answer.is_object() && answer.contains("value") ? answer["value"] : answer;
    formatEveryWay(value, record);
    if (answer.is_object()) {
        tabulo::views::parser::ArchElement element;
        element.tag = "field";
        element.attributes = {{"name", "value"}, {"widget", textOf(answer, "widget")}, {"options", textOf(answer, "options")}};
        const Value definition = answer.contains("definition") ? answer["definition"] : Value();
        const Value definitions = answer.contains("definitions") ? answer["definitions"] : Value();
        const auto format = tabulo::views::cellFormatOf(definition, &element, definitions);
        tabulo::views::formatCell(format, value, record, currencies());
    }
    return 0;
}
