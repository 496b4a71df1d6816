#pragma once
// A table dialog whose columns and rows arrive as data: a table definition names the columns
// (a text item, a rich-text cell or a push button per row) and carries the lines. A button
// calls an operation of the dialog's owner, whose answer redraws the row or hides it. The
// window comes back at the size and place it had when its "Cancel" was last pressed.
//
// Built in two phases so that a derived dialog's search widget is asked for:
//   DynamicList list(definition, "Title", &owner);
//   list.build();
//   list.exec();
#include <QDialog>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/value.h"

class QHBoxLayout;
class QSettings;
class QTableWidget;
class QTableWidgetItem;

namespace kestro_plm_core::odoo_interface::gui_elements {

class DynamicListOwner;

// What a button cell hands to its owner's operation.
struct OwnerButtonCall {
    DynamicListOwner* owner = nullptr;
    common::Value line;      // the row's line
    common::Value def_dict;  // the button column's definition
    int row_index = 0;
};

// The object that opens a table dialog and whose operations its button cells call.
class DynamicListOwner {
public:
    virtual ~DynamicListOwner() = default;
    // The operation of the buttons whose callback is "activitiesCallback": the row's new line,
    // or nothing to hide the row.
    virtual std::optional<common::Value> activitiesCallback(const OwnerButtonCall& call) = 0;
};

// The horizontal and the vertical padding of every table item, in pixels on each side, as the
// list style sheet gives them ("padding: 4px 8px").
struct ItemPadding {
    int horizontal;
    int vertical;
};
inline constexpr ItemPadding ITEM_PADDING{8, 4};
// The least row height in pixels.
inline constexpr int ROW_HEIGHT = 30;
// The height of the row last clicked.
inline constexpr int CLICKED_ROW_HEIGHT = 100;

class DynamicList : public QDialog {
    Q_OBJECT
public:
    explicit DynamicList(common::Value def_dict, QString title = QString(), DynamicListOwner* owner = nullptr);
    ~DynamicList() override;

    // Builds the window, fills the rows and restores the window's geometry; once.
    virtual void build();

    // The widget put above the table; none here.
    virtual QWidget* createSearchWidget();
    // Replaces every row.
    void setLines(const common::Value& lines);
    void setupLine(int row, const common::Value& line);
    void createItem(const QString& value, int column, int row, bool readonly, const QString& iconPath = QString());
    static void setFlags(QTableWidgetItem* item, bool readonly);
    void activatedCell(int row, int column);
    // The slot of a button cell: calls the owner's operation named by `callbackName`.
    void callOwnerButton(const std::optional<std::string>& callbackName, const OwnerButtonCall& call);
    void hideTableLine(int row, bool hide);
    // "Cancel": accepts the dialog and keeps its geometry.
    void accept_dial();
    void restoreLocalGeometry();
    void saveLocalLayoutSettings();

    std::unique_ptr<QSettings> settings;
    common::Value def_dict;
    common::Value lines_mapping;
    std::map<std::string, int> reversed_lines_mapping;
    QStringList headers;
    DynamicListOwner* owner = nullptr;
    common::Value lines;
    QTableWidget* tableWidget = nullptr;
    QHBoxLayout* buttonbox = nullptr;
    int _row_height = ROW_HEIGHT;

protected:
    void setupInterface();
    void _fitCellWidgets();
    // The column definition of `column`, an empty object when there is none.
    const common::Value& columnDefinition(int column) const;

private:
    // Replaces every row, leaving the columns' widths to the caller.
    void fillLines(const common::Value& newLines);

    QString title_;
    bool built_ = false;
};

// Shows the failure being handled (call it inside a catch block) with `parent` as the parent of
// the window: an ERP error as the ERP said it, any other error with its text, logged after
// `context`.
void showTableFailure(QWidget* parent, const std::string& context);

// The one callback name a button cell may name.
inline constexpr const char* ACTIVITIES_CALLBACK = "activitiesCallback";

}  // namespace kestro_plm_core::odoo_interface::gui_elements
