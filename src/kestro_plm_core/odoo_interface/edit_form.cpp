// The product form of the form connector: the ERP's own form of a product over the product of
// a document node, for edit, clone and revision, with its read-only rule, title, height fit and
// the question asked when a new product's code and revision are already in the ERP.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "kestrova/filesystem/traced_error.h"
#include "kestrova/ui/window_geometry.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/window_action.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;
using tabulo::views::TemplateFormView;

namespace {

// The dialog of one opening of the product form, with the two answers its Ok handler sets.
class ProductFormDialog : public QDialog {
public:
    std::string out_status = "reject";
    bool moved_onto_existing = false;
};

Value valuesOf(const std::vector<std::pair<std::string, tabulo::objects::OdooFieldTemplate*>>& widgets) {
    Value out = Value::object();
    for (const auto& [name, widget] : widgets)
        if (widget) out[name] = widget->value();
    return out;
}

std::string printed(const Value& value) { return common::pycompat::str(value); }

// The product's PLM code follows the code the form writes where the form does not show it (the
// product keys its products by another code field): left behind, the next document save of the
// file made a second product of a clone or of a code changed here (asked for by issue 76).
void followPlmCode(TemplateFormView& formView) {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const std::string codeField = tpl->odoo_product_code();
    const std::string plmField = tpl->erp_own_field("product", "product_code");
    if (plmField.empty() || plmField == codeField || formView.fields.getFieldObj(plmField)) return;
    auto* code = formView.fields.getFieldObj(codeField);
    if (!code) return;
    code->commitPendingEdit();
    const bool changed = std::any_of(formView.fieldsChanged.begin(), formView.fieldsChanged.end(),
                                     [&](const auto& entry) { return entry.first == codeField; });
    if (formView.activeIds.empty() || changed) formView.unshownValues[plmField] = code->value();
}

// A field of the record the form stands for: what its widget shows, else what the new record was
// opened with without a widget for it (a revision the product form does not show), else what
// Odoo answered for the record the form read. Without the last, a product the form shows without
// its revision was titled "rev. 0" whatever its revision: Edit Part Data on revision 2 named the
// released revision 0.
Value recordValue(const TemplateFormView& formView, const std::string& field) {
    if (formView.fields.getFieldObj(field)) return formView.getFieldValue(field);
    if (formView.unshownValues.contains(field)) return formView.unshownValues[field];
    if (!formView.activeIds.empty() && formView.formVals.is_object()) return formView.formVals.value(field, Value(""));
    return Value("");
}

// What the Ok of Edit Part Data makes when Odoo has no product for the file: said before it makes
// it, with the road that saves the file whole (issue 83 asked for it: the Ok made the product,
// without its document and bill, without a word).
std::string newProductNotice(const Value& code, const Value& revision) {
    const std::string what = isProductCode(code)
                                 ? "no product " + printed(code) + " rev. " +
                                       (common::pycompat::truthy(revision) ? printed(revision) : std::string("0"))
                                 : std::string("no product for this file");
    return "Odoo has " + what +
           " yet. Ok makes it in Odoo now, on its own: without the file's document, its parts or its bill of "
           "materials.\nTo put the file into Odoo whole, press Cancel and use Save current document (or a left "
           "click on the tray icon): its Upload writes the product with those of its parts and its bills of "
           "materials.";
}

// Selects the whole text of a line edit each time it takes the focus or is clicked, while `armed`
// says so: what the user then types replaces it (a click put the cursor in it, and typing there
// appended to the text). A click that drags a selection keeps it.
class SelectOnFocus : public QObject {
public:
    SelectOnFocus(QLineEdit* edit, std::function<bool()> armed) : QObject(edit), edit_(edit), armed_(std::move(armed)) {
        edit->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != edit_ || !armed_()) return false;
        if (event->type() == QEvent::FocusIn)
            // After the click that gives the focus has placed the cursor.
            QTimer::singleShot(0, edit_, [edit = edit_] { edit->selectAll(); });
        else if (event->type() == QEvent::MouseButtonRelease && !edit_->hasSelectedText())
            // At once: keys typed right after the click replace the text too.
            edit_->selectAll();
        return false;
    }

private:
    QLineEdit* edit_;
    std::function<bool()> armed_;
};

}  // namespace

