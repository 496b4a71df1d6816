// The ERP form connector against the Odoo-protocol test server with the plm module's forms: the
// session that follows the connection, the older calls handed to the backend, the product form
// (edit, clone, revision, the existing-product question), product values both ways, the
// workflow form, button choices and the activities.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <any>
#include <csignal>
#include <iostream>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/pycompat.h"
#include "kestro_erp_odoo/backend.h"
#include "kestro_plm_core/check_in_rules.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/odoo_interface/odoo_interface_connector.h"
#include "core_dialogs_support.h"
#include "login_dialog_wait.h"
#include "model_support.h"
#include "tabulo/login/login.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/form_obj.h"
#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/registry.h"
#include "vuvidevur/core/session.h"

namespace kestro_plm_core::testing {
namespace {

using common::Value;
using model_object::FileModelObject;
using odoo_interface::OdooInterfaceConnector;
namespace core = vuvidevur::core;

std::string formSeed() { return fixturePath("form_connector_seed.json").string(); }

// The Odoo backend registered under "odoo" in a registry of the test's own (the process-wide one
// holds the in-memory ERP under that name for the other tests).
core::Registry& odooRegistry() {
    static core::Registry registry = [] {
        core::Registry r;
        r.register_backend(kestro_erp_odoo::OdooBackend::backend_class());
        return r;
    }();
    return registry;
}

// What the scripted windows saw.
struct Shown {
    std::vector<std::string> titles;
    std::vector<std::string> popups;
};

class FormConnector : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        core_dialogs_test::coreDialogsApp();
        server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(formSeed());
    }
    static void TearDownTestSuite() { server_.reset(); }

protected:
    void SetUp() override {
        server_->reset();
        tabulo::utils_odoo_conn::setPopupPresenter([this](tabulo::utils_odoo_conn::AdvancedErrorPopUP& popup) {
            shown.popups.push_back(
                (popup._messageShortError ? popup._messageShortError->text().toStdString() : std::string()) + "|" +
                (popup.lineEdit ? popup.lineEdit->toPlainText().toStdString() : std::string()));
        });
        connector = std::make_shared<OdooInterfaceConnector>(nullptr);
        connector->erpRegistry = &odooRegistry();
        login(*connector);
    }
    void TearDown() override {
        odoo_interface::setConnectorDialogRunner({});
        tabulo::utils_odoo_conn::setPopupPresenter({});
    }

    void login(OdooInterfaceConnector& target, const std::string& user = "admin") {
        ASSERT_TRUE(target.loginWithUser(user, user, "plm", "127.0.0.1", server_->port(), "http", "jsonrpc"));
    }

    // A node over a scripted adapter, with the connector as its ERP connector.
    std::unique_ptr<FileModelObject> node(const Value& productProps, const Value& documentProps,
                                          const std::string& path = "C:/w/bracket.fprt") {
        auto made = std::make_unique<FileModelObject>(connector);
        made->setTemplateCadExtention(adapter, propsTuple(productProps, documentProps, "Default",
                                                          Value::array({"Default"}), path));
        return made;
    }

    // Runs every window of the connector through `script`, which answers the window's result.
    void script(std::function<int(QDialog&)> body) {
        odoo_interface::setConnectorDialogRunner([this, body](QDialog& dialog) {
            shown.titles.push_back(dialog.windowTitle().toStdString());
            return body(dialog);
        });
    }

    Value product(std::int64_t id) {
        for (const auto& row : server_->records("product.product"))
            if (row["id"] == id) return row;
        return nullptr;
    }
    std::size_t calls(const std::string& method) { return server_->modelCalls(method).size(); }

    static inline std::unique_ptr<tabulo::rpc::testing::RpcTestServer> server_;
    GlobalConfiguration configuration;
    std::shared_ptr<ScriptedAdapter> adapter =
        std::make_shared<ScriptedAdapter>(Value(), std::set<std::string>{"setAllPropertyValueOnTarget", "saveFileAs"});
    std::shared_ptr<OdooInterfaceConnector> connector;
    Shown shown;
};

// Presses the button of that text in the dialog's button box.
void press(QDialog& dialog, const QString& text) {
    for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString() << " in " << dialog.windowTitle().toStdString();
}

tabulo::views::TemplateFormView* formOf(QDialog& dialog) {
    return dialog.findChild<tabulo::views::TemplateFormView*>();
}

// ---- the session -------------------------------------------------------------------------------

TEST_F(FormConnector, SessionOpensOnceAndFollowsTheConnection) {
    auto& first = connector->erp_session();
    EXPECT_EQ(&first, &connector->erp_session());
    EXPECT_EQ(first.erp(), "odoo");
    EXPECT_TRUE(connector->backend()->is_connected());
    // A login as another user replaces the connection's transport: the same backend follows it.
    const auto backendBefore = connector->backend();
    login(*connector, "bob");
    EXPECT_EQ(connector->backend(), backendBefore);
    EXPECT_EQ(connector->backend()->server_info().user, "bob");
    // The context the connector was made with travels with every call.
    server_->clearLog();
    connector->getLinkedDocumentIds(21);
    const auto requests = server_->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["model_kwargs"]["context"].value("fennix", false), true) << requests.back().dump();
}

TEST_F(FormConnector, StoredLoginStartsTheSessionAndAFailedOneSaysSo) {
    ScopedEnv home("HOME", configuration.temp().str());
    connector->loginToStorage();
    auto& global = cad::GLOBAL_CONFIGURATION();
    global.odoo_version = false;
    auto again = std::make_shared<OdooInterfaceConnector>(nullptr);
    again->erpRegistry = &odooRegistry();
    EXPECT_EQ(again->loginStorageFile(), configuration.temp().str() + "/.Larkspan_trayUserLogin");
    again->loginFromStorage(true);
    EXPECT_TRUE(again->userLogged());
    EXPECT_EQ(global.odoo_version, 19) << "the connection start ran after the stored login";
    // No stored login: a warning, and an error only when asked for.
    std::filesystem::remove(again->loginStorageFile());
    auto third = std::make_shared<OdooInterfaceConnector>(nullptr);
    third->erpRegistry = &odooRegistry();
    LogCapture log;
    EXPECT_NO_THROW(third->loginFromStorage());
    EXPECT_EQ(log.matching("Not Logged-in unable to perform the setting download").size(), 1u);
    EXPECT_THROW(third->loginFromStorage(true), std::runtime_error);
}

TEST_F(FormConnector, SettingsDownloadAnswersTheConnectionStartOnceLoggedIn) {
    const auto info = connector->downloadCustomSettings();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->user, "admin");
    EXPECT_EQ(info->database, "plm");
    auto fresh = std::make_shared<OdooInterfaceConnector>(nullptr);
    fresh->erpRegistry = &odooRegistry();
    LogCapture log;
    EXPECT_FALSE(fresh->downloadCustomSettings().has_value());
    EXPECT_EQ(log.matching("Not logged in: the session starts at the login").size(), 1u);
}

