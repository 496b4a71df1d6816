// The props tuple and the structure walk of the frame assembly: golden reads over summarize,
// phantom mode and level, and the rules each row must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "inventor_test_support.h"

using namespace inventor_testing;
using tessarix::Any;
using tessarix::com::Variant;

namespace {

// The rows of a level list as "part number x quantity [EXCLUDE]".
std::vector<std::string> rowsOf(const Value& children) {
    std::vector<std::string> out;
    for (const auto& child : children) {
        const Value& tuple = child[0];
        std::string row = InventorTest::pairValue(tuple[0], "Part Number").get<std::string>() + " x" +
                          InventorTest::pairValue(tuple[2], "RELQTY").dump();
        if (InventorTest::pairValue(tuple[2], "EXCLUDE") == true) row += " excluded";
        out.push_back(row);
    }
    return out;
}

}  // namespace

TEST_F(InventorTest, PropsTupleAndStructureMatchGolden) {
    Value golden = Value::object();
    golden["props tuple"] = normalized(inv_->GetProperties3("", true));
    for (const bool summarize : {true, false}) {
        for (const Value& phantom : {Value(false), Value("jump_panthom"), Value("create_sublevel"), Value("create_kit")}) {
            for (const char* level : {"ALL", "FIRST"}) {
                const std::string key = std::string("summarize=") + (summarize ? "true" : "false") + " phantom=" + phantom.dump() +
                                        " level=" + level;
                golden[key] = normalized(inv_->readAssemlblyStructure("", false, level, summarize, phantom, !summarize));
            }
        }
    }
    expectGolden("frame_structure", golden);
}

TEST_F(InventorTest, LevelRowsFollowTheOccurrenceRules) {
    // Summarised: the bolts counted, the excluded plate apart from the plate in use, the
    // reference part kept as excluded, the suppressed nut and the unresolved file left out,
    // each virtual component a row of its own.
    const Value summarised = inv_->readAssemlblyStructure("", false, "ALL", true, false, false);
    EXPECT_EQ(rowsOf(summarised[1]), (std::vector<std::string>{"B-7 x2", "P-1 x1 excluded", "P-1 x1", "S-1 x2", "R-1 x1 excluded",
                                                               "V-COVER x1", "V-PAINT x1"}));
    // The phantom sub-assembly replaced by its children, multiplied by its two uses.
    const Value lifted = inv_->readAssemlblyStructure("", false, "ALL", true, "create_sublevel", false);
    EXPECT_EQ(rowsOf(lifted[1]), (std::vector<std::string>{"B-7 x6", "P-1 x1 excluded", "P-1 x1", "W-1 x2", "R-1 x1 excluded",
                                                           "V-COVER x1", "V-PAINT x1"}));
    // Case of the level does not matter; any other level reads no children.
    EXPECT_EQ(inv_->readAssemlblyStructure("", false, "first", true, false, false)[1].size(), 7u);
    EXPECT_TRUE(inv_->readAssemlblyStructure("", false, "NONE", true, false, false)[1].empty());
}

namespace {
// Each row of a structure as "part number xquantity [instance names]", children indented below
// their row.
void namedRows(const Value& children, const std::string& indent, std::vector<std::string>& out) {
    for (const auto& child : children) {
        std::string row = indent + InventorTest::pairValue(child[0][0], "Part Number").get<std::string>() + " x" +
                          InventorTest::pairValue(child[0][2], "RELQTY").dump() + " [";
        for (const auto& pair : child[0][2]) {
            if (pair[0] == "CAD_INSTANCE_NAME") row += pair[1].get<std::string>() + ";";
        }
        out.push_back(row + "]");
        namedRows(child[1], indent + "  ", out);
    }
}
}  // namespace

