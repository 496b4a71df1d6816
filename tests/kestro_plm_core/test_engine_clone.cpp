// The clone command: the product form's answer, the clone saved to the ERP as a new document,
// the notes of where it came from, the parts it is derived from and the drawings of the model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "common/pycompat.h"
#include "engine_support.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/customer_layer.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/com/errors.h"
#include "tessarix/com/simulated.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A FakeCad file as the CAD saved it.
Value savedDocument(const std::string& path) { return Value::parse(fileText(path)); }

class EngineClone : public EngineTest {
protected:
    // The product form of a clone as the user fills it: the copy's codes "P-<code>" and
    // "D-<code>" put on the node, the file saved under the ERP's next document name in the
    // work space, and the values written into it. `codes` gives the code by the base name of
    // the file the form opens on.
    void acceptClonesAs(std::map<std::string, std::string> codes) {
        connector->onEdit = [codes](model_object::FileModelObject& node, const std::string&) {
            const std::string code = codes.at(kestrova::filesystem::paths::baseName(node.fileName()));
            node.cloneProperty();
            node.setOdooProps(Value{{"document_code", "D-" + code}, {"document_revision", 0}},
                              Value{{"product_code", "P-" + code}, {"product_revision", 0}});
            node.rename();
            node.write();
            return std::string("writeNew");
        };
    }
    // The form as the older tests fill it: new codes written into the same file.
    void acceptCloneAs(const std::string& code) {
        connector->onEdit = [code](model_object::FileModelObject& node, const std::string&) {
            node.setOdooProps(Value{{"document_code", "D-" + code}, {"document_revision", 0}},
                              Value{{"product_code", "P-" + code}, {"product_revision", 0}});
            node.write();
            return std::string("writeNew");
        };
    }
    // Every chooser answers all it offers.
    void chooseAll() {
        connector->onChoice = [](const std::vector<Value>& ids, const Value&) {
            return std::optional<std::vector<Value>>(ids);
        };
    }
    std::vector<std::string> notes() const {
        std::vector<std::string> out;
        for (const auto& [ref, text] : fake->notes()) out.push_back(ref.kind() + ": " + text);
        return out;
    }
    std::vector<std::string> choosers() const {
        std::vector<std::string> out;
        for (const auto& [dialog, detail] : connector->dialogs)
            if (dialog == "choice") out.push_back(detail);
        return out;
    }
    std::string activePath() { return app->_cadIntegration->getActiveNodeObject()->fileName(); }
    // The ERP keeps a drawing of the model D-ARM, "arm.fdrw", that is not in the work space:
    // a FakeCad drawing pointing at `model`.
    Value addArmDrawing(const std::string& model) {
        const auto ref = fake->add_document("D-ARM-DRW", 0, "arm.fdrw", fakecadDrawingFile("D-ARM-DRW", model));
        (*fake->document_record(ref.key().get<std::int64_t>()))["document_type"] = "2D";
        linkDocuments("D-ARM", {"D-ARM-DRW"});
        return ref.key();
    }
};

// The part "arm.fprt" derived from "base.fprt", both saved to the ERP.
Value derivedPartFixture() {
    Value arm = fixtureDocument("arm.fprt", "part", "3DP", "ARM", "Arm");
    arm["references"] = Value::array({"base.fprt"});
    arm["open"] = true;
    arm["active"] = true;
    return Value{{"documents", Value::array({arm, fixtureDocument("base.fprt", "part", "3DP", "BASE", "Base")})}};
}

// The in-memory ERP refusing saves while told to, as a server stops one.
class RefusingSaves : public vuvidevur::backends::fake::FakeBackend {
public:
    vuvidevur::core::SaveResult save(const Value& structure, vuvidevur::core::Progress* progress = nullptr) override {
        if (refuse) throw vuvidevur::core::ErpServerError("The server refused the save");
        return FakeBackend::save(structure, progress);
    }
    bool refuse = false;
};

