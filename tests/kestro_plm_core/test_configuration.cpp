// The merged field-mapping template, its layers and the lookup tables made from it.
#include <gtest/gtest.h>

#include <QSettings>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "support.h"

namespace kestro_plm_core::cad {
namespace {

using testing::entry;
using testing::TestApplication;

// A template whose product code is the ERP's default code.
class DefaultCodeTemplate : public ConfigurationTemplate {
public:
    DefaultCodeTemplate() {
        // Replaces the accessor while the template is being constructed, so the different product
        // code is in place before the configuration resolves any field name with it.
        redefine("odoo_product_code", [] { return common::Value("default_code"); });
    }
};

// Supplies the template above in place of the default one. Binding this application instead of the
// plain one is the whole difference between the two set-ups.
class DefaultCodeApplication : public TestApplication {
public:
    std::shared_ptr<ConfigurationTemplate> configuration_class() const override {
        return std::make_shared<DefaultCodeTemplate>();
    }
};

// Holds a configuration that is not yet bound, since the tests differ in which application they
// bind and when. Its user data goes to a temporary folder, so settings written by a test do not
// reach the user's own.
class ConfigurationTest : public ::testing::Test {
protected:
    // The field names are registered before a test binds an application, because binding builds
    // templates that resolve logical names such as product_code through them.
    void SetUp() override {
        testing::registerOdooFields();
        config.set_user_data_dir(temp.str());
    }
    // Returns the keys in the order of the merged dictionary, so comparing with a vector checks
    // the position of an entry as well as its presence.
    std::vector<std::string> productKeys() { return config._configT()->product_attributes().keys(); }

