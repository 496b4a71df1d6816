// The structure model against FakeCad: the save structure of fixture assemblies matches the
// golden files, the checks before a save give their messages, write-back lands in FakeCad's
// files and files are brought into the work space.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/save_worker.h"
#include "kestro_plm_core/cad/value_type.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "model_support.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/progress/progress.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;
using model_object::FileModelObject;
using model_object::RelationModelObject;
using model_object::SaveMessage;
using model_object::Structure;

class StructureOnFakecad : public ::testing::Test {
protected:
    void open(const std::string& fixture, const std::string& integration = "fakecadplm") {
        openFixture(Value::parse(fixtureText(fixture)), integration);
    }
    void openFixture(const Value& fixture, const std::string& integration = "fakecadplm") {
        structure.reset();
        adapter.reset();
        cad.reset();
        cad = std::make_unique<FakecadScope>(fixture);
        adapter = makeAdapter ? makeAdapter(integration) : std::make_shared<cad::CadAdapter>(integration);
        structure = std::make_unique<Structure>(adapter, nullptr);
        if (reporter) structure->progress = reporter;
        structure->load("all");
    }
    std::string root() const { return cad->root().generic_string(); }
    FileModelObject& node(const std::string& relative) {
        FileModelObject** found = structure->_innerObjects.find(cad->path(relative));
        if (!found) throw std::out_of_range(relative);
        return **found;
    }
    // Compares with the golden file; LARKSPAN_UPDATE_GOLDEN=1 writes it instead.
    void expectGolden(const Value& value, const std::string& golden) {
        const Value actual = withRoot(value, root());
        if (std::getenv("LARKSPAN_UPDATE_GOLDEN")) {
            std::ofstream(fixturePath(golden)) << actual.dump(2) << "\n";
            return;
        }
        EXPECT_EQ(actual, Value::parse(fixtureText(golden))) << actual.dump(2);
    }

    GlobalConfiguration configuration;
    // The adapter the next open makes (none: a CadAdapter), and the reporter it gives the load.
    std::function<std::shared_ptr<cad::CadAdapter>(const std::string& integration)> makeAdapter;
    std::shared_ptr<kestrova::progress::ProgressReporter> reporter;
    std::unique_ptr<FakecadScope> cad;
    std::shared_ptr<cad::CadAdapter> adapter;
    std::unique_ptr<Structure> structure;
};

TEST_F(StructureOnFakecad, SaveStructuresMatchTheGoldenFiles) {
    for (const auto& [fixture, golden] : std::vector<std::pair<std::string, std::string>>{
             {"nested_shared.json", "nested_shared.golden.json"},
             {"configurations.json", "configurations.golden.json"},
             {"drawing.json", "drawing.golden.json"}}) {
        SCOPED_TRACE(fixture);
        open(fixture);
        expectGolden(structure->getFlatSaveStructure(), golden);
    }
}

TEST_F(StructureOnFakecad, SharedSubassembliesAreOneNodeWithAnOccurrencePerUse) {
    open("nested_shared.json");
    // top, left, right, hinge, bolt, plate: one node per file.
    EXPECT_EQ(structure->_innerObjects.size(), 6u);
    // Uses: top; left > hinge > bolt(3); right > hinge(2) > bolt(3); plate.
    EXPECT_EQ(structure->allRelations().size(), 8u);
    EXPECT_EQ(structure->productRelations().size(), 6u);
    const auto flat = structure->getFlatRelation();
    ASSERT_EQ(flat.size(), 6u);
    EXPECT_EQ(flat[0]->innerFileNode(), &node("top.fasm"));
    RelationModelObject& right = *structure->_root_relation->children()[1];
    EXPECT_EQ(right.children()[0]->relation().find("RELQTY")->get()->value(), 2);
}

TEST_F(StructureOnFakecad, AFileInTwoConfigurationsIsOneNodeHoldingBoth) {
    open("configurations.json");
    FileModelObject& bolt = node("bolt.fprt");
    EXPECT_TRUE(bolt._cadProps.contains("M6"));
    EXPECT_TRUE(bolt._cadProps.contains("M8"));
    EXPECT_FALSE(bolt._cadProps.contains("M10")) << "unused configurations are not read by default";
    EXPECT_EQ(bolt.getComponentProp("engineering_code", "M8"), "B-M8");
    EXPECT_EQ(bolt.getDocumentProp("engineering_code"), "D-BOLT");
}

TEST_F(StructureOnFakecad, UnusedConfigurationsAreReadWhenTheOptionSaysSo) {
    cad::GLOBAL_CONFIGURATION().readOnlyUsedConfiguration = false;
    open("configurations.json");
    FileModelObject& bolt = node("bolt.fprt");
    ASSERT_TRUE(bolt._cadProps.contains("M10"));
    EXPECT_EQ(bolt.getComponentProp("engineering_code", "M10"), "B-M10");
}

// The adapter of FakeCad that says it lacks some of its forwarding operations, and keeps the
// reporter its structure read was given.
class WithholdingAdapter : public cad::CadAdapter {
public:
    WithholdingAdapter(const std::string& integration, std::set<std::string> withheld_)
        : CadAdapter(integration), withheld(std::move(withheld_)) {}
    bool offers(const std::string& name) const override { return !withheld.count(name) && CadAdapter::offers(name); }
    Value getCadStructure(const std::string& level, const Value& raw, bool skip, bool summarize, const Value& phantom,
                          std::shared_ptr<kestrova::progress::ProgressReporter> progress) override {
        given = progress;
        return CadAdapter::getCadStructure(level, raw, skip, summarize, phantom, progress);
    }
    std::set<std::string> withheld;
    std::shared_ptr<kestrova::progress::ProgressReporter> given;
};

class RecordingReporter : public kestrova::progress::ProgressReporter {
public:
    void step(const std::string& message, std::optional<long long>, std::optional<long long>) override {
        steps.push_back(message);
    }
    std::vector<std::string> steps;
};

TEST_F(StructureOnFakecad, TheLoadHandsItsReporterToTheCadsRead) {
    std::shared_ptr<WithholdingAdapter> made;
    makeAdapter = [&](const std::string& integration) {
        made = std::make_shared<WithholdingAdapter>(integration, std::set<std::string>{});
        return made;
    };
    auto recording = std::make_shared<RecordingReporter>();
    reporter = recording;
    open("configurations.json");
    EXPECT_EQ(made->given, structure->progress) << "the structure's own reporter";
    ASSERT_FALSE(recording->steps.empty());
    EXPECT_EQ(recording->steps.front(), "Reading the structure from the CAD application...");
}

// Without a reader of a configuration by name the other configurations stay unread: one
// warning per file that misses some.
TEST_F(StructureOnFakecad, AnAdapterWithoutAReaderByNameLeavesTheOtherConfigurationsUnread) {
    cad::GLOBAL_CONFIGURATION().readOnlyUsedConfiguration = false;
    makeAdapter = [](const std::string& integration) {
        return std::make_shared<WithholdingAdapter>(integration, std::set<std::string>{"readDocumentPropertiesByPath"});
    };
    LogCapture log(common::logging::WARNING);
    open("configurations.json");
    FileModelObject& bolt = node("bolt.fprt");
    EXPECT_FALSE(bolt._cadProps.contains("M10"));
    const auto warned = log.matching(" cannot read a configuration by name: ");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("CadAdapter('fakecadplm') cannot read a configuration by name: ['M10'] of " +
                             bolt.fileName() + " not read"),
              std::string::npos)
        << warned[0];
}

// Without a writer of a file other than the active one, a file's values stay unwritten and
// its configuration changed.
TEST_F(StructureOnFakecad, AnAdapterThatCannotWriteAnotherFileLeavesItUnwritten) {
    makeAdapter = [](const std::string& integration) {
        return std::make_shared<WithholdingAdapter>(integration, std::set<std::string>{"setAllPropertyFromFile"});
    };
    open("configurations.json");
    FileModelObject& washer = node("washer.fprt");
    washer.setOdooProps(Value{{"engineering_code", "D-WASHER-2"}});
    LogCapture log(common::logging::WARNING);
    EXPECT_FALSE(washer.writeCadProps());
    EXPECT_EQ(log.matching("CadAdapter('fakecadplm') cannot write a file other than the active one: " +
                           washer.fileName() + " not written")
                  .size(),
              1u);
    EXPECT_FALSE(washer.changedConfigurations().empty());
    EXPECT_EQ(Value::parse(std::ifstream(cad->path("washer.fprt"))).dump().find("D-WASHER-2"), std::string::npos);
}

TEST_F(StructureOnFakecad, ChecksOfACleanAssemblyFindNothing) {
    open("nested_shared.json");
    EXPECT_TRUE(structure->saveMessages().empty());
    EXPECT_FALSE(structure->saveDialogNeeded("docs"));
    EXPECT_TRUE(structure->saveDialogNeeded("always_shown"));
}

