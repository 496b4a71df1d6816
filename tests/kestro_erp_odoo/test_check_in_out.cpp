// Check-in and check-out through plm, for plm 18, 19 and 20, under the plm module's rules.
#include "odoo_fixture.h"

using namespace odoo_testing;

namespace {

// SetUp in the parent puts the shared server back to its seed at the parameter's version before
// each test, so a document checked out or in here starts as seeded in the next test. The fixed ids
// used below (31 to 35) depend on that reset.
class OdooCheckInOut : public OdooVersions {};
INSTANTIATE_TEST_SUITE_P(Plm, OdooCheckInOut, ::testing::Values(18, 19, 20));

// login() connects as admin, and the statuses are told from that user's side: 35 is "mine" because
// admin holds it, while 33 is "other" and names its holder. Free and own documents carry no
// message.
TEST_P(OdooCheckInOut, TellsWhoHoldsADocument) {
    auto backend = login();
    struct Case {
        std::int64_t id;
        std::string status;
        std::string message;
    };
    for (const Case& c : {Case{31, "free", ""}, Case{35, "mine", ""}, Case{33, "other", "Checked out by Bob Builder"},
                          Case{34, "released", "The document is released"}}) {
        const auto state = backend->check_out_state(backend->ref("document", c.id));
        EXPECT_EQ(state.status, c.status) << c.id;
        EXPECT_EQ(state.message, c.message) << c.id;
    }
    // An id that the seed does not hold raises an error; it is not reported as one of the four
    // statuses.
    EXPECT_THROW(backend->check_out_state(backend->ref("document", 999)), core::ErpServerError);
    // The identity plm knows a document by, and the host, whatever the installation's names.
    server().clearLog();
    backend->check_out_state(backend->ref("document", 31));
    const auto requests = server().requests();
    // The props are the first element of the first argument of the last request, so the log is
    // cleared first and the check-out query must be the last thing the call sends. The exact size
    // of 4 makes an added or dropped key fail here.
    const Value props = requests.back()["model_args"][0][0];
    EXPECT_EQ(props["engineering_code"], "BR-1");
    EXPECT_EQ(props["HOST_PWS"], pws_.path().string());
    EXPECT_EQ(props.size(), 4u);
}

TEST_P(OdooCheckInOut, ChecksOutAFreeDocumentWithWhatHangsOffIt) {
    auto backend = login();
    const auto root = backend->ref("document", 31);
    // Starting from the model 31, the analysis also brings in its drawing 32, with the root first.
    // The items go to check_out unchanged, and both documents are then asked for again, so the
    // result is confirmed by the server's state as well as by the returned items.
    const auto analysis = backend->analyse_check_out(root);
    ASSERT_EQ(analysis.items.size(), 2u);
    EXPECT_EQ(analysis.items[0].file_name, "bracket.ipt");
    EXPECT_EQ(analysis.items[1].file_name, "bracket.idw");
    EXPECT_TRUE(analysis.items[0].allowed && analysis.items[1].allowed);
    const auto taken = backend->check_out(analysis.items);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0].allowed && taken[1].allowed);
    EXPECT_EQ(backend->check_out_state(root).status, "mine");
    EXPECT_EQ(backend->check_out_state(backend->ref("document", 32)).status, "mine");
    // An empty list is valid input and gives an empty result, not an error.
    EXPECT_TRUE(backend->check_out({}).empty());
}

TEST_P(OdooCheckInOut, MatchesCheckOutAnswersToTheirDocumentsNotToTheirPlaces) {
    auto backend = login();
    // Two documents: one free, one held by another user, answered in reverse order.
    std::vector<core::CheckOutItem> items{
        core::CheckOutItem{backend->ref("document", 31), "bracket.ipt", true, false, "", Value{{"id", 31}}},
        core::CheckOutItem{backend->ref("document", 33), "held.ipt", true, false, "", Value{{"id", 33}}}};
    // With this set, the answer for 33 arrives first. Pairing by place would hand Bob's refusal to
    // 31; pairing by id keeps 31 allowed and returns the items in the order they were given.
    script(*backend, {{"reverse_check_out", true}});
    const auto taken = backend->check_out(items);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].ref, backend->ref("document", 31));
    EXPECT_TRUE(taken[0].allowed);
    EXPECT_EQ(taken[0].file_name, "bracket.ipt");
    EXPECT_EQ(taken[1].ref, backend->ref("document", 33));
    EXPECT_FALSE(taken[1].allowed);
    EXPECT_EQ(taken[1].reason, "Checked out by Bob Builder");
}

