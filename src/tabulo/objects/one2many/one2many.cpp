#include "tabulo/objects/one2many/one2many.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "common/pycompat.h"
#include "kestrova/filesystem/traced_error.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/many2one/many2one.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/utils_odoo_conn/table_widgets.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"
#include "tabulo/views/dialog_runner.h"
#include "tabulo/views/form_obj.h"
#include "tabulo/views/parser/tree_list.h"
#include "tabulo/views/tree_list_obj.h"
#include "tabulo/views/view_definition.h"

namespace tabulo::objects {

namespace uoc = utils_odoo_conn;
namespace k = utils_odoo_conn::constants;
using common::Value;

namespace {

// "true"/"false" texts of servers before 17 read as JSON booleans; from 17 on the value as given.
Value rightAttribute(const Value& attributes, const char* name, int serverVersion) {
    if (serverVersion >= 17) return attributes.contains(name) ? attributes[name] : Value(true);
    const std::string text = attributes.contains(name) && attributes[name].is_string()
                                 ? attributes[name].get<std::string>()
                                 : std::string("true");
    try {
        return Value::parse(text);
    } catch (const std::exception&) {
        return text;
    }
}

}  // namespace

One2many::One2many(QWidget* qtParent, const ArchElement& xmlField, const Value& fieldsDefinition,
                   ViewConnector* connector, bool chatter, const std::string& parent_view_type)
    : OdooFieldTemplate(qtParent, xmlField, fieldsDefinition, connector) {
    isChatterWidget = chatter;
    const Value rel = fieldPyDefinition.value("relation", Value(""));
    relation = rel.is_string() ? rel.get<std::string>() : std::string();
    int version = 17;
    try {
        if (odooConnector) version = odooConnector->rpcConnector().serverVersion();
    } catch (const std::exception&) {
    }
    canCreate = rightAttribute(fieldXmlAttributes, "can_create", version);
    canWrite = rightAttribute(fieldXmlAttributes, "can_write", version);
    odooWidgetType = xmlAttr("widget");
    mainLay = new QVBoxLayout;
    messaggesLay = new QVBoxLayout;
    messaggesLay->setSpacing(15);
    // The followers' model is "mail.followers" on every server: matched by the singular name,
    // a followers field in a chatter would get an embedded list of follower records.
    const bool placeholder = (relation == "mail.followers" && isChatterWidget) || odooWidgetType == "mail_thread" ||
                             odooWidgetType == "mail_activity";
    if (!placeholder && parent_view_type != "tree" && odooConnector) {
        auto* parentView = dynamic_cast<views::TemplateView*>(qtParent);
        // The list the arch writes inside the field, as Odoo's own client shows it (its columns,
        // their order and rules); the related model's own list only where it writes none. The
        // server's forms write their lines' list there (a BOM's components with quantity and
        // unit), which the model's own list does not show.
        if (auto inlineList = inlineListDefinition(xmlField, parentView))
            treeViewObj = new views::TemplateTreeListView(inlineList, nullptr, odooConnector);
        else
            treeViewObj = odooConnector->initTreeListViewObject(relation, "", false, Value::object(), false);
        treeViewObj->parentView = parentView;
    }
    getQtObject(parent_view_type);
}

One2many::~One2many() = default;

std::shared_ptr<views::ViewOdooObj> One2many::inlineListDefinition(const ArchElement& xmlField,
                                                                  const views::TemplateView* parentView) const {
    const ArchElement* list = nullptr;
    for (const auto& child : xmlField.children)
        if (child->tag == "list" || child->tag == "tree") {
            list = child.get();
            break;
        }
    if (!list) return nullptr;
    auto definition = std::make_shared<views::ViewOdooObj>();
    definition->odooArch = list->toXml();
    definition->odooModel = relation;
    definition->localViewType = "tree_list";
    definition->localOdooObjectName = relation;
    // The related model's fields as the form's view definition carries them (Odoo 17 on), as
    // the field's own definition does (before), else as the server describes the model.
    const Value* models = parentView ? &parentView->viewObj->odooModelsFields : nullptr;
    const Value subviews = fieldPyDefinition.value("views", Value::object());
    if (models && models->is_object() && models->contains(relation) && (*models)[relation].is_object())
        definition->odooFieldsNameTypeRel = (*models)[relation];
    else if (subviews.is_object() && subviews.contains(list->tag) && subviews[list->tag].is_object() &&
             subviews[list->tag].value("fields", Value()).is_object())
        definition->odooFieldsNameTypeRel = subviews[list->tag]["fields"];
    else
        definition->odooFieldsNameTypeRel = odooConnector->rpcConnector().fieldsGet(relation);
    return definition;
}

bool One2many::isMailPanel() const {
    return odooWidgetType == "mail_followers" || odooWidgetType == "mail_thread" || odooWidgetType == "mail_activity";
}

void One2many::getQtObject(const std::string& parent_view_type) {
    createButt = nullptr;
    if (odooWidgetType == "mail_followers") {
        getFollowersWidgets();
        qtHorizontalWidget->addLayout(messaggesLay);
    } else if (odooWidgetType == "mail_thread") {
        qtHorizontalWidget->addWidget(getMessageChatterWidget());
    } else if (odooWidgetType == "mail_activity") {
        qtHorizontalWidget->addWidget(getMailActivityWidget());
    } else if (parent_view_type != "tree") {
        labelQtObj = makeLabel();
        createButt = new QPushButton(QStringLiteral("Create"), this);
        // Greyed while the list is read-only (a released bill), not looking as usable as ever.
        createButt->setStyleSheet(uoc::withDisabledLook(k::BUTTON_STYLE()));
        qtHorizontalWidget->addWidget(createButt);
        connect(createButt, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, &One2many::createAndAdd));
        // The label and Create sit at the top of the list beside them, not at its middle.
        qtHorizontalWidget->setAlignment(labelQtObj, Qt::AlignLeft | Qt::AlignTop);
        qtHorizontalWidget->setAlignment(createButt, Qt::AlignLeft | Qt::AlignTop);
    } else {
        label_name_values = new QLabel(QString(), this);
        label_name_values->setTextFormat(Qt::PlainText);
        qtHorizontalWidget->addWidget(label_name_values);
    }
}

