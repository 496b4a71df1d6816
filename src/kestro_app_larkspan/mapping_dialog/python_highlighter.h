#pragma once
// The colouring of the code editor's Python text: one line at a time, each line lexed on its
// own by pygments' Python lexer in the embedded interpreter, each token type given its
// character format from a fixed table (falling back to the type's ancestors). No state is
// carried from one line to the next.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

namespace kestro_app_larkspan {

// A new character format in the named colour; "bold" and "italic" in `style` add those.
QTextCharFormat textFormat(const QString& color, const QString& style = QString());
// Token type's dotted name ("Token.Keyword.Constant") -> its format. Twenty entries, made once.
const std::vector<std::pair<std::string, QTextCharFormat>>& STYLES();
// The empty format: the editor's own colour, weight and slant.
const QTextCharFormat& PLAIN();
// The format of a token type by its dotted name: its entry, else its parent's, ..., else PLAIN.
const QTextCharFormat& styleOf(const std::string& token);

// The tokens of one text as pygments' Python lexer gives them (default options: a newline is
// added to a text without one): runs of (token type's dotted name, length in characters).
struct TokenRun {
    int type = 0;    // index into the lexer's type names
    int length = 0;  // in Unicode code points
};

class PythonLexer {
public:
    // Made without loading anything: pygments is loaded into the interpreter, and its Python
    // lexer made, at the first lex().
    PythonLexer();
    ~PythonLexer();
    PythonLexer(const PythonLexer&) = delete;
    PythonLexer& operator=(const PythonLexer&) = delete;

    // Whether pygments could be loaded (loading it when not tried yet); when not, lex() gives
    // nothing.
    bool available();
    // Lexes the text as pygments' highlight() would, through our formatter.
    std::vector<TokenRun> lex(const QString& text);
    // The dotted name of a type index lex() gave.
    const std::string& typeName(int type) const { return typeNames_[static_cast<std::size_t>(type)]; }

private:
    struct Impl;
    bool tried_ = false;
    std::unique_ptr<Impl> impl_;
    std::vector<std::string> typeNames_;
};

// The formatter's side of the colouring: for the last token stream it was given, the format of
// each character (each code point), in order.
class QFormatter {
public:
    std::vector<const QTextCharFormat*> data;
    // Empties `data`, then gives each character of each token its type's format (styleOf).
    void format(const std::vector<TokenRun>& tokensource, const PythonLexer& lexer);

private:
    // The format of each type index, resolved once per type.
    std::vector<const QTextCharFormat*> byType_;
};

class PythonHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit PythonHighlighter(QTextDocument* document);
    // Attached to no document yet (setDocument attaches it); `parent` owns it until then.
    explicit PythonHighlighter(QObject* parent);
    ~PythonHighlighter() override;

    QFormatter formatter;
    PythonLexer lexer;

protected:
    void highlightBlock(const QString& text) override;
};

}  // namespace kestro_app_larkspan
