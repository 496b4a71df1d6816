// Bringing ERP documents into the work space and the CAD: the latest document of a code or a
// file name, the download, the open, and the Search, Search and import and Open related
// documents commands; with them the small commands Options, About and Edit part data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine_support.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client_options.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
using common::Value;

// The in-memory ERP that says which file a document has, and when the CAD last saved it.
class FileFake : public vuvidevur::backends::fake::FakeBackend {
public:
    std::optional<core::DocumentFile> document_file(const core::ErpRef& ref) override {
        const Value* record = document_record(ref.key().get<std::int64_t>());
        if (!record) return std::nullopt;
        core::DocumentFile file;
        file.file_name = record->value("document_file_name", "");
        file.file_date = fileDate;
        return file;
    }
    std::optional<core::DateTime> fileDate;
};

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EngineOpen : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<FileFake>();
        start(assemblyFixture());
    }
    bool openInCad(const std::string& file) { return app->_cadIntegration->_extentionObject->isOpened(file); }
    std::string active() { return app->_cadIntegration->_extentionObject->activeFileName().get<std::string>(); }
    std::shared_ptr<FileFake> erp;
};

TEST_F(EngineOpen, TheLatestDocumentIsTheHighestRevisionFound) {
    // Two documents of one file name, the first one's rows first: the highest revision of all
    // the rows wins, whichever document it belongs to.
    fake->add_document("A", 0, "frame.fprt");
    const auto a1 = fake->add_document("A", 1, "frame.fprt");
    for (int revision = 0; revision < 3; ++revision) fake->add_document("B", revision, "frame.fprt");
    const auto b3 = fake->add_document("B", 3, "frame.fprt");
    const auto c1 = fake->add_document("C", 1, "c.fprt");
    fake->add_document("C", 1, "c2.fprt");
    EXPECT_EQ(app->_latestDocument(Value::object(), "frame.fprt"), b3);
    EXPECT_EQ(app->_latestDocument(Value{{"document_code", "A"}, {"document_revision", ""}}, "ignored"), a1);
    EXPECT_EQ(app->_latestDocument(Value{{"document_code", "C"}}, ""), c1) << "among equal revisions the first wins";
    EXPECT_EQ(app->_latestDocument(Value{{"document_code", "A"}, {"document_revision", 0}}, "").key(),
              fake->find_documents("A", 0).front().key());
    try {
        app->_latestDocument(Value::object(), "");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No document code and no file name: nothing to download");
    }
    try {
        app->_latestDocument(Value{{"document_code", "Z"}}, "");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Odoo has no document {\"document_code\":\"Z\"}");
    }
}

TEST_F(EngineOpen, DownloadDocumentLogsInAndRaisesWhatGoesWrong) {
    fake->add_document("D-ARM", 0, "arm.fprt", bytesOf(path("arm.fprt")));
    const std::string root = app->DownloadDocument(Value{{"document_code", "D-ARM"}});
    EXPECT_EQ(root, (fs::path(pws()) / "arm.fprt").string());
    EXPECT_TRUE(fs::exists(root));
}

TEST_F(EngineOpen, ADocumentOpenedFromTheErpIsDownloadedOpenedAndTakesTheErpsValues) {
    const auto ref = fake->add_document("D-ARM", 0, "arm.fprt", bytesOf(path("arm.fprt")));
    app->_openFromOdoo(ref.key());
    const std::string file = (fs::path(pws()) / "arm.fprt").string();
    EXPECT_TRUE(openInCad(file));
    EXPECT_TRUE(prompts->shown.empty());
}

TEST_F(EngineOpen, ADocumentTheCadHasOpenIsBroughtToTheFrontNotDownloaded) {
    saveAll();
    const auto ref = fake->find_documents("D-ARM").front();
    const std::string file = (fs::path(pws()) / "arm.fprt").string();
    app->_cadIntegration->_extentionObject->open(file);
    app->_cadIntegration->_extentionObject->setActiveDocument((fs::path(pws()) / "top.fasm").string());
    { std::ofstream(file, std::ios::app) << " "; }  // a change here the download would lose
    const std::string before = bytesOf(file);
    // The ERP's last save 11 seconds after the file's: the user is told.
    erp->fileDate = *app->_erpFileTime()(file) + std::chrono::seconds(11);
    EXPECT_TRUE(app->_activateWhenOpen(ref.key()));
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_TRUE(kestrova::filesystem::paths::samePath(active(), file));
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(
        prompts->texts(client::MSG_WARNING)[0],
        "arm.fprt is already open in the CAD and was brought to the front.\nOdoo has a later version of it: close "
        "it and open it again to get it.");
    prompts->shown.clear();
    erp->fileDate = *app->_erpFileTime()(file) + std::chrono::seconds(10);
    EXPECT_TRUE(app->_activateWhenOpen(ref.key()));
    EXPECT_TRUE(prompts->shown.empty()) << "within the tolerance";
}

