// The records that cross the backend contract.
#include <gtest/gtest.h>

#include "vuvidevur/core/types.h"

namespace core = vuvidevur::core;
using common::Value;
using core::ErpRef;

namespace {
// A and B differ only in their key, so a check that mixes them up cannot pass by accident.
const ErpRef A("fake", "document", 1), B("fake", "document", 2), P("fake", "product", 3);
}

TEST(ContractRecords, DefaultsAndDerivedProperties) {
    const core::DocumentFile file{"a.ipt"};
    EXPECT_FALSE(file.file_date.has_value());
    EXPECT_EQ(file.tolerance, 10.0);
    const core::ResultPage page{{"document_code"}, {}};
    EXPECT_EQ(page.offset, 0);
    EXPECT_EQ(page.total, 0);
    // Whether a field is relational depends on its relation, the fourth member, and not on its
    // type: a "char" with a relation is relational, a "many2one" without one is not.
    EXPECT_TRUE((core::ErpField{"product_id", "", "char", "product.product"}.relational()));
    EXPECT_FALSE((core::ErpField{"product_id", "", "many2one"}.relational()));
    EXPECT_EQ((core::SavedNode{A, P}.action), "jump");
    const core::CheckOutItem item{A};
    EXPECT_EQ(item.file_name, "");
    EXPECT_FALSE(item.allowed || item.stale);
    EXPECT_EQ(item.reason, "");
    EXPECT_EQ((core::Query{"", Value::object()}), core::Query{});
}

// The order of a record's maps and lists is part of its value: the same entries in another
// order make another record.
TEST(ContractRecords, TheOrderOfMapsAndListsIsSignificant) {
    EXPECT_EQ((core::Query{"x", {{"a", 1}, {"b", 2}}}), (core::Query{"x", {{"a", 1}, {"b", 2}}}));
    EXPECT_NE((core::Query{"x", {{"a", 1}, {"b", 2}}}), (core::Query{"x", {{"b", 2}, {"a", 1}}}));
    EXPECT_NE((core::Credentials{"h", "u", "", "", {{"a", 1}, {"b", 2}}}), (core::Credentials{"h", "u", "", "", {{"b", 2}, {"a", 1}}}));
    EXPECT_NE((core::ResultRow{A, {{"a", 1}, {"b", 2}}}), (core::ResultRow{A, {{"b", 2}, {"a", 1}}}));
    core::SaveResult ab, ba;
    ab.saved.insert_or_assign("a", core::SavedNode{A});
    ab.saved.insert_or_assign("b", core::SavedNode{B});
    ba.saved.insert_or_assign("b", core::SavedNode{B});
    ba.saved.insert_or_assign("a", core::SavedNode{A});
    EXPECT_NE(ab, ba);
    // Erasing the entry and inserting it again moves it to the end. The order of ba goes from b, a
    // to a, b, which makes it equal to ab.
    ba.saved.erase("b");
    ba.saved.insert_or_assign("b", core::SavedNode{B});
    EXPECT_EQ(ab, ba);
    core::CheckInItem first{A}, second{A};
    first.options = {{core::CheckInChoice::KEEP, "Keep"}, {core::CheckInChoice::DISCARD, "Discard"}};
    second.options = {{core::CheckInChoice::DISCARD, "Discard"}, {core::CheckInChoice::KEEP, "Keep"}};
    EXPECT_NE(first, second);
    EXPECT_NE((core::TreeNode{A, {{"a", 1}, {"b", 2}}}), (core::TreeNode{A, {{"b", 2}, {"a", 1}}}));
}

TEST(ContractRecords, CheckOutStateProperties) {
    struct Case {
        const char* status;
        bool checked_out, by_me;
    };
    // Only "other" and "mine" count as checked out, and only "mine" as held by the user;
    // "released" means that nobody holds the document, just like "free".
    for (const Case& c : {Case{"other", true, false}, Case{"mine", true, true}, Case{"released", false, false},
                          Case{"free", false, false}, Case{"not_found", false, false}}) {
        SCOPED_TRACE(c.status);
        const core::CheckOutState state{c.status};
        EXPECT_EQ(state.checked_out(), c.checked_out);
        EXPECT_EQ(state.by_me(), c.by_me);
    }
}

