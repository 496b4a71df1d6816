// The check-in command: the ERP's analysis of what a check-in involves compared with the work
// space, the documents open with unsaved changes saved first, the user's decisions in the
// check-in form, and the check-in itself (models first, then drawings).
#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/client_options.h"
#include "kestro_plm_core/erp_session.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestrova/filesystem/checksums.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/paths.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/contract.h"
#include "vuvidevur/core/errors.h"
#include "vuvidevur/core/fields.h"

namespace kestro_plm_core::client {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
namespace paths = kestrova::filesystem::paths;
using check_in_rules::CheckInPlan;
using check_in_rules::Row;

namespace {

using FileStamps = std::unordered_map<std::string, std::optional<fs::file_time_type>>;

std::string inWorkspace(const std::string& pws, const std::string& fileName) {
    return (fs::path(pws) / fileName).string();
}

bool isDrawingType(const std::string& type) { return type == "2D" || type == "PR"; }

// The file name the check-in analysis gives `document`; empty when it does not list it.
std::string fileOfDocument(const core::CheckInAnalysis& analysis, const core::ErpRef& document) {
    for (const auto* items : {&analysis.models, &analysis.drawings, &analysis.info})
        for (const auto& item : *items)
            if (item.ref == document) return item.file_name;
    return std::string();
}

// Whether the ERP's file name `held` is another kind of file than `local`: their extensions
// differ (a part's file under a drawing's code). A file renamed after its code keeps its kind.
bool isAnotherFile(const std::string& held, const std::string& local) {
    if (held.empty()) return false;
    return paths::comparisonKey(fs::path(held).extension().string()) !=
           paths::comparisonKey(fs::path(local).extension().string());
}

std::string codeShown(model_object::FileModelObject& node) {
    const Value code =
        node.getOdooProps().first.value(cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_code(), Value());
    return code.is_string() ? code.get<std::string>() : common::pycompat::str(code);
}

std::string revisionShown(const Value& revision) {
    if (engine_detail::isBlank(revision)) return "0";
    return revision.is_string() ? revision.get<std::string>() : common::pycompat::str(revision);
}

bool modifiedIn(const Value& states, const std::string& path) {
    if (!states.is_object()) return false;
    auto it = states.find(path);
    if (it == states.end() || !it->is_object()) return false;
    const Value modified = it->value("modified", Value(false));
    return modified.is_boolean() && modified.get<bool>();
}

std::string activePath(cad::CadAdapter& adapter) {
    const Value active = adapter.activeFileName();
    return active.is_string() ? active.get<std::string>() : std::string();
}

std::string errorRepr(const std::exception& error) { return tabulo::rpc::errorRepr(error); }

// The file's modification time as the file system keeps it, not cut to the second; none for
// no file.
std::optional<fs::file_time_type> stampOf(const std::string& path) {
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return time;
}

// The work-space paths of the documents to check in (drawings, then models), by their items.
std::vector<std::pair<const core::CheckInItem*, std::string>> toCheckIn(const core::CheckInAnalysis& analysis,
                                                                         const std::string& pws) {
    std::vector<std::pair<const core::CheckInItem*, std::string>> out;
    for (const auto* items : {&analysis.drawings, &analysis.models})
        for (const auto& item : *items)
            // A name that is no plain file name is refused by the plan; it is not looked at here.
            if (paths::isPlainFileName(item.file_name)) out.emplace_back(&item, inWorkspace(pws, item.file_name));
    return out;
}

FileStamps stampsOf(const core::CheckInAnalysis& analysis, const std::string& pws) {
    FileStamps stamps;
    for (const auto& [item, path] : toCheckIn(analysis, pws)) stamps[path] = stampOf(path);
    return stamps;
}

// Odoo's digest of the file of each document of the check-in, read in one call: those to check
// in by their work-space paths, and those only worth knowing about (`info`) in their order (see
// _filesOfOtherRevisions); none where Odoo gives none or could not be asked.
struct HeldChecksums {
    std::unordered_map<std::string, std::optional<std::string>> toCheckIn;
    std::vector<std::optional<std::string>> info;
};

HeldChecksums heldChecksums(core::ErpBackend& backend, const core::CheckInAnalysis& analysis, const std::string& pws) {
    const auto documents = toCheckIn(analysis, pws);
    std::vector<core::ErpRef> refs;
    for (const auto& [item, path] : documents) refs.push_back(item->ref);
    for (const auto& item : analysis.info) refs.push_back(item.ref);
    std::vector<std::optional<std::string>> checksums;
    try {
        checksums = backend.file_checksums(refs);
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "No checksums of the files from the ERP: " + errorRepr(error));
    }
    if (checksums.size() != refs.size()) checksums.assign(refs.size(), std::nullopt);
    HeldChecksums held;
    for (std::size_t i = 0; i < documents.size(); ++i) held.toCheckIn[documents[i].second] = checksums[i];
    held.info.assign(checksums.begin() + static_cast<std::ptrdiff_t>(documents.size()), checksums.end());
    return held;
}

// Which files of the check-in changed since the ERP got them, told by something other than
// their times: within the ERP's tolerance, meant for the two machines' clocks, a time cannot
// tell a save made here a few seconds after the ERP's last one from that save itself. Without
// this a file saved in the CAD by this check-in, or by the user right after an Upload, was
// checked in without reaching the ERP, which kept the older file while the check-in reported
// success.
check_in_rules::ChangedSinceErp changedSinceErp(const HeldChecksums& checksums, const FileStamps& before) {
    return [before, held = checksums.toCheckIn](const check_in_rules::CheckInRow& row) {
        // Saved in the CAD since the check-in began (its save before the check-in, or one that
        // carried it): what the ERP holds is older, whatever the file's time says of it.
        const auto was = before.find(row.local_path);
        if (was != before.end() && stampOf(row.local_path) != was->second) return true;
        // Changed by the user, saved in the CAD after the ERP got it: the ERP's digest of its
        // file tells, where the ERP gives one.
        const auto erp = held.find(row.local_path);
        if (erp == held.end() || !erp->second) return false;
        const auto here = kestrova::filesystem::fileChecksum(row.local_path);
        return here && *here != *erp->second;
    };
}

}  // namespace

