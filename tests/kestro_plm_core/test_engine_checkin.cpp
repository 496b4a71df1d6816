// The check-in command against the in-memory ERP: the plan, the form's answer, models before
// drawings, refusals, the documents saved in the CAD first, and those the check-in's save makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "engine_support.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client_options.h"
#include "kestrova/filesystem/atomic_file.h"
#include "kestrova/filesystem/paths.h"
#include "sim/cad/document.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
using common::Value;
using kestrova::filesystem::paths::isReadOnly;
using kestrova::filesystem::paths::setWritable;

// The check-in form answered as a user taking its default choice of every document asked
// about; what it asked ("file: message") is kept in `asked`.
auto takingDefaults(std::vector<std::string>& asked) {
    return [&asked](const check_in_rules::CheckInPlan& plan) {
        check_in_rules::CheckInPlan answer = plan;
        for (const auto& row : plan["to_ask"]) {
            asked.push_back(row->file_name() + ": " + row->message);
            answer[check_in_rules::chosen(*row, check_in_rules::default_choice(*row))].push_back(row);
        }
        return answer;
    };
}

// The in-memory ERP whose drawings (".fdrw") are drawings of type "2D", which names its
// documents' files, records its check-in calls and can refuse the models', and whose save makes
// the document of each parent of a bill hold its children's documents, in place of their codes'
// other revisions, as the ERP does with a bill it saves.
class DrawingFake : public vuvidevur::backends::fake::FakeBackend {
public:
    core::SaveResult save(const Value& structure, core::Progress* progress = nullptr) override {
        ++saves;
        const Value documents = structure.value("documents", Value::object());
        for (const auto& [key, document] : documents.items())
            if (document.is_object()) savedCodes.insert(document.value(core::Field::DOCUMENT_CODE, std::string()));
        core::SaveResult result = FakeBackend::save(structure, progress);
        const Value relations = structure.value("relations", Value::object());
        for (const auto& [parent, rows] : relations.items()) {
            const core::SavedNode* saved = result.saved.find(parent);
            if (!saved || !saved->document) continue;
            Value& children = (*document_record(saved->document->key().get<std::int64_t>()))["children"];
            if (!children.is_array()) children = Value::array();
            for (const auto& row : rows) {
                const core::SavedNode* child = result.saved.find(row[0].get<std::string>());
                if (!child || !child->document) continue;
                const Value key = child->document->key();
                // The child's document takes the place of another revision of its code.
                const Value code = document_record(key.get<std::int64_t>())->value(core::Field::DOCUMENT_CODE, Value());
                for (auto it = children.begin(); it != children.end();) {
                    const Value* linked = *it == key ? nullptr : document_record(it->get<std::int64_t>());
                    if (linked && linked->value(core::Field::DOCUMENT_CODE, Value()) == code)
                        it = children.erase(it);
                    else
                        ++it;
                }
                if (std::find(children.begin(), children.end(), key) == children.end()) children.push_back(key);
            }
        }
        return result;
    }
    core::CheckInAnalysis analyse_check_in(const core::ErpRef& ref) override {
        ++asked["analyse_check_in"];
        auto analysis = FakeBackend::analyse_check_in(ref);
        auto isDrawing = [](const core::CheckInItem& item) { return fs::path(item.file_name).extension() == ".fdrw"; };
        for (auto* list : {&analysis.models, &analysis.info}) {
            for (auto& item : *list)
                if (isDrawing(item)) item.document_type = "2D";
        }
        std::vector<core::CheckInItem> models;
        for (auto& item : analysis.models) (isDrawing(item) ? analysis.drawings : models).push_back(item);
        analysis.models = models;
        return analysis;
    }
    // The name of the document's file, as the ERP tells it.
    std::optional<core::DocumentFile> document_file(const core::ErpRef& ref) override {
        ++asked["document_file"];
        core::DocumentFile file;
        file.file_name = document_record(ref.key().get<std::int64_t>())->value(core::Field::DOCUMENT_FILE_NAME, std::string());
        return file;
    }
    void check_in(const std::vector<core::CheckInItem>& items) override {
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item.file_name);
        calls.push_back(names);
        if (refuseModels && fs::path(items.front().file_name).extension() != ".fdrw")
            throw core::ErpServerError("The models are locked");
        FakeBackend::check_in(items);
    }
    std::vector<std::optional<std::string>> file_checksums(const std::vector<core::ErpRef>& refs) override {
        ++asked["file_checksums"];
        return FakeBackend::file_checksums(refs);
    }
    std::vector<std::vector<std::string>> calls;
    // How many times the check-in asked each of these of the ERP.
    std::map<std::string, int> asked;
    int saves = 0;
    std::set<std::string> savedCodes;  // the document codes the saves carried
    bool refuseModels = false;
};

