// The document node's ERP view: its CAD properties as ERP document and product values through
// the mapping, the caches of that view, ERP values taken back into the properties, the ERP ids
// and the translations.
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/lookup_tables.h"
#include "kestro_plm_core/cad/value_type.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::model_object {

namespace pyc = common::pycompat;
using cad::GLOBAL_CONFIGURATION;

namespace {

const std::vector<std::string>& orderOf(const cad::LookupTables& table, bool productTable, bool cutted) {
    if (productTable && cutted) return static_cast<const cad::Product&>(table).cutCadOrder;
    return table.cadOrder;
}

const std::unordered_map<std::string, cad::ErpFieldName>& cadOdooOf(const cad::LookupTables& table,
                                                                    bool productTable, bool cutted) {
    if (productTable && cutted) return static_cast<const cad::Product&>(table).CAD_ODOO_CUTTED;
    return table.CAD_ODOO;
}

// The ERP's and the node's value of a field agree: missing on either side, or equal.
bool agrees(const Value& erp, const Value& node, const std::string& field) {
    auto a = erp.find(field);
    auto b = node.find(field);
    return a == erp.end() || b == node.end() || *a == *b;
}

// The ERP's and the node's revision agree as revisions: a file that carries no revision
// property reads as the empty text, which is revision 0 as Odoo numbers the first one. Compared
// as they stand, every SolidWorks file before its first New revision (no custom "Revision" yet)
// differed from its own document's revision 0, and Search and open refused its values. A
// revision that is no whole number ("B") is compared as it stands.
bool sameRevision(const Value& erp, const Value& node, const std::string& field) {
    if (agrees(erp, node, field)) return true;
    try {
        return cad::revision(erp.at(field)) == cad::revision(node.at(field));
    } catch (const std::exception&) {
        return false;
    }
}

bool isEmptyId(const Value& id) { return id.is_null() || !pyc::truthy(id); }

// The store's record of the CAD property (made the store's own), or a new one (not stored yet)
// with the empty text, the table's value type and read-only flag.
PropPtr recordIn(PropMap& store, const std::string& cadName, const cad::LookupTables& table) {
    if (PropPtr* held = store.find(cadName)) {
        ownRecord(*held);
        return *held;
    }
    auto type = table.CAD_VALUE_TYPE.find(cadName);
    auto readOnly = table.CAD_READONLY.find(cadName);
    return std::make_shared<FileModelProp>(cadName, "",
                                           readOnly == table.CAD_READONLY.end() ? false : readOnly->second,
                                           type == table.CAD_VALUE_TYPE.end() ? std::nullopt : type->second);
}

// Writes the ERP value of `field` into the record: an empty field as the empty property, its
// value type, the field's to-CAD hook, its value type again. `held` is the CAD's value of the
// property (the record's own when the record is the CAD's).
void assignInto(FileModelObject* node, FileModelProp& record, const Value& value, const cad::LookupTables& table,
                const std::string& field, const Value& held) {
    record.setValue(erpValueForCad(value, record.valueType.get(), held));
    if (const cad::Hook* hook = table.cadHook(record.name, field)) record.setValue((*hook)(node, record.value()));
}

// Whether the ERP value of `field` stays out of the CAD property `cadName`: the field is the
// property's own, the company's link of it, and the values bring one of the fields the property
// feeds besides (a template's default, the code or the name the file holds), which the property
// takes back instead. Both arriving in one answer, the later one won by the server's order.
bool leftForADefault(const cad::LookupTables& table, const std::string& cadName, const std::string& field,
                     const Value& values) {
    const auto further = table.CAD_ODOO_ALSO.find(cadName);
    if (further == table.CAD_ODOO_ALSO.end() || table.alsoFeed(cadName, field)) return false;
    for (const auto& feed : further->second)
        if (values.contains(feed.field)) return true;
    return false;
}

}  // namespace

// The ERP's document or product is not the node's (code or revision differ); no message.
class NodeMismatch : public std::runtime_error {
public:
    NodeMismatch() : std::runtime_error("") {}
};

namespace {

// The ERP's document and product are the node's: codes and revisions agree.
void requireSameIdentity(const Value& erpDocument, const Value& erpProduct, const Value& documentValues,
                         const Value& productValues) {
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    if (!agrees(erpDocument, documentValues, tpl->odoo_document_code()) ||
        !sameRevision(erpDocument, documentValues, tpl->odoo_document_revision()) ||
        !agrees(erpProduct, productValues, tpl->odoo_product_code()) ||
        !sameRevision(erpProduct, productValues, tpl->odoo_product_revision()))
        throw NodeMismatch();
}

}  // namespace

