// The 3D readers' shared calls: the error kind a question on no object fails with, a property
// put through the kept dispatch id, the guard's fallback and warnings, and the walk of a
// collection that ends at its first missing item and within the bound.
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

TEST(Read3dSupport, ACollectionIsWalkedToItsFirstMissingItemAndNeverPastTheBound) {
    struct Case {
        const char* what;
        long long count;
        long long held;     // items the collection really has
        long long nothing;  // the position that answers no object (0: none)
        std::string error;  // empty: no error, every item answered
        int asked;          // Item questions
    };
    const std::vector<Case> cases = {
        {"as counted", 3, 3, 0, "", 3},
        {"an absurd count", 1LL << 40, 3, 0,
         "The CAD counts 1099511627776 items in 'faces', more than the 1000000 a read takes from one collection", 0},
        // The CAD's own refusal of an Item passes on as the CAD gave it.
        {"more counted than held", 5, 3, 0, tessarix::com::ComError(tessarix::com::DISP_E_BADINDEX).what(), 4},
        {"an item that is no object", 5, 5, 2, "Item 2 of the 5 items the CAD counts in 'faces' is missing", 2},
    };
    auto monitor = std::make_shared<tessarix::com::SimMonitor>();
    const auto face = std::make_shared<tessarix::com::SimObject>("Face", monitor);
    for (const Case& c : cases) {
        auto list = std::make_shared<tessarix::com::SimObject>("Faces", monitor);
        list->property("Count", [&c](const tessarix::com::Args&) { return Variant(static_cast<std::int64_t>(c.count)); });
        list->method("Item", [&c, face](const tessarix::com::Args& args) {
            const auto i = args[0].toInt();
            if (i == c.nothing) return Variant::nothing();
            if (i > c.held) throw tessarix::com::ComError(tessarix::com::DISP_E_BADINDEX);
            return Variant(face);
        }, 1, 1);
        monitor->resetCalls();
        read3d::Com call;
        try {
            const auto items = call.items(list, "faces");
            EXPECT_TRUE(c.error.empty()) << c.what << ": no error";
            EXPECT_EQ(items.size(), static_cast<std::size_t>(c.count)) << c.what;
        } catch (const tessarix::CadError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << c.what;
            EXPECT_FALSE(c.error.empty()) << c.what << ": " << e.what();
        } catch (const tessarix::com::ComError& e) {
            EXPECT_EQ(e.hresult(), tessarix::com::DISP_E_BADINDEX) << c.what;
            EXPECT_EQ(std::string(e.what()), c.error) << c.what;
        }
        EXPECT_EQ(monitor->calls("Faces.Item"), c.asked) << c.what;
    }
}
