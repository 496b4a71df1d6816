/*
 * Lets the user pick one ERP activity from a modal table, and supplies the ERP-backed owner that
 * feeds it. A search change travels from the owner's search view into searchChanged, which asks
 * the owner for lines and replaces the rows; opening a row stores its line in selected_line and
 * accepts the dialog. RpcActivitiesOwner gets its rows from one server method and passes the
 * answers through activitiesTable, so a malformed answer raises an error instead of reaching the
 * table. The view must be built before it is run.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/activities_view.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

// The same pointer goes to the base and is kept here under its wider type, because the base knows
// only DynamicListOwner. It is not owned and may be null.
ActivitiesView::ActivitiesView(common::Value definition, QString title, ActivitiesOwner* listOwner)
    : DynamicList(std::move(definition), std::move(title), listOwner), activitiesOwner_(listOwner) {}

void ActivitiesView::build() {
    // Must run first: the button row and the table used below belong to the base dialog.
    DynamicList::build();
    openButton = new QPushButton("Open", this);
    openButton->setStyleSheet(QString::fromStdString(tabulo::utils_odoo_conn::constants::BUTTON_STYLE_OK));
    connect(openButton, &QPushButton::clicked, this, &ActivitiesView::accept_dial_and_open);
    buttonbox->insertWidget(1, openButton);
    selected_line = common::Value::object();
    connect(tableWidget, &QTableWidget::cellDoubleClicked, this, &ActivitiesView::rowDoubleClicked);
}

QWidget* ActivitiesView::createSearchWidget() {
    if (!activitiesOwner_) return nullptr;
    try {
        const common::Value definitions = activitiesOwner_->fieldsGet(ACTIVITY_MODEL);
        // The search widget holds the callback, so the guard turns a call arriving after the view
        // is destroyed into a no-op.
        QPointer<ActivitiesView> guard(this);
        return activitiesOwner_->initSearchViewObj(ACTIVITY_MODEL, definitions,
                                                   [guard](const common::Value& domain) {
                                                       if (guard) guard->searchChanged(domain);
                                                   });
    } catch (const std::exception& error) {
        // A failure costs only the search view: it is logged and no exception reaches the caller.
        LK_ERROR(std::string("The activities search view could not be built: ") + error.what());
        return nullptr;
    }
}

void ActivitiesView::searchChanged(const common::Value& domain) {
    // Cleared before anything can fail, so a line picked under the previous search cannot survive
    // as the answer.
    selected_line = common::Value::object();
    if (!activitiesOwner_) return;
    // A failed ERP call is shown once by the error boundary and ends the search; the rows stay.
    tabulo::utils_odoo_conn::rpcErrorBoundary(this, [this, &domain] {
        common::Value found;
        try {
            found = activitiesOwner_->getActivitiesLines(domain);
        } catch (const tabulo::rpc::OdooRpcError&) {
            // Passed on to the surrounding boundary, which reports it; the general handler below
            // would otherwise catch it first.
            throw;
        } catch (const std::exception&) {
            // An answer that is no table, or a failure of another kind: the rows stay as well,
            // and the user is told why (nothing may leave a slot).
            showTableFailure(this, "The activities could not be read: ");
            return;
        }
        setLines(found);
    })();
}

void ActivitiesView::rowDoubleClicked(int row, int /*column*/) {
    // accept_dial_and_open reads the selection, not a row argument, so the clicked row has to be
    // selected first.
    tableWidget->selectRow(row);
    accept_dial_and_open();
}

void ActivitiesView::accept_dial_and_open() {
    const QModelIndexList rows = tableWidget->selectionModel()->selectedRows();
    // The bound keeps the index inside lines: with 3 lines, row 3 is refused like an empty
    // selection.
    if (rows.isEmpty() || rows.front().row() >= static_cast<int>(lines.size())) {
        QMessageBox::information(this, windowTitle(), "Select an activity to open.");
        return;
    }
    selected_line = lines[rows.front().row()];
    QDialog::accept();
}

common::Value activitiesView(const common::Value& def_dict, const QString& title, ActivitiesOwner* owner) {
    ActivitiesView view(def_dict, title, owner);
    view.build();
    if (view.exec() == QDialog::Accepted) return view.selected_line;
    // A JSON false rather than an empty object, so callers must check the type before reading
    // fields.
    return false;
}

