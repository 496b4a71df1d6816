#pragma once
// An arch button: a click runs the model method it names on the record the form shows (after
// asking, when the arch gives a `confirm` text) and has the form show that record again.
#include <functional>

#include "tabulo/objects/field_template.h"

class QPushButton;

namespace tabulo::objects {

class Button : public OdooFieldTemplate {
    Q_OBJECT
public:
    Button(QWidget* qtParent, const ArchElement& xmlObject, bool forceHidden = false, const std::string& model = "",
           ViewConnector* odooConnector = nullptr);
    // The push button itself (the base answers the row).
    QPushButton* qtObject() const { return buttonObj; }
    // Makes the push button: the button's text, at most 200 pixels wide.
    QPushButton* getQtObject();
    void setReadonly(bool val = false) override { setEnabled(!val); }
    void setInvisible(bool val = false) override { setHidden(val); }
    void buttonClicked();

    std::string model;
    // The element's attributes, as the arch gives them.
    common::Value buttonAttribs = common::Value::object();
    std::string buttonString, buttonType, buttonName, confirmText;
    QPushButton* buttonObj = nullptr;
    // Shows the record again after the call: the form that built the button sets it.
    std::function<void(const common::Value& id)> reloadRecord;
    // The window the button's action opens shows its records read-only: set on the buttons of a
    // form whose record the user may not change (a released product's bills of materials).
    bool opensReadOnly = false;
};

}  // namespace tabulo::objects
