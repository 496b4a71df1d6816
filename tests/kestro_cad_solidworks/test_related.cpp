// A part read with the drawings that lie beside it, and the root components of drawings' views.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "solidworks_test_support.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using tessarix::Any;
namespace fs = std::filesystem;

namespace {

class RelatedDrawingsTest : public SolidWorksTest {
protected:
    std::string fixtureName() const override { return "related.json"; }

    // The node with the root as "<root>", and each preview or PDF path that names a file made
    // for the read as "<made>" (they lie in temporary folders of their own).
    Value comparable(Value node) const {
        std::function<void(Value&)> walk = [&](Value& v) {
            if (v.is_array() && v.size() == 3 && v[0].is_string() && (v[0] == "PREVIEW_PATH" || v[0] == "PDF_PATH") && v[1].is_string() &&
                !v[1].get<std::string>().empty()) {
                EXPECT_TRUE(fs::exists(v[1].get<std::string>())) << v[1];
                v[1] = "<made>";
                return;
            }
            if (v.is_array())
                for (auto& item : v) walk(item);
        };
        walk(node);
        return normalized(node);
    }
    // The keyed triple of a drawing's row; "<absent>" when missing.
    static Value keyed(const Value& row, const std::string& key) {
        for (const auto& t : row)
            if (t.is_array() && t.size() == 3 && t[0] == key) return t[1];
        return "<absent>";
    }
};

}  // namespace

TEST_F(RelatedDrawingsTest, APartIsReadWithItsReferencesThenTheDrawingsBesideIt) {
    const auto before = openPaths();
    // previewFromCAD false: the related drawing still gets its preview, and a PDF when asked.
    const Value node = sw_->call("readAllStructure", {Any(Value(false)), Any(Value(false)), Any(Value(false)), Any(Value(true)),
                                                      Any(Value(true))})
                           .value();
    expectGolden("shaft_related", comparable(node));
    ASSERT_EQ(node[1].size(), 2u) << "the referenced part, then the drawing";
    EXPECT_EQ(node[1][1][1], Value::array()) << "a related drawing has no children";
    for (const char* key : {"PREVIEW_PATH", "PDF_PATH"}) {
        const Value made = keyed(node[1][1][0], key);
        EXPECT_TRUE(made.is_string() && fs::exists(made.get<std::string>())) << key << " " << made;
    }
    EXPECT_EQ(openPaths(), before) << "the drawing and the referenced part opened for the read are closed again";
    EXPECT_EQ(activePath(), path("parts/shaft.SLDPRT"));

    // Without related drawings: the referenced part alone; without a PDF: an empty PDF_PATH.
    EXPECT_EQ(sw_->call("readPartStructure").value()[1].size(), 1u);
    const Value noPdf = sw_->call("readPartStructure", {Any(Value()), Any(Value(false)), Any(Value(false)), Any(Value(true))}).value();
    EXPECT_EQ(keyed(noPdf[1][1][0], "PDF_PATH"), "");
}

TEST_F(RelatedDrawingsTest, AReadOnlyRelatedDrawingGetsNoPreview) {
    openVisible("parts/locked.SLDPRT");
    const Value node = sw_->readAllStructure(false, false, false, true, false, true);
    ASSERT_EQ(node[1].size(), 1u);
    EXPECT_EQ(keyed(node[1][0][0], "FILE_PATH"), path("parts/locked.SLDDRW"));
    EXPECT_EQ(keyed(node[1][0][0], "PREVIEW_PATH"), "");
    EXPECT_EQ(keyed(node[1][0][0], "PDF_PATH"), "");
    EXPECT_EQ(activePath(), path("parts/locked.SLDPRT"));
}

TEST_F(RelatedDrawingsTest, EachDrawingHasItsOwnRootComponentPerModel) {
    openVisible("parts/shaft.SLDDRW");
    openVisible("drawings/shaft-detail.SLDDRW");
    const auto own = sw_->_getComponentObjFromViews(openDocument("parts/shaft.SLDDRW"));
    const auto detail = sw_->_getComponentObjFromViews(openDocument("drawings/shaft-detail.SLDDRW"));
    ASSERT_EQ(own.size(), 1u) << "two views of the shaft in one drawing share a root component";
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_FALSE(tessarix::com::sameObject(own[0], detail[0])) << "two drawings of the shaft do not";
}
