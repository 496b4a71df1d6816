// A work space the CAD cannot write into: each command that saves files there tells the user
// which file and folder cannot be written and what Odoo holds, in words, not as the CAD's
// automation error; nothing half made is left, and once the folder is writable again the same
// command does the whole work.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine_support.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/structure.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;

// The folder made, or made again, writable or not for its owner (the CAD refuses a folder whose
// mode bits refuse writing, as a real CAD's save into a folder it may not write fails).
void setFolderWritable(const std::string& folder, bool writable) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_write, writable ? fs::perm_options::add : fs::perm_options::remove);
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    return out;
}

class EngineUnwritable : public EngineTest {
protected:
    void TearDown() override {
        if (app) setFolderWritable(pws(), true);
        EngineTest::TearDown();
    }
    // The one message shown, of any kind.
    std::string onlyMessage() const {
        EXPECT_EQ(prompts->shown.size(), 1u);
        return prompts->shown.empty() ? std::string() : prompts->shown.front().message;
    }
    std::string refusal(const std::string& file) const {
        return pws() + "/" + file + " cannot be written: its folder " + pws() +
               " cannot be written. Make the folder writable for you, then try again.";
    }
};

// The save that brings an assembly's files into the work space stops at the first file the
// folder refuses: the user reads which file and folder, and that Odoo got nothing; nothing is
// left in the work space or Odoo, the CAD keeps the files where they were, and once the folder
// is writable the same command saves the whole assembly.
TEST_F(EngineUnwritable, TheSaveIntoTheWorkSpaceSaysWhichFolderAndLeavesNothingHalfMade) {
    struct Road {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Road> roads{
        {"Check in of a file Odoo has no document of, the save agreed to",
         [this] {
             connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) { return plan; };
             prompts->answers = {true};
             app->CheckInRecursive();
         }},
        {"Save with the form accepted",
         [this] {
             connector->onSave = [](model_object::Structure&) { return Value(true); };
             app->Save();
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        TearDown();
        SetUp();
        start(assemblyFixture());
        setFolderWritable(pws(), false);
        road.run();
        const std::string message = onlyMessage();
        EXPECT_EQ(message, refusal("arm.fprt") + "\n\nThe save stopped before it sent anything to Odoo.");
        EXPECT_EQ(message.find("Exception occurred"), std::string::npos) << message;
        EXPECT_EQ(prompts->shown.front().type, client::MSG_ERROR);
        EXPECT_EQ(fake->document_count(), 0u) << "nothing reached Odoo";
        EXPECT_TRUE(entriesOf(pws()).empty()) << "nothing half copied into the work space";
        EXPECT_EQ(app->_cadIntegration->getActiveNodeObject()->fileName(), path("top.fasm"));
        EXPECT_TRUE(fs::exists(path("arm.fprt")) && fs::exists(path("pin.fprt")));

        setFolderWritable(pws(), true);
        prompts->shown.clear();
        prompts->answers = {true};
        road.run();
        EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
        for (const std::string code : {"D-TOP", "D-ARM", "D-PIN"})
            EXPECT_NE(erpDocument(code), nullptr) << code << " saved once the folder is writable";
        for (const char* file : {"top.fasm", "arm.fprt", "pin.fprt"})
            EXPECT_TRUE(fs::exists(pws() + "/" + file)) << file << " brought into the work space";
    }
}

// A clone's file, saved under its new name into a work space that refuses it: no clone, said as
// such, and Odoo holds nothing of it; the source stays as it was.
TEST_F(EngineUnwritable, ACloneWhoseFileTheWorkSpaceRefusesIsNoCloneAndSaysSo) {
    startWithSavedPart();
    const std::string source = app->_cadIntegration->getActiveNodeObject()->fileName();
    connector->onEdit = [](model_object::FileModelObject& node, const std::string&) {
        node.cloneProperty();
        node.setOdooProps(Value{{"document_code", "D-ARM2"}, {"document_revision", 0}},
                          Value{{"product_code", "P-ARM2"}, {"product_revision", 0}});
        node.rename();
        node.write();
        return std::string("writeNew");
    };
    const std::size_t documents = fake->document_count();
    setFolderWritable(pws(), false);
    app->Clone();
    const std::string message = onlyMessage();
    EXPECT_TRUE(message.starts_with("No clone was made: " + pws() + "/")) << message;
    EXPECT_TRUE(message.ends_with(" cannot be written: its folder " + pws() +
                                  " cannot be written. Make the folder writable for you, then try again.\n\n"
                                  "Nothing was changed in Odoo."))
        << message;
    EXPECT_EQ(fake->document_count(), documents);
    EXPECT_TRUE(fake->find_products("P-ARM2", 0).empty());
    EXPECT_EQ(entriesOf(pws()), std::vector<std::string>{"arm.fprt"}) << "no copy in the work space";
    EXPECT_EQ(app->_cadIntegration->getActiveNodeObject()->fileName(), source);
}

// A file already holding the clone's name in the work space, met by the form's save under the new
// name or by the save into Odoo after it: the clone says that the work space stopped it, never
// that Odoo did, and the form's road says no clone was made, Odoo left as it was.
TEST_F(EngineUnwritable, AFileThatHoldsTheClonesNameIsTheWorkSpacesStopNotOdoos) {
    startWithSavedPart();
    fs::path taken;
    connector->onEdit = [this, &taken](model_object::FileModelObject& node, const std::string&) {
        node.cloneProperty();
        node.setOdooProps(Value{{"document_code", "D-ARM2"}, {"document_revision", 0}},
                          Value{{"product_code", "P-ARM2"}, {"product_revision", 0}});
        // The name the ERP gives next ("DOC" and its next number) is already a file's there.
        const std::string given = fake->next_document_name();
        char next[32];
        std::snprintf(next, sizeof next, "DOC%06lld.fprt", std::stoll(given.substr(3)) + 1);
        taken = fs::path(pws()) / next;
        std::ofstream(taken) << "another document's file";
        node.rename();
        node.write();
        return std::string("writeNew");
    };
    const std::size_t documents = fake->document_count();
    app->Clone();
    const std::string message = onlyMessage();
    EXPECT_TRUE(message.starts_with("No clone was made: " + taken.string() + " already exists: ")) << message;
    EXPECT_TRUE(message.ends_with("is not saved over it\n\nNothing was changed in Odoo.")) << message;
    EXPECT_EQ(fake->document_count(), documents);
    EXPECT_TRUE(fake->find_products("P-ARM2", 0).empty());

    // The same stop met by the save after the form: a file of the clone's structure that the save
    // would bring into the work space onto a file already there.
    auto node = app->_cadIntegration->getActiveNodeObject();
    model_object::SaveMessage clash;
    clash.title = "pin.fprt is already in the PWS";
    clash.message = "Change the document code or the rename, or move the file that is there.";
    for (const auto& [what, words] :
         std::vector<std::pair<std::string, std::string>>{
             {"clone", app->_cloneNotWhole(*node, model_object::RelocationClash({clash}))},
             {"new revision", app->_revisionNotWhole(*node, model_object::RelocationClash({clash}))}}) {
        SCOPED_TRACE(what);
        EXPECT_NE(words.find("is not saved whole: a file of it could not be written.\npin.fprt is already in the PWS"),
                  std::string::npos)
            << words;
        EXPECT_EQ(words.find("Odoo stopped"), std::string::npos) << words;
    }
}

// A new revision whose file the CAD cannot save where it is: the warning says that its folder
// cannot be written, where it said only that the CAD still held changes.
TEST_F(EngineUnwritable, ARevisionTheFolderRefusesNamesTheFolder) {
    startWithSavedPart();
    const std::string part = app->_cadIntegration->getActiveNodeObject()->fileName();
    Value& record = *fake->document_record(fake->find_documents("D-ARM", 0).front().key().get<std::int64_t>());
    record["state"] = "released";
    record["checked_out_by"] = nullptr;
    connector->buttonAnswer = "document";
    setFolderWritable(pws(), false);
    app->NewRevision();
    EXPECT_EQ(onlyMessage(), "The CAD did not save " + part + ": no new revision was made.\nits folder " + pws() +
                                 " cannot be written");
    EXPECT_TRUE(fake->find_documents("D-ARM", 1).empty()) << "no new revision in Odoo";
}

}  // namespace
}  // namespace kestro_plm_core::testing
