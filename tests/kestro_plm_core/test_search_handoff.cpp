// The search window handed to the engine through the form connector: the window's geometry in
// the application's settings file, the filter, the chosen document downloaded into the work
// space (a file name that is not a plain name refused), the cancel, and the engine's Search and
// Search and import commands end to end against the test server and FakeCad.
#include <QSettings>
#include <QTableWidget>
#include <filesystem>
#include <fstream>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestrova/ui/window_geometry.h"
#include "search_support.h"
#include "tabulo/odoo_wire.h"

namespace kestro_plm_core::testing::search_testing {
namespace {

namespace fs = std::filesystem;

// What the user would have seen of the engine's and the connector's messages.
class SearchPrompts : public client::Prompts {
public:
    struct Record {
        std::string type, header, message;
    };
    void popMessage(QWidget*, const std::string& message, client::MessageKind type, const std::string& header,
                    int) override {
        shown.push_back({tabulo::utils_odoo_conn::messageKindName(type), header, message});
    }
    void popError(QWidget*, const std::exception& error) override {
        shown.push_back({client::MSG_ERROR, error.what(), error.what()});
    }
    std::vector<std::string> texts(const std::string& type) const {
        std::vector<std::string> out;
        for (const auto& record : shown)
            if (record.type == type) out.push_back(record.message);
        return out;
    }
    std::vector<Record> shown;
};

Search& searchWindow(QDialog& dialog) {
    auto* search = qobject_cast<Search*>(&dialog);
    EXPECT_NE(search, nullptr) << dialog.metaObject()->className();
    return *search;
}

// Chooses a document by a double click on its row of the document page.
void chooseDocumentRow(Search& window, int64_t document) {
    window.docuemntBntClick();
    QTableWidget* table = tableOf(window.document_tree_view);
    Q_EMIT table->doubleClicked(table->model()->index(rowOf(window.document_tree_view, document), 0));
}

class SearchHandoff : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        client::setPrompts(prompts);
    }
    void TearDown() override {
        client::setPrompts(nullptr);
        SearchTest::TearDown();
    }
    void serveFile(int64_t id, const std::string& content) {
        server().control("web_files", {{"files", {{std::to_string(id), {{"content", content}}}}}});
    }
    std::shared_ptr<SearchPrompts> prompts = std::make_shared<SearchPrompts>();
};

TEST_F(SearchHandoff, ClosedWithoutAChoiceAnswersNothingAndKeepsTheGeometry) {
    connector->settings_obj->remove(odoo_interface::SEARCH_WINDOW_GEOMETRY);
    onDialog = [](QDialog& dialog) {
        // The first opening is large enough for the product list's columns, within the screen.
        const QSize first = kestrova::ui::fitToScreen(
            &dialog, QSize(odoo_interface::gui_elements::SEARCH_FIRST_WIDTH, odoo_interface::gui_elements::SEARCH_FIRST_HEIGHT));
        EXPECT_EQ(dialog.size(), first);
        searchWindow(dialog).resize(640, 480);
        return int(QDialog::Rejected);
    };
    const auto [path, document, product] = connector->showSearch();
    EXPECT_EQ(path, "");
    EXPECT_EQ(document, Value(0));
    EXPECT_EQ(product, Value(0));
    EXPECT_FALSE(connector->settings_obj->value(odoo_interface::SEARCH_WINDOW_GEOMETRY).toByteArray().isEmpty());
    // The next window comes back at that size.
    QSize seen;
    onDialog = [&seen](QDialog& dialog) {
        seen = dialog.size();
        return int(QDialog::Rejected);
    };
    connector->showSearch();
    EXPECT_EQ(seen, QSize(640, 480));
    EXPECT_EQ(calls("get_file_structure"), 0u);
}

TEST_F(SearchHandoff, AChosenPreviewIsDownloadedIntoTheWorkSpace) {
    serveFile(203, "ARM CONTENT");
    onDialog = [](QDialog& dialog) {
        Search& window = searchWindow(dialog);
        selectRecords(window.component_tree_view, {102});
        stripButtons(stripOfPage(window, Search::PAGE_SEARCH)).at(0)->click();
        return int(QDialog::Rejected);  // a window closed by its choice ends as a rejection
    };
    const auto [path, document, product] = connector->showSearch();
    EXPECT_EQ(document, Value(203));
    EXPECT_EQ(product, Value(102));
    EXPECT_EQ(fs::path(path), fs::path(cad::GLOBAL_CONFIGURATION().current_pws_path()) / "arm.fprt");
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ARM CONTENT");
    EXPECT_TRUE(prompts->shown.empty());
}

// Makes a folder refuse new files whoever writes, root too (the immutable flag), or lifts it;
// false where the file system keeps no such flag.
bool setImmutable(const fs::path& folder, bool immutable) {
#ifdef __linux__
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
#else
    (void)folder;
    (void)immutable;
    return false;
#endif
}

