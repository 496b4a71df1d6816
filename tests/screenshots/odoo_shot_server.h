#pragma once
// The Odoo-protocol test server with a seed of tests/fixtures and the form connector logged in
// to it as the administrator, for the shots of the windows the connector shows. The process-wide
// configuration is bound to the shots' application, its folders in a temporary folder.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "kestro_erp_odoo/backend.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "tabulo/rpc_test_server.h"
#include "vuvidevur/core/registry.h"

namespace screenshots {

class OdooShotApplication : public kestro_plm_core::cad::ApplicationInfo {
public:
    std::string _applicationName() const override { return "LarkspanShots"; }
    std::optional<std::string> erp() const override { return "odoo"; }
    // The product's banner, as the search window's preview strips show it.
    std::string _banner_image() const override { return "fennix_2019x300.png"; }
};

struct OdooShotServer {
    // `seed`: a file below tests/fixtures; `name`: what the temporary folder is called after.
    OdooShotServer(const std::string& seed, const std::string& name)
        : server(std::string(LARKSPAN_FIXTURES_DIR) + "/" + seed),
          folder(std::filesystem::temp_directory_path() / ("larkspan-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder / "pws");
        // The field names of the mapping come from the process-wide registry's Odoo.
        vuvidevur::core::REGISTRY().register_backend(kestro_erp_odoo::OdooBackend::backend_class());
        auto& configuration = kestro_plm_core::cad::GLOBAL_CONFIGURATION();
        configuration.setApplication(&application);
        configuration.set_user_data_dir(folder.string());
        configuration.setPwsPath((folder / "pws").string());
        connector = std::make_unique<kestro_plm_core::odoo_interface::OdooInterfaceConnector>(nullptr);
        if (!connector->loginWithUser("admin", "admin", "plm", "127.0.0.1", server.port(), "http", "jsonrpc"))
            throw std::runtime_error("no login to the test server");
    }
    ~OdooShotServer() {
        connector.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    tabulo::rpc::testing::RpcTestServer server;
    std::filesystem::path folder;
    OdooShotApplication application;
    std::unique_ptr<kestro_plm_core::odoo_interface::OdooInterfaceConnector> connector;
};

}  // namespace screenshots