// A clone whose save the server stops is said to be so, with what the server holds of it and
// the command that finishes it, which then does; nothing is noted of a clone not saved.
TEST_F(EngineClone, ACloneWhoseSaveStoppedSaysWhatOdooHoldsAndCheckOutFinishesIt) {
    auto erp = useFake<RefusingSaves>();
    startWithSavedPart();
    acceptClonesAs({{"arm.fprt", "ARM2"}});
    erp->refuse = true;
    EXPECT_EQ(app->Clone(), Value());
    const std::string clone = activePath();
    EXPECT_EQ(prompts->texts(client::MSG_ERROR),
              std::vector<std::string>{"The clone P-ARM2 is not saved whole: Odoo stopped its save.\nThe server "
                                       "refused the save\n\nOdoo holds nothing of it.\nIts file is " +
                                       clone +
                                       ", open in the CAD.\n\nOnce the cause is mended, Check out on this file "
                                       "saves the clone into Odoo whole, as a document checked out to you."});
    const std::string code = app->_cadIntegration->getActiveNodeObject()->getDocCode().get<std::string>();
    EXPECT_TRUE(fake->notes().empty());
    EXPECT_TRUE(fake->find_documents(code).empty());

    erp->refuse = false;
    prompts->shown.clear();
    prompts->answers = {true};
    app->CheckOutRecursive();
    ASSERT_EQ(fake->find_documents(code).size(), 1u) << "the clone is saved";
    EXPECT_EQ(erpDocument(code)->value("checked_out_by", Value()), fake->user());
}

// A clone whose save the server stops after its document exists is said with what Odoo holds of
// it and the command that finishes it, which then does: Check out on the file, its document the
// user's, saves it again whole (the message named Save current document, whose Upload writes
// the product and the bill, never the document's file or its links). Once whole, Check out has
// nothing more to offer.
TEST_F(EngineClone, ACloneWhoseSaveStoppedAfterItsDocumentIsFinishedByCheckOut) {
    auto erp = useFake<StopsAfterTheDocuments>();
    start(assemblyFixture());
    saveAll();
    prompts->shown.clear();
    acceptClonesAs({{"top.fasm", "TOP2"}});
    erp->stop = true;
    EXPECT_EQ(app->Clone(), Value());
    const std::string clone = activePath();
    const auto errors = prompts->texts(client::MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The clone P-TOP2 is not saved whole: Odoo stopped its save.\nThe server refused the bill of "
                         "materials\n\nOdoo holds of it: its product P-TOP2; its document, checked out to you.\nIts "
                         "file is " + clone + ", open in the CAD.\n\nOnce the cause is mended, Check out on this file "
                         "saves the clone into Odoo again, whole: its file, the files it uses and its bill of "
                         "materials.");
    const std::string code = app->_cadIntegration->getActiveNodeObject()->getDocCode().get<std::string>();
    ASSERT_EQ(fake->find_documents(code).size(), 1u) << "the clone's document is made";
    const auto product = fake->find_products("P-TOP2", 0);
    ASSERT_EQ(product.size(), 1u);
    const auto lines = [&] {
        std::set<Value> out;
        for (const auto& line : fake->product_record(product.front().key().get<std::int64_t>())->value("bom", Value::array()))
            out.insert(line[0]);
        return out;
    };
    ASSERT_TRUE(lines().empty()) << "no bill yet";

    erp->stop = false;
    prompts->shown.clear();
    prompts->answers = {true};
    app->CheckOutRecursive();
    ASSERT_EQ(prompts->questions.size(), 1u) << "Check out offered nothing";
    EXPECT_EQ(prompts->questions[0], "Odoo holds the document of " + kestrova::filesystem::paths::baseName(clone) +
                                         " checked out to you, but its last save into Odoo stopped before it was "
                                         "whole.\n\nSave it and the files it uses into Odoo again now, whole: its file, "
                                         "the files it uses and its bill of materials?");
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    EXPECT_EQ(lines(), (std::set<Value>{fake->find_products("P-ARM", 0).front().key(),
                                        fake->find_products("P-PIN", 0).front().key()}))
        << "the bill names the parts";

    prompts->questions.clear();
    prompts->shown.clear();
    app->CheckOutRecursive();
    EXPECT_TRUE(prompts->questions.empty()) << "nothing more to save";
}

TEST_F(EngineClone, ACancelledProductFormClonesNothing) {
    startWithSavedPart();
    addArmDrawing(activePath());
    const std::string source = activePath();
    const std::string before = fileText(source);
    EXPECT_EQ(app->Clone(), Value());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message, "Clone Operation Aborted");
    EXPECT_EQ(prompts->shown[0].msecs, client::NOTICE_MSECS);
    EXPECT_EQ(fake->document_count(), 2u) << "the part and its drawing only";
    EXPECT_TRUE(fake->notes().empty());
    EXPECT_TRUE(choosers().empty()) << "no drawing is offered without its model";
    EXPECT_EQ(fileText(source), before);
    EXPECT_EQ(activePath(), source);
}

TEST_F(EngineClone, TheCloneIsSavedAsANewDocumentAndNotedWithItsOrigin) {
    startWithSavedPart();
    acceptCloneAs("ARM2");
    app->Clone();
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    ASSERT_EQ(fake->find_documents("D-ARM2").size(), 1u);
    EXPECT_EQ(notes(), (std::vector<std::string>{"product: Cloned from product \"P-ARM\" revision 0",
                                                 "document: Cloned from document \"D-ARM\" revision 0"}));
}

