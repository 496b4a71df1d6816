// The in-memory backend: search, check-outs, previews, configured documents, trees and notes.
#include <gtest/gtest.h>

#include "fake_helpers.h"

using namespace fake_testing;
using Refs = std::vector<core::ErpRef>;

namespace {

// Keeps the order of the rows, so comparisons against the result check the sorting as well as the
// matches.
Refs refs_of(const core::ResultPage& page) {
    Refs out;
    for (const auto& row : page.rows) out.push_back(row.ref);
    return out;
}

}  // namespace

TEST(FakeSearch, MatchesTextAndValuesAndPages) {
    FakeBackend backend;
    const auto cable = backend.add_product("C-1", 0, "Cable");
    const auto bolt = backend.add_product("B-7", 2, "Bolt");
    const auto plate = backend.add_product("PL", 0, "Plate", "released");
    struct Case {
        const char* title;
        core::Query query;
        Refs found;
    };
    // The text may match inside a value: "AB" finds Cable, and "0" finds the two products of
    // revision 0 but not Bolt with revision 2. Text and values both have to hold: "b" matches
    // Cable and Bolt, and revision 0 then leaves Cable. An unknown field counts as null, so asking
    // it for null keeps all three products and asking it for 1 keeps none.
    const std::vector<Case> cases{
        {"everything", {}, {cable, bolt, plate}},
        {"case ignored, any substring", {"AB"}, {cable}},
        {"revisions by their digits", {"0"}, {cable, plate}},
        {"states are searched", {"releas"}, {plate}},
        {"blanks are kept", {" cable"}, {}},
        {"exact values", {"", {{"product_revision", 2}}}, {bolt}},
        {"text and values together", {"b", {{"product_revision", 0}}}, {cable}},
        {"a field nobody has, asked as null", {"", {{"x_missing", nullptr}}}, {cable, bolt, plate}},
        {"a field nobody has, asked a value", {"", {{"x_missing", 1}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto page = backend.search("product", c.query);
        EXPECT_EQ(refs_of(page), c.found);
        // No page limit cuts these results short, so the total equals the number of rows.
        EXPECT_EQ(page.total, static_cast<std::int64_t>(c.found.size()));
    }

    // Offset 1 and limit 1 pick the middle one of three products, while the total still counts all
    // three. The unknown column is not refused: it stays in the headers and its value is null.
    const auto second = backend.search("product", {}, 1, 1, core::Names{"product_name", "x_missing"});
    EXPECT_EQ(second.headers, (core::Names{"product_name", "x_missing"}));
    EXPECT_EQ(second.rows, (std::vector<core::ResultRow>{{bolt, {{"product_name", "Bolt"}, {"x_missing", nullptr}}}}));
    EXPECT_EQ(second.offset, 1);
    EXPECT_EQ(second.total, 3);
    // An empty list of columns means the default columns, not a page without columns.
    EXPECT_EQ(backend.search("product", {}, 0, 40, core::Names{}).headers,
              (core::Names{"product_code", "product_revision", "product_name", "state"}));
    // Three ways to an empty page: an offset just behind the last row, a limit of zero, and an
    // offset far beyond the end. None of them is an error, and the total stays 3.
    for (auto [offset, limit] : {std::pair{3, 40}, std::pair{0, 0}, std::pair{9, 1}}) {
        const auto page = backend.search("product", {}, offset, limit);
        EXPECT_TRUE(page.rows.empty());
        EXPECT_EQ(page.total, 3);
    }
    // A bom is no searchable kind, and the kind is compared with its case, so "Document" is
    // refused too.
    for (const char* kind : {"bom", "Document"})
        EXPECT_EQ(error_of([&] { backend.search(kind, {}); }), std::string("Cannot search '") + kind + "'");
}

TEST(FakeSearch, TheLatestRevisionLookUpTheEngineMakes) {
    FakeBackend backend;
    backend.add_document("A", 0, "", {}, "draft", std::string("anna"));
    const auto latest = backend.add_document("A", 1);
    // Both revisions share the code, and the rows come with the later one last, so the newest
    // revision is at index 1.
    const auto page = backend.search("document", {"", {{"document_code", "A"}}}, 0, 500, core::Names{"document_revision"});
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[1], (core::ResultRow{latest, {{"document_revision", 1}}}));
    // Who holds a document is no searched column.
    EXPECT_TRUE(backend.search("document", {"anna"}, 0, 40, core::Names{"checked_out_by"}).rows.empty());
}

// The holder is given when a document is added, whereas login decides whose check-outs are listed.
// Anna holds M1 and M2, so offset 1 leaves M2 while the total remains 2.
TEST(FakeBrowse, CheckOutsPreviewsAndConfiguredDocuments) {
    FakeBackend backend;
    const auto nobodys = backend.add_document("N");
    const auto unnamed = backend.add_document("E", 0, "", {}, "draft", std::string(""));
    login(backend, "anna");
    const auto mine1 = backend.add_document("M1", 0, "", {}, "draft", std::string("anna"));
    backend.add_document("O", 0, "", {}, "draft", std::string("bob"));
    const auto mine2 = backend.add_document("M2", 0, "", {}, "draft", std::string("anna"));
    const auto page = backend.my_checkouts(1, 40);
    EXPECT_EQ(refs_of(page), (Refs{mine2}));
    EXPECT_EQ(page.total, 2);
    (void)mine1;

    // Without a login the user's name is empty. That equals the empty holder of E, but not the
    // absent holder of N.
    FakeBackend anonymous;
    anonymous.add_document("N");
    const auto blank = anonymous.add_document("E", 0, "", {}, "draft", std::string(""));
    EXPECT_EQ(refs_of(anonymous.my_checkouts()), (Refs{blank}));  // null holders never listed
    (void)nobodys;
    (void)unnamed;

    const auto product = backend.add_product("P-1", 2);
    // One preview is returned for each reference asked, in the same order and with repetitions
    // kept, so M1 appears twice. The tooltip joins code and revision: P-1 with revision 2 gives
    // "P-1-2".
    const auto previews = backend.previews({mine1, product, mine1});
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews[0].tooltip, "M1-0");
    EXPECT_EQ(previews[1], (core::Preview{product, "", "", "P-1-2"}));
    EXPECT_TRUE(backend.previews({}).empty());
    // One unsuitable reference fails the whole call, even though the first one is valid.
    EXPECT_THROW(backend.previews({mine1, core::ErpRef("fake", "bom", key(product))}), core::ErpServerError);

    // Two documents carry the same configuration, and the one added first is returned. Asking for
    // an empty configuration finds nothing, although EMPTY was stored with exactly that text.
    const auto configured = backend.add_document("CFG", 0, "cfg.ipt", {}, "draft", std::nullopt, "api-7");
    backend.add_document("CFG2", 0, "", {}, "draft", std::nullopt, "api-7");
    backend.add_document("EMPTY", 0, "", {}, "draft", std::nullopt, "");
    EXPECT_EQ(backend.document_for_configuration("api-7"), (core::ConfiguredDocument{configured, "cfg.ipt"}));
    EXPECT_FALSE(backend.document_for_configuration("").has_value());
    EXPECT_FALSE(backend.document_for_configuration("api-8").has_value());
}

TEST(FakeStructure, DownAndUpTreesWithACycle) {
    FakeBackend backend;
    // All three are added before any bom is written, because the lines refer to products by key.
    // Keys are given in this order, so C is product 3 in the error expected further down.
    const auto a = backend.add_product("A"), b = backend.add_product("B"), c = backend.add_product("C");
    // Each line is a pair of product key and quantity. A uses B twice and has two separate lines
    // for C, with 1 and 3; B uses A again, which closes the cycle.
    backend.write_product(a, {{"bom", Value::array({Value::array({key(b), 2}), Value::array({key(c), 1}),
                                                    Value::array({key(c), 3})})}});
    backend.write_product(b, {{"bom", Value::array({Value::array({key(a), 1}), Value::array({key(c), 4})})}});

    const core::TreeNode down = backend.structure(a);
    // A quantity belongs to the line that leads to a product, so the root has none.
    EXPECT_FALSE(down.values.contains("product_qty"));
    ASSERT_EQ(down.children.size(), 3u);
    const core::TreeNode& under_b = down.children[0];
    EXPECT_EQ(under_b.values["product_qty"], 2);
    ASSERT_EQ(under_b.children.size(), 2u);
    EXPECT_EQ(under_b.children[0].ref, a);  // the cycle ends at its first repetition
    EXPECT_TRUE(under_b.children[0].children.empty());
    EXPECT_EQ(under_b.children[1].values["product_qty"], 4);
    EXPECT_EQ(down.children[2].values["product_qty"], 3);  // lines are never merged

    // Upwards there is one child per line that uses C, not one per parent: A appears twice, with 1
    // and 3, then B with 4.
    const core::TreeNode up = backend.structure(c, "up");
    std::vector<std::pair<std::int64_t, Value>> parents;
    for (const auto& child : up.children) parents.emplace_back(key(child.ref), child.values["product_qty"]);
    EXPECT_EQ(parents, (std::vector<std::pair<std::int64_t, Value>>{{key(a), 1}, {key(a), 3}, {key(b), 4}}));
    // The direction is compared exactly, so "Down" and the empty text both give the upward tree.
    // Leaving it out walks down, where C has nothing below it.
    for (const char* other : {"Down", ""}) EXPECT_EQ(backend.structure(c, other), up);
    EXPECT_TRUE(backend.structure(c).children.empty());

    // Deleting C leaves the lines that name it in A and B. Walking down from A therefore runs into
    // a missing product, while walking up from B does not touch C.
    backend.delete_product(c);
    EXPECT_EQ(error_of([&] { backend.structure(a); }), "fake:product:3 does not exist");
    EXPECT_EQ(backend.structure(b, "up").children.size(), 1u);  // only A uses B now
    EXPECT_THROW(backend.structure(backend.add_document("D")), core::ErpServerError);
}

TEST(FakeStructure, NotesAreRecordedAgainstStoredObjects) {
    FakeBackend backend;
    const auto product = backend.add_product("P");
    const auto doc = backend.add_document("D");
    // An empty note is accepted and recorded like another.
    backend.post_note(doc, "");
    backend.post_note(core::ErpRef("fake", "bom", key(product)), "bom of P");
    // Products and documents draw their keys from one sequence, so the product's key belongs to no
    // document. A bom, in contrast, is addressed by the key of its product, as the call above
    // shows.
    EXPECT_THROW(backend.post_note(core::ErpRef("fake", "document", key(product)), "x"), core::ErpServerError);
    EXPECT_THROW(backend.post_note(core::ErpRef("odoo", "product", key(product)), "x"), core::ErpServerError);
    // The two refused notes must have left nothing behind.
    ASSERT_EQ(backend.notes().size(), 2u);
    EXPECT_EQ(backend.notes()[1].second, "bom of P");
}