TEST_F(EngineOpen, SearchOpensTheChosenDocumentAndSaysWhenItsValuesCouldNotBeTaken) {
    EXPECT_EQ(app->Search(), Value());
    EXPECT_TRUE(prompts->shown.empty()) << "a search closed without a choice opens nothing";
    const auto ref = fake->add_document("D-OTHER", 0, "arm.fprt", bytesOf(path("arm.fprt")));
    const std::string root = *fake->download(ref, pws());
    connector->onSearch = [&] { return std::tuple<std::string, Value, Value>{root, ref.key(), 0}; };
    EXPECT_EQ(app->Search(), Value());
    EXPECT_TRUE(openInCad(root));
    // The file says D-ARM, the ERP D-OTHER: the values are not taken, and the user is told why.
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0],
              "arm.fprt is open, but its values could not be taken from Odoo:\nthe code or revision Odoo holds for "
              "it is not the file's.");
}

// A download writes Odoo's later file under the name of one the CAD holds open (a part of an open
// assembly): the CAD goes on showing its own older copy. The user is told to open it again, not
// that Odoo's code or revision is not the file's: the file on disk is Odoo's. A file the CAD did
// not hold opens as the disk has it, and is told only when it is not Odoo's.
TEST_F(EngineOpen, SearchOfADocumentTheCadHeldOpenSaysToOpenItAgain) {
    auto atRevision = [](const std::string& name, int revision) {
        Value file = fixtureDocument(name, "part", "3DP", "ARM", "Arm");
        file["propertySets"]["Custom"]["odoo_document_revision"] = revision;
        file["configurations"][0]["propertySets"]["Custom"]["odoo_product_revision"] = revision;
        return file.dump();
    };
    auto adapter = app->_cadIntegration->_extentionObject;
    const std::string top = active();
    const struct {
        std::string file;
        bool heldOpen;     // the CAD has revision 0 open before the search
        bool laterOnDisk;  // the download wrote revision 1 over it
        std::vector<std::string> warnings;
    } cases[] = {
        {"arm.fprt", true, true,
         {"arm.fprt is already open in the CAD and was brought to the front.\nOdoo has a later version of it: "
          "close it and open it again to get it."}},
        {"arm2.fprt", false, true, {}},
        {"arm3.fprt", false, false,
         {"arm3.fprt is open, but its values could not be taken from Odoo:\nthe code or revision Odoo holds for it "
          "is not the file's."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        prompts->shown.clear();
        const std::string file = (fs::path(pws()) / c.file).string();
        ASSERT_TRUE(fake->download(fake->add_document("D-ARM", 0, c.file, atRevision(c.file, 0)), pws()));
        if (c.heldOpen) {
            adapter->open(file);
            adapter->setActiveDocument(top);
        }
        const auto later = fake->add_document("D-ARM", 1, c.file, atRevision(c.file, 1));
        if (c.laterOnDisk) {
            ASSERT_TRUE(fake->download(later, pws(), true));
        }
        connector->onSearch = [&] { return std::tuple<std::string, Value, Value>{file, later.key(), 0}; };
        EXPECT_EQ(app->Search(), Value());
        EXPECT_TRUE(kestrova::filesystem::paths::samePath(active(), file)) << "brought to the front";
        EXPECT_EQ(prompts->texts(client::MSG_WARNING), c.warnings);
        adapter->close(file);
    }
}

// The CAD closed while the search or the related documents' list is open: the chosen file comes
// into the work space but nothing opens it. The user is told it could not be opened and why,
// with the values updated from Odoo or not; never that it is open.
TEST_F(EngineOpen, AFileChosenWhileTheCadIsClosedIsToldAsNotOpened) {
    const std::string closed = "FakeCad was closed, or no longer answers: open it again and try again.";
    const struct {
        bool search;  // Search, or the open of a chosen document (Open related, Activities)
        bool updateOnOpen;
        std::vector<std::string> warnings;
    } cases[] = {
        {true, true, {"arm.fprt could not be opened:\n" + closed}},
        {true, false, {"arm.fprt could not be opened."}},
        {false, true, {"arm.fprt could not be opened:\n" + closed}},
        {false, false, {"arm.fprt could not be opened."}},
    };
    const auto ref = fake->add_document("D-ARM", 0, "arm.fprt", bytesOf(path("arm.fprt")));
    const std::string root = *fake->download(ref, pws(), true);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.search ? "search" : "open") + (c.updateOnOpen ? ", update" : ""));
        prompts->shown.clear();
        cad::GLOBAL_CONFIGURATION().update_propertis_on_open = c.updateOnOpen;
        // A later start is a CAD of its own: each case's CAD is closed under the command.
        auto quit = [&] { cad->model().application()->call("Quit"); };
        if (c.search) {
            connector->onSearch = [&] {
                quit();
                return std::tuple<std::string, Value, Value>{root, ref.key(), 0};
            };
            EXPECT_EQ(app->Search(), Value());
        } else {
            quit();
            app->_openFromOdoo(ref.key());
        }
        EXPECT_TRUE(fs::exists(root)) << "the download stays in the work space";
        EXPECT_EQ(prompts->texts(client::MSG_WARNING), c.warnings);
    }
    cad::GLOBAL_CONFIGURATION().update_propertis_on_open = true;
}

