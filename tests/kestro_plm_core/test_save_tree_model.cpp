// The save tree's model over a FakeCad structure: its shape checked by Qt's model tester, the
// cells of the default columns per role, the edit rules and choices written onto the document
// nodes, the row status colours and the background preview cache.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/odoo_interface/save_form/str_model_data.h"
#include "save_tree_support.h"
#include "support.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;
using odoo_interface::StrModelData;

// Collects the model tester's complaints.
std::vector<QString>& testerMessages() {
    // The list lives in a function-local static because a Qt message handler is a plain function
    // pointer and cannot carry a test's own variable. It outlasts a single test, so whoever uses
    // it clears it first.
    static std::vector<QString> messages;
    return messages;
}
// Type and context are ignored, so whatever Qt logs while this handler is installed counts as a
// complaint, not just the tester's own warnings.
void collectTesterMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    testerMessages().push_back(message);
}

// GoogleTest builds a new fixture, and with it a new scene, for each test, so values written onto
// the nodes do not reach the next test. Models made in one test share that scene: a value written
// through one model can be read back through another.
class SaveTreeModel : public ::testing::Test {
protected:
    // Strict picks the second set of edit and colour rules; without it the model follows the
    // standard rule. The scene member outlives the returned model as long as the test keeps the
    // model in a local variable.
    std::unique_ptr<StrModelData> model(Value header = defaultSaveHeader(), bool strict = false) {
        auto made = std::make_unique<StrModelData>(scene.structure->getFlatRelation(), std::move(header), strict);
        made->_timer->stop();  // the preview fill is tested on its own
        return made;
    }
    // Walks down from the root row, one row number per level: an empty list is the root itself,
    // and {0, 1} is the second child of the root's first child. The descent stays in column 0,
    // where the children hang, and moves to the wanted column at the end.
    QModelIndex cell(StrModelData& m, const std::vector<int>& rows, int column) {
        QModelIndex index = m.index(0, 0);
        for (int row : rows) index = m.index(row, 0, index);
        return index.siblingAtColumn(column);
    }
    // An invalid QVariant also turns into an empty string, so an expected "" does not tell "no
    // data" from "empty text". Tests that need the difference ask isValid() instead.
    static QString text(const QModelIndex& index, int role = Qt::DisplayRole) { return index.data(role).toString(); }
    // QColor::name() gives lower-case "#rrggbb", hence the upper-casing to match the expected
    // literals. An empty string means the cell sets no background.
    static QString colour(const QModelIndex& index) {
        const QVariant value = index.data(Qt::BackgroundRole);
        return value.isValid() ? value.value<QColor>().name().toUpper() : QString();
    }
    // Copies of a QIcon share their cache key, so equal keys show that the cell returned that very
    // icon of the model without comparing pixels. A null icon has the key 0.
    static qint64 iconKey(const QModelIndex& index) { return index.data(Qt::DecorationRole).value<QIcon>().cacheKey(); }

    SaveTreeScene scene;
};

TEST_F(SaveTreeModel, QtsModelTesterFindsNothingWrong) {
    auto m = model();
    testerMessages().clear();
    // The handler goes in before the tester exists, because the tester already runs its checks
    // while it is constructed.
    auto previous = qInstallMessageHandler(collectTesterMessage);
    {
        // In Warning mode the tester logs what it finds instead of aborting, which is what lets
        // the handler collect it. The inner scope ends the tester's life before the previous
        // handler returns.
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
        m->fileChanged(&scene.node("bolt.fprt"));
    }
    qInstallMessageHandler(previous);
    // ADD_FAILURE does not stop the test, so one run reports the whole list.
    for (const QString& message : testerMessages()) ADD_FAILURE() << message.toStdString();
}

// Run from the source tree, the images folder is the tree's own, and holds every picture the
// model draws its icons from.
TEST(SaveTreeImages, TheImagesFolderHoldsTheModelsPictures) {
    const fs::path images(odoo_interface::resource_path());
    EXPECT_EQ(images.filename(), "images");
    EXPECT_EQ(images.parent_path().filename(), "src");
    for (const char* name : {"available.png", "linked.png", "cloud.png", "local_attachment.png",
                             "server_attachment.png", "unavailble_attachment.png", "configurations.png"})
        EXPECT_TRUE(fs::exists(images / name)) << (images / name).string();
}

