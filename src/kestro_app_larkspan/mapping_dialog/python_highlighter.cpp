/*
 * Colours Python code by running pygments in the embedded interpreter and turning its tokens into
 * Qt text formats. For each text block, highlightBlock gets runs of type index and length from
 * PythonLexer::lex, has QFormatter::format expand them to one format pointer per character, and
 * applies those to the block. The indexes are assigned by the Python formatter object that one
 * lexer keeps, so a QFormatter's cached styles are valid only with that same lexer. When pygments
 * cannot be loaded, lex returns no runs and the text stays plain.
 */
#include "python/pybind.h"

#include "kestro_app_larkspan/mapping_dialog/python_highlighter.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>

#include "common/logging.h"
#include "kestrova/filesystem/traced_error.h"

namespace py = pybind11;

namespace kestro_app_larkspan {

// The style is searched for substrings, so "bold italic" sets both; an empty style sets only the
// colour.
QTextCharFormat textFormat(const QString& color, const QString& style) {
    QTextCharFormat format;
    format.setForeground(QColor(color));
    if (style.contains(QLatin1String("bold"))) format.setFontWeight(QFont::Bold);
    if (style.contains(QLatin1String("italic"))) format.setFontItalic(true);
    return format;
}

const std::vector<std::pair<std::string, QTextCharFormat>>& STYLES() {
    // styleOf and the formatters keep pointers to these entries, so the vector must not change
    // once it is built.
    static const std::vector<std::pair<std::string, QTextCharFormat>> styles{
        {"Token.Keyword", textFormat("blue")},
        {"Token.Keyword.Namespace", textFormat("blue")},
        {"Token.Keyword.Constant", textFormat("magenta")},
        {"Token.Name", textFormat("black")},
        {"Token.Name.Builtin", textFormat("blue")},
        {"Token.Name.Builtin.Pseudo", textFormat("black", "italic")},
        {"Token.Name.Function", textFormat("black", "bold")},
        {"Token.Name.Function.Magic", textFormat("black")},
        {"Token.Name.Class", textFormat("black", "bold")},
        {"Token.Name.Namespace", textFormat("black")},
        {"Token.Name.Exception", textFormat("pink")},
        {"Token.Operator", textFormat("red")},
        {"Token.Operator.Word", textFormat("blue")},
        {"Token.Punctuation", textFormat("gray")},
        {"Token.Text", textFormat("magenta")},
        {"Token.Comment.Single", textFormat("darkGreen", "italic")},
        {"Token.Literal.Number.Integer", textFormat("brown")},
        {"Token.Literal.String.Single", textFormat("brown")},
        {"Token.Literal.String.Double", textFormat("magenta")},
        {"Token.Literal.String.Interpol", textFormat("black", "bold")},
    };
    return styles;
}

// highlightBlock recognises this object by its address, so a copy of it would not count as plain.
const QTextCharFormat& PLAIN() {
    static const QTextCharFormat plain;
    return plain;
}

const QTextCharFormat& styleOf(const std::string& token) {
    static const std::unordered_map<std::string, const QTextCharFormat*> byName = [] {
        std::unordered_map<std::string, const QTextCharFormat*> out;
        for (const auto& [name, format] : STYLES()) out.emplace(name, &format);
        return out;
    }();
    // Falls back to the parent type by cutting the last dotted part: "Token.Keyword.Reserved" has
    // no entry and takes "Token.Keyword", blue. "Token.Literal.Number.Float" is cut down to
    // "Token" without a match and ends as PLAIN.
    std::string type = token;
    while (!type.empty()) {
        if (auto found = byName.find(type); found != byName.end()) return *found->second;
        auto dot = type.rfind('.');
        if (dot == std::string::npos) break;
        type.erase(dot);
    }
    return PLAIN();
}

namespace {

// Our pygments formatter: it writes nothing and keeps, for the last token stream, the type
// index and length of each token; a type's index is given once, with its dotted name.
constexpr const char* FORMATTER_SOURCE = R"(
from pygments import highlight
from pygments.formatter import Formatter
from pygments.lexers import PythonLexer


class QFormatter(Formatter):
    def __init__(self):
        Formatter.__init__(self)
        self.data = []
        self.types = {}
        self.names = []

    def format(self, tokensource, outfile):
        data = self.data = []
        types = self.types
        for ttype, value in tokensource:
            index = types.get(ttype)
            if index is None:
                index = types[ttype] = len(self.names)
                self.names.append(str(ttype))
            data.append(index)
            data.append(len(value))
)";

// The namespace that defines QFormatter, made once per process; none when pygments is missing.
py::dict* formatterNamespace() {
    // The caller must hold the interpreter's lock. A failure is remembered as null as well, so the
    // import is not tried again and the error is logged once.
    static py::dict* made = [] () -> py::dict* {
        auto* globals = new py::dict();  // lives with the interpreter
        try {
            (*globals)["__name__"] = "larkspan_python_editor";
            // The imports in the source also land in globals, which is where available() finds
            // highlight and PythonLexer beside QFormatter.
            py::module_::import("builtins").attr("exec")(FORMATTER_SOURCE, *globals);
            return globals;
        } catch (py::error_already_set& error) {
            python::PythonError failure = python::toPythonError(error);
            LK_ERROR("Python colouring not available: " + failure.type() + ": " + failure.message());
            return nullptr;
        }
    }();
    return made;
}

}  // namespace

// Holds raw pointers because py::object members would drop their references in their own
// destructors, without taking the lock or checking that the interpreter still runs.
struct PythonLexer::Impl {
    // Strong references, released under the interpreter's lock.
    PyObject* highlight = nullptr;
    PyObject* lexer = nullptr;
    PyObject* formatter = nullptr;

