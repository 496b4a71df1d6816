#pragma once
// Shared by the engine's tests: an application object bound to the process-wide configuration
// and to the in-memory ERP, a connector whose dialogs are scripted, prompts that record what
// the user would see and answer the questions, and FakeCad running an assembly.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/client/form_connector.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "model_support.h"
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/core/session.h"

namespace kestro_plm_core::testing {

// One message the user would have seen.
struct Shown {
    std::string type;  // ERROR, WARNING, INFO
    std::string header;
    std::string message;
    int msecs = 0;
};

class RecordingPrompts : public client::Prompts {
public:
    void popMessage(QWidget*, const std::string& message, client::MessageKind msg_type, const std::string& header,
                    int auto_close_msecs) override;
    void popError(QWidget*, const std::exception& error) override;
    bool showRpcError(QWidget*, const std::exception& error) override;
    bool askYesNo(QWidget*, const std::string& message) override;

    // The messages of a kind, their texts only.
    std::vector<std::string> texts(const std::string& type) const;

    std::vector<Shown> shown;
    std::vector<std::string> questions;
    std::deque<bool> answers;  // empty: No
    // Run as each question is asked, before it is answered (the user closing the CAD meanwhile).
    std::function<void(const std::string&)> onAsk;
    int rpcErrors = 0;
};

// The connector of the tests: its session is the in-memory ERP; the stored login connects it
// as "anna" unless `storedLogin` is off; its dialogs answer what the test scripts.
class ScriptedConnector : public client::FormConnector {
public:
    explicit ScriptedConnector(std::shared_ptr<vuvidevur::backends::fake::FakeBackend> fake);

    vuvidevur::core::ErpSession& erp_session() override { return *session_; }
    void loginFromStorage(bool raise_exception = false) override;
    bool loginWithDial() override;
    std::string cleanServer() override { return "http://127.0.0.1:8069"; }

    client::SaveFormAnswer showAdvancedSave(model_object::Structure& structure) override;
    std::string showEditForm(model_object::FileModelObject& node, const std::string& mode) override;
    std::optional<int> showWorkflowForm(model_object::FileModelObject& node) override;
    std::optional<check_in_rules::CheckInPlan> checkInDialog(const check_in_rules::CheckInPlan& plan) override;
    std::optional<std::pair<std::vector<std::string>, bool>> saveBeforeCheckInDialog(
        const std::vector<std::pair<std::string, bool>>& entries) override;
    std::tuple<std::string, common::Value, common::Value> showSearch() override;
    std::optional<std::vector<common::Value>> getMultiDocumentChoice(
        const std::vector<common::Value>& ids, const common::Value& packdata, const std::string& returnType,
        const std::string& windowTitle, bool allow_multiselect, bool use_checkbox, std::pair<int, int> iconDimension,
        bool open_on_click) override;
    void showAbout(const std::string& title, const std::string& content) override;
    common::Value _activities() override;
    std::optional<common::Value> showOptions(const std::string& integration,
                                             const std::vector<client::OptionAction>& actions) override;
    std::pair<common::Value, common::Value> getPropsFromOdoo(const common::Value& documentId,
                                                             const common::Value& productId) override;
    std::pair<bool, std::string> attachmentCanBeSaved(const common::Value& documentValues) override;
    // The values of a drawing's copy as the ERP answers them: `onCloneValues` when set, else
    // a code from the ERP's numbering, revision 0, the code with the drawing's extension as
    // the copy's file name, and the drawing's own file name.
    std::tuple<common::Value, common::Value, std::string, std::string> getCloneDocumentValues(
        const common::Value& documentId, const common::Value& sourceProduct, const common::Value& newProduct) override;
    // The ERP's documents of some document values: what `onDocumentId` answers for them, when
    // it answers anything, else the ERP's own answer.
    common::Value getDocumentId(const common::Value& documentValues) override;