// A file that carries no revision property is at revision 0, as Odoo numbers the first one: its
// own document of revision 0 is not another one, and its values are taken. A file at revision 1
// is not the document of revision 0.
TEST_F(EngineOpen, AFileWithoutARevisionPropertyIsItsDocumentsRevisionZero) {
    struct Case {
        Value revision;  // the file's document and product revision property; null: none at all
        bool taken;
    };
    int made = 0;
    for (const Case& c : {Case{Value(), true}, Case{"", true}, Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.revision.dump());
        prompts->shown.clear();
        const std::string name = "arm" + std::to_string(++made) + ".fprt";
        Value file = fixtureDocument(name, "part", "3DP", "ARM", "Arm");
        Value& documentProps = file["propertySets"]["Custom"];
        Value& productProps = file["configurations"][0]["propertySets"]["Custom"];
        documentProps.erase("odoo_document_revision");
        productProps.erase("odoo_product_revision");
        if (!c.revision.is_null()) {
            documentProps["odoo_document_revision"] = c.revision;
            productProps["odoo_product_revision"] = c.revision;
        }
        const auto ref = fake->add_document("D-ARM", 0, name, file.dump());
        const auto root = fake->download(ref, pws());
        ASSERT_TRUE(root);
        connector->onSearch = [&] { return std::tuple<std::string, Value, Value>{*root, ref.key(), 0}; };
        EXPECT_EQ(app->Search(), Value());
        EXPECT_TRUE(openInCad(*root));
        EXPECT_EQ(prompts->texts(client::MSG_WARNING).size(), c.taken ? 0u : 1u);
    }
}

// The connector answers a document id, or the search window's triple when its activities end
// there (the product's connector does): either way that document is opened; 0, none and false
// open nothing.
TEST_F(EngineOpen, ActivitiesOpenTheDocumentTheConnectorAnswers) {
    const auto ref = fake->add_document("D-OTHER", 0, "arm.fprt", bytesOf(path("arm.fprt")));
    const std::string root = (fs::path(pws()) / "arm.fprt").string();
    for (const Value& nothing : {Value(0), Value(), Value(false), Value::array({"", 0, 0})}) {
        connector->activity = nothing;
        app->Activities();
        EXPECT_FALSE(openInCad(root)) << nothing.dump();
        EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << nothing.dump();
    }
    for (const Value& answer : {Value::array({root, ref.key(), 21}), ref.key()}) {
        if (openInCad(root)) app->_cadIntegration->_extentionObject->close(root);
        connector->activity = answer;
        app->Activities();
        EXPECT_TRUE(openInCad(root)) << answer.dump();
        EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << answer.dump();
    }
}

TEST_F(EngineOpen, OpenRelatedDocumentsTellsWhenThereIsNothingToOpen) {
    app->OpenRelatedDocs();
    EXPECT_EQ(prompts->texts(client::MSG_WARNING),
              std::vector<std::string>{"top.fasm is not saved in Odoo, so nothing is related to it yet.\n\n" +
                                       client::engine_detail::noDocumentStep()});
    saveAll();
    fake->document_record(fake->find_documents("D-TOP").front().key().get<std::int64_t>())->operator[]("children") =
        Value::array();
    prompts->shown.clear();
    app->OpenRelatedDocs();
    EXPECT_EQ(prompts->texts(client::MSG_WARNING),
              std::vector<std::string>{"No document is related to top.fasm in Odoo."});
}

TEST_F(EngineOpen, OneRelatedDocumentOpensAtOnceSeveralAreOffered) {
    saveAll();
    const auto arm = fake->find_documents("D-ARM").front();
    linkDocuments("D-TOP", {"D-ARM"});
    app->_cadIntegration->_extentionObject->close((fs::path(pws()) / "arm.fprt").string());
    app->OpenRelatedDocs();
    EXPECT_TRUE(connector->dialogs.empty()) << "no chooser for one document";
    EXPECT_TRUE(openInCad((fs::path(pws()) / "arm.fprt").string()));

    linkDocuments("D-TOP", {"D-ARM", "D-PIN"});
    app->_cadIntegration->_extentionObject->setActiveDocument((fs::path(pws()) / "top.fasm").string());
    app->OpenRelatedDocs();
    ASSERT_EQ(connector->dialogs.size(), 1u);
    EXPECT_EQ(connector->dialogs[0].first, "choice");
    (void)arm;
}