bool KestroPlmCore::_heldAsAnotherFile(model_object::FileModelObject& node, const std::string& held,
                                      const std::string& words) {
    if (!isAnotherFile(held, node.fileName())) return false;
    const std::string name = paths::baseName(node.fileName());
    const Value revision =
        node.getOdooProps().first.value(cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_revision(), Value());
    popErrorText(parentWindow(), fillText(words, {name, codeShown(node), revisionShown(revision), held, name,
                                                  model_object::documentCodeWhere()}));
    return true;
}

bool KestroPlmCore::_foundAsAnotherFile(model_object::FileModelObject& node, const std::string& words) {
    // Looked up for this alone, the document and its file name are asked of Odoo besides.
    const auto document = erp_session::find_document(*erp_backend(), node.getOdooProps().first, cad::GLOBAL_CONFIGURATION());
    return document && _heldAsAnotherFile(node, _documentFileName(*document), words);
}

std::string KestroPlmCore::_documentFileName(const core::ErpRef& document) {
    auto backend = erp_backend();
    try {
        return engine_detail::asText(backend->read_document(document, {core::Field::DOCUMENT_FILE_NAME})
                                         .value(core::Field::DOCUMENT_FILE_NAME, Value()));
    } catch (const core::ErpNotSupported&) {
        // An ERP that reads no document's fields (Odoo's plm) tells the document's file instead:
        // refused before anything is asked of it.
    }
    const auto file = backend->document_file(document);
    return file ? file->file_name : std::string();
}

Value KestroPlmCore::CheckInRecursive() {
    return commandLogin("CheckInRecursive", [this] { return _CheckInRecursive(); });
}

