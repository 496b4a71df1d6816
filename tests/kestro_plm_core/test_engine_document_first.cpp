// The commands that work on a file's document, on a file the ERP has no document of yet (as the
// save form's Upload leaves it, which writes products and bills of materials only): each offers
// to save the file into the ERP first and then does its work; declined, it says which step is
// missing and writes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "engine_support.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "vuvidevur/core/errors.h"

namespace kestro_plm_core::testing {
namespace {

using common::Value;

class EngineDocumentFirst : public EngineTest {
public:
    // The question of the offer, for a command as it names itself.
    static std::string offer(const std::string& command) {
        return "top.fasm has no document in Odoo yet, and " + command + " works on the file's document";
    }

protected:
    void SetUp() override {
        EngineTest::SetUp();
        start(assemblyFixture());
        prompts->shown.clear();
    }
    Value holder(const std::string& code) const { return erpDocument(code)->value("checked_out_by", Value()); }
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

class EngineDocumentFirstStopped : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<StopsAfterTheDocuments>();
        erp->why = "The server went away";
        start(assemblyFixture());
        connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) { return plan; };
    }
    // The components the ERP's bill of the top product names.
    std::set<Value> billOfTop() const {
        std::set<Value> out;
        const auto top = fake->find_products("P-TOP", 0);
        if (top.empty()) return out;
        for (const auto& line : fake->product_record(top.front().key().get<std::int64_t>())->value("bom", Value::array()))
            out.insert(line[0]);
        return out;
    }
    // The command's first run, its offered save stopped midway by the ERP; then its second run,
    // the ERP well again and every question agreed to.
    void stopThenRunAgain(const std::function<Value()>& run) {
        erp->stop = true;
        prompts->answers = {true};
        run();
        ASSERT_NE(erpDocument("D-TOP"), nullptr) << "the stopped save made the document";
        ASSERT_TRUE(billOfTop().empty()) << "and no bill";
        erp->stop = false;
        prompts->shown.clear();
        prompts->questions.clear();
        prompts->answers = {true, true};
        run();
    }
    std::shared_ptr<StopsAfterTheDocuments> erp;
};

// The save a document command offered first, stopped midway, left the file's document in the ERP
// without its links to the files it uses, and the next Check in checked that document in as it
// was: the next run of either command saves the file again whole first, then does its work.
TEST_F(EngineDocumentFirstStopped, CheckInAfterAStoppedSaveSavesItWholeFirst) {
    stopThenRunAgain([&] { return app->CheckInRecursive(); });
    ASSERT_FALSE(prompts->questions.empty());
    EXPECT_EQ(prompts->questions[0], "Odoo holds the document of top.fasm checked out to you, but its last save into "
                                     "Odoo stopped before it was whole.\n\nSave it and the files it uses into Odoo "
                                     "again now, whole: its file, the files it uses and its bill of materials?");
    EXPECT_EQ(billOfTop(), (std::set<Value>{fake->find_products("P-ARM", 0).front().key(),
                                            fake->find_products("P-PIN", 0).front().key()}));
    for (const std::string code : {"D-ARM", "D-PIN"}) EXPECT_NE(erpDocument(code), nullptr) << code << " was not saved";
    EXPECT_EQ(erpDocument("D-TOP")->value("checked_out_by", Value()), Value()) << "then checked in";
    EXPECT_EQ(prompts->texts(client::MSG_INFO), std::vector<std::string>{"Checked-in recursively successfully"});
}

TEST_F(EngineDocumentFirstStopped, CheckOutAfterAStoppedSaveSavesItWhole) {
    stopThenRunAgain([&] { return app->CheckOutRecursive(); });
    ASSERT_FALSE(prompts->questions.empty());
    EXPECT_EQ(prompts->questions[0].rfind("Odoo holds the document of top.fasm checked out to you", 0), 0u)
        << prompts->questions[0];
    EXPECT_EQ(billOfTop(), (std::set<Value>{fake->find_products("P-ARM", 0).front().key(),
                                            fake->find_products("P-PIN", 0).front().key()}));
    EXPECT_EQ(erpDocument("D-TOP")->value("checked_out_by", Value()), "anna");
}

// An ERP that refuses a user without the rights to make bills of materials while `stop` holds, as
// Odoo does: its save writes the documents and refuses the first bill, and the rights a save
// needs, asked, are refused in the backend's words.
class LacksBillRights : public StopsAfterTheDocuments {
public:
    LacksBillRights() { why = "You are not allowed to create 'Bill of Material' (mrp.bom) records."; }
    Value call(const std::string& operation, const Value& args, const Value& kwargs) override {
        if (operation != "checkSaveRights") return StopsAfterTheDocuments::call(operation, args, kwargs);
        asked.push_back(args.at(0));
        for (const Value& need : args.at(0))
            if (stop && need == "bills of materials") throw vuvidevur::core::ErpServerError(WORDS);
        return Value();
    }
    static constexpr const char* WORDS =
        "The user 'anna' lacks rights this save needs: to create bills of materials and their lines. Nothing was "
        "written.";
    std::vector<Value> asked;
};

class EngineDocumentFirstRights : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<LacksBillRights>();
        start(assemblyFixture());
        connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) { return plan; };
        prompts->shown.clear();
    }
    std::shared_ptr<LacksBillRights> erp;
};

// The offered save of a user who may not make the assembly's bills wrote every document, checked
// out, before the ERP refused the first bill: it is refused before anything is written, in the
// ERP's words, and once the rights are given the command offers the same first save again.
TEST_F(EngineDocumentFirstRights, ASaveTheUserLacksRightsForWritesNothingAndIsOfferedAgain) {
    const std::vector<std::pair<const char*, std::function<Value()>>> commands{
        {"Check out", [&] { return app->CheckOutRecursive(); }},
        {"Check in", [&] { return app->CheckInRecursive(); }},
    };
    for (const auto& [command, run] : commands) {
        SCOPED_TRACE(command);
        erp->stop = true;
        erp->asked.clear();
        prompts->shown.clear();
        prompts->questions.clear();
        prompts->answers = {true};
        run();
        EXPECT_EQ(erp->asked, (std::vector<Value>{Value::array({"products", "bills of materials"})}));
        const auto errors = prompts->texts(client::MSG_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(LacksBillRights::WORDS), std::string::npos) << errors[0];
        for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"})
            EXPECT_EQ(erpDocument(code), nullptr) << code << " was saved although the save was refused";
    }
    erp->stop = false;
    prompts->questions.clear();
    prompts->answers = {true};
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::S_OK));
    ASSERT_EQ(prompts->questions.size(), 1u);
    EXPECT_EQ(prompts->questions[0].rfind(EngineDocumentFirst::offer("Check out"), 0), 0u)
        << "nothing was half made, so no save is offered again as stopped: " << prompts->questions[0];
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"}) EXPECT_NE(erpDocument(code), nullptr) << code;
}

}  // namespace
}  // namespace kestro_plm_core::testing
