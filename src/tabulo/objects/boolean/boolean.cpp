#include "tabulo/objects/boolean/boolean.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"

namespace tabulo::objects {

namespace k = utils_odoo_conn::constants;

Boolean::Boolean(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
                 ViewConnector* rpc, bool chatter)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, rpc) {
    isChatterWidget = chatter;
    getQtObject();
}

void Boolean::getQtObject() {
    makeLabel();
    auto* box = new QCheckBox();
    box->setToolTip(QString::fromStdString(tooltip));
    if (xmlAttr("widget") == "boolean_favorite") {
        // A favourite is a star, full when it is one, as the server's own forms draw it: a bare
        // check box without its label (the arch gives it none) would not say what it marks.
        favorite = true;
        box->setStyleSheet(QString::fromLatin1(FAVORITE_STYLE));
        box->setToolTip(utils_odoo_conn::literalMarkup(QString::fromStdString(fieldStringInterface)));
        showStar(box, false);
    }
    connect(box, &QCheckBox::stateChanged, this, [this](int val) { valueChanged(val); });
    widgetQtObj = box;
    if (required) utils_odoo_conn::setRequiredBackground(box, QString());
    qtHorizontalWidget->addWidget(box);
    addTranslateButtonIfTranslatable();
}

QCheckBox* Boolean::checkBox() const { return static_cast<QCheckBox*>(widgetQtObj); }

void Boolean::setValue(const common::Value& newVal, const std::string&) {
    std::string text = fieldValueText(newVal);
    const auto first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    common::Value literal;
    try {
        const auto parsed = utils_odoo_conn::literalEval(text);
        if (parsed.kind() == utils_odoo_conn::EvalValue::Kind::Bool) literal = parsed.asBool();
        else if (parsed.kind() == utils_odoo_conn::EvalValue::Kind::Int) literal = parsed.asInt();
        else throw utils_odoo_conn::EvalError("not a boolean");
    } catch (const utils_odoo_conn::EvalError&) {
        throw std::invalid_argument("malformed node or string: " + text);
    }
    const bool checked = literal.is_boolean() ? literal.get<bool>() : literal.get<int64_t>() != 0;
    checkBox()->setChecked(checked);
    if (favorite) showStar(checkBox(), checked);
    currentValue = literal;
}

void Boolean::showStar(QCheckBox* box, bool checked) {
    box->setText(checked ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
}

void Boolean::valueChanged(int val) {
    if (favorite) showStar(checkBox(), val != Qt::Unchecked);
    currentValue = val != Qt::Unchecked;
    valueTemplateChanged();
}

void Boolean::setReadonly(bool val) {
    OdooFieldTemplate::setReadonly(val);
    if (favorite) return;  // the star keeps its look; a read-only one cannot be clicked
    applyReadonlyLook(checkBox(), val, "", k::READONLY_STYLE, k::BACKGROUND_WHITE);
}

void Boolean::setInvisible(bool val) { hideLabelAndInput(val); }

}  // namespace tabulo::objects
