#pragma once
// The process-wide configuration: the merged field-mapping template laid together from its
// layers (defaults, application, CAD, the mapping kept on the ERP, customer), the lookup
// tables made from it, the application's identity with its folders and settings stores, the
// work space of the session and every user option in force.
//
// Written and read on the GUI thread only; it takes no lock. Readers fetch the template and
// the lookup tables each time they use them: every rebuild makes new ones. A rebuild that
// fails leaves the previous template, tables and layer in force.
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/application_info.h"
#include "kestro_plm_core/cad/attribute_entry.h"
#include "kestro_plm_core/cad/configuration_template.h"
#include "kestro_plm_core/cad/customer_layer.h"
#include "kestro_plm_core/cad/lookup_tables.h"
#include "kestro_plm_core/cad/server_mapping.h"

class QSettings;

namespace kestro_plm_core::cad {

inline constexpr char NO_CONFIGURATION_NAME[] = "NO_CONFIGURATION";
inline constexpr char SETTINGS_FILE[] = "%s-Settings.cfg";
// The ERP-kept mapping in force while the ERP has given none: the mapping's EMPTY.
inline const std::shared_ptr<const ServerMapping>& EMPTY_SERVER_MAPPING() { return EMPTY(); }

// What the renaming rule needs of a document node: its ERP values and its ERP's next free
// document name for a code.
class RenameSubject {
public:
    virtual ~RenameSubject() = default;
    // (document values, product values), each ERP field name → value, as the node stands.
    virtual std::pair<common::Value, common::Value> getOdooProps() = 0;
    // The ERP's next free document name for the code, unchanged.
    virtual common::Value getNextDocumentName(const common::Value& code) = 0;
};

class Configuration {
public:
    Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;
    ~Configuration();

    // ---- lookup tables (new objects at every rebuild)
    std::shared_ptr<const Document> DOCUMENT() const { return document_; }
    std::shared_ptr<const Product> PRODUCT() const { return product_; }
    std::shared_ptr<const Relation> RELATION() const { return relation_; }

    // ---- user options in force
    bool autoLogin = true;
    bool update_propertis_on_open = true;
    long long lt_wait_timeout = 900;
    std::optional<std::string> autoRenameFrom = std::string("product");  // none: no renaming
    std::string pwsOriginalFile = "copy";
    std::string pwsDrawings = "copy";
    std::string filesNoDocName = "MANDATORY";
    long long recentDocumentsLimit = 30;
    bool checkInSaveWithoutAsking = false;
    bool reviseRelatedDocuments = true;
    bool revisionSaveToErp = true;
    std::string checkComponentDocumentValues = "docs";
    bool readOnlyUsedConfiguration = true;
    // The ERP server's major version of the last login: false, an integer, or the version
    // text when it is not all digits.
    common::Value odoo_version = false;
    // The active CAD integration ("inventor", "solidedge", "solidworks"), empty before.
    std::string activeCadName;

    bool forceShowCheckInDial() const { return _forceShowCheckInDial; }
    void setForceShowCheckInDial(bool value) { _forceShowCheckInDial = value; }
    bool forceCheckInModelByDrawing() const { return _forceCheckInModelByDrawing; }
    void setForceCheckInModelByDrawing(bool value) { _forceCheckInModelByDrawing = value; }
    bool no_thread_save() const { return _no_thread_save; }
    void set_no_thread_save(bool value) { _no_thread_save = value; }

    // ---- template and layers
    // The merged template; made bare on first read (which needs a bound application's ERP).
    std::shared_ptr<ConfigurationTemplate> _configT() const;
    void setApplication(ApplicationInfo* application);
    // The application going away: the configuration stops pointing to it (the layers it gave
    // stay); another application's binding is left as it is.
    void releaseApplication(const ApplicationInfo* application);
    void setCadExtention(std::shared_ptr<TemplateLayer> application_object,
                         const std::string& integration_name = "");
    void setServerMapping(std::shared_ptr<const ServerMapping> server_mapping = nullptr);
    // `integration`: the CAD integration the layer was made for; a layer made for another
    // integration than the one a later setCadExtention activates is dropped then.
    void setCustom(std::shared_ptr<CustomerLayer> application_object, const std::string& integration = "");
    // Lays every layer again (from a new defaults template when reset) and remakes the
    // lookup tables. All or nothing: a failure changes nothing and reaches the caller.
    void update_all_settings(bool reset = false);
    // Remakes the lookup tables from the template in force.
    void updade_smart_variable(bool clean = true);