    testing::TempDir temp;
    Configuration config;
    TestApplication app;
};

TEST_F(ConfigurationTest, UnboundConfigurationAnswersTheCoreAndCannotMakeATemplate) {
    Configuration fresh;
    EXPECT_EQ(fresh.applicationName(), "KestroPLMCore");
    EXPECT_EQ(fresh.author(), "Kestrova");
    EXPECT_TRUE(fresh.supported_integrations().empty());
    // No value differs from an empty list here: supported_integrations answers an empty list while
    // cad_integrations answers nothing at all.
    EXPECT_FALSE(fresh.cad_integrations().has_value());
    EXPECT_EQ(fresh.logo_image(), "");
    EXPECT_TRUE(fresh.own_cad_adapters().empty());
    // Written as try and catch because the message is checked too: it must name the application
    // that has no ERP.
    try {
        fresh._configT();
        FAIL() << "a template was made without an ERP";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "The application KestroPLMCore names no ERP (its class attribute erp)");
    }
    // Nothing was stored: a later bind makes the template.
    fresh.setApplication(&app);
    // The same object that just failed is used, which shows that the failed call left no half-made
    // template behind.
    EXPECT_NE(fresh._configT(), nullptr);
    EXPECT_EQ(fresh.ported_suffix(), ".larkspan_ported");
}

TEST_F(ConfigurationTest, DefaultTemplateResolvesLogicalFieldsThroughTheErpMap) {
    config.setApplication(&app);
    auto tpl = config._configT();
    // The logical name product_code stands for the ERP's engineering_code here; the search fields
    // and name properties below are built from such resolved names.
    EXPECT_EQ(tpl->field("product", "product_code"), "engineering_code");
    EXPECT_TRUE(tpl->erp_field_overrides().empty());
    EXPECT_EQ(tpl->product_search_fields(), (std::vector<std::string>{"engineering_code", "engineering_revision"}));
    EXPECT_EQ(tpl->getOdooIrAttachmentNameProps(),
              (std::vector<std::optional<std::string>>{"engineering_code", "engineering_revision"}));
    EXPECT_EQ(tpl->getOdooProductProductNameProps(),
              (std::vector<std::optional<std::string>>{"default_code", "engineering_code", "engineering_revision", "name"}));
    EXPECT_EQ(tpl->odoo_preview(), "image_1920");
    EXPECT_EQ(tpl->odoo_document_file_path(), "INTEGRATION_FILE_PATH");
    // A logical name in an entry is resolved; a native one passes through.
    EXPECT_EQ(tpl->erp_prop_name("bom_line", *entry("product_qty")), "product_qty");
    EXPECT_EQ(tpl->erp_prop_name("bom_line", *entry("description")), "description");
    // An entry that names no ERP field gives no name, rather than an empty string or an exception.
    EXPECT_EQ(tpl->erp_prop_name("bom_line", *entry(std::nullopt)), std::nullopt);
}

TEST_F(ConfigurationTest, RedefinedAccessorIsLaidOverTheErpMap) {
    DefaultCodeApplication custom;
    config.setApplication(&custom);
    auto tpl = config._configT();
    auto overrides = tpl->erp_field_overrides();
    // One redefined accessor gives exactly one override, grouped under its object type: product,
    // with product_code mapped to default_code.
    ASSERT_EQ(overrides.size(), 1u);
    EXPECT_EQ(overrides[0].first, "product");
    EXPECT_EQ(overrides[0].second, (vuvidevur::core::FieldNames{{"product_code", "default_code"}}));
    EXPECT_EQ(tpl->field("product", "product_code"), "default_code");
    // Two logical names now lead to the same ERP field; the override of one does not disturb the
    // other.
    EXPECT_EQ(tpl->field("product", "product_default_code"), "default_code");
    EXPECT_EQ(tpl->erp_prop_name("product", *entry("product_code")), "default_code");
    EXPECT_EQ(tpl->_resolving_fields, false);
}

TEST_F(ConfigurationTest, LayerReplacingAnAccessorChangesAnswersButNotStoredEntries) {
    config.setApplication(&app);
    // This read comes before the layer is set so that field names are already cached. Without it
    // the later checks could pass even if the update forgot to drop the cache.
    EXPECT_EQ(config._configT()->product_search_fields()[0], "engineering_code");
    auto layer = std::make_shared<FixedLayer>();
    layer->replacedAccessors = {{"odoo_product_code", [] { return common::Value("part_no"); }}};
    config.setCadExtention(layer, "inventor");
    auto tpl = config._configT();
    // The cached field names were dropped by the update.
    EXPECT_EQ(tpl->odoo_product_code(), "part_no");
    EXPECT_EQ(tpl->field("product", "product_code"), "part_no");
    EXPECT_EQ(tpl->product_search_fields()[0], "part_no");
    // The entry was built with the name resolved earlier and keeps it. A replaced accessor changes
    // what the template answers, so a layer that wants another field in the entry must replace the
    // entry too.
    EXPECT_EQ(tpl->product_attributes().at("odoo_product_code")->odoo, "engineering_code");
}

// A layer may replace each accessor the template names as replaceable, and no other.
TEST_F(ConfigurationTest, ALayerReplacesExactlyTheAccessorsTheTemplateNames) {
    config.setApplication(&app);
    // Gives each accessor its own recognisable answer, for example x_odoo_product_code for
    // odoo_product_code, so that a replacement stored under the wrong name would show. The two
    // list accessors get a one-element array because their callers expect a list.
    auto answerOf = [](const std::string& name) {
        const common::Value text = "x_" + name;
        // Two accessors answer lists of fields.
        return name == "odoo_product_mandatory" || name == "product_search_fields" ? common::Value::array({text}) : text;
    };
    auto layer = std::make_shared<FixedLayer>();
    for (const char* name : ConfigurationTemplate::_update_function)
        layer->replacedAccessors.emplace_back(name, [answerOf, name] { return answerOf(name); });
    // This name is not in the template's list of replaceable accessors, so the replacement must be
    // ignored: erp_name still answers odoo at the end of the test.
    layer->replacedAccessors.emplace_back("erp_name", [] { return common::Value("not replaceable"); });
    config.setCadExtention(layer, "inventor");
    auto tpl = config._configT();
    for (const char* name : ConfigurationTemplate::_update_function) {
        // Checks both sides of a replacement: the accessor no longer counts as the template's own,
        // and calling it by name gives the layer's answer.
        EXPECT_FALSE(tpl->isBaseAccessor(name)) << name;
        EXPECT_EQ(tpl->accessor(name), answerOf(name));
    }
    EXPECT_EQ(tpl->odoo_product_code(), "x_odoo_product_code");
    EXPECT_EQ(tpl->erp_name(), "odoo");
}

TEST_F(ConfigurationTest, LayersMergeInOrderAndEachRebuildReturnsToTheApplicationLayer) {
    config.setApplication(&app);
    auto cad = std::make_shared<FixedLayer>();
    // One key exists already in the application's layer and one is new. The known key keeps its
    // fourth place and gets the new entry; Part Number is appended after it.
    cad->productAttributes = AttributeDict{{"odoo_product_name", entry("description")},
                                           {"Part Number", entry("default_code")}};
    config.setCadExtention(cad, "inventor");
    EXPECT_EQ(productKeys(), (std::vector<std::string>{"odoo_product_default_code", "odoo_product_code",
                                                       "odoo_product_revision", "odoo_product_name", "Part Number"}));
    auto merged = config._configT()->product_attributes().at("odoo_product_name");
    EXPECT_EQ(merged->odoo, "description");
    EXPECT_FALSE(merged->value_type.has_value());  // replaced whole, not combined

    // Last one wins on a shared ERP field; the loser keeps its other tables.
    auto product = config.PRODUCT();
    // default_code is claimed by odoo_product_default_code and then by Part Number. The later
    // entry takes the field in both directions, yet the value type of the earlier one can still be
    // looked up.
    EXPECT_EQ(product->CAD_ODOO.count("odoo_product_default_code"), 0u);
    EXPECT_EQ(product->CAD_ODOO.at("Part Number"), "default_code");
    EXPECT_EQ(config.getProductCadPropNameFromOdoo("default_code"), "Part Number");
    EXPECT_EQ(config.getProductPropValTypeFromOdoo("odoo_product_default_code"), ValueType::text());

    // A new CAD layer replaces the previous one whole: its entries do not linger.
    auto other = std::make_shared<FixedLayer>();
    other->productAttributes = AttributeDict{{"SW Number", entry("default_code")}};
    config.setCadExtention(other, "solidworks");
    EXPECT_EQ(productKeys(), (std::vector<std::string>{"odoo_product_default_code", "odoo_product_code",
                                                       "odoo_product_revision", "odoo_product_name", "SW Number"}));
    // The first CAD had changed this entry to description. Getting name back shows that the
    // rebuild started from the application's layer and not from the previous merge.
    EXPECT_EQ(config._configT()->product_attributes().at("odoo_product_name")->odoo, "name");
    EXPECT_EQ(config.activeCadName, "solidworks");
    // An empty name keeps the active CAD.
    config.setCadExtention(other);
    EXPECT_EQ(config.activeCadName, "solidworks");
}

TEST_F(ConfigurationTest, SwitchingCadDropsThePreviousCadsCustomerLayerWithIt) {
    config.setApplication(&app);
    // Contributes a single product entry under a name chosen by the test. Answering nullopt for
    // the other dictionary kinds means that the layer adds nothing to them.
    class Customer : public CustomerLayer {
    public:
        explicit Customer(std::string property) : property_(std::move(property)) {}
        std::optional<AttributeDict> attributes(DictKind kind) override {
            if (kind != DictKind::Product) return std::nullopt;
            return AttributeDict{{property_, entry("default_code")}};
        }

    private:
        std::string property_;
    };
    config.setCadExtention(std::make_shared<FixedLayer>(), "inventor");
    // The CAD's name ties the customer layer to inventor, which is what lets the configuration
    // decide below whether to keep or drop it.
    config.setCustom(std::make_shared<Customer>("INV Code"), "inventor");
    EXPECT_TRUE(config._configT()->product_attributes().contains("INV Code"));
    // Re-activating the same CAD keeps its layer.
    config.setCadExtention(std::make_shared<FixedLayer>(), "inventor");
    EXPECT_TRUE(config._configT()->product_attributes().contains("INV Code"));
    // Another CAD without a customer layer of its own: nothing of the first remains.
    config.setCadExtention(std::make_shared<FixedLayer>(), "solidworks");
    EXPECT_FALSE(config._configT()->product_attributes().contains("INV Code"));
    // Without a customer layer there is still an object to ask, one that has no members, so
    // callers need no null check.
    EXPECT_FALSE(config._configTCustom()->hasMember("anything"));
    // With the customer's entry gone, default_code is held by the application's own entry again,
    // not left without a holder.
    EXPECT_EQ(config.PRODUCT()->ODOO_CAD.at("default_code"), "odoo_product_default_code");
    config.setCustom(std::make_shared<Customer>("SW Code"), "solidworks");
    EXPECT_EQ(config.PRODUCT()->ODOO_CAD.at("default_code"), "SW Code");
}

// The company's links are laid over the templates' product entries for the active CAD only: a
// link takes its field and its CAD property, and every other entry of the templates stays.
TEST_F(ConfigurationTest, ServerMappingLinksAreLaidOverTheTemplatesForTheActiveCadOnly) {
    config.setApplication(&app);
    // Two links share the field name: one has an empty language and is the field itself, the other
    // is its Italian translation. solidedge is present with an empty list and solidworks is
    // absent, so both ways of having no links are covered.
    auto settings = common::Value::parse(R"({
      "mapping": {"inventor": [
        {"cad": "Description", "erp_field": "name", "erp_type": "char", "language": "", "readonly": true},
        {"cad": "Desc IT", "erp_field": "name", "erp_type": "char", "language": "it_IT"}
      ], "solidedge": []}
    })");
    config.setCadExtention(std::make_shared<FixedLayer>(), "solidworks");
    config.setServerMapping(std::make_shared<ServerMapping>(settings));
    EXPECT_TRUE(config._configT()->product_attributes().contains("odoo_product_code"));
    EXPECT_EQ(config.PRODUCT()->ODOO_CAD.at("name"), "odoo_product_name") << "not the active CAD: no link";

