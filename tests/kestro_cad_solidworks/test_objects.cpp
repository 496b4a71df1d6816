// The integration object: a customer's hook for one object only, the method timing per thread,
// configurations asked without writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "solidworks_test_support.h"
#include "tessarix/cad_utils.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using tessarix::com::Variant;

TEST_F(SolidWorksTest, CustomerHookReplacesAMethodForItsOwnObjectOnly) {
    kestro_cad_solidworks::SolidWorksIntegration hooked;
    kestro_cad_solidworks::SolidWorksIntegration plain;
    tessarix::cadUtils::MonkeyAttr hook;
    hook.name = "hook_GetRibbonStatus";
    hook.routine = [](tessarix::TemplateIntegration&, const tessarix::CallArgs&) { return tessarix::Any(Value("hooked")); };
    hook.printable = "<function my_ribbon>";
    const std::vector<tessarix::cadUtils::MonkeyAttr> attrs{hook};
    tessarix::cadUtils::setupMonkeyAttrs(hooked.cls(), hooked, &attrs);
    EXPECT_EQ(hooked.call("GetRibbonStatus", {Value("x")}).value(), "hooked");
    EXPECT_EQ(plain.call("GetRibbonStatus", {Value("x")}).value(), Value::array());
    kestro_cad_solidworks::SolidWorksIntegration later;
    EXPECT_EQ(later.call("GetRibbonStatus", {Value("x")}).value(), Value::array()) << "a later object is not hooked either";
}

TEST_F(SolidWorksTest, MethodTimingIsPerThreadAndKeepsEverySampleUntilTheReport) {
    kestro_cad_solidworks::timing::_perf_report();
    sw_->getConfigurationNames();
    std::size_t otherThread = 99;
    std::thread worker([&] {
        { SW_TIMED("onlyHere"); }
        otherThread = kestro_cad_solidworks::timing::snapshot().size();
    });
    worker.join();
    EXPECT_EQ(otherThread, 1u) << "the worker sees its own call only";
    const auto mine = kestro_cad_solidworks::timing::snapshot();
    ASSERT_FALSE(mine.empty());
    for (const auto& [name, record] : mine) EXPECT_NE(name, "onlyHere");
    // Many more calls than a page of samples: each call's sample stays until the report.
    for (int i = 0; i < 5000; ++i) { SW_TIMED("many"); }
    bool seen = false;
    for (const auto& [name, record] : kestro_cad_solidworks::timing::snapshot()) {
        if (name != "many") continue;
        seen = true;
        EXPECT_EQ(record.calls, 5000);
        EXPECT_EQ(record.samples.size(), 5000u);
    }
    EXPECT_TRUE(seen);
    kestro_cad_solidworks::timing::_perf_report();
    EXPECT_TRUE(kestro_cad_solidworks::timing::snapshot().empty());
}

// Every method the integration defines is timed, the small questions too; a property is not,
// only the methods it calls.
TEST_F(SolidWorksTest, EveryMethodIsTimedAndNoProperty) {
    namespace timing = kestro_cad_solidworks::timing;
    openDocument("top.SLDASM");
    timing::_perf_report();
    struct Case {
        const char* what;
        std::function<void()> call;
        std::vector<std::string> timed;
        std::vector<std::string> untimed;
    };
    const std::vector<Case> cases = {
        {"IsModel", [&] { sw_->IsModel(); }, {"_isModel"}, {"IsModel", "_activeDocument"}},
        {"IsLayout", [&] { sw_->IsLayout(); }, {"_isLayout", "_getViewFromModelModel", "_isDrawing"}, {"IsLayout"}},
        {"_getFileNameByDoc", [&] { sw_->_getFileNameByDoc(sw_->_activeDocument()); }, {"_getFileNameByDoc"}, {"_activeDocument"}},
        {"_getDocType", [&] { sw_->_getDocType(sw_->_activeDocument()); }, {"_getDocType"}, {}},
        {"DerivedFromModel", [&] { sw_->call("DerivedFromModel"); }, {"_getDerivedModel"}, {"DerivedFromModel"}},
        {"IsDefaultConfiguration", [&] { sw_->call("IsDefaultConfiguration"); }, {"_activeConfiguration"},
         {"IsDefaultConfiguration"}},
        {"_getModelConfFromViews", [&] { openVisible("drawings/plate.SLDDRW"); sw_->call("_getModelConfFromViews"); },
         {"_getViewFromModelModel"}, {"_getModelConfFromViews", "_getViewFromCurrentModel"}},
        {"active3dFromLayout", [&] { sw_->call("active3dFromLayout"); }, {"GetProperties2"},
         {"active3dFromLayout", "_getModelConfFromViews"}},
    };
    for (const auto& c : cases) {
        c.call();
        std::vector<std::string> names;
        for (const auto& [name, record] : timing::snapshot()) names.push_back(name);
        for (const auto& name : c.timed) EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << c.what << ": " << name;
        for (const auto& name : c.untimed) EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << c.what << ": " << name;
        timing::_perf_report();
    }
}