std::string OdooInterfaceConnector::showEditForm(model_object::FileModelObject& node, const std::string& mode) {
    // What the mode does to the node (cleared codes, a raised revision) stays on the node
    // whatever the answer; the file is written only after Ok.
    productMadeByForm = nullptr;
    Value cloneIds = Value::array();
    Value sourceCode, sourceName;
    if (mode == "CLONE") {
        const Value sourceValues = node.getOdooProps().second;
        const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
        sourceCode = sourceValues.value(tpl->odoo_product_code(), Value());
        sourceName = sourceValues.value(tpl->odoo_product_name(), Value());
        cloneIds = _copyProductInOdoo(node);
        node.cloneProperty();
    } else if (mode == "REVISION") {
        node.revisionProductProperty();
    }
    std::string answer = "writeNew";
    EditFormAnswer form;
    try {
        const auto [documentValues, productValues] = node.getOdooProps();
        if (common::pycompat::truthy(node.getDocCode())) answer = "write";
        _cloneSourceCode = sourceCode;
        _cloneSourceName = sourceName;
        _editFormMode = mode;
        form = _showEditFormYesCancel(productValues, "", PRODUCT_FORM_VIEW, "", cloneIds);
        _cloneSourceCode = _cloneSourceName = Value();
        _editFormMode.clear();
    } catch (...) {
        _cloneSourceCode = _cloneSourceName = Value();
        _editFormMode.clear();
        // A copy made for a form that could not be shown is no clone.
        _dropCopiedProduct(cloneIds);
        throw;
    }
    // The source's own code is no code of its own either: kept, the clone's document was the
    // source's, whose save Odoo refused, and the copy's file stayed in the work space.
    const auto keepsSourceCode = [&] {
        const std::string field = cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_code();
        return common::pycompat::truthy(sourceCode) && form.allFields.is_object() &&
               form.allFields.value(field, Value()) == sourceCode;
    };
    if (form.status == "ok" && !cloneIds.empty() && (!_cloneHasItsOwnCode(form.allFields) || keepsSourceCode())) {
        tabulo::utils_odoo_conn::popError(popupParent(),
                                          std::runtime_error("The cloned product needs a code of its own"));
        form.status = "reject";
    }
    if (form.status != "ok") {
        _dropCopiedProduct(cloneIds);
        return "cancel";
    }
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    try {
        if (answer == "write" || mode == "REVISION") {
            node.setOdooProps(Value::object(), form.changedFields);
        } else {
            node.setOdooProps(Value::object(), form.allFields);
            const std::string renameFrom = configuration.autoRenameFrom.value_or("");
            if (!renameFrom.empty() || mode == "CLONE") node.rename(renameFrom != "document");
        }
    } catch (...) {
        // A clone whose values the node could not take is no clone: its copy goes.
        _dropCopiedProduct(cloneIds);
        throw;
    }
    // The ERP holds the product now; a CAD file that cannot take the values is said to be the
    // one behind (the next save writes it), as issue 19 asked: the bare error left the user unsure
    // which of the two was written. The command's report logs it.
    try {
        node.write();
    } catch (const std::exception& error) {
        throw std::runtime_error("The product was saved in Odoo, but its values could not be written into the CAD "
                                 "file " + node.fileName() + ": " + error.what());
    }
    return answer;
}

