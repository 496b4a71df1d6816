// The window geometry, the table widgets, the running-CAD picker and the rectangle viewer,
// offscreen; each window also leaves a picture in build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <map>

#include "kestrova/ui/dialogs.h"
#include "kestrova/ui/focus_ring.h"
#include "kestrova/ui/rectangle_viewer.h"
#include "kestrova/ui/selection_colours.h"
#include "kestrova/ui/window_geometry.h"
#include "support.h"

namespace kestrova::ui {
namespace {

using kestrova::testing::app;
using kestrova::testing::CapturedLog;
using kestrova::testing::TempDir;

// The pictures are for people to look at; no test reads one back. The widget need not be shown
// first, since grab() renders it directly.
void screenshot(QWidget& widget, const QString& name) {
    const QString folder = QString(LARKSPAN_BINARY_DIR) + "/screenshots";
    // mkpath creates the missing parent folders as well and is content when the folder already
    // exists.
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + name + ".png");
}

// ---- window geometry -------------------------------------------------------------------------

TEST(WindowGeometry, FirstOpeningFitsTheScreenThenTheStoredGeometryComesBack) {
    // Widgets can be built only once a QApplication exists, so app() comes first in the tests that
    // use them.
    app();
    // The available geometry leaves out areas such as a task bar, so it can be smaller than the
    // screen. The expected sizes are derived from it and hold on a screen of any size.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    TempDir dir;
    // A file of its own keeps the user's settings out of the test. The folder is declared first
    // and so is destroyed last, after QSettings has written what it still holds.
    QSettings settings(QString::fromStdString((dir / "geometry.ini").string()), QSettings::IniFormat);
    QWidget first;
    // False means that nothing was stored under the key and the wished size was used instead. That
    // size is cut to nine tenths in each direction: on an area of 800 by 800, 5000 by 4000 becomes
    // 720 by 720.
    EXPECT_FALSE(restoreWindowGeometry(&first, settings, "search", QSize(5000, 4000)));
    EXPECT_EQ(first.size(), QSize(static_cast<int>(available.width() * 0.9), static_cast<int>(available.height() * 0.9)));
    QWidget small;
    EXPECT_FALSE(restoreWindowGeometry(&small, settings, "small", QSize(300, 200)));
    EXPECT_EQ(small.size(), QSize(300, 200));
    QWidget untouched;
    untouched.resize(321, 123);
    // Without a stored geometry and without a wished size, the widget keeps the size it had.
    EXPECT_FALSE(restoreWindowGeometry(&untouched, settings, "untouched"));
    EXPECT_EQ(untouched.size(), QSize(321, 123));

    first.setGeometry(40, 50, 640, 480);
    saveWindowGeometry(&first, settings, "search");
    small.setGeometry(10, 10, 200, 100);
    // Saved under another key than the one it was looked up with, which shows that the key alone
    // ties a geometry to a window, not the widget.
    saveWindowGeometry(&small, settings, "choosers");
    QWidget again;
    // True means that a stored geometry was applied; it goes before the wished size of 1000 by
    // 1000.
    EXPECT_TRUE(restoreWindowGeometry(&again, settings, "search", QSize(1000, 1000)));
    EXPECT_EQ(again.size(), QSize(640, 480));
    QWidget other;
    EXPECT_TRUE(restoreWindowGeometry(&other, settings, "choosers"));
    EXPECT_EQ(other.size(), QSize(200, 100));
}

TEST(WindowGeometry, AStoredTextIsWarnedAboutAndAnEmptyValueIsNothing) {
    app();
    TempDir dir;
    QSettings settings(QString::fromStdString((dir / "geometry.ini").string()), QSettings::IniFormat);
    // Stored as a text where a byte array belongs, the way a settings file edited by hand might
    // hold it. This must neither throw nor be applied.
    settings.setValue("text", "not a geometry");
    settings.setValue("empty", QByteArray());
    CapturedLog log("%(levelname)s|%(message)s");
    QWidget a, b;
    EXPECT_FALSE(restoreWindowGeometry(&a, settings, "text", QSize(300, 200)));
    // The unusable entry is treated like a missing one as far as the size goes: the wished size is
    // used.
    EXPECT_EQ(a.size(), QSize(300, 200));
    ASSERT_EQ(log.lines().size(), 1u);
    // Compared up to the opening bracket only, so the wording inside it may change.
    EXPECT_EQ(log.lines()[0].rfind("WARNING|Window geometry 'text': TypeError(", 0), 0u) << log.lines()[0];
    EXPECT_FALSE(restoreWindowGeometry(&b, settings, "empty", QSize(300, 200)));
    // Still the one line from the text value: the empty byte array counts as nothing stored and is
    // no reason for a warning.
    EXPECT_EQ(log.lines().size(), 1u);
}

// The product is cut, not rounded: a width of 1024 gives 921.6 and so 921, where rounding would
// give 922.
TEST(WindowGeometry, TheFitCutsTowardZero) {
    app();
    QWidget window;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize fitted = fitToScreen(&window, QSize(100000, 100000), 0.9);
    EXPECT_EQ(fitted.width(), static_cast<int>(available.width() * 0.9));
    // A size that already fits comes back unchanged; the fit makes a window smaller but does not
    // enlarge it.
    EXPECT_EQ(fitToScreen(&window, QSize(10, 10)), QSize(10, 10));
}

// A window no one placed is placed in the middle of the free area before it shows: a framed
// one with room above it for its title bar, a frameless one by the size its layout asks for.
TEST(WindowGeometry, AWindowNoOnePlacedIsPlacedInTheMiddleOfTheScreen) {
    app();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget framed;
    framed.resize(400, 300);
    placeInScreen(&framed);
    // The allowance is taken from the free height before halving, so the title bar and the window
    // are centred together. On an area 800 wide, the left edge lies (800 - 400) / 2 = 200 from the
    // area's left.
    EXPECT_EQ(framed.pos(), QPoint(area.left() + (area.width() - 400) / 2,
                                   area.top() + (area.height() - 300 - FRAME_ALLOWANCE) / 2));

    // This window is never resized, so the size to centre by has to come from its layout: the 200
    // by 100 of the inner widget plus the layout's margins. No title bar is allowed for, as it has
    // none.
    QWidget frameless(nullptr, Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&frameless);
    auto* inside = new QWidget(&frameless);
    inside->setMinimumSize(200, 100);
    layout->addWidget(inside);
    placeInScreen(&frameless);
    const QSize shown = frameless.sizeHint();
    EXPECT_EQ(frameless.pos(),
              QPoint(area.left() + (area.width() - shown.width()) / 2, area.top() + (area.height() - shown.height()) / 2));

    QWidget placed;
    // Moving is what marks a window as placed. The framed window above was only resized, and so it
    // was still put in the middle.
    placed.move(17, 23);
    placeInScreen(&placed);
    EXPECT_EQ(placed.pos(), QPoint(17, 23)) << "a window its program placed stays there";
}

// ---- table widgets ---------------------------------------------------------------------------

TEST(TableWidgets, RowsByColumnKeyAndPlainRowsInTheFirstColumn) {
    app();
    // Held by a shared pointer so that the model and the test look at the same list. The second
    // row is a plain text among objects, which the model has to accept.
    auto rows = std::make_shared<std::vector<common::Value>>(
        std::vector<common::Value>{{{"code", "P-100"}}, "plain text", {{"code", "P-200"}, {"name", "Bracket"}}});
    // Each column is a key into the row and the heading shown. The first row has no "name", so
    // that cell is an empty text and not an error.
    DictTableModel model({{"code", "Code"}, {"name", "Name"}}, rows);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Name");
    // Rows carry no headings, so the vertical header gets an invalid value.
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "P-100");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "");
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "plain text");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "");
    // The role after Qt::UserRole answers with the heading of the cell's column, whatever the row
    // holds.
    EXPECT_EQ(model.data(model.index(2, 0), Qt::UserRole + 1).toString(), "Code");
    EXPECT_FALSE(model.data(model.index(2, 0), Qt::ToolTipRole).isValid());
    // The caller's own list: a row added later shows when the view asks again.
    rows->push_back({{"code", "P-300"}});
    // The count is taken from the shared list at the time of the call, so a model must not keep a
    // copy of the size.
    EXPECT_EQ(model.rowCount(), 4);
    // A model built without rows is empty but usable, with its columns in place.
    DictTableModel empty(std::vector<std::pair<std::string, QString>>{{"code", "Code"}});
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(empty.columnCount(), 1);

    // The table and the list below show the same model. It is declared before them and so outlives
    // both views.
    QWidgetTable table(&model);
    EXPECT_EQ(table._list_view->model(), &model);
    table.resize(400, 200);
    screenshot(table, "kestrova_table_widget");
    QWidgetList list(&model);
    EXPECT_EQ(list.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    list.resize(300, 200);
    screenshot(list, "kestrova_list_widget");
}

