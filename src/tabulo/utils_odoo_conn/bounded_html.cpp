#include "tabulo/utils_odoo_conn/bounded_html.h"

#include <QHash>
#include <cstdint>
#include <vector>

namespace tabulo::utils_odoo_conn {

namespace bounded_html_detail {

bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(QChar c) {
    return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':' || c == u'.';
}
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

enum class Kind {
    Plain,      // any other element, known to Qt or not: it holds what follows it
    Void,       // holds nothing, and Qt reads it so: br, hr, img
    Nothing,    // holds nothing, but Qt would read it as holding what follows: left out
    Table,
    TablePart,  // the head, body or foot of a table, its caption, its column groups
    Row,
    Cell,
    Block,      // starts a line of its own
    Script,     // left out with what it holds
    Style,
};

Kind kindOf(const QString& name) {
    static const QHash<QString, Kind> kinds = [] {
        QHash<QString, Kind> k;
        for (const char* n : {"br", "hr", "img"}) k.insert(QString::fromLatin1(n), Kind::Void);
        for (const char* n : {"area", "base", "basefont", "col", "embed", "frame", "input", "isindex", "keygen", "link",
                              "meta", "param", "source", "track", "wbr"})
            k.insert(QString::fromLatin1(n), Kind::Nothing);
        k.insert(QStringLiteral("table"), Kind::Table);
        for (const char* n : {"thead", "tbody", "tfoot", "caption", "colgroup"}) k.insert(QString::fromLatin1(n), Kind::TablePart);
        k.insert(QStringLiteral("tr"), Kind::Row);
        k.insert(QStringLiteral("td"), Kind::Cell);
        k.insert(QStringLiteral("th"), Kind::Cell);
        for (const char* n : {"p", "div", "li", "ul", "ol", "dl", "dt", "dd", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
                              "blockquote", "center", "address", "body", "html"})
            k.insert(QString::fromLatin1(n), Kind::Block);
        k.insert(QStringLiteral("script"), Kind::Script);
        k.insert(QStringLiteral("style"), Kind::Style);
        return k;
    }();
    return kinds.value(name, Kind::Plain);
}

bool isTableElement(Kind kind) { return kind == Kind::Table || kind == Kind::TablePart || kind == Kind::Row || kind == Kind::Cell; }

// An open element of the value, kept or left out: every one is counted, so that a close tag
// finds the element it closes, and both readings of the value (below) see the same structure.
struct Open {
    QString name;
    bool kept;
    bool table;
    int8_t innerTable;  // the innermost table at or below this element: -1 none, 0 left out, 1 kept
};

struct Attribute {
    QStringView name;
    QStringView value;
    bool hasValue;
};

// One reading of the value. The first (measuring) writes nothing and counts the work of each
// outermost table; the second writes the value within its bounds, keeping the tables the
// first found room for.
class Rewriter {
public:
    Rewriter(QStringView in, bool longer, const HtmlBounds& bounds, const std::vector<bool>* keepTables)
        : in_(in), longer_(longer), bounds_(bounds), keepTables_(keepTables), writing_(keepTables != nullptr) {
        if (writing_) out_.reserve(std::min<qsizetype>(in.size(), bounds.markup + bounds.text) + 64);
    }

    void run() {
        const qsizetype n = in_.size();
        while (i_ < n) {
            if (i_ >= bounds_.read || (writing_ && shown_ >= bounds_.text)) {
                cut_ = true;
                break;
            }
            if (inMarkup_ && i_ >= bounds_.markup) enterWords();
            const QChar c = in_[i_];
            if (c == u'<') {
                tag();
                continue;
            }
            qsizetype end = i_;
            while (end < n && in_[end] != u'<') ++end;
            words(in_.sliced(i_, end - i_));
            i_ = end;
        }
        if (longer_) cut_ = true;
        closeAll();
        if (writing_ && cut_ && bounds_.cutNote) {
            out_ += QStringLiteral("<p>");
            out_ += QString::fromUtf8(bounds_.cutNote).toHtmlEscaped();
            out_ += QStringLiteral("</p>");
        }
    }

    QString out_;
    std::vector<int64_t> tableWork;  // measuring: the work of each outermost table

private:
    // The words of the value; every "<" and ">" escaped, entities as written.
    void words(QStringView text) {
        if (text.isEmpty()) return;
        if (!writing_) return;
        const qsizetype room = bounds_.text - shown_;
        if (text.size() > room) {
            text = text.first(std::max<qsizetype>(room, 0));
            cut_ = true;
        }
        for (QChar c : text) {
            if (c == u'<') out_ += QLatin1String("&lt;");
            else if (c == u'>') out_ += QLatin1String("&gt;");
            else out_ += c;
        }
        shown_ += text.size();
        if (!text.isEmpty()) lastBreak_ = false;
    }

