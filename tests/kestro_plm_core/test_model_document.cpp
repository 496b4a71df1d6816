// The document node: loading from a props tuple, its ERP view through the mapping, ERP values
// and ids, the write-back, the save form's decisions and the code proposals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <thread>

#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/lookup_tables.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/file_model_prop.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestrova/filesystem/paths.h"
#include "model_support.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;
using model_object::FileModelObject;
using model_object::RelationModelObject;

// A customer layer put in force for a scope; the default one is back after it.
struct LayerInForce {
    explicit LayerInForce(std::shared_ptr<cad::TemplateLayer> layer) {
        cad::GLOBAL_CONFIGURATION().setCadExtention(std::move(layer));
        cad::GLOBAL_CONFIGURATION().update_all_settings();
    }
    ~LayerInForce() {
        cad::GLOBAL_CONFIGURATION().setCadExtention(std::make_shared<cad::MonkeyObject>());
        cad::GLOBAL_CONFIGURATION().update_all_settings();
    }
    LayerInForce(const LayerInForce&) = delete;
    LayerInForce& operator=(const LayerInForce&) = delete;
};

class DocumentNode : public ::testing::Test {
protected:
    std::unique_ptr<FileModelObject> loaded(const Value& props) {
        auto node = std::make_unique<FileModelObject>();
        node->setTemplateCadExtention(adapter, props);
        return node;
    }
    Value bolt(const std::string& path = "C:/w/bolt.fprt") {
        return propsTuple({{"odoo_product_code", "P-1"}, {"odoo_product_revision", 2}, {"odoo_product_name", "Bolt"}},
                          {{"odoo_document_code", "D-1"}, {"odoo_document_revision", 1}}, "M6",
                          Value::array({"M6", "M8"}), path);
    }

    GlobalConfiguration configuration;
    std::shared_ptr<ScriptedAdapter> adapter = std::make_shared<ScriptedAdapter>(Value());
};

TEST_F(DocumentNode, ConfigurationsAreNormalised) {
    struct Case {
        Value active, available;
        std::string name;
        std::vector<std::string> list;
        bool warns;
    };
    for (const Case& c : std::vector<Case>{
             {"", Value::array(), "NO_CONFIGURATION", {"NO_CONFIGURATION"}, false},
             {"B", Value::array({"A"}), "B", {"A", "B"}, true},
             {"", Value::array({"A"}), "NO_CONFIGURATION", {"A", "NO_CONFIGURATION"}, true},
             {"A", Value::array({"A", "B"}), "A", {"A", "B"}, false},
             {Value(), Value(), "NO_CONFIGURATION", {"NO_CONFIGURATION"}, false}}) {
        LogCapture log;
        auto [name, list] = model_object::normalizeConfigurations(c.active, c.available);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(!log.matching("is not among").empty(), c.warns) << c.active.dump();
    }
    EXPECT_EQ(model_object::cadConfigurationName("NO_CONFIGURATION"), "");
    EXPECT_EQ(model_object::cadConfigurationName("M6"), "M6");
}

TEST_F(DocumentNode, LoadsIdentityConfigurationsAndKindFromAPropsTuple) {
    auto node = loaded(bolt());
    EXPECT_EQ(node->unique_id(), "C:/w/bolt.fprt");
    EXPECT_EQ(node->activeConfiguration(), "M6");
    EXPECT_EQ(node->availableConfiguration(), (std::vector<std::string>{"M6", "M8"}));
    EXPECT_EQ(node->_docType, "3DP");
    EXPECT_EQ(node->cadObjectName(), "IDocument");
    EXPECT_EQ(node->repr(), "[0] C:/w/bolt.fprt : C:/w/bolt.fprt");
    // A local component goes by its CAD id, also when its tuple carries a path.
    auto local = loaded(propsTuple({}, {}, "", Value::array(), "C:/w/top.fasm", "Part7", true));
    EXPECT_EQ(local->unique_id(), "Part7");
    // A reload keeps the identity.
    node->reloadCadProps(bolt("C:/w/other.fprt"));
    EXPECT_EQ(node->unique_id(), "C:/w/bolt.fprt");
}

TEST_F(DocumentNode, AFailedLoadLeavesTheNodeAsItWas) {
    auto node = loaded(bolt());
    Value broken = bolt("C:/w/changed.fprt");
    broken[1] = Value::array({Value::array({"odoo_document_code", "D-9"})});  // no file kind
    // The file-level records kept from the first load still carry the kind; a tuple whose
    // pair is malformed fails before anything changes.
    Value malformed = bolt("C:/w/changed.fprt");
    malformed[0].push_back("not a pair");
    EXPECT_THROW(node->reloadCadProps(malformed), std::invalid_argument);
    EXPECT_EQ(node->fileName(), "C:/w/bolt.fprt");
    EXPECT_EQ(node->getCompCode(), "P-1");
    auto fresh = std::make_unique<FileModelObject>();
    fresh->_cadExtention = adapter;
    EXPECT_THROW(fresh->reloadCadProps(broken), std::invalid_argument);
    EXPECT_TRUE(fresh->fileName().empty());
    EXPECT_FALSE(fresh->hasOdooUniqueKey());
}

TEST_F(DocumentNode, AnAddedConfigurationTakesTheDocumentPropertiesInMemory) {
    auto node = loaded(bolt());
    node->setOdooProps(Value{{"engineering_code", "D-typed"}});
    Value m8 = propsTuple({{"odoo_product_code", "P-8"}, {"odoo_document_code", "D-stale"}}, {}, "Default",
                          Value::array({"M6", "M8"}), "C:/w/bolt.fprt");
    LogCapture log;
    EXPECT_EQ(node->addConfigurationProps(m8, "M8"), "M8");
    EXPECT_EQ(log.matching("Asked for configuration 'M8' of C:/w/bolt.fprt, got 'Default'").size(), 1u);
    EXPECT_EQ(node->getComponentProp("engineering_code", "M8"), "P-8");
    EXPECT_EQ(node->getCadProps("M8").find("odoo_document_code")->get()->value(), "D-typed");
    // A configuration already held keeps its records.
    node->addConfigurationProps(propsTuple({{"odoo_product_code", "P-other"}}, {}, "M8", Value::array(), "x"), "M8");
    EXPECT_EQ(node->getComponentProp("engineering_code", "M8"), "P-8");
}

