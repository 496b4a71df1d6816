/*
 * Builds one search domain from rows of field, operator and value controls, together with a
 * readable description of it. Choosing a field in a row shows only the operator list and editor
 * that suit its type; the same type later decides which controls are read back. Apply asks each
 * row for its condition and closes the dialog only when all of them give one. buildCondition then
 * reads the controls again and joins the rows in prefix notation under a single mode, so the
 * dialog and its rows must still exist when it is called.
 */
#include "tabulo/views/advanced_filter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <algorithm>
#include <climits>

#include "common/pycompat.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/conversions.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace tabulo::views {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using common::Value;

namespace {

// The types that share the text operators and the line edit. Relational fields are in the list
// too, so they are matched by typed text and not by a record id.
bool isTextType(const std::string& t) {
    return t == "char" || t == "many2one" || t == "text" || t == "one2many" || t == "many2many" || t == "selection";
}
bool isDecimalType(const std::string& t) { return t == "float" || t == "monetary"; }

QComboBox* operatorCombo(const std::vector<std::string>& items) {
    auto* combo = new QComboBox;
    combo->setStyleSheet(QString::fromStdString(k::ADV_FILTER_COMBO_STYLE()));
    for (const auto& item : items) combo->addItem(QString::fromStdString(item));
    return combo;
}

}  // namespace

// Fields that are not an object are replaced by an empty one, so the loop in getComboFields has
// nothing to walk and the row comes up with an empty field list.
QVBoxLayCustom::QVBoxLayCustom(Value fields, objects::ViewConnector* connector)
    : odooConnector(connector), advancedFilterFields(fields.is_object() ? std::move(fields) : Value::object()) {
    mainWidget = new QWidget;
    removeLay = new QHBoxLayout(mainWidget);
    mainLay = new QVBoxLayout;
    removeButton = new QPushButton(QStringLiteral("X"));
    // Stays hidden until fieldsCustomComboChanged first runs, so a row with no field to offer
    // shows no remove button.
    removeButton->hide();
    removeButton->setStyleSheet(QString::fromStdString(k::ADV_FILTER_CANCEL_BUTTON()) +
                                QStringLiteral("max-height:15px; max-width:7px;height:15px; width:7px;font-weight:bold;"));
    widgetsLay = new QVBoxLayout;
    // Reads advancedFilterFields, already set by the initialiser list, and fills comboFieldsList,
    // which the selection code below relies on.
    combo = getComboFields();
    widgetsLay->addWidget(combo);
    comboCharOperator = operatorCombo(comboValues);
    comboBoolOperator = operatorCombo(comboBoolValues);
    comboFloatOperator = operatorCombo(comboFloatValues);
    comboDatetimeOperator = operatorCombo(comboDatetimeValues);
    mainLineEditWidget = new QLineEdit;
    dateWidget = new QDateEdit;
    datetimeWidget = new QDateTimeEdit;
    integerSpinboxWidget = new QSpinBox;
    // An integer field takes any whole number the ERP stores: Qt's own range of 0 to 99 would
    // let no one look for a quantity of 100 or a negative stock.
    integerSpinboxWidget->setRange(INT_MIN, INT_MAX);
    for (QWidget* w : std::initializer_list<QWidget*>{mainLineEditWidget, dateWidget, datetimeWidget, integerSpinboxWidget})
        w->setStyleSheet(QString::fromStdString(k::ADV_FILTER_LINEEDIT_STYLE));
    for (QWidget* w : std::initializer_list<QWidget*>{comboCharOperator, comboBoolOperator, comboFloatOperator,
                                                      comboDatetimeOperator, mainLineEditWidget, dateWidget,
                                                      datetimeWidget, integerSpinboxWidget})
        widgetsLay->addWidget(w);
    hideAll();
    mainLay->addLayout(widgetsLay);
    // removeLay already belongs to mainWidget, so this step gives the controls their parent. It
    // has to come before any of them is shown: show() on a widget without a parent opens it as a
    // window of its own.
    removeLay->addLayout(mainLay);
    removeLay->addWidget(removeButton);
    addWidget(mainWidget);
    mainWidget->setStyleSheet(QString::fromStdString(k::ADV_FILTER_ROW_BACKGROUND));
    // The combo box selected its first item while it was being filled, before anything was
    // connected, so no signal will announce that choice. The call by hand brings up the controls
    // for it.
    if (combo->count() > 0) fieldsCustomComboChanged(combo->currentIndex());
    connect(combo, &QComboBox::currentIndexChanged, this, &QVBoxLayCustom::fieldsCustomComboChanged);
}

