/*
 * Answers the calls of an automation client as Inventor would, working on documents that a store
 * opens and keeps. The application object hands out documents, and these lead on to property sets,
 * component definitions, occurrences, parameters and features. Objects made in great number share
 * a prototype, a "kind", that carries the members, while each object holds a small state struct
 * and looks its data up again in the document. Occurrences are addressed by a chain of names from
 * the top document down. The set of explicitly opened documents and the place of an edit in
 * progress are shared state that opening, editing and closing must keep in step.
 */
#include "sim/cad/inventor/inventor.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "tessarix/com/variant_value.h"

namespace sim::cad::inventor {

using com::Args;
using com::ComError;
using com::SimObject;
using com::Variant;
namespace fs = std::filesystem;

namespace invsim_detail {

// Texts compare under the same rules as file paths, so a change to samePath() also changes which
// format identifiers match.
bool sameText(const std::string& a, const std::string& b) { return samePath(a, b); }

// The name of the document-type constant of a document (its value is the release's: constant()).
std::string documentTypeOf(const Document& doc) {
    // The kinds are the words the Inventor constructor pairs with the file extensions, so a kind
    // added there needs a line here too, or its documents report the unknown type.
    if (doc.kind == "part") return "kPartDocumentObject";
    if (doc.kind == "assembly") return "kAssemblyDocumentObject";
    if (doc.kind == "drawing") return "kDrawingDocumentObject";
    if (doc.kind == "presentation") return "kPresentationDocumentObject";
    return "kUnknownDocumentObject";
}

// Tells the type from the file name alone, for an occurrence whose document is not loaded:
// "Bracket.IPT" has the extension ".IPT", which is lowered to ".ipt" and gives
// kPartDocumentObject. The file itself is not looked at.
std::string documentTypeOfPath(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold for letters outside ASCII.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".ipt") return "kPartDocumentObject";
    if (ext == ".iam") return "kAssemblyDocumentObject";
    if (ext == ".idw" || ext == ".dwg") return "kDrawingDocumentObject";
    return "kUnknownDocumentObject";
}

// A few dozen names at most, each found at the place a hash of its length and of its first
// and last letters gives, compared whole: looked up for every property of every document of a
// structure, where a general hash of the whole name was most of the look-up.
class FewNames {
public:
    // Builds an open-addressed table over the list. A place holds the name's position plus one,
    // which leaves 0 to mean a free place. The list order is kept, so callers can use a found
    // position as an index into a parallel list or as a bit number.
    explicit FewNames(std::vector<std::string_view> names) : names_(std::move(names)) {
        // Less than half full means a free place is left, and that is what ends the loop in
        // find(). It also keeps position plus one within the 8 bits of a place. A list of 64 names
        // or more must raise kPlaces first.
        assert(names_.size() < kPlaces / 2);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            // Two names may hash to the same place; the later one moves on to the next free place,
            // wrapping from 127 to 0. find() must probe in the same way, or it would miss the
            // moved names.
            std::size_t at = placeOf(names_[i]);
            while (places_[at] != 0) at = (at + 1) % kPlaces;
            places_[at] = static_cast<std::uint8_t>(i + 1);
        }
    }
    // The position of `name` in the list, or the list's size when it is not there.
    std::size_t find(std::string_view name) const {
        // Starts where the constructor started for this name and steps the same way. The first
        // free place proves the name absent, since the constructor would have used it.
        for (std::size_t at = placeOf(name);; at = (at + 1) % kPlaces) {
            const std::uint8_t place = places_[at];
            if (place == 0) return names_.size();
            // Different names can share a place, so the whole name is compared before the position
            // is answered.
            if (names_[place - 1] == name) return place - 1;
        }
    }
    std::size_t size() const { return names_.size(); }
    std::string_view operator[](std::size_t i) const { return names_[i]; }

private:
    static constexpr std::size_t kPlaces = 128;
    static std::size_t placeOf(std::string_view name) {
        // front() and back() are undefined on an empty view, so an empty name is sent to a fixed
        // place instead.
        if (name.empty()) return 0;
        // For "Title": 5 * 131 + 84 * 31 + 101 = 3360, and 3360 % 128 = 32. Names with equal
        // length and equal end letters collide here and are told apart by the comparison in
        // find().
        return (name.size() * 131 + static_cast<unsigned char>(name.front()) * 31 + static_cast<unsigned char>(name.back())) % kPlaces;
    }
    // Views, not copies: the characters must outlive the table. The lists in this program are
    // string literals, which last as long as the program.
    std::vector<std::string_view> names_;
    // The braces matter: they set each place to 0, the mark of a free place, before the
    // constructor starts probing.
    std::array<std::uint8_t, kPlaces> places_{};
};

// Inventor's property ids of the standard sets' properties, by display name. Asked at every
// PropId read (every property of every document of a structure): the set is told by its name
// among three.
int standardPropId(const std::string& setName, const std::string& name) {
    // One standard set with two parallel lists: the position that names.find() answers is the
    // index of the property's number in ids.
    struct Ids {
        std::string_view set;
        FewNames names;
        std::vector<int> ids;
    };
    // Splits a table written as name and number pairs into the two parallel lists. Both are filled
    // in one pass, which keeps their positions equal.
    const auto ids = [](std::string_view set, std::vector<std::pair<std::string_view, int>> table) {
        std::vector<std::string_view> names;
        std::vector<int> numbers;
        for (const auto& [name, id] : table) {
            names.push_back(name);
            numbers.push_back(id);
        }
        return Ids{set, FewNames(std::move(names)), std::move(numbers)};
    };
    // Built at the first call and kept, so that later calls pay for a comparison of set names and
    // one table look-up. The sets are told apart first because the same display name can have
    // different ids: "Creation Time" is 12 in one and 4 in another.
    static const std::vector<Ids> sets = {
        ids("Inventor Summary Information",
            {{"Title", 2}, {"Subject", 3}, {"Author", 4}, {"Keywords", 5}, {"Comments", 6}, {"Last Saved By", 8},
             {"Revision Number", 9}, {"Thumbnail", 17}, {"Creation Time", 12}}),
        ids("Inventor Document Summary Information", {{"Category", 2}, {"Manager", 14}, {"Company", 15}}),
        ids("Design Tracking Properties",
            {{"Creation Time", 4}, {"Part Number", 5}, {"Project", 7}, {"Cost Center", 9}, {"Checked By", 10},
             {"Date Checked", 11}, {"Engr Approved By", 12}, {"Engr Date Approved", 13}, {"User Status", 17},
             {"Material", 20}, {"Part Property Revision Id", 21}, {"Catalog Web Link", 23}, {"Part Icon", 28},
             {"Description", 29}, {"Vendor", 30}, {"Cost", 36}, {"Standard", 37}, {"Design Status", 40},
             {"Designer", 41}, {"Engineer", 42}, {"Authority", 43}, {"Manufacturer", 48}, {"Stock Number", 55},
             {"Categories", 56}, {"Mass", 58}, {"SurfaceArea", 59}, {"Volume", 60}, {"Density", 61},
             {"Appearance", 72}})};
    for (const auto& set : sets) {
        if (set.set != setName) continue;
        // An absent name gives the size of the list, which fails the range check and becomes 0. No
        // id in the tables is 0, so callers can take 0 as "no standard id" and make a number from
        // the property's position.
        const std::size_t at = set.names.find(name);
        return at < set.ids.size() ? set.ids[at] : 0;
    }
    // The set of user defined properties and a document's own sets end here; their properties are
    // numbered by position instead.
    return 0;
}

// The members every document has in the three standard sets besides what its fixture lists,
// as Inventor makes them for a new document: empty texts, and "Part Number" the file's name
// without its extension (a virtual component's empty).
struct StandardMembers {
    // The set's display name, compared exactly with the name in the document.
    std::string_view set;
    FewNames names;
};
const std::vector<StandardMembers>& standardMembers() {
    // The set of user defined properties has no entry, so nothing is added to it. Properties that
    // hold dates, numbers or pictures, such as "Creation Time", "Cost" and "Thumbnail", are left
    // out too: they exist where the fixture gives them.
    static const std::vector<StandardMembers> members = {
        {"Inventor Summary Information",
         FewNames({"Title", "Subject", "Author", "Keywords", "Comments", "Last Saved By", "Revision Number"})},
        {"Inventor Document Summary Information", FewNames({"Category", "Manager", "Company"})},
        {"Design Tracking Properties",
         FewNames({"Part Number", "Project", "Cost Center", "Checked By", "Engr Approved By", "User Status",
                   "Catalog Web Link", "Description", "Vendor", "Standard", "Designer", "Engineer", "Authority",
                   "Manufacturer", "Stock Number", "Categories"})}};
    return members;
}

// Adds the standard members a set lacks, after those it has. Asked at every look at a set
// through its document's sets, which almost always have them all: a set's names are looked up
// once each in the standard names, rather than each standard name searched for through the set.
void addStandardMembers(PropertySet& set, const std::string& partNumber) {
    // Changes the stored set itself rather than a copy, so an added member can be written to
    // afterwards like one from the fixture. The document is not marked dirty by this.
    for (const auto& [setName, names] : standardMembers()) {
        if (set.name != setName) continue;
        // Each name has one bit in a 64-bit mask. A longer list would shift past its width, which
        // is undefined.
        assert(names.size() <= 64);
        std::uint64_t present = 0;  // bit i: names[i]
        std::size_t found = 0;
        for (const auto& p : set.properties) {
            const std::size_t at = names.find(p.name);
            // A name listed twice in the set is counted once. Otherwise the second one could bring
            // `found` up to the full count while another member is still missing, and the early
            // return below would skip it.
            if (at < names.size() && !((present >> at) & 1)) {
                present |= std::uint64_t{1} << at;
                ++found;
            }
        }
        // The usual case: nothing is missing, so the list is not touched and references into it
        // stay valid. Past this point the list may be reallocated, and references to its
        // properties must be taken again.
        if (found == names.size()) return;
        // Made at their size: a document's sets stay as long as it is open.
        set.properties.reserve(set.properties.size() + names.size() - found);
        // Example: a summary set with "Title" and "Author" has found = 2 of 7, so room is made for
        // 5 more, and "Subject", "Keywords", "Comments", "Last Saved By" and "Revision Number" are
        // appended in that order.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!((present >> i) & 1))
                set.properties.push_back({std::string(names[i]), names[i] == "Part Number" ? Value(partNumber) : Value("")});
        }
        // The standard set names differ from one another, so no later entry can match.
        return;
    }
}

// Completes each set in the list. Sets whose name is not a standard one with listed members pass
// through unchanged.
void addStandardMembers(std::vector<PropertySet>& sets, const std::string& partNumber) {
    for (auto& set : sets) addStandardMembers(set, partNumber);
}

// A set's format identifier: a standard set's own, a set of the CAD's own one made from its name.
std::string formatIdOf(const std::string& setName) {
    // Both this loop and the one in isFormatIdOf() must give a standard set its listed identifier;
    // a client may use the text answered by InternalName to ask for the set again.
    for (const auto& st : standardSets()) {
        if (setName == st.name) return st.fmtid;
    }
    // Holds 12 digits and the closing null, 13 characters in all.
    char tail[16];
    // The mask keeps 48 bits, which is what 12 hexadecimal digits can show, so the text keeps its
    // length. std::hash promises equal results within one run of the program, so these identifiers
    // are not fit to be stored and compared in a later run.
    std::snprintf(tail, sizeof tail, "%012llX", static_cast<unsigned long long>(std::hash<std::string>{}(setName) & 0xFFFFFFFFFFFFULL));
    return std::string("{A1B2C3D4-0000-0000-0000-") + tail + "}";
}

// Whether `key` is the set's format identifier (in any letter case): a standard set's is
// compared as it stands, without making its text.
bool isFormatIdOf(const std::string& setName, const std::string& key) {
    // The set's name decides which identifier counts: once it is a standard name, the result of
    // that one comparison is final and no identifier is made from the name.
    for (const auto& st : standardSets()) {
        if (setName == st.name) return samePath(st.fmtid, key);
    }
    // Makes the identifier anew from the name and compares it. This costs a hash and a formatted
    // text per call, which the standard sets avoid above.
    return sameText(formatIdOf(setName), key);
}

// A unit's factor to Inventor's database units (cm, rad) and the database unit itself.
std::pair<double, std::string> unitFactor(const std::string& units) {
    // Multiplying by the factor goes to database units and dividing comes back: 25.4 mm * 0.1 =
    // 2.54 cm, and 2.54 cm / 2.54 = 1 in.
    static const std::map<std::string, std::pair<double, std::string>> table = {
        {"mm", {0.1, "cm"}}, {"cm", {1.0, "cm"}}, {"m", {100.0, "cm"}}, {"in", {2.54, "cm"}},
        {"deg", {M_PI / 180.0, "rad"}}, {"rad", {1.0, "rad"}}};
    const auto it = table.find(units);
    // A unit that is not in the table keeps its value and counts as its own database unit.
    // CompatibleUnits relies on this to recognise an unknown unit.
    return it == table.end() ? std::pair<double, std::string>{1.0, units} : it->second;
}