    // A line break in place of a block's tags left out; one for a run of them.
    void lineBreak() {
        if (!writing_ || lastBreak_ || out_.isEmpty()) return;
        out_ += QLatin1String("<br/>");
        ++shown_;
        lastBreak_ = true;
    }

    void tag() {
        const qsizetype n = in_.size();
        const QStringView rest = in_.sliced(i_);
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = in_.indexOf(u"-->", i_ + 4);
            i_ = end < 0 ? n : end + 3;
            return;
        }
        if (rest.startsWith(u"<![CDATA[")) {
            const qsizetype end = in_.indexOf(u"]]>", i_ + 9);
            const qsizetype stop = end < 0 ? n : end;
            const qsizetype from = i_ + 9;
            i_ = end < 0 ? n : end + 3;
            words(in_.sliced(from, stop - from));
            return;
        }
        if (rest.size() > 1 && (rest[1] == u'!' || rest[1] == u'?')) {
            const qsizetype end = in_.indexOf(u'>', i_);
            i_ = end < 0 ? n : end + 1;
            return;
        }
        if (rest.size() > 2 && rest[1] == u'/' && isLetter(rest[2])) {
            const QString name = nameAt(i_ + 2);
            const qsizetype end = in_.indexOf(u'>', i_);
            i_ = end < 0 ? n : end + 1;
            if (inMarkup_) close(name);
            return;
        }
        if (rest.size() > 1 && rest[1] == u'/') {  // "</" and no name: left out to its ">"
            const qsizetype end = in_.indexOf(u'>', i_);
            i_ = end < 0 ? n : end + 1;
            return;
        }
        if (rest.size() < 2 || !isLetter(rest[1])) {
            words(in_.sliced(i_, 1));
            ++i_;
            return;
        }
        openTag();
    }

    QString nameAt(qsizetype at) const {
        qsizetype end = at;
        while (end < in_.size() && isNameChar(in_[end])) ++end;
        return in_.sliced(at, end - at).toString().toLower();
    }

    enum class TagRead { Whole, Unended, TooLong };

    // Reads the open tag at i_ and its attributes, and moves past it (to the end of the value
    // when it ends inside the tag).
    TagRead readTag(QString& name, std::vector<Attribute>& attributes, bool& selfClosing) {
        const qsizetype n = in_.size();
        const qsizetype start = i_;
        name = nameAt(i_ + 1);
        qsizetype at = i_ + 1 + name.size();
        selfClosing = false;
        while (true) {
            while (at < n && isBlank(in_[at])) ++at;
            if (at >= n) return unended();
            if (in_[at] == u'>') {
                ++at;
                break;
            }
            if (in_[at] == u'/') {
                ++at;
                if (at < n && in_[at] == u'>') {
                    selfClosing = true;
                    ++at;
                    break;
                }
                continue;
            }
            const qsizetype nameStart = at;
            while (at < n && !isBlank(in_[at]) && in_[at] != u'=' && in_[at] != u'>' && in_[at] != u'/') ++at;
            if (at == nameStart) ++at;  // a lone "=": skipped
            Attribute attribute{in_.sliced(nameStart, at - nameStart), {}, false};
            qsizetype look = at;
            while (look < n && isBlank(in_[look])) ++look;
            if (look < n && in_[look] == u'=') {
                at = look + 1;
                while (at < n && isBlank(in_[at])) ++at;
                if (at >= n) return unended();
                if (in_[at] == u'"' || in_[at] == u'\'') {
                    const qsizetype close = in_.indexOf(in_[at], at + 1);
                    if (close < 0) return unended();
                    attribute.value = in_.sliced(at + 1, close - at - 1);
                    at = close + 1;
                } else {
                    const qsizetype valueStart = at;
                    while (at < n && !isBlank(in_[at]) && in_[at] != u'>') ++at;
                    attribute.value = in_.sliced(valueStart, at - valueStart);
                }
                attribute.hasValue = true;
            }
            attributes.push_back(attribute);
        }
        i_ = at;
        return at - start <= kMaxHtmlTag ? TagRead::Whole : TagRead::TooLong;
    }

    TagRead unended() {
        i_ = in_.size();
        return TagRead::Unended;
    }

