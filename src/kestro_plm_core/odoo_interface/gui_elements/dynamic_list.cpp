/*
 * Turns a table definition into a dialog with one table column per column definition and one row
 * per line. The constructor only reads the definition into headers, a map from key to column, and
 * the lines; build() then makes the widgets, fills the rows and restores the geometry, so it must
 * run before anything that touches the table. setupLine draws a row from its line and is used both
 * for the first fill and for a redraw after a button click. Such a click travels through an error
 * boundary to callOwnerButton and on to the owner, whose answer comes back as a redrawn or hidden
 * row. Column widths and row heights are fitted after a whole fill, not per row.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/dynamic_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/custom_widget.h"
#include "kestrova/ui/selection_colours.h"
#include "kestrova/ui/window_geometry.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/theme/theme.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

namespace {

namespace css = tabulo::utils_odoo_conn::constants;

const char* const SETTINGS_PART = "DynamicList";
const char* const GEOMETRY_KEY = "local_geometry";

// The fallback serves a column that is no object, a missing key and a null alike. An empty string
// is a value of its own and is returned as it is.
std::string columnText(const common::Value& column, const char* key, const std::string& fallback) {
    if (!column.is_object()) return fallback;
    auto it = column.find(key);
    if (it == column.end() || it->is_null()) return fallback;
    return it->is_string() ? it->get<std::string>() : common::pycompat::str(*it);
}

// A column without a type counts as plain text.
std::string columnType(const common::Value& column) { return columnText(column, "type", "CHAR"); }

// A line's value under `key`; the empty text for anything that tests false.
common::Value lineValue(const common::Value& line, const std::string& key) {
    if (!line.is_object()) return "";
    auto it = line.find(key);
    if (it == line.end() || !common::pycompat::truthy(*it)) return "";
    return *it;
}

}  // namespace

// Makes no widgets, because a virtual call from a constructor would not reach a derived
// createSearchWidget. The owner is kept as a plain pointer and must outlive the button clicks; it
// may be null, and the buttons then do nothing.
DynamicList::DynamicList(common::Value definition, QString title, DynamicListOwner* listOwner)
    : QDialog(nullptr), def_dict(std::move(definition)), owner(listOwner), title_(std::move(title)) {
    LK_DEBUG("Dynamic list dialog started");
    settings = cad::GLOBAL_CONFIGURATION().qsettings(SETTINGS_PART);
    lines_mapping = def_dict.is_object() && def_dict.contains("headers_mapping") && def_dict["headers_mapping"].is_array()
                        ? def_dict["headers_mapping"]
                        : common::Value::array();
    int index = 0;
    for (const auto& column : lines_mapping) {
        // A button column gets an empty header, since its name is used as the label of the
        // buttons. Every definition adds one header, even a malformed one, so header positions and
        // column numbers stay equal.
        headers.append(columnType(column) == "BUTTON" ? QString()
                                                         : QString::fromStdString(columnText(column, "name", "")));
        const common::Value key = column.is_object() && column.contains("key") ? column["key"] : common::Value();
        // Keys "name" and "date" in the first two columns give {name: 0, date: 1}. When two
        // columns share a key the later one wins and the earlier stays empty; a column without a
        // key has a header but no cells. A key that is not a string is stored as its JSON text, so
        // 5 becomes "5".
        if (!key.is_null()) reversed_lines_mapping[key.is_string() ? key.get<std::string>() : key.dump()] = index;
        ++index;
    }
    lines = def_dict.is_object() && def_dict.contains("lines") && def_dict["lines"].is_array() ? def_dict["lines"]
                                                                                             : common::Value::array();
}

// Defined where QSettings is a full type, which the unique_ptr needs to delete it.
DynamicList::~DynamicList() = default;

void DynamicList::build() {
    if (built_) return;
    built_ = true;
    // Must come before the geometry step, which measures the filled columns.
    setupInterface();
    setWindowTitle(title_);
    restoreLocalGeometry();
}

QWidget* DynamicList::createSearchWidget() { return nullptr; }

const common::Value& DynamicList::columnDefinition(int column) const {
    // Static, so the reference handed out stays valid after the return.
    static const common::Value empty = common::Value::object();
    if (column < 0 || column >= static_cast<int>(lines_mapping.size()) || !lines_mapping[column].is_object())
        return empty;
    return lines_mapping[column];
}

void DynamicList::setupInterface() {
    setStyleSheet(QString::fromStdString(css::ODOO_STYLE()));
    auto* outer = new QVBoxLayout();
    outer->setContentsMargins(6, 6, 6, 6);
    auto* inner = new QWidget(this);
    auto* innerLayout = new QVBoxLayout();
    innerLayout->setContentsMargins(0, 0, 0, 0);

    // A derived dialog's override is reached here, since build() runs on the finished object.
    if (QWidget* search = createSearchWidget()) innerLayout->addWidget(search);

    auto* tableLayout = new QVBoxLayout();
    tableWidget = new QTableWidget(this);
    tableWidget->setColumnCount(static_cast<int>(headers.size()));
    tableWidget->setHorizontalHeaderLabels(headers);
    connect(tableWidget, &QTableWidget::cellClicked, this, &DynamicList::activatedCell);
    // No click or key opens an editor, even on items that setFlags leaves editable.
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    kestrova::ui::useQuietSelection(tableWidget);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setAlternatingRowColors(true);
    tableWidget->setShowGrid(false);
    tableWidget->verticalHeader()->hide();
    tableWidget->horizontalHeader()->setStyleSheet(QString::fromStdString(css::MANY_2_MANY_H_HEADER));
    tableWidget->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const std::string selection = tabulo::theme::colour("selection", "#ddedf0");
    // The selection rule is added after the list's own style, so it wins over an equally specific
    // rule before it.
    tableWidget->setStyleSheet(QString::fromStdString(
        css::TABLE_LIST_LIST() + "QTableWidget::item:selected { background-color: " + selection +
        "; color: #000000; }"));
    tableLayout->addWidget(tableWidget);
    // The columns are measured once, below, when the table has its place in the window.
    fillLines(lines);

    buttonbox = new QHBoxLayout();
    // The expanding spacer takes the free width and pushes the button to the right edge.
    buttonbox->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setStyleSheet(QString::fromStdString(css::BUTTON_STYLE_CANCEL()));
    connect(cancel, &QPushButton::clicked, this, &DynamicList::accept_dial);
    buttonbox->addWidget(cancel);

    innerLayout->addLayout(tableLayout);
    innerLayout->addLayout(buttonbox);
    inner->setLayout(innerLayout);
    outer->addWidget(inner);
    setLayout(outer);
    // This order matters: the general fit sets all columns by their contents, then _fitCellWidgets
    // overrides the button columns and sets the row heights.
    tableWidget->resizeColumnsToContents();
    _fitCellWidgets();

    // The first rich-text column takes the spare width: with CHAR, HTML, BUTTON, HTML that is
    // column 1. Without one the last column stretches.
    int stretched = -1;
    for (int column = 0; column < static_cast<int>(lines_mapping.size()); ++column)
        if (columnType(columnDefinition(column)) == "HTML") {
            stretched = column;
            break;
        }
    if (stretched >= 0)
        tableWidget->horizontalHeader()->setSectionResizeMode(stretched, QHeaderView::Stretch);
    else
        tableWidget->horizontalHeader()->setStretchLastSection(true);
}

// Needs build() to have run, as the table does not exist before it.
void DynamicList::setLines(const common::Value& newLines) {
    fillLines(newLines);
    tableWidget->resizeColumnsToContents();
    _fitCellWidgets();
}

void DynamicList::fillLines(const common::Value& newLines) {
    // setupInterface passes the member `lines` itself, so the argument may be the very object
    // assigned here. Anything but an array empties the table.
    lines = newLines.is_array() ? newLines : common::Value::array();
    tableWidget->clearContents();
    // Going through zero rows drops the old cells together with their widgets, so no row starts
    // with leftovers of the previous lines.
    tableWidget->setRowCount(0);
    tableWidget->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        // A row hidden after a button click must not leave its new line hidden.
        tableWidget->setRowHidden(row, false);
        setupLine(row, lines[row]);
    }
}

// Redraws the cells of one existing row and leaves the member `lines` as it was, so a line from an
// owner's answer lives only in the cells and their buttons. Columns of a type other than the three
// handled here are left blank.
void DynamicList::setupLine(int row, const common::Value& line) {
    namespace css = css;
    for (const auto& [key, column] : reversed_lines_mapping) {
        const common::Value value = lineValue(line, key);
        const common::Value& columnDef = columnDefinition(column);
        const bool readonly = columnDef.contains("readonly") && common::pycompat::truthy(columnDef["readonly"]);
        const std::string type = columnType(columnDef);
        // The old content goes first, since a cell can hold both an item and a widget. takeItem
        // passes ownership to the caller, hence the delete, which does nothing for an empty cell.
        tableWidget->removeCellWidget(row, column);
        delete tableWidget->takeItem(row, column);
        if (type == "CHAR") {
            createItem(valueDisplayText(value), column, row, readonly);
        } else if (type == "HTML") {
            auto* html = new QTextEdit();
            // The server's markup, drawn inert: the cell loads no picture or file it names.
            tabulo::utils_odoo_conn::setInertHtml(html, valueDisplayText(value));
            html->setReadOnly(true);
            // Mouse events pass through to the table; otherwise the text edit would swallow the
            // click, and the row would be neither selected nor enlarged by activatedCell.
            html->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Without scroll bars, longer text is cut at the row height until a click makes the
            // row taller.
            html->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            html->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            tableWidget->setCellWidget(row, column, html);
        } else if (type == "BUTTON") {
            auto* button = new QPushButton(QString::fromStdString(columnText(columnDef, "name", "...")));
            button->setStyleSheet(QString::fromStdString(css::BUTTON_STYLE_ROW()));
            // Stays empty when the definition names no callback as a string, and the click then
            // does nothing.
            std::optional<std::string> callback;
            if (columnDef.contains("callback") && columnDef["callback"].is_string())
                callback = columnDef["callback"].get<std::string>();
            // Holds its own copies of the line and the definition, because the click comes long
            // after the references used here have ended. After a redraw the new button carries the
            // new line.
            const OwnerButtonCall call{owner, line, columnDef, row};
            // An ERP failure of the owner's operation is shown once, with the table as parent.
            connect(button, &QPushButton::clicked, this,
                    tabulo::utils_odoo_conn::rpcErrorBoundary(
                        this, [this, callback, call] { callOwnerButton(callback, call); }));
            // A cell widget fills its whole cell, so the button sits in a holder that centres it
            // at its own size.
            auto* holder = new QWidget();
            auto* holderLayout = new QHBoxLayout(holder);
            holderLayout->setContentsMargins(4, 2, 4, 2);
            holderLayout->addWidget(button, 0, Qt::AlignCenter);
            tableWidget->setCellWidget(row, column, holder);
            // Polishing applies the style sheet first; measured earlier, the width could miss the
            // style's padding and font, and the label might be cut.
            button->ensurePolished();
            button->setMinimumWidth(button->sizeHint().width());
            // The line's value switches the button off: true disables it, while false or a missing
            // key leaves it usable.
            button->setEnabled(!common::pycompat::truthy(value));
        }
    }
}

void DynamicList::createItem(const QString& value, int column, int row, bool readonly, const QString& iconPath) {
    auto* item = new QTableWidgetItem(value);
    setFlags(item, readonly);
    if (!iconPath.isEmpty()) item->setIcon(QIcon(iconPath));
    // The table takes ownership of the item.
    tableWidget->setItem(row, column, item);
}

void DynamicList::setFlags(QTableWidgetItem* item, bool readonly) {
    if (readonly)
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    else
        item->setFlags(Qt::ItemIsEditable | Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

// Sizes button columns and all rows from the hints of the cell widgets, which must already be in
// place. Rich-text cells do not count towards the height.
void DynamicList::_fitCellWidgets() {
    int tallest = 0;
    for (int column = 0; column < static_cast<int>(lines_mapping.size()); ++column) {
        if (columnType(columnDefinition(column)) != "BUTTON") continue;
        int widest = 0;
        for (int row = 0; row < tableWidget->rowCount(); ++row) {
            QWidget* widget = tableWidget->cellWidget(row, column);
            if (!widget) continue;
            const QSize hint = widget->sizeHint();
            widest = std::max(widest, hint.width());
            tallest = std::max(tallest, hint.height());
        }
        // Hints of 80 and 96 give a column of 96 + 2 * 8 = 112 pixels. A column without widgets
        // keeps its width.
        if (widest > 0) tableWidget->setColumnWidth(column, widest + 2 * ITEM_PADDING.horizontal);
    }
    // A tallest hint of 34 gives max(30, 34 + 8) = 42, while one of 20 gives 28 and so the minimum
    // of 30. The result is kept for activatedCell.
    _row_height = std::max(ROW_HEIGHT, tallest + 2 * ITEM_PADDING.vertical);
    for (int row = 0; row < tableWidget->rowCount(); ++row) tableWidget->setRowHeight(row, _row_height);
}

void DynamicList::activatedCell(int row, int /*column*/) {
    // All rows go back to the common height first, so at most one row is enlarged at a time.
    for (int r = 0; r < tableWidget->rowCount(); ++r) tableWidget->setRowHeight(r, _row_height);
    tableWidget->setRowHeight(row, CLICKED_ROW_HEIGHT);
}