Value KestroPlmCore::_CheckInRecursive() {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    auto node = integration().getActiveNodeObject();
    node->reloadCadProps();
    const Value documentValues = node->getOdooProps().first;
    if (engine_detail::isBlank(documentValues.value(configuration._configT()->odoo_document_code(), Value()))) {
        // The words alone left the designer at a dead end: beside them, which step is missing.
        popErrorText(parentWindow(),
                     _("Missing document information on the document") + "\n\n" + engine_detail::noDocumentStep());
        return E_FAIL;
    }
    auto backend = erp_backend();
    auto document = erp_session::find_document(*backend, documentValues, configuration);
    // After a save of the file, the node (its path may have moved) and its document read again.
    const auto readAgain = [&] {
        node = integration().getActiveNodeObject();
        node->reloadCadProps();
        document = erp_session::find_document(*backend, node->getOdooProps().first, configuration);
    };
    if (!document && _saveDocumentFirst(_("Check in"))) {
        readAgain();
    } else if (document && engine_detail::saveStopped(node->fileName())) {
        // Its last save stopped midway: Odoo may hold its document without the file and without
        // the files it uses, which a check-in would leave so for good. Saved again whole first.
        const Value saved = _saveStoppedSaveAgain(*node, false);
        if (saved != Value(S_OK)) return saved == Value(false) ? Value(S_OK) : saved;
        readAgain();
    }
    if (!document) {
        prompts().popWarning(parentWindow(),
                             _("Active document not found in odoo !!") + "\n\n" + engine_detail::noDocumentStep(), 0);
        return E_FAIL;
    }
    const core::CheckInAnalysis analysis = backend->analyse_check_in(*document);
    // Odoo found the document by the file's code and revision, and it may be another file's (a
    // drawing that has its part's code, the part checked in before it): the check-in listed that
    // file alone, its OK greyed, and the drawing never reached Odoo, with nothing said.
    if (_heldAsAnotherFile(*node, fileOfDocument(analysis, *document),
                           _("%s cannot be checked in: Odoo finds a file's document by its document code and "
                             "revision (%s, revision %s), and the document it holds under them is %s, another file. "
                             "Nothing was checked in. Give %s a document code of its own %s, then check it in "
                             "again: it is saved into Odoo first.")))
        return E_FAIL;
    if (!_noChangesWithoutCheckOut(analysis)) return E_FAIL;
    const std::string pws = configuration.current_pws_path();
    // The files' times before the CAD saves them for the check-in: a file it saves must reach
    // the ERP before its check-in (changedSinceErp).
    const auto stamps = stampsOf(analysis, pws);
    if (!_saveInCadBeforeCheckIn(analysis)) return E_FAIL;
    if (configuration.forceCheckInModelByDrawing()) {
        const auto [root, models] = check_in_rules::models_to_check_in_first(analysis);
        if (!models.empty()) {
            std::vector<std::string> names;
            for (const auto& model : models) names.push_back(model.file_name);
            prompts().popWarning(parentWindow(),
                                 fillText(_("Check in the models before the drawing %s:\n%s"),
                                          {root ? root->file_name : std::string(), engine_detail::joined(names, "\n")}),
                                 0);
            return E_FAIL;
        }
    }
    const HeldChecksums held = heldChecksums(*backend, analysis, pws);
    CheckInPlan plan = check_in_rules::plan_check_in(analysis, pws, _erpFileTime(), changedSinceErp(held, stamps));
    // Odoo's links of an assembly and its bill name the revisions of its components that stood at
    // its last save. A component given a new revision since lies in the work space under the name
    // both revisions share as the new revision's file, the one the assembly's file uses: checked
    // in as it is, unchanged, the assembly kept linking the revision before in Odoo, and whoever
    // downloaded it got that one beside it. Its save (which carries its components) relinks it,
    // so each such assembly of the check-in, at whatever level, which the plan would check in as
    // it is, is asked about as a file changed since Odoo got it is, in words of its own saying why.
    const auto relinked = _assembliesUsingOtherRevisions(*backend, analysis, plan["to_check_in"],
                                                         _filesOfOtherRevisions(analysis, held.info));
    if (!relinked.empty()) {
        auto& asIs = plan["to_check_in"];
        for (auto it = asIs.begin(); it != asIs.end();) {
            if (relinked.count(*it)) {
                plan["to_ask"].push_back(*it);
                it = asIs.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::vector<std::string> asked;
    for (const auto& row : plan["to_check_in"]) asked.push_back(row->local_path);
    for (const auto& row : plan["to_ask"]) asked.push_back(row->local_path);
    check_in_rules::mark_cad_changes(plan, _openStates(asked));
    for (const auto& row : plan["to_ask"]) {
        if (const auto uses = relinked.find(row); uses != relinked.end() && !row->cad_modified) {
            row->message = fillText(_("Document %r uses %s, now the file of another revision than the one Odoo "
                                      "links: save it to link the revision it uses. Select the option to do."),
                                    {row->file_name(), engine_detail::joined(uses->second, ", ")});
            continue;
        }
        row->message = fillText(
            row->cad_modified ? _("Document %r has changes not saved in the CAD. Select the option to do.")
                              : _("Document %r is in checkout by you but is not updated. Select the option to do."),
            {row->file_name()});
    }
    std::optional<CheckInPlan> answer = plan;
    if (configuration.forceShowCheckInDial() || !plan["to_ask"].empty() || !plan["to_check_in"].empty()) {
        answer = _odoo_interface_connector->checkInDialog(plan);
        if (!answer) {
            prompts().popWarning(parentWindow(), _("Check-In cancelled."), NOTICE_MSECS);
            return E_FAIL;
        }
    }
    const CheckInScope scope{*document, analysis};
    return _performCheckIn(*answer, &scope);
}

bool KestroPlmCore::_noChangesWithoutCheckOut(const core::CheckInAnalysis& analysis) {
    const std::string pws = cad::GLOBAL_CONFIGURATION().current_pws_path();
    std::vector<std::string> paths;
    for (const auto& item : analysis.info) paths.push_back(inWorkspace(pws, item.file_name));
    const Value states = _openStates(paths);
    auto changed = check_in_rules::changed_without_check_out(
        analysis, pws, _erpFileTime(), [](const std::string& path) { return kestrova::filesystem::isWritable(path); },
        states);
    if (changed.empty()) return true;
    // Odoo's links of a document made before a child's new revision still name the child's
    // revision before it, and the work space holds one file under the name both revisions share:
    // the new revision's. That file is no change to the old revision: counted as one, it stopped
    // for good the check-in whose save relinks the parent.
    std::vector<std::pair<std::string, std::vector<std::string>>> kept;
    for (auto& entry : changed) {
        const auto item = std::find_if(analysis.info.begin(), analysis.info.end(), [&](const core::CheckInItem& info) {
            return fs::path(info.file_name).filename().string() == entry.first;
        });
        if (item == analysis.info.end() || !_fileOfAnotherRevision(*item, inWorkspace(pws, item->file_name)))
            kept.push_back(std::move(entry));
    }
    changed = std::move(kept);
    if (changed.empty()) return true;
    std::vector<std::string> lines;
    for (const auto& [name, reasons] : changed)
        lines.push_back(name + " (" + engine_detail::joined(reasons, ", ") + ")");
    LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
              "Check-in stopped, changed without check-out: " + engine_detail::joined(lines, "; "));
    prompts().popWarning(parentWindow(),
                         fillText(_("Check-in stopped: these documents are not checked out by you but were changed "
                                    "here:\n%s\nCheck them out to keep the changes in Odoo."),
                                  {engine_detail::joined(lines, "\n")}),
                         0);
    return false;
}

bool KestroPlmCore::_fileOfAnotherRevision(const core::CheckInItem& item, const std::string& path) {
    try {
        auto backend = erp_backend();
        const auto tpl = cad::GLOBAL_CONFIGURATION()._configT();
        const Value own = _odoo_interface_connector->getPropsFromOdoo(item.ref.key(), false).first;
        const Value code = own.value(tpl->odoo_document_code(), Value());
        if (!code.is_string() || code.get<std::string>().empty()) return false;
        const std::string name = fs::path(item.file_name).filename().string();
        const auto here = kestrova::filesystem::fileChecksum(path);
        for (const auto& other : backend->find_documents(code.get<std::string>())) {
            if (other == item.ref) continue;
            const auto file = backend->document_file(other);
            if (!file || fs::path(file->file_name).filename().string() != name) continue;
            // That revision's file: checked out to the user (the changes are theirs to check in),
            // or the very file Odoo holds for it. Any other file under the name stays a change.
            if (backend->check_out_state(other).by_me()) return true;
            const auto held = backend->file_checksums({other});
            if (here && !held.empty() && held.front() && *held.front() == *here) return true;
        }
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "Which revision's file lies in the work space could not be told: " + errorRepr(error));
    }
    return false;
}

std::vector<core::CheckInItem> KestroPlmCore::_filesOfOtherRevisions(
    const core::CheckInAnalysis& analysis, const std::vector<std::optional<std::string>>& held) {
    const std::string pws = cad::GLOBAL_CONFIGURATION().current_pws_path();
    std::vector<core::CheckInItem> items;
    for (std::size_t i = 0; i < analysis.info.size() && i < held.size(); ++i) {
        const core::CheckInItem& item = analysis.info[i];
        if (item.is_root || !paths::isPlainFileName(item.file_name) || !held[i]) continue;
        const std::string path = inWorkspace(pws, item.file_name);
        // The very file Odoo holds for the document, or none here: nothing more is asked of Odoo.
        const auto here = kestrova::filesystem::fileChecksum(path);
        if (!here || *here == *held[i]) continue;
        if (_fileOfAnotherRevision(item, path)) items.push_back(item);
    }
    return items;
}

std::unordered_map<Row, std::vector<std::string>> KestroPlmCore::_assembliesUsingOtherRevisions(
    core::ErpBackend& backend, const core::CheckInAnalysis& analysis, const std::vector<Row>& asIs,
    const std::vector<core::CheckInItem>& others) {
    std::unordered_map<Row, std::vector<std::string>> users;
    if (others.empty()) return users;
    // What Odoo links below each model to check in as it is: the check-in's own analysis for its
    // root, Odoo's analysis of the model for the others. The check-in's analysis lists what lies
    // below its root, not which model links which document, so these calls come beyond the
    // check-in's own; they are made only once a file of another revision was found, so a
    // check-in where nothing changed asks Odoo nothing more.
    std::vector<std::pair<Row, std::unordered_set<core::ErpRef>>> below;
    for (const auto& row : asIs) {
        if (isDrawingType(row->item.document_type)) continue;
        std::unordered_set<core::ErpRef> refs;
        try {
            const core::CheckInAnalysis own = row->item.is_root ? analysis : backend.analyse_check_in(row->item.ref);
            for (const auto* items : {&own.models, &own.drawings, &own.info})
                for (const auto& item : *items)
                    if (!(item.ref == row->item.ref)) refs.insert(item.ref);
        } catch (const std::exception& error) {
            // Not known to use any: checked in as it is, as before.
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                      "Check-in, the documents below " + row->file_name() + ": " + errorRepr(error));
        }
        below.emplace_back(row, std::move(refs));
    }
    // The model that links another revision's document is taken to be the lowest of those it lies
    // below: an assembly above that model links the model, not the document, and saving it too
    // would change what needs no change.
    for (const auto& other : others) {
        for (const auto& [row, refs] : below) {
            if (!refs.count(other.ref)) continue;
            const bool lower = std::any_of(below.begin(), below.end(), [&](const auto& entry) {
                return entry.first != row && refs.count(entry.first->item.ref) && entry.second.count(other.ref);
            });
            if (!lower) users[row].push_back(other.file_name);
        }
    }
    return users;
}