class EngineCheckIn : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<DrawingFake>();
        start(assemblyFixture());
        saveAll();
        // The drawing of the assembly, checked out to the user, in the work space as the ERP
        // holds it.
        fs::copy_file(path("top.fdrw"), fs::path(pws()) / "top.fdrw");
        fake->add_document("D-TOP-DRW", 0, "top.fdrw", kestrova::filesystem::readFileContent(path("top.fdrw")),
                           vuvidevur::backends::fake::DRAFT, std::string("anna"));
        linkDocuments("D-TOP", {"D-ARM", "D-PIN", "D-TOP-DRW"});
        prompts->shown.clear();
        connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) { return plan; };
    }
    Value holder(const std::string& code) {
        return fake->document_record(fake->find_documents(code).front().key().get<std::int64_t>())
            ->value("checked_out_by", Value());
    }
    std::shared_ptr<DrawingFake> erp;
};

TEST_F(EngineCheckIn, ModelsAreCheckedInBeforeTheDrawingAndTheirFilesLocked) {
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    ASSERT_EQ(erp->calls.size(), 2u);
    EXPECT_EQ(erp->calls[0], (std::vector<std::string>{"top.fasm", "arm.fprt", "pin.fprt"}));
    EXPECT_EQ(erp->calls[1], std::vector<std::string>{"top.fdrw"});
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN", "D-TOP-DRW"}) EXPECT_EQ(holder(code), Value()) << code;
    for (const std::string file : {"top.fasm", "arm.fprt", "top.fdrw"})
        EXPECT_TRUE(isReadOnly(fs::path(pws()) / file)) << file;
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].type, client::MSG_INFO);
    EXPECT_EQ(prompts->shown[0].message, "Checked-in recursively successfully");
    EXPECT_EQ(prompts->shown[0].msecs, client::NOTICE_MSECS);
}

TEST_F(EngineCheckIn, AClosedFormChecksInNothing) {
    connector->onCheckIn = nullptr;
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message, "Check-In cancelled.");
    EXPECT_EQ(prompts->shown[0].msecs, client::NOTICE_MSECS);
}

TEST_F(EngineCheckIn, ARefusedModelGroupStaysCheckedOutAndTheDrawingsAreStillCheckedIn) {
    erp->refuseModels = true;
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    ASSERT_EQ(erp->calls.size(), 2u) << "the drawings are tried after the refused models";
    EXPECT_EQ(erp->calls[1], std::vector<std::string>{"top.fdrw"});
    EXPECT_EQ(holder("D-TOP"), Value("anna"));
    EXPECT_EQ(holder("D-TOP-DRW"), Value());
    EXPECT_FALSE(isReadOnly(fs::path(pws()) / "top.fasm")) << "a refused file keeps its write permission";
    EXPECT_TRUE(isReadOnly(fs::path(pws()) / "top.fdrw"));
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0],
              "Check-In incomplete\nThe server refused the check-in of top.fasm, arm.fprt, pin.fprt");
    EXPECT_EQ(prompts->shown[0].msecs, 0) << "a list of failures waits for the user";
}

TEST_F(EngineCheckIn, AReadOnlyRowTheUserSkipsIsNeitherSavedNorCheckedInAndNoFailure) {
    connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) {
        check_in_rules::CheckInPlan answer = plan;
        // The part asked about, the user chose to save it first.
        auto& rows = answer["to_check_in"];
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if ((*it)->file_name() == "pin.fprt") {
                answer["save_and_check_in"].push_back(*it);
                rows.erase(it);
                break;
            }
        return answer;
    };
    setWritable(fs::path(pws()) / "pin.fprt", false);
    prompts->answers = {true};
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_EQ(prompts->questions,
              std::vector<std::string>{"pin.fprt is read only and cannot be saved: check in the others anyway?"});
    EXPECT_EQ(holder("D-PIN"), Value("anna"));
    EXPECT_EQ(holder("D-ARM"), Value());
    EXPECT_EQ(holder("D-TOP-DRW"), Value()) << "the drawing is checked in after the other models";
    EXPECT_TRUE(prompts->texts(client::MSG_WARNING).empty()) << "the user skipped it: nothing failed";
    ASSERT_EQ(prompts->texts(client::MSG_INFO).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_INFO)[0], "Checked-in recursively successfully");
}

TEST_F(EngineCheckIn, AnsweringNoAtAReadOnlyFileStopsTheRun) {
    connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) {
        // The drawing to be saved first; the models checked in as they are.
        check_in_rules::CheckInPlan answer = plan;
        auto& rows = answer["to_check_in"];
        answer["save_and_check_in"].push_back(rows.front());
        rows.erase(rows.begin());
        return answer;
    };
    setWritable(fs::path(pws()) / "top.fdrw", false);
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_EQ(holder("D-TOP"), Value()) << "what was checked in before the stop stays checked in";
    EXPECT_EQ(holder("D-TOP-DRW"), Value("anna"));
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0], "Check-In incomplete\nCheck-in stopped by the user");
}