// The flat pattern text that WriteDataToFile writes for a sheet metal document whose data has no
// "dxf" text of its own. DXF is read as pairs of lines, a group code and then its value, so lines
// must be added or removed in pairs.
const char* kCannedDxf =
    "  0\nSECTION\n  2\nHEADER\n  9\n$HANDSEED\n  5\n30\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
    "  0\nLINE\n  5\n2A\n  8\nG\n 10\n0.0\n 20\n0.0\n 11\n100.0\n 21\n0.0\n"
    "  0\nLWPOLYLINE\n  5\n2F\n  8\n0\n 90\n4\n 10\n0.0\n 20\n0.0\n  0\nENDSEC\n  0\nEOF\n";

}  // namespace invsim_detail

using namespace invsim_detail;

// The identity under which the simulated program is known to COM clients; the constructor hands it
// to the base class.
ProgramInfo program() {
    ProgramInfo info;
    info.progId = "Inventor.Application";
    // The parse result is dereferenced without a test, so the literal must stay a well-formed
    // identifier.
    info.clsid = *com::Guid::parse("{B6B5DC40-96E3-11D2-B774-0060B0F159EF}");
    info.name = "Inventor";
    return info;
}

// The order is part of the contract. PropertySets puts these sets first in this order, positions
// are matched against it, and index 3 is used by number in several places to mean the set of user
// defined properties. A set put in front of it would break those.
const std::vector<StandardSet>& standardSets() {
    static const std::vector<StandardSet> sets = {
        {"Inventor Summary Information", "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}"},
        {"Inventor Document Summary Information", "{D5CDD502-2E9C-101B-9397-08002B2CF9AE}"},
        {"Design Tracking Properties", "{32853F0F-3444-11D1-9E93-0060B03C1CA6}"},
        {"Inventor User Defined Properties", "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"}};
    return sets;
}

// The table pairs each extension with the document kind that documentTypeOf() and
// componentDefinition() test for. Two extensions, .idw and .dwg, share the kind "drawing".
Inventor::Inventor(fs::path root)
    : Model(program(), std::move(root),
            {{".ipt", "part"}, {".iam", "assembly"}, {".idw", "drawing"}, {".dwg", "drawing"}, {".ipn", "presentation"}}) {
    // Gives the add-ins a start from an empty description, so they are set up even before
    // started() brings those of a fixture.
    loadAddIns(Value::object());
}

// Puts the active document into in-place editing of the occurrence at `chain`. editTop_ does not
// own the document and must be locked before use; an empty chain means that no edit is in
// progress.
void Inventor::beginEdit(const Chain& chain) {
    editTop_ = store().active();
    editChain_ = chain;
}

// Stores the selection in the document's data, where selectSet() reads it at each look: a text
// item is an occurrence path, another item stands for a face. A path that is not open is passed
// over without an error.
void Inventor::setSelection(const std::string& path, const Value& selection) {
    if (auto doc = store().find(path)) doc->data["selection"] = selection;
}

// Runs once the start documents are in the store. Those shown at that point count as opened by the
// user, which keeps closeAndSweep() from closing them as mere references.
void Inventor::started(const FixtureStart& start) {
    for (const auto& d : store().documents()) {
        if (d->visible) explicit_.insert(d.get());
    }
    // The number of times Ready answers false before it answers true.
    notReady_ = start.application.value("notReady", 0);
    loadAddIns(start.application);
    // application() answers a more general type, while setStored() belongs to SimObject, hence the
    // cast.
    auto app = std::static_pointer_cast<SimObject>(application());
    if (start.application.contains("hwnd")) app->setStored("MainFrameHWND", com::fromValue(start.application["hwnd"]));
    // SoftwareVersion reads "Major" from the application's stored values at each call, so a value
    // set here also shows in DisplayVersion: 28 gives "2028".
    if (start.application.contains("major")) app->setStored("Major", com::fromValue(start.application["major"]));
    installTypeLibrary(start.application);
}

// Answers the document being edited in place, or else the active document, or null when there is
// none.
std::shared_ptr<Document> Inventor::activeEdit() {
    auto top = store().active();
    if (!top) return nullptr;
    auto editTop = editTop_.lock();
    // An edit counts while its top document is the active one. If another document has become
    // active, the chain is left alone and has no effect until its own document is active again.
    if (editTop == top && !editChain_.empty()) {
        try {
            // A virtual component has no document, so placed() gives null and the top document is
            // answered. The same happens when the chain no longer leads to an occurrence and the
            // store throws.
            if (auto doc = placed(store().occurrenceAt(top, editChain_))) return doc;
        } catch (const StoreError&) {
        }
    }
    return top;
}

// Opens a document on the client's behalf and records it in explicit_, so that the closing of
// another document does not sweep it away.
std::shared_ptr<Document> Inventor::openExplicit(const std::string& path, bool visible) {
    auto doc = guarded([&] { return store().open(path, visible); });
    explicit_.insert(doc.get());
    // A document opened visibly ends an edit in progress. One opened hidden leaves it as it is.
    if (visible) editChain_.clear();
    return doc;
}

// Closes a document, then every document loaded only because a closed one used it. Each open
// document's users are counted once; closing one lowers the counts of what it used, so the
// sweep is linear in the documents and their references however many are open.
void Inventor::closeAndSweep(const std::shared_ptr<Document>& doc) {
    // These tables are keyed by the document's address. The entries go before the document does,
    // since a document made later could get the same address and would inherit them.
    explicit_.erase(doc.get());
    bomViewState_.erase(doc.get());
    // The edit ends with its top document; editing state must not outlive the document the chain
    // starts from.
    if (editTop_.lock() == doc) editChain_.clear();
    // Closed before the list of open documents is read below, so its own references are not
    // counted and what it alone used starts with a count of zero.
    closeDocument(doc);
    // Lowers the ASCII letters, so that a reference written in another letter case still counts
    // for the same document.
    const auto key = [](std::string path) {
        for (char& c : path) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return path;
    };
    // A copy of the list: the store's own list changes as documents are closed below, and these
    // pointers keep the documents alive until the sweep is over.
    const std::vector<std::shared_ptr<Document>> open = store().documents();
    std::unordered_map<std::string, int> users;
    std::unordered_map<std::string, std::shared_ptr<Document>> byPath;
    // What each document uses, by lowered path. A path listed twice is entered twice here and
    // counted twice in `users`, so the counts come out even again when the document is closed.
    std::unordered_map<const Document*, std::vector<std::string>> uses;
    for (const auto& d : open) {
        const std::string self = key(d->path);
        byPath.emplace(self, d);
        auto& used = uses[d.get()];
        for (const auto& dep : d->dependencies()) {
            std::string k = key(dep);
            // A document that refers to itself must not count as its own user, or its count could
            // not come down to zero.
            if (k == self) continue;
            used.push_back(k);
            ++users[k];
        }
    }
    // True for a document that neither was opened on request nor is shown. Such a document is open
    // for the sake of its users and may go when they are gone.
    const auto loadedOnly = [&](const std::shared_ptr<Document>& d) { return !explicit_.count(d.get()) && !d->visible; };
    std::vector<std::shared_ptr<Document>> unused;
    for (const auto& d : open)
        if (loadedOnly(d) && users[key(d->path)] == 0) unused.push_back(d);
    // Example: A uses B and B uses C, and A has been closed. B starts with no users and C with
    // one. B is closed, which lowers C to zero, so C is added and closed in the next round.
    while (!unused.empty()) {
        const auto d = unused.back();
        unused.pop_back();
        bomViewState_.erase(d.get());
        closeDocument(d);
        for (const auto& k : uses[d.get()]) {
            // A document is added at the moment its count reaches zero, so it cannot be added
            // twice. Those with no users from the start are in nobody's list and are not counted
            // down.
            if (--users[k] != 0) continue;
            const auto found = byPath.find(k);
            if (found != byPath.end() && loadedOnly(found->second)) unused.push_back(found->second);
        }
    }
}

// ---- application ----------------------------------------------------------------------------

std::shared_ptr<SimObject> Inventor::makeApplication() {
    // Builds the root object. Its properties ask the store when they are read, so the object can
    // be made before a document is open and stays right as documents come and go.
    auto app = newObject("Application");
    app->value("SilentOperation", false);
    app->value("MainFrameHWND", 0x2A0F4, false);
    app->value("Major", 28, false);
    app->property("Type", [](const Args&) { return Variant(values::kApplicationObject); });
    // Each read uses up one refusal: with notReady_ at 2 the answers are false, false, true, and
    // true from then on. Reading this property therefore changes state.
    app->property("Ready", [this](const Args&) {
        if (notReady_ > 0) {
            --notReady_;
            return Variant(false);
        }
        return Variant(true);
    });
    app->property("SoftwareVersion", [this, app](const Args&) {
        return Variant(kept("version", [this, app] {
            auto v = newObject("SoftwareVersion");
            // Both members go back to the application's stored value and keep no copy, so
            // started() may still change it after this object was made.
            v->property("Major", [app](const Args&) { return app->stored("Major"); });
            v->property("DisplayVersion", [app](const Args&) { return Variant("20" + app->stored("Major").toString()); });
            return v;
        }));
    });
    app->property("ActiveDocument", [this](const Args&) {
        // With no active document the client gets Nothing rather than an error, as with
        // ActiveEditDocument below.
        const auto doc = store().active();
        return doc ? Variant(document(doc)) : Variant::nothing();
    });
    // Differs from ActiveDocument during an in-place edit: this answers the document of the edited
    // occurrence, the other one its top document.
    app->property("ActiveEditDocument", [this](const Args&) {
        const auto doc = activeEdit();
        return doc ? Variant(document(doc)) : Variant::nothing();
    });
    app->property("Documents", [this](const Args&) { return Variant(documents()); });
    app->property("UserInterfaceManager", [this](const Args&) { return Variant(userInterfaceManager()); });
    app->property("CommandManager", [this](const Args&) { return Variant(commandManager()); });
    app->property("FileOptions", [this](const Args&) {
        return Variant(kept("fileOptions", [this] {
            auto o = newObject("FileOptions");
            o->value("ProjectsPath", "");
            return o;
        }));
    });
    app->property("TransientObjects", [this](const Args&) { return Variant(transientObjects()); });
    app->property("TransientGeometry", [this](const Args&) {
        return Variant(kept("transientGeometry", [this] {
            auto g = newObject("TransientGeometry");
            // A bare object without members. The matrix whose cells can be read is the one an
            // occurrence's Transformation makes.
            g->method("CreateMatrix", [this](const Args&) { return Variant(newObject("Matrix")); }, 0, 0);
            return g;
        }));
    });
    app->property("ApplicationAddIns", [this](const Args&) { return Variant(applicationAddIns()); });
    // The addresses in explicit_ mean nothing once the program's documents are gone, so the set is
    // emptied after quitting.
    app->method("Quit", [this](const Args&) {
        quit();
        explicit_.clear();
        return Variant();
    }, 0, 0);
    return app;
}

std::shared_ptr<SimObject> Inventor::documents() {
    // The list asks the store at each enumeration, so one Documents object stays valid while
    // documents open and close. An item goes by its FullFileName.
    return kept("documents", [this] {
        auto list = newObject("Documents");
        list->collection(
            [this] {
                std::vector<Variant> out;
                for (const auto& d : store().documents()) out.emplace_back(document(d));
                return out;
            },
            [](const Variant& v) { return v.toDispatch()->get("FullFileName").toString(); });
        list->method("Open", [this](const Args& args) {
            const std::string path = args[0].toString();
            // The second argument may be left out and then means a visible document, which also
            // ends an in-place edit.
            const bool visible = args.get(1, true).toBool();
            // A document Inventor has open answers for its path however its letters are cased,
            // before the disk (whose names may compare case by case) is asked.
            if (!store().find(path) && !store().exists(path)) throw failure("File not found: " + path);
            return Variant(document(openExplicit(path, visible)));
        }, 1, 2);
        list->method("CloseAll", [this](const Args&) {
            // Works on a copy, since each closing changes the store's list. No sweep is needed
            // because the loaded references are in the list as well.
            const auto docs = store().documents();
            for (const auto& d : docs) closeDocument(d);
            explicit_.clear();
            editChain_.clear();
            return Variant();
        }, 0, 1);
        return list;
    });
}

// ---- documents ------------------------------------------------------------------------------

// The document objects are held (see held()) one per open document; their members are made once per kind and
// each object holds only its document.
struct Inventor::DocumentRef {
    // Owns the document, so that a client's object for a closed document can still be asked;
    // openDocument() then fails it in an orderly way.
    std::shared_ptr<Document> doc;
};

// The entry check of document members that need an open document. The answered reference points
// into the state of the object being called and is good for the length of that call.
const std::shared_ptr<Document>& Inventor::openDocument(const Args& args) {
    const auto& doc = args.self().state<DocumentRef>().doc;
    requireOpen(doc);
    return doc;
}

