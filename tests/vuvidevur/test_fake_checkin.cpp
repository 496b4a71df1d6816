// The in-memory backend: check-in and check-out.
#include <gtest/gtest.h>

#include "fake_helpers.h"

using namespace fake_testing;
using Refs = std::vector<core::ErpRef>;

namespace {

// Makes `child` a document below `parent`, the way attachments and extra files are.
void placeBelow(FakeBackend& backend, const core::ErpRef& parent, const core::ErpRef& child) {
    (*backend.document_record(key(parent)))["children"].push_back(key(child));
}

// Keeps the order of the items, so a comparison also fixes the order in which documents were
// visited.
Refs refs_of(const std::vector<core::CheckOutItem>& items) {
    Refs out;
    for (const auto& item : items) out.push_back(item.ref);
    return out;
}

}  // namespace

TEST(FakeCheckIn, WalksBelowADocumentOnceEachAndEndsInLoops) {
    FakeBackend backend;
    login(backend);
    // Forms a diamond with a loop: R leads to A and B, both lead to D, and D leads back to A.
    const auto r = backend.add_document("R"), a = backend.add_document("A"), b = backend.add_document("B"),
               d = backend.add_document("D");
    placeBelow(backend, r, a);
    placeBelow(backend, r, b);
    placeBelow(backend, a, d);
    placeBelow(backend, b, d);
    placeBelow(backend, d, a);  // a loop
    // The order shows a walk level by level: A and B come before D, where going deep first would
    // give R, A, D, B. D is reached twice but listed once, and the way back to A adds nothing.
    EXPECT_EQ(refs_of(backend.analyse_check_out(r).items), (Refs{r, a, b, d}));
}

TEST(FakeCheckIn, AnalysisSortsTheUsersDocumentsFromTheOthers) {
    FakeBackend backend;
    login(backend, "anna");
    // Bob holds the root and nobody holds the released document, so M is the only one Anna can
    // check in.
    const auto root = backend.add_document("R", 0, "r.iam", {}, "draft", std::string("bob"));
    const auto mine = backend.add_document("M", 0, "m.ipt", {}, "draft", std::string("anna"));
    const auto released = backend.add_document("X", 0, "x.ipt", {}, "released");
    placeBelow(backend, root, mine);
    placeBelow(backend, root, released);
    const core::CheckInAnalysis analysis = backend.analyse_check_in(root);
    EXPECT_TRUE(analysis.drawings.empty());
    // Sizes are asserted first, because the elements are accessed by index below.
    ASSERT_EQ(analysis.models.size(), 1u);
    ASSERT_EQ(analysis.info.size(), 2u);
    EXPECT_EQ(analysis.models[0].ref, mine);
    EXPECT_EQ(analysis.models[0].message, "Check-Out by me");
    // The root is listed for information only, yet the walk still goes below it and finds M.
    EXPECT_EQ(analysis.info[0].ref, root);
    EXPECT_TRUE(analysis.info[0].is_root);
    EXPECT_EQ(analysis.info[0].message, "not checked out to you");
    EXPECT_EQ(analysis.info[0].document_type, "3D");
    // The keys are compared in order, so the sequence in which the options are offered is fixed as
    // well.
    EXPECT_EQ(analysis.info[0].options.keys(),
              (std::vector<std::string>{"save_and_check_in", "keep_and_go", "discard"}));
    EXPECT_EQ(analysis.info[0].options.at("keep_and_go"), "Keep check-out");
}

TEST(FakeCheckIn, ACheckInFreesEveryDocumentOrNone) {
    FakeBackend backend;
    login(backend, "anna");
    const auto mine = backend.add_document("M", 0, "", {}, "draft", std::string("anna"));
    const auto bobs = backend.add_document("B", 0, "", {}, "draft", std::string("bob"));
    const auto free = backend.add_document("F");
    // Checking in nothing is allowed and must not raise.
    EXPECT_NO_THROW(backend.check_in({}));
    // M alone would pass, but documents 2 and 3 are held by Bob and by nobody. The error names
    // both, not just the first, and M must remain checked out afterwards.
    EXPECT_EQ(error_of([&] { backend.check_in({{mine, "m"}, {bobs, "b"}, {free, "f"}}); }),
              "Cannot check in: fake:document:2, fake:document:3");
    EXPECT_EQ(backend.check_out_state(mine).status, "mine");
    // An unknown document is reported as a server error as well.
    EXPECT_THROW(backend.check_in({{core::ErpRef("fake", "document", 99), "x"}}), core::ErpServerError);
    backend.check_in({{mine, "m"}});
    EXPECT_EQ(backend.check_out_state(mine).status, "free");
}

