// The in-memory backend: the save of a whole structure.
#include <gtest/gtest.h>

#include "fake_helpers.h"

using namespace fake_testing;

namespace {

// Every record of the store, to compare before and after a refused save.
Value snapshot(const FakeBackend& backend) {
    // Documents and products are looked up separately under each number, so the prefixes d and p
    // keep their records apart. Only keys 1 to 199 are visited; a test that compares snapshots
    // must stay below that, or changes to later records go unnoticed.
    Value out = Value::object();
    for (std::int64_t key = 1; key < 200; ++key) {
        // Unknown keys give null and leave no entry, so a record added or removed between two
        // snapshots also makes them differ.
        if (const Value* d = backend.document_record(key)) out["d" + std::to_string(key)] = *d;
        if (const Value* p = backend.product_record(key)) out["p" + std::to_string(key)] = *p;
    }
    return out;
}

// Puts the total and the labels into one list, so a test can check the order of the calls as well
// as their content.
class RecordingProgress : public core::Progress {
public:
    void start(int total) override { events.push_back("start " + std::to_string(total)); }
    void advance(const std::string& label) override { events.push_back(label); }
    std::vector<std::string> events;
};

// An assembly ASM (file asm) of two parts, P1 (file p1) twice and P2 (file p2), and a
// drawing of the assembly that no product brings.
Value assembly(const TempDir& dir) {
    // Documents and products have keys of their own, joined by product_document. A row under
    // relations is a child's product key with its attributes, and same_product names the key that
    // stands for each product. Only asm has a file, and calling this again writes that file anew
    // with the same bytes.
    return Value{
        {"documents",
         {{"asm", {{"document_code", "ASM"}, {"INTEGRATION_FILE_PATH", dir.write("asm.iam", "ASM-bytes").string()}}},
          {"p1", {{"document_code", "P1"}, {"document_revision", 0}}},
          {"p2", {{"document_code", "P2"}, {"x_material", "steel"}}},
          {"drw", {{"document_code", "DRW"}}}}},
        {"products",
         {{"asm@@", {{"product_code", "ASM"}, {"product_name", "Frame"}}},
          {"p1@@", {{"product_code", "P1"}}},
          {"p2@@", {{"product_code", "P2"}, {"product_revision", 0}}}}},
        {"product_document", {{"asm@@", "asm"}, {"p1@@", "p1"}, {"p2@@", "p2"}}},
        {"same_product", {{"asm@@", "asm@@"}, {"p1@@", "p1@@"}, {"p2@@", "p2@@"}}},
        {"relations",
         {{"asm@@", Value::array({Value::array({"p1@@", {{"product_qty", 2}}}), Value::array({"p2@@", Value::object()}),
                                  Value::array({"p1@@", {{"product_qty", 0}}})})},
          {"p1@@", Value::array()},
          {"p2@@", Value::array()}}},
    };
}

}  // namespace

// Follows one full save from the structure to the store: the progress steps, the nodes handed
// back, the documents, the products and the bill of the assembly.
TEST(FakeSave, WritesDocumentsProductsLinksAndBills) {
    TempDir dir;
    FakeBackend backend;
    login(backend, "anna");
    RecordingProgress progress;
    const core::SaveResult result = backend.save(assembly(dir), &progress);

    // Four documents and three products make 7 steps, documents first. Within each group the order
    // is that of the structure and not alphabetical, or drw would come before p1.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"start 7", "asm", "p1", "p2", "drw", "asm@@", "p1@@", "p2@@"}));
    // The result is keyed by product, and a node carries both the product and its document. A
    // document gets an entry under its own key only if no product brings it, as with drw.
    EXPECT_EQ(result.saved.keys(), (std::vector<std::string>{"asm@@", "p1@@", "p2@@", "drw"}));
    for (const auto& [k, node] : result.saved) EXPECT_EQ(node.action, "upload") << k;
    const auto& asm_node = result.saved.at("asm@@");
    const auto drw = *result.saved.at("drw").document;
    EXPECT_FALSE(result.saved.at("drw").product.has_value());

    // A new document is a draft checked out to the user who saves, and it stores the key of its
    // product.
    EXPECT_EQ(backend.read_document(*asm_node.document, {"document_file_name", "state", "checked_out_by", "product"}),
              (Value{{"document_file_name", "asm.iam"}, {"state", "draft"}, {"checked_out_by", "anna"},
                     {"product", key(*asm_node.product)}}));
    EXPECT_EQ(backend.read_document(drw, {"document_file_name", "checked_out_by"}),
              (Value{{"document_file_name", "DRW.fake"}, {"checked_out_by", "anna"}}));
    EXPECT_EQ(backend.read_product(*asm_node.product, {"product_name"})["product_name"], "Frame");
    const std::int64_t p1 = key(*result.saved.at("p1@@").product), p2 = key(*result.saved.at("p2@@").product);
    // A bill row is a product key and a quantity. P1 stands in it twice because equal children are
    // not added up; P2 gave no quantity and gets 1, while the explicit 0 of the last row stays 0.
    EXPECT_EQ(backend.read_product(*asm_node.product, {"bom"})["bom"],
              Value::array({Value::array({p1, 2}), Value::array({p2, 1}), Value::array({p1, 0})}));
    EXPECT_EQ(backend.read_document(*result.saved.at("p2@@").document, {"x_material"})["x_material"], "steel");
}

