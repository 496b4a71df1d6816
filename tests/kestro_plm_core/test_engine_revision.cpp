// The new revision command: what the ERP lets be revised, the choice of the user, the drawings
// of a model, and the save of the revised file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/pycompat.h"
#include "engine_support.h"
#include "kestro_plm_core/cad/attribute_entry.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/dispatch.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
using common::Value;

class EngineRevision : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        startWithSavedPart();
    }
    Value& document(const std::string& code, int revision = 0) {
        return *fake->document_record(fake->find_documents(code, revision).front().key().get<std::int64_t>());
    }
    void release() {
        document("D-ARM")["state"] = "released";
        document("D-ARM")["checked_out_by"] = nullptr;
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& b : connector->buttons) out.push_back(b.lable + "=" + b.ret.value_or("(none)"));
        return out;
    }
    // Runs New Revision answering `choice` where the file keeps one revision for its product and
    // its document: the template links the product's revision property to no field of its own.
    void newRevisionWithOneRevisionForBoth(const std::string& choice) {
        auto layer = std::make_shared<cad::FixedLayer>();
        cad::AttributeEntry elsewhere;
        elsewhere.odoo = "x_unlinked";
        layer->productAttributes = cad::AttributeDict{{"odoo_product_revision", cad::makeEntry(elsewhere)}};
        cad::GLOBAL_CONFIGURATION().setCadExtention(layer);
        cad::GLOBAL_CONFIGURATION().update_all_settings();
        connector->buttonAnswer = choice;
        app->NewRevision();
        cad::GLOBAL_CONFIGURATION().setCadExtention(std::make_shared<cad::MonkeyObject>());
        cad::GLOBAL_CONFIGURATION().update_all_settings();
    }
    // New Revision of one of the two alone, refused: one warning beginning with `words` and
    // giving `advice`, no revision of either in the ERP, the file's revision as it was.
    void expectRefusedAlone(const std::string& words, const std::string& advice) {
        const auto warnings = prompts->texts(client::MSG_WARNING);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with("This file keeps one revision for its product and its document (its property "
                                            "odoo_document_revision): " + words))
            << warnings[0];
        EXPECT_NE(warnings[0].find("\n\n" + advice + ", or link the product's revision"), std::string::npos) << warnings[0];
        EXPECT_TRUE(fake->find_products("P-ARM", 1).empty()) << "no product revision";
        EXPECT_TRUE(fake->find_documents("D-ARM", 1).empty()) << "no document of the new revision";
        EXPECT_EQ(app->_cadIntegration->getActiveNodeObject()->getDocumentProp("document_revision", true), Value(0));
    }
};

TEST_F(EngineRevision, NothingRevisableIsSaidAndNothingChanges) {
    EXPECT_EQ(app->NewRevision(), Value());
    EXPECT_EQ(prompts->texts(client::MSG_ERROR),
              std::vector<std::string>{"Product and document not revisable\n\nOdoo makes a new revision of a released "
                                       "product or document only: release it first with Workflow (Confirm, then "
                                       "Release)."});
    EXPECT_TRUE(connector->buttons.empty());
}

// A file of an older revision (a download of an assembly that links it brings it back) is not
// revisable, Odoo revising the latest only: the user is told which revision Odoo has, not sent to
// Workflow to release what Odoo released long ago.
TEST_F(EngineRevision, AFileOfAnOlderRevisionIsToldOdoosLatestNotToReleaseIt) {
    // The file's revision 0 is not revisable (plm answers so for an older revision; here it is
    // a draft besides), and Odoo holds revisions 1 and 2 of its code.
    fake->add_document("D-ARM", 1, "arm.fcad", {}, "released");
    fake->add_document("D-ARM", 2, "arm.fcad", {}, "draft");
    fake->add_document("D-OTHER", 7, "other.fcad", {}, "released");
    EXPECT_EQ(app->NewRevision(), Value());
    const std::string file = kestrova::filesystem::paths::baseName(app->_cadIntegration->getActiveNodeObject()->fileName());
    EXPECT_EQ(prompts->texts(client::MSG_ERROR),
              std::vector<std::string>{"Product and document not revisable\n\n" + file +
                                       " here is revision 0, Odoo has revision 2: open the latest and revise it by hand"});
    EXPECT_TRUE(connector->buttons.empty());
    EXPECT_EQ(fake->find_documents("D-ARM", 3).size(), 0u);
}

