#include "tabulo/rpc/xml_rpc/xml_answer.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/pycompat.h"
#include "common/utf8.h"
#include "common/value_builder.h"
#include "tabulo/rpc/answer_window.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/rpc/value_depth.h"

namespace tabulo::rpc::xml_rpc {

using common::Value;

namespace {

using AnswerBuilder = common::ValueBuilder;
using common::appendUtf8;

inline bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return isXmlSpace(c) || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The local name of an element, a namespace prefix ("ex:nil") dropped.
std::string_view localName(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Line ends as XML reads them: CR LF and a lone CR become LF.
void appendNormalised(std::string& out, std::string_view text) {
    if (text.find('\r') == std::string_view::npos) {
        out.append(text);
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
}

// A reference in a text that could not be resolved.
struct TextFault {
    enum Kind { None, Unterminated, UnknownEntity, BadCharacter } kind = None;
    std::string_view reference;  // between '&' and ';'
};

// The code point of a character reference ("#233", "#x1F600"), if it names one XML allows.
std::optional<uint32_t> characterReference(std::string_view ref) {
    const bool hex = ref.size() > 1 && ref[1] == 'x';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    uint32_t code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !allowed)
        return std::nullopt;
    return code;
}

// Appends a run of character data (no markup in it), its references resolved and its line
// ends made "\n"; stops at the first reference it cannot resolve and names it.
TextFault appendXmlText(std::string& out, std::string_view text) {
    size_t amp = text.find('&');
    if (amp == std::string_view::npos) {
        appendNormalised(out, text);
        return {};
    }
    size_t from = 0;
    while (amp != std::string_view::npos) {
        appendNormalised(out, text.substr(from, amp - from));
        const size_t semi = text.find(';', amp);
        if (semi == std::string_view::npos) return {TextFault::Unterminated, {}};
        const std::string_view ref = text.substr(amp + 1, semi - amp - 1);
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.empty() || ref[0] != '#') return {TextFault::UnknownEntity, ref};
        else if (const auto code = characterReference(ref)) appendUtf8(out, *code);
        else return {TextFault::BadCharacter, ref};
        from = semi + 1;
        amp = text.find('&', from);
    }
    appendNormalised(out, text.substr(from));
    return {};
}

// The value of an XML-RPC integer's trimmed text, if it is one that fits 64 bits (unsigned
// where only that fits).
std::optional<Value> integerValue(std::string_view t) {
    std::string_view digits = t;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    constexpr uint64_t kLowest = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    if (!negative && magnitude <= uint64_t(std::numeric_limits<int64_t>::max())) return Value(static_cast<int64_t>(magnitude));
    if (negative && magnitude <= kLowest)
        return Value(magnitude == kLowest ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude));
    if (!negative) return Value(magnitude);
    return std::nullopt;
}

bool isIntegerType(std::string_view type) {
    return type == "int" || type == "i4" || type == "i8" || type == "i1" || type == "i2" || type == "biginteger";
}

// A pull reader over the bytes of one document. Each call of next() stands on the next
// element start, element end, run of text or the end of the document; comments, processing
// instructions and the XML declaration are stepped over. Element starts and ends are checked
// to pair up.
class XmlPullReader {
public:
    enum class Token { Start, End, Text, Done };

    // `lineOffset`: the line ends of a longer text before `body`, which lines are counted in.
    explicit XmlPullReader(std::string_view body, size_t lineOffset = 0)
        : begin_(body.data()), at_(body.data()), end_(body.data() + body.size()), lineOffset_(lineOffset) {}

    [[noreturn]] void fail(const std::string& what) const {
        size_t line = 1 + lineOffset_;
        for (const char* c = begin_; c < at_ && c < end_; ++c)
            if (*c == '\n') ++line;
        throw ResponseError("The answer is not a valid XML-RPC response: " + what + " at line " + std::to_string(line));
    }

    Token next() {
        if (pendingEnd_) {
            pendingEnd_ = false;
            token_ = Token::End;
            return token_;
        }
        for (;;) {
            if (at_ >= end_) {
                if (!open_.empty()) fail("unexpected end");
                token_ = Token::Done;
                return token_;
            }
            if (*at_ != '<') return readText();
            if (startsWith("<?")) {
                skipPast("?>", "an unterminated processing instruction");
            } else if (startsWith("<!--")) {
                skipPast("-->", "an unterminated comment");
            } else if (startsWith("<![CDATA[")) {
                if (open_.empty()) fail("text outside the document's element");
                at_ += 9;
                const char* close = find("]]>");
                if (!close) fail("an unterminated CDATA section");
                text_ = std::string_view(at_, close - at_);
                textIsRaw_ = true;
                at_ = close + 3;
                token_ = Token::Text;
                return token_;
            } else if (startsWith("<!")) {
                fail("a document type declaration, which an answer may not carry");
            } else if (startsWith("</")) {
                return readEnd();
            } else {
                return readStart();
            }
        }
    }