EditFormAnswer OdooInterfaceConnector::_showEditFormYesCancel(const Value& productAttrs, const std::string& model,
                                                              const std::string& viewName,
                                                              const std::string& showWorkflow, const Value& forceIds,
                                                              bool requireCode) {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    auto tpl = configuration._configT();
    const std::string odooModel = model.empty() ? tpl->odoo_product_model() : model;
    ProductFormDialog dialog;
    Value recordIds = forceIds.is_array() ? forceIds : Value::array();
    if (recordIds.empty() && productAttrs.is_object() && !productAttrs.empty())
        recordIds = legacyCalls().getProductProductId(productAttrs);
    if (!recordIds.is_array()) recordIds = Value::array();

    Value useHeader = tabulo::views::STATUSBAR_ONLY;
    bool hideFormContent = false;
    if (showWorkflow == "ONLY-WORKFLOW") {
        hideFormContent = true;
        useHeader = true;
    } else if (showWorkflow == "FORM-WORKFLOW") {
        useHeader = true;
    }
    TemplateFormView* formView = formViewByName(odooModel, viewName, useHeader, true, hideFormContent);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->addWidget(formView);
    if (!recordIds.empty())
        formView->loadIds(recordIds);
    else
        formView->loadIds(Value::array(), productAttrs.is_object() ? productAttrs : Value::object());

    const bool readOnly = _editFormReadOnly(odooModel, recordIds);
    // Its bills of materials and documents, opened from its buttons, are shown read-only as the
    // product is: the bill of a released product lost a line removed there.
    if (readOnly) tabulo::views::showReadOnly(*formView);
    std::string title = _editFormTitle(*formView, readOnly);
    // A clone's form shows its copy, which holds the source's code until the user gives it one:
    // titled by that code alone, it named a product the form is not and read as the source
    // product's own form, a wrong title mended here (issue 83 asked that the clone's form show
    // the product it copies).
    if (forceIds.is_array() && !forceIds.empty()) {
        // The source's code, which the copy no longer holds where the server's copy clears it.
        const Value copied = recordValue(*formView, tpl->odoo_product_code());
        const Value source = isProductCode(_cloneSourceCode) ? _cloneSourceCode : copied;
        title = isProductCode(source) ? "Part Data - new product, a clone of " + printed(source)
                                      : std::string("Part Data - new product, a clone");
    }
    dialog.setWindowTitle(QString::fromStdString(title));

    auto* buttons = new QDialogButtonBox(Qt::Horizontal, &dialog);
    if (readOnly) {
        buttons->addButton("Close", QDialogButtonBox::RejectRole);
    } else {
        buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
        QPushButton* ok = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
        if (requireCode) _showOkOnlyWithCode(*formView, ok);
        if (forceIds.is_array() && !forceIds.empty()) _prepareCloneForm(*formView, ok);
    }
    const bool cloneForm = _editFormMode == "CLONE" && forceIds.is_array() && !forceIds.empty();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [this, &dialog, formView, cloneForm, &forceIds] {
        // A clone given the code of a product Odoo already holds was written as a second product
        // of that code and revision, and its document's save was refused after: Odoo kept both
        // products and the work space the clone's file. The form stays open for another code.
        if (cloneForm) {
            if (const std::string taken = _cloneCodeTaken(*formView, forceIds); !taken.empty()) {
                tabulo::utils_odoo_conn::popError(&dialog, std::runtime_error(taken));
                return;
            }
        }
        const bool wasNew = formView->activeIds.empty();
        const std::string outcome = _takeExistingProduct(&dialog, *formView);
        if (outcome == EXISTING_STAY) return;
        dialog.moved_onto_existing = wasNew && !formView->activeIds.empty();
        if (outcome != EXISTING_LOADED) {
            try {
                followPlmCode(*formView);
                formView->save();
            } catch (const std::exception& error) {
                LK_ERROR("Unable to save the form " + kestrova::filesystem::exceptionRepr(error));
                tabulo::utils_odoo_conn::popError(&dialog, error);
                return;
            }
            // The record this Ok created, told apart from one Odoo held: a new revision whose CAD
            // save fails after the form takes back its own product, and only that one.
            if (wasNew && !dialog.moved_onto_existing && !formView->activeIds.empty())
                productMadeByForm = formView->activeIds[0];
        }
        dialog.out_status = "ok";
        dialog.done(QDialog::Accepted);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&dialog] { dialog.done(QDialog::Rejected); });

    auto* layout = new QVBoxLayout(&dialog);
    if (readOnly) layout->addWidget(new QLabel("This product is not a draft: its data cannot be changed.", &dialog));
    if (!readOnly && recordIds.empty() && _editFormMode == "EDIT") {
        auto* notice = new QLabel(QString::fromStdString(newProductNotice(
                                      recordValue(*formView, tpl->odoo_product_code()),
                                      recordValue(*formView, tpl->odoo_product_revision()))),
                                  &dialog);
        notice->setObjectName(QStringLiteral("newProductNotice"));
        notice->setTextFormat(Qt::PlainText);
        notice->setWordWrap(true);
        notice->setStyleSheet(QStringLiteral("QLabel {background-color: #fff3b0; padding: 6px}"));
        layout->addWidget(notice);
    }
    auto* scroll = new QScrollArea(&dialog);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A form wider than the window scrolls sideways rather than hiding its right-hand column.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    layout->addWidget(scroll);
    layout->addWidget(buttons);

    const QSize content = inner->sizeHint();
    const QSize first(std::max(content.width() + 60, EDIT_FORM_MIN_WIDTH),
                      content.height() + buttons->sizeHint().height() + 80);
    kestrova::ui::restoreWindowGeometry(&dialog, *settings_obj, EDIT_FORM_GEOMETRY, first);
    QTimer::singleShot(0, &dialog, [&dialog, scroll] { _fitEditFormHeight(&dialog, scroll); });
    runConnectorDialog(dialog);
    kestrova::ui::saveWindowGeometry(&dialog, *settings_obj, EDIT_FORM_GEOMETRY);
    dialog.close();

    EditFormAnswer answer;
    answer.status = dialog.out_status;
    answer.allFields = valuesOf(formView->interfaceFieldsDict());
    answer.changedFields =
        dialog.moved_onto_existing ? answer.allFields : valuesOf(formView->fieldsChanged);
    return answer;
}

