#pragma once
// The Mapping dialog: the administrator's editor of the mapping settings the ERP keeps for the
// application. The CAD properties of one CAD at a time are linked to the ERP's product fields
// (one link per field, or per language of a translatable field), each link with a to-ERP and a
// to-CAD function in Python, beside the functions of the save's events.
//
// The dialog knows no CAD and no ERP: it edits a deep copy of the settings and reaches both
// only through the functions it is given. It works hidden as well as shown:
//
//   MappingDialog dialog(std::move(args));   // builds the window, asks the ERP and the CAD
//   dialog.cadPropertyNames();               // the CAD properties listed
//   dialog.mapProperty("Part Number", "default_code");  // "" when linked, else the reason
//   dialog.saveToErp();                      // true when checked and handed to `save`
//   dialog.error_label->text();              // the last failure, empty when none
//
// Saving only checks the functions (parsed and compiled, never run) before handing the settings
// to `save`; nothing of the settings' code runs in the dialog.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QString>

#include "common/value.h"
#include "vuvidevur/core/types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QAbstractItemView;

namespace kestro_app_larkspan {

class CadPropertyList;
class LinkTable;
class PythonCodeEditorN;

// What the dialog is made with, in the application's words.
struct MappingDialogArgs {
    // The mapping settings as the ERP keeps them: an object, or null / empty when none.
    common::Value settings;
    // The CADs offered, as (name, label) pairs, in the chooser's order.
    std::vector<std::pair<std::string, std::string>> cads;
    // The CAD the application works with, shown first when offered.
    std::optional<std::string> active_cad;
    // Whether the user may change the settings.
    bool can_write = false;
    // Why not, when the user may not: who, and what group it takes ("" when the ERP does not
    // say). A save tried all the same says it after READ_ONLY_MESSAGE.
    std::string read_only_reason;
    // The ERP's product fields.
    std::function<std::vector<vuvidevur::core::ErpField>()> product_fields;
    // The ERP's active languages as (code, name) pairs.
    std::function<std::vector<std::pair<std::string, std::string>>()> languages;
    // The property names of the file active in a CAD; throws with a readable text when it cannot.
    std::function<std::vector<std::string>(const std::string& cad)> read_cad_properties;
    // Writes the settings to the ERP; throws on every failure (MappingSavedWithIssues when they
    // were written but list unusable functions).
    std::function<void(const common::Value& settings)> save;
    // The CADs running where the application sees them.
    std::vector<std::string> running_cads;
    // The CAD properties the application reads product fields from for a CAD when the company
    // links none (that CAD's own defaults), as (CAD property, ERP field) pairs; none when not given.
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& cad)> cad_defaults;
    // The name a CAD's property list gives a property its defaults read by another name (Inventor:
    // the prefixed name of its "Part Number"); none: the name itself.
    std::function<std::string(const std::string& cad, const std::string& property)> cad_mapping_name;
    // The product fields every part needs, as (ERP field, the words for it): a save that would
    // leave a CAD's mapping reading one of them from no property asks first.
    std::vector<std::pair<std::string, std::string>> product_identity;
    // A CAD's state: "" when its current file can be read, else CAD_NOT_INSTALLED,
    // CAD_NOT_RUNNING or CAD_NO_FILE. Without it a CAD not in running_cads is not running.
    std::function<std::string(const std::string& cad)> cad_state;
};

// Where a check error is: a link's function (side "to_erp" or "to_cad"), a link itself (no
// side), or an event's function.
struct CheckWhere {
    std::string kind;  // "link" or "event"
    std::string name;  // the CAD's or the event's name
    int index = -1;    // the link's position in its CAD's list
    std::optional<std::string> side;
    friend bool operator==(const CheckWhere&, const CheckWhere&) = default;
};

struct CheckError {
    std::string label;
    std::string message;
    CheckWhere where;
};

class MappingDialog : public QDialog {
    Q_OBJECT
public:
    // Builds the window and fills it: the kept settings, the CAD's state, the ERP's fields and,
    // when the CAD's file can be read, its properties. std::invalid_argument when the settings
    // are not in the shape the dialog edits.
    explicit MappingDialog(MappingDialogArgs args, QWidget* parent = nullptr);
    ~MappingDialog() override;

    // ---- state
    const common::Value& values() const { return values_; }
    bool can_write = false;
    std::vector<std::string> running_cads;
    std::string cad_state;  // of the CAD shown, as last asked

    // ---- widgets
    QComboBox* cad_combo = nullptr;
    QLabel* cad_label = nullptr;
    QLabel* read_only_label = nullptr;
    QTabWidget* tabs = nullptr;
    QLabel* error_label = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* close_button = nullptr;
    QLineEdit* erp_search = nullptr;
    QTableWidget* erp_table = nullptr;
    QCheckBox* readonly_check = nullptr;
    QCheckBox* relational_check = nullptr;
    QLineEdit* cad_search = nullptr;
    CadPropertyList* cad_list = nullptr;
    QLabel* relations_label = nullptr;
    LinkTable* link_table = nullptr;
    std::vector<QPushButton*> relation_buttons;
    QLabel* to_erp_label = nullptr;
    PythonCodeEditorN* to_erp_editor = nullptr;
    PythonCodeEditorN* to_cad_editor = nullptr;
    QListWidget* event_list = nullptr;
    PythonCodeEditorN* event_editor = nullptr;

