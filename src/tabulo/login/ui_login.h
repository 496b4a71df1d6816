#pragma once
// The form every login dialog is built from: a stacked widget of two pages (the server
// connection; the database, user, password and company under a status line) over a row of
// Back, Next, Login and Cancel. Other code reaches the widgets by their object names.
class QComboBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QWidget;

namespace tabulo::login {

class Ui_dialog_login {
public:
    QGridLayout* gridLayout = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* page = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* label_scheme = nullptr;
    QLineEdit* lineEdit_scheme = nullptr;
    QLabel* label_server = nullptr;
    QLineEdit* lineEdit_server = nullptr;
    QLabel* label_port = nullptr;
    QLineEdit* lineEdit_port = nullptr;
    QLabel* label_conn_type = nullptr;
    QComboBox* comboBox_conn_type = nullptr;
    QWidget* page_2 = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QLabel* label_status = nullptr;
    QLabel* label_database = nullptr;
    QComboBox* comboBox_database = nullptr;
    QLabel* label_username = nullptr;
    QLineEdit* lineEdit_username = nullptr;
    QLabel* label_password = nullptr;
    QLineEdit* lineEdit_password = nullptr;
    QLabel* label_company = nullptr;
    QComboBox* comboBox_company = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton_back = nullptr;
    QPushButton* pushButton_next = nullptr;
    QSpacerItem* spacerItem = nullptr;
    QPushButton* pushButton_ok = nullptr;
    QPushButton* pushButton_cancel = nullptr;

    // Builds the widgets on `dialog_login`, with the user page current.
    void setupUi(QDialog* dialog_login);
    // The window title and the texts, through Qt's translation (context "dialog_login").
    void retranslateUi(QDialog* dialog_login);
};

}  // namespace tabulo::login
