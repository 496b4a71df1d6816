/*
 * Keeps the state the views share: the arch's widgets by name, the values read and the active ids.
 * A subclass fills mappingInterface and calls addToObject, which sorts the widgets into fields and
 * buttons; values then reach them by field name, and the modifier passes set their read-only and
 * invisible states. For a field the arch draws twice, fields holds the later widget, the one whose
 * value is read, while copies_ holds both, and writes go through widgetsOf to reach both.
 */
#include "tabulo/views/template_view.h"

#include "common/pycompat.h"
#include "tabulo/objects/binary/binary.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/utils_odoo_conn/log.h"

namespace tabulo::views {

namespace uoc = utils_odoo_conn;

TemplateView::TemplateView(objects::ViewConnector* connector, std::shared_ptr<const ViewOdooObj> definition)
    : QWidget(nullptr), odooConnector(connector), viewObj(std::move(definition)) {
    // The accessors of the header dereference viewObj without a check, so a null definition is
    // replaced by an empty one.
    if (!viewObj) viewObj = std::make_shared<ViewOdooObj>();
    activeLanguage = odooConnector ? odooConnector->activeLanguage() : std::string("en_US");
}

TemplateView::~TemplateView() = default;

rpc::RpcConnection& TemplateView::rpc() const {
    // Throws where userContext falls back to an empty object: a caller that needs the server
    // cannot go on without a connection.
    if (!odooConnector) throw std::logic_error("the view has no connection to the ERP");
    return odooConnector->rpcConnector();
}

common::Value TemplateView::userContext() const {
    if (!odooConnector) return common::Value::object();
    try {
        return odooConnector->rpcConnector().contextUser();
    } catch (const std::exception&) {
        return common::Value::object();
    }
}

// The later widget of a name is the field's (interfaceFieldsDict), as the arch's later element
// wins; the earlier ones are kept beside it and filled with the same value: the server's forms
// draw some fields twice (once per state, under opposite modifiers), and a copy left unfilled
// would show the user a blank where the record has a value.
void TemplateView::enterField(const std::string& name, objects::OdooFieldTemplate* widget) {
    fields.set(name, widget);
    for (auto& [k, list] : copies_)
        if (k == name) {
            // The same widget entered again is listed once, so calling addToObject twice does not
            // write its value twice.
            if (std::find(list.begin(), list.end(), widget) == list.end()) list.push_back(widget);
            return;
        }
    copies_.push_back({name, {widget}});
}

const std::vector<objects::OdooFieldTemplate*>& TemplateView::widgetsOf(const std::string& fieldName) const {
    // Static, because the result is returned by reference and must outlive the call.
    static const std::vector<objects::OdooFieldTemplate*> none;
    for (const auto& [k, list] : copies_)
        if (k == fieldName) return list;
    return none;
}

bool TemplateView::addToObject() {
    const auto snapshot = mappingInterface;
    for (const auto& [key, widget] : snapshot) {
        // The prefix decides the table and is cut off: "field_name" is entered as "name" and
        // "button_confirm" as "confirm". A widget of another class than its prefix promises is
        // passed over.
        if (key.rfind("field_", 0) == 0) {
            if (auto* field = qobject_cast<objects::OdooFieldTemplate*>(widget)) enterField(key.substr(6), field);
        } else if (key.rfind("button_", 0) == 0) {
            if (auto* button = qobject_cast<objects::Button*>(widget)) buttons.set(key.substr(7), button);
        }
    }
    return true;
}

void TemplateView::cleanFields(const std::vector<std::string>& fieldsToClean) {
    if (!fieldsToClean.empty()) return;
    for (const auto& [name, widget] : interfaceFieldsDict()) {
        if (!widget) continue;
        try {
            for (auto* w : widgetsOf(name)) w->eraseValue();
        } catch (const std::exception& error) {
            // The first widget that fails ends the whole pass, so the fields after it keep their
            // values.
            uoc::logError(error.what(), "cleanFields");
            return;
        }
    }
}

void TemplateView::setFieldValues(const common::Value& fieldsDict) {
    if (!fieldsDict.is_object()) return;
    for (const auto& [name, value] : fieldsDict.items()) setValueField(name, value);
}

void TemplateView::setValueField(const std::string& fieldName, const common::Value& fieldVal) {
    // A reference into copies_: entering a new field while the loop below runs could move the list
    // it walks.
    const auto& widgets = widgetsOf(fieldName);
    if (widgets.empty()) {
        uoc::logWarning("Field " + common::pycompat::repr(fieldName) + " not found in the local fields", "setValueField");
        return;
    }
    for (auto* widget : widgets) {
        if (auto* binary = qobject_cast<objects::Binary*>(widget)) {
            std::string fileName;
            // A binary field's file name is itself a field of the record, looked up in formVals.
            // It has to be there before the binary is set; otherwise the name passed on is empty.
            if (!binary->fileName.empty() && formVals.contains(binary->fileName) && formVals[binary->fileName].is_string())
                fileName = formVals[binary->fileName].get<std::string>();
            binary->setValue(fieldVal, fileName, "form");
        } else {
            widget->setValue(fieldVal);
        }
    }
}

void TemplateView::setReadonlyField(const std::string& fieldName, bool val) {
    const auto& widgets = widgetsOf(fieldName);
    if (widgets.empty()) {
        uoc::logWarning("Field " + common::pycompat::repr(fieldName) + " not found in the local fields",
                        "setReadonlyField");
        return;
    }
    for (auto* w : widgets) w->setReadonly(val);
}

void TemplateView::setInvisibleField(const std::string& fieldName, bool val) {
    const auto& widgets = widgetsOf(fieldName);
    if (widgets.empty()) {
        uoc::logWarning("Field " + common::pycompat::repr(fieldName) + " not found in the local fields",
                        "setInvisibleField");
        return;
    }
    for (auto* w : widgets) w->setInvisible(val);
}

uoc::FieldsDict TemplateView::expressionFields() const {
    uoc::FieldsDict out;
    out.reserve(fields.size());
    for (const auto& [name, widget] : fields.entries())
        out.emplace_back(name, static_cast<const uoc::ExpressionWidget*>(widget));
    return out;
}

// Built in layers, each overwriting the one before: a default for each defined field, then the
// record's values, then the id. An undrawn many2many therefore reads as an empty list and not as
// an unknown name.
common::Value TemplateView::expressionValues(const uoc::FieldsDict& fieldsDict) const {
    common::Value values = common::Value::object();
    const common::Value& defs = fieldsNameTypeRel();
    if (defs.is_object())
        for (const auto& [name, definition] : defs.items()) {
            const bool many = definition.is_object() && (definition.value("type", common::Value("")) == "one2many" ||
                                                         definition.value("type", common::Value("")) == "many2many");
            values[name] = many ? common::Value::array() : common::Value(false);
        }
    const common::Value record = uoc::recordValues(fieldsDict, formVals);
    for (const auto& [name, value] : record.items()) values[name] = value;
    // An id missing or false in the record falls back to the first active one: with activeIds [7,
    // 8] it is 7, with none it is false.
    if (!values.contains("id") || !common::pycompat::truthy(values["id"]))
        values["id"] = activeIds.is_array() && !activeIds.empty() ? activeIds[0] : common::Value(false);
    return values;
}

// The widget's own keys win: a user context of lang "en_US" and tz "UTC" under an own context of
// lang "fr_FR" gives "fr_FR" and "UTC". An empty text or "{}" skips the evaluation.
common::Value TemplateView::widgetContext(const std::string& contextText, const uoc::FieldsDict& fieldsDict,
                                          const common::Value& userCtx) const {
    common::Value context = userCtx.is_object() ? userCtx : common::Value::object();
    if (contextText.empty() || contextText == "{}") return context;
    const common::Value own = uoc::evaluateContext(contextText, &fieldsDict);
    if (own.is_object())
        for (const auto& [k, v] : own.items()) context[k] = v;
    return context;
}

void TemplateView::_setFieldModifiers() {
    const auto names = expressionFields();
    // Taken once before the loop, so that all fields are judged on the same values whatever the
    // order they are visited in.
    const common::Value values = expressionValues(names);
    uoc::EvalScope scope = uoc::modifierScope(values);
    const common::Value user = userContext();
    for (const auto& [name, widget] : fields.entries()) {
        const common::Value context = widgetContext(widget->context, names, user);
        for (auto* w : widgetsOf(name)) {
            // No result means the widget has no such rule, and its present state is left alone.
            // Each copy of a field is asked for itself, since two copies may carry opposite rules,
            // but they share the context of the field's later widget.
            if (auto v = uoc::widgetModifierInScope(*w, "readonly", names, scope, context)) w->setReadonly(*v);
            if (auto v = uoc::widgetModifierInScope(*w, "invisible", names, scope, context)) w->setInvisible(*v);
        }
    }
}

void TemplateView::_setButtonsModifiers() {
    const auto names = expressionFields();
    const common::Value values = expressionValues(names);
    uoc::EvalScope scope = uoc::modifierScope(values);
    const common::Value user = userContext();
    for (const auto& [name, button] : buttons.entries()) {
        const common::Value context = widgetContext(button->context, names, user);
        if (auto v = uoc::widgetModifierInScope(*button, "readonly", names, scope, context)) button->setReadonly(*v);
        if (auto v = uoc::widgetModifierInScope(*button, "invisible", names, scope, context)) button->setInvisible(*v);
    }
}

void TemplateView::setReadonly(bool val) {
    // Kept, so that the next modifier pass (after any change) leaves a locked form locked.
    readonly = val;
    for (const auto& [name, widget] : fields.entries())
        for (auto* w : widgetsOf(name)) w->setReadonly(val);
    // Unlocking first makes all fields writable and then lets the modifiers lock again those the
    // record's rules keep read-only; the other order would undo the rules.
    if (!val) _setFieldModifiers();
}

common::Value TemplateView::getAllFieldsValues() const {
    common::Value out = common::Value::object();
    for (const auto& [name, widget] : fields.entries()) out[name] = widget->value();
    return out;
}

common::Value TemplateView::getFieldValue(const std::string& fieldName) const {
    if (auto* w = fields.getFieldObj(fieldName)) return w->value();
    // An unknown name reads as empty text and raises no error.
    return "";
}

common::Value TemplateView::getAllRequiredFieldsValues() const {
    common::Value out = common::Value::object();
    for (const auto& [name, widget] : requiredFields) out[name] = widget->value();
    return out;
}

bool TemplateView::loadIds(const common::Value& objIds, const common::Value&, const common::Value&,
                           const common::Value&, const common::Value&, bool) {
    return uoc::timeit("loadIds", [&] {
        activeIds = common::Value::array();
        // A list is taken as it is, a single id becomes a list of one (5 gives [5]) and null
        // leaves the list empty.
        if (objIds.is_array()) activeIds = objIds;
        else if (!objIds.is_null()) activeIds.push_back(objIds);
        objectsInit = fields;
        return true;
    })();
}

// The first change of a field fixes its place and its widget; later changes of the same name add
// nothing.
void TemplateView::recordChanged(const std::string& name, objects::OdooFieldTemplate* widget) {
    for (const auto& [k, w] : fieldsChanged)
        if (k == name) return;
    fieldsChanged.emplace_back(name, widget);
}

}  // namespace tabulo::views
