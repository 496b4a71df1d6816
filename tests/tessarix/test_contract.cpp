// The integration contract and the registry of integrations.
#include <gtest/gtest.h>

#include "kestrova/filesystem/traced_error.h"

#include "tessarix/cad_utils.h"
#include "tessarix/contract.h"
#include "test_support.h"

using namespace tessarix;
using namespace tessarix::testing;
using common::Value;

namespace {

// The result meets the contract as long as the class is complete and dispatch is wanted; tests
// then spoil single fields. The class is only borrowed: its raw pointer goes into each layer and
// from there into the registry, so it must outlive both uses.
CadPackage packageFor(const std::string& cad, IntegrationClass* integration, bool withDispatch = true) {
    CadPackage p;
    p.moduleName = std::string(contract::PACKAGE_PREFIX) + cad;
    p.NAME = Value(cad);
    p.REQUIRES = std::vector<Value>{};
    p.version = "2026.1.0";
    // The layer is built anew on each call, and values are captured by copy because the lambda
    // runs after this function has returned.
    p.loadLayer = [integration, withDispatch] {
        CadLayer layer;
        layer.Integration = integration;
        // Without this assignment dispatch stays empty, which the contract reports as "no
        // tessarix.dispatch".
        if (withDispatch) layer.dispatch = [] { return CadObject(); };
        return layer;
    };
    return p;
}

CadLayer layerOf(const CadPackage& p) { return p.loadLayer(); }

// The registry and the search path belong to the process, so each test starts by emptying them.
// They are emptied again afterwards because entries point to classes owned by the test body, which
// are gone once it ends.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        cadUtils::clearRegistry();
        cadUtils::packageSearchPath().clear();
    }
    void TearDown() override {
        cadUtils::clearRegistry();
        cadUtils::packageSearchPath().clear();
    }
};

}  // namespace

TEST(Contract, ReasonsOfAPackageInTheirOrder) {
    auto complete = makeCompleteClass("Complete");
    // A class without a parent does not descend from TemplateIntegration and gives the same reason
    // as having no class at all.
    auto foreign = std::make_unique<IntegrationClass>("Foreign", nullptr, nullptr);
    struct Case {
        const char* label;
        std::optional<Value> name;
        std::optional<std::vector<Value>> requires_;
        IntegrationClass* integration;
        bool dispatch;
        std::vector<std::string> reasons;
    };
    // Reasons come in a fixed order: NAME, REQUIRES, Integration, dispatch. One failing check does
    // not hide the later ones, as the last case shows. An empty REQUIRES passes, but an absent one
    // or one with a single entry that is no text does not.
    const std::vector<Case> cases = {
        {"passes", Value("solidworks"), std::vector<Value>{}, complete.get(), true, {}},
        {"REQUIRES with texts passes", Value("solidworks"), std::vector<Value>{"pythoncom", "win32com"},
         complete.get(), true, {}},
        {"NAME compared exactly", Value("SolidWorks"), std::vector<Value>{}, complete.get(), true,
         {"NAME is 'SolidWorks', not 'solidworks'"}},
        {"no NAME", std::nullopt, std::vector<Value>{}, complete.get(), true, {"NAME is None, not 'solidworks'"}},
        {"no REQUIRES", Value("solidworks"), std::nullopt, complete.get(), true,
         {"no REQUIRES tuple of module names"}},
        {"REQUIRES holding a number", Value("solidworks"), std::vector<Value>{"os", 3}, complete.get(), true,
         {"no REQUIRES tuple of module names"}},
        {"no Integration", Value("solidworks"), std::vector<Value>{}, nullptr, true,
         {"tessarix.Integration is not a TemplateIntegration subclass"}},
        {"foreign class", Value("solidworks"), std::vector<Value>{}, foreign.get(), true,
         {"tessarix.Integration is not a TemplateIntegration subclass"}},
        {"no dispatch", Value("solidworks"), std::vector<Value>{}, complete.get(), false, {"no tessarix.dispatch"}},
        {"everything wrong", Value(3), std::nullopt, nullptr, false,
         {"NAME is 3, not 'solidworks'", "no REQUIRES tuple of module names",
          "tessarix.Integration is not a TemplateIntegration subclass", "no tessarix.dispatch"}},
    };
    for (const auto& c : cases) {
        // The package starts out valid and then has NAME and REQUIRES replaced, so an absent value
        // can be tested too. The loaded layer is passed separately, as the check does not get it
        // from the package here.
        CadPackage p = packageFor("solidworks", c.integration, c.dispatch);
        p.NAME = c.name;
        p.REQUIRES = c.requires_;
        EXPECT_EQ(contract::missing("solidworks", p, layerOf(p)), c.reasons) << c.label;
    }
}

TEST(Contract, TemplateIntegrationItselfLacksEveryRequiredOperationInOrder) {
    // The template passes the subclass check, so the reasons that remain are exactly one per
    // required operation: what the template defines itself does not count as implemented.
    CadPackage p = packageFor("inventor", &TemplateIntegration::templateClass());
    const auto reasons = contract::missing("inventor", p, layerOf(p));
    const auto required = contract::required_methods();
    ASSERT_EQ(reasons.size(), required.size());
    for (size_t i = 0; i < required.size(); ++i) EXPECT_EQ(reasons[i], "Integration lacks " + required[i]);
    // The list begins with the 23 fixed names, but other code in the process may have added more
    // through require. That is why the size has only a lower limit and just the first 23 are
    // compared.
    ASSERT_GE(required.size(), 23u);
    EXPECT_EQ(std::vector<std::string>(required.begin(), required.begin() + 23), contract::REQUIRED_METHODS);
    EXPECT_EQ(contract::REQUIRED_METHODS.front(), "Open");
    EXPECT_EQ(contract::REQUIRED_METHODS.back(), "DerivedFromModel");
}

TEST(Contract, OwnOperationsCountBelowTheTemplateOnly) {
    auto parent = makeCompleteClass("Parent");
    // The child defines nothing itself, so whatever it is found to have comes from the classes
    // above it.
    auto child = makeClass("Child", parent.get());
    // Inherited from a class between it and TemplateIntegration.
    EXPECT_TRUE(contract::_own(*child, "Open"));
    // Defined only by TemplateIntegration: not the integration's own.
    EXPECT_FALSE(contract::_own(*child, "getAllExtentions"));
    EXPECT_FALSE(contract::_own(*child, "nothing"));
    // A property counts; a plain value does not.
    auto plainIs2D = makeCompleteClass("PlainIs2D");
    // The plain value takes the place of the complete class's Is2D under the same name, which
    // leaves exactly one operation missing for the check below.
    plainIs2D->plain("Is2D", Any(Value(false)));
    EXPECT_FALSE(contract::_own(*plainIs2D, "Is2D"));
    EXPECT_TRUE(contract::_own(*plainIs2D, "IsLayout"));
    CadPackage p = packageFor("solidedge", plainIs2D.get());
    EXPECT_EQ(contract::missing("solidedge", p, layerOf(p)), std::vector<std::string>{"Integration lacks Is2D"});
    // A child's plain value hides the parent's operation.
    child->plain("Save", Any(Value(1)));
    EXPECT_FALSE(contract::_own(*child, "Save"));
}

