// The constructs of the server's stock views, each in a small arch of our own: fields inside
// elements that only wrap them, a label element and its field, the record's values behind the
// modifiers, the words between elements, the list written inside a field with its control block
// and a button column, typed list cells, and the search filters of dates and groupings.
#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <limits>
#include <map>
#include <memory>

#include "tabulo/objects/field_template.h"
#include "tabulo/objects/text/text.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/expr_dates.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/list_cells.h"
#include "tabulo/views/parser/arch.h"
#include "tabulo/views/parser/search_view.h"
#include "tabulo/views/tree_list_obj.h"
#include "test_support.h"

namespace {

using common::Value;

// Parsed once, on the first call, and handed out as const: a test that needs further fields passes
// them to ArchForm as extra, which puts them in its own view, so no test changes the definitions
// another one reads.
const Value& constructDefinitions() {
    static const Value defs = Value::parse(R"({
      "name": {"type": "char", "string": "Product Name"},
      "sale_ok": {"type": "boolean", "string": "Sales"},
      "purchase_ok": {"type": "boolean", "string": "Purchase"},
      "type": {"type": "selection", "string": "Product Type", "selection": [["consu", "Goods"], ["combo", "Combo"]]},
      "list_price": {"type": "float", "string": "Sales Price", "digits": [16, 2]},
      "sale_delay": {"type": "integer", "string": "Customer Lead Time"},
      "phone": {"type": "char", "string": "Phone"},
      "is_company": {"type": "boolean", "string": "Is a Company"},
      "street": {"type": "char", "string": "Street"},
      "description": {"type": "html", "string": "Description"}
    })");
    return defs;
}

// A form of the arch over the definitions, without a server, shown.
struct ArchForm {
    // The view is filled completely before create() builds the form from it. Entries of extra are
    // written after the shared definitions, so one with a name already present replaces that
    // definition for this form.
    explicit ArchForm(const std::string& arch, bool chatter = false, const Value& extra = Value::object()) {
        // Qt needs its application object before any widget is built, so this call stays ahead of
        // create().
        tabulo_test::app();
        auto view = std::make_shared<tabulo::views::ViewOdooObj>();
        view->odooArch = arch;
        view->odooModel = "product.template";
        view->odooFieldsNameTypeRel = constructDefinitions();
        view->localViewType = "form";
        view->useHeader = true;
        view->useChatter = chatter;
        for (const auto& [name, definition] : extra.items()) view->odooFieldsNameTypeRel[name] = definition;
        form.reset(tabulo::views::TemplateFormView::create(view, nullptr));
        form->resize(900, 600);
        // isVisible() is true only for a widget whose ancestors are shown too. Without this call
        // the visibility checks and labelled() would find nothing visible, whatever the arch says.
        form->show();
    }
    // The widget belongs to the form, so the pointer must not outlive this ArchForm. set() uses
    // the result unchecked: its name has to be a field the arch draws.
    tabulo::objects::OdooFieldTemplate* field(const std::string& name) const { return form->fields.getFieldObj(name); }
    // A value put in as a load does (no server here to ask the onchange), then the modifiers.
    void set(const std::string& name, const Value& value) {
        // The flag is lowered afterwards, not put back to what it was, so a test that raises it
        // for steps of its own has to raise it again after calling set().
        form->skipOnChange = true;
        field(name)->setValue(value);
        form->skipOnChange = false;
        form->_setFieldModifiers();
    }
    // Counts the visible labels anywhere in the form whose whole text equals the words.
    // simplified() trims the ends and folds runs of white space, so the text " days" after a field
    // counts as "days", while "Product Name" does not count as "Product".
    int labelled(const QString& words) const {
        int n = 0;
        for (QLabel* label : form->findChildren<QLabel*>())
            if (label->isVisible() && label->text().simplified() == words) ++n;
        return n;
    }
    std::unique_ptr<tabulo::views::TemplateFormView> form;
};

TEST(ArchConstructs, ElementsThatOnlyWrapDrawWhatTheyHold) {
    // Stands before the form, so that what is logged while the arch is being built is caught as
    // well.
    tabulo_test::LogCapture logs;
    ArchForm f(R"(<form><sheet>
        <div class="oe_title"><label for="name" string="Product"/>
          <h1><div class="d-flex"><field name="name"/></div></h1></div>
        <div name="options">
          <span class="d-inline-block"><field name="sale_ok"/><label for="sale_ok"/></span>
          <span class="d-inline-block" invisible="type == 'combo'"><field name="purchase_ok"/><label for="purchase_ok"/></span>
        </div>
        <h2><field name="type"/></h2>
        <p class="text-muted">Prices are <strong>without</strong> tax.</p>
      </sheet></form>)");
    for (const char* name : {"name", "sale_ok", "purchase_ok", "type"}) {
        SCOPED_TRACE(name);
        // ASSERT leaves the test here when the widget is missing; the next line would otherwise go
        // through a null pointer.
        ASSERT_NE(f.field(name), nullptr) << "the field in a wrapping element has a widget";
        EXPECT_TRUE(f.field(name)->isVisible());
    }
    EXPECT_TRUE(logs.matching("not supported").empty());
    // one label per field: the label element's, the field's own out of sight
    EXPECT_EQ(f.labelled("Product"), 1);
    // The label element's string wins over the definition's: "Product" is drawn once and "Product
    // Name" not at all. The two sale and purchase label elements carry no string, so they take
    // theirs from the definitions.
    EXPECT_EQ(f.labelled("Product Name"), 0);
    EXPECT_EQ(f.labelled("Sales"), 1);
    EXPECT_EQ(f.labelled("Purchase"), 1);
    // No label element names this field, so its own label has to be the one that shows, even
    // inside the heading.
    EXPECT_EQ(f.labelled("Product Type"), 1);
    // the paragraph's words, its emphasis and the words after it
    EXPECT_EQ(f.labelled("Prices are"), 1);
    EXPECT_EQ(f.labelled("without"), 1);
    EXPECT_EQ(f.labelled("tax."), 1);
    // the span's invisible follows the record, with its field and its label
    f.set("type", "combo");
    // With type at "combo" the second span's condition is true, which takes out both the field and
    // the label in it. The first span has no condition and has to stay as it was.
    EXPECT_FALSE(f.field("purchase_ok")->isVisible());
    EXPECT_EQ(f.labelled("Purchase"), 0);
    EXPECT_TRUE(f.field("sale_ok")->isVisible());
}

