#include "kestro_app_larkspan/application/cad_templates.h"

#include <string>
#include <utility>
#include <vector>

namespace kestro_app_larkspan {

namespace cad = kestro_plm_core::cad;

namespace {

using Rows = std::vector<std::pair<const char*, const char*>>;

cad::AttributeDict dictOf(const Rows& rows, const cad::ValueType& type) {
    cad::AttributeDict dict;
    for (const auto& [property, field] : rows) {
        cad::AttributeEntry entry;
        entry.odoo = field;
        entry.value_type = type;
        dict.set(property, cad::makeEntry(std::move(entry)));
    }
    return dict;
}

// The CAD property each CAD keeps a file's revision in: Inventor's and Solid Edge's standard
// "Revision Number", SolidWorks' custom "Revision" (it has no standard one).
const char* revisionProperty(const std::string& cad) { return cad == "solidworks" ? "Revision" : "Revision Number"; }

// The file's revision, its document's and (where the company's mapping links no property to
// it) its product's: New Revision writes the new one there, and the next Upload and check-in read
// it (asked for by issue 76: the templates linked no revision, and New Revision had nowhere to
// write it). The document table stays under the company's mapping, which replaces the products'.
cad::AttributeDict documentDict(const std::string& cad) {
    cad::AttributeDict dict = dictOf({{"DOCNAME", "name"}}, cad::ValueType::text());
    cad::AttributeEntry revision;
    revision.odoo = "document_revision";  // the ERP's own name of it (engineering_revision on Odoo)
    revision.value_type = cad::ValueType::revision();
    dict.set(revisionProperty(cad), cad::makeEntry(std::move(revision)));
    return dict;
}
cad::AttributeDict relationDict() { return dictOf({{"RELQTY", "product_qty"}}, cad::ValueType::real()); }

// The dictionary of a kind from a template's three members.
template <class Template>
std::optional<cad::AttributeDict> byKind(const Template& layer, cad::DictKind kind) {
    switch (kind) {
        case cad::DictKind::Document: return layer._document_attributes();
        case cad::DictKind::Product: return layer._product_attributes();
        case cad::DictKind::Relation: return layer._relation_attributes();
    }
    return std::nullopt;
}

}  // namespace

std::optional<cad::AttributeDict> InventorTemplate::attributes(cad::DictKind kind) {
    return byKind(*this, kind);
}
cad::AttributeDict InventorTemplate::_document_attributes() const {
    return documentDict("inventor");
}
cad::AttributeDict InventorTemplate::_product_attributes() const {
    return dictOf(
        {{"Part Number", "default_code"}, {"Stock Number", "name"}, {"Description", "description"}},
        cad::ValueType::text());
}
cad::AttributeDict InventorTemplate::_relation_attributes() const { return relationDict(); }

// Inventor reports every property under the name its window shows, in its user interface's
// language, and under its prefixed name, the same in every language; the Mapping lists the
// prefixed ones. The template reads four standard properties by the names Inventor in English
// shows them, which are these.
std::string InventorTemplate::mappingName(const std::string& cadName) const {
    static const std::map<std::string, std::string> prefixed{
        {"Part Number", "PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties"},
        {"Stock Number", "PropertiesForDesignTrackingPropertiesEnum.kStockNumberDesignTrackingProperties"},
        {"Description", "PropertiesForDesignTrackingPropertiesEnum.kDescriptionDesignTrackingProperties"},
        {"Revision Number", "PropertiesForSummaryInformationEnum.kRevisionSummaryInformation"}};
    const auto found = prefixed.find(cadName);
    return found == prefixed.end() ? cadName : found->second;
}

std::optional<cad::AttributeDict> SolidedgeTemplate::attributes(cad::DictKind kind) {
    return byKind(*this, kind);
}
cad::AttributeDict SolidedgeTemplate::_document_attributes() const {
    return documentDict("solidedge");
}
cad::AttributeDict SolidedgeTemplate::_product_attributes() const {
    return dictOf({{"Title", "name"}, {"Subject", "default_code"}}, cad::ValueType::text());
}
cad::AttributeDict SolidedgeTemplate::_relation_attributes() const { return relationDict(); }

SolidworksTemplate::SolidworksTemplate()
    : _document_attributes(documentDict("solidworks")),
      _product_attributes(dictOf({{"default_code", "default_code"}, {"product_name", "name"}},
                                                       cad::ValueType::text())),
      _relation_attributes(relationDict()) {}

std::optional<cad::AttributeDict> SolidworksTemplate::attributes(cad::DictKind kind) {
    switch (kind) {
        case cad::DictKind::Document: return _document_attributes;
        case cad::DictKind::Product: return _product_attributes;
        case cad::DictKind::Relation: return _relation_attributes;
    }
    return std::nullopt;
}

const std::map<std::string, std::shared_ptr<cad::TemplateLayer>>& TEMPLATE_AVAILABLE_EXTENTION() {
    static const std::map<std::string, std::shared_ptr<cad::TemplateLayer>> table{
        {"inventor", std::make_shared<InventorTemplate>()},
        {"solidedge", std::make_shared<SolidedgeTemplate>()},
        {"solidworks", std::make_shared<SolidworksTemplate>()},
    };
    return table;
}

std::vector<std::pair<std::string, std::string>> cad_default_links(const std::string& cad) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto& templates = TEMPLATE_AVAILABLE_EXTENTION();
    const auto found = templates.find(cad);
    if (found == templates.end()) return out;
    if (const auto product = found->second->attributes(cad::DictKind::Product))
        for (const auto& [property, entry] : *product)
            if (entry && entry->odoo && !entry->odoo->empty()) out.emplace_back(property, *entry->odoo);
    return out;
}

std::string cad_mapping_name(const std::string& cad, const std::string& property) {
    const auto& templates = TEMPLATE_AVAILABLE_EXTENTION();
    const auto found = templates.find(cad);
    return found == templates.end() ? property : found->second->mappingName(property);
}

}  // namespace kestro_app_larkspan
