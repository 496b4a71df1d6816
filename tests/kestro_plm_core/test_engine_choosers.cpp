// The engine's questions through the real document chooser: open related documents (ready-made
// rows, a click chooses), and the drawings a clone or a new revision takes with the model (ERP
// ids read from the Odoo-protocol test server, check boxes), each with OK, Cancel and nothing to
// choose.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "core_dialogs_support.h"
#include "engine_support.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/filesystem/paths.h"
#include "tabulo/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc_test_server.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;

// The scripted connector of the engine's tests with the application connector's choosers: the
// ERP documents the engine offers by id are mirrored onto the test server first, so that the
// chooser reads them from there as it reads them from the ERP.
class ChooserConnector : public ScriptedConnector {
public:
    ChooserConnector(std::shared_ptr<vuvidevur::backends::fake::FakeBackend> erp, tabulo::rpc::RpcConnection& rpc)
        : ScriptedConnector(std::move(erp)), rpc_(rpc) {}

    // The codes the ERP's numbering is asked for, in order.
    Value getNextDocumentName(const Value& code) override {
        numberedAfter.push_back(code);
        return ScriptedConnector::getNextDocumentName(code);
    }
    std::vector<Value> numberedAfter;

    // Goes to the real chooser with the nodes at hand; nothing is mirrored, since the rows are
    // made from the nodes and not read from the server.
    std::vector<model_object::FileModelObject*> chooseLocalDocuments(
        const std::vector<model_object::FileModelObject*>& nodes, const std::string& windowTitle) override {
        dialogs.emplace_back("local choice", windowTitle);
        return odoo_interface::localDocumentChoice(nullptr, nodes, windowTitle);
    }
    // The ids belong to the in-memory ERP while the chooser reads from the test server, so the
    // records must be copied over before the chooser opens; otherwise it would look for ids the
    // server may not have.
    std::optional<std::vector<Value>> getMultiDocumentChoice(const std::vector<Value>& ids, const Value& packdata,
                                                             const std::string& returnType, const std::string& windowTitle,
                                                             bool allow_multiselect, bool use_checkbox,
                                                             std::pair<int, int> iconDimension,
                                                             bool open_on_click) override {
        dialogs.emplace_back("choice", windowTitle);
        mirror(ids);
        return odoo_interface::multiDocumentChoice(rpc_, ids, packdata, returnType, windowTitle, allow_multiselect,
                                                   use_checkbox, iconDimension, open_on_click);
    }

private:
    // Copies the id and code of each offered document, the code under the field name taken from
    // the configuration, and marks it as having no preview. An id that is no integer, or that the
    // ERP has no record for, is skipped.
    void mirror(const std::vector<Value>& ids) {
        const std::string codeField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_code();
        Value rows = Value::array();
        for (const Value& id : ids) {
            const Value* record = id.is_number_integer() ? fake->document_record(id.get<std::int64_t>()) : nullptr;
            if (record)
                rows.push_back(Value{{"id", id}, {codeField, record->value("document_code", Value())}, {"preview", false}});
        }
        // The outer array is the list of arguments and the rows are its one argument: two
        // documents give [[row, row]]. With no rows the server is not called.
        if (!rows.empty()) rpc_.callCustomMethod("plm.sim", "mirror_documents", Value::array({rows}));
    }
    tabulo::rpc::RpcConnection& rpc_;
};

// Joins two servers: the in-memory ERP the engine works on and the test server the id chooser
// reads from. A test says through answerChooser what the user does in the window, runs a command
// and looks at `listed` for what was offered.
class EngineChoosers : public EngineTest {
public:
    static void SetUpTestSuite() {
        core_dialogs_test::coreDialogsApp();
        // One server serves the whole suite; SetUp resets it, so documents mirrored by one test do
        // not show in the next.
        server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(fixturePath("chooser_seed.json").string());
    }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    void SetUp() override {
        EngineTest::SetUp();
        server_->reset();
        erpSide = std::make_unique<tabulo::MainConnector>();
        ASSERT_TRUE(erpSide->loginWithUser("admin", "admin", "plm", "127.0.0.1", server_->port(), "http", "jsonrpc"));
        // Replaces the connector before a test starts the engine; the login above must have
        // worked, since the connector is built on its connection.
        connector = std::make_shared<ChooserConnector>(fake, erpSide->rpc_connector());
        server_->clearLog();
    }
    void TearDown() override {
        // The runner holds `this` and the test's body, and it outlives the fixture unless it is
        // cleared.
        odoo_interface::setConnectorDialogRunner({});
        EngineTest::TearDown();
    }

