// The stand-alone widgets: empty-able date editor, page-sized notebook, status bar, painted
// bin, and the palette's files and application sheet.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "tabulo/theme/apply.h"
#include "tabulo/theme/theme.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/widgets/empty_date_edit.h"
#include "tabulo/widgets/page_tab_widget.h"
#include "tabulo/widgets/remove_button.h"
#include "tabulo/widgets/status_bar.h"
#include "test_support.h"

namespace tabulo_test {
namespace {

using tabulo::widgets::EmptyDateTimeEdit;

TEST(EmptyDateEditor, EmptyStateStepsAndDelete) {
    app();
    EmptyDateTimeEdit edit(nullptr, true);
    EXPECT_TRUE(edit.isEmpty());
    // Qt takes an empty special-value text as none set, so a blank display needs one space; text()
    // returns that space, and isEmpty() is what tells emptiness.
    EXPECT_EQ(edit.text(), " ");
    // Counting from the minimum would land in or near 1900. The date read afterwards is today's,
    // so the first step out of the empty state goes to the present instead.
    edit.stepBy(5);
    EXPECT_FALSE(edit.isEmpty());
    EXPECT_EQ(edit.date(), QDate::currentDate()) << "a step from empty starts from now";
    // The text is selected in the spin box's inner line edit, but the key goes to the editor
    // itself, so the editor's own key handling does the emptying. sendEvent returns after the
    // handler has run, which lets the next line read the result.
    edit.findChild<QLineEdit*>()->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    QApplication::sendEvent(&edit, &del);
    EXPECT_TRUE(edit.isEmpty());
    // The minimum, 1900-01-01 00:00 local time, is the empty value: drawn blank, read empty.
    EXPECT_EQ(edit.minimumDateTime(), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    edit.setDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 1)));
    EXPECT_FALSE(edit.isEmpty()) << "a minute later is a value";
    edit.setDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_EQ(edit.text(), " ");
    // Moves off the empty value before the connection is made, so the first setEmpty() is a real
    // change and this move is not counted.
    edit.setDateTime(QDateTime(QDate(1950, 1, 1), QTime(0, 0)));
    int changes = 0;
    // One sum checks both count and order. A signal that finds the editor already empty adds 1,
    // one sent too early adds 100: two good signals would give 2, a single early one 100.
    QObject::connect(&edit, &QDateTimeEdit::dateTimeChanged, [&] { changes += edit.isEmpty() ? 1 : 100; });
    edit.setEmpty();
    edit.setEmpty();
    EXPECT_EQ(changes, 1) << "emptied once, and isEmpty already true inside the slot";
}

TEST(PageTabWidget, HeightFollowsTheShownPage) {
    app();
    tabulo::widgets::PageTabWidget tabs;
    // The qualified call skips the override and gives the base class's hint. With no page there is
    // no height to exchange, so the two agree.
    EXPECT_EQ(tabs.sizeHint(), tabs.QTabWidget::sizeHint());
    auto* tall = new QLabel("tall");
    tall->setMinimumHeight(300);
    auto* shortPage = new QLabel("short");
    tabs.addTab(shortPage, "Short");
    tabs.addTab(tall, "Tall");
    tabs.setCurrentIndex(0);
    const QSize base = tabs.QTabWidget::sizeHint();
    // The base hint leaves room for the tallest page, so the expected height takes that page's
    // hint out and puts the shown page's in. With a base of 430 and page hints of 400 and 40 that
    // would be 70; the tab bar and frame stay counted.
    EXPECT_EQ(tabs.sizeHint().height(), base.height() - tall->sizeHint().height() + shortPage->sizeHint().height());
    EXPECT_EQ(tabs.sizeHint().width(), base.width());
    tabs.setCurrentIndex(1);
    // The shown page is now the tallest, so what is taken out equals what is put in.
    EXPECT_EQ(tabs.sizeHint().height(), tabs.QTabWidget::sizeHint().height());
    tabs.setCurrentIndex(0);
    tabs.setTabVisible(1, false);
    EXPECT_GE(tabs.sizeHint().height(), tabs.QTabWidget::sizeHint().height() - tall->sizeHint().height());
}

