/*
 * Answers the SOLIDWORKS automation calls of a client from documents kept as plain data, so the
 * client meets objects that behave like the program's. The application object made here finds or
 * opens documents, and the object of a document leads on to its configurations, components,
 * features, tree items, selection, views and equations. These objects are kept under text keys
 * built from the document and the place they stand for, and they look the data up again at call
 * time instead of holding pieces of it. State that is not in a document (read-only flags, live
 * selections, resolved assemblies, tree lists, cut-list properties) sits in maps beside it and has
 * to be dropped when the document closes. Cut-list properties must also be written back into the
 * document's data before a save, which the two save helpers do first.
 */
#include "sim/cad/solidworks/solidworks.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "sim/cad/solidworks/geometry.h"
#include "tessarix/com/variant_value.h"

namespace sim::cad::solidworks {

using com::Args;
using com::ComError;
using com::SimObject;
using com::Variant;
namespace fs = std::filesystem;
using namespace values;

namespace swsim_detail {

// Takes the characters as unsigned char because std::tolower is undefined for negative values,
// which bytes above 127 are where char is signed. The result serves as the key form for opened
// paths, add-in ids and component names, so an insert and its lookup must both go through here. It
// works byte by byte; in the C locale just the ASCII letters change.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The kind strings are the ones the constructor pairs with the file extensions. An unknown kind
// falls through to swDocNONE instead of failing, and OpenDoc compares this answer with the type
// its caller asked for.
int documentTypeOf(const Document& doc) {
    if (doc.kind == "part") return swDocPART;
    if (doc.kind == "assembly") return swDocASSEMBLY;
    if (doc.kind == "drawing") return swDocDRAWING;
    return swDocNONE;
}

// The type SolidWorks keeps for a stored value.
int typeOfValue(const Value& v) {
    // No type is recorded beside a property, so it is read off the stored value: 5 is a number,
    // 5.0 a double, true a yes/no, and null or an array ends up as text. Set passes this answer
    // straight to storedAs, so a type added here needs its case there too, or a property of that
    // type could no longer be changed.
    if (v.is_boolean()) return swCustomInfoYesOrNo;
    if (v.is_number_integer()) return swCustomInfoNumber;
    if (v.is_number_float()) return swCustomInfoDouble;
    if (v.is_object() && v.contains("_isoformat")) return swCustomInfoDate;
    return swCustomInfoText;
}

// The text SolidWorks answers for a stored value.
std::string textOfValue(const Value& v) {
    // Strings leave first because dump, the last resort below, would put quotes round them. Null
    // becomes empty text, the same answer the Get methods give for a property that does not exist.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "Yes" : "No";
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_float()) {
        // A stream with default settings writes six significant digits and drops trailing zeros:
        // 0.123456789 comes out as 0.123457 and 2.0 as 2.
        std::ostringstream out;
        out << v.get<double>();
        return out.str();
    }
    // The first ten characters of an ISO text are its date part, so a time after them is left out.
    // A shorter text comes out whole, since substr stops at the end.
    if (v.is_object() && v.contains("_isoformat")) return v["_isoformat"].get<std::string>().substr(0, 10);
    if (v.is_null()) return "";
    return v.dump();
}

// A value given with a type, as SolidWorks stores it; null when it does not match the type.
Value storedAs(int type, const Variant& given) {
    // A missing value counts as empty text, and the cases below treat that differently: yes/no
    // stores false, the two number types refuse it because the parse throws, and text stores an
    // empty string. The null answer for a refusal is what Set, Add2 and Add3 test before they
    // touch the property.
    const std::string text = given.isNone() ? std::string() : given.toString();
    switch (type) {
        case swCustomInfoYesOrNo: {
            if (given.isBool()) return given.toBool();
            const std::string l = lowered(text);
            if (l == "yes" || l == "true" || l == "1") return true;
            if (l == "no" || l == "false" || l == "0" || l.empty()) return false;
            return Value();
        }
        case swCustomInfoNumber:
            if (given.isInteger()) return given.toInt();
            try {
                std::size_t used = 0;
                // The count of characters used must reach the end of the text, else a number with
                // something after it would be cut short: "12" is stored as 12, while "12mm" uses
                // two of four characters and is refused. Text that is no number, or one too large
                // for long long, throws and ends in the same null.
                const long long n = std::stoll(text, &used);
                if (used == text.size()) return n;
            } catch (const std::exception&) {
            }
            return Value();
        case swCustomInfoDouble:
            // An integer given for this type is turned into a double before it is stored. Kept as
            // an integer, it would be reported as swCustomInfoNumber by typeOfValue, and the
            // property would have changed its type.
            if (given.isNumber()) return given.toDouble();
            try {
                std::size_t used = 0;
                const double d = std::stod(text, &used);
                if (used == text.size()) return d;
            } catch (const std::exception&) {
            }
            return Value();
        case swCustomInfoDate:
            return Value{{"_isoformat", text}};
        case swCustomInfoText:
            return text;
        default:
            return Value();
    }
}

// The slash goes in front of a name when something is already in the result, so {"Sub-1", "Pin-2"}
// gives "Sub-1/Pin-2" and an empty chain gives empty text. The text is both the Name2 of a
// component and a part of the keys of features and tree items.
std::string joinChain(const std::vector<std::string>& chain) {
    std::string out;
    for (const auto& c : chain) out += (out.empty() ? "" : "/") + c;
    return out;
}

// Reverses joinChain for the component paths of a document's stored selection: "Sub-1/Pin-2" gives
// two names. Empty text gives an empty chain, and a slash at the very end adds no empty name,
// because getline finds nothing after it.
std::vector<std::string> splitChain(const std::string& text) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, '/')) out.push_back(part);
    return out;
}

// The position in this list is the field number SummaryInfo receives, so the order matters. The
// range test there stops at 4, the last position here, and has to move along with the list.
const char* kSummaryNames[] = {"Title", "Subject", "Author", "Keywords", "Comments"};

// The file a path names as Windows finds it: its name compared without regard to letter case
// in its folder ("About_16.bmp" is the file About_16.BMP); empty when there is none.
std::string fileAsWindowsFindsIt(const std::string& path) {
    // The exact spelling is tried first, so the folder is searched only after a miss. On a file
    // system that tells letter case apart, an exact match therefore wins over a file whose name
    // differs in case.
    if (path.empty()) return {};
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return path;
    const fs::path wanted(path);
    // Opening a folder that cannot be read sets the error code and gives an end iterator, so the
    // loop body does not run and the answer is empty. The same happens for a bare file name, whose
    // parent path is empty.
    for (const auto& entry : fs::directory_iterator(wanted.parent_path(), ec))
        if (samePath(entry.path().filename().string(), wanted.filename().string()) && entry.is_regular_file(ec))
            return entry.path().string();
    return {};
}

}  // namespace swsim_detail

using namespace swsim_detail;

ProgramInfo program() {
    ProgramInfo info;
    info.progId = "SldWorks.Application";
    // The result of parse is dereferenced at once, so this text has to stay a well-formed GUID.
    info.clsid = *com::Guid::parse("{6B0A2C54-1E3F-4D2A-9C71-3A5B7D9E1F20}");
    info.name = "SOLIDWORKS";
    return info;
}

// The base is built before geometry_, which is needed because the geometry object receives
// monitor() and store() from it. The extension table decides which files the model knows and fixes
// the kind strings that the rest of the code compares with.
SolidWorks::SolidWorks(fs::path root)
    : Model(program(), std::move(root), {{".sldprt", "part"}, {".sldasm", "assembly"}, {".slddrw", "drawing"}}),
      geometry_(std::make_unique<Geometry>(monitor(), [this](const std::string& text) { return failure(text); }, store(),
                                           Value::object())) {
    for (int t : {swDocPART, swDocASSEMBLY, swDocDRAWING}) visibleByType_[t] = true;
    // A lightweight component's document is not loaded until the component is resolved.
    store().setUnloaded([](const Occurrence& o) { return o.flag("lightweight"); });
    // The geometry gets a finer test than the store: the store's hook looks at the component's
    // flag alone, while this one also knows the top assembly, and so answers false once that
    // assembly has been resolved.
    geometry_->setUnloaded([this](const Document& top, const Occurrence& o) { return unresolved(top, o); });
}

// Defined here, where geometry.h is included, because destroying a std::unique_ptr<Geometry> needs
// the complete type.
SolidWorks::~SolidWorks() = default;

// Notes the document that is active at this moment as the assembly being edited, and the component
// in it as the target. An empty chain means the assembly itself is edited. GetEditTarget and
// GetEditTargetComponent use the pair only when the document asked is that same assembly, and
// activating a document clears the chain.
void SolidWorks::beginEdit(const Chain& chain) {
    editTop_ = store().active();
    editChain_ = chain;
}

// A selection has two sources, the list in the document's data and the live one in selection_, and
// selected() answers both one after the other. Setting the first therefore drops the second, or
// earlier picks would be counted behind the new ones. A path that is not open is ignored.
void SolidWorks::setSelection(const std::string& path, const Value& selection) {
    if (auto doc = store().find(path)) {
        doc->data["selection"] = selection;
        selection_.erase(doc.get());
    }
}

// A type without an entry counts as visible; just an explicit DocumentVisible call with false
// hides later openings of its type.
bool SolidWorks::documentVisible(int type) const {
    const auto it = visibleByType_.find(type);
    return it == visibleByType_.end() || it->second;
}

// Resolves and lowers the path so that it takes the same form as the entries openFile and started
// put into the set.
bool SolidWorks::openedByUser(const std::string& path) { return userOpened_.count(lowered(store().resolve(path))) > 0; }

// Ids are stored in lower case, and GetAddInObject lowers what it is asked for, so the caller's
// spelling does not matter. Loading a second object under one id replaces the first, and unloading
// an unknown id does nothing.
void SolidWorks::loadAddIn(const std::string& progId, com::DispatchPtr object) { addIns_[lowered(progId)] = std::move(object); }

void SolidWorks::unloadAddIn(const std::string& progId) { addIns_.erase(lowered(progId)); }

void SolidWorks::started(const FixtureStart& start) {
    // The store must hold its starting documents before this runs. Visible ones are marked as the
    // user's own, which exempts them from the sweep in closeAndSweep; hidden ones carry no such
    // mark and are closed once no open document uses them.
    for (const auto& d : store().documents()) {
        if (d->visible) userOpened_.insert(lowered(d->path));
        readOnly_[d.get()] = store().isReadOnly(d->path);
    }
    if (start.application.contains("revision")) revision_ = start.application["revision"].get<std::string>();
    macroError_ = start.application.value("macroError", 0);
    geometry_->setApplication(start.application);
}

// ---- documents in the program ----------------------------------------------------------------

std::shared_ptr<Document> SolidWorks::openFile(const std::string& path, bool visible) {
    // Opening one file can bring others into the store with it, so the count is taken first and
    // the documents from there on get their read-only flag afterwards. With two documents open and
    // a call that adds four, positions 2 to 5 are filled in. This relies on the store appending
    // new documents at the end.
    const std::size_t before = store().documents().size();
    auto doc = guarded([&] { return store().open(path, visible); });
    const auto& docs = store().documents();
    for (std::size_t i = before; i < docs.size(); ++i) readOnly_[docs[i].get()] = store().isReadOnly(docs[i]->path);
    // Only a visible opening counts as the user's. A document loaded silently stays without the
    // mark, and closeAndSweep may close it when its last user goes.
    if (visible) userOpened_.insert(lowered(doc->path));
    return doc;
}

// Closes a document, then every document loaded only because a closed one used it.
void SolidWorks::closeAndSweep(const std::shared_ptr<Document>& doc) {
    // These maps use the document's address as key, so the entries have to go while the document
    // still exists. Left behind, they would be picked up by a later document that happens to get
    // the same address. The path set and the cut lists are cleared here too because their keys
    // come from the document.
    userOpened_.erase(lowered(doc->path));
    readOnly_.erase(doc.get());
    resolved_.erase(doc.get());
    selection_.erase(doc.get());
    if (editTop_.lock() == doc) editChain_.clear();
    dropCutLists(doc);
    trees_.erase(doc.get());
    closeDocument(doc);
    // Closing a document changes the list being walked, so the loops are left after one closing
    // and start afresh. The repeat also follows chains: if A uses B and B uses C, closing A frees
    // B in the first pass and C in the second. A pass that closes nothing ends it.
    bool changed = true;
    while (changed) {
        changed = false;
        for (const auto& d : store().documents()) {
            // Documents the user opened, activated or made visible stay open even when nothing
            // refers to them.
            if (userOpened_.count(lowered(d->path))) continue;
            bool used = false;
            for (const auto& other : store().documents()) {
                if (other == d) continue;
                for (const auto& dep : other->dependencies()) used = used || samePath(dep, d->path);
            }
            if (!used) {
                readOnly_.erase(d.get());
                resolved_.erase(d.get());
                dropCutLists(d);
                trees_.erase(d.get());
                closeDocument(d);
                changed = true;
                break;
            }
        }
    }
}

