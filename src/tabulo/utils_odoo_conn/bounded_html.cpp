#include "tabulo/utils_odoo_conn/bounded_html.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "tabulo/utils_odoo_conn/html_pictures.h"

namespace tabulo::utils_odoo_conn {

namespace {

bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isTagNameChar(QChar c) {
    return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':' || c == u'.';
}
bool isHtmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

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

// ---- character references ----

// The character a reference names, by number ("#48", "#x30") or by the names of the characters
// markup itself uses (Qt's other names are all of characters past ASCII); 0 when none.
char32_t referenced(QStringView name) {
    if (name.startsWith(u'#')) {
        QStringView digits = name.sliced(1);
        int base = 10;
        if (digits.startsWith(u'x') || digits.startsWith(u'X')) {
            digits = digits.sliced(1);
            base = 16;
        }
        bool ok = false;
        const uint n = digits.isEmpty() ? 0 : digits.toUInt(&ok, base);
        return ok && n > 0 && n <= 0x10FFFF && (n < 0xD800 || n > 0xDFFF) ? char32_t(n) : 0;
    }
    static const struct {
        const char16_t* name;
        char32_t c;
    } names[] = {{u"amp", U'&'}, {u"lt", U'<'}, {u"gt", U'>'}, {u"quot", U'"'}, {u"apos", U'\''}, {u"nbsp", 0xA0}};
    for (const auto& n : names)
        if (name == QStringView(n.name)) return n.c;
    return 0;
}

// The text with its character references undone, as Qt undoes them in an attribute's value and
// in a style sheet (a reference ends with ";" within nine characters of its "&"). What is left
// of a "&" is written escaped (appendEscaped), so that Qt reads exactly this text.
QString withoutReferences(QStringView raw) {
    if (!raw.contains(u'&')) return raw.toString();
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const qsizetype name = raw[i] == u'&' ? raw.sliced(i + 1, std::min<qsizetype>(9, raw.size() - i - 1)).indexOf(u';') : -1;
        const char32_t c = name > 0 ? referenced(raw.sliced(i + 1, name)) : 0;
        if (!c) {
            out += raw[i];
            continue;
        }
        out += QString::fromUcs4(&c, 1);
        i += name + 1;
    }
    return out;
}

// A text without references as an attribute's value: each character Qt would read otherwise
// escaped.
void appendEscaped(QString& out, QStringView value) {
    for (QChar c : value) {
        if (c == u'&') out += QLatin1String("&amp;");
        else if (c == u'"') out += QLatin1String("&quot;");
        else if (c == u'<') out += QLatin1String("&lt;");
        else if (c == u'>') out += QLatin1String("&gt;");
        else out += c;
    }
}

// ---- sizes ----

// What a number in a style gives Qt to lay out.
enum class Measure {
    None,     // nothing laid out by its size: a colour, a weight, a count
    Size,     // a width or a height
    Spacing,  // a margin, a padding, a border, a spacing, an indent
    Font,     // a font's size
    FontAll,  // the font shorthand: its numbers with a unit are sizes, without one weights
    Line,     // a line's height
};

bool isCssNameStart(QChar c) { return isLetter(c) || c == u'_' || c.unicode() >= 0x80 || c == u'\\'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isCssNameChar(QChar c) { return isCssNameStart(c) || isAsciiDigit(c) || c == u'-'; }

// Where the name of a style that goes on at `i` ends, as Qt's reader reads one: an escape is a
// "\" and up to six hexadecimal digits and a blank, or a "\" and any one character.
qsizetype cssNameEnd(QStringView css, qsizetype i) {
    const qsizetype n = css.size();
    while (i < n && isCssNameChar(css[i])) {
        if (css[i] != u'\\') {
            ++i;
            continue;
        }
        const qsizetype digits = ++i;
        while (i < n && i - digits < 6 && isHexDigit(css[i])) ++i;
        if (i > digits) {
            if (i < n && isHtmlSpace(css[i])) ++i;
        } else if (i < n) {
            ++i;
        }
    }
    return std::min(i, n);
}

// A name as Qt takes it: each "\" dropped, the character after it kept as it is.
QString cssName(QStringView name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == u'\\' && i + 1 < name.size()) ++i;
        out += name[i];
    }
    return out;
}

