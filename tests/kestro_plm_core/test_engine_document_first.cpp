// The commands that work on a file's document, on a file the ERP has no document of yet (as the
// save form's Upload leaves it, which writes products and bills of materials only): each offers
// to save the file into the ERP first and then does its work; declined, it says which step is
// missing and writes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "engine_support.h"
#include "kestro_plm_core/client/engine_detail.h"

namespace kestro_plm_core::testing {
namespace {

using common::Value;

class EngineDocumentFirst : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        start(assemblyFixture());
        prompts->shown.clear();
    }
    Value holder(const std::string& code) const { return erpDocument(code)->value("checked_out_by", Value()); }
    // The question of the offer, for a command as it names itself.
    static std::string offer(const std::string& command) {
        return "top.fasm has no document in Odoo yet, and " + command + " works on the file's document";
    }
};

TEST_F(EngineDocumentFirst, EachCommandOffersTheSaveAndDeclinedWritesNothing) {
    struct Case {
        const char* command;
        std::function<Value()> run;
        std::string said;  // the first words of its warning
    };
    const std::vector<Case> cases{
        {"Check out", [&] { return app->CheckOutRecursive(); }, "The document cannot be checked out.\n\n"},
        {"Check in", [&] { return app->CheckInRecursive(); }, "Active document not found in odoo !!\n\n"},
        {"Open related", [&] { return app->OpenRelatedDocs(); },
         "top.fasm is not saved in Odoo, so nothing is related to it yet.\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        prompts->shown.clear();
        prompts->questions.clear();
        c.run();
        ASSERT_EQ(prompts->questions.size(), 1u);
        EXPECT_EQ(prompts->questions[0].rfind(offer(c.command), 0), 0u) << prompts->questions[0];
        EXPECT_EQ(erpDocument("D-TOP"), nullptr) << "declined, nothing is saved";
        const auto warnings = prompts->texts(client::MSG_WARNING);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], c.said + client::engine_detail::noDocumentStep());
    }
}

TEST_F(EngineDocumentFirst, AgreedTheFileIsSavedAndCheckedOutToTheUser) {
    prompts->answers = {true};
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::S_OK));
    ASSERT_EQ(prompts->questions.size(), 1u) << "asked once, no second question for the check-out";
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"}) {
        ASSERT_NE(erpDocument(code), nullptr) << code << " was not saved";
        EXPECT_EQ(holder(code), "anna") << code;
    }
    // What the agreed save did, not "already checked out", which read as if nothing was done.
    EXPECT_EQ(prompts->texts(client::MSG_INFO),
              std::vector<std::string>{
                  "top.fasm and the files it uses are saved into Odoo and checked out to you: they are yours to change."});
}

TEST_F(EngineDocumentFirst, AgreedTheCheckInChecksInWhatTheSaveTook) {
    connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) { return plan; };
    prompts->answers = {true};
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    ASSERT_NE(erpDocument("D-TOP"), nullptr);
    EXPECT_EQ(holder("D-TOP"), Value()) << "the document saved first is checked in";
    EXPECT_EQ(prompts->texts(client::MSG_INFO), std::vector<std::string>{"Checked-in recursively successfully"});
}

}  // namespace
}  // namespace kestro_plm_core::testing
