#pragma once
// The arch of a list view turned into a table: one column per field and button child of the
// root, in arch order, with their labels; the arch element of every column; and a new cell
// button per row for the button columns.
#include <QPushButton>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "tabulo/views/parser/arch.h"

class QTableWidget;
class QVBoxLayout;

namespace tabulo::objects {
class ViewConnector;
}

namespace tabulo::views::parser {

// The button an arch's button element draws in each row of its column.
class CellButton : public QPushButton {
    Q_OBJECT
public:
    explicit CellButton(QWidget* parent) : QPushButton(parent) {}
    common::Value record = nullptr;  // the row's record, set by the page load
    std::string context = "{}";      // the element's context text, not evaluated
    std::string butt_type;
    std::string odoo_func;
    std::string label;
    common::Value modifiers = common::Value::object();
    bool readonly = false, required = false, invisible = false;
};

class TreeViewList : public QWidget {
    Q_OBJECT
public:
    TreeViewList(QWidget* qtParent, std::string arch, common::Value fieldsNameTypeRel,
                 std::map<int, Qt::ItemFlags> viewCheckBoxes = {}, objects::ViewConnector* odooConnector = nullptr);

    // Builds the columns and the table from the arch, once; nothing for an empty arch. Throws
    // ArchParseError for text that is not XML.
    void computeArch();
    // The layout of the root's columns installed on the widget, over the list's white background.
    void computeArchRecursion(const ArchElement& parent);
    // The columns of the root's field and button children and the table: a layout holding it.
    QVBoxLayout* computeRecursion(const ArchElement& parent);
    // A new cell button for a button column's element; none for any other element or a button
    // whose type is not "object". Throws for a "modifiers" attribute that is not JSON.
    CellButton* computeWidget(const ArchElement& xmlObj);
    CellButton* computeButton(const ArchElement& xmlObj);
    // Draws a button the arch gives an icon and no words as that icon ("fa-files-o", ...), flat.
    static void iconButton(CellButton& button, const std::string& icon);
    static constexpr const char* ICON_BUTTON_STYLE =
        "QPushButton { border: none; background: transparent; padding: 2px; }";
    // The arch element of a column; null when the column has none.
    const ArchElement* columnElement(int column) const;

    std::string arch;
    common::Value fieldsNameTypeRel;
    std::map<int, Qt::ItemFlags> viewCheckBoxes;
    objects::ViewConnector* odooConnector;
    std::vector<std::string> orderedFields;
    std::map<int, const ArchElement*> widgets_to_add_in_line;
    // Arch names to the widgets the parser made; it makes none by name, so it stays empty and a
    // list view maps no arch name to a widget.
    std::vector<std::pair<std::string, QWidget*>> globalMapping;
    QTableWidget* tableWidget = nullptr;
    QWidget* widgetContents = nullptr;

private:
    std::unique_ptr<ArchElement> root_;
};

}  // namespace tabulo::views::parser
