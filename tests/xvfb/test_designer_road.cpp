// A designer's whole road on the README's own server, for each simulated CAD: from an empty
// profile the tray icon clicked for real leads through the login to the save form, whose Upload
// writes the generated 12-part assembly; then every command of the CAD's own command window is
// clicked, in the order a designer takes them, each through a real click on its button. Each
// opens its window or does its work, a picture is taken of what it opens, and its effect is
// checked on the server; what works on the file's document, which the Upload does not write,
// says so and which step it lacks. Then the lifecycle: the release of product and document
// after a Check in, the new revision (first refused by the server, its words checked, then
// saved again), a change checked in, the release of revision 1, a clone after the Check in and
// its Upload, and the search of a product by its name and its code.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QWindow>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/pycompat.h"
#include "common/value.h"
#include "kestro_app_larkspan/save_form/larkspan_save_dialog.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/fennix_commands.h"
#include "kestro_plm_core/odoo_interface/gui_elements/common_elements.h"
#include "sim/addins/addins.h"
#include "sim/addins/command_bar_window.h"
#include "sim/cad/document.h"
#include "sim/cad/inventor/inventor.h"
#include "sim/cad/running.h"
#include "sim/cad/solidworks/solidworks.h"
#include "sim/cad/store.h"
#include "tabulo/login/login.h"
#include "tabulo/odoo_wire.h"
#include "tabulo/rpc_test_server.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/parser/search_view.h"
#include "tabulo/views/search_obj.h"
#include "tabulo/views/tree_list_obj.h"
#include "tray_case.h"

namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;
using common::Value;
using kestro_app_larkspan::LarkspanSaveDialog;
using xvfb::childOnScreen;
using xvfb::closeMessages;
using xvfb::drive;
using xvfb::lookedUp;
using xvfb::shownWindow;
using xvfb::statusOf;

// The words of a window: its title, then every label's text.
std::string wordsOf(QWidget* window) {
    std::string words = window->windowTitle().toStdString();
    for (auto* label : window->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) words += " | " + label->text().toStdString();
    return words;
}

// The file's revision as the CAD holds it: its revision property, in any of its property sets.
std::string revisionOf(const sim::cad::Document& document, const std::string& property) {
    const auto text = [](const Value& value) { return value.is_string() ? value.get<std::string>() : value.dump(); };
    for (const auto& set : document.propertySets)
        if (const auto* found = set.find(property)) return text(found->value);
    for (const auto& configuration : document.configurations)
        for (const auto& set : configuration.propertySets)
            if (const auto* found = set.find(property)) return text(found->value);
    return "";
}

// The generated assembly's distinct parts, as the README's main job makes it.
constexpr int COMPONENTS = 12;

