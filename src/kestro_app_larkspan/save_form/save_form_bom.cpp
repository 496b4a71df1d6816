// The Upload's bills of materials and lines: the customer's policy for a BOM the ERP has, the
// BOMs made where there are none (together, in one request where the ERP takes lists), and the
// lines the bills lack (likewise together).
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_app_larkspan/save_form/save_form_events.h"
#include "kestro_app_larkspan/save_form/upload_calls.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/save_form/odoo_row_lookup.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace kestro_app_larkspan {

namespace pyc = common::pycompat;
namespace sfd = save_form_detail;
using common::Value;
using kestro_plm_core::model_object::FileModelObject;
using kestro_plm_core::model_object::RelationModelObject;

namespace {

bool levelExcluded(const RelationModelObject& level) { return level._exclude_bom_odoo.value_or(false); }

std::string policyText(const Value& policy) { return policy.is_string() ? policy.get<std::string>() : ""; }

// Whether two quantities are the same: numbers by value (the ERP answers 2.0 for the CAD's 2).
bool sameQuantity(const Value& erp, const Value& cad) {
    if (erp.is_number() && cad.is_number()) {
        const double a = erp.get<double>(), b = cad.get<double>();
        return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
    }
    return erp == cad;
}

// The name of the product an ERP line holds: the display name the ERP gives its many-to-one.
std::string lineProductName(const Value& line) {
    for (const char* field : {"product_id", "product_tmpl_id"}) {
        const auto found = line.find(field);
        if (found == line.end()) continue;
        if (found->is_array() && found->size() > 1 && (*found)[1].is_string()) return (*found)[1].get<std::string>();
        if (pyc::truthy(*found)) return std::string(field) + " " + pyc::repr(*found);
    }
    return "line " + pyc::repr(line.value("id", Value()));
}

std::vector<std::string> billDifferences(RelationModelObject& level) {
    std::vector<std::string> differences;
    for (const auto& childPtr : level.children()) {
        RelationModelObject& child = *childPtr;
        if (!pyc::truthy(child._odoo_bom_line_ID)) continue;
        const std::string name = child.innerFileNode()->repr();
        if (child.bomLineExcluded()) {
            differences.push_back(name + ": in the ERP's bill, kept out of the bill in the CAD");
            continue;
        }
        if (child._odoo_bom_line_qty.is_null()) continue;
        Value cad;
        try {
            cad = child.getOdooProp("product_qty");
        } catch (const std::out_of_range&) {
            continue;
        }
        if (!sameQuantity(child._odoo_bom_line_qty, cad))
            differences.push_back(name + ": quantity " + pyc::repr(child._odoo_bom_line_qty) + " in the ERP, " +
                                  pyc::repr(cad) + " in the CAD");
    }
    for (const Value& line : level._odoo_bom_unmatched_lines)
        differences.push_back(lineProductName(line) + ": in the ERP's bill, not in the assembly");
    return differences;
}

// The key a level's bill is made by: its product and the newest bill the product had (the one a
// policy took, `taken`, or an archived one the lookup found), which the new one follows; none
// for a product's first. Two saves at once make one bill.
Value bomKey(const RelationModelObject& level, const Value& values, const Value& taken) {
    Value key = Value::array({"bom", values.value("product_id", Value())});
    Value after = level._odoo_bom_replaced;
    if (taken.is_number_integer() && (!after.is_number_integer() || taken.get<long long>() > after.get<long long>()))
        after = taken;
    if (pyc::truthy(after)) key.push_back(after);
    return key;
}

// A product as a user knows it: its code (and revision, where it has one), then its file's name.
std::string productWords(FileModelObject& node, const std::string& configuration) {
    const auto tpl = kestro_plm_core::cad::GLOBAL_CONFIGURATION()._configT();
    const Value product = node.getOdooProductProps(configuration);
    auto field = [&product](const std::string& name) {
        return !name.empty() && product.is_object() && product.contains(name) ? sfd::codeText(product[name])
                                                                            : std::string();
    };
    const std::string code = field(tpl->odoo_product_code()), revision = field(tpl->odoo_product_revision());
    const std::string file = sfd::fileLabel(node);
    if (code.empty()) return file;
    return code + (revision.empty() ? std::string() : " revision " + revision) + " (" + file + ")";
}

// Why `child` may not be a line of `level`'s bill of materials: its product is the product of
// `level` or of an assembly above it (the bill would hold itself); none when it may.
std::optional<std::string> ownProductOf(const RelationModelObject& level, const RelationModelObject& child) {
    const FileModelObject& childNode = *child.innerFileNode();
    const Value childProduct = childNode.odooProductId(child.configuration());
    if (!pyc::truthy(childProduct)) return std::nullopt;
    for (const RelationModelObject* holder = &level; holder; holder = holder->parent()) {
        const FileModelObject* node = holder->innerFileNode();
        if (!node || node->odooProductId(holder->configuration()) != childProduct) continue;
        return "the line would hold the product " + pyc::repr(childProduct) + " of " +
               (holder == &level ? std::string("the bill's own part ") : std::string("the assembly above it, ")) +
               node->repr() + ": a bill of materials never holds its own product nor one of its parents'";
    }
    return std::nullopt;
}

}  // namespace

