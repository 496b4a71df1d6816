// The Mapping dialog's relations: linking CAD properties to them (drop, button, double-click,
// mapProperty), the relations table with its ticks, and the selections kept in step.
#include <set>

#include <QColor>
#include <QFont>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTableWidget>

#include "common/pycompat.h"
#include "kestro_app_larkspan/mapping_dialog/cad_property_list.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_dialog_detail.h"
#include "kestro_app_larkspan/mapping_dialog/mapping_model.h"

namespace kestro_app_larkspan {

using mapping_dialog_detail::qs;

namespace {

// Sets a flag for the time of a scope and puts back the value it found.
class MappingSyncingScope {
public:
    // The value found is put back, not false, so that scopes can nest: one opened in
    // _selectCadOfLink while selectLink holds its own leaves the flag set when it ends.
    explicit MappingSyncingScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~MappingSyncingScope() { flag_ = saved_; }
    // A copy would put the flag back a second time, at the end of the wrong scope.
    MappingSyncingScope(const MappingSyncingScope&) = delete;
    MappingSyncingScope& operator=(const MappingSyncingScope&) = delete;

private:
    // Held by reference, so the flag has to outlive the scope.
    bool& flag_;
    bool saved_;
};

// The text has to match exactly, upper and lower case included. Null means the list does not show
// the property.
QListWidgetItem* mappingListItemNamed(QListWidget* list, const std::string& name) {
    const QString text = qs(name);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) return list->item(i);
    }
    return nullptr;
}

}  // namespace

// ---- linking ------------------------------------------------------------------------------

int MappingDialog::dropRow(int row) {
    // Settles which relation a property goes to: the row given, else the selected one, else the
    // first without a CAD property, else -1. With three relations, the first filled and nothing
    // selected, row -1 gives 1.
    const int count = static_cast<int>(_relation_languages.size());
    if (row >= 0 && row < count) return row;
    const int current = link_table->currentRow();
    // The selection is asked as well, because the table can have a current row with nothing
    // selected.
    if (link_table->selectionModel()->hasSelection() && current >= 0 && current < count) return current;
    for (int i = 0; i < count; ++i) {
        const common::Value* link =
            _current_field ? fieldLink(*_current_field, _relation_languages[static_cast<std::size_t>(i)]) : nullptr;
        // A link that exists without a CAD property still counts as free.
        if (!link || textOf(*link, "cad").empty()) return i;
    }
    return -1;
}

// Asks without changing anything, so it can be called repeatedly during a drag. It needs the right
// to write, a CAD, a current field and a relation to drop on.
bool MappingDialog::canDrop(const std::string& kind, const std::string& name, int row) {
    if (kind != "cad") return false;
    if (!can_write || !cad() || !_current_field) return false;
    const int target = dropRow(row);
    if (target < 0) return false;
    // A property that is already linked may be dropped again on the relation it fills, but on no
    // other, which keeps it to one ERP field.
    if (!cadLinked(name)) return true;
    const common::Value* link = fieldLink(*_current_field, _relation_languages[static_cast<std::size_t>(target)]);
    return link && textOf(*link, "cad") == name;
}

void MappingDialog::dropped(const std::string& kind, const std::string& name, int row) {
    // dropRow gives the same row here as inside canDrop, as nothing changes between the two calls,
    // and canDrop has already ruled out -1.
    if (canDrop(kind, name, row)) setRelation(dropRow(row), name);
}

// Neither the right to write nor the rule of one ERP field per property is checked here, so
// canDrop has to agree first. A link that exists keeps its functions and has just its CAD property
// replaced.
void MappingDialog::setRelation(int row, const std::string& name) {
    // Kept before the list grows: adding a link can move the others, and _current_link points at
    // one of them.
    _keepEditors();
    std::optional<common::Value> field = _currentFieldInfo();
    if (!field || row < 0 || row >= static_cast<int>(_relation_languages.size())) return;
    const std::string language = _relation_languages[static_cast<std::size_t>(row)];
    common::Value* link = fieldLink(textOf(*field, "name"), language);
    if (!link) {
        common::Value made = new_link();
        set_erp_field(made, *field, language);
        common::Value& all = links();
        all.push_back(std::move(made));
        // The new link was moved into the list, so the pointer is taken from there and not from
        // the local value.
        link = &all.back();
    }
    (*link)["cad"] = name;
    error_label->clear();
    _showLinks();
    // _showLinks has emptied and refilled the table, so the row has to be selected again.
    selectWholeRow(link_table, row);
}

