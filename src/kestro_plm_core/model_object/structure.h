#pragma once
// The assembly structure of the document active in the CAD: one document node per distinct
// file or local component, one occurrence per use of a node inside its parent, the root
// occurrence of the active document; the walks by occurrence, product and file; the save
// structure an ERP backend's save reads; the pre-save checks and their save messages; bringing
// files into the work space; the write-back into the CAD; and the save job.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_plm_core/cad/ordered_map.h"
#include "kestro_plm_core/model_object/file_model_object.h"
#include "kestro_plm_core/model_object/not_writable.h"
#include "kestro_plm_core/model_object/relation_model_object.h"

namespace vuvidevur::core {
class ErpBackend;
struct SavePreview;
}  // namespace vuvidevur::core
namespace kestrova::progress {
class ProgressReporter;
}
namespace kestro_plm_core::cad {
class SaveStructure;
class SaveLog;
}  // namespace kestro_plm_core::cad

namespace kestro_plm_core::model_object {

// One finding of a pre-save check: "error" stops the save, "warning" does not.
struct SaveMessage {
    std::string level;
    std::string title;
    std::string message;
    std::vector<std::string> files;
    std::optional<std::string> scope;  // "upload": the error stops the upload alone

    Value to_value() const;
    friend bool operator==(const SaveMessage&, const SaveMessage&) = default;
};

// The files a save would bring into the work space clash (two onto one name, or one onto a
// file already there): raised before any file moves, with the clash check's messages.
// A clash is a file that cannot be written where it goes (another file holds its name there), and
// it stops the save before anything reaches Odoo: the commands that tell a file not written from
// Odoo's refusal tell this one so too, where they said Odoo had stopped the save.
class RelocationClash : public NotWritable {
public:
    explicit RelocationClash(std::vector<SaveMessage> clashes);
    const std::vector<SaveMessage>& clashes() const { return clashes_; }

private:
    std::vector<SaveMessage> clashes_;
};

// Two files of one save would make or write one document: Odoo finds a document by its code and
// revision, so the second file's save wrote over the first's file. Raised before anything is
// written, with the check's messages (sharedDocumentCodes).
class SharedDocumentCode : public std::runtime_error {
public:
    explicit SharedDocumentCode(std::vector<SaveMessage> shared);
    const std::vector<SaveMessage>& shared() const { return shared_; }

private:
    std::vector<SaveMessage> shared_;
};

// Where the user gives a file its document code: "in the CAD (its property "...")", naming the
// CAD property the mapping links to the document code, or "in the CAD" when it links none.
std::string documentCodeWhere();

// A move into the work space: (node, path now, path to be).
using Move = std::tuple<FileModelObject*, std::string, std::string>;
// The nodes a save leaves out, by identity.
using NodeSet = std::set<const FileModelObject*>;

class Structure {
public:
    Structure(std::shared_ptr<cad::CadAdapter> templateCadExtention, std::shared_ptr<ErpConnector> odooConnector,
              bool generateImage = false, bool generatePdf = true);
    ~Structure();
    Structure(const Structure&) = delete;
    Structure& operator=(const Structure&) = delete;

    // ---- loading
    // Level "root", "first" or "all" (compared exactly).
    void load(const std::string& level = "root");
    // The body of `load`: reads the tree at that level, the uses of one file at one level of
    // the bill of materials summed into one structure node when `summarize`.
    void _loadStructure(const std::string& level, bool summarize);
    void _progress(const std::string& message);
    FileModelObject* _getActiveDocument(const Value& props = Value());
    std::pair<RelationModelObject*, bool> addChildStructure(FileModelObject* innerFileObject,
                                                            Value relationAttrs = Value::array(),
                                                            RelationModelObject* parentRelation = nullptr,
                                                            const std::string& configuration = "");
    void addChildStructureProps(const Value& fileAttributes, const Value& relationAttrs = Value::array(),
                                RelationModelObject* parentRelation = nullptr, bool isAbstract = false);
    std::pair<bool, bool> getUploadData(bool generateAdditionalDocument = false) const;
    static void _componentImage(FileModelObject& node);

