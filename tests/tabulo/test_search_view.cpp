// The search view of the partners on Odoo 18, 19 and 20: completion and tags driven by key
// events, the Filters menu and its domains, Or rows, the advanced filter dialog and its rows, and
// the domain tables of the filters, the Or groups and the advanced rows.
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>
#include <functional>

#include "common/pycompat.h"
#include "event_wait.h"
#include "tabulo/views/advanced_filter.h"
#include <QScrollArea>
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/parser/search_view.h"
#include "tabulo/views/search_obj.h"
#include "views_fixture.h"

namespace tabulo_test {
namespace {

using common::Value;
using tabulo::views::TemplateSearchView;
using tabulo::views::parser::SearchView;

// Runs the partner search against one server version per parameter. SetUp builds the view through
// the logged-in connector and records each emitted domain, so a test can drive the widgets and
// then compare both the domains and the number of emissions.
class SearchTest : public FormServerTest, public ::testing::WithParamInterface<int> {
protected:
    // The login has to come before the view is asked for, and the signal is connected before a
    // test acts, so no emission is missed. The view is the connection's context object, which ends
    // the connection when the view goes.
    void SetUp() override {
        FormServerTest::SetUp();
        login(GetParam());
        view.reset(connector->initSearchViewObj("res.partner"));
        QObject::connect(view.get(), &TemplateSearchView::out_filter_change_signal, view.get(),
                         [this](const Value& domain) { emitted.push_back(domain); });
        search = view->searchObj.get();
    }
    // The dialog runner outlives a single test, while the one set by a test captures that test's
    // locals by reference. It is cleared here so that a later dialog cannot call into a dead stack
    // frame.
    void TearDown() override {
        tabulo::views::setRecordDialogRunner({});
        FormServerTest::TearDown();
    }
    // Collects the texts of the tags on show. findChildren returns hidden widgets too, so those
    // are left out. isHidden is asked of the parent because a widget in a window never shown
    // counts as not visible even when nobody hid it.
    std::vector<std::string> tagTexts() const {
        std::vector<std::string> out;
        for (auto* label : view->findChildren<QLabel*>(QStringLiteral("tagText")))
            if (!label->parentWidget()->isHidden()) out.push_back(label->text().toStdString());
        return out;
    }
    // Finds a menu entry by its exact text and gives null when there is none, so callers assert
    // before using it.
    QAction* filterEntry(const QString& label) {
        for (QAction* action : search->toolmenu->actions())
            if (action->text() == label) return action;
        return nullptr;
    }
    // Being a member of the derived fixture, the view is destroyed before the members of the base
    // class.
    std::unique_ptr<TemplateSearchView> view;
    // Borrowed from the view, which owns it; it is valid no longer than the view is.
    SearchView* search = nullptr;
    // One element per emission, in order, so its size tells how often a search was started.
    std::vector<Value> emitted;
};

TEST_P(SearchTest, TypedTextBecomesATagAfterReturnAndTheDomainIsEmittedOnce) {
    QLineEdit* box = search->linedit;
    typeText(box, "ab");
    // One entry per search field, in the order Name, Email, City, all built around the text typed.
    EXPECT_EQ(search->filterListModel->stringList(),
              (QStringList{"Search \"Name\" for: \"ab\"", "Search \"Email\" for: \"ab\"", "Search \"City\" for: \"ab\""}));
    box->setText("Search \"Email\" for: \"ab\"");  // chosen from the list
    pressKey(box, Qt::Key_Return);
    pressKey(box, Qt::Key_Return);  // a second Return within the delay adds nothing more
    EXPECT_TRUE(emitted.empty()) << "the tag comes after the delay";
    ASSERT_TRUE(waitUntil([&] { return !emitted.empty(); }, 2000));
    // The first emission ends the wait above at once. This further wait gives a second tag time to
    // appear, without which the count of one would prove little.
    waitMs(600);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0], Value::parse(R"([["email", "ilike", "ab"]])"));
    EXPECT_EQ(tagTexts(), (std::vector<std::string>{"Email: ab"}));
    EXPECT_EQ(box->text(), "");

    // text typed and not chosen is searched as typed, in the first field
    typeText(box, "Hull");
    pressKey(box, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return emitted.size() == 2; }, 2000));
    // The new text joins the tag already there, so the emission carries the whole domain, not just
    // the added part.
    EXPECT_EQ(emitted[1], Value::parse(R"([["email", "ilike", "ab"], ["name", "ilike", "Hull"]])"));

    // removing one tag emits once, without it
    auto tags = view->findChildren<QPushButton*>();
    QPushButton* remove = nullptr;
    // The loop does not stop at the first match, so with two tags on show it is the last button
    // found that gets clicked.
    for (auto* b : tags)
        if (b->text() == QString::fromUtf8("\u00d7") && !b->parentWidget()->isHidden()) remove = b;
    ASSERT_NE(remove, nullptr);
    // No wait follows: unlike adding a tag by Return, removing one emits before click comes back.
    remove->click();
    ASSERT_EQ(emitted.size(), 3u);
    // Checks the count of remaining terms, since one tag of the two is gone.
    EXPECT_EQ(emitted[2].size(), 1u);
}

