// The document node: construction, accessors, loading from a props tuple, identity and
// configurations.
#include <QCryptographicHash>
#include <QByteArray>
#include <QString>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::model_object {

namespace fs = std::filesystem;
namespace pyc = common::pycompat;
using cad::GLOBAL_CONFIGURATION;
using cad::NO_CONFIGURATION_NAME;

const std::vector<std::pair<std::string, std::string>> DOCUMENT_CODE_MODES = {
    {"file", "File name"}, {"product", "Product code"}, {"unique", "Unique name from Odoo"}};

namespace {

Value namesValue(const std::vector<std::string>& names) {
    Value out = Value::array();
    for (const auto& name : names) out.push_back(name);
    return out;
}

std::string textOf(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return pyc::str(value);
}

const Value& slot(const Value& props, std::size_t index) {
    if (!props.is_array() || props.size() <= index)
        throw std::invalid_argument("The props tuple has no slot " + std::to_string(index) + ": " + pyc::repr(props));
    return props[index];
}

// The name and value of a (name, value) pair of a props tuple; none when it is not one.
inline const Value::array_t* pairItems(const Value& pair) {
    if (!pair.is_array()) return nullptr;
    const auto& items = pair.get_ref<const Value::array_t&>();
    return items.size() == 2 && items[0].is_string() ? &items : nullptr;
}

// The configuration's record the file property `pair` (the `index`-th) would only repeat (the
// same name and a value equal to the one the record holds once converted), which the file's
// records may then hold too; none otherwise.
const PropPtr* sameRecord(const PropMap& records, const Value& pair, std::size_t index) {
    const Value::array_t* items = pairItems(pair);
    if (!items) return nullptr;
    const PropPtr* held = entryNamed(records, index, (*items)[0].get_ref<const std::string&>()).second;
    if (!held || !mayBeShared(**held) || (*held)->_value != (*items)[1]) return nullptr;
    return held;
}

// The records of `records`, in their order, as they hold their values now: the map copied whole
// (its index with it), each record kept as it is.
PropMap keptAsTheyAre(const PropMap& records) {
    PropMap out = records;
    for (auto& [name, record] : out) {
        if (!mayBeShared(*record)) record = keptAsIs(record);
    }
    return out;
}

}  // namespace

std::string cadConfigurationName(const std::string& configuration) {
    return configuration == NO_CONFIGURATION_NAME ? std::string() : configuration;
}

std::pair<std::string, std::vector<std::string>> normalizeConfigurations(const Value& active, const Value& available) {
    std::string name = textOf(active);
    if (name.empty()) name = NO_CONFIGURATION_NAME;
    std::vector<std::string> list;
    if (available.is_array()) {
        for (const auto& entry : available) list.push_back(textOf(entry));
    }
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        if (!list.empty()) {
            LK_WARNING("Configuration " + pyc::repr(name) + " is not among " +
                       pyc::repr(namesValue(list)) + ": added");
        }
        list.push_back(name);
    }
    return {name, list};
}

std::string previewPath(const std::string& file_name) {
    std::string key = file_name;
    for (char& c : key) {
        if (c == '/') c = '\\';
    }
    const QString lowered = QString::fromStdString(key).toLower();
    const QByteArray digest = QCryptographicHash::hash(lowered.toUtf8(), QCryptographicHash::Md5).toHex();
    const std::string digits = digest.left(8).toStdString();
    const std::string name = kestrova::filesystem::paths::baseName(file_name);
    // The private temporary folder: in the shared one anyone could take a name so computed.
    return (kestrova::filesystem::privateTempFolder() / ("preview_" + digits + "_" + name + ".bmp")).string();
}

void installModelObjectBindings();

FileModelObject::FileModelObject(std::shared_ptr<ErpConnector> odooConnector)
    : _odooConnector(std::move(odooConnector)) {
    // The customer hooks receive nodes as Python objects once the bindings are installed.
    static const bool bound = (installModelObjectBindings(), true);
    (void)bound;
}

FileModelObject::~FileModelObject() = default;

cad::CadAdapter& FileModelObject::adapter() const {
    if (!_cadExtention) throw std::runtime_error("The node " + repr() + " has no CAD adapter");
    return *_cadExtention;
}

ErpConnector& FileModelObject::connector() const {
    if (!_odooConnector) throw std::runtime_error("The node " + repr() + " has no ERP connector");
    return *_odooConnector;
}

std::string FileModelObject::defaultConfiguration() const {
    return _availableConfiguration.empty() ? _activeConfiguration : _availableConfiguration.front();
}

