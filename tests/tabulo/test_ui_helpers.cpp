// File dialogs (through stand-ins), button rows, margins, the required look, icons, images
// from server data, table filling and the progress window, offscreen.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "tabulo/theme/theme.h"
#include "tabulo/utils_odoo_conn/progress_bar.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "test_support.h"

using namespace tabulo::utils_odoo_conn;

// Checks the small widget helpers one by one, from the file dialogs to the progress window. The
// fixture makes sure the application exists before each test and afterwards puts back the two
// settings the helpers share across the process, the file dialogs and the theme. The library
// folder is a third such setting, which the icon test resets itself. Most tests call a helper and
// then read the finished widget; the dialog test swaps in functions that record their arguments
// and return a prepared answer.
class UiHelpers : public ::testing::Test {
protected:
    void SetUp() override { tabulo_test::app(); }
    void TearDown() override {
        setFileDialogs({});
        // A palette loaded by one test would otherwise colour the next, and the background test
        // starts from the default colour.
        tabulo::theme::reset();
    }
};

TEST_F(UiHelpers, FileDialogsAnswerEmptyTextWhenCancelledOrMissing) {
    QTemporaryDir dir;
    const QString existing = dir.filePath("a.txt");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QString answer;
    QString seenTitle, seenStart, seenFilter;
    setFileDialogs({[&](const QString& t, const QString& s) {
                        seenTitle = t;
                        seenStart = s;
                        return answer;
                    },
                    [&](const QString& t, const QString&, const QString& filter) {
                        seenTitle = t;
                        seenFilter = filter;
                        return answer;
                    },
                    [&](QWidget*, const QString& t, const QString&) {
                        seenTitle = t;
                        return answer;
                    }});
    answer = "";
    EXPECT_EQ(getFileFromSystem(), "");
    EXPECT_EQ(seenTitle, "Open");
    EXPECT_EQ(seenStart, "/home/");
    answer = dir.filePath("missing.txt");
    // A chosen path that does not exist counts as no choice.
    EXPECT_EQ(getFileFromSystem(), "");
    answer = existing;
    EXPECT_EQ(getFileFromSystem("Pick"), existing);
    EXPECT_EQ(getDirectoryFileToSaveSystem(nullptr, dir.path(), "*.pdf"), existing);
    EXPECT_EQ(seenTitle, "Save file");
    EXPECT_EQ(seenFilter, "*.pdf");
    answer = "";
    EXPECT_EQ(getDirectoryFromSystem(), "");
    EXPECT_EQ(seenTitle, "Select Directory");
}

