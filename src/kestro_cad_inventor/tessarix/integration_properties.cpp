// Reading Inventor's property sets into props dictionaries and props tuples, and writing
// values back into them.
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "common/logging.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/structure_rows.h"
#include "tessarix/utils.h"

namespace kestro_cad_inventor {

using namespace access;
namespace c = constant;
namespace fs = std::filesystem;

namespace {

// A value as the props report it: a date as "d/m/Y h:m:s" (a date before 1900 is no date Inventor
// set, and reads as the start of 1970), a currency or decimal value as its whole number cut
// toward zero (-3.5 reads -3), everything else as Inventor gives it.
Value convertValue(Variant&& value) {
    if (value.isDecimal()) {
        const double whole = std::trunc(value.toDouble());
        if (std::fabs(whole) < 9.2e18) return static_cast<std::int64_t>(whole);
        return whole;  // beyond a 64-bit whole number, which a cast would overflow: the same number, as a float
    }
    if (value.isDate()) {
        const auto parts = value.toDateTime();
        if (parts.year < 1900) return "01/01/1970 00:00:00";
        return std::to_string(parts.day) + "/" + std::to_string(parts.month) + "/" + std::to_string(parts.year) + " " +
               std::to_string(parts.hour) + ":" + std::to_string(parts.minute) + ":" + std::to_string(parts.second);
    }
    return tessarix::com::toValue(std::move(value));
}

bool truthy(const Value& v) { return common::pycompat::truthy(v); }

// Makes room in the props object `into` for `more` entries, at least doubling it when it grows;
// when it grows, `after` more entries are made room for too (those its reader adds later).
// An object's entries sit in one array whose keys cannot be moved: each time the array grows
// on its own, every entry (key and value) is copied, so a document's props are grown here in
// few steps rather than one entry at a time.
void makeRoom(Value& into, std::size_t more, std::size_t after = 0) {
    if (!into.is_object()) return;
    auto& entries = into.get_ref<Value::object_t&>();
    const std::size_t wanted = entries.size() + more;
    if (wanted > entries.capacity()) entries.reserve(std::max(wanted + after, entries.capacity() * 2));
}

// Lays the entries of `from` over `into`: a key present keeps its place and takes the new value.
void mergeInto(Value& into, const Value& from) {
    makeRoom(into, from.size());
    for (auto it = from.begin(); it != from.end(); ++it) tessarix::structure::setEntry(into, it.key(), it.value());
}
// The same, taking the entries of a value no longer needed rather than copying them.
void mergeInto(Value& into, Value&& from) {
    makeRoom(into, from.size());
    for (auto it = from.begin(); it != from.end(); ++it) tessarix::structure::setEntry(into, it.key(), std::move(it.value()));
}

// Where the entries of a props object stand, by a hash of their keys, so that a document's
// properties are set into its props (a key already there keeps its place and takes the new
// value, as the object's own operator[] does) without comparing each new key with every key
// before it: a structure read sets some fifty properties into the props of every document.
class KeyPlaces {
public:
    // Room is made for `more` entries besides those the object has room for already.
    KeyPlaces(Value::object_t& entries, std::size_t more) : entries_(entries) {
        std::size_t size = 64;
        while (size < 2 * (entries.capacity() + more)) size *= 2;
        slots_.assign(size, 0);
        hashes_.reserve(entries.size() + more);
        for (const auto& entry : entries_) {
            hashes_.push_back(hashOf(entry.first));
            place(hashes_.size() - 1);
        }
    }
    // entries[key] = value.
    void set(std::string&& key, Value&& value) {
        const std::size_t hash = hashOf(key);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0) break;
            if (hashes_[slot - 1] == hash && entries_.begin()[slot - 1].first == key) {
                entries_.begin()[slot - 1].second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::move(key), std::move(value));
        hashes_.push_back(hash);
        if (2 * entries_.size() > slots_.size()) {
            slots_.assign(2 * slots_.size(), 0);
            for (std::size_t i = 0; i < entries_.size(); ++i) place(i);
        } else {
            place(entries_.size() - 1);
        }
    }

private:
    // Eight letters at a time, each word mixed in by a multiplication: the keys are long (a
    // prefixed name is some seventy letters) and only this table's places depend on it.
    static std::size_t hashOf(const std::string& key) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ key.size();
        const char* text = key.data();
        std::size_t left = key.size();
        for (; left >= 8; left -= 8, text += 8) {
            std::uint64_t word;
            std::memcpy(&word, text, 8);
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        }
        if (left > 0) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < left; ++i) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        }
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }
    void place(std::size_t position) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hashes_[position] & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint32_t>(position + 1);
    }
    Value::object_t& entries_;
    std::vector<std::uint32_t> slots_;  // positions + 1 in `entries_` (0: a free place)
    std::vector<std::size_t> hashes_;   // of the keys of `entries_`, in their order
};

// The entries the readers of a document's props add after its properties: the integration's,
// the base values and the relation's (about twenty), made room for with the properties.
constexpr std::size_t kPropsAddedAfterRead = 24;