// ---- running-CAD picker ----------------------------------------------------------------------

// A program of the fake table: installed or not, running or not, and what it answers.
struct FakeProgram {
    // The tests fill this struct by position, as in {true, true, 0, {...}}, so the order of the
    // fields must stay as it is. A running program is also given as installed in those tests, but
    // the two flags are read separately.
    bool installed = true;
    bool running = false;
    int attachFailures = 0;  // attempts that fail before one succeeds
    // A name that is missing here is a member the program does not have; a name with a null answer
    // is a member that exists but yields nothing. The picker's tests need both.
    std::map<std::string, AutomationObject::Answer> members;
    // Makes each get and call throw while hasMember still answers, like a program that is there
    // but too busy to reply.
    bool throws = false;
};

// Holds its own copy of the program, so changing the table later does not alter an object already
// handed out.
class FakeObject : public AutomationObject {
public:
    explicit FakeObject(const FakeProgram& p) : p_(p) {}
    bool hasMember(const std::string& name) override { return p_.members.count(name) > 0; }
    Answer get(const std::string& name) override {
        if (p_.throws) throw std::runtime_error("busy");
        // Throws for a name that was not given, so the code under test has to ask hasMember first.
        return p_.members.at(name);
    }
    // Properties and methods share one table, so a case need not say which kind a name is, and the
    // busy state applies to both.
    Answer call(const std::string& name) override { return get(name); }

private:
    FakeProgram p_;
};

