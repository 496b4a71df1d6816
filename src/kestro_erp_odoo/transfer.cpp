/*
 * Reads the login from the RPC connection's transport, makes the web client from it, and returns
 * that client only once authenticate has come back without an exception.
 */
#include "kestro_erp_odoo/transfer.h"

#include <stdexcept>

#include "kestrova/web/client_controller.h"
#include "tabulo/rpc/connection.h"

namespace kestro_erp_odoo::transfer {

std::shared_ptr<kestrova::web::ClientController> new_client_controller(tabulo::rpc::RpcConnection& rpc,
                                                                       const std::string& pws_path) {
    const auto transport = rpc.sockInstance();
    if (!transport) throw std::logic_error("The connection to Odoo is not logged in");
    auto client = std::make_shared<kestrova::web::ClientController>(rpc.getCleanServer(), true, pws_path);
    // Set before authenticate, so that the login request can already use it.
    client->caFile = rpc.httpOptions.caFile;
    client->authenticate(transport->userName, transport->userPassword, transport->databaseName);
    // Finer fractions than a microsecond are cut off by the cast.
    client->deltaTime = std::chrono::duration_cast<std::chrono::microseconds>(rpc.deltaTime());
    return client;
}

}  // namespace kestro_erp_odoo::transfer