void DynamicList::callOwnerButton(const std::optional<std::string>& callbackName, const OwnerButtonCall& call) {
    // Only the operations the client defines for button cells are called, whatever a server's
    // table names.
    if (!callbackName || *callbackName != ACTIVITIES_CALLBACK || !owner) return;
    std::optional<common::Value> answer;
    try {
        answer = owner->activitiesCallback(call);
    } catch (const tabulo::rpc::OdooRpcError&) {
        throw;  // for the button's error boundary, which shows it
    } catch (const std::exception& error) {
        // Not the ERP's: the row stays as it is, and the failure goes to the log only.
        LK_ERROR("The button of the row " + std::to_string(call.row_index) + " failed: " + error.what());
        return;
    }
    // An object redraws the row in place; no answer, or one of another kind, hides it. The row is
    // hidden and not removed because the buttons of later rows hold fixed row numbers, which a
    // removal would shift.
    if (answer && answer->is_object())
        setupLine(call.row_index, *answer);
    else
        hideTableLine(call.row_index, true);
}

void showTableFailure(QWidget* parent, const std::string& context) {
    try {
        // Throws the current exception again so the handlers below can tell its type. Outside a
        // catch block there is none, and the program would end here. An exception not derived from
        // the two types caught below goes on to the caller.
        throw;
    } catch (const tabulo::rpc::OdooRpcError& error) {
        tabulo::utils_odoo_conn::showRpcError(parent, error);
    } catch (const std::exception& error) {
        LK_ERROR(context + error.what());
        tabulo::utils_odoo_conn::popError(parent, error);
    }
}

