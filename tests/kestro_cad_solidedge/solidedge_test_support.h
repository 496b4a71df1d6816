#pragma once
// The simulated Solid Edge with the frame fixture open, an integration attached to it, and a
// capture of the log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/logging.h"
#include "common/value.h"
#include "tests/support/cad_test_support.h"
#include "tests/support/simulated_cad_test.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "sim/cad/solidedge/solidedge.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"

namespace solidedge_testing {

using common::Value;
using tessarix::CadObject;

using cad_testing::LogLines;

class SolidEdgeTest : public cad_testing::SimulatedCadTest<sim::cad::solidedge::SolidEdge> {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a fixture file in Solid Edge as the user does (it becomes active).
    void open(const std::string& relative);
    // Whether Solid Edge holds the file among its Documents (opened as such).
    bool isOpen(const std::string& relative) const;
    // The property of one of its sets in the saved content of a simulated file.
    Value savedProperty(const std::string& relative, const std::string& set, const std::string& name) const;
    // A structure node reduced to what a reader checks: file (root-relative), RELQTY,
    // EXCLUDE, instance name when present, and the children reduced the same way.
    Value outline(const Value& node) const;

    std::unique_ptr<kestro_cad_solidedge::SolidEdgeIntegration> se_;
};

// The golden file of a test, compared whole; LARKSPAN_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const std::string& name, const Value& actual);

}  // namespace solidedge_testing
