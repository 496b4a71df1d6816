/*
 * Holds the rules and the dialog frame that document choosers share. A derived dialog calls
 * buildList, fills the view through addEntry and finishEntries, then calls addButtons and last
 * restoreState, because the later steps use widgets and measurements the earlier ones made. After
 * that a selection change runs okAllowed and switches the OK button, while OK or Cancel ends the
 * run and stores the geometry. okAllowed and takenEntries must be given the same check-box flag,
 * or the button and the answer would follow different rules.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/document_list.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

#include "kestrova/ui/selection_colours.h"
#include "kestrova/ui/window_geometry.h"
#include "tabulo/utils_odoo_conn/constants.h"

namespace kestro_plm_core::odoo_interface::gui_elements::document_list {

// The mnemonic mark is stripped before comparing, so "&OK" matches as "ok". With no box or no
// match the caller gets null, and showOkButton then changes nothing.
QAbstractButton* okButtonOf(QDialogButtonBox* box) {
    if (!box) return nullptr;
    for (QAbstractButton* button : box->buttons())
        if (button->text().remove('&').toLower() == QLatin1String("ok")) return button;
    return nullptr;
}

void addEntry(QListWidget* list, QListWidgetItem* item, bool checkable) {
    if (checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // The list takes ownership of the item here.
    list->addItem(item);
}

void finishEntries(QListWidget* list) {
    list->setMovement(QListView::Static);
    list->setSpacing(1);
    list->setFlow(QListView::TopToBottom);
}

bool okAllowed(const QListWidget* list, bool checkable) { return checkable || !list->selectedItems().isEmpty(); }

// The pointers still belong to the list and end with its entries. With rows 0 and 2 ticked and row
// 1 selected, the answer is rows 0 and 2 with check boxes, and row 1 without.
std::vector<QListWidgetItem*> takenEntries(const QListWidget* list, bool checkable) {
    std::vector<QListWidgetItem*> taken;
    if (checkable) {
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->checkState() == Qt::Checked) taken.push_back(list->item(row));
    } else {
        for (QListWidgetItem* item : list->selectedItems()) taken.push_back(item);
    }
    return taken;
}

// The whole word must match: "Name" counts, "names" does not.
bool answersNames(const std::string& returnType) {
    return QString::fromStdString(returnType).toUpper() == QLatin1String("NAME");
}

ChooserDialog::ChooserDialog(QWidget* parent, QString geometryKey, std::pair<int, int> icon, std::string answer,
                             bool checkable, bool multiselect)
    : QDialog(parent),
      iconDimension(icon.first, icon.second),
      returnType(std::move(answer)),
      use_checkbox(checkable),
      allow_multiselect(multiselect),
      geometryKey_(std::move(geometryKey)) {
    setStyleSheet(QString::fromStdString(tabulo::utils_odoo_conn::constants::ODOO_STYLE()));
}

// Defined here because the header only declares QSettings, and the unique_ptr needs the full type
// to delete it.
ChooserDialog::~ChooserDialog() = default;

void ChooserDialog::buildList() {
    setObjectName(geometryKey_);
    resize(250, 300);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    view = new QListWidget(this);
    view->setSelectionMode(allow_multiselect ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
    view->setViewMode(QListView::ListMode);
    // The save form's light selection (issue 60 asked for it there): the theme's saturated
    // colour hid a selected entry's picture and check box, a window hiding what it shows.
    kestrova::ui::useQuietSelection(view);
    view->setIconSize(iconDimension);
    connect(view, &QListWidget::itemSelectionChanged, this, &ChooserDialog::itemSelectionChanged);
}

void ChooserDialog::addButtons() {
    // The view joins the layout only now, ahead of the button box, so the list stands above the
    // buttons.
    verticalLayout->addWidget(view);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    buttonBox->setObjectName("buttonBox");
    verticalLayout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &ChooserDialog::acceptedDial);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &ChooserDialog::rejectedDial);
}

void ChooserDialog::restoreState(std::unique_ptr<QSettings> store) {
    settings = std::move(store);
    // Nothing is selected yet, so OK starts enabled only with check boxes.
    showOkButton(use_checkbox);
    // The first opening is as wide as the rows' texts beside their pictures (within the screen):
    // at 250 by 300 every row's code, revision and description were cut.
    const QMargins margins = verticalLayout->contentsMargins();
    // The entries must be in the list by now, as their hint is measured here. A hint of 400, a
    // frame of 1, a scroll bar of 17 and margins of 9 give 400 + 2 + 17 + 18 = 437, so the first
    // size is 437 by 400.
    const int rows = view->sizeHintForColumn(0) + 2 * view->frameWidth() +
                     view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() + margins.right();
    const QSize first(std::max(width(), rows), std::max(height(), 400));
    if (settings)
        kestrova::ui::restoreWindowGeometry(this, *settings, geometryKey_, first);
    else
        resize(kestrova::ui::fitToScreen(this, first));
}

void ChooserDialog::showOkButton(bool show) {
    if (QAbstractButton* ok = okButtonOf(buttonBox)) ok->setEnabled(show);
}

void ChooserDialog::itemSelectionChanged() { showOkButton(okAllowed(view, use_checkbox)); }

void ChooserDialog::acceptedDial() {
    // accept() hides the dialog and sets the result first, so the later close() finds it hidden
    // and does not turn the answer into a rejection.
    accept();
    saveState();
    close();
}

// Escape reaches QDialog::reject() without passing through this slot, which is why it stores no
// geometry.
void ChooserDialog::rejectedDial() {
    reject();
    saveState();
    close();
}

void ChooserDialog::saveState() {
    if (settings) kestrova::ui::saveWindowGeometry(this, *settings, geometryKey_);
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements::document_list
