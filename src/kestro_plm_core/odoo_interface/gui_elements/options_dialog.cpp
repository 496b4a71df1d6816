/*
 * Builds a searchable tree of option editors and collects the edits made in them. The constructor
 * sets up the search field, tree and buttons, and _populate adds an OptionRow for each option
 * shown for the integration, grouped by its TAB. A row picks its editor from widget_type, and
 * value() reads the editor back by the same string, so the two must stay in step. User edits only
 * raise a row's changed flag; changedValues later gathers the flagged rows. _filter hides tree
 * items without touching the rows, so an edited row that is filtered out still counts.
 */
#include "kestro_plm_core/odoo_interface/gui_elements/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/gui_elements/option_actions_menu.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/ui/window_geometry.h"
#include "tabulo/theme/theme.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"

namespace kestro_plm_core::odoo_interface::gui_elements {

namespace {

namespace css = tabulo::utils_odoo_conn::constants;

// The value of a "spin" row as a whole number: 0 when empty; a text must hold one.
int spinNumber(const common::Value& value) {
    if (value.is_null()) return 0;
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        const auto number = value.get<long long>();
        // Clamped because a plain cast would not keep a large value large: 5000000000 becomes
        // 2147483647.
        return static_cast<int>(std::clamp<long long>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    // Rounds toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (value.is_number_float()) return static_cast<int>(std::trunc(value.get<double>()));
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text.empty()) return 0;
        std::size_t used = 0;
        const long long number = std::stoll(text, &used);
        // std::stoll stops at the first character it cannot use, so the count shows leftovers:
        // "42" uses 2 of 2 characters and passes, "12a" uses 2 of 3 and is refused. Text with no
        // leading number, such as "abc", already throws inside std::stoll.
        if (used != text.size()) throw std::invalid_argument("invalid literal for int() with base 10: " +
                                                             common::pycompat::repr(text));
        return static_cast<int>(number);
    }
    throw std::invalid_argument("int() argument must be a string or a number, not " + value.dump());
}

// Text for the folder field: null gives an empty field, a string is taken as it is, and anything
// else is shown in its dumped form.
QString valueText(const common::Value& value) {
    if (value.is_null()) return QString();
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

}  // namespace

// Static, so replacing it changes the picker for all folder rows at once.
std::function<QString(QWidget*, const QString&, const QString&)> OptionRow::pickFolder =
    [](QWidget* parent, const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, caption, start);
    };

OptionRow::OptionRow(const client_options::OptionRow& option, const common::Value& value, bool read_only,
                     QWidget* parent)
    : QWidget(parent) {
    key = option.DEF_VALUE;
    // Must be settled before _editor runs, since _editor and later value() both branch on it. An
    // option without a type becomes a checkbox.
    widget_type = option.WIDGET_TYPE.empty() ? "checkbox" : option.WIDGET_TYPE;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(6);
    label = new QLabel(QString::fromStdString(option.LABEL.empty() ? key : option.LABEL), this);
    QString tooltip = QString::fromStdString(option.TOOLTIP);
    // A forced row keeps its own tooltip and gets the note on a second line; without a tooltip of
    // its own, the note stands alone.
    if (read_only) tooltip = tooltip.isEmpty() ? FORCED_OPTION_NOTE : tooltip + "\n" + FORCED_OPTION_NOTE;
    label->setToolTip(tooltip);
    layout->addWidget(label);
    layout->addStretch(1);
    editor = _editor(option, value);
    editor->setToolTip(tooltip);
    layout->addWidget(editor);
    // A disabled editor takes no user input, so a forced row's changed flag stays false and
    // changedValues leaves the option out.
    label->setEnabled(!read_only);
    editor->setEnabled(!read_only);
}