Value FileModelObject::_convertToOdoo(const std::string& configuration, const cad::LookupTables& table,
                                      bool productTable) {
    Value result = Value::object();
    const auto& order = orderOf(table, productTable, _isCutted);
    const auto& cadOdoo = cadOdooOf(table, productTable, _isCutted);
    // Made at its size: a value set at each growth would be moved with every one before it.
    result.get_ref<Value::object_t&>().reserve(order.size());
    PropMap* configurationProps = _cadProps.find(configuration);
    const auto writable = [&](const std::string& field) {
        auto readOnly = table.ODOO_READONLY.find(cad::ErpFieldName(field));
        return readOnly == table.ODOO_READONLY.end() || !readOnly->second;
    };
    for (const auto& cadName : order) {
        auto mapped = cadOdoo.find(cadName);
        if (mapped == cadOdoo.end()) continue;
        PropPtr* record = configurationProps ? configurationProps->find(cadName) : nullptr;
        if (!record) record = _cadPropsNoConf.find(cadName);
        if (mapped->second && writable(*mapped->second)) {
            const std::string& field = *mapped->second;
            if (record) {
                result[field] = evaluateValue(**record, table.ODOO_CAll);
            } else if (table.ODOO_CAll.count(cadName)) {
                result[field] = call_prop_function(cadName, table.ODOO_CAll, "");
            } else {
                LK_INFO("convention  property " + cadName + " to " + field + " not found");
            }
        }
        // The fields the property feeds besides (a template's default the company's link of the
        // property to another field left in place), each through its own default's hook.
        if (productTable && _isCutted) continue;
        const auto further = table.CAD_ODOO_ALSO.find(cadName);
        if (further == table.CAD_ODOO_ALSO.end()) continue;
        for (const auto& feed : further->second) {
            if (!writable(feed.field)) continue;
            if (record) {
                const Value value = (*record)->valueOf(_fileName);
                result[feed.field] = feed.odoo_call ? feed.odoo_call(this, value) : value;
            } else if (feed.odoo_call) {
                result[feed.field] = feed.odoo_call(this, "");
            }
        }
    }
    return result;
}

Value FileModelObject::_convertToOdoo(const std::string& configuration, const cad::Document& table) {
    return _convertToOdoo(configuration, table, false);
}

Value FileModelObject::_convertToOdoo(const std::string& configuration, const cad::Product& table) {
    return _convertToOdoo(configuration, table, true);
}

Value FileModelObject::evaluateValue(FileModelProp& prop, const cad::HookMap& hooks) {
    return call_prop_function(prop.name, hooks, prop.valueOf(_fileName));
}

Value FileModelObject::call_prop_function(const std::string& cadName, const cad::HookMap& hooks, const Value& value) {
    auto hook = hooks.find(cadName);
    if (hook != hooks.end() && hook->second) return hook->second(this, value);
    return value;
}

std::string FileModelObject::_getCadName(const cad::LookupTables& table, const std::string& field) const {
    auto mapped = table.ODOO_CAD.find(cad::ErpFieldName(field));
    return mapped == table.ODOO_CAD.end() ? field : mapped->second;
}

std::string FileModelObject::_getCadName(const cad::Product& table, const std::string& field) const {
    const auto& odooCad = _isCutted ? table.ODOO_CAD_CUTTED : table.ODOO_CAD;
    auto mapped = odooCad.find(cad::ErpFieldName(field));
    return mapped == odooCad.end() ? field : mapped->second;
}

std::optional<std::string> FileModelObject::_getOdooName(const cad::LookupTables& table,
                                                         const std::string& cadName) const {
    auto mapped = table.CAD_ODOO.find(cadName);
    return mapped == table.CAD_ODOO.end() ? cad::ErpFieldName(cadName) : mapped->second;
}

std::optional<std::string> FileModelObject::_getOdooName(const cad::Product& table, const std::string& cadName) const {
    const auto& cadOdoo = _isCutted ? table.CAD_ODOO_CUTTED : table.CAD_ODOO;
    auto mapped = cadOdoo.find(cadName);
    return mapped == cadOdoo.end() ? cad::ErpFieldName(cadName) : mapped->second;
}

