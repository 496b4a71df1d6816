/*
 * Shows a number in a spin box whose precision comes from the field's definition, and keeps the
 * value beside it in currentValue. User edits reach valueChanged() by signal and are reported to
 * the view; setValue() fills the spin box, then stores the number itself.
 */
#include "tabulo/objects/float/float.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>

#include "tabulo/objects/numbers.h"
#include "tabulo/utils_odoo_conn/constants.h"

namespace tabulo::objects {

namespace k = utils_odoo_conn::constants;

Float::Float(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
             ViewConnector* rpc, bool chatter)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, rpc) {
    isChatterWidget = chatter;
    getQtObject();
}

void Float::getQtObject() {
    makeLabel();
    auto* spin = new QDoubleSpinBox();
    // Set before the range, because QDoubleSpinBox rounds its limits to the decimals in force.
    spin->setDecimals(decimals());
    spin->setRange(-FLOAT_LIMIT, FLOAT_LIMIT);
    spin->setStyleSheet(QString::fromStdString(k::FLOAT_STYLE));
    spin->setToolTip(QString::fromStdString(tooltip));
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this](double newVal) { valueChanged(newVal); });
    leaveWheelToTheForm(spin);
    widgetQtObj = spin;
    if (required) styleEditable(spin, k::FLOAT_STYLE);
    addNumberRow(this, spin);
}

QDoubleSpinBox* Float::spinBox() const { return static_cast<QDoubleSpinBox*>(widgetQtObj); }

// The second entry of a two-element "digits" counts: [16, 3] gives 3. A missing, malformed or zero
// scale gives DEFAULT_DECIMALS.
int Float::decimals() const {
    if (!fieldPyDefinition.contains("digits")) return DEFAULT_DECIMALS;
    const auto& digits = fieldPyDefinition["digits"];
    if (!digits.is_array() || digits.size() != 2) return DEFAULT_DECIMALS;
    const auto& scale = digits[1];
    if (scale.is_number() && scale.get<double>() != 0) return int(scale.get<double>());
    return DEFAULT_DECIMALS;
}

void Float::setValue(const common::Value& newVal, const std::string&) {
    const double number = numberAsFloat(newVal);
    spinBox()->setValue(number);
    // Stored after the spin box has rounded: with 2 decimals 3.14159 shows as 3.14, yet
    // currentValue keeps 3.14159 until the user edits.
    currentValue = number;
}

void Float::valueChanged(double newVal) {
    currentValue = newVal;
    valueTemplateChanged();
}

void Float::setReadonly(bool val) {
    OdooFieldTemplate::setReadonly(val);
    applyReadonlyLook(spinBox(), val, k::FLOAT_STYLE, k::FLOAT_STYLE + k::READONLY_STYLE, k::FLOAT_STYLE);
}

}  // namespace tabulo::objects