// The minimum hint follows the same rule; a hidden tab never counts as the tallest; a change of
// page makes the holding layout give the notebook the new page's height.
TEST(PageTabWidget, MinimumHintsHiddenTabsAndTheLayoutFollowThePageShown) {
    app();
    QWidget form;
    auto* column = new QVBoxLayout(&form);
    auto* tabs = new tabulo::widgets::PageTabWidget;
    column->addWidget(tabs);
    // The stretch takes the spare height. Without it the notebook would fill the 900-pixel form
    // whichever page is shown, and its height would say nothing about its hint.
    column->addStretch(1);
    auto* shortPage = new QLabel("short");
    shortPage->setMinimumHeight(40);
    auto* tall = new QLabel("tall");
    tall->setMinimumHeight(400);
    tabs->addTab(shortPage, "Short");
    EXPECT_EQ(tabs->sizeHint(), tabs->QTabWidget::sizeHint()) << "one page: the base hint";
    tabs->addTab(tall, "Tall");
    const QSize baseMinimum = tabs->QTabWidget::minimumSizeHint();
    // Here the pages' minimum hints are exchanged, not their size hints, and the width stays the
    // base's, so turning pages does not change the width asked for.
    EXPECT_EQ(tabs->minimumSizeHint(),
              QSize(baseMinimum.width(), baseMinimum.height() - tall->minimumSizeHint().height() +
                                             shortPage->minimumSizeHint().height()));
    form.resize(400, 900);
    form.show();
    // Layouts react to a changed hint through posted events. The loop has to run before each
    // height is read, or the old geometry would be measured.
    QApplication::processEvents();
    const int shortHeight = tabs->height();
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    // The pages' minimum heights, 400 and 40, differ by 360, so asking for more than 300 leaves a
    // margin for the style.
    EXPECT_GT(tabs->height(), shortHeight + 300) << "the tall page makes the notebook taller";
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(tabs->height(), shortHeight) << "and the short one shorter again";
    tabs->setTabVisible(1, false);
    EXPECT_EQ(tabs->sizeHint(), tabs->QTabWidget::sizeHint()) << "the hidden tall page does not count";
}

