#pragma once
// The engine's side of an application: KestroPlmCore runs every user command (save, check-in,
// check-out, new revision, clone, search, import into the assembly, open related documents,
// download, edit part data, workflow, options, activities, about) against the document
// active in the CAD and the ERP. A product derives from it and says what it is through the
// virtual class attributes of ApplicationInfo and the few below.
//
// Built in two phases: construct, then init(), so that an application's overrides are what
// binding the configuration and making the connector see (makeCore does both).
//
// Every command that needs the ERP runs inside commandLogin: login from the stored login when
// needed, the old-server warning once, session_ready, the hooks named
// "hook_replace_command_", "hook_before_command_", "hook_after_command_" + the command's name,
// and one report of every failure. Login, Options and About run inside commandPlain: no
// login, no hooks, a failure only logged. A command answers S_OK (0), E_FAIL (1) or none
// (null).
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/integration_manager.h"
#include "kestro_plm_core/check_in_rules.h"
#include "kestro_plm_core/client/form_connector.h"
#include "tessarix/utils.h"
#include "vuvidevur/core/refs.h"
#include "vuvidevur/core/types.h"

class QSettings;
class QWidget;

namespace kestrova::filesystem {
class CustomOptions;
}
namespace vuvidevur::core {
class ErpBackend;
class ErpSession;
}  // namespace vuvidevur::core

namespace kestro_plm_core::client {

using common::Value;

// The command answers S_OK (0) and E_FAIL (1) of the CAD layer.
#ifndef S_OK
using tessarix::utils::S_OK;
#endif
#ifndef E_FAIL
using tessarix::utils::E_FAIL;
#endif

// Milliseconds after which a command's notice closes by itself.
inline constexpr int NOTICE_MSECS = 3000;
// The oldest major version of the ERP server the engine supports.
inline constexpr int MINIMUM_ODOO_VERSION = 18;

// Keys of the application settings file.
inline constexpr char SETTING_CODE_FROM_FILE_NAME[] = "save/product_code_from_file_name";
inline constexpr char SETTING_TREE_SELECTION_MODE[] = "save/tree_selection_mode";
inline constexpr char SETTING_EDIT_BOM_EXCLUDE[] = "save/edit_bom_exclude";
inline constexpr char SETTING_DRAWING_PDF[] = "save/drawing_pdf";
extern const std::vector<std::pair<std::string, std::string>> DRAWING_PDF_MODES;
inline constexpr char DRAWING_PDF_DEFAULT[] = "update";

// The user stopped the check-in at a read-only file; never leaves the engine.
class CheckInCancelled : public std::runtime_error {
public:
    CheckInCancelled() : std::runtime_error("The user stopped the check-in at a read-only file.") {}
};

// A hook asked for something the object does not have: counts as a missing hook.
class MissingAttribute : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class KestroPlmCore;
// A hook: called with the core and the keyword arguments (the after hook gets "ret").
using Hook = std::function<Value(KestroPlmCore& core, const Value& kwargs)>;

class KestroPlmCore : public cad::ApplicationInfo {
public:
    KestroPlmCore();
    ~KestroPlmCore() override;
    KestroPlmCore(const KestroPlmCore&) = delete;
    KestroPlmCore& operator=(const KestroPlmCore&) = delete;

    // The construction steps: binds the configuration, installs the translation, makes the
    // CAD core, the customer options and the connector.
    void init();

    // ---- what the application says it is
    virtual std::string _version() const { return "0.0"; }
    virtual std::string _build() const { return "0"; }
    std::string applicationVersion() const { return _version(); }
    std::string build() const { return _build(); }
    // Makes the application's ERP form connector.
    virtual std::shared_ptr<FormConnector> interface_connector_class(QWidget* parentWindow, const Value& forceContext);
    // The application settings file "<name>-Settings.cfg" in the user data folder (INI).
    std::unique_ptr<QSettings> settings() const;
    // The command set the application declares.
    virtual Value command_set();
    // command_set through cadCommandsHook when set (a null answer keeps the set).
    Value cadCommands();
    // The entries the application adds to the Options dialog.
    virtual std::vector<OptionAction> option_actions() { return {}; }

    // ---- session
    vuvidevur::core::ErpSession& erp_session();
    std::shared_ptr<vuvidevur::core::ErpBackend> erp_backend();
    bool is_odoo_logged();
    void inizializeHooks();
    // Work to do once connected; must not fail a command (an override catches its errors).
    virtual void session_ready() {}
    virtual void setIntegration(const std::string& integrationName, const cad::CadApplicationObject& integrationObject,
                                QWidget* guiObject, const Value& forceContext = Value::object(),
                                std::shared_ptr<FormConnector> force_interface = nullptr, bool raise_exception = false);
    void setPws(const std::string& path);