TEST_F(EngineCheckIn, ADocumentChangedHereWithoutACheckOutStopsTheCheckIn) {
    fake->document_record(fake->find_documents("D-PIN").front().key().get<std::int64_t>())
        ->
        operator[]("checked_out_by") = "bob";
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty());
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(
        prompts->texts(client::MSG_WARNING)[0],
        "Check-in stopped: these documents are not checked out by you but were changed here:\npin.fprt (writable)\n"
        "Check them out to keep the changes in Odoo.");
}

// The assembly's links in Odoo name the pin's released revision 0; the work space holds one
// pin.fprt, which is revision 1's when that revision is checked out to the user or Odoo holds
// that very file for it: no change to revision 0 made without a check-out.
struct OtherRevisionCase {
    const char* what;
    const char* fileName;
    bool sameContent;
    std::optional<std::string> holder;
    bool stops;
};

class EngineCheckInOtherRevision : public EngineCheckIn, public ::testing::WithParamInterface<OtherRevisionCase> {};

TEST_P(EngineCheckInOtherRevision, TheWorkSpaceFileOfAChildsOtherRevisionIsNoChangeWithoutCheckOut) {
    namespace fake_ns = vuvidevur::backends::fake;
    const OtherRevisionCase& c = GetParam();
    const std::string here = kestrova::filesystem::readFileContent(fs::path(pws()) / "pin.fprt");
    Value* zero = fake->document_record(fake->find_documents("D-PIN").front().key().get<std::int64_t>());
    (*zero)["checked_out_by"] = Value();
    (*zero)["state"] = fake_ns::RELEASED;
    fake->add_document("D-PIN", 1, c.fileName, c.sameContent ? here : here + " before", fake_ns::DRAFT, c.holder);
    const Value answer = app->CheckInRecursive();
    const auto warnings = prompts->texts(client::MSG_WARNING);
    const bool stopped = !warnings.empty() && warnings[0].rfind("Check-in stopped: these documents", 0) == 0;
    EXPECT_EQ(stopped, c.stops) << (warnings.empty() ? std::string() : warnings[0]);
    EXPECT_EQ(answer, Value(c.stops ? client::E_FAIL : client::S_OK));
    if (c.stops) {
        ASSERT_FALSE(warnings.empty());
        EXPECT_NE(warnings[0].find("\npin.fprt (writable"), std::string::npos) << warnings[0];
        EXPECT_EQ(holder("D-TOP"), Value("anna")) << "nothing is checked in";
    } else {
        EXPECT_EQ(holder("D-TOP"), Value()) << "the assembly is checked in";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineCheckInOtherRevision,
    ::testing::Values(
        OtherRevisionCase{"CheckedOutToTheUser", "pin.fprt", false, std::string("anna"), false},
        OtherRevisionCase{"CheckedInWithTheFileHere", "pin.fprt", true, std::nullopt, false},
        OtherRevisionCase{"CheckedInWithAnotherFile", "pin.fprt", false, std::nullopt, true},
        OtherRevisionCase{"CheckedOutBySomeoneElseWithAnotherFile", "pin.fprt", false, std::string("bob"), true},
        OtherRevisionCase{"CheckedOutToTheUserUnderAnotherName", "pin2.fprt", true, std::string("anna"), true}),
    [](const ::testing::TestParamInfo<OtherRevisionCase>& info) { return std::string(info.param.what); });

// The assembly's links in Odoo and its bill name the pin's revision 0, and a New revision of the
// pin then made revision 1, whose file lies in the work space under the name both revisions
// share. The assembly, checked out and not changed in the CAD, is checked in: it is asked about,
// and saved at the form's default before its check-in, so that Odoo links what its file uses.
struct ChildRevisionCase {
    const char* name;
    bool newRevision;        // the pin revised after the assembly's save
    bool revisionCheckedIn;  // the pin's new revision checked in since, its file Odoo's
};
void PrintTo(const ChildRevisionCase& c, std::ostream* os) { *os << c.name; }

class EngineCheckInChildRevision : public EngineCheckIn, public ::testing::WithParamInterface<ChildRevisionCase> {
protected:
    Value& document(const std::string& code, int revision) {
        return *fake->document_record(fake->find_documents(code, revision).front().key().get<std::int64_t>());
    }
    // The documents the assembly's document links in Odoo, by their codes and revisions.
    std::set<std::string> linkedByTop() {
        std::set<std::string> out;
        for (const auto& key : document("D-TOP", 0).value("children", Value::array())) {
            const Value* record = fake->document_record(key.get<std::int64_t>());
            out.insert(record->value(core::Field::DOCUMENT_CODE, std::string()) + "/" +
                       record->value(core::Field::DOCUMENT_REVISION, Value(0)).dump());
        }
        return out;
    }
    // The products the assembly's bill names.
    std::set<Value> billOfTop() {
        std::set<Value> out;
        const auto top = fake->find_products("P-TOP", 0).front();
        for (const auto& line : fake->product_record(top.key().get<std::int64_t>())->value("bom", Value::array()))
            out.insert(line[0]);
        return out;
    }
};

TEST_P(EngineCheckInChildRevision, AnAssemblyCheckedInLinksTheRevisionItsFileUses) {
    const ChildRevisionCase& c = GetParam();
    namespace fake_ns = vuvidevur::backends::fake;
    auto adapter = app->_cadIntegration->_extentionObject;
    const std::string top = (fs::path(pws()) / "top.fasm").string();
    const std::string pin = (fs::path(pws()) / "pin.fprt").string();
    // The pin checked in and released, with its product.
    document("D-PIN", 0)["checked_out_by"] = Value();
    document("D-PIN", 0)["state"] = fake_ns::RELEASED;
    fake->write_product(fake->find_products("P-PIN", 0).front(), Value{{"state", fake_ns::RELEASED}});
    setWritable(pin, false);
    if (c.newRevision) {
        adapter->open(pin);
        connector->buttonAnswer = "product-document";
        // The new revision's form, confirmed: the product's next revision written into the file.
        connector->onEdit = [](model_object::FileModelObject& node, const std::string&) {
            node.setOdooProps(Value::object(), Value{{"product_code", "P-PIN"}, {"product_revision", 1}});
            node.write();
            return std::string("writeNew");
        };
        app->NewRevision();
        ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
        ASSERT_EQ(fake->find_documents("D-PIN", 1).size(), 1u) << "the pin's new revision is in Odoo";
        ASSERT_EQ(fake->find_products("P-PIN", 1).size(), 1u);
        if (c.revisionCheckedIn) {
            document("D-PIN", 1)["checked_out_by"] = Value();
            setWritable(pin, false);
        }
        adapter->close(pin);
        adapter->setActiveDocument(top);
        prompts->shown.clear();
    }
    ASSERT_EQ(linkedByTop(), (std::set<std::string>{"D-ARM/0", "D-PIN/0", "D-TOP-DRW/0"}));
    std::vector<std::string> asked;
    connector->onCheckIn = takingDefaults(asked);
    erp->saves = 0;
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_TRUE(prompts->texts(client::MSG_WARNING).empty()) << prompts->texts(client::MSG_WARNING)[0];
    EXPECT_EQ(erp->saves, c.newRevision ? 1 : 0) << "saved where its links name another revision, and only there";
    EXPECT_EQ(holder("D-TOP"), Value()) << "the assembly is checked in";
    EXPECT_TRUE(isReadOnly(top));
    const int pinRevision = c.newRevision ? 1 : 0;
    if (c.newRevision) {
        EXPECT_EQ(asked, std::vector<std::string>{"top.fasm: Document 'top.fasm' uses pin.fprt, now the file of "
                                                  "another revision than the one Odoo links: save it to link the "
                                                  "revision it uses. Select the option to do."});
        // Linked under the assembly by its save, the pin's revision is checked in with it, as
        // every document checked out under the assembly is.
        EXPECT_EQ(document("D-PIN", 1).value("checked_out_by", Value()), Value());
        EXPECT_TRUE(isReadOnly(pin));
    } else {
        EXPECT_EQ(asked, std::vector<std::string>{}) << "an assembly that uses what Odoo links is not asked about";
    }
    EXPECT_EQ(linkedByTop(), (std::set<std::string>{"D-ARM/0", "D-PIN/" + std::to_string(pinRevision), "D-TOP-DRW/0"}));
    EXPECT_EQ(billOfTop(), (std::set<Value>{fake->find_products("P-ARM", 0).front().key(),
                                            fake->find_products("P-PIN", pinRevision).front().key()}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineCheckInChildRevision,
    ::testing::Values(ChildRevisionCase{"NewRevisionCheckedOut", true, false},
                      ChildRevisionCase{"NewRevisionCheckedIn", true, true},
                      ChildRevisionCase{"NoNewRevision", false, false}),
    [](const ::testing::TestParamInfo<ChildRevisionCase>& info) { return std::string(info.param.name); });

// top.fasm > (arm.fprt, sub.fasm > pin.fprt), the top open and active in the CAD.
Value topArmSubPin() {
    Value top = fixtureDocument("top.fasm", "assembly", "3DA", "TOP", "Top");
    top["open"] = true;
    top["active"] = true;
    top["occurrences"] = Value::array({Value{{"name", "arm:1"}, {"document", "arm.fprt"}, {"configuration", "Default"}},
                                       Value{{"name", "sub:1"}, {"document", "sub.fasm"}, {"configuration", "Default"}}});
    Value sub = fixtureDocument("sub.fasm", "assembly", "3DA", "SUB", "Sub");
    sub["occurrences"] =
        Value::array({Value{{"name", "pin:1"}, {"document", "pin.fprt"}, {"configuration", "Default"}}});
    return Value::array({top, fixtureDocument("arm.fprt", "part", "3DP", "ARM", "Arm"), sub,
                         fixtureDocument("pin.fprt", "part", "3DP", "PIN", "Pin")});
}

// An assembly with a sub-assembly, top.fasm > (arm.fprt, sub.fasm > pin.fprt), and a drawing of
// the top, all checked out to the user and unchanged since their save. A part then got a New
// revision: its revision 1's file lies in the work space under the name both revisions share,
// while Odoo's links and the bill of the assembly whose file uses it still name revision 0. The
// check-in, from the top or from its drawing, asks about that assembly, the one and only, and its
// save at the form's default makes Odoo link what its file uses; the others are checked in as
// they are.
struct DeepRevisionCase {
    const char* name;
    std::string revised;  // the code of the part given a new revision ("ARM" or "PIN"); empty: none
    std::string part;     // its file
    std::string user;     // the file of the assembly that uses it
    bool fromDrawing;     // the check-in started from the top's drawing
    std::set<std::string> saved;  // the document codes the check-in's save carries
};
void PrintTo(const DeepRevisionCase& c, std::ostream* os) { *os << c.name; }

class EngineCheckInDeepRevision : public EngineTest, public ::testing::WithParamInterface<DeepRevisionCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<DrawingFake>();
        Value documents = topArmSubPin();
        documents.push_back(fixtureDocument("top.fdrw", "drawing", "2D", "TOP-DRW", "Top"));
        start(Value{{"documents", documents}});
        saveAll();
        fs::copy_file(path("top.fdrw"), fs::path(pws()) / "top.fdrw");
        fake->add_document("D-TOP-DRW", 0, "top.fdrw", kestrova::filesystem::readFileContent(path("top.fdrw")),
                           vuvidevur::backends::fake::DRAFT, std::string("anna"));
        linkDocuments("D-TOP", {"D-ARM", "D-SUB", "D-TOP-DRW"});
        linkDocuments("D-SUB", {"D-PIN"});
        linkDocuments("D-TOP-DRW", {"D-TOP"});
        prompts->shown.clear();
    }
    Value& document(const std::string& code, int revision) {
        return *fake->document_record(fake->find_documents(code, revision).front().key().get<std::int64_t>());
    }
    // The documents the document of `code` links in Odoo, by their codes and revisions.
    std::set<std::string> linked(const std::string& code) {
        std::set<std::string> out;
        for (const auto& key : document(code, 0).value("children", Value::array())) {
            const Value* record = fake->document_record(key.get<std::int64_t>());
            out.insert(record->value(core::Field::DOCUMENT_CODE, std::string()) + "/" +
                       record->value(core::Field::DOCUMENT_REVISION, Value(0)).dump());
        }
        return out;
    }
    // The products the bill of the product of `code` names, by their codes and revisions.
    std::set<std::string> bill(const std::string& code) {
        std::set<std::string> out;
        const auto product = fake->find_products(code, 0).front();
        for (const auto& line : fake->product_record(product.key().get<std::int64_t>())->value("bom", Value::array())) {
            const Value* record = fake->product_record(line[0].get<std::int64_t>());
            out.insert(record->value(core::Field::PRODUCT_CODE, std::string()) + "/" +
                       record->value(core::Field::PRODUCT_REVISION, Value(0)).dump());
        }
        return out;
    }
    // The part's revision 0 released, then its New revision made from its file, checked out to the user.
    void newRevision(const std::string& code, const std::string& file) {
        namespace fake_ns = vuvidevur::backends::fake;
        auto adapter = app->_cadIntegration->_extentionObject;
        const std::string part = (fs::path(pws()) / file).string();
        document("D-" + code, 0)["checked_out_by"] = Value();
        document("D-" + code, 0)["state"] = fake_ns::RELEASED;
        fake->write_product(fake->find_products("P-" + code, 0).front(), Value{{"state", fake_ns::RELEASED}});
        setWritable(part, false);
        adapter->open(part);
        connector->buttonAnswer = "product-document";
        connector->onEdit = [code](model_object::FileModelObject& node, const std::string&) {
            node.setOdooProps(Value::object(), Value{{"product_code", "P-" + code}, {"product_revision", 1}});
            node.write();
            return std::string("writeNew");
        };
        app->NewRevision();
        ASSERT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
        ASSERT_EQ(fake->find_documents("D-" + code, 1).size(), 1u) << "the part's new revision is in Odoo";
        adapter->close(part);
        adapter->setActiveDocument((fs::path(pws()) / "top.fasm").string());
        prompts->shown.clear();
    }
    std::shared_ptr<DrawingFake> erp;
};

TEST_P(EngineCheckInDeepRevision, EachAssemblyCheckedInLinksTheRevisionsItsFileUses) {
    const DeepRevisionCase& c = GetParam();
    if (!c.revised.empty()) newRevision(c.revised, c.part);
    if (c.fromDrawing) {
        cad::GLOBAL_CONFIGURATION().setForceCheckInModelByDrawing(false);
        app->_cadIntegration->_extentionObject->open((fs::path(pws()) / "top.fdrw").string());
    }
    std::vector<std::string> asked;
    connector->onCheckIn = takingDefaults(asked);
    erp->saves = 0;
    erp->savedCodes.clear();
    erp->asked.clear();
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_TRUE(prompts->texts(client::MSG_WARNING).empty()) << prompts->texts(client::MSG_WARNING)[0];
    // "D-<code>/<revision>" or "P-<code>/<revision>", the revision the part's new one where it got one.
    const auto revision = [&c](const std::string& kind, const std::string& code) {
        return kind + "-" + code + (c.revised == code ? "/1" : "/0");
    };
    if (c.revised.empty()) {
        EXPECT_EQ(asked, std::vector<std::string>{}) << "assemblies that use what Odoo links are not asked about";
        EXPECT_EQ(erp->asked, (std::map<std::string, int>{{"analyse_check_in", 1}, {"file_checksums", 1}}))
            << "a check-in where nothing changed asks Odoo nothing more";
    } else {
        EXPECT_EQ(asked, std::vector<std::string>{c.user + ": Document '" + c.user + "' uses " + c.part +
                                                  ", now the file of another revision than the one Odoo links: "
                                                  "save it to link the revision it uses. Select the option to do."});
        EXPECT_EQ(document("D-" + c.revised, 1).value("checked_out_by", Value()), Value())
            << "the new revision, linked by the save, is checked in with the assembly";
    }
    EXPECT_EQ(erp->saves, c.revised.empty() ? 0 : 1) << "one save, of the assembly that uses the new revision";
    EXPECT_EQ(erp->savedCodes, c.saved) << "only the assembly that uses the new revision is saved, with what it uses";
    EXPECT_EQ(linked("D-TOP"), (std::set<std::string>{revision("D", "ARM"), "D-SUB/0", "D-TOP-DRW/0"}));
    EXPECT_EQ(linked("D-SUB"), std::set<std::string>{revision("D", "PIN")});
    EXPECT_EQ(bill("P-TOP"), (std::set<std::string>{revision("P", "ARM"), "P-SUB/0"}));
    EXPECT_EQ(bill("P-SUB"), std::set<std::string>{revision("P", "PIN")});
    for (const std::string code : {"D-TOP", "D-SUB", "D-TOP-DRW"})
        EXPECT_EQ(document(code, 0).value("checked_out_by", Value()), Value()) << code << " is checked in";
    for (const std::string file : {"top.fasm", "sub.fasm", "arm.fprt", "pin.fprt", "top.fdrw"})
        EXPECT_TRUE(isReadOnly(fs::path(pws()) / file)) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineCheckInDeepRevision,
    ::testing::Values(
        DeepRevisionCase{"AtTheRoot", "ARM", "arm.fprt", "top.fasm", false, {"D-ARM", "D-PIN", "D-SUB", "D-TOP"}},
        DeepRevisionCase{"OneLevelDown", "PIN", "pin.fprt", "sub.fasm", false, {"D-PIN", "D-SUB"}},
        DeepRevisionCase{"NothingChanged", "", "", "", false, {}},
        DeepRevisionCase{"AtTheRootFromTheDrawing", "ARM", "arm.fprt", "top.fasm", true,
                         {"D-ARM", "D-PIN", "D-SUB", "D-TOP"}},
        DeepRevisionCase{"OneLevelDownFromTheDrawing", "PIN", "pin.fprt", "sub.fasm", true, {"D-PIN", "D-SUB"}},
        DeepRevisionCase{"NothingChangedFromTheDrawing", "", "", "", true, {}}),
    [](const ::testing::TestParamInfo<DeepRevisionCase>& info) { return std::string(info.param.name); });

TEST_F(EngineCheckIn, AFileWithoutADocumentCodeAsksNothingOfTheErp) {
    app->_cadIntegration->_extentionObject->setAllPropertyValue(Value::object(), Value{{"odoo_document_code", ""}});
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    // The words, then which step writes the document a check-in needs.
    ASSERT_EQ(prompts->texts(client::MSG_ERROR).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_ERROR)[0].rfind("Missing document information on the document\n\n", 0), 0u);
    EXPECT_NE(prompts->texts(client::MSG_ERROR)[0].find("offers to save the file into Odoo first"),
              std::string::npos);
    EXPECT_TRUE(connector->dialogs.empty());
}

