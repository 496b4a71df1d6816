// Tables and lists read back as values, cell texts as literals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>

#include "tabulo/utils_odoo_conn/table_widgets.h"
#include "test_support.h"

using namespace tabulo::utils_odoo_conn;
using tabulo_test::LogCapture;

namespace {
// Fills small tables and lists offscreen and checks what the helpers read back from them as
// values. The table built here leaves a cell without an item where the text is null, which the
// reading tests use to tell a missing cell from a filled one. A cell's text goes through
// evalValue, which reads a literal or keeps the text and warns, and getRowsFromTableWidget gathers
// the results as lists or dictionaries. The last test sizes columns and compares them with the
// width each cell asks for. The caller owns the table returned.
QTableWidget* table(int rows, int columns, const std::vector<std::vector<const char*>>& texts) {
    auto* t = new QTableWidget(rows, columns);
    for (int r = 0; r < static_cast<int>(texts.size()); ++r)
        for (int c = 0; c < static_cast<int>(texts[r].size()); ++c)
            if (texts[r][c]) t->setItem(r, c, new QTableWidgetItem(texts[r][c]));
    return t;
}
}  // namespace

TEST(TableWidgets, CellTextsAreReadAsLiteralsOrKeptAsText) {
    tabulo_test::app();
    struct Case {
        const char* text;
        const char* literal;  // the value's literal form
        bool warned;
    };
    LogCapture log;
    // Only literals are read; nothing is computed, so 1+2 and len('a') stay texts. Twenty nines
    // exceed a 64-bit integer, whose largest value has nineteen digits, and stay a text as well.
    // Blanks and tabs around a literal are dropped.
    for (const Case& c : std::vector<Case>{{"42", "42", false},
                                           {"-1.5", "-1.5", false},
                                           {"'abc'", "'abc'", false},
                                           {"True", "True", false},
                                           {"None", "None", false},
                                           {"[1, 'x']", "[1, 'x']", false},
                                           {" \t(1, {2: 'b'})\t ", "(1, {2: 'b'})", false},
                                           {"abc", "'abc'", true},
                                           {"1+2", "'1+2'", true},
                                           {"", "''", true},
                                           {"len('a')", "\"len('a')\"", true},
                                           {"99999999999999999999", "'99999999999999999999'", true}}) {
        // Without this, the warning of one case would be counted for the next.
        log.clear();
        EXPECT_EQ(repr(evalValue(c.text)), c.literal) << c.text;
        EXPECT_EQ(!log.matching("WARNING|").empty(), c.warned) << c.text;
    }
}

TEST(TableWidgets, RowsAsListsAndAsDictionaries) {
    // Qt needs the application object before the first widget is made.
    tabulo_test::app();
    std::unique_ptr<QTableWidget> t(table(3, 3, {{"1", "'a'", "x"}, {"2", nullptr, "[3]"}, {nullptr, nullptr, "z"}}));
    EXPECT_EQ(repr(getRowsFromTableWidget(t.get())), "[[1, 'a', 'x'], [2, '', [3]], ['', '', 'z']]");
    // Names go to the columns by position, id to 0 and name to 1. A cell without an item is left
    // out here, whereas the list form gives an empty text for it.
    EXPECT_EQ(repr(getRowsFromTableWidget(t.get(), "dict", {"id", "name"})), "{0: {'id': 1, 'name': 'a'}, 1: {'id': 2}}")
        << "the third column is never read; a row without named cells is left out";
    // The rows come in the order asked for, not in that of the table.
    EXPECT_EQ(repr(getRowsFromTableWidget(t.get(), "list", {}, {2, 0})), "[['', '', 'z'], [1, 'a', 'x']]");
    // A row number past the end gives a row of empty texts, one for each of the three columns.
    EXPECT_EQ(repr(getRowsFromTableWidget(t.get(), "list", {}, {7})), "[['', '', '']]");
    // Dictionaries without column names, like an unknown form, give None rather than an empty
    // result.
    EXPECT_TRUE(getRowsFromTableWidget(t.get(), "dict").isNone());
    EXPECT_TRUE(getRowsFromTableWidget(t.get(), "tree", {"id"}).isNone());
    removeRowFromTableWidget(t.get(), 0);
    EXPECT_EQ(t->rowCount(), 2);
    // Two rows are left, so row 9 does not exist and the call changes nothing.
    removeRowFromTableWidget(t.get(), 9);
    EXPECT_EQ(t->rowCount(), 2);
}

TEST(TableWidgets, ListWidgetTexts) {
    tabulo_test::app();
    QListWidget list;
    list.addItem("first");
    list.addItem("second");
    list.addItem("third");
    EXPECT_EQ(getRowsFromListWidget(&list), (std::vector<QString>{"first", "second", "third"}));
    EXPECT_TRUE(getSelectedRowsFromListWidget(&list).empty());
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    list.item(2)->setSelected(true);
    EXPECT_EQ(getSelectedRowsFromListWidget(&list), (std::vector<QString>{"third"}));
}

TEST(TableWidgets, ColumnsSizedToTheirContentsFollowTheWidestCellWhereverItIs) {
    tabulo_test::app();
    // A long page: the widest text of the first column lies far below the rows in view (and
    // past the thousand rows a view measures by itself); the second column's is a text of two
    // short lines beside a one-line text longer than either line; the third's title is wider
    // than its cells; the fourth is hidden.
    QTableWidget t(1500, 4);
    t.setHorizontalHeaderLabels({"A", "B", "A title wider than the cells below it", "D"});
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < 4; ++c) t.setItem(r, c, new QTableWidgetItem(QStringLiteral("ab")));
    t.item(1400, 0)->setText(QStringLiteral("a text much wider than all the others"));
    t.item(3, 1)->setText(QStringLiteral("two short\nlines"));
    t.item(9, 1)->setText(QStringLiteral("a single wider line"));
    t.setColumnHidden(3, true);
    // At this height only a small part of the 1500 rows is in view, and row 1400 is far outside
    // it.
    t.resize(900, 300);
    resizeColumnsToContents(&t);
    // The width the view's delegate asks for one cell, which serves as the lower bound for its
    // column.
    const auto asked = [&t](int r, int c) { return t.sizeHintForIndex(t.model()->index(r, c)).width(); };
    EXPECT_GE(t.columnWidth(0), asked(1400, 0));
    EXPECT_GE(t.columnWidth(1), asked(9, 1));
    EXPECT_LT(asked(3, 1), asked(9, 1)) << "the case needs the lines narrower than the single line";
    // Guards against one common width: the second column must stay narrower than the long text of
    // the first.
    EXPECT_LT(t.columnWidth(1), asked(1400, 0)) << "each column by its own cells";
    EXPECT_GE(t.columnWidth(2), t.horizontalHeader()->sectionSizeHint(2));
    // Makes sure that the title really is the widest thing in its column; otherwise the check
    // before it would pass on the cells alone.
    EXPECT_GT(t.horizontalHeader()->sectionSizeHint(2), asked(0, 2));
    EXPECT_TRUE(t.isColumnHidden(3)) << "a hidden column stays hidden";
}