TEST_F(DocumentNode, TheErpViewFollowsTheMapping) {
    auto node = loaded(bolt());
    auto [document, product] = node->getOdooProps();
    EXPECT_EQ(product["engineering_code"], "P-1");
    EXPECT_EQ(product["name"], "Bolt");
    EXPECT_EQ(document["engineering_code"], "D-1");
    EXPECT_EQ(document["VIRTUAL"], false);
    EXPECT_EQ(document["name"], "bolt.fprt") << "the file name replaces a mapped value";
    EXPECT_EQ(document["INTEGRATION_FILE_PATH"], "C:/w/bolt.fprt");
    EXPECT_FALSE(document.contains("PKG_FILES"));
    EXPECT_TRUE(node->getOdooProps("", true).first.contains("PKG_FILES"));
    // A mapped property the node lacks gives the empty text.
    EXPECT_EQ(product["default_code"], "");
    // A local component has no document values.
    auto local = loaded(propsTuple({{"odoo_product_code", "L"}}, {}, "", Value::array(), "C:/w/top.fasm", "L1", true));
    EXPECT_TRUE(local->getOdooProps().first.empty());
    EXPECT_TRUE(local->getDocCode().is_null());
}

// The company's links laid over a CAD's template: the code and the name stay read from the
// template's properties, a property linked to another field feeds that field too (through the
// link's function), and the ERP's values come back into a property from the field it fed before
// the link, the one it holds for the file.
TEST_F(DocumentNode, TheCompanysLinksKeepTheCodeAndTheNameTheTemplateGives) {
    auto& global = cad::GLOBAL_CONFIGURATION();
    auto cadTemplate = std::make_shared<cad::FixedLayer>();
    cadTemplate->productAttributes = cad::AttributeDict{{"Part Number", entry("default_code", cad::ValueType::text())},
                                                        {"Stock Number", entry("name", cad::ValueType::text())}};
    struct Restore {
        std::string active = cad::GLOBAL_CONFIGURATION().activeCadName;
        ~Restore() {
            cad::GLOBAL_CONFIGURATION().setServerMapping(nullptr);
            cad::GLOBAL_CONFIGURATION().setCadExtention(std::make_shared<cad::MonkeyObject>(), active);
        }
    } restore;
    global.setCadExtention(cadTemplate, "inventor");
    global.setServerMapping(std::make_shared<cad::ServerMapping>(
        Value::parse(R"({"mapping": {"inventor": [
            {"cad": "Stock Number", "erp_field": "barcode", "erp_type": "char", "to_erp": ""},
            {"cad": "Material", "erp_field": "description_picking", "erp_type": "char",
             "to_erp": "def description_picking(v):\n    return 'Pick ' + v\n"}]}})"),
        nullptr, cad::FunctionTrust::trusted()));
    auto node = loaded(propsTuple({{"Part Number", "PN-1"}, {"Stock Number", "SN-1"}, {"Material", "Steel"}}, {}, "M6",
                                  Value::array({"M6"}), "C:/w/bracket.fprt"));
    const Value product = node->getOdooProductProps();
    EXPECT_EQ(product["default_code"], "PN-1");
    EXPECT_EQ(product["name"], "SN-1");
    EXPECT_EQ(product["barcode"], "SN-1");
    EXPECT_EQ(product["description_picking"], "Pick Steel");

    // Odoo's name and barcode back together: the property takes the name, the value it held.
    node->setOdooProps(Value::object(), Value{{"barcode", "B-9"}, {"name", "SN-2"}});
    EXPECT_EQ(node->getCadProps("M6").find("Stock Number")->get()->value(), "SN-2");
    node->setOdooProps(Value::object(), Value{{"name", "SN-3"}, {"barcode", "B-9"}});
    EXPECT_EQ(node->getCadProps("M6").find("Stock Number")->get()->value(), "SN-3") << "whatever the order";
    // The barcode alone (its cell edited in the form) goes into the property.
    node->setOdooProps(Value::object(), Value{{"barcode", "B-7"}});
    EXPECT_EQ(node->getCadProps("M6").find("Stock Number")->get()->value(), "B-7");
}

// The hooks of a conversion are applied by name, and the names an ERP field and a CAD
// property go by are read from the table given: the cut-list maps of the product table for a
// cut-list item, the ordinary ones otherwise and for the document table.
TEST_F(DocumentNode, HooksAndNamesOfTheErpViewAreLookedUpByName) {
    cad::AttributeEntry weight;
    weight.odoo = "weight";
    std::vector<FileModelObject*> seen;
    weight.odoo_call = [&seen](cad::FileNode* node, const Value& value) -> Value {
        seen.push_back(node);
        return value.is_number() ? Value(value.get<double>() * 2) : Value("blank:" + value.dump());
    };
    cad::AttributeEntry cut;
    cut.odoo = "name";
    cut.is_cutted = true;
    cad::AttributeEntry unlinked;  // names no ERP field
    auto layer = std::make_shared<cad::FixedLayer>();
    layer->productAttributes = cad::AttributeDict{
        {"Weight", cad::makeEntry(weight)}, {"Cut Name", cad::makeEntry(cut)}, {"Note", cad::makeEntry(unlinked)}};
    LayerInForce inForce(layer);
    const auto& global = cad::GLOBAL_CONFIGURATION();
    const cad::Product& product = *global.PRODUCT();
    const cad::Document& document = *global.DOCUMENT();
    auto node = loaded(propsTuple({{"Weight", 4}}, {}, "M6", Value::array({"M6"}), "C:/w/bolt.fprt"));

    EXPECT_EQ(node->call_prop_function("Weight", product.ODOO_CAll, 3), 6.0);
    EXPECT_EQ(node->call_prop_function("Weight", product.ODOO_CAll, ""), "blank:\"\"");
    EXPECT_EQ(node->call_prop_function("Cut Name", product.ODOO_CAll, "Bar"), "Bar") << "an entry without a hook";
    EXPECT_EQ(node->call_prop_function("Unknown", product.ODOO_CAll, "as is"), "as is") << "a name without an entry";
    model_object::PropPtr* record = node->getCadProps().find("Weight");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(node->evaluateValue(**record, product.ODOO_CAll), 8.0);
    EXPECT_EQ(node->evaluateValue(**record, cad::HookMap{}), 4) << "no hook: the value as read";
    EXPECT_EQ(seen, (std::vector<FileModelObject*>(3, node.get()))) << "each hook call is handed the node";

    struct Case {
        bool cutted;
        std::string field, cadName;
        std::string cadProperty;
        std::optional<std::string> erpField;
    };
    for (const Case& c : std::vector<Case>{
             {false, "weight", "Weight", "Weight", "weight"},
             {false, "name", "odoo_product_name", "odoo_product_name", "name"},
             {true, "name", "Cut Name", "Cut Name", "name"},
             {true, "weight", "weight", "Weight", "Weight"},  // a cut-list item maps only its cut entries
             {false, "x_colour", "x_colour", "Colour", "Colour"},
             {false, "weight", "Weight", "Note", std::nullopt}}) {
        node->_isCutted = c.cutted;
        EXPECT_EQ(node->_getCadName(product, c.field), c.cadName) << c.field << (c.cutted ? " (cut)" : "");
        EXPECT_EQ(node->_getOdooName(product, c.cadProperty), c.erpField) << c.cadProperty << (c.cutted ? " (cut)" : "");
    }
    // The document table has no cut-list maps: a cut-list item reads its ordinary ones.
    node->_isCutted = true;
    EXPECT_EQ(node->_getCadName(document, "engineering_code"), "odoo_document_code");
    EXPECT_EQ(node->_getOdooName(document, "odoo_document_code"), "engineering_code");
    EXPECT_EQ(node->_getCadName(document, "x_unmapped"), "x_unmapped");
}