check_in_rules::FileTime KestroPlmCore::_erpFileTime() {
    kestrova::filesystem::ClockOffset offset;
    try {
        offset = erp_backend()->server_info().clock_offset;
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "No clock difference with the ERP: " + errorRepr(error));
    }
    return [offset](const std::string& path) -> std::optional<core::DateTime> {
        auto time = kestrova::filesystem::fileTimeAsErp(path, offset);
        if (!time) return std::nullopt;
        return core::DateTime(*time);
    };
}

Value KestroPlmCore::_openStates(const std::vector<std::string>& paths) {
    auto adapter = integration()._extentionObject;
    if (!adapter || paths.empty() || !adapter->offers("openStates")) return Value::object();
    try {
        Value states = adapter->openStates(paths);
        return states.is_object() ? states : Value::object();
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "The CAD could not say which documents are open: " + errorRepr(error));
        return Value::object();
    }
}

bool KestroPlmCore::_saveInCadBeforeCheckIn(const core::CheckInAnalysis& analysis) {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    auto adapter = integration()._extentionObject;
    const std::string active = activePath(*adapter);
    const std::string pws = configuration.current_pws_path();
    std::vector<std::string> first;
    if (!active.empty()) first.push_back(active);
    for (const auto& item : analysis.drawings) {
        const std::string path = inWorkspace(pws, item.file_name);
        if (isDrawingType(item.document_type) && !paths::samePath(path, active)) first.push_back(path);
    }
    std::vector<std::string> models;
    for (const auto& item : analysis.models) {
        const std::string path = inWorkspace(pws, item.file_name);
        if (!paths::samePath(path, active)) models.push_back(path);
    }
    std::vector<std::string> asked = first;
    asked.insert(asked.end(), models.begin(), models.end());
    const Value states = _openStates(asked);
    std::vector<std::string> list;
    for (const auto& path : first)
        if (modifiedIn(states, path)) list.push_back(path);
    std::vector<std::string> changedModels;
    for (const auto& path : models)
        if (modifiedIn(states, path)) changedModels.push_back(path);
    if (!changedModels.empty()) {
        std::string extension = fs::path(active).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        bool activeIsDrawing = false;
        for (std::string drawing : adapter->drawingExtensions()) {
            std::transform(drawing.begin(), drawing.end(), drawing.begin(), ::tolower);
            if (!active.empty() && drawing == extension) activeIsDrawing = true;
        }
        if (activeIsDrawing) {
            changedModels.insert(changedModels.end(), list.begin(), list.end());
            list = changedModels;
        } else if (!active.empty() && std::find(list.begin(), list.end(), active) == list.end()) {
            list.insert(list.begin(), active);
        }
    }
    if (list.empty()) return true;
    std::vector<std::pair<std::string, bool>> entries;
    for (const auto& path : list) entries.emplace_back(path, !kestrova::filesystem::isWritable(path));
    std::vector<std::string> chosen;
    if (configuration.checkInSaveWithoutAsking) {
        for (const auto& [path, readOnly] : entries)
            if (!readOnly) chosen.push_back(path);
    } else {
        auto answer = _odoo_interface_connector->saveBeforeCheckInDialog(entries);
        if (!answer) {
            prompts().popWarning(parentWindow(), _("Check-In cancelled."), NOTICE_MSECS);
            return false;
        }
        chosen = answer->first;
        if (answer->second) {
            client_options::save_stored(Value{{"checkInSaveWithoutAsking", true}}, configuration);
            configuration.checkInSaveWithoutAsking = true;
        }
    }
    bool ok = true;
    for (const auto& path : chosen) {
        try {
            if (!paths::samePath(path, activePath(*adapter))) adapter->setActiveDocument(path);
            adapter->save();
            // A save that left the document with unsaved changes wrote nothing: it is no save.
            // Taking it as done would check in the file on disk as it was, not what the user sees
            // in the CAD, so the CAD is asked once more (only a CAD that can say is asked).
            if (modifiedIn(_openStates({path}), path))
                throw std::runtime_error(_("the CAD still holds changes not saved"));
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "Check-in, saving " + path + " in the CAD: " + errorRepr(error));
            prompts().popWarning(
                parentWindow(),
                fillText(_("%s could not be saved: check-in stopped.\n%s"), {paths::baseName(path), error.what()}), 0);
            ok = false;
            break;
        }
    }
    if (!active.empty() && !paths::samePath(active, activePath(*adapter))) {
        try {
            adapter->setActiveDocument(active);
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                      "Check-in, back to " + active + ": " + errorRepr(error));
        }
    }
    return ok;
}

