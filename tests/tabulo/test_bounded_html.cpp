// An html value from the server is bounded before Qt reads it: how deep its elements and tables
// nest, how much markup and how many words, pictures and style sheets it may have. Within the
// bounds a value looks as it did; past them, its words are shown as text. Each road that shows
// such a value is walked: the html field, a label or tooltip, a list cell.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPixmap>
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
#include "tabulo/utils_odoo_conn/html_pictures.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/views/list_cells.h"
#include "html_asks.h"
#include "tabulo/views/parser/arch.h"
#include "test_support.h"

namespace {

using namespace tabulo::utils_odoo_conn;
using common::Value;

// Reserves the whole length first, so that values of several megabytes are built without
// regrowing. Zero gives an empty string; n must not be negative, as the cast to size_t would turn
// it into a huge reserve.
std::string repeated(const std::string& piece, int n) {
    std::string out;
    out.reserve(piece.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// `n` of `open`, the words, `n` of `close`.
std::string nested(const std::string& open, const std::string& words, const std::string& close, int n) {
    // The close has to end its tags in the reverse order of the open: b then i is closed by i then
    // b. Two tags in a piece nest twice as deep, so n = 3000 gives 6000 elements.
    return repeated(open, n) + words + repeated(close, n);
}

// How deep the document's tables stand within each other.
int tableNesting(const QTextDocument& doc) {
    std::function<int(QTextFrame*)> depth = [&depth](QTextFrame* frame) {
        int most = 0;
        for (QTextFrame* child : frame->childFrames()) most = std::max(most, depth(child));
        // A table adds one, a plain frame nothing, so frames between two tables do not count. A
        // table in a cell of another gives 0 + 1 for the inner and 1 + 1 for the outer, so 2; a
        // document without tables gives 0.
        return most + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
    };
    return depth(doc.rootFrame());
}

// How deep the document's lists stand within each other.
int listNesting(const QTextDocument& doc) {
    int most = 0;
    // Qt's HTML reader indents a nested list one step more than the list around it, so the
    // greatest indent met is the depth: 20 lists within each other give 20. A block outside a list
    // has no textList and is passed over.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.textList()) most = std::max(most, block.textList()->format().indent());
    return most;
}

// Builds a real html field around a minimal field element and hands out the document its editor
// shows. The order of the members matters: xml is declared before field, so it is destroyed after
// it and stays valid for as long as the field lives.
struct HtmlField {
    HtmlField() {
        tabulo_test::app();
        xml.tag = "field";
        xml.attributes = {{"name", "notes"}};
        field = std::make_unique<tabulo::objects::TextHtml>(nullptr, xml, Value::object(), nullptr);
    }
    // The reference is to the document in the field's own editor, which the next value fills anew:
    // whatever a test wants to know of one value has to be read before it shows the next.
    const QTextDocument& show(const std::string& html) {
        field->setValue(html);
        return *field->editor()->document();
    }
    tabulo::views::parser::ArchElement xml;
    std::unique_ptr<tabulo::objects::TextHtml> field;
};

// Goes the way of a list column: a format is derived from a field definition of type html, and the
// value is formatted with it to the cell's plain text.
QString cellOf(const std::string& html) {
    const Value defs = Value::parse(R"({"notes": {"type": "html", "string": "Notes"}})");
    return tabulo::views::formatCell(tabulo::views::cellFormatOf(defs["notes"], nullptr, defs), html, Value::object(), {});
}

}  // namespace

TEST(BoundedHtml, NestingIsBoundedOnEveryRoadAndTheWordsStay) {
    HtmlField field;
    // Each value holds its only word at the innermost place, so finding it shows that nesting was
    // cut and not content. The lists left open have no end tags, so their depth shows in the start
    // tags alone.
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

        // QLabel gives no access to the document it lays out, so the markup a label would be given
        // is read into a document here and measured there.
        InertTextDocument label;
        label.setHtml(inertMarkup(QString::fromStdString(c.html)));
        EXPECT_LE(tableNesting(label), kMaxHtmlTableNesting);
        EXPECT_LE(listNesting(label), kMaxHtmlNesting);
        EXPECT_TRUE(label.toPlainText().contains("deepest"));

        EXPECT_EQ(cellOf(c.html).toStdString(), "deepest");
    }
    // Within the bounds, nothing is lost.
    const QTextDocument& shallow = field.show(nested("<table><tr><td>", "x", "</td></tr></table>", kMaxHtmlTableNesting));
    // Equal, not merely at most: a value nested exactly to the bound keeps its last table, so a
    // bound that cuts one level early fails here.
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

    const std::string onePixel = tabulo_test::carried(tabulo_test::pngOf(1, 1, Qt::red), "png");
    // A thousand pictures of one pixel have only 1000 pixels together, so it is their number that
    // runs out here and not their pixels. Each is either kept or replaced by its word, so the two
    // counts add up to 1000.
    const QString pictures = boundedHtml(QString::fromStdString(repeated(onePixel + " ", 1000)));
    EXPECT_EQ(pictures.count(QLatin1String("<img")), kMaxHtmlImages);
    EXPECT_EQ(pictures.count(QString::fromLatin1(HTML_PICTURE_WORD)), 1000 - kMaxHtmlImages) << "the others stand as their word";
    const QString styles = boundedHtml(QString::fromStdString(repeated("<style>p { color: red; }</style>", 1000) + "x"));
    EXPECT_EQ(styles.count(QLatin1String("<style")), kMaxHtmlStyles);
}

TEST(BoundedHtml, PastTheMarkupOnlyWordsAndALongValueIsCutWithANote) {
    HtmlField field;
    // markup, then far past the markup's bound a bold word: shown, not bold
    const std::string late = "<p><b>early</b></p>" + repeated("<i></i>", 8000) + "<b>late</b>";
    // The 8000 empty pairs are 16,000 tags without a word: they use up the markup that is read,
    // and what follows them keeps its text but loses its format.
    const QTextDocument& shown = field.show(late);
    EXPECT_TRUE(shown.toPlainText().contains("late"));
    // find leaves the cursor at the end of its match, and charFormat tells the format of the
    // character before it, so this reads the format of the word itself. A word not found gives a
    // null cursor, hence the assertion first.
    QTextCursor atLate = shown.find("late");
    ASSERT_FALSE(atLate.isNull());
    EXPECT_LT(atLate.charFormat().fontWeight(), QFont::Bold);
    EXPECT_GE(shown.find("early").charFormat().fontWeight(), QFont::Bold);

    // 8 MB: cut, and said so; the field keeps the value it was given
    const std::string huge = "<p>start</p>" + repeated("word ", 8 << 18);
    // 8 << 18 is 2,097,152 copies of a five-character piece, so 10,485,760 characters follow the
    // first paragraph.
    const QTextDocument& cut = field.show(huge);
    EXPECT_TRUE(cut.toPlainText().startsWith("start"));
    EXPECT_TRUE(cut.toPlainText().endsWith(QString::fromUtf8(HTML_CUT_NOTE)));
    EXPECT_LT(cut.characterCount(), kHtmlFieldBounds.text + 1000);
    // Only the display is shortened. If the field gave back the cut text, a form saving its values
    // would overwrite the full text with it.
    EXPECT_EQ(field.field->value().get_ref<const std::string&>().size(), huge.size());

    const QString cell = cellOf(huge);
    EXPECT_TRUE(cell.startsWith("start word word"));
    EXPECT_TRUE(cell.endsWith(QChar(0x2026)));
    EXPECT_LE(cell.size(), kHtmlCellBounds.text + 10);
    const QString tip = inertMarkup(QString::fromStdString("<p>" + repeated("word ", 10000) + "</p>"));
    EXPECT_LT(tip.size(), kHtmlLabelBounds.text + 2000);
}

TEST(BoundedHtml, TheValueIsWrittenAgainAsPlainWellFormedMarkup) {
    // Each pair is compared to the letter. Names come out in lower case, attribute values in
    // double quotes with special characters as references, and elements left open are closed: a
    // second li ends the first, a new td or tr ends the cell or row before it. An end tag that
    // matches nothing open is dropped, and a less-than sign followed by a blank is text.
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
    // A word longer than Qt wraps quickly is shown to its bound, an ellipsis for the rest; a word
    // goes on through inline elements, and ends at a blank or a line.
    const QString x(5000, u'x'), y(3000, u'y'), z(3000, u'z');
    EXPECT_EQ(boundedHtml(x + " next <b>" + y + "</b>" + z + "<br>" + z),
              x.left(kMaxHtmlWord) + QChar(0x2026) + " next <b>" + y.left(kMaxHtmlWord) + QChar(0x2026) + "</b><br/>" +
                  z.left(kMaxHtmlWord) + QChar(0x2026));
    // The UTF-8 value as sent: cut at a character, never inside one.
    const std::string accents = repeated("\xc3\xa9", 600000);
    // The two bytes are one character in UTF-8, U+00E9, so the value is 1,200,000 bytes long. A
    // cut between them would leave half a sequence, which decodes to the replacement character
    // looked for below.
    const QString read = boundedHtml(accents);
    EXPECT_TRUE(read.startsWith(QString(QChar(0xe9)).repeated(100)));
    EXPECT_FALSE(read.contains(QChar(QChar::ReplacementCharacter)));
}

namespace {

// What Qt makes of `html` on each road that lays it out: the html field's editor at 800x600,
// and a label or tooltip given its markup, each laid out and painted.
struct Laid {
    QSizeF field;
    QSize label;
    qint64 fieldPicturePixels = 0;  // of the pictures the field's document decoded
    QString fieldText;
};

// The order matters: the editor gets its size before the value, so that it is laid out for that
// width, and is painted before it is measured, so that layout and the loading of pictures have run
// by then.
Laid layOut(const std::string& html) {
    HtmlField field;
    field.field->editor()->resize(800, 600);
    field.show(html);
    QTextDocument& doc = *field.field->editor()->document();
    QImage canvas(800, 600, QImage::Format_ARGB32);
    field.field->editor()->render(&canvas);
    Laid laid;
    laid.field = doc.documentLayout()->documentSize();
    laid.fieldText = doc.toPlainText();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QUrl name(it.fragment().charFormat().toImageFormat().name());
                const QVariant picture = doc.resource(QTextDocument::ImageResource, name);
                // The document may hand out a pixmap or an image. A picture it refused comes back
                // as an invalid variant, which converts to a null image of 0 x 0 and adds nothing
                // to the sum.
                const QSize size =
                    picture.userType() == QMetaType::QPixmap ? picture.value<QPixmap>().size() : picture.value<QImage>().size();
                laid.fieldPicturePixels += qint64(size.width()) * size.height();
            }
    QLabel tip;
    const QString shown = inertMarkup(html);
    // QLabel makes the same test to choose between rich and plain text, so wrapping is on just
    // when the label will lay out markup.
    tip.setWordWrap(Qt::mightBeRichText(shown));
    tip.setText(shown);
    laid.label = tip.sizeHint();
    // The size asked for is kept as it is for the checks; only the painted widget is held to 4000
    // x 4000, so that a wrong size ends in a failed check and not in a huge paint.
    tip.resize(laid.label.boundedTo(QSize(4000, 4000)));
    tip.render(&canvas);
    return laid;
}

// Sizes Qt's layout holds without its integers overflowing (it counts 1/64 pixels in 32 bits).
constexpr double kSane = 1 << 24;

// 32 signed bits of 1/64 pixels end at 2^31 / 64 = 33,554,432 pixels, and kSane, 16,777,216, is
// half of that. Heights are also checked from below, since a size that overflowed may come out
// negative.
void expectSane(const std::string& what, const Laid& laid) {
    EXPECT_GT(laid.field.height(), 0) << what;
    EXPECT_LT(laid.field.height(), kSane) << what;
    EXPECT_LT(laid.field.width(), kSane) << what;
    EXPECT_GT(laid.label.height(), 0) << what;
    EXPECT_LT(laid.label.height(), kSane) << what;
    EXPECT_LT(laid.label.width(), kSane) << what;
    EXPECT_LE(laid.fieldPicturePixels, kMaxHtmlPicturePixels) << what;
}

}  // namespace