class DesignerRoad : public xvfb::TrayCase, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        bars_.clear();
        TrayCase::TearDown();
    }
    // The command window of the CAD, shown as the CAD shows it, its clicks run through the tray.
    void showCommandWindow() {
        bars_ = sim::addins::showCommandBars(
            world_->cads(),
            sim::addins::installedMethods(
                kestro_plm_core::fennix_commands::commands(kestro_plm_core::cad::GLOBAL_CONFIGURATION())),
            [this](const std::string& integration, const std::string& method) {
                tray_->runCadCommand(integration, method);
                ++commandsRun_;
            });
    }
    sim::addins::CommandBarWindow& bar() { return *bars_.front(); }
    // The windows shown now that the road did not open before.
    std::vector<QWidget*> newWindows() const {
        std::vector<QWidget*> found;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed()) continue;
            if (known_.count(window)) continue;
            if (QByteArray(window->metaObject()->className()) == "QSystemTrayIconSys") continue;
            found.push_back(window);
        }
        return found;
    }

    // The product of that code as Odoo holds it; null when none.
    Value productOf(const std::string& code) const {
        for (const auto& row : world_->server().records("product.product"))
            if (row.value("default_code", Value(false)) == Value(code)) return row;
        return nullptr;
    }
    // A picture of the screen, named for the CAD and what it shows ("EditParts" as
    // xvfb_road_inventor_edit_part_data).
    void shoot(std::string what) {
        for (auto& c : what) c = c == ' ' || c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        xvfb::saveScreen(pictures(), "xvfb_road_" + std::string(GetParam()) + "_" + what);
    }
    static tabulo::views::TemplateFormView* formIn(QWidget* window) {
        return window->findChild<tabulo::views::TemplateFormView*>();
    }
    // The arch button that calls the method of that name; null when the form has none.
    static tabulo::objects::Button* buttonNamed(const tabulo::views::TemplateFormView& form, const std::string& method) {
        for (const auto& [key, button] : form.buttons.entries())
            if (button && button->buttonName == method) return button;
        return nullptr;
    }
    // What a field widget shows: the texts of its line edits and combo boxes.
    static QString textIn(QWidget* widget) {
        QStringList texts;
        for (auto* edit : widget->findChildren<QLineEdit*>()) texts << edit->text();
        for (auto* box : widget->findChildren<QComboBox*>()) texts << box->currentText();
        return texts.join(" ");
    }
    // A real click on a widget, through the X server; true.
    static bool click(QWidget* widget) {
        xvfb::clickAt(childOnScreen(widget).center());
        return true;
    }
    // Closes a window as its close button does (a dialog rejected); true.
    static bool closeWindow(QWidget* window) {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
        return true;
    }
    // Clicks the command's button in the CAD's command window, then hands `handle` each window
    // the command opens, once it has settled and a picture of the screen is taken, with the
    // number of times that window was handed (from 1), until the command is over and every
    // window it opened is closed. `handle` answers true when it acted in the window and wants it
    // again once what that opened is closed (or nothing opened within 15 s), false when it is
    // done with it (it closed it).
    // The pictures are named for the command's caption, or for `picture` where given (a command
    // clicked twice on the road).
    void run(const char* command, const std::function<bool(QWidget*, int)>& handle, const std::string& picture = "",
             std::chrono::seconds limit = 90s) {
        // The CAD shows the command under its label (Inventor, Solid Edge) or its name
        // (SolidWorks' toolbar).
        const std::string caption =
            kestro_plm_core::fennix_commands::COMMAND_SET()["commands"][command].value("labels", std::string(command));
        QToolButton* button = bar().button(QString::fromStdString(caption));
        if (!button) button = bar().button(command);
        ASSERT_TRUE(button) << "no button " << caption << " in the CAD's command window";
        struct Handed {
            int times = 0;
            bool again = false, above = false;
            std::chrono::steady_clock::time_point when;
        };
        const int before = commandsRun_;
        int pictures = 0, settle = 0;
        std::map<QWidget*, Handed> handed;
        std::vector<QWidget*> order;
        bool clicked = false;
        const std::string name = picture.empty() ? caption : picture;
        const auto step = [&]() -> bool {
            if (!clicked) {
                clicked = click(button);
                return false;
            }
            const auto shown = newWindows();
            for (QWidget* window : shown)
                if (std::find(order.begin(), order.end(), window) == order.end()) {
                    for (auto& [other, state] : handed) state.above = true;
                    order.push_back(window);
                }
            QWidget* top = nullptr;
            for (QWidget* window : order)
                if (std::find(shown.begin(), shown.end(), window) != shown.end()) top = window;
            if (!top) return commandsRun_ > before;
            auto found = handed.find(top);
            const bool due = found == handed.end() ||
                             (found->second.again &&
                              (found->second.above || std::chrono::steady_clock::now() - found->second.when > 15s));
            if (!due) return false;
            // Once it has settled: drawn, and laid out by the window manager.
            if (++settle < 4) return false;
            settle = 0;
            Handed& state = handed[top];
            ++pictures;
            shoot(name + (pictures > 1 ? "_" + std::to_string(pictures) : ""));
            state.again = handle(top, ++state.times);
            state.above = false;
            state.when = std::chrono::steady_clock::now();
            return false;
        };
        EXPECT_TRUE(drive(step, limit)) << caption << " did not end, its windows closed";
        EXPECT_FALSE(handed.empty()) << caption << " opened no window";
    }

    std::vector<std::unique_ptr<sim::addins::CommandBarWindow>> bars_;
    std::set<QWidget*> known_;
    int commandsRun_ = 0;
};

