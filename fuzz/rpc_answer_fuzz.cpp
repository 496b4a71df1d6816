// Feeds arbitrary bytes to the answer decoders of both transports; the first byte chooses the
// decoder (odd: JSON-RPC, even: XML-RPC), the rest is the answer body. Anything but a value or
// the decoder's own typed error is a fault (a crash, a sanitizer report, another exception).
// A JSON answer is also checked against the value type's own reader: the same value where
// that reader takes the text within the depth limit, and a refusal where it refuses it (but
// for a NUL byte, at which that reader stops reading); and what the direct reader takes must
// be what the validating parse makes of it. Likewise an XML-RPC answer the direct reader takes
// must be what the pull reader makes of it. Either answer read as it arrives, in pieces of a
// size the last byte chooses, must make the same value or the same error text as read whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "piece_stream.h"
#include "tabulo/rpc/json_rpc/json_answer.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/rpc/value_depth.h"
#include "tabulo/rpc/xml_rpc/xml_answer.h"

namespace {

using common::Value;
using tabulo::rpc::kMaxValueDepth;

using larkspan_testing::PieceStream;

size_t pieceOf(const std::string& body) { return body.empty() ? 1 : 1 + static_cast<unsigned char>(body.back()) % 37; }

template <typename Decode>
std::string outcomeOf(Decode&& decode) {
    try {
        return decode();
    } catch (const tabulo::rpc::json_rpc::JsonAnswerError& e) {
        return std::to_string(static_cast<int>(e.problem())) + e.what();
    } catch (const tabulo::rpc::ResponseError& e) {
        return e.what();
    }
}

// The value type's reader, bounded by the same depth; none where it refuses the text.
bool readsAlike(const std::string& text, Value& out) {
    bool tooDeep = false;
    const Value::parser_callback_t bounded = [&](int depth, Value::parse_event_t, Value&) {
        if (depth > kMaxValueDepth) tooDeep = true;
        return !tooDeep;
    };
    try {
        out = Value::parse(text, bounded);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return !tooDeep;
}

void fuzzJson(const std::string& body) {
    {
        const std::string whole = outcomeOf([&] {
            std::string copy = body;
            return tabulo::rpc::json_rpc::decodeJsonAnswer(copy).dump();
        });
        PieceStream stream(body, pieceOf(body));
        if (outcomeOf([&] { return tabulo::rpc::json_rpc::decodeJsonAnswer(stream).dump(); }) != whole) __builtin_trap();
    }
    if (const auto direct = tabulo::rpc::json_rpc::readJsonAnswerDirectly(body)) {
        std::string copy = body;
        try {
            if (tabulo::rpc::json_rpc::readJsonAnswerValidated(copy).dump() != direct->dump()) __builtin_trap();
        } catch (const tabulo::rpc::json_rpc::JsonAnswerError&) {
            __builtin_trap();  // the direct reader took what the validating parse refuses
        }
    }
    std::string text = body;
    Value decoded;
    try {
        decoded = tabulo::rpc::json_rpc::decodeJsonAnswer(text);
    } catch (const tabulo::rpc::json_rpc::JsonAnswerError& e) {
        // The value type's reader stops at a NUL byte and takes what stood before it; the
        // decoder refuses such a text.
        Value other;
        if (e.problem() != tabulo::rpc::json_rpc::JsonAnswerProblem::TooDeep &&
            body.find('\0') == std::string::npos && readsAlike(body, other))
            __builtin_trap();  // refused what the value type's reader takes
        return;
    }
    Value other;
    if (!readsAlike(body, other) || other.dump() != decoded.dump()) __builtin_trap();
}

void fuzzXml(const std::string& body) {
    {
        auto dumped = [](const tabulo::rpc::xml_rpc::XmlRpcAnswer& a) { return (a.fault ? "F" : "V") + a.value.dump(); };
        const std::string whole = outcomeOf([&] { return dumped(tabulo::rpc::xml_rpc::decodeXmlRpcAnswer(body)); });
        PieceStream stream(body, pieceOf(body));
        if (outcomeOf([&] { return dumped(tabulo::rpc::xml_rpc::decodeXmlRpcAnswer(stream)); }) != whole) __builtin_trap();
    }
    if (const auto direct = tabulo::rpc::xml_rpc::readXmlRpcAnswerDirectly(body)) {
        try {
            const auto checked = tabulo::rpc::xml_rpc::readXmlRpcAnswerChecked(body);
            if (checked.fault != direct->fault || checked.value.dump() != direct->value.dump()) __builtin_trap();
        } catch (const tabulo::rpc::ResponseError&) {
            __builtin_trap();  // the direct reader took what the pull reader refuses
        }
    }
    try {
        const auto answer = tabulo::rpc::xml_rpc::decodeXmlRpcAnswer(body);
        (void)answer.value.dump();
    } catch (const tabulo::rpc::ResponseError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) fuzzJson(body);
    else fuzzXml(body);
    return 0;
}