std::string FileModelObject::cadObjectName() const {
    if (!_cadObjectName.empty()) return _cadObjectName;
    return kestrova::filesystem::paths::baseName(_fileName);
}

std::string FileModelObject::repr() const {
    return "[" + pyc::str(odooProductId()) + "] " + unique_id() + " : " + _fileName;
}

std::string FileModelObject::_configurationName(const std::string& configuration) const {
    return configuration.empty() ? _activeConfiguration : configuration;
}

void FileModelObject::setTemplateCadExtention(std::shared_ptr<cad::CadAdapter> adapter_, const Value& props) {
    _cadExtention = std::move(adapter_);
    _load(props);
}

void FileModelObject::setTemplateCadExtention(std::shared_ptr<cad::CadAdapter> adapter_, Value&& props) {
    _cadExtention = std::move(adapter_);
    loadTuple(props, &props);
}

void FileModelObject::_load(const Value& props) { loadTuple(props, nullptr); }

void FileModelObject::loadTuple(const Value& props, Value* owned) {
    reloadFrom(props, owned);
    if (_fileName.empty()) {
        const PropPtr* cutted = _cadPropsNoConf.find("CUTTED_COMP");
        const bool isCut = cutted && pyc::truthy((*cutted)->value());
        if (!isCut && !_isAbstact) {
            const Value active = adapter().activeFileName();
            _fileName = active.is_string() ? active.get<std::string>() : std::string();
        }
    }
}

namespace {

// What the mapping says of a CAD property name: its read-only flag, and its value type with the
// table that lists it.
struct NameTraits {
    enum class Listed { Product, Document, Nowhere };
    std::optional<bool> readOnly;
    Listed listed = Listed::Nowhere;
    const cad::ValueType* valueType = nullptr;  // in the table that lists the name; none there too
};

NameTraits traitsIn(const cad::Document& document, const cad::Product& product, const std::string& name) {
    NameTraits traits;
    if (auto flag = document.CAD_READONLY.find(name); flag != document.CAD_READONLY.end() && flag->second) {
        traits.readOnly = true;
    } else if (auto productFlag = product.CAD_READONLY.find(name); productFlag != product.CAD_READONLY.end()) {
        traits.readOnly = productFlag->second;
    }
    if (auto it = product.CAD_VALUE_TYPE.find(name); it != product.CAD_VALUE_TYPE.end()) {
        traits.listed = NameTraits::Listed::Product;
        traits.valueType = it->second ? &*it->second : nullptr;
    } else if (auto at = document.CAD_VALUE_TYPE.find(name); at != document.CAD_VALUE_TYPE.end()) {
        traits.listed = NameTraits::Listed::Document;
        traits.valueType = at->second ? &*at->second : nullptr;
    }
    return traits;
}

// The traits of each name met, for the document and product tables of one mapping: every
// document of a structure names the same properties, and each look-up in the tables hashes the
// name's text again. Tables are never changed once made: a new mapping brings new ones, and the
// names are then looked up afresh. The tables themselves are not kept alive here.
class KnownTraits {
public:
    // A name and its traits.
    struct Known {
        PropName name;
        const NameTraits* traits;
    };

    const NameTraits& of(const PropName& name, const std::shared_ptr<const cad::Document>& document,
                         const std::shared_ptr<const cad::Product>& product) {
        use(document, product);
        return traitsOf(name, *document, *product);
    }

    // The name `text` at `place` in a list of (name, value) pairs, with its traits. The lists of
    // a CAD's answer name the same properties in the same order from document to document, so
    // the name met last at the same place is nearly always the one, found by comparing the text
    // alone; any other is looked up, and is then the one met at that place.
    Known at(std::size_t place, const std::string& text, const std::shared_ptr<const cad::Document>& document,
             const std::shared_ptr<const cad::Product>& product) {
        // The tables are checked whole when a read takes them (use): this read's tables are
        // alive while it runs, so no other table can be at their addresses meanwhile.
        if (document.get() != documentInUse_ || product.get() != productInUse_) use(document, product);
        if (place < byPlace_.size() && byPlace_[place].name.str() == text) return byPlace_[place];
        const PropName name(text);
        const Known known{name, &traitsOf(name, *document, *product)};
        if (place < byPlace_.size()) {
            byPlace_[place] = known;
        } else if (place == byPlace_.size()) {
            byPlace_.push_back(known);
        }
        return known;
    }

