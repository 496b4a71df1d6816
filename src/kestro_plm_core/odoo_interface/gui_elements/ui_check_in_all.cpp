/*
 * Creates the widgets of the check-in dialog and gives them their texts in two passes. setupUi
 * builds the tabs and tables with blank titles and then calls retranslateUi, which writes the
 * texts and can be run again after a change of language. Header cells are addressed by column
 * number, so the column counts passed in the first pass must cover the indices used in the second.
 * One shared helper builds the three pages, and setupUi then adjusts single tables.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/ui_check_in_all.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QMetaObject>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestro_plm_core::odoo_interface::gui_elements {

namespace {

// One page: a widget with a margin-less grid holding one table of `columns` empty header items.
QTableWidget* buildCheckInPage(QWidget*& page, QGridLayout*& grid, const char* pageName, const char* gridName,
                               const char* tableName, int columns) {
    // The page has no parent until the caller passes it to addTab. From then on the tab widget
    // owns it, and with it the grid and the table.
    page = new QWidget();
    page->setObjectName(pageName);
    grid = new QGridLayout(page);
    grid->setSpacing(0);
    grid->setObjectName(gridName);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* table = new QTableWidget(page);
    table->setColumnCount(columns);
    // A column has no header item until one is set, and horizontalHeaderItem would answer null for
    // it. retranslateUi calls setText on these items without a check, so they must exist first.
    for (int column = 0; column < columns; ++column) table->setHorizontalHeaderItem(column, new QTableWidgetItem());
    table->setObjectName(tableName);
    table->setAlternatingRowColors(true);
    // While a sort column is active, setting a cell in it can move the row at once. Code that
    // fills a row cell by cell should switch sorting off meanwhile, or later cells may land in
    // another row.
    table->setSortingEnabled(true);
    table->horizontalHeader()->setStretchLastSection(true);
    grid->addWidget(table, 0, 0, 1, 1);
    return table;
}

QString checkInText(const char* text, const char* disambiguation = nullptr) {
    // Qt finds a translation by context, source text and disambiguation together, so changing any
    // of the three loses the catalogue entry. With no match the source text itself is shown.
    return QCoreApplication::translate("dialog_check_in", text, disambiguation);
}

}  // namespace

void Ui_dialog_check_in::setupUi(QDialog* dialog_check_in) {
    // A name the host dialog has already set is kept.
    if (dialog_check_in->objectName().isEmpty()) dialog_check_in->setObjectName("dialog_check_in");
    dialog_check_in->resize(1266, 633);
    dialog_check_in->setSizeGripEnabled(false);
    dialog_check_in->setModal(false);
    // Passing the dialog installs the layout on it, and a widget can hold only one, which is why
    // the form can be set up just once per dialog.
    verticalLayout = new QVBoxLayout(dialog_check_in);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setContentsMargins(3, 3, 3, 4);
    tabWidget = new QTabWidget(dialog_check_in);
    tabWidget->setObjectName("tabWidget");
    tabWidget->setTabShape(QTabWidget::Rounded);

    tableWidget_ask = buildCheckInPage(tab_problems, gridLayout_2, "tab_problems", "gridLayout_2", "tableWidget_ask", 5);
    // The fifth column holds nothing and has no title: as the last section it takes the width
    // the four named columns leave, so Action keeps the width of its choices.
    tabWidget->addTab(tab_problems, QString());

    tableWidget_check_in =
        buildCheckInPage(tab_checkin, gridLayout, "tab_checkin", "gridLayout", "tableWidget_check_in", 4);
    tableWidget_check_in->horizontalHeader()->setMinimumSectionSize(37);
    tableWidget_check_in->verticalHeader()->setMinimumSectionSize(20);
    tabWidget->addTab(tab_checkin, QString());

    tableWidget_info = buildCheckInPage(tab_info, gridLayout_4, "tab_info", "gridLayout_4", "tableWidget_info", 3);
    // Only this table is closed to editing as a whole; the other two keep Qt's default edit
    // triggers.
    tableWidget_info->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabWidget->addTab(tab_info, QString());

    verticalLayout->addWidget(tabWidget);

    buttonBox = new QDialogButtonBox(dialog_check_in);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    buttonBox->setCenterButtons(false);
    verticalLayout->addWidget(buttonBox);

    // Has to follow the creation of all pages and header items, because it looks them up and
    // writes to them directly.
    retranslateUi(dialog_check_in);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog_check_in, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog_check_in, &QDialog::reject);
    tabWidget->setCurrentIndex(0);
    // Connects slots of the dialog named on_<object name>_<signal> to the child of that name. It
    // depends on the object names set above: after a renaming, such a slot is no longer connected.
    QMetaObject::connectSlotsByName(dialog_check_in);
}

void Ui_dialog_check_in::retranslateUi(QDialog* dialog_check_in) {
    dialog_check_in->setWindowTitle(checkInText("Check-In"));
    // Columns 0 to 3 get titles; the fifth, index 4, keeps its empty header item.
    tableWidget_ask->horizontalHeaderItem(0)->setText(checkInText("Image", "image"));
    tableWidget_ask->horizontalHeaderItem(1)->setText(checkInText("Name", "name"));
    tableWidget_ask->horizontalHeaderItem(2)->setText(checkInText("Message", "message"));
    tableWidget_ask->horizontalHeaderItem(3)->setText(checkInText("Action", "action"));
    // The tab is looked up by its page and not by a fixed number, so the title stays with the page
    // if the tabs are reordered.
    tabWidget->setTabText(tabWidget->indexOf(tab_problems), checkInText("Problems to setup"));
    tableWidget_check_in->horizontalHeaderItem(0)->setText(checkInText("Flag", "flag"));
    tableWidget_check_in->horizontalHeaderItem(1)->setText(checkInText("Image", "image"));
    tableWidget_check_in->horizontalHeaderItem(2)->setText(checkInText("Name", "name"));
    tableWidget_check_in->horizontalHeaderItem(3)->setText(checkInText("Message", "message"));
    tabWidget->setTabText(tabWidget->indexOf(tab_checkin), checkInText("To Check In"));
    tableWidget_info->horizontalHeaderItem(0)->setText(checkInText("Image", "image"));
    // The info table's "Name" carries the disambiguation "message" in the catalogues.
    tableWidget_info->horizontalHeaderItem(1)->setText(checkInText("Name", "message"));
    tableWidget_info->horizontalHeaderItem(2)->setText(checkInText("Message", "message"));
    tabWidget->setTabText(tabWidget->indexOf(tab_info), checkInText("Info Message"));
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