TEST_F(EngineRevision, TheChoiceOffersWhatIsRevisableAndClosingItChangesNothing) {
    release();
    app->NewRevision();
    EXPECT_EQ(labels(), std::vector<std::string>{"Document=document"});
    // Titled for the command and asking what the buttons choose, with why these are offered.
    ASSERT_FALSE(connector->dialogs.empty());
    EXPECT_EQ(connector->dialogs.back(),
              (std::pair<std::string, std::string>{"buttons", "New Revision: Odoo has released this file's document, "
                                                              "not its product. Make a new revision of:"}));
    EXPECT_EQ(fake->find_documents("D-ARM", 1).size(), 0u);
    EXPECT_EQ(app->_cadIntegration->getActiveNodeObject()->getDocumentProp("document_revision"), Value(0));
}

TEST_F(EngineRevision, ANewDocumentRevisionIsWrittenIntoTheFileAndSavedToTheErp) {
    release();
    connector->buttonAnswer = "document";
    app->NewRevision();
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    auto node = app->_cadIntegration->getActiveNodeObject();
    EXPECT_EQ(node->getDocumentProp("document_revision", true), Value(1));
    ASSERT_EQ(fake->find_documents("D-ARM", 1).size(), 1u) << "the ERP holds the new revision";
    EXPECT_FALSE(kestrova::filesystem::paths::isReadOnly(node->fileName()));
}

// The CAD closed while the choice of what to revise shows: no revision is made in Odoo, the
// file keeps its revision, and the user is told the CAD was closed.
TEST_F(EngineRevision, ACadClosedWhileTheChoiceShowsMakesNoRevisionAndSaysSo) {
    release();
    const std::string file = app->_cadIntegration->getActiveNodeObject()->fileName();
    connector->buttonAnswer = "document";
    connector->onButtons = [this] { cad->model().application()->call("Quit"); };
    app->NewRevision();
    EXPECT_TRUE(fake->find_documents("D-ARM", 1).empty()) << "no document of a new revision";
    EXPECT_EQ(document("D-ARM")["state"], "released");
    EXPECT_EQ(Value::parse(kestrova::filesystem::readFileContent(file))["propertySets"]["Custom"]["odoo_document_revision"],
              Value(0))
        << "the file keeps its revision";
    EXPECT_EQ(prompts->texts(client::MSG_ERROR),
              std::vector<std::string>{"FakeCad was closed, or no longer answers: open it again and try again."});
}

// Where the file keeps one revision for its product and its document (no property of the
// product's own), the product alone is not revised: the file's revision would make a document of
// it beside Odoo's revisions. Said, and nothing is changed.
TEST_F(EngineRevision, TheProductAloneIsNotRevisedWhereTheFileHasOneRevisionForBoth) {
    const auto product = fake->find_products("P-ARM", 0).front();
    fake->write_product(product, Value{{"state", "released"}});
    newRevisionWithOneRevisionForBoth("product");
    expectRefusedAlone("a new revision of the product alone would make a document",
                       "Release the document too (Workflow) and make a new revision of both");
}

// The same for the document alone: the file's one revision would make a product of the new
// revision beside Odoo's revisions of it. Said before anything changes: after the choice where
// the product is released too (both offered), before it where the document alone is.
TEST_F(EngineRevision, TheDocumentAloneIsNotRevisedWhereTheFileHasOneRevisionForBoth) {
    for (const bool productReleased : {true, false}) {
        SCOPED_TRACE(productReleased ? "the product released too" : "the document alone released");
        if (!productReleased) {  // each case from the same start
            TearDown();
            SetUp();
        }
        release();
        if (productReleased) fake->write_product(fake->find_products("P-ARM", 0).front(), Value{{"state", "released"}});
        newRevisionWithOneRevisionForBoth("document");
        EXPECT_EQ(connector->buttons.empty(), !productReleased) << "no choice of one button that is refused";
        // Both released, the way out is the choice of both, not a release.
        expectRefusedAlone("a new revision of the document alone would make a product",
                           productReleased ? "Choose Product & Document to make a new revision of both"
                                           : "Release the product too (Workflow) and make a new revision of both");
    }
}

