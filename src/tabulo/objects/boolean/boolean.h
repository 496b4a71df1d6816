#pragma once
// A boolean field: a check box after the label; every change of the check state is reported,
// also one made by setValue. A favourite (`widget` "boolean_favorite") is a star, full or
// empty, in place of the box.
#include "tabulo/objects/field_template.h"

class QCheckBox;

namespace tabulo::objects {

class Boolean : public OdooFieldTemplate {
    Q_OBJECT
public:
    Boolean(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
            ViewConnector* rpc, bool isChatterWidget = false);
    QCheckBox* checkBox() const;
    // Throws std::invalid_argument for a value that is no True, False or whole-number literal.
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    common::Value value() const override { return currentValue; }
    void eraseValue() override { setValue(false); }
    // The check state changed (whoever changed it): kept and reported.
    using OdooFieldTemplate::valueChanged;
    void valueChanged(int val);
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override;

    common::Value currentValue = false;
    bool favorite = false;
    static inline const char* const FAVORITE_STYLE =
        "QCheckBox { color: #f3b700; font-size: 20px; } QCheckBox::indicator { width: 0px; height: 0px; }";

private:
    // Builds the label and the input into the row; called once, by the constructor.
    void getQtObject();
    static void showStar(QCheckBox* box, bool checked);
};

}  // namespace tabulo::objects
