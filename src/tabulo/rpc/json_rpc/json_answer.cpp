#include "tabulo/rpc/json_rpc/json_answer.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/pycompat.h"
#include "common/utf8.h"
#include "common/value_builder.h"
#include "tabulo/rpc/answer_window.h"
#include "tabulo/rpc/value_depth.h"

namespace tabulo::rpc::json_rpc {

using common::Value;

namespace {

using AnswerBuilder = common::ValueBuilder;
using common::appendUtf8;

// Answers up to this size reuse the thread's parser and its buffers (a list page of thousands
// of records among them); larger ones get a parser of their own, released with the answer.
constexpr size_t kReusedParserBytes = size_t(16) << 20;

[[noreturn]] void fail(JsonAnswerProblem problem, const std::string& text) { throw JsonAnswerError(problem, text); }

std::string tooDeepText() {
    return "lists and maps nest deeper than " + std::to_string(kMaxValueDepth) + " levels";
}

// The first byte at or after `p` that ends the plain run of a JSON string: a quote, a
// backslash or a control character (which JSON does not allow raw); `end` when none does.
const char* endOfPlainRun(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
        if (const int mask = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    return p;
}

// Thrown inside the direct reader at whatever it leaves to the validating parse.
struct LeftToValidatingParse {};

// Where the direct reader stands inside a list or a map: before its first item or member, after a
// comma, after an item; in a map also after a name and after its colon.
enum class Phase : uint8_t {
    ArrayStart,
    ArrayAfterComma,
    ArrayAfterItem,
    ObjectStart,
    ObjectAfterComma,
    ObjectAfterName,
    ObjectAfterColon,
    ObjectAfterValue,
};

// The shortest JSON text that leaves a parser in `phase` of a list or map just opened: what the
// parser has seen there is all that matters for what it makes of the text that follows.
const char* textOfPhase(Phase phase) {
    switch (phase) {
        case Phase::ArrayStart: return "[";
        case Phase::ArrayAfterComma: return "[0,";
        case Phase::ArrayAfterItem: return "[0";
        case Phase::ObjectStart: return "{";
        case Phase::ObjectAfterComma: return "{\"\":0,";
        case Phase::ObjectAfterName: return "{\"\"";
        case Phase::ObjectAfterColon: return "{\"\":";
        case Phase::ObjectAfterValue: return "{\"\":0";
    }
    return "";
}

// Whether a number that std::from_chars found out of range is too small rather than too large
// for a double: its first significant digit stands before the decimal point's place or after.
bool tinyNumber(const char* p, const char* end) {
    if (p < end && *p == '-') ++p;
    int64_t lead = 0;  // the power of ten of the first significant digit, so far
    bool significant = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (significant) ++lead;
        else if (*p != '0') significant = true;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (significant) continue;
            --lead;
            if (*p != '0') significant = true;
        }
    }
    int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) exponent = std::min(exponent * 10 + (*p - '0'), int64_t(1) << 40);
        if (negative) exponent = -exponent;
    }
    return lead + exponent < 0;
}

