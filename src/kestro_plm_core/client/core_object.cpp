// The core application object: construction, the session accessors, the activation of a CAD
// integration, the command set, and the two wrappers every user command runs in.
#include <QSettings>

#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/client_options.h"
#include "kestro_plm_core/erp_session.h"
#include "kestro_plm_core/fennix_commands.h"
#include "kestro_plm_core/odoo_interface/save_form/window_icon.h"
#include "kestrova/filesystem/custom_modules.h"
#include "kestrova/filesystem/paths.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "vuvidevur/core/session.h"

namespace kestro_plm_core::client {

namespace engine_detail {

// The logger is looked up once, at the first call, and the same reference serves the later calls.
common::logging::Logger& engineLog() {
    static common::logging::Logger& log = common::logging::getLogger("kestro_plm_core.client");
    return log;
}

std::string noDocumentStep() {
    return "The file has no document in Odoo yet. Check in, Check out and Open related work on the file's document, "
           "which bears its product's code (P.Code in the save form): each offers to save the file into Odoo first "
           "once its product has a code.";
}

// The number 0 and an empty list or object are not blank, so a revision 0 still counts as a value.
bool isBlank(const Value& value) {
    return value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
           (value.is_string() && value.get<std::string>().empty());
}

// A text is returned without the quotes that dump would put round it. The boolean false gives
// "false" here, although isBlank takes it for no value.
std::string asText(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump();
}

// "%r has %r" with "A1" and 7 gives "'A1' has 7". Values left over once the placeholders run out
// are dropped.
std::string fillRepr(const std::string& text, const std::vector<Value>& values) {
    std::string out = text;
    std::size_t at = 0;
    for (const auto& value : values) {
        at = out.find("%r", at);
        if (at == std::string::npos) break;
        const std::string printable = common::pycompat::repr(value);
        out.replace(at, 2, printable);
        // The search goes on behind the text just put in, so a value that itself contains "%r" is
        // not filled by the next one.
        at += printable.size();
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines, const std::string& separator) {
    std::string out;
    for (const auto& line : lines) {
        // The separator depends on the text so far, not on the position: with ", " the lines "",
        // "a", "b" give "a, b", while "a", "", "b" give "a, , b".
        if (!out.empty()) out += separator;
        out += line;
    }
    return out;
}

namespace {

// The setting that lists the files whose save into Odoo stopped midway.
constexpr char STOPPED_SAVES[] = "save/stopped_documents";

QStringList stoppedSaves(QSettings& settings) { return settings.value(STOPPED_SAVES).toStringList(); }

// Answers the position of the first entry that names the same file, or -1. The three functions
// below find a path through it, so they agree on when two spellings are one file.
qsizetype stoppedSaveAt(const QStringList& files, const std::string& path) {
    for (qsizetype i = 0; i < files.size(); ++i)
        if (kestrova::filesystem::paths::samePath(files[i].toStdString(), path)) return i;
    return -1;
}

}  // namespace

void noteStoppedSave(const std::string& path) {
    const auto settings = cad::GLOBAL_CONFIGURATION().settings();
    QStringList files = stoppedSaves(*settings);
    // A file is listed once however often its save stops, which is why forgetStoppedSave needs to
    // take out one entry only.
    if (stoppedSaveAt(files, path) >= 0) return;
    files.append(QString::fromStdString(path));
    settings->setValue(STOPPED_SAVES, files);
}

bool saveStopped(const std::string& path) {
    const auto settings = cad::GLOBAL_CONFIGURATION().settings();
    return stoppedSaveAt(stoppedSaves(*settings), path) >= 0;
}

// A path that is not listed leaves the settings untouched, so this can be called after a save that
// never stopped.
void forgetStoppedSave(const std::string& path) {
    const auto settings = cad::GLOBAL_CONFIGURATION().settings();
    QStringList files = stoppedSaves(*settings);
    const qsizetype at = stoppedSaveAt(files, path);
    if (at < 0) return;
    files.removeAt(at);
    // The key goes with its last entry. stoppedSaves reads a missing key as an empty list, so the
    // readers see no difference.
    if (files.isEmpty())
        settings->remove(STOPPED_SAVES);
    else
        settings->setValue(STOPPED_SAVES, files);
}

}  // namespace engine_detail

namespace {

// Calls a hook; a hook that is not there throws MissingAttribute.
Value callHookNamed(const std::map<std::string, Hook>& hooks, KestroPlmCore& core, const std::string& name,
                    const Value& kwargs) {
    auto it = hooks.find(name);
    // A name registered with an empty hook counts as missing too. A MissingAttribute thrown inside
    // a hook looks the same to the caller as a hook that was never set.
    if (it == hooks.end() || !it->second) throw MissingAttribute(name);
    return it->second(core, kwargs);
}

}  // namespace

const std::vector<std::pair<std::string, std::string>> DRAWING_PDF_MODES{{"update", "Replace the previous PDF"},
                                                                         {"add", "Add a new PDF"}};

KestroPlmCore::KestroPlmCore() = default;
// The process-wide configuration is let go of this application: it went on pointing to it, and
// the next reader of the author or the data folders (another client made in the same process)
// read a destroyed object (a crash mended).
KestroPlmCore::~KestroPlmCore() { cad::GLOBAL_CONFIGURATION().releaseApplication(this); }

// Must run before the other methods that use the connector or the CAD core: setIntegration calls
// _cad_core, and erp_session the connector, without a null check. The configuration gets its
// application first, as the later steps read from it.
void KestroPlmCore::init() {
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::DEBUG, "init");
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    configuration.setApplication(this);
    // The connector stays null until the end of init. parentWindow and _server_url bear that and
    // answer null and the empty text; erp_session does not.
    _odoo_interface_connector = nullptr;
    install_translation();
    _cad_core = std::make_unique<cad::CadCore>();
    _cadIntegration = nullptr;
    inizializeHooks();
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::DEBUG, "load options");
    _options = std::make_shared<kestrova::filesystem::CustomOptions>("options", applicationName());
    fennix_commands::images_directory(configuration);
    // A first connector without window or context, so that the session accessors work before a CAD
    // is picked. setIntegration replaces it.
    _odoo_interface_connector = interface_connector_class(nullptr, nullptr);
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::DEBUG, "Done");
}

