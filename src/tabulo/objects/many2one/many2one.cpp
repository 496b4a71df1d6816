/*
 * Edits a many-to-one field in an editable combo whose proposals come from the server's name
 * search. The value is set as false or as an [id, name] pair, and typed text is no more than a
 * search until a record is chosen. Choices from the combo, the completer and the record picker go
 * through _setCurrent, which refills the combo and reports a changed id; setValue loads a value
 * without reporting. The dialogs that open or create a record write to the server themselves, then
 * call setValue and report. While the code refills the widgets, _updating makes the signal
 * handlers ignore what that causes.
 */
#include "tabulo/objects/many2one/many2one.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "common/pycompat.h"
#include "kestrova/filesystem/traced_error.h"
#include "tabulo/objects/connector.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/restricted_eval.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/utils_odoo_conn/view_expressions.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/widgets/record_picker.h"

namespace tabulo::objects {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using common::Value;

// The hook runs before the list opens, so entries it refills are already there when the list is
// drawn.
void ProposalCombo::showPopup() {
    if (beforePopup) beforePopup();
    QComboBox::showPopup();
}

// Text is true just for "true" and "1", in any case and with spaces around it. The plain truth
// test would take "False" or "0" as true, being text that is not empty; it is left to values of
// other types.
bool _attributeBoolean(const Value& value) {
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1");
    }
    return common::pycompat::truthy(value);
}

Many2one::Many2one(QWidget* qtParent, const ArchElement& xmlField, const Value& fieldsDefinition,
                   ViewConnector* connector, bool chatter)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, connector), formView(qtParent) {
    isChatterWidget = chatter;
    const Value rel = fieldPyDefinition.value("relation", Value(""));
    relation = rel.is_string() ? rel.get<std::string>() : std::string();
    const Value options = _options();
    auto optionTrue = [&options](const char* key) {
        return options.contains(key) && common::pycompat::truthy(options[key]);
    };
    // A missing attribute grants the right, and the option can only take it away: can_create "1"
    // with no_create set gives false.
    canCreate = (fieldXmlAttributes.contains("can_create") ? _attributeBoolean(fieldXmlAttributes["can_create"]) : true) &&
                !optionTrue("no_create");
    // Decides whether the button that opens the record is built at all, so later code has to test
    // editButton for null.
    canWrite = (fieldXmlAttributes.contains("can_write") ? _attributeBoolean(fieldXmlAttributes["can_write"]) : true) &&
               !optionTrue("no_open");
    // Single shot and restarted at each edit, so a run of keystrokes leads to one search,
    // SEARCH_DELAY_MS after the last of them.
    _searchTimer = new QTimer(this);
    _searchTimer->setSingleShot(true);
    _searchTimer->setInterval(SEARCH_DELAY_MS);
    // withDomainMessage sits inside the boundary: it turns a domain error into a warning and lets
    // other errors pass out to rpcErrorBoundary.
    connect(_searchTimer, &QTimer::timeout, this, uoc::rpcErrorBoundary(this, [this] { withDomainMessage([this] { _search(); }); }));
    // Has to exist before getQtObject, which hands it to the completer.
    _completerModel = new QStandardItemModel(this);
    getQtObject();
}

Many2one::~Many2one() = default;

// Reads the options attribute as a Python literal. Text that cannot be parsed, or that is no
// mapping, counts as no options instead of failing the construction of the field.
Value Many2one::_options() const {
    std::string text = xmlAttr("options");
    if (text.empty()) text = "{}";
    try {
        const uoc::EvalValue parsed = uoc::literalEval(text);
        if (!parsed.isMapping()) return Value::object();
        const auto json = uoc::rpcValue(parsed);
        return json && json->is_object() ? *json : Value::object();
    } catch (const std::exception&) {
        return Value::object();
    }
}

