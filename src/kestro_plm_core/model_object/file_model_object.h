#pragma once
// The document node: the in-memory record of one CAD document (a file, a local component that
// lives inside its parent's file, or an abstract component with nothing in the CAD behind it):
// its identity, its configurations, the CAD properties read per configuration and per file,
// their ERP view through the mapping, the ERP ids and references found per configuration, the
// save form's decisions, its previews and printouts, and the write-back into the CAD.
//
// A configuration argument that is empty means the node's active configuration.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/attribute_entry.h"
#include "kestro_plm_core/model_object/file_model_prop.h"
#include "kestrova/filesystem/thumbnails.h"
#include "vuvidevur/core/refs.h"

namespace kestro_plm_core::cad {
class CadAdapter;
struct Document;
struct LookupTables;
struct Product;
}  // namespace kestro_plm_core::cad

namespace kestro_plm_core::model_object {

class ErpConnector;

// The modes of a document-code proposal with their labels.
extern const std::vector<std::pair<std::string, std::string>> DOCUMENT_CODE_MODES;
inline constexpr char UNIQUE_PRODUCT_PREFIX[] = "PROD";
inline constexpr int UNIQUE_PRODUCT_DIGITS = 5;

// The empty text for the node's name of a file without configurations, else the name.
std::string cadConfigurationName(const std::string& configuration);
// (active name, new list): the active one is never empty and always among the available ones.
std::pair<std::string, std::vector<std::string>> normalizeConfigurations(const Value& active, const Value& available);
// Frees what is left of a part of the CAD's structure answer once the nodes have taken their
// values, leaving null, without the stack the value type's own way makes first
// (common::releaseValue): a fifth of the cost of freeing a large answer.
void releaseCadAnswer(Value& part);
// Where the CAD's preview of a file goes: "preview_%s_%s.bmp" in the temporary folder.
std::string previewPath(const std::string& file_name);

// Writes the thumbnail of `from` as a PNG at `to` (size 256, cut square); throws with the reason
// when it cannot. The default is the platform's road (the file's own preview, then the
// picture the system draws for its type); tests and customisations may install another, and
// an empty one puts the default back.
using ThumbnailExtractor = std::function<void(const std::string& from, const std::string& to)>;
void setThumbnailExtractor(ThumbnailExtractor extractor);

// The pair (product reference, document reference) a check found for a configuration.
using ErpRefPair = std::pair<std::optional<vuvidevur::core::ErpRef>, std::optional<vuvidevur::core::ErpRef>>;

class FileModelObject {
public:
    explicit FileModelObject(std::shared_ptr<ErpConnector> odooConnector = nullptr);
    ~FileModelObject();
    FileModelObject(const FileModelObject&) = delete;
    FileModelObject& operator=(const FileModelObject&) = delete;

    // ---- identity and accessors
    const std::string& fileName() const { return _fileName; }
    const std::string& activeConfiguration() const { return _activeConfiguration; }
    std::vector<std::string>& availableConfiguration() { return _availableConfiguration; }
    const std::vector<std::string>& availableConfiguration() const { return _availableConfiguration; }
    std::string defaultConfiguration() const;
    bool isLocal() const { return _isLocal; }
    bool isAbstract() const { return _isAbstact; }
    void setAbstract(bool value) { _isAbstact = value; }
    std::string cadObjectName() const;
    // The identity; empty text while none was computed.
    std::string unique_id() const { return _unique_id.value_or(""); }
    const std::string& unique_cad_id() const { return _unique_cad_id; }
    const std::string& cadClassReferenceType() const { return _cadClassReferenceType; }
    const std::string& docName() const { return _cadClassReferenceType; }
    bool hasOdooUniqueKey() const { return _unique_id.has_value(); }
    // "[%s] %s : %s": product id of the active configuration, unique id, file name.
    std::string repr() const;
    std::string _configurationName(const std::string& configuration = "") const;

