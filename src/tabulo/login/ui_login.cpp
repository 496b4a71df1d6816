#include "tabulo/login/ui_login.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>

namespace tabulo::login {

namespace {

template <class W>
W* uiLoginNamed(QWidget* parent, const char* objectName) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

}  // namespace

void Ui_dialog_login::setupUi(QDialog* dialog_login) {
    if (dialog_login->objectName().isEmpty()) dialog_login->setObjectName(QStringLiteral("dialog_login"));
    dialog_login->resize(424, 190);
    gridLayout = new QGridLayout(dialog_login);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    stackedWidget = uiLoginNamed<QStackedWidget>(dialog_login, "stackedWidget");

    page = uiLoginNamed<QWidget>(nullptr, "page");
    gridLayout_2 = new QGridLayout(page);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    label_scheme = uiLoginNamed<QLabel>(page, "label_scheme");
    gridLayout_2->addWidget(label_scheme, 0, 0, 1, 1);
    lineEdit_scheme = uiLoginNamed<QLineEdit>(page, "lineEdit_scheme");
    gridLayout_2->addWidget(lineEdit_scheme, 0, 1, 1, 1);
    label_server = uiLoginNamed<QLabel>(page, "label_server");
    gridLayout_2->addWidget(label_server, 1, 0, 1, 1);
    lineEdit_server = uiLoginNamed<QLineEdit>(page, "lineEdit_server");
    gridLayout_2->addWidget(lineEdit_server, 1, 1, 1, 1);
    label_port = uiLoginNamed<QLabel>(page, "label_port");
    gridLayout_2->addWidget(label_port, 2, 0, 1, 1);
    lineEdit_port = uiLoginNamed<QLineEdit>(page, "lineEdit_port");
    gridLayout_2->addWidget(lineEdit_port, 2, 1, 1, 1);
    label_conn_type = uiLoginNamed<QLabel>(page, "label_conn_type");
    gridLayout_2->addWidget(label_conn_type, 3, 0, 1, 1);
    comboBox_conn_type = uiLoginNamed<QComboBox>(page, "comboBox_conn_type");
    gridLayout_2->addWidget(comboBox_conn_type, 3, 1, 1, 1);
    stackedWidget->addWidget(page);

    page_2 = uiLoginNamed<QWidget>(nullptr, "page_2");
    gridLayout_3 = new QGridLayout(page_2);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setHorizontalSpacing(9);
    label_status = uiLoginNamed<QLabel>(page_2, "label_status");
    QFont bold;
    bold.setBold(true);
    label_status->setFont(bold);
    label_status->setTextFormat(Qt::PlainText);  // the server's words, never markup
    label_status->setText(QString());
    gridLayout_3->addWidget(label_status, 0, 1, 1, 1);
    label_database = uiLoginNamed<QLabel>(page_2, "label_database");
    gridLayout_3->addWidget(label_database, 1, 0, 1, 1);
    comboBox_database = uiLoginNamed<QComboBox>(page_2, "comboBox_database");
    comboBox_database->setMaxVisibleItems(10);
    gridLayout_3->addWidget(comboBox_database, 1, 1, 1, 1);
    label_username = uiLoginNamed<QLabel>(page_2, "label_username");
    gridLayout_3->addWidget(label_username, 2, 0, 1, 1);
    lineEdit_username = uiLoginNamed<QLineEdit>(page_2, "lineEdit_username");
    gridLayout_3->addWidget(lineEdit_username, 2, 1, 1, 1);
    label_password = uiLoginNamed<QLabel>(page_2, "label_password");
    gridLayout_3->addWidget(label_password, 3, 0, 1, 1);
    lineEdit_password = uiLoginNamed<QLineEdit>(page_2, "lineEdit_password");
    gridLayout_3->addWidget(lineEdit_password, 3, 1, 1, 1);
    label_company = uiLoginNamed<QLabel>(page_2, "label_company");
    gridLayout_3->addWidget(label_company, 4, 0, 1, 1);
    comboBox_company = uiLoginNamed<QComboBox>(page_2, "comboBox_company");
    comboBox_company->setMaxVisibleItems(10);
    gridLayout_3->addWidget(comboBox_company, 4, 1, 1, 1);
    stackedWidget->addWidget(page_2);
    gridLayout->addWidget(stackedWidget, 0, 0, 1, 1);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pushButton_back = uiLoginNamed<QPushButton>(dialog_login, "pushButton_back");
    horizontalLayout->addWidget(pushButton_back);
    pushButton_next = uiLoginNamed<QPushButton>(dialog_login, "pushButton_next");
    horizontalLayout->addWidget(pushButton_next);
    spacerItem = new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(spacerItem);
    pushButton_ok = uiLoginNamed<QPushButton>(dialog_login, "pushButton_ok");
    horizontalLayout->addWidget(pushButton_ok);
    pushButton_cancel = uiLoginNamed<QPushButton>(dialog_login, "pushButton_cancel");
    horizontalLayout->addWidget(pushButton_cancel);
    gridLayout->addLayout(horizontalLayout, 1, 0, 1, 1);

    retranslateUi(dialog_login);
    stackedWidget->setCurrentIndex(1);
    QMetaObject::connectSlotsByName(dialog_login);

    QWidget::setTabOrder(lineEdit_scheme, lineEdit_server);
    QWidget::setTabOrder(lineEdit_server, lineEdit_port);
    QWidget::setTabOrder(lineEdit_port, comboBox_conn_type);
    QWidget::setTabOrder(comboBox_conn_type, pushButton_next);
    QWidget::setTabOrder(pushButton_next, comboBox_database);
    QWidget::setTabOrder(comboBox_database, lineEdit_username);
    QWidget::setTabOrder(lineEdit_username, lineEdit_password);
    QWidget::setTabOrder(lineEdit_password, comboBox_company);
    QWidget::setTabOrder(comboBox_company, pushButton_ok);
    QWidget::setTabOrder(pushButton_ok, pushButton_cancel);
    QWidget::setTabOrder(pushButton_cancel, pushButton_back);
}

void Ui_dialog_login::retranslateUi(QDialog* dialog_login) {
    auto tr = [](const char* text) { return QCoreApplication::translate("dialog_login", text, nullptr); };
    dialog_login->setWindowTitle(tr("Dialog"));
    label_scheme->setText(tr("Scheme"));
    lineEdit_scheme->setText(tr("http"));
    lineEdit_scheme->setPlaceholderText(tr("http"));
    label_server->setText(tr("Server IP"));
    label_port->setText(tr("Port"));
    label_conn_type->setText(tr("Connection Type"));
    label_database->setText(tr("Database"));
    label_username->setText(tr("Username"));
    label_password->setText(tr("Password"));
    label_company->setText(tr("Company"));
    pushButton_back->setText(tr("Back"));
    pushButton_next->setText(tr("Next"));
    pushButton_ok->setText(tr("Login"));
    pushButton_cancel->setText(tr("Cancel"));
}

}  // namespace tabulo::login