TEST_F(EngineRevision, ARevisionTheCadDidNotSaveIsNoRevision) {
    // The CAD leaves the changes unsaved, or refuses the save in its own words: either is told,
    // the CAD's words not sent to the log alone.
    const std::vector<std::pair<bool, std::string>> cases{{true, "the CAD still holds changes not saved"},
                                                          {false, "The document is open read-only."}};
    for (const auto& [keepsChanges, reason] : cases) {
        SCOPED_TRACE(reason);
        if (&reason != &cases.front().second) {  // each case from the same start
            TearDown();
            SetUp();
        }
        release();
        connector->buttonAnswer = "document";
        const std::string part = app->_cadIntegration->getActiveNodeObject()->fileName();
        if (keepsChanges)
            cad->model().store().find(part)->data["saveKeepsChanges"] = true;
        else
            refuseCadSave(reason);
        app->NewRevision();
        EXPECT_EQ(prompts->texts(client::MSG_WARNING),
                  std::vector<std::string>{"The CAD did not save " + part + ": no new revision was made.\n" + reason});
        EXPECT_TRUE(fake->find_documents("D-ARM", 1).empty());
    }
}

// The in-memory ERP refusing to remove a product, as Odoo refuses a user without that right.
class KeepsProducts : public vuvidevur::backends::fake::FakeBackend {
public:
    void delete_product(const vuvidevur::core::ErpRef&) override {
        throw vuvidevur::core::ErpServerError("You are not allowed to delete 'Product' (product.product) records.");
    }
};

// A released part whose New Revision's save the CAD fails, by a work space it cannot write into
// or by the CAD's own refusal; the product form, confirmed, makes its product in Odoo as the
// connector's form does.
class EngineRevisionNotSaved : public EngineRevision {
protected:
    void TearDown() override {
        if (app) fs::permissions(pws(), fs::perms::owner_write, fs::perm_options::add);
        EngineRevision::TearDown();
    }
    void releaseBoth() {
        release();
        fake->write_product(fake->find_products("P-ARM", 0).front(), Value{{"state", "released"}});
    }
    // The form's Ok: the product's revision raised on the node, its product made in Odoo at that
    // revision and told as the one the form made, the node's values written into the CAD's document.
    void confirmTheForm() {
        connector->onEdit = [this](model_object::FileModelObject& node, const std::string& mode) {
            EXPECT_EQ(mode, "REVISION");
            node.revisionProductProperty();
            const Value product = node.getOdooProps().second;
            connector->productMadeByForm =
                fake->create_product(Value{{"product_code", product["product_code"]},
                                           {"product_revision", product["product_revision"]}})
                    .key();
            node.write();
            return std::string("write");
        };
    }
    enum class Fault { FOLDER, CAD_REFUSES };
    void failTheCadSave(Fault fault) {
        if (fault == Fault::FOLDER)
            fs::permissions(pws(), fs::perms::owner_write, fs::perm_options::remove);
        else
            refuseCadSave("The document is open read-only.");
    }
    void mendTheCadSave() {
        fs::permissions(pws(), fs::perms::owner_write, fs::perm_options::add);
        cad->model().monitor()->clearFaults();
    }
    std::string reasonOf(Fault fault) const {
        return fault == Fault::FOLDER ? "its folder " + pws() + " cannot be written" : "The document is open read-only.";
    }
    // The revisions the CAD's document holds now: (document's, product's).
    std::pair<Value, Value> revisionsInCad() {
        auto node = app->_cadIntegration->getActiveNodeObject();
        const auto [document, product] = node->getOdooProps();
        return {document.value("document_revision", Value()), product.value("product_revision", Value())};
    }
};