    // ---- binding and loading
    void setTemplateCadExtention(std::shared_ptr<cad::CadAdapter> adapter, const Value& props = Value());
    // The same with a props tuple given over to the node: its values are moved in, not copied.
    void setTemplateCadExtention(std::shared_ptr<cad::CadAdapter> adapter, Value&& props);
    void _load(const Value& props = Value());
    void reloadCadProps(const Value& props = Value());
    void _computeUniqueId(bool force = false);
    std::string addConfigurationProps(const Value& props, const std::string& configuration = "");
    void addConfiguration(const std::string& configuration, const PropMap& cadProps,
                          const std::vector<std::string>& available = {});
    void merge(FileModelObject& innerFileObject);
    // (document code, document revision, product code, product revision); "-##-" for a field
    // the view lacks.
    std::vector<Value> _getBasicAttrs();

    // ---- CAD properties
    // The live records of the configuration; a new empty map (not kept) for one not held.
    PropMap& getCadProps(const std::string& configuration = "");
    static ValueMap _propValues(PropMap& props);
    // The records of `props` as they hold their values now (each converted first), for
    // comparing and putting back later.
    static PropMap _propsAsTheyAre(PropMap& props);
    // The mapping's read-only flag of the CAD property: the document mapping's, else the
    // product mapping's; none when neither table lists the name.
    std::optional<bool> isCadPropertyReadOnly(const PropName& cadPropertyName) const;
    std::optional<cad::ValueType> cadValueType(const std::string& cadPropertyName) const;

    // ---- ERP view
    std::pair<Value, Value> getOdooProps(const std::string& configuration = "", bool generateMissingItems = false);
    // What getOdooProps answers second, the product's values, without making the document's.
    Value getOdooProductProps(const std::string& configuration = "");
    // The configuration's mapped properties by ERP field, through the document or the product
    // table (the product table's cut-list maps for a cut-list item).
    Value _convertToOdoo(const std::string& configuration, const cad::Document& table);
    Value _convertToOdoo(const std::string& configuration, const cad::Product& table);
    Value _convertToOdoo(const std::string& configuration, const cad::LookupTables& table, bool productTable);
    // The property's value (read for this node's file) through the hook of its name. Spelt
    // right ("evaluteValue" at first): nothing outside C++ calls it (issue 86 asked for it).
    Value evaluateValue(FileModelProp& prop, const cad::HookMap& hooks);
    // The hook of `cadName` called with (this node, value); the value unchanged when the map
    // holds no hook for the name.
    Value call_prop_function(const std::string& cadName, const cad::HookMap& hooks, const Value& value);
    // The CAD property an ERP field comes back into (the cut-list map of the product table
    // for a cut-list item); the field itself when the table does not map it.
    std::string _getCadName(const cad::LookupTables& table, const std::string& field) const;
    std::string _getCadName(const cad::Product& table, const std::string& field) const;
    // The ERP field a CAD property goes to (the cut-list map of the product table for a
    // cut-list item); the CAD name itself when the table does not map it, none when its
    // entry names no field.
    std::optional<std::string> _getOdooName(const cad::LookupTables& table, const std::string& cadName) const;
    std::optional<std::string> _getOdooName(const cad::Product& table, const std::string& cadName) const;
    void addAdditionalDocumentProp(Value& documentValues, bool generateMissingItems = false);
    void addAdditionalProductProp(Value& productValues);
    // The PLM module's product keys (its code field, the file's revision) where the product's
    // mapping gives none.
    void addPlmProductKeys(Value& productValues, const std::string& configuration);
    // The document's code and revision from its product's, where the mapping gives it none.
    void addProductIdentity(Value& documentValues, const Value& productValues);
    void updateCacheOdooProps(const std::string& configuration = "");
    void clearOdooPropsCache();
    Value getDocumentProp(const std::string& field, bool force_get = false);
    Value getComponentProp(const std::string& field, const std::string& configuration = "", bool force_get = false);
    Value getComponentPropsDomain(const std::vector<std::string>& fields, const std::string& configuration = "",
                                  bool force_get = false);
    bool hasComponentCacheProp(const std::string& field, const std::string& configuration = "");
    FileModelProp getComponentCacheProp(const std::string& field, const std::string& configuration = "");
    std::pair<std::string, bool> getDiffProp(const std::string& field, const std::string& configuration = "",
                                             bool force_get = false);
    Value getDocCode();
    Value getDocRev();
    Value getCompCode();
    Value getCompRev();
    Value getCompDes();

