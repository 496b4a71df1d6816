#include "tabulo/objects/char/char.h"

#include <QHBoxLayout>
#include <QLineEdit>

#include "common/logging.h"
#include "tabulo/utils_odoo_conn/constants.h"

namespace tabulo::objects {

namespace k = utils_odoo_conn::constants;

Charachter::Charachter(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
                       ViewConnector* rpc, bool chatter)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, rpc) {
    isChatterWidget = chatter;
    translatable = fieldPyDefinition.contains("translate") && utils_odoo_conn::evaluateBoolean(fieldPyDefinition["translate"]);
    getQtObject();
}

QLineEdit* Charachter::lineEdit() const { return static_cast<QLineEdit*>(widgetQtObj); }

void Charachter::getQtObject() {
    auto* edit = new QLineEdit();
    connect(edit, &QLineEdit::editingFinished, this, [this] { valueChanged(); });
    installInput(edit, k::CHAR_STYLE);
}

void Charachter::setValue(const common::Value& newVal, const std::string&) {
    common::Value v = booleanAsEmptyText(newVal);
    if (v.is_null()) v = "";
    const std::string text = v.is_string() ? v.get<std::string>() : fieldValueText(v);
    lineEdit()->setText(QString::fromStdString(text));
    currentValue = v.is_string() ? v : common::Value(text);
}

void Charachter::valueChanged() {
    currentValue = lineEdit()->text().toStdString();
    valueTemplateChanged();
}

void Charachter::commitPendingEdit() {
    if (lineEdit()->text().toStdString() != fieldValueText(currentValue)) valueChanged();
}

void Charachter::setReadonly(bool val) {
    OdooFieldTemplate::setReadonly(val);
    applyReadonlyLook(lineEdit(), val, k::CHAR_STYLE, k::CHAR_STYLE + k::READONLY_STYLE, k::CHAR_STYLE);
}

void Charachter::setInvisible(bool val) {
    try {
        hideLabelAndInput(val);
    } catch (const std::exception& error) {
        // on the standard logger at error level; the field stays as it was
        LK_ERROR("Unable to set invisible " + fieldName + " due to errro " + error.what());
    }
}

}  // namespace tabulo::objects