TEST(Contract, RequireAddsEachNewNameOnce) {
    // The names asked for stay for the process: checked in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations that fail in the child would not be counted here, so the outcome travels as the
    // exit code. "Open" is already required and "rebuild" is given twice, so only one name is
    // added: 23 + 1 = 24, with the new one at index 23.
    EXPECT_EXIT(
        {
            contract::require({"Open", "rebuild", "rebuild"});
            const auto required = contract::required_methods();
            const auto& extra = contract::_EXTRA_METHODS();
            const bool ok = std::count(required.begin(), required.end(), "rebuild") == 1 &&
                            std::count(required.begin(), required.end(), "Open") == 1 && required.size() == 24 &&
                            required[23] == "rebuild" && std::count(extra.begin(), extra.end(), "rebuild") == 1;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Contract, ImportedModulesListsOtherPackagesOnly) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    // Only the first part of a quoted path counts. The include of the package's own name and the
    // one in angle brackets are left out of the result.
    writeFile(dir.file("a.cpp"), "#include \"common/value.h\"\n#include \"kestro_cad_x/y.h\"\n#include <vector>\n");
    // Blanks around the # must not hide an include, and subfolders are searched as well. "common"
    // is found in both files but listed once.
    writeFile(dir.file("sub/b.h"), "  #  include \"tessarix/utils.h\"\n#include \"common/logging.h\"\n");
    EXPECT_EQ(contract::imported_modules(dir.path(), "kestro_cad_x"),
              (std::vector<std::string>{"common", "tessarix"}));
}

TEST_F(Registry, LoadOfNothingMarksTheSearchDone) {
    // An empty load still counts as a finished search, so having no CAD is a result and not a
    // reason to search again.
    EXPECT_TRUE(cadUtils::load({}).empty());
    EXPECT_TRUE(cadUtils::discovered());
    EXPECT_TRUE(cadUtils::SUPPORTED_CAD().empty());
}

TEST_F(Registry, LoadRegistersNothingWhenOnePackageFails) {
    auto good = makeCompleteClass("Good");
    auto incomplete = makeClass("Incomplete");
    // Open is the only operation defined, so the list of missing ones has to begin with Import.
    incomplete->routine("Open", {"fileName"}, [](TemplateIntegration&, const CallArgs&) { return Any(); });
    auto handed = std::make_exception_ptr(CadError("DLL load failed"));
    try {
        // The two packages that would pass show that load is all or nothing: they stay out of the
        // registry because solidworks fails.
        cadUtils::load({{"solidworks", packageFor("solidworks", incomplete.get())},
                        {"inventor", packageFor("inventor", good.get())},
                        {"solidedge", packageFor("solidedge", good.get())}},
                       {{"creo", handed}});
        FAIL() << "no CadValidationError";
    } catch (const CadValidationError& e) {
        const std::string message = e.what();
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(message.rfind("CAD packages that do not pass their validation:\n  solidworks: Integration lacks Import, ", 0), 0u)
            << message;
        EXPECT_EQ(message.find("inventor"), std::string::npos);
        // No line break after the first "solidworks" means that all its reasons share one line and
        // no other package follows.
        EXPECT_EQ(message.find('\n', message.find("solidworks")), std::string::npos) << "one line per package";
    }
    EXPECT_TRUE(cadUtils::SUPPORTED_CAD().empty());
    EXPECT_TRUE(cadUtils::CAD_PACKAGES().empty());
    // Import errors handed over by the caller are recorded even though the load itself throws.
    EXPECT_EQ(cadUtils::IMPORT_ERRORS().count("creo"), 1u);
    // Every later discover without force raises the same failure again.
    EXPECT_THROW(cadUtils::discover(), CadValidationError);
}

TEST_F(Registry, FailuresAreListedByNameWithAllTheirReasons) {
    auto good = makeCompleteClass("Good");
    CadPackage inventor = packageFor("inventor", good.get(), false);
    CadPackage solidworks = packageFor("solidworks", nullptr);
    solidworks.NAME = Value("SolidWorks");
    try {
        // solidworks is given first, yet the message lists inventor first. Both reasons of
        // solidworks appear, joined by a comma.
        cadUtils::load({{"solidworks", solidworks}, {"inventor", inventor}});
        FAIL() << "no CadValidationError";
    } catch (const CadValidationError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "CAD packages that do not pass their validation:\n"
                  "  inventor: no tessarix.dispatch\n"
                  "  solidworks: NAME is 'SolidWorks', not 'solidworks', "
                  "tessarix.Integration is not a TemplateIntegration subclass");
    }
}

TEST_F(Registry, LoadRegistersPassingPackagesAndKeepsImportErrorsOfMissingOnes) {
    auto good = makeCompleteClass("Good");
    auto dllError = std::make_exception_ptr(CadError("DLL load failed"));
    LogCapture log;
    CadPackage broken = packageFor("inventor", good.get());
    // A layer that throws while loading is an import error, not a failed validation: it is logged
    // and recorded, and load goes on to register solidworks without throwing.
    broken.loadLayer = []() -> CadLayer { throw CadError("the CAD's type library is missing"); };
    const auto& loaded = cadUtils::load({{"solidworks", packageFor("solidworks", good.get())}, {"inventor", broken}},
                                        {{"solidworks", dllError}, {"solidedge", dllError}});
    EXPECT_EQ(loaded.size(), 1u);
    ASSERT_EQ(cadUtils::SUPPORTED_CAD().count("solidworks"), 1u);
    EXPECT_EQ(cadUtils::SUPPORTED_CAD().at("solidworks").object, good.get());
    EXPECT_TRUE(static_cast<bool>(cadUtils::SUPPORTED_CAD().at("solidworks").dispatch));
    // A CAD that loaded and passed is no import error; one handed over without loading is.
    EXPECT_EQ(cadUtils::IMPORT_ERRORS().count("solidworks"), 0u);
    EXPECT_EQ(cadUtils::IMPORT_ERRORS().count("solidedge"), 1u);
    EXPECT_EQ(cadUtils::IMPORT_ERRORS().count("inventor"), 1u);
    EXPECT_TRUE(log.contains("Unable to set inventor integration CadError(\"the CAD's type library is missing\") "));
}

TEST_F(Registry, DiscoverRegistersThePassingPackagesBeforeItRaises) {
    auto good = makeCompleteClass("Good");
    auto bad = makeClass("Bad");
    auto& path = cadUtils::packageSearchPath();
    // The package is captured by value, so the source keeps its own copy after the local variable
    // is gone or changed.
    auto source = [](CadPackage p) { return cadUtils::PackageSource{p.moduleName, [p] { return p; }}; };
    path.push_back(source(packageFor("solidworks", good.get())));
    // A name without the kestro_cad_ prefix, in the place of an unrelated package on the same
    // search path.
    path.push_back(cadUtils::PackageSource{"numpy", [] { return CadPackage{}; }});
    path.push_back(source(packageFor("inventor", bad.get())));
    path.push_back(source(packageFor("solidedge", good.get())));
    CadPackage noLayer = packageFor("creo", good.get());
    // The missing module is the package's own layer, so the package simply has none: a warning is
    // logged, and neither a registration nor an import error follows.
    noLayer.loadLayer = []() -> CadLayer { throw ModuleNotFoundError("kestro_cad_creo.tessarix"); };
    path.push_back(source(noLayer));
    CadPackage missingDependency = packageFor("catia", good.get());
    // The same error type naming a different module means that the layer exists but something it
    // needs does not. This one is kept as an import error, so the module name decides between the
    // two.
    missingDependency.loadLayer = []() -> CadLayer { throw ModuleNotFoundError("win32com"); };
    path.push_back(source(missingDependency));
    LogCapture log;
    // Unlike load, discover does not hold back the packages that pass. Only inventor makes it
    // throw, and solidworks and solidedge stay usable.
    EXPECT_THROW(cadUtils::discover(), CadValidationError);
    EXPECT_EQ(cadUtils::SUPPORTED_CAD().count("solidworks"), 1u);
    EXPECT_EQ(cadUtils::SUPPORTED_CAD().count("solidedge"), 1u);
    EXPECT_EQ(cadUtils::SUPPORTED_CAD().count("inventor"), 0u);
    EXPECT_EQ(cadUtils::SUPPORTED_CAD().count("creo"), 0u);
    EXPECT_EQ(cadUtils::IMPORT_ERRORS().count("creo"), 0u);
    EXPECT_EQ(cadUtils::IMPORT_ERRORS().count("catia"), 1u);
    EXPECT_TRUE(log.contains("WARNING|discover|kestro_cad_creo has no Tessarix layer (no tessarix): left out"));
    EXPECT_TRUE(log.contains("Unable to set catia integration ModuleNotFoundError(\"No module named 'win32com'\") "));
    // The search ran once: without force the stored failure is raised, with force it searches again.
    path.clear();
    EXPECT_THROW(cadUtils::discover(), CadValidationError);
    EXPECT_NO_THROW(cadUtils::discover(true));
    EXPECT_EQ(cadUtils::SUPPORTED_CAD().count("solidworks"), 1u);
}

TEST_F(Registry, RegisterCadLowerCasesAndReplaces) {
    auto first = makeCompleteClass("First");
    auto second = makeCompleteClass("Second");
    // Registering directly does not apply the contract: an entry without dispatch is accepted.
    // Both spellings lead to the same key, so the second class replaces the first.
    cadUtils::register_cad("SolidWorks", first.get(), nullptr);
    cadUtils::register_cad("solidworks", second.get(), nullptr);
    ASSERT_EQ(cadUtils::SUPPORTED_CAD().size(), 1u);
    EXPECT_EQ(cadUtils::SUPPORTED_CAD().at("solidworks").object, second.get());
}