    // ---- command wrappers
    // Runs the command `name` with login, hooks and one report of its failure.
    Value commandLogin(const std::string& name, const std::function<Value()>& body);
    // Runs the command with no login and no hooks; a failure is logged, the answer none.
    Value commandPlain(const std::function<Value()>& body);
    void warnUnsupportedOdooVersion();
    std::string _server_url();

    // Hooks by attribute name ("hook_before_command_Save", ...); looked up at every call.
    void setHook(const std::string& name, Hook hook);
    void removeHook(const std::string& name);

    // ---- user commands
    virtual Value Login();
    virtual Value EditParts();
    virtual Value Save();
    virtual Value Workflow();
    virtual Value Search();
    virtual Value SearchImport();
    virtual Value OpenRelatedDocs();
    virtual Value CheckInRecursive();
    virtual Value CheckOutRecursive();
    virtual Value Clone();
    virtual Value NewRevision();
    virtual Value Options();
    virtual Value Activities();
    virtual Value About();
    // Runs the command of that name (a key of the command set); std::out_of_range otherwise.
    Value runCommand(const std::string& name);
    // Whether runCommand knows the command.
    static bool hasCommand(const std::string& name);

    // ---- steps of the commands
    Value _editParts();
    void _workflow();
    virtual std::string newFileFolder();
    bool _saveNewFile();
    bool _checkOutForSave();
    Value _save(bool show_interface = true, bool wait = false, bool rights_first = false);
    // Marks the components of a save without its form that are not the user's to write (their
    // files read-only here) and that Odoo holds, to be linked as Odoo holds them.
    void _linkWhatIsNotTheUsers(model_object::Structure& structure);
    // The same save, its choices named where it is called: whether the save form may show (when
    // the structure needs it), whether the call returns only once the ERP holds what the save
    // writes, and whether the user's rights for what it writes are asked before anything is
    // written (for a save that nothing was made before: the documents a document command saves).
    enum class SaveFormShown { IfNeeded, Never };
    enum class SaveWait { No, UntilWritten };
    enum class SaveRights { Unasked, AskedFirst };
    Value _save(SaveFormShown form, SaveWait wait, SaveRights rights = SaveRights::Unasked) {
        return _save(form == SaveFormShown::IfNeeded, wait == SaveWait::UntilWritten, rights == SaveRights::AskedFirst);
    }
    // Raised by a save whose rights were asked first, when the user lacks them: nothing of the
    // save reached Odoo.
    class SaveRightsLacking : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Stops the save with the server's words of the groups it lacks, when the user may not
    // write what the structure's save writes (its products, its bills of materials).
    void _askSaveRights(model_object::Structure& structure);
    // Offers to save the active file into Odoo as documents (the engine's save, without the
    // save form) when the file has none, as a document command meets it; true when it was
    // saved. `command` names the command in the question.
    bool _saveDocumentFirst(const std::string& command);
    // The document codes of the models the active drawing shows that Odoo holds no document of;
    // none for a file that is no drawing.
    std::set<std::string> _modelsOdooLacks();
    // After the active drawing's save: the models it shows of those codes saved whole, each from
    // itself, the drawing active again at the end.
    void _saveModelsWhole(const std::set<std::string>& codes);
    void _customAfterLoad(model_object::Structure& structure);
    Value _applyToCad(model_object::Structure& structure);
    // The model node a layout drawing takes its code from (kept by `keep`), or none.
    model_object::FileModelObject* getFirstRelatedModel(
        model_object::FileModelObject& drawing, std::vector<std::unique_ptr<model_object::FileModelObject>>& keep);
    void _search();
    void _searchImport();
    // What Search for Import says on its window's status line when Odoo holds nothing it can
    // place in the open file; "" when it holds something, or when the look-up tells nothing.
    std::string _nothingToImport();
    void _openRelatedDocs();
    Value _CheckInRecursive();
    // Odoo finds a file's document by its code and revision: a drawing that carries its part's
    // code finds the part's document. True, the user told so in `words` (a command's own
    // sentence, filled with the file's name, code, revision, the file Odoo holds, the file's name
    // and where its code is given), when `held`, the file name Odoo holds for `node`'s document,
    // is another kind of file than `node`'s: the command then does nothing. _documentFileName
    // reads `held` of a document the command found (empty when the ERP tells none).
    bool _heldAsAnotherFile(model_object::FileModelObject& node, const std::string& held, const std::string& words);
    std::string _documentFileName(const vuvidevur::core::ErpRef& document);
    // _heldAsAnotherFile of the document Odoo holds under `node`'s code and revision, found here.
    bool _foundAsAnotherFile(model_object::FileModelObject& node, const std::string& words);
    bool _noChangesWithoutCheckOut(const vuvidevur::core::CheckInAnalysis& analysis);
    // True when the file at `path`, under the item's name, is that of another revision of the
    // item's code: checked out to the user, or the file Odoo holds for that revision.
    bool _fileOfAnotherRevision(const vuvidevur::core::CheckInItem& item, const std::string& path);
    // The analysis's `info` documents whose work-space file is another revision's of their code
    // (_fileOfAnotherRevision), `held` being Odoo's digests of their files in their order: a file
    // that is the one Odoo holds asks nothing more of Odoo.
    std::vector<vuvidevur::core::CheckInItem> _filesOfOtherRevisions(
        const vuvidevur::core::CheckInAnalysis& analysis, const std::vector<std::optional<std::string>>& held);
    // The models of `asIs` (rows to check in as they are) that link in Odoo, as the lowest
    // assembly above them, one of the `others` (_filesOfOtherRevisions), each with the file
    // names of those it links; none, and nothing asked of Odoo, when `others` is empty.
    std::unordered_map<check_in_rules::Row, std::vector<std::string>> _assembliesUsingOtherRevisions(
        vuvidevur::core::ErpBackend& backend, const vuvidevur::core::CheckInAnalysis& analysis,
        const std::vector<check_in_rules::Row>& asIs, const std::vector<vuvidevur::core::CheckInItem>& others);
    check_in_rules::FileTime _erpFileTime();
    Value _openStates(const std::vector<std::string>& paths);
    bool _saveInCadBeforeCheckIn(const vuvidevur::core::CheckInAnalysis& analysis);
    // What the check-in asked the ERP about: its root document and the analysis the plan was
    // made from. With it, the documents the check-in's own saves made are checked in as well.
    struct CheckInScope {
        vuvidevur::core::ErpRef root;
        vuvidevur::core::CheckInAnalysis analysis;
    };
    Value _performCheckIn(check_in_rules::CheckInPlan& decided, const CheckInScope* scope = nullptr);
    Value _checkOutRecursive();
    Value _performCheckOut(model_object::FileModelObject& activeNodeObject, const vuvidevur::core::ErpRef& document,
                           bool announce = true);
    // Checks the items out, making the files taken writable; answers their paths, each refusal's
    // reason appended to `errors` after a line break.
    std::vector<std::string> _takeCheckedOut(const std::vector<vuvidevur::core::CheckOutItem>& items, bool force_newer,
                                             std::string& errors);
    // Check out of a document the user holds already: offers the files it uses that the user
    // does not hold (read-only here), and takes them.
    Value _checkOutTheRest(const vuvidevur::core::ErpRef& document);
    // Check out or Check in of a document the user holds whose last save into Odoo stopped midway
    // (a clone's, or the save a document command offered first; engine_detail::saveStopped):
    // offers to save the file again whole, and saves it. `announce` false: the command goes on
    // after it (Check in), and says what it did itself. Answers S_OK once saved, E_FAIL when the
    // save failed, and false when the user declined.
    Value _saveStoppedSaveAgain(model_object::FileModelObject& node, bool announce = true);
    std::vector<std::string> _makeOpenDocumentsWritable(const std::vector<std::string>& paths);
    void _renewStaleFile(model_object::FileModelObject& node, const vuvidevur::core::ErpRef& document);
    void _refreshPropsFromOdoo(model_object::FileModelObject& node, const vuvidevur::core::ErpRef& document);
    void _clone();
    // What a clone's save into Odoo that stopped (Odoo stopped it, or a file of it could not be
    // written: `error`) leaves, in the user's words: what Odoo holds of the clone, its file, and
    // the command that finishes it.
    std::string _cloneNotWhole(model_object::FileModelObject& node, const std::exception& error);
    // A clone whose file the CAD did not save once its form was confirmed, in the user's words:
    // the file and the CAD's reason, then what Odoo holds of the clone, its file, and the command
    // that finishes it.
    std::string _cloneNotSavedInCad(model_object::FileModelObject& node);
    // What a stopped clone leaves, the paragraphs the stop's words end with: what Odoo holds of
    // it, its file open in the CAD, and the command that finishes it (after a save in the CAD
    // where the CAD did not save it: `savedInCad` false).
    std::string _cloneLeftText(model_object::FileModelObject& node, bool savedInCad = true);
    // A clone whose file could not be saved under its new name (`error`), in the user's words:
    // what stopped it, and whether Odoo holds the product its form made.
    std::string _cloneNotMade(model_object::FileModelObject& node, const std::exception& error);
    // A derived part's clone: its node (kept by the list) and the source's ERP values.
    struct DerivedClone {
        std::unique_ptr<model_object::FileModelObject> node;
        Value source_document;
        Value source_product;
    };
    std::vector<DerivedClone> _cloneDerivedModels(model_object::FileModelObject& parentNode);
    void _noteClonedFrom(model_object::FileModelObject& node, const Value& source_document,
                         const Value& source_product);
    void _cloneRelatedDocument(model_object::FileModelObject& clonedNode, const Value& source_document,
                               const Value& source_product, const std::string& source_path);
    Value _layoutOrigin(const Value& layout_id);
    void _newRevision();
    // The node of the active document with its revision decided (kept by `keep`), or none when
    // nothing is revisable or the user stopped; `drawings` (when given) gets the drawings to
    // revise after it.
    model_object::FileModelObject* _prepareRevision(std::vector<Value>* drawings,
                                                    std::vector<std::unique_ptr<model_object::FileModelObject>>& keep);
    // The words for a file whose code Odoo holds at a later revision than the file's (Odoo
    // revises the latest only), or none.
    std::optional<std::string> _laterRevisionInOdoo(model_object::FileModelObject& node);
    std::string _getRevisionButtonMode(bool document_revisable, bool product_revisable);
    std::optional<std::vector<Value>> _chooseDrawingsToRevise(model_object::FileModelObject& modelNode);
    std::vector<Value> _latestDrawingsOf(const Value& model_code);
    bool _saveRevision(model_object::FileModelObject& node, bool wait = false);
    // A revision the CAD did not save (`reason`, in the user's words), taken back: the product its
    // form made (`madeProduct`, none when it made none) out of Odoo, and the CAD's document put
    // back as the command found it. Answers the warning's words: what stopped it and what is left.
    std::string _revisionNotSavedInCad(model_object::FileModelObject& node, const std::string& reason,
                                       const Value& madeProduct);
    // What a revision's save into Odoo that stopped (Odoo stopped it, or a file of it could not be
    // written: `error`) leaves, in the user's words: what Odoo holds of the revision, the file's
    // state, and the command that finishes it.
    std::string _revisionNotWhole(model_object::FileModelObject& node, const std::exception& error);
    // The question that offers to save again a revision the file is and Odoo holds unreleased
    // (checked out to the user) or lacks, the revision before it in Odoo; none otherwise.
    std::optional<std::string> _revisionInProgress(model_object::FileModelObject& node);
    void _revisionRelatedDocument(model_object::FileModelObject& modelNode, const std::vector<Value>& drawings = {});
    std::string _downloadDrawingOnly(const Value& layout_id, const std::string& pws);
    // A document given as an ERP id or a reference.
    vuvidevur::core::ErpRef documentRef(const Value& document);
    std::string _downloadFromErp(const Value& document);
    std::string DownloadDocument(const Value& properties = nullptr, const std::string& fileName = "");
    vuvidevur::core::ErpRef _latestDocument(const Value& properties, const std::string& fileName);
    void _openFromOdoo(const Value& document);
    bool _activateWhenOpen(const Value& document);

