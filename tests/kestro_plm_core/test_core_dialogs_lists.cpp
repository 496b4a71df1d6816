// The dynamic table dialog and the activities list, with a scripted owner and with the owner
// over the ERP connection against the test server.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>
#include <QUrl>
#include <QTemporaryDir>
#include <QImage>
#include <QHBoxLayout>

#include "core_dialogs_support.h"
#include "kestro_plm_core/odoo_interface/gui_elements/activities_view.h"
#include "kestro_plm_core/odoo_interface/gui_elements/dynamic_list.h"
#include "support.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace {

namespace ge = kestro_plm_core::odoo_interface::gui_elements;
using common::Value;
using core_dialogs_test::answerNextModal;

// The activities table as the ERP answers it: text, rich text and a button column.
Value activitiesTableFixture() {
    return Value::parse(R"({
      "headers_mapping": [
        {"name": "Summary", "key": "summary", "readonly": true},
        {"name": "Note", "key": "note", "type": "HTML"},
        {"name": "Done", "key": "action_done", "type": "BUTTON", "callback": "activitiesCallback"},
        {"name": "Other", "key": "other", "type": "BUTTON", "callback": "unlinkEverything"}
      ],
      "lines": [
        {"id": 11, "summary": "Review the bracket", "note": "<b>soon</b>", "action_done": false},
        {"id": 12, "summary": "Approve the drawing", "note": "", "action_done": "done"},
        {"id": 13, "summary": 0, "note": "<i>later</i>"}
      ]})");
}

// An owner that answers from a script and records what it was asked.
class ScriptedOwner : public ge::ActivitiesOwner {
public:
    std::optional<Value> activitiesCallback(const ge::OwnerButtonCall& call) override {
        calls.push_back(call);
        if (failure) std::rethrow_exception(failure);
        return callbackAnswer;
    }
    Value fieldsGet(const std::string& model) override {
        asked.push_back("fieldsGet " + model);
        if (searchFailure) throw std::runtime_error("no fields here");
        return {{"summary", {{"type", "char"}}}};
    }
    QWidget* initSearchViewObj(const std::string& model, const Value& definitions, ge::DomainChanged changed) override {
        asked.push_back("search " + model + " " + definitions.dump());
        domainChanged = std::move(changed);
        search = new QLineEdit();
        return search;
    }
    Value getActivitiesLines(const Value& domain) override {
        asked.push_back("lines " + domain.dump());
        if (failure) std::rethrow_exception(failure);
        return linesAnswer;
    }
    std::vector<ge::OwnerButtonCall> calls;
    std::vector<std::string> asked;
    std::optional<Value> callbackAnswer;
    Value linesAnswer = Value::array();
    std::exception_ptr failure;
    bool searchFailure = false;
    ge::DomainChanged domainChanged;
    QLineEdit* search = nullptr;
};

class CoreDialogsLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() { core_dialogs_test::coreDialogsApp(); }
    void SetUp() override {
        tabulo::utils_odoo_conn::setPopupPresenter(
            [this](tabulo::utils_odoo_conn::AdvancedErrorPopUP& popup) { popups.push_back(popup._short_text_header.toStdString() + "|" + popup.lineEdit->toPlainText().toStdString()); });
    }
    void TearDown() override { tabulo::utils_odoo_conn::setPopupPresenter({}); }
    std::vector<std::string> popups;
};

