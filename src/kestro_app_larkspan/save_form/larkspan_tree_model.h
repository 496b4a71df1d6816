#pragma once
// The application's save tree model: the common model, with what the rows show of the ERP in
// the user's terms.
//
// - A product the ERP already has keeps the ERP's values: the Upload does not change them,
//   except the fields the company's settings name. Such a cell shows the ERP's current value
//   (as the last lookup read it), marked, with the file's own value in its tooltip.
// - An edit of such a cell is not written by the Upload: the cell keeps the edit, marked as not
//   written, with the ERP's value in its tooltip; so are the cells an Upload reported left.
// - While the ERP could not be asked (a server that does not answer), a row whose product or
//   BOM line is not known shows that it is not known, not that the ERP lacks it.
#include <QIcon>
#include <QString>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"

namespace kestro_app_larkspan {

class LarkspanTreeModel : public kestro_plm_core::odoo_interface::StrModelData {
    Q_OBJECT
public:
    using RelationModelObject = kestro_plm_core::odoo_interface::RelationModelObject;
    using FileModelObject = kestro_plm_core::odoo_interface::FileModelObject;

    LarkspanTreeModel(std::vector<RelationModelObject*> structure, common::Value headers, bool strictEdit);

    // Background of a cell that shows the ERP's value, and of an edit the Upload does not write.
    QString COLOR_ERP_VALUE = "#CFE2FA";
    QString COLOR_NOT_WRITTEN = "#FFD7A8";
    QIcon icon_unknown;

    // How a product cell stands against the ERP.
    enum class ErpCell {
        Own,         // as the common model shows it (new product, same value, a field the Upload writes)
        ErpValue,    // the ERP's value, which differs from the file's and stays
        NotWritten,  // an edit of a value the Upload leaves as the ERP has it
    };
    // The state of the product field's cell of a row, with the ERP's value.
    std::pair<ErpCell, common::Value> erpCell(RelationModelObject& relation, const std::string& field) const;

    // Whether what the ERP has of the rows without ids is unknown (the last lookup did not
    // reach the ERP).
    // `loginRefused`: the server refused the login's password, rather than not answering.
    void setErpUnknown(bool unknown, bool loginRefused = false);
    bool erpUnknown() const { return erpUnknown_; }
    // The product fields the Upload writes on products the ERP has (the company's list).
    void setUpdatedFields(const common::Value& update_product);
    // Whether Update CAD writes the ERP's values into the files here: a cell showing the ERP's
    // value points to it only then.
    void setUpdateCadWrites(bool writes) { updateCadWrites_ = writes; }
    // The cells an Upload left unwritten: (node, configuration, product field).
    using CellKey = std::tuple<const FileModelObject*, std::string, std::string>;
    void setNotWritten(std::set<CellKey> cells);

    QVariant _data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // An edit of a cell, noted for its file node (editedNodes) when the model takes it.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // The file nodes whose values the user changed in the form (a cell edited, a name taken from
    // the file name), whether or not the changes were written since.
    const std::set<FileModelObject*>& editedNodes() const { return edited_; }
    void noteEdited(FileModelObject* node) { edited_.insert(node); }

private:
    bool erpUnknown_ = false;
    bool erpLoginRefused_ = false;
    bool updateCadWrites_ = false;
    std::set<std::string> updated_;
    std::set<CellKey> notWritten_;
    std::set<FileModelObject*> edited_;
};

}  // namespace kestro_app_larkspan
