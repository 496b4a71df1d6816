// The core's small dialogs, the save icon's progress window and the activities list.
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>

#include "kestro_plm_core/odoo_interface/custom_widget.h"
#include "kestro_plm_core/odoo_interface/gui_elements/activities_view.h"
#include "kestro_plm_core/odoo_interface/gui_elements/dynamic_list.h"
#include "kestro_plm_core/odoo_interface/persistent_tray.h"
#include "screenshot_registry.h"
#include "tabulo/theme/apply.h"

namespace {

namespace coi = kestro_plm_core::odoo_interface;
namespace cge = kestro_plm_core::odoo_interface::gui_elements;

const common::Value& coreShotActivities() {
    static const common::Value table = common::Value::parse(R"({
      "headers_mapping": [
        {"name": "Summary", "key": "summary", "readonly": true},
        {"name": "Product", "key": "product", "readonly": true},
        {"name": "Due", "key": "date_deadline", "readonly": true},
        {"name": "Note", "key": "note", "type": "HTML"},
        {"name": "Done", "key": "action_done", "type": "BUTTON", "callback": "activitiesCallback"}
      ],
      "lines": [
        {"id": 11, "summary": "Review the bracket", "product": "[BR-001] Bracket", "date_deadline": "2026-12-18",
         "note": "<b>Check</b> the bend radius before release"},
        {"id": 12, "summary": "Approve the drawing", "product": "[AS-100] Frame assembly", "date_deadline": "2026-12-21",
         "note": "Drawing sheet 2 was updated", "action_done": "done"},
        {"id": 13, "summary": "Check the BOM", "product": "[AS-100] Frame assembly", "date_deadline": "2026-12-30",
         "note": "<i>Two fasteners</i> are missing"}
      ]})");
    return table;
}

// Shows the rows it is given; no ERP behind it.
class CoreShotOwner : public cge::ActivitiesOwner {
public:
    // The line comes back unchanged, so pressing a button in a shot alters no data.
    std::optional<common::Value> activitiesCallback(const cge::OwnerButtonCall& call) override { return call.line; }
    common::Value fieldsGet(const std::string&) override { return common::Value::object(); }
    // No search view is offered, so code using this owner has to cope with null here.
    QWidget* initSearchViewObj(const std::string&, const common::Value&, cge::DomainChanged) override { return nullptr; }
    // Asking for the lines again gives the same three rows, whatever the filter passed in.
    common::Value getActivitiesLines(const common::Value&) override { return coreShotActivities()["lines"]; }
};

}  // namespace

LARK_SCREENSHOT("core_ask_multi_button") {
    return new coi::MultiButton({{"CAD_INFO", "Take CAD data", ""}, {"ERP_INFO", "Take ERP data", ""},
                                 {"CANCEL", "Cancel", ""}},
                                "Product already in the ERP", nullptr,
                                "The product BR-001 is already in the ERP. Which data should it keep?");
}

LARK_SCREENSHOT("core_table_selection") {
    auto* dialog = new coi::SelDialogQtTable("Documents to save", {"File"},
                                             {"frame.iam", "bracket.ipt", "bracket.idw", "plate.ipt"}, nullptr, true);
    // Rows count from 0, so this selects "bracket.ipt".
    dialog->qTableWidget->selectRow(1);
    return dialog;
}

LARK_SCREENSHOT("core_input_box") { return new coi::InputBox(nullptr, "Revision note", "Bend radius changed"); }

LARK_SCREENSHOT("core_edit_input_box") {
    // The text mixes a plain line break with bold markup, so the picture shows how the box treats
    // both together.
    return new coi::EditInputBox("Release note:\n<b>Check</b> the weld seams before release.", "Note");
}

LARK_SCREENSHOT("core_log_dialog") {
    // The last entry is a number among strings, so the log is also shown with a value that is not
    // text.
    return new coi::LogDialog(common::Value::array({"Saving frame.iam", "bracket.ipt: uploaded",
                                                    "plate.ipt: kept (released)", 3}),
                              "Save log");
}