void OdooInterfaceConnector::_prepareCloneForm(TemplateFormView& formView, QPushButton* okButton) {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    // The copied product's name where the copy holds none: an empty name said nothing of what
    // the clone is, and left the user to type it again.
    if (auto* name = formView.fields.getFieldObj(tpl->odoo_product_name());
        name && !name->readonly && !common::pycompat::truthy(name->value()) && common::pycompat::truthy(_cloneSourceName)) {
        formView.setValueField(tpl->odoo_product_name(), _cloneSourceName);
        const std::string field = tpl->odoo_product_name();
        if (std::none_of(formView.fieldsChanged.begin(), formView.fieldsChanged.end(),
                         [&field](const auto& entry) { return entry.first == field; }))
            formView.fieldsChanged.emplace_back(field, name);
    }
    auto* code = formView.fields.getFieldObj(tpl->odoo_product_code());
    if (!code) {
        LK_WARNING("The product form has no " + tpl->odoo_product_code() + " field: Ok stays enabled");
        return;
    }
    // Ok only with a code of its own: neither none nor the copied product's (the clone's save
    // was refused as the source's, and its file stayed in the work space).
    QPointer<QLineEdit> input = qobject_cast<QLineEdit*>(code->widgetQtObj);
    QPointer<QPushButton> ok = okButton;
    QPointer<tabulo::objects::OdooFieldTemplate> field = code;
    const Value source = _cloneSourceCode;
    const QString label = QString::fromStdString(code->fieldStringInterface);
    auto update = [input, ok, field, source, label] {
        if (!ok) return;
        const Value current = input ? Value(input->text().toStdString()) : (field ? field->value() : Value());
        const bool own = isProductCode(current) && !(isProductCode(source) && printed(current) ==
                                                                               printed(source));
        ok->setEnabled(own);
        ok->setToolTip(own ? QString()
                           : isProductCode(current)
                               ? QStringLiteral("The clone needs its own %1: %2 belongs to the product it copies")
                                     .arg(label, QString::fromStdString(printed(current)))
                               : QStringLiteral("Fill in the %1 first").arg(label));
    };
    if (input) QObject::connect(input, &QLineEdit::textChanged, okButton, [update](const QString&) { update(); });
    QObject::connect(code, &tabulo::objects::OdooFieldTemplate::value_changed_signal, okButton,
                     [update](const QString&) { update(); });
    update();
    // What the server derives from the name stands until the user types in the field: then the
    // typing replaces it, and the user's code is left as typed (issue 83 asked for it: a code
    // typed after a derived one was appended to it).
    if (input) {
        auto typed = std::make_shared<bool>(false);
        QObject::connect(input, &QLineEdit::textEdited, input, [typed](const QString&) { *typed = true; });
        new SelectOnFocus(input, [typed, input] { return !*typed && input && !input->text().isEmpty(); });
    }
}