TEST(BoundedHtml, PicturesCarriedInTheTextAreReadWithinTheirBoundsOrLeftOutForTheirWord) {
    tabulo_test::app();
    using tabulo_test::carried;
    const std::string bomb = carried(tabulo_test::gifOnScreen(5600, 5600), "gif");  // 125 MB decoded
    // The cases below prove something only if Qt by itself would decode the whole screen; a
    // picture Qt cannot read would be left out for that reason alone.
    ASSERT_EQ(QImage::fromData(tabulo_test::gifOnScreen(5600, 5600)).size(), QSize(5600, 5600)) << "Qt decodes its screen";
    // Scaling keeps the proportions: 4000 x 100 brought down to 2048 wide is 100 x 2048 / 4000 =
    // 51.2 high, written as 51, and at width 400 it is 10. Where the markup gives both sizes,
    // their own ratio counts: 100000 x 50000 becomes 2048 x 1024 although that picture is square.
    const QByteArray wide = tabulo_test::pngOf(4000, 100, Qt::red);
    // Three of these have 3,000,000 pixels together; two fit the total for one value, and the
    // third gives way to its alt text.
    const QByteArray square = tabulo_test::pngOf(1000, 1000, Qt::blue);
    const struct {
        const char* what;
        std::string html;
        int pictures;         // kept
        const char* written;  // the size a kept picture is written at, or the words
    } cases[] = {
        {"one picture of a large screen", "a" + bomb + "b", 0, "a[picture]b"},
        {"eight of them", repeated(bomb, 8), 0, "[picture][picture][picture][picture][picture][picture][picture][picture]"},
        {"a hundred", repeated(bomb, 100), 0, nullptr},
        {"its alt text stands for it", carried(tabulo_test::gifOnScreen(5600, 5600), "gif", "alt=\" Site plan \""), 0,
         "[Site plan]"},
        {"named with references", "<img src=\"data:image/gif;base64,R0lGODlh&#52;BXgFYAAAAAAAP///ywAAAAAAQABAAACAkQBADs=\">", 0,
         "[picture]"},
        {"not a picture read here", "<img src=\"data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=\">", 0, "[picture]"},
        {"cut short", "<img src=\"data:image/png;base64,iVBORw0KGgo=\">", 0, "[picture]"},
        {"wider than the bounds: scaled down", carried(wide, "png"), 1, "width=\"2048\" height=\"51\""},
        {"given a width: the height as the picture is", carried(wide, "png", "width=\"400\""), 1, "width=\"400\" height=\"10\""},
        {"given sizes past the bounds", carried(square, "png", "width=\"100000\" height=\"50000\""), 1,
         "width=\"2048\" height=\"1024\""},
        {"two within the pixels of all, the third left out", repeated(carried(square, "png", "alt=\"third\""), 3), 2, "[third]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString written = boundedHtml(QString::fromStdString(c.html));
        EXPECT_EQ(written.count(QLatin1String("<img")), c.pictures) << written.left(200).toStdString();
        if (c.written) {
            EXPECT_TRUE(written.contains(QString::fromUtf8(c.written))) << written.left(300).toStdString();
        }
        const Laid laid = layOut(c.html);
        expectSane(c.what, laid);
        EXPECT_LT(laid.label.width(), 2100);
        if (c.pictures == 0) {
            EXPECT_LT(laid.field.height(), 2000);
            EXPECT_LT(laid.label.height(), 2000);
        }
        // a list cell shows no picture: each is its word
        const QString cell = cellOf(c.html);
        // Qt's plain text has this character wherever a picture stands, so its absence shows that
        // none was put in the cell.
        EXPECT_FALSE(cell.contains(QChar::ObjectReplacementCharacter)) << cell.toStdString();
        EXPECT_TRUE(cell.contains(QLatin1Char('['))) << cell.toStdString();
    }
    // What is kept is shown: the field draws it, a label is as wide as it.
    const Laid shown = layOut(carried(tabulo_test::pngOf(300, 5, Qt::blue), "png"));
    EXPECT_EQ(shown.fieldPicturePixels, 300 * 5);
    EXPECT_GE(shown.label.width(), 300);
    // Pictures the markup's styles name are held to the same bounds by the inert document: a
    // table's background of a large screen is not decoded.
    const std::string largeScreen = tabulo_test::gifOnScreen(5600, 5600).toBase64().toStdString();
    const Laid background = layOut("<table background=\"data:image/gif;base64," + largeScreen + "\"><tr><td>x</td></tr></table>");
    expectSane("a background", background);
    InertTextDocument doc;
    const QUrl large(QString::fromLatin1("data:image/gif;base64," + tabulo_test::gifOnScreen(5600, 5600).toBase64()));
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, large).isValid());
    const QUrl small(QString::fromLatin1("data:image/gif;base64," + tabulo_test::gifOnScreen(1000, 1000).toBase64()));
    EXPECT_TRUE(doc.resource(QTextDocument::ImageResource, small).isValid());
    // The pixels of the pictures given out add up: 1,000,000 for this one, counted once although
    // asked for twice, and 1,001,000 for the next make 2,001,000. A further 160,000 no longer fit.
    // If the second asking counted again, the next picture would already be refused.
    EXPECT_TRUE(doc.resource(QTextDocument::ImageResource, small).isValid()) << "decoded once, kept";
    const QUrl another(QString::fromLatin1("data:image/gif;base64," + tabulo_test::gifOnScreen(1000, 1001).toBase64()));
    EXPECT_TRUE(doc.resource(QTextDocument::ImageResource, another).isValid());
    const QUrl past(QString::fromLatin1("data:image/gif;base64," + tabulo_test::gifOnScreen(400, 400).toBase64()));
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, past).isValid()) << "past the pixels of all";
    // Starts the sum again from nothing. The refusal just given is not kept either: the same URL
    // is asked for once more and now yields its picture.
    doc.forgetPictures();
    EXPECT_TRUE(doc.resource(QTextDocument::ImageResource, past).isValid()) << "a new value";
}