TEST(ArchConstructs, ALabelElementAndItsFieldShowOneLabelInAGroup) {
    // Three pairs of a label element and a block, followed by a plain field. The middle pair
    // carries its condition on both the label and the block, and the field that the condition
    // reads comes last in the group.
    ArchForm f(R"(<form><sheet><group>
        <label for="list_price"/>
        <div name="list_price_uom"><field name="list_price" class="oe_inline"/></div>
        <label for="sale_delay" invisible="not sale_ok"/>
        <div invisible="not sale_ok"><field name="sale_delay" class="oe_inline"/> days</div>
        <label for="phone" class="oe_inline"/>
        <div class="o_row"><field name="phone"/></div>
        <field name="sale_ok"/>
      </group></sheet></form>)");
    EXPECT_EQ(f.labelled("Sales Price"), 1);
    EXPECT_EQ(f.labelled("Phone"), 1);
    // No value has been set yet, so "not sale_ok" holds from the start and the pair is hidden
    // before any change is made.
    EXPECT_EQ(f.labelled("Customer Lead Time"), 0) << "its block is hidden while the product is not sold";
    f.set("sale_ok", true);
    EXPECT_EQ(f.labelled("Customer Lead Time"), 1) << "the label shows with its block";
    // The unit is loose text after the field inside the block, so it has to appear together with
    // the block.
    EXPECT_EQ(f.labelled("days"), 1) << "the unit after the field";
    EXPECT_TRUE(f.field("sale_delay")->isVisible());
}

TEST(ArchConstructs, ModifiersReadTheRecordsValuesWithoutWidgets) {
    tabulo_test::LogCapture logs;
    ArchForm f(R"(<form><sheet><group>
        <field name="street" readonly="is_company and type == 'consu'"/>
        <field name="name" invisible="id"/>
      </group></sheet></form>)");
    // neither is_company nor type has a widget: the record's values are what the modifiers read
    f.form->formVals = Value::parse(R"({"id": 7, "is_company": true, "type": "consu", "street": "x"})");
    // Values and active ids are assigned directly, past the widgets, so nothing recomputes the
    // modifiers until the call on the next line.
    f.form->activeIds = Value::array({7});
    f.form->_setFieldModifiers();
    // is_company is true and type is "consu", so the read-only expression is true, and a read-only
    // field shows up as a disabled widget.
    EXPECT_FALSE(f.field("street")->isEnabled());
    EXPECT_FALSE(f.field("name")->isVisible()) << "a saved record has an id";
    // type is left out this time. is_company is false, so the expression is false whatever type
    // would be, and the missing value must not lead to an evaluation error in the log.
    f.form->formVals = Value::parse(R"({"is_company": false})");
    f.form->activeIds = Value::array();
    f.form->_setFieldModifiers();
    EXPECT_TRUE(f.field("street")->isEnabled());
    EXPECT_TRUE(f.field("name")->isVisible()) << "a new record's id is false";
    // The text streamed after the check is built only when the check fails, that is when there is
    // at least one message, so taking element 0 is within range.
    EXPECT_TRUE(logs.matching("Unable to evaluate").empty()) << logs.matching("Unable to evaluate")[0];
}

TEST(ArchConstructs, TitlesKeepTheirAmpersandsAndMarkupIsReadOnly) {
    ArchForm f(R"(<form><sheet><notebook>
        <page string="Contacts &amp; Addresses"><field name="description"/></page>
      </notebook></sheet></form>)");
    auto* tabs = f.form->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // The arch's &amp; is read as one ampersand. Qt takes a single ampersand in a tab title as the
    // mark of a shortcut key, so it has to be doubled to be drawn as a character.
    EXPECT_EQ(tabs->tabText(0), "Contacts && Addresses");
    auto* description = f.field("description");
    ASSERT_NE(description, nullptr) << "an html field has a widget";
    description->setValue("<p>Bent <b>steel</b></p>");
    f.form->_setFieldModifiers();
    // Neither the arch nor the definition says readonly here, so the widget is disabled because of
    // the field's type.
    EXPECT_FALSE(description->isEnabled()) << "markup is shown, not edited";
    // The value has to come back character for character as it was put in, not as a document Qt
    // has written anew from the markup.
    EXPECT_EQ(description->value(), "<p>Bent <b>steel</b></p>");
}