CadObject userDefinedSet(const CadObject& ent) {
    return invoke(object(ent, "PropertySets"), "Item", {Variant(c::propertySetMatch.at("User Defined Properties"))}).toDispatch();
}

// What holds the properties written to an entity. An occurrence has no property sets of its
// own: a component's properties live in the document its definition places (a virtual
// component's in its definition), so the selected component's file gets the values and the
// assembly around it is left as it was.
CadObject propertyHolder(const CadObject& ent) {
    const long long type = number(ent, "Type");
    if (type != c::kComponentOccurrenceObject && type != c::kComponentOccurrenceProxyObject) return ent;
    const CadObject definition = object(ent, "Definition");
    if (number(definition, "Type") == c::kVirtualComponentDefinitionObject) return definition;
    return object(definition, "Document");
}

// A property's value as the props report it; none when Inventor cannot read it. The value only
// comes with the property a write found: one Inventor cannot read (a thumbnail) must neither stop
// the write nor send it to a new user-defined property beside the standard one of that name.
Value readableValue(const CadObject& property) {
    try {
        return convertValue(get(property, "Value"));
    } catch (const tessarix::com::ComError&) {
        return Value();
    }
}

}  // namespace

// In a namespace of its own, not an anonymous one: the integration's header names it, for the
// member that writes a property's prefixed name.
namespace inventor_props_detail {

// What a set's name tells of the prefixed names of its properties, found once per set rather
// than once per property.
struct SetNaming {
    explicit SetNaming(const std::string& setName)
        : name(setName), userDefined(setName == c::USER_DEFINED_SET_NAME) {
        const auto it = c::PROPERTY_SET_VALS.find(setName);
        members = it == c::PROPERTY_SET_VALS.end() ? nullptr : &it->second;
    }
    const std::string& name;
    bool userDefined;
    const std::vector<std::pair<std::string, int>>* members;  // null: not a set of known members

    // The member name of a property id (PROPERTY_SET_VALS); null when the set or the id is not
    // known. Read for every property of every document of a structure, so not copied.
    const std::string* member(long long id) const {
        if (!members) return nullptr;
        for (const auto& [member, memberId] : *members) {
            if (memberId == id) return &member;
        }
        return nullptr;
    }
};

}  // namespace inventor_props_detail

namespace {

// "set.member", made at its size.
std::string joined(const std::string& setName, const std::string& member) {
    std::string out;
    out.reserve(setName.size() + 1 + member.size());
    out.append(setName).append(1, '.').append(member);
    return out;
}

// What one look at a document's file tells: whether it is a file its owner may not write, and
// whether it is a file its owner may read (neither when nothing, or no file, is there).
struct FileLook {
    bool readonly = false;
    bool readable = false;
};
FileLook lookAtFile(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) return {};
    return {kestrova::filesystem::paths::isReadOnly(status),
            (status.permissions() & fs::perms::owner_read) != fs::perms::none};
}

// A component's quantity and unit where its definition gives none.
Value baseValueDefaults() {
    Value values = Value::object();
    values["fennix_document_base_qty"] = 1.0;
    values["fennix_document_base_uom"] = "each";
    return values;
}

}  // namespace

// ---- reading ---------------------------------------------------------------------------------------

Value InventorIntegration::GetProperties(const Any& entity, bool cleanProperties, bool getTuple) {
    LK_DEBUG("Read properties from object : " +
             (entity.isObject() ? tessarix::com::describe(entity.object()) : q(entity.value())));
    CadObject doc;
    if (!entity.truthy()) {
        doc = _getCurrentEnt();
    } else if (entity.isObject()) {
        try {
            doc = object(object(entity.object(), "Definition"), "Document");
        } catch (const std::exception&) {
            doc = entity.object();
        }
    } else if (entity.value().is_string()) {
        doc = _checkifopened(entity.value().get<std::string>());
    }
    Value out = getTuple ? Value::array() : Value::object();
    if (doc) readPropertySets(doc, out, getTuple);
    if (cleanProperties) _cleanProperties(doc);
    LK_DEBUG("[GetProperties] : End reading.");
    return out;
}

Value InventorIntegration::GetFileData(const Any& oiModelDoc) { return GetProperties(oiModelDoc); }

void InventorIntegration::_cleanProperties(const CadObject&) {
    LK_WARNING("_cleanProperties is not implemented for inventor integration");
}

