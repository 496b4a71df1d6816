#pragma once
// A text field: a multi-line editor reported at every change. Text is shown as text, markup
// included; the html variant reads its value as HTML.
#include "tabulo/objects/field_template.h"

class QTextEdit;

namespace tabulo::objects {

class Text : public OdooFieldTemplate {
    Q_OBJECT
public:
    Text(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition, ViewConnector* rpc,
         bool isChatterWidget = false);
    QTextEdit* editor() const;
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    common::Value value() const override { return currentValue; }
    void eraseValue() override { setValue(""); }
    void valueChanged() override;
    void setReadonly(bool val) override;
    void setInvisible(bool val) override { hideLabelAndInput(val); }

    common::Value currentValue = "";

protected:
    virtual void putIntoEditor(const QString& text);

private:
    // Builds the label, the editor and the translate button into the row; called once, by the
    // constructor.
    void getQtObject();
};

class TextHtml : public Text {
    Q_OBJECT
public:
    using Text::Text;

protected:
    void putIntoEditor(const QString& text) override;
};

}  // namespace tabulo::objects
