// Writability after a check-out, saving files under new paths and repointing drafts, the
// files a document needs, the selection and where-used, parameters and custom properties.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>
#include <set>

#include "common/logging.h"
#include "kestro_cad_solidedge/tessarix/com_retry.h"
#include "kestro_cad_solidedge/tessarix/constant.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "tessarix/access.h"
#include "tessarix/com/variant_value.h"
#include "tessarix/utils.h"

namespace kestro_cad_solidedge {

using namespace tessarix::access;
namespace c = constant;

namespace {
constexpr int kMaxDepth = 64;
// Parents the where-used walk climbs at most: Solid Edge ends every chain at the application,
// but an object answered as its own parent would keep the walk climbing for ever.
constexpr int kMaxClimb = 1000;

// Whether a dimension still has the name Solid Edge gave it: a capital "V" and digits only ("V123").
bool autoNamedDimension(const std::string& name) {
    static const std::regex pattern(R"(^V\d+$)");
    return std::regex_match(name, pattern);
}
}  // namespace

// ---- writability -----------------------------------------------------------------------------------

void SolidEdgeIntegration::SetReadOnlyState(bool readOnly, const CadObject& docIn) {
    const CadObject doc = docIn ? docIn : _activeDocument();
    invoke(doc, readOnly ? "SeekReadOnlyAccess" : "SeekWriteAccess", {Variant(true)});
}

void SolidEdgeIntegration::SetChangedFile() { put(_activeDocument(), "Dirty", Variant(true)); }

Value SolidEdgeIntegration::SetWritableByPaths(const Value& paths) {
    std::set<std::string> wanted;
    for (const auto& p : paths) {
        if (p.is_string()) wanted.insert(pathKey(p.get<std::string>()));
    }
    std::set<std::string> seen;
    Value still = Value::array();
    std::function<void(const CadObject&, int)> visit = [&](const CadObject& doc, int depth) {
        std::string fullName;
        try {
            fullName = text(doc, "FullName");
        } catch (const std::exception&) {
            return;
        }
        const std::string key = pathKey(fullName);
        if (!seen.insert(key).second) return;
        if (wanted.count(key)) {
            try {
                // Write access is asked only of a file the disk lets us write: one still read-only
                // or gone is reported as it stands.
                if (flag(doc, "ReadOnly") && fileExists(fullName) && tessarix::utils::isFileWritable(fullName))
                    invoke(doc, "SeekWriteAccess", {Variant(true)});
                if (flag(doc, "ReadOnly")) still.push_back(fullName);
            } catch (const std::exception& e) {
                LK_WARNING("Cannot make " + q(fullName) + " writable: " + errorText(e));
                still.push_back(fullName);
            }
        }
        if (depth >= kMaxDepth) return;
        try {
            if (!_isAssemblyDoc(doc)) return;
            for (const auto& occurrence : enumerate(object(doc, "Occurrences"))) {
                if (const CadObject child = _getDocumentOccurrence(occurrence)) visit(child, depth + 1);
            }
        } catch (const std::exception& e) {
            // The documents below could not be reached. Letting the error end the whole call
            // would lose the list gathered so far and the engine would tell the user nothing;
            // the assembly is answered instead, so the user is told to reopen it.
            LK_WARNING("Cannot make the components of " + q(fullName) + " writable: " + errorText(e));
            if (std::find(still.begin(), still.end(), Value(fullName)) == still.end()) still.push_back(fullName);
        }
    };
    for (const auto& doc : enumerate(object(app(), "Documents"))) visit(doc, 0);
    return still;
}

// Whether each path is open in Solid Edge (a window of its own or a component of the active
// assembly) and holds changes not saved, by the document's Dirty flag. A check-in asks this
// before it takes the file on disk: without it, a part placed in the assembly and not yet
// saved was never offered a save, the old file was checked in and made read-only under the
// designer's unsaved work.
Value SolidEdgeIntegration::GetOpenStatesByPaths(const Value& paths) {
    return tessarix::access::openStatesByPaths(
        paths, [this](const std::string& path) { return _checkifopened(path); },
        [](const CadObject& doc) { return flag(doc, "Dirty"); });
}

// ---- save under a new path, repoint drafts ---------------------------------------------------------

bool SolidEdgeIntegration::SaveAsByPath(const std::string& oldFilePath, const std::string& newFilePath) {
    if (samePath(oldFilePath, newFilePath)) return true;
    // With its alerts off Solid Edge would write over a file already at the new path without a
    // word; that file belongs to another document (or another user), so the save is refused.
    if (fileExists(newFilePath)) {
        throw tessarix::CadError("Solid Edge could not save " + q(oldFilePath) + " as " + q(newFilePath) +
                                 ": a file of that name exists already and was not overwritten");
    }
    bool wasOpen = false;
    for (const auto& doc : enumerate(object(app(), "Documents"))) {
        if (samePath(text(doc, "FullName"), oldFilePath)) wasOpen = true;
    }
    const CadObject before = _activeDocument();
    const Variant alerts = get(app(), "DisplayAlerts");
    put(app(), "DisplayAlerts", Variant(false));
    std::exception_ptr failure;
    try {
        const CadObject doc = invoke(object(app(), "Documents"), "Open", {Variant(oldFilePath)}).toDispatch();
        invoke(doc, "SaveAs", {Variant(newFilePath)});
        if (!fileExists(newFilePath)) throw tessarix::CadError("Solid Edge could not save " + q(oldFilePath) + " as " + q(newFilePath));
        if (!wasOpen) {
            invoke(doc, "Close", {Variant(false)});
            com_retry::callWhileRejected([this] { return invoke(app(), "DoIdle"); });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    put(app(), "DisplayAlerts", alerts);
    if (before) ActivateDocument(before);
    if (failure) std::rethrow_exception(failure);
    return true;
}

bool SolidEdgeIntegration::ReplaceReferenceByPath(const std::string& referencingPath, const std::string& oldModelPath,
                                                  const std::string& newModelPath) {
    const CadObject before = _activeDocument();
    const auto [doc, opened] = GetOpenedFileStatus(referencingPath);
    if (!doc) throw tessarix::CadError("Unable to open " + q(referencingPath));
    std::exception_ptr failure;
    try {
        if (!_isDrawing(doc)) throw tessarix::NotImplementedError("Solid Edge points only a drawing at another model: " + q(referencingPath));
        int changed = 0;
        for (const auto& link : enumerate(object(doc, "ModelLinks"))) {
            if (!samePath(text(link, "FileName"), oldModelPath)) continue;
            invoke(link, "ChangeSource", {Variant(newModelPath)});
            ++changed;
        }
        if (changed == 0) throw tessarix::CadError(q(referencingPath) + " has no link to " + q(oldModelPath));
        invoke(doc, "Save");
    } catch (...) {
        failure = std::current_exception();
    }
    if (opened) Close(referencingPath);
    if (before) ActivateDocument(before);
    if (failure) std::rethrow_exception(failure);
    return true;
}

void SolidEdgeIntegration::replaceReferenceModel(const std::string& oldModelPath, const std::string& newModelPath,
                                                 const std::string& activeDocPath) {
    if (!activeDocPath.empty()) activateDocumentFromPath(activeDocPath);
    for (const auto& link : enumerate(object(_activeDocument(), "ModelLinks"))) {
        if (text(link, "FileName") == oldModelPath) invoke(link, "ChangeSource", {Variant(newModelPath)});
    }
}

Value SolidEdgeIntegration::GetAllReferenced() {
    LK_DEBUG("[GetAllReferenced] : Start.");
    std::string state = "Regular";
    Value out = Value::array();
    const auto add = [&out](const std::string& path) {
        if (!path.empty() && std::none_of(out.begin(), out.end(), [&](const Value& v) { return samePath(v.get<std::string>(), path); }))
            out.push_back(path);
    };
    const auto addDerived = [&](const CadObject& doc) {
        for (const auto& base : _getDerivedModel(doc, true)) add(base.get<std::string>());
    };
    try {
        // The models of the active document, with the bases of those Solid Edge holds.
        std::vector<std::string> models;
        if (Is2D()) {
            for (const auto& p : ModelFromLayout()) models.push_back(p.get<std::string>());
        } else if (IsModel()) {
            models.push_back(_getFileNameByDoc(_activeDocument()));
        }
        for (const auto& path : models) {
            add(path);
            if (const CadObject doc = _checkifopened(path)) addDerived(doc);
        }
        // The files of the structure at every level, each with its bases; a file this read
        // opened is closed again once its bases are read.
        struct Held {
            std::string path;
            CadObject doc;
            bool opened;
        };
        std::vector<Held> held;
        const ComponentMap components = _componentStructure().second;
        for (const auto& [path, occurrence] : components) {
            if (path.empty()) continue;
            add(path);
            CadObject doc = _checkifopened(path);
            const bool opened = !doc;
            if (opened) doc = _open(path);
            held.push_back({path, doc, opened});
        }
        for (const auto& h : held) {
            addDerived(h.doc);
            if (h.opened && h.doc) Close(h.path);
        }
    } catch (const std::exception& e) {
        LK_ERROR("[GetAllReferenced] : Exception raised. " + std::string(e.what()));
        state = " with Exception";
    }
    LK_DEBUG("[GetAllReferenced] : End  =  " + state + ".");
    return out;
}

// ---- selection and where-used -------------------------------------------------------------------------

Value SolidEdgeIntegration::getSelectedFiles() {
    const CadObject doc = _activeDocument();
    const auto items = enumerate(object(doc, "SelectSet"));
    Value out = Value::array();
    if (items.empty()) out.push_back(_getFileNameByDoc(doc));
    const auto isComponent = [](long long type) { return type == c::igPart || type == c::igSubAssembly; };
    for (const auto& item : items) {
        const long long type = number(item, "Type");
        if (isComponent(type)) {
            out.push_back(text(object(item, "PartDocument"), "FullName"));
            continue;
        }
        for (const auto& visited : items) {
            if (type == c::igReference) {
                const CadObject target = object(visited, "Object");
                const long long targetType = number(target, "Type");
                if (isComponent(targetType)) out.push_back(text(object(target, "PartDocument"), "FullName"));
                else LK_ERROR("Cannot find type " + std::to_string(targetType));
            } else {
                LK_ERROR("Cannot find type sObj[index].Type " + std::to_string(type));
            }
        }
    }
    return out;
}

Value SolidEdgeIntegration::getWhereUsedStructure(const CadObject& docIn) {
    const CadObject doc = docIn ? docIn : _activeDocument();
    Value out = Value::array();
    if (!doc) {
        LK_ERROR("[getWhereUsedStructure] Cannot find current entity");
        return out;
    }
    out.push_back(GetProperties2(GetCurrent(!Is2D())));
    // Upwards from each selected item through the parents: a reference or an occurrence
    // collection adds nothing, a component or a model document adds its props tuple, any
    // other known type ends that item's walk. An unknown type (the application above the top
    // document) ends the whole walk with a warning.
    try {
        for (const auto& item : enumerate(object(doc, "SelectSet"))) {
            CadObject at = item;
            for (int climbed = 0;; ++climbed) {
                if (climbed > kMaxClimb) {
                    throw tessarix::CadError("The where-used walk climbed more than " + std::to_string(kMaxClimb) + " parents");
                }
                const Value description = getTypeDescription(at);
                if (!description.is_array()) {
                    throw tessarix::CadError("Unknown entity type " + std::to_string(number(at, "Type")) + " of " +
                                             tessarix::com::describe(at));
                }
                const std::string name = description[0].get<std::string>();
                if (name == "igReference" || name == "seOccurrences") {
                    at = object(at, "Parent");
                } else if (name == "igPart" || name == "igSubAssembly" || name == "igAssemblyDocument" || name == "igPartDocument") {
                    out.push_back(GetProperties2(at));
                    at = object(at, "Parent");
                } else {
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        LK_WARNING(std::string(e.what()));
    }
    return out;
}

// ---- parameters and custom properties ---------------------------------------------------------------

Value SolidEdgeIntegration::readActiveDocumentParameters() {
    Value rows = Value::array();
    const CadObject doc = _activeDocument();
    if (!doc) return rows;
    const CadObject variables = object(doc, "Variables");
    const CadObject found = invoke(variables, "Query",
                                   {Variant("*"), Variant(SE_VARIABLE_NAME_BY_BOTH), Variant(SE_VARIABLE_VAR_TYPE_BOTH), Variant(false)})
                                .toDispatch();
    for (const auto& variable : items(found)) {
        const std::string name = invoke(variables, "GetDisplayName", {Variant(variable)}).toString();
        const bool isGlobal = number(variable, "Type") == IG_VARIABLE;
        // A dimension that keeps the name Solid Edge gave it is no parameter of the user's.
        if (!isGlobal && autoNamedDimension(name)) continue;
        const Variant formula = get(variable, "Formula");
        rows.push_back(Value{{"name", name},
                             {"value", _variableValue(variable)},
                             {"expression", formula.isNone() ? std::string() : formula.toString()},
                             {"is_global", isGlobal}});
    }
    return rows;
}

Value SolidEdgeIntegration::_variableValue(const CadObject& variable) {
    const Variant value = get(variable, "Value");
    const long long units = number(variable, "UnitsType");
    if (units == IG_UNIT_DISTANCE) return value.toDouble() * 1000.0;
    if (std::find(std::begin(IG_UNIT_ANGLES), std::end(IG_UNIT_ANGLES), units) != std::end(IG_UNIT_ANGLES))
        return value.toDouble() * 180.0 / std::numbers::pi;
    return tessarix::com::toValue(value);
}

Value SolidEdgeIntegration::readActiveDocumentCustomProperties() {
    Value out = Value::object();
    const CadObject doc = _activeDocument();
    if (!doc) return out;
    for (const auto& property : enumerate(invoke(object(doc, "Properties"), "Item", {Variant("Custom")}).toDispatch()))
        out[text(property, "Name")] = tessarix::com::toValue(get(property, "Value"));
    return out;
}

Value SolidEdgeIntegration::readActiveConfigurationProperties() { return readActiveDocumentCustomProperties(); }

}  // namespace kestro_cad_solidedge
