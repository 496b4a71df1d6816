// The answer decoders of both transports on their own: the values they make (the same as the
// value type's own JSON reader, kinds and key order kept) and the answers they refuse with a
// typed error (deep nesting, numbers out of range, text that is not UTF-8, entities, bad base64).
#include <gtest/gtest.h>

#include <string>

#include "piece_stream.h"
#include "tabulo/rpc/json_rpc/json_answer.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/rpc/value_depth.h"
#include "tabulo/rpc/xml_rpc/marshal.h"
#include "tabulo/rpc/xml_rpc/xml_answer.h"
#include "tabulo/rpc/xml_rpc/xml_rpc.h"
#include "tabulo/utils_odoo_conn/expr_value.h"

namespace tabulo::rpc {
namespace {

using common::Value;
using json_rpc::decodeJsonAnswer;
using json_rpc::JsonAnswerError;
using json_rpc::JsonAnswerProblem;

// The text is taken by value, so the decoder gets a named string of its own to work on and the
// caller's text stays as it was for later comparisons and messages.
Value decodedJson(std::string text) { return decodeJsonAnswer(text); }

// Repeats open depth times, then middle once, then close depth times: nested(2, "[", "1", "]")
// gives [[1]]. A depth of 0 gives middle alone. The closers are all the same string, so they match
// the openers in any order.
std::string nested(int depth, const std::string& open, const std::string& middle, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += middle;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// Value::parse is the yardstick here: whatever it makes of a text, the decoder has to make too,
// down to duplicate names and the leading byte-order mark.
TEST(JsonAnswer, MakesTheValueTheValueTypesReaderMakes) {
    std::string manyKeys = "{";
    // Forty entries over thirty names: i % 30 comes back to k0 at i = 30, so k0 to k9 are written
    // twice. k0 first gets 0 and ends with 30, but keeps its place at the front.
    for (int i = 0; i < 40; ++i) manyKeys += "\"k" + std::to_string(i % 30) + "\": " + std::to_string(i) + ",";
    // The loop leaves a comma behind, so this member has to follow it for the text to be well
    // formed. Its list puts 0, 0.0 and -0 side by side, which are equal as numbers but need not be
    // of the same kind.
    manyKeys += "\"last\": [null, false, 0, \"\", 0.0, -0, {}, []]}";
    const std::string texts[] = {
        R"({"jsonrpc": "2.0", "id": 1, "result": [{"id": 5, "name": "A\u00e9\ud83d\ude00", "ok": true,
            "ref": false, "qty": 2.5, "neg": -7, "big": 18446744073709551615, "none": null}]})",
        R"({"b": 1, "a": 2, "b": 3})",  // a key given twice: first place, last value
        R"([1e308, -1.5e-300, 123456789012345678901234567890, "\u0000", "tab\there"])",
        manyKeys,
        "  \n 42 \n",
        "\xEF\xBB\xBF{\"b\": 1}",  // a byte-order mark before the text
    };
    // Both comparisons are needed: the first checks that the values are equal, the second that
    // they are also written out alike, which catches a changed kind or key order that equality may
    // let through.
    for (const auto& text : texts) {
        const Value expected = Value::parse(text);
        const Value got = decodedJson(text);
        EXPECT_EQ(got, expected) << text;
        EXPECT_EQ(got.dump(), expected.dump()) << text;  // kinds and key order too
    }
}

