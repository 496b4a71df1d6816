// Update from Odoo and Update CAD on the simulated Inventor, with the company's links laid over
// Inventor's template: Inventor reports a property under the name its window shows and under its
// prefixed name, the template reads the one and the Mapping links the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/pycompat.h"
#include "kestro_app_larkspan/application/cad_templates.h"
#include "kestro_cad_inventor/package.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "save_form_support.h"
#include "sim/cad/inventor/inventor.h"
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

constexpr char DESIGN_TRACKING_SET[] = "PropertiesForDesignTrackingPropertiesEnum.";

// One part open in Inventor, its code in the property the in-memory ERP keys products by.
Value bracketFixture() {
    return Value::parse(R"({"documents": [{"path": "bracket.ipt", "open": true, "active": true,
        "propertySets": {"Design Tracking Properties": {"Part Number": "BR-1", "Stock Number": "Bracket",
                                                        "Description": "Bent plate"},
                         "Inventor Summary Information": {"Revision Number": "2"},
                         "Inventor User Defined Properties": {"odoo_product_code": "BR-1"}}}]})");
}

// The parameter: the links name the properties by their prefixed names (as Inventor's Mapping
// lists them), else by the names Inventor shows.
class InventorUpdateCad : public kestro_app_larkspan::testing::SimCadSaveFormTest,
                          public ::testing::WithParamInterface<bool> {
protected:
    // The link's name of a Design Tracking property.
    static std::string linked(const char* shown, const char* member) {
        return GetParam() ? std::string(DESIGN_TRACKING_SET) + member : std::string(shown);
    }

    // Inventor running the part, its template the CAD layer, the structure read and the form's actions.
    void openOnInventor() {
        openOnCad("inventor", std::make_unique<sim::cad::inventor::Inventor>(folder_.path()), bracketFixture(),
                  kestro_cad_inventor::package());
    }
    std::string bracket() const { return (folder_.path() / "bracket.ipt").string(); }
    // A Design Tracking property of the part as its saved file holds it.
    Value savedTracking(const std::string& name) const {
        std::ifstream in(bracket());
        const Value file = Value::parse(in);
        return file["propertySets"]["Design Tracking Properties"].value(name, Value());
    }
};

}  // namespace

// The administrator links the Stock Number to the barcode and the Part Number to the picking
// description, the template reading the code from the Part Number and the name from the Stock
// Number. Whatever name the link gives a property, the file's property takes one value back from
// Odoo, the one of the field the template reads from it: Update CAD wrote the barcode into the
// Stock Number and the picking description ("Pick BR-1") into the Part Number, the file's code.
TEST_P(InventorUpdateCad, APropertyTheTemplateAndALinkShareTakesTheTemplatesFieldBack) {
    setMapping(Value{{"mapping",
                      {{"inventor",
                        Value::array({{{"cad", linked("Stock Number", "kStockNumberDesignTrackingProperties")},
                                       {"erp_field", "barcode"},
                                       {"erp_type", "char"}},
                                      {{"cad", linked("Part Number", "kPartNumberDesignTrackingProperties")},
                                       {"erp_field", "description_picking"},
                                       {"erp_type", "char"},
                                       {"to_erp", "def description_picking(v):\n    return 'Pick ' + v\n"}}})}}}});
    openOnInventor();
    const Value read = (**structure->_innerObjects.find(bracket())).getOdooProductProps();
    EXPECT_EQ(read.value("default_code", Value()), "BR-1");
    EXPECT_EQ(read.value("name", Value()), "Bracket");
    EXPECT_EQ(read.value("barcode", Value()), "Bracket");
    EXPECT_EQ(read.value("description_picking", Value()), "Pick BR-1");

    erp->create_product(Value{{"product_code", "BR-1"},
                              {"default_code", "BR-1"},
                              {"name", "Bracket, Odoo's"},
                              {"barcode", "B-9"},
                              {"description_picking", "Pick BR-1"}});
    EXPECT_TRUE(actions->updateCadFromErp().empty());
    EXPECT_EQ(savedTracking("Stock Number"), "Bracket, Odoo's");
    EXPECT_EQ(savedTracking("Part Number"), "BR-1");
    // The name edited in the form reaches the file: the property's value read under its other name
    // went in after it.
    (**structure->_innerObjects.find(bracket())).setOdooProps(Value::object(), Value{{"name", "Bracket, edited"}});
    EXPECT_TRUE(actions->writeToCad().empty());
    EXPECT_EQ(savedTracking("Stock Number"), "Bracket, edited");
    // Read again, the file gives Odoo the code and the name it holds.
    Structure again(std::make_shared<cad::CadAdapter>("inventor"), connector);
    again.load("all");
    const Value reread = (**again._innerObjects.find(bracket())).getOdooProductProps();
    EXPECT_EQ(reread.value("default_code", Value()), "BR-1");
    EXPECT_EQ(reread.value("name", Value()), "Bracket, edited");
}

// The names Inventor's template reads are the names Inventor shows of the properties the Mapping
// lists by the prefixed names the template gives them: Inventor reads the one as the other.
TEST_F(InventorUpdateCad, TheTemplatesNamesAreThoseOfThePropertiesItsPrefixedNamesList) {
    openOnInventor();
    auto& node = **structure->_innerObjects.find(bracket());
    kestro_app_larkspan::InventorTemplate inventor;
    for (const char* shown : {"Part Number", "Stock Number", "Description", "Revision Number"}) {
        const std::string prefixed = inventor.mappingName(shown);
        EXPECT_EQ(kestro_app_larkspan::cad_mapping_name("inventor", shown), prefixed);
        EXPECT_NE(prefixed, shown);
        const auto* byName = node.getCadProps().find(shown);
        const auto* byPrefix = node.getCadProps().find(prefixed);
        ASSERT_TRUE(byName && byPrefix) << shown << " " << prefixed;
        // As read: the revision's value type makes a number of the one the template reads.
        EXPECT_EQ(common::pycompat::str((*byName)->storedValue()), common::pycompat::str((*byPrefix)->storedValue()))
            << shown;
    }
    EXPECT_EQ(inventor.mappingName("Material"), "Material") << "a property the template does not read";
    EXPECT_EQ(kestro_app_larkspan::cad_mapping_name("solidworks", "default_code"), "default_code");
}

INSTANTIATE_TEST_SUITE_P(LinkNames, InventorUpdateCad, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Prefixed" : "AsInventorShowsThem"; });