    // The mapping is not passed again. It was stored while solidworks was active, and changing the
    // CAD is enough to lay inventor's links.
    config.setCadExtention(std::make_shared<FixedLayer>(), "inventor");
    // The link of name replaces the template's entry of name; the others stay, the link last.
    EXPECT_EQ(productKeys(), (std::vector<std::string>{"odoo_product_default_code", "odoo_product_code",
                                                       "odoo_product_revision", "Description"}));
    auto product = config.PRODUCT();
    EXPECT_EQ(product->CAD_ODOO.at("Description"), "name");
    EXPECT_EQ(product->ODOO_CAD.at("engineering_code"), "odoo_product_code");
    EXPECT_TRUE(product->ODOO_READONLY.at("name"));
    // A link with a language makes no product entry, which is why Desc IT is missing from the keys
    // above. It is kept apart as a pair of field and language.
    EXPECT_EQ(product->CAD_LANGUAGE.at("Desc IT"), (std::pair<std::string, std::string>{"name", "it_IT"}));
    // The translation link says nothing about being read-only, so it gets no entry here, while the
    // link with readonly set to true is found in ODOO_READONLY.
    EXPECT_EQ(product->LANGUAGE_READONLY.count("Desc IT"), 0u);
    // The template's entry lost its field to the link and was removed whole, so asking for it by
    // its old CAD name must fail, not answer an outdated field.
    EXPECT_THROW(config.getProductOdooPropNameFromCad("odoo_product_name"), std::out_of_range);