// The save form's cells name a part: "document" reads the document tables, any other part the
// product tables.
TEST_F(DocumentNode, APartNamesTheTablesItsCellsRead) {
    const auto& global = cad::GLOBAL_CONFIGURATION();
    for (const auto& [part, document] : std::vector<std::pair<std::string, bool>>{
             {"document", true}, {"product", false}, {"", false}, {"Document", false}}) {
        const cad::LookupTables* expected = document ? static_cast<const cad::LookupTables*>(global.DOCUMENT().get())
                                                     : global.PRODUCT().get();
        EXPECT_EQ(&FileModelObject::_mappingOf(part), expected) << part;
    }
}

TEST_F(DocumentNode, ErpValuesComeBackAndDropStaleIds) {
    auto node = loaded(bolt());
    node->setOdooIds(41, 42);
    node->setOdooProps(Value::object(), Value{{"name", "Bolt long"}});
    EXPECT_EQ(node->odooProductId(), 41) << "a name is no identity";
    node->setOdooProps(Value::object(), Value{{"engineering_code", "P-1"}});
    EXPECT_EQ(node->odooProductId(), 41) << "the same code keeps the ids";
    node->setOdooIds(43, 44, "M8");
    node->setOdooProps(Value::object(), Value{{"engineering_code", "P-2"}});
    EXPECT_EQ(node->odooProductId(), 0);
    EXPECT_EQ(node->odooTemplateId(), 0);
    EXPECT_EQ(node->odooProductId("M8"), 43) << "the other configuration keeps its ids";
    // Document values land in every configuration held and in the one named.
    node->setOdooProps(Value{{"engineering_code", "D-2"}}, Value::object(), "M9");
    for (const char* configuration : {"M6", "M9"})
        EXPECT_EQ(node->getCadProps(configuration).find("odoo_document_code")->get()->value(), "D-2");
}

// One assignment of ERP values writes the mapped property into every configuration it is
// given, one the node does not hold yet included, and skips a field the mapping does not
// know; the ids found for the old code are dropped by setOdooProps after its comparison, not
// here.
TEST_F(DocumentNode, AnAssignmentWritesTheMappedPropertiesIntoEachConfigurationGiven) {
    auto node = loaded(bolt());
    node->setOdooIds(41, 42);
    node->assignValue(Value{{"engineering_code", "P-9"}, {"x_unknown", 1}}, *cad::GLOBAL_CONFIGURATION().PRODUCT(),
                      {"M6", "M10"});
    for (const char* configuration : {"M6", "M10"}) {
        auto& records = node->getCadProps(configuration);
        ASSERT_NE(records.find("odoo_product_code"), nullptr) << configuration;
        EXPECT_EQ(records.find("odoo_product_code")->get()->value(), "P-9") << configuration;
        EXPECT_EQ(records.find("x_unknown"), nullptr) << configuration;
    }
    EXPECT_EQ(node->getCadProps("M8").find("odoo_product_code"), nullptr) << "a configuration not given is left alone";
    EXPECT_EQ(node->odooProductId(), 41);
}

// What goes back to the CAD is split by the mapping: a document name to the document
// values, a product name (ordinary or cut-list) to the product values, a name mapped both
// ways to both, and neither a name the mapping does not know nor a read-only one.
TEST_F(DocumentNode, TheWriteSplitsValuesByTheMapping) {
    cad::AttributeEntry cut;
    cut.odoo = "name";
    cut.is_cutted = true;
    cad::AttributeEntry shared;
    shared.odoo = "x_finish";
    cad::AttributeEntry locked;
    locked.odoo = "x_mass";
    locked.cad_read_only = true;
    auto layer = std::make_shared<cad::FixedLayer>();
    layer->productAttributes = cad::AttributeDict{
        {"Cut Name", cad::makeEntry(cut)}, {"Finish", cad::makeEntry(shared)}, {"Mass", cad::makeEntry(locked)}};
    layer->documentAttributes = cad::AttributeDict{{"Finish", cad::makeEntry(shared)}};
    cad::GLOBAL_CONFIGURATION().setCadExtention(layer);
    cad::GLOBAL_CONFIGURATION().update_all_settings();
    auto node = loaded(propsTuple({{"odoo_product_name", "Bolt"}, {"Cut Name", "Bar 20"}, {"Finish", "Zinc"},
                                   {"Mass", 3}, {"Colour", "Red"}, {"odoo_document_code", "D-1"}},
                                  {}, "M6", Value::array({"M6"}), "C:/w/bolt.fprt"));
    node->setCadProps(Value{{"Finish", "Nickel"}}, "", false);
    EXPECT_EQ(node->changedConfigurations(), (std::vector<std::string>{"M6"}));
    EXPECT_TRUE(node->writeCadProps());
    cad::GLOBAL_CONFIGURATION().setCadExtention(std::make_shared<cad::MonkeyObject>());
    cad::GLOBAL_CONFIGURATION().update_all_settings();
    ASSERT_EQ(adapter->calls.size(), 1u);
    EXPECT_EQ(adapter->calls[0][2], (Value{{"odoo_product_name", "Bolt"}, {"Cut Name", "Bar 20"}, {"Finish", "Nickel"}}));
    EXPECT_EQ(adapter->calls[0][3], (Value{{"Finish", "Nickel"}, {"odoo_document_code", "D-1"}}));
}