    Token token() const { return token_; }
    // The local name of the element the reader stands on (start or end).
    std::string_view name() const { return localName(name_); }
    // Appends the text the reader stands on, its references resolved and line ends made "\n".
    void appendText(std::string& out) const {
        if (textIsRaw_) {
            appendNormalised(out, text_);
            return;
        }
        appendDecoded(out, text_);
    }
    // How far into the body the reader has read.
    size_t position() const { return static_cast<size_t>(at_ - begin_); }

private:
    bool startsWith(std::string_view s) const {
        return static_cast<size_t>(end_ - at_) >= s.size() && std::memcmp(at_, s.data(), s.size()) == 0;
    }

    const char* find(std::string_view s) const {
        const std::string_view rest(at_, end_ - at_);
        const auto found = rest.find(s);
        return found == std::string_view::npos ? nullptr : at_ + found;
    }

    void skipPast(std::string_view close, const char* what) {
        const char* found = find(close);
        if (!found) fail(what);
        at_ = found + close.size();
    }

    static bool isNameChar(char c) {
        return !(isXmlSpace(c) || c == '>' || c == '/' || c == '=' || c == '<' || c == '"' || c == '\'');
    }

    std::string_view readName() {
        const char* start = at_;
        while (at_ < end_ && isNameChar(*at_)) ++at_;
        if (at_ == start) fail("a tag without a name");
        return std::string_view(start, at_ - start);
    }

    void skipSpace() {
        while (at_ < end_ && isXmlSpace(*at_)) ++at_;
    }

    Token readStart() {
        ++at_;  // '<'
        name_ = readName();
        if (open_.empty() && closedRoot_) fail("content after the document's element");
        // Attributes (a namespace declaration, as a rule) are read past.
        for (;;) {
            skipSpace();
            if (at_ >= end_) fail("an unterminated tag <" + std::string(name_) + ">");
            if (*at_ == '>') {
                ++at_;
                open_.push_back(name_);
                break;
            }
            if (*at_ == '/') {
                if (at_ + 1 >= end_ || at_[1] != '>') fail("a broken tag <" + std::string(name_) + ">");
                at_ += 2;
                pendingEnd_ = true;  // an empty element: its end follows at once
                if (open_.empty()) closedRoot_ = true;
                break;
            }
            readName();
            skipSpace();
            if (at_ >= end_ || *at_ != '=') fail("an attribute without a value in <" + std::string(name_) + ">");
            ++at_;
            skipSpace();
            if (at_ >= end_ || (*at_ != '"' && *at_ != '\'')) fail("an unquoted attribute in <" + std::string(name_) + ">");
            const char quote = *at_++;
            const char* close = static_cast<const char*>(std::memchr(at_, quote, end_ - at_));
            if (!close) fail("an unterminated attribute in <" + std::string(name_) + ">");
            at_ = close + 1;
        }
        token_ = Token::Start;
        return token_;
    }

    Token readEnd() {
        at_ += 2;
        name_ = readName();
        skipSpace();
        if (at_ >= end_ || *at_ != '>') fail("a broken end tag </" + std::string(name_) + ">");
        ++at_;
        if (open_.empty() || open_.back() != name_)
            fail("unexpected </" + std::string(name_) + ">");
        open_.pop_back();
        if (open_.empty()) closedRoot_ = true;
        token_ = Token::End;
        return token_;
    }

    Token readText() {
        const char* start = at_;
        const char* lt = static_cast<const char*>(std::memchr(at_, '<', end_ - at_));
        at_ = lt ? lt : end_;
        text_ = std::string_view(start, at_ - start);
        textIsRaw_ = false;
        if (open_.empty()) {
            for (char c : text_)
                if (!isXmlSpace(c)) fail("text outside the document's element");
        }
        token_ = Token::Text;
        return token_;
    }

    void appendDecoded(std::string& out, std::string_view text) const {
        const TextFault fault = appendXmlText(out, text);
        switch (fault.kind) {
            case TextFault::None:
                return;
            case TextFault::Unterminated:
                fail("an unterminated reference");
            case TextFault::UnknownEntity:
                fail("the entity reference &" + std::string(fault.reference.substr(0, 64)) +
                     "; that XML-RPC does not define");
            case TextFault::BadCharacter:
                fail("a bad character reference &" + std::string(fault.reference.substr(0, 64)) + ";");
        }
    }

