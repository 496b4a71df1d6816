// Logical field names and field maps.
#include <gtest/gtest.h>

#include "vuvidevur/core/fields.h"

namespace core = vuvidevur::core;
using common::Value;
using core::FieldMap;

namespace {

FieldMap odoo_like() {
    return FieldMap({{"product", {{"product_code", "engineering_code"}, {"product_default_code", "default_code"}}},
                     {"document", {{"document_code", "engineering_code"}}}});
}

}  // namespace

TEST(FieldMaps, TheEmptyMapPassesEveryNameThrough) {
    const FieldMap empty;
    EXPECT_EQ(empty.native("product", "product_code"), "product_code");
    EXPECT_EQ(empty.logical("product", "engineering_code"), "engineering_code");
    const Value values = {{"product_code", "P"}, {"x_custom", 1}};
    EXPECT_EQ(empty.to_native("product", values), values);
    EXPECT_EQ(empty.to_logical("product", values), values);
    EXPECT_EQ(empty.repr(), "FieldMap({})");
}

TEST(FieldMaps, LookupsInBothDirections) {
    const FieldMap map = odoo_like();
    struct Case {
        const char* kind;
        const char* name;
        const char* native;
        const char* logical;
    };
    const Case cases[] = {
        {"product", "product_code", "engineering_code", "product_code"},
        {"product", "x_weight", "x_weight", "x_weight"},          // unknown name passes
        {"bom_line", "product_code", "product_code", "product_code"},  // unknown kind passes
        {"product", "engineering_code", "engineering_code", "product_code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "/" + c.name);
        EXPECT_EQ(map.native(c.kind, c.name), c.native);
        EXPECT_EQ(map.logical(c.kind, c.name), c.logical);
    }
}

TEST(FieldMaps, SharedNativeNamesAnswerTheFirstDeclaredLogicalName) {
    const FieldMap map({{"product", {{"product_code", "default_code"}, {"product_default_code", "default_code"}}}});
    EXPECT_EQ(map.native("product", "product_default_code"), "default_code");
    EXPECT_EQ(map.logical("product", "default_code"), "product_code");
    // A mapping holding a logical name and its native name gives one entry, the later value.
    const Value values = {{"product_code", "A"}, {"default_code", "B"}};
    EXPECT_EQ(map.to_native("product", values), Value({{"default_code", "B"}}));
}

TEST(FieldMaps, MergedOverridesInPlaceAppendAndLeaveTheOriginal) {
    const FieldMap map = odoo_like();
    EXPECT_TRUE(map.merged(std::nullopt).identical(map));
    EXPECT_TRUE(map.merged(core::FieldsByKind{}).identical(map));

    const FieldMap merged = map.merged(core::FieldsByKind{
        {"product", {{"product_code", "default_code"}, {"product_name", "name"}}}, {"bom_line", {{"product_qty", "qty"}}}});
    EXPECT_EQ(merged.repr(),
              "FieldMap({'product': {'product_code': 'default_code', 'product_default_code': 'default_code', "
              "'product_name': 'name'}, 'document': {'document_code': 'engineering_code'}, "
              "'bom_line': {'product_qty': 'qty'}})");
    // The overridden name kept its first place, so it wins the shared native name.
    EXPECT_EQ(merged.logical("product", "default_code"), "product_code");
    EXPECT_EQ(map.native("product", "product_code"), "engineering_code");

    const FieldMap with_empty_kind = map.merged(core::FieldsByKind{{"bom", {}}});
    EXPECT_EQ(with_empty_kind.native("bom", "x"), "x");
    EXPECT_FALSE(with_empty_kind == map);
}

TEST(FieldMaps, EqualityIgnoresDeclarationOrderAndCopiesAreDetached) {
    const FieldMap a({{"product", {{"product_code", "c"}, {"product_name", "c"}}}});
    const FieldMap b({{"product", {{"product_name", "c"}, {"product_code", "c"}}}});
    EXPECT_TRUE(a == b);
    EXPECT_NE(a.logical("product", "c"), b.logical("product", "c"));

    core::FieldsByKind source{{"product", {{"product_code", "engineering_code"}}}};
    const FieldMap map(source);
    source[0].second[0].second = "changed";
    auto copy = map.as_dict();
    copy[0].second.clear();
    EXPECT_EQ(map.native("product", "product_code"), "engineering_code");
    EXPECT_EQ(FieldMap::from_value(Value{{"bom_line", {{"product_qty", "product_qty"}}}}).repr(),
              "FieldMap({'bom_line': {'product_qty': 'product_qty'}})");
}

TEST(FieldMaps, LogicalNamesAreKnown) {
    EXPECT_EQ(core::Field::ALL.size(), 10u);
    EXPECT_TRUE(core::Field::is_logical("product_qty"));
    EXPECT_FALSE(core::Field::is_logical("engineering_code"));
}