TEST_F(FormConnector, DialogLoginAnswersWhetherTheUserLoggedInAndAsksTheSavesGroups) {
    ScopedEnv home("HOME", configuration.temp().str());
    auto fresh = std::make_shared<OdooInterfaceConnector>(nullptr);
    fresh->erpRegistry = &odooRegistry();
    tabulo::login::setLoginDialogRunner([](tabulo::login::LoginDialComplete&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(fresh->loginWithDial());
    const int port = server_->port();
    tabulo::login::setLoginDialogRunner([port](tabulo::login::LoginDialComplete& dialog) {
        dialog.lineEdit_server->setText("127.0.0.1");
        dialog.lineEdit_port->setText(QString::number(port));
        dialog.comboBox_conn_type->setCurrentText("jsonrpc");
        dialog.nextPage();
        login_test::settle(dialog);
        dialog.comboBox_database->setCurrentText("plm");
        dialog.lineEdit_username->setText("admin");
        dialog.lineEdit_password->setText("admin");
        dialog.acceptDial();
        login_test::settle(dialog);
        return dialog.result();
    });
    tabulo::login::setSplashTime(std::chrono::milliseconds(0));
    server_->clearLog();
    EXPECT_TRUE(fresh->loginWithDial());
    tabulo::login::setLoginDialogRunner({});
    tabulo::login::setSplashTime(tabulo::login::SPLASH_TIME);
    EXPECT_TRUE(fresh->userLogged());
    // The groups the saves need are asked at the dialog's login as at any other, and the
    // Upload's check after it asks nothing more of them.
    EXPECT_FALSE(server_->modelCalls("has_group").empty()) << "asked at the login";
    server_->clearLog();
    fresh->odoo_backend()->call("checkSaveRights", Value::array({Value::array({"products", "bills of materials"})}));
    EXPECT_TRUE(server_->modelCalls("has_group").empty());
    EXPECT_TRUE(server_->modelCalls("search_read").empty());
}

TEST_F(FormConnector, NodeUpdateSendsTheNodesErpViewToThePlmModule) {
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}},
                        {{"odoo_document_code", "BR-1"}, {"odoo_document_revision", 0}});
    server_->clearLog();
    EXPECT_EQ(bracket->writeOdoo(), (std::pair<Value, Value>(31, 21)));
    const auto sent = server_->modelCalls("writeUpdateNode");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["model"], "plm.temporary");
    const Value update = Value::parse(sent[0]["model_args"][0].get<std::string>());
    EXPECT_EQ(update["product.product"]["engineering_code"], "BR-1");
    EXPECT_EQ(update["ir.attachment"]["engineering_code"], "BR-1");
    auto unknown = node({{"odoo_product_code", "NONE-1"}}, {{"odoo_document_code", "NONE-1"}});
    EXPECT_EQ(unknown->writeOdoo(), (std::pair<Value, Value>(false, false)));
}

TEST_F(FormConnector, OlderCallNamesReachTheBackendsCalls) {
    EXPECT_EQ(connector->getLinkedDocumentIds(21), Value::array({31, 32}));
    EXPECT_EQ(connector->getProductTemplateId(21), 20);
    EXPECT_TRUE(connector->isProductWritable(21));
    EXPECT_FALSE(connector->isProductWritable(22));
    EXPECT_EQ(connector->legacyCalls().getProductProductId(Value{{"engineering_code", "BR-1"}, {"engineering_revision", 0}}),
              Value::array({21}));
    // The field names come from the template in force when a call runs.
    EXPECT_EQ(connector->legacyCalls().configuration()->odoo_product_code(), "engineering_code");
    // getCloneDocumentValues, which the ERP contract lacks, goes to the backend's call.
    const auto [code, revision, copyName, sourceName] =
        connector->getCloneDocumentValues(31, Value::object(), Value{{"engineering_code", "NEW-1"}});
    EXPECT_EQ(sourceName, "bracket.ipt");
    EXPECT_FALSE(copyName.empty());
    EXPECT_EQ(calls("GetCloneDocumentValues"), 1u);
}

// ---- product form ------------------------------------------------------------------------------

TEST_F(FormConnector, EditFormWritesTheChangedFieldsOfADraft) {
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}}, {{"odoo_document_code", "BR-1"}});
    script([](QDialog& dialog) {
        auto* form = formOf(dialog);
        EXPECT_EQ(form->activeIds, Value::array({21}));
        form->setValueField("name", "Bracket, bent");
        form->fields.getFieldObj("name")->valueChanged();
        press(dialog, "Ok");
        return dialog.result();
    });
    EXPECT_EQ(connector->showEditForm(*bracket, "EDIT"), "write");
    EXPECT_EQ(shown.titles.front(), "Part Data - BR-1 rev. 0");
    EXPECT_EQ(product(21)["name"], "Bracket, bent");
    const auto [documentValues, productValues] = bracket->getOdooProps();
    EXPECT_EQ(productValues["name"], "Bracket, bent");
    EXPECT_FALSE(adapter->calls.empty()) << "the values went into the CAD file";
}

// A CAD file that cannot take the saved values: the error says the ERP holds them and the file is
// behind; the form writes no log line of its own (the command's report logs what reaches it).
TEST_F(FormConnector, AFileThatCannotTakeTheValuesIsSaidToBeBehind) {
    struct RefusingAdapter : ScriptedAdapter {
        RefusingAdapter() : ScriptedAdapter(Value(), {"setAllPropertyValueOnTarget", "saveFileAs"}) {}
        Value setAllPropertyFromFile(const std::string&, const Value&, const Value&, const std::string&) override {
            throw std::runtime_error("the file is locked");
        }
        Value _optional_setAllPropertyValueOnTarget(const std::string&, const Value&, const Value&,
                                                    const std::string&) override {
            throw std::runtime_error("the file is locked");
        }
    };
    adapter = std::make_shared<RefusingAdapter>();
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}}, {{"odoo_document_code", "BR-1"}});
    script([](QDialog& dialog) {
        auto* form = formOf(dialog);
        form->setValueField("name", "Bracket, bent");
        form->fields.getFieldObj("name")->valueChanged();
        press(dialog, "Ok");
        return dialog.result();
    });
    LogCapture log;
    try {
        connector->showEditForm(*bracket, "EDIT");
        ADD_FAILURE() << "the refused write reached no one";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("The product was saved in Odoo, but its values could not be written into the CAD file "
                             "C:/w/bracket.fprt: ",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("the file is locked"), std::string::npos) << text;
    }
    EXPECT_EQ(product(21)["name"], "Bracket, bent") << "the ERP holds the values";
    EXPECT_TRUE(log.matching("ERROR:").empty()) << log.matching("ERROR:").front();
}