Value KestroPlmCore::_performCheckIn(CheckInPlan& decided, const CheckInScope* scope) {
    auto adapter = integration()._extentionObject;
    std::vector<std::string> errors;
    const std::string start_file = activePath(*adapter);
    auto same = [](const std::string& path_a, const std::string& path_b) { return paths::samePath(path_a, path_b); };
    auto is_drawing = [](const Row& row) { return isDrawingType(row->item.document_type); };
    int saves_made = 0;

    auto save_row = [&](const Row& row) -> bool {
        if (!fs::exists(row->local_path)) {
            errors.push_back(fillText(_("%s is not in the working folder"), {row->file_name()}));
            return false;
        }
        if (!kestrova::filesystem::isWritable(row->local_path)) {
            // Skipped at the user's word: neither saved nor checked in, and no failure (the user
            // has just been told).
            if (prompts().askYesNo(parentWindow(),
                                   fillText(_("%s is read only and cannot be saved: check in the others anyway?"),
                                            {row->file_name()})))
                return false;
            throw CheckInCancelled();
        }
        bool opened_here = false;
        bool saved = false;
        try {
            if (!same(row->local_path, activePath(*adapter))) {
                if (adapter->isOpened(row->local_path)) {
                    adapter->setActiveDocument(row->local_path);
                } else {
                    const Value opened = adapter->open(row->local_path);
                    if (opened.is_boolean() ? opened.get<bool>() : !opened.is_null()) {
                        opened_here = true;
                    } else {
                        errors.push_back(fillText(_("%s could not be opened"), {row->file_name()}));
                        return false;
                    }
                }
            }
            if (_save(SaveFormShown::Never, SaveWait::UntilWritten, SaveRights::AskedFirst) != Value(S_OK))
                errors.push_back(fillText(_("%s could not be saved"), {row->file_name()}));
            else
                saved = true;
            if (saved) ++saves_made;
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "Check-in, saving " + row->local_path + ": " + errorRepr(error));
            errors.push_back(fillText(_("%s could not be saved: %s"), {row->file_name(), error.what()}));
        }
        if (opened_here) {
            try {
                adapter->close(row->local_path);
            } catch (const std::exception& error) {
                LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                          "Check-in, closing " + row->local_path + ": " + errorRepr(error));
            }
        }
        return saved;
    };

    auto check_in = [&](const std::vector<Row>& rows) {
        if (rows.empty()) return;
        std::vector<core::CheckInItem> items;
        std::vector<std::string> names;
        for (const auto& row : rows) {
            items.push_back(row->item);
            names.push_back(row->file_name());
        }
        try {
            erp_backend()->check_in(items);
        } catch (const core::ErpError& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      std::string("Check-in refused: ") + error.what());
            // A server out of reach or a database gone is said beside, as what it is, in the words
            // every command uses for it (issue 83 asked for them).
            std::string said = fillText(_("The server refused the check-in of %s"), {engine_detail::joined(names, ", ")});
            if (const auto failed = tabulo::rpc::failedCallWords(error)) said += "\n" + failed->sentence;
            errors.push_back(said);
            return;
        }
        for (const auto& row : rows) kestrova::filesystem::setFileWritable(row->local_path, false);
    };

    // Every document the check-in's analysis named, and those of its models and drawings the
    // user left out (kept checked out, or cleared in the form), the root apart: a root left out
    // is not saved, and every document of the check-in hangs off it.
    std::unordered_set<core::ErpRef> known;
    std::vector<core::ErpRef> left_out;
    if (scope) {
        std::unordered_set<core::ErpRef> chosen;
        for (const char* list : {"to_check_in", core::CheckInChoice::SAVE_AND_CHECK_IN,
                                 core::CheckInChoice::DISCARD})
            for (const auto& row : decided[list]) chosen.insert(row->item.ref);
        for (const auto* items : {&scope->analysis.models, &scope->analysis.drawings, &scope->analysis.info})
            for (const auto& item : *items) known.insert(item.ref);
        for (const auto* items : {&scope->analysis.models, &scope->analysis.drawings})
            for (const auto& item : *items)
                if (!chosen.count(item.ref) && !(item.ref == scope->root)) left_out.push_back(item.ref);
    }

    // The documents the saves of this run made: (models, drawings). A file saved for the
    // check-in carries the files it uses, and a part new to the structure gets its document in
    // that save, checked out to the user. The analysis the plan came from could not name it, so
    // the check-in said it had checked in recursively and left that document checked out and
    // its file writable. Asked again after the saves, the ERP's structure of the root names it:
    // each document the first analysis did not know and the ERP holds checked out to the user
    // is checked in with the others of its kind. One that hangs off a document the user left
    // out is not the user's to check in: it stays checked out, and the final message says so.
    auto made_by_saves = [&]() -> std::pair<std::vector<Row>, std::vector<Row>> {
        std::pair<std::vector<Row>, std::vector<Row>> made;
        if (!scope || saves_made == 0) return made;
        saves_made = 0;
        auto backend = erp_backend();
        std::vector<core::CheckInItem> added;
        try {
            const core::CheckInAnalysis now = backend->analyse_check_in(scope->root);
            for (const auto* items : {&now.models, &now.drawings})
                for (const auto& item : *items)
                    if (known.insert(item.ref).second) added.push_back(item);
        } catch (const std::exception& error) {
            // Whatever went wrong here, the documents listed are checked in all the same.
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                      "Check-in, the documents its save made: " + errorRepr(error));
            errors.push_back(fillText(_("Odoo did not say which documents this check-in's save made: they may stay "
                                        "checked out\n%s"),
                                      {error.what()}));
            return made;
        }
        if (added.empty()) return made;
        std::unordered_set<core::ErpRef> kept;
        for (const auto& ref : left_out) {
            try {
                const core::CheckInAnalysis below = backend->analyse_check_in(ref);
                for (const auto* items : {&below.models, &below.drawings})
                    for (const auto& item : *items) kept.insert(item.ref);
            } catch (const std::exception& error) {
                // What hangs off it is not known: none of the new documents is taken for the user's.
                LK_LOG_TO(engine_detail::engineLog(), ::common::logging::ERROR,
                          "Check-in, the documents below one left out: " + errorRepr(error));
                for (const auto& item : added) kept.insert(item.ref);
            }
        }
        const std::string pws = cad::GLOBAL_CONFIGURATION().current_pws_path();
        std::vector<std::string> names;
        for (const auto& item : added) {
            if (kept.count(item.ref)) {
                errors.push_back(fillText(_("%s stays checked out: it is part of a document you keep checked out"),
                                          {item.file_name}));
                continue;
            }
            if (!paths::isPlainFileName(item.file_name)) {
                errors.push_back(fillText(_("%s is not in the working folder"), {item.file_name}));
                continue;
            }
            Row row = std::make_shared<check_in_rules::CheckInRow>(item, pws);
            (is_drawing(row) ? made.second : made.first).push_back(row);
            names.push_back(item.file_name);
        }
        if (!names.empty())
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::INFO,
                      "Check-in, documents its save made, checked in as well: " + engine_detail::joined(names, ", "));
        return made;
    };

    auto back_to_start = [&] {
        if (start_file.empty() || same(start_file, activePath(*adapter))) return;
        try {
            adapter->setActiveDocument(start_file);
        } catch (const std::exception& error) {
            LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                      "Check-in, back to " + start_file + ": " + errorRepr(error));
        }
    };

    std::vector<Row> to_save = decided["save_and_check_in"];
    std::reverse(to_save.begin(), to_save.end());
    std::vector<Row> as_they_are = decided["to_check_in"];
    for (const auto& row : decided["discard"]) as_they_are.push_back(row);

    try {
        try {
            std::vector<Row> models_to_save;
            for (const auto& row : to_save)
                if (!is_drawing(row)) models_to_save.push_back(row);
            std::vector<Row> models_ready;
            for (const auto& row : as_they_are)
                if (!is_drawing(row)) models_ready.push_back(row);
            auto rootAt = std::find_if(models_to_save.begin(), models_to_save.end(),
                                       [](const Row& row) { return row->item.is_root; });
            if (rootAt != models_to_save.end()) {
                Row root = *rootAt;
                models_to_save.erase(rootAt);
                if (save_row(root)) {
                    models_ready.push_back(root);
                    models_ready.insert(models_ready.end(), models_to_save.begin(), models_to_save.end());
                    models_to_save.clear();
                }
            }
            for (const auto& row : models_to_save)
                if (save_row(row)) models_ready.push_back(row);
            check_in(models_ready);
            // What the models' saves made is checked in right after the models listed, before
            // any drawing (see made_by_saves).
            auto [made_models, made_drawings] = made_by_saves();
            check_in(made_models);
            // The drawings come after the models, also when the models' check-in was refused:
            // each group stands on its own at the ERP.
            std::vector<Row> drawings_ready;
            for (const auto& row : as_they_are)
                if (is_drawing(row)) drawings_ready.push_back(row);
            for (const auto& row : to_save)
                if (is_drawing(row) && save_row(row)) drawings_ready.push_back(row);
            // A drawing's save may make the documents of models it shows: those before the
            // drawings, as every model.
            auto [later_models, later_drawings] = made_by_saves();
            check_in(later_models);
            check_in(drawings_ready);
            made_drawings.insert(made_drawings.end(), later_drawings.begin(), later_drawings.end());
            check_in(made_drawings);
        } catch (const CheckInCancelled&) {
            errors.push_back(_("Check-in stopped by the user"));
        }
    } catch (...) {
        back_to_start();
        throw;
    }
    back_to_start();
    if (!errors.empty())
        prompts().popWarning(parentWindow(),
                             fillText(_("Check-In incomplete\n%s"), {engine_detail::joined(errors, "\n")}), 0);
    else
        prompts().popInfo(parentWindow(), _("Checked-in recursively successfully"), NOTICE_MSECS);
    return S_OK;
}

}  // namespace kestro_plm_core::client
