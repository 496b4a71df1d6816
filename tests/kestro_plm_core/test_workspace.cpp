// Work-space folders across logins, backups beside the base, and the renaming rule.
#include <gtest/gtest.h>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/workspace.h"
#include "support.h"

namespace kestro_plm_core::cad {
namespace {

namespace fs = std::filesystem;
using common::Value;

// Each row pins one rule. A forbidden or control character becomes one underscore, trailing dots
// and spaces go, and a name with nothing left, or none given, becomes a single underscore, so the
// result can always stand as one path component.
TEST(SafeFolderName, MakesOneUsableWindowsFolderName) {
    struct Case {
        std::optional<std::string> in;
        const char* out;
    };
    // Order matters in the last row: the trailing space and dot go first, then the control
    // character, which is not white space, turns into the underscore, giving "a_". Dots and spaces
    // inside a name stay, as in "Mixed Case. x".
    const Case cases[] = {{"my:db", "my_db"},   {"  sales. ", "sales"}, {"x/y\\z", "x_y_z"}, {"", "_"},
                          {std::nullopt, "_"},  {".", "_"},             {"...", "_"},        {"anna.", "anna"},
                          {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},          {"Mixed Case. x", "Mixed Case. x"},
                          {"trail . .", "trail"},
                          // Names Windows keeps for devices, whatever the case or extension.
                          {"CON", "_CON"}, {"nul", "_nul"}, {"Lpt1.db", "_Lpt1.db"}, {"com9 ", "_com9"},
                          {"console", "console"}, {"tab\there", "tab_here"},
                          // White space around the name goes, control characters or not.
                          {"\tprod\n", "prod"}, {" anna\r\n", "anna"}, {"\n", "_"}, {"a\x01. ", "a_"}};
    for (const auto& c : cases) EXPECT_EQ(safeFolderName(c.in), c.out) << c.in.value_or("<none>");
}

class WorkspaceTest : public testing::BoundConfiguration {
protected:
    // Joins the parts below the test's temporary folder with the platform's own separator, so the
    // expected strings compare equal to the paths the configuration returns.
    std::string under(std::initializer_list<const char*> parts) {
        fs::path path = temp.path();
        for (const char* part : parts) path /= part;
        return path.string();
    }
};

TEST_F(WorkspaceTest, WorkSpaceMovesWithEachLoginAndKeepsTheSessionUnderANewBase) {
    EXPECT_EQ(config.current_pws_path(), under({"pws"}));
    EXPECT_TRUE(fs::is_directory(under({"pws"})));

    // The user's trailing dot is dropped, so "anna." and "anna" share one folder.
    EXPECT_EQ(config.setPwsForSession("prod", "anna."), under({"pws", "prod", "anna"}));
    EXPECT_TRUE(fs::is_directory(under({"pws", "prod", "anna"})));

    // The options set another base after the login: the session's folder moves under it.
    config.setPwsBasePath(under({"work"}));
    EXPECT_EQ(config.current_pws_path(), under({"work", "prod", "anna"}));

    // A login to another database never nests in the previous session's folder.
    EXPECT_EQ(config.setPwsForSession("test", "anna"), under({"work", "test", "anna"}));
    // The base stays free of the session's database and user; a later login therefore starts from
    // it again.
    EXPECT_EQ(config.pwsBasePath(), under({"work"}));
}

TEST_F(WorkspaceTest, BindingAnApplicationForgetsTheWorkSpaceButNotTheSession) {
    config.setPwsForSession("prod", "anna");
    testing::TestApplication other("Other");
    config.setApplication(&other);
    // The data folder is given again after the binding; the path expected below is its default
    // "pws" plus the database and user of the login made before the binding.
    config.set_user_data_dir(temp.str());
    EXPECT_EQ(config.current_pws_path(), under({"pws", "prod", "anna"}));
}

TEST_F(WorkspaceTest, BackupsLieBesideTheBase) {
    // The trailing separator is deliberate: appending the suffix to the raw text would give a
    // folder inside the base instead of one beside it.
    config.setPwsBasePath(under({"base"}) + fs::path::preferred_separator);
    EXPECT_EQ(config.backupBasePath(), under({"base_backup"}));
    std::string first = config.newBackupPath();
    // Before any login the database and the user each stand as "_", which keeps the depth of the
    // tree the same.
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(under({"base_backup", "_", "_"})));
    EXPECT_EQ(fs::path(first).filename().string().size(), 15u);  // %Y%m%d-%H%M%S
    EXPECT_TRUE(fs::is_directory(first));
    config.setPwsForSession("prod", "anna");
    EXPECT_EQ(fs::path(config.newBackupPath()).parent_path(), fs::path(under({"base_backup", "prod", "anna"})));
    // A Windows path must work on other platforms too, where the standard path class does not take
    // a backslash for a separator.
    EXPECT_EQ(backupBaseOf("D:\\work\\pws\\"), "D:\\work\\pws_backup");
}

// A document node whose ERP values and next free names the test gives.
class Node : public RenameSubject {
public:
    Node(Value document, Value product) : document_(std::move(document)), product_(std::move(product)) {}
    std::pair<Value, Value> getOdooProps() override { return {document_, product_}; }
    Value getNextDocumentName(const Value& code) override {
        asked.push_back(code);
        return code.get<std::string>() + "-001";
    }
    // The codes asked for, in order, so a test can see which one was used and that no second was
    // tried.
    std::vector<Value> asked;

private:
    Value document_;
    Value product_;
};

TEST_F(WorkspaceTest, RenameRuleTakesTheProductCodeFirst) {
    Node both({{"engineering_code", "D-7"}}, {{"engineering_code", "P-100"}});
    EXPECT_EQ(config.renameRule(both), "P-100-001");
    EXPECT_EQ(both.asked, (std::vector<Value>{"P-100"}));
    // A product code of false counts as no value, so the document's D-7 is taken.
    Node documentOnly({{"engineering_code", "D-7"}}, {{"engineering_code", false}});
    EXPECT_EQ(config.renameRule(documentOnly), "D-7-001");

    // An empty document is refused even though the product has a usable code.
    Node noDocument(Value::object(), {{"engineering_code", "P-100"}});
    try {
        config.renameRule(noDocument);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to automatically assign file name from document");
    }

    auto cad = std::make_shared<FixedLayer>();
    cad->productAttributes = AttributeDict{{"Part Number", testing::entry("engineering_code")}};
    cad->documentAttributes = AttributeDict{{"odoo_document_code", testing::entry("other_field")}};
    config.setCadExtention(cad, "inventor");
    // The revision keeps the document from being empty, so the rule gets past the earlier refusal
    // and finds no code on either side. The message names the CAD property mapped to
    // engineering_code, "Part Number"; no document property is mapped to it, so the field's own
    // name appears.
    Node empty({{"engineering_revision", 0}}, {{"engineering_code", ""}});
    try {
        config.renameRule(empty);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Unable to automatically assign a file name: no value for the component property 'Part Number', "
                     "nor for the document property 'engineering_code'");
    }
}

}  // namespace
}  // namespace kestro_plm_core::cad
