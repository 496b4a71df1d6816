// The Upload's bill-of-materials step: the customer's policy for a BOM the ERP has, the BOM
// made when there is none, the children's products and their lines.
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"

namespace kestro_app_larkspan {

namespace pyc = common::pycompat;
namespace sfd = save_form_detail;
using common::Value;

namespace save_form_bom_detail {

bool isCandidateLine(const RelationModelObject& child) {
    return !child.innerFileNode()->_exclude_product_odoo && !child.bomLineExcluded();
}

bool levelExcluded(const RelationModelObject& level) { return level._exclude_bom_odoo.value_or(false); }

std::string policyText(const Value& policy) { return policy.is_string() ? policy.get<std::string>() : ""; }

}  // namespace save_form_bom_detail

Value SaveFormActions::_createBom(RelationModelObject& relation) {
    FileModelObject& node = *relation.innerFileNode();
    const std::string& configuration = relation.configuration();
    Value values{{"product_id", node.odooProductId(configuration)}, {"product_tmpl_id", node.odooTemplateId(configuration)}};
    values = SaveFormEvent("before_bom_write")
                 .relation("relation", &relation)
                 .file(&node)
                 .value("configuration", configuration)
                 .value("values", values)
                 .fire();
    const Value bom_id = calls_->createBomId(values);
    SaveFormEvent("after_bom_write")
        .relation("relation", &relation)
        .file(&node)
        .value("configuration", configuration)
        .value("values", values)
        .value("bom_id", bom_id)
        .fire();
    return bom_id;
}

Value SaveFormActions::_createBomLine(RelationModelObject& parent, RelationModelObject& child) {
    FileModelObject& node = *child.innerFileNode();
    Value values{{"bom_id", parent._odoo_bom_ID},
                 {"product_id", node.odooProductId(child.configuration())},
                 {"product_qty", child.getOdooProp("product_qty")}};
    values = SaveFormEvent("before_bom_line_write")
                 .relation("parent", &parent)
                 .relation("relation", &child)
                 .file(&node)
                 .value("values", values)
                 .fire();
    const Value line_id = calls_->createBomLineId(values);
    SaveFormEvent("after_bom_line_write")
        .relation("parent", &parent)
        .relation("relation", &child)
        .file(&node)
        .value("values", values)
        .value("bom_line_id", line_id)
        .fire();
    return line_id;
}

void SaveFormActions::bomStep(RelationModelObject& level) {
    namespace bd = save_form_bom_detail;
    // 0. only a level with at least one child that becomes a line
    bool candidate = false;
    for (const auto& child : level.children()) candidate = candidate || bd::isCandidateLine(*child);
    if (!candidate) return;
    FileModelObject& node = *level.innerFileNode();
    const Value policy = run_ ? run_->update_bom : Value(false);
    const std::string how = bd::policyText(policy);

    if (pyc::truthy(level._odoo_bom_ID)) {
        // 1. the ERP has the level's BOM
        if (node._keep_bom_odoo) return;
        if (how == "archive_and_create") {
            calls_->archive_bom(level._odoo_bom_ID);
            level.clean_up_level_odoo_bom_ids();
            if (!bd::levelExcluded(level) && !recreateBom(level, "archived")) return;
        } else if (how == "delete_and_create") {
            // The new BOM is made first and the old one removed only then, so that a failed
            // creation leaves the ERP and the rows with the BOM they had.
            const Value old = level._odoo_bom_ID;
            std::vector<Value> oldLines;
            for (const auto& child : level.children()) oldLines.push_back(child->_odoo_bom_line_ID);
            level.clean_up_level_odoo_bom_ids();
            if (!bd::levelExcluded(level) && !recreateBom(level, "deleted")) {
                level._odoo_bom_ID = old;
                for (std::size_t i = 0; i < oldLines.size(); ++i) level.children()[i]->_odoo_bom_line_ID = oldLines[i];
                return;
            }
            calls_->unlinkBomId(old);
        } else if (how == "add_update") {
            throw std::runtime_error("add_update option on bom not avilable");
        } else {
            return;
        }
    } else if (!bd::levelExcluded(level)) {
        // 2. no BOM yet
        Value bom_id;
        try {
            bom_id = _createBom(level);
        } catch (const std::exception& error) {
            LK_ERROR("Cannot create the bom of " + node.repr() + ": " + sfd::errorRepr(error));
            notSavedParts_.push_back("unable to save bom between " + node.repr() + "<br>Error:<br>" + error.what() + "<br>");
            return;
        }
        if (!pyc::truthy(bom_id)) throw std::runtime_error("Unable to create bom for product " + node.repr());
        level._odoo_bom_ID = bom_id;
    }
    // 3. the children
    childrenStep(level);
}

bool SaveFormActions::recreateBom(RelationModelObject& level, const std::string& how) {
    FileModelObject& node = *level.innerFileNode();
    Value bom_id;
    std::string logged;
    std::string text;
    try {
        bom_id = _createBom(level);
        if (!pyc::truthy(bom_id)) logged = text = "the ERP answered no id for the new bill of materials";
    } catch (const std::exception& error) {
        logged = sfd::errorRepr(error);
        text = error.what();
    }
    if (!text.empty()) {
        // A BOM that could not be made again is a failure of the level, also when the ERP
        // answered without an id.
        LK_ERROR("Cannot recreate the " + how + " bom of " + node.repr() + ": " + logged);
        notSavedParts_.push_back("unable to save bom between " + node.repr() + "<br>Error:<br>" + text + "<br>");
        return false;
    }
    level._odoo_bom_ID = bom_id;
    return true;
}

void SaveFormActions::childrenStep(RelationModelObject& level) {
    FileModelObject& node = *level.innerFileNode();
    for (const auto& childPtr : level.children()) {
        RelationModelObject& child = *childPtr;
        FileModelObject& childNode = *child.innerFileNode();
        if (childNode._exclude_product_odoo) continue;
        try {
            createProductOdooId(childNode, child.configuration());
        } catch (const std::exception& error) {
            LK_ERROR("Cannot save the child product " + childNode.repr() + " of " + node.repr() + ": " +
                     sfd::errorRepr(error));
            notSavedParts_.push_back(childNode.repr() + "<br>Error:<br>" + error.what() + "<br>");
        }
        if (pyc::truthy(child._odoo_bom_line_ID) || child.bomLineExcluded()) continue;
        if (!pyc::truthy(level._odoo_bom_ID)) {
            // A level without a BOM (kept out of its own BOM by Ex.B) has nowhere to put lines.
            LK_INFO("No bom for " + node.repr() + ": no line made for " + childNode.repr());
            continue;
        }
        try {
            child._odoo_bom_line_ID = _createBomLine(level, child);
        } catch (const std::exception& error) {
            LK_ERROR("Cannot create the bom line " + node.repr() + " -> " + childNode.repr() + ": " +
                     sfd::errorRepr(error));
            notSavedParts_.push_back("unable to save bom between " + node.repr() + " and " + childNode.repr() +
                                     "<br>Error:<br>" + error.what() + "<br>");
        }
    }
}

}  // namespace kestro_app_larkspan