// The direct reader takes well-formed answers and makes exactly what the validating parse (and
// the value type's reader) make of them; what it leaves goes to the validating parse whole.
TEST(JsonAnswer, DirectReaderAgreesWithTheValidatingParse) {
    std::string wide = "{";
    // Sixty entries over forty-five names, so f0 to f14 come twice: f0 is first 0 and later 45.
    // The separator left after the last entry is taken up by the member with the empty name, which
    // is a legal key.
    for (int i = 0; i < 60; ++i) wide += "\"f" + std::to_string(i % 45) + "\": " + std::to_string(i) + ", ";
    wide += "\"\": \"empty name\"}";
    // On the limit: a value counts as one level itself. In the last two texts kMaxValueDepth - 1
    // containers surround a number or an empty map, so the innermost value sits exactly at level
    // kMaxValueDepth and is still taken.
    const std::string taken[] = {
        R"({"jsonrpc": "2.0", "id": 1, "result": [{"id": 5, "name": "Bracket", "ok": true, "ref": false,
            "qty": 2.5, "neg": -7, "none": null, "ids": [7, "All / Saleable"], "empty": [], "map": {}}]})",
        R"(["", false, 0, null, 0.0, -0, -0.0, 1E2, 1e-2, 0.1, 1.7976931348623157e308, 5e-324])",
        R"([18446744073709551615, 9223372036854775807, -9223372036854775808, -9223372036854775807])",
        R"(["\u00e9\ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t", "\u0000", "raw é 😀", "abcdefghijklmnopq\nrstuvwxyz0123456789"])",
        R"({"b": 1, "a": 2, "b": {"x": [1]}})",  // a name given twice: first place, last value
        wide,                                  // a wide map with repeated names, through the index
        "\t\r\n [ [ [ ] ] , { } ] \n",
        "\"text\"",
        "true",
        // Beyond 64 bits: a float, as the value type's reader makes it; too small: zero.
        "[18446744073709551616, -9223372036854775809, 1e-400, -1e-400]",
        nested(kMaxValueDepth - 1, "[", "1", "]"),
        nested(kMaxValueDepth - 1, "{\"a\":", "{}", "}"),  // an empty map one level deeper still
    };
    for (const auto& text : taken) {
        SCOPED_TRACE(text.substr(0, 80));
        const auto direct = json_rpc::readJsonAnswerDirectly(text);
        // An assertion that ends the test, not just a recorded failure, because the lines below
        // dereference the optional, and that is undefined when the reader has left the text.
        ASSERT_TRUE(direct.has_value());
        // The validating parse gets a copy, so that text is still unchanged when Value::parse
        // reads it below and three independent results can be compared.
        std::string copy = text;
        const Value validated = json_rpc::readJsonAnswerValidated(copy);
        EXPECT_EQ(direct->dump(), validated.dump());
        EXPECT_EQ(direct->dump(), Value::parse(text).dump());
        EXPECT_EQ(*direct, validated);
    }
    // Texts the direct reader must hand on rather than answer. The explicit length 4 keeps the
    // zero byte after "[1]", which a plain literal would drop. The last two lie one level past the
    // limit: a number inside kMaxValueDepth lists, and kMaxValueDepth + 1 lists with nothing in
    // them.
    const std::string left[] = {
        "[1e999]",
        R"(["\udc00"])",   // a low surrogate alone
        R"(["\ud800x"])",  // a high surrogate alone
        R"(["\x"])",
        "[\"tab\there\"]",  // a raw control character
        "[01]", "[1.]", "[.5]", "[+1]", "[1e]", "[-]", "[tru]", "[nul]",
        "[1,]", "{\"a\" 1}", "{\"a\": 1,}", "{a: 1}", "[1] x", "[1", "\"open", "",
        std::string("[1]\0", 4),
        nested(kMaxValueDepth, "[", "1", "]"),
        nested(kMaxValueDepth + 1, "[", "", "]"),
    };
    for (const auto& text : left) {
        SCOPED_TRACE(text.substr(0, 80));
        // An empty optional is all the direct reader reports; it gives no reason. The typed error
        // for such a text comes from the validating parse, as the next test checks through
        // decodeJsonAnswer.
        EXPECT_FALSE(json_rpc::readJsonAnswerDirectly(text).has_value());
    }
}

// Each text has one expected problem, and where two apply the order matters: 20000 lists around
// 1e999 must be reported as TooDeep and not as NumberRange, so depth is noticed on the way in,
// before the number is reached.
TEST(JsonAnswer, RefusesHostileAnswersWithTypedErrors) {
    // One refused text together with the kind of error that it must raise, so a refusal for the
    // wrong reason fails as well.
    struct Case {
        std::string text;
        JsonAnswerProblem problem;
    };
    const Case cases[] = {
        {R"({"result": 1e999})", JsonAnswerProblem::NumberRange},
        {R"({"result": -1e999})", JsonAnswerProblem::NumberRange},
        {"{\"result\": \"\xff\xfe\"}", JsonAnswerProblem::NotUtf8},
        {nested(20000, "[", "1", "]"), JsonAnswerProblem::TooDeep},
        {nested(20000, "{\"a\":", "1", "}"), JsonAnswerProblem::TooDeep},
        {nested(20000, "[", "1e999", "]"), JsonAnswerProblem::TooDeep},  // the slow reader is bounded too
        {"", JsonAnswerProblem::NotJson},
        {"<html>Bad Gateway</html>", JsonAnswerProblem::NotJson},
        {R"({"result": [1, 2)", JsonAnswerProblem::NotJson},
    };
    for (const auto& c : cases) {
        // The failure line is reached only if decoding returns. It records the failure without
        // leaving the loop, so the other cases still run. An exception of any other type is not
        // caught here and fails the whole test.
        try {
            decodedJson(c.text);
            // Only the first 60 characters go into the message, since the nested texts have 20000
            // openers and would swamp the output.
            ADD_FAILURE() << "decoded: " << c.text.substr(0, 60);
        } catch (const JsonAnswerError& e) {
            EXPECT_EQ(e.problem(), c.problem) << c.text.substr(0, 60) << ": " << e.what();
        }
    }
    // At the limit is still an answer.
    EXPECT_NO_THROW(decodedJson(nested(kMaxValueDepth - 1, "[", "1", "]")));
}

