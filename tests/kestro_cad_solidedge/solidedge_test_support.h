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
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "sim/cad/solidedge/solidedge.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"

namespace solidedge_testing {

using common::Value;
using tessarix::CadObject;

using cad_testing::LogLines;

class SolidEdgeTest : public ::testing::Test {
public:
    // The value of a named pair in a list of pairs; "<absent>" when missing.
    static Value pairValue(const Value& pairs, const std::string& name);

protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& relative) const;
    // Opens a fixture file in Solid Edge as the user does (it becomes active).
    void open(const std::string& relative);
    std::string activePath() const;
    std::vector<std::string> openPaths() const;
    // Whether Solid Edge holds the file among its Documents (opened as such).
    bool isOpen(const std::string& relative) const;
    // The saved content of a simulated file, and the property of one of its sets there.
    Value saved(const std::string& relative) const;
    Value savedProperty(const std::string& relative, const std::string& set, const std::string& name) const;
    // A structure node reduced to what a reader checks: file (root-relative), RELQTY,
    // EXCLUDE, instance name when present, and the children reduced the same way.
    Value outline(const Value& node) const;
    Value normalized(const Value& value) const;

    std::string root_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
    std::unique_ptr<tessarix::com::ScopedRuntime> scoped_;
    std::unique_ptr<sim::cad::solidedge::SolidEdge> model_;
    std::unique_ptr<kestro_cad_solidedge::SolidEdgeIntegration> se_;
};

// The golden file of a test, compared whole; LARKSPAN_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const std::string& name, const Value& actual);

}  // namespace solidedge_testing