TEST(BoundedHtml, SizesAndSpansAreWrittenWithinTheBounds) {
    // Sizes past a bound are brought to it: a width of 100000 becomes 2048, a cell spacing of 2e9
    // becomes 256, a border of -5 becomes 0. A width of inf is dropped. Character references are
    // resolved before the number is read: reference 48 is the digit 0 and completes 2000000000.
    const struct {
        // Spans are held to the table's own rows and cells. Where each row has one cell, a colspan
        // of 30000 goes away; under a row of three cells a colspan of 9 becomes 3, and the cell
        // after it loses its own. A rowspan of 1000000 in the first of two rows becomes 2. On a
        // paragraph the attribute is dropped.
        const char* value;
        const char* written;
    } cases[] = {
        {"<img width=\"100000\" height=\"100000\" src=\"\">", "<img width=\"2048\" height=\"2048\" src=\"\"/>"},
        {"<table cellspacing=\"2e9\" cellpadding=\"2000000000\" border=\"-5\" width=\"1e9%\">"
         "<tr><td width=\"inf\">x</td></tr></table>",
         "<table cellspacing=\"256\" cellpadding=\"256\" border=\"0\" width=\"100%\"><tr><td>x</td></tr></table>"},
        {"<table cellspacing=\"2&#48;00000000\" width=\" 300 \"><tr><td>x</td></tr></table>",
         "<table cellspacing=\"256\" width=\"300\"><tr><td>x</td></tr></table>"},
        {"<hr width=\"2000000000\">", "<hr width=\"2048\"/>"},
        {"<table><tr><td colspan=\"30000\">a</td></tr><tr><td colspan=\"30000\">b</td></tr></table>",
         "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>"},
        {"<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td colspan=\"9\">d</td><td colspan=\"9\">e</td></tr></table>",
         "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td colspan=\"3\">d</td><td>e</td></tr></table>"},
        {"<table><tr><td rowspan=\"1000000\">a</td><td>b</td></tr><tr><td>c</td></tr></table>",
         "<table><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr></table>"},
        {"<p colspan=\"5\">x</p>", "<p>x</p>"},
        // styles: each size held to its bound, in every spelling Qt reads
        {"<table><tr><td style=\"padding:2000000000px\">", "<table><tr><td style=\"padding:256px\"></td></tr></table>"},
        {"<p style=\"margin: -2000000000px 1px 3000em; line-height:2000000000px\">x</p>",
         "<p style=\"margin: -256px 1px 16em; line-height:256px\">x</p>"},
        {"<p style=\"line-height: 1000%; font-size: 100000px\">x</p>", "<p style=\"line-height: 300%; font-size: 128px\">x</p>"},
        {"<p style=\"font: bold 900px/20 Arial; font-weight: 900\">x</p>",
         "<p style=\"font: bold 128px/20 Arial; font-weight: 900\">x</p>"},
        {"<p style=\"padding:2&#48;00000000px\">x</p>", "<p style=\"padding:256px\">x</p>"},
        {"<p style=\"/**/padding:2000000000px\">x</p>", "<p style=\"/**/padding:256px\">x</p>"},
        {"<p style=\"pa\\dding:2000000000p\\x; margin:1e9px; width: 5E9PX\">x</p>",
         "<p style=\"pa\\dding:256px; margin:256px; width: 2048px\">x</p>"},
        {"<p style=\"width:2000000000in; margin:2000000000\\70 x\">x</p>",  // Qt reads neither
         "<p style=\"width:2000000000in; margin:2000000000\\70 x\">x</p>"},
        {"<p style=\"color:#999999; background-color:rgb(255, 0, 0); font-family:&quot;A 2000000000&quot;\">x</p>",
         "<p style=\"color:#999999; background-color:rgb(255, 0, 0); font-family:&quot;A 2000000000&quot;\">x</p>"},
        {"<style>td { padding: 2000000000px } p { margin-top: 2&#48;00000000px }</style>x",
         "<style>td { padding: 256px } p { margin-top: 256px }</style>x"},
        {"<p style=\"a&amp;#50;b\">x</p>", "<p style=\"a&amp;#50;b\">x</p>"},  // a reference written out is not read again
    };
    for (const auto& c : cases) EXPECT_EQ(boundedHtml(QString::fromUtf8(c.value)).toStdString(), c.written) << c.value;
}