// Creates the editor for widget_type and gives it the current value without marking the row
// changed: either the value is set before the signal is connected, or the signal is one Qt emits
// for user actions only. An unknown type throws, and the exception leaves the row's constructor.
QWidget* OptionRow::_editor(const client_options::OptionRow& option, const common::Value& value) {
    if (widget_type == "checkbox") {
        auto* box = new QCheckBox(this);
        box->setChecked(common::pycompat::truthy(value));
        connect(box, &QCheckBox::toggled, this, &OptionRow::setChanged);
        return box;
    }
    if (widget_type == "combo") {
        auto* combo = new QComboBox(this);
        // Index 0 stays selected when the value matches no entry: with stored values "a" and "b"
        // and the value "c", the list shows "a". The row is still unchanged then, so "a" is not
        // reported unless the user picks it.
        int current = 0;
        for (const auto& [stored, shown] : option.VALUES) {
            if (stored == value) current = static_cast<int>(comboValues_.size());
            // comboValues_ runs parallel to the combo's items: position i holds the stored value
            // behind the i-th shown text. Its size before the push is the index of the entry being
            // added.
            comboValues_.push_back(stored);
            combo->addItem(QString::fromStdString(shown));
        }
        if (!comboValues_.empty()) combo->setCurrentIndex(current);
        // activated also fires when the user picks the entry that was already selected, so that
        // counts as a change too.
        connect(combo, &QComboBox::activated, this, &OptionRow::setChanged);
        return combo;
    }
    if (widget_type == "spin") {
        auto* spin = new QSpinBox(this);
        // The range has to be set before the value, because QSpinBox limits the value to the range
        // in force. With the defaults, 50000 is shown as 30000, and as the signal is connected
        // afterwards, this adjustment does not mark the row changed.
        spin->setRange(option.MIN.value_or(0), option.MAX.value_or(30000));
        spin->setValue(spinNumber(value));
        connect(spin, &QSpinBox::valueChanged, this, &OptionRow::setChanged);
        return spin;
    }
    if (widget_type == "folder") {
        // For this type editor is only the container, so that label, tooltip and enabling treat
        // the row like the others; the text itself lives in _path, which stays null for the other
        // types.
        auto* holder = new QWidget(this);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        _path = new QLineEdit(holder);
        _path->setMinimumWidth(320);
        _path->setPlaceholderText("Default folder");
        _path->setText(valueText(value));
        connect(_path, &QLineEdit::textEdited, this, &OptionRow::setChanged);
        auto* browse = new QToolButton(holder);
        browse->setText("...");
        connect(browse, &QToolButton::clicked, this, &OptionRow::_browse);
        line->addWidget(_path);
        line->addWidget(browse);
        return holder;
    }
    throw std::invalid_argument("Unknown WIDGET_TYPE " + common::pycompat::repr(widget_type) + " for option " + key);
}

void OptionRow::setChanged() { changed = true; }

void OptionRow::_browse() {
    const QString folder = pickFolder(this, label->text(), _path->text());
    if (folder.isEmpty()) return;
    _path->setText(folder);
    // Needed here because textEdited does not fire for setText; without it a folder chosen in the
    // picker would be missing from changedValues.
    setChanged();
}

common::Value OptionRow::value() const {
    // The static casts rely on _editor having created exactly this class for the same widget_type.
    if (widget_type == "checkbox") return static_cast<QCheckBox*>(editor)->isChecked();
    if (widget_type == "combo") {
        const int index = static_cast<QComboBox*>(editor)->currentIndex();
        // A combo without entries has the index -1 and answers null.
        if (index < 0 || index >= static_cast<int>(comboValues_.size())) return nullptr;
        return comboValues_[static_cast<std::size_t>(index)];
    }
    if (widget_type == "spin") return static_cast<QSpinBox*>(editor)->value();
    // Only "folder" is left here, since _editor refuses other types. Surrounding blanks are
    // dropped: " /data " gives "/data", and an empty field gives "".
    return _path->text().trimmed().toStdString();
}

