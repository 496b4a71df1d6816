// The in-memory backend: documents and products.
#include <gtest/gtest.h>

#include "fake_helpers.h"

using namespace fake_testing;
using Refs = std::vector<core::ErpRef>;

// Leaving the revision out gives all revisions of the code in the order they were added; a code or
// revision without a match gives an empty list, not an error.
TEST(FakeDocuments, FindByCodeAndRevision) {
    FakeBackend backend;
    const auto a0 = backend.add_document("A", 0);
    const auto a1 = backend.add_document("A", 1);
    backend.add_document("B");
    EXPECT_EQ(backend.find_documents("A"), (Refs{a0, a1}));
    EXPECT_EQ(backend.find_documents("A", 1), (Refs{a1}));
    EXPECT_TRUE(backend.find_documents("A", 2).empty());
    EXPECT_TRUE(backend.find_documents("A", "1").empty());  // plain value equality
    EXPECT_TRUE(backend.find_documents("Z").empty());
}

// The arguments of add_document after the revision are file name, content, state and holder. The
// state is judged before the holder: REL is refused as released although anna, who is logged in,
// holds it. A code not in the store and a document held by nobody both pass.
TEST(FakeDocuments, WhetherASaveMayWriteThem) {
    FakeBackend backend;
    login(backend, "anna");
    backend.add_document("REL", 0, "", {}, "released", std::string("anna"));
    backend.add_document("BOB", 0, "", {}, "draft", std::string("bob"));
    backend.add_document("MINE", 0, "", {}, "draft", std::string("anna"));
    backend.add_document("FREE");
    backend.add_document("R1", 1, "", {}, "draft", std::string("bob"));
    const auto checks = backend.document_can_be_saved(Value::array({
        {{"document_code", "NEW"}},
        {{"document_code", "REL"}},
        {{"document_code", "BOB"}, {"key", "/cad/bob.ipt"}},
        {{"document_code", "MINE"}},
        {{"document_code", "FREE"}},
        {{"document_code", "R1"}},  // judged against revision 0, which does not exist
    }));
    // One answer per entry, in the order of the input. An answer is labelled with the entry's key
    // if it has one, otherwise with its document_code, which is why BOB comes back as a path.
    EXPECT_EQ(checks, (std::vector<core::SaveCheck>{{"NEW", true, ""},
                                                     {"REL", false, "released"},
                                                     {"/cad/bob.ipt", false, "checked out by bob"},
                                                     {"MINE", true, ""},
                                                     {"FREE", true, ""},
                                                     {"R1", true, ""}}));
}

TEST(FakeDocuments, RevisionsRelatedDocumentsAndNames) {
    FakeBackend backend;
    // The revisions go in as 0, 2, 1, so the latest one must be found by comparing numbers; taking
    // the last one added would give 1.
    const auto draft = backend.add_document("A", 0);
    backend.add_document("A", 2, "", {}, "released");
    backend.add_document("A", 1);
    EXPECT_FALSE(backend.is_document_revisable(draft));
    EXPECT_TRUE(backend.is_document_revisable(backend.find_documents("A", 2)[0]));
    // The answer is a map by code: A asked for twice appears once, and the unknown B is left out.
    // A document added without a file name gets its code plus .fake.
    EXPECT_EQ(backend.latest_document_revisions({"A", "B", "A"}),
              (Value{{"A", {{"document_code", "A"}, {"document_revision", 2}, {"document_file_name", "A.fake"},
                            {"state", "released"}}}}));
    EXPECT_TRUE(backend.related_documents(draft).empty());
    backend.add_product("A", 0, "Part");
    // Products come first in the pair and documents second; here one product and the three
    // revisions of A.
    const auto [products, documents] = backend.find_revisions("A", "A");
    EXPECT_EQ(products.size(), 1u);
    EXPECT_EQ(documents.size(), 3u);
    EXPECT_EQ(backend.find_revisions("X", "Y"), std::make_pair(Value::array(), Value::array()));
    FakeBackend big;
    // Asking for a name uses it up even though no document is created: three calls take 1 to 3,
    // and the fourth gives 4, padded to six digits.
    for (int i = 0; i < 3; ++i) big.next_document_name();
    EXPECT_EQ(big.next_document_name(), "DOC000004");
}

TEST(FakeProducts, CreateWriteCopyDelete) {
    FakeBackend backend;
    // Only the code is given, so the read below shows the defaults: revision 0, the code as name,
    // state draft and an empty bill.
    const auto plain = backend.create_product({{"product_code", "P1"}});
    EXPECT_EQ(backend.read_product(plain, {"product_code", "product_revision", "product_name", "state", "bom"}),
              (Value{{"product_code", "P1"}, {"product_revision", 0}, {"product_name", "P1"}, {"state", "draft"},
                     {"bom", Value::array()}}));
    // A product may be created as released at once, and an attribute the backend does not know is
    // stored as it is. It is the second record, hence the 2 in the message below.
    const auto released = backend.create_product({{"product_code", "P2"}, {"state", "released"}, {"x_weight", 2.5}});
    EXPECT_EQ(backend.read_product(released, {"x_weight"})["x_weight"], 2.5);
    EXPECT_EQ(error_of([&] { backend.write_product(released, {{"product_name", "x"}}); }),
              "fake:product:2 is released");
    EXPECT_THROW(backend.create_product({{"product_name", "no code"}}), core::ErpServerError);

    // The state that decides is the one before the write. The product is still a draft here, so
    // releasing and renaming pass together; the next write is refused even though it is empty.
    backend.write_product(plain, {{"state", "released"}, {"product_code", "P1-B"}});
    EXPECT_TRUE(backend.is_product_revisable(plain));
    EXPECT_EQ(backend.find_products("P1-B"), (Refs{plain}));  // a new code is found under it
    EXPECT_TRUE(backend.find_products("P1").empty());
    EXPECT_THROW(backend.write_product(plain, Value::object()), core::ErpServerError);

    const auto source = backend.add_product("P3", 3, "Bracket", "released");
    // A copy starts over as a draft at revision 0, whatever its source was; here the source is a
    // released revision 3. Name and attributes do not decide the new code: it is the old one plus
    // -copy.
    const auto copy = backend.copy_product(source);
    EXPECT_EQ(backend.read_product(copy, {"product_code", "product_revision", "product_name", "state"}),
              (Value{{"product_code", "P3-copy"}, {"product_revision", 0}, {"product_name", "Bracket"},
                     {"state", "draft"}}));
    EXPECT_EQ(backend.read_product(backend.copy_product(copy), {"product_code"})["product_code"], "P3-copy-copy");

    const auto tmpl = backend.product_template(source);
    // The template reference carries the key of its product, 3 here, under another kind. The kind
    // is checked when reading, so the same number does not open the product.
    EXPECT_EQ(tmpl, backend.ref("product_template", key(source)));
    EXPECT_EQ(error_of([&] { backend.read_product(tmpl, {}); }), "fake:product_template:3 is not a fake product");
    // Being released does not protect a product from deletion. Afterwards the reference is dead
    // for a second delete and for product_template, which looks the product up first.
    backend.delete_product(source);
    EXPECT_THROW(backend.delete_product(source), core::ErpServerError);
    EXPECT_THROW(backend.product_template(source), core::ErpServerError);
    EXPECT_TRUE(backend.find_products("P3").empty());
}