// A new revision the CAD did not save is none: the product its form made is taken back out of
// Odoo, the CAD's document is at the revision it had, and the words, which say so, are true. The
// next New Revision, the cause mended, makes the revision whole as the first did.
TEST_F(EngineRevisionNotSaved, ARevisionTheCadDidNotSaveIsTakenBackFromOdooAndTheCad) {
    struct Case {
        const char* what;
        std::string mode;
        Fault fault;
    };
    const std::vector<Case> cases{
        {"both, the folder refusing", "product-document", Fault::FOLDER},
        {"both, the CAD refusing", "product-document", Fault::CAD_REFUSES},
        {"the document alone, the folder refusing", "document", Fault::FOLDER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != &cases.front()) {  // each case from the same start
            TearDown();
            SetUp();
        }
        const bool both = c.mode == "product-document";
        both ? releaseBoth() : release();
        const std::string part = app->_cadIntegration->getActiveNodeObject()->fileName();
        confirmTheForm();
        connector->buttonAnswer = c.mode;
        failTheCadSave(c.fault);
        app->NewRevision();
        ASSERT_EQ(prompts->shown.size(), 1u) << prompts->shown.back().message;
        EXPECT_EQ(prompts->texts(client::MSG_WARNING),
                  std::vector<std::string>{"The CAD did not save " + part + ": no new revision was made.\n" +
                                           reasonOf(c.fault)});
        EXPECT_EQ(std::any_of(connector->dialogs.begin(), connector->dialogs.end(),
                              [](const auto& shown) { return shown.first == "edit REVISION"; }),
                  both)
            << "the product form is shown for the product's revision only";
        EXPECT_TRUE(fake->find_products("P-ARM", 1).empty()) << "the product the form made is still in Odoo";
        EXPECT_EQ(fake->find_products("P-ARM", 0).size(), 1u);
        EXPECT_TRUE(fake->find_documents("D-ARM", 1).empty());
        EXPECT_EQ(revisionsInCad(), (std::pair<Value, Value>{0, 0})) << "the CAD's document kept the new revision";
        EXPECT_TRUE(kestrova::filesystem::paths::isReadOnly(part));

        mendTheCadSave();
        prompts->shown.clear();
        connector->dialogs.clear();
        app->NewRevision();
        EXPECT_TRUE(prompts->shown.empty()) << prompts->shown.front().message;
        EXPECT_TRUE(prompts->questions.empty()) << "a revision half made was offered: " << prompts->questions.front();
        EXPECT_EQ(fake->find_products("P-ARM", 1).size(), both ? 1u : 0u);
        EXPECT_EQ(fake->find_documents("D-ARM", 1).size(), 1u);
        EXPECT_EQ(revisionsInCad(), (std::pair<Value, Value>{1, both ? 1 : 0}));
    }
}

// Where Odoo refuses to remove the product the form made, the words say what Odoo holds and that
// New Revision finishes it, and the CAD's document stays at that revision; the next New Revision,
// the cause mended, offers to save it whole and makes no second product.
TEST_F(EngineRevisionNotSaved, AProductOdooKeepsIsSaidAndTheNextNewRevisionFinishesIt) {
    TearDown();
    EngineTest::SetUp();
    useFake<KeepsProducts>();
    startWithSavedPart();
    releaseBoth();
    const std::string part = app->_cadIntegration->getActiveNodeObject()->fileName();
    confirmTheForm();
    connector->buttonAnswer = "product-document";
    failTheCadSave(Fault::FOLDER);
    app->NewRevision();
    EXPECT_EQ(prompts->texts(client::MSG_WARNING),
              std::vector<std::string>{
                  "The CAD did not save " + part + ".\n" + reasonOf(Fault::FOLDER) +
                  "\n\nOdoo holds the product P-ARM revision 1, which the new revision's form made: it could not be "
                  "removed. The CAD's document holds that revision, not saved.\nOnce the cause is mended, New Revision "
                  "on this file saves the revision into Odoo whole.\n\nWhy the product was not removed: You are not "
                  "allowed to delete 'Product' (product.product) records."});
    EXPECT_EQ(fake->find_products("P-ARM", 1).size(), 1u);
    EXPECT_EQ(revisionsInCad(), (std::pair<Value, Value>{1, 1}));

    mendTheCadSave();
    prompts->shown.clear();
    prompts->answers = {true};
    app->NewRevision();
    ASSERT_EQ(prompts->questions.size(), 1u);
    EXPECT_TRUE(prompts->questions[0].starts_with("Odoo holds no document of revision 1 of D-ARM")) << prompts->questions[0];
    EXPECT_TRUE(prompts->shown.empty()) << prompts->shown.front().message;
    EXPECT_EQ(fake->find_products("P-ARM", 1).size(), 1u) << "one product of revision 1";
    EXPECT_EQ(fake->find_documents("D-ARM", 1).size(), 1u);
}