QPushButton* buttonWithText(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

QPushButton* rowButton(QTableWidget* table, int row, int column) {
    QWidget* holder = table->cellWidget(row, column);
    return holder ? holder->findChild<QPushButton*>() : nullptr;
}

TEST_F(CoreDialogsLists, TheTableShowsTextRichTextAndButtonsFromTheDefinition) {
    ScriptedOwner owner;
    ge::DynamicList list(activitiesTableFixture(), "Table", &owner);
    list.build();
    QTableWidget* table = list.tableWidget;
    EXPECT_EQ(list.windowTitle(), "Table");
    ASSERT_EQ(table->columnCount(), 4);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(list.headers, QStringList({"Summary", "Note", "", ""})) << "button columns have no heading";
    EXPECT_EQ(table->item(0, 0)->text(), "Review the bracket");
    EXPECT_EQ(table->item(0, 0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(table->item(2, 0)->text(), "") << "a value that tests false is an empty cell";
    auto* note = qobject_cast<QTextEdit*>(table->cellWidget(0, 1));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->toPlainText(), "soon");
    EXPECT_TRUE(note->isReadOnly());
    EXPECT_TRUE(note->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_NE(rowButton(table, 0, 2), nullptr);
    EXPECT_EQ(rowButton(table, 0, 2)->text(), "Done");
    EXPECT_TRUE(rowButton(table, 0, 2)->isEnabled());
    EXPECT_FALSE(rowButton(table, 1, 2)->isEnabled()) << "a line value that tests true disables the button";
    EXPECT_TRUE(rowButton(table, 2, 2)->isEnabled()) << "so does a missing value not";
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch) << "the first rich-text column";
    EXPECT_FALSE(table->horizontalHeader()->stretchLastSection());

    const int holderWidth = table->cellWidget(0, 2)->sizeHint().width();
    EXPECT_EQ(table->columnWidth(2), holderWidth + 2 * ge::ITEM_PADDING.horizontal) << "buttons are not cut by the padding";
    const int rowHeight = std::max(ge::ROW_HEIGHT, table->cellWidget(0, 2)->sizeHint().height() + 2 * ge::ITEM_PADDING.vertical);
    EXPECT_EQ(list._row_height, rowHeight);
    EXPECT_EQ(table->rowHeight(1), rowHeight);

    list.activatedCell(1, 0);
    list.activatedCell(2, 0);
    EXPECT_EQ(table->rowHeight(1), rowHeight);
    EXPECT_EQ(table->rowHeight(2), ge::CLICKED_ROW_HEIGHT);
}

// A rich-text cell shows the server's words and loads no picture the markup names (a local
// file 2000 pixels wide here).
TEST_F(CoreDialogsLists, RichTextCellsLoadNothingTheirMarkupNames) {
    QTemporaryDir dir;
    QImage wide(2000, 10, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(dir.filePath("wide.png")));
    Value table = activitiesTableFixture();
    table["lines"][0]["note"] = "<p>soon <img src='" + QUrl::fromLocalFile(dir.filePath("wide.png")).toString().toStdString() + "'></p>";
    ScriptedOwner owner;
    ge::DynamicList list(table, "Table", &owner);
    list.build();
    auto* note = qobject_cast<QTextEdit*>(list.tableWidget->cellWidget(0, 1));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->toPlainText().trimmed().left(4), "soon");
    EXPECT_LT(note->document()->idealWidth(), 500);
}

TEST_F(CoreDialogsLists, AnEmptyDefinitionHasOnlyCancelAndStretchesTheLastSection) {
    ge::DynamicList list(Value::object());
    list.build();
    EXPECT_EQ(list.tableWidget->columnCount(), 0);
    EXPECT_EQ(list.tableWidget->rowCount(), 0);
    EXPECT_EQ(list._row_height, ge::ROW_HEIGHT);
    EXPECT_EQ(list.findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(list.findChildren<QPushButton*>()[0]->text(), "Cancel");

    ge::DynamicList plain(Value::parse(R"({"headers_mapping": [{"name": "A", "key": "a"}, {"name": "B", "key": "b"}],
                                           "lines": [{"a": [1, 2], "b": 2.5}]})"));
    plain.build();
    EXPECT_TRUE(plain.tableWidget->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(plain.tableWidget->item(0, 0)->text(), "[1, 2]");
    EXPECT_EQ(plain.tableWidget->item(0, 1)->text(), "2.5");
    EXPECT_TRUE(plain.tableWidget->item(0, 0)->flags() & Qt::ItemIsEditable) << "a column not read-only";
}

TEST_F(CoreDialogsLists, AButtonRedrawsOrHidesItsRowFromTheOwnersAnswer) {
    ScriptedOwner owner;
    ge::DynamicList list(activitiesTableFixture(), "", &owner);
    list.build();
    owner.callbackAnswer = Value::parse(R"({"id": 11, "summary": "Reviewed", "note": "", "action_done": true})");
    rowButton(list.tableWidget, 0, 2)->click();
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].owner, &owner);
    EXPECT_EQ(owner.calls[0].row_index, 0);
    EXPECT_EQ(owner.calls[0].line["id"], 11);
    EXPECT_EQ(owner.calls[0].def_dict["key"], "action_done") << "the column's definition, not the table's";
    EXPECT_EQ(list.tableWidget->item(0, 0)->text(), "Reviewed");
    EXPECT_FALSE(rowButton(list.tableWidget, 0, 2)->isEnabled());
    EXPECT_EQ(list.lines[0]["summary"], "Review the bracket") << "the lines keep the last fill";

    owner.callbackAnswer.reset();
    rowButton(list.tableWidget, 2, 2)->click();
    EXPECT_TRUE(list.tableWidget->isRowHidden(2));
    list.setLines(list.lines);
    EXPECT_FALSE(list.tableWidget->isRowHidden(2)) << "a new fill shows the row again";

    rowButton(list.tableWidget, 0, 3)->click();
    EXPECT_EQ(owner.calls.size(), 2u) << "a callback name outside the client's set calls nothing";
    ge::DynamicList ownerless(activitiesTableFixture());
    ownerless.build();
    rowButton(ownerless.tableWidget, 0, 2)->click();
    EXPECT_FALSE(ownerless.tableWidget->isRowHidden(0));
}

TEST_F(CoreDialogsLists, AFailingButtonIsShownAndLeavesItsRow) {
    ScriptedOwner owner;
    ge::DynamicList list(activitiesTableFixture(), "", &owner);
    list.build();
    owner.failure = std::make_exception_ptr(tabulo::rpc::OdooServerError("Activity already done", "mail.activity", "action_done"));
    rowButton(list.tableWidget, 0, 2)->click();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("Activity already done"), std::string::npos);
    kestro_plm_core::testing::LogCapture log;
    owner.failure = std::make_exception_ptr(std::runtime_error("unreadable answer"));
    rowButton(list.tableWidget, 0, 2)->click();
    EXPECT_EQ(popups.size(), 1u) << "a failure that is not the ERP's is not shown";
    EXPECT_EQ(log.matching("The button of the row 0 failed: unreadable answer").size(), 1u);
    EXPECT_FALSE(list.tableWidget->isRowHidden(0));
    EXPECT_EQ(list.tableWidget->item(0, 0)->text(), "Review the bracket");
}