TEST_P(SearchTest, FiltersSearchTheirDomainAsWritten) {
    // The filter button starts hidden; this call brings it up, as the next line checks.
    search->advancedFilter();
    EXPECT_FALSE(search->buttonFilters->isHidden());
    QAction* north = filterEntry("Sheffield or Leeds");
    QAction* companies = filterEntry("Companies");
    ASSERT_NE(north, nullptr);
    ASSERT_NE(companies, nullptr);
    // Checking an entry counts as switching its filter on and emits once for each. Companies is
    // checked first, which decides its place in the domain.
    companies->setChecked(true);
    north->setChecked(true);
    ASSERT_EQ(emitted.size(), 2u);
    // The prefix operator covers just the two city terms after it; the company term in front is
    // joined by the And that a domain implies.
    EXPECT_EQ(emitted[1], Value::parse(R"([["is_company", "=", true], "|", ["city", "=", "Sheffield"],
                                            ["city", "=", "Leeds"]])"));
    EXPECT_EQ(tagTexts(), (std::vector<std::string>{"Companies", "Sheffield or Leeds"}));
    companies->setChecked(false);
    EXPECT_EQ(emitted.back(), Value::parse(R"(["|", ["city", "=", "Sheffield"], ["city", "=", "Leeds"]])"));
    // The comparison checks both directions: the entry must exist from version 20 on and must be
    // missing on 18 and 19.
    EXPECT_EQ(filterEntry("Archived") != nullptr, GetParam() >= 20);
}