TEST_F(InventorTest, EachPlacedRowCarriesTheInstanceNameOfItsOwnOccurrence) {
    // The bolt is read under the top and met again in the phantom sub-assembly, the
    // sub-assembly met twice: a row met again takes the name of the occurrence that places it,
    // never also the name of where it was first placed; a quantity summed keeps the first name.
    struct Case {
        Value phantom;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {false,
         {"B-7 x2 [bolt:1;]", "P-1 x1 [plate:1;]", "P-1 x1 [plate:2;]", "S-1 x2 [sub:1;]", "  B-7 x2 [bolt:1;]",
          "  W-1 x1 [washer:1;]", "R-1 x1 [ref:1;]", "V-COVER x1 [Cover:1;]", "V-PAINT x1 [Paint:1;]"}},
        {"create_sublevel",
         {"B-7 x6 [bolt:1;]", "P-1 x1 [plate:1;]", "P-1 x1 [plate:2;]", "W-1 x2 [washer:1;sub:1;]", "R-1 x1 [ref:1;]",
          "V-COVER x1 [Cover:1;]", "V-PAINT x1 [Paint:1;]"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows;
        namedRows(inv_->readAssemlblyStructure("", false, "ALL", true, c.phantom, true)[1], "", rows);
        EXPECT_EQ(rows, c.rows) << c.phantom.dump();
    }
}

namespace {
// A bolt placed in a sub-assembly met before the bolts of the top, the sub-assembly a phantom.
class SharedPartsTest : public InventorTest {
protected:
    std::string fixtureName() const override { return "shared_parts.json"; }
};
}  // namespace

TEST_F(SharedPartsTest, AQuantitySummedInOneLevelLeavesTheSameFileElsewhereAsRead) {
    // The bolt's row is shared by the sub-assembly's level and the top's (lifted there from the
    // phantom): summing the top's bolts changes the top's row alone.
    struct Case {
        Value phantom;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {false, {"S-1 x2 []", "  B-7 x1 []", "B-7 x2 []"}},
        {"create_sublevel", {"B-7 x4 []"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows;
        namedRows(inv_->readAssemlblyStructure("", false, "ALL", true, c.phantom, false)[1], "", rows);
        EXPECT_EQ(rows, c.rows) << c.phantom.dump();
    }
}

TEST_F(InventorTest, ItemNumbersComeFromTheBomAndTheUserViewIsKept) {
    const CadObject bom = openDocument("top.iam")->object("ComponentDefinition")->object("BOM");
    bom->put("StructuredViewFirstLevelOnly", true);
    bom->put("StructuredViewEnabled", false);
    const Value indexes = inv_->getBomIndexesFromTable();
    EXPECT_EQ(indexes[path("top.iam")][path("parts/bolt.ipt")]["itemnum"], "10");
    EXPECT_EQ(bom->get("StructuredViewFirstLevelOnly").toBool(), true) << "the user's BOM view is left as it was";
    EXPECT_EQ(bom->get("StructuredViewEnabled").toBool(), false);

    const Value node = inv_->readAssemlblyStructure("", false, "ALL", true, false, false);
    EXPECT_EQ(pairValue(node[1][0][0][2], "itemnum"), "10");
    EXPECT_EQ(pairValue(node[1][0][1].empty() ? Value::array() : node[1][0][1], "itemnum"), "<absent>");
}

TEST_F(InventorTest, PropertyValuesReadUnderPlainAndPrefixedNames) {
    const Value map = inv_->GetProperties(Any());
    EXPECT_EQ(map["Creation Time"], "5/3/2024 9:7:0");
    // The estimated cost is a currency: it reads as its whole number, cut toward zero.
    EXPECT_EQ(map["Cost"], 12);
    EXPECT_TRUE(map["Cost"].is_number_integer());
    EXPECT_EQ(map["PropertiesForDesignTrackingPropertiesEnum.kCostDesignTrackingProperties"], 12);
    {
        const CadObject top = openDocument("top.iam");
        ASSERT_TRUE(top);
        const auto set = top->object("PropertySets")->object("Item", {Variant("{32853F0F-3444-11D1-9E93-0060B03C1CA6}")});
        set->object("Item", {Variant("Cost")})->put("Value", Variant(-3.5));
        EXPECT_EQ(inv_->GetProperties(Any(top))["Cost"], -3) << "cut toward zero, not rounded down";
        set->object("Item", {Variant("Cost")})->put("Value", Variant(12.75));
    }
    EXPECT_EQ(map["Title"], "user title") << "a later set's plain name holds the key";
    EXPECT_EQ(map["PropertiesForSummaryInformationEnum.kTitleSummaryInformation"], "Frame");
    EXPECT_EQ(map["PropertiesForUserDefinedPropertiesEnum.Title"], "user title");
    EXPECT_EQ(map["PropertiesForUserDefinedPropertiesEnum.A.B"], 1);
    EXPECT_EQ(map["Legacy Code"], "LX-1");
    const Value names = inv_->mappingPropertyNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), Value("PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties")), 1);
    for (const auto& name : names) EXPECT_EQ(name.get<std::string>().find("Legacy Code"), std::string::npos);

    const Value list = inv_->GetProperties(Any(), false, true);
    EXPECT_EQ(list[0], Value::array({"PropertiesForSummaryInformationEnum.kTitleSummaryInformation", "Frame", "char"}));
    EXPECT_EQ(list[1], Value::array({"Title", "Frame", "char"}));

    // A date before 1900 is no date Inventor set: it reads as the start of 1970.
    const Value bolt = inv_->GetProperties2ByPath(path("parts/bolt.ipt"));
    EXPECT_EQ(bolt["Creation Time"], "01/01/1970 00:00:00");
    EXPECT_EQ(bolt["fennix_document_base_qty"], "12.000") << "a file read alone gives its own unit quantity";
    EXPECT_EQ(bolt["fennix_document_base_uom"], "mm");
    // A file that is not open is not opened by the plain reader.
    EXPECT_TRUE(inv_->GetProperties(Any(Value(path("drawings/notes.idw")))).empty());
    EXPECT_FALSE(openDocument("drawings/notes.idw"));
}

// A read told which properties it needs reads those alone, under both their names, with every
// entry that is no property of a set; told nothing again, it reads them all.
TEST_F(InventorTest, AReadToldWhatItNeedsLeavesTheOtherPropertiesUnread) {
    const Value every = inv_->GetProperties2(Any(), false, false, "HiTree", false, false);
    inv_->propertyNeeds = std::make_shared<const std::unordered_set<std::string>>(std::unordered_set<std::string>{
        "PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties", "Legacy Code"});
    const Value needed = inv_->GetProperties2(Any(), false, false, "HiTree", false, false);
    inv_->propertyNeeds = nullptr;
    EXPECT_EQ(inv_->GetProperties2(Any(), false, false, "HiTree", false, false), every);
    EXPECT_EQ(needed["Part Number"], every["Part Number"]);
    EXPECT_EQ(needed["PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties"], every["Part Number"]);
    EXPECT_EQ(needed["Legacy Code"], "LX-1");
    EXPECT_FALSE(needed.contains("Title"));
    EXPECT_FALSE(needed.contains("PropertiesForSummaryInformationEnum.kTitleSummaryInformation"));
    EXPECT_FALSE(needed.contains("Cost"));
    for (const char* fixed : {"Configuration", "default_config", "INTEGRATION_FILE_PATH", "INTEGRATION_FILE_TYPE", "CONFIGURATIONS",
                              "READONLY", "CAD_NAME", "fennix_document_base_qty"})
        EXPECT_EQ(needed.value(fixed, Value("absent")), every.at(fixed)) << fixed;
    EXPECT_LT(needed.size() + 20, every.size());
}

namespace {
// Every list of [name, value] pairs below `node`, as a map each.
void collectPairLists(const Value& node, std::vector<Value>& out) {
    if (!node.is_array()) return;
    const bool pairs = !node.empty() && std::all_of(node.begin(), node.end(), [](const Value& p) {
        return p.is_array() && p.size() >= 2 && p[0].is_string();
    });
    if (pairs) {
        Value map = Value::object();
        for (const auto& p : node) map[p[0].get<std::string>()] = p[1];
        out.push_back(map);
    }
    for (const auto& child : node) collectPairLists(child, out);
}
}  // namespace

TEST_F(InventorTest, BaseQuantityAndUnitComeFromTheComponentDefinitionsUnitQuantity) {
    // bolt.ipt is measured in "12.000 mm", the virtual Paint:1 in "0.5 l"; a plain part counts
    // one each. The words reach the structure's relations as Inventor wrote them.
    const CadObject occurrences = openDocument("top.iam")->get("ComponentDefinition").toDispatch()->get("Occurrences").toDispatch();
    struct Case {
        const char* occurrence;
        Value quantity, unit, structure;
    };
    for (const Case& c : {Case{"bolt:1", "12.000", "mm", "Normal"}, Case{"Paint:1", "0.5", "l", "Normal"},
                          Case{"plate:2", 1.0, "each", "Normal"}, Case{"sub:1", 1.0, "each", "Phantom"}}) {
        LogLines log;
        const Value values =
            inv_->get_active_document_base_values(occurrences->call("Item", {tessarix::com::Variant(c.occurrence)}).toDispatch());
        EXPECT_EQ(values["fennix_document_base_qty"], c.quantity) << c.occurrence;
        EXPECT_EQ(values["fennix_document_base_uom"], c.unit) << c.occurrence;
        EXPECT_EQ(values["fennix_document_bom_structure"], c.structure) << c.occurrence;
        EXPECT_FALSE(log.contains("Unable to compute relation base qty")) << c.occurrence;
    }

    LogLines log;
    const Value node = inv_->readAssemlblyStructure("", false, "ALL", true, false, false);
    std::vector<Value> lists;
    collectPairLists(node, lists);
    int measured = 0;
    for (const auto& map : lists) {
        if (map.value("fennix_document_base_uom", Value()) == "mm") {
            ++measured;
            EXPECT_EQ(map["fennix_document_base_qty"], "12.000");
        }
    }
    EXPECT_GT(measured, 0) << "the bolt's unit reaches the structure sent to the ERP";
    EXPECT_FALSE(log.contains("Unknown name")) << "every component definition has its BOMQuantity";
}

TEST_F(InventorTest, AComponentsBaseValuesAreAskedOnceAndTheirFailureLoggedAsBefore) {
    // A component's base values are needed by its document's props and by its own: Inventor is
    // asked once, and a read that fails still logs its error for each of the two.
    struct Case {
        int faultTimes;
        int errorLines;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 2}}) {
        model_->monitor()->clearFaults();
        if (c.faultTimes) model_->monitor()->inject("BOMQuantity.UnitQuantity", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 0, -1, {}});
        const CadObject bolt = openDocument("top.iam")->object("ComponentDefinition")->object("Occurrences")->call("Item", {tessarix::com::Variant("bolt:1")}).toDispatch();
        LogLines log;
        model_->monitor()->resetCalls();
        const Value props = inv_->getOccurrenceProps(bolt, false, 1, Value::object(), false, false);
        EXPECT_EQ(model_->monitor()->calls("BOMQuantity.UnitQuantity"), 1) << c.faultTimes;
        EXPECT_EQ(log.count("Unable to compute relation base qty"), c.errorLines) << c.faultTimes;
        EXPECT_EQ(props["fennix_document_base_uom"], c.faultTimes ? "each" : "mm") << c.faultTimes;
    }
}

