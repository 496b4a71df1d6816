#include "tabulo/views/window_action.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "common/pycompat.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/tree_list_obj.h"

namespace tabulo::views {

using common::Value;
namespace k = utils_odoo_conn::constants;
namespace uoc = utils_odoo_conn;

namespace {

std::string actionText(const Value& action, const char* key) {
    const auto found = action.find(key);
    return found != action.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The records a list opens on: those of the model under the domain, a page of them.
std::vector<int64_t> firstPage(objects::ViewConnector& connector, const std::string& model, const Value& domain,
                               const TemplateTreeListView& list) {
    const Value found = connector.rpcConnector().search(model, domain, list.currentRange[1], list.currentRange[0]);
    std::vector<int64_t> ids;
    for (const auto& id : found.is_array() ? found : Value::array())
        if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    return ids;
}

}  // namespace

bool isWindowAction(const Value& answer) {
    return answer.is_object() && actionText(answer, "type") == "ir.actions.act_window" &&
           !actionText(answer, "res_model").empty();
}

void showReadOnly(TemplateFormView& form) {
    for (const auto& [name, widget] : form.interfaceFieldsDict()) form.setReadonlyField(name, true);
    for (const auto& [name, button] : form.buttons.entries()) button->opensReadOnly = true;
}

void editRecordInDialog(objects::ViewConnector& connector, const std::string& model, int64_t id, const QString& title,
                        QWidget* parent, bool readOnly) {
    std::unique_ptr<TemplateFormView> form(connector.initFormViewObj(model));
    form->loadIds(id);
    if (readOnly) showReadOnly(*form);
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    uoc::setLayoutMarginAndSpacing(layout);
    QScrollArea* scroll = recordScrollArea(form.release());
    layout->addWidget(scroll);
    auto [buttons, ok, cancel] = recordDialogButtons(dialog, false);
    if (readOnly) {
        ok->hide();
        cancel->setText(QStringLiteral("Close"));
    }
    auto* shown = static_cast<TemplateFormView*>(scroll->widget());
    // The record is written at Ok, with the dialog still open: written once it had closed, a
    // write the server refused (a user who may read the record but not change it) was told over
    // nothing, and what the user had typed was gone with the dialog.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&connector, &model, id, shown, &dialog, readOnly] {
        Value values = Value::object();
        if (!readOnly)
            for (const auto& [name, widget] : shown->fieldsChanged) values[name] = widget->value();
        // Nothing changed: nothing is written. An empty write is no harmless call: the server
        // stamps the record as modified by the user (its write date and writer), and refuses it
        // to a user who may read the record but not change it, who only looked.
        if (!values.empty()) {
            try {
                connector.rpcConnector().write(model, values, Value::array({id}));
            } catch (const rpc::OdooRpcError& error) {
                uoc::showRpcError(&dialog, error);
                return;
            } catch (const std::exception& error) {
                uoc::popError(&dialog, error);
                return;
            }
        }
        dialog.accept();
    });
    layout->addLayout(buttons);
    dialog.setStyleSheet(QString::fromStdString(k::BACKGROUND_WHITE));
    dialog.adjustSize();
    fitRecordDialog(dialog, 1000, 750);
    runRecordDialog(dialog);
}

bool openWindowAction(objects::ViewConnector& connector, const Value& action, QWidget* parent, bool readOnly) {
    if (!isWindowAction(action)) return false;
    const std::string model = actionText(action, "res_model");
    const QString title = QString::fromStdString(actionText(action, "name"));
    const Value resId = action.value("res_id", Value(false));
    if (resId.is_number_integer() && resId.get<int64_t>() > 0) {
        editRecordInDialog(connector, model, resId.get<int64_t>(), title, parent, readOnly);
        return true;
    }
    const Value domain = action.value("domain", Value::array());
    const Value ownDomain = domain.is_null() || domain == Value(false) ? Value::array() : domain;
    if (!ownDomain.is_array()) {
        uoc::logMessage("warning", "The window action on " + model + " carries a domain the client cannot read: " +
                                       common::pycompat::repr(domain), "openWindowAction");
        return false;
    }
    QDialog dialog(parent);
    std::unique_ptr<TemplateTreeListView> owned(
        connector.initTreeListViewObject(model, "", false, Value::object(), true, ownDomain));
    TemplateTreeListView* list = owned.get();
    if (readOnly) list->recordReadOnly = [](int64_t) { return true; };
    list->loadIds(firstPage(connector, model, ownDomain, *list));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    uoc::setLayoutMarginAndSpacing(layout);
    layout->addWidget(owned.release());
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(close, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(close);
    dialog.setStyleSheet(QString::fromStdString(k::BACKGROUND_WHITE));
    dialog.adjustSize();
    fitRecordDialog(dialog, 900, 500);
    runRecordDialog(dialog);
    return true;
}

}  // namespace tabulo::views
