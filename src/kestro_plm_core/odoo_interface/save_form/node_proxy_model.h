#pragma once
// The save tree's search and filter: hides the rows that match neither the search terms nor
// the checked filters, and keeps every row with an accepted row somewhere below it.
//
// Built-in filters: "Readonly" (neither the name nor the code cell can be edited), "Missing
// product name", "Missing product code". A form with filters of its own sets a predicate table
// instead (filter name → test of a row's occurrence); a row then passes when any checked test
// does.
#include <QSortFilterProxyModel>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

namespace kestro_plm_core::model_object {
class RelationModelObject;
}

namespace kestro_plm_core::odoo_interface {

class NodeComputedProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using Predicate = std::function<bool(model_object::RelationModelObject*)>;
    using Predicates = std::map<QString, Predicate>;

    explicit NodeComputedProxyModel(QObject* parent = nullptr);

    QStringList search_terms;
    QStringList active_filters;
    std::optional<Predicates> predicates;

    // None brings the built-in rule back.
    void setPredicates(std::optional<Predicates> table);
    void setFilter(const QString& search_term, const QStringList& filters);
    void setFilter(const QStringList& terms, const QStringList& filters);
    // Filters and sorts every level again.
    void refilter();
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    static bool _passes(const Predicate& test, model_object::RelationModelObject* relation);
    bool _hasMatchingChild(int source_row, const QModelIndex& source_parent) const;
    QModelIndex getInnerIndex(const QModelIndex& index) const { return mapToSource(index); }
};

}  // namespace kestro_plm_core::odoo_interface
