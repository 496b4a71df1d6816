#pragma once
// The integration wrapper of one CAD (it makes the adapter from the CAD's application object,
// checks it, and makes the engine's document nodes and structures), the manager that builds one
// wrapper per CAD the application offers and activates the one the engine names, and the
// engine's CAD core that owns the manager. Also the check of the adapters a CAD without an
// integration in the CAD layer brings of its own.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestro_plm_core/cad/ordered_map.h"

namespace tessarix::com {
class Dispatch;
}
namespace kestro_plm_core::model_object {
class ErpConnector;
class FileModelObject;
class Structure;
}  // namespace kestro_plm_core::model_object

namespace kestro_plm_core::cad {

class CadAdapter;

using CadApplicationObject = std::shared_ptr<tessarix::com::Dispatch>;
using AdapterFactory = std::function<std::shared_ptr<CadAdapter>(const CadApplicationObject& cadObject)>;

// The name of the class an own adapter module defines.
inline constexpr char OWN_ADAPTER_CLASS[] = "FennixCadExtention";

// An own adapter as the application hands it over: its class (none when the module defines
// none) and the names of the operations that class offers.
struct OwnAdapterModule {
    AdapterFactory FennixCadExtention;
    std::set<std::string> members;
};

// The names of the required operations the members lack, in the order of REQUIRED_METHODS.
std::vector<std::string> missing_methods(const std::set<std::string>& members);
// CadValidationError naming every own adapter that does not pass.
void check_own_adapters(const std::map<std::string, OwnAdapterModule>& modules);

class TemplateCadExtention {
public:
    explicit TemplateCadExtention(std::string integrationName = "", std::string integrationPath = "",
                                  AdapterFactory integrationObjectModule = nullptr);

    const std::string& integrationName() const { return _integrationName; }
    const std::vector<std::string>& unvalidated() const { return _unvalidatedMethod; }
    bool validated() const { return _unvalidatedMethod.empty(); }
    // "%s Template Extension %s".
    std::string repr() const;

    void setActiveObject(const CadApplicationObject& cadObject);
    void _load(const CadApplicationObject& cadObject);
    bool validate();
    bool hasActiveDocument();
    void checkActiveModel();
    std::unique_ptr<model_object::FileModelObject> getActiveNodeObject();
    std::unique_ptr<model_object::FileModelObject> getNodeFromPath(const std::string& file_path);
    std::unique_ptr<model_object::Structure> getActiveStructure(bool generateImage = false, bool generatePdf = true);
    // Spelt right, as getCadIntegrationTemplate below ("getSeletedListNodes" and
    // "getCadIntegrationTempate" at first): only C++ calls them (issue 86 asked for it).
    std::vector<std::unique_ptr<model_object::FileModelObject>> getSelectedListNodes();
    std::vector<std::unique_ptr<model_object::FileModelObject>> getParentsListNodes();
    std::unique_ptr<model_object::FileModelObject> ReadProps();
    void WriteProps(model_object::FileModelObject& fileModelObject);

    std::string _integrationName;
    std::string _integrationPath;
    AdapterFactory _integrationObjectModule;
    std::shared_ptr<CadAdapter> _extentionObject;
    std::shared_ptr<model_object::ErpConnector> _odooConnector;
    std::vector<std::string> validatorMethod;
    std::vector<std::string> _unvalidatedMethod;
    // The operations the adapter offers, for an adapter of its own (a CadAdapter offers all).
    std::optional<std::set<std::string>> ownMembers;
};

class ExtentionManager {
public:
    ExtentionManager();
    void setActiveExtention(const std::string& extentionName, const CadApplicationObject& cadObject,
                            std::shared_ptr<model_object::ErpConnector> odooConnector);
    void reload();
    void _loadExtention();

    OrderedMap<std::string, std::shared_ptr<TemplateCadExtention>> _availableExtention;
    std::shared_ptr<TemplateCadExtention> activeIntegrationSet;
};

// The folder "CadExtention" in the user data folder, made when missing.
std::string getExtentionDir();
// Where a developer keeps CAD extensions beside the sources: "FennixClientExtention" /
// "FennixClientCadExt" below the developer workspace of this module's file; nothing is made.
std::string getDeveloperAddonsDir();

class CadCore {
public:
    CadCore();
    void setIntegration(const std::string& integrationName, const CadApplicationObject& integrationObject,
                        std::shared_ptr<model_object::ErpConnector> odooConnector);
    std::shared_ptr<TemplateCadExtention> getCadIntegrationTemplate() const {
        return extentionManager->activeIntegrationSet;
    }

    std::unique_ptr<ExtentionManager> extentionManager;
};

}  // namespace kestro_plm_core::cad