// Answers that name no document pair with the items by place; an item without an answer comes
// back refused, not dropped.
TEST_P(OdooCheckInOut, CheckOutAnswersWithoutIdsPairByPlace) {
    auto backend = login();
    std::vector<core::CheckOutItem> items{
        core::CheckOutItem{backend->ref("document", 31), "bracket.ipt", true, false, "", Value{{"id", 31}}},
        core::CheckOutItem{backend->ref("document", 33), "held.ipt", true, false, "", Value{{"id", 33}}}};
    // Without ids only the order is left to pair by, so the first answer belongs to 31 and the
    // second, the refusal, to 33.
    script(*backend, {{"check_out_ids", false}});
    const auto taken = backend->check_out(items);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].ref, backend->ref("document", 31));
    EXPECT_TRUE(taken[0].allowed) << taken[0].reason;
    EXPECT_EQ(taken[1].ref, backend->ref("document", 33));
    EXPECT_FALSE(taken[1].allowed);
    EXPECT_EQ(taken[1].reason, "Checked out by Bob Builder");
    script(*backend, {{"check_out_ids", true}});
}

TEST_P(OdooCheckInOut, AsksTheHolderOfADocument) {
    auto backend = login();
    backend->request_check_out(backend->ref("document", 33));
    // This reads the server's own table: one request leaves exactly one record, naming document
    // 33.
    const Value requests = records("plm.checkout.request");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["documentid"], 33);
}

TEST_P(OdooCheckInOut, ChecksInWhatTheUserHolds) {
    auto backend = login();
    const auto mine = backend->ref("document", 35);
    const auto analysis = backend->analyse_check_in(mine);
    // The held document is a 3D file, so it is listed under models and drawings stays empty.
    ASSERT_EQ(analysis.models.size(), 1u);
    EXPECT_TRUE(analysis.drawings.empty());
    const auto& item = analysis.models[0];
    EXPECT_EQ(item.ref, mine);
    EXPECT_EQ(item.file_name, "mine.ipt");
    EXPECT_EQ(item.document_type, "3D");
    EXPECT_TRUE(item.is_root);
    ASSERT_TRUE(item.erp_write_date.has_value());
    // The server's date is read as UTC. Reading it as local time would move this value by the
    // machine's offset from UTC.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*item.erp_write_date), 1772355600);  // 2026-03-01 09:00:00 UTC
    EXPECT_EQ(item.tolerance, 10);
    EXPECT_EQ(item.options.size(), 3u);
    backend->check_in(analysis.models);
    EXPECT_EQ(backend->check_out_state(mine).status, "free");
    EXPECT_FALSE(analysis.models[0].payload.contains("checked"));

    // A document another user holds is only worth knowing about, and plm refuses it.
    const auto held = backend->analyse_check_in(backend->ref("document", 33));
    ASSERT_EQ(held.info.size(), 1u);
    // The refusal surfaces as an exception, and the state asked for afterwards is still "other": a
    // refused check-in does not release the holder's lock.
    EXPECT_EQ(errorOf([&] { backend->check_in(held.info); }), "The server refused the check-in");
    EXPECT_EQ(backend->check_out_state(backend->ref("document", 33)).status, "other");
}

TEST_P(OdooCheckInOut, FindsDocumentsByCode) {
    auto backend = login();
    EXPECT_EQ(backend->find_documents("BR-1"), (std::vector<core::ErpRef>{backend->ref("document", 31)}));
    // The second argument is the revision. BR-1 exists at revision 0 only, so revision 1 finds
    // nothing, while leaving the revision out finds document 31.
    EXPECT_EQ(backend->find_documents("BR-1", 1), (std::vector<core::ErpRef>{}));
    server().clearLog();
    // An empty code is answered locally; the cleared log proves that no model method was called
    // for it.
    EXPECT_TRUE(backend->find_documents("").empty());
    EXPECT_TRUE(modelCalls().empty());
}

}  // namespace