    // Every chooser runs through `body`; what it listed is kept.
    void answerChooser(std::function<void(QDialog&, QListWidget&)> body) {
        // The rows are read before `body` acts, so `listed` has an entry for each chooser opened,
        // even one that is cancelled. Its size counts the windows; the result returned is what the
        // pressed button or the click left in the dialog. A second call replaces the body but
        // keeps what was listed.
        odoo_interface::setConnectorDialogRunner([this, body](QDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>();
            std::vector<std::string> texts;
            for (int row = 0; row < list->count(); ++row) texts.push_back(list->item(row)->text().toStdString());
            listed.push_back(texts);
            body(dialog, *list);
            return dialog.result();
        });
    }
    static void press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
        dialog.findChild<QDialogButtonBox*>()->button(which)->click();
    }

    ChooserConnector& chooserConnector() { return static_cast<ChooserConnector&>(*connector); }
    std::string active() { return app->_cadIntegration->_extentionObject->activeFileName().get<std::string>(); }
    std::string inPws(const std::string& name) const { return (fs::path(pws()) / name).string(); }

    // The saved part "arm.fprt" with two drawings in the ERP that the work space lacks.
    void partWithTwoDrawings() {
        startWithSavedPart();
        for (const std::string code : {"D-ARM-DRW", "D-ARM-DRW2"}) {
            // The drawing goes into the ERP alone, with content made from the active part's path,
            // so the part has to be active when this runs. The type is then set on the record by
            // hand.
            const auto ref = fake->add_document(code, 0, code + ".fdrw", fakecadDrawingFile(code, active()));
            Value& record = *fake->document_record(ref.key().get<std::int64_t>());
            record["document_type"] = "2D";
        }
        linkDocuments("D-ARM", {"D-ARM-DRW", "D-ARM-DRW2"});
    }
    // The form of a clone: the copy's codes put on the node, the file renamed and written.
    void acceptCloneAs(const std::string& code) {
        // `code` is copied, since the form is answered after this method has returned. With "ARM2"
        // the copy becomes document D-ARM2 and product P-ARM2, both at revision 0, and the codes
        // are on the node before its file is renamed and written.
        connector->onEdit = [code](model_object::FileModelObject& node, const std::string&) {
            node.cloneProperty();
            node.setOdooProps(Value{{"document_code", "D-" + code}, {"document_revision", 0}},
                              Value{{"product_code", "P-" + code}, {"product_revision", 0}});
            node.rename();
            node.write();
            return std::string("writeNew");
        };
    }
    std::vector<fs::path> drawingCopies() const {
        std::vector<fs::path> out;
        // Copies are told by name: the prefix D-ARM-DRW shuts out both source drawings, D-ARM-DRW
        // and D-ARM-DRW2, while a copy under a new code such as D-ARM2 counts. Subfolders are not
        // searched.
        for (const auto& entry : fs::directory_iterator(pws()))
            if (entry.path().extension() == ".fdrw" && entry.path().stem().string().rfind("D-ARM-DRW", 0) != 0)
                out.push_back(entry.path());
        return out;
    }

    static inline std::unique_ptr<tabulo::rpc::testing::RpcTestServer> server_;
    std::unique_ptr<tabulo::MainConnector> erpSide;
    std::vector<std::vector<std::string>> listed;
};

TEST_F(EngineChoosers, OpenRelatedDocumentsOpensTheClickedDocumentAndACancelOpensNothing) {
    start(assemblyFixture());
    saveAll();
    linkDocuments("D-TOP", {"D-ARM", "D-PIN"});
    const std::string top = inPws("top.fasm");
    answerChooser([](QDialog& dialog, QListWidget& list) {
        (void)dialog;
        // The signal is sent by hand in place of a mouse click, with no button pressed: the click
        // itself has to choose and close the window.
        Q_EMIT list.itemClicked(list.item(1));
    });
    app->OpenRelatedDocs();
    ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].size(), 2u);
    EXPECT_EQ(listed[0][1].rfind("Name:    D-PIN \n Document Revision:    0 \n", 0), 0u) << listed[0][1];
    EXPECT_TRUE(kestrova::filesystem::paths::samePath(active(), inPws("pin.fprt"))) << active();
    EXPECT_EQ(server_->modelCalls("read").size(), 0u) << "ready-made rows need no read";

    // The first run left pin.fprt active; the assembly is made active again because the related
    // documents are those of the active one.
    app->_cadIntegration->_extentionObject->setActiveDocument(top);
    answerChooser([](QDialog& dialog, QListWidget& list) {
        list.item(0)->setSelected(true);
        press(dialog, QDialogButtonBox::Cancel);
    });
    app->OpenRelatedDocs();
    EXPECT_TRUE(kestrova::filesystem::paths::samePath(active(), top)) << "nothing opened";
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty());
}