TEST_P(SearchTest, OrRowsMakeOneGroupOfEveryFilledBox) {
    QLineEdit* box = search->linedit;
    // Ctrl+Return opens the first extra row, and the two calls below bring the number to three
    // beside the main box.
    pressKey(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(search->orPressed);
    ASSERT_EQ(search->tmpLineEdits.size(), 1u);
    search->orCondition();
    search->orCondition();
    box->setText("a");
    search->tmpLineEdits[0]->setText("b");
    // The layout and its box are passed as a pair from the same index. After the middle row goes,
    // the former third row moves to index 1, which is why the next line fills that index.
    search->removeMultyCondition(search->tmpLayouts[1], search->tmpLineEdits[1]);
    search->tmpLineEdits[1]->setText("c");
    search->applyCondition();
    ASSERT_EQ(emitted.size(), 1u);
    // Three filled boxes need two Or operators in front; the main box comes first, then the rows
    // in order.
    EXPECT_EQ(emitted[0], Value::parse(R"(["|", "|", ["name", "ilike", "a"], ["name", "ilike", "b"],
                                           ["name", "ilike", "c"]])"));
    // Applying ends Or mode and drops the extra rows, so the next Return works on the single box
    // again.
    EXPECT_FALSE(search->orPressed);
    EXPECT_TRUE(search->tmpLineEdits.empty());
}

TEST_P(SearchTest, AdvancedRowsJoinByTheModeAndRefuseWhatTheyCannotRead) {
    // One field for each kind of editor, and a binary one that the field list must leave out.
    const Value fields = Value::parse(R"({
      "name": {"type": "char", "string": "Name"},
      "weight": {"type": "float", "string": "Weight"},
      "qty": {"type": "integer", "string": "Quantity"},
      "active": {"type": "boolean", "string": "Active"},
      "when": {"type": "date", "string": "When"},
      "photo": {"type": "binary", "string": "Photo"}})");
    tabulo::views::AdvancedFilterDialog dialog(fields, connector.get());
    // Choosing a field decides which operator box is on show, so the field is set first and the
    // operator goes to whichever box is not hidden. On a box that is not editable, a text missing
    // from its list changes nothing, so labels must match exactly.
    auto choose = [](tabulo::views::QVBoxLayCustom* row, const char* label, const char* op) {
        row->combo->setCurrentText(label);
        for (QComboBox* c : {row->comboCharOperator, row->comboBoolOperator, row->comboFloatOperator,
                             row->comboDatetimeOperator})
            if (!c->isHidden()) c->setCurrentText(op);
    };
    auto* first = dialog.customFiltersAdded[0];
    // The list is sorted by label, not by technical name or definition order, and Photo is absent.
    EXPECT_EQ(first->comboFieldsList, (std::vector<std::string>{"Active", "Name", "Quantity", "Weight", "When"}));
    choose(first, "Name", "Is set");
    // The first joined row settles the mode for the dialog: once Or is taken, the And button
    // disappears.
    dialog.acceptDialOr();
    EXPECT_TRUE(dialog.andButton->isHidden());
    choose(dialog.customFiltersAdded[1], "Quantity", "Greater than");
    // A spin box stops at 99 unless its range is widened, so this value would come back clamped if
    // the dialog had not set the range.
    dialog.customFiltersAdded[1]->integerSpinboxWidget->setValue(250000);
    auto condition = dialog.buildCondition();
    ASSERT_TRUE(condition);
    // The outer Or takes two operands: the And pair that Is set expands to, and the quantity term.
    // Without that inner operator the Or would bind to the wrong pair of terms.
    EXPECT_EQ(condition->first, Value::parse(R"(["|", "&", ["name", "!=", false], ["name", "!=", ""],
                                                 ["qty", ">", 250000]])"))
        << "Is set holds both tests; the integer takes the whole range";
    // The second part is the readable label, one line per row; an operator that takes no value
    // ends its line after the operator.
    EXPECT_EQ(condition->second, "'Name' 'Is set'\n'Quantity' 'Greater than' 250000\n");

    dialog.acceptDialOr();
    choose(dialog.customFiltersAdded[2], "Weight", "Less than");
    dialog.customFiltersAdded[2]->mainLineEditWidget->setText("abc");
    EXPECT_FALSE(dialog.buildCondition()) << "an unreadable number is refused, not searched as 0";
    // The refusal is also told to the user through a popup, not just returned.
    EXPECT_FALSE(popups.empty());
    dialog.customFiltersAdded[2]->mainLineEditWidget->setText("1e3");
    // Exponent notation is a readable number, so 1e3 becomes 1000.0 and the row counts again, as
    // the last term.
    EXPECT_EQ(dialog.buildCondition()->first.back(), Value::parse(R"(["weight", "<", 1000.0])"));

    choose(dialog.customFiltersAdded[2], "When", "Is equal to");
    std::vector<std::string> dateOperators;
    for (int i = 0; i < dialog.customFiltersAdded[2]->comboDatetimeOperator->count(); ++i)
        dateOperators.push_back(dialog.customFiltersAdded[2]->comboDatetimeOperator->itemText(i).toStdString());
    EXPECT_EQ(dateOperators.back(), "Is between");
    EXPECT_EQ(dateOperators.size(), 9u) << "the number operators, then the range";
    choose(dialog.customFiltersAdded[2], "When", "Is between");
    EXPECT_FALSE(dialog.buildCondition()) << "one editor gives no range";
    // Earlier refusals left popups behind; emptying the list makes the count below belong to Apply
    // alone.
    popups.clear();
    dialog.applyCustomFilter();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "Apply keeps the dialog open";
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("'When' 'Is between' gives no condition: choose another operator."), std::string::npos)
        << popups[0];

    // The dialog above was built on its own, not by the search view, so the view's accessors must
    // give their resting values: no rows, And as the mode and no button.
    EXPECT_TRUE(search->customFiltersAdded().empty()) << "no dialog open, no rows";
    EXPECT_EQ(search->filterMode(), "&");
    EXPECT_EQ(search->andButton(), nullptr);
    std::vector<QDialog*> opened;
    // The runner stands in for the modal loop. It gets the dialog, acts on it as a user would and
    // returns its result, so the click that opens the dialog comes back without anyone closing it.
    tabulo::views::setRecordDialogRunner([&](QDialog& shown) {
        opened.push_back(&shown);
        // the open dialog's rows and operations, reached through the search view
        EXPECT_EQ(search->customFiltersAdded().size(), 1u);
        EXPECT_EQ(search->conditionsCustomLay(), dynamic_cast<tabulo::views::AdvancedFilterDialog&>(shown).conditionsCustomLay);
        EXPECT_NE(search->scroll(), nullptr);
        EXPECT_EQ(search->scroll()->widget(), search->scrollWidget());
        choose(search->customFiltersAdded()[0], "City", "Contains");
        search->customFiltersAdded()[0]->mainLineEditWidget->setText("ee");
        // Applied through the search view, not the dialog, which shows that the view forwards to
        // the dialog now open.
        search->applyCustomFilter();
        return shown.result();
    });
    // Brings the menu buttons up first; the custom filter button is hidden until then.
    search->advancedFilter();
    search->buttonCustomFilters->click();
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0], Value::parse(R"([["city", "ilike", "ee"]])"));
    ASSERT_EQ(opened.size(), 1u);
    // This has to be compared before the second click, because dialCustomFilter refers to the
    // newer dialog afterwards.
    EXPECT_EQ(opened[0], search->dialCustomFilter.get()) << "the dialog of the opening is the search view's";
    search->buttonCustomFilters->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], search->dialCustomFilter.get()) << "every opening has a dialog of its own";
    // A row has one field box and four operator boxes, so five means a single row. Ten would mean
    // that the row of the first opening was still there.
    EXPECT_EQ(opened[1]->findChildren<QComboBox*>().size(), 5u) << "one new row, not the rows of the last opening";
}