TEST_F(InventorTest, ADocumentsTypeKindAndDefinitionAreAskedOncePerRead) {
    // A component's read needs its document's type, kind and component definition in several
    // steps: Inventor is asked once, and an ask that failed is asked again rather than
    // remembered (the active model state goes without the definition; the list of model
    // states asks again and gets it, and the base values take that answer).
    struct Case {
        int definitionFaults;
        int definitionCalls;
        bool activeStateRead;
    };
    for (const Case& c : {Case{0, 1, true}, Case{1, 2, false}}) {
        model_->monitor()->clearFaults();
        const CadObject bolt = openDocument("top.iam")->object("ComponentDefinition")->object("Occurrences")->call("Item", {tessarix::com::Variant("bolt:1")}).toDispatch();
        if (c.definitionFaults)
            model_->monitor()->inject("Document.ComponentDefinition", tessarix::com::Fault{tessarix::com::E_FAIL, {}, 0, c.definitionFaults, {}});
        model_->monitor()->resetCalls();
        const Value props = inv_->getOccurrenceProps(bolt, false, 1, Value::object(), false, false);
        EXPECT_EQ(model_->monitor()->calls("Document.ComponentDefinition"), c.definitionCalls) << c.definitionFaults;
        EXPECT_EQ(model_->monitor()->calls("Document.Type"), 1) << c.definitionFaults;
        EXPECT_EQ(model_->monitor()->calls("Document.DocumentType"), 1) << c.definitionFaults;
        EXPECT_EQ(!props["Configuration"].get<std::string>().empty(), c.activeStateRead) << c.definitionFaults;
        EXPECT_EQ(props["CONFIGURATIONS"].size(), 1u) << c.definitionFaults;
        EXPECT_EQ(props["fennix_document_base_uom"], "mm") << c.definitionFaults;
    }
}

