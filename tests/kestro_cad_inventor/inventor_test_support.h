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
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "sim/cad/inventor/inventor.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"

namespace inventor_testing {

using common::Value;
using tessarix::CadObject;

using cad_testing::LogLines;

class InventorTest : public ::testing::Test {
public:
    // The value of a named pair in a list of pairs; "<absent>" when missing.
    static Value pairValue(const Value& pairs, const std::string& name);

protected:
    // The fixture file (under the fixtures' "kestro_cad_inventor" folder) the test starts with.
    virtual std::string fixtureName() const { return "frame.json"; }
    void SetUp() override;
    void TearDown() override;

    // Full path of a fixture file below the simulated disk's root.
    std::string path(const std::string& relative) const;
    // The document Inventor has open for a path; null when none.
    CadObject openDocument(const std::string& relative) const;
    // Full paths of the documents open in Inventor, in order.
    std::vector<std::string> openPaths() const;
    std::string activePath() const;
    // The saved JSON content of a fixture file.
    Value saved(const std::string& relative) const;
    // A value with the simulated disk's root replaced by "<root>", for golden comparisons.
    Value normalized(const Value& value) const;
    // Opens a fixture file in a window of its own, as the user does.
    void openVisible(const std::string& relative);

    std::string root_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped_;
    std::unique_ptr<sim::cad::inventor::Inventor> model_;
    std::unique_ptr<kestro_cad_inventor::InventorIntegration> inv_;
};

// The golden file of a test, compared whole; LARKSPAN_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const std::string& name, const Value& actual);

}  // namespace inventor_testing