// Wraps one value in a complete response. The argument must bring its own <value> element, because
// nothing here adds it. A refused value comes out as the exception that loadsResponse throws.
Value decodedXml(const std::string& value) {
    return xml_rpc::loadsResponse("<?xml version='1.0'?>\n<methodResponse><params><param>" + value +
                                  "</param></params></methodResponse>");
}

TEST(XmlRpcAnswer, ReadsEveryTypeAndTheTextXmlAllows) {
    // The value element as it is sent, and the Value it must become. The expected side is built
    // from plain C++ values, not by another reader, so these cases pin the results themselves.
    struct Case {
        std::string value;
        Value expected;
    };
    // Some results are easy to get wrong. A raw CR LF pair or a lone CR becomes one newline, while
    // the written reference &#13; stays a CR. The line break inside the base64 is skipped: aGVs
    // gives "hel" and bG8= gives "lo". An 18446744073709551615 needs the unsigned 64-bit kind. In
    // the struct, the value may stand before the name, and the repeated b keeps its first place
    // with its last value, 3.
    const Case cases[] = {
        {"<value><string>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#233;&#x1F600;</string></value>",
         "a <b> & \"c\" 'd' \u00e9\U0001F600"},
        {"<value>plain</value>", "plain"},
        {"<value/>", ""},
        {"<value><string><![CDATA[<raw> & ]]>x<!-- note -->y</string></value>", "<raw> & xy"},
        {"<value><string>one\r\ntwo\rthree&#13;</string></value>", "one\ntwo\nthree\r"},
        {"<value><int> 42 </int></value>", 42},
        {"<value><i8>-9223372036854775808</i8></value>", INT64_MIN},
        {"<value><ex:i8 xmlns:ex='http://ws.apache.org/xmlrpc/namespaces/extensions'>18446744073709551615</ex:i8></value>",
         UINT64_MAX},
        {"<value><boolean>0</boolean></value>", false},
        {"<value><double>-2.5</double></value>", -2.5},
        {"<value><nil/></value>", nullptr},
        {"<value><ex:nil></ex:nil></value>", nullptr},
        {"<value><dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value>", "20240102T03:04:05"},
        {"<value><base64>aGVs\nbG8=</base64></value>", Value::binary({'h', 'e', 'l', 'l', 'o'})},
        {"<value><array><data/></array></value>", Value::array()},
        {"<value><array><data><value><int>1</int></value><value>x</value></data></array></value>",
         Value::array({1, "x"})},
        {"<value><struct><member><name>b</name><value><int>1</int></value></member>"
         "<member><name>a</name><value><int>2</int></value></member>"
         "<member><value><int>3</int></value><name>b</name></member></struct></value>",
         Value::parse(R"({"b": 3, "a": 2})")},
    };
    // As with the JSON answers, equality is backed up by the written form, so that 42 read as a
    // float or members in another order would show.
    for (const auto& c : cases) {
        const Value got = decodedXml(c.value);
        EXPECT_EQ(got, c.expected) << c.value;
        EXPECT_EQ(got.dump(), c.expected.dump()) << c.value;
    }
    // A fault is a well-formed response, yet loadsResponse does not return it: it throws
    // XmlRpcFault carrying the code and the text. The faultString here has no type element, so its
    // bare text must be read as a string.
    try {
        xml_rpc::loadsResponse(
            "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>2</int></value></member>"
            "<member><name>faultString</name><value>Boom</value></member></struct></value></fault></methodResponse>");
        ADD_FAILURE() << "a fault was read as an answer";
    } catch (const xml_rpc::XmlRpcFault& fault) {
        EXPECT_EQ(fault.faultCode(), 2);
        EXPECT_EQ(fault.faultString(), "Boom");
    }
}