TEST_F(EngineCheckIn, OpenDocumentsWithChangesAreSavedFirstWhenTheUserSaysSo) {
    changeInCad(fs::path(pws()) / "top.fasm");
    // The form's default for a file asked about: save it into the ERP, then check it in.
    connector->onCheckIn = [](const check_in_rules::CheckInPlan& plan) {
        check_in_rules::CheckInPlan answer = plan;
        answer["save_and_check_in"] = plan["to_ask"];
        return answer;
    };
    std::vector<std::pair<std::string, bool>> listed;
    connector->onSaveBeforeCheckIn = [&](const std::vector<std::pair<std::string, bool>>& entries) {
        listed = entries;
        std::vector<std::string> ticked;
        for (const auto& [path, readOnly] : entries)
            if (!readOnly) ticked.push_back(path);
        return std::optional<std::pair<std::vector<std::string>, bool>>({ticked, true});
    };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(kestrova::filesystem::paths::samePath(listed[0].first, (fs::path(pws()) / "top.fasm").string()));
    EXPECT_FALSE(listed[0].second);
    EXPECT_TRUE(cad::GLOBAL_CONFIGURATION().checkInSaveWithoutAsking) << "the don't-ask-again box is in force at once";
    EXPECT_EQ(client_options::load_stored(cad::GLOBAL_CONFIGURATION()).value("checkInSaveWithoutAsking", Value()),
              true);
    EXPECT_EQ(holder("D-TOP"), Value());
    const auto& held = erpDocument("D-TOP")->at("content").get_binary();
    EXPECT_EQ(std::string(held.begin(), held.end()), kestrova::filesystem::readFileContent(fs::path(pws()) / "top.fasm"))
        << "the file saved in the CAD did not reach the ERP";
}