void Many2one::getQtObject() {
    labelQtObj = makeLabel();
    widgetQtObj = new QWidget(this);
    widgetQtObj2 = new ProposalCombo(this);
    // Proposals are fetched when the user opens the list, not when the form is built. The boundary
    // returns a callable, which is called on the spot.
    widgetQtObj2->beforePopup = [this] {
        uoc::rpcErrorBoundary(this, [this] { withDomainMessage([this] { _loadProposals(); }); })();
    };
    widgetQtObj2->setStyleSheet(QString::fromStdString(k::SELECTION_STYLE));
    widgetQtObj2->setToolTip(QString::fromStdString(tooltip));
    widgetQtObj2->setEditable(true);
    leaveWheelToTheForm(widgetQtObj2);
    // Without this, Enter would add the typed text to the combo as an entry that stands for no
    // record.
    widgetQtObj2->setInsertPolicy(QComboBox::NoInsert);
    connect(widgetQtObj2, &QComboBox::currentIndexChanged, this,
            uoc::rpcErrorBoundary(this, [this] { withDomainMessage([this] { indexChanged(); }); }));
    // Needs the line edit that setEditable(true) created above. The first fill comes after the
    // signals are connected and stays silent through _updating.
    _attachCompleter();
    _fillCombo();
    if (required) uoc::setRequiredBackground(widgetQtObj2, QString::fromStdString(k::SELECTION_STYLE));
    qtHorizontalWidget->addWidget(widgetQtObj2);
    if (canWrite) {
        editButton = new QPushButton(QString::fromUtf8("\u2192"), this);
        editButton->setToolTip(uoc::literalMarkup(QStringLiteral("Open %1").arg(QString::fromStdString(fieldStringInterface))));
        connect(editButton, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &Many2one::editItem));
        editButton->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_MANY_2_ONE()));
        qtHorizontalWidget->addWidget(editButton);
        // Without a value there is no record to open; _showEditButton brings the button back when
        // one is set.
        if (!common::pycompat::truthy(currentValue)) editButton->hide();
    }
    qtHorizontalWidget->addWidget(widgetQtObj);
    qtHorizontalWidget->insertSpacerItem(3, new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
    if (common::pycompat::truthy(translatable)) {
        connectTranslationButton();
        qtHorizontalWidget->addWidget(translateButton);
    }
}

// Shows a domain that cannot be evaluated as a warning and drops the step. Other exceptions pass
// through to the caller.
void Many2one::withDomainMessage(const std::function<void()>& step) {
    try {
        step();
    } catch (const DomainEvaluationError& error) {
        uoc::popWarning(this, error.what());
    }
}

// Null while the combo is not editable, as when the field is read-only, so callers test the
// result.
QLineEdit* Many2one::lineEdit() const { return widgetQtObj2 ? widgetQtObj2->lineEdit() : nullptr; }

// Rebuilds the entries in the order blank, current record, proposals, "Search more", "Create".
// With [12, "Ann"] current and 12 and 15 proposed, Ann is listed once and 15 follows. Called
// without proposals, it leaves just the current value and the fixed entries.
void Many2one::_fillCombo(const Proposals& proposals) {
    _updating = true;
    struct Reset {
        bool& flag;
        // Runs on every way out, an exception included; a flag left set would make the combo
        // ignore the user from then on.
        ~Reset() { flag = false; }
    } reset{_updating};
    widgetQtObj2->clear();
    const bool hasValue = common::pycompat::truthy(currentValue);
    // A required field that has a value gets no blank entry, so the list offers no way to empty
    // it.
    if (!(required && hasValue)) widgetQtObj2->addItem(QString(), QVariant(false));
    int64_t currentId = 0;
    if (hasValue) {
        // Relies on a value being a pair with an integer id and a text name, the shape setValue
        // and the choosing methods build.
        currentId = currentValue[0].get<int64_t>();
        widgetQtObj2->addItem(QString::fromStdString(currentValue[1].get<std::string>()), QVariant::fromValue(currentId));
    }
    for (const auto& [id, name] : proposals)
        if (id != currentId) widgetQtObj2->addItem(QString::fromStdString(name), QVariant::fromValue(id));
    int index = 0;
    if (hasValue) {
        index = widgetQtObj2->findData(QVariant::fromValue(currentId));
        if (index < 0) index = 0;
    }
    widgetQtObj2->setCurrentIndex(index);
    // Offered just after a search that found something; a plain refill leaves it out.
    if (!proposals.empty()) widgetQtObj2->addItem(QString::fromLatin1(SEARCH_MORE_LABEL), QString::fromLatin1(SEARCH_MORE_ITEM));
    if (canCreate) widgetQtObj2->addItem(QString::fromLatin1(CREATE_LABEL), QString::fromLatin1(CREATE_ITEM));
    _restoreText();
}

void Many2one::_loadProposals() {
    // A disabled combo or a field without a relation keeps its entries and asks the server
    // nothing.
    if (relation.empty() || !widgetQtObj2->isEnabled()) return;
    _fillCombo(nameSearch(""));
}

