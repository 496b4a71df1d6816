#include "tabulo/rpc/json_rpc/json_answer.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/pycompat.h"
#include "common/utf8.h"
#include "common/value_builder.h"
#include "tabulo/rpc/value_depth.h"

namespace tabulo::rpc::json_rpc {

using common::Value;

namespace json_answer_detail {

using AnswerBuilder = common::ValueBuilder;
using common::appendUtf8;

// Answers up to this size reuse the thread's parser and its buffers (a list page of thousands
// of records among them); larger ones get a parser of their own, released with the answer.
constexpr size_t kReusedParserBytes = size_t(16) << 20;
// The direct reader leaves deeper texts to the validating parse, which knows the exact limit.
constexpr int kDirectDepth = kMaxValueDepth / 2;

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

// One pass over UTF-8 text already checked to be UTF-8, building the value as it goes. It
// takes only text that is JSON, and makes of it what the validating parse makes.
class DirectJsonReader {
public:
    explicit DirectJsonReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    Value document() {
        skipSpace();
        Value value;
        read(value, 0);
        skipSpace();
        if (at_ != end_) leave();
        return value;
    }

private:
    [[noreturn]] static void leave() { throw LeftToValidatingParse{}; }

    void skipSpace() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }

    void expectWord(std::string_view word) {
        if (static_cast<size_t>(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0) leave();
        at_ += word.size();
    }

    void read(Value& out, int depth) {
        if (at_ >= end_) leave();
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
        if (depth > kDirectDepth) leave();
        ++at_;  // '{'
        const size_t mark = builder_.memberMark();
        skipSpace();
        if (at_ < end_ && *at_ == '}') {
            ++at_;
            out = Value::object();
            return;
        }
        for (;;) {
            if (at_ >= end_ || *at_ != '"') leave();
            std::string name;
            readString(name);
            skipSpace();
            if (at_ >= end_ || *at_ != ':') leave();
            ++at_;
            skipSpace();
            Value value;
            read(value, depth);
            builder_.addMember(std::move(name), std::move(value));
            skipSpace();
            if (at_ >= end_) leave();
            if (*at_ == '}') break;
            if (*at_ != ',') leave();
            ++at_;
            skipSpace();
        }
        ++at_;
        out = builder_.takeObject(mark);
    }

    void readArray(Value& out, int depth) {
        if (depth > kDirectDepth) leave();
        ++at_;  // '['
        const size_t mark = builder_.itemMark();
        skipSpace();
        if (at_ < end_ && *at_ == ']') {
            ++at_;
            out = Value::array();
            return;
        }
        for (;;) {
            Value item;
            read(item, depth);
            builder_.addItem(std::move(item));
            skipSpace();
            if (at_ >= end_) leave();
            if (*at_ == ']') break;
            if (*at_ != ',') leave();
            ++at_;
            skipSpace();
        }
        ++at_;
        out = builder_.takeArray(mark);
    }

    // Standing on the opening quote: the string's text, escapes resolved, into `out`.
    void readString(std::string& out) {
        ++at_;
        const char* run = at_;
        const char* stop = endOfPlainRun(run, end_);
        if (stop < end_ && *stop == '"') {  // no escape: one copy
            out.assign(run, stop);
            at_ = stop + 1;
            return;
        }
        for (;;) {
            out.append(run, stop);
            if (stop >= end_ || *stop != '\\') leave();  // unterminated, or a raw control character
            at_ = stop + 1;
            readEscape(out);
            run = at_;
            stop = endOfPlainRun(run, end_);
            if (stop < end_ && *stop == '"') {
                out.append(run, stop);
                at_ = stop + 1;
                return;
            }
        }
    }

    uint32_t readHex4() {
        if (end_ - at_ < 4) leave();
        uint32_t code = 0;
        const auto [end, error] = std::from_chars(at_, at_ + 4, code, 16);
        if (error != std::errc() || end != at_ + 4) leave();
        at_ += 4;
        return code;
    }

    // Standing after a backslash.
    void readEscape(std::string& out) {
        if (at_ >= end_) leave();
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
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') leave();
            at_ += 2;
            const uint32_t low = readHex4();
            if (low < 0xDC00 || low > 0xDFFF) leave();
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void readNumber(Value& out) {
        const char* start = at_;
        const bool negative = *at_ == '-';
        if (negative) ++at_;
        const char* digits = at_;
        if (at_ < end_ && *at_ == '0') ++at_;
        else if (at_ < end_ && *at_ >= '1' && *at_ <= '9')
            while (at_ < end_ && isDigit(*at_)) ++at_;
        else leave();
        const char* digitsEnd = at_;
        bool isFloat = false;
        if (at_ < end_ && *at_ == '.') {
            isFloat = true;
            ++at_;
            if (at_ >= end_ || !isDigit(*at_)) leave();
            while (at_ < end_ && isDigit(*at_)) ++at_;
        }
        if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
            isFloat = true;
            ++at_;
            if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (at_ >= end_ || !isDigit(*at_)) leave();
            while (at_ < end_ && isDigit(*at_)) ++at_;
        }
        if (isFloat) {
            double number = 0;
            const auto [end, error] = std::from_chars(start, at_, number);
            // Out of range (either way) is left to the validating parse, which knows what the
            // value type's reader makes of it.
            if (error != std::errc() || end != at_ || !std::isfinite(number)) leave();
            out = number;
            return;
        }
        uint64_t magnitude = 0;
        const auto [end, error] = std::from_chars(digits, digitsEnd, magnitude);
        if (error != std::errc() || end != digitsEnd) leave();  // beyond 64 bits
        // Every integer that is not negative is kept unsigned, as the value type's reader does.
        if (!negative || magnitude == 0) out = magnitude;
        else if (magnitude <= uint64_t(std::numeric_limits<int64_t>::max())) out = -static_cast<int64_t>(magnitude);
        else if (magnitude == uint64_t(std::numeric_limits<int64_t>::max()) + 1) out = std::numeric_limits<int64_t>::min();
        else leave();
    }

    const char* at_;
    const char* end_;
    AnswerBuilder builder_;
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

// The value type's own reader, for what the fast parser does not take: integers beyond 64
// bits (read as floats) and floats beyond range (refused). Bounded by the same depth.
Value decodeSlowly(std::string_view body) {
    const Value::parser_callback_t bounded = [](int depth, Value::parse_event_t, Value&) {
        if (depth > kMaxValueDepth) fail(JsonAnswerProblem::TooDeep, tooDeepText());
        return true;
    };
    try {
        return Value::parse(body.begin(), body.end(), bounded);
    } catch (const nlohmann::json::out_of_range& e) {
        fail(JsonAnswerProblem::NumberRange, "a number is out of range");
    } catch (const nlohmann::json::exception& e) {
        fail(JsonAnswerProblem::NotJson, e.what());
    }
}

}  // namespace json_answer_detail

Value readJsonAnswerValidated(std::string& body) {
    using namespace json_answer_detail;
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
    switch (error) {
        case simdjson::SUCCESS: {
            Value value;
            AnswerBuilder builder;
            build(root, value, builder);
            return value;
        }
        case simdjson::NUMBER_ERROR:
        case simdjson::NUMBER_OUT_OF_RANGE:
            return decodeSlowly(body);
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

std::optional<Value> readJsonAnswerDirectly(std::string_view text) {
    if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
    try {
        return json_answer_detail::DirectJsonReader(text).document();
    } catch (const json_answer_detail::LeftToValidatingParse&) {
        return std::nullopt;
    }
}

Value decodeJsonAnswer(std::string& body) {
    std::string_view text = body;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    if (auto value = readJsonAnswerDirectly(text)) return std::move(*value);
    return readJsonAnswerValidated(body);
}

}  // namespace tabulo::rpc::json_rpc