// Combo box and comboFieldsList are filled in the same order, which lets the other methods use the
// combo index as an index into the list. Anything that reorders or inserts into one must do the
// same to the other.
QComboBox* QVBoxLayCustom::getComboFields() {
    auto* fields = new QComboBox;
    fields->setStyleSheet(QString::fromStdString(k::ADV_FILTER_COMBO_STYLE()));
    stringFieldRel.clear();
    std::vector<std::string> labels;
    for (const auto& [name, definition] : advancedFilterFields.items()) {
        const std::string type = definition.value("type", Value("")).is_string() ? definition["type"].get<std::string>() : "";
        if (type == "binary") continue;
        const std::string label =
            definition.value("string", Value("")).is_string() ? definition.value("string", Value("")).get<std::string>() : "";
        labels.push_back(label);
        // stringFieldRel keeps one pair per label. When a second field has the same label, its
        // name replaces the earlier one, so the label resolves to the field that was read last.
        bool replaced = false;
        for (auto& [l, n] : stringFieldRel)
            if (l == label) {
                n = name;
                replaced = true;
            }
        if (!replaced) stringFieldRel.emplace_back(label, name);
    }
    std::sort(labels.begin(), labels.end());
    comboFieldsList = labels;
    for (const auto& label : comboFieldsList) fields->addItem(QString::fromStdString(label));
    return fields;
}

// A linear search by label; an unknown label gives an empty name, which fieldType in turn answers
// with an empty type.
std::string QVBoxLayCustom::fieldNameOf(const std::string& label) const {
    for (const auto& [l, n] : stringFieldRel)
        if (l == label) return n;
    return {};
}

// An empty result means the field is unknown or its type is not a string. It matches no branch in
// the callers: no control is shown and no condition is given.
std::string QVBoxLayCustom::fieldType(const std::string& fieldName) const {
    if (!advancedFilterFields.contains(fieldName)) return {};
    const Value type = advancedFilterFields[fieldName].value("type", Value(""));
    return type.is_string() ? type.get<std::string>() : std::string();
}

void QVBoxLayCustom::hideAll() {
    for (QWidget* w : std::initializer_list<QWidget*>{comboCharOperator, comboBoolOperator, comboFloatOperator,
                                                      comboDatetimeOperator, mainLineEditWidget, dateWidget,
                                                      datetimeWidget, integerSpinboxWidget})
        w->hide();
    // Text typed for one field must not carry over to the next one chosen. The date editors and
    // the spin box are only hidden and keep their values.
    mainLineEditWidget->clear();
}

// Shows the operator list and editor for the new field's type. The pairing must agree with
// getValue and getCondition, which pick the controls to read by type and not by what is visible.
void QVBoxLayCustom::fieldsCustomComboChanged(int newIndex) {
    removeButton->show();
    if (newIndex < 0 || newIndex >= static_cast<int>(comboFieldsList.size())) return;
    const std::string type = fieldType(fieldNameOf(comboFieldsList[static_cast<size_t>(newIndex)]));
    // Must run before the branches: they only show controls, so those of the previous field would
    // otherwise stay on screen. A type with no branch leaves the row with just its field list.
    hideAll();
    if (isTextType(type)) {
        comboCharOperator->show();
        mainLineEditWidget->show();
    } else if (type == "boolean") {
        comboBoolOperator->show();
    } else if (isDecimalType(type)) {
        comboFloatOperator->show();
        mainLineEditWidget->show();
    } else if (type == "integer") {
        comboFloatOperator->show();
        integerSpinboxWidget->show();
    } else if (type == "date") {
        comboDatetimeOperator->show();
        dateWidget->show();
    } else if (type == "datetime") {
        comboDatetimeOperator->show();
        datetimeWidget->show();
    }
}

