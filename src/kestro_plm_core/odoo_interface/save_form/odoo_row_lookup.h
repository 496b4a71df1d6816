#pragma once
// The batch ERP lookup of the save tree's rows: for a set of occurrences, the ERP product (and
// its template) of each, the bill of materials of each product and the BOM line each child
// occurrence takes in its parent's bill, read in three requests (products of rows whose
// domains merge, bills, lines) and written onto the document nodes and occurrences.
//
// A product is chosen among the active rows the ERP returns for a code in a stated order: a
// revision that is not obsolete first, then the highest revision, then the server's order; a row
// whose code or revision differs from the node's is never bound to it. Other active rows of the
// chosen one's code and revision are kept on the relation (two products of one code on the
// server), and so is the newest archived row of the node's code and revision, and the newest
// bill of its product whatever its state: what the save's new records follow. A bill of another variant is
// never taken for a product; each BOM line is taken by at most one child of a parent, and the
// children of a looked-up row lose the lines of an earlier run. When a
// request fails, every id the lookup had cleared is put back before the error goes on.
//
// These depart from binding the first row, bill and line the server returns, which is what
// made the save go wrong: a code with several revisions bound a file to an obsolete one, a
// product took the bill of another variant of its template, two occurrences of one part took
// the same line (the quantities then written twice), and a failed request left the rows
// cleared, so the next Upload created products and bills the ERP already had.
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"

namespace vuvidevur::core {
class ErpBackend;
}

namespace kestro_plm_core::model_object {
class ErpConnector;
class FileModelObject;
class RelationModelObject;
}  // namespace kestro_plm_core::model_object

namespace kestro_plm_core::odoo_interface {

// The ERP state of an obsolete revision.
inline constexpr char OBSOLETE_STATE[] = "obsoleted";
// The product field holding the revision's state.
inline constexpr char PRODUCT_STATE_FIELD[] = "engineering_state";

class OdooRowLookup {
public:
    explicit OdooRowLookup(std::shared_ptr<model_object::ErpConnector> connector);
    virtual ~OdooRowLookup() = default;

    // One leaf (field, "=", value) per product search field; empty when the node cannot be
    // looked up (a search value that is none, false or blank).
    virtual common::Value odooLookupDomain(model_object::FileModelObject& innerFileNode,
                                           const std::string& configuration = "");
    // The grouping key (an array of [field, operator, value text]); null when the domain is
    // not a plain conjunction of leaves, or is empty.
    virtual common::Value odooLookupKey(const common::Value& src_domain);
    // One domain matching any of the keys.
    virtual common::Value odooBatchDomain(const std::vector<common::Value>& keys);
    // Looks the relations up and writes what it finds; answers the same relations in order.
    virtual std::vector<model_object::RelationModelObject*> fillFromOdoo(
        const std::vector<model_object::RelationModelObject*>& relations);

    // The product fields the lookup reads: the search fields, the template, code, revision,
    // state, whether the product is archived, and its name as the ERP shows it.
    static common::Value lookupFields();
    // Raises, saying what the server lacks (the PLM module), when the backend's server has not
    // every field the lookup reads; nothing for a backend without that check.
    static void checkServerFields(vuvidevur::core::ErpBackend& backend);

    // A named ERP call through the connector's backend.
    virtual common::Value namedCall(const std::string& name, const common::Value& args);

    // The text form of a value in keys and merged domains.
    static std::string valueText(const common::Value& value);
    static common::Value first_id(const common::Value& value);

private:
    // One call of fillFromOdoo, its steps and what they share.
    class FillRun;

    std::shared_ptr<model_object::ErpConnector> connector_;
};

}  // namespace kestro_plm_core::odoo_interface