    // ---- ERP values into the node
    void setOdooProps(const Value& odooDocProps = Value::object(), const Value& odooCompProps = Value::object(),
                      const std::string& configuration = "");
    // The ERP values, by ERP field, written through `table` into the CAD properties of each of
    // the configurations `targets` (a store made for one not held yet): value type, to-CAD
    // function, value type again; a field the table does not map is skipped with a warning.
    // The ERP view cache, the ERP ids and the identity are left to setOdooProps.
    void assignValue(const Value& values, const cad::LookupTables& table, const std::vector<std::string>& targets);
    std::pair<Value, Value> _identityOf(const std::string& configuration);
    void setOdooTempCacheProps(const Value& odooDocProps = Value::object(),
                               const Value& odooCompProps = Value::object(), const std::string& configuration = "");
    void updatePropFromOdoo(const Value& ir_attachment_id, const Value& product_product_id = false, bool force = false);
    void tempCachePropFromOdoo(const Value& ir_attachment_id = Value(), const Value& product_product_id = Value(),
                               bool force = false);
    // tempCachePropFromOdoo's steps after the read, for values read already (many products'
    // values read together).
    void tempCacheErpValues(const Value& erpDocument, const Value& erpProduct, bool force = false);
    // Drops the product values the ERP cache holds for a configuration (its document values stay):
    // for a configuration bound to a product other than the one they were read from.
    void forgetErpProductValues(const std::string& configuration = "");

    // ---- ERP ids and translations
    Value odooProductId(const std::string& configuration = "") const;
    Value odooTemplateId(const std::string& configuration = "") const;
    void setOdooIds(const Value& product_id = 0, const Value& template_id = 0, const std::string& configuration = "");
    // The state the ERP gave the product of a configuration when it was looked up
    // ("obsoleted", say); none when not looked up since its ids were last set.
    Value odooProductState(const std::string& configuration = "") const;
    void setOdooProductState(const Value& state, const std::string& configuration = "");
    void dropOdooIds(const std::string& configuration = "");
    Value _odooPPID() const { return odooProductId(); }
    void set_odooPPID(const Value& value);
    Value _odooPTID() const { return odooTemplateId(); }
    void set_odooPTID(const Value& value);
    Value getErpTranslations(const std::string& configuration = "");
    void setErpTranslations(const Value& translations, const std::string& configuration = "");

    // ---- write-back
    void setCadProps(const Value& props = Value::object(), const std::string& configuration = "", bool write = true);
    void write(const std::string& configuration = "");
    bool writeCadProps(const std::string& configuration = "");
    void _labelFile(const std::string& configuration);
    std::pair<Value, Value> _splitWritableProps(const std::string& configuration);
    std::set<std::string> _productCadNames() const;
    std::set<std::string> _documentCadNames() const;
    bool isConfigurationChanged(const std::string& configuration = "");
    std::vector<std::string> changedConfigurations();
    void markWritten(const std::string& configuration = "");
    // (changed, value read, value now); none where there is no value.
    std::tuple<bool, Value, Value> cadPropChange(const std::string& part, const std::string& field,
                                                 const std::string& configuration = "");
    bool isCadPropReadOnly(const std::string& part, const std::string& field) const;
    // The document lookup tables for the part "document", the product tables for any other.
    static const cad::LookupTables& _mappingOf(const std::string& part);
    void restoreOriginal(const std::string& configuration = "", const std::string& part = "");
    void restoreFileAsRead(const std::string& part = "");
    void _restoreProps(const std::vector<std::string>& configurations, const std::set<std::string>& names,
                       const cad::OrderedMap<std::string, PropMap>* source = nullptr);