std::pair<std::string, std::string> QVBoxLayCustom::getSelectedFieldName() const {
    const int index = combo->currentIndex();
    if (index < 0 || index >= static_cast<int>(comboFieldsList.size())) return {};
    const std::string& label = comboFieldsList[static_cast<size_t>(index)];
    return {fieldNameOf(label), label};
}

// Reads the editor that belongs to the type. It is const but not silent: an unreadable decimal
// logs a warning and opens a popup on each call.
std::optional<Value> QVBoxLayCustom::getValue(const std::string& type) const {
    if (isTextType(type)) return Value(mainLineEditWidget->text().toStdString());
    // A placeholder: for a boolean the operator itself says true or false. Returning none here
    // would make getCondition give up before it looks at the operator.
    if (type == "boolean") return Value("");
    if (isDecimalType(type)) {
        bool ok = false;
        const double number = mainLineEditWidget->text().trimmed().toDouble(&ok);
        if (!ok) {
            // a number that cannot be read is refused: searching for 0 instead is not what was asked
            uoc::logMessage("warning", "could not convert string to float: " +
                                           common::pycompat::repr(Value(mainLineEditWidget->text().toStdString())),
                            "getValue");
            uoc::popWarning(nullptr, "Wrong value for float field!");
            return std::nullopt;
        }
        return Value(number);
    }
    if (type == "integer") return Value(integerSpinboxWidget->value());
    if (type == "date") return Value(dateWidget->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
    if (type == "datetime") {
        const Value text = datetimeWidget->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        // The editor holds the user's local time, which is converted to UTC for the search.
        // Without a connector there is no user zone to ask for, and the time is taken as UTC
        // already.
        const QTimeZone zone = odooConnector ? uoc::userTimezone(odooConnector->rpcConnector()) : QTimeZone::utc();
        return uoc::userToUtc(text, zone);
    }
    return std::nullopt;
}

std::optional<std::pair<Value, std::string>> QVBoxLayCustom::getCondition(const std::string& fieldName,
                                                                          const std::string& fieldString) const {
    const std::string type = fieldType(fieldName);
    const auto value = getValue(type);
    if (!value) return std::nullopt;
    // All four operator lists exist in each row and keep their own selection while hidden, so the
    // right one must be chosen by type.
    QComboBox* operators = isTextType(type)            ? comboCharOperator
                           : type == "boolean"                ? comboBoolOperator
                           : isDecimalType(type) || type == "integer" ? comboFloatOperator
                           : type == "date" || type == "datetime"         ? comboDatetimeOperator
                                                                          : nullptr;
    if (!operators) return std::nullopt;
    const std::string op = operators->currentText().toStdString();
    // What counts as empty besides false: "" for text types, 0 for the others. "Is not set" on an
    // integer field qty thus gives "|", [qty, =, false], [qty, =, 0], and a quantity of 0 is found
    // as not set.
    const Value empty = isTextType(type) ? Value("") : Value(0);
    auto leaf = [&fieldName](const char* o, const Value& v) { return Value::array({fieldName, o, v}); };
    Value terms = Value::array();
    bool withValue = true;
    // Maps the label shown to the domain operator. The labels must equal those of the combo lists
    // in the header letter for letter, "Doesn't contains" and "Less then or equal to" included; a
    // label changed on one side only falls through to the end and gives no condition.
    static const std::vector<std::pair<std::string, const char*>> simple = {
        {"Contains", "ilike"},       {"Doesn't contains", "not ilike"}, {"Is equal to", "="},
        {"Is not equal to", "!="},   {"Greater than", ">"},             {"Less than", "<"},
        {"Greater than or equal to", ">="}, {"Less then or equal to", "<="}};
    bool found = false;
    for (const auto& [label, o] : simple)
        if (label == op) {
            terms.push_back(leaf(o, *value));
            found = true;
        }
    if (!found) {
        // These operators carry their own comparison value, so the editor's content is left out of
        // the description.
        withValue = false;
        if (op == "Is set") {
            // Set means neither false nor empty: both must hold. Joined by Or, the two leaves
            // hold for every record (an empty text is not false), and the filter would find all.
            terms = Value::array({"&", leaf("!=", false), leaf("!=", empty)});
        } else if (op == "Is not set") {
            terms = Value::array({"|", leaf("=", false), leaf("=", empty)});
        } else if (op == "Is true") {
            terms.push_back(leaf("=", true));
        } else if (op == "Is false") {
            terms.push_back(leaf("=", false));
        } else {
            // "Is between" ends here; conditionMissing has the text that explains it to the user.
            return std::nullopt;
        }
    }
    std::string description = common::pycompat::repr(Value(fieldString)) + " " + common::pycompat::repr(Value(op));
    if (withValue) description += " " + common::pycompat::repr(*value);
    return std::make_pair(terms, description);
}

std::optional<std::pair<Value, std::string>> QVBoxLayCustom::getSingleCondition() const {
    const auto [name, label] = getSelectedFieldName();
    return getCondition(name, label);
}

// Meant to be asked after getSingleCondition gave none. It works out the reason from field, type
// and operator without calling getValue, which could open the number warning a second time.
std::string QVBoxLayCustom::conditionMissing() const {
    const auto [name, label] = getSelectedFieldName();
    const std::string type = fieldType(name);
    const std::string shown = common::pycompat::repr(Value(label));
    if (name.empty()) return "Choose a field to filter by.";
    if (type == "date" || type == "datetime") {
        const std::string op = comboDatetimeOperator->currentText().toStdString();
        if (op == "Is between")
            return shown + " " + common::pycompat::repr(Value(op)) + " gives no condition: choose another operator.";
        return {};
    }
    if (isTextType(type) || type == "boolean" || isDecimalType(type) || type == "integer") return {};
    return shown + " cannot be filtered here: choose another field.";
}

// ------------------------------------------------------------------ dialog

AdvancedFilterDialog::AdvancedFilterDialog(Value fields, objects::ViewConnector* connector)
    : advancedFilterFields(std::move(fields)), odooConnector(connector) {
    setWindowTitle(QStringLiteral("Advanced Filter"));
    auto* outer = new QVBoxLayout(this);
    auto* panel = new QWidget;
    auto* panelLay = new QVBoxLayout(panel);
    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scrollWidget = new QWidget;
    conditionsCustomLay = new QVBoxLayout(scrollWidget);
    // The first row is made like any later one, remove button included, so the dialog can end up
    // with no rows at all.
    QVBoxLayCustom* first = getSingleFieldLayoutCustom();
    customFiltersAdded.push_back(first);
    conditionsCustomLay->addLayout(first);
    conditionsCustomLay->setSpacing(20);
    conditionsCustomLay->setContentsMargins(20, 20, 20, 20);
    QHBoxLayout* buttons = getButtonsLay();
    // QScrollArea expects the widget's layout to be in place before setWidget, hence the rows are
    // laid out first.
    scroll->setWidget(scrollWidget);
    panelLay->addWidget(scroll);
    panelLay->addLayout(buttons);
    panel->setStyleSheet(QString::fromStdString(k::BACKGROUND_WHITE));
    outer->addWidget(panel);
    resize(500, 450);
}

QHBoxLayout* AdvancedFilterDialog::getButtonsLay() {
    auto* buttons = new QHBoxLayout;
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    andButton = new QPushButton(QStringLiteral("Filter as And"));
    orButton = new QPushButton(QStringLiteral("Filter as Or"));
    applyButton = new QPushButton(QStringLiteral("Apply"));
    cancelButton->setStyleSheet(QString::fromStdString(k::ADV_FILTER_CANCEL_BUTTON()));
    for (QPushButton* b : {andButton, orButton, applyButton})
        b->setStyleSheet(QString::fromStdString(k::ADV_FILTER_ACTION_BUTTON));
    buttons->addWidget(cancelButton);
    buttons->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::MinimumExpanding));
    buttons->addWidget(andButton);
    buttons->addWidget(orButton);
    buttons->addWidget(applyButton);
    connect(cancelButton, &QPushButton::clicked, this, &AdvancedFilterDialog::rejectDial);
    connect(andButton, &QPushButton::clicked, this, &AdvancedFilterDialog::acceptDialAnd);
    connect(orButton, &QPushButton::clicked, this, &AdvancedFilterDialog::acceptDialOr);
    connect(applyButton, &QPushButton::clicked, this, &AdvancedFilterDialog::applyCustomFilter);
    return buttons;
}

