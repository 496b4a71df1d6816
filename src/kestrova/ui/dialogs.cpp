/*
 * Finds the CAD program a command is to work with, and supplies a dictionary-backed model and two
 * view widgets for tables. getSelectComApplication goes through its table with attach, asks
 * hasDocument about each program it reaches, and answers without a window when exactly one has a
 * document open. Otherwise makeCadPicker builds the window, whose buttons write the clicked name
 * into a string the caller owns. Search and window use the same RunningObjectLookup, either the
 * one passed in or the one installed for the process, which a mutex guards. The widgets at the end
 * stand apart from the picker and work with any item model.
 */
#include "kestrova/ui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <mutex>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/resources.h"
#include "kestrova/pyutils/error_repr.h"
#include "kestrova/ui/focus_ring.h"
#include "kestrova/ui/selection_colours.h"
#include "kestrova/ui/window_geometry.h"

namespace kestrova::ui {

namespace {

// Guards installedLookup and nothing else: calls on the lookup itself run outside the lock.
std::mutex lookupMutex;
std::shared_ptr<RunningObjectLookup> installedLookup;

// Flushed line by line, so that what was found so far is on the output even if the next attach
// blocks or ends the process.
void trace(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string repr(const std::string& text) { return common::pycompat::repr(text); }

// The separator goes before each name but the first, so an empty list gives "[]".
std::string reprList(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + repr(names[i]);
    return out + "]";
}


// Attaches by the three attempts in turn; null when all fail.
std::shared_ptr<AutomationObject> attach(RunningObjectLookup* lookup, const std::string& progId, const std::string& name) {
    // One way of attaching and the two lines that report its outcome. The number of %r in each
    // line must agree with the values gathered in the loop below: for the first two kinds that is
    // two on success and three on failure, for the late-bound one it is one and two.
    struct Attempt {
        AttachAttempt kind;
        const char* succeeded;  // filled with the ProgID and the name
        const char* failed;     // filled with the ProgID, the name and the error
    };
    const Attempt attempts[] = {
        {AttachAttempt::Automation, "[CAD-DETECT] GetActiveObject(%r) succeeded for %r.",
         "[CAD-DETECT] GetActiveObject(%r) failed for %r: %r"},
        {AttachAttempt::RunningObject, "[CAD-DETECT] raw GetActiveObject(%r) fallback succeeded for %r.",
         "[CAD-DETECT] raw GetActiveObject(%r) fallback also failed for %r: %r"},
        {AttachAttempt::LateBound, "[CAD-DETECT] dynamic Dispatch fallback succeeded for %r.",
         "[CAD-DETECT] dynamic Dispatch fallback also failed for %r: %r"},
    };
    // The order matters, since the first attempt that does not throw ends the search and the later
    // ones are never made.
    for (const auto& attempt : attempts) {
        // The last attempt's lines name no ProgID.
        std::vector<std::string> values;
        if (attempt.kind != AttachAttempt::LateBound) values.push_back(repr(progId));
        values.push_back(repr(name));
        try {
            // A missing lookup takes the same path as a failed attach: each attempt is traced with
            // its error and the result is null, so the caller needs no case of its own.
            if (!lookup) throw std::runtime_error("no automation library");
            auto object = lookup->attach(progId, attempt.kind);
            trace(common::pycompat::percentFill(attempt.succeeded, values));
            return object;
        } catch (...) {
            values.push_back(pyutils::currentErrorRepr());
            trace(common::pycompat::percentFill(attempt.failed, values));
        }
    }
    return nullptr;
}

// Whether the application has a document open, and the member that told it.
std::pair<bool, std::string> hasDocument(AutomationObject& app) {
    // CAD programs name their active document differently, so each spelling is tried. Every read
    // is preceded by hasMember, and a member that exists but is null proves nothing, so the search
    // goes on. For example, with ActiveDoc null and Documents.Count at 2 the answer is true with
    // "Documents.Count".
    for (const char* property : {"ActiveDoc", "ActiveDocument", "ActiveEditDocument"})
        if (app.hasMember(property) && !app.get(property).null) return {true, property};
    if (app.hasMember("Documents")) {
        const auto documents = app.get("Documents");
        // Stays 0 when Documents is no object, has no Count or gives a Count that is not a number;
        // the checks that follow then decide.
        double count = 0;
        if (documents.object && documents.object->hasMember("Count"))
            count = documents.object->get("Count").number.value_or(0);
        if (count > 0) return {true, "Documents.Count"};
    }
    // The last two are methods, not properties, hence call instead of get.
    if (app.hasMember("GetDocumentCount") && app.call("GetDocumentCount").number.value_or(0) > 0)
        return {true, "GetDocumentCount()"};
    if (app.hasMember("GetActiveDocument") && !app.call("GetActiveDocument").null) return {true, "GetActiveDocument()"};
    return {false, ""};
}

}  // namespace

// Replaces the process's lookup; null removes it. A picker already running keeps the lookup it
// took at its start.
void setRunningObjectLookup(std::shared_ptr<RunningObjectLookup> lookup) {
    std::lock_guard lock(lookupMutex);
    installedLookup = std::move(lookup);
}

std::shared_ptr<RunningObjectLookup> runningObjectLookup() {
    std::lock_guard lock(lookupMutex);
    // The pointer is copied while the lock is held, so the caller shares ownership and a later
    // replacement cannot destroy the lookup under it.
    return installedLookup;
}

namespace {

// Enter or Return on a picker's button presses it, as a click does (a tool button answers
// only the space bar of itself).
class PressOnEnter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
                    button->click();
                    // The key is used up here; passed on, it would also reach the button and
                    // possibly the dialog, after the click has already closed the window.
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

// Builds the window without showing it; the caller places it and runs it. The click handlers keep
// the bare `choice` pointer, so the string must live as long as the dialog can be clicked. A null
// `choice` is allowed, and a click then only closes the window.
std::unique_ptr<QDialog> makeCadPicker(const IntegrationTable& shown, const QString& iconsFolder,
                                       RunningObjectLookup* lookup, std::string* choice) {
    auto dialog = std::make_unique<QDialog>(nullptr, Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    dialog->setStyleSheet("background-color:#7c7bad;");
    auto* outer = new QHBoxLayout(dialog.get());
    auto* panel = new QWidget(dialog.get());
    panel->setStyleSheet("background-color:white;");
    outer->addWidget(panel);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    int made = 0;
    // The handlers need a plain pointer. It stays valid when the unique_ptr is returned, because
    // only the ownership moves and not the dialog.
    QDialog* raw = dialog.get();
    for (const auto& [name, value] : shown) {
        // An entry may be short: the first value is the ProgID, the second the icon's file name,
        // and a missing one reads as empty text.
        const std::string progId = value.empty() ? std::string() : value[0];
        const std::string icon = value.size() > 1 ? value[1] : std::string();
        bool installed = false;
        try {
            installed = lookup && lookup->isInstalled(progId);
        } catch (...) {
            // A lookup that fails for one CAD counts as not installed, so that the others still
            // get their buttons.
            installed = false;
        }
        if (!installed) continue;
        auto* button = new QToolButton(panel);
        button->setText(QString::fromStdString(name));
        // The object name carries the CAD's name too, so a button can be found with findChild.
        button->setObjectName(QString::fromStdString(name));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(QIcon(iconsFolder + "/" + QString::fromStdString(icon)));
        button->setIconSize(QSize(70, 70));
        button->setLayoutDirection(Qt::LeftToRight);
        // The button the keyboard is on is marked, plainly and not by a tint alone: a dark frame
        // in the padding (so nothing moves), with the focus ring around it (asked for by
        // issues 60 and 67: the picker showed no focus, and Enter did nothing).
        button->setStyleSheet(
            "QToolButton{border:0px solid white;padding: 15px;} QToolButton::hover { background-color : #7c7bad;}"
            " QToolButton:focus { border: 3px solid #1f1d4d; padding: 12px; background-color : #e6e5f2; }");
        button->setFocusPolicy(Qt::StrongFocus);
        // The filter is a child of its button and is deleted with it.
        button->installEventFilter(new PressOnEnter(button));
        // The name is copied into the handler, which runs long after this loop. It is written
        // before the window closes, so it is in place when exec returns.
        QObject::connect(button, &QToolButton::clicked, raw, [raw, choice, name = name] {
            if (choice) *choice = name;
            raw->close();
        });
        // `made` counts only the buttons really added, so CADs that are not installed leave no
        // gaps. The fifth button, with `made` at 4, goes to row 1, column 1.
        grid->addWidget(button, made / 3, made % 3);
        ++made;
    }
    if (made == 0) return nullptr;
    // The keyboard starts on the first CAD.
    if (auto* first = panel->findChild<QToolButton*>()) first->setFocus();
    // Focus set on a window not yet shown is only remembered. The ring hears of it through
    // focusChanged once the window becomes active.
    installFocusRing(raw);
    return dialog;
}

std::string getSelectComApplication(const IntegrationTable& table, const std::string& application_name,
                                    const std::string& application_author, const std::string& force_path,
                                    progress::ProgressReporter* progress, std::shared_ptr<RunningObjectLookup> lookup) {
    // The base class ignores every event, so the steps below need no test for a null `progress`.
    progress::ProgressReporter none;
    progress::ProgressReporter& reporter = progress ? *progress : none;
    // The caller's own lookup comes first, then the process's. If neither exists the search still
    // runs: nothing attaches, nothing counts as installed, and a table with entries ends in
    // NoCadInstalledError. The warning is given once per process, not at each call.
    if (!lookup) {
        lookup = runningObjectLookup();
        if (!lookup) {
            static std::once_flag warned;
            std::call_once(warned, [] { LK_WARNING("Unable to import library no running-object table is installed"); });
        }
    }
    std::vector<std::string> running;
    // The whole table is searched even after a hit, since the choice below depends on how many
    // programs have a document open.
    for (const auto& [name, value] : table) {
        reporter.step("Looking for " + name + "...");
        // Without a ProgID there is nothing to attach to, so the entry is passed over here; it
        // stays in the table the picker may show.
        if (value.empty()) continue;
        auto app = attach(lookup.get(), value[0], name);
        if (!app) continue;
        bool has = false;
        std::string matched;
        // A program that attaches but fails while being asked is treated as not running with a
        // document, and the search goes on.
        try {
            std::tie(has, matched) = hasDocument(*app);
        } catch (...) {
            trace("[CAD-DETECT] has_doc check raised for " + repr(name) + ": " + pyutils::currentErrorRepr());
            continue;
        }
        trace("[CAD-DETECT] " + repr(name) + " -> has_doc=" + (has ? "True" : "False") + " (matched " +
                 (matched.empty() ? std::string("None") : repr(matched)) + ")");
        // A program that runs with no document open is not counted, so it neither wins at once nor
        // narrows the picker.
        if (has) running.push_back(name);
    }
    trace("[CAD-DETECT] running_apps detected: " + reprList(running));
    // With no entries the answer is the empty text; going on would build no button and end in
    // NoCadInstalledError.
    if (table.empty()) return {};
    if (running.size() == 1) {
        LK_INFO("Auto-detected active running CAD application: " + running.front());
        return running.front();
    }
    // With no document open anywhere, the picker gets the full table. With two or more, it is cut
    // down to those programs: of eight entries with two running, at most two buttons appear, as
    // each must still be installed.
    IntegrationTable shown = table;
    if (running.size() >= 2) {
        shown.clear();
        for (const auto& name : running)
            for (const auto& entry : table)
                if (entry.first == name) shown.push_back(entry);
        std::vector<std::string> names;
        for (const auto& entry : shown) names.push_back(entry.first);
        trace("[CAD-DETECT] Multiple CAD apps running, limiting picker to: " + reprList(names));
    }
    // An icons folder that cannot be found gives buttons without pictures, rather than no
    // picker at all: a missing picture is no failure.
    QString icons;
    try {
        icons = QString::fromStdString(filesystem::iconsDirectory(application_name, application_author, force_path));
    } catch (const std::exception& e) {
        LK_WARNING(std::string("No icons for the CAD picker: ") + e.what());
    }
    // Declared before the dialog, so it is destroyed after it and the handlers' pointer stays
    // good. It remains empty when the window is closed without a click.
    std::string choice;
    auto dialog = makeCadPicker(shown, icons, lookup.get(), &choice);
    if (!dialog) {
        // Answering a CAD that is not there would only fail later, in words about that CAD.
        std::string looked;
        for (const auto& entry : shown) looked += (looked.empty() ? "" : ", ") + entry.first;
        throw NoCadInstalledError("No supported CAD application is installed on this computer (" + looked + ").");
    }
    // While the window waits for the choice, the busy window says so: it showed the last CAD
    // looked for ("Looking for inventor...") beside another marked in the window (asked for by
    // issue 76).
    reporter.step(PICKER_STEP);
    // Placed by the program, so that Qt knows where the frameless window stands.
    placeInScreen(dialog.get());
    // Runs a nested event loop and returns when the window closes, by a button or otherwise.
    dialog->exec();
    return choice;
}

int test_getSelectComApplication() {
    // No arguments: only the program's name, which Qt asks for.
    static char program[] = "larkspan";
    static char* argv[] = {program, nullptr};
    // QApplication keeps a reference to `argc` and uses `argv` as well, so both must outlive it.
    int argc = 1;
    QApplication application(argc, argv);
    const IntegrationTable demo{
        {"SolidEdge", {"SolidEdge.Application", "EDGE.gif"}},     {"Autocad", {"AutoCAD.Application.24", "AUTOCAD.gif"}},
        {"Rhino", {"Rhino.Application", "Rhino.png"}},            {"ThinkDesign", {"TD_appl.Application", "TDESIGN.gif"}},
        {"SolidWorks", {"SldWorks.Application", "SLDWORKS.gif"}}, {"Inventor", {"Inventor.Application", "INV.gif"}},
        {"DraftSight", {"DraftSight.Application", "DRAFTSIGHT.jpeg"}}, {"ZwCad", {"ZWCAD.Application", "ZwCad.png"}},
    };
    try {
        const std::string chosen = getSelectComApplication(demo);
        std::fputs((chosen + "\n").c_str(), stdout);
        std::fflush(stdout);
    } catch (const NoCadInstalledError& error) {
        std::fputs((std::string(error.what()) + "\n").c_str(), stderr);
        return 1;
    }
    return application.exec();
}

// ---- table widgets -------------------------------------------------------------------------

DictTableModel::DictTableModel(const std::vector<std::pair<std::string, QString>>& header,
                               std::shared_ptr<std::vector<common::Value>> data, QObject* parent)
    : QAbstractTableModel(parent) {
    // The two lists run in parallel: the same position holds a column's key and its title.
    for (const auto& [key, title] : header) {
        _key_dict.push_back(key);
        _header.push_back(title);
    }
    // Null is replaced by an empty list, because data and rowCount dereference the pointer without
    // a test.
    _stored_data = data && !data->empty() ? std::move(data) : std::make_shared<std::vector<common::Value>>();
}

QVariant DictTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and other roles get an invalid QVariant, which Qt takes as nothing to say.
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
        section < static_cast<int>(_header.size()))
        return _header[static_cast<size_t>(section)];
    return {};
}

namespace {
// Numbers and booleans keep their type, so the view formats them itself. Null becomes empty text,
// and lists and maps are written out in their repr form.
QVariant shown(const common::Value& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer()) return QVariant::fromValue(value.get<long long>());
    if (value.is_number_float()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_null()) return QString();
    return QString::fromStdString(common::pycompat::repr(value));
}
}  // namespace

QVariant DictTableModel::data(const QModelIndex& index, int role) const {
    const int column = index.column();
    if (column < 0 || column >= static_cast<int>(_key_dict.size())) return {};
    // This custom role answers the column's title, whatever the row, so it comes before the row is
    // checked.
    if (role == Qt::UserRole + 1) return _header[static_cast<size_t>(column)];
    if (role != Qt::DisplayRole) return {};
    if (index.row() < 0 || index.row() >= static_cast<int>(_stored_data->size())) return {};
    const common::Value& row = (*_stored_data)[static_cast<size_t>(index.row())];
    if (row.is_object()) {
        auto it = row.find(_key_dict[static_cast<size_t>(column)]);
        // A key the row lacks shows as empty text. With columns "a" and "b", the row {"a": 1}
        // gives 1 and then an empty cell.
        return it == row.end() ? QVariant(QString()) : shown(*it);
    }
    return column == 0 ? shown(row) : QVariant(QString());
}

int DictTableModel::columnCount(const QModelIndex&) const { return static_cast<int>(_key_dict.size()); }

// Counted afresh at each call, as the list can change; this class sends no signal when it does.
int DictTableModel::rowCount(const QModelIndex&) const { return static_cast<int>(_stored_data->size()); }

QWidgetTable::QWidgetTable(QAbstractItemModel* model, QWidget* parent) : QWidget(parent) {
    _widget_layout = new QVBoxLayout(this);
    setLayout(_widget_layout);
    _list_view = new QTableView(this);
    // The view does not take ownership of the model, so the caller must keep it alive while its
    // rows are to be shown.
    _list_view->setModel(model);
    // Selected rows in the save form's light blue, as every table of the program (asked for by
    // issue 67: the theme's colour hid a selected row's own colours).
    useQuietSelection(_list_view);
    _widget_layout->addWidget(_list_view);
}

QWidgetList::QWidgetList(QAbstractItemModel* model, QWidget* parent) : QWidget(parent) {
    _widget_layout = new QVBoxLayout(this);
    setLayout(_widget_layout);
    _list_view = new QListView(this);
    _list_view->setModel(model);
    // As the table above (asked for by issue 67).
    useQuietSelection(_list_view);
    _widget_layout->addWidget(_list_view);
    // Unlike the table widget, this one asks its surrounding layout for all the room it can get in
    // both directions.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

}  // namespace kestrova::ui
