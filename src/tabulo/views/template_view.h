#pragma once
// The base of every ERP view: the view definition, the arch's widgets by field and button name,
// values set and read by field name, and the per-record modifiers of fields and buttons.
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tabulo/utils_odoo_conn/view_expressions.h"
#include "tabulo/views/view_definition.h"

namespace tabulo::rpc {
class RpcConnection;
}
namespace tabulo::objects {
class OdooFieldTemplate;
class Button;
class ViewConnector;
}  // namespace tabulo::objects

namespace tabulo::views {

// Widgets by name, in the order they were entered; a later entry under a name replaces the
// widget and keeps the place.
template <class W>
class Objects {
public:
    W* getFieldObj(const std::string& name) const {
        for (const auto& [k, w] : entries_)
            if (k == name) return w;
        return nullptr;
    }
    void set(const std::string& name, W* widget) {
        for (auto& [k, w] : entries_)
            if (k == name) {
                w = widget;
                return;
            }
        entries_.emplace_back(name, widget);
    }
    const std::vector<std::pair<std::string, W*>>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<std::string, W*>> entries_;
};

using FieldWidgets = Objects<objects::OdooFieldTemplate>;

class TemplateView : public QWidget {
    Q_OBJECT
public:
    TemplateView(objects::ViewConnector* odooConnector, std::shared_ptr<const ViewOdooObj> viewObj);
    ~TemplateView() override;

    // ---- the view definition ----
    const std::string& arch() const { return viewObj->odooArch; }
    const std::string& model() const { return viewObj->odooModel; }
    const common::Value& fieldsNameTypeRel() const { return viewObj->odooFieldsNameTypeRel; }
    const common::Value& useHeader() const { return viewObj->useHeader; }
    bool useChatter() const { return viewObj->useChatter; }
    const std::string& viewName() const { return viewObj->odooViewName; }
    const common::Value& viewId() const { return viewObj->odooViewId; }
    const std::string& viewType() const { return viewObj->localViewType; }
    // Whether a list view shows its search view, as it was asked for.
    bool viewFilter() const { return viewObj->localViewFilter; }
    const common::Value& viewCheckBoxes() const { return viewObj->localViewCheckBoxes; }
    // The operator of a search view's typed text.
    const std::string& searchMode() const { return viewObj->localSearchMode; }
    rpc::RpcConnection& rpc() const;

    // ---- widgets and values ----
    virtual bool addToObject();
    // Erases every field's value. A list of names changes no field: no caller passes one.
    void cleanFields(const std::vector<std::string>& fieldsToClean = {});
    void setFieldValues(const common::Value& fieldsDict);
    virtual void setValueField(const std::string& fieldName, const common::Value& fieldVal);
    virtual void setReadonlyField(const std::string& fieldName, bool val = false);
    virtual void setInvisibleField(const std::string& fieldName, bool val = false);
    virtual void _setFieldModifiers();
    virtual void _setButtonsModifiers();
    bool isReadonly() const { return readonly; }
    // The form-wide switch: every field read-only, or back to the record's own modifiers.
    void setReadonly(bool val = false);
    common::Value getAllFieldsValues() const;
    common::Value getFieldValue(const std::string& fieldName) const;
    // The values of the fields required on the record shown (the form keeps them).
    common::Value getAllRequiredFieldsValues() const;
    // Records the ids the view shows and a copy of its field widgets, timed; reads nothing.
    // The form view replaces it with the load of its record.
    virtual bool loadIds(const common::Value& objIds = common::Value::array(),
                         const common::Value& forceFieldValues = common::Value::object(),
                         const common::Value& readonlyFields = common::Value::object(),
                         const common::Value& invisibleFields = common::Value::object(),
                         const common::Value& fieldsToRead = common::Value::array(), bool skipRemoveNootebook = false);
    const std::vector<std::pair<std::string, objects::OdooFieldTemplate*>>& interfaceFieldsDict() const {
        return fields.entries();
    }
    // Every widget of a field: a field the arch names twice has two.
    const std::vector<objects::OdooFieldTemplate*>& widgetsOf(const std::string& fieldName) const;
    void setUserLanguage(const std::string& langCode) { activeLanguage = langCode; }
    // The field widgets as the expression evaluators see them.
    utils_odoo_conn::FieldsDict expressionFields() const;
    // The record as the view's expressions read it: every field the view's definitions name
    // (unset ones false, a list of related ids empty), the values read, then what the widgets
    // hold now (`fieldsDict`, the widgets as expressionFields gives them), and `id`, false on
    // a new record. A modifier may name a field the arch draws no widget for.
    common::Value expressionValues(const utils_odoo_conn::FieldsDict& fieldsDict) const;
    // A copy of the connection's user context (empty without a connection).
    common::Value userContext() const;
    // The user context overlaid by a widget's own context attribute.
    common::Value widgetContext(const std::string& contextText, const utils_odoo_conn::FieldsDict& fieldsDict,
                                const common::Value& userContext) const;

    objects::ViewConnector* odooConnector;
    std::shared_ptr<const ViewOdooObj> viewObj;
    FieldWidgets fields;
    Objects<objects::Button> buttons;
    // The field widgets as the last load found them (the widgets shared, not copied).
    FieldWidgets objectsInit;
    // The fields required on the record shown; only the form view keeps them.
    std::vector<std::pair<std::string, objects::OdooFieldTemplate*>> requiredFields;
    std::vector<std::pair<std::string, QWidget*>> mappingInterface;
    std::string activeLanguage;
    std::vector<std::pair<std::string, objects::OdooFieldTemplate*>> fieldsChanged;
    common::Value formVals = common::Value::object();
    common::Value activeIds = common::Value::array();
    bool readonly = false;

protected:
    // Enters a field widget under its name (keeping every widget of a repeated field).
    void enterField(const std::string& name, objects::OdooFieldTemplate* widget);
    void recordChanged(const std::string& name, objects::OdooFieldTemplate* widget);
    std::vector<std::pair<std::string, std::vector<objects::OdooFieldTemplate*>>> copies_;
};

}  // namespace tabulo::views
