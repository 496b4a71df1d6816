#pragma once
// How the engine tells the user something and asks a yes/no question without building a
// window itself: through the process-wide prompts object. The application installs the one
// that shows the ERP-view library's popups; tests install one that records and answers.
// Until one is installed, messages are only logged and every question is answered No (the
// default answer of the question box).
#include <exception>
#include <memory>
#include <string>

#include "tabulo/utils_odoo_conn/message_kind.h"

class QWidget;

namespace kestro_plm_core::client {

// The kinds of the messages: the ERP-view library's, which its popup is coloured and its log
// line levelled by.
using MessageKind = tabulo::utils_odoo_conn::MessageKind;
// Each kind's word, as a recorded message names its kind.
inline constexpr const char* MSG_ERROR = tabulo::utils_odoo_conn::messageKindName(MessageKind::Error);
inline constexpr const char* MSG_WARNING = tabulo::utils_odoo_conn::messageKindName(MessageKind::Warning);
inline constexpr const char* MSG_INFO = tabulo::utils_odoo_conn::messageKindName(MessageKind::Info);

class Prompts {
public:
    virtual ~Prompts() = default;
    // A message of the kind `msg_type` under the header; information and warnings given
    // `auto_close_msecs` above 0 close by themselves, errors always wait.
    virtual void popMessage(QWidget* parent, const std::string& message, MessageKind msg_type,
                            const std::string& header, int auto_close_msecs);
    // An error popup headed by the error's text, its traceback as the detail.
    virtual void popError(QWidget* parent, const std::exception& error);
    virtual void popWarning(QWidget* parent, const std::string& message, int auto_close_msecs = 0);
    virtual void popInfo(QWidget* parent, const std::string& message, int auto_close_msecs = 0);
    // The ERP's error popup for a failed RPC call; answers whether a window was shown. The
    // default shows it as any other error.
    virtual bool showRpcError(QWidget* parent, const std::exception& error);
    // The Yes/No question, No the default; true for Yes.
    virtual bool askYesNo(QWidget* parent, const std::string& message);
};

// The process-wide prompts.
Prompts& prompts();
// Installs the prompts (none: back to the logging ones).
void setPrompts(std::shared_ptr<Prompts> prompts);

// The prompts that show the ERP-view library's popups (Qt; GUI thread only).
std::shared_ptr<Prompts> widgetPrompts();

// popError of an error made of a text.
void popErrorText(QWidget* parent, const std::string& text);

// Tells a call that failed for want of its server or its database in the user's words, the
// server's address among them (`url`, else the one the call went to): the one report of it for
// every command. False, and nothing shown, for any other error.
bool tellFailedCall(QWidget* parent, const std::exception& error, const std::string& url = {});
// The words a message says an error in: those of such a failed call, else the error's own text.
std::string failedCallText(const std::exception& error);

}  // namespace kestro_plm_core::client