    std::shared_ptr<vuvidevur::backends::fake::FakeBackend> fake;
    bool storedLogin = true;
    int logins = 0;
    // Scripts; unset: the dialog is answered as cancelled.
    std::function<common::Value(model_object::Structure&)> onSave;
    // The ERP's verdict on saving a document, in place of the in-memory ERP's.
    std::function<std::pair<bool, std::string>(const common::Value&)> onCanBeSaved;
    std::function<std::optional<check_in_rules::CheckInPlan>(const check_in_rules::CheckInPlan&)> onCheckIn;
    std::function<std::optional<std::pair<std::vector<std::string>, bool>>(
        const std::vector<std::pair<std::string, bool>>&)>
        onSaveBeforeCheckIn;
    std::function<std::tuple<std::string, common::Value, common::Value>()> onSearch;
    std::function<std::optional<std::vector<common::Value>>(const std::vector<common::Value>&, const common::Value&)>
        onChoice;
    std::function<std::optional<common::Value>(const std::string&)> onOptions;
    std::function<std::tuple<common::Value, common::Value, std::string, std::string>(const common::Value&)>
        onCloneValues;
    std::function<std::optional<common::Value>(const common::Value&)> onDocumentId;
    std::optional<std::string> showButtonChoice(const std::vector<client::ChoiceButton>& buttons, QWidget* parent,
                                                const std::optional<std::string>& styleSheet, const std::string& title,
                                                const std::string& question) override;
    std::string editAnswer = "cancel";
    // The product form's work on the node, when set; its answer is the form's.
    std::function<std::string(model_object::FileModelObject&, const std::string&)> onEdit;
    std::optional<std::string> buttonAnswer = "";
    // Run while a choice of buttons shows, before it is answered (the user closing the CAD meanwhile).
    std::function<void()> onButtons;
    std::vector<client::ChoiceButton> buttons;
    common::Value activity = nullptr;
    // What was shown: (dialog, detail).
    std::vector<std::pair<std::string, std::string>> dialogs;

private:
    std::unique_ptr<vuvidevur::core::ErpSession> session_;
};

// The in-memory ERP stopping a save after it made the products and documents, before the bills
// of materials and the links between the documents, as a server that refuses the bill or goes
// away midway leaves it: once `stop` is set, every save ends so, the server saying `why`.
class StopsAfterTheDocuments : public vuvidevur::backends::fake::FakeBackend {
public:
    vuvidevur::core::SaveResult save(const common::Value& structure,
                                     vuvidevur::core::Progress* progress = nullptr) override {
        if (!stop) return FakeBackend::save(structure, progress);
        common::Value documentsOnly = structure;
        documentsOnly["relations"] = common::Value::object();
        FakeBackend::save(documentsOnly, progress);
        throw vuvidevur::core::ErpServerError(why);
    }
    bool stop = false;
    std::string why = "The server refused the bill of materials";
};

// The application of the tests: ERP "fake", named "Larkspan", its connector the scripted one.
class EngineApp : public client::KestroPlmCore {
public:
    std::optional<std::string> erp() const override { return "fake"; }
    std::string _applicationName() const override { return "Larkspan"; }
    std::string _author() const override { return maker; }
    std::string _version() const override { return "7.1"; }
    std::string _build() const override { return "42"; }
    std::shared_ptr<client::FormConnector> interface_connector_class(QWidget*, const common::Value&) override {
        return connector;
    }
    void session_ready() override { ++sessionsReady; }

    std::shared_ptr<ScriptedConnector> connector;
    int sessionsReady = 0;
    std::string maker = "Kestrova";
};

// FakeCad with a fixture, the in-memory ERP, the application bound to the configuration with
// the "fakecadplm" integration active, and the recording prompts installed.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts FakeCad with the fixture and activates its integration on the application.
    void start(const common::Value& fixture, const std::string& integration = "fakecadplm");
    // Starts FakeCad with the part "arm.fprt" alone, active, and saves it to the ERP.
    void startWithSavedPart();
    // The in-memory ERP of the test becomes one of class T (before start).
    template <class T>
    std::shared_ptr<T> useFake() {
        auto erp = std::make_shared<T>();
        fake = erp;
        connector = std::make_shared<ScriptedConnector>(fake);
        return erp;
    }
    std::string path(const std::string& relative) const { return cad->path(relative); }
    std::string pws() const;
    // The ERP's document of a code (its record), nullptr when none.
    const common::Value* erpDocument(const std::string& code) const;
    // Saves the active document to the ERP with no form: the documents are then checked out
    // to the user.
    void saveAll();
    // Makes the ERP's document of `parent` hold those of `children` (as the ERP's document
    // tree does), so that a check-in or check-out of the parent takes them too.
    void linkDocuments(const std::string& parent, const std::vector<std::string>& children);
    // Changes a property of the open document in the CAD without saving it.
    void changeInCad(const std::string& file);
    // The CAD refuses every save from now on with an automation error of these words.
    void refuseCadSave(const std::string& description);

    std::unique_ptr<GlobalConfiguration> configuration;
    std::unique_ptr<FakecadScope> cad;
    std::shared_ptr<vuvidevur::backends::fake::FakeBackend> fake;
    std::shared_ptr<ScriptedConnector> connector;
    std::unique_ptr<EngineApp> app;
    std::shared_ptr<RecordingPrompts> prompts;
};

// A FakeCad document: its codes "D-<code>" on the file and "P-<code>" on its configuration
// "Default".
common::Value fixtureDocument(const std::string& path, const std::string& kind, const std::string& type,
                              const std::string& code, const std::string& name);
// The content of a FakeCad drawing file of `model` with its document code.
std::string fakecadDrawingFile(const std::string& code, const std::string& model);
// An assembly "top.fasm" with two parts, and a drawing of the assembly; every file with its
// codes, in the folder of FakeCad.
common::Value assemblyFixture();

}  // namespace kestro_plm_core::testing
