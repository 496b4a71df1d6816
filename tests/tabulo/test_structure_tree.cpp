// The structure tree over the test server's exploded and imploded bills of materials (a JSON text
// on Odoo 18, a value later), its filter and selection, and the answers it refuses.
#include <QApplication>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include "tabulo/views/tree_tree_obj.h"
#include "views_fixture.h"

namespace tabulo_test {
namespace {

using common::Value;
using tabulo::views::TreeTreeData;
using tabulo::views::TreeTreeView;

// Runs the structure tree at three depths: a whole view fed by the test server, a bare model fed
// by literal answers, and single nodes. The parameterised test logs in with the version it is
// given, calls loadIds on a TreeTreeView and reads the result through its proxyModel. The other
// tests need no server: they build TreeTreeData from a Value or a text and NodeComputed by hand.
// An answer is a pair, first the map of column labels, then the list of nodes, where each node is
// a pair of its values and its own list of nodes.
class StructureTreeTest : public FormServerTest, public ::testing::WithParamInterface<int> {};

TEST_P(StructureTreeTest, ShowsTheServersTreeBothWays) {
    login(GetParam());
    TreeTreeView down(*connection, "product.product", "getExpodedBom", true);
    // Before loadIds there is no root, and asking for the selection must still work and answer
    // nothing.
    EXPECT_EQ(down.getRootNode(), nullptr);
    EXPECT_TRUE(down.getSelectedNodes().empty());
    down.loadIds({7});
    auto* model = down.proxyModel;
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Product");
    // A plain index holds only while its model stays unchanged. It is used to the end of the test,
    // so nothing may be loaded into this view again; the other direction gets a view of its own.
    const QModelIndex bracket = model->index(0, 0);
    EXPECT_EQ(bracket.data().toString(), "Bracket");
    ASSERT_EQ(model->rowCount(bracket), 1);
    EXPECT_EQ(model->index(0, 0, bracket).data().toString(), "Hinge pin");
    EXPECT_EQ(model->index(0, 2, bracket).data().toDouble(), 4.0);
    EXPECT_FALSE(model->index(0, 0, bracket).data(Qt::DecorationRole).isNull()) << "leaves have the folder too";
    EXPECT_EQ(model->parent(model->index(0, 0, bracket)), bracket);

    TreeTreeView up(*connection, "product.product", "getImplodedBom");
    up.loadIds({8});
    const QModelIndex pin = up.proxyModel->index(0, 0);
    EXPECT_EQ(pin.data().toString(), "Hinge pin");
    EXPECT_EQ(up.proxyModel->index(0, 0, pin).data().toString(), "Bracket");

    // Opening a level widens the first column for the deeper, more indented names.
    down._qTreeView->show();
    // Measured once the view is shown but before the level opens. The events are run before the
    // second measurement, so that a resize that was only posted counts too.
    const int closed = down._qTreeView->columnWidth(0);
    down._qTreeView->expand(bracket);
    QApplication::processEvents();
    EXPECT_TRUE(down._qTreeView->isExpanded(bracket));
    EXPECT_GT(down._qTreeView->columnWidth(0), closed);
    // A name on the second level stands behind two indentations, one for each level, so the column
    // needs both plus the width of the text.
    EXPECT_GE(down._qTreeView->columnWidth(0), down._qTreeView->indentation() * 2 +
                                                   down._qTreeView->fontMetrics().horizontalAdvance("Hinge pin"));

    // The Rows flag selects an index in each of the four columns, which getSelectedNodes has to
    // bring down to one node.
    down._qTreeView->selectionModel()->select(bracket, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto nodes = down.getSelectedNodes();
    ASSERT_EQ(nodes.size(), 1u) << "one node for the row, whatever its columns";
    EXPECT_EQ(nodes[0]->id, 7);
}

INSTANTIATE_TEST_SUITE_P(Versions, StructureTreeTest, ::testing::Values(18, 19, 20));

TEST(StructureTree, FiltersLiterallyKeepsAncestorsAndRefusesOtherShapes) {
    app();
    const Value answer = Value::parse(R"([{"name": "Name", "code": "Code"},
      [[{"id": 1, "name": "Frame", "code": "F-1"},
        [[{"id": 2, "name": "Arm", "code": "A.*"}, [[{"id": 3, "name": "Bolt M8", "code": "B-8"}, []]]]]],
       [{"id": 4, "name": "Cover", "code": "C-1"}, []]]])");
    // The second model gets the same answer as a Value that holds JSON text, so the constructor
    // has to parse it first.
    const TreeTreeData fromValue(answer), fromText(Value(answer.dump()));
    EXPECT_EQ(fromValue.rowCount(), 2);
    EXPECT_EQ(fromText.rowCount(), 2);
    EXPECT_EQ(fromText.index(0, 1).data().toString(), "F-1");

    QSortFilterProxyModel proxy;
    // The match for "bolt" lies on the third level. Without recursive filtering the proxy would
    // drop Frame at the top, and everything below it with it.
    proxy.setRecursiveFilteringEnabled(true);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Column -1 searches all columns; the code "A.*" sought below stands in the second one.
    proxy.setFilterKeyColumn(-1);
    TreeTreeData model(answer);
    proxy.setSourceModel(&model);
    proxy.setFilterFixedString("bolt");
    ASSERT_EQ(proxy.rowCount(), 1) << "the cover goes, the frame stays as an ancestor";
    EXPECT_EQ(proxy.index(0, 0).data().toString(), "Frame");
    proxy.setFilterFixedString("A.*");
    EXPECT_EQ(proxy.rowCount(), 1) << "wildcards match themselves";

    // In turn: a node of three parts that starts with a number, a node without its list of
    // children, labels given as a list, and a map as the whole answer.
    for (const char* bad : {R"([{"name": "Name"}, [[1, {"name": "x"}, []]]])", R"([{"name": "Name"}, [[{"name": "x"}]]])",
                            R"([["name"], []])", R"({"a": 1})"})
        EXPECT_ANY_THROW(TreeTreeData{Value::parse(bad)}) << bad;
    // An answer with nothing in it makes an empty model without columns instead of an error. A map
    // is refused only when it holds something, as the last case above does.
    for (const char* empty : {"false", "[]", "\"\"", "{}"}) {
        const TreeTreeData none{Value::parse(empty)};
        EXPECT_EQ(none.rowCount(), 0);
        EXPECT_EQ(none.columnCount(), 0);
    }
    model.removeRows(0, 1, model.index(0, 0));
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}

TEST(StructureTree, ANodeMadeUnderAParentIsItsLastChildAndMovesWithSetParent) {
    using tabulo::views::NodeComputed;
    NodeComputed root(Value{{"name", "RootNode"}});
    auto* frame = new NodeComputed(Value{{"id", 1}, {"name", "Frame"}}, &root);
    auto* cover = new NodeComputed(Value{{"id", 4}, {"name", "Cover"}}, &root);
    ASSERT_EQ(root.size(), 2);
    EXPECT_EQ(root.childAtRow(0), frame);
    EXPECT_EQ(root.childAtRow(1), cover);
    EXPECT_EQ(frame->parent, &root);
    EXPECT_EQ(frame->id, 1);
    EXPECT_FALSE(frame->attributes.contains("id")) << "the id is not among the shown values";
    // an equal node is not that node
    NodeComputed twin(Value{{"id", 4}, {"name", "Cover"}});
    // Children are looked up by address, not by their values, and -1 means not found.
    EXPECT_EQ(root.rowOfChild(&twin), -1);
    EXPECT_EQ(root.rowOfChild(cover), 1);
    // given another parent, the node moves there as its last child
    cover->setParent(frame);
    // The move has to take the node out of the old list as well, or it would be a child of two
    // parents.
    EXPECT_EQ(root.size(), 1);
    ASSERT_EQ(frame->size(), 1);
    EXPECT_EQ(frame->childAtRow(0), cover);
    EXPECT_EQ(cover->parent, frame);
    EXPECT_EQ(frame->rowOfChild(cover), 0);
    // A null parent clears only the node's own pointer; the list of the former parent keeps the
    // node.
    cover->setParent(nullptr);
    EXPECT_EQ(cover->parent, nullptr);
    EXPECT_EQ(frame->size(), 1) << "without a parent it stays where it is";
}

TEST(StructureTree, AnswersNestedDeeperThanAnyStructureAreRefused) {
    app();
    // A 100,000-level exploded bill of materials, answered as text (which the connection's own
    // depth limit never looks into) and as a value.
    std::string answer = "[{\"name\": \"Name\"}, ";
    // Each round opens two lists, the list of nodes and the node itself, so the text nests 200,000
    // lists deep.
    for (int i = 0; i < 100000; ++i) answer += "[[{\"id\": 1}, ";
    answer += "[]";
    for (int i = 0; i < 100000; ++i) answer += "]]";
    answer += "]";
    try {
        TreeTreeData{Value(answer)};
        ADD_FAILURE() << "built from text";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the structure answer: lists and maps nested deeper than 1000 levels");
    }
    Value deep = Value::array();
    Value* at = &deep;
    // Walks down to the list just added. The pointer stays good because nothing more is added to a
    // list once the walk has left it.
    for (int i = 0; i < 100000; ++i) at = &at->emplace_back(Value::array());
    Value deepAnswer = Value::array();
    deepAnswer.push_back(Value{{"name", "Name"}});
    deepAnswer.push_back(std::move(deep));  // moved: a copy would recurse as deep
    try {
        // These bare lists are not nodes either, yet the message about depth is expected, so the
        // depth has to be checked before the shape.
        TreeTreeData{deepAnswer};
        ADD_FAILURE() << "built from a value";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the structure answer: lists and maps nested deeper than 1000 levels");
    }
}

}  // namespace
}  // namespace tabulo_test