// The scene used throughout: the top holds, in row order, the frame, the bracket, the washer and
// the plate; the frame holds the bolt in M6, the bolt in M8 and the washer again. Row paths in the
// other tests count on this order.
TEST_F(SaveTreeModel, OneRowPerOccurrenceUnderTheRootRow) {
    auto m = model();
    EXPECT_EQ(m->rowCount(), 1);
    // A row past the end must give an invalid index, not an index without a node behind it.
    EXPECT_FALSE(m->index(1, 0).isValid());
    const QModelIndex root = m->index(0, 0);
    EXPECT_EQ(m->nodeFromIndex(root), &scene.root());
    EXPECT_FALSE(m->parent(root).isValid());
    EXPECT_EQ(m->rowCount(root), 4) << "the CAD counts the two washers of the top as one use of two";
    const QModelIndex frame = m->index(0, 0, root);
    EXPECT_EQ(m->parent(frame), root);
    const QModelIndex secondBolt = m->index(1, 3, frame);
    EXPECT_EQ(m->nodeFromIndex(secondBolt)->configuration(), "M8");
    EXPECT_EQ(m->parent(secondBolt), frame) << "a deeper row's parent sits in column 0 at its own row";
    EXPECT_EQ(m->columnCount(secondBolt), 12) << "leaves have every column too";
    // Two uses of the bolt (M6 and M8), one row each, one node; the flat list holds the file once.
    EXPECT_EQ(m->relationsOf(&scene.node("bolt.fprt")).size(), 2u);
    // The two washers directly under the top are one use with quantity two, and the frame holds
    // the other use, so the file has two relations, not three.
    EXPECT_EQ(m->relationsOf(&scene.node("washer.fprt")).size(), 2u);
    // The M8 bolt gets -1 here although its own index sits at row 1 under the frame, while the
    // root gets 0. The result is therefore no substitute for the index's row.
    EXPECT_EQ(m->rowOfChild(m->nodeFromIndex(secondBolt)), -1);
    EXPECT_EQ(m->rowOfChild(&scene.root()), 0);
    EXPECT_EQ(StrModelData(scene.structure->getFlatRelation()).columnCount(), 0) << "no header, no columns";
    // Children are the rows under a relation, with the model's columns.
    EXPECT_TRUE(m->hasChildren());
    EXPECT_TRUE(m->hasChildren(root));
    EXPECT_TRUE(m->hasChildren(frame));
    EXPECT_FALSE(m->hasChildren(secondBolt)) << "a leaf";
    // The rows are still there, but without columns no cell could be reached, so the answer is the
    // same as for an empty model.
    EXPECT_FALSE(StrModelData(scene.structure->getFlatRelation()).hasChildren()) << "no columns, no children";
}