// A file that holds no revision of its own (a SolidWorks part keeps none until a new revision
// writes one) reads its revision as an empty text: the notes name revision 0 for it, as for a
// revision the source does not give at all, not an empty one.
TEST_F(EngineClone, TheNotesNameRevisionZeroForASourceFileThatHoldsNoRevision) {
    struct Case {
        const char* label;
        Value documentRevision;  // what the source file holds, none: the property is missing
        Value productRevision;
    };
    const std::vector<Case> cases{{"blank texts", Value(""), Value("")},
                                  {"missing properties", Value(), Value()},
                                  {"a revision of its own", Value(3), Value(2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        Value part = fixtureDocument("arm.fprt", "part", "3DP", "ARM", "Arm");
        auto& custom = part["propertySets"]["Custom"];
        auto& configurationCustom = part["configurations"][0]["propertySets"]["Custom"];
        custom.erase("odoo_document_revision");
        configurationCustom.erase("odoo_product_revision");
        if (!c.documentRevision.is_null()) custom["odoo_document_revision"] = c.documentRevision;
        if (!c.productRevision.is_null()) configurationCustom["odoo_product_revision"] = c.productRevision;
        part["open"] = true;
        part["active"] = true;
        start(Value{{"documents", Value::array({part})}});
        ASSERT_EQ(app->Save(), Value(client::S_OK));
        prompts->shown.clear();
        acceptCloneAs("ARM2");
        app->Clone();
        const std::string document = c.documentRevision.is_number() ? c.documentRevision.dump() : "0";
        const std::string product = c.productRevision.is_number() ? c.productRevision.dump() : "0";
        EXPECT_EQ(notes(), (std::vector<std::string>{"product: Cloned from product \"P-ARM\" revision " + product,
                                                     "document: Cloned from document \"D-ARM\" revision " + document}));
    }
}

TEST_F(EngineClone, DrawingsAreNotClonedWhereTheCadCannotPointThemAtTheClone) {
    Value part = fixtureDocument("arm.fprt", "part", "3DP", "ARM", "Arm");
    part["open"] = true;
    part["active"] = true;
    start(Value{{"documents", Value::array({part})}}, "fakecadnorepoint");
    saveAll();
    prompts->shown.clear();
    addArmDrawing(activePath());
    acceptCloneAs("ARM3");
    app->Clone();
    EXPECT_EQ(fake->find_documents("D-ARM3").size(), 1u) << "the model's clone is made";
    EXPECT_EQ(prompts->texts(client::MSG_WARNING),
              std::vector<std::string>{"1 drawings of arm.fprt are in Odoo, but this CAD integration cannot point a "
                                       "drawing at the clone: they are not cloned."});
    EXPECT_TRUE(choosers().empty()) << "no drawing was offered";
}

TEST_F(EngineClone, APartIsClonedWithTheChosenDerivedPartsAndDrawingsEachPointingAtItsClone) {
    start(derivedPartFixture());
    saveAll();
    prompts->shown.clear();
    const std::string sourceModel = activePath();
    const std::string sourceBase = (fs::path(pws()) / "base.fprt").string();
    ASSERT_EQ(savedDocument(sourceModel)["references"], Value::array({sourceBase}));
    ASSERT_EQ(fake->find_documents("D-BASE").size(), 1u) << "the part is saved with the part it is derived from";
    addArmDrawing(sourceModel);
    const std::string modelBefore = fileText(sourceModel);
    const std::string baseBefore = fileText(sourceBase);
    const std::size_t documentsBefore = fake->document_count();
    acceptClonesAs({{"arm.fprt", "ARM2"}, {"base.fprt", "BASE2"}});
    chooseAll();

    EXPECT_EQ(app->Clone(), Value());
    ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    EXPECT_EQ(choosers(), (std::vector<std::string>{"Clone these derived parts with the part",
                                                    "Clone these drawings with the model"}));

    // The clone is active at the end, a new file in the work space pointing at the derived
    // clone, itself a new file.
    const std::string clonedModel = activePath();
    EXPECT_FALSE(kestrova::filesystem::paths::samePath(clonedModel, sourceModel));
    EXPECT_EQ(fs::path(clonedModel).parent_path(), fs::path(pws()));
    const Value clonedReferences = savedDocument(clonedModel)["references"];
    ASSERT_EQ(clonedReferences.size(), 1u);
    const std::string clonedBase = clonedReferences[0].get<std::string>();
    EXPECT_NE(clonedBase, sourceBase);
    EXPECT_EQ(fs::path(clonedBase).parent_path(), fs::path(pws()));
    EXPECT_EQ(savedDocument(clonedBase)["configurations"][0]["propertySets"]["Custom"]["odoo_product_code"], "P-BASE2");

    // The drawing's copy, under the name the ERP gave it, points at the clone and carries
    // the ERP's new code; the drawing itself was brought from the ERP and is as it came.
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(pws()))
        if (entry.path().extension() == ".fdrw" && entry.path().filename() != "arm.fdrw") copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    const Value copy = savedDocument(copies[0].string());
    EXPECT_EQ(copy["references"], Value::array({clonedModel}));
    const std::string copyCode = copies[0].stem().string();
    EXPECT_EQ(copy["propertySets"]["Custom"]["odoo_document_code"], copyCode);
    EXPECT_EQ(savedDocument((fs::path(pws()) / "arm.fdrw").string())["references"], Value::array({sourceModel}));

    // The sources are untouched.
    EXPECT_EQ(fileText(sourceModel), modelBefore);
    EXPECT_EQ(fileText(sourceBase), baseBefore);

    // The ERP has the three new documents, and each clone is noted with its origin, the
    // drawing's copy with the document only.
    EXPECT_EQ(fake->document_count(), documentsBefore + 3);
    const auto codeOf = [](const std::string& file) {
        return savedDocument(file)["propertySets"]["Custom"]["odoo_document_code"].get<std::string>();
    };
    EXPECT_EQ(fake->find_documents(codeOf(clonedModel)).size(), 1u);
    EXPECT_EQ(fake->find_documents(codeOf(clonedBase)).size(), 1u);
    EXPECT_EQ(fake->find_documents(copyCode).size(), 1u);
    EXPECT_EQ(notes(), (std::vector<std::string>{"product: Cloned from product \"P-ARM\" revision 0",
                                                 "document: Cloned from document \"D-ARM\" revision 0",
                                                 "product: Cloned from product \"P-BASE\" revision 0",
                                                 "document: Cloned from document \"D-BASE\" revision 0",
                                                 "document: Cloned from document \"D-ARM-DRW\" revision 0"}));
}

TEST_F(EngineClone, DerivedPartsAndDrawingsLeftUnchosenAreNotCloned) {
    start(derivedPartFixture());
    saveAll();
    prompts->shown.clear();
    const std::string sourceModel = activePath();
    addArmDrawing(sourceModel);
    acceptClonesAs({{"arm.fprt", "ARM2"}, {"base.fprt", "BASE2"}});
    connector->onChoice = [](const std::vector<Value>&, const Value&) {
        return std::optional<std::vector<Value>>(std::vector<Value>{});
    };
    app->Clone();
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    EXPECT_EQ(choosers().size(), 2u);
    // The clone keeps pointing at the source part, and no drawing was copied.
    EXPECT_EQ(savedDocument(activePath())["references"], Value::array({(fs::path(pws()) / "base.fprt").string()}));
    for (const auto& entry : fs::directory_iterator(pws())) EXPECT_NE(entry.path().extension(), ".fdrw");
    EXPECT_EQ(notes().size(), 2u) << "the clone's two notes only";
}

TEST_F(EngineClone, ADrawingIsClonedOnlyWithItsModel) {
    startWithSavedPart();
    const std::string sourceModel = activePath();
    // The drawing itself, active: its clone offers neither derived parts nor drawings.
    Value drawing = fixtureDocument("arm.fdrw", "drawing", "2D", "ARM-DRW", "Arm");
    drawing["references"] = Value::array({sourceModel});
    drawing["configurations"] = Value::array();
    const std::string drawingPath = (fs::path(pws()) / "arm.fdrw").string();
    std::ofstream(drawingPath) << Value{{"kind", "drawing"},
                                        {"propertySets", drawing["propertySets"]},
                                        {"references", drawing["references"]}}
                                      .dump();
    app->_cadIntegration->getNodeFromPath(drawingPath)->open(false);
    saveAll();
    prompts->shown.clear();
    linkDocuments("D-ARM", {"D-ARM-DRW"});
    // A drawing has no product of its own: the form gives it a new document code.
    connector->onEdit = [](model_object::FileModelObject& node, const std::string&) {
        node.setOdooProps(Value{{"document_code", "D-DRW2"}, {"document_revision", 0}});
        node.rename(false);
        node.write();
        return std::string("writeNew");
    };
    chooseAll();
    app->Clone();
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    EXPECT_TRUE(choosers().empty());
    const std::string clone = activePath();
    EXPECT_EQ(fs::path(clone).extension(), ".fdrw");
    EXPECT_EQ(savedDocument(clone)["references"], Value::array({sourceModel})) << "it still shows the model";
    EXPECT_EQ(notes(), std::vector<std::string>{"document: Cloned from document \"D-ARM-DRW\" revision 0"});
}

TEST_F(EngineClone, AFailedDrawingIsReportedAndTheNextOneIsStillCloned) {
    startWithSavedPart();
    const std::string sourceModel = activePath();
    const Value first = addArmDrawing(sourceModel);
    const auto second = fake->add_document("D-ARM-DRW2", 0, "arm2.fdrw", fakecadDrawingFile("D-ARM-DRW2", sourceModel));
    (*fake->document_record(second.key().get<std::int64_t>()))["document_type"] = "2D";
    linkDocuments("D-ARM", {"D-ARM-DRW", "D-ARM-DRW2"});
    // A file of the first copy's name is in the work space already: it is never saved over.
    const std::string taken = (fs::path(pws()) / "TAKEN.fdrw").string();
    std::ofstream(taken) << "kept";
    int calls = 0;
    connector->onCloneValues = [&](const Value& id) -> std::tuple<Value, Value, std::string, std::string> {
        ++calls;
        if (id == first) return {"TAKEN", 0, "TAKEN.fdrw", "arm.fdrw"};
        return {"NEW2", 0, "NEW2.fdrw", "arm2.fdrw"};
    };
    acceptClonesAs({{"arm.fprt", "ARM2"}});
    chooseAll();
    app->Clone();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(prompts->texts(client::MSG_ERROR),
              std::vector<std::string>{"A drawing was not cloned: " + taken + " is already in the PWS"});
    EXPECT_EQ(fileText(taken), "kept");
    EXPECT_EQ(fake->find_documents("NEW2").size(), 1u);
    EXPECT_EQ(savedDocument((fs::path(pws()) / "NEW2.fdrw").string())["references"], Value::array({activePath()}));
}

// The in-memory ERP whose downloads, once asked to, bring no file.
class EmptyDownloadFake : public vuvidevur::backends::fake::FakeBackend {
public:
    std::optional<vuvidevur::core::Path> download(const vuvidevur::core::ErpRef& ref, const vuvidevur::core::Path& workspace,
                                                  bool force_root) override {
        if (sendNothing) return std::nullopt;
        return FakeBackend::download(ref, workspace, force_root);
    }
    bool sendNothing = false;
};

TEST_F(EngineClone, ADrawingOdooSendsNoFileForIsNamedByItsId) {
    auto erp = useFake<EmptyDownloadFake>();
    startWithSavedPart();
    const Value drawing = addArmDrawing(activePath());
    erp->sendNothing = true;
    acceptClonesAs({{"arm.fprt", "ARM2"}});
    chooseAll();
    app->Clone();
    ASSERT_TRUE(drawing.is_number_integer());
    EXPECT_EQ(prompts->texts(client::MSG_ERROR),
              std::vector<std::string>{"A drawing was not cloned: Odoo sent no file for the drawing " +
                                       std::to_string(drawing.get<std::int64_t>())});
}

TEST_F(EngineClone, FileNamesFromTheErpThatAreNotPlainNamesAreRefused) {
    startWithSavedPart();
    const std::string sourceModel = activePath();
    addArmDrawing(sourceModel);
    const fs::path outside = fs::path(pws()).parent_path();
    struct Case {
        std::string copyName, sourceName, bad;
    };
    const std::vector<Case> cases = {
        {"../escaped.fdrw", "arm.fdrw", "../escaped.fdrw"},
        {(outside / "absolute.fdrw").string(), "arm.fdrw", (outside / "absolute.fdrw").string()},
        {"sub/nested.fdrw", "arm.fdrw", "sub/nested.fdrw"},
        {"fine.fdrw", "../arm.fdrw", "../arm.fdrw"},
        {"fine.fdrw", "..", ".."},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copyName + " / " + c.sourceName);
        // The source model is active again for each clone.
        app->_cadIntegration->getNodeFromPath(sourceModel)->open(false);
        prompts->shown.clear();
        acceptClonesAs({{"arm.fprt", "ARM" + std::to_string(10 + run++)}});
        chooseAll();
        connector->onCloneValues = [c](const Value&) -> std::tuple<Value, Value, std::string, std::string> {
            return {"X", 0, c.copyName, c.sourceName};
        };
        app->Clone();
        EXPECT_EQ(prompts->texts(client::MSG_ERROR),
                  std::vector<std::string>{"A drawing was not cloned: '" + c.bad + "' is not a plain file name"});
    }
    EXPECT_FALSE(fs::exists(outside / "escaped.fdrw"));
    EXPECT_FALSE(fs::exists(outside / "absolute.fdrw"));
    EXPECT_FALSE(fs::exists(fs::path(pws()) / "sub"));
    EXPECT_FALSE(fs::exists(fs::path(pws()) / "fine.fdrw"));
}

