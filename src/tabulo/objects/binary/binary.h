#pragma once
// A binary field: a picture in a fixed box (arch widget "image"), or a file with its name and
// the buttons Edit, Clear, Download and Open. The content travels as base64 text.
#include <QPixmap>
#include <QString>
#include <optional>

#include "tabulo/objects/field_template.h"

class QLineEdit;
class QPushButton;

namespace tabulo::objects {

class Binary : public OdooFieldTemplate {
    Q_OBJECT
public:
    Binary(QWidget* qtParent, const ArchElement& xmlField, const common::Value& fieldsDefinition, ViewConnector* rpc,
           bool isChatterWidget = false);
    bool imageMode() const { return xmlWidget == "image"; }
    QLineEdit* lineEdit() const;

    void setValue(const common::Value& newVal, const std::string& viewType = "form") override {
        setValue(newVal, "", viewType);
    }
    // `fileName`: the file's name, from the record field the arch's `filename` names (the
    // object form's own "filename" when empty). `viewType` is not used.
    void setValue(const common::Value& newVal, const std::string& fileName, const std::string& viewType);
    common::Value value() const override { return currentValue; }
    common::Value valueInterface() const override { return fieldStringInterface; }
    void eraseValue() override { setValue("", "", "form"); }
    void valueChanged() override;
    void setReadonly(bool val = false) override;
    void setInvisible(bool val = false) override;
    std::string toString() const override { return "<" + fieldName + "> : " + (fileName.empty() ? "None" : fileName); }

    void editField();
    void clearField();
    // The path written, or none (nothing to save, or the dialog cancelled).
    std::optional<QString> downloadFile();
    void openFile();

    QWidget* qtParent;
    std::string xmlWidget;
    std::string fileName;  // the name of the record field holding the file's name
    int imageWidth = 100, imageHeight = 100;
    common::Value currentValue = false;
    QPixmap pixmap;
    QPushButton *buttonEdit = nullptr, *buttonClear = nullptr, *buttonDownload = nullptr, *buttonOpen = nullptr;

private:
    // Builds the widgets of the mode (picture, or line and buttons) into the row; called once,
    // by the constructor.
    void getQtObject();
    void showFileName(const std::string& text);
    // The picture's place, empty: no picture, or one that cannot be read.
    void showNoImage();
};

}  // namespace tabulo::objects