// A work space that refuses new files: the files that did not come are said with what to mend,
// where the system's refusal alone named a temporary file beside each; nothing opens.
TEST_F(SearchHandoff, AWorkSpaceThatCannotBeWrittenIsSaidWithWhatToMend) {
    serveFile(203, "ARM CONTENT");
    onDialog = [](QDialog& dialog) {
        Search& window = searchWindow(dialog);
        selectRecords(window.component_tree_view, {102});
        stripButtons(stripOfPage(window, Search::PAGE_SEARCH)).at(0)->click();
        return int(QDialog::Rejected);
    };
    const fs::path workspace = cad::GLOBAL_CONFIGURATION().current_pws_path();
    fs::create_directories(workspace);
    if (!setImmutable(workspace, true)) GTEST_SKIP() << "this file system cannot make a folder refuse root's writes";
    const auto [path, document, product] = connector->showSearch();
    setImmutable(workspace, false);
    EXPECT_EQ(path, "");
    const auto warnings = prompts->texts(client::MSG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("These files could not be downloaded from Odoo:\narm.fprt: ")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("\n\nThe work space " + workspace.string() +
                                      " cannot be written: make it writable for you, then try again."))
        << warnings[0];
    EXPECT_TRUE(fs::is_empty(workspace));
}

TEST_F(SearchHandoff, AFileNameThatIsNotPlainIsRefusedWithAMessage) {
    serveFile(206, "ESCAPE");
    onDialog = [](QDialog& dialog) {
        chooseDocumentRow(searchWindow(dialog), 206);
        return int(QDialog::Rejected);
    };
    const auto [path, document, product] = connector->showSearch();
    EXPECT_EQ(path, "");
    EXPECT_EQ(document, Value(206));
    EXPECT_TRUE(product.is_null());
    const fs::path workspace = cad::GLOBAL_CONFIGURATION().current_pws_path();
    EXPECT_FALSE(fs::exists(workspace.parent_path() / "escape.fprt"));
    EXPECT_FALSE(fs::exists(workspace / "escape.fprt"));
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_NE(prompts->texts(client::MSG_WARNING)[0].find(
                  "Refused the file name '../escape.fprt' from the server: it is not a plain file name"),
              std::string::npos)
        << prompts->texts(client::MSG_WARNING)[0];
}

TEST_F(SearchHandoff, FilteredSearchOpensOnTheListOfItsModel) {
    std::vector<int64_t> listed;
    onDialog = [&listed](QDialog& dialog) {
        listed = rowIds(searchWindow(dialog).component_tree_view);
        return int(QDialog::Rejected);
    };
    const Value byCode = Value::parse(R"([["default_code", "=", "FR-1"]])");
    connector->showSearch("product.product", byCode);
    EXPECT_EQ(listed, std::vector<int64_t>{101});
    // A model without a domain, or a domain without a model, sets no filter: the window opens
    // as the engine's own search does.
    connector->showSearch();
    const std::vector<int64_t> unfiltered = listed;
    EXPECT_NE(unfiltered, std::vector<int64_t>{101});
    const std::vector<std::pair<std::string, Value>> halves{
        {"product.product", Value::array()}, {"product.product", nullptr}, {"", byCode}, {"res.partner", Value::array()}};
    for (const auto& [model, domain] : halves) {
        listed = {-1};
        EXPECT_NO_THROW(connector->showSearch(model, domain)) << model << " " << domain.dump();
        EXPECT_EQ(listed, unfiltered) << model << " " << domain.dump();
    }
    // Another model with a domain: the error reaches the caller and no window runs.
    dialogs.clear();
    EXPECT_THROW(connector->showSearch("res.partner", byCode), std::invalid_argument);
    EXPECT_TRUE(dialogs.empty());
}

// ---- the engine's commands ------------------------------------------------------------------------

class SearchEngineApp : public client::KestroPlmCore {
public:
    std::optional<std::string> erp() const override { return "odoo"; }
    std::string _applicationName() const override { return "Larkspan"; }
    std::string _version() const override { return "7.1"; }
    std::string _build() const override { return "42"; }
    std::shared_ptr<client::FormConnector> interface_connector_class(QWidget*, const Value&) override {
        return connector;
    }
    std::shared_ptr<odoo_interface::OdooInterfaceConnector> connector;
};

class SearchCommands : public SearchHandoff {
protected:
    void start(const Value& fixture) {
        // No stored login of the machine's user takes the place of the test's.
        home = std::make_unique<ScopedEnv>("HOME", configuration.temp().str());
        connector->loginToStorage();  // the engine's automatic login then finds this very login
        cad = std::make_unique<FakecadScope>(fixture);
        app = std::make_unique<SearchEngineApp>();
        app->connector = connector;
        app->init();
        auto& global = cad::GLOBAL_CONFIGURATION();
        global.set_user_data_dir(configuration.temp().str());
        app->setIntegration("fakecadplm", nullptr, nullptr, Value::object(), connector);
        global.update_propertis_on_open = false;
        prompts->shown.clear();
    }
    void TearDown() override {
        static TestApplication testsApplication;
        cad::GLOBAL_CONFIGURATION().setApplication(&testsApplication);
        cad::GLOBAL_CONFIGURATION().update_propertis_on_open = true;
        app.reset();
        cad.reset();
        home.reset();
        SearchHandoff::TearDown();
    }
    bool openInCad(const std::string& file) { return app->_cadIntegration->_extentionObject->isOpened(file); }
    // The arm as FakeCad keeps a part on disk.
    static std::string armFile() {
        return R"({"kind": "part",
                   "propertySets": {"Custom": {"INTEGRATION_FILE_TYPE": "3DP", "odoo_document_code": "AR-1",
                                               "odoo_document_revision": 0}},
                   "configurations": [{"name": "Default", "propertySets": {"Custom": {
                       "odoo_product_code": "AR-1", "odoo_product_revision": 0, "odoo_product_name": "Arm"}}}]})";
    }

    std::unique_ptr<ScopedEnv> home;
    std::unique_ptr<FakecadScope> cad;
    std::unique_ptr<SearchEngineApp> app;
};