// Leniency would give a wrong value without any sign here: an entity dropped, 12x read as 12, or
// base64 cut short. Each case therefore demands an error, and one that names the actual cause.
TEST(XmlRpcAnswer, RefusesWhatItWouldOtherwiseReadPastOrMisread) {
    // A whole response body, since some faults lie outside the value, and a piece of the message
    // that its error must contain.
    struct Case {
        std::string body;
        std::string says;
    };
    const std::string head = "<methodResponse><params><param>";
    const std::string tail = "</param></params></methodResponse>";
    // The three base64 cases break different rules: aGVsbG8 has 7 characters, so its last group of
    // four lacks padding; the second has a $ outside the alphabet; the third goes on after the =
    // that ends the data. The document type declaration has to be refused as such, before the
    // entity it declares is ever met in the text. The words inf and nan are refused like the
    // overflowing 1e999.
    const Case cases[] = {
        {head + "<value><string>a&xxe;b</string></value>" + tail, "&xxe;"},
        {"<?xml version='1.0'?><!DOCTYPE r [<!ENTITY xxe SYSTEM 'file:///etc/passwd'>]>" + head +
             "<value><string>a&xxe;b</string></value>" + tail,
         "document type declaration"},
        {head + "<value><base64>aGVsbG8</base64></value>" + tail, "base64"},
        {head + "<value><base64>a$GVsbG8=</base64></value>" + tail, "base64"},
        {head + "<value><base64>aGVsbG8=aGVs</base64></value>" + tail, "base64"},
        {head + nested(5000, "<value><array><data>", "<value>1</value>", "</data></array></value>") + tail,
         "deeper than"},
        {head + nested(5000, "<value><struct><member><name>a</name>", "<value>1</value>", "</member></struct></value>") +
             tail,
         "deeper than"},
        {head + "<value><string>a</int></value>" + tail, "unexpected </int>"},
        {head + "<value><string>\xff</string></value>" + tail, "not valid UTF-8"},
        {head + "<value><int>12x</int></value>" + tail, "bad integer"},
        {head + "<value><int>99999999999999999999999</int></value>" + tail, "bad integer"},
        // As JSON answers: no value holds an infinite or undefined number.
        {head + "<value><double>1e999</double></value>" + tail, "out of range"},
        {head + "<value><double>-1e999</double></value>" + tail, "out of range"},
        {head + "<value><array><data><value><double>inf</double></value></data></array></value>" + tail,
         "out of range"},
        {head + "<value><double> nan </double></value>" + tail, "out of range"},
        {head + "<value><string>&#0;</string></value>" + tail, "character reference"},
        {head + "<value><date>x</date></value>" + tail, "unknown type"},
        {head + "<value><string>open", "unexpected end"},
        {head + "<value>1</value>" + tail + "<more/>", "after the document"},
        {"", "unexpected end"},
    };
    for (const auto& c : cases) {
        try {
            // Only ResponseError is caught, so an XmlRpcFault or a standard library exception
            // escaping from the reader fails the test instead of passing for a refusal.
            xml_rpc::loadsResponse(c.body);
            ADD_FAILURE() << "read: " << c.body.substr(0, 80);
        } catch (const ResponseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // rfind with start 0 can match only at the very beginning, so a result of 0 means that
            // the message starts with this prefix, and npos that it does not. The cause checked
            // above may stand anywhere.
            EXPECT_EQ(std::string(e.what()).rfind("The answer is not a valid XML-RPC response: ", 0), 0u) << e.what();
        }
    }
}

