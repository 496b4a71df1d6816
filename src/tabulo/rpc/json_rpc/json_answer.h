#pragma once
// Decodes the JSON text of an answer straight into the value, as fast as the bytes come. A
// direct reader builds the value in one pass over the bytes (each text copied once into a
// string of its own size, each map and list made at its final size), while they arrive: it
// keeps no more of the text than the token it is on. It reads every answer the validating
// parse (simdjson, then the value type's reader for numbers) makes a value of, and makes the
// same value; what it does not take on (malformed text, floats beyond range, lone surrogates,
// nesting beyond the limit of answers) goes to the validating parse, which names the fault.
// Either way the value is the one the JSON reader of the value type would make (numbers, key
// order and duplicate keys alike), and a fault is named as the validating parse names it in the
// whole text.
#include <optional>
#include <string>
#include <string_view>

#include "common/value.h"

namespace tabulo::rpc {
class BodyStream;
}

namespace tabulo::rpc::json_rpc {

// Why an answer could not be decoded.
enum class JsonAnswerProblem {
    NotJson,      // the text breaks JSON's grammar
    NotUtf8,      // the bytes are not UTF-8 text
    TooDeep,      // lists and maps nest deeper than the limit
    NumberRange,  // a number is out of the range of a float
};

class JsonAnswerError : public std::runtime_error {
public:
    JsonAnswerError(JsonAnswerProblem problem, const std::string& text)
        : std::runtime_error(text), problem_(problem) {}
    JsonAnswerProblem problem() const { return problem_; }

private:
    JsonAnswerProblem problem_;
};

// The value `body` holds. `body` may grow its capacity (the parser reads a few bytes past the
// end), never its content. Throws JsonAnswerError.
common::Value decodeJsonAnswer(std::string& body);

// The same of a body read as it arrives: the same value, or the same error (text and all), as
// of the whole body. Only where the direct reader stops short is the rest of the body held, from
// the last string or number before the fault on. Throws JsonAnswerError, and SocketError for a
// failed exchange.
common::Value decodeJsonAnswer(BodyStream& body);

// The two routes of decodeJsonAnswer on their own. The direct reader answers none for a text it
// leaves to the validating parse; the validating parse throws JsonAnswerError.
std::optional<common::Value> readJsonAnswerDirectly(std::string_view text);
common::Value readJsonAnswerValidated(std::string& body);

}  // namespace tabulo::rpc::json_rpc