    // ---- the CAD shown and its properties
    std::optional<std::string> cad() const;
    // The links of the CAD shown, stored in the settings (a scratch list when none is shown).
    common::Value& links();
    void _cadChanged(int index);
    void _readCadState();
    QString cadMessage() const;
    void _showCad();
    void readCadProperties();
    void _filterCadProperties();

    // ---- the ERP's fields and their relations
    void readErpFields();
    common::Value erpField(const std::optional<std::string>& name) const;
    void _showErpFields();
    bool fieldShown(const common::Value& field);
    void _filterErpFields();
    void _selectField(const std::optional<std::string>& name);
    void _fieldSelected();
    const std::vector<std::string>& languages();
    std::vector<std::string> relationLanguages(const common::Value& field);
    common::Value* fieldLink(const std::string& field_name, const std::string& language);
    std::pair<std::string, std::vector<std::string>> fieldState(const common::Value& field);
    bool cadLinked(const std::string& name);
    std::optional<common::Value> _currentFieldInfo() const;
    std::optional<std::string> currentField() const { return _current_field; }
    const std::vector<std::string>& relationLanguagesShown() const { return _relation_languages; }

    // ---- linking
    int dropRow(int row);
    bool canDrop(const std::string& kind, const std::string& name, int row);
    void dropped(const std::string& kind, const std::string& name, int row);
    void setRelation(int row, const std::string& name);
    void setSelectedProperty(std::optional<int> row = std::nullopt);
    std::vector<std::string> cadPropertyNames() const;
    std::string mapProperty(const std::string& cad_name, const std::string& field_name,
                            const std::string& language = {});
    void clearRelation();

    // ---- the relations table, ticks and the selections kept in step
    void _showLinks();
    // The CAD property the shown CAD's own defaults read a field from, "" when none.
    std::string defaultProperty(const std::string& field_name) const;
    // The name the shown CAD's property list gives the property its defaults read as `property`.
    std::string listedName(const std::string& property) const;
    QIcon _tick(const QString& color = {}) const;
    static QIcon _blank(const QAbstractItemView* widget);
    void _markUsedCad();
    void _markErpFields();
    void _linkSelected();
    void _selectCadOfLink(const common::Value* link);
    void _cadPropertySelected(QListWidgetItem* item, QListWidgetItem* _previous = nullptr);
    void selectLink(const common::Value& link);
    const common::Value* currentLink() const { return _current_link; }

    // ---- functions, events, checks and save
    void _keepEditors();
    void _showEditors(common::Value* link);
    void _showEvents();
    void _eventSelected(int index);
    void _setReadOnly(bool read_only);
    void _updateEnabled();
    std::vector<CheckError> errors() const;
    void _showError(const CheckWhere& where);
    void _refreshReadOnly();
    // READ_ONLY_MESSAGE with the reason the application gave, for a user who may not write.
    std::string readOnlyText() const;
    bool saveToErp();
    // What the settings as they would be saved leave unread of product_identity: per CAD with
    // links, each field no link and no default of the CAD reads, in words; "" when nothing.
    std::string identityLeftUnread() const;
    std::optional<std::string> currentEvent() const { return _current_event; }

    static QLineEdit* _search(const QString& placeholder, std::function<void()> slot, QWidget* parent = nullptr);
    static QPushButton* _button(const QString& text, std::function<void()> slot, const QString& tooltip = {},
                                QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _build(const std::vector<std::pair<std::string, std::string>>& cads, const std::optional<std::string>& first);
    // The Mapping and the Events pages, each answered as built. Each page is put in the tabs
    // before it is filled: under a style sheet, a page filled apart and moved in afterwards is
    // styled again with everything it holds.
    QWidget* _buildMappingTab();
    QWidget* _buildEventsTab();
    // Runs a handler a widget's signal reached; a failure goes to the log and the error line
    // instead of unwinding through Qt.
    void _guarded(const char* what, const std::function<void()>& handler);
    // Selects a whole row of a table, hidden or not, as a click would.
    static void selectWholeRow(QTableWidget* table, int row);

    MappingDialogArgs args_;
    // The ways to the ERP and the CAD, as the application handed them.
    std::function<std::vector<vuvidevur::core::ErpField>()> _product_fields;
    std::function<std::vector<std::pair<std::string, std::string>>()> _languages;
    std::function<std::vector<std::string>(const std::string& cad)> _read_cad_properties;
    std::function<void(const common::Value& settings)> _save;
    std::function<std::string(const std::string& cad)> _cad_state_of;
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& cad)> _cad_defaults;
    common::Value values_;
    common::Value scratchLinks_ = common::Value::array();
    std::optional<std::vector<std::string>> _language_codes;
    common::Value* _current_link = nullptr;
    std::optional<std::string> _current_field;
    std::vector<std::string> _relation_languages;
    bool _syncing = false;
    std::optional<std::string> _current_event;
    std::map<std::string, std::string> _cad_labels;
    // The ticks made, by colour: the style reads its picture from its files at every ask.
    // Made again after a change of style.
    mutable std::map<QString, QIcon> ticks_;
    bool built_ = false;
};

}  // namespace kestro_app_larkspan
