// The add-in inside each simulated CAD: the command list it makes from a command set, the
// commands the CAD's integration places in the CAD, as the CAD's own window of them shows them
// for the active document, and a click there that runs the command by its name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "sim/addins/addins.h"
#include "sim/addins/command_bar_window.h"
#include "sim/cad/inventor/inventor.h"
#include "sim/cad/solidedge/solidedge.h"
#include "sim/cad/solidworks/solidworks.h"

using common::Value;
namespace fs = std::filesystem;

namespace {

// The one application the command windows need, made by the first test that asks.
void ensureApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "sim_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

// A command set in the engine's shape: an about box, a command for assemblies alone, one that
// needs a document, in two panels.
Value commandSet() {
    return Value::parse(R"({
      "commands": {
        "About": {"labels": "About", "index": 1, "document_required": 0, "document_type": 4,
                  "available_type": ["NODOCUMENT"], "help": "Info regarding this Program"},
        "SearchImport": {"labels": "Search for Import", "index": 11, "document_required": 1, "document_type": 3,
                         "available_type": ["3DA"], "help": "Import a document serching in odoo"},
        "CheckInRecursive": {"labels": "Recursive Check-In from current document", "index": 4,
                             "document_required": 1, "document_type": 3, "available_type": ["3DA", "3DP", "2D"],
                             "help": "Check In all the structure"}},
      "ribbon": {"pannels": {"General": {"General": ["About"]},
                             "Document": {"Document Operations": ["SearchImport", "CheckInRecursive"]}},
                 "order": ["General", "Document"]}})");
}

struct Cad {
    const char* integration;
    const char* top;
    // What the CAD shows as the captions of the three commands.
    std::vector<std::string> captions;
};

class AddIns : public ::testing::TestWithParam<Cad> {
protected:
    void SetUp() override {
        ensureApplication();
        folder_ = fs::temp_directory_path() / ("sim-addins-" + std::to_string(::getpid()) + "-" + GetParam().integration);
        fs::remove_all(folder_);
        // Where each add-in finds its pictures: the working folder's "icons" for Inventor and
        // Solid Edge, the package's "Icons Trans" for SolidWorks.
        fs::create_directories(folder_ / "work" / "icons");
        fs::create_directories(folder_ / "kestro_cad_solidworks" / "Icons Trans");
        before_ = fs::current_path();
        fs::current_path(folder_ / "work");
        swModule_ = kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder();
        kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder() =
            (folder_ / "kestro_cad_solidworks" / "tessarix").string();
    }
    void TearDown() override {
        kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder() = swModule_;
        fs::current_path(before_);
        program_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The CAD running with an assembly open and its drawing, the add-in connected.
    sim::cad::Model& start(const std::string& alsoOpen = "") {
        const std::string cad = GetParam().integration;
        const fs::path root = folder_ / "cad";
        fs::create_directories(root);
        if (cad == "inventor") program_ = std::make_unique<sim::cad::inventor::Inventor>(root);
        if (cad == "solidedge") program_ = std::make_unique<sim::cad::solidedge::SolidEdge>(root);
        if (cad == "solidworks") program_ = std::make_unique<sim::cad::solidworks::SolidWorks>(root);
        Value documents = Value::array({{{"path", GetParam().top}, {"open", true}, {"active", true}}});
        if (!alsoOpen.empty()) documents.push_back({{"path", alsoOpen}, {"open", true}});
        program_->loadFixture({{"documents", documents}});
        program_->launch();
        sim::addins::installAddIn(cad, *program_, sim::addins::installedMethods(commandSet()),
                                  [this](const std::string& method) {
                                      ran_.push_back(method);
                                      if (onRun_) onRun_(method);
                                  });
        return *program_;
    }

    fs::path folder_, before_;
    std::string swModule_;
    std::unique_ptr<sim::cad::Model> program_;
    std::vector<std::string> ran_;
    std::function<void(const std::string&)> onRun_;  // what a command does beside being run
};

}  // namespace

TEST(AddInMethods, EachCommandOfTheSetIsAnEntryWithItsPlaceAndTheFirstCarriesThePanels) {
    const Value methods = sim::addins::installedMethods(commandSet());
    ASSERT_EQ(methods.size(), 3u);
    EXPECT_EQ(methods[0]["Method"], "About");
    EXPECT_EQ(methods[0]["Label"], "About");
    EXPECT_EQ(methods[2]["Name"], "Recursive Check-In from current document") << "the name a user reads";
    EXPECT_EQ(methods[2]["Method"], "CheckInRecursive");
    EXPECT_EQ(methods[0]["ToolTip"], "Info regarding this Program");
    EXPECT_EQ(methods[0]["PanelsOrder"], Value::array({"General", "Document"}));
    EXPECT_EQ(methods[0]["Panels"]["Document"]["Document Operations"][0], "SearchImport");
    // Command ids of their own, whatever the set's numbers.
    EXPECT_EQ(methods[1]["Index"], 2);
    EXPECT_EQ(methods[2]["Index"], 3);
    EXPECT_EQ(methods[1]["DocumentType"], 0) << "offered for assemblies alone";
    EXPECT_EQ(methods[2]["DocumentType"], 3);
    EXPECT_EQ(methods[2]["DocumentRequired"], 1);
    EXPECT_FALSE(methods[1].contains("Panels"));
}

