#pragma once
// The user's ERP activities (records of "mail.activity" that the ERP's PLM module selects) in
// the table dialog, under the ERP's own search view of activities; "Open" or a double click
// picks one and hands its line back. The owner is the connector that opened the window: it
// reads the rows, builds the search view and runs the buttons of the table's cells.
//
//   ActivitiesView view(table, "Opened Activities", &owner);
//   view.build();
//   if (view.exec() == QDialog::Accepted && !view.selected_line.empty()) ...
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestro_plm_core/odoo_interface/gui_elements/dynamic_list.h"

class QPushButton;

namespace tabulo::objects {
class ViewConnector;
}

namespace kestro_plm_core::odoo_interface::gui_elements {

// The ERP model of the activities.
inline constexpr const char* ACTIVITY_MODEL = "mail.activity";

// Called with the whole search domain after every change of the search.
using DomainChanged = std::function<void(const common::Value& domain)>;

// What the activities list needs of its owner.
class ActivitiesOwner : public DynamicListOwner {
public:
    // The field definitions of `model` (the RPC connection's fieldsGet).
    virtual common::Value fieldsGet(const std::string& model) = 0;
    // The ERP's default search view of `model` with `allFieldsDef` for its advanced filter,
    // calling `changed` after every change of the search; none when the owner has none. The
    // window takes the widget.
    virtual QWidget* initSearchViewObj(const std::string& model, const common::Value& allFieldsDef,
                                       DomainChanged changed) = 0;
    // The activities' lines for a search domain (empty: every activity the ERP selects).
    virtual common::Value getActivitiesLines(const common::Value& domain) = 0;
};

class ActivitiesView : public DynamicList {
    Q_OBJECT
public:
    explicit ActivitiesView(common::Value def_dict, QString title = QString(), ActivitiesOwner* owner = nullptr);

    void build() override;
    QWidget* createSearchWidget() override;
    // A new search: the rows of the domain.
    void searchChanged(const common::Value& domain);
    void rowDoubleClicked(int row, int column);
    // "Open": the selected row's line becomes the answer and the dialog is accepted.
    void accept_dial_and_open();

    // The line the user opened; empty until then and after every search.
    common::Value selected_line = common::Value::object();
    QPushButton* openButton = nullptr;

private:
    ActivitiesOwner* activitiesOwner_ = nullptr;
};

// Runs the activities list modally: the chosen line, or false when the window was closed
// without one.
common::Value activitiesView(const common::Value& def_dict, const QString& title, ActivitiesOwner* owner);

// The table an activities call answers (the JSON text, or the value, of the pair
// [headers_mapping, lines]) as a table definition. Throws std::runtime_error when the answer
// is no such pair.
common::Value activitiesTable(const common::Value& answer);

// An owner over the ERP connection of a view connector: the activities come from the product
// model's server method "get_user_activities"; a button runs one of the activity actions on
// its line's activity. The search view comes from `searchViews`, when one is given.
class RpcActivitiesOwner : public ActivitiesOwner {
public:
    using SearchViewFactory =
        std::function<QWidget*(const std::string& model, const common::Value& allFieldsDef, DomainChanged changed)>;
    RpcActivitiesOwner(tabulo::objects::ViewConnector& connector, std::string productModel = "product.product",
                       SearchViewFactory searchViews = {});

    common::Value fieldsGet(const std::string& model) override;
    QWidget* initSearchViewObj(const std::string& model, const common::Value& allFieldsDef,
                               DomainChanged changed) override;
    common::Value getActivitiesLines(const common::Value& domain) override;
    // Runs the action named by the column's "key" on the line's activity and reads its row
    // again. An action outside ACTIVITY_ACTIONS is refused (std::invalid_argument) without a
    // call.
    std::optional<common::Value> activitiesCallback(const OwnerButtonCall& call) override;

    // The activities table, every activity the ERP selects.
    common::Value activitiesDefinition();

private:
    tabulo::objects::ViewConnector& connector_;
    std::string productModel_;
    SearchViewFactory searchViews_;
};

// The actions of "mail.activity" a button of the activities table may run.
const std::vector<std::string>& ACTIVITY_ACTIONS();

}  // namespace kestro_plm_core::odoo_interface::gui_elements