// Puts the name of the current value back over whatever was typed. The flag is restored, not
// cleared, because _fillCombo calls this while its own refill is still under way.
void Many2one::_restoreText() {
    if (QLineEdit* edit = lineEdit()) {
        const bool wasUpdating = _updating;
        _updating = true;
        edit->setText(QString::fromStdString(valueInterface().get<std::string>()));
        _updating = wasUpdating;
    }
}

// The way in for a user's choice. It compares ids, with 0 for no value: replacing [5, "Ann"] by
// [5, "Anna"] redraws without a report, while replacing it by false reports.
void Many2one::_setCurrent(const Value& newValue) {
    const int64_t newId = newValue.is_array() && !newValue.empty() && newValue[0].is_number_integer()
                              ? newValue[0].get<int64_t>()
                              : 0;
    // Read before currentValue is overwritten, or the comparison below would find no difference.
    const Value old = value();
    const int64_t oldId = old.is_number_integer() ? old.get<int64_t>() : 0;
    currentValue = newValue.is_array() ? newValue : Value(false);
    _fillCombo();
    _showEditButton();
    if (newId != oldId) valueTemplateChanged();
}

void Many2one::_showEditButton() {
    if (!editButton) return;
    // Needs both a value and an enabled combo, so callers that enable the combo do so before
    // calling this.
    editButton->setVisible(common::pycompat::truthy(currentValue) && widgetQtObj2->isEnabled());
}

void Many2one::comboActivated() { _search(); }

// Takes an [id, name] pair as it is, looks up the name of a bare id, and treats other values, 0
// included, as no value. So 7 becomes [7, "Ann"] after a read, and false empties the field.
void Many2one::setValue(const Value& val, const std::string&) {
    Value next = false;
    if (val.is_array() && val.size() == 2) {
        next = Value::array({val[0], val[1].is_string() ? val[1] : Value("")});
    } else if (val.is_number_integer() && val.get<int64_t>() != 0) {
        // Runs before currentValue is touched, so a read that throws leaves the old value. An
        // empty answer leaves the field without a value.
        const Value answer = odooConnector->rpcConnector().read(relation, Value::array({"display_name"}),
                                                                Value::array({val}));
        if (answer.is_array() && !answer.empty()) {
            const Value name = answer[0].value("display_name", Value(""));
            next = Value::array({val, name.is_string() ? name : Value("")});
        }
    }
    currentValue = next;
    _fillCombo();
    _showEditButton();
}

// Gives the bare id: [7, "Ann"] gives 7, and a field without a value gives false.
Value Many2one::value() const {
    try {
        if (currentValue.is_boolean() || currentValue.is_number_integer()) return currentValue;
        if (currentValue.is_array() && !currentValue.empty()) return currentValue[0];
        return false;
    } catch (const std::exception& error) {
        uoc::logMessage("error",
                        "Error during getting value from many2one field " + common::pycompat::repr(Value(fieldName)) +
                            ": " + kestrova::filesystem::exceptionRepr(error),
                        "value");
        return nullptr;
    }
}

// The result is a string in every case, which lets _restoreText and _editingFinished read it as
// one without a test.
Value Many2one::valueInterface() const {
    if (currentValue.is_array() && currentValue.size() == 2 && currentValue[1].is_string()) return currentValue[1];
    return "";
}

void Many2one::setReadonly(bool val) {
    OdooFieldTemplate::setReadonly(val);
    if (val) {
        widgetQtObj2->setEnabled(false);
        // Qt deletes the line edit here, and the search connections made on it go too.
        widgetQtObj2->setEditable(false);
        if (editButton) editButton->hide();
        widgetQtObj2->setStyleSheet(QString::fromStdString(k::SELECTION_STYLE + k::READONLY_STYLE));
    } else {
        widgetQtObj2->setEnabled(true);
        widgetQtObj2->setEditable(true);
        widgetQtObj2->setInsertPolicy(QComboBox::NoInsert);
        // Making the combo editable again creates a new line edit, which needs the completer, the
        // signals and the name put back. If it was editable all along, the line edit is the same
        // one and _attachCompleter returns at once.
        _attachCompleter();
        _restoreText();
        _showEditButton();
        if (required)
            uoc::setRequiredBackground(widgetQtObj2, QString::fromStdString(k::SELECTION_STYLE));
        else
            widgetQtObj2->setStyleSheet(QString::fromStdString(k::SELECTION_STYLE));
    }
}

