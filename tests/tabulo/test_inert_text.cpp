// Server text shown as rich text loads nothing it names: the popups (their text box and their
// short label), the text/HTML field, and markup handed to labels and tooltips. A picture the
// markup names would show 2000 pixels wide; a style sheet it names would make the text 200
// pixels high.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

#include "tabulo/objects/text/text.h"
#include "tabulo/views/parser/arch.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "test_support.h"

using namespace tabulo::utils_odoo_conn;

namespace {

class InertText : public ::testing::Test {
protected:
    void SetUp() override {
        tabulo_test::app();
        ASSERT_TRUE(tabulo_test::writeFile(dir.filePath("wide.png"), tabulo_test::pngOf(2000, 10, Qt::red)));
        ASSERT_TRUE(tabulo_test::writeFile(dir.filePath("big.css"), "p { font-size: 200px; }"));
    }
    QString url(const char* name) const { return QUrl::fromLocalFile(dir.filePath(name)).toString(); }
    QString image() const { return "<p>Check <img src='" + url("wide.png") + "'> this</p>"; }
    // Markup naming the local files every way Qt's rich text can.
    std::vector<QString> hostile() const {
        const QString wide = url("wide.png");
        return {image(),
                "<table><tr><td background='" + wide + "'>x</td></tr></table>",
                "<body background='" + wide + "'><p>x</p></body>",
                "<p style=\"background-image:url('" + wide + "')\">x</p>",
                "<table style=\"background-image:url('" + wide + "')\"><tr><td>x</td></tr></table>",
                "<p><span style=\"background-image:url('" + wide + "')\">x</span></p>",
                "<link rel='stylesheet' href='" + url("big.css") + "'><p>x</p>",
                "<style>@import url(" + url("big.css") + ");</style><p>x</p>"};
    }
    QTemporaryDir dir;
};

// A picture carried in the text itself, 300 pixels wide.
QString carriedImage() {
    return "<p><img src='data:image/png;base64," + QString::fromLatin1(tabulo_test::pngOf(300, 5, Qt::blue).toBase64()) +
           "'></p>";
}

}  // namespace

TEST_F(InertText, PopupsShowServerMarkupWithoutLoadingWhatItNames) {
    setPopupPresenter([](AdvancedErrorPopUP&) {});
    for (const QString& body : {image(), image() + QString(" word").repeated(80)}) {  // short, and with More
        AdvancedErrorPopUP popup(nullptr, body, "WARNING");
        EXPECT_LT(popup.lineEdit->document()->idealWidth(), 500) << body.left(60).toStdString();
        EXPECT_LT(popup._messageShortError->sizeHint().width(), 500) << body.left(60).toStdString();
        EXPECT_TRUE(popup.lineEdit->toPlainText().contains("Check")) << "the words are shown";
    }
    setPopupPresenter({});
}

TEST_F(InertText, TheHtmlFieldLoadsNothing) {
    tabulo::views::parser::ArchElement xml;
    xml.tag = "field";
    xml.attributes = {{"name", "notes"}};
    tabulo::objects::TextHtml field(nullptr, xml, common::Value::object(), nullptr);
    field.setValue(image().toStdString());
    EXPECT_LT(field.editor()->document()->idealWidth(), 500);
    EXPECT_EQ(field.editor()->toPlainText().trimmed().left(5), "Check");
}

TEST_F(InertText, MarkupForLabelsAndTooltipsNamesNothingOutsideItself) {
    for (const QString& html : hostile()) {
        SCOPED_TRACE(html.toStdString());
        QLabel label;
        label.setText(inertMarkup(html));
        EXPECT_LT(label.sizeHint().width(), 500);
        EXPECT_LT(label.sizeHint().height(), 100);
        InertTextDocument doc;
        doc.setHtml(html);
        EXPECT_LT(doc.idealWidth(), 500);
        EXPECT_LT(doc.size().height(), 100);
    }
    // What names nothing looks as it did; pictures carried in the text, or naming nothing,
    // are kept.
    for (const QString& harmless : {QString("<b>bold</b> words"), QString("<div><img width=\"250\" height=\"150\" src=\"\"/></div>"),
                                    carriedImage()}) {
        SCOPED_TRACE(harmless.left(60).toStdString());
        QLabel before(harmless), after(inertMarkup(harmless));
        EXPECT_EQ(after.sizeHint(), before.sizeHint());
        InertTextDocument was, is;
        was.setHtml(harmless);
        is.setHtml(inertMarkup(harmless));
        EXPECT_EQ(is.toPlainText().toStdString(), was.toPlainText().toStdString());
    }
    // A "<" that opens no tag is a word, as a browser reads it (Qt alone would take "< b and
    // c >" for a tag).
    InertTextDocument words;
    words.setHtml(inertMarkup("a < b and c > d"));
    EXPECT_EQ(words.toPlainText().toStdString(), "a < b and c > d");
    QLabel carried;
    carried.setText(inertMarkup(carriedImage()));
    EXPECT_GE(carried.sizeHint().width(), 300);
    InertTextDocument doc;
    doc.setHtml(carriedImage());
    EXPECT_GE(doc.idealWidth(), 300);
}
