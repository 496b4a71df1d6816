// The connection's wire helpers that need no server: the shortened argument form of the error
// log line, version and date reading, the clock offset, and both request encodings.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <chrono>
#include <fstream>

#include "common/pycompat.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/json_rpc/json_rpc.h"
#include "tabulo/rpc/rpc_log.h"
#include "tabulo/rpc/short_repr.h"
#include "tabulo/rpc/xml_rpc/marshal.h"
#include "tabulo/rpc/xml_rpc/xml_rpc.h"

namespace tabulo::rpc {
namespace {

using common::Value;

// The name is relative to tabulo/rpc under the fixtures directory. The whole file is parsed as one
// JSON document, and the caller gets its own copy.
Value loadFixture(const std::string& name) {
    std::ifstream in(std::string(LARKSPAN_FIXTURES_DIR) + "/tabulo/rpc/" + name);
    return Value::parse(in);
}

TEST(RpcShortArguments, MatchesTheCutRulesTable) {
    // The loaded table is the range expression itself, so it lives until the loop ends. Indexing
    // into the returned value here would leave the loop reading a destroyed temporary under the
    // language rules before C++23.
    for (const auto& c : loadFixture("short_repr.json")) {
        // One expectation serves every row, so the trace is what tells a reader which row failed.
        SCOPED_TRACE(c["name"].get<std::string>());
        EXPECT_EQ(detail::shortArguments(c["args"], c["kwargs"]), c["expected"].get<std::string>());
    }
}

TEST(RpcShortArguments, NeverWritesSecretsOrFileContent) {
    // The length matters twice: it marks the text as file content, and the number 5000 must
    // reappear in the placeholder that replaces it.
    const std::string encoded(5000, 'Q');  // a file sent as base64 text
    const Value kwargs = {{"context", {{"lang", "en_US"}}},
                          {"password", "hunter2"},
                          {"x_api_key", "k-123"},
                          {"csrf_token", "tok-456"}};
    // Each argument is to be hidden for a different reason: a short text under the key datas, a
    // long text with no key at all, and raw bytes. The id and the file name beside them carry
    // nothing secret.
    const Value args = Value::array({Value::array({7}), Value{{"datas", "SGVsbG8="}, {"name", "a.pdf"}}, encoded,
                                     Value::binary({1, 2, 3})});
    const std::string line = detail::shortArguments(args, kwargs);
    // The four letters QQQQ stand for the whole encoded text: even a shortened piece of it left in
    // the line would contain them. Failure output prints the full line, so the place of the leak
    // can be seen.
    for (const char* secret : {"hunter2", "k-123", "tok-456", "SGVsbG8=", "QQQQ"})
        EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
    // Hiding must not make the line useless: the file's name stays readable, and the placeholders
    // keep the size of what they replace.
    EXPECT_NE(line.find("'a.pdf'"), std::string::npos) << line;
    EXPECT_NE(line.find("<file content, 5000 characters>"), std::string::npos) << line;
    EXPECT_NE(line.find("<3 bytes>"), std::string::npos) << line;

    // A method whose name says it carries secrets by position hides every text.
    EXPECT_TRUE(detail::methodCarriesSecrets("change_password"));
    EXPECT_FALSE(detail::methodCarriesSecrets("write"));
    // Positional texts have no key to judge them by, so the third argument asks for all of them to
    // be hidden. Both passwords end in -pw, which lets one search cover the two.
    const std::string masked = detail::shortArguments(Value::array({"old-pw", "new-pw"}), Value::object(), true);
    EXPECT_EQ(masked.find("-pw"), std::string::npos) << masked;
}

TEST(RpcServerVersion, ReadsSeriesOrVersionText) {
    // The first row gives both members and expects 18, so the series wins over the version text.
    // The third has an empty series and falls back to 17 from the version. Suffixes such as e and
    // a prefix such as saas~ do not disturb the major number.
    const struct {
        Value info;
        int version;
    } cases[] = {
        {{{"server_serie", "18.0"}, {"server_version", "99"}}, 18},
        {{{"server_serie", "20.0"}}, 20},
        {{{"server_serie", ""}, {"server_version", "17.0+e-20240101"}}, 17},
        {{{"server_version", "19.0+e-20251001"}}, 19},
        {{{"server_version", "8.0e"}}, 8},
        {{{"server_serie", "saas~18.2"}}, 18},
    };
    for (const auto& c : cases) EXPECT_EQ(parseServerVersion(c.info), c.version) << c.info.dump();
    // A series with no number in it is an error; no default version is assumed for it.
    EXPECT_THROW(parseServerVersion(Value{{"server_serie", "master"}}), ValueError);
    // A major version is positive: these read as numbers but name no server.
    for (const char* notVersion : {"-5", "0", "0.9", "-18.0", "inf", "nan", "1e10"})
        EXPECT_THROW(parseServerVersion(Value{{"server_serie", notVersion}}), ValueError) << notVersion;
    // The rule that a version is positive holds for server_version too, not just for the series.
    EXPECT_THROW(parseServerVersion(Value{{"server_version", "-5.0"}}), ValueError);
    // The two errors differ on purpose: an answer that is no object at all is a ResponseError,
    // while an object without either member is a ValueError. Callers that catch one type will not
    // see the other.
    EXPECT_THROW(parseServerVersion(Value::array()), ResponseError);
    EXPECT_THROW(parseServerVersion(Value::object()), ValueError);
}

std::chrono::system_clock::time_point utc(int hour, int minute, int second, int millis = 0) {
    // 2024-03-01 is 19783 days after the epoch.
    using namespace std::chrono;
    // The time point is summed from durations, so neither the machine's time zone nor its locale
    // can shift the expected values.
    return system_clock::time_point(days(19783) + hours(hour) + minutes(minute) + seconds(second) +
                                    milliseconds(millis));
}

TEST(RpcClock, ParsesInternetDates) {
    const struct {
        const char* text;
        std::optional<std::chrono::system_clock::time_point> when;
    } cases[] = {
        {"Fri, 01 Mar 2024 10:00:02 GMT", utc(10, 0, 2)},
        {"01 Mar 2024 10:00:02 +0200", utc(8, 0, 2)},
        {"Friday, 01-Mar-24 10:00:02 GMT", utc(10, 0, 2)},
        {"Fri, 1 Mar 2024 10:00 UT", utc(10, 0, 0)},
        {"not a date", std::nullopt},
        {"Fri, 01 Foo 2024 10:00:02 GMT", std::nullopt},
        {"Fri, 01 Mar 2024 25:00:02 GMT", std::nullopt},
        {"", std::nullopt},
    };
    // Both sides are optionals, so a refused text must give an empty result, not some default
    // time. In the rows, 10:00:02 at +0200 becomes 08:00:02 in UTC, the year 24 is read as 2024,
    // missing seconds count as zero, and hour 25 is refused instead of rolling into the next day.
    for (const auto& c : cases) EXPECT_EQ(parseHttpDate(c.text), c.when) << c.text;
}

TEST(RpcClock, TheOffsetIsLoggedAsATimeSpan) {
    // Negative spans borrow a whole day so that the clock part stays positive: -5 seconds is -1
    // day plus 86395 seconds, written 23:59:55. Going up, 90061 is 86400 + 3600 + 60 + 1, hence 1
    // day, 1:01:01.
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {{0, "0:00:00"},          {5, "0:00:05"},           {3725, "1:02:05"},
                 {-5, "-1 day, 23:59:55"}, {90061, "1 day, 1:01:01"}, {-172800, "-2 days, 0:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(detail::timeSpanText(std::chrono::seconds(c.seconds)), c.text) << c.seconds;
}

TEST(RpcClock, OffsetRoundsHalfToEven) {
    using std::chrono::seconds;
    // The server's date has whole seconds, so the expected offsets count it half a second later.
    // In the second row 10:00:03 counts as 3.5, and taking away the middle at 0.2 leaves 3.3,
    // which rounds to 3.
    const struct {
        std::chrono::system_clock::time_point middle, server;
        long long offset;
    } cases[] = {
        {utc(10, 0, 0), utc(10, 0, 2), 2},           // 2.5 goes to the even 2
        {utc(10, 0, 0, 200), utc(10, 0, 3), 3},      // 3.3
        {utc(10, 0, 5, 700), utc(10, 0, 2), -3},     // -3.2
        {utc(10, 0, 0, 500), utc(10, 0, 0), 0},      // 0.0
        {utc(10, 0, 0), utc(10, 0, 1), 2},           // 1.5 goes to the even 2
    };
    for (const auto& c : cases) {
        // A call of 400 ms centred on the middle.
        const auto before = c.middle - std::chrono::milliseconds(200);
        // Both ends lie equally far from the middle, so the length of the call cancels out and the
        // offset depends on the middle alone.
        const auto after = c.middle + std::chrono::milliseconds(200);
        EXPECT_EQ(clockOffset(before, after, c.server), seconds(c.offset));
    }
}

TEST(RpcJsonWire, EnvelopeMembersInOrder) {
    // The comparison is of exact text: the order of the members and the space after each comma and
    // colon are part of the expected result.
    EXPECT_EQ(json_rpc::jsonRpcBody("common", "login", Value::array({"db", "u", "p"}), 3),
              R"({"jsonrpc": "2.0", "method": "call", "params": {"service": "common", "method": "login", "args": ["db", "u", "p"]}, "id": 3})");
    // JSON has no form for NaN, so the encoder must throw instead of writing a body that the
    // server cannot parse.
    EXPECT_THROW(json_rpc::jsonRpcBody("object", "execute_kw", Value::array({std::nan("")}), 1), ValueError);
    // Arguments given one by one are written as their list is.
    const Value model = "product.product", values = Value::array({{{"name", "Bügel \"A\""}, {"qty", 2.5}, {"ids", {1, 2}}}});
    // These are named variables because the braced form below takes addresses; each value has to
    // outlive the call that borrows it.
    const Value empty = Value::object(), nothing = nullptr;
    EXPECT_EQ(json_rpc::jsonRpcBody("object", "execute_kw", {&model, &values, &empty, &nothing}, 7),
              json_rpc::jsonRpcBody("object", "execute_kw", Value::array({model, values, empty, nothing}), 7));
    // No arguments still gives an args member holding an empty list, the same in both forms.
    EXPECT_EQ(json_rpc::jsonRpcBody("object", "execute_kw", {}, 8), json_rpc::jsonRpcBody("object", "execute_kw", Value::array(), 8));
    const Value nan = std::nan("");
    EXPECT_THROW(json_rpc::jsonRpcBody("object", "execute_kw", {&model, &nan}, 9), ValueError);
    // The body is the dump of the whole request, also where the arguments' texts grow when
    // written (escapes, characters beyond ASCII) or are long (a preview's Base64).
    const Value grown = Value::array({std::string(300, '"') + "\u00fc\n\t\U0001f600", std::string(100000, 'Q'), -7, 1e300});
    // The reference is built as one value and dumped whole. It lists its members in the order the
    // envelope writes them, since the texts are compared character by character.
    const Value request{{"jsonrpc", "2.0"},
                        {"method", "call"},
                        {"params", {{"service", "object"}, {"method", "execute_kw"}, {"args", Value::array({model, grown})}}},
                        {"id", 11}};
    EXPECT_EQ(json_rpc::jsonRpcBody("object", "execute_kw", {&model, &grown}, 11), common::pycompat::jsonDumps(request));
    EXPECT_EQ(json_rpc::jsonRpcBody("object", "execute_kw", Value::array({model, grown}), 11), common::pycompat::jsonDumps(request));
    // A model call's positional arguments lent one by one (a create's values) are written as
    // their list is: several, one, none.
    const std::vector<const Value*> lent{&values, &grown, &nothing}, one{&grown}, none;
    // The middle argument is a pointer to a vector of pointers, mixed in one braced list with
    // pointers to single values. It must come out as one nested list, and the empty vector as an
    // empty one.
    for (const auto* list : {&lent, &one, &none}) {
        Value positional = Value::array();
        // The reference side copies each borrowed value into a real list, so the two bodies are
        // reached by different routes.
        for (const Value* arg : *list) positional.push_back(*arg);
        EXPECT_EQ(json_rpc::jsonRpcBody("object", "execute_kw", {&model, list, &empty}, 12),
                  json_rpc::jsonRpcBody("object", "execute_kw", Value::array({model, positional, empty}), 12));
    }
    // NaN must be refused wherever it stands: here it follows a lent list, and below it is an
    // element of one.
    EXPECT_THROW(json_rpc::jsonRpcBody("object", "execute_kw", {&model, &one, &nan}, 13), ValueError);
    const std::vector<const Value*> withNan{&model, &nan};
    EXPECT_THROW(json_rpc::jsonRpcBody("object", "execute_kw", {&model, &withNan}, 14), ValueError);
}

// Every kind of field value in a create's list is written as the dump of the whole request
// writes it.
TEST(RpcJsonWire, EachKindOfFieldIsWrittenAsTheDumpWritesIt) {
    const Value model = "product.product", empty = Value::object();
    // The embedded zero byte needs the explicit length 8, because a plain C string would end at
    // nul. The smallest signed and the largest unsigned 64-bit integers do not fit one common
    // signed type, so a writer that forced all integers through one would fail here. Negative zero
    // and 1.0 test that doubles keep their own form.
    const Value fields[] = {"", "plain text / with a slash", "a \"quote\"", "back\\slash", "tab\there", "\u00fcber",
                            std::string("nul\0byte", 8), "\x7f", 0, -7, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::uint64_t>::max(), true, false, nullptr, 2.5, -0.0, 1e300, 1.0,
                            Value::array(), Value::object(), Value::array({1, "x", nullptr}), Value{{"k", false}}};
    Value values = Value::object();
    int i = 0;
    // The keys f0, f1 and so on are distinct, so no kind of value overwrites another.
    for (const Value& field : fields) values["f" + std::to_string(i++)] = field;
    // The same record twice also exercises the separator between two records of a create.
    const Value list = Value::array({values, values});
    // One pointer to the whole list is lent, so the list appears inside another list, as the
    // nested array in the request below spells out.
    const std::vector<const Value*> lent{&list};
    const Value request{{"jsonrpc", "2.0"},
                        {"method", "call"},
                        {"params", {{"service", "object"}, {"method", "execute_kw"}, {"args", Value::array({model, Value::array({list}), empty})}}},
                        {"id", 4}};
    EXPECT_EQ(json_rpc::jsonRpcBodyPieces("object", "execute_kw", {&model, &lent, &empty}, 4).text(),
              common::pycompat::jsonDumps(request));
    EXPECT_EQ(json_rpc::jsonRpcBody("object", "execute_kw", Value::array({model, Value::array({list}), empty}), 4),
              common::pycompat::jsonDumps(request));
}

TEST(RpcJsonWire, LongTextsWrittenAsTheyAreAreSentFromWhereTheyLie) {
    // A model call's body in pieces is the body jsonRpcBody writes; a long text JSON writes as it
    // is (a preview's Base64) is sent from the argument, never copied into the text written.
    const std::string base64 = std::string(4000, 'Q') + "+/09az==";
    // The rows at 512 and 511 characters fix the boundary: from 512 on a text is lent, below that
    // it is copied. The remaining long rows each hold one character that rules lending out,
    // whatever the length.
    const struct {
        const char* what;
        Value text;
        bool lent;
    } cases[] = {
        {"Base64", base64, true},
        {"long enough", std::string(512, 'x'), true},
        {"short", std::string(511, 'x'), false},
        {"with a quote", base64 + "\"", false},
        {"with a backslash", "\\" + base64, false},
        {"with a control character", base64 + "\n", false},
        {"with a character beyond ASCII", base64 + "\u00fc", false},
        {"with DEL", base64 + "\x7f", false},
    };
    const Value model = "product.product", empty = Value::object();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // As a create's list of values, as a write's values, and deeper than a field's value
        // (written whole there).
        const Value values = Value::array({{{"name", "A"}, {"image_1920", c.text}, {"ref", 1}}, Value::object()});
        const Value write = Value::array({Value::array({7}), {{"image_1920", c.text}}});
        const Value deeper = Value::array({Value::array({Value::array({Value::array({c.text})})})});
        // Each argument is paired with the address of the text inside it, so the loop can tell
        // later whether a piece points at that very text.
        for (const auto& [args, lentAt] : {std::pair{&values, &values[0]["image_1920"]}, std::pair{&write, &write[1]["image_1920"]},
                                           std::pair{&deeper, &deeper[0][0][0][0]}}) {
            const std::vector<const Value*> list{args};
            const auto pieces = json_rpc::jsonRpcBodyPieces("object", "execute_kw", {&model, &list, &empty}, 5);
            EXPECT_EQ(pieces.text(),
                      json_rpc::jsonRpcBody("object", "execute_kw", Value::array({model, Value::array({*args}), empty}), 5));
            std::string sent;
            bool fromArgument = false;
            // The views point into the pieces object or into the arguments, so both have to stay
            // alive and unchanged while the views are read.
            for (const std::string_view piece : pieces.views()) {
                sent += piece;
                // Comparing addresses, not characters, is what proves the text was not copied; a
                // copy would have equal content at another place.
                fromArgument = fromArgument || piece.data() == lentAt->get_ref<const std::string&>().data();
            }
            EXPECT_EQ(sent, pieces.text());
            // For the deeper argument no piece may come from the argument, even with a text that
            // is lent in the other two shapes.
            EXPECT_EQ(fromArgument, c.lent && args != &deeper);
        }
    }
    // A key JSON does not write as it is is escaped as the dump escapes it.
    const Value keys = Value::array({{{"na\"me", base64}, {"\u00fcber", 1}, {"", Value::array()}}});
    const std::vector<const Value*> list{&keys};
    EXPECT_EQ(json_rpc::jsonRpcBodyPieces("object", "execute_kw", {&model, &list}, 6).text(),
              json_rpc::jsonRpcBody("object", "execute_kw", Value::array({model, Value::array({keys})}), 6));
}

TEST(RpcXmlWire, EncodesEveryValueKind) {
    // The last argument permits nil. The same null is refused with a ValueError further down,
    // where it is false.
    const std::string body = xml_rpc::dumpsCall(
        "execute_kw", Value::array({"a<b&c", 7, -2.5, true, nullptr, Value::array({1}), Value{{"k", "v"}}}), true);
    // Fragments are searched for instead of the whole document, so a failure names the one kind of
    // value that is wrong. The line breaks inside the array and member fragments are part of the
    // match.
    for (const char* part : {"<methodName>execute_kw</methodName>", "<value><string>a&lt;b&amp;c</string></value>",
                             "<value><int>7</int></value>", "<value><double>-2.5</double></value>",
                             "<value><boolean>1</boolean></value>", "<nil/>",
                             "<array><data>\n<value><int>1</int></value>\n</data></array>",
                             "<member>\n<name>k</name>\n<value><string>v</string></value>\n</member>"})
        EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
    EXPECT_THROW(xml_rpc::dumpsCall("m", Value::array({nullptr}), false), ValueError);
    // The cast comes before the shift because 1 << 31 does not fit a 32-bit int. The result,
    // 2147483648, is one more than the largest value an XML-RPC int can hold.
    EXPECT_THROW(xml_rpc::dumpsCall("m", Value::array({int64_t(1) << 31}), true), ValueError);
}

TEST(RpcXmlWire, DecodesAnswersAndFaults) {
    // Each row supplies what stands between the value tags, so bare text without a type tag can be
    // tested too; it decodes as a string.
    const auto wrap = [](const std::string& v) {
        return "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value>" + v +
               "</value>\n</param>\n</params>\n</methodResponse>\n";
    };
    // The i8 row is above the 32-bit range and must keep its full value. Nil is accepted with and
    // without the ex prefix, and AQID is the Base64 form of the bytes 1, 2, 3.
    const struct {
        std::string value;
        Value expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"<string></string>", ""},
        {"<int>42</int>", 42},
        {"<i8>9000000000</i8>", int64_t(9000000000)},
        {"<boolean>0</boolean>", false},
        {"<double>1.25</double>", 1.25},
        {"<nil/>", nullptr},
        {"<ex:nil/>", nullptr},
        {"<base64>AQID</base64>", Value::binary({1, 2, 3})},
        {"<array><data>\n<value><int>1</int></value>\n<value>x</value>\n</data></array>", Value::array({1, "x"})},
        {"<struct>\n<member>\n<name>b</name>\n<value><int>1</int></value>\n</member>\n<member>\n<name>a</name>\n"
         "<value><array><data></data></array></value>\n</member>\n</struct>",
         Value{{"b", 1}, {"a", Value::array()}}},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_rpc::loadsResponse(wrap(c.value)), c.expected) << c.value;

    const std::string fault =
        "<?xml version='1.0'?>\n<methodResponse>\n<fault>\n<value><struct>\n<member>\n<name>faultCode</name>\n"
        "<value><int>2</int></value>\n</member>\n<member>\n<name>faultString</name>\n"
        "<value><string>Nope</string></value>\n</member>\n</struct></value>\n</fault>\n</methodResponse>\n";
    // The fault is caught by hand because its code and text are checked as well; ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
        xml_rpc::loadsResponse(fault);
        ADD_FAILURE() << "no fault raised";
    } catch (const xml_rpc::XmlRpcFault& f) {
        EXPECT_EQ(f.faultCode(), 2);
        EXPECT_EQ(f.faultString(), "Nope");
    }
    // A proxy's HTML page, a body cut off in the middle, an empty body and an unknown type tag
    // must all surface as the same ResponseError, with no partial value returned.
    for (const char* broken : {"<html>Bad Gateway</html>", "<methodResponse><params><param><value><int>1",
                               "", "<methodResponse><params><param><value><bogus>1</bogus></value>"})
        EXPECT_THROW(xml_rpc::loadsResponse(broken), ResponseError) << broken;
}

}  // namespace
}  // namespace tabulo::rpc
