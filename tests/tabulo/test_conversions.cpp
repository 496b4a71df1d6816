// Values between widgets and the ERP: binary content by server version, onchange values, and
// date-times across time zones and daylight-saving time.
#include <gtest/gtest.h>

#include <memory>

#include "tabulo/utils_odoo_conn/conversions.h"

using namespace tabulo::utils_odoo_conn;
using common::Value;

namespace {
Value J(const char* t) { return Value::parse(t); }

QDateTime plainAt(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Stand-ins for the connection and the connector that holds it.
struct FakeConnection {
    Value context;
    Value contextUser() const { return context; }
};
struct FakeConnector {
    std::shared_ptr<FakeConnection> rpc_connector;
};
}  // namespace

TEST(Conversions, AttachmentContentFieldByServerVersion) {
    struct Case {
        Value version;
        const char* field;
    };
    for (const Case& c : std::vector<Case>{{18, "datas"},
                                           {19, "datas"},
                                           {20, "raw"},
                                           {21, "raw"},
                                           {19.9, "datas"},
                                           {" 20 ", "raw"},
                                           {"18", "datas"},
                                           {nullptr, "raw"},
                                           {"19.0", "raw"}})
        EXPECT_EQ(attachmentContentField(c.version), c.field) << c.version.dump();
}

TEST(Conversions, BinaryContentFromEitherServerForm) {
    EXPECT_EQ(binaryContent(false), "");
    EXPECT_EQ(binaryContent(nullptr), "");
    EXPECT_EQ(binaryContent(J(R"({"content": "", "size": 0})")), "");
    EXPECT_EQ(binaryContent(J(R"({"content": "aGk=", "size": 2, "name": "a.txt"})")), "aGk=");
    EXPECT_EQ(binaryContent("aGk="), "aGk=");
}

TEST(Conversions, WidgetValuesForAnOnchange) {
    struct Case {
        WidgetValue value;
        const char* type;
        Value expected;
    };
    const std::vector<Case> cases = {
        {Value(nullptr), "char", false},
        {Value(nullptr), "many2one", false},
        {Value(""), "many2one", false},
        {Value(""), "date", false},
        {Value(""), "datetime", false},
        {Value(""), "selection", false},
        {Value(""), "char", ""},
        {J(R"([3, "Name"])"), "many2one", 3},
        {J("[]"), "many2one", false},
        {Value(3), "many2one", 3},
        {Value(2.5), "float", 2.5},
        {Value(true), "boolean", true},
        {QDateTime(QDate(2024, 7, 1), QTime(23, 30, 5), QTimeZone("Asia/Tokyo")), "datetime", "2024-07-01 23:30:05"},
        {QDate(2024, 2, 29), "date", "2024-02-29"},
    };
    for (const auto& c : cases) EXPECT_EQ(widgetValueToOnchange(c.value, c.type), c.expected) << c.type;
    try {
        widgetValueToOnchange(J("[[6, 0, [1, 2]]]"), "many2many");
        FAIL() << "a list of ids cannot be sent";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "[[6, 0, [1, 2]]] cannot be sent to an onchange");
    }
    EXPECT_THROW(widgetValueToOnchange(J(R"({"a": 1})"), ""), std::invalid_argument);
}

TEST(Conversions, OnchangeRecordsBecomePairs) {
    EXPECT_EQ(onchangeValueToWidget(J(R"({"id": 3, "display_name": "Name"})")), J(R"([3, "Name"])"));
    EXPECT_EQ(onchangeValueToWidget(J(R"({"id": 3})")), J(R"([3, ""])"));
    EXPECT_EQ(onchangeValueToWidget(J(R"({"id": false, "display_name": "x"})")), Value(false));
    EXPECT_EQ(onchangeValueToWidget(5), 5);
    EXPECT_EQ(onchangeValueToWidget("text"), "text");
}

TEST(Conversions, UserTimezoneFallsBackToUtc) {
    EXPECT_EQ(userTimezone(Value::object()), QTimeZone::utc());
    EXPECT_EQ(userTimezone(J(R"({"tz": ""})")), QTimeZone::utc());
    EXPECT_EQ(userTimezone(J(R"({"tz": "Mars/Olympus"})")), QTimeZone::utc());
    EXPECT_EQ(userTimezone(Value(nullptr)), QTimeZone::utc());
    EXPECT_EQ(userTimezone(J(R"({"tz": "Europe/Berlin"})")).id(), "Europe/Berlin");
    FakeConnector connector{std::make_shared<FakeConnection>(FakeConnection{J(R"({"tz": "America/New_York"})")})};
    EXPECT_EQ(userTimezone(connector).id(), "America/New_York");
    EXPECT_EQ(userTimezone(*connector.rpc_connector).id(), "America/New_York");
}