// Links the CAD property selected in the list to the row given, or to the table's current row
// without one. A refusal shows in the error line and not in a return value.
void MappingDialog::setSelectedProperty(std::optional<int> row) {
    const int target = row.value_or(link_table->currentRow());
    QListWidgetItem* item = cad_list->currentItem();
    if (!item || target < 0 || target >= static_cast<int>(_relation_languages.size())) {
        error_label->setText(QStringLiteral("Select a CAD property and a relation."));
        return;
    }
    const std::string name = item->text().toStdString();
    if (!canDrop("cad", name, target)) {
        // Of canDrop's reasons for refusing, this one gets its own words. The others leave the
        // line empty, and mapProperty then supplies a message itself.
        if (can_write && cadLinked(name)) {
            error_label->setText(qs(name + " is already linked: one ERP field per CAD property."));
        } else {
            error_label->clear();
        }
        return;
    }
    setRelation(target, name);
}

std::vector<std::string> MappingDialog::cadPropertyNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < cad_list->count(); ++i) names.push_back(cad_list->item(i)->text().toStdString());
    return names;
}

// Links by name through the same selections and checks as the button. An empty answer means the
// link is there; otherwise the answer is the reason. The field and the property stay selected
// either way.
std::string MappingDialog::mapProperty(const std::string& cad_name, const std::string& field_name,
                                       const std::string& language) {
    error_label->clear();
    _selectField(field_name);
    // _selectField leaves no current field when the name is unknown, which is how a missing field
    // is noticed.
    if (_current_field != field_name) return "the ERP has no field " + field_name;
    QListWidgetItem* item = mappingListItemNamed(cad_list, cad_name);
    if (!item) {
        std::string read;
        // The names read are listed to help find a misspelling: "the file has no property Titel
        // (read: Title, Author)".
        for (const auto& name : cadPropertyNames()) read += (read.empty() ? "" : ", ") + name;
        return "the file has no property " + cad_name + " (read: " + read + ")";
    }
    cad_list->setCurrentItem(item);
    auto position = std::find(_relation_languages.begin(), _relation_languages.end(), language);
    if (position == _relation_languages.end()) {
        return field_name + " has no relation for the language " + common::pycompat::repr(language);
    }
    // Looks the link up anew at each call, since setting the property can add to the list and make
    // an earlier pointer stale.
    auto linked = [&] {
        const common::Value* link = fieldLink(field_name, language);
        return link && textOf(*link, "cad") == cad_name;
    };
    // A link that already stands is a success with nothing written, even for a user who may not
    // write.
    if (!linked()) {
        // A user who may not write gets the reason itself: setting the property would only
        // empty the error line and answer "not linked" without saying why.
        if (!can_write) return readOnlyText();
        setSelectedProperty(static_cast<int>(position - _relation_languages.begin()));
        if (!linked()) {
            const std::string shown = error_label->text().toStdString();
            return !shown.empty() ? shown : cad_name + " not linked to " + field_name;
        }
    }
    return {};
}

// Removes the whole link with both its functions, not just its CAD property.
void MappingDialog::clearRelation() {
    // The editors are kept while the link still exists; _showLinks then sets _current_link to
    // null, so nothing is written through it after the erase.
    _keepEditors();
    const int row = link_table->currentRow();
    if (!can_write || !_current_field || row < 0 || row >= static_cast<int>(_relation_languages.size())) return;
    if (common::Value* link = fieldLink(*_current_field, _relation_languages[static_cast<std::size_t>(row)])) {
        common::Value& all = links();
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Compared by address, because fieldLink returns a pointer and erase needs an index.
            if (&all[i] == link) {
                all.erase(i);
                break;
            }
        }
    }
    // A language that was listed just because of this link leaves the table with it, while the
    // plain relation and the ERP's languages of a translatable field keep their rows.
    _showLinks();
    selectWholeRow(link_table, row);
}

// ---- the relations table, ticks and selections --------------------------------------------