    const char* begin_;
    const char* at_;
    const char* end_;
    size_t lineOffset_;
    Token token_ = Token::Done;
    std::string_view name_;
    std::string_view text_;
    bool textIsRaw_ = false;
    bool pendingEnd_ = false;
    bool closedRoot_ = false;
    std::vector<std::string_view> open_;
};

bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    static const auto table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int held = 0, padding = 0;
    size_t symbols = 0;
    for (char c : text) {
        if (isXmlSpace(c)) continue;
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        const int8_t v = table[static_cast<unsigned char>(c)];
        if (v < 0 || padding) return false;  // not base64, or data after the padding
        bits = (bits << 6) | static_cast<uint32_t>(v);
        ++symbols;
        if (++held == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            held = 0;
        }
    }
    if (symbols % 4 != 0 || padding > 2) return false;
    if (padding == 0) return held == 0;
    if (held + padding != 4) return false;
    if (held == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
    if (held == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return true;
}

// How the pull reader takes over a document the direct reader read in part: its text starts
// with a made-up prefix that opens the lists and maps the direct reader had open, whose items so
// far are in `builder` already (each list or map the prefix opens takes the next of `marks` for
// where its items start), and holds a <nil/> where `substitute`, a value read already, stands.
// The rest of the document follows the prefix; `lineEnds` were before it.
struct Takeover {
    common::ValueBuilder builder;
    std::vector<size_t> marks;
    std::optional<Value> substitute;
    size_t prefixLength = 0;
    size_t lineEnds = 0;
};

class XmlRpcAnswerReader {
public:
    explicit XmlRpcAnswerReader(std::string_view body) : xml_(body) {}
    XmlRpcAnswerReader(std::string_view body, Takeover&& takeover)
        : xml_(body, takeover.lineEnds), builder_(std::move(takeover.builder)), marks_(std::move(takeover.marks)),
          substitute_(std::move(takeover.substitute)), prefixLength_(takeover.prefixLength) {}

    XmlRpcAnswer response() {
        nextElement();
        expect("methodResponse");
        nextElement();
        XmlRpcAnswer answer;
        if (xml_.name() == "fault") {
            nextElement();
            expect("value");
            answer.value = value(1);
            if (!answer.value.is_object()) fail("a fault that is not a struct");
            answer.fault = true;
        } else {
            expect("params");
            nextElement();
            expect("param");
            nextElement();
            expect("value");
            answer.value = value(1);
        }
        // The rest must be well formed too.
        while (xml_.next() != XmlPullReader::Token::Done) {
        }
        return answer;
    }

private:
    using Token = XmlPullReader::Token;

    [[noreturn]] void fail(const std::string& what) const { xml_.fail(what); }

    void expect(std::string_view element) {
        if (xml_.token() != Token::Start || xml_.name() != element)
            fail("expected <" + std::string(element) + ">");
    }

    // Moves to the next element start, over text; fails at an end or the end of the document.
    void nextElement() {
        for (;;) {
            switch (xml_.next()) {
                case Token::Start:
                    return;
                case Token::End:
                    fail("unexpected </" + std::string(xml_.name()) + ">");
                case Token::Done:
                    fail("unexpected end");
                case Token::Text:
                    break;
            }
        }
    }

    // Standing on an element start: calls `onChild` at the start of each element inside it,
    // over text, and stands on the element's end.
    template <typename OnChild>
    void eachChild(OnChild onChild) {
        for (;;) {
            switch (xml_.next()) {
                case Token::Start:
                    onChild();
                    break;
                case Token::End:
                    return;
                case Token::Done:
                    fail("unexpected end");
                case Token::Text:
                    break;
            }
        }
    }

    // Standing on an element start: its text, to its end. An element inside fails.
    std::string elementText() {
        std::string text;
        for (;;) {
            switch (xml_.next()) {
                case Token::Text:
                    xml_.appendText(text);
                    break;
                case Token::End:
                    return text;
                case Token::Start:
                    fail("an element inside <" + std::string(xml_.name()) + ">");
                case Token::Done:
                    fail("unexpected end");
            }
        }
    }

    // Standing on an element start: steps past its end, whatever it holds.
    void skipElement() {
        for (size_t level = 0;;) {
            switch (xml_.next()) {
                case Token::Start:
                    ++level;
                    break;
                case Token::End:
                    if (level == 0) return;
                    --level;
                    break;
                case Token::Done:
                    fail("unexpected end");
                case Token::Text:
                    break;
            }
        }
    }

    // Standing on <value>: reads it whole and stands on its end.
    Value value(int depth) {
        if (depth > kMaxValueDepth)
            fail("values nested deeper than " + std::to_string(kMaxValueDepth) + " levels");
        std::string text;
        for (;;) {
            switch (xml_.next()) {
                case Token::Text:
                    xml_.appendText(text);
                    break;
                case Token::End:
                    return Value(std::move(text));  // <value>text</value>: a string
                case Token::Start: {
                    Value v = typed(depth);
                    for (;;) {
                        const Token t = xml_.next();
                        if (t == Token::End) return v;
                        if (t == Token::Start) fail("two types in one <value>");
                        if (t == Token::Done) fail("unterminated <value>");
                    }
                }
                case Token::Done:
                    fail("unterminated <value>");
            }
        }
    }

    Value integer(std::string_view type) {
        const std::string raw = elementText();
        const std::string_view t = trimmed(raw);
        if (auto value = integerValue(t)) return std::move(*value);
        fail("bad integer " + std::string(t.substr(0, 64)) + " in <" + std::string(type) + ">");
    }

    Value typed(int depth) {
        const std::string_view type = xml_.name();
        if (type == "string") return elementText();
        if (isIntegerType(type)) return integer(type);
        if (type == "boolean") {
            const std::string raw = elementText();
            const std::string_view t = trimmed(raw);
            if (t == "1") return true;
            if (t == "0") return false;
            fail("bad boolean " + std::string(t.substr(0, 64)));
        }
        if (type == "double" || type == "float" || type == "bigdecimal") {
            const std::string raw = elementText();
            const std::string_view t = trimmed(raw);
            const auto d = common::pycompat::parseFloat(t);
            if (!d) fail("bad double " + std::string(t.substr(0, 64)));
            // As the JSON answers: a value has no infinite or undefined number ("1e999", "inf", "nan").
            if (!std::isfinite(*d)) fail("a number is out of range: " + std::string(t.substr(0, 64)));
            return *d;
        }
        if (type == "nil") {
            const bool placeholder = inPrefix();
            skipElement();
            if (placeholder && substitute_) return std::move(*std::exchange(substitute_, std::nullopt));
            return nullptr;
        }
        if (type == "dateTime.iso8601") return std::string(trimmed(elementText()));
        if (type == "base64") {
            std::vector<std::uint8_t> bytes;
            if (!decodeBase64(elementText(), bytes)) fail("bad base64 data");
            return Value::binary(std::move(bytes));
        }
        if (type == "array") return array(depth);
        if (type == "struct") return structure(depth);
        fail("unknown type <" + std::string(type.substr(0, 64)) + ">");
    }

    // Whether the reader is still in a takeover's prefix.
    bool inPrefix() const { return xml_.position() <= prefixLength_; }

    // Where the items of a list or map begun now start: in a takeover's prefix, where the direct
    // reader's started.
    size_t mark(size_t fresh) {
        if (nextMark_ < marks_.size() && inPrefix()) return marks_[nextMark_++];
        return fresh;
    }

    Value array(int depth) {
        const size_t mark = this->mark(builder_.itemMark());
        nextElement();
        expect("data");
        eachChild([&] {
            expect("value");
            builder_.addItem(value(depth + 1));
        });
        for (;;) {  // to </array>
            const Token t = xml_.next();
            if (t == Token::End) return builder_.takeArray(mark);
            if (t == Token::Start) fail("an element after <data> in <array>");
            if (t == Token::Done) fail("unexpected end");
        }
    }

    Value structure(int depth) {
        const size_t mark = this->mark(builder_.memberMark());
        eachChild([&] {
            expect("member");
            std::string key;
            Value v;
            bool hasValue = false;
            eachChild([&] {
                if (xml_.name() == "name") {
                    key = elementText();
                    return;
                }
                expect("value");
                v = value(depth + 1);
                hasValue = true;
            });
            if (!hasValue) fail("a member without value");
            builder_.addMember(std::move(key), std::move(v));
        });
        return builder_.takeObject(mark);
    }

    XmlPullReader xml_;
    AnswerBuilder builder_;
    std::vector<size_t> marks_;
    size_t nextMark_ = 0;
    std::optional<Value> substitute_;
    size_t prefixLength_ = 0;
};

// Thrown inside the direct reader at whatever it leaves to the pull reader.
struct LeftToPullReader {};

// The direct reader leaves deeper answers to the pull reader, which knows the exact limit.
constexpr int kDirectDepth = kMaxValueDepth / 2;

// The first '<', '&' or carriage return at or after `p`; `end` when there is none.
const char* endOfPlainXmlRun(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lt), _mm_cmpeq_epi8(bytes, amp)), _mm_cmpeq_epi8(bytes, cr));
        if (const int mask = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '<' && *p != '&' && *p != '\r') ++p;
    return p;
}