TEST_F(FormConnector, ARefusedSaveKeepsTheFormOpenAndLogsTheErrorByItsKind) {
    server_->addRule({{"match", {{"model_method", "write"}}}, {"action", "fault"}, {"message", "Write refused"}});
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}}, {{"odoo_document_code", "BR-1"}});
    LogCapture log;
    script([](QDialog& dialog) {
        auto* form = formOf(dialog);
        form->setValueField("name", "Bracket, bent");
        form->fields.getFieldObj("name")->valueChanged();
        press(dialog, "Ok");
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "the refused save leaves the form open";
        press(dialog, "Cancel");
        return dialog.result();
    });
    EXPECT_EQ(connector->showEditForm(*bracket, "EDIT"), "cancel");
    ASSERT_EQ(shown.popups.size(), 1u);
    const auto lines = log.matching("Unable to save the form ");
    ASSERT_EQ(lines.size(), 1u);
    // The error's printable form: its kind and its text, never the bare quoted text.
    EXPECT_EQ(lines[0].find("Unable to save the form '"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Error('"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Write refused"), std::string::npos) << lines[0];
    EXPECT_TRUE(adapter->calls.empty());
}

TEST_F(FormConnector, EditFormOfAReleasedProductIsReadOnlyAndCancelLeavesTheNode) {
    auto plate = node({{"odoo_product_code", "PL-9"}, {"odoo_product_revision", 0}}, {});
    bool labelled = false;
    script([&labelled](QDialog& dialog) {
        for (auto* label : dialog.findChildren<QLabel*>())
            labelled |= label->text() == "This product is not a draft: its data cannot be changed.";
        EXPECT_TRUE(dialog.findChildren<QPushButton*>().size() >= 1);
        for (auto* button : dialog.findChild<QDialogButtonBox*>()->buttons()) EXPECT_NE(button->text(), "Ok");
        press(dialog, "Close");
        return dialog.result();
    });
    EXPECT_EQ(connector->showEditForm(*plate, "EDIT"), "cancel");
    EXPECT_TRUE(labelled);
    EXPECT_EQ(shown.titles.front(), "Part Data - PL-9 rev. 0 - read only");
    EXPECT_TRUE(adapter->calls.empty());
}

// The title names the revision of the product the form shows, whether the form draws the revision
// field or only reads it (the plm module's product form reads it without a widget): drawn only,
// Edit Part Data on revision 2 was titled "rev. 0", the released revision's title.
TEST_F(FormConnector, ThePartDataTitleNamesTheRevisionOfTheProductShown) {
    connector->activedbConnection().write("product.product", Value{{"engineering_revision", 2}}, Value::array({21}));
    const Value readNotDrawn = {{"arch", "<form><sheet><field name=\"name\"/><field name=\"engineering_code\"/>"
                                         "<field name=\"default_code\"/></sheet></form>"},
                                {"fields", {{"name", {{"type", "char"}, {"string", "Name"}}},
                                            {"engineering_code", {{"type", "char"}, {"string", "Engineering Code"}}},
                                            {"default_code", {{"type", "char"}, {"string", "Internal Reference"}}},
                                            {"engineering_revision", {{"type", "integer"}, {"string", "Revision"}}}}},
                                {"model", "product.product"},
                                {"name", "product.product.form"},
                                {"type", "form"},
                                {"view_id", false}};
    struct Case {
        const char* form;
        bool drawsRevision;
    };
    for (const Case c : {Case{"the seed's form, which draws the revision", true},
                         Case{"a form that reads the revision without drawing it", false}}) {
        SCOPED_TRACE(c.form);
        // A connector of its own: the one before holds the form it built.
        connector = std::make_shared<OdooInterfaceConnector>(nullptr);
        connector->erpRegistry = &odooRegistry();
        login(*connector);
        if (!c.drawsRevision)
            server_->addRule({{"match", {{"model", "product.product"}, {"model_method", "zav_fields_view_get"},
                                         {"model_args__contains", "\"form\""}}},
                              {"action", "result"},
                              {"result", readNotDrawn}});
        auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 2}}, {{"odoo_document_code", "BR-1"}});
        bool drawn = true;
        script([&drawn](QDialog& dialog) {
            auto* form = formOf(dialog);
            EXPECT_EQ(form->activeIds, Value::array({21}));
            drawn = form->fields.getFieldObj("engineering_revision") != nullptr;
            press(dialog, "Cancel");
            return dialog.result();
        });
        EXPECT_EQ(connector->showEditForm(*bracket, "EDIT"), "cancel");
        EXPECT_EQ(drawn, c.drawsRevision) << "the case is the form it says";
        EXPECT_EQ(shown.titles.back(), "Part Data - BR-1 rev. 2");
    }
}

// The buttons of a read-only Part Data open their windows read-only: a released product's bills
// of materials are not changed from it. A draft's open to change.
TEST_F(FormConnector, TheButtonsOfAReadOnlyPartDataOpenTheirWindowsReadOnly) {
    struct Case {
        const char* code;
        bool readOnly;
    };
    // A product form with a button box, as Odoo's own has: its bills of materials' button.
    const Value form = {{"arch", "<form><sheet><div class=\"oe_button_box\" name=\"button_box\">"
                                 "<button name=\"action_open_boms\" type=\"object\" string=\"Bills of Materials\"/>"
                                 "</div><field name=\"name\"/><field name=\"default_code\"/>"
                                 "<field name=\"engineering_revision\"/></sheet></form>"},
                        {"fields", {{"name", {{"type", "char"}, {"string", "Name"}}},
                                    {"default_code", {{"type", "char"}, {"string", "Internal Reference"}}},
                                    {"engineering_revision", {{"type", "integer"}, {"string", "Revision"}}}}},
                        {"model", "product.product"},
                        {"name", "product.product.form"},
                        {"type", "form"},
                        {"view_id", false}};
    server_->addRule({{"match", {{"model", "product.product"}, {"model_method", "zav_fields_view_get"},
                                 {"model_args__contains", "\"form\""}}},
                      {"action", "result"},
                      {"result", form}});
    for (const Case c : {Case{"PL-9", true}, Case{"BR-1", false}}) {
        SCOPED_TRACE(c.code);
        auto part = node({{"odoo_product_code", c.code}, {"odoo_product_revision", 0}}, {});
        int buttons = 0, readOnlyButtons = 0;
        script([&](QDialog& dialog) {
            for (const auto& [name, button] : formOf(dialog)->buttons.entries()) {
                ++buttons;
                readOnlyButtons += button->opensReadOnly ? 1 : 0;
            }
            press(dialog, c.readOnly ? "Close" : "Cancel");
            return dialog.result();
        });
        EXPECT_EQ(connector->showEditForm(*part, "EDIT"), "cancel");
        EXPECT_GT(buttons, 0) << "the product form has its buttons (the bills of materials')";
        EXPECT_EQ(readOnlyButtons, c.readOnly ? buttons : 0);
    }
}

TEST_F(FormConnector, ACancelledRevisionKeepsTheRaisedRevisionOnTheNodeAndWritesNothing) {
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}}, {{"odoo_document_code", "BR-1"}});
    script([](QDialog& dialog) {
        // The raised revision names no product: a new record carrying the node's values.
        EXPECT_TRUE(formOf(dialog)->activeIds.empty());
        EXPECT_EQ(formOf(dialog)->getFieldValue("engineering_revision"), 1);
        press(dialog, "Cancel");
        return dialog.result();
    });
    EXPECT_EQ(connector->showEditForm(*bracket, "REVISION"), "cancel");
    EXPECT_EQ(bracket->getCompRev(), 1) << "what the mode did stays on the node";
    EXPECT_TRUE(adapter->calls.empty()) << "the file is written only after Ok";
    EXPECT_EQ(server_->records("product.product").size(), 2u);
}

// The product a new revision's Ok made in Odoo is told as the form's own, for the command to take
// back if it stops after the form; nothing is told where the form was closed, nor where the Ok
// took a product Odoo held already.
TEST_F(FormConnector, TheProductARevisionsOkMadeIsToldAsTheFormsOwn) {
    const auto revision = [this](const QString& pressed) {
        auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}, {"odoo_product_name", "Bracket"}},
                            {{"odoo_document_code", "BR-1"}});
        script([pressed](QDialog& dialog) {
            press(dialog, dialog.windowTitle() == "Product already in the ERP" ? QString("Take CAD data") : pressed);
            return dialog.result();
        });
        const std::string answer = connector->showEditForm(*bracket, "REVISION");
        return std::make_pair(answer, connector->productMadeByForm);
    };
    const auto revisionOne = [this] {
        Value ids = Value::array();
        for (const auto& row : server_->records("product.product"))
            if (row["engineering_code"] == "BR-1" && row["engineering_revision"] == 1) ids.push_back(row["id"]);
        return ids;
    };
    const auto [made, madeId] = revision("Ok");
    EXPECT_NE(made, "cancel");
    ASSERT_EQ(revisionOne().size(), 1u) << "the Ok made no product of revision 1";
    EXPECT_EQ(madeId, revisionOne()[0]);

    const auto [closed, closedId] = revision("Cancel");
    EXPECT_EQ(closed, "cancel");
    EXPECT_TRUE(closedId.is_null()) << closedId.dump();

    // Odoo holds revision 1 now: the Ok writes the CAD's values onto it.
    const auto [taken, takenId] = revision("Ok");
    EXPECT_NE(taken, "cancel");
    EXPECT_EQ(revisionOne().size(), 1u);
    EXPECT_TRUE(takenId.is_null()) << takenId.dump();
}

