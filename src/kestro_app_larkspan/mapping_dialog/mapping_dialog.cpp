// The Mapping dialog's construction and window, and the CAD shown with its properties.
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_app_larkspan/mapping_dialog/cad_property_list.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog_detail.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"
#include "kestro_app_larkspan/mapping_dialog/python_editor.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestrova/filesystem/traced_error.h"
#include "kestrova/ui/selection_colours.h"
#include "kestrova/ui/window_geometry.h"
#include "tessarix/errors.h"

namespace kestro_app_larkspan {

namespace mapping_dialog_detail {

// The traceback of the error is put under the message in one log entry, so the two stay together
// in the log.
void logFailure(const std::string& message, const std::exception& error) {
    std::string text = message + "\n" + kestrova::filesystem::plainTraceback(error);
    // One trailing newline is taken off. When the traceback text is empty this is the newline
    // joined after the message, and the entry is the message alone.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    LK_ERROR(text);
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Puts the value in place of the first "%s" of the pattern: "%s is closed" with "Inventor" gives
// "Inventor is closed". A pattern without "%s" comes back unchanged, a second "%s" stays as
// written, and a "%s" inside the value is not filled in turn.
std::string fillPercent(const std::string& pattern, const std::string& value) {
    std::string out = pattern;
    if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace mapping_dialog_detail

using mapping_dialog_detail::ERP_TYPE_COLUMN;
using mapping_dialog_detail::qs;

namespace {

// The settings in the shape the dialog edits: an object whose four containers hold what
// the dialog reads. Anything else is refused before a widget exists: the settings come from the
// ERP, and one malformed would otherwise fail the window part way through filling it.
void checkMappingSettingsShape(common::Value& values) {
    // Throws, so the checks below need no return after it: the first wrong entry ends the check
    // and its description becomes the message.
    auto fail = [](const std::string& what) {
        throw std::invalid_argument("The mapping settings cannot be edited: " + what);
    };
    // Answers a reference into the settings, not a copy, so the empty list turned into an object
    // is changed in the settings themselves. "mapping": [] therefore becomes {} and passes, while
    // a list holding anything is refused. A key present with null is refused as well.
    auto objectOf = [&](const char* key) -> common::Value& {
        common::Value& member = values[key];
        if (member.is_array() && member.empty()) member = common::Value::object();  // an empty mapping some editors write
        if (!member.is_object()) fail(common::pycompat::repr(std::string(key)) + " is not an object");
        return member;
    };
    // The loops below may call items() on the member at once, because objectOf has already thrown
    // for anything that is not an object.
    for (const auto& [cad, links] : objectOf("mapping").items()) {
        if (!links.is_array()) fail("the links of " + common::pycompat::repr(cad) + " are not a list");
        for (const auto& link : links) {
            if (!link.is_object()) fail("a link of " + common::pycompat::repr(cad) + " is not an object");
        }
    }
    // _showCad takes each of these names out as a string without testing it again; this check is
    // what lets it do so.
    for (const auto& [cad, names] : objectOf("cad_properties").items()) {
        if (!names.is_array()) fail("the properties of " + common::pycompat::repr(cad) + " are not a list");
        for (const auto& name : names) {
            if (!name.is_string()) fail("a property name of " + common::pycompat::repr(cad) + " is not a text");
        }
    }
    // An event may hold null as well as a text, unlike a property name, which must be a text.
    for (const auto& [event, text] : objectOf("events").items()) {
        if (!text.is_string() && !text.is_null()) fail("the function of " + common::pycompat::repr(event) + " is not a text");
    }
    // This container has to be a list, and objectOf's leniency does not extend to it: an empty
    // object here is refused.
    if (!values["erp_fields"].is_array()) fail("'erp_fields' is not a list");
    for (const auto& entry : values["erp_fields"]) {
        // The order of the tests matters: the name is looked up only in an entry known to be an
        // object that contains it. The rest of the entry is not checked here.
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            fail("an ERP field entry has no name: " + common::pycompat::repr(entry));
        }
    }
}

}  // namespace

// The order of the steps is the contract here: the settings are copied, completed and checked
// before the first widget exists, the functions and running_cads are in place before _build and
// the fills use them, and built_ is set last. A settings error leaves as an exception, while a
// failure to read the CAD's properties ends in the error line and the dialog still opens.
MappingDialog::MappingDialog(MappingDialogArgs args, QWidget* parent) : QDialog(parent), args_(std::move(args)) {
    setWindowTitle(QStringLiteral("Mapping"));
    // Wide enough for the fields, the relations and the code side by side, no taller than the
    // screen leaves room for.
    resize(kestrova::ui::fitToScreen(this, QSize(1100, 760)));
    const common::Value& settings = args_.settings;
    // Null stands for no settings yet. Any other value that is not an object is refused, an empty
    // list included.
    if (!settings.is_null() && !settings.is_object()) {
        throw std::invalid_argument("The mapping settings cannot be edited: they are not an object: " +
                                    common::pycompat::repr(settings));
    }
    values_ = settings.is_object() && !settings.empty() ? settings : common::Value::object();
    // Written over whatever version the settings came with, so the edited copy carries the current
    // one.
    values_["version"] = kestro_plm_core::cad::SETTINGS_VERSION;
    // Missing containers are filled in, so the shape check and the later lookups in values_ find
    // each of them. A key that is present with the wrong type is left as it is, for the check to
    // refuse.
    for (const char* key : {"mapping", "cad_properties", "erp_fields", "events"}) {
        if (!values_.contains(key)) values_[key] = std::string(key) == "erp_fields" ? common::Value::array() : common::Value::object();
    }
    checkMappingSettingsShape(values_);
    // The local settings refers to this same member and reads as null from here on, so code added
    // below has to use values_.
    args_.settings = nullptr;  // the copy in values_ is the one edited
    can_write = args_.can_write;
    _product_fields = std::move(args_.product_fields);
    _languages = std::move(args_.languages);
    _read_cad_properties = std::move(args_.read_cad_properties);
    _save = std::move(args_.save);
    // Has to be set before _build, which marks the running CADs in the chooser, and before
    // _readCadState, which falls back on it.
    running_cads = args_.running_cads;
    _cad_state_of = std::move(args_.cad_state);
    _cad_defaults = std::move(args_.cad_defaults);
    cad_state.clear();
    // emplace keeps the first label when a CAD's name comes twice.
    for (const auto& [name, label] : args_.cads) _cad_labels.emplace(name, label);
    // The window built, then filled from the settings, the CAD's state, the ERP and the CAD.
    _build(args_.cads, initial_cad(args_.cads, args_.active_cad, running_cads));
    // _build sets the chooser before its signal is connected, so _cadChanged does not run for the
    // first CAD and the same fills are done by hand here.
    _showCad();
    _showEvents();
    _readCadState();
    _setReadOnly(!can_write);
    readErpFields();
    // Both tests are needed: cad_state is also empty when no CAD is shown. The state must have
    // been read by _readCadState above, or the empty text would wrongly mean a readable file.
    if (cad() && cad_state.empty()) readCadProperties();
    // Until this is set, changeEvent leaves the CAD alone, so an activation arriving during
    // construction cannot start a second reading on a window half filled.
    built_ = true;
}

// The widgets are deleted through Qt's parents, so the plain pointers of the class own nothing.
MappingDialog::~MappingDialog() = default;

// Runs the handler before it returns, which lets callers capture their own arguments by reference.
// Exceptions derived from std::exception stop here; a handler that succeeds does not clear an
// error shown earlier.
void MappingDialog::_guarded(const char* what, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        mapping_dialog_detail::logFailure(what, error);
        // The label is made after both tabs in _build, so it can still be null when a signal fires
        // during their construction; the failure is then in the log alone.
        if (error_label) error_label->setText(qs(kestrova::filesystem::exceptionText(error)));
    }
}

void MappingDialog::selectWholeRow(QTableWidget* table, int row) {
    // A row outside the table, such as -1, leaves the selection as it was.
    if (row < 0 || row >= table->rowCount()) return;
    // The current cell moves to column 0 and the whole row replaces the former selection in one
    // step, so the current row and the selected row cannot differ.
    table->selectionModel()->setCurrentIndex(table->model()->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QLineEdit* MappingDialog::_search(const QString& placeholder, std::function<void()> slot, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    // The slot is called for every change of the text, by typing, by the clear button or by code.
    // It gets no text and has to read the field itself, as _filterCadProperties does.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [slot = std::move(slot)](const QString&) { slot(); });
    return edit;
}

void MappingDialog::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click a button only where it has the focus: elsewhere (the fields' table,
    // a search field, a list) they clicked the default button, Save, which saved the company's
    // mapping for every user and closed the dialog while the administrator picked or searched.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !qobject_cast<QPushButton*>(focusWidget())) {
        // Accepting ends the key here, so it is not passed on to a parent widget either.
        event->accept();
        return;
    }
    // Other keys keep the behaviour of QDialog, among them Escape, which closes the dialog.
    QDialog::keyPressEvent(event);
}

// The slot is called as it is, without protection from exceptions, so a caller whose slot can
// throw wraps it in _guarded, as the relation buttons do. The checked flag of the signal is
// dropped.
QPushButton* MappingDialog::_button(const QString& text, std::function<void()> slot, const QString& tooltip,
                                    QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setToolTip(tooltip);
    QObject::connect(button, &QPushButton::clicked, button, [slot = std::move(slot)](bool) { slot(); });
    return button;
}

// Every widget is made under the widget it is shown in, and every row's layout is placed before
// it is filled: under a style sheet, a widget moved under another is styled again with everything
// it holds. The widgets join the window in reading order, which is the order Tab goes through them.
void MappingDialog::_build(const std::vector<std::pair<std::string, std::string>>& cads,
                           const std::optional<std::string>& first) {
    auto* layout = new QVBoxLayout(this);

    auto* cadRow = new QHBoxLayout();
    layout->addLayout(cadRow);
    cadRow->addWidget(new QLabel(QStringLiteral("CAD"), this));
    cad_combo = new QComboBox(this);
    cad_combo->setPlaceholderText(QStringLiteral("Choose the CAD"));
    for (const auto& [name, label] : cads) {
        const bool running = std::find(running_cads.begin(), running_cads.end(), name) != running_cads.end();
        // The CAD's own name, as its maker writes it: the label "Solidworks" misspelt it (issue 83).
        const std::string own = name == "inventor" || name == "solidedge" || name == "solidworks"
                                    ? tessarix::cadOwnName(name)
                                    : std::string();
        const QString shown = own.empty() ? qs(label) : qs(own);
        // The text is for the user, the item's data is the CAD's plain name, which cad() reads
        // back. A running "inventor" shows its own name with " (running)" after it and still
        // answers "inventor".
        cad_combo->addItem(running ? QStringLiteral("%1 (running)").arg(shown) : shown, qs(name));
    }
    // No first CAD, or one that is not offered, gives index -1: the placeholder shows and cad()
    // answers nothing.
    cad_combo->setCurrentIndex(first ? cad_combo->findData(qs(*first)) : -1);
    cadRow->addWidget(cad_combo);
    cadRow->addStretch();

    cad_label = new QLabel(this);
    cad_label->setStyleSheet(QStringLiteral("QLabel {background-color: #fff3b0; padding: 4px}"));
    cad_label->setWordWrap(true);
    layout->addWidget(cad_label);

    read_only_label = new QLabel(QString::fromLatin1(READ_ONLY_MESSAGE), this);
    read_only_label->setStyleSheet(QStringLiteral("QLabel {color: #a00000; font-weight: bold}"));
    layout->addWidget(read_only_label);

    tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    // Both builders add their page to tabs, which therefore has to exist before they are called.
    _buildMappingTab();
    _buildEventsTab();

    error_label = new QLabel(this);
    error_label->setStyleSheet(QStringLiteral("QLabel {color: #a00000}"));
    error_label->setWordWrap(true);
    layout->addWidget(error_label);

    auto* box = new QDialogButtonBox(this);
    // The role places the button, but the box's accepted signal is connected to nothing, so a
    // click does not close the dialog through the role; it reaches saveToErp through the
    // connection below.
    save_button = box->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    close_button = box->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    layout->addWidget(box);

    connect(save_button, &QPushButton::clicked, this, [this] { _guarded("Mapping not saved", [this] { saveToErp(); }); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    // Connected last, after every widget _cadChanged works on has been made and after the first
    // index has been set.
    connect(cad_combo, &QComboBox::currentIndexChanged, this,
            [this](int index) { _guarded("CAD not changed", [this, index] { _cadChanged(index); }); });
}

QWidget* MappingDialog::_buildMappingTab() {
    auto* page = new QWidget();
    tabs->addTab(page, QStringLiteral("Mapping"));
    auto* pageLayout = new QHBoxLayout(page);
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    pageLayout->addWidget(splitter);

    auto* left = new QWidget();
    splitter->addWidget(left);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("ERP product fields"), left));
    erp_search = _search(QStringLiteral("Search the ERP fields (name or label)"), [this] { _filterErpFields(); }, left);
    leftLayout->addWidget(erp_search);
    // The two lists the dialog scrolls to an item while hidden are made apart and moved in: made
    // apart, a widget is the size a window starts at, and the scroll follows the size.
    erp_table = new QTableWidget(0, 4);
    erp_table->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Label"), QStringLiteral("Type"),
                                          QStringLiteral("Note")});
    erp_table->verticalHeader()->setVisible(false);
    erp_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    erp_table->setSelectionMode(QAbstractItemView::SingleSelection);
    erp_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    erp_table->horizontalHeader()->setStretchLastSection(true);
    // Columns 0 and 1, Field and Label, follow their contents; the last one, Note, takes the width
    // left over.
    for (int column = 0; column < 2; ++column) {
        erp_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // The types' column is sized on the types shown whenever the rows shown change (_filterErpFields).
    erp_table->horizontalHeader()->setSectionResizeMode(ERP_TYPE_COLUMN, QHeaderView::Interactive);
    erp_table->setIconSize(QSize(16, 16));  // ticks and blanks alike
    kestrova::ui::useQuietSelection(erp_table);
    // Stretch 3 here against 2 for the CAD list below: the two share the spare height of this side
    // three to two.
    leftLayout->addWidget(erp_table, 3);
    auto* checks = new QHBoxLayout();
    leftLayout->addLayout(checks);
    readonly_check = new QCheckBox(QString::fromLatin1(SHOW_READONLY_LABEL), left);
    relational_check = new QCheckBox(QString::fromLatin1(SHOW_RELATIONAL_LABEL), left);
    checks->addWidget(readonly_check);
    checks->addWidget(relational_check);
    checks->addStretch();
    leftLayout->addWidget(new QLabel(QStringLiteral("CAD properties"), left));
    cad_search = _search(QStringLiteral("Search the CAD properties"), [this] { _filterCadProperties(); }, left);
    leftLayout->addWidget(cad_search);
    cad_list = new CadPropertyList();
    cad_list->setIconSize(QSize(16, 16));
    kestrova::ui::useQuietSelection(cad_list);
    leftLayout->addWidget(cad_list, 2);

    auto* right = new QWidget();
    splitter->addWidget(right);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    relations_label = new QLabel(QString::fromLatin1(CHOOSE_FIELD_MESSAGE), right);
    rightLayout->addWidget(relations_label);
    auto* relationsRow = new QHBoxLayout();
    rightLayout->addLayout(relationsRow, 2);
    // The table asks canDrop and dropRow for an answer, which _guarded cannot hand back, so those
    // two are called directly; the drop itself changes the links and is guarded.
    link_table = new LinkTable(
        0, 2, [this](const std::string& kind, const std::string& name, int row) { return canDrop(kind, name, row); },
        [this](const std::string& kind, const std::string& name, int row) {
            // Capturing by reference holds because _guarded finishes the handler before the
            // arguments go away.
            _guarded("CAD property not linked", [&] { dropped(kind, name, row); });
        },
        [this](int row) { return dropRow(row); }, right);
    link_table->setHorizontalHeaderLabels({QStringLiteral("Language"), QStringLiteral("CAD property")});
    link_table->verticalHeader()->setVisible(false);
    link_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    kestrova::ui::useQuietSelection(link_table);
    link_table->setSelectionMode(QAbstractItemView::SingleSelection);
    link_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    link_table->horizontalHeader()->setStretchLastSection(true);
    link_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    relationsRow->addWidget(link_table);
    auto* buttons = new QVBoxLayout();
    relationsRow->addLayout(buttons);
    relation_buttons = {
        _button(QStringLiteral("Set the CAD property"),
                [this] { _guarded("CAD property not linked", [this] { setSelectedProperty(); }); },
                QStringLiteral("The CAD property selected into the relation selected; or drag it onto the relation, or "
                               "double-click the relation"),
                right),
        _button(QStringLiteral("Clear"), [this] { _guarded("Relation not cleared", [this] { clearRelation(); }); },
                QStringLiteral("No CAD property for the relation selected"), right),
    };
    for (QPushButton* button : relation_buttons) buttons->addWidget(button);
    buttons->addStretch();
    to_erp_label = new QLabel(QString::fromLatin1(TO_ERP_LABEL), right);
    rightLayout->addWidget(to_erp_label);
    to_erp_editor = new PythonCodeEditorN(right);
    rightLayout->addWidget(to_erp_editor, 2);
    rightLayout->addWidget(new QLabel(QStringLiteral("To the CAD: the ERP value in, the CAD value out"), right));
    to_cad_editor = new PythonCodeEditorN(right);
    rightLayout->addWidget(to_cad_editor, 2);

    // Equal factors: extra width from enlarging the window is split evenly between the two sides.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    // These handlers are connected once both sides of the page exist, so nothing done to the
    // widgets above can reach them.
    connect(erp_table, &QTableWidget::itemSelectionChanged, this,
            [this] { _guarded("ERP field not chosen", [this] { _fieldSelected(); }); });
    connect(readonly_check, &QCheckBox::toggled, this, [this](bool) { _filterErpFields(); });
    connect(relational_check, &QCheckBox::toggled, this, [this](bool) { _filterErpFields(); });
    // The item is null when the list loses its current item, as when _showCad clears it, so the
    // handler is called with no property too.
    connect(cad_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item, QListWidgetItem* previous) {
        _guarded("CAD property not chosen", [&] { _cadPropertySelected(item, previous); });
    });
    connect(link_table, &QTableWidget::itemSelectionChanged, this,
            [this] { _guarded("Relation not chosen", [this] { _linkSelected(); }); });
    // A click on the row already selected changes no selection and sends no itemSelectionChanged.
    // The click is therefore followed on its own, with _current_link as it stands, which may be
    // null.
    connect(link_table, &QTableWidget::cellClicked, this, [this](int, int) { _selectCadOfLink(_current_link); });
    // The double click names its own row, while the button calls setSelectedProperty without one.
    connect(link_table, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { _guarded("CAD property not linked", [&] { setSelectedProperty(row); }); });
    return page;
}

QWidget* MappingDialog::_buildEventsTab() {
    auto* page = new QWidget();
    tabs->addTab(page, QStringLiteral("Events"));
    auto* layout = new QHBoxLayout(page);
    event_list = new QListWidget(page);
    // The rows stand in the order of EVENTS, and each row's text is the event's name.
    for (const char* event : kestro_plm_core::cad::EVENTS) event_list->addItem(QString::fromLatin1(event));
    kestrova::ui::useQuietSelection(event_list);
    event_editor = new PythonCodeEditorN(page);
    // The list gets one part of the width and the editor three.
    layout->addWidget(event_list, 1);
    layout->addWidget(event_editor, 3);
    // Qt sends row -1 when no event is current, so _eventSelected can be called with it.
    connect(event_list, &QListWidget::currentRowChanged, this,
            [this](int row) { _guarded("Event not chosen", [&] { _eventSelected(row); }); });
    return page;
}

// ---- the CAD shown ------------------------------------------------------------------------

std::optional<std::string> MappingDialog::cad() const {
    // Answers nothing before the chooser is made as well as when no CAD is chosen in it.
    const int index = cad_combo ? cad_combo->currentIndex() : -1;
    if (index < 0) return std::nullopt;
    return cad_combo->itemData(index).toString().toStdString();
}

common::Value& MappingDialog::links() {
    std::optional<std::string> shown = cad();
    if (!shown) {
        // Emptied at each call, so links written while no CAD was shown do not carry over to the
        // next call.
        scratchLinks_ = common::Value::array();
        return scratchLinks_;
    }
    common::Value& mapping = values_["mapping"];
    // Asking for the links of a CAD is enough to give it an empty list in the settings, so this is
    // no mere read: the reference answered is the stored list, and changes through it are changes
    // of values_.
    if (!mapping.contains(*shown)) mapping[*shown] = common::Value::array();
    return mapping[*shown];
}

// The chooser has already moved when this runs, so cad() and links() answer the new CAD while
// _current_link still points at a link of the old one.
void MappingDialog::_cadChanged(int) {
    // Comes first, while _current_link still tells which link the editors' text belongs to.
    _keepEditors();
    // Dropped before the lists are filled again, so that what fills them does not take a link of
    // the former CAD for one of the new.
    _current_link = nullptr;
    _showCad();
    _readCadState();
    // Has to follow _readCadState, so that it works with the state of the CAD now shown.
    _updateEnabled();
    if (cad() && cad_state.empty()) readCadProperties();
}

void MappingDialog::_readCadState() {
    std::optional<std::string> shown = cad();
    if (!shown) {
        // An empty state also means a readable file, which is why callers test cad() together with
        // it.
        cad_state.clear();
    } else if (_cad_state_of) {
        cad_state = _cad_state_of(*shown);
    } else {
        // Without the function two states are possible: with running_cads holding "inventor"
        // alone, "inventor" gives the empty state and "solidworks" gives CAD_NOT_RUNNING.
        const bool running = std::find(running_cads.begin(), running_cads.end(), *shown) != running_cads.end();
        cad_state = running ? std::string() : std::string(CAD_NOT_RUNNING);
    }
}

void MappingDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The kept ticks were drawn by the former style; emptying the map makes them be made again.
    if (event->type() == QEvent::StyleChange) ticks_.clear();
    // The activation event comes when the window loses the focus as well as when it gains it;
    // isActiveWindow lets the second through.
    if (!built_ || event->type() != QEvent::ActivationChange || !isActiveWindow() || !cad()) return;
    _guarded("CAD state not read", [this] {
        const std::string before = cad_state;
        _readCadState();
        _updateEnabled();
        // The properties are read when the state goes from unreadable to readable: with
        // CAD_NO_FILE before and an empty state now, the user has opened a file meanwhile. A state
        // that was empty already starts no new reading, so returning to the window does not ask
        // the CAD for its properties each time.
        if (!before.empty() && cad_state.empty()) readCadProperties();
    });
}