void InventorIntegration::readPropertySets(const CadObject& doc, Value& out, bool getTuple, std::size_t roomAfter) {
    const CadObject sets = object(doc, "PropertySets");
    // Made at the first property read, for the whole read.
    std::optional<KeyPlaces> places;
    // A read that needs some properties only (a save's, when nothing but its mapping looks at
    // what is read) leaves the others unread: their values are not asked and take no room, most
    // of a large save's memory (asked for by issue 68).
    const std::unordered_set<std::string>* needs = propertyNeeds.get();
    for (const auto& [setName, fmtid] : c::PROP_SETS) {
        const CadObject set = invoke(sets, "Item", {Variant(fmtid)}).toDispatch();
        const std::vector<CadObject> properties = enumerate(set);
        const inventor_props_detail::SetNaming naming(setName);
        // A property gives its name and, in a standard set, its prefixed name too.
        if (!getTuple) {
            makeRoom(out, 2 * properties.size(), roomAfter);
            if (!places && !properties.empty()) places.emplace(out.get_ref<Value::object_t&>(), 0);
        }
        for (const auto& property : properties) {
            std::string name = text(property, "Name");
            std::string prefixed;
            if (needs) {
                prefixed = prefixedPropName(naming, property, name);
                if (!needs->count(name) && (prefixed.empty() || !needs->count(prefixed))) continue;
            }
            LK_DEBUG("Reading Property (" + q(name) + ").");
            Value value;
            try {
                value = convertValue(get(property, "Value"));
            } catch (const tessarix::com::ComError&) {
                LK_DEBUG("Property (" + q(name) + "),  is unreadable.");
                continue;
            }
            LK_DEBUG("Read Property (" + q(name) + "), value is (" + q(value) + ").");
            if (!needs) prefixed = prefixedPropName(naming, property, name);
            if (getTuple) {
                const std::string type = tessarix::utils::getValueType(value);
                if (!prefixed.empty()) out.push_back(Value::array({prefixed, value, type}));
                out.push_back(Value::array({name, std::move(value), type}));
            } else if (!prefixed.empty()) {
                places->set(std::move(name), Value(value));
                places->set(std::move(prefixed), std::move(value));
            } else {
                places->set(std::move(name), std::move(value));
            }
        }
    }
}

std::string InventorIntegration::prefixedPropName(const std::string& setName, const CadObject& property) {
    if (setName == c::USER_DEFINED_SET_NAME) return joined(setName, text(property, "Name"));
    return prefixedPropName(setName, property, std::string());
}

std::string InventorIntegration::prefixedPropName(const std::string& setName, const CadObject& property, const std::string& name) {
    return prefixedPropName(inventor_props_detail::SetNaming(setName), property, name);
}

std::string InventorIntegration::prefixedPropName(const inventor_props_detail::SetNaming& set, const CadObject& property,
                                                  const std::string& name) {
    if (set.userDefined) return joined(set.name, name);
    const std::string* member = set.member(number(property, "PropId"));
    return member && !member->empty() ? joined(set.name, *member) : std::string();
}

std::string InventorIntegration::getSpecialPropName(const std::string& setName, long long id) {
    const std::string* member = inventor_props_detail::SetNaming(setName).member(id);
    return member ? *member : std::string();
}

Value InventorIntegration::mappingPropertyNames() {
    Value names = Value::array();
    const CadObject current = _getCurrentEnt();
    if (!current) return names;
    const CadObject sets = object(current, "PropertySets");
    for (const auto& [setName, fmtid] : c::PROP_SETS) {
        CadObject set;
        try {
            set = invoke(sets, "Item", {Variant(fmtid)}).toDispatch();
        } catch (const std::exception& e) {
            LK_DEBUG("Property set " + q(setName) + " not read: " + errorText(e));
            continue;
        }
        for (const auto& property : enumerate(set)) {
            const std::string prefixed = prefixedPropName(setName, property);
            if (!prefixed.empty() && std::find(names.begin(), names.end(), Value(prefixed)) == names.end())
                names.push_back(prefixed);
        }
    }
    return names;
}

Value InventorIntegration::GetProperties2(const Any& modelDoc2, const Value& configurationName, bool exclude_bom,
                                          const std::string& link_kind, bool isVirtual, bool getTuple) {
    Any target = modelDoc2;
    if (!target.truthy()) {
        const CadObject current = GetCurrent(true);
        target = current ? Any(current) : Any(_activeDocument());
    }
    Value start = Value::object();
    if (truthy(configurationName)) start["Configuration"] = configurationName;
    Value props = _getProperties(target, start, isVirtual);
    const CadObject obj = target.isObject() ? target.object() : _checkifopened(target.value().is_string() ? target.value().get<std::string>() : "");
    mergeInto(props, _get_integration_props(obj, isVirtual));
    mergeInto(props, get_active_document_base_values(obj));
    if (getTuple) return getSuitableFileProps(std::move(props), exclude_bom, link_kind);
    return props;
}

