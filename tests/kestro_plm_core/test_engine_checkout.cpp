// The check-out command against the in-memory ERP: free, mine, other and released documents,
// stale files and refused items.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine_support.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
using common::Value;
using kestrova::filesystem::paths::isReadOnly;
using kestrova::filesystem::paths::setWritable;

// The in-memory ERP that calls some files stale, or refuses some, at the check-out.
class CheckOutFake : public vuvidevur::backends::fake::FakeBackend {
public:
    // `stale` decides for each item, both ways: a file not named in the set is marked fresh even
    // if the base called it stale.
    core::CheckOutAnalysis analyse_check_out(const core::ErpRef& ref) override {
        auto analysis = FakeBackend::analyse_check_out(ref);
        for (auto& item : analysis.items) item.stale = stale.count(item.file_name) != 0;
        return analysis;
    }
    // The base carries out the check-out first; a refusal then changes the answer alone, so what
    // the base did to its own records stands. With pin.fprt refused, its item comes back not
    // allowed, with the reason "pin.fprt is locked".
    std::vector<core::CheckOutItem> check_out(const std::vector<core::CheckOutItem>& items, bool force) override {
        forced = force;
        auto out = FakeBackend::check_out(items, force);
        for (auto& item : out)
            if (refused.count(item.file_name)) {
                item.allowed = false;
                item.reason = item.file_name + " is locked";
            }
        return out;
    }
    std::set<std::string> stale;
    std::set<std::string> refused;
    bool forced = false;
};

// The in-memory ERP whose check-out runs `onCheckOut` once it has taken the documents.
class AfterCheckOutFake : public CheckOutFake {
public:
    // The hook runs when the base has finished but the caller has not yet seen the answer, the
    // moment at which the CAD can vanish between the two.
    std::vector<core::CheckOutItem> check_out(const std::vector<core::CheckOutItem>& items, bool force) override {
        auto out = CheckOutFake::check_out(items, force);
        if (onCheckOut) onCheckOut();
        return out;
    }
    std::function<void()> onCheckOut;
};

// Starts each test with the assembly free in the ERP and its three files read-only on disk, so
// that both a taken document and a file made writable show up as a change.
class EngineCheckOut : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<CheckOutFake>();
        start(assemblyFixture());
        saveAll();
        // Checked in: free, and read-only in the work space.
        fake->check_in(fake->analyse_check_in(topRef()).models);
        for (const std::string file : {"top.fasm", "arm.fprt", "pin.fprt"}) setWritable(fs::path(pws()) / file, false);
        prompts->shown.clear();
    }
    core::ErpRef topRef() const { return fake->find_documents("D-TOP").front(); }
    // A reference into the ERP's own record, so assigning to a field changes what the engine sees
    // next. The document must exist; with several revisions the first one found is used.
    Value& record(const std::string& code) {
        return *fake->document_record(fake->find_documents(code).front().key().get<std::int64_t>());
    }
    std::shared_ptr<CheckOutFake> erp;
};

TEST_F(EngineCheckOut, AFreeDocumentIsTakenWithEverythingUnderItAndMadeWritable) {
    prompts->answers = {true};
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::S_OK));
    EXPECT_EQ(prompts->questions,
              std::vector<std::string>{"Document will be checked out.\nWould you like to continue?"});
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"})
        EXPECT_EQ(record(code)["checked_out_by"], "anna") << code;
    for (const std::string file : {"top.fasm", "arm.fprt", "pin.fprt"})
        EXPECT_FALSE(isReadOnly(fs::path(pws()) / file)) << file;
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message, "Checked-out recursively successfully");
    EXPECT_EQ(prompts->shown[0].msecs, client::NOTICE_MSECS);
    EXPECT_FALSE(erp->forced);
}