// The direct reader takes responses in the layout servers write and makes of them exactly what
// the pull reader makes; whatever it leaves, the pull reader reads (or refuses) as before.
TEST(XmlRpcAnswer, DirectReaderAgreesWithThePullReader) {
    // Newlines between the elements matter here: this is the spaced layout that the direct reader
    // is expected to take without help. The declaration and its newline make up the first 22
    // characters, which substr(22) cuts off at the end of this test.
    const std::string head = "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n";
    const std::string tail = "\n</param>\n</params>\n</methodResponse>\n";
    struct Case {
        std::string value;
        Value expected;
    };
    // Line endings are settled within each run of text: in a\r<![CDATA[\nb]]> the CR and the LF
    // belong to different runs, so they do not join into one line end and the result is "a\n\nb".
    // Numbers go by rules wider than JSON's: +1.5, 1., .5e1 and 1_000.25 are all read, the last as
    // 1000.25.
    const Case taken[] = {
        {"<value><string>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#233;&#x1F600;</string></value>",
         "a <b> & \"c\" 'd' \u00e9\U0001F600"},
        {"<value><string></string></value>", ""},
        {"<value></value>", ""},
        {"<value>plain &amp; simple</value>", "plain & simple"},
        {"<value><string><![CDATA[<raw> & ]]>x<!-- note -->y</string></value>", "<raw> & xy"},
        {"<value><string>one\r\ntwo\rthree&#13;</string></value>", "one\ntwo\nthree\r"},
        {"<value><string>a\r<![CDATA[\nb]]></string></value>", "a\n\nb"},
        {"<value> <int> 42 </int> </value>", 42},
        {"<value><i4>-7</i4></value>", -7},
        {"<value><i8>-9223372036854775808</i8></value>", INT64_MIN},
        {"<value><i8>18446744073709551615</i8></value>", UINT64_MAX},
        {"<value><boolean>0</boolean></value>", false},
        {"<value><boolean>1</boolean></value>", true},
        {"<value><double>-2.5</double></value>", -2.5},
        {"<value><double>+1.5</double></value>", 1.5},
        {"<value><double>-0.0</double></value>", -0.0},
        {"<value><double>1.</double></value>", 1.0},
        {"<value><double>.5e1</double></value>", 5.0},
        {"<value><double>1_000.25</double></value>", 1000.25},
        {"<value><double>0.1</double></value>", 0.1},
        {"<value><nil/></value>", nullptr},
        {"<value><dateTime.iso8601> 20240102T03:04:05 </dateTime.iso8601></value>", "20240102T03:04:05"},
        {"<value><base64>aGVs\nbG8=</base64></value>", Value::binary({'h', 'e', 'l', 'l', 'o'})},
        {"<value><base64></base64></value>", Value::binary({})},
        {"<value><array><data>\n</data></array></value>", Value::array()},
        {"<value><array><data>\n<value><int>1</int></value>\n<value>x</value>\n<value><array><data>"
         "<value><struct></struct></value></data></array></value>\n</data></array></value>",
         Value::array({1, "x", Value::array({Value::object()})})},
        {"<value><struct>\n<member>\n<name>b</name>\n<value><int>1</int></value>\n</member>\n"
         "<member>\n<name>a &amp; c</name>\n<value><struct><member><name></name><value><nil/></value></member>"
         "</struct></value>\n</member>\n<member><name>b</name><value><int>3</int></value></member>\n</struct></value>",
         Value::parse(R"({"b": 3, "a & c": {"": null}})")},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.value);
        const std::string body = head + c.value + tail;
        const auto direct = xml_rpc::readXmlRpcAnswerDirectly(body);
        // Ends the test when the direct reader leaves a text it should take, since the checks
        // below read through the optional.
        ASSERT_TRUE(direct.has_value());
        // The same body goes through the pull reader as well, so the two are compared with each
        // other and also with the expected value; a mistake common to both would still be caught
        // by the latter.
        const auto checked = xml_rpc::readXmlRpcAnswerChecked(body);
        EXPECT_FALSE(direct->fault);
        EXPECT_EQ(direct->value.dump(), checked.value.dump());
        EXPECT_EQ(direct->value, c.expected);
        EXPECT_EQ(direct->value.dump(), c.expected.dump());
    }
    const std::string fault =
        "<?xml version='1.0'?>\n<methodResponse>\n<fault>\n<value><struct>\n<member>\n<name>faultCode</name>\n"
        "<value><int>2</int></value>\n</member>\n<member>\n<name>faultString</name>\n<value><string>Boom"
        "</string></value>\n</member>\n</struct></value>\n</fault>\n</methodResponse>\n";
    // At this level a fault is not thrown: the reader returns the struct as an ordinary value with
    // the fault flag set. Throwing XmlRpcFault is left to the callers above it, as loadsResponse
    // does.
    const auto direct = xml_rpc::readXmlRpcAnswerDirectly(fault);
    ASSERT_TRUE(direct.has_value());
    EXPECT_TRUE(direct->fault);
    EXPECT_EQ(direct->value.dump(), R"({"faultCode":2,"faultString":"Boom"})");

    // Left to the pull reader: other layouts it reads, and everything it refuses.
    const std::string left[] = {
        "<value><ex:nil/></value>",
        "<value><nil></nil></value>",
        "<value><string/></value>",
        "<value/>",
        "<value><array><data/></array></value>",
        "<value><int xmlns='x'>1</int></value>",
        "<value><int>&#49;</int></value>",
        "<value><!-- before --><int>1</int></value>",
        "<value>junk<int>1</int></value>",
        "<value><struct><member><value><int>3</int></value><name>b</name></member></struct></value>",
        "<value><string>a&xxe;b</string></value>",
        "<value><string>&#0;</string></value>",
        "<value><base64>aGVsbG8</base64></value>",
        "<value><int>12x</int></value>",
        "<value><boolean>2</boolean></value>",
        "<value><double>abc</double></value>",
        "<value><double>1e999</double></value>",
        "<value><date>x</date></value>",
        "<value><string>a</int></value>",
        "<value><string>\xff</string></value>",
        "<value><string>open",
        nested(kMaxValueDepth / 2 + 1, "<value><array><data>", "<value>1</value>", "</data></array></value>"),
    };
    for (const auto& value : left) {
        SCOPED_TRACE(value.substr(0, 80));
        const std::string body = head + value + tail;
        EXPECT_FALSE(xml_rpc::readXmlRpcAnswerDirectly(body).has_value());
        // Each string ends up holding either the value's written form or the error's message. One
        // comparison then covers both sorts of text, those the pull reader can read and those it
        // refuses, without listing which is which.
        std::string viaDecoder, viaPullReader;
        // decodeXmlRpcAnswer is the whole path. With the direct reader shown above to leave this
        // body, it must end exactly as the pull reader does, down to the wording of the error.
        try {
            viaDecoder = xml_rpc::decodeXmlRpcAnswer(body).value.dump();
        } catch (const ResponseError& e) {
            viaDecoder = e.what();
        }
        try {
            viaPullReader = xml_rpc::readXmlRpcAnswerChecked(body).value.dump();
        } catch (const ResponseError& e) {
            viaPullReader = e.what();
        }
        EXPECT_EQ(viaDecoder, viaPullReader);
    }
    // substr(22) removes the plain declaration and its newline, 21 + 1 characters, so that the
    // body starts with the one given here. An encoding in the declaration is enough for the direct
    // reader to leave the body.
    EXPECT_FALSE(xml_rpc::readXmlRpcAnswerDirectly("<?xml version='1.0' encoding='utf-8'?>" + head.substr(22) + "<value>x</value>" + tail));
    // Even a harmless comment after the closing tag is left to the pull reader, so the direct
    // reader has to look at what follows the document before it gives an answer.
    EXPECT_FALSE(xml_rpc::readXmlRpcAnswerDirectly(head + "<value>x</value>" + tail + "<!-- after -->"));
}

