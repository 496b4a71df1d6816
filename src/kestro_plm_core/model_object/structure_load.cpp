// The structure: loading the active document's tree from the CAD.
#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_plm_core/cad/cad_adapter.h"
#include "kestro_plm_core/cad/configuration.h"
#include "kestro_plm_core/cad/core_utils.h"
#include "kestro_plm_core/model_object/node_hooks.h"
#include "kestro_plm_core/model_object/structure.h"
#include "kestro_plm_core/cad/save_worker.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/filesystem/thumbnails.h"
#include "kestrova/progress/progress.h"
#include "vuvidevur/core/types.h"

namespace kestro_plm_core::model_object {

namespace pyc = common::pycompat;
using cad::GLOBAL_CONFIGURATION;

Value SaveMessage::to_value() const {
    Value out = Value::object();
    out["level"] = level;
    out["title"] = title;
    out["message"] = message;
    out["files"] = Value::array();
    for (const auto& file : files) out["files"].push_back(file);
    if (scope) out["scope"] = *scope;
    return out;
}

Structure::Structure(std::shared_ptr<cad::CadAdapter> templateCadExtention, std::shared_ptr<ErpConnector> odooConnector,
                     bool generateImage, bool generatePdf)
    : _templateCadExtention(std::move(templateCadExtention)),
      _generateImage(generateImage),
      _generatePdf(generatePdf),
      _odooConnector(std::move(odooConnector)),
      progress(std::make_shared<kestrova::progress::ProgressReporter>()) {}

Structure::~Structure() = default;

void Structure::_progress(const std::string& message) {
    if (progress) progress->step(message);
}

FileModelObject* Structure::newNode() {
    ownedNodes_.push_back(std::make_unique<FileModelObject>(_odooConnector));
    return ownedNodes_.back().get();
}

FileModelObject* Structure::_getActiveDocument(const Value& props) {
    FileModelObject* node = newNode();
    node->setTemplateCadExtention(_templateCadExtention, props);
    return node;
}

namespace {

Value& pairPart(Value& node, std::size_t index) {
    if (!node.is_array() || node.size() != 2)
        throw std::invalid_argument("A structure node is not a (props, children) pair: " + pyc::repr(node));
    return node[index];
}

std::string stringOrEmpty(const Value& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// The document and configuration a structure node is a use of: its unique CAD id (slot 7) and
// the configuration its props tuple names.
struct Use {
    std::string key;
    std::string configuration;
};

Use useOf(const Value& props) {
    return {stringOrEmpty(props[7]), normalizeConfigurations(props[3], props[4]).first};
}

// A folder of the CAD's tree (a FeatureManager folder in SolidWorks) comes as a node of its own
// that carries the props of the level holding it, the folder's contents as its children. It is
// no use of a document: a bill holding it would hold its own product and lose what the folder
// holds. Such a node repeats its holder's document and configuration.
bool repeatsHolder(const Value& structureNode, const Use& holder) {
    if (holder.key.empty() || !structureNode.is_array() || structureNode.size() != 2) return false;
    const Value& props = structureNode[0];
    if (!props.is_array() || props.size() < 11 || stringOrEmpty(props[7]) != holder.key) return false;
    return normalizeConfigurations(props[3], props[4]).first == holder.configuration;
}

// The nodes of a level with its folders opened: what a folder holds (a folder in a folder
// included) takes the folder's place. `fromFolder` tells which nodes came out of a folder.
void openFolders(Value& nodes, const Use& holder, Value::array_t& out, std::vector<bool>& fromFolder, bool inFolder) {
    if (!nodes.is_array()) throw std::invalid_argument("The children of a structure node are not a list");
    for (Value& node : nodes) {
        if (repeatsHolder(node, holder)) {
            openFolders(pairPart(node, 1), holder, out, fromFolder, true);
            continue;
        }
        out.push_back(std::move(node));
        fromFolder.push_back(inFolder);
    }
}

// The quantity among a node's relation attributes; none when it has no number there.
Value* quantityOf(Value& node) {
    Value& relation = node[0][2];
    if (!relation.is_array()) return nullptr;
    for (Value& pair : relation)
        if (pair.is_array() && pair.size() == 2 && pair[0] == "RELQTY") return pair[1].is_number() ? &pair[1] : nullptr;
    return nullptr;
}

// What tells two uses of one level apart when the CAD sums them: the document, the
// configuration and every relation attribute but the quantity (the exclusion among them).
std::string levelUseKey(const Value& node) {
    const Value& props = node[0];
    const Use use = useOf(props);
    Value attributes = Value::array();
    if (props[2].is_array())
        for (const Value& pair : props[2])
            if (!(pair.is_array() && pair.size() == 2 && pair[0] == "RELQTY")) attributes.push_back(pair);
    return use.key + '\n' + use.configuration + '\n' + attributes.dump();
}

void addQuantity(Value& into, const Value& more) {
    if (into.is_number_integer() && more.is_number_integer())
        into = into.get<long long>() + more.get<long long>();
    else
        into = into.get<double>() + more.get<double>();
}

// A level whose CAD answer holds folders: the folders' contents join the level and, when the
// load sums the uses of a level, a use that came out of a folder is summed into an equal use of
// the level (the same document, configuration and relation attributes), as the CAD sums them,
// the first keeping its place and its children. Uses the CAD itself answered apart stay apart.
void foldFolders(Value& nodes, const Use& holder, bool summarize) {
    if (!nodes.is_array()) return;
    bool any = false;
    for (const Value& node : nodes)
        if (repeatsHolder(node, holder)) any = true;
    if (!any) return;
    Value::array_t opened;
    std::vector<bool> fromFolder;
    openFolders(nodes, holder, opened, fromFolder, false);
    Value::array_t level;
    std::vector<bool> levelFromFolder;
    std::unordered_map<std::string, std::size_t> firstOf;
    for (std::size_t i = 0; i < opened.size(); ++i) {
        Value& node = opened[i];
        Value& props = pairPart(node, 0);
        if (!props.is_array() || props.size() < 11) throw std::invalid_argument("The props tuple of a structure node has too few slots");
        const std::string key = levelUseKey(node);
        const auto first = firstOf.find(key);
        if (summarize && first != firstOf.end() && (fromFolder[i] || levelFromFolder[first->second])) {
            Value* into = quantityOf(level[first->second]);
            Value* more = quantityOf(node);
            if (into && more) {
                addQuantity(*into, *more);
                continue;
            }
        }
        if (first == firstOf.end()) firstOf.emplace(key, level.size());
        level.push_back(std::move(node));
        levelFromFolder.push_back(fromFolder[i]);
    }
    nodes = Value(std::move(level));
}

}  // namespace

void releaseCadAnswer(Value& part) { common::releaseValue(part); }

void Structure::load(const std::string& level) {
    cad::timetize("load", [&] { _loadStructure(level, true); });
}

void Structure::_loadStructure(const std::string& level, bool summarize) {
    const Value phantom = customer::phantom_bom();
    _progress("Reading the structure from the CAD application...");
    Value answer = _templateCadExtention->getCadStructure(level, "", false, summarize, phantom, progress);
    const Value& rootProps = pairPart(answer, 0);
    Value& children = pairPart(answer, 1);
    FileModelObject* root = _getActiveDocument(rootProps);
    if (_generateImage) root->generateImage();
    _root_relation =
        std::make_unique<RelationModelObject>(nullptr, root, Value::array(), this, root->activeConfiguration());
    _innerObjects.set(root->unique_id(), root);
    if (level == "first" || level == "all") {
        // Every part's preview of this load looks the platform's thumbnailers up once.
        const kestrova::filesystem::OneThumbnailerLookup thumbnailers;
        // For this load only: the node made for each unique CAD id, and the uses read.
        std::unordered_map<std::string, FileModelObject*> _unique_nodes;
        int counter = 0;
        summarizing_ = summarize;
        foldFolders(children, useOf(rootProps), summarize);
        fillUpStructureLevel(*_root_relation, children, level == "all", _unique_nodes, counter);
    }
    _loadAllConfigurations();
}

void Structure::fillUpStructureLevel(RelationModelObject& parent, Value& nodes, bool all,
                                     std::unordered_map<std::string, FileModelObject*>& _unique_nodes, int& counter) {
    if (!nodes.is_array()) throw std::invalid_argument("The children of a structure node are not a list");
    for (Value& structureNode : nodes) {
        Value& props = pairPart(structureNode, 0);
        Value& children = pairPart(structureNode, 1);
        if (!props.is_array() || props.size() < 11)
            throw std::invalid_argument("The props tuple of a structure node has too few slots");
        const std::string key = stringOrEmpty(props[7]);
        ++counter;
        _progress("Reading file " + std::to_string(counter) + ": " + kestrova::filesystem::paths::baseName(key));
        auto [configuration, available] = normalizeConfigurations(props[3], props[4]);
        FileModelObject* node = nullptr;
        if (auto held = _unique_nodes.find(key); held != _unique_nodes.end()) {
            node = held->second;
            if (node->_cadProps.contains(configuration)) {
                // A configuration already read stays as it was: only its names join, as they do
                // through addConfigurationProps, whose records would only be dropped.
                const auto [read, names] = normalizeConfigurations(props[3], props[4]);
                node->addConfiguration(read, PropMap(), names);
            } else {
                node->addConfigurationProps(props);
            }
        } else {
            node = newNode();
            // The node takes the values of its props; the rest of the tuple is read below.
            node->setTemplateCadExtention(_templateCadExtention, std::move(props));
            _unique_nodes.emplace(key, node);
            if (_generateImage) _componentImage(*node);
        }
        auto [occurrence, again] = addChildStructure(node, std::move(props[2]), &parent, configuration);
        if (all && !again) {
            foldFolders(children, {key, configuration}, summarizing_);
            fillUpStructureLevel(*occurrence, children, all, _unique_nodes, counter);
        }
        // The node is in the tree now: its part of the CAD's answer goes, so that the answer
        // shrinks as the tree grows.
        releaseCadAnswer(structureNode);
    }
}

std::pair<RelationModelObject*, bool> Structure::addChildStructure(FileModelObject* innerFileObject,
                                                                   Value relationAttrs,
                                                                   RelationModelObject* parentRelation,
                                                                   const std::string& configurationGiven) {
    const std::string configuration =
        configurationGiven.empty() ? innerFileObject->activeConfiguration() : configurationGiven;
    FileModelObject* node = innerFileObject;
    const std::string id = innerFileObject->unique_id();
    if (FileModelObject** held = _innerObjects.find(id)) {
        if (*held != innerFileObject) (*held)->merge(*innerFileObject);
        node = *held;
    } else {
        _innerObjects.set(id, innerFileObject);
    }
    auto occurrence = std::make_unique<RelationModelObject>(parentRelation, node, std::move(relationAttrs), this,
                                                            configuration);
    if (parentRelation) return {&parentRelation->addChild(std::move(occurrence)), false};
    // An occurrence without parent belongs to nobody: the structure keeps it as its root when
    // it has none.
    if (!_root_relation) {
        _root_relation = std::move(occurrence);
        return {_root_relation.get(), false};
    }
    throw std::invalid_argument("An occurrence needs a parent once the structure has its root");
}

void Structure::addChildStructureProps(const Value& fileAttributes, const Value& relationAttrs,
                                       RelationModelObject* parentRelation, bool isAbstract) {
    FileModelObject* node = newNode();
    node->setAbstract(isAbstract);
    node->setTemplateCadExtention(_templateCadExtention, fileAttributes);
    addChildStructure(node, relationAttrs, parentRelation);
}

std::pair<bool, bool> Structure::getUploadData(bool) const { return {false, false}; }

void Structure::_componentImage(FileModelObject& node) {
    if (node.isLocal() || node.isAbstract()) return;
    try {
        node.extractImage();
    } catch (const std::exception& error) {
        LK_WARNING("No preview for " + node.fileName() + ": " + error.what());
    }
}

void Structure::_loadAllConfigurations() {
    if (GLOBAL_CONFIGURATION().readOnlyUsedConfiguration) return;
    std::vector<FileModelObject*> nodes;
    for (const auto& [id, node] : _innerObjects) nodes.push_back(node);
    for (FileModelObject* node : nodes) {
        if (node->isLocal() || node->isAbstract() || node->fileName().empty()) continue;
        std::vector<std::string> missing;
        for (const auto& name : node->availableConfiguration()) {
            if (!node->_cadProps.contains(name)) missing.push_back(name);
        }
        if (missing.empty()) continue;
        if (!_templateCadExtention->offers("readDocumentPropertiesByPath")) {
            Value names = Value::array();
            for (const auto& name : missing) names.push_back(name);
            LK_WARNING(pyc::percentFill("%r cannot read a configuration by name: %s of %s not read",
                                        {_templateCadExtention->repr(), pyc::repr(names), node->fileName()}));
            continue;
        }
        for (const auto& configuration : missing) {
            _progress("Reading configuration " + configuration + " of " +
                      kestrova::filesystem::paths::baseName(node->fileName()));
            try {
                const Value props = _templateCadExtention->readDocumentPropertiesByPath(
                    node->fileName(), cadConfigurationName(configuration));
                node->addConfigurationProps(props, configuration);
            } catch (const std::exception& error) {
                LK_ERROR("Cannot read configuration " + configuration + " of " + node->fileName() + ": " + error.what());
            }
        }
    }
}

}  // namespace kestro_plm_core::model_object
