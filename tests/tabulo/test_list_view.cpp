// The list view against the test server on Odoo 18, 19 and 20: paging over 45 partners with the
// search view's domain, the row maps, the column rules, cell texts, remove buttons, the record
// dialog, the record picker and the pictures read off the GUI thread.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QToolButton>
#include <memory>

#include "tabulo/objects/char/char.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/parser/tree_list.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/widgets/record_picker.h"
#include "event_wait.h"
#include "views_fixture.h"

namespace tabulo_test {
namespace {

using common::Value;
using tabulo::views::TemplateTreeListView;

// Adds to FormServerTest what the list tests share. openList reaches the server through connector,
// so a test has to log in first, or build connector itself as the XML-RPC test does. The readers
// below it take the row map, the cell texts and the column positions straight from the view's own
// members.
class ListServerTest : public FormServerTest {
protected:
    // The runner is set through a free function and so outlasts the test that set it, while the
    // tests' lambdas capture their locals by reference. Left in place, it would be called by a
    // later test with references to variables that are gone.
    void TearDown() override {
        tabulo::views::setRecordDialogRunner({});
        FormServerTest::TearDown();
    }
    // The connector hands back a raw pointer and the unique_ptr takes it over, so the view dies
    // with the test's variable, or earlier through reset().
    std::unique_ptr<TemplateTreeListView> openList(const std::string& model = "res.partner", bool withSearch = true,
                                                   const Value& boxes = Value::object(), bool removeButtons = false) {
        return std::unique_ptr<TemplateTreeListView>(connector->initTreeListViewObject(
            model, "", false, boxes, withSearch, Value::array(), removeButtons));
    }
    // The ids come in the order in which idLineRel is walked, so comparing the result with a list
    // of ids checks the order of the rows as well as which records are there.
    static std::vector<int64_t> rowIds(const TemplateTreeListView& list) {
        std::vector<int64_t> out;
        for (const auto& [row, id] : list.idLineRel) out.push_back(id);
        return out;
    }
    // A cell without an item reads as an empty text, so an empty answer does not tell a missing
    // item from a blank one.
    static QString cell(const TemplateTreeListView& list, int row, int column) {
        auto* item = list.table()->item(row, column);
        return item ? item->text() : QString();
    }
    // For an unknown name std::find stops at the end and the answer is the number of fields, one
    // past the last field's column. No check is made here: in a list with remove buttons that
    // number is the column of the buttons.
    static int columnOf(const TemplateTreeListView& list, const std::string& name) {
        const auto& names = list.treeObj->orderedFields;
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }
    // Waits for the picture loaders of the view to finish and their answers to arrive.
    static void settlePictures(TemplateTreeListView& list) {
        // 200 rounds of 10 ms, so it gives up after some two seconds. Giving up is silent: the
        // checks that follow in the test are what fails when the pictures did not come.
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
            if (!list._imageLoader || list._imageLoader->isFinished()) {
                // A finished loader may still have answers waiting in the event queue. The pause
                // and the second round of events let them arrive, and only when no loader is left
                // by then is the view settled; if one is still there, the loop goes on.
                waitMs(20);
                QCoreApplication::processEvents();
                if (!list._imageLoader) return;
            }
            waitMs(10);
        }
    }
};

// The parameter is the server version handed to login(), so each TEST_P below runs once for every
// value in the instantiation.
class ListVersions : public ListServerTest, public ::testing::WithParamInterface<int> {};

// The seed's forty-five contacts and the partners of its two users (OdooBot's archived).
TEST_P(ListVersions, PagesThroughFortySevenPartnersWithoutShowingAPageTwice) {
    login(GetParam());
    auto list = openList();
    list->loadForceEmptyIds();
    // A page holds 40 rows: of 47 partners, 40 come on the first page and 7 on the second.
    EXPECT_EQ(list->table()->rowCount(), 40);
    // isHidden() asks whether the button itself was hidden. isVisible() would be false for both
    // buttons here, since the list is never shown in this test.
    EXPECT_FALSE(list->buttToRight->isHidden());
    EXPECT_TRUE(list->buttToLeft->isHidden());
    // Kept so that the way back can be compared id by id, not just by the number of rows.
    const auto firstPage = rowIds(*list);
    EXPECT_TRUE(std::is_sorted(firstPage.begin(), firstPage.end()));

    list->switchToRight();
    EXPECT_EQ(list->table()->rowCount(), 7);
    EXPECT_EQ(list->idLineRel.size(), 7u) << "the rows of the first page left the row map";
    EXPECT_TRUE(list->buttToRight->isHidden());
    EXPECT_FALSE(list->buttToLeft->isHidden());
    // The range is where the page starts and that start plus the page size, not the rows found: it
    // ends at 80 although the last row is the 47th.
    EXPECT_EQ(list->currentRange, (std::array<int64_t, 2>{40, 80}));
    const auto search = calls("search");
    // The default of 0 makes a call sent without an offset fail here too, rather than throw.
    EXPECT_EQ(search.back()["model_kwargs"].value("offset", Value(0)), 40) << "the second page is cut at offset 40";
    EXPECT_EQ(search.back()["model_kwargs"].value("limit", Value(0)), 40);

    list->switchToLeft();
    EXPECT_EQ(rowIds(*list), firstPage);
    EXPECT_TRUE(list->buttToLeft->isHidden());

    // a search that finds exactly one page: ">" finds nothing and the page stays the same page
    list->filterChanged(Value::array({Value::array({"id", "<=", 239}), Value::array({"id", ">=", 40})}));
    // The domain lets through ids 40 to 239, which are exactly 40 partners. A full page does not
    // tell whether more follow, so ">" is still offered and only pressing it finds out.
    EXPECT_EQ(list->table()->rowCount(), 40);
    EXPECT_FALSE(list->buttToRight->isHidden());
    list->switchToRight();
    EXPECT_TRUE(list->buttToRight->isHidden());
    EXPECT_EQ(list->table()->rowCount(), 40);
    EXPECT_EQ(list->currentRange, (std::array<int64_t, 2>{0, 40})) << "the range stays on the page on screen";

    list->filterChanged(Value::array({Value::array({"city", "=", "Hull"})}));
    // Fewer rows than before must also leave fewer entries in the row map; one left over from the
    // 40-row page would make the two sizes differ.
    EXPECT_EQ(list->idLineRel.size(), static_cast<size_t>(list->table()->rowCount()));
    EXPECT_LT(list->table()->rowCount(), 40);
    EXPECT_TRUE(list->buttToRight->isHidden());
}

TEST_P(ListVersions, ShowsCellsByFieldTypeAndFollowsTheColumnRules) {
    login(GetParam());
    auto list = openList("res.partner", false);
    list->loadIds({203, 40, 201});
    // Without keepOrder the rows are sorted by id whatever order was asked for. From here on row 0
    // is partner 40, row 1 is 201 and row 2 is 203, which the cell checks below rely on.
    EXPECT_EQ(rowIds(*list), (std::vector<int64_t>{40, 201, 203}));
    QTableWidget* table = list->table();
    const int tags = columnOf(*list, "category_id"), parent = columnOf(*list, "parent_id");
    const int phone = columnOf(*list, "phone"), company = columnOf(*list, "is_company");
    const int image = columnOf(*list, "image_1920");
    EXPECT_EQ(cell(*list, 0, tags), "Supplier");
    EXPECT_EQ(cell(*list, 2, parent), "Acme Metals") << "a many-to-one shows its name";
    EXPECT_TRUE(table->isColumnHidden(company)) << "column_invisible";
    // The expected value follows the version: on 18 the phone column is in sight, on 19 and 20 it
    // is hidden.
    EXPECT_EQ(table->isColumnHidden(phone), GetParam() >= 19) << "optional=\"hide\" from 19 on";
    // The key is row and column. Hiding goes by cell here: the same column is hidden for 203 in
    // row 2 and not for 40 in row 0.
    EXPECT_TRUE(list->_hiddenCells.count({2, image})) << "a person's picture cell is hidden by its expression";
    EXPECT_FALSE(list->_hiddenCells.count({0, image}));
    const auto reads = calls("read");
    // The whole call is searched as text, so the field is found among the positional arguments as
    // well as the keyword ones. Reads of other models, such as the one for the tags' names, are
    // passed over.
    for (const auto& read : reads) {
        if (read["model"] != "res.partner") continue;
        EXPECT_EQ(read.dump().find("image_1920"), std::string::npos) << "no pictures in the page read";
    }

    // The second argument is keepOrder: 203 now stands above 40, where the first call put 40 on
    // top.
    list->loadIds({203, 40}, true);
    EXPECT_EQ(rowIds(*list), (std::vector<int64_t>{203, 40})) << "keepOrder keeps the caller's order";
    list->loadIds({});
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_GT(table->columnCount(), 0) << "the empty list keeps its headers";
}

TEST_P(ListVersions, RemoveButtonsTakeRowsOffAndRenumberTheRest) {
    login(GetParam());
    auto list = openList("res.partner", false, Value::object(), true);
    int told = 0;
    list->on_rows_removed = [&told] { ++told; };
    list->loadIds({201, 202, 203, 204});
    QTableWidget* table = list->table();
    // The remove buttons take one column after the last field, which is why they are looked up at
    // columnCount() - 1.
    ASSERT_EQ(table->columnCount(), static_cast<int>(list->treeObj->orderedFields.size()) + 1);
    // Row 1 holds 202 at this point.
    auto* bin = qobject_cast<QToolButton*>(table->cellWidget(1, table->columnCount() - 1));
    ASSERT_NE(bin, nullptr);
    bin->click();
    EXPECT_EQ(rowIds(*list), (std::vector<int64_t>{201, 203, 204}));
    EXPECT_EQ(told, 1);
    // The button is fetched again because the rows have moved: 203 was built in row 2 and now
    // stands in row 1. A button that kept its first row number would take off row 2, which is 204,
    // and leave 201 and 203.
    qobject_cast<QToolButton*>(table->cellWidget(1, table->columnCount() - 1))->click();
    EXPECT_EQ(rowIds(*list), (std::vector<int64_t>{201, 204})) << "the rebuilt button removes the row it stands in";
    // Taking a row off changes the list alone; no call goes to the server for it.
    EXPECT_TRUE(calls("unlink").empty());
    EXPECT_TRUE(calls("write").empty());
}

// The record dialog's Ok button, none when it has none.
QPushButton* okButton(QDialog& dialog) {
    // The button is found by its text, and the first match is returned even if it is hidden. The
    // read-only test therefore asks isHidden() as well before it clicks.
    for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Ok")) return button;
    return nullptr;
}

TEST_P(ListVersions, RecordDialogWritesOnlyWhatChangedAndTheCallbackReplacesIt) {
    login(GetParam());
    auto list = openList("res.partner", false);
    list->loadIds({201, 202});
    std::vector<QString> titles;
    // The runner below reads typed each time a dialog opens, so the test steers it from outside:
    // empty means press Ok without an edit, any other text goes into the city first.
    std::string typed, keptText;
    bool keptOpen = false;
    // The runner is handed the finished dialog in place of a user: it works the widgets and
    // returns the result that the list then acts on. It captures by reference, so titles, keptOpen
    // and keptText carry what it saw back to the checks.
    tabulo::views::setRecordDialogRunner([&](QDialog& dialog) {
        titles.push_back(dialog.windowTitle());
        // 1000 by 750, or what the screen has room for (the frame comes on top).
        const QRect room = dialog.screen()->availableGeometry();
        // On a screen with 1920 by 1040 free this gives 1000 by 750; with 800 by 600 free it gives
        // 770 by 540.
        EXPECT_EQ(dialog.size(), QSize(std::min(1000, room.width() - 30), std::min(750, room.height() - 60)));
        tabulo::objects::Charachter* city = nullptr;
        for (auto* form : dialog.findChildren<tabulo::views::TemplateFormView*>())
            city = qobject_cast<tabulo::objects::Charachter*>(form->fields.getFieldObj("city"));
        if (!typed.empty()) {
            city->lineEdit()->setText(QString::fromStdString(typed));
            // setText() does not emit editingFinished, which Qt sends on Return or when the focus
            // leaves, so it is sent by hand to make the text count as an edit.
            Q_EMIT city->lineEdit()->editingFinished();
        }
        // The click does the writing, so the result and the text have to be read after it. A
        // dialog that was accepted has result Accepted; anything else here means that it stayed
        // open.
        okButton(dialog)->click();
        // A write the server refused keeps the dialog open, with what was typed.
        keptOpen = dialog.result() != QDialog::Accepted;
        keptText = city->lineEdit()->text().toStdString();
        return dialog.result();
    });
    const QModelIndex second = list->table()->model()->index(1, 0);
    list->doubleClickEvent(second);
    EXPECT_TRUE(calls("write").empty()) << "nothing changed: nothing written";
    // The same record opens a second time, now with an edit, so that the one write found below can
    // only come from this round.
    typed = "Ripon";
    list->doubleClickEvent(second);
    const auto writes = calls("write");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["model_args"][0], Value::array({202}));
    // The whole value is compared, so a field sent along unchanged would fail the test just as a
    // missing city would.
    EXPECT_EQ(writes[0]["model_args"][1], (Value{{"city", "Ripon"}}));
    // Titled with the record it shows.
    EXPECT_EQ(titles, (std::vector<QString>{"Detail - Ben Jones", "Detail - Ben Jones"}));

