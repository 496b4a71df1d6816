// The two document choosers and the connector's hand-off to them, against the Odoo-protocol test
// server: ERP documents by id and by ready-made rows, check boxes, the choosing click, the OK
// rule, names or ids, where the windows keep their geometry, the hover preview fetched once per
// document, and local document nodes.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <memory>
#include <variant>

#include "core_dialogs_support.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/odoo_interface/gui_elements/choice_doc_rel.h"
#include "kestro_plm_core/odoo_interface/gui_elements/common_elements.h"
#include "kestro_plm_core/odoo_interface/gui_elements/simpledocview.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "model_support.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc_test_server.h"
#include "vuvidevur/core/registry.h"

namespace kestro_plm_core::testing {
namespace {

using common::Value;
using model_object::FileModelObject;
using odoo_interface::OdooInterfaceConnector;
namespace docview = odoo_interface::gui_elements::simpledocview;
namespace docrel = odoo_interface::gui_elements::choice_doc_rel;
namespace ge = odoo_interface::gui_elements;

// The Odoo backend in a registry of the test's own (the process-wide one holds the in-memory ERP
// under that name for the other tests).
vuvidevur::core::Registry& chooserOdooRegistry() {
    // The lambda runs on the first call, so the backend is registered once and later calls return
    // the same object. Being static, the registry outlives the connectors, which keep just a
    // pointer to it.
    static vuvidevur::core::Registry registry = [] {
        vuvidevur::core::Registry r;
        r.register_backend(kestro_erp_odoo::OdooBackend::backend_class());
        return r;
    }();
    return registry;
}

// What the scripted chooser saw when it was run.
struct SeenChooser {
    QString title;
    QSize size;
    std::vector<QString> texts;
    // One entry per list row, in step with texts and checked; true means the row shows no picture.
    std::vector<bool> iconNull;
    std::vector<bool> checked;
    // The state of OK before the script touched anything, since the snapshot is taken ahead of the
    // body.
    bool okEnabled = false;
};

// Copies what the tests compare out of the dialog, because the dialog is gone by the time the
// expectations run. A dialog without a list leaves the vectors empty, and one without a button box
// leaves okEnabled false.
SeenChooser chooserSeen(QDialog& dialog) {
    SeenChooser seen;
    seen.title = dialog.windowTitle();
    seen.size = dialog.size();
    auto* list = dialog.findChild<QListWidget*>();
    for (int row = 0; list && row < list->count(); ++row) {
        seen.texts.push_back(list->item(row)->text());
        seen.iconNull.push_back(list->item(row)->icon().isNull());
        // An item that has no check box reports Unchecked, so a list without check boxes yields
        // false for its rows.
        seen.checked.push_back(list->item(row)->checkState() == Qt::Checked);
    }
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) seen.okEnabled = box->button(QDialogButtonBox::Ok)->isEnabled();
    return seen;
}

QListWidget* chooserList(QDialog& dialog) { return dialog.findChild<QListWidget*>(); }
// A disabled button ignores click(), so pressing OK before the rule allows it leaves the dialog
// unaccepted and its result at Rejected.
void pressChooserOk(QDialog& dialog) { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
void pressChooserCancel(QDialog& dialog) { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); }

// One test server serves the suite, while every test gets fresh server data, a freshly logged-in
// connector and no stored geometry. Tests either build a chooser directly or call the connector,
// whose dialogs are then answered by the function given to script() and recorded in seen.
class DocumentChoosers : public ::testing::Test {
public:
    // The application is set up first, since no widget may be created before it exists. The
    // derived suite runs this too and gets a server of its own.
    static void SetUpTestSuite() {
        core_dialogs_test::coreDialogsApp();
        server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(fixturePath("chooser_seed.json").string());
    }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    void SetUp() override {
        server_->reset();
        connector = std::make_shared<OdooInterfaceConnector>(nullptr);
        // Has to precede the login, which otherwise would look up its backend in the process-wide
        // registry holding the in-memory ERP.
        connector->erpRegistry = &chooserOdooRegistry();
        ASSERT_TRUE(connector->loginWithUser("admin", "admin", "plm", "127.0.0.1", server_->port(), "http", "jsonrpc"));
        // Both choosers restore a stored size when they open. A size left by an earlier test would
        // defeat the checks of the default height of 400.
        cad::GLOBAL_CONFIGURATION().qsettings()->remove(docview::GEOMETRY_KEY);
        cad::GLOBAL_CONFIGURATION().qsettings(docrel::GEOMETRY_PART)->remove(docrel::GEOMETRY_KEY);
        // Last, so that the calls made by the login do not count in the tests' expectations about
        // the log.
        server_->clearLog();
    }
    // The runner set by script() captures this fixture, which is destroyed after the test, so it
    // must not stay installed.
    void TearDown() override { odoo_interface::setConnectorDialogRunner({}); }

