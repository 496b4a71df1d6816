// The in-memory backend against the contract: what it declares is exactly what it implements.
#include <gtest/gtest.h>

#include "fake_helpers.h"
#include "vuvidevur/vuvidevur.h"

using namespace fake_testing;

namespace {

// Calls one contract operation by name with plain arguments.
using Call = std::function<void(core::ErpBackend&)>;

// Builds the table that the operation test walks: contract method name to a call with the simplest
// arguments that compile. The map sorts by name, so the calls run in alphabetical order and not in
// the order written here. An operation added to the contract needs a row here, or the size
// comparison in the test fails. The arguments need not lead to success, because the test accepts
// an ordinary ERP error as a sign that the method exists.
std::map<std::string, Call> every_operation(const std::filesystem::path& folder) {
    // The lambdas below run after this function has returned, so the ones that need a reference or
    // the folder capture with [=] and hold their own copies. Capturing these locals by reference
    // would leave them dangling.
    const core::ErpRef doc("fake", "document", 1), product("fake", "product", 2);
    return {
        {"connect", [](core::ErpBackend& b) { b.connect(core::Credentials{"", "anna"}); }},
        {"is_connected", [](core::ErpBackend& b) { b.is_connected(); }},
        {"server_info", [](core::ErpBackend& b) { b.server_info(); }},
        {"custom_settings", [](core::ErpBackend& b) { b.custom_settings(); }},
        {"write_custom_settings", [](core::ErpBackend& b) { b.write_custom_settings("s", Value::object()); }},
        {"can_write_custom_settings", [](core::ErpBackend& b) { b.can_write_custom_settings(); }},
        {"find_documents", [](core::ErpBackend& b) { b.find_documents("A"); }},
        {"read_document", [=](core::ErpBackend& b) { b.read_document(doc, {}); }},
        {"related_documents", [=](core::ErpBackend& b) { b.related_documents(doc); }},
        {"next_document_name", [](core::ErpBackend& b) { b.next_document_name(); }},
        {"document_can_be_saved", [](core::ErpBackend& b) { b.document_can_be_saved(Value::array()); }},
        {"is_document_revisable", [=](core::ErpBackend& b) { b.is_document_revisable(doc); }},
        {"latest_document_revisions", [](core::ErpBackend& b) { b.latest_document_revisions({"A"}); }},
        {"find_revisions", [](core::ErpBackend& b) { b.find_revisions("P", "A"); }},
        {"find_products", [](core::ErpBackend& b) { b.find_products("P"); }},
        {"read_product", [=](core::ErpBackend& b) { b.read_product(product, {}); }},
        {"create_product", [](core::ErpBackend& b) { b.create_product({{"product_code", "N"}}); }},
        {"write_product", [=](core::ErpBackend& b) { b.write_product(product, Value::object()); }},
        {"copy_product", [=](core::ErpBackend& b) { b.copy_product(product); }},
        {"delete_product", [=](core::ErpBackend& b) { b.delete_product(product); }},
        {"is_product_revisable", [=](core::ErpBackend& b) { b.is_product_revisable(product); }},
        {"product_template", [=](core::ErpBackend& b) { b.product_template(product); }},
        {"save", [](core::ErpBackend& b) { b.save(Value::object()); }},
        {"save_preview", [](core::ErpBackend& b) { b.save_preview(Value::object()); }},
        {"next_product_code", [](core::ErpBackend& b) { b.next_product_code(); }},
        {"analyse_check_in", [=](core::ErpBackend& b) { b.analyse_check_in(doc); }},
        {"check_in", [](core::ErpBackend& b) { b.check_in({}); }},
        {"check_out_state", [=](core::ErpBackend& b) { b.check_out_state(doc); }},
        {"request_check_out", [=](core::ErpBackend& b) { b.request_check_out(doc); }},
        {"analyse_check_out", [=](core::ErpBackend& b) { b.analyse_check_out(doc); }},
        {"check_out", [](core::ErpBackend& b) { b.check_out({}); }},
        {"download", [=](core::ErpBackend& b) { b.download(doc, folder); }},
        {"attach_file", [=](core::ErpBackend& b) { b.attach_file(doc, folder / "a.pdf"); }},
        {"search", [](core::ErpBackend& b) { b.search("document", {}); }},
        {"my_checkouts", [](core::ErpBackend& b) { b.my_checkouts(); }},
        {"previews", [=](core::ErpBackend& b) { b.previews({doc}); }},
        {"structure", [=](core::ErpBackend& b) { b.structure(product); }},
        {"printouts", [=](core::ErpBackend& b) { b.printouts({doc}); }},
        {"activities", [](core::ErpBackend& b) { b.activities(); }},
        {"run_activity_action", [](core::ErpBackend& b) { b.run_activity_action(core::ErpRef("fake", "activity", 1), "done"); }},
        {"post_note", [=](core::ErpBackend& b) { b.post_note(doc, "note"); }},
        {"find_boms", [=](core::ErpBackend& b) { b.find_boms(product); }},
        {"bom_lines", [](core::ErpBackend& b) { b.bom_lines(core::ErpRef("fake", "bom", 1)); }},
        {"create_bom", [=](core::ErpBackend& b) { b.create_bom(product, Value::object()); }},
        {"create_bom_line", [](core::ErpBackend& b) { b.create_bom_line(core::ErpRef("fake", "bom", 1), Value::object()); }},
        {"delete_bom", [](core::ErpBackend& b) { b.delete_bom(core::ErpRef("fake", "bom", 1)); }},
        {"archive_bom", [](core::ErpBackend& b) { b.archive_bom(core::ErpRef("fake", "bom", 1)); }},
        {"bom_line_fields", [](core::ErpBackend& b) { b.bom_line_fields(); }},
        {"product_fields", [](core::ErpBackend& b) { b.product_fields(); }},
        {"languages", [](core::ErpBackend& b) { b.languages(); }},
        {"write_translations", [=](core::ErpBackend& b) { b.write_translations(product, Value::object()); }},
        {"read_translations", [=](core::ErpBackend& b) { b.read_translations(product, {"product_name"}); }},
        {"native", [](core::ErpBackend& b) { b.native(); }},
        {"document_for_configuration", [](core::ErpBackend& b) { b.document_for_configuration("api"); }},
    };
}

}  // namespace

