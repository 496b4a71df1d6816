#pragma once
// The record picker: a modal dialog with a model's list view and search view, paged through a
// domain, in which the user ticks, selects or double-clicks records. Answers their ids in row
// order, or nothing when the dialog is not accepted.
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

#include "common/value.h"

class QDialog;
class QTableWidget;

namespace tabulo::objects {
class ViewConnector;
}
namespace tabulo::views {
class TemplateTreeListView;
}

namespace tabulo::widgets {

// The check boxes of a multiple choice: column 0, user-checkable and enabled.
common::Value CHECK_BOXES();

// `domain` none or empty: every record. Errors of the ERP raise before the dialog shows.
std::vector<int64_t> pickRecords(objects::ViewConnector* odooConnector, const std::string& model,
                                 const common::Value& domain = nullptr, bool multi = true,
                                 const QString& title = QString());

// The picker's least first size.
inline constexpr int PICKER_WIDTH = 800;
inline constexpr int PICKER_HEIGHT = 500;
// The first size of the picker: PICKER_WIDTH by PICKER_HEIGHT, wider where the visible columns
// of its table (a stretched last one as wide as it wants) with the table's frame, a vertical
// scroll bar and the dialog's margins need more; within the share of the screen a first size
// may take.
QSize firstPickerSize(const QDialog& dialog, const QTableWidget* table);

// Widens a shown record dialog to the width its table's columns take, so that none is cut at
// the right, up to the share of the screen a first size may take, keeping it on the screen;
// never narrows it.
void fitColumns(QDialog& dialog, QTableWidget* table);
// The same, once the dialog is first shown (laid out, its columns sized to their contents).
void fitColumnsWhenShown(QDialog& dialog, QTableWidget* table);

// The ids picked in the list (ticked, else selected) and `extraIds`, in the order of its rows.
std::vector<int64_t> pickedIds(const views::TemplateTreeListView& listView, const std::vector<int64_t>& extraIds = {});

}  // namespace tabulo::widgets
