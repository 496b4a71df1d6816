// Product and document values between the ERP and document nodes: the clone's copy on the
// server, the product code rule, ERP products and their linked documents put onto a node, and
// the product picker.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/parser/tree_list.h"
#include "tabulo/views/tree_list_obj.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;

namespace {

// Tells a many-to-one value, such as [7, "Steel"], from other lists: [7], [7, 9] and [] all fail.
// The size test comes first, so neither index is read out of range.
bool isIdNamePair(const Value& value) {
    return value.is_array() && value.size() == 2 && value[0].is_number_integer() && value[1].is_string();
}

}  // namespace

// Looks the product up by the node's product values and returns the copy's id as a one-element
// list, the form _dropCopiedProduct accepts. Both failures throw, so a caller never gets an empty
// list.
Value OdooInterfaceConnector::_copyProductInOdoo(model_object::FileModelObject& node) {
    const auto [documentValues, productValues] = node.getOdooProps();
    const Value found = legacyCalls().getProductProductId(productValues);
    if (!found.is_array() || found.empty()) {
        LK_WARNING("Nothing to clone from: the file carries no product Odoo knows");
        throw std::runtime_error(
            "There is nothing to clone: this file carries no product Odoo knows.\n\n"
            "Check that the title block carries the properties the configuration maps.");
    }
    // The found ids are wrapped once more because the outer array is the argument list: with found
    // = [12] the method receives the single argument [12].
    Value copied = legacyCalls().callProductMethod("copy", Value::array({found}));
    // The answer may be a bare id or a list: 57 and [57] both become 57, while [] becomes null and
    // is caught by the truth test below, as false or 0 would be.
    if (copied.is_array()) copied = copied.empty() ? Value(nullptr) : copied[0];
    if (!common::pycompat::truthy(copied))
        throw std::runtime_error("Odoo did not copy the product " + common::pycompat::repr(found));
    LK_INFO("Cloned product " + common::pycompat::repr(copied) + " from " + common::pycompat::repr(found));
    return Value::array({copied});
}

// Applies isProductCode to the configured code field. A missing key, or values that are no object,
// are passed on as null.
bool OdooInterfaceConnector::_cloneHasItsOwnCode(const Value& allFields) {
    const std::string field = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    return isProductCode(allFields.is_object() ? allFields.value(field, Value()) : Value());
}

// Undoes _copyProductInOdoo. A failed removal is logged and swallowed, so the caller can go on but
// is not told that the copy is still on the server.
void OdooInterfaceConnector::_dropCopiedProduct(const Value& clone_ids) {
    if (!clone_ids.is_array() || clone_ids.empty()) return;
    try {
        legacyCalls().unlinkProductId(clone_ids);
        LK_INFO("The cloned product " + common::pycompat::repr(clone_ids) + " was removed");
    } catch (const std::exception& error) {
        LK_ERROR("The cloned product " + common::pycompat::repr(clone_ids) + " could not be removed: " +
                 error.what());
    }
}

// Ties the Ok button's enabled state to the code field, following both typed text and the field's
// own change signal. Without such a field the button is left as it was.
void OdooInterfaceConnector::_showOkOnlyWithCode(tabulo::views::TemplateFormView& formView, QPushButton* okButton) {
    const std::string field = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
    tabulo::objects::OdooFieldTemplate* widget = formView.fields.getFieldObj(field);
    if (!widget) {
        LK_WARNING("The product form has no " + field + " field: Ok stays visible");
        return;
    }
    // The code is what the form cannot go without: its field carries the required mark, and Ok
    // stays in view, disabled with a tooltip that says what it waits for. Ok hidden until the
    // code was typed left a new form with Cancel alone and nothing saying why, as the window
    // review found; enabling follows the same rule hiding would.
    if (!widget->readonly) {
        widget->required = true;
        widget->setReadonly(false);
    }
    // Null when the field's widget is not a line edit; the field's own value is then used instead.
    // The guarded pointers matter because the lambda is kept by the connections and may run after
    // one of these objects is gone.
    QPointer<QLineEdit> input = qobject_cast<QLineEdit*>(widget->widgetQtObj);
    QPointer<QPushButton> ok = okButton;
    QPointer<tabulo::objects::OdooFieldTemplate> field_ = widget;
    const QString waiting = QStringLiteral("Fill in the %1 first").arg(QString::fromStdString(widget->fieldStringInterface));
    auto update = [input, ok, field_, waiting] {
        if (!ok) return;
        // The line edit's text is preferred, so the check follows each keystroke without depending
        // on when the field updates its own value.
        Value current = input ? Value(input->text().toStdString()) : (field_ ? field_->value() : Value());
        const bool code = isProductCode(current);
        ok->setEnabled(code);
        ok->setToolTip(code ? QString() : waiting);
    };
    // The button is the context object of both connections, so Qt drops them when it is destroyed.
    if (input) QObject::connect(input, &QLineEdit::textChanged, okButton, [update](const QString&) { update(); });
    QObject::connect(widget, &tabulo::objects::OdooFieldTemplate::value_changed_signal, okButton,
                     [update](const QString&) { update(); });
    // Sets the starting state, since no signal has fired yet for a code that was already in the
    // form.
    update();
}

