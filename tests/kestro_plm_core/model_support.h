#pragma once
// Shared by the document and structure model tests: the process-wide configuration bound to a
// test application for the time of a test, FakeCad running with two integrations (one without
// and one with the optional operations), and an adapter that answers a scripted structure.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "sim/cad/fakecad/fakecad.h"
#include "support.h"
#include "tessarix/com/simulated.h"

namespace kestro_plm_core::testing {

// Binds GLOBAL_CONFIGURATION to a test application with a temporary user data folder and work
// space; restores the options the tests change.
class GlobalConfiguration {
public:
    GlobalConfiguration();
    ~GlobalConfiguration();
    std::string pws() const;
    const TempDir& temp() const { return temp_; }

private:
    TempDir temp_;
};

// FakeCad started from a fixture in a folder of its own, its integrations registered:
// "fakecad" (no optional operation), "fakecadplm" (saves by path, answers open states,
// repoints references, reads each occurrence's own configuration and the parts a part is
// derived from) and "fakecadnorepoint" (the same, but cannot repoint references).
class FakecadScope {
public:
    explicit FakecadScope(const common::Value& fixture);
    ~FakecadScope();
    std::string path(const std::string& relative) const;
    sim::cad::fakecad::FakeCad& model() { return *model_; }
    const std::filesystem::path& root() const { return dir_.path(); }

private:
    TempDir dir_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped_;
    std::unique_ptr<sim::cad::fakecad::FakeCad> model_;
};

// An adapter of its own whose structure read answers a scripted structure node, which offers
// the optional operations named and records the calls made of it.
class ScriptedAdapter : public cad::CadAdapter {
public:
    explicit ScriptedAdapter(common::Value structure, std::set<std::string> offered = {});
    bool offers(const std::string& name) const override;
    common::Value getCadStructure(const std::string& level, const common::Value&, bool, bool summarize, const common::Value& phantom,
                                  std::shared_ptr<kestrova::progress::ProgressReporter>) override;
    common::Value activeFileName() override { return active; }
    common::Value setAllPropertyFromFile(const std::string& fileName, const common::Value& comp_props,
                                         const common::Value& doc_props, const std::string& configuration) override;
    common::Value save() override;
    bool isOpened(const std::string&) override { return true; }
    common::Value setActiveDocument(const std::string& filePath) override;
    std::vector<std::string> drawingExtensions() override { return {".fdrw"}; }
    bool is2D() override { return false; }

    common::Value structure;
    common::Value active = "";
    std::set<std::string> offered;
    std::vector<common::Value> calls;
    // The phantom setting the last structure read was given.
    common::Value phantomAsked;
    common::Value openStatesAnswer = common::Value::object();
    // When set, openStates fails with this text instead of answering.
    std::optional<std::string> openStatesFailure;

protected:
    common::Value _optional_openStates(const std::vector<std::string>& filePaths) override;
    common::Value _optional_setAllPropertyValueOnTarget(const std::string& target, const common::Value& comp_props,
                                                        const common::Value& doc_props,
                                                        const std::string& configuration) override;
    common::Value _optional_saveFileAs(const std::string& oldFilePath, const std::string& newFilePath,
                                       const common::Value& references) override;
};

// A props tuple: configuration properties, file properties (INTEGRATION_FILE_TYPE added when
// missing), active configuration, configurations, path, unique CAD id, local flag.
common::Value propsTuple(const common::Value& configurationProps, common::Value fileProps,
                         const std::string& active, const common::Value& configurations, const std::string& path,
                         const std::string& cadId = "", bool local = false, const std::string& kind = "3DP");

// The text of a fixture file under tests/fixtures/kestro_plm_core.
std::string fixtureText(const std::string& name);
std::filesystem::path fixturePath(const std::string& name);
// The value with every text beginning with `root` given "<root>" in place of it.
common::Value withRoot(const common::Value& value, const std::string& root);

}  // namespace kestro_plm_core::testing
