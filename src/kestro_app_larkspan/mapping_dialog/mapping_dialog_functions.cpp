// The Mapping dialog's functions and its end: the editors' texts kept in the settings, the
// events, the read-only view, the checks before a save and the save itself.
#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include "kestro_app_larkspan/mapping_dialog/mapping_dialog.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog_detail.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"
#include "kestro_app_larkspan/mapping_dialog/python_editor.h"
#include "kestro_plm_core/cad/server_mapping.h"
#include "kestro_plm_core/cad/server_mapping_check.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestrova/filesystem/traced_error.h"

namespace kestro_app_larkspan {

using mapping_dialog_detail::qs;
namespace mapping_cad = kestro_plm_core::cad;

namespace {

// The index is also the event's row in event_list. A name outside EVENTS gives -1, which
// _showError checks before it selects a row.
int mappingEventIndex(const std::string& name) {
    for (std::size_t i = 0; i < mapping_cad::EVENTS.size(); ++i) {
        if (name == mapping_cad::EVENTS[i]) return static_cast<int>(i);
    }
    return -1;
}

// Text made of blanks counts as none, in line with _keepEditors, which does not store blank event
// text.
bool mappingEventHasText(const common::Value& events, const std::string& name) {
    auto found = events.find(name);
    return found != events.end() && found->is_string() && !qs(found->get<std::string>()).trimmed().isEmpty();
}

// The object's members sorted by name, character code by character code.
std::vector<std::string> mappingSortedKeys(const common::Value& object) {
    // Sorting gives errors() and identityLeftUnread() a fixed order of messages, whatever order
    // the object holds its members in.
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

// Writes the editors' texts back into values_. It has to run before _current_link or
// _current_event changes and before links are added or erased, or the text is lost or written
// through a stale pointer.
void MappingDialog::_keepEditors() {
    if (_current_link) {
        (*_current_link)["to_erp"] = to_erp_editor->toPlainText().toStdString();
        (*_current_link)["to_cad"] = to_cad_editor->toPlainText().toStdString();
    }
    if (!_current_event) return;
    const QString text = event_editor->toPlainText();
    common::Value& events = values_["events"];
    // An event's text is stored when it is neither blank nor exactly its template. Emptying the
    // editor of an event that had text therefore erases its entry, and the template is shown the
    // next time it is selected.
    if (!text.trimmed().isEmpty() && text.toStdString() != event_template(*_current_event)) {
        events[*_current_event] = text.toStdString();
    } else if (events.contains(*_current_event)) {
        events.erase(*_current_event);
    }
}

// A null link empties both editors and locks them. Callers keep the previous texts first, because
// they are overwritten here.
void MappingDialog::_showEditors(common::Value* link) {
    _current_link = link;
    // The flag is taken from the ERP's entry and not from the link's own copy, which
    // _refreshReadOnly brings up to date at a save.
    const bool readonlyField = link && truthOf(erpField(textOf(*link, "erp_field")), "readonly");
    for (PythonCodeEditorN* editor : {to_erp_editor, to_cad_editor}) {
        editor->getTextEdit()->setNoError();
        editor->setReadOnly(!link || !can_write);
    }
    // Comes after the loop, which unlocks both editors for a user who may write.
    if (readonlyField) to_erp_editor->setReadOnly(true);
    to_erp_editor->setEnabled(!readonlyField);
    to_erp_label->setText(QString::fromLatin1(readonlyField ? TO_ERP_READONLY_LABEL : TO_ERP_LABEL));
    // A read-only field's text is filled in although its editor is disabled: _keepEditors copies
    // the editor back into the link, and an empty one would wipe the stored text.
    to_erp_editor->setPlainText(link ? qs(textOf(*link, "to_erp")) : QString());
    to_cad_editor->setPlainText(link ? qs(textOf(*link, "to_cad")) : QString());
}

// Events that have text of their own are shown in bold; those left at their template are not
// stored and stay plain.
void MappingDialog::_showEvents() {
    const common::Value& events = values_["events"];
    for (std::size_t i = 0; i < mapping_cad::EVENTS.size(); ++i) {
        QListWidgetItem* item = event_list->item(static_cast<int>(i));
        if (!item) continue;
        QFont font = item->font();
        font.setBold(mappingEventHasText(events, mapping_cad::EVENTS[i]));
        item->setFont(font);
    }
}

void MappingDialog::_eventSelected(int index) {
    // The old event's text is kept while _current_event still names it; switched first, the text
    // would be stored under the new event. The bold marks follow at once, so they include what was
    // just kept.
    _keepEditors();
    _showEvents();
    if (index >= 0 && index < static_cast<int>(mapping_cad::EVENTS.size())) {
        _current_event = mapping_cad::EVENTS[static_cast<std::size_t>(index)];
    } else {
        _current_event.reset();
    }
    event_editor->getTextEdit()->setNoError();
    // With no event selected the editor's text is left standing, and _keepEditors ignores it since
    // there is no event to store it under.
    if (!_current_event) return;
    const common::Value& events = values_["events"];
    const std::string text = textOf(events, _current_event->c_str());
    // Looking at a template stores nothing, since _keepEditors compares the text with that same
    // template.
    event_editor->setPlainText(qs(text.empty() ? event_template(*_current_event) : text));
}

std::string MappingDialog::readOnlyText() const {
    // Who may not, and which group may, when the ERP says.
    std::string text = READ_ONLY_MESSAGE;
    if (args_.read_only_reason.empty()) return text;
    // The message's full stop makes way for the reason: a message ending in "not allowed." with
    // the reason "no write right" ends in "not allowed: no write right."
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text + ": " + args_.read_only_reason + ".";
}

// The relation editors and buttons take their state from can_write and not from the argument, so
// can_write has to agree with it before the call.
void MappingDialog::_setReadOnly(bool read_only) {
    read_only_label->setVisible(read_only);
    read_only_label->setToolTip(read_only ? qs(readOnlyText()) : QString());
    save_button->setEnabled(!read_only);
    event_editor->setReadOnly(read_only);
    // Refills both editors from the link, so typed text that _keepEditors has not stored yet is
    // replaced.
    _showEditors(_current_link);
    _updateEnabled();
}

void MappingDialog::_updateEnabled() {
    const std::optional<std::string> shown = cad();
    // Linking needs the right to write and a CAD with a name; an absent and an empty CAD both
    // disable the buttons.
    for (QPushButton* button : relation_buttons) button->setEnabled(can_write && shown && !shown->empty());
    const QString message = cadMessage();
    cad_label->setText(message);
    cad_label->setVisible(!message.isEmpty());
}

// Gathers every error instead of stopping at the first, links by CAD name and then events. It
// reads values_ alone, so text still in the editors has to be kept beforehand.
std::vector<CheckError> MappingDialog::errors() const {
    std::vector<CheckError> found;
    const common::Value& mapping = values_["mapping"];
    for (const std::string& cadName : mappingSortedKeys(mapping)) {
        const common::Value& cadLinks = mapping[cadName];
        for (std::size_t i = 0; i < cadLinks.size(); ++i) {
            const common::Value& link = cadLinks[i];
            const int index = static_cast<int>(i);
            std::vector<std::string> lacks;
            if (textOf(link, "cad").empty()) lacks.push_back("CAD property");
            if (textOf(link, "erp_field").empty()) lacks.push_back("ERP field");
            if (!lacks.empty()) {
                // People count links from 1 and the list from 0: the first link of a CAD named "X"
                // that lacks both ends reads "X: link 1 has no CAD property and no ERP field.",
                // while its place is stored as index 0.
                const std::string label = cadName + ": link " + std::to_string(index + 1);
                std::string what = lacks.front();
                if (lacks.size() > 1) what += " and no " + lacks[1];
                found.push_back({label, label + " has no " + what + ".", {"link", cadName, index, std::nullopt}});
                // A link that lacks an end is reported once, and its functions are not checked
                // until it is complete.
                continue;
            }
            for (const auto& [side, sideName] : {std::pair<const char*, const char*>{"to_erp", "to ERP"},
                                                 std::pair<const char*, const char*>{"to_cad", "to CAD"}}) {
                const std::string text = textOf(link, side);
                // Functions are optional, so a blank one is no error.
                if (qs(text).trimmed().isEmpty()) continue;
                const std::string label = cadName + ": " + link_label(link) + " " + sideName;
                try {
                    // Checked as compile_function checks it, with its MappingError, but without
                    // running the text: compiling runs the text's top-level statements, and the
                    // dialog would run whatever the ERP holds on the administrator's machine.
                    mapping_cad::check_function(text, label);
                } catch (const mapping_cad::MappingError& error) {
                    found.push_back({label, error.what(), {"link", cadName, index, std::string(side)}});
                }
            }
        }
    }
    const common::Value& events = values_["events"];
    for (const std::string& name : mappingSortedKeys(events)) {
        const std::string label = "event " + name;
        try {
            mapping_cad::check_function(textOf(events, name.c_str()), label);
        } catch (const mapping_cad::MappingError& error) {
            // An event has no place in a list of links and no side, hence the -1 and the empty
            // side; _showError finds it by name.
            found.push_back({label, error.what(), {"event", name, -1, std::nullopt}});
        }
    }
    return found;
}

// Brings the user to the place of one error: the tab, then the event or the link, then the editor
// at fault.
void MappingDialog::_showError(const CheckWhere& where) {
    if (where.kind == "event") {
        tabs->setCurrentIndex(1);
        const int row = mappingEventIndex(where.name);
        if (row < 0) return;  // an event the list does not offer: its message says which
        event_list->setCurrentRow(row);
        // Marked after the row is chosen, because _eventSelected takes the mark off again.
        event_editor->getTextEdit()->setError();
        return;
    }
    tabs->setCurrentIndex(0);
    // The CAD is chosen before links() is asked, since the index counts within that CAD's own
    // links.
    cad_combo->setCurrentIndex(cad_combo->findData(qs(where.name)));
    const common::Value& shownLinks = links();
    if (where.index >= 0 && where.index < static_cast<int>(shownLinks.size())) {
        const common::Value link = shownLinks[static_cast<std::size_t>(where.index)];
        selectLink(link);
    }
    // A link that lacks an end has no side and no editor to mark. The mark comes after selectLink,
    // because _showEditors removes it from both editors.
    if (!where.side) return;
    (*where.side == "to_erp" ? to_erp_editor : to_cad_editor)->getTextEdit()->setError();
}

// Copies the read-only flag of the kept ERP entries to the links of every CAD, not just the one
// shown. A link whose field has no entry keeps the flag it had.
void MappingDialog::_refreshReadOnly() {
    std::map<std::string, bool> readonly;
    for (const auto& entry : values_["erp_fields"]) readonly[textOf(entry, "name")] = truthOf(entry, "readonly");
    for (auto& [cadName, cadLinks] : values_["mapping"].items()) {
        for (auto& link : cadLinks) {
            auto found = readonly.find(textOf(link, "erp_field"));
            if (found != readonly.end()) link["readonly"] = found->second;
        }
    }
}

// Gives one line for each CAD and identity field that neither a link nor a CAD default fills, and
// an empty text when there is no such gap. CADs without an entry in the mapping are not looked at.
std::string MappingDialog::identityLeftUnread() const {
    std::string said;
    const common::Value& mapping = values_["mapping"];
    for (const std::string& cadName : mappingSortedKeys(mapping)) {
        std::vector<std::pair<std::string, std::string>> defaults;
        // Defaults that are missing or cannot be read count as none, so the question is then asked
        // on the links alone.
        if (_cad_defaults) {
            try {
                defaults = _cad_defaults(cadName);
            } catch (const std::exception&) {
            }
        }
        const auto label = _cad_labels.find(cadName);
        for (const auto& [field, words] : args_.product_identity) {
            bool read = false;
            // A link counts when it has a CAD property and no language: a translation does not
            // fill the identity field itself.
            for (const auto& link : mapping[cadName])
                read = read || (textOf(link, "erp_field") == field && textOf(link, "language").empty() &&
                                !textOf(link, "cad").empty());
            for (const auto& [property, defaulted] : defaults) read = read || defaulted == field;
            if (read) continue;
            said += (said.empty() ? "" : "\n") + std::string("With this mapping every ") +
                    (label == _cad_labels.end() ? cadName : label->second) + " part would be saved without its " +
                    words + ": no CAD property is linked to " + field + ".";
        }
    }
    return said;
}

bool MappingDialog::saveToErp() {
    if (!can_write) {
        // Nothing is put back, checked or written; the error line says why, since the
        // unattended run reads the reason of a false answer there (an empty line read as a
        // failure without a cause).
        error_label->setText(qs(readOnlyText()));
        return false;
    }
    // The order matters: the texts still in the editors have to be in values_ before errors()
    // checks them, or the last edit would be neither checked nor written.
    _keepEditors();
    _refreshReadOnly();
    const std::vector<CheckError> found = errors();
    if (!found.empty()) {
        QStringList messages;
        for (const auto& error : found) messages << qs(error.message);
        error_label->setText(messages.join(QLatin1Char('\n')));
        // All messages are listed in the error line, but the dialog can go to one place, so it
        // goes to the first.
        _showError(found.front().where);
        return false;
    }
    // Asked before it is written: a mapping that reads no part's code or name makes every save
    // fail on every tray (issue 88 asked for it).
    if (const std::string unread = identityLeftUnread(); !unread.empty()) {
        if (!kestro_plm_core::client::prompts().askYesNo(this, unread + "\n\nSave the mapping all the same?")) {
            error_label->setText(qs("Not saved: " + unread));
            return false;
        }
    }
    try {
        // A missing callback takes the same path as a failing save, so the dialog stays open and
        // the error line gives the cause.
        if (!_save) throw std::runtime_error("the settings cannot be written here");
        const common::Value copy = values_;
        _save(copy);
    } catch (const MappingSavedWithIssues& error) {
        // Written, but some functions cannot be used: say so in the callback's own words.
        error_label->setText(qs(error.what()));
        // The answer is false although the settings are written, so a caller cannot read false as
        // "nothing was saved"; the error line tells the two apart.
        return false;
    } catch (const std::exception& error) {
        error_label->setText(qs("Not saved: " + kestrova::filesystem::exceptionText(error)));
        return false;
    }
    // Reached when the save raised nothing: the one path that closes the dialog as accepted and
    // answers true.
    error_label->clear();
    accept();
    return true;
}

}  // namespace kestro_app_larkspan
