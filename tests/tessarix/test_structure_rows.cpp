// A document's props tuple as the integrations answer it.
#include <gtest/gtest.h>

#include "tessarix/errors.h"
#include "tessarix/structure_rows.h"

using common::Value;
using tessarix::structure::propsTuple;

// The relation's pairs take "RELQTY" 1, "EXCLUDE" and "link_kind" in the place the document
// has them, and add the ones it lacks at the end in that order; the document's own pairs stay
// as read, in their order, twice.
TEST(PropsTuple, SetsTheRelationsNamesInPlaceOrAddsThemInOrder) {
    struct Case {
        const char* label;
        const char* props;
        const char* relation;
    };
    const Case cases[] = {
        {"none of them", R"({"A":"a","B":2})",
         R"([["A","a"],["B",2],["RELQTY",1],["EXCLUDE",true],["link_kind","RfTree"]])"},
        {"all of them, in another order", R"({"link_kind":"x","A":"a","EXCLUDE":false,"RELQTY":3.5})",
         R"([["link_kind","RfTree"],["A","a"],["EXCLUDE",true],["RELQTY",1]])"},
        {"one in the middle", R"({"A":"a","EXCLUDE":false,"B":[1,2]})",
         R"([["A","a"],["EXCLUDE",true],["B",[1,2]],["RELQTY",1],["link_kind","RfTree"]])"},
        {"an empty map", R"({})", R"([["RELQTY",1],["EXCLUDE",true],["link_kind","RfTree"]])"},
    };
    for (const Case& c : cases) {
        const Value props = Value::parse(c.props);
        Value pairs = Value::array();
        for (const auto& [key, value] : props.items()) pairs.push_back(Value::array({key, value}));
        const Value tuple = propsTuple(props, true, "RfTree", "/p/a.ipt", Value::array({"/p/a.cfg"}), true);
        ASSERT_EQ(tuple.size(), 12u) << c.label;
        EXPECT_EQ(tuple[0].dump(), pairs.dump()) << c.label;
        EXPECT_EQ(tuple[1].dump(), pairs.dump()) << c.label;
        EXPECT_EQ(tuple[2].dump(), Value::parse(c.relation).dump()) << c.label;
        EXPECT_EQ(tuple[10], Value::array({"/p/a.cfg"})) << c.label;
    }
}

TEST(PropsTuple, ReadsItsSlotsFromThePropsOrTheirDefaults) {
    const Value given = Value::parse(
        R"({"Configuration":"Big","CONFIGURATIONS":["Big","Small"],"OBJ_TYPE":"part","LOCAL_COMPONENT":"yes","RELQTY":2})");
    const Value tuple = propsTuple(given, false, "HiTree", "/p/a.ipt", Value::array(), false);
    EXPECT_EQ(tuple.dump(), Value::parse(R"([
        [["Configuration","Big"],["CONFIGURATIONS",["Big","Small"]],["OBJ_TYPE","part"],["LOCAL_COMPONENT","yes"],["RELQTY",2]],
        [["Configuration","Big"],["CONFIGURATIONS",["Big","Small"]],["OBJ_TYPE","part"],["LOCAL_COMPONENT","yes"],["RELQTY",2]],
        [["Configuration","Big"],["CONFIGURATIONS",["Big","Small"]],["OBJ_TYPE","part"],["LOCAL_COMPONENT","yes"],["RELQTY",1],
         ["EXCLUDE",false],["link_kind","HiTree"]],
        "Big",["Big","Small"],"/p/a.ipt","IDocument","/p/a.ipt","part","yes",[],false])")
                                .dump());

    const Value bare = propsTuple(Value::object(), false, "HiTree", "", Value::array(), false);
    EXPECT_EQ(bare[3], "");
    EXPECT_EQ(bare[4], Value::array());
    EXPECT_EQ(bare[8], "");
    EXPECT_EQ(bare[9], "");

    EXPECT_THROW(propsTuple(Value::array(), false, "HiTree", "", Value::array(), false), tessarix::TypeError);
}