Value SaveFormActions::bomValues(RelationModelObject& relation) {
    FileModelObject& node = *relation.innerFileNode();
    const std::string& configuration = relation.configuration();
    Value values = Value::object();
    values["product_id"] = node.odooProductId(configuration);
    values["product_tmpl_id"] = node.odooTemplateId(configuration);
    return _fire(SaveFormEvent("before_bom_write")
        .relation("relation", &relation)
        .file(&node)
        .value("configuration", configuration)
        .value("values", std::move(values)));
}

void SaveFormActions::afterBom(RelationModelObject& relation, Value values, const Value& bom_id) {
    _fire(SaveFormEvent("after_bom_write")
        .relation("relation", &relation)
        .file(relation.innerFileNode())
        .value("configuration", relation.configuration())
        .value("values", std::move(values))
        .value("bom_id", bom_id));
}

std::vector<SaveFormActions::Made> SaveFormActions::_createBom(const std::vector<RelationModelObject*>& levels,
                                                               const std::vector<Value>& taken) {
    std::vector<Made> out(levels.size());
    std::vector<Value> maps;
    std::vector<Value> keys;
    std::vector<std::size_t> sent;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        try {
            Value values = bomValues(*levels[k]);
            Value key = bomKey(*levels[k], values, k < taken.size() ? taken[k] : Value());
            maps.push_back(std::move(values));
            keys.push_back(std::move(key));
            sent.push_back(k);
        } catch (...) {
            out[k].error = std::current_exception();
        }
    }
    const auto made = calls_->createBoms(maps, keys);
    for (std::size_t j = 0; j < sent.size(); ++j) {
        Made& answer = out[sent[j]];
        RelationModelObject& level = *levels[sent[j]];
        if (made[j].error) {
            answer.error = made[j].error;
            continue;
        }
        answer.id = made[j].value;
        if (!pyc::truthy(answer.id)) continue;
        if (!made[j].apart.empty()) madeApart(*level.innerFileNode(), made[j].apart, "bills of materials");
        // The ERP holds the bill once it answers its id: the row knows it before the after event,
        // whose failure would otherwise leave the row without the bill the ERP has.
        level._odoo_bom_ID = answer.id;
        try {
            afterBom(level, std::move(maps[j]), answer.id);  // sent: the values go to the event
        } catch (...) {
            answer.error = std::current_exception();
        }
    }
    return out;
}

Value SaveFormActions::_createBom(RelationModelObject& relation) {
    const Made made = _createBom(std::vector<RelationModelObject*>{&relation}).front();
    if (made.error) std::rethrow_exception(made.error);
    return made.id;
}

