#pragma once
// A text field: a multi-line editor reported at every change. Text is shown as text, markup
// included. An html field shows its value as rich text through the inert document type (no
// resource it names is loaded) and is read-only: the editor's text is not the field's markup,
// so nothing typed there could be written back without losing it. A properties field shows
// each property as "Label: value", read-only as well.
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
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override { hideLabelAndInput(val); }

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
    TextHtml(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition, ViewConnector* rpc,
             bool isChatterWidget = false);
    // The value stays the markup the server sent; showing it is no change.
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    void valueChanged() override {}
    void setReadonly(bool val = false) override;

protected:
    void putIntoEditor(const QString& text) override;
};

class Properties : public Text {
    Q_OBJECT
public:
    Properties(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
               ViewConnector* rpc, bool isChatterWidget = false);
    // The value as read (a list of properties, or false); its lines as the editor shows them.
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    void eraseValue() override { setValue(false); }
    void valueChanged() override {}
    void setReadonly(bool val = false) override;
    static QString propertiesText(const common::Value& properties);
};

}  // namespace tabulo::objects