Value OdooInterfaceConnector::_mappedProductValues(const Value& values) {
    return _mappedValues(values, *cad::GLOBAL_CONFIGURATION().PRODUCT());
}

// Keeps the entries the mapping knows and reduces many-to-one pairs to their names. With only
// "plm_m2o_uom_id" mapped, "uom_id": [1, "Units"] comes out as "plm_m2o_uom_id": "Units". Values
// that are no object give an empty object.
Value OdooInterfaceConnector::_mappedValues(const Value& values, const cad::LookupTables& mapping) {
    Value out = Value::object();
    if (!values.is_object()) return out;
    for (auto it = values.begin(); it != values.end(); ++it) {
        std::string key;
        // The plain name wins when the mapping holds both forms; the prefixed one is tried only
        // after it.
        if (mapping.ODOO_CAD.count(cad::ErpFieldName(it.key())))
            key = it.key();
        else if (mapping.ODOO_CAD.count(cad::ErpFieldName("plm_m2o_" + it.key())))
            key = "plm_m2o_" + it.key();
        else
            continue;
        Value value = it.value();
        if (value.is_array()) {
            // Other lists, the empty one included, are dropped here. A bare many-to-one id is no
            // list and would pass through as a number, which is why editProductInOdoo swaps ids
            // for pairs first.
            if (!isIdNamePair(value)) {
                LK_INFO(it.key() + " is relational and has no name to write: left out");
                continue;
            }
            value = value[1];
        }
        out[key] = value;
    }
    return out;
}

// Returns the first selected id, or 0 both on cancel and when Ok is pressed with nothing selected.
Value OdooInterfaceConnector::searchProductInOdoo(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle("Odoo product");
    dialog.setStyleSheet(QString::fromStdString(tabulo::utils_odoo_conn::constants::ODOO_STYLE()));
    auto* list = initTreeListViewObject(cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_model(), "", false,
                                        Value::object(), true);
    list->loadForceEmptyIds();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    try {
        // The throw only leads to the catch below: without a table the double-click shortcut is
        // lost, but Ok and Cancel still work.
        if (!list->treeObj || !list->treeObj->tableWidget) throw std::runtime_error("it has no table");
        QObject::connect(list->treeObj->tableWidget, &QTableWidget::itemDoubleClicked, &dialog,
                         [&dialog](QTableWidgetItem*) { dialog.accept(); });
    } catch (const std::exception& error) {
        LK_WARNING(std::string("The product list takes no double click: ") + error.what());
    }
    auto* layout = new QVBoxLayout(&dialog);
    // Adding the list to the layout makes it a child of the dialog, so it is destroyed with it;
    // the selection has to be read before this function returns.
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(900, 600);
    if (runConnectorDialog(dialog) != QDialog::Accepted) return 0;
    const auto selected = list->getSelectedIds();
    return selected.empty() ? Value(0) : Value(selected.front());
}

// Fills the given configuration of the node from the product and returns the product code as text.
// An empty result has two meanings: the product gave no values and the node is untouched, or the
// node was filled but the product has no code.
std::string OdooInterfaceConnector::copyProductFromOdoo(model_object::FileModelObject& node,
                                                        const std::string& configuration, const Value& product_id) {
    const auto [documentValues, productValues] = legacyCalls().getPropsFromOdoo(nullptr, product_id);
    if (!productValues.is_object() || productValues.empty()) {
        LK_WARNING("The Odoo product " + common::pycompat::repr(product_id) + " gave no property");
        return "";
    }
    node.setOdooProps(Value::object(), _mappedProductValues(productValues), configuration);
    node.setOdooIds(product_id, legacyCalls().getProductTemplateId(product_id), configuration);
    // The ERP reads an empty code as false: no code, not the text "False".
    const Value code = productValues.value(cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code(), Value(""));
    if (!common::pycompat::truthy(code)) return "";
    // A code that is not text is converted, so the number 1024 returns as "1024".
    return code.is_string() ? code.get<std::string>() : common::pycompat::str(code);
}

