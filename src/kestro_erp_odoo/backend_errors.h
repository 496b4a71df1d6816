#pragma once
// The contract's error translation around one operation of the backend.
#include <exception>

#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/errors.h"

namespace kestro_erp_odoo {

// Runs the operation; a call that did not reach Odoo becomes ErpConnectionError with the
// error's text, a call Odoo refused ErpServerError with the fault's summary (the RPC error is
// the nested cause). Every other error passes unchanged.
template <class F>
auto erp_errors(F&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const tabulo::rpc::OdooConnectionError& error) {
        std::throw_with_nested(vuvidevur::core::ErpConnectionError(error.text()));
    } catch (const tabulo::rpc::OdooRpcError& error) {
        std::throw_with_nested(vuvidevur::core::ErpServerError(error.summary()));
    }
}

}  // namespace kestro_erp_odoo
