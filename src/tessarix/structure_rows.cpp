#include "tessarix/structure_rows.h"

#include <algorithm>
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

Value propsTuple(const Value& props, bool excludeBom, const std::string& linkKind, const std::string& path,
                 Value packageFiles, bool readable) {
    Value pairs = utils::dict_to_tuple_list(props);
    Value relation = pairs;
    for (auto [key, value] : {std::pair<const char*, Value>{"RELQTY", 1}, {"EXCLUDE", excludeBom}, {"link_kind", linkKind}}) {
        const auto at = std::find_if(relation.begin(), relation.end(), [key](const Value& pair) { return pair[0] == key; });
        if (at != relation.end()) {
            (*at)[1] = std::move(value);
        } else {
            relation.push_back(Value::array({key, std::move(value)}));
        }
    }
    Value tuple = Value::array();
    tuple.get_ref<Value::array_t&>().reserve(12);
    tuple.push_back(pairs);
    tuple.push_back(std::move(pairs));
    tuple.push_back(std::move(relation));
    tuple.push_back(props.value("Configuration", Value("")));
    tuple.push_back(props.value("CONFIGURATIONS", Value::array()));
    tuple.push_back(path);
    tuple.push_back("IDocument");
    tuple.push_back(path);
    tuple.push_back(props.value("OBJ_TYPE", Value("")));
    tuple.push_back(props.value("LOCAL_COMPONENT", Value("")));
    tuple.push_back(std::move(packageFiles));
    tuple.push_back(readable);
    return tuple;
}

}  // namespace tessarix::structure
