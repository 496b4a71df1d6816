// The structure: product keys, the walks of the tree, holder files and the files a save leaves
// out.
#include <functional>
#include <unordered_set>

#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/fast_object.h"
#include "kestro_plm_core/model_object/path_rules.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::model_object {

namespace pyc = common::pycompat;
using cad::GLOBAL_CONFIGURATION;

namespace {

// Visits every occurrence root first, depth first, without recursion (deep trees stay safe).
template <class F>
void preorder(RelationModelObject* root, F&& visit) {
    // Without a root nothing is visited, which is why allRelations gives an empty list instead of
    // throwing.
    if (!root) return;
    std::vector<RelationModelObject*> stack{root};
    while (!stack.empty()) {
        RelationModelObject* current = stack.back();
        stack.pop_back();
        // A visitor that answers false cuts off the children of this occurrence; its siblings,
        // already on the stack, are still visited.
        if (!visit(*current)) continue;
        const auto& children = current->children();
        // Pushed in reverse because the stack hands back the last one first: children a, b go on
        // as b, a and come off as a, b.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    }
}

}  // namespace

// Identifies a product by file and configuration, so file id 7 in configuration Long gives
// "7@@Long". Occurrences with the same file and configuration share the key, and the walks and the
// save structure use it to tell repeats apart.
std::string Structure::productKey(const RelationModelObject& relation) {
    return relation.innerFileNode()->unique_id() + "@@" + relation.configuration();
}

// Lists occurrences, not products: a part used three times appears three times. The pointers
// belong to the tree and are valid no longer than its relations.
std::vector<RelationModelObject*> Structure::allRelations() const {
    std::vector<RelationModelObject*> out;
    preorder(_root_relation.get(), [&](RelationModelObject& relation) {
        out.push_back(&relation);
        return true;
    });
    return out;
}

// Keeps the first occurrence of each product key, in the order of the walk.
std::vector<RelationModelObject*> Structure::productRelations() const {
    std::vector<RelationModelObject*> out;
    std::unordered_set<std::string> seen;
    for (RelationModelObject* relation : allRelations()) {
        if (seen.insert(productKey(*relation)).second) out.push_back(relation);
    }
    return out;
}

// Keeps the first occurrence of each file, whatever its configuration. Answering false for a
// repeat also stops the walk from going below it.
std::vector<RelationModelObject*> Structure::getFlatRelation() const {
    if (!_root_relation) throw std::logic_error("The structure has no root");
    std::vector<RelationModelObject*> out;
    std::unordered_set<std::string> seen;
    preorder(_root_relation.get(), [&](RelationModelObject& relation) {
        if (!seen.insert(relation.innerFileNode()->unique_id()).second) return false;
        out.push_back(&relation);
        return true;
    });
    return out;
}

// Gives each local occurrence the id of the nearest file above it that is neither local nor
// abstract. With file R above local L above local M, both L and M map to R. The map is keyed by
// occurrence because one local component can sit under different holders; without a holder above,
// it gets no entry.
std::unordered_map<const RelationModelObject*, std::string> Structure::holderFiles() const {
    std::unordered_map<const RelationModelObject*, std::string> out;
    if (!_root_relation) return out;
    std::vector<std::pair<RelationModelObject*, std::optional<std::string>>> stack{{_root_relation.get(), std::nullopt}};
    while (!stack.empty()) {
        auto [relation, holder] = stack.back();
        stack.pop_back();
        FileModelObject* node = relation->innerFileNode();
        if (node->isLocal() && holder) {
            out[relation] = *holder;
        } else if (!node->isLocal() && !node->isAbstract()) {
            // The holder is a copy taken from the stack, so changing it affects the children
            // pushed below and not the siblings. Local and abstract nodes pass on what they
            // received.
            holder = node->unique_id();
        }
        const auto& children = relation->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(it->get(), holder);
    }
    return out;
}

// Falls back to the CAD object name where there is no file name, and names the configuration
// unless it is the marker for none, as in "bolt.prt, configuration Long".
std::string Structure::productLabel(const RelationModelObject& relation) {
    const FileModelObject* node = relation.innerFileNode();
    const std::string name =
        kestrova::filesystem::paths::baseName(node->fileName().empty() ? node->cadObjectName() : node->fileName());
    if (relation.configuration() != cad::NO_CONFIGURATION_NAME) return name + ", configuration " + relation.configuration();
    return name;
}

// Nodes with no file of their own (no file name, local, abstract) and cut ones are exempt and
// answer false. Otherwise a code that is null, blank or "-" after stripping counts as none.
bool Structure::hasNoDocumentCode(FileModelObject& node) {
    if (node.fileName().empty() || node.isLocal() || node.isAbstract() || node._isCutted) return false;
    const Value code = node.getDocCode();
    if (code.is_null() || !pyc::truthy(code)) return true;
    const std::string text = path_rules::strip(code.is_string() ? code.get<std::string>() : pyc::str(code));
    return text.empty() || text == "-";
}

// With the setting at "SKIP", finds the files that cannot be reached from the root without passing
// through a file lacking a document code. A part below both a coded and an uncoded assembly is
// therefore kept. With another setting, or no root, the answer is empty.
NodeSet Structure::skippedFiles() const {
    NodeSet out;
    if (GLOBAL_CONFIGURATION().filesNoDocName != "SKIP" || !_root_relation) return out;
    NodeSet reached;
    std::unordered_set<std::string> walked;
    preorder(_root_relation.get(), [&](RelationModelObject& relation) {
        FileModelObject* node = relation.innerFileNode();
        if (hasNoDocumentCode(*node)) return false;
        reached.insert(node);
        // The file is marked as reached before this test; a repeated product is just not expanded
        // again, which also ends the walk on a recursive structure.
        return walked.insert(productKey(relation)).second;
    });
    for (const auto& [id, node] : _innerObjects) {
        if (!reached.count(node)) out.insert(node);
    }
    return out;
}

// Returns the file-to-file links and the bill of each product reached. If A holds B twice, A's
// bill has two rows for B, links has one pair for the two files, and B's own bill is built once.
std::pair<Value, Value> Structure::getFlatStructure(const NodeSet* skipped) const {
    if (!_root_relation) throw std::logic_error("The structure has no root");
    std::vector<std::pair<std::string, Value>> bills;
    std::unordered_set<std::string> walked;
    Value links = Value::array();
    std::unordered_set<std::string> linkSeen;
    const bool skipping = skipped && !skipped->empty();
    std::function<void(RelationModelObject&)> visit = [&](RelationModelObject& relation) {
        std::string key = productKey(relation);
        // The key is claimed before the children are visited, so a product that contains itself
        // does not recurse forever.
        if (!walked.insert(key).second) return;
        // The index is kept instead of a reference because the recursive visits append to bills,
        // which may move its elements.
        const std::size_t index = bills.size();
        bills.emplace_back(std::move(key), Value::array());
        const std::string parentFile = relation.innerFileNode()->unique_id();
        for (const auto& child : relation.children()) {
            FileModelObject* node = child->innerFileNode();
            if (skipping && skipped->count(node)) continue;
            // A local child adds no document link, but it still gets a row in the bill and is
            // walked itself.
            if (!node->isLocal()) {
                const std::string childFile = node->unique_id();
                if (linkSeen.insert(parentFile + '\n' + childFile).second)
                    links.push_back(Value::array({parentFile, childFile}));
            }
            bills[index].second.push_back(Value::array({productKey(*child), child->odooProps()}));
            visit(*child);
        }
    };
    visit(*_root_relation);
    Value boms = Value::object();
    for (auto& [key, rows] : bills) fast_object::appendNew(boms, std::move(key), std::move(rows));
    return {std::move(links), std::move(boms)};
}

}  // namespace kestro_plm_core::model_object