QString MappingDialog::cadMessage() const {
    std::optional<std::string> shown = cad();
    if (!shown) {
        // Two or more running CADs leave the choice to the user; otherwise the other message is
        // given.
        return QString::fromLatin1(running_cads.size() > 1 ? CHOOSE_CAD_MESSAGE : NO_CAD_RUNNING_MESSAGE);
    }
    if (cad_state.empty()) return {};
    const std::string* message = CAD_STATE_MESSAGES().find(cad_state);
    // A state without a message of its own shows nothing, like a readable file.
    if (!message) return {};
    auto label = _cad_labels.find(*shown);
    // The words use the label the application gave for the CAD, or its plain name when it gave
    // none.
    return qs(mapping_dialog_detail::fillPercent(*message, label == _cad_labels.end() ? *shown : label->second));
}

// Fills the window again from values_ without asking the CAD, so it can be called after any change
// of the CAD shown or of its kept properties. With no CAD shown the list stays empty.
void MappingDialog::_showCad() {
    cad_list->clear();
    if (std::optional<std::string> shown = cad()) {
        const common::Value& kept = values_["cad_properties"];
        if (auto found = kept.find(*shown); found != kept.end()) {
            for (const auto& name : *found) cad_list->addItem(qs(name.get<std::string>()));
        }
    }
    // New items start visible, so the search text has to be applied again after each fill.
    _filterCadProperties();
    _showErpFields();
    _showLinks();
}