// Which changes a save writes: a field the server keeps read-only is not written unless the view
// says force_save or decides its read-only state itself; a field the record's modifiers make
// read-only only with force_save.
TEST(ArchConstructs, AChangeIsWrittenAsTheServersWebClientWritesIt) {
    // attributes is pasted as it stands into the field's element. readonly is what the definition
    // says, and a null there means that the key is left out of the definition altogether. savable
    // is the answer expected of _isSavable.
    struct Case { const char* name; const char* attributes; Value readonly; bool savable; };
    // sale_ok is true while these are checked. "closed_here" can be saved although both server and
    // view say read-only, since a constant in the view counts as the view's decision.
    // "closed_by_record" cannot, as its expression reads the record, and force_save turns that
    // round in the last case. "text_flag" has the string "1" where a boolean belongs, and that
    // does not count as read-only.
    const std::vector<Case> cases = {
        {"kept", "", true, false},
        {"forced_one", R"(force_save="1")", true, true},
        {"forced_title", R"(force_save="True")", true, true},
        {"forced_upper", R"(force_save="TRUE")", true, true},
        {"forced_lower", R"(force_save="true")", true, true},
        {"not_forced", R"(force_save="0")", true, false},
        {"opened", R"(readonly="0")", true, true},
        {"closed_here", R"(readonly="1")", true, true},  // the view decides, and no record does
        {"open", "", false, true},
        {"text_flag", "", "1", true},
        {"no_flag", "", Value(), true},
        {"closed_by_view", R"(readonly="1")", false, true},
        {"closed_by_record", R"(readonly="sale_ok")", false, false},
        {"forced_on_record", R"(readonly="sale_ok" force_save="1")", false, true},
    };
    // sale_ok comes first and has a widget, because two of the cases read it in their readonly
    // expression and the test sets it through that widget.
    std::string arch = R"(<form><field name="sale_ok"/>)";
    Value extra = Value::object();
    for (const Case& c : cases) {
        arch += std::string("<field name=\"") + c.name + "\" " + c.attributes + "/>";
        extra[c.name] = {{"type", "char"}, {"string", c.name}};
        // Leaves the key out for "no_flag", which is a different case from "open", where it is
        // present and false.
        if (!c.readonly.is_null()) extra[c.name]["readonly"] = c.readonly;
    }
    ArchForm f(arch + "</form>", false, extra);
    f.form->skipOnChange = true;
    // Makes readonly="sale_ok" true for the two cases that use it; the modifiers then have to run
    // before _isSavable is asked about them.
    f.field("sale_ok")->setValue(true);
    f.form->skipOnChange = false;
    f.form->_setFieldModifiers();
    for (const Case& c : cases) {
        ASSERT_NE(f.field(c.name), nullptr) << c.name;
        EXPECT_EQ(f.form->_isSavable(f.field(c.name)), c.savable) << c.name << " " << c.attributes;
    }

    tabulo_test::LogCapture logs;
    // A name without a widget is answered with one message and nothing else.
    f.form->_valueChanged("nothing_here");
    EXPECT_EQ(logs.matching("Field 'nothing_here' not found in interfacefieldsdict").size(), 1u);
    // Empty also shows that sale_ok, set above while skipOnChange was raised, was not recorded as
    // a change.
    EXPECT_TRUE(f.form->fieldsChanged.empty());
}

TEST(ArchConstructs, ATextFieldTwiceShowsEveryValueInBoth) {
    ArchForm f(R"(<form><sheet><group><field name="notes"/></group><group><field name="notes"/></group></sheet></form>)",
               false, Value::parse(R"({"notes": {"type": "text", "string": "Notes"}})"));
    const auto& both = f.form->widgetsOf("notes");
    // The indexes 0 and 1 used from here on rely on this count.
    ASSERT_EQ(both.size(), 2u);
    auto editor = [&](size_t i) { return qobject_cast<tabulo::objects::Text*>(both[i])->editor(); };
    // The empty string stands between two filled values, so the test also sees that both editors
    // are cleared and do not keep the earlier lines.
    for (const char* value : {"first line\nsecond line", "", "changed"}) {
        f.set("notes", value);
        EXPECT_EQ(editor(0)->toPlainText(), value);
        EXPECT_EQ(editor(1)->toPlainText(), value);
        EXPECT_EQ(f.form->getFieldValue("notes"), value);
    }
    // put into the second (no server here to ask the onchange), the first follows
    f.form->skipOnChange = true;
    // Goes in at the Qt editor, as typing would, and not through the field's setValue. The first
    // editor and the form's value must follow from the editor's own change.
    editor(1)->setPlainText("typed");
    f.form->skipOnChange = false;
    EXPECT_EQ(editor(0)->toPlainText(), "typed");
    EXPECT_EQ(f.form->getFieldValue("notes"), "typed");
}