    // Makes the names known those of these tables, forgetting those of others.
    void use(const std::shared_ptr<const cad::Document>& document, const std::shared_ptr<const cad::Product>& product) {
        documentInUse_ = document.get();
        productInUse_ = product.get();
        if (sameTable(document_, document) && sameTable(product_, product)) return;
        byPlace_.clear();
        known_.clear();
        document_ = document;
        product_ = product;
    }

private:
    const NameTraits& traitsOf(const PropName& name, const cad::Document& document, const cad::Product& product) {
        auto [at, added] = known_.try_emplace(name);
        if (added) at->second = traitsIn(document, product, name);
        return at->second;
    }

    // A table held is one whose life this weak pointer still follows: another table made later
    // cannot share it.
    template <class Table>
    static bool sameTable(const std::weak_ptr<const Table>& held, const std::shared_ptr<const Table>& table) {
        return !held.expired() && !held.owner_before(table) && !table.owner_before(held);
    }

    std::weak_ptr<const cad::Document> document_;
    std::weak_ptr<const cad::Product> product_;
    // The tables of the last use, compared by address alone.
    const cad::Document* documentInUse_ = nullptr;
    const cad::Product* productInUse_ = nullptr;
    // The traits never move in the map, and the map is cleared together with this list.
    std::unordered_map<PropName, NameTraits, PropNameHash> known_;
    std::vector<Known> byPlace_;
};

// Each thread its own: structures are read on worker threads too.
KnownTraits& knownTraits() {
    thread_local KnownTraits known;
    return known;
}

// The mapping's document and product tables, taken once for all the records of one read.
class MappingTables {
public:
    MappingTables()
        : document_(GLOBAL_CONFIGURATION().DOCUMENT()), product_(GLOBAL_CONFIGURATION().PRODUCT()) {
        knownTraits().use(document_, product_);
    }

    const NameTraits& traits(const PropName& name) const { return knownTraits().of(name, document_, product_); }
    KnownTraits::Known at(std::size_t place, const std::string& text) const {
        return knownTraits().at(place, text, document_, product_);
    }

    std::optional<bool> readOnly(const PropName& name) const { return traits(name).readOnly; }

    std::shared_ptr<const cad::ValueType> valueType(const PropName& name) const { return valueType(name, traits(name)); }

    // The record points into the table and keeps it alive: a mapping loaded again later makes
    // new tables and leaves these as they were.
    std::shared_ptr<const cad::ValueType> valueType(const PropName& name, const NameTraits& traits) const {
        using Listed = NameTraits::Listed;
        switch (traits.listed) {
            case Listed::Product:
                return traits.valueType ? std::shared_ptr<const cad::ValueType>(product_, traits.valueType) : nullptr;
            case Listed::Document:
                return traits.valueType ? std::shared_ptr<const cad::ValueType>(document_, traits.valueType) : nullptr;
            case Listed::Nowhere: break;
        }
        LK_DEBUG("Cannot get property value type for property " + pyc::repr(name.str()));
        return nullptr;
    }

private:
    std::shared_ptr<const cad::Document> document_;
    std::shared_ptr<const cad::Product> product_;
};

// The record of a (name, value) pair of the props tuple, the `place`-th of its list; its value
// moved out of `owned` (the same pair, given over) when there is one.
PropPtr recordOf(const Value& pair, Value* owned, const MappingTables& tables, std::size_t place) {
    const Value::array_t* items = pairItems(pair);
    if (!items)
        throw std::invalid_argument("A property of the props tuple is not a (name, value) pair: " + pyc::repr(pair));
    const auto [name, traits] = tables.at(place, (*items)[0].get_ref<const std::string&>());
    Value value = owned ? std::move(owned->get_ref<Value::array_t&>()[1]) : (*items)[1];
    return std::make_shared<FileModelProp>(name, std::move(value), traits->readOnly, tables.valueType(name, *traits));
}

}  // namespace

PropPtr FileModelObject::recordFromPair(const Value& pair, Value* owned) const {
    const MappingTables tables;
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string())
        throw std::invalid_argument("A property of the props tuple is not a (name, value) pair: " + pyc::repr(pair));
    const PropName name(pair[0].get_ref<const std::string&>());
    const NameTraits& traits = tables.traits(name);
    Value value = owned ? std::move((*owned)[1]) : pair[1];
    return std::make_shared<FileModelProp>(name, std::move(value), traits.readOnly, tables.valueType(name, traits));
}

void FileModelObject::reloadCadProps(const Value& propsGiven) { reloadFrom(propsGiven, nullptr); }

