/*
 * Holds the one prompts object of the process behind a mutex, starting with a default that writes
 * messages to the engine's log. In that default the error, warning and information calls all end
 * in the virtual popMessage, so a subclass that overrides it alone redirects them too. The free
 * functions at the end put an error into the user's words, and tellFailedCall shows them through
 * whichever object is installed.
 */
#include "kestro_plm_core/client/prompts.h"

#include <mutex>
#include <stdexcept>

#include "common/logging.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestrova/filesystem/logs.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace kestro_plm_core::client {

namespace {

std::mutex& promptsMutex() {
    static std::mutex m;
    return m;
}

// Read and replaced under promptsMutex. It starts out filled, so prompts() has an object to return
// before anything is installed.
std::shared_ptr<Prompts>& installedPrompts() {
    static std::shared_ptr<Prompts> installed = std::make_shared<Prompts>();
    return installed;
}

}  // namespace

void Prompts::popMessage(QWidget*, const std::string& message, MessageKind msg_type, const std::string& header, int) {
    // Header "Login" with message "refused" is logged as "Login: refused"; without a header the
    // message stands alone.
    const std::string line = header.empty() ? message : header + ": " + message;
    switch (msg_type) {
        case MessageKind::Error: LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR, line); break;
        case MessageKind::Warning: LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING, line); break;
        case MessageKind::Info: LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO, line); break;
    }
}

void Prompts::popError(QWidget* parent, const std::exception& error) {
    popMessage(parent, kestrova::filesystem::html_traceback(error), MessageKind::Error, error.what(), 0);
}

void Prompts::popWarning(QWidget* parent, const std::string& message, int auto_close_msecs) {
    popMessage(parent, message, MessageKind::Warning, "", auto_close_msecs);
}

void Prompts::popInfo(QWidget* parent, const std::string& message, int auto_close_msecs) {
    popMessage(parent, message, MessageKind::Info, "", auto_close_msecs);
}

bool Prompts::showRpcError(QWidget* parent, const std::exception& error) {
    popError(parent, error);
    return true;
}

// No means a step that needs consent is not taken: _prepareRevision, for one, then leaves a
// half-saved revision as it is.
bool Prompts::askYesNo(QWidget*, const std::string& message) {
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO, "No one to ask, answered No: " + message);
    return false;
}

Prompts& prompts() {
    std::lock_guard lock(promptsMutex());
    return *installedPrompts();
}

void setPrompts(std::shared_ptr<Prompts> installed) {
    std::lock_guard lock(promptsMutex());
    // A null pointer is replaced by a new logging object, which keeps the dereference in prompts()
    // valid.
    installedPrompts() = installed ? std::move(installed) : std::make_shared<Prompts>();
}

void popErrorText(QWidget* parent, const std::string& text) { prompts().popError(parent, std::runtime_error(text)); }

bool tellFailedCall(QWidget* parent, const std::exception& error, const std::string& url) {
    const auto words = tabulo::rpc::failedCallWords(error, url);
    // Nothing has been shown here, so on false the caller still has to report the error.
    if (!words) return false;
    // The message's detail is markup: the network's words (a certificate's names among them) go
    // in escaped, shown as their characters; the header is shown as plain text.
    prompts().popMessage(parent, tabulo::utils_odoo_conn::escapeHtml(words->sentence), MessageKind::Error, words->header, 0);
    return true;
}

// The result can be empty when the error carries no text; valuesNotTaken puts its own reason in
// then.
std::string failedCallText(const std::exception& error) {
    const auto words = tabulo::rpc::failedCallWords(error);
    return words ? words->sentence : std::string(error.what());
}

}  // namespace kestro_plm_core::client
