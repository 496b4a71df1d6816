// The document node's write-back into the CAD: which values may go, onto the active document
// or into the node's own file, the record of what the CAD holds, and the Reset.
#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/cad/lookup_tables.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/own_document.h"

namespace kestro_plm_core::model_object {

namespace pyc = common::pycompat;
using cad::GLOBAL_CONFIGURATION;

namespace {

// Null and the empty string count as blank, but 0, false and empty containers do not. A code of 0
// therefore still makes a label, and a new value of false still counts as a change.
bool isBlank(const Value& value) { return value.is_null() || (value.is_string() && value.get<std::string>().empty()); }

}  // namespace

// A part other than "document", even an empty or misspelt one, gets the product tables without an
// error.
const cad::LookupTables& FileModelObject::_mappingOf(const std::string& part) {
    if (part == "document") return *GLOBAL_CONFIGURATION().DOCUMENT();
    return *GLOBAL_CONFIGURATION().PRODUCT();
}

// The set merges three tables, so a name mapped in several of them is listed once. _restoreProps
// erases listed names that have no source value, so a longer list here widens what a product Reset
// can remove.
std::set<std::string> FileModelObject::_productCadNames() const {
    const auto product = GLOBAL_CONFIGURATION().PRODUCT();
    std::set<std::string> names;
    for (const auto& [name, field] : product->CAD_ODOO) names.insert(name);
    for (const auto& [name, field] : product->CAD_ODOO_CUTTED) names.insert(name);
    for (const auto& [name, link] : product->CAD_LANGUAGE) names.insert(name);
    return names;
}

std::set<std::string> FileModelObject::_documentCadNames() const {
    std::set<std::string> names;
    for (const auto& [name, field] : GLOBAL_CONFIGURATION().DOCUMENT()->CAD_ODOO) names.insert(name);
    return names;
}

// Sorts the current values of one configuration by mapping table and returns product first,
// document second. A name in both tables goes into both halves and a name in neither is dropped.
// An unknown configuration gives two empty objects and adds no store.
std::pair<Value, Value> FileModelObject::_splitWritableProps(const std::string& configuration) {
    Value product = Value::object();
    Value document = Value::object();
    if (PropMap* store = _cadProps.find(configuration)) {
        // Looked up in the mapping's own tables: the same names _productCadNames and
        // _documentCadNames list, without copying them for every node.
        const auto productTable = GLOBAL_CONFIGURATION().PRODUCT();
        const auto documentTable = GLOBAL_CONFIGURATION().DOCUMENT();
        const auto isProductName = [&](const std::string& name) {
            return productTable->CAD_ODOO.count(name) || productTable->CAD_ODOO_CUTTED.count(name) ||
                   productTable->CAD_LANGUAGE.count(name);
        };
        for (auto& [name, record] : *store) {
            // Skipping read-only records here keeps them out of both write paths and also out of
            // isConfigurationChanged, so a difference in a read-only value alone does not mark a
            // configuration as changed.
            if (record->isReadOnly()) continue;
            if (documentTable->CAD_ODOO.count(name)) document[name] = record->value();
            if (isProductName(name)) product[name] = record->value();
        }
    }
    return {std::move(product), std::move(document)};
}

// Merges the given values into the store: names missing from props keep what they hold. Props that
// are not an object change nothing, yet the write still runs when doWrite is set.
void FileModelObject::setCadProps(const Value& props, const std::string& configurationGiven, bool doWrite) {
    const std::string configuration = _configurationName(configurationGiven);
    PropMap scratch;
    PropMap* store = _cadProps.find(configuration);
    // An unknown configuration gets no store from this call. Its values go into the scratch map
    // and are gone on return.
    if (!store) store = &scratch;
    if (props.is_object()) {
        for (auto it = props.begin(); it != props.end(); ++it) {
            if (PropPtr* record = store->find(it.key())) {
                ownRecord(*record).setValue(it.value());
            } else {
                // The last argument is the read-only flag, so a name new to the store starts out
                // writable. _restoreProps asks isCadPropertyReadOnly instead when it recreates a
                // record.
                store->set(it.key(), std::make_shared<FileModelProp>(it.key(), it.value(), false));
            }
        }
    }
    if (doWrite) write(configuration);
    clearOdooPropsCache();
}

void FileModelObject::write(const std::string& configurationGiven) {
    cad::timetize("write", [&] {
        const std::string configuration = _configurationName(configurationGiven);
        auto [product, document] = _splitWritableProps(configuration);
        // A node that cannot be written is an exception here, while writeCadProps logs it and
        // returns false. The check comes before the first adapter write, so the CAD is still
        // untouched when it throws.
        if (_fileName.empty() || _isAbstact)
            throw cad::NotImplementedOperation("Cannot write the props of " + pyc::repr(repr()) +
                                               ": it has no file and is abstract or unnamed");
        const std::string cadConfiguration = cadConfigurationName(configuration);
        if (adapter().offers("setAllPropertyValueOnTarget")) {
            adapter().setAllPropertyValueOnTarget(_unique_cad_id, product, document, cadConfiguration);
        } else {
            // Onto the node's own document: another one the user has active would take its values.
            const std::string target = _isLocal ? std::string() : _fileName;
            own_document::withOwnDocumentActive(adapter(), target, [&] {
                adapter().setAllPropertyValue(product, document, "selected", cadConfiguration);
            });
        }
        // The label follows the write, so a write that throws leaves the label alone. Local nodes
        // get no label on this path, whereas writeCadProps labels them by their CAD id.
        if (!_isLocal) _labelFile(configuration);
    });
}

// True means the adapter call returned without throwing. False means nothing was sent, with a log
// line giving the reason. Exceptions from the adapter pass through, and the record of what the CAD
// holds is not updated here: that takes markWritten.
bool FileModelObject::writeCadProps(const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    auto [product, document] = _splitWritableProps(configuration);
    if (_isAbstact) {
        LK_INFO(repr() + " is abstract: nothing in the CAD to write it on");
        return false;
    }
    const std::string cadConfiguration = cadConfigurationName(configuration);
    if (adapter().offers("setAllPropertyValueOnTarget")) {
        _labelFile(configuration);
        adapter().setAllPropertyValueOnTarget(_unique_cad_id, product, document, cadConfiguration);
        return true;
    }
    // From here on the only way left is by file path, which a local node or one without a file
    // name cannot offer.
    if (_isLocal || _fileName.empty()) {
        LK_WARNING(repr() + " has no file of its own and " + adapter().repr() +
                   " cannot write an object by name: not written");
        return false;
    }
    if (!adapter().offers("setAllPropertyFromFile")) {
        LK_WARNING(pyc::percentFill("%r cannot write a file other than the active one: %s not written",
                                    {adapter().repr(), _fileName}));
        return false;
    }
    // The file written is always the node's own, whatever document the CAD has active.
    adapter().setAllPropertyFromFile(_fileName, product, document, cadConfiguration);
    return true;
}

void FileModelObject::_labelFile(const std::string& configuration) {
    if (!adapter().offers("setFileLabel")) return;
    // getOdooProps returns the document half first, the reverse of _splitWritableProps. Swapping
    // the two names would look for the product code among the document values.
    auto [documentValues, productValues] = getOdooProps(configuration);
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    const Value code = productValues.value(tpl->odoo_product_code(), Value());
    if (isBlank(code)) return;
    // The default covers only a missing key; a key that is present with null comes back as null,
    // which is why the revision is checked again below. Code "A100" with revision "2" gives
    // "A100_2", and with a missing or null revision "A100_".
    const Value revision = productValues.value(tpl->odoo_product_revision(), Value(""));
    const Value name = productValues.value(tpl->odoo_product_name(), Value(""));
    const std::string target = _isLocal ? _unique_cad_id : _fileName;
    adapter().setFileLabel(target, pyc::str(code) + "_" + pyc::str(revision.is_null() ? Value("") : revision),
                           isBlank(name) ? std::string() : pyc::str(name));
}

// Compares the writable values with the record in _cadPropsOriginal. Only names still in the store
// are visited, so a property that was read and has since been erased is not noticed here, though
// cadPropChange does report it.
bool FileModelObject::isConfigurationChanged(const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    const PropMap* asRead = _cadPropsOriginal.find(configuration);
    auto [product, document] = _splitWritableProps(configuration);
    auto changed = [&](const Value& props) {
        for (auto it = props.begin(); it != props.end(); ++it) {
            const PropPtr* read = asRead ? asRead->find(it.key()) : nullptr;
            // A value that was read is compared exactly, so "" turned into null is a change. A
            // name that was not read counts only when it holds something: a new "" is no change, a
            // new "B" is.
            if (read ? (*read)->storedValue() != it.value() : !isBlank(it.value())) return true;
        }
        return false;
    };
    return changed(product) || changed(document);
}

// The result follows the order of the available configurations, then that of the store for the
// rest. With A, B, C available and stores X, C, A, the order checked is A, C, X; B has no store
// and is skipped.
std::vector<std::string> FileModelObject::changedConfigurations() {
    std::vector<std::string> order;
    for (const auto& name : _availableConfiguration) {
        if (_cadProps.contains(name)) order.push_back(name);
    }
    for (const auto& [name, store] : _cadProps) {
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    }
    std::vector<std::string> out;
    for (const auto& name : order) {
        if (isConfigurationChanged(name)) out.push_back(name);
    }
    return out;
}

// Makes the current values the new baseline for change checks and Resets. Neither write nor
// writeCadProps calls it, so it belongs after a write that succeeded; calling it earlier would
// hide values that still have to go out. Without a store the baseline becomes empty.
void FileModelObject::markWritten(const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    PropMap* store = _cadProps.find(configuration);
    _cadPropsOriginal.set(configuration, store ? _propsAsTheyAre(*store) : PropMap());
}

// Returns whether the field changed, the value read and the value now, so "A" edited to "B" gives
// true, "A", "B". Read-only fields are reported too, unlike in isConfigurationChanged. A field
// without a mapping gives false and two nulls.
std::tuple<bool, Value, Value> FileModelObject::cadPropChange(const std::string& part, const std::string& field,
                                                              const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    const auto& tables = _mappingOf(part);
    auto mapped = tables.ODOO_CAD.find(cad::ErpFieldName(field));
    Value now;
    std::optional<std::string> cadName;
    if (mapped != tables.ODOO_CAD.end()) cadName = mapped->second;
    if (cadName) {
        if (PropMap* store = _cadProps.find(configuration)) {
            if (PropPtr* record = store->find(*cadName)) now = (*record)->value();
        }
        if (const PropMap* asRead = _cadPropsOriginal.find(configuration)) {
            if (const PropPtr* record = asRead->find(*cadName)) {
                const Value& read = (*record)->storedValue();
                return {read != now, read, now};
            }
        }
    }
    // Reached when there is no mapping or no baseline record. The value read is then null, and
    // only a non-blank current value counts as a change.
    return {!isBlank(now), Value(), now};
}

// Answers from the mapping tables, not from the flag on a record. A field that is unmapped, or
// mapped without a flag, counts as writable.
bool FileModelObject::isCadPropReadOnly(const std::string& part, const std::string& field) const {
    const auto& tables = _mappingOf(part);
    auto mapped = tables.ODOO_CAD.find(cad::ErpFieldName(field));
    if (mapped == tables.ODOO_CAD.end()) return false;
    auto flag = tables.CAD_READONLY.find(mapped->second);
    return flag != tables.CAD_READONLY.end() && flag->second;
}

// Brings the listed names back to the source, which is the baseline unless another is given; other
// names stay untouched. With baseline D="x" and store D="y", M="1", restoring D and M leaves only
// D="x". If the source lacks the configuration, the listed names are all erased from its store.
void FileModelObject::_restoreProps(const std::vector<std::string>& configurations, const std::set<std::string>& names,
                                    const cad::OrderedMap<std::string, PropMap>* source) {
    if (!source) source = &_cadPropsOriginal;
    for (const auto& configuration : configurations) {
        PropMap& store = _cadProps[configuration];
        const PropMap* values = source->find(configuration);
        for (const auto& name : names) {
            const PropPtr* held = values ? values->find(name) : nullptr;
            const Value* value = held ? &(*held)->storedValue() : nullptr;
            PropPtr* record = store.find(name);
            if (value && record) {
                ownRecord(*record).setValue(*value);
            } else if (value) {
                store.set(name, std::make_shared<FileModelProp>(name, *value, isCadPropertyReadOnly(name),
                                                                sharedValueType(name)));
            } else if (record) {
                store.erase(name);
            }
        }
    }
}

// Changes the store in memory only; nothing is sent to the CAD. An empty part restores both
// halves, and an unknown part restores neither.
void FileModelObject::restoreOriginal(const std::string& configurationGiven, const std::string& part) {
    const std::string configuration = _configurationName(configurationGiven);
    if (part == "product" || part.empty()) {
        _restoreProps({configuration}, _productCadNames());
        dropOdooIds(configuration);
    }
    // Product values go back for the one configuration, document values for every configuration in
    // the store. A name mapped in both tables is therefore restored everywhere.
    if (part == "document" || part.empty()) _restoreProps(_cadProps.keys(), _documentCadNames());
    clearOdooPropsCache();
}

void FileModelObject::restoreFileAsRead(const std::string& part) {
    if (part == "product" || part.empty()) {
        const auto configurations = _cadProps.keys();
        _restoreProps(configurations, _productCadNames());
        for (const auto& configuration : configurations) dropOdooIds(configuration);
    }
    if (part == "document" || part.empty()) {
        _restoreProps(_cadProps.keys(), _documentCadNames());
        // Unlike restoreOriginal, this Reset also clears _renameToCode, but only when the document
        // part is included.
        _renameToCode.reset();
    }
    clearOdooPropsCache();
}

}  // namespace kestro_plm_core::model_object
