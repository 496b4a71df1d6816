// SolidWorks' own window and dialogs, a drawing's views pointed at another model, and a new
// file name for the active document.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "solidworks_test_support.h"
#include "tessarix/cad_utils.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using tessarix::com::Variant;

TEST_F(SolidWorksTest, WindowHandleTimeAndCommands) {
    EXPECT_EQ(sw_->Hwnd(), 0x30A42);
    EXPECT_EQ(sw_->call("Hwnd").value(), Value(0x30A42)) << "read as a property by name";
    EXPECT_TRUE(std::regex_match(kestro_cad_solidworks::SolidWorksIntegration::_now(),
                                 std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")));
    sw_->runCommand(2035);
    sw_->call("runCommand", {Value(7), Value("Part")});
    EXPECT_EQ(model_->commands(), Value::parse(R"([[2035, "Fennix"], [7, "Part"]])"));
}

namespace {
// A settings record that names the default configuration.
struct NamingSetting : kestro_cad_solidworks::IntegrationSetting {
    Value naming;
    std::vector<std::pair<std::string, Value>> publicFields() const override {
        auto fields = IntegrationSetting::publicFields();
        fields.emplace_back("ALTERNATE_CONFIGURATION", naming);
        return fields;
    }
};
}  // namespace

// Made with SolidWorks' object and a class identifier, the integration is attached before it takes
// its settings and says what it was given; a record with ALTERNATE_CONFIGURATION names the
// default configuration, whatever its value, and one without leaves the naming as it was.
TEST_F(SolidWorksTest, ConstructionAttachesWhenGivenSolidWorksAndSettingsNameTheDefaultConfiguration) {
    {
        LogLines log;
        const kestro_cad_solidworks::SolidWorksIntegration bare;
        EXPECT_FALSE(bare._application);
        EXPECT_TRUE(log.contains("DEBUG|Editor com object not set"));
        EXPECT_FALSE(bare.defaultConfigurationNaming);
    }
    LogLines log;
    kestro_cad_solidworks::SolidWorksIntegration attached(model_->application(), Value("{12345678-9ABC-DEF0-1234-56789ABCDEF0}"));
    EXPECT_EQ(attached._CLSID, "12345678-9abc-def0-1234-56789abcdef0");
    EXPECT_FALSE(log.contains("Editor com object not set"));
    const std::string described = tessarix::com::describe(model_->application());
    EXPECT_TRUE(log.contains("DEBUG|Integration : solidworks (" + described + ") tmpappl (" + described + ")"));
    EXPECT_EQ(attached.GetRealFileName(), sw_->GetRealFileName()) << "attached at once";
    for (const Value& naming : {Value("Default"), Value(""), Value(false)}) {
        auto record = std::make_shared<NamingSetting>();
        record->naming = naming;
        attached.setSettings(record);
        ASSERT_TRUE(attached.defaultConfigurationNaming) << naming.dump();
        EXPECT_EQ(*attached.defaultConfigurationNaming, naming);
    }
    attached.setSettings(std::make_shared<kestro_cad_solidworks::IntegrationSetting>());
    EXPECT_EQ(*attached.defaultConfigurationNaming, Value(false)) << "a record without it leaves it";
}

// setSettings called by name, as a customer's hook calls self.setSettings({...}), hands SolidWorks'
// own setSettings every field of the record: ALTERNATE_CONFIGURATION names the default
// configuration, empty and false included.
TEST_F(SolidWorksTest, SettingsGivenByNameKeepTheAlternateConfiguration) {
    const auto record = [](const Value& naming) {
        return Value{{"DEFAULT_PDF_PRINTER", ""}, {"AUTOASSIGNDOCNAME", true}, {"ENCODING", "utf-8"},
                     {"PARTEXTENSIONS", Value::array({".SLDPRT"})}, {"ALTERNATE_CONFIGURATION", naming}};
    };
    for (const Value& naming : {Value("Default"), Value(""), Value(false)}) {
        kestro_cad_solidworks::SolidWorksIntegration integration;
        tessarix::cadUtils::MonkeyAttr hook;
        hook.name = "hook_SetUnchangedFile";
        hook.routine = [&](tessarix::TemplateIntegration& self, const tessarix::CallArgs&) {
            self.call("setSettings", {tessarix::Any(record(naming))});
            return tessarix::Any();
        };
        hook.printable = "<function name_the_default>";
        const std::vector<tessarix::cadUtils::MonkeyAttr> attrs{hook};
        tessarix::cadUtils::setupMonkeyAttrs(integration.cls(), integration, &attrs);
        integration.call("SetUnchangedFile");
        ASSERT_TRUE(integration.defaultConfigurationNaming) << naming.dump();
        EXPECT_EQ(*integration.defaultConfigurationNaming, naming);
        EXPECT_EQ(integration.attribute("defaultConfigurationNaming"), naming);
        EXPECT_EQ(integration._setting->PARTEXTENSIONS, std::vector<std::string>{".SLDPRT"}) << "the base's fields taken too";
    }
    // A record without it leaves the naming as it was.
    kestro_cad_solidworks::SolidWorksIntegration integration;
    integration.call("setSettings", {tessarix::Any(record("Default"))});
    Value plain = record("");
    plain.erase("ALTERNATE_CONFIGURATION");
    integration.call("setSettings", {tessarix::Any(plain)});
    EXPECT_EQ(*integration.defaultConfigurationNaming, "Default");
}

// A class identifier that is no UUID is logged with the error's kind and arguments; the attach
// goes on.
TEST_F(SolidWorksTest, AClassIdentifierThatIsNoUuidIsLoggedAsItsError) {
    LogLines log;
    kestro_cad_solidworks::SolidWorksIntegration attached(model_->application(), Value("not-a-uuid"));
    EXPECT_TRUE(log.contains("ERROR|Unable to compute UUID due to error ValueError('badly formed hexadecimal UUID string')"));
    EXPECT_EQ(attached._CLSID, "");
    EXPECT_EQ(attached.GetRealFileName(), sw_->GetRealFileName()) << "attached all the same";
}

// No automation object to attach to, directly or by name: an error before anything is stored;
// the integration keeps the SolidWorks it was attached to.
TEST_F(SolidWorksTest, AttachingToNoObjectFailsAndKeepsTheFormerAttachment) {
    const std::string before = sw_->GetRealFileName();
    EXPECT_THROW(sw_->setEditor(nullptr, false), tessarix::CadError);
    EXPECT_THROW(sw_->call("setEditor", {tessarix::Any(Value("SldWorks.Application"))}), tessarix::CadError);
    ASSERT_TRUE(sw_->_application);
    EXPECT_EQ(sw_->GetRealFileName(), before);
}

TEST_F(SolidWorksTest, TheOpenDialogGetsTheFilterOfTheCurrentFilesKind) {
    const std::string assembly = "SOLIDWORKS Files (*.sldasm;)|Bracket.SLDASM;|Filter name (*.fil)|*.fil|All Files (*.*)|*.*|";
    const std::string part = "SOLIDWORKS Files (*.sldprt;)|b.sldasm;|Filter name (*.fil)|*.fil|All Files (*.*)|*.*|";
    struct Case {
        std::string file, filter, handed;
    };
    const std::vector<Case> cases = {
        {"C:\\work\\x\\Bracket.SLDASM", "", assembly},
        {"/other/place/Bracket.SLDASM", "", assembly},
        {"a/b.sldasm", "Part", part},
        {"a/b.SLDDRW", "Custom (*.x)|*.x|", "Custom (*.x)|*.x|"},
        {"a/b.step", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sw_->openFileByWindow(c.file, c.filter), Value(c.file)) << "SolidWorks' answer unchanged";
        const Value call = model_->commands().back();
        EXPECT_EQ(call, Value::array({"Open", c.file, c.handed, 0, "", ""})) << c.file;
    }
}

TEST_F(SolidWorksTest, ALayoutsViewsArePointedAtAnotherModel) {
    try {
        sw_->setActiveLayoutNewModel(path("parts/pin.SLDPRT"));
        ADD_FAILURE() << "an assembly is no layout";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "Active model is not a layout");
    }
    openVisible("drawings/plate.SLDDRW");
    EXPECT_EQ(sw_->setActiveLayoutNewModel(path("parts/pin.SLDPRT")), Value(true));
    EXPECT_EQ(normalized(sw_->ModelFromLayout()), Value::parse(R"(["<root>/parts/pin.SLDPRT"])"));
    EXPECT_EQ(sw_->setActiveLayoutNewModel(path("parts/none.SLDPRT")), Value(false)) << "SolidWorks' refusal is answered";
}

TEST_F(SolidWorksTest, SetCurrentNameSavesUnderTheNewNameWithTheDocumentsOwnExtension) {
    LogLines log;
    sw_->SetCurrentName(Value(path("renamed/frame.txt")));
    EXPECT_TRUE(std::filesystem::exists(path("renamed/frame.sldasm")));
    EXPECT_FALSE(std::filesystem::exists(path("renamed/frame.txt")));
    EXPECT_TRUE(log.contains("DEBUG|SetCurrentName: '" + path("renamed/frame.txt") + "' new file has 'saved or proposed to save.'."));
    EXPECT_FALSE(model_->application()->call("CommandInProgress").toBool());
    // No name: nothing saved, logged as not saved; an error is logged, never raised.
    sw_->SetCurrentName(Value(""));
    EXPECT_TRUE(log.contains("DEBUG|SetCurrentName: '' new file has 'not saved'."));
    model_->quit();
    EXPECT_NO_THROW(sw_->SetCurrentName(Value(path("renamed/again.SLDASM"))));
    EXPECT_GE(log.count("ERROR|"), 1) << "the failure is logged";
}

TEST_F(SolidWorksTest, ExecSaveAsMovesTheActiveDocumentButNeverOverAnotherFile) {
    LogLines log;
    // Backslashes read as "/": the assembly now lives under the new name.
    EXPECT_EQ(sw_->call("_execSaveAs", {tessarix::Any(Value(root_ + "\\moved\\frame.SLDASM"))}).value(), true);
    EXPECT_EQ(activePath(), path("moved/frame.SLDASM"));
    EXPECT_EQ(saved("moved/frame.SLDASM")["propertySets"]["Custom"]["PartNumber"], "0042");
    // Its own name again is a save, not an overwrite.
    EXPECT_EQ(sw_->_execSaveAs(path("moved/frame.SLDASM")), true);
    // Another file already there: refused, the file untouched and the document where it was.
    const Value other = saved("sub/sub.SLDASM");
    try {
        sw_->_execSaveAs(path("sub/sub.SLDASM"));
        ADD_FAILURE() << "saving over another file must be refused";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The file '" + path("sub/sub.SLDASM") + "' already exists: SolidWorks would save over it. Choose another name.");
    }
    EXPECT_EQ(saved("sub/sub.SLDASM"), other);
    EXPECT_EQ(activePath(), path("moved/frame.SLDASM"));
    // SolidWorks' refusal is answered and logged with its codes.
    EXPECT_EQ(sw_->_execSaveAs(path("top.SLDASM/inside.SLDASM")), false);
    EXPECT_TRUE(log.contains("DEBUG|_execSaveAs: File '" + path("top.SLDASM/inside.SLDASM") + "' has error 1 and warn 0."));
}

TEST_F(SolidWorksTest, ADrawingIsPointedAtANewModelWithItsFilesClosedForTheReplacement) {
    openVisible("drawings/plate.SLDDRW");
    // The drawing given by path: the model it shows is replaced, whatever the old path says.
    sw_->replaceReferenceModel(path("parts/other.SLDPRT"), path("parts/pin.SLDPRT"), path("drawings/plate.SLDDRW"));
    const Value views = saved("drawings/plate.SLDDRW")["data"]["views"][0]["views"];
    EXPECT_EQ(normalized(views[0]["model"]), "<root>/parts/pin.SLDPRT");
    EXPECT_EQ(normalized(views[1]["model"]), "<root>/parts/pin.SLDPRT");
    EXPECT_EQ(activePath(), path("drawings/plate.SLDDRW")) << "the root is open and active again";
    EXPECT_FALSE(model_->openedByUser(path("parts/pin.SLDPRT"))) << "the models are not opened in windows of their own";
}

TEST_F(SolidWorksTest, AReferenceReplacementStopsBeforeLosingChangesAndReportsARefusal) {
    // Changes not saved in the root: nothing is closed, nothing replaced.
    openDocument("top.SLDASM")->call("SetSaveFlag");
    EXPECT_THROW(sw_->replaceReferenceModel(path("parts/plate.SLDPRT"), path("parts/pin.SLDPRT")), tessarix::CadError);
    EXPECT_TRUE(openDocument("top.SLDASM"));
    EXPECT_EQ(saved("top.SLDASM")["occurrences"][3]["document"], path("parts/plate.SLDPRT"));
}

TEST_F(SolidWorksTest, ARefusedReferenceReplacementIsAFailure) {
    try {
        sw_->replaceReferenceModel(path("parts/none.SLDPRT"), path("parts/pin.SLDPRT"));
        ADD_FAILURE() << "nothing to replace must fail";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to perform replace on " + path("top.SLDASM") + " from " + path("parts/none.SLDPRT") + " to " +
                                             path("parts/pin.SLDPRT"));
    }
}