TEST_F(FormConnector, CloneNeedsACodeOfItsOwnAndACancelledCloneLeavesNoCopy) {
    auto bracketNode = [this] {
        return node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}}, {{"odoo_document_code", "BR-1"}});
    };
    adapter->active = "C:/w/top.fasm";  // the clone is saved under its new name from the assembly
    // Ok waits for a code of its own: with the server's placeholder code, and with the copied
    // product's own code typed back, it is disabled and says why. The form closed so, the copy
    // is removed; the node keeps its cleared codes and its file is not written.
    auto refused = bracketNode();
    std::vector<std::string> tips;
    script([&tips](QDialog& dialog) {
        auto* form = formOf(dialog);
        EXPECT_EQ(form->getFieldValue("engineering_code"), "-");
        QPushButton* ok = nullptr;
        for (auto* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Ok") ok = button;
        EXPECT_FALSE(ok->isEnabled());
        tips.push_back(ok->toolTip().toStdString());
        auto* code = qobject_cast<QLineEdit*>(form->fields.getFieldObj("engineering_code")->widgetQtObj);
        code->setText("BR-1");
        EXPECT_FALSE(ok->isEnabled()) << "the copied product's code is no code of its own";
        tips.push_back(ok->toolTip().toStdString());
        code->setText("BR-2");
        EXPECT_TRUE(ok->isEnabled());
        code->setText("-");
        press(dialog, "Ok");
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "a disabled Ok does nothing";
        press(dialog, "Cancel");
        return dialog.result();
    });
    EXPECT_EQ(connector->showEditForm(*refused, "CLONE"), "cancel");
    EXPECT_EQ(tips, (std::vector<std::string>{"Fill in the Engineering Code first",
                                              "The clone needs its own Engineering Code: BR-1 belongs to the product it copies"}));
    // Titled as the new product it makes and what it copies, not by the code its copy holds
    // until it gets its own ("-" here, none where Odoo's copy clears it).
    ASSERT_FALSE(shown.titles.empty());
    EXPECT_EQ(shown.titles.front(), "Part Data - new product, a clone of BR-1");
    EXPECT_TRUE(shown.popups.empty());
    EXPECT_EQ(server_->records("product.product").size(), 2u) << "the copy was removed";
    EXPECT_FALSE(common::pycompat::truthy(refused->getCompCode()));
    EXPECT_FALSE(common::pycompat::truthy(refused->getDocCode()));
    EXPECT_TRUE(adapter->calls.empty());
    // Cancel: the same.
    auto cancelled = bracketNode();
    script([](QDialog& dialog) {
        press(dialog, "Cancel");
        return dialog.result();
    });
    EXPECT_EQ(connector->showEditForm(*cancelled, "CLONE"), "cancel");
    EXPECT_EQ(server_->records("product.product").size(), 2u);
    EXPECT_TRUE(adapter->calls.empty());
    // A code of its own: the copy stays and the node takes it.
    auto bracket = bracketNode();
    script([](QDialog& dialog) {
        auto* form = formOf(dialog);
        form->setValueField("name", "Bracket copy");
        form->fields.getFieldObj("name")->valueChanged();
        form->setValueField("engineering_code", "BR-2");
        form->fields.getFieldObj("engineering_code")->valueChanged();
        press(dialog, "Ok");
        return dialog.result();
    });
    EXPECT_EQ(connector->showEditForm(*bracket, "CLONE"), "writeNew");
    EXPECT_EQ(server_->records("product.product").size(), 3u);
    EXPECT_EQ(bracket->getCompCode(), "BR-2");
}

// A clone given the code another product holds at the clone's revision is not written over the
// copy: the form stays open and names that product, and Odoo keeps one product of the code. The
// code then changed to one of its own, Ok makes the clone.
TEST_F(FormConnector, AClonesCodeThatOdooHoldsForAnotherProductIsRefusedAndTheFormStays) {
    adapter->active = "C:/w/top.fasm";
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}}, {{"odoo_document_code", "BR-1"}});
    const auto holding = [this](const std::string& code) {
        std::size_t n = 0;
        for (const auto& row : server_->records("product.product"))
            if (row.value("engineering_code", Value()) == code) ++n;
        return n;
    };
    std::vector<int> results;
    std::size_t popupsAfterTaken = 0, plateHolders = 0;
    script([&](QDialog& dialog) {
        auto* form = formOf(dialog);
        for (const char* code : {"PL-9", "BR-7"}) {
            form->setValueField("engineering_code", code);
            form->fields.getFieldObj("engineering_code")->valueChanged();
            press(dialog, "Ok");
            results.push_back(dialog.result());
            if (std::string(code) == "PL-9") {
                popupsAfterTaken = shown.popups.size();
                plateHolders = holding("PL-9");
            }
        }
        return dialog.result();
    });
    EXPECT_EQ(connector->showEditForm(*bracket, "CLONE"), "writeNew");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], QDialog::Rejected) << "the form stayed open on the taken code";
    EXPECT_EQ(plateHolders, 1u) << "the copy was not written with the plate's code";
    ASSERT_EQ(popupsAfterTaken, 1u);
    EXPECT_NE(shown.popups.front().find("PL-9"), std::string::npos) << shown.popups.front();
    EXPECT_EQ(results[1], QDialog::Accepted);
    EXPECT_EQ(holding("PL-9"), 1u);
    EXPECT_EQ(holding("BR-7"), 1u);
    EXPECT_EQ(bracket->getCompCode(), "BR-7");
}

// The clone's form shows the copied product's name where the copy holds none, and what the
// server put in the code field stands until the user types there: the typing replaces it.
TEST_F(FormConnector, TheClonesFormShowsTheCopiedNameAndTypingReplacesAPutCode) {
    adapter->active = "C:/w/top.fasm";
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}, {"odoo_product_name", "Bracket"}},
                        {{"odoo_document_code", "BR-1"}});
    // The field taking the focus as a click gives it, with the cursor at its end; then keys typed.
    const auto focus = [](QLineEdit* edit) {
        edit->deselect();
        edit->end(false);
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &in);
        QApplication::processEvents();
    };
    const auto type = [](QLineEdit* edit, const QString& keys) {
        for (const QChar key : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
            QCoreApplication::sendEvent(edit, &press);
        }
    };
    std::string name, selectedAtFocus, selectedAtClick, afterTyping, selectedLater;
    script([&](QDialog& dialog) {
        auto* form = formOf(dialog);
        name = form->getFieldValue("name").get<std::string>();
        auto* code = qobject_cast<QLineEdit*>(form->fields.getFieldObj("engineering_code")->widgetQtObj);
        code->setText("BRACKET");  // as an onchange puts it
        focus(code);
        selectedAtFocus = code->selectedText().toStdString();
        // A click in the field that has the focus already (reached by Tab) selects it too.
        const QPointF inside(5, code->height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, inside, code->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, inside, code->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(code, &down);
        QCoreApplication::sendEvent(code, &up);
        QApplication::processEvents();
        selectedAtClick = code->selectedText().toStdString();
        type(code, "BR-2");
        afterTyping = code->text().toStdString();
        // Typed in once, the field keeps the cursor where a click puts it.
        focus(code);
        selectedLater = code->selectedText().toStdString();
        press(dialog, "Ok");
        return dialog.result();
    });
    EXPECT_EQ(connector->showEditForm(*bracket, "CLONE"), "writeNew");
    EXPECT_EQ(name, "Bracket") << "the clone's form showed no name";
    EXPECT_EQ(selectedAtFocus, "BRACKET");
    EXPECT_EQ(selectedAtClick, "BRACKET");
    EXPECT_EQ(afterTyping, "BR-2") << "typed after what was there";
    EXPECT_EQ(selectedLater, "") << "the user's own code is not selected for replacing";
    EXPECT_EQ(bracket->getCompCode(), "BR-2");
    Value clone;
    for (const auto& row : server_->records("product.product"))
        if (row["engineering_code"] == "BR-2") clone = row;
    ASSERT_TRUE(clone.is_object());
    EXPECT_EQ(clone["name"], "Bracket") << "the name shown is the one saved";
}