    // ---- state
    std::shared_ptr<FormConnector> _odoo_interface_connector;
    std::unique_ptr<cad::CadCore> _cad_core;
    std::shared_ptr<cad::TemplateCadExtention> _cadIntegration;
    std::function<Value(const Value& commands)> cadCommandsHook;
    std::shared_ptr<kestrova::filesystem::CustomOptions> _options;
    bool _odoo_version_warned = false;
    // The product the product form of the revision being made created in Odoo (its id; none when
    // it created none), from that form until the model's save: the save takes it back when the CAD
    // does not save the file.
    Value _revisionProductMade;

protected:
    QWidget* parentWindow() const;
    cad::TemplateCadExtention& integration();

private:
    std::map<std::string, Hook> hooks_;
    int commandDepth_ = 0;
};

// The handler of a path the removal of the new revision's temporary download folder could
// not remove: gives it the owner's write and read permission, then runs `function` on it once
// more; a second failure is raised. `_info`: the failure of the first removal, not looked at.
void writable_and_again(const std::function<void(const std::string& path)>& function, const std::string& failed,
                        const std::exception_ptr& _info = nullptr);

// Makes and initialises an application object.
template <class T, class... Args>
std::unique_ptr<T> makeCore(Args&&... args) {
    auto core = std::make_unique<T>(std::forward<Args>(args)...);
    core->init();
    return core;
}

}  // namespace kestro_plm_core::client