TEST_F(DocumentNode, AFailingToCadFunctionStillDropsTheStaleIds) {
    // A customer entry whose to-CAD hook fails on the product code.
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    cad::AttributeEntry failing;
    failing.odoo = "product_code";
    failing.cad_call = [](cad::FileNode*, const Value&) -> Value { throw std::runtime_error("to-CAD failed"); };
    auto layer = std::make_shared<cad::FixedLayer>();
    layer->productAttributes = cad::AttributeDict{{"odoo_product_code", cad::makeEntry(failing)}};
    cad::GLOBAL_CONFIGURATION().setCadExtention(layer);
    cad::GLOBAL_CONFIGURATION().update_all_settings();
    auto node = loaded(bolt());
    node->setOdooIds(41, 42);
    EXPECT_THROW(node->setOdooProps(Value::object(), Value{{"engineering_code", "P-2"}}), std::runtime_error);
    EXPECT_EQ(node->odooProductId(), 0);
    cad::GLOBAL_CONFIGURATION().setCadExtention(std::make_shared<cad::MonkeyObject>());
    cad::GLOBAL_CONFIGURATION().update_all_settings();
}

// Odoo answers an empty field as false, whatever the field's type. Coming into the CAD, by the
// properties (an Update CAD, Edit Part Data, a clone) and by the cache the form compares them
// with, that false is an empty property, not the word "False", and an empty property goes back
// to Odoo as empty; a false stays a value where the property takes it as one: a yes/no field, a
// yes/no property, a number.
TEST_F(DocumentNode, AnEmptyErpFieldComesIntoTheCadEmpty) {
    struct Case {
        const char* property;
        const char* field;
        std::optional<cad::ValueType> type;
        Value held;  // the CAD's value; none: the file has no such property
        Value expected;
    };
    const Value date{{"_isoformat", "2026-03-01T00:00:00"}};
    const auto upper = [](const Value& value) {
        std::string text = common::pycompat::str(value);
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        return Value(text);
    };
    const std::vector<Case> cases{
        {"Keywords", "barcode", cad::ValueType::text(), "B-1", ""},
        {"Comments", "description", cad::ValueType::text(), nullptr, ""},
        {"Vendor", "x_vendor_id", std::nullopt, "Acme", ""},  // a many-to-one, its name in the CAD
        {"Checked on", "x_checked_on", std::nullopt, date, ""},
        {"Spare", "x_spare", std::nullopt, true, false},     // a yes/no property of the CAD
        {"Stocked", "x_stocked", cad::ValueType::boolean(), true, false},
        {"Pieces", "x_pieces", cad::ValueType::integer(), 4, 0},
        {"Mass", "weight", cad::ValueType::real(), 2.5, 0.0},
        {"Finish", "x_finish", cad::ValueType::function("upper", upper), "ZINC", ""},  // a layer's conversion
    };
    auto layer = std::make_shared<cad::FixedLayer>();
    layer->productAttributes = cad::AttributeDict{};
    Value held = Value::object();
    Value empty = Value::object();
    for (const Case& c : cases) {
        layer->productAttributes->set(c.property, entry(c.field, c.type));
        if (!c.held.is_null()) held[c.property] = c.held;
        empty[c.field] = false;
    }
    // A to-CAD function of the description sees the empty text too.
    Value seenByHook;
    cad::AttributeEntry described;
    described.odoo = "description";
    described.value_type = cad::ValueType::text();
    described.cad_call = [&seenByHook](cad::FileNode*, const Value& value) {
        seenByHook = value;
        return value;
    };
    layer->productAttributes->set("Comments", cad::makeEntry(described));
    LayerInForce inForce(layer);

    auto node = loaded(propsTuple(held, {}, "", Value::array(), "C:/w/plate.fprt"));
    node->setOdooTempCacheProps(Value::object(), empty);
    node->setOdooProps(Value::object(), empty);
    const Value toOdoo = node->getOdooProductProps();
    for (const Case& c : cases) {
        const model_object::PropPtr* record = node->getCadProps().find(c.property);
        ASSERT_NE(record, nullptr) << c.property;
        EXPECT_EQ((*record)->value(), c.expected) << c.property << " in the CAD";
        EXPECT_EQ(node->getComponentCacheProp(c.field).value(), c.expected) << c.property << " in the cache";
        EXPECT_EQ(toOdoo.value(c.field, Value()), c.expected) << c.field << " back to Odoo";
    }
    EXPECT_EQ(seenByHook, "");
    // A value Odoo holds comes in as it is.
    node->setOdooProps(Value::object(), Value{{"barcode", "B-2"}, {"x_spare", true}, {"x_pieces", 7}});
    EXPECT_EQ((*node->getCadProps().find("Keywords"))->value(), "B-2");
    EXPECT_EQ((*node->getCadProps().find("Spare"))->value(), true);
    EXPECT_EQ((*node->getCadProps().find("Pieces"))->value(), 7);
}

TEST_F(DocumentNode, ChangesAreMeasuredAgainstWhatWasRead) {
    auto node = loaded(bolt());
    EXPECT_TRUE(node->changedConfigurations().empty());
    node->setCadProps(Value{{"odoo_product_name", "Bolt long"}}, "", false);
    EXPECT_EQ(node->changedConfigurations(), (std::vector<std::string>{"M6"}));
    auto [changed, read, now] = node->cadPropChange("product", "name");
    EXPECT_TRUE(changed);
    EXPECT_EQ(read, "Bolt");
    EXPECT_EQ(now, "Bolt long");
    node->restoreOriginal();
    EXPECT_TRUE(node->changedConfigurations().empty());
    EXPECT_EQ(node->getCompDes(), "Bolt");
    // A revision 0 where nothing was read is a change; an empty text is not.
    auto bare = loaded(propsTuple({}, {}, "", Value::array(), "C:/w/bare.fprt"));
    bare->setCadProps(Value{{"odoo_product_code", ""}}, "", false);
    EXPECT_TRUE(bare->changedConfigurations().empty());
    bare->setCadProps(Value{{"odoo_product_revision", 0}}, "", false);
    EXPECT_EQ(bare->changedConfigurations().size(), 1u);
}