// A wrapped method answers as the method does, its error goes on, and each call is counted once
// under the wrapper's name, the time of a wrapped method it calls counted as its callee's.
TEST(MethodTiming, AWrappedMethodIsTimedAndAnswersAsTheMethod) {
    namespace timing = kestro_cad_solidworks::timing;
    timing::_perf_report();
    const auto inner = timing::wrap("inner", [](int x) { return x * 2; });
    const auto outer = timing::wrap("outer", [&](int x) { return inner(x) + 1; });
    const auto failing = timing::wrap("failing", []() -> int { throw std::runtime_error("refused"); });
    EXPECT_EQ(outer(20), 41);
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_EQ(timing::openCalls(), 0u) << "an error leaves no open call behind";
    const auto table = timing::snapshot();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].first, "inner");
    EXPECT_EQ(table[1].first, "outer");
    EXPECT_EQ(table[2].first, "failing");
    for (const auto& [name, record] : table) EXPECT_EQ(record.calls, 1) << name;
    EXPECT_GE(table[1].second.inclusive, table[0].second.inclusive) << "the callee's time is inside the caller's";
    EXPECT_NEAR(table[1].second.self_time, table[1].second.inclusive - table[0].second.inclusive, 1e-9);
    timing::_perf_report();
}

// Without a saved default, the configuration active at the first question is saved as the
// default and is the default; another one is not, the saved name compared in any letter case.
TEST_F(SolidWorksTest, ConfigurationsAndTheDefaultSavedAtTheFirstQuestion) {
    EXPECT_EQ(sw_->getConfigurationNames(), Value::array({"Default", "Long"}));
    EXPECT_EQ(sw_->getActiveConfiguration(), "Default");
    EXPECT_EQ(sw_->getOldestConfiguration(true), Value::array({2, "Default"}));
    EXPECT_EQ(sw_->activateConfiguration("Long"), true);
    EXPECT_EQ(sw_->getActiveConfiguration(), "Long");
    EXPECT_EQ(sw_->_getSavedConfigurationName(), "");
    EXPECT_TRUE(sw_->IsDefaultConfiguration()) << "Long, active at the first question, not the oldest";
    EXPECT_EQ(sw_->_getSavedConfigurationName(), "long");
    EXPECT_TRUE(sw_->IsDefaultConfiguration());
    EXPECT_EQ(sw_->GetCurrentConfiguration(), "long");
    EXPECT_EQ(sw_->activateConfiguration("Default"), true);
    EXPECT_FALSE(sw_->IsDefaultConfiguration()) << "Long is the saved default";
    EXPECT_EQ(sw_->activateConfiguration("Nope"), false);
}

TEST_F(SolidWorksTest, TheOldestConfigurationAndTheSavedDefaultNameAreReadAsSolidWorksHoldsThem) {
    const CadObject top = openDocument("top.SLDASM");
    // Two configurations with one id: the one SolidWorks lists later is the oldest.
    for (const char* name : {"Default", "Long"}) {
        const auto configuration =
            std::dynamic_pointer_cast<tessarix::com::SimObject>(top->call("GetConfigurationByName", {Variant(name)}).toDispatch());
        ASSERT_TRUE(configuration);
        configuration->property("GetID", [](const tessarix::com::Args&) { return Variant(7); });
    }
    EXPECT_EQ(sw_->getOldestConfiguration(true), Value::array({7, "Long"}));
    // A configuration SolidWorks lists but will not hand out has no id to compare: an error,
    // not a configuration passed over.
    const auto topDoc = std::dynamic_pointer_cast<tessarix::com::SimObject>(top);
    ASSERT_TRUE(topDoc);
    const CadObject kept = top->call("GetConfigurationByName", {Variant("Default")}).toDispatch();
    topDoc->method("GetConfigurationByName", [kept](const tessarix::com::Args& a) {
        return a[0].toString() == "Default" ? Variant(kept) : Variant::nothing();
    }, 1, 1);
    try {
        sw_->getOldestConfiguration();
        ADD_FAILURE() << "a listed configuration without its object must fail";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()), "'NoneType' object has no attribute 'GetID'");
    }
    // A drawing has no configuration: no id, no name.
    openVisible("drawings/plate.SLDDRW");
    EXPECT_EQ(sw_->getOldestConfiguration(true), Value::array({false, ""}));
    EXPECT_EQ(sw_->getOldestConfiguration(), "");

    // The saved default name is looked for among the file tab's names before it is read.
    openVisible("top.SLDASM");
    model_->monitor()->resetCalls();
    EXPECT_EQ(sw_->_getSavedConfigurationName(), "");
    EXPECT_EQ(model_->monitor()->calls("GetCustomInfoNames2"), 1);
    EXPECT_EQ(model_->monitor()->calls("GetCustomInfoValue"), 0);
    sw_->_setSavedConfigurationName("Long");
    EXPECT_EQ(sw_->_getSavedConfigurationName(), "long");
    EXPECT_FALSE(sw_->IsDefaultConfiguration()) << "Default is active, Long is saved as the default";
    // A drawing has no configuration: its empty name is the default, whatever name is saved.
    openVisible("drawings/plate.SLDDRW");
    sw_->_setSavedConfigurationName("Sheet");
    EXPECT_TRUE(sw_->IsDefaultConfiguration());
}