    // ---- file outputs
    std::string generatePdf();
    std::string generateImage();
    Value generateLinkedPdf();
    void generateUploadLinkedPdfFile(bool replace = false);
    std::string generateSaveAs(const std::string& extension);
    void generateUploadSavaAsFile(const std::vector<std::string>& extentions);
    vuvidevur::core::ErpRef _attachToTemplate(const std::string& filePath, bool replace = false);

    // ---- save-form decisions
    bool isLayout() const { return _docType == "2DLAYOUT" || _docType == "2DLY"; }
    bool isInPws() const;
    bool renameToCode();
    void setRenameToCode(bool flag) { _renameToCode = flag; }
    void toggleRenameToCode() { _renameToCode = !renameToCode(); }
    void clearRenameToCode() { _renameToCode.reset(); }
    std::string targetPath();
    bool isReference(const std::string& configuration = "") const;
    void setReference(bool flag, const std::string& configuration = "");
    bool keepsBom(const std::string& configuration = "") const;
    void setKeepBom(bool flag, const std::string& configuration = "");
    ErpRefPair erpRefs(const std::string& configuration = "") const;
    void setErpRefs(std::optional<vuvidevur::core::ErpRef> product_ref = std::nullopt,
                    std::optional<vuvidevur::core::ErpRef> document_ref = std::nullopt,
                    const std::string& configuration = "");
    void relocatedTo(const std::string& newPath);
    void _followMove(const std::string& oldPath);
    cad::OrderedMap<std::string, PropMap> snapshotProduct();
    void restoreProduct(const cad::OrderedMap<std::string, PropMap>& snapshot);
    void checkDocumentProps(const Value& documentValues = Value::object());
    std::pair<Value, Value> writeOdoo();

    // ---- renaming and naming
    void rename(bool fromProduct = true);
    std::string renameFile(const Value& product_eng_code = "", const Value& product_eng_revision = "");
    void assignDocName(FileModelObject* relatedModel);
    Value getRelatedModels();
    std::vector<std::string> Extention2D();
    void open(bool updateProps = false);
    Value importInto();

    // ---- save, revision and clone rules
    bool cadSave(bool generatePdf = false);
    std::string notWrittenReason();
    // Why the last cadSave answered false, in words for the user: the CAD's own refusal when it
    // refused the save, else what notWrittenReason found; empty when it answered true.
    const std::string& cadSaveFailure() const { return _cadSaveFailure; }
    std::pair<bool, std::string> canBeSaved();
    std::string folderNotWritableReason() const;
    bool isReadOnly() const;
    std::pair<bool, bool> isRevisable();
    std::pair<Value, Value> callOdooGetIds();
    void revisionProductProperty();
    void revisionDocumentProperty();
    // The CAD property of the product's revision when it is the document's too (the file keeps one
    // revision for both); none when the product's has a property of its own, or neither has one.
    std::optional<std::string> sharedRevisionProperty() const;
    void cloneProperty();
    bool has_drawing_file();
    // Fills the drawing answer of the nodes not yet known, asking the CAD once per adapter
    // rather than once per node (a failing CAD leaves them to answer one by one).
    static void cacheDrawingFiles(const std::vector<FileModelObject*>& nodes);
    // Whether a drawing of one of those extensions sits beside the file, with its base name.
    bool hasDrawingBeside(const std::vector<std::string>& drawingExtensions) const;

    // ---- previews
    std::string extractImage(const std::string& to_path = "");
    static std::string _previewPlaceholder(const std::string& previewFileName);
    bool _has_drawing_file();
    static std::string toOrdArray(const std::string& from_unicode);

    // ---- code proposals
    std::string _fileBaseName() const;
    std::optional<std::string> proposeDocumentCode(const std::string& mode = "file", const std::string& configuration = "");
    std::optional<std::string> assignProposedDocumentCode(const std::string& mode = "file",
                                                          const std::string& configuration = "");
    std::optional<std::string> proposeProductCode(const std::string& configuration = "", const std::string& mode = "file");
    std::optional<std::string> assignProposedProductCode(const std::string& configuration = "",
                                                         const std::string& mode = "file",
                                                         const std::optional<std::string>& code = std::nullopt);
    void assignProductCodeFromFileIfMissing();
    void assignProductNameFromFile();

