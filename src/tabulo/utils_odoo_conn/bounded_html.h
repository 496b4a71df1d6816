#pragma once
// How much of an html value from the server Qt's rich text is given. Qt's reading and layout of
// markup grow far faster than its size: each level of tables within tables doubles the layout,
// elements within elements cost the square of their depth to read, and so do pictures and style
// sheets by their number. A value of a few hundred bytes could keep the client busy for minutes.
//
// So a value is written again before Qt reads it, in a form whose work is bounded: elements
// nest at most kMaxHtmlNesting levels and tables at most kMaxHtmlTableNesting within each other;
// a table goes in whole only while the value's tables stay within the bounds' table work (each
// table, row and cell counts one, twice as much at each level of nesting); at most
// kMaxHtmlImages pictures and kMaxHtmlStyles style sheets (of the bounds' style text in all) are
// kept. Markup is read only in the first `markup` characters of the value; what lies beyond, and
// the contents of elements past the bounds, are shown as their words (a row or a block that
// loses its tags still starts a line). At most `text` characters are shown, each block or line
// counting kHtmlBlockCost of them, and at most `read` characters of the value are looked at: a
// value cut short ends with the bounds' note.
//
// What the markup asks Qt to draw is bounded too, before Qt lays it out: a size it gives (a
// width, a height, a spacing, a padding, a margin, a border, a font, a line) is held to the
// bounds below, in an attribute or a style, and a cell spans no more columns than its table's
// widest row has cells, nor more rows than its table has. A picture carried in the text is kept
// within the pictures' bounds (html_pictures.h), at a size written out and within
// kMaxHtmlLength; any other past them is left out, its alt text in brackets or
// HTML_PICTURE_WORD standing where it stood. Past such sizes Qt's layout overflows its integers
// or works for minutes.
//
// What is written is plain, well-formed markup: every tag and attribute written again, every
// "<" of the words escaped, scripts and comments left out, so Qt reads exactly the structure
// counted here; the attributes and styles whose sizes are bounded are written with every
// character reference undone, so that Qt reads the numbers counted here. It still names what
// the value names: show it through the inert document type.
#include <QString>
#include <QStringView>
#include <string>

namespace tabulo::utils_odoo_conn {

inline constexpr int kMaxHtmlNesting = 64;
inline constexpr int kMaxHtmlTableNesting = 3;
inline constexpr int kMaxHtmlImages = 100;
inline constexpr int kMaxHtmlStyles = 4;
// What a block or a line costs Qt, in characters of words.
inline constexpr qsizetype kHtmlBlockCost = 16;
// The longest word shown, in characters: Qt lays the rest of a word out again for each line it
// wraps it over (32 k characters without a blank took it 0.4 s). The rest of a longer word is
// left out, an ellipsis in its place.
inline constexpr qsizetype kMaxHtmlWord = 2048;
// A tag longer than this (a picture carried in the text, mostly) is left out.
inline constexpr qsizetype kMaxHtmlTag = 1024 * 1024;
// The sizes Qt is asked to lay out, in pixels (a length in other units as many pixels; in
// percent, at most 100): a width or a height (a picture's, a table's, a cell's, a rule's) ...
inline constexpr double kMaxHtmlLength = 2048;
// ... a spacing, a padding, a margin, a border, an indent ...
inline constexpr double kMaxHtmlSpacing = 256;
// ... a font ...
inline constexpr double kMaxHtmlFontSize = 128;
// ... and a line's height (in percent of its font, at most kMaxHtmlLineHeightPercent).
inline constexpr double kMaxHtmlLineHeight = 256;
inline constexpr double kMaxHtmlLineHeightPercent = 300;

// The note after a value cut short where there is room for it: a field, a message.
inline constexpr const char* HTML_CUT_NOTE = "\u2026 (the rest is too long to be shown)";

struct HtmlBounds {
    qsizetype markup;     // characters of the value read as markup
    qsizetype text;       // characters of words shown
    qsizetype read;       // characters of the value looked at
    int tableWork;        // the work of the tables kept
    qsizetype styleText;  // characters of style sheets kept
    const char* cutNote;  // written after a value cut short
    bool pictures;        // pictures shown (within their bounds), or each left out for its word
};

// A field or a message: pages of text.
inline constexpr HtmlBounds kHtmlFieldBounds{32 * 1024, 32 * 1024, 1024 * 1024, 1000, 2 * 1024, HTML_CUT_NOTE, true};
// A label or a tooltip: what a screen holds (a label lays its tables out many times over).
inline constexpr HtmlBounds kHtmlLabelBounds{4 * 1024, 4 * 1024, 256 * 1024, 200, 1024, HTML_CUT_NOTE, true};
// A list cell: one line of text.
inline constexpr HtmlBounds kHtmlCellBounds{8 * 1024, 4 * 1024, 64 * 1024, 1000, 1024, "\u2026", false};

// The first `most` bytes of a UTF-8 text as text, never cut inside a character.
QString utf8Head(const std::string& text, qsizetype most);

// The value written again within `bounds`.
QString boundedHtml(QStringView html, const HtmlBounds& bounds = kHtmlFieldBounds);
// The same for a value as the server sent it (UTF-8): only what can be read is converted.
QString boundedHtml(const std::string& html, const HtmlBounds& bounds = kHtmlFieldBounds);

}  // namespace tabulo::utils_odoo_conn