// Character data, on one line, that an XML reader reads back as `text`.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            case '\n': out += "&#10;"; break;
            default: out += c;
        }
    }
}

// The XML-RPC types the direct reader reads, by the name of their element.
constexpr std::string_view kTypes[] = {"nil", "string", "struct", "array", "int", "i4", "i8", "i1", "i2",
                                        "biginteger", "double", "float", "bigdecimal", "boolean",
                                        "dateTime.iso8601", "base64"};

// One pass over an XML-RPC response in the layout servers write (the optional declaration, the
// elements of XML-RPC without attributes or prefixes, white space between them, text with
// references, CDATA sections and comments), building the value as it goes. Whatever else it
// meets, it leaves to the pull reader, which reads every well-formed document and names what
// is wrong with the others; what it takes, it makes into what the pull reader makes of it.
//
// It reads a whole text, or a window on one that grows as it arrives. In a window it keeps the
// text from the start of the item it is on (the member of a map, the item of a list) and what
// the pull reader needs to take over where it leaves: the lists and maps open, the names of the
// members they are in, and a value read whole whose end tags it had not finished.
class DirectXmlRpcReader {
public:
    explicit DirectXmlRpcReader(std::string_view body) : at_(body.data()), end_(body.data() + body.size()), origin_(body.data()) {}
    explicit DirectXmlRpcReader(AnswerWindow& window) : window_(&window), at_(window.begin()), end_(window.end()) {}