// Creates and connects a row but does not register it. The caller must add it both to
// customFiltersAdded, which Apply and buildCondition walk, and to conditionsCustomLay, which
// displays it.
QVBoxLayCustom* AdvancedFilterDialog::getSingleFieldLayoutCustom() {
    auto* row = new QVBoxLayCustom(advancedFilterFields, odooConnector);
    connect(row->removeButton, &QPushButton::clicked, this, [this, row] { removeCustomFilter(row); });
    return row;
}

// Adds a row and fixes the mode for the whole dialog, earlier rows included. Hiding the other
// button keeps And and Or from being mixed, since filterMode holds a single operator for all rows.
void AdvancedFilterDialog::acceptDialAnd() {
    QVBoxLayCustom* row = getSingleFieldLayoutCustom();
    customFiltersAdded.push_back(row);
    conditionsCustomLay->addLayout(row);
    filterMode = "&";
    orButton->hide();
}

void AdvancedFilterDialog::acceptDialOr() {
    filterMode = "|";
    QVBoxLayCustom* row = getSingleFieldLayoutCustom();
    customFiltersAdded.push_back(row);
    conditionsCustomLay->addLayout(row);
    andButton->hide();
}

void AdvancedFilterDialog::applyCustomFilter() {
    // A row that gives no condition keeps the dialog open, and the user is told which and why
    // (an unreadable number was said when it was read).
    for (const QVBoxLayCustom* row : customFiltersAdded) {
        if (row->getSingleCondition()) continue;
        const std::string why = row->conditionMissing();
        if (!why.empty()) uoc::popWarning(this, why);
        return;
    }
    accept();
}