Value SaveFormActions::bomLineValues(RelationModelObject& parent, RelationModelObject& child) {
    FileModelObject& node = *child.innerFileNode();
    Value values = Value::object();
    values["bom_id"] = parent._odoo_bom_ID;
    values["product_id"] = node.odooProductId(child.configuration());
    values["product_qty"] = child.getOdooProp("product_qty");
    return _fire(SaveFormEvent("before_bom_line_write")
        .relation("parent", &parent)
        .relation("relation", &child)
        .file(&node)
        .value("values", std::move(values)));
}

void SaveFormActions::afterBomLine(RelationModelObject& parent, RelationModelObject& child, Value values,
                                   const Value& line_id) {
    _fire(SaveFormEvent("after_bom_line_write")
        .relation("parent", &parent)
        .relation("relation", &child)
        .file(child.innerFileNode())
        .value("values", std::move(values))
        .value("bom_line_id", line_id));
}

std::vector<SaveFormActions::Made> SaveFormActions::_createBomLine(
    const std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines) {
    std::vector<Made> out(lines.size());
    std::vector<Value> maps;
    std::vector<std::size_t> sent;
    std::vector<std::pair<RelationModelObject*, RelationModelObject*>> sentLines;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        try {
            maps.push_back(bomLineValues(*lines[k].first, *lines[k].second));
            sent.push_back(k);
            sentLines.push_back(lines[k]);
        } catch (...) {
            out[k].error = std::current_exception();
        }
    }
    // Each line is made by its bill, its product and its place among the bill's children of
    // that product: two saves at once make one.
    const auto made = calls_->createBomLines(maps, lineKeys(sentLines, maps));
    for (std::size_t j = 0; j < sent.size(); ++j) {
        Made& answer = out[sent[j]];
        const auto& [parent, child] = lines[sent[j]];
        if (made[j].error) {
            answer.error = made[j].error;
            continue;
        }
        answer.id = made[j].value;
        if (!made[j].apart.empty()) madeApart(*child->innerFileNode(), made[j].apart, "bill of materials lines");
        // As for a bill: the row knows the line the ERP holds, whatever the after event does.
        child->_odoo_bom_line_ID = answer.id;
        try {
            afterBomLine(*parent, *child, std::move(maps[j]), answer.id);  // sent: the values go to the event
        } catch (...) {
            answer.error = std::current_exception();
        }
    }
    return out;
}

Value SaveFormActions::_createBomLine(RelationModelObject& parent, RelationModelObject& child) {
    const Made made = _createBomLine({{&parent, &child}}).front();
    if (made.error) std::rethrow_exception(made.error);
    return made.id;
}

void SaveFormActions::bomFailed(RelationModelObject& level, const std::string& how, const std::string& logged,
                                const std::string& text, const std::string& why) {
    const std::string node = level.innerFileNode()->repr();
    const char* format = how == "archived"  ? "Cannot recreate the archived bom of %r: %r"
                         : how == "deleted" ? "Cannot recreate the deleted bom of %r: %r"
                                            : "Cannot create the bom of %r: %r";
    LK_ERROR(pyc::percentFill(format, {node, logged}));
    notSavedParts_.push_back("unable to save bom between " + node + "<br>Error:<br>" + text + "<br>");
    placeLastFragment({{nullptr, ""}, &level});
    noteFailed("bill of materials of " + sfd::fileLabel(*level.innerFileNode()), why);
}

void SaveFormActions::bomDiffers(RelationModelObject& level, const std::vector<std::string>& differences) {
    const std::string node = level.innerFileNode()->repr();
    std::string logged, shown;
    for (const auto& difference : differences) {
        logged += (logged.empty() ? "" : "; ") + difference;
        shown += tabulo::utils_odoo_conn::escapeHtml(difference) + "<br>";
    }
    LK_WARNING("The bill of materials of " + pyc::repr(node) + " differs from the CAD, nothing written to it: " + logged);
    notSavedParts_.push_back("bill of materials of " + node + " not updated: it differs from the CAD<br>" + shown +
                             "The Upload leaves a bill of materials Odoo has as it is. Your company's settings can "
                             "have the Upload archive such a bill, or delete it, and make it again from the CAD: an "
                             "administrator chooses that for the company.<br>");
    placeLastFragment({{nullptr, ""}, &level});
    noteFailed("bill of materials of " + sfd::fileLabel(*level.innerFileNode()),
               "differs from the CAD, left as Odoo has it");
}