TEST(SearchArch, TheFrameIsTheOuterLayoutAroundTheSearchBlockOfTheRoot) {
    // Qt widgets need an application object, so this precedes the first one built.
    app();
    EXPECT_EQ(SearchView().computeArch(), nullptr) << "an empty arch builds nothing";
    // The separator, the filters and the fields are spread over the root and a group on purpose,
    // to show in which order the walk meets them.
    SearchView view(R"(<search><field name="name"/><separator/><filter name="mine" string="Mine" domain="[]"/>
                       <group><filter name="other" string="Other" domain="[]"/><field name="code"/></group></search>)",
                    Value::parse(R"({"name": {"string": "Name"}, "code": {"string": "Code"}})"));
    QVBoxLayout* outer = view.computeArch();
    ASSERT_NE(outer, nullptr);
    QWidget host;
    // Installing the layout gives its widgets a parent. The host is declared after the view, so it
    // is destroyed first and takes those widgets with it.
    host.setLayout(outer);
    EXPECT_EQ(outer, view.outLay);
    ASSERT_EQ(view.outLay->count(), 1);
    EXPECT_EQ(view.outLay->itemAt(0)->widget(), view.widgetContents);
    EXPECT_EQ(view.widgetContents->layout(), view.mainLayOut);
    EXPECT_EQ(view.mainHLayRec, view.mainVLay) << "the search block is the main vertical layout";
    EXPECT_EQ(view.mainLayOut->itemAt(0)->layout(), view.mainHLayRec);
    ASSERT_NE(view.searchIconLabel, nullptr);
    EXPECT_EQ(view.searchIconLabel->parentWidget(), view.searchBoxContainer) << "the magnifier sits in the main box";
    EXPECT_FALSE(view.searchIconLabel->pixmap().isNull());
    EXPECT_EQ(view.toolmenu->parent(), view.widgetContents);
    ASSERT_EQ(view.fieldsTemplate.size(), 2u) << "the fields of groups are walked in place";
    EXPECT_EQ(view.fieldsTemplate[1].name, "code");
    QStringList entries;
    for (QAction* action : view.toolmenu->actions()) entries << (action->isSeparator() ? "-" : action->text());
    // The separator of the arch leads the menu because it stands before the first filter; neither
    // entering nor leaving the group adds another.
    EXPECT_EQ(entries, (QStringList{"-", "Mine", "Other"}));
}

// A field's label: the arch's string when it has one (empty included), else the definition's;
// an element of another tag is skipped with a warning, whatever it holds; both menu buttons
// wait for "+".
TEST(SearchArch, FieldLabelsComeFromTheArchThenTheDefinitionAndUnknownTagsAreSkipped) {
    app();
    // The capture is set up before the arch is built, as the warnings are written during the
    // build.
    LogCapture log;
    // Five fields are read and their labels are Code, Ref, empty, empty, Code: definition, arch,
    // empty arch string, no definition, and definition again. The field y within the unknown
    // element adds none.
    SearchView view(R"(<search><field name="x"/><field name="x" string="Ref"/><field name="x" string=""/>
                       <field name="unknown"/><field name="x"><filter name="inner" string="Inner" domain="[]"/></field>
                       <newthing><field name="y"/><filter name="hidden" string="Hidden" domain="[]"/></newthing></search>)",
                    Value::parse(R"({"x": {"string": "Code"}, "y": {"string": "Why"}})"));
    QWidget host;
    host.setLayout(view.computeArch());
    std::vector<std::string> labels, prefixes;
    for (const auto& field : view.fieldsTemplate) {
        labels.push_back(field.string);
        prefixes.push_back(field.interfaceString);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Code", "Ref", "", "", "Code"}));
    // The prefix stops after the opening quote, so the typed text and a closing quote complete an
    // entry.
    EXPECT_EQ(prefixes[0], "Search \"Code\" for: \"");
    EXPECT_EQ(prefixes[3], "Search \"\" for: \"") << "an unknown field without string";
    EXPECT_TRUE(view.fieldsTemplate[3].fieldDefinition.empty());
    EXPECT_EQ(log.matching("newthing").size(), 1u);
    EXPECT_EQ(log.matching("not supported and not evaluated").size(), 1u);
    EXPECT_TRUE(view.toolmenu->actions().isEmpty()) << "filters inside a field or an unknown element are not read";
    EXPECT_TRUE(view.filters.empty());
    EXPECT_TRUE(view.buttonFilters->isHidden());
    EXPECT_TRUE(view.buttonCustomFilters->isHidden());

    // Apply with every box empty still adds one entry, which changes no search.
    view.orCondition();
    view.removeMultyCondition(view.tmpLayouts[0], view.tmpLineEdits[0]);
    EXPECT_TRUE(view.orPressed) << "closing every Or row keeps Or mode";
    view.applyCondition();
    ASSERT_EQ(view.globalCondition.size(), 1u);
    EXPECT_EQ(view.globalCondition[0]->condition, Value::array());
    // The entry's empty condition adds no term, so the joined domain stays empty although the list
    // has one entry.
    EXPECT_EQ(view.launchFilterChanged(), Value::array());
    EXPECT_FALSE(view.orPressed);
}

