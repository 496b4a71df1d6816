#include "tabulo/objects/binary/binary.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/conversions.h"
#include "tabulo/utils_odoo_conn/desktop.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"

namespace tabulo::objects {

namespace k = utils_odoo_conn::constants;
namespace uoc = utils_odoo_conn;

Binary::Binary(QWidget* parent, const ArchElement& xmlField, const common::Value& fieldsDefinition, ViewConnector* rpc,
               bool chatter)
    : OdooFieldTemplate(parent, xmlField, fieldsDefinition, rpc), qtParent(parent) {
    isChatterWidget = chatter;
    xmlWidget = xmlAttr("widget");
    fileName = xmlAttr("filename");
    auto readSize = [this](const char* name, int& target) {
        const auto literal = uoc::literalEval(xmlAttr(name));
        if (literal.kind() != uoc::EvalValue::Kind::Int) throw uoc::EvalError("not a whole number");
        target = int(literal.asInt());
    };
    try {
        readSize("img_width", imageWidth);
        readSize("img_height", imageHeight);
    } catch (const uoc::EvalError&) {
    }
    getQtObject();
}

void Binary::getQtObject() {
    if (imageMode()) {
        auto* label = new QLabel();
        label->setAlignment(Qt::AlignCenter);
        label->resize(imageWidth, imageHeight);
        label->setFixedSize(imageWidth, imageHeight);
        widgetQtObj = label;
        showNoImage();
        qtHorizontalWidget->addWidget(label);
        return;
    }
    makeLabel();
    auto* edit = new QLineEdit();
    edit->setToolTip(QString::fromStdString(tooltip));
    connect(edit, &QLineEdit::editingFinished, this, [this] { valueChanged(); });
    edit->setStyleSheet(QString::fromStdString(k::CHAR_STYLE));
    widgetQtObj = edit;
    auto makeButton = [this](const char* text) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        button->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_MANY_2_ONE__2()));
        return button;
    };
    buttonEdit = makeButton("Edit");
    buttonClear = makeButton("Clear");
    buttonDownload = makeButton("Download");
    buttonOpen = makeButton("Open");
    connect(buttonEdit, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &Binary::editField));
    connect(buttonClear, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &Binary::clearField));
    connect(buttonDownload, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, [this] { downloadFile(); }));
    connect(buttonOpen, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &Binary::openFile));
    if (required) uoc::setRequiredBackground(edit, QString());
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(buttonEdit), static_cast<QWidget*>(buttonClear),
                       static_cast<QWidget*>(buttonDownload), static_cast<QWidget*>(buttonOpen)})
        qtHorizontalWidget->addWidget(w);
    qtHorizontalWidget->setSpacing(10);
    addTranslateButtonIfTranslatable();
}

void Binary::showNoImage() {
    // No picture, or one that cannot be read: an empty picture in the picture's box.
    pixmap = QPixmap();
    auto* label = static_cast<QLabel*>(widgetQtObj);
    label->clear();
    label->setPixmap(pixmap);
    label->resize(imageWidth, imageHeight);
}

QLineEdit* Binary::lineEdit() const { return imageMode() ? nullptr : static_cast<QLineEdit*>(widgetQtObj); }

void Binary::showFileName(const std::string& text) {
    fieldStringInterface = text;
    if (QLineEdit* edit = lineEdit()) {
        edit->setText(QString::fromStdString(text));
        // beside the four buttons the box would be cut to a few letters of the file's name
        uoc::showTextWhole(edit);
    }
}

void Binary::setValue(const common::Value& given, const std::string& givenName, const std::string&) {
    common::Value newVal = given;
    std::string name = givenName;
    if (given.is_object()) {
        if (name.empty() && given.contains("filename") && given["filename"].is_string())
            name = given["filename"].get<std::string>();
        newVal = uoc::binaryContent(given);
    }
    if (imageMode()) {
        QPixmap picture;
        if (newVal.is_string() && !newVal.get<std::string>().empty()) {
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(newVal.get<std::string>()),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) throw std::invalid_argument("Incorrect padding");
            picture.loadFromData(*decoded);
        }
        currentValue = newVal;
        if (picture.isNull()) {
            showNoImage();
            return;
        }
        pixmap = picture.scaled(imageWidth, imageHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        auto* label = static_cast<QLabel*>(widgetQtObj);
        label->setPixmap(pixmap);
        widgetQtObj->resize(imageWidth, imageHeight);
        return;
    }
    currentValue = newVal;
    std::string text = name;
    if (text.empty()) text = fieldPyDefinition.contains("help") && fieldPyDefinition["help"].is_string()
                                 ? fieldPyDefinition["help"].get<std::string>()
                                 : "File Content";
    showFileName(text);
}

void Binary::editField() {
    const QString path = uoc::getFileFromSystem(QStringLiteral("Open"), QString());
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        uoc::popWarning(qtParent, "Unable to read the file " + path.toStdString() + ": " + file.errorString().toStdString());
        return;
    }
    currentValue = file.readAll().toBase64().toStdString();
    showFileName(QFileInfo(path).fileName().toStdString());
    valueTemplateChanged();
}

void Binary::clearField() {
    currentValue = "";
    showFileName("");
    valueTemplateChanged();
}

std::optional<QString> Binary::downloadFile() {
    QString proposed = lineEdit() ? lineEdit()->text() : QString();
    if (proposed.isEmpty()) proposed = QString::fromStdString(fieldStringInterface);
    const QString path = uoc::getDirectoryFileToSaveSystem(nullptr, proposed);
    const bool empty = !currentValue.is_string() || currentValue.get<std::string>().empty();
    if (empty) {
        uoc::popWarning(qtParent, "Unable to save the file!");
        return std::nullopt;
    }
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        uoc::popWarning(qtParent, "Unable to save the file!");
        return std::nullopt;
    }
    file.write(QByteArray::fromBase64(QByteArray::fromStdString(currentValue.get<std::string>())));
    return path;
}

void Binary::openFile() {
    const auto path = downloadFile();
    if (!path || !uoc::openByDefaultEditor(path->toStdString())) uoc::popWarning(qtParent, "Unable to open file!");
}

void Binary::valueChanged() {
    uoc::logDebug("To implement valueChanged changed for binary", "valueChanged");
    valueTemplateChanged();
}

void Binary::setReadonly(bool val) {
    if (imageMode()) return;
    OdooFieldTemplate::setReadonly(val);
    lineEdit()->setEnabled(false);
    lineEdit()->setStyleSheet(QString::fromStdString(k::CHAR_STYLE + k::READONLY_STYLE));
    buttonClear->setHidden(val);
    buttonEdit->setHidden(val);
    if (required) uoc::setRequiredBackground(lineEdit(), QString::fromStdString(k::CHAR_STYLE));
}

void Binary::setInvisible(bool val) {
    if (isChatterWidget) return;
    const bool editHidden = buttonEdit && buttonEdit->isHidden();
    OdooFieldTemplate::setInvisible(val);
    if (labelQtObj) labelQtObj->setHidden(val);
    widgetQtObj->setHidden(val);
    // Clear and Edit stay as setReadonly left them on a visible field.
    if (buttonEdit) {
        buttonEdit->setHidden(val || editHidden);
        buttonClear->setHidden(val || editHidden);
    }
}

}  // namespace tabulo::objects