TEST(StatusBarWidget, SegmentsLabelsColoursAndClicks) {
    app();
    // Three kinds of entry: a bare key, whose label is made from it, a pair of key and label, and
    // an empty key, which is dropped. Four entries therefore leave three states.
    tabulo::widgets::StatusBar bar(nullptr, common::Value::array({"draft", "to_approve", {"done", "Done"}, ""}), "to_approve");
    ASSERT_EQ(bar.states().size(), 3u);
    EXPECT_EQ(bar.states()[1].second, "To Approve");
    bar.resize(250, 28);
    // Edges are rounded from the exact fractions: 250 / 3 gives 83.33 and 166.67, so 83 and 167.
    // Each segment starts where the one before ends and the last ends at the full width, so no
    // pixel is left over.
    EXPECT_EQ(bar._bounds(250), (std::vector<std::pair<int, int>>{{0, 83}, {83, 167}, {167, 250}}));
    tabulo::widgets::StatusBar four(nullptr, common::Value::array({"a", "b", "c", "d"}));
    // Exact halves go to the even number: 62.5 becomes 62 while 187.5 becomes 188. Rounding halves
    // up would give 63 for the first edge.
    EXPECT_EQ(four._bounds(250), (std::vector<std::pair<int, int>>{{0, 62}, {62, 125}, {125, 188}, {188, 250}}));
    // The current state is at index 1. A state before it takes the palette's muted colour, one
    // after it a fixed grey.
    EXPECT_EQ(bar._textColour(0, "draft"), QString::fromStdString(tabulo::theme::colour("muted")));
    EXPECT_EQ(bar._textColour(2, "done"), "#9ca3af");
    bar.setColours({{"to_approve", "danger"}});
    EXPECT_EQ(bar._accent(), "#d9534f");
    // Only names from the table of named colours are taken. A hex value is not one of them, so the
    // palette's accent is used.
    bar.setColours({{"to_approve", "#123456"}});
    EXPECT_EQ(bar._accent(), QString::fromStdString(tabulo::theme::colour("accent")));
    EXPECT_EQ(std::size(tabulo::widgets::status_bar::NAMED_COLOURS), 12u);
    bar.setColours({{"to_approve", "teal"}});
    EXPECT_EQ(bar._accent(), "#00a09d") << "teal whatever the palette's accent is";
    bar.setColours({{"to_approve", "Danger"}});
    EXPECT_EQ(bar._accent(), QString::fromStdString(tabulo::theme::colour("accent"))) << "names match exactly";
    bar.setColors({{"to_approve", "warning"}});
    EXPECT_EQ(bar._accent(), "#f0ad4e") << "either spelling sets the colours";
    // A position outside every segment, even left of the bar, answers the last state. 90 lies in
    // the second segment, 83 to 167.
    EXPECT_EQ(bar._at(-5), "done");
    EXPECT_EQ(bar._at(90), "to_approve");
    tabulo::widgets::StatusBar empty;
    EXPECT_EQ(empty.sizeHint(), QSize(240, 28));
    EXPECT_EQ(empty.minimumSizeHint(), QSize(60, 28));
}

