#include "kestro_plm_core/odoo_interface/save_form/node_proxy_model.h"

#include "common/logging.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"

namespace kestro_plm_core::odoo_interface {

namespace {

// A display value the search and the filters read: none for null, empty, zero or false.
QString shownText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? "True" : "";
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return value.toLongLong() == 0 ? QString() : value.toString();
        case QMetaType::Double:
            return value.toDouble() == 0.0 ? QString() : value.toString();
        default:
            return value.toString();
    }
}

}  // namespace

NodeComputedProxyModel::NodeComputedProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void NodeComputedProxyModel::setPredicates(std::optional<Predicates> table) {
    predicates = std::move(table);
    refilter();
}

void NodeComputedProxyModel::setFilter(const QString& search_term, const QStringList& filters) {
    setFilter(QStringList{search_term}, filters);
}

void NodeComputedProxyModel::setFilter(const QStringList& terms, const QStringList& filters) {
    search_terms.clear();
    for (const QString& term : terms) {
        const QString kept = term.trimmed();
        if (!kept.isEmpty()) search_terms << kept.toLower();
    }
    active_filters = filters;
    refilter();
    Q_EMIT layoutChanged();
}

void NodeComputedProxyModel::refilter() { invalidate(); }

bool NodeComputedProxyModel::_passes(const Predicate& test, model_object::RelationModelObject* relation) {
    try {
        return test && test(relation);
    } catch (const std::exception& error) {
        LK_ERROR(std::string("Filter failed on a row: ") + error.what());
        return false;
    }
}

bool NodeComputedProxyModel::_hasMatchingChild(int source_row, const QModelIndex& source_parent) const {
    const QAbstractItemModel* source = sourceModel();
    if (!source) return false;
    const QModelIndex row = source->index(source_row, 0, source_parent);
    if (!row.isValid()) return false;
    const int children = source->rowCount(row);
    for (int child = 0; child < children; ++child)
        if (filterAcceptsRow(child, row)) return true;
    return false;
}

bool NodeComputedProxyModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
    const auto* source = qobject_cast<const StrModelData*>(sourceModel());
    if (!source) return false;
    const int columns = source->columnCount();

    bool search_match = search_terms.isEmpty();
    for (int column = 0; !search_match && column < columns; ++column) {
        const QModelIndex cell = source->index(source_row, column, source_parent);
        if (!cell.isValid()) continue;
        const QString text = shownText(source->data(cell, Qt::DisplayRole)).trimmed().toLower();
        if (text.isEmpty()) continue;
        for (const QString& term : search_terms)
            if (text.contains(term)) {
                search_match = true;
                break;
            }
    }

    bool filter_match = true;
    if (predicates) {
        auto* relation = source->nodeFromIndex(source->index(source_row, 0, source_parent));
        std::vector<const Predicate*> tests;
        for (const QString& name : active_filters) {
            auto found = predicates->find(name);
            if (found != predicates->end()) tests.push_back(&found->second);
        }
        if (!tests.empty() && relation) {
            filter_match = false;
            for (const Predicate* test : tests)
                if (_passes(*test, relation)) {
                    filter_match = true;
                    break;
                }
        }
        if (search_match && filter_match) return true;
        return _hasMatchingChild(source_row, source_parent);
    }

    int name_col = 3, code_col = 4;
    const auto& labels = source->treeColumns();
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i].label == "P.Name") {
            name_col = static_cast<int>(i);
            break;
        }
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i].label == "P.Code") {
            code_col = static_cast<int>(i);
            break;
        }
    const QModelIndex nameCell = source->index(source_row, name_col, source_parent);
    const QModelIndex codeCell = source->index(source_row, code_col, source_parent);
    const QString name_value = shownText(source->data(nameCell, Qt::DisplayRole)).trimmed();
    const QString code_value = shownText(source->data(codeCell, Qt::DisplayRole)).trimmed();
    const bool is_name_editable = source->flags(nameCell).testFlag(Qt::ItemIsEditable);
    const bool is_code_editable = source->flags(codeCell).testFlag(Qt::ItemIsEditable);
    const bool missingName = active_filters.contains("Missing product name");
    const bool missingCode = active_filters.contains("Missing product code");
    if (active_filters.contains("Readonly")) filter_match = !is_name_editable && !is_code_editable;
    if (missingName) filter_match = name_value.isEmpty();
    if (missingCode) filter_match = code_value.isEmpty();
    if (missingName && missingCode) filter_match = name_value.isEmpty() && code_value.isEmpty();
    if (search_match && filter_match) return true;
    return _hasMatchingChild(source_row, source_parent);
}

}  // namespace kestro_plm_core::odoo_interface
