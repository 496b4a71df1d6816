// The save form's window over a FakeCad structure: the two-phase construction that lets a
// subclass's header, selection mode and context menu take effect, the remembered expanded
// nodes, the geometry and the question on closing, the search and filter proxy, and the cell
// delegates.
#include <gtest/gtest.h>

#include <algorithm>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/odoo_interface/save_form/node_proxy_model.h"
#include "kestro_plm_core/odoo_interface/save_form/save_delegates.h"
#include "kestro_plm_core/odoo_interface/save_form/save_dialog_common.h"
#include "kestro_plm_core/odoo_interface/save_form/save_form_style.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"
#include "save_tree_support.h"
#include "support.h"
#include "tabulo/theme/apply.h"

namespace kestro_plm_core::testing {
namespace {

using common::Value;
using odoo_interface::NodeComputedProxyModel;
using odoo_interface::SaveDialogCommon;

// A form with the application's columns, a chosen selection mode and a row menu of its own.
class ColumnsForm : public SaveDialogCommon {
public:
    using SaveDialogCommon::SaveDialogCommon;
    // Throws on demand. The flag is off while the form is built, so construction gets the full
    // header, and a test that sets it later sees how a live form copes with a header that cannot
    // be read.
    Value getMainTreeHeader() override {
        if (headerFails) throw std::runtime_error("no header now");
        return defaultSaveHeader();
    }
    // Read from the field at each call, so a test can change the key on a finished form and ask
    // selectionMode() again.
    QString selectionModeKey() override { return selectionKey; }
    // Keeps only the position of the event and opens nothing, so no menu waits for a user while a
    // test runs.
    void main_tree_view_context_menu(QContextMenuEvent* event) override { menus.push_back(event->pos()); }
    // Stands in for the question to the user: it counts each time it is asked and gives the
    // prepared answer, so no modal box blocks the test.
    bool askDropChanges() override {
        ++questions;
        return answer;
    }

    // Must differ from "extended", which is also what an unknown or empty key ends in. Only with
    // another mode does the tree show that the override was reached while it was built.
    QString selectionKey = "multi";
    std::vector<QPoint> menus;
    bool headerFails = false;
    // False means No: reject() then leaves the form open. A test that closes through reject() has
    // to set this first; accept() does not ask.
    bool answer = false;
    int questions = 0;
};

// GoogleTest makes a new fixture for each test, so properties written into the scene's nodes do
// not reach the next one. The forms are locals of the test bodies and receive a bare pointer to
// the scene's structure; they are gone before the fixture destroys the scene.
class SaveTreeForm : public ::testing::Test {
protected:
    // Goes through create() because a virtual call made in a base constructor would not reach the
    // overrides of the subclass. The name also selects the settings store, so tests that look at
    // stored geometry pass names of their own.
    template <class Form = ColumnsForm>
    std::unique_ptr<Form> form(const QString& name = "SaveTreeFormTest", Qt::WindowFlags flags = {}) {
        return SaveDialogCommon::create<Form>(nullptr, flags, scene.structure.get(), scene.connector, name);
    }
    // Counts what the proxy lets through, whether or not the view has it expanded: one for each
    // row plus the count below it. A chain of top, frame and one bolt gives 1 + (1 + (1 + 0)) = 3.
    int visibleRows(QAbstractItemModel& model, const QModelIndex& parent = QModelIndex()) {
        int count = 0;
        for (int row = 0; row < model.rowCount(parent); ++row) count += 1 + visibleRows(model, model.index(row, 0, parent));
        return count;
    }