    XmlRpcAnswer response() {
        if (window_) take("\xEF\xBB\xBF");  // a byte order mark
        if (take("<?xml")) {
            const char* close = find("?>");
            // A declared encoding is the pull reader's to weigh.
            if (!close || std::string_view(at_, close - at_).find("encoding") != std::string_view::npos) leave();
            at_ = close + 2;
        }
        skipSpace();
        need("<methodResponse>");
        skipSpace();
        XmlRpcAnswer answer;
        fault_ = take("<fault>");
        if (!fault_) {
            need("<params>");
            skipSpace();
            need("<param>");
        }
        skipSpace();
        topStart_ = offsetOf(at_);
        need("<value>");
        topOpen_ = true;
        value(answer.value, 1);
        const size_t after = offsetOf(at_);
        try {
            if (fault_) {
                if (!answer.value.is_object()) leave();
                closeTop("</fault>");
            } else {
                closeTop("</param>");
                closeTop("</params>");
            }
            closeTop("</methodResponse>");
            skipSpace();
            if (at_ != end_ || (window_ && window_->notUtf8())) leave();
        } catch (const LeftToPullReader&) {
            setPending(Pending::AfterTopValue, std::move(answer.value), after);
            throw;
        }
        answer.fault = fault_;
        return answer;
    }

    // Where the pull reader takes over after a leave in a window: from `offset` on, after
    // `prefix`, which opens what the direct reader had open there. An empty prefix: the whole
    // document, from its start.
    struct Resume {
        size_t offset = 0;
        std::string prefix;
        Takeover takeover;
    };

    Resume resume() {
        Resume r;
        if (!topOpen_) return r;
        std::string& p = r.prefix;
        p = fault_ ? "<methodResponse><fault>" : "<methodResponse><params><param>";
        if (pending_ == Pending::AfterTopValue) {
            // The end tags after it are read again from the body.
            p += "<value><nil/></value>";
            r.offset = pendingAt_;
        } else if (frames_.empty() && pending_ == Pending::None) {
            r.offset = topStart_;
        } else {
            p += "<value>";
            for (size_t i = 0; i < frames_.size(); ++i) {
                p += frames_[i].isStruct ? "<struct>" : "<array><data>";
                r.takeover.marks.push_back(frames_[i].mark);
                if (i + 1 < frames_.size() || pending_ == Pending::InsideValue) openItem(p, frames_[i]);
            }
            if (pending_ == Pending::None) {
                if (frames_.back().dataClosed) p += "</data>";
                r.offset = frames_.back().itemStart;
            } else if (pending_ == Pending::InsideValue) {
                p += "<nil/>";
                r.offset = pendingAt_;
            } else {
                openItem(p, frames_.back());
                p += "<nil/></value>";
                r.offset = pendingAt_;
            }
        }
        r.takeover.builder = std::move(builder_);
        r.takeover.substitute = std::move(pendingValue_);
        r.takeover.prefixLength = p.size();
        r.takeover.lineEnds = window_->lineEndsBefore(r.offset);
        return r;
    }

private:
    struct Frame {
        bool isStruct = false;
        size_t mark = 0;        // where its items start in the builder
        size_t itemStart = 0;   // where the item it is on starts
        std::string name;       // a map's: the name of the member it is in, kept at a leave
        bool dataClosed = false;  // a list's: past its </data>
    };
    // A value read whole whose end tags were not: inside its <value>, after its member's
    // </value>, after the document's </value>.
    enum class Pending { None, InsideValue, AfterMemberValue, AfterTopValue };