void FileModelObject::reloadFrom(const Value& propsGiven, Value* owned) {
    cad::timetize("reloadCadProps", [&] {
        // The tuple given is read where it lies; only one read from the CAD is held here.
        Value read;
        const bool empty = propsGiven.is_null() || (propsGiven.is_array() && propsGiven.empty());
        if (empty) {
            if (_isAbstact) throw std::runtime_error("An abstract node has nothing to be read from the CAD: " + repr());
            std::error_code ec;
            if (!_fileName.empty() && fs::exists(_fileName, ec)) {
                read = adapter().readDocumentPropertiesByPath(_fileName);
            } else {
                read = adapter().getActiveSuitableProps();
            }
            owned = &read;
        }
        const Value& props = empty ? read : propsGiven;
        // Everything is read and converted before the node changes: a load that fails leaves
        // the node as it was. A tuple given over has its values moved into the records.
        slot(props, 10);
        // The list `at` of the tuple given over (the tuple read, `props` itself), whose pairs
        // give up their values; none for a tuple only lent.
        auto givenList = [&](std::size_t at) -> Value::array_t* {
            return owned ? &(*owned)[at].get_ref<Value::array_t&>() : nullptr;
        };
        auto [active, available] = normalizeConfigurations(props[3], props[4]);
        const MappingTables tables;
        PropMap records;
        if (!props[0].is_null()) {
            if (!props[0].is_array()) throw std::invalid_argument("The configuration properties are not a list");
            const auto& list = props[0].get_ref<const Value::array_t&>();
            Value::array_t* given = givenList(0);
            records.reserve(list.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                PropPtr record = recordOf(list[i], given ? &(*given)[i] : nullptr, tables, i);
                const PropName& name = record->name;
                records.set(name, std::move(record));
            }
        }
        const std::string fileName = textOf(props[5]);
        // The records as read are held as they are (not their values copied) until one changes.
        for (auto& [name, record] : records) record->valueOf(fileName);
        PropMap asRead = keptAsTheyAre(records);
        PropMap fileLevel = _cadPropsNoConf;
        if (props[1].is_array()) {
            const auto& list = props[1].get_ref<const Value::array_t&>();
            Value::array_t* given = givenList(1);
            // Into a node that holds no file records yet, a list that repeats the configuration's
            // records one for one, in their order, takes a copy of their map: its pairs are only
            // compared, as long as each repeats the record at its place.
            bool repeating = fileLevel.empty() && list.size() == records.size();
            std::size_t repeated = 0;
            if (!repeating) fileLevel.reserve(fileLevel.size() + list.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                // A CAD answers most file properties again beside the configuration's: a
                // record equal to the configuration's is held by both until one is changed.
                const PropPtr* same = sameRecord(records, list[i], i);
                if (repeating) {
                    if (same == &(records.begin() + static_cast<std::ptrdiff_t>(i))->second) {
                        ++repeated;
                        continue;
                    }
                    // The pairs repeated so far go in as they would have one by one.
                    repeating = false;
                    fileLevel.reserve(list.size());
                    for (auto held = records.begin(); held != records.begin() + static_cast<std::ptrdiff_t>(repeated); ++held)
                        fileLevel.set(held->first, held->second);
                }
                if (same) {
                    fileLevel.set((*same)->name, *same);
                    continue;
                }
                PropPtr record = recordOf(list[i], given ? &(*given)[i] : nullptr, tables, i);
                // Converted now, so that a value the mapping cannot take stops the read, naming
                // the file, rather than a later save.
                record->valueOf(fileName);
                const PropName& name = record->name;
                fileLevel.set(name, std::move(record));
            }
            if (repeating) fileLevel = records;
        }
        PropPtr* kind = fileLevel.find("INTEGRATION_FILE_TYPE");
        if (!kind)
            throw std::invalid_argument("The file properties of " + textOf(props[5]) +
                                        " carry no INTEGRATION_FILE_TYPE");
        const std::string docType = textOf((*kind)->value());
        std::vector<std::string> pkgFiles;
        if (props[10].is_array()) {
            for (const auto& path : props[10]) pkgFiles.push_back(textOf(path));
        }

        _activeConfiguration = active;
        _availableConfiguration = available;
        _fileName = fileName;
        _cadObjectName = textOf(props[6]);
        _unique_cad_id = textOf(props[7]);
        _cadClassReferenceType = textOf(props[8]);
        _isLocal = pyc::truthy(props[9]);
        _pkgFiles = std::move(pkgFiles);
        _cadProps[_activeConfiguration] = std::move(records);
        _cadPropsOriginal[_activeConfiguration] = std::move(asRead);
        _cadPropsNoConf = std::move(fileLevel);
        _docType = docType;
        _computeUniqueId();
    });
}