std::shared_ptr<FormConnector> KestroPlmCore::interface_connector_class(QWidget* parentWindow,
                                                                        const Value& forceContext) {
    return std::make_shared<FormConnector>(parentWindow, forceContext);
}

std::unique_ptr<QSettings> KestroPlmCore::settings() const { return cad::GLOBAL_CONFIGURATION().settings(); }

Value KestroPlmCore::command_set() { return fennix_commands::commands(cad::GLOBAL_CONFIGURATION()); }

// The hook is handed the whole command set and its answer takes the set's place. A null answer
// means that the hook has no replacement, and the set is returned.
Value KestroPlmCore::cadCommands() {
    Value commands = command_set();
    if (cadCommandsHook) {
        Value changed = cadCommandsHook(commands);
        if (!changed.is_null()) return changed;
    }
    return commands;
}

vuvidevur::core::ErpSession& KestroPlmCore::erp_session() { return _odoo_interface_connector->erp_session(); }

std::shared_ptr<vuvidevur::core::ErpBackend> KestroPlmCore::erp_backend() { return erp_session().backend(); }

// Asks the backend at each call and keeps no flag here, so commandLogin can ask again after a
// login attempt and get the new state.
bool KestroPlmCore::is_odoo_logged() { return erp_backend()->is_connected(); }

// Clears the command list hook only; those registered with setHook stay. As init calls it, a
// cadCommandsHook set before init is lost.
void KestroPlmCore::inizializeHooks() { cadCommandsHook = nullptr; }

QWidget* KestroPlmCore::parentWindow() const {
    return _odoo_interface_connector ? _odoo_interface_connector->_parentWindow : nullptr;
}

cad::TemplateCadExtention& KestroPlmCore::integration() {
    // A CAD command run before a CAD was picked is refused with a sentence: it would end the program.
    if (!_cadIntegration) throw std::runtime_error(_("No CAD integration is set: pick a CAD first."));
    return *_cadIntegration;
}

// Makes one CAD the current one, and the order matters: the connector comes first, then the login,
// then the CAD core that is given this connector, then the settings of the server and of the CAD.
// The forced connector, when there is one, is used as it is: guiObject and forceContext are then
// not read.
void KestroPlmCore::setIntegration(const std::string& integrationName,
                                   const cad::CadApplicationObject& integrationObject, QWidget* guiObject,
                                   const Value& forceContext, std::shared_ptr<FormConnector> force_interface,
                                   bool raise_exception) {
    // The stored login's settings download and the connector's own are one activation's: the
    // company settings are read of the server once for both.
    const vuvidevur::core::ErpOperation operation;
    std::string name = integrationName;
    // The name is a key for the options, the local settings and the templates, so "MyCad" and
    // "MYCAD" both become "mycad". The cast to unsigned char is needed because tolower is
    // undefined for negative values, which a non-ASCII byte can be.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    client_options::apply(name, configuration);
    _odoo_interface_connector =
        force_interface ? std::move(force_interface) : interface_connector_class(guiObject, forceContext);
    // An exception from the login leaves the method here: the new connector is in place already,
    // but the CAD integration is still the former one.
    if (configuration.autoLogin) _odoo_interface_connector->loginFromStorage(raise_exception);
    _cad_core->setIntegration(name, integrationObject, _odoo_interface_connector);
    _cadIntegration = _cad_core->getCadIntegrationTemplate();
    // Without a login FormConnector answers nothing here and the activation goes on; its session
    // then starts at a later login.
    _odoo_interface_connector->downloadCustomSettings();
    configuration.load_local_settings(name);
    // Applied a second time because the server's and the CAD's local settings were loaded since
    // the first.
    client_options::apply(name, configuration);
    const auto templates = cad_templates();
    if (auto it = templates.find(name); it != templates.end() && it->second)
        configuration.setCadExtention(it->second, name);
    // The CAD's links' functions were compiled just now: one stopped at its bound is told here,
    // or a designer saw only the rows' error values (issue 88 asked that it be said).
    erp_session::tell_stopped_functions(configuration);
}