    // A CAD whose links are an empty list: the templates' product entries.
    config.setCadExtention(std::make_shared<FixedLayer>(), "solidedge");
    EXPECT_EQ(productKeys(), (std::vector<std::string>{"odoo_product_default_code", "odoo_product_code",
                                                       "odoo_product_revision", "odoo_product_name"}));

    // Withdrawn: the CAD's and the template's entries, the translations gone.
    config.setCadExtention(std::make_shared<FixedLayer>(), "inventor");
    config.setServerMapping(nullptr);
    // Passing null does not leave a null mapping: the shared empty one takes its place, and the
    // translations are present but empty.
    EXPECT_EQ(config.server_mapping(), EMPTY_SERVER_MAPPING());
    EXPECT_TRUE(config._configT()->product_attributes().contains("odoo_product_name"));
    EXPECT_TRUE(config.PRODUCT()->CAD_LANGUAGE.empty());
    ASSERT_TRUE(config._serverTranslations().has_value());
    EXPECT_TRUE(config._serverTranslations()->empty());
}

// A CAD property the CAD's template reads a field from, linked by the company to another field,
// feeds both: the link's field through the link, the template's through its own entry; a field
// the company links itself is no longer read from the template's property.
TEST_F(ConfigurationTest, APropertyLinkedToAnotherFieldStillFeedsTheTemplatesField) {
    config.setApplication(&app);
    auto cadTemplate = std::make_shared<FixedLayer>();
    // Three entries for three outcomes: Part Number is not linked, Stock Number is linked to a
    // different field, and the field of Description is linked to a different property.
    cadTemplate->productAttributes = AttributeDict{
        {"Part Number", entry("default_code")}, {"Stock Number", entry("name")}, {"Description", entry("description")}};
    config.setCadExtention(cadTemplate, "inventor");
    config.setServerMapping(std::make_shared<ServerMapping>(common::Value::parse(R"({"mapping": {"inventor": [
        {"cad": "Stock Number", "erp_field": "barcode", "erp_type": "char"},
        {"cad": "Material", "erp_field": "description", "erp_type": "text"}]}})")));
    auto product = config.PRODUCT();
    EXPECT_EQ(product->CAD_ODOO.at("Stock Number"), "barcode");
    // CAD_ODOO holds one field for a property, and the link takes that place with barcode. The
    // template's field name is kept as an additional one, reached through alsoFeed.
    ASSERT_NE(product->alsoFeed("Stock Number", "name"), nullptr);
    // Seen from the ERP side both fields lead to the same property: name and barcode each answer
    // Stock Number.
    EXPECT_EQ(product->ODOO_CAD.at("name"), "Stock Number");
    EXPECT_EQ(product->ODOO_CAD.at("barcode"), "Stock Number");
    EXPECT_EQ(product->ODOO_CAD.at("default_code"), "Part Number");
    EXPECT_EQ(product->ODOO_CAD.at("description"), "Material") << "the company links description itself";
    // Description fed nothing but description. Once Material holds that field, the property has
    // none left and drops out of the table.
    EXPECT_EQ(product->CAD_ODOO.count("Description"), 0u);
    // A later entry of the template's field takes it from the property, as from any holder.
    class Customer : public CustomerLayer {
        std::optional<AttributeDict> attributes(DictKind kind) override {
            if (kind != DictKind::Product) return std::nullopt;
            return AttributeDict{{"Title", entry("name")}};
        }
    };
    // No CAD name is given, so the layer applies to the active one. Title takes name from Stock
    // Number, which loses the additional field but keeps its link to barcode.
    config.setCustom(std::make_shared<Customer>());
    EXPECT_EQ(config.PRODUCT()->ODOO_CAD.at("name"), "Title");
    EXPECT_EQ(config.PRODUCT()->alsoFeed("Stock Number", "name"), nullptr);
    EXPECT_EQ(config.PRODUCT()->CAD_ODOO.at("Stock Number"), "barcode");
}

