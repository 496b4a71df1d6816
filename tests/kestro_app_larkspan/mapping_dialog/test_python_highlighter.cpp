// The code editor's colouring: each line lexed on its own by pygments, each token type's
// format from the table or its nearest ancestor's, and nothing carried between lines.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "kestro_app_larkspan/mapping_dialog/python_highlighter.h"
#include "kestro_plm_core/core_dialogs_support.h"

namespace mapping_dialog_test {
namespace {

using namespace kestro_app_larkspan;

// The format the highlighter gave the character at `column` of line `line`.
QTextCharFormat formatAt(QTextDocument& document, int line, int column) {
    const QTextBlock block = document.findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        // The range is half open: start 4 with length 2 covers columns 4 and 5, not 6.
        if (column >= range.start && column < range.start + range.length) return range.format;
    }
    // A column that no range covers yields an empty format, which describe() reports as "plain".
    return {};
}

// The defaults let a look be written by its colour alone, as in Look{"red"}. With a null colour
// the bold and italic flags are ignored.
struct Look {
    const char* color;  // nullptr: plain (no colour set)
    bool bold = false;
    bool italic = false;
};

std::string describe(const QTextCharFormat& format) {
    // The property has to be asked for first: a format without a foreground returns a default
    // brush, whose colour is black, and would be mistaken for a black token.
    if (!format.hasProperty(QTextFormat::ForegroundBrush)) return "plain";
    std::string out = format.foreground().color().name().toStdString();
    if (format.fontWeight() == QFont::Bold) out += " bold";
    if (format.fontItalic()) out += " italic";
    return out;
}

// Both overloads build the same wording, so a wanted look and a found format compare as strings.
// Going through QColor turns a name such as "red" into "#ff0000", the form the other overload gets
// from the brush.
std::string describe(const Look& look) {
    if (!look.color) return "plain";
    std::string out = QColor(look.color).name().toStdString();
    if (look.bold) out += " bold";
    if (look.italic) out += " italic";
    return out;
}

class PythonHighlighting : public ::testing::Test {
protected:
    void SetUp() override { core_dialogs_test::coreDialogsApp(); }

