// An html value from the server is bounded before Qt reads it: how deep its elements and tables
// nest, how much markup and how many words, pictures and style sheets it may have. Within the
// bounds a value looks as it did; past them, its words are shown as text. Each road that shows
// such a value is walked: the html field, a label or tooltip, a list cell.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <functional>
#include <string>
#include <vector>

#include "tabulo/objects/text/text.h"
#include "tabulo/utils_odoo_conn/bounded_html.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/views/list_cells.h"
#include "tabulo/views/parser/arch.h"
#include "test_support.h"

namespace {

using namespace tabulo::utils_odoo_conn;
using common::Value;

std::string repeated(const std::string& piece, int n) {
    std::string out;
    out.reserve(piece.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// `n` of `open`, the words, `n` of `close`.
std::string nested(const std::string& open, const std::string& words, const std::string& close, int n) {
    return repeated(open, n) + words + repeated(close, n);
}

// How deep the document's tables stand within each other.
int tableNesting(const QTextDocument& doc) {
    std::function<int(QTextFrame*)> depth = [&depth](QTextFrame* frame) {
        int most = 0;
        for (QTextFrame* child : frame->childFrames()) most = std::max(most, depth(child));
        return most + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
    };
    return depth(doc.rootFrame());
}

// How deep the document's lists stand within each other.
int listNesting(const QTextDocument& doc) {
    int most = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.textList()) most = std::max(most, block.textList()->format().indent());
    return most;
}

struct HtmlField {
    HtmlField() {
        tabulo_test::app();
        xml.tag = "field";
        xml.attributes = {{"name", "notes"}};
        field = std::make_unique<tabulo::objects::TextHtml>(nullptr, xml, Value::object(), nullptr);
    }
    const QTextDocument& show(const std::string& html) {
        field->setValue(html);
        return *field->editor()->document();
    }
    tabulo::views::parser::ArchElement xml;
    std::unique_ptr<tabulo::objects::TextHtml> field;
};

QString cellOf(const std::string& html) {
    const Value defs = Value::parse(R"({"notes": {"type": "html", "string": "Notes"}})");
    return tabulo::views::formatCell(tabulo::views::cellFormatOf(defs["notes"], nullptr, defs), html, Value::object(), {});
}

}  // namespace

TEST(BoundedHtml, NestingIsBoundedOnEveryRoadAndTheWordsStay) {
    HtmlField field;
    const struct {
        const char* what;
        std::string html;
    } deep[] = {
        {"tables", nested("<table><tr><td>", "deepest", "</td></tr></table>", 14)},
        {"lists", nested("<ul><li>", "deepest", "</li></ul>", 3000)},
        {"lists left open", repeated("<ol><li>", 3000) + "deepest"},
        {"blocks", nested("<div>", "deepest", "</div>", 3000)},
        {"inline", nested("<b><i>", "deepest", "</i></b>", 3000)},
    };
    for (const auto& c : deep) {
        SCOPED_TRACE(c.what);
        const QTextDocument& shown = field.show(c.html);
        EXPECT_LE(tableNesting(shown), kMaxHtmlTableNesting);
        EXPECT_LE(listNesting(shown), kMaxHtmlNesting);
        EXPECT_TRUE(shown.toPlainText().contains("deepest"));

        InertTextDocument label;
        label.setHtml(inertMarkup(QString::fromStdString(c.html)));
        EXPECT_LE(tableNesting(label), kMaxHtmlTableNesting);
        EXPECT_LE(listNesting(label), kMaxHtmlNesting);
        EXPECT_TRUE(label.toPlainText().contains("deepest"));

        EXPECT_EQ(cellOf(c.html).toStdString(), "deepest");
    }
    // Within the bounds, nothing is lost.
    const QTextDocument& shallow = field.show(nested("<table><tr><td>", "x", "</td></tr></table>", kMaxHtmlTableNesting));
    EXPECT_EQ(tableNesting(shallow), kMaxHtmlTableNesting);
    EXPECT_EQ(listNesting(field.show(nested("<ul><li>", "x", "</li></ul>", 20))), 20);
}

TEST(BoundedHtml, TablesPicturesAndStyleSheetsPastTheirShareShowTheirWords) {
    HtmlField field;
    // Four hundred tables of one cell each: the first ones stay tables, every word is shown.
    std::string tables;
    for (int i = 0; i < 400; ++i) tables += "<table><tr><td>w" + std::to_string(i) + "</td></tr></table>";
    const QTextDocument& shown = field.show(tables);
    int kept = 0;
    for (QTextFrame* frame : shown.rootFrame()->childFrames()) kept += qobject_cast<QTextTable*>(frame) ? 1 : 0;
    EXPECT_GT(kept, 100);
    EXPECT_LT(kept, 400);
    EXPECT_TRUE(shown.toPlainText().contains("w0"));
    EXPECT_TRUE(shown.toPlainText().contains("w399"));

    const QString pictures = boundedHtml(QString::fromStdString(repeated("<img src=\"data:image/png;base64,AA==\">", 1000)));
    EXPECT_EQ(pictures.count(QLatin1String("<img")), kMaxHtmlImages);
    const QString styles = boundedHtml(QString::fromStdString(repeated("<style>p { color: red; }</style>", 1000) + "x"));
    EXPECT_EQ(styles.count(QLatin1String("<style")), kMaxHtmlStyles);
}

TEST(BoundedHtml, PastTheMarkupOnlyWordsAndALongValueIsCutWithANote) {
    HtmlField field;
    // markup, then far past the markup's bound a bold word: shown, not bold
    const std::string late = "<p><b>early</b></p>" + repeated("<i></i>", 8000) + "<b>late</b>";
    const QTextDocument& shown = field.show(late);
    EXPECT_TRUE(shown.toPlainText().contains("late"));
    QTextCursor atLate = shown.find("late");
    ASSERT_FALSE(atLate.isNull());
    EXPECT_LT(atLate.charFormat().fontWeight(), QFont::Bold);
    EXPECT_GE(shown.find("early").charFormat().fontWeight(), QFont::Bold);

    // 8 MB: cut, and said so; the field keeps the value it was given
    const std::string huge = "<p>start</p>" + repeated("word ", 8 << 18);
    const QTextDocument& cut = field.show(huge);
    EXPECT_TRUE(cut.toPlainText().startsWith("start"));
    EXPECT_TRUE(cut.toPlainText().endsWith(QString::fromUtf8(HTML_CUT_NOTE)));
    EXPECT_LT(cut.characterCount(), kHtmlFieldBounds.text + 1000);
    EXPECT_EQ(field.field->value().get_ref<const std::string&>().size(), huge.size());

    const QString cell = cellOf(huge);
    EXPECT_TRUE(cell.startsWith("start word word"));
    EXPECT_TRUE(cell.endsWith(QChar(0x2026)));
    EXPECT_LE(cell.size(), kHtmlCellBounds.text + 10);
    const QString tip = inertMarkup(QString::fromStdString("<p>" + repeated("word ", 10000) + "</p>"));
    EXPECT_LT(tip.size(), kHtmlLabelBounds.text + 2000);
}

TEST(BoundedHtml, TheValueIsWrittenAgainAsPlainWellFormedMarkup) {
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"<p>two <b>words</b></p>", "<p>two <b>words</b></p>"},
        {"<P CLASS=x Align='right'>a</P>", "<p class=\"x\" align=\"right\">a</p>"},
        {"<img src='a.png'><br>", "<img src=\"a.png\"/><br/>"},
        {"<div title=\"a>b\" data-q='say \"hi\"'>x</div>", "<div title=\"a&gt;b\" data-q=\"say &quot;hi&quot;\">x</div>"},
        {"a < b > c &amp; d", "a &lt; b &gt; c &amp; d"},
        {"<script>alert('<b>')</script>x<!-- a <b> note -->y<!DOCTYPE html>", "xy"},
        {"<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
        {"<table><tr><td>a<td>b<tr><td>c</table>", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"},
        {"<b>left open", "<b>left open</b>"},
        {"</i>stray<b>bold</i></b>", "stray<b>bold</b>"},
        {"<wbr>a<input value=x>b<link href=x.css>", "ab"},  // nothing to show, and Qt would nest what follows
        {"<div/>x", "<div></div>x"},
        {"x<a href=\"#\" title=\"never closed", "x"},
        {"<style>p > b { color: red }</style>x", "<style>p > b { color: red }</style>x"},
        {"<td>cell</td> without a table", "cell without a table"},
        {"<![CDATA[a<b]]>", "a&lt;b"},
    };
    for (const auto& c : cases) EXPECT_EQ(boundedHtml(QString::fromUtf8(c.value)).toStdString(), c.written) << c.value;
    // The UTF-8 value as sent: cut at a character, never inside one.
    const std::string accents = repeated("\xc3\xa9", 600000);
    const QString read = boundedHtml(accents);
    EXPECT_TRUE(read.startsWith(QString(QChar(0xe9)).repeated(100)));
    EXPECT_FALSE(read.contains(QChar(QChar::ReplacementCharacter)));
}
