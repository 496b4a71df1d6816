#include "tabulo/objects/field_template.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/pycompat.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/bounded_json.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/parser/arch.h"

namespace tabulo::objects {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;

std::string fieldValueText(const common::Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return "None";
    return common::pycompat::repr(value);
}

namespace {
// Spin boxes, combo boxes and date edits take every wheel turn over them, focused or not, so a
// user scrolling a long form changed whatever value passed under the pointer, and the form's Ok
// wrote it as an edit. A turn over an input without focus goes to the scroll area holding it
// (the form's, or a list's around the field), which scrolls; with none, it is ignored.
class WheelToTheForm : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->hasFocus()) return false;
        QWidget* viewport = widget->parentWidget();
        while (viewport && !qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()))
            viewport = viewport->parentWidget();
        event->ignore();
        if (viewport) QCoreApplication::sendEvent(viewport, event);
        return true;
    }
};
}  // namespace

void leaveWheelToTheForm(QWidget* input) {
    // Wheel focus would focus the input at the first turn and let it take the rest.
    input->setFocusPolicy(Qt::StrongFocus);
    input->installEventFilter(new WheelToTheForm(input));
}

OdooFieldTemplate::OdooFieldTemplate(QWidget* qtParent, const ArchElement& xmlField,
                                     const common::Value& fieldsDefinition, ViewConnector* connector)
    : QWidget(qtParent), odooConnector(connector) {
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    for (const auto& [name, text] : xmlField.attributes) fieldXmlAttributes[name] = text;
    context = xmlField.attr("context", "{}");
    fieldName = xmlField.attr("name");
    modifiersDict = rpc::parseBoundedJson(xmlField.attr("modifiers", "{}"), "the modifiers of " + fieldName);
    if (!modifiersDict.is_object()) throw std::invalid_argument("the modifiers of " + fieldName + " are not a mapping");
    on_change = xmlField.attr("on_change");
    if (fieldsDefinition.is_object() && fieldsDefinition.contains(fieldName) && fieldsDefinition[fieldName].is_object())
        fieldPyDefinition = fieldsDefinition[fieldName];

    // The arch's own attribute decides; the definition's entry is the default. The arch wins
    // on purpose, as on the server: a view says what holds on that form (a field the model
    // defines read-only, a computed one with an inverse, is editable where the arch says
    // readonly="0"; a state makes it read-only again), and the definition holds where the
    // view says nothing. With the definition first, such fields could never be edited.
    auto modifier = [&](const char* name, common::Value& expression, bool& flag) {
        if (const std::string* text = xmlField.find(name)) expression = *text;
        else if (fieldPyDefinition.contains(name)) expression = fieldPyDefinition[name];
        else expression = false;
        flag = uoc::isConstantModifier(expression) ? uoc::evaluateExpression(expression) : false;
    };
    modifier("readonly", readonlyExpression, readonly);
    modifier("required", requiredExpression, required);
    modifier("invisible", invisibleExpression, invisible);

    auto defText = [&](const char* key) {
        return fieldPyDefinition.contains(key) && fieldPyDefinition[key].is_string()
                   ? fieldPyDefinition[key].get<std::string>()
                   : std::string();
    };
    // The field's help is the server's text: a tooltip would read markup in it and load what it names.
    tooltip = uoc::inertMarkup(defText("help")).toStdString();
    fieldType = defText("type");
    fieldStringInterface = xmlField.has("string") ? xmlField.attr("string") : defText("string");
    if (xmlField.has("translate")) translatable = xmlField.attr("translate");
    else if (fieldPyDefinition.contains("translate")) translatable = fieldPyDefinition["translate"];

    qtHorizontalWidget = new QHBoxLayout(this);
    uoc::setLayoutMarginAndSpacing(qtHorizontalWidget);
    qtHorizontalWidget->setContentsMargins(k::LAY_OUT_SPACING, k::FIELD_V_MARGIN, k::LAY_OUT_SPACING, k::FIELD_V_MARGIN);
    hide();
}

std::string OdooFieldTemplate::xmlAttr(const std::string& name, const std::string& fallback) const {
    if (fieldXmlAttributes.contains(name) && fieldXmlAttributes[name].is_string())
        return fieldXmlAttributes[name].get<std::string>();
    return fallback;
}

common::Value OdooFieldTemplate::expression(std::string_view name) const {
    const common::Value* e = name == "readonly"   ? &readonlyExpression
                             : name == "required" ? &requiredExpression
                             : name == "invisible" ? &invisibleExpression
                                                   : nullptr;
    if (!e || (e->is_boolean() && !e->get<bool>())) return nullptr;
    return *e;
}

