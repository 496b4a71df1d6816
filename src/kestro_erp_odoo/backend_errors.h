#pragma once
// The contract's error translation around one operation of the backend.
#include <exception>

#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/errors.h"

namespace kestro_erp_odoo {

// Runs the operation; a call that did not reach Odoo becomes ErpConnectionError with the
// error's text, a call Odoo refused ErpServerError with the server's own message whole (Odoo's
// refusals say on their first line what was refused, and end on a line that is the same for
// every one: "- delete: another model requires the record being deleted, ..."), any other RPC
// failure ErpServerError with the fault's summary. The RPC error is the nested cause; every
// other error passes unchanged.
template <class F>
auto erp_errors(F&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const tabulo::rpc::OdooConnectionError& error) {
        std::throw_with_nested(vuvidevur::core::ErpConnectionError(error.text()));
    } catch (const tabulo::rpc::OdooRpcError& error) {
        std::throw_with_nested(vuvidevur::core::ErpServerError(error.userText()));
    }
}

}  // namespace kestro_erp_odoo
