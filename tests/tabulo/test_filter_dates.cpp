// The date facilities of filter domains, at a fixed "now" (Friday 15 March 2024, 10:30:45.123456
// local, one hour ahead of UTC): a table of expressions with their values, the names,
// attributes and calls that are refused, and the search view's filters built on them.
#include <gtest/gtest.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextEdit>
#include <QWidget>

#include "tabulo/utils_odoo_conn/expr_dates.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/views/parser/search_view.h"
#include "common/pycompat.h"
#include "test_support.h"

namespace tabulo_test {
namespace {

using common::Value;
namespace uoc = tabulo::utils_odoo_conn;

// Each test gets a new fixture object, and so a new scope, but the clock is set through a free
// function and outlives the fixture until TearDown resets it. A test built on this class can
// therefore write its expected dates as literals.
class FilterDates : public ::testing::Test {
protected:
    void SetUp() override {
        uoc::setEvalClock([] {
            // The local time comes first and UTC second. The two differ only in the hour, 10
            // against 9, so a mix-up of the pair shows in the now() and utcnow() rows of the
            // table.
            return uoc::EvalNow{uoc::EvalCivil{2024, 3, 15, 10, 30, 45, 123456},
                                uoc::EvalCivil{2024, 3, 15, 9, 30, 45, 123456}};
        });
        // The date names live in the scope and not in the evaluator: without this call even
        // datetime.date.today() throws, as the end of the refusal test checks.
        uoc::addDateNames(scope);
    }
    // An empty function takes the fixed time away. A derived fixture that overrides TearDown has
    // to call this one, or its fixed time carries over into the tests that run after it.
    void TearDown() override { uoc::setEvalClock({}); }
    // Throws EvalError when the text is refused, so callers expect either a value or that
    // exception.
    uoc::EvalValue eval(const std::string& text) { return uoc::restrictedEval(text, scope); }
    uoc::EvalScope scope;
};

// Comparing printed forms checks the kind along with the value: a date, a datetime at midnight and
// a quoted string all print differently. The offsets apply in a set order: absolute parts, then
// years and months with the day cut to the month's end, then days, then the weekday. From Friday
// 15 March, days=-7 gives 8 March and weekday=0 moves forward to Monday 11 March, while a date
// that is a Monday already stays where it is.
TEST_F(FilterDates, ExpressionsGiveTheirValuesAtTheFixedToday) {
    // expression, the literal form of its value
    const std::vector<std::pair<std::string, std::string>> table = {
        {"datetime.date.today()", "datetime.date(2024, 3, 15)"},
        {"datetime.datetime.now()", "datetime.datetime(2024, 3, 15, 10, 30, 45, 123456)"},
        {"datetime.datetime.today().date()", "datetime.date(2024, 3, 15)"},
        {"datetime.datetime.utcnow()", "datetime.datetime(2024, 3, 15, 9, 30, 45, 123456)"},
        {"datetime.datetime.now().time()", "datetime.time(10, 30, 45, 123456)"},
        // the forms filter domains are written in
        {"(datetime.date.today() - relativedelta(days=7)).strftime('%Y-%m-%d')", "'2024-03-08'"},
        {"datetime.datetime.combine(datetime.date.today(), datetime.time(0,0,0))", "datetime.datetime(2024, 3, 15, 0, 0)"},
        {"(datetime.date.today() - datetime.timedelta(days=1)).strftime('%Y-%m-%d')", "'2024-03-14'"},
        {"datetime.date.today().strftime('%Y-%m-01')", "'2024-03-01'"},
        {"(datetime.date.today() + relativedelta(months=1, day=1)).strftime('%Y-%m-%d')", "'2024-04-01'"},
        {"(datetime.date.today() - relativedelta(months=1)).strftime('%Y-%m-01')", "'2024-02-01'"},
        {"datetime.datetime.now().replace(hour=0, minute=0, second=0, microsecond=0)",
         "datetime.datetime(2024, 3, 15, 0, 0)"},
        {"datetime.date.today().replace(day=1)", "datetime.date(2024, 3, 1)"},
        // calendar offsets: month ends, year ends, weekdays, absolute values, time parts
        {"datetime.date(2024, 1, 31) + relativedelta(months=1)", "datetime.date(2024, 2, 29)"},
        {"datetime.date(2023, 1, 31) + relativedelta(months=1)", "datetime.date(2023, 2, 28)"},
        {"relativedelta(years=1) + datetime.date(2024, 2, 29)", "datetime.date(2025, 2, 28)"},
        {"datetime.date(2024, 12, 15) + relativedelta(months=1)", "datetime.date(2025, 1, 15)"},
        {"datetime.date(2024, 1, 15) - relativedelta(months=1)", "datetime.date(2023, 12, 15)"},
        {"datetime.date(2024, 3, 15) + relativedelta(months=14)", "datetime.date(2025, 5, 15)"},
        {"datetime.date(2024, 3, 15) + relativedelta(weeks=2)", "datetime.date(2024, 3, 29)"},
        {"datetime.date(2024, 3, 15) + relativedelta(weekday=0)", "datetime.date(2024, 3, 18)"},
        {"datetime.date(2024, 3, 18) + relativedelta(weekday=0)", "datetime.date(2024, 3, 18)"},
        {"datetime.date(2024, 3, 15) + relativedelta(days=-7, weekday=0)", "datetime.date(2024, 3, 11)"},
        {"datetime.date(2024, 3, 15) + relativedelta(year=2020, month=2, day=31)", "datetime.date(2020, 2, 29)"},
        {"datetime.date(2024, 3, 15) + relativedelta(hours=5)", "datetime.datetime(2024, 3, 15, 5, 0)"},
        {"datetime.datetime(2024, 3, 15, 23, 30) + relativedelta(minutes=45)", "datetime.datetime(2024, 3, 16, 0, 15)"},
        {"datetime.datetime(2024, 3, 15, 23, 30) + relativedelta(hour=8, second=5)",
         "datetime.datetime(2024, 3, 15, 8, 30, 5)"},
        {"relativedelta(months=+1, day=1)", "relativedelta(months=+1, day=1)"},
        {"-relativedelta(days=7, day=1)", "relativedelta(days=-7, day=1)"},
        {"relativedelta(seconds=3661)", "relativedelta(hours=+1, minutes=+1, seconds=+1)"},
        {"relativedelta(months=-14)", "relativedelta(years=-1, months=-2)"},
        {"relativedelta(months=1) + relativedelta(days=2, day=5)", "relativedelta(months=+1, days=+2, day=5)"},
        {"relativedelta(months=1) - relativedelta(day=5, days=2)", "relativedelta(months=+1, days=-2, day=5)"},
        {"relativedelta(day=3) - relativedelta(day=5)", "relativedelta(day=3)"},
        {"relativedelta(days=1).days", "1"},
        {"relativedelta(days=1).day", "None"},
        // durations and differences
        {"datetime.datetime(2024, 3, 15, 10, 0) + datetime.timedelta(hours=-11)", "datetime.datetime(2024, 3, 14, 23, 0)"},
        {"datetime.date(2024, 3, 15) + datetime.timedelta(hours=47)", "datetime.date(2024, 3, 16)"},
        {"datetime.timedelta(days=1) + datetime.date(2024, 2, 28)", "datetime.date(2024, 2, 29)"},
        {"datetime.date(2024, 3, 15) - datetime.date(2024, 1, 1)", "datetime.timedelta(days=74)"},
        {"(datetime.date(2024, 3, 15) - datetime.date(2024, 1, 1)).days", "74"},
        {"datetime.datetime(2024, 3, 15) - datetime.datetime(2024, 3, 16, 12, 0)", "datetime.timedelta(days=-2, seconds=43200)"},
        {"datetime.timedelta(hours=36)", "datetime.timedelta(days=1, seconds=43200)"},
        {"datetime.timedelta(minutes=1.5)", "datetime.timedelta(seconds=90)"},
        {"datetime.timedelta(1, 2, 3)", "datetime.timedelta(days=1, seconds=2, microseconds=3)"},
        {"-datetime.timedelta(seconds=1)", "datetime.timedelta(days=-1, seconds=86399)"},
        {"datetime.timedelta(weeks=1) * 2", "datetime.timedelta(days=14)"},
        {"3 * datetime.timedelta(hours=1) - datetime.timedelta(minutes=30)", "datetime.timedelta(seconds=9000)"},
        {"datetime.timedelta(days=1, hours=1).total_seconds()", "90000.0"},
        {"str(datetime.timedelta(days=-1, seconds=3600))", "'-1 day, 1:00:00'"},
        {"str(datetime.timedelta())", "'0:00:00'"},
        // fields, printed forms, strftime
        {"datetime.date.today().year * 100 + datetime.date.today().month", "202403"},
        {"datetime.datetime.now().microsecond", "123456"},
        {"datetime.date(2024, 3, 15).weekday()", "4"},
        {"datetime.date(2024, 3, 15).isoweekday()", "5"},
        {"datetime.date(2024, 3, 15).isoformat()", "'2024-03-15'"},
        {"datetime.datetime(2024, 3, 15, 8, 5).isoformat()", "'2024-03-15T08:05:00'"},
        {"str(datetime.datetime(2024, 3, 15, 10, 0))", "'2024-03-15 10:00:00'"},
        {"str(datetime.date(2024, 3, 5))", "'2024-03-05'"},
        {"datetime.datetime(2024, 3, 5, 17, 8, 9).strftime('%d/%m/%y %H:%M:%S %j %a %A %b %B %p %I %f %%')",
         "'05/03/24 17:08:09 065 Tue Tuesday Mar March PM 05 000000 %'"},
        {"datetime.date(2024, 3, 15).strftime('%Y-%m-%d %H:%M:%S')", "'2024-03-15 00:00:00'"},
        {"datetime.date(2024, 12, 30).strftime('%G-W%V-%u')", "'2025-W01-1'"},
        {"datetime.date(2024, 1, 7).strftime('%U %W %w %e %C %F')", "'01 01 0  7 20 2024-01-07'"},
        {"datetime.date(2024, 3, 15).strftime('%Q %z%Z.')", "'%Q .'"},
        {"datetime.time(8, 30).strftime('%H:%M')", "'08:30'"},
        {"datetime.time(hour=8)", "datetime.time(8, 0)"},
        {"datetime.date(year=2024, day=2, month=1)", "datetime.date(2024, 1, 2)"},
        // comparisons and truth
        {"datetime.date(2024, 3, 15) > datetime.date(2024, 3, 14)", "True"},
        {"datetime.date.today() == datetime.date(2024, 3, 15)", "True"},
        {"datetime.date(2024, 3, 15) == datetime.datetime(2024, 3, 15, 0, 0)", "False"},
        {"datetime.date(2024, 3, 15) == '2024-03-15'", "False"},
        {"datetime.timedelta(0) == datetime.timedelta()", "True"},
        {"datetime.timedelta(hours=1) < datetime.timedelta(minutes=61)", "True"},
        {"datetime.date(2024, 3, 15) in [datetime.date(2024, 3, 15)]", "True"},
        {"bool(datetime.timedelta(0))", "False"},
        {"bool(relativedelta())", "False"},
        {"bool(relativedelta(day=1))", "True"},
        {"datetime.date", "<class 'datetime.date'>"},
        {"datetime", "<module 'datetime'>"},
    };
    // Two rules of normalising meet in the table. A timedelta keeps its seconds from 0 to 86399
    // and its sign in the days: 15 March 00:00 less 16 March 12:00 is minus 36 hours, held as -2
    // days and 43200 seconds. A relativedelta carries over within each part and keeps the sign
    // there: -14 months become -1 year and -2 months, and 3661 seconds become one hour, one minute
    // and one second.
    for (const auto& [text, expected] : table) {
        // The try stands inside the loop so that a row that throws counts as one failure and the
        // rows after it still run.
        try {
            // All rows share this one assertion, so the expression is streamed to tell which row
            // failed.
            EXPECT_EQ(uoc::repr(eval(text)), expected) << text;
        } catch (const uoc::EvalError& error) {
            ADD_FAILURE() << text << " failed: " << error.what();
        }
    }
}

// Shows the step from evaluated values to what is sent: tuples become arrays, a date becomes its
// ISO text, and a datetime gets a space between date and time.
TEST_F(FilterDates, DatesGoToTheErpInItsTextFormats) {
    const uoc::EvalValue domain =
        eval("[('date', '>=', datetime.date(2024, 3, 1)), ('create_date', '<', datetime.datetime(2024, 3, 15, 8, 5, 1, 7))]");
    // The datetime was written with 7 microseconds, and the text ends at the seconds: the fraction
    // is dropped, not rounded or refused.
    EXPECT_EQ(uoc::rpcValue(domain),
              Value::parse(R"([["date", ">=", "2024-03-01"], ["create_date", "<", "2024-03-15 08:05:01"]])"));
    // A duration has no text form to send. One such value deep inside a tuple leaves the whole
    // domain without a result, so a caller has to test for nullopt before using it.
    EXPECT_EQ(uoc::rpcValue(eval("[('x', '=', datetime.timedelta(1))]")), std::nullopt);
    EXPECT_EQ(uoc::rpcValue(eval("[('x', '=', relativedelta(days=1))]")), std::nullopt);
}

// Every kind of refusal ends in the same exception type, so a caller needs only one catch. Some
// cases sit right beside an accepted form: a date equals a datetime as False but cannot be ordered
// against it, a duration multiplies by 2 but not by 1.5, and strftime can be called but not read
// as a value, while year can be read but not called.
TEST_F(FilterDates, NamesAttributesAndCallsOutsideTheFacilitiesAreRefused) {
    // context_today is refused here because this scope holds only what addDateNames binds. A
    // search view does read that name, as the FilterDomains tests show.
    const std::vector<std::string> refused = {
        // names no filter domain may use
        "context_today()", "time.strftime('%Y-%m-01')", "dateutil", "MO",
        // members that are not offered, private ones
        "datetime.date.fromtimestamp(0)", "datetime.sys", "datetime.__dict__", "datetime.date.today().__class__",
        "datetime.date.today().strftime", "datetime.date.today().year()", "datetime.timedelta(1).hours",
        "datetime.date.today().date()", "datetime.time(1).year", "relativedelta(days=1).normalized()",
        // values out of range
        "datetime.date(2024, 2, 30)", "datetime.date(2024, 13, 1)", "datetime.date(10000, 1, 1)",
        "datetime.time(24, 0)", "datetime.date(9999, 12, 31) + datetime.timedelta(days=1)",
        "datetime.date(1, 1, 1) - relativedelta(days=1)", "datetime.timedelta(days=1000000000)",
        "relativedelta(day=32)", "relativedelta(weekday=7)",
        // arguments
        "relativedelta(days=1.5)", "relativedelta(1)", "relativedelta(fortnights=1)", "relativedelta(day=1, day=2)",
        "datetime.date(year=2024, month=3)", "datetime.date(2024, 3, 15, day=1)", "datetime.date(2024, month=3, 15)",
        "datetime.date(2024, 3, 15).replace(hour=1)", "datetime.date('2024', 3, 15)", "datetime.date.today(1)",
        "datetime.date.today().strftime(1)", "len(x=1)", "datetime()", "datetime.datetime()", "x = 1",
        "datetime.date(2024, 3, 15)(1)",
        // operations the kinds do not have
        "datetime.date.today() + 1", "datetime.date.today() + datetime.date.today()",
        "datetime.date.today() < datetime.datetime.now()", "relativedelta(days=1) + datetime.timedelta(days=1)",
        "datetime.timedelta(1) * 1.5", "datetime.timedelta(1) / 2", "-datetime.date.today()",
        "datetime.date.today() < 3",
    };
    // EXPECT_THROW also fails on another exception type, so a standard exception that escapes from
    // the evaluator does not pass for a refusal.
    for (const auto& text : refused) EXPECT_THROW(eval(text), uoc::EvalError) << text;
    // The facilities are bound only where a scope binds them.
    EXPECT_THROW(uoc::restrictedEval("datetime.date.today()", uoc::EvalScope()), uoc::EvalError);
    EXPECT_THROW(uoc::restrictedEval("relativedelta(days=1)", uoc::EvalScope()), uoc::EvalError);
}

// Adds to the fixed clock what a search view needs: the Qt application and a presenter that writes
// popups down, so that a test can read the reason a filter was refused for.
class FilterDomains : public FilterDates {
protected:
    void SetUp() override {
        // The clock has to be fixed before a test builds its search view, because the filters'
        // domains ask for today while the view is being built.
        FilterDates::SetUp();
        // Qt needs its application object before the first widget. The tests of FilterDates make
        // no widgets and do without it.
        app();
        // The lambda holds this fixture's address, so it may not stay installed once the fixture
        // is destroyed; TearDown takes it out.
        uoc::setPopupPresenter([this](uoc::AdvancedErrorPopUP& popup) {
            // A popup is stored as its short message, a bar, then its detailed text. Either half
            // is left empty when the popup has no such widget, so a missing widget does not crash
            // the test.
            popups.push_back(popup._messageShortError ? popup._messageShortError->text().toStdString() : std::string());
            popups.back() += "|" + (popup.lineEdit ? popup.lineEdit->toPlainText().toStdString() : std::string());
        });
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: first the presenter that points to this object,
        // then the base fixture's clock.
        uoc::setPopupPresenter({});
        FilterDates::TearDown();
    }
    // Finds a filter by the label shown to the user, not by its name attribute.
    std::shared_ptr<tabulo::views::parser::FilterObj> filter(tabulo::views::parser::SearchView& search,
                                                             const std::string& label) {
        auto found = search.checkFilter(label);
        // Throwing ends the test with the label in the message; a null pointer handed back would
        // crash at the caller's first dereference.
        if (!found) throw std::runtime_error("no filter " + label);
        return found;
    }
    // One entry for each popup, in the order they came up. Tests use the count to show that a step
    // raised no further popup.
    std::vector<std::string> popups;
};

// The conditions are computed while the view is built, before anything is checked. A domain that
// cannot be read does not stop the other filters from being built, and its reason is kept until
// the user picks that filter.
TEST_F(FilterDomains, DateFiltersSearchTheirDayAndAnUnreadableOneIsRefusedWhenChecked) {
    const std::string arch = R"(<search>
  <field name="name"/>
  <filter string="Last 7 days" name="week" domain="[('date', '&gt;=', (datetime.date.today() - relativedelta(days=7)).strftime('%Y-%m-%d'))]"/>
  <filter string="Today" name="today" domain="[('date', '&gt;=', datetime.datetime.combine(datetime.date.today(), datetime.time(0,0,0)))]"/>
  <filter string="Old style" name="old" domain="[('date', '=', context_today().strftime('%Y-%m-%d'))]"/>
  <filter string="Unknown" name="unknown" domain="[('date', '=', session_today().strftime('%Y-%m-%d'))]"/>
  <filter string="By date" name="group" context="{'group_by': 'date'}"/>
</search>)";
    // Only the field "name" is defined, though the domains search on "date", so these conditions
    // come out without a definition of the field they use.
    tabulo::views::parser::SearchView search(arch, Value{{"name", {{"type", "char"}, {"string", "Name"}}}});
    QWidget host;
    // setLayout hands the layout and its widgets to host, which has to live for as long as the
    // filters are used below.
    host.setLayout(search.computeArch());
    // Seven days before 15 March is 8 March; strftime made it a string already, so it passes into
    // the condition unchanged.
    EXPECT_EQ(filter(search, "Last 7 days")->condition, Value::parse(R"([["date", ">=", "2024-03-08"]])"));
    // combine gives a datetime and not a string, so the condition carries the time as well, at
    // midnight.
    EXPECT_EQ(filter(search, "Today")->condition, Value::parse(R"([["date", ">=", "2024-03-15 00:00:00"]])"));
    // the user's today, as the server's own filters name it
    EXPECT_EQ(filter(search, "Old style")->condition, Value::parse(R"([["date", "=", "2024-03-15"]])"));