void MappingDialog::_showLinks() {
    // Dropped first, since the link may have moved or been erased. Text not yet kept is lost here,
    // so callers run _keepEditors beforehand.
    _current_link = nullptr;
    link_table->blockSignals(true);
    link_table->setRowCount(0);
    std::optional<common::Value> field = cad() ? _currentFieldInfo() : std::nullopt;
    // Holds the language of each table row by number. Selecting, dropping and clearing translate a
    // row through this list, so it is rebuilt together with the rows.
    _relation_languages = field ? relationLanguages(*field) : std::vector<std::string>{};
    for (std::size_t r = 0; r < _relation_languages.size(); ++r) {
        const int row = static_cast<int>(r);
        const common::Value* link = fieldLink(textOf(*field, "name"), _relation_languages[r]);
        link_table->insertRow(row);
        link_table->setItem(row, 0, new QTableWidgetItem(qs(language_label(_relation_languages[r]))));
        const std::string linked = link ? textOf(*link, "cad") : std::string();
        auto* property = new QTableWidgetItem(qs(linked));
        // A field the CAD's own defaults read without a link shows where its value comes from: an
        // empty relation read as "nothing fills this field" (issue 76 asked for it).
        if (const std::string fallback = linked.empty() && _relation_languages[r].empty()
                                             ? defaultProperty(textOf(*field, "name"))
                                             : std::string();
            !fallback.empty()) {
            // The default is display text and no link is made for it, so the relation still counts
            // as missing in fieldState and as free in dropRow.
            property->setText(qs(fallback + " (the CAD's default)"));
            property->setForeground(QColor("#5F6B7A"));
            QFont font = property->font();
            font.setItalic(true);
            property->setFont(font);
            // The company's link of that property to another field leaves this one read from it
            // (issue 88 asked that the dialog show what each field is really read from), under
            // either of its names: the list's, where the defaults read it by another (Inventor's
            // prefixed names), is the one property (issue 88 again).
            const std::string listed = listedName(fallback);
            // With the property linked to the fields "a" and "b", alsoFeeds becomes "a, b";
            // linkedAs keeps the name used by the last such link.
            std::string alsoFeeds, linkedAs = fallback;
            for (const auto& other : links()) {
                const std::string cadName = textOf(other, "cad");
                if ((cadName == fallback || cadName == listed) && !textOf(other, "erp_field").empty()) {
                    alsoFeeds += (alsoFeeds.empty() ? "" : ", ") + textOf(other, "erp_field");
                    linkedAs = cadName;
                }
            }
            property->setToolTip(qs(
                "Without a link of your company's, Larkspan reads " + textOf(*field, "name") + " from the property \"" +
                fallback + "\" of this CAD's files" +
                (listed == fallback ? std::string() : " (listed as \"" + listed + "\")") + ": the CAD's default." +
                (alsoFeeds.empty() ? std::string()
                                   : " Your company's link of \"" + linkedAs + "\" to " + alsoFeeds +
                                         " leaves it so: the property feeds both.")));
        }
        link_table->setItem(row, 1, property);
    }
    link_table->blockSignals(false);
    if (field) {
        const std::string label = textOf(*field, "label");
        relations_label->setText(
            qs("CAD relations of " + textOf(*field, "name") + (label.empty() ? std::string() : " (" + label + ")")));
    } else {
        relations_label->setText(QString::fromLatin1(CHOOSE_FIELD_MESSAGE));
    }
    // No relation is selected after the rebuild, so the editors are emptied. The ticks and the
    // filter also depend on the links and are worked out again, as a field that has just been
    // linked may now have to be shown.
    _showEditors(nullptr);
    _markUsedCad();
    _markErpFields();
    _filterErpFields();
}

// Gives the first property that the CAD's defaults read into the field. Without a CAD, without
// defaults or when reading them fails, the answer is empty and the relation looks unfilled.
std::string MappingDialog::defaultProperty(const std::string& field_name) const {
    const auto shown = cad();
    if (!shown || !_cad_defaults) return "";
    try {
        for (const auto& [property, field] : _cad_defaults(*shown))
            if (field == field_name) return property;
    } catch (const std::exception&) {
        // Without the defaults the relation shows as the company's links alone.
    }
    return "";
}

std::string MappingDialog::listedName(const std::string& property) const {
    const auto shown = cad();
    if (!shown || !args_.cad_mapping_name) return property;
    try {
        return args_.cad_mapping_name(*shown, property);
    } catch (const std::exception&) {
        return property;  // the property as the defaults name it
    }
}

// Icons are made once for each colour and then taken from ticks_. An empty colour stands for the
// style's own tick, which the coloured ones are painted from.
QIcon MappingDialog::_tick(const QString& color) const {
    if (auto made = ticks_.find(color); made != ticks_.end()) return made->second;
    QIcon icon;
    if (color.isEmpty()) {
        icon = style()->standardIcon(QStyle::SP_DialogApplyButton);
    } else {
        QPixmap pixmap = _tick().pixmap(16, 16);
        QPainter painter(&pixmap);
        // SourceIn keeps the transparency of what is already painted and takes the new colour, so
        // filling the whole rectangle recolours the tick and leaves its surroundings clear.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), QColor(color));
        // The painter has to let go of the pixmap before an icon is made from it.
        painter.end();
        icon = QIcon(pixmap);
    }
    ticks_.emplace(color, icon);
    return icon;
}