    std::vector<int64_t> called;
    // With a callback set, the double click hands over the id and opens no dialog: titles stays at
    // the two entries of the rounds before.
    list->doubleClickCallback = [&called](int64_t id) { called.push_back(id); };
    list->doubleClickEvent(second);
    EXPECT_EQ(called, (std::vector<int64_t>{202}));
    EXPECT_EQ(titles.size(), 2u);

    // The rule makes each later write fail, which is why it comes after the write that had to
    // succeed.
    server().addRule({{"match", {{"model_method", "write"}}}, {"action", "fault"}});
    list->doubleClickCallback = nullptr;
    typed = "York";
    // This round goes through the table's own signal rather than a direct call, so it also checks
    // that the signal is connected to the view. The callback was cleared first, as it would have
    // kept the dialog from opening.
    Q_EMIT list->table()->doubleClicked(second);
    EXPECT_EQ(popups.size(), 1u) << "a refused write is shown to the user";
    EXPECT_TRUE(keptOpen) << "the dialog stays open over the refusal";
    EXPECT_EQ(keptText, "York") << "what was typed is kept";
}

// A record the list says the user may not change opens shown, not editable: its fields disabled,
// Close alone, nothing written even when the dialog is accepted with a value typed; the others
// open as before, and their change is written.
TEST_P(ListVersions, ARecordTheListKeepsFromChangeOpensReadOnlyAndWritesNothing) {
    login(GetParam());
    auto list = openList("res.partner", false);
    list->loadIds({201, 202});
    std::vector<int64_t> asked;
    // Only 202 is kept from change. The ids are noted in order, so the test can tell that the list
    // asks once for each double click and asks about the record of that row.
    list->recordReadOnly = [&asked](int64_t id) {
        asked.push_back(id);
        return id == 202;
    };
    struct Seen {
        QString title;
        bool cityEnabled = false, okShown = false;
        QString closeText;
    };
    std::vector<Seen> seen;
    tabulo::views::setRecordDialogRunner([&](QDialog& dialog) {
        Seen one{dialog.windowTitle()};
        for (auto* form : dialog.findChildren<tabulo::views::TemplateFormView*>()) {
            auto* city = qobject_cast<tabulo::objects::Charachter*>(form->fields.getFieldObj("city"));
            // The state is noted before the text is set. setText() works on a disabled field too,
            // so the read-only dialog really holds a changed value when it is accepted.
            one.cityEnabled = city->isEnabled();
            city->lineEdit()->setText(QStringLiteral("Selby"));
            Q_EMIT city->lineEdit()->editingFinished();
        }
        for (auto* button : dialog.findChildren<QPushButton*>()) {
            // A button that exists but is hidden counts as absent. isHidden() is the right
            // question because the runner never shows the dialog, and nothing in it is visible
            // yet.
            if (button->text() == QStringLiteral("Ok") && !button->isHidden()) one.okShown = true;
            if (button->text() == QStringLiteral("Close") && !button->isHidden()) one.closeText = button->text();
        }
        seen.push_back(one);
        // With Ok in sight the dialog is closed the usual way. Without it the runner claims
        // Accepted, the harder case: the list must not write even then.
        if (QPushButton* ok = okButton(dialog); ok && !ok->isHidden()) {
            ok->click();
            return dialog.result();
        }
        return int(QDialog::Accepted);
    });
    list->doubleClickEvent(list->table()->model()->index(1, 0));
    EXPECT_TRUE(calls("write").empty()) << "a record kept from change is not written, whatever was typed";
    list->doubleClickEvent(list->table()->model()->index(0, 0));
    const auto writes = calls("write");
    // One write over both rounds, and it is for 201: the accepted read-only dialog of 202 added
    // none.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["model_args"][0], Value::array({201}));
    EXPECT_EQ(asked, (std::vector<int64_t>{202, 201}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "Detail - Ben Jones - read only");
    EXPECT_FALSE(seen[0].cityEnabled);
    EXPECT_FALSE(seen[0].okShown);
    EXPECT_EQ(seen[0].closeText, "Close");
    EXPECT_EQ(seen[1].title, "Detail - Ann Works");
    EXPECT_TRUE(seen[1].cityEnabled);
    EXPECT_TRUE(seen[1].okShown);
    EXPECT_TRUE(seen[1].closeText.isEmpty()) << "an editable record keeps Cancel";
}

TEST_P(ListVersions, PicturesArriveFromTheLoaderAndOutliveAClosedView) {
    login(GetParam());
    auto list = openList("res.partner", false);
    list->resize(800, 900);
    list->show();
    list->loadIds({40, 201, 202, 212});
    // The pictures come after loadIds() has returned, so the icons can be looked at only once the
    // loader is done.
    settlePictures(*list);
    const int image = columnOf(*list, "image_1920");
    EXPECT_FALSE(list->table()->item(1, image)->icon().isNull()) << "Ann Works has a picture";
    EXPECT_TRUE(list->table()->item(0, image)->icon().isNull()) << "Acme has none";
    ASSERT_NE(list->cachedImage(201, "image_1920"), nullptr);
    // The calls are counted from the start of the test, so the first load's picture reads have to
    // be left out: the loop below begins at this index.
    const size_t readsBefore = calls("read").size();
    // Partner 201 moves from row 1 to row 0. Its icon has to follow the record and not the row,
    // where Acme had none before.
    list->loadIds({201, 212});
    settlePictures(*list);
    EXPECT_FALSE(list->table()->item(0, image)->icon().isNull()) << "drawn from the cache";
    size_t pictureReads = 0;
    const auto reads = calls("read");
    // A read for pictures is known by its second argument, the list holding image_1920 alone. The
    // size is checked first because a read may come with fewer arguments.
    for (size_t i = readsBefore; i < reads.size(); ++i)
        if (reads[i]["model_args"].size() > 1 && reads[i]["model_args"][1] == Value::array({"image_1920"}))
            ++pictureReads;
    EXPECT_EQ(pictureReads, 0u) << "a picture is read once per view";

    // a view closed while its loader reads: the loader finishes on its own and delivers nothing
    auto doomed = openList("res.partner", false);
    // The view is shown and loaded, then given a moment, so that its loader can be under way when
    // reset() destroys the view.
    doomed->show();
    doomed->loadIds({201});
    waitMs(1);
    QCoreApplication::processEvents();
    doomed.reset();
    // Time for the loader to end and for anything it still sends to be handled. There is no value
    // to compare: the test passes if an answer to a view that is gone does no harm.
    waitMs(300);
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_P(ListVersions, RecordPickerAnswersRowsInOrderAndKeepsTheDomain) {
    login(GetParam());
    const Value domain = Value::array({Value::array({"is_company", "=", false})});
    // The copy shows afterwards whether the picker changed the caller's domain, for example by
    // adding the search view's terms to it.
    const Value before = domain;
    tabulo::views::setRecordDialogRunner([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Add: Contacts");
        auto* list = dialog.findChild<TemplateTreeListView*>();
        QTableWidget* table = list->table();
        // the first size: as wide as the columns need, within the screen
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The picker may take up to nine tenths of the free screen in each direction.
        const QSize room(int(screen.width() * 0.9), int(screen.height() * 0.9));
        int columns = 0;
        for (int c = 0; c < table->columnCount(); ++c)
            if (!table->isColumnHidden(c)) columns += table->columnWidth(c);
        EXPECT_LE(dialog.width(), room.width());
        EXPECT_LE(dialog.height(), room.height());
        EXPECT_EQ(dialog.height(), std::min(500, room.height()));
        // At least 800 wide, more if the columns in sight need it, but not beyond the room. With
        // 1728 of room, columns of 600 ask for 800, columns of 1100 for 1100 and columns of 2400
        // for 1728.
        EXPECT_GE(dialog.width(), std::min(std::max(800, columns), room.width()));
        EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Row 5 is ticked before row 2 on purpose: the ids must come back in the order of the
        // rows, not of the ticks. As the rows are sorted by id, the check below is that the first
        // id is the smaller.
        table->item(5, list->_checkColumn)->setCheckState(Qt::Checked);
        table->item(2, list->_checkColumn)->setCheckState(Qt::Checked);
        table->selectRow(7);  // selected, not ticked: does not count
        EXPECT_NE(list->searchObj, nullptr) << "the picker lists with its search view";
        return int(QDialog::Accepted);
    });
    const auto picked = tabulo::widgets::pickRecords(connector.get(), "res.partner", domain, true, "Add: Contacts");
    EXPECT_EQ(domain, before);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_LT(picked[0], picked[1]);

    tabulo::views::setRecordDialogRunner([](QDialog& dialog) {
        auto* list = dialog.findChild<TemplateTreeListView*>();
        // Row 3 is 202 and row 6 is 205, counting 3, 40, 201, 202, 203, 204, 205 from row 0. The
        // answer tells which of the two counted.
        list->table()->selectRow(3);
        list->doubleClickEvent(list->table()->model()->index(6, 0));
        // Nothing here accepts the dialog: the double click has already set its result, and
        // returning that shows that it ends the picking by itself.
        return dialog.result();
    });
    const auto one = tabulo::widgets::pickRecords(connector.get(), "res.partner", nullptr, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], 205) << "the double-clicked row, whatever was selected (rows by id: 3, the administrator's "
                              "partner, then 40, 201, 202 ...)";

    // A rejected dialog answers with no ids at all, which is the same as accepting without a
    // choice.
    tabulo::views::setRecordDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_TRUE(tabulo::widgets::pickRecords(connector.get(), "res.partner").empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, ListVersions, ::testing::Values(18, 19, 20));

// A record dialog's first size takes the width its table's columns need, so that none is cut
// at the right; no more than the screen's share, and never narrower than it was.
TEST(RecordDialogFit, TheFirstSizeTakesTheColumnsWidthWithinTheScreen) {
    // The screen and the widgets need an application object, so this has to come before the first
    // use of either.
    app();
    // The same nine tenths of the free screen that the picker keeps to.
    const int room = static_cast<int>(QGuiApplication::primaryScreen()->availableGeometry().width() * 0.9);
    struct Case {
        const char* name;
        int columns, columnWidth, start;
    };
    // The columns need 5 x 110 = 550 against a start of 400, so the dialog has to grow; 2 x 80 =
    // 160 fit already; 12 x 200 = 2400 go beyond the room of a screen 1920 wide, which is 1728.
    for (const Case c : {Case{"cut at the first size", 5, 110, 400}, Case{"already in sight", 2, 80, 400},
                         Case{"wider than the screen", 12, 200, 400}}) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* table = new QTableWidget(40, c.columns);
        // The stretched last column fills whatever is left, so its own width says nothing about
        // what it needs. That is why the check below adds its size hint to the place where it
        // begins.
        table->horizontalHeader()->setStretchLastSection(true);
        for (int column = 0; column < c.columns; ++column) table->setColumnWidth(column, c.columnWidth);
        layout->addWidget(table);
        dialog.resize(c.start, 300);
        // Called after the starting size is set and before show(), since the fitting happens when
        // the dialog is shown and starts from the size it has then.
        tabulo::widgets::fitColumnsWhenShown(dialog, table);
        dialog.show();
        // Two rounds of events, so that the fitting and the layout that follows from it are done
        // before sizes are read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_GE(dialog.width(), c.start);
        // On a screen with less room than the start, the starting width is kept and not cut down,
        // so the limit is the larger of the two.
        EXPECT_LE(dialog.width(), std::max(c.start, room));
        EXPECT_EQ(dialog.height(), 300);
        // Where the last column begins, and what its title needs beyond that.
        const QHeaderView* header = table->horizontalHeader();
        const int last = c.columns - 1;
        const int columns = header->sectionViewportPosition(last) + header->sectionSizeHint(last);
        // Which check applies depends on the screen, not on the case: 2400 + 100 is beyond a room
        // of 1728, but on a screen 3840 wide the room is 3456 and all three cases must show every
        // column.
        if (c.columns * c.columnWidth + 100 < room)
            EXPECT_LE(columns, table->viewport()->width()) << "every column in sight";
        else
            EXPECT_EQ(dialog.width(), room) << "as wide as a first size may be";
        dialog.hide();
    }
}

TEST_F(ListServerTest, CellButtonsKeepTheirRightsAndTheCheckOutPill) {
    login(20);
    auto list = openList("product.product", false);
    list->loadIds({7, 8});
    const int column = columnOf(*list, "action_confirm");
    // Row 0 is product 7 and row 1 is product 8. The same button column is drawn for the first and
    // hidden for the second.
    auto* draft = qobject_cast<QPushButton*>(list->table()->cellWidget(0, column));
    ASSERT_NE(draft, nullptr) << "the draft product shows Confirm";
    EXPECT_TRUE(list->_hiddenCells.count({1, column})) << "the confirmed product's Confirm is hidden";

    // The check-out and check-in halves keep their look and stay enabled whatever the flag asks;
    // any other button is drawn hidden and disabled, or black and enabled.
    struct Case {
        // The flag is what the caller passes as the wish to hide. The style is a piece the
        // button's style sheet has to contain, not the whole sheet.
        const char* text;
        bool checkedOut, flag;
        std::string style;
        bool enabled;
    };
    // The colour of the check-out button follows the record's is_checkout: red when true, dark
    // when false, with the flag making no difference. Print keeps its own look and stays enabled
    // under the flag; Archive is the one that gives way to it.
    const Case cases[] = {
        {"Check Out", true, false, "#c0392b", true},  {"Check Out", true, true, "#c0392b", true},
        {"Check-out", false, true, "#333333", true},  {"Check In", false, true, "#d1d5db", true},
        {"Print", false, true, "#d1d5db", true},      {"Archive", false, true, "#e5e7eb", false},
        {"Archive", false, false, tabulo::utils_odoo_conn::constants::BUTTON_STYLE_REVERSED, true},
    };
    QTableWidget table;
    for (const auto& c : cases) {
        auto* button = new tabulo::views::parser::CellButton(&table);
        button->setText(c.text);
        // Set to the opposite of what is expected, so that the check passes only if the call
        // itself sets the state.
        button->setEnabled(!c.enabled);
        button->record = Value{{"is_checkout", c.checkedOut}};
        TemplateTreeListView::hideButtonWithStyle(button, c.flag);
        EXPECT_TRUE(button->styleSheet().contains(QString::fromStdString(c.style))) << c.text << " " << c.flag;
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.text << " " << c.flag;
    }
}

// A cell button's own constant readonly and invisible count only beside the older servers'
// modifiers: from Odoo 17 on, where no button carries modifiers, every button is styled and
// enabled.
TEST_F(ListServerTest, CellButtonsConstantFlagsCountOnlyBesideTheirModifiers) {
    login(18);
    auto list = openList("res.partner", false);
    ASSERT_NE(list->table(), nullptr);
    struct Case {
        const char* modifiers;
        bool readonly, invisible;
        bool enabled;
        std::string style;
    };
    const std::string black = tabulo::utils_odoo_conn::constants::BUTTON_STYLE_REVERSED;
    // The modifiers of the last two cases say false themselves, so only the constant flag can
    // disable the button. Read-only keeps the black style, invisible takes the grey one; with
    // empty modifiers the same flags change nothing.
    const Case cases[] = {
        {"{}", true, false, true, black},
        {"{}", false, true, true, black},
        {R"({"invisible": false})", true, false, false, black},
        {R"({"readonly": false})", false, true, false, "#e5e7eb"},
    };
    for (const auto& c : cases) {
        auto* button = new tabulo::views::parser::CellButton(list->table());
        button->setText("Archive");
        button->modifiers = Value::parse(c.modifiers);
        button->readonly = c.readonly;
        button->invisible = c.invisible;
        // Only the button of this case stays in the map, under row 0, to match the row of the
        // empty record passed next. The earlier buttons remain children of the table, which frees
        // them.
        list->row_widgets.clear();
        list->row_widgets[0]["action_archive"] = button;
        list->_setButtonsModifiers({{0, Value::object()}});
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.modifiers << " readonly " << c.readonly << " invisible " << c.invisible;
        EXPECT_TRUE(button->styleSheet().contains(QString::fromStdString(c.style)))
            << c.modifiers << " readonly " << c.readonly << " invisible " << c.invisible;
    }
}

TEST_F(ListServerTest, FieldWidgetModifiersOfTheCellsSetTheirColumnAndTheirWidgets) {
    login(18);
    auto list = openList("res.partner", false);
    ASSERT_GE(list->table()->columnCount(), 2);
    // The modifiers find a cell's column by its place in this list, so name becomes column 0 and
    // ref column 1, whatever the view itself put there.
    list->labelsOrdered = {"name", "ref"};
    const Value definitions = Value::parse(R"({"name": {"type": "char"}, "ref": {"type": "char"}})");
    // Both rules look at ref and not at name: the widget of ref in the same row decides whether
    // name is hidden and read-only.
    auto nameArch = tabulo::views::parser::parseArch(
        R"(<field name="name" modifiers='{"invisible": [["ref", "=", "hide"]], "readonly": [["ref", "=", "hide"]]}'/>)");
    auto refArch = tabulo::views::parser::parseArch(R"(<field name="ref"/>)");
    auto oddArch = tabulo::views::parser::parseArch(R"(<field name="city" readonly="1"/>)");
    using tabulo::objects::Charachter;
    // The widgets have no parent and live on the stack, so the list gets only pointers to them and
    // they must outlive the calls below.
    Charachter hiddenName(nullptr, *nameArch, definitions, connector.get()), hideRef(nullptr, *refArch, definitions, connector.get());
    Charachter shownName(nullptr, *nameArch, definitions, connector.get()), showRef(nullptr, *refArch, definitions, connector.get());
    Charachter notAColumn(nullptr, *oddArch, definitions, connector.get());
    hideRef.setValue("hide");
    showRef.setValue("show");
    LogCapture log;
    // One row: ref holds "hide", so both rules on name are true. The column is hidden and the
    // widget disabled, while ref, which has no rules, keeps both.
    list->_setFieldsModifiers({{0, {{"name", &hiddenName}, {"ref", &hideRef}}}});
    EXPECT_TRUE(list->table()->isColumnHidden(0));
    EXPECT_FALSE(hiddenName.isEnabled()) << "its row makes it read-only";
    EXPECT_FALSE(list->table()->isColumnHidden(1));
    EXPECT_TRUE(hideRef.isEnabled());

    // Each cell sets its whole column: the row handled last decides; a failing cell is said and
    // passed, the cells after it still handled.
    list->_setFieldsModifiers({{0, {{"name", &hiddenName}}},
                               {1, {{"city", &notAColumn}, {"nobody", nullptr}, {"name", &shownName}, {"ref", &showRef}}}});
    // Row 1 comes after row 0 and its ref holds "show", so column 0 is back in sight although the
    // call before had hidden it. It also stands behind the two failing cells, which shows that
    // they did not end the loop.
    EXPECT_FALSE(list->table()->isColumnHidden(0));
    EXPECT_TRUE(shownName.isEnabled());
    EXPECT_EQ(log.matching("Cannot set readonly and invisible attributes for field 'city' err invalid_argument(\"'city' is "
                           "not a column of the list\")").size(), 1u) << "the error as its kind and its words";
    EXPECT_EQ(log.matching("Cannot set readonly and invisible attributes for field 'nobody' err").size(), 1u);
    // Counted by the method's tag: the two failing cells are the only lines it wrote over both
    // calls.
    EXPECT_EQ(log.matching("[_setFieldsModifiers]").size(), 2u);
}

TEST_F(ListServerTest, PicturesOverXmlRpcAreReadOnTheGuiThread) {
    // The connection is built by hand here instead of through login(), because the protocol has to
    // be XML-RPC. The version is set on the server before anything connects to it.
    server().setVersion(19);
    connection = std::make_unique<tabulo::rpc::RpcConnection>();
    connection->timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
    tabulo::rpc::ConnectionValues values{"xmlrpc", "admin", "s3cret-admin", "larkspan", server().port(), "http",
                                         "127.0.0.1"};
    ASSERT_TRUE(connection->loginWithUser(values));
    // Made only after the login has succeeded, as it works over this connection; openList then
    // goes through it.
    connector = std::make_unique<ScriptedConnector>(*connection);
    auto list = openList("res.partner", false);
    EXPECT_FALSE(list->_asyncImages());
    list->show();
    list->loadIds({201, 212});
    // Called directly and with no settlePictures() after it: without a worker the reads are done
    // by the time it returns, so the icons can be checked at once.
    list->_loadVisibleImages();
    EXPECT_TRUE(list->_imageLoader.isNull()) << "no worker shares the XML-RPC proxy";
    const int image = columnOf(*list, "image_1920");
    EXPECT_FALSE(list->table()->item(0, image)->icon().isNull());
    EXPECT_FALSE(list->table()->item(1, image)->icon().isNull());
    // The row has to be at least as high as the picture plus 4 pixels, or the picture would be
    // cut.
    EXPECT_GE(list->table()->rowHeight(0), TemplateTreeListView::IMAGE_CELL_SIZE + 4);
}

TEST_F(ListServerTest, SearchViewDrivesTheListThroughItsSignal) {
    login(18);
    auto list = openList();
    ASSERT_NE(list->searchObj, nullptr);
    list->loadForceEmptyIds();
    // The signal is sent as the search view would send it, so the test covers the connection to
    // the list and not just the filtering.
    Q_EMIT list->searchObj->out_filter_change_signal(Value::array({Value::array({"is_company", "=", true})}));
    EXPECT_EQ(list->table()->rowCount(), 5);
    // The domain is kept for paging as well: without it the next page would be cut from all
    // partners again.
    EXPECT_EQ(list->pagingFilter(), Value::array({Value::array({"is_company", "=", true})}));
}

TEST_F(ListServerTest, FailedReadsAroundAPageAreLoggedWithTheErrorAndThePageStays) {
    login(18);
    LogCapture log;
    auto list = openList("res.partner", false);
    list->resize(800, 600);
    list->show();
    // Only the read of the tags' names fails. The read of the partners still works, so the page is
    // built and the tag cell falls back to the id where the name would stand.
    server().addRule({{"match", {{"model", "res.partner.category"}, {"model_method", "read"}}}, {"action", "fault"}});
    list->loadIds({40, 201});
    EXPECT_EQ(cell(*list, 0, columnOf(*list, "category_id")), "60") << "the tags show their ids";
    // the pictures of the page fail too: which field serves them, then their read
    server().addRule({{"match", {{"model", "res.partner"}, {"model_method", "fields_get"}}}, {"action", "fault"}});
    // These rules come only after loadIds() has read the page; set earlier, they would have failed
    // the page itself and not just its pictures.
    server().addRule({{"match", {{"model", "res.partner"}, {"model_method", "read"}}}, {"action", "fault"}});
    settlePictures(*list);
    EXPECT_EQ(rowIds(*list), (std::vector<int64_t>{40, 201}));
    // each line names what it read and the error as its kind and its words
    for (const char* line : {"names of 'res.partner.category': OdooServerError('", "fields of 'res.partner': OdooServerError('",
                             "pictures of 'res.partner': OdooServerError('"})
        EXPECT_EQ(log.matching(line).size(), 1u) << line;
}

TEST_F(ListServerTest, ForcedValuesNeedAShownRecordAndAWidgetAndChangesAreRecordedByName) {
    login(18);
    LogCapture log;
    auto list = openList("res.partner", false);
    list->loadIds({40, 201});
    // A copy, because the checks below have to show that the stored values themselves did not
    // change.
    const Value before = list->idValsRel.at(40);
    // The record is looked up first: 999 is not on the page, so the call ends with a log line
    // before any field is considered.
    list->forceRecordVals(999, Value{{"name", "Other"}});
    EXPECT_EQ(log.matching("Record with ID 999 not found in rel dict {40: {").size(), 1u) << "the ids print as numbers";
    list->forceRecordVals(40, Value{{"name", "Other"}});
    EXPECT_EQ(log.matching("Field object 'name' not found in fields").size(), 1u);
    EXPECT_EQ(list->idValsRel.at(40), before) << "a list has no field widgets: nothing is forced";
    // Nothing to force is not an error: the record stays as it was.
    list->forceRecordVals(40, Value::object());
    EXPECT_EQ(list->idValsRel.at(40), before);

    // Reported twice, recorded once: a name that is already in the list is not added again.
    list->_valueChanged("name");
    list->_valueChanged("name");
    ASSERT_EQ(list->fieldsChanged.size(), 1u);
    EXPECT_EQ(list->fieldsChanged[0].first, "name");
    EXPECT_EQ(list->fieldsChanged[0].second, nullptr) << "the list has no widget of that name";
}

TEST(RecordScrollArea, AFormThatGrowsAfterItIsPlacedIsScrolledToNotPressedTogether) {
    app();
    // A form of two fields whose second one grows (a list filled) once the area shows it.
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    auto* first = new QPushButton(QStringLiteral("first"));
    auto* second = new QPushButton(QStringLiteral("second"));
    layout->addWidget(first);
    layout->addWidget(second);
    std::unique_ptr<QScrollArea> area(tabulo::views::recordScrollArea(form));
    area->resize(300, 200);
    area->show();
    // The first round lays the form out at its small size. Only then does the button grow, so the
    // test covers growth after placing and not a form that was tall from the start.
    QApplication::processEvents();
    // 600 is three times the height of the area, so the form cannot fit: it either scrolls or
    // presses its fields together.
    second->setMinimumHeight(600);
    QApplication::processEvents();
    EXPECT_GE(form->height(), layout->minimumSize().height());
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the area scrolls to the grown field";
}

TEST(ListArch, ColumnsFollowTheRootsFieldsAndButtonsAndEachRowGetsItsOwnButtons) {
    app();
    // With an empty arch computeArch() returns without making a table, so tableWidget stays null
    // and must be checked before use.
    tabulo::views::parser::TreeViewList empty(nullptr, "", Value::object());
    empty.computeArch();
    EXPECT_EQ(empty.tableWidget, nullptr) << "an empty arch builds nothing";

    tabulo::views::parser::TreeViewList list(
        nullptr,
        R"(<list><header><button name="action_archive" string="Archive" type="object"/></header>
             <field name="name"/><button name="action_check" string="Check" type="object" modifiers='{"invisible": true}'/>
             <field name="x_code"/><button name="open_wizard" string="Wizard" type="action"/><field/>
             <groupby name="partner_id"/></list>)",
        Value::parse(R"({"name": {"type": "char", "string": "Name"}})"));
    list.computeArch();
    ASSERT_NE(list.tableWidget, nullptr);
    // Fields and buttons directly under the root become columns in the order they are written,
    // including the field without a name, which gets an empty one.
    EXPECT_EQ(list.orderedFields, (std::vector<std::string>{"name", "action_check", "x_code", "open_wizard", ""}));
    QStringList headers;
    for (int c = 0; c < list.tableWidget->columnCount(); ++c) headers << list.tableWidget->horizontalHeaderItem(c)->text();
    // A field is headed by the string of its definition, a button by its own string; x_code has no
    // definition and falls back to its name.
    EXPECT_EQ(headers, (QStringList{"Name", "Check", "x_code", "Wizard", ""})) << "a field without definition is headed by its name";
    ASSERT_EQ(list.widgets_to_add_in_line.size(), 5u) << "the header's button and the grouping make no column";
    // The key is the number of the column, so 1 is the first row button, standing after name.
    EXPECT_EQ(list.widgets_to_add_in_line.at(1)->attr("name"), "action_check");
    EXPECT_EQ(list.tableWidget->rowCount(), 0);
    ASSERT_NE(list.layout(), nullptr) << "the columns' layout is the widget's";
    EXPECT_EQ(list.layout()->itemAt(0)->widget(), list.tableWidget);

    // computeWidget() makes a new button at each call and the caller owns it, hence the unique_ptr
    // around both.
    std::unique_ptr<tabulo::views::parser::CellButton> first(list.computeWidget(*list.widgets_to_add_in_line.at(1)));
    std::unique_ptr<tabulo::views::parser::CellButton> second(list.computeWidget(*list.widgets_to_add_in_line.at(1)));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get()) << "every row gets a button of its own";
    EXPECT_EQ(first->odoo_func, "action_check");
    EXPECT_EQ(first->modifiers, Value::parse(R"({"invisible": true})"));
    EXPECT_FALSE(first->invisible) << "the constant flags are the element's own attributes, not its modifiers";
    // Null is a normal answer for a column that draws no button, so callers have to check for it.
    EXPECT_EQ(list.computeWidget(*list.widgets_to_add_in_line.at(3)), nullptr) << "a button of type action draws none";
    EXPECT_EQ(list.computeWidget(*list.widgets_to_add_in_line.at(0)), nullptr) << "a field cell gets no widget";
}

