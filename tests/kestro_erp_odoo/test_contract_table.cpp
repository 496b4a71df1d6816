// One table of contract cases, run against the in-memory ERP and against the Odoo backend on the
// test server: the same save, check-in and check-out give the same answers.
#include "odoo_fixture.h"

#include "vuvidevur/backends/fake/backend.h"

using namespace odoo_testing;
namespace fake = vuvidevur::backends::fake;

namespace {

// What a case needs of one ERP.
struct ContractTarget {
    std::shared_ptr<core::ErpBackend> backend;
    // Taken from the backend's class, so native() spells logical names the way the ERP under test
    // does.
    core::FieldMap fields;
    // The cases expect the state "other" for this one, and a check-out plan that does not allow
    // it.
    core::ErpRef heldByAnother;
    core::ErpRef released;
};

// Each TEST_P runs once per parameter. The bodies reach the ERP only through backend(),
// structure() and target_, so a case holds no branch on which ERP it runs against.
class ContractTable : public OdooServerTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "fake") {
            auto backend = std::make_shared<fake::FakeBackend>();
            core::detail_bind_class(*backend, "fake", fake::FakeBackend::CAPABILITIES());
            backend->connect(core::Credentials{"", "admin"});
            // The holder is "bob" while the connection above is made as "admin", which makes this
            // document another user's. Its code HELD at revision 0 is what structure("HELD") gives
            // the part, so that save runs into it.
            const auto held = backend->add_document("HELD", 0, "held.fake", "x", fake::DRAFT, std::string("bob"));
            const auto released = backend->add_document("PL-9", 0, "plate.fake", "x", fake::RELEASED);
            target_.emplace(ContractTarget{backend, fake::FakeBackend::backend_class().fields, held, released});
        } else {
            // The server has to be up before login(). Nothing is created on this side: documents
            // 33 and 34 must already be in the server's data, held by another user and released.
            startAt(20);
            auto backend = login();
            target_.emplace(ContractTarget{backend, OdooBackend::backend_class().fields, backend->ref("document", 33),
                                           backend->ref("document", 34)});
        }
    }

    // Usable only after SetUp has filled target_, as is backend().
    std::string native(const char* kind, const char* logical) { return target_->fields.native(kind, logical); }

    // An assembly ASM-7 of the part P-7, each with its file.
    Value structure(const std::string& partCode = "P-7") {
        // Writes a real file for the save to read: doc("ASM-7", "asm7.iam") puts "ASM-7-bytes" in
        // asm7.iam. It lies in files_, which lasts as long as the test.
        auto doc = [&](const std::string& code, const std::string& file) {
            return Value{{native("document", "document_code"), code},
                         {native("document", "document_revision"), 0},
                         {native("document", "document_file_name"), file},
                         {"INTEGRATION_FILE_PATH", files_.write(file, code + "-bytes").string()}};
        };
        auto product = [&](const std::string& code) {
            return Value{{native("product", "product_code"), code},
                         {native("product", "product_revision"), 0},
                         {native("product", "product_name"), code}};
        };
        // Documents are keyed "asm" and products "asm@@", and product_document joins the two. The
        // relations put one part under the assembly, and unique_id names the root. partCode
        // changes the part's document and product together and leaves ASM-7 alone.
        return Value{{"documents", {{"asm", doc("ASM-7", "asm7.iam")}, {"part", doc(partCode, "part7.ipt")}}},
                     {"products", {{"asm@@", product("ASM-7")}, {"part@@", product(partCode)}}},
                     {"product_document", {{"asm@@", "asm"}, {"part@@", "part"}}},
                     {"same_product", {{"asm@@", "asm@@"}, {"part@@", "part@@"}}},
                     {"relations", {{"asm@@", Value::array({Value::array({"part@@", {{"product_qty", 1}}})})}}},
                     {"unique_id", "asm@@"}};
    }

    core::ErpBackend& backend() { return *target_->backend; }

    // Empty until SetUp, since the backend to hold depends on the parameter.
    std::optional<ContractTarget> target_;
    TempDir files_;
};

// The parameter itself ends the test's name, so a failure tells which ERP gave the other answer.
INSTANTIATE_TEST_SUITE_P(Erps, ContractTable, ::testing::Values("fake", "odoo"),
                         [](const auto& info) { return info.param; });

TEST_P(ContractTable, ASaveWritesEveryProductAndDocumentCheckedOutToItsSaver) {
    const core::SaveResult result = backend().save(structure());
    for (const char* key : {"asm@@", "part@@"}) {
        ASSERT_TRUE(result.saved.contains(key)) << key;
        const core::SavedNode& node = result.saved.at(key);
        // Asserted, not expected, because the lines below dereference it.
        ASSERT_TRUE(node.document.has_value()) << key;
        ASSERT_TRUE(node.product.has_value()) << key;
        EXPECT_EQ(node.action, "upload") << key;
        EXPECT_EQ(backend().check_out_state(*node.document).status, "mine") << key;
    }
    // Comparing whole vectors also fails if the save left a second ASM-7 document.
    EXPECT_EQ(backend().find_documents("ASM-7"), (std::vector<core::ErpRef>{*result.saved.at("asm@@").document}));
}

// Only the part is held. The assembly is free to save, yet the whole save must throw.
TEST_P(ContractTable, ASaveOverADocumentAnotherUserHoldsIsRefused) {
    EXPECT_THROW(backend().save(structure("HELD")), core::ErpServerError);
}

TEST_P(ContractTable, CheckInReleasesWhatTheSaveTook) {
    const auto saved = backend().save(structure());
    const core::ErpRef root = *saved.saved.at("asm@@").document;
    const auto analysis = backend().analyse_check_in(root);
    std::vector<core::CheckInItem> items = analysis.models;
    // Drawings are listed apart from models, so both are joined to check in all that the analysis
    // found.
    items.insert(items.end(), analysis.drawings.begin(), analysis.drawings.end());
    ASSERT_FALSE(items.empty());
    // One and the same item must be the root document and carry the root flag.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.ref == root && i.is_root; }));
    backend().check_in(items);
    EXPECT_EQ(backend().check_out_state(root).status, "free");
}

TEST_P(ContractTable, CheckOutFollowsThePlmRules) {
    const auto saved = backend().save(structure());
    const core::ErpRef root = *saved.saved.at("asm@@").document;
    const auto analysis = backend().analyse_check_in(root);
    std::vector<core::CheckInItem> items = analysis.models;
    // The save leaves the root checked out to this login, so it has to be given back before a
    // check-out can be tried.
    backend().check_in(items);

    EXPECT_EQ(backend().check_out_state(root).status, "free");
    const auto plan = backend().analyse_check_out(root);
    ASSERT_FALSE(plan.items.empty());
    EXPECT_TRUE(plan.items[0].allowed);
    const auto taken = backend().check_out(plan.items);
    ASSERT_FALSE(taken.empty());
    EXPECT_TRUE(taken[0].allowed);
    EXPECT_EQ(backend().check_out_state(root).status, "mine");

    EXPECT_EQ(backend().check_out_state(target_->heldByAnother).status, "other");
    EXPECT_EQ(backend().check_out_state(target_->released).status, "released");
    // Unlike a save, planning a check-out of a held document does not throw: the refusal is an
    // item whose allowed is false.
    const auto refused = backend().analyse_check_out(target_->heldByAnother);
    ASSERT_FALSE(refused.items.empty());
    EXPECT_FALSE(refused.items[0].allowed);
}

}  // namespace