Value InventorIntegration::_getProperties(const Any& modelDoc2, const Value& exitArray, bool isVirtual) {
    Value out = exitArray.is_object() ? exitArray : Value::object();
    LK_DEBUG("Read properties from object : " +
             (modelDoc2.isObject() ? tessarix::com::describe(modelDoc2.object()) : q(modelDoc2.value())) + ".");
    CadObject doc;
    if (modelDoc2.isObject() && modelDoc2.object()) {
        if (componentRead_ && componentRead_->placedDocument && componentRead_->placedDocument == modelDoc2.object()) {
            doc = modelDoc2.object();
        } else {
            try {
                const CadObject definition = object(modelDoc2.object(), "Definition");
                doc = isVirtual ? definition : object(definition, "Document");
            } catch (const std::exception&) {
                doc = modelDoc2.object();
            }
        }
    } else if (modelDoc2.value().is_string()) {
        doc = _checkifopened(modelDoc2.value().get<std::string>());
    } else {
        doc = _getCurrentEnt();
    }
    if (!doc) return out;
    // A virtual component's definition has no model states: its name is the empty text that
    // asking Inventor would give, without the asking.
    if (!truthy(tessarix::structure::valueOf(out, "Configuration", Value())))
        tessarix::structure::setEntry(out, "Configuration", isVirtual ? std::string() : _activeConfiguration(doc));
    // The properties are read straight into the answer (as GetProperties reads a document found,
    // the lines it logs included), unless the read is to be told in the log as it came: then it
    // is read apart and its entries move into the answer.
    std::string told;
    LK_DEBUG("Read properties from object : " + tessarix::com::describe(doc));
    if (common::logging::root().isEnabledFor(common::logging::INFO)) {
        Value read = Value::object();
        readPropertySets(doc, read, false);
        told = q(read);
        makeRoom(out, read.size() + kPropsAddedAfterRead);
        mergeInto(out, std::move(read));
    } else {
        const std::size_t before = out.size();
        makeRoom(out, propertiesLastRead_ + kPropsAddedAfterRead);
        readPropertySets(doc, out, false, kPropsAddedAfterRead);
        propertiesLastRead_ = out.size() - before;
    }
    LK_DEBUG("[GetProperties] : End reading.");
    tessarix::structure::setEntry(out, "default_config", false);
    LK_INFO("Readed \nProperties Document: " + told + " \nProperties Component: {} \nProperties Merged: " + q(exitArray));
    return out;
}

Value InventorIntegration::_get_integration_props(const CadObject& obj, bool isVirtual) {
    Value props = Value::object();
    props.get_ref<Value::object_t&>().reserve(6);  // the entries below
    if (isVirtual) {
        props["INTEGRATION_FILE_PATH"] = "";
        props["INTEGRATION_FILE_TYPE"] = "VIRTUAL";
    }
    std::string path;
    if (!isVirtual) {
        path = _getFileNameByDoc(obj);
        props["INTEGRATION_FILE_PATH"] = path;
        // A part or an assembly (every document of a structure) is known by one look at its
        // kind; any other kind is told apart as _getDocType and _getDocExteFromType do.
        if (auto model = modelTypeAndExtension(askedOnce(obj, "DocumentType").toInt())) {
            props["INTEGRATION_FILE_TYPE"] = std::move(model->first);
            props["INTEGRATION_FILE_EXTE"] = std::move(model->second);
        } else {
            props["INTEGRATION_FILE_TYPE"] = _getDocType(obj);
            props["INTEGRATION_FILE_EXTE"] = _getDocExteFromType(obj);
        }
    }
    // A virtual component has no model states and no file: the answers asking would give.
    props["CONFIGURATIONS"] = isVirtual ? Value::array() : getAllConfigurations(obj);
    props["READONLY"] = isVirtual ? false : checkReadonlyPath(path);
    props["CAD_NAME"] = "INVENTOR";
    return props;
}

Value InventorIntegration::getAllConfigurations(const CadObject& obj) {
    Value names = Value::array();
    CadObject states;
    try {
        states = _modelStates(obj);
    } catch (const tessarix::com::ComError&) {
        return names;
    }
    if (!states) return names;
    for (const auto& state : items(states)) names.push_back(text(state, "Name"));
    return names;
}

bool InventorIntegration::checkReadonly(const CadObject& obj) {
    std::string path;
    try {
        path = _getFileNameByDoc(obj);
    } catch (const std::exception& e) {
        LK_ERROR("Cannot evaluate readonly flag due to error " + errorText(e));
        return false;
    }
    return checkReadonlyPath(path);
}

// A file that is not there (or not a file) is not read-only. The file is looked at once, and
// during a component's read whether it can be read is kept for its props tuple: this runs for
// every document of a structure.
bool InventorIntegration::checkReadonlyPath(const std::string& path) {
    const FileLook look = lookAtFile(path);
    if (componentRead_) componentRead_->readableFile = std::make_pair(path, look.readable);
    return look.readonly;
}

std::optional<bool> InventorIntegration::readableAsLooked(const std::string& path) const {
    if (!componentRead_ || !componentRead_->readableFile || componentRead_->readableFile->first != path) return std::nullopt;
    return componentRead_->readableFile->second;
}

Value InventorIntegration::getSuitableFileProps(Value ret, bool exclude_bom, const std::string& link_kind) {
    Value packageFiles = checkPkgFiles(ret);
    return suitableFileProps(std::move(ret), exclude_bom, link_kind, std::move(packageFiles));
}

Value InventorIntegration::suitableFileProps(Value ret, bool exclude_bom, const std::string& link_kind, Value packageFiles,
                                             std::optional<bool> readable) {
    const std::string path = tessarix::structure::valueOf(ret, "INTEGRATION_FILE_PATH", std::string());
    if (!readable) readable = lookAtFile(path).readable;
    return tessarix::structure::propsTuple(std::move(ret), exclude_bom, link_kind, path, std::move(packageFiles), *readable);
}