// Edit Part Data on a file whose product Odoo does not have: the form says what its Ok makes, and
// which road saves the file whole; on a product Odoo has, and in a new revision's form, nothing.
TEST_F(FormConnector, EditPartDataOfAProductOdooLacksSaysWhatOkMakes) {
    std::vector<std::string> notices;
    script([&notices](QDialog& dialog) {
        auto* notice = dialog.findChild<QLabel*>("newProductNotice");
        notices.push_back(notice ? notice->text().toStdString() : "");
        press(dialog, "Cancel");
        return dialog.result();
    });
    auto fresh = node({{"odoo_product_code", "NEW-5"}, {"odoo_product_revision", 0}}, {});
    auto known = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}}, {{"odoo_document_code", "BR-1"}});
    auto nameless = node({{"odoo_product_code", ""}}, {});
    EXPECT_EQ(connector->showEditForm(*fresh, "EDIT"), "cancel");
    EXPECT_EQ(connector->showEditForm(*known, "EDIT"), "cancel");
    EXPECT_EQ(connector->showEditForm(*nameless, "EDIT"), "cancel");
    EXPECT_EQ(connector->showEditForm(*known, "REVISION"), "cancel");
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0],
              "Odoo has no product NEW-5 rev. 0 yet. Ok makes it in Odoo now, on its own: without the file's document, "
              "its parts or its bill of materials.\nTo put the file into Odoo whole, press Cancel and use Save current "
              "document (or a left click on the tray icon): its Upload writes the product with those of its parts and "
              "its bills of materials.");
    EXPECT_EQ(notices[1], "") << "Odoo has the product";
    EXPECT_EQ(notices[2].rfind("Odoo has no product for this file yet. Ok makes it", 0), 0u) << notices[2];
    EXPECT_EQ(notices[3], "") << "a new revision's form makes its product on purpose";
    EXPECT_EQ(server_->records("product.product").size(), 2u) << "Cancel made nothing";
}

// A drawing cloned without a code of its own takes the name the ERP gives (its next document
// name) as its file's name in the work space: a name that leads out of it (a folder, "..", a
// root, a drive, a backslash) is refused with the server's name in the words, and nothing is
// saved or renamed; a plain name goes on.
TEST_F(FormConnector, ANameTheServerGivesThatLeadsOutOfTheWorkSpaceIsRefusedAndNothingIsSaved) {
    const auto answering = [](const std::string& name) {
        server_->reset();
        server_->addRule({{"match", {{"model_method", "GetNextDocumentName"}}}, {"action", "result"}, {"result", name}});
    };
    const auto drawing = [this] {
        adapter->calls.clear();
        return node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}}, {{"odoo_document_code", "BR-1"}},
                    "C:/w/bracket.fdrw");
    };
    for (const std::string hostile : {"../outside", "/tmp/outside", "..\\..\\outside", "C:\\Windows\\outside", "sub/x"}) {
        SCOPED_TRACE(hostile);
        answering(hostile);
        auto cloned = drawing();
        try {
            cloned->assignDocName(nullptr);
            ADD_FAILURE() << "renamed to " << cloned->fileName();
        } catch (const check_in_rules::UnsafeFileName& error) {
            EXPECT_EQ(std::string(error.what()),
                      "The ERP gave the name " + common::pycompat::repr(hostile) +
                          " for C:/w/bracket.fdrw, which is not a plain file name (it holds a folder, \"..\", a drive "
                          "or an absolute path): nothing was saved under it.");
        }
        EXPECT_EQ(calls("GetNextDocumentName"), 1u);
        EXPECT_EQ(cloned->fileName(), "C:/w/bracket.fdrw");
        EXPECT_EQ(cloned->getDocCode(), "BR-1");
        for (const Value& call : adapter->calls)
            EXPECT_TRUE(call[0] != "saveAs" && call[0] != "saveFileAs") << call.dump();
    }
    answering("BR-1-007");
    auto cloned = drawing();
    adapter->active = "C:/w/bracket.fasm";  // the drawing's own file is saved under its new name
    cloned->assignDocName(nullptr);
    EXPECT_EQ(cloned->fileName(), (std::filesystem::path(configuration.pws()) / "BR-1-007.fdrw").string());
}

TEST_F(FormConnector, NothingToCloneFromIsAnErrorBeforeAnyForm) {
    auto bare = node({{"odoo_product_code", ""}}, {});
    script([](QDialog& dialog) { return dialog.result(); });
    try {
        connector->showEditForm(*bare, "CLONE");
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(),
                     "There is nothing to clone: this file carries no product Odoo knows.\n\n"
                     "Check that the title block carries the properties the configuration maps.");
    }
    EXPECT_TRUE(shown.titles.empty());
    EXPECT_EQ(calls("copy"), 0u);
}

TEST_F(FormConnector, ExistingProductQuestionMovesTakesOrStays) {
    struct Case {
        std::optional<std::string> choice;
        std::string outcome;
        bool onExisting;
    };
    for (const Case& c : std::vector<Case>{{"CAD_INFO", odoo_interface::EXISTING_SAVE, true},
                                           {"ERP_INFO", odoo_interface::EXISTING_LOADED, true},
                                           {"CANCEL", odoo_interface::EXISTING_STAY, false},
                                           {std::nullopt, odoo_interface::EXISTING_STAY, false}}) {
        std::unique_ptr<tabulo::views::TemplateFormView> form(
            connector->formViewByName("product.product", odoo_interface::PRODUCT_FORM_VIEW, true, false, false));
        form->loadIds(Value::array(), Value{{"engineering_code", "BR-1"}, {"engineering_revision", 0}, {"weight", 9.0}});
        QString asked;
        std::vector<std::string> offered;
        const std::string outcome = connector->_takeExistingProduct(
            nullptr, *form, [&](QWidget*, const QString& message, const std::vector<odoo_interface::ButtonEntry>& buttons) {
                asked = message;
                for (const auto& b : buttons) offered.push_back(b[0].toStdString());
                return c.choice;
            });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(asked, "The product BR-1 rev. 0 already exists in the ERP.\n\nWhich data do you want to keep?");
        EXPECT_EQ(offered, (std::vector<std::string>{"CAD_INFO", "ERP_INFO", "CANCEL"}));
        EXPECT_EQ(form->activeIds == Value::array({21}), c.onExisting);
        if (c.choice == std::optional<std::string>("CAD_INFO")) {
            // Only the differing values are to be written: the weight the CAD carries; the name
            // and description the form showed empty do not blank the product's.
            ASSERT_EQ(form->fieldsChanged.size(), 1u);
            EXPECT_EQ(form->fieldsChanged[0].first, "weight");
        }
    }
    // A product that is not a draft: only the ERP's data or back.
    std::unique_ptr<tabulo::views::TemplateFormView> form(
        connector->formViewByName("product.product", odoo_interface::PRODUCT_FORM_VIEW, true, false, false));
    form->loadIds(Value::array(), Value{{"engineering_code", "PL-9"}, {"engineering_revision", 0}});
    std::vector<std::string> offered;
    connector->_takeExistingProduct(nullptr, *form, [&](QWidget*, const QString&, const auto& buttons) {
        for (const auto& b : buttons) offered.push_back(b[0].toStdString());
        return std::optional<std::string>("CAD_INFO");
    });
    EXPECT_EQ(offered, (std::vector<std::string>{"ERP_INFO", "CANCEL"}));
    EXPECT_TRUE(form->activeIds.empty()) << "CAD data is no choice for a product that is not a draft";
}

