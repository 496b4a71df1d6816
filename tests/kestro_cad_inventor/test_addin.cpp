// The ribbon add-in interface on the simulated Inventor (the buttons read back from the ribbons,
// tabs and panels they stand on; the classic interface; a missing icons folder; a definition
// that is no button), the lookup of the integration's own add-in, giving the current document a
// new file name, and the export through the translator add-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "inventor_test_support.h"

using namespace inventor_testing;
using kestro_cad_inventor::InventorIntegration;
using tessarix::Any;
using tessarix::com::Variant;
namespace fs = std::filesystem;

namespace {

constexpr const char* kClassId = "{A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF}";
// The same identifier as the integration keeps it in _CLSID, without braces and in lower case; the
// internal names of buttons, tabs and panels are built from this form.
constexpr const char* kClsid = "a1b2c3d4-e5f6-4711-8899-aabbccddeeff";

// The working folder for a test: where the add-in finds (or misses) its icons folder.
class InFolder {
public:
    // The current folder belongs to the whole process, so the one in force is stored before it is
    // changed.
    explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    // Put back on leaving the scope, also when an ASSERT returns early or an exception passes
    // through, so later tests start from the folder they expect.
    ~InFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

class AddInTest : public InventorTest {
protected:
    void SetUp() override {
        InventorTest::SetUp();
        // Attaches a second time, now with a class identifier: InventorTest::SetUp passed false,
        // which leaves _CLSID empty, and the button names below need it.
        inv_->setEditor(model_->application(), kClassId);
        // Only work has an icons folder; bare stays empty so that the icon lookup fails there.
        fs::create_directories(path("work/icons"));
        fs::create_directories(path("bare"));
    }
    // A button definition as the add-in makes it, through Inventor's control definitions.
    void defineButton(const std::string& command, bool button = true) {
        // With button false a combo box definition is stored under the very same internal name, so
        // the integration finds the command but gets the wrong kind of control.
        const CadObject definitions = model_->application()->get("CommandManager").toDispatch()->get("ControlDefinitions").toDispatch();
        definitions->call(button ? "AddButtonDefinition" : "AddComboBoxDefinition",
                          {Variant(command), Variant(std::string("InventorAddinServer.Button_{") + kClsid + "}_" + command),
                           Variant(0)});
    }
    // The button names on each panel of each ribbon: "ribbon/panel label" -> commands.
    std::map<std::string, std::vector<std::string>> buttonsByPanel() const {
        std::map<std::string, std::vector<std::string>> out;
        // Internal names read InventorAddinServer.Button_{class id}_Save; cutting this prefix
        // leaves Save.
        const std::string prefix = std::string("InventorAddinServer.Button_{") + kClsid + "}_";
        const Value layout = model_->ribbonLayout();
        for (const auto& [ribbon, tabs] : layout.items())
            for (const auto& tab : tabs)
                for (const auto& panel : tab["panels"]) {
                    // Indexing the map makes the entry even when the panel has no buttons, so an
                    // empty panel shows up as an empty list and a ribbon without tabs does not
                    // show up at all.
                    auto& names = out[ribbon + "/" + panel["label"].get<std::string>()];
                    for (const auto& button : panel["buttons"]) names.push_back(button.get<std::string>().substr(prefix.size()));
                }
        return out;
    }
    static Value commands() {
        // The first entry also carries the panels and their order; the others are only a method
        // and a document type. Save stands in two panels, and Unplaced is named by none, so it
        // must not appear anywhere.
        return Value::parse(R"([
          {"Method": "Save", "DocumentType": 4,
           "Panels": {"main": {"Fennix": ["Save", "CheckIn", "Assemble"]}, "tools": {"Tools": ["Options", "Save"]}},
           "PanelsOrder": ["main", "tools"]},
          {"Method": "CheckIn", "DocumentType": 1},
          {"Method": "Assemble", "DocumentType": 0},
          {"Method": "Options", "DocumentType": 3},
          {"Method": "Unplaced", "DocumentType": 7}])");
    }
};

}  // namespace