TEST_F(CoreDialogsLists, CancelAcceptsAndKeepsTheGeometryClosingKeepsNothing) {
    {
        ge::DynamicList list(activitiesTableFixture());
        list.build();
        list.setGeometry(120, 130, 640, 380);
        answerNextModal([&](QWidget*) { buttonWithText(&list, "Cancel")->click(); });
        EXPECT_EQ(list.exec(), QDialog::Accepted);
    }
    {
        ge::DynamicList list(activitiesTableFixture());
        list.build();
        EXPECT_EQ(list.size(), QSize(640, 380)) << "back at the size of the last Cancel";
        list.resize(300, 200);
        answerNextModal([&](QWidget* modal) { modal->close(); });
        EXPECT_EQ(list.exec(), QDialog::Rejected);
    }
    ge::DynamicList again(activitiesTableFixture());
    again.build();
    EXPECT_EQ(again.size(), QSize(640, 380)) << "closing the window stores nothing";
}

// A size kept from a list whose columns were narrow (an empty list, closed with Cancel) never cuts
// the columns of the next list: it opens at least as wide as they need, within the screen.
TEST_F(CoreDialogsLists, ASizeKeptFromAnEmptyListStillShowsTheNextListsColumnsWhole) {
    Value empty = activitiesTableFixture();
    empty["lines"] = Value::array();
    {
        ge::DynamicList list(empty);
        list.build();
        list.resize(list.minimumSizeHint().width(), 300);
        answerNextModal([&](QWidget*) { buttonWithText(&list, "Cancel")->click(); });
        EXPECT_EQ(list.exec(), QDialog::Accepted);
    }
    Value wide = activitiesTableFixture();
    wide["lines"][0]["summary"] = "Review the bracket drawing against the customer's order and its three revisions";
    ge::DynamicList list(wide);
    list.build();
    const int columns = list.tableWidget->horizontalHeader()->length();
    EXPECT_GE(list.width(), std::min(columns, list.screen()->availableGeometry().width()))
        << "the columns are shown whole, within the screen";
    EXPECT_EQ(list.height(), 300) << "the kept height stays";
}

// ---- the activities list ----

TEST_F(CoreDialogsLists, ActivitiesOpenTheSelectedOrDoubleClickedLine) {
    ScriptedOwner owner;
    ge::ActivitiesView view(activitiesTableFixture(), "Opened Activities", &owner);
    view.build();
    EXPECT_EQ(owner.asked.front(), "fieldsGet mail.activity");
    EXPECT_NE(owner.asked[1].find("search mail.activity"), std::string::npos);
    ASSERT_NE(owner.search, nullptr);
    EXPECT_TRUE(view.isAncestorOf(owner.search)) << "the search view stands above the table";
    ASSERT_NE(view.openButton, nullptr);
    EXPECT_EQ(view.buttonbox->indexOf(view.openButton), 1) << "stretch, Open, Cancel";

    QString boxText, boxTitle;
    answerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        boxText = box->text();
        boxTitle = box->windowTitle();
        box->accept();
    });
    view.accept_dial_and_open();
    EXPECT_EQ(boxText, "Select an activity to open.");
    EXPECT_EQ(boxTitle, "Opened Activities");
    EXPECT_TRUE(view.selected_line.empty());

    answerNextModal([&](QWidget*) { view.rowDoubleClicked(2, 1); });
    EXPECT_EQ(view.exec(), QDialog::Accepted);
    EXPECT_EQ(view.selected_line["id"], 13);
}