// A row button's own readonly, required and invisible are evaluated without a record: a
// constant or a text that needs no name gives its truth; one over the row's fields cannot be
// evaluated, says so in the log and counts as false.
TEST(ListArch, RowButtonsOwnFlagsAreEvaluatedWithoutARecord) {
    app();
    LogCapture logs;
    struct Case {
        // Written as they stand into the button's element. The three flags are what the button
        // must carry afterwards, and errors is how many error lines the case may leave in the log.
        const char* attributes;
        bool readonly, required, invisible;
        size_t errors;
    };
    // "not False" gives true and "1 == 1" gives true, as neither needs a name. In the last case
    // state has no value without a record: invisible ends as false and one error is logged.
    const Case cases[] = {
        {R"(readonly="1" invisible="0")", true, false, false, 0},
        {R"(invisible="True")", false, false, true, 0},
        {R"(invisible="not False")", false, false, true, 0},
        {R"(required="1 == 1")", false, true, false, 0},
        {R"(invisible="state != 'draft'")", false, false, false, 1},
    };
    for (const auto& c : cases) {
        // Cleared before the list is built, so an error from reading the arch counts for its case
        // as well as one from making the button.
        logs.clear();
        tabulo::views::parser::TreeViewList list(
            nullptr, std::string(R"(<list><button name="action_done" string="Done" type="object" )") + c.attributes + "/></list>",
            Value::object());
        list.computeArch();
        std::unique_ptr<tabulo::views::parser::CellButton> button(list.computeWidget(*list.widgets_to_add_in_line.at(0)));
        ASSERT_NE(button, nullptr) << c.attributes;
        EXPECT_EQ(button->readonly, c.readonly) << c.attributes;
        EXPECT_EQ(button->required, c.required) << c.attributes;
        EXPECT_EQ(button->invisible, c.invisible) << c.attributes;
        size_t errors = 0;
        // rfind with position 0 matches only at the start of the line, so a line that merely
        // mentions the word further on is not counted. The comparison adds 1 or 0.
        for (const auto& line : logs.lines()) errors += line.rfind("ERROR|", 0) == 0;
        EXPECT_EQ(errors, c.errors) << c.attributes;
    }
}

}  // namespace
}  // namespace tabulo_test