Value InventorIntegration::checkPkgFiles(const Value& properties) {
    Value files = Value::array();
    const std::string kind = tessarix::structure::valueOf(properties, "INTEGRATION_FILE_TYPE", std::string());
    const std::string path = tessarix::structure::valueOf(properties, "INTEGRATION_FILE_PATH", std::string());
    try {
        // An assembly never saved has no folder: its ".cfg" is not looked for in the folder the
        // program happens to run in.
        if (kind == "3DA" && !path.empty()) {
            const fs::path p(path);
            const fs::path candidate = p.parent_path() / (p.stem().string() + ".cfg");
            if (fileExists(candidate.string())) files.push_back(candidate.string());
        }
    } catch (const std::exception& e) {
        LK_ERROR("Cannot get pkg files for document " + q(path) + " due to error " + errorText(e));
    }
    return files;
}

Value InventorIntegration::get_active_document_base_values(const CadObject& occurrence) {
    CadObject definition;
    try {
        if (!occurrence) {
            definition = object(_activeDocument(), "ComponentDefinition");
        } else if (const long long type = askedOnce(occurrence, "Type").toInt(); type == c::kDocumentObject) {
            // A document read on its own (as the props of every file of a structure are) has its
            // quantity in its component definition; a drawing has none and keeps the defaults.
            // Asking the document for a Definition instead, as an occurrence is asked, fails on
            // every read: an error line each time, and a part saved on its own sent to the ERP as
            // one "each" whatever its unit quantity and BOM structure say.
            if (!_isPart(occurrence) && !_isAssembly(occurrence)) return baseValueDefaults();
            definition = askedOnce(occurrence, "ComponentDefinition").toDispatch();
        } else if (type == c::kVirtualComponentDefinitionObject) {
            // A virtual component's props are read from its definition, which holds its unit
            // quantity itself (it has no Definition to ask, as a document has none).
            definition = occurrence;
        } else {
            definition = object(occurrence, "Definition");
        }
    } catch (const std::exception& e) {
        LK_ERROR("Unable to compute relation base qty Err: " + errorText(e));
        return baseValueDefaults();
    }
    return definitionBaseValues(definition);
}

Value InventorIntegration::definitionBaseValues(const CadObject& given) {
    static const std::map<long long, std::string> structures = {
        {51970, "Normal"}, {51971, "Phantom"}, {51972, "Reference"}, {51973, "Purchased"}, {51974, "Inseparable"}};
    // The same definition asked again during one component's read answers as before, its
    // error logged again (by the same line).
    const bool again = componentRead_ && componentRead_->baseValuesOf && componentRead_->baseValuesOf == given;
    Value values = again ? componentRead_->baseValues : baseValueDefaults();
    std::string error = again ? componentRead_->baseValuesError : std::string();
    if (!again) try {
        const CadObject definition = castObjType(given);
        const auto it = structures.find(number(definition, "BOMStructure"));
        values["fennix_document_bom_structure"] = it == structures.end() ? std::string() : it->second;
        const std::string quantity = text(object(definition, "BOMQuantity"), "UnitQuantity");
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (true) {
            const auto blank = quantity.find(' ', start);
            pieces.push_back(quantity.substr(start, blank - start));
            if (blank == std::string::npos) break;
            start = blank + 1;
        }
        if (pieces.size() > 1) {
            values["fennix_document_base_qty"] = pieces[0];
            values["fennix_document_base_uom"] = pieces[1];
        }
    } catch (const std::exception& e) {
        error = "Unable to compute relation base qty Err: " + errorText(e);
    }
    if (!error.empty()) LK_ERROR(error);
    if (componentRead_ && given && !again) {
        componentRead_->baseValuesOf = given;
        componentRead_->baseValues = values;
        componentRead_->baseValuesError = error;
    }
    return values;
}

Value InventorIntegration::GetProperties3(const Value& config_name, bool getTuple) {
    return GetProperties2(Any(), config_name, false, "HiTree", false, getTuple);
}

Value InventorIntegration::GetProperties2ByPath(const std::string& filePath, const Value& configurationName, bool getTuple) {
    CadObject doc = _checkifopened(filePath);
    bool opened = false;
    if (!doc) {
        doc = _open(filePath);
        opened = true;
        if (!doc) return getSuitableFileProps(Value::object());
    }
    // A document opened here is closed again on every path, the read's failure included.
    Value out;
    std::exception_ptr failure;
    try {
        out = GetProperties2(Any(doc), configurationName, false, "HiTree", false, getTuple);
    } catch (...) {
        failure = std::current_exception();
    }
    _finishByPath(doc, opened, nullptr, failure);
    return out;
}

Value InventorIntegration::GetProperties2ByAnyObj(const CadObject& obj, const Value& configurationName, bool isVirtual) {
    const auto description = getTypeDescription(obj);
    const std::string type = description ? description->name : std::string();
    CadObject target = obj;
    if (type == "kComponentOccurrenceObject" || type == "kComponentOccurrenceProxyObject")
        target = object(object(obj, "Definition"), "Document");
    else if (type == "kAssemblyComponentDefinitionObject")
        target = object(obj, "Document");
    return GetProperties2(Any(target), configurationName, false, "HiTree", isVirtual, true);
}

