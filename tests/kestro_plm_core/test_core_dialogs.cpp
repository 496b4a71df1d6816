// The questions, the table selection dialog, the input boxes, the log dialog and the dialogs of
// option rows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include "core_dialogs_support.h"
#include "kestro_plm_core/odoo_interface/custom_widget.h"
#include "support.h"

namespace {

namespace oi = kestro_plm_core::odoo_interface;
using common::Value;
using core_dialogs_test::answerNextModal;

class CoreDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { core_dialogs_test::coreDialogsApp(); }
};

void pressEscape(QWidget* window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
}

TEST_F(CoreDialogs, AskYesNoIsTrueOnlyForYesAndDefaultsToNo) {
    struct Case {
        const char* how;
        bool expected;
    };
    for (const Case& c : {Case{"yes", true}, Case{"no", false}, Case{"escape", false}, Case{"enter", false}}) {
        QString title, text;
        bool defaultIsNo = false;
        bool plain = false;
        answerNextModal([&, how = std::string(c.how)](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
            plain = box->textFormat() == Qt::PlainText;
            if (how == "yes") box->button(QMessageBox::Yes)->click();
            if (how == "no") box->button(QMessageBox::No)->click();
            if (how == "escape") pressEscape(box);
            if (how == "enter") box->defaultButton()->click();
        });
        EXPECT_EQ(oi::askYesNo(), c.expected) << c.how;
        EXPECT_EQ(title, "Message");
        EXPECT_EQ(text, "No Message") << "the text when none is given";
        EXPECT_TRUE(defaultIsNo);
        EXPECT_TRUE(plain) << "a question's text (file names, the server's words) is never read as markup";
    }
}