Value One2many::valueInterface() const {
    if (label_name_values) return label_name_values->text().toStdString();
    return currentValue;
}

std::string One2many::computeFieldVal(const Value& val) {
    if (val.is_array() && val.size() == 2) return val[1].is_string() ? val[1].get<std::string>() : std::string();
    if (val.is_string()) return val.get<std::string>();
    return {};
}

void One2many::setValue(const Value& relIds, const std::string&) {
    currentValue = relIds.is_array() ? relIds : Value::array();
    if (isMailPanel()) {
        // another record's messages or activities must not stay on screen
        if (messageVLay) clearPanels(messageVLay);
        if (activityVLayout) clearPanels(activityVLayout);
        if (buttonFollowersCount) buttonFollowersCount->setText(QString::number(currentValue.size()));
        if (shown_) {
            if (odooWidgetType == "mail_thread") showMessagges();
            if (odooWidgetType == "mail_activity") showActivities();
            if (odooWidgetType == "mail_followers") showFollowers();
        }
        return;
    }
    if (label_name_values) {
        loaded_ids.clear();
        for (const auto& id : currentValue)
            if (id.is_number_integer()) loaded_ids.push_back(id.get<int64_t>());
        QStringList names;
        if (!currentValue.empty()) {
            for (const auto& row : odooConnector->rpcConnector().read(relation, Value::array({"display_name"}), currentValue)) {
                const Value name = row.value("display_name", Value(""));
                names << (name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString());
            }
        }
        label_name_values->setText(names.join(QStringLiteral(" | ")));
        return;
    }
    if (!treeViewObj) return;
    std::vector<int64_t> ids;
    for (const auto& id : currentValue)
        if (id.is_number_integer()) ids.push_back(id.get<int64_t>());
    // The rows in the order the record lists them: the related model's own order (a BOM's
    // lines by their sequence, which the list's handle column sets), not by id, which would
    // give the lines back in the order they were made whatever order the user gave them.
    treeViewObj->loadIds(ids, true);
    QTableWidget* table = treeViewObj->table();
    widgetQtObj = table;
    if (table) {
        table->setColumnCount(table->columnCount() + 1);
        fieldsToReadOrdered = treeViewObj->treeObj->orderedFields;
        setRemoveButtons(table);
        setupTableWidgetLay(table);
        if (required) uoc::setRequiredBackground(table, QString());
        table->setHorizontalHeaderItem(table->columnCount() - 1, new QTableWidgetItem(QString::fromLatin1(REMOVE_LABEL)));
        table->resizeColumnsToContents();
    }
    if (!listPlaced_) {
        mainLay->addWidget(treeViewObj);
        qtHorizontalWidget->addLayout(mainLay);
        listPlaced_ = true;
    }
}

