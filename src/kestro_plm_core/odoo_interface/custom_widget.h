#pragma once
// The core's small dialogs: the Yes/No question, the question answered by one of several named
// buttons, the rows and dialogs that ask for several values at once, the table of texts to
// select from, the input boxes and the log dialog. They know nothing of the ERP or the CAD: a
// caller builds one, runs it modally with exec() and reads its answer afterwards.
#include <QDialog>
#include <QHBoxLayout>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QVBoxLayout;

namespace kestro_plm_core::odoo_interface {

// ---- questions ----------------------------------------------------------------------------

// The common Yes/No question (title "Message", No the default and the escape button); true
// only for Yes.
bool askYesNo(QWidget* parent = nullptr, const QString& message = "No Message");

// One entry of a MultiButton: name, label and icon path, read by the number of texts given
// (three: all; two: no icon; any other number: an empty name, label and icon).
using ButtonEntry = std::vector<QString>;

// A question answered by one of several named buttons. `clickedButton` holds the name of the
// button pressed (its object name), nothing when the dialog was closed without one.
class MultiButton : public QDialog {
    Q_OBJECT
public:
    explicit MultiButton(const std::vector<ButtonEntry>& buttonArray, const QString& title = "MultiButton",
                         QWidget* parent = nullptr, const QString& msg = QString());

    // The slot of every button: keeps the button's name and accepts the dialog.
    void customClick(QObject* objBnt);

    std::optional<QString> clickedButton;

    static constexpr int FONT_SIZE = 13;
    static constexpr int BUTTON_MIN_HEIGHT = 40;
};

// ---- option rows and multiple-selection dialogs ---------------------------------------------

// The editor a row makes. `Other` stands for a widget class outside the six: the row shows its
// label and help link only.
enum class RowWidgetType { LineEdit, SpinBox, CheckBox, ComboBox, GroupBox, PushButton, Other };

// The definition one row is built from (the keys "LABEL", "TOOLTIP", "WIDGET_TYPE",
// "PLACEHOLDER", "VALUES", "SET_DEFAULT", "CHILD_PLACEHOLDERS", "CALL_BACK", "HELP_URL",
// "ALLOWED_INTEGRATIONS" and "TAB").
struct RowDefinition {
    std::optional<QString> label;                 // required
    QString tooltip;
    std::optional<RowWidgetType> widgetType;      // required
    QString placeholder;
    // Line edit, spin box, check box: a list whose first element is the initial value. Combo
    // box: an object of key to display text, in order.
    common::Value values;                         // null when absent
    // Combo box: the key of the item current at start. Radio group: an object of radio label to
    // checked flag, in order.
    common::Value setDefault;                     // null when absent
    // Combo box: display text to item tooltip. Radio group: position (from 0, as text or as an
    // index into a list) to radio tooltip.
    common::Value childPlaceholders;              // null when absent
    // A push button's action; receives the checked flag of the button's clicked signal.
    std::function<void(bool)> callBack;
    QString helpUrl;
    std::vector<std::string> allowedIntegrations;  // upper-case names; empty: every integration
    std::optional<std::string> tab;                // the page of a tabbed dialog; none: main area
};

// Row key and definition, in the order the rows are shown.
using RowDefinitions = std::vector<std::pair<std::string, RowDefinition>>;

// One row: label, a wide gap, the editor the definition names and a "?" help link. It counts
// as changed from the first change signal of its editor on.
class rowMultipleSel : public QHBoxLayout {
    Q_OBJECT
public:
    // Throws std::invalid_argument when the definition lacks what its editor needs.
    rowMultipleSel(const std::string& index, const RowDefinition& manageDict,
                   const std::string& active_editor = std::string());

    // {row key: value}; the value is null when the editor gives none.
    common::Value value() const;
    void setChanged();
    void link(const QString& linkStr);

    std::string id_key;
    QLabel* label = nullptr;
    QWidget* valueObj = nullptr;  // the editor; null for a kind that is not placed
    QLabel* helpLink = nullptr;
    bool changed = false;
    std::map<QString, std::string> comboBoxRelDict;  // display text to key

private:
    RowWidgetType type_ = RowWidgetType::Other;
};

// A dialog of rows under a header (picture and description) with OK and Cancel.
class DialogMultipleSel : public QDialog {
    Q_OBJECT
public:
    explicit DialogMultipleSel(const RowDefinitions& outDict, const QString& title = "Title",
                               const QString& imagePath = QString(), const QString& description = QString(),
                               int horizontalLenght = 700, int verticalLenght = 700);

