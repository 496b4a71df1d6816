#pragma once
// The web transfer client made from the RPC session: same server, same login, same clock
// offset.
#include <memory>
#include <string>

namespace tabulo::rpc {
class RpcConnection;
}
namespace kestrova::web {
class ClientController;
}

namespace kestro_erp_odoo::transfer {

// A new ClientController on the RPC connection's server, logged in with its user, password and
// database, carrying its clock offset. The web login's errors reach the caller unchanged;
// std::logic_error for a connection with no transport.
std::shared_ptr<kestrova::web::ClientController> new_client_controller(tabulo::rpc::RpcConnection& rpc,
                                                                       const std::string& pws_path);

}  // namespace kestro_erp_odoo::transfer