namespace {

TEST_F(OdooServerTest, ReadsEachPlmEntryIntoAnItemWithItsRecordKept) {
    // This test uses the base fixture, which has no SetUp that picks a version, so the server must
    // be reset and given one before login() connects.
    startAt(19);
    auto backend = login();
    struct InCase {
        Value entry;
        std::string file_name;
        std::string document_type;
        bool is_root;
        bool dated;
        double tolerance;
        bool must_update;
        std::string message;
        std::size_t options;
    };
    // The first entry has false for datas_fname, so the file name falls back to name; "3d" becomes
    // "3D", 1 counts as true and PLM_DT_DELTA 3 becomes the tolerance. The second has only an id
    // and shows the defaults: empty texts, no date, tolerance 10. In the third, datas_fname wins
    // over name, and the date written with a "T" is not read, so the item has no date but is still
    // made.
    const std::vector<InCase> checkIns{
        {{{"id", 7}, {"datas_fname", false}, {"name", "plate.ipt"}, {"document_type", "3d"}, {"is_root", 1},
          {"write_date", "2026-01-02 03:04:05"}, {"PLM_DT_DELTA", 3}, {"extra", "kept"}},
         "plate.ipt", "3D", true, true, 3, false, "", 0},
        {{{"id", 8}}, "", "", false, false, 10, false, "", 0},
        {{{"id", 9}, {"datas_fname", "plate.idw"}, {"name", "other"}, {"write_date", "2026-01-02T03:04:05"},
          {"must_update_from_cad", true}, {"msg", "Save it first"}, {"options", {{"skip", "Leave it"}, {"save", "Save"}}}},
         "plate.idw", "", false, false, 10, true, "Save it first", 2},
    };
    for (const auto& c : checkIns) {
        const core::CheckInItem item = backend->_check_in_item(c.entry);
        EXPECT_EQ(item.ref, backend->ref("document", c.entry["id"])) << c.entry;
        EXPECT_EQ(item.file_name, c.file_name) << c.entry;
        EXPECT_EQ(item.document_type, c.document_type) << c.entry;
        EXPECT_EQ(item.is_root, c.is_root) << c.entry;
        EXPECT_EQ(item.erp_write_date.has_value(), c.dated) << c.entry;
        EXPECT_EQ(item.tolerance, c.tolerance) << c.entry;
        EXPECT_EQ(item.must_update_from_cad, c.must_update) << c.entry;
        EXPECT_EQ(item.message, c.message) << c.entry;
        EXPECT_EQ(item.options.size(), c.options) << c.entry;
        // The payload equals the whole entry, including keys the item has no field for, such as
        // "extra".
        EXPECT_EQ(item.payload, c.entry);
    }
    // Without an id there is no document to refer to, so the entry is rejected even though other
    // fields have defaults.
    EXPECT_THROW(backend->_check_in_item(Value{{"name", "no id"}}), core::ErpServerError);

    // A check-out answer carries no reference of its own: the item takes the one it is paired with.
    const auto document = backend->ref("document", 31);
    // The id 99 differs from the paired document 31 on purpose: the item must keep the reference
    // passed in. The numbers 1 and 0 are read as true and false.
    const Value taken{{"name", "bracket.ipt"}, {"checkout", 1}, {"newer", 0}, {"id", 99}};
    const core::CheckOutItem item = OdooBackend::_check_out_item(document, taken);
    EXPECT_EQ(item.ref, document);
    EXPECT_EQ(item.file_name, "bracket.ipt");
    EXPECT_TRUE(item.allowed);
    EXPECT_FALSE(item.stale);
    EXPECT_EQ(item.reason, "");
    EXPECT_EQ(item.payload, taken);
    // With no checkout key the item counts as not allowed, and a missing name gives an empty file
    // name. The newer flag becomes stale and err_msg becomes the reason.
    const core::CheckOutItem refused =
        OdooBackend::_check_out_item(document, Value{{"newer", true}, {"err_msg", "Checked out by Bob Builder"}});
    EXPECT_EQ(refused.file_name, "");
    EXPECT_FALSE(refused.allowed);
    EXPECT_TRUE(refused.stale);
    EXPECT_EQ(refused.reason, "Checked out by Bob Builder");
}

}  // namespace