TEST_F(FormConnector, ProductCodeRule) {
    for (const Value& no : {Value(), Value(false), Value(0), Value(""), Value("   "), Value("-"), Value(" - ")})
        EXPECT_FALSE(odoo_interface::isProductCode(no)) << no.dump();
    for (const Value& yes : {Value("EG-00028"), Value("0"), Value(7), Value(-1.5)})
        EXPECT_TRUE(odoo_interface::isProductCode(yes)) << yes.dump();
}

// ---- product values ----------------------------------------------------------------------------

TEST_F(FormConnector, MappedValuesTakeManyToOnesByName) {
    cad::LookupTables table;
    table.ODOO_CAD[cad::ErpFieldName("name")] = "NAME";
    table.ODOO_CAD[cad::ErpFieldName("plm_m2o_categ_id")] = "CATEGORY";
    table.ODOO_CAD[cad::ErpFieldName("tag_ids")] = "TAGS";
    table.ODOO_CAD[cad::ErpFieldName("uom_id")] = "UOM";
    table.ODOO_CAD[cad::ErpFieldName("flag")] = "FLAG";
    LogCapture log;
    const Value mapped = OdooInterfaceConnector::_mappedValues(
        Value{{"name", "Bolt"}, {"categ_id", Value::array({7, "Steel"})}, {"tag_ids", Value::array({1, 2, 3})},
              {"uom_id", Value::array({3, 4})}, {"flag", false}, {"unmapped", "x"}},
        table);
    EXPECT_EQ(mapped, (Value{{"name", "Bolt"}, {"plm_m2o_categ_id", "Steel"}, {"flag", false}}));
    EXPECT_EQ(log.matching("is relational and has no name to write: left out").size(), 2u);
}

TEST_F(FormConnector, ProductsPutBackOnTheStructuresNodesByPath) {
    auto bracket = node({{"odoo_product_code", ""}}, {}, "C:/w/Sub/bracket.fprt");
    model_object::Structure structure(adapter, connector);
    structure._innerObjects.set("bracket", bracket.get());
    LogCapture log;
    connector->applyPendingProducts(structure, Value::array({Value::array({"C:/w/gone.fprt", "Default", 21}),
                                                             "C:/w/Sub/bracket.fprt", Value::object(),
                                                             Value::array({"c:\\w\\sub\\BRACKET.fprt", "Default", 999}),
                                                             Value::array({"C:/w/Sub/bracket.fprt", "Default", 21})}));
    EXPECT_EQ(log.matching("C:/w/gone.fprt is no longer in the structure").size(), 1u);
    EXPECT_EQ(log.matching(" is no longer in the structure").size(), 3u) << "entries of another shape name no file";
    EXPECT_EQ(bracket->getCompCode(), "BR-1");
    EXPECT_EQ(connector->copyProductFromOdoo(*bracket, "Default", 21), "BR-1");
    // A product whose code the ERP holds empty answers no code.
    connector->activedbConnection().write("product.product", Value{{"engineering_code", false}}, Value::array({22}));
    EXPECT_EQ(connector->copyProductFromOdoo(*bracket, "Default", 22), "");
}

TEST_F(FormConnector, LinkedDocumentOfTheFilesCodeIsChosen) {
    auto bracket = node({{"odoo_product_code", "BR-1"}}, {{"odoo_document_code", "BR-1-D"}}, configuration.pws() + "/bracket.fprt");
    const Value chosen = connector->fillLinkedDocument(*bracket, 21);
    EXPECT_EQ(chosen["engineering_code"], "BR-1-D");
    auto other = node({{"odoo_product_code", "BR-1"}}, {{"odoo_document_code", "ZZ"}}, "C:/w/other.fprt");
    EXPECT_EQ(connector->fillLinkedDocument(*other, 21)["engineering_code"], "BR-1") << "else the first";
    EXPECT_EQ(other->getDocCode(), "BR-1");
    // A node that cannot take a document: no call at all.
    auto local = std::make_unique<FileModelObject>(connector);
    local->setTemplateCadExtention(adapter, propsTuple({}, {}, "", Value::array(), "C:/w/top.fasm", "Part7", true));
    server_->clearLog();
    EXPECT_TRUE(connector->fillLinkedDocument(*local, 21).is_null());
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(FormConnector, ProductFormForOneConfigurationNeedsACodeAndPutsTheProductOnTheNode) {
    auto fresh = node({{"odoo_product_code", ""}}, {{"odoo_document_code", "BR-1-D"}}, configuration.pws() + "/fresh.fprt");
    // Cancelled: nothing on the node.
    script([](QDialog& dialog) {
        press(dialog, "Cancel");
        return dialog.result();
    });
    EXPECT_FALSE(connector->editProductInOdoo(*fresh, "Default"));
    EXPECT_TRUE(fresh->getCompCode().is_null() || fresh->getCompCode() == "");
    // Ok works only while the code is a code, and says so while it waits; the code field is
    // marked required. The saved product goes onto the configuration with its ids and its
    // linked document of the file's code.
    script([](QDialog& dialog) {
        auto* form = formOf(dialog);
        QPushButton* ok = nullptr;
        for (auto* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Ok") ok = button;
        if (!ok) {
            ADD_FAILURE() << "no Ok button";
            return int(QDialog::Rejected);
        }
        EXPECT_FALSE(ok->isHidden()) << "Ok stays in view beside Cancel";
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_EQ(ok->toolTip(), "Fill in the Engineering Code first");
        auto* field = form->fields.getFieldObj("engineering_code");
        EXPECT_TRUE(field->required);
        auto* code = qobject_cast<QLineEdit*>(field->widgetQtObj);
        EXPECT_TRUE(code->styleSheet().contains("background-color")) << "the required mark";
        code->setText("-");
        EXPECT_FALSE(ok->isEnabled()) << "the placeholder is no code";
        code->setText("BR-1");
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(ok->toolTip(), "");
        form->setValueField("name", "Fresh part");
        form->fields.getFieldObj("name")->valueChanged();
        code->setText("NEW-7");
        form->setValueField("engineering_code", "NEW-7");
        form->fields.getFieldObj("engineering_code")->valueChanged();
        ok->click();
        return dialog.result();
    });
    EXPECT_TRUE(connector->editProductInOdoo(*fresh, "Default"));
    EXPECT_EQ(fresh->getCompCode(), "NEW-7");
    Value made;
    for (const auto& row : server_->records("product.product"))
        if (row["engineering_code"] == "NEW-7") made = row;
    ASSERT_FALSE(made.is_null());
    EXPECT_EQ(fresh->getOdooProps("Default").second.value("name", Value()), "Fresh part");
}

// ---- workflow form -----------------------------------------------------------------------------

TEST_F(FormConnector, WorkflowFormShowsBothHeadersAndReloadsTheDocument) {
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}},
                        {{"odoo_document_code", "BR-1"}, {"odoo_document_revision", 0}});
    int forms = 0;
    script([&forms](QDialog& dialog) {
        const auto views = dialog.findChildren<tabulo::views::TemplateFormView*>();
        forms = static_cast<int>(views.size());
        std::vector<std::string> labels;
        for (auto* label : dialog.findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
        EXPECT_NE(std::find(labels.begin(), labels.end(), "Product Workflow"), labels.end());
        EXPECT_NE(std::find(labels.begin(), labels.end(), "Document Workflow"), labels.end());
        // The product form reloads: the document is read again.
        Q_EMIT views[0]->form_changed("Reloaded");
        return int(QDialog::Rejected);
    });
    server_->clearLog();
    EXPECT_EQ(connector->showWorkflowForm(*bracket), std::optional<int>(QDialog::Rejected));
    EXPECT_EQ(forms, 2);
    EXPECT_EQ(shown.titles.front(), "Workflow - BR-1 rev 0");
}