void Many2one::setInvisible(bool val) {
    if (isChatterWidget) return;
    OdooFieldTemplate::setInvisible(val);
    if (labelQtObj) labelQtObj->setVisible(!val);
    widgetQtObj2->setVisible(!val);
    if (editButton) editButton->setVisible(common::pycompat::truthy(currentValue) && !val);
}

void Many2one::setViewObject() {
    // Deletes the form of the previous dialog. It must have no other owner by then, which is why
    // the dialog methods detach it before they return.
    viewObj.reset(odooConnector->initFormViewObj(relation));
}

void Many2one::indexChanged() {
    // Refilling the combo moves its index too, and that must not be taken for a choice.
    if (_updating) return;
    const QVariant data = widgetQtObj2->currentData();
    // The type of the entry's data tells the kinds apart: the action entries carry text, records
    // carry an integer id, and the blank entry carries false.
    if (data.typeId() == QMetaType::QString) {
        if (data.toString() == QLatin1String(CREATE_ITEM)) return _createAndEdit();
        if (data.toString() == QLatin1String(SEARCH_MORE_ITEM)) return _searchMore();
    }
    const bool isId = data.isValid() && (data.typeId() == QMetaType::LongLong || data.typeId() == QMetaType::Int);
    // The blank entry's false is no integer, so choosing it lands here and clears the value, if
    // there is one.
    if (!isId || data.toLongLong() == 0) {
        if (common::pycompat::truthy(currentValue)) _setCurrent(false);
        return;
    }
    const int64_t id = data.toLongLong();
    const Value current = value();
    // Choosing the record already held does nothing, not even a refill.
    if (!current.is_number_integer() || current.get<int64_t>() != id)
        _setCurrent(Value::array({id, widgetQtObj2->currentText().toStdString()}));
}

// ------------------------------------------------------------------ the server search

void Many2one::_attachCompleter() {
    QLineEdit* edit = lineEdit();
    // Each line edit is wired once; connecting the same one again would run every handler twice
    // per signal.
    if (!edit || edit == _attachedLineEdit) return;
    _attachedLineEdit = edit;
    _completer = new QCompleter(_completerModel, this);
    // The server has already matched the text, possibly on more than the shown name. Filtering
    // again on the client would hide such records.
    _completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    _completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this, &Many2one::_proposalChosen);
    edit->setCompleter(_completer);
    connect(edit, &QLineEdit::textEdited, this, &Many2one::_textEdited);
    connect(edit, &QLineEdit::editingFinished, this, &Many2one::_editingFinished);
}

void Many2one::_textEdited(const QString& text) {
    if (_updating) return;
    // Emptying the text clears the value at once. The pending search is stopped so that its popup
    // does not open over an empty field.
    if (text.isEmpty()) {
        _searchTimer->stop();
        if (common::pycompat::truthy(currentValue)) _setCurrent(false);
        return;
    }
    _searchTimer->start();
}

void Many2one::_search() {
    QLineEdit* edit = lineEdit();
    if (!edit || relation.empty()) return;
    const Proposals proposals = nameSearch(edit->text().toStdString());
    // Cleared after the search has answered, so a search that throws leaves the earlier proposals
    // as they were.
    _completerModel->clear();
    for (const auto& [id, name] : proposals) {
        auto* item = new QStandardItem(QString::fromStdString(name));
        item->setData(QVariant::fromValue(id), Qt::UserRole);
        _completerModel->appendRow(item);
    }
    if (!proposals.empty() && _completer) {
        // Opens the popup on the whole model, as the rows are already the answer to what was
        // typed.
        _completer->setCompletionPrefix(QString());
        _completer->complete();
    }
}

// Evaluates the domain at each search, because it may depend on what the form holds at that
// moment; a DomainEvaluationError goes up to withDomainMessage. Rows that are no [id, name] pair
// are skipped and a name that is no text becomes empty: [[7, "Ann"], [8, false]] gives 7 with
// "Ann" and 8 with "".
Many2one::Proposals Many2one::nameSearch(const std::string& text, int limit) {
    const Value kwargs{{"name", text}, {"domain", evaluatedDomain()}, {"limit", limit}};
    const Value answer = odooConnector->rpcConnector().callCustomMethod(relation, "name_search", Value::array(), kwargs,
                                                                        evaluatedContext());
    Proposals out;
    if (!answer.is_array()) return out;
    for (const auto& row : answer)
        if (row.is_array() && row.size() == 2 && row[0].is_number_integer())
            out.emplace_back(row[0].get<int64_t>(), row[1].is_string() ? row[1].get<std::string>() : std::string());
    return out;
}