TEST(MonkeyAttrs, HooksReplaceClassMembersAndOtherNamesSetAttributes) {
    auto cls = makeCompleteClass("Hooked");
    auto first = cls->create();
    auto second = cls->create();
    std::vector<cadUtils::MonkeyAttr> settings;
    cadUtils::MonkeyAttr save;
    // The "hook_" part is removed and the rest, Save, names the class member to replace. Because
    // the class is changed, second answers with the new routine although only first is passed in.
    save.name = "hook_Save";
    save.routine = [](TemplateIntegration&, const CallArgs&) { return Any(Value("saved by the customer")); };
    save.printable = "<function my_save>";
    settings.push_back(save);
    // A name without "hook_" is set on the given object only; second must not have it.
    settings.push_back({"color", Value("red"), nullptr, ""});
    // "hook_" is removed wherever it stands in the name, not just at the start, so "myhook_x"
    // becomes the class member "myx".
    settings.push_back({"myhook_x", Value(7), nullptr, ""});
    settings.push_back({"previewSize", Value("large"), nullptr, ""});  // cannot be set: warned, skipped
    // It comes after the setting that fails on purpose, so its effect shows that one bad setting
    // does not end the loop. previewSize keeps its 400 by 400.
    settings.push_back({"HQPreview", Value(true), nullptr, ""});
    LogCapture log;
    cadUtils::setupMonkeyAttrs(*cls, *first, &settings);
    EXPECT_EQ(second->call("Save").value(), "saved by the customer");
    EXPECT_EQ(first->attribute("color"), Value("red"));
    EXPECT_FALSE(second->attribute("color").has_value());
    ASSERT_NE(cls->own("myx"), nullptr);
    EXPECT_EQ(first->call("myx").value(), 7);
    EXPECT_TRUE(first->HQPreview);
    EXPECT_EQ(first->previewSize, std::make_pair(400, 400));
    EXPECT_TRUE(log.contains("DEBUG|setupMonkeyAttrs|Start hooking <class 'Hooked'>"));
    EXPECT_TRUE(log.contains("Hooking with name: 'hook_Save', val: <function my_save>"));
    EXPECT_TRUE(log.contains("WARNING|applyMonkeyAttrs|Unable to setup hook attribute 'previewSize' due to error TypeError("));
}

TEST(MonkeyAttrs, EmptyOrAbsentSettingsOnlyWarn) {
    auto cls = makeCompleteClass("Plain");
    auto obj = cls->create();
    LogCapture log;
    std::vector<cadUtils::MonkeyAttr> none;
    cadUtils::setupMonkeyAttrs(*cls, *obj, &none);
    cadUtils::setupMonkeyAttrs(*cls, *obj, nullptr);
    EXPECT_EQ(log.matching("Unable to load monkey attributes").size(), 2u);
    // This has to be checked before the next call, since the log collects everything and that call
    // writes the very text that must be absent so far.
    EXPECT_FALSE(log.contains("Start hooking"));
    // The utilities' form always starts hooking, and fails for an absent map.
    utils::setupMonkeyAttrs(*cls, *obj, &none);
    EXPECT_TRUE(log.contains("Start hooking"));
    EXPECT_THROW(utils::setupMonkeyAttrs(*cls, *obj, nullptr), TypeError);
}

TEST(ErrorReport, WithoutAnErrorBeingHandled) {
    // Outside a catch block there is no current exception, and the report still has its four
    // entries, with None for the first three.
    EXPECT_EQ(cadUtils::str_print_exc_plus(),
              (std::vector<std::string>{"None\n", "None\n", "None\n", "<sys.exc_info( )[2] Object is Null.>\n"}));
    try {
        throw CadError("boom");
    } catch (...) {
        // The report takes no argument and reads the exception being handled, so it must be called
        // inside the catch block.
        const auto report = cadUtils::str_print_exc_plus();
        ASSERT_EQ(report.size(), 4u);
        EXPECT_EQ(report[0], "<class 'CadError'>\n");
        EXPECT_EQ(report[1], "CadError('boom')\n");
    }
    // An error that remembers where it was raised lists its frames, the raise itself last.
    const int raisedAt = __LINE__ + 2;
    try {
        throw kestrova::filesystem::FileUtilsError("no file");
    } catch (...) {
        const auto report = cadUtils::str_print_exc_plus();
        // The four fixed entries are followed by at least one frame, as this error carries the
        // place where it was raised.
        ASSERT_GE(report.size(), 5u);
        EXPECT_EQ(report[0], "<class 'FileUtilsError'>\n");
        EXPECT_EQ(report[1], "FileUtilsError('no file')\n");
        EXPECT_EQ(report[3], "Locals by frame, innermost last\n");
        const std::string& raise = report.back();
        EXPECT_EQ(raise.rfind("Frame '", 0), 0u) << raise;
        // Only the end of the path is compared, because the folder in front of it depends on how
        // the test was built.
        EXPECT_NE(raise.find("test_contract.cpp' at line " + std::to_string(raisedAt) + "\n"), std::string::npos)
            << raise;
    }
}

TEST(Folders, CheckCreateDirMakesEveryMissingParent) {
    TempDir dir;
    const std::string deep = dir.file("a/b/c");
    cadUtils::checkCreateDir(deep);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    // A folder that already exists is no error, so callers need not check for it first.
    EXPECT_NO_THROW(cadUtils::checkCreateDir(deep));
}
