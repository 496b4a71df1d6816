#include "tabulo/objects/text/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>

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
    // Beside a box of several lines the label sits by its first line, not at its middle.
    qtHorizontalWidget->setAlignment(labelQtObj, Qt::AlignLeft | Qt::AlignTop);
}

QTextEdit* Text::editor() const { return static_cast<QTextEdit*>(widgetQtObj); }

void Text::putIntoEditor(const QString& text) { editor()->setPlainText(text); }
void TextHtml::putIntoEditor(const QString& text) { uoc::setInertHtml(editor(), text); }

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
