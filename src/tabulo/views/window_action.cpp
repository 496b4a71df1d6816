#include "tabulo/views/window_action.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/pycompat.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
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

// An action's domain or context as the server keeps it, a text, evaluated over the record the
// button stands on; nullopt for a text the client cannot read.
std::optional<Value> evaluatedText(const Value& text, const Value& recordId, bool domain) {
    if (!text.is_string()) return text.is_array() || text.is_object() ? std::optional<Value>(text) : std::nullopt;
    uoc::EvalScope scope;
    scope.emplace("active_id", uoc::EvalValue::fromJson(recordId));
    scope.emplace("active_ids", uoc::EvalValue::fromJson(Value::array({recordId})));
    try {
        const uoc::EvalValue value = domain ? uoc::restrictedDomainEval(text.get<std::string>(), scope)
                                            : uoc::restrictedEval(text.get<std::string>(), scope);
        return uoc::rpcValue(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The records a window action's list shows: its domain, narrowed by the fields its context
// names for the search to start on (`search_default_<field>` with a record's id), as the
// server's own client narrows it with the search's facets. mrp's bills of materials of a
// template name their template that way only, beside an empty domain.
Value windowDomain(const Value& row, const Value& recordId) {
    const std::optional<Value> own = evaluatedText(row.value("domain", Value(false)), recordId, true);
    Value domain = own && own->is_array() ? *own : Value::array();
    if (!own && row.value("domain", Value(false)).is_string())
        return row["domain"];  // left as the server wrote it: the window opens nothing, and says why in the log
    const std::optional<Value> context = evaluatedText(row.value("context", Value(false)), recordId, false);
    if (!context || !context->is_object()) return domain;
    static constexpr std::string_view prefix = "search_default_";
    for (const auto& [key, value] : context->items())
        if (key.rfind(prefix, 0) == 0 && key.size() > prefix.size() + 3 && key.substr(key.size() - 3) == "_id" &&
            value.is_number_integer() && value.get<int64_t>() > 0)
            domain.push_back(Value::array({key.substr(prefix.size()), "=", value}));
    return domain;
}

}  // namespace

Value readButtonAction(rpc::RpcConnection& rpc, const std::string& name, const Value& recordId) {
    Value none = {{"type", ""}, {"name", ""}};
    if (name.empty() || name.size() > 18 || name.find_first_not_of("0123456789") != std::string::npos) return none;
    const Value id = std::stoll(name);
    const Value kinds = rpc.read("ir.actions.actions", Value::array({"name", "type"}), Value::array({id}));
    if (!kinds.is_array() || kinds.empty() || !kinds[0].is_object()) return none;
    Value action = {{"id", id}, {"type", actionText(kinds[0], "type")}, {"name", actionText(kinds[0], "name")}};
    if (action["type"] != "ir.actions.act_window") return action;
    const Value rows = rpc.read("ir.actions.act_window",
                                Value::array({"name", "res_model", "res_id", "domain", "context", "view_mode", "target"}),
                                Value::array({id}));
    if (!rows.is_array() || rows.empty() || !rows[0].is_object()) return action;
    const Value& row = rows[0];
    // A window of a new record of its own (a wizard, `target` "new" without a record) is a form
    // the server's own client fills and runs: no list of its model's records stands for it.
    const Value resId = row.value("res_id", Value(false));
    const bool ownRecord = resId.is_number_integer() && resId.get<int64_t>() > 0;
    if (actionText(row, "target") == "new" && !ownRecord) return action;
    action["res_model"] = row.value("res_model", Value(false));
    action["res_id"] = ownRecord ? resId : Value(false);
    action["view_mode"] = row.value("view_mode", Value(false));
    action["domain"] = windowDomain(row, recordId);
    return action;
}

std::string unshownActionMessage(const std::string& name) {
    const std::string shown = name.empty() ? std::string("This button") : "\u201c" + name + "\u201d";
    return shown + " opens a page of Odoo's web client, which Larkspan does not show. Nothing was changed: to see "
                   "it, open this record in Odoo in your web browser.";
}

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