TEST(ArchConstructs, TheChatterElementShowsTheModelsMailPanels) {
    tabulo_test::LogCapture logs;
    // The true asks for the chatter, and the two mail fields come in through extra, since the
    // shared definitions have none. The arch does not name them: the chatter element alone has to
    // bring them in.
    ArchForm f(R"(<form><sheet><field name="name"/></sheet><chatter/></form>)", true, Value::parse(R"({
      "message_ids": {"type": "one2many", "string": "Messages", "relation": "mail.message"},
      "activity_ids": {"type": "one2many", "string": "Activities", "relation": "mail.activity"}
    })"));
    EXPECT_TRUE(logs.matching("not supported").empty());
    ASSERT_NE(f.form->chatterButton, nullptr);
    std::vector<std::string> panels;
    for (auto* widget : f.form->chatterWidgets) panels.push_back(widget->fieldName);
    // The order is compared too: activities come before messages, although the definitions above
    // are written the other way round.
    EXPECT_EQ(panels, (std::vector<std::string>{"activity_ids", "message_ids"})) << "the mail fields the model has";
}

TEST(ArchConstructs, AHeaderKeysButtonsByLabelPutsStatusBarsBelowAndKeepsTheFirstOfAKey) {
    // The first two buttons have no string, so both come to the same empty label and collide on
    // the key "button_". The third shows how a key is made from words: "Confirm order" becomes
    // "Confirm_order".
    const std::string header = R"(<header>
        <button name="action_a" type="object"/><button name="action_b" type="object"/>
        <button name="action_confirm" string="Confirm order" type="object"/>
        <field name="type" widget="statusbar"/><field name="sale_ok"/><separator/></header>)";
    tabulo_test::LogCapture logs;
    ArchForm f("<form>" + header + "<sheet><group><field name=\"name\"/></group></sheet></form>");
    EXPECT_EQ(logs.matching("multiple widgets with the same key: 'button_'").size(), 1u);
    std::vector<std::string> buttons;
    for (const auto& [key, button] : f.form->buttons.entries()) buttons.push_back(key);
    // The form's own table uses the label without the "button_" prefix that the header mapping
    // below carries. The two buttons without a label share the single empty entry.
    EXPECT_EQ(buttons, (std::vector<std::string>{"", "Confirm_order"})) << "header buttons go by their label";
    int shownButtons = 0;
    for (auto* button : f.form->findChildren<QPushButton*>())
        if (button->isVisible() && button->text().isEmpty()) ++shownButtons;
    // At least two and not exactly two, because any other visible button without text in the form
    // is counted by the loop as well.
    EXPECT_GE(shownButtons, 2) << "a button under a key already taken is shown all the same";

    const auto root = tabulo::views::parser::parseArch(header);
    // mode is handed to computeHeader as it is: true for the whole header, STATUSBAR_ONLY for the
    // status bar alone.
    struct Case {
        Value mode;
        std::vector<std::string> keys;
        int rowItems;  // widgets of the row, its stretch included
    };
    // In the first case the row has 5 items: three buttons, the sale_ok field and the stretch. The
    // mapping has 4 keys, since the second button without a label stays in the row but gets no
    // key, while the status bar has a key but stands below the row. In the second case the row is
    // left with its stretch, hence 1.
    for (const Case& c : {Case{true, {"button_", "button_Confirm_order", "field_type", "field_sale_ok"}, 5},
                          Case{Value(tabulo::views::STATUSBAR_ONLY), {"field_type"}, 1}}) {
        auto [mapping, layout] = f.form->computeHeader(*root, c.mode);
        std::vector<std::string> keys;
        for (const auto& [key, widget] : mapping) keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << c.mode.dump();
        // Also guards the two itemAt calls that follow, whose results are used without a check.
        ASSERT_EQ(layout->count(), 2) << "the row, then the one status bar below it";
        EXPECT_EQ(layout->itemAt(0)->layout()->count(), c.rowItems) << c.mode.dump();
        auto* bar = qobject_cast<tabulo::objects::OdooFieldTemplate*>(layout->itemAt(1)->widget());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->fieldName, "type");
        // This layout is never installed on a widget, so no parent deletes it and the test has to.
        delete layout;
    }

    logs.clear();
    QWidget first, second;
    tabulo::views::TemplateFormView::HeaderMapping mapping;
    tabulo::views::TemplateFormView::commonAppend(mapping, "field_name", &first);
    // The second widget under a taken key is not put into the mapping: its size stays 1, the entry
    // still points to the first, and one message names the key.
    tabulo::views::TemplateFormView::commonAppend(mapping, "field_name", &second);
    ASSERT_EQ(mapping.size(), 1u);
    EXPECT_EQ(mapping[0].second, &first);
    EXPECT_EQ(logs.matching("multiple widgets with the same key: 'field_name'").size(), 1u);
}