// The CAD's window shows the commands where the assembly's stand, with the CAD's captions whole,
// and a click on one runs that command by its name, once.
TEST_P(AddIns, TheCadsWindowShowsTheCommandsAndAClickRunsThemByName) {
    sim::cad::Model& program = start();
    sim::addins::CommandBarWindow window(program, "CAD");
    std::vector<std::string> captions;
    for (const auto& command : program.addInCommands()) captions.push_back(command.caption);
    EXPECT_EQ(captions, GetParam().captions);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        QToolButton* button = window.button(QString::fromStdString(captions[i]));
        ASSERT_TRUE(button) << captions[i];
        // The caption whole, on at most three lines that each fit the button.
        const QStringList lines = button->text().split('\n');
        EXPECT_EQ(lines.join(' ').toStdString(), captions[i]);
        EXPECT_LE(lines.size(), 3) << captions[i];
        for (const QString& line : lines)
            EXPECT_LE(button->fontMetrics().horizontalAdvance(line), button->width() - 8) << line.toStdString();
        button->click();
    }
    EXPECT_EQ(ran_, (std::vector<std::string>{"About", "SearchImport", "CheckInRecursive"}));
    // Nothing runs once the add-in is gone.
    program.connectAddIn({});
    window.button(QString::fromStdString(captions[0]))->click();
    EXPECT_EQ(ran_.size(), 3u);
}

// The window is the CAD's: closing it closes the CAD, whose application object then answers no
// call and which is no longer running.
TEST_P(AddIns, ClosingTheCadsWindowClosesTheCad) {
    sim::cad::Model& program = start();
    const auto application = program.application();
    // The member of the active document, which each of these CADs has.
    const std::string active = std::string(GetParam().integration) == "solidworks" ? "ActiveDoc" : "ActiveDocument";
    ASSERT_TRUE(application->object(active));
    sim::addins::CommandBarWindow window(program, "CAD");
    window.show();
    ASSERT_TRUE(program.running());
    window.close();
    EXPECT_FALSE(program.running());
    try {
        application->call(active);
        ADD_FAILURE() << "the closed CAD's application answered";
    } catch (const tessarix::com::ComError& e) {
        EXPECT_EQ(e.hresult(), tessarix::com::RPC_E_DISCONNECTED);
    }
}

// A command that leaves another document active (Open related, a clone's copy) leaves the window
// naming it: the note named the document the window was opened on, while every later command
// worked on the other one.
TEST_P(AddIns, TheWindowNamesTheDocumentACommandLeftActive) {
    const std::string other = "other" + fs::path(GetParam().top).extension().string();
    sim::cad::Model& program = start(other);
    auto& store = program.store();
    std::shared_ptr<sim::cad::Document> opened;
    for (const auto& document : store.documents())
        if (fs::path(document->path).filename() == other) opened = document;
    ASSERT_TRUE(opened);
    ASSERT_NE(store.active(), opened);
    onRun_ = [&](const std::string&) { store.activate(opened); };
    sim::addins::CommandBarWindow window(program, "CAD");
    const auto note = [&] { return window.findChild<QLabel*>("commandBarNote")->text().toStdString(); };
    ASSERT_NE(note().find(GetParam().top), std::string::npos) << note();
    QToolButton* about = window.button("About");
    ASSERT_TRUE(about);
    about->click();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_NE(note().find("Active document: " + other + "."), std::string::npos) << note();
}

// Inventor's Open related opens a part in place in the assembly's window: the window names the
// part the commands now act on, and the assembly it is edited in.
TEST(InventorCommandWindow, NamesTheDocumentEditedInPlace) {
    ensureApplication();
    const fs::path root = fs::temp_directory_path() / ("sim-inplace-" + std::to_string(::getpid()));
    fs::create_directories(root);
    auto inventor = std::make_unique<sim::cad::inventor::Inventor>(root);
    inventor->loadFixture(Value::parse(R"({"documents": [
        {"path": "top.iam", "open": true, "active": true, "occurrences": [{"name": "pin:1", "document": "pin.ipt"}]},
        {"path": "pin.ipt"}]})"));
    inventor->launch();
    sim::addins::CommandBarWindow window(*inventor, "CAD");
    const auto note = [&] { return window.findChild<QLabel*>("commandBarNote")->text().toStdString(); };
    EXPECT_EQ(note().rfind("Active document: top.iam. ", 0), 0u) << note();
    inventor->beginEdit({"pin:1"});
    window.refresh();
    EXPECT_EQ(note().rfind("Active document: pin.ipt, edited in place in top.iam. ", 0), 0u) << note();
    inventor.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// A Solid Edge draft (".dft") is in the Draft environment: its window shows the commands the add-in