TEST_F(EngineRevision, ADrawingWhoseFileNameIsNoPlainNameIsNotRevisedAndNothingIsWrittenOutside) {
    release();
    const fs::path outside = fs::path(pws()).parent_path();
    const std::vector<std::string> names = {"../outside.fdrw", (outside / "absolute.fdrw").string()};
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        codes.push_back("D-ARM-DRW" + std::to_string(i));
        const auto drawing = fake->add_document(codes.back(), 0, names[i], "drawing");
        Value& record = *fake->document_record(drawing.key().get<std::int64_t>());
        record["document_type"] = "2D";
        record["state"] = "released";
    }
    linkDocuments("D-ARM", codes);
    connector->buttonAnswer = "document";
    connector->onChoice = [](const std::vector<Value>& ids, const Value&) {
        return std::optional<std::vector<Value>>(ids);
    };
    app->NewRevision();
    ASSERT_EQ(fake->find_documents("D-ARM", 1).size(), 1u) << "the model is revised";
    const auto errors = prompts->texts(client::MSG_ERROR);
    ASSERT_EQ(errors.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(errors[i].rfind("A drawing was not revised: ", 0), 0u) << errors[i];
        EXPECT_NE(errors[i].find(common::pycompat::repr(Value(names[i])) + " is not a plain file name"),
                  std::string::npos)
            << errors[i];
    }
    EXPECT_FALSE(fs::exists(outside / "outside.fdrw"));
    EXPECT_FALSE(fs::exists(outside / "absolute.fdrw"));
}

TEST_F(EngineRevision, DrawingsThatCannotBeRevisedStopTheWholeRevision) {
    release();
    const auto drawing = fake->add_document("D-ARM-DRW", 0, "arm.fdrw");
    (*fake->document_record(drawing.key().get<std::int64_t>()))["document_type"] = "2D";
    linkDocuments("D-ARM", {"D-ARM-DRW"});
    connector->buttonAnswer = "document";
    std::vector<Value> offered;
    connector->onChoice = [&](const std::vector<Value>& ids, const Value&) {
        offered = ids;
        return std::optional<std::vector<Value>>(ids);
    };
    app->NewRevision();
    EXPECT_EQ(offered, std::vector<Value>{drawing.key()});
    EXPECT_EQ(connector->dialogs.back().second, "Revise these drawings with the model");
    EXPECT_EQ(prompts->texts(client::MSG_WARNING),
              std::vector<std::string>{
                  "These drawings cannot be revised, so no new revision was made:\nD-ARM-DRW revision 0"});
    EXPECT_EQ(fake->find_documents("D-ARM", 1).size(), 0u) << "the model is not revised either";
}

// A released drawing goes to its next revision with its model, whether its file holds its
// revision or, as a file whose first save wrote none (SolidWorks' custom "Revision" is written by
// New Revision only), holds no revision at all: such a file is revision 0, as it was saved. Taken
// for a revision "" beside Odoo's 0, it was told to be opened at its latest and revised by hand.
TEST_F(EngineRevision, AReleasedDrawingIsRevisedWithItsModelWhetherOrNotItsFileHoldsItsRevision) {
    for (const bool fileHoldsRevision : {true, false}) {
        SCOPED_TRACE(fileHoldsRevision ? "the file holds revision 0" : "the file holds no revision");
        TearDown();
        SetUp();
        release();
        Value file = fixtureDocument("arm.fdrw", "drawing", "2D", "ARM-DRW", "Arm drawing");
        if (!fileHoldsRevision) file["propertySets"]["Custom"].erase("odoo_document_revision");
        const auto drawing = fake->add_document("D-ARM-DRW", 0, "arm.fdrw", file.dump());
        Value& record = *fake->document_record(drawing.key().get<std::int64_t>());
        record["document_type"] = "2D";
        record["state"] = "released";
        linkDocuments("D-ARM", {"D-ARM-DRW"});
        connector->buttonAnswer = "document";
        connector->onChoice = [](const std::vector<Value>& ids, const Value&) {
            return std::optional<std::vector<Value>>(ids);
        };
        app->NewRevision();
        EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
        EXPECT_EQ(fake->find_documents("D-ARM", 1).size(), 1u) << "the model is revised";
        EXPECT_EQ(fake->find_documents("D-ARM-DRW", 1).size(), 1u) << "the drawing is revised with it";
    }
}

