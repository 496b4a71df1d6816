// The check-out command: the ERP's state of the active document, then the check-out of it and
// everything under it, the files taken made writable, and the file renewed from the ERP or
// its properties brought in line with it.
#include <filesystem>

#include "common/logging.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/client/engine_detail.h"
#include "kestro_plm_core/client/kestro_plm_core.h"
#include "kestro_plm_core/client/prompts.h"
#include "kestro_plm_core/client/translation.h"
#include "kestro_plm_core/erp_session.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestrova/filesystem/file_times.h"
#include "kestrova/filesystem/paths.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/contract.h"

namespace kestro_plm_core::client {

namespace fs = std::filesystem;
namespace core = vuvidevur::core;
namespace paths = kestrova::filesystem::paths;

namespace {

// The values of `odoo_props` that the node may take: not its identity, mapped to a CAD
// property by `mapping_object`, and that property not read-only.
Value writable(const cad::LookupTables& mapping_object, const Value& odoo_props, const std::vector<std::string>& identity,
               model_object::FileModelObject& node) {
    Value out = Value::object();
    if (!odoo_props.is_object()) return out;
    for (auto it = odoo_props.begin(); it != odoo_props.end(); ++it) {
        if (std::find(identity.begin(), identity.end(), it.key()) != identity.end()) continue;
        auto mapped = mapping_object.ODOO_CAD.find(cad::ErpFieldName(it.key()));
        if (mapped == mapping_object.ODOO_CAD.end()) continue;
        if (node.isCadPropertyReadOnly(mapped->second).value_or(false)) continue;
        out[it.key()] = it.value();
    }
    return out;
}

}  // namespace

Value KestroPlmCore::CheckOutRecursive() {
    return commandLogin("CheckOutRecursive", [this] { return _checkOutRecursive(); });
}

Value KestroPlmCore::_checkOutRecursive() {
    auto node = integration().getActiveNodeObject();
    node->reloadCadProps();
    const Value documentValues = node->getOdooProps().first;
    auto backend = erp_backend();
    auto document = erp_session::find_document(*backend, documentValues, cad::GLOBAL_CONFIGURATION());
    const bool hasCode = !engine_detail::isBlank(
        documentValues.value(cad::GLOBAL_CONFIGURATION()._configT()->odoo_document_code(), Value()));
    bool savedFirst = false;
    if (!document && hasCode && _saveDocumentFirst(_("Check out"))) {
        savedFirst = true;
        node = integration().getActiveNodeObject();
        node->reloadCadProps();
        document = erp_session::find_document(*backend, node->getOdooProps().first, cad::GLOBAL_CONFIGURATION());
    }
    if (!document) {
        // Beside the words, which step is missing: the file has no document to check out.
        prompts().popWarning(parentWindow(),
                             _("The document cannot be checked out.") + "\n\n" + engine_detail::noDocumentStep(), 0);
        return E_FAIL;
    }
    // Found by the file's code and revision, the document may be another file's (a drawing that
    // carries its part's code finds the part's): the part's document was checked out for the
    // drawing, and its values written into the drawing. Its file name, read for that, is asked
    // of Odoo besides.
    if (_heldAsAnotherFile(*node, _documentFileName(*document),
                           _("%s cannot be checked out: Odoo finds a file's document by its document code and "
                             "revision (%s, revision %s), and the document it holds under them is %s, another file. "
                             "Nothing was checked out. Give %s a document code of its own %s, then check it out "
                             "again: it is saved into Odoo first.")))
        return E_FAIL;
    const core::CheckOutState state = backend->check_out_state(*document);
    if (state.status == core::CheckOutStatus::MINE) {
        if (!savedFirst && engine_detail::saveStopped(node->fileName())) return _saveStoppedSaveAgain(*node);
        if (!savedFirst) return _checkOutTheRest(*document);
        // Just saved at the user's word, the documents are the user's because of that save: "already
        // checked out" read as if the command had found someone's earlier check-out and done nothing.
        prompts().popInfo(parentWindow(),
                          fillText(_("%s and the files it uses are saved into Odoo and checked out to "
                                     "you: they are yours to change."),
                                   {paths::baseName(node->fileName())}),
                          NOTICE_MSECS);
        return S_OK;
    }
    if (state.status == core::CheckOutStatus::OTHER) {
        if (prompts().askYesNo(parentWindow(),
                               fillText(_("%s\n\nWould you like to send a check-in request?"), {state.message}))) {
            backend->request_check_out(*document);
            prompts().popInfo(parentWindow(), _("Check-in request sent."), NOTICE_MSECS);
        }
        return E_FAIL;
    }
    if (state.status != core::CheckOutStatus::FREE) {
        prompts().popWarning(parentWindow(),
                             state.message.empty() ? _("The document cannot be checked out.") : state.message, 0);
        return E_FAIL;
    }
    if (!prompts().askYesNo(parentWindow(), _("Document will be checked out.\nWould you like to continue?")))
        return S_OK;
    return _performCheckOut(*node, *document, true);
}

Value KestroPlmCore::_performCheckOut(model_object::FileModelObject& node, const core::ErpRef& document,
                                      bool announce) {
    auto backend = erp_backend();
    const core::CheckOutAnalysis analysis = backend->analyse_check_out(document);
    if (analysis.items.empty()) {
        prompts().popWarning(parentWindow(), _("Active document not found in odoo !!"), 0);
        return E_FAIL;
    }
    std::string staleNames;
    for (const auto& item : analysis.items)
        if (item.stale) staleNames += "\n" + item.file_name;
    bool force_newer = false;
    if (!staleNames.empty()) {
        if (!prompts().askYesNo(parentWindow(),
                                fillText(_("These files are not up to date here:%s\n\nCheck out anyway? The file will "
                                           "be closed, downloaded again from Odoo and reopened."),
                                         {staleNames})))
            return S_OK;
        force_newer = true;
    }
    // The CAD may have been closed while a question was open: the file is read once more before
    // Odoo is asked, so that a CAD gone checks out nothing and says so. Checked out regardless,
    // the documents became the user's while the words said only that the CAD was closed.
    node.reloadCadProps();
    std::string errors;
    const std::vector<std::string> checked_out = _takeCheckedOut(analysis.items, force_newer, errors);
    std::vector<std::string> held_read_only;
    if (!checked_out.empty()) held_read_only = _makeOpenDocumentsWritable(checked_out);
    if (!checked_out.empty() && errors.empty()) {
        // Odoo holds the check-out now: a CAD that fails to take Odoo's values (closed since the
        // read above) is said to be the one behind, not the check-out.
        try {
            if (force_newer)
                _renewStaleFile(node, document);
            else
                _refreshPropsFromOdoo(node, document);
        } catch (const std::exception& error) {
            throw std::runtime_error(fillText(_("%s and the files it uses are checked out to you, but Odoo's values "
                                                "could not be written into the CAD file %s: %s"),
                                              {paths::baseName(node.fileName()), node.fileName(), error.what()}));
        }
    }
    if (!errors.empty()) {
        prompts().popWarning(parentWindow(), errors, 0);
        return E_FAIL;
    }
    if (!announce) return held_read_only.empty() ? S_OK : E_FAIL;
    prompts().popInfo(parentWindow(), _("Checked-out recursively successfully"), NOTICE_MSECS);
    return S_OK;
}

std::vector<std::string> KestroPlmCore::_takeCheckedOut(const std::vector<core::CheckOutItem>& items,
                                                        bool force_newer, std::string& errors) {
    std::vector<std::string> checked_out;
    const std::string pws = cad::GLOBAL_CONFIGURATION().current_pws_path();
    for (const auto& item : erp_backend()->check_out(items, force_newer)) {
        if (item.allowed) {
            // A file name from the ERP names a file in the work space, never another place.
            if (!paths::isPlainFileName(item.file_name)) {
                errors +=
                    "\n" + fillText(_("%r is not a plain file name: its file was not made writable"), {item.file_name});
                continue;
            }
            const std::string path = (fs::path(pws) / item.file_name).string();
            checked_out.push_back(path);
            kestrova::filesystem::setFileWritable(path, true);
        } else if (!item.reason.empty()) {
            errors += "\n" + item.reason;
        }
    }
    return checked_out;
}

Value KestroPlmCore::_saveStoppedSaveAgain(model_object::FileModelObject& node, bool announce) {
    const std::string name = paths::baseName(node.fileName());
    if (!prompts().askYesNo(parentWindow(),
                            fillText(_("Odoo holds the document of %s checked out to you, but its last save into Odoo "
                                       "stopped before it was whole.\n\nSave it and the files it uses into Odoo again "
                                       "now, whole: its file, the files it uses and its bill of materials?"),
                                     {name})))
        return announce ? Value(S_OK) : Value(false);
    if (_save(SaveFormShown::Never, SaveWait::UntilWritten, SaveRights::AskedFirst) != Value(S_OK)) return E_FAIL;
    if (!announce) return S_OK;
    prompts().popInfo(parentWindow(),
                      fillText(_("%s and the files it uses are saved into Odoo whole and checked out to you: they "
                                 "are yours to change."),
                               {name}),
                      NOTICE_MSECS);
    return S_OK;
}

Value KestroPlmCore::_checkOutTheRest(const core::ErpRef& document) {
    // The document is the user's already, and "already checked out" was all Check out said of it:
    // the files it uses that are not (a new revision or a clone saved without its parts) stayed
    // read-only, and no command led to them (issue 83 asked for Check out to take them). The
    // file itself is the user's working copy: nothing of the ERP's is written into it.
    const std::string already = _("The document is already checked out on this machine.");
    const core::CheckOutAnalysis analysis = erp_backend()->analyse_check_out(document);
    const std::string pws = cad::GLOBAL_CONFIGURATION().current_pws_path();
    std::vector<core::CheckOutItem> rest;
    std::string names;
    for (const auto& item : analysis.items) {
        if (!paths::isPlainFileName(item.file_name)) continue;
        const std::string path = (fs::path(pws) / item.file_name).string();
        std::error_code missing;
        if (!fs::exists(path, missing) || !paths::isReadOnly(path)) continue;
        rest.push_back(item);
        names += "\n" + item.file_name;
    }
    if (rest.empty()) {
        prompts().popInfo(parentWindow(), already, NOTICE_MSECS);
        return S_OK;
    }
    if (!prompts().askYesNo(parentWindow(),
                            already + "\n\n" +
                                fillText(_("These files it uses are not checked out to you:%s\n\nCheck them out too?"),
                                         {names})))
        return S_OK;
    std::string errors;
    const std::vector<std::string> checked_out = _takeCheckedOut(rest, false, errors);
    if (!checked_out.empty()) _makeOpenDocumentsWritable(checked_out);
    if (!errors.empty()) {
        prompts().popWarning(parentWindow(), errors, 0);
        return E_FAIL;
    }
    prompts().popInfo(parentWindow(), _("Checked-out recursively successfully"), NOTICE_MSECS);
    return S_OK;
}

std::vector<std::string> KestroPlmCore::_makeOpenDocumentsWritable(const std::vector<std::string>& filePaths) {
    std::shared_ptr<cad::CadAdapter> adapter = _cadIntegration ? _cadIntegration->_extentionObject : nullptr;
    if (!adapter || filePaths.empty() || !adapter->offers("setOpenDocumentsWritable")) return {};
    std::vector<std::string> held;
    try {
        const Value answer = adapter->setOpenDocumentsWritable(filePaths);
        if (answer.is_array())
            for (const auto& path : answer)
                if (path.is_string()) held.push_back(path.get<std::string>());
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  "The CAD could not make the open documents writable: " + tabulo::rpc::errorRepr(error));
        return {};
    }
    if (!held.empty()) {
        std::string names;
        for (const auto& path : held) names += "\n" + paths::baseName(path);
        prompts().popWarning(parentWindow(),
                             fillText(_("These files are checked out, but the CAD still holds them read-only:%s\n\n"
                                        "Close them and open them again."),
                                      {names}),
                             0);
    }
    return held;
}