TEST_F(EngineCheckIn, ADocumentTheCadLeavesUnsavedStopsTheCheckIn) {
    const std::string top = (fs::path(pws()) / "top.fasm").string();
    changeInCad(top);
    cad->model().store().find(top)->data["saveKeepsChanges"] = true;
    cad::GLOBAL_CONFIGURATION().checkInSaveWithoutAsking = true;
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty()) << "nothing is checked in";
    EXPECT_EQ(prompts->texts(client::MSG_WARNING),
              std::vector<std::string>{"top.fasm could not be saved: check-in stopped.\nthe CAD still holds changes "
                                       "not saved"});
    EXPECT_EQ(holder("D-TOP"), Value("anna"));
}

TEST_F(EngineCheckIn, CancellingTheListOfDocumentsToSaveStopsTheCheckIn) {
    changeInCad(fs::path(pws()) / "top.fasm");
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty());
    EXPECT_EQ(prompts->texts(client::MSG_WARNING), std::vector<std::string>{"Check-In cancelled."});
}

TEST_F(EngineCheckIn, ACheckInStartedFromADrawingWaitsForItsModels) {
    linkDocuments("D-TOP-DRW", {"D-TOP"});
    app->_cadIntegration->_extentionObject->open((fs::path(pws()) / "top.fdrw").string());
    EXPECT_EQ(app->CheckInRecursive(), Value(client::E_FAIL));
    EXPECT_TRUE(erp->calls.empty());
    ASSERT_EQ(prompts->texts(client::MSG_WARNING).size(), 1u);
    EXPECT_EQ(prompts->texts(client::MSG_WARNING)[0],
              "Check in the models before the drawing top.fdrw:\ntop.fasm\narm.fprt\npin.fprt");
}