TEST(ArchConstructs, WordsOfManyOrLongWrappersCostWhatTheirTextCosts) {
    // Two thousand paragraphs of words in a row: shown in order, in a few labels, not one each.
    std::string arch = "<form><sheet><p>first words</p>";
    for (int i = 0; i < 2000; ++i) arch += "<p>words " + std::to_string(i) + "</p>";
    arch += "<h2>a heading <b>with</b> bold</h2><p>after</p></sheet></form>";
    ArchForm many(arch);
    QStringList shown;
    // The labels are gathered in the order findChildren returns them, and the checks on the start
    // and the end of the joined text depend on that order.
    for (QLabel* label : many.form->findChildren<QLabel*>())
        if (label->text().contains("words") || label->text().contains("after")) shown << label->text();
    EXPECT_LE(shown.size(), 10);
    // Paragraphs inside one label are separated by a line break, and the labels are joined with
    // the same character, so the checks below hold wherever the run was split into labels.
    const QString all = shown.join('\n');
    EXPECT_TRUE(all.startsWith("first words\nwords 0\nwords 1\n"));
    EXPECT_TRUE(all.contains("words 1998\nwords 1999"));
    // The heading holds an element of its own, so the run of plain paragraphs stops before it and
    // "after" begins a new label. labelled("after") confirms this, as it compares whole texts.
    EXPECT_TRUE(all.endsWith("after")) << "a wrapper holding elements ends the run";
    EXPECT_EQ(many.labelled("a heading"), 1);
    EXPECT_EQ(many.labelled("after"), 1);

    // One paragraph of a megabyte of words: a label of the first of them.
    ArchForm longOne("<form><sheet><p>" + std::string(1 << 20, 'w') + " end</p></sheet></form>");
    // The paragraph begins with 1,048,576 letters without a space, so there is no word boundary at
    // which to cut. The longest label has to lie between the two bounds: the text is neither
    // dropped nor carried over whole.
    int longest = 0;
    for (QLabel* label : longOne.form->findChildren<QLabel*>()) longest = std::max(longest, int(label->text().size()));
    EXPECT_GT(longest, 1000);
    EXPECT_LT(longest, 20000);
}

TEST(ArchConstructs, ArchTextKeepsTheWordsAfterEachElement) {
    // An element's text is what stands before its first child; its tail is what follows its
    // closing tag, up to the next sibling. So " days " belongs to the field and " ok" to the b
    // element, not to the div.
    const auto root = tabulo::views::parser::parseArch("<div>A <field name='x'/> days <b>now</b> ok</div>");
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->text, "A ");
    EXPECT_EQ(root->children[0]->tail, " days ");
    EXPECT_EQ(root->children[1]->text, "now");
    EXPECT_EQ(root->children[1]->tail, " ok");
    // written again, the element reads the same
    EXPECT_EQ(tabulo::views::parser::parseArch(root->toXml())->toXml(), root->toXml());
}

// A list view of an arch over definitions, without a server.
std::unique_ptr<tabulo::views::TemplateTreeListView> archList(const std::string& arch, const Value& defs) {
    // As in ArchForm, the application comes before the widgets. The list is returned without being
    // shown, so the tests ask the table isColumnHidden and never isVisible.
    tabulo_test::app();
    auto view = std::make_shared<tabulo::views::ViewOdooObj>();
    view->odooArch = arch;
    view->odooModel = "mrp.bom.line";
    view->localViewType = "tree_list";
    view->odooFieldsNameTypeRel = defs;
    return std::make_unique<tabulo::views::TemplateTreeListView>(view);
}

