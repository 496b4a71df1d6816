// The Yes/No question, the named-button question, the table selection dialog, the input boxes
// and the log dialog.
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/pycompat.h"
#include "kestro_plm_core/odoo_interface/custom_widget.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"

namespace kestro_plm_core::odoo_interface {

QString valueDisplayText(const common::Value& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(common::pycompat::str(value));
}

bool askYesNo(QWidget* parent, const QString& message) {
    return tabulo::utils_odoo_conn::askQuestion(parent, QStringLiteral("Message"), message);
}

MultiButton::MultiButton(const std::vector<ButtonEntry>& buttonArray, const QString& title, QWidget* parent,
                         const QString& msg)
    : QDialog(parent) {
    setWindowTitle(title);
    resize(200, 200);
    auto* layout = new QVBoxLayout(this);
    const QString fontStyle = QString("font-size:%1px;").arg(FONT_SIZE);
    if (!msg.isEmpty()) {
        auto* label = new QLabel(msg, this);
        label->setStyleSheet(fontStyle);
        layout->addWidget(label);
    }
    auto* row = new QHBoxLayout();
    clickedButton.reset();
    for (const ButtonEntry& entry : buttonArray) {
        QString name, text, iconPath;
        if (entry.size() == 3) {
            name = entry[0];
            text = entry[1];
            iconPath = entry[2];
        } else if (entry.size() == 2) {
            name = entry[0];
            text = entry[1];
        }
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setStyleSheet(fontStyle);
        button->setMinimumHeight(BUTTON_MIN_HEIGHT);
        connect(button, &QPushButton::clicked, this, [this, button](bool) { customClick(button); });
        if (!iconPath.isEmpty()) {
            const QPixmap image(iconPath);
            if (!image.isNull()) button->setIcon(QIcon(image));
        }
        row->addWidget(button);
    }
    layout->addLayout(row);
}

void MultiButton::customClick(QObject* objBnt) {
    clickedButton = objBnt->objectName();
    accept();
}

SelDialogQtTable::SelDialogQtTable(const QString& dialogTitle, const QStringList& headers, const QStringList& rows,
                                   QWidget* parent, bool withReset)
    : QDialog(parent) {
    qTableWidget = new QTableWidget(0, 1, this);
    qTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    qTableWidget->setHorizontalHeaderLabels(headers);
    qTableWidget->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    qTableWidget->verticalHeader()->hide();
    qTableWidget->setShowGrid(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(qTableWidget, 0, 0);

    buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    reset = false;
    QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Cancel | QDialogButtonBox::Ok;
    if (withReset) buttons |= QDialogButtonBox::Reset;
    buttonBox->setStandardButtons(buttons);
    grid->addWidget(buttonBox, 1, 0);

    int counter = 0;
    for (const QString& text : rows) {
        qTableWidget->insertRow(counter);
        auto* item = new QTableWidgetItem(text);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        qTableWidget->setItem(counter, 0, item);
        ++counter;
    }
    setWindowTitle(dialogTitle);
    resize(700, 300);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (withReset)
        connect(buttonBox->button(QDialogButtonBox::Reset), &QPushButton::clicked, this, [this] { doReset(); });
}

void SelDialogQtTable::doReset() {
    reset = true;
    accept();
}

QStringList SelDialogQtTable::selectedItems() const {
    QStringList out;
    for (const QTableWidgetItem* item : qTableWidget->selectedItems()) out.append(item->text());
    return out;
}

namespace {
QDialogButtonBox* makeOkCancelBoxForInput(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}
}  // namespace

// The two multi-line dialogs take their parent, so that they open over the window that asked.
EditInputBox::EditInputBox(const QString& textvalue, const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    editText = new QTextEdit(this);
    editText->setText(textvalue);
    push = makeOkCancelBoxForInput(this);
    layout->addWidget(editText);
    layout->addWidget(push);
}

QString EditInputBox::value() const { return editText->toPlainText(); }

InputBox::InputBox(QWidget* parent, const QString& title, const common::Value& defaultValue) : QDialog(parent) {
    setWindowTitle(title);
    auto* layout = new QHBoxLayout(this);
    editText = new QLineEdit(this);
    editText->setText(valueDisplayText(defaultValue));
    // Wide enough for its text (up to 600 pixels, which a laptop screen holds), read from its
    // start: at the line edit's own width a default value was cut, its end shown first.
    tabulo::utils_odoo_conn::showTextWhole(editText, 600);
    push = makeOkCancelBoxForInput(this);
    layout->addWidget(editText);
    layout->addWidget(push);
}

QString InputBox::value() const { return editText->text(); }

LogDialog::LogDialog(const common::Value& textvalue, const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    editText = new QTextEdit(this);
    if (textvalue.is_array())
        for (const auto& element : textvalue) editText->append(valueDisplayText(element));
    else if (!textvalue.is_null())
        editText->append(valueDisplayText(textvalue));
    push = makeOkCancelBoxForInput(this);
    layout->addWidget(editText);
    layout->addWidget(push);
}

QString LogDialog::value() const { return editText->toPlainText(); }

}  // namespace kestro_plm_core::odoo_interface