    [[noreturn]] static void leave() { throw LeftToPullReader{}; }

    static void openItem(std::string& p, const Frame& frame) {
        if (!frame.isStruct) {
            p += "<value>";
            return;
        }
        p += "<member><name>";
        appendEscaped(p, frame.name);
        p += "</name><value>";
    }

    void setPending(Pending kind, Value&& value, size_t at) {
        if (pending_ != Pending::None) return;
        pending_ = kind;
        pendingValue_ = std::move(value);
        pendingAt_ = at;
    }

    size_t offsetOf(const char* p) const { return window_ ? window_->offsetOf(p) : static_cast<size_t>(p - origin_); }
    const char* pointerTo(size_t offset) const { return window_ ? window_->pointerTo(offset) : origin_ + offset; }

    // The first place of the window still needed: the start of the item the reader is on.
    size_t keep() const {
        if (!topOpen_) return 0;
        return frames_.empty() ? topStart_ : frames_.back().itemStart;
    }

    // Tops the window up; false when nothing more comes.
    bool more() { return window_ && window_->more(keep(), at_, end_); }

    bool ensure(size_t n) {
        while (static_cast<size_t>(end_ - at_) < n)
            if (!more()) return false;
        return true;
    }

    // The first `c` at or after the reader's place, the window topped up as needed; none.
    const char* find(char c) {
        size_t from = 0;
        for (;;) {
            if (const void* found = std::memchr(at_ + from, c, static_cast<size_t>(end_ - at_) - from))
                return static_cast<const char*>(found);
            from = static_cast<size_t>(end_ - at_);
            if (!more()) return nullptr;
        }
    }

    const char* find(std::string_view s) {
        size_t from = 0;
        for (;;) {
            const std::string_view rest(at_, static_cast<size_t>(end_ - at_));
            const auto found = rest.find(s, from);
            if (found != std::string_view::npos) return at_ + found;
            from = rest.size() >= s.size() ? rest.size() - s.size() + 1 : 0;
            if (!more()) return nullptr;
        }
    }

    bool take(std::string_view markup) {
        if (!ensure(markup.size()) || std::memcmp(at_, markup.data(), markup.size()) != 0) return false;
        at_ += markup.size();
        return true;
    }

    void need(std::string_view markup) {
        if (!take(markup)) leave();
    }

    void closeTop(std::string_view markup) {
        skipSpace();
        need(markup);
    }

    void skipSpace() {
        for (;;) {
            while (at_ < end_ && isXmlSpace(*at_)) ++at_;
            if (at_ < end_ || !more()) return;
        }
    }

    // The end tag of `type`, exactly.
    void needEnd(std::string_view type) {
        if (!ensure(type.size() + 3) || at_[0] != '<' || at_[1] != '/' ||
            std::memcmp(at_ + 2, type.data(), type.size()) != 0 || at_[type.size() + 2] != '>')
            leave();
        at_ += type.size() + 3;
    }

    // Character data up to the next tag, with references, line ends, CDATA sections and
    // comments as XML reads them, appended to `out`. Stands on the '<' of the tag.
    void text(std::string& out) {
        for (;;) {
            const char* stop = endOfPlainXmlRun(at_, end_);
            out.append(at_, stop);
            at_ = stop;
            if (stop >= end_) {
                if (!more()) leave();
                continue;
            }
            if (*stop == '<') {
                if (take("<![CDATA[")) {
                    const char* close = find("]]>");
                    if (!close) leave();
                    appendNormalised(out, std::string_view(at_, close - at_));
                    at_ = close + 3;
                    continue;
                }
                if (take("<!--")) {
                    const char* close = find("-->");
                    if (!close) leave();
                    at_ = close + 3;
                    continue;
                }
                return;
            }
            // A reference or a carriage return: the rest of this run the slow way.
            const char* lt = find('<');
            if (!lt) leave();
            if (appendXmlText(out, std::string_view(at_, lt - at_)).kind != TextFault::None) leave();
            at_ = lt;
        }
    }

