/*
 * Keeps the ids of a many-to-many field in one of three displays that the constructor picks: a
 * plain label for a list's cell, a row of tag buttons, or an embedded list with its buttons.
 * setValue loads ids into the display in use and currentValue reads them back from it, so the
 * display's own data is the value. The record picker and the creation dialog both hand their ids
 * to addIds, which merges them, reloads through setValue and reports the change. Removing a tag or
 * a row reports too, while setValue leaves reporting to its callers.
 */
#include "tabulo/objects/many2many/many2many.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "common/pycompat.h"
#include "kestrova/filesystem/traced_error.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/many2one/many2one.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/widgets/record_picker.h"

namespace tabulo::objects {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using common::Value;

namespace {

// Keeps order and duplicates but drops zeros and whatever is not an integer: [3, 0, "x", 3] gives
// [3, 3]. A value that is no array gives no ids.
std::vector<int64_t> idsOf(const Value& v) {
    std::vector<int64_t> out;
    if (!v.is_array()) return out;
    for (const auto& e : v)
        if (e.is_number_integer() && e.get<int64_t>() != 0) out.push_back(e.get<int64_t>());
    return out;
}

// Whether a value counts as filled for the creation form's required test: numbers and booleans
// always do; none, an empty text and an empty list do not.
bool filledForRequired(const Value& v) {
    // Tested ahead of the truth test, which takes 0 and false as empty; a required quantity of 0
    // would otherwise be refused.
    if (v.is_number() || v.is_boolean()) return true;
    return common::pycompat::truthy(v);
}

}  // namespace

Many2many::Many2many(QWidget* parentWidget, const ArchElement& xmlField, const Value& fieldsDefinition,
                     ViewConnector* connector, bool chatter, const std::string& parent_view_type)
    : OdooFieldTemplate(parentWidget, xmlField, fieldsDefinition, connector), qtParent(parentWidget) {
    isChatterWidget = chatter;
    const Value rel = fieldPyDefinition.value("relation", Value(""));
    relation = rel.is_string() ? rel.get<std::string>() : std::string();
    // A missing attribute means the right is granted; an attribute that is present decides by its
    // own value.
    canCreate = !fieldXmlAttributes.contains("can_create") || _attributeBoolean(fieldXmlAttributes["can_create"]);
    canWrite = !fieldXmlAttributes.contains("can_write") || _attributeBoolean(fieldXmlAttributes["can_write"]);
    qtVBoxLayout = new QVBoxLayout;
    labelQtObj = makeLabel();
    // The label leaves the horizontal row so that it can stand above the content in the vertical
    // layout; the tags display puts it back below.
    qtHorizontalWidget->removeWidget(labelQtObj);
    qtVBoxLayout->addWidget(labelQtObj);
    // Fixed here for the field's lifetime as an upper bound: a field that starts read-only gets no
    // remove buttons even when setReadonly(false) is called later.
    _removeAllowed = !readonly;
    // Tags as Odoo's own forms draw them: as an embedded list, a tags field of the server's forms
    // was an empty table of the model's list columns, its records' names nowhere.
    tagsMode = parent_view_type != "tree" && drawsTags(xmlAttr("widget"));
    // The list cell is tested first, so a tags widget inside a list is still drawn as a label.
    if (parent_view_type == "tree") {
        label_name_values = new QLabel(this);
        label_name_values->setTextFormat(Qt::PlainText);
        qtVBoxLayout->addWidget(label_name_values);
    } else if (tagsMode) {
        // beside its label, as the other fields of a row
        qtVBoxLayout->removeWidget(labelQtObj);
        qtHorizontalWidget->addWidget(labelQtObj);
        buildTagsRow();
    } else {
        QHBoxLayout* buttons = getQtObject();
        treeViewObj = odooConnector->initTreeListViewObject(relation, "", false, Value::object(), false,
                                                            Value::array(), _removeAllowed);
        // Null when the parent widget is not a view, since the cast is checked at run time.
        treeViewObj->parentView = dynamic_cast<views::TemplateView*>(qtParent);
        _hidePaging();
        // The value is read from the list's rows, so a removed row has already left it and the
        // change needs reporting, not storing.
        treeViewObj->on_rows_removed = [this] { valueChanged(); };
        qtVBoxLayout->addWidget(treeViewObj);
        qtVBoxLayout->addLayout(buttons);
    }
    qtHorizontalWidget->addLayout(qtVBoxLayout);
}

Many2many::~Many2many() = default;

bool Many2many::drawsTags(const std::string& widget) {
    return widget == "many2many_tags" || widget == "many2many_tags_avatar" || widget == "many2many_avatar_user";
}

// Lays down the two fixed items, "Add" and the stretch, that drawTags counts on when it clears the
// row. Another item added here would have to be counted there as well.
void Many2many::buildTagsRow() {
    tagsLay = new QHBoxLayout;
    tagsLay->setContentsMargins(0, 0, 0, 0);
    tagsLay->setSpacing(4);
    btnAddTag = new QPushButton(QString::fromLatin1(ADD_TAG_LABEL), this);
    btnAddTag->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_X2MANY_LINK()));
    btnAddTag->setToolTip(QString::fromStdString(tooltip));
    connect(btnAddTag, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &Many2many::addAnItem));
    tagsLay->addWidget(btnAddTag);
    tagsLay->addStretch(1);
    qtVBoxLayout->addLayout(tagsLay);
    // "Add" stands as the field's widget because it outlives every redraw; a pointer to a tag
    // would dangle after the next one.
    widgetQtObj = btnAddTag;
}