LARK_SCREENSHOT("core_options_dialog") {
    // A row's `tab` must be one of the keys in the tab list given to the dialog below, "general"
    // or "cad". The titles "General" and "CAD" are for display.
    coi::RowDefinition name;
    name.label = "Work-space folder";
    name.widgetType = coi::RowWidgetType::LineEdit;
    name.placeholder = "Folder of the work space";
    // Even a single value is wrapped in an array, as in the number and check box rows below.
    name.values = common::Value::array({"/home/anna/pws"});
    name.tab = "general";
    coi::RowDefinition count;
    count.label = "Download threads";
    count.widgetType = coi::RowWidgetType::SpinBox;
    count.values = common::Value::array({4});
    count.tab = "general";
    coi::RowDefinition pdf;
    pdf.label = "Colour PDF";
    pdf.widgetType = coi::RowWidgetType::CheckBox;
    pdf.values = common::Value::array({2});
    pdf.tab = "cad";
    // The integration named here differs from the one passed as the dialog's last argument, so the
    // shot includes a row limited to another integration.
    pdf.allowedIntegrations = {"SOLIDWORKS"};
    coi::RowDefinition mode;
    mode.label = "Drawing PDF";
    mode.widgetType = coi::RowWidgetType::ComboBox;
    // A choice is a pair of stored key and shown text. The default below names the key, so
    // "update" preselects "Replace the previous PDF".
    mode.values = {{"update", "Replace the previous PDF"}, {"add", "Add a new PDF"}};
    mode.setDefault = "update";
    mode.tab = "cad";
    coi::RowDefinition level;
    level.label = "Log level";
    level.widgetType = coi::RowWidgetType::GroupBox;
    // For a group of check boxes the default holds one state per option: "Errors" starts ticked,
    // the other two do not.
    level.setDefault = {{"Errors", true}, {"Warnings", false}, {"Debug", false}};
    level.tab = "general";
    // Rows are passed as pairs of an option key and its definition, and the key is separate from
    // the label: "pws_path" is shown as "Work-space folder".
    auto* dialog = new coi::DialogMultipleSelTab(
        {{"general", "General"}, {"cad", "CAD"}},
        {{"pws_path", name}, {"threads", count}, {"color_pdf", pdf}, {"pdf_mode", mode}, {"log_level", level}},
        "Options", "", "Settings of this workstation", 620, 520, "inventor");
    return dialog;
}

LARK_SCREENSHOT("core_save_progress_window") {
    // The icon lives for the program; the picture shows its two-bar window.
    static auto* tray = new coi::PersistentTry(nullptr, "Saving frame.iam", "", 2);
    // The maximum is set before the progress on both bars, so the values are measured against the
    // right range: 5 of 12 files above, 1 of 3 steps below.
    tray->setMaximumProgress1(12);
    tray->updateProgress1(5, true, "bracket.ipt");
    tray->setMaximumProgress2(3);
    tray->updateProgress2(1, true, "Uploading the PDF");
    // The window belongs to the tray icon, which outlives the shot. The program deletes the widget
    // a shot returns, so a label with a picture of the window is returned instead and the window
    // is hidden again.
    QWidget* window = tray->progress_dialog()->window;
    window->show();
    auto* picture = new QLabel();
    picture->setPixmap(window->grab());
    window->hide();
    return picture;
}

LARK_SCREENSHOT("core_dynamic_list") {
    tabulo::theme::apply(nullptr, true);
    // The list gets the owner's address and is still in use after this function returns, so the
    // owner must be static.
    static CoreShotOwner owner;
    auto* list = new cge::DynamicList(coreShotActivities(), "Table", &owner);
    // Constructing the list does not fill it; the rows are made by this separate call.
    list->build();
    return list;
}

LARK_SCREENSHOT("core_activities_view") {
    tabulo::theme::apply(nullptr, true);
    static CoreShotOwner owner;
    auto* view = new cge::ActivitiesView(coreShotActivities(), "Opened Activities", &owner);
    view->build();
    // The selection follows `build`, since there has to be a row to select.
    view->tableWidget->selectRow(0);
    return view;
}