    // Colours `text` and checks the look of the character at each column given.
    void expectLooks(const QString& text, const std::vector<std::pair<int, Look>>& looks, int line = 0) {
        // Each call has a document of its own, so no formats are left over from the text checked
        // before.
        QTextDocument document;
        PythonHighlighter highlighter(&document);
        document.setPlainText(text);
        // The colouring is finished when this returns, so the columns can be read without an event
        // loop.
        highlighter.rehighlight();
        for (const auto& [column, look] : looks) {
            EXPECT_EQ(describe(formatAt(document, line, column)), describe(look))
                << text.toStdString() << " line " << line << " column " << column;
        }
    }
};

TEST_F(PythonHighlighting, EachTokenKindOfALineGetsItsLook) {
    const Look black{"black"}, red{"red"}, brown{"brown"}, magenta{"magenta"}, blue{"blue"}, gray{"gray"},
        plain{nullptr};
    expectLooks("x = 15", {{0, black}, {2, red}, {4, brown}, {5, brown}});
    expectLooks("x = 1.5", {{4, plain}, {6, plain}});  // no entry on the float's chain
    // The quote character decides the colour: single-quoted strings are brown, double-quoted ones
    // magenta, and the quotes share the colour of their content.
    expectLooks("s = 'a'", {{4, brown}, {5, brown}, {6, brown}});
    expectLooks("s = \"a\"", {{4, magenta}, {5, magenta}});
    expectLooks("# note", {{0, Look{"darkGreen", false, true}}, {5, Look{"darkGreen", false, true}}});
    // The columns fall on True at 0, "and" at 5, None at 9, "or" at 14, "is" at 19 and "not" at
    // 22. Word operators look like keywords, not like the red "=".
    expectLooks("True and None or x is not y", {{0, magenta}, {5, blue}, {9, magenta}, {14, blue}, {19, blue}, {22, blue}});
    expectLooks("class Shape:", {{0, blue}, {6, Look{"black", true}}, {11, gray}});
    expectLooks("def __init__(self):", {{0, blue}, {4, black}, {12, gray}, {13, Look{"black", false, true}}, {18, gray}});
    // Columns 0 to 2 are the f prefix, the opening quote and the brace. Column 10 is the percent
    // sign inside the second string, so placeholders differ from the string around them in both
    // styles.
    expectLooks("f\"{x}\" % \"%s\"", {{0, plain}, {1, magenta}, {2, Look{"black", true}}, {10, Look{"black", true}}});
    expectLooks("import os", {{0, blue}, {7, black}});
    expectLooks("raise ValueError", {{0, blue}, {6, Look{"pink"}}});
    expectLooks("return len(x) ? 1", {{7, blue}, {14, plain}, {16, brown}});  // '?' is the error type
}

TEST_F(PythonHighlighting, EachLineStandsAloneSoAStringOpenedOnOneLineEndsThere) {
    const QString text = "s = \"\"\"open\nx = 15\n\"\"\"";
    // Column 8 is the "p" of "open", inside the unclosed string. On the next line "x = 15" must
    // look like ordinary code, although Python itself would still be inside the string.
    expectLooks(text, {{4, Look{"magenta"}}, {8, Look{"magenta"}}}, 0);
    expectLooks(text, {{0, Look{"black"}}, {2, Look{"red"}}, {4, Look{"brown"}}}, 1);
}

TEST_F(PythonHighlighting, EmptyLineGetsNoFormatAndWideCharactersKeepTheRestInPlace) {
    QTextDocument document;
    PythonHighlighter highlighter(&document);
    document.setPlainText("\nprint(\"\U0001F600\", x)");
    highlighter.rehighlight();
    EXPECT_TRUE(document.findBlockByNumber(0).layout()->formats().isEmpty());
    // The emoji is one code point but two UTF-16 units: the name after it is still black.
    const QString line = document.findBlockByNumber(1).text();
    // The index counts UTF-16 units, as the format ranges do. The emoji fills columns 7 and 8, so
    // x stands at 12; an offset counted in code points would give 11 and colour the blank before
    // it.
    const int x = static_cast<int>(line.lastIndexOf('x'));
    EXPECT_EQ(describe(formatAt(document, 1, x)), describe(Look{"black"}));
    EXPECT_EQ(describe(formatAt(document, 1, x + 1)), describe(Look{"gray"}));
    EXPECT_EQ(describe(formatAt(document, 1, 0)), describe(Look{"blue"}));
}

TEST_F(PythonHighlighting, TheFormatterKeepsOneFormatPerCharacterOfTheLastLine) {
    QTextDocument document;
    PythonHighlighter highlighter(&document);
    document.setPlainText("x = 15");
    highlighter.rehighlight();
    const auto& data = highlighter.formatter.data;
    ASSERT_EQ(data.size(), 7u) << "the six characters and the newline the lexer adds";
    // Addresses are compared, not values: the formatter must point at the very object styleOf()
    // returns, not at an equal copy.
    EXPECT_EQ(data[0], &styleOf("Token.Name"));
    EXPECT_EQ(data[2], &styleOf("Token.Operator"));
    EXPECT_EQ(data[4], &styleOf("Token.Literal.Number.Integer"));
    EXPECT_EQ(data[5], data[4]) << "each character of a token has the token's format";
}

TEST_F(PythonHighlighting, TypesWithoutEntryTakeTheirNearestAncestors) {
    EXPECT_EQ(describe(styleOf("Token.Keyword.Type")), describe(Look{"blue"}));
    EXPECT_EQ(describe(styleOf("Token.Name.Builtin.Pseudo")), describe(Look{"black", false, true}));
    // Doc strings stay plain even though double-quoted strings are magenta, so the colour of one
    // string type does not spread to its siblings.
    EXPECT_EQ(describe(styleOf("Token.Literal.String.Doc")), "plain");
    EXPECT_EQ(describe(styleOf("Token")), "plain");
    // The count is taken after the lookups, so a lookup that stored its result in the table would
    // show here. Adding an entry to the table means changing this number.
    EXPECT_EQ(STYLES().size(), 20u);
}

}  // namespace
}  // namespace mapping_dialog_test