// The product's Confirm and Release, pressed in the window: the document's part stays where it
// stood, under the pointer, when the product's state has no button left.
TEST_F(FormConnector, TheDocumentsWorkflowStaysInPlaceWhenTheProductsButtonsGo) {
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}},
                        {{"odoo_document_code", "BR-1"}, {"odoo_document_revision", 0}});
    std::vector<int> documentTops;
    script([&](QDialog& dialog) {
        const auto views = dialog.findChildren<tabulo::views::TemplateFormView*>();
        EXPECT_EQ(views.size(), 2u);
        tabulo::views::TemplateFormView* product = views[0];
        tabulo::views::TemplateFormView* document = views[1];
        dialog.show();
        const auto top = [&] {
            // Laid out as the window is laid out again once the click is over.
            for (int pass = 0; pass < 3; ++pass) {
                QApplication::processEvents();
                QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                dialog.layout()->activate();
            }
            documentTops.push_back(document->mapTo(&dialog, QPoint(0, 0)).y());
        };
        top();
        for (const char* method : {"action_plm_confirm", "action_plm_release"}) {
            for (const auto& [key, button] : product->buttons.entries())
                if (button && button->buttonName == method) button->qtObject()->click();
            top();
        }
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(connector->showWorkflowForm(*bracket), std::optional<int>(QDialog::Rejected));
    EXPECT_EQ(product(21)["engineering_state"], "released");
    ASSERT_EQ(documentTops.size(), 3u);
    EXPECT_EQ(documentTops[1], documentTops[0]);
    EXPECT_EQ(documentTops[2], documentTops[0]) << "the document's part moved up after the Release";
}

// A step pressed once the server has stopped is said in the user's words, as the commands say
// it: the window said the network's own error.
TEST_F(FormConnector, AWorkflowStepPressedWithTheServerStoppedSaysItCannotBeReached) {
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}},
                        {{"odoo_document_code", "BR-1"}, {"odoo_document_revision", 0}});
    script([&](QDialog& dialog) {
        const auto views = dialog.findChildren<tabulo::views::TemplateFormView*>();
        ::kill(server_->pid(), SIGKILL);
        ::waitpid(server_->pid(), nullptr, 0);
        for (const auto& [key, button] : views.at(0)->buttons.entries())
            if (button && button->buttonName == "action_plm_confirm") button->qtObject()->click();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(connector->showWorkflowForm(*bracket), std::optional<int>(QDialog::Rejected));
    server_ = std::make_unique<tabulo::rpc::testing::RpcTestServer>(formSeed());
    ASSERT_EQ(shown.popups.size(), 1u);
    EXPECT_EQ(shown.popups[0].rfind("The server cannot be reached", 0), 0u) << shown.popups[0];
}

TEST_F(FormConnector, WorkflowWithoutRecordsOrViewsShowsNoWindow) {
    auto unknown = node({{"odoo_product_code", "NOPE"}}, {{"odoo_document_code", "NOPE"}});
    script([](QDialog& dialog) { return dialog.result(); });
    EXPECT_EQ(connector->showWorkflowForm(*unknown), std::nullopt);
    ASSERT_EQ(shown.popups.size(), 1u);
    EXPECT_NE(shown.popups[0].find("Product and Document not present in odoo !!"), std::string::npos);
    // Beside the words, the step that comes first.
    EXPECT_NE(shown.popups[0].find("Save the file into Odoo first (Save current document, then Upload)"),
              std::string::npos)
        << shown.popups[0];
    // The server lacks the document's workflow view: named, and no window, not even the product's.
    server_->addRule({{"match", {{"model", "ir.ui.view"}, {"model_method", "search"}}},
                      {"action", "result"}, {"result", Value::array()}});
    auto bracket = node({{"odoo_product_code", "BR-1"}, {"odoo_product_revision", 0}},
                        {{"odoo_document_code", "BR-1"}, {"odoo_document_revision", 0}});
    EXPECT_EQ(connector->showWorkflowForm(*bracket), std::nullopt);
    ASSERT_EQ(shown.popups.size(), 2u);
    EXPECT_NE(shown.popups[1].find("view.product.client.workflow   (product.product)\n"
                                   "view.attachment.client.workflow   (ir.attachment)"),
              std::string::npos)
        << shown.popups[1];
    EXPECT_TRUE(shown.titles.empty());
}

// ---- choices -----------------------------------------------------------------------------------

TEST_F(FormConnector, ButtonChoiceAnswersThePressedButtonsValue) {
    const std::vector<client::ChoiceButton> buttons{
        {"a", "Product", "", "P"}, {"b", "Document", "", "D"}, {"c", "Nothing", "", std::nullopt}};
    const auto press = [this](const char* name) {
        script([name](QDialog& dialog) {
            dialog.findChild<QPushButton*>(name)->click();
            return dialog.result();
        });
    };
    press("b");
    EXPECT_EQ(connector->showButtonChoice(buttons), std::optional<std::string>("D"));
    press("c");
    EXPECT_EQ(connector->showButtonChoice(buttons), std::nullopt) << "a button without a value answers none";
    script([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_EQ(connector->showButtonChoice(buttons), std::optional<std::string>("")) << "closed: the empty text";
}

// A title and a question, given, title the window and ask above the buttons; the window is wide
// enough for both (one button alone left no room for the title bar's words).
TEST_F(FormConnector, ButtonChoiceSaysWhatItAsks) {
    QString title, asked;
    int width = 0, titleWidth = 0;
    script([&](QDialog& dialog) {
        title = dialog.windowTitle();
        for (auto* label : dialog.findChildren<QLabel*>()) asked += label->text();
        dialog.adjustSize();
        width = dialog.width();
        titleWidth = dialog.fontMetrics().horizontalAdvance(title);
        return int(QDialog::Rejected);
    });
    connector->showButtonChoice({{"b", "Product", "", "product"}}, nullptr, std::nullopt, "New Revision",
                                "Odoo has released this file's product, not its document. Make a new revision of:");
    EXPECT_EQ(title, "New Revision");
    EXPECT_EQ(asked, "Odoo has released this file's product, not its document. Make a new revision of:");
    EXPECT_GE(width, titleWidth + 120) << "the title bar's words and its buttons";
    // A label's "&" is shown, not taken for a shortcut's mark: "Product & Document" read
    // "Product Document" on three lines.
    QString shortcut;
    script([&](QDialog& dialog) {
        for (auto* button : dialog.findChildren<QPushButton*>())
            shortcut += QKeySequence::mnemonic(button->text()).toString() + "|" + button->text();
        return int(QDialog::Rejected);
    });
    connector->showButtonChoice({{"button_1", "Product \n&\n Document", "", "product-document"}}, nullptr, std::nullopt,
                                "New Revision", "Make a new revision of:");
    EXPECT_EQ(shortcut, "|Product \n&&\n Document");
}

// The row over the parent given, in the style given; none or an empty style: the themed one.
TEST_F(FormConnector, ButtonChoiceTakesItsParentAndStyle) {
    const QString themed = QString::fromStdString(tabulo::utils_odoo_conn::constants::ODOO_STYLE());
    QWidget owner;
    struct Case {
        QWidget* parent;
        std::optional<std::string> style;
        QString shown;
    };
    const Case cases[] = {{nullptr, std::nullopt, themed},
                          {&owner, std::string(), themed},
                          {&owner, std::string("QDialog { background: white; }"), "QDialog { background: white; }"}};
    for (const Case& c : cases) {
        QWidget* parent = &owner;
        QString style;
        int buttonCount = -1;
        script([&](QDialog& dialog) {
            parent = dialog.parentWidget();
            style = dialog.styleSheet();
            buttonCount = static_cast<int>(dialog.findChildren<QPushButton*>().size());
            return int(QDialog::Rejected);
        });
        const auto answer = c.parent || c.style ? connector->showButtonChoice({}, c.parent, c.style)
                                                : connector->showButtonChoice();
        EXPECT_EQ(answer, std::optional<std::string>(""));
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(style, c.shown);
        EXPECT_EQ(buttonCount, 0) << "no buttons by default";
    }
}

// ---- save form ---------------------------------------------------------------------------------

// A save form that asks what the test tells it to.
class AskingSaveForm : public QDialog, public odoo_interface::SaveFormRequests {
public:
    AskingSaveForm(bool apply, Value reload) : apply_(apply), reload_(std::move(reload)) {}
    bool applyRequested() const override { return apply_; }
    Value reloadRequest() const override { return reload_; }

private:
    bool apply_;
    Value reload_;
};

// An application whose save form class builds AskingSaveForm, or that has none.
class SaveFormApplication : public TestApplication {
public:
    std::any save_dialog_class() const override {
        if (!hasForm) return {};
        return odoo_interface::SaveDialogClass([this](model_object::Structure& structure, OdooInterfaceConnector&) {
            shownOver = &structure;
            return std::make_unique<AskingSaveForm>(apply, reload);
        });
    }
    bool hasForm = true;
    bool apply = false;
    Value reload = nullptr;
    mutable model_object::Structure* shownOver = nullptr;
};

TEST_F(FormConnector, SaveFormAnswersTheStructureItWasShownOverAndTheOutcome) {
    auto& global = cad::GLOBAL_CONFIGURATION();
    cad::ApplicationInfo* const previous = global.application();
    SaveFormApplication application;
    global.setApplication(&application);
    model_object::Structure structure(adapter, connector);
    const Value reload{{"products", Value::array({Value::array({"C:/w/a.fprt", "Default", 21})})}};
    struct Case {
        const char* what;
        bool hasForm;
        bool accepted;
        bool apply;
        Value reload;
        Value outcome;
    };
    const std::vector<Case> cases{
        {"no save form class", false, false, false, nullptr, true},
        {"accepted", true, true, false, nullptr, true},
        {"closed", true, false, false, nullptr, false},
        {"accepted asking to write into the CAD only", true, true, true, nullptr, "apply"},
        {"closed asking to write into the CAD only", true, false, true, nullptr, false},
        {"closed asking to read again", true, false, false, reload, reload},
        {"accepted asking to read again", true, true, true, reload, reload},
        {"an empty reload request is none", true, true, false, Value::object(), true},
    };
    for (const auto& c : cases) {
        application.hasForm = c.hasForm;
        application.apply = c.apply;
        application.reload = c.reload;
        application.shownOver = nullptr;
        const bool accepted = c.accepted;
        script([accepted](QDialog&) { return int(accepted ? QDialog::Accepted : QDialog::Rejected); });
        LogCapture log;
        const client::SaveFormAnswer answer = connector->showAdvancedSave(structure);
        EXPECT_EQ(answer.structure, &structure) << c.what;
        EXPECT_EQ(answer.outcome, c.outcome) << c.what;
        EXPECT_EQ(application.shownOver, c.hasForm ? &structure : nullptr) << c.what;
        EXPECT_EQ(log.matching("Larkspan has no save dialog: saving the structure as read").size(), c.hasForm ? 0u : 1u)
            << c.what;
    }
    global.setApplication(previous);
}

// ---- activities --------------------------------------------------------------------------------

TEST_F(FormConnector, ActivityOnAProductOffersItsLinkedDocuments) {
    // The activities list, then the chooser of the product's documents: a click chooses one.
    std::vector<int> listed;
    auto runner = [&listed](bool choose) {
        return [&listed, choose](QDialog& dialog) {
            if (auto* table = dialog.findChild<QTableWidget*>()) {
                EXPECT_EQ(table->rowCount(), 3);
                table->selectRow(0);
                press(dialog, "Open");
            } else if (auto* list = dialog.findChild<QListWidget*>()) {
                listed.push_back(list->count());
                if (choose)
                    Q_EMIT list->itemClicked(list->item(1));
                else
                    press(dialog, "Cancel");
            }
            return dialog.result();
        };
    };
    script(runner(true));
    EXPECT_EQ(connector->_activities(), 32);
    EXPECT_EQ(shown.titles, (std::vector<std::string>{"Opened Activities", "Choice Documents"}));
    EXPECT_EQ(listed, std::vector<int>{2}) << "the product's two documents";
    const auto reads = server_->modelCalls("read");
    ASSERT_GE(reads.size(), 2u);
    script(runner(false));
    EXPECT_TRUE(connector->_activities().is_null()) << "a cancelled choice opens nothing";
}

TEST_F(FormConnector, ActivityButtonRunsOnlyTheActivityActions) {
    odoo_interface::gui_elements::OwnerButtonCall call;
    call.owner = connector.get();
    call.line = Value{{"id", 51}};
    call.def_dict = Value{{"key", "action_done"}};
    EXPECT_EQ(connector->activitiesCallback(call), std::nullopt) << "done: the row goes";
    call.line = Value{{"id", 52}};
    call.def_dict = Value{{"key", "unlink_all"}};
    EXPECT_THROW(connector->activitiesCallback(call), std::invalid_argument);
    EXPECT_EQ(calls("unlink_all"), 0u);
    call.line = Value::object();
    server_->clearLog();
    EXPECT_EQ(connector->activitiesCallback(call), std::nullopt);
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(FormConnector, ActivitiesUnavailableAreSaidOnce) {
    server_->addRule({{"match", {{"model_method", "get_user_activities"}}}, {"action", "fault"},
                      {"message", "The method 'product.product.get_user_activities' does not exist"}});
    script([](QDialog& dialog) { return dialog.result(); });
    EXPECT_TRUE(connector->_activities().is_null());
    ASSERT_EQ(shown.popups.size(), 1u);
    EXPECT_NE(shown.popups[0].find("Activities not available for your version of PLM or Activity Validation module "
                                   "is not installed."),
              std::string::npos);
    EXPECT_TRUE(shown.titles.empty()) << "no activities window";
}

}  // namespace
}  // namespace kestro_plm_core::testing