Value Many2one::_recordValues() const {
    auto* form = dynamic_cast<views::TemplateView*>(formView);
    // A parent that is not a view has no field values to offer, so expressions see none.
    if (!form) return Value::object();
    return uoc::recordValues(form->expressionFields(), form->formVals.is_object() ? form->formVals : Value::object());
}

// The arch's domain comes before the definition's. A list in the definition is used as it stands,
// text from either place is evaluated, and with neither the search is unrestricted.
Value Many2one::evaluatedDomain() const {
    std::string text = xmlAttr("domain");
    Value fromDefinition = fieldPyDefinition.value("domain", Value());
    if (text.empty()) {
        if (fromDefinition.is_array()) return fromDefinition;
        if (fromDefinition.is_string()) text = fromDefinition.get<std::string>();
    }
    if (text.empty()) return Value::array();
    try {
        uoc::EvalScope names;
        const Value record = _recordValues();
        for (const auto& [key, v] : record.items()) names[key] = uoc::EvalValue::fromJson(v);
        Value context = Value::object();
        // Without the user's context the domain is still evaluated, with an empty context and a
        // null uid.
        try {
            context = odooConnector ? odooConnector->rpcConnector().contextUser() : Value::object();
        } catch (const std::exception&) {
        }
        // Set after the record's fields, so a field called context or uid gives way to these two.
        names["context"] = uoc::EvalValue::fromJson(context);
        names["uid"] = uoc::EvalValue::fromJson(context.value("uid", Value(nullptr)));
        // With 7 in the form's partner_id, the text [('id', '=', partner_id)] becomes [["id", "=",
        // 7]]. A name that is not in scope fails the evaluation and ends in the catch below.
        const uoc::EvalValue result = uoc::restrictedDomainEval(text, names);
        // anything but a list would search without the domain, as an unreadable one would
        if (!result.isSequence()) throw uoc::EvalError("the domain is not a list");
        const auto json = uoc::rpcValue(result);
        if (!json || !json->is_array()) throw uoc::EvalError("the domain holds values the ERP cannot take");
        return *json;
    } catch (const std::exception& error) {
        const std::string message = "Unable to evaluate the domain " + common::pycompat::repr(Value(text)) + " of " +
                                    common::pycompat::repr(Value(fieldName)) + ": " + error.what();
        uoc::logMessage("debug", message, "evaluatedDomain");
        // searching without the domain would offer records the field must not take
        throw DomainEvaluationError(message);
    }
}

Value Many2one::evaluatedContext() const {
    auto* form = dynamic_cast<views::TemplateView*>(formView);
    // Without a form the context is evaluated with no field values to refer to.
    if (!form) return uoc::evaluateContext(Value(context), nullptr);
    const uoc::FieldsDict widgets = form->expressionFields();
    return uoc::evaluateContext(Value(context), &widgets);
}

void Many2one::_proposalChosen(const QModelIndex& index) {
    // _search stores each record's id under this role; a row without one, or with 0, is ignored.
    const QVariant id = index.data(Qt::UserRole);
    if (!id.isValid() || id.toLongLong() == 0) return;
    _setCurrent(Value::array({id.toLongLong(), index.data(Qt::DisplayRole).toString().toStdString()}));
}

void Many2one::_editingFinished() {
    if (_updating) return;
    QLineEdit* edit = lineEdit();
    if (!edit) return;
    // Typed text that was not turned into a choice is dropped: with "Ann" held, leaving the field
    // after typing "Bo" shows "Ann" again. Stopping the timer keeps the proposals from opening
    // after the user has left.
    if (edit->text().toStdString() != valueInterface().get<std::string>()) {
        _searchTimer->stop();
        _restoreText();
    }
}

// ------------------------------------------------------------------ the record dialogs

