#include "tessarix/structure_rows.h"

#include <utility>

#include "tessarix/utils.h"

namespace tessarix::structure {

Row::Row(Value props, Level kids) : tuple(std::make_shared<Value>(std::move(props))), children(std::move(kids)) {}

Value& Row::ownProps() {
    if (tuple.use_count() > 1) tuple = std::make_shared<Value>(*tuple);
    return *tuple;
}

Level finished(Rows rows) { return rows.empty() ? nullptr : std::make_shared<Rows>(std::move(rows)); }

Value nodes(Level level) {
    Value out = Value::array();
    if (!level) return out;
    auto& list = out.get_ref<Value::array_t&>();
    list.reserve(level->size());
    // A level held here alone gives its rows up; one still held elsewhere is only read.
    const bool alone = level.use_count() == 1;
    for (Row& row : *level) {
        Value node = Value::array();
        auto& pair = node.get_ref<Value::array_t&>();
        pair.reserve(2);
        if (alone && row.tuple.use_count() == 1) {
            pair.push_back(std::move(*row.tuple));
        } else {
            pair.push_back(*row.tuple);
        }
        if (alone) {
            row.tuple.reset();
            pair.push_back(nodes(std::move(row.children)));
        } else {
            pair.push_back(nodes(row.children));
        }
        list.push_back(std::move(node));
    }
    return out;
}

namespace {

// A [name, value] pair, made at its size.
Value pairOf(const std::string& name, Value value) {
    Value pair(Value::value_t::array);
    auto& items = pair.get_ref<Value::array_t&>();
    items.reserve(2);
    items.emplace_back(name);
    items.emplace_back(std::move(value));
    return pair;
}

}  // namespace

Value propsTuple(Value props, bool excludeBom, const std::string& linkKind, const std::string& path,
                 Value packageFiles, bool readable) {
    using namespace std::string_view_literals;
    utils::requireItems(props);
    // The slots read from the props, taken on the way through them before their values move
    // into the pairs (each name is there once at most).
    constexpr std::string_view slotNames[] = {"Configuration"sv, "CONFIGURATIONS"sv, "OBJ_TYPE"sv, "LOCAL_COMPONENT"sv};
    Value slots[] = {Value(""), Value::array(), Value(""), Value("")};

    // The relation's pairs are the document's with these three set in their place, or added at
    // the end in this order when the document has none.
    constexpr std::string_view relationNames[] = {"RELQTY"sv, "EXCLUDE"sv, "link_kind"sv};
    Value relationValues[] = {1, excludeBom, linkKind};
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t relationAt[] = {none, none, none};  // where the document has each

    auto& items = props.get_ref<Value::object_t&>();
    const std::size_t count = items.size();
    Value pairs(Value::value_t::array);
    auto& pairList = *pairs.get_ptr<Value::array_t*>();
    pairList.reserve(count);
    for (auto& [name, value] : items) {
        for (std::size_t slot = 0; slot < std::size(slotNames); ++slot) {
            if (name == slotNames[slot]) slots[slot] = value;
        }
        std::size_t which = 0;
        while (which < 3 && name != relationNames[which]) ++which;
        if (which < 3) relationAt[which] = pairList.size();
        pairList.push_back(pairOf(name, std::move(value)));
    }
    // The props' entries, their values taken, are let go here: the value's own destruction
    // would first move each of them onto a stack of its own.
    items.clear();
    // The second list is the first again, and the relation the first with its three pairs set:
    // both are copied whole, each pair as it stands.
    Value pairsAgain = pairs;
    Value relation(Value::value_t::array);
    auto& relationList = *relation.get_ptr<Value::array_t*>();
    relationList.reserve(count + 3);
    relationList.insert(relationList.end(), pairList.begin(), pairList.end());
    for (std::size_t which = 0; which < 3; ++which) {
        if (relationAt[which] != none)
            (*relationList[relationAt[which]].get_ptr<Value::array_t*>())[1] = std::move(relationValues[which]);
        else
            relationList.push_back(pairOf(std::string(relationNames[which]), std::move(relationValues[which])));
    }
    auto& [configuration, configurations, objectType, localComponent] = slots;

    Value tuple = Value::array();
    tuple.get_ref<Value::array_t&>().reserve(12);
    tuple.push_back(std::move(pairs));
    tuple.push_back(std::move(pairsAgain));
    tuple.push_back(std::move(relation));
    tuple.push_back(std::move(configuration));
    tuple.push_back(std::move(configurations));
    tuple.push_back(path);
    tuple.push_back("IDocument");
    tuple.push_back(path);
    tuple.push_back(std::move(objectType));
    tuple.push_back(std::move(localComponent));
    tuple.push_back(std::move(packageFiles));
    tuple.push_back(readable);
    return tuple;
}

}  // namespace tessarix::structure