bool isNumberByte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// One pass over UTF-8 text (whole, or a window on it that grows as it arrives), building the
// value as it goes. It takes only text that is JSON, and makes of it what the validating parse
// makes.
//
// While it reads a window it keeps what the validating parse needs should it leave: the last
// string or number it began (the value type's reader names its faults with the text read since
// then), and where it stood there in each list and map around it. The window keeps that text.
class DirectJsonReader {
public:
    explicit DirectJsonReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()), origin_(text.data()) {}
    explicit DirectJsonReader(AnswerWindow& window) : window_(&window), at_(window.begin()), end_(window.end()) {}

    Value document() {
        if (window_ && ensure(3) && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) {
            at_ += 3;  // a byte-order mark
            bom_ = 3;
        }
        skipSpace();
        Value value;
        read(value, 0);
        skipSpace();
        if (at_ != end_ || (window_ && window_->notUtf8())) leave();
        return value;
    }

    // Where the validating parse takes over after a leave: from `offset` on, after `prefix`,
    // which puts it where the reader stood there; `line` and `column` are where `offset` stands
    // in the whole text (after a byte-order mark), as the value type's reader counts them. An
    // empty prefix at offset 0: the whole text.
    struct Resume {
        size_t offset = 0;
        std::string prefix;
        size_t line = 1;
        size_t column = 0;
        bool bigInteger = false;  // an integer beyond 64 bits came before
    };

    Resume resume() const {
        Resume r;
        r.bigInteger = bigInteger_;
        if (resetDepth_ == 0) return r;
        r.offset = resetOffset_;
        for (size_t i = 0; i < resetDepth_; ++i) {
            Phase phase = phases_.size() > i ? phases_[i] : Phase::ArrayStart;
            if (saved_.size() > i && saved_[i].first == generation_) phase = saved_[i].second;
            else if (i + 1 == resetDepth_) phase = resetPhase_;
            r.prefix += textOfPhase(phase);
        }
        r.line = 1 + window_->lineEndsBefore(r.offset);
        const size_t lineStart = window_->lineStartBefore(r.offset);
        r.column = r.offset - lineStart - (lineStart == 0 ? bom_ : 0);
        return r;
    }

