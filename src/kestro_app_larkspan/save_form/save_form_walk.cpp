// The order of the Upload's writes: for each product relation (a level), its own product, its
// bill of materials, then, where the bill takes lines, each child's product and its line. A
// mapping's function of a write event sees the writes made one after the other in that order;
// the batched passes list their failures in it.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestro_app_larkspan/save_form/save_form_actions.h"
#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"

namespace kestro_app_larkspan {

namespace sfd = save_form_detail;

namespace {

enum class Write { Product, Bill, ChildProduct, Line };

// Calls `visit(write, place, level, child)` for each write in the walk's order (`child` none
// for a level's product and bill). Whether a level's bill takes lines is read from
// `lineLevels` once its bill's write is visited, so a visit may decide it.
template <class Visit>
void forEachWrite(const std::vector<RelationModelObject*>& relations,
                  const std::set<const RelationModelObject*>& lineLevels, Visit&& visit) {
    for (std::size_t i = 0; i < relations.size(); ++i) {
        RelationModelObject& level = *relations[i];
        visit(Write::Product, i, level, nullptr);
        visit(Write::Bill, i, level, nullptr);
        if (!lineLevels.count(&level)) continue;
        for (const auto& child : level.children()) {
            visit(Write::ChildProduct, i, level, child.get());
            visit(Write::Line, i, level, child.get());
        }
    }
}

constexpr const char* WRITE_EVENTS[] = {"before_product_write", "after_product_write",   "before_bom_write",
                                        "after_bom_write",      "before_bom_line_write", "after_bom_line_write"};

}  // namespace

bool SaveFormActions::writeEventsListened() {
    const auto mapping = kestro_plm_core::cad::GLOBAL_CONFIGURATION().server_mapping();
    if (!mapping) return false;
    return std::any_of(std::begin(WRITE_EVENTS), std::end(WRITE_EVENTS),
                       [&](const char* event) { return static_cast<bool>(mapping->eventFunction(event)); });
}

void SaveFormActions::uploadInWalkOrder(const std::vector<RelationModelObject*>& relations) {
    const std::string total = std::to_string(relations.size());
    // A product is written each time the walk meets it, as its level's or as a child: created
    // the first time, then updated where the customer lists fields to update.
    auto writeProduct = [&](const RelationModelObject& met_as, FileModelObject* level, std::vector<std::string> steps) {
        FileModelObject& node = *met_as.innerFileNode();
        if (node._exclude_product_odoo) {
            for (const std::string& step : steps) view_.progressStep(step);
            return;
        }
        writeProducts({{&node, met_as.configuration(), level, std::move(steps), &met_as}});
    };
    forEachWrite(relations, run_->line_levels,
                     [&](Write write, std::size_t i, RelationModelObject& level, RelationModelObject* child) {
                         switch (write) {
                             case Write::Product:
                                 run_->stage = Run::Stage::Products;
                                 writeProduct(level, nullptr,
                                              {std::to_string(i) + "/" + total + " Creating Product " +
                                               level.innerFileNode()->repr()});
                                 break;
                             case Write::Bill:
                                 run_->stage = Run::Stage::Bills;
                                 if (!stopped()) uploadBoms(relations, i);
                                 break;
                             case Write::ChildProduct:
                                 run_->stage = Run::Stage::Products;
                                 writeProduct(*child, level.innerFileNode(), {});
                                 break;
                             case Write::Line: {
                                 run_->stage = Run::Stage::Lines;
                                 if (stopped()) break;
                                 std::vector<std::pair<RelationModelObject*, RelationModelObject*>> lines;
                                 lineToWrite(level, *child, lines);
                                 writeLines(lines);
                                 break;
                             }
                         }
                     });
}

void SaveFormActions::placeLastFragment(FragmentPlace place) {
    if (run_ && !notSavedParts_.empty()) run_->places[notSavedParts_.size() - 1] = place;
}

void SaveFormActions::orderFailuresByWalk(const std::vector<RelationModelObject*>& relations, std::size_t first) {
    if (!run_ || notSavedParts_.size() <= first + 1) return;
    // Each write's rank in the walk; a product ranks where the walk meets it first.
    std::map<sfd::ProductKey, std::size_t> products;
    std::map<std::pair<const RelationModelObject*, const RelationModelObject*>, std::size_t> others;
    std::size_t next = 0;
    forEachWrite(relations, run_->line_levels,
                     [&](Write write, std::size_t, RelationModelObject& level, RelationModelObject* child) {
                         const RelationModelObject& product = child ? *child : level;
                         if (write == Write::Product || write == Write::ChildProduct)
                             products.try_emplace(sfd::productKey(*product.innerFileNode(), product.configuration()), next);
                         else
                             others.try_emplace({&level, child}, next);
                         ++next;
                     });
    // A fragment without a place, or of a write the walk does not make, ranks with the one
    // before it.
    std::vector<std::pair<std::size_t, std::string>> ranked;
    std::size_t rank = 0;
    for (std::size_t k = first; k < notSavedParts_.size(); ++k) {
        if (const auto placed = run_->places.find(k); placed != run_->places.end()) {
            const FragmentPlace& place = placed->second;
            if (place.level) {
                if (const auto found = others.find({place.level, place.child}); found != others.end()) rank = found->second;
            } else if (const auto found = products.find(place.product); found != products.end()) {
                rank = found->second;
            }
        }
        ranked.emplace_back(rank, std::move(notSavedParts_[k]));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < ranked.size(); ++k) notSavedParts_[first + k] = std::move(ranked[k].second);
    run_->places.clear();
}

}  // namespace kestro_app_larkspan
