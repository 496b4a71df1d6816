// The clone command: the product form's answer, the clone saved to the ERP as a new document,
// the notes of where it came from, and the drawings of the model.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_support.h"
#include "kestro_plm_core/model_object/file_model_object.h"

namespace kestro_plm_core::testing {
namespace {

namespace fs = std::filesystem;
using common::Value;

class EngineClone : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        startWithSavedPart();
    }
    // The product form of a clone as the user fills it: the copy's codes put on the node and
    // written into its file.
    void acceptCloneAs(const std::string& code) {
        connector->onEdit = [code](model_object::FileModelObject& node, const std::string&) {
            node.setOdooProps(Value{{"document_code", "D-" + code}, {"document_revision", 0}},
                              Value{{"product_code", "P-" + code}, {"product_revision", 0}});
            node.write();
            return std::string("writeNew");
        };
    }
    std::vector<std::string> notes() const {
        std::vector<std::string> out;
        for (const auto& [ref, text] : fake->notes()) out.push_back(ref.kind() + ": " + text);
        return out;
    }
};

TEST_F(EngineClone, ACancelledProductFormClonesNothing) {
    EXPECT_EQ(app->Clone(), Value());
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].message, "Clone Operation Aborted");
    EXPECT_EQ(prompts->shown[0].msecs, client::NOTICE_MSECS);
    EXPECT_EQ(fake->document_count(), 1u);
    EXPECT_TRUE(fake->notes().empty());
}

TEST_F(EngineClone, TheCloneIsSavedAsANewDocumentAndNotedWithItsOrigin) {
    acceptCloneAs("ARM2");
    app->Clone();
    EXPECT_TRUE(prompts->texts(client::MSG_ERROR).empty()) << prompts->texts(client::MSG_ERROR)[0];
    ASSERT_EQ(fake->find_documents("D-ARM2").size(), 1u);
    EXPECT_EQ(notes(), (std::vector<std::string>{"product: Cloned from product \"P-ARM\" revision 0",
                                                 "document: Cloned from document \"D-ARM\" revision 0"}));
}

TEST_F(EngineClone, DrawingsAreNotClonedWhereTheCadCannotPointThemAtTheClone) {
    const auto drawing = fake->add_document("D-ARM-DRW", 0, "arm.fdrw");
    (*fake->document_record(drawing.key().get<std::int64_t>()))["document_type"] = "2D";
    linkDocuments("D-ARM", {"D-ARM-DRW"});
    acceptCloneAs("ARM3");
    app->Clone();
    EXPECT_EQ(fake->find_documents("D-ARM3").size(), 1u) << "the model's clone is made";
    EXPECT_EQ(prompts->texts(client::MSG_WARNING),
              std::vector<std::string>{"1 drawings of arm.fprt are in Odoo, but this CAD integration cannot point a "
                                       "drawing at the clone: they are not cloned."});
    for (const auto& [dialog, detail] : connector->dialogs) EXPECT_NE(dialog, "choice") << "no drawing was offered";
}

}  // namespace
}  // namespace kestro_plm_core::testing