TEST_F(DocumentNode, WhatWasReadStaysAsReadWhateverTheRecordGoesThrough) {
    // "Finish" converted by a layer's operation that marks each value it is given once more, so
    // that every reading of the live record changes it; "Material" converted by none.
    cad::AttributeEntry finish;
    finish.odoo = "x_finish";
    finish.value_type = cad::ValueType::function("marked", [](const Value& value) {
        return Value(value.get<std::string>() + "*");
    });
    cad::AttributeEntry material;
    material.odoo = "x_material";
    auto layer = std::make_shared<cad::FixedLayer>();
    layer->productAttributes =
        cad::AttributeDict{{"Finish", cad::makeEntry(finish)}, {"Material", cad::makeEntry(material)}};
    LayerInForce inForce(layer);

    auto node = loaded(propsTuple({{"Finish", "matt"}, {"Material", "Steel"}}, {}, "", Value::array(), "C:/w/plate.fprt"));
    model_object::PropMap& live = node->getCadProps();
    EXPECT_EQ((*live.find("Finish"))->value(), "matt**");
    auto [finishChanged, finishRead, finishNow] = node->cadPropChange("product", "x_finish");
    EXPECT_TRUE(finishChanged);
    EXPECT_EQ(finishRead, "matt*");
    EXPECT_EQ(finishNow, "matt***");

    node->setCadProps(Value{{"Material", "Brass"}}, "", false);
    auto [materialChanged, materialRead, materialNow] = node->cadPropChange("product", "x_material");
    EXPECT_TRUE(materialChanged);
    EXPECT_EQ(materialRead, "Steel");
    EXPECT_EQ(materialNow, "Brass");

    // Put back: the values as read, once more through their conversions.
    node->restoreOriginal();
    EXPECT_EQ((*live.find("Material"))->storedValue(), "Steel");
    EXPECT_EQ((*live.find("Finish"))->storedValue(), "matt**");
    // Written: what is held now becomes what was read, the written record staying the store's.
    node->setCadProps(Value{{"Material", "Copper"}}, "", false);
    node->markWritten();
    node->setCadProps(Value{{"Material", "Tin"}}, "", false);
    auto [writtenChanged, writtenRead, writtenNow] = node->cadPropChange("product", "x_material");
    EXPECT_TRUE(writtenChanged);
    EXPECT_EQ(writtenRead, "Copper");
    EXPECT_EQ(writtenNow, "Tin");
}

TEST_F(DocumentNode, RecordsTakeTheMappingInForceWhenTheyAreRead) {
    // "Weight" read as the text "12" under mappings changed one after another on this thread.
    struct Case {
        const char* mapping;
        std::optional<cad::AttributeEntry> weight;  // none: the layer maps no "Weight"
        bool readOnly;
        Value stored;
        std::optional<bool> flag;  // the mapping's: none for a name no table lists
    };
    cad::AttributeEntry whole;
    whole.odoo = "x_weight";
    whole.value_type = cad::ValueType::integer();
    cad::AttributeEntry locked = whole;
    locked.value_type.reset();
    locked.cad_read_only = true;
    const std::vector<Case> cases{
        {"unmapped", std::nullopt, false, "12", std::nullopt},
        {"a whole number", whole, false, 12, false},
        {"read-only text", locked, true, "12", true},
        {"a whole number again", whole, false, 12, false},
        {"unmapped again", std::nullopt, false, "12", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapping);
        auto layer = std::make_shared<cad::FixedLayer>();
        if (c.weight) layer->productAttributes = cad::AttributeDict{{"Weight", cad::makeEntry(*c.weight)}};
        LayerInForce inForce(layer);
        auto node = loaded(propsTuple({{"Weight", "12"}}, {}, "", Value::array(), "C:/w/plate.fprt"));
        const model_object::PropPtr* record = node->getCadProps().find("Weight");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ((*record)->isReadOnly(), c.readOnly);
        EXPECT_EQ((*record)->storedValue(), c.stored);
        EXPECT_EQ(node->isCadPropertyReadOnly("Weight"), c.flag);
    }
}