Measure measureOf(const QString& written) {
    const QString property = written.toLower();
    if (property == u"width" || property == u"height" || property == u"min-width" || property == u"max-width" ||
        property == u"min-height" || property == u"max-height")
        return Measure::Size;
    if (property == u"font-size") return Measure::Font;
    if (property == u"font") return Measure::FontAll;
    if (property == u"line-height") return Measure::Line;
    if (property.startsWith(u"margin") || property.startsWith(u"padding") || property.startsWith(u"border") ||
        property == u"text-indent" || property == u"letter-spacing" || property == u"word-spacing" ||
        property.startsWith(u"-qt-stroke-width") || property.startsWith(u"outline"))
        return Measure::Spacing;
    return Measure::None;
}

// The most a number of `unit` ("px", "em", "ex", "pt", "%" or none) may be where it gives
// `measure`: a length as many pixels as the bounds allow (an "em" counted as 16 pixels, the
// font Qt starts from), a percentage at most 100 (a line's height: kMaxHtmlLineHeightPercent of
// its font; a font's, of the font it stands in, which it may not grow).
double mostOf(Measure measure, QLatin1String unit) {
    const bool percent = unit == QLatin1String("%");
    const bool relative = unit == QLatin1String("em") || unit == QLatin1String("ex");
    const double pixels = unit == QLatin1String("em")   ? 16
                          : unit == QLatin1String("ex") ? 8
                          : unit == QLatin1String("pt") ? 4.0 / 3
                                                        : 1;
    switch (measure) {
    case Measure::Size: return percent ? 100 : kMaxHtmlLength / pixels;
    case Measure::Spacing: return percent ? 100 : kMaxHtmlSpacing / pixels;
    case Measure::Font:
    case Measure::FontAll: return percent ? 100 : relative ? 1 : kMaxHtmlFontSize / pixels;
    case Measure::Line:
        if (percent) return kMaxHtmlLineHeightPercent;
        if (unit.isEmpty() || relative) return kMaxHtmlLineHeightPercent / 100;
        return kMaxHtmlLineHeight / pixels;
    case Measure::None: break;
    }
    return 0;
}

QString numberText(double n) { return QString::number(n, 'g', 10); }

// A number of a style and what follows it, as Qt reads them: the digits and the name after them
// taken together, a unit Qt knows ("px", "em", "ex", "pt") taken off their end and the rest read
// as a number (so "1e3px" is 1000 pixels); or the digits and "%".
struct CssNumber {
    double value = 0;
    bool read = false;  // Qt reads a number there
    QLatin1String unit;
};

CssNumber cssNumber(QStringView digits, QStringView after) {
    CssNumber number;
    if (after == u"%") {
        number.value = digits.toDouble(&number.read);
        number.unit = QLatin1String("%");
        return number;
    }
    const QString whole = digits.toString() + cssName(after);
    QStringView value(whole);
    for (const char* unit : {"px", "em", "ex", "pt"})
        if (value.endsWith(QLatin1String(unit), Qt::CaseInsensitive)) {
            number.unit = QLatin1String(unit);
            value.chop(2);
            break;
        }
    number.value = value.toDouble(&number.read);
    number.read = number.read && std::isfinite(number.value);
    return number;
}