private:
    [[noreturn]] static void leave() { throw LeftToValidatingParse{}; }

    size_t offsetOf(const char* p) const { return window_ ? window_->offsetOf(p) : static_cast<size_t>(p - origin_); }

    // Tops the window up; false when nothing more comes.
    bool more() { return window_ && window_->more(keep_, at_, end_); }

    bool ensure(size_t n) {
        while (static_cast<size_t>(end_ - at_) < n)
            if (!more()) return false;
        return true;
    }

    void skipSpace() {
        for (;;) {
            while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
            if (at_ < end_ || !more()) return;
        }
    }

    void expectWord(std::string_view word) {
        if (!ensure(word.size()) || std::memcmp(at_, word.data(), word.size()) != 0) leave();
        at_ += word.size();
    }

    // A string or a number begins here: the text from here on is what the validating parse
    // would read again, in the places the lists and maps around stand in now.
    void markReset() {
        resetOffset_ = offsetOf(at_);
        resetDepth_ = phases_.size();
        if (resetDepth_) resetPhase_ = phases_.back();
        ++generation_;
        lowWater_ = resetDepth_;
        keep_ = resetDepth_ ? resetOffset_ : 0;
    }

    void save(size_t i, Phase phase) {
        if (saved_.size() <= i) saved_.resize(i + 1);
        if (saved_[i].first != generation_) saved_[i] = {generation_, phase};
    }

    // A list or map ends. When it was open at the last string or number, where it stood then,
    // and where the one around it stood, are kept before they change.
    void closeFrame() {
        const size_t j = phases_.size() - 1;
        if (j < lowWater_) {
            save(j, j + 1 == resetDepth_ ? resetPhase_ : phases_[j]);
            if (j > 0) save(j - 1, phases_[j - 1]);
            lowWater_ = j;
        }
        phases_.pop_back();
    }

    void read(Value& out, int depth) {
        if (!ensure(1)) leave();
        switch (*at_) {
            case '{':
                readObject(out, depth + 1);
                return;
            case '[':
                readArray(out, depth + 1);
                return;
            case '"': {
                std::string text;
                readString(text);
                out = std::move(text);
                return;
            }
            case 't':
                expectWord("true");
                out = true;
                return;
            case 'f':
                expectWord("false");
                out = false;
                return;
            case 'n':
                expectWord("null");
                out = nullptr;
                return;
            default:
                readNumber(out);
        }
    }

    void readObject(Value& out, int depth) {
        if (depth > kMaxValueDepth) leave();
        ++at_;  // '{'
        phases_.push_back(Phase::ObjectStart);
        const size_t mark = builder_.memberMark();
        skipSpace();
        if (at_ < end_ && *at_ == '}') {
            ++at_;
            closeFrame();
            out = Value::object();
            return;
        }
        // The validating parse takes a list or map at the last level only when it is empty.
        if (depth == kMaxValueDepth) leave();
        for (;;) {
            if (at_ >= end_ || *at_ != '"') leave();
            std::string name;
            readString(name);
            phases_.back() = Phase::ObjectAfterName;
            skipSpace();
            if (at_ >= end_ || *at_ != ':') leave();
            ++at_;
            phases_.back() = Phase::ObjectAfterColon;
            skipSpace();
            Value value;
            read(value, depth);
            builder_.addMember(std::move(name), std::move(value));
            phases_.back() = Phase::ObjectAfterValue;
            skipSpace();
            if (at_ >= end_) leave();
            if (*at_ == '}') break;
            if (*at_ != ',') leave();
            ++at_;
            phases_.back() = Phase::ObjectAfterComma;
            skipSpace();
        }
        ++at_;
        closeFrame();
        out = builder_.takeObject(mark);
    }

    void readArray(Value& out, int depth) {
        if (depth > kMaxValueDepth) leave();
        ++at_;  // '['
        phases_.push_back(Phase::ArrayStart);
        const size_t mark = builder_.itemMark();
        skipSpace();
        if (at_ < end_ && *at_ == ']') {
            ++at_;
            closeFrame();
            out = Value::array();
            return;
        }
        // The validating parse takes a list or map at the last level only when it is empty.
        if (depth == kMaxValueDepth) leave();
        for (;;) {
            Value item;
            read(item, depth);
            // A whole text tells how much can still come; a window on an arriving one does not.
            builder_.addItem(std::move(item), window_ ? 0 : static_cast<size_t>(end_ - at_));
            phases_.back() = Phase::ArrayAfterItem;
            skipSpace();
            if (at_ >= end_) leave();
            if (*at_ == ']') break;
            if (*at_ != ',') leave();
            ++at_;
            phases_.back() = Phase::ArrayAfterComma;
            skipSpace();
        }
        ++at_;
        closeFrame();
        out = builder_.takeArray(mark);
    }

    // Standing on the opening quote: the string's text, escapes resolved, into `out`, which is
    // made at the text's size.
    void readString(std::string& out) {
        markReset();
        ++at_;
        const char* stop = endOfPlainRun(at_, end_);
        if (stop < end_ && *stop == '"') {  // no escape: one copy
            out = std::string(at_, stop);
            at_ = stop + 1;
            return;
        }
        for (;;) {
            out.append(at_, stop);
            at_ = stop;
            if (stop == end_) {
                if (!more()) leave();  // unterminated
            } else {
                if (*stop != '\\') leave();  // a raw control character
                ++at_;
                readEscape(out);
            }
            stop = endOfPlainRun(at_, end_);
            if (stop < end_ && *stop == '"') {
                out.append(at_, stop);
                at_ = stop + 1;
                if (out.capacity() > out.size() + out.size() / 8) out.shrink_to_fit();
                return;
            }
        }
    }

    uint32_t readHex4() {
        if (!ensure(4)) leave();
        uint32_t code = 0;
        const auto [end, error] = std::from_chars(at_, at_ + 4, code, 16);
        if (error != std::errc() || end != at_ + 4) leave();
        at_ += 4;
        return code;
    }

    // Standing after a backslash.
    void readEscape(std::string& out) {
        if (!ensure(1)) leave();
        const char c = *at_++;
        switch (c) {
            case '"': out += '"'; return;
            case '\\': out += '\\'; return;
            case '/': out += '/'; return;
            case 'b': out += '\b'; return;
            case 'f': out += '\f'; return;
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case 'u': break;
            default: leave();
        }
        uint32_t code = readHex4();
        if (code >= 0xDC00 && code <= 0xDFFF) leave();  // a low surrogate alone
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (!ensure(2) || at_[0] != '\\' || at_[1] != 'u') leave();
            at_ += 2;
            const uint32_t low = readHex4();
            if (low < 0xDC00 || low > 0xDFFF) leave();
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void readNumber(Value& out) {
        if (*at_ != '-' && !isDigit(*at_)) leave();
        markReset();
        // The whole token at hand, however the answer arrived.
        size_t length = 0;
        for (;;) {
            while (at_ + length < end_ && isNumberByte(at_[length])) ++length;
            if (at_ + length < end_ || !more()) break;
        }
        const char* const tokenEnd = at_ + length;
        const char* start = at_;
        const bool negative = *at_ == '-';
        if (negative) ++at_;
        const char* digits = at_;
        if (at_ < tokenEnd && *at_ == '0') ++at_;
        else if (at_ < tokenEnd && *at_ >= '1' && *at_ <= '9')
            while (at_ < tokenEnd && isDigit(*at_)) ++at_;
        else leave();
        const char* digitsEnd = at_;
        bool isFloat = false;
        if (at_ < tokenEnd && *at_ == '.') {
            isFloat = true;
            ++at_;
            if (at_ >= tokenEnd || !isDigit(*at_)) leave();
            while (at_ < tokenEnd && isDigit(*at_)) ++at_;
        }
        if (at_ < tokenEnd && (*at_ == 'e' || *at_ == 'E')) {
            isFloat = true;
            ++at_;
            if (at_ < tokenEnd && (*at_ == '+' || *at_ == '-')) ++at_;
            if (at_ >= tokenEnd || !isDigit(*at_)) leave();
            while (at_ < tokenEnd && isDigit(*at_)) ++at_;
        }
        if (!isFloat) {
            uint64_t magnitude = 0;
            const auto [end, error] = std::from_chars(digits, digitsEnd, magnitude);
            if (error == std::errc() && end == digitsEnd) {
                // Every integer that is not negative is kept unsigned, as the value type's reader does.
                if (!negative || magnitude == 0) {
                    out = magnitude;
                    return;
                }
                if (magnitude <= uint64_t(std::numeric_limits<int64_t>::max())) {
                    out = -static_cast<int64_t>(magnitude);
                    return;
                }
                if (magnitude == uint64_t(std::numeric_limits<int64_t>::max()) + 1) {
                    out = std::numeric_limits<int64_t>::min();
                    return;
                }
            }
            // Beyond 64 bits: a float, as the value type's reader makes it.
            bigInteger_ = true;
        }
        double number = 0;
        const auto [end, error] = std::from_chars(start, at_, number);
        if (end != at_) leave();
        if (error == std::errc::result_out_of_range) {
            // Too small for a double is zero, as the validating parse reads it; too large is
            // the validating parse's to refuse.
            if (!tinyNumber(start, at_)) leave();
            number = negative ? -0.0 : 0.0;
        } else if (error != std::errc() || !std::isfinite(number)) {
            leave();
        }
        out = number;
    }

    AnswerWindow* window_ = nullptr;
    const char* at_;
    const char* end_;
    const char* origin_ = nullptr;  // the whole text's start, when not reading a window
    size_t bom_ = 0;
    AnswerBuilder builder_;
    // Where the reader stands in each open list and map, the outermost first.
    std::vector<Phase> phases_;
    // The last string or number begun: where, how many lists and maps were open, where the
    // innermost stood; the fewest open since; for those closed (or changed) since, where they
    // stood then, marked with the string's generation.
    size_t resetOffset_ = 0;
    size_t resetDepth_ = 0;
    Phase resetPhase_ = Phase::ArrayStart;
    uint32_t generation_ = 0;
    size_t lowWater_ = 0;
    std::vector<std::pair<uint32_t, Phase>> saved_;
    size_t keep_ = 0;  // the first place of the window still needed
    bool bigInteger_ = false;
};

