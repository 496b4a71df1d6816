#include "tabulo/widgets/record_picker.h"

#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>
#include <set>

#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/tree_list_obj.h"

namespace tabulo::widgets {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using common::Value;

Value CHECK_BOXES() {
    return Value{{"0", static_cast<int>(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled)}};
}

std::vector<int64_t> pickedIds(const views::TemplateTreeListView& listView, const std::vector<int64_t>& extraIds) {
    std::set<int64_t> picked(extraIds.begin(), extraIds.end());
    for (int64_t id : listView.getSelectedIds()) picked.insert(id);
    std::vector<int64_t> out;
    for (const auto& [row, id] : listView.idLineRel)
        if (id && picked.count(id)) out.push_back(id);
    return out;
}

std::vector<int64_t> pickRecords(objects::ViewConnector* odooConnector, const std::string& model, const Value& domain,
                                 bool multi, const QString& title) {
    const Value ownDomain = domain.is_array() ? domain : Value::array();
    QDialog dialog;
    std::unique_ptr<views::TemplateTreeListView> owned(odooConnector->initTreeListViewObject(
        model, "", false, multi ? CHECK_BOXES() : Value::object(), true, ownDomain));
    views::TemplateTreeListView* list = owned.get();
    const Value found = odooConnector->rpcConnector().search(model, ownDomain, list->currentRange[1], list->currentRange[0]);
    std::vector<int64_t> ids;
    for (const auto& id : found)
        if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    list->loadIds(ids);
    if (QTableWidget* table = list->table())
        table->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout;
    uoc::setLayoutMarginAndSpacing(layout);
    auto [buttons, ok, cancel] = views::recordDialogButtons(dialog);
    layout->addWidget(owned.release());
    layout->addLayout(buttons);
    dialog.setLayout(layout);
    dialog.setStyleSheet(QString::fromStdString(k::VIOLET_BACKGROUND()));
    dialog.resize(800, 500);
    std::vector<int64_t> doubleClicked;
    // A double click takes its row's record and accepts the dialog, instead of opening the
    // record.
    auto takeRow = [&doubleClicked, &dialog](int64_t objId) {
        doubleClicked.push_back(objId);
        dialog.accept();
    };
    list->doubleClickCallback = takeRow;
    if (views::runRecordDialog(dialog) != QDialog::Accepted) return {};
    const std::vector<int64_t> picked = pickedIds(*list, doubleClicked);
    if (multi) return picked;
    if (!doubleClicked.empty()) return {doubleClicked.front()};
    if (!picked.empty()) return {picked.front()};
    return {};
}

}  // namespace tabulo::widgets
