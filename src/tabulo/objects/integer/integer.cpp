/*
 * Shows a whole-number field as a spin box and keeps its number in currentValue. Edits reach
 * valueChanged through the box's signal and are stored and reported there; setValue goes the other
 * way, from a given value into the box.
 */
#include "tabulo/objects/integer/integer.h"

#include <QHBoxLayout>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "tabulo/objects/numbers.h"
#include "tabulo/utils_odoo_conn/constants.h"

namespace tabulo::objects {

namespace k = utils_odoo_conn::constants;

Integer::Integer(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
                 ViewConnector* rpc, bool chatter)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, rpc) {
    isChatterWidget = chatter;
    getQtObject();
}

void Integer::getQtObject() {
    makeLabel();
    auto* spin = new QSpinBox();
    spin->setRange(int(INTEGER_MIN), int(INTEGER_MAX));
    spin->setStyleSheet(QString::fromStdString(k::INTEGER_STYLE));
    spin->setToolTip(QString::fromStdString(tooltip));
    connect(spin, &QSpinBox::valueChanged, this, [this](int newVal) { valueChanged(newVal); });
    leaveWheelToTheForm(spin);
    widgetQtObj = spin;
    if (required) styleEditable(spin, k::INTEGER_STYLE);
    addNumberRow(this, spin);
}

QSpinBox* Integer::spinBox() const { return static_cast<QSpinBox*>(widgetQtObj); }

void Integer::setValue(const common::Value& newVal, const std::string&) {
    const int64_t number = numberAsInteger(newVal);
    // The box holds an int, so 3000000000 is shown as 2147483647. When the shown number changes,
    // the signal runs valueChanged inside this call and stores the clamped number, so the full
    // number has to be stored after it.
    spinBox()->setValue(int(std::clamp(number, INTEGER_MIN, INTEGER_MAX)));
    currentValue = number;
}

void Integer::valueChanged(int newVal) {
    currentValue = newVal;
    valueTemplateChanged();
}

void Integer::setReadonly(bool val) {
    OdooFieldTemplate::setReadonly(val);
    applyReadonlyLook(spinBox(), val, k::INTEGER_STYLE, k::INTEGER_STYLE + k::READONLY_STYLE, k::INTEGER_STYLE);
}

}  // namespace tabulo::objects