// A CAD that reports a property under two names: the template reads it by the one, the company
// links it by the other. The template's entry feeds its field through the link, so that the
// property is one entry of the mapping, read and written back under the link's name; an entry of
// the property that feeds no field of its own, or the cut-list's, stays where the template has it.
TEST_F(ConfigurationTest, ATemplatesEntryFeedsItsFieldThroughTheLinkOfTheSamePropertyUnderItsOtherName) {
    // Translates three of the template's names to the ones used by the company's links, such as
    // Stock Number to PS.Stock Number. Other names come back unchanged, so Part Number matches no
    // link.
    class TwoNames : public FixedLayer {
        std::string mappingName(const std::string& cadName) const override {
            const bool twoNames = cadName == "Stock Number" || cadName == "Cut Stock" || cadName == "Vendor";
            return twoNames ? "PS." + cadName : cadName;
        }
    };
    config.setApplication(&app);
    auto cadTemplate = std::make_shared<TwoNames>();
    AttributeEntry cut;
    cut.odoo = "description_sale";
    cut.is_cutted = true;
    // Each entry is a different case: no link, an ordinary field to pass on, a cut-list field, and
    // an entry without a field. The last three all have a link under their other name.
    cadTemplate->productAttributes = AttributeDict{{"Part Number", entry("default_code")},
                                                   {"Stock Number", entry("name")},
                                                   {"Cut Stock", makeEntry(std::move(cut))},
                                                   {"Vendor", entry(std::nullopt)}};
    config.setCadExtention(cadTemplate, "inventor");
    config.setServerMapping(std::make_shared<ServerMapping>(common::Value::parse(R"({"mapping": {"inventor": [
        {"cad": "PS.Stock Number", "erp_field": "barcode", "erp_type": "char"},
        {"cad": "PS.Cut Stock", "erp_field": "volume", "erp_type": "float"},
        {"cad": "PS.Vendor", "erp_field": "weight", "erp_type": "float"}]}})")));
    auto product = config.PRODUCT();
    EXPECT_EQ(product->CAD_ODOO.count("Stock Number"), 0u) << "read under the link's name only";
    EXPECT_EQ(product->CAD_ODOO.at("PS.Stock Number"), "barcode");
    // The template's entry has moved to the link's name: PS.Stock Number feeds barcode by the link
    // and name by the template, and no second entry for the same property remains.
    ASSERT_NE(product->alsoFeed("PS.Stock Number", "name"), nullptr);
    EXPECT_EQ(product->ODOO_CAD.at("name"), "PS.Stock Number");
    EXPECT_EQ(product->ODOO_CAD.at("default_code"), "Part Number") << "a property no link takes";
    // Cut-list fields live in a table of their own, so this entry cannot be joined to the ordinary
    // link of PS.Cut Stock and stays under its own name.
    EXPECT_EQ(product->CAD_ODOO_CUTTED.at("Cut Stock"), "description_sale");
    // Vendor names no field, so there is nothing to pass on to PS.Vendor: the entry remains and
    // the link gets no additional field.
    EXPECT_TRUE(product->CAD_ODOO.count("Vendor"));
    EXPECT_EQ(product->CAD_ODOO_ALSO.count("PS.Vendor"), 0u);
}