void FileModelObject::addAdditionalDocumentProp(Value& documentValues, bool generateMissingItems) {
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    documentValues["VIRTUAL"] = _isLocal;
    documentValues[tpl->odoo_document_file_name()] = kestrova::filesystem::paths::baseName(_fileName);
    documentValues[tpl->odoo_document_file_path()] = _fileName;
    documentValues[tpl->odoo_document_preview_as_file()] = _imagePath;
    documentValues[tpl->odoo_document_pdf_as_file()] = _pdfPath;
    if (generateMissingItems) {
        Value files = Value::array();
        for (const auto& path : _pkgFiles) files.push_back(path);
        documentValues[tpl->odoo_document_pkg_file_path()] = files;
    }
}

void FileModelObject::addAdditionalProductProp(Value&) {}

void FileModelObject::addPlmProductKeys(Value& productValues, const std::string& configuration) {
    // The PLM module keys a file's product by its own code and revision fields. A product keyed
    // by another code field (this product keys them by default_code) carries its code under the
    // PLM module's too, and a product whose mapping links no property to its revision takes the
    // file's (the document's): the document saves of check-in and New Revision then find the
    // product the save form's Upload made rather than make a second one (asked for by issue 76).
    const auto& global = GLOBAL_CONFIGURATION();
    const auto tpl = global._configT();
    const std::string& codeField = tpl->odoo_product_code();
    const std::string plmField = tpl->erp_own_field("product", "product_code");
    if (!plmField.empty() && plmField != codeField && !productValues.contains(plmField)) {
        auto code = productValues.find(codeField);
        if (code != productValues.end()) productValues[plmField] = *code;
    }
    const std::string revisionField = tpl->odoo_product_revision();
    if (productValues.contains(revisionField) || global.PRODUCT()->ODOO_CAD.count(revisionField)) return;
    const auto& document = *global.DOCUMENT();
    auto mapped = document.ODOO_CAD.find(tpl->odoo_document_revision());
    if (mapped == document.ODOO_CAD.end()) return;
    PropMap* configurationProps = _cadProps.find(configuration);
    PropPtr* record = configurationProps ? configurationProps->find(mapped->second) : nullptr;
    if (!record) record = _cadPropsNoConf.find(mapped->second);
    if (record) productValues[revisionField] = evaluateValue(**record, document.ODOO_CAll);
}

void FileModelObject::addProductIdentity(Value& documentValues, const Value& productValues) {
    // A file whose mapping gives its document no code of its own (this product's templates map
    // its name only) is the document of its product: its code is the product's code and, where
    // no property holds the document's revision, its revision the product's. Without it no
    // check-in, check-out or related document found the document of any file (asked for by
    // issue 76).
    const auto& global = GLOBAL_CONFIGURATION();
    const auto tpl = global._configT();
    const auto& mapped = global.DOCUMENT()->ODOO_CAD;
    const std::string codeField = tpl->odoo_document_code();
    if (mapped.count(codeField) || documentValues.contains(codeField)) return;
    auto code = productValues.find(tpl->odoo_product_code());
    if (code == productValues.end() || !pyc::truthy(*code)) return;
    documentValues[codeField] = *code;
    const std::string revisionField = tpl->odoo_document_revision();
    if (mapped.count(revisionField) || documentValues.contains(revisionField)) return;
    auto revision = productValues.find(tpl->odoo_product_revision());
    if (revision != productValues.end()) documentValues[revisionField] = *revision;
}

std::pair<Value, Value> FileModelObject::getOdooProps(const std::string& configurationGiven,
                                                      bool generateMissingItems) {
    const std::string configuration = _configurationName(configurationGiven);
    const auto& global = GLOBAL_CONFIGURATION();
    Value documentValues = Value::object();
    if (!_isLocal && !_isAbstact) {
        documentValues = _convertToOdoo(configuration, *global.DOCUMENT());
        // Room for the file's own fields added next: growing would move every value made.
        auto& fields = documentValues.get_ref<Value::object_t&>();
        fields.reserve(fields.size() + 8);
        addAdditionalDocumentProp(documentValues, generateMissingItems);
    }
    Value productValues = getOdooProductProps(configuration);
    if (!_isLocal && !_isAbstact) addProductIdentity(documentValues, productValues);
    return {std::move(documentValues), std::move(productValues)};
}