TEST(ArchConstructs, AListWithAControlBlockAndAButtonColumnKeepsItsFields) {
    const Value defs = Value::parse(R"({
      "sequence": {"type": "integer", "string": "Sequence"},
      "product_id": {"type": "many2one", "string": "Component", "relation": "product.product"},
      "product_qty": {"type": "float", "string": "Quantity", "digits": [16, 2]},
      "product_uom_id": {"type": "many2one", "string": "Unit", "relation": "uom.uom"},
      "company_id": {"type": "many2one", "string": "Company", "relation": "res.company"}
    })");
    // The xml delimiter of this raw string is needed: the condition on the attachments button has
    // a closing parenthesis directly before a double quote, which would end a plain raw string
    // there.
    auto list = archList(R"xml(<list string="Components" editable="bottom">
        <control><create string="Add a line"/><button name="action_add_from_catalog" string="Catalog" type="object"/></control>
        <field name="company_id" column_invisible="True"/>
        <field name="sequence" widget="handle"/>
        <field name="product_id"/>
        <button name="action_see_attachments" type="object" icon="fa-files-o" title="Product Attachments"
                column_invisible="context.get('parent_production_id')"/>
        <field name="product_qty"/>
        <field name="product_uom_id"/>
      </list>)xml", defs);
    const Value records = Value::parse(R"([{"id": 5, "sequence": 1, "product_id": [3, "Bolt"], "product_qty": 4.0,
                                             "product_uom_id": [1, "Units"], "company_id": false}])");
    list->fillRows(records, {5}, true);
    QTableWidget* t = list->table();
    // Column titles to column numbers, for the columns that are not hidden. Two columns with the
    // same title would fall into one entry, and the count checked next would then come out too
    // low.
    std::map<QString, int> shown;
    for (int c = 0; c < t->columnCount(); ++c)
        if (!t->isColumnHidden(c)) shown[t->horizontalHeaderItem(c)->text()] = c;
    ASSERT_EQ(shown.size(), 5u) << "Sequence, Component, the attachments button, Quantity and Unit";
    // Column 1 and not 0, because the hidden company_id column before it keeps its place in the
    // table. Hidden columns count in every column number.
    EXPECT_EQ(shown.at("Sequence"), 1) << "the drag handle's column is shown";
    EXPECT_EQ(t->item(0, shown.at("Component"))->text(), "Bolt");
    // The server's 4.0 is written with the two decimals of the definition's digits. The many2one
    // cells show the name out of their pair of id and name.
    EXPECT_EQ(t->item(0, shown.at("Quantity"))->text(), "4.00");
    EXPECT_EQ(t->item(0, shown.at("Unit"))->text(), "Units");
    // Has to hold before the next line, where at("") would throw if there were no such column.
    ASSERT_TRUE(shown.count("")) << "a button drawn as an icon has no column title";
    auto* button = qobject_cast<QPushButton*>(t->cellWidget(0, shown.at("")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "") << "a button without string shows no text";
    EXPECT_EQ(button->toolTip(), "Product Attachments") << "its tool tip says what its title says";
    // Drawn as its icon, flat: a pill without words drew a black square in the cell.
    EXPECT_FALSE(button->icon().isNull()) << "the arch's icon is drawn";
    // grab() renders the button into a picture although the list was never shown.
    const QImage drawn = button->grab().toImage();
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(drawn.pixel(x, y)) > 128 && qGray(drawn.pixel(x, y)) < 64) ++dark;
    // A pixel counts as dark when it is more than half opaque and its grey value is below 64. Less
    // than a quarter may be dark: for a picture of 24 by 24 pixels, fewer than 144 of 576. An
    // icon's strokes fit within that, a filled square does not.
    EXPECT_LT(dark, drawn.width() * drawn.height() / 4) << "the button is a dark blot: " << dark << " dark pixels of "
                                                        << drawn.width() * drawn.height();
    auto* painter = qobject_cast<tabulo::views::RowSelectionDelegate*>(t->itemDelegate());
    ASSERT_NE(painter, nullptr);
    QStyleOptionViewItem option;
    // The option starts out empty and is filled by the delegate, so the alignment read next is
    // what the delegate would paint the cell with.
    painter->initStyleOption(&option, t->model()->index(0, shown.at("Quantity")));
    EXPECT_TRUE(option.displayAlignment & Qt::AlignRight) << "a number stands to the right";
    QStyleOptionViewItem text;
    painter->initStyleOption(&text, t->model()->index(0, shown.at("Component")));
    EXPECT_FALSE(text.displayAlignment & Qt::AlignRight);
}

// Every field column is headed by its string, else its label, else its name, marks and drag
// handles included, and none is hidden for its widget; the columns are sized to their contents,
// the first two at least 92 and 82 pixels, a cell widget's column to the widget, and the last
// column stretches.
TEST(ArchConstructs, ListColumnsAreHeadedByTheirTitleAndSizedToWhatTheyShow) {
    const Value defs = Value::parse(R"({
      "sequence": {"type": "integer", "string": "Sequence"},
      "product_id": {"type": "char", "string": "Component"},
      "priority": {"type": "char", "string": "Priority"},
      "activity_exception_decoration": {"type": "char", "string": "Activity Exception Decoration"},
      "note": {"type": "char", "string": "Note"}
    })");
    // One column for each way to a title. "Part" in the arch wins over "Component" in the
    // definition; nolabel does not take a title away; x_raw has no definition and falls back to
    // its name; and the empty string on note counts as none, so "Note" is used.
    auto list = archList(R"xml(<list>
        <field name="sequence" widget="handle"/>
        <field name="product_id" string="Part"/>
        <field name="priority" nolabel="1"/>
        <field name="activity_exception_decoration" widget="activity_exception"/>
        <field name="x_raw"/>
        <button name="action_go" string="Go and do it" type="object"/>
        <field name="note" string=""/>
      </list>)xml", defs);
    const std::string wide = "A component name far wider than the eighty-two pixels of the second column";
    const Value records = Value::array({Value{{"id", 5}, {"sequence", 1}, {"product_id", wide}, {"priority", "1"},
                                              {"activity_exception_decoration", false}, {"x_raw", "r"}, {"note", "n"}}});
    list->fillRows(records, {5}, true);
    QTableWidget* t = list->table();
    QStringList headers;
    for (int c = 0; c < t->columnCount(); ++c) {
        headers << t->horizontalHeaderItem(c)->text();
        EXPECT_FALSE(t->isColumnHidden(c)) << c;
    }
    EXPECT_EQ(headers, (QStringList{"Sequence", "Part", "Priority", "Activity Exception Decoration", "x_raw", "Go and do it", "Note"}));
    // Exactly 92, since the title "Sequence" and the value 1 both need less than that.
    EXPECT_EQ(t->columnWidth(0), 92) << "narrower contents: the fixed width";
    // QTableView declares its override of this method protected, while the base class has it
    // public, hence the cast before the call.
    const int wanted = static_cast<const QAbstractItemView*>(t)->sizeHintForColumn(1);
    // Makes sure that the long text really needs more than the fixed width; otherwise the next
    // check would prove nothing.
    EXPECT_GT(wanted, 82);
    EXPECT_GE(t->columnWidth(1), wanted) << "wider contents: not cut";
    EXPECT_GE(t->columnWidth(3), t->horizontalHeader()->sectionSizeHint(3)) << "sized to its title";
    auto* button = t->cellWidget(0, 5);
    ASSERT_NE(button, nullptr);
    // A cell widget is not part of the item's contents, so its own size hint is measured, with the
    // cell's padding added.
    EXPECT_GE(t->columnWidth(5), button->sizeHint().width() + tabulo::utils_odoo_conn::constants::LIST_CELL_PADDING);
    EXPECT_TRUE(t->horizontalHeader()->stretchLastSection());
    // Keyed by the row's position, 0, and not by the record's id, which is 5. The inner key is the
    // button's name and not its title.
    ASSERT_EQ(list->row_widgets.size(), 1u);
    ASSERT_EQ(list->row_widgets.at(0).count("action_go"), 1u) << "a row's widgets by column name";
    EXPECT_EQ(list->row_widgets.at(0).at("action_go"), button);
}