    py::handle highlightFunction() const { return highlight; }
    py::object formatterObject() const { return py::reinterpret_borrow<py::object>(formatter); }

    ~Impl() {
        if (!Py_IsInitialized()) return;  // at the process's end the interpreter is gone
        python::GilGuard gil;
        Py_XDECREF(highlight);
        Py_XDECREF(lexer);
        Py_XDECREF(formatter);
    }
};

PythonLexer::PythonLexer() = default;

bool PythonLexer::available() {
    if (tried_) return static_cast<bool>(impl_);
    // Set before the attempt, so a failed load is not repeated for each line.
    tried_ = true;
    try {
        python::GilGuard gil;
        py::dict* globals = formatterNamespace();
        if (!globals) return false;
        auto impl = std::make_unique<Impl>();
        // release() hands the reference over to Impl, whose destructor gives it back.
        impl->highlight = py::object((*globals)["highlight"]).release().ptr();
        impl->lexer = (*globals)["PythonLexer"]().release().ptr();
        impl->formatter = (*globals)["QFormatter"]().release().ptr();
        // Reached only when all three objects exist. If one fails, the local impl frees what it
        // already holds and impl_ stays null.
        impl_ = std::move(impl);
    } catch (py::error_already_set& error) {
        python::PythonError failure = python::toPythonError(error);
        LK_ERROR("Python colouring not available: " + failure.type() + ": " + failure.message());
    } catch (const std::exception& error) {
        LK_ERROR("Python colouring not available: " + kestrova::filesystem::exceptionText(error));
    }
    return static_cast<bool>(impl_);
}

PythonLexer::~PythonLexer() = default;

std::vector<TokenRun> PythonLexer::lex(const QString& text) {
    std::vector<TokenRun> runs;
    if (!available()) return runs;
    python::GilGuard gil;
    try {
        const QByteArray utf8 = text.toUtf8();
        py::object formatter = impl_->formatterObject();
        // The returned text is ignored: the formatter writes none and leaves its result in its own
        // data and names.
        impl_->highlightFunction()(py::str(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                   py::handle(impl_->lexer), formatter);
        py::list names = formatter.attr("names");
        // names only grows and keeps its order, so just the new tail is copied: with 5 names known
        // and 7 present, entries 5 and 6 are added.
        for (std::size_t i = typeNames_.size(); i < names.size(); ++i) typeNames_.push_back(names[i].cast<std::string>());
        py::list data = formatter.attr("data");
        const Py_ssize_t count = PyList_GET_SIZE(data.ptr());
        runs.reserve(static_cast<std::size_t>(count / 2));
        // data is a flat list of pairs: [0, 3, 1, 1] gives a run of 3 characters of type 0, then 1
        // of type 1. PyList_GET_ITEM borrows its references, so nothing needs releasing.
        for (Py_ssize_t i = 0; i + 1 < count; i += 2) {
            runs.push_back({static_cast<int>(PyLong_AsLong(PyList_GET_ITEM(data.ptr(), i))),
                            static_cast<int>(PyLong_AsLong(PyList_GET_ITEM(data.ptr(), i + 1)))});
        }
    } catch (py::error_already_set& error) {
        // A line pygments cannot take stays plain; the editor goes on.
        python::PythonError failure = python::toPythonError(error);
        LK_ERROR("Line not coloured: " + failure.type() + ": " + failure.message());
        // Drops runs already read, so a failure midway cannot leave a line half coloured.
        runs.clear();
    }
    return runs;
}

void QFormatter::format(const std::vector<TokenRun>& tokensource, const PythonLexer& lexer) {
    data.clear();
    for (const TokenRun& run : tokensource) {
        // byType_ is filled up to this index, so styleOf runs once per type: with 2 entries and
        // type 4, it looks up 2, 3 and 4.
        const auto type = static_cast<std::size_t>(run.type);
        while (byType_.size() <= type) byType_.push_back(&styleOf(lexer.typeName(static_cast<int>(byType_.size()))));
        data.insert(data.end(), static_cast<std::size_t>(run.length), byType_[type]);
    }
}

PythonHighlighter::PythonHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

// Given a parent that is not a QTextEdit, this attaches to no document until setDocument is
// called.
PythonHighlighter::PythonHighlighter(QObject* parent) : QSyntaxHighlighter(parent) {}

PythonHighlighter::~PythonHighlighter() = default;

void PythonHighlighter::highlightBlock(const QString& text) {
    // The lexer sees this line alone and no block state is kept, so its colours do not depend on
    // the lines before it.
    formatter.format(lexer.lex(text), lexer);
    // One character at a time, as far as the formats reach: the entry of the newline the lexer
    // adds is never used. The formatter counts code points; the line is UTF-16, where a
    // character beyond the first plane is a surrogate pair.
    const int size = static_cast<int>(text.size());
    // Counts UTF-16 units: a letter, a surrogate pair and a letter have size 4 and take widths 1,
    // 2 and 1, so the newline's entry meets position 4 and ends the loop. An empty line stops at
    // once.
    int position = 0;
    for (const QTextCharFormat* format : formatter.data) {
        if (position >= size) break;
        const int width =
            text.at(position).isHighSurrogate() && position + 1 < size && text.at(position + 1).isLowSurrogate() ? 2 : 1;
        // PLAIN is the format a character has unless one is set: setting it changes nothing.
        if (format != &PLAIN()) setFormat(position, width, *format);
        position += width;
    }
}

}  // namespace kestro_app_larkspan