// Adds the members to a prototype, not to one document's object. No lambda here may capture a
// particular document at this level; each finds its own through args.self().
void Inventor::addDocumentMembers(SimObject& obj, bool withDefinition) {
    // A member read while the document is open: fails as Inventor does once it is closed.
    const auto getter = [this](auto fn) {
        // `fn` is copied into the member, as the prototype outlives this function. What it returns
        // is wrapped into a Variant, so the lambdas below can return plain values or objects.
        return [this, fn](const Args& args) {
            const auto& doc = openDocument(args);
            return Variant(fn(doc, args));
        };
    };
    // The object type is the same for all kinds of document. DocumentType below is the one that
    // tells parts, assemblies and drawings apart.
    obj.property("Type", getter([](const std::shared_ptr<Document>&, const Args&) { return values::kDocumentObject; }));
    obj.property("DocumentType", getter([this](const std::shared_ptr<Document>& doc, const Args&) {
        return constant(documentTypeOf(*doc));
    }));
    // Empty until the document has been given a file name, as the "unsaved" mark says.
    // FullDocumentName and the File object answer the path in either case. Setting the property
    // moves the document in the store and clears the mark.
    obj.property(
        "FullFileName",
        getter([](const std::shared_ptr<Document>& doc, const Args&) { return doc->data.value("unsaved", false) ? std::string() : doc->path; }),
        [this](const Args& args, const Variant& value) {
            const auto& doc = openDocument(args);
            store().move(*doc, store().resolve(value.toString()));
            doc->data["unsaved"] = false;
        });
    obj.property("DisplayName", getter([](const std::shared_ptr<Document>& doc, const Args&) { return doc->fileName(); }));
    obj.property("FullDocumentName", getter([](const std::shared_ptr<Document>& doc, const Args&) { return doc->path; }));
    obj.property("ActiveMaterial", getter([this](const std::shared_ptr<Document>& doc, const Args&) {
        // A document without a material fails here, while ActiveAppearance below answers an object
        // even when no colour is given.
        if (!doc->data.contains("material")) throw failure("No material");
        auto m = newObject("Asset");
        m->value("DisplayName", doc->data["material"].get<std::string>(), false);
        return m;
    }));
    obj.property("ActiveAppearance", getter([this](const std::shared_ptr<Document>& doc, const Args&) {
        auto appearance = newObject("Asset");
        // The colour is copied when the property is read. A client that wants to see a later
        // change must ask the document for its appearance again.
        const Value rgb = doc->data.value("color", Value());
        appearance->collection([this, rgb] {
            std::vector<Variant> out;
            auto other = newObject("AssetValue");
            // A value that is not a colour comes first, so a reader has to pick "generic_diffuse"
            // by name and not take the first item.
            other->value("Name", "generic_reflectivity", false);
            other->value("Value", 0.5, false);
            out.emplace_back(other);
            // The diffuse value is present when the fixture gives a colour as three numbers, red,
            // green and blue. In other cases the list ends after the first value.
            if (rgb.is_array() && rgb.size() == 3) {
                auto diffuse = newObject("AssetValue");
                diffuse->value("Name", "generic_diffuse", false);
                auto color = newObject("Color");
                color->value("Red", rgb[0].get<int>(), false);
                color->value("Green", rgb[1].get<int>(), false);
                color->value("Blue", rgb[2].get<int>(), false);
                diffuse->value("Value", Variant(color), false);
                out.emplace_back(diffuse);
            }
            return out;
        });
        return appearance;
    }));
    obj.property("SubType", getter([](const std::shared_ptr<Document>& doc, const Args&) { return doc->data.value("subType", std::string()); }));
    // Drawings come in two formats with the same DocumentType; the extension tells them apart.
    obj.property("IsInventorDWG", getter([](const std::shared_ptr<Document>& doc, const Args&) {
        return fs::path(doc->path).extension().string() == ".dwg";
    }));
    obj.property("Dirty", getter([](const std::shared_ptr<Document>& doc, const Args&) { return doc->dirty; }),
                  [this](const Args& args, const Variant& v) {
                      const auto& doc = openDocument(args);
                      doc->dirty = v.toBool();
                  });
    obj.property("ReservedForWriteByMe", getter([](const std::shared_ptr<Document>& doc, const Args&) { return doc->data.value("reserved", false); }),
                  [this](const Args& args, const Variant& v) {
                      const auto& doc = openDocument(args);
                      doc->data["reserved"] = v.toBool();
                  });
    obj.property("ModelStateName", getter([](const std::shared_ptr<Document>& doc, const Args&) {
        // An empty activeConfiguration stands for the primary state. ActiveModelState of a
        // document and of an occurrence translate it in the same way, and the three must agree.
        return doc->activeConfiguration.empty() ? std::string("[Primary]") : doc->activeConfiguration;
    }));
    obj.property("PropertySets", getter([this](const std::shared_ptr<Document>& doc, const Args&) {
        // The lambda answers where the list of sets is, not a copy of it. It is asked again at
        // each use and keeps the document alive, so the pointer it gives is fresh each time.
        return propertySets(doc, documentKey(doc) + "/sets", [doc] { return &doc->propertySets; });
    }));
    if (withDefinition) {
        obj.property("ComponentDefinition", getter([this](const std::shared_ptr<Document>& doc, const Args&) { return componentDefinition(doc); }));
    }
    obj.property("ActivatedObject", getter([this](const std::shared_ptr<Document>& doc, const Args&) {
        // Answers the edited occurrence for the document in which the edit began. For other
        // documents, and when no edit is in progress, it is Nothing.
        if (editTop_.lock() == doc && !editChain_.empty()) return Variant(occurrence(doc, editChain_));
        return Variant::nothing();
    }));
    // Collects the loaded documents that `doc` uses, either the direct ones or those at any depth.
    // Example: A uses B and C, and B uses D. The direct list is B, C; the full one is B, D, C, as
    // each document is followed by its own references.
    const auto referenced = [this](const std::shared_ptr<Document>& doc, bool all) {
        std::vector<Variant> out;
        std::vector<std::shared_ptr<Document>> seen;
        // A std::function, because the lambda calls itself and needs a name with a known type to
        // do so.
        std::function<void(const std::shared_ptr<Document>&)> walk = [&](const std::shared_ptr<Document>& d) {
            for (const auto& path : d->dependencies()) {
                auto dep = store().find(path);
                // A reference that is not loaded is left out. One met before is skipped, which
                // lists a shared part once and also stops the walk when references lead in a
                // circle.
                if (!dep || std::find(seen.begin(), seen.end(), dep) != seen.end()) continue;
                seen.push_back(dep);
                out.emplace_back(document(dep));
                if (all) walk(dep);
            }
        };
        walk(doc);
        return out;
    };
    obj.property("ReferencedDocuments", getter([this, referenced](const std::shared_ptr<Document>& doc, const Args&) {
        auto list = newObject("DocumentsEnumerator");
        // The walk runs when the client enumerates the list, so documents opened after the
        // property was read are included.
        list->collection([referenced, doc] { return referenced(doc, false); });
        return list;
    }));
    obj.property("AllReferencedDocuments", getter([this, referenced](const std::shared_ptr<Document>& doc, const Args&) {
        auto list = newObject("DocumentsEnumerator");
        list->collection([referenced, doc] { return referenced(doc, true); });
        return list;
    }));
    obj.property("File", getter([this](const std::shared_ptr<Document>& doc, const Args&) {
        return kept(documentKey(doc) + "/file", [this, doc] {
            auto file = newObject("File");
            file->property("FullFileName", [doc](const Args&) { return Variant(doc->path); });
            file->property("ReferencedFileDescriptors", [this, doc](const Args&) { return Variant(fileDescriptors(doc)); });
            return file;
        });
    }));
    obj.property("ReferencedFileDescriptors", getter([this](const std::shared_ptr<Document>& doc, const Args&) { return fileDescriptors(doc); }));
    obj.property("SelectSet", getter([this](const std::shared_ptr<Document>& doc, const Args&) { return selectSet(doc); }));
    obj.property("Views", getter([this](const std::shared_ptr<Document>& doc, const Args&) { return views(doc); }));
    obj.property("UnitsOfMeasure", getter([this](const std::shared_ptr<Document>&, const Args&) { return unitsOfMeasure(); }));
    obj.method("Save", [this](const Args& args) {
        const auto& doc = openDocument(args);
        // A document without a file name has nowhere to be saved to; SaveAs or setting
        // FullFileName gives it one and clears the mark.
        if (doc->data.value("unsaved", false)) throw failure("The document has no file name.");
        guarded([&] { store().save(*doc); });
        return Variant();
    }, 0, 0);
    obj.method("Save2", [this](const Args& args) {
        const auto& doc = openDocument(args);
        guarded([&] { store().save(*doc); });
        return Variant();
    }, 0, 1);
    obj.method("SaveAs", [this](const Args& args) {
        const auto& doc = openDocument(args);
        const std::string target = store().resolve(args[0].toString());
        const bool copy = args.get(1, false).toBool();
        if (target.empty()) throw failure("Empty file name.");
        const std::string ext = fs::path(target).extension().string();
        // Saving a copy under a picture's extension writes an image and leaves the document, its
        // name and its dirty mark alone. The extension is compared as written, in lower case.
        if (copy && (ext == ".bmp" || ext == ".png")) {
            QImage image(320, 240, QImage::Format_RGB32);
            // The blue part comes from the path's length, which tends to give different documents
            // different pictures: a path of 20 characters gives 140, one of 40 gives 280 % 255 =
            // 25.
            image.fill(QColor(40, 90, static_cast<int>(doc->path.size() * 7 % 255)));
            if (!image.save(QString::fromStdString(target), ext == ".png" ? "PNG" : "BMP"))
                throw failure("Cannot write " + target);
            return Variant();
        }
        // Two open documents must not share a path, since the store finds a document by it. Saving
        // onto the document's own path is allowed.
        if (auto other = store().find(target); other && other != doc) throw failure("A document with that name is open: " + target);
        // Taken before saving, because saving under a new name changes doc->path and repoint()
        // needs the old one.
        const std::string before = doc->path;
        guarded([&] { store().saveAs(*doc, target, copy); });
        // A copy leaves the open document under its own name. Otherwise the document now has a
        // file name, and the store is told to move from the old path to the new.
        if (!copy) {
            doc->data["unsaved"] = false;
            store().repoint(before, target);
        }
        return Variant();
    }, 1, 2);
    obj.method("Close", [this](const Args& args) {
        const auto& doc = openDocument(args);
        // The first argument, false when left out, asks to skip saving. Without it a changed
        // document is saved first, and if that fails the exception leaves the document open.
        if (!args.get(0, false).toBool() && doc->dirty) guarded([&] { store().save(*doc); });
        closeAndSweep(doc);
        return Variant();
    }, 0, 1);
    obj.method("Rebuild", [this](const Args& args) {
        const auto& doc = openDocument(args);
        // Counts the rebuilds in the document's data, starting from 0 when there is no count yet.
        // The document is not marked dirty by it.
        doc->data["rebuilds"] = doc->data.value("rebuilds", 0) + 1;
        return Variant();
    }, 0, 0);
    obj.method("Rebuild2", [this](const Args& args) {
        const auto& doc = openDocument(args);
        doc->data["rebuilds"] = doc->data.value("rebuilds", 0) + 1;
        return Variant(true);
    }, 0, 1);
    obj.method("Update2", [this](const Args& args) {
        // Called for its check: the update itself does nothing, but on a closed document it has to
        // fail.
        openDocument(args);
        return Variant();
    }, 0, 1);
}

std::shared_ptr<SimObject> Inventor::document(const std::shared_ptr<Document>& doc) {
    return held(heldKey(doc), [this, &doc] {
        // The three prototypes are made together at the first document, so testing one of them is
        // enough. The lambda captures `doc` by reference and therefore must run before this
        // function returns.
        if (!documentKind_) {
            documentKind_ = newObject("Document");
            addDocumentMembers(*documentKind_, false);
            modelDocumentKind_ = newObject("Document");
            addDocumentMembers(*modelDocumentKind_, true);
            // A drawing has no component definition but parameters of its own.
            drawingDocumentKind_ = newObject("Document");
            addDocumentMembers(*drawingDocumentKind_, false);
            drawingDocumentKind_->property("Parameters", [this](const Args& args) {
                const auto& doc = openDocument(args);
                return Variant(parameters(doc));
            });
        }
        // Parts and assemblies have a component definition.
        const std::string typeName = documentTypeOf(*doc);
        const bool model = typeName == "kPartDocumentObject" || typeName == "kAssemblyDocumentObject";
        // Presentations and documents of unknown type fall to the plain prototype, where asking
        // for ComponentDefinition or Parameters fails as a member that does not exist.
        const auto& kind = model ? *modelDocumentKind_ : typeName == "kDrawingDocumentObject" ? *drawingDocumentKind_ : *documentKind_;
        return SimObject::ofKind(kind, DocumentRef{doc});
    });
}

// The collection is worked out at each enumeration, so a document that becomes visible later shows
// its view through the same list.
std::shared_ptr<SimObject> Inventor::views(const std::shared_ptr<Document>& doc) {
    auto list = newObject("Views");
    list->collection([this, doc] {
        std::vector<Variant> out;
        // A document opened hidden has no view. Code that wants a picture has to open the document
        // visibly first.
        if (!doc->visible) return out;
        // Kept under the document's key, so that repeated looks at the collection give the same
        // view object.
        auto view = kept(documentKey(doc) + "/view", [this, doc] {
            auto v = newObject("View");
            v->method("Fit", [](const Args&) { return Variant(); }, 0, 1);
            v->method("SaveAsBitmap", [this, doc](const Args& args) {
                requireOpen(doc);
                // Width and height are the second and third arguments, 400 each when left out. The
                // colour below depends on the path's length as in SaveAs, with 13 as the factor.
                QImage image(static_cast<int>(args.get(1, 400).toInt()), static_cast<int>(args.get(2, 400).toInt()),
                             QImage::Format_RGB32);
                image.fill(QColor(200, 120, static_cast<int>(doc->path.size() * 13 % 255)));
                // Written as PNG whatever extension the name has, because the format is passed
                // explicitly.
                if (!image.save(QString::fromStdString(args[0].toString()), "PNG")) throw failure("Cannot write the image");
                return Variant();
            }, 1, 4);
            return v;
        });
        out.emplace_back(view);
        return out;
    });
    return list;
}

