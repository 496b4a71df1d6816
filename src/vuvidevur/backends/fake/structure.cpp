// Bill-of-materials and where-used trees, and notes.
#include "vuvidevur/backends/fake/backend.h"
#include "vuvidevur/backends/fake/detail.h"

namespace vuvidevur::backends::fake {

using detail::field;

core::TreeNode FakeBackend::structure(const ErpRef& ref, const std::string& direction) {
    std::set<std::int64_t> path;
    return _tree(ref, direction, path);
}

// `path` holds the products above the node on its branch; it is restored before returning,
// so siblings never see each other's keys.
core::TreeNode FakeBackend::_tree(const ErpRef& ref, const std::string& direction, std::set<std::int64_t>& path) {
    const Value& record = _get(ref, core::Kind::PRODUCT);
    core::TreeNode node{ref, _pick(record, PRODUCT_COLUMNS())};
    const std::int64_t key = ref.key().get<std::int64_t>();
    if (path.count(key)) return node;  // already above it on this branch: the branch ends here

    std::vector<std::pair<std::int64_t, Value>> links;
    if (direction == "down") {
        for (const auto& line : field(record, "bom")) links.emplace_back(line[0].get<std::int64_t>(), line[1]);
    } else {
        // The where-used index in place of a scan of every product's bill at each node: a faster
        // road to the same links in the same order (owners by ascending key, each owner's lines
        // in their stored order, stored owners only), as set_bom keeps it with every bill.
        auto used = used_in_.find(key);
        if (used != used_in_.end())
            for (const auto& [parent, quantities] : used->second) {
                if (!products_.count(parent)) continue;
                for (const auto& quantity : quantities) links.emplace_back(parent, quantity);
            }
    }
    path.insert(key);
    for (const auto& [child_key, quantity] : links) {
        core::TreeNode child = _tree(this->ref(core::Kind::PRODUCT, child_key), direction, path);
        child.values[core::Field::PRODUCT_QTY] = quantity;
        node.children.push_back(std::move(child));
    }
    path.erase(key);
    return node;
}

void FakeBackend::post_note(const ErpRef& ref, const std::string& text) {
    _get(ref, ref.kind() == core::Kind::DOCUMENT ? core::Kind::DOCUMENT : ref.kind());
    notes_.emplace_back(ref, text);
}

}  // namespace vuvidevur::backends::fake
