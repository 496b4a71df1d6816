// The workflow form: the ERP's workflow headers (state bar and workflow buttons) of a node's
// product and document in one window, moved with the server's own buttons.
#include <QDialog>
#include <QLabel>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/form_obj.h"

namespace kestro_plm_core::odoo_interface {

using common::Value;
namespace css = tabulo::utils_odoo_conn::constants;

// The ids arrive document first, product second. Both are plain Values, so swapping the names
// would still compile and load each list into the other model's form.
std::optional<int> OdooInterfaceConnector::showWorkflowForm(model_object::FileModelObject& node) {
    const auto [documentIds, productIds] = node.callOdooGetIds();
    return workflowWindow(documentIds, productIds, _workflowTitle(node, productIds));
}

// Answers none when the window was not shown, else the result of runConnectorDialog. One of the
// two id lists is enough; the part without ids is left out.
std::optional<int> OdooInterfaceConnector::workflowWindow(const Value& documentIds, const Value& productIds,
                                                          const std::string& title) {
    // A Value that is not an array, such as null, counts as absent just like an empty list.
    const bool haveProduct = productIds.is_array() && !productIds.empty();
    const bool haveDocument = documentIds.is_array() && !documentIds.empty();
    if (!haveProduct && !haveDocument) {
        // Beside the words, the step that comes first: a designer met them with no way on (asked for by issue 76).
        tabulo::utils_odoo_conn::popError(
            popupParent(), std::runtime_error("Product and Document not present in odoo !!\n\nSave the file into Odoo "
                                              "first (Save current document, then Upload), then run Workflow again."));
        return std::nullopt;
    }
    // Checked before any form is built, and only for the parts that have ids. One absent view
    // stops the whole window, even when the other part could be shown.
    const std::vector<std::string> missing = _missingWorkflowViews(haveProduct, haveDocument);
    if (!missing.empty()) {
        std::string text = "The workflow cannot be shown: this Odoo has no view named\n\n";
        for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? "\n" : "") + missing[i];
        text += "\n\nThe plm module that carries it is missing, or is older than this client.";
        tabulo::utils_odoo_conn::popError(popupParent(), std::runtime_error(text));
        return std::nullopt;
    }
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    // Lives on the stack and owns its layout, labels and forms, so they are all destroyed on
    // return.
    QDialog dialog;
    dialog.setStyleSheet(QString::fromStdString(css::ODOO_STYLE()));
    dialog.setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setSpacing(2);
    // Captures by reference because it is only called within this method, while the dialog and
    // layout are alive.
    auto addPart = [&](const std::string& model, const char* viewName, const Value& ids, const char* label) {
        tabulo::views::TemplateFormView* form = formViewByName(model, viewName, true, false, true);
        form->loadIds(ids);
        form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        // A part keeps the height it had: a state without a button (a product released) took the
        // button row away, and the part below moved up under the pointer that had just pressed
        // the button (issue 83 asked for it).
        const auto keepHeight = [form] {
            // The minimum only grows: with 120 kept, a hint of 90 leaves 120 and a hint of 150
            // raises it to 150.
            form->setMinimumHeight(std::max(form->minimumHeight(), form->sizeHint().height()));
        };
        // Needed once by hand: the records were loaded above, before the signal below was
        // connected.
        keepHeight();
        // With the form as context object, the connection ends with it and the captured pointer is
        // not used afterwards.
        QObject::connect(form, &tabulo::views::TemplateFormView::form_changed, form,
                         [keepHeight](const QString&) { keepHeight(); });
        auto* title = new QLabel(label, &dialog);
        title->setStyleSheet(QString::fromStdString(css::LABEL_STYLE));
        layout->addWidget(title);
        // Adding the form to the layout makes the dialog its parent, whatever parent it was
        // created with.
        layout->addWidget(form);
        return form;
    };
    tabulo::views::TemplateFormView* productForm = nullptr;
    if (haveProduct) productForm = addPart(tpl->odoo_product_model(), PRODUCT_WORKFLOW_VIEW, productIds, "Product Workflow");
    if (haveDocument) {
        // The gap separates two parts, so a document shown alone starts at the top without it.
        if (productForm) layout->addSpacing(12);
        tabulo::views::TemplateFormView* documentForm =
            addPart(tpl->odoo_document_model(), DOCUMENT_WORKFLOW_VIEW, documentIds, "Document Workflow");
        // A component and its document move together: the document's state is read again
        // whenever the product form reloads (after one of its buttons).
        if (productForm)
            QObject::connect(productForm, &tabulo::views::TemplateFormView::form_changed, documentForm,
                             [documentForm, documentIds = documentIds](const QString&) { documentForm->loadIds(documentIds); });
    }
    // Takes up the spare height at the bottom, so the parts stay together at the top when the
    // window is enlarged.
    layout->addStretch(1);
    dialog.adjustSize();
    const int result = runConnectorDialog(dialog);
    dialog.close();
    return result;
}

std::string OdooInterfaceConnector::_workflowTitle(model_object::FileModelObject& node, const Value& product_ids) {
    Value code;
    Value revision;
    // The component's code is asked for only when the product exists in the ERP; otherwise the
    // title goes straight to the document's.
    if (product_ids.is_array() && !product_ids.empty()) {
        code = node.getCompCode();
        revision = node.getCompRev();
    }
    // Code and revision are replaced together, so a document code is never shown with a
    // component's revision.
    if (!common::pycompat::truthy(code)) {
        code = node.getDocCode();
        revision = node.getDocRev();
    }
    if (!common::pycompat::truthy(code)) return "Workflow";
    // An empty revision is written as 0: code "P-10" without a revision gives "Workflow - P-10 rev
    // 0".
    if (!common::pycompat::truthy(revision)) revision = 0;
    return "Workflow - " + common::pycompat::str(code) + " rev " + common::pycompat::str(revision);
}

// Answers one line per view not found, with its model in brackets; an empty list lets the window
// open.
std::vector<std::string> OdooInterfaceConnector::_missingWorkflowViews(bool want_product, bool want_document) {
    auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
    std::vector<std::pair<std::string, std::string>> wanted;
    if (want_product) wanted.emplace_back(tpl->odoo_product_model(), PRODUCT_WORKFLOW_VIEW);
    if (want_document) wanted.emplace_back(tpl->odoo_document_model(), DOCUMENT_WORKFLOW_VIEW);
    std::vector<std::string> lines;
    for (const auto& [model, view] : wanted) {
        Value found;
        try {
            found = _searchForView(model, view, "form");
        } catch (const std::exception& error) {
            LK_ERROR("Unable to look for the view " + common::pycompat::repr(Value(view)) + ": " + error.what());
            // A lookup that fails is logged but not listed as missing: an error during the call
            // does not prove the view absent, so the window is still attempted.
            continue;
        }
        if (!common::pycompat::truthy(found)) lines.push_back(view + "   (" + model + ")");
    }
    return lines;
}

}  // namespace kestro_plm_core::odoo_interface