// Programs are found by their program identifier. One that was never entered counts as neither
// installed nor running, so a test lists just the ones it needs.
class FakeLookup : public RunningObjectLookup {
public:
    std::map<std::string, FakeProgram> programs;
    std::vector<std::string> attempts;
    std::shared_ptr<AutomationObject> attach(const std::string& progId, AttachAttempt attempt) override {
        // Written down before any check, so that failed attempts are recorded as well. An entry
        // reads like "Inventor.Application#0", the number being that of the attempt kind.
        attempts.push_back(progId + "#" + std::to_string(static_cast<int>(attempt)));
        auto it = programs.find(progId);
        if (it == programs.end() || !it->second.running) throw std::runtime_error("Operation unavailable");
        // The count is compared first and lowered afterwards. With 1, the first call sees 1 and
        // throws, and the second sees 0 and attaches. The count belongs to the table entry, so it
        // runs on across calls with the same lookup.
        if (it->second.attachFailures-- > 0) throw std::runtime_error("no wrapper");
        return std::make_shared<FakeObject>(it->second);
    }
    // Answers without throwing, unlike attach, and does not depend on whether the program runs.
    bool isInstalled(const std::string& progId) override {
        auto it = programs.find(progId);
        return it != programs.end() && it->second.installed;
    }
};

// An answer that is present but carries neither a number nor an object to ask further, which is
// enough to count as an open document. null() leaves the defaults and means that there is none.
AutomationObject::Answer object() { return {false, std::nullopt, nullptr}; }
AutomationObject::Answer number(double n) { return {false, n, nullptr}; }
AutomationObject::Answer null() { return {}; }

// Each entry holds the program identifier first and the picture second. The order matters: the
// search steps and the picker's buttons are expected to follow it.
const IntegrationTable kTable{{"solidedge", {"SolidEdge.Application", "EDGE.gif"}},
                              {"solidworks", {"SldWorks.Application", "SLDWORKS.gif"}},
                              {"inventor", {"Inventor.Application", "INV.gif"}},
                              {"zwcad", {"ZWCAD.Application", "ZwCad.png"}}};