    // Plain character data up to the next tag (no reference, CDATA or comment in it); valid
    // until the window is next topped up.
    std::string_view plainText() {
        const char* lt = find('<');
        if (!lt) leave();
        const std::string_view raw(at_, lt - at_);
        if (raw.find('&') != std::string_view::npos) leave();
        at_ = lt;
        return raw;
    }

    // Standing after <value>: reads it whole, past </value>.
    void value(Value& out, int depth) {
        if (depth > kDirectDepth) leave();
        const size_t start = offsetOf(at_);
        skipSpace();
        if (ensure(2) && at_[0] == '<' && at_[1] != '/' && at_[1] != '!') {
            typed(out, depth);
            const size_t after = offsetOf(at_);
            try {
                skipSpace();
                need("</value>");
            } catch (const LeftToPullReader&) {
                setPending(Pending::InsideValue, std::move(out), after);
                throw;
            }
            return;
        }
        at_ = pointerTo(start);  // <value>text</value>: a string
        std::string content;
        text(content);
        need("</value>");
        out = std::move(content);
    }

    // The element name of a type the reader reads, standing on it; leaves at any other.
    std::string_view typeName() {
        size_t length = 0;
        for (;;) {
            while (at_ + length < end_ && at_[length] != '>' && at_[length] != '/' && !isXmlSpace(at_[length])) ++length;
            if (at_ + length < end_ || !more()) break;
        }
        const std::string_view name(at_, length);
        for (const std::string_view type : kTypes)
            if (type == name) {
                at_ += length;
                return type;
            }
        leave();
    }

    void typed(Value& out, int depth) {
        ++at_;  // '<'
        const std::string_view type = typeName();
        if (type == "nil" && take("/>")) {
            out = nullptr;
            return;
        }
        need(">");
        if (type == "string") {
            std::string content;
            text(content);
            out = std::move(content);
        } else if (type == "struct") {
            structure(out, depth);
            return;
        } else if (type == "array") {
            array(out, depth);
            return;
        } else if (isIntegerType(type)) {
            auto number = integerValue(trimmed(plainText()));
            if (!number) leave();
            out = std::move(*number);
        } else if (type == "double" || type == "float" || type == "bigdecimal") {
            out = floatValue(trimmed(plainText()));
        } else if (type == "boolean") {
            const std::string_view t = trimmed(plainText());
            if (t != "1" && t != "0") leave();
            out = t == "1";
        } else if (type == "dateTime.iso8601") {
            out = std::string(trimmed(plainText()));
        } else if (type == "base64") {
            std::vector<std::uint8_t> bytes;
            if (!decodeBase64(plainText(), bytes)) leave();
            out = Value::binary(std::move(bytes));
        } else {
            leave();
        }
        needEnd(type);
    }