TEST_F(SolidWorksTest, ARebuildOrAConfigurationSolidWorksFailsOnIsAnErrorTheCallerSees) {
    LogLines log;
    sw_->rebuild();
    EXPECT_TRUE(log.contains("INFO|rebuild success"));
    model_->monitor()->inject("ForceRebuild3", tessarix::com::busy(-1));
    EXPECT_THROW(sw_->rebuild(), std::exception);
    EXPECT_THROW(sw_->call("rebuild", {}), std::exception) << "by name too";
    model_->monitor()->inject("ForceRebuild3", tessarix::com::busy(-1));
    EXPECT_THROW(sw_->activateConfiguration("Long"), std::exception) << "shown, but the rebuild failed";
    model_->monitor()->clearFaults();
    // A model SolidWorks gives no active configuration: its name cannot be read.
    const auto manager =
        std::dynamic_pointer_cast<tessarix::com::SimObject>(openDocument("top.SLDASM")->call("ConfigurationManager").toDispatch());
    ASSERT_TRUE(manager);
    manager->property("ActiveConfiguration", [](const tessarix::com::Args&) { return Variant::nothing(); });
    EXPECT_EQ(sw_->getActiveConfiguration(), "") << "the CAD layer's question has an answer";
    EXPECT_THROW(sw_->_activeConfiguration(), tessarix::CadError);
}

TEST_F(SolidWorksTest, AddInMenusAndToolbarsOfferEachCommandWhereItBelongs) {
    namespace fs = std::filesystem;
    const std::string module = path("addin/kestro_cad_solidworks/tessarix");
    fs::create_directories(module);
    const std::string before = kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder();
    kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder() = module;
    const Value commands = Value::parse(R"([
        {"Method": "save", "Name": "Save", "ToolTip": "Save in DB", "DocumentType": 1, "DocumentRequired": 1},
        {"Method": "bom", "Name": "Bom", "ToolTip": "Assembly BOM", "DocumentType": 0, "DocumentRequired": 0},
        {"Method": "login", "Name": "Login", "ToolTip": "Log in", "DocumentType": 1, "DocumentRequired": 0}])");
    // No icons folder: nothing asked of SolidWorks.
    model_->monitor()->resetCalls();
    sw_->InstallInterface(commands);
    EXPECT_EQ(model_->monitor()->calls("AddMenu"), 0);
    fs::create_directories(path("addin/kestro_cad_solidworks/Icons Trans"));
    // Outside an add-in there is no cookie: the first item of the first menu fails.
    EXPECT_THROW(sw_->InstallInterface(commands), tessarix::AttributeError);
    EXPECT_EQ(model_->monitor()->calls("AddMenu"), 1);
    EXPECT_EQ(model_->monitor()->calls("AddMenuItem4"), 0);
    model_->monitor()->resetCalls();
    sw_->_cookie = 7;
    LogLines lines;
    sw_->InstallInterface(commands);
    // The ids SolidWorks gave the toolbars so far, in the map's text form after each one.
    const std::regex ids(R"(DEBUG\|Toolbar Id \{1: -?\d+, 2: -?\d+, 4: -?\d+, 8: -?\d+, 16: -?\d+\})");
    EXPECT_EQ(lines.count("DEBUG|Toolbar Id {1: "), 5);
    const std::vector<std::string> all = lines.lines();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string& l) { return std::regex_match(l, ids); }));
    const auto log = model_->monitor()->callLog();
    EXPECT_EQ(model_->monitor()->calls("AddMenu"), 5);
    // Menu items: Save on types 1-4, Bom on the assembly menu only, Login on all five.
    EXPECT_EQ(model_->monitor()->calls("AddMenuItem4"), 4 + 1 + 5);
    EXPECT_EQ(model_->monitor()->calls("AddToolbar4"), 5);
    EXPECT_EQ(model_->monitor()->calls("AddToolbarCommand2"), 4 + 1 + 5);
    for (int type : {1, 2, 4, 8, 16})
        EXPECT_TRUE(fs::exists(path("addin/kestro_cad_solidworks/Icons Trans/JOINED_BITMAP_16_" + std::to_string(type) + ".BMP")));
    kestro_cad_solidworks::SolidWorksIntegration::iconsModuleFolder() = before;
}