bool OdooInterfaceConnector::_editFormReadOnly(const std::string& odooModel, const Value& ids) {
    if (!ids.is_array() || ids.empty()) return false;
    if (odooModel != cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_model()) return false;
    return !legacyCalls().isProductWritable(ids[0]);
}

void OdooInterfaceConnector::_fitEditFormHeight(QDialog* dialog, QScrollArea* scroll) {
    dialog->ensurePolished();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!dialog->layout() || !scroll->widget()) return;
    const int wanted = dialog->layout()->sizeHint().height() - scroll->sizeHint().height() +
                       scroll->widget()->sizeHint().height() + 2 * scroll->frameWidth();
    const QSize fitted = kestrova::ui::fitToScreen(dialog, QSize(dialog->width(), wanted));
    dialog->resize(dialog->width(), fitted.height());
}

std::string OdooInterfaceConnector::_editFormTitle(TemplateFormView& formView, bool readOnly) {
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const Value code = recordValue(formView, tpl->odoo_product_code());
    std::string title;
    if (isProductCode(code)) {
        Value revision = recordValue(formView, tpl->odoo_product_revision());
        if (!common::pycompat::truthy(revision)) revision = 0;
        title = "Part Data - " + printed(code) + " rev. " + printed(revision);
    } else {
        title = "Part Data - new part";
    }
    if (readOnly) title += tabulo::views::READ_ONLY_TITLE;
    return title;
}

std::string OdooInterfaceConnector::_cloneCodeTaken(TemplateFormView& formView, const Value& cloneIds) {
    const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    if (auto* code = formView.fields.getFieldObj(tpl->odoo_product_code())) code->commitPendingEdit();
    Value typed = formView.getAllFieldsValues();
    for (const auto& [name, value] : formView.unshownValues.items())
        if (!typed.contains(name)) typed[name] = value;
    const Value code = typed.value(tpl->odoo_product_code(), Value());
    if (!isProductCode(code)) return "";
    const Value found = legacyCalls().getProductProductId(typed);
    if (!found.is_array()) return "";
    for (const Value& id : found) {
        if (std::find(cloneIds.begin(), cloneIds.end(), id) != cloneIds.end()) continue;
        const Value revision = typed.value(tpl->odoo_product_revision(), Value());
        return "The cloned product needs a code of its own: Odoo already has the product " + printed(code) +
               " rev. " + (common::pycompat::truthy(revision) ? printed(revision) : std::string("0")) + ".";
    }
    return "";
}