// Clicks the button of that name in the picker once it shows (or presses Escape for "").
void clickWhenShown(const QString& name, std::vector<QPoint>* cells = nullptr) {
    // The picker blocks in its own event loop, so this has to be called before the picker opens;
    // the timer then fires inside that loop. The name is copied because this function has returned
    // by then, while the vector behind cells must live until the picker closes.
    QTimer::singleShot(0, [name, cells] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failure here leaves only the lambda, not the test that set the timer.
        ASSERT_NE(dialog, nullptr);
        if (cells) {
            auto* grid = dialog->findChild<QGridLayout*>();
            for (auto* button : dialog->findChildren<QToolButton*>()) {
                int row, column, rs, cs;
                grid->getItemPosition(grid->indexOf(button), &row, &column, &rs, &cs);
                // The column goes first, as x, so the fourth button in rows of three is recorded
                // as {0, 1}.
                cells->push_back(QPoint(column, row));
            }
            screenshot(*dialog, "kestrova_cad_picker");
        }
        if (name.isEmpty()) {
            // Rejecting the dialog is what Escape does; the picker then answers with an empty
            // text.
            dialog->reject();
            return;
        }
        // The buttons carry the table's CAD name as their object name, which is how one is found
        // here.
        dialog->findChild<QToolButton*>(name)->click();
    });
}