// How the user answers the check-in form of EngineCheckInNewPart, and what then holds.
struct NewPartCase {
    const char* name;
    bool keepSub;  // the changed sub-assembly kept checked out, not saved
    std::vector<std::vector<std::string>> calls;
    Value boltHolder;
    std::string warning;  // empty: the success message
};
void PrintTo(const NewPartCase& c, std::ostream* os) { *os << c.name; }

// An assembly whose sub-assembly got a new part after the save that made its documents: the part
// has no document until the check-in's own save makes it, checked out to the user.
class EngineCheckInNewPart : public EngineTest, public ::testing::WithParamInterface<NewPartCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        erp = useFake<DrawingFake>();
        start(Value{{"documents", topArmSubPin()}});
        saveAll();
        linkDocuments("D-TOP", {"D-ARM", "D-SUB"});
        linkDocuments("D-SUB", {"D-PIN"});
        // A document of the user's outside the structure.
        fake->add_document("D-ELSE", 0, "else.fprt", {}, vuvidevur::backends::fake::DRAFT, std::string("anna"));
        // The new part placed in the sub-assembly, and a second arm in the top, both saved in the CAD.
        auto& store = cad->model().store();
        const std::string bolt = path("bolt.fprt");
        store.write(sim::cad::documentFromJson(fixtureDocument("bolt.fprt", "part", "3DP", "BOLT", "Bolt"), bolt,
                                               cad->root().string()),
                    bolt);
        auto subDocument = store.find((fs::path(pws()) / "sub.fasm").string());
        ASSERT_TRUE(subDocument);
        subDocument->occurrences.push_back(sim::cad::Occurrence{"bolt:1", bolt, "Default"});
        store.save(*subDocument);
        auto topDocument = store.find((fs::path(pws()) / "top.fasm").string());
        ASSERT_TRUE(topDocument);
        topDocument->occurrences.push_back(
            sim::cad::Occurrence{"arm:2", (fs::path(pws()) / "arm.fprt").string(), "Default"});
        store.save(*topDocument);
        prompts->shown.clear();
    }
    Value holder(const std::string& code) const { return erpDocument(code)->value("checked_out_by", Value()); }
    std::shared_ptr<DrawingFake> erp;
};

