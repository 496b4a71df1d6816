// The rows that ask for one value each and the dialogs made of them.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/odoo_interface/custom_widget.h"
#include "tabulo/utils_odoo_conn/constants.h"

namespace kestro_plm_core::odoo_interface {

namespace {

// The first element of "VALUES", when it is a non-empty list.
const common::Value* firstRowValue(const common::Value& values) {
    // The pointer leads into the definition's own list, so it is valid only while that definition
    // lives. An object, as combo box rows use, or an empty list gives null, and the row then
    // starts without a preset value.
    if (values.is_array() && !values.empty()) return &values.front();
    return nullptr;
}

// Tries the kinds in turn: a boolean gives 1 or 0, a fraction is cut towards zero (2.9 gives 2),
// and text must be a whole number once trimmed (" 12 " gives 12, "12.5" throws). Null, lists and
// objects match no branch and reach the throw at the end.
int rowValueToInt(const common::Value& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // Clamping in 64 bits before narrowing keeps a large value from wrapping: 3000000000 becomes
    // 2147483647.
    if (value.is_number_integer()) return static_cast<int>(std::clamp<int64_t>(value.get<int64_t>(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (value.is_number()) return static_cast<int>(value.get<double>());
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        bool ok = false;
        const int number = text.toInt(&ok);
        if (ok) return number;
    }
    throw std::invalid_argument("invalid literal for int(): " + common::pycompat::repr(value));
}

// The tooltip of a radio button at `position`: an object keyed by the position's text, or a list.
QString radioTooltip(const common::Value& placeholders, int position) {
    if (placeholders.is_object()) {
        // Object keys are positions written as text, so the first radio button looks up "0". A
        // missing key, like a position past the end of a list, gives an empty tooltip.
        auto it = placeholders.find(std::to_string(position));
        if (it != placeholders.end()) return valueDisplayText(*it);
    } else if (placeholders.is_array() && position < static_cast<int>(placeholders.size())) {
        return valueDisplayText(placeholders[position]);
    }
    return QString();
}

std::string upperName(std::string text) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Builds the row from left to right: caption, spacer, value widget, help link. A definition
// without a label or widget type throws before any widget is made; the checks that belong to one
// kind of row come later, in its own case.
rowMultipleSel::rowMultipleSel(const std::string& index, const RowDefinition& manageDict,
                               const std::string& active_editor)
    : QHBoxLayout() {
    changed = false;
    id_key = index;
    if (!manageDict.label) throw std::invalid_argument("The row " + common::pycompat::repr(index) + " has no LABEL");
    if (!manageDict.widgetType)
        throw std::invalid_argument("The row " + common::pycompat::repr(index) + " has no WIDGET_TYPE");
    type_ = *manageDict.widgetType;

    label = new QLabel(*manageDict.label);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (!manageDict.tooltip.isEmpty()) label->setToolTip(manageDict.tooltip);
    addWidget(label);
    addItem(new QSpacerItem(10000, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));

    const common::Value* first = firstRowValue(manageDict.values);
    // A case that makes a widget stores it in valueObj, and value() casts it back according to
    // type_ with no check of its own. The class made here and the cast there must therefore change
    // together. Initial values are set so that they don't trigger setChanged.
    switch (type_) {
    case RowWidgetType::LineEdit: {
        auto* edit = new QLineEdit();
        edit->setPlaceholderText(manageDict.placeholder);
        if (first) edit->setText(valueDisplayText(*first));
        edit->setMinimumWidth(199);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(edit, &QLineEdit::editingFinished, this, &rowMultipleSel::setChanged);
        valueObj = edit;
        break;
    }
    case RowWidgetType::SpinBox: {
        auto* spin = new QSpinBox();
        // Raised before the preset is applied, because a spin box starts with a maximum of 99 and
        // would cut 500 down to that. The minimum stays 0, so a preset of -5 shows as 0 and one of
        // 45000 as 30000.
        spin->setMaximum(30000);
        spin->setToolTip(manageDict.tooltip);
        if (first) spin->setValue(rowValueToInt(*first));
        // Connected after setValue, since valueChanged also fires for changes made by code and
        // would mark an untouched row as changed.
        connect(spin, &QSpinBox::valueChanged, this, &rowMultipleSel::setChanged);
        valueObj = spin;
        break;
    }
    case RowWidgetType::CheckBox: {
        // An empty list is accepted and leaves the box unchecked; a value that is not a list is
        // refused.
        if (!manageDict.values.is_array())
            throw std::invalid_argument("The check box row " + common::pycompat::repr(index) + " has no VALUES");
        auto* check = new QCheckBox();
        if (first) {
            const int state = rowValueToInt(*first);
            check->setTristate(state == 1);
            // The number is read as a Qt::CheckState: 0 is unchecked, 1 partially checked and 2
            // checked. Clamping keeps the cast within the enum, so 7 becomes 2.
            check->setCheckState(static_cast<Qt::CheckState>(std::clamp(state, 0, 2)));
        }
        check->setToolTip(manageDict.tooltip);
        connect(check, &QCheckBox::stateChanged, this, &rowMultipleSel::setChanged);
        valueObj = check;
        break;
    }
    case RowWidgetType::ComboBox: {
        if (!manageDict.values.is_object())
            throw std::invalid_argument("The combo box row " + common::pycompat::repr(index) + " has no VALUES");
        // A default is required as soon as there are choices; an empty object of choices passes
        // without one.
        if (!manageDict.values.empty() && manageDict.setDefault.is_null())
            throw std::invalid_argument("The combo box row " + common::pycompat::repr(index) + " has no SET_DEFAULT");
        auto* combo = new QComboBox();
        combo->setEditable(true);
        combo->setToolTip(manageDict.tooltip);
        for (const auto& [key, display] : manageDict.values.items()) {
            const QString text = valueDisplayText(display);
            combo->addItem(text);
            // Maps the shown text back to its key for value(). The shown texts have to differ from
            // one another, because a repeated text overwrites the earlier key.
            comboBoxRelDict[text] = key;
            const int row = combo->count() - 1;
            if (manageDict.childPlaceholders.is_object()) {
                // Tooltips are looked up by the shown text, not by the key of the choice.
                auto tip = manageDict.childPlaceholders.find(text.toStdString());
                if (tip != manageDict.childPlaceholders.end())
                    combo->setItemData(row, valueDisplayText(*tip), Qt::ToolTipRole);
            }
            const common::Value& wanted = manageDict.setDefault;
            // Keys are always text, so a default of another type is compared in its JSON form: 5
            // matches the key "5" and true matches "true". Text is compared directly because
            // dump() would put quotes round it. If nothing matches, the first choice stays
            // selected.
            if ((wanted.is_string() && wanted.get<std::string>() == key) ||
                (!wanted.is_string() && !wanted.is_null() && wanted.dump() == key))
                combo->setCurrentIndex(row);
        }
        // The activated signal comes from the user's choice and not from setCurrentIndex, so
        // selecting the default above doesn't count as a change.
        connect(combo, &QComboBox::activated, this, &rowMultipleSel::setChanged);
        valueObj = combo;
        break;
    }
    case RowWidgetType::GroupBox: {
        if (!manageDict.setDefault.is_object())
            throw std::invalid_argument("The radio group row " + common::pycompat::repr(index) + " has no SET_DEFAULT");
        auto* group = new QGroupBox();
        auto* groupLayout = new QVBoxLayout(group);
        int position = 0;
        // SET_DEFAULT serves both as the list of radio buttons, through its keys, and as their
        // initial state, through its values. The position used for tooltips follows the iteration
        // order of this object.
        for (const auto& [radioLabel, checkedFlag] : manageDict.setDefault.items()) {
            auto* radio = new QRadioButton(QString::fromStdString(radioLabel));
            radio->setToolTip(radioTooltip(manageDict.childPlaceholders, position));
            groupLayout->addWidget(radio);
            // Checked after addWidget has given the button its parent, as radio buttons exclude
            // one another only among siblings. If several flags are true, the last one wins.
            radio->setChecked(common::pycompat::truthy(checkedFlag));
            connect(radio, &QRadioButton::clicked, this, &rowMultipleSel::setChanged);
            ++position;
        }
        valueObj = group;
        break;
    }
    case RowWidgetType::PushButton: {
        if (!manageDict.callBack)
            throw std::invalid_argument("The push button row " + common::pycompat::repr(index) + " has no CALL_BACK");
        auto* button = new QPushButton(*manageDict.label);
        // The row is the context object, so the connection ends with the row. A click doesn't go
        // through setChanged, and value() reports null for this kind.
        connect(button, &QPushButton::clicked, this, manageDict.callBack);
        valueObj = button;
        break;
    }
    case RowWidgetType::Other:
        break;
    }

    if (valueObj) addWidget(valueObj);
    // Escaping keeps a quote or an ampersand in the address from breaking the href attribute.
    helpLink = new QLabel(QString("<a href=\"%1\">?</a>").arg(manageDict.helpUrl.toHtmlEscaped()));
    connect(helpLink, &QLabel::linkActivated, this, &rowMultipleSel::link);
    // The value widget is disabled when the active editor is not in the list. The editor name is
    // put in upper case first, so the entries must be upper case too: "abc" matches "ABC" but not
    // "Abc". An empty list or no active editor leaves the widget enabled, and a disabled row still
    // reports its value.
    if (valueObj && !manageDict.allowedIntegrations.empty() && !active_editor.empty()) {
        const std::string editor = upperName(active_editor);
        const auto& allowed = manageDict.allowedIntegrations;
        if (std::find(allowed.begin(), allowed.end(), editor) == allowed.end()) valueObj->setEnabled(false);
    }
    addWidget(helpLink);
}

// The flag records that an edit took place, not that the value differs: turning a spin box from 3
// to 4 and back still leaves the row changed.
void rowMultipleSel::setChanged() { changed = true; }

void rowMultipleSel::link(const QString& linkStr) {
    if (linkStr.isEmpty()) return;
    QDesktopServices::openUrl(QUrl(linkStr));
}

// Returns an object with one entry, id_key and the current value. The value stays null for a push
// button, for the Other kind and for a radio group with nothing selected.
common::Value rowMultipleSel::value() const {
    common::Value out = nullptr;
    switch (type_) {
    case RowWidgetType::LineEdit:
        // A preset text the user has not edited is reported as null, not as the text on display.
        if (changed) out = static_cast<QLineEdit*>(valueObj)->text().toStdString();
        break;
    case RowWidgetType::SpinBox:
        out = static_cast<QSpinBox*>(valueObj)->value();
        break;
    case RowWidgetType::CheckBox:
        // A partially checked box counts as false.
        out = static_cast<QCheckBox*>(valueObj)->checkState() == Qt::Checked;
        break;
    case RowWidgetType::ComboBox: {
        // The box is editable, so its text may match none of the choices; the result is then an
        // empty string instead of a key.
        auto it = comboBoxRelDict.find(static_cast<QComboBox*>(valueObj)->currentText());
        out = it == comboBoxRelDict.end() ? std::string() : it->second;
        break;
    }
    case RowWidgetType::GroupBox:
        // The layout made the group the direct parent of its buttons, so a search one level deep
        // finds them. The label of the checked one is the value.
        for (const QRadioButton* radio : valueObj->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            if (radio->isChecked()) {
                out = radio->text().toStdString();
                break;
            }
        break;
    case RowWidgetType::PushButton:
    case RowWidgetType::Other:
        break;
    }
    common::Value entry = common::Value::object();
    entry[id_key] = out;
    return entry;
}

// Without a tab layout, the rows all go into the dialog's main column.
DialogMultipleSel::DialogMultipleSel(const RowDefinitions& definitions, const QString& title,
                                     const QString& imagePath, const QString& description, int horizontalLenght,
                                     int verticalLenght)
    : DialogMultipleSel(definitions, title, imagePath, description, horizontalLenght, verticalLenght, nullptr) {}

DialogMultipleSel::DialogMultipleSel(const RowDefinitions& definitions, const QString& title,
                                     const QString& imagePath, const QString& description, int horizontalLenght,
                                     int verticalLenght, const TabbedLayout* tabbed)
    : QDialog(nullptr), outDict(definitions) {
    // Runs after outDict is filled, because the rows are built from that copy. The tabbed pointer
    // is used during this call and not stored, so the layout behind it may be temporary.
    buildMultipleSel(title, imagePath, description, horizontalLenght, verticalLenght, tabbed);
}

void DialogMultipleSel::buildMultipleSel(const QString& title, const QString& imagePath,
                                         const QString& description, int horizontalLenght, int verticalLenght,
                                         const TabbedLayout* tabbed) {
    setGeometry(50, 50, horizontalLenght, verticalLenght);
    auto* descriptionLabel = new QLabel(description);
    labelPix = new QLabel(title);
    labelPix->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    labelPix->setScaledContents(true);
    // Without a readable path to a file, the label keeps showing the title as text and a warning
    // is logged; an empty path ends up there too.
    if (!imagePath.isEmpty() && QFileInfo(imagePath).isFile()) {
        labelPix->setPixmap(QPixmap(imagePath));
    } else {
        LK_WARNING("Image path " + common::pycompat::repr(imagePath.toStdString()) +
                   " for options dialog has not found.");
    }
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    header->addWidget(labelPix);
    header->addItem(new QSpacerItem(100, 0, QSizePolicy::Fixed));
    header->addWidget(descriptionLabel);
    layout->addLayout(header);
    layout->addItem(new QSpacerItem(0, 40, QSizePolicy::Fixed, QSizePolicy::Fixed));

    if (tabbed && !tabbed->tabs.empty()) {
        tabWidget_ = new QTabWidget(this);
        layout->addWidget(tabWidget_);
        for (const auto& [key, tabLabel] : tabbed->tabs) {
            auto* page = new QWidget();
            // The form layout installs itself on the page, which is how the row loop below gets it
            // back through page->layout(). Another layout type here would break the cast there.
            new QFormLayout(page);
            tabPages_[key] = page;
            tabWidget_->addTab(page, tabLabel);
        }
    }

    common::Value definitionsForLog = common::Value::array();
    for (const auto& [key, definition] : outDict)
        definitionsForLog.push_back(common::Value::array({key, definition.label ? definition.label->toStdString() : ""}));
    LK_DEBUG("Before compute outDict options dialog. Values: " + common::pycompat::repr(definitionsForLog));
    const std::string activeEditor = tabbed ? tabbed->activeEditor : std::string();
    for (const auto& [key, definition] : outDict) {
        LK_DEBUG("Computing Single Item index: " + common::pycompat::repr(key) + ", labelValue: " +
                 common::pycompat::repr(definition.label ? definition.label->toStdString() : std::string()));
        // A faulty definition throws from the row's constructor, and the exception leaves the
        // dialog's constructor as well.
        auto* row = new rowMultipleSel(key, definition, activeEditor);
        instances.push_back(row);
        // A row without a tab, or with a tab key that has no page, is not dropped: it goes into
        // the main column below the tabs.
        auto page = tabbed && definition.tab ? tabPages_.find(*definition.tab) : tabPages_.end();
        if (page != tabPages_.end())
            static_cast<QFormLayout*>(page->second->layout())->addRow(row);
        else
            layout->addLayout(row);
    }
    // The very tall spacer takes the spare height, keeping the rows at the top and the buttons at
    // the bottom.
    layout->addItem(new QSpacerItem(0, 100000, QSizePolicy::Expanding, QSizePolicy::Expanding));
    push = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Ok and Cancel merely close the dialog with their result. The rows keep their state, so the
    // caller can read the values afterwards.
    connect(push, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(push, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(push);
    LK_DEBUG("End to initialize options dialog");
}

// Gives a list with one object per row in the order of outDict, for example [{"a": null}, {"b":
// 3}] for an unedited line edit and a spin box.
common::Value DialogMultipleSel::allValues() const {
    common::Value out = common::Value::array();
    for (const rowMultipleSel* row : instances) out.push_back(row->value());
    return out;
}

// Has the same form as allValues() but leaves out rows whose flag is not set: if just the spin box
// "b" was moved to 4, the result is [{"b": 4}].
common::Value DialogMultipleSel::changedValues() const {
    common::Value out = common::Value::array();
    for (const rowMultipleSel* row : instances)
        if (row->changed) out.push_back(row->value());
    return out;
}

// The temporary TabbedLayout lives until the base constructor returns, which covers the whole
// building of the rows. The editor name travels inside it because active_editor is not initialised
// until after the base.
DialogMultipleSelTab::DialogMultipleSelTab(const std::vector<std::pair<std::string, QString>>& tabList,
                                           const RowDefinitions& definitions, const QString& title,
                                           const QString& imagePath, const QString& description,
                                           int horizontalLenght, int verticalLenght,
                                           const std::string& activeEditor)
    : DialogMultipleSel(definitions, title, imagePath, description, horizontalLenght, verticalLenght,
                        std::make_unique<TabbedLayout>(TabbedLayout{tabList, activeEditor}).get()),
      active_editor(activeEditor) {}

}  // namespace kestro_plm_core::odoo_interface