// The in-memory ERP whose next document name is, once told, the name it is given.
class NamingFake : public vuvidevur::backends::fake::FakeBackend {
public:
    std::string next_document_name(const Value& hints = Value::object()) override {
        if (!answer) return FakeBackend::next_document_name(hints);
        ++answered;
        return *answer;
    }
    std::optional<std::string> answer;
    int answered = 0;
};

// An assembly cloned with its layout drawing, whose clone values from the ERP hold no code: the
// drawing's copy is named by the ERP's next document name, and a name that leads out of the
// work space is refused in the words the user reads, with the name the server gave; nothing is
// saved under it, in the CAD or in the ERP, which holds the assembly's clone alone.
TEST_F(EngineClone, ADrawingCopyTheErpNamesOutOfTheWorkSpaceIsRefusedAndOnlyTheModelsCloneIsMade) {
    auto erp = useFake<NamingFake>();
    start(assemblyFixture());
    saveAll();
    const std::string model = activePath();
    const Value layout = Value{{"kind", "drawing"},
                               {"propertySets",
                                {{"Custom",
                                  {{"INTEGRATION_FILE_TYPE", "2DLY"},
                                   {"odoo_document_code", "D-TOP-LY"},
                                   {"odoo_document_revision", 0}}}}},
                               {"references", Value::array({model})}};
    const auto drawing = fake->add_document("D-TOP-LY", 0, "top-layout.fdrw", layout.dump());
    (*fake->document_record(drawing.key().get<std::int64_t>()))["document_type"] = "2D";
    linkDocuments("D-TOP", {"D-ARM", "D-PIN", "D-TOP-LY"});
    chooseAll();

    // Each hostile name with one of the ways the ERP's clone values say "no code".
    const fs::path outside = fs::path(configuration->temp().str()) / "outside";
    const std::vector<std::pair<std::string, Value>> cases = {
        {"../outside", Value(false)}, {outside.string(), Value("")}, {"..\\outside", Value()}};
    int run = 0;
    for (const auto& [hostile, noCode] : cases) {
        SCOPED_TRACE(hostile + " / " + noCode.dump());
        app->_cadIntegration->getNodeFromPath(model)->open(false);
        prompts->shown.clear();
        erp->answer.reset();
        erp->answered = 0;
        const std::string code = "TOP" + std::to_string(2 + run);
        const std::string copy = (fs::path(pws()) / (code + "-LY.fdrw")).string();
        connector->onCloneValues = [&](const Value&) -> std::tuple<Value, Value, std::string, std::string> {
            return {noCode, 0, code + "-LY.fdrw", "top-layout.fdrw"};
        };
        // The model's clone takes its name from the form; the ERP answers the hostile name after.
        acceptClonesAs({{"top.fasm", code}});
        auto form = connector->onEdit;
        std::string clonedModel;
        connector->onEdit = [&](model_object::FileModelObject& node, const std::string& mode) {
            const std::string answer = form(node, mode);
            clonedModel = node.fileName();
            erp->answer = hostile;
            return answer;
        };
        const std::size_t documentsBefore = fake->document_count();
        const std::size_t productsBefore = fake->product_count();
        const std::size_t notesBefore = fake->notes().size();
        app->Clone();
        ++run;

        EXPECT_EQ(erp->answered, 1) << "the ERP named the drawing's copy";
        EXPECT_EQ(prompts->texts(client::MSG_ERROR),
                  std::vector<std::string>{"A drawing was not cloned: The ERP gave the name " +
                                           common::pycompat::repr(hostile) + " for " + copy +
                                           ", which is not a plain file name (it holds a folder, \"..\", a drive or "
                                           "an absolute path): nothing was saved under it."});
        // Nothing in the CAD stands outside the work space, nor is any file there.
        EXPECT_FALSE(fs::exists((fs::path(pws()) / (hostile + ".fdrw")).lexically_normal()));
        for (const auto& document : cad->model().store().documents()) {
            const fs::path folder = fs::path(document->path).parent_path();
            EXPECT_TRUE(folder == fs::path(pws()) || folder == cad->root()) << document->path;
        }
        // The ERP holds the model's clone, whole and noted, and nothing of the drawing's copy.
        EXPECT_EQ(fake->document_count(), documentsBefore + 1);
        EXPECT_EQ(fake->product_count(), productsBefore + 1);
        ASSERT_FALSE(clonedModel.empty());
        const Value cloned = savedDocument(clonedModel);
        EXPECT_EQ(cloned["configurations"][0]["propertySets"]["Custom"]["odoo_product_code"], "P-" + code);
        EXPECT_EQ(fake->find_documents(cloned["propertySets"]["Custom"]["odoo_document_code"].get<std::string>()).size(),
                  1u);
        EXPECT_EQ(fake->find_products("P-" + code, 0).size(), 1u);
        EXPECT_EQ(fake->notes().size(), notesBefore + 2) << "the model's clone's two notes, none of a drawing";
    }
    EXPECT_FALSE(fs::exists(outside.string() + ".fdrw"));
    for (const auto& entry : fs::directory_iterator(fs::path(pws()).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("outside"), std::string::npos) << entry.path();
    for (const auto& entry : fs::directory_iterator(pws()))
        EXPECT_EQ(entry.path().filename().string().find("outside"), std::string::npos) << entry.path();
}

// A clone the CAD does not save once its form made the product stops before the ERP, saying
// why in the CAD's words where it refused the save, what Odoo holds of the clone and the command
// that finishes it, which then does once the cause is mended.
TEST_F(EngineClone, ACadThatDoesNotSaveTheCloneStopsItBeforeTheErpSayingWhyAndWhatOdooHolds) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> fail, mend;
        std::string reason;
    };
    const auto keepsChanges = [this](bool keeps) {
        return [this, keeps](const std::string& file) { cad->model().store().find(file)->data["saveKeepsChanges"] = keeps; };
    };
    const std::vector<Case> cases = {
        {"the save leaves the changes in the CAD", keepsChanges(true), keepsChanges(false),
         "the CAD still holds changes not saved"},
        {"the CAD refuses the save in its own words",
         [this](const std::string&) { refuseCadSave("The document is open read-only."); },
         [this](const std::string&) { cad->model().monitor()->clearFaults(); }, "The document is open read-only."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases.front()) {  // each case from the same start
            TearDown();
            SetUp();
        }
        startWithSavedPart();
        const std::string sourceModel = activePath();
        addArmDrawing(sourceModel);
        // The form makes the clone's product in Odoo, as the real one does before it opens; from
        // then on the CAD does not save the clone.
        acceptClonesAs({{"arm.fprt", "ARM2"}});
        auto form = connector->onEdit;
        std::string clone;
        connector->onEdit = [&](model_object::FileModelObject& node, const std::string& mode) {
            fake->add_product("P-ARM2", 0, "Arm clone");
            const std::string answer = form(node, mode);
            clone = node.fileName();
            c.fail(clone);
            return answer;
        };
        chooseAll();
        const std::size_t documentsBefore = fake->document_count();
        app->Clone();
        ASSERT_FALSE(clone.empty());
        EXPECT_EQ(prompts->texts(client::MSG_ERROR),
                  std::vector<std::string>{"The CAD did not save " + clone + ": the clone stops here.\n" + c.reason +
                                           "\n\nOdoo holds of it: its product P-ARM2.\nIts file is " + clone +
                                           ", open in the CAD.\n\nIts file still holds the values of the part it "
                                           "was copied from: keep it open in the CAD and, once the cause is mended, "
                                           "save it there. Check out on this file then saves the clone into Odoo "
                                           "whole, as a document checked out to you."});
        EXPECT_EQ(fake->document_count(), documentsBefore) << "nothing reached the ERP";
        EXPECT_TRUE(fake->notes().empty());
        EXPECT_TRUE(choosers().empty()) << "no drawing is cloned with a model that was not";

        EXPECT_EQ(savedDocument(clone)["configurations"][0]["propertySets"]["Custom"]["odoo_product_code"], "P-ARM")
            << "as the words say, the file on disk holds the values of the part it was copied from";

        c.mend(clone);
        prompts->shown.clear();
        prompts->answers = {true};
        app->CheckOutRecursive();
        EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
        const std::string code = app->_cadIntegration->getActiveNodeObject()->getDocCode().get<std::string>();
        ASSERT_EQ(fake->find_documents(code).size(), 1u) << "Check out saved the clone";
        EXPECT_EQ(erpDocument(code)->value("checked_out_by", Value()), fake->user());
        EXPECT_EQ(fake->find_products("P-ARM2", 0).size(), 1u) << "with the product the form made";
        EXPECT_EQ(savedDocument(clone)["configurations"][0]["propertySets"]["Custom"]["odoo_product_code"], "P-ARM2");
    }
}