TEST_F(AddInTest, ButtonsStandOnThePanelsOfTheRibbonsTheirDocumentTypesName) {
    for (const char* command : {"Save", "CheckIn", "Assemble", "Options", "Unplaced"}) defineButton(command);
    InFolder work(path("work"));
    LogLines log;
    inv_->InstallInterface(commands());

    using Names = std::vector<std::string>;
    // Traced by code: 4 (Save) reaches all seven ribbons, 3 (Options) all but ZeroDoc, 1 (CheckIn)
    // Part, Assembly and Drawing, and 0 (Assemble) Assembly alone. The Tools panel lists Options
    // before Save, yet Save comes first because it is first in the command list.
    const std::map<std::string, Names> expected{
        {"ZeroDoc/Fennix", {"Save"}},          {"ZeroDoc/Tools", {"Save"}},
        {"Part/Fennix", {"Save", "CheckIn"}},  {"Part/Tools", {"Save", "Options"}},
        {"Assembly/Fennix", {"Save", "CheckIn", "Assemble"}}, {"Assembly/Tools", {"Save", "Options"}},
        {"Drawing/Fennix", {"Save", "CheckIn"}}, {"Drawing/Tools", {"Save", "Options"}},
        {"Presentation/Fennix", {"Save"}},     {"Presentation/Tools", {"Save", "Options"}},
        {"iFeatures/Fennix", {"Save"}},        {"iFeatures/Tools", {"Save", "Options"}},
        {"UnknownDocument/Fennix", {"Save"}},  {"UnknownDocument/Tools", {"Save", "Options"}}};
    EXPECT_EQ(buttonsByPanel(), expected) << "buttons in the command list's order, on the ribbons of their codes";

    const Value layout = model_->ribbonLayout();
    // A random (version 4) UUID in braces and lower case: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    const std::regex clientId("\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}");
    std::set<std::string> clientIds;
    for (const auto& [ribbon, tabs] : layout.items()) {
        ASSERT_EQ(tabs.size(), 1u) << ribbon;
        const Value& tab = tabs[0];
        EXPECT_EQ(tab["displayName"], "Fennix");
        EXPECT_EQ(tab["internalName"], "InventorAddinServer.RibbonTab_{" + std::string(kClsid) + "}_" + ribbon);
        EXPECT_TRUE(std::regex_match(tab["clientId"].get<std::string>(), clientId)) << tab["clientId"];
        clientIds.insert(tab["clientId"].get<std::string>());
        ASSERT_EQ(tab["panels"].size(), 2u);
        EXPECT_EQ(tab["panels"][0]["internalName"], "InventorAddinServer.RibbonPanel_" + ribbon + "_{" + kClsid + "}_main");
        for (const auto& panel : tab["panels"]) EXPECT_EQ(panel["clientId"], tab["clientId"]) << "a tab and its panels share one";
    }
    EXPECT_EQ(clientIds.size(), 7u) << "each ribbon gets a new client id";
    EXPECT_TRUE(log.contains("Adding Button (Assemble) to panel (main)."));
    EXPECT_EQ(log.count("[_getIconsPath] Trying"), 4) << "the working folder's icons are the fourth candidate";
    // Checked before the read-back, which gets ControlDefinition from a control itself.
    EXPECT_EQ(model_->monitor()->calls("CommandControl.ControlDefinition"), 0);

    // Read back through Inventor's own objects, as a user's macro would.
    const CadObject ribbons = model_->application()->get("UserInterfaceManager").toDispatch()->get("Ribbons").toDispatch();
    // Ribbons are found by name, tabs, panels and controls by position counted from 1; the third
    // control on the first Assembly panel is therefore Assemble, after Save and CheckIn.
    const CadObject assembly = ribbons->call("Item", {Variant("Assembly")}).toDispatch();
    const CadObject tab = assembly->get("RibbonTabs").toDispatch()->call("Item", {Variant(1)}).toDispatch();
    const CadObject panel = tab->get("RibbonPanels").toDispatch()->call("Item", {Variant(1)}).toDispatch();
    const CadObject controls = panel->get("CommandControls").toDispatch();
    EXPECT_EQ(controls->get("Count").toInt(), 3);
    const CadObject third = controls->call("Item", {Variant(3)}).toDispatch();
    EXPECT_EQ(third->get("ControlDefinition").toDispatch()->get("DisplayName").toString(), "Assemble");
    EXPECT_TRUE(third->get("UseLargeIcon").toBool());
    EXPECT_TRUE(third->get("ShowText").toBool());
}

