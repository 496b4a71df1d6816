// The Mapping dialog's module level: links pointed at fields with their functions following,
// the default function texts, labels, the search test, the CAD opened on, the drag payload and
// the property names offered for mapping.
#include <gtest/gtest.h>

#include <QMimeData>
#include <memory>

#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/cad/server_mapping_check.h"

namespace mapping_dialog_test {
namespace {

using namespace kestro_app_larkspan;

using common::Value;

// These tests call the mapping functions directly, without a window, on links and field entries
// built by hand as JSON-like Values. A link starts in new_link() and is pointed at a field by
// set_erp_field(), which compares the link's functions with the default texts of the field it had
// before to decide whether they may be replaced. The template tests therefore support the link
// tests: they fix the exact texts this comparison rests on. The remaining tests take plain inputs
// and check the returned names, labels, matches and drag data.
Value fieldEntry(const std::string& name, bool readonly = false) {
    return Value{{"name", name}, {"type", "char"}, {"readonly", readonly}};
}

// Changing one link must not show in the next, so new_link() cannot hand out a shared object.
TEST(MappingModel, NewLinksAreIndependentAndHaveSixEmptyTexts) {
    Value a = new_link();
    Value b = new_link();
    a["cad"] = "Part Number";
    EXPECT_EQ(b, (Value{{"cad", ""}, {"erp_field", ""}, {"erp_type", ""}, {"language", ""}, {"to_erp", ""}, {"to_cad", ""}}));
    // "readonly" is not part of a new link; set_erp_field() adds it from the field's entry.
    EXPECT_FALSE(new_link().contains("readonly"));
}

// The texts are compared to the last character because set_erp_field() recognises a default that
// way. After a change of template, functions already saved with the old text would be taken for
// the user's own.
TEST(MappingModel, DefaultTextsAreExact) {
    EXPECT_EQ(to_erp_template("default_code"), "def default_code(orig_cad_value):\n    return orig_cad_value\n");
    EXPECT_EQ(to_cad_template("default_code"), "def default_code_to_cad(orig_erp_value):\n    return orig_erp_value\n");
    EXPECT_EQ(event_template("after_save"),
              "def after_save(context):\n    # context: structure, errors, erp; change context['values'] in place\n    pass\n");
    // An event that is not known still gets a template; the place for its own context names is
    // just left empty before ", erp".
    EXPECT_EQ(event_template("unknown"),
              "def unknown(context):\n    # context: , erp; change context['values'] in place\n    pass\n");
}

// The name ends up inside Python source, so anything that cannot stand in an identifier is
// replaced before it gets there.
TEST(MappingModel, NamesThatAreNotIdentifiersCannotChangeTheTemplatesCode) {
    struct Case {
        const char* name;
        const char* function;
    };
    // Characters that do not fit become one underscore per byte: "é" is two bytes in UTF-8 and
    // gives two, and the line break in the second case cannot start a new statement. A leading
    // digit gets an underscore in front, a Python keyword one behind, and an empty name becomes a
    // single one.
    const Case cases[] = {
        {"default_code", "default_code"},
        {"x(v):\n    import os\ndef y", "x_v_______import_os_def_y"},
        {"2nd_name", "_2nd_name"},
        {"class", "class_"},
        {"", "_"},
        {"préfixe", "pr__fixe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(function_name(c.name), c.function) << c.name;
        // Every default text made from the name is one function that compiles.
        EXPECT_NO_THROW(kestro_plm_core::cad::check_function(to_erp_template(c.name), "L")) << c.name;
        EXPECT_NO_THROW(kestro_plm_core::cad::check_function(to_cad_template(c.name), "L")) << c.name;
    }
}

// Each function is judged by itself: an edited to_cad stays while to_erp, still the default text,
// moves on to the new field.
TEST(MappingModel, FunctionsFollowTheFieldWhileTheyAreItsDefaultText) {
    Value link = new_link();
    set_erp_field(link, fieldEntry("default_code"), "");
    EXPECT_EQ(link["to_erp"], to_erp_template("default_code"));
    EXPECT_EQ(link["to_cad"], to_cad_template("default_code"));
    EXPECT_EQ(link["erp_type"], "char");
    EXPECT_EQ(link["language"], "");
    EXPECT_EQ(link["readonly"], false);

    link["to_cad"] = "def mine(v):\n    return v\n";
    link["cad"] = "Part Number";
    // to_erp still equals the default of default_code, the field being left, so it becomes the
    // default of "name". The check needs the old field name, which must therefore be read before
    // it is overwritten.
    set_erp_field(link, fieldEntry("name", true), "fr_FR");
    EXPECT_EQ(link["to_erp"], to_erp_template("name"));
    EXPECT_EQ(link["to_cad"], "def mine(v):\n    return v\n");
    EXPECT_EQ(link["erp_field"], "name");
    EXPECT_EQ(link["language"], "fr_FR");
    EXPECT_EQ(link["readonly"], true);
    EXPECT_EQ(link["cad"], "Part Number");
}

// The comparison is exact, so one character more or less makes a text the user's own and it is
// kept. A text of blanks and line feeds holds no work to lose and is replaced.
TEST(MappingModel, OnlyAnExactDefaultTextOrABlankOneIsReplaced) {
    struct Case {
        const char* erp_field;
        std::string to_erp;
        bool replaced;
    };
    const std::string old = to_erp_template("old");
    const Case cases[] = {
        {"old", old, true},
        {"old", old.substr(0, old.size() - 1), false},  // no final line feed
        {"old", old + " ", false},                      // one trailing blank more
        {"other", " \n\n  ", true},                     // blank whatever the previous field
        {"", "def kept(v):\n    return v\n", false},  // no previous field
        {"", old, false},
    };
    for (const auto& c : cases) {
        Value link = new_link();
        // The keys are written directly to build states that set_erp_field() would not produce
        // itself, such as a default text with no field. In that last case there is no previous
        // field to compare with, so the text is kept.
        link["erp_field"] = c.erp_field;
        link["to_erp"] = c.to_erp;
        set_erp_field(link, fieldEntry("new"), "");
        EXPECT_EQ(link["to_erp"] == to_erp_template("new"), c.replaced) << c.erp_field << " " << c.to_erp;
    }
}

// The name has to be checked before anything is written; otherwise the exception would leave a
// link with the new type and the old field.
TEST(MappingModel, AFieldEntryWithoutNameLeavesTheLinkAsItWas) {
    Value link = new_link();
    const Value before = link;
    EXPECT_THROW(set_erp_field(link, Value{{"type", "char"}}, ""), std::invalid_argument);
    EXPECT_EQ(link, before);
}

// The input is a list of groups, each a list of name and value pairs. Names come out once, in the
// order first met, so the second "Part Number" is dropped.
TEST(MappingModel, PropertyNamesOfferedForMapping) {
    struct Case {
        Value props;
        std::vector<std::string> names;
    };
    // The names left out are matched by case: "RELQTY" goes but "relqty" stays. A null group is
    // skipped and null in place of the whole list gives no names.
    const Case cases[] = {
        {Value::array({Value::array({Value::array({"Part Number", 1}), Value::array({"RELQTY", 1})}),
                       Value::array({Value::array({"Mass", 2}), Value::array({"Part Number", 3}),
                                     Value::array({"link_kind", 1}), Value::array({"INTEGRATION_FILE", 1}),
                                     Value::array({"relqty", 1})}),
                       Value::array({Value::array({"InSlot2", 1})})}),
         {"Part Number", "Mass", "relqty"}},
        {Value::array({Value::array({Value::array({"A", 1})})}), {"A"}},
        {Value::array({nullptr, Value::array({Value::array({"B", 1})})}), {"B"}},
        {nullptr, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(property_names(c.props), c.names) << c.props.dump();
    // A group whose entry is a text and not a pair is refused, not skipped like a null group.
    EXPECT_THROW(property_names(Value::array({Value::array({"not a pair"})})), std::invalid_argument);
}

// The CAD asked for wins if it is offered, running or not. Otherwise the running CADs that are
// offered count: exactly one is taken, while none or several leave the choice open.
TEST(MappingModel, InitialCad) {
    const std::vector<std::pair<std::string, std::string>> cads{{"inventor", "Inventor"}, {"solidedge", "Solidedge"}};
    EXPECT_EQ(initial_cad(cads, "solidedge", {"inventor"}), "solidedge");
    EXPECT_EQ(initial_cad(cads, "catia", {"inventor"}), "inventor");
    EXPECT_EQ(initial_cad(cads, std::nullopt, {"catia", "solidedge"}), "solidedge");
    EXPECT_EQ(initial_cad(cads, std::nullopt, {"inventor", "solidedge"}), std::nullopt);
    EXPECT_EQ(initial_cad(cads, std::nullopt, {}), std::nullopt);
}

// No text, or blanks alone, matches everything, even an empty list of values. Otherwise the words
// may be found in different values: "NUMB" in "Part Number" and "DEFAULT" in "default_code". Case
// is ignored beyond ASCII too, as "ÉTAT" shows.
TEST(MappingModel, SearchMatchesEveryWordInTheValuesTogether) {
    struct Case {
        std::optional<QString> text;
        std::vector<QString> values;
        bool shown;
    };
    const Case cases[] = {
        {std::nullopt, {}, true},
        {QString("  "), {QString()}, true},
        {QString("NUMB DEFAULT"), {"Part Number", "default_code"}, true},
        {QString("number default"), {"Part Number"}, false},
        {QString("berdef"), {"Part Number", "default_code"}, false},  // not across the blank
        {QString("x"), {}, false},
        {QString("ÉTAT"), {"état du produit"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(matches(c.text, c.values), c.shown) << c.text.value_or("(none)").toStdString();
}

// The language is added in brackets when the link has one. An empty language and an absent one
// both read as the user's language.
TEST(MappingModel, LabelsOfLinksAndLanguages) {
    Value link{{"cad", "Part Number"}, {"erp_field", "default_code"}, {"language", ""}};
    EXPECT_EQ(link_label(link), "Part Number -> default_code");
    link["language"] = "fr_FR";
    EXPECT_EQ(link_label(link), "Part Number -> default_code (fr_FR)");
    EXPECT_EQ(language_label(""), "User's language");
    EXPECT_EQ(language_label(std::nullopt), "User's language");
    EXPECT_EQ(language_label("de_DE"), "de_DE");
}

TEST(MappingModel, DragPayloadCarriesTheNameInUtf8) {
    // The caller owns the object _mime() returns, so the unique_ptr frees it here.
    std::unique_ptr<QMimeData> data(_mime(CAD_MIME, QString::fromUtf8("Maß")));
    // One private format and no plain text: a target that takes ordinary text finds nothing it can
    // accept in this drag.
    EXPECT_EQ(data->formats(), QStringList{"application/x-larkspan-cad-property"});
    // "Maß" is three characters but four bytes, as "ß" takes two in UTF-8; whoever reads the drop
    // has to decode it the same way.
    EXPECT_EQ(data->data(CAD_MIME), QByteArray("Ma\xc3\x9f"));
}

}  // namespace
}  // namespace mapping_dialog_test
