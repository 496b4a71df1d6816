/*
 * Declares a one-line text field that keeps its value apart from the editor: value() answers the
 * stored currentValue and does not read the line edit itself.
 */
#pragma once
// A char field: one line of text, reported when the edit is finished.
#include "tabulo/objects/field_template.h"

class QLineEdit;

namespace tabulo::objects {

class Charachter : public OdooFieldTemplate {
    Q_OBJECT
public:
    Charachter(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
               ViewConnector* rpc, bool isChatterWidget = false);
    QLineEdit* lineEdit() const;
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    common::Value value() const override { return currentValue; }
    void eraseValue() override { setValue(""); }
    void valueChanged() override;
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override;
    void commitPendingEdit() override;

    // Starts as the empty text that eraseValue() also passes, so an untouched field reads as text,
    // not as false.
    common::Value currentValue = "";

private:
    void getQtObject();
};

}  // namespace tabulo::objects