TEST_F(EngineRevision, TheLatestRevisionOfEachDrawingCodeIsOffered) {
    const auto model1 = fake->add_document("M", 1, "m.fprt");
    fake->add_document("M", 0, "m0.fprt");
    const auto drawing0 = fake->add_document("DR", 0, "dr.fdrw");
    const auto drawing5 = fake->add_document("DR", 5, "dr5.fdrw");
    for (const auto& ref : {drawing0, drawing5})
        (*fake->document_record(ref.key().get<std::int64_t>()))["document_type"] = "2D";
    (*fake->document_record(model1.key().get<std::int64_t>()))["children"] = Value::array({drawing0.key()});
    EXPECT_EQ(app->_latestDrawingsOf("M"), std::vector<Value>{drawing5.key()});
    EXPECT_TRUE(app->_latestDrawingsOf("").empty());
}

// The in-memory ERP, keeping the structure of each save; it refuses the next saves, before or
// after writing them, while told to, as a server stops a save midway.
class RecordingSaves : public vuvidevur::backends::fake::FakeBackend {
public:
    vuvidevur::core::SaveResult save(const Value& structure, vuvidevur::core::Progress* progress = nullptr) override {
        structures.push_back(structure);
        if (refuse == Refuse::BEFORE) throw vuvidevur::core::ErpServerError("The server refused the save");
        auto saved = FakeBackend::save(structure, progress);
        if (refuse == Refuse::AFTER) throw vuvidevur::core::ErpServerError("The connection broke");
        if (refuse == Refuse::GONE)
            throw vuvidevur::core::ErpServerError(
                "connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: FATAL:  database "
                "\"plm\" does not exist");
        return saved;
    }
    enum class Refuse { NO, BEFORE, AFTER, GONE } refuse = Refuse::NO;
    std::vector<Value> structures;
};

// An assembly saved, its parts then checked in, its own document released: the state a new
// revision meets after a Check in and Workflow's Release.
class EngineAssemblyRevision : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<RecordingSaves>();
        start(assemblyFixture());
        saveAll();
        for (const char* code : {"D-TOP", "D-ARM", "D-PIN"}) {
            Value& record = document(code);
            record["checked_out_by"] = nullptr;
            setFileWritable(pws() + "/" + record.value(core::Field::DOCUMENT_FILE_NAME, std::string()), false);
        }
        document("D-TOP")["state"] = "released";
        erp->structures.clear();
        prompts->shown.clear();
    }
    Value& document(const std::string& code, int revision = 0) {
        return *fake->document_record(fake->find_documents(code, revision).front().key().get<std::int64_t>());
    }
    static void setFileWritable(const std::string& path, bool writable) {
        fs::permissions(path, fs::perms::owner_write, writable ? fs::perm_options::add : fs::perm_options::remove);
    }
    std::shared_ptr<RecordingSaves> erp;
};

// A revision's save writes what the revision changed and what the user holds checked out; a
// component whose file is read-only here (checked in) is linked as the ERP holds it, its
// product and document named by their ERP ids: Odoo refuses to save a document the user has
// not checked out, and the revision stayed half saved.
TEST_F(EngineAssemblyRevision, ComponentsNotTheUsersAreLinkedAsTheErpHoldsThem) {
    // The pin taken back by the user: writable, the user's to write.
    document("D-PIN")["checked_out_by"] = fake->user();
    setFileWritable(pws() + "/pin.fprt", true);
    connector->buttonAnswer = "document";
    app->NewRevision();
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    ASSERT_EQ(erp->structures.size(), 1u);
    const Value& structure = erp->structures.front();
    const Value& references = structure["references"];
    ASSERT_EQ(references.size(), 1u) << structure.dump();
    const std::string armKey = references.begin().key();
    const Value arm = references.begin().value();
    EXPECT_EQ(arm[0]["key"], fake->find_products("P-ARM", 0).front().key()) << arm.dump();
    EXPECT_EQ(arm[1]["key"], fake->find_documents("D-ARM", 0).front().key()) << arm.dump();
    EXPECT_NE(structure["product_document"].value(armKey, Value()), Value()) << "the arm's file is in the save";
    ASSERT_EQ(fake->find_documents("D-TOP", 1).size(), 1u) << "the ERP holds the new revision";
    // The bill of the revised assembly names both parts.
    const auto top = fake->find_products("P-TOP", 0).front();
    std::set<Value> lines;
    for (const auto& line : fake->product_record(top.key().get<std::int64_t>())->at("bom")) lines.insert(line[0]);
    EXPECT_EQ(lines, (std::set<Value>{fake->find_products("P-ARM", 0).front().key(),
                                      fake->find_products("P-PIN", 0).front().key()}));
}