void DynamicList::hideTableLine(int row, bool hide) { tableWidget->setRowHidden(row, hide); }

// Although the button reads "Cancel", exec() returns Accepted. In this class only this slot stores
// the geometry, so closing the window by Escape does not.
void DynamicList::accept_dial() {
    accept();
    saveLocalLayoutSettings();
}

void DynamicList::restoreLocalGeometry() {
    // The first opening shows every column whole (within the screen), with room for rows: at
    // the size its layout asks for, the table did not show its columns whole.
    ensurePolished();
    // The header's length is the sum of the column widths, so the columns must be fitted before
    // this is called.
    const int columns = tableWidget ? tableWidget->horizontalHeader()->length() + tableWidget->verticalHeader()->width() +
                                          2 * tableWidget->frameWidth()
                                    : 0;
    const int chrome = layout() ? layout()->contentsMargins().left() + layout()->contentsMargins().right() : 0;
    // With 700 pixels of columns, margins of 6 on both sides and 40 spare, the width is 752,
    // unless the layout asks for more. The height is at least 420.
    const QSize first(std::max(sizeHint().width(), columns + chrome + 40), std::max(sizeHint().height(), 420));
    kestrova::ui::restoreWindowGeometry(this, *settings, GEOMETRY_KEY, first);
    // A size kept from a list whose columns were narrower (an empty one, closed with Cancel) cut
    // the next list's columns at the window's edge, the Due date of the activities among them:
    // the window opens at least as wide as its columns need, within the screen.
    if (width() < first.width()) {
        // With 752 needed and a stored width of 600, a screen of 1280 gives 752 and one of 700
        // gives 700. The outer max means this step never narrows the window, and the stored height
        // is kept.
        const int room = screen() ? screen()->availableGeometry().width() : first.width();
        resize(std::max(width(), std::min(first.width(), room)), height());
    }
}

void DynamicList::saveLocalLayoutSettings() {
    // Uses the same settings part and key as restoreLocalGeometry, so all tables of this class
    // share one stored size and place, whatever their columns.
    kestrova::ui::saveWindowGeometry(this, *settings, GEOMETRY_KEY);
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
