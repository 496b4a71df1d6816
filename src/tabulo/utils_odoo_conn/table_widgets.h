#pragma once
// Functions over Qt's item widgets: a table read as rows of values (each cell's text read back
// as a literal when it is one), the texts of a list widget, and the removal of a table row.
#include <QString>
#include <string>
#include <vector>

#include "tabulo/utils_odoo_conn/expr_value.h"

class QListWidget;
class QTableView;
class QTableWidget;

namespace tabulo::utils_odoo_conn {

// The table's rows. "list": a list of row lists, every column, an empty text for a cell without
// an item. "dict" (with field names, one per column from the first): a mapping from row index to
// the row's named cells that have an item, rows without such a cell left out; none without
// field names. Any other `outType`: none. `rowsIndexesToGet` reads those rows in that order
// (every row when empty).
EvalValue getRowsFromTableWidget(QTableWidget* tableWidget, const std::string& outType = "list",
                                 const std::vector<std::string>& fieldNames = {},
                                 const std::vector<int>& rowsIndexesToGet = {});
// The texts of a list widget's rows, an empty text for a row without an item.
std::vector<QString> getRowsFromListWidget(QListWidget* listWidget);
// The texts of its selected items, in the order the widget gives them.
std::vector<QString> getSelectedRowsFromListWidget(QListWidget* listWidget);
// Removes the row through the widget's model; an index beyond the table removes nothing.
void removeRowFromTableWidget(QTableWidget* tableWidget, int rowIndex);

// Each shown column as wide as its title and its shown cells ask, as the view's own
// resizeColumnsToContents sizes them, by a faster road: of a column's cells only the few whose
// texts come out widest are measured through the view. Cell widgets are not counted.
void resizeColumnsToContents(QTableView* table);
// Widens each shown column of a table without rows to what its title needs, as the header
// measures it: with no row to size a column by, the titles read whole.
void fitEmptyColumnsToTitles(QTableView* table);
// The literal a text holds, else the text itself (with a warning in the log).
EvalValue evalValue(const QString& val);

}  // namespace tabulo::utils_odoo_conn