std::vector<CadObject> InventorIntegration::getActiveReference() {
    std::vector<CadObject> out{_activeDocument()};
    for (const auto& d : enumerate(object(_activeDocument(), "AllReferencedDocuments"))) out.push_back(d);
    return out;
}

Value InventorIntegration::getOccurrenceProps(const CadObject& occurrence, bool isVirtual, long long counter,
                                              const Value& bomIndexes, bool isKit, bool isPhantom) {
    return occurrencePropsOf(occurrence, object(occurrence, "Definition"), nullptr, isVirtual, counter, bomIndexes, isKit,
                             isPhantom);
}

Value InventorIntegration::occurrencePropsOf(const CadObject& occurrence, const CadObject& definition, const CadObject& document,
                                             bool isVirtual, long long counter, const Value& bomIndexes, bool isKit,
                                             bool isPhantom) {
    const OneReadOfAComponent oneRead(*this);
    if (!isVirtual) componentRead_->placedDocument = document ? document : object(definition, "Document");
    Value props = isVirtual ? GetProperties2(Any(definition), false, false, "HiTree", true, false)
                            : GetProperties2(Any(componentRead_->placedDocument), false, false, "HiTree", false, false);
    const Value entry = getRelationInfos(bomIndexes, props, counter);
    const Value forced = entry.contains("itemnum") ? entry["itemnum"] : Value(counter);
    mergeInto(props, ReadRelProp2(occurrence, forced));
    mergeInto(props, entry);
    mergeInto(props, definitionBaseValues(definition));
    if (isVirtual) tessarix::structure::setEntry(props, "VIRTUAL", true);
    tessarix::structure::setEntry(props, "kit_bom", isKit);
    tessarix::structure::setEntry(props, "isPhantom", isPhantom);
    tessarix::structure::setEntry(props, "PKG_FILES", checkPkgFiles(props));
    return props;
}

Value InventorIntegration::getRelationInfos(const Value& bomIndexes, const Value& vals, const Value&) {
    std::string path;
    if (vals.is_object()) {
        path = tessarix::structure::valueOf(vals, "INTEGRATION_FILE_PATH", std::string());
    } else if (vals.is_array()) {
        for (const auto& pair : vals) {
            if (pair.is_array() && pair.size() >= 2 && pair[0] == "INTEGRATION_FILE_PATH") {
                path = pair[1].is_string() ? pair[1].get<std::string>() : std::string();
                break;
            }
        }
    }
    if (bomIndexes.is_object() && bomIndexes.contains(path)) return bomIndexes[path];
    return Value::object();
}

namespace {

// A text read as a decimal integer the way int() reads it: blanks around it, a sign, and single
// underscores between digits are taken; anything else is the ValueError int() raises, worded as
// int() words it. A number beyond 64 bits is refused too (an OverflowError), where int() would
// grow: no occurrence name carries one.
long long decimalInteger(const std::string& text) {
    const auto invalid = [&] { return tessarix::ValueError("invalid literal for int() with base 10: " + q(text)); };
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) throw invalid();
    const std::size_t last = text.find_last_not_of(blanks);
    std::size_t at = first;
    const bool negative = text[at] == '-';
    if (text[at] == '+' || text[at] == '-') ++at;
    std::string digits;
    for (bool afterDigit = false; at <= last; ++at) {
        const char ch = text[at];
        if (ch >= '0' && ch <= '9') {
            digits += ch;
            afterDigit = true;
        } else if (ch == '_' && afterDigit && at < last && text[at + 1] >= '0' && text[at + 1] <= '9') {
            afterDigit = false;
        } else {
            throw invalid();
        }
    }
    if (digits.empty()) throw invalid();
    try {
        return std::stoll((negative ? "-" : "") + digits);
    } catch (const std::out_of_range&) {
        throw tessarix::CadError("Python int too large to convert to C long");
    }
}

}  // namespace

Value InventorIntegration::ReadRelProp2(const CadObject& occurrence, const Value& forcePosition) {
    Value position = 1;
    const bool forced = !(forcePosition.is_null() || forcePosition == 0 || forcePosition == "" || forcePosition == false);
    if (forced) {
        position = forcePosition;
    } else {
        try {
            const std::string name = text(occurrence, "Name");
            const auto colon = name.find(':');
            if (colon != std::string::npos && name.find(':', colon + 1) == std::string::npos)
                position = decimalInteger(name.substr(colon + 1));
        } catch (const std::exception& e) {
            LK_WARNING("Error on position calculation " + errorText(e));
            position = 1;
        }
    }
    return Value{{"RELQTY", 1}, {"itemnum", position}};
}

