// The Mapping dialog's ERP product fields: read once and kept, listed, filtered and chosen,
// with the relations of a field by language and how far they are filled.
#include <algorithm>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "kestro_app_larkspan/mapping_dialog/mapping_dialog.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog_detail.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"
#include "kestrova/filesystem/traced_error.h"

namespace kestro_app_larkspan {

using mapping_dialog_detail::ERP_TYPE_COLUMN;
using mapping_dialog_detail::qs;

namespace {

// The empty string stands for a field's plain relation, the one relationLanguages puts first.
std::string mappingLinkLanguage(const common::Value& link) { return textOf(link, "language"); }

}  // namespace

// Merges the ERP's fields into the kept entries by name. Nothing is erased, so an entry the ERP no
// longer reports stays. When the read fails, the entries and the table are left as they were.
void MappingDialog::readErpFields() {
    std::vector<vuvidevur::core::ErpField> fields;
    try {
        // A missing reader is thrown as an error so that it ends in the same handler as a failing
        // one, with the log entry and the error line.
        if (!_product_fields) throw std::runtime_error("the ERP's fields cannot be read here");
        fields = _product_fields();
    } catch (const std::exception& error) {
        mapping_dialog_detail::logFailure("ERP fields not read", error);
        error_label->setText(qs("Cannot read the ERP fields: " + kestrova::filesystem::exceptionText(error)));
        return;
    }
    common::Value& entries = values_["erp_fields"];
    for (const auto& field : fields) {
        // Entries appended by this loop are searched too, so a name reported twice gives one entry
        // and its second report changes just the read-only flag.
        auto kept = std::find_if(entries.begin(), entries.end(),
                                 [&](const common::Value& entry) { return textOf(entry, "name") == field.name; });
        if (kept != entries.end()) {
            // The ERP's word on read-only decides whether a link may write the field: it is
            // taken anew; the rest of the kept entry stays as it was saved. Kept as saved, a
            // field the ERP has made read-only since stayed writable in the mapping, and every
            // Upload sent the ERP a value of a field it refuses (the save's refresh of the
            // links' flags reads these entries).
            (*kept)["readonly"] = field.readonly;
            continue;
        }
        common::Value entry = common::Value::object();
        entry["name"] = field.name;
        entry["label"] = field.label;
        entry["type"] = field.type;
        entry["relation"] = field.relation;
        entry["translatable"] = field.translatable;
        entry["readonly"] = field.readonly;
        entries.push_back(std::move(entry));
    }
    _showErpFields();
}

common::Value MappingDialog::erpField(const std::optional<std::string>& name) const {
    for (const auto& entry : values_["erp_fields"]) {
        if (name && textOf(entry, "name") == *name) return entry;
    }
    common::Value entry = common::Value::object();
    entry["name"] = name ? common::Value(*name) : common::Value(nullptr);
    return entry;
}

// Row i shows entry i of "erp_fields". The filter hides rows instead of leaving them out, because
// filtering, selecting and marking all use the row number as the entry's index.
void MappingDialog::_showErpFields() {
    const std::optional<std::string> remembered = _current_field;
    // The table's own signals are held back while its rows are emptied and refilled, so nothing
    // connected to them acts on a half-built list.
    erp_table->blockSignals(true);
    erp_table->setRowCount(0);
    for (const auto& entry : values_["erp_fields"]) {
        const int row = erp_table->rowCount();
        erp_table->insertRow(row);
        std::vector<std::string> notes;
        if (std::string relation = textOf(entry, "relation"); !relation.empty()) notes.push_back("relational: " + relation);
        if (truthOf(entry, "translatable")) notes.push_back("translatable");
        if (truthOf(entry, "readonly")) notes.push_back("read-only");
        std::string note;
        // A read-only field related to product.category gets the note "relational:
        // product.category, read-only".
        for (const auto& n : notes) note += (note.empty() ? "" : ", ") + n;
        erp_table->setItem(row, 0, new QTableWidgetItem(qs(textOf(entry, "name"))));
        erp_table->setItem(row, 1, new QTableWidgetItem(qs(textOf(entry, "label"))));
        erp_table->setItem(row, ERP_TYPE_COLUMN, new QTableWidgetItem(qs(textOf(entry, "type"))));
        erp_table->setItem(row, 3, new QTableWidgetItem(qs(note)));
    }
    erp_table->blockSignals(false);
    _filterErpFields();
    // Reset after the filter, which still needs the current field to keep its row shown. A
    // remembered name now differs from the current one, so _selectField rebuilds the relations
    // even when the same field is chosen again.
    _current_field.reset();
    _selectField(remembered);
}

// The check boxes hold a field back unless it is the current one or is linked. The search then
// applies to linked and current fields as well.
bool MappingDialog::fieldShown(const common::Value& field) {
    const std::string name = textOf(field, "name");
    // A field that is both read-only and relational needs both boxes ticked.
    const bool held = (truthOf(field, "readonly") && !readonly_check->isChecked()) ||
                      (!textOf(field, "relation").empty() && !relational_check->isChecked());
    if (held && !(_current_field && *_current_field == name)) {
        const common::Value& shownLinks = links();
        const bool linked = std::any_of(shownLinks.begin(), shownLinks.end(),
                                        [&](const common::Value& link) { return textOf(link, "erp_field") == name; });
        if (!linked) return false;
    }
    return matches(erp_search->text(), {qs(name), qs(textOf(field, "label"))});
}

void MappingDialog::_filterErpFields() {
    const common::Value& entries = values_["erp_fields"];
    // Row and entry are paired by number, so the loop ends with the shorter of the two.
    for (int row = 0; row < erp_table->rowCount() && row < static_cast<int>(entries.size()); ++row) {
        erp_table->setRowHidden(row, !fieldShown(entries[static_cast<std::size_t>(row)]));
    }
    // The types' column as wide as the longest type shown, measured again whenever the rows
    // shown change: measured on the rows first shown only, it cut a read-only field's
    // "selection" to "select..." once the read-only fields were shown. (Sized on the hidden rows
    // too, a type no row shows, "properties_definition", would crowd the notes out.)
    int typeWidth = erp_table->horizontalHeader()->sectionSizeHint(ERP_TYPE_COLUMN);
    // The header's own hint is the least width. With a hint of 60 and shown types 45 and 88 wide,
    // the column becomes 89 when the grid is drawn.
    for (int row = 0; row < erp_table->rowCount(); ++row)
        if (!erp_table->isRowHidden(row))
            typeWidth = std::max(typeWidth, erp_table->sizeHintForIndex(erp_table->model()->index(row, ERP_TYPE_COLUMN)).width() +
                                                (erp_table->showGrid() ? 1 : 0));
    erp_table->horizontalHeader()->resizeSection(ERP_TYPE_COLUMN, typeWidth);
}

// Selects the field's row by name. No name, or one that is not among the entries, clears the
// selection and leaves no current field.
void MappingDialog::_selectField(const std::optional<std::string>& name) {
    int row = -1;
    if (name) {
        const common::Value& entries = values_["erp_fields"];
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (textOf(entries[i], "name") == *name) {
                row = static_cast<int>(i);
                break;
            }
        }
    }
    // To reveal a hidden row the search is emptied; the two check boxes stay as the user set them.
    if (row >= 0 && erp_table->isRowHidden(row)) erp_search->clear();
    if (row >= 0 && row < erp_table->rowCount()) {
        selectWholeRow(erp_table, row);
        erp_table->scrollToItem(erp_table->item(row, 0));
    } else {
        erp_table->clearSelection();
    }
    // Skipped when the field found is already the current one, as rebuilding the relations would
    // take the shown link out of the editors. A name not found goes through, which empties the
    // relations.
    if (_current_field != name || row < 0) _fieldSelected();
}