TEST(SearchArch, DeeplyNestedGroupsAreRefusedWithAClearError) {
    app();
    std::string arch = "<search>";
    // At this depth a recursive walk without a limit could exhaust the stack, so the refusal has
    // to come before the walk goes that deep.
    for (int i = 0; i < 100000; ++i) arch += "<group>";
    arch += "<filter name='mine' string='Mine' domain='[]'/>";
    for (int i = 0; i < 100000; ++i) arch += "</group>";
    // Built outside the try block: the error is expected from computeArch, not from the
    // constructor.
    SearchView deep(arch + "</search>");
    try {
        deep.computeArch();
        ADD_FAILURE() << "built";
    } catch (const tabulo::views::parser::ArchParseError& e) {
        EXPECT_STREQ(e.what(), "the view definition nests elements deeper than 128 levels");
    }
    // The builders' own guard: a level past the limit is refused, and each level given back.
    int depth = 0;
    // The lambda calls itself by name, hence std::function. Every call keeps its guard alive while
    // it goes deeper, so descend(n) holds n guards at the same moment.
    std::function<void(int)> descend = [&](int levels) {
        const tabulo::views::parser::ArchDepthGuard level(depth, "the search view");
        if (levels > 1) descend(levels - 1);
    };
    // The limit itself is allowed and one more is refused, which fixes the boundary exactly.
    EXPECT_NO_THROW(descend(tabulo::views::parser::kMaxArchDepth));
    EXPECT_THROW(descend(tabulo::views::parser::kMaxArchDepth + 1), tabulo::views::parser::ArchParseError);
    // Both runs share this counter, and the second one ended by an exception. Were a level not
    // given back during unwinding, later builds would meet the limit too early.
    EXPECT_EQ(depth, 0);
}

TEST(SearchDomains, EvaluateConditionFlattensAsTheMenuKeepsIt) {
    // Operators move from the front to between the terms: an Or before p and q becomes p, Or, q.
    // The And implied by two neighbouring terms is written out, an operator with no terms leaves
    // nothing, and an item that is no list, such as 5, is dropped.
    const std::vector<std::pair<const char*, const char*>> table = {
        {R"([["p"]])", R"([["p"]])"},
        {R"(["|", ["p"], ["q"]])", R"([["p"], "|", ["q"]])"},
        {R"([["p"], ["q"]])", R"([["p"], "&", ["q"]])"},
        {R"(["&", ["p"], "|", ["q"], ["r"]])", R"([["p"], "&", ["q"], "|", ["r"]])"},
        {R"(["|", "|", ["p"], ["q"], ["r"]])", R"([["p"], "|", ["q"], "&", ["r"]])"},
        {R"(["&"])", R"([])"},
        {R"([["p"], 5])", R"([["p"]])"},
    };
    for (const auto& [in, out] : table)
        EXPECT_EQ(SearchView::evaluateCondition(Value::parse(in)), Value::parse(out)) << in;
    // The tag drops the word Search and the quotes, also a doubled closing quote. A text not
    // shaped like a completion entry, as in the next line, stays as it is.
    EXPECT_EQ(SearchView::tagLabel("Search \"Name\" for: \"abc\"\""), "Name: abc");
    EXPECT_EQ(SearchView::tagLabel("Companies"), "Companies");
}

