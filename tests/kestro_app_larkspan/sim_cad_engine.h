// The engine driven against one simulated CAD, by the CAD's own integration package and
// template, and the in-memory ERP: what the engine's suites cannot reach with their fake CAD.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kestro_app_larkspan/application/cad_templates.h"
#include "kestro_cad_inventor/package.h"
#include "kestro_cad_solidedge/package.h"
#include "kestro_cad_solidworks/package.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/engine_support.h"
#include "sim/cad/inventor/inventor.h"
#include "sim/cad/model.h"
#include "sim/cad/solidedge/solidedge.h"
#include "sim/cad/solidworks/solidworks.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"
#include "tessarix/utils.h"

namespace kestro_app_larkspan::testing {

class SimCadEngineTest : public kestro_plm_core::testing::EngineTest {
protected:
    // Runs the CAD named ("inventor", "solidedge", "solidworks") on `fixture`, its work space the
    // user's, and the engine on it: called from SetUp after EngineTest::SetUp (and the ERP chosen).
    void startCad(const std::string& name, const common::Value& fixture) {
        namespace cad = kestro_plm_core::cad;
        tessarix::utils::setDispatchWait(std::chrono::milliseconds(0));
        auto& global = cad::GLOBAL_CONFIGURATION();
        connector->loginFromStorage();
        global.setPwsBasePath(configuration->pws());
        folder_ = global.setPwsForSession(std::string("memory"), fake->user());
        runtime_ = std::make_shared<tessarix::com::SimulatedRuntime>();
        scoped_ = std::make_unique<tessarix::com::ScopedRuntime>(runtime_);
        if (name == "inventor")
            model_ = std::make_unique<sim::cad::inventor::Inventor>(folder_);
        else if (name == "solidedge")
            model_ = std::make_unique<sim::cad::solidedge::SolidEdge>(folder_);
        else
            model_ = std::make_unique<sim::cad::solidworks::SolidWorks>(folder_);
        model_->loadFixture(fixture);
        model_->install(runtime_, /*running=*/true);
        tessarix::cadUtils::clearRegistry();
        tessarix::cadUtils::load({{"inventor", kestro_cad_inventor::package()},
                                  {"solidedge", kestro_cad_solidedge::package()},
                                  {"solidworks", kestro_cad_solidworks::package()}});
        app = std::make_unique<kestro_plm_core::testing::EngineApp>();
        app->connector = connector;
        app->init();
        global.set_user_data_dir(configuration->temp().str());
        app->setIntegration(name, nullptr, nullptr, common::Value::object(), connector);
        global.setCadExtention(kestro_app_larkspan::TEMPLATE_AVAILABLE_EXTENTION().at(name), name);
        global.setPwsBasePath(configuration->pws());
        ASSERT_EQ(global.setPwsForSession(std::string("memory"), fake->user()), folder_);
        prompts->shown.clear();
    }
    void TearDown() override {
        namespace cad = kestro_plm_core::cad;
        cad::GLOBAL_CONFIGURATION().setCadExtention(std::make_shared<cad::MonkeyObject>(), "fakecadplm");
        tessarix::cadUtils::clearRegistry();
        model_.reset();
        scoped_.reset();
        EngineTest::TearDown();
    }
    std::string inPws(const std::string& file) const { return (std::filesystem::path(folder_) / file).string(); }
    kestro_plm_core::cad::CadAdapter& adapter() { return *app->_cadIntegration->_extentionObject; }
    // Whether the CAD holds the document of a file open with changes not saved, as the CAD itself
    // keeps it (not as the integration tells it).
    bool heldUnsaved(const std::string& path) {
        const auto doc = model_->store().find(path);
        return doc && doc->dirty;
    }
    // The ERP's document record of a file, null when none.
    const common::Value* erpDocumentOf(const std::string& file) const {
        for (const auto& [key, record] : fake->documents())
            if (record.value(vuvidevur::core::Field::DOCUMENT_FILE_NAME, std::string()) == file) return &record;
        return nullptr;
    }
    // The product codes of the lines of the ERP's bill of a product.
    std::vector<std::string> billOf(const std::string& code) const {
        const auto found = fake->find_products(code);
        if (found.empty()) return {};
        std::vector<std::string> out;
        for (const auto& line :
             fake->product_record(found.back().key().get<std::int64_t>())->value("bom", common::Value::array()))
            out.push_back(fake->product_record(line[0].get<std::int64_t>())->value("product_code", std::string()));
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string folder_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped_;
    std::unique_ptr<sim::cad::Model> model_;
};

}  // namespace kestro_app_larkspan::testing