namespace {
// A handle of its own on an object, as Windows wraps each object an answer carries anew.
class FreshHandle : public tessarix::com::Dispatch {
public:
    explicit FreshHandle(tessarix::com::DispatchPtr inner) : inner_(std::move(inner)) {}
    tessarix::com::DispId idOfName(std::string_view name) override { return inner_->idOfName(name); }
    Variant invoke(tessarix::com::DispId id, tessarix::com::InvokeFlags flags, const std::vector<Variant>& args) override {
        return inner_->invoke(id, flags, args);
    }
    std::unique_ptr<tessarix::com::Enumerator> newEnum() override { return inner_->newEnum(); }
    std::string typeName() const override { return inner_->typeName(); }
    const void* identity() const override { return inner_->identity(); }

private:
    tessarix::com::DispatchPtr inner_;
};
}  // namespace

TEST_F(SolidWorksTest, TheRootComponentsOfADrawingsViewsAreListedOnce) {
    openVisible("drawings/plate.SLDDRW");
    const auto roots = sw_->_getComponentObjFromViews();
    EXPECT_EQ(roots.size(), 3u) << "two views of the plate share one root component";
    EXPECT_EQ(sw_->_getComponentObjFromViews(openDocument("drawings/plate.SLDDRW")), roots);
    EXPECT_TRUE(sw_->_getComponentObjFromViews(openDocument("top.SLDASM")).empty());
    // Each view answering its root through a handle of its own: the same objects, still once each.
    for (const auto& view : sw_->_getViewFromModelModel(openDocument("drawings/plate.SLDDRW"))) {
        auto sim = std::dynamic_pointer_cast<tessarix::com::SimObject>(view);
        ASSERT_TRUE(sim);
        const tessarix::com::DispatchPtr root = view->object("RootDrawingComponent");
        sim->property("RootDrawingComponent", [root](const tessarix::com::Args&) { return Variant(std::make_shared<FreshHandle>(root)); });
    }
    const auto wrapped = sw_->_getComponentObjFromViews(openDocument("drawings/plate.SLDDRW"));
    ASSERT_EQ(wrapped.size(), 3u) << "two views of the plate share one root component";
    for (std::size_t i = 0; i < roots.size(); ++i) EXPECT_TRUE(tessarix::com::sameObject(wrapped[i], roots[i])) << i;
}