Value FileModelObject::getOdooProductProps(const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    Value productValues = _convertToOdoo(configuration, *GLOBAL_CONFIGURATION().PRODUCT());
    addAdditionalProductProp(productValues);
    addPlmProductKeys(productValues, configuration);
    return productValues;
}

void FileModelObject::updateCacheOdooProps(const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    auto [documentValues, productValues] = getOdooProps(configuration);
    _product_cache_props.set(configuration, std::move(productValues));
    if (!_document_cache_props) _document_cache_props = std::move(documentValues);
}

void FileModelObject::clearOdooPropsCache() {
    _product_cache_props.clear();
    _document_cache_props.reset();
}

Value FileModelObject::getDocumentProp(const std::string& field, bool force_get) {
    if (!_document_cache_props) updateCacheOdooProps(_activeConfiguration);
    auto it = _document_cache_props->find(field);
    if (it == _document_cache_props->end()) {
        if (force_get) return Value();
        throw std::out_of_range(field);
    }
    return *it;
}

Value FileModelObject::getComponentProp(const std::string& field, const std::string& configurationGiven,
                                        bool force_get) {
    const std::string configuration = _configurationName(configurationGiven);
    if (!_product_cache_props.contains(configuration)) updateCacheOdooProps(configuration);
    const Value& values = *_product_cache_props.find(configuration);
    auto it = values.find(field);
    if (it == values.end()) {
        if (force_get) return Value();
        throw std::out_of_range(field);
    }
    return *it;
}

Value FileModelObject::getComponentPropsDomain(const std::vector<std::string>& fields,
                                               const std::string& configuration, bool force_get) {
    Value domain = Value::array();
    for (const auto& field : fields)
        domain.push_back(Value::array({field, "=", getComponentProp(field, configuration, force_get)}));
    return domain;
}

bool FileModelObject::hasComponentCacheProp(const std::string& field, const std::string& configurationGiven) {
    try {
        const std::string configuration = _configurationName(configurationGiven);
        const std::string cadName = _getCadName(*GLOBAL_CONFIGURATION().PRODUCT(), field);
        const PropMap* cache = _cadCacheTempProps.find(configuration);
        return cache && cache->contains(cadName);
    } catch (const std::exception&) {
        return false;
    }
}

FileModelProp FileModelObject::getComponentCacheProp(const std::string& field, const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    const std::string cadName = _getCadName(*GLOBAL_CONFIGURATION().PRODUCT(), field);
    if (const PropMap* cache = _cadCacheTempProps.find(configuration)) {
        if (const PropPtr* record = cache->find(cadName)) return **record;
    }
    return FileModelProp(field, "");
}

std::pair<std::string, bool> FileModelObject::getDiffProp(const std::string& field, const std::string& configuration,
                                                          bool force_get) {
    if (!hasComponentCacheProp(field, configuration)) return {"", false};
    const Value mine = getComponentProp(field, configuration, force_get);
    FileModelProp cached = getComponentCacheProp(field, configuration);
    const Value theirs = cached.value();
    if (mine != theirs)
        return {"<b>Cad Prop: " + pyc::str(mine) + " != Odoo Chached: " + pyc::str(theirs) + "</b>", true};
    return {"Property are equal", false};
}

Value FileModelObject::getDocCode() { return getDocumentProp(GLOBAL_CONFIGURATION()._configT()->odoo_document_code(), true); }
Value FileModelObject::getDocRev() {
    return getDocumentProp(GLOBAL_CONFIGURATION()._configT()->odoo_document_revision(), true);
}
Value FileModelObject::getCompCode() {
    return getComponentProp(GLOBAL_CONFIGURATION()._configT()->odoo_product_code(), "", true);
}
Value FileModelObject::getCompRev() {
    return getComponentProp(GLOBAL_CONFIGURATION()._configT()->odoo_product_revision(), "", true);
}
Value FileModelObject::getCompDes() {
    return getComponentProp(GLOBAL_CONFIGURATION()._configT()->odoo_product_name(), "", true);
}

void FileModelObject::assignValue(const Value& values, const cad::LookupTables& table,
                                  const std::vector<std::string>& targets) {
    if (!values.is_object()) return;
    for (auto it = values.begin(); it != values.end(); ++it) {
        auto mapped = table.ODOO_CAD.find(cad::ErpFieldName(it.key()));
        if (mapped == table.ODOO_CAD.end()) {
            LK_WARNING("OdooProperty " + it.key() + " not translatable");
            continue;
        }
        const std::string& cadName = mapped->second;
        if (leftForADefault(table, cadName, it.key(), values)) continue;
        for (const auto& configuration : targets) {
            PropMap& store = _cadProps[configuration];
            PropPtr record = recordIn(store, cadName, table);
            assignInto(this, *record, it.value(), table, it.key(), record->storedValue());
            store.set(cadName, record);
        }
    }
}