// A style (the declarations of an attribute, or a style sheet), its references undone, with
// each number of a size held to its bounds. Strings, comments, colours and what stands in
// brackets (an address, a colour's parts) are kept as they are.
QString boundedStyle(QStringView css) {
    QString out;
    out.reserve(css.size() + 16);
    const qsizetype n = css.size();
    QString property;  // the last name of the declaration before its ":"
    Measure measure = Measure::None;
    bool inValue = false;
    qsizetype i = 0;
    auto copyTo = [&](qsizetype end) {
        out += css.sliced(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = css[i];
        const QChar next = i + 1 < n ? css[i + 1] : QChar();
        if (c == u'/' && next == u'*') {
            const qsizetype end = css.indexOf(u"*/", i + 2);
            copyTo(end < 0 ? n : end + 2);
        } else if (c == u'"' || c == u'\'') {
            qsizetype end = i + 1;
            while (end < n && css[end] != c && css[end] != u'\n') end += css[end] == u'\\' ? 2 : 1;
            copyTo(std::min(n, end + 1));
        } else if (c == u'(') {
            // to its ")", brackets within it and strings counted
            qsizetype end = i + 1;
            for (int depth = 1; end < n && depth > 0; ++end) {
                const QChar d = css[end];
                if (d == u'(') ++depth;
                else if (d == u')') --depth;
                else if (d == u'\\') ++end;
                else if (d == u'"' || d == u'\'') {
                    const qsizetype close = css.indexOf(d, end + 1);
                    end = close < 0 ? n - 1 : close;
                }
            }
            copyTo(std::min(n, end));
        } else if (c == u'{' || c == u'}' || c == u';') {
            property.clear();
            measure = Measure::None;
            inValue = false;
            copyTo(i + 1);
        } else if (c == u':' && !inValue) {
            measure = measureOf(property);
            inValue = true;
            copyTo(i + 1);
        } else if (c == u'#') {
            copyTo(cssNameEnd(css, i + 1));
        } else if (isAsciiDigit(c) || ((c == u'.' || c == u'-' || c == u'+') &&
                                   (isAsciiDigit(next) || (next == u'.' && i + 2 < n && isAsciiDigit(css[i + 2]))))) {
            // digits, a point and digits, then the name or "%" Qt reads with them
            qsizetype end = i;
            if (css[end] == u'-' || css[end] == u'+') ++end;
            while (end < n && isAsciiDigit(css[end])) ++end;
            if (end + 1 < n && css[end] == u'.' && isAsciiDigit(css[end + 1])) {
                ++end;
                while (end < n && isAsciiDigit(css[end])) ++end;
            }
            const qsizetype after = end < n && css[end] == u'%' ? end + 1 : cssNameEnd(css, end);
            const bool sized = inValue && measure != Measure::None && !(measure == Measure::FontAll && after == end);
            const CssNumber number = sized ? cssNumber(css.sliced(i, end - i), css.sliced(end, after - end)) : CssNumber();
            const double most = number.read ? mostOf(measure, number.unit) : 0;
            if (most > 0 && std::fabs(number.value) > most) {
                out += (number.value < 0 ? QLatin1String("-") : QLatin1String("")) + numberText(most) + number.unit;
                i = after;
            } else {
                copyTo(after);
            }
        } else if (isCssNameStart(c) || (c == u'-' && i + 1 < n && (isCssNameStart(next) || next == u'-'))) {
            const qsizetype end = cssNameEnd(css, i + 1);
            if (!inValue) property = cssName(css.sliced(i, end - i));
            copyTo(end);
        } else {
            copyTo(i + 1);
        }
    }
    return out;
}

// An attribute's size, as Qt reads one (a number, or a number and "%"), held to [0, most] (to
// 100 in percent); nothing when Qt would not read it.
std::optional<QString> boundedLength(QStringView raw, double most) {
    const QString value = withoutReferences(raw);
    bool ok = false;
    double number = value.toDouble(&ok);
    bool percent = false;
    if (!ok) {
        const QStringView trimmed = QStringView(value).trimmed();
        if (trimmed.endsWith(u'%')) {
            number = trimmed.chopped(1).toDouble(&ok);
            percent = true;
        }
    }
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return numberText(std::clamp(number, 0.0, percent ? 100.0 : most)) + (percent ? QLatin1String("%") : QLatin1String(""));
}

// A size given in pixels, as Qt reads a picture's; nothing when Qt would not read it.
std::optional<double> pixelsOf(QStringView raw) {
    bool ok = false;
    const double number = withoutReferences(raw).toDouble(&ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return std::max(number, 0.0);
}

// A span as Qt reads one, held to [1, most]; nothing when Qt would not read it.
std::optional<int> boundedSpan(QStringView raw, int most) {
    bool ok = false;
    const int span = withoutReferences(raw).toInt(&ok);
    if (!ok) return std::nullopt;
    return std::clamp(span, 1, std::max(most, 1));
}

// The size a picture of `declared` pixels is shown at: the width and height the markup gives
// (one of them, the other as the picture's sides are to each other), scaled down, sides kept as
// they are to each other, until neither is past kMaxHtmlLength.
QSize shownSize(QSize declared, std::optional<double> width, std::optional<double> height) {
    double w = declared.width(), h = declared.height();
    if (width && height) {
        w = *width;
        h = *height;
    } else if (width) {
        h = *width * h / w;
        w = *width;
    } else if (height) {
        w = *height * w / h;
        h = *height;
    }
    const double scale = std::min({1.0, kMaxHtmlLength / std::max(w, 1.0), kMaxHtmlLength / std::max(h, 1.0)});
    auto side = [scale](double s) { return s > 0 ? std::max(1, int(std::lround(s * scale))) : 0; };
    return {side(w), side(h)};
}

// How a table of the value is made, as the first reading counts it.
struct TableShape {
    int rows = 0;
    int widest = 0;  // cells in its widest row
    int cells = 0;
};

// A table open where the value is read.
struct TableAt {
    size_t shape;
    int row = -1;     // its current row
    int cells = 0;    // the cells of that row so far
    int columns = 0;  // the columns they take, as written
    // Written: what its cells may still span beyond their own row, in cells of the grid (rows
    // times columns): as many as the table has cells. A cell that spans rows pushes the cells
    // below it to the right, and cells spanning down from every row would make the grid as wide
    // as the table is long.
    int64_t spare = 0;
};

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
    Rewriter(QStringView in, bool longer, const HtmlBounds& bounds, const std::vector<bool>* keepTables,
             const std::vector<TableShape>* shapes)
        : in_(in), longer_(longer), bounds_(bounds), keepTables_(keepTables), shapes_(shapes), writing_(keepTables != nullptr) {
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
    std::vector<TableShape> tableShapes;  // measuring: each table's rows and cells, in the order they open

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
        // a word past kMaxHtmlWord characters is left out to its end, an ellipsis in its place
        qsizetype from = 0;
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (isHtmlSpace(text[k])) {
                word_ = 0;
                continue;
            }
            if (++word_ <= kMaxHtmlWord) continue;
            if (word_ == kMaxHtmlWord + 1) {
                appendWords(text.sliced(from, k - from));
                out_ += QChar(0x2026);
            }
            from = k + 1;
        }
        appendWords(text.sliced(from));
        shown_ += text.size();
        for (QChar c : text)
            if (!isHtmlSpace(c)) {
                lastBreak_ = false;
                break;
            }
    }

    // Words as they are, each "<" and ">" escaped.
    void appendWords(QStringView text) {
        for (qsizetype from = 0; from < text.size();) {
            qsizetype to = from;
            while (to < text.size() && text[to] != u'<' && text[to] != u'>') ++to;
            out_ += text.sliced(from, to - from);
            if (to < text.size()) out_ += text[to] == u'<' ? QLatin1String("&lt;") : QLatin1String("&gt;");
            from = to + 1;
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
        word_ = 0;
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
        while (end < in_.size() && isTagNameChar(in_[end])) ++end;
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
            while (at < n && isHtmlSpace(in_[at])) ++at;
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
            while (at < n && !isHtmlSpace(in_[at]) && in_[at] != u'=' && in_[at] != u'>' && in_[at] != u'/') ++at;
            if (at == nameStart) ++at;  // a lone "=": skipped
            Attribute attribute{in_.sliced(nameStart, at - nameStart), {}, false};
            qsizetype look = at;
            while (look < n && isHtmlSpace(in_[look])) ++look;
            if (look < n && in_[look] == u'=') {
                at = look + 1;
                while (at < n && isHtmlSpace(in_[at])) ++at;
                if (at >= n) return unended();
                if (in_[at] == u'"' || in_[at] == u'\'') {
                    const qsizetype close = in_.indexOf(in_[at], at + 1);
                    if (close < 0) return unended();
                    attribute.value = in_.sliced(at + 1, close - at - 1);
                    at = close + 1;
                } else {
                    const qsizetype valueStart = at;
                    while (at < n && !isHtmlSpace(in_[at]) && in_[at] != u'>') ++at;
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
            const bool image = kind == Kind::Void && rawName.compare(QLatin1String("img"), Qt::CaseInsensitive) == 0;
            if (image) pictureWord(attributes);
            else if (kind == Kind::Block || kind == Kind::Row || kind == Kind::Void) lineBreak();
            else if (kind == Kind::Cell) space();
            return;
        }
        if (kind == Kind::Nothing) return;
        const QString name = rawName.toString().toLower();
        closeImplied(name, kind);
        if (kind == Kind::Void) {
            if (name == QLatin1String("img")) {
                picture(attributes);
                return;
            }
            write(name, kind, attributes, true);
            if (writing_) {
                shown_ += kHtmlBlockCost;
                lastBreak_ = true;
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
        if (kind == Kind::Row) tableRow();
        else if (kind == Kind::Cell) tableCell();
        if (!keep) {
            if (kind == Kind::Block || kind == Kind::Row) lineBreak();
            else if (kind == Kind::Cell) space();
        } else {
            write(name, kind, attributes, false);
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
            openTable();
        }
    }

    // A table opens: the first reading counts its shape, the second finds it.
    void openTable() {
        if (!writing_) tableShapes.emplace_back();
        TableAt at{tablesSeen_++};
        at.spare = shapeOf(at).cells;
        tablesOpen_.push_back(at);
    }

    // The table's shape, as the first reading counts it; an empty one where it did not see it.
    const TableShape& shapeOf(const TableAt& at) const {
        static const TableShape none;
        const std::vector<TableShape>& shapes = writing_ ? *shapes_ : tableShapes;
        return at.shape < shapes.size() ? shapes[at.shape] : none;
    }

    void tableRow() {
        if (tablesOpen_.empty()) return;
        TableAt& at = tablesOpen_.back();
        ++at.row;
        at.cells = 0;
        at.columns = 0;
        if (!writing_) ++tableShapes[at.shape].rows;
    }

    void tableCell() {
        if (tablesOpen_.empty()) return;
        TableAt& at = tablesOpen_.back();
        if (at.row < 0) tableRow();  // a cell outside a row starts one, as Qt reads it
        ++at.cells;
        if (writing_) return;
        TableShape& shape = tableShapes[at.shape];
        shape.widest = std::max(shape.widest, at.cells);
        ++shape.cells;
    }

    // The attributes of an element written, each size bounded; a picture's own (`picture`: its
    // source and its size, written already) left out, its size written again last in its style.
    void writeAttributes(Kind kind, const std::vector<Attribute>& attributes, const QSize* picture) {
        std::optional<QStringView> colspan, rowspan;  // the last of each, as Qt reads them
        for (const Attribute& a : attributes) {
            const QString attribute = attributeName(a.name);
            if (attribute.isEmpty()) continue;
            const bool length = attribute == u"width" || attribute == u"height";
            if (picture && (length || attribute == u"src")) continue;
            if (length || attribute == u"cellspacing" || attribute == u"cellpadding" || attribute == u"border") {
                const double most = length ? kMaxHtmlLength : kMaxHtmlSpacing;
                if (const auto bounded = a.hasValue ? boundedLength(a.value, most) : std::nullopt) writeAttribute(attribute, *bounded);
            } else if (attribute == u"colspan" || attribute == u"rowspan") {
                if (a.hasValue) (attribute == u"colspan" ? colspan : rowspan) = a.value;
            } else if (attribute == u"style") {
                if (!a.hasValue) continue;
                QString style = boundedStyle(withoutReferences(a.value));
                // should Qt read a picture's size there
                if (picture) style += QStringLiteral(";width:%1px;height:%2px").arg(picture->width()).arg(picture->height());
                writeAttribute(u"style", style);
            } else {
                writeAttribute(attribute, a);
            }
        }
        if (kind == Kind::Cell) writeSpans(colspan, rowspan);  // elsewhere Qt reads none
    }

    // The spans of a cell written: as many columns as its table's widest row has cells, this
    // row's columns so far counted, and as many rows as there are from its own down, within
    // what the table has spare (TableAt::spare).
    void writeSpans(std::optional<QStringView> colspan, std::optional<QStringView> rowspan) {
        if (tablesOpen_.empty()) return;
        TableAt& at = tablesOpen_.back();
        const TableShape& shape = shapeOf(at);
        const int columns = colspan ? boundedSpan(*colspan, shape.widest - at.columns).value_or(1) : 1;
        const int64_t rowsSpare = 1 + at.spare / columns;
        const int rows =
            rowspan ? boundedSpan(*rowspan, int(std::min<int64_t>(shape.rows - std::max(at.row, 0), rowsSpare))).value_or(1) : 1;
        if (columns > 1) writeAttribute(u"colspan", QString::number(columns));
        if (rows > 1) writeAttribute(u"rowspan", QString::number(rows));
        at.columns += columns;
        at.spare -= int64_t(rows - 1) * columns;
    }

    static QString attributeName(QStringView raw) {
        QString name;
        for (QChar c : raw)
            if (isTagNameChar(c)) name += c.toLower();
        return name;
    }

    // An attribute as the value gave it, its references as written.
    void writeAttribute(const QString& name, const Attribute& a) {
        out_ += QLatin1Char(' ');
        out_ += name;
        if (!a.hasValue) return;
        out_ += QLatin1String("=\"");
        for (QChar c : a.value) {
            if (c == u'"') out_ += QLatin1String("&quot;");
            else if (c == u'<') out_ += QLatin1String("&lt;");
            else if (c == u'>') out_ += QLatin1String("&gt;");
            else out_ += c;
        }
        out_ += QLatin1Char('"');
    }

    // An attribute of a value without references (one whose sizes were bounded).
    void writeAttribute(QStringView name, QStringView value) {
        out_ += QLatin1Char(' ');
        out_ += name;
        out_ += QLatin1String("=\"");
        appendEscaped(out_, value);
        out_ += QLatin1Char('"');
    }

    // The attributes whose sizes Qt lays out are written bounded, or left out where Qt would not
    // read them; a span only on a cell, within its table (writeSpans).
    void write(const QString& name, Kind kind, const std::vector<Attribute>& attributes, bool empty) {
        if (!writing_) return;
        out_ += QLatin1Char('<');
        out_ += name;
        writeAttributes(kind, attributes, nullptr);
        out_ += empty ? QLatin1String("/>") : QLatin1String(">");
        if (!empty) lastBreak_ = false;
        if (kind != Kind::Plain) word_ = 0;  // a line, a cell or a picture ends a word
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
        // its references undone, as Qt undoes them here too
        for (QChar c : boundedStyle(withoutReferences(in_.sliced(from, length)))) {
            if (c == u'&') out_ += QLatin1String("&amp;");
            else if (c != u'<') out_ += c;
        }
        out_ += QLatin1String("</style>");
    }

    // A picture: one carried in the text shown within the pictures' bounds, at a size written
    // out; one named otherwise as it was (it loads nothing), its sizes bounded; past the count,
    // the bounds, or where pictures are not shown (a list cell), its alt text or the word for it.
    void picture(const std::vector<Attribute>& attributes) {
        if (!writing_) return;
        const Attribute* source = nullptr;
        std::optional<double> width, height;
        for (const Attribute& a : attributes) {
            const QString attribute = attributeName(a.name);
            if (attribute == u"src") source = &a;
            else if (attribute == u"width" && a.hasValue) width = pixelsOf(a.value);
            else if (attribute == u"height" && a.hasValue) height = pixelsOf(a.value);
        }
        if (bounds_.pictures && images_ < kMaxHtmlImages) {
            const QString address = source && source->hasValue ? withoutReferences(source->value) : QString();
            if (!address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
                ++images_;
                write(QStringLiteral("img"), Kind::Void, attributes, true);
                shown_ += kHtmlBlockCost;
                lastBreak_ = false;
                return;
            }
            const QByteArray bytes = dataAddressBytes(QStringView(address));
            const PictureHeader header = pictureHeader(bytes);
            if (header.valid() && header.pixels() <= kMaxHtmlPicturePixels - picturePixels_) {
                ++images_;
                picturePixels_ += header.pixels();
                const QSize shown = shownSize(header.size, width, height);
                // the bytes read here, as they were read: Qt decodes these and no others
                out_ += QLatin1String("<img src=\"data:image/") + QLatin1String(header.format) + QLatin1String(";base64,") +
                        QLatin1String(bytes.toBase64()) + QLatin1Char('"');
                writeAttribute(u"width", QString::number(shown.width()));
                writeAttribute(u"height", QString::number(shown.height()));
                writeAttributes(Kind::Void, attributes, &shown);
                out_ += QLatin1String("/>");
                shown_ += kHtmlBlockCost;
                lastBreak_ = false;
                word_ = 0;
                return;
            }
        }
        pictureWord(attributes);
    }

    // What stands for a picture left out: its alt text in brackets, as the word for it is.
    void pictureWord(const std::vector<Attribute>& attributes) {
        if (!writing_) return;
        for (const Attribute& a : attributes)
            if (a.hasValue && a.name.compare(QLatin1String("alt"), Qt::CaseInsensitive) == 0 && !a.value.trimmed().isEmpty()) {
                words(u"[");
                words(a.value.trimmed());
                words(u"]");
                return;
            }
        words(QString::fromLatin1(HTML_PICTURE_WORD));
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
            if (open.table) {
                --tables_;
                tablesOpen_.pop_back();
            }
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
    const std::vector<TableShape>* shapes_;  // writing: as the first reading counted them
    bool writing_;
    qsizetype i_ = 0;
    qsizetype shown_ = 0;
    qsizetype word_ = 0;  // characters of the word being written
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
    qint64 picturePixels_ = 0;
    std::vector<TableAt> tablesOpen_;
    size_t tablesSeen_ = 0;
    int styles_ = 0;
    qsizetype styleText_ = 0;
};

QString rewrite(QStringView html, bool longer, const HtmlBounds& bounds) {
    Rewriter measuring(html, longer, bounds, nullptr, nullptr);
    measuring.run();
    std::vector<bool> keep;
    int64_t work = 0;
    for (const int64_t table : measuring.tableWork) {
        const bool fits = work + table <= bounds.tableWork;
        if (fits) work += table;
        keep.push_back(fits);
    }
    Rewriter writing(html, longer, bounds, &keep, &measuring.tableShapes);
    writing.run();
    return std::move(writing.out_);
}

}  // namespace

QString boundedHtml(QStringView html, const HtmlBounds& bounds) { return rewrite(html, false, bounds); }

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
    return rewrite(head, longer, bounds);
}

}  // namespace tabulo::utils_odoo_conn