// Rebuilds the whole row from tags_, so callers change tags_ or tagsReadonly_ first and then call
// this.
void Many2many::drawTags() {
    // the tags stand before "Add" and the stretch, which stay the row's last two items
    while (tagsLay->count() > 2) {
        QLayoutItem* item = tagsLay->takeAt(0);
        // Deletion waits for the event loop because a click on a tag leads here through removeTag,
        // while that button's own signal is still running. The layout item has no such tie and is
        // deleted at once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    int at = 0;
    for (const auto& [id, name] : tags_) {
        auto* tag = new QPushButton(tagsReadonly_ ? name : name + QStringLiteral("  \u00d7"), this);
        tag->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_ROW()));
        // A Qt tooltip renders text that looks like HTML, so the record's name goes through
        // literalMarkup to be shown as written.
        tag->setToolTip(tagsReadonly_ ? QString() : uoc::literalMarkup(QStringLiteral("Remove %1").arg(name)));
        tag->setEnabled(!tagsReadonly_);
        // The lambda needs its own copy: id refers into tags_, whose elements move or vanish when
        // a tag is removed.
        const int64_t tagId = id;
        connect(tag, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, [this, tagId] { removeTag(tagId); }));
        tagsLay->insertWidget(at++, tag);
    }
}

void Many2many::removeTag(int64_t id) {
    const auto before = tags_.size();
    tags_.erase(std::remove_if(tags_.begin(), tags_.end(), [id](const auto& t) { return t.first == id; }), tags_.end());
    // An id that is not among the tags changes nothing, so there is no redraw and no report.
    if (tags_.size() == before) return;
    drawTags();
    valueChanged();
}

QHBoxLayout* Many2many::getQtObject() {
    auto* row = new QHBoxLayout;
    createButt = new QPushButton(QStringLiteral("Create"), this);
    btnAddAnItem = new QPushButton(QStringLiteral("Add an item"), this);
    for (QPushButton* b : {createButt, btnAddAnItem}) b->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_X2MANY_LINK()));
    connect(createButt, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &Many2many::createAndAdd));
    connect(btnAddAnItem, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &Many2many::addAnItem));
    // A user who may not create records of the related model (the arch's can_create) is not
    // offered Create: the server would refuse the record its form makes.
    createButt->setVisible(canCreate);
    row->addWidget(createButt);
    row->addWidget(btnAddAnItem);
    row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
    return row;
}

// The order of the tests matters: tags and cell displays have no list to read, and the ids of a
// failed load go before the list's rows, which do not stand for the value until a load succeeds.
Value Many2many::currentValue() const {
    Value out = Value::array();
    if (tagsMode) {
        for (const auto& [id, name] : tags_) out.push_back(id);
        return out;
    }
    if (label_name_values) {
        for (int64_t id : loaded_ids) out.push_back(id);
        return out;
    }
    if (failedLoad_) {
        for (int64_t id : *failedLoad_) out.push_back(id);
        return out;
    }
    if (!treeViewObj) return out;
    // Rows with a zero id are left out of the value.
    for (const auto& [row, id] : treeViewObj->idLineRel)
        if (id) out.push_back(id);
    return out;
}

// Gives the names for display where the field holds them, "A | B" in a list's cell and "A, B" for
// tags; the embedded list gives the ids.
Value Many2many::valueInterface() const {
    if (label_name_values) return label_name_values->text().toStdString();
    if (tagsMode) {
        QStringList names;
        for (const auto& [id, name] : tags_) names << name;
        return names.join(QStringLiteral(", ")).toStdString();
    }
    return currentValue();
}