void MappingDialog::readCadProperties() {
    // Without a CAD the name is empty; the calls from the constructor, _cadChanged and changeEvent
    // test cad() first.
    const std::string shown = cad().value_or(std::string());
    std::vector<std::string> names;
    try {
        // Thrown inside the try, so a missing function ends in the log and the error line like a
        // failed reading.
        if (!_read_cad_properties) throw std::runtime_error("the CAD's properties cannot be read here");
        names = _read_cad_properties(shown);
    } catch (const std::exception& error) {
        mapping_dialog_detail::logFailure("CAD properties not read", error);
        error_label->setText(qs("Cannot read the CAD properties: " + kestrova::filesystem::exceptionText(error)));
        // The properties already kept and listed stay as they were. Since the failure is handled
        // here, it does not stop the constructor either.
        return;
    }
    common::Value& kept = values_["cad_properties"];
    if (!kept.contains(shown)) kept[shown] = common::Value::array();
    common::Value& list = kept[shown];
    for (const auto& name : names) {
        // Names are added, none is removed: with "Part Number" and "Mass" kept, reading "Mass" and
        // "Finish" leaves "Part Number", "Mass", "Finish". Properties of files read earlier thus
        // stay available, and a name repeated in one reading is added once.
        if (std::find(list.begin(), list.end(), common::Value(name)) == list.end()) list.push_back(name);
    }
    _showCad();
}

void MappingDialog::_filterCadProperties() {
    const QString search = cad_search->text();
    for (int i = 0; i < cad_list->count(); ++i) {
        QListWidgetItem* item = cad_list->item(i);
        // Items are hidden rather than removed, so clearing the search brings them back without
        // reading the settings or the CAD again.
        item->setHidden(!matches(search, {item->text()}));
    }
}

}  // namespace kestro_app_larkspan
