// The models a drawing's views show, the files a document refers to, and which files may be
// inserted into an assembly.
#include <gtest/gtest.h>

#include <algorithm>

#include "solidworks_test_support.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using tessarix::Any;
using tessarix::com::Variant;

namespace {

class ViewsTest : public SolidWorksTest {
protected:
    std::string fixtureName() const override { return "views.json"; }

    std::vector<std::string> viewNames(const std::vector<CadObject>& views) const {
        std::vector<std::string> out;
        for (const auto& v : views) out.push_back(v->call("GetName2").toString());
        return out;
    }
    std::vector<std::string> pathsOf(const std::vector<CadObject>& docs) const {
        std::vector<std::string> out;
        for (const auto& d : docs) out.push_back(d->call("GetPathName").toString());
        return out;
    }
    static std::vector<std::string> sorted(std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    }
};

}  // namespace

TEST_F(ViewsTest, TheModelsADrawingsViewsShow) {
    struct Case {
        std::string active;  // made active first; empty: the fixture's active drawing
        std::vector<std::string> views;
        std::vector<std::string> documents;  // in the order of the first view showing each
        std::vector<std::string> names;      // in any order
        bool warned;
    };
    const std::vector<Case> cases = {
        // Two views of two models on two sheets: the sheets themselves are no views.
        {"", {"Front", "Iso"}, {path("parts/plate.SLDPRT"), path("asm/frame.SLDASM")}, {path("asm/frame.SLDASM"), path("parts/plate.SLDPRT")}, false},
        // A view whose model SolidWorks does not have loaded gives no document, but its model's
        // path still counts.
        {"drawings/orphan.SLDDRW", {"Front", "Side"}, {path("parts/plate.SLDPRT")},
         {path("parts/plate.SLDPRT"), path("parts/unloaded.SLDPRT")}, true},
        // A part has no views.
        {"parts/derived.SLDPRT", {}, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active.empty() ? "pair" : c.active);
        if (!c.active.empty()) openVisible(c.active);
        LogLines log;
        EXPECT_EQ(viewNames(sw_->_getViewFromCurrentModel()), c.views);
        EXPECT_EQ(pathsOf(sw_->_getModelDocFromViews()), c.documents);
        EXPECT_EQ(sorted(sw_->_getModelDocNameFromViews()), c.names);
        const auto [documents, names] = sw_->_getModelDocObjFromViews();
        EXPECT_EQ(pathsOf(documents), c.documents);
        EXPECT_EQ(sorted(names), c.names);
        EXPECT_EQ(log.contains("WARNING|Missing view reference found 'Side'"), c.warned);
        // The layout's models are the names, every one a file on disk.
        std::vector<std::string> layout;
        for (const auto& m : sw_->ModelFromLayout()) layout.push_back(m.get<std::string>());
        EXPECT_EQ(sorted(layout), c.names);
        // By name: paths cross as they are, documents as the objects they are.
        EXPECT_EQ(sw_->call("_getModelDocNameFromViews").value().size(), c.names.size());
        const tessarix::Any byName = sw_->call("_getModelDocFromViews");
        if (c.documents.empty()) {
            EXPECT_EQ(byName.value(), Value::array());
        } else {
            std::vector<CadObject> objects;
            for (const auto& item : byName.items()) objects.push_back(item.object());
            EXPECT_EQ(pathsOf(objects), c.documents);
        }
    }
    // Another drawing given: its own views, whatever is active.
    const auto [documents, names] = sw_->_getModelDocObjFromViews(openDocument("drawings/pair.SLDDRW"));
    EXPECT_EQ(pathsOf(documents), (std::vector<std::string>{path("parts/plate.SLDPRT"), path("asm/frame.SLDASM")}));
    // A view SolidWorks refuses to answer: its error reaches the caller, behind "ModelFromLayout ".
    openVisible("drawings/pair.SLDDRW");
    model_->monitor()->inject("View.ReferencedDocument", tessarix::com::refusal());
    try {
        sw_->ModelFromLayout();
        ADD_FAILURE() << "a refused view link is an error";
    } catch (const tessarix::CadError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("ModelFromLayout ", 0), 0u) << e.what();
    }
}

TEST_F(ViewsTest, ViewsWithNoDocumentActiveAreAnError) {
    model_->application()->call("CloseAllDocuments", {Variant(true)});
    EXPECT_THROW(sw_->_getViewFromCurrentModel(), tessarix::CadError);
    EXPECT_THROW(sw_->_getModelDocNameFromViews(), tessarix::CadError);
    EXPECT_THROW(sw_->call("ModelFromLayout"), tessarix::CadError);
}