Value InventorIntegration::ReadRelProperties(const CadObject& occurrence) {
    Value out = Value::object();
    if (!occurrence) return out;
    for (const auto& set : enumerate(object(occurrence, "AttributeSets"))) {
        const std::string name = text(set, "Name");
        try {
            out[name] = tessarix::com::toValue(get(set, "Value"));
        } catch (const std::exception&) {
            LK_DEBUG("Property (" + q(name) + "),  is unreadable.");
        }
    }
    return out;
}

// ---- writing ----------------------------------------------------------------------------------------

void InventorIntegration::_setProp(const CadObject& ent, const std::string& name, const Value& value,
                                   const std::vector<CadObject>& sets) {
    LK_DEBUG("Write property (" + q(name) + ") value (" + q(value) + ").");
    const CadObject property = _checkProperty(name, sets);
    if (_assignProp(ent, name, value, property, sets))
        LK_DEBUG("_setProp : Assigned property class (" + q(name) + ").");
    else
        LK_DEBUG("_setProp : Not assigned property class (" + q(name) + ").");
}

CadObject InventorIntegration::_checkProperty(const std::string& name, const std::vector<CadObject>& sets) {
    LK_DEBUG("Trying to evaluate new property PropID on 'User Defined Properties' PropertySet.");
    for (const auto& set : sets) {
        const auto setName = c::PROP_SETS_INV.find(text(set, "InternalName"));
        long long id = 0;
        if (setName != c::PROP_SETS_INV.end()) {
            for (const auto& [member, memberId] : c::PROPERTY_SET_VALS.at(setName->second)) {
                if (member == name) id = memberId;
            }
        }
        if (id != 0) {
            try {
                return invoke(set, "ItemByPropId", {Variant(id)}).toDispatch();
            } catch (const std::exception& e) {
                LK_WARNING("Prop " + name + " not found with error " + e.what());
            }
        }
        for (const auto& property : enumerate(set)) {
            if (text(property, "Name") == name) return property;
        }
    }
    return nullptr;
}

bool InventorIntegration::_assignProp(const CadObject&, const std::string& name, const Value& value,
                                      const CadObject& property, const std::vector<CadObject>& sets) {
    try {
        if (property) {
            put(property, "Value", tessarix::com::fromValue(value));
            LK_DEBUG("Updated property. " + q(text(property, "Name")));
        } else {
            if (sets.empty()) throw tessarix::CadError("No property set to add " + q(name) + " to");
            invoke(sets.front(), "Add", {tessarix::com::fromValue(value), Variant(name)});
        }
        return true;
    } catch (const std::exception& e) {
        LK_ERROR(errorText(e));
        return false;
    }
}

CadObject InventorIntegration::_getProp(const CadObject& props, const std::string& propName) {
    try {
        return invoke(props, "Item", {Variant(propName)}).toDispatch();
    } catch (const std::exception& e) {
        LK_ERROR("Property " + q(propName) + " not found. Err: " + errorText(e));
        return nullptr;
    }
}

Value InventorIntegration::_getPropertyID(const std::string& propertyName, const CadObject& oPropSet) {
    if (_getProp(oPropSet, propertyName)) return false;
    long long next = 2;
    for (const auto& property : items(oPropSet)) {
        const long long id = number(property, "PropId");
        if (id >= next) next = id + 1;
    }
    return next;
}

void InventorIntegration::SetPropertyValues(const Value& attribs) {
    LK_DEBUG("Properties to write (" + q(attribs) + ").");
    const CadObject entity = _getCurrentEnt();
    if (entity) {
        const CadObject current = propertyHolder(entity);
        const CadObject set = userDefinedSet(current);
        for (auto it = attribs.begin(); it != attribs.end(); ++it) {
            _setProp(current, it.key(), it.value(), {set});
            LK_DEBUG("Processed property " + q(it.key()) + " value " + q(it.value()));
        }
    }
    // The application's active document is marked modified, with or without an entity written:
    // during an in-place edit that is the top assembly, while Inventor marks the component's own
    // document itself when one of its properties changes.
    put(object(app(), "ActiveDocument"), "Dirty", Variant(true));
}

void InventorIntegration::SetPropertyValuesToDocument(const std::string& docFilePath, const Value& attribs) {
    const CadObject before = _activeDocument();
    activateDocumentFromPath(docFilePath);
    // The previously active document is active again whether or not the write succeeded: a
    // refused write must not leave the user editing, in place, a document they never chose.
    try {
        SetPropertyValues(attribs);
    } catch (...) {
        ActivateDocument(before);
        throw;
    }
    ActivateDocument(before);
}

void InventorIntegration::SetSelectPropertyValues(const Value& comp_props, const Value& doc_props, bool selectedItem) {
    const CadObject ent = GetCurrent(selectedItem);
    if (ent) _writeProps(propertyHolder(ent), comp_props, doc_props);
}

bool InventorIntegration::SetPropertyValuesToDocumentConfiguration(const std::string& docFilePath, const Value& comp_props,
                                                                    const Value& doc_props) {
    const CadObject before = _activeDocument();
    const auto [doc, opened] = GetOpenedFileStatus(docFilePath, false);
    if (!doc) throw tessarix::CadError("Unable to open " + q(docFilePath) + " to write its properties");
    std::exception_ptr failure;
    try {
        _writeProps(doc, comp_props, doc_props);
        invoke(doc, "Save");
    } catch (...) {
        failure = std::current_exception();
    }
    _finishByPath(doc, opened, before, failure);
    return true;
}