TEST(XmlRpcAnswer, ReadsBackWhatTheWriterWrites) {
    // The values hold what the writer has to escape or mark by type: <, & and >, a newline, a
    // negative number, null, a fraction, and bytes such as 0 and 255 that cannot stand as plain
    // text.
    const Value params = Value::array(
        {Value::parse(R"({"name": "<A & B>", "ids": [1, -2, 3], "qty": 0.1, "none": null, "ok": true, "t": "x\ny"})"),
         Value::binary({0, 1, 2, 255})});
    for (const auto& param : params) {
        // Each value is sent as the only parameter of its own call. That makes the cut below
        // right: the first <value> and the last </value> in the call then belong to the same
        // parameter, however many values are nested inside.
        const std::string call = xml_rpc::dumpsCall("m", Value::array({param}), true);
        const auto start = call.find("<value>");
        // The 8 is the length of </value>, so that the end lies behind the closing tag and the cut
        // is a complete element, as decodedXml needs.
        const auto end = call.rfind("</value>") + 8;
        EXPECT_EQ(decodedXml(call.substr(start, end - start)), param);
    }
}

using larkspan_testing::PieceStream;

// What a decoder made of a text: the value's JSON text, or the error's kind and text.
template <typename Decode>
std::string outcomeOf(Decode&& decode) {
    // The prefix keeps an error's text from ever matching a value's, and the problem number tells
    // apart errors with equal wording. The JsonAnswerError clause comes first, so the number is
    // kept even where a later clause could catch it too. Other exceptions pass through and fail
    // the test.
    try {
        return decode();
    } catch (const JsonAnswerError& e) {
        return "JsonAnswerError " + std::to_string(static_cast<int>(e.problem())) + ": " + e.what();
    } catch (const ResponseError& e) {
        return std::string("ResponseError: ") + e.what();
    } catch (const xml_rpc::XmlRpcFault& e) {
        return std::string("XmlRpcFault: ") + e.what();
    }
}

// Piece sizes in bytes. A size of 1 breaks the body at every possible place, inside escapes, tags,
// numbers and multi-byte characters; 2, 3 and 7 move the breaks about; 4096 can take a short body
// in one piece.
const size_t kPieces[] = {1, 2, 3, 7, 64, 4096};

// A body read as it arrives, in pieces of any size, makes the same value, or the same error
// with the same line and column, as the whole body: wherever the direct reader stops, the
// validating parse goes on from what it kept.
TEST(StreamedAnswer, JsonMakesWhatTheWholeBodyMakes) {
    // Left open on purpose, without the closing brackets, so that each text below can add its own
    // ending after forty good records.
    std::string records = "{\"jsonrpc\": \"2.0\", \"id\": 1, \"result\": [";
    for (int i = 0; i < 40; ++i)
        records += std::string(i ? ",\n" : "\n") + "{\"id\": " + std::to_string(i) + ", \"name\": \"Part \\u00e9" +
                   std::to_string(i) + "\", \"qty\": " + std::to_string(i) + ".5, \"tags\": [1, \"x\"], \"none\": null}";
    const std::string whole = records + "\n]}";
    // The ending with the zero byte is given its length, 10, because the literal would otherwise
    // stop before the byte that the case is about. The shorter texts after the endings put two
    // oddities into one body, where the order in which they are noticed decides the error.
    const std::string texts[] = {
        whole,
        "\xEF\xBB\xBF" + whole,
        R"({"b": 1, "a": 2, "b": 3, "s": "A\u00e9\ud83d\ude00 raw é 😀 \"q\" \\ \/ \b\f\n\r\t"})",
        R"([18446744073709551616, -9223372036854775809, 123456789012345678901234567890, 1e-400, -1e-400, 5e-324])",
        R"([18446744073709551615, 9223372036854775807, -9223372036854775808, 0.1, -0, -0.0, 1E2])",
        nested(kMaxValueDepth, "[", "1", "]"),
        nested(kMaxValueDepth - 1, "{\"a\":", "[]", "}"),
        "  \n 42 \n",
        "\"text\"",
        // Faults, early and late, at the top and deep inside, on later lines.
        records + "\n, 1e999]}",
        records + "\n]} x",
        records + "\n,]}",
        records + "\n, {\"a\" 1}]}",
        records + "\n, {\"a\": [1, 2}]}",
        records + "\n, {\"a\": \"\\x\"}]}",
        records + "\n, {\"a\": \"\\udc00\"}]}",
        records + "\n, {\"a\": \"\\ud800x\"}]}",
        records + "\n, {\"a\": \"tab\there\"}]}",
        records + "\n, {\"a\": \"\xff\xfe\"}]}",
        records + "\n, {\"a\": \"open",
        records + "\n, 01]}",
        records + "\n, 1.]}",
        records + "\n, [tru]]}",
        records + "\n, 18446744073709551616, x]}",
        records + std::string("\n, \"a\0b\"]}", 10),
        records + "\n, " + nested(kMaxValueDepth, "[", "1", "]") + "]}",
        records + "\n, " + nested(20000, "{\"a\":", "1", "}") + "]}",
        records + "\n" + std::string(3, '\xe9') + "]}",
        records + "\n, 12\xef.\xbf]}",  // a number running into bytes that are not UTF-8
        "[1e999, \"\xff\"]",
        // A number beyond 64 bits early, a fault late: the fault the whole text shows first.
        "{\"big\": 123456789012345678901234567890, \"s\": \"x\"} \"b\": 3, [1",
        "[123456789012345678901234567890, \"x\", [1}]",
        "[1e999, \"x\", {\"a\" 1}]",
        "{\"b\": 1,  \"big\": 1234567890123556789-1230548867\n}",  // a fault named at a line end
        "",
        "<html>Bad Gateway</html>",
        "\xEF\xBB\xBF\n  [1,\n 2,,]",
        std::string("[1]\0", 4),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        // The result for the whole body is the standard, be it a value or an error. The copy keeps
        // text intact for the streams made from it below.
        const std::string expected = outcomeOf([&] {
            std::string copy = text;
            return decodeJsonAnswer(copy).dump();
        });
        for (const size_t piece : kPieces) {
            SCOPED_TRACE(piece);
            // A new stream for every piece size, since each decoding reads its stream from the
            // start.
            PieceStream stream(text, piece);
            EXPECT_EQ(outcomeOf([&] { return decodeJsonAnswer(stream).dump(); }), expected);
        }
    }
}

