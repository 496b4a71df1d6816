#pragma once
// Shared by the save tree's tests: the application's twelve default columns, a structure
// loaded from a FakeCad fixture, and an in-memory ERP that answers the product, bill and line
// searches of the batch lookup (recording each request).
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/structure.h"
#include "model_support.h"
#include "vuvidevur/backends/fake/backend.h"

namespace kestro_plm_core::testing {

QApplication& saveTreeApp();

// The save form's default columns ("Icon", "Ex.P", ... "File Path").
common::Value defaultSaveHeader();

// Products ("product.product"), bills ("mrp.bom") and lines ("mrp.bom.line") held as rows;
// the three searches of the batch lookup read them with a domain ("|", "&", "=", "in").
class LookupBackend : public vuvidevur::backends::fake::FakeBackend {
public:
    common::Value call(const std::string& operation, const common::Value& args = common::Value::array(),
                       const common::Value& kwargs = common::Value::object()) override;
    // Rows matching a domain, in store order.
    static std::vector<const common::Value*> matching(const std::vector<common::Value>& rows, const common::Value& domain);

    std::vector<common::Value> products, boms, lines;
    std::vector<std::pair<std::string, common::Value>> requests;
    std::string failOn;  // the call that fails with a server error
};

class LookupConnector : public model_object::ErpConnector {
public:
    explicit LookupConnector(std::shared_ptr<LookupBackend> backend) : backend_(std::move(backend)) {}
    std::shared_ptr<vuvidevur::core::ErpBackend> backend() override { return backend_; }
    std::pair<common::Value, common::Value> getPropsFromOdoo(const common::Value& documentId,
                                                             const common::Value& productId) override;
    std::shared_ptr<LookupBackend> lookup() const { return backend_; }

private:
    std::shared_ptr<LookupBackend> backend_;
};

// A structure read from a FakeCad fixture under the test configuration.
class SaveTreeScene {
public:
    explicit SaveTreeScene(const std::string& fixture = "save_tree.json");
    ~SaveTreeScene();
    model_object::FileModelObject& node(const std::string& relative);
    model_object::RelationModelObject& root() { return *structure->_root_relation; }
    // The child at those positions, from the root.
    model_object::RelationModelObject& at(std::initializer_list<int> rows);
    std::string path(const std::string& relative) const { return cad->path(relative); }

    GlobalConfiguration configuration;
    std::shared_ptr<LookupBackend> backend = std::make_shared<LookupBackend>();
    std::shared_ptr<LookupConnector> connector = std::make_shared<LookupConnector>(backend);
    std::unique_ptr<FakecadScope> cad;
    std::shared_ptr<cad::CadAdapter> adapter;
    std::unique_ptr<model_object::Structure> structure;
};

}  // namespace kestro_plm_core::testing
