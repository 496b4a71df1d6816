// The save form's decisions on a document node: rename to the document code, target path,
// references, kept bills of materials, ERP references, moves and product snapshots.
#include <filesystem>

#include "common/pycompat.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/model_object/erp_connector.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/path_rules.h"
#include "kestrova/filesystem/paths.h"

namespace kestro_plm_core::model_object {

namespace fs = std::filesystem;
namespace pyc = common::pycompat;
namespace paths = kestrova::filesystem::paths;
using cad::GLOBAL_CONFIGURATION;

// Only the file's own folder is compared with the work space, so a file in a subfolder of it
// counts as outside. A node with no file name is never inside.
bool FileModelObject::isInPws() const {
    if (_fileName.empty()) return false;
    const std::string folder = paths::dirName(path_rules::absolutePath(_fileName));
    const std::string pws = path_rules::absolutePath(GLOBAL_CONFIGURATION().current_pws_path());
    return paths::samePath(folder, pws);
}

bool FileModelObject::renameToCode() {
    // A decision already set wins over everything below. The computed answer is not stored, so it
    // follows later changes of the properties, the path or the flags.
    if (_renameToCode) return *_renameToCode;
    const auto [changed, read, now] =
        cadPropChange("document", GLOBAL_CONFIGURATION()._configT()->odoo_document_code());
    (void)changed;
    (void)now;
    bool hasCode = !path_rules::textOf(read).empty();
    // A document code no CAD property holds is its product's, read from the file: the file keeps
    // its name in the work space as it keeps its code (asked for by issue 76).
    const std::string codeField = GLOBAL_CONFIGURATION()._configT()->odoo_document_code();
    // This fallback runs only when no CAD property is mapped to the code. A mapped but empty
    // property still counts as no code, even if getDocCode() finds one.
    if (!hasCode && !GLOBAL_CONFIGURATION().DOCUMENT()->ODOO_CAD.count(codeField))
        hasCode = !path_rules::textOf(getDocCode()).empty();
    return !(hasCode || isInPws() || _isLocal || _isCutted);
}

// Local and abstract nodes keep their path as it is. Otherwise, with the code P-100 and a rename
// due, bracket.sldprt becomes P-100.sldprt; with an empty code it keeps its name.
std::string FileModelObject::targetPath() {
    if (_isLocal || _isAbstact || _fileName.empty()) return _fileName;
    std::string name = paths::baseName(_fileName);
    const std::string code = path_rules::safeFileName(path_rules::textOf(getDocCode()));
    if (renameToCode() && !code.empty()) name = code + path_rules::splitExtension(name).second;
    // A file that stays in place may still change its name, but not its folder.
    if (_staysInPlace) return (fs::path(paths::dirName(_fileName)) / name).string();
    return (fs::path(GLOBAL_CONFIGURATION().current_pws_path()) / name).string();
}

// Setters and getters here all key by _configurationName(), so both sides reach the same entry for
// a given argument.
bool FileModelObject::isReference(const std::string& configuration) const {
    return _referenceConfigurations.count(_configurationName(configuration)) != 0;
}

void FileModelObject::setReference(bool flag, const std::string& configuration) {
    if (flag) {
        _referenceConfigurations.insert(_configurationName(configuration));
    } else {
        _referenceConfigurations.erase(_configurationName(configuration));
    }
}

// A reference keeps its bill of materials whatever setKeepBom() was told: clearing that flag alone
// does not make this false.
bool FileModelObject::keepsBom(const std::string& configuration) const {
    const std::string name = _configurationName(configuration);
    return _keepBomConfigurations.count(name) != 0 || _referenceConfigurations.count(name) != 0;
}

void FileModelObject::setKeepBom(bool flag, const std::string& configuration) {
    if (flag) {
        _keepBomConfigurations.insert(_configurationName(configuration));
    } else {
        _keepBomConfigurations.erase(_configurationName(configuration));
    }
}

ErpRefPair FileModelObject::erpRefs(const std::string& configuration) const {
    const ErpRefPair* refs = _erpRefs.find(_configurationName(configuration));
    return refs ? *refs : ErpRefPair();
}

// Both references are replaced together, so an empty one clears what was held before.
void FileModelObject::setErpRefs(std::optional<vuvidevur::core::ErpRef> product_ref,
                                 std::optional<vuvidevur::core::ErpRef> document_ref,
                                 const std::string& configuration) {
    _erpRefs.set(_configurationName(configuration), ErpRefPair(std::move(product_ref), std::move(document_ref)));
}

void FileModelObject::relocatedTo(const std::string& newPath) {
    // The old path is saved before the overwrite because _followMove() compares the id with it.
    // The cached document values carry the file's name and path, hence the clearing.
    const std::string oldPath = _fileName;
    _fileName = newPath;
    _followMove(oldPath);
    clearOdooPropsCache();
}

void FileModelObject::_followMove(const std::string& oldPath) {
    // The id follows the move only if it was the old path; an id of another kind stays.
    if (!_unique_cad_id.empty() && !oldPath.empty() && paths::samePath(_unique_cad_id, oldPath))
        _unique_cad_id = _fileName;
}

cad::OrderedMap<std::string, PropMap> FileModelObject::snapshotProduct() {
    const auto names = _productCadNames();
    cad::OrderedMap<std::string, PropMap> snapshot;
    for (auto& [configuration, store] : _cadProps) {
        PropMap records;
        for (auto& [name, record] : store) {
            if (!names.count(name)) continue;
            record->value();
            records.set(name, keptAsIs(record));
        }
        // A configuration without product properties is still entered, with an empty map, so its
        // name is among the keys restoreProduct() passes on.
        snapshot.set(configuration, std::move(records));
    }
    return snapshot;
}

void FileModelObject::restoreProduct(const cad::OrderedMap<std::string, PropMap>& snapshot) {
    _restoreProps(snapshot.keys(), _productCadNames(), &snapshot);
    // Cached ERP values were derived from the properties just replaced.
    clearOdooPropsCache();
}

void FileModelObject::checkDocumentProps(const Value& documentValues) {
    const std::string field = GLOBAL_CONFIGURATION()._configT()->odoo_document_code();
    // The tests run in this order so that at() is reached only for a key that exists. An empty
    // text, zero, false or null code counts as missing.
    const bool has = documentValues.is_object() && documentValues.contains(field) &&
                     pyc::truthy(documentValues.at(field));
    if (!has) throw std::runtime_error("Missing " + field);
}

std::pair<Value, Value> FileModelObject::writeOdoo() {
    return cad::timetize("writeOdoo", [&] { return connector().writeUpdateNode(*this); });
}

}  // namespace kestro_plm_core::model_object