void OdooFieldTemplate::setParentAttrs(const common::Value& ids, const std::string& model) {
    parentId = ids;
    parentModel = model;
}

void OdooFieldTemplate::connectTranslationButton() {
    std::string lang = odooConnector ? odooConnector->activeLanguage() : std::string();
    if (lang.empty()) lang = "en_US";
    translateButton = new QPushButton(QString::fromStdString(lang.substr(0, 2)).toUpper());
    translateButton->setToolTip(QStringLiteral("Translate"));
    translateButton->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_TRANSLATE()));
    connect(translateButton, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &OdooFieldTemplate::translateDialog));
}

void OdooFieldTemplate::valueTemplateChanged() { Q_EMIT value_changed_signal(QString::fromStdString(fieldName)); }

void OdooFieldTemplate::hideTranslateButton(bool val) {
    if (translateButton) translateButton->setHidden(val);
}

void OdooFieldTemplate::translateDialog() { Q_EMIT translation_clicked(QString::fromStdString(fieldName)); }

void OdooFieldTemplate::setValue(const common::Value&, const std::string&) {
    uoc::logMessage("warning", "setValue not implemented for field: " + common::pycompat::repr(fieldName), "setValue");
}

void OdooFieldTemplate::valueChanged() {
    uoc::logMessage("warning", "valueChanged not implemented for field: " + common::pycompat::repr(fieldName),
                    "valueChanged");
}

void OdooFieldTemplate::setReadonly(bool val) {
    setEnabled(!val);
    hideTranslateButton(val);
}

void OdooFieldTemplate::setInvisible(bool val) {
    hideTranslateButton(val);
    setHidden(val);
    if (movedLabel) movedLabel->setHidden(val);
}

std::string OdooFieldTemplate::toString() const { return "<" + fieldName + "> : " + fieldValueText(value()); }

QLabel* OdooFieldTemplate::makeLabel() {
    labelQtObj = new QLabel(QString::fromStdString(fieldStringInterface));
    labelQtObj->setTextFormat(Qt::PlainText);  // the server's words, never markup
    labelQtObj->setStyleSheet(QString::fromStdString(k::LABEL_STYLE));
    qtHorizontalWidget->addWidget(labelQtObj);
    return labelQtObj;
}

void OdooFieldTemplate::installInput(QWidget* input, const std::string& baseStyle) {
    makeLabel();
    input->setStyleSheet(QString::fromStdString(baseStyle));
    input->setToolTip(QString::fromStdString(tooltip));
    widgetQtObj = input;
    if (required) styleEditable(input, baseStyle);
    qtHorizontalWidget->addWidget(input);
    addTranslateButtonIfTranslatable();
}

void OdooFieldTemplate::addTranslateButtonIfTranslatable() {
    if (uoc::evaluateBoolean(translatable)) {
        connectTranslationButton();
        qtHorizontalWidget->addWidget(translateButton);
    }
}

void OdooFieldTemplate::styleEditable(QWidget* input, const std::string& baseStyle) {
    if (required) uoc::setRequiredBackground(input, QString::fromStdString(baseStyle));
    else input->setStyleSheet(QString::fromStdString(baseStyle));
}

void OdooFieldTemplate::applyReadonlyLook(QWidget* input, bool val, const std::string& baseStyle,
                                          const std::string& readonlyStyle, const std::string& optionalStyle) {
    input->setEnabled(!val);
    // The same sheet as the required marking gives; set only when it changes, since every
    // modifier pass comes here and a new sheet restyles the widget.
    const std::string sheet = val        ? readonlyStyle
                              : required ? baseStyle + k::COMMON_FIELDS_REQUIRED_BACKGROUND()
                                         : optionalStyle;
    const QString text = QString::fromStdString(sheet);
    if (input->styleSheet() != text) input->setStyleSheet(text);
}

void OdooFieldTemplate::hideLabelAndInput(bool val) {
    if (isChatterWidget) return;
    OdooFieldTemplate::setInvisible(val);
    if (labelQtObj && !movedLabel) labelQtObj->setHidden(val);
    if (widgetQtObj) widgetQtObj->setHidden(val);
}

common::Value OdooFieldTemplate::booleanAsEmptyText(const common::Value& newVal) const {
    if (!newVal.is_boolean()) return newVal;
    if (newVal.get<bool>())
        uoc::logMessage("warning",
                        "Boolean value True is passed to char field " + common::pycompat::repr(fieldName) +
                            ", check better",
                        "setValue");
    return "";
}

}  // namespace tabulo::objects
