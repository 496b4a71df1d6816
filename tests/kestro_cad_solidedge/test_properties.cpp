// Props tuples of documents, property writes that land in the right document's file, and the
// active document's parameters.
#include <algorithm>
#include <filesystem>

#include "solidedge_test_support.h"
#include "tessarix/access.h"

namespace solidedge_testing {
namespace {

namespace fs = std::filesystem;
using tessarix::access::invoke;
using tessarix::access::object;
using tessarix::com::Variant;

class PropertiesTest : public SolidEdgeTest {};

TEST_F(PropertiesTest, PropsTupleOfAFileNotOpenMatchesItsGoldenAndClosesIt) {
    open("parts/Pin.psm");
    se_->Close(path("parts/Pin.psm"));
    ASSERT_FALSE(isOpen("parts/Pin.psm"));
    const Value tuple = se_->GetProperties2ByPath(path("parts/Pin.psm"), false, true);
    expectGolden("pin_props_tuple", normalized(tuple));
    EXPECT_FALSE(isOpen("parts/Pin.psm"));
}

TEST_F(PropertiesTest, TopAssemblyCarriesItsPackageFileAndAMissingPathAnEmptyTuple) {
    model_->setSelection(path("top.asm"), Value::array());
    const Value tuple = se_->GetProperties3("", true);
    EXPECT_EQ(tuple[10], Value::array({path("top.cfg")}));
    EXPECT_EQ(pairValue(tuple[0], "INTEGRATION_FILE_TYPE"), "3DA");
    EXPECT_EQ(pairValue(tuple[0], "Document Number"), "F-100");
    EXPECT_EQ(pairValue(tuple[0], "CAD_NAME"), "SOLIDEDGE");
    // A part with a ".cfg" beside it has no package file.
    EXPECT_EQ(se_->GetProperties2ByPath(path("parts/Leg.par"), false, true)[10], Value::array());
    const Value empty = se_->GetProperties2ByPath(path("parts/Nowhere.par"), false, false);
    EXPECT_EQ(empty[6], "IDocument");
    EXPECT_EQ(empty[11], false);
}

TEST_F(PropertiesTest, TheMappingOfAFileHasNoPackageFilesAndTheLogNamesTheUnreadConfigurations) {
    LogLines log;
    const Value props = se_->GetProperties2ByPath(path("top.asm"), false, false);
    ASSERT_TRUE(props.is_object());
    EXPECT_FALSE(props.contains("PKG_FILES"));
    EXPECT_EQ(props["CONFIGURATIONS"], Value::array());
    EXPECT_EQ(props["INTEGRATION_FILE_TYPE"], "3DA");
    // The error stands in its printable form, kind and arguments, not quoted as a text.
    EXPECT_TRUE(log.contains(
        "WARNING|Cannot get configuration names due to error NotImplementedError('Solid Edge configurations are not read')"))
        << testing::PrintToString(log.lines());
}

TEST_F(PropertiesTest, ReadOnlyAndWritableFollowTheFileOnDisk) {
    struct Case {
        const char* document;
        bool removeFile;
        bool readOnly;
        bool writable;
        bool readable;
        int warnings;
    };
    const Case cases[] = {
        {"ro/Frozen.asm", false, true, false, true, 0},
        {"parts/Leg.par", false, false, true, true, 0},
        // A file gone from disk is not read-only, is taken for writable with a warning, and
        // cannot be read.
        {"parts/Pin.psm", true, false, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        open(c.document);
        if (c.removeFile) fs::remove(path(c.document));
        LogLines log;
        const Value tuple = se_->GetProperties3("", true);
        EXPECT_EQ(pairValue(tuple[0], "READONLY"), c.readOnly);
        EXPECT_EQ(tuple[11], c.readable);
        EXPECT_EQ(se_->isFileWritable(), c.writable);
        EXPECT_EQ(log.count("WARNING|Cannot read readonly attribute from file"), c.warnings);
    }
}

TEST_F(PropertiesTest, AFailedCloseAfterAReadByPathIsLoggedAndTheReadAnswered) {
    // A part no open document holds: the read opens it, and its close is refused.
    model_->monitor()->inject("Document.Close", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 0, 1, {}});
    LogLines log;
    const Value tuple = se_->GetProperties2ByPath(path("derived/Stock.par"), false, true);
    EXPECT_EQ(tuple[5], path("derived/Stock.par"));
    const auto lines = log.lines();
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("WARNING|Unable to close document ", 0) == 0; });
    ASSERT_NE(line, lines.end()) << testing::PrintToString(lines);
    // The error in its printable form, its kind and arguments, not quoted as a text.
    EXPECT_EQ(*line, "WARNING|Unable to close document com_error(-2147467259, 'Unspecified error', None, None)");
}

