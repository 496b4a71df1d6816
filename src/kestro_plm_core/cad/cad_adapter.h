#pragma once
// The engine's view of one CAD: every operation is handed by name, with every option the
// caller gave, to the CAD layer's facade, which forwards it to the CAD's integration. The
// optional operations are offered only where the CAD's integration has the operation behind
// them; callers ask `offers` (or `optional`) before they use one.
//
// A CAD without an integration in the CAD layer brings an adapter of its own: a class derived
// from this one, built with the protected constructor (no facade), overriding what it does.
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/value.h"

namespace tessarix::application {
class Application;
}
namespace tessarix::com {
class Dispatch;
}
namespace kestrova::progress {
class ProgressReporter;
}

namespace kestro_plm_core::cad {

using common::Value;

// The operations every adapter offers.
extern const std::array<const char*, 23> REQUIRED_METHODS;
// The optional operations: the adapter's name and the integration operation behind it.
extern const std::array<std::pair<const char*, const char*>, 7> OPTIONAL_METHODS;

// A member the adapter does not have (an optional operation not offered, or an unknown name);
// what() is exactly the name asked for.
class MissingOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation that belongs to the interface and is not written; what() is its name.
class NotImplementedOperation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Why the CAD layer's facade cannot be had in this process: the failure of its module's
// set-up, kept when the adapter first needs it; none when it is there. No adapter can be made
// without it.
std::optional<std::string> facadeFailure();
// Puts a failure in place of the one kept, or none (tests: a facade that could not be had).
void setFacadeFailure(std::optional<std::string> failure);

class CadAdapter {
public:
    // Reaches the CAD once: makes the facade (bridges in this process) and attaches a bridge.
    // `cadObject`: the CAD's application object when the caller holds one, else empty.
    // std::runtime_error "Tessarix's Application is not available here: %s" without the facade.
    explicit CadAdapter(const std::string& integrationName,
                        const std::shared_ptr<tessarix::com::Dispatch>& cadObject = nullptr);
    virtual ~CadAdapter();
    CadAdapter(const CadAdapter&) = delete;
    CadAdapter& operator=(const CadAdapter&) = delete;

    const std::string& integrationName() const { return _integrationName; }
    // "CadAdapter('inventor')".
    virtual std::string repr() const;

    // ---- capability query
    // Whether the adapter offers the operation of that name: an optional one when the CAD's
    // integration has the operation behind it; a forwarding one always (an adapter of its own
    // answers for what it lacks). MissingOperation for a name that is neither.
    virtual bool offers(const std::string& name) const;
    // Throws MissingOperation(name) unless `offers(name)`.
    void requireOptional(const std::string& name) const;

    // ---- forwarding operations
    virtual Value activeFileName();
    virtual Value getActiveObject();
    virtual Value mappingPropertyNames();
    virtual bool hasActiveDocument();
    virtual Value getSelectedObject();
    virtual Value getAllSelectedObject();
    virtual Value open(const std::string& filePath);
    virtual Value import_document(const std::string& filePath);
    virtual Value close(const std::string& filePath = "");
    virtual bool isOpened(const std::string& filePath);
    virtual Value setActiveDocument(const std::string& filePath);
    virtual Value hasToBeSaved();
    virtual Value save();
    virtual Value saveAs(const std::string& fileName, bool saveAsCopy = false);
    virtual Value getFileExtension();
    virtual Value getRelatedModels();
    virtual std::vector<std::string> drawingExtensions();
    virtual bool is2D();
    virtual Value getProperty(const Value& propertyName, const Value& readMode = "selected");
    virtual Value setPropertyValue(const Value& value, const Value& propertyName, const Value& documentPath = "");
    [[noreturn]] virtual Value bulkGetPropertyValue();
    [[noreturn]] virtual Value bulkSetPropertyValue();
    virtual Value getActiveSuitableProps(const Value& readMode = "selected");
    virtual Value readDocumentPropertiesByPath(const std::string& file_path, const std::string& config_name = "");
    virtual Value setAllPropertyValue(const Value& comp_props, const Value& doc_props = Value::object(),
                                      const std::string& writeMode = "selected", const std::string& configuration = "");
    virtual Value setAllPropertyFromFile(const std::string& fileName, const Value& comp_props,
                                         const Value& doc_props = Value::object(), const std::string& configuration = "");
    virtual Value getCadStructure(const std::string& level = "ALL", const Value& saveCutListRawMaterialBom = "",
                                  bool skipCADReadonlyFileStructure = false, bool summarize = false,
                                  const Value& bomPhantom = false,
                                  std::shared_ptr<kestrova::progress::ProgressReporter> progress = nullptr);
    virtual Value getCadStructureSelected(const Value& direction = "TOP");
    // The names of the CAD properties the reads from now on need (none: every property): the CAD
    // may leave a document's other properties unread. For reads that nothing but the mapping
    // looks at (Configuration::savePropertyNeeds); a CAD that cannot tell reads them all.
    void setPropertyNeeds(std::shared_ptr<const std::unordered_set<std::string>> needs);
    virtual Value getParentFlatListPath();
    virtual Value renameSelectedComponent(const std::string& name, const std::string& description = "");
    virtual std::string generatePdf(const std::string& path);
    virtual Value generateLinkedPdf(const std::string& path);
    virtual std::string generateImage(const std::string& path, int x = 400, int y = 400);

