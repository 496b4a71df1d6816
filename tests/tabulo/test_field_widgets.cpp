// Field widgets on their own: value set, text shown, value read back and signals, per kind;
// date-times in the user's time zone; the arch's modifiers over the definition's.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "tabulo/objects/binary/binary.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/boolean/boolean.h"
#include "tabulo/objects/char/char.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/date/date.h"
#include "tabulo/objects/float/float.h"
#include "tabulo/objects/integer/integer.h"
#include "tabulo/objects/numbers.h"
#include "tabulo/objects/selection/selection.h"
#include "tabulo/objects/text/text.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/conversions.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/parser/arch.h"
#include "tabulo/views/template_view.h"
#include "tabulo/widgets/empty_date_edit.h"
#include "tabulo/widgets/status_bar.h"
#include "test_support.h"

namespace tabulo_test {
namespace {

using namespace tabulo::objects;  // NOLINT: the widget classes under test

// Shared by the tests as the field definitions an arch element's name is looked up in. Some
// entries differ on purpose of a check: weight has digits and price has none, locked is read-only
// by definition, and file's help is the text its box shows while no file is held.
const common::Value kDefinitions = common::Value::parse(R"({
  "name": {"type": "char", "string": "Name", "help": "The name"},
  "qty": {"type": "integer", "string": "Quantity"},
  "weight": {"type": "float", "string": "Weight", "digits": [16, 4]},
  "price": {"type": "float", "string": "Price"},
  "active": {"type": "boolean", "string": "Active"},
  "state": {"type": "selection", "string": "State", "selection": [["new", "New"], ["done", "Done"]]},
  "notes": {"type": "text", "string": "Notes"},
  "day": {"type": "date", "string": "Day"},
  "moment": {"type": "datetime", "string": "Moment"},
  "locked": {"type": "char", "string": "Locked", "readonly": true},
  "file": {"type": "binary", "string": "File", "help": "The drawing"}
})");

// A field widget of class W built from one arch element, and the count of its change signals.
template <class W>
struct Built {
    // Declared before the widget, so it is destroyed after it: the widget is constructed from a
    // reference to this element.
    std::unique_ptr<tabulo::views::parser::ArchElement> element;
    std::unique_ptr<W> widget;
    // Starts at zero and is raised by the slot that build() connects, so tests compare it either
    // as a total or as a difference from a count taken earlier.
    int signals = 0;
};
// Parses the arch, constructs W from it with kDefinitions and counts its value_changed_signal. The
// connection is made after construction, so whatever a constructor emits is not counted. The final
// false makes an ordinary field; the tests that need a chatter field construct the class directly
// and pass true.
template <class W>
Built<W> build(const std::string& arch, ViewConnector* connector = nullptr) {
    // Qt needs an application object before the first widget exists, so this comes ahead of the
    // construction below. Tests that construct widgets without build() call app() themselves.
    app();
    Built<W> b;
    b.element = tabulo::views::parser::parseArch(arch);
    b.widget = std::make_unique<W>(nullptr, *b.element, kDefinitions, connector, false);
    QObject::connect(b.widget.get(), &OdooFieldTemplate::value_changed_signal, [&b] { ++b.signals; });
    return b;
}

TEST(FieldWidgets, CharShowsTextAndReportsOnlyFinishedEdits) {
    auto b = build<Charachter>(R"(<field name="name"/>)");
    struct Case { common::Value in; QString shown; common::Value value; };
    // Text comes back as it went in, while false, true and null all end as an empty string, both
    // in the box and in value().
    for (const auto& c : {Case{"Bracket", "Bracket", "Bracket"}, Case{false, "", ""}, Case{true, "", ""},
                          Case{nullptr, "", ""}}) {
        b.widget->setValue(c.in);
        EXPECT_EQ(b.widget->lineEdit()->text(), c.shown) << c.in.dump();
        EXPECT_EQ(b.widget->value(), c.value) << c.in.dump();
    }
    // Four values were set from code and none was reported: for a char field, setValue() is not a
    // user's change.
    EXPECT_EQ(b.signals, 0);
    // QLineEdit::setText() does not raise editingFinished, so this stands for typing that is still
    // in progress. The text is in the box, yet value() keeps the last confirmed one until
    // commitPendingEdit() takes it over and reports it once.
    b.widget->lineEdit()->setText("typed");
    EXPECT_EQ(b.widget->value(), "") << "not confirmed yet";
    b.widget->commitPendingEdit();
    EXPECT_EQ(b.widget->value(), "typed");
    EXPECT_EQ(b.signals, 1);
    b.widget->commitPendingEdit();
    EXPECT_EQ(b.signals, 1) << "nothing pending";
}

// A char field is translatable by its definition alone: the arch's translate plays no part.
TEST(FieldWidgets, CharTranslatesByItsDefinitionAndKeepsItsLookAcrossModifiers) {
    app();
    namespace k = tabulo::utils_odoo_conn::constants;
    const common::Value defs = common::Value::parse(
        R"({"code": {"type": "char", "string": "Code", "translate": true}, "name": {"type": "char", "string": "Name"}})");
    struct Case { const char* arch; int row; };
    // The row holds the label, the editor and, if translatable, the translate button: 3 items for
    // code, whose definition says translate, and 2 for name, although its arch asks for it.
    for (const Case& c : {Case{R"(<field name="code"/>)", 3}, Case{R"(<field name="name" translate="1"/>)", 2}}) {
        auto element = tabulo::views::parser::parseArch(c.arch);
        Charachter field(nullptr, *element, defs, nullptr, false);
        // An ASSERT rather than an EXPECT, because the lines after it dereference what itemAt()
        // returns, and that is null for an index past the end.
        ASSERT_EQ(field.qtObject()->count(), c.row) << c.arch;
        EXPECT_EQ(field.qtObject()->itemAt(0)->widget(), field.labelQtObj);
        EXPECT_EQ(field.qtObject()->itemAt(1)->widget(), field.lineEdit());
        if (c.row == 3) {
            EXPECT_EQ(field.qtObject()->itemAt(2)->widget(), field.translateButton) << c.arch;
        }
    }

    auto b = build<Charachter>(R"(<field name="name" required="1"/>)");
    LogCapture log;
    b.widget->setValue(true);
    // The value true is accepted without an exception and shown as empty text, so this warning is
    // the sign that a caller passed the wrong type.
    EXPECT_EQ(log.matching("Boolean value True is passed to char field 'name', check better").size(), 1u);
    // The required look is saved as found instead of being spelled out, so the test depends on it
    // differing from the plain style and on it coming back, not on its exact colours.
    const QString marked = b.widget->lineEdit()->styleSheet();
    EXPECT_NE(marked, QString::fromStdString(k::CHAR_STYLE)) << "a required field is marked";
    b.widget->setReadonly(true);
    EXPECT_FALSE(b.widget->lineEdit()->isEnabled());
    // Read-only replaces the required mark: the sheet is the plain style followed by the read-only
    // one. Leaving read-only must therefore work out the required look again, which the check
    // after setReadonly(false) covers.
    EXPECT_EQ(b.widget->lineEdit()->styleSheet(), QString::fromStdString(k::CHAR_STYLE + k::READONLY_STYLE));
    b.widget->setReadonly(false);
    EXPECT_TRUE(b.widget->lineEdit()->isEnabled());
    EXPECT_EQ(b.widget->lineEdit()->styleSheet(), marked);
    auto optional = build<Charachter>(R"(<field name="name"/>)");
    optional.widget->setReadonly(true);
    optional.widget->setReadonly(false);
    EXPECT_EQ(optional.widget->lineEdit()->styleSheet(), QString::fromStdString(k::CHAR_STYLE));

    auto element = tabulo::views::parser::parseArch(R"(<field name="name"/>)");
    // The last argument, true, makes this a chatter field, for which setInvisible(true) has no
    // effect on the editor.
    Charachter chatter(nullptr, *element, kDefinitions, nullptr, true);
    chatter.setInvisible(true);
    // isHidden() tells whether the widget itself was hidden, whereas isVisible() would be false
    // for any widget whose window is not on screen, as here, and could not tell the two cases
    // apart.
    EXPECT_FALSE(chatter.lineEdit()->isHidden()) << "a chatter field ignores it";
    optional.widget->setInvisible(true);
    EXPECT_TRUE(optional.widget->lineEdit()->isHidden());
    EXPECT_TRUE(optional.widget->labelQtObj->isHidden());
}

TEST(FieldWidgets, BooleanReadsLiteralsAndReportsStateChanges) {
    auto b = build<Boolean>(R"(<field name="active"/>)");
    b.widget->setValue(true);
    EXPECT_TRUE(b.widget->checkBox()->isChecked());
    EXPECT_EQ(b.widget->value(), true);
    // Unlike the char field, a check box reports a value set from code, provided its state
    // changes: unchecked to checked here is the first signal.
    EXPECT_EQ(b.signals, 1);
    // Text is trimmed and read as a literal, so the blank, the tab and the capital letter do not
    // matter. Text that is no such literal, like "yes" further down, throws.
    b.widget->setValue(" \tFalse ");
    EXPECT_EQ(b.widget->value(), false);
    EXPECT_EQ(b.signals, 2);
    b.widget->setValue(1);
    EXPECT_EQ(b.widget->value(), 1);
    EXPECT_THROW(b.widget->setValue("yes"), std::invalid_argument);
    EXPECT_EQ(b.widget->value(), 1) << "a refused value changes nothing";
    // Three changes of state, true, false and 1, gave three signals; the refused "yes" added none,
    // so the exception comes before the box is touched.
    EXPECT_EQ(b.signals, 3);
}

TEST(FieldWidgets, NumbersConvertBoundAndKeepTheExactValue) {
    auto i = build<Integer>(R"(<field name="qty"/>)");
    // A fraction given as a number is cut, not rounded: 3.9 becomes 3. The same kind of fraction
    // given as text, "4.5", is refused below, and the 42 set before it stays.
    i.widget->setValue(3.9);
    EXPECT_EQ(i.widget->spinBox()->value(), 3);
    EXPECT_EQ(i.widget->value(), 3);
    i.widget->setValue("42");
    EXPECT_EQ(i.widget->value(), 42);
    EXPECT_THROW(i.widget->setValue("4.5"), std::invalid_argument);
    EXPECT_EQ(i.widget->value(), 42);
    // The ERP sends false for an empty field, and a number field reads that as 0.
    i.widget->setValue(false);
    EXPECT_EQ(i.widget->value(), 0);
    EXPECT_EQ(i.signals, 3) << "3, 42 and 0 each changed the shown number";

    auto w = build<Float>(R"(<field name="weight"/>)");
    // The number of decimals is the second entry of the definition's digits, 4 of [16, 4]; a
    // definition without digits gives 2, as for price.
    EXPECT_EQ(w.widget->spinBox()->decimals(), 4);
    auto p = build<Float>(R"(<field name="price"/>)");
    EXPECT_EQ(p.widget->spinBox()->decimals(), 2);
    p.widget->setValue(1.23456);
    // The box rounds for display while value() returns the number it was given: 1.23456 shows as
    // 1.23 and is still read back whole. Reading the value from the spin box instead would lose
    // digits on each save. The expected text goes through QLocale, since the box writes its
    // decimal sign by locale.
    EXPECT_EQ(p.widget->spinBox()->text(), QLocale().toString(1.23, 'f', 2));
    EXPECT_EQ(p.widget->value(), 1.23456);
    p.widget->setValue(2e15);
    // The spin box stops at its maximum of 1e15, but the field keeps the 2e15 it received, so a
    // number beyond the box's range is not altered by being shown.
    EXPECT_EQ(p.widget->spinBox()->value(), 1e15);
    EXPECT_EQ(p.widget->value(), 2e15);
}

#ifndef _WIN32
// The C locale set to one that writes a decimal comma, for one test, from a definition
// compiled into a private folder; given back as it was when the test ends.
class CommaDecimalLocale {
public:
    // Saves the present state first, then compiles the locale and switches to it. Each early
    // return leaves active_ false, and the destructor can still run, because what it restores was
    // stored before the first of them.
    CommaDecimalLocale() {
        const char* before = std::getenv("LOCPATH");
        // Copied into a string at once, since the pointer from getenv() may no longer be valid
        // after the setenv() below. hadLocpath_ keeps an unset variable apart from one set to an
        // empty text, so that the destructor can unset it again.
        if (before) locpath_ = before;
        hadLocpath_ = before != nullptr;
        // With a null locale, setlocale() only reports the current name. The result lies in
        // storage that a later setlocale() call may overwrite, hence the copy.
        previous_ = std::setlocale(LC_NUMERIC, nullptr);
        if (!dir_.isValid()) return;
        const std::string target = dir_.path().toStdString() + "/de_DE.UTF-8";
        const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
        // localedef can return a non-zero status for mere warnings and still write the locale, so
        // the attempt is given up only if the target does not exist either.
        if (std::system(command.c_str()) != 0 && !QFile::exists(QString::fromStdString(target))) return;
        // Must precede setlocale(): the C library looks in LOCPATH when it loads a locale by name,
        // and without it would not find the one compiled into the private folder.
        setenv("LOCPATH", dir_.path().toLocal8Bit().constData(), 1);
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // Runs before the members are destroyed, so the numeric locale and LOCPATH are already back
    // when dir_ removes the folder holding the compiled locale.
    ~CommaDecimalLocale() {
        std::setlocale(LC_NUMERIC, previous_.c_str());
        if (hadLocpath_) setenv("LOCPATH", locpath_.c_str(), 1);
        else unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    QTemporaryDir dir_;
    std::string previous_, locpath_;
    bool hadLocpath_ = false, active_ = false;
};

TEST(FieldWidgets, AFloatReadsItsTextTheSameUnderACommaDecimalLocale) {
    // The widget is built before the locale changes, and as the later local, comma restores the
    // locale before the widget is destroyed. Only the conversions in between run under the decimal
    // comma.
    auto p = build<Float>(R"(<field name="price"/>)");
    CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no de_DE locale can be made here (localedef or its definitions missing)";
    // Proves that the switch took effect: strtod() expects a comma now and stops reading at the
    // point, giving 2.0. Without this check the test could pass under an ordinary locale and show
    // nothing.
    ASSERT_EQ(std::strtod("2.5", nullptr), 2.0) << "the C library stops at the point under this locale";
    EXPECT_EQ(numberAsFloat(common::Value("2.5")), 2.5);
    // Blanks around the number, a sign and an exponent are accepted; the comma form in the next
    // check is refused even though the active C locale writes numbers that way.
    EXPECT_EQ(numberAsFloat(common::Value(" -1e3 ")), -1000.0);
    EXPECT_THROW(numberAsFloat(common::Value("2,5")), std::invalid_argument) << "the ERP's numbers use a point";
    p.widget->setValue("2.5");
    EXPECT_EQ(p.widget->value(), 2.5);
    EXPECT_DOUBLE_EQ(p.widget->spinBox()->value(), 2.5);
}
#endif

TEST(FieldWidgets, SelectionShowsLabelsKeepsKeysAndDropsUnknownValues) {
    auto b = build<Selection>(R"(<field name="state"/>)");
    ASSERT_NE(b.widget->combo(), nullptr);
    // Three entries for two choices: an empty one with the key "" comes ahead of those in the
    // definition, and it is where false and unknown values lead.
    EXPECT_EQ(b.widget->combo()->count(), 3);
    b.widget->setValue("done");
    EXPECT_EQ(b.widget->combo()->currentText(), "Done");
    EXPECT_EQ(b.widget->value(), "done");
    EXPECT_EQ(b.signals, 1);
    LogCapture log;
    b.widget->setValue("cancel");
    // The message lists the known keys, the empty one included, so the log alone shows what the
    // value was compared with.
    EXPECT_EQ(log.matching("['state'] Value 'cancel' not found in values: ('', 'new', 'done')").size(), 1u);
    EXPECT_EQ(b.widget->value(), "") << "an unknown key does not keep the previous record's value";
    EXPECT_EQ(b.widget->combo()->currentText(), "");
    b.widget->setValue(false);
    EXPECT_EQ(b.widget->value(), "");
    // Puts a real choice back first, so that the empty text after the null shows that the box was
    // cleared and not just left empty.
    b.widget->setValue("done");
    b.widget->setValue(nullptr);
    EXPECT_EQ(log.matching("['state'] Value None not found in values: ('', 'new', 'done')").size(), 1u)
        << "None is no key: only false stands for the empty entry";
    EXPECT_EQ(b.widget->combo()->currentText(), "");
    // The box is never narrower than its longest choice, so a squeezed row does not cut it.
    for (int i = 0; i < b.widget->combo()->count(); ++i)
        EXPECT_GT(b.widget->combo()->minimumWidth(),
                  b.widget->combo()->fontMetrics().horizontalAdvance(b.widget->combo()->itemText(i)));

    auto bar = build<Selection>(R"(<field name="state" widget="statusbar" statusbar_visible="new"/>)");
    ASSERT_NE(bar.widget->statusBarWidget(), nullptr);
    // statusbar_visible limits the bar to "new", so one of the two states shows. Setting "done",
    // which is not in that list, makes it 2, because the current state has to be seen.
    EXPECT_EQ(bar.widget->statusBarWidget()->states().size(), 1u);
    bar.widget->setValue("done");
    EXPECT_EQ(bar.widget->statusBarWidget()->states().size(), 2u) << "the current state joins the visible ones";
    EXPECT_EQ(bar.widget->statusBarWidget()->current(), "done");
    bar.widget->setValue(nullptr);
    // Here the two forms of the widget differ: the combo box turns a null into "", the status bar
    // returns the null itself.
    EXPECT_TRUE(bar.widget->value().is_null()) << "the bar keeps the value as it is given";
    EXPECT_EQ(bar.widget->statusBarWidget()->current(), "") << "and boxes no state";

    // Colours written with single quotes are no JSON: one warning, on the process log's own
    // line (not the library's dated line), and a bar without colours.
    log.clear();
    auto quoted = build<Selection>(R"(<field name="state" widget="statusbar" statusbar_colors="{'new': 'blue'}"/>)");
    const auto unreadable = log.matching("statusbar_colors of state is not readable: ");
    ASSERT_EQ(unreadable.size(), 1u);
    // rfind() with position 0 can match only at the very start, so this checks that the captured
    // line begins with the level and the message, with nothing in front.
    EXPECT_EQ(unreadable[0].rfind("WARNING|statusbar_colors of state is not readable: ", 0), 0u) << unreadable[0];
    EXPECT_EQ(quoted.widget->statusbar_colors, common::Value::object());
    EXPECT_NE(quoted.widget->statusBarWidget(), nullptr);

    // Two keys of one label: one entry, standing for the key met last; the reverse mapping
    // keeps the labels in the order they first came.
    app();
    const common::Value shared = common::Value::parse(
        R"({"kind": {"type": "selection", "selection": [["a", "Same"], ["b", "Other"], ["c", "Same"]]}})");
    auto element = tabulo::views::parser::parseArch(R"(<field name="kind"/>)");
    Selection kind(nullptr, *element, shared, nullptr);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // "Same" first comes with key a and takes its place in the order; when c arrives with the same
    // label, the key is replaced but the place stays. The forward mapping beside it keeps all four
    // keys.
    EXPECT_EQ(kind.selectionMappingReverse, (Pairs{{"", ""}, {"Same", "c"}, {"Other", "b"}}));
    EXPECT_EQ(kind.selectionMapping, (Pairs{{"", ""}, {"a", "Same"}, {"b", "Other"}, {"c", "Same"}}));
    ASSERT_EQ(kind.combo()->count(), 3);
    // The box has the entries "", "Same" and "Other", so index 1 is "Same". Its key is looked up
    // through the reverse mapping, which gives c; key a cannot be reached by choosing in the box.
    kind.combo()->setCurrentIndex(1);
    EXPECT_EQ(kind.value(), "c");
}

TEST(FieldWidgets, TextKeepsMarkupAsTextAndReportsEveryChange) {
    auto b = build<Text>(R"(<field name="notes"/>)");
    b.widget->setValue("a <b>bold</b> & <i>word</i>");
    // The plain editor must not interpret tags: the text is read back with its angle brackets and
    // ampersand. TextHtml below does interpret them, so its plain text has lost the tags.
    EXPECT_EQ(b.widget->editor()->toPlainText(), "a <b>bold</b> & <i>word</i>");
    EXPECT_EQ(b.widget->value(), "a <b>bold</b> & <i>word</i>");
    EXPECT_GE(b.signals, 1);
    auto html = build<TextHtml>(R"(<field name="notes"/>)");
    html.widget->setValue("a <b>bold</b>");
    EXPECT_EQ(html.widget->editor()->toPlainText(), "a bold");
}

// Every change of the editor's document reports, the value's own setting included; a value put
// in stays as put in until the user edits, then it is the editor's text.
TEST(FieldWidgets, TextReportsEachChangeOnceAndKeepsItsLookAcrossModifiers) {
    auto b = build<Text>(R"(<field name="notes" required="1" translate="1"/>)");
    LogCapture log;
    struct Case { common::Value in; common::Value value; int warnings; };
    // The first two cases are the same on purpose: setting false on an editor that is already
    // empty must still report once. The true case adds the wrong-type warning, and the last one
    // has a line break that must survive.
    for (const auto& c : {Case{false, "", 0}, Case{false, "", 0}, Case{true, "", 1}, Case{"two\nlines", "two\nlines", 0}}) {
        const int before = b.signals;
        // Emptied in each round, so that the number of warnings belongs to this case and not to
        // the earlier ones.
        log.clear();
        b.widget->setValue(c.in);
        EXPECT_EQ(b.signals - before, 1) << c.in.dump() << ": one report, also on an editor empty already";
        EXPECT_EQ(b.widget->value(), c.value) << c.in.dump();
        EXPECT_EQ(b.widget->valueInterface(), b.widget->value());
        EXPECT_EQ(log.matching("Boolean value True is passed to char field 'notes', check better").size(),
                  size_t(c.warnings)) << c.in.dump();
    }
    // The cursor is moved to the end first, so the inserted mark follows the text and gives
    // "two\nlines!". An edit through the editor makes value() follow the editor's text.
    b.widget->editor()->moveCursor(QTextCursor::End);
    b.widget->editor()->insertPlainText("!");
    EXPECT_EQ(b.widget->value(), "two\nlines!");
    const int before = b.signals;
    b.widget->eraseValue();
    EXPECT_EQ(b.signals - before, 1);
    EXPECT_EQ(b.widget->value(), "");

    const QString marked = b.widget->editor()->styleSheet();
    b.widget->setReadonly(true);
    EXPECT_FALSE(b.widget->editor()->isEnabled());
    // Read-only also takes the translate button away, and leaving read-only brings it back, so the
    // pair has to be handled together with the editor's enabled state.
    EXPECT_TRUE(b.widget->translateButton->isHidden());
    b.widget->setReadonly(false);
    EXPECT_TRUE(b.widget->editor()->isEnabled());
    EXPECT_FALSE(b.widget->translateButton->isHidden());
    EXPECT_EQ(b.widget->editor()->styleSheet(), marked) << "the required look comes back";

    app();
    auto element = tabulo::views::parser::parseArch(R"(<field name="notes"/>)");
    Text chatter(nullptr, *element, kDefinitions, nullptr, true);
    chatter.setInvisible(true);
    EXPECT_FALSE(chatter.editor()->isHidden()) << "a chatter field ignores it";
    EXPECT_FALSE(chatter.labelQtObj->isHidden());
    Text plain(nullptr, *element, kDefinitions, nullptr, false);
    plain.setInvisible(true);
    EXPECT_TRUE(plain.editor()->isHidden());
    EXPECT_TRUE(plain.labelQtObj->isHidden());
    plain.setReadonly(true);
    plain.setReadonly(false);
    EXPECT_EQ(plain.editor()->styleSheet(), "background-color:white;") << "an optional text ends white";
}

TEST(FieldWidgets, TextRowIsTheLabelTheEditorAndTheTranslateButton) {
    auto b = build<Text>(R"(<field name="notes" string="Remarks" translate="1" required="1"/>)");
    QHBoxLayout* row = b.widget->qtObject();
    ASSERT_EQ(row->count(), 3);
    EXPECT_EQ(row->itemAt(0)->widget(), b.widget->labelQtObj);
    EXPECT_EQ(b.widget->labelQtObj->text(), "Remarks");
    EXPECT_EQ(row->itemAt(1)->widget(), b.widget->editor());
    ASSERT_NE(b.widget->translateButton, nullptr);
    EXPECT_EQ(row->itemAt(2)->widget(), b.widget->translateButton) << "the translate button comes after the editor";
    EXPECT_EQ(b.widget->translateButton->text(), "EN");
    // With required="1" the sheet differs from the plain TEXT_STYLE; the row's order and the
    // button do not depend on that mark.
    EXPECT_NE(b.widget->editor()->styleSheet(), QString::fromStdString(tabulo::utils_odoo_conn::constants::TEXT_STYLE))
        << "a required text is marked";
    auto plain = build<Text>(R"(<field name="notes"/>)");
    EXPECT_EQ(plain.widget->qtObject()->count(), 2) << "no translate button for a field that is not translatable";
    EXPECT_EQ(plain.widget->labelQtObj->text(), "Notes") << "the definition's string without an arch one";
}

TEST(FieldWidgets, DateKeepsTheErpTextAndEditsFourDigitYears) {
    auto b = build<Date>(R"(<field name="day"/>)");
    // An empty date is false, the ERP's own form of an empty field, not an empty string or null.
    EXPECT_EQ(b.widget->value(), false);
    EXPECT_TRUE(b.widget->editor()->isEmpty());
    EXPECT_TRUE(b.widget->editor()->displayFormat().contains("yyyy"));
    b.widget->setValue("2026-10-17 08:00:00");
    // A time after the date is cut off, so "2026-10-17 08:00:00" is stored as "2026-10-17". That
    // is why giving the bare date next counts as no change.
    EXPECT_EQ(b.widget->value(), "2026-10-17");
    EXPECT_EQ(b.widget->editor()->date(), QDate(2026, 10, 17));
    EXPECT_EQ(b.signals, 1);
    b.widget->setValue("2026-10-17");
    EXPECT_EQ(b.signals, 1) << "the same date again emits nothing";
    // Text in another order than year, month, day throws DateParseError instead of being guessed
    // at, and the earlier date stays in place.
    EXPECT_THROW(b.widget->setValue("17/10/2026"), tabulo::utils_odoo_conn::DateParseError);
    EXPECT_EQ(b.widget->value(), "2026-10-17");
    // 1900-01-01 is the editor's minimum, which it uses to show blank. The field therefore keeps
    // the ERP's text apart from the editor: reading the editor back would turn this real date into
    // an empty one.
    b.widget->setValue("1900-01-01");
    EXPECT_EQ(b.widget->value(), "1900-01-01") << "the ERP's date is kept";
    EXPECT_TRUE(b.widget->editor()->isEmpty()) << "the editor's minimum shows blank";
    b.widget->eraseValue();
    EXPECT_EQ(b.widget->value(), false);
}

// A connector over an unconnected RPC connection whose user context names a time zone.
struct ZoneConnector {
    // Members are initialised in the order they are declared, so connection must stay above
    // connector, which is constructed from it. The zone is set here, before a test can build a
    // widget on the connector.
    explicit ZoneConnector(const common::Value& tz) : connector(connection) {
        connection.setContextValue("tz", tz);
    }
    tabulo::rpc::RpcConnection connection;
    RpcViewConnector connector;
};

TEST(FieldWidgets, DatetimeShowsTheUsersZoneAndWritesUtc) {
    struct Case {
        const char* zone;
        const char* utc;
        QDateTime shown;
    };
    // Rome is two hours ahead of UTC in summer and one in winter, so 10:00 shows as 12:00 in
    // October, and 23:30 on 31 December as 00:30 in the next year. Los Angeles is seven hours
    // behind, so 03:30 falls on the evening before.
    const Case cases[] = {
        {"Europe/Rome", "2026-10-17 10:00:00", QDateTime(QDate(2026, 10, 17), QTime(12, 0))},
        {"America/Los_Angeles", "2026-10-17 03:30:00", QDateTime(QDate(2026, 10, 16), QTime(20, 30))},
        {"Europe/Rome", "2026-12-31 23:30:00", QDateTime(QDate(2027, 1, 1), QTime(0, 30))},
        {"Europe/Rome", "2026-10-25 00:30:00", QDateTime(QDate(2026, 10, 25), QTime(2, 30))},  // first 02:30
        {"Europe/Rome", "2026-10-25 01:30:00", QDateTime(QDate(2026, 10, 25), QTime(2, 30))},  // second 02:30
    };
    for (const auto& c : cases) {
        ZoneConnector zone(c.zone);
        auto b = build<Datetime>(R"(<field name="moment"/>)", &zone.connector);
        b.widget->setValue(c.utc);
        EXPECT_EQ(b.widget->editor()->dateTime(), c.shown) << c.zone << " " << c.utc;
        // The last two cases show the same 02:30, since Rome's clocks go back at 01:00 UTC that
        // night. The editor cannot tell them apart, so value() returns the instant it was given
        // and does not convert the shown time back.
        EXPECT_EQ(b.widget->value(), c.utc) << "the ERP's own instant is kept";
    }
    ZoneConnector rome("Europe/Rome");
    auto b = build<Datetime>(R"(<field name="moment"/>)", &rome.connector);
    b.widget->editor()->setDateTime(QDateTime(QDate(2026, 10, 17), QTime(12, 30)));
    // An edit goes the other way: 12:30 in Rome's summer time, less two hours, is written as 10:30
    // UTC.
    EXPECT_EQ(b.widget->value(), "2026-10-17 10:30:00");
    // A wall-clock time in the spring gap is moved past it.
    b.widget->editor()->setDateTime(QDateTime(QDate(2026, 3, 29), QTime(2, 30)));
    // On this date Rome's clocks jump from 02:00 to 03:00, so 02:30 does not exist. It is taken as
    // 03:30 summer time, which is 01:30 UTC.
    EXPECT_EQ(b.widget->value(), "2026-03-29 01:30:00");
    // The repeated hour of autumn is read as its first occurrence.
    b.widget->editor()->setDateTime(QDateTime(QDate(2026, 10, 25), QTime(2, 30)));
    // Read with the summer offset of two hours, 02:30 gives 00:30 UTC. The second occurrence,
    // 01:30 UTC, can be held when the ERP sends it but is not what an edit of the clock time
    // produces.
    EXPECT_EQ(b.widget->value(), "2026-10-25 00:30:00");
}

// The read-only and required looks of both date editors, and a chatter field that ignores
// its invisibility.
template <class W>
void checkDateLooks(const std::string& name) {
    namespace k = tabulo::utils_odoo_conn::constants;
    auto required = build<W>("<field name=\"" + name + "\" required=\"1\"/>");
    const QString marked = required.widget->editor()->styleSheet();
    EXPECT_NE(marked, QString::fromStdString(k::DATE_STYLE)) << name << ": a required field is marked";
    required.widget->setReadonly(true);
    EXPECT_FALSE(required.widget->editor()->isEnabled()) << name;
    // The read-only look is built on the plain date style and not on the required one, so the mark
    // has to return when read-only ends.
    EXPECT_EQ(required.widget->editor()->styleSheet(), QString::fromStdString(k::DATE_STYLE + k::READONLY_STYLE)) << name;
    required.widget->setReadonly(false);
    EXPECT_EQ(required.widget->editor()->styleSheet(), marked) << name;
    auto optional = build<W>("<field name=\"" + name + "\"/>");
    optional.widget->setReadonly(true);
    optional.widget->setReadonly(false);
    EXPECT_EQ(optional.widget->editor()->styleSheet(), QString::fromStdString(k::DATE_STYLE)) << name;
    optional.widget->setInvisible(true);
    EXPECT_TRUE(optional.widget->editor()->isHidden()) << name;
    auto element = tabulo::views::parser::parseArch("<field name=\"" + name + "\"/>");
    // Constructed directly, as build() passes false for the chatter flag.
    W chatter(nullptr, *element, kDefinitions, nullptr, true);
    chatter.setInvisible(true);
    EXPECT_FALSE(chatter.editor()->isHidden()) << name << ": a chatter field ignores it";
    EXPECT_FALSE(chatter.isHidden() && chatter.labelQtObj->isHidden()) << name;
}

TEST(FieldWidgets, DateEditorsKeepTheirLookAcrossModifiersAndAUserWithoutZoneSeesUtc) {
    checkDateLooks<Date>("day");
    checkDateLooks<Datetime>("moment");

    // A user without a time zone has false in the context; the clock then shows UTC, so times are
    // equal on both sides of the conversion.
    ZoneConnector none(false);
    auto b = build<Datetime>(R"(<field name="moment"/>)", &none.connector);
    b.widget->setValue("2026-10-17 10:00:00.123456");
    // The fraction of a second is dropped from the stored value too, not just from what the editor
    // shows.
    EXPECT_EQ(b.widget->value(), "2026-10-17 10:00:00") << "whole seconds";
    EXPECT_EQ(b.widget->editor()->dateTime(), QDateTime(QDate(2026, 10, 17), QTime(10, 0)));
    EXPECT_EQ(b.signals, 1);
    b.widget->setValue("");
    EXPECT_EQ(b.widget->value(), false);
    EXPECT_TRUE(b.widget->editor()->isEmpty());
    const int before = b.signals;
    b.widget->eraseValue();
    // The field was emptied by setValue("") already. Unlike the text field, a date-time editor
    // stays silent if nothing changes.
    EXPECT_EQ(b.signals, before) << "emptying an empty editor reports nothing";
    b.widget->editor()->setDateTime(QDateTime(QDate(2026, 10, 17), QTime(12, 30)));
    EXPECT_EQ(b.widget->value(), "2026-10-17 12:30:00") << "written back unchanged";
}

// A wheel turned over a value input the user has not clicked into scrolls the form around it
// and leaves the value alone (the form's Ok would write a changed one as an edit); once the
// user is in the input, the wheel turns its value.
TEST(FieldWidgets, AWheelOverAnInputOutsideItScrollsTheFormAndKeepsTheValue) {
    app();
    QScrollArea area;  // first made, last gone: the fields leave it as their holders end
    auto qty = build<Integer>(R"(<field name="qty"/>)");
    auto price = build<Float>(R"(<field name="price"/>)");
    auto state = build<Selection>(R"(<field name="state"/>)");
    auto day = build<Date>(R"(<field name="day"/>)");
    auto moment = build<Datetime>(R"(<field name="moment"/>)");
    // signals points at the live counter in the Built object, so reading it after a turn gives the
    // new count. The start values leave room to move: "new", for one, lies between the empty entry
    // and "Done", so a turn that reaches the value must show.
    struct Case {
        const char* kind;
        OdooFieldTemplate* field;
        common::Value value;
        const int* signals;
    };
    const Case cases[] = {
        {"integer", qty.widget.get(), 5, &qty.signals},
        {"float", price.widget.get(), 1.5, &price.signals},
        {"selection", state.widget.get(), "new", &state.signals},
        {"date", day.widget.get(), "2026-10-17", &day.signals},
        {"datetime", moment.widget.get(), "2026-10-17 10:00:00", &moment.signals},
    };
    // A bare pointer, because area.setWidget() below takes ownership of the form. Adding the
    // fields to its layout makes them children of the form, while their Built holders, declared
    // after the area, still delete them first.
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    // Gaps of 400 pixels in a viewport at most 300 high guarantee a scroll range, without which
    // the test could not see the form move.
    column->addSpacing(400);
    for (const auto& c : cases) {
        c.field->setValue(c.value);
        column->addWidget(c.field);
        column->addSpacing(400);
    }
    area.setWidget(form);
    area.resize(400, 300);
    area.show();
    area.activateWindow();
    QApplication::processEvents();

    // Sends one notch of the wheel, turned down, to the middle of the input. sendEvent() handles
    // it before returning, and Qt passes a wheel event that the input ignores on to its parents,
    // which is how it reaches the scroll area.
    auto turn = [](QWidget* input) {
        const QPointF at(input->width() / 2.0, input->height() / 2.0);
        QWheelEvent wheel(at, input->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(input, &wheel);
    };
    for (const auto& c : cases) {
        QWidget* input = c.field->widgetQtObj;
        // Back to the middle before each field, so the bar has room to move down and an earlier
        // turn cannot leave it at its end.
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
        const int scrolledTo = area.verticalScrollBar()->value();
        // Taken after the setup, whose setValue() calls may have raised the counter, so only the
        // effect of the turn is compared.
        const int signalsBefore = *c.signals;
        ASSERT_FALSE(input->hasFocus()) << c.kind;
        turn(input);
        EXPECT_EQ(c.field->value(), c.value) << c.kind << ": the turn changed the value";
        EXPECT_EQ(*c.signals, signalsBefore) << c.kind;
        EXPECT_GT(area.verticalScrollBar()->value(), scrolledTo) << c.kind << ": the form did not scroll";
        // With Qt::WheelFocus, Qt gives a widget the focus on a wheel turn; the input would then
        // count as entered and its value would change.
        EXPECT_NE(input->focusPolicy(), Qt::WheelFocus) << c.kind << ": a turn would take the focus first";
    }
    for (const auto& c : cases) {
        QWidget* input = c.field->widgetQtObj;
        input->setFocus();
        // Focus is granted only in an active window, which some platforms do not give. The skip
        // comes after the first loop, so the checks on unfocused inputs have run by then.
        if (!input->hasFocus()) GTEST_SKIP() << "this platform gives no window the focus";
        turn(input);
        EXPECT_NE(c.field->value(), c.value) << c.kind << ": a turn in the focused input changes it";
    }
}

TEST(FieldWidgets, UnknownTimeZoneIsReported) {
    ZoneConnector nowhere("Mars/Olympus_Mons");
    // Set up before the widget is built, so the warning is caught whether it comes from
    // construction or from the first value.
    LogCapture log;
    auto b = build<Datetime>(R"(<field name="moment"/>)", &nowhere.connector);
    b.widget->setValue("2026-10-17 10:00:00");
    EXPECT_EQ(log.matching("The time zone 'Mars/Olympus_Mons' of the user is not known here").size(), 1u);
    EXPECT_TRUE(b.widget->editor()->toolTip().contains("Unknown time zone"));
    EXPECT_EQ(b.widget->editor()->dateTime().time(), QTime(10, 0)) << "shown in UTC";
    b.widget->setValue("2026-10-18 10:00:00");
    // The capture was not cleared in between, so a count of 1 after a second value means that this
    // value added no further warning.
    EXPECT_EQ(log.matching("The time zone 'Mars/Olympus_Mons'").size(), 1u) << "reported once";
}

TEST(FieldWidgets, BinaryEditAndClearCountAsChanges) {
    QTemporaryDir dir;
    const QString path = dir.filePath("drawing.pdf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 bytes");
    f.close();
    // The first of the three functions answers with the path of the file written above, so
    // editField() can run without a dialog or a user. The lambda holds its own copy of the path,
    // and the functions are reset once the file checks are done.
    tabulo::utils_odoo_conn::setFileDialogs({[path](const QString&, const QString&) { return path; }, {}, {}});
    auto b = build<Binary>(R"(<field name="file" filename="file_name"/>)");
    b.widget->setValue(false, "", "form");
    // With no file, the box shows the definition's help text in place of a file name.
    EXPECT_EQ(b.widget->lineEdit()->text(), "The drawing");
    EXPECT_EQ(b.widget->lineEdit()->cursorPosition(), 0) << "a name is read from its start";
    EXPECT_GT(b.widget->lineEdit()->minimumWidth(),
              b.widget->lineEdit()->fontMetrics().horizontalAdvance("The drawing"))
        << "the box is wide enough for the name, beside the four buttons";
    EXPECT_EQ(b.widget->value(), false);
    b.widget->editField();
    // The file's bytes are held as base64 text, the form in which setValue() takes them as well,
    // and the box shows the file's name without its folder.
    EXPECT_EQ(b.widget->value(), QByteArray("%PDF-1.4 bytes").toBase64().toStdString());
    EXPECT_EQ(b.widget->lineEdit()->text(), "drawing.pdf");
    EXPECT_EQ(b.signals, 1);
    b.widget->clearField();
    // A cleared field gives "", whereas one that never had a file gives false, so the two can be
    // told apart.
    EXPECT_EQ(b.widget->value(), "");
    EXPECT_EQ(b.signals, 2);
    // The object form carries content and name together. With an empty second argument the name
    // comes from the object; the next call passes "given.txt", and that one is shown instead.
    b.widget->setValue({{"content", "SGVsbG8="}, {"filename", "hello.txt"}, {"size", 5}}, "", "form");
    EXPECT_EQ(b.widget->value(), "SGVsbG8=");
    EXPECT_EQ(b.widget->lineEdit()->text(), "hello.txt");
    b.widget->setValue({{"content", "SGVsbG8="}, {"filename", "hello.txt"}}, "given.txt", "form");
    EXPECT_EQ(b.widget->lineEdit()->text(), "given.txt") << "the name the record holds wins over the object's";
    tabulo::utils_odoo_conn::setFileDialogs({});

    auto image = build<Binary>(R"(<field name="file" widget="image" img_width="150" img_height="x"/>)");
    EXPECT_EQ(image.widget->imageWidth, 150);
    // "x" is no number, so the height falls back to 100 while the valid width of 150 is kept.
    EXPECT_EQ(image.widget->imageHeight, 100);
    auto* picture = qobject_cast<QLabel*>(image.widget->widgetQtObj);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->text(), "") << "no picture is an empty picture, not words";
    EXPECT_EQ(picture->styleSheet(), "") << "nor a frame";
    EXPECT_EQ(picture->size(), QSize(150, 100)) << "in the picture's box";
    // Valid base64 whose bytes are no image, so it is the picture's decoding that fails. The label
    // must stay as it was for no picture: no words, no frame and the same size.
    image.widget->setValue(QByteArray("not a picture").toBase64().toStdString(), "", "form");
    EXPECT_EQ(picture->text(), "") << "nor is an unreadable one";
    EXPECT_EQ(picture->styleSheet(), "");
    EXPECT_EQ(picture->size(), QSize(150, 100));
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    // The picture is encoded in memory: the buffer writes the PNG into this array, which is then
    // passed as base64 like a value from the ERP.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    image.widget->setValue(png.toBase64().toStdString(), "", "form");
    EXPECT_EQ(picture->text(), "");
    EXPECT_FALSE(picture->pixmap().isNull());
}

TEST(FieldWidgets, ArchModifiersWinOverTheDefinition) {
    auto unlocked = build<Charachter>(R"(<field name="locked" readonly="0"/>)");
    // The definition says read-only, and the arch's "0" overrides it; the next field, without the
    // attribute, falls back to the definition.
    EXPECT_FALSE(unlocked.widget->readonly);
    auto locked = build<Charachter>(R"(<field name="locked"/>)");
    EXPECT_TRUE(locked.widget->readonly);
    auto expression = build<Charachter>(R"(<field name="name" invisible="state == 'done'" required=" True "/>)");
    // An attribute that is no literal is kept as an expression and does not set the flag, as
    // nothing has evaluated it yet. The literal " True " is trimmed and sets required directly.
    EXPECT_FALSE(expression.widget->invisible);
    EXPECT_EQ(expression.widget->invisibleExpression, "state == 'done'");
    EXPECT_TRUE(expression.widget->required);
    EXPECT_TRUE(expression.widget->isHidden()) << "field widgets start hidden";
}

TEST(ViewBase, EntersTheArchMappingRecordsEachLoadAndReadsItsDefinition) {
    app();
    auto definition = std::make_shared<tabulo::views::ViewOdooObj>();
    definition->odooModel = "product.product";
    definition->odooViewName = "product.form";
    definition->odooViewId = 42;
    definition->localViewType = "tree_list";
    definition->localViewFilter = true;
    definition->localSearchMode = "=";
    tabulo::views::TemplateView view(nullptr, definition);
    EXPECT_EQ(view.activeLanguage, "en_US");
    EXPECT_EQ(view.viewName(), "product.form");
    EXPECT_EQ(view.viewId(), 42);
    EXPECT_EQ(view.viewType(), "tree_list");
    EXPECT_TRUE(view.viewFilter());
    EXPECT_EQ(view.searchMode(), "=");

    auto name = build<Charachter>(R"(<field name="name"/>)");
    auto oddName = build<Charachter>(R"(<field name="x_field_code"/>)");
    auto qty = build<Integer>(R"(<field name="qty"/>)");
    auto element = tabulo::views::parser::parseArch(R"(<button name="button_confirm" string="Confirm"/>)");
    Button confirm(nullptr, *element);
    QWidget stray;
    // The prefix up to the first underscore decides where a widget goes and is then removed, once.
    // So field_x_field_code is entered as x_field_code although "field_" occurs in it again, and
    // button_button_confirm as button_confirm. The label_ key belongs to neither container.
    view.mappingInterface = {{"field_name", name.widget.get()},
                             {"field_x_field_code", oddName.widget.get()},
                             {"button_button_confirm", &confirm},
                             {"label_name", &stray}};
    EXPECT_TRUE(view.addToObject());
    ASSERT_EQ(view.interfaceFieldsDict().size(), 2u) << "a key of neither kind is passed over";
    EXPECT_EQ(view.fields.getFieldObj("x_field_code"), oddName.widget.get()) << "only the leading prefix goes";
    EXPECT_EQ(view.buttons.getFieldObj("button_confirm"), &confirm);
    EXPECT_EQ(confirm.buttonAttribs, common::Value::parse(R"({"name": "button_confirm", "string": "Confirm"})"));
    EXPECT_EQ(confirm.qtObject()->text(), "Confirm") << "a button's Qt object is its push button";
    EXPECT_EQ(confirm.qtObject()->maximumWidth(), 200);

    LogCapture log;
    EXPECT_TRUE(view.loadIds(7));
    // A single id is wrapped in a list, so activeIds is a list whichever way loadIds() is called.
    EXPECT_EQ(view.activeIds, common::Value::array({7}));
    EXPECT_EQ(view.objectsInit.entries(), view.fields.entries()) << "the widgets shared, the container copied";
    EXPECT_EQ(log.matching("sec, 'loadIds'").size(), 1u) << "every load is timed";
    // The mapping is replaced, but addToObject() adds to the fields already entered, so fields now
    // has three. objectsInit still has the two copied by the first load and catches up with the
    // next one.
    view.mappingInterface = {{"field_qty", qty.widget.get()}};
    view.addToObject();
    EXPECT_EQ(view.objectsInit.size(), 2u) << "a field entered after the load is not in its copy";
    EXPECT_TRUE(view.loadIds(common::Value::array({3, 4})));
    EXPECT_EQ(view.activeIds, common::Value::array({3, 4}));
    EXPECT_EQ(view.objectsInit.size(), 3u);

    EXPECT_EQ(view.getAllRequiredFieldsValues(), common::Value::object()) << "a view that keeps no required fields";
    name.widget->setValue("Bolt");
    qty.widget->setValue(3);
    view.requiredFields = {{"qty", qty.widget.get()}, {"name", name.widget.get()}};
    // The values come in the order of requiredFields, qty before name, and not sorted by key.
    // Comparing the dumped text checks that order, which comparing two objects might not.
    EXPECT_EQ(view.getAllRequiredFieldsValues().dump(), R"({"qty":3,"name":"Bolt"})");
}

}  // namespace
}  // namespace tabulo_test