void MappingDialog::_fieldSelected() {
    // Has to come first: it writes through _current_link, which _showLinks sets to null.
    _keepEditors();
    const int row = erp_table->currentRow();
    // The table keeps its current row after its selection is cleared, so the row number alone does
    // not tell whether a field is selected.
    const bool selected = erp_table->selectionModel() && !erp_table->selectionModel()->selectedRows().isEmpty();
    const common::Value& entries = values_["erp_fields"];
    if (selected && row >= 0 && row < static_cast<int>(entries.size())) {
        _current_field = textOf(entries[static_cast<std::size_t>(row)], "name");
    } else {
        _current_field.reset();
    }
    _showLinks();
}

// Asked for once. A failure is remembered as an empty list, so it is not tried again, and a
// translatable field then has its plain relation and those its links name.
const std::vector<std::string>& MappingDialog::languages() {
    if (!_language_codes) {
        std::vector<std::string> codes;
        try {
            if (_languages) {
                for (const auto& [code, name] : _languages()) codes.push_back(code);
            }
        } catch (const std::exception&) {
            codes.clear();
        }
        _language_codes = std::move(codes);
    }
    return *_language_codes;
}

// The order returned becomes the order of the relations table's rows. A translatable field with
// the codes en_US and fr_FR and a link in de_DE gives "", en_US, fr_FR, de_DE.
std::vector<std::string> MappingDialog::relationLanguages(const common::Value& field) {
    std::vector<std::string> out{""};
    auto add = [&](const std::string& language) {
        if (std::find(out.begin(), out.end(), language) == out.end()) out.push_back(language);
    };
    if (truthOf(field, "translatable")) {
        for (const auto& code : languages()) {
            if (!code.empty()) add(code);
        }
    }
    // Languages found in links are added even if the field is not translatable or the ERP does not
    // list them, so that such a link can still be seen and cleared.
    const std::string name = textOf(field, "name");
    for (const auto& link : links()) {
        if (textOf(link, "erp_field") == name) add(mappingLinkLanguage(link));
    }
    return out;
}