// ---- properties -----------------------------------------------------------------------------

// The property objects are handed out by the thousand during a structure read: their members are
// made once per kind (propertyKinds()) and each object holds only what it stands for.
struct Inventor::PropertiesRef {
    // State of a PropertySets object. It serves a document's sets as well as those of a virtual
    // component; `sets` hides which, and `key` is the stem of the names under which the set
    // objects are held.
    std::shared_ptr<Document> doc;
    std::string key;
    Sets sets;
    // The text for a missing "Part Number", fixed when the object is made. A later change of the
    // file's name does not alter it.
    std::string partNumber;
    // The sets last answered: the collection holds its items, so that each Item asked of it
    // answers them again rather than new ones.
    std::vector<Variant> answered;
};

// Where a set is found: its document, the list of sets it is in and its name; shared by the set's
// object and the objects of its properties.
struct Inventor::SetPlace {
    // Shared and constant: a set may have many properties, and each property object then costs a
    // pointer rather than its own copies of these fields.
    std::shared_ptr<Document> doc;
    Sets sets;
    std::string setName;
};

struct Inventor::PropertySetRef {
    // `fmtid` and `userDefined` follow from the set's name and are worked out once, when the
    // object is made.
    std::shared_ptr<const SetPlace> place;
    std::string fmtid;
    bool userDefined = false;
};

struct Inventor::PropertyRef {
    std::shared_ptr<const SetPlace> place;
    std::string name;
    // Where the set and the property stood when last found: names are unique in a document's
    // sets and in a set, so a position whose name still matches is the one a search finds.
    std::size_t setAt = 0;
    // A hint that findNamed() corrects whenever it is out of date. After a successful look-up it
    // is the property's true position, which PropId uses to number it.
    std::size_t propertyAt = 0;
};

namespace {

// The item of that exact name, looked for through the whole list (and `at` moved to it); null
// when absent.
template <class Item>
Item* searchNamed(std::vector<Item>& items, const std::string& name, std::size_t& at) {
    // `at` is changed on success alone, so a failed search leaves the old hint in place.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == name) {
            at = i;
            return &items[i];
        }
    }
    return nullptr;
}

// The item of that exact name, looked for at `at` first, where it nearly always still is (every
// member of a property object looks for its set and itself); null when absent.
template <class Item>
inline Item* findNamed(std::vector<Item>& items, const std::string& name, std::size_t& at) {
    // The list may have become shorter since the hint was stored, so the position is checked
    // before it is used.
    if (at < items.size()) {
        const std::string& there = items[at].name;
        // The lengths are compared first, which keeps memcmp from reading past the end of the
        // shorter text.
        if (there.size() == name.size() && std::memcmp(there.data(), name.data(), name.size()) == 0) return &items[at];
    }
    return searchNamed(items, name, at);
}

}  // namespace

PropertySet& Inventor::currentSet(const std::shared_ptr<Document>& doc, const Sets& sets, const std::string& setName,
                                  std::size_t& at) {
    // The list is looked at only after this check. The answered reference lasts until sets are
    // added to the list or it is put into another order.
    requireOpen(doc);
    if (auto* set = findNamed(*sets(), setName, at)) return *set;
    throw failure("The property set no longer exists: " + setName);
}

// Finds a property again from names, set first and then property, and refreshes both hints on the
// way. The reference it gives must not be held across a call that may add members to the set.
Property& Inventor::currentProperty(PropertyRef& ref) {
    const SetPlace& place = *ref.place;
    requireOpen(place.doc);
    // A missing set and a missing property end in the same failure, since for the client the
    // property is gone in both cases.
    if (auto* set = findNamed(*place.sets(), place.setName, ref.setAt)) {
        if (auto* p = findNamed(set->properties, ref.name, ref.propertyAt)) return *p;
    }
    throw failure("The property no longer exists: " + ref.name);
}

void Inventor::makePropertyKinds() {
    // Each function that makes one of these objects calls this first, so the prototypes exist
    // whichever object is asked for first.
    if (propertiesKind_) return;

    // PropertySets: the four standard sets exist in every document, first and in Inventor's
    // order, with their standard members.
    propertiesKind_ = newObject("PropertySets");
    // The document's sets, in order: the standard four lead in theirs.
    const auto orderedSets = [this](SimObject& self) -> std::vector<PropertySet>& {
        // Answers the stored list itself, putting it into Inventor's order first if need be.
        // Objects made earlier are not harmed by the move: their position hints no longer match
        // and they search by name.
        auto& ref = self.state<PropertiesRef>();
        requireOpen(ref.doc);
        auto* list = ref.sets();
        // Set names are unique: the sets are in order when the standard four lead in theirs.
        const bool inOrder = list->size() >= standardSets().size() &&
                             std::equal(standardSets().begin(), standardSets().end(), list->begin(),
                                        [](const StandardSet& st, const PropertySet& s) { return s.name == st.name; });
        // Example: a list of "Custom" and "Design Tracking Properties" becomes the four standard
        // sets, the missing three empty, followed by "Custom".
        if (!inOrder) {
            std::vector<PropertySet> ordered;
            for (const auto& std : standardSets()) {
                auto it = std::find_if(list->begin(), list->end(), [&](const PropertySet& s) { return s.name == std.name; });
                ordered.push_back(it == list->end() ? PropertySet{std.name, {}} : *it);
            }
            // The other sets keep their order among themselves; skipping the standard names
            // prevents a set from being entered twice.
            for (const auto& s : *list) {
                if (std::none_of(standardSets().begin(), standardSets().end(), [&](const StandardSet& st) { return s.name == st.name; }))
                    ordered.push_back(s);
            }
            *list = std::move(ordered);
        }
        return *list;
    };
    // The same, each with its standard members.
    const auto currentSets = [orderedSets](SimObject& self) -> std::vector<PropertySet>& {
        // For callers that look at all sets. Item below uses the ordering step alone and completes
        // just the one set it answers.
        auto& list = orderedSets(self);
        addStandardMembers(list, self.state<PropertiesRef>().partNumber);
        return list;
    };
    const auto setsOf = [this, currentSets](SimObject& self) {
        auto& ref = self.state<PropertiesRef>();
        // This may reorder and extend the stored list, so it comes before the walk over it and not
        // during the walk.
        const auto& list = currentSets(self);
        std::vector<Variant> out;
        out.reserve(list.size());
        for (const auto& s : list) out.emplace_back(propertySet(ref.doc, ref.key, ref.sets, s.name));
        // Storing the objects keeps them alive, so asking for a set again later can give the same
        // object.
        ref.answered = out;
        return out;
    };
    propertiesKind_->enumerableOfSelf(setsOf);
    // At least 4, as the standard sets are created when the document lacks them.
    propertiesKind_->property("Count", [currentSets](const Args& args) { return Variant(static_cast<int>(currentSets(args.self()).size())); });
    // A set by position from 1, or by its format identifier (any letter case) or its name. Only
    // the set asked for is made, with its standard members; the collection holds it with those
    // it answered before.
    propertiesKind_->method("Item", [this, orderedSets](const Args& args) -> Variant {
        auto& ref = args.self().state<PropertiesRef>();
        auto& list = orderedSets(args.self());
        const Variant& k = args[0];
        // The size of the list stands for "not found yet" until the loop below sets a real
        // position.
        std::size_t at = list.size();
        if (const std::string* key = k.textIf()) {
            // The standard set the key names by its format identifier, if any (they lead the
            // list, so the first set the key finds is that one or one before it named as the key).
            std::size_t standard = standardSets().size();
            // Here too the size means "none". The loop stops at the first identifier that matches.
            for (std::size_t j = 0; j < standardSets().size() && standard == standardSets().size(); ++j) {
                if (samePath(standardSets()[j].fmtid, *key)) standard = j;
            }
            for (std::size_t i = 0; i < list.size() && at == list.size(); ++i) {
                // After ordering, the first four positions are the standard sets, so their
                // identifiers need no second comparison. Later sets have an identifier made from
                // the name, which is worked out and compared here.
                const bool byId = i < standardSets().size() ? i == standard : isFormatIdOf(list[i].name, *key);
                if (byId || list[i].name == *key) at = i;
            }
            if (at == list.size()) throw ComError(com::DISP_E_BADINDEX, std::nullopt, 0u);
        } else {
            // Counted from 1, as automation clients do: position 1 is index 0. Values below 1 or
            // past the end are refused with the COM error for a bad index.
            const auto pos = k.toInt();
            if (pos < 1 || pos > static_cast<std::int64_t>(list.size())) throw ComError(com::DISP_E_BADINDEX, std::nullopt, 0u);
            at = static_cast<std::size_t>(pos - 1);
        }
        addStandardMembers(list[at], ref.partNumber);
        Variant set(propertySet(ref.doc, ref.key, ref.sets, list[at].name));
        // Places for sets not asked for yet are left as empty variants. When the count has not
        // changed, the sets answered before stay as they are.
        if (ref.answered.size() != list.size()) ref.answered.resize(list.size());
        ref.answered[at] = set;
        return set;
    }, 1, 1);

    // PropertySet
    setKind_ = newObject("PropertySet");
    const auto current = [this](SimObject& self) -> PropertySet& {
        const SetPlace& place = *self.state<PropertySetRef>().place;
        // A set object keeps no position between calls. The search starts at the first place and
        // goes through the list when the name there is another.
        std::size_t at = 0;
        return currentSet(place.doc, place.sets, place.setName, at);
    };
    setKind_->property("Name", [current](const Args& args) { return Variant(current(args.self()).name); });
    setKind_->property("DisplayName", [current](const Args& args) { return Variant(current(args.self()).name); });
    // Answered from the object's own state, so the document is not asked.
    setKind_->property("InternalName", [](const Args& args) { return Variant(args.self().state<PropertySetRef>().fmtid); });
    setKind_->collectionOfSelf(
        [this, current](SimObject& self) {
            auto& ref = self.state<PropertySetRef>();
            std::vector<Variant> out;
            const auto& properties = current(self).properties;
            out.reserve(properties.size());
            // The index is passed on as the position hint, which spares the new property object
            // its first search.
            for (std::size_t i = 0; i < properties.size(); ++i)
                out.emplace_back(property(ref.place, properties[i].name, i));
            return out;
        },
        [](const Variant& v) { return v.toDispatch()->get("Name").toString(); });
    // Numbers the properties exactly as PropId does, and the two must be changed together. In the
    // user defined set the number is the position plus 2, so the third property has 4. Elsewhere
    // it is the standard id, or 1000 plus the position where there is none.
    setKind_->method("ItemByPropId", [this, current](const Args& args) {
        auto& ref = args.self().state<PropertySetRef>();
        const auto& set = current(args.self());
        const auto id = args[0].toInt();
        for (std::size_t i = 0; i < set.properties.size(); ++i) {
            int propId = 0;
            if (ref.userDefined) {
                propId = static_cast<int>(i) + 2;
            } else {
                const int standard = standardPropId(ref.place->setName, set.properties[i].name);
                propId = standard ? standard : 1000 + static_cast<int>(i);
            }
            if (propId == id) return Variant(property(ref.place, set.properties[i].name, i));
        }
        throw ComError(com::DISP_E_BADINDEX, std::nullopt, 0u);
    }, 1, 1);
    setKind_->method("Add", [this, current](const Args& args) {
        auto& ref = args.self().state<PropertySetRef>();
        PropertySet& set = current(args.self());
        // Other sets have a fixed membership. The value comes as the first argument and the name
        // as the second.
        if (!ref.userDefined) throw failure("Properties cannot be added to " + ref.place->setName);
        const std::string name = args.get(1, "").toString();
        // An empty name is refused with the same failure as a name already taken. Names must stay
        // unique in a set, because properties are found by name alone.
        if (name.empty() || set.find(name)) throw failure("The property already exists: " + name);
        set.properties.push_back({name, com::toValue(args[0])});
        ref.place->doc->dirty = true;
        // The new property was appended, so its position is the last one. References to other
        // properties of this set taken before the insertion may no longer be valid.
        return Variant(property(ref.place, name, set.properties.size() - 1));
    }, 1, 3);

    // Property
    propertyKind_ = newObject("Property");
    const auto currentOf = [this](SimObject& self) -> Property& { return currentProperty(self.state<PropertyRef>()); };
    propertyKind_->property("Name", [currentOf](const Args& args) { return Variant(currentOf(args.self()).name); });
    propertyKind_->property("DisplayName", [currentOf](const Args& args) { return Variant(currentOf(args.self()).name); });
    // Written out instead of using currentProperty(), because the number depends on the position
    // that findNamed() leaves in ref.propertyAt.
    propertyKind_->property("PropId", [this](const Args& args) {
        auto& ref = args.self().state<PropertyRef>();
        const SetPlace& place = *ref.place;
        requireOpen(place.doc);
        if (auto* set = findNamed(*place.sets(), place.setName, ref.setAt)) {
            if (findNamed(set->properties, ref.name, ref.propertyAt)) {
                const int i = static_cast<int>(ref.propertyAt);
                // Index 3 of the standard sets is the user defined one, whose properties are
                // numbered from 2 by position.
                if (place.setName == standardSets()[3].name) return Variant(i + 2);
                const int id = standardPropId(place.setName, ref.name);
                return Variant(id ? id : 1000 + i);
            }
        }
        throw failure("The property no longer exists: " + ref.name);
    });
    propertyKind_->property(
        "Value",
        [this, currentOf](const Args& args) {
            const Property& p = currentOf(args.self());
            const Value& v = p.value;
            // A marker in the fixture for a value that fails when read. It is tested first, so the
            // failure wins over the other special cases.
            if (v.is_object() && v.contains("_unreadable")) throw failure("The value cannot be read");
            // A picture (the thumbnail): Inventor answers it as an automation object.
            if (v.is_object() && v.contains("_picture")) return Variant(newObject("IPictureDisp"));
            // The estimated cost is a currency property: Inventor answers it as a currency value.
            if (v.is_number() && args.self().state<PropertyRef>().place->setName == "Design Tracking Properties" &&
                standardPropId("Design Tracking Properties", p.name) == 36) {
                return Variant::currency(v.get<double>());
            }
            return com::fromValue(v);
        },
        [this, currentOf](const Args& args, const Variant& value) {
            Property& p = currentOf(args.self());
            const Value next = com::toValue(value);
            // A property that holds a number refuses a text, as a mismatch of types. The other way
            // round is allowed, and the property then holds the number.
            if (p.value.is_number() && next.is_string()) throw failure("Type mismatch for " + p.name);
            p.value = next;
            args.self().state<PropertyRef>().place->doc->dirty = true;
        });
}