    void openTag() {
        QString name;
        std::vector<Attribute> attributes;
        bool selfClosing = false;
        if (readTag(name, attributes, selfClosing) != TagRead::Whole) {
            // A tag the value ends in, or too long to read: left out.
            const Kind kind = kindOf(name);
            if (kind == Kind::Block || kind == Kind::Row) lineBreak();
            return;
        }
        const Kind kind = kindOf(name);
        if (kind == Kind::Script) {
            skipPast(u"</script");
            return;
        }
        if (kind == Kind::Style) {
            style();
            return;
        }
        if (!inMarkup_) {
            if (kind == Kind::Block || kind == Kind::Row || (kind == Kind::Void && name != QLatin1String("img"))) lineBreak();
            else if (kind == Kind::Cell) words(u" ");
            return;
        }
        if (kind == Kind::Nothing) return;
        closeImplied(name, kind);
        if (kind == Kind::Void) {
            const bool image = name == QLatin1String("img");
            if (!image || images_ < kMaxHtmlImages) {
                if (image) ++images_;
                write(name, attributes, true);
                if (writing_) {
                    ++shown_;
                    lastBreak_ = !image;
                }
            }
            return;
        }
        const int8_t innerTable = stack_.empty() ? int8_t(-1) : stack_.back().innerTable;
        bool keep = keptDepth_ < kMaxHtmlNesting;
        if (isTableElement(kind)) {
            const int level = tables_ + (kind == Kind::Table ? 1 : 0);
            if (kind == Kind::Table && tables_ == 0) {
                ++outermostTables_;
                if (!writing_) tableWork.push_back(0);
            }
            if (!writing_ && level >= 1 && level <= kMaxHtmlTableNesting && !tableWork.empty())
                tableWork.back() += int64_t(1) << (level - 1);
            if (kind == Kind::Table) {
                if (tables_ == 0)
                    keep = keep && keepTables_ && size_t(outermostTables_ - 1) < keepTables_->size() &&
                           (*keepTables_)[size_t(outermostTables_ - 1)];
                else keep = keep && innerTable == 1 && keptTables_ < kMaxHtmlTableNesting;
            } else {
                keep = keep && innerTable == 1;
            }
        }
        if (!writing_) keep = true;
        if (!keep) {
            if (kind == Kind::Block || kind == Kind::Row) lineBreak();
            else if (kind == Kind::Cell) words(u" ");
        } else {
            write(name, attributes, false);
            if (selfClosing && writing_) out_ += QLatin1String("</") + name + QLatin1Char('>');
        }
        if (selfClosing) return;
        const bool table = kind == Kind::Table;
        stack_.push_back(Open{name, keep, table, table ? int8_t(keep ? 1 : 0) : innerTable});
        ++openCount_[name];
        if (keep) ++keptDepth_;
        if (table) {
            ++tables_;
            if (keep) ++keptTables_;
        }
    }

    void write(const QString& name, const std::vector<Attribute>& attributes, bool empty) {
        if (!writing_) return;
        out_ += QLatin1Char('<');
        out_ += name;
        for (const Attribute& a : attributes) {
            QString attributeName;
            for (QChar c : a.name)
                if (isNameChar(c)) attributeName += c.toLower();
            if (attributeName.isEmpty()) continue;
            out_ += QLatin1Char(' ');
            out_ += attributeName;
            if (!a.hasValue) continue;
            out_ += QLatin1String("=\"");
            for (QChar c : a.value) {
                if (c == u'"') out_ += QLatin1String("&quot;");
                else if (c == u'<') out_ += QLatin1String("&lt;");
                else if (c == u'>') out_ += QLatin1String("&gt;");
                else out_ += c;
            }
            out_ += QLatin1Char('"');
        }
        out_ += empty ? QLatin1String("/>") : QLatin1String(">");
        if (!empty) lastBreak_ = false;
    }

    // A style sheet: its text to its close tag, without any "<" (a style sheet has none), kept
    // while there is room.
    void style() {
        const qsizetype from = i_;
        const qsizetype end = in_.indexOf(u"</style", i_, Qt::CaseInsensitive);
        const qsizetype stop = end < 0 ? in_.size() : end;
        skipPast(u"</style");
        const qsizetype length = stop - from;
        if (!inMarkup_ || keptDepth_ >= kMaxHtmlNesting || styles_ >= kMaxHtmlStyles ||
            styleText_ + length > kMaxHtmlStyleText)
            return;
        ++styles_;
        styleText_ += length;
        if (!writing_) return;
        out_ += QLatin1String("<style>");
        for (QChar c : in_.sliced(from, length))
            if (c != u'<') out_ += c;
        out_ += QLatin1String("</style>");
    }

