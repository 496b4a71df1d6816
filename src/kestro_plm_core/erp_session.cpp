#include "kestro_plm_core/erp_session.h"

#include <algorithm>
#include <cctype>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/notices.h"
#include "python/time_bound.h"
#include "tabulo/rpc/errors.h"

namespace kestro_plm_core::erp_session {

namespace core = vuvidevur::core;
using common::Value;

namespace {

// The last settings problem told to the user: the same problem is not told again (the
// settings are read at every login and CAD activation) until the settings load cleanly.
std::string& lastToldFailure() {
    static std::string told;
    return told;
}

void tellOnce(const Notice& notice) {
    if (lastToldFailure() == notice.text) return;
    lastToldFailure() = notice.text;
    notices().notify(notice);
}

// Whether the settings' functions may run: only when their last writer may write company
// settings, as the backend tells. `writer` gets who wrote them, when the backend knows.
cad::FunctionTrust trustOf(core::ErpBackend& backend, const std::string& name, std::optional<std::string>& writtenBy) {
    const std::string head = "The functions of the mapping settings " + name + " were not run: ";
    core::SettingsWriter writer;
    try {
        writer = backend.settings_writer(name);
    } catch (const core::ErpError& error) {
        return {false, head + "who last wrote them cannot be established (" + error.what() + ")."};
    }
    writtenBy = writer.login;
    if (writer.trusted()) return cad::FunctionTrust::trusted();
    if (!writer.login) return {false, head + "who last wrote them cannot be established."};
    if (!writer.may_write_settings) {
        return {false, head + "whether " + common::pycompat::repr(*writer.login) +
                           ", who last wrote them, may write the company settings cannot be established."};
    }
    return {false, head + "they were last written by " + common::pycompat::repr(*writer.login) +
                       ", who may not write the company settings."};
}

// The functions stopped at their time bound while the mapping was read (their top-level
// statements), told where the user looks: the login goes on without them.
void tellStopped(const cad::ServerMapping& mapping, const std::string& name, const std::optional<std::string>& writer) {
    std::string labels;
    for (const auto& issue : mapping.errors())
        if (issue.stopped) labels += (labels.empty() ? "" : ", ") + issue.label;
    if (labels.empty()) return;
    tellOnce({Notice::Level::Warning, "Mapping functions stopped",
              "Functions of the mapping settings " + name +
                  (writer ? " (last written by " + common::pycompat::repr(*writer) + ")" : std::string()) + " " +
                  python::codeTimeBoundWords() + " and were stopped (" + labels +
                  "). Larkspan goes on without them: a save that needs one fails where it would run, until the "
                  "mapping is mended in the Mapping dialog."});
}

}  // namespace

void tell_stopped_functions(const cad::Configuration& configuration) {
    std::optional<std::string> name;
    if (configuration.application()) name = configuration.application()->server_settings_name();
    if (!name || name->empty()) return;
    const auto mapping = configuration.server_mapping();
    if (mapping) tellStopped(*mapping, *name, mapping->trust().writer);
}

Value server_major_version(const core::ServerInfo& info) {
    const std::string& version = info.version;
    if (!version.empty() && std::all_of(version.begin(), version.end(), [](unsigned char c) { return std::isdigit(c); })) {
        try {
            return std::stoll(version);
        } catch (const std::out_of_range&) {
            return version;
        }
    }
    return version;
}

core::ServerInfo session_started(const std::shared_ptr<core::ErpBackend>& backend, cad::Configuration& configuration) {
    core::ServerInfo info = backend->server_info();
    configuration.odoo_version = server_major_version(info);
    std::string pws = configuration.setPwsForSession(info.database, info.user);
    LK_INFO("PWS of this session: " + pws);
    load_server_settings(backend, configuration);
    return info;
}

std::shared_ptr<const cad::ServerMapping> load_server_settings(const std::shared_ptr<core::ErpBackend>& backend,
                                                               cad::Configuration& configuration) {
    std::optional<std::string> name;
    if (configuration.application()) name = configuration.application()->server_settings_name();
    if (!name || name->empty()) return configuration.server_mapping();

    Value values = Value::object();
    cad::FunctionTrust trust = cad::FunctionTrust::trusted();
    std::optional<std::string> writer;
    if (backend->supports("settings")) {
        try {
            values = backend->custom_settings(*name);
            if (cad::settingsHaveFunctions(values)) trust = trustOf(*backend, *name, writer);
            if (trust.allowed) lastToldFailure().clear();
        } catch (const core::ErpError& error) {
            LK_ERROR("Cannot read the settings " + *name + " from the ERP: " + error.what());
            // A password the server no longer accepts stops the activation, to be said in the
            // user's words by the command that met it: going on, the command found itself logged
            // out and said only that a login is needed.
            if (const auto words = tabulo::rpc::failedCallWords(error); words && words->loginRefused) throw;
            values = Value::object();
            // Told, not only logged: a save would go on with an empty mapping, the user unaware.
            tellOnce({Notice::Level::Warning, "Mapping settings not read",
                      "The mapping settings " + *name + " could not be read from the ERP: " + error.what() +
                          "\nSaves go on with the templates' mapping until they can be read."});
        }
    }
    trust.writer = writer;
    // The mapping keeps the backend of this login until the next settings read.
    auto facade = std::make_shared<cad::ErpFacade>([backend] { return backend; });
    auto mapping = std::make_shared<cad::ServerMapping>(values, facade, trust);
    // Told, not only logged (asked for by issue 4): the links load without their functions.
    if (!trust.allowed) tellOnce({Notice::Level::Warning, "Mapping functions not run", trust.reason});
    configuration.setServerMapping(mapping);
    tellStopped(*mapping, *name, writer);
    return mapping;
}

std::optional<core::ErpRef> find_document(core::ErpBackend& backend, const Value& properties,
                                          const cad::Configuration& configuration) {
    auto tpl = configuration._configT();
    auto member = [&](const std::string& key) -> Value {
        if (!properties.is_object()) return nullptr;
        auto found = properties.find(key);
        return found == properties.end() ? Value(nullptr) : *found;
    };
    Value code = member(tpl->odoo_document_code());
    if (!common::pycompat::truthy(code)) return std::nullopt;
    Value revision = member(tpl->odoo_document_revision());
    if (!common::pycompat::truthy(revision)) revision = 0;
    std::string codeText = code.is_string() ? code.get<std::string>() : common::pycompat::str(code);
    auto found = backend.find_documents(codeText, revision);
    if (found.empty()) return std::nullopt;
    return found.front();
}

}  // namespace kestro_plm_core::erp_session