void SaveFormActions::lineFailed(RelationModelObject& parent, RelationModelObject& child, const std::exception& error) {
    const std::string node = parent.innerFileNode()->repr();
    const std::string childNode = child.innerFileNode()->repr();
    LK_ERROR("Cannot create the bom line " + node + " -> " + childNode + ": " + sfd::errorRepr(error));
    const std::string tail = "<br>Error:<br>" + sfd::errorHtml(error) + "<br>";
    notSavedParts_.push_back("unable to save bom between " + node + " and " + childNode + tail);
    // The window names the parts as the user knows them, by their codes and files, not by ids
    // and paths (a part without a product has the id 0).
    namespace uc = tabulo::utils_odoo_conn;
    shownParts_[notSavedParts_.back()] =
        "unable to save bom between " +
        uc::escapeHtml(productWords(*parent.innerFileNode(), parent.configuration())) + " and " +
        uc::escapeHtml(productWords(*child.innerFileNode(), child.configuration())) + tail;
    placeLastFragment({{nullptr, ""}, &parent, &child});
    noteFailed("BOM line " + sfd::fileLabel(*parent.innerFileNode()) + " \u2192 " + sfd::fileLabel(*child.innerFileNode()),
               UploadCalls::serverWords(error));
}

void SaveFormActions::uploadBoms(const std::vector<RelationModelObject*>& relations, std::optional<std::size_t> only) {
    const std::string how = policyText(run_->update_bom);
    // A BOM to make: the level, the policy that took its old one ("" when there was none) and,
    // under delete_and_create, what the level had, put back should the new one fail.
    struct Making {
        RelationModelObject* level;
        std::string how;
        Value oldBom;
        std::vector<Value> oldLines;
        Value replaced = Value();  // the bill the policy took, which the new one follows
    };
    std::vector<Making> makings;
    const std::string total = std::to_string(relations.size());
    for (std::size_t i = only.value_or(0); i < (only ? *only + 1 : relations.size()); ++i) {
        RelationModelObject& level = *relations[i];
        FileModelObject& node = *level.innerFileNode();
        view_.progressStep(std::to_string(i) + "/" + total + " Creating Bom " + node.repr());
        // A level whose own product could not be written keeps its bill of materials as it is: a
        // failed product write goes on with the next product, its bill of materials not touched.
        // One Odoo does not hold is told as not written: the product's failure alone, as the
        // failure list says it, left the user to find the missing bill in the BL.Id column.
        if (run_->failed_products.count(sfd::productKey(node, level.configuration()))) {
            const std::string file = sfd::fileLabel(node);
            auto& bills = outcome_.billsNotWritten;
            if (sfd::hasCandidateLine(level) && !pyc::truthy(level._odoo_bom_ID) && !levelExcluded(level) &&
                std::find(bills.begin(), bills.end(), file) == bills.end())
                bills.push_back(file);
            continue;
        }
        // 0. only a level with at least one child that becomes a line
        if (!sfd::hasCandidateLine(level)) continue;
        if (pyc::truthy(level._odoo_bom_ID)) {
            // 1. the ERP has the level's BOM
            if (node._keep_bom_odoo) continue;
            if (how == "archive_and_create") {
                const Value archived = level._odoo_bom_ID;
                calls_->archive_bom(archived);
                level.clean_up_level_odoo_bom_ids();
                if (levelExcluded(level))
                    run_->line_levels.insert(&level);
                else
                    makings.push_back({&level, "archived", Value(), {}, archived});
            } else if (how == "delete_and_create") {
                // The new BOM is made first and the old one removed only then, so that a failed
                // creation leaves the ERP and the rows with the BOM they had.
                Making making{&level, "deleted", level._odoo_bom_ID, {}, level._odoo_bom_ID};
                for (const auto& child : level.children()) making.oldLines.push_back(child->_odoo_bom_line_ID);
                level.clean_up_level_odoo_bom_ids();
                if (levelExcluded(level)) {
                    calls_->unlinkBomId(making.oldBom);
                    run_->line_levels.insert(&level);
                } else {
                    makings.push_back(std::move(making));
                }
            } else if (how == "add_update") {
                throw std::runtime_error("add_update option on bom not avilable");
            } else {
                // The BOM stays as the ERP has it. The lines it lacks (a child new to the
                // assembly, a line an earlier Upload failed to write) are added only while every
                // line it holds still matches the CAD: a bill that differs is left whole, and the
                // run says what differs rather than leave a bill that matches neither. Left
                // untouched without a word, a bill the CAD no longer matches went on looking
                // saved: the user had no way to learn that the ERP's bill was not the CAD's.
                const auto differences = billDifferences(level);
                if (differences.empty())
                    run_->line_levels.insert(&level);
                else
                    bomDiffers(level, differences);
            }
        } else if (levelExcluded(level)) {
            // 2. no BOM yet, and the level is kept out of its own BOM
            run_->line_levels.insert(&level);
        } else {
            makings.push_back({&level, "", Value(), {}});
        }
    }

    // The BOMs to make, in one request.
    auto putBack = [](Making& making) {
        if (making.how != "deleted") return;
        making.level->_odoo_bom_ID = making.oldBom;
        for (std::size_t c = 0; c < making.oldLines.size(); ++c)
            making.level->children()[c]->_odoo_bom_line_ID = making.oldLines[c];
    };
    // Each bill is made by its product, and the bill a policy took: two saves at once make one.
    std::vector<RelationModelObject*> levels;
    std::vector<Value> taken;
    for (const Making& making : makings) {
        levels.push_back(making.level);
        taken.push_back(making.replaced);
    }
    const auto made = _createBom(levels, taken);
    std::optional<std::string> withoutId;
    std::vector<Value> toDelete;
    for (std::size_t k = 0; k < makings.size(); ++k) {
        Making& making = makings[k];
        RelationModelObject& level = *making.level;
        const bool hasId = pyc::truthy(made[k].id);
        if (hasId) {
            ++outcome_.boms;
            if (making.how == "deleted") toDelete.push_back(making.oldBom);
        }
        if (made[k].error) {
            sfd::withError(made[k].error, [&](const std::exception& error) {
                // A bill the server did not make, for its refusal of the save or its silence,
                // stops the run; its after event's failure does not.
                if (!hasId) stopsTheRun(error);
                bomFailed(level, making.how, sfd::errorRepr(error), sfd::errorHtml(error), UploadCalls::serverWords(error));
            });
            if (!hasId) putBack(making);
            continue;
        }
        if (!hasId) {
            if (making.how.empty()) {
                // A BOM made where there was none that comes back without an id stops the run
                // (once every BOM of the request has its id).
                if (!withoutId) withoutId = "Unable to create bom for product " + level.innerFileNode()->repr();
            } else {
                // Made again after a policy took the old one: a failure of the level.
                const std::string text = "the ERP answered no id for the new bill of materials";
                bomFailed(level, making.how, text, text, text);
                putBack(making);
            }
            continue;
        }
        run_->line_levels.insert(&level);
    }
    for (const Value& old : toDelete) calls_->unlinkBomId(old);
    if (withoutId) throw std::runtime_error(*withoutId);
}