    // Past the close tag that starts with `close` (case aside), or to the end.
    void skipPast(QStringView close) {
        const qsizetype end = in_.indexOf(close, i_, Qt::CaseInsensitive);
        if (end < 0) {
            i_ = in_.size();
            return;
        }
        const qsizetype gt = in_.indexOf(u'>', end);
        i_ = gt < 0 ? in_.size() : gt + 1;
    }

    // The elements a new one ends without their close tags, as HTML reads them: a list item the
    // previous item, a row the previous row, a cell the previous cell, a paragraph the one it
    // would stand in.
    void closeImplied(const QString& name, Kind kind) {
        auto closeBack = [this](std::initializer_list<const char16_t*> ends, std::initializer_list<const char16_t*> stops) {
            for (size_t k = stack_.size(); k-- > 0;) {
                const QString& open = stack_[k].name;
                for (const char16_t* s : stops)
                    if (open == QStringView(s)) return;
                for (const char16_t* e : ends)
                    if (open == QStringView(e)) {
                        popTo(k);
                        return;
                    }
            }
        };
        if (name == QLatin1String("li")) closeBack({u"li"}, {u"ul", u"ol", u"menu", u"table", u"td", u"th"});
        else if (name == QLatin1String("dt") || name == QLatin1String("dd")) closeBack({u"dt", u"dd"}, {u"dl", u"table", u"td", u"th"});
        else if (kind == Kind::Row) closeBack({u"tr"}, {u"table", u"thead", u"tbody", u"tfoot"});
        else if (kind == Kind::Cell) closeBack({u"td", u"th"}, {u"tr", u"table"});
        else if (name == QLatin1String("p") && !stack_.empty() && stack_.back().name == QLatin1String("p"))
            popTo(stack_.size() - 1);
    }

    void close(const QString& name) {
        const auto count = openCount_.find(name);
        if (count == openCount_.end() || *count == 0) return;
        for (size_t k = stack_.size(); k-- > 0;)
            if (stack_[k].name == name) {
                popTo(k);
                return;
            }
    }

    // Closes the open elements from the innermost down to the one at `k`, that one included.
    void popTo(size_t k) {
        while (stack_.size() > k) {
            const Open& open = stack_.back();
            if (open.kept) {
                if (writing_) out_ += QLatin1String("</") + open.name + QLatin1Char('>');
                --keptDepth_;
                if (open.table) --keptTables_;
            }
            if (open.table) --tables_;
            --openCount_[open.name];
            stack_.pop_back();
        }
    }

    void closeAll() { popTo(0); }

    // Past the markup's bounds: the open elements are closed and the rest is read for its words.
    void enterWords() {
        closeAll();
        inMarkup_ = false;
        lineBreak();
    }

    QStringView in_;
    bool longer_;
    const HtmlBounds& bounds_;
    const std::vector<bool>* keepTables_;
    bool writing_;
    qsizetype i_ = 0;
    qsizetype shown_ = 0;
    bool inMarkup_ = true;
    bool cut_ = false;
    bool lastBreak_ = false;
    std::vector<Open> stack_;
    QHash<QString, int> openCount_;
    int keptDepth_ = 0;
    int tables_ = 0;
    int keptTables_ = 0;
    int outermostTables_ = 0;
    int images_ = 0;
    int styles_ = 0;
    qsizetype styleText_ = 0;
};

QString rewrite(QStringView html, bool longer, const HtmlBounds& bounds) {
    Rewriter measuring(html, longer, bounds, nullptr);
    measuring.run();
    std::vector<bool> keep;
    int64_t work = 0;
    for (const int64_t table : measuring.tableWork) {
        const bool fits = work + table <= kMaxHtmlTableWork;
        if (fits) work += table;
        keep.push_back(fits);
    }
    Rewriter writing(html, longer, bounds, &keep);
    writing.run();
    return std::move(writing.out_);
}

}  // namespace bounded_html_detail

QString boundedHtml(QStringView html, const HtmlBounds& bounds) { return bounded_html_detail::rewrite(html, false, bounds); }

QString boundedHtml(const std::string& html, const HtmlBounds& bounds) {
    size_t length = html.size();
    if (length > size_t(bounds.read)) {
        length = size_t(bounds.read);
        // not inside a character: back to the first byte of the one cut
        while (length > 0 && (static_cast<unsigned char>(html[length]) & 0xC0) == 0x80) --length;
    }
    const QString text = QString::fromUtf8(html.data(), qsizetype(length));
    return bounded_html_detail::rewrite(text, length < html.size(), bounds);
}

}  // namespace tabulo::utils_odoo_conn