// The completion entries of a search arch with two fields, the completer's matching and the
// emptying of a tag row, without a server: nothing here asks one.
TEST(SearchCompletion, EntriesAccumulateTheListShowsTheLatestAndTheCompleterMatchesAnyCase) {
    app();
    SearchView view(R"(<search><field name="name"/><field name="ref" string="Reference"/></search>)",
                    Value::parse(R"({"name": {"string": "Name"}, "ref": {"string": "Ref"}})"));
    QWidget host;
    host.setLayout(view.computeArch());
    EXPECT_TRUE(view.filterListModel->stringList().isEmpty()) << "nothing typed yet";

    const QStringList ab{"Search \"Name\" for: \"ab\"", "Search \"Reference\" for: \"ab\""};
    // Called directly in place of typing, so each call is exactly one build of the list.
    view.textChangedEvent("ab");
    EXPECT_EQ(view.filterListModel->stringList(), ab);
    ASSERT_EQ(view.tmpFields.size(), 2u);
    EXPECT_EQ(view.tmpFields[0].condition, Value::parse(R"(["name", "ilike", "ab"])"));
    EXPECT_EQ(view.tmpFields[1].condition, Value::parse(R"(["ref", "ilike", "ab"])"));
    view.textChangedEvent("");
    EXPECT_EQ(view.filterListModel->stringList(), ab) << "an emptied box keeps the list";
    view.textChangedEvent(ab[1]);  // the entry chosen from the list: its value's entries again
    EXPECT_EQ(view.filterListModel->stringList(), ab);
    view.textChangedEvent("ab");
    // Three builds of two entries each: ab, the chosen entry, and ab again. The emptied box added
    // none.
    EXPECT_EQ(view.tmpFields.size(), 6u) << "every build is kept, in build order";
    view.textChangedEvent("12");
    // A value that looks like a number is kept as a string, since the ilike operator compares
    // text.
    EXPECT_EQ(view.tmpFields.back().condition, Value::parse(R"(["ref", "ilike", "12"])")) << "digits stay text";
    // The entry is found by its full text although later builds came after it, which is why older
    // builds are kept.
    const auto chosen = view.getTmpField(ab[1].toStdString());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->value, "ab");

    view.textChangedEvent("ab");
    // QCompleter calls splitPath with the typed text before matching, and here that call also sets
    // the filter. REF in capitals finds the entry labelled Reference.
    view.completer->splitPath("REF");
    QAbstractItemModel* shown = view.completer->model();
    ASSERT_EQ(shown->rowCount(), 1);
    EXPECT_EQ(shown->index(0, 0).data().toString(), ab[1]);
    EXPECT_EQ(view.completer->source_model, view.filterListModel) << "the proxy's source stays the list";
    // An empty text removes the filter, so both entries of the latest build are back.
    view.completer->splitPath("");
    EXPECT_EQ(view.completer->model()->rowCount(), 2);

    // Or mode is set by hand; in it the boxes are read when Apply is used, so Return must not add
    // a tag of its own.
    view.orPressed = true;
    view.returnPressedLocal();
    EXPECT_TRUE(view.timers.empty()) << "Return in Or mode starts nothing";
}

// The condition list without a server: adding emits nothing, removing a filter unchecks its
// menu entry quietly, and the domain is every entry's condition in the order added, no "&"
// between them. Ctrl+Return opens an Or row with any further modifier; the keypad's Enter never.
TEST(SearchConditions, TheListJoinsItsEntriesInOrderAndCtrlReturnOpensAnOrRow) {
    app();
    SearchView view(R"(<search><field name="name"/></search>)", Value::parse(R"({"name": {"string": "Name"}})"));
    QWidget host;
    host.setLayout(view.computeArch());
    LogCapture log;
    // The returned entry is kept because removal takes the entry itself, not its label.
    auto first = view.addCondition(Value::parse(R"([["name", "ilike", "a"]])"), "Search \"Name\" for: \"a\"");
    // Built by hand so that a real menu action can be tied to it; addCondition takes just a domain
    // and a label.
    auto filter = std::make_shared<tabulo::views::parser::FilterObj>();
    filter->condition = Value::parse(R"([["active", "=", true]])");
    QAction action("Active");
    action.setCheckable(true);
    action.setChecked(true);
    // The counter starts after the action was checked, so it would record the unchecking alone.
    int toggles = 0;
    QObject::connect(&action, &QAction::toggled, [&toggles] { ++toggles; });
    filter->action = &action;
    view.globalCondition.push_back(filter);
    auto second = view.addCondition(Value::parse(R"(["|", ["name", "ilike", "b"], ["name", "ilike", "c"]])"), "b or c");
    EXPECT_EQ(view.tagsLay->count(), 0) << "adding draws no tag";
    EXPECT_TRUE(log.matching("OutCondition").empty()) << "adding emits nothing";
    // The second entry's Or stays directly before its own two terms. Moving it to the front would
    // change what the domain means.
    const Value joined = Value::parse(
        R"([["name", "ilike", "a"], ["active", "=", true], "|", ["name", "ilike", "b"], ["name", "ilike", "c"]])");
    EXPECT_EQ(view.launchFilterChanged(), joined);
    // The logged text is itself a repr that is quoted once more, hence the two nested calls.
    // Exactly one line shows that one launch logs once.
    EXPECT_EQ(log.matching("OutCondition " + common::pycompat::repr(Value(common::pycompat::repr(joined)))).size(), 1u);

    view.removeCondition(filter);
    view.removeCondition(filter);  // no longer listed: its entry is unchecked all the same
    EXPECT_FALSE(action.isChecked());
    EXPECT_EQ(toggles, 0) << "the menu's toggle handler does not run";
    // Removing the filter twice takes out one entry of the three, so the second call does not
    // touch a neighbour.
    EXPECT_EQ(view.globalCondition.size(), 2u);
    view.removeCondition(first);
    view.removeCondition(second);
    EXPECT_EQ(view.launchFilterChanged(), Value::array()) << "no condition: an empty domain";

    struct Key { int key; Qt::KeyboardModifiers modifiers; bool opens; };
    size_t rows = view.tmpLayouts.size();
    for (const Key& k : {Key{Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, true},
                         Key{Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, false},
                         Key{Qt::Key_Return, Qt::NoModifier, false}}) {
        // An Or row opened by the previous key leaves Or mode on, which would change how the next
        // Return is handled.
        view.orPressed = false;
        pressKey(view.linedit, k.key, k.modifiers);
        // Each key is compared with the count from before it, and the count is read again
        // afterwards, so the rows add up without disturbing later cases.
        EXPECT_EQ(view.tmpLayouts.size(), rows + (k.opens ? 1 : 0)) << k.key << " " << int(k.modifiers);
        rows = view.tmpLayouts.size();
    }
    // A plain Return outside Or mode starts a delayed addition; stopping the timers keeps it from
    // firing once the test is over.
    for (QTimer* timer : view.timers) timer->stop();
}

