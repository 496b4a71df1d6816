// The Upload's checks of the rows' product codes that concern where a code came from: what the
// message about missing codes tells of the property the code is read from, and the stop before
// a code taken from a file name makes a second product of a part the ERP has under its own
// number.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_app_larkspan/save_form/upload_words.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "vuvidevur/core/contract.h"

namespace kestro_app_larkspan {

namespace cad = kestro_plm_core::cad;
namespace client = kestro_plm_core::client;
namespace mo = kestro_plm_core::model_object;
namespace sfd = save_form_detail;
using common::Value;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;

namespace {

// The longest property value taken for a part's own number.
constexpr std::size_t LONGEST_NUMBER = 64;
// The most properties of one part looked at.
constexpr std::size_t MOST_PROPERTIES = 40;
// The longest hint beside the count of parts without a code: the message shows it in full only
// while the whole stays short.
constexpr std::size_t MOST_HINT = 240;

// The part's own properties that hold a text, as (name, trimmed value): its configuration's
// first, then its file's; the client's own entries (the integration's, the quantity) are not
// the part's.
std::vector<std::pair<std::string, std::string>> ownTexts(FileModelObject& node, const std::string& configuration) {
    std::vector<std::pair<std::string, std::string>> out;
    std::set<std::string> seen;
    auto add = [&](const mo::PropMap& props) {
        for (const auto& [name, prop] : props) {
            if (!prop || out.size() >= MOST_PROPERTIES) continue;
            const std::string& text = name.str();
            if (text.rfind("INTEGRATION_", 0) == 0 || text == "RELQTY" || text == "link_kind") continue;
            const Value& value = prop->value();
            if (!value.is_string()) continue;
            const std::string trimmed = sfd::codeText(value);
            if (trimmed.empty() || trimmed.size() > LONGEST_NUMBER) continue;
            if (seen.insert(text).second) out.emplace_back(text, trimmed);
        }
    };
    if (const mo::PropMap* props = node._cadProps.find(node._configurationName(configuration))) add(*props);
    add(node._cadPropsNoConf);
    return out;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether a property's name reads as a part's number.
bool namesANumber(const std::string& name) {
    const std::string low = lower(name);
    for (const char* word : {"number", "code", "partno", "part no", "part_no", "item no", "article"})
        if (low.find(word) != std::string::npos) return true;
    return false;
}

// The CAD property the product code is read from, "" when the mapping reads it from none.
std::string codeProperty() {
    const auto& configuration = cad::GLOBAL_CONFIGURATION();
    const auto product = configuration.PRODUCT();
    if (!product) return "";
    const auto found = product->ODOO_CAD.find(cad::ErpFieldName(configuration._configT()->odoo_product_code()));
    return found == product->ODOO_CAD.end() ? "" : found->second;
}

std::string stemOf(const FileModelObject& node) { return std::filesystem::path(node.fileName()).stem().string(); }

std::string html(const std::string& text) { return tabulo::utils_odoo_conn::escapeHtml(text); }

}  // namespace

std::string SaveFormActions::missingCodeHint(const std::vector<RelationModelObject*>& missing) const {
    const std::string property = codeProperty();
    // A property of these parts that reads as their own number and that the mapping does not
    // read already, to name as the example.
    const auto& configuration = cad::GLOBAL_CONFIGURATION();
    auto mapped = [&](const std::string& name) {
        const auto product = configuration.PRODUCT();
        const auto document = configuration.DOCUMENT();
        return (product && product->CAD_ODOO.count(name)) || (document && document->CAD_ODOO.count(name));
    };
    std::string example;
    for (RelationModelObject* relation : missing) {
        for (const auto& [name, value] : ownTexts(*relation->innerFileNode(), relation->configuration()))
            if (name != property && !mapped(name) && namesANumber(name)) {
                example = name;
                break;
            }
        if (!example.empty()) break;
    }
    // Said beside the count, in sight: the message keeps it all in view only while it is short.
    auto said = [&](bool withExample) {
        std::string hint = property.empty() ? "No CAD property is read for the product code."
                                            : "Their code is read from the CAD property \"" + html(property) + "\".";
        hint += " To read it from another one";
        if (withExample && !example.empty()) hint += " (such as \"" + html(example) + "\")";
        hint += ", an administrator links that property to the product code " + std::string(sfd::WHERE_THE_MAPPING_IS) + ".";
        return hint;
    };
    std::string hint = said(true);
    if (hint.size() > MOST_HINT) hint = said(false);
    if (hint.size() > MOST_HINT)
        hint = "An administrator links the property your parts keep their code in to the product code " +
               std::string(sfd::WHERE_THE_MAPPING_IS) + ".";
    return hint;
}

std::vector<SaveFormActions::SecondProduct> SaveFormActions::secondProducts() const {
    const std::string codeField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    struct Candidate {
        RelationModelObject* relation;
        std::string code;
        std::vector<std::pair<std::string, std::string>> own;
    };
    std::vector<Candidate> candidates;
    std::set<std::string> asked;
    std::vector<SecondProduct> found;
    for (RelationModelObject* relation : productRelations()) {
        FileModelObject* node = relation->innerFileNode();
        if (!node || node->_exclude_product_odoo || common::pycompat::truthy(node->odooProductId(relation->configuration())))
            continue;
        const Value product = node->getOdooProductProps(relation->configuration());
        const std::string code = sfd::codeText(product.is_object() ? product.value(codeField, Value()) : Value());
        // Only a code that is the file's name: one typed or read from the part stands as given.
        if (code.empty() || code != stemOf(*node)) continue;
        // The file's own product, which the row was found or made with before its code became the
        // file's name: that product's code, as the ERP has it now.
        if (const std::string number = productCodeKnown(*relation, codeField); !number.empty() && number != code) {
            found.push_back({relation, code, "", number});
            continue;
        }
        Candidate candidate{relation, code, {}};
        for (const auto& [name, value] : ownTexts(*node, relation->configuration()))
            if (value != code) {
                candidate.own.emplace_back(name, value);
                asked.insert(value);
            }
        if (!candidate.own.empty()) candidates.push_back(std::move(candidate));
    }
    if (candidates.empty()) return found;
    const std::set<std::string> held = calls_->codesHeld(codeField, std::vector<std::string>(asked.begin(), asked.end()));
    for (const Candidate& candidate : candidates)
        for (const auto& [name, value] : candidate.own)
            if (held.count(value)) {
                found.push_back({candidate.relation, candidate.code, name, value});
                break;
            }
    return found;
}

std::string SaveFormActions::productCodeKnown(const RelationModelObject& relation, const std::string& codeField) const {
    const auto before = knownProducts_.find({relation.innerFileNode(), relation.configuration()});
    if (before == knownProducts_.end()) return "";
    try {
        auto backend = calls_->odoo_backend();
        const Value read = backend->read_product(backend->ref(vuvidevur::core::Kind::PRODUCT, before->second), {codeField});
        return sfd::codeText(read.is_object() ? read.value(codeField, Value()) : Value());
    } catch (const std::exception& error) {
        // A product gone from the ERP since is no product of the file any more.
        LK_WARNING("The product " + common::pycompat::str(before->second) + " the row had could not be read: " +
                   sfd::errorRepr(error));
        return "";
    }
}

void SaveFormActions::showSecondProducts(const std::vector<SecondProduct>& found) {
    std::vector<SecondProductWords> seconds;
    for (const SecondProduct& second : found) {
        const std::string file = sfd::fileLabel(*second.relation->innerFileNode());
        seconds.push_back({file, second.code, second.property, second.number});
        outcome_.secondProducts.push_back(file);
    }
    view_.showOutcome();
    tell(client::MessageKind::Warning, secondProductsWords(seconds));
}

}  // namespace kestro_app_larkspan