// What the user meets: the tooltip of the state under the pointer, clicks only on a clickable
// bar, only with the left button and only on another state; and the edges of the current box.
TEST(StatusBarWidget, TooltipsClicksAndTheCurrentBoxsEdges) {
    app();
    namespace sb = tabulo::widgets::status_bar;
    // A letter that follows anything but a letter is raised and the others are lowered: "SENT"
    // loses its capitals, and the "n" after the digit 2 becomes "N".
    for (const auto& [key, label] : std::vector<std::pair<QString, QString>>{
             {"to_approve", "To Approve"}, {"SENT", "Sent"}, {"2nd_step", "2Nd Step"}})
        EXPECT_EQ(sb::titleLabel(key), label) << key.toStdString();

    // The number 3 becomes the key "3", which is the text a click on it emits below.
    tabulo::widgets::StatusBar bar(nullptr, common::Value::parse(R"([["draft", "Quotation"], "sent", 3])"), "sent");
    // Three states over 300 pixels give edges at 100 and 200, so x = 50, 150 and 250 fall on
    // "draft", "sent" and "3".
    bar.resize(300, sb::HEIGHT);
    bar.setToolTip("the owner's");
    std::vector<QString> clicked;
    QObject::connect(&bar, &tabulo::widgets::StatusBar::stateClicked, [&clicked](const QString& v) { clicked.push_back(v); });
    auto mouse = [&bar](QEvent::Type type, double x, Qt::MouseButton button) {
        QMouseEvent event(type, QPointF(x, 14), bar.mapToGlobal(QPointF(x, 14)), button,
                          type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(&bar, &event);
    };
    // Qt drops a move with no button held when the widget has no mouse tracking, so this also
    // checks that the bar has tracking on.
    mouse(QEvent::MouseMove, 50, Qt::NoButton);
    EXPECT_EQ(bar.toolTip(), "Quotation") << "the label replaces the owner's tooltip";
    mouse(QEvent::MouseButtonRelease, 250, Qt::LeftButton);
    EXPECT_TRUE(clicked.empty()) << "not clickable";
    bar.setClickable();
    // A null emitted means that no signal is expected. In the cases below, 150 is the current
    // state and -4 falls outside the segments, which answers the last one.
    struct Release { double x; Qt::MouseButton button; const char* emitted; };
    for (const Release& r : {Release{150, Qt::LeftButton, nullptr}, Release{250, Qt::RightButton, nullptr},
                             Release{250, Qt::LeftButton, "3"}, Release{-4, Qt::LeftButton, "3"},
                             Release{50, Qt::LeftButton, "draft"}}) {
        clicked.clear();
        mouse(QEvent::MouseButtonRelease, r.x, r.button);
        EXPECT_EQ(clicked, r.emitted ? std::vector<QString>{r.emitted} : std::vector<QString>{}) << r.x;
    }
    EXPECT_EQ(bar.current(), "sent") << "a click never moves the highlight";

    // The tip lies 9 to the right of the edge at half the height, and both ends keep 5 from top
    // and bottom: 28 - 5 = 23.
    EXPECT_EQ(bar._chevron(100, 28), (std::vector<QPointF>{{100, 5}, {109, 14}, {100, 23}}));
    // A middle state: chevrons on both sides, reaching ARROW into the next segment.
    const QRectF middle = bar._currentPath(1, 100, 200, 28).boundingRect();
    EXPECT_DOUBLE_EQ(middle.left(), 100);
    EXPECT_DOUBLE_EQ(middle.right(), 200 + sb::ARROW);
    // The outline runs half a pixel inside the bar at top and bottom: 28 - 0.5 = 27.5.
    EXPECT_DOUBLE_EQ(middle.top(), 0.5);
    EXPECT_DOUBLE_EQ(middle.bottom(), 27.5);
    // A single state is first and last: rounded on both sides, within its segment.
    tabulo::widgets::StatusBar one(nullptr, common::Value::array({"only"}), "only");
    const QPainterPath whole = one._currentPath(0, 0, 300, 28);
    EXPECT_DOUBLE_EQ(whole.boundingRect().right(), 300);
    EXPECT_FALSE(whole.contains(QPointF(0.6, 0.6))) << "the corner is rounded";
    EXPECT_EQ(whole.currentPosition(), QPointF(sb::RADIUS, 0.5)) << "it ends where it starts";
}

TEST(RemoveButton, PaintedBinAndFlatButton) {
    app();
    const QPixmap grey = tabulo::widgets::remove_button::binPixmap("#6b7280");
    EXPECT_EQ(grey.size(), QSize(32, 32));
    EXPECT_EQ(grey.deviceIndependentSize(), QSizeF(16, 16));
    // Pixels are read in device coordinates, twice the logical ones: column 16 is the middle of
    // the 16-wide bin, and row 8 is logical y = 4.
    const QImage image = grey.toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(image.pixel(16, 8)), 0) << "the lid at y = 4 logical pixels";
    EXPECT_EQ(qAlpha(image.pixel(16, 20)), 0) << "the body is not filled";
    // The button is made without a parent, so the test owns it and has to delete it.
    std::unique_ptr<QToolButton> button(tabulo::widgets::remove_button::removeButton());
    EXPECT_EQ(button->toolTip(), "Remove");
    EXPECT_TRUE(button->autoRaise());
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button->styleSheet(), "QToolButton { border: none; background: transparent; padding: 2px; }");
    std::unique_ptr<QToolButton> silent(tabulo::widgets::remove_button::removeButton(nullptr, QString()));
    EXPECT_TRUE(silent->toolTip().isEmpty());

    // Twice the size: every coordinate doubles, the pen does not.
    const QImage large = tabulo::widgets::remove_button::binPixmap("#6b7280", 32).toImage();
    EXPECT_EQ(large.size(), QSize(64, 64));
    EXPECT_GT(qAlpha(large.pixel(32, 16)), 0) << "the lid at y = 8 logical pixels";
    EXPECT_GT(qAlpha(large.pixel(32, 56)), 0) << "the body's bottom at y = 28";
    EXPECT_EQ(qAlpha(large.pixel(32, 40)), 0) << "inside the body, between the ribs";
    EXPECT_EQ(qAlpha(large.pixel(32, 19)), 0) << "a thin pen: nothing 1.5 logical pixels under the lid";

    // Grey at rest, red under the mouse, whatever the palette says.
    tabulo::theme::load(common::Value::parse(R"({"danger": "#00ff00", "muted": "#00ff00"})"));
    const QIcon icon = tabulo::widgets::remove_button::binIcon();
    auto lidColour = [&icon](QIcon::Mode mode) {
        // A 16-pixel icon at ratio 2.0 comes out as 32 by 32 device pixels, so the lid is again at
        // (16, 8).
        const QImage picture = icon.pixmap(QSize(16, 16), 2.0, mode, QIcon::Off).toImage();
        const QColor c = picture.pixelColor(16, 8);
        return QColor(c.red(), c.green(), c.blue()).name();
    };
    EXPECT_EQ(lidColour(QIcon::Normal), "#6b7280");
    EXPECT_EQ(lidColour(QIcon::Active), "#dc2626");
    // The palette is shared by the whole process, so the green must not reach the tests that
    // follow.
    tabulo::theme::reset();
}

TEST(Palette, FilesEnvironmentAndApply) {
    app();
    tabulo::theme::reset();
    QTemporaryDir dir;
    const std::string path = dir.filePath("theme.json").toStdString();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(path) << R"({"primary": "#005f73", "brand": "#abcdef", "empty_one": "", "accent": null})";
    LogCapture log;
    const common::Value palette = tabulo::theme::loadFile(path);
    EXPECT_EQ(palette["primary"], "#005f73");
    // A null leaves the default in place, and an empty text is not taken in either. An unknown
    // name with a value is kept, though it is logged.
    EXPECT_EQ(palette["accent"], "#00a09d");
    EXPECT_EQ(tabulo::theme::colour("brand"), "#abcdef");
    EXPECT_FALSE(palette.contains("empty_one"));
    EXPECT_EQ(log.matching("the theme names colours this library does not use: brand, empty_one").size(), 1u);
    const std::string missing = dir.filePath("missing.json").toStdString();
    tabulo::theme::loadFile(missing);
    EXPECT_EQ(log.matching("the theme '" + missing + "' could not be read: [Errno 2] No such file or directory").size(), 1u);
    // A folder is no missing file: the message says what it is.
    tabulo::theme::loadFile(dir.path().toStdString());
    // Number and text come from the platform, so the check holds whatever wording it uses.
    EXPECT_EQ(log.matching(std::string("could not be read: [Errno ") + std::to_string(EISDIR) + "] " + std::strerror(EISDIR)).size(), 1u);
    EXPECT_EQ(tabulo::theme::colour("primary"), "#005f73") << "an unreadable theme changes nothing";
    std::ofstream(dir.filePath("list.json").toStdString()) << "[1, 2]";
    tabulo::theme::loadFile(dir.filePath("list.json").toStdString());
    EXPECT_EQ(log.matching("is not a set of names and colours").size(), 1u);
    ::setenv(tabulo::theme::ENVIRONMENT, path.c_str(), 1);
    // Drops the colours loaded from the file above, so the primary read next can only come through
    // the environment variable.
    tabulo::theme::reset();
    EXPECT_EQ(tabulo::theme::loadFromEnvironment()["primary"], "#005f73");
    ::unsetenv(tabulo::theme::ENVIRONMENT);
    EXPECT_NE(tabulo::theme::stylesheet().find("QProgressBar::chunk { background-color: #005f73; }"), std::string::npos);
    // Without a target the application is styled once: the first call does it, the second finds
    // the flag set and answers false, and a true second argument styles again regardless.
    EXPECT_TRUE(tabulo::theme::apply());
    EXPECT_FALSE(tabulo::theme::apply());
    EXPECT_TRUE(tabulo::theme::apply(nullptr, true));

    // One widget, or a given application, is styled whatever the flag says; styling sets it.
    tabulo::theme::reset();
    QWidget alone;
    EXPECT_TRUE(tabulo::theme::apply(&alone));
    EXPECT_EQ(alone.styleSheet().toStdString(), tabulo::theme::stylesheet());
    EXPECT_FALSE(tabulo::theme::apply()) << "the flag is set by a widget's styling too";
    // Clears the sheet left by the earlier calls, so the comparison below shows that this call set
    // it.
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(tabulo::theme::apply(qApp));
    EXPECT_EQ(qApp->styleSheet().toStdString(), tabulo::theme::stylesheet());
    QObject plain;
    EXPECT_FALSE(tabulo::theme::apply(&plain, true)) << "no sheet to set";
    // Flag, palette and application sheet outlive the test, so they are put back for the next one.
    tabulo::theme::reset();
    qApp->setStyleSheet(QString());
}

TEST(Palette, LoadTakesAMappingAPathOrNoSourceAndTheDefaultsStay) {
    app();
    namespace theme = tabulo::theme;
    theme::reset();
    QTemporaryDir dir;
    const std::string path = dir.filePath("theme.json").toStdString();
    std::ofstream(path) << R"({"primary": "#005f73"})";
    LogCapture log;
    EXPECT_EQ(theme::load(common::Value(path))["primary"], "#005f73") << "a path names a palette file";
    EXPECT_EQ(theme::load(common::Value{{"accent", "#123456"}})["accent"], "#123456") << "a mapping is laid over";
    EXPECT_EQ(theme::color("primary"), "#005f73") << "the loads accumulate; color is colour";
    EXPECT_EQ(theme::color("nothing", "#000000"), "#000000");
    theme::reset();
    ::unsetenv(theme::ENVIRONMENT);
    EXPECT_EQ(theme::load(), theme::palette()) << "no source and no TABULO_THEME: nothing read";
    ::setenv(theme::ENVIRONMENT, path.c_str(), 1);
    EXPECT_EQ(theme::load()["primary"], "#005f73") << "no source: the file TABULO_THEME names";
    ::unsetenv(theme::ENVIRONMENT);
    // A list is refused with a message and nothing is laid over, so the primary is still the one
    // from the load before.
    EXPECT_EQ(theme::load(common::Value::array({"#ffffff"}))["primary"], "#005f73");
    EXPECT_EQ(log.matching("the theme ['#ffffff'] is not a set of names and colours").size(), 1u);
    theme::reset();
    // An assertion, not an expectation: the test has to stop here if the table is shorter, because
    // index 14 is read below.
    ASSERT_EQ(theme::DEFAULT.size(), 15u);
    for (const auto& [name, value] : theme::DEFAULT) EXPECT_EQ(theme::colour(name), value) << name;
    EXPECT_EQ(theme::DEFAULT[0].first, "primary");
    EXPECT_EQ(theme::DEFAULT[14].first, "selection");
}

TEST(RestrictedEvalCache, EachDistinctExpressionIsParsedOnce) {
    using tabulo::utils_odoo_conn::EvalScope;
    using tabulo::utils_odoo_conn::EvalValue;
    EvalScope scope{{"state", EvalValue::text("done")}};
    // The counter runs for the whole process, so only its growth counts. No growth is accepted
    // too, since the expression may have been parsed earlier in the same process.
    const size_t before = tabulo::utils_odoo_conn::restrictedEvalParseCount();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(tabulo::utils_odoo_conn::truth(tabulo::utils_odoo_conn::restrictedEval("state == 'done' and 1", scope)));
    EXPECT_LE(tabulo::utils_odoo_conn::restrictedEvalParseCount() - before, 1u);
}

}  // namespace
}  // namespace tabulo_test