TEST_F(UiHelpers, ButtonBoxPutsTheButtonsOnTheAskedSide) {
    struct Case {
        const char* spacer;
        int okIndex;
        int spacerIndex;  // -1: none
    };
    // On the right the spacer takes index 0 and pushes Ok to 1; on the left it follows both
    // buttons at index 2. Another word, such as middle, gives the two buttons alone.
    for (const Case& c : std::vector<Case>{{"right", 1, 0}, {"left", 0, 2}, {"middle", 0, -1}}) {
        auto [layout, ok, cancel] = getButtonBox(c.spacer);
        EXPECT_EQ(ok->text(), "Ok");
        EXPECT_EQ(cancel->text(), "Cancel");
        EXPECT_EQ(layout->indexOf(ok), c.okIndex) << c.spacer;
        EXPECT_EQ(layout->count(), c.spacerIndex < 0 ? 2 : 3) << c.spacer;
        if (c.spacerIndex >= 0) {
            QSpacerItem* s = layout->itemAt(c.spacerIndex)->spacerItem();
            // spacerItem answers null for an item that holds a widget, so the test has to stop
            // here before the pointer is used.
            ASSERT_NE(s, nullptr) << c.spacer;
            EXPECT_EQ(s->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        }
        // A layout deletes its items but not the widgets in them, so the buttons are deleted
        // separately.
        delete ok;
        delete cancel;
        delete layout;
    }
}

TEST_F(UiHelpers, MarginsAndSpacingNeverZero) {
    // Zero stands for the default of 6; another width, here 26, is used for the spacing and all
    // four margins.
    for (auto [force, expected] : std::vector<std::pair<int, int>>{{0, 6}, {26, 26}}) {
        QVBoxLayout lay;
        setLayoutMarginAndSpacing(&lay, force);
        EXPECT_EQ(lay.spacing(), expected);
        EXPECT_EQ(lay.contentsMargins(), QMargins(expected, expected, expected, expected));
    }
}

TEST_F(UiHelpers, RequiredBackgroundFollowsThePaletteInForce) {
    QWidget w;
    setRequiredBackground(&w, "");
    EXPECT_EQ(w.styleSheet(), "background-color: #d2d2ff");
    // The palette is read at each call, so a theme loaded later shows the next time the helper
    // runs.
    tabulo::theme::load(common::Value::parse(R"({"required": "#123456"})"));
    setRequiredBackground(&w, "border: 1px;");
    // The colour is appended directly to the caller's style, which therefore has to end with its
    // own semicolon.
    EXPECT_EQ(w.styleSheet(), "border: 1px;background-color: #123456");
}

TEST_F(UiHelpers, IconPathLooksInTheModuleFolderThenTheLibrary) {
    QTemporaryDir install;
    setLibraryFolder(install.filePath("Tabulo"));
    // The library folder named above has not been created yet, and a name found nowhere gives an
    // empty text.
    EXPECT_EQ(getIconPath("no_such_icon.png"), "");
    const QString libImages = QDir(libraryFolder()).filePath("images");
    ASSERT_TRUE(QDir().mkpath(libImages));
    QFile icon(QDir(libImages).filePath("mail.png"));
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    // The file stays empty: the lookup goes by its existence and does not read a picture.
    icon.close();
    EXPECT_EQ(getIconPath("mail.png"), icon.fileName());
    const QString moduleImages = QDir(moduleFolder()).filePath("images");
    // An empty folder is enough to hide the library's icon. The search settles on the first images
    // folder that exists and does not go on to the next when the file is missing there.
    ASSERT_TRUE(QDir().mkpath(moduleImages));
    EXPECT_EQ(getIconPath("mail.png"), "") << "the module's own images folder comes first";
    // The temporary folder is removed at the end of this test, and TearDown does not reset this
    // setting.
    setLibraryFolder({});
}

TEST_F(UiHelpers, ImageLabelIsStretchedToTheAskedSize) {
    const QByteArray png = tabulo_test::pngOf(200, 100, Qt::red);
    // The picture is twice as wide as high but comes out square, so its proportions are not kept.
    // The line break after the base64 text must do no harm.
    std::unique_ptr<QLabel> label(getQtImageFromContent(png.toBase64() + "\n", 120, 120));
    EXPECT_EQ(label->pixmap().size(), QSize(120, 120));
    EXPECT_EQ(label->size(), QSize(120, 120));
    // The last argument says that the content is the picture's own bytes, not base64.
    std::unique_ptr<QLabel> raw(getQtImageFromContent(png, 20, 20, false));
    EXPECT_EQ(raw->pixmap().size(), QSize(20, 20));
    // Content that gives no picture still makes a label of the asked size, so a form keeps its
    // layout.
    std::unique_ptr<QLabel> unreadable(getQtImageFromContent("bm90IGFuIGltYWdl", 30, 30));
    EXPECT_EQ(unreadable->size(), QSize(30, 30));
    // Five characters cannot be base64, since one is left over after a group of four. This throws,
    // unlike bytes that merely are no picture.
    EXPECT_THROW(getQtImageFromContent("abcde"), std::invalid_argument);
}

TEST_F(UiHelpers, PopulateTableReplacesOrAppends) {
    QTableWidget table;
    // Without a table the helper returns an empty result and does nothing else.
    EXPECT_TRUE(commonPopulateTable({"a"}, {}, nullptr).empty());

    const std::vector<QString> headers = {"name", "value", "note"};
    // A row is either a list by position or a map by header name, and both kinds may be mixed. The
    // flags are given by column number; column 0 is not named and gets the default, which can be
    // selected but not edited.
    auto rows = commonPopulateTable(headers, {std::vector<TableCell>{QString("x"), QString("1"), QString("n")},
                                              std::vector<TableCell>{QString("y"), QString("2")},
                                              std::map<QString, TableCell>{{"name", QString("z")}}},
                                    &table, {{1, Qt::ItemIsEnabled | Qt::ItemIsEditable}, {2, Qt::ItemIsUserCheckable}},
                                    false, QString("12px"));
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.horizontalHeaderItem(2)->text(), "note");
    EXPECT_EQ(table.item(1, 2)->text(), "") << "a short row leaves empty text";
    // The returned map mirrors the table by row number and header, including the texts filled in
    // for missing cells.
    EXPECT_EQ(std::get<QString>(rows[1]["note"]), "");
    EXPECT_EQ(std::get<QString>(rows[2]["name"]), "z");
    EXPECT_TRUE(table.item(0, 1)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(table.item(0, 0)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(table.item(0, 0)->flags().testFlag(Qt::ItemIsSelectable));
    // Qt draws a box only where a check state is set, so the flag alone would show none.
    EXPECT_EQ(table.item(0, 2)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(table.item(0, 0)->data(Qt::CheckStateRole).isValid()) << "only a checkable column has boxes";
    EXPECT_EQ(table.item(0, 0)->font().pointSize(), 12);
    // The cells share one font until one of them is given another.
    QFont bold = table.item(0, 0)->font();
    bold.setBold(true);
    table.item(0, 0)->setFont(bold);
    EXPECT_FALSE(table.item(1, 0)->font().bold());
    EXPECT_EQ(table.item(1, 0)->font().pointSize(), 12);

    // The list view's filling, without the map of the rows, makes the same table.
    QTableWidget same;
    populateTable(headers, {std::vector<TableCell>{QString("x"), QString("1"), QString("n")},
                            std::vector<TableCell>{QString("y"), QString("2")},
                            std::map<QString, TableCell>{{"name", QString("z")}}},
                  &same, {{1, Qt::ItemIsEnabled | Qt::ItemIsEditable}, {2, Qt::ItemIsUserCheckable}}, false,
                  QString("12px"));
    ASSERT_EQ(same.rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(same.item(r, c)->text(), table.item(r, c)->text()) << r << "," << c;
            EXPECT_EQ(same.item(r, c)->flags(), table.item(r, c)->flags()) << r << "," << c;
            EXPECT_EQ(same.item(r, c)->data(Qt::CheckStateRole), table.item(r, c)->data(Qt::CheckStateRole));
            EXPECT_EQ(same.item(r, c)->font().pointSize(), 12);
        }

    // The table takes over a widget set into a cell, so the test does not delete the button.
    auto* button = new QPushButton("go");
    auto appended = commonPopulateTable(headers, {std::vector<TableCell>{QString("w"), button}}, &table, {}, true);
    EXPECT_EQ(table.rowCount(), 4);
    ASSERT_EQ(appended.size(), 1u);
    // Appending returns only the new rows, keyed by their place in the table: after rows 0 to 2
    // the first one is 3.
    EXPECT_EQ(appended.begin()->first, 3);
    EXPECT_EQ(table.cellWidget(3, 1), button);
    EXPECT_EQ(std::get<QWidget*>(appended[3]["value"]), button);

    // Filling without rows and without appending still replaces the headers, so four rows become
    // none and three columns become one.
    auto none = commonPopulateTable({"only"}, {}, &table);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 1);
}

TEST_F(UiHelpers, FontSizeRule) {
    EXPECT_EQ(fontPointSize(QString("12px")), 12);
    EXPECT_EQ(fontPointSize(QString("large")), 12);
    // The fraction is cut off, not rounded, so 9.7 gives 9.
    EXPECT_EQ(fontPointSize(9.7), 9);
}

TEST_F(UiHelpers, ProgressStepsAndStopsShortOfTheMaximum) {
    OpenProgressBar bar;
    EXPECT_FALSE(bar.isVisible());
    // reInit has to come first; a step on a window that was not started is a logic error.
    EXPECT_THROW(bar.goOn(), std::logic_error);
    bar.reInit();
    EXPECT_EQ(bar.windowTitle(), "Progress");
    EXPECT_EQ(bar.labelText(), "Progress");
    EXPECT_EQ(bar.maximum(), 100);
    // The default step is 7, so fourteen steps make 98. A fifteenth would make 105, past the
    // maximum of 100, and therefore changes only the text.
    for (int i = 0; i < 14; ++i) bar.goOn();
    EXPECT_EQ(bar.value(), 98);
    bar.goOn("fifteenth");
    EXPECT_EQ(bar.value(), 98) << "past the maximum the bar keeps its last value";
    EXPECT_EQ(bar.labelText(), "fifteenth");
    // An empty text brings back the default label.
    bar.goOn("");
    EXPECT_EQ(bar.labelText(), "Progress");
    EXPECT_TRUE(bar.isVisible());

    bar.reInit(70, "Saving", 7);
    bar.goOn();
    EXPECT_EQ(bar.value(), 7) << "a new run counts from the start";
    // One step and nine more make 70, exactly the maximum. The run before could not hit its
    // maximum, as 100 is no multiple of 7, and so stayed visible.
    for (int i = 0; i < 9; ++i) bar.goOn();
    EXPECT_FALSE(bar.isVisible()) << "reaching the maximum resets and hides the dialog";
    bar.close();
}