std::pair<Value, Value> FileModelObject::_identityOf(const std::string& configuration) {
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    return {getComponentProp(tpl->odoo_product_code(), configuration, true),
            getComponentProp(tpl->odoo_product_revision(), configuration, true)};
}

void FileModelObject::setOdooProps(const Value& odooDocProps, const Value& odooCompProps,
                                   const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    const auto& global = GLOBAL_CONFIGURATION();
    std::vector<std::string> documentTargets = _cadProps.keys();
    if (std::find(documentTargets.begin(), documentTargets.end(), configuration) == documentTargets.end())
        documentTargets.push_back(configuration);
    const auto tpl = global._configT();
    const bool identityAtStake = odooCompProps.is_object() && (odooCompProps.contains(tpl->odoo_product_code()) ||
                                                               odooCompProps.contains(tpl->odoo_product_revision()));
    std::optional<std::pair<Value, Value>> before;
    if (identityAtStake) before = _identityOf(configuration);
    try {
        assignValue(odooDocProps, *global.DOCUMENT(), documentTargets);
        assignValue(odooCompProps, *global.PRODUCT(), {configuration});
    } catch (...) {
        // A to-CAD function failed part way: what was assigned stays, but ids found for the
        // old code or revision must not survive to be written over the wrong record.
        clearOdooPropsCache();
        if (identityAtStake) dropOdooIds(configuration);
        throw;
    }
    clearOdooPropsCache();
    if (before && _identityOf(configuration) != *before) dropOdooIds(configuration);
    _computeUniqueId();
}

void FileModelObject::setOdooTempCacheProps(const Value& odooDocProps, const Value& odooCompProps,
                                            const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    const auto& global = GLOBAL_CONFIGURATION();
    auto assign = [&](const Value& values, const cad::LookupTables& table) {
        if (!values.is_object()) return;
        PropMap& store = _cadCacheTempProps[configuration];
        for (auto it = values.begin(); it != values.end(); ++it) {
            try {
                auto mapped = table.ODOO_CAD.find(cad::ErpFieldName(it.key()));
                if (mapped == table.ODOO_CAD.end()) {
                    LK_WARNING("Cache temp OdooProperty " + it.key() + " not translatable");
                    continue;
                }
                const std::string& cadName = mapped->second;
                if (leftForADefault(table, cadName, it.key(), values)) continue;
                PropPtr record = recordIn(store, cadName, table);
                // The cache's record stands for the CAD's property: a yes/no one keeps Odoo's false.
                const PropMap* inCad = _cadProps.find(configuration);
                const PropPtr* asInCad = inCad ? inCad->find(cadName) : nullptr;
                if (!asInCad) asInCad = _cadPropsNoConf.find(cadName);
                assignInto(this, *record, it.value(), table, it.key(),
                           asInCad ? (*asInCad)->storedValue() : record->storedValue());
                store.set(cadName, record);
            } catch (const std::exception& error) {
                LK_ERROR(error.what());
            }
        }
    };
    assign(odooDocProps, *global.DOCUMENT());
    assign(odooCompProps, *global.PRODUCT());
    _computeUniqueId();
}

void FileModelObject::updatePropFromOdoo(const Value& ir_attachment_id, const Value& product_product_id, bool force) {
    auto [erpDocument, erpProduct] = connector().getPropsFromOdoo(ir_attachment_id, product_product_id);
    if (!force) {
        reloadCadProps();
        auto [documentValues, productValues] = getOdooProps();
        requireSameIdentity(erpDocument, erpProduct, documentValues, productValues);
    }
    setOdooProps(erpDocument, erpProduct, _activeConfiguration);
}

void FileModelObject::tempCachePropFromOdoo(const Value& ir_attachment_id, const Value& product_product_id,
                                            bool force) {
    auto [erpDocument, erpProduct] = connector().getPropsFromOdoo(ir_attachment_id, product_product_id);
    tempCacheErpValues(erpDocument, erpProduct, force);
}