// ---- the product form for one configuration -----------------------------------------------------

bool OdooInterfaceConnector::editProductInOdoo(model_object::FileModelObject& node, const std::string& configuration) {
    const auto [documentValues, productValues] = node.getOdooProps(configuration);
    const EditFormAnswer form = _showEditFormYesCancel(productValues, "", PRODUCT_FORM_VIEW, "", Value::array(), true);
    // Any other status leaves before the node is touched.
    if (form.status != "ok") return false;
    // A many-to-one reaches the node by its name on every path: the form's value is the
    // related record's id, so the form's many-to-ones are read back from the ERP as pairs.
    Value values = form.allFields;
    // "_id" is tried before "id", and a falsy id such as 0 or false counts as absent. The id then
    // stays null: the form's values are still written, but no ids are set and no linked document
    // is looked up.
    Value productId = nullptr;
    for (const char* key : {"_id", "id"})
        if (values.contains(key) && common::pycompat::truthy(values[key])) {
            productId = values[key];
            break;
        }
    if (!productId.is_null()) {
        const auto [unused, read] = legacyCalls().getPropsFromOdoo(nullptr, productId);
        // Only fields the ERP returns as pairs are replaced: a form value of 1 becomes [1,
        // "Units"], which the mapping turns into "Units". Other fields keep what the form gave.
        for (auto it = values.begin(); it != values.end(); ++it)
            if (read.is_object() && read.contains(it.key()) && isIdNamePair(read[it.key()]))
                it.value() = read[it.key()];
    }
    node.setOdooProps(Value::object(), _mappedProductValues(values), configuration);
    if (!productId.is_null()) {
        node.setOdooIds(productId, legacyCalls().getProductTemplateId(productId), configuration);
        fillLinkedDocument(node, productId);
    }
    return true;
}

// Puts one of the product's linked documents onto the node and returns its unmapped values, or
// null when nothing was written. The document with the node's present code is preferred, else the
// first one that has values.
Value OdooInterfaceConnector::fillLinkedDocument(model_object::FileModelObject& node, const Value& product_id) {
    if (node.isReadOnly() || node.isLocal() || node.isAbstract() || node._isCutted || node.fileName().empty())
        return nullptr;
    const Value linked = legacyCalls().getLinkedDocumentIds(product_id);
    const std::string codeField = cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_code();
    // Read before setOdooProps below, so the comparisons use the code the node came with. A null
    // code becomes empty text.
    const Value oldCode = node.getDocCode();
    const std::string oldText = oldCode.is_null() ? "" : common::pycompat::str(oldCode);
    Value chosen = nullptr;
    for (const auto& id : linked.is_array() ? linked : Value::array()) {
        const auto [documentValues, unused] = legacyCalls().getPropsFromOdoo(id, nullptr);
        if (!documentValues.is_object() || documentValues.empty()) continue;
        // The first usable document is the fallback. With codes D-4 and D-9 and a node holding
        // D-9, D-4 is taken first and then replaced; a node holding D-7 ends with D-4.
        if (chosen.is_null()) chosen = documentValues;
        const Value code = documentValues.value(codeField, Value());
        if (!code.is_null() && common::pycompat::str(code) == oldText) {
            chosen = documentValues;
            break;
        }
    }
    if (chosen.is_null()) return nullptr;
    node.setOdooProps(_mappedValues(chosen, *cad::GLOBAL_CONFIGURATION().DOCUMENT()));
    // The rename is flagged only for a real code that differs from the old one. The truth test
    // comes first because an empty code read as false would otherwise turn into the text "False"
    // and look like a new code.
    const Value newCode = chosen.value(codeField, Value());
    if (common::pycompat::truthy(newCode) && common::pycompat::str(newCode) != oldText && node.isInPws())
        node.setRenameToCode(true);
    return chosen;
}

}  // namespace kestro_plm_core::odoo_interface
