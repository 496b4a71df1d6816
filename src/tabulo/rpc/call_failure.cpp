#include "tabulo/rpc/call_failure.h"

#include <string>

#include "common/value.h"
#include "vuvidevur/core/errors.h"

namespace tabulo::rpc {

namespace {

// How deep RPC errors made of RPC errors are followed to the exchange beneath them.
constexpr int MOST_CAUSES = 32;

// Whether Odoo refused the user rather than what was asked, by the name of its exception or, on
// /xmlrpc/2, which names its refusals by number, by its fault code: 3 the credentials, 4 the
// rights.
bool refusesTheUser(const OdooRpcError& error) {
    const std::string& name = error.odooName();
    const auto dot = name.rfind('.');
    const std::string kind = dot == std::string::npos ? name : name.substr(dot + 1);
    if (kind == "AccessDenied" || kind == "AccessError" || kind == "SessionExpiredException") return true;
    const common::Value& code = error.faultCode();
    return code == common::Value("AccessDenied") || code == common::Value(3) || code == common::Value(4);
}

bool connectionLost(const std::exception& error) {
    return dynamic_cast<const OdooConnectionError*>(&error) || dynamic_cast<const SocketError*>(&error) ||
           dynamic_cast<const vuvidevur::core::ErpConnectionError*>(&error);
}

}  // namespace

CallFailure::CallFailure(const std::exception& error) : rpc_(dynamic_cast<const OdooRpcError*>(&error)) {
    namespace core = vuvidevur::core;
    fromErp_ = rpc_ || dynamic_cast<const core::ErpConnectionError*>(&error) ||
               dynamic_cast<const core::ErpServerError*>(&error);
    if (connectionLost(error))
        kind_ = FailureKind::ConnectionLost;
    else if (rpc_)
        kind_ = refusesTheUser(*rpc_) ? FailureKind::AccessRefused : FailureKind::ServerRefused;
    else if (dynamic_cast<const core::ErpServerError*>(&error))
        kind_ = FailureKind::ServerRefused;
    else if (dynamic_cast<const core::ErpNotSupported*>(&error))
        kind_ = FailureKind::NotSupported;

    // The exchange beneath: the cause an RPC error was made from, the one walk of the causes.
    exchange_ = rpc_ ? nullptr : &error;
    const OdooRpcError* made = rpc_;
    for (int depth = 0; made && made->cause() && depth < MOST_CAUSES; ++depth) {
        exchangeHeld_ = made->cause();
        made = nullptr;
        try {
            std::rethrow_exception(exchangeHeld_);
        } catch (const OdooRpcError& inner) {
            made = &inner;
        } catch (const std::exception& inner) {
            exchange_ = &inner;
        } catch (...) {
        }
    }
    if (!exchange_) exchangeHeld_ = nullptr;
    socket_ = dynamic_cast<const SocketError*>(exchange_);
}

}  // namespace tabulo::rpc