    ApplicationInfo* application() const { return application_; }
    const std::shared_ptr<const ServerMapping>& server_mapping() const { return serverMapping_; }
    // The CAD properties a save reads when nothing but its mapping looks at what it reads: every
    // name the lookup tables give a CAD property (of documents, products with their cut and
    // language pairs and translations, and relations). None when something else may look at any
    // property of the structure: a customer module, or a function of the mapping's events (the
    // structure read is handed to after_cad_read).
    std::shared_ptr<const std::unordered_set<std::string>> savePropertyNeeds() const;
    const std::shared_ptr<TemplateLayer>& _PlmApplicationTCustom() const { return applicationLayer_; }
    const std::shared_ptr<TemplateLayer>& _PlmCadTCustom() const { return cadLayer_; }
    const std::shared_ptr<CustomerLayer>& _configTCustom() const { return customLayer_; }
    // The translation links of the ERP-kept mapping for the active CAD; none before a rebuild.
    const std::optional<ServerTranslations>& _serverTranslations() const { return serverTranslations_; }

    // ---- identity, folders, settings stores
    std::string applicationName() const;
    std::string author() const;
    std::string user_data_dir() const;
    void set_user_data_dir(std::string folder) { _user_data_dir = std::move(folder); }
    // A new INI store over "<user data>/<application>-Settings.cfg".
    std::unique_ptr<QSettings> settings() const;
    // A new native store, organisation `author`, application name (joined to part by "-").
    std::unique_ptr<QSettings> qsettings(const std::string& part = "") const;
    std::string ported_suffix() const;
    // The application's ERP; std::invalid_argument "The application %s names no ERP (its class
    // attribute erp)" when there is none.
    std::string erp_name() const;

    std::optional<std::vector<std::string>> cad_integrations() const;
    std::any save_dialog_class() const;
    std::map<std::string, std::any> own_cad_adapters() const;
    std::vector<std::string> no_process_integrations() const;
    std::string logo_image() const;
    std::string banner_image() const;
    const IntegrationTable& supported_integrations() const;

    // ---- lookups (std::out_of_range for a name outside the mapping)
    const std::optional<ValueType>& getProductPropValTypeFromOdoo(const std::string& name) const;
    const std::optional<ValueType>& getDocumentPropValTypeFromOdoo(const std::string& name) const;
    const std::optional<ValueType>& getRelationPropValTypeFromOdoo(const std::string& name) const;
    const std::string& getProductCadPropNameFromOdoo(const ErpFieldName& name) const;
    const std::string& getDocumentCadPropNameFromOdoo(const ErpFieldName& name) const;
    const std::string& getRelationCadPropNameFromOdoo(const ErpFieldName& name) const;
    const ErpFieldName& getProductOdooPropNameFromCad(const std::string& name) const;
    const ErpFieldName& getDocumentOdooPropNameFromCad(const std::string& name) const;
    const ErpFieldName& getRelationOdooPropNameFromCad(const std::string& name) const;

    // ---- work space
    std::string current_pws_path();
    void setPwsPath(const std::string& path);
    void setPwsBasePath(const std::string& path);
    std::string pwsBasePath();
    std::string backupBasePath();
    // Makes and answers BACKUP/DATABASE/LOGIN/STAMP; filesystem_error when it cannot.
    std::string newBackupPath();
    std::string setPwsForSession(const std::optional<std::string>& database,
                                 const std::optional<std::string>& login);
    const std::optional<std::pair<std::string, std::string>>& _pws_session() const { return pwsSession_; }

    // ---- document renaming rule
    // std::runtime_error with the rule's message when no code can be found.
    common::Value renameRule(RenameSubject& node) const;

    // ---- customer settings module
    // Imports "fennix_custom_settings" from the user data folder (only from a folder and a
    // file no other user can write), runs it afresh and lays the layer its
    // "<integration>_settings" gives. Never fails: failures are logged.
    void load_local_settings(const std::string& integration);

private:
    struct Built;
    Built rebuild(bool reset, const std::shared_ptr<TemplateLayer>& applicationLayer,
                  const std::shared_ptr<TemplateLayer>& cadLayer,
                  const std::shared_ptr<const ServerMapping>& mapping,
                  const std::shared_ptr<CustomerLayer>& customLayer, const std::string& activeCad) const;
    void commit(Built&& built);
    std::string defaultPwsBase();

    std::shared_ptr<const Document> document_;
    std::shared_ptr<const Product> product_;
    std::shared_ptr<const Relation> relation_;
    mutable std::shared_ptr<ConfigurationTemplate> _template;
    std::shared_ptr<TemplateLayer> applicationLayer_;
    std::shared_ptr<TemplateLayer> cadLayer_;
    std::shared_ptr<CustomerLayer> customLayer_;
    std::string customIntegration_;  // the integration the customer layer was made for
    bool _no_thread_save = true;
    bool _forceCheckInModelByDrawing = true;
    bool _forceShowCheckInDial = true;
    ApplicationInfo* application_ = nullptr;
    mutable std::optional<std::string> _user_data_dir;
    std::optional<std::string> _pws_base_path;
    std::optional<std::string> _current_pws_path;
    std::shared_ptr<const ServerMapping> serverMapping_;
    std::optional<ServerTranslations> serverTranslations_;
    std::optional<std::pair<std::string, std::string>> pwsSession_;
};

// The one process-wide configuration, made on first use.
Configuration& GLOBAL_CONFIGURATION();

}  // namespace kestro_plm_core::cad