std::string OdooInterfaceConnector::_takeExistingProduct(QWidget* parent, TemplateFormView& formView,
                                                         const AskButton& ask) {
    if (!formView.activeIds.empty()) return EXISTING_SAVE;
    Value typed = formView.getAllFieldsValues();
    // The new record's code and revision the form does not show are its own too: a new
    // revision's product is looked for at its revision, not found as the one it revises.
    for (const auto& [name, value] : formView.unshownValues.items())
        if (!typed.contains(name)) typed[name] = value;
    const Value existing = legacyCalls().getProductProductId(typed);
    if (!existing.is_array() || existing.empty()) return EXISTING_SAVE;
    const Value productId = existing[0];
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    const std::string what = printed(typed.value(tpl->odoo_product_code(), Value())) + " rev. " +
                             printed(typed.value(tpl->odoo_product_revision(), Value()));
    const bool writable = legacyCalls().isProductWritable(productId);
    QString message;
    std::vector<ButtonEntry> buttons;
    if (writable) {
        message = QString::fromStdString("The product " + what +
                                         " already exists in the ERP.\n\nWhich data do you want to keep?");
        buttons.push_back({"CAD_INFO", "Take CAD data", ""});
    } else {
        message = QString::fromStdString("The product " + what +
                                         " already exists in the ERP, and it is not a draft: its data cannot be "
                                         "changed.\n\nDo you want to take the ERP data?");
    }
    buttons.push_back({"ERP_INFO", "Take ERP data", ""});
    buttons.push_back({"CANCEL", "Cancel", ""});
    const std::optional<std::string> choice =
        ask ? ask(parent, message, buttons) : _askMultiButton(parent, message, buttons);
    LK_INFO("Product " + what + " already in the ERP (id " + common::pycompat::repr(productId) + ", writable " +
            common::pycompat::repr(Value(writable)) + "): " +
            common::pycompat::repr(choice ? Value(*choice) : Value(nullptr)));
    if (choice == std::optional<std::string>("ERP_INFO")) {
        formView.fieldsChanged.clear();
        formView.loadIds(Value::array({productId}));
        return EXISTING_LOADED;
    }
    if (choice == std::optional<std::string>("CAD_INFO") && writable) {
        _moveFormOntoProduct(formView, productId);
        return EXISTING_SAVE;
    }
    return EXISTING_STAY;
}

std::optional<std::string> OdooInterfaceConnector::_askMultiButton(QWidget* parent, const QString& message,
                                                                   const std::vector<ButtonEntry>& buttons) {
    MultiButton question(buttons, "Product already in the ERP", parent, message);
    runConnectorDialog(question);
    if (!question.clickedButton) return std::nullopt;
    return question.clickedButton->toStdString();
}

void OdooInterfaceConnector::_moveFormOntoProduct(TemplateFormView& formView, const Value& product_id) {
    const Value shown = valuesOf(formView.interfaceFieldsDict());
    // A field the form showed empty that nobody filled in is no CAD data: it does not blank
    // the existing product's value.
    std::set<std::string> typed;
    for (const auto& [name, widget] : formView.fieldsChanged) typed.insert(name);
    formView.fieldsChanged.clear();
    formView.loadIds(Value::array({product_id}));
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        const std::string& name = it.key();
        tabulo::objects::OdooFieldTemplate* widget = formView.fields.getFieldObj(name);
        if (!widget || name == "id") continue;
        if (widget->fieldType == "one2many" || widget->fieldType == "many2many" || widget->fieldType == "binary")
            continue;
        if (widget->value() == it.value()) continue;
        if (!common::pycompat::truthy(it.value()) && !typed.count(name)) continue;
        if (!formView._isSavable(widget)) continue;
        formView.setValueField(name, it.value());
        auto changed = std::find_if(formView.fieldsChanged.begin(), formView.fieldsChanged.end(),
                                    [&name](const auto& entry) { return entry.first == name; });
        if (changed == formView.fieldsChanged.end())
            formView.fieldsChanged.emplace_back(name, widget);
        else
            changed->second = widget;
    }
}

}  // namespace kestro_plm_core::odoo_interface
