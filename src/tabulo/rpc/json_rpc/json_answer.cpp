#include "tabulo/rpc/json_rpc/json_answer.h"

#include <simdjson.h>

#include <cstring>
#include <memory>
#include <unordered_map>

#include "tabulo/rpc/value_depth.h"

namespace tabulo::rpc::json_rpc {

using common::Value;

namespace json_answer_detail {

// Answers up to this size reuse the thread's parser and its buffers (a list page of thousands
// of records among them); larger ones get a parser of their own, released with the answer.
constexpr size_t kReusedParserBytes = size_t(16) << 20;
// Maps with more keys than this find duplicate keys through a hash index, not by a scan.
constexpr size_t kIndexedMapSize = 16;

[[noreturn]] void fail(JsonAnswerProblem problem, const std::string& text) { throw JsonAnswerError(problem, text); }

std::string tooDeepText() {
    return "lists and maps nest deeper than " + std::to_string(kMaxValueDepth) + " levels";
}

void build(simdjson::dom::element element, Value& out);

void buildObject(simdjson::dom::object object, Value& out) {
    out = Value::object();
    auto& members = out.get_ref<Value::object_t&>();
    // The ordered map's own insertion looks for the key first; the vector below it does not.
    auto& slots = static_cast<std::vector<Value::object_t::value_type>&>(members);
    const size_t count = object.size();
    slots.reserve(count);
    if (count <= kIndexedMapSize) {
        for (auto field : object) {
            const std::string_view key = field.key;
            Value* slot = nullptr;
            for (auto& existing : slots)
                if (existing.first == key) slot = &existing.second;
            // A key given twice keeps its first place and its last value, as the reader of the
            // value type (and Python) do.
            if (!slot) slot = &slots.emplace_back(std::string(key), Value()).second;
            build(field.value, *slot);
        }
        return;
    }
    std::unordered_map<std::string_view, size_t> index;
    index.reserve(count);
    for (auto field : object) {
        const std::string_view key = field.key;
        auto [at, fresh] = index.try_emplace(key, slots.size());
        if (fresh) slots.emplace_back(std::string(key), Value());
        build(field.value, slots[at->second].second);
    }
}

void build(simdjson::dom::element element, Value& out) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::OBJECT:
            buildObject(element.get_object().value_unsafe(), out);
            return;
        case element_type::ARRAY: {
            const auto array = element.get_array().value_unsafe();
            out = Value::array();
            auto& items = out.get_ref<Value::array_t&>();
            items.reserve(array.size());
            for (auto item : array) build(item, items.emplace_back());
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

Value decodeJsonAnswer(std::string& body) {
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
            build(root, value);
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

}  // namespace tabulo::rpc::json_rpc
