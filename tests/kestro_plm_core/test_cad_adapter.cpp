// The CAD adapter over FakeCad, the integration manager and wrapper, the own adapters' check,
// the command utilities and the save job.
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include <filesystem>
#include <fstream>

#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/cad/integration_manager.h"
#include "kestro_plm_core/cad/save_worker.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "model_support.h"
#include "kestrova/filesystem/resources.h"
#include "kestrova/progress/progress.h"
#include "tessarix/application/application.h"
#include "tessarix/errors.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::testing {
namespace {

using common::Value;

// Each test gets a fresh fixture, so a changed fake never reaches the next test. The configuration
// is declared before the fake CAD, so it is built first and destroyed last.
class AdapterOnFakecad : public ::testing::Test {
protected:
    GlobalConfiguration configuration;
    FakecadScope cad{Value::parse(fixtureText("configurations.json"))};
};

TEST_F(AdapterOnFakecad, OffersAnOptionalOperationOnlyWhenTheIntegrationHasIt) {
    // The three integrations differ in the optional operations they carry: the first has none of
    // the three looped over, the second has all of them, the third lacks replaceReference.
    cad::CadAdapter plain("fakecad");
    cad::CadAdapter plm("fakecadplm");
    cad::CadAdapter noRepoint("fakecadnorepoint");
    for (const char* name : {"saveFileAs", "openStates", "replaceReference"}) {
        EXPECT_FALSE(plain.offers(name)) << name;
        EXPECT_TRUE(plm.offers(name)) << name;
        // The expected value comes from the name: true for saveFileAs and openStates, false for
        // replaceReference. The std::string makes this compare characters; two char pointers would
        // compare addresses.
        EXPECT_EQ(noRepoint.offers(name), std::string(name) != "replaceReference") << name;
    }
    // These four are known names that even the fullest fake lacks, so the answer is a plain false
    // and not an exception.
    for (const char* name : {"setFileLabel", "setAllPropertyValueOnTarget", "saveNewDocument",
                             "setOpenDocumentsWritable"})
        EXPECT_FALSE(plm.offers(name)) << name;
    try {
        plain.saveFileAs("a", "b");
        ADD_FAILURE() << "an operation not offered ran";
    } catch (const cad::MissingOperation& error) {
        EXPECT_STREQ(error.what(), "saveFileAs");
    }
    // A name that is no operation at all throws instead of answering false, so a misspelt name
    // cannot pass for an operation the integration lacks.
    EXPECT_THROW(plain.offers("fly"), cad::MissingOperation);
    // Its forwarding operations it always offers, those every adapter has and the others.
    for (const char* name : {"getProperty", "setAllPropertyFromFile", "readDocumentPropertiesByPath", "isOpened"})
        EXPECT_TRUE(plain.offers(name)) << name;
    // A different exception type from the one saveFileAs raised above; a linked PDF that has a
    // drawing but no CAD ends in this type too.
    EXPECT_THROW(plain.bulkSetPropertyValue(), cad::NotImplementedOperation);
    EXPECT_EQ(plain.repr(), "CadAdapter('fakecad')");
    // The forwarding operations reach the CAD.
    EXPECT_EQ(plm.activeFileName(), cad.path("frame.fasm"));
    EXPECT_TRUE(plm.hasActiveDocument());
    EXPECT_FALSE(plm.is2D());
    EXPECT_EQ(plm.drawingExtensions(), (std::vector<std::string>{".fdrw"}));
    // The answer is keyed by the full path that was asked, and each entry is itself a map holding
    // the "open" flag.
    const Value states = plm.openStates({cad.path("frame.fasm")});
    EXPECT_EQ(states[cad.path("frame.fasm")]["open"], true);
}

// FakeCad's plain integration has no isOpened: the facade's call fails in the bridge's lookup.
TEST_F(AdapterOnFakecad, AFailedIsOpenedAnswersFalseAndLogsTheFailureByItsKind) {
    cad::CadAdapter plain("fakecad");
    LogCapture log;
    const std::string path = cad.path("frame.fasm");
    EXPECT_FALSE(plain.isOpened(path));
    const auto lines = log.matching("isOpened " + common::pycompat::repr(path) + ": ");
    // An assertion that stops the test, because lines[0] is read next and an empty result has no
    // first line.
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(log.lines());
    // The failure in its printable form, its kind and its quoted text: AttributeError('...').
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"(^DEBUG:isOpened '.*': [A-Za-z]+Error\((['"]).+\1\)$)")))
        << lines[0];
}

TEST_F(AdapterOnFakecad, WithoutTheFacadeNoAdapterIsMade) {
    // The failure is set through a free function and would outlast this test. The destructor
    // clears it on every way out, so later tests can still make adapters.
    struct Restore {
        ~Restore() { cad::setFacadeFailure(std::nullopt); }
    } restore;
    // This text comes back after the last colon of the expected message, behind a fixed beginning.
    cad::setFacadeFailure("the bridge's log cannot be opened");
    try {
        cad::CadAdapter adapter("fakecadplm");
        ADD_FAILURE() << "an adapter was made";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Tessarix's Application is not available here: the bridge's log cannot be opened");
    }
    // Clearing the failure is enough for the next adapter to be made. Restore then clears it a
    // second time, which changes nothing.
    cad::setFacadeFailure(std::nullopt);
    EXPECT_EQ(cad::CadAdapter("fakecadplm").repr(), "CadAdapter('fakecadplm')");
}

// An adapter that shows its facade, to see what the facade was handed.
class FacadeShowingAdapter : public cad::CadAdapter {
public:
    using cad::CadAdapter::CadAdapter;
    using cad::CadAdapter::facade;
};

TEST_F(AdapterOnFakecad, AStructureReadAlwaysHandsTheIntegrationAReporter) {
    FacadeShowingAdapter adapter("fakecad");
    // No reporter is passed here, so the one found on the facade afterwards was supplied by the
    // adapter.
    adapter.getCadStructure("root");
    const auto silent = adapter.facade()._progress;
    ASSERT_NE(silent, nullptr);
    auto given = std::make_shared<kestrova::progress::ProgressReporter>();
    adapter.getCadStructure("root", "", false, false, false, given);
    // Pointers are compared: the facade must hold the caller's own reporter, since progress sent
    // to another object would not reach the caller.
    EXPECT_EQ(adapter.facade()._progress, given);
    // Without one again, a new reporter that does nothing takes the given one's place.
    adapter.getCadStructure("root");
    EXPECT_NE(adapter.facade()._progress, nullptr);
    // A reporter left over from the earlier read would go on receiving the progress of a read it
    // was not given for.
    EXPECT_NE(adapter.facade()._progress, given);
}

TEST_F(AdapterOnFakecad, TheManagerActivatesTheNamedIntegration) {
    cad::CadCore core;
    // A new core has no active integration: the template is null until setIntegration succeeds.
    EXPECT_EQ(core.getCadIntegrationTemplate(), nullptr);
    // Comparing vectors checks the order as well as the names.
    EXPECT_EQ(core.extentionManager->_availableExtention.keys(), (std::vector<std::string>{"fakecad", "fakecadnorepoint", "fakecadplm"}));
    try {
        // "creo" is not among the three keys above, and the error repeats the name as it was
        // given.
        core.setIntegration("creo", nullptr, nullptr);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Extension creo not available");
    }
    // The key is "fakecadplm", so the lookup must not depend on the case of the name.
    core.setIntegration("FakeCadPlm", nullptr, nullptr);
    auto wrapper = core.getCadIntegrationTemplate();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->validated());
    auto node = wrapper->getActiveNodeObject();
    EXPECT_EQ(node->fileName(), cad.path("frame.fasm"));
    EXPECT_EQ(node->getCompCode(), "P-FRAME");
    auto structure = wrapper->getActiveStructure();
    // The structure is loaded before its relations are counted. Uses merge per file and
    // configuration, so the bolt counts once for M6 and once for M8: 1 + 2 + 1 = 4.
    structure->load("first");
    // The root, bolt in M6 (two uses summed), bolt in M8 and the washer.
    EXPECT_EQ(structure->allRelations().size(), 4u);
    auto byPath = wrapper->getNodeFromPath(cad.path("bolt.fprt"));
    EXPECT_TRUE(byPath->_cadProps.empty()) << "nothing is read";
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(configuration.temp().str()) / "CadExtention"));
}