TEST(StreamedAnswer, XmlRpcMakesWhatTheWholeBodyMakes) {
    const std::string head = "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n";
    const std::string tail = "\n</param>\n</params>\n</methodResponse>\n";
    // The list stays open here and is closed by closeRecords, so a text can slip one more value in
    // after the forty records. By then the direct reader has already built much of the answer when
    // it meets something that it leaves.
    std::string records = "<value><array><data>\n";
    for (int i = 0; i < 40; ++i)
        records += "<value><struct>\n<member>\n<name>id</name>\n<value><int>" + std::to_string(i) +
                   "</int></value>\n</member>\n<member>\n<name>name &amp; more</name>\n<value><string>Part &#233;" +
                   std::to_string(i) + "</string></value>\n</member>\n</struct></value>\n";
    const std::string closeRecords = "</data></array></value>";
    const std::string fault =
        "<?xml version='1.0'?>\n<methodResponse>\n<fault>\n<value><struct>\n<member>\n<name>faultCode</name>\n"
        "<value><int>2</int></value>\n</member>\n<member>\n<name>faultString</name>\n<value><string>Boom"
        "</string></value>\n</member>\n</struct></value>\n</fault>\n</methodResponse>\n";
    // Most texts differ only after the records, to check the change from one reader to the other
    // in the middle of a list. The fault less its last 30 characters breaks off inside a tag: 18
    // for the methodResponse line, 9 for the fault line, 1 newline and 2 more, which leaves </valu
    // at the end.
    const std::string texts[] = {
        head + records + closeRecords + tail,
        "\xEF\xBB\xBF" + head + records + closeRecords + tail,
        fault,
        head + "<value><string>a\r\nb<![CDATA[<raw> & ]]>x<!-- note -->y &#x1F600;</string></value>" + tail,
        head + "<value><base64>aGVs\nbG8=</base64></value>" + tail,
        head + nested(kMaxValueDepth - 1, "<value><array><data>", "<value>1</value>", "</data></array></value>") + tail,
        head + nested(kMaxValueDepth - 1, "<value><struct><member><name>a\nb</name>", "<value>1</value>",
                      "</member></struct></value>") + tail,
        "<?xml version='1.0' encoding='iso-8859-1'?>\n<methodResponse><params><param><value>\xe9</value>" + tail,
        // Layouts the direct reader leaves, late in the body, inside lists and maps.
        head + records + "<value><nil></nil></value>\n<value><string/></value>" + closeRecords + tail,
        head + records + "<value><struct><member><value><int>3</int></value><name>b</name></member></struct></value>" +
            closeRecords + tail,
        head + records + "<value><int xmlns='x'>1</int></value>" + closeRecords + tail,
        head + records + "<value><!-- before --><int>1</int>\n</value>" + closeRecords + tail,
        head + records + "<value><int>1</int><!-- after --></value>" + closeRecords + tail,
        head + records + "<value><struct><member><name>a</name><value><int>1</int></value><!-- x --></member>"
                         "</struct></value>" + closeRecords + tail,
        head + records + "</data><!-- x --></array></value>" + tail,
        head + records + closeRecords + "<!-- after the value -->" + tail,
        head + records + closeRecords + tail + "<!-- after the document -->",
        head + records + nested(kMaxValueDepth / 2 + 1, "<value><array><data>", "<value>1</value>",
                                "</data></array></value>") + closeRecords + tail,
        // Faults late in the body.
        head + records + "<value><string>a&xxe;b</string></value>" + closeRecords + tail,
        head + records + "<value><string>&#0;</string></value>" + closeRecords + tail,
        head + records + "<value><base64>aGVsbG8</base64></value>" + closeRecords + tail,
        head + records + "<value><int>12x</int></value>" + closeRecords + tail,
        head + records + "<value><double>1e999</double></value>" + closeRecords + tail,
        head + records + "<value><date>x</date></value>" + closeRecords + tail,
        head + records + "<value><string>a</int></value>" + closeRecords + tail,
        head + records + "<value><string>\xff</string></value>" + closeRecords + tail,
        head + records + "<value><string>open",
        head + records + closeRecords + tail + "<more/>",
        head + records + closeRecords + "</params>",
        head + records + nested(5000, "<value><array><data>", "<value>1</value>", "</data></array></value>") +
            closeRecords + tail,
        fault.substr(0, fault.size() - 30),
        "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY xxe SYSTEM 'file:///etc/passwd'>]>" + head.substr(22) +
            "<value>x</value>" + tail,
        "",
    };
    for (const auto& text : texts) {
        // The trace shows the end of the text, as the beginnings are mostly the same. The size
        // test is needed because the subtraction is unsigned: for the empty text it would wrap to
        // a huge start, and substr would throw.
        SCOPED_TRACE(text.substr(text.size() > 300 ? text.size() - 300 : 0));
        // loadsResponse throws for a fault response, so for that text the expected outcome is the
        // XmlRpcFault line and the streamed reading must throw the same.
        const std::string expected = outcomeOf([&] { return xml_rpc::loadsResponse(text).dump(); });
        for (const size_t piece : kPieces) {
            SCOPED_TRACE(piece);
            PieceStream stream(text, piece);
            EXPECT_EQ(outcomeOf([&] { return xml_rpc::loadsResponse(stream).dump(); }), expected);
        }
    }
}