TEST_F(AddInTest, ADocumentTypeIsComparedByItsNumber) {
    // Codes that reach us as real numbers, or as a text, in the caller's list.
    for (const char* command : {"Real0", "Real3", "Half", "Text0"}) defineButton(command);
    InFolder work(path("work"));
    // 0.0 counts as 0 and 3.0 as 3, while 2.5 is not rounded and the text 0 is not read as a
    // number: Half and Text0 are listed in the panel but match no ribbon.
    inv_->InstallInterface(Value::parse(R"([
      {"Method": "Real0", "DocumentType": 0.0,
       "Panels": {"main": {"Fennix": ["Real0", "Real3", "Half", "Text0"]}}, "PanelsOrder": ["main"]},
      {"Method": "Real3", "DocumentType": 3.0},
      {"Method": "Half", "DocumentType": 2.5},
      {"Method": "Text0", "DocumentType": "0"}])"));
    using Names = std::vector<std::string>;
    // ZeroDoc takes neither 0 nor 3, so its panel is made and stays empty.
    const std::map<std::string, Names> expected{
        {"ZeroDoc/Fennix", {}},           {"Part/Fennix", {"Real3"}},         {"Assembly/Fennix", {"Real0", "Real3"}},
        {"Drawing/Fennix", {"Real3"}},    {"Presentation/Fennix", {"Real3"}}, {"iFeatures/Fennix", {"Real3"}},
        {"UnknownDocument/Fennix", {"Real3"}}};
    EXPECT_EQ(buttonsByPanel(), expected);
}

TEST_F(AddInTest, ClassicInterfaceAnEmptyListAndMissingIconsPlaceNothing) {
    defineButton("Save");
    const Value nothing = Value::parse(R"({"ZeroDoc": [], "Part": [], "Assembly": [], "Drawing": [], "Presentation": [],
                                          "iFeatures": [], "UnknownDocument": []})");
    {
        InFolder bare(path("bare"));
        LogLines log;
        // The monitor's count includes calls made earlier, so only the difference across
        // InstallInterface tells whether it reached for the interface manager.
        const int before = model_->monitor()->calls("Application.UserInterfaceManager");
        inv_->InstallInterface(commands());
        EXPECT_TRUE(log.contains("DEBUG|[InstallInterface] No interface was installed due to missing icons."));
        EXPECT_EQ(log.count("[_getIconsPath] Trying to evaluate this path"), 4);
        EXPECT_EQ(model_->monitor()->calls("Application.UserInterfaceManager"), before) << "Inventor is not touched";
        EXPECT_EQ(inv_->_getIconsPath(), false);
    }
    // Entered once the block above has gone back from bare; icons are found from here on, so what
    // follows passes the icon check.
    InFolder work(path("work"));
    {
        LogLines log;
        inv_->InstallInterface(Value::array());
        EXPECT_TRUE(log.contains("Creating Buttons."));
        EXPECT_TRUE(log.contains("Creating RibbonTabs."));
        EXPECT_EQ(model_->ribbonLayout(), nothing);
    }
    // From here the integration takes the toolbar and menu path in place of the ribbon tabs. The
    // setting stays on the application, so this case comes last.
    model_->application()->get("UserInterfaceManager").toDispatch()->put("InterfaceStyle", Variant(87810));
    LogLines log;
    inv_->InstallInterface(commands());
    EXPECT_TRUE(log.contains("Creating Buttons."));
    EXPECT_TRUE(log.contains("Creating Toolbars."));
    EXPECT_TRUE(log.contains("Creating Menu."));
    EXPECT_FALSE(log.contains("Creating RibbonTabs."));
    EXPECT_EQ(model_->ribbonLayout(), nothing) << "the classic interface places nothing";
}

TEST_F(AddInTest, ADefinitionThatIsNoButtonStopsAtItsButton) {
    defineButton("Save");
    defineButton("CheckIn", /*button=*/false);
    InFolder work(path("work"));
    Value list = commands();
    list.erase(list.begin() + 2, list.end());  // Save and CheckIn only
    // Ribbons are filled one after another: ZeroDoc needs only Save and is finished, Part gets
    // Save and then fails on CheckIn, and Assembly is not reached.
    EXPECT_THROW(inv_->InstallInterface(list), std::exception);
    const Value layout = model_->ribbonLayout();
    ASSERT_EQ(layout["ZeroDoc"].size(), 1u) << "what was added before the failure stays";
    EXPECT_EQ(layout["Part"][0]["panels"][0]["buttons"].size(), 1u) << "Save stands, CheckIn stopped the operation";
    EXPECT_TRUE(layout["Assembly"].empty());
}

TEST_F(AddInTest, TheIntegrationsOwnAddInIsFoundByItsClassIdentifier) {
    // SetUp attached with kClassId, which the simulated installation does not have, so the answer
    // is null rather than an error.
    EXPECT_FALSE(inv_->_getAddIn()) << "not among the installation's add-ins";
    inv_->setEditor(model_->application(), "{0ac6fd96-2f4d-42ce-8be0-8aea580399e4}");
    const CadObject found = inv_->_getAddIn();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->get("DisplayName").toString(), "Translator: PDF");
}