TEST_F(ViewsTest, TheFilesADocumentRefersToAndWhereSolidWorksFindsThem) {
    const CadObject derived = openDocument("parts/derived.SLDPRT");
    // The listing as SolidWorks fills it: the stored paths, their data types, then the
    // configuration option and name.
    const Value listing = sw_->getAllFileReferences(derived);
    ASSERT_EQ(listing.size(), 9u);
    EXPECT_EQ(listing[1], Value::array({"/old/Base.SLDPRT", path("parts/plate.SLDPRT")}));
    EXPECT_EQ(listing[3], Value::array({"body", "SKETCH"}));
    EXPECT_EQ(listing[7], 0);
    EXPECT_EQ(listing[8], "");
    EXPECT_EQ(sw_->call("getAllFileReferences", {Any(derived)}).value(), listing);
    // Where SolidWorks finds each dependency now, by lower-case file name.
    const auto resolved = sw_->_resolvedDependencies(derived);
    EXPECT_EQ(resolved, (std::map<std::string, std::string>{{"base.sldprt", path("parts/base.SLDPRT")},
                                                            {"plate.sldprt", path("parts/plate.SLDPRT")}}));
    // The body taken in, at the place SolidWorks finds it; the sketch's file is no derived model.
    EXPECT_EQ(sw_->_getDerivedModel(derived), std::vector<std::string>{path("parts/base.SLDPRT")});
    // GetDependencies2 refused: one warning, the stored path.
    model_->monitor()->inject("GetDependencies2", tessarix::com::refusal());
    LogLines log;
    EXPECT_TRUE(sw_->_resolvedDependencies(derived).empty());
    EXPECT_EQ(log.count("WARNING|GetDependencies2 failed on '" + path("parts/derived.SLDPRT") + "'"), 1);
    model_->monitor()->inject("GetDependencies2", tessarix::com::refusal());
    EXPECT_EQ(sw_->call("_getDerivedModel", {Any(derived)}).value(), Value::array({"/old/Base.SLDPRT"}));
    // The recursive search opens the base, which SolidWorks is made to close, and closes it
    // again; when the base's own listing is refused, the error reaches the caller and the base
    // stays open.
    model_->application()->call("CloseDoc", {tessarix::com::Variant(path("parts/base.SLDPRT"))});
    ASSERT_FALSE(openDocument("parts/base.SLDPRT"));
    EXPECT_EQ(sw_->_getDerivedModel(derived, true), std::vector<std::string>{path("parts/base.SLDPRT")});
    EXPECT_FALSE(openDocument("parts/base.SLDPRT")) << "opened for the search, closed after it";
    model_->monitor()->inject("ListExternalFileReferences", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 1, 1, {}});
    EXPECT_THROW(sw_->_getDerivedModel(derived, true), std::exception);
    model_->monitor()->clearFaults();
    EXPECT_TRUE(openDocument("parts/base.SLDPRT")) << "left open by the failed search";
    // A document without references: an empty listing, and its dependencies are not asked.
    model_->monitor()->resetCalls();
    const CadObject plate = openDocument("parts/plate.SLDPRT");
    EXPECT_EQ(sw_->getAllFileReferences(plate)[1], Value::array());
    EXPECT_TRUE(sw_->_getDerivedModel(plate).empty());
    EXPECT_EQ(model_->monitor()->calls("GetDependencies2"), 0);
}

TEST_F(ViewsTest, OnlyPartsAndAssembliesMayBeInsertedIntoAnAssembly) {
    const CadObject frame = sw_->_openHidden(path("asm/frame.SLDASM"));
    const CadObject plate = openDocument("parts/plate.SLDPRT");
    ASSERT_TRUE(frame && plate);
    struct Case {
        CadObject into;
        std::string file;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {frame, "C:\\lib\\bolt.sldprt", true}, {frame, "/lib/Sub.SlDaSm", true}, {frame, "/lib/sheet.SLDDRW", false},
        {frame, "/lib/model.step", false},     {frame, "/lib/noextension", false}, {plate, "/lib/bolt.SLDPRT", false},
        {nullptr, "/lib/bolt.SLDPRT", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sw_->_checkimport(c.into, c.file), c.allowed) << c.file;
        EXPECT_EQ(sw_->call("_checkimport", {Any(c.into), Value(c.file)}).value(), Value(c.allowed)) << c.file;
    }
}
