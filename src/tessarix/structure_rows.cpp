#include "tessarix/structure_rows.h"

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

}  // namespace tessarix::structure
