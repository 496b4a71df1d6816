#pragma once
// What kind of failure an error of a call to the ERP is, decided here once, beside the failed
// exchange beneath it (its cause walked once): callers ask the kind, never the error's class
// or its text. The words a window says it in are elsewhere (errors.h: failedCallWords, and
// OdooRpcError::userText).
#include <exception>

#include "tabulo/rpc/errors.h"

namespace tabulo::rpc {

enum class FailureKind {
    // The call did not reach the server, or its answer did not come back: OdooConnectionError,
    // a SocketError, the contract's ErpConnectionError.
    ConnectionLost,
    // The server refused the user rather than what was asked: the credentials (a password
    // changed, the user archived), the session, the user's rights.
    AccessRefused,
    // The server received the call and answered with an error of any other kind (a record's
    // values refused, a fault in the server, an answer the client cannot use).
    ServerRefused,
    // The backend, or its server, does not offer the operation: the contract's ErpNotSupported.
    NotSupported,
    // No failure of a call to the ERP.
    Other,
};

class CallFailure {
public:
    explicit CallFailure(const std::exception& error);

    FailureKind kind() const { return kind_; }
    // Whether the error is of the ERP's own families (an RPC error, or the contract's
    // connection or server error), which the ERP's error popup shows.
    bool fromErp() const { return fromErp_; }
    // The error as an RPC error; none for an error of another family. Lives as long as the error.
    const OdooRpcError* rpc() const { return rpc_; }
    // The failure beneath the ERP protocol the call ended in: the error itself when it is no RPC
    // error, else the cause the RPC error was made from (through RPC errors made of one
    // another); none for an RPC error made of nothing. Lives as long as the error and this object.
    const std::exception* exchange() const { return exchange_; }
    // The exchange as the RPC error keeps it; null when the exchange is the error itself.
    const std::exception_ptr& exchangeHeld() const { return exchangeHeld_; }
    // The exchange when it is a SocketError, else none.
    const SocketError* socket() const { return socket_; }

private:
    FailureKind kind_ = FailureKind::Other;
    bool fromErp_ = false;
    const OdooRpcError* rpc_ = nullptr;
    std::exception_ptr exchangeHeld_;
    const std::exception* exchange_ = nullptr;
    const SocketError* socket_ = nullptr;
};

}  // namespace tabulo::rpc