// A read-only component the ERP does not hold is no link: it is written, as every new one is.
TEST_F(EngineAssemblyRevision, AReadOnlyComponentTheErpLacksIsWritten) {
    // The pin's file, read-only, now names a document code the ERP has none of.
    auto application = tessarix::utils::dispatchObject("FakeCad.Application", true);
    auto pin = tessarix::com::item(*application->object("Documents"), tessarix::com::Variant(pws() + "/pin.fprt"))
                   .toDispatch();
    tessarix::com::item(*tessarix::com::item(*pin->object("PropertySets"), tessarix::com::Variant("Custom")).toDispatch(),
                        tessarix::com::Variant("odoo_document_code"))
        .toDispatch()
        ->put("Value", tessarix::com::Variant("D-PIN-2"));
    connector->buttonAnswer = "document";
    app->NewRevision();
    ASSERT_EQ(erp->structures.size(), 1u);
    const Value& references = erp->structures.front()["references"];
    EXPECT_EQ(references.size(), 1u) << "the arm only: " << references.dump();
    EXPECT_EQ(fake->find_documents("D-PIN-2", 0).size(), 1u) << "the pin's document is written";
}

// A revision's save the server stops midway is no revision left half made without a word: the
// words say what the server holds of it and that New Revision finishes it; New Revision then
// offers to save it again as it stands, and saves it whole.
TEST_F(EngineAssemblyRevision, ARevisionWhoseSaveStoppedSaysWhatOdooHoldsAndNewRevisionFinishesIt) {
    struct Case {
        RecordingSaves::Refuse refuse;
        std::string held, offer;
    };
    const std::vector<Case> cases{
        {RecordingSaves::Refuse::BEFORE, "Odoo holds nothing of revision 1.",
         "Odoo holds no document of revision 1 of D-TOP, which this file is: the revision's save did not reach "
         "it.\n\nSave revision 1 into Odoo now, whole: its file, the files it uses and its bill of materials?"},
        {RecordingSaves::Refuse::AFTER, "Odoo holds of revision 1: its document, checked out to you.",
         "Odoo holds revision 1 of D-TOP checked out to you, not released, so it makes no new revision of it.\n\n"
         "Save revision 1 into Odoo again now, whole: its file, the files it uses and its bill of materials?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        if (&c != &cases.front()) {  // each case from the same start
            TearDown();
            SetUp();
        }
        erp->refuse = c.refuse;
        connector->buttonAnswer = "document";
        EXPECT_EQ(app->NewRevision(), Value());
        const auto errors = prompts->texts(client::MSG_ERROR);
        ASSERT_EQ(errors.size(), 1u) << "told once";
        const std::string reason =
            c.refuse == RecordingSaves::Refuse::BEFORE ? "The server refused the save" : "The connection broke";
        EXPECT_EQ(errors[0], "Revision 1 of D-TOP is not saved whole: Odoo stopped its save.\n" + reason + "\n\n" +
                                 c.held +
                                 "\nThe file here is revision 1, and yours to change.\n\nOnce the cause is mended, "
                                 "New Revision on this file saves the revision into Odoo whole.");
        const std::string top = app->_cadIntegration->getActiveNodeObject()->fileName();
        EXPECT_FALSE(kestrova::filesystem::paths::isReadOnly(top));

        erp->refuse = RecordingSaves::Refuse::NO;
        erp->structures.clear();
        prompts->shown.clear();
        prompts->answers = {true};
        app->NewRevision();
        ASSERT_FALSE(prompts->questions.empty()) << "New Revision offered nothing";
        EXPECT_EQ(prompts->questions.back(), c.offer);
        EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
        ASSERT_EQ(erp->structures.size(), 1u) << "saved again";
        EXPECT_EQ(erp->structures[0]["references"].size(), 2u) << "the parts linked as they are";
        ASSERT_EQ(fake->find_documents("D-TOP", 1).size(), 1u);
        EXPECT_EQ(document("D-TOP", 1)["checked_out_by"], fake->user());
        EXPECT_EQ(fake->find_documents("D-TOP", 2).size(), 0u) << "not revised a second time";
    }
}

