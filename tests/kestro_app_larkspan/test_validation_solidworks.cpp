// The unattended validation run against the Odoo-protocol test server and the simulated
// SolidWorks: the generated assembly's products, its bill of materials and lines are saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kestro_app_larkspan/validation/validation_mode.h"
#include "live_support.h"
#include "sim/cad/solidworks/solidworks.h"

namespace vm = kestro_app_larkspan::validation_mode;
namespace fs = std::filesystem;
using common::Value;

namespace {

class SolidWorksValidationRun : public live_testing::LiveTest {
protected:
    void SetUp() override {
        LiveTest::SetUp();
        swRoot_ = home->path() / "sw";
        fs::create_directories(swRoot_);
        solidworks_ = std::make_unique<sim::cad::solidworks::SolidWorks>(swRoot_);
        solidworks_->loadFixtureFile(std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_app_larkspan/sw_cell.json");
        solidworks_->install(runtime_, /*running=*/true);
    }
    void TearDown() override {
        LiveTest::TearDown();
        solidworks_.reset();
    }
    Value job() {
        return Value{{"key", "larkspan-validation-2026"},
                     {"work_dir", (home->path() / "work").string()},
                     {"cad", "solidworks"},
                     {"odoo", {{"host", "127.0.0.1"}, {"port", server().port()}, {"database", "plm"}, {"user", "admin"},
                               {"password", "admin"}, {"login_type", "jsonrpc"}}},
                     {"result", (home->path() / "result.json").string()},
                     {"mapping", Value::parse(R"([["PartNumber", "default_code"], ["Description", "name"]])")}};
    }
    Value result() {
        std::ifstream in(home->path() / "result.json");
        return Value::parse(in);
    }

    fs::path swRoot_;
    std::unique_ptr<sim::cad::solidworks::SolidWorks> solidworks_;
};

}  // namespace

TEST_F(SolidWorksValidationRun, GeneratedAssemblyIsSavedWithItsBillOfMaterials) {
    const int code = vm::run(kestro_app_larkspan::larkspanClass(), job());
    const Value r = result();
    ASSERT_EQ(code, 0) << r.dump(1);
    EXPECT_EQ(r["errors"], Value::array());
    const Value& root = r["rows"][0];
    EXPECT_EQ(root["code"], "SWCELL-100");
    EXPECT_EQ(root["name"], "SolidWorks cell");
    EXPECT_EQ(root["configuration"], "Default");
    EXPECT_EQ(root["has_2d"], true) << "the assembly's drawing is printed beside it";
    const Value boms = server().records("mrp.bom");
    ASSERT_EQ(boms.size(), 1u) << boms.dump();
    EXPECT_EQ(boms[0]["product_id"], root["product_id"]);
    const Value lines = server().records("mrp.bom.line");
    // The bracket twice and the plate once; the bracket excluded from the BOM is no line.
    ASSERT_EQ(lines.size(), 2u) << lines.dump();
    EXPECT_EQ(lines[0]["product_qty"], 2);
    EXPECT_EQ(lines[1]["product_qty"], 1);
    for (const auto& line : lines) EXPECT_EQ(line["bom_id"], boms[0]["id"]);
}
