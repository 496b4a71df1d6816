#pragma once
// The advanced filter of a search view: a dialog of rows, each a field of the model, an operator
// that suits the field's type and a value, joined all by And or all by Or, that gives one search
// domain and the description of its tag.
#include <QDialog>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

class QComboBox;
class QHBoxLayout;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QWidget;

namespace tabulo::objects {
class ViewConnector;
}

namespace tabulo::views {

// One row: field, operator and value.
class QVBoxLayCustom : public QVBoxLayout {
    Q_OBJECT
public:
    explicit QVBoxLayCustom(common::Value advancedFilterFields, objects::ViewConnector* odooConnector = nullptr);

    static inline const std::vector<std::string> comboValues = {"Contains", "Doesn't contains", "Is equal to",
                                                                "Is not equal to", "Is set", "Is not set"};
    static inline const std::vector<std::string> comboBoolValues = {"Is true", "Is false"};
    static inline const std::vector<std::string> comboFloatValues = {
        "Is equal to", "Is not equal to", "Greater than", "Less than", "Greater than or equal to",
        "Less then or equal to", "Is set", "Is not set"};
    // The number operators, then "Is between": a range needs two editors and the row has one,
    // so that operator gives no condition (Apply says so).
    static inline const std::vector<std::string> comboDatetimeValues = {
        "Is equal to", "Is not equal to", "Greater than", "Less than", "Greater than or equal to",
        "Less then or equal to", "Is set", "Is not set", "Is between"};

    // The field combo box of the model's fields (binary ones left out), their labels sorted by
    // character codes; fills stringFieldRel and comboFieldsList. Called once, by the constructor.
    QComboBox* getComboFields();
    void fieldsCustomComboChanged(int newIndex);
    void hideAll();
    std::pair<std::string, std::string> getSelectedFieldName() const;
    // The value for the type; none when the text of a number field is no number (the user is
    // told) or the type has no value control.
    std::optional<common::Value> getValue(const std::string& fieldType) const;
    // The terms (one prefix expression) and the description; none when the row gives no
    // condition.
    std::optional<std::pair<common::Value, std::string>> getCondition(const std::string& fieldName,
                                                                      const std::string& fieldString) const;
    std::optional<std::pair<common::Value, std::string>> getSingleCondition() const;
    // Why the row gives no condition, for the user; empty when it gives one, or when its value
    // was refused and the user was told already.
    std::string conditionMissing() const;

    objects::ViewConnector* odooConnector;
    common::Value advancedFilterFields;
    QWidget* mainWidget = nullptr;
    QHBoxLayout* removeLay = nullptr;   // mainWidget's: the controls column, then removeButton
    QVBoxLayout* mainLay = nullptr;     // the controls column, holding widgetsLay
    QVBoxLayout* widgetsLay = nullptr;  // the field list, the operator lists, the value editors
    QPushButton* removeButton = nullptr;
    std::vector<std::pair<std::string, std::string>> stringFieldRel;  // label, field name
    std::vector<std::string> comboFieldsList;
    QComboBox* combo = nullptr;
    QComboBox* comboCharOperator = nullptr;
    QComboBox* comboBoolOperator = nullptr;
    QComboBox* comboFloatOperator = nullptr;
    QComboBox* comboDatetimeOperator = nullptr;
    QLineEdit* mainLineEditWidget = nullptr;
    QDateEdit* dateWidget = nullptr;
    QDateTimeEdit* datetimeWidget = nullptr;
    QSpinBox* integerSpinboxWidget = nullptr;

private:
    std::string fieldType(const std::string& fieldName) const;
    std::string fieldNameOf(const std::string& label) const;
};

class AdvancedFilterDialog : public QDialog {
    Q_OBJECT
public:
    AdvancedFilterDialog(common::Value advancedFilterFields, objects::ViewConnector* odooConnector);
    QVBoxLayCustom* getSingleFieldLayoutCustom();
    // The row of Cancel, a spacer, Filter as And, Filter as Or and Apply, connected.
    QHBoxLayout* getButtonsLay();
    void acceptDialAnd();
    void acceptDialOr();
    void applyCustomFilter();
    void rejectDial();
    void removeCustomFilter(QVBoxLayCustom* layoutToRemove);
    // The rows joined by the mode; none while a row gives no condition.
    std::optional<std::pair<common::Value, std::string>> buildCondition() const;

    common::Value advancedFilterFields;
    objects::ViewConnector* odooConnector;
    std::vector<QVBoxLayCustom*> customFiltersAdded;
    std::string filterMode = "&";
    QScrollArea* scroll = nullptr;
    QWidget* scrollWidget = nullptr;
    QVBoxLayout* conditionsCustomLay = nullptr;
    QPushButton* andButton = nullptr;
    QPushButton* orButton = nullptr;
    QPushButton* applyButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

}  // namespace tabulo::views