    // ---- fields (read and set by name by the rest of the model and the save forms)
    cad::OrderedMap<std::string, PropMap> _cadProps;
    // The records as read from the CAD (or last written to it), per configuration: each holds
    // its value as it was then (storedValue).
    cad::OrderedMap<std::string, PropMap> _cadPropsOriginal;
    cad::OrderedMap<std::string, PropMap> _cadCacheTempProps;
    PropMap _cadPropsNoConf;
    std::string _unique_cad_id;
    std::optional<std::string> _unique_id;
    std::string _activeConfiguration;
    std::vector<std::string> _availableConfiguration;
    std::string _fileName;
    std::string _cadObjectName;
    std::string _cadClassReferenceType;
    std::shared_ptr<ErpConnector> _odooConnector;
    bool _isCutted = false;
    bool _isLocal = false;
    bool _isAbstact = false;
    std::string _imagePath;
    std::string _pdfPath;
    cad::OrderedMap<std::string, Value> _odooProductIds;
    cad::OrderedMap<std::string, Value> _odooTemplateIds;
    cad::OrderedMap<std::string, Value> _odooProductStates;
    std::vector<std::string> _pkgFiles;
    std::optional<bool> _cache_drawing_file;
    std::optional<bool> _renameToCode;
    std::set<std::string> _referenceConfigurations;
    std::set<std::string> _keepBomConfigurations;
    cad::OrderedMap<std::string, ErpRefPair> _erpRefs;
    bool _staysInPlace = false;
    cad::OrderedMap<std::string, Value> _product_cache_props;
    std::optional<Value> _document_cache_props;
    bool _exclude_product_odoo = false;
    bool _keep_bom_odoo = false;
    std::string _docType;
    std::shared_ptr<cad::CadAdapter> _cadExtention;

private:
    std::string _cadSaveFailure;
    cad::CadAdapter& adapter() const;
    ErpConnector& connector() const;
    // `owned`: the same pair, given over to the node (its value is moved into the record). The
    // record's name is its key: no copy of the name is made for the way into the map.
    PropPtr recordFromPair(const Value& pair, Value* owned = nullptr) const;
    // The mapping's value type of a CAD property, shared with the mapping's tables; none when
    // the mapping gives the property none.
    std::shared_ptr<const cad::ValueType> sharedValueType(const PropName& cadPropertyName) const;
    void loadTuple(const Value& props, Value* owned);
    void reloadFrom(const Value& props, Value* owned);
};

// While one lives, what every node's preview needs is looked up once, not once per node (an
// Upload asks for every part's preview): the placeholder a node without a preview of its own
// gets, in the application's images folder, the private temporary folder previews go to, and the
// platform's thumbnailers.
// Scopes may nest; the look-ups are forgotten when the outermost ends. Placeholder copies are
// written meanwhile and are all on disk once the outermost ends, which the nodes they are the
// previews of must outlive.
class OnePreviewBatch {
public:
    OnePreviewBatch();
    ~OnePreviewBatch();
    OnePreviewBatch(const OnePreviewBatch&) = delete;
    OnePreviewBatch& operator=(const OnePreviewBatch&) = delete;

private:
    // The platform's thumbnailers are looked up once for the batch too.
    kestrova::filesystem::OneThumbnailerLookup thumbnailers_;
};

// Whether the preview at `path` is on disk, or on its way there (a placeholder copy a
// OnePreviewBatch is writing).
bool previewOnDisk(const std::string& path);

// Inside a OnePreviewBatch, the placeholder's Base64 (made once) when the preview at `path`
// was written from the placeholder and not extracted again since; none otherwise.
std::optional<std::string> placeholderCopyBase64(const std::string& path);

}  // namespace kestro_plm_core::model_object