void KestroPlmCore::setPws(const std::string& path) { cad::GLOBAL_CONFIGURATION().setPwsPath(path); }

// A second hook under a name replaces the first. commandLogin looks for three names per command:
// for "Save" they are hook_replace_command_Save, hook_before_command_Save and
// hook_after_command_Save.
void KestroPlmCore::setHook(const std::string& name, Hook hook) { hooks_[name] = std::move(hook); }

void KestroPlmCore::removeHook(const std::string& name) { hooks_.erase(name); }

// Used while commandLogin handles a failure, so it must not raise another:
// FormConnector::cleanServer refuses by throwing, and that becomes the empty text.
std::string KestroPlmCore::_server_url() {
    try {
        if (_odoo_interface_connector) return _odoo_interface_connector->cleanServer();
    } catch (const std::exception&) {
    }
    return "";
}

// Warns once per application object and never stops the command. A blank version, as before a
// server has told its own, is passed over without setting the flag, so a later call still checks.
void KestroPlmCore::warnUnsupportedOdooVersion() {
    const Value version = cad::GLOBAL_CONFIGURATION().odoo_version;
    if (version.is_null() || (version.is_boolean() && !version.get<bool>()) ||
        (version.is_string() && version.get<std::string>().empty()) || _odoo_version_warned)
        return;
    long long major = 0;
    try {
        if (version.is_number_integer()) {
            major = version.get<long long>();
        } else if (version.is_string()) {
            std::size_t used = 0;
            const std::string text = version.get<std::string>();
            // stoll stops at the first character that is not part of the number, and only white
            // space may follow: "16 " reads as 16, while "16.0" stops at the point and counts as
            // unreadable.
            major = std::stoll(text, &used);
            while (used < text.size() && std::isspace(static_cast<unsigned char>(text[used]))) ++used;
            if (used != text.size()) throw std::invalid_argument(text);
        } else {
            throw std::invalid_argument(version.dump());
        }
    } catch (const std::exception&) {
        // An unreadable version is logged and not judged. The flag stays clear, so the next
        // command tries again.
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "Unreadable Odoo version " + common::pycompat::repr(version));
        return;
    }
    if (major >= MINIMUM_ODOO_VERSION) return;
    // Set before the window opens, so a command started while it is up does not open a second one.
    _odoo_version_warned = true;
    std::string message =
        _("This client supports Odoo %s and later; this server is Odoo %s.\n\nDocuments are looked up "
          "by fields the older server does not have, so check-in, check-out and the controls that "
          "stop a save will not find them.");
    const std::string shown = version.is_string() ? version.get<std::string>() : version.dump();
    // The minimum takes the first "%s"; the next search then finds the second one, for the
    // server's version. A translation that lacks a placeholder is shown as it is.
    if (auto at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, std::to_string(MINIMUM_ODOO_VERSION));
    if (auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, shown);
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING, message);
    prompts().popWarning(parentWindow(), message, 0);
}