// The pointer leads into the list of links itself, so it must not be used after a link is added or
// erased. Null means the relation has no link yet.
common::Value* MappingDialog::fieldLink(const std::string& field_name, const std::string& language) {
    for (auto& link : links()) {
        if (textOf(link, "erp_field") == field_name && mappingLinkLanguage(link) == language) return &link;
    }
    return nullptr;
}

// With three relations of which one has a CAD property, the state is FIELD_PARTIAL and the other
// two are returned as missing. With none filled the state is empty and all three are returned.
std::pair<std::string, std::vector<std::string>> MappingDialog::fieldState(const common::Value& field) {
    const std::vector<std::string> relations = relationLanguages(field);
    const std::string name = textOf(field, "name");
    std::vector<std::string> missing;
    for (const auto& language : relations) {
        const common::Value* link = fieldLink(name, language);
        if (!link || textOf(*link, "cad").empty()) missing.push_back(language);
    }
    // The plain relation is in every list, so equal sizes mean that nothing is linked and not that
    // there was nothing to link.
    if (missing.size() == relations.size()) return {"", missing};
    return {missing.empty() ? FIELD_FULL : FIELD_PARTIAL, missing};
}

// Looks across fields and languages, since canDrop uses it to hold a CAD property to one relation.
bool MappingDialog::cadLinked(const std::string& name) {
    const common::Value& shownLinks = links();
    return std::any_of(shownLinks.begin(), shownLinks.end(),
                       [&](const common::Value& link) { return textOf(link, "cad") == name; });
}

std::optional<common::Value> MappingDialog::_currentFieldInfo() const {
    if (!_current_field || _current_field->empty()) return std::nullopt;
    return erpField(_current_field);
}

}  // namespace kestro_app_larkspan