TEST(Conversions, OdooDatetimeReadsBothTransportsAndZones) {
    EXPECT_EQ(odooDatetime(Value(false)), std::nullopt);
    EXPECT_EQ(odooDatetime(Value(nullptr)), std::nullopt);
    EXPECT_EQ(odooDatetime(Value("")), std::nullopt);
    EXPECT_EQ(odooDatetime(Value("2024-05-01 10:20:30.123456")), plainAt(2024, 5, 1, 10, 20, 30));
    EXPECT_EQ(odooDatetime(Value("2024-5-1 1:2:3")), plainAt(2024, 5, 1, 1, 2, 3));
    EXPECT_EQ(odooDatetime(Value("20240501T10:20:30")), plainAt(2024, 5, 1, 10, 20, 30));
    const QDateTime twoAhead(QDate(2024, 5, 1), QTime(12, 0), QTimeZone(2 * 3600));
    EXPECT_EQ(odooDatetime(twoAhead), plainAt(2024, 5, 1, 10, 0));
    EXPECT_EQ(odooDatetime(QDateTime(QDate(2024, 5, 1), QTime(12, 0))), plainAt(2024, 5, 1, 12, 0))
        << "a date-time without a zone answers itself";
    for (const char* bad : {"2024-05-01T10:20:30", "2024-05-01", "2024-13-01 00:00:00", "yesterday"})
        EXPECT_THROW(odooDatetime(Value(bad)), DateParseError) << bad;
}

TEST(Conversions, UtcAndTheUsersWallClockAcrossDaylightSaving) {
    const QTimeZone berlin("Europe/Berlin");  // one hour ahead in winter, two in summer
    struct Case {
        const char* utc;
        const char* wall;
    };
    for (const Case& c : std::vector<Case>{{"2024-01-15 10:00:00", "2024-01-15 11:00:00"},
                                           {"2024-07-15 10:00:00", "2024-07-15 12:00:00"},
                                           {"2024-03-31 00:59:59", "2024-03-31 01:59:59"},
                                           {"2024-03-31 01:00:00", "2024-03-31 03:00:00"},
                                           {"2024-12-31 23:30:00", "2025-01-01 00:30:00"}}) {
        EXPECT_EQ(utcToUserText(Value(c.utc), berlin), c.wall) << c.utc;
        EXPECT_EQ(userToUtc(Value(c.wall), berlin), c.utc) << c.wall;
    }
    const QTimeZone newYork("America/New_York");
    EXPECT_EQ(utcToUserText(Value("2024-07-15 03:00:00"), newYork), "2024-07-14 23:00:00");
    EXPECT_EQ(userToUtc(QDateTime(QDate(2024, 7, 15), QTime(12, 0), QTimeZone("Asia/Tokyo")), berlin),
              "2024-07-15 10:00:00")
        << "a zone the value carries is replaced, not converted";
    EXPECT_EQ(utcToUser(Value(false), berlin), std::nullopt);
    EXPECT_EQ(utcToUserText(Value(nullptr), berlin), "");
    EXPECT_EQ(userToUtc(QDateTime(), berlin), false);
    EXPECT_EQ(userToUtc(Value(nullptr), berlin), false);
    EXPECT_EQ(userToUtc(Value(""), berlin), false);

    FakeConnection conn{J(R"({"tz": "Europe/Berlin"})")};
    EXPECT_EQ(utcToUserText(Value("2024-07-15 10:00:00"), conn), "2024-07-15 12:00:00");
    FakeConnection noZone{Value::object()};
    EXPECT_EQ(utcToUserText(Value("2024-07-15 10:00:00"), noZone), "2024-07-15 10:00:00");
}

TEST(Conversions, OdooDateReadsTheDatePart) {
    EXPECT_EQ(odooDate(Value(false)), std::nullopt);
    EXPECT_EQ(odooDate(Value("2024-05-01 23:59:59")), QDate(2024, 5, 1));
    EXPECT_EQ(odooDate(Value("20240501T23:59:59")), QDate(2024, 5, 1));
    EXPECT_EQ(odooDate(QDateTime(QDate(2024, 5, 1), QTime(23, 0), QTimeZone("Asia/Tokyo"))), QDate(2024, 5, 1));
    EXPECT_EQ(odooDate(QDate(2024, 2, 29)), QDate(2024, 2, 29));
    EXPECT_THROW(odooDate(Value("2024-05")), DateParseError);
}