TEST_F(EngineClone, DerivedPartsTheErpKnowsAsOneDocumentAreOfferedOnce) {
    Value arm = fixtureDocument("arm.fprt", "part", "3DP", "ARM", "Arm");
    arm["references"] = Value::array({"base.fprt", "base2.fprt"});
    arm["open"] = true;
    arm["active"] = true;
    start(Value{{"documents", Value::array({arm, fixtureDocument("base.fprt", "part", "3DP", "BASE", "Base"),
                                            fixtureDocument("base2.fprt", "part", "3DP", "BASE2", "Base 2")})}});
    saveAll();
    prompts->shown.clear();
    const std::string sourceBase = (fs::path(pws()) / "base.fprt").string();
    const std::string sourceBase2 = (fs::path(pws()) / "base2.fprt").string();
    // The ERP answers one document for both files the part is derived from.
    const Value shared = fake->find_documents("D-BASE").front().key();
    connector->onDocumentId = [shared](const Value& values) -> std::optional<Value> {
        const std::string code = values.value("document_code", std::string());
        if (code == "D-BASE" || code == "D-BASE2") return Value::array({shared});
        return std::nullopt;
    };
    acceptClonesAs({{"arm.fprt", "ARM2"}, {"base2.fprt", "BASE3"}});
    std::vector<std::vector<Value>> offered;
    connector->onChoice = [&](const std::vector<Value>& ids, const Value&) {
        offered.push_back(ids);
        return std::optional<std::vector<Value>>(ids);
    };
    app->Clone();
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered[0], std::vector<Value>{shared}) << "one row per ERP document";
    // The later file of that document is the one cloned; the other stays the clone's source.
    const Value references = savedDocument(activePath())["references"];
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references[0], sourceBase);
    EXPECT_NE(references[1], sourceBase2);
    EXPECT_EQ(savedDocument(references[1].get<std::string>())["configurations"][0]["propertySets"]["Custom"]
                  ["odoo_product_code"],
              "P-BASE3");
}

