/*
 * These test doubles let the plm client's engine run with no user and no real server: prompts and
 * dialogs are recorded instead of shown, and their answers come from values or callbacks that a
 * test sets beforehand. RecordingPrompts stands in for the message windows, while
 * ScriptedConnector stands in for the form connector and works on a FakeBackend held in memory.
 * EngineTest ties them together: SetUp makes the doubles, start() opens a simulated CAD with a
 * fixture and initialises the application in it, and TearDown undoes this and puts the shared
 * configuration back. A test therefore sets its callbacks before the action that needs them, and
 * reads the records afterwards. The functions at the end build the JSON fixtures that start()
 * takes.
 */
#include "engine_support.h"

#include <filesystem>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/structure.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/errors.h"
#include "tessarix/com/simulated.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/dispatch.h"

namespace kestro_plm_core::testing {

namespace fs = std::filesystem;
using common::Value;
namespace core = vuvidevur::core;

void RecordingPrompts::popMessage(QWidget*, const std::string& message, client::MessageKind msg_type,
                                  const std::string& header, int auto_close_msecs) {
    shown.push_back({tabulo::utils_odoo_conn::messageKindName(msg_type), header, message, auto_close_msecs});
}

void RecordingPrompts::popError(QWidget*, const std::exception& error) {
    // The error's text fills both header and message, so texts() finds it under MSG_ERROR.
    shown.push_back({client::MSG_ERROR, error.what(), error.what(), 0});
}

// The error is counted and also recorded as a plain one, so it shows up in texts(MSG_ERROR) and
// makes saveAll() fail. Returning true reports it as handled.
bool RecordingPrompts::showRpcError(QWidget* parent, const std::exception& error) {
    ++rpcErrors;
    popError(parent, error);
    return true;
}

bool RecordingPrompts::askYesNo(QWidget*, const std::string& message) {
    questions.push_back(message);
    // The callback runs before the queue is read, so it can still queue the answer to this very
    // question. With nothing queued the answer is no.
    if (onAsk) onAsk(message);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<std::string> RecordingPrompts::texts(const std::string& type) const {
    std::vector<std::string> out;
    for (const auto& s : shown)
        if (s.type == type) out.push_back(s.message);
    return out;
}

// The session is built from the member, because the parameter has been moved from by then. This
// needs fake to be declared before session_ in the class, as members are initialised in
// declaration order.
ScriptedConnector::ScriptedConnector(std::shared_ptr<vuvidevur::backends::fake::FakeBackend> fake_)
    : fake(std::move(fake_)), session_(std::make_unique<core::ErpSession>(fake)) {}

// Each attempt is counted, whichever branch it takes. With storedLogin set, the fake is connected
// directly and the custom settings are fetched afterwards, over the connection just made;
// raise_exception plays no part there.
void ScriptedConnector::loginFromStorage(bool raise_exception) {
    ++logins;
    if (!storedLogin) {
        FormConnector::loginFromStorage(raise_exception);
        return;
    }
    core::Credentials credentials;
    credentials.user = "anna";
    credentials.database = "prod";
    fake->connect(credentials);
    downloadCustomSettings();
}

// No form opens: the attempt is recorded as a dialog and goes through loginFromStorage(), so it
// raises logins too. Success is read from the backend's state.
bool ScriptedConnector::loginWithDial() {
    dialogs.emplace_back("login", "");
    loginFromStorage();
    return backend()->is_connected();
}

client::SaveFormAnswer ScriptedConnector::showAdvancedSave(model_object::Structure& structure) {
    dialogs.emplace_back("save", "");
    // Without a callback the form answers false for the structure it was given.
    return {&structure, onSave ? onSave(structure) : Value(false)};
}

std::string ScriptedConnector::showEditForm(model_object::FileModelObject& node, const std::string& mode) {
    dialogs.emplace_back("edit " + mode, node.fileName());
    // A callback takes precedence over the fixed editAnswer.
    return onEdit ? onEdit(node, mode) : editAnswer;
}

std::optional<int> ScriptedConnector::showWorkflowForm(model_object::FileModelObject& node) {
    dialogs.emplace_back("workflow", node.fileName());
    return std::nullopt;
}

std::optional<check_in_rules::CheckInPlan> ScriptedConnector::checkInDialog(const check_in_rules::CheckInPlan& plan) {
    dialogs.emplace_back("check-in", "");
    // No callback counts as a dialog that gave no plan; the other optional answers below follow
    // the same rule.
    if (!onCheckIn) return std::nullopt;
    return onCheckIn(plan);
}

std::optional<std::pair<std::vector<std::string>, bool>> ScriptedConnector::saveBeforeCheckInDialog(
    const std::vector<std::pair<std::string, bool>>& entries) {
    dialogs.emplace_back("save before check-in", "");
    if (!onSaveBeforeCheckIn) return std::nullopt;
    return onSaveBeforeCheckIn(entries);
}

std::tuple<std::string, Value, Value> ScriptedConnector::showSearch() {
    dialogs.emplace_back("search", "");
    return onSearch ? onSearch() : std::tuple<std::string, Value, Value>{"", 0, 0};
}

std::optional<std::vector<Value>> ScriptedConnector::getMultiDocumentChoice(const std::vector<Value>& ids,
                                                                            const Value& packdata, const std::string&,
                                                                            const std::string& windowTitle, bool, bool,
                                                                            std::pair<int, int>, bool) {
    dialogs.emplace_back("choice", windowTitle);
    if (!onChoice) return std::nullopt;
    return onChoice(ids, packdata);
}

std::optional<std::string> ScriptedConnector::showButtonChoice(const std::vector<client::ChoiceButton>& shown, QWidget*,
                                                               const std::optional<std::string>&, const std::string& title,
                                                               const std::string& question) {
    // Both parts are joined as soon as one has text: "Save" and "Sure?" give "Save: Sure?", while
    // an empty title leaves ": Sure?".
    dialogs.emplace_back("buttons", title.empty() && question.empty() ? "" : title + ": " + question);
    buttons = shown;
    // The buttons are stored first, so the callback can look at them, and buttonAnswer is read
    // last, so the callback can still choose it.
    if (onButtons) onButtons();
    return buttonAnswer;
}

void ScriptedConnector::showAbout(const std::string& title, const std::string& content) {
    dialogs.emplace_back("about " + title, content);
}

Value ScriptedConnector::_activities() {
    dialogs.emplace_back("activities", "");
    return activity;
}

std::optional<Value> ScriptedConnector::showOptions(const std::string& integration,
                                                    const std::vector<client::OptionAction>&) {
    dialogs.emplace_back("options", integration);
    if (!onOptions) return std::nullopt;
    return onOptions(integration);
}

std::pair<Value, Value> ScriptedConnector::getPropsFromOdoo(const Value& documentId, const Value& productId) {
    Value document = Value::object();
    Value product = Value::object();
    // Null, a boolean and 0 all mean that there is no id. Such an id, like one the fake has no
    // record for, leaves an empty object in the result.
    auto present = [](const Value& id) { return !id.is_null() && !id.is_boolean() && id != Value(0); };
    if (present(documentId)) {
        const Value* record = fake->document_record(documentId.get<std::int64_t>());
        if (record) document = *record;
    }
    if (present(productId)) {
        const Value* record = fake->product_record(productId.get<std::int64_t>());
        if (record) product = *record;
    }
    return {document, product};
}

std::pair<bool, std::string> ScriptedConnector::attachmentCanBeSaved(const Value& documentValues) {
    // The callback decides alone when set. Otherwise the fake checks a list of this one document,
    // and an empty result counts as permission to save.
    if (onCanBeSaved) return onCanBeSaved(documentValues);
    const auto checks = fake->document_can_be_saved(Value::array({documentValues}));
    if (checks.empty()) return {true, ""};
    return {checks.front().can_save, checks.front().reason};
}

std::tuple<Value, Value, std::string, std::string> ScriptedConnector::getCloneDocumentValues(const Value& documentId,
                                                                                             const Value&,
                                                                                             const Value&) {
    if (onCloneValues) return onCloneValues(documentId);
    // An id that is not an integer is treated like an unknown one and ends in the ConnectorError
    // below, before a new name is asked for.
    const Value* record = documentId.is_number_integer() ? fake->document_record(documentId.get<std::int64_t>())
                                                         : nullptr;
    if (!record) throw model_object::ConnectorError("Odoo has no document " + documentId.dump() + " to clone");
    const std::string source = record->value(core::Field::DOCUMENT_FILE_NAME, std::string());
    const std::string code = fake->next_document_name();
    // The clone takes the new code as its file name and keeps the source's extension: code "D-7"
    // and source "arm.fprt" give "D-7.fprt". A record without a file name gives the bare code.
    return {code, 0, code + fs::path(source).extension().string(), source};
}

Value ScriptedConnector::getDocumentId(const Value& documentValues) {
    // The callback may return an empty optional to leave this document to the real lookup, so a
    // test can override single documents.
    if (onDocumentId)
        if (auto answer = onDocumentId(documentValues)) return *answer;
    return client::FormConnector::getDocumentId(documentValues);
}

void EngineTest::SetUp() {
    configuration = std::make_unique<GlobalConfiguration>();
    prompts = std::make_shared<RecordingPrompts>();
    client::setPrompts(prompts);
    fake = std::make_shared<vuvidevur::backends::fake::FakeBackend>();
    // Connector and fixture share one fake, so a test can change or inspect the records the engine
    // works on.
    connector = std::make_shared<ScriptedConnector>(fake);
}

void EngineTest::TearDown() {
    // The configuration keeps pointing at its application: back to the tests' own first.
    static TestApplication testsApplication;
    cad::GLOBAL_CONFIGURATION().setApplication(&testsApplication);
    app.reset();
    client::setPrompts(nullptr);
    // These settings are reached through a global accessor and would carry over into the next
    // test, so values a test may have changed are set back here.
    auto& global = cad::GLOBAL_CONFIGURATION();
    global.checkInSaveWithoutAsking = false;
    global.update_propertis_on_open = true;
    global.reviseRelatedDocuments = true;
    global.revisionSaveToErp = true;
    global.odoo_version = false;
    global.setForceShowCheckInDial(true);
    global.setForceCheckInModelByDrawing(true);
    configuration.reset();
    cad.reset();
}

void EngineTest::start(const Value& fixture, const std::string& integration) {
    // The simulated CAD comes up before the application that works with it, and TearDown releases
    // them the other way round.
    cad = std::make_unique<FakecadScope>(fixture);
    app = std::make_unique<EngineApp>();
    app->connector = connector;
    app->init();
    auto& global = cad::GLOBAL_CONFIGURATION();
    global.set_user_data_dir(configuration->temp().str());
    app->setIntegration(integration, nullptr, nullptr, Value::object(), connector);
    global.setPwsBasePath(configuration->pws());
    // The session's folder needs a user, so a test that wants it must connect the fake before
    // calling start().
    if (fake->is_connected()) global.setPwsForSession(std::string("memory"), fake->user());
    // Messages from starting up are dropped, so a test sees just those its own steps cause.
    prompts->shown.clear();
}

// Leaves one open, active part stored as D-ARM with product P-ARM, and no messages recorded.
void EngineTest::startWithSavedPart() {
    Value part = fixtureDocument("arm.fprt", "part", "3DP", "ARM", "Arm");
    part["open"] = true;
    part["active"] = true;
    start(Value{{"documents", Value::array({part})}});
    saveAll();
    prompts->shown.clear();
}

std::string EngineTest::pws() const { return cad::GLOBAL_CONFIGURATION().current_pws_path(); }

const Value* EngineTest::erpDocument(const std::string& code) const {
    const auto found = fake->find_documents(code, nullptr);
    // Several matches give the last one listed, and none gives null. The pointer leads into the
    // fake's own record, so it must not outlive the fixture.
    return found.empty() ? nullptr : fake->document_record(found.back().key().get<std::int64_t>());
}

void EngineTest::saveAll() {
    // A failed ASSERT leaves this function alone; the caller carries on unless it checks for the
    // failure.
    ASSERT_EQ(app->Save(), Value(client::S_OK));
    // The [0] is evaluated only when the assertion fails, when there is at least one text.
    ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    // The links are written for the assembly fixture; a single part has no D-TOP and skips them. A
    // fixture with D-TOP must also bring D-ARM and D-PIN.
    if (!fake->find_documents("D-TOP").empty()) linkDocuments("D-TOP", {"D-ARM", "D-PIN"});
}

void EngineTest::refuseCadSave(const std::string& description) {
    tessarix::com::Fault refused;
    refused.hresult = tessarix::com::DISP_E_EXCEPTION;
    refused.description = description;
    refused.times = -1;  // every save, a try again among them
    cad->model().monitor()->inject("Document.Save", refused);
}

// Edits the product name through the CAD's own automation objects, bypassing the engine, as a user
// working in the CAD would. The file needs a "Default" configuration with a "Custom" set, which
// fixtureDocument() provides.
void EngineTest::changeInCad(const std::string& file) {
    auto application = tessarix::utils::dispatchObject("FakeCad.Application", true);
    auto document = tessarix::com::item(*application->object("Documents"), tessarix::com::Variant(file)).toDispatch();
    // This local hides the fixture's member of the same name.
    auto configuration =
        tessarix::com::item(*document->object("Configurations"), tessarix::com::Variant("Default")).toDispatch();
    auto custom =
        tessarix::com::item(*configuration->object("PropertySets"), tessarix::com::Variant("Custom")).toDispatch();
    tessarix::com::item(*custom, tessarix::com::Variant("odoo_product_name"))
        .toDispatch()
        ->put("Value", tessarix::com::Variant("changed"));
}

// Replaces the parent's children, in the order given, instead of adding to them. The parent and
// every child must already be in the fake, since the first match is taken without a check.
void EngineTest::linkDocuments(const std::string& parent, const std::vector<std::string>& children) {
    Value keys = Value::array();
    for (const auto& code : children) keys.push_back(fake->find_documents(code).front().key());
    (*fake->document_record(fake->find_documents(parent).front().key().get<std::int64_t>()))["children"] = keys;
}

// The code gets a prefix for each record: "ARM" becomes document D-ARM, kept on the file, and
// product P-ARM, kept on its "Default" configuration. The result is neither open nor active;
// callers add that.
Value fixtureDocument(const std::string& path, const std::string& kind, const std::string& type,
                      const std::string& code, const std::string& name) {
    return Value{
        {"path", path},
        {"kind", kind},
        {"propertySets",
         {{"Custom",
           {{"INTEGRATION_FILE_TYPE", type}, {"odoo_document_code", "D-" + code}, {"odoo_document_revision", 0}}}}},
        {"configurations",
         Value::array({Value{
             {"name", "Default"},
             {"propertySets",
              {{"Custom",
                {{"odoo_product_code", "P-" + code}, {"odoo_product_revision", 0}, {"odoo_product_name", name}}}}}}})}};
}

// Returns the drawing as JSON text. Here the code is used as given, without the "D-" prefix, and
// there are no product properties.
std::string fakecadDrawingFile(const std::string& code, const std::string& model) {
    return Value{{"kind", "drawing"},
                 {"propertySets",
                  {{"Custom", {{"INTEGRATION_FILE_TYPE", "2D"}, {"odoo_document_code", code}, {"odoo_document_revision", 0}}}}},
                 {"references", Value::array({model})}}
        .dump();
}

// Only the assembly is open and active. Its occurrences name their documents by path, so these
// must match the paths of the parts listed below, and the codes give the D-TOP, D-ARM and D-PIN
// that saveAll() links.
Value assemblyFixture() {
    Value top = fixtureDocument("top.fasm", "assembly", "3DA", "TOP", "Top");
    top["open"] = true;
    top["active"] = true;
    top["occurrences"] =
        Value::array({Value{{"name", "arm:1"}, {"document", "arm.fprt"}, {"configuration", "Default"}},
                      Value{{"name", "pin:1"}, {"document", "pin.fprt"}, {"configuration", "Default"}}});
    return Value{{"documents", Value::array({top, fixtureDocument("arm.fprt", "part", "3DP", "ARM", "Arm"),
                                             fixtureDocument("pin.fprt", "part", "3DP", "PIN", "Pin"),
                                             fixtureDocument("top.fdrw", "drawing", "2D", "TOP-DRW", "Top")})}};
}

}  // namespace kestro_plm_core::testing