void InventorIntegration::_writeProps(const CadObject& ent, const Value& comp_props, const Value& doc_props) {
    CadObject target = userDefinedSet(ent);
    for (const Value* group : {&comp_props, &doc_props}) {
        if (!group->is_object()) continue;
        for (auto it = group->begin(); it != group->end(); ++it) {
            const std::string& name = it.key();
            const Value& value = it.value();
            const ResolvedProperty resolved = evaluateInventorProp(ent, name);
            if (resolved.name) {
                _setProp(ent, *resolved.name, value, {resolved.set});
                target = userDefinedSet(ent);
            } else {
                _setProp(ent, name, value, {target});
            }
        }
    }
}

ResolvedProperty InventorIntegration::evaluateInventorProp(const CadObject& ent, const std::string& name) {
    ResolvedProperty resolved = _evaluateEnumProp(ent, name);
    if (resolved.name) return resolved;
    return _findPropByName(ent, name);
}

ResolvedProperty InventorIntegration::_evaluateEnumProp(const CadObject& ent, const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos) return {};
    const std::string setKey = name.substr(0, dot);
    const std::string part = name.substr(dot + 1);
    const auto fmtid = c::propSetFmtid(setKey);
    if (!fmtid) return {nullptr, std::nullopt, Value(), setKey};
    if (setKey == c::USER_DEFINED_SET_NAME) {
        const CadObject set = invoke(object(ent, "PropertySets"), "Item", {Variant(*fmtid)}).toDispatch();
        if (part.empty()) return {set, std::nullopt, Value()};
        for (const auto& property : enumerate(set)) {
            if (text(property, "Name") == part) return {set, part, tessarix::com::toValue(get(property, "Value"))};
        }
        return {set, part, Value()};
    }
    long long id = 0;
    for (const auto& [member, memberId] : c::PROPERTY_SET_VALS.at(setKey)) {
        if (member == part) id = memberId;
    }
    if (id == 0) return {nullptr, std::nullopt, Value(), setKey};
    const CadObject set = invoke(object(ent, "PropertySets"), "Item", {Variant(*fmtid)}).toDispatch();
    for (const auto& property : enumerate(set)) {
        if (number(property, "PropId") == id) {
            return {set, text(property, "Name"), readableValue(property)};
        }
    }
    return {set, std::nullopt, Value()};
}

ResolvedProperty InventorIntegration::_findPropByName(const CadObject& ent, const std::string& name) {
    const CadObject sets = object(ent, "PropertySets");
    std::vector<CadObject> gathered;
    std::vector<std::string> known;
    for (const auto& [setName, fmtid] : c::PROP_SETS) {
        known.push_back(fmtid);
        if (setName == c::USER_DEFINED_SET_NAME) continue;
        try {
            gathered.push_back(invoke(sets, "Item", {Variant(fmtid)}).toDispatch());
        } catch (const std::exception& e) {
            LK_DEBUG("Property set " + q(fmtid) + " not read: " + errorText(e));
        }
    }
    try {
        for (const auto& set : enumerate(sets)) {
            const std::string internal = text(set, "InternalName");
            if (std::find(known.begin(), known.end(), internal) == known.end()) gathered.push_back(set);
        }
    } catch (const std::exception& e) {
        LK_DEBUG("Property sets not iterated: " + errorText(e));
    }
    for (const auto& set : gathered) {
        try {
            for (const auto& property : enumerate(set)) {
                if (text(property, "Name") == name) {
                    return {set, name, readableValue(property)};
                }
            }
        } catch (const std::exception& e) {
            LK_DEBUG("Property set not read for " + q(name) + ": " + errorText(e));
        }
    }
    return {};
}

void InventorIntegration::mass_update_prop(const Value& valueDict) {
    for (const auto& doc : getActiveReference()) {
        const std::string path = text(doc, "FullFileName");
        if (!valueDict.is_object() || !valueDict.contains(path) || !truthy(valueDict[path])) continue;
        const Value& entries = valueDict[path];
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const std::string& given = it.key();
            const Value& value = it.value();
            std::string name = given;
            CadObject set = invoke(object(doc, "PropertySets"), "Item", {Variant(std::string(c::USER_DEFINED_FMTID))}).toDispatch();
            for (const auto& [setName, fmtid] : c::PROP_SETS) {
                const std::string prefix = setName + ".";
                if (name.find(prefix) == std::string::npos) continue;
                set = invoke(object(doc, "PropertySets"), "Item", {Variant(fmtid)}).toDispatch();
                for (auto pos = name.find(prefix); pos != std::string::npos; pos = name.find(prefix)) name.erase(pos, prefix.size());
                break;
            }
            _setProp(doc, name, value, {set});
        }
    }
}

}  // namespace kestro_cad_inventor
