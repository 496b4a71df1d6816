// The unattended validation run against the simulated Solid Edge: a generated cell assembly
// saved to the Odoo-protocol test server with its bill of materials and lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kestro_app_larkspan/validation/validation_mode.h"
#include "live_support.h"
#include "sim/cad/solidedge/solidedge.h"

namespace vm = kestro_app_larkspan::validation_mode;
using common::Value;

namespace {

// Each test starts with a simulated Solid Edge already installed as running, loaded from the JSON
// cell fixture and given its own "se" folder under the fixture's root.
class SolidEdgeValidationRun : public live_testing::LiveTest {
protected:
    void SetUp() override {
        LiveTest::SetUp();
        std::filesystem::create_directories(root_ / "se");
        solidedge_ = std::make_unique<sim::cad::solidedge::SolidEdge>(root_ / "se");
        solidedge_->loadFixtureFile(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_app_larkspan/cell_solidedge.json");
        solidedge_->install(runtime_, /*running=*/true);
    }
    void TearDown() override {
        solidedge_.reset();
        LiveTest::TearDown();
    }
    std::unique_ptr<sim::cad::solidedge::SolidEdge> solidedge_;
};

TEST_F(SolidEdgeValidationRun, UploadSavesTheAssemblyItsBomAndLines) {
    // The job has no "mapping" entry, so the code and name checked below must be found without
    // one.
    const Value job{{"key", "larkspan-validation-2026"},
                    {"work_dir", (home->path() / "work").string()},
                    {"cad", "solidedge"},
                    {"odoo", {{"host", "127.0.0.1"}, {"port", server().port()}, {"database", "plm"}, {"user", "admin"},
                              {"password", "admin"}, {"login_type", "jsonrpc"}}},
                    {"result", (home->path() / "result.json").string()}};
    const int code = vm::run(kestro_app_larkspan::larkspanClass(), job);
    std::ifstream in(home->path() / "result.json");
    // Parsed before the exit code is asserted, so a failed run prints its whole result.
    const Value r = Value::parse(in);
    ASSERT_EQ(code, 0) << r.dump(1);
    // One row for the assembly plus one for each of its two distinct children; the pin's second
    // occurrence adds none.
    ASSERT_EQ(r["rows"].size(), 3u) << r.dump(1);
    const Value& root = r["rows"][0];
    EXPECT_EQ(root["code"], "SECELL-100");
    EXPECT_EQ(root["name"], "Solid Edge cell");
    ASSERT_EQ(root["children"].size(), 2u) << "the pin's two occurrences are one line";
    const Value boms = server().records("mrp.bom");
    // Only the assembly gets a bill. The fatal size check also guards the index into boms below.
    ASSERT_EQ(boms.size(), 1u) << boms.dump();
    EXPECT_EQ(boms[0]["product_id"], root["product_id"]);
    const Value lines = server().records("mrp.bom.line");
    ASSERT_EQ(lines.size(), 2u) << lines.dump();
    // This relies on record order: the pin's line must come first, its two occurrences summed to
    // quantity 2.
    EXPECT_EQ(lines[0]["product_qty"], 2) << "the pin is used twice";
    EXPECT_EQ(lines[0]["bom_id"], root["bom_id"]);
}

}  // namespace
