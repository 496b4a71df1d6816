#include "kestro_plm_core/odoo_interface/gui_elements/check_in.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableWidget>

#include "kestro_plm_core/cad/configuration.h"
#include "kestrova/ui/window_geometry.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

namespace {

// The table's sorting is turned off while rows go in, else each new item moves its row.
class SortingPause {
public:
    explicit SortingPause(QTableWidget* table) : table_(table), sorting_(table->isSortingEnabled()) {
        table_->setSortingEnabled(false);
    }
    ~SortingPause() { table_->setSortingEnabled(sorting_); }

private:
    QTableWidget* table_;
    bool sorting_;
};

}  // namespace

CheckIn_All::CheckIn_All(const check_in_rules::CheckInPlan& plan) : QDialog(nullptr) {
    setupUi(this);
    setStyleSheet(QString::fromStdString(tabulo::utils_odoo_conn::constants::ODOO_STYLE()));
    settings = cad::GLOBAL_CONFIGURATION().qsettings();
    vals = plan;
    out = check_in_rules::CheckInPlan::answer();
    bool okAllowed = false;
    const auto& toAsk = vals["to_ask"];
    if (!toAsk.empty()) {
        populateTable(tableWidget_ask, toAsk, RowWidget::Combo);
        okAllowed = true;
    } else {
        tabWidget->setTabEnabled(0, false);
    }
    const auto& toCheckIn = vals["to_check_in"];
    if (!toCheckIn.empty()) {
        okAllowed = true;
        populateTable(tableWidget_check_in, toCheckIn, RowWidget::CheckBox);
    } else {
        tabWidget->setTabEnabled(1, false);
    }
    populateTable(tableWidget_info, vals["info"]);
    if (!okAllowed) buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    setWindowTitle(CHECK_IN_TITLE);
    tabWidget->setTabIcon(0, style()->standardIcon(QStyle::SP_MessageBoxCritical));
    tabWidget->setTabIcon(1, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    tabWidget->setTabIcon(2, style()->standardIcon(QStyle::SP_MessageBoxInformation));
    tableWidget_ask->resizeRowsToContents();
    tableWidget_check_in->resizeRowsToContents();
    tableWidget_info->resizeRowsToContents();
    // The first enabled tab.
    for (int index = 0; index < tabWidget->count(); ++index) {
        if (tabWidget->isTabEnabled(index)) {
            tabWidget->setCurrentIndex(index);
            break;
        }
    }
    restoreLocalGeometry();
}

CheckIn_All::~CheckIn_All() = default;

void CheckIn_All::populateTable(QTableWidget* table, const std::vector<check_in_rules::Row>& rows, RowWidget widget) {
    SortingPause pause(table);
    // The rows are made at once, not one by one: the same rows, and a long plan opens faster.
    int at = table->rowCount();
    table->setRowCount(at + static_cast<int>(rows.size()));
    for (const auto& row : rows) {
        int column = 0;
        if (widget == RowWidget::CheckBox) {
            auto* box = new CheckInRowBox(row);
            box->setChecked(true);
            table->setCellWidget(at, 0, box);
            column = 1;
        }
        table->setCellWidget(at, column, new ImgWidgetTumbnail(nullptr, QString::fromStdString(row->local_path)));
        table->setItem(at, column + 1, new QTableWidgetItem(QString::fromStdString(row->file_name())));
        auto* message = new QTableWidgetItem(QString::fromStdString(row->message));
        // The whole text, however the column wraps it, as its characters: the server's words.
        message->setToolTip(tabulo::utils_odoo_conn::literalMarkup(message->text()));
        table->setItem(at, column + 2, message);
        if (widget == RowWidget::Combo) {
            auto* combo = new CheckInRowCombo(row);
            for (const auto& [choice, label] : row->options()) combo->addItem(QString::fromStdString(label));
            combo->setCurrentText(QString::fromStdString(check_in_rules::default_choice(*row)));
            table->setCellWidget(at, column + 3, combo);
        }
        ++at;
    }
    // The message takes the width the other columns leave and wraps, so the decision beside it
    // stays in view however long the ERP's message is; rows grow with the wrapped text. The
    // other columns take their contents' width after that: a last column that stops stretching
    // would otherwise fall back to the header's default width and cut its choice.
    if (!rows.empty()) {
        const int messageColumn = widget == RowWidget::CheckBox ? 3 : 2;
        table->setWordWrap(true);
        QHeaderView* header = table->horizontalHeader();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(messageColumn, QHeaderView::Stretch);
        QObject::connect(header, &QHeaderView::sectionResized, table, [table, messageColumn](int logical, int, int) {
            if (logical == messageColumn) table->resizeRowsToContents();
        });
    }
    table->resizeColumnsToContents();
}

void CheckIn_All::setCheckIn() {
    for (int at = 0; at < tableWidget_check_in->rowCount(); ++at) {
        auto* box = dynamic_cast<CheckInRowBox*>(tableWidget_check_in->cellWidget(at, 0));
        if (box && box->isChecked()) out["to_check_in"].push_back(box->row);
    }
}

void CheckIn_All::setAsk() {
    namespace choice = vuvidevur::core::CheckInChoice;
    for (int at = 0; at < tableWidget_ask->rowCount(); ++at) {
        auto* combo = dynamic_cast<CheckInRowCombo*>(tableWidget_ask->cellWidget(at, 3));
        if (!combo) continue;
        const std::string value = check_in_rules::chosen(*combo->row, combo->currentText().toStdString());
        if (value == choice::SAVE_AND_CHECK_IN || value == choice::DISCARD) out[value].push_back(combo->row);
    }
}

void CheckIn_All::restoreLocalGeometry() { kestrova::ui::restoreWindowGeometry(this, *settings, CHECK_IN_GEOMETRY); }

void CheckIn_All::saveLocalLayoutSettings() { kestrova::ui::saveWindowGeometry(this, *settings, CHECK_IN_GEOMETRY); }

void CheckIn_All::accept() {
    setCheckIn();
    setAsk();
    saveLocalLayoutSettings();
    QDialog::accept();
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
