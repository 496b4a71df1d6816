#pragma once
// Integer and float fields: a spin box after the label; every change of the shown number is
// reported.
#include "tabulo/objects/field_template.h"

class QSpinBox;
class QDoubleSpinBox;

namespace tabulo::objects {

inline constexpr int64_t INTEGER_MIN = -2147483648LL;
inline constexpr int64_t INTEGER_MAX = 2147483647LL;

class Integer : public OdooFieldTemplate {
    Q_OBJECT
public:
    Integer(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
            ViewConnector* rpc, bool isChatterWidget = false);
    QSpinBox* spinBox() const;
    // Throws std::invalid_argument for a value that is no number.
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    common::Value value() const override { return currentValue; }
    void eraseValue() override { setValue(0); }
    // The input's number changed: kept and reported.
    using OdooFieldTemplate::valueChanged;
    void valueChanged(int newVal);
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override { hideLabelAndInput(val); }

    common::Value currentValue = 0;

private:
    // Builds the label and the input into the row; called once, by the constructor.
    void getQtObject();
};

}  // namespace tabulo::objects
