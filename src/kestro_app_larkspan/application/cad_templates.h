#pragma once
// The product's default property template of each CAD it works with: which CAD property lands
// in which ERP field for the document, the product and the bill-of-materials line. The engine
// lays a CAD's template over the application's when it activates that CAD.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestro_plm_core/cad/attribute_entry.h"

namespace kestro_app_larkspan {

// Inventor and Solid Edge make new dictionaries at every laying: each of the three members
// answers a dictionary made at that call.
class InventorTemplate : public kestro_plm_core::cad::TemplateLayer {
public:
    std::optional<kestro_plm_core::cad::AttributeDict> attributes(kestro_plm_core::cad::DictKind kind) override;
    // The prefixed name of each property the template reads ("Part Number": the Design Tracking
    // set's kPartNumberDesignTrackingProperties), the one name Inventor's Mapping lists it by.
    std::string mappingName(const std::string& cadName) const override;
    kestro_plm_core::cad::AttributeDict _document_attributes() const;
    kestro_plm_core::cad::AttributeDict _product_attributes() const;
    kestro_plm_core::cad::AttributeDict _relation_attributes() const;
};

class SolidedgeTemplate : public kestro_plm_core::cad::TemplateLayer {
public:
    std::optional<kestro_plm_core::cad::AttributeDict> attributes(kestro_plm_core::cad::DictKind kind) override;
    kestro_plm_core::cad::AttributeDict _document_attributes() const;
    kestro_plm_core::cad::AttributeDict _product_attributes() const;
    kestro_plm_core::cad::AttributeDict _relation_attributes() const;
};

// SolidWorks keeps the three dictionaries it made once and hands them to every laying.
class SolidworksTemplate : public kestro_plm_core::cad::TemplateLayer {
public:
    SolidworksTemplate();
    std::optional<kestro_plm_core::cad::AttributeDict> attributes(kestro_plm_core::cad::DictKind kind) override;

    kestro_plm_core::cad::AttributeDict _document_attributes;
    kestro_plm_core::cad::AttributeDict _product_attributes;
    kestro_plm_core::cad::AttributeDict _relation_attributes;
};

// {"inventor", "solidedge", "solidworks"} to the one template of each, made once.
const std::map<std::string, std::shared_ptr<kestro_plm_core::cad::TemplateLayer>>& TEMPLATE_AVAILABLE_EXTENTION();

// The product fields a CAD's template reads, as (CAD property, ERP field) pairs in its order:
// what fills them while the company links no property; none for a CAD without a template.
std::vector<std::pair<std::string, std::string>> cad_default_links(const std::string& cad);

// The name a CAD's Mapping lists the property its template reads as `property` by (Inventor: its
// prefixed name); the name itself for any other property and a CAD without a template.
std::string cad_mapping_name(const std::string& cad, const std::string& property);

}  // namespace kestro_app_larkspan