    SaveTreeScene scene;
};

// Asks for a Qt::Tool window and expects an ordinary one: the form replaces the window type it is
// given. The mask leaves the type bits alone in the comparison, so title bar hints and the like do
// not matter.
TEST_F(SaveTreeForm, TheBaseFormAloneHasNoColumnsAndAnOrdinaryWindow) {
    auto base = form<SaveDialogCommon>("SaveDialogCommon", Qt::Tool);
    EXPECT_EQ(base->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_EQ(base->styleSheet(), QString(odoo_interface::MAIN_SCREEN_STYLE));
    EXPECT_EQ(base->treeModel()->columnCount(), 0);
    // Without a header no preview column can be found and the branch goes to column 1, the same
    // value _previewColumn() falls back to when reading the header fails.
    EXPECT_EQ(base->main_tree_view->treePosition(), 1);
    EXPECT_EQ(base->main_tree_view->itemDelegateForColumn(0), nullptr);
    EXPECT_EQ(base->main_tree_view->model(), base->main_tree_proxy);
    EXPECT_EQ(base->main_tree_proxy->sourceModel(), base->treeModel());
    EXPECT_EQ(base->windowTitle(), QString::fromStdString(cad::GLOBAL_CONFIGURATION().applicationName()));
    EXPECT_EQ(base->status_tip_label->text(), "Ready");
    EXPECT_EQ(base->main_tree_view->objectName(), "mainTreeView");
    EXPECT_EQ(base->toolbar->objectName(), "mainToolBar");
    EXPECT_EQ(base->stackedWidget->currentIndex(), 0);
    EXPECT_EQ(base->main_tree_view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(base->isVisible());
    // Asks isHidden() and not isVisible(): the form was never shown, so isVisible() would be false
    // for the strip in both states, while isHidden() tells whether the strip itself was put away.
    EXPECT_TRUE(base->toolbar_container->isHidden()) << "no empty strip above the tree";
    base->toolbar->addAction("Upload");
    EXPECT_FALSE(base->toolbar_container->isHidden()) << "the strip shows once it holds an action";
    base->setStatusTip("Saving");
    EXPECT_EQ(base->status_tip_label->text(), "Saving");
    EXPECT_EQ(base->statusTip(), "Saving");
}

// Each expectation here differs from the plain form or depends on the columns, so it holds only if
// the subclass's overrides were in force when the tree was set up. The delegates are found by
// column number: moving a column in the header means changing these numbers too.
TEST_F(SaveTreeForm, ASubclassesHooksShapeTheTreeItBuilds) {
    auto f = form();
    EXPECT_EQ(f->treeModel()->columnCount(), 12);
    EXPECT_EQ(f->main_tree_view->treePosition(), 0) << "the branch is drawn in the preview column";
    EXPECT_EQ(f->main_tree_view->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(f->main_tree_view->itemDelegateForColumn(4), f->name_delegate);
    EXPECT_EQ(f->main_tree_view->itemDelegateForColumn(5), f->name_delegate);
    EXPECT_EQ(f->main_tree_view->itemDelegateForColumn(7), f->cut_item_delegate);
    EXPECT_EQ(f->main_tree_view->itemDelegateForColumn(10), f->has2d_delegate);
    EXPECT_EQ(f->main_tree_view->itemDelegateForColumn(11), f->file_path_delegate);
    EXPECT_EQ(f->main_tree_view->itemDelegateForColumn(6), nullptr);
    // Section -1 is no section: a new tree carries no sort mark.
    EXPECT_EQ(f->main_tree_view->header()->sortIndicatorSection(), -1);
    EXPECT_EQ(f->main_tree_view->editTriggers(), QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    // Sent to the viewport, since a scroll area receives its mouse and menu events there.
    // sendEvent() returns after delivery, so the recorded position can be read at once.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 6), QPoint(5, 6));
    QApplication::sendEvent(f->main_tree_view->viewport(), &menu);
    ASSERT_EQ(f->menus.size(), 1u);
    EXPECT_EQ(f->menus[0], QPoint(5, 6));

    // The capture starts before the header is made to fail. The error must end in the log and in
    // fallback column 1, not leave _previewColumn() as an exception.
    LogCapture log;
    f->headerFails = true;
    EXPECT_EQ(f->_previewColumn(), 1);
    EXPECT_FALSE(log.matching("Cannot locate the preview column: 'no header now'").empty());
}

TEST_F(SaveTreeForm, SelectionModesByKey) {
    auto f = form();
    // The last two rows are the fallback: an empty key and "Single" with a capital both give the
    // extended mode, so keys are compared with their case.
    for (const auto& [key, mode] : std::vector<std::pair<QString, QAbstractItemView::SelectionMode>>{
             {"extended", QAbstractItemView::ExtendedSelection},
             {"multi", QAbstractItemView::MultiSelection},
             {"single", QAbstractItemView::SingleSelection},
             {"", QAbstractItemView::ExtendedSelection},
             {"Single", QAbstractItemView::ExtendedSelection}}) {
        f->selectionKey = key;
        EXPECT_EQ(f->selectionMode(), mode) << key.toStdString();
    }
    EXPECT_EQ(SaveDialogCommon::selectionModes()[1].label, "Click to toggle each row");
}

TEST_F(SaveTreeForm, ExpandedNodesAreRememberedAndExpandedAgain) {
    auto f = form();
    QTreeView& view = *f->main_tree_view;
    auto& proxy = *f->main_tree_proxy;
    const QModelIndex root = proxy.index(0, 0);
    // Expanding, collapsing and expanding again must leave one entry for the root, not two, and
    // the repeated expansion of the frame below adds none either. Hence two entries, with the
    // frame at index 1.
    view.expand(root);
    view.collapse(root);
    view.expand(root);
    const QModelIndex frame = proxy.index(0, 0, root);
    view.expand(frame);
    view.expand(frame);
    ASSERT_EQ(f->main_tree_expanded_node.size(), 2u);
    // The remembered indexes belong to the source model, not the proxy: they are resolved through
    // treeModel() here and have to be mapped before the view can use them.
    EXPECT_EQ(f->treeModel()->nodeFromIndex(f->main_tree_expanded_node[1]), &scene.at({0}));
    view.collapse(proxy.index(1, 0, root));  // never expanded
    EXPECT_EQ(f->main_tree_expanded_node.size(), 2u);

    // A reset of the tree around a long operation, then the form puts the expansion back.
    view.collapseAll();
    // The list is written anew, parent before child, so the check does not depend on what
    // collapseAll() left in it. The indexes come from the source model, as the form itself keeps
    // them.
    f->main_tree_expanded_node = {f->treeModel()->index(0, 0), f->treeModel()->index(0, 0, f->treeModel()->index(0, 0))};
    proxy.setFilter(QStringList{}, {});
    f->restoreEditStructure();
    EXPECT_TRUE(view.isExpanded(proxy.index(0, 0)));
    EXPECT_TRUE(view.isExpanded(proxy.index(0, 0, proxy.index(0, 0))));
    EXPECT_EQ(f->getSourceNode(proxy.index(0, 0, proxy.index(0, 0))), &scene.at({0}));
    // An invalid index, as a click beside the rows gives, yields null and not the root.
    EXPECT_EQ(f->getSourceNode(QModelIndex()), nullptr);
}

TEST_F(SaveTreeForm, ClosingAsksFirstAndKeepsTheGeometryPerForm) {
    // No other test in this file uses the two geometry names, so neither store receives a geometry
    // from another form here.
    auto f = form("GeometryOne");
    f->resize(640, 360);
    f->show();
    f->answer = false;
    f->reject();
    EXPECT_TRUE(f->isVisible()) << "No keeps the form open";
    EXPECT_FALSE(f->settings->contains("global_window_geometry"));
    f->answer = true;
    f->reject();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), QDialog::Rejected);
    EXPECT_TRUE(f->settings->contains("global_window_geometry"));
    EXPECT_EQ(f->questions, 2);

    auto other = form("GeometryTwo");
    EXPECT_FALSE(other->settings->contains("global_window_geometry")) << "each definition name has its own store";
    // This form was never shown and its answer is still No, yet accept() goes through and stores
    // the geometry.
    other->accept();
    EXPECT_EQ(other->questions, 0) << "accepting asks nothing";
    EXPECT_TRUE(other->settings->contains("global_window_geometry"));
}

TEST_F(SaveTreeForm, SearchTermsAndFiltersKeepTheAncestorsOfWhatMatches) {
    auto f = form();
    NodeComputedProxyModel& proxy = *f->main_tree_proxy;
    const int all = visibleRows(proxy);
    EXPECT_EQ(all, 8);
    struct Case {
        QStringList terms;
        QStringList filters;
        int rows;
    };
    // The counts include ancestors. Terms are trimmed, compared without case and joined by "or",
    // and a blank one is dropped. Where nothing matches, even the top row goes, hence 0. Terms and
    // filters must both hold: in the last case the two washer rows match both, and with top and
    // frame that makes 4.
    const std::vector<Case> cases{
        {{"  "}, {}, 8},
        {{"bolt <m8"}, {}, 3},            // top > frame > the M8 bolt
        {{"WASHER ", "nut"}, {}, 5},      // any term, any column: two washer rows, the M8 bolt and their parents
        {{"bracket.fprt"}, {}, 2},        // the file path column is searched too
        {{}, {"Missing product name"}, 0},
        {{}, {"Readonly"}, 0},            // every name and code cell can be written
        {{"washer"}, {"Missing product code"}, 4},
    };
    // All cases run on the same proxy, so each call must replace the terms and filters of the one
    // before, not add to them.
    for (const auto& c : cases) {
        proxy.setFilter(c.terms, c.filters);
        EXPECT_EQ(visibleRows(proxy), c.rows) << c.terms.join("|").toStdString() << " " << c.filters.join("|").toStdString();
    }
    // Predicates replace the built-in filters.
    proxy.setPredicates(NodeComputedProxyModel::Predicates{
        {"bolts", [](model_object::RelationModelObject* r) { return r->innerFileNode()->fileName().find("bolt") != std::string::npos; }},
        {"broken", [](model_object::RelationModelObject*) -> bool { throw std::runtime_error("no such field"); }}});
    LogCapture log;
    // The throwing predicate stands first, so the second must still be consulted after the
    // failure. The failure is logged and decides nothing: the two bolt rows with frame and top
    // give 4.
    proxy.setFilter(QStringList{}, {"broken", "bolts"});
    EXPECT_EQ(visibleRows(proxy), 4);
    EXPECT_FALSE(log.matching("Filter failed on a row: no such field").empty());
    // The two filter names are still set, but no predicate answers to them any more. The rows must
    // return without another setFilter() call.
    proxy.setPredicates(NodeComputedProxyModel::Predicates{});
    EXPECT_EQ(visibleRows(proxy), 8) << "an empty table: the filters have no effect";
    // A match keeps its ancestors but not its descendants: top and frame stay, while the bolts and
    // the washer under the frame are hidden.
    proxy.setFilter(QString("frame"), {});
    EXPECT_EQ(visibleRows(proxy), 2);
    proxy.setFilter(QString(), {});
    EXPECT_EQ(visibleRows(proxy), 8) << "rows a removed term hid come back at every level";
}

// Names sort by the platform's comparison of their texts, in both directions: "Part 10" before
// "Part 9", as Qt's own proxy orders them.
TEST_F(SaveTreeForm, NamesSortByThePlatformsComparison) {
    auto f = form();
    // The ERP field the P.Name column shows.
    std::string nameField;
    // The field name is read from the header definition, not written here: the third element of
    // the column without its first 17 characters.
    for (const Value& column : defaultSaveHeader())
        if (column[0] == Value("P.Name")) nameField = column[2].get<std::string>().substr(17);
    auto& children = scene.root().children();
    ASSERT_GE(children.size(), 2u) << "the case needs rows to sort";
    // Neither in numeric nor in text order, so an unsorted tree fails. Children past the eighth
    // reuse the numbers with a hundred added: the tenth, i = 9, becomes 6 + 100 = 106, which keeps
    // the names distinct.
    const int numbers[] = {9, 6, 11, 10, 2, 30, 4, 12};
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->innerFileNode()->setOdooProps(
            Value::object(), Value{{nameField, "Part " + std::to_string(numbers[i % 8] + int(i / 8) * 100)}},
            children[i]->configuration());
    // Found by its title, so the test survives a moved column; -1 stays if the title is absent and
    // stops the test below.
    int nameColumn = -1;
    for (int c = 0; c < f->main_tree_proxy->columnCount(); ++c)
        if (f->main_tree_proxy->headerData(c, Qt::Horizontal).toString() == "P.Name") nameColumn = c;
    ASSERT_GE(nameColumn, 0);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        f->main_tree_view->sortByColumn(nameColumn, order);
        const QModelIndex root = f->main_tree_proxy->index(0, 0);
        QStringList shown;
        for (int row = 0; row < f->main_tree_proxy->rowCount(root); ++row)
            shown << f->main_tree_proxy->index(row, nameColumn, root).data().toString();
        // Sorting a copy of what is shown compares the order alone. Reversing it for the
        // descending case is exact because no two names are equal.
        QStringList sorted = shown;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
        if (order == Qt::DescendingOrder) std::reverse(sorted.begin(), sorted.end());
        EXPECT_EQ(shown, sorted) << shown.join(", ").toStdString();
        // One check for both directions: "Part 10" stands first exactly when the order is
        // ascending, because '1' sorts before '9'.
        if (shown.contains("Part 9") && shown.contains("Part 10")) {
            EXPECT_EQ(shown.indexOf("Part 10") < shown.indexOf("Part 9"), order == Qt::AscendingOrder);
        }
    }
}

TEST_F(SaveTreeForm, BadgesRecogniseTheirValues) {
    using odoo_interface::cut_item_badge_style;
    using odoo_interface::has2d_badge_style;
    // The text is trimmed and compared without case, and a real boolean counts by its text.
    for (const QVariant& yes : {QVariant("True"), QVariant(" TRUE "), QVariant(true)})
        EXPECT_EQ(has2d_badge_style(yes)->background, "#E8F5E9");
    EXPECT_EQ(has2d_badge_style("False")->background, "#F1F3F5");
    // Stricter than the cut item badge below, which takes "1" and "yes" as well: here they give no
    // badge at all, as an empty value does.
    for (const QVariant& plain : {QVariant("1"), QVariant("yes"), QVariant("")}) EXPECT_FALSE(has2d_badge_style(plain));
    for (const QVariant& yes : {QVariant("Yes"), QVariant("1"), QVariant("TRUE")})
        EXPECT_EQ(cut_item_badge_style(yes)->text, "Yes");
    for (const QVariant& no : {QVariant("No"), QVariant("0"), QVariant("false")})
        EXPECT_EQ(cut_item_badge_style(no)->foreground, "#C62828");
    EXPECT_FALSE(cut_item_badge_style("maybe"));
}

TEST_F(SaveTreeForm, TheCurrentCellShowsNoFocusFrameWhereItHasNoText) {
    auto f = form();
    f->resize(900, 400);
    f->show();
    QTreeView& view = *f->main_tree_view;
    // The cell as the tree paints it, focused or not.
    const auto painted = [&view](const QModelIndex& index, bool focused) {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = QRect(0, 0, 120, 32);
        option.state |= QStyle::State_Enabled | QStyle::State_Active;
        // The only difference between the two pictures of a cell, so any differing pixel comes
        // from the focus.
        if (focused) option.state |= QStyle::State_HasFocus;
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.itemDelegateForIndex(index)->paint(&painter, option, index);
        return image;
    };
    // The preview cell holds a picture and no text: a frame around its empty text would stand
    // beside the picture as a second, empty one.
    const QModelIndex preview = f->main_tree_proxy->index(0, 0);
    ASSERT_TRUE(preview.data(Qt::DisplayRole).toString().isEmpty());
    EXPECT_EQ(painted(preview, true), painted(preview, false));
    // A cell with text still shows where the keyboard is.
    const QModelIndex name = f->main_tree_proxy->index(0, 4);
    ASSERT_FALSE(name.data(Qt::DisplayRole).toString().isEmpty());
    // The counterpart that gives the equality above its meaning: it shows that the focus state
    // does reach the delegate and changes the picture.
    EXPECT_NE(painted(name, true), painted(name, false));
}

TEST_F(SaveTreeForm, TheCopyIconCopiesTheWholePathAndEditsPassUntrimmed) {
    auto f = form();
    f->resize(900, 400);
    f->show();
    QTreeView& view = *f->main_tree_view;
    view.expandAll();
    const QModelIndex pathCell = f->main_tree_proxy->index(0, 11);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 120, 24);
    const QRect icon = odoo_interface::FilePathCopyDelegate::_icon_rect(option);
    // Traced from the cell: QRect::right() is 0 + 120 - 1 = 119 and the centre line is (0 + 23) /
    // 2 = 11, so the icon starts at (97, 3) and is 16 pixels square.
    EXPECT_EQ(icon, QRect(119 - 22, 11 - 8, 16, 16));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(icon.center()), QPointF(icon.center()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // Emptied first, so the text found afterwards can only come from this click.
    QApplication::clipboard()->clear();
    EXPECT_TRUE(f->file_path_delegate->editorEvent(&release, f->main_tree_proxy, option, pathCell));
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(scene.path("top.fasm")));
    QMouseEvent elsewhere(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
    // Left of the icon, which starts at x = 97: false leaves the event to the view's ordinary
    // handling.
    EXPECT_FALSE(f->file_path_delegate->editorEvent(&elsewhere, f->main_tree_proxy, option, pathCell));

    const QModelIndex nameCell = f->main_tree_proxy->index(0, 4);
    // The editor is a child of the view but owned here. It is declared after the form and so
    // destroyed first, which takes it off its parent and avoids a second deletion.
    std::unique_ptr<QWidget> editor(f->name_delegate->createEditor(&view, option, nameCell));
    auto* line = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(line, nullptr);
    f->name_delegate->setEditorData(line, nameCell);
    EXPECT_EQ(line->text(), "Top");
    line->setText("  Top assembly ");
    f->name_delegate->setModelData(line, f->main_tree_proxy, nameCell);
    // Both leading spaces and the trailing one arrive in the node: the delegate hands the text on
    // as typed.
    EXPECT_EQ(scene.node("top.fasm").getComponentProp("name"), "  Top assembly ");
}

// A selected row keeps the state colours of its cells, and its other cells take the form's own
// light blue, also under the application's style sheet, whose selected rows take the palette's
// primary colour (a saturated red that drowned the state colours).
TEST_F(SaveTreeForm, ASelectedRowKeepsTheStateColoursOfItsCells) {
    const QString kept = qApp->styleSheet();
    // The style sheet belongs to the whole application and would reach later tests. A destructor
    // puts it back because a failed ASSERT leaves the function early.
    struct PutBack {
        QString sheet;
        ~PutBack() { qApp->setStyleSheet(sheet); }
    } putBack{kept};
    for (const bool applicationStyle : {false, true}) {
        SCOPED_TRACE(applicationStyle ? "under the application's style" : "alone");
        if (applicationStyle) {
            ASSERT_TRUE(tabulo::theme::apply(nullptr, true));
        }
        auto f = form();
        f->resize(1200, 400);
        f->show();
        QTreeView& view = *f->main_tree_view;
        view.expandAll();
        // Lets the pending layout and style work run before the cells are measured.
        QApplication::processEvents();
        const QModelIndex first = f->main_tree_proxy->index(0, 0);
        int coloured = -1, plain = -1;
        for (int column = 0; column < f->main_tree_proxy->columnCount(); ++column) {
            const QModelIndex cell = first.siblingAtColumn(column);
            // Hidden and very narrow columns are passed over, since a pixel is read near the right
            // end of the cell. The plain cell must also have no picture and no check box, which
            // could cover its ground.
            if (view.isColumnHidden(column) || view.visualRect(cell).width() < 12) continue;
            if (cell.data(Qt::BackgroundRole).isValid()) {
                if (coloured < 0) coloured = column;
            } else if (plain < 0 && !cell.data(Qt::DecorationRole).isValid() &&
                       !cell.data(Qt::CheckStateRole).isValid()) {
                plain = column;
            }
        }
        ASSERT_GE(coloured, 0) << "the case needs a cell with a state colour";
        ASSERT_GE(plain, 0) << "and one without";
        view.selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QApplication::processEvents();
        const QImage picture = view.viewport()->grab().toImage();
        const QColor highlight("#D3E3FD");
        // The right end of a cell holds no text: what is painted there is the cell's ground.
        const auto ground = [&](int column) {
            const QRect cell = view.visualRect(first.siblingAtColumn(column));
            return picture.pixelColor(cell.right() - 2, cell.center().y());
        };
        // Read at mid-height, where the state colour must remain. The next check reads the same x
        // at the cell's top row, where the selection colour must lie; together they tell a band
        // from a full fill.
        EXPECT_EQ(ground(coloured), first.siblingAtColumn(coloured).data(Qt::BackgroundRole).value<QBrush>().color())
            << "column " << coloured << ": the state colour shows through the selection";
        const QRect colouredCell = view.visualRect(first.siblingAtColumn(coloured));
        EXPECT_EQ(picture.pixelColor(colouredCell.right() - 2, colouredCell.top()), highlight)
            << "the selection shows as a band along the cell's edge";
        EXPECT_EQ(ground(plain), highlight) << "column " << plain << ": a cell without state colour is filled";
    }
}

TEST_F(SaveTreeForm, StatusIconsArePaintedAtTheirSize) {
    // The same pixel, (53, 46), is read with and without a badge colour: blue in the first, the
    // body's grey in the second, although "check" is asked for both times. QColor::name() leaves
    // out alpha, so only the colours are compared.
    const QImage included = odoo_interface::build_status_document_icon("#EDEFF2", "#1E88E5", "check").pixmap(64).toImage();
    EXPECT_EQ(included.size(), QSize(64, 64));
    EXPECT_EQ(included.pixelColor(2, 2).alpha(), 0) << "transparent around the document";
    EXPECT_EQ(included.pixelColor(53, 46).name(), QColor("#1E88E5").name()) << "the blue badge";
    const QImage bare = odoo_interface::build_status_document_icon("#EDEFF2", "", "check").pixmap(64).toImage();
    EXPECT_EQ(bare.pixelColor(53, 46).name(), QColor("#EDEFF2").name()) << "no badge: the body shows";
    const QImage problem = odoo_interface::build_problem_icon().pixmap(64).toImage();
    EXPECT_EQ(problem.pixelColor(12, 54).name(), QColor("#C62828").name());
}

}  // namespace
}  // namespace kestro_plm_core::testing