TEST(FakeCheckIn, StatesOfADocument) {
    FakeBackend backend;
    login(backend, "anna");
    struct Case {
        core::ErpRef ref;
        core::CheckOutState state;
    };
    // The product takes key 1, so the four documents below get keys 2 to 5 and the product's key
    // serves as one that no document has.
    const auto product = backend.add_product("P");
    // Being released outranks the holder: R is held by Anna and still reports "released", not
    // "mine".
    const Case cases[] = {
        {backend.add_document("F"), {"free", ""}},
        {backend.add_document("M", 0, "", {}, "draft", std::string("anna")), {"mine", "Check-Out by me"}},
        {backend.add_document("O", 0, "", {}, "draft", std::string("bob")), {"other", "checked out by bob"}},
        {backend.add_document("R", 0, "", {}, "released", std::string("anna")), {"released", "released"}},
        {core::ErpRef("fake", "document", key(product)), {"not_found", "fake:document:1 does not exist"}},
        {core::ErpRef("odoo", "document", 999), {"not_found", "odoo:document:999 does not exist"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref.str());
        EXPECT_EQ(backend.check_out_state(c.ref), c.state);
    }
    // Key 2 belongs to a stored document, so the foreign system name raises an error here. The
    // unknown key 999 in the table gave "not_found" for the same system.
    EXPECT_THROW(backend.check_out_state(core::ErpRef("odoo", "document", 2)), core::ErpServerError);
}

TEST(FakeCheckOut, TakesWhatTheRulesAllow) {
    FakeBackend backend;
    login(backend, "anna");
    const auto root = backend.add_document("R");
    const auto bobs = backend.add_document("B", 0, "b.ipt", {}, "draft", std::string("bob"));
    const auto released = backend.add_document("X", 0, "", {}, "released", std::string("anna"));
    placeBelow(backend, root, bobs);
    placeBelow(backend, root, released);
    // The items follow the walk, root first, so index 1 is Bob's document and index 2 the released
    // one.
    const auto analysis = backend.analyse_check_out(root);
    EXPECT_EQ(analysis.items[1], (core::CheckOutItem{bobs, "b.ipt", false, false, "checked out by bob"}));
    EXPECT_EQ(analysis.items[2].reason, "released");

    // The second round uses force on the same items. It still takes neither Bob's nor the released
    // document, and the root, by then already Anna's, is allowed again.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        const auto taken = backend.check_out(analysis.items, force);
        EXPECT_TRUE(taken[0].allowed);
        EXPECT_FALSE(taken[1].allowed);
        EXPECT_FALSE(taken[2].allowed);
        EXPECT_EQ(backend.check_out_state(root).status, "mine");
        EXPECT_EQ(backend.check_out_state(bobs).status, "other");
    }
    // A released document the user holds is not taken, but can be checked in.
    backend.check_in({{released, "X.fake"}});
    // The state reads "released" whether or not someone holds the document, so what shows the
    // check-in worked is that the call above did not raise.
    EXPECT_EQ(backend.check_out_state(released).status, "released");

    // An item whose document became free since the analysis is taken.
    backend.connect(core::Credentials{"", "bob"});
    // Connecting again switches the user of the same backend, which lets Bob free his document.
    // Anna then passes the old item, still marked as not allowed: check_out judges by the present
    // state and not by that mark.
    backend.check_in({{bobs, "b.ipt"}});
    backend.connect(core::Credentials{"", "anna"});
    EXPECT_TRUE(backend.check_out({analysis.items[1]})[0].allowed);
}

TEST(FakeCheckOut, ForeignOrUnknownItemsAreServerErrorsAndTakeNothing) {
    FakeBackend backend;
    login(backend);
    const auto doc = backend.add_document("A");
    // Three ways to be wrong: another system's name, a key that is not stored, and a kind that
    // cannot be checked out. Key 1 is the stored document's own, so the first and last fail for
    // their system and kind.
    for (const auto& bad : {core::ErpRef("odoo", "document", 1), core::ErpRef("fake", "document", 42),
                            core::ErpRef("fake", "product", 1)}) {
        SCOPED_TRACE(bad.str());
        // The valid item comes first on purpose: it has to stay free, so the items must all be
        // checked before one is taken.
        EXPECT_THROW(backend.check_out({core::CheckOutItem{doc}, core::CheckOutItem{bad}}), core::ErpServerError);
        EXPECT_EQ(backend.check_out_state(doc).status, "free");
        EXPECT_THROW(backend.analyse_check_out(bad), core::ErpServerError);
        EXPECT_THROW(backend.request_check_out(bad), core::ErpServerError);
    }
    backend.request_check_out(doc);
    backend.request_check_out(doc);
    // Repeated requests are recorded each time, and the refused ones from the loop are not among
    // them.
    EXPECT_EQ(backend.check_out_requests(), (Refs{doc, doc}));
}