// A hidden open switches windows on again for the three kinds however it ends: after an open
// SolidWorks refused (the inconsistent-state error), after a refused switch itself, and when
// switching one kind on again is refused.
TEST_F(SolidWorksTest, AHiddenOpenLeavesWindowsOnHoweverItEnds) {
    const std::string file = path("drawings/plate.SLDDRW");
    struct Case {
        const char* member;
        int skip;  // calls that pass before the refusal
        std::string error;
    };
    const std::vector<Case> cases = {
        {"OpenDoc6", 0,
         "Probably requested file \n('" + file + "')\n is in an inconsistent state.\n Please, close all documents and open new one from DB."},
        {"DocumentVisible", 1, ""},
        {"DocumentVisible", 2, ""},
    };
    for (const auto& c : cases) {
        model_->monitor()->clearFaults();
        model_->monitor()->inject(c.member, tessarix::com::Fault{tessarix::com::E_FAIL, {}, c.skip, 1, {}});
        std::string error = "no error";
        try {
            sw_->_openHidden(file);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error) << c.member;
        } else {
            EXPECT_NE(error, "no error") << c.member << " refused after " << c.skip;
        }
        for (int type : {1, 2, 3}) EXPECT_TRUE(model_->documentVisible(type)) << c.member << " " << c.skip << ": kind " << type;
        EXPECT_FALSE(openDocument("drawings/plate.SLDDRW")) << c.member;
    }
    // SolidWorks refuses to switch windows on again for parts after the open: the refusal
    // reaches the caller, and assemblies and drawings get their windows back all the same.
    model_->monitor()->clearFaults();
    model_->monitor()->inject("DocumentVisible", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 3, 1, {}});
    EXPECT_THROW(sw_->_openHidden(file), std::exception);
    EXPECT_FALSE(model_->documentVisible(1));
    EXPECT_TRUE(model_->documentVisible(2));
    EXPECT_TRUE(model_->documentVisible(3));
    model_->monitor()->clearFaults();
}

// A copy is saved through SaveAs3 with the null variant in its two export arguments, as SolidWorks
// takes arguments it is not given.
TEST_F(SolidWorksTest, ACopyIsSavedWithTheNullVariantForItsExportArguments) {
    const CadObject doc = openDocument("top.SLDASM");
    auto extension = std::dynamic_pointer_cast<tessarix::com::SimObject>(doc->object("Extension"));
    ASSERT_TRUE(extension);
    std::vector<tessarix::com::VarType> given;
    extension->method("SaveAs3", [&given](const tessarix::com::Args& a) {
        for (std::size_t i = 3; i < 5; ++i) given.push_back(a.raw(i).vt());
        return Variant(false);
    }, 7, 7);
    EXPECT_EQ(sw_->SaveAS(path("copies/top-copy.SLDASM"), true), false) << "SolidWorks' answer";
    EXPECT_EQ(given, (std::vector<tessarix::com::VarType>{tessarix::com::VT_NULL, tessarix::com::VT_NULL}));
}
