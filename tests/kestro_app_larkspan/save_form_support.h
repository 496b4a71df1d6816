#pragma once
// Shared by the save form's tests: the in-memory ERP with bills of materials kept and every
// write recorded, a window stand-in that records what the actions ask of it and looks rows up
// in that ERP, and a FakeCad assembly loaded into a structure.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_plm_core/engine_support.h"
#include "kestro_plm_core/model_object/structure.h"
#include "sim/cad/model.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/simulated.h"
#include "vuvidevur/backends/fake/backend.h"

namespace kestro_app_larkspan::testing {

// The in-memory ERP with bills of materials: products as the in-memory ERP keeps them, BOMs
// and lines kept here, every write logged in call order.
class BomFake : public vuvidevur::backends::fake::FakeBackend {
public:
    struct Bom {
        std::int64_t product = 0;
        bool active = true;
        std::vector<std::int64_t> lines;
    };
    struct Line {
        std::int64_t bom = 0;
        std::int64_t product = 0;
        common::Value qty;
    };

    vuvidevur::core::ErpRef create_product(const common::Value& values) override;
    void write_product(const vuvidevur::core::ErpRef& ref, const common::Value& values) override;
    vuvidevur::core::ErpRef create_bom(const vuvidevur::core::ErpRef& product, const common::Value& values) override;
    vuvidevur::core::ErpRef create_bom_line(const vuvidevur::core::ErpRef& bom, const common::Value& values) override;
    void delete_bom(const vuvidevur::core::ErpRef& bom) override;
    void archive_bom(const vuvidevur::core::ErpRef& bom) override;
    vuvidevur::core::ErpRef attach_file(const vuvidevur::core::ErpRef& owner, const vuvidevur::core::Path& path,
                                        bool replace = false) override;
    void write_translations(const vuvidevur::core::ErpRef& product, const common::Value& values) override;

    // Seeds a BOM of the product (by code) with lines (child code, quantity); answers its id.
    std::int64_t seedBom(const std::string& code, const std::vector<std::pair<std::string, double>>& lines);
    std::int64_t productId(const std::string& code);
    // The active BOM of a product, 0 when none.
    std::int64_t activeBom(std::int64_t product) const;
    // The codes of the lines of a BOM, in order.
    std::vector<std::string> lineCodes(std::int64_t bom);

    std::map<std::int64_t, Bom> boms;
    std::map<std::int64_t, Line> lines;
    std::vector<std::string> log;
    // Fails every call whose log entry begins with this text, or with one of the others.
    std::string failOn;
    std::vector<std::string> failAlsoOn;
    // create_bom answers an empty id for the product of this code.
    std::string bomWithoutIdFor;

private:
    void maybeFail(const std::string& entry);
    std::int64_t nextId_ = 1;
};

// One thing the actions asked of the window.
class RecordingView : public SaveFormView {
public:
    explicit RecordingView(std::shared_ptr<BomFake> erp) : erp(std::move(erp)) {}
    void beginModelReset() override;
    void endModelReset() override;
    void progressStart(int maximum, const std::string& message, int step) override;
    void progressStep(const std::string& message) override;
    void progressHide() override { events.push_back("hide"); }
    void resizeColumnsToContent() override { events.push_back("resize"); }
    void restoreEditStructure() override { events.push_back("restore"); }
    void showOnlyMissingCodes() override { events.push_back("missing codes"); }
    // Finds each row's product by its code, its BOM and its children's lines in the ERP.
    void fillFromOdoo(const std::vector<RelationModelObject*>& relations) override;
    std::string serverUrl() override { return url; }

    std::shared_ptr<BomFake> erp;
    std::string url;  // the address the form says it is connected to
    std::vector<std::string> events;
    int openResets = 0;
    int lookups = 0;
    std::string failLookup;  // the lookup fails with this text when set
};

// FakeCad with an assembly, the in-memory ERP with BOMs, the structure and the actions.
class SaveFormTest : public kestro_plm_core::testing::EngineTest {
protected:
    using FileModelObject = kestro_plm_core::model_object::FileModelObject;
    using RelationModelObject = kestro_plm_core::model_object::RelationModelObject;
    using Structure = kestro_plm_core::model_object::Structure;

    void SetUp() override;
    void TearDown() override;
    // Starts FakeCad with the fixture and loads the whole structure.
    void open(const common::Value& fixture);
    FileModelObject& node(const std::string& relative);
    RelationModelObject& relation(const std::string& relative, const std::string& configuration = "");
    // The product code of a node's configuration as the form shows it.
    std::string code(const std::string& relative, const std::string& configuration = "");
    // Sets the mapping kept on the ERP (its events and links for the active CAD).
    void setMapping(const common::Value& settings);

    std::shared_ptr<BomFake> erp;
    std::unique_ptr<Structure> structure;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<SaveFormActions> actions;
};

// The save form over a document of a simulated CAD (its integration package and template), its
// files in a folder of the test's own.
class SimCadSaveFormTest : public SaveFormTest {
protected:
    void TearDown() override;
    // Runs `program` (the CAD named `cad`, its integration `package`) on `fixture` and reads the
    // whole structure of its active document, the form's actions over it.
    void openOnCad(const std::string& cad, std::unique_ptr<sim::cad::Model> program, const common::Value& fixture,
                   const tessarix::CadPackage& package);

    kestro_plm_core::testing::TempDir folder_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped_;
    std::unique_ptr<sim::cad::Model> program_;
};

// An assembly "top.fasm" holding "sub.fasm" (itself holding "plate.fprt" and "nut.fprt"),
// "bolt.fprt" in its configurations M6 and M8, and "plate.fprt" again.
common::Value uploadFixture();

}  // namespace kestro_app_larkspan::testing