// SolidWorks finds an open document by its full path or by its title (the file name).
std::shared_ptr<Document> SolidWorks::findOpen(const std::string& nameOrPath) {
    if (nameOrPath.empty()) return nullptr;
    // A slash of either kind marks the text as a path, which is looked up with forward slashes.
    // Without one it is a title and is compared with the file names of the open documents in their
    // order, so the first wins when two folders hold files of the same name.
    const bool hasFolder = nameOrPath.find('/') != std::string::npos || nameOrPath.find('\\') != std::string::npos;
    if (hasFolder) {
        std::string p = nameOrPath;
        std::replace(p.begin(), p.end(), '\\', '/');
        return store().find(p);
    }
    for (const auto& d : store().documents()) {
        if (samePath(d->fileName(), nameOrPath)) return d;
    }
    return nullptr;
}

std::shared_ptr<Document> SolidWorks::activeDocument() { return store().active(); }

// The fallback runs from the stored active name to the first configuration and then to "Default".
// The last step gives a document without configurations one name that GetConfigurationNames,
// GetConfigurationByName and the CustomPropertyManager of the extension agree on. A drawing has
// none and answers empty text.
std::string SolidWorks::activeConfigurationOf(const Document& doc) const {
    if (doc.kind == "drawing") return "";
    if (!doc.activeConfiguration.empty()) return doc.activeConfiguration;
    if (!doc.configurations.empty()) return doc.configurations.front().name;
    return "Default";
}

// Virtual and suppressed components are stopped here, before the base looks for their document.
// Callers have to take null as "no document to look into": such a component shows no model and no
// children in the tree.
std::shared_ptr<Document> SolidWorks::placed(const Occurrence& occurrence) {
    if (occurrence.flag("virtual") || occurrence.flag("suppressed")) return nullptr;
    return Model::placed(occurrence);
}

// The document whose tree the chain reaches: the top for an empty chain.
std::shared_ptr<Document> SolidWorks::ownerOf(const std::shared_ptr<Document>& top, const Chain& chain) {
    // Null means the chain no longer leads anywhere, or that its last component has no document
    // because it is virtual or suppressed. Tree items read that as an empty list, features as a
    // lost connection.
    if (chain.empty()) return top;
    const Occurrence* o = occurrenceOf(top, chain);
    return o ? placed(*o) : nullptr;
}

// The occurrence a chain reaches; null when it is no longer there.
const Occurrence* SolidWorks::occurrenceOf(const std::shared_ptr<Document>& top, const Chain& chain) {
    // Turns the error of a broken chain into null, so that each caller can choose its own answer
    // for a component that was deleted while a client still held its object. The pointer leads to
    // the occurrence itself, and setters write through it, so use it at once and do not hold it
    // across a change of the component list.
    try {
        return &resolveChain(top, chain);
    } catch (const ComError&) {
        return nullptr;
    }
}

// Loads the document of every component below an assembly that names a file there, each
// document's components looked at once: a resolved assembly has all its documents in memory.
void SolidWorks::loadTree(const Document& top) {
    // The set of documents already seen keeps the work to one look per document, however many
    // components place it, and stops the walk if documents refer to each other in a circle. The
    // top goes in first for the same reason. Ten components of one bolt file lead to a single look
    // at that file.
    std::set<const Document*> seen{&top};
    std::vector<const Document*> pending{&top};
    while (!pending.empty()) {
        const Document* doc = pending.back();
        pending.pop_back();
        for (const auto& o : doc->occurrences) {
            // The call does the loading; the returned document is needed just to go on below it.
            // Null, for a virtual or suppressed component, ends that branch.
            const auto used = placed(o);
            if (used && seen.insert(used.get()).second) pending.push_back(used.get());
        }
    }
}

bool SolidWorks::lightweight(const std::shared_ptr<Document>& top, const Chain& chain) {
    // Resolving is noted per top assembly, so the same component can be resolved in one open
    // assembly and lightweight in another. Testing it first also spares the walk along the chain.
    // A chain that no longer exists answers false.
    if (resolved_.count(top.get())) return false;
    const Occurrence* o = occurrenceOf(top, chain);
    return o && unresolved(*top, *o);
}

// Whether an occurrence of a top assembly's tree is a lightweight component still.
bool SolidWorks::unresolved(const Document& top, const Occurrence& o) const {
    return o.flag("lightweight") && !resolved_.count(&top);
}

// The items of a document's tree, kept until its features or components change, so that
// walking a tree of thousands of components stays linear.
const std::vector<SolidWorks::TreeEntry>& SolidWorks::treeOf(const Document& doc) {
    // The signature is the two counts joined: 12 components and 5 features give "12/5". It is
    // never empty, so the blank entry that trees_ creates on a first visit cannot match and the
    // list gets built. The returned reference leads into that cache; it ends with the next rebuild
    // or when the document closes, which is why tree items copy the entry they need.
    const std::string signature = std::to_string(doc.occurrences.size()) + "/" + std::to_string(doc.data.value("features", Value::array()).size());
    auto& cached = trees_[&doc];
    if (cached.first == signature) return cached.second;
    std::vector<TreeEntry> out;
    // Components named by a folder feature are collected while the features are listed, because
    // they appear below the folder and must not appear a second time beside it. With components A,
    // B and C and a folder holding B, the list is the features, then A and C.
    std::set<std::string> inFolders;
    const Value features = doc.data.value("features", Value::array());
    for (std::size_t i = 0; i < features.size(); ++i) {
        TreeEntry e;
        e.feature = static_cast<int>(i);
        out.push_back(e);
        if (features[i].value("type", "") == "FtrFolder") {
            for (const auto& n : features[i].value("components", Value::array())) inFolders.insert(lowered(n.get<std::string>()));
        }
    }
    // Components come after the features, so a feature's position in this list equals its index in
    // the document's features. GetFirstChild of a tree item depends on that when it uses the
    // position to open a folder.
    for (const auto& o : doc.occurrences) {
        if (!inFolders.empty() && inFolders.count(lowered(o.name))) continue;
        TreeEntry e;
        e.component = true;
        e.name = o.name;
        out.push_back(e);
    }
    cached = {signature, std::move(out)};
    return cached.second;
}

// Answers the components a folder names, in the folder's own order. An index out of range and a
// feature without a component list both give an empty result, so callers need not test for a
// folder first.
std::vector<SolidWorks::TreeEntry> SolidWorks::folderOf(const Document& doc, int featureIndex) const {
    std::vector<TreeEntry> out;
    const Value features = doc.data.value("features", Value::array());
    if (featureIndex < 0 || featureIndex >= static_cast<int>(features.size())) return out;
    for (const auto& n : features[featureIndex].value("components", Value::array())) {
        TreeEntry e;
        e.component = true;
        e.name = n.get<std::string>();
        out.push_back(e);
    }
    return out;
}

PropertySet& SolidWorks::cutListSet(const std::shared_ptr<Document>& doc, int index, int sub) {
    // The first request copies the item's properties out of the document's data; from then on the
    // copy in the map is the one read and changed, and the data lags behind until syncCutLists.
    // The key is the document's key, the feature index and the sub-feature index, as in "#3.1" at
    // its end. Both indices must name an existing cut-list item.
    const std::string key = documentKey(doc) + "#" + std::to_string(index) + "." + std::to_string(sub);
    auto it = cutLists_.find(key);
    if (it == cutLists_.end()) {
        PropertySet set{"Custom", {}};
        const Value props = doc->data["features"][static_cast<std::size_t>(index)]["subFeatures"][static_cast<std::size_t>(sub)]
                                .value("properties", Value::object());
        for (auto p = props.begin(); p != props.end(); ++p) set.properties.push_back(Property{p.key(), p.value()});
        it = cutLists_.emplace(key, std::move(set)).first;
    }
    return it->second;
}

void SolidWorks::dropCutLists(const std::shared_ptr<Document>& doc) {
    // The "#" belongs to the prefix so that a document whose key merely begins like this one is
    // not hit. rfind with position 0 tests for "starts with", and erase hands back the next entry,
    // so the loop does not step from a removed one.
    const std::string prefix = documentKey(doc) + "#";
    for (auto it = cutLists_.begin(); it != cutLists_.end();) it = it->first.rfind(prefix, 0) == 0 ? cutLists_.erase(it) : std::next(it);
}

// Puts the cut-list items' properties back into the document's data before it is written.
void SolidWorks::syncCutLists(const std::shared_ptr<Document>& doc) {
    // Reads the keys made by cutListSet back into indices: what follows the prefix, say "3.1",
    // means feature 3 and its sub-feature 1. The two formats have to change together. The entries
    // stay in the map afterwards, so work on the same items can go on after the save.
    const std::string prefix = documentKey(doc) + "#";
    for (const auto& [key, set] : cutLists_) {
        if (key.rfind(prefix, 0) != 0) continue;
        const std::string rest = key.substr(prefix.size());
        const auto dot = rest.find('.');
        const auto index = static_cast<std::size_t>(std::stoi(rest.substr(0, dot)));
        const auto sub = static_cast<std::size_t>(std::stoi(rest.substr(dot + 1)));
        // The properties are rebuilt from nothing instead of merged, since a merge would bring
        // back those deleted through the property manager.
        Value props = Value::object();
        for (const auto& p : set.properties) props[p.name] = p.value;
        doc->data["features"][index]["subFeatures"][sub]["properties"] = props;
    }
}