    // ---- optional operations (MissingOperation when not offered)
    Value saveFileAs(const std::string& oldFilePath, const std::string& newFilePath,
                     const Value& references = Value());
    Value replaceReference(const std::string& referencingPath, const std::string& oldModelPath,
                           const std::string& newModelPath);
    Value setOpenDocumentsWritable(const std::vector<std::string>& filePaths);
    Value openStates(const std::vector<std::string>& filePaths);
    Value saveNewDocument(const std::string& filePath);
    Value setFileLabel(const std::string& filePath, const std::string& name, const std::string& description = "");
    Value setAllPropertyValueOnTarget(const std::string& target, const Value& comp_props,
                                      const Value& doc_props = Value::object(), const std::string& configuration = "");

protected:
    // For an adapter of its own (no facade): it overrides what it offers.
    struct OwnAdapterTag {};
    CadAdapter(OwnAdapterTag, std::string integrationName);

    // The implementations of the optional operations, always present.
    virtual Value _optional_saveFileAs(const std::string& oldFilePath, const std::string& newFilePath,
                                       const Value& references);
    virtual Value _optional_replaceReference(const std::string& referencingPath, const std::string& oldModelPath,
                                             const std::string& newModelPath);
    virtual Value _optional_setOpenDocumentsWritable(const std::vector<std::string>& filePaths);
    virtual Value _optional_openStates(const std::vector<std::string>& filePaths);
    virtual Value _optional_saveNewDocument(const std::string& filePath);
    virtual Value _optional_setFileLabel(const std::string& filePath, const std::string& name,
                                         const std::string& description);
    virtual Value _optional_setAllPropertyValueOnTarget(const std::string& target, const Value& comp_props,
                                                        const Value& doc_props, const std::string& configuration);

    tessarix::application::Application& facade();

    std::string _integrationName;
    std::unique_ptr<tessarix::application::Application> _cadObject;

private:
    // The drawing extensions as generateLinkedPdf first asked them.
    std::optional<std::vector<std::string>> linkedDrawingExtensions_;
    std::mutex linkedDrawingMutex_;
};

// Whether a file with one of the drawing extensions sits beside `path` with its base name: where
// the integrations look for the drawing linked to a model.
bool drawingBeside(const std::string& path, const std::vector<std::string>& drawingExtensions);

// While one lives, drawingBeside reads each folder's names once and asks the file system only
// about a name the folder holds (a batch asks for the drawing of every part, mostly in a few
// folders). Scopes may nest; the names are forgotten when the outermost ends.
class OneFolderListing {
public:
    OneFolderListing();
    ~OneFolderListing();
    OneFolderListing(const OneFolderListing&) = delete;
    OneFolderListing& operator=(const OneFolderListing&) = delete;
};

}  // namespace kestro_plm_core::cad