OptionsDialog::OptionsDialog(const std::string& integration, QWidget* parent, const QString& title,
                             const std::vector<client::OptionAction>& actions)
    : QDialog(parent) {
    namespace css = css;
    setWindowTitle(title);
    setStyleSheet(QString::fromStdString(css::ODOO_STYLE()));
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    _search = new QLineEdit(this);
    _search->setPlaceholderText("Search");
    _search->setClearButtonEnabled(true);
    connect(_search, &QLineEdit::textChanged, this, &OptionsDialog::_filter);
    layout->addWidget(_search);

    _tree = new QTreeWidget(this);
    _tree->setHeaderHidden(true);
    _tree->setColumnCount(1);
    _tree->header()->setStretchLastSection(true);
    _tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    _tree->setIndentation(12);
    _tree->setAlternatingRowColors(true);
    _tree->setRootIsDecorated(true);
    _tree->setSelectionMode(QAbstractItemView::NoSelection);
    const QString border = QString::fromStdString(tabulo::theme::colour("border", "#d1d5db"));
    const QString surface = QString::fromStdString(tabulo::theme::colour("surface", "#ffffff"));
    // A faint tint for hovered items: with the fallback accent #00a09d and strength 0.07, the
    // channels 0, 160 and 157 become 237, 248 and 248, which is #edf8f8.
    const QString accent = _tint(QColor(QString::fromStdString(tabulo::theme::colour("accent", "#00a09d"))), 0.07);
    _tree->setStyleSheet(QString("QTreeWidget { border: 1px solid %1; background-color: %2; "
                                 "alternate-background-color: #fafafa; }QTreeWidget::item:hover, "
                                 "QTreeWidget::item:selected, QTreeWidget::item:selected:active { "
                                 "background-color: %3; }")
                             .arg(border, surface, accent));
    layout->addWidget(_tree);
    // Needs _tree to exist, as it creates its items directly in it.
    _populate(integration);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    ok->setStyleSheet(QString::fromStdString(css::BUTTON_STYLE_OK));
    buttons->button(QDialogButtonBox::Cancel)->setStyleSheet(QString::fromStdString(css::BUTTON_STYLE_CANCEL()));
    // ResetRole makes the button box emit neither accepted nor rejected for this button, so a
    // click leaves the dialog open. The action buttons below use the same role.
    logButton = buttons->addButton("Follow the log", QDialogButtonBox::ResetRole);
    logButton->setStyleSheet(QString::fromStdString(css::BUTTON_STYLE_CANCEL()));
    logButton->setToolTip("Open a window showing the client log as it is written.");
    connect(logButton, &QPushButton::clicked, this, [this] { _followLog(); });
    for (const auto& action : actions) {
        // An action without a function throws here, so the dialog's construction fails as a whole.
        auto [label, tooltip, function, unavailable] = splitOptionAction(action);
        QPushButton* button = buttons->addButton(QString::fromStdString(label), QDialogButtonBox::ResetRole);
        // Greyed while the action cannot run: the cancel style has no disabled face, so a
        // designer's "Mapping..." looked usable and said why only in its tooltip.
        button->setStyleSheet(tabulo::utils_odoo_conn::withDisabledLook(css::BUTTON_STYLE_CANCEL()));
        // The state is read once, while the dialog is being built; unlike the menu entries, these
        // buttons are not refreshed later.
        applyAvailability(button, QString::fromStdString(tooltip), unavailable);
        // A failing action is logged and leaves the dialog open and usable.
        connect(button, &QPushButton::clicked, this, [function = std::move(function)] { _run(function, {}); });
        action_buttons.push_back(button);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Kept as a member because done() writes the geometry back through the same settings object.
    _settings = cad::GLOBAL_CONFIGURATION().qsettings();
    kestrova::ui::restoreWindowGeometry(this, *_settings, OPTIONS_GEOMETRY, QSize(900, 640));
}

// Defined here because destroying the unique_ptr needs the complete QSettings type, which the
// header only declares.
OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::_populate(const std::string& integration) {
    const auto resolved = client_options::resolve(integration, cad::GLOBAL_CONFIGURATION());
    std::map<std::string, client_options::ResolvedOption> byKey(resolved.begin(), resolved.end());
    std::map<QString, QTreeWidgetItem*> sections;
    for (const auto& option : client_options::OPTIONS()) {
        if (!client_options::is_shown(option, integration)) continue;
        const QString section = QString::fromStdString(option.TAB);
        // A reference into the map, so assigning it below also stores the section for later
        // options. Sections appear in the order their TAB is first met, and a later option with
        // the same TAB joins the existing section even when others came between.
        QTreeWidgetItem*& sectionItem = sections[section];
        if (!sectionItem) {
            sectionItem = new QTreeWidgetItem(_tree, QStringList{section});
            QFont bold = sectionItem->font(0);
            bold.setBold(true);
            sectionItem->setFont(0, bold);
            sectionItem->setExpanded(true);
        }
        // at() throws std::out_of_range if an option that is_shown accepts has no entry in the
        // resolved options.
        const auto& shown = byKey.at(option.DEF_VALUE);
        auto* row = new OptionRow(option, shown.value, shown.readOnly);
        auto* item = new QTreeWidgetItem(sectionItem);
        QSize hint = row->sizeHint();
        hint.setHeight(hint.height() + 6);
        item->setSizeHint(0, hint);
        // The tree takes ownership of the row; the pointers in rows stay valid only as long as the
        // tree keeps its items.
        _tree->setItemWidget(item, 0, row);
        rows.push_back(row);
        _row_items.emplace_back(item, QString::fromStdString(option.LABEL));
    }
}

// Goes by the changed flag, not by comparing values, so an option switched on and off again is
// still included with its present value.
common::Value OptionsDialog::changedValues() const {
    common::Value answer = common::Value::object();
    for (const OptionRow* row : rows)
        if (row->changed) answer[row->key] = row->value();
    return answer;
}

void OptionsDialog::done(int result) {
    kestrova::ui::saveWindowGeometry(this, *_settings, OPTIONS_GEOMETRY);
    QDialog::done(result);
}

// Case is ignored and only the rows' labels are searched, not the section names: "fold" finds
// "Working folder". The rows must be done first, because the second loop hides a section when all
// its rows have just been hidden. Empty text shows everything again.
void OptionsDialog::_filter(const QString& text) {
    const QString wanted = text.toLower();
    for (const auto& [item, searched] : _row_items)
        item->setHidden(!wanted.isEmpty() && !searched.toLower().contains(wanted));
    for (int index = 0; index < _tree->topLevelItemCount(); ++index) {
        QTreeWidgetItem* section = _tree->topLevelItem(index);
        bool anyShown = false;
        for (int child = 0; child < section->childCount(); ++child) anyShown = anyShown || !section->child(child)->isHidden();
        section->setHidden(!wanted.isEmpty() && !anyShown);
    }
}

void OptionsDialog::_followLog() {
    const auto [path, error] = client_options::follow_log(cad::GLOBAL_CONFIGURATION());
    // Only an error brings up a message; on success nothing is shown from here.
    if (!error.empty()) QMessageBox::information(this, "Follow the log", QString::fromStdString(error));
}

QString OptionsDialog::_tint(const QColor& colour, double strength) {
    // Strength 0 gives white and strength 1 the colour itself.
    auto mix = [strength](int channel) { return static_cast<int>(std::nearbyint(255 - strength * (255 - channel))); };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue())).name();
}

}  // namespace kestro_plm_core::odoo_interface::gui_elements