// Runs a command that needs a login: login, version warning, session, then the hooks round the
// body. A replacing hook ends the command with its own answer, so neither the body nor the before
// and after hooks run. Failures are told to the user here and do not reach the caller.
Value KestroPlmCore::commandLogin(const std::string& name, const std::function<Value()>& body) {
    // Held in a local outside the try, so it lasts through the error windows as well.
    const auto icons = odoo_interface::windows_of_a_command();
    try {
        if (!is_odoo_logged()) _odoo_interface_connector->loginFromStorage();
        // The login from storage may return without a login and without an exception, as
        // FormConnector's does unless told to raise, so the state is asked a second time.
        if (!is_odoo_logged()) throw std::runtime_error(_("Perform login to odoo before continue !!"));
        warnUnsupportedOdooVersion();
        session_ready();
        const std::string replace = "hook_replace_command_" + name;
        try {
            // A replacing hook that fails is the command's failure: the command does not run,
            // unless what it raised is a missing attribute, which counts as no hook.
            return callHookNamed(hooks_, *this, replace, Value::object());
        } catch (const MissingAttribute&) {
            cad::printAndLogInfo(common::pycompat::percentFill("Missing hook hook_replace_command_%s", {name}));
        }
        try {
            // The hook's answer is dropped, but any exception other than MissingAttribute keeps
            // the body from running.
            callHookNamed(hooks_, *this, "hook_before_command_" + name, Value::object());
        } catch (const MissingAttribute&) {
            cad::printAndLogInfo(common::pycompat::percentFill("Missing hook hook_before_command_%s", {name}));
        }
        Value answer = body();
        try {
            // The after hook gets the answer as "ret" and what it returns becomes the command's
            // answer, null included, so a hook that only looks on must return "ret". If the hook
            // is missing, the call throws before the assignment and the body's answer stays.
            answer =
                callHookNamed(hooks_, *this, "hook_after_command_" + name, Value{{"ret", answer}});
        } catch (const MissingAttribute&) {
            cad::printAndLogInfo(common::pycompat::percentFill("Missing hook hook_after_command_%s", {name}));
        }
        return answer;
    } catch (const std::exception& error) {
        cad::reportCommandFailure(error);
        // A stopped server or a missing database in the user's words (issue 83 asked for them).
        if (tellFailedCall(nullptr, error, _server_url())) {
        } else if (dynamic_cast<const tabulo::rpc::OdooRpcError*>(&error)) {
            prompts().showRpcError(nullptr, error);
        } else {
            prompts().popError(nullptr, error);
        }
        // A failed command answers null, which the caller cannot tell from a body that returned
        // null.
        return nullptr;
    }
}

// The wrapper without login check and hooks. An empty answer from cad::command becomes a null
// value.
Value KestroPlmCore::commandPlain(const std::function<Value()>& body) {
    auto answer = cad::command(odoo_interface::withApplicationIcon(body));
    return answer ? *answer : Value();
}

// Goes through commandPlain, since commandLogin would demand the very login this command makes.
Value KestroPlmCore::Login() {
    return commandPlain([this]() -> Value {
        _odoo_interface_connector->loginWithDial();
        if (_cadIntegration)
            cad::GLOBAL_CONFIGURATION().load_local_settings(_cadIntegration->integrationName());
        else
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                      "Login successful but no CAD integration is set yet; skipping local settings load.");
        warnUnsupportedOdooVersion();
        // The dialog's own answer is not used: a cancelled dialog raises nothing, so the backend
        // is asked whether there is a session to get ready.
        if (is_odoo_logged()) session_ready();
        return nullptr;
    });
}

namespace {

// The one list of commands that can be run by name. hasCommand and runCommand both read it, so a
// new command needs its entry here to be known to either.
const std::map<std::string, Value (KestroPlmCore::*)()>& userCommands() {
    static const std::map<std::string, Value (KestroPlmCore::*)()> table{
        {"Login", &KestroPlmCore::Login},
        {"EditParts", &KestroPlmCore::EditParts},
        {"Save", &KestroPlmCore::Save},
        {"Workflow", &KestroPlmCore::Workflow},
        {"Search", &KestroPlmCore::Search},
        {"SearchImport", &KestroPlmCore::SearchImport},
        {"OpenRelatedDocs", &KestroPlmCore::OpenRelatedDocs},
        {"CheckInRecursive", &KestroPlmCore::CheckInRecursive},
        {"CheckOutRecursive", &KestroPlmCore::CheckOutRecursive},
        {"Clone", &KestroPlmCore::Clone},
        {"NewRevision", &KestroPlmCore::NewRevision},
        {"Options", &KestroPlmCore::Options},
        {"Activities", &KestroPlmCore::Activities},
        {"About", &KestroPlmCore::About}};
    return table;
}

}  // namespace

// Names compare exactly: "Save" is known, "save" is not.
bool KestroPlmCore::hasCommand(const std::string& name) { return userCommands().count(name) > 0; }

Value KestroPlmCore::runCommand(const std::string& name) {
    const auto& table = userCommands();
    auto it = table.find(name);
    // Thrown outside the command wrappers, so an unknown name reaches the caller as an exception
    // and not the user as a window.
    if (it == table.end()) throw std::out_of_range("No command " + name);
    return (this->*(it->second))();
}

}  // namespace kestro_plm_core::client
