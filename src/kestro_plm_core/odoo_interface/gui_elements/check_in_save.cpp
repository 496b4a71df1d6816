#include "kestro_plm_core/odoo_interface/gui_elements/check_in_save.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

SaveBeforeCheckIn::SaveBeforeCheckIn(const std::vector<std::pair<std::string, bool>>& entries, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Save before check-in");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel("These documents have changes not saved in the CAD.\nThe ticked ones are saved before the check-in:",
                   this));
    list = new QListWidget(this);
    for (const auto& [path, readOnly] : entries) {
        const QString full = QString::fromStdString(path);
        const QString name = QString::fromStdString(kestrova::filesystem::paths::baseName(path));
        auto* item = new QListWidgetItem();
        item->setData(Qt::UserRole, full);
        if (readOnly) {
            item->setText(QString("%1   (%2)").arg(name, READ_ONLY_NOTE));
            item->setFlags(Qt::ItemIsEnabled);
            item->setForeground(palette().color(QPalette::PlaceholderText));
            QFont font = item->font();
            font.setItalic(true);
            item->setFont(font);
        } else {
            item->setText(name);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
        item->setToolTip(full);
        list->addItem(item);
    }
    layout->addWidget(list);
    dont_ask_box = new QCheckBox("Don't ask again (Options, Check-In)", this);
    layout->addWidget(dont_ask_box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::vector<std::string> SaveBeforeCheckIn::paths() const {
    std::vector<std::string> ticked;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
            ticked.push_back(item->data(Qt::UserRole).toString().toStdString());
    }
    return ticked;
}

bool SaveBeforeCheckIn::dont_ask() const { return dont_ask_box->isChecked(); }

}  // namespace kestro_plm_core::odoo_interface::gui_elements