    // One {key: value} entry per row, in row order.
    common::Value allValues() const;
    // The same, restricted to the rows the user changed.
    common::Value changedValues() const;

    // Spelt right ("istances" at first): only C++ reads it (issue 86 asked for it).
    std::vector<rowMultipleSel*> instances;
    RowDefinitions outDict;
    QLabel* labelPix = nullptr;
    QDialogButtonBox* push = nullptr;

protected:
    struct TabbedLayout {
        std::vector<std::pair<std::string, QString>> tabs;
        std::string activeEditor;
    };
    DialogMultipleSel(const RowDefinitions& outDict, const QString& title, const QString& imagePath,
                      const QString& description, int horizontalLenght, int verticalLenght,
                      const TabbedLayout* tabbed);

    std::map<std::string, QWidget*> tabPages_;
    QTabWidget* tabWidget_ = nullptr;

private:
    void buildMultipleSel(const QString& title, const QString& imagePath, const QString& description,
                          int horizontalLenght, int verticalLenght, const TabbedLayout* tabbed);
};

// The same dialog with tab pages: each row goes onto the page its definition names, and an
// editor not allowed for the integration in use is disabled.
class DialogMultipleSelTab : public DialogMultipleSel {
    Q_OBJECT
public:
    explicit DialogMultipleSelTab(const std::vector<std::pair<std::string, QString>>& tabs = {},
                                  const RowDefinitions& outDict = {}, const QString& title = "Title",
                                  const QString& imagePath = QString(), const QString& description = QString(),
                                  int horizontalLenght = 700, int verticalLenght = 700,
                                  const std::string& active_editor = std::string());

    std::string active_editor;
    // Tab key to page; empty when no tabs were given.
    const std::map<std::string, QWidget*>& tabs() const { return tabPages_; }
    // The tab widget; null when no tabs were given.
    QTabWidget* tab() const { return tabWidget_; }
};

// ---- table selection ------------------------------------------------------------------------

// A one-column table of texts to select from, ended by OK, Cancel or (when asked for) Reset.
class SelDialogQtTable : public QDialog {
    Q_OBJECT
public:
    explicit SelDialogQtTable(const QString& dialogTitle = "Title", const QStringList& headers = {},
                              const QStringList& rows = {}, QWidget* parent = nullptr, bool reset = false);

    // Sets `reset` and accepts the dialog (the Reset button).
    void doReset();
    // The texts of the selected rows, in the order the table reports them.
    QStringList selectedItems() const;

    QTableWidget* qTableWidget = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    bool reset = false;
};

// ---- input boxes and the log dialog ----------------------------------------------------------

// An input box of several lines; `value` is the editor's plain text.
class EditInputBox : public QDialog {
    Q_OBJECT
public:
    explicit EditInputBox(const QString& textvalue = QString(), const QString& title = "EditInputBox",
                          QWidget* parent = nullptr);
    QString value() const;

    QTextEdit* editText = nullptr;
    QDialogButtonBox* push = nullptr;
};

// An input box of one line with the buttons at its right; `defaultValue` is shown in its text
// form (a number as its digits).
class InputBox : public QDialog {
    Q_OBJECT
public:
    explicit InputBox(QWidget* parent = nullptr, const QString& title = "InputBox",
                      const common::Value& defaultValue = "");
    QString value() const;

    QLineEdit* editText = nullptr;
    QDialogButtonBox* push = nullptr;
};

// Shows a log, one paragraph per element (texts as they are, other values in their text form);
// the text stays editable.
class LogDialog : public QDialog {
    Q_OBJECT
public:
    explicit LogDialog(const common::Value& textvalue = common::Value::array(), const QString& title = "LogDialog",
                       QWidget* parent = nullptr);
    QString value() const;

    QTextEdit* editText = nullptr;
    QDialogButtonBox* push = nullptr;
};

// The text form of a value as these dialogs show it: a text unchanged, anything else in the
// way Python's str() writes it (True, None, 3.5, [1, 2]).
QString valueDisplayText(const common::Value& value);

}  // namespace kestro_plm_core::odoo_interface
