// Errors of the ERP layer, object references and kinds.
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/refs.h"

namespace core = vuvidevur::core;
using common::Value;
using core::ErpRef;

namespace {

template <class E>
void throw_kind(const std::string& message) {
    throw E(message);
}

}  // namespace

TEST(ErpErrors, EveryKindIsAnErpErrorAndNoKindCatchesAnother) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        int kind;
    };
    const std::vector<Case> cases{
        {"connection", [] { throw_kind<core::ErpConnectionError>("down"); }, 0},
        {"server", [] { throw_kind<core::ErpServerError>("refused"); }, 1},
        {"not supported", [] { throw_kind<core::ErpNotSupported>("no"); }, 2},
        {"validation", [] { throw_kind<core::ErpValidationError>("bad"); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.raise(), core::ErpError);
        int caught = -1;
        try {
            c.raise();
        } catch (const core::ErpConnectionError&) {
            caught = 0;
        } catch (const core::ErpServerError&) {
            caught = 1;
        } catch (const core::ErpNotSupported&) {
            caught = 2;
        } catch (const core::ErpValidationError&) {
            caught = 3;
        }
        EXPECT_EQ(caught, c.kind);
    }
}

TEST(ErpErrors, TextIsTheMessageAndAConvertedFailureStaysReachable) {
    EXPECT_STREQ(core::ErpServerError("odoo said no").what(), "odoo said no");
    EXPECT_STREQ(core::ErpError("").what(), "");
    try {
        try {
            throw std::runtime_error("socket closed");
        } catch (...) {
            std::throw_with_nested(core::ErpConnectionError("The server cannot be reached"));
        }
    } catch (const core::ErpConnectionError& error) {
        EXPECT_STREQ(error.what(), "The server cannot be reached");
        try {
            std::rethrow_if_nested(error);
            FAIL() << "the cause was lost";
        } catch (const std::runtime_error& cause) {
            EXPECT_STREQ(cause.what(), "socket closed");
        }
    }
}

TEST(ErpRefs, UnknownKindsAreRefusedWithTheirQuotedForm) {
    for (const char* kind : {"Document", "drawing", "", "it's"}) {
        SCOPED_TRACE(kind);
        try {
            ErpRef("odoo", kind, 1);
            FAIL() << "accepted";
        } catch (const core::ValueError& error) {
            const std::string quoted = std::string(kind) == "it's" ? "\"it's\"" : "'" + std::string(kind) + "'";
            EXPECT_EQ(std::string(error.what()), "Unknown ErpRef kind " + quoted);
        }
    }
    for (auto kind : core::Kind::ALL) EXPECT_NO_THROW(ErpRef("odoo", std::string(kind), 1));
}

TEST(ErpRefs, OnlyHashabilityOfTheKeyIsChecked) {
    EXPECT_NO_THROW(ErpRef("fake", "document", 0));
    EXPECT_NO_THROW(ErpRef("fake", "document", ""));
    EXPECT_NO_THROW(ErpRef("fake", "document", Value::array()));
    EXPECT_NO_THROW(ErpRef("fake", "document", Value::array({"DOC", "A"})));
    EXPECT_THROW(ErpRef("fake", "document", Value::object({{"id", 1}})), core::TypeError);
    EXPECT_THROW(ErpRef("fake", "document", Value::array({Value::object()})), core::TypeError);
    EXPECT_FALSE((std::is_assignable_v<decltype(std::declval<ErpRef&>().kind()), std::string>));
}

TEST(ErpRefs, EqualityHashAndTextForms) {
    const ErpRef a("odoo", "document", 42), b("odoo", "document", 42), fake("fake", "document", 42);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ErpRef>{}(a), std::hash<ErpRef>{}(b));
    EXPECT_NE(a, fake);
    EXPECT_NE(a, ErpRef("odoo", "product", 42));
    EXPECT_EQ(ErpRef("odoo", "document", 1), ErpRef("odoo", "document", 1.0));
    EXPECT_EQ(std::hash<ErpRef>{}(ErpRef("odoo", "document", 1)), std::hash<ErpRef>{}(ErpRef("odoo", "document", 1.0)));
    const std::unordered_set<ErpRef> set{a, b, fake};
    EXPECT_EQ(set.size(), 2u);

    EXPECT_EQ(a.str(), "odoo:document:42");
    EXPECT_EQ(ErpRef("x", "document", Value::array({"DOC", "A"})).str(), "x:document:('DOC', 'A')");
    EXPECT_EQ(ErpRef("x", "document", Value::array({"DOC"})).str(), "x:document:('DOC',)");
    EXPECT_EQ(ErpRef("x", "bom", "B-1").str(), "x:bom:B-1");
    EXPECT_EQ(a.repr(), "ErpRef(erp='odoo', kind='document', key=42)");
    EXPECT_EQ(ErpRef("x", "bom", "B-1").repr(), "ErpRef(erp='x', kind='bom', key='B-1')");
}

TEST(ErpRefs, TravelInsideJsonAndComeBack) {
    const ErpRef ref("fake", "product", 7);
    EXPECT_EQ(ErpRef::from_value(ref.to_value()), ref);
    EXPECT_THROW(ErpRef::from_value(Value("fake:product:7")), core::ValueError);
    EXPECT_THROW(ErpRef::from_value(Value::object({{"erp", "fake"}, {"kind", "thing"}, {"key", 1}})), core::ValueError);
}
