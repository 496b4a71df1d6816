#include "tabulo/objects/text/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <algorithm>

#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/inert_text.h"

namespace tabulo::objects {

namespace k = utils_odoo_conn::constants;
namespace uoc = utils_odoo_conn;

Text::Text(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition, ViewConnector* rpc,
           bool chatter)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, rpc) {
    isChatterWidget = chatter;
    getQtObject();
}

void Text::getQtObject() {
    auto* edit = new QTextEdit();
    connect(edit, &QTextEdit::textChanged, this, [this] { valueChanged(); });
    installInput(edit, k::TEXT_STYLE);
    // Beside a box of several lines the label sits by its first line, as Odoo's own forms draw
    // it, not at its middle.
    qtHorizontalWidget->setAlignment(labelQtObj, Qt::AlignLeft | Qt::AlignTop);
}

QTextEdit* Text::editor() const { return static_cast<QTextEdit*>(widgetQtObj); }

// A text field holds plain text on the server: its value is shown as the characters it is, not
// judged as markup. Shown as rich text, a value that happens to look like markup would lose its
// tags at the first edit (the editor's text is what is written back), and the server's text
// would reach Qt's rich-text layout, which loads what it names and grows with its nesting.
void Text::putIntoEditor(const QString& text) { editor()->setPlainText(text); }

TextHtml::TextHtml(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
                   ViewConnector* rpc, bool chatter)
    : Text(qtParent, xmlField, fieldsDefinition, rpc, chatter) {
    editor()->setReadOnly(true);
}

void TextHtml::putIntoEditor(const QString& text) { uoc::setInertHtml(editor(), text); }

void TextHtml::setValue(const common::Value& newVal, const std::string& viewType) {
    if (!newVal.is_string()) {
        Text::setValue(newVal, viewType);
        return;
    }
    // Only what is shown of the markup is converted: a value may be as long as an answer.
    uoc::setInertHtml(editor(), newVal.get_ref<const std::string&>());
    currentValue = newVal;
}

void TextHtml::setReadonly(bool) { Text::setReadonly(true); }

Properties::Properties(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition,
                       ViewConnector* rpc, bool chatter)
    : Text(qtParent, xmlField, fieldsDefinition, rpc, chatter) {
    editor()->setReadOnly(true);
    editor()->setPlaceholderText(QStringLiteral("No properties"));
    setValue(false);
}

QString Properties::propertiesText(const common::Value& properties) {
    QStringList lines;
    if (!properties.is_array()) return {};
    for (const auto& property : properties) {
        if (!property.is_object()) continue;
        const common::Value label = property.value("string", property.value("name", common::Value("")));
        const common::Value value = property.value("value", common::Value(false));
        QString shown;
        if (value.is_array() && value.size() == 2 && value[1].is_string()) shown = QString::fromStdString(value[1].get<std::string>());
        else if (value.is_string()) shown = QString::fromStdString(value.get<std::string>());
        else if (value.is_number()) shown = QString::fromStdString(fieldValueText(value));
        else if (value.is_boolean() && property.value("type", common::Value("")) == "boolean")
            shown = value.get<bool>() ? QStringLiteral("Yes") : QStringLiteral("No");
        lines << QStringLiteral("%1: %2").arg(label.is_string() ? QString::fromStdString(label.get<std::string>()) : QString(), shown);
    }
    return lines.join(QLatin1Char('\n'));
}

void Properties::setValue(const common::Value& newVal, const std::string&) {
    const QString text = propertiesText(newVal);
    editor()->setPlainText(text);
    // as high as its lines: a record without properties takes one line, not a page
    const int lines = std::max(1, int(text.count(QLatin1Char('\n'))) + 1);
    editor()->setFixedHeight(editor()->fontMetrics().lineSpacing() * std::min(lines, 8) + 14);
    currentValue = newVal;
}

void Properties::setReadonly(bool) { Text::setReadonly(true); }

void Text::setValue(const common::Value& newVal, const std::string&) {
    common::Value v = booleanAsEmptyText(newVal);
    if (v.is_null()) v = "";
    const std::string text = v.is_string() ? v.get<std::string>() : fieldValueText(v);
    putIntoEditor(QString::fromStdString(text));
    currentValue = v.is_string() ? v : common::Value(text);
}

void Text::valueChanged() {
    currentValue = editor()->toPlainText().toStdString();
    valueTemplateChanged();
}

void Text::setReadonly(bool val) {
    OdooFieldTemplate::setReadonly(val);
    applyReadonlyLook(editor(), val, k::TEXT_STYLE, k::READONLY_STYLE, k::BACKGROUND_WHITE);
}

}  // namespace tabulo::objects