TEST(CadPicker, OneCadRunningWithADocumentIsAnsweredWithoutAWindow) {
    app();
    auto lookup = std::make_shared<FakeLookup>();
    // The two CADs not entered here make attach throw, which has to be taken as "not running" and
    // must not end the search.
    lookup->programs["SldWorks.Application"] = {true, true, 0, {{"ActiveDoc", object()}}};
    // Running, but without an open document: both members exist and answer null. That leaves one
    // candidate, so there is nothing to ask.
    lookup->programs["Inventor.Application"] = {true, true, 0, {{"ActiveDocument", null()}, {"Documents", null()}}};
    std::vector<std::string> steps;
    progress::CallbackReporter reporter([&](const std::string& m, auto, auto) { steps.push_back(m); });
    CapturedLog log("%(levelname)s|%(message)s");
    // No click has been arranged, so a picker opened by mistake would wait here for a user.
    EXPECT_EQ(getSelectComApplication(kTable, "Larkspan", "Kestrova", "", &reporter, lookup), "solidworks");
    // The search goes on past solidworks, since only after the last CAD is it known that no second
    // one has a document open.
    EXPECT_EQ(steps, (std::vector<std::string>{"Looking for solidedge...", "Looking for solidworks...",
                                               "Looking for inventor...", "Looking for zwcad..."}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO|Auto-detected active running CAD application: solidworks"});
}

// While the picker waits, the busy window names no CAD the user did not choose: its step asks for
// the choice, after the CADs looked for.
TEST(CadPicker, WhileThePickerWaitsTheStepAsksForTheChoice) {
    app();
    auto lookup = std::make_shared<FakeLookup>();
    // Two CADs with an open document cannot be decided between, so the picker has to open.
    lookup->programs["SldWorks.Application"] = {true, true, 0, {{"ActiveDoc", object()}}};
    lookup->programs["Inventor.Application"] = {true, true, 0, {{"ActiveDocument", object()}}};
    std::vector<std::string> steps;
    progress::CallbackReporter reporter([&](const std::string& m, auto, auto) { steps.push_back(m); });
    std::string atPicker;
    // Set before the call, so that it fires in the picker's loop. It notes the last step first and
    // clicks afterwards, because the click ends the wait it wants to observe.
    QTimer::singleShot(0, [&] {
        atPicker = steps.empty() ? std::string() : steps.back();
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->findChild<QToolButton*>("solidworks")->click();
    });
    EXPECT_EQ(getSelectComApplication(kTable, "Larkspan", "Kestrova", "", &reporter, lookup), "solidworks");
    EXPECT_EQ(atPicker, "Choose the CAD application in its window...");
    // Four CADs and one question make five steps.
    EXPECT_EQ(steps.size(), kTable.size() + 1) << "each CAD looked for, then the question";
}

TEST(CadPicker, TheDocumentTestsInTheirOrder) {
    app();
    // The last field is the expected result: whether the members given count as an open document.
    // The program itself runs in all of the cases.
    struct Case {
        std::map<std::string, AutomationObject::Answer> members;
        bool throws;
        bool running;
    };
    // A collection of documents that exists but is empty; its Count of 0 has to be read through
    // the nested object.
    auto documents = std::make_shared<FakeObject>(FakeProgram{true, true, 0, {{"Count", number(0)}}});
    // In the first case ActiveDoc is null, yet a document count of 2 still makes the CAD a
    // candidate. The empty collection, the busy program and the program without any known member
    // do not.
    const std::vector<Case> cases{
        {{{"ActiveDoc", null()}, {"GetDocumentCount", number(2)}}, false, true},
        {{{"ActiveEditDocument", object()}}, false, true},
        {{{"Documents", {false, std::nullopt, documents}}}, false, false},
        {{{"GetActiveDocument", object()}}, false, true},
        {{{"ActiveDocument", object()}}, true, false},
        {{}, false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto lookup = std::make_shared<FakeLookup>();
        lookup->programs["Inventor.Application"] = {true, true, 1, cases[i].members, cases[i].throws};
        // Always has a document open, so solidworks is the answer whenever the case at hand does
        // not count.
        lookup->programs["SldWorks.Application"] = {true, true, 0, {{"ActiveDoc", object()}}};
        // When both run the picker offers the two, and the click answers; else solidworks alone runs.
        if (cases[i].running) clickWhenShown("inventor");
        // Inventor comes first in this table, so the first two recorded attempts are its own.
        const std::string found = getSelectComApplication(
            {{"inventor", {"Inventor.Application", "INV.gif"}}, {"solidworks", {"SldWorks.Application", "S.gif"}}},
            "Larkspan", "Kestrova", "", nullptr, lookup);
        EXPECT_EQ(found, cases[i].running ? "inventor" : "solidworks") << i;
        // The first attempt failed, the second attached.
        EXPECT_EQ(lookup->attempts[0], "Inventor.Application#0");
        EXPECT_EQ(lookup->attempts[1], "Inventor.Application#1");
    }
}

// When no CAD has a document open, the choice is among the installed ones; as soon as several have
// one, it is among those alone.
TEST(CadPicker, ThePickerOffersInstalledOrRunningCadsThreeARow) {
    app();
    auto lookup = std::make_shared<FakeLookup>();
    for (const auto& [name, value] : kTable) lookup->programs[value[0]] = {true, false};
    std::vector<QPoint> cells;
    clickWhenShown("inventor", &cells);
    EXPECT_EQ(getSelectComApplication(kTable, "Larkspan", "Kestrova", "", nullptr, lookup), "inventor");
    // Button number i lies in column i % 3 and row i / 3, counted from zero, so the fourth starts
    // the second row.
    EXPECT_EQ(cells, (std::vector<QPoint>{{0, 0}, {1, 0}, {2, 0}, {0, 1}}));

    // Two running with documents and a third installed: only the two, in table order.
    lookup->programs["SolidEdge.Application"] = {true, true, 0, {{"ActiveDocument", object()}}};
    // The other two remain installed but not running, so their absence below shows that the open
    // documents narrowed the choice.
    lookup->programs["Inventor.Application"] = {true, true, 0, {{"ActiveDocument", object()}}};
    // The helper appends, so the four cells of the first round have to go.
    cells.clear();
    clickWhenShown("", &cells);
    // Closing the picker without a choice gives an empty text, not an error and not the first CAD.
    EXPECT_EQ(getSelectComApplication(kTable, "Larkspan", "Kestrova", "", nullptr, lookup), "");
    EXPECT_EQ(cells, (std::vector<QPoint>{{0, 0}, {1, 0}}));
}

// The keyboard works the picker: it starts on the first CAD, the button it is on is marked,
// Tab moves on and Enter chooses.
TEST(CadPicker, TheKeyboardShowsWhereItIsAndEnterChooses) {
    app();
    auto lookup = std::make_shared<FakeLookup>();
    for (const auto& [name, value] : kTable) lookup->programs[value[0]] = {true, false};
    std::string choice;
    // Builds the dialog without running it, so the test can send keys and look at it between
    // steps. The choice is written through the pointer and the lookup is passed unowned, so both
    // must outlive the dialog.
    auto dialog = makeCadPicker(kTable, QString(), lookup.get(), &choice);
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    dialog->activateWindow();
    // Lets the showing and activation take effect before the focus is checked.
    QApplication::processEvents();
    const auto buttons = dialog->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(dialog->focusWidget(), buttons[0]);
    screenshot(*dialog, "kestrova_cad_picker_keyboard");
    // The button under the keyboard is drawn otherwise than the others.
    const QImage focused = buttons[0]->grab().toImage();
    const QImage other = buttons[1]->grab().toImage();
    // The same spot near the left edge is compared in both tiles, so the focus is the difference
    // looked for.
    EXPECT_NE(focused.pixelColor(3, focused.height() / 2), other.pixelColor(3, other.height() / 2));
    // More than a tint: the focused tile's frame stands dark against the unfocused tile's light.
    const auto lightness = [](const QImage& image, int x, int y) { return image.pixelColor(x, y).lightness(); };
    // Lightness runs from 0 to 255, so a gap of 150 cannot come from a slight change of shade. The
    // point at x = 1 lies on the frame.
    EXPECT_GE(std::abs(lightness(focused, 1, focused.height() / 2) - lightness(other, 1, other.height() / 2)), 150);
    EXPECT_EQ(focusRingTarget(dialog.get()), buttons[0]);
    buttons[1]->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the button, so it does not depend on the window system delivering keys.
    QApplication::sendEvent(buttons[1], &enter);
    EXPECT_EQ(choice, buttons[1]->objectName().toStdString());
    EXPECT_FALSE(dialog->isVisible()) << "Enter closes the picker with that CAD";
}

// Styled fields and buttons draw no focus mark of their own: the ring shows where Tab went, and
// only there, and follows the focus.
TEST(FocusRing, TheFocusedTabStopAloneIsRingedAndTheRingFollowsTab) {
    app();
    QWidget window;
    window.setStyleSheet("background-color: #ffffff;");
    auto* layout = new QVBoxLayout(&window);
    // The margins and the spacing leave room around the widgets for the ring, so that a neighbour
    // does not cover the points sampled later.
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(24);
    auto* field = new QLineEdit(&window);
    field->setStyleSheet("border: 1px solid #cccccc; background-color: #ffffff;");
    auto* button = new QPushButton("Next", &window);
    button->setStyleSheet("border: 2px solid black; background-color: #59be50;");
    auto* unfocusable = new QPushButton("Label-like", &window);
    // Takes no focus, so Tab must pass it by and the ring must not settle on it.
    unfocusable->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addWidget(unfocusable);
    installFocusRing(&window);
    installFocusRing(&window);  // once only
    window.show();
    // A widget holds the application's focus only while its window is the active one, so this
    // precedes setFocus.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QApplication::processEvents();
    const QColor ring(FOCUS_RING_COLOR);
    // The colour just outside a widget's left edge, half way down.
    const auto leftOf = [&](QWidget* widget) {
        const QImage picture = window.grab().toImage();
        // The x coordinate is negative because the point lies outside the widget, just beyond the
        // ring's margin; mapTo turns it into a position in the window's picture.
        const QPoint at = widget->mapTo(&window, QPoint(-FOCUS_RING_MARGIN - 2, widget->height() / 2));
        return picture.pixelColor(at);
    };
    EXPECT_EQ(focusRingTarget(&window), field);
    EXPECT_EQ(leftOf(field), ring);
    EXPECT_NE(leftOf(button), ring);
    screenshot(window, "kestrova_focus_ring");

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(field, &tab);
    QApplication::processEvents();
    // Makes sure that Tab itself worked; otherwise the checks on the ring would say nothing.
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(focusRingTarget(&window), button);
    EXPECT_EQ(leftOf(button), ring);
    EXPECT_NE(leftOf(field), ring);
    // The ring takes no click: the widget under its band still gets it.
    const QPoint onBand = button->mapTo(&window, QPoint(-FOCUS_RING_MARGIN - 2, button->height() / 2));
    // childAt skips widgets that are transparent to the mouse. No child at all is fine too: the
    // point then belongs to the window's own background.
    QWidget* under = window.childAt(onBand);
    EXPECT_TRUE(under == nullptr || under->objectName() != "kestrova_focus_ring");

    // Hidden, the widget takes its ring along.
    button->hide();
    QApplication::processEvents();
    EXPECT_NE(focusRingTarget(&window), button);
}

// A selected row shows the light blue of the save form, not the application style sheet's
// saturated colour; a view's own style is kept beside it.
TEST(SelectionColours, TheQuietSelectionOutweighsTheApplicationsStyleSheet) {
    app();
    // The style sheet belongs to the whole application and would colour the tests that follow, so
    // it is kept here and put back at the end.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet("QTreeView, QTableWidget, QListWidget { selection-background-color: #ff0000; selection-color: #ffffff; }");
    // Three kinds of own style: none, bare declarations without a selector, and a full rule. They
    // have to be joined with the selection's rule in different ways.
    for (const QString& own : {QString(), QString("background-color: #ffffff;"),
                              QString("QTableWidget { gridline-color: #e7eaee; }")}) {
        SCOPED_TRACE(own.toStdString());
        QTableWidget table(3, 2);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column) table.setItem(row, column, new QTableWidgetItem("cell"));
        table.setStyleSheet(own);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        // Called after the view's own style is set, because a later setStyleSheet would replace
        // what this adds.
        useQuietSelection(&table);
        useQuietSelection(&table);  // once is enough; again changes nothing
        table.resize(300, 200);
        table.show();
        table.selectRow(1);
        QApplication::processEvents();
        const QImage picture = table.grab().toImage();
        const QRect cell = table.visualItemRect(table.item(1, 1));
        // Four pixels from the right edge the cell shows its background and no text. The cell's
        // rectangle is in viewport coordinates, while the picture includes the headers, hence the
        // mapping.
        const QPoint at = table.viewport()->mapTo(&table, QPoint(cell.right() - 4, cell.center().y()));
        EXPECT_EQ(picture.pixelColor(at), QColor(SELECTION_BACKGROUND));
        // One occurrence after two calls shows that the rule is not added again.
        EXPECT_EQ(table.styleSheet().count("selection-background-color"), 1);
        if (!own.isEmpty()) {
            // Bare declarations cannot stand beside a rule, so they are wrapped:
            // "background-color: #ffffff;" becomes "* { background-color: #ffffff; }". A style
            // that already has braces is kept word for word.
            EXPECT_TRUE(table.styleSheet().contains(own.contains('{') ? own : "* { " + own + " }"));
        }
    }
    qApp->setStyleSheet(before);
}

TEST(CadPicker, NothingInstalledOrNoTableOpensNoWindow) {
    app();
    auto lookup = std::make_shared<FakeLookup>();
    std::vector<std::string> steps;
    progress::CallbackReporter reporter([&](const std::string& m, auto, auto) { steps.push_back(m); });
    // An empty table is answered with an empty text before any step is reported; unlike a table
    // whose CADs are all missing, it is no error.
    EXPECT_EQ(getSelectComApplication({}, "Larkspan", "Kestrova", "", &reporter, lookup), "");
    EXPECT_TRUE(steps.empty());
    // Nothing installed: the user is told so, never handed a CAD that is not there; the error
    // says it, and the log has no line of its own beside it. (Without any lookup it is the same.)
    try {
        CapturedLog log("%(levelname)s|%(message)s");
        // The inner block looks at the log while the capture is still alive, then throws the same
        // error on to the outer block, which checks its message.
        try {
            getSelectComApplication(kTable, "Larkspan", "Kestrova", "", nullptr, lookup);
        } catch (...) {
            for (const auto& line : log.lines()) EXPECT_EQ(line.find("installed"), std::string::npos) << line;
            throw;
        }
        ADD_FAILURE() << "a CAD was answered with none installed";
    } catch (const NoCadInstalledError& e) {
        EXPECT_NE(std::string(e.what()).find("No supported CAD application is installed"), std::string::npos);
        // The message also names CADs from the table, so the user learns which ones would do.
        EXPECT_NE(std::string(e.what()).find("solidedge"), std::string::npos);
    }
    setRunningObjectLookup(nullptr);
    // Called without a lookup of its own, after the shared one was cleared, so there is nothing to
    // ask. This too ends in the error and not in a crash.
    EXPECT_THROW(getSelectComApplication(kTable), NoCadInstalledError);
}

// ---- rectangle viewer ------------------------------------------------------------------------

TEST(RectangleViewer, PicturesAtFortyPixelsZoomAboutThePointerAndPanByTheDrag) {
    app();
    TempDir dir;
    const std::string picture = (dir / "wide.png").string();
    // Three times as wide as high, so a result of 40 by 40 shows that pictures are brought to that
    // square whatever their shape.
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(QString::fromStdString(picture));
    // A picture's anchor names the part of it that lies on the given point. For "ne" at (300, 200)
    // the left edge is 300 - 40 = 260 and the top stays at 200; for "center" at (100, 100) both
    // are 100 - 20 = 80.
    RectangleCanvas canvas({{100, 100, 300, 200, "red"}, {400, 300, 500, 350, "#00aa00"}},
                           {{300, 200, picture, "ne"}, {100, 100, picture, "center"}});
    ASSERT_EQ(canvas.pictureItems.size(), 2u);
    EXPECT_EQ(canvas.pictureItems[0]->pixmap().size(), QSize(40, 40));
    EXPECT_EQ(canvas.pictureItems[0]->pos(), QPointF(260, 200));  // its upper-right corner on the point
    EXPECT_EQ(canvas.pictureItems[1]->pos(), QPointF(80, 80));    // its middle on the point
    screenshot(canvas, "kestrova_rectangle_viewer");

    const QRectF before = canvas.rectangleItems[0]->rect();
    // A positive amount enlarges and a negative one shrinks. Two steps each way must cancel out.
    canvas.do_canvas_zoom(QPointF(0, 0), 240);
    canvas.do_canvas_zoom(QPointF(0, 0), 240);
    EXPECT_GT(canvas.rectangleItems[0]->rect().width(), before.width() * 1.5);
    // Zooming moves the pictures with the drawing but leaves their size alone.
    EXPECT_EQ(canvas.pictureItems[0]->pixmap().size(), QSize(40, 40));
    canvas.do_canvas_zoom(QPointF(0, 0), -240);
    canvas.do_canvas_zoom(QPointF(0, 0), -240);
    // Compared with a tolerance, since the zoom factors are multiplied in floating point.
    EXPECT_NEAR(canvas.rectangleItems[0]->rect().left(), before.left(), 1e-9);
    EXPECT_NEAR(canvas.rectangleItems[0]->rect().width(), before.width(), 1e-9);

    canvas.scanMark(QPointF(10, 10));
    // The drawing moves by the distance from the mark, 60 - 10 = 50 to the right, and the picture
    // goes with it from 260 to 310.
    canvas.scanDragTo(QPointF(60, 10));
    EXPECT_NEAR(canvas.rectangleItems[0]->rect().left(), before.left() + 50, 1e-9);
    EXPECT_EQ(canvas.pictureItems[0]->pos(), QPointF(310, 200));

    // A picture that cannot be loaded stops the construction, so a canvas with a gap in it never
    // comes about.
    EXPECT_THROW(RectangleCanvas({}, {{0, 0, (dir / "missing.png").string(), "n"}}), std::runtime_error);
}

// Pictures go through a Lanczos filter: a plain colour stays that colour, and a sharp edge
// between two greys rings a little on each side (an averaging filter never leaves the two
// greys), as an image library's antialiasing resize does.
TEST(RectangleViewer, PicturesAreScaledThroughALanczosFilter) {
    // Images alone need no application object, so this test does without app().
    QImage edge(300, 100, QImage::Format_RGB32);
    edge.fill(qRgb(64, 64, 64));
    for (int y = 0; y < 100; ++y)
        for (int x = 150; x < 300; ++x) edge.setPixel(x, y, qRgb(192, 192, 192));
    // One target column covers 300 / 40 = 7.5 source columns, so the edge at 150 falls exactly
    // between target columns 19 and 20.
    const QImage scaled = scaledLanczos(edge, 40, 40);
    ASSERT_EQ(scaled.size(), QSize(40, 40));
    int darkest = 255, lightest = 0;
    for (int x = 0; x < 40; ++x) {
        // Red stands for all three channels, as they are equal in a grey.
        darkest = std::min(darkest, qRed(scaled.pixel(x, 20)));
        lightest = std::max(lightest, qRed(scaled.pixel(x, 20)));
        EXPECT_EQ(qRed(scaled.pixel(x, 20)), qRed(scaled.pixel(x, 3))) << "every row alike";
    }
    // Only a filter with negative weights can go below the darker grey or above the lighter one.
    EXPECT_LT(darkest, 64);
    EXPECT_GT(lightest, 192);
    // The corners lie far from the edge, out of the filter's reach, and must keep their grey
    // exactly.
    EXPECT_EQ(qRed(scaled.pixel(0, 0)), 64);
    EXPECT_EQ(qRed(scaled.pixel(39, 39)), 192);

    // This format has an alpha channel, so the check covers that opacity is kept too.
    QImage plain(300, 100, QImage::Format_ARGB32);
    plain.fill(qRgba(10, 120, 250, 255));
    const QImage same = scaledLanczos(plain, 40, 40);
    // Steps of 13 reach 0, 13, 26 and 39, so the outermost rows and columns are included, where
    // the filter runs over the image's border.
    for (int y = 0; y < 40; y += 13)
        for (int x = 0; x < 40; x += 13) EXPECT_EQ(same.pixel(x, y), qRgba(10, 120, 250, 255));
    // A null image gives a null image back; there is nothing to scale and no size to divide by.
    EXPECT_TRUE(scaledLanczos(QImage(), 40, 40).isNull());
}

}  // namespace
}  // namespace kestrova::ui