// The first steps: the login from the tray icon, the save form, its Upload.
TEST_P(DesignerRoad, EveryCommandOfTheCadsWindowWorksAfterTheFirstUpload) {
    const std::string cad = GetParam();
    // The README's server and the default configuration: no administrator linked a property.
    world_ = std::make_unique<xvfb::TrayWorld>(std::vector<std::string>{cad}, false, COMPONENTS, false);
    const QRect icon = startTray();
    ASSERT_FALSE(icon.isEmpty()) << "the icon never sat in the tray";
    showCommandWindow();
    ASSERT_TRUE(xvfb::waitUntil([&] { return bar().windowHandle() && bar().windowHandle()->isExposed(); }, 10s));
    known_.insert(&bar());

    std::vector<std::string> messages;
    int stage = 0, ticks = 0;
    QString outcome;
    tabulo::login::LoginDialComplete* login = nullptr;
    const auto first = [&]() -> bool {
        if (closeMessages(messages)) return false;
        switch (stage) {
            case 0:
                if (!(login = shownWindow<tabulo::login::LoginDialComplete>()) ||
                    login->stackedWidget->currentIndex() != 0)
                    break;
                login->lineEdit_server->setText("127.0.0.1");
                login->lineEdit_port->setText(QString::number(world_->port()));
                xvfb::clickAt(childOnScreen(login->pushButton_next).center());
                stage = 1;
                break;
            case 1:
                if (login->stackedWidget->currentIndex() != 1) break;
                login->lineEdit_username->setText("admin");
                login->lineEdit_password->setText("admin");
                Q_EMIT login->lineEdit_password->textEdited(login->lineEdit_password->text());
                xvfb::clickAt(childOnScreen(login->lineEdit_password).center());
                xvfb::pressKeys("Return");
                stage = 2;
                break;
            case 2:
                if (auto* form = shownWindow<LarkspanSaveDialog>(); form && lookedUp(form)) {
                    shoot("save_form");
                    xvfb::pressKeys("ctrl+u");
                    stage = 3;
                }
                break;
            case 3:
                if (auto* form = shownWindow<LarkspanSaveDialog>(); form && statusOf(form).startsWith("Upload")) {
                    if (++ticks < 3) break;
                    outcome = statusOf(form);
                    shoot("upload");
                    form->done(QDialog::Rejected);
                    stage = 4;
                }
                break;
            case 4:
                return !tray_->_save_in_progress;
        }
        return false;
    };
    ASSERT_TRUE(drive(afterClick(icon, first), 180s)) << "stopped at stage " << stage;

    EXPECT_TRUE(outcome.startsWith("Upload done")) << outcome.toStdString();
    const Value top = productOf("TOP-" + std::to_string(COMPONENTS));
    ASSERT_TRUE(top.is_object()) << "the Upload made no product of the assembly";
    const int64_t topId = top["id"].get<int64_t>();

    // Save current document, from the CAD's window: the same save form as the tray's, its rows
    // found in Odoo as the Upload left them.
    bool saveForm = false;
    run("Save", [&](QWidget* window, int) {
        if (auto* form = qobject_cast<LarkspanSaveDialog*>(window)) {
            saveForm = xvfb::waitUntil([&] { return lookedUp(form); }, 20s);
            form->done(QDialog::Rejected);
            return false;
        }
        return closeWindow(window);
    });
    EXPECT_TRUE(saveForm) << "Save current document opened no save form";
    ASSERT_TRUE(xvfb::waitUntil([&] { return !tray_->_save_in_progress; }, 20s));

    // Edit Part Data: the product's own form, whose "Bills of Materials" opens the list of its
    // bills, and a double click there the bill's form, its product and its lines filled in.
    QString bomProduct;
    int bomLines = -1, bomsListed = -1;
    bool bomButton = false;
    run("EditParts", [&](QWidget* window, int times) {
        auto* form = formIn(window);
        const std::string model = form ? form->model() : std::string();
        if (model == "product.product" && times == 1) {
            auto* button = buttonNamed(*form, "action_view_bom");
            bomButton = button && button->qtObject()->isVisible();
            if (bomButton) return click(button->qtObject());
        }
        if (model == "mrp.bom") {
            // The bill's form: its product and its lines.
            if (auto* product = form->fields.getFieldObj("product_tmpl_id")) bomProduct = textIn(product);
            if (const auto lines = window->findChildren<QTableWidget*>(); !lines.empty()) bomLines = lines.front()->rowCount();
            return closeWindow(window);
        }
        auto* list = window->findChild<tabulo::views::TemplateTreeListView*>();
        if (list && list->model() == "mrp.bom" && times == 1) {
            // The list of the product's bills of materials: the first one opened by a double click.
            QTableWidget* table = list->table();
            bomsListed = table ? table->rowCount() : -1;
            for (int column = 0; table && table->rowCount() > 0 && column < table->columnCount(); ++column)
                if (!table->isColumnHidden(column) && table->item(0, column)) {
                    const QRect cell = table->visualItemRect(table->item(0, column));
                    return xvfb::doubleClickAt(childOnScreen(table->viewport()).topLeft() + cell.center());
                }
        }
        return closeWindow(window);
    });
    EXPECT_TRUE(bomButton) << "the product form shows no Bills of Materials button";
    EXPECT_EQ(bomsListed, 1) << "the button did not list the product's bill of materials";
    EXPECT_TRUE(bomProduct.contains("Generated assembly")) << "the bill's Product: " << bomProduct.toStdString();
    EXPECT_GT(bomLines, 0) << "the bill's form shows no lines";

    // Search and Search for Import: the search window over the products. Odoo holds no document
    // yet (the Upload writes products): Search for Import says nothing can be placed yet, and
    // which step brings the documents.
    for (const char* caption : {"Search", "SearchImport"}) {
        std::string title;
        run(caption, [&](QWidget* window, int) {
            title = wordsOf(window);
            return closeWindow(window);
        });
        EXPECT_NE(title.find("Search Products"), std::string::npos) << caption << ": " << title;
        const bool told = title.find("Nothing can be placed in") != std::string::npos &&
                          title.find("Check out or Check in") != std::string::npos;
        EXPECT_EQ(told, std::string(caption) == "SearchImport") << caption << ": " << title;
    }

    // The file's document in Odoo, at a revision (null when none), and who holds it checked out.
    const std::string topCode = "TOP-" + std::to_string(COMPONENTS);
    const auto documentOf = [&](const std::string& code, int revision) -> Value {
        for (const auto& row : world_->server().records("ir.attachment"))
            if (row.value("engineering_code", Value()) == Value(code) &&
                row.value("engineering_revision", Value(0)) == Value(revision))
                return row;
        return nullptr;
    };
    const auto heldBy = [&](const Value& document) -> Value {
        if (!document.is_object()) return nullptr;
        for (const auto& row : world_->server().records("plm.checkout"))
            if (row.value("documentid", Value()) == document["id"]) return row.value("userid", Value());
        return nullptr;
    };
    const auto productsOf = [&](const std::string& code) {
        int count = 0;
        for (const auto& row : world_->server().records("product.product"))
            if (row.value("default_code", Value(false)) == Value(code)) ++count;
        return count;
    };
    // The document the designer works in, as the CAD answers it (Inventor: the one edited in
    // place in the assembly's window).
    sim::cad::Model& program = *world_->cads().program(cad);
    sim::cad::Store& store = program.store();
    const auto activeFile = [&]() -> std::string {
        if (cad == "inventor") {
            const auto edited = program.application()->object("ActiveEditDocument");
            return edited ? edited->get("FullFileName").toString() : std::string();
        }
        const auto document = store.active();
        return document ? document->path : std::string();
    };
    const auto writable = [](const std::string& path) {
        return (std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write) !=
               std::filesystem::perms::none;
    };
    const Value admin = 2;
    // A button of the window by its text, clicked for real; false when it has none in sight.
    const auto answer = [&](QWidget* window, const char* text) {
        for (auto* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text().remove('&') == text) return click(button);
        return false;
    };

    // Runs the command, pressing `button` in the first of its windows that says `shown`; the
    // words of every window it opened are in `said`. True when it pressed it.
    std::string said;
    const auto pressWhere = [&](const char* command, const char* shown, const char* button,
                                const std::string& picture = "") {
        said.clear();
        bool pressed = false;
        run(command, [&](QWidget* window, int) {
            const std::string words = wordsOf(window);
            said += words + " | ";
            if (!pressed && words.find(shown) != std::string::npos && answer(window, button)) return pressed = true;
            return closeWindow(window);
        }, picture);
        return pressed;
    };

    // Runs Check in as a designer answers it: the documents the CAD holds with changes saved
    // first, then the analysis form confirmed with its defaults. True when it was confirmed.
    const auto checkIn = [&](const std::string& picture = "") {
        said.clear();
        bool confirmedForm = false;
        run("CheckInRecursive", [&](QWidget* window, int) {
            const std::string words = wordsOf(window);
            said += words + " | ";
            if (!confirmedForm && words.find("Check-in analysis form") != std::string::npos && answer(window, "OK"))
                return confirmedForm = true;
            if (words.find("Save before check-in") != std::string::npos && answer(window, "OK")) return true;
            return closeWindow(window);
        }, picture);
        return confirmedForm;
    };

    // Check out: the Upload wrote the file's product and bill, not its document; the command
    // offers to save the file into Odoo first, as documents checked out to the user.
    const bool saveFirst = pressWhere("CheckOutRecursive", "has no document in Odoo yet", "Yes");
    EXPECT_TRUE(saveFirst) << "no offer to save the file into Odoo first: " << said;
    const Value topDocument = documentOf(topCode, 0);
    ASSERT_TRUE(topDocument.is_object()) << "the file's document is not in Odoo: " << said;
    EXPECT_EQ(heldBy(topDocument), admin) << "the document saved is not checked out by the user";
    EXPECT_NE(said.find("and the files it uses are saved into Odoo and checked out to you"), std::string::npos) << said;
    // The document is the Upload's product's, which stays the one product of its code.
    EXPECT_EQ(productsOf(topCode), 1) << "the document's save made a second product";
    const Value linked = productOf(topCode).value("linkeddocuments", Value::array());
    EXPECT_NE(std::find(linked.begin(), linked.end(), topDocument["id"]), linked.end()) << linked.dump();
    const std::string topFile = activeFile();

    // Check in: the analysis form, confirmed; the documents are checked in and the file is
    // read-only again.
    const bool confirmedCheckIn = checkIn();
    EXPECT_TRUE(confirmedCheckIn) << said;
    EXPECT_TRUE(heldBy(documentOf(topCode, 0)).is_null()) << "the document is still checked out: " << said;
    EXPECT_FALSE(writable(topFile)) << topFile << " stays writable after the check-in";

    // Check out, now of a document Odoo holds checked in: asked, then checked out by the user
    // and the file writable.
    const bool agreed = pressWhere("CheckOutRecursive", "Document will be checked out.", "Yes", "Check out again");
    EXPECT_TRUE(agreed) << said;
    EXPECT_EQ(heldBy(documentOf(topCode, 0)), admin) << "the document is not checked out by the user: " << said;
    EXPECT_TRUE(writable(topFile)) << topFile << " stays read-only after the check-out";

    // Open related: the documents the assembly's holds (its sub-assemblies), one clicked opens.
    said.clear();
    bool picked = false;
    run("OpenRelatedDocs", [&](QWidget* window, int) {
        said += wordsOf(window) + " | ";
        auto* list = window->findChild<QListWidget*>();
        if (!picked && list && list->count() > 0) {
            const QRect first = list->visualItemRect(list->item(0));
            xvfb::clickAt(childOnScreen(list->viewport()).topLeft() + first.center());
            return picked = true;
        }
        return closeWindow(window);
    });
    EXPECT_TRUE(picked) << "no related document to open: " << said;
    std::set<std::string> relatedFiles;
    for (const auto& id : documentOf(topCode, 0).value("child_document_ids", Value::array()))
        for (const auto& row : world_->server().records("ir.attachment"))
            if (row["id"] == id) relatedFiles.insert(row.value("name", std::string()));
    EXPECT_TRUE(activeFile() != topFile && relatedFiles.count(std::filesystem::path(activeFile()).filename().string()))
        << "the related document did not open: " << activeFile() << "; " << said;
    // The designer goes back to the assembly's window (in Inventor, out of the in-place edit).
    if (auto* inventor = dynamic_cast<sim::cad::inventor::Inventor*>(&program)) inventor->beginEdit({});
    store.activate(store.find(topFile));
    ASSERT_EQ(activeFile(), topFile);

    // Check in again: the designer's files go back to Odoo, read-only here; what follows (the
    // release, the new revision, the clone) starts from files the designer does not hold.
    EXPECT_TRUE(checkIn("Check in again")) << said;
    EXPECT_TRUE(heldBy(documentOf(topCode, 0)).is_null()) << "the document is still checked out: " << said;
    EXPECT_FALSE(writable(topFile)) << topFile << " stays writable after the check-in";

    // Workflow: the product's and the document's workflow, each confirmed, then released.
    const auto stateIn = [&](const char* model, const Value& id) {
        for (const auto& row : world_->server().records(model))
            if (row["id"] == id) return row.value("engineering_state", std::string());
        return std::string();
    };
    // Runs Workflow and presses Confirm, then Release, in each of its forms (the product's, the
    // document's); answers the models released.
    const auto releaseAll = [&](const std::string& picture) {
        std::set<std::string> releasedModels;
        run("Workflow", [&](QWidget* window, int times) {
            if (times > 1) return closeWindow(window);
            for (auto* form : window->findChildren<tabulo::views::TemplateFormView*>()) {
                const std::string model = form->model();
                if (model != "product.product" && model != "ir.attachment") continue;
                for (const char* method : {"action_plm_confirm", "action_plm_release"}) {
                    tabulo::objects::Button* button = nullptr;
                    xvfb::waitUntil(
                        [&] {
                            button = buttonNamed(*form, method);
                            return button && button->qtObject()->isVisible();
                        },
                        10s);
                    if (!button || !click(button->qtObject())) break;
                    const std::string wanted = method == std::string("action_plm_confirm") ? "confirmed" : "released";
                    const Value id = form->activeIds.empty() ? Value() : form->activeIds.front();
                    if (!xvfb::waitUntil([&] { return stateIn(model.c_str(), id) == wanted; }, 10s)) break;
                    if (wanted == "released") releasedModels.insert(model);
                }
            }
            shoot(picture + "_released");
            return closeWindow(window);
        }, picture);
        return releasedModels;
    };
    const std::set<std::string> both{"ir.attachment", "product.product"};
    EXPECT_EQ(releaseAll("Workflow"), both) << "Workflow did not release the product and its document";
    EXPECT_EQ(stateIn("product.product", top["id"]), "released");

    // What revision 0 holds before it is revised: its bill's lines and its document's file.
    const auto billOf = [&](const Value& product) {
        std::vector<Value> lines;
        for (const auto& bom : world_->server().records("mrp.bom"))
            if (bom.value("product_id", Value()) == product["id"])
                for (const auto& line : world_->server().records("mrp.bom.line"))
                    if (line.value("bom_id", Value()) == bom["id"]) lines.push_back(line.value("product_id", Value()));
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // The last file Odoo took for a document, as the CAD wrote it; null when it took none.
    const auto fileOf = [&](const Value& document) -> Value {
        Value last;
        const Value uploads = world_->server().control("web_uploads")["uploads"];
        for (const auto& upload : uploads) {
            if (upload.value("route", std::string()) != "/plm_document_upload/upload") continue;
            bool ours = false;
            for (const auto& field : upload.value("fields", Value::array()))
                ours = ours || (field.size() == 2 && field[0] == Value("doc_id") &&
                                field[1] == Value(std::to_string(document["id"].get<int64_t>())));
            if (ours) last = upload["files"]["mod_file"]["content_b64"];
        }
        if (!last.is_string()) return nullptr;
        return Value::parse(common::pycompat::b64decode(last.get<std::string>()), nullptr, false);
    };
    // What the product form's Documents and Bill of Materials buttons count, as Odoo reads them.
    const auto buttonCounts = [&](const Value& product) {
        const Value rows = tabulo::rpc::testing::OdooWire(world_->server())
                               .execute("plm", 2, "admin", "product.product", "read",
                                        Value::array({Value::array({product["id"]}),
                                                      Value::array({"product_document_count", "bom_count"})}))
                               .value("result", Value::array());
        if (!rows.is_array() || rows.empty()) return std::string("no product");
        return "documents " + rows[0].value("product_document_count", Value()).dump() + ", bills " +
               rows[0].value("bom_count", Value()).dump();
    };
    const std::vector<Value> billBefore = billOf(top);
    ASSERT_FALSE(billBefore.empty()) << "the assembly has no bill of materials";
    const Value fileBefore = fileOf(documentOf(topCode, 0));

    // New Revision after the Check in: Odoo released both, so it revises both; the product form
    // of revision 1, confirmed, makes it. Odoo first refuses the revision's document: the words
    // say what it holds of the revision and that New Revision finishes it.
    const auto script = [&](const Value& given) {
        tabulo::rpc::testing::OdooWire(world_->server())
            .execute("plm", 2, "admin", "plm.sim", "script", Value::array({given}));
    };
    const std::string refusal = "The document store is being moved: try again in a minute";
    script({{"refuse_save", {{topCode + "_1", refusal}}}});
    said.clear();
    bool chose = false, confirmedForm = false;
    std::string revisionTitle;
    run("NewRevision", [&](QWidget* window, int) {
        said += wordsOf(window) + " | ";
        // (A window made where the last one stood may be handed as the same one: what it shows
        // tells them apart.)
        if (!formIn(window) && !chose) {
            for (auto* button : window->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text().remove('&').simplified() == "Product Document")
                    return chose = click(button);
        }
        if (formIn(window) && !confirmedForm) {
            revisionTitle = window->windowTitle().toStdString();
            xvfb::waitUntil([&] { return QApplication::activeWindow() == window; }, 5s);
            if (answer(window, "Ok")) return confirmedForm = true;
        }
        return closeWindow(window);
    });
    EXPECT_TRUE(chose && confirmedForm) << said;
    EXPECT_NE(revisionTitle.find(topCode + " rev. 1"), std::string::npos) << revisionTitle;
    for (const std::string& words : std::vector<std::string>{
             "Revision 1 of " + topCode + " is not saved whole: Odoo stopped its save.", refusal,
          "Odoo holds of revision 1: the product " + topCode + " revision 1.",
          "New Revision on this file saves the revision into Odoo whole."})
        EXPECT_NE(said.find(words), std::string::npos) << words << " not in: " << said;
    EXPECT_TRUE(documentOf(topCode, 1).is_null()) << "Odoo took the refused document";
    // Once Odoo takes it, New Revision offers to save the revision as it stands, and saves it
    // whole, the designer's to change; revision 0 unchanged.
    script({{"refuse_save", {{topCode + "_1", ""}}}});
    EXPECT_TRUE(pressWhere("NewRevision", "Save revision 1 into Odoo now, whole", "Yes", "New revision saved again"))
        << said;
    const auto productAt = [&](const std::string& code, int revision) -> Value {
        for (const auto& row : world_->server().records("product.product"))
            if (row.value("default_code", Value(false)) == Value(code) &&
                row.value("engineering_revision", Value(0)) == Value(revision))
                return row;
        return nullptr;
    };
    const Value revisedProduct = productAt(topCode, 1);
    ASSERT_TRUE(revisedProduct.is_object()) << "no product of revision 1: " << said;
    EXPECT_EQ(revisedProduct.value("engineering_code", Value()), Value(topCode)) << revisedProduct.dump().substr(0, 300);
    EXPECT_EQ(productsOf(topCode), 2) << "one product a revision";
    const Value revised = documentOf(topCode, 1);
    ASSERT_TRUE(revised.is_object()) << "no document of revision 1: " << said;
    EXPECT_TRUE(documentOf(topCode, 2).is_null()) << "the document was revised twice";
    const Value onRevision = revisedProduct.value("linkeddocuments", Value::array());
    EXPECT_NE(std::find(onRevision.begin(), onRevision.end(), revised["id"]), onRevision.end());
    // Saved whole: its file, its bill naming the components (those of revision 0, linked as
    // they are), the designer's to change; revision 0 unchanged.
    const Value revisedFile = fileOf(revised);

    ASSERT_TRUE(revisedFile.is_object()) << "Odoo holds no file for revision 1: " << said;
    EXPECT_EQ(billOf(revisedProduct), billBefore) << "revision 1's bill does not name the components";
    EXPECT_EQ(buttonCounts(revisedProduct), "documents 1, bills 1") << "revision 1's product form";
    EXPECT_EQ(heldBy(revised), admin) << "revision 1 is not checked out to the designer: " << said;
    EXPECT_TRUE(writable(topFile)) << "the revised file is not the designer's to change";
    EXPECT_EQ(stateIn("product.product", top["id"]), "released") << "revision 0 changed";
    EXPECT_EQ(stateIn("ir.attachment", topDocument["id"]), "released") << "revision 0's document changed";
    EXPECT_EQ(billOf(top), billBefore) << "revision 0's bill changed";
    EXPECT_EQ(fileOf(documentOf(topCode, 0)), fileBefore) << "revision 0's file changed";
    EXPECT_EQ(productsOf(topCode), 2);
    for (const auto& message : messages) ADD_FAILURE() << "a window stood in the way: " << message;
    messages.clear();
    const auto topNow = store.find(topFile);
    ASSERT_TRUE(topNow);
    const std::string revisionProperty = cad == "solidworks" ? "Revision" : "Revision Number";
    EXPECT_EQ(revisionOf(*topNow, revisionProperty), "1") << "the file does not know its new revision";
    EXPECT_EQ(revisionOf(sim::cad::documentFromJson(revisedFile, topFile, ""), revisionProperty), "1")
        << "the file Odoo holds for revision 1 is not the revised one";

    // A change of the designer's, saved in the CAD at once, then Check in: the file is not what
    // Odoo holds, so the check-in saves it (its default), and the change reaches revision 1's
    // file in Odoo before the revision is checked in.
    topNow->data["designer_change"] = "a hole moved for revision 1";
    store.save(*topNow);
    EXPECT_TRUE(checkIn("Check in revision 1")) << said;
    EXPECT_TRUE(heldBy(documentOf(topCode, 1)).is_null()) << "revision 1 is still checked out: " << said;
    EXPECT_FALSE(writable(topFile)) << topFile << " stays writable after the check-in";
    const Value changedFile = fileOf(documentOf(topCode, 1));
    EXPECT_TRUE(changedFile.is_object() && changedFile.value("data", Value::object()).value("designer_change", Value()) ==
                                               Value("a hole moved for revision 1"))
        << "the change did not reach revision 1's file in Odoo: " << said;

    // Release of revision 1: its product and its document.
    EXPECT_EQ(releaseAll("Workflow of revision 1"), both) << "Workflow did not release revision 1";
    EXPECT_EQ(stateIn("product.product", revisedProduct["id"]), "released");

    // Clone, after the Check in: the copy's form, given a code of its own, makes a new product
    // of its own template, and the clone is saved whole: its document and its bill.
    const std::string cloneCode = "TOP-CLONE";
    std::string cloneSaid, cloneTitle;
    bool cloneConfirmed = false;
    run("Clone", [&](QWidget* window, int) {
        auto* form = formIn(window);
        if (!form) cloneSaid += wordsOf(window) + " | ";
        if (!cloneConfirmed && form && form->model() == "product.product") {
            cloneTitle = window->windowTitle().toStdString();
            if (auto* code = form->fields.getFieldObj("default_code")) {
                if (auto* edit = code->findChild<QLineEdit*>()) {
                    click(edit);
                    xvfb::pressKeys("ctrl+a");
                    xvfb::typeText(cloneCode);
                    xvfb::waitUntil([&] { return edit->text().toStdString() == cloneCode; }, 5s);
                }
            }
            if (answer(window, "Ok")) return cloneConfirmed = true;
        }
        return closeWindow(window);
    });
    // The form says it makes a clone, not which product it stands for.
    EXPECT_EQ(cloneTitle.rfind("Part Data - new product, a clone of " + topCode, 0), 0u) << cloneTitle;
    const Value clone = productOf(cloneCode);
    ASSERT_TRUE(clone.is_object()) << "the clone is no product in Odoo: " << cloneSaid;
    EXPECT_NE(clone["id"].get<int64_t>(), topId) << "the clone is the product itself";
    EXPECT_EQ(productsOf(cloneCode), 1) << "the clone's document save made a second product";
    const auto templateOf = [&](const Value& product) {
        const Value held = product.value("product_tmpl_id", Value());
        return held.is_array() && !held.empty() ? held[0] : held;
    };
    const auto variantsOf = [&](const Value& templateId) {
        int count = 0;
        for (const auto& row : world_->server().records("product.product")) count += templateOf(row) == templateId;
        return count;
    };
    EXPECT_NE(templateOf(clone), templateOf(top)) << "the clone joined the source's template";
    EXPECT_EQ(variantsOf(templateOf(clone)), 1) << "the clone's template holds other products";
    const Value cloneDocument = documentOf(cloneCode, 0);
    ASSERT_TRUE(cloneDocument.is_object()) << "the clone's file has no document in Odoo: " << cloneSaid;
    const Value cloneLinks = productOf(cloneCode).value("linkeddocuments", Value::array());
    EXPECT_NE(std::find(cloneLinks.begin(), cloneLinks.end(), cloneDocument["id"]), cloneLinks.end());
    EXPECT_EQ(billOf(clone), billBefore) << "the clone's bill does not name the components: " << cloneSaid;
    EXPECT_TRUE(fileOf(cloneDocument).is_object()) << "Odoo holds no file for the clone";
    for (const auto& message : messages) ADD_FAILURE() << "a window stood in the way: " << message;
    messages.clear();

    // The clone's Upload, from the save form over it: done, and Odoo still holds one product of
    // its code on its own template, with one bill.
    QString cloneUpload;
    run("Save", [&](QWidget* window, int) {
        auto* form = qobject_cast<LarkspanSaveDialog*>(window);
        if (!form) return closeWindow(window);
        if (!xvfb::waitUntil([&] { return lookedUp(form); }, 20s)) return closeWindow(window);
        xvfb::pressKeys("ctrl+u");
        // Its outcome said three ticks in a row: the picture shows the form once the Upload has
        // settled, not while its rows are looked up again.
        int ticks = 0;
        xvfb::waitUntil([&] { return !statusOf(form).startsWith("Uploading") && xvfb::uploadSettled(form, ticks, cloneUpload); },
                        60s);
        cloneUpload = statusOf(form);
        shoot("clone_upload");
        form->done(QDialog::Rejected);
        return false;
    }, "Save clone");
    ASSERT_TRUE(xvfb::waitUntil([&] { return !tray_->_save_in_progress; }, 20s));
    EXPECT_TRUE(cloneUpload.startsWith("Upload done")) << cloneUpload.toStdString();
    EXPECT_EQ(productsOf(cloneCode), 1);
    EXPECT_NE(templateOf(productOf(cloneCode)), templateOf(top));
    int cloneBoms = 0;
    for (const auto& bom : world_->server().records("mrp.bom")) cloneBoms += bom.value("product_id", Value()) == clone["id"];
    EXPECT_EQ(cloneBoms, 1) << "the clone's Upload made a second bill";
    EXPECT_EQ(buttonCounts(clone), "documents 1, bills 1") << "the clone's product form";
    EXPECT_EQ(billOf(clone), billBefore);
    EXPECT_EQ(billOf(top), billBefore) << "the clone's Upload changed the source's bill";

    // Search: a product found by what the designer types in the products' search box, its name
    // and its code; the rows' Internal References as the list shows them.
    std::vector<std::pair<int, std::string>> faces;  // the strip's document buttons: width, face
    const auto searchFor = [&](const std::string& text, const std::string& picture) {
        std::set<std::string> codes;
        run("Search", [&](QWidget* window, int times) {
            tabulo::views::TemplateTreeListView* list = nullptr;
            for (auto* found : window->findChildren<tabulo::views::TemplateTreeListView*>())
                if (found->model() == "product.product" && found->isVisible()) list = found;
            if (times > 1 || !list || !list->searchObj || !list->searchObj->searchObj) return closeWindow(window);
            auto* box = list->searchObj->searchObj->linedit;
            QTableWidget* table = list->table();
            const int before = table->rowCount();
            click(box);
            xvfb::typeText(text);
            xvfb::pressKeys("Return");
            xvfb::waitUntil([&] { return table->rowCount() != before; }, 10s);
            int column = -1;
            for (int c = 0; c < table->columnCount(); ++c)
                if (table->horizontalHeaderItem(c) && table->horizontalHeaderItem(c)->text() == "Internal Reference")
                    column = c;
            for (int r = 0; column >= 0 && r < table->rowCount(); ++r)
                if (auto* item = table->item(r, column)) codes.insert(item->text().toStdString());
            // The product picked shows its documents' buttons in the strip beside the list.
            faces.clear();
            if (table->rowCount() > 0) {
                table->selectRow(0);
                const auto shown = [&] {
                    std::vector<kestro_plm_core::odoo_interface::gui_elements::RichTextPushButton*> buttons;
                    for (auto* button : window->findChildren<kestro_plm_core::odoo_interface::gui_elements::RichTextPushButton*>())
                        if (button->isVisible()) buttons.push_back(button);
                    return buttons;
                };
                xvfb::waitUntil([&] { return !shown().empty(); }, 10s);
                for (auto* button : shown()) faces.emplace_back(button->width(), button->label ? button->label->text().toStdString() : std::string());
            }
            shoot(picture + "_found");
            return closeWindow(window);
        }, picture);
        return codes;
    };
    const std::string partName = cad == "inventor" ? "Sub-assembly 2" : "Part 3";
    const Value part = [&] {
        for (const auto& row : world_->server().records("product.product"))
            if (row.value("name", std::string()) == partName) return row;
        return Value();
    }();
    ASSERT_TRUE(part.is_object()) << "no product named " << partName;
    const std::string partCode = part["default_code"].get<std::string>();
    EXPECT_EQ(searchFor(partName, "Search by name"), std::set<std::string>{partCode});
    // Each document of the part found is a button the designer can see and click, named by its
    // code: a face of an image at an address of the server's alone left a button two pixels wide.
    ASSERT_FALSE(faces.empty()) << "no document button for " << partCode;
    for (const auto& [width, face] : faces) {
        EXPECT_GE(width, 40) << face;
        EXPECT_NE(face.find(partCode), std::string::npos) << face;
    }
    // By its code, as Odoo's own client finds it through the search view's filter_domain on the
    // product's name field (its code, name and barcode).
    EXPECT_EQ(searchFor(partCode, "Search by code"), std::set<std::string>{partCode}) << "the search by code";

    // Activities: the user's planned activity, as Odoo holds it.
    std::string activities;
    run("Activities", [&](QWidget* window, int) {
        for (auto* table : window->findChildren<QTableWidget*>())
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    if (auto* item = table->item(r, c)) activities += item->text().toStdString() + " | ";
        return closeWindow(window);
    });
    EXPECT_NE(activities.find("Review the bracket drawing"), std::string::npos) << activities;

    // The windows of the rest: the options, the about box, the login.
    for (const char* caption : {"Options", "About", "Login"}) {
        std::string title;
        run(caption, [&](QWidget* window, int) {
            title = wordsOf(window);
            return closeWindow(window);
        });
        EXPECT_FALSE(title.empty()) << caption << " opened nothing";
    }
    for (const auto& message : messages) ADD_FAILURE() << "a window stood in the way: " << message;
}

// The pictures beside the program are the ones the SolidWorks add-in looks up for the engine's
// commands: each menu item's (by the name the add-in gives it) is found and is its command's own
// picture, the one its toolbar button shows (by its method). The menu items had no picture once
// the add-in named its commands by their labels.
TEST(SolidWorksAddInPictures, EveryMenuItemShowsItsCommandsPicture) {
    const fs::path root = fs::temp_directory_path() / ("xvfb-swpictures-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path icons = fs::path(kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder()).parent_path() /
                           "Icons Trans";
    sim::cad::solidworks::SolidWorks solidWorks(root);
    solidWorks.loadFixture(common::Value::parse(R"({"documents": [{"path": "top.SLDASM", "open": true, "active": true}]})"));
    solidWorks.launch();
    sim::addins::installAddIn(
        "solidworks", solidWorks,
        sim::addins::installedMethods(kestro_plm_core::fennix_commands::commands(kestro_plm_core::cad::GLOBAL_CONFIGURATION())),
        [](const std::string&) {});
    const auto items = solidWorks.menuItems(sim::cad::solidworks::values::swDocASSEMBLY);
    EXPECT_EQ(items.size(), kestro_plm_core::fennix_commands::COMMAND_SET()["commands"].size());
    for (const auto& item : items) {
        SCOPED_TRACE(item.text);
        ASSERT_FALSE(item.picture.empty()) << "no picture";
        const QImage own(QString::fromStdString((icons / (item.callback + "_16.BMP")).string()));
        ASSERT_FALSE(own.isNull()) << "no toolbar picture of " << item.callback;
        EXPECT_EQ(QImage(QString::fromStdString(item.picture)), own) << item.picture;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

INSTANTIATE_TEST_SUITE_P(Cads, DesignerRoad, ::testing::Values("inventor", "solidedge", "solidworks"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
