// Every test and suite of this program leaves the process as it found it: the ERP backends
// registered and the requirements they were checked against, the CAD integrations registered,
// the layers of the process-wide configuration, the save form's memory of the event functions and
// the root logger's level and handlers are taken down at each suite's and each test's start and put back at its end.
// The application's packages, the in-memory ERP's "odoo" fields and the CAD layer a run
// activates are process-wide: a suite that left them would hide the faults of the suites after
// it, which pass alone (as CTest runs each case) and fail after it in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/support.h"
#include "tessarix/cad_utils.h"
#include "vuvidevur/core/registry.h"

namespace {

namespace cad = kestro_plm_core::cad;
namespace cadUtils = tessarix::cadUtils;

class ProcessState : public ::testing::EmptyTestEventListener {
    struct Taken {
        vuvidevur::core::Registry registry;
        std::map<std::string, cadUtils::RegistryEntry> supported;
        std::map<std::string, tessarix::CadPackage> packages;
        std::map<std::string, std::exception_ptr> importErrors;
        std::map<std::string, std::vector<std::string>> validationFailures;
        cad::ApplicationInfo* application = nullptr;
        std::shared_ptr<cad::TemplateLayer> cadLayer;
        std::string activeCad;
        std::shared_ptr<cad::CustomerLayer> custom;
        std::shared_ptr<const cad::ServerMapping> mapping;
        kestro_app_larkspan::EventDigestMemory eventDigests;
        int rootLevel = 0;
        std::vector<std::shared_ptr<common::logging::Handler>> rootHandlers;
    };

    void OnTestSuiteStart(const ::testing::TestSuite&) override { take(); }
    void OnTestStart(const ::testing::TestInfo&) override { take(); }
    void OnTestEnd(const ::testing::TestInfo&) override { putBack(); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { putBack(); }

private:
    void take() {
        auto& configuration = cad::GLOBAL_CONFIGURATION();
        // The configuration is laid for an application: before the first suite binds one, the
        // plain one the suites bind back at their end, on the in-memory ERP.
        static kestro_plm_core::testing::TestApplication plain("Larkspan", "fake");
        if (!configuration.application()) configuration.setApplication(&plain);
        taken_.push_back(Taken{vuvidevur::core::REGISTRY(), cadUtils::SUPPORTED_CAD(), cadUtils::CAD_PACKAGES(),
                               cadUtils::IMPORT_ERRORS(), cadUtils::VALIDATION_FAILURES(), configuration.application(),
                               configuration._PlmCadTCustom(), configuration.activeCadName, configuration._configTCustom(),
                               configuration.server_mapping(), kestro_app_larkspan::eventDigestMemory(),
                               common::logging::root().level(), common::logging::root().handlers()});
    }

    void putBack() {
        if (taken_.empty()) return;
        const Taken was = std::move(taken_.back());
        taken_.pop_back();
        // The layers first: laying them reads the field names of the application's ERP, which
        // the registry the test leaves holds.
        auto& configuration = cad::GLOBAL_CONFIGURATION();
        if (configuration.application() != was.application) configuration.setApplication(was.application);
        if (configuration._PlmCadTCustom() != was.cadLayer || configuration.activeCadName != was.activeCad)
            configuration.setCadExtention(was.cadLayer, was.activeCad);
        configuration.activeCadName = was.activeCad;
        if (configuration._configTCustom() != was.custom) configuration.setCustom(was.custom);
        if (configuration.server_mapping() != was.mapping) configuration.setServerMapping(was.mapping);
        vuvidevur::core::REGISTRY() = was.registry;
        cadUtils::SUPPORTED_CAD() = was.supported;
        cadUtils::CAD_PACKAGES() = was.packages;
        cadUtils::IMPORT_ERRORS() = was.importErrors;
        cadUtils::VALIDATION_FAILURES() = was.validationFailures;
        kestro_app_larkspan::eventDigestMemory() = was.eventDigests;
        auto& root = common::logging::root();
        root.setLevel(was.rootLevel);
        for (const auto& handler : root.handlers())
            if (std::find(was.rootHandlers.begin(), was.rootHandlers.end(), handler) == was.rootHandlers.end())
                root.removeHandler(handler);
        const auto now = root.handlers();
        for (const auto& handler : was.rootHandlers)
            if (std::find(now.begin(), now.end(), handler) == now.end()) root.addHandler(handler);
    }

    std::vector<Taken> taken_;
};

[[maybe_unused]] const bool kProcessState = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessState);
    return true;
}();

}  // namespace
