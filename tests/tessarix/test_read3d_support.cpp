// The 3D readers' shared calls: the error kind a question on no object fails with, a property
// put through the kept dispatch id, and the guard's fallback and warnings.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tessarix/com/simulated.h"
#include "tessarix/errors.h"
#include "tessarix/read3d_support.h"

using common::Value;
using tessarix::com::Variant;
namespace read3d = tessarix::read3d;

TEST(Read3dSupport, AQuestionOnNoObjectFailsWithTheReadersErrorKindBeforeAnythingIsAsked) {
    struct Case {
        read3d::NoObject kind;
        bool attributeError;
    };
    for (const Case& c : {Case{read3d::NoObject::CadError, false}, Case{read3d::NoObject::AttributeError, true}}) {
        read3d::Com call(c.kind);
        const std::vector<std::function<void()>> questions = {
            [&] { call(nullptr, "doc", "Name"); },
            [&] { call.object(nullptr, "doc", "Name"); },
            [&] { call.fresh(nullptr, "Name"); },
            [&] { call.put(nullptr, "doc", "Name", Variant("x")); },
        };
        for (const auto& ask : questions) {
            try {
                ask();
                ADD_FAILURE() << "no error";
            } catch (const tessarix::CadError& e) {
                EXPECT_STREQ(e.what(), "'NoneType' object has no attribute 'Name'");
                EXPECT_EQ(dynamic_cast<const tessarix::AttributeError*>(&e) != nullptr, c.attributeError);
            }
        }
        EXPECT_TRUE(call.items(nullptr, "docs").empty()) << "no collection has no items";
    }
}

TEST(Read3dSupport, PutWritesThePropertyAndTheGuardWarnsOnlyForNamedFailures) {
    auto doc = std::make_shared<tessarix::com::SimObject>("Document", nullptr);
    doc->value("Visible", false);
    read3d::Com call;
    call.put(doc, "doc", "Visible", Variant(true));
    EXPECT_TRUE(call(doc, "doc", "Visible").toBool());

    Value record = {{"warnings", Value::array()}};
    const auto fail = []() -> int { throw std::runtime_error("refused"); };
    EXPECT_EQ(read3d::guarded(&record, [] { return 7; }, "count", -1), 7);
    EXPECT_EQ(read3d::guarded(&record, fail, "", -1), -1);
    EXPECT_EQ(read3d::guarded(&record, fail, "count", -2), -2);
    EXPECT_EQ(read3d::guarded(nullptr, fail, "count", -3), -3) << "no record: the fallback alone";
    read3d::warn(&record, "the part has no facets");
    read3d::warn(nullptr, "lost");
    EXPECT_EQ(record["warnings"], Value::array({"count: refused", "the part has no facets"}));
}