TEST_F(EngineCheckOut, EachStateOfTheDocumentGetsItsAnswer) {
    struct Case {
        // No `holder` means nobody holds the document and no `type` means that nothing is shown;
        // `requests` is how many check-in requests the case adds.
        std::string holder, state;
        std::deque<bool> answers;
        Value answer;
        std::string type, message;
        std::size_t requests;
    };
    // With bob as the holder, a no sends nothing and a yes sends one request, yet both answer
    // E_FAIL since the document is not taken. A released document fails without a question.
    // Declining a free one is S_OK: the user's own no is not a failure.
    const std::vector<Case> cases{
        {"bob", "draft", {false}, client::E_FAIL, "", "", 0},
        {"bob", "draft", {true}, client::E_FAIL, client::MSG_INFO, "Check-in request sent.", 1},
        {"", "released", {}, client::E_FAIL, client::MSG_WARNING, "released", 0},
        {"", "draft", {false}, client::S_OK, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder + "/" + c.state + "/" + std::to_string(c.answers.size()));
        // The cases share one ERP, so each sets both fields anew; no case takes a document, which
        // keeps the parts free for the next.
        record("D-TOP")["checked_out_by"] = c.holder.empty() ? Value() : Value(c.holder);
        record("D-TOP")["state"] = c.state;
        prompts->shown.clear();
        prompts->questions.clear();
        prompts->answers = c.answers;
        // Requests pile up over the cases, so the count is compared with the one before: the
        // second case adds one, and the two after it must leave the higher count as it is.
        const std::size_t before = fake->check_out_requests().size();
        EXPECT_EQ(app->CheckOutRecursive(), c.answer);
        EXPECT_EQ(fake->check_out_requests().size(), before + c.requests);
        if (c.type.empty()) {
            EXPECT_TRUE(prompts->shown.empty());
        } else {
            ASSERT_EQ(prompts->shown.size(), 1u);
            EXPECT_EQ(prompts->shown[0].type, c.type);
            EXPECT_EQ(prompts->shown[0].message, c.message);
        }
        if (c.holder == "bob") {
            ASSERT_EQ(prompts->questions.size(), 1u);
            EXPECT_EQ(prompts->questions[0], "checked out by bob\n\nWould you like to send a check-in request?");
        }
        EXPECT_EQ(record("D-ARM")["checked_out_by"], Value()) << "nothing was taken";
    }
}

// A document the user holds already: "already checked out" when everything under it is the
// user's too; otherwise the files under it the user does not hold are offered and taken. Said
// alone, it left a new revision saved without its parts at a dead end: no command took them.
TEST_F(EngineCheckOut, ADocumentAlreadyTheUsersOffersTheFilesUnderItThatAreNot) {
    // Held by the user in the ERP and writable on disk, as a document is that this user checked
    // out; the parts stay free and read-only.
    record("D-TOP")["checked_out_by"] = "anna";
    setWritable(fs::path(pws()) / "top.fasm", true);
    const std::string offer =
        "The document is already checked out on this machine.\n\nThese files it uses are not checked out to "
        "you:\narm.fprt\npin.fprt\n\nCheck them out too?";
    prompts->answers = {false};
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::S_OK));
    EXPECT_EQ(prompts->questions, std::vector<std::string>{offer});
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(record("D-ARM")["checked_out_by"], Value()) << "declined, nothing is taken";

    prompts->questions.clear();
    prompts->answers = {true};
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::S_OK));
    EXPECT_EQ(prompts->questions, std::vector<std::string>{offer});
    for (const std::string code : {"D-ARM", "D-PIN"}) EXPECT_EQ(record(code)["checked_out_by"], "anna") << code;
    for (const std::string file : {"arm.fprt", "pin.fprt"}) EXPECT_FALSE(isReadOnly(fs::path(pws()) / file)) << file;
    EXPECT_EQ(prompts->texts(client::MSG_INFO), std::vector<std::string>{"Checked-out recursively successfully"});

    // Everything the user's: said so, nothing asked.
    prompts->shown.clear();
    // No answers are set for this run, as no question may come up now that the parts are the
    // user's too.
    prompts->questions.clear();
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::S_OK));
    EXPECT_TRUE(prompts->questions.empty());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message, "The document is already checked out on this machine.");
    EXPECT_EQ(prompts->shown[0].msecs, client::NOTICE_MSECS);
}

TEST_F(EngineCheckOut, StaleFilesAreAskedAboutAndRenewedFromTheErp) {
    erp->stale = {"arm.fprt", "pin.fprt"};
    // Two questions come in order: the check-out itself, then the stale files. The no to the
    // second must stop everything before the ERP takes a document, D-TOP included, although it is
    // not stale.
    prompts->answers = {true, false};
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::S_OK)) << "declining the stale files takes nothing";
    ASSERT_EQ(prompts->questions.size(), 2u);
    EXPECT_EQ(prompts->questions[1],
              "These files are not up to date here:\narm.fprt\npin.fprt\n\nCheck out anyway? The file "
              "will be closed, downloaded again from Odoo and reopened.");
    EXPECT_EQ(record("D-TOP")["checked_out_by"], Value());

    prompts->answers = {true, true};
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::S_OK));
    // Set by the fake from the last call: the yes to the stale question has to reach the ERP as
    // `force`, where a plain check-out sends false.
    EXPECT_TRUE(erp->forced) << "the ERP was asked to take stale files";
    EXPECT_FALSE(isReadOnly(fs::path(pws()) / "top.fasm")) << "the renewed file is the user's";
}

TEST_F(EngineCheckOut, RefusedItemsAreListedAndTheTakenOnesStayWritable) {
    erp->refused = {"pin.fprt"};
    prompts->answers = {true};
    // One refusal makes the whole command answer E_FAIL, but the files of the taken items stay
    // usable: arm.fprt is writable while pin.fprt stays read-only.
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::E_FAIL));
    ASSERT_EQ(prompts->texts(client::MSG_WARNING), std::vector<std::string>{"\npin.fprt is locked"});
    EXPECT_FALSE(isReadOnly(fs::path(pws()) / "arm.fprt"));
    EXPECT_TRUE(isReadOnly(fs::path(pws()) / "pin.fprt"));
}