void Many2many::setValue(const Value& relIds, const std::string&) {
    const std::vector<int64_t> ids = idsOf(relIds);
    if (tagsMode) {
        std::map<int64_t, QString> names;
        // Without ids there is nothing to name, so the server is not asked.
        if (!ids.empty()) {
            Value idList = Value::array();
            for (int64_t id : ids) idList.push_back(id);
            // Names are gathered by id because the answer may lack records or come in another
            // order; the loop over ids below restores the given order.
            for (const auto& row : odooConnector->rpcConnector().read(relation, Value::array({"display_name"}), idList)) {
                const Value name = row.value("display_name", Value(""));
                if (row.value("id", Value()).is_number_integer())
                    names[row["id"].get<int64_t>()] = name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
            }
        }
        // Emptied after the read, so a read that throws leaves the old tags and the old value in
        // place.
        tags_.clear();
        for (int64_t id : ids) {
            const auto name = names.find(id);
            // a record the user may not read still belongs to the value; it shows its number
            tags_.emplace_back(id, name != names.end() && !name->second.isEmpty() ? name->second : QString::number(id));
        }
        drawTags();
        return;
    }
    if (label_name_values) {
        // Kept before the names are read, so the value is the new ids even when the read throws.
        loaded_ids = ids;
        QStringList names;
        if (!ids.empty()) {
            Value idList = Value::array();
            for (int64_t id : ids) idList.push_back(id);
            for (const auto& row : odooConnector->rpcConnector().read(relation, Value::array({"display_name"}), idList)) {
                const Value name = row.value("display_name", Value(""));
                names << (name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString());
            }
        }
        label_name_values->setText(names.join(QStringLiteral(" | ")));
        return;
    }
    try {
        treeViewObj->loadIds(ids);
        failedLoad_.reset();
    } catch (...) {
        // The ids are kept first and the error then goes on to the caller, which also skips the
        // table setup below.
        failedLoad_ = ids;
        throw;
    }
    widgetQtObj = treeViewObj->table();
    if (auto* table = treeViewObj->table()) setupTableWidgetLay(table);
    _hidePaging();
    if (required && widgetQtObj) uoc::setRequiredBackground(widgetQtObj, QString());
}