void build(simdjson::dom::element element, Value& out, AnswerBuilder& builder) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::OBJECT: {
            const size_t mark = builder.memberMark();
            const auto object = element.get_object().value_unsafe();
            for (auto field : object) {
                Value value;
                build(field.value, value, builder);
                builder.addMember(std::string(field.key), std::move(value));
            }
            out = builder.takeObject(mark);
            return;
        }
        case element_type::ARRAY: {
            const size_t mark = builder.itemMark();
            const auto array = element.get_array().value_unsafe();
            for (auto item : array) {
                Value value;
                build(item, value, builder);
                builder.addItem(std::move(value));
            }
            out = builder.takeArray(mark);
            return;
        }
        case element_type::STRING:
            out = std::string(element.get_string().value_unsafe());
            return;
        case element_type::INT64: {
            // The value type's reader keeps every integer that is not negative unsigned.
            const int64_t n = element.get_int64().value_unsafe();
            if (n >= 0) out = static_cast<uint64_t>(n);
            else out = n;
            return;
        }
        case element_type::UINT64:
            out = element.get_uint64().value_unsafe();
            return;
        case element_type::DOUBLE:
            out = element.get_double().value_unsafe();
            return;
        case element_type::BOOL:
            out = element.get_bool().value_unsafe();
            return;
        case element_type::NULL_VALUE:
            out = nullptr;
            return;
    }
}