// Compares the static description of the backend class with the answers of an instance. Adding or
// dropping a capability means changing the count and perhaps the missing list here.
TEST(FakeContract, DeclaredCapabilitiesMatchTheImplementedOperations) {
    const core::BackendClass cls = FakeBackend::backend_class();
    EXPECT_EQ(cls.name, "fake");
    EXPECT_EQ(cls.capabilities.size(), 18u);
    // validate() sets the declared capabilities against the methods; the test wants no errors,
    // nothing partial and a known list of gaps. A gap in missing does not make ok() false.
    const core::ValidationReport report = cls.validate();
    // errors[0] is read only when the list has an entry, so the message can be built for a report
    // without errors too.
    EXPECT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0]);
    // The vectors are compared element by element, so the order of the names counts as well as the
    // names.
    EXPECT_EQ(report.missing, (std::vector<std::string>{"save_preview", "product_sequence", "printouts", "activities",
                                                        "bom_write"}));
    EXPECT_TRUE(report.partial.empty());
    FakeBackend backend;
    EXPECT_TRUE(backend.supports("where_used"));
    // The missing list above does not name server_previews, so a false answer from supports()
    // cannot be worked out from that list alone.
    EXPECT_FALSE(backend.supports("server_previews"));
}

// Calls the operations one at a time and sorts the outcomes into two kinds: a not-supported error,
// whose text is kept, and anything else the ERP layer may do, which leaves the text empty. The
// outcome must agree with implemented_methods().
TEST(FakeContract, EveryOperationItDoesNotImplementRaisesNotSupported) {
    TempDir dir;
    // attach_file is called with this file. Were it absent, the call would fail with a filesystem
    // error, which neither handler below catches, and the test would end there.
    dir.write("a.pdf", "pdf");
    const auto operations = every_operation(dir.path());
    // Map keys are unique, so equal sizes here together with the membership check in the loop
    // prove that both sides hold the same names. Either check alone would let a missing or a
    // misspelled operation through.
    ASSERT_EQ(operations.size(), core::_CONTRACT_METHODS().size());
    const std::set<std::string> implemented = FakeBackend::backend_class().implemented_methods();
    for (const auto& [name, call] : operations) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(core::_CONTRACT_METHODS().count(name));
        // A fresh backend for each operation keeps the calls apart: delete_product or connect in
        // one round cannot change what the next one finds.
        auto backend = std::make_shared<FakeBackend>();
        backend->add_document("A");
        backend->add_product("P");
        // Stays empty when the call returns and also when it fails with another ErpError, such as
        // one for a record that does not exist. Both show that the operation is there.
        std::string raised;
        try {
            // Handlers are tried in order, so the one for ErpNotSupported has to stand before the
            // general ErpError; the other way round, the general one could swallow the very error
            // that is looked for.
            call(*backend);
        } catch (const core::ErpNotSupported& error) {
            raised = error.what();
        } catch (const core::ErpError&) {
        }
        // The text is pinned as well as the type: it consists of the backend's name, fixed words
        // and the operation's name exactly as the contract spells it.
        if (implemented.count(name))
            EXPECT_EQ(raised, "");
        else
            EXPECT_EQ(raised, "fake does not implement " + name);
    }
}

// Covers calls that are not part of the operation table: for_thread() hands back the same shared
// object, so threads share one store, and the free-form call() is refused.
TEST(FakeContract, OperationsOutsideTheFacetsKeepTheContractsAnswers) {
    auto backend = std::make_shared<FakeBackend>();
    EXPECT_EQ(backend->for_thread(), backend);
    // The document has just been added, so the empty answer does not come from an unknown
    // reference.
    EXPECT_FALSE(backend->document_file(backend->add_document("A")).has_value());
    EXPECT_THROW(backend->call("relatedDocuments"), core::ErpNotSupported);
}
