// Custom properties read through what names the document (its open copy, a component), the
// typed write and the probe of a property's type, and the name made from a component.
#include <gtest/gtest.h>

#include <functional>

#include "kestro_cad_solidworks/tessarix/constant.h"
#include "solidworks_test_support.h"
#include "tessarix/errors.h"

using namespace solidworks_testing;
using tessarix::Any;
using tessarix::com::Variant;
namespace c = kestro_cad_solidworks::constant;

namespace {

class PropertiesTest : public SolidWorksTest {
protected:
    CadObject component(const std::string& name) {
        for (const auto& comp : sw_->_components())
            if (comp->call("Name2").toString() == name) return comp;
        ADD_FAILURE() << "no component " << name;
        return nullptr;
    }
};

}  // namespace

TEST_F(PropertiesTest, AComponentsNameAmongItsSiblings) {
    struct Case {
        std::string label;
        CadObject compDef;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"a component in a configuration", component("bolt-3"), "bolt-3-M10"},
        {"a component in its document's active configuration", component("washer-1"), "washer-1-Default"},
        {"a document is no component", openDocument("parts/bolt.SLDPRT"), ""},
        {"nothing", nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sw_->ReferenceName(c.compDef), c.name) << c.label;
        EXPECT_EQ(sw_->call("ReferenceName", {Any(c.compDef)}).value(), Value(c.name)) << c.label;
    }
}

TEST_F(PropertiesTest, ReadingTheOpenCopyOfADocumentAndAComponentsDocument) {
    const CadObject bolt = openDocument("parts/bolt.SLDPRT");
    struct Case {
        std::string label;
        std::function<Value()> read;
        Value map;
    };
    const std::vector<Case> cases = {
        {"the document open under the document's path, in its active configuration",
         [&] { return sw_->GetFileData(bolt); },
         Value::parse(R"({"Configuration": "M8", "Description": "Bolt", "Material": "8.8", "PartNumber": "B-8"})")},
        {"a component: its document in the configuration it uses, with its reference",
         [&] { return sw_->ReadRelProperties(component("washer-1")); },
         Value::parse(R"({"Configuration": "Default", "PartNumber": "W-1", "_internalReference": "W1"})")},
        {"a component in a configuration of its own", [&] { return sw_->call("ReadRelProperties", {Any(component("bolt-3"))}).value(); },
         Value::parse(R"({"Configuration": "M10", "Description": "Bolt", "Material": "8.8", "PartNumber": "B-10", "_internalReference": ""})")},
        {"no component: the active document, without a reference",
         [&] { return sw_->call("ReadRelProperties").value(); },
         sw_->GetProperties(Any())},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(), c.map) << c.label;
    // Only no value at all stands for the active document: false names no document.
    EXPECT_FALSE(sw_->GetProperties(Any()).empty());
    EXPECT_EQ(sw_->GetProperties(Any(Value(false))), Value::object());
    EXPECT_EQ(sw_->call("GetProperties", {Value(false)}).value(), Value::object());
    EXPECT_FALSE(sw_->ReadRelProperties().contains("_internalReference"));
    // A document given where a component is asked for: the reference cannot be read.
    EXPECT_THROW(sw_->ReadRelProperties(bolt), std::exception);
}

TEST_F(PropertiesTest, TypedWritesAndTheProbeOfAPropertysType) {
    const CadObject top = openDocument("top.SLDASM");
    // The type given decides: a Yes/No type writes "Yes" or "No"; a tab given writes there only.
    sw_->_assignProp(top, "Coated", "true", c::swCustomInfoYesOrNo);
    sw_->call("_assignProp", {Any(top), Value("Width"), Value(40), Value(c::swCustomInfoNumber), Value("Long")});
    EXPECT_EQ(top->call("GetCustomInfoValue", {Variant(""), Variant("Coated")}).toString(), "Yes");
    EXPECT_EQ(top->call("GetCustomInfoValue", {Variant("Long"), Variant("Width")}).toString(), "40");
    EXPECT_EQ(top->call("GetCustomInfoValue", {Variant("Default"), Variant("Width")}).toString(), "");
    // The probe reads the active configuration's tab, where SolidWorks answers texts.
    sw_->_assignProp(top, "Checked", "FALSE", c::swCustomInfoText, "Default");
    struct Case {
        CadObject doc;
        std::string name;
        Value type;
    };
    const std::vector<Case> cases = {
        {top, "Length", c::swCustomInfoText},
        {top, "Checked", c::swCustomInfoYesOrNo},
        {top, "NotThere", c::swCustomInfoText},  // a type, not false: the probe cannot tell
        {nullptr, "Length", false},
    };
    LogLines log;
    for (const auto& k : cases) {
        EXPECT_EQ(sw_->_getProp(k.doc, k.name), k.type) << k.name;
        EXPECT_EQ(sw_->_checkProperty(k.doc, k.name), k.type) << k.name;
        EXPECT_EQ(sw_->call("_getProp", {Any(k.doc), Value(k.name)}).value(), k.type) << k.name;
    }
    EXPECT_EQ(log.count("ERROR|Property 'Length' not found. Err: "), 3);
    EXPECT_EQ(log.count("DEBUG|Trying to evaluate new property PropID on 'User Defined Properties' PropertySet."), 4);
}

// A document's package holds no other file: the answer is empty and noted in the props; a path
// that is no text is an error of the look-up, logged with the path, and the answer still empty.
TEST_F(PropertiesTest, PackageFilesAreNoneAndABadPathIsLogged) {
    Value props = Value::object({{"INTEGRATION_FILE_PATH", sw_->GetRealFileName()}, {"INTEGRATION_FILE_TYPE", "3DA"}});
    EXPECT_EQ(sw_->checkPkgFiles(props), Value::array());
    EXPECT_EQ(props["PKG_FILES"], Value::array());
    LogLines log;
    Value bad = Value::object({{"INTEGRATION_FILE_PATH", 7}});
    EXPECT_EQ(sw_->checkPkgFiles(bad), Value::array());
    EXPECT_TRUE(log.contains("ERROR|Cannot get pkg files for document 7 due to error TypeError('INTEGRATION_FILE_PATH must be a text')"))
        << (log.lines().empty() ? std::string() : log.lines().back());
}