void SaveFormActions::uploadLines(const std::vector<RelationModelObject*>& relations) {
    std::vector<std::pair<RelationModelObject*, RelationModelObject*>> lines;
    for (RelationModelObject* level : relations) {
        if (!run_->line_levels.count(level)) continue;
        for (const auto& child : level->children()) lineToWrite(*level, *child, lines);
    }
    writeLines(lines);
}

void SaveFormActions::lineToWrite(RelationModelObject& level, RelationModelObject& child,
                                  std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines) {
    FileModelObject& childNode = *child.innerFileNode();
    if (childNode._exclude_product_odoo) return;
    if (pyc::truthy(child._odoo_bom_line_ID) || child.bomLineExcluded()) return;
    // A level without a BOM (kept out of its own BOM by Ex.B) has nowhere to put lines: none is
    // sent with BOM 0 for the ERP to refuse.
    if (!pyc::truthy(level._odoo_bom_ID)) return;
    if (const auto cycle = ownProductOf(level, child)) {
        // Odoo refuses such a bill as soon as it is edited ("would create a cycle"): the line is
        // never written.
        lineFailed(level, child, std::runtime_error(*cycle));
        return;
    }
    if (!pyc::truthy(childNode.odooProductId(child.configuration()))) {
        // A part whose product this run failed to write has its own message: its lines share
        // one cause, told once.
        lineFailed(level, child,
                   std::runtime_error(run_->failed_products.count(sfd::productKey(childNode, child.configuration()))
                                          ? std::string("the part's product was not written in this save")
                                          : childNode.repr() + " has no product in the ERP"));
        return;
    }
    lines.emplace_back(&level, &child);
}