// How the places of a text that the validating parse reads after a made-up prefix map onto the
// whole text: the prefix's length, and the line and column where the text after it stood.
struct Shift {
    size_t prefixLength = 0;
    size_t line = 1;
    size_t column = 0;
};

// The value type's reader names a fault by its line and column: those of the whole text.
std::string shifted(std::string text, const Shift* shift) {
    if (!shift) return text;
    const auto at = text.find("at line ");
    if (at == std::string::npos) return text;
    size_t line = 0, column = 0;
    const char* p = text.data() + at + 8;
    const char* end = text.data() + text.size();
    auto [afterLine, e1] = std::from_chars(p, end, line);
    if (e1 != std::errc() || std::string_view(afterLine, std::min<size_t>(9, end - afterLine)) != ", column ") return text;
    auto [afterColumn, e2] = std::from_chars(afterLine + 9, end, column);
    if (e2 != std::errc()) return text;
    if (line == 1) {
        // Column 0 on the first line: the reader stepped back over a line end it had read, and
        // says so in the whole text too.
        if (column != 0) column = shift->column + (column - std::min(column, shift->prefixLength));
        line = shift->line;
    } else {
        line += shift->line - 1;
    }
    return text.substr(0, at) + "at line " + std::to_string(line) + ", column " + std::to_string(column) +
           text.substr(static_cast<size_t>(afterColumn - text.data()));
}

// The value type's own reader, for what the fast parser does not take: integers beyond 64
// bits (read as floats) and floats beyond range (refused). Bounded by the same depth.
Value decodeSlowly(std::string_view body, const Shift* shift = nullptr) {
    const Value::parser_callback_t bounded = [](int depth, Value::parse_event_t, Value&) {
        if (depth > kMaxValueDepth) fail(JsonAnswerProblem::TooDeep, tooDeepText());
        return true;
    };
    try {
        return Value::parse(body.begin(), body.end(), bounded);
    } catch (const nlohmann::json::out_of_range& e) {
        fail(JsonAnswerProblem::NumberRange, "a number is out of range");
    } catch (const nlohmann::json::exception& e) {
        fail(JsonAnswerProblem::NotJson, shifted(e.what(), shift));
    }
}

// Whether the text opens a list or map whose end is not the text's last token: the fast parser
// refuses such a text before it reads any value.
bool rootLeftOpen(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    size_t first = 0, last = text.size();
    while (first < last && isSpace(text[first])) ++first;
    while (last > first && isSpace(text[last - 1])) --last;
    if (first == last || (text[first] != '{' && text[first] != '[')) return false;
    return text[last - 1] != (text[first] == '{' ? '}' : ']');
}

