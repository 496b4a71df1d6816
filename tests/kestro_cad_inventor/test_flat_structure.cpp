// The flat structure reads: one row per document with its structure entries.
#include <gtest/gtest.h>

#include "inventor_test_support.h"

using namespace inventor_testing;

namespace {

Value entry(const Value& row, const std::string& name) {
    for (const auto& triple : row) {
        if (triple[0] == name) return triple[1];
    }
    return "<absent>";
}

}  // namespace

TEST_F(InventorTest, AssemblyRowsStoredOncePerDocument) {
    // The occurrence whose file is missing has no definition Inventor can give: the read stops
    // with Inventor's error rather than leaving the occurrence out.
    try {
        inv_->readAllStructure(false, false, false);
        FAIL() << "an occurrence whose file is missing";
    } catch (const tessarix::com::ComError& e) {
        EXPECT_NE(std::string(e.what()).find("parts/missing.ipt"), std::string::npos) << e.what();
    }
    std::filesystem::copy_file(path("parts/nut.ipt"), path("parts/missing.ipt"));
    const Value node = inv_->readAllStructure(false, false, false);
    EXPECT_EQ(entry(node[0], "FILE_PATH"), path("top.iam"));
    EXPECT_EQ(entry(node[0], "CREATE_BOM"), true);
    EXPECT_EQ(entry(node[0], "DOC_TYPE"), "3DA");
    EXPECT_EQ(entry(node[0], "PREVIEW_PATH"), "<absent>") << "no preview asked";
    // One child per occurrence (the virtual ones, whose definition's document is the assembly
    // itself, have none); the same node for the same file.
    ASSERT_EQ(node[1].size(), 9u);
    EXPECT_EQ(entry(node[1][7][0], "FILE_PATH"), path("parts/missing.ipt"));
    EXPECT_EQ(node[1][0], node[1][1]);
    EXPECT_EQ(entry(node[1][5][0], "FILE_PATH"), path("sub/sub.iam"));
    EXPECT_EQ(node[1][5][1].size(), 3u);
    EXPECT_TRUE(inv_->readAllStructure(false, true, false)[1].empty()) << "first level only gives no children";
}

TEST_F(InventorTest, DrawingRowDescribesTheDocumentPassedIn) {
    const CadObject other = model_->application()->object("Documents")->call("Open", {tessarix::com::Variant(path("drawings/plate.idw")), tessarix::com::Variant(false)}).toDispatch();
    ASSERT_TRUE(other);
    const Value node = inv_->read2dStructure(other, false);
    EXPECT_EQ(entry(node[0], "FILE_PATH"), path("drawings/plate.idw"));
    EXPECT_EQ(entry(node[0], "Part Number"), "D-1") << "the drawing's own properties, not the active document's";
    EXPECT_EQ(entry(node[0], "DOC_TYPE"), "2D");
    EXPECT_EQ(entry(node[0], "CREATE_BOM"), "<absent>");
    ASSERT_EQ(node[1].size(), 1u);
    EXPECT_EQ(entry(node[1][0][0], "FILE_PATH"), path("parts/plate.ipt"));
    EXPECT_EQ(entry(node[1][0][0], "REFERRED"), true);
    EXPECT_EQ(entry(node[1][0][0], "CREATE_BOM"), false);
}

TEST_F(InventorTest, PartRowWithPreview) {
    openVisible("sheet/bracket.ipt");
    const Value node = inv_->readAllStructure(true, false, false);
    EXPECT_EQ(entry(node[0], "DOC_TYPE"), "3DP");
    EXPECT_EQ(entry(node[0], "CREATE_BOM"), false);
    const Value preview = entry(node[0], "PREVIEW_PATH");
    ASSERT_TRUE(preview.is_string());
    EXPECT_FALSE(preview.get<std::string>().empty());
    EXPECT_TRUE(node[1].empty());
}

TEST_F(InventorTest, ADrawingWhoseModelCannotBeNamedFailsItsRead) {
    // The drawing's model is open in Inventor, but its file is gone from the disk (or it was
    // never saved): the read stops and says so rather than describing a file that is not there.
    const CadObject drawing = model_->application()->object("Documents")->call(
        "Open", {tessarix::com::Variant(path("drawings/plate.idw")), tessarix::com::Variant(false)}).toDispatch();
    ASSERT_TRUE(drawing);
    std::filesystem::remove(path("parts/plate.ipt"));
    try {
        inv_->read2dStructure(drawing, false);
        FAIL() << "a model whose file is gone";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "[ModelFromLayout] : Exception raised. CadError('Reference model does not exist. Save it before to proceed.')");
    }
}
