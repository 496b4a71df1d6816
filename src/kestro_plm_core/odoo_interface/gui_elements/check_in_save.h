#pragma once
// The documents open in the CAD with changes not saved, listed before a check-in: the ticked
// ones are saved first. A read-only file cannot be saved; it is listed, greyed and in italics,
// only to say that it stays as it is on disk. "Don't ask again" lets later check-ins save
// every writable document without this list.
//
//   SaveBeforeCheckIn dialog(entries, parent);
//   if (dialog.exec() == QDialog::Accepted) save(dialog.paths()), remember(dialog.dont_ask());
#include <QDialog>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QListWidget;

namespace kestro_plm_core::odoo_interface::gui_elements {

inline constexpr char READ_ONLY_NOTE[] = "read-only, not saved";

class SaveBeforeCheckIn : public QDialog {
    Q_OBJECT
public:
    // `entries`: (full path, read-only), in the order they are to be saved.
    explicit SaveBeforeCheckIn(const std::vector<std::pair<std::string, bool>>& entries, QWidget* parent = nullptr);

    // The full paths of the ticked rows, in row order; never a read-only one.
    std::vector<std::string> paths() const;
    // Whether "Don't ask again (Options, Check-In)" is ticked.
    bool dont_ask() const;

    QListWidget* list = nullptr;
    QCheckBox* dont_ask_box = nullptr;
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements
