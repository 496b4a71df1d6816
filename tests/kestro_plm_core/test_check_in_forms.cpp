// The check-in analysis form and the list of documents to save before a check-in, offscreen:
// the generated layout, the three tabs filled from a plan, the answer read back from the rows'
// own widgets (sorting included), OK allowed only when there is something to decide or to
// check in, and the window geometry kept on OK only.
#include <gtest/gtest.h>
#include <QApplication>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <atomic>

#include "core_dialogs_support.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/gui_elements/check_in.h"
#include "kestro_plm_core/odoo_interface/gui_elements/check_in_save.h"
#include "support.h"

namespace kestro_plm_core::testing {
namespace {

namespace ge = odoo_interface::gui_elements;
namespace choice = vuvidevur::core::CheckInChoice;
using check_in_rules::CheckInPlan;
using check_in_rules::Row;

// A row of the plan for a file of the work space "/pws", offering `options` (choice, label).
Row planRow(const std::string& file, const std::vector<std::pair<std::string, std::string>>& options = {},
            const std::string& message = "") {
    // Raised before use, so the first item gets key 1 and no two rows made in this program share
    // an ERP reference.
    static int checkInKey = 0;
    vuvidevur::core::CheckInItem item{vuvidevur::core::ErpRef("fake", "document", ++checkInKey)};
    item.file_name = file;
    // Without a message the row still gets a recognisable one: "pin.fprt" gives "pin.fprt
    // message".
    item.message = message.empty() ? file + " message" : message;
    // Options are keyed by choice, so a choice given twice keeps its last label, while two choices
    // may share one label.
    for (const auto& [value, label] : options) item.options.insert_or_assign(value, label);
    // The work space root is joined with the file name later: the thumbnail of "top.fasm" reads
    // "/pws/top.fasm".
    return std::make_shared<check_in_rules::CheckInRow>(item, "/pws");
}

// The list is built at the first call and lives until the program ends, so the reference stays
// valid for every caller.
const std::vector<std::pair<std::string, std::string>>& erpChoices() {
    static const std::vector<std::pair<std::string, std::string>> choices{
        {choice::SAVE_AND_CHECK_IN, "Save and check-in"},
        {choice::KEEP, "Keep check-out"},
        {choice::DISCARD, "Discard and check-in"}};
    return choices;
}

// Reduces rows to their file names in the order given, so the comparisons below check the order of
// an answer too.
std::vector<std::string> rowNames(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row->file_name());
    return out;
}

// Gives each test an application, settings without a kept window size and a thumbnail extractor
// that counts its calls and then fails. The helpers reach the widgets inside the table cells by
// their fixed columns.
class CheckInForm : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is made.
    static void SetUpTestSuite() { core_dialogs_test::coreDialogsApp(); }
    void SetUp() override {
        // The geometry is kept in settings that outlive a form. Left in place, a size stored by
        // one test's OK would break another test's check of the first size.
        cad::GLOBAL_CONFIGURATION().qsettings()->remove(ge::CHECK_IN_GEOMETRY);
        // Building a form must extract nothing; a shown thumbnail asks this.
        ge::setTumbnailExtractor([this](const std::string&, const std::string&) {
            // Counted before the throw, so a failed extraction is counted as well.
            ++extractions;
            throw std::runtime_error("no preview in this test");
        });
    }
    // The extractor holds a pointer to this fixture and must be gone before the fixture is
    // destroyed.
    void TearDown() override { ge::setTumbnailExtractor({}); }

    static QPushButton* ok(ge::CheckIn_All& form) { return form.buttonBox->button(QDialogButtonBox::Ok); }
    // The row is the one shown now, so after a sort the same number can give another file's
    // widget. The result is null when the cell holds no widget of this type.
    static ge::CheckInRowCombo* combo(ge::CheckIn_All& form, int row) {
        return dynamic_cast<ge::CheckInRowCombo*>(form.tableWidget_ask->cellWidget(row, 3));
    }
    static ge::CheckInRowBox* box(ge::CheckIn_All& form, int row) {
        return dynamic_cast<ge::CheckInRowBox*>(form.tableWidget_check_in->cellWidget(row, 0));
    }

    // Atomic, so the count stays right even if an extraction runs on another thread.
    std::atomic<int> extractions{0};
};

TEST_F(CheckInForm, GeneratedLayoutHasItsNamesHeadersAndSettings) {
    // A plain dialog is enough as host, so this checks the generated layout by itself, without the
    // form's own code.
    QDialog host;
    ge::Ui_dialog_check_in ui;
    ui.setupUi(&host);
    EXPECT_EQ(host.objectName(), "dialog_check_in");
    EXPECT_EQ(host.windowTitle(), "Check-In");
    EXPECT_EQ(host.size(), QSize(1266, 633));
    EXPECT_FALSE(host.isModal());
    EXPECT_EQ(ui.tabWidget->currentIndex(), 0);
    ASSERT_EQ(ui.tabWidget->count(), 3);
    EXPECT_EQ(ui.tabWidget->tabText(0), "Problems to setup");
    EXPECT_EQ(ui.tabWidget->tabText(1), "To Check In");
    EXPECT_EQ(ui.tabWidget->tabText(2), "Info Message");
    auto headers = [](QTableWidget* table) {
        QStringList out;
        for (int column = 0; column < table->columnCount(); ++column)
            out << table->horizontalHeaderItem(column)->text();
        return out;
    };
    EXPECT_EQ(headers(ui.tableWidget_ask), (QStringList{"Image", "Name", "Message", "Action", ""}));
    EXPECT_FALSE(ui.tableWidget_ask->isColumnHidden(4)) << "the untitled fifth column takes the width left";
    EXPECT_EQ(headers(ui.tableWidget_check_in), (QStringList{"Flag", "Image", "Name", "Message"}));
    EXPECT_EQ(headers(ui.tableWidget_info), (QStringList{"Image", "Name", "Message"}));
    for (QTableWidget* table : {ui.tableWidget_ask, ui.tableWidget_check_in, ui.tableWidget_info}) {
        EXPECT_EQ(table->rowCount(), 0);
        EXPECT_TRUE(table->isSortingEnabled());
        EXPECT_TRUE(table->alternatingRowColors());
        EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    }
    EXPECT_EQ(ui.tableWidget_info->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The other two tables keep their edit triggers, which is why a later test types into a cell
    // and checks that the answer ignores it.
    EXPECT_NE(ui.tableWidget_ask->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(ui.tableWidget_check_in->horizontalHeader()->minimumSectionSize(), 37);
    EXPECT_EQ(ui.tableWidget_check_in->verticalHeader()->minimumSectionSize(), 20);
    // Finding the table by its object name shows both that the name is set and that the table sits
    // somewhere below the host.
    EXPECT_EQ(host.findChild<QTableWidget*>("tableWidget_check_in"), ui.tableWidget_check_in);

    QDialog named;
    // Named before setupUi runs: the layout gives its own name only to a host that has none.
    named.setObjectName("mine");
    ge::Ui_dialog_check_in other;
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), "mine") << "a host's own name is kept";
    // OK and Cancel end the host.
    other.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(named.result(), QDialog::Accepted);
    // The same dialog is ended a second time; result() tells the last ending.
    other.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(named.result(), QDialog::Rejected);
}

TEST_F(CheckInForm, ThreeTabsFilledInPlanOrderWithTheirWidgets) {
    CheckInPlan plan;
    // Neither this list nor the next is in alphabetical order, so a table that sorted itself while
    // being filled would show up in the row checks.
    plan["to_ask"] = {planRow("top.fasm", erpChoices(), "top changed"), planRow("arm.fprt", erpChoices())};
    plan["to_check_in"] = {planRow("pin.fprt"), planRow("base.fprt"), planRow("axle.fprt")};
    plan["info"] = {planRow("bolt.fprt", {}, "released")};
    ge::CheckIn_All form(plan);

    EXPECT_EQ(form.windowTitle(), ge::CHECK_IN_TITLE);
    EXPECT_EQ(form.tabWidget->currentIndex(), 0);
    EXPECT_TRUE(ok(form)->isEnabled());
    ASSERT_EQ(form.tableWidget_ask->rowCount(), 2);
    EXPECT_EQ(form.tableWidget_ask->item(0, 1)->text(), "top.fasm");
    EXPECT_EQ(form.tableWidget_ask->item(0, 2)->text(), "top changed");
    EXPECT_EQ(form.tableWidget_ask->item(1, 1)->text(), "arm.fprt");
    // Checked first because the lines below dereference the combo.
    ASSERT_NE(combo(form, 0), nullptr);
    EXPECT_EQ(combo(form, 0)->count(), 3);
    EXPECT_EQ(combo(form, 0)->currentText(), "Save and check-in");
    EXPECT_GE(form.tableWidget_ask->columnWidth(3), combo(form, 0)->sizeHint().width())
        << "the decision column shows its choice whole";
    EXPECT_EQ(form.tableWidget_ask->item(0, 4), nullptr) << "the fifth column stays empty";
    auto* thumbnail = dynamic_cast<ge::ImgWidgetTumbnail*>(form.tableWidget_ask->cellWidget(0, 0));
    ASSERT_NE(thumbnail, nullptr);
    // The thumbnail knows its full path from the start but shows only "..." until a picture is
    // asked for.
    EXPECT_EQ(thumbnail->_image_from, "/pws/top.fasm");
    EXPECT_EQ(thumbnail->text(), "...");

    ASSERT_EQ(form.tableWidget_check_in->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        ASSERT_NE(box(form, row), nullptr);
        // Boxes start ticked, so an OK without any change checks in every row of this tab.
        EXPECT_TRUE(box(form, row)->isChecked());
        EXPECT_NE(dynamic_cast<ge::ImgWidgetTumbnail*>(form.tableWidget_check_in->cellWidget(row, 1)), nullptr);
    }
    EXPECT_EQ(form.tableWidget_check_in->item(0, 2)->text(), "pin.fprt");
    EXPECT_EQ(form.tableWidget_check_in->item(2, 2)->text(), "axle.fprt") << "plan order until the user sorts";
    ASSERT_EQ(form.tableWidget_info->rowCount(), 1);
    EXPECT_EQ(form.tableWidget_info->item(0, 1)->text(), "bolt.fprt");
    EXPECT_EQ(form.tableWidget_info->item(0, 2)->text(), "released");
    for (int tab = 0; tab < 3; ++tab) {
        EXPECT_TRUE(form.tabWidget->isTabEnabled(tab));
        EXPECT_FALSE(form.tabWidget->tabIcon(tab).isNull());
    }
    EXPECT_EQ(extractions, 0) << "building the form extracts no picture";
    // The three lists exist, empty, before any button is pressed, so a caller can read them after
    // a cancel too. Kept rows and info rows have no list of their own.
    EXPECT_EQ(form.out.keys(), (std::vector<std::string>{"to_check_in", "save_and_check_in", "discard"}));
    for (const char* list : {"to_check_in", "save_and_check_in", "discard"}) EXPECT_TRUE(form.out[list].empty());
}

TEST_F(CheckInForm, ALongMessageWrapsAndTheDecisionStaysInView) {
    // A message as the ERP writes them, about 110 characters, at the form's first size.
    const std::string message =
        "Document 'bracket-assembly-left-hand.fprt' is in checkout by you but is not updated. Select the option to do.";
    CheckInPlan plan;
    plan["to_ask"] = {planRow("bracket-assembly-left-hand.fprt", erpChoices(), message)};
    plan["to_check_in"] = {planRow("pin.fprt", {}, message)};
    ge::CheckIn_All form(plan);
    // Column positions and widths mean something only once the form is laid out, so it is shown
    // and its pending events are run first.
    form.show();
    QApplication::processEvents();
    // The columns differ between the tables: message 2 and decision 3 when asking, message 3 and
    // the tick box in column 0 when checking in.
    struct Case {
        QTableWidget* table;
        int message;
        int decision;
    };
    for (const Case& c : {Case{form.tableWidget_ask, 2, 3}, Case{form.tableWidget_check_in, 3, 0}}) {
        // A page behind another tab is not laid out at its real size, so the table's page is
        // brought to the front before measuring.
        form.tabWidget->setCurrentWidget(c.table->parentWidget());
        QApplication::processEvents();
        // The left edge plus the width gives the right edge within the viewport; beyond the
        // viewport's width the user would have to scroll to reach the decision.
        const int right = c.table->columnViewportPosition(c.decision) + c.table->columnWidth(c.decision);
        EXPECT_LE(right, c.table->viewport()->width()) << "the decision column is inside the table";
        EXPECT_LE(c.table->columnViewportPosition(c.message) + c.table->columnWidth(c.message),
                  c.table->viewport()->width());
        // The tooltip carries the whole message. This text has no markup characters, so it comes
        // back unchanged.
        EXPECT_EQ(c.table->item(0, c.message)->toolTip().toStdString(), message);
    }
}

// The ERP's message is its words: its tooltip shows them as their characters, never as markup.
TEST_F(CheckInForm, AMessageIsShownAsItsCharacters) {
    // Qt treats tooltip text that looks like markup as rich text, so unescaped this message would
    // appear large and red and without its tags.
    const std::string message = "<font size=7 color=red>Call 555-0100</font>";
    CheckInPlan plan;
    plan["to_check_in"] = {planRow("pin.fprt", {}, message)};
    ge::CheckIn_All form(plan);
    const QTableWidgetItem* item = form.tableWidget_check_in->item(0, 3);
    // The cell draws plain text, so here the message must stay unescaped; escaping it would show
    // "&lt;" to the user.
    EXPECT_EQ(item->text().toStdString(), message);
    EXPECT_TRUE(item->toolTip().contains("&lt;font size=7 color=red&gt;Call 555-0100")) << item->toolTip().toStdString();
}

TEST_F(CheckInForm, OkReadsTickedBoxesAndChosenLabelsIntoTheAnswer) {
    CheckInPlan plan;
    // Both choices carry the same label, so the text read back cannot tell them apart and the
    // order of the options has to decide.
    const auto dup = std::vector<std::pair<std::string, std::string>>{{choice::DISCARD, "Same"},
                                                                     {choice::SAVE_AND_CHECK_IN, "Same"}};
    // Row 0 is left at its preselected choice, rows 1 and 2 are changed below, row 3 has two equal
    // labels and row 4 has no choice at all.
    plan["to_ask"] = {planRow("save.fasm", erpChoices()), planRow("keep.fprt", erpChoices()),
                      planRow("discard.fprt", erpChoices()), planRow("twice.fprt", dup), planRow("none.fprt")};
    plan["to_check_in"] = {planRow("a.fprt"), planRow("b.fprt"), planRow("c.fprt")};
    plan["info"] = {planRow("info.fprt")};
    ge::CheckIn_All form(plan);
    combo(form, 1)->setCurrentText("Keep check-out");
    combo(form, 2)->setCurrentText("Discard and check-in");
    EXPECT_EQ(combo(form, 3)->currentText(), "Same");
    // A row without options gets an empty combo; its empty text matches no label, so the row ends
    // up in none of the three lists.
    EXPECT_EQ(combo(form, 4)->count(), 0);
    EXPECT_EQ(combo(form, 4)->currentText(), "");
    box(form, 1)->setChecked(false);
    // Text typed into a cell changes nothing in the answer.
    form.tableWidget_check_in->item(0, 2)->setText("renamed");

    ok(form)->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // b.fprt was unticked and is left out. The first row is still "a.fprt" although its cell now
    // reads "renamed": names come from the row, not from the table.
    EXPECT_EQ(rowNames(form.out["to_check_in"]), (std::vector<std::string>{"a.fprt", "c.fprt"}));
    // Rows are shared pointers, so equality here means the same object.
    EXPECT_EQ(form.out["to_check_in"][0], plan["to_check_in"][0]) << "the plan's own rows, not copies";
    // keep.fprt and none.fprt appear in no list: keeping a check-out needs no action.
    EXPECT_EQ(rowNames(form.out["save_and_check_in"]), std::vector<std::string>{"save.fasm"});
    // Two labels alike: the first in the row's order (discard) is taken.
    EXPECT_EQ(rowNames(form.out["discard"]), (std::vector<std::string>{"discard.fprt", "twice.fprt"}));
}

TEST_F(CheckInForm, SortingMovesRowsWithTheirOwnDecisions) {
    CheckInPlan plan;
    plan["to_ask"] = {planRow("c.fprt", erpChoices()), planRow("a.fprt", erpChoices()),
                      planRow("b.fprt", erpChoices())};
    plan["to_check_in"] = {planRow("z.fprt"), planRow("x.fprt"), planRow("y.fprt")};
    ge::CheckIn_All form(plan);
    // These row numbers are from before the sort: c, a, b in one table and z, x, y in the other.
    combo(form, 0)->setCurrentText("Discard and check-in");  // c
    combo(form, 1)->setCurrentText("Keep check-out");        // a
    box(form, 1)->setChecked(false);                          // x
    form.tableWidget_ask->sortByColumn(1, Qt::AscendingOrder);
    form.tableWidget_check_in->sortByColumn(2, Qt::AscendingOrder);
    ASSERT_EQ(form.tableWidget_ask->item(0, 1)->text(), "a.fprt");
    // The combo carries its own row, so a decision stays with its file wherever the sort puts it.
    EXPECT_EQ(combo(form, 0)->row->file_name(), "a.fprt");
    EXPECT_EQ(combo(form, 0)->currentText(), "Keep check-out");

    ok(form)->click();
    // x was unticked before it moved. The answer follows the order shown, y before z, whereas the
    // plan had z first.
    EXPECT_EQ(rowNames(form.out["to_check_in"]), (std::vector<std::string>{"y.fprt", "z.fprt"}));
    // b was never touched and so keeps the preselected save choice.
    EXPECT_EQ(rowNames(form.out["save_and_check_in"]), std::vector<std::string>{"b.fprt"});
    EXPECT_EQ(rowNames(form.out["discard"]), std::vector<std::string>{"c.fprt"});
}

TEST_F(CheckInForm, TabsAndOkFollowWhatThePlanHolds) {
    {
        // The other two keys are absent from this plan, not just empty, and the form has to accept
        // that.
        CheckInPlan infoOnly;
        infoOnly["info"] = {planRow("bolt.fprt")};
        ge::CheckIn_All form(infoOnly);
        EXPECT_FALSE(form.tabWidget->isTabEnabled(0));
        EXPECT_FALSE(form.tabWidget->isTabEnabled(1));
        EXPECT_TRUE(form.tabWidget->isTabEnabled(2));
        // With the first two tabs disabled, the form opens on the one that has rows.
        EXPECT_EQ(form.tabWidget->currentIndex(), 2);
        // Info rows ask for no decision and check nothing in, so only Cancel is left.
        EXPECT_FALSE(ok(form)->isEnabled());
        EXPECT_TRUE(form.buttonBox->button(QDialogButtonBox::Cancel)->isEnabled());
    }
    {
        CheckInPlan checkInOnly;
        checkInOnly["to_check_in"] = {planRow("a.fprt"), planRow("b.fprt")};
        ge::CheckIn_All form(checkInOnly);
        EXPECT_FALSE(form.tabWidget->isTabEnabled(0));
        EXPECT_EQ(form.tabWidget->currentIndex(), 1);
        EXPECT_TRUE(form.tabWidget->isTabEnabled(2)) << "an empty info tab stays enabled";
        // OK without touching anything: the boxes begin ticked, so both rows are answered.
        ok(form)->click();
        EXPECT_EQ(rowNames(form.out["to_check_in"]), (std::vector<std::string>{"a.fprt", "b.fprt"}));
        EXPECT_TRUE(form.out["save_and_check_in"].empty());
        EXPECT_TRUE(form.out["discard"].empty());
    }
    {
        CheckInPlan askOnly;
        // Without a save choice the preselection falls on index 1, here Discard; with erpChoices()
        // the save label is chosen although it stands first.
        askOnly["to_ask"] = {planRow("a.fprt", {{choice::KEEP, "Keep"}, {choice::DISCARD, "Discard"}})};
        ge::CheckIn_All form(askOnly);
        EXPECT_FALSE(form.tabWidget->isTabEnabled(1));
        EXPECT_TRUE(ok(form)->isEnabled());
        EXPECT_EQ(combo(form, 0)->currentText(), "Discard") << "no save choice: the second label";
    }
}

TEST_F(CheckInForm, CancelAnswersNothingAndKeepsNoGeometry) {
    CheckInPlan plan;
    plan["to_check_in"] = {planRow("a.fprt")};
    {
        ge::CheckIn_All form(plan);
        // Resized before the cancel, so a geometry wrongly kept would show in the check of the
        // settings and in the size of the next form.
        form.resize(700, 500);
        form.buttonBox->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_TRUE(form.out["to_check_in"].empty());
    }
    EXPECT_FALSE(cad::GLOBAL_CONFIGURATION().qsettings()->contains(ge::CHECK_IN_GEOMETRY));
    {
        ge::CheckIn_All form(plan);
        // With nothing stored, the form opens at the size the layout gives it.
        EXPECT_EQ(form.size(), QSize(1266, 633));
        form.resize(800, 520);
        ok(form)->click();
    }
    EXPECT_TRUE(cad::GLOBAL_CONFIGURATION().qsettings()->contains(ge::CHECK_IN_GEOMETRY));
    // Made after the previous form was closed by OK and destroyed, so its size can come only from
    // the settings.
    ge::CheckIn_All again(plan);
    EXPECT_EQ(again.size(), QSize(800, 520)) << "the next form opens at the size of the last OK";
}

TEST(SaveBeforeCheckInList, RowsTicksReadOnlyNotesAndAnswers) {
    // This test uses no fixture, so it has to make the application itself before the dialog.
    core_dialogs_test::coreDialogsApp();
    // Each entry is a path and whether it is read-only. The list holds a bare file name, two files
    // of the same name in different folders and one path given twice.
    ge::SaveBeforeCheckIn dialog({{"/pws/top.fasm", false},
                                  {"/pws/locked.fprt", true},
                                  {"plain.fprt", false},
                                  {"/other/top.fasm", false},
                                  {"/pws/top.fasm", false}});
    EXPECT_EQ(dialog.windowTitle(), "Save before check-in");
    // Stops the test on a wrong count, since item() gives null for a row that is not there and the
    // lines below dereference it.
    ASSERT_EQ(dialog.list->count(), 5);
    const QListWidgetItem* writable = dialog.list->item(0);
    // The row shows only the file name; the tooltip and the user data hold the full path, which
    // keeps the two top.fasm of different folders apart.
    EXPECT_EQ(writable->text(), "top.fasm");
    EXPECT_EQ(writable->toolTip(), "/pws/top.fasm");
    EXPECT_EQ(writable->data(Qt::UserRole).toString(), "/pws/top.fasm");
    EXPECT_EQ(writable->checkState(), Qt::Checked);
    // Compared as a whole, so the row can be ticked but neither selected nor edited.
    EXPECT_EQ(writable->flags(), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    const QListWidgetItem* readOnly = dialog.list->item(1);
    EXPECT_EQ(readOnly->text(), "locked.fprt   (read-only, not saved)");
    EXPECT_EQ(readOnly->flags(), Qt::ItemIsEnabled);
    // Qt draws a box as soon as a check state is set, even an unticked one, so a read-only row
    // must have no state at all and not just lack the checkable flag.
    EXPECT_FALSE(readOnly->data(Qt::CheckStateRole).isValid()) << "no box is drawn";
    EXPECT_TRUE(readOnly->font().italic());
    EXPECT_EQ(dialog.list->item(2)->text(), "plain.fprt");
    EXPECT_EQ(dialog.list->item(3)->toolTip(), "/other/top.fasm");
    EXPECT_FALSE(dialog.dont_ask());

    EXPECT_EQ(dialog.paths(), (std::vector<std::string>{"/pws/top.fasm", "plain.fprt", "/other/top.fasm",
                                                         "/pws/top.fasm"}))
        << "a path listed twice is answered twice; a read-only one never";
    // Row 2 is plain.fprt, which drops out of the next answer while the others keep their order.
    dialog.list->item(2)->setCheckState(Qt::Unchecked);
    dialog.dont_ask_box->setChecked(true);
    // Ticking "don't ask" changes only its own answer, not the paths.
    EXPECT_EQ(dialog.paths(), (std::vector<std::string>{"/pws/top.fasm", "/other/top.fasm", "/pws/top.fasm"}));
    EXPECT_TRUE(dialog.dont_ask());

    // When every file is read-only the dialog still opens, and it answers an empty list.
    ge::SaveBeforeCheckIn onlyReadOnly({{"/pws/a.fprt", true}, {"/pws/b.fprt", true}});
    EXPECT_TRUE(onlyReadOnly.paths().empty());
}

}  // namespace
}  // namespace kestro_plm_core::testing