TEST(ArchConstructs, ListCellsFormatByTypeAndWidget) {
    const Value defs = Value::parse(R"({
      "type": {"type": "selection", "string": "BoM Type", "selection": [["normal", "Manufacture this product"], ["phantom", "Kit"]]},
      "price": {"type": "float", "string": "Price", "digits": [16, 2]},
      "amount": {"type": "monetary", "string": "Amount", "currency_field": "currency_id"},
      "currency_id": {"type": "many2one", "string": "Currency", "relation": "res.currency"},
      "weight": {"type": "float", "string": "Weight", "digits": [16, 3]},
      "hours": {"type": "float", "string": "Duration"},
      "count": {"type": "integer", "string": "Count"},
      "done": {"type": "boolean", "string": "Done"},
      "notes": {"type": "html", "string": "Notes"}
    })");
    // currency_id has no column here: the two money columns take the currency from the record's
    // value. The price column is a plain float made monetary by its widget, the amount column is
    // monetary by its type.
    auto list = archList(R"xml(<list>
        <field name="type"/><field name="price" widget="monetary" options="{'currency_field': 'currency_id'}"/>
        <field name="amount"/><field name="weight"/><field name="hours" widget="float_time"/>
        <field name="count"/><field name="done"/><field name="notes"/>
      </list>)xml", defs);
    const Value records = Value::parse(R"([
      {"id": 1, "type": "phantom", "price": 1234.5, "amount": -5, "currency_id": [2, "EUR"], "weight": 0.4205,
       "hours": 1.5, "count": 1234567, "done": true, "notes": "<p>two <b>words</b></p>"},
      {"id": 2, "type": false, "price": 0, "amount": 0.005, "currency_id": false, "weight": 0, "hours": 0,
       "count": 0, "done": false, "notes": false}])");
    list->fillRows(records, {1, 2}, true);
    QTableWidget* t = list->table();
    auto cell = [t](int r, int c) { return t->item(r, c)->text(); };
    // The first row has all values, the second the empty ones. False gives an empty cell for the
    // selection and the html, but an unticked box for the boolean, and zeros are written out. 1.5
    // hours read 01:30. Without a currency the amount stands alone, so 0.005 becomes "0.01" with
    // nothing after it. A no-break space keeps number and currency on one line.
    const std::vector<std::vector<QString>> expected = {
        {"Kit", "1,234.50\u00a0EUR", "-5.00\u00a0EUR", "0.421", "01:30", "1,234,567", "\u2611", "two words"},
        {"", "0.00", "0.01", "0.000", "00:00", "0", "\u2610", ""}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            EXPECT_EQ(cell(r, c), expected[size_t(r)][size_t(c)]);
        }
}

