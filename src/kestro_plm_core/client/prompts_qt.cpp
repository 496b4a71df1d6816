// The prompts of a running application: the ERP-view library's popups and the common Yes/No
// question box.

#include "kestro_plm_core/client/prompts.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace kestro_plm_core::client {

namespace {

// Hands each call to the popup library. The library's functions are called by their full names
// because a bare popMessage in here would find the member itself and recurse.
class WidgetPrompts : public Prompts {
public:
    void popMessage(QWidget* parent, const std::string& message, MessageKind msg_type, const std::string& header,
                    int auto_close_msecs) override {
        tabulo::utils_odoo_conn::popMessage(parent, message, msg_type, header, auto_close_msecs);
    }
    // Replaces the base's route through popMessage, so the traceback text built there is not used
    // for these popups.
    void popError(QWidget* parent, const std::exception& error) override {
        tabulo::utils_odoo_conn::popError(parent, error);
    }
    void popWarning(QWidget* parent, const std::string& message, int auto_close_msecs) override {
        tabulo::utils_odoo_conn::popWarning(parent, message, auto_close_msecs);
    }
    void popInfo(QWidget* parent, const std::string& message, int auto_close_msecs) override {
        tabulo::utils_odoo_conn::popInfo(parent, message, auto_close_msecs);
    }
    bool showRpcError(QWidget* parent, const std::exception& error) override {
        // The library's RPC window takes only an OdooRpcError; another kind of exception falls
        // through to the ordinary error popup.
        if (const auto* rpc = dynamic_cast<const tabulo::rpc::OdooRpcError*>(&error))
            return tabulo::utils_odoo_conn::showRpcError(parent, *rpc);
        popError(parent, error);
        return true;
    }
    bool askYesNo(QWidget* parent, const std::string& message) override {
        // fromStdString reads the message as UTF-8, so callers must pass it in that encoding.
        return tabulo::utils_odoo_conn::askQuestion(parent, QStringLiteral("Message"), QString::fromStdString(message));
    }
};

}  // namespace

// Makes a new object at each call and installs nothing: it takes effect once given to setPrompts.
std::shared_ptr<Prompts> widgetPrompts() { return std::make_shared<WidgetPrompts>(); }

}  // namespace kestro_plm_core::client