// A value typed in a search of the README's server is searched as Odoo's own client searches it:
// by the field's filter_domain, `self` and `raw_value` standing for the value, else by the field
// with its operator. The arches are the server's own (the product, bill and document searches of
// the search window, Search for Import's among them).
TEST(SearchCompletion, ATypedValueIsSearchedByTheFieldsFilterDomainOrOperator) {
    app();
    std::ifstream seedFile(std::string(LARKSPAN_SOURCE_DIR) + "/sim/odoo/seeds/plm_server.json");
    const Value seed = Value::parse(seedFile);
    // The arch comes from the simulator's seed, so an edit to the views there changes what these
    // cases test.
    auto serverSearch = [&](const std::string& model) { return seed["views"][model]["search"]["arch"].get<std::string>(); };
    struct Case {
        std::string arch;
        std::string entry;  // the completion entry chosen
        // A list with one element per added entry, not the joined domain, hence the extra
        // brackets. An entry whose condition is empty reads [[]], as in the Location case, while
        // [] means that no entry was added.
        const char* domain;
    };
    const std::vector<Case> table = {
        {serverSearch("product.product"), "Search \"Product\" for: \"SUB-2\"",
         R"([["|", "|", ["default_code", "ilike", "SUB-2"], ["name", "ilike", "SUB-2"], ["barcode", "ilike", "SUB-2"]]])"},
        {serverSearch("product.product"), "Search \"Product Category\" for: \"All\"",
         R"([[["categ_id", "child_of", "All"]]])"},
        {serverSearch("product.product"), "Search \"Tags\" for: \"x\"", R"([[["all_product_tag_ids", "ilike", "x"]]])"},
        {serverSearch("product.product"), "Search \"Location\" for: \"WH\"", R"([[]])"},
        {serverSearch("mrp.bom"), "Search \"Bill of Materials\" for: \"SUB-2\"",
         R"([["|", ["code", "ilike", "SUB-2"], ["product_tmpl_id", "ilike", "SUB-2"]]])"},
        {serverSearch("ir.attachment"), "Search \"Engineering Code\" for: \"PART-000\"",
         R"([[["engineering_code", "ilike", "PART-000"]]])"},
        {R"(<search><field name="engineering_code" string="Code" operator="="/></search>)",
         "Search \"Code\" for: \"PART-000\"", R"([[["engineering_code", "=", "PART-000"]]])"},
        // two terms the server would join by And become one expression
        {R"(<search><field name="x" string="X" filter_domain="[('a', '=', self), ('b', '!=', raw_value)]"/></search>)",
         "Search \"X\" for: \"v\"", R"([["&", ["a", "=", "v"], ["b", "!=", "v"]]])"},
        // a domain that cannot be evaluated is refused, with a warning: nothing is searched
        {R"(<search><field name="x" string="X" filter_domain="[('a', '=', nosuchname)]"/></search>)",
         "Search \"X\" for: \"v\"", "[]"},
    };
    // Definitions are given for the fields whose label the cases expect from here, when the arch
    // has no string of its own.
    const Value fields = Value::parse(R"({"categ_id": {"string": "Product Category"}, "location_id": {"string": "Location"},
                                          "engineering_code": {"string": "Engineering Code"}})");
    std::vector<std::string> warnings;
    // Replaces the popup's display by recording its short message, so that a refused domain does
    // not open a window.
    tabulo::utils_odoo_conn::setPopupPresenter([&](tabulo::utils_odoo_conn::AdvancedErrorPopUP& popup) {
        warnings.push_back(popup._messageShortError ? popup._messageShortError->text().toStdString() : "");
    });
    for (const Case& c : table) {
        SCOPED_TRACE(c.entry);
        warnings.clear();
        SearchView view(c.arch, fields);
        QWidget host;
        host.setLayout(view.computeArch());
        // Cuts the value out between the last colon, space and quote and the closing quote. For
        // the Tags entry the colon is at 17 and the length is 22, so one character from position
        // 20 is taken: x.
        const std::string typed = c.entry.substr(c.entry.rfind(": \"") + 3, c.entry.size() - c.entry.rfind(": \"") - 4);
        // The entry must be built before it can be chosen; the text set in the box afterwards is
        // looked up among the entries kept.
        view.textChangedEvent(QString::fromStdString(typed));
        view.linedit->setText(QString::fromStdString(c.entry));
        // Calls what the delay after Return would run, so the table needs no waiting.
        view.delayedAddFieldFilter();
        Value added = Value::array();
        for (const auto& entry : view.globalCondition) added.push_back(entry->condition);
        EXPECT_EQ(added, Value::parse(c.domain));
        // One warning is required exactly where nothing was added, and none elsewhere, so an empty
        // search domain is not mistaken for a refusal.
        EXPECT_EQ(warnings.size(), std::string(c.domain) == "[]" ? 1u : 0u);
    }

    // An Or of two boxes takes each entry's domain whole.
    SearchView view(serverSearch("product.product"), fields);
    QWidget host;
    host.setLayout(view.computeArch());
    // Two values are typed one after the other. The entries of both stay available, so each box
    // can name one from a different build.
    view.textChangedEvent("SUB-2");
    view.textChangedEvent("All");
    view.orCondition();
    view.tmpLineEdits[0]->setText("Search \"Product Category\" for: \"All\"");
    view.linedit->setText("Search \"Product\" for: \"SUB-2\"");
    view.applyCondition();
    ASSERT_EQ(view.globalCondition.size(), 1u);
    // The first entry brings two Or operators for its three terms, and one more in front joins the
    // category term: three operators for four terms. The main box comes first although it was
    // filled last.
    EXPECT_EQ(view.globalCondition[0]->condition,
              Value::parse(R"(["|", "|", "|", ["default_code", "ilike", "SUB-2"], ["name", "ilike", "SUB-2"],
                               ["barcode", "ilike", "SUB-2"], ["categ_id", "child_of", "All"]])"));
    // The presenter captures a local list by reference, so it is taken away before that list goes
    // out of scope.
    tabulo::utils_odoo_conn::setPopupPresenter({});
}