bool SolidWorks::saveDocument(const std::shared_ptr<Document>& doc) {
    // The sync has to come before the write, or the file would get the cut-list properties as they
    // were when first read. A StoreError becomes false; other exceptions pass through.
    syncCutLists(doc);
    try {
        store().save(*doc);
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

// Writes the document under another path: moved there, or a copy; false when it cannot be written.
bool SolidWorks::saveDocumentAs(const std::shared_ptr<Document>& doc, const std::string& path, bool copy) {
    syncCutLists(doc);
    // The old path is saved first because a move changes the document's path, and the repointing
    // below needs both names. When the write fails, the function returns before flags or
    // references are touched.
    const std::string before = doc->path;
    try {
        store().saveAs(*doc, path, copy);
    } catch (const StoreError&) {
        return false;
    }
    // A copy leaves the open document where it was, so its flag and the documents that use it stay
    // as they are. After a move the document stands for the file just written, and it no longer
    // counts as read-only.
    if (!copy) {
        readOnly_[doc.get()] = false;
        // The open assemblies and drawings that use it follow it to its new name, as SolidWorks'
        // Save As does: a drawing's views as well as its list of references, else a drawing
        // whose model went into the work space still showed the file left behind.
        store().repoint(before, doc->path);
        store().repointViews("views", before, doc->path);
    }
    return true;
}

// The picture is one flat colour whatever the document holds; callers get a real image file of a
// small fixed size to work with, not a view of the model.
void SolidWorks::writeImage(const std::string& path) const {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(0xFF3A6EA5);
    image.save(QString::fromStdString(path), fs::path(path).extension() == ".bmp" ? "BMP" : "PNG");
}

// Writes the frame of a PDF with a catalog and an empty page list, and the document's file name in
// a comment line, from which a reader of the file can tell its source. An existing file is
// replaced.
void SolidWorks::writePdf(const std::string& path, const Document& doc) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "%PDF-1.4\n% " << doc.fileName() << "\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        << "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

// ---- application ----------------------------------------------------------------------------

std::shared_ptr<SimObject> SolidWorks::makeApplication() {
    auto app = newObject("SldWorks");
    app->property("RevisionNumber", [this](const Args&) { return Variant(revision_); });
    // Two different empty answers are in use, and clients can tell them apart: calls that answer
    // an object give Variant::nothing(), a null object, when there is none, while calls that
    // answer a list give an empty Variant instead of an array of length zero.
    app->property("ActiveDoc", [this](const Args&) {
        const auto doc = activeDocument();
        return doc ? Variant(document(doc)) : Variant::nothing();
    });
    app->value("CommandInProgress", false);
    app->value("Visible", true);
    app->method("GetProcessID", [](const Args&) { return Variant(4242); }, 0, 0);
    app->method("GetOpenDocumentByName", [this](const Args& a) {
        const auto doc = findOpen(a[0].toString());
        return doc ? Variant(document(doc)) : Variant::nothing();
    }, 1, 1);
    // The first argument is the visibility and the second the document type. It takes effect on
    // later openings of that type; documents already open keep their state.
    app->method("DocumentVisible", [this](const Args& a) {
        visibleByType_[static_cast<int>(a[1].toInt())] = a[0].toBool();
        return Variant();
    }, 2, 2);
    // A document that is already open is handed back as it stands. Otherwise the type argument
    // serves to look up the visibility and is not compared with the file, unlike in OpenDoc. The
    // read-only flag behind the warning value exists only after openFile has run, so the order of
    // these steps matters.
    app->method("OpenDoc6", [this](const Args& a) {
        const std::string path = a[0].toString();
        if (auto open = findOpen(path)) return Variant(document(open));
        if (!store().exists(path)) {
            a.setOut(4, swFileNotFoundError);
            return Variant::nothing();
        }
        const int type = static_cast<int>(a[1].toInt());
        const bool visible = documentVisible(type);
        auto doc = openFile(path, visible);
        a.setOut(4, 0);
        a.setOut(5, readOnly_[doc.get()] ? 2 : 0);
        return Variant(document(doc));
    }, 6, 6);
    // The older open, with no status: nothing when the file cannot be opened as that type.
    app->method("OpenDoc", [this](const Args& a) {
        const std::string path = a[0].toString();
        if (auto open = findOpen(path)) return Variant(document(open));
        // The file is read for its kind before it is opened, so a file of another type is refused
        // without entering the list of open documents.
        if (!store().exists(path) || documentTypeOf(store().read(path)) != a[1].toInt()) return Variant::nothing();
        return Variant(document(openFile(path, documentVisible(static_cast<int>(a[1].toInt())))));
    }, 2, 2);
    app->method("CloseDoc", [this](const Args& a) {
        if (auto doc = findOpen(a[0].toString())) closeAndSweep(doc);
        return Variant();
    }, 1, 1);
    app->method("CloseAllDocuments", [this](const Args& a) {
        const bool includeUnsaved = a[0].toBool();
        // This is a copy of the list, because closing changes the store's own. Each document is
        // looked up again before it is closed, since the sweep after an earlier closing may
        // already have taken it. Without includeUnsaved, documents with changes are passed over.
        const auto docs = store().documents();
        for (const auto& d : docs) {
            if (!includeUnsaved && d->dirty) continue;
            if (store().find(d->path)) closeAndSweep(d);
        }
        return Variant(true);
    }, 1, 1);
    // The three ActivateDoc variants share this step. Activating marks the document as the user's,
    // so a part that was loaded just for an assembly stays open after the assembly closes. It also
    // ends editing in context, because the noted chain belongs to the earlier situation.
    const auto activate = [this](const std::string& name) -> Variant {
        auto doc = findOpen(name);
        if (!doc) return Variant::nothing();
        store().activate(doc);
        userOpened_.insert(lowered(doc->path));
        editChain_.clear();
        return Variant(document(doc));
    };
    app->method("ActivateDoc3", [activate](const Args& a) {
        const Variant answer = activate(a[0].toString());
        // The status is written only when the caller passed a variable for it; a plain value has
        // nowhere to take the answer.
        if (a.size() > 3 && a.raw(3).isByRef()) a.setOut(3, answer.isNothing() ? 1 : 0);
        return answer;
    }, 4, 4);
    app->method("ActivateDoc", [activate](const Args& a) { return activate(a[0].toString()); }, 1, 1);
    app->method("ActivateDoc2", [activate](const Args& a) { return activate(a[0].toString()); }, 3, 3);
    app->method("GetDocuments", [this](const Args&) {
        std::vector<Variant> out;
        for (const auto& d : store().documents()) out.emplace_back(document(d));
        if (out.empty()) return Variant();
        return Variant::array(std::move(out));
    }, 0, 0);
    app->value("CurrentWorkingDirectory", "");
    app->method("SetCurrentWorkingDirectory", [app](const Args& a) {
        app->setStored("CurrentWorkingDirectory", a[0]);
        return Variant(true);
    }, 1, 1);
    // An open document is asked in memory. A closed one is read into a local copy, so asking for a
    // preview does not open it. The copy is declared outside the branch because the reference
    // below may point to it until the method ends.
    app->method("GetPreviewBitmapFile", [this](const Args& a) {
        const auto doc = findOpen(a[0].toString());
        Document onDisk;
        if (!doc) {
            if (!store().exists(a[0].toString())) return Variant(false);
            onDisk = store().read(a[0].toString());
        }
        const Document& source = doc ? *doc : onDisk;
        if (!source.data.value("previewBitmap", false)) return Variant(false);
        writeImage(a[2].toString());
        return Variant(true);
    }, 3, 3);
    app->method("RunMacro2", [this](const Args& a) {
        // No macro is run. The call is recorded with its arguments and the outcome: the open error
        // when the file is missing, else the error the fixture asked for, which is 0 by default
        // and then makes the call answer true.
        MacroRun run{a[0].toString(), a[1].toString(), a[2].toString(), a[3].toInt(), 0};
        if (!fs::is_regular_file(run.path)) {
            run.error = 28;  // swRunMacroError_OpenFileFailed
        } else {
            run.error = macroError_;
        }
        macroRuns_.push_back(run);
        a.setOut(4, run.error);
        return Variant(run.error == 0);
    }, 5, 5);
    // Repoints a file that is not open from one model to another, in its components, its
    // references, its drawing views and its derived parts' features.
    app->method("ReplaceReferencedDocument", [this](const Args& a) {
        const std::string referencing = a[0].toString();
        const std::string from = store().resolve(a[1].toString());
        const std::string to = store().resolve(a[2].toString());
        // An open file is refused, since the change is made on disk and the copy in memory would
        // know nothing of it. The new model must exist; the old one need not, so references to a
        // model that has been moved away can be repaired.
        if (findOpen(referencing) || !store().exists(referencing) || !store().exists(to)) return Variant(false);
        Document doc = store().read(referencing);
        // Stays false when nothing pointed to the old model, and the file is then left unwritten.
        // In the loops below the comma keeps both assignments under the one if, so the flag is set
        // exactly where a reference was replaced.
        bool touched = false;
        for (auto& o : doc.occurrences)
            if (samePath(o.document, from)) o.document = to, touched = true;
        for (auto& r : doc.references)
            if (samePath(r, from)) r = to, touched = true;
        // Models named in views and features are resolved before the comparison, because the data
        // may hold them in another form than the resolved path they are compared with.
        if (doc.data.contains("views"))
            for (auto& sheet : doc.data["views"])
                for (auto& v : sheet["views"])
                    if (v.contains("model") && samePath(store().resolve(v["model"].get<std::string>()), from)) v["model"] = to, touched = true;
        if (doc.data.contains("features"))
            for (auto& f : doc.data["features"])
                if (f.contains("references"))
                    for (auto& r : f["references"])
                        if (samePath(store().resolve(r.get<std::string>()), from)) r = to, touched = true;
        if (!touched) return Variant(false);
        try {
            store().write(doc, doc.path);
        } catch (const StoreError&) {
            return Variant(false);
        }
        return Variant(true);
    }, 3, 3);
    app->method("RunCommand", [this](const Args& a) {
        // The command is recorded for later inspection and not carried out. Arguments may arrive
        // by reference, so deref comes before they are read.
        commands_.push_back(Value::array({a[0].deref().toInt(), a[1].deref().toString()}));
        return Variant(true);
    }, 2, 2);
    // The dialog answers the current file as if the user chose it; the call is recorded.
    app->method("GetOpenFileName", [this](const Args& a) {
        Value call = Value::array();
        for (int i = 0; i < 6; ++i) {
            const Variant v = a[i].deref();
            // The argument at position 3 is recorded as a number and the other five as text, so
            // the recorded call keeps the kinds of its arguments.
            call.push_back(i == 3 ? Value(v.toInt()) : Value(v.toString()));
        }
        commands_.push_back(call);
        return Variant(a[1].toString());
    }, 6, 6);
    app->property("Frame", [this](const Args&) {
        return Variant(kept("frame", [this] {
            auto f = newObject("Frame");
            f->method("GetHWnd", [](const Args&) { return Variant(0x30A42); }, 0, 0);
            return f;
        }));
    });
    app->method("ExitApp", [this](const Args&) {
        quit();
        return Variant();
    }, 0, 0);
    app->method("GetAddInObject", [this](const Args& a) {
        const auto it = addIns_.find(lowered(a[0].toString()));
        return it == addIns_.end() ? Variant::nothing() : Variant(it->second);
    }, 1, 1);
    // AddMenu(document type, menu name, position); AddMenuItem4(document type, cookie,
    // "text@menu", position, callback, enable method, hint, picture file).
    app->method("AddMenu", [this](const Args& a) {
        menus_[static_cast<int>(a[0].toInt())] = a[1].toString();
        return Variant(1);
    }, 3, 3);
    app->method("AddMenuItem4", [this](const Args& a) {
        const std::string item = a[2].toString();
        // The text splits at the first "@": "Export@Tools" is the item "Export" in the menu
        // "Tools". Without an "@" the menu name is empty and substr takes the whole text as the
        // item, because npos as a length means up to the end. The picture is looked for now, when
        // the item is added, and its path is empty if there is none.
        const auto at = item.find('@');
        menuItems_.push_back({static_cast<int>(a[0].toInt()), at == std::string::npos ? std::string() : item.substr(at + 1),
                              item.substr(0, at), a[6].toString(), fileAsWindowsFindsIt(a[7].toString()),
                              a[4].toString()});
        return Variant(1);
    }, 8, 8);
    // AddToolbar4(cookie, title, small strip, large strip, docking, template type): the toolbar's
    // id. AddToolbarCommand2(cookie, toolbar id, index, callback, enable method, tooltip, hint).
    app->method("AddToolbar4", [this](const Args& a) {
        // The template type doubles as the toolbar's id, so there is one toolbar per type. Adding
        // another for the same type takes over the entry and clears its buttons, which is why a
        // toolbar has to be added before its commands. AddToolbarCommand2 answers false for an id
        // not seen here.
        const int type = static_cast<int>(a[5].toInt());
        Toolbar& bar = toolbars_[type];
        bar.title = a[1].toString();
        bar.templateType = type;
        bar.strip24 = a[3].toString();
        bar.buttons.clear();
        return Variant(type);
    }, 6, 6);
    app->method("AddToolbarCommand2", [this](const Args& a) {
        const auto bar = toolbars_.find(a[1].toInt());
        if (bar == toolbars_.end()) return Variant(false);
        bar->second.buttons.push_back({static_cast<int>(a[2].toInt()), a[3].toString(), a[5].toString(), a[6].toString()});
        return Variant(true);
    }, 7, 7);
    return app;
}

// ---- a document ------------------------------------------------------------------------------

std::shared_ptr<SimObject> SolidWorks::document(const std::shared_ptr<Document>& docPtr) {
    // The object is kept per document and holds it weakly, so a client that still has the object
    // does not keep a closed document in memory. Its members fetch the document through
    // liveDocument at call time and raise a disconnected error once it is gone.
    return kept(documentKey(docPtr), [this, weak = std::weak_ptr<Document>(docPtr)] {
        auto o = newObject("ModelDoc2");
        const auto doc = liveDocument(weak);
        o->property("GetType", [doc](const Args&) { return Variant(documentTypeOf(*doc())); });
        // A document that was never saved has a path inside the store all the same; clients see
        // empty text, which tells them there is no file yet.
        o->property("GetPathName", [doc](const Args&) {
            const auto d = doc();
            return Variant(d->data.value("unsaved", false) ? std::string() : d->path);
        });
        o->property("GetTitle", [doc](const Args&) { return Variant(doc()->data.value("title", doc()->fileName())); });
        o->method("SetTitle2", [doc](const Args& a) {
            const auto d = doc();
            // Only an unsaved document takes a new title. The title of a saved one is its file
            // name unless the data sets another.
            if (!d->data.value("unsaved", false)) return Variant(false);
            d->data["title"] = a[0].toString();
            return Variant(true);
        }, 1, 1);
        // Points every view of a drawing at another model; false when the model is missing or
        // the document is no drawing.
        o->method("ReplaceViewModel", [this, doc](const Args& a) {
            const auto d = doc();
            const std::string model = store().resolve(a[0].toString());
            if (d->kind != "drawing" || !store().exists(model)) return Variant(false);
            for (auto& sheet : d->data["views"])
                for (auto& v : sheet["views"]) v["model"] = model;
            d->dirty = true;
            return Variant(true);
        }, 3, 3);
        o->property("GetSaveFlag", [doc](const Args&) { return Variant(doc()->dirty); });
        o->method("SetSaveFlag", [doc](const Args&) {
            doc()->dirty = true;
            return Variant();
        }, 0, 0);
        // The flag is the program's own and separate from the file's state. SetReadOnlyState can
        // switch it on at will, but switches it off only when the file itself may be written.
        o->property("IsOpenedReadOnly", [this, doc](const Args&) { return Variant(readOnly_[doc().get()]); });
        o->method("SetReadOnlyState", [this, doc](const Args& a) {
            const auto d = doc();
            const bool want = a[0].toBool();
            if (!want && store().isReadOnly(d->path)) return Variant(false);
            readOnly_[d.get()] = want;
            return Variant(true);
        }, 1, 1);
        o->property("Visible", [doc](const Args&) { return Variant(doc()->visible); },
                    [this, doc](const Args&, const Variant& v) {
                        // Showing a document counts as opening it, so the sweep leaves it alone
                        // from then on. Hiding it does not take that mark away.
                        const auto d = doc();
                        d->visible = v.toBool();
                        if (d->visible) userOpened_.insert(lowered(d->path));
                    });
        o->method("Save", [this, doc](const Args&) { return Variant(saveDocument(doc())); }, 0, 0);
        o->method("Save3", [this, doc](const Args& a) {
            const auto d = doc();
            // The flag is tested first, so a document opened read-only is refused without an
            // attempt to write. The first output repeats the result as an error number, 0 for
            // success, and the second stays 0.
            const bool ok = !readOnly_[d.get()] && saveDocument(d);
            a.setOut(1, ok ? 0 : 1);
            a.setOut(2, 0);
            return Variant(ok);
        }, 3, 3);
        o->method("SaveAs", [this, doc](const Args& a) { return Variant(saveDocumentAs(doc(), a[0].toString(), false)); }, 1, 1);
        // The answer is a status and not a truth value: 0 is success. A PDF is an export, and
        // other files are written as copies, so the open document keeps its own path in both
        // cases.
        o->method("SaveAsSilent", [this, doc](const Args& a) {
            const std::string path = a[0].toString();
            if (lowered(fs::path(path).extension().string()) == ".pdf") {
                writePdf(path, *doc());
                return Variant(0);
            }
            try {
                store().saveAs(*doc(), path, true);
                return Variant(0);
            } catch (const StoreError&) {
                return Variant(1);
            }
        }, 2, 2);
        o->property("Extension", [this, doc](const Args&) { return Variant(extension(doc())); });
        o->method("GetCustomInfoNames2", [this, doc](const Args& a) {
            const auto d = doc();
            const std::string tab = a[0].toString();
            const PropertySet* set = nullptr;
            // An empty name means the properties of the document itself, another name those of
            // that configuration. An unknown configuration, or one without a "Custom" set, leaves
            // the pointer null; nothing is created by asking. GetCustomInfoValue and
            // DeleteCustomInfo2 search in the same way.
            if (tab.empty()) {
                set = d->propertySet("Custom");
            } else if (auto* c = d->configuration(tab)) {
                for (auto& s : c->propertySets)
                    if (samePath(s.name, "Custom")) set = &s;
            }
            if (!set || set->properties.empty()) return Variant();
            std::vector<Variant> names;
            for (const auto& p : set->properties) names.emplace_back(p.name);
            return Variant::array(std::move(names), com::VT_BSTR);
        }, 1, 1);
        o->method("GetCustomInfoValue", [doc](const Args& a) {
            const auto d = doc();
            const std::string tab = a[0].toString();
            const PropertySet* set = nullptr;
            if (tab.empty()) {
                set = d->propertySet("Custom");
            } else if (auto* c = d->configuration(tab)) {
                for (auto& s : c->propertySets)
                    if (samePath(s.name, "Custom")) set = &s;
            }
            const Property* p = set ? set->find(a[1].toString()) : nullptr;
            return Variant(p ? textOfValue(p->value) : std::string());
        }, 2, 2);
        o->method("DeleteCustomInfo2", [doc](const Args& a) {
            const auto d = doc();
            const std::string tab = a[0].toString();
            PropertySet* set = nullptr;
            if (tab.empty()) {
                set = d->propertySet("Custom");
            } else if (auto* c = d->configuration(tab)) {
                for (auto& s : c->propertySets)
                    if (samePath(s.name, "Custom")) set = &s;
            }
            const bool removed = set && set->remove(a[1].toString());
            // The document counts as changed only when a property was really removed, so deleting
            // an unknown name does not cause a needless save.
            if (removed) d->dirty = true;
            return Variant(removed);
        }, 2, 2);
        o->method("SummaryInfo", [doc](const Args& a) {
            const auto d = doc();
            const long long field = a[0].toInt();
            if (field < 0 || field > 4) return Variant("");
            return Variant(d->data.value("summary", Value::object()).value(kSummaryNames[field], std::string()));
        }, 1, 1);
        o->method("GetConfigurationNames", [this, doc](const Args&) {
            const auto d = doc();
            if (d->kind == "drawing") return Variant();
            std::vector<Variant> names;
            // A document without stored configurations still shows one, under the fallback name,
            // so a client that loops over the names has one to work with.
            if (d->configurations.empty()) names.emplace_back(activeConfigurationOf(*d));
            for (const auto& c : d->configurations) names.emplace_back(c.name);
            return Variant::array(std::move(names), com::VT_BSTR);
        }, 0, 0);
        o->property("GetActiveConfiguration", [this, doc](const Args&) {
            const auto d = doc();
            if (d->kind == "drawing") return Variant::nothing();
            return Variant(configuration(d, activeConfigurationOf(*d)));
        });
        o->method("GetConfigurationByName", [this, doc](const Args& a) {
            const auto d = doc();
            const std::string name = a[0].toString();
            if (d->kind == "drawing") return Variant::nothing();
            // With no configurations stored, the fallback name is the one accepted, letter for
            // letter; otherwise the name has to be found in the document.
            if (d->configurations.empty() ? name != activeConfigurationOf(*d) : !d->configuration(name)) return Variant::nothing();
            return Variant(configuration(d, name));
        }, 1, 1);
        o->property("ConfigurationManager", [this, doc](const Args&) { return Variant(configurationManager(doc())); });
        o->method("ShowConfiguration2", [doc](const Args& a) {
            const auto d = doc();
            const std::string name = a[0].toString();
            if (d->kind == "drawing" || !d->configuration(name)) return Variant(false);
            // Takes the name as the document stores it and not as the caller spelled it, so the
            // active name matches an entry of the list.
            d->activeConfiguration = d->configuration(name)->name;
            return Variant(true);
        }, 1, 1);
        o->property("GetEditTarget", [this, doc](const Args&) {
            const auto d = doc();
            // The edit target differs from the document only when this very assembly was the
            // active one in beginEdit and a chain was set. If the component has since gone, or has
            // no document of its own, the assembly answers itself.
            if (d->kind == "assembly" && editTop_.lock() == d && !editChain_.empty()) {
                const Occurrence* occ = occurrenceOf(d, editChain_);
                if (occ) {
                    if (auto target = placed(*occ)) return Variant(document(target));
                }
            }
            return Variant(document(d));
        });
        o->property("GetEditTargetComponent", [this, doc](const Args&) {
            const auto d = doc();
            if (d->kind == "assembly" && editTop_.lock() == d && !editChain_.empty()) return Variant(component(d, editChain_));
            return Variant::nothing();
        });
        o->method("ResolveAllLightWeightComponents", [this, doc](const Args&) {
            const auto d = doc();
            if (d->kind != "assembly") return Variant(0);
            // Marking the assembly makes the lightweight tests answer false for its whole tree,
            // and loadTree then loads the documents that had been held back. The mark lasts until
            // the assembly closes. Other kinds of document answer 0 as well, with nothing done.
            resolved_.insert(d.get());
            loadTree(*d);
            return Variant(0);
        }, 1, 1);
        o->property("FeatureManager", [this, doc](const Args&) {
            const auto d = doc();
            // The manager keeps the document weakly and locks it when the root item is asked for.
            // The root item is a reference marked as root, with an empty chain, so its children
            // are the document's own tree.
            return Variant(kept(documentKey(d) + "/featureManager", [this, d] {
                auto fm = newObject("FeatureManager");
                std::weak_ptr<Document> w = d;
                fm->property("GetFeatureTreeRootItem", [this, w](const Args&) {
                    auto dd = w.lock();
                    if (!dd) throw ComError(com::RPC_E_DISCONNECTED);
                    ItemRef ref;
                    ref.top = dd;
                    ref.root = true;
                    return Variant(treeItem(ref));
                });
                fm->method("GetFeatureTreeRootItem2", [this, w](const Args&) {
                    auto dd = w.lock();
                    if (!dd) throw ComError(com::RPC_E_DISCONNECTED);
                    ItemRef ref;
                    ref.top = dd;
                    ref.root = true;
                    return Variant(treeItem(ref));
                }, 1, 1);
                return fm;
            }));
        });
        o->property("SelectionManager", [this, doc](const Args&) { return Variant(selectionManager(doc())); });
        // Replaces the selected top-level components by another file; false when nothing is
        // selected, the file is missing, or a selected component is not at the top.
        o->method("ReplaceComponents2", [this, doc](const Args& a) {
            const auto d = doc();
            const auto& list = selection_[d.get()];
            const std::string file = store().resolve(a[0].toString());
            // The conditions are checked for the entire selection before the first change, so a
            // refusal leaves the assembly as it was. A chain of length one is required because
            // components further down belong to the file of a subassembly.
            if (list.empty() || !store().exists(file)) return Variant(false);
            for (const auto& item : list)
                if (item.feature >= 0 || item.chain.size() != 1 || !occurrenceOf(d, item.chain)) return Variant(false);
            const std::string wanted = a[1].toString();
            // The new file's configurations are needed for the match below. An open document is
            // asked in memory, where unsaved configurations are known; otherwise the file is read
            // without opening it.
            Document target = store().find(file) ? *store().find(file) : store().read(file);
            const bool match = a[3].toInt() == 0 && (target.configuration(wanted) || activeConfigurationOf(target) == wanted);
            for (const auto& item : list) {
                auto* o = const_cast<Occurrence*>(occurrenceOf(d, item.chain));
                o->document = file;
                // An empty name makes ReferencedConfiguration fall back to the active
                // configuration of the new file. Keeping the old name would leave the component
                // asking for a configuration the file does not have.
                o->configuration = match ? wanted : std::string();
            }
            d->dirty = true;
            return Variant(true);
        }, 5, 5);
        o->method("FirstFeature", [this, doc](const Args&) {
            const auto d = doc();
            if (d->data.value("features", Value::array()).empty()) return Variant::nothing();
            // Features are addressed by the chain to their document, their index, and a sub-index
            // where -1 means the feature itself. The empty chain is this document's own tree.
            return Variant(feature(d, {}, 0, -1));
        }, 0, 0);
        o->method("ClearSelection2", [this, doc](const Args&) {
            clearSelection(*doc());
            return Variant();
        }, 1, 1);
        o->method("GetViews", [this, doc](const Args&) {
            const auto d = doc();
            if (d->kind != "drawing") return Variant();
            const Value sheets = d->data.value("views", Value::array());
            std::vector<Variant> out;
            for (std::size_t s = 0; s < sheets.size(); ++s) {
                // Each sheet becomes an array that starts with the sheet itself, asked for with
                // view index -1, followed by its views. A sheet with two views gives three
                // entries, so a client that wants just the views starts at the second.
                std::vector<Variant> sheet{Variant(view(d, static_cast<int>(s), -1))};
                const Value views = sheets[s].value("views", Value::array());
                for (std::size_t v = 0; v < views.size(); ++v) sheet.emplace_back(view(d, static_cast<int>(s), static_cast<int>(v)));
                out.emplace_back(Variant::array(std::move(sheet)));
            }
            if (out.empty()) return Variant();
            return Variant::array(std::move(out));
        }, 0, 0);
        o->method("GetDependencies2", [this, doc](const Args&) {
            const auto d = doc();
            std::vector<Variant> out;
            for (const auto& dep : d->dependencies()) {
                const std::string full = store().resolve(dep);
                if (!store().exists(full)) continue;
                // The answer is one flat list of pairs, file name and then full path: two
                // references give four strings. References whose file is missing are left out,
                // both halves together, so the pairs stay aligned.
                out.emplace_back(fs::path(full).filename().string());
                out.emplace_back(full);
            }
            if (out.empty()) return Variant();
            return Variant::array(std::move(out), com::VT_BSTR);
        }, 3, 3);
        // Rebuilding and zooming change nothing in the document and do not mark it as changed; the
        // calls are there so that a client's usual sequence goes through.
        o->method("ViewZoomToFit2", [](const Args&) { return Variant(); }, 0, 0);
        o->method("EditRebuild3", [](const Args&) { return Variant(true); }, 0, 0);
        o->method("ForceRebuild3", [](const Args&) { return Variant(true); }, 1, 1);
        o->method("Rebuild", [](const Args&) { return Variant(); }, 1, 1);
        o->method("ExportToDWG2", [this, doc](const Args& a) {
            const auto d = doc();
            // Only a part whose data marks it as sheet metal can be exported. The file holds a
            // single polyline entity in DXF form and no real outline. The stream's state is the
            // answer, so a path that cannot be written gives false.
            if (d->kind != "part" || !d->data.value("sheetMetal", false)) return Variant(false);
            const std::string out = a[0].toString();
            std::ofstream file(out, std::ios::binary | std::ios::trunc);
            file << "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  8\n0\n  0\nENDSEC\n  0\nEOF\n";
            return Variant(static_cast<bool>(file));
        }, 9, 9);
        o->method("Parameter", [](const Args&) { return Variant::nothing(); }, 1, 1);
        o->method("GetEquationMgr", [this, doc](const Args&) { return Variant(equationManager(doc())); }, 0, 0);
        o->method("AddComponent5", [this, doc](const Args& a) {
            const auto d = doc();
            const std::string path = store().resolve(a[0].toString());
            if (d->kind != "assembly" || !store().exists(path)) return Variant::nothing();
            Occurrence occ;
            std::string base = fs::path(path).stem().string();
            // Takes the lowest free number for the file: with "Bolt-1" and "Bolt-3" in place, the
            // next one is "Bolt-2". The name is what chains use to find the component, so it has
            // to be unique within the assembly.
            int n = 1;
            while (d->occurrence(base + "-" + std::to_string(n))) ++n;
            occ.name = base + "-" + std::to_string(n);
            occ.document = path;
            d->occurrences.push_back(occ);
            d->dirty = true;
            // Opened hidden, the component's document is not counted as the user's and closes with
            // the last document that uses it.
            openFile(path, false);
            return Variant(component(d, {occ.name}));
        }, 8, 8);
        // The geometry object adds its own members and gets two callbacks to reach features and
        // components of this document. They answer null when the document is gone or the index is
        // past the end, instead of raising an error.
        geometry_->addDocumentMembers(
            *o, doc,
            [this, weak](std::size_t i) -> com::DispatchPtr {
                auto d = weak.lock();
                if (!d || i >= d->data.value("features", Value::array()).size()) return nullptr;
                return feature(d, {}, static_cast<int>(i), -1);
            },
            [this, weak](const Chain& chain) -> com::DispatchPtr {
                auto d = weak.lock();
                return d ? component(d, chain) : nullptr;
            });
        return o;
    });
}

std::function<std::shared_ptr<Document>()> SolidWorks::liveDocument(std::weak_ptr<Document> weak) {
    // Two checks are needed: the lock fails when the document has been freed, and requireOpen
    // deals with one that is closed while another pointer, such as a tree item's, still holds it.
    return [this, weak] {
        auto d = weak.lock();
        if (!d) throw ComError(com::RPC_E_DISCONNECTED);
        requireOpen(d);
        return d;
    };
}

std::shared_ptr<SimObject> SolidWorks::extension(const std::shared_ptr<Document>& docPtr) {
    return kept(documentKey(docPtr) + "/extension", [this, weak = std::weak_ptr<Document>(docPtr)] {
        auto x = newObject("ModelDocExtension");
        const auto doc = liveDocument(weak);
        x->method("DeleteSelection2", [this, doc](const Args&) { return Variant(deleteSelection(doc())); }, 1, 1);
        x->property("CustomPropertyManager", [this, doc](const Args& a) {
            const auto d = doc();
            const std::string tab = a.get(0, Variant("")).toString();
            if (!tab.empty() && !d->configuration(tab)) {
                // One missing configuration is let through: the fallback name of a document that
                // stores none. It is created here, because the properties need an entry to live
                // in. Another unknown name answers nothing.
                if (!(d->configurations.empty() && tab == activeConfigurationOf(*d))) return Variant::nothing();
                d->configurations.push_back(Configuration{tab, {}});
            }
            std::weak_ptr<Document> w = d;
            // The manager gets a way to find the set and not a pointer to it, since sets and
            // configurations live in lists whose elements can move when one is added. The argument
            // says whether a missing set may be created: the Add methods pass true, reads, Set and
            // Delete2 pass false.
            return Variant(propertyManager(d, "tab:" + tab, [w, tab](bool create) -> PropertySet* {
                auto dd = w.lock();
                if (!dd) return nullptr;
                if (tab.empty()) {
                    if (auto* s = dd->propertySet("Custom")) return s;
                    return create ? &dd->addPropertySet("Custom") : nullptr;
                }
                auto* c = dd->configuration(tab);
                if (!c) return nullptr;
                for (auto& s : c->propertySets)
                    if (samePath(s.name, "Custom")) return &s;
                if (!create) return nullptr;
                c->propertySets.push_back(PropertySet{"Custom", {}});
                return &c->propertySets.back();
            }));
        });
        x->method("SaveAs3", [this, doc](const Args& a) {
            const auto d = doc();
            const std::string path = a[0].toString();
            // Bit 2 of the options asks for a copy. It matters only in the last branch; pictures
            // and PDF files are exports and leave the document's path alone in either case.
            const bool copy = (a[2].toInt() & 2) != 0;
            const std::string ext = lowered(fs::path(path).extension().string());
            bool ok = true;
            if (ext == ".png" || ext == ".jpg" || ext == ".bmp") {
                // The fixture can make picture exports fail by setting "pngExport" to false, which
                // covers all three picture formats. No file is written then.
                ok = d->data.value("pngExport", true);
                if (ok) writeImage(path);
            } else if (ext == ".pdf") {
                writePdf(path, *d);
            } else {
                ok = saveDocumentAs(d, path, copy);
            }
            a.setOut(5, ok ? 0 : 1);
            a.setOut(6, 0);
            return Variant(ok);
        }, 7, 7);
        // The save-as of the document under a new name (version, options, export data, errors,
        // warnings): a file already there is written over, as SolidWorks does; another open
        // document under that path refuses it. With swSaveAsOptions_SaveReferenced the open
        // documents its components place are saved first when they hold changes.
        x->method("SaveAs", [this, doc](const Args& a) {
            const auto d = doc();
            const std::string path = a[0].toString();
            const long long options = a[2].toInt();
            const auto other = findOpen(path);
            // Writing over a file that another open document stands for is refused; saving the
            // document under its own path is allowed.
            bool ok = !(other && other != d);
            if (ok && (options & 4)) {
                for (const auto& o : d->occurrences) {
                    const auto placed = o.document.empty() ? nullptr : store().find(o.document);
                    // The save stands before "&& ok" on purpose: the other way round, one failure
                    // would skip the saving of the components after it. Components without
                    // changes, or not open, are passed over, and the list covers the direct
                    // components only.
                    if (placed && placed != d && placed->dirty) ok = saveDocument(placed) && ok;
                }
            }
            // Here the order is the reverse: the document itself is not written when one of its
            // components could not be saved.
            ok = ok && saveDocumentAs(d, path, (options & 2) != 0);
            a.setOut(4, ok ? 0 : 1);
            a.setOut(5, 0);
            return Variant(ok);
        }, 6, 6);
        x->method("Rebuild", [](const Args&) { return Variant(true); }, 1, 1);
        x->method("ListExternalFileReferences", [this, doc](const Args& a) {
            const auto d = doc();
            std::vector<Variant> models, paths, features, types, statuses, entities, comps;
            // Puts one entry into each of the seven lists, so that the same position in all of
            // them describes one reference. A new list has to be filled here as well, or the lists
            // would drift apart.
            const auto add = [&](const std::string& path, const std::string& type, const std::string& feature) {
                models.emplace_back(d->path);
                paths.emplace_back(path);
                features.emplace_back(feature);
                types.emplace_back(type);
                statuses.emplace_back(std::string("In context"));
                entities.emplace_back(std::string());
                comps.emplace_back(std::string());
            };
            // References come from two places: features of the types "Stock" and "MirrorStock",
            // with the files they name, and then the list the data gives under
            // "externalReferences". One feature with two files makes two entries.
            for (const auto& f : d->data.value("features", Value::array())) {
                const std::string t = f.value("type", "");
                if (t != "Stock" && t != "MirrorStock") continue;
                for (const auto& r : f.value("references", Value::array())) add(store().resolve(r.get<std::string>()), "BODY", f.value("name", ""));
            }
            for (const auto& r : d->data.value("externalReferences", Value::array()))
                add(store().resolve(r.value("path", "")), r.value("dataType", "BODY"), r.value("feature", ""));
            // Without references the seven list outputs are left alone and the count is 0, so a
            // client has to look at the count before it reads the lists.
            if (!paths.empty()) {
                a.setOut(0, Variant::array(models));
                a.setOut(1, Variant::array(paths));
                a.setOut(2, Variant::array(features));
                a.setOut(3, Variant::array(types));
                a.setOut(4, Variant::array(statuses));
                a.setOut(5, Variant::array(entities));
                a.setOut(6, Variant::array(comps));
            }
            a.setOut(7, 0);
            a.setOut(8, std::string());
            return Variant(static_cast<int>(paths.size()));
        }, 9, 9);
        x->method("GetPrintSpecification", [this](const Args&) {
            return Variant(kept("printSpecification", [this] {
                auto spec = newObject("PrintSpecification");
                spec->value("ScaleMethod", 0);
                spec->value("PrintRange", Variant());
                spec->method("AddPrintRange", [spec](const Args& a) {
                    // A second range replaces the first; the specification is one object for the
                    // whole program and remembers a single range.
                    spec->setStored("PrintRange", Variant::array({a[0], a[1]}));
                    return Variant(0);
                }, 2, 2);
                return spec;
            }));
        }, 0, 0);
        x->method("PrintOut4", [this, doc](const Args& a) {
            writePdf(a[1].toString(), *doc());
            return Variant(true);
        }, 3, 3);
        geometry_->addExtensionMembers(*x);
        return x;
    });
}

std::shared_ptr<SimObject> SolidWorks::propertyManager(const std::shared_ptr<Document>& docPtr, const std::string& key,
                                                       std::function<PropertySet*(bool)> setOf) {
    // Serves both the property tabs and the cut-list items; they differ only in setOf and in the
    // key. Since the object is kept under that key, the key has to name exactly the set that setOf
    // reaches, or two sets would share one manager.
    return kept(documentKey(docPtr) + "/" + key, [this, weak = std::weak_ptr<Document>(docPtr), setOf] {
        auto m = newObject("CustomPropertyManager");
        const auto doc = liveDocument(weak);
        // Lets the fixture make writes fail: Set and Add3 then answer 1 and Add2 false, before the
        // set is looked up or created.
        const auto refusing = [doc] { return doc()->data.value("refusePropertyWrites", false); };
        m->method("GetNames", [doc, setOf](const Args&) {
            // Called for its check alone: it raises the disconnected error for a closed document
            // before the set is looked for. The other reading methods do the same.
            doc();
            const PropertySet* set = setOf(false);
            if (!set || set->properties.empty()) return Variant();
            std::vector<Variant> names;
            for (const auto& p : set->properties) names.emplace_back(p.name);
            return Variant::array(std::move(names), com::VT_BSTR);
        }, 0, 0);
        m->property("Count", [doc, setOf](const Args&) {
            doc();
            const PropertySet* set = setOf(false);
            return Variant(set ? static_cast<int>(set->properties.size()) : 0);
        });
        m->method("GetType2", [doc, setOf](const Args& a) {
            doc();
            const PropertySet* set = setOf(false);
            const Property* p = set ? set->find(a[0].toString()) : nullptr;
            return Variant(p ? typeOfValue(p->value) : swCustomInfoUnknown);
        }, 1, 1);
        m->method("Get", [doc, setOf](const Args& a) {
            doc();
            const PropertySet* set = setOf(false);
            const Property* p = set ? set->find(a[0].toString()) : nullptr;
            return Variant(p ? textOfValue(p->value) : std::string());
        }, 1, 1);
        m->method("GetAll2", [doc, setOf](const Args& a) {
            doc();
            const PropertySet* set = setOf(false);
            std::vector<Variant> names, types, values, resolved;
            if (set) {
                for (const auto& p : set->properties) {
                    names.emplace_back(p.name);
                    types.emplace_back(typeOfValue(p.value));
                    values.emplace_back(textOfValue(p.value));
                    // The resolved value equals the stored text, since no linked expression is
                    // worked out here. As with the other list answers, the outputs are left alone
                    // when there are no properties, and the count tells.
                    resolved.emplace_back(textOfValue(p.value));
                }
            }
            if (!names.empty()) {
                a.setOut(0, Variant::array(names));
                a.setOut(1, Variant::array(types));
                a.setOut(2, Variant::array(values));
                a.setOut(3, Variant::array(resolved));
            }
            return Variant(static_cast<int>(names.size()));
        }, 4, 4);
        // Set changes the value of an existing property, keeping its type: 0 done, 1 refused
        // (no such property, or a value its type cannot hold).
        m->method("Set", [doc, setOf, refusing](const Args& a) {
            const auto d = doc();
            if (refusing()) return Variant(1);
            PropertySet* set = setOf(false);
            Property* p = set ? set->find(a[0].toString()) : nullptr;
            if (!p) return Variant(1);
            // The present value decides the type of the new one. A property holding 5 accepts "7"
            // and stores the number 7; given "abc" it answers 1 and keeps 5, because the null
            // result is tested before the assignment.
            const Value stored = storedAs(typeOfValue(p->value), a[1]);
            if (stored.is_null()) return Variant(1);
            p->value = stored;
            d->dirty = true;
            return Variant(0);
        }, 2, 2);
        m->method("Add2", [doc, setOf, refusing](const Args& a) {
            const auto d = doc();
            if (refusing()) return Variant(false);
            PropertySet* set = setOf(true);
            // Add2 does not overwrite: a name already there is refused, where Add3 lets the caller
            // choose.
            if (!set || set->find(a[0].toString())) return Variant(false);
            const Value stored = storedAs(static_cast<int>(a[1].toInt()), a[2]);
            if (stored.is_null()) return Variant(false);
            set->set(a[0].toString(), stored);
            d->dirty = true;
            return Variant(true);
        }, 3, 3);
        m->method("Add3", [doc, setOf, refusing](const Args& a) {
            const auto d = doc();
            if (refusing()) return Variant(1);
            PropertySet* set = setOf(true);
            if (!set) return Variant(1);
            const std::string name = a[0].toString();
            const int type = static_cast<int>(a[1].toInt());
            const long long option = a[3].toInt();
            Property* existing = set->find(name);
            // Option 0 adds only what is new and answers 1 for a name already there. Option 2
            // changes the value but not the type, and answers 2 when they differ. Option 1
            // replaces the property together with its type. For a number property given new text
            // as text type, option 2 refuses and option 1 stores the text.
            if (existing && option == 0) return Variant(1);
            if (existing && option == 2 && typeOfValue(existing->value) != type) return Variant(2);
            // The conversion comes before the removal, so a value that does not fit its type
            // answers 3 and leaves the old property in place.
            const Value stored = storedAs(type, a[2]);
            if (stored.is_null()) return Variant(3);
            if (existing && option == 1) set->remove(name);
            set->set(name, stored);
            d->dirty = true;
            return Variant(0);
        }, 4, 4);
        m->method("Delete2", [doc, setOf](const Args& a) {
            const auto d = doc();
            PropertySet* set = setOf(false);
            const bool removed = set && set->remove(a[0].toString());
            if (removed) d->dirty = true;
            return Variant(removed ? 0 : 1);
        }, 1, 1);
        return m;
    });
}

std::shared_ptr<SimObject> SolidWorks::configuration(const std::shared_ptr<Document>& docPtr, const std::string& name) {
    return kept(documentKey(docPtr) + "/config:" + lowered(name), [this, weak = std::weak_ptr<Document>(docPtr), name] {
        auto c = newObject("Configuration");
        c->value("Name", name, false);
        c->property("GetID", [weak, name](const Args&) {
            auto d = weak.lock();
            if (!d) throw ComError(com::RPC_E_DISCONNECTED);
            // Ids start at 2 and follow the position: three configurations have 2, 3 and 4. A name
            // not in the list, as for a document without stored configurations, also answers 2.
            for (std::size_t i = 0; i < d->configurations.size(); ++i)
                if (samePath(d->configurations[i].name, name)) return Variant(static_cast<int>(i + 2));
            return Variant(2);
        });
        c->method("GetRootComponent3", [this, weak](const Args&) {
            auto d = weak.lock();
            if (!d) throw ComError(com::RPC_E_DISCONNECTED);
            if (d->kind != "assembly") return Variant::nothing();
            return Variant(rootComponent(d));
        }, 1, 1);
        return c;
    });
}

std::shared_ptr<SimObject> SolidWorks::configurationManager(const std::shared_ptr<Document>& docPtr) {
    return kept(documentKey(docPtr) + "/configManager", [this, weak = std::weak_ptr<Document>(docPtr)] {
        auto m = newObject("ConfigurationManager");
        m->property("ActiveConfiguration", [this, weak](const Args&) {
            auto d = weak.lock();
            if (!d) throw ComError(com::RPC_E_DISCONNECTED);
            if (d->kind == "drawing") return Variant::nothing();
            // The name is worked out at the time of the call, so the answer follows a
            // ShowConfiguration2 made after the manager was fetched.
            return Variant(configuration(d, activeConfigurationOf(*d)));
        });
        return m;
    });
}

// ---- components --------------------------------------------------------------------------------

std::vector<Variant> SolidWorks::childComponents(const std::shared_ptr<Document>& top, const Chain& chain) {
    // A lightweight component shows no children, because its document counts as not loaded. The
    // empty chain is the assembly itself and skips the test.
    if (!chain.empty() && lightweight(top, chain)) return {};
    return occurrencesUnder(top, chain, [this, top](const Chain& c) { return Variant(component(top, c)); });
}

std::shared_ptr<SimObject> SolidWorks::rootComponent(const std::shared_ptr<Document>& top) {
    // Stands for the assembly itself as the top of its component tree, so it has an empty name, no
    // parent, and the path and configuration of the document. Components below it are reached by
    // chains that do not mention it.
    return kept(documentKey(top) + "/root", [this, weak = std::weak_ptr<Document>(top)] {
        auto c = newObject("Component2");
        const auto doc = liveDocument(weak);
        c->property("IsRoot", [](const Args&) { return Variant(true); });
        c->property("Name2", [](const Args&) { return Variant(""); });
        c->property("GetPathName", [doc](const Args&) { return Variant(doc()->path); });
        c->property("GetModelDoc2", [this, doc](const Args&) { return Variant(document(doc())); });
        c->property("ReferencedConfiguration", [this, doc](const Args&) { return Variant(activeConfigurationOf(*doc())); });
        c->method("GetChildren", [this, doc](const Args&) {
            auto kids = childComponents(doc(), {});
            if (kids.empty()) return Variant();
            return Variant::array(std::move(kids));
        }, 0, 0);
        c->property("GetParent", [](const Args&) { return Variant::nothing(); });
        return c;
    });
}

std::shared_ptr<SimObject> SolidWorks::component(const std::shared_ptr<Document>& top, const Chain& chain) {
    return kept(chainKey(top, "c", chain), [this, weak = std::weak_ptr<Document>(top), chain] {
        auto c = newObject("Component2");
        const auto topDoc = [this, weak] {
            auto d = weak.lock();
            if (!d) throw ComError(com::RPC_E_DISCONNECTED);
            requireOpen(d);
            return d;
        };
        // The occurrence is looked up along the chain for each call, so the object notices when
        // its component has been deleted and then raises an error naming it.
        const auto occ = [this, topDoc, chain]() -> const Occurrence& {
            const Occurrence* o = occurrenceOf(topDoc(), chain);
            if (!o) throw failure("The component no longer exists: " + joinChain(chain));
            return *o;
        };
        c->property("IsRoot", [](const Args&) { return Variant(false); });
        c->property("Name2", [chain](const Args&) { return Variant(joinChain(chain)); });
        // The chain must hold at least one name here; the assembly itself is answered by
        // rootComponent.
        c->property("Name", [chain](const Args&) { return Variant(chain.back()); });
        c->property("GetPathName", [this, occ](const Args&) {
            const Occurrence& o = occ();
            // A virtual component has no file of its own, so a path is made up from its name below
            // the store's root: "Cap-1" ends in "~temp/Cap-1^virtual.SLDPRT". Do not expect a file
            // there.
            if (o.flag("virtual")) return Variant(store().root() + "/~temp/" + o.name + "^virtual.SLDPRT");
            return Variant(o.document);
        });
        c->property("ReferencedConfiguration", [this, occ](const Args&) {
            const Occurrence& o = occ();
            // The component's own choice comes first. Failing that, a virtual one answers
            // "Default", and another takes the active configuration of its document, asked in
            // memory if it is open and read from disk otherwise, so the question does not open a
            // file.
            if (!o.configuration.empty()) return Variant(o.configuration);
            if (o.flag("virtual")) return Variant("Default");
            if (store().exists(o.document)) {
                if (auto d = store().find(o.document)) return Variant(activeConfigurationOf(*d));
                return Variant(activeConfigurationOf(store().read(o.document)));
            }
            return Variant("Default");
        });
        c->property("IsVirtual", [occ](const Args&) { return Variant(occ().flag("virtual")); });
        c->method("IsSuppressed", [this, occ](const Args&) {
            const Occurrence& o = occ();
            // A component whose file is missing counts as suppressed, except a virtual one, which
            // has no file to miss. IsLoaded makes the same exception, so the two do not contradict
            // each other.
            return Variant(o.flag("suppressed") || (!o.flag("virtual") && !store().exists(o.document)));
        }, 0, 0);
        c->method("IsLightWeight", [this, topDoc, chain](const Args&) { return Variant(lightweight(topDoc(), chain)); }, 0, 0);
        c->method("IsLoaded", [this, occ, topDoc, chain](const Args&) {
            const Occurrence& o = occ();
            return Variant(!lightweight(topDoc(), chain) && !o.flag("suppressed") && (o.flag("virtual") || store().exists(o.document)));
        }, 0, 0);
        c->method("IsEnvelope", [occ](const Args&) { return Variant(occ().flag("envelope")); }, 0, 0);
        c->property("ExcludeFromBOM", [occ](const Args&) { return Variant(occ().flag("excludeFromBOM")); },
                    [this, topDoc, chain](const Args&, const Variant& v) {
                        const auto top = topDoc();
                        // The setter does nothing when the component is gone, while the getter
                        // raises an error. occurrenceOf hands out a const pointer, hence the cast;
                        // the change goes into the occurrence itself, and the top assembly is
                        // marked as changed.
                        const Occurrence* o = occurrenceOf(top, chain);
                        if (!o) return;
                        const_cast<Occurrence*>(o)->attributes["excludeFromBOM"] = v.toBool();
                        top->dirty = true;
                    });
        c->property("ComponentReference", [occ](const Args&) { return Variant(occ().attributes.value("reference", std::string())); },
                    [this, topDoc, chain](const Args&, const Variant& v) {
                        const auto top = topDoc();
                        const Occurrence* o = occurrenceOf(top, chain);
                        if (!o) return;
                        const_cast<Occurrence*>(o)->attributes["reference"] = v.toString();
                        top->dirty = true;
                    });
        c->property("GetModelDoc2", [this, occ, topDoc, chain](const Args&) {
            // The lookup comes first, so a deleted component raises an error, while a lightweight,
            // suppressed or virtual one quietly answers nothing. The lightweight test has to
            // precede placed, which would load the document.
            const Occurrence& o = occ();
            if (lightweight(topDoc(), chain)) return Variant::nothing();
            auto d = placed(o);
            return d ? Variant(document(d)) : Variant::nothing();
        });
        c->method("GetChildren", [this, topDoc, chain](const Args&) {
            auto kids = childComponents(topDoc(), chain);
            if (kids.empty()) return Variant();
            return Variant::array(std::move(kids));
        }, 0, 0);
        c->property("GetParent", [this, topDoc, chain](const Args&) {
            // A component at the top level answers nothing and not the root component, so a client
            // climbing the parents stops there.
            if (chain.size() < 2) return Variant::nothing();
            return Variant(component(topDoc(), Chain(chain.begin(), chain.end() - 1)));
        });
        c->method("Select4", [this, topDoc, chain](const Args& a) {
            selectComponent(topDoc(), chain, a[0].toBool());
            return Variant(true);
        }, 3, 3);
        geometry_->addComponentMembers(
            *c,
            [this, topDoc, chain] {
                auto entry = componentAt(store(), topDoc(), chain, [this](const Document& top, const Occurrence& o) { return unresolved(top, o); });
                if (!entry) throw failure("The component no longer exists: " + joinChain(chain));
                return *entry;
            },
            [this, topDoc, chain](std::size_t index) -> com::DispatchPtr { return feature(topDoc(), chain, static_cast<int>(index), -1); });
        return c;
    });
}

// ---- the FeatureManager tree -------------------------------------------------------------------

std::shared_ptr<SimObject> SolidWorks::treeItem(const ItemRef& ref) {
    // The key describes a place and not a thing: the chain to the document, the position in its
    // tree and, inside a folder, the position there. "sub-1#4.2" is the third member of the folder
    // at position 4 in the tree of Sub-1. After a change of the tree, the same item answers for
    // whatever now stands at its place.
    const std::string key = documentKey(ref.top) + "/t/" + lowered(joinChain(ref.chain)) + (ref.root ? "#root" : "#" + std::to_string(ref.index)) +
                            (ref.inFolder >= 0 ? "." + std::to_string(ref.inFolder) : "");
    return kept(key, [this, ref] {
        auto t = newObject("TreeControlItem");
        // The number of items of the list an item stands in, and the item at a position.
        const auto sizeOf = [this](const ItemRef& r) -> std::size_t {
            const auto owner = ownerOf(r.top, r.chain);
            if (!owner) return 0;
            if (r.inFolder >= 0) return folderOf(*owner, r.index).size();
            return treeOf(*owner).size();
        };
        const auto at = [this](const ItemRef& r, int i) -> std::optional<TreeEntry> {
            const auto owner = ownerOf(r.top, r.chain);
            if (!owner || i < 0) return std::nullopt;
            // Inside a folder the index names the folder and inFolder the member, so the size and
            // the bounds are those of the folder's list. The entry is returned as a copy and
            // outlives a rebuild of the cached list.
            if (r.inFolder >= 0) {
                const auto list = folderOf(*owner, r.index);
                if (i >= static_cast<int>(list.size())) return std::nullopt;
                return list[static_cast<std::size_t>(i)];
            }
            const auto& list = treeOf(*owner);
            if (i >= static_cast<int>(list.size())) return std::nullopt;
            return list[static_cast<std::size_t>(i)];
        };
        const auto entry = [at, ref]() -> std::optional<TreeEntry> {
            // The root item has no entry of its own. The members below take a missing entry as the
            // root, or as a position that no longer exists: type 0, no object, and the file name
            // as text.
            if (ref.root) return std::nullopt;
            return at(ref, ref.inFolder >= 0 ? ref.inFolder : ref.index);
        };
        t->property("ObjectType", [entry](const Args&) {
            const auto e = entry();
            if (!e) return Variant(0);
            return Variant(e->component ? 2 : 1);
        });
        t->property("Object", [this, entry, ref](const Args&) {
            const auto e = entry();
            if (!e) return Variant::nothing();
            if (e->component) {
                Chain c = ref.chain;
                c.push_back(e->name);
                return Variant(component(ref.top, c));
            }
            return Variant(feature(ref.top, ref.chain, e->feature, -1));
        });
        t->property("Text", [this, entry, ref](const Args&) {
            const auto e = entry();
            if (!e) return Variant(ref.top->fileName());
            return Variant(e->name);
        });
        t->property("GetFirstChild", [this, entry, sizeOf, ref](const Args&) {
            // An item can have children in three ways: the root opens the document's tree, a
            // component opens the tree of its own document, and a folder opens its member list.
            // The size is tested before an item is made, so an empty list answers nothing instead
            // of an item without content.
            if (ref.root) {
                ItemRef first{ref.top, ref.chain, false, 0, -1};
                if (sizeOf(first) == 0) return Variant::nothing();
                return Variant(treeItem(first));
            }
            const auto e = entry();
            if (!e) return Variant::nothing();
            if (e->component) {
                Chain c = ref.chain;
                c.push_back(e->name);
                // The test comes before placed, so walking the tree does not load the document of
                // a lightweight component.
                if (lightweight(ref.top, c)) return Variant::nothing();
                const Occurrence* o = occurrenceOf(ref.top, c);
                if (!o || !placed(*o)) return Variant::nothing();
                ItemRef first{ref.top, c, false, 0, -1};
                if (sizeOf(first) == 0) return Variant::nothing();
                return Variant(treeItem(first));
            }
            const auto owner = ownerOf(ref.top, ref.chain);
            if (!owner) return Variant::nothing();
            const Value f = owner->data["features"][static_cast<std::size_t>(e->feature)];
            if (f.value("type", "") != "FtrFolder") return Variant::nothing();
            // Passes the item's tree position on as the folder's feature index. That works because
            // treeOf lists the features first and in their own order, so the two numbers agree for
            // a feature.
            ItemRef first{ref.top, ref.chain, false, e->feature < 0 ? 0 : ref.index, 0};
            if (sizeOf(first) == 0) return Variant::nothing();
            return Variant(treeItem(first));
        });
        t->property("GetNext", [this, sizeOf, ref](const Args&) {
            if (ref.root) return Variant::nothing();
            // Steps within one list only: members of a folder stay in the folder, and the last
            // item answers nothing. The size is asked for the new position, so a tree that has
            // shrunk ends the walk early.
            ItemRef next = ref;
            if (next.inFolder >= 0) {
                ++next.inFolder;
                if (next.inFolder >= static_cast<int>(sizeOf(next))) return Variant::nothing();
            } else {
                ++next.index;
                if (next.index >= static_cast<int>(sizeOf(next))) return Variant::nothing();
            }
            return Variant(treeItem(next));
        });
        return t;
    });
}

std::shared_ptr<SimObject> SolidWorks::feature(const std::shared_ptr<Document>& top, const Chain& chain, int index, int sub) {
    const std::string key = documentKey(top) + "/f/" + lowered(joinChain(chain)) + "#" + std::to_string(index) + "." + std::to_string(sub);
    return kept(key, [this, weak = std::weak_ptr<Document>(top), chain, index, sub] {
        auto f = newObject("Feature");
        // Raises the disconnected error both when the top document has gone and when the chain no
        // longer leads to a document, so the members below can rely on having an owner.
        const auto owner = [this, weak, chain] {
            auto top = weak.lock();
            if (!top) throw ComError(com::RPC_E_DISCONNECTED);
            requireOpen(top);
            auto d = ownerOf(top, chain);
            if (!d) throw ComError(com::RPC_E_DISCONNECTED);
            return d;
        };
        // Returns a reference into the owner's data, found by position at each call. Index and
        // sub-index have to exist there; the methods that step forward compare with the list sizes
        // before they make a new object.
        const auto data = [owner, index, sub]() -> Value& {
            auto d = owner();
            Value& fe = d->data["features"][static_cast<std::size_t>(index)];
            if (sub < 0) return fe;
            return fe["subFeatures"][static_cast<std::size_t>(sub)];
        };
        f->property("Name", [data](const Args&) { return Variant(data().value("name", "")); });
        f->property("Description", [data](const Args&) { return Variant(data().value("description", data().value("name", ""))); });
        f->property("GetTypeName", [data, sub](const Args&) { return Variant(sub >= 0 ? "CutListFolder" : data().value("type", "")); });
        f->property("GetTypeName2", [data, sub](const Args&) { return Variant(sub >= 0 ? "CutListFolder" : data().value("type", "")); });
        f->property("GetType", [sub](const Args&) { return Variant(sub >= 0 ? swCuttedListItemType : 0); });
        f->property("ExcludeFromCutList", [data](const Args&) { return Variant(data().value("excluded", false)); });
        f->property("GetFirstSubFeature", [this, weak, chain, index, sub, data](const Args&) {
            // Cut-list items are one level deep, so an item has no sub-features of its own. The
            // first has sub-index 0, and GetNextSubFeature counts up from it to the end of the
            // list.
            if (sub >= 0 || data().value("subFeatures", Value::array()).empty()) return Variant::nothing();
            auto top = weak.lock();
            return Variant(feature(top, chain, index, 0));
        });
        f->property("GetNextSubFeature", [this, weak, chain, index, sub, owner](const Args&) {
            if (sub < 0) return Variant::nothing();
            const Value subs = owner()->data["features"][static_cast<std::size_t>(index)].value("subFeatures", Value::array());
            if (sub + 1 >= static_cast<int>(subs.size())) return Variant::nothing();
            return Variant(feature(weak.lock(), chain, index, sub + 1));
        });
        f->property("CustomPropertyManager", [this, chain, index, sub, owner](const Args&) {
            if (sub < 0) return Variant::nothing();
            auto d = owner();
            std::weak_ptr<Document> w = d;
            // The key holds the chain, so reaching one part through two components gives two
            // managers; both work on the same set, because cutListSet is keyed by the part's
            // document. The create argument is ignored, since that function makes the set when it
            // is missing.
            return Variant(propertyManager(d, "cutlist:" + lowered(joinChain(chain)) + "#" + std::to_string(index) + "." + std::to_string(sub),
                                           [this, w, index, sub](bool) -> PropertySet* {
                                               auto dd = w.lock();
                                               return dd ? &cutListSet(dd, index, sub) : nullptr;
                                           }));
        });
        f->method("GetNextFeature", [this, weak, chain, index, sub, owner](const Args&) {
            if (sub >= 0) return Variant::nothing();
            if (index + 1 >= static_cast<int>(owner()->data.value("features", Value::array()).size())) return Variant::nothing();
            return Variant(feature(weak.lock(), chain, index + 1, -1));
        }, 0, 0);
        f->method("Select2", [this, weak, chain, index, sub, data](const Args& a) {
            auto top = weak.lock();
            // Only features of the document's own tree can be selected, because the selection
            // stores an index without a chain. The fixture can refuse a feature with "selectable"
            // set to false.
            if (!top || !chain.empty() || !data().value("selectable", true)) return Variant(false);
            selectFeature(*top, index, sub, a[0].toBool());
            return Variant(true);
        }, 2, 2);
        // A folder's own object: its name and its members, one component feature per component
        // it holds, in tree order.
        f->method("GetSpecificFeature2", [this, weak, chain, index, sub, data](const Args&) {
            if (sub >= 0 || data().value("type", "") != "FtrFolder") return Variant::nothing();
            return Variant(kept(documentKey(weak.lock()) + "/folder/" + lowered(joinChain(chain)) + "#" + std::to_string(index),
                                [this, weak, chain, data] {
                                    auto folder = newObject("FeatureFolder");
                                    folder->property("Name", [data](const Args&) { return Variant(data().value("folderName", data().value("name", ""))); });
                                    folder->property("GetFeatureCount", [data](const Args&) {
                                        return Variant(static_cast<int>(data().value("components", Value::array()).size()));
                                    });
                                    // The members are read at each call, so components deleted
                                    // since then are missing from the answer. Each stands as a
                                    // feature, not as a component; GetSpecificFeature2 of that
                                    // feature leads to the component.
                                    folder->method("GetFeatures", [this, weak, chain, data](const Args&) {
                                        std::vector<Variant> out;
                                        for (const auto& n : data().value("components", Value::array())) {
                                            Chain c = chain;
                                            c.push_back(n.get<std::string>());
                                            out.emplace_back(componentFeature(weak.lock(), c));
                                        }
                                        if (out.empty()) return Variant();
                                        return Variant::array(std::move(out));
                                    }, 0, 0);
                                    return folder;
                                }));
        }, 0, 0);
        f->method("ListExternalFileReferences2", [this, data](const Args& a) {
            std::vector<Variant> paths;
            for (const auto& r : data().value("references", Value::array())) paths.emplace_back(store().resolve(r.get<std::string>()));
            if (!paths.empty()) {
                a.setOut(0, Variant::array(paths));
                a.setOut(1, Variant::array(paths));
            }
            return Variant(static_cast<int>(paths.size()));
        }, 9, 9);
        geometry_->addFeatureMembers(
            *f, owner, static_cast<std::size_t>(index), sub,
            [this, weak, chain](std::size_t i) -> com::DispatchPtr {
                auto top = weak.lock();
                const auto d = top ? ownerOf(top, chain) : nullptr;
                if (!d || i >= d->data.value("features", Value::array()).size()) return nullptr;
                return feature(top, chain, static_cast<int>(i), -1);
            },
            [this, weak, chain](const Chain& more) -> com::DispatchPtr {
                // The geometry names components from the feature's own document, so the chain to
                // that document goes in front: {"Sub-1"} and {"Pin-2"} give {"Sub-1", "Pin-2"},
                // which can be followed from the top assembly.
                Chain full = chain;
                full.insert(full.end(), more.begin(), more.end());
                auto top = weak.lock();
                return top && occurrenceOf(top, full) ? component(top, full) : nullptr;
            });
        return f;
    });
}

void SolidWorks::clearSelection(Document& doc) {
    // Both sources of the selection are emptied, the live list and the one in the document's data;
    // clearing one alone would leave the other's items selected.
    selection_[&doc].clear();
    doc.data["selection"] = Value::array();
}

// Adds a component to its assembly's selection, or makes it the only one.
void SolidWorks::selectComponent(const std::shared_ptr<Document>& top, const Chain& chain, bool append) {
    if (!append) clearSelection(*top);
    // Nothing is checked for being selected already: appending the same component twice makes two
    // entries, and both are counted.
    selection_[top.get()].push_back({chain});
}

// Adds a feature of the document's tree (or a cut-list item of one) to its selection, or makes
// it the only one: the selection manager then hands it back and counts it.
void SolidWorks::selectFeature(Document& doc, int index, int sub, bool append) {
    if (!append) clearSelection(doc);
    selection_[&doc].push_back({{}, index, sub});
}

// The feature that stands for a component in the FeatureManager tree: its name and
// description are the component's name; selecting it selects the component. A component marked
// "unselectable" in the fixture refuses the selection.
std::shared_ptr<SimObject> SolidWorks::componentFeature(const std::shared_ptr<Document>& top, const Chain& chain) {
    return kept(chainKey(top, "cf", chain), [this, weak = std::weak_ptr<Document>(top), chain] {
        auto f = newObject("Feature");
        f->property("Name", [chain](const Args&) { return Variant(chain.back()); });
        f->property("Description", [this, weak, chain](const Args&) {
            auto top = weak.lock();
            const Occurrence* o = top ? occurrenceOf(top, chain) : nullptr;
            // The component's "description" attribute goes first, and its name is the fallback,
            // also when the component no longer exists.
            return Variant(o ? o->attributes.value("description", chain.back()) : chain.back());
        });
        f->property("GetTypeName2", [](const Args&) { return Variant("Reference"); });
        f->property("GetTypeName", [](const Args&) { return Variant("Reference"); });
        f->method("GetNextFeature", [](const Args&) { return Variant::nothing(); }, 0, 0);
        f->method("GetSpecificFeature2", [this, weak, chain](const Args&) {
            auto top = weak.lock();
            if (!top || !occurrenceOf(top, chain)) return Variant::nothing();
            return Variant(component(top, chain));
        }, 0, 0);
        f->method("Select2", [this, weak, chain](const Args& a) {
            auto top = weak.lock();
            if (!top) throw ComError(com::RPC_E_DISCONNECTED);
            requireOpen(top);
            const Occurrence* o = occurrenceOf(top, chain);
            // A closed document raises an error above, while a deleted component or one marked
            // unselectable merely answers false, as a refused selection does.
            if (!o || o->flag("unselectable")) return Variant(false);
            selectComponent(top, chain, a[0].toBool());
            return Variant(true);
        }, 2, 2);
        return f;
    });
}

// Deletes the selected top-level components of an assembly (with what they hold); false when
// nothing is selected, when the fixture's "refuseDelete" is set, or when a selected item is not
// a top-level component.
bool SolidWorks::deleteSelection(const std::shared_ptr<Document>& doc) {
    auto& list = selection_[doc.get()];
    if (doc->data.value("refuseDelete", false) || list.empty()) return false;
    std::set<std::string> names;
    // The names are gathered in full before anything is removed, so one item that is a feature or
    // lies deeper in the tree refuses the deletion with the assembly unchanged.
    for (const auto& item : list) {
        if (item.feature >= 0 || item.chain.size() != 1) return false;
        names.insert(lowered(item.chain.front()));
    }
    auto& occ = doc->occurrences;
    occ.erase(std::remove_if(occ.begin(), occ.end(), [&](const Occurrence& o) { return names.count(lowered(o.name)) > 0; }), occ.end());
    // Folders hold component names of their own, so the deleted names have to leave those lists
    // too, or the tree would go on showing them below the folder. The local named kept hides the
    // member function of that name inside this loop.
    if (doc->data.contains("features")) {
        for (auto& f : doc->data["features"]) {
            if (!f.contains("components")) continue;
            Value kept = Value::array();
            for (const auto& n : f["components"])
                if (!names.count(lowered(n.get<std::string>()))) kept.push_back(n);
            f["components"] = kept;
        }
    }
    // The selection still names the deleted components and has to be emptied before a client asks
    // for its items again.
    clearSelection(*doc);
    doc->dirty = true;
    return true;
}

// ---- selection, views, equations ---------------------------------------------------------------

Variant SolidWorks::selected(const std::shared_ptr<Document>& doc, int index) {
    // Builds one list from both sources, the data's items first and the live ones after them, and
    // counts from 1. With "A-1" in the data and B-1 picked live, 1 is A-1, 2 is B-1, and 0 or 3
    // answers nothing.
    std::vector<Variant> all;
    for (const auto& item : doc->data.value("selection", Value::array())) {
        if (item.is_string()) {
            all.emplace_back(component(doc, splitChain(item.get<std::string>())));
        } else if (item.is_object() && item.contains("cutList")) {
            // A "cutList" entry gives a name and stands for the sub-features that bear it, which
            // can be none or several. A "nothing" entry keeps a place in the list that holds no
            // object, and entries of other forms are skipped.
            const Value features = doc->data.value("features", Value::array());
            for (std::size_t i = 0; i < features.size(); ++i) {
                const Value subs = features[i].value("subFeatures", Value::array());
                for (std::size_t s = 0; s < subs.size(); ++s)
                    if (subs[s].value("name", "") == item["cutList"]) all.emplace_back(feature(doc, {}, static_cast<int>(i), static_cast<int>(s)));
            }
        } else if (item.is_object() && item.contains("nothing")) {
            all.emplace_back(Variant::nothing());
        }
    }
    for (const auto& item : selection_[doc.get()])
        all.emplace_back(item.feature >= 0 ? feature(doc, {}, item.feature, item.sub) : component(doc, item.chain));
    if (index < 1 || index > static_cast<int>(all.size())) return Variant::nothing();
    return all[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<SimObject> SolidWorks::selectionManager(const std::shared_ptr<Document>& docPtr) {
    return kept(documentKey(docPtr) + "/selection", [this, weak = std::weak_ptr<Document>(docPtr)] {
        auto s = newObject("SelectionMgr");
        const auto doc = liveDocument(weak);
        s->method("GetSelectedObjectCount2", [this, doc](const Args&) {
            const auto d = doc();
            int n = 0;
            // Cut-list entries are left out of the first count because their name may match
            // nothing. The second loop adds one when selected finds an object at the next
            // position: with "A-1" and a matching cut-list name the count goes from 1 to 2, and
            // without a match or live picks it stays at 1.
            for (const auto& item : d->data.value("selection", Value::array())) n += item.is_object() && item.contains("cutList") ? 0 : 1;
            for (const auto& item : d->data.value("selection", Value::array()))
                if (item.is_object() && item.contains("cutList") && !selected(d, n + 1).isNothing()) ++n;
            return Variant(n + static_cast<int>(selection_[d.get()].size()));
        }, 1, 1);
        s->method("GetSelectedObject6", [this, doc](const Args& a) { return selected(doc(), static_cast<int>(a[0].toInt())); }, 2, 2);
        s->method("GetSelectedObjectsComponent2", [this, doc](const Args& a) {
            const Variant v = selected(doc(), static_cast<int>(a[0].toInt()));
            // The empty answer is sorted out before the type is asked, since there is no object
            // behind it. A selected feature has no component here and answers nothing.
            if (v.isNothing()) return v;
            if (v.toDispatch()->typeName() == "Component2") return v;
            return Variant::nothing();
        }, 1, 1);
        s->method("GetSelectedObjectsComponent4", [this, doc](const Args& a) {
            const Variant v = selected(doc(), static_cast<int>(a[0].toInt()));
            if (v.isNothing() || v.toDispatch()->typeName() != "Component2") return Variant::nothing();
            return v;
        }, 2, 2);
        s->method("CreateSelectData", [this](const Args&) { return Variant(newObject("SelectData")); }, 0, 0);
        return s;
    });
}

std::shared_ptr<SimObject> SolidWorks::view(const std::shared_ptr<Document>& docPtr, int sheet, int index) {
    const std::string key = documentKey(docPtr) + "/view:" + std::to_string(sheet) + "." + std::to_string(index);
    return kept(key, [this, weak = std::weak_ptr<Document>(docPtr), sheet, index] {
        auto v = newObject("View");
        // Hands out a copy, so nothing done with it reaches the document. Index -1 is the sheet:
        // it gets an object with just a name, and its model and configuration therefore read as
        // empty.
        const auto data = [weak, sheet, index]() -> Value {
            auto d = weak.lock();
            if (!d) throw ComError(com::RPC_E_DISCONNECTED);
            const Value s = d->data["views"][static_cast<std::size_t>(sheet)];
            if (index < 0) return Value{{"name", s.value("sheet", "Sheet1")}};
            return s["views"][static_cast<std::size_t>(index)];
        };
        v->property("GetName2", [data](const Args&) { return Variant(data().value("name", "")); });
        v->property("GetReferencedModelName", [this, data](const Args&) {
            const std::string model = data().value("model", "");
            return Variant(model.empty() ? model : store().resolve(model));
        });
        v->property("ReferencedDocument", [this, data](const Args&) {
            const std::string model = data().value("model", "");
            if (model.empty()) return Variant::nothing();
            // Looks among the open documents only; a model that is not loaded answers nothing and
            // is not opened by the question.
            auto d = store().find(model);
            return d ? Variant(document(d)) : Variant::nothing();
        });
        v->property("ReferencedConfiguration", [data](const Args&) { return Variant(data().value("configuration", "")); });
        // One root component per model a drawing shows: views of one model in one drawing share
        // it, another drawing of that model has its own.
        v->property("RootDrawingComponent", [this, weak, data](const Args&) {
            const auto d = weak.lock();
            if (!d) throw ComError(com::RPC_E_DISCONNECTED);
            const std::string given = data().value("model", "");
            // Resolving and lowering the path makes two spellings of one file lead to the same
            // object. Views without a model share one under the empty name.
            const std::string model = given.empty() ? given : lowered(store().resolve(given));
            return Variant(kept(documentKey(d) + "/drawingComponent:" + model, [this] { return newObject("DrawingComponent"); }));
        });
        return v;
    });
}

std::shared_ptr<SimObject> SolidWorks::equationManager(const std::shared_ptr<Document>& docPtr) {
    return kept(documentKey(docPtr) + "/equations", [this, weak = std::weak_ptr<Document>(docPtr)] {
        auto m = newObject("EquationMgr");
        const auto doc = liveDocument(weak);
        const auto list = [doc]() -> Value& {
            auto d = doc();
            // The list is created on first use, so the methods below can take its size, insert and
            // erase without testing for it. Creating it does not mark the document as changed.
            if (!d->data.contains("equations")) d->data["equations"] = Value::array();
            return d->data["equations"];
        };
        m->method("GetCount", [list](const Args&) { return Variant(static_cast<int>(list().size())); }, 0, 0);
        m->property("Equation", [list](const Args& a) {
            const long long i = a[0].toInt();
            if (i < 0 || i >= static_cast<long long>(list().size())) throw ComError(com::DISP_E_BADINDEX);
            return Variant(list()[static_cast<std::size_t>(i)].get<std::string>());
        }, [doc, list](const Args& a, const Variant& v) {
            const long long i = a[0].toInt();
            if (i < 0 || i >= static_cast<long long>(list().size())) throw ComError(com::DISP_E_BADINDEX);
            list()[static_cast<std::size_t>(i)] = v.toString();
            doc()->dirty = true;
        });
        m->method("Add2", [doc, list](const Args& a) {
            const std::string equation = a[1].toString();
            // Text without an equals sign is no equation and answers -1. A position below 0 or
            // past the end means append: in a list of three, both -1 and 9 insert at 3, and that
            // position is the answer.
            if (equation.find('=') == std::string::npos) return Variant(-1);
            long long at = a[0].toInt();
            Value& l = list();
            if (at < 0 || at > static_cast<long long>(l.size())) at = static_cast<long long>(l.size());
            l.insert(l.begin() + at, equation);
            doc()->dirty = true;
            return Variant(static_cast<int>(at));
        }, 3, 3);
        m->method("Delete", [doc, list](const Args& a) {
            const long long i = a[0].toInt();
            Value& l = list();
            if (i < 0 || i >= static_cast<long long>(l.size())) return Variant(1);
            l.erase(l.begin() + i);
            doc()->dirty = true;
            return Variant(0);
        }, 1, 1);
        m->method("GlobalVariable", [list](const Args& a) {
            const long long i = a[0].toInt();
            if (i < 0 || i >= static_cast<long long>(list().size())) return Variant(false);
            const std::string e = list()[static_cast<std::size_t>(i)].get<std::string>();
            // An "@" joins a dimension to its feature or sketch, so an equation without one counts
            // as a global variable: "Width" = 10 is one, "D1@Sketch1" = 10 is not.
            return Variant(e.find('@') == std::string::npos);
        }, 1, 1);
        m->method("EvaluateAll", [](const Args&) { return Variant(0); }, 0, 0);
        m->value("AutomaticSolveOrder", false);
        // The value of an equation: its right side when that is a number, else 0.
        m->method("Value", [list](const Args& a) {
            const long long i = a[0].toInt();
            if (i < 0 || i >= static_cast<long long>(list().size())) throw ComError(com::DISP_E_BADINDEX);
            const std::string e = list()[static_cast<std::size_t>(i)].get<std::string>();
            const auto eq = e.find('=');
            try {
                // stod reads the number at the start of the right side and ignores what follows,
                // so = 10mm gives 10. A right side that begins with a name throws and gives 0;
                // other variables are not looked up.
                return Variant(eq == std::string::npos ? 0.0 : std::stod(e.substr(eq + 1)));
            } catch (const std::exception&) {
                return Variant(0.0);
            }
        }, 1, 1);
        m->method("SetEquationAndConfigurationOption", [doc, list](const Args& a) {
            const long long i = a[0].toInt();
            Value& l = list();
            // A bad index and text without an equals sign both answer -1 and leave the list alone,
            // where the Equation property raises an error for a bad index.
            if (i < 0 || i >= static_cast<long long>(l.size())) return Variant(-1);
            const std::string e = a[1].toString();
            if (e.find('=') == std::string::npos) return Variant(-1);
            l[static_cast<std::size_t>(i)] = e;
            doc()->dirty = true;
            return Variant(0);
        }, 4, 4);
        return m;
    });
}

std::vector<MenuItem> SolidWorks::menuItems(int documentType) const {
    // Items come back in the order in which they were added; an item appears under the one
    // document type it was added for.
    std::vector<MenuItem> out;
    for (const auto& item : menuItems_)
        if (item.documentType == documentType) out.push_back(item);
    return out;
}

std::vector<AddInCommand> SolidWorks::addInCommands() {
    // The number is the key under which AddToolbar4 stored the toolbar, so these values have to
    // match the template types that callers pass there. With no active document the first value
    // stays, and a type without a toolbar gives an empty list.
    int type = 1;  // swDocTemplateTypeNONE
    if (const auto doc = store().active()) {
        if (doc->kind == "part") type = 2;
        else if (doc->kind == "assembly") type = 4;
        else if (doc->kind == "drawing") type = 8;
    }
    std::vector<AddInCommand> out;
    const auto bar = toolbars_.find(type);
    if (bar == toolbars_.end()) return out;
    // A copy is sorted, so the stored buttons keep the order of their adding. The stable sort
    // keeps that order among buttons with the same index.
    std::vector<ToolbarButton> buttons = bar->second.buttons;
    std::stable_sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    for (const auto& button : buttons) {
        AddInCommand command;
        command.group = bar->second.title;
        // True for the first button alone, because the list is still empty at that moment and the
        // command is appended at the end of the loop.
        command.beginsGroup = out.empty();
        command.caption = button.name;
        command.tooltip = button.hint;
        command.picture = bar->second.strip24;
        command.pictureIndex = button.index;
        // SolidWorks shows the light grey of a toolbar's strip (192, 192, 192) see-through.
        command.transparent = 0xC0C0C0;
        command.callback = button.callback;
        out.push_back(std::move(command));
    }
    return out;
}

}  // namespace sim::cad::solidworks