void KestroPlmCore::_renewStaleFile(model_object::FileModelObject& node, const core::ErpRef& document) {
    try {
        integration()._extentionObject->close(node.fileName());
    } catch (const std::exception& error) {
        LK_LOG_TO(engine_detail::engineLog(), ::common::logging::WARNING,
                  std::string("The document could not be closed: ") + error.what());
    }
    const std::string path = _downloadFromErp(document.to_value());
    if (path.empty()) {
        prompts().popWarning(parentWindow(), _("The document was checked out but could not be downloaded."), 0);
        return;
    }
    kestrova::filesystem::setFileWritable(path, true);
    integration()._extentionObject->open(path);
}

void KestroPlmCore::_refreshPropsFromOdoo(model_object::FileModelObject& node, const core::ErpRef& document) {
    auto& configuration = cad::GLOBAL_CONFIGURATION();
    auto [documentValues, productValues] = _odoo_interface_connector->getPropsFromOdoo(document.key(), false);
    auto tpl = configuration._configT();
    const std::vector<std::string> identity{tpl->odoo_document_code(), tpl->odoo_document_revision(),
                                            tpl->odoo_product_code(), tpl->odoo_product_revision()};
    const Value documentSide =
        writable(*configuration.DOCUMENT(), documentValues, identity, node);
    const Value productSide = writable(*configuration.PRODUCT(), productValues, identity, node);
    node.setOdooProps(documentSide);
    node.setOdooProps(Value::object(), productSide);
    node.write(node.activeConfiguration());
}

}  // namespace kestro_plm_core::client