TEST_F(DocumentNode, RecordsTakeTheTraitsOfTheirOwnNameWhereverTheirListPlacesThem) {
    // The lists of a structure's documents mostly name the same properties at the same places,
    // and the name last met at a place is remembered with its traits; here the places change
    // from one document (and one occurrence) to the next, on one thread, and the same documents
    // are read again under a second mapping that gives the names other traits.
    struct Mapping {
        const char* name;
        const char* readOnly;  // the product's read-only property
        const char* whole;     // the product's whole-number property
        const char* usedReadOnly;  // the occurrences' read-only property, fed to x_locked
        const char* usedConverted;  // the occurrences' property fed to x_converted through a hook
    };
    const std::vector<std::vector<std::string>> documents{
        {"Weight", "Code", "Plain"}, {"Weight", "Code", "Plain"}, {"Code", "Weight", "Plain"},
        {"Plain", "Weight"},         {"Weight", "Code", "Plain", "Position"}, {"Position", "Code"},
    };
    for (const Mapping& mapping : {Mapping{"first", "Code", "Weight", "Position", "Weight"},
                                   Mapping{"second", "Weight", "Code", "Plain", "Code"}}) {
        SCOPED_TRACE(mapping.name);
        cad::AttributeEntry locked;
        locked.odoo = "x_locked";
        locked.cad_read_only = true;
        cad::AttributeEntry whole;
        whole.odoo = "x_whole";
        whole.value_type = cad::ValueType::integer();
        auto layer = std::make_shared<cad::FixedLayer>();
        layer->productAttributes =
            cad::AttributeDict{{mapping.readOnly, cad::makeEntry(locked)}, {mapping.whole, cad::makeEntry(whole)}};
        cad::AttributeEntry converted;
        converted.odoo = "x_converted";
        converted.odoo_call = [](cad::FileNode*, const Value& value) { return Value(value.get<std::string>() + "!"); };
        layer->relationAttributes = cad::AttributeDict{{mapping.usedReadOnly, cad::makeEntry(locked)},
                                                       {mapping.usedConverted, cad::makeEntry(converted)}};
        LayerInForce inForce(layer);
        int number = 0;
        for (const auto& names : documents) {
            const std::string path = "C:/w/part" + std::to_string(++number) + ".fprt";
            SCOPED_TRACE(path);
            Value props = Value::object();
            for (const auto& name : names) props[name] = "7";
            auto node = loaded(propsTuple(props, {}, "", Value::array(), path));
            // The occurrence lists them the other way round.
            Value attributes = Value::array();
            for (auto name = names.rbegin(); name != names.rend(); ++name) attributes.push_back(Value::array({*name, "7"}));
            RelationModelObject use(nullptr, node.get(), attributes);
            for (const auto& name : names) {
                const model_object::PropPtr* record = node->getCadProps().find(name);
                ASSERT_NE(record, nullptr) << name;
                EXPECT_EQ((*record)->isReadOnly(), name == mapping.readOnly) << name;
                EXPECT_EQ((*record)->storedValue(), name == mapping.whole ? Value(7) : Value("7")) << name;
                const model_object::PropPtr* used = use.relation().find(name);
                ASSERT_NE(used, nullptr) << name;
                // A name the relation table lists has a flag, one it does not list none.
                const std::optional<bool> flag = name == mapping.usedReadOnly    ? std::optional<bool>(true)
                                                 : name == mapping.usedConverted ? std::optional<bool>(false)
                                                                                 : std::nullopt;
                EXPECT_EQ((*used)->readOnly, flag) << name;
            }
            const auto listed = [&names](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
            const Value values = use.odooProps();
            EXPECT_EQ(values.value("x_locked", Value()), listed(mapping.usedReadOnly) ? Value("7") : Value());
            EXPECT_EQ(values.value("x_converted", Value()), listed(mapping.usedConverted) ? Value("7!") : Value());
        }
    }
}

TEST_F(DocumentNode, FileRecordsShareTheConfigurationsWhereTheyRepeatThem) {
    // The configuration's pairs, then file lists that repeat them whole, or but for one value,
    // in another order, shorter or longer: the file's records keep the list's order and values,
    // and hold the configuration's record wherever the pair repeats it.
    const Value configuration = Value::array({Value::array({"INTEGRATION_FILE_TYPE", "3DP"}), Value::array({"A", "1"}),
                                              Value::array({"B", "2"}), Value::array({"C", "3"})});
    struct Case {
        const char* list;
        std::vector<std::pair<std::string, std::string>> pairs;  // the file's list
        std::vector<std::string> own;  // the names whose record is the file's own
    };
    const std::vector<Case> cases{
        {"the same", {{"INTEGRATION_FILE_TYPE", "3DP"}, {"A", "1"}, {"B", "2"}, {"C", "3"}}, {}},
        {"one value other", {{"INTEGRATION_FILE_TYPE", "3DP"}, {"A", "1"}, {"B", "9"}, {"C", "3"}}, {"B"}},
        {"the last value other", {{"INTEGRATION_FILE_TYPE", "3DP"}, {"A", "1"}, {"B", "2"}, {"C", "9"}}, {"C"}},
        {"another order", {{"INTEGRATION_FILE_TYPE", "3DP"}, {"B", "2"}, {"A", "1"}, {"C", "3"}}, {}},
        {"shorter", {{"INTEGRATION_FILE_TYPE", "3DP"}, {"A", "1"}, {"B", "2"}}, {}},
        {"longer", {{"INTEGRATION_FILE_TYPE", "3DP"}, {"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}, {"D"}},
        {"one name other", {{"INTEGRATION_FILE_TYPE", "3DP"}, {"A", "1"}, {"E", "2"}, {"C", "3"}}, {"E"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Value props = propsTuple({}, {}, "", Value::array(), "C:/w/plate.fprt");
        props[0] = configuration;
        props[1] = Value::array();
        for (const auto& [name, value] : c.pairs) props[1].push_back(Value::array({name, value}));
        auto node = loaded(props);
        const model_object::PropMap& file = node->_cadPropsNoConf;
        ASSERT_EQ(file.size(), c.pairs.size());
        std::size_t i = 0;
        for (const auto& [name, record] : file) {
            EXPECT_EQ(name.str(), c.pairs[i].first);
            EXPECT_EQ(record->storedValue(), c.pairs[i].second) << name.str();
            const model_object::PropPtr* held = node->getCadProps().find(name);
            const bool own = std::find(c.own.begin(), c.own.end(), name.str()) != c.own.end();
            EXPECT_EQ(held && held->get() == record.get(), !own) << name.str();
            ++i;
        }
        for (const auto& [name, value] : c.pairs) EXPECT_NE(file.find(name), nullptr) << name;
    }
}

TEST_F(DocumentNode, AValueReadOnceChangesOnlyWhereItIsChanged) {
    // "Material" mapped alike as a product field and as a relation field (no conversion,
    // writable), so that its configuration record, its file record and an occurrence's record
    // are read equal; the document code is read as the configuration's and as the file's.
    cad::AttributeEntry material;
    material.odoo = "x_material";
    auto layer = std::make_shared<cad::FixedLayer>();
    layer->productAttributes = cad::AttributeDict{{"Material", cad::makeEntry(material)}};
    layer->relationAttributes = cad::AttributeDict{{"Material", cad::makeEntry(material)}};
    LayerInForce inForce(layer);

    using Change = std::function<void(FileModelObject&, RelationModelObject&)>;
    struct Case {
        const char* change;
        Change made;
        // "Material" afterwards in the configuration, the file and the occurrence; the
        // document code in the configuration and the file.
        std::string configuration, file, use, codeInConfiguration, codeInFile;
    };
    const std::vector<Case> cases{
        {"the node's own value", [](FileModelObject& node, RelationModelObject&) {
             node.setCadProps(Value{{"Material", "Brass"}, {"odoo_document_code", "D-2"}}, "", false);
         }, "Brass", "Steel", "Steel", "D-2", "D-1"},
        {"an ERP value of the node", [](FileModelObject& node, RelationModelObject&) {
             node.setOdooProps(Value{{"engineering_code", "D-2"}}, Value{{"x_material", "Brass"}});
         }, "Brass", "Steel", "Steel", "D-2", "D-1"},
        {"an ERP value of the occurrence", [](FileModelObject&, RelationModelObject& use) {
             use.setOdooProps(Value{{"x_material", "Brass"}});
         }, "Steel", "Steel", "Brass", "D-1", "D-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        auto node = loaded(propsTuple({}, {{"Material", "Steel"}, {"odoo_document_code", "D-1"}}, "",
                                      Value::array(), "C:/w/plate.fprt"));
        RelationModelObject use(nullptr, node.get(), Value::array({Value::array({"Material", "Steel"})}));
        auto value = [](model_object::PropMap& records, const char* name) {
            const model_object::PropPtr* record = records.find(name);
            return record ? (*record)->value() : Value();
        };
        c.made(*node, use);
        EXPECT_EQ(value(node->getCadProps(), "Material"), c.configuration);
        EXPECT_EQ(value(node->_cadPropsNoConf, "Material"), c.file);
        EXPECT_EQ(value(use.relation(), "Material"), c.use);
        EXPECT_EQ(value(node->getCadProps(), "odoo_document_code"), c.codeInConfiguration);
        EXPECT_EQ(value(node->_cadPropsNoConf, "odoo_document_code"), c.codeInFile);
    }
}

TEST_F(DocumentNode, WritesGoIntoTheNodesOwnFile) {
    auto node = loaded(bolt());
    node->setCadProps(Value{{"odoo_product_name", "Bolt long"}}, "", false);
    EXPECT_TRUE(node->writeCadProps());
    ASSERT_EQ(adapter->calls.size(), 1u);
    EXPECT_EQ(adapter->calls[0][0], "setAllPropertyFromFile");
    EXPECT_EQ(adapter->calls[0][1], "C:/w/bolt.fprt");
    EXPECT_EQ(adapter->calls[0][4], "M6");
    // A local component without a targeted write cannot be written; with one, it goes by id.
    auto local = loaded(propsTuple({{"odoo_product_code", "L"}}, {}, "", Value::array(), "C:/w/top.fasm", "L1", true));
    EXPECT_FALSE(local->writeCadProps());
    adapter->offered.insert("setAllPropertyValueOnTarget");
    EXPECT_TRUE(local->writeCadProps());
    EXPECT_EQ(adapter->calls.back()[1], "L1");
    EXPECT_EQ(adapter->calls.back()[4], "") << "no configuration goes back as the empty name";
}

TEST_F(DocumentNode, TheSaveFormDecidesNameAndPlace) {
    const std::string pws = configuration.pws();
    auto node = loaded(propsTuple({}, {{"odoo_document_code", ""}}, "", Value::array(), "C:/parts/bracket.fprt"));
    EXPECT_TRUE(node->renameToCode()) << "a file without a document code outside the work space is renamed";
    node->setOdooProps(Value{{"engineering_code", "DOC:1/a"}});
    EXPECT_EQ(node->targetPath(), (fs::path(pws) / "DOC_1_a.fprt").string());
    node->setRenameToCode(false);
    EXPECT_EQ(node->targetPath(), (fs::path(pws) / "bracket.fprt").string());
    node->setRenameToCode(true);
    node->_staysInPlace = true;
    EXPECT_EQ(node->targetPath(), (fs::path("C:/parts") / "DOC_1_a.fprt").string());
    auto coded = loaded(bolt());
    EXPECT_FALSE(coded->renameToCode()) << "a file read with a document code keeps its name";
    // References keep their bill of materials.
    coded->setReference(true);
    coded->setKeepBom(false);
    EXPECT_TRUE(coded->keepsBom());
    // A move: the CAD id that was the path follows it.
    coded->relocatedTo("C:/pws/bolt.fprt");
    EXPECT_EQ(coded->unique_cad_id(), "C:/pws/bolt.fprt");
    EXPECT_EQ(coded->unique_id(), "C:/w/bolt.fprt");
}

TEST_F(DocumentNode, ProductCodesAreProposedByMode) {
    auto node = loaded(propsTuple({}, {}, "Default", Value::array({"Default", "M6", "M8"}), "C:/w/Frame.old.fprt"));
    struct Case {
        std::string mode, configuration;
        std::optional<std::string> code;
    };
    for (const Case& c : std::vector<Case>{{"file", "M6", "Frame.old"},
                                           {"file_configuration", "M6", "Frame.old_M6"},
                                           {"file_progressive", "Default", std::nullopt},
                                           {"file_progressive", "M6", "Frame.old_1"},
                                           {"file_progressive", "M8", "Frame.old_2"}})
        EXPECT_EQ(node->proposeProductCode(c.configuration, c.mode), c.code) << c.mode << " " << c.configuration;
    EXPECT_THROW(node->proposeProductCode("M6", "default_progressive"), std::runtime_error);
    EXPECT_THROW(node->proposeProductCode("M6", "unique"), std::runtime_error) << "no connection";
    try {
        node->proposeProductCode("M6", "guess");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unknown product code mode 'guess'");
    }
    node->assignProposedProductCode("M6", "file_configuration");
    EXPECT_EQ(node->getComponentProp("engineering_code", "M6"), "Frame.old_M6");
    EXPECT_EQ(node->getComponentProp("name", "M6"), "Frame.old") << "an empty name takes the file's";
    EXPECT_EQ(node->proposeDocumentCode("file"), "Frame.old");
}

TEST_F(DocumentNode, PreviewPathsIgnoreCaseAndSlashes) {
    const std::string a = model_object::previewPath("C:/Work/Bolt.fprt");
    const std::string b = model_object::previewPath("c:\\work\\bolt.fprt");
    EXPECT_EQ(fs::path(a).filename().string().substr(0, 17), fs::path(b).filename().string().substr(0, 17));
    EXPECT_NE(a, b) << "each keeps its own name part";
    EXPECT_EQ(FileModelObject::toOrdArray("A1"), "65, 49");
    EXPECT_EQ(FileModelObject::toOrdArray(""), "");
}

// The ERP's next document name is always "D-9".
class NamingConnector : public model_object::ErpConnector {
public:
    Value getNextDocumentName(const Value&) override { return "D-9"; }
};

TEST_F(DocumentNode, ARenameNeverSavesOverAFileThatIsThere) {
    auto node = std::make_unique<FileModelObject>(std::make_shared<NamingConnector>());
    node->setTemplateCadExtention(adapter, bolt());
    adapter->offered.insert("saveFileAs");
    std::ofstream(fs::path(configuration.pws()) / "D-9.fprt") << "taken";
    try {
        node->renameFile();
        ADD_FAILURE() << "the rename went on";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("already exists"), std::string::npos) << error.what();
    }
    EXPECT_EQ(node->fileName(), "C:/w/bolt.fprt");
    EXPECT_EQ(node->getDocCode(), "D-1");
    fs::remove(fs::path(configuration.pws()) / "D-9.fprt");
    adapter->active = "C:/w/top.fasm";
    EXPECT_EQ(node->renameFile(), "D-9");
    EXPECT_EQ(node->fileName(), (fs::path(configuration.pws()) / "D-9.fprt").string());
    EXPECT_EQ(adapter->calls.back()[0], "saveFileAs") << "the node's own file is saved, not the active document";
    EXPECT_EQ(adapter->calls.back()[1], "C:/w/bolt.fprt");
}

TEST_F(DocumentNode, ASaveIsTrustedOnlyWhenTheFileIsWritten) {
    TempDir dir;
    const std::string path = (dir.path() / "bolt.fprt").string();
    std::ofstream(path) << "{}";
    auto node = loaded(bolt(path));
    adapter->active = "C:/w/top.fasm";
    EXPECT_TRUE(node->cadSave());
    // The node's own document is saved, and the one active before is active again.
    EXPECT_EQ(adapter->calls, (std::vector<Value>{Value::array({"setActiveDocument", path}), Value::array({"save"}),
                                                 Value::array({"setActiveDocument", "C:/w/top.fasm"})}));
    adapter->active = path;
    adapter->offered.insert("openStates");
    adapter->openStatesAnswer = {{kestrova::filesystem::paths::joinWindows(dir.str(), "BOLT.FPRT"), {{"open", true}, {"modified", true}}}};
    EXPECT_EQ(node->notWrittenReason(), "the CAD still holds changes not saved");
    EXPECT_FALSE(node->cadSave());
    adapter->openStatesAnswer = Value::object();
    kestrova::filesystem::paths::setWritable(path, false);
    EXPECT_EQ(node->notWrittenReason(), "the file is read-only");
    kestrova::filesystem::paths::setWritable(path, true);
    // A CAD that cannot say is no reason; the log names its error by kind and text.
    adapter->openStatesFailure = "the CAD is busy";
    LogCapture log;
    EXPECT_EQ(node->notWrittenReason(), "");
    EXPECT_EQ(log.matching("WARNING:The CAD could not say whether " + path + " is saved: runtime_error('the CAD is busy')")
                  .size(),
              1u)
        << (log.lines().empty() ? std::string() : log.lines().back());
}

// A CAD that cannot say whether its active document is a drawing.
class BusyDrawingTest : public ScriptedAdapter {
public:
    using ScriptedAdapter::ScriptedAdapter;
    bool is2D() override { throw std::runtime_error("the CAD is busy"); }
};

// Asked for many nodes at once or for one, the drawing test's failure is the asker's: the
// batch says nothing of it and leaves the node to answer with the CAD's error.
TEST_F(DocumentNode, ADrawingTestTheCadCannotAnswerIsTheAskersError) {
    auto node = std::make_unique<FileModelObject>();
    node->setTemplateCadExtention(std::make_shared<BusyDrawingTest>(Value()), bolt());
    LogCapture log;
    FileModelObject::cacheDrawingFiles({node.get()});
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    EXPECT_THROW(node->has_drawing_file(), std::runtime_error);
}

// The CAD may name the file it holds in another form than the node does: any spelling of the
// same path by Windows rules is the node's file; another file, or a state without changes, is not.
TEST_F(DocumentNode, TheCadsChangesAreFoundUnderAnyFormOfTheFilesPath) {
    TempDir dir;
    const std::string path = (dir.path() / "bolt.fprt").string();
    std::ofstream(path) << "{}";
    auto node = loaded(bolt(path));
    adapter->offered.insert("openStates");
    const std::string folder = dir.str();
    const Value modified = {{"open", true}, {"modified", true}};
    struct Case {
        std::string label, answered;
        Value state;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"letter case and backslashes", kestrova::filesystem::paths::joinWindows(folder, "BOLT.FPRT"), modified,
         "the CAD still holds changes not saved"},
        {"a current-folder segment", folder + "/./bolt.fprt", modified, "the CAD still holds changes not saved"},
        {"a parent-folder segment", folder + "/sub/../bolt.fprt", modified, "the CAD still holds changes not saved"},
        {"a doubled separator", folder + "//bolt.fprt", modified, "the CAD still holds changes not saved"},
        {"another file", folder + "/sub/bolt.fprt", modified, ""},
        {"saved", path, {{"open", true}, {"modified", false}}, ""},
        {"an empty state", path, Value::object(), ""},
    };
    for (const auto& c : cases) {
        adapter->openStatesAnswer = Value{{c.answered, c.state}};
        EXPECT_EQ(node->notWrittenReason(), c.reason) << c.label;
    }
}

// A property's name is one copy per text, whichever thread names it and however many names a
// thread meets: more names than a thread keeps at hand, so that they take each other's places.
TEST(PropNames, AreOneCopyPerTextWhicheverThreadNamesThem) {
    using model_object::PropName;
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back("Property " + std::to_string(i));
    std::vector<PropName> here(texts.begin(), texts.end());
    std::vector<PropName> there;
    std::thread([&] { there.assign(texts.rbegin(), texts.rend()); }).join();
    const std::size_t count = texts.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PropName again(texts[i]);
        EXPECT_EQ(again.str(), texts[i]);
        EXPECT_TRUE(again == here[i]) << texts[i];
        EXPECT_TRUE(again == there[count - 1 - i]) << texts[i];
        EXPECT_FALSE(again == here[(i + 1) % count]) << texts[i];
    }
}

}  // namespace
}  // namespace kestro_plm_core::testing
