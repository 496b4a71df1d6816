/*
 * Decides cell by cell what the save tree shows of the ERP beside the file's own values. The
 * setters store what a lookup or an Upload reported, and _data reads that state at each call:
 * product cells go through erpCell, the id columns through the unknown check, and everything else
 * to StrModelData. Of the setters only setErpUnknown emits dataChanged, so a view sees what the
 * others changed when it next asks for the cell.
 */
#include "kestro_app_larkspan/save_form/larkspan_tree_model.h"

#include <QColor>

#include "common/pycompat.h"
#include "kestro_app_larkspan/save_form/painted_icons.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/relation_model_object.h"

namespace kestro_app_larkspan {

namespace oi = kestro_plm_core::odoo_interface;
using common::Value;

namespace {

// An array and not a pointer, because _data uses sizeof: 18 bytes less the terminating zero cut 17
// characters, so "__prop_component_name" leaves "name".
constexpr char PRODUCT_PREFIX[] = "__prop_component_";

// With position 0, rfind can match at the start only and does not search the rest of the text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Null becomes the empty text, so sameValue takes null and "" as equal, and the number 5 equals
// the text "5".
std::string shown(const Value& value) {
    if (value.is_null()) return "";
    return value.is_string() ? value.get<std::string>() : common::pycompat::str(value);
}

// The same value as the cells show it: a number read back as text from the ERP is the same.
bool sameValue(const Value& a, const Value& b) { return a == b || shown(a) == shown(b); }

// The value is escaped because it goes into tooltips that hold markup such as <br>.
QString quoted(const Value& value) { return QString::fromUtf8("\u201c") + oi::escapedText(value) + QString::fromUtf8("\u201d"); }

}  // namespace

// The icon is painted once here, and _data hands out the same one for each unknown cell.
LarkspanTreeModel::LarkspanTreeModel(std::vector<RelationModelObject*> structure, Value headers, bool strictEdit)
    : StrModelData(std::move(structure), std::move(headers), strictEdit), icon_unknown(build_unknown_state_icon()) {}

void LarkspanTreeModel::setErpUnknown(bool unknown, bool loginRefused) {
    // A refused login counts only while the ERP is unknown. Clearing it otherwise keeps (false,
    // true) equal to (false, false) in the comparison below, so no needless repaint is sent.
    loginRefused = unknown && loginRefused;
    if (erpUnknown_ == unknown && erpLoginRefused_ == loginRefused) return;
    erpUnknown_ = unknown;
    erpLoginRefused_ = loginRefused;
    // Without rows there is no valid index to span.
    if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void LarkspanTreeModel::setUpdatedFields(const Value& update_product) {
    updated_.clear();
    // A value that is no list, such as false, leaves the set empty: no field then counts as
    // written by the Upload.
    if (!update_product.is_array()) return;
    for (const Value& field : update_product) updated_.insert(shown(field));
}

// Replaces the earlier set whole. The node in a key is only compared by address in this class, not
// followed.
void LarkspanTreeModel::setNotWritten(std::set<CellKey> cells) { notWritten_ = std::move(cells); }

// The order of the tests decides the state: no product or no cached value, equal values, fields
// the Upload writes, edits left unwritten, a blank ERP value, and last a plain difference.
std::pair<LarkspanTreeModel::ErpCell, Value> LarkspanTreeModel::erpCell(RelationModelObject& relation,
                                                                         const std::string& field) const {
    FileModelObject* node = relation.innerFileNode();
    const std::string& configuration = relation.configuration();
    if (!node || !oi::valueTruth(node->odooProductId(configuration))) return {ErpCell::Own, Value()};
    if (!node->hasComponentCacheProp(field, configuration)) return {ErpCell::Own, Value()};
    const Value mine = node->getComponentProp(field, configuration, true);
    // value() is reached only after hasComponentCacheProp has confirmed an entry for this field
    // and configuration.
    const Value theirs = node->getComponentCacheProp(field, configuration).value();
    if (sameValue(mine, theirs)) return {ErpCell::Own, theirs};
    // A field the Upload writes goes to the ERP as the form has it.
    if (updated_.count(field)) return {ErpCell::Own, theirs};
    // Both tests for edits come before the one for a blank ERP value, so an edit is marked even
    // where the ERP holds nothing.
    if (notWritten_.count(CellKey{node, configuration, field})) return {ErpCell::NotWritten, theirs};
    // A change still pending in the form counts at once, before an Upload has reported the cell.
    if (const auto change = cellChange(&relation, std::string(PRODUCT_PREFIX) + field); change && std::get<0>(*change))
        return {ErpCell::NotWritten, theirs};
    // An ERP without a value for it shows nothing to bring: the file's value stays in view.
    if (shown(theirs).find_first_not_of(" \t\r\n") == std::string::npos) return {ErpCell::Own, theirs};
    // For example, the file has "Bolt", the ERP "Screw" and nobody edited the cell: "Screw" is
    // shown. Once the user types "Nut", the test above gives NotWritten instead.
    return {ErpCell::ErpValue, theirs};
}

bool LarkspanTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Stays null for roles other than EditRole, so only edits of a cell's value reach noteEdited.
    RelationModelObject* relation = role == Qt::EditRole ? nodeFromIndex(index) : nullptr;
    const bool taken = StrModelData::setData(index, value, role);
    if (taken && relation) noteEdited(relation->innerFileNode());
    return taken;
}

QVariant LarkspanTreeModel::_data(const QModelIndex& index, int role) const {
    const bool asked = role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::BackgroundRole ||
                       role == Qt::ToolTipRole || role == Qt::DecorationRole;
    RelationModelObject* relation = asked ? nodeFromIndex(index) : nullptr;
    // This test also makes the cast of the column to an unsigned index valid below.
    if (!relation || index.column() < 0 || index.column() >= columns()) return StrModelData::_data(index, role);
    const oi::TreeColumn& column = treeColumns()[static_cast<std::size_t>(index.column())];
    if (!column.readable()) return StrModelData::_data(index, role);
    FileModelObject* node = relation->innerFileNode();

    // Decoration requests skip this branch and keep the common model's icons.
    if (column.kind == "INNER" && startsWith(column.field, PRODUCT_PREFIX) &&
        role != Qt::DecorationRole) {
        const std::string field = column.field.substr(sizeof(PRODUCT_PREFIX) - 1);
        const auto [state, theirs] = erpCell(*relation, field);
        if (state == ErpCell::ErpValue) {
            // The editor opens on the ERP's value too. Confirming it unchanged hands that value to
            // setData, which is what the tooltip's "F2, then Enter" relies on.
            if (role == Qt::DisplayRole || role == Qt::EditRole) return oi::cellVariant(theirs);
            if (role == Qt::BackgroundRole) return QColor(COLOR_ERP_VALUE);
            if (role == Qt::ToolTipRole) {
                // The node is not null here: erpCell gives Own for a row without one.
                const Value mine = node->getComponentProp(field, relation->configuration(), true);
                // What the user can do to have Odoo's value in the file: Update CAD where it is set
                // up, else the cell itself, whose value the Upload writes into the file.
                return QString("Odoo's value. The file has %1: the Upload leaves this value of a product Odoo already "
                               "has as Odoo has it%2")
                    .arg(quoted(mine),
                         updateCadWrites_ ? QString(" (Update CAD writes Odoo's values into the file).")
                                          : QString(".<br>To have Odoo's value in the file too, confirm it in the cell "
                                                    "(F2, then Enter): the Upload writes it into the file."));
            }
        } else if (state == ErpCell::NotWritten) {
            // Display and edit requests are not answered in this state and fall through to the
            // common model, which keeps the user's edit in view.
            if (role == Qt::BackgroundRole) return QColor(COLOR_NOT_WRITTEN);
            if (role == Qt::ToolTipRole) {
                QString text = QString("Not written to Odoo: the Upload leaves this value of a product Odoo already has "
                                       "as Odoo has it. Odoo has %1.")
                                   .arg(quoted(theirs));
                // A cell marked only through notWritten_ may have no pending change, and then gets
                // no CAD line.
                if (const auto change = cellChange(relation, column.field); change && std::get<0>(*change))
                    text += QString("<br>CAD: %1 \u2192 %2")
                                .arg(oi::escapedText(std::get<1>(*change)), oi::escapedText(std::get<2>(*change)));
                return text;
            }
        }
        return StrModelData::_data(index, role);
    }

    if (erpUnknown_ && (role == Qt::DecorationRole || role == Qt::ToolTipRole)) {
        bool unknown = false;
        // The product id belongs to a node's configuration, the BOM line id to the relation. A top
        // row has no parent and so no BOM line to be unknown.
        if (column.kind == "INNER" && startsWith(column.field, "_odooPPID"))
            unknown = !oi::valueTruth(node->odooProductId(relation->configuration()));
        else if (startsWith(column.field, "_odoo_bom_line_ID"))
            unknown = relation->parent() && !oi::valueTruth(relation->_odoo_bom_line_ID);
        if (unknown) {
            if (role == Qt::DecorationRole) return icon_unknown;
            if (erpLoginRefused_)
                return QString("Not known: Odoo refused the login's password when the rows were looked up. Log in "
                               "again, then save again.");
            return QString("Not known: Odoo could not be reached when the rows were looked up. Update from Odoo "
                           "(F5) asks again.");
        }
    }
    return StrModelData::_data(index, role);
}

}  // namespace kestro_app_larkspan