TEST(BoundedHtml, WhatTheMarkupAsksQtToDrawLaysOutWithinTheScreensOnEveryRoad) {
    tabulo_test::app();
    for (const auto& ask : tabulo_test::htmlAsks()) {
        SCOPED_TRACE(ask.name);
        expectSane(ask.name, layOut(ask.html));
    }
    std::string colspans;
    for (int i = 0; i < 30; ++i) colspans += "<tr><td colspan=\"30000\">x</td></tr>";
    std::string staircase;  // each row's cell spans every row below: the rows below move right
    // Kept as asked, the spans of all rows above would still cover each new row and push its cell
    // one column further right, so the 300th row would begin in column 300.
    for (int i = 0; i < 300; ++i) staircase += "<tr><td rowspan=\"1000\">x</td></tr>";
    // a table spans no more than its own rows and cells
    HtmlField field;
    // The table belongs to the field's document, so the pointer is good only until the next value
    // is shown: the checks on spans have to stand before stairs is fetched.
    auto firstTable = [](const QTextDocument& doc) {
        for (QTextFrame* frame : doc.rootFrame()->childFrames())
            if (auto* table = qobject_cast<QTextTable*>(frame)) return table;
        return static_cast<QTextTable*>(nullptr);
    };
    const QTextTable* spans = firstTable(field.show("<table>" + colspans + "</table>"));
    ASSERT_NE(spans, nullptr);
    EXPECT_EQ(spans->columns(), 1);
    EXPECT_EQ(spans->rows(), 30);
    const QTextTable* stairs = firstTable(field.show("<table>" + staircase + "</table>"));
    ASSERT_NE(stairs, nullptr);
    EXPECT_EQ(stairs->rows(), 300);
    EXPECT_LE(stairs->columns(), 3);
}