TEST_F(CoreDialogs, MultiButtonAnswersTheNameOfThePressedButton) {
    const std::vector<oi::ButtonEntry> entries = {{"CAD_INFO", "Take CAD data", "/no/such/icon.png"},
                                                  {"ERP_INFO", "Take ERP data"},
                                                  {"lonely"},
                                                  {"a", "b", "", "d"},
                                                  {"CANCEL", "Cancel", ""}};
    oi::MultiButton dialog(entries, "Product already in the ERP", nullptr, "The product exists");
    EXPECT_EQ(dialog.windowTitle(), "Product already in the ERP");
    const auto buttons = dialog.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(buttons[0]->objectName(), "CAD_INFO");
    EXPECT_EQ(buttons[0]->text(), "Take CAD data");
    EXPECT_TRUE(buttons[0]->icon().isNull()) << "an icon path without an image gives no icon";
    EXPECT_EQ(buttons[1]->objectName(), "ERP_INFO");
    EXPECT_EQ(buttons[2]->objectName(), "");
    EXPECT_EQ(buttons[2]->text(), "") << "an entry of one text has no name and no label";
    EXPECT_EQ(buttons[3]->objectName(), "") << "so has one of four";
    EXPECT_GE(buttons[0]->minimumHeight(), 40);
    EXPECT_FALSE(buttons[0]->isDefault());
    EXPECT_EQ(dialog.findChildren<QLabel*>().size(), 1);
    EXPECT_FALSE(dialog.clickedButton.has_value());

    answerNextModal([&](QWidget*) { buttons[1]->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.clickedButton, QString("ERP_INFO"));

    oi::MultiButton unnamed(entries);
    unnamed.findChildren<QPushButton*>()[2]->click();
    ASSERT_TRUE(unnamed.clickedButton.has_value()) << "the empty name differs from no answer";
    EXPECT_EQ(*unnamed.clickedButton, "");
}

TEST_F(CoreDialogs, MultiButtonClosedWithoutAButtonAnswersNothing) {
    oi::MultiButton dialog({}, "Empty", nullptr, "");
    EXPECT_TRUE(dialog.findChildren<QLabel*>().isEmpty()) << "no message, no label";
    EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty());
    answerNextModal([](QWidget* modal) { pressEscape(modal); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.clickedButton.has_value());
}

TEST_F(CoreDialogs, TableSelectionHandsBackTheSelectedTextsAndTellsResetFromOk) {
    oi::SelDialogQtTable dialog("Pick", {"Files", "Ignored"}, {"a.ipt", "b.iam", "a.ipt"}, nullptr, true);
    QTableWidget* table = dialog.qTableWidget;
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 1);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Files");
    EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(table->item(0, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(dialog.windowTitle(), "Pick");
    EXPECT_TRUE(dialog.selectedItems().isEmpty());

    table->selectRow(0);
    table->selectionModel()->select(table->model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    answerNextModal([&](QWidget*) { dialog.buttonBox->button(QDialogButtonBox::Reset)->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.reset);
    EXPECT_EQ(dialog.selectedItems(), QStringList({"a.ipt", "a.ipt"})) << "equal texts come back twice";

    oi::SelDialogQtTable plain("Pick", {}, {"x"});
    EXPECT_EQ(plain.buttonBox->button(QDialogButtonBox::Reset), nullptr);
    EXPECT_EQ(plain.qTableWidget->model()->headerData(0, Qt::Horizontal).toString(), "1");
    answerNextModal([&](QWidget*) { plain.buttonBox->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_EQ(plain.exec(), QDialog::Accepted);
    EXPECT_FALSE(plain.reset);
    EXPECT_TRUE(plain.selectedItems().isEmpty());
}

TEST_F(CoreDialogs, InputBoxesAndTheLogDialogHandBackTheirText) {
    oi::EditInputBox edit("<b>bold</b> text", "Edit");
    EXPECT_EQ(edit.value(), "bold text") << "rich text comes back as plain text";
    edit.editText->setPlainText("changed");
    answerNextModal([&](QWidget*) { edit.push->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(edit.exec(), QDialog::Rejected);
    EXPECT_EQ(edit.value(), "changed") << "Cancel does not clear the text";

    oi::InputBox line(nullptr, "Number", 42);
    EXPECT_EQ(line.value(), "42");
    EXPECT_EQ(line.windowTitle(), "Number");
    EXPECT_EQ(oi::InputBox(nullptr, "x", 2.5).value(), "2.5");

    // The text the box opens with reads whole, from its first letter.
    oi::InputBox note(nullptr, "Revision note", "Bend radius changed after the review of the drawing");
    note.show();
    QApplication::processEvents();
    EXPECT_EQ(note.editText->cursorPosition(), 0);
    EXPECT_GT(note.editText->width(), note.editText->fontMetrics().horizontalAdvance(note.editText->text()));

    oi::LogDialog log(Value::array({"first line", 3, true, nullptr}));
    EXPECT_EQ(log.value(), "first line\n3\nTrue\nNone");
    EXPECT_EQ(log.windowTitle(), "LogDialog");
    EXPECT_EQ(oi::LogDialog(Value::array()).value(), "");
    answerNextModal([&](QWidget*) { log.push->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_EQ(log.exec(), QDialog::Accepted);
}

// ---- option rows ----

oi::RowDefinition rowOf(oi::RowWidgetType type, Value values = nullptr, Value setDefault = nullptr) {
    oi::RowDefinition definition;
    definition.label = "Label";
    definition.widgetType = type;
    definition.values = std::move(values);
    definition.setDefault = std::move(setDefault);
    return definition;
}

// A row inside a widget of its own, as a dialog would hold it.
struct PlacedRow {
    explicit PlacedRow(const oi::RowDefinition& definition, const std::string& editor = "")
        : row(new oi::rowMultipleSel("key", definition, editor)) {
        holder.setLayout(row);
    }
    QWidget holder;
    oi::rowMultipleSel* row;
    Value value() const { return row->value()["key"]; }
};

TEST_F(CoreDialogs, RowsGiveTheirEditorsValuesAndCountAsChangedFromTheFirstSignal) {
    PlacedRow line(rowOf(oi::RowWidgetType::LineEdit, Value::array({"initial"})));
    EXPECT_TRUE(line.value().is_null()) << "an untouched line edit gives no value";
    Q_EMIT static_cast<QLineEdit*>(line.row->valueObj)->editingFinished();
    EXPECT_EQ(line.value(), "initial");
    EXPECT_TRUE(line.row->changed);

    PlacedRow high(rowOf(oi::RowWidgetType::SpinBox, Value::array({40000})));
    EXPECT_EQ(high.value(), 30000);
    EXPECT_EQ(PlacedRow(rowOf(oi::RowWidgetType::SpinBox, Value::array({-5}))).value(), 0);
    EXPECT_EQ(PlacedRow(rowOf(oi::RowWidgetType::SpinBox, Value::array({"12"}))).value(), 12);
    EXPECT_FALSE(high.row->changed) << "setting the initial value does not count";
    auto* spin = static_cast<QSpinBox*>(high.row->valueObj);
    spin->setValue(7);
    spin->setValue(30000);
    EXPECT_TRUE(high.row->changed) << "set back to its first value, still changed";

    EXPECT_EQ(PlacedRow(rowOf(oi::RowWidgetType::CheckBox, Value::array({2}))).value(), true);
    EXPECT_EQ(PlacedRow(rowOf(oi::RowWidgetType::CheckBox, Value::array({1}))).value(), false);

    const Value comboValues = {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Alpha"}};
    PlacedRow combo(rowOf(oi::RowWidgetType::ComboBox, comboValues, "b"));
    auto* box = static_cast<QComboBox*>(combo.row->valueObj);
    EXPECT_EQ(box->currentText(), "Beta");
    EXPECT_EQ(combo.value(), "b");
    box->setCurrentIndex(0);
    EXPECT_EQ(combo.value(), "c") << "of two keys with one display text the later wins";
    box->setEditText("typed");
    EXPECT_EQ(combo.value(), "");
    EXPECT_EQ(PlacedRow(rowOf(oi::RowWidgetType::ComboBox, comboValues, "zz")).value(), "c")
        << "no matching default: the first item";

    PlacedRow none(rowOf(oi::RowWidgetType::GroupBox, nullptr, {{"One", false}, {"Two", false}}));
    EXPECT_TRUE(none.value().is_null());
    none.row->valueObj->findChildren<QRadioButton*>()[1]->click();
    EXPECT_EQ(none.value(), "Two");
    EXPECT_TRUE(none.row->changed);
    EXPECT_EQ(PlacedRow(rowOf(oi::RowWidgetType::GroupBox, nullptr, {{"One", true}, {"Two", true}})).value(), "Two")
        << "radio buttons exclude each other: the last checked stays";
}

TEST_F(CoreDialogs, PushButtonAndUnknownRowsGiveNoValueAndEveryRowHasItsHelpLink) {
    std::vector<bool> calls;
    oi::RowDefinition push = rowOf(oi::RowWidgetType::PushButton);
    push.label = "Run";
    push.callBack = [&](bool checked) { calls.push_back(checked); };
    PlacedRow button(push);
    auto* pushButton = qobject_cast<QPushButton*>(button.row->valueObj);
    ASSERT_NE(pushButton, nullptr);
    EXPECT_EQ(pushButton->text(), "Run");
    pushButton->click();
    EXPECT_EQ(calls, std::vector<bool>({false}));
    EXPECT_FALSE(button.row->changed);
    EXPECT_TRUE(button.value().is_null());

    PlacedRow other(rowOf(oi::RowWidgetType::Other));
    EXPECT_EQ(other.row->valueObj, nullptr);
    EXPECT_TRUE(other.value().is_null());
    EXPECT_EQ(other.row->helpLink->text(), "<a href=\"\">?</a>");
    EXPECT_EQ(other.row->count(), 3) << "label, gap and help link";
}

TEST_F(CoreDialogs, AnEditorIsDisabledWhereTheIntegrationInUseIsNotAllowed) {
    struct Case {
        std::vector<std::string> allowed;
        std::string editor;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {{"INVENTOR"}, "inventor", true}, {{"INVENTOR"}, "solidworks", false}, {{"INVENTOR"}, "", true},
        {{"inventor"}, "inventor", false}, {{}, "solidworks", true}};
    for (const Case& c : cases) {
        oi::RowDefinition definition = rowOf(oi::RowWidgetType::LineEdit);
        definition.allowedIntegrations = c.allowed;
        PlacedRow row(definition, c.editor);
        EXPECT_EQ(row.row->valueObj->isEnabled(), c.enabled) << c.editor;
        EXPECT_TRUE(row.row->label->isEnabled());
    }
}

TEST_F(CoreDialogs, RowsMissingWhatTheirEditorNeedsCannotBeBuilt) {
    std::vector<oi::RowDefinition> broken;
    broken.push_back(rowOf(oi::RowWidgetType::CheckBox));
    broken.push_back(rowOf(oi::RowWidgetType::ComboBox, {{"a", "A"}}));
    broken.push_back(rowOf(oi::RowWidgetType::GroupBox));
    broken.push_back(rowOf(oi::RowWidgetType::PushButton));
    broken.push_back(rowOf(oi::RowWidgetType::SpinBox, Value::array({"many"})));
    oi::RowDefinition noLabel = rowOf(oi::RowWidgetType::LineEdit);
    noLabel.label.reset();
    broken.push_back(noLabel);
    oi::RowDefinition noType = rowOf(oi::RowWidgetType::LineEdit);
    noType.widgetType.reset();
    broken.push_back(noType);
    for (size_t i = 0; i < broken.size(); ++i) {
        QWidget holder;
        EXPECT_THROW(oi::rowMultipleSel("k", broken[i]), std::invalid_argument) << i;
    }
    EXPECT_THROW(oi::DialogMultipleSel({{"k", broken[0]}}), std::invalid_argument);
}

TEST_F(CoreDialogs, DialogsListAllOrOnlyChangedValuesInRowOrder) {
    kestro_plm_core::testing::LogCapture log;
    oi::RowDefinition text = rowOf(oi::RowWidgetType::LineEdit, Value::array({"t"}));
    oi::RowDefinition count = rowOf(oi::RowWidgetType::SpinBox, Value::array({3}));
    count.tab = "numbers";
    oi::RowDefinition flag = rowOf(oi::RowWidgetType::CheckBox, Value::array({0}));
    flag.tab = "nowhere";
    flag.allowedIntegrations = {"SOLIDEDGE"};
    const oi::RowDefinitions rows = {{"text", text}, {"count", count}, {"flag", flag}};

    oi::DialogMultipleSel flat(rows, "Options", "/no/such/picture.png", "Describe");
    EXPECT_EQ(flat.labelPix->text(), "Options") << "without a picture the label keeps the title";
    EXPECT_EQ(flat.labelPix->frameShape(), QFrame::Panel) << "the picture's sunken frame, with or without the picture";
    EXPECT_EQ(flat.labelPix->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(flat.labelPix->styleSheet().isEmpty());
    EXPECT_EQ(log.matching("Image path '/no/such/picture.png' for options dialog has not found.").size(), 1u);
    EXPECT_EQ(flat.allValues(), Value::parse(R"([{"text": null}, {"count": 3}, {"flag": false}])"));
    EXPECT_TRUE(flat.instances[2]->valueObj->isEnabled()) << "the flat dialog disables nothing";
    static_cast<QCheckBox*>(flat.instances[2]->valueObj)->setChecked(true);
    EXPECT_EQ(flat.changedValues(), Value::parse(R"([{"flag": true}])"));
    answerNextModal([&](QWidget*) { flat.push->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(flat.exec(), QDialog::Rejected);
    EXPECT_EQ(flat.allValues()[2], Value::parse(R"({"flag": true})")) << "values can be read after a rejection";

    oi::DialogMultipleSelTab tabbed({{"numbers", "Numbers"}, {"other", "Other"}}, rows, "Options", "", "", 700, 700,
                                    "inventor");
    ASSERT_NE(tabbed.tab(), nullptr);
    EXPECT_EQ(tabbed.tab()->count(), 2);
    EXPECT_EQ(tabbed.tab()->tabText(0), "Numbers");
    EXPECT_TRUE(tabbed.tabs().at("numbers")->isAncestorOf(tabbed.instances[1]->valueObj));
    EXPECT_FALSE(tabbed.tab()->isAncestorOf(tabbed.instances[2]->valueObj)) << "an unknown tab: below the tabs";
    EXPECT_FALSE(tabbed.instances[2]->valueObj->isEnabled());

    oi::DialogMultipleSelTab untabbed({}, rows);
    EXPECT_EQ(untabbed.tab(), nullptr);
    EXPECT_TRUE(untabbed.tabs().empty());
}

}  // namespace