void Many2one::editItem() {
    if (!common::pycompat::truthy(currentValue)) return;
    // Copied because the id is needed after the dialog, and setValue below replaces the value it
    // came from.
    const Value id = currentValue[0];
    QDialog dialog;
    setViewObject();
    viewObj->loadIds(id);
    auto* layout = new QVBoxLayout(&dialog);
    uoc::setLayoutMarginAndSpacing(layout);
    // The form scrolls inside the dialog, so a tall form never pushes Ok and Cancel off a
    // small screen.
    QScrollArea* scroll = views::recordScrollArea(viewObj.get());
    layout->addWidget(scroll);
    auto [buttons, ok, cancel] = views::recordDialogButtons(dialog);
    layout->addLayout(buttons);
    dialog.setStyleSheet(QString::fromStdString(k::BACKGROUND_WHITE));
    dialog.adjustSize();
    views::fitRecordDialog(dialog, 1000, 750);
    const int result = views::runRecordDialog(dialog);
    // A scroll area owns its widget and would delete the form together with the dialog, while
    // viewObj still points to it. The form is therefore taken out and detached before the dialog
    // goes out of scope.
    scroll->takeWidget();
    viewObj->setParent(nullptr);
    if (result != QDialog::Accepted) return;
    Value values = Value::object();
    // Sends just the fields the user changed; with none, nothing is written.
    for (const auto& [name, widget] : viewObj->fieldsChanged) values[name] = widget->value();
    if (values.empty()) return;
    odooConnector->rpcConnector().write(relation, values, id);
    // Loads the record again by its id, since the edit may have changed its name. The id is the
    // same and setValue does not report, so the report is made separately.
    setValue(id);
    valueTemplateChanged();
}

void Many2one::_searchMore() {
    const std::vector<int64_t> picked =
        widgets::pickRecords(odooConnector, relation, evaluatedDomain(), false,
                             QStringLiteral("Search: %1").arg(QString::fromStdString(fieldStringInterface)));
    // The combo still stands on the "Search more" entry, so leaving without a pick refills it to
    // show the current value again.
    if (picked.empty()) return _fillCombo();
    // The picker gives back ids, so the name has to be read before the pair can be set.
    const Value answer = odooConnector->rpcConnector().read(relation, Value::array({"display_name"}),
                                                            Value::array({picked.front()}));
    if (!answer.is_array() || answer.empty()) return _fillCombo();
    const Value name = answer[0].value("display_name", Value(""));
    _setCurrent(Value::array({picked.front(), name.is_string() ? name : Value("")}));
}

void Many2one::_createAndEdit() {
    QDialog dialog;
    setViewObject();
    viewObj->loadIds(Value::array());
    auto [buttons, ok, cancel] = views::recordDialogButtons(dialog);
    auto* layout = new QVBoxLayout(&dialog);
    uoc::setLayoutMarginAndSpacing(layout);
    // The dialog wears the palette's primary colour as a frame round the form and under the
    // buttons; the form keeps its own white, and scrolls inside a dialog that fits the screen,
    // so Ok and Cancel stay in reach.
    QScrollArea* scroll = views::recordScrollArea(viewObj.get());
    scroll->setStyleSheet(QString::fromStdString(k::MAIN_STYLE));
    layout->addWidget(scroll);
    layout->addLayout(buttons);
    dialog.setStyleSheet(QString::fromStdString(k::VIOLET_BACKGROUND()));
    // As tall as the whole form asks, where the screen has the room.
    const int wanted = layout->sizeHint().height() - scroll->sizeHint().height() + viewObj->sizeHint().height() +
                       2 * scroll->frameWidth();
    // The wanted height swaps the scroll area's own hint for the form's and adds both frame edges.
    // With a layout hint of 300, a scroll hint of 200, a form of 900 and a frame of 1, that is 300
    // - 200 + 900 + 2 = 1002.
    views::fitRecordDialog(dialog, 800, wanted);
    const int result = views::runRecordDialog(dialog);
    // As in editItem, the form is taken back before the dialog can delete it; its fields are still
    // read below.
    scroll->takeWidget();
    viewObj->setParent(nullptr);
    if (result != QDialog::Accepted) return _fillCombo();
    Value values = Value::object();
    // Every field is sent, not just the changed ones as in editItem, because values the form
    // filled in by itself belong to the new record too.
    for (const auto& [name, widget] : viewObj->interfaceFieldsDict()) values[name] = widget->value();
    const Value newId = odooConnector->rpcConnector().create(relation, values);
    // An answer that is no usable id leaves the old value, and the refill moves the combo off
    // "Create".
    if (!newId.is_number_integer() || newId.get<int64_t>() == 0) return _fillCombo();
    // Goes through setValue because only the new id is known here; that call reads the record's
    // name.
    setValue(newId);
    valueTemplateChanged();
}

}  // namespace tabulo::objects