// A transparent icon as large as the tick keeps the names aligned whether or not a row is ticked.
// A view without an icon size of its own gets 16 by 16.
QIcon MappingDialog::_blank(const QAbstractItemView* widget) {
    QSize size = widget->iconSize();
    if (!size.isValid()) size = QSize(16, 16);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

void MappingDialog::_markUsedCad() {
    // The linked names are gathered first, so each list item costs one lookup and not a pass over
    // the links.
    std::set<std::string> used;
    for (const auto& link : links()) {
        if (std::string name = textOf(link, "cad"); !name.empty()) used.insert(name);
    }
    const QIcon tick = _tick();
    const QIcon blank = _blank(cad_list);
    for (int i = 0; i < cad_list->count(); ++i) {
        QListWidgetItem* item = cad_list->item(i);
        const bool isUsed = used.count(item->text().toStdString()) > 0;
        item->setIcon(isUsed ? tick : blank);
        item->setData(Qt::UserRole, isUsed);
        item->setToolTip(isUsed ? QString::fromLatin1(USED_CAD_TOOLTIP) : QString());
    }
}

void MappingDialog::_markErpFields() {
    const QIcon full = _tick();
    const QIcon partial = _tick(QString::fromLatin1(PARTIAL_COLOR));
    const QIcon blank = _blank(erp_table);
    const bool shown = cad().has_value();
    const common::Value& entries = values_["erp_fields"];
    // Entry r belongs to row r, as _showErpFields built them. Hidden rows are marked too, so their
    // ticks are right once they are shown.
    for (std::size_t r = 0; r < entries.size(); ++r) {
        QTableWidgetItem* item = erp_table->item(static_cast<int>(r), 0);
        if (!item) continue;
        // Without a CAD there is nothing to compare with: the state stays empty, and the field
        // gets a blank icon and no tooltip.
        auto [state, missing] = shown ? fieldState(entries[r]) : std::pair<std::string, std::vector<std::string>>{};
        QString tooltip;
        if (state == FIELD_FULL) {
            item->setIcon(full);
            tooltip = QStringLiteral("Linked");
        } else if (state == FIELD_PARTIAL) {
            item->setIcon(partial);
            std::string labels;
            for (const auto& language : missing) labels += (labels.empty() ? "" : ", ") + language_label(language);
            tooltip = qs("Linked; missing: " + labels);
        } else {
            item->setIcon(blank);
        }
        item->setData(Qt::UserRole, qs(state));
        item->setToolTip(tooltip);
    }
}

void MappingDialog::_linkSelected() {
    // Comes before _showEditors, which replaces both the texts and the link they belong to.
    _keepEditors();
    const int row = link_table->currentRow();
    common::Value* link = nullptr;
    if (_current_field && row >= 0 && row < static_cast<int>(_relation_languages.size())) {
        link = fieldLink(*_current_field, _relation_languages[static_cast<std::size_t>(row)]);
    }
    // A relation without a link passes null, which empties and locks the editors until a property
    // is linked to it.
    _showEditors(link);
    _selectCadOfLink(link);
}

void MappingDialog::_selectCadOfLink(const common::Value* link) {
    if (!link) return;
    const std::string name = textOf(*link, "cad");
    if (name.empty()) return;
    QListWidgetItem* item = mappingListItemNamed(cad_list, name);
    if (!item) return;
    // Stops _cadPropertySelected from answering this selection; it would look up the property's
    // first link and select that one in turn.
    MappingSyncingScope syncing(_syncing);
    cad_list->setCurrentItem(item);
    cad_list->scrollToItem(item);
}

// Choosing a linked property leads to its field and relation. One that is not linked leaves the
// field as it is, so that it can be linked there.
void MappingDialog::_cadPropertySelected(QListWidgetItem* item, QListWidgetItem*) {
    if (_syncing || !item) return;
    const std::string name = item->text().toStdString();
    for (const auto& link : links()) {
        if (textOf(link, "cad") == name) {
            const common::Value chosen = link;  // the list may change under the selection
            selectLink(chosen);
            return;
        }
    }
}

// Selects the link's field and then its relation. The flag is held throughout, so a CAD property
// selected along the way does not start another selection.
void MappingDialog::selectLink(const common::Value& link) {
    MappingSyncingScope syncing(_syncing);
    const std::string field = textOf(link, "erp_field");
    const std::string language = textOf(link, "language");
    _selectField(field);
    // Searched after _selectField, which rebuilds the languages for the link's field; searched
    // before, the position would be a row of the field shown until then.
    auto position = std::find(_relation_languages.begin(), _relation_languages.end(), language);
    if (position != _relation_languages.end()) {
        selectWholeRow(link_table, static_cast<int>(position - _relation_languages.begin()));
    }
}

}  // namespace kestro_app_larkspan
