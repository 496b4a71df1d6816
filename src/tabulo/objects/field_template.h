#pragma once
// The base of every field widget and of the arch button: the arch element's attributes, the
// field's definition, each modifier as a constant flag or a per-record expression, one row of
// label, input and translate button, and the two signals a view listens to.
#include <QWidget>
#include <string>

#include "common/value.h"
#include "tabulo/utils_odoo_conn/view_expressions.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tabulo::views::parser {
struct ArchElement;
}

namespace tabulo::objects {

class ViewConnector;
using views::parser::ArchElement;

class OdooFieldTemplate : public QWidget, public utils_odoo_conn::ExpressionWidget {
    Q_OBJECT
public:
    OdooFieldTemplate(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
                      ViewConnector* odooConnector);

    // ---- arch and definition ----
    ViewConnector* odooConnector;
    common::Value fieldXmlAttributes = common::Value::object();
    std::string fieldName;
    std::string context = "{}";
    common::Value modifiersDict = common::Value::object();
    std::string on_change;
    common::Value fieldPyDefinition = common::Value::object();
    std::string tooltip;
    std::string fieldType;
    std::string fieldStringInterface;
    common::Value translatable = false;
    common::Value readonlyExpression = false, requiredExpression = false, invisibleExpression = false;
    bool readonly = false, required = false, invisible = false;
    bool isChatterWidget = false;

    // ---- widgets and record ----
    QHBoxLayout* qtHorizontalWidget = nullptr;
    QLabel* labelQtObj = nullptr;
    QWidget* widgetQtObj = nullptr;
    QPushButton* translateButton = nullptr;
    QLabel* movedLabel = nullptr;
    common::Value parentId = false;
    std::string parentModel;
    common::Value odooId = false;

    // The arch attribute's text, or `fallback`.
    std::string xmlAttr(const std::string& name, const std::string& fallback = {}) const;
    QHBoxLayout* qtObject() const { return qtHorizontalWidget; }
    void setParentAttrs(const common::Value& ids, const std::string& model);
    void connectTranslationButton();
    void valueTemplateChanged();
    void hideTranslateButton(bool val);
    void translateDialog();

    // ---- the field interface ----
    virtual void setValue(const common::Value& newVal, const std::string& viewType = "form");
    common::Value value() const override { return false; }
    virtual common::Value valueInterface() const { return value(); }
    virtual void eraseValue() {}
    virtual void valueChanged();
    virtual void setReadonly(bool val = false);
    virtual void setInvisible(bool val = false);
    virtual void showChatterWidget() {}
    // Takes into the value what the user typed and has not confirmed yet.
    virtual void commitPendingEdit() {}
    // "<name> : value"
    virtual std::string toString() const;

    // ---- ExpressionWidget ----
    common::Value modifiers() const override { return modifiersDict; }
    common::Value expression(std::string_view name) const override;

Q_SIGNALS:
    void value_changed_signal(const QString& fieldName);
    void translation_clicked(const QString& fieldName);

protected:
    // The row's label: a QLabel with the label text and LABEL_STYLE, added to the row.
    QLabel* makeLabel();
    // The usual row: the label, `input` (its style, the help as tool tip, the required
    // marking) and the translate button of a translatable field.
    void installInput(QWidget* input, const std::string& baseStyle);
    // Adds the translate button after the input when the field is translatable.
    void addTranslateButtonIfTranslatable();
    // The look of an editable input: required marking or the base style.
    void styleEditable(QWidget* input, const std::string& baseStyle);
    // Read-only or editable look of the input after the base's setReadonly.
    void applyReadonlyLook(QWidget* input, bool val, const std::string& baseStyle,
                           const std::string& readonlyStyle, const std::string& optionalStyle);
    // The base's setInvisible, then the label and the input (not for a chatter widget).
    void hideLabelAndInput(bool val);
    // Logs the warning for a boolean given to a text field; answers the text to show.
    common::Value booleanAsEmptyText(const common::Value& newVal) const;
};

// A value input (number, choice, date) that turns with the mouse wheel only once the user has
// clicked or tabbed into it: a wheel over it otherwise scrolls the form holding it.
void leaveWheelToTheForm(QWidget* input);

// The text of a value as a field shows it ("True", "False", numbers as the ERP writes them).
std::string fieldValueText(const common::Value& value);

}  // namespace tabulo::objects
