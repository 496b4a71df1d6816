#pragma once
// A view's arch as a small element tree: tag, attributes in document order, the text before
// the first child and the text after each element (before its next sibling), the element
// children in document order. Read with QXmlStreamReader; a
// document type declaration is refused (no DTD is processed and no external entity resolved),
// and so is an arch nesting its elements deeper than kMaxArchDepth: real views nest a few
// dozen levels, a hostile one thousands, to exhaust the stack of every recursive reader.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabulo::views::parser {

class ArchParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How deeply an arch may nest its elements, for the reader and for every builder walking one.
inline constexpr int kMaxArchDepth = 128;

// Counts one level of a recursive walk over an arch for as long as it lives; throws
// ArchParseError naming `what` ("the form", "the search view") when the walk goes deeper than
// kMaxArchDepth.
class ArchDepthGuard {
public:
    ArchDepthGuard(int& depth, const char* what);
    ~ArchDepthGuard() { --depth_; }
    ArchDepthGuard(const ArchDepthGuard&) = delete;
    ArchDepthGuard& operator=(const ArchDepthGuard&) = delete;

private:
    int& depth_;
};

struct ArchElement {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // the text before the first child element
    std::string tail;  // the text after the element's end, before its next sibling
    std::vector<std::unique_ptr<ArchElement>> children;
    const ArchElement* parent = nullptr;

    bool has(std::string_view name) const;
    // The attribute's text, or `fallback` when the element has none.
    std::string attr(std::string_view name, std::string_view fallback = {}) const;
    const std::string* find(std::string_view name) const;
    // A new element with the tag and `child` (a copy) as its only child.
    static std::unique_ptr<ArchElement> wrap(std::string tag, const ArchElement& child);
    std::unique_ptr<ArchElement> clone() const;
    // The element as XML text again (its attributes, words and children), for a view written
    // inside another (the list of a relational field).
    std::string toXml() const;
    // "<tag name='...'>" for log lines.
    std::string repr() const;
};

// The root element of an arch. Throws ArchParseError for text that is not well-formed XML.
std::unique_ptr<ArchElement> parseArch(std::string_view utf8);

}  // namespace tabulo::views::parser
