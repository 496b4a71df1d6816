#pragma once
// The Options dialog: the user options that apply to the active CAD integration, by section
// in a tree under a search field, each row a label and its editor. Options the company's
// settings force are greyed with a tooltip that says so. Below the tree: "Follow the log" and
// one button per option action of the application. The dialog reads the resolved options and
// answers the rows the user touched; storing them is its caller's work.
//
//   OptionsDialog dialog(integration, parent, "Options and User Settings", actions);
//   if (dialog.exec() == QDialog::Accepted) store(dialog.changedValues());
#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/client/form_connector.h"
#include "kestro_plm_core/client_options.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestro_plm_core::odoo_interface::gui_elements {

inline constexpr char OPTIONS_GEOMETRY[] = "OptionsDialog";
inline constexpr char OPTIONS_TITLE[] = "Options and User Settings";
inline constexpr char FORCED_OPTION_NOTE[] = "Set by your company settings.";

// One option: its label on the left, its editor on the right.
class OptionRow : public QWidget {
    Q_OBJECT
public:
    OptionRow(const client_options::OptionRow& option, const common::Value& value, bool read_only,
              QWidget* parent = nullptr);

    // Marks the row changed; any change signal of the editor leads here.
    void setChanged();
    // The editor's value: a boolean, the stored value of a list entry, a whole number or text.
    common::Value value() const;

    // The folder picker of a "folder" row (the row, caption, start folder → the folder, or ""
    // when cancelled); Qt's folder dialog unless replaced.
    static std::function<QString(QWidget*, const QString&, const QString&)> pickFolder;

    std::string key;
    std::string widget_type;
    bool changed = false;
    QLabel* label = nullptr;
    QWidget* editor = nullptr;
    QLineEdit* _path = nullptr;

    // Runs the "..." button of a folder row.
    void _browse();

private:
    QWidget* _editor(const client_options::OptionRow& option, const common::Value& value);
    std::vector<common::Value> comboValues_;
};

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MIN_WIDTH = 860;
    static constexpr int MIN_HEIGHT = 620;

    explicit OptionsDialog(const std::string& integration = "", QWidget* parent = nullptr,
                           const QString& title = OPTIONS_TITLE,
                           const std::vector<client::OptionAction>& actions = {});
    ~OptionsDialog() override;

    // Option key → value of every row the user touched, in display order; {} when none.
    common::Value changedValues() const;
    // Keeps the geometry, then closes with the result (OK, Cancel and the window's close).
    void done(int result) override;

    void _filter(const QString& text);
    void _followLog();
    // The colour mixed with white: each channel 255 - strength * (255 - channel).
    static QString _tint(const QColor& colour, double strength);

    std::vector<OptionRow*> rows;
    std::vector<std::pair<QTreeWidgetItem*, QString>> _row_items;
    std::vector<QPushButton*> action_buttons;
    QLineEdit* _search = nullptr;
    QTreeWidget* _tree = nullptr;
    QPushButton* logButton = nullptr;
    std::unique_ptr<QSettings> _settings;

private:
    void _populate(const std::string& integration);
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements
