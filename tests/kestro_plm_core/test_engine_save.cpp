// The engine's save of an assembly on FakeCad into the in-memory ERP, with its form answers and
// its preparations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine_support.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/filesystem/paths.h"
#include "python/host.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;

// Adds nothing to EngineTest. The tests share its helpers and the process-wide configuration, so
// those that change checkComponentDocumentValues set it back to "docs" themselves.
class EngineSave : public EngineTest {};

// A client that goes away leaves the process-wide configuration pointing to no application (a
// later reader of its author read a destroyed object), and leaves another client's binding alone.
TEST_F(EngineSave, AClientGoneLeavesTheConfigurationToNoApplication) {
    auto& global = cad::GLOBAL_CONFIGURATION();
    auto gone = std::make_unique<EngineApp>();
    gone->init();
    // Makes sure init() really bound this client. Without that, the null check after the reset
    // would prove nothing.
    ASSERT_EQ(global.application(), gone.get());
    gone.reset();
    EXPECT_EQ(global.application(), nullptr);
    EXPECT_FALSE(global.author().empty()) << "the vendor's name stands in";
    start(assemblyFixture());
    // This client never gets init(), so the binding still belongs to app, and destroying the
    // client must not clear it.
    auto other = std::make_unique<EngineApp>();
    other.reset();
    EXPECT_EQ(global.application(), app.get()) << "another client's binding stays";
}

TEST_F(EngineSave, AnAssemblyGoesIntoTheWorkSpaceAndTheErp) {
    start(assemblyFixture());
    EXPECT_EQ(app->Save(), Value(client::S_OK));
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty());
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"}) {
        SCOPED_TRACE(code);
        const Value* record = erpDocument(code);
        // erpDocument answers nullptr for a code the ERP does not hold, so this has to stop the
        // test before the record is read.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->value("checked_out_by", Value()), Value("anna")) << "a new document is the saver's";
    }
    EXPECT_EQ(erpDocument("D-TOP-DRW"), nullptr) << "the drawing is not part of the assembly";
    for (const std::string file : {"top.fasm", "arm.fprt", "pin.fprt"})
        EXPECT_TRUE(fs::exists(fs::path(pws()) / file)) << file;
}

// The ERP's refusal to save a document is shown in its words; one without words is said, and a
// file with no document code is told what it lacks (the window was empty).
TEST_F(EngineSave, ARefusalIsShownInTheErpsWordsOrSaidWhereItHasNone) {
    start(assemblyFixture());
    // Each pair holds the reason the ERP gives and the text the user must read. The empty reason
    // is the case where the engine puts in a sentence of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"The document is checked in", "The document is checked in"},
        {"", "Odoo refused to save the file's document and gave no reason."}};
    for (const auto& [reason, shown] : cases) {
        SCOPED_TRACE(reason);
        // Emptied each round, because the check below compares the whole list of errors with
        // exactly one text.
        prompts->shown.clear();
        // The hook gets its own std::string copy of the reason, so make_pair yields the bool and
        // string pair directly.
        connector->onCanBeSaved = [reason = std::string(reason)](const Value&) { return std::make_pair(false, reason); };
        EXPECT_EQ(app->Save(), Value()) << "a refused save answers nothing";
        EXPECT_EQ(prompts->texts(client::MSG_ERROR), std::vector<std::string>{shown});
    }
    // The code is emptied on the CAD file's properties. The refusing onCanBeSaved of the last
    // round is still installed, yet the text expected below is the one about the missing code.
    app->_cadIntegration->_extentionObject->setAllPropertyValue(Value::object(), Value{{"odoo_document_code", ""}});
    prompts->shown.clear();
    EXPECT_EQ(app->Save(), Value()) << "a refused save answers nothing";
    ASSERT_EQ(prompts->texts(client::MSG_ERROR).size(), 1u);
    // rfind with position 0 is a prefix test: it gives 0 only if the message starts with this
    // text. What follows the blank line is left open.
    EXPECT_EQ(prompts->texts(client::MSG_ERROR)[0].rfind(
                  "The file has no document code, so it was not saved into Odoo as a document.\n\n", 0),
              0u);
    EXPECT_EQ(fake->document_count(), 0u);
}

TEST_F(EngineSave, AFormClosedWithoutAcceptingChangesNothing) {
    start(assemblyFixture());
    // Makes the form appear even where the values alone would not call for it, so that onSave gets
    // to answer.
    cad::GLOBAL_CONFIGURATION().checkComponentDocumentValues = "always_shown";
    // Read inside a lambda so that the stream is closed again before the save works on the same
    // file.
    const std::string before = [&] {
        std::ifstream in(path("top.fasm"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // A value changed in the CAD, not saved: a cancelled form must leave the file as it was.
    connector->onSave = [](model_object::Structure&) { return Value(false); };
    // A cancelled form answers S_OK, unlike a refused save, which answers an empty Value. The
    // return value therefore does not show that nothing was saved; the checks below do.
    EXPECT_EQ(app->Save(), Value(client::S_OK));
    cad::GLOBAL_CONFIGURATION().checkComponentDocumentValues = "docs";
    // Shows that the form did open, so the unchanged files are due to its answer and not to a save
    // that never asked.
    EXPECT_EQ(connector->dialogs.size(), 1u);
    EXPECT_EQ(fake->document_count(), 0u);
    EXPECT_FALSE(fs::exists(fs::path(pws()) / "top.fasm"));
    std::ifstream in(path("top.fasm"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST_F(EngineSave, ApplyWritesIntoTheFilesAndNothingToTheErp) {
    start(assemblyFixture());
    cad::GLOBAL_CONFIGURATION().checkComponentDocumentValues = "always_shown";
    connector->onSave = [](model_object::Structure&) { return Value(client::FormConnector::APPLY); };
    EXPECT_EQ(app->Save(), Value(client::S_OK));
    // Set back before the ASSERT below, which would leave the test early and carry the setting
    // over to later tests.
    cad::GLOBAL_CONFIGURATION().checkComponentDocumentValues = "docs";
    EXPECT_EQ(fake->document_count(), 0u);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].type, client::MSG_INFO);
    EXPECT_EQ(prompts->shown[0].message, "Written into the CAD. Nothing was uploaded.");
    EXPECT_EQ(prompts->shown[0].msecs, client::NOTICE_MSECS);
    EXPECT_TRUE(fs::exists(fs::path(pws()) / "top.fasm")) << "the files were brought into the work space";
}

TEST_F(EngineSave, AReloadRequestReadsTheStructureAgainAndShowsTheFormOnlyWhenNeeded) {
    start(assemblyFixture());
    cad::GLOBAL_CONFIGURATION().checkComponentDocumentValues = "always_shown";
    int rounds = 0;
    // The return type is spelled out because the two returns differ: an object in the first round,
    // a bool in the second.
    connector->onSave = [&](model_object::Structure&) -> Value {
        // An object instead of a bool asks for a reload. Round 1 answers with one, the structure
        // is read again, and round 2 accepts, which makes rounds 2.
        if (++rounds == 1) return Value{{"products", Value::array()}};
        return true;
    };
    EXPECT_EQ(app->Save(), Value(client::S_OK));
    cad::GLOBAL_CONFIGURATION().checkComponentDocumentValues = "docs";
    EXPECT_EQ(rounds, 2);
    EXPECT_NE(erpDocument("D-TOP"), nullptr);
}

TEST_F(EngineSave, AReadOnlyFileCheckedOutByTheUserIsSavedWithoutAQuestion) {
    start(assemblyFixture());
    saveAll();
    // Saved into the work space: the CAD now works on those files.
    kestrova::filesystem::paths::setWritable(fs::path(pws()) / "top.fasm", false);
    prompts->shown.clear();
    // Called by itself, without the save around it: true means the save may go on.
    EXPECT_TRUE(app->_checkOutForSave());
    EXPECT_TRUE(prompts->questions.empty());
}

TEST_F(EngineSave, AReadOnlyFileOfAFreeDocumentIsOfferedACheckOut) {
    start(assemblyFixture());
    saveAll();
    // Checks in what the analysis names for D-TOP, so that nobody holds the document any more.
    // front() relies on saveAll having put D-TOP into the ERP.
    fake->check_in({fake->analyse_check_in(fake->find_documents("D-TOP").front()).models});
    kestrova::filesystem::paths::setWritable(fs::path(pws()) / "top.fasm", false);
    prompts->shown.clear();
    // Declined: the save stops and says so.
    EXPECT_EQ(app->Save(), Value(client::S_OK));
    // Must hold before questions[0] is read. No answer was queued for this question, and the save
    // takes that as a no.
    ASSERT_EQ(prompts->questions.size(), 1u);
    EXPECT_EQ(
        prompts->questions[0],
        "The file is read-only: the document is checked in.\nWould you like to check it out and continue the save?");
    ASSERT_EQ(prompts->texts(client::MSG_WARNING), std::vector<std::string>{"Save cancelled"});
    EXPECT_EQ(prompts->shown.back().msecs, client::NOTICE_MSECS);
    // Accepted: checked out, writable, saved.
    prompts->answers = {true};
    // Clears the shown messages only. The question from the declined round stays in
    // prompts->questions, which is not counted again below.
    prompts->shown.clear();
    EXPECT_TRUE(app->_checkOutForSave());
    // Accepting must also lift the read-only flag from the file on disk, not just change the ERP
    // record.
    EXPECT_FALSE(kestrova::filesystem::paths::isReadOnly(fs::path(pws()) / "top.fasm"));
    EXPECT_EQ(erpDocument("D-TOP")->value("checked_out_by", Value()), Value("anna"));
}

TEST_F(EngineSave, AReadOnlyFileUnknownToTheErpCannotBeCheckedOut) {
    start(assemblyFixture());
    // Nothing has been saved yet, so the file still lies at its fixture path and not in the work
    // space.
    kestrova::filesystem::paths::setWritable(path("top.fasm"), false);
    EXPECT_FALSE(app->_checkOutForSave());
    // Made writable before the ASSERT, so that a failure there leaves no read-only file behind.
    kestrova::filesystem::paths::setWritable(path("top.fasm"), true);
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(
        prompts->texts(client::MSG_WARNING)[0],
        "The file is read-only and its document is not in the ERP, so it cannot be checked out:\n" + path("top.fasm"));
}

TEST_F(EngineSave, ValuesThatDidNotReachTheCadFilesNeverReachTheErp) {
    // An integration that cannot save by path leaves the files where they are.
    start(assemblyFixture(), "fakecad");
    cad::GLOBAL_CONFIGURATION().checkComponentDocumentValues = "always_shown";
    // Stands for a user who changes the arm's product name in the form and then accepts, which
    // gives the engine a value to write into arm.fprt.
    connector->onSave = [&](model_object::Structure& structure) {
        for (const auto& [key, node] : structure._innerObjects)
            if (fs::path(node->fileName()).filename() == "arm.fprt")
                node->setOdooProps(Value::object(), Value{{"product_name", "Arm, longer"}});
        return Value(true);
    };
    // With "fakecad" the arm stays at this path, so the flag hits the very file the new name has
    // to be written to, and that write fails.
    kestrova::filesystem::paths::setWritable(path("arm.fprt"), false);
    EXPECT_EQ(app->Save(), Value());
    kestrova::filesystem::paths::setWritable(path("arm.fprt"), true);
    cad::GLOBAL_CONFIGURATION().checkComponentDocumentValues = "docs";
    EXPECT_EQ(fake->document_count(), 0u);
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0],
              "Not written into the CAD, so nothing was sent to the ERP:\n" + path("arm.fprt") + ", Default");
}

TEST_F(EngineSave, ASaveTheCadDidNotWriteSendsNothingToTheErp) {
    startWithSavedPart();
    const std::string part = app->_cadIntegration->getActiveNodeObject()->fileName();
    // A change in the CAD that the CAD's save leaves unwritten (the user dismissed it).
    auto document = cad->model().store().find(part);
    document->data["saveKeepsChanges"] = true;
    document->dirty = true;
    // Held as a Value of its own. Keeping only the pointer from erpDocument would later compare
    // the record with itself.
    const Value before = *erpDocument("D-ARM");
    // The count catches an added document, while the comparison with before catches a change to
    // the existing one.
    const std::size_t documents = fake->document_count();
    app->Save();
    EXPECT_EQ(prompts->texts(client::MSG_ERROR),
              std::vector<std::string>{"The CAD did not save " + part +
                                       " (the CAD still holds changes not saved): nothing was sent to the ERP."});
    EXPECT_EQ(fake->document_count(), documents);
    EXPECT_EQ(*erpDocument("D-ARM"), before);

    // A save the CAD refuses is told in the CAD's own words, not sent to the log alone.
    document->data["saveKeepsChanges"] = false;
    // Marked as changed again, so that the second save has something for the CAD to refuse.
    document->dirty = true;
    refuseCadSave("The document is open read-only.");
    prompts->shown.clear();
    app->Save();
    EXPECT_EQ(prompts->texts(client::MSG_ERROR),
              std::vector<std::string>{"The CAD did not save " + part +
                                       " (The document is open read-only.): nothing was sent to the ERP."});
    EXPECT_EQ(*erpDocument("D-ARM"), before);
}

TEST_F(EngineSave, TheWaitingSaveRaisesTheErpsRefusal) {
    start(assemblyFixture());
    saveAll();
    // A component released in the ERP: the save job is refused and the refusal raised.
    (*fake->document_record(fake->find_documents("D-ARM").front().key().get<std::int64_t>()))["state"] = "released";
    // The second argument makes _save wait for its job, which is how a refusal inside the job can
    // reach the caller as an exception.
    EXPECT_THROW(app->_save(false, true), std::exception);
    // The root released: the node's own check refuses the save, with the ERP's words.
    (*fake->document_record(fake->find_documents("D-TOP").front().key().get<std::int64_t>()))["state"] = "released";
    prompts->shown.clear();
    // D-ARM is still released too, but the root's check comes before the job, so this time the
    // call returns an empty Value and throws nothing.
    EXPECT_EQ(app->_save(false, true), Value());
    ASSERT_EQ(prompts->texts(client::MSG_ERROR), std::vector<std::string>{"released"});
}

// Two different parts of the assembly, each a pin.fprt in a folder of its own.
Value twoPinsFixture() {
    Value top = fixtureDocument("top.fasm", "assembly", "3DA", "TOP", "Top");
    top["open"] = true;
    top["active"] = true;
    // Each occurrence names its part by the same relative path the part's document has below. The
    // folders keep the two apart here, but in the work space both would become pin.fprt.
    top["occurrences"] =
        Value::array({Value{{"name", "pin:1"}, {"document", "a/pin.fprt"}, {"configuration", "Default"}},
                      Value{{"name", "pin:2"}, {"document", "b/pin.fprt"}, {"configuration", "Default"}}});
    return Value{{"documents", Value::array({top, fixtureDocument("a/pin.fprt", "part", "3DP", "PIN-A", "Pin A"),
                                             fixtureDocument("b/pin.fprt", "part", "3DP", "PIN-B", "Pin B")})}};
}

// Reads the bytes as they are, without newline translation. A file that cannot be opened gives an
// empty string.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files that would clash in the work space stop the save before any file moves, whichever road
// the save takes, and the user reads the check's own message.
TEST_F(EngineSave, AClashInTheWorkSpaceStopsTheSaveBeforeAnythingMoves) {
    struct Clash {
        const char* what;
        Value fixture;
        bool pinAlreadyThere;
        // Only the start of the expected text; the check below lets more follow.
        std::string message;
    };
    const std::vector<Clash> clashes{
        {"a file of that name in the work space", assemblyFixture(), true, "pin.fprt is already in the PWS\n"},
        {"two parts of one name", twoPinsFixture(), false, "pin.fprt and pin.fprt would both be saved as pin.fprt\n"},
    };
    // What the user reads on each road: the error the form-less save raises (check-in, clone,
    // new revision), else the error shown.
    struct Road {
        const char* what;
        std::function<std::string()> run;
    };
    // The lambdas capture this and reach app, connector and prompts through it at the time of the
    // call, so they work with what the latest SetUp left.
    const std::vector<Road> roads{
        {"form-less save", [this] {
             try {
                 // Only a RelocationClash is caught. Any other exception escapes and fails the
                 // test, and a save without a clash returns a text that matches no expected
                 // message.
                 app->_save(false, true);
             } catch (const model_object::RelocationClash& error) {
                 return std::string(error.what());
             }
             return std::string("no clash raised");
         }},
        {"Save with the form accepted", [this] {
             connector->onSave = [](model_object::Structure&) { return Value(true); };
             app->Save();
             const auto errors = prompts->texts(client::MSG_ERROR);
             return errors.empty() ? std::string("nothing shown") : errors.front();
         }},
        {"the form's Apply", [this] {
             connector->onSave = [](model_object::Structure&) { return Value(client::FormConnector::APPLY); };
             app->Save();
             const auto errors = prompts->texts(client::MSG_ERROR);
             return errors.empty() ? std::string("nothing shown") : errors.front();
         }},
    };
    for (const auto& clash : clashes) {
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(clash.what) + ", " + road.what);
            // GoogleTest has already run SetUp once and runs TearDown once more at the end.
            // Tearing down first keeps the calls paired while each of the six combinations starts
            // afresh.
            TearDown();
            SetUp();
            start(clash.fixture);
            const fs::path there = fs::path(pws()) / "pin.fprt";
            if (clash.pinAlreadyThere) {
                // No save has run yet, so the work space folder may not exist.
                fs::create_directories(pws());
                // The temporary stream closes at the end of this statement, so the content is on
                // disk before the save looks at it.
                std::ofstream(there) << "another pin";
            }
            const std::string shown = road.run();
            EXPECT_EQ(shown.rfind(clash.message, 0), 0u) << shown;
            EXPECT_EQ(fake->document_count(), 0u) << "nothing reached the ERP";
            EXPECT_FALSE(fs::exists(fs::path(pws()) / "top.fasm")) << "nothing was brought into the work space";
            EXPECT_FALSE(fs::exists(fs::path(pws()) / "arm.fprt"));
            if (clash.pinAlreadyThere)
                EXPECT_EQ(contentOf(there), "another pin") << "the file already there is untouched";
            else
                EXPECT_FALSE(fs::exists(there));
        }
    }
}

// An in-memory ERP whose save waits until the test lets it go (at most a few seconds).
class HeldSaveBackend : public vuvidevur::backends::fake::FakeBackend {
public:
    // Runs on the job's thread when saving goes on in the background. The lock is released before
    // the real save starts, so letItGo never has to wait for that save.
    vuvidevur::core::SaveResult save(const Value& structure, vuvidevur::core::Progress* progress) override {
        {
            std::unique_lock lock(mutex);
            // The predicate covers a wake-up without cause and a letItGo that came before the
            // wait. After three seconds the save goes on anyway, so a failing test cannot hang.
            released.wait_for(lock, std::chrono::seconds(3), [this] { return letGo; });
        }
        auto result = FakeBackend::save(structure, progress);
        // Set after the base class has saved, so whoever sees ended as true can expect the
        // documents in the ERP.
        ended = true;
        return result;
    }
    void letItGo() {
        {
            std::lock_guard lock(mutex);
            letGo = true;
        }
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
    // Atomic because the test polls it without taking the mutex, while letGo is read and written
    // only under it.
    std::atomic<bool> ended{false};
};

TEST_F(EngineSave, TheCustomerHooksGetTheStructureThenEachFileAndOneFailingFileIsOnlyLogged) {
    start(assemblyFixture());
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    const fs::path module = fs::path(configuration.user_data_dir()) / "fennix_custom_settings.py";
    fs::copy_file(fs::path(LARKSPAN_FIXTURES_DIR) / "kestro_plm_core" / "custom_settings" / "layer_rename_flags.py",
                  module, fs::copy_options::overwrite_existing);
    // Replaces whatever mode the copy took over from the source file with read and write for the
    // owner alone, before the settings are loaded.
    fs::permissions(module, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    configuration.load_local_settings("fakecadplm");
    auto structure = app->_cadIntegration->getActiveStructure();
    structure->load("all");
    // Starts after the structure is loaded, so the counts below cover only what the hooks log.
    LogCapture log;
    app->_customAfterLoad(*structure);
    // The customer's error as Python writes it, for the one file it failed on.
    EXPECT_EQ(log.matching("hookRenameFlags error on ").size(), 1u);
    EXPECT_EQ(log.matching("hookRenameFlags error on " + path("arm.fprt") + ": ValueError('no flags for the arm')").size(),
              1u)
        << (log.matching("hookRenameFlags error on ").empty() ? "" : log.matching("hookRenameFlags error on ")[0]);
    // Reads the list from the module already loaded in the interpreter, the one the hooks filled.
    // The structure comes first, then two of its three files: arm.fprt is missing because its hook
    // raised, and pin.fprt is there all the same.
    EXPECT_EQ(python::evaluate("__import__('sys').modules['fennix_custom_settings'].seen"),
              Value::array({"container of 3 files, root " + path("top.fasm") + " first: True", path("top.fasm"),
                            path("pin.fprt")}));
}

TEST_F(EngineSave, WithBackgroundSavingTheSaveAnswersAtOnceAndTheJobEndsOnItsOwn) {
    // Put in place before start, so that the engine is set up with the backend that holds its
    // save.
    auto held = useFake<HeldSaveBackend>();
    start(assemblyFixture());
    cad::GLOBAL_CONFIGURATION().set_no_thread_save(false);
    EXPECT_EQ(app->_save(false, false), Value(client::S_OK));
    // Had _save waited for the job, the hold would have run out after three seconds and ended
    // would be true by now.
    EXPECT_FALSE(held->ended) << "the save waited for its job";
    held->letItGo();
    // Polls for up to 300 times 10 ms, about three seconds, and stops as soon as the job has
    // ended.
    for (int i = 0; i < 300 && !held->ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(held->ended);
    EXPECT_NE(erpDocument("D-TOP"), nullptr) << "the job finished on its own";
    cad::GLOBAL_CONFIGURATION().set_no_thread_save(true);
}

}  // namespace
}  // namespace kestro_plm_core::testing