common::Value activitiesTable(const common::Value& answer) {
    common::Value pair = answer;
    if (answer.is_string()) {
        try {
            pair = common::Value::parse(answer.get<std::string>());
        } catch (const std::exception&) {
            // Unparsable text becomes null and fails the shape check below, so bad text and a bad
            // shape raise the same error.
            pair = nullptr;
        }
    }
    // The size is tested before either element is indexed. The text [[], [{"id": 7}]] passes and
    // gives one line; [[], []] is a valid empty table, not an error.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_array() || !pair[1].is_array())
        throw std::runtime_error("The activities answer of the server cannot be read as a table: " +
                                 common::pycompat::repr(answer.is_string() ? answer.get<std::string>().substr(0, 200)
                                                                           : answer.dump().substr(0, 200)));
    common::Value table = common::Value::object();
    table["headers_mapping"] = pair[0];
    table["lines"] = pair[1];
    return table;
}

const std::vector<std::string>& ACTIVITY_ACTIONS() {
    // Built once on first use and returned by reference, so iterators taken from separate calls
    // belong to the same vector.
    static const std::vector<std::string> actions = {"action_done", "action_feedback", "action_done_schedule_next",
                                                     "action_feedback_schedule_next", "unlink"};
    return actions;
}

RpcActivitiesOwner::RpcActivitiesOwner(tabulo::objects::ViewConnector& connector, std::string productModel,
                                       SearchViewFactory searchViews)
    : connector_(connector), productModel_(std::move(productModel)), searchViews_(std::move(searchViews)) {}

common::Value RpcActivitiesOwner::fieldsGet(const std::string& model) {
    return connector_.rpcConnector().fieldsGet(model);
}

QWidget* RpcActivitiesOwner::initSearchViewObj(const std::string& model, const common::Value& allFieldsDef,
                                               DomainChanged changed) {
    // Calling an empty std::function would throw, so a missing factory yields no widget.
    if (!searchViews_) return nullptr;
    return searchViews_(model, allFieldsDef, std::move(changed));
}

common::Value RpcActivitiesOwner::activitiesDefinition() {
    return activitiesTable(connector_.rpcConnector().callCustomMethod(productModel_, "get_user_activities"));
}

common::Value RpcActivitiesOwner::getActivitiesLines(const common::Value& domain) {
    auto& rpc = connector_.rpcConnector();
    if (domain.is_array() && !domain.empty()) {
        const common::Value ids = rpc.search(ACTIVITY_MODEL, domain);
        // No match has to stop here: the call without ids at the end would list every activity
        // instead of none.
        if (!ids.is_array() || ids.empty()) return common::Value::array();
        // The ids travel as one positional argument: ids [4, 9] are sent as [[4, 9]].
        return activitiesTable(rpc.callCustomMethod(productModel_, "get_user_activities",
                                                    common::Value::array({ids})))["lines"];
    }
    return activitiesTable(rpc.callCustomMethod(productModel_, "get_user_activities"))["lines"];
}

std::optional<common::Value> RpcActivitiesOwner::activitiesCallback(const OwnerButtonCall& call) {
    if (!call.owner || !call.line.is_object()) return std::nullopt;
    auto idIt = call.line.find("id");
    // A missing, null or zero id means there is no record to act on, so nothing is called.
    if (idIt == call.line.end() || !common::pycompat::truthy(*idIt)) return std::nullopt;
    const common::Value id = *idIt;
    const std::string method = call.def_dict.is_object() && call.def_dict.contains("key") &&
                                       call.def_dict["key"].is_string()
                                   ? call.def_dict["key"].get<std::string>()
                                   : std::string();
    const auto& allowed = ACTIVITY_ACTIONS();
    // The method name comes from the column definition, so it is matched against the fixed list
    // before any call. A column without a text key yields a name outside the list and throws too.
    if (std::find(allowed.begin(), allowed.end(), method) == allowed.end())
        throw std::invalid_argument("The activity action " + common::pycompat::repr(method) + " is not allowed");
    auto& rpc = connector_.rpcConnector();
    const common::Value ids = common::Value::array({id});
    rpc.callCustomMethod(ACTIVITY_MODEL, method, common::Value::array({ids}));
    // Read only after the action has run, so the returned line shows its effect.
    const common::Value table =
        activitiesTable(rpc.callCustomMethod(productModel_, "get_user_activities", common::Value::array({ids})));
    // The action may have removed the activity from the server's selection, as unlink does; there
    // is then no line to return.
    if (table["lines"].empty()) return std::nullopt;
    return table["lines"][0];
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