// The key decides which object is answered: a caller using the same key later gets the one held
// from before, and its own `sets` function is then not used.
std::shared_ptr<SimObject> Inventor::propertySets(const std::shared_ptr<Document>& doc, const std::string& key, Sets sets) {
    return held(key, [this, doc, key, &sets] {
        makePropertyKinds();
        // virtualDefinition() builds its keys with the word "virtual". A virtual component has no
        // file to take a part number from, so its default is empty; for a document "Bracket.ipt"
        // it is "Bracket".
        const bool isVirtual = key.find("/virtual") != std::string::npos;
        return SimObject::ofKind(
            *propertiesKind_, PropertiesRef{doc, key, std::move(sets), isVirtual ? std::string() : fs::path(doc->path).stem().string()});
    });
}

std::shared_ptr<SimObject> Inventor::propertySet(const std::shared_ptr<Document>& doc, const std::string& key, const Sets& sets,
                                                 const std::string& setName) {
    // Held under the owner's key together with the set's name, so asking twice for one set gives
    // one object. The captures by reference require the lambda to run before this function
    // returns.
    return held(heldKey(key, setName), [this, doc, &key, &sets, &setName] {
        makePropertyKinds();
        return SimObject::ofKind(*setKind_, PropertySetRef{std::make_shared<const SetPlace>(SetPlace{doc, sets, setName}),
                                                           formatIdOf(setName), setName == standardSets()[3].name});
    });
}

std::shared_ptr<SimObject> Inventor::property(const std::shared_ptr<const SetPlace>& place, const std::string& name, std::size_t at) {
    makePropertyKinds();
    // Made new at each call and not held. The set's position starts as a guess of 0 and is
    // corrected at the first look-up.
    return SimObject::ofKind(*propertyKind_, PropertyRef{place, name, 0, at});
}

// ---- component definitions and occurrences ---------------------------------------------------

std::shared_ptr<Document> Inventor::placed(const Occurrence& occurrence) {
    // A virtual component has no file behind it, so there is no document to look for. Callers must
    // expect null here, and also for a file that is not loaded.
    if (occurrence.flag("virtual")) return nullptr;
    return Model::placed(occurrence);
}