TEST_F(PropertiesTest, SelectedComponentIsTheCurrentDocument) {
    EXPECT_EQ(se_->GetProperties3("", true)[5], path("sub/Sub.asm"));
    model_->setSelection(path("top.asm"), Value::array());
    EXPECT_EQ(se_->GetProperties3("Default", true)[5], path("top.asm"));
    EXPECT_EQ(se_->GetProperties3("Default", true)[3], "Default");
}

TEST_F(PropertiesTest, WritesLandInTheSetThatHoldsTheNameElseInCustom) {
    const CadObject doc = se_->_activeDocument();
    se_->SetPropertyValues(Value::object({{"Title", "New frame"}, {"finish", "RAL 7016"}, {"Weight", 4.5}}), doc);
    const Value props = se_->GetProperties(tessarix::Any(doc));
    EXPECT_EQ(props["Title"], "New frame");
    // Found in Custom ignoring case: the existing property keeps its name, no second one.
    EXPECT_EQ(props["Finish"], "RAL 7016");
    EXPECT_FALSE(props.contains("finish"));
    EXPECT_EQ(props["Weight"], 4.5);
    // A number property refuses a text that is no number: it is deleted and added again.
    se_->SetPropertyValues(Value::object({{"Cost", "cheap"}}), doc);
    EXPECT_EQ(se_->GetProperties(tessarix::Any(doc))["Cost"], "cheap");
}

TEST_F(PropertiesTest, FileWriteSavesOnlyThatDocumentAndRestoresTheActiveOne) {
    // Two files named Bolt.par: the write reaches the one of its path only.
    ASSERT_TRUE(se_->SetPropertyValuesToDocumentConfiguration(path("b/Bolt.par"), Value::object({{"Document Number", "B-B2"}}),
                                                              Value::object({{"Document Number", "ignored"}, {"Note", "x"}})));
    // A name none of the summary sets or Custom holds goes to Custom, which a read lays last.
    EXPECT_EQ(savedProperty("b/Bolt.par", "Custom", "Document Number"), "B-B2");
    EXPECT_EQ(savedProperty("b/Bolt.par", "Custom", "Note"), "x");
    EXPECT_EQ(pairValue(se_->GetProperties2ByPath(path("b/Bolt.par"), false, true)[0], "Document Number"), "B-B2");
    EXPECT_EQ(savedProperty("a/Bolt.par", "Custom", "Document Number"), "<absent>");
    EXPECT_EQ(activePath(), path("top.asm"));
    // A file Solid Edge did not hold is opened for the write and closed again.
    ASSERT_TRUE(se_->SetPropertyValuesToDocumentConfiguration(path("weld/Frame.pwd"), Value(), Value::object({{"Note", "w"}})));
    EXPECT_EQ(savedProperty("weld/Frame.pwd", "Custom", "Note"), "w");
    EXPECT_FALSE(isOpen("weld/Frame.pwd"));
    EXPECT_EQ(activePath(), path("top.asm"));
    EXPECT_THROW(se_->SetPropertyValuesToDocumentConfiguration(path("parts/Nowhere.par"), Value(), Value()), tessarix::CadError);
}