void FileModelObject::_computeUniqueId(bool force) {
    if (!force && _unique_id && !_unique_id->empty()) return;
    if (!_fileName.empty() && !_isLocal) {
        _unique_id = _fileName;
    } else {
        _unique_id = !_unique_cad_id.empty() ? _unique_cad_id : _cadObjectName;
    }
    if (_unique_id->empty())
        LK_WARNING("a local object with neither a cad id nor a name cannot be told from its siblings");
}

std::string FileModelObject::addConfigurationProps(const Value& props, const std::string& configuration) {
    slot(props, 4);
    auto [read, available] = normalizeConfigurations(props[3], props[4]);
    const std::string name = configuration.empty() ? read : configuration;
    if (name != read)
        LK_WARNING("Asked for configuration " + pyc::repr(name) + " of " + _fileName + ", got " + pyc::repr(read));
    PropMap records;
    if (props[0].is_array()) {
        records.reserve(props[0].size());
        for (const auto& pair : props[0]) {
            PropPtr record = recordFromPair(pair);
            const PropName& name = record->name;
            records.set(name, std::move(record));
        }
    }
    addConfiguration(name, records, available);
    return name;
}

void FileModelObject::addConfiguration(const std::string& configuration, const PropMap& cadProps,
                                       const std::vector<std::string>& available) {
    auto addName = [&](const std::string& name) {
        if (std::find(_availableConfiguration.begin(), _availableConfiguration.end(), name) ==
            _availableConfiguration.end())
            _availableConfiguration.push_back(name);
    };
    for (const auto& name : available) addName(name);
    addName(configuration);
    if (_cadProps.contains(configuration)) return;
    PropMap records = cadProps;
    for (auto& [name, record] : records) record->valueOf(_fileName);
    PropMap values = keptAsTheyAre(records);
    const PropMap* activeRecords = _cadProps.find(_activeConfiguration);
    const PropMap* activeValues = _cadPropsOriginal.find(_activeConfiguration);
    const auto document = GLOBAL_CONFIGURATION().DOCUMENT();
    for (const auto& name : document->cadOrder) {
        if (!document->CAD_ODOO.count(name)) continue;
        records.erase(name);
        values.erase(name);
        if (activeRecords) {
            if (const PropPtr* record = activeRecords->find(name)) records.set(name, std::make_shared<FileModelProp>(**record));
        }
        if (activeValues) {
            if (const PropPtr* value = activeValues->find(name)) values.set(name, *value);
        }
    }
    _cadProps.set(configuration, std::move(records));
    _cadPropsOriginal.set(configuration, std::move(values));
    clearOdooPropsCache();
}

void FileModelObject::merge(FileModelObject& innerFileObject) {
    addConfiguration(innerFileObject.activeConfiguration(),
                     innerFileObject.getCadProps(innerFileObject.activeConfiguration()),
                     innerFileObject.availableConfiguration());
}

std::vector<Value> FileModelObject::_getBasicAttrs() {
    auto [documentValues, productValues] = getOdooProps();
    const auto tpl = GLOBAL_CONFIGURATION()._configT();
    auto field = [](const Value& values, const std::string& name) {
        auto it = values.find(name);
        return it == values.end() ? Value("-##-") : *it;
    };
    return {field(documentValues, tpl->odoo_document_code()), field(documentValues, tpl->odoo_document_revision()),
            field(productValues, tpl->odoo_product_code()), field(productValues, tpl->odoo_product_revision())};
}

PropMap& FileModelObject::getCadProps(const std::string& configuration) {
    const std::string name = _configurationName(configuration);
    if (PropMap* held = _cadProps.find(name)) return *held;
    thread_local PropMap scratch;
    scratch = PropMap();
    return scratch;
}

PropMap FileModelObject::_propsAsTheyAre(PropMap& props) {
    for (auto& [name, record] : props) record->value();
    return keptAsTheyAre(props);
}

ValueMap FileModelObject::_propValues(PropMap& props) {
    ValueMap out;
    for (auto& [name, record] : props) out.set(name, record->value());
    return out;
}


std::optional<bool> FileModelObject::isCadPropertyReadOnly(const PropName& name) const {
    return MappingTables().readOnly(name);
}

std::optional<cad::ValueType> FileModelObject::cadValueType(const std::string& name) const {
    if (auto shared = sharedValueType(name)) return *shared;
    return std::nullopt;
}

std::shared_ptr<const cad::ValueType> FileModelObject::sharedValueType(const PropName& name) const {
    return MappingTables().valueType(name);
}

}  // namespace kestro_plm_core::model_object
