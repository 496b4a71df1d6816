#pragma once
// The fixed layout of the check-in analysis dialog: a tab widget of three tables (documents to
// decide about, documents to check in, documents only worth knowing about) above an OK/Cancel
// button box. It holds no logic; the dialog that derives from it fills the tables.
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace kestro_plm_core::odoo_interface::gui_elements {

class Ui_dialog_check_in {
public:
    // Builds the whole form on the dialog; once per dialog, before the members are touched.
    void setupUi(QDialog* dialog_check_in);
    // Sets every text of the form (translation context "dialog_check_in").
    void retranslateUi(QDialog* dialog_check_in);

    // Owned by the host dialog through Qt's parent-child relation.
    QVBoxLayout* verticalLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab_problems = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QTableWidget* tableWidget_ask = nullptr;
    QWidget* tab_checkin = nullptr;
    QGridLayout* gridLayout = nullptr;
    QTableWidget* tableWidget_check_in = nullptr;
    QWidget* tab_info = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    QTableWidget* tableWidget_info = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};

}  // namespace kestro_plm_core::odoo_interface::gui_elements