TEST_F(CoreDialogsLists, ASearchReplacesTheRowsAndAFailedOneKeepsThem) {
    ScriptedOwner owner;
    ge::ActivitiesView view(activitiesTableFixture(), "Opened Activities", &owner);
    view.build();
    view.tableWidget->selectRow(0);
    view.accept_dial_and_open();
    EXPECT_EQ(view.selected_line["id"], 11);

    owner.linesAnswer = Value::parse(R"([{"id": 12, "summary": "Approve the drawing"}])");
    owner.domainChanged(Value::parse(R"([["summary", "ilike", "draw"]])"));
    EXPECT_EQ(owner.asked.back(), R"(lines [["summary","ilike","draw"]])");
    EXPECT_TRUE(view.selected_line.empty()) << "a search forgets the choice";
    ASSERT_EQ(view.tableWidget->rowCount(), 1);
    EXPECT_EQ(view.tableWidget->item(0, 0)->text(), "Approve the drawing");
    EXPECT_EQ(view.tableWidget->columnCount(), 4) << "the columns stay those of the table";

    owner.failure = std::make_exception_ptr(tabulo::rpc::OdooConnectionError("Connection refused"));
    owner.domainChanged(Value::array());
    owner.failure = std::make_exception_ptr(std::runtime_error("The activities answer of the server cannot be read"));
    owner.domainChanged(Value::array());
    EXPECT_EQ(popups.size(), 2u);
    ASSERT_EQ(view.tableWidget->rowCount(), 1) << "the rows stay as they were";
}

TEST_F(CoreDialogsLists, WithoutOwnerOrSearchViewTheListStillWorks) {
    ge::ActivitiesView alone(activitiesTableFixture(), "Opened Activities");
    alone.build();
    EXPECT_EQ(alone.tableWidget->rowCount(), 3);
    alone.tableWidget->selectRow(1);
    alone.accept_dial_and_open();
    EXPECT_EQ(alone.selected_line["id"], 12);

    kestro_plm_core::testing::LogCapture log;
    ScriptedOwner owner;
    owner.searchFailure = true;
    ge::ActivitiesView view(activitiesTableFixture(), "", &owner);
    view.build();
    EXPECT_EQ(owner.search, nullptr);
    EXPECT_EQ(log.matching("The activities search view could not be built: no fields here").size(), 1u);

    ScriptedOwner cancelling;
    answerNextModal([](QWidget* modal) { buttonWithText(modal, "Cancel")->click(); });
    EXPECT_EQ(ge::activitiesView(activitiesTableFixture(), "t", &cancelling), Value::object())
        << "Cancel accepts with nothing chosen";
    answerNextModal([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(ge::activitiesView(activitiesTableFixture(), "t", &cancelling), Value(false));
}

TEST_F(CoreDialogsLists, TheActivitiesAnswerMustBeAPairOfColumnsAndLines) {
    EXPECT_EQ(ge::activitiesTable(R"([[{"key": "a"}], [{"id": 1}]])")["lines"][0]["id"], 1);
    EXPECT_EQ(ge::activitiesTable(Value::parse(R"([[], []])"))["headers_mapping"], Value::array());
    for (const Value& bad : {Value("not json"), Value("{}"), Value(R"([[], {}])"), Value(nullptr), Value(3)})
        EXPECT_THROW(ge::activitiesTable(bad), std::runtime_error) << bad.dump();
}

// The owner over the ERP connection, against the test server.
class ActivitiesOnServer : public CoreDialogsLists {
protected:
    static void SetUpTestSuite() {
        CoreDialogsLists::SetUpTestSuite();
        server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(std::string(LARKSPAN_FIXTURES_DIR) +
                                                                        "/kestro_plm_core/activities_seed.json");
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        CoreDialogsLists::SetUp();
        server_->reset();
        connection.timeouts = tabulo::rpc::Timeouts{10.0, 5.0, 5.0};
        ASSERT_TRUE(connection.loginWithUser(
            {"jsonrpc", "admin", "s3cret-admin", "larkspan", server_->port(), "http", "127.0.0.1"}));
        server_->addRule({{"match", {{"model_method", "get_user_activities"}}},
                          {"action", "result"},
                          {"result", activitiesPair(activitiesTableFixture()["lines"])}});
        server_->clearLog();
    }
    static std::string activitiesPair(const Value& lines) {
        return Value::array({activitiesTableFixture()["headers_mapping"], lines}).dump();
    }
    static inline std::unique_ptr<tabulo::rpc::testing::RpcTestServer> server_;
    tabulo::rpc::RpcConnection connection;
    tabulo::objects::RpcViewConnector connector{connection};
};

TEST_F(ActivitiesOnServer, LinesComeFromTheProductModelNarrowedByTheDomain) {
    ge::RpcActivitiesOwner owner(connector);
    EXPECT_EQ(owner.getActivitiesLines(Value::array()).size(), 3u);
    auto calls = server_->modelCalls("get_user_activities");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["model"], "product.product");
    EXPECT_EQ(calls[0]["model_args"], Value::array()) << "no domain: no argument";

    server_->clearLog();
    owner.getActivitiesLines(Value::parse(R"([["res_model", "=", "product.product"]])"));
    calls = server_->modelCalls("get_user_activities");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["model_args"], Value::parse("[[11, 13]]"));

    server_->clearLog();
    EXPECT_EQ(owner.getActivitiesLines(Value::parse(R"([["summary", "=", "nothing"]])")), Value::array());
    EXPECT_TRUE(server_->modelCalls("get_user_activities").empty()) << "no match, no further call";

    EXPECT_EQ(owner.activitiesDefinition()["headers_mapping"].size(), 4u);
    EXPECT_TRUE(owner.fieldsGet("mail.activity").contains("summary"));
}