// An empty object and a null value both count as nothing to save. Progress still starts, with a
// total of 0, and a null progress pointer is accepted.
TEST(FakeSave, EmptyStructures) {
    FakeBackend backend;
    RecordingProgress progress;
    EXPECT_TRUE(backend.save(Value::object(), &progress).saved.empty());
    EXPECT_TRUE(backend.save(Value(), nullptr).saved.empty());
    // A single event, because only the first of the two saves was given the recorder.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"start 0"}));
    EXPECT_EQ(backend.document_count() + backend.product_count(), 0u);
}

// One document that may not be written refuses the entire save. P2 is the blocked one and comes
// after ASM, so a save that checked while writing would already have changed ASM.
TEST(FakeSave, ARefusedSaveLeavesTheStoreAsItWas) {
    struct Case {
        const char* title;
        const char* state;
        std::optional<std::string> holder;
        const char* message;
    };
    // Being released is reported before the question of who holds the document. An existing
    // document that nobody holds is refused here as well, whereas document_can_be_saved answers
    // true for a free one.
    const Case cases[] = {
        {"released", "released", std::string("anna"), "P2-0 is released"},
        {"held by another user", "draft", std::string("bob"), "P2-0 is not checked out to you"},
        {"held by nobody", "draft", std::nullopt, "P2-0 is not checked out to you"},
        {"released and held by another", "released", std::string("bob"), "P2-0 is released"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        FakeBackend backend;
        login(backend, "anna");
        // Held by the user and therefore writable, with a content that differs from the file in
        // the structure. If it were written before the refusal, the snapshots would not match.
        backend.add_document("ASM", 0, "", "old", "draft", std::string("anna"));
        backend.add_document("P2", 0, "", {}, c.state, c.holder);
        const Value before = snapshot(backend);
        // The message names the document by code and revision, here P2 at revision 0.
        EXPECT_EQ(error_of([&] { backend.save(assembly(dir)); }), c.message);
        EXPECT_EQ(snapshot(backend), before);
    }
}

// One map of document attributes saves as one document of a save does: a new one checked out to
// the user, its file read, laid over when saved again, refused once released.
TEST(FakeSave, OneDocumentsAttributesSaveAsInASave) {
    TempDir dir;
    FakeBackend backend;
    login(backend, "anna");
    const Value attributes = {{"document_code", "D"}, {"INTEGRATION_FILE_PATH", dir.write("d.ipt", "bytes").string()}};
    // The attributes give no revision and no file name: the revision becomes 0 and the name is
    // taken from the path.
    const auto made = backend._save_document(attributes);
    EXPECT_EQ(backend.read_document(made, {"document_file_name", "checked_out_by", "state"}),
              (Value{{"document_file_name", "d.ipt"}, {"checked_out_by", "anna"}, {"state", "draft"}}));
    // The second call finds the document by code and revision and returns the same reference
    // instead of making another.
    EXPECT_EQ(backend._save_document(attributes), made);
    (*backend.document_record(key(made)))["state"] = "released";
    // anna still holds the document, so it is the state alone that refuses the write.
    EXPECT_EQ(error_of([&] { backend._save_document(attributes); }), "D-0 is released");
}

// Each case starts from a structure that saves well and spoils one thing in it, so the error can
// only come from that. A null message marks the case that ends in a filesystem error.
TEST(FakeSave, BadInputFailsBeforeAnythingIsWritten) {
    TempDir dir;
    struct Case {
        const char* title;
        std::function<void(Value&)> spoil;
        const char* message;
    };
    const std::vector<Case> cases{
        {"an unreadable file",
         [&](Value& s) { s["documents"]["p1"]["INTEGRATION_FILE_PATH"] = (dir.path() / "gone.ipt").string(); },
         nullptr},
        {"an extra file without a path",
         [](Value& s) { s["documents"]["p1"]["EXTRA_FILES"] = Value::array({{{"doc_name", "X"}}}); },
         "An extra file of p1 has no doc_name or file_path"},
        {"a row naming no product",
         [](Value& s) { s["relations"]["asm@@"].push_back(Value::array({"ghost@@", Value::object()})); },
         "The save structure's relations names 'ghost@@', which is no product of it"},
        {"same_product naming no product", [](Value& s) { s["same_product"]["p1@@"] = "ghost@@"; },
         "The save structure's same_product names 'ghost@@', which is no product of it"},
        {"a product without code", [](Value& s) { s["products"]["p1@@"].erase("product_code"); },
         "The product p1@@ of the save structure has no product_code"},
        {"a reference of another ERP",
         [](Value& s) {
             // An entry under references is a pair of product and document, and either may be
             // null. Here the product belongs to another ERP, which must be noticed before
             // anything is stored.
             s["references"]["p2@@"] = Value::array({core::ErpRef("odoo", "product", 5).to_value(), nullptr});
         },
         "odoo:product:5 is not a fake product"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        FakeBackend backend;
        login(backend);
        // A good save first fills the store, so the snapshot can reveal records that were changed
        // and not just ones that were added.
        backend.save(assembly(dir));
        const Value before = snapshot(backend);
        // Built anew for each case, so the damage done by one spoil function does not reach the
        // next.
        Value structure = assembly(dir);
        c.spoil(structure);
        const std::string message = error_of([&] { backend.save(structure); });
        if (c.message) {
            EXPECT_EQ(message, c.message);
            // error_of yields only the text, so the save is run once more to check the type. The
            // snapshot below therefore covers two failed saves.
            EXPECT_THROW(backend.save(structure), core::ErpServerError);
        } else {
            // A file the save cannot read fails with the platform's error for it, no ERP error.
            EXPECT_THROW(backend.save(structure), std::filesystem::filesystem_error);
        }
        EXPECT_EQ(snapshot(backend), before);
    }
}

TEST(FakeSave, SavingAgainReplacesExtraFilesInsteadOfAddingCopies) {
    TempDir dir;
    FakeBackend backend;
    login(backend);
    Value structure = assembly(dir);
    // Extra files become documents of their own related to the main one. They need doc_name and
    // file_path; doc_rev may be left out, as in the first entry.
    structure["documents"]["asm"]["EXTRA_FILES"] = Value::array({
        {{"doc_name", "ASM-STEP"}, {"file_path", dir.write("asm.stp", "step 1").string()}},
        {{"doc_name", "ASM-DXF"}, {"doc_rev", 0}, {"file_path", dir.write("asm.dxf", "dxf 1").string()}},
    });
    const auto first = backend.save(structure);
    const auto asm_doc = *first.saved.at("asm@@").document;
    const auto extras = backend.related_documents(asm_doc);
    ASSERT_EQ(extras.size(), 2u);

    dir.write("asm.stp", "step 2");
    // The structure holds a path and no bytes, so saving the unchanged structure again picks up
    // the new content of asm.stp.
    const auto second = backend.save(structure);
    EXPECT_EQ(second.saved.at("asm@@").document, asm_doc);
    // Same references in the same order: the records were updated in place. New records with equal
    // attributes would fail here.
    EXPECT_EQ(backend.related_documents(asm_doc), extras);
    EXPECT_EQ(backend.read_document(extras[0], {"content"})["content"], Value::binary({'s', 't', 'e', 'p', ' ', '2'}));

    // An extra file no longer sent goes; a document without the key keeps its extra files.
    structure["documents"]["asm"]["EXTRA_FILES"] = Value::array({structure["documents"]["asm"]["EXTRA_FILES"][1]});
    // The list now holds the DXF alone. The STEP document is deleted from the store and not merely
    // unlinked, so reading it fails below.
    backend.save(structure);
    EXPECT_EQ(backend.related_documents(asm_doc), (std::vector<core::ErpRef>{extras[1]}));
    EXPECT_THROW(backend.read_document(extras[0], {}), core::ErpServerError);
    // Removing the key is different from sending a shorter list: without it the save does not
    // touch the extra files at all.
    structure["documents"]["asm"].erase("EXTRA_FILES");
    backend.save(structure);
    EXPECT_EQ(backend.related_documents(asm_doc), (std::vector<core::ErpRef>{extras[1]}));
}

// Two ways to leave something alone during a save: references point a product key at existing
// records that are not to be written, and keep_bom protects the stored bill of a product that is
// itself saved.
TEST(FakeSave, ReferencesAndKeptBillsAreNotWritten) {
    TempDir dir;
    FakeBackend backend;
    login(backend);
    const auto first = backend.save(assembly(dir));
    const auto p2_product = *first.saved.at("p2@@").product;
    const auto p2_document = *first.saved.at("p2@@").document;
    const auto p1_product = *first.saved.at("p1@@").product;
    // Another user takes P2 now: a save that leaves P2 alone must still pass.
    backend.check_in({core::CheckInItem{p2_document, "P2.fake"}});
    // Connecting again switches the user of the same backend. bob can only take P2 because it was
    // checked in just before, and anna has to be back before the save.
    backend.connect(core::Credentials{"", "bob"});
    backend.check_out(backend.analyse_check_out(p2_document).items);
    backend.connect(core::Credentials{"", "anna"});
    // The quantity 7 is a marker. The row for p1@@ further down has no quantity and would be
    // stored as 1, so a bill that was overwritten can be told from a kept one.
    backend.write_product(p1_product, {{"bom", Value::array({Value::array({key(p2_product), 7})})}});

    Value structure = assembly(dir);
    structure["products"]["p2@@"]["product_name"] = "not to be written";
    structure["documents"]["p2"]["x_material"] = "not to be written";
    // Without this entry the save would be refused, since P2's document is now held by bob. The
    // attributes changed above are there to show that they are ignored.
    structure["references"] = {{"p2@@", Value::array({p2_product.to_value(), p2_document.to_value()})}};
    structure["relations"]["p1@@"] = Value::array({Value::array({"p2@@", Value::object()})});
    structure["keep_bom"] = Value::array({"p1@@"});
    const auto result = backend.save(structure);

    // The node still comes back under its key with both references, but with the action jump in
    // place of upload.
    EXPECT_EQ(result.saved.at("p2@@"), (core::SavedNode{p2_document, p2_product, "jump"}));
    EXPECT_EQ(backend.read_product(p2_product, {"product_name"})["product_name"], "P2");
    EXPECT_EQ(backend.read_document(p2_document, {"x_material", "checked_out_by"}),
              (Value{{"x_material", "steel"}, {"checked_out_by", "bob"}}));
    const auto bom = backend.read_product(*result.saved.at("asm@@").product, {"bom"})["bom"];
    EXPECT_EQ(bom[1], Value::array({key(p2_product), 1}));  // the reference stands in the parent's bill
    EXPECT_EQ(backend.read_product(p1_product, {"bom"})["bom"], Value::array({Value::array({key(p2_product), 7})}));
    // The document counts as brought by its product even when that is a reference, so it gets no
    // entry of its own.
    EXPECT_FALSE(result.saved.contains("p2"));
}

// same_product maps b@@y to a@@x, so both keys stand for one stored product, although each brings
// its own document.
TEST(FakeSave, KeysThatAreOneProduct) {
    FakeBackend backend;
    login(backend);
    const Value structure = {
        {"documents", {{"a", {{"document_code", "A"}}}, {"b", {{"document_code", "B"}}}}},
        {"products", {{"a@@x", {{"product_code", "P"}, {"product_name", "first"}}},
                      {"b@@y", {{"product_code", "P"}, {"product_name", "second"}}}}},
        {"product_document", {{"a@@x", "a"}, {"b@@y", "b"}}},
        {"same_product", {{"a@@x", "a@@x"}, {"b@@y", "a@@x"}}},
    };
    const auto result = backend.save(structure);
    // Both product keys share the node of a@@x, whose document is a. Document b would then be
    // missing from the result, so it is listed separately without a product.
    EXPECT_EQ(result.saved.keys(), (std::vector<std::string>{"a@@x", "b@@y", "b"}));
    EXPECT_EQ(result.saved.at("a@@x"), result.saved.at("b@@y"));
    EXPECT_FALSE(result.saved.at("b").product.has_value());
    // The attributes of the key that the others point to are the ones stored; those of b@@y are
    // dropped.
    EXPECT_EQ(backend.read_product(*result.saved.at("a@@x").product, {"product_name"})["product_name"], "first");
    EXPECT_EQ(backend.product_count(), 1u);
}

// The released state blocks one revision and not the whole code. Revision 1 does not exist yet, so
// it is created and checked out to the user.
TEST(FakeSave, ANewRevisionOfAReleasedDocumentIsCreated) {
    FakeBackend backend;
    login(backend);
    backend.add_document("A", 0, "", {}, "released", std::string("anna"));
    const Value structure = {{"documents", {{"a", {{"document_code", "A"}, {"document_revision", 1}}}}}};
    const auto result = backend.save(structure);
    EXPECT_EQ(backend.read_document(*result.saved.at("a").document, {"document_revision", "checked_out_by"}),
              (Value{{"document_revision", 1}, {"checked_out_by", "anna"}}));
    // A product released earlier is still written by a save.
    const auto product = backend.add_product("P", 0, "old", "released");
    // Products are treated differently from documents here: write_product refuses a released
    // product, but a save writes it. The structure also shows that documents and the link maps may
    // be left out.
    backend.save({{"products", {{"p@@", {{"product_code", "P"}, {"product_name", "new"}}}}}});
    EXPECT_EQ(backend.read_product(product, {"product_name"})["product_name"], "new");
}