TEST_F(EngineChoosers, ACloneTakesTheDrawingsLeftTicked) {
    partWithTwoDrawings();
    acceptCloneAs("ARM2");
    const std::size_t documentsBefore = fake->document_count();
    answerChooser([](QDialog& dialog, QListWidget& list) {
        // The boxes start ticked, so clearing the second one leaves D-ARM-DRW to be copied: one
        // model and one drawing make two new documents.
        list.item(1)->setCheckState(Qt::Unchecked);
        press(dialog, QDialogButtonBox::Ok);
    });
    app->Clone();
    ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], (std::vector<std::string>{"D-ARM-DRW", "D-ARM-DRW2"})) << "codes read from the ERP";
    EXPECT_EQ(connector->dialogs.back().second, "Clone these drawings with the model");
    EXPECT_EQ(drawingCopies().size(), 1u) << "the ticked drawing only";
    EXPECT_EQ(fake->document_count(), documentsBefore + 2) << "the model's clone and one drawing's";
    EXPECT_EQ(server_->modelCalls("read").size(), 1u);
}

TEST_F(EngineChoosers, ACancelledOrEmptyDrawingChoiceClonesTheModelAlone) {
    partWithTwoDrawings();
    acceptCloneAs("ARM3");
    const std::size_t documentsBefore = fake->document_count();
    // Cancel here turns down the drawings and not the clone: the model is still copied, one new
    // document in all. In a new revision the same button stops the whole command.
    answerChooser([](QDialog& dialog, QListWidget&) { press(dialog, QDialogButtonBox::Cancel); });
    app->Clone();
    ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(fake->document_count(), documentsBefore + 1) << "the model's clone alone is made";
    EXPECT_TRUE(drawingCopies().empty());
}

TEST_F(EngineChoosers, ANewRevisionWithoutDrawingsShowsNoChooserAndACancelRevisesNothing) {
    startWithSavedPart();
    auto release = [this](const std::string& code) {
        // Revision 0 is named, so the call keeps pointing at the first revision. State and holder
        // are written straight into the record: released, and held by nobody.
        Value& record = *fake->document_record(fake->find_documents(code, 0).front().key().get<std::int64_t>());
        record["state"] = "released";
        record["checked_out_by"] = nullptr;
    };
    release("D-ARM");
    connector->buttonAnswer = "document";
    answerChooser([](QDialog& dialog, QListWidget&) { press(dialog, QDialogButtonBox::Ok); });
    app->NewRevision();
    ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    EXPECT_TRUE(listed.empty()) << "no drawing, no chooser";
    EXPECT_EQ(fake->find_documents("D-ARM", 1).size(), 1u);

    // A model revision 1 with a drawing: Cancel in the chooser stops the whole revision.
    const auto drawing = fake->add_document("D-ARM-DRW", 0, "arm.fdrw", fakecadDrawingFile("D-ARM-DRW", active()));
    (*fake->document_record(drawing.key().get<std::int64_t>()))["document_type"] = "2D";
    linkDocuments("D-ARM", {"D-ARM-DRW"});
    Value& revised = *fake->document_record(fake->find_documents("D-ARM", 1).front().key().get<std::int64_t>());
    revised["state"] = "released";
    revised["checked_out_by"] = nullptr;
    Value& first = *fake->document_record(fake->find_documents("D-ARM", 0).front().key().get<std::int64_t>());
    // The links are copied from revision 0's record, so that revision 1, the one revised next, has
    // the drawing under it too.
    revised["children"] = first["children"];
    answerChooser([](QDialog& dialog, QListWidget&) { press(dialog, QDialogButtonBox::Cancel); });
    app->NewRevision();
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(connector->dialogs.back().second, "Revise these drawings with the model");
    EXPECT_TRUE(fake->find_documents("D-ARM", 2).empty()) << "no revision after a cancel";
}