TEST(ContractRecords, SaveResultDocumentsAreEachOnceInOrder) {
    core::SaveResult result;
    EXPECT_TRUE(result.documents().empty());
    result.saved.insert_or_assign("p1", core::SavedNode{A, P});
    // A node without a document adds nothing to the list, and A, saved under both p1 and p3, is
    // listed at its first place only. The products are left out, so four nodes give A, B.
    result.saved.insert_or_assign("p2", core::SavedNode{std::nullopt, P});
    result.saved.insert_or_assign("p3", core::SavedNode{A, P});
    result.saved.insert_or_assign("d", core::SavedNode{B, std::nullopt});
    EXPECT_EQ(result.documents(), (std::vector<ErpRef>{A, B}));
}

TEST(ContractRecords, PayloadTakesNoPartInEqualityOrDebugForm) {
    core::CheckInItem a{A, "a.ipt"}, b{A, "a.ipt"};
    a.payload = {{"id", 1}};
    b.payload = {{"id", 2}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.repr().find("payload"), std::string::npos);
    // The message does take part in equality, so this shows that the records compared equal above
    // because of the payload rule and not because every difference is ignored.
    b.message = "x";
    EXPECT_NE(a, b);
    core::CheckOutItem c{A}, d{A};
    c.payload = {{"secret", 1}};
    EXPECT_EQ(c, d);
    // The whole text is compared, so a payload entry or a new member in the debug form would fail
    // here.
    EXPECT_EQ(c.repr(), "CheckOutItem(ref=ErpRef(erp='fake', kind='document', key=1), file_name='', allowed=False, "
                        "stale=False, reason='')");
}

TEST(ContractRecords, DebugFormsNeverShowThePassword) {
    const core::Credentials credentials{"erp.local", "anna", "s3cret", "prod", {{"timeout", 30}}};
    // The password is left out altogether, not masked, so the text does not even show that one is
    // set.
    EXPECT_EQ(credentials.repr(), "Credentials(host='erp.local', user='anna', database='prod', options={'timeout': 30})");
    EXPECT_EQ(credentials.repr().find("s3cret"), std::string::npos);
    core::ServerInfo info{"fake", "1.0"};
    // A negative offset is printed as Python normalises a timedelta: the days go negative and the
    // seconds stay from 0 to 86399. Minus 5 seconds becomes -1 day plus 86400 - 5 = 86395 seconds.
    info.clock_offset = std::chrono::seconds(-5);
    EXPECT_EQ(info.repr(), "ServerInfo(erp='fake', version='1.0', database='', user='', user_key=None, "
                           "instance_key='', clock_offset=datetime.timedelta(days=-1, seconds=86395))");
    // The hex escape ends before the P, which is no hex digit, so the image is four bytes. The
    // byte 0x89 is not printable and appears as a backslash escape in the debug form, hence the
    // doubled backslash in the expected text.
    EXPECT_EQ((core::Preview{P, "", "\x89PNG", "P-1"}).repr(),
              "Preview(ref=ErpRef(erp='fake', kind='product', key=3), html='', image=b'\\x89PNG', tooltip='P-1')");
}

TEST(ContractRecords, ListDefaultsAreFreshPerRecord) {
    core::TreeNode a{P, Value::object()}, b{P, Value::object()};
    // Only a receives a child; were the default list shared between records, b would show it too.
    a.children.push_back(core::TreeNode{P, Value::object()});
    EXPECT_TRUE(b.children.empty());
    core::BomPreview x, y;
    x.rows.push_back(core::BomRowPreview{"k"});
    EXPECT_TRUE(y.rows.empty());
}

TEST(ContractRecords, TheBaseProgressDoesNothing) {
    core::Progress progress;
    // The base class can be used as it is where no progress is shown: its methods accept calls
    // with and without a file name.
    EXPECT_NO_THROW(progress.start(3));
    EXPECT_NO_THROW(progress.advance());
    EXPECT_NO_THROW(progress.advance("a.ipt"));
}