TEST_F(SearchCommands, SearchOpensTheChosenDocumentInTheCad) {
    start(Value{{"documents", Value::array()}});
    EXPECT_EQ(app->Search(), Value());
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(prompts->shown.empty()) << "a search closed without a choice opens nothing";

    serveFile(203, armFile());
    onDialog = [](QDialog& dialog) {
        Search& window = searchWindow(dialog);
        window.recentBntClick();
        QTableWidget* table = tableOf(window.recent_tree_view);
        Q_EMIT table->doubleClicked(table->model()->index(rowOf(window.recent_tree_view, 203), 0));
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(app->Search(), Value());
    const std::string file = (fs::path(cad::GLOBAL_CONFIGURATION().current_pws_path()) / "arm.fprt").string();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(openInCad(file));
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
}

TEST_F(SearchCommands, SearchImportHandsTheChosenDocumentToTheActiveAssembly) {
    Value top = Value::parse(armFile());
    top["path"] = "top.fasm";
    top["kind"] = "assembly";
    top["open"] = true;
    top["active"] = true;
    top["occurrences"] = Value::array();
    start(Value{{"documents", Value::array({top})}});
    serveFile(203, armFile());
    onDialog = [](QDialog& dialog) {
        Search& window = searchWindow(dialog);
        selectRecords(window.component_tree_view, {102});
        stripButtons(stripOfPage(window, Search::PAGE_SEARCH)).at(0)->click();
        return int(QDialog::Rejected);
    };
    app->SearchImport();
    // The document came into the work space; FakeCad's integration has no import, and says so.
    EXPECT_TRUE(fs::exists(fs::path(cad::GLOBAL_CONFIGURATION().current_pws_path()) / "arm.fprt"));
    ASSERT_EQ(prompts->texts(client::MSG_ERROR).size(), 1u);
    EXPECT_NE(prompts->shown.back().header.find("Import"), std::string::npos) << prompts->shown.back().header;
}

// Search for Import tells, on its window's status line, that nothing can be placed in the open
// assembly while Odoo holds no document with its file but the assembly's own (right after the
// Upload, which writes products and no documents), and which step brings them; the window
// opens all the same, and says nothing once a document holds its file.
TEST_F(SearchCommands, SearchImportSaysWhenOdooHoldsNothingToPlaceYet) {
    Value top = Value::parse(armFile());
    top["path"] = "frame.fasm";  // document 201 is its own
    top["kind"] = "assembly";
    top["open"] = true;
    top["active"] = true;
    top["occurrences"] = Value::array();
    start(Value{{"documents", Value::array({top})}});
    // Odoo's attachments keep the digest of their data; the seed's documents hold none.
    server().configure({{"fields", {{"ir.attachment", {{"checksum", {{"type", "char"}, {"string", "Checksum"}}}}}}}});
    std::string note;
    onDialog = [&note](QDialog& dialog) {
        auto* line = searchWindow(dialog).findChild<QLabel*>("searchNote");
        note = line && !line->isHidden() ? line->text().toStdString() : std::string();
        return int(QDialog::Rejected);
    };
    struct Case {
        std::vector<int64_t> withFile;
        bool told;
    };
    for (const Case& step : {Case{{}, true}, Case{{201}, true}, Case{{203}, false}}) {
        for (const int64_t id : step.withFile)
            tabulo::rpc::testing::OdooWire(server()).execute(
                "plm", 2, "admin", "ir.attachment", "write",
                Value::array({Value::array({id}), {{"checksum", "0123456789abcdef0123456789abcdef01234567"}}}));
        dialogs.clear();
        note = "unread";
        EXPECT_EQ(app->SearchImport(), Value());
        EXPECT_EQ(dialogs.size(), 1u) << "the search window opens either way";
        if (step.told) {
            EXPECT_EQ(note.rfind("Nothing can be placed in frame.fasm yet: Odoo holds no document with its file", 0), 0u)
                << note;
            for (const char* words : {"the Upload writes products, not documents", "Check out", "Check in"})
                EXPECT_NE(note.find(words), std::string::npos) << words << " not in: " << note;
        } else {
            EXPECT_EQ(note, "") << "a document holds its file";
        }
        EXPECT_TRUE(prompts->shown.empty()) << prompts->shown.front().message;
    }
}

}  // namespace
}  // namespace kestro_plm_core::testing::search_testing
