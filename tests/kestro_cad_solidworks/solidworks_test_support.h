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
#include "tests/support/simulated_cad_test.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "sim/cad/solidworks/solidworks.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"

namespace solidworks_testing {

using common::Value;
using tessarix::CadObject;

using cad_testing::LogLines;

class SolidWorksTest : public cad_testing::SimulatedCadTest<sim::cad::solidworks::SolidWorks> {
protected:
    virtual std::string fixtureName() const { return "weldframe.json"; }
    void SetUp() override;
    void TearDown() override;

    // The document SolidWorks has open for a path; null when none.
    CadObject openDocument(const std::string& relative) const;
    // Opens a file in a window of its own and makes it active, as the user does.
    void openVisible(const std::string& relative);

    std::unique_ptr<kestro_cad_solidworks::SolidWorksIntegration> sw_;
};

// The golden file of a test, compared whole; LARKSPAN_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const std::string& name, const Value& actual);

}  // namespace solidworks_testing