TEST_F(AddInTest, SaveAsConverterExportsACopyThroughTheFifthAddIn) {
    const std::string target = path("export/top.pdf");
    fs::create_directories(path("export"));
    inv_->SaveAsConverter(target);
    std::ifstream in(target);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "%PDF-1.4") << "the fifth add-in of the installation is the PDF translator";
    EXPECT_EQ(activePath(), path("top.iam")) << "a copy: the document keeps its file";

    // Without the add-in: the one sentence, and nothing logged of the add-in's refusal.
    LogLines log;
    // Makes the lookup by Item be refused, which SaveAsConverter has to turn into its own CadError
    // instead of passing the refusal on.
    model_->monitor()->inject("Item", tessarix::com::refusal());
    try {
        inv_->SaveAsConverter(path("export/again.pdf"));
        ADD_FAILURE() << "no translator to export through";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not access PDF translator.");
    }
    EXPECT_EQ(log.count("SaveAsConverter"), 0);
}

TEST_F(InventorTest, SetCurrentNameSavesTheCurrentDocumentUnderItsNewName) {
    // The rename works on the active document, so the washer is opened in front of the assembly
    // first.
    openVisible("parts/washer.ipt");
    const std::string renamed = path("parts/washer-2.ipt");
    LogLines log;
    inv_->SetCurrentName(renamed);
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_TRUE(fs::exists(path("parts/washer.ipt"))) << "the old file stays as it was";
    EXPECT_EQ(inv_->GetRealFileName(), renamed) << "the open document lives at the new path";
    EXPECT_TRUE(log.contains("SetCurrentName: '" + renamed + "' new file has 'saved or proposed to save.'."));

    // A file already there: nothing is saved and the document keeps its name.
    EXPECT_EQ(inv_->_setCurrentName(path("parts/bolt.ipt")), false);
    EXPECT_EQ(inv_->GetRealFileName(), renamed);
    // The private call above answered false, where an accepted name comes back as the text itself;
    // here the same refusal is seen through the log line.
    inv_->SetCurrentName(path("parts/bolt.ipt"));
    EXPECT_TRUE(log.contains("new file has 'not saved'."));
}

namespace {
class NeverSaved : public InventorTest {
protected:
    // InventorTest::SetUp asks for the name through the virtual call, so this is all it takes to
    // start from another file.
    std::string fixtureName() const override { return "unsaved.json"; }
};
}  // namespace

TEST_F(NeverSaved, ANeverSavedDocumentIsNamedWithoutWritingAFile) {
    EXPECT_EQ(inv_->GetRealFileName(), "");
    const std::string name = path("parts/P-100.ipt");
    EXPECT_EQ(inv_->_setCurrentName(name), name);
    EXPECT_FALSE(fs::exists(name)) << "nothing is written to disk";
    EXPECT_EQ(inv_->GetRealFileName(), name);
}

TEST_F(InventorTest, ConstructionAttachesWhenGivenInventorAndTakesItsSettings) {
    {
        LogLines log;
        // Built without an application: the constructor logs that none was given and leaves the
        // settings below at their defaults.
        const InventorIntegration bare;
        for (const char* line : {"[__init__] Inventor Integration Start", "[__init__] Editor com object not set",
                                 "[__init__] Inventor Integration Configured"})
            EXPECT_TRUE(log.contains(line)) << line;
        EXPECT_FALSE(bare._application);
        EXPECT_EQ(bare._CLSID, "");
        EXPECT_TRUE(bare.autoassigndocname);
        EXPECT_EQ(bare.DEFAULT_PDF_PRINTER, "");
        EXPECT_EQ(bare.defaultencoding, "utf-8");
    }
    {
        LogLines log;
        InventorIntegration attached(model_->application(), Value(kClassId));
        EXPECT_EQ(attached._CLSID, kClsid);
        EXPECT_FALSE(log.contains("Editor com object not set"));
        EXPECT_EQ(attached.GetRealFileName(), path("top.iam")) << "attached at once";
    }
    // A class identifier that is no value (none, false, 0, the empty text) keeps the one held.
    for (const Value& none : {Value(), Value(false), Value(0), Value("")}) {
        LogLines log;
        inv_->setEditor(model_->application(), none);
        // SetUp attached inv_ with false, so the identifier held is the empty text and must still
        // be empty after each of the four.
        EXPECT_EQ(inv_->_CLSID, "") << none.dump();
        EXPECT_TRUE(log.contains("[setEditor] No Clsid procided from invocation")) << none.dump();
    }
}
