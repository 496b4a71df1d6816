// Feeds arbitrary bytes to the readers behind a list's cells, as the server sends their values:
//   - the bytes as an html value, written again within the bounds of each road (a field, a
//     label, a cell), which must hold: what is written nests no deeper, and holds no more
//     tables within tables and no more words, than the bounds allow; and it asks Qt to draw no
//     more than they allow: no size of an attribute or a style past its bound, no span past its
//     table's work, no picture but those carried in the text within the pictures' pixels (none
//     in a cell), each given its size;
//   - the bytes as an answer's JSON (when they read as one): the column's definition, widget and
//     options, the value and the record from it, formatted as a cell; and the value alone, and
//     the bytes as text, formatted by a column of every kind.
// Anything but a result is a fault (a crash, a sanitizer report, an exception that escapes, a
// bound broken).
#include <QGuiApplication>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextLength>
#include <algorithm>
#include <cmath>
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
#include "tabulo/utils_odoo_conn/html_pictures.h"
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

// A bounded attribute's value or a style sheet as written: no reference Qt would read but the
// writer's four escapes (the references of the value were undone before its sizes were read).
void checkOnlyEscapes(QStringView value, const QString& written) {
    for (qsizetype i = value.indexOf(u'&'); i >= 0; i = value.indexOf(u'&', i + 1)) {
        const QStringView rest = value.sliced(i);
        if (!rest.startsWith(u"&amp;") && !rest.startsWith(u"&quot;") && !rest.startsWith(u"&lt;") && !rest.startsWith(u"&gt;"))
            broken("a reference Qt would read in a bounded value", written);
    }
}

// The sizes Qt read from what was written, each format of the document it makes: none past the
// most any bound allows (a width in ems of the largest font, Qt's "em" being the element's own
// font), no length in percent past 100. Qt reads them in attributes and styles, in every
// spelling: the document says what the markup asked.
void checkSizesQtReads(const QString& written) {
    constexpr double most = kMaxHtmlLength * (kMaxHtmlFontSize * 4 / 3) / 16;
    static const int lengths[] = {
        QTextFormat::FontPointSize,      QTextFormat::FontPixelSize,       QTextFormat::FontLetterSpacing,
        QTextFormat::FontWordSpacing,    QTextFormat::BlockTopMargin,      QTextFormat::BlockBottomMargin,
        QTextFormat::BlockLeftMargin,    QTextFormat::BlockRightMargin,    QTextFormat::TextIndent,
        QTextFormat::LineHeight,         QTextFormat::FrameBorder,         QTextFormat::FrameMargin,
        QTextFormat::FramePadding,       QTextFormat::FrameWidth,          QTextFormat::FrameHeight,
        QTextFormat::FrameTopMargin,     QTextFormat::FrameBottomMargin,   QTextFormat::FrameLeftMargin,
        QTextFormat::FrameRightMargin,   QTextFormat::TableCellSpacing,    QTextFormat::TableCellPadding,
        QTextFormat::TableColumnWidthConstraints, QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding,
        QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding, QTextFormat::TableCellTopBorder,
        QTextFormat::TableCellBottomBorder, QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder,
        QTextFormat::ImageWidth,         QTextFormat::ImageHeight,
    };
    auto lengthWithin = [](const QTextLength& length) {
        return length.type() == QTextLength::PercentageLength ? length.rawValue() <= 100 : std::fabs(length.rawValue()) <= most;
    };
    auto within = [&lengthWithin](const QVariant& v) {
        if (v.userType() == qMetaTypeId<QTextLength>()) return lengthWithin(v.value<QTextLength>());
        if (v.userType() == qMetaTypeId<QList<QTextLength>>()) {
            const QList<QTextLength> lengths = v.value<QList<QTextLength>>();
            return std::all_of(lengths.begin(), lengths.end(), lengthWithin);
        }
        bool ok = false;
        const double number = v.toDouble(&ok);
        return !ok || std::fabs(number) <= most;
    };
    QTextDocument doc;
    doc.setHtml(written);
    for (const QTextFormat& format : doc.allFormats())
        for (const int property : lengths)
            if (format.hasProperty(property) && !within(format.property(property))) {
                const QByteArray value = format.property(property).toString().toUtf8();
                std::fprintf(stderr, "format property %#x: %s\n", property, value.constData());
                broken("a size Qt reads past the bounds", written);
            }
}