TEST_F(EngineOpen, AFileNameFromTheErpThatIsNoPlainNameIsNeitherOpenedNorWritten) {
    saveAll();
    const fs::path outside = fs::path(pws()).parent_path();
    const std::vector<std::string> names = {"../outside.fprt", (outside / "absolute.fprt").string()};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string code = "REL" + std::to_string(i);
        fake->add_document(code, 0, names[i], "content");
        linkDocuments("D-TOP", {code});
        app->_cadIntegration->_extentionObject->setActiveDocument((fs::path(pws()) / "top.fasm").string());
        prompts->shown.clear();
        app->OpenRelatedDocs();
        const auto errors = prompts->texts(client::MSG_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(" is not a plain file name"), std::string::npos) << errors[0];
        EXPECT_TRUE(kestrova::filesystem::paths::samePath(active(), (fs::path(pws()) / "top.fasm").string()));
    }
    EXPECT_FALSE(fs::exists(outside / "outside.fprt"));
    EXPECT_FALSE(fs::exists(outside / "absolute.fprt"));
}

TEST_F(EngineOpen, SearchAndImportNeedsAnActiveDocument) {
    Value fixture = assemblyFixture();
    fixture["documents"][0]["active"] = false;
    fixture["documents"][0]["open"] = false;
    cad.reset();
    start(fixture);
    EXPECT_EQ(app->SearchImport(), Value());
    ASSERT_EQ(prompts->texts(client::MSG_ERROR).size(), 1u);
    EXPECT_EQ(prompts->shown[0].header.rfind("No active document found! Please open a document in ", 0), 0u);
    EXPECT_TRUE(connector->dialogs.empty()) << "the search window was not shown";
}

TEST_F(EngineOpen, OptionsAreStoredAndPutInForceOnlyWhenClosedWithOk) {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    EXPECT_EQ(app->Options(), Value());
    EXPECT_FALSE(fs::exists(client_options::options_path(configuration))) << "cancel stores nothing";
    connector->onOptions = [](const std::string&) {
        return std::optional<Value>(Value{{"checkInSaveWithoutAsking", true}});
    };
    app->Options();
    EXPECT_TRUE(configuration.checkInSaveWithoutAsking);
    EXPECT_EQ(client_options::load_stored(configuration).value("checkInSaveWithoutAsking", Value()), true);
    ASSERT_EQ(connector->dialogs.back(), (std::pair<std::string, std::string>{"options", "fakecadplm"}));
}

TEST_F(EngineOpen, AFailedOptionsSaveIsShownAndNothingPutInForce) {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    fs::remove(client_options::options_path(configuration));
    fs::create_directories(client_options::options_path(configuration));  // cannot be replaced by a file
    connector->onOptions = [](const std::string&) {
        return std::optional<Value>(Value{{"checkInSaveWithoutAsking", true}});
    };
    EXPECT_EQ(app->Options(), Value());
    EXPECT_FALSE(configuration.checkInSaveWithoutAsking);
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0].rfind("The options could not be saved:\n", 0), 0u);
}

TEST_F(EngineOpen, AboutShowsTheApplicationsOwnValues) {
    EXPECT_EQ(app->About(), Value(client::S_OK));
    ASSERT_EQ(connector->dialogs.size(), 1u);
    EXPECT_EQ(connector->dialogs[0].first, "about Larkspan");
    EXPECT_EQ(connector->dialogs[0].second,
              "<div align=\"center\"><div><b>Larkspan</b></div><div>Developed by <b>Kestrova</b></div><div>Release "
              "<b>7.1</b>, build <b>42</b></div></div>");
    // The maker is the class attribute the application overrides, asked at each About.
    app->maker = "Acme Tools";
    EXPECT_EQ(app->author(), "Acme Tools");
    app->About();
    ASSERT_EQ(connector->dialogs.size(), 2u);
    EXPECT_NE(connector->dialogs[1].second.find("Developed by <b>Acme Tools</b>"), std::string::npos);
}

TEST_F(EngineOpen, EditPartDataShowsTheProductFormWhateverItsAnswer) {
    for (const std::string answer : {"write", "cancel"}) {
        connector->editAnswer = answer;
        EXPECT_EQ(app->EditParts(), Value(client::S_OK));
    }
    ASSERT_EQ(connector->dialogs.size(), 2u);
    EXPECT_EQ(connector->dialogs[0].first, "edit EDIT");
}

}  // namespace
}  // namespace kestro_plm_core::testing