// placed there for drawings, not the application's own, which offer no check-in of a drawing.
TEST(SolidEdgeCommandWindow, ADraftShowsTheDraftEnvironmentsCommands) {
    ensureApplication();
    const fs::path root = fs::temp_directory_path() / ("sim-sedraft-" + std::to_string(::getpid()));
    fs::create_directories(root);
    auto solidEdge = std::make_unique<sim::cad::solidedge::SolidEdge>(root);
    solidEdge->loadFixture(Value::parse(R"({"documents": [
        {"path": "top.dft", "open": true, "active": true, "references": ["top.asm"]}, {"path": "top.asm"}]})"));
    solidEdge->launch();
    std::vector<std::string> ran;
    sim::addins::installAddIn("solidedge", *solidEdge, sim::addins::installedMethods(commandSet()),
                              [&](const std::string& method) { ran.push_back(method); });
    std::vector<std::string> captions;
    for (const auto& command : solidEdge->addInCommands()) captions.push_back(command.caption);
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Recursive Check-In from current document"), captions.end())
        << ::testing::PrintToString(captions);
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "Search for Import"), captions.end())
        << ::testing::PrintToString(captions);
    sim::addins::CommandBarWindow window(*solidEdge, "CAD");
    QToolButton* checkIn = window.button("Recursive Check-In from current document");
    ASSERT_TRUE(checkIn);
    checkIn->click();
    EXPECT_EQ(ran, std::vector<std::string>{"CheckInRecursive"});
    solidEdge.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// SolidWorks' menus of the add-in: each item shows the text before "@" and the picture the add-in
// named (its name and "_16.bmp"), found as Windows finds files, letter case ignored (About_16.BMP
// serves "About_16.bmp"); an item whose picture is not there has none.
TEST(SolidWorksMenus, EachItemShowsThePictureItsNameNamesFoundAsWindowsFindsFiles) {
    const fs::path root = fs::temp_directory_path() / ("sim-swmenus-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path icons = root / "kestro_cad_solidworks" / "Icons Trans";
    fs::create_directories(icons);
    fs::create_directories(root / "cad");
    for (const auto& [name, side] : std::vector<std::pair<const char*, int>>{
             {"About_16.BMP", 16}, {"Search for Import_16.bmp", 16}, {"About_24.BMP", 24}}) {
        QImage picture(side, side, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(QString::fromStdString((icons / name).string()), "BMP"));
    }
    const std::string module = kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder();
    kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder() = (root / "kestro_cad_solidworks" / "tessarix").string();
    {
        sim::cad::solidworks::SolidWorks solidWorks(root / "cad");
        solidWorks.loadFixture(Value::parse(R"({"documents": [{"path": "top.SLDASM", "open": true, "active": true}]})"));
        solidWorks.launch();
        sim::addins::installAddIn("solidworks", solidWorks, sim::addins::installedMethods(commandSet()),
                                  [](const std::string&) {});
        std::vector<std::vector<std::string>> items;
        for (const auto& item : solidWorks.menuItems(sim::cad::solidworks::values::swDocASSEMBLY))
            items.push_back({item.menu, item.text, item.callback, item.picture});
        EXPECT_EQ(items, (std::vector<std::vector<std::string>>{
                             {"Fennix", "About", "About", (icons / "About_16.BMP").string()},
                             {"Fennix", "Search for Import", "SearchImport", (icons / "Search for Import_16.bmp").string()},
                             {"Fennix", "Recursive Check-In from current document", "CheckInRecursive", ""}}));
        EXPECT_EQ(solidWorks.menuItems(sim::cad::solidworks::values::swDocNONE).size(), 1u) << "About alone";
        // The toolbar's strip shows its light grey see-through, as SolidWorks shows it: the
        // ground of a command without a picture of its own, where a grey square stood.
        ensureApplication();
        sim::addins::CommandBarWindow window(solidWorks, "CAD");
        const auto pixel = [&](const char* caption) {
            QToolButton* button = window.button(caption);
            return button ? button->icon().pixmap(24, 24).toImage().pixelColor(12, 12) : QColor();
        };
        EXPECT_EQ(pixel("About"), QColor(Qt::blue)) << "its own picture";
        EXPECT_EQ(pixel("Search for Import").alpha(), 0) << "the strip's ground";
    }
    kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder() = module;
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

INSTANTIATE_TEST_SUITE_P(EachSimulatedCad, AddIns,
                         ::testing::Values(Cad{"inventor", "top.iam", {"About", "Search for Import", "Recursive Check-In from current document"}},
                                           Cad{"solidedge", "top.asm", {"About", "Search for Import", "Recursive Check-In from current document"}},
                                           Cad{"solidworks", "top.SLDASM", {"About", "Search for Import", "Recursive Check-In from current document"}}),
                         [](const auto& info) { return std::string(info.param.integration); });
