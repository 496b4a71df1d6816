// The form view's records: loading and defaults, per-record modifiers, the onchange, the
// changes to write and the save.
#include <QString>
#include <chrono>
#include <set>

#include "common/logging.h"
#include "common/pycompat.h"
#include "tabulo/objects/binary/binary.h"
#include "tabulo/objects/button.h"
#include "tabulo/objects/connector.h"
#include "tabulo/objects/field_template.h"
#include "tabulo/rpc/connection.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/conversions.h"
#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "tabulo/views/form_obj.h"

namespace tabulo::views {

namespace uoc = utils_odoo_conn;
using objects::OdooFieldTemplate;

namespace {

class FormSkipGuard {
public:
    FormSkipGuard(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FormSkipGuard() { flag_ = saved_; }
    bool saved() const { return saved_; }
    FormSkipGuard(const FormSkipGuard&) = delete;
    FormSkipGuard& operator=(const FormSkipGuard&) = delete;

private:
    bool& flag_;
    bool saved_;
};


void recordDictSet(std::vector<std::pair<std::string, OdooFieldTemplate*>>& dict, const std::string& name,
                   OdooFieldTemplate* widget) {
    for (auto& [k, w] : dict)
        if (k == name) {
            w = widget;
            return;
        }
    dict.emplace_back(name, widget);
}
void recordDictErase(std::vector<std::pair<std::string, OdooFieldTemplate*>>& dict, const std::string& name) {
    dict.erase(std::remove_if(dict.begin(), dict.end(), [&](const auto& e) { return e.first == name; }), dict.end());
}
bool recordDictHas(const std::vector<std::pair<std::string, OdooFieldTemplate*>>& dict, const std::string& name) {
    for (const auto& [k, w] : dict)
        if (k == name) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

bool TemplateFormView::loadIds(const common::Value& objIds, const common::Value& forceFieldValues,
                               const common::Value& readonlyFlags, const common::Value& invisibleFlags,
                               const common::Value& fieldsToReadIn, bool skipRemoveNootebook) {
    const auto started = std::chrono::steady_clock::now();
    common::Value ids = common::Value::array();
    if (objIds.is_number_integer()) ids.push_back(objIds);
    else if (objIds.is_array()) ids = objIds;
    common::Value fieldsToRead = fieldsToReadIn.is_array() ? fieldsToReadIn : common::Value::array();
    if (fieldsToRead.empty()) fieldsToRead = recordFieldNames();
    if (!skipRemoveNootebook) fieldsToRead = removeNootebookFields(fieldsToRead);
    if (ids.size() > 1) {
        uoc::popWarning(nullptr, "You cannot load multiple ids on form or search view!");
        uoc::logElapsed("loadIds", std::chrono::steady_clock::now() - started);
        return false;
    }
    activeIds = ids;
    // Changes made on the record shown before are not the next record's: kept, the next save
    // would write them to the record now loaded.
    fieldsChanged.clear();
    unshownValues = common::Value::object();
    forcedReadonly_.clear();
    bool readRecord = false;
    if (ids.size() == 1) {
        const common::Value id = ids[0];
        common::Value context = {{"lang", activeLanguage}};
        const common::Value records = rpc().read(model(), fieldsToRead, common::Value::array({id}), context);
        if (records.is_array() && !records.empty()) {
            readRecord = true;
            FormSkipGuard guard(skipOnChange, true);
            formVals = records[0];
            for (const auto& [name, value] : formVals.items()) {
                // The fields read for the modifiers alone have no widget to fill. The record's
                // "id" goes through as any field: a form that does not show it says so.
                if (widgetsOf(name).empty() && name != "id") continue;
                setValueField(name, value);
                setFieldParentAttrs(name);
            }
            for (const auto& [name, button] : buttons.entries()) button->odooId = id;
        } else {
            uoc::logMessage("warning",
                            "No values found for id " + common::pycompat::repr(id) + " and model " +
                                common::pycompat::repr(model()),
                            "loadIds");
            // The form shows no record now: a button left with the earlier id would run its
            // method on a record the user no longer sees.
            for (const auto& [name, button] : buttons.entries()) button->odooId = false;
            FormSkipGuard guard(skipOnChange, true);
            setDefaults();
        }
    } else {
        // A new record: its buttons act on no earlier record (see above).
        for (const auto& [name, button] : buttons.entries()) button->odooId = false;
        setDefaults(fieldsToRead);
    }
    if (!readRecord) {
        // No record read: every widget belongs to the record the form now stands for (none, or
        // the id that was not found), not to the one shown before. Kept, the chatter would post
        // on that earlier record and a new child would be linked to it.
        for (const auto& [name, widget] : interfaceFieldsDict())
            for (auto* w : widgetsOf(name)) w->setParentAttrs(activeIds, model());
    }
    if (forceFieldValues.is_object()) {
        for (const auto& [name, value] : forceFieldValues.items()) {
            // A new record opened with a value the form does not show keeps it, as Odoo's client
            // keeps the defaults it is given: dropped, the create made the record without it (a
            // new revision's product at revision 0, without its PLM code; asked for by issue 76).
            // (Odoo answers the fields of the views alone, so no definition tells them apart.)
            if (ids.empty() && widgetsOf(name).empty()) {
                unshownValues[name] = value;
                continue;
            }
            setValueField(name, value);
        }
    }
    _setFieldModifiers();
    if (readonlyFlags.is_object())
        for (const auto& [name, flag] : readonlyFlags.items()) setReadonlyField(name, common::pycompat::truthy(flag));
    if (invisibleFlags.is_object())
        for (const auto& [name, flag] : invisibleFlags.items()) setInvisibleField(name, common::pycompat::truthy(flag));
    _setButtonsModifiers();
    objectsInit = fields;
    Q_EMIT form_changed(QStringLiteral("Reloaded"));
    uoc::logElapsed("loadIds", std::chrono::steady_clock::now() - started);
    return true;
}

common::Value TemplateFormView::recordFieldNames() const {
    common::Value names = common::Value::array();
    std::set<std::string> taken;
    for (const auto& [name, widget] : interfaceFieldsDict())
        if (taken.insert(name).second) names.push_back(name);
    // The fields the arch names without drawing them (in an invisible block, in a modifier):
    // the record's modifiers read them. Binary content is read only where a widget shows it.
    const common::Value& defs = fieldsNameTypeRel();
    if (defs.is_object())
        for (const auto& [name, definition] : defs.items()) {
            const common::Value type = definition.is_object() ? definition.value("type", common::Value("")) : common::Value("");
            if (type == "binary" || !taken.insert(name).second) continue;
            names.push_back(name);
        }
    return names;
}

void TemplateFormView::setDefaults(const common::Value& fieldsToReadIn) {
    common::Value fieldsToRead = fieldsToReadIn.is_array() ? fieldsToReadIn : common::Value::array();
    if (fieldsToRead.empty())
        for (const auto& [name, widget] : interfaceFieldsDict()) fieldsToRead.push_back(name);
    if (fieldsToRead.empty()) {
        LK_WARNING("unable to load default field from model " + model() + " ");
        return;
    }
    fieldDefaultVals = rpc().defaultGet(model(), fieldsToRead);
    FormSkipGuard guard(skipOnChange, true);
    // A new record is its defaults: what the modifiers read of the fields without widget. Left
    // as they were, a new record's fields would be hidden or locked by the record shown before.
    formVals = fieldDefaultVals.is_object() ? fieldDefaultVals : common::Value::object();
    if (!fieldDefaultVals.is_object() || fieldDefaultVals.empty()) return;
    // Each default goes into its widget and through the change handler, which under
    // skipOnChange runs no onchange and records no change. The defaults a load asks for the
    // modifiers alone have no widget to fill. The modifiers are evaluated once for all of them
    // at the end, so filling the defaults stays linear in the number of fields.
    for (const auto& [name, value] : fieldDefaultVals.items()) {
        if (widgetsOf(name).empty()) continue;
        setValueField(name, value);
        _valueChanged(QString::fromStdString(name));
    }
    _setFieldModifiers();
}

common::Value TemplateFormView::removeNootebookFields(common::Value fieldsToRead) {
    std::set<std::string> later;
    for (const auto& [page, names] : nootebookFieldsToCompute) later.insert(names.begin(), names.end());
    if (later.empty()) return fieldsToRead;
    common::Value kept = common::Value::array();
    for (const auto& name : fieldsToRead)
        if (!name.is_string() || !later.count(name.get<std::string>())) kept.push_back(name);
    return kept;
}

void TemplateFormView::updateDataStructure(int pageIndex) {
    uoc::logDebug("compute Notebook fields: " + std::to_string(pageIndex), "updateDataStructure");
    auto it = nootebookFieldsToCompute.find(pageIndex);
    if (pageIndex > 0 && it != nootebookFieldsToCompute.end()) {
        common::Value names = common::Value::array();
        for (const auto& name : it->second) names.push_back(name);
        loadIds(activeIds, common::Value::object(), common::Value::object(), common::Value::object(), names, true);
    }
}

void TemplateFormView::setFieldParentAttrs(const std::string& fieldName) {
    const auto& widgets = widgetsOf(fieldName);
    if (widgets.empty()) {
        uoc::logMessage("warning", "Field " + common::pycompat::repr(fieldName) + " not found in the local fields",
                        "setFieldParentAttrs");
        return;
    }
    for (auto* w : widgets) w->setParentAttrs(activeIds, model());
}

// ---------------------------------------------------------------------------------------------
// Modifiers

void TemplateFormView::_setFieldModifiers() {
    const auto names = expressionFields();
    // Every field the view defines, as Odoo's own client reads a modifier: one naming a field
    // the arch draws nowhere would otherwise fail on a new record, and hide or lock its field.
    const common::Value values = expressionValues(names);
    uoc::EvalScope scope = uoc::modifierScope(values);
    const common::Value user = userContext();
    for (const auto& [name, primary] : fields.entries()) {
        const common::Value context = widgetContext(primary->context, names, user);
        for (OdooFieldTemplate* widget : widgetsOf(name)) {
            const bool isPrimary = widget == primary;
            bool shownReadonly = widget->readonly;
            if (auto v = uoc::widgetModifierInScope(*widget, "readonly", names, scope, context)) {
                shownReadonly = *v;
                widget->setReadonly(*v);
                if (isPrimary) commonEval(*v, readonlyFields, widget);
            } else {
                widget->setReadonly(widget->readonly);
            }
            if (auto v = uoc::widgetModifierInScope(*widget, "invisible", names, scope, context)) {
                widget->setInvisible(*v);
                if (isPrimary) commonEval(*v, invisibleFields, widget);
            } else {
                widget->setInvisible(widget->invisible);
            }
            const bool wasRequired = widget->required;
            if (auto v = uoc::widgetModifierInScope(*widget, "required", names, scope, context)) widget->required = *v;
            // A read-only flag a caller forced, and the form-wide switch, hold over the record's
            // modifiers through every later evaluation, not only until the next one: the edit
            // form locks fields the user may not change, and a value changed elsewhere in the
            // form must not open them again.
            if (auto f = forcedReadonly_.find(name); f != forcedReadonly_.end()) {
                shownReadonly = f->second;
                widget->setReadonly(f->second);
            }
            if (readonly) {
                shownReadonly = true;
                widget->setReadonly(true);
            } else if (widget->required != wasRequired) {
                // the read-only pass draws the required marking: drawn again, it follows the
                // verdict just given, not the one before
                widget->setReadonly(shownReadonly);
            }
        }
        if (primary->required) recordDictSet(requiredFields, primary->fieldName, primary);
        else recordDictErase(requiredFields, primary->fieldName);
    }
    _setContainerModifiers(values, user);
    _showStatButtons();
}

void TemplateFormView::commonEval(bool val, std::vector<std::pair<std::string, OdooFieldTemplate*>>& localDict,
                                  OdooFieldTemplate* fieldObj) {
    if (val) recordDictSet(localDict, fieldObj->fieldName, fieldObj);
    else recordDictErase(localDict, fieldObj->fieldName);
}

void TemplateFormView::setReadonlyField(const std::string& fieldName, bool val) {
    const auto& widgets = widgetsOf(fieldName);
    if (widgets.empty()) {
        uoc::logMessage("warning", "Field " + common::pycompat::repr(fieldName) + " not found in the local fields",
                        "setReadonlyField");
        return;
    }
    forcedReadonly_[fieldName] = val;
    // A read-only form keeps every field read-only: a caller's false does not open one field of it.
    for (auto* w : widgets) w->setReadonly(val || readonly);
    commonEval(val, readonlyFields, fields.getFieldObj(fieldName));
}

void TemplateFormView::setInvisibleField(const std::string& fieldName, bool val) {
    const auto& widgets = widgetsOf(fieldName);
    if (widgets.empty()) {
        uoc::logMessage("warning", "Field " + fieldName + " not found in the local fields", "setInvisibleField");
        return;
    }
    for (auto* w : widgets) w->setInvisible(val);
    commonEval(val, invisibleFields, fields.getFieldObj(fieldName));
}

std::vector<std::string> TemplateFormView::checkRequiredFieldsEvaluated(bool showMessage) {
    std::vector<std::string> missing;
    std::string message = "These required fields needs to be evaluated:";
    for (const auto& [name, widget] : requiredFields) {
        const common::Value v = widget->value();
        const bool isValue = v.is_number() || v.is_boolean() || common::pycompat::truthy(v);
        if (isValue) continue;
        missing.push_back(widget->fieldStringInterface);
        message += "\n " + common::pycompat::repr(widget->fieldStringInterface);
    }
    if (showMessage && !missing.empty()) uoc::popWarning(nullptr, message);
    return missing;
}

// ---------------------------------------------------------------------------------------------
// Onchange

common::Value TemplateFormView::getAllOnChange() const {
    common::Value out = common::Value::object();
    for (const auto& [name, widget] : interfaceFieldsDict()) out[name] = widget->on_change;
    return out;
}

std::pair<common::Value, common::Value> TemplateFormView::_onchangeValuesAndSpec() const {
    common::Value values = common::Value::object(), spec = common::Value::object();
    const common::Value& defs = fieldsNameTypeRel();
    for (const auto& [key, widget] : interfaceFieldsDict()) {
        const std::string name = key.rfind("header_", 0) == 0 ? key.substr(7) : key;
        std::string type;
        if (defs.is_object() && defs.contains(name) && defs[name].contains("type") && defs[name]["type"].is_string())
            type = defs[name]["type"].get<std::string>();
        else
            type = widget->fieldType;
        if (std::find(ONCHANGE_LEFT_OUT.begin(), ONCHANGE_LEFT_OUT.end(), type) != ONCHANGE_LEFT_OUT.end()) continue;
        try {
            values[name] = uoc::widgetValueToOnchange(widget->value(), type);
        } catch (const std::invalid_argument&) {
            values.erase(name);
            spec.erase(name);
            continue;
        }
        spec[name] = type == "many2one" ? common::Value{{"fields", {{"display_name", common::Value::object()}}}}
                                        : common::Value::object();
    }
    return {values, spec};
}

common::Value TemplateFormView::_on_change(const std::string& fieldName) {
    if (skipOnChange) return common::Value::object();
    if (rpc().serverVersion() >= 17) {
        const common::Value& defs = fieldsNameTypeRel();
        std::string type;
        if (defs.is_object() && defs.contains(fieldName) && defs[fieldName].contains("type") &&
            defs[fieldName]["type"].is_string())
            type = defs[fieldName]["type"].get<std::string>();
        if (std::find(ONCHANGE_LEFT_OUT.begin(), ONCHANGE_LEFT_OUT.end(), type) != ONCHANGE_LEFT_OUT.end())
            return common::Value::object();
        auto [values, spec] = _onchangeValuesAndSpec();
        const common::Value answer = rpc().onchange(model(), activeIds, values, common::Value::array({fieldName}), spec);
        common::Value result = answer.is_object() ? answer : common::Value::object();
        common::Value converted = common::Value::object();
        if (result.contains("value") && result["value"].is_object())
            for (const auto& [name, value] : result["value"].items()) converted[name] = uoc::onchangeValueToWidget(value);
        result["value"] = converted;
        return result;
    }
    return rpc().on_change(model(), activeIds, getAllFieldsValues(), fieldName, getAllOnChange(), common::Value::object());
}

// ---------------------------------------------------------------------------------------------
// Changes and save

bool TemplateFormView::addToObject() {
    const auto snapshot = mappingInterface;
    for (const auto& [key, widget] : snapshot) {
        if (key.rfind("field_", 0) == 0) {
            if (auto* field = qobject_cast<OdooFieldTemplate*>(widget)) {
                enterField(key.substr(6), field);
                connectField(field);
            }
        } else if (key.rfind("button_", 0) == 0) {
            if (auto* button = qobject_cast<objects::Button*>(widget)) buttons.set(key.substr(7), button);
        }
    }
    // A field the arch names twice keeps every widget filled and connected, not only the last.
    std::set<const OdooFieldTemplate*> registered;
    for (const auto& [name, widget] : interfaceFieldsDict())
        for (auto* w : widgetsOf(name)) registered.insert(w);
    const auto created = findChildren<OdooFieldTemplate*>();
    for (auto* other : created) {
        if (registered.count(other) || qobject_cast<objects::Button*>(other)) continue;
        OdooFieldTemplate* primary = fields.getFieldObj(other->fieldName);
        if (!primary) continue;
        enterField(other->fieldName, other);
        fields.set(other->fieldName, primary);
        connectField(other);
    }
    // The widgets of a repeated field in the arch's order.
    for (auto& [name, list] : copies_)
        if (list.size() > 1)
            std::stable_sort(list.begin(), list.end(), [&created](OdooFieldTemplate* a, OdooFieldTemplate* b) {
                return std::find(created.begin(), created.end(), a) < std::find(created.begin(), created.end(), b);
            });
    return true;
}

void TemplateFormView::connectField(OdooFieldTemplate* widget) {
    connect(widget, &OdooFieldTemplate::value_changed_signal, this,
            uoc::rpcErrorBoundary(this, [this, widget](const QString& name) { handleChange(widget, name); }));
    connect(widget, &OdooFieldTemplate::translation_clicked, this,
            uoc::rpcErrorBoundary(this, &TemplateFormView::translationDial));
}

void TemplateFormView::copyToSiblings(OdooFieldTemplate* source) {
    const auto& widgets = widgetsOf(source->fieldName);
    if (widgets.size() < 2 || copyingToSiblings_) return;
    FormSkipGuard copying(copyingToSiblings_, true);
    FormSkipGuard guard(skipOnChange, true);
    const common::Value v = source->value();
    for (auto* w : widgets) {
        if (w == source) continue;
        if (auto* binary = qobject_cast<objects::Binary*>(w)) binary->setValue(v, source->fieldStringInterface, "form");
        else w->setValue(v);
    }
}

void TemplateFormView::_valueChanged(const QString& fieldName) {
    handleChange(fields.getFieldObj(fieldName.toStdString()), fieldName);
}

void TemplateFormView::handleChange(OdooFieldTemplate* source, const QString& qFieldName) {
    const std::string fieldName = qFieldName.toStdString();
    OdooFieldTemplate* widget = fields.getFieldObj(fieldName);
    if (!widget) {
        uoc::logMessage("warning", "Field " + common::pycompat::repr(fieldName) + " not found in interfacefieldsdict",
                        "_valueChanged");
        return;
    }
    if (source) copyToSiblings(source);
    if (skipOnChange) {
        // A change reported while the form is being filled: no onchange and nothing to write;
        // the filler evaluates the modifiers once when it is done, which keeps a fill linear.
        _valueChangedExt(qFieldName);
        return;
    }
    common::Value answer;
    try {
        answer = _on_change(widget->fieldName);
    } catch (const rpc::OdooRpcError&) {
        // The user's change stays in what the next save writes; the boundary tells the user.
        if (!skipOnChange && _isSavable(widget)) recordChanged(fieldName, widget);
        _setFieldModifiers();
        _valueChangedExt(qFieldName);
        throw;
    }
    const common::Value changes = answer.is_object() && answer.contains("value") && answer["value"].is_object()
                                      ? answer["value"]
                                      : common::Value::object();
    bool saved = false;
    {
        FormSkipGuard guard(skipOnChange, true);
        saved = guard.saved();
        for (const auto& [name, value] : changes.items()) {
            OdooFieldTemplate* target = fields.getFieldObj(name);
            if (!target) continue;
            setValueField(name, value);
            if (_isSavable(target)) recordChanged(target->fieldName, target);
        }
    }
    if (!saved && _isSavable(widget)) recordChanged(fieldName, widget);
    _setFieldModifiers();
    _valueChangedExt(qFieldName);
    showOnchangeWarning(answer);
}

// The onchange may answer a warning beside its values (a price below cost, a product in
// another company): the server means the user to read it, so it is shown, not dropped.
void TemplateFormView::showOnchangeWarning(const common::Value& answer) {
    if (!answer.is_object() || !answer.contains("warning") || !answer["warning"].is_object()) return;
    const common::Value& warning = answer["warning"];
    const std::string title = warning.value("title", std::string());
    const std::string message = warning.value("message", std::string());
    if (title.empty() && message.empty()) return;
    uoc::popMessage(this, message.empty() ? title : message, uoc::MessageKind::Warning, title);
}

void TemplateFormView::_valueChangedExt(const QString&) {}

bool TemplateFormView::_isSavable(const OdooFieldTemplate* fieldObj) const {
    std::string force = fieldObj->xmlAttr("force_save");
    std::transform(force.begin(), force.end(), force.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (force == "1" || force == "true") return true;
    const common::Value& mods = fieldObj->modifiersDict;
    const bool viewDecides = (mods.is_object() && mods.contains("readonly") && common::pycompat::truthy(mods["readonly"])) ||
                             fieldObj->fieldXmlAttributes.contains("readonly");
    const common::Value& defs = fieldsNameTypeRel();
    const bool definedReadonly = defs.is_object() && defs.contains(fieldObj->fieldName) &&
                                 defs[fieldObj->fieldName].value("readonly", common::Value(false)) == common::Value(true);
    if (definedReadonly && !viewDecides) return false;
    return !recordDictHas(readonlyFields, fieldObj->fieldName);
}

common::Value TemplateFormView::save() {
    // What the user typed last and has not confirmed yet belongs to the save.
    for (const auto& [name, widget] : interfaceFieldsDict())
        for (auto* w : widgetsOf(name)) w->commitPendingEdit();
    auto saveValue = [this](const std::string& name, const OdooFieldTemplate* widget) -> common::Value {
        const OdooFieldTemplate* shown = fields.getFieldObj(name);
        const std::string type = shown ? shown->fieldType : widget->fieldType;
        if (type == "one2many" || type == "many2many")
            return common::Value::array({common::Value::array({6, false, widget->value()})});
        return widget->value();
    };
    if (!activeIds.empty()) {
        common::Value values = common::Value::object();
        for (const auto& [name, widget] : fieldsChanged) values[name] = saveValue(name, widget);
        for (const auto& [name, value] : unshownValues.items())
            if (!values.contains(name)) values[name] = value;
        rpc().write(model(), values, activeIds);
    } else {
        common::Value values = common::Value::object();
        for (const auto& [name, widget] : interfaceFieldsDict()) values[name] = saveValue(name, widget);
        for (const auto& [name, value] : unshownValues.items())
            if (!values.contains(name)) values[name] = value;
        const common::Value id = rpc().create(model(), values);
        activeIds = common::Value::array({id});
    }
    return activeIds;
}

}  // namespace tabulo::views