    // ---- keys and walks
    static std::string productKey(const RelationModelObject& relation);
    std::vector<RelationModelObject*> allRelations() const;
    std::vector<RelationModelObject*> productRelations() const;
    std::vector<RelationModelObject*> getFlatRelation() const;
    std::unordered_map<const RelationModelObject*, std::string> holderFiles() const;
    static std::string productLabel(const RelationModelObject& relation);
    static bool hasNoDocumentCode(FileModelObject& node);
    NodeSet skippedFiles() const;
    // (links (parent file key, child file key), bills {parent product key: [(child key, values)]}).
    std::pair<Value, Value> getFlatStructure(const NodeSet* skipped = nullptr) const;

    // ---- save structure
    Value getFlatSaveStructure(bool checkChoices = true);
    static Value layoutProductProps(const FileModelObject& node, const Value& productValues);
    static Value sameProducts(const Value& products);
    std::pair<Value, Value> saveChoices(const NodeSet* skipped = nullptr) const;
    void refreshReferences();

    // ---- write-back and previews
    std::vector<std::pair<FileModelObject*, std::string>> writeToCad(
        const std::function<void(int index, int total)>& callableMessage = nullptr);
    void extractImages(bool force = false);

    // ---- work space
    std::vector<Move> relocationMoves();
    // Raises RelocationClash, before anything moves, when the moves clash.
    std::vector<Move> relocateFiles(const std::function<void(int position, int total)>& callableMessage = nullptr);
    std::vector<SaveMessage> relocationProblems();
    static std::vector<SaveMessage> _relocationClashes(const std::vector<Move>& moves);
    static bool _samePath(const std::string& a, const std::string& b);
    std::vector<std::string> _drawingExtensions();
    void _bringDrawings(FileModelObject& node, const std::string& before, const std::string& now);
    void _handleOriginal(const std::string& path);

    // ---- checks
    const vuvidevur::core::SavePreview& checkAgainstErp(vuvidevur::core::ErpBackend& backend);
    void applySavePreview(const vuvidevur::core::SavePreview& preview);
    std::vector<SaveMessage> choiceMessages();
    std::vector<SaveMessage> previewMessages();
    std::vector<SaveMessage> documentCodeMessages();
    // One error per document code and revision that two different files of the save carry.
    std::vector<SaveMessage> sharedDocumentCodes();
    std::vector<SaveMessage> recursionProblems();
    std::vector<SaveMessage> bomProblems();
    std::vector<SaveMessage> saveMessages();
    std::vector<SaveMessage> saveProblems();
    bool saveDialogNeeded(const std::string& mode = "docs");

    // ---- save job
    void saveToOdoo(const std::shared_ptr<vuvidevur::core::ErpBackend>& backend,
                    std::shared_ptr<cad::SaveLog> logging = nullptr, const Value& forceStructure = false);
    void waitForSave();
    void _clearDeadTread();

    // ---- fields
    std::shared_ptr<cad::CadAdapter> _templateCadExtention;
    std::unique_ptr<RelationModelObject> _root_relation;
    // Every distinct node by unique id, the root first (the nodes are owned by the structure).
    cad::OrderedMap<std::string, FileModelObject*> _innerObjects;
    cad::OrderedMap<std::string, std::shared_ptr<cad::SaveStructure>> savingTread;
    bool _generateImage;
    bool _generatePdf;
    std::shared_ptr<ErpConnector> _odooConnector;
    std::unique_ptr<vuvidevur::core::SavePreview> _savePreview;
    // Where the load reports its steps, handed to the CAD's structure read as well: a null
    // reporter at construction; a caller may put its own in place before loading.
    std::shared_ptr<kestrova::progress::ProgressReporter> progress;

private:
    FileModelObject* newNode();
    void fillUpStructureLevel(RelationModelObject& parent, Value& nodes, bool all,
                              std::unordered_map<std::string, FileModelObject*>& _unique_nodes, int& counter);
    void _loadAllConfigurations();

    std::vector<std::unique_ptr<FileModelObject>> ownedNodes_;
    // Whether the load under way asked the CAD for the uses of a level summed.
    bool summarizing_ = true;
};

}  // namespace kestro_plm_core::model_object
