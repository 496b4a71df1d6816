#pragma once
#include "tabulo/objects/field_template.h"

class QDoubleSpinBox;

namespace tabulo::objects {

inline constexpr double FLOAT_LIMIT = 1e15;
inline constexpr int DEFAULT_DECIMALS = 2;

class Float : public OdooFieldTemplate {
    Q_OBJECT
public:
    Float(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
          ViewConnector* rpc, bool isChatterWidget = false);
    QDoubleSpinBox* spinBox() const;
    // The scale of the definition's digits, else DEFAULT_DECIMALS.
    int decimals() const;
    // Throws std::invalid_argument for a value that is no number.
    void setValue(const common::Value& newVal, const std::string& viewType = "form") override;
    common::Value value() const override { return currentValue; }
    void eraseValue() override { setValue(0.0); }
    // The input's number changed: kept and reported.
    using OdooFieldTemplate::valueChanged;
    void valueChanged(double newVal);
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override { hideLabelAndInput(val); }

    common::Value currentValue = 0;

private:
    // Builds the label and the input into the row; called once, by the constructor.
    void getQtObject();
};

}  // namespace tabulo::objects