TEST_F(EngineClone, AMappingThatCannotNameTheDrawingsFieldsStopsBeforeAnyDrawingIsTouched) {
    startWithSavedPart();
    const std::string sourceModel = activePath();
    addArmDrawing(sourceModel);
    const auto second = fake->add_document("D-ARM-DRW2", 0, "arm2.fdrw", fakecadDrawingFile("D-ARM-DRW2", sourceModel));
    (*fake->document_record(second.key().get<std::int64_t>()))["document_type"] = "2D";
    linkDocuments("D-ARM", {"D-ARM-DRW", "D-ARM-DRW2"});
    // The mapping in force (the customer's, here) links the product's code and name, and no CAD
    // property to its revision.
    class NoRevision : public cad::CustomerLayer {
        std::optional<cad::AttributeDict> attributes(cad::DictKind kind) override {
            if (kind != cad::DictKind::Product) return std::nullopt;
            return cad::AttributeDict{{"odoo_product_revision", cad::makeEntry(cad::AttributeEntry{})}};
        }
    };
    struct Withdraw {
        std::shared_ptr<cad::CustomerLayer> before = cad::GLOBAL_CONFIGURATION()._configTCustom();
        ~Withdraw() { cad::GLOBAL_CONFIGURATION().setCustom(before); }
    } withdraw;
    cad::GLOBAL_CONFIGURATION().setCustom(std::make_shared<NoRevision>());
    ASSERT_THROW(cad::GLOBAL_CONFIGURATION().getProductCadPropNameFromOdoo(
                     cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_revision()),
                 std::out_of_range);
    int numbersTaken = 0;
    connector->onCloneValues = [&](const Value&) -> std::tuple<Value, Value, std::string, std::string> {
        ++numbersTaken;
        return {"NEW" + std::to_string(numbersTaken), 0, "NEW" + std::to_string(numbersTaken) + ".fdrw", "arm.fdrw"};
    };
    acceptCloneAs("ARM2");
    chooseAll();
    app->Clone();
    ASSERT_EQ(fake->find_documents("D-ARM2").size(), 1u) << "the model's clone is made";
    EXPECT_EQ(numbersTaken, 0) << "no number of the ERP's sequence was taken";
    for (const auto& entry : fs::directory_iterator(pws()))
        EXPECT_NE(entry.path().filename().string().rfind("NEW", 0), 0u) << entry.path();
    const auto errors = prompts->texts(client::MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u) << "one error, not one per drawing";
    // The error says the model's clone stands, and which field of the mapping stops its drawings.
    EXPECT_NE(errors[0].find(fs::path(activePath()).filename().string() + " is cloned, but not its drawings"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("product field " + cad::GLOBAL_CONFIGURATION()._configT()->odoo_product_revision()),
              std::string::npos)
        << errors[0];
}

}  // namespace
}  // namespace kestro_plm_core::testing