TEST_F(PropertiesTest, FileWriteNeverSavesTheUsersOtherUnsavedEdits) {
    LogLines log;
    const CadObject top = se_->_activeDocument();
    se_->SetPropertyValues(Value::object({{"Draft note", "mine"}}), top);
    // Written into the open document but not saved: the answer says the file was not saved.
    EXPECT_FALSE(se_->SetPropertyValuesToDocumentConfiguration(path("top.asm"), Value::object({{"Finish", "erp"}}), Value()));
    EXPECT_EQ(savedProperty("top.asm", "Custom", "Draft note"), "<absent>");
    EXPECT_EQ(savedProperty("top.asm", "Custom", "Finish"), "RAL 9005");
    EXPECT_EQ(se_->GetProperties(tessarix::Any(top))["Finish"], "erp");
    EXPECT_TRUE(log.contains("has unsaved changes in Solid Edge: it was not saved"));
}

TEST_F(PropertiesTest, SelectionWriteReachesTheSelectedComponentsDocument) {
    se_->SetSelectPropertyValues(Value::object({{"Finish", "comp"}}), Value::object({{"Finish", "doc"}}), true);
    const CadObject sub = se_->GetOpenedFile(path("sub/Sub.asm"));
    EXPECT_EQ(se_->GetProperties(tessarix::Any(sub))["Finish"], "doc");
    EXPECT_FALSE(se_->GetProperties(tessarix::Any(se_->_activeDocument())).contains("Finish") &&
                 se_->GetProperties(tessarix::Any(se_->_activeDocument()))["Finish"] == "doc");
    // A document Solid Edge does not hold gets nothing, and nothing lands elsewhere.
    EXPECT_THROW(se_->SetPropertyValuesToDocument(path("weld/Frame.pwd"), Value::object({{"Finish", "x"}})), tessarix::CadError);
    EXPECT_EQ(se_->GetProperties(tessarix::Any(se_->_activeDocument()))["Finish"], "RAL 9005");
}


TEST_F(PropertiesTest, ParametersAreTheVariablesAndTheDimensionsTheUserNamed) {
    const auto leg = model_->store().find(path("parts/Leg.par"));
    ASSERT_TRUE(leg);
    leg->data["variables"] = Value::parse(R"([
        {"name": "Thickness", "value": 0.002, "units": 1, "formula": "2 mm"},
        {"name": "V123", "value": 0.01, "units": 1, "dimension": true},
        {"name": "Hole_Depth", "value": 0.015, "units": 1, "dimension": true},
        {"name": "V99", "displayName": "Slot_Width", "value": 0.001, "units": 1, "dimension": true},
        {"name": "V12a", "value": 0.001, "units": 1, "dimension": true},
        {"name": "V7", "value": 3, "units": 0},
        {"name": "Tilt", "value": 1.5707963267948966, "units": 2, "formula": "pi/2"},
        {"name": "Turn", "value": 3.141592653589793, "units": 10},
        {"name": "Ratio", "value": 1.5, "units": 5}])");
    open("parts/Leg.par");
    // Read by name, as the CAD layer's facade reads it.
    EXPECT_EQ(se_->call("readActiveDocumentParameters").value(), Value::parse(R"([
        {"name": "Thickness", "value": 2.0, "expression": "2 mm", "is_global": true},
        {"name": "Hole_Depth", "value": 15.0, "expression": "", "is_global": false},
        {"name": "Slot_Width", "value": 1.0, "expression": "", "is_global": false},
        {"name": "V12a", "value": 1.0, "expression": "", "is_global": false},
        {"name": "V7", "value": 3, "expression": "", "is_global": true},
        {"name": "Tilt", "value": 90.0, "expression": "pi/2", "is_global": true},
        {"name": "Turn", "value": 180.0, "expression": "", "is_global": true},
        {"name": "Ratio", "value": 1.5, "expression": "", "is_global": true}])"))
        << "a dimension that keeps the name Solid Edge gave it is left out, by its display name";

    model_->store().closeAll();
    EXPECT_EQ(se_->readActiveDocumentParameters(), Value::array()) << "no document";
}

}  // namespace
}  // namespace solidedge_testing