TEST_F(ConfigurationTest, CustomerEntryWinsOverTheServerLink) {
    config.setApplication(&app);
    config.setCadExtention(std::make_shared<FixedLayer>(), "inventor");
    // The link and the customer's entry below use the same property, Description, for different
    // fields. The customer's layer is laid after the links, so its description_sale replaces name.
    config.setServerMapping(std::make_shared<ServerMapping>(common::Value::parse(
        R"({"mapping": {"inventor": [{"cad": "Description", "erp_field": "name", "erp_type": "char"}]}})")));
    class Customer : public CustomerLayer {
        std::optional<AttributeDict> attributes(DictKind kind) override {
            if (kind != DictKind::Product) return std::nullopt;
            return AttributeDict{{"Description", entry("description_sale")}};
        }
    };
    config.setCustom(std::make_shared<Customer>());
    EXPECT_EQ(config.getProductOdooPropNameFromCad("Description"), "description_sale");
}

TEST_F(ConfigurationTest, FailingLayerLeavesThePreviousCompleteMappingInForce) {
    config.setApplication(&app);
    auto good = std::make_shared<FixedLayer>();
    good->productAttributes = AttributeDict{{"Part Number", entry("default_code")}};
    config.setCadExtention(good, "inventor");
    // Both are held so that the later comparisons test identity: after the failure the
    // configuration must return these same objects, not equal ones built again.
    auto tplBefore = config._configT();
    auto productBefore = config.PRODUCT();

    // Its document dictionary is laid, then its product dictionary fails half way.
    class Failing : public CustomerLayer {
        std::optional<AttributeDict> attributes(DictKind kind) override {
            if (kind == DictKind::Document) return AttributeDict{{"Half", entry("half_field")}};
            throw std::runtime_error("the customer layer broke");
        }
    };
    auto previousCustomer = config._configTCustom();
    EXPECT_THROW(config.setCustom(std::make_shared<Failing>()), std::runtime_error);
    EXPECT_EQ(config._configT(), tplBefore);
    EXPECT_EQ(config.PRODUCT(), productBefore);
    // The document entry was accepted before the product dictionary failed. Its absence shows that
    // a rebuild takes effect as a whole or not at all.
    EXPECT_FALSE(config._configT()->document_attributes().contains("Half"));
    EXPECT_EQ(config._configTCustom(), previousCustomer);
    EXPECT_EQ(config.getProductCadPropNameFromOdoo("default_code"), "Part Number");

    // A server mapping of the wrong shape fails the same way.
    EXPECT_THROW(config.setServerMapping(std::make_shared<ServerMapping>(
                     common::Value::parse(R"({"mapping": {"inventor": ["not a link"]}})"))),
                 std::invalid_argument);
    // The mapping with a plain string in place of a link is refused, and the one in force before,
    // here the empty one, is answered again together with the old tables.
    EXPECT_EQ(config.server_mapping(), EMPTY_SERVER_MAPPING());
    EXPECT_EQ(config.PRODUCT(), productBefore);
}