TEST_F(SaveTreeModel, HeaderTitlesTooltipsAndAlignment) {
    Value header = defaultSaveHeader();
    // The default header has twelve columns, 0 to 11, so the two added here become 12 and 13.
    header.push_back(Value::array({"#", "ROWNUM", ""}));
    header.push_back(Value::array({"Keep", "INNER", "_save_keep_bom"}));
    auto m = model(header);
    EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), "P.Name");
    EXPECT_FALSE(m->headerData(4, Qt::Vertical).isValid());
    // Column 40 lies beyond the fourteen columns, and the model answers with an invalid value
    // instead of reading past its header.
    EXPECT_FALSE(m->headerData(40, Qt::Horizontal).isValid());
    // Columns 3 and 13 are both about keeping the bill of materials but have different texts, so
    // comparing them in full shows that each column gets its own.
    EXPECT_EQ(m->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString(),
              "Keep the bill of materials as Odoo has it when the upload updates bills of materials");
    EXPECT_EQ(m->headerData(13, Qt::Horizontal, Qt::ToolTipRole).toString(), "Keep the bill of materials as Odoo has it");
    EXPECT_FALSE(m->headerData(4, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_EQ(m->headerData(12, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(m->headerData(4, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
}

TEST_F(SaveTreeModel, DefaultColumnsShowTheLiveNodes) {
    auto m = model();
    scene.node("plate.fprt"); // loaded
    struct Case {
        std::vector<int> rows;
        int column;
        QString display;
        QString background;
    };
    // The row path is read as in cell(), and an empty background means that no colour is set. Both
    // bolt rows are checked for quantity, 2 for M6 and 1 for M8, since one file gives them
    // different values.
    const std::vector<Case> cases{
        {{}, 4, "Top", "#E8F5E9"},           // a mandatory column with a value
        {{}, 5, "", "#FDECEA"},              // a mandatory column without one
        {{}, 6, "", ""},                     // the root is in no bill: no quantity
        {{0, 1}, 4, "Bolt <M8> & nut", "#E8F5E9"},
        {{0, 1}, 6, "1", ""},
        {{0, 0}, 6, "2", ""},
        {{1}, 10, "true", ""},               // the bracket has its drawing beside it
        {{2}, 10, "false", ""},
        {{2}, 7, "", ""},                    // no cut-list property
        {{2}, 8, "", ""},                    // no product id yet
        {{2}, 9, "", ""},
    };
    for (const auto& c : cases) {
        const QModelIndex index = cell(*m, c.rows, c.column);
        SCOPED_TRACE(c.column);
        EXPECT_EQ(text(index), c.display);
        EXPECT_EQ(colour(index), c.background);
    }
    // The path depends on where the scene put its files, so it is known only at run time and is
    // checked outside the table.
    EXPECT_EQ(text(cell(*m, {1}, 11)), QString::fromStdString(scene.path("bracket.fprt")));
    EXPECT_EQ(cell(*m, {1}, 4).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignVCenter | Qt::AlignLeft))
        << "text sits in the row's middle, beside the row's centred icons";
    EXPECT_EQ(text(cell(*m, {}, 4), Qt::UserRole + 1), "");

    // Icons follow the ids and the choices as they change, nothing is copied.
    EXPECT_EQ(iconKey(cell(*m, {2}, 8)), m->icon_disable.cacheKey());
    // The model was built before the ids are set, so the new text and icon prove that the cell
    // reads the node when asked. The product id alone does not light column 9.
    scene.node("washer.fprt").setOdooIds(42, 7, "");
    EXPECT_EQ(text(cell(*m, {2}, 8)), "42");
    EXPECT_EQ(iconKey(cell(*m, {2}, 8)), m->icon_product.cacheKey());
    EXPECT_EQ(iconKey(cell(*m, {2}, 9)), m->icon_disable.cacheKey());
    // This id is set on the occurrence and not on the file, so the icon in column 9 belongs to
    // this one row.
    scene.at({2})._odoo_bom_line_ID = 5;
    EXPECT_EQ(iconKey(cell(*m, {2}, 9)), m->icon_bom.cacheKey());
    EXPECT_EQ(text(cell(*m, {2}, 9)), "");
    EXPECT_EQ(iconKey(cell(*m, {1}, 10)), 0) << "Has 2D draws its badge, not an icon";
}

// Every cell of every row below `parent`, read for the roles a paint asks.
void readEveryCell(QAbstractItemModel& m, const QModelIndex& parent) {
    // The invalid index stands for the level above the root row, so a call with it covers the
    // whole tree. The recursion ends at the leaves, whose row count is 0.
    for (int row = 0; row < m.rowCount(parent); ++row) {
        for (int column = 0; column < m.columnCount(parent); ++column) {
            const QModelIndex index = m.index(row, column, parent);
            for (int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::BackgroundRole), int(Qt::ToolTipRole),
                             int(Qt::TextAlignmentRole)})
                (void)index.data(role);
            (void)m.flags(index);
        }
        // Children hang on column 0, so the descent takes a new index there instead of one from
        // the column loop.
        readEveryCell(m, m.index(row, 0, parent));
    }
}

TEST_F(SaveTreeModel, APaintNeverCallsTheCad) {
    // The drawing column in both its forms: the text and the badge icon.
    Value header = defaultSaveHeader();
    // This becomes column 12, which shows the drawing state as an icon, while the default column
    // 10 shows the same state as text.
    header.push_back(Value::array({"2D", "INNER", "_has_drawing_file"}));
    auto m = model(header);
    auto& monitor = *scene.cad->model().monitor();
    // The counter is reset after the model is built, so calls made while setting up the scene and
    // the model are not charged to the paint.
    monitor.resetCalls();
    readEveryCell(*m, QModelIndex());
    EXPECT_EQ(monitor.calls("*"), 0) << "the CAD was asked during a paint";
    EXPECT_EQ(text(cell(*m, {1}, 10)), "true") << "the bracket has its drawing beside it";
    EXPECT_EQ(text(cell(*m, {2}, 10)), "false");
    EXPECT_EQ(iconKey(cell(*m, {1}, 12)), m->local_attachemnt.cacheKey());
    EXPECT_EQ(iconKey(cell(*m, {2}, 12)), m->unavailable_attachemnt.cacheKey());
    // Counted again because the four cell checks above have also read the model since the first
    // count.
    EXPECT_EQ(monitor.calls("*"), 0);
}

TEST_F(SaveTreeModel, BillOfMaterialsColumnsSayWhereTheStateComesFrom) {
    auto m = model();
    // The root is included and has no tooltip, whereas the plate in row 3 is excluded by the CAD
    // and says so.
    EXPECT_EQ(iconKey(cell(*m, {}, 2)), m->icon_included.cacheKey());
    EXPECT_EQ(text(cell(*m, {}, 2), Qt::ToolTipRole), "");
    EXPECT_EQ(iconKey(cell(*m, {3}, 2)), m->icon_excluded.cacheKey());
    EXPECT_EQ(text(cell(*m, {3}, 2), Qt::ToolTipRole), "Out of the bill of materials, as the CAD says");
    // The value set by hand wins over the CAD's exclusion, and the tooltip then names the hand and
    // no longer the CAD.
    scene.at({3})._exclude_bom_odoo = false;
    EXPECT_EQ(text(cell(*m, {3}, 2), Qt::ToolTipRole), "In the bill of materials, set by hand");
    // Keep B.: parents only.
    EXPECT_FALSE(cell(*m, {2}, 3).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(text(cell(*m, {2}, 3), Qt::ToolTipRole), "");
    EXPECT_EQ(text(cell(*m, {0}, 3), Qt::ToolTipRole), "Updated when the upload updates bills of materials");
    // This flag sits on the file's node, unlike the exclusion above, which sits on the occurrence.
    scene.node("frame.fasm")._keep_bom_odoo = true;
    EXPECT_EQ(iconKey(cell(*m, {0}, 3)), m->icon_excluded.cacheKey());
}

TEST_F(SaveTreeModel, CellsThatCannotBeComputedShowTheErrorValue) {
    Value header = Value::parse(R"([["Odd", "INNER", "no_such_attribute"],
                                    ["Gone", "INNER", "__prop_component_no_such_field", {"mandatory": true}],
                                    ["Short", "INNER"],
                                    ["#", "ROWNUM", ""]])");
    auto m = model(header);
    LogCapture log;
    // An unknown field must not throw out of a paint: the cell shows the error text and the reason
    // goes to the log.
    EXPECT_EQ(text(cell(*m, {}, 0)), "@@@-Err-@@@");
    EXPECT_FALSE(log.matching("Field no_such_attribute not found Err: ").empty());
    EXPECT_EQ(text(cell(*m, {}, 1)), "@@@-Err-@@@");
    // The error text is not empty, so the mandatory column takes the colour of a filled one, not
    // the #FDECEA of a missing value.
    EXPECT_EQ(colour(cell(*m, {}, 1)), "#E8F5E9");
    EXPECT_FALSE(log.matching("Field no_such_field not found Err: 'no_such_field'").empty());
    // A header entry without a field name gives no data but still takes up its place, so the row
    // number column stays at index 3.
    EXPECT_FALSE(cell(*m, {}, 2).data().isValid());
    // Row numbers restart under every parent and are centred.
    EXPECT_EQ(cell(*m, {0, 2}, 3).data().toInt(), 3);
    EXPECT_EQ(cell(*m, {0}, 3).data().toInt(), 1);
    EXPECT_EQ(cell(*m, {1}, 3).data().toInt(), 2);
    EXPECT_EQ(cell(*m, {1}, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_FALSE(cell(*m, {1}, 3).data(Qt::ToolTipRole).isValid());
}

TEST_F(SaveTreeModel, NameAndCodeCellsAreEditableOnlyWhereTheValueCanBeWritten) {
    auto m = model();
    EXPECT_FALSE(m->flags(QModelIndex()));
    EXPECT_TRUE(m->flags(cell(*m, {}, 4)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(cell(*m, {1}, 5)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(cell(*m, {1}, 11)) & Qt::ItemIsEditable);
    // A file that is read-only on disk cannot take the typed value.
    fs::permissions(scene.path("bracket.fprt"), fs::perms::owner_read | fs::perms::group_read);
    auto fresh = model();
    EXPECT_FALSE(fresh->flags(cell(*fresh, {1}, 4)) & Qt::ItemIsEditable);
    EXPECT_FALSE(fresh->flags(cell(*fresh, {1}, 5)) & Qt::ItemIsEditable);
    // The washer is still editable, so the lock follows the single file and not the whole model.
    EXPECT_TRUE(fresh->flags(cell(*fresh, {2}, 4)) & Qt::ItemIsEditable);
    // Write access has to be back before the next part, which expects the bracket's cells to be
    // editable again.
    fs::permissions(scene.path("bracket.fprt"), fs::perms::owner_all);
    // The label decides whatever the kind of row: a layout's or a local node's name and code
    // stay editable under the standard rule.
    scene.node("bracket.fprt")._docType = "2DLY";
    scene.node("washer.fprt")._isLocal = true;
    auto kinds = model(Value::parse(R"([["P.Name", "INNER", "__prop_component_name"],
                                        ["P.Code", "INNER", "__prop_component_engineering_code"]])"));
    for (const std::vector<int>& row : {std::vector<int>{1}, std::vector<int>{2}})
        for (int column : {0, 1}) EXPECT_TRUE(kinds->flags(cell(*kinds, row, column)) & Qt::ItemIsEditable) << column;

    // Other labels and document fields stay read-only under the standard rule.
    auto other = model(Value::parse(R"([["Name", "INNER", "__prop_component_name"],
                                        ["P.Name", "INNER", "__prop_document_engineering_code"]])"));
    EXPECT_FALSE(other->flags(cell(*other, {}, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(other->flags(cell(*other, {}, 1)) & Qt::ItemIsEditable);
}

TEST_F(SaveTreeModel, StrictRuleFollowsTheMappingTheFileAndTheKindOfNode) {
    const Value header = Value::parse(R"([["Code", "INNER", "__prop_component_engineering_code"],
                                          ["Name", "INNER", "__prop_component_name"],
                                          ["Doc", "INNER", "__prop_document_engineering_code"],
                                          ["Path", "INNER", "_fileName"]])");
    // None of these titles is one the standard rule accepts. The strict rule looks at the field
    // and the node, so the "Name" column that stays read-only in the previous test can be edited
    // here.
    auto m = model(header, true);
    EXPECT_TRUE(m->flags(cell(*m, {1}, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(cell(*m, {1}, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(cell(*m, {1}, 3)) & Qt::ItemIsEditable);
    scene.node("bracket.fprt")._docType = "2DLY";  // a layout's product is its model's
    // The same model is asked again after the node changed, so the flags are worked out from the
    // live node. Only the code is locked for a layout; its name can still be typed.
    EXPECT_FALSE(m->flags(cell(*m, {1}, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(cell(*m, {1}, 1)) & Qt::ItemIsEditable);
    scene.node("washer.fprt")._isLocal = true;
    // Being local locks the document code under the strict rule, while the standard rule leaves a
    // local node's name and code open.
    EXPECT_FALSE(m->flags(cell(*m, {2}, 2)) & Qt::ItemIsEditable);
}

TEST_F(SaveTreeModel, ATypedValueLandsOnTheNodeAndRepaintsEveryRowOfTheFile) {
    auto m = model();
    std::vector<std::pair<QModelIndex, QModelIndex>> repainted;
    QObject::connect(m.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { repainted.emplace_back(a, b); });
    // The spaces around the text are part of the value: they must reach the node untrimmed.
    EXPECT_TRUE(m->setData(cell(*m, {0, 0}, 4), "  Bolt M6 long  ", Qt::EditRole));
    EXPECT_EQ(scene.node("bolt.fprt").getComponentProp("name", "M6"), "  Bolt M6 long  ");
    // Component values are kept per configuration, so a name typed on the M6 row must leave M8
    // alone, although both rows share one node.
    EXPECT_EQ(scene.node("bolt.fprt").getComponentProp("name", "M8"), "Bolt <M8> & nut");
    ASSERT_EQ(repainted.size(), 2u) << "two rows show the bolt";
    EXPECT_EQ(repainted[0].first.column(), 0);
    // One signal spans a whole row, columns 0 to 11, because a new value can change other cells of
    // that row too.
    EXPECT_EQ(repainted[0].second.column(), 11);
    EXPECT_EQ(repainted[1].first.row(), 1);
    EXPECT_EQ(text(cell(*m, {0, 1}, 4)), "Bolt <M8> & nut") << "the M8 row keeps its own name";

    // A document value is the file's: both washer rows show it.
    auto documents = model(Value::parse(R"([["Doc", "INNER", "__prop_document_engineering_code"]])"));
    EXPECT_TRUE(documents->setData(cell(*documents, {2}, 0), "D-WASHER-2", Qt::EditRole));
    EXPECT_EQ(text(cell(*documents, {0, 2}, 0)), "D-WASHER-2");

    // A change against the CAD is coloured and explained.
    EXPECT_TRUE(m->setData(cell(*m, {0, 1}, 4), "<b>M8</b>", Qt::EditRole));
    auto plain = model(Value::parse(R"([["Name", "INNER", "__prop_component_name"]])"));
    EXPECT_EQ(colour(cell(*plain, {0, 1}, 0)), "#FFF59D");
    // The values show as their own characters: the line is escaped only where Qt would read it
    // as markup (a known tag first), and left as typed where it would not.
    EXPECT_EQ(text(cell(*plain, {0, 1}, 0), Qt::ToolTipRole),
              QString::fromUtf8("CAD: Bolt <M8> & nut \u2192 <b>M8</b>"));
    struct Tip {
        const char* typed;
        const char* tooltip;
    };
    // What decides is the first tag in the line. On the M8 row it is <M8>, which Qt does not know,
    // so the line stayed plain. On the M6 row the CAD name has no tag, so a typed <b> comes first
    // and the line is escaped and wrapped in a paragraph.
    for (const Tip& c : {Tip{"  Bolt M6 long  ", "CAD: Bolt M6 \u2192   Bolt M6 long  "},
                         Tip{"Bolt M6 & nut", "CAD: Bolt M6 \u2192 Bolt M6 & nut"},
                         Tip{"<b>M6</b>", "<p>CAD: Bolt M6 \u2192 &lt;b&gt;M6&lt;/b&gt;</p>"}}) {
        EXPECT_TRUE(m->setData(cell(*m, {0, 0}, 4), c.typed, Qt::EditRole));
        EXPECT_EQ(text(cell(*plain, {0, 0}, 0), Qt::ToolTipRole), QString::fromUtf8(c.tooltip)) << c.typed;
    }

    // Cleared so that the final check sees only signals from the two refused edits.
    repainted.clear();
    EXPECT_FALSE(m->setData(cell(*m, {0, 0}, 6), "4", Qt::EditRole)) << "occurrence columns are not written here";
    EXPECT_FALSE(m->setData(cell(*m, {0, 0}, 11), "x", Qt::EditRole));
    EXPECT_TRUE(repainted.empty());
}

TEST_F(SaveTreeModel, ChoicesApplyToTheFileInTheRowsConfiguration) {
    const Value header = Value::parse(R"([["Ref", "INNER", "_save_reference"], ["Keep", "INNER", "_save_keep_bom"],
                                          ["Rename", "INNER", "renameToCode"]])");
    auto m = model(header);
    // These indexes are kept across the edits below. No row moves, so they stay valid and each
    // read through them gives the current state.
    const QModelIndex frameRef = cell(*m, {0}, 0), frameKeep = cell(*m, {0}, 1);
    EXPECT_TRUE(m->flags(frameKeep) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m->flags(cell(*m, {2}, 1)) & Qt::ItemIsUserCheckable) << "a part has no bill";
    EXPECT_EQ(text(cell(*m, {2}, 1), Qt::ToolTipRole), "");
    EXPECT_EQ(text(frameRef), "");
    EXPECT_EQ(text(frameRef, Qt::ToolTipRole), "Updated by the upload");

    EXPECT_TRUE(m->setData(frameRef, Qt::Checked, Qt::CheckStateRole));
    // Leaving the product as it is includes its bill, so ticking the first box also shows the
    // second as ticked and locks it.
    EXPECT_EQ(frameKeep.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(m->flags(frameKeep) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(text(frameKeep, Qt::ToolTipRole), "Kept as Odoo has it: the product is not updated");
    EXPECT_FALSE(m->setData(frameKeep, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(m->setData(frameRef, Qt::PartiallyChecked, Qt::CheckStateRole)) << "partly checked clears";
    // The second box falls back to unticked because its tick came from the first box; no choice of
    // its own was stored.
    EXPECT_EQ(frameKeep.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // A choice on one washer row holds for the other; the bolt in M6 chooses apart from M8.
    EXPECT_TRUE(m->setData(cell(*m, {2}, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(cell(*m, {0, 2}, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // M6 and M8 are the same file, so a choice stored per file alone would wrongly tick the next
    // row as well.
    EXPECT_TRUE(m->setData(cell(*m, {0, 0}, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(cell(*m, {0, 1}, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // The rename box shows only where the file can be renamed.
    scene.node("washer.fprt")._isCutted = true;
    // Without a valid check state the view draws no box. setData has to refuse as well, since it
    // can be called without one.
    EXPECT_FALSE(cell(*m, {2}, 2).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(m->setData(cell(*m, {2}, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(m->setData(cell(*m, {1}, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(scene.node("bracket.fprt").renameToCode());
}

TEST_F(SaveTreeModel, StrictModeColoursWhatASaveLacks) {
    const Value header = Value::parse(R"([["Doc", "INNER", "__prop_document_engineering_code"],
                                          ["Code", "INNER", "__prop_component_engineering_code"],
                                          ["Path", "INNER", "_fileName"],
                                          ["Conf", "INNER", "_configuration"]])");
    auto m = model(header, true);
    // A reference to the program-wide options: the assignments below take effect on the existing
    // model, which reads the option when it colours a cell.
    auto& options = cad::GLOBAL_CONFIGURATION();
    const QModelIndex plateDoc = cell(*m, {3}, 0), platePath = cell(*m, {3}, 2);
    // The cell that lacks the value gets the strong colour and the rest of the row a pale one.
    // With SKIP the cell turns orange and the rest loses its colour.
    EXPECT_EQ(colour(plateDoc), "#EF5350");
    EXPECT_EQ(colour(platePath), "#FDECEA");
    EXPECT_EQ(text(plateDoc, Qt::ToolTipRole), "No document code: the save waits for one");
    options.filesNoDocName = "SKIP";
    EXPECT_EQ(colour(plateDoc), "#FFCC80");
    EXPECT_EQ(colour(platePath), "");
    EXPECT_EQ(text(plateDoc, Qt::ToolTipRole), "No document code: the file is left out of the save");
    options.filesNoDocName = "skip";
    EXPECT_EQ(colour(plateDoc), "#EF5350") << "only SKIP in capitals leaves files out";
    // The washer has a document code but no product code.
    EXPECT_EQ(colour(cell(*m, {2}, 1)), "#FFCC80");
    EXPECT_EQ(text(cell(*m, {2}, 1), Qt::ToolTipRole), "No product code");
    EXPECT_EQ(colour(cell(*m, {2}, 2)), "");
    // The judgement itself: the plate lacks its document code, the washer its product code;
    // a cut-list item has no status.
    EXPECT_EQ(m->rowStatus(*m->nodeFromIndex(plateDoc)), std::optional<std::string>("document"));
    EXPECT_EQ(m->rowStatus(*m->nodeFromIndex(cell(*m, {2}, 1))), std::optional<std::string>("product"));
    EXPECT_EQ(m->rowStatus(*m->nodeFromIndex(cell(*m, {1}, 1))), std::optional<std::string>("ok"));
    scene.node("washer.fprt")._isCutted = true;
    // No status differs from "ok": the bracket was judged and found complete, the cut-list item is
    // not judged.
    EXPECT_EQ(m->rowStatus(*m->nodeFromIndex(cell(*m, {2}, 1))), std::nullopt);
    EXPECT_EQ(colour(cell(*m, {2}, 1)), "");
    // Put back so that the washer lacks its product code again. Otherwise the missing colour below
    // could come from the cut-list flag and not from the standard rule.
    scene.node("washer.fprt")._isCutted = false;
    // The standard rule shows no status at all.
    auto standard = model(header, false);
    EXPECT_EQ(colour(cell(*standard, {2}, 1)), "");

    // The configuration tooltip lists the file's configurations, the row's in bold, escaped.
    scene.node("bolt.fprt").setOdooProps(Value::object(), Value{{"engineering_code", "B&8"}}, "M8");
    EXPECT_EQ(text(cell(*m, {0, 1}, 3), Qt::ToolTipRole), "M6: B-M6<br><b>M8: B&amp;8</b>");
    EXPECT_EQ(iconKey(cell(*m, {0, 1}, 3)), m->icon_configurations.cacheKey());
    EXPECT_EQ(text(cell(*m, {1}, 3), Qt::ToolTipRole), "");
}

TEST_F(SaveTreeModel, PreviewsFillInTheBackgroundOnePerFile) {
    std::vector<std::string> drawn;
    // Installed before the model is built, because the constructor starts the background fill. The
    // extractor is program-wide and holds a reference to a local variable, so it must be removed
    // before the test ends.
    model_object::setThumbnailExtractor([&](const std::string& from, const std::string& to) {
        // One file that cannot be drawn must not stop the fill for the others. The throw comes
        // before push_back, so the scene's six files leave five entries.
        if (from.find("plate") != std::string::npos) throw std::runtime_error("cannot draw the plate");
        drawn.push_back(from);
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString(to));
    });
    // Built directly, since the fixture's model() would stop the timer that this test needs.
    auto m = std::make_unique<StrModelData>(scene.structure->getFlatRelation(), defaultSaveHeader());
    int repaints = 0;
    QObject::connect(m.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                         // A finished preview repaints one cell for the icon role alone, so the
                         // fill does not redraw whole rows.
                         EXPECT_EQ(a, b);
                         EXPECT_EQ(a.column(), 0);
                         EXPECT_EQ(roles, QList<int>{Qt::DecorationRole});
                         ++repaints;
                     });
    // qWait runs the event loop, without which the timer would not fire. The loop gives up after
    // 200 waits of 10 ms, about two seconds, and the check below then reports a fill that is still
    // running.
    for (int i = 0; i < 200 && m->previewFillRunning(); ++i) QTest::qWait(10);
    model_object::setThumbnailExtractor(nullptr);
    EXPECT_FALSE(m->previewFillRunning());
    EXPECT_EQ(drawn.size(), 5u) << "each file once, however often it is used";
    EXPECT_EQ(repaints, 6);
    EXPECT_FALSE(cell(*m, {0, 1}, 0).data(Qt::DecorationRole).value<QIcon>().isNull()) << "the M8 row shares the file's preview";

    const std::string image = scene.node("washer.fprt")._imagePath;
    const QString tip = text(cell(*m, {2}, 0), Qt::ToolTipRole);
    EXPECT_EQ(tip, QString("<img src=\"%1\" width=\"200\">").arg(QString::fromStdString(image).toHtmlEscaped()));
    // The tooltip looks for the picture when it is asked for, so a deleted file gives no tooltip
    // instead of an empty frame.
    fs::remove(image);
    EXPECT_EQ(text(cell(*m, {2}, 0), Qt::ToolTipRole), "");
}

TEST_F(SaveTreeModel, PreviewsOfFilesWithOneNameInTwoFoldersStayApart) {
    model_object::FileModelObject a, b;
    a._fileName = "/work/one/bracket.fprt";
    b._fileName = "/work/two/bracket.fprt";
    // Both files are called bracket.fprt, so a target made from the bare name would let one
    // preview overwrite the other. The second check keeps the target stable, so the same file
    // finds its preview again.
    EXPECT_NE(StrModelData::previewTarget(a), StrModelData::previewTarget(b));
    EXPECT_EQ(StrModelData::previewTarget(a), StrModelData::previewTarget(a));
}

TEST_F(SaveTreeModel, ADetachedOccurrenceHasNoIndex) {
    auto m = model();
    // This occurrence names a real parent and a real child but was made outside the scene's
    // structure, so no row stands for it.
    model_object::RelationModelObject stray(&scene.root(), &scene.node("washer.fprt"));
    LogCapture log;
    EXPECT_FALSE(m->indexForNode(&stray, 0).has_value());
    EXPECT_FALSE(log.matching("Cannot build the index for ").empty());
    EXPECT_EQ(m->indexForNode(&scene.root(), 3)->row(), 0);
}

TEST_F(SaveTreeModel, PreviewsComeFromThePlatformAndAnEarlierPictureIsNeverTaken) {
    TempDir previews;
    const std::string base = (previews.path() / "plate").string();
    auto stale = [&] {
        // The temporary stream closes at the end of the statement, so the old picture is fully on
        // disk before the extraction starts.
        std::ofstream(base + ".png", std::ios::binary) << "picture of an earlier run";
    };
    // No picture gives an empty string. The checks therefore accept either no preview or a new one
    // and fail only when the old content comes back.
    auto shown = [&](const std::string& imagePath) {
        if (imagePath.empty()) return std::string();
        std::ifstream in(imagePath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto& plate = scene.node("plate.fprt");

    // Nothing installed: the platform's road answers (a type it has no thumbnailer for here),
    // not a stand-in that knows no road at all.
    stale();
    {
        LogCapture log;
        plate.extractImage(base);
        // The two log checks tell the cases apart: the message about having no extractor must be
        // absent, and the one about this file having no preview must be present.
        EXPECT_TRUE(log.matching("no thumbnail extractor is available here").empty());
        EXPECT_FALSE(log.matching("No preview for " + scene.path("plate.fprt")).empty());
    }
    EXPECT_NE(shown(plate._imagePath), "picture of an earlier run");

    // An extractor that answers without writing anything does not make the old picture current.
    stale();
    // Returning without an exception is not proof of a picture. stale() has put the old file back,
    // so a check for mere existence would take it as the result.
    model_object::setThumbnailExtractor([](const std::string&, const std::string&) {});
    plate.extractImage(base);
    model_object::setThumbnailExtractor(nullptr);
    EXPECT_NE(shown(plate._imagePath), "picture of an earlier run");
}

}  // namespace
}  // namespace kestro_plm_core::testing