void SaveFormActions::writeLines(const std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines) {
    const auto made = _createBomLine(lines);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto& [parent, child] = lines[k];
        // Made, unless it failed before the ERP answered an id (a failure with an id is its
        // after event's).
        if (!made[k].error || pyc::truthy(made[k].id)) {
            ++outcome_.lines;
            FileModelObject& childNode = *child->innerFileNode();
            if (childNode.odooProductState(child->configuration()) ==
                Value(kestro_plm_core::odoo_interface::OBSOLETE_STATE)) {
                // Written as asked, and told, as users on real Odoo asked (issue 66 asked for it): a
                // new bill should not hold an obsolete revision, and nothing else says it does.
                LK_WARNING("The obsolete product " + childNode.repr() + " was put into the bill of materials of " +
                           parent->innerFileNode()->repr());
                outcome_.obsoleteLines.push_back({productWords(childNode, child->configuration()),
                                                  productWords(*parent->innerFileNode(),
                                                                                     parent->configuration())});
            }
        }
        if (made[k].error)
            sfd::withError(made[k].error, [&](const std::exception& error) {
                if (!pyc::truthy(made[k].id)) stopsTheRun(error);
                lineFailed(*parent, *child, error);
            });
    }
}

std::vector<Value> SaveFormActions::lineKeys(
    const std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines,
    const std::vector<Value>& maps) const {
    // Per level, each child's position and the positions of its children by product, found
    // once: a flat level of a thousand parts would otherwise ask for each earlier sibling's
    // product once per line.
    struct Level {
        std::unordered_map<const RelationModelObject*, std::size_t> position;
        std::map<Value, std::vector<std::size_t>> byProduct;  // positions in order
    };
    std::unordered_map<const RelationModelObject*, Level> levels;
    std::vector<Value> keys;
    for (std::size_t j = 0; j < lines.size() && j < maps.size(); ++j) {
        const auto& [parent, child] = lines[j];
        auto [known, added] = levels.try_emplace(parent);
        Level& level = known->second;
        if (added) {
            std::size_t at = 0;
            for (const auto& other : parent->children()) {
                level.position.emplace(other.get(), at);
                level.byProduct[other->innerFileNode()->odooProductId(other->configuration())].push_back(at);
                ++at;
            }
        }
        // The child's place among the level's children of its product (those before it): the
        // same in every save of the same assembly.
        const Value product = maps[j].value("product_id", Value());
        std::size_t place = 0;
        if (const auto same = level.byProduct.find(product); same != level.byProduct.end()) {
            const auto at = level.position.find(child);
            place = at == level.position.end()
                        ? same->second.size()
                        : static_cast<std::size_t>(std::lower_bound(same->second.begin(), same->second.end(), at->second) -
                                                   same->second.begin());
        }
        keys.push_back(Value::array({"line", maps[j].value("bom_id", Value()), product, place}));
    }
    return keys;
}

}  // namespace kestro_app_larkspan