TEST_F(EngineChoosers, AnErpRefusalWhileListingIsShownWithTheErpsWords) {
    partWithTwoDrawings();
    acceptCloneAs("ARM4");
    // Each read now fails on the server, which happens before the window is shown: `listed` stays
    // empty and the OK set up below is not pressed.
    server_->addRule({{"match", {{"model_method", "read"}}},
                      {"action", "fault"},
                      {"kind", "access_error"},
                      {"message", "You may not read documents"}});
    answerChooser([](QDialog& dialog, QListWidget&) { press(dialog, QDialogButtonBox::Ok); });
    app->Clone();
    EXPECT_TRUE(listed.empty()) << "no window";
    EXPECT_EQ(prompts->rpcErrors, 1) << "shown as the ERP's error";
    const auto errors = prompts->texts(client::MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("You may not read documents"), std::string::npos) << errors[0];
}

// A layout drawing without a code that shows two models, active.
Value chooserLayoutFixture() {
    Value drawing = fixtureDocument("pair.fdrw", "drawing", "2DLY", "", "Pair");
    // Without the code the save has to ask for a number, and with two models referenced it has to
    // ask which one to number after. The references' order is the rows' order: arm.fprt is row 0,
    // pin.fprt row 1.
    drawing["propertySets"]["Custom"].erase("odoo_document_code");
    drawing["configurations"] = Value::array();
    drawing["references"] = Value::array({"arm.fprt", "pin.fprt"});
    drawing["open"] = true;
    drawing["active"] = true;
    return Value{{"documents", Value::array({drawing, fixtureDocument("arm.fprt", "part", "3DP", "ARM", "Arm"),
                                             fixtureDocument("pin.fprt", "part", "3DP", "PIN", "Pin")})}};
}

TEST_F(EngineChoosers, ALayoutWithoutCodeIsNumberedAfterTheModelChosen) {
    start(chooserLayoutFixture());
    answerChooser([](QDialog& dialog, QListWidget& list) {
        EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
        // In a list with single selection the current row is the selected one as well; row 1 is
        // the pin.
        list.setCurrentRow(1);
        press(dialog, QDialogButtonBox::Ok);
    });
    app->Save();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].size(), 2u);
    EXPECT_EQ(listed[0][1].rfind("Name:    D-PIN \n Document Revision:    0 \n Component Name:    P-PIN", 0), 0u)
        << listed[0][1];
    EXPECT_EQ(connector->dialogs.back(), (std::pair<std::string, std::string>("local choice",
                                                                              "Select root model to code the drawing")));
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    // The product code P-PIN is handed on, not the document code D-PIN, and the numbering is asked
    // once.
    EXPECT_EQ(chooserConnector().numberedAfter, std::vector<Value>{"P-PIN"}) << "numbered after the chosen model";
}

TEST_F(EngineChoosers, ACancelledRootModelChoiceTakesNoModel) {
    start(chooserLayoutFixture());
    answerChooser([](QDialog& dialog, QListWidget& list) {
        // The first model is marked and the choice then cancelled: no numbering may be asked for,
        // and the save ends with the one error that no name could be given.
        list.setCurrentRow(0);
        press(dialog, QDialogButtonBox::Cancel);
    });
    app->Save();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(chooserConnector().numberedAfter.empty()) << "the selection before the cancel is not taken";
    const auto errors = prompts->texts(client::MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Unable to automatically assign a file name", 0), 0u) << errors[0];
}

// A new revision of a drawing of two models asks which model's product it follows; the choice
// closed without a model stops the revision as any closed choice does, with no word of a
// drawing that would show no model.
TEST_F(EngineChoosers, ANewRevisionOfALayoutWhoseModelChoiceIsCancelledStopsSilently) {
    start(chooserLayoutFixture());
    answerChooser([](QDialog& dialog, QListWidget& list) {
        list.setCurrentRow(0);
        press(dialog, QDialogButtonBox::Cancel);
    });
    const std::size_t documentsBefore = fake->document_count();
    app->NewRevision();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(connector->dialogs.back().second, "Select root model to code the drawing");
    EXPECT_TRUE(prompts->texts(client::MSG_WARNING).empty()) << prompts->texts(client::MSG_WARNING)[0];
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    // The count equals the one from before the command, and neither a warning nor an error was
    // shown: the user's own cancel needs no words.
    EXPECT_EQ(fake->document_count(), documentsBefore) << "nothing revised";
}

}  // namespace
}  // namespace kestro_plm_core::testing
