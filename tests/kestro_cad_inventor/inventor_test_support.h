#pragma once
// The simulated Inventor with the frame fixture open, an integration attached to it, and a
// capture of the log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "common/value.h"
#include "tests/support/cad_test_support.h"
#include "tests/support/simulated_cad_test.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "sim/cad/inventor/inventor.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"

namespace inventor_testing {

using common::Value;
using tessarix::CadObject;

using cad_testing::LogLines;

class InventorTest : public cad_testing::SimulatedCadTest<sim::cad::inventor::Inventor> {
protected:
    // The fixture file (under the fixtures' "kestro_cad_inventor" folder) the test starts with.
    virtual std::string fixtureName() const { return "frame.json"; }
    void SetUp() override;
    void TearDown() override;

    // The document Inventor has open for a path; null when none.
    CadObject openDocument(const std::string& relative) const;
    // Opens a fixture file in a window of its own, as the user does.
    void openVisible(const std::string& relative);

    std::unique_ptr<kestro_cad_inventor::InventorIntegration> inv_;
};

// The golden file of a test, compared whole; LARKSPAN_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const std::string& name, const Value& actual);

}  // namespace inventor_testing