TEST_F(AdapterOnFakecad, NoActiveDocumentNamesTheCad) {
    cad::TemplateCadExtention wrapper("solidworks", "", [](const cad::CadApplicationObject&) {
        return std::shared_ptr<cad::CadAdapter>(std::make_shared<ScriptedAdapter>(Value()));
    });
    // With the member set replaced by a single name, nearly every required method counts as
    // lacking, and getProperty is the first one reported.
    wrapper.ownMembers = std::set<std::string>{"getActiveObject"};
    wrapper.setActiveObject(nullptr);
    EXPECT_FALSE(wrapper.validated());
    EXPECT_EQ(wrapper.unvalidated().front(), "getProperty");
}

TEST(OwnAdapters, EveryFailingAdapterIsNamedInOneError) {
    // Both sets start from the required list, so a method added there later does not make the
    // "good" adapter fail.
    std::set<std::string> all(cad::REQUIRED_METHODS.begin(), cad::REQUIRED_METHODS.end());
    std::set<std::string> lacking = all;
    lacking.erase("save");
    lacking.erase("open");
    // The factory returns a null adapter and "good" still passes: the check goes by the presence
    // of a factory and the listed member names, not by a working adapter.
    auto factory = [](const cad::CadApplicationObject&) { return std::shared_ptr<cad::CadAdapter>(); };
    EXPECT_NO_THROW(cad::check_own_adapters({{"good", {factory, all}}}));
    try {
        // Both failures must arrive in one error, cadA before cadB although given the other way
        // round. A null factory reads as "no class", whatever its member set holds.
        cad::check_own_adapters({{"cadB", {factory, lacking}}, {"cadA", {nullptr, {}}}});
        ADD_FAILURE();
    } catch (const tessarix::CadValidationError& error) {
        EXPECT_STREQ(error.what(),
                     "CAD adapters that do not pass their validation:\n  cadA: no class FennixCadExtention\n  cadB: lacks "
                     "save, lacks open");
    }
}

TEST(CommandUtilities, ACommandsFailureIsReportedAndAnswersNone) {
    LogCapture log;
    EXPECT_EQ(cad::command([] { return cad::S_OK; }), std::optional<int>(cad::S_OK));
    // The return type is spelled out because a lambda that only throws would be deduced as void,
    // while an int is expected here. The empty optional keeps a failure apart from any returned
    // code.
    EXPECT_EQ(cad::command([]() -> int { throw std::runtime_error("boom"); }), std::nullopt);
    EXPECT_FALSE(log.matching("boom").empty());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(cad::timetize("op", [] { return 5; }), 5);
    // This ends the capture begun above, so the checks below print to the real output again.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this is a "begins with" test; the
    // measured time after it varies and is left unchecked.
    EXPECT_EQ(printed.rfind("Execution Time Is 'op' ", 0), 0u) << "the timing is printed too: " << printed;
    EXPECT_FALSE(log.matching("Execution Time Is 'op'").empty());
    // 7,125,000 microseconds are 7.125 seconds, and the fraction is written with six digits.
    EXPECT_EQ(cad::durationText(std::chrono::microseconds(7125000)), "0:00:07.125000");
    // 90,000 seconds are one day (86,400) and one hour (3,600). A zero fraction is left out
    // altogether.
    EXPECT_EQ(cad::durationText(std::chrono::microseconds(90000000000LL)), "1 day, 1:00:00");
}

TEST(CommandUtilities, PlatformMarksWarnOnceWhereAppliedAndChangeNothing) {
    LogCapture log;
    const auto twice = cad::windowsCommand([](int n) { return 2 * n; });
    const auto thrice = cad::linuxCommand([](int n) { return 3 * n; });
    // Counted before either function is called, so the warning can only come from the wrapping
    // itself.
    EXPECT_EQ(log.matching("Not implemented windowsCommand").size(), 1u);
    EXPECT_EQ(log.matching("Not implemented linuxCommand").size(), 1u);
    // 8 + 2 + 6 = 16: the wrapped functions still return their own results.
    EXPECT_EQ(twice(4) + twice(1) + thrice(2), 16);
    EXPECT_EQ(log.matching("Not implemented windowsCommand").size(), 1u) << "never at a call";
}

TEST(CommandUtilities, TheDeveloperAddonsFolderIsBesideTheWorkspaceAndNotMade) {
    const std::filesystem::path folder(cad::getDeveloperAddonsDir());
    // Read from the inside out, the path is workspace / FennixClientExtention /
    // FennixClientCadExt.
    EXPECT_EQ(folder.filename(), "FennixClientCadExt");
    EXPECT_EQ(folder.parent_path().filename(), "FennixClientExtention");
    EXPECT_EQ(folder.parent_path().parent_path(), kestrova::filesystem::getEclipseWorkspace())
        << "below the developer workspace of the sources";
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path())) << "nothing is made";
}

// An adapter without a CAD that counts how often its drawing extensions are asked: a linked
// PDF that reaches the CAD fails for want of one.
class DrawingCountingAdapter : public cad::CadAdapter {
public:
    DrawingCountingAdapter() : CadAdapter(OwnAdapterTag{}, "counting") {}
    // Two extensions are answered so that both get used: bracket is found through .fdxf, the bolt
    // in "sub" through .fdrw.
    std::vector<std::string> drawingExtensions() override {
        ++asked;
        return {".fdrw", ".fdxf"};
    }
    int asked = 0;
};

// The same answers file by file and, inside a batch, from each folder's listing read once.
TEST(LinkedPdf, OnlyAModelWithADrawingBesideItReachesTheCad) {
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "folders listed once" : "file by file");
        TempDir dir;
        // The near misses: washer.fprt.fdrw keeps the model's extension in its name, other.fdrw
        // belongs to no model here, and nut.fdrw differs from Nut.fprt in case.
        for (const char* name : {"bracket.fprt", "bracket.fdxf", "washer.fprt", "washer.fprt.fdrw", "plate.fprt",
                                 "other.fdrw", "Nut.fprt", "nut.fdrw"})
            std::ofstream(dir.path() / name) << "x";
        // A folder named like a drawing must not count as one.
        std::filesystem::create_directory(dir.path() / "bolt.fdrw");
        // The drawing inside "sub" serves models of that folder only, so bolt.fprt one level up
        // still has none.
        std::filesystem::create_directory(dir.path() / "sub");
        std::ofstream(dir.path() / "sub" / "bolt.fdrw") << "x";
        std::optional<cad::OneFolderListing> listing;
        // The listing lives until the end of this pass, which makes the whole pass one batch; left
        // empty, the same code runs file by file.
        if (batch) listing.emplace();
        DrawingCountingAdapter adapter;
        for (const char* model : {"washer.fprt", "plate.fprt", "bolt.fprt", "gone.fprt", "Nut.fprt"})
            EXPECT_EQ(adapter.generateLinkedPdf((dir.path() / model).string()), "") << model << " has no drawing beside it";
        // Five models cost one question: the adapter keeps the extensions after the first.
        EXPECT_EQ(adapter.asked, 1) << "the extensions are asked once";
        // sub/bolt.fprt is never created, so it is the drawing that decides, not the model file.
        for (const auto& model : {dir.path() / "bracket.fprt", dir.path() / "sub" / "bolt.fprt"})
            EXPECT_THROW(adapter.generateLinkedPdf(model.string()), cad::NotImplementedOperation)
                << model << ": a model with its drawing beside it is printed by the CAD";
        EXPECT_EQ(adapter.asked, 1);
    }
}

}  // namespace
}  // namespace kestro_plm_core::testing
