// The unattended validation run against the Odoo-protocol test server and the simulated
// SolidWorks: the generated assembly's products, its bill of materials and lines are saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <map>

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
        solidworks_->loadFixtureFile(swFixtureFile());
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
    virtual std::string swFixture() const { return "sw_cell.json"; }
    // The fixture's file: the shipped one of swFixture() unless a test makes its own.
    virtual std::string swFixtureFile() { return std::string(LARKSPAN_FIXTURES_DIR) + "/kestro_app_larkspan/" + swFixture(); }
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

namespace {

// The assembly keeps some of its components in folders of its FeatureManager tree, and so does
// its sub-assembly.
class SolidWorksFolderRun : public SolidWorksValidationRun {
protected:
    std::string swFixture() const override { return "sw_folder.json"; }
    // The product code of a product variant's id.
    std::string codeOf(const Value& productId) {
        const Value id = productId.is_array() ? productId[0] : productId;
        for (const auto& product : server().records("product.product"))
            if (product["id"] == id) return product["default_code"].get<std::string>();
        return "?";
    }
};

}  // namespace

// A folder of the tree gathers components for the designer; it is no product. The bill of the
// assembly holds what the folder holds, once per product with the quantities summed, and never
// the assembly itself; the sub-assembly's folder is read the same way.
TEST_F(SolidWorksFolderRun, AFolderOfTheTreeGivesItsComponentsToTheAssemblysBill) {
    const int code = vm::run(kestro_app_larkspan::larkspanClass(), job());
    const Value r = result();
    ASSERT_EQ(code, 0) << r.dump(1);
    EXPECT_EQ(r["errors"], Value::array());
    std::map<std::string, std::map<std::string, Value>> bills;
    std::map<Value, std::string> bomOf;
    for (const auto& bom : server().records("mrp.bom")) {
        const Value tmpl = bom["product_tmpl_id"].is_array() ? bom["product_tmpl_id"][0] : bom["product_tmpl_id"];
        std::string owner = "?";
        for (const auto& product : server().records("product.product")) {
            const Value t = product["product_tmpl_id"].is_array() ? product["product_tmpl_id"][0] : product["product_tmpl_id"];
            if (t == tmpl) owner = product["default_code"].get<std::string>();
        }
        bomOf[bom["id"]] = owner;
        bills[owner];
    }
    for (const auto& line : server().records("mrp.bom.line")) {
        const Value bomId = line["bom_id"].is_array() ? line["bom_id"][0] : line["bom_id"];
        auto& bill = bills[bomOf[bomId]];
        const std::string child = codeOf(line["product_id"]);
        EXPECT_EQ(bill.count(child), 0u) << child << " is one line of " << bomOf[bomId];
        bill[child] = line["product_qty"];
    }
    EXPECT_EQ(bills, (std::map<std::string, std::map<std::string, Value>>{
                         {"SWFOLD-100", {{"SWFOLD-BRACKET", 1}, {"SWFOLD-WASHER", 2}, {"SWFOLD-SCREW", 1}, {"SWFOLD-SUB", 1}}},
                         {"SWFOLD-SUB", {{"SWFOLD-PIN", 2}}}}));
}

namespace {

// The main job's generated SolidWorks assembly (scripts/validation/assembly.py), saved by a job
// that links nothing, as from an empty profile with no mapping set up.
class GeneratedSolidWorksRun : public SolidWorksValidationRun {
protected:
    std::string swFixtureFile() override {
        const fs::path fixture = home->path() / "sw_generated.json";
        const std::string command = "/usr/bin/python3 " + std::string(LARKSPAN_SOURCE_DIR) +
                                    "/scripts/validation/assembly.py 12 3 solidworks > " + fixture.string();
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
        return fixture.string();
    }
};

}  // namespace

// SolidWorks' default mapping reads the custom properties "default_code" and "product_name",
// from a configuration's own properties as from the file's: every part arrives with its code
// and name, and no code is taken from a file name.
TEST_F(GeneratedSolidWorksRun, TheGeneratedAssemblyIsSavedWithNoMappingSetUp) {
    Value unmapped = job();
    unmapped.erase("mapping");
    const int code = vm::run(kestro_app_larkspan::larkspanClass(), unmapped);
    const Value r = result();
    ASSERT_EQ(code, 0) << r.dump(1);
    EXPECT_EQ(r["errors"], Value::array());
    std::map<std::string, std::string> products;
    for (const auto& product : server().records("product.product"))
        products[product.value("default_code", Value("")).get<std::string>()] = product.value("name", Value("")).get<std::string>();
    EXPECT_EQ(products["TOP-12"], "Generated assembly");
    for (int p = 0; p < 10; ++p) {
        char number[16];
        std::snprintf(number, sizeof number, "PART-%03d", p);
        EXPECT_EQ(products[number], "Part " + std::to_string(p)) << number;
    }
    for (const char* guessed : {"top", "part0"}) EXPECT_EQ(products.count(guessed), 0u) << guessed;
}

