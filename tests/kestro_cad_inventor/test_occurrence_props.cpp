// What an occurrence adds to its document's props: its quantity, its item number (the BOM row's,
// else its position from its name or the walk's counter), its flags, and its attribute sets.
#include <gtest/gtest.h>

#include "inventor_test_support.h"

using namespace inventor_testing;
using tessarix::Any;
using tessarix::com::Variant;

namespace {

class OccurrencePropsTest : public InventorTest {
protected:
    std::string fixtureName() const override { return "occurrence_names.json"; }
    CadObject occurrence(const std::string& name) const {
        return openDocument("top.iam")->object("ComponentDefinition")->object("Occurrences")->call("Item", {Variant(name)}).toDispatch();
    }
};

TEST_F(OccurrencePropsTest, ThePositionIsReadFromTheNameAsAnIntegerOrIsOne) {
    struct Case {
        const char* name;
        Value forced;  // null: the default
        Value itemnum;
        const char* warning;  // the warning logged, or "" for none
    };
    const char* const notInt = "WARNING|Error on position calculation ValueError(\"invalid literal for int() with base 10: ";
    const Case cases[] = {
        {"Bracket:3", Value(), 3, ""},
        {"Bracket", Value(), 1, ""},
        {"A:B:2", Value(), 1, ""},
        {"Bracket: 7 ", Value(), 7, ""},
        {"Bracket:-2", Value(), -2, ""},
        {"Bracket:1_0", Value(), 10, ""},
        {"Bracket:x", Value(), 1, "'x'\")"},
        {"Bracket:", Value(), 1, "''\")"},
        {"Bracket:1__0", Value(), 1, "'1__0'\")"},
        {"Bracket:3.0", Value(), 1, "'3.0'\")"},
        // A forced position is taken unchanged, text or number; 0 and "" force nothing.
        {"Bracket:3", 12, 12, ""},
        {"Bracket:3", "12", "12", ""},
        {"Bracket:x", "", 1, "'x'\")"},
        {"Bracket:3", 0, 3, ""},
    };
    for (const Case& c : cases) {
        LogLines log;
        std::vector<Any> args{Any(occurrence(c.name))};
        if (!c.forced.is_null()) args.emplace_back(Any(c.forced));
        const Value got = inv_->call("ReadRelProp2", args).value();
        EXPECT_EQ(got, (Value{{"RELQTY", 1}, {"itemnum", c.itemnum}})) << c.name << " " << c.forced.dump();
        const std::string warning = *c.warning ? std::string(notInt) + c.warning : std::string();
        EXPECT_EQ(log.count("Error on position calculation"), warning.empty() ? 0 : 1) << c.name;
        if (!warning.empty()) {
            EXPECT_TRUE(log.contains(warning)) << c.name << "\n" << ::testing::PrintToString(log.lines());
        }
    }
}

TEST_F(OccurrencePropsTest, TheItemNumberIsTheBomRowsElseTheCounter) {
    const std::string bracket = path("parts/bracket.ipt");
    struct Case {
        const char* name;
        Value bomIndexes;
        Value itemnum;
    };
    const Case cases[] = {
        {"Bracket:3", Value::object(), 5},
        {"Bracket:3", Value{{bracket, {{"itemnum", "12"}}}}, "12"},
        {"Bracket:4", Value{{bracket, {{"itemnum", "12"}}}}, "12"},
        {"Bracket:3", Value{{bracket, {{"itemnum", ""}}}}, ""},
        {"Bracket:3", Value{{path("parts/other.ipt"), {{"itemnum", "9"}}}}, 5},
    };
    for (const Case& c : cases) {
        const Value props = inv_->call("getOccurrenceProps", {Any(occurrence(c.name)), Any(Value(false)), Any(Value(5)),
                                                              Any(c.bomIndexes), Any(Value(true)), Any(Value(false))})
                                .value();
        EXPECT_EQ(props["itemnum"], c.itemnum) << c.name << " " << c.bomIndexes.dump();
        EXPECT_EQ(props["RELQTY"], 1);
        EXPECT_EQ(props["Part Number"], "BR-1");
        EXPECT_EQ(props["kit_bom"], true);
        EXPECT_EQ(props["isPhantom"], false);
        EXPECT_FALSE(props.contains("VIRTUAL"));
        EXPECT_TRUE(props.contains("PKG_FILES"));
        EXPECT_TRUE(props.contains("fennix_document_base_qty"));
    }
    // A virtual component reads its definition's props and has no file of its own: no BOM row
    // is found for it and the counter is its item number.
    const Value cover = inv_->call("getOccurrenceProps", {Any(occurrence("Cover:1")), Any(Value(true)), Any(Value(4)),
                                                          Any(Value{{bracket, {{"itemnum", "12"}}}})})
                            .value();
    EXPECT_EQ(cover["Part Number"], "V-COVER");
    EXPECT_EQ(cover["VIRTUAL"], true);
    EXPECT_EQ(cover["itemnum"], 4);
    EXPECT_EQ(cover["kit_bom"], false);
}

TEST_F(OccurrencePropsTest, TheBomRowIsFoundByTheFilePathOfAMapOrOfAListOfPairs) {
    const Value indexes = {{"C:/a.ipt", {{"itemnum", "1"}}}, {"", {{"itemnum", "empty"}}}};
    struct Case {
        Value vals;
        Value entry;
    };
    const Case cases[] = {
        {Value{{"INTEGRATION_FILE_PATH", "C:/a.ipt"}}, {{"itemnum", "1"}}},
        {Value{{"Part Number", "x"}}, {{"itemnum", "empty"}}},
        {Value::parse(R"([["Part Number", "x"], ["INTEGRATION_FILE_PATH", "C:/a.ipt"]])"), {{"itemnum", "1"}}},
        {Value::parse(R"([["Part Number", "x"]])"), {{"itemnum", "empty"}}},
        {Value{{"INTEGRATION_FILE_PATH", "C:/b.ipt"}}, Value::object()},
    };
    // The counter is taken and plays no part.
    for (const Case& c : cases)
        EXPECT_EQ(inv_->call("getRelationInfos", {Any(indexes), Any(c.vals), Any(Value(7))}).value(), c.entry) << c.vals.dump();
}

TEST_F(OccurrencePropsTest, AttributeSetsHaveNoValueOfTheirOwnAndAreLoggedUnreadable) {
    // An attribute set holds attributes; the set itself answers no Value, so each is logged and
    // left out. Without an occurrence the answer is empty.
    LogLines log;
    EXPECT_EQ(inv_->call("ReadRelProperties", {Any(occurrence("Bracket:3"))}).value(), Value::object());
    EXPECT_TRUE(log.contains("DEBUG|Property ('Weld'),  is unreadable."));
    EXPECT_TRUE(log.contains("DEBUG|Property ('Paint'),  is unreadable."));
    EXPECT_EQ(inv_->call("ReadRelProperties").value(), Value::object());
}

}  // namespace