// A list page read as it arrives is never held whole: the decoders keep the record they are on.
TEST(StreamedAnswer, KeepsNoMoreOfTheBodyThanTheRecordItIsOn) {
    std::string json = "{\"jsonrpc\": \"2.0\", \"id\": 1, \"result\": [";
    std::string xml = "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value><array><data>\n";
    // Two thousand records of at least 27 bytes in JSON and over 100 in XML make bodies of more
    // than 50,000 and 200,000 bytes, far above the limits checked below.
    for (int i = 0; i < 2000; ++i) {
        json += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(i) + ", \"name\": \"Part " + std::to_string(i) + "\"}";
        xml += "<value><struct><member><name>id</name><value><int>" + std::to_string(i) +
               "</int></value></member><member><name>name</name><value><string>Part " + std::to_string(i) +
               "</string></value></member></struct></value>\n";
    }
    json += "]}";
    xml += "</data></array></value>\n</param>\n</params>\n</methodResponse>\n";
    PieceStream jsonStream(json, 1024);
    EXPECT_EQ(decodeJsonAnswer(jsonStream)["result"].size(), 2000u);
    // The bound is four pieces of 1024 bytes and does not grow with the number of records. It must
    // be asked after the decoding above, which is what drives the stream.
    EXPECT_LT(jsonStream.largest(), 4096u);
    PieceStream xmlStream(xml, 1024);
    EXPECT_EQ(xml_rpc::loadsResponse(xmlStream).size(), 2000u);
    EXPECT_LT(xmlStream.largest(), 4096u);
}

TEST(ValueDepth, TheEvaluatorRefusesValuesDeeperThanAnswersMayBe) {
    // Builds depth lists inside one another in a loop, with no recursion: the count starts at 1
    // because top is the first list, so 3 gives [[[]]]. Each list gets exactly one child, so no
    // list grows again after at has moved into it and the pointer stays valid.
    auto nestedValue = [](int depth) {
        Value top = Value::array();
        Value* at = &top;
        for (int i = 1; i < depth; ++i) at = &at->emplace_back(Value::array());
        return top;
    };
    // The refusal has to come as an EvalError. Without a depth check, a conversion that calls
    // itself for each level could use up the stack at 100000 levels and end the test program.
    EXPECT_THROW(utils_odoo_conn::EvalValue::fromJson(nestedValue(100000)), utils_odoo_conn::EvalError);
    // Exactly kMaxValueDepth lists must still convert, so the evaluator accepts the deepest value
    // that the JSON readers above let through.
    EXPECT_NO_THROW(utils_odoo_conn::EvalValue::fromJson(nestedValue(kMaxValueDepth)));
}

}  // namespace
}  // namespace tabulo::rpc