void One2many::setupTableWidgetLay(QTableWidget* tableWidget) {
    tableWidget->resizeColumnsToContents();
    tableWidget->setShowGrid(false);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void One2many::setRemoveButtons(QTableWidget* tableWidget) {
    const int last = tableWidget->columnCount() - 1;
    for (int row = 0; row < tableWidget->rowCount(); ++row) {
        auto* button = new QPushButton(QString::fromLatin1(REMOVE_LABEL));
        button->setStyleSheet(uoc::withDisabledLook(k::BUTTON_ADD_AN_ITEM));
        tableWidget->setCellWidget(row, last, button);
        connect(button, &QPushButton::clicked, this, uoc::rpcErrorBoundary(this, [this, row] { removeItem(row); }));
    }
}

void One2many::removeItem(int rowIndex) {
    if (!treeViewObj) return;
    const std::map<int, int64_t> snapshot = treeViewObj->idLineRel;
    bool found = false;
    for (const auto& [index, id] : snapshot) {
        if (index == rowIndex) {
            auto it = std::find(currentValue.begin(), currentValue.end(), Value(id));
            if (it == currentValue.end()) continue;
            currentValue.erase(it);
            uoc::removeRowFromTableWidget(qobject_cast<QTableWidget*>(widgetQtObj), rowIndex);
            setRemoveButtons(qobject_cast<QTableWidget*>(widgetQtObj));
            treeViewObj->idLineRel.erase(index);
            found = true;
        } else if (found) {
            treeViewObj->idLineRel.erase(index);
            treeViewObj->idLineRel[index - 1] = id;
        }
    }
    if (found) valueChanged();
}

void One2many::createAndAdd() {
    try {
        std::unique_ptr<views::TemplateFormView> form(odooConnector->initFormViewObj(relation));
        form->loadIds(Value::array());
        // The child belongs to the record on screen: its link to it is filled in. Left empty,
        // a required link (a BOM line's BOM) makes the server refuse the create, and an
        // optional one leaves the child belonging to no record.
        const Value inverse = fieldPyDefinition.value("relation_field", Value(""));
        const bool linked = inverse.is_string() && !inverse.get<std::string>().empty() && parentId.is_array() &&
                            !parentId.empty() && parentId[0].is_number_integer();
        if (linked) {
            if (OdooFieldTemplate* link = form->fields.getFieldObj(inverse.get<std::string>()))
                link->setValue(parentId[0]);
        }
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(form.get());
        auto [buttons, ok, cancel] = views::recordDialogButtons(dialog);
        layout->addLayout(buttons);
        dialog.setStyleSheet(QString::fromStdString(k::VIOLET_BACKGROUND()));
        dialog.resize(1200, 600);
        dialog.move(100, 100);
        dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
        uoc::setLayoutMarginAndSpacing(layout);
        const int result = views::runRecordDialog(dialog);
        form->setParent(nullptr);
        if (result != QDialog::Accepted) return;
        Value values = form->getAllFieldsValues();
        if (linked) values[inverse.get<std::string>()] = parentId[0];
        const Value newId = odooConnector->rpcConnector().create(relation, values);
        if (!newId.is_number_integer() || newId.get<int64_t>() == 0) return;
        currentValue.push_back(newId);
        setValue(currentValue);
        valueChanged();
    } catch (const rpc::OdooRpcError&) {
        throw;
    } catch (const std::exception& error) {
        uoc::logMessage("error", kestrova::filesystem::exceptionRepr(error), "createAndAdd");
    }
}

void One2many::setReadonly(bool val) {
    try {
        if (auto* table = qobject_cast<QTableWidget*>(widgetQtObj)) table->setEnabled(!val);
        if (treeViewObj) {
            if (auto* table = treeViewObj->table()) table->setEnabled(!val);
            treeViewObj->buttToLeft->setEnabled(!val);
            treeViewObj->buttToRight->setEnabled(!val);
            if (treeViewObj->treeObj->widgetContents) treeViewObj->treeObj->widgetContents->setEnabled(!val);
        }
        if (createButt) createButt->setEnabled(!val);
        OdooFieldTemplate::setReadonly(val);
    } catch (const std::exception& error) {
        uoc::logError(error.what(), "setReadonly");
    }
}

void One2many::setInvisible(bool val) {
    if (isChatterWidget) return;
    try {
        if (auto* table = qobject_cast<QTableWidget*>(widgetQtObj)) table->setVisible(!val);
        if (treeViewObj) {
            // Shown again as the list had them: the list shows an arrow only where there is a
            // page to go to, and a modifier pass runs at every load.
            if (val) {
                if (!arrowsShown_)
                    arrowsShown_ = std::pair(!treeViewObj->buttToLeft->isHidden(), !treeViewObj->buttToRight->isHidden());
                treeViewObj->buttToLeft->hide();
                treeViewObj->buttToRight->hide();
            } else if (arrowsShown_) {
                treeViewObj->buttToLeft->setVisible(arrowsShown_->first);
                treeViewObj->buttToRight->setVisible(arrowsShown_->second);
                arrowsShown_.reset();
            }
            if (auto* table = treeViewObj->table()) table->setVisible(!val);
            if (treeViewObj->treeObj->widgetContents) treeViewObj->treeObj->widgetContents->setVisible(!val);
        }
        if (label_name_values) label_name_values->setVisible(!val);
        if (labelQtObj) labelQtObj->setVisible(!val);
        if (createButt) createButt->setVisible(!val);
        OdooFieldTemplate::setInvisible(val);
    } catch (const std::exception& error) {
        uoc::logError(error.what(), "setInvisible");
    }
}

}  // namespace tabulo::objects