// The one-to-one rule and the cut tables of the lookup build.
TEST_F(ConfigurationTest, LookupTablesFollowTheOneToOneRuleAndKeepCutEntriesApart) {
    config.setApplication(&app);
    AttributeEntry cut;
    cut.odoo = "name";
    cut.is_cutted = true;
    auto layer = std::make_shared<FixedLayer>();
    // The cut entry names the same field as the ordinary odoo_product_name, and two entries name
    // none, so both kinds of collision appear in one build.
    layer->productAttributes = AttributeDict{{"Cut Name", makeEntry(cut)},
                                             {"No Field A", entry(std::nullopt)},
                                             {"No Field B", entry(std::nullopt)}};
    config.setCadExtention(layer, "inventor");
    auto product = config.PRODUCT();
    EXPECT_EQ(product->CAD_ODOO_CUTTED.at("Cut Name"), "name");
    EXPECT_EQ(product->ODOO_CAD_CUTTED.at("name"), "Cut Name");
    EXPECT_EQ(product->ODOO_CAD.at("name"), "odoo_product_name");  // the ordinary entry stays
    // A cut property is known through the cut tables alone; the ordinary lookup treats it like a
    // name outside the mapping.
    EXPECT_THROW(config.getProductOdooPropNameFromCad("Cut Name"), std::out_of_range);
    // Entries naming no field: only the last keeps CAD_ODOO.
    EXPECT_EQ(product->CAD_ODOO.count("No Field A"), 0u);
    // Having no field counts as a key like any other, so the one-to-one rule applies: No Field B
    // comes last and displaces No Field A.
    EXPECT_EQ(product->ODOO_CAD.at(std::nullopt), "No Field B");
    EXPECT_TRUE(product->CAD_TRANSLATION.at("No Field B").empty());
    // A known entry without a value type answers nullopt, in contrast to an unknown name, which
    // throws.
    EXPECT_EQ(config.getProductPropValTypeFromOdoo("No Field B"), std::nullopt);
    // Every lookup refuses a name outside the mapping.
    EXPECT_THROW(config.getDocumentCadPropNameFromOdoo("nothing"), std::out_of_range);
    EXPECT_THROW(config.getRelationPropValTypeFromOdoo("nothing"), std::out_of_range);
    EXPECT_EQ(config.getRelationOdooPropNameFromCad("RELQTY"), "product_qty");
    EXPECT_EQ(config.getRelationPropValTypeFromOdoo("EXCLUDE"), ValueType::boolean());
    EXPECT_EQ(config.getDocumentOdooPropNameFromCad("odoo_document_code"), "engineering_code");
    EXPECT_EQ(config.DOCUMENT()->CAD_TRANSLATION.at("odoo_document_code"),
              (std::vector<std::pair<std::string, std::string>>{{"IT", "odoo_document_code_IT"}}));
}

