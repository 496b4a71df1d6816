#pragma once
// What the two document choosers share: the list of entries with its OK rule, and the dialog
// around it that keeps its size and place when it is closed through OK or Cancel.
#include <QDialog>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QDialogButtonBox;
class QListWidget;
class QListWidgetItem;
class QSettings;
class QVBoxLayout;

namespace kestro_plm_core::odoo_interface::gui_elements::document_list {

// The first button of the box whose text is "ok" in any letter case; none when there is none.
QAbstractButton* okButtonOf(QDialogButtonBox* box);
// Gives `item` a check box, ticked, when `checkable`; then adds it to the list.
void addEntry(QListWidget* list, QListWidgetItem* item, bool checkable);
// After the last entry: entries cannot be dragged, 1 pixel apart, from top to bottom.
void finishEntries(QListWidget* list);
// Whether OK may be pressed: always with check boxes, else when an entry is selected.
bool okAllowed(const QListWidget* list, bool checkable);
// The chosen entries: with check boxes the ticked ones in list order (the selection does not
// count), else the selected ones in the order the list reports them.
std::vector<QListWidgetItem*> takenEntries(const QListWidget* list, bool checkable);
// Whether a chooser's return type asks for names: "name" in any letter case.
bool answersNames(const std::string& returnType);

// A chooser dialog: its list, its OK and Cancel, and its geometry under `geometryKey` in
// `settings` (stored on OK and Cancel only; Escape and the close button store nothing).
class ChooserDialog : public QDialog {
    Q_OBJECT
public:
    // `iconDimension`: width and height of the entries' icons; `returnType` "name" (any case):
    // the answer is names; `use_checkbox`: ticked entries are chosen, else selected ones.
    ChooserDialog(QWidget* parent, QString geometryKey, std::pair<int, int> iconDimension, std::string returnType,
                  bool use_checkbox, bool allow_multiselect);
    ~ChooserDialog() override;

    // Enables or disables the OK button.
    void showOkButton(bool show);
    // OK and Cancel: end the run, store the geometry, close.
    void acceptedDial();
    void rejectedDial();
    void saveState();
    // The OK rule after a selection change.
    void itemSelectionChanged();

    QSize iconDimension;
    std::string returnType;
    bool use_checkbox = false;
    bool allow_multiselect = true;
    QListWidget* view = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    std::unique_ptr<QSettings> settings;

protected:
    // The object names, 250 by 300 pixels, the layout and the list (extended or single
    // selection, the icon size), the selection wired to the OK rule; the buttons come with
    // addButtons() once the list is filled.
    void buildList();
    void addButtons();
    // Takes the settings and puts back the stored geometry, if any.
    void restoreState(std::unique_ptr<QSettings> store);

private:
    QString geometryKey_;
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements::document_list