void Many2many::setupTableWidgetLay(QTableWidget* tableWidget) {
    tableWidget->resizeColumnsToContents();
    // Must follow the resize to contents, which sets the column widths itself and would undo this
    // fitting.
    treeViewObj->fitColumnsToCellWidgets();
    tableWidget->setShowGrid(false);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void Many2many::_hidePaging() {
    // The label and tags displays have no list, and so no paging buttons.
    if (!treeViewObj) return;
    treeViewObj->buttToLeft->hide();
    treeViewObj->buttToRight->hide();
}

// Merges new ids behind the held ones and reloads the whole value. With [4, 7] held, [7, 9, 9, 0]
// leads to setValue([4, 7, 9]) and one report; [7] alone adds nothing and returns without a load
// or a report.
void Many2many::addIds(const std::vector<int64_t>& ids) {
    std::vector<int64_t> held = idsOf(currentValue());
    std::vector<int64_t> added;
    // An id given twice is added once: the relation holds a record once, and two rows of one
    // record would show the user a relation the save does not make.
    for (int64_t id : ids)
        if (id && std::find(held.begin(), held.end(), id) == held.end() &&
            std::find(added.begin(), added.end(), id) == added.end())
            added.push_back(id);
    if (added.empty()) return;
    held.insert(held.end(), added.begin(), added.end());
    Value all = Value::array();
    for (int64_t id : held) all.push_back(id);
    setValue(all);
    // Not reached when setValue throws, so a reload that failed is not reported as a change from
    // here.
    valueChanged();
}

void Many2many::addAnItem() {
    Value held = currentValue();
    // Records already held are kept out of the picker: with [4, 7] held the domain is [["id", "not
    // in", [4, 7]]].
    const Value domain = Value::array({Value::array({"id", "not in", held})});
    const Value label = fieldPyDefinition.value("string", Value(fieldName));
    // An empty pick needs no test here, since addIds returns at once when it has nothing to add.
    addIds(widgets::pickRecords(odooConnector, relation, domain, true,
                                QStringLiteral("Add: %1").arg(QString::fromStdString(
                                    label.is_string() ? label.get<std::string>() : fieldName))));
}

void Many2many::createAndAdd() {
    try {
        // Owned here although the layout below makes it a child of the dialog; line order matters,
        // as the dialog is declared later and so destroyed first.
        std::unique_ptr<views::TemplateFormView> form(odooConnector->initFormViewObj(relation));
        form->loadIds(Value::array());
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(form.get());
        auto [buttons, ok, cancel] = views::recordDialogButtons(dialog, false);
        layout->addLayout(buttons);
        dialog.setStyleSheet(QString::fromStdString(k::BACKGROUND_WHITE));
        dialog.resize(1200, 600);
        dialog.move(100, 100);
        views::TemplateFormView* shown = form.get();
        // Must come before the connect for Cancel below, which also names the dialog as receiver
        // and would be cut by this call. Afterwards a click on Cancel runs rejectFormDial alone.
        disconnect(cancel, &QPushButton::clicked, &dialog, nullptr);
        connect(ok, &QPushButton::clicked, &dialog, [this, shown, &dialog] { acceptFormDial(dialog, *shown); });
        connect(cancel, &QPushButton::clicked, &dialog, [this, &dialog] { rejectFormDial(dialog); });
        const int result = views::runRecordDialog(dialog);
        // Takes the form back from the dialog, which would otherwise delete its child and leave
        // the unique_ptr to delete it a second time.
        form->setParent(nullptr);
        if (result != QDialog::Accepted) return;
        // The record is made on the server now, whether or not the form that holds this field is
        // saved later.
        const Value newId = odooConnector->rpcConnector().create(relation, form->getAllFieldsValues());
        if (newId.is_number_integer() && newId.get<int64_t>() != 0) addIds({newId.get<int64_t>()});
    } catch (const rpc::OdooRpcError&) {
        // Server errors go on to the boundary wrapped round the button's click; other exceptions
        // are logged below and end here.
        throw;
    } catch (const std::exception& error) {
        uoc::logMessage("error", kestrova::filesystem::exceptionRepr(error), "createAndAdd");
    }
}

void Many2many::acceptFormDial(QDialog& dialog, views::TemplateFormView& form) {
    const Value values = form.getAllFieldsValues();
    for (const auto& [name, widget] : form.requiredFields) {
        // A required field missing from the values counts as an empty text and so as unfilled.
        const Value v = values.contains(name) ? values[name] : Value("");
        if (!filledForRequired(v)) {
            uoc::popMessage(qtParent,
                            "Field " + common::pycompat::repr(Value(widget->fieldStringInterface)) + " need a value",
                            uoc::MessageKind::Error);
            return;
        }
    }
    dialog.accept();
}

void Many2many::rejectFormDial(QDialog& dialog) { dialog.reject(); }

void Many2many::setReadonly(bool val) {
    if (tagsMode) {
        // The tags carry their remove mark and enabled state from the last draw, so a changed flag
        // needs a redraw and an unchanged one does not.
        if (val != tagsReadonly_) {
            tagsReadonly_ = val;
            drawTags();
        }
        btnAddTag->setVisible(!val);
    }
    if (treeViewObj) {
        const bool removable = _removeAllowed && !val;
        if (treeViewObj->remove_button != removable) {
            // Rows get their remove buttons when they are loaded, so the flag takes effect through
            // a reload. The ids are read before it, and currentValue also covers an earlier load
            // that failed.
            const Value held = currentValue();
            treeViewObj->remove_button = removable;
            setValue(held);
        }
        if (btnAddAnItem) btnAddAnItem->setEnabled(!val);
        if (auto* table = treeViewObj->table()) table->setEnabled(!val);
        treeViewObj->buttToLeft->setEnabled(!val);
        treeViewObj->buttToRight->setEnabled(!val);
        if (createButt) createButt->setEnabled(!val);
    }
    OdooFieldTemplate::setReadonly(val);
}

void Many2many::setInvisible(bool val) {
    if (isChatterWidget) return;
    if (btnAddTag) btnAddTag->setVisible(!tagsReadonly_);
    if (label_name_values) label_name_values->setVisible(!val);
    if (btnAddAnItem) btnAddAnItem->setVisible(!val);
    if (treeViewObj) {
        _hidePaging();
        if (auto* table = treeViewObj->table()) table->setVisible(!val);
    }
    if (labelQtObj) labelQtObj->setVisible(!val);
    if (movedLabel) movedLabel->setVisible(!val);
    // Showing the field again must not bring Create back to a user who lacks the right to create.
    if (createButt) createButt->setVisible(!val && canCreate);
    OdooFieldTemplate::setInvisible(val);
}

}  // namespace tabulo::objects