TEST(ArchConstructs, NumbersReadWithTheirDigitsAndCurrency) {
    using tabulo::views::CurrencyFormat;
    // The tie in -1234567.125 is rounded away from zero, to .13. -0.001 rounds to zero and must
    // lose its minus sign. 999.9999 carries over into a new thousands group, so the separators
    // have to be set after rounding. With no decimals there is no point either.
    const struct {
        double value;
        int decimals;
        const char* text;
    } decimals[] = {{0, 2, "0.00"}, {1234.5, 2, "1,234.50"}, {-1234567.125, 2, "-1,234,567.13"},
                    {-0.001, 2, "0.00"}, {999.9999, 3, "1,000.000"}, {12, 0, "12"}};
    for (const auto& c : decimals) EXPECT_EQ(tabulo::views::formatDecimal(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(tabulo::views::formatInteger(-1234), "-1,234");
    EXPECT_EQ(tabulo::views::formatInteger(999), "999");
    // The flag puts the symbol before the number when true and after it when false, with a
    // no-break space between them either way. The last member is the number of decimals.
    EXPECT_EQ(tabulo::views::formatAmount(3.5, CurrencyFormat{"$", true, 2}), "$\u00a03.50");
    EXPECT_EQ(tabulo::views::formatAmount(3.5, CurrencyFormat{"\u20ac", false, 2}), "3.50\u00a0\u20ac");
    EXPECT_EQ(tabulo::views::formatAmount(3, CurrencyFormat{"\u00a5", true, 0}), "\u00a5\u00a03");
}

TEST(ArchConstructs, IntegerCellsShowAnyNumberTheServerSends) {
    const Value defs = Value::parse(R"({"count": {"type": "integer", "string": "Count"}})");
    const auto format = tabulo::views::cellFormatOf(defs["count"], nullptr, defs);
    // The limits are chosen where a plain conversion breaks: the smallest int64 has no positive
    // counterpart in its type, the largest uint64 and 9.3e18 do not fit an int64, and -1e300 fits
    // no integer type, so all the digits of the double are expected. NaN, infinity and a string
    // give an empty cell, even when the string holds digits.
    const struct {
        Value value;
        const char* text;
    } cases[] = {
        {Value(42), "42"},
        {Value(std::numeric_limits<int64_t>::min()), "-9,223,372,036,854,775,808"},
        {Value(std::numeric_limits<uint64_t>::max()), "18,446,744,073,709,551,615"},
        {Value(2.7), "2"},  // a float is cut toward zero, as a whole number is made of it
        {Value(-2.7), "-2"},
        {Value(9.3e18), "9,300,000,000,000,000,000"},
        {Value(-1e300),
         "-1,000,000,000,000,000,052,504,760,255,204,420,248,704,468,581,108,159,154,915,854,115,511,802,457,988,908,"
         "195,786,371,375,080,447,864,043,704,443,832,883,878,176,942,523,235,360,430,575,644,792,184,786,706,982,848,"
         "387,200,926,575,803,737,830,233,794,788,090,059,368,953,234,970,799,945,081,119,038,967,640,880,074,652,742,"
         "780,142,494,579,258,788,820,056,842,838,115,669,472,196,386,865,459,400,540,160"},
        {Value(std::numeric_limits<double>::quiet_NaN()), ""},
        {Value(std::numeric_limits<double>::infinity()), ""},
        {Value("12"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabulo::views::formatCell(format, c.value, Value::object(), {}).toStdString(), c.text) << c.value.dump();
}

TEST(ArchConstructs, SearchFiltersOfDatesAndGroupingsReadAsTheServerMeansThem) {
    tabulo_test::app();
    // Both times of the fixed clock fall on 31 January 2025, so the expected dates do not depend
    // on the day the test runs.
    tabulo::utils_odoo_conn::setEvalClock([] {
        return tabulo::utils_odoo_conn::EvalNow{{2025, 1, 31, 9, 0, 0, 0}, {2025, 1, 31, 8, 0, 0, 0}};
    });
    tabulo_test::LogCapture logs;
    tabulo::views::parser::SearchView search(R"xml(<search>
        <field name="name"/>
        <filter string="Late" name="late" domain="[('deadline', '&lt;', context_today().strftime('%Y-%m-%d'))]"/>
        <filter invisible="1" string="Hidden Today" name="today" domain="[('deadline', '=', context_today().strftime('%Y-%m-%d'))]"/>
        <filter string="Archived &amp; old" name="inactive" domain="[('active', '=', False)]"/>
        <group expand="0" string="Group By...">
          <filter string="Product" name="product" domain="[]" context="{'group_by': 'product_tmpl_id'}"/>
          <filter string="Type" name="type" context="{'group_by': 'type'}"/>
          <filter string="Mine by type" name="mine" domain="[('user_id', '=', uid)]" context="{'group_by': 'type'}"/>
        </group>
      </search>)xml");
    QWidget holder;
    // Installing the layout gives its widgets a parent, so they are deleted together with holder.
    holder.setLayout(search.computeArch());
    // The clock is given back as soon as the arch is computed, so later tests do not run on the
    // fixed date. The domains checked below therefore hold the date from the time of
    // computeArch().
    tabulo::utils_odoo_conn::setEvalClock({});
    // every domain the arch writes evaluates; the one grouping without a domain says so
    EXPECT_EQ(logs.matching("Unable to compute domain").size(), 1u);
    // The message comes from the "Type" filter, which has no domain attribute. "Product" writes an
    // empty list, which evaluates without a message.
    EXPECT_EQ(logs.matching("Unable to compute domain ''. EX: EvalError('empty expression')").size(), 1u);
    const auto late = search.checkFilter("Late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->condition, Value::parse(R"([["deadline", "<", "2025-01-31"]])"));
    // A filter marked invisible can still be found by its label, although it has no entry in the
    // menu checked below.
    EXPECT_EQ(search.checkFilter("Hidden Today")->condition, Value::parse(R"([["deadline", "=", "2025-01-31"]])"));
    QStringList entries;
    // Writes each entry as one string: a separator gets "--" in front, a disabled action " (off)"
    // behind, so a single comparison covers text, kind, state and order.
    for (QAction* action : search.toolmenu->actions())
        entries << (action->isSeparator() ? "--" + action->text() : action->text() + (action->isEnabled() ? "" : " (off)"));
    // "Mine by type" is written inside the group but has a domain that chooses rows, so it is
    // listed with the filters above the separator. The ampersand is doubled for the same reason as
    // in a tab title.
    EXPECT_EQ(entries, (QStringList{"Late", "Archived && old", "Mine by type", "--Group By", "Product (off)", "Type (off)"}))
        << "a filter that also chooses rows stays a filter";
}

}  // namespace