    // Every chooser the connector runs goes through `body`, which answers its result.
    void script(std::function<int(QDialog&)> body) {
        // The body is captured by copy, as the runner outlives this call. The snapshot comes first
        // so that seen holds the chooser as it was offered, and the body's return value stands in
        // for the dialog's result.
        odoo_interface::setConnectorDialogRunner([this, body](QDialog& dialog) {
            seen.push_back(chooserSeen(dialog));
            return body(dialog);
        });
    }
    // Counts the read calls in the server's log, which SetUp empties after the login and a test
    // may empty again before the step it measures.
    std::size_t reads() { return server_->modelCalls("read").size(); }

    // Options for a chooser built without the connector's own hand-off. They carry a pointer to
    // the connector's connection, so the connector must be alive while the chooser reads.
    // Everything else keeps its default.
    docview::Options byIds(std::vector<Value> ids) {
        docview::Options options;
        options.ids = std::move(ids);
        options.db_connection = &connector->activedbConnection();
        return options;
    }

    static inline std::unique_ptr<tabulo::rpc::testing::RpcTestServer> server_;
    GlobalConfiguration configuration;
    std::shared_ptr<OdooInterfaceConnector> connector;
    // One entry per dialog run, in order. Installing a new script does not empty it, so a test
    // that counts windows anew clears it first.
    std::vector<SeenChooser> seen;
};

// The five-value rows of the related-documents call.
Value chooserRelatedRows() {
    // The first value is the id that is answered; the second, fourth and fifth become name,
    // revision and description in the entry's text. The second row covers a description of false.
    return Value::array({Value::array({41, "BR-1", false, 0, "Bracket"}),
                         Value::array({42, "BR-1-D", false, 1, false}),
                         Value::array({43, "PL-9", false, 2, "Plate"})});
}

// ---- the ERP document chooser through the connector ---------------------------------------------

TEST_F(DocumentChoosers, DocumentsByIdAreReadOnceOfferedTickedAndTheTickedOnesAnswered) {
    script([](QDialog& dialog) {
        // Everything starts ticked, so taking the tick off row 1 leaves rows 0 and 2, which are 41
        // and 43. Nothing is selected here: the ticks alone make the answer.
        chooserList(dialog)->item(1)->setCheckState(Qt::Unchecked);
        pressChooserOk(dialog);
        return dialog.result();
    });
    // The two flags after the title are multiple selection and check boxes.
    const auto chosen = connector->getMultiDocumentChoice({41, 42, 43}, Value::array(), "id",
                                                          "Clone these drawings with the model", true, true);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (std::vector<Value>{41, 43}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Clone these drawings with the model");
    // The size the connector gives the window; a chooser built directly opens 400 high.
    EXPECT_EQ(seen[0].size, QSize(700, 700));
    EXPECT_EQ(seen[0].texts, (std::vector<QString>{"BR-1", "BR-1-D", "PL-9"}));
    EXPECT_EQ(seen[0].iconNull, (std::vector<bool>{false, true, false})) << "no preview, no picture";
    EXPECT_EQ(seen[0].checked, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(seen[0].okEnabled) << "with check boxes OK is enabled from the start";
    const auto calls = server_->modelCalls("read");
    // One call covers the three ids, rather than one call for each document.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["model"], "ir.attachment");
    // The second argument is the list of fields: the code becomes the entry's text and the preview
    // its picture, so nothing else needs to be read.
    EXPECT_EQ(calls[0]["model_args"][1], Value::array({"engineering_code", "preview"}));
}

// Every choice of the chooser through the connector: names for "name", single selection, the
// previews at the size asked; the defaults are ids, extended selection and 200 by 200.
TEST_F(DocumentChoosers, TheConnectorHandsTheChooserEveryChoice) {
    struct Case {
        std::string returnType;
        bool multiselect;
        std::pair<int, int> icons;
        std::vector<Value> answer;
    };
    // With single selection row 2 replaces row 0 and the answer is the one name PL-9. With
    // extended selection row 0 is added after row 2, and the answer is 43 before 41: the order of
    // selecting, not that of the rows.
    for (const Case& c : std::vector<Case>{{"name", false, {64, 48}, {Value("PL-9")}},
                                           {"id", true, {200, 200}, {Value(43), Value(41)}}}) {
        SCOPED_TRACE(c.returnType);
        QAbstractItemView::SelectionMode mode{};
        QSize icons;
        // Capturing by reference is sound because the connector runs the script before
        // getMultiDocumentChoice returns, while mode, icons and c are still in scope.
        script([&](QDialog& dialog) {
            QListWidget* list = chooserList(dialog);
            mode = list->selectionMode();
            icons = list->iconSize();
            list->setCurrentRow(0);
            list->setCurrentRow(2);
            // setCurrentRow(2) dropped row 0 from the selection; setSelected adds it back without
            // dropping row 2.
            if (c.multiselect) list->item(0)->setSelected(true);
            pressChooserOk(dialog);
            return dialog.result();
        });
        const auto chosen = connector->getMultiDocumentChoice({41, 42, 43}, Value::array(), c.returnType,
                                                              "Choice Documents", c.multiselect, false, c.icons);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, c.answer);
        EXPECT_EQ(mode, c.multiselect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        EXPECT_EQ(icons, QSize(c.icons.first, c.icons.second));
    }
    // The third argument is the answer's kind, not the title: the rest at their defaults.
    seen.clear();
    script([](QDialog& dialog) {
        QListWidget* list = chooserList(dialog);
        list->setCurrentRow(2);
        pressChooserOk(dialog);
        return dialog.result();
    });
    const auto named = connector->getMultiDocumentChoice({41, 42, 43}, Value::array(), "name");
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(*named, std::vector<Value>{Value("PL-9")});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Choice Documents");
    EXPECT_EQ(seen[0].checked, (std::vector<bool>{false, false, false})) << "no check boxes by default";
}

// Callers must tell three outcomes apart: no value for a cancel, an empty vector when the user
// confirmed with nothing ticked, and an empty vector without a window when there was nothing to
// offer.
TEST_F(DocumentChoosers, CancelIsNoAnswerUntickingAllIsAnEmptyOneAndNothingToChooseShowsNothing) {
    script([](QDialog& dialog) {
        pressChooserCancel(dialog);
        return dialog.result();
    });
    EXPECT_EQ(connector->getMultiDocumentChoice({41, 42}, Value::array(), "id", "Revise these drawings with the model",
                                                true, true),
              std::nullopt);
    script([](QDialog& dialog) {
        for (int row = 0; row < chooserList(dialog)->count(); ++row)
            chooserList(dialog)->item(row)->setCheckState(Qt::Unchecked);
        // OK still works with no tick left, because with check boxes it does not depend on the
        // entries.
        pressChooserOk(dialog);
        return dialog.result();
    });
    const auto none = connector->getMultiDocumentChoice({41, 42}, Value::array(), "id", "x", true, true);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    seen.clear();
    // The two choices above read documents, so the log is emptied for the count of zero to concern
    // the next call alone.
    server_->clearLog();
    // The script from above is still installed, so a window opened by mistake would be recorded in
    // seen.
    const auto nothing = connector->getMultiDocumentChoice({}, Value::array());
    ASSERT_TRUE(nothing.has_value());
    EXPECT_TRUE(nothing->empty());
    EXPECT_TRUE(seen.empty()) << "no window";
    EXPECT_EQ(reads(), 0u);
}

TEST_F(DocumentChoosers, ReadyMadeRowsNeedNoCallAndAClickChoosesTheClickedDocumentAlone) {
    script([](QDialog& dialog) {
        QListWidget* list = chooserList(dialog);
        // Without mouse tracking Qt reports entered items just while a button is held down, and
        // the cursor could not follow the pointer.
        EXPECT_TRUE(list->hasMouseTracking());
        // Rows 0 and 2 are selected beforehand so that the answer 42 proves that the click
        // replaces the selection instead of adding to it.
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        // The signals are emitted directly instead of moving a real pointer. The connected code
        // runs before the emission returns, so the cursor can be checked right away.
        Q_EMIT list->itemEntered(list->item(1));
        EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
        Q_EMIT list->viewportEntered();
        EXPECT_EQ(list->viewport()->cursor().shape(), Qt::ArrowCursor);
        // The click ends the dialog by itself: OK is never pressed, and the result read next is
        // already the accepted one.
        Q_EMIT list->itemClicked(list->item(1));
        return dialog.result();
    });
    // Ids beside rows are ignored.
    const auto chosen =
        connector->getMultiDocumentChoice({99}, chooserRelatedRows(), "id", "Choice Documents", true, false, {200, 200}, true);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, std::vector<Value>{42});
    EXPECT_EQ(reads(), 0u);
    ASSERT_EQ(seen.size(), 1u);
    // Ready-made rows give the entry three labelled lines, whereas documents read by id show just
    // their code.
    EXPECT_EQ(seen[0].texts[0], "Name:    BR-1 \n Document Revision:    0 \n Document Description:    Bracket");
    EXPECT_EQ(seen[0].texts[1], "Name:    BR-1-D \n Document Revision:    1 \n Document Description:    ")
        << "the ERP's false shows as nothing";
    EXPECT_FALSE(seen[0].okEnabled) << "without check boxes OK waits for a selection";
}

// A click on a row with a check box has to be free to change the tick, so use_checkbox overrides
// open_on_click although both are asked for.
TEST_F(DocumentChoosers, WithCheckBoxesAClickDoesNotChoose) {
    docview::Options options;
    options.packdata = chooserRelatedRows();
    options.use_checkbox = true;
    options.open_on_click = true;
    docview::SimpleDocumentView chooser(options);
    EXPECT_FALSE(chooser.open_on_click);
    EXPECT_FALSE(chooser.view->hasMouseTracking());
    Q_EMIT chooser.view->itemClicked(chooser.view->item(0));
    // Rejected is also the value of a dialog that has not ended, so this shows that the click did
    // not accept it.
    EXPECT_EQ(chooser.result(), QDialog::Rejected) << "nothing ended the dialog";
    // The viewport was never given a cursor, neither the hand nor the arrow.
    EXPECT_FALSE(chooser.view->viewport()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(DocumentChoosers, OkFollowsTheSelectionAndTheAnswerIsIdsOrNames) {
    // The word name is matched in whatever case it is written; a word the chooser does not know,
    // such as other, gives ids.
    for (const std::string returnType : {"id", "Name", "NAME", "other"}) {
        SCOPED_TRACE(returnType);
        auto options = byIds({43, 41});
        options.returnType = returnType;
        docview::SimpleDocumentView chooser(options);
        QPushButton* ok = chooser.buttonBox->button(QDialogButtonBox::Ok);
        EXPECT_FALSE(ok->isEnabled());
        chooser.view->item(0)->setSelected(true);
        EXPECT_TRUE(ok->isEnabled());
        const bool names = returnType == "Name" || returnType == "NAME";
        // Row 0 is 43, the first id asked for, so the answer is 43 or its code PL-9.
        EXPECT_EQ(chooser.selectedIds(), std::vector<Value>{names ? Value("PL-9") : Value(43)})
            << "the ERP's order of the read, here the order asked";
        chooser.view->clearSelection();
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_TRUE(chooser.selectedIds().empty());
    }
    // Single selection: another entry replaces the selection.
    auto single = byIds({41, 42, 43});
    single.allow_multiselect = false;
    docview::SimpleDocumentView chooser(single);
    chooser.view->setCurrentRow(0);
    chooser.view->setCurrentRow(2);
    EXPECT_EQ(chooser.selectedIds(), std::vector<Value>{43});
}

TEST_F(DocumentChoosers, RowsOfAnotherShapeOrDamagedPreviewsDoNotBreakTheList) {
    docview::Options four;
    // The first row decides whether the rows are used at all. Four values are one short of the
    // five needed, so the list stays empty and no error is raised.
    four.packdata = Value::array({Value::array({41, "BR-1", false, 0})});
    docview::SimpleDocumentView empty(four);
    EXPECT_EQ(empty.view->count(), 0) << "a first row of four values fills nothing";
    EXPECT_TRUE(empty.selectedIds().empty());

    // A preview that is not Base64 costs its picture only; a code is shown as plain text.
    docview::SimpleDocumentView damaged(byIds({44, 41}));
    ASSERT_EQ(damaged.view->count(), 2);
    EXPECT_TRUE(damaged.view->item(0)->icon().isNull());
    EXPECT_EQ(damaged.view->item(0)->text(), "<b>BAD</b>");
    EXPECT_FALSE(damaged.view->item(1)->icon().isNull());
    // The damaged preview of 44 neither changes the icon size nor keeps 41 from getting its
    // picture.
    EXPECT_EQ(damaged.view->iconSize(), QSize(200, 200));
    // value(0) gives an invalid size when the icon has none, so a missing picture fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(damaged.view->item(1)->icon().availableSizes().value(0), QSize(200, 200)) << "scaled to the icon size";

    docview::Options mixed;
    mixed.packdata = chooserRelatedRows();
    mixed.packdata.push_back(Value::array({44, "X", false}));
    // Here the first row has five values, so the rows are taken as usable and the later one with
    // three is an error rather than being skipped.
    EXPECT_THROW(docview::SimpleDocumentView{mixed}, std::invalid_argument);
    EXPECT_THROW(docview::SimpleDocumentView{docview::Options{.ids = {41}}}, std::invalid_argument)
        << "ids without a connection to read them";
}

TEST_F(DocumentChoosers, AnErpFailureReachesTheCallerWithTheErpsWordsAndShowsNoWindow) {
    // Makes the test server answer read, the call that fetches the documents, with an access
    // error.
    server_->addRule({{"match", {{"model_method", "read"}}},
                      {"action", "fault"},
                      {"kind", "access_error"},
                      {"message", "You may not read documents"}});
    // Installed just to notice a window: had the chooser been run, seen would hold an entry.
    script([](QDialog& dialog) { return dialog.result(); });
    try {
        connector->getMultiDocumentChoice({41}, Value::array(), "id", "x", true, true);
        ADD_FAILURE() << "no error";
    } catch (const tabulo::rpc::OdooRpcError& error) {
        EXPECT_NE(std::string(error.what()).find("You may not read documents"), std::string::npos) << error.what();
    }
    // The documents are read while the chooser is being built, so the error leaves before there is
    // anything to run.
    EXPECT_TRUE(seen.empty());
}

TEST_F(DocumentChoosers, TheErpChooserKeepsItsGeometryInTheApplicationsStore) {
    {
        docview::SimpleDocumentView chooser(byIds({41}));
        EXPECT_EQ(chooser.objectName(), "SimpleDocumentView");
        // Nothing stored yet: 400 high and as wide as its rows, so their texts read whole.
        EXPECT_EQ(chooser.height(), 400);
        // The widest row plus the list's frame on both sides is the least width that shows the
        // texts uncut.
        EXPECT_GE(chooser.width(), chooser.view->sizeHintForColumn(0) + 2 * chooser.view->frameWidth());
        chooser.resize(420, 360);
        // Calls the handler of Cancel directly. It stores the geometry as well as rejecting, so a
        // cancelled chooser remembers its size too.
        chooser.rejectedDial();
        EXPECT_EQ(chooser.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(cad::GLOBAL_CONFIGURATION().qsettings()->contains(docview::GEOMETRY_KEY));
    // The two choosers have separate stores and keys, so closing one must leave nothing in the
    // other's.
    EXPECT_FALSE(cad::GLOBAL_CONFIGURATION().qsettings(docrel::GEOMETRY_PART)->contains(docrel::GEOMETRY_KEY));
    docview::SimpleDocumentView again(byIds({41}));
    EXPECT_EQ(again.size(), QSize(420, 360));
    // Through the connector the stored place comes with 700 by 700.
    script([](QDialog& dialog) {
        pressChooserCancel(dialog);
        return dialog.result();
    });
    connector->getMultiDocumentChoice({41});
    // 700 by 700 wins over the stored 420 by 360. at(0) throws if no window was run, instead of
    // reading an empty vector.
    EXPECT_EQ(seen.at(0).size, QSize(700, 700));
}

// ---- the hover preview of a document ----------------------------------------------------------

TEST_F(DocumentChoosers, TheHoverPreviewIsAskedOfTheErpOncePerDocument) {
    // The button asks this for its text when the pointer enters it. The lambda reaches the
    // connector through the fixture, so it is valid for the length of the test.
    auto loader = [this](const Value& id) { return connector->getDocumentTooltip(id); };
    ge::RichTextPushButton first(nullptr, "<b>BR-1</b>", 41, 0, loader);
    ge::RichTextPushButton second(nullptr, "<b>PL-9</b>", 43, 0, loader);
    auto enter = [](QWidget& button) {
        // sendEvent delivers before it returns, so the event may live on the stack and the tooltip
        // is set when enter() ends.
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(&button, &event);
    };
    enter(first);
    // The repeated entry is the point of the test: three entries over two buttons must give two
    // calls, as the first button keeps what it was told.
    enter(first);
    enter(second);
    const auto calls = server_->modelCalls("getHtmlDocuments");
    ASSERT_EQ(calls.size(), 2u) << "one per document";
    EXPECT_EQ(calls[0]["model_args"][0], Value::array({41}));
    EXPECT_EQ(first.toolTip(), "<div>BR-1 0</div>");
    EXPECT_EQ(second.toolTip(), "<div>PL-9 2</div>");
}

TEST_F(DocumentChoosers, AFailedHoverPreviewShowsTheErrorAsTextNotAsMarkup) {
    // Both ways of asking are refused. The text expected below is the message of getHtmlDocument,
    // which shows that the connector falls back to it when getHtmlDocuments fails.
    server_->addRule({{"match", {{"model_method", "getHtmlDocuments"}}}, {"action", "fault"}, {"kind", "user_error"},
                      {"message", "refused"}});
    server_->addRule({{"match", {{"model_method", "getHtmlDocument"}}},
                      {"action", "fault"},
                      {"kind", "user_error"},
                      {"message", "<img src=\"http://elsewhere/x.png\"> no preview"}});
    ge::RichTextPushButton button(nullptr, QString(), 41, 0,
                                  [this](const Value& id) { return connector->getDocumentTooltip(id); });
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&button, &event);
    EXPECT_TRUE(button.toolTip().startsWith("<div>")) << button.toolTip().toStdString();
    // The connector's own div stays markup while the ERP's words inside it are escaped: each angle
    // bracket and quote becomes an entity and is shown as a character.
    EXPECT_TRUE(button.toolTip().contains("&lt;img src=&quot;http://elsewhere/x.png&quot;&gt; no preview"))
        << button.toolTip().toStdString();
    // An unescaped tag would be taken as a picture by the rich-text tooltip instead of being read
    // as part of the message.
    EXPECT_FALSE(button.toolTip().contains("<img")) << button.toolTip().toStdString();
}

// ---- the local document node chooser ----------------------------------------------------------

class LocalChooser : public DocumentChoosers {
protected:
    // Builds a node as if read from the CAD. An empty code leaves the document properties an empty
    // object, and a given code comes with revision 3. The caller owns the node.
    std::unique_ptr<FileModelObject> node(const std::string& code, const Value& productProps, const std::string& path) {
        auto made = std::make_unique<FileModelObject>(connector);
        Value documentProps = Value::object();
        if (!code.empty()) documentProps = Value{{"odoo_document_code", code}, {"odoo_document_revision", 3}};
        made->setTemplateCadExtention(adapter, propsTuple(productProps, documentProps, "Default",
                                                          Value::array({"Default"}), path));
        return made;
    }
    void SetUp() override {
        // The base comes first because the nodes are built with the connector it creates.
        DocumentChoosers::SetUp();
        bracket = node("BR-1", Value{{"odoo_product_code", "P-BR"}, {"odoo_product_revision", 1}}, "C:/w/bracket.fprt");
        // No code and no product: the node that shows how empty properties are displayed and
        // answered.
        plate = node("", Value::object(), "C:/w/plate.fprt");
        nodes = {bracket.get(), plate.get()};
    }
    std::shared_ptr<ScriptedAdapter> adapter = std::make_shared<ScriptedAdapter>(Value());
    std::unique_ptr<FileModelObject> bracket, plate;
    // Borrowed pointers to the two nodes above, in the order of the rows: row 0 is bracket, row 1
    // is plate.
    std::vector<FileModelObject*> nodes;
};

TEST_F(LocalChooser, TheEnginesQuestionTakesOneNodeAndACancelTakesNone) {
    script([](QDialog& dialog) {
        QListWidget* list = chooserList(dialog);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        list->setCurrentRow(0);
        // In single selection this replaces row 0, so the answer is plate alone.
        list->setCurrentRow(1);
        pressChooserOk(dialog);
        return dialog.result();
    });
    // The comparison is by address: the answer holds the very nodes that were passed in, not
    // copies.
    EXPECT_EQ(connector->chooseLocalDocuments(nodes, "Select root model to code the drawing"),
              std::vector<FileModelObject*>{plate.get()});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Select root model to code the drawing");
    EXPECT_FALSE(seen[0].okEnabled) << "no check boxes: OK waits for a selection";
    EXPECT_EQ(seen[0].texts[0],
              "Name:    BR-1 \n Document Revision:    3 \n Component Name:    P-BR \n Component Revision:    1");
    EXPECT_EQ(seen[0].texts[1],
              "Name:     \n Document Revision:     \n Component Name:     \n Component Revision:    ")
        << "a node whose properties are empty";
    // Whether the theme has this picture depends on the machine, so the entry is compared with the
    // theme and not with a fixed value.
    EXPECT_EQ(seen[0].iconNull[0], QIcon::fromTheme("insert-image").isNull()) << "the theme's picture without a preview";

    // A selection followed by Cancel is no choice.
    script([](QDialog& dialog) {
        // The selection makes the cancel meaningful: had Cancel been ignored, the answer would be
        // bracket.
        chooserList(dialog)->setCurrentRow(0);
        pressChooserCancel(dialog);
        return dialog.result();
    });
    // A cancel gives an empty vector here, unlike the ERP chooser, which answers no value at all.
    EXPECT_TRUE(connector->chooseLocalDocuments(nodes, "Select root model to code the drawing").empty());
}

TEST_F(LocalChooser, TickedEntriesAreTheAnswerAsNodesOrNames) {
    // The options not named keep their defaults, and check boxes are on by default in this
    // chooser.
    docrel::SimpleDocumentView chooser({.nodes = nodes});
    EXPECT_TRUE(chooser.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_EQ(chooser.selectedNodes(), nodes) << "every entry starts ticked";
    chooser.view->item(0)->setCheckState(Qt::Unchecked);
    chooser.view->item(0)->setSelected(true);
    // Bracket is selected without a tick and plate is ticked without a selection, so this tells
    // which of the two counts.
    EXPECT_EQ(chooser.selectedNodes(), std::vector<FileModelObject*>{plate.get()}) << "selected but not ticked";
    chooser.view->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(chooser.selectedIds().empty());
    EXPECT_TRUE(chooser.buttonBox->button(QDialogButtonBox::Ok)->isEnabled()) << "ticks do not change OK";

    for (const std::string returnType : {"name", "Name", "NAME"}) {
        docrel::SimpleDocumentView named({.nodes = nodes, .returnType = returnType});
        // Plate has no code and still gives an empty string, so the names stay in step with the
        // nodes.
        EXPECT_EQ(named.selectedIds(), (std::vector<docrel::Choice>{std::string("BR-1"), std::string()}));
    }
    docrel::SimpleDocumentView empty({.nodes = {}, .use_checkbox = false});
    EXPECT_EQ(empty.view->count(), 0);
    // Without check boxes OK needs a selection, which an empty list can never provide.
    EXPECT_FALSE(empty.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(empty.selectedIds().empty());
}

TEST_F(LocalChooser, ItsGeometryIsKeptInItsOwnStoreOnlyWhenClosedThroughTheButtons) {
    {
        docrel::SimpleDocumentView chooser({.nodes = nodes});
        EXPECT_EQ(chooser.height(), 400);
        EXPECT_GE(chooser.width(), chooser.view->sizeHintForColumn(0) + 2 * chooser.view->frameWidth());
        chooser.resize(380, 320);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // QDialog answers Escape by rejecting on its own, without going through rejectedDial or
        // acceptedDial, where the geometry is stored.
        QApplication::sendEvent(&chooser, &escape);
        EXPECT_EQ(chooser.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(cad::GLOBAL_CONFIGURATION().qsettings(docrel::GEOMETRY_PART)->contains(docrel::GEOMETRY_KEY))
        << "Escape stores nothing";
    {
        docrel::SimpleDocumentView chooser({.nodes = nodes});
        chooser.resize(380, 320);
        // The handler of OK stores the geometry and then the dialog counts as accepted.
        chooser.acceptedDial();
        EXPECT_EQ(chooser.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(cad::GLOBAL_CONFIGURATION().qsettings(docrel::GEOMETRY_PART)->contains(docrel::GEOMETRY_KEY));
    EXPECT_FALSE(cad::GLOBAL_CONFIGURATION().qsettings()->contains(docview::GEOMETRY_KEY)) << "not the ERP chooser's";
    docrel::SimpleDocumentView again({.nodes = nodes});
    // The size comes back from this chooser's own store, in place of the default height of 400.
    EXPECT_EQ(again.size(), QSize(380, 320));
}

}  // namespace
}  // namespace kestro_plm_core::testing