void AdvancedFilterDialog::rejectDial() {
    // After a cancel, buildCondition finds no rows and returns an empty domain with an empty
    // description, not none.
    customFiltersAdded.clear();
    reject();
}

void AdvancedFilterDialog::removeCustomFilter(QVBoxLayCustom* layoutToRemove) {
    // The row has to leave the list first: its control pointers dangle once mainWidget is
    // destroyed, and Apply or buildCondition would read through them.
    customFiltersAdded.erase(std::remove(customFiltersAdded.begin(), customFiltersAdded.end(), layoutToRemove),
                             customFiltersAdded.end());
    layoutToRemove->mainWidget->hide();
    // Deletion waits for the event loop because this runs inside the clicked signal of
    // removeButton, a child of mainWidget. Deleting at once would destroy the button while it is
    // still emitting.
    layoutToRemove->mainWidget->deleteLater();
}

// Gives a prefix domain: all joining operators first, then the terms of the rows in order. With
// mode "|", a row "Is set" on name and a row qty = 3 give "|", "&", [name, !=, false], [name, !=,
// ""], [qty, =, 3].
std::optional<std::pair<Value, std::string>> AdvancedFilterDialog::buildCondition() const {
    Value operators = Value::array(), terms = Value::array();
    std::string description;
    for (const QVBoxLayCustom* row : customFiltersAdded) {
        const auto condition = row->getSingleCondition();
        if (!condition) return std::nullopt;
        description += condition->second + "\n";
        // A row's terms may start with an operator of their own. As each row is a complete prefix
        // expression, it can be appended flat and still counts as one operand.
        for (const auto& t : condition->first) terms.push_back(t);
        operators.push_back(filterMode);
    }
    // Joining n operands takes n - 1 operators, and the loop added one per row. Three rows leave
    // two and a single row leaves none; the check covers a dialog without rows, where there is
    // nothing to erase.
    if (!operators.empty()) operators.erase(operators.end() - 1);
    for (const auto& t : terms) operators.push_back(t);
    return std::make_pair(operators, description);
}

}  // namespace tabulo::views