TEST(SearchCompletion, EmptyingALayoutDeletesTheWidgetsOfItsInnerLayoutsToo) {
    app();
    QWidget host;
    auto* outer = new QVBoxLayout(&host);
    // A QPointer turns null when its widget is destroyed, which makes the deletion observable
    // without touching freed memory.
    QPointer<QWidget> alone = new QLabel("alone");
    QPointer<QWidget> first = new QLabel("first");
    QPointer<QWidget> second = new QLabel("second");
    outer->addWidget(alone);
    auto* inner = new QHBoxLayout;
    outer->addLayout(inner);
    inner->addWidget(first);
    inner->addWidget(second);
    // A stretch is a layout item without a widget, so clearing must cope with it as well as with
    // widgets and inner layouts.
    outer->addStretch();
    SearchView::clearQLayoutChildren(outer);
    EXPECT_EQ(outer->count(), 0);
    // Widgets released with deleteLater go when their deferred delete event is handled. No event
    // loop runs here, so the events are delivered by hand before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alone.isNull());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    // A null layout must be accepted quietly; the test passes this line by coming back from it.
    SearchView::clearQLayoutChildren(nullptr);
}

// Each TEST_P above runs three times, once per server version, with the number reaching it through
// GetParam.
INSTANTIATE_TEST_SUITE_P(Versions, SearchTest, ::testing::Values(18, 19, 20));

}  // namespace
}  // namespace tabulo_test
