// A file's identity in the PLM module under this product's mapping, which gives documents no code
// of their own and keys products by default_code: the file's document is its product's (code and
// revision), the product carries the PLM module's keys beside its own, the file's revision lives
// in the CAD's revision property, and New Revision raises that one property once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app_support.h"
#include "kestro_app_larkspan/application/cad_templates.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/model_support.h"

namespace app_testing {
namespace {

namespace cad = kestro_plm_core::cad;
namespace fs = std::filesystem;
using kestro_plm_core::model_object::FileModelObject;

class FileIdentity : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        makeApp();
        layCad(kestro_app_larkspan::TEMPLATE_AVAILABLE_EXTENTION().at("inventor"));
    }
    static void layCad(std::shared_ptr<cad::TemplateLayer> layer) {
        cad::GLOBAL_CONFIGURATION().setCadExtention(std::move(layer), "inventor");
    }
    // Inventor's template with more entries: a CAD layer as a company would lay its own.
    static std::shared_ptr<cad::FixedLayer> inventorWith(const cad::AttributeDict& documents,
                                                          const cad::AttributeDict& products) {
        kestro_app_larkspan::InventorTemplate inventor;
        auto layer = std::make_shared<cad::FixedLayer>();
        layer->documentAttributes = inventor._document_attributes();
        layer->productAttributes = inventor._product_attributes();
        for (const auto& [name, entry] : documents) layer->documentAttributes->set(name, entry);
        for (const auto& [name, entry] : products) layer->productAttributes->set(name, entry);
        return layer;
    }
    static cad::EntryPtr linked(const std::string& field) {
        cad::AttributeEntry entry;
        entry.odoo = field;
        entry.value_type = cad::ValueType::text();
        return cad::makeEntry(std::move(entry));
    }
    std::unique_ptr<FileModelObject> part(const Value& properties, const std::string& path = "/w/bracket.ipt") {
        auto node = std::make_unique<FileModelObject>();
        node->setTemplateCadExtention(adapter, kestro_plm_core::testing::propsTuple(properties, Value::object(), "",
                                                                                    Value::array(), path));
        return node;
    }
    // The ERP's names of the fields (engineering_code and engineering_revision on Odoo).
    static std::string documentCode() { return cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_code(); }
    static std::string documentRevision() { return cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_revision(); }
    static std::string productRevision() { return cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_revision(); }
    static std::string plmCode() { return cad::GLOBAL_CONFIGURATION()._configT()->erp_own_field("product", "product_code"); }
    // The CAD's value of a property as the node holds it, "" when it holds none.
    static std::string held(FileModelObject& node, const std::string& property) {
        auto* record = node.getCadProps().find(property);
        return record ? common::pycompat::str((*record)->value()) : std::string();
    }

    std::shared_ptr<kestro_plm_core::testing::ScriptedAdapter> adapter =
        std::make_shared<kestro_plm_core::testing::ScriptedAdapter>(Value());
};

TEST_F(FileIdentity, TheDocumentIsItsProductsAndTheProductCarriesThePlmKeys) {
    struct Case {
        const char* what;
        Value properties;
        Value revision;  // the file's, its document's and its product's
    };
    for (const Case& c : std::vector<Case>{
             {"a revision in the CAD's property", {{"Part Number", "BR-7"}, {"Stock Number", "Bracket"}, {"Revision Number", "2"}}, 2},
             {"an empty revision property", {{"Part Number", "BR-7"}, {"Stock Number", "Bracket"}, {"Revision Number", ""}}, 0}}) {
        SCOPED_TRACE(c.what);
        auto node = part(c.properties);
        const auto [document, product] = node->getOdooProps();
        EXPECT_EQ(document.value(documentCode(), Value()), "BR-7");
        EXPECT_EQ(document.value(documentRevision(), Value()), c.revision);
        EXPECT_EQ(product.value("default_code", Value()), "BR-7");
        EXPECT_EQ(product.value(plmCode(), Value()), "BR-7") << "the PLM module's key beside the product's own";
        EXPECT_EQ(product.value(productRevision(), Value()), c.revision) << "the file's revision";
        EXPECT_EQ(node->getOdooProductProps("").value(plmCode(), Value()), "BR-7") << "the Upload's map too";
        EXPECT_EQ(node->getDocCode(), "BR-7");
    }
    // Without a product code the file has no document code either: nothing to look for.
    auto uncoded = part({{"Stock Number", "Bracket"}});
    EXPECT_FALSE(uncoded->getOdooProps().first.contains(documentCode()));
}

TEST_F(FileIdentity, WhatTheMappingLinksStaysTheMappings) {
    // A company that gives documents their own code, and products their own revision.
    layCad(inventorWith({{"Document Number", linked("document_code")}}, {{"Product Revision", linked("product_revision")}}));
    auto node = part({{"Part Number", "BR-7"}, {"Document Number", "D-77"}, {"Revision Number", "3"}, {"Product Revision", "5"}});
    const auto [document, product] = node->getOdooProps();
    EXPECT_EQ(document[documentCode()], "D-77");
    EXPECT_EQ(document[documentRevision()], 3);
    EXPECT_EQ(product[productRevision()], "5") << "the product's own, not the file's";
    EXPECT_EQ(product[plmCode()], "BR-7");
}

TEST_F(FileIdentity, AFileWhoseCodeIsItsProductsKeepsItsNameInTheWorkSpace) {
    auto node = part({{"Part Number", "BR-7"}}, "/elsewhere/bracket.ipt");
    EXPECT_FALSE(node->renameToCode());
    EXPECT_EQ(node->targetPath(), (fs::path(cad::GLOBAL_CONFIGURATION().current_pws_path()) / "bracket.ipt").string());
}

TEST_F(FileIdentity, ANewRevisionRaisesTheFilesRevisionPropertyOnce) {
    const Value bracket{{"path", "bracket.fprt"},
                        {"kind", "part"},
                        {"open", true},
                        {"active", true},
                        {"propertySets", {{"Custom", {{"INTEGRATION_FILE_TYPE", "3DP"}, {"Part Number", "BR-7"},
                                                      {"Revision Number", "2"}}}}},
                        {"configurations", Value::array({Value{{"name", "Default"}}})},
                        {"activeConfiguration", "Default"}};
    struct Case {
        const char* what;
        bool product, document;
    };
    for (const Case& c : std::vector<Case>{{"the product", true, false},
                                           {"the product and the document", true, true},
                                           {"the document", false, true}}) {
        SCOPED_TRACE(c.what);
        kestro_plm_core::testing::FakecadScope fakecad(Value{{"documents", Value::array({bracket})}});
        kestro_plm_core::model_object::Structure structure(std::make_shared<cad::CadAdapter>("fakecadplm"), nullptr);
        structure.load("all");
        FileModelObject& node = *structure._root_relation->innerFileNode();
        // The product's revision has no property of its own: it goes into the file's, which the
        // document's raise does not raise a second time.
        if (c.product) node.revisionProductProperty();
        if (c.document) node.revisionDocumentProperty();
        EXPECT_EQ(held(node, "Revision Number"), "3");
        EXPECT_EQ(node.getOdooProductProps("").value(productRevision(), Value()), 3);
    }
}

}  // namespace
}  // namespace app_testing
