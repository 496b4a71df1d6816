// Update CAD on each simulated CAD, the company's mapping linking a text property of the file to
// the product's barcode: a product Odoo holds no barcode for (Odoo answers the empty field as
// false) leaves the property empty in the saved file, and the file read again gives Odoo an empty
// barcode, never the text "False".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "kestro_app_larkspan/application/cad_templates.h"
#include "kestro_cad_inventor/package.h"
#include "kestro_cad_solidedge/package.h"
#include "kestro_cad_solidworks/package.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "save_form_support.h"
#include "sim/cad/inventor/inventor.h"
#include "sim/cad/solidedge/solidedge.h"
#include "sim/cad/solidworks/solidworks.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/simulated.h"

namespace {

using common::Value;
namespace cad = kestro_plm_core::cad;
using kestro_app_larkspan::SaveFormActions;
using kestro_app_larkspan::UploadCalls;
using kestro_app_larkspan::testing::RecordingView;
using kestro_plm_core::model_object::Structure;

// One CAD: its part (active, its code in the properties the template and the engine's product
// key read it from, "OLD-BC" in the property the company links to the barcode), the link's
// property and the program.
struct CadCase {
    std::string cad;
    std::string file;
    std::string code;
    std::string linked;
    std::function<Value()> fixture;
    std::function<std::unique_ptr<sim::cad::Model>(const std::filesystem::path&)> program;
    std::function<tessarix::CadPackage()> package;
};

std::vector<CadCase> cadCases() {
    return {
        {"inventor", "bracket.ipt", "BR-1", "Keywords",
         [] {
             return Value::parse(R"({"documents": [{"path": "bracket.ipt", "open": true, "active": true,
                 "propertySets": {"Design Tracking Properties": {"Part Number": "BR-1", "Stock Number": "Bracket"},
                                  "Inventor Summary Information": {"Revision Number": "0", "Keywords": "OLD-BC"},
                                  "Inventor User Defined Properties": {"odoo_product_code": "BR-1"}}}]})");
         },
         [](const std::filesystem::path& root) { return std::make_unique<sim::cad::inventor::Inventor>(root); },
         [] { return kestro_cad_inventor::package(); }},
        {"solidedge", "bracket.par", "SEBR-1", "Keywords",
         [] {
             return Value::parse(R"({"documents": [{"path": "bracket.par", "open": true, "active": true,
                 "propertySets": {"SummaryInformation": {"Subject": "SEBR-1", "Title": "Bracket",
                                                         "Keywords": "OLD-BC"},
                                  "Custom": {"odoo_product_code": "SEBR-1"}}}]})");
         },
         [](const std::filesystem::path& root) { return std::make_unique<sim::cad::solidedge::SolidEdge>(root); },
         [] { return kestro_cad_solidedge::package(); }},
        {"solidworks", "bracket.SLDPRT", "SWBR-1", "Barcode",
         [] {
             return Value::parse(R"({"documents": [{"path": "bracket.SLDPRT", "open": true, "active": true,
                 "propertySets": {"Custom": {"default_code": "SWBR-1", "product_name": "Bracket",
                                             "Barcode": "OLD-BC", "odoo_product_code": "SWBR-1"}},
                 "configurations": [{"name": "Default"}], "activeConfiguration": "Default"}]})");
         },
         [](const std::filesystem::path& root) { return std::make_unique<sim::cad::solidworks::SolidWorks>(root); },
         [] { return kestro_cad_solidworks::package(); }},
    };
}

// The value of a property as the saved file gives it: a configuration's own (SolidWorks writes a
// product's properties into its configuration), else the file's.
Value savedProperty(const Value& file, const std::string& name) {
    std::vector<const Value*> holders;
    if (file.contains("configurations") && file["configurations"].is_array())
        for (const auto& configuration : file["configurations"]) holders.push_back(&configuration);
    holders.push_back(&file);
    for (const Value* holder : holders) {
        if (!holder->contains("propertySets") || !(*holder)["propertySets"].is_object()) continue;
        for (const auto& [set, properties] : (*holder)["propertySets"].items())
            if (properties.is_object() && properties.contains(name)) return properties[name];
    }
    return "(no such property)";
}

class EmptyFieldsIntoTheCad : public kestro_app_larkspan::testing::SimCadSaveFormTest,
                              public ::testing::WithParamInterface<CadCase> {
protected:
    void openInTheCad() {
        const CadCase& c = GetParam();
        openOnCad(c.cad, c.program(folder_.path()), c.fixture(), c.package());
    }
    std::string part() const { return (folder_.path() / GetParam().file).string(); }
    Value saved(const std::string& name) const {
        std::ifstream in(part());
        return savedProperty(Value::parse(in), name);
    }
};

}  // namespace

TEST_P(EmptyFieldsIntoTheCad, AProductWithoutABarcodeLeavesTheLinkedPropertyEmpty) {
    const CadCase& c = GetParam();
    setMapping(Value{{"mapping",
                      {{c.cad, Value::array({{{"cad", c.linked}, {"erp_field", "barcode"}, {"erp_type", "char"}}})}}}});
    openInTheCad();
    ASSERT_EQ(saved(c.linked), "OLD-BC");
    erp->create_product(Value{{"product_code", c.code}, {"default_code", c.code}, {"name", "Bracket"}, {"barcode", false}});

    EXPECT_TRUE(actions->updateCadFromErp().empty());
    EXPECT_EQ(saved(c.linked), "");

    Structure again(std::make_shared<cad::CadAdapter>(c.cad), connector);
    again.load("all");
    const Value reread = (**again._innerObjects.find(part())).getOdooProductProps();
    EXPECT_EQ(reread.value("barcode", Value()), "");
    EXPECT_EQ(reread.value("default_code", Value()), c.code) << "the code stays the file's";

    // A barcode given in Odoo reaches the file as it is.
    erp->write_product(erp->ref(vuvidevur::core::Kind::PRODUCT, erp->productId(c.code)), Value{{"barcode", "BC-7"}});
    EXPECT_TRUE(actions->updateCadFromErp().empty());
    EXPECT_EQ(saved(c.linked), "BC-7");
}

INSTANTIATE_TEST_SUITE_P(Cads, EmptyFieldsIntoTheCad, ::testing::ValuesIn(cadCases()),
                         [](const auto& info) { return info.param.cad; });