void FileModelObject::tempCacheErpValues(const Value& erpDocument, const Value& erpProduct, bool force) {
    if (!force) {
        auto [documentValues, productValues] = getOdooProps();
        requireSameIdentity(erpDocument, erpProduct, documentValues, productValues);
    }
    setOdooTempCacheProps(erpDocument, erpProduct, _activeConfiguration);
}

void FileModelObject::forgetErpProductValues(const std::string& configurationGiven) {
    PropMap* cache = _cadCacheTempProps.find(_configurationName(configurationGiven));
    if (!cache) return;
    for (const auto& name : _productCadNames()) cache->erase(name);
    _computeUniqueId();
}

Value FileModelObject::odooProductId(const std::string& configuration) const {
    const Value* id = _odooProductIds.find(_configurationName(configuration));
    return id ? *id : Value(0);
}

Value FileModelObject::odooTemplateId(const std::string& configuration) const {
    const Value* id = _odooTemplateIds.find(_configurationName(configuration));
    return id ? *id : Value(0);
}

void FileModelObject::setOdooIds(const Value& product_id, const Value& template_id, const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    _odooProductIds.set(configuration, isEmptyId(product_id) ? Value(0) : product_id);
    _odooTemplateIds.set(configuration, isEmptyId(template_id) ? Value(0) : template_id);
    _odooProductStates.erase(configuration);
}

Value FileModelObject::odooProductState(const std::string& configuration) const {
    const Value* state = _odooProductStates.find(_configurationName(configuration));
    return state ? *state : Value();
}

void FileModelObject::setOdooProductState(const Value& state, const std::string& configuration) {
    _odooProductStates.set(_configurationName(configuration), state);
}

void FileModelObject::dropOdooIds(const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    _odooProductIds.erase(configuration);
    _odooTemplateIds.erase(configuration);
    _odooProductStates.erase(configuration);
    _erpRefs.erase(configuration);
}

void FileModelObject::set_odooPPID(const Value& value) {
    _odooProductIds.set(_activeConfiguration, isEmptyId(value) ? Value(0) : value);
}

void FileModelObject::set_odooPTID(const Value& value) {
    _odooTemplateIds.set(_activeConfiguration, isEmptyId(value) ? Value(0) : value);
}

Value FileModelObject::getErpTranslations(const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    const auto product = GLOBAL_CONFIGURATION().PRODUCT();
    PropMap* store = _cadProps.find(configuration);
    Value record = Value::object();
    for (const auto& cadName : product->languageOrder) {
        auto link = product->CAD_LANGUAGE.find(cadName);
        if (link == product->CAD_LANGUAGE.end() || product->LANGUAGE_READONLY.count(cadName)) continue;
        PropPtr* prop = store ? store->find(cadName) : nullptr;
        if (!prop) prop = _cadPropsNoConf.find(cadName);
        if (!prop) continue;
        Value value = (*prop)->value();
        if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) continue;
        auto convert = product->LANGUAGE_ODOO_CAll.find(cadName);
        if (convert != product->LANGUAGE_ODOO_CAll.end() && convert->second) value = convert->second(value);
        record[link->second.first][link->second.second] = value;
    }
    return record;
}

void FileModelObject::setErpTranslations(const Value& translations, const std::string& configurationGiven) {
    const std::string configuration = _configurationName(configurationGiven);
    const auto product = GLOBAL_CONFIGURATION().PRODUCT();
    PropMap& store = _cadProps[configuration];
    for (const auto& cadName : product->languageOrder) {
        auto link = product->CAD_LANGUAGE.find(cadName);
        if (link == product->CAD_LANGUAGE.end() || !translations.is_object()) continue;
        auto languages = translations.find(link->second.first);
        if (languages == translations.end() || !languages->is_object()) continue;
        auto entry = languages->find(link->second.second);
        if (entry == languages->end()) continue;
        PropPtr* prop = store.find(cadName);
        if (!prop) {
            store.set(cadName, std::make_shared<FileModelProp>(cadName, "", false));
            prop = store.find(cadName);
        }
        FileModelProp& record = ownRecord(*prop);
        // A language the field has no text in reads as false: the property is left empty.
        Value value = erpValueForCad(*entry, record.valueType.get(), record.storedValue());
        auto convert = product->LANGUAGE_CAD_CAll.find(cadName);
        if (convert != product->LANGUAGE_CAD_CAll.end() && convert->second) value = convert->second(value);
        record.setValue(value);
    }
    clearOdooPropsCache();
}

}  // namespace kestro_plm_core::model_object