    // Checked, a filter whose domain could not be read is refused with its reason; nothing is
    // searched without it and its entry stays unchecked.
    auto unknown = filter(search, "Unknown");
    // The refusal runs inside this call: when it returns, the popup is recorded and the action is
    // unchecked again.
    unknown->action->setChecked(true);
    // An assertion that stops the test, since the next lines read the first entry.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("The filter \"Unknown\" cannot be used"), std::string::npos) << popups[0];
    EXPECT_NE(popups[0].find("session_today"), std::string::npos) << popups[0];
    EXPECT_FALSE(unknown->action->isChecked());
    EXPECT_TRUE(search.globalCondition.empty());

    // A filter that only groups has no domain to read: it stands under the grouping heading,
    // offered as what this list does not do, and takes no part in the search.
    auto week = filter(search, "Last 7 days");
    week->action->setChecked(true);
    auto grouping = filter(search, "By date");
    ASSERT_NE(grouping->action, nullptr);
    EXPECT_FALSE(grouping->action->isEnabled());
    // QAction ignores trigger() while it is disabled, so the popup count below stays at the one
    // from the unknown filter.
    grouping->action->trigger();
    EXPECT_EQ(popups.size(), 1u);
    // Only checked filters take part: "Today" and "Old style" have conditions too, but nobody
    // checked them.
    EXPECT_EQ(search.launchFilterChanged(), Value::parse(R"([["date", ">=", "2024-03-08"]])"));
}

// A filter's domain is read in its own grammar: the search's names (uid, parent, the date
// facilities and the user's today), literals, displays, comparisons, the boolean operators, the
// four arithmetic operators and the minus sign, indexing, and the date facilities' members.
// Anything else fails, logged as "Unable to compute domain %r. EX: %r", and searches nothing.
TEST_F(FilterDomains, AFilterDomainIsReadInItsOwnGrammarOnly) {
    // Null marks a domain that must fail. It differs from an empty array, which is the condition
    // the filter is then left with.
    struct Case {
        std::string domain;
        Value condition;  // null: the domain fails
    };
    // The grammar is narrower than restrictedEval: str() works in the first table of this file and
    // fails here. Among the accepted rows, 2 * 3 - 1 gives 5, -1.5 / 3 gives -0.5, and "not False
    // and True" binds as (not False) and True. The name uid reads as false in this view, which was
    // given no user.
    const std::vector<Case> cases = {
        {"[('user_id', '=', uid)]", Value::parse(R"([["user_id", "=", false]])")},
        {"['|', ('a', '=', 2 * 3 - 1), ('b', '=', -1.5 / 3)]", Value::parse(R"(["|", ["a", "=", 5], ["b", "=", -0.5]])")},
        {"[('a', '=', [1, 2][1]), ('b', '=', not False and True), ('c', 'not in', (1, 2))]",
         Value::parse(R"([["a", "=", 2], ["b", "=", true], ["c", "not in", [1, 2]]])")},
        {"[('d', '=', {'k': 'v'}['k']), ('e', '!=', None)]", Value::parse(R"([["d", "=", "v"], ["e", "!=", null]])")},
        {"[('date', '=', context_today().strftime('%Y-%m-%d'))]", Value::parse(R"([["date", "=", "2024-03-15"]])")},
        {"[('date', '<', (datetime.date.today() + relativedelta(months=1)).strftime('%Y-%m-%d'))]",
         Value::parse(R"([["date", "<", "2024-04-15"]])")},
        {"[('name', '=', str(uid))]", Value()},
        {"[('n', '=', len('abc'))]", Value()},
        {"[('a', '=', 1 if uid else 2)]", Value()},
        {"[('a', '=', uid is False)]", Value()},
        {"[('a', '=', uid is not None)]", Value()},
        {"[('a', '=', 7 % 2)]", Value()},
        {"[('a', '=', '%s' % 'x')]", Value()},
        {"[('a', '=', 7 // 2)]", Value()},
        {"[('a', 'in', {1, 2})]", Value()},
        {"[('a', '=', +1)]", Value()},
        {"[('a', '=', [1, 2][0:1])]", Value()},
        {"[('a', '=', {'k': 1}.get('k'))]", Value()},
        {"[('a', '=', parent.id)]", Value()},
        {"[('a', '=', 'x'.upper())]", Value()},
    };
    std::string arch = "<search><field name=\"name\"/>";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The domains contain "<" and "&gt;"-style operators would break the attribute if left
        // raw, so they are escaped before being placed between double quotes.
        QString escaped = QString::fromStdString(cases[i].domain).toHtmlEscaped();
        // The label is built from the index, which lets the checking loop find the filter for each
        // case again.
        arch += "<filter string=\"F" + std::to_string(i) + "\" name=\"f" + std::to_string(i) + "\" domain=\"" +
                escaped.toStdString() + "\"/>";
    }
    arch += "</search>";
    // Has to exist before the view is built, since the failures are logged while the domains are
    // read.
    LogCapture logs;
    tabulo::views::parser::SearchView search(arch, Value{{"name", {{"type", "char"}, {"string", "Name"}}}});
    QWidget host;
    host.setLayout(search.computeArch());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto found = filter(search, "F" + std::to_string(i));
        // Only the start of the log line is compared. It names the domain, quoted as Python's repr
        // does, and the exception type, and leaves the wording of the reason open.
        const std::string logged = "Unable to compute domain " + common::pycompat::repr(Value(c.domain)) + ". EX: EvalError(";
        if (c.condition.is_null()) {
            EXPECT_EQ(found->condition, Value::array()) << c.domain;
            // Exactly one line for each failing domain: none would hide the failure, and two would
            // mean that the domain was evaluated twice.
            EXPECT_EQ(logs.matching(logged).size(), 1u) << c.domain;
        } else {
            EXPECT_EQ(found->condition, c.condition) << c.domain;
            // The streamed part is evaluated only when the assertion fails, and then the list has
            // an entry, so indexing it is in range.
            EXPECT_TRUE(logs.matching(logged).empty()) << c.domain << ": " << logs.matching(logged)[0];
        }
    }
}

}  // namespace
}  // namespace tabulo_test