// Splits an occurrence path into its names: "Sub:1/Part:2" gives "Sub:1" and "Part:2". An empty
// text gives a chain of one empty name and not an empty chain.
Inventor::Chain Inventor::chainOf(const std::string& names) {
    Chain chain;
    std::size_t start = 0;
    while (true) {
        const auto slash = names.find('/', start);
        // When no slash is left, npos - start is a very large count, and substr() cuts it off at
        // the end of the text. The last name thus needs no special case.
        chain.push_back(names.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return chain;
}

int Inventor::bomStructureOf(const std::shared_ptr<Document>& top, const Chain& chain) {
    const Occurrence& o = resolveChain(top, chain);
    // What the occurrence says comes before what its document says, and normal is the last resort.
    // A virtual component has no document, so without a value of its own it is normal.
    if (o.attributes.contains("bomStructure")) return o.attributes["bomStructure"].get<int>();
    if (auto doc = placed(o)) return doc->data.value("bomStructure", values::kNormalBOMStructure);
    return values::kNormalBOMStructure;
}

// The component definitions are held one per document; their members are made once per kind of
// definition and each object holds only its document.
struct Inventor::DefinitionRef {
    // `assembly` and `sheetMetal` repeat what the prototype was built for, so that Type can be
    // answered without looking at the document.
    std::shared_ptr<Document> doc;
    bool assembly = false;
    bool sheetMetal = false;
};

// The flags choose the members of a prototype. componentDefinition() makes one prototype per
// combination, so a member that depends on something else must decide when it is called.
void Inventor::addDefinitionMembers(SimObject& def, bool part, bool assembly, bool sheetMetal) {
    // A member read while the document is open: fails as Inventor does once it is closed.
    const auto openMember = [this](auto fn) {
        // Passes the member's function the document after checking that it is open. Members
        // written without this wrapper answer from the state or the document's data without that
        // check.
        return [this, fn](const Args& args) {
            const auto& doc = args.self().state<DefinitionRef>().doc;
            requireOpen(doc);
            return Variant(fn(doc));
        };
    };
    def.property("Type", [](const Args& args) {
        const auto& ref = args.self().state<DefinitionRef>();
        // Assembly is tested first, then sheet metal; what is left counts as a part.
        return Variant(ref.assembly ? values::kAssemblyComponentDefinitionObject
                       : ref.sheetMetal ? values::kSheetMetalComponentDefinitionObject
                                        : values::kPartComponentDefinitionObject);
    });
    def.property("Document", openMember([this](const std::shared_ptr<Document>& doc) { return document(doc); }));
    def.property("BOMStructure", openMember([](const std::shared_ptr<Document>& doc) {
        return doc->data.value("bomStructure", values::kNormalBOMStructure);
    }));
    def.property("BOMQuantity", [this](const Args& args) {
        const auto& doc = args.self().state<DefinitionRef>().doc;
        auto q = newObject("BOMQuantity");
        q->property("UnitQuantity", [doc](const Args&) { return Variant(doc->data.value("unitQuantity", std::string("Each"))); });
        return Variant(q);
    });
    def.property("ModelStates", openMember([this](const std::shared_ptr<Document>& doc) { return modelStates(doc); }));
    def.property("Parameters", openMember([this](const std::shared_ptr<Document>& doc) { return parameters(doc); }));
    def.property("SurfaceBodies", [this](const Args& args) {
        return Variant(bodies(args.self().state<DefinitionRef>().doc));
    });
    if (part) {
        // The parts this part is derived from ("derivedFrom"); each is also a file it
        // references, so it is loaded with the part.
        def.property("ReferenceComponents", [this](const Args& args) {
            const auto& doc = args.self().state<DefinitionRef>().doc;
            requireOpen(doc);
            auto references = newObject("ReferenceComponents");
            references->property("DerivedPartComponents", [this, doc](const Args&) {
                auto list = newObject("DerivedPartComponents");
                list->collection([this, doc] {
                    std::vector<Variant> out;
                    for (const auto& base : doc->data.value("derivedFrom", Value::array())) {
                        // The path is resolved when the list is enumerated and copied into the
                        // descriptor, which can name the file even when it is not loaded.
                        const std::string path = store().resolve(base.get<std::string>());
                        auto component = newObject("DerivedPartComponent");
                        component->property("ReferencedDocumentDescriptor", [this, path](const Args&) {
                            auto d = newObject("DocumentDescriptor");
                            d->property("Type", [](const Args&) { return Variant(values::kDocumentDescriptorObject); });
                            d->property("FullDocumentName", [path](const Args&) { return Variant(path); });
                            // Looks for the document anew at each read and gives Nothing while it
                            // is not open.
                            d->property("ReferencedDocument", [this, path](const Args&) {
                                auto found = store().find(path);
                                return found ? Variant(document(found)) : Variant::nothing();
                            });
                            return Variant(d);
                        });
                        out.emplace_back(component);
                    }
                    return out;
                });
                return Variant(list);
            });
            return Variant(references);
        });
    }
    if (assembly) {
        // An empty chain stands for the document's own top level; longer chains lead into
        // subassemblies.
        def.property("Occurrences", openMember([this](const std::shared_ptr<Document>& doc) { return occurrences(doc, {}); }));
        def.property("Features", openMember([this](const std::shared_ptr<Document>& doc) { return assemblyFeatures(doc); }));
        def.property("BOM", openMember([this](const std::shared_ptr<Document>& doc) { return bom(doc); }));
    } else {
        def.property("Features", openMember([this](const std::shared_ptr<Document>& doc) { return partFeatures(doc); }));
    }
    if (sheetMetal) {
        def.property("HasFlatPattern", [](const Args& args) {
            const auto& doc = args.self().state<DefinitionRef>().doc; return Variant(doc->data.value("flatPattern", false)); });
        // Marks the document as having a flat pattern, which HasFlatPattern answers and
        // WriteDataToFile requires.
        def.method("Unfold", [](const Args& args) {
            const auto& doc = args.self().state<DefinitionRef>().doc;
            doc->data["flatPattern"] = true;
            doc->dirty = true;
            return Variant();
        }, 0, 0);
        def.property("DataIO", [this](const Args& args) {
            const auto& doc = args.self().state<DefinitionRef>().doc;
            auto io = newObject("DataIO");
            io->method("WriteDataToFile", [this, doc](const Args& args) {
                // The format text must begin this way. Whatever follows the question mark is
                // accepted and not looked at.
                if (!args[0].toString().starts_with("FLAT PATTERN DXF?")) throw failure("Unknown format");
                if (!doc->data.value("flatPattern", false)) throw failure("No flat pattern");
                // Binary mode keeps the line ends as they are in the text, and an existing file is
                // replaced.
                std::ofstream out(args[1].toString(), std::ios::binary | std::ios::trunc);
                if (!out) throw failure("Cannot write " + args[1].toString());
                out << doc->data.value("dxf", std::string(kCannedDxf));
                return Variant();
            }, 2, 2);
            return Variant(io);
        });
    }
}

std::shared_ptr<SimObject> Inventor::componentDefinition(const std::shared_ptr<Document>& doc) {
    return held(heldKey(doc, "/definition"), [this, &doc] {
        const bool part = doc->kind == "part";
        const bool assembly = doc->kind == "assembly";
        const bool sheetMetal = doc->data.value("subType", std::string()) == values::SHEET_METAL_SUBTYPE;
        // Each combination of the three flags has its own place: a sheet metal part is 1 | 4 = 5.
        // The largest index is 7, so the table needs 8 places.
        auto& kind = definitionKinds_[(part ? 1 : 0) | (assembly ? 2 : 0) | (sheetMetal ? 4 : 0)];
        if (!kind) {
            kind = newObject("ComponentDefinition");
            addDefinitionMembers(*kind, part, assembly, sheetMetal);
        }
        // The prototype carries the members and this object just the document and two flags, so
        // the cost per document stays small.
        return SimObject::ofKind(*kind, DefinitionRef{doc, assembly, sheetMetal});
    });
}

std::shared_ptr<SimObject> Inventor::virtualDefinition(const std::shared_ptr<Document>& top, const Chain& chain) {
    // The key names the top document and the whole chain, so the same virtual component reached
    // through two different subassembly occurrences has two definitions.
    const std::string key = chainKey(top, "virtual", chain);
    return kept(key, [this, top, chain, key] {
        auto def = newObject("VirtualComponentDefinition");
        const Occurrence& o = resolveChain(top, chain);
        // The sets live in virtualSets_, apart from the definition object. They are filled from
        // the fixture when the key is new, so values a client has written are not overwritten if
        // the definition is built again.
        if (!virtualSets_.count(key)) {
            std::vector<PropertySet> sets;
            // Held in a named variable, because items() refers to the object it walks over; a
            // temporary would be gone while the loop still runs.
            const Value given = o.attributes.value("propertySets", Value::object());
            for (const auto& [setName, props] : given.items()) {
                PropertySet s{setName, {}};
                for (const auto& [n, v] : props.items()) s.properties.push_back({n, v});
                sets.push_back(std::move(s));
            }
            virtualSets_[key] = std::move(sets);
        }
        // A copy, as `o` refers into the document's list of occurrences and may not outlive this
        // call, while the members below are read later.
        const Value attributes = o.attributes;
        def->property("Type", [](const Args&) { return Variant(values::kVirtualComponentDefinitionObject); });
        // A virtual component lives in the assembly that holds it.
        def->property("Document", [this, top, chain](const Args&) {
            std::shared_ptr<Document> holder = top;
            // The holder is what the chain without its last name leads to. For "Sub:1/Glue:1" that
            // is the document of "Sub:1"; for "Glue:1" alone it is the top document.
            if (chain.size() > 1) holder = placed(resolveChain(top, Chain(chain.begin(), chain.end() - 1)));
            return Variant(document(holder));
        });
        def->property("PropertySets", [this, top, key](const Args&) {
            // The map is asked by key at each use, so no pointer into it is stored.
            return Variant(propertySets(top, key + "/sets", [this, key] { return &virtualSets_[key]; }));
        });
        def->property("BOMStructure", [attributes](const Args&) {
            return Variant(attributes.value("bomStructure", values::kNormalBOMStructure));
        });
        def->property("BOMQuantity", [this, attributes](const Args&) {
            auto q = newObject("BOMQuantity");
            q->property("UnitQuantity", [attributes](const Args&) { return Variant(attributes.value("unitQuantity", std::string("Each"))); });
            return Variant(q);
        });
        return def;
    });
}

std::shared_ptr<SimObject> Inventor::occurrences(const std::shared_ptr<Document>& top, const Chain& chain) {
    return occurrenceCollection(
        top, chain, chain.empty() ? "ComponentOccurrences" : "ComponentOccurrencesEnumerator", "occurrences",
        [this, top](const Chain& sub) { return Variant(occurrence(top, sub)); }, [this, top, chain](SimObject& list) {
            // Adding and listing leaves belong to the assembly's own collection. The list under an
            // occurrence is a plain enumerator and gets neither.
            if (!chain.empty()) return;
            list.property("AllLeafOccurrences", [this, top](const Args&) {
                auto leaves = newObject("ComponentOccurrencesEnumerator");
                leaves->collection([this, top] {
                    std::vector<Variant> out;
                    // A suppressed occurrence is left out, and the first function below also keeps
                    // the walk from going into it.
                    const auto counted = [](const Occurrence& o) { return !o.flag("suppressed"); };
                    walkOccurrences(
                        top,
                        [this, counted](const Chain&, const Occurrence& o) {
                            // This function answers whether to go down into an occurrence: it must
                            // be present, not virtual, and have a loaded assembly behind it.
                            if (!counted(o) || o.flag("virtual")) return false;
                            const auto doc = placed(o);
                            return doc && doc->kind == "assembly";
                        },
                        // A virtual component has no occurrences under it: Inventor lists it
                        // among the leaves, beside the parts.
                        [&](const Chain& chain, const Occurrence& o) {
                            if (!counted(o)) return;
                            if (o.flag("virtual")) {
                                out.emplace_back(occurrence(top, chain));
                                return;
                            }
                            const auto doc = placed(o);
                            // Assemblies are not leaves, and neither is an occurrence whose
                            // document is not loaded. The chain passed on is the full one from the
                            // top document, so the objects know their place.
                            if (doc && doc->kind == "part") out.emplace_back(occurrence(top, chain));
                        });
                    return out;
                });
                return Variant(leaves);
            });
            list.method("Add", [this, top](const Args& args) {
                requireOpen(top);
                const std::string path = store().resolve(args[0].toString());
                std::string stem = fs::path(path).stem().string();
                // Takes the lowest number that is free: with "Bolt:1" and "Bolt:3" present the new
                // occurrence is "Bolt:2". Names must be unique in an assembly, because chains
                // address occurrences by name.
                int n = 1;
                while (top->occurrence(stem + ":" + std::to_string(n))) ++n;
                Occurrence o;
                o.name = stem + ":" + std::to_string(n);
                o.document = path;
                top->occurrences.push_back(o);
                top->dirty = true;
                return Variant(occurrence(top, {o.name}));
            }, 2, 2);
        });
}

// The occurrence objects are held one per chain; their members are made once per kind and
// each object holds only its top document and chain.
struct Inventor::OccurrenceRef {
    std::shared_ptr<Document> top;
    // Names from the top document down, the occurrence itself last. Names keep their meaning when
    // the list of occurrences is reordered, which positions would not.
    Chain chain;
};

// Follows the chain again at each call, so that changes in the assembly show at once. The
// reference must not be kept past a change to the list it points into.
const Occurrence& Inventor::currentOccurrence(const Args& args) {
    const auto& ref = args.self().state<OccurrenceRef>();
    return resolveChain(ref.top, ref.chain);
}

void Inventor::addOccurrenceMembers(SimObject& obj) {
    obj.property("Type", [](const Args& args) {
        const auto& ref = args.self().state<OccurrenceRef>();
        const auto& chain = ref.chain;
        // More than one name means that the occurrence is seen from an assembly above its own,
        // which Inventor calls a proxy.
        return Variant(chain.size() > 1 ? values::kComponentOccurrenceProxyObject : values::kComponentOccurrenceObject);
    });
    obj.property("Name", [this](const Args& args) {
        return Variant(currentOccurrence(args).name);
    });
    obj.property("Excluded", [this](const Args& args) {
        return Variant(currentOccurrence(args).flag("excluded"));
    });
    obj.property("Suppressed", [this](const Args& args) {
        return Variant(currentOccurrence(args).flag("suppressed"));
    });
    obj.property("Enabled", [this](const Args& args) {
        const auto& a = currentOccurrence(args).attributes;
        // Occurrences are enabled unless the fixture says otherwise; Visible below treats a
        // missing value the same way.
        return Variant(!a.contains("enabled") || a["enabled"].get<bool>());
    });
    obj.property("BOMStructure", [this](const Args& args) {
        const auto& [top, chain] = args.self().state<OccurrenceRef>();
        return Variant(bomStructureOf(top, chain));
    });
    obj.property("ActiveModelState", [this](const Args& args) {
        const Occurrence& o = currentOccurrence(args);
        // The state named on the occurrence wins over the one active in its document. With
        // neither, or with no document loaded, the primary state is answered.
        if (o.attributes.contains("modelState")) return Variant(o.attributes["modelState"].get<std::string>());
        auto doc = placed(o);
        return Variant(doc && !doc->activeConfiguration.empty() ? doc->activeConfiguration : std::string("[Primary]"));
    });
    obj.property("DefinitionDocumentType", [this](const Args& args) {
        const Occurrence& o = currentOccurrence(args);
        if (o.flag("virtual")) return Variant(constant("kAssemblyDocumentObject"));
        if (o.attributes.contains("definitionDocumentType")) return Variant(o.attributes["definitionDocumentType"].get<int>());
        auto doc = placed(o);
        // Three sources in turn: a number given by the fixture, the loaded document, and at last
        // the extension of the file name, so that a missing file still has a type.
        return Variant(constant(doc ? documentTypeOf(*doc) : documentTypeOfPath(o.document)));
    });
    obj.property("Definition", [this](const Args& args) {
        const auto& [top, chain] = args.self().state<OccurrenceRef>();
        const Occurrence& o = currentOccurrence(args);
        // Tested first, as a virtual component has no document and would otherwise fail below as a
        // missing file.
        if (o.flag("virtual")) return Variant(virtualDefinition(top, chain));
        auto doc = placed(o);
        if (!doc) throw failure("File not found: " + o.document);
        return Variant(componentDefinition(doc));
    });
    // A new descriptor at each call, of one kind made once: it holds the file and the name it
    // answers.
    if (!descriptorKind_) {
        descriptorKind_ = newObject("DocumentDescriptor");
        descriptorKind_->property("Type", [](const Args&) { return Variant(values::kDocumentDescriptorObject); });
        descriptorKind_->property("FullDocumentName", [](const Args& args) { return Variant(args.self().state<DescriptorRef>().full); });
        // A document open from that file was found; only another is looked for on disk.
        descriptorKind_->property("ReferenceMissing", [this](const Args& args) {
            const std::string& path = args.self().state<DescriptorRef>().path;
            return Variant(!store().find(path) && !store().exists(path));
        });
        descriptorKind_->property("ReferencedDocument", [this](const Args& args) {
            auto doc = store().find(args.self().state<DescriptorRef>().path);
            return doc ? Variant(document(doc)) : Variant::nothing();
        });
    }
    obj.property("ReferencedDocumentDescriptor", [this](const Args& args) {
        const Occurrence& o = currentOccurrence(args);
        if (o.flag("virtual")) return Variant::nothing();
        // A member model state is named after the file, in angle brackets.
        const std::string state = o.attributes.value("modelState", std::string());
        // Example: "Frame.iam" in the state "Long" gives "Frame.iam<Long>", while the primary
        // state gives the bare name. The bare path is kept beside it, since that is what the store
        // can look up.
        std::string full = state.empty() || state == "[Primary]" ? o.document : o.document + "<" + state + ">";
        return Variant(SimObject::ofKind(*descriptorKind_, DescriptorRef{o.document, std::move(full)}));
    });
    obj.property("SubOccurrences", [this](const Args& args) {
        const auto& [top, chain] = args.self().state<OccurrenceRef>();
        // The result is not used. The call is there to follow the chain, so that an occurrence
        // that is gone fails here rather than later in the list.
        currentOccurrence(args);
        return Variant(occurrences(top, chain));
    });
    obj.property("ParentOccurrence", [this](const Args& args) {
        const auto& [top, chain] = args.self().state<OccurrenceRef>();
        currentOccurrence(args);
        // An occurrence at the top level has the document above it and no occurrence, so the
        // answer is Nothing.
        if (chain.size() < 2) return Variant::nothing();
        return Variant(occurrence(top, Chain(chain.begin(), chain.end() - 1)));
    });
    obj.property("Visible", [this](const Args& args) {
        const auto& a = currentOccurrence(args).attributes;
        return Variant(!a.contains("visible") || a["visible"].get<bool>());
    });
    obj.property("IsPatternElement", [this](const Args& args) {
        return Variant(currentOccurrence(args).flag("pattern"));
    });
    obj.property("IsiAssemblyMember", [this](const Args& args) {
        return Variant(currentOccurrence(args).flag("iAssemblyMember"));
    });
    obj.property("OccurrencePath", [this](const Args& args) {
        const auto& ref = args.self().state<OccurrenceRef>();
        const auto& top = ref.top;
        const auto& chain = ref.chain;
        auto list = newObject("ComponentOccurrencesEnumerator");
        list->collection([this, top, chain] {
            std::vector<Variant> out;
            // Lists the occurrences from the outermost to this one. For the chain A, B, C they are
            // A, then A/B, then A/B/C.
            for (std::size_t n = 1; n <= chain.size(); ++n) out.emplace_back(occurrence(top, Chain(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(n))));
            return out;
        });
        return Variant(list);
    });
    obj.property("Transformation", [this](const Args& args) {
        const auto& [top, chain] = args.self().state<OccurrenceRef>();
        // Worked out when the property is read, so the matrix keeps showing the position of that
        // moment even if the occurrence moves later.
        const std::vector<double> placement = placementOf(top, chain);
        auto m = newObject("Matrix");
        m->method("Cell", [this, placement](const Args& args) {
            const auto r = args[0].toInt();
            const auto c = args[1].toInt();
            if (r < 1 || r > 4 || c < 1 || c > 4) throw failure("The parameter is incorrect.", com::E_INVALIDARG);
            // Row and column count from 1 and the numbers are stored column by column: Cell(1, 4)
            // is at (4 - 1) * 4 + 0 = 12. The placement must therefore have 16 numbers.
            return Variant(placement[static_cast<std::size_t>((c - 1) * 4 + (r - 1))]);
        }, 2, 2);
        return Variant(m);
    });
    obj.property("SurfaceBodies", [this](const Args& args) {
        const auto& [top, chain] = args.self().state<OccurrenceRef>();
        return Variant(occurrenceBodies(top, chain));
    });
    obj.property("AttributeSets", [this](const Args& args) {
        auto list = newObject("AttributeSets");
        // Copied out of the occurrence, since the list is enumerated after this call and the
        // occurrence may be gone by then.
        const Value attrs = currentOccurrence(args).attributes.value("attributeSets", Value::object());
        list->collection([this, attrs] {
            std::vector<Variant> out;
            // An attribute set is a named collection of attributes, each with its Name and
            // Value; the set itself has no Value.
            for (const auto& [n, members] : attrs.items()) {
                auto a = newObject("AttributeSet");
                a->value("Name", n, false);
                std::vector<Variant> attributes;
                for (const auto& [attributeName, v] : members.items()) {
                    auto attribute = newObject("Attribute");
                    attribute->value("Name", attributeName, false);
                    attribute->value("Value", com::fromValue(v), false);
                    attributes.emplace_back(attribute);
                }
                a->collection(std::move(attributes), [](const Variant& item) {
                    return item.toDispatch()->get("Name").toString();
                });
                out.emplace_back(a);
            }
            return out;
        });
        return Variant(list);
    });
    obj.method("Edit", [this](const Args& args) {
        const auto& [top, chain] = args.self().state<OccurrenceRef>();
        currentOccurrence(args);
        // Sets the same state as beginEdit(), but with this occurrence's own top document, which
        // need not be the active one. activeEdit() reports the edit once that document is active.
        editTop_ = top;
        editChain_ = chain;
        return Variant();
    }, 0, 0);
    obj.method("ExitEdit", [this](const Args& args) {
        currentOccurrence(args);
        // Ends the edit as a whole, however deep the chain was. The top document can stay
        // recorded, since an empty chain already means no edit.
        editChain_.clear();
        return Variant();
    }, 1, 1);
    obj.method("Delete", [this](const Args& args) {
        const auto& [top, chain] = args.self().state<OccurrenceRef>();
        currentOccurrence(args);
        // The occurrence belongs to the document directly above it, not always to the top one. For
        // a nested occurrence the change is thus made in the subassembly's document and shows
        // wherever that subassembly is placed.
        auto doc = chain.size() == 1 ? top : placed(resolveChain(top, Chain(chain.begin(), chain.end() - 1)));
        std::erase_if(doc->occurrences, [&](const Occurrence& o) { return o.name == chain.back(); });
        doc->dirty = true;
        return Variant();
    }, 0, 0);
    obj.method("Replace", [this](const Args& args) {
        const auto& [top, chain] = args.self().state<OccurrenceRef>();
        const std::string path = store().resolve(args[0].toString());
        if (!store().exists(path)) throw failure("File not found: " + path);
        auto doc = chain.size() == 1 ? top : placed(resolveChain(top, Chain(chain.begin(), chain.end() - 1)));
        for (auto& o : doc->occurrences) {
            // The occurrence keeps its name and gets another file, so chains and objects that lead
            // to it stay valid.
            if (o.name == chain.back()) o.document = path;
        }
        doc->dirty = true;
        // Loaded hidden and not entered in explicit_, so the new document can be swept once its
        // last user is closed.
        guarded([&] { return store().open(path, false); });
        return Variant();
    }, 2, 2);
}

std::shared_ptr<SimObject> Inventor::occurrence(const std::shared_ptr<Document>& top, const Chain& chain) {
    return held(heldKey(top, "occurrence", chain), [this, &top, &chain] {
        // Both prototypes have the same members and differ in their type name; Type tells them
        // apart by the length of the chain.
        if (!occurrenceKind_) {
            occurrenceKind_ = newObject("ComponentOccurrence");
            addOccurrenceMembers(*occurrenceKind_);
            proxyKind_ = newObject("ComponentOccurrenceProxy");
            addOccurrenceMembers(*proxyKind_);
        }
        return SimObject::ofKind(chain.size() > 1 ? *proxyKind_ : *occurrenceKind_, OccurrenceRef{top, chain});
    });
}

std::shared_ptr<SimObject> Inventor::bom(const std::shared_ptr<Document>& doc) {
    return kept(documentKey(doc) + "/bom", [this, doc] {
        auto b = newObject("BOM");
        // The pair in bomViewState_ holds first "first level only" and second "enabled". Both read
        // as false until set, because looking up an absent entry creates it. Closing the document
        // removes the entry.
        b->property("StructuredViewFirstLevelOnly", [this, doc](const Args&) { return Variant(bomViewState_[doc.get()].first); },
                    [this, doc](const Args&, const Variant& v) { bomViewState_[doc.get()].first = v.toBool(); });
        b->property("StructuredViewEnabled", [this, doc](const Args&) { return Variant(bomViewState_[doc.get()].second); },
                    [this, doc](const Args&, const Variant& v) { bomViewState_[doc.get()].second = v.toBool(); });
        b->property("BOMViews", [this, doc](const Args&) {
            auto views = newObject("BOMViews");
            views->method("Item", [this, doc](const Args& args) {
                // The structured view is answered at number 2, and only after
                // StructuredViewEnabled was set to true. Any other number, or a view that is not
                // enabled, is a bad index.
                if (args[0].toInt() != 2 || !bomViewState_[doc.get()].second) throw ComError(com::DISP_E_BADINDEX, std::nullopt, 0u);
                auto view = newObject("BOMView");
                view->property("BOMRows", [this, doc](const Args&) {
                    auto rows = newObject("BOMRowsEnumerator");
                    rows->collection([this, doc] {
                        std::vector<Variant> out;
                        std::set<std::string> seen;
                        const Value numbers = doc->data.value("itemNumbers", Value::object());
                        for (const auto& o : doc->occurrences) {
                            // Works through the assembly's own occurrences and does not go into
                            // subassemblies. Virtual, suppressed and unloaded ones give no row.
                            if (o.flag("virtual") || o.flag("suppressed")) continue;
                            auto placedDoc = placed(o);
                            if (!placedDoc) continue;
                            // One row per document, at its first occurrence: two of "Bolt" and one
                            // of "Plate" give two rows.
                            if (!seen.insert(placedDoc->path).second) continue;
                            auto row = newObject("BOMRow");
                            // The set has just grown by this document, so its size is the row's
                            // number counted from 1. A number the fixture lists under the file
                            // name replaces it.
                            std::string number = std::to_string(seen.size());
                            if (numbers.contains(placedDoc->fileName())) number = numbers[placedDoc->fileName()].get<std::string>();
                            row->value("ItemNumber", number, false);
                            auto defs = newObject("ComponentDefinitionsEnumerator");
                            auto def = componentDefinition(placedDoc);
                            defs->collection([def] { return std::vector<Variant>{Variant(def)}; });
                            row->value("ComponentDefinitions", Variant(defs), false);
                            out.emplace_back(row);
                        }
                        return out;
                    });
                    return Variant(rows);
                });
                return Variant(view);
            }, 1, 1);
            return Variant(views);
        });
        return b;
    });
}

// A document's model states, asked for at every configuration look of a read: their members are
// made once per kind (an active state answers only its name), and each object holds only what it
// stands for.
struct Inventor::ModelStateRef {
    std::shared_ptr<Document> doc;
    // The state's name; left empty in the ModelStates collection object, which shares this struct
    // and uses the document alone.
    std::string name;
};

std::shared_ptr<SimObject> Inventor::modelStates(const std::shared_ptr<Document>& doc) {
    // Tests the prototype that is made last, so once it exists the other two do as well.
    if (!modelStatesKind_) {
        activeStateKind_ = newObject("ModelState");
        activeStateKind_->property("Name", [](const Args& args) { return Variant(args.self().state<ModelStateRef>().name); });
        stateKind_ = newObject("ModelState");
        stateKind_->property("Name", [](const Args& args) { return Variant(args.self().state<ModelStateRef>().name); });
        stateKind_->method("Activate", [](const Args& args) {
            const auto& [doc, name] = args.self().state<ModelStateRef>();
            // Selects the state by name and marks the document dirty. Occurrences without a state
            // of their own follow the change.
            doc->activeConfiguration = name;
            doc->dirty = true;
            return Variant();
        }, 0, 0);
        modelStatesKind_ = newObject("ModelStates");
        modelStatesKind_->property("ActiveModelState", [this](const Args& args) {
            const auto& doc = args.self().state<ModelStateRef>().doc;
            // The name is taken when the property is read. An object obtained before another state
            // is activated keeps answering the earlier name.
            return Variant(SimObject::ofKind(
                *activeStateKind_, ModelStateRef{doc, doc->activeConfiguration.empty() ? std::string("[Primary]") : doc->activeConfiguration}));
        });
        modelStatesKind_->collectionOfSelf(
            [this](SimObject& self) {
                const auto& doc = self.state<ModelStateRef>().doc;
                std::vector<Variant> out;
                out.reserve(std::max<std::size_t>(doc->configurations.size(), 1));
                for (const auto& c : doc->configurations) out.emplace_back(SimObject::ofKind(*stateKind_, ModelStateRef{doc, c.name}));
                // A document without listed configurations still has one state, the primary, so
                // the collection is not empty.
                if (out.empty()) out.emplace_back(SimObject::ofKind(*stateKind_, ModelStateRef{doc, "[Primary]"}));
                return out;
            },
            [](const Variant& v) { return v.toDispatch()->get("Name").toString(); });
    }
    return SimObject::ofKind(*modelStatesKind_, ModelStateRef{doc, std::string()});
}

std::shared_ptr<SimObject> Inventor::parameters(const std::shared_ptr<Document>& doc) {
    auto params = newObject("Parameters");
    // Makes the collection for one kind of parameter: "user", "model" or "reference". The word is
    // also the key in the document's data, and a word other than the first or last of these is
    // typed as a model parameter.
    const auto group = [this, doc](const std::string& kind) {
        const std::string typeName = kind == "user" ? "UserParameter" : kind == "reference" ? "ReferenceParameter" : "ModelParameter";
        auto list = newObject(typeName + "s");
        list->collection([this, doc, kind, typeName] {
            std::vector<Variant> out;
            Value& rows = doc->data["parameters"][kind];
            // Looking up an absent kind creates an empty entry. It is turned into an array, so
            // that the loop and the index look-ups in the members below have a list to work on.
            if (!rows.is_array()) rows = Value::array();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                auto p = newObject(typeName);
                // A parameter object remembers its kind and index and reads the row anew each
                // time, so it shows later changes. It relies on the rows keeping their order.
                p->property("Name", [doc, kind, i](const Args&) { return Variant(doc->data["parameters"][kind][i]["name"].get<std::string>()); });
                p->property("Units", [doc, kind, i](const Args&) {
                    const Value& units = doc->data["parameters"][kind][i]["units"];
                    return units.is_string() ? Variant(units.get<std::string>()) : Variant::nothing();
                });
                p->property("Expression", [doc, kind, i](const Args&) { return Variant(doc->data["parameters"][kind][i].value("expression", std::string())); });
                p->property("Value", [doc, kind, i](const Args&) { return com::fromValue(doc->data["parameters"][kind][i]["value"]); },
                            [this, doc, kind, i](const Args&, const Variant& v) {
                                Value& row = doc->data["parameters"][kind][i];
                                // A driven parameter gets its value from the model and cannot be
                                // set, so the check comes before anything is changed.
                                if (row.value("driven", false)) throw failure("The parameter is driven: " + row["name"].get<std::string>());
                                if (row["value"].is_number() && !v.isNumber()) throw failure("Type mismatch");
                                row["value"] = com::toValue(v);
                                const std::string units = row.value("units", std::string());
                                if (row["value"].is_number() && !units.empty()) {
                                    const auto [factor, db] = unitFactor(units);
                                    std::ostringstream text;
                                    // Values are in database units while the expression shows the
                                    // parameter's own. Setting 5 on a parameter in "mm" gives 5 /
                                    // 0.1 = 50 and the expression "50 mm".
                                    text << row["value"].get<double>() / factor << " " << units;
                                    row["expression"] = text.str();
                                }
                                doc->dirty = true;
                            });
                out.emplace_back(p);
            }
            return out;
        });
        return list;
    };
    params->property("UserParameters", [group](const Args&) { return Variant(group("user")); });
    params->property("ModelParameters", [group](const Args&) { return Variant(group("model")); });
    params->property("ReferenceParameters", [group](const Args&) { return Variant(group("reference")); });
    params->collection([group] {
        std::vector<Variant> out;
        // The whole collection lists model parameters first and then user parameters. Reference
        // parameters are reached through their own property.
        for (const char* kind : {"model", "user"}) {
            for (const auto& v : com::items(*group(kind))) out.push_back(v);
        }
        return out;
    });
    return params;
}

std::shared_ptr<SimObject> Inventor::unitsOfMeasure() {
    return kept("units", [this] {
        auto u = newObject("UnitsOfMeasure");
        u->method("GetDatabaseUnitsFromExpression", [](const Args& args) {
            // Judges by the units text in the second argument; the expression in the first has no
            // influence. "mm" gives "cm", and "deg" gives "rad".
            return Variant(unitFactor(args[1].toString()).second);
        }, 2, 2);
        // Whether two unit texts measure the same thing; a unit it does not know is refused.
        u->method("CompatibleUnits", [this](const Args& args) {
            // An unknown unit comes back from unitFactor() as itself. So do "cm" and "rad", being
            // database units, and they need to be named here to pass as known.
            const auto known = [](const std::string& unit) { return unitFactor(unit).second != unit || unit == "cm" || unit == "rad"; };
            const std::string a = args[1].toString();
            const std::string b = args[3].toString();
            if (!known(a) || !known(b)) throw failure("Unknown unit: " + (known(a) ? b : a));
            // Two units fit when they share a database unit: "mm" and "in" both lead to "cm" and
            // agree, "mm" and "deg" do not.
            return Variant(unitFactor(a).second == unitFactor(b).second);
        }, 4, 4);
        u->method("ConvertUnits", [](const Args& args) {
            const double value = args[0].toDouble();
            const double from = unitFactor(args[1].toString()).first;
            const double to = unitFactor(args[2].toString()).first;
            // Goes through the database unit: 1 "in" to "mm" is 1 * 2.54 / 0.1 = 25.4.
            return Variant(value * from / to);
        }, 3, 3);
        return u;
    });
}

std::shared_ptr<SimObject> Inventor::fileDescriptors(const std::shared_ptr<Document>& doc) {
    auto list = newObject("FileDescriptorsEnumerator");
    list->collection([this, doc] {
        requireOpen(doc);
        std::vector<Variant> out;
        for (const auto& path : doc->dependencies()) {
            auto d = newObject("FileDescriptor");
            // Shared by both members of the descriptor, so that after ReplaceReference its
            // FullFileName answers the new file.
            auto cell = std::make_shared<std::string>(path);
            d->property("FullFileName", [cell](const Args&) { return Variant(*cell); });
            d->method("ReplaceReference", [this, doc, cell](const Args& args) {
                requireOpen(doc);
                const std::string target = store().resolve(args[0].toString());
                if (!store().exists(target)) throw failure("File not found: " + target);
                // Changes each occurrence of the old file, then the other references. Both loops
                // compare with the old path, so the shared text may be replaced only after them.
                for (auto& o : doc->occurrences) {
                    if (samePath(o.document, *cell)) o.document = target;
                }
                for (auto& r : doc->references) {
                    if (samePath(r, *cell)) r = target;
                }
                *cell = target;
                doc->dirty = true;
                return Variant();
            }, 1, 1);
            out.emplace_back(d);
        }
        return out;
    });
    return list;
}

std::shared_ptr<SimObject> Inventor::selectSet(const std::shared_ptr<Document>& doc) {
    auto list = newObject("SelectSet");
    list->collection([this, doc] {
        std::vector<Variant> out;
        for (const auto& item : doc->data.value("selection", Value::array())) {
            if (item.is_string()) {
                // The selected item is a path of names from this document down, turned into the
                // same occurrence object that the assembly's lists give.
                out.emplace_back(occurrence(doc, chainOf(item.get<std::string>())));
            } else {
                auto other = newObject("Face");
                // Anything else selected is reduced to its object type, a face when the fixture
                // does not name one.
                other->value("Type", item.value("type", values::kFaceObject), false);
                out.emplace_back(other);
            }
        }
        return out;
    });
    return list;
}

// ---- translator and transient objects --------------------------------------------------------

std::shared_ptr<SimObject> Inventor::nameValueMap() {
    auto map = newObject("NameValueMap");
    // Shared by the members below, which keeps the entries alive as long as the map object can be
    // called.
    auto entries = std::make_shared<Value>(Value::object());
    map->method("Value", [this, entries](const Args& args) {
        const std::string name = args[0].toString();
        if (!entries->contains(name)) throw failure("No value named " + name);
        return com::fromValue((*entries)[name]);
    }, 1, 1);
    map->method("Add", [entries](const Args& args) {
        (*entries)[args[0].toString()] = com::toValue(args[1]);
        // An entry with the same name is replaced by the assignment above, so adding twice leaves
        // the last value.
        return Variant();
    }, 2, 2);
    map->method("Remove", [entries](const Args& args) {
        entries->erase(args[0].toString());
        return Variant();
    }, 1, 1);
    map->property("Count", [entries](const Args&) { return Variant(static_cast<int>(entries->size())); });
    // Hands all entries over as one text. The translator sees the map through its general
    // interface and could not otherwise list the names in it; SaveCopyAs parses this text.
    map->property("__entries", [entries](const Args&) { return com::fromValue(Value(entries->dump())); });
    return map;
}

std::shared_ptr<SimObject> Inventor::transientObjects() {
    return kept("transientObjects", [this] {
        auto t = newObject("TransientObjects");
        t->method("CreateTranslationContext", [this](const Args&) {
            auto c = newObject("TranslationContext");
            c->value("Type", 0);
            return Variant(c);
        }, 0, 0);
        // A new, empty map at each call, unlike the surrounding object, which is kept.
        t->method("CreateNameValueMap", [this](const Args&) { return Variant(nameValueMap()); }, 0, 0);
        t->method("CreateDataMedium", [this](const Args&) {
            auto m = newObject("DataMedium");
            m->value("FileName", "");
            return Variant(m);
        }, 0, 0);
        return t;
    });
}

std::shared_ptr<SimObject> Inventor::translator() {
    return kept("pdfTranslator", [this] {
        auto t = newObject("TranslatorAddIn");
        t->value("ClassIdString", values::PDF_ADDIN, false);
        t->value("DisplayName", "Translator: PDF", false);
        t->value("Activated", true, false);
        t->method("HasSaveCopyAsOptions", [this](const Args& args) {
            auto doc = args[0].toDispatch();
            auto options = args[2].toDispatch();
            // Fills the map the client passed in, through the same calls a client would use. The
            // defaults are added over what is there, so a client must set its own options after
            // this call.
            options->call("Add", {Variant("All_Color_AS_Black"), Variant(false)});
            options->call("Add", {Variant("Remove_Line_Weights"), Variant(true)});
            // The sheet range makes sense for a drawing with sheets, so documents of other types
            // do not get this entry.
            if (doc->get("DocumentType").toInt() == constant("kDrawingDocumentObject"))
                options->call("Add", {Variant("Sheet_Range"), Variant(14081)});
            return Variant(true);
        }, 3, 3);
        t->method("SaveCopyAs", [this](const Args& args) {
            auto doc = args[0].toDispatch();
            auto options = args[2].toDispatch();
            auto medium = args[3].toDispatch();
            const std::string target = medium->get("FileName").toString();
            // Recorded before the file is opened, so the options can be looked at even when
            // writing fails.
            lastPdfOptions_ = Value::parse(options->get("__entries").toString());
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            if (!out) throw failure("Cannot write " + target);
            // Just enough to be recognised as a PDF, with the source document's name in a comment
            // line and the end mark. There are no pages in it.
            out << "%PDF-1.4\n% " << doc->get("FullFileName").toString() << "\n%%EOF\n";
            return Variant();
        }, 4, 4);
        return t;
    });
}

// ---- features for the 3D reader ----------------------------------------------------------------

std::shared_ptr<SimObject> Inventor::parameterNamed(const std::shared_ptr<Document>& doc, const std::string& name) {
    const auto params = parameters(doc);
    // Searched in this order, and the first parameter of that name wins. A name found in none of
    // the groups is an error and does not give null.
    for (const char* group : {"ModelParameters", "UserParameters", "ReferenceParameters"}) {
        for (const auto& p : com::items(*params->get(group).toDispatch())) {
            // The items are made by parameters() in this program and are SimObjects, which is what
            // makes the cast valid.
            if (p.toDispatch()->get("Name").toString() == name) return std::static_pointer_cast<SimObject>(p.toDispatch());
        }
    }
    throw failure("No parameter named " + name);
}

// "features": {"holes": [...], "fillets": [...], "chamfers": [...]}; a feature gives "name",
// "suppressed", "faces" (face keys), "parameters" (names), and names the parameters of its
// members: a hole "HoleDiameter", "CBoreDiameter", ..., "holeType", "extentType", "extent"
// ({"Distance": name}), "tap" ({"ThreadDesignation", "NominalSize", "FullThreadDepth",
// "ThreadDepth": name}), "centerPoints" (a count); a fillet "edgeSets" (a "Radius" name each);
// a chamfer "chamferType", "Distance", "DistanceOne", "DistanceTwo", "Angle".
std::shared_ptr<SimObject> Inventor::partFeatures(const std::shared_ptr<Document>& doc) {
    auto features = newObject("Features");
    // Enumerating the features object itself gives nothing; the features are reached through the
    // three groups by type.
    features->collection([] { return std::vector<Variant>{}; });
    // Makes a member that answers the parameter a feature names. An absent or null name gives
    // Nothing, while a name without a matching parameter fails. The member's name is kept as a
    // pointer, so it must be a string literal.
    const auto paramOf = [this, doc](const Value& feature, const char* member) {
        return [this, doc, feature, member](const Args&) {
            if (!feature.contains(member) || feature[member].is_null()) return Variant::nothing();
            return Variant(parameterNamed(doc, feature[member].get<std::string>()));
        };
    };
    // Makes the reader for one type of feature. `key` is both the entry in the "features" data and
    // the choice of the extra members added below.
    const auto group = [this, doc, paramOf](const char* collectionName, const char* key, const char* typeName) {
        return [this, doc, paramOf, collectionName, key, typeName](const Args&) {
            auto list = newObject(collectionName);
            list->collection([this, doc, paramOf, key, typeName] {
                std::vector<Variant> out;
                // Works from copies of the data taken at each enumeration. The lambdas below copy
                // the single feature again, so an object keeps showing what it was made from.
                for (const auto& feature : doc->data.value("features", Value::object()).value(key, Value::array())) {
                    auto f = newObject(typeName);
                    f->value("Name", feature.value("name", std::string()), false);
                    f->value("Suppressed", feature.value("suppressed", false), false);
                    f->property("Faces", [this, feature](const Args&) {
                        auto faces = newObject("Faces");
                        faces->collection([this, feature] {
                            std::vector<Variant> fs;
                            for (const auto& keyValue : feature.value("faces", Value::array())) {
                                // The members a body's face has first, in the same order.
                                auto face = newObject("Face");
                                face->value("Type", values::kFaceObject, false);
                                face->value("TransientKey", keyValue.get<int>(), false);
                                fs.emplace_back(face);
                            }
                            return fs;
                        });
                        return Variant(faces);
                    });
                    f->property("Parameters", [this, doc, feature](const Args&) {
                        auto list = newObject("Parameters");
                        list->collection([this, doc, feature] {
                            std::vector<Variant> ps;
                            // Each name is looked up when the list is enumerated, and a single
                            // unknown name makes the whole enumeration fail.
                            for (const auto& n : feature.value("parameters", Value::array())) ps.emplace_back(parameterNamed(doc, n.get<std::string>()));
                            return ps;
                        });
                        return Variant(list);
                    });
                    // Turned into a std::string so that the letters are compared; comparing two
                    // char pointers would compare addresses.
                    if (std::string(key) == "holes") {
                        f->value("HoleType", feature.value("holeType", 21505), false);
                        for (const char* member : {"HoleDiameter", "CBoreDiameter", "CBoreDepth", "CSinkDiameter", "CSinkAngle",
                                                   "SpotFaceDiameter", "SpotFaceDepth"})
                            f->property(member, paramOf(feature, member));
                        f->property("Extent", [this, feature, paramOf](const Args&) {
                            if (!feature.contains("extent")) return Variant::nothing();
                            auto extent = newObject("DistanceExtent");
                            // The inner object names its parameter the same way a feature does, so
                            // the same helper serves it. TapInfo does this for "ThreadDepth".
                            extent->property("Distance", paramOf(feature["extent"], "Distance"));
                            return Variant(extent);
                        });
                        f->value("ExtentType", feature.value("extentType", 20737), false);
                        // There is no separate flag in the data: a hole is tapped when it has a
                        // "tap" entry, and TapInfo is Nothing when it has none.
                        f->value("Tapped", feature.contains("tap"), false);
                        f->property("TapInfo", [this, feature, paramOf](const Args&) {
                            if (!feature.contains("tap")) return Variant::nothing();
                            const Value tap = feature["tap"];
                            auto info = newObject("HoleTapInfo");
                            info->value("ThreadDesignation", tap.value("ThreadDesignation", std::string()), false);
                            info->value("NominalSize", tap.value("NominalSize", std::string()), false);
                            info->value("FullThreadDepth", tap.value("FullThreadDepth", false), false);
                            info->property("ThreadDepth", paramOf(tap, "ThreadDepth"));
                            return Variant(info);
                        });
                        f->property("HoleCenterPoints", [this, feature](const Args&) {
                            auto points = newObject("ObjectsEnumerator");
                            // One centre point when the fixture gives no count. The points are
                            // bare objects, so a reader can count them but not ask where they are.
                            const int n = feature.value("centerPoints", 1);
                            points->collection([this, n] {
                                std::vector<Variant> ps;
                                for (int i = 0; i < n; ++i) ps.emplace_back(newObject("SketchPoint"));
                                return ps;
                            });
                            return Variant(points);
                        });
                    } else if (std::string(key) == "fillets") {
                        f->property("FilletDefinition", [this, doc, feature](const Args&) {
                            auto definition = newObject("FilletDefinition");
                            definition->method("EdgeSetItem", [this, doc, feature](const Args& args) {
                                const Value sets = feature.value("edgeSets", Value::array());
                                const auto index = args[0].toInt();
                                // Edge sets count from 1: with two sets, 1 and 2 are valid, while
                                // 0 and 3 fail.
                                if (index < 1 || index > static_cast<std::int64_t>(sets.size())) throw failure("No edge set " + std::to_string(index));
                                auto edgeSet = newObject("FilletRadiusEdgeSet");
                                edgeSet->value("Radius", Variant(parameterNamed(doc, sets[static_cast<std::size_t>(index - 1)].get<std::string>())), false);
                                return Variant(edgeSet);
                            }, 1, 1);
                            return Variant(definition);
                        });
                    } else {
                        f->property("Definition", [this, feature, paramOf](const Args&) {
                            auto definition = newObject("ChamferDefinition");
                            definition->value("ChamferType", feature.value("chamferType", 0), false);
                            // The chamfer type does not limit these members. Each distance or
                            // angle that the data does not name reads as Nothing.
                            for (const char* member : {"Distance", "DistanceOne", "DistanceTwo", "Angle"})
                                definition->property(member, paramOf(feature, member));
                            return Variant(definition);
                        });
                    }
                    out.emplace_back(f);
                }
                return out;
            });
            return Variant(list);
        };
    };
    // The keys must match the words tested in group(): "holes" and "fillets" have branches of
    // their own, and any other key is given a chamfer's members.
    features->property("HoleFeatures", group("HoleFeatures", "holes", "HoleFeature"));
    features->property("FilletFeatures", group("FilletFeatures", "fillets", "FilletFeature"));
    features->property("ChamferFeatures", group("ChamferFeatures", "chamfers", "ChamferFeature"));
    return features;
}

}  // namespace sim::cad::inventor
