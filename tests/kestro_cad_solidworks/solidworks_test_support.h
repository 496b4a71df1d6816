#pragma once
// The simulated SolidWorks with the welded-frame fixture open, an integration attached to it,
// and a capture of the log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "common/value.h"
#include "tests/support/cad_test_support.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "sim/cad/solidworks/solidworks.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"

namespace solidworks_testing {

using common::Value;
using tessarix::CadObject;

using cad_testing::LogLines;

class SolidWorksTest : public ::testing::Test {
public:
    // The value of a named pair in a list of pairs; "<absent>" when missing.
    static Value pairValue(const Value& pairs, const std::string& name);

protected:
    virtual std::string fixtureName() const { return "weldframe.json"; }
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    // The document SolidWorks has open for a path; null when none.
    CadObject openDocument(const std::string& relative) const;
    std::vector<std::string> openPaths() const;
    std::string activePath() const;
    // The saved JSON content of a file below the root.
    Value saved(const std::string& relative) const;
    // A value with the root replaced by "<root>", for golden comparisons.
    Value normalized(const Value& value) const;
    // Opens a file in a window of its own and makes it active, as the user does.
    void openVisible(const std::string& relative);

    std::string root_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped_;
    std::unique_ptr<sim::cad::solidworks::SolidWorks> model_;
    std::unique_ptr<kestro_cad_solidworks::SolidWorksIntegration> sw_;
};

// The golden file of a test, compared whole; LARKSPAN_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const std::string& name, const Value& actual);

}  // namespace solidworks_testing