TEST_F(ConfigurationTest, EveryRebuildMakesNewTablesSoOldHoldersStaySteady) {
    config.setApplication(&app);
    auto held = config.PRODUCT();
    config.setCadExtention(std::make_shared<FixedLayer>(), "inventor");
    EXPECT_NE(config.PRODUCT(), held);
    // The held pointer keeps the old tables alive and readable after the rebuild, so code in the
    // middle of a read is not disturbed by a change of CAD.
    EXPECT_EQ(held->CAD_ODOO.at("odoo_product_code"), "engineering_code");
}

TEST_F(ConfigurationTest, UserDataFolderFollowsTheBoundApplication) {
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    // A new configuration is needed because the fixture's has its folder set by hand, which would
    // hide how the folder is found.
    Configuration fresh;
    // Asked once before binding so that a folder is remembered; otherwise the check after the bind
    // would not show that it was forgotten.
    const std::string core = fresh.user_data_dir();
    EXPECT_NE(core.find("KestroPLMCore"), std::string::npos);
    fresh.setApplication(&app);
    // Binding forgets the remembered folder: the new application's is found again.
    const std::string product = fresh.user_data_dir();
    // Searching backwards from position 0 can match at the start alone, so 0 means that the path
    // begins with the redirected data folder.
    EXPECT_EQ(product.rfind((temp.path() / "data").string(), 0), 0u);
    EXPECT_NE(product.find("Larkspan"), std::string::npos);
}

TEST_F(ConfigurationTest, ApplicationWithoutAnErpCannotBeBoundOverAWorkingOne) {
    config.setApplication(&app);
    auto tpl = config._configT();
    TestApplication noErp("Nameless", std::nullopt);
    EXPECT_THROW(config.setApplication(&noErp), std::invalid_argument);
    // The refused application is recorded as the bound one all the same, while the template and
    // the lookup tables stay those of the previous application.
    EXPECT_EQ(config.application(), &noErp);
    EXPECT_EQ(config._configT(), tpl);
    EXPECT_EQ(config.getProductOdooPropNameFromCad("odoo_product_code"), "engineering_code");
}

TEST_F(ConfigurationTest, SettingsStoresAreNamedAfterTheApplication) {
    config.setApplication(&app);
    // Set again after the bind, because binding forgets the folder given in SetUp and the settings
    // file would be looked for elsewhere.
    config.set_user_data_dir(temp.str());
    EXPECT_EQ(config.settings()->fileName().toStdString(), (temp.path() / "Larkspan-Settings.cfg").string());
    EXPECT_EQ(config.qsettings()->applicationName().toStdString(), "Larkspan");
    // A named store gets the name appended to the application's with a hyphen, which keeps it
    // apart from the main settings under the same organization.
    EXPECT_EQ(config.qsettings("DynamicList")->applicationName().toStdString(), "Larkspan-DynamicList");
    EXPECT_EQ(config.qsettings()->organizationName().toStdString(), "Kestrova");
}

TEST(RevisionConversion, ReadsWholeNumbersAndRefusesOthers) {
    struct Case {
        common::Value in;
        std::optional<long long> out;
    };
    // Null, empty and blank text count as revision 0. Numbers are cut toward zero, so -2.9 gives
    // -2 and not -3, while text must be a whole number apart from surrounding blanks: 2.9 is
    // accepted as a number but "1.5" as text is refused.
    const Case cases[] = {{nullptr, 0}, {"", 0},      {"   ", 0},   {"3", 3},      {" 2 ", 2},
                          {2.9, 2},     {-2.9, -2},   {"B", std::nullopt}, {"1.5", std::nullopt}};
    for (const auto& c : cases) {
        // A case without an expected number is one that must throw; the dumped input in the
        // message tells which row failed.
        if (c.out) {
            EXPECT_EQ(revision(c.in), *c.out) << c.in.dump();
        } else {
            EXPECT_THROW(revision(c.in), ValueConversionError) << c.in.dump();
        }
    }
}

}  // namespace
}  // namespace kestro_plm_core::cad