TEST_F(StructureOnFakecad, WriteBackLandsInTheFilesOfTheFakeCad) {
    open("configurations.json");
    FileModelObject& bolt = node("bolt.fprt");
    Value product = {{"engineering_code", "B-M8-NEW"}};
    bolt.setOdooProps(Value::object(), product, "M8");
    Value document = {{"engineering_code", "D-BOLT-2"}};
    node("washer.fprt").setOdooProps(document);
    int calls = 0;
    const auto notWritten = structure->writeToCad([&](int, int) { ++calls; });
    EXPECT_TRUE(notWritten.empty());
    EXPECT_EQ(calls, 2);
    // The files on disk carry the values; a node read afresh sees them.
    const Value saved = Value::parse(std::ifstream(cad->path("bolt.fprt")));
    EXPECT_NE(saved.dump().find("B-M8-NEW"), std::string::npos);
    const Value washer = Value::parse(std::ifstream(cad->path("washer.fprt")));
    EXPECT_NE(washer.dump().find("D-BOLT-2"), std::string::npos);
    EXPECT_TRUE(bolt.changedConfigurations().empty());
    EXPECT_TRUE(structure->writeToCad().empty()) << "nothing is written twice";
}

TEST_F(StructureOnFakecad, AReadOnlyFileIsReportedAsNotWritten) {
    open("nested_shared.json");
    FileModelObject& bolt = node("bolt.fprt");
    bolt.setOdooProps(Value::object(), Value{{"name", "Bolt long"}});
    kestrova::filesystem::paths::setWritable(bolt.fileName(), false);
    const auto notWritten = structure->writeToCad();
    kestrova::filesystem::paths::setWritable(bolt.fileName(), true);
    ASSERT_EQ(notWritten.size(), 1u);
    EXPECT_EQ(notWritten[0].first, &bolt);
    EXPECT_FALSE(bolt.changedConfigurations().empty());
}

// A letter revision in the CAD, where the mapping keeps revisions as whole numbers: the read
// stops with the file, the property and the value, never with the conversion's own words.
TEST_F(StructureOnFakecad, ALetterRevisionNamesTheFileThePropertyAndTheValue) {
    Value fixture = Value::parse(fixtureText("nested_shared.json"));
    Value& bolt = fixture["documents"][4];
    ASSERT_EQ(bolt["path"], "bolt.fprt");
    bolt["propertySets"]["Custom"]["odoo_document_revision"] = "A";
    try {
        openFixture(fixture);
        ADD_FAILURE() << "the structure was read";
    } catch (const cad::ValueConversionError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind(cad->path("bolt.fprt") + ": the revision 'A' of the CAD property 'odoo_document_revision' "
                             "is not a whole number",
                             0),
                  0u)
            << text;
        EXPECT_EQ(text.find("invalid literal"), std::string::npos) << text;
    }
}

TEST_F(StructureOnFakecad, FilesAreBroughtIntoTheWorkSpaceUnderTheirNewNames) {
    open("nested_shared.json");
    node("plate.fprt").setRenameToCode(true);
    const auto moves = structure->relocateFiles();
    // Every file moves into the work space; the root comes last.
    ASSERT_EQ(moves.size(), 6u);
    EXPECT_EQ(std::get<0>(moves.back()), &node("top.fasm"));
    const fs::path pws = configuration.pws();
    EXPECT_TRUE(fs::exists(pws / "D-PLATE.fprt"));
    EXPECT_TRUE(fs::exists(pws / "bolt.fprt"));
    EXPECT_EQ(node("plate.fprt").fileName(), (pws / "D-PLATE.fprt").string());
    EXPECT_TRUE(structure->relocationMoves().empty()) << "a second computation finds nothing to move";
}

TEST_F(StructureOnFakecad, AnAdapterWithoutSaveByPathMovesNothing) {
    open("nested_shared.json", "fakecad");
    EXPECT_EQ(structure->relocationMoves().size(), 6u);
    EXPECT_TRUE(structure->relocateFiles().empty());
    EXPECT_EQ(node("bolt.fprt").fileName(), cad->path("bolt.fprt"));
}

// A backend that keeps the save structures it is given, or fails them.
class RecordingBackend : public vuvidevur::core::ErpBackend {
public:
    RecordingBackend() : ErpBackend("recording", {"session", "save"}) {}
    void connect(const vuvidevur::core::Credentials&) override {}
    bool is_connected() override { return true; }
    vuvidevur::core::ServerInfo server_info() override { return {}; }
    vuvidevur::core::SaveResult save(const Value& structure, vuvidevur::core::Progress* progress) override {
        if (progress) progress->start(static_cast<int>(structure.value("products", Value::object()).size()));
        saved.push_back(structure);
        if (!failure.empty()) throw std::runtime_error(failure);
        return {};
    }
    std::vector<Value> saved;
    std::string failure;
};

TEST_F(StructureOnFakecad, TheSaveSendsTheSaveStructureAndRaisesItsFailure) {
    open("nested_shared.json");
    auto backend = std::make_shared<RecordingBackend>();
    structure->saveToOdoo(backend);
    ASSERT_EQ(backend->saved.size(), 1u);
    EXPECT_EQ(backend->saved[0], structure->getFlatSaveStructure());
    EXPECT_NO_THROW(structure->waitForSave());
    ASSERT_EQ(structure->savingTread.size(), 1u);
    for (const auto& [name, job] : structure->savingTread)
        EXPECT_FALSE(job->ident()) << "a job run on the calling thread has no thread id";

    const Value forced = {{"unique_id", "forced"}};
    structure->saveToOdoo(backend, nullptr, forced);
    EXPECT_EQ(backend->saved.back(), forced) << "a structure given is sent unchanged";

    backend->failure = "The ERP refused";
    EXPECT_THROW(structure->saveToOdoo(backend), std::runtime_error);
    EXPECT_NO_THROW(structure->waitForSave()) << "a failure on the calling thread is not kept";

    cad::GLOBAL_CONFIGURATION().set_no_thread_save(false);
    structure->saveToOdoo(backend);
    ASSERT_EQ(structure->savingTread.size(), 1u);
    for (const auto& [name, job] : structure->savingTread) {
        ASSERT_TRUE(job->ident());
        EXPECT_NE(*job->ident(), std::this_thread::get_id()) << "the job runs on a worker of its own";
    }
    try {
        structure->waitForSave();
        ADD_FAILURE() << "the worker's failure was not raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The ERP refused");
    }
}

TEST_F(StructureOnFakecad, AnErrorFoundBeforeTheSaveStopsIt) {
    open("nested_shared.json");
    node("bolt.fprt").setOdooProps(Value{{"engineering_code", "-"}});
    auto backend = std::make_shared<RecordingBackend>();
    try {
        structure->saveToOdoo(backend);
        ADD_FAILURE() << "the save went on";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The save stops: 1 files have no document code");
    }
    EXPECT_TRUE(backend->saved.empty());
}

TEST_F(StructureOnFakecad, ARootTheCadCannotWriteIsNeverSent) {
    open("nested_shared.json");
    auto backend = std::make_shared<RecordingBackend>();
    kestrova::filesystem::paths::setWritable(cad->path("top.fasm"), false);
    try {
        structure->saveToOdoo(backend);
        ADD_FAILURE() << "the save went on";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "The CAD did not save " + cad->path("top.fasm") +
                                                 " (the file is read-only): nothing was sent to the ERP.");
    }
    kestrova::filesystem::paths::setWritable(cad->path("top.fasm"), true);
    EXPECT_TRUE(backend->saved.empty());
}

// What is left of the CAD's answer is freed to null whatever its shape, a list nested deeper
// than any call stack included.
TEST(CadAnswerRelease, LeavesNullWhateverTheShape) {
    Value deep = Value::array();
    Value* innermost = &deep;
    for (int i = 0; i < 1000000; ++i) innermost = &innermost->emplace_back(Value::array());
    innermost->push_back("the bottom");
    struct {
        const char* name;
        Value part;
    } cases[] = {
        {"pairs", Value::array({Value::array({"Part Number", "P-1"}), Value::array({"Mass", 1.5})})},
        {"a node", Value::array({Value::array({Value::array(), nullptr, Value::array({"Part Number", nullptr})}),
                                 Value::array()})},
        {"a mapping inside", Value::array({Value{{"key", Value::array({1, 2})}}, "text"})},
        {"plain", "C:/w/bolt.fprt"},
        {"a list deeper than a call stack", std::move(deep)},
    };
    for (auto& entry : cases) {
        model_object::releaseCadAnswer(entry.part);
        EXPECT_TRUE(entry.part.is_null()) << entry.name;
    }
}

}  // namespace
}  // namespace kestro_plm_core::testing
