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

// The kind of the element of that name, whatever its case; read without allocating.
Kind kindOf(QStringView name) {
    static const QHash<QStringView, Kind> kinds = [] {
        QHash<QStringView, Kind> k;
        for (const char16_t* n : {u"br", u"hr", u"img"}) k.insert(QStringView(n), Kind::Void);
        for (const char16_t* n : {u"area", u"base", u"basefont", u"col", u"embed", u"frame", u"input", u"isindex", u"keygen",
                                  u"link", u"meta", u"param", u"source", u"track", u"wbr"})
            k.insert(QStringView(n), Kind::Nothing);
        k.insert(QStringView(u"table"), Kind::Table);
        for (const char16_t* n : {u"thead", u"tbody", u"tfoot", u"caption", u"colgroup"}) k.insert(QStringView(n), Kind::TablePart);
        k.insert(QStringView(u"tr"), Kind::Row);
        k.insert(QStringView(u"td"), Kind::Cell);
        k.insert(QStringView(u"th"), Kind::Cell);
        for (const char16_t* n : {u"p", u"div", u"li", u"ul", u"ol", u"dl", u"dt", u"dd", u"h1", u"h2", u"h3", u"h4", u"h5",
                                  u"h6", u"pre", u"blockquote", u"center", u"address", u"body", u"html"})
            k.insert(QStringView(n), Kind::Block);
        k.insert(QStringView(u"script"), Kind::Script);
        k.insert(QStringView(u"style"), Kind::Style);
        return k;
    }();
    char16_t lower[12];
    if (name.size() > qsizetype(std::size(lower))) return Kind::Plain;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        lower[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return kinds.value(QStringView(lower, name.size()), Kind::Plain);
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
            if (inMarkup_ && i_ >= bounds_.markup) {
                if (!writing_) break;  // no table is kept past it
                enterWords();
            }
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
        for (qsizetype from = 0; from < text.size();) {
            qsizetype to = from;
            while (to < text.size() && text[to] != u'<' && text[to] != u'>') ++to;
            out_ += text.sliced(from, to - from);
            if (to < text.size()) out_ += text[to] == u'<' ? QLatin1String("&lt;") : QLatin1String("&gt;");
            from = to + 1;
        }
        shown_ += text.size();
        for (QChar c : text)
            if (!isBlank(c)) {
                lastBreak_ = false;
                break;
            }
    }

    // A blank between the words of two cells whose tags are left out.
    void space() {
        if (writing_ && !lastBreak_ && !out_.isEmpty() && !out_.endsWith(QLatin1Char(' '))) words(u" ");
    }

    // A line break in place of a block's tags left out; one for a run of them.
    void lineBreak() {
        if (!writing_ || lastBreak_ || out_.isEmpty()) return;
        out_ += QLatin1String("<br/>");
        shown_ += kHtmlBlockCost;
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
            const QStringView name = nameAt(i_ + 2);
            const qsizetype end = in_.indexOf(u'>', i_);
            i_ = end < 0 ? n : end + 1;
            if (inMarkup_) close(name.toString().toLower());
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

    QStringView nameAt(qsizetype at) const {
        qsizetype end = at;
        while (end < in_.size() && isNameChar(in_[end])) ++end;
        return in_.sliced(at, end - at);
    }

    enum class TagRead { Whole, Unended, TooLong };

    // Reads the open tag at i_ and its attributes, and moves past it (to the end of the value
    // when it ends inside the tag).
    TagRead readTag(QStringView& name, std::vector<Attribute>& attributes, bool& selfClosing) {
        const qsizetype n = in_.size();
        const qsizetype start = i_;
        attributes.clear();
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
        QStringView rawName;
        std::vector<Attribute>& attributes = attributes_;
        bool selfClosing = false;
        if (readTag(rawName, attributes, selfClosing) != TagRead::Whole) {
            // A tag the value ends in, or too long to read: left out.
            const Kind kind = kindOf(rawName);
            if (kind == Kind::Block || kind == Kind::Row) lineBreak();
            return;
        }
        const Kind kind = kindOf(rawName);
        if (kind == Kind::Script) {
            skipPast(u"</script");
            return;
        }
        if (kind == Kind::Style) {
            style();
            return;
        }
        if (!inMarkup_) {
            if (kind == Kind::Block || kind == Kind::Row ||
                (kind == Kind::Void && rawName.compare(QLatin1String("img"), Qt::CaseInsensitive) != 0))
                lineBreak();
            else if (kind == Kind::Cell) space();
            return;
        }
        if (kind == Kind::Nothing) return;
        const QString name = rawName.toString().toLower();
        closeImplied(name, kind);
        if (kind == Kind::Void) {
            const bool image = name == QLatin1String("img");
            if (!image || images_ < kMaxHtmlImages) {
                if (image) ++images_;
                write(name, attributes, true);
                if (writing_) {
                    shown_ += kHtmlBlockCost;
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
            else if (kind == Kind::Cell) space();
        } else {
            write(name, attributes, false);
            if (writing_ && kind != Kind::Plain) shown_ += kHtmlBlockCost;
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
            styleText_ + length > bounds_.styleText)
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
        // Looked for among the innermost elements only: an item deeper than that stays open,
        // and what follows it nests, within the bounds like anything else.
        constexpr size_t kLookedAt = 2 * kMaxHtmlNesting;
        auto closeBack = [this](std::initializer_list<const char16_t*> ends, std::initializer_list<const char16_t*> stops) {
            const size_t last = stack_.size() > kLookedAt ? stack_.size() - kLookedAt : 0;
            for (size_t k = stack_.size(); k-- > last;) {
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
    std::vector<Attribute> attributes_;  // of the tag being read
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
        const bool fits = work + table <= bounds.tableWork;
        if (fits) work += table;
        keep.push_back(fits);
    }
    Rewriter writing(html, longer, bounds, &keep);
    writing.run();
    return std::move(writing.out_);
}

}  // namespace bounded_html_detail

QString boundedHtml(QStringView html, const HtmlBounds& bounds) { return bounded_html_detail::rewrite(html, false, bounds); }

QString utf8Head(const std::string& text, qsizetype most) {
    size_t length = text.size();
    if (length > size_t(most)) {
        length = size_t(most);
        // not inside a character: back to the first byte of the one cut
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    return QString::fromUtf8(text.data(), qsizetype(length));
}

QString boundedHtml(const std::string& html, const HtmlBounds& bounds) {
    const QString head = utf8Head(html, bounds.read);
    // fewer characters than bytes were read when the value is longer than them
    const bool longer = html.size() > size_t(bounds.read);
    return bounded_html_detail::rewrite(head, longer, bounds);
}

}  // namespace tabulo::utils_odoo_conn