TEST_F(ActivitiesOnServer, AButtonRunsAnAllowedActionAndReadsItsRowAgain) {
    ge::RpcActivitiesOwner owner(connector);
    server_->addRule({{"match", {{"model_method", "action_done"}}}, {"action", "result"}, {"result", true}});
    ge::ActivitiesView view(activitiesTableFixture(), "Opened Activities", &owner);
    view.build();
    server_->clearLog();
    rowButton(view.tableWidget, 0, 2)->click();
    const auto done = server_->modelCalls("action_done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["model"], "mail.activity");
    EXPECT_EQ(done[0]["model_args"], Value::parse("[[11]]"));
    const auto reread = server_->modelCalls("get_user_activities");
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_EQ(reread[0]["model_args"], Value::parse("[[11]]"));
    EXPECT_FALSE(view.tableWidget->isRowHidden(0)) << "the answer's first line redraws the row";

    server_->reset();
    ASSERT_TRUE(connection.loginWithUser(
        {"jsonrpc", "admin", "s3cret-admin", "larkspan", server_->port(), "http", "127.0.0.1"}));
    server_->addRule(
        {{"match", {{"model_method", "action_done"}}}, {"action", "result"}, {"result", true}, {"times", 1}});
    server_->addRule({{"match", {{"model_method", "get_user_activities"}}},
                      {"action", "result"},
                      {"result", activitiesPair(Value::array())}});
    rowButton(view.tableWidget, 0, 2)->click();
    EXPECT_TRUE(view.tableWidget->isRowHidden(0)) << "an activity no longer listed leaves the table";

    server_->addRule({{"match", {{"model_method", "action_done"}}}, {"action", "fault"}, {"message", "Not yours"}});
    rowButton(view.tableWidget, 2, 2)->click();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("Not yours"), std::string::npos);
    EXPECT_FALSE(view.tableWidget->isRowHidden(2));
}

TEST_F(ActivitiesOnServer, OnlyTheActivityActionsOfTheClientAreRun) {
    ge::RpcActivitiesOwner owner(connector);
    const Value line = {{"id", 11}};
    for (const char* method : {"write", "unlink_all", "_private", ""}) {
        ge::OwnerButtonCall call{&owner, line, {{"key", method}}, 0};
        EXPECT_THROW(owner.activitiesCallback(call), std::invalid_argument) << method;
    }
    EXPECT_FALSE(owner.activitiesCallback({&owner, Value::object(), {{"key", "action_done"}}, 0}).has_value());
    EXPECT_FALSE(owner.activitiesCallback({nullptr, line, {{"key", "action_done"}}, 0}).has_value());
    EXPECT_TRUE(server_->requests().empty()) << "nothing reached the server";
}

}  // namespace