// The validating parse. `numberTrouble`: the text stands for a longer one whose dropped start
// held a number the fast parser does not take, which the value type's reader then reads whole:
// only a fault that the fast parser finds in the whole text before it reads a value (bytes that
// are not UTF-8, an unescaped or unclosed string, a first list or map left open) is named as the
// fast parser names it.
Value validated(std::string& body, const Shift* shift, bool numberTrouble) {
    // No byte of JSON text is NUL (one in a text is escaped); the fast parser would stop at one
    // and take what follows for nothing.
    if (std::memchr(body.data(), '\0', body.size()))
        fail(JsonAnswerProblem::NotJson, "the answer holds a NUL byte");
    // A byte-order mark before the text is read past, as a JSON reader of bytes does.
    if (body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    if (body.capacity() < body.size() + simdjson::SIMDJSON_PADDING) body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
    thread_local simdjson::dom::parser reused;
    std::unique_ptr<simdjson::dom::parser> own;
    simdjson::dom::parser* parser = &reused;
    if (body.size() > kReusedParserBytes) {
        own = std::make_unique<simdjson::dom::parser>();
        parser = own.get();
    }
    if (parser->capacity() < body.size() || parser->max_depth() != size_t(kMaxValueDepth)) {
        if (parser->allocate(std::max(body.size(), parser->capacity()), kMaxValueDepth) != simdjson::SUCCESS)
            throw std::bad_alloc();
    }
    simdjson::dom::element root;
    const auto error = parser->parse(body.data(), body.size(), false).get(root);
    if (numberTrouble && error != simdjson::UTF8_ERROR && error != simdjson::UNESCAPED_CHARS &&
        error != simdjson::UNCLOSED_STRING && error != simdjson::MEMALLOC &&
        !(error == simdjson::TAPE_ERROR && rootLeftOpen(body)))
        return decodeSlowly(body, shift);
    switch (error) {
        case simdjson::SUCCESS: {
            Value value;
            AnswerBuilder builder;
            build(root, value, builder);
            return value;
        }
        case simdjson::NUMBER_ERROR:
        case simdjson::NUMBER_OUT_OF_RANGE:
            return decodeSlowly(body, shift);
        case simdjson::UTF8_ERROR:
            fail(JsonAnswerProblem::NotUtf8, "the answer is not valid UTF-8 text");
        case simdjson::DEPTH_ERROR:
            fail(JsonAnswerProblem::TooDeep, tooDeepText());
        case simdjson::EMPTY:
            fail(JsonAnswerProblem::NotJson, "the answer is empty");
        case simdjson::MEMALLOC:
            throw std::bad_alloc();
        default:
            fail(JsonAnswerProblem::NotJson, simdjson::error_message(error));
    }
}

}  // namespace

Value readJsonAnswerValidated(std::string& body) { return validated(body, nullptr, false); }

std::optional<Value> readJsonAnswerDirectly(std::string_view text) {
    if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
    try {
        return DirectJsonReader(text).document();
    } catch (const LeftToValidatingParse&) {
        return std::nullopt;
    }
}

Value decodeJsonAnswer(std::string& body) {
    std::string_view text = body;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    if (auto value = readJsonAnswerDirectly(text)) return std::move(*value);
    return readJsonAnswerValidated(body);
}

Value decodeJsonAnswer(BodyStream& body) {
    AnswerWindow window(body);
    DirectJsonReader reader(window);
    try {
        return reader.document();
    } catch (const LeftToValidatingParse&) {
    }
    // The validating parse reads the rest of the answer after a prefix that puts it where the
    // direct reader stood at the last string or number: it names the fault as in the whole text.
    const auto resume = reader.resume();
    std::string text = window.rest(resume.offset);
    if (resume.offset == 0 && resume.prefix.empty()) return readJsonAnswerValidated(text);
    text.insert(0, resume.prefix);
    const Shift shift{resume.prefix.size(), resume.line, resume.column};
    validated(text, &shift, resume.bigInteger);
    // The direct reader reads every text the validating parse makes a value of.
    fail(JsonAnswerProblem::NotJson, "the answer was read in part only");
}

}  // namespace tabulo::rpc::json_rpc