// The attributes of a written tag (after its name): name="value", or a name alone.
std::vector<std::pair<QString, QStringView>> attributesOf(QStringView tag) {
    std::vector<std::pair<QString, QStringView>> out;
    qsizetype i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (tag[i] == u' ' || tag[i] == u'/')) ++i;
        const qsizetype start = i;
        while (i < tag.size() && tag[i] != u'=' && tag[i] != u' ' && tag[i] != u'/') ++i;
        if (i == start) break;
        const QString name = tag.sliced(start, i - start).toString();
        QStringView value;
        if (i < tag.size() && tag[i] == u'=' && i + 1 < tag.size() && tag[i + 1] == u'"') {
            const qsizetype close = tag.indexOf(u'"', i + 2);
            value = tag.sliced(i + 2, (close < 0 ? tag.size() : close) - i - 2);
            i = close < 0 ? tag.size() : close + 1;
        }
        out.emplace_back(name, value);
    }
    return out;
}

// A written table: its rows, and what its cells span.
struct WrittenTable {
    int64_t rowColumns = 0;  // of the current row
    int64_t spanned = 0;     // rows spanned beyond their own, times their columns
};

// The tag's sizes and spans within the bounds; a picture carried in the text within its own.
void checkTag(QStringView tag, const HtmlBounds& bounds, std::vector<WrittenTable>& tables, qint64& picturePixels,
              int& pictures, const QString& written) {
    qsizetype nameEnd = 0;
    while (nameEnd < tag.size() && tag[nameEnd] != u' ' && tag[nameEnd] != u'/') ++nameEnd;
    const QStringView name = tag.first(nameEnd);
    if (name == u"table") tables.emplace_back();
    if (name == u"tr" && !tables.empty()) tables.back().rowColumns = 0;
    int64_t colspan = 1, rowspan = 1;
    bool width = false, height = false;
    QString source;
    for (const auto& [attribute, raw] : attributesOf(tag.sliced(nameEnd))) {
        const bool length = attribute == u"width" || attribute == u"height";
        width |= attribute == u"width";
        height |= attribute == u"height";
        if (length || attribute == u"cellspacing" || attribute == u"cellpadding" || attribute == u"border") {
            QStringView value(raw);
            const bool percent = value.endsWith(u'%');
            if (percent) value.chop(1);
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok || number < 0 || number > (percent ? 100 : length ? kMaxHtmlLength : kMaxHtmlSpacing))
                broken("a size past the bounds", written);
        } else if (attribute == u"colspan" || attribute == u"rowspan") {
            if (name != u"td" && name != u"th") broken("a span outside a cell", written);
            bool ok = false;
            const int span = raw.toInt(&ok);
            if (!ok || span < 1 || span > bounds.tableWork) broken("a span past the tables' work", written);
            (attribute == u"colspan" ? colspan : rowspan) = span;
        } else if (attribute == u"style") {
            checkOnlyEscapes(raw, written);
        } else if (attribute == u"src") {
            source = raw.toString();
        }
    }
    if ((name == u"td" || name == u"th") && !tables.empty()) {
        WrittenTable& table = tables.back();
        table.rowColumns += colspan;
        table.spanned += (rowspan - 1) * colspan;
        if (table.rowColumns > bounds.tableWork || table.spanned > bounds.tableWork)
            broken("cells spanning past their table's work", written);
    }
    if (name == u"img") {
        if (!bounds.pictures) broken("a picture where none is shown", written);
        if (++pictures > kMaxHtmlImages) broken("too many pictures", written);
        if (source.startsWith(QLatin1String("data:"))) {
            const PictureHeader header = pictureHeader(dataAddressBytes(QStringView(source)));
            if (!header.valid() || !width || !height) broken("a picture carried in the text without its size", written);
            picturePixels += header.pixels();
            if (picturePixels > kMaxHtmlPicturePixels) broken("pictures past their pixels", written);
        }
    }
}

// What was written, read as the plain well-formed markup it is: its deepest nesting of elements
// and of tables, the characters of its words (entities counted as written), and what its tags
// and style sheets ask Qt to draw.
void checkBounds(const QString& written, const HtmlBounds& bounds) {
    int depth = 0, deepest = 0, tables = 0, deepestTables = 0;
    qsizetype words = 0;
    std::vector<bool> tableAt;
    std::vector<WrittenTable> writtenTables;
    qint64 picturePixels = 0;
    int pictures = 0;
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
            checkOnlyEscapes(QStringView(written).sliced(i, close - i), written);
            i = close + 8;
            continue;
        }
        if (!tag.startsWith(u'/')) checkTag(tag, bounds, writtenTables, picturePixels, pictures, written);
        if (tag.endsWith(u'/')) continue;
        if (tag.startsWith(u'/')) {
            if (depth == 0) broken("a close tag of nothing", written);
            --depth;
            if (tableAt.back()) {
                --tables;
                writtenTables.pop_back();
            }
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
    if (bounds.pictures) checkSizesQtReads(written);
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