// The documents the check-in's save made are checked in after the models it lists, their files
// locked, unless they hang off a document the user keeps checked out: then they stay checked out
// and the final message says so, never that everything was checked in.
TEST_P(EngineCheckInNewPart, WhatTheCheckInsSaveMadeIsCheckedInUnlessItsDocumentIsKept) {
    const NewPartCase& c = GetParam();
    connector->onCheckIn = [&c](const check_in_rules::CheckInPlan& plan) {
        check_in_rules::CheckInPlan answer = check_in_rules::CheckInPlan::answer();
        answer["to_check_in"] = plan["to_check_in"];
        for (const auto& row : plan["to_ask"])
            if (!(c.keepSub && row->file_name() == "sub.fasm")) answer["save_and_check_in"].push_back(row);
        return answer;
    };
    EXPECT_EQ(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_EQ(erp->calls, c.calls);
    ASSERT_NE(erpDocument("D-BOLT"), nullptr) << "the check-in's save made the new part's document";
    EXPECT_EQ(holder("D-BOLT"), c.boltHolder);
    EXPECT_EQ(isReadOnly(fs::path(pws()) / "bolt.fprt"), c.boltHolder.is_null())
        << "a file checked in is read-only, one kept checked out is not";
    EXPECT_EQ(holder("D-ELSE"), Value("anna")) << "a document outside the structure is not touched";
    EXPECT_EQ(holder("D-SUB"), c.keepSub ? Value("anna") : Value());
    if (c.warning.empty()) {
        EXPECT_EQ(prompts->texts(client::MSG_WARNING), std::vector<std::string>{});
        EXPECT_EQ(prompts->texts(client::MSG_INFO), std::vector<std::string>{"Checked-in recursively successfully"});
    } else {
        EXPECT_EQ(prompts->texts(client::MSG_WARNING), std::vector<std::string>{c.warning});
        EXPECT_EQ(prompts->texts(client::MSG_INFO), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EngineCheckInNewPart,
    ::testing::Values(
        NewPartCase{"BothAssembliesSaved", false,
                    {{"arm.fprt", "pin.fprt", "top.fasm", "sub.fasm"}, {"bolt.fprt"}}, Value(), ""},
        NewPartCase{"TheSubAssemblyKept", true, {{"arm.fprt", "pin.fprt", "top.fasm"}}, Value("anna"),
                    "Check-In incomplete\nbolt.fprt stays checked out: it is part of a document you keep checked out"}),
    [](const ::testing::TestParamInfo<NewPartCase>& info) { return std::string(info.param.name); });

}  // namespace
// The CAD closed while the check-in's form is open: nothing is checked in or locked, the
// documents stay checked out to the user, and the user is told the CAD was closed.
TEST_F(EngineCheckIn, ACadClosedWhileTheFormIsOpenChecksInNothingAndSaysSo) {
    connector->onCheckIn = [this](const check_in_rules::CheckInPlan& plan) {
        cad->model().application()->call("Quit");
        return plan;
    };
    EXPECT_NE(app->CheckInRecursive(), Value(client::S_OK));
    EXPECT_TRUE(erp->calls.empty()) << "nothing is checked in";
    for (const std::string code : {"D-TOP", "D-ARM", "D-PIN", "D-TOP-DRW"}) EXPECT_EQ(holder(code), Value("anna")) << code;
    for (const std::string file : {"top.fasm", "arm.fprt", "top.fdrw"})
        EXPECT_FALSE(isReadOnly(fs::path(pws()) / file)) << file << " is not locked";
    EXPECT_EQ(prompts->texts(client::MSG_ERROR),
              std::vector<std::string>{"FakeCad was closed, or no longer answers: open it again and try again."});
}

}  // namespace kestro_plm_core::testing
