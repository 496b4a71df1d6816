#include "tabulo/rpc/rpc_log.h"

#include "common/pycompat.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/log.h"

namespace tabulo::rpc::detail {

void logLine(std::string_view level, const std::string& message, std::string_view functionName) {
    utils_odoo_conn::logMessage(level, message, functionName);
}
std::string reprText(std::string_view text) { return common::pycompat::repr(text); }

std::string reprValue(const common::Value& value) { return common::pycompat::repr(value); }

std::string reprError(const std::exception& error) { return errorRepr(error); }

std::string reprError(const std::exception_ptr& error) {
    if (!error) return "None";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorRepr(e);
    } catch (...) {
        return "Exception('unknown error')";
    }
}

}  // namespace tabulo::rpc::detail