TEST_F(InventorTest, AStructureReadAsksEachFileItsNameOnceAndNoPartWhatItPlaces) {
    // Every call crosses into Inventor's process. The files read anew under the top (bolt, the
    // excluded and the used plate, the reference part, the sub-assembly and its washer) are each
    // asked their name once, for the walk and the props together (six of the 19 asks; the others
    // are the top's read and the BOM table's rows); only the sub-assembly and the two virtual
    // components are asked for their occurrences, a part placing nothing.
    struct Case {
        const char* member;
        int calls;
    };
    model_->monitor()->resetCalls();
    const Value node = inv_->readAssemlblyStructure("", false, "ALL", true, false, false);
    ASSERT_EQ(node[1].size(), 7u);
    for (const Case& c : {Case{"SubOccurrences", 3}, Case{"Document.FullFileName", 19}})
        EXPECT_EQ(model_->monitor()->calls(c.member), c.calls) << c.member;
}

TEST_F(InventorTest, EachRowTellsWhetherItsOwnFileIsReadOnlyAndReadable) {
    // One look at a document's file answers both its READONLY prop and its tuple's last slot;
    // the next file read (the plate, left as it is) gets its own answers, not the bolt's.
    namespace fs = std::filesystem;
    struct Case {
        fs::perms boltMode;
        bool readonly;
        bool readable;
    };
    const fs::perms usual = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    for (const Case& c : {Case{usual, false, true}, Case{fs::perms::owner_read, true, true}, Case{fs::perms::owner_write, false, false}}) {
        fs::permissions(path("parts/bolt.ipt"), c.boltMode, fs::perm_options::replace);
        const Value node = inv_->readAssemlblyStructure("", false, "ALL", true, false, false);
        fs::permissions(path("parts/bolt.ipt"), usual, fs::perm_options::replace);
        std::map<std::string, std::pair<Value, Value>> seen;  // part number -> READONLY, readable
        for (const auto& child : node[1]) {
            const Value& tuple = child[0];
            seen[pairValue(tuple[0], "Part Number").get<std::string>()] = {pairValue(tuple[0], "READONLY"), tuple[11]};
        }
        ASSERT_TRUE(seen.count("B-7") && seen.count("P-1")) << static_cast<int>(c.boltMode);
        EXPECT_EQ(seen["B-7"].first, c.readonly) << static_cast<int>(c.boltMode);
        EXPECT_EQ(seen["B-7"].second, c.readable) << static_cast<int>(c.boltMode);
        EXPECT_EQ(seen["P-1"].first, false) << static_cast<int>(c.boltMode);
        EXPECT_EQ(seen["P-1"].second, true) << static_cast<int>(c.boltMode);
    }
}

TEST_F(InventorTest, TheLevelReadByNameStartsFromWhatItIsGiven) {
    // The rows under the occurrence or document given; given nothing, there is nothing to read
    // the level of, and the read fails rather than reading the active document instead.
    const CadObject top = openDocument("top.iam");
    ASSERT_TRUE(top);
    const Value rows = inv_->call("getLevelStructure", {Any(top)}).value();
    EXPECT_EQ(rows, inv_->getLevelStructure(top));
    EXPECT_EQ(rowsOf(rows).size(), 7u);
    EXPECT_THROW(inv_->call("getLevelStructure", {Any(Value(false))}), tessarix::CadError);
}