// A revision whose save stopped after Odoo made its document is checked out to the user: a Check
// in before New Revision checked it in as it stood, without its bill, and New Revision then had
// nothing released to revise. The Check in saves it whole first, then checks it in.
TEST_F(EngineAssemblyRevision, ARevisionWhoseSaveStoppedIsSavedWholeBeforeACheckInChecksItIn) {
    erp->refuse = RecordingSaves::Refuse::AFTER;
    connector->buttonAnswer = "document";
    app->NewRevision();
    ASSERT_EQ(prompts->texts(client::MSG_ERROR).size(), 1u);
    ASSERT_EQ(fake->find_documents("D-TOP", 1).size(), 1u);

    erp->refuse = RecordingSaves::Refuse::NO;
    erp->structures.clear();
    prompts->shown.clear();
    prompts->answers = {true};
    connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) { return plan; };
    app->CheckInRecursive();
    ASSERT_FALSE(prompts->questions.empty()) << "Check in offered nothing";
    EXPECT_EQ(prompts->questions.front(), "Odoo holds the document of top.fasm checked out to you, but its last save "
                                          "into Odoo stopped before it was whole.\n\nSave it and the files it uses "
                                          "into Odoo again now, whole: its file, the files it uses and its bill of "
                                          "materials?");
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    ASSERT_EQ(erp->structures.size(), 1u) << "saved whole before the check-in";
    EXPECT_EQ(document("D-TOP", 1)["checked_out_by"], Value()) << "then checked in";
}

// A revision's save that met a database gone says so in the user's words, not PostgreSQL's.
TEST_F(EngineAssemblyRevision, ARevisionWhoseSaveMetADatabaseGoneSaysItInTheUsersWords) {
    erp->refuse = RecordingSaves::Refuse::GONE;
    connector->buttonAnswer = "document";
    app->NewRevision();
    const auto errors = prompts->texts(client::MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Revision 1 of D-TOP is not saved whole: Odoo stopped its save.\nOdoo no longer "
                                      "has the database \"plm\": ask the server's administrator\n\n"))
        << errors[0];
    EXPECT_EQ(errors[0].find("FATAL"), std::string::npos) << errors[0];
}

// A path the removal of the temporary download folder could not remove (a downloaded file
// arrives read-only) is made writable and readable, and removed once more; a second failure
// is the caller's.
TEST(RevisionDownloadFolder, APathThatWouldNotGoIsMadeWritableAndRemovedAgain) {
    TempDir dir;
    const fs::path file = dir.path() / "drawing.fdrw";
    std::ofstream(file) << "drawing";
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
    std::vector<std::string> retried;
    client::writable_and_again(
        [&](const std::string& path) {
            retried.push_back(path);
            fs::remove(path);
        },
        file.string());
    EXPECT_EQ(retried, std::vector<std::string>{file.string()});
    EXPECT_FALSE(fs::exists(file));
    std::ofstream(file) << "drawing";
    EXPECT_THROW(client::writable_and_again([](const std::string&) { throw fs::filesystem_error("again", std::make_error_code(std::errc::permission_denied)); },
                                            file.string()),
                 fs::filesystem_error);
    EXPECT_TRUE((fs::status(file).permissions() & fs::perms::owner_write) != fs::perms::none);
    EXPECT_THROW(client::writable_and_again([](const std::string&) {}, (dir.path() / "gone").string()),
                 fs::filesystem_error)
        << "a path that is not there is no path to make writable";
}

}  // namespace
}  // namespace kestro_plm_core::testing