TEST_F(EngineCheckOut, AFileNameThatIsNoPlainNameIsNeverTouched) {
    // Joined to the work space, this name leads to its parent folder, so following it would change
    // the flag of a file that is not the engine's to touch.
    record("D-PIN")["document_file_name"] = "../outside.fprt";
    const fs::path outside = fs::path(pws()).parent_path() / "outside.fprt";
    { std::ofstream(outside) << "x"; }
    // Written and closed first, then made read-only: a flag found cleared at the end would be the
    // check-out's doing.
    setWritable(outside, false);
    prompts->answers = {true};
    EXPECT_EQ(app->CheckOutRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(isReadOnly(outside)) << "a file outside the work space was made writable";
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0],
              "\n'../outside.fprt' is not a plain file name: its file was not made writable");
}

// The CAD closed under the check-out: while one of its questions is open, nothing is checked
// out, no file is made writable, and the user is told the CAD was closed; once Odoo has taken
// the documents, the words say they are checked out to the user and that the file did not
// take Odoo's values. Before, the documents were checked out all the same and the words said
// only that the CAD was closed, or, under the stale files' question, nothing at all.
struct ClosedUnderCheckOut {
    const char* name;
    std::set<std::string> stale;
    std::string closedAt;  // the question the CAD is closed under; empty: Odoo's check-out
    bool checkedOut;
};

class EngineCheckOutCadClosed : public EngineTest, public ::testing::WithParamInterface<ClosedUnderCheckOut> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<AfterCheckOutFake>();
        start(assemblyFixture());
        saveAll();
        fake->check_in(fake->analyse_check_in(fake->find_documents("D-TOP").front()).models);
        for (const std::string file : {"top.fasm", "arm.fprt", "pin.fprt"}) setWritable(fs::path(pws()) / file, false);
        prompts->shown.clear();
    }
    std::shared_ptr<AfterCheckOutFake> erp;
};

TEST_P(EngineCheckOutCadClosed, SaysWhatOdooHoldsAndChecksOutNothingBeforeOdooIsAsked) {
    const ClosedUnderCheckOut& c = GetParam();
    const std::string closed = "FakeCad was closed, or no longer answers: open it again and try again.";
    auto quit = [this] { cad->model().application()->call("Quit"); };
    erp->stale = c.stale;
    // Both answers are yes, so a check-out that does not take place is due to the closed CAD and
    // not to the user.
    prompts->answers = {true, true};
    prompts->onAsk = [&](const std::string& question) {
        // rfind at position 0 tests whether the question starts with `closedAt`. An empty string
        // would match the first question, hence the check before it; that case closes the CAD from
        // the ERP's hook.
        if (!c.closedAt.empty() && question.rfind(c.closedAt, 0) == 0) quit();
    };
    if (c.closedAt.empty()) erp->onCheckOut = quit;
    EXPECT_NE(app->CheckOutRecursive(), Value(client::S_OK));
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"}) {
        const Value holder =
            (*fake->document_record(fake->find_documents(code).front().key().get<std::int64_t>()))["checked_out_by"];
        EXPECT_EQ(holder, c.checkedOut ? Value("anna") : Value()) << code;
    }
    // Disk and ERP have to agree: read-only when nothing was taken, writable when the documents
    // are the user's, even though the CAD is gone.
    for (const std::string file : {"top.fasm", "arm.fprt", "pin.fprt"})
        EXPECT_EQ(isReadOnly(fs::path(pws()) / file), !c.checkedOut) << file;
    const std::string behind = "top.fasm and the files it uses are checked out to you, but Odoo's values could not be "
                               "written into the CAD file " + (fs::path(pws()) / "top.fasm").string() + ": " + closed;
    // Exactly one error in each case, so the closed CAD is not reported a second time beside the
    // longer words.
    EXPECT_EQ(prompts->texts(client::MSG_ERROR), std::vector<std::string>{c.checkedOut ? behind : closed});
}

// The stale set is filled only where that question has to come up; the last case leaves it empty
// and lets the check-out pass before the CAD closes.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineCheckOutCadClosed,
    ::testing::Values(
        ClosedUnderCheckOut{"UnderTheQuestion", {}, "Document will be checked out.", false},
        ClosedUnderCheckOut{"UnderTheStaleFilesQuestion", {"arm.fprt"}, "These files are not up to date", false},
        ClosedUnderCheckOut{"OnceOdooTookTheDocuments", {}, "", true}),
    [](const ::testing::TestParamInfo<ClosedUnderCheckOut>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestro_plm_core::testing