    // A decimal number the common way ("-12.5", "1e-3") at once; anything else Python's float()
    // takes ("1_000", " inf", "1e999") through its own rules.
    static double floatValue(std::string_view t) {
        const bool plus = !t.empty() && t.front() == '+';
        const std::string_view s = plus ? t.substr(1) : t;
        const std::string_view digits = !plus && !s.empty() && s.front() == '-' ? s.substr(1) : s;
        if (!digits.empty() && digits.front() != '+' && digits.front() != '-' &&
            digits.find_first_not_of("0123456789.eE+-") == std::string_view::npos) {
            double number = 0;
            const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), number);
            if (error == std::errc() && end == s.data() + s.size()) return number;
        }
        const auto number = common::pycompat::parseFloat(t);
        if (!number || !std::isfinite(*number)) leave();
        return *number;
    }

    // A list or map is read whole: the item the one around it is on goes on after it.
    void closeFrame() {
        frames_.pop_back();
        const size_t here = offsetOf(at_);
        if (frames_.empty()) topStart_ = here;
        else frames_.back().itemStart = here;
    }

    void structure(Value& out, int depth) {
        const size_t mark = builder_.memberMark();
        frames_.push_back({true, mark, offsetOf(at_), {}, false});
        const size_t self = frames_.size() - 1;
        for (;;) {
            frames_[self].itemStart = offsetOf(at_);
            skipSpace();
            if (take("</struct>")) break;
            need("<member>");
            skipSpace();
            need("<name>");
            std::string name;
            text(name);
            need("</name>");
            skipSpace();
            need("<value>");
            Value member;
            try {
                value(member, depth + 1);
            } catch (const LeftToPullReader&) {
                frames_[self].name = name;
                throw;
            }
            const size_t after = offsetOf(at_);
            try {
                skipSpace();
                need("</member>");
            } catch (const LeftToPullReader&) {
                frames_[self].name = name;
                setPending(Pending::AfterMemberValue, std::move(member), after);
                throw;
            }
            builder_.addMember(std::move(name), std::move(member));
        }
        closeFrame();
        out = builder_.takeObject(mark);
    }

    void array(Value& out, int depth) {
        skipSpace();
        need("<data>");
        const size_t mark = builder_.itemMark();
        frames_.push_back({false, mark, offsetOf(at_), {}, false});
        for (;;) {
            frames_.back().itemStart = offsetOf(at_);
            skipSpace();
            if (take("</data>")) break;
            need("<value>");
            Value item;
            value(item, depth + 1);
            builder_.addItem(std::move(item));
        }
        frames_.back().dataClosed = true;
        frames_.back().itemStart = offsetOf(at_);
        skipSpace();
        need("</array>");
        closeFrame();
        out = builder_.takeArray(mark);
    }

    AnswerWindow* window_ = nullptr;
    const char* at_;
    const char* end_;
    const char* origin_ = nullptr;  // the whole text's start, when not reading a window
    AnswerBuilder builder_;
    bool fault_ = false;
    bool topOpen_ = false;  // the document's <value> is open
    size_t topStart_ = 0;   // where it starts
    std::vector<Frame> frames_;
    Pending pending_ = Pending::None;
    Value pendingValue_;
    size_t pendingAt_ = 0;
};

// The declared encoding of the document, lower-cased; empty when none is declared.
std::string declaredEncoding(std::string_view body) {
    if (body.substr(0, 5) != "<?xml") return {};
    const auto close = body.find("?>");
    const std::string_view declaration = body.substr(0, close);
    const auto at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    const auto quote = declaration.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return {};
    const auto end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string_view::npos) return {};
    std::string name(declaration.substr(quote + 1, end - quote - 1));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

std::optional<XmlRpcAnswer> readXmlRpcAnswerDirectly(std::string_view body) {
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);  // a byte order mark
    if (!simdjson::validate_utf8(body.data(), body.size())) return std::nullopt;
    try {
        return DirectXmlRpcReader(body).response();
    } catch (const LeftToPullReader&) {
        return std::nullopt;
    }
}

namespace {

XmlRpcAnswer readChecked(std::string_view body, Takeover* takeover) {
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);  // a byte order mark
    const std::string encoding = declaredEncoding(body);
    std::string converted;
    if (encoding == "iso-8859-1" || encoding == "latin-1" || encoding == "latin1") {
        converted.reserve(body.size() + body.size() / 8);
        for (unsigned char c : body) appendUtf8(converted, c);
        body = converted;
    } else if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" &&
               encoding != "ascii") {
        throw ResponseError("The answer is not a valid XML-RPC response: the encoding " + encoding.substr(0, 64) +
                            " is not supported at line 1");
    }
    if (!simdjson::validate_utf8(body.data(), body.size()))
        throw ResponseError("The answer is not a valid XML-RPC response: the answer is not valid UTF-8 text");
    if (takeover) return XmlRpcAnswerReader(body, std::move(*takeover)).response();
    return XmlRpcAnswerReader(body).response();
}

}  // namespace

XmlRpcAnswer readXmlRpcAnswerChecked(std::string_view body) { return readChecked(body, nullptr); }

XmlRpcAnswer decodeXmlRpcAnswer(std::string_view body) {
    if (auto answer = readXmlRpcAnswerDirectly(body)) return std::move(*answer);
    return readXmlRpcAnswerChecked(body);
}

XmlRpcAnswer decodeXmlRpcAnswer(BodyStream& body) {
    AnswerWindow window(body);
    DirectXmlRpcReader reader(window);
    try {
        return reader.response();
    } catch (const LeftToPullReader&) {
    }
    // The pull reader reads the rest of the document after a prefix that opens what the direct
    // reader had open where it left, and goes on with what it had read.
    auto resume = reader.resume();
    std::string text = window.rest(resume.offset);
    if (resume.prefix.empty()) return readXmlRpcAnswerChecked(text);
    text.insert(0, resume.prefix);
    return readChecked(text, &resume.takeover);
}

}  // namespace tabulo::rpc::xml_rpc
