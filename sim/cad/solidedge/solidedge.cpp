/*
 * Answers Solid Edge automation calls from documents held in a store, with the application object
 * as the root from which a client reaches everything else. Documents and ActiveDocument lead to
 * document(), and from there to property sets, occurrences, sheets, model links and windows. The
 * wrapper objects carry names, paths and occurrence chains and look the data up again when called,
 * so they show later edits and report a removed item as a failure. Edits change the Document in
 * memory and mark it dirty; Save, SaveAs or a saving Close hands it to the store. The add-in side
 * shares bars_: a bar must be added before a button can go on it, and addInCommands later reads
 * the buttons back.
 */
#include "sim/cad/solidedge/solidedge.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <fstream>

#include "tessarix/com/variant_value.h"

namespace sim::cad::solidedge {

using com::Args;
using com::ComError;
using com::SimObject;
using com::Variant;
namespace fs = std::filesystem;

namespace sesim_detail {

// Maps the store's kind word to the document type number. A kind not listed becomes
// igUnknownDocument rather than an error, so such a document can still be opened and asked for its
// Type.
int typeOfKind(const std::string& kind) {
    if (kind == "part") return values::igPartDocument;
    if (kind == "draft") return values::igDraftDocument;
    if (kind == "assembly") return values::igAssemblyDocument;
    if (kind == "sheetmetal") return values::igSheetMetalDocument;
    if (kind == "weldment") return values::igWeldmentDocument;
    if (kind == "weldmentassembly") return values::igWeldmentAssemblyDocument;
    return values::igUnknownDocument;
}

// Takes the type number, not the kind, so a document whose data carries its own type is judged by
// that number and not by its file extension.
bool isAssemblyType(int type) { return type == 3 || type == 7 || type == 10 || type == 11; }

// Throws without exception and never returns a value. The Variant return type lets a handler write
// return badIndex() beside its other returns without upsetting the lambda's deduced type. The
// trailing 0u is the position of the argument at fault, the first one.
Variant badIndex() { throw ComError(com::DISP_E_BADINDEX, std::nullopt, 0u); }

// Item(position | name) over names: the position in the list, or -1.
std::ptrdiff_t indexOf(const std::vector<std::string>& names, const Variant& key) {
    // A text key is always taken as a name, even when it consists of digits: "2" looks for an item
    // named 2, not for the second item. Names are compared with samePath, so callers that check
    // for duplicates through this function use the same notion of equality as a lookup does.
    if (key.isString()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (samePath(names[i], key.toString())) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    const auto pos = key.toInt();
    // Positions count from 1 as in automation collections, while the result counts from 0. With
    // three names, 1 gives 0 and 3 gives 2; 0, 4 and negative numbers give -1, which callers must
    // test before using the result as an index.
    if (pos < 1 || pos > static_cast<std::int64_t>(names.size())) return -1;
    return static_cast<std::ptrdiff_t>(pos - 1);
}

// Cuts at the last forward slash and drops it: "/work/frame/bolt.par" gives "/work/frame". A bare
// file name has no folder and gives an empty text.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace sesim_detail

using namespace sesim_detail;

ProgramInfo program() {
    ProgramInfo info;
    info.progId = "SolidEdge.Application";
    // The literal must stay a well-formed GUID, because the parse result is dereferenced directly.
    info.clsid = *com::Guid::parse("{6C1A2A3B-1F1E-4C5D-9B7E-2A0C3E4F5A61}");
    info.name = "Solid Edge";
    return info;
}

// Gives the property sets a document must have, in the order they take at the front of its list,
// with the default value of each member. A model gets six sets and a draft five. The lists are
// static, so the returned reference stays valid for the life of the program.
const std::vector<StandardSet>& standardSets(bool model) {
    static const std::vector<StandardSet> common = {
        {"SummaryInformation",
         {{"Title", ""}, {"Subject", ""}, {"Author", ""}, {"Keywords", ""}, {"Comments", ""}, {"Template", ""},
          {"Last Author", ""}, {"Revision Number", ""}, {"Application Name", "Solid Edge"}, {"Security", 0}}},
        {"DocumentSummaryInformation", {{"Category", ""}, {"Manager", ""}, {"Company", ""}}},
        {"ExtendedSummaryInformation", {{"Name of Saving Application", "Solid Edge"}, {"Status", 0}, {"Username", ""}}},
        {"ProjectInformation", {{"Document Number", ""}, {"Revision", ""}, {"Project Name", ""}}},
        {"MechanicalModeling", {{"Material", ""}}},
        {"Custom", {}}};
    // Derived from the list above by leaving out MechanicalModeling, so a change there reaches
    // drafts as well. It must stay below common, which has to be initialised first. Leaving the
    // set out moves Custom from position 6 in a model to position 5 in a draft.
    static const std::vector<StandardSet> drafts = [] {
        std::vector<StandardSet> out;
        for (const auto& s : common) {
            if (std::string(s.name) != "MechanicalModeling") out.push_back(s);
        }
        return out;
    }();
    return model ? common : drafts;
}

// The table ties each file extension to the kind word that typeOfKind later turns into a type
// number, so the two have to use the same words. typeOfKind also knows weldmentassembly, a kind
// that no extension here produces.
SolidEdge::SolidEdge(fs::path root)
    : Model(program(), std::move(root),
            {{".par", "part"}, {".psm", "sheetmetal"}, {".pwd", "weldment"}, {".asm", "assembly"}, {".dft", "draft"}}) {}

// Stores the selection in the document's data, where selectSet reads it. A path the store does not
// find is ignored without an error. Text entries stand for occurrences, other entries for selected
// objects with a type.
void SolidEdge::setSelection(const std::string& path, const Value& selection) {
    if (auto doc = store().find(path)) doc->data["selection"] = selection;
}

// A type written in the document's data wins over the one derived from its kind, which lets a
// document report a type its extension alone would not give.
int SolidEdge::typeOf(const Document& doc) const {
    if (doc.data.contains("type")) return doc.data["type"].get<int>();
    return typeOfKind(doc.kind);
}

// Brings the document's property sets into standard order: the standard sets first, each filled
// with defaults and then overlaid with the document's own values, followed by its other sets in
// their old order. A part that holds only Custom and a set named Extra ends with seven sets, Extra
// last. The list is replaced as a whole, so no reference to a PropertySet may be held across this
// call.
void SolidEdge::ensureStandardSets(Document& doc) {
    const auto& standard = standardSets(typeOf(doc) != values::igDraftDocument);
    // The quick test compares set names and order only, not the properties inside. Once a document
    // is in order, a standard property deleted by a client therefore stays deleted instead of
    // coming back with its default at the next access.
    bool ordered = doc.propertySets.size() >= standard.size();
    for (std::size_t i = 0; ordered && i < standard.size(); ++i) ordered = doc.propertySets[i].name == standard[i].name;
    if (ordered) return;
    std::vector<PropertySet> sets;
    for (const auto& st : standard) {
        PropertySet set{st.name, {}};
        const auto own = std::find_if(doc.propertySets.begin(), doc.propertySets.end(),
                                      [&](const PropertySet& s) { return s.name == st.name; });
        // Defaults go in before the document's own values, so set() can replace a default with the
        // stored value and still add properties the standard does not list.
        for (const auto& [name, value] : st.members) set.properties.push_back({name, value});
        if (own != doc.propertySets.end()) {
            for (const auto& p : own->properties) set.set(p.name, p.value);
        }
        sets.push_back(std::move(set));
    }
    // Sets outside the standard are carried over after it. Without this loop, rebuilding the list
    // would lose those a client had added.
    for (const auto& s : doc.propertySets) {
        if (std::none_of(standard.begin(), standard.end(), [&](const StandardSet& st) { return s.name == st.name; }))
            sets.push_back(s);
    }
    doc.propertySets = std::move(sets);
}

// Shared by Save and by a Close that saves. A document that has never had a file is refused before
// the store is touched; SaveAs clears the unsaved flag, and from then on this path works.
void SolidEdge::saveDocument(Document& doc) {
    if (doc.data.value("unsaved", false)) throw failure("The document has no file yet: use Save As.");
    guarded([&] { store().save(doc); });
}

// ---- application ----------------------------------------------------------------------------

std::shared_ptr<SimObject> SolidEdge::makeApplication() {
    auto app = newObject("Application");
    app->value("Name", "Solid Edge", false);
    app->value("Version", "220.00.00.004", false);
    app->value("Visible", true);
    app->value("DisplayAlerts", true);
    app->value("HWnd", 0x30F2A, false);
    app->value("DefaultFilePath", store().root());
    app->property("ActiveDocument", [this](const Args&) {
        const auto doc = store().active();
        // Having no active document is reported as a failure, not as an empty result, so a client
        // has to be ready for an error here.
        if (!doc) throw failure("No document is open.");
        return Variant(document(doc));
    });
    app->property("Documents", [this](const Args&) { return Variant(documents()); });
    geometry::installTypeLibrary(app, fs::path(store().root()) / "Program Files" / "Solid Edge" / "Program");
    // Geometry resolves paths through the same store as the rest of the model, so both sides name
    // a given file by the same path.
    geometry_.setPathResolver([this](const std::string& path) { return store().resolve(path); });
    // The handler does nothing by itself. Its name matters, because started injects refusals under
    // "Application.DoIdle".
    app->method("DoIdle", [](const Args&) { return Variant(); }, 0, 0);
    app->property("Environments", [this](const Args&) { return Variant(environments()); });
    // Takes three arguments but records just the first two, the number and the text, in menus_.
    app->method("AddMenu", [this](const Args& args) {
        menus_.emplace_back(static_cast<int>(args[0].toInt()), args[1].toString());
        return Variant();
    }, 3, 3);
    app->method("Quit", [this](const Args&) {
        quit();
        return Variant();
    }, 0, 0);
    return app;
}

// Applies a fixture's settings to the application object built by makeApplication. Version and
// HWnd change only when the fixture names them; otherwise the values set there stand.
void SolidEdge::started(const FixtureStart& start) {
    auto app = std::static_pointer_cast<SimObject>(application());
    if (start.application.contains("version")) app->setStored("Version", com::fromValue(start.application["version"]));
    if (start.application.contains("hwnd")) app->setStored("HWnd", com::fromValue(start.application["hwnd"]));
    // A missing entry counts as 0, and zero or less injects nothing, so DoIdle answers normally
    // unless the fixture asks for refusals.
    if (const int rejected = start.application.value("rejectDoIdle", 0); rejected > 0) {
        monitor()->inject("Application.DoIdle", com::refusal(rejected));
    }
}

// The collection object is kept and reused, but its contents are not: held asks the store again at
// every call. A client that holds on to Documents therefore sees later openings and closings, and
// a position it remembered may shift.
std::shared_ptr<SimObject> SolidEdge::documents() {
    return kept("documents", [this] {
        auto list = newObject("Documents");
        // Only the documents opened as such: the parts of an open assembly are not among them.
        const auto held = [this] {
            std::vector<std::shared_ptr<Document>> out;
            for (const auto& d : store().documents()) {
                if (d->visible) out.push_back(d);
            }
            return out;
        };
        list->property("Count", [held](const Args&) { return Variant(static_cast<int>(held().size())); });
        list->method("Item", [this, held](const Args& args) {
            const auto docs = held();
            std::vector<std::string> paths;
            for (const auto& d : docs) paths.push_back(d->path);
            // A text key is tried against the full paths first and against the bare file names
            // only if that fails. With "/work/bolt.par" open, "bolt.par" misses the first time and
            // is found the second. Full paths have to go first, since two open documents in
            // different folders can share a file name.
            auto i = indexOf(paths, args[0]);
            // Only text is tried again. A number out of range would fail just the same against the
            // names, as both lists have one entry per document.
            if (i < 0 && args[0].isString()) {
                std::vector<std::string> names;
                for (const auto& d : docs) names.push_back(d->fileName());
                i = indexOf(names, args[0]);
            }
            if (i < 0) return badIndex();
            return Variant(document(docs[static_cast<std::size_t>(i)]));
        }, 1, 1);
        list->enumerable([this, held] {
            std::vector<Variant> out;
            for (const auto& d : held()) out.emplace_back(document(d));
            return out;
        });
        list->method("Open", [this](const Args& args) {
            const std::string path = args[0].toString();
            if (!store().exists(path)) throw failure("The file could not be found: " + path);
            // The true opens the file as a document of its own, which puts it among the visible
            // ones that this collection lists. Links and copies pass false for the models they
            // load behind the scenes.
            const auto doc = guarded([&] { return store().open(path, true); });
            return Variant(document(doc));
        }, 1, 3);
        list->method("Close", [this](const Args&) {
            // Works on a copy of the store's list, so closing can change the store while the loop
            // runs. It takes every document, including those loaded behind an assembly or a draft
            // that Count and Item leave out.
            const auto docs = store().documents();
            for (const auto& d : docs) closeDocument(d);
            return Variant();
        }, 0, 0);
        return list;
    });
}

// ---- documents ------------------------------------------------------------------------------

std::shared_ptr<SimObject> SolidEdge::document(const std::shared_ptr<Document>& doc) {
    // One object is kept per document, so asking twice gives the same one. The standard property
    // sets are put in place when it is first built, before any member can be read.
    return kept(documentKey(doc), [this, doc] {
        ensureStandardSets(*doc);
        auto obj = newObject("Document");
        // Wraps a read so that it is answered only while the document is open. The generic
        // parameter accepts callbacks with different results, such as text, numbers, flags and
        // objects. Setters and methods do not go through it and call requireOpen themselves.
        const auto getter = [this, doc](auto fn) { return whileOpen(doc, fn); };
        // Read at every call rather than once, because SaveAs clears the flag on a document whose
        // object is already in a client's hands.
        const auto unsaved = [doc] { return doc->data.value("unsaved", false); };
        obj->property("Name", getter([doc](const Args&) { return doc->fileName(); }));
        // A document without a file answers with its bare name and no folder or extension: for an
        // unsaved "/work/Part1.par" this is "Part1", and after saving it is the full path.
        obj->property("FullName", getter([doc, unsaved](const Args&) {
            return unsaved() ? fs::path(doc->path).stem().string() : doc->path;
        }));
        obj->property("Path", getter([doc, unsaved](const Args&) { return unsaved() ? std::string() : folderOf(doc->path); }));
        obj->property("Type", getter([this, doc](const Args&) { return typeOf(*doc); }));
        // A file read-only on disk is held read-only until write access is asked.
        if (store().isReadOnly(doc->path)) doc->data["readOnlyAccess"] = true;
        // Reports the access the session holds, not the state of the file on disk. The two part
        // ways after SeekReadOnlyAccess, which sets the flag on a writable file as well.
        obj->property("ReadOnly", getter([doc](const Args&) { return doc->data.value("readOnlyAccess", false); }));
        // A client may write this flag. Setting it to false has an effect beyond the display: a
        // later Close that asks for saving then finds nothing to save and drops the changes.
        obj->property("Dirty", getter([doc](const Args&) { return doc->dirty; }),
                      [this, doc](const Args&, const Variant& v) {
                          requireOpen(doc);
                          doc->dirty = v.toBool();
                      });
        obj->property("Properties", getter([this, doc](const Args&) { return propertySets(doc); }));
        // Every kind of document has these members at one dispatch id, as Solid Edge's document
        // interfaces do; a document of another kind refuses them.
        const auto only = [this, doc](bool mine, auto fn) {
            return [this, doc, mine, fn](const Args& args) {
                // The open check comes before the kind check, so a closed part asked for its
                // Sheets reports that it is closed and not that the member is missing.
                requireOpen(doc);
                if (!mine) throw ComError(com::DISP_E_MEMBERNOTFOUND);
                return Variant(fn(args));
            };
        };
        // The kind is settled once, when the object is built, and is not looked at again by the
        // members below.
        const bool assembly = isAssemblyType(typeOf(*doc)), draft = typeOf(*doc) == values::igDraftDocument;
        obj->property("Occurrences", only(assembly, [this, doc](const Args&) { return occurrences(doc, {}); }));
        obj->property("Sheets", only(draft, [this, doc](const Args&) { return sheets(doc); }));
        obj->property("ModelLinks", only(draft, [this, doc](const Args&) { return modelLinks(doc); }));
        obj->property("SelectSet", getter([this, doc](const Args&) { return selectSet(doc); }));
        obj->property("Parent", getter([this](const Args&) { return application(); }));
        // Assembly copies of an assembly (a part's copied parts are its models', geometry.h).
        const auto listOf = [this](const std::string& typeName, std::vector<Variant> items) {
            auto list = newObject(typeName);
            list->collection(std::move(items));
            return Variant(list);
        };
        obj->property("AssemblyCopies", getter([this, doc, listOf](const Args&) {
            std::vector<Variant> copies;
            for (const auto& base : doc->data.value("assemblyCopies", Value::array())) {
                // An entry is either a plain text, taken as the path with copy type 1, or an
                // object with "file" and an optional "copyType". Both forms are resolved here, so
                // the callback below works with a resolved path.
                const std::string source = store().resolve(base.is_string() ? base.get<std::string>() : base.value("file", std::string()));
                auto copy = newObject("AssemblyCopy");
                copy->value("AssemblyCopyType", base.is_string() ? 1 : base.value("copyType", 1), false);
                copy->property("SourceDocument", [this, source](const Args&) {
                    auto d = store().find(source);
                    // The source is loaded only when a client asks for it, and with false, so it
                    // does not turn up in Documents. Listing the copies therefore works even when
                    // a source file is missing; just SourceDocument fails.
                    if (!d && store().exists(source)) d = guarded([&] { return store().open(source, false); });
                    if (!d) throw failure("The file could not be found: " + source);
                    return Variant(document(d));
                });
                copies.emplace_back(copy);
            }
            return listOf("AssemblyCopies", copies);
        }));
        // The extents: the lowest and highest corner (metres; a sheet's z is 0) into the two
        // arrays handed by reference.
        obj->method("GetRangeBox", [this, doc](const Args& args) {
            requireOpen(doc);
            // Both arguments are checked before either is written, so a wrong second argument
            // leaves the first array untouched. raw is used because the test concerns what the
            // caller passed: a reference to an array of doubles. The error carries the position of
            // the offending argument, 0 or 1.
            for (std::size_t i = 0; i < 2; ++i) {
                if (args.raw(i).vt() != (com::VT_BYREF | com::VT_ARRAY | com::VT_R8))
                    throw ComError(com::DISP_E_TYPEMISMATCH, std::nullopt, static_cast<unsigned>(i));
            }
            const Value range = doc->data.value("range", Value::object());
            for (std::size_t i = 0; i < 2; ++i) {
                std::vector<Variant> corner;
                // The first pass reads "min" and the second "max". A document without a range, or
                // with one corner missing, gives 0, 0, 0 for what is missing instead of failing.
                for (const auto& v : range.value(i == 0 ? "min" : "max", Value::array({0.0, 0.0, 0.0}))) corner.emplace_back(v.get<double>());
                args.setOut(i, Variant::array(std::move(corner), com::VT_R8));
            }
            return Variant();
        }, 2, 2);
        obj->method("Windows", [this, doc](const Args& args) {
            requireOpen(doc);
            // Each document has exactly one window, so 1 is the only position accepted; 0 and 2
            // are both bad indexes.
            if (args[0].toInt() != 1) return badIndex();
            return Variant(window(doc));
        }, 1, 1);
        obj->method("Activate", [this, doc](const Args&) {
            requireOpen(doc);
            store().activate(doc);
            return Variant();
        }, 0, 0);
        obj->method("Save", [this, doc](const Args&) {
            requireOpen(doc);
            // Goes by the session's access flag, so a document that took read-only access is
            // refused even when its file could be written. SeekWriteAccess or a SaveAs to a new
            // name lifts this.
            if (doc->data.value("readOnlyAccess", false)) throw failure("The document is open read-only.");
            saveDocument(*doc);
            return Variant();
        }, 0, 0);
        // Serves both SaveAs and SaveCopyAs. The checks and the PDF branch are common to them;
        // they differ in the flag given to the store and in the bookkeeping after it, which runs
        // only when the document itself moves to the new name.
        const auto saveAs = [this, doc](const Args& args, bool copy) {
            requireOpen(doc);
            const std::string target = store().resolve(args[0].toString());
            if (args[0].toString().empty()) throw failure("Empty file name.");
            if (fs::path(target).extension() == ".pdf") {
                // Printing: the document is drawn into a PDF and stays where it is.
                std::ofstream out(target, std::ios::binary | std::ios::trunc);
                out << "%PDF-1.4\n% " << doc->fileName() << "\n%%EOF\n";
                // A stream that failed to open stays in its failed state through the writes, so
                // this one check covers the opening too.
                if (!out) throw failure("Cannot write " + target);
                return Variant();
            }
            // Saving over the document's own file is allowed, which is what the comparison with
            // doc is for. Taking the name of another open document would leave two of them
            // claiming one file.
            if (auto other = store().find(target); other && other != doc) {
                throw failure("A document with that name is open: " + other->path);
            }
            // The old path has to be taken before the store saves, since doc->path is the new one
            // afterwards and the access check and both repoint calls need the old.
            const std::string before = doc->path;
            guarded([&] { store().saveAs(*doc, target, copy); });
            if (!copy) {
                // From here on FullName and Path give the real location, and Save is no longer
                // refused for want of a file.
                doc->data["unsaved"] = false;
                // Saved under a new name, the document holds the file it has just written, with
                // write access: Save As is how Solid Edge saves a document opened read-only (a
                // checked-in file) under a name of its own, and its next Save writes that file.
                if (!samePath(before, doc->path)) doc->data["readOnlyAccess"] = store().isReadOnly(doc->path);
                // The open documents that use it follow it to its new name, as Solid Edge's Save
                // As leaves them in the session: a draft's views as well as its list of
                // references, else a draft whose model went into the work space still showed
                // the file left behind.
                store().repoint(before, doc->path);
                store().repointViews("sheets", before, doc->path);
            }
            return Variant();
        };
        obj->method("SaveAs", [saveAs](const Args& args) { return saveAs(args, false); }, 1, 9);
        obj->method("SaveCopyAs", [saveAs](const Args& args) { return saveAs(args, true); }, 1, 1);
        obj->method("Close", [this, doc](const Args& args) {
            requireOpen(doc);
            // The first argument asks for saving and counts as false when left out, so a plain
            // Close discards changes. A failing save throws before closeDocument is reached, which
            // leaves the document open with its edits.
            if (args.get(0, false).toBool() && doc->dirty) saveDocument(*doc);
            closeDocument(doc);
            return Variant();
        }, 0, 3);
        obj->method("SeekWriteAccess", [this, doc](const Args&) {
            requireOpen(doc);
            // A file that is read-only on disk is answered with false and not with an error, and
            // the access flag stays as it was. The caller has to look at the result before it
            // edits and saves.
            if (store().isReadOnly(doc->path)) return Variant(false);
            doc->data["readOnlyAccess"] = false;
            return Variant(true);
        }, 0, 1);
        obj->method("SeekReadOnlyAccess", [this, doc](const Args&) {
            requireOpen(doc);
            // This affects only the session: the file on disk is not changed, and SeekWriteAccess
            // can take the flag back.
            doc->data["readOnlyAccess"] = true;
            return Variant(true);
        }, 0, 1);
        geometry_.addDocumentMembers(*obj, doc);
        return obj;
    });
}

// ---- properties -----------------------------------------------------------------------------

std::shared_ptr<SimObject> SolidEdge::propertySets(const std::shared_ptr<Document>& doc) {
    return kept(documentKey(doc) + "/properties", [this, doc] {
        auto list = newObject("PropertySets");
        const auto names = [this, doc] {
            requireOpen(doc);
            // Repeated at each access and not only when the document object is built, so the order
            // that positions refer to holds even if the sets were changed in between.
            ensureStandardSets(*doc);
            std::vector<std::string> out;
            for (const auto& s : doc->propertySets) out.push_back(s.name);
            return out;
        };
        list->property("Count", [names](const Args&) { return Variant(static_cast<int>(names().size())); });
        list->method("Item", [this, doc, names](const Args& args) {
            const auto all = names();
            const auto i = indexOf(all, args[0]);
            if (i < 0) return badIndex();
            // Hands out the set by name, not by position or pointer, so the object still means the
            // same set after others are added or the list is rebuilt.
            return Variant(propertySet(doc, all[static_cast<std::size_t>(i)]));
        }, 1, 1);
        list->enumerable([this, doc, names] {
            std::vector<Variant> out;
            for (const auto& n : names()) out.emplace_back(propertySet(doc, n));
            return out;
        });
        list->method("Add", [this, doc, names](const Args& args) {
            const std::string name = args[0].toString();
            const auto all = names();
            // Uses the comparison that Item uses for names. A looser or stricter test here could
            // let in a second set that Item would never reach, because it stops at the first
            // match.
            if (indexOf(all, Variant(name)) >= 0) throw failure("The property set already exists: " + name);
            doc->propertySets.push_back(PropertySet{name, {}});
            doc->dirty = true;
            return Variant(propertySet(doc, name));
        }, 1, 1);
        return list;
    });
}

std::shared_ptr<SimObject> SolidEdge::propertySet(const std::shared_ptr<Document>& doc, const std::string& setName) {
    return kept(documentKey(doc) + "/properties/" + setName, [this, doc, setName] {
        auto obj = newObject("Properties");
        // Looks the set up by name at every call. The reference is good only within that call,
        // because adding a set or restoring the standard ones can move the whole list in memory.
        const auto current = [this, doc, setName]() -> PropertySet& {
            requireOpen(doc);
            if (auto* s = doc->propertySet(setName)) return *s;
            throw failure("The property set no longer exists: " + setName);
        };
        const auto names = [current] {
            std::vector<std::string> out;
            for (const auto& p : current().properties) out.push_back(p.name);
            return out;
        };
        obj->property("Name", [current](const Args&) { return Variant(current().name); });
        obj->property("Count", [names](const Args&) { return Variant(static_cast<int>(names().size())); });
        obj->method("Item", [this, doc, setName, names](const Args& args) {
            const auto all = names();
            const auto i = indexOf(all, args[0]);
            if (i < 0) return badIndex();
            return Variant(property(doc, setName, all[static_cast<std::size_t>(i)]));
        }, 1, 1);
        obj->enumerable([this, doc, setName, names] {
            std::vector<Variant> out;
            for (const auto& n : names()) out.emplace_back(property(doc, setName, n));
            return out;
        });
        obj->method("Add", [this, doc, setName, current](const Args& args) {
            PropertySet& set = current();
            const std::string name = args[0].toString();
            // An empty name is refused with the same message as a duplicate, since neither could
            // be told apart by a later lookup.
            if (name.empty() || set.find(name)) throw failure("The property already exists: " + name);
            // Only Custom takes a property without a value, which then stores whatever an empty
            // Variant converts to. Elsewhere a missing second argument is an error.
            if (setName != "Custom" && !args.has(1)) throw failure("A value is needed.");
            set.properties.push_back({name, com::toValue(args.get(1, Variant()))});
            doc->dirty = true;
            return Variant(property(doc, setName, name));
        }, 1, 2);
        return obj;
    });
}

// Unlike the sets, a property object is not kept: each request makes a new one. It holds just the
// names, so several objects for one property read and write the same stored value, and one
// outliving a deletion fails at its next use.
std::shared_ptr<SimObject> SolidEdge::property(const std::shared_ptr<Document>& doc, const std::string& setName,
                                               const std::string& name) {
    auto obj = newObject("Property");
    const auto current = [this, doc, setName, name]() -> Property& {
        requireOpen(doc);
        if (auto* s = doc->propertySet(setName)) {
            for (auto& p : s->properties) {
                if (p.name == name) return p;
            }
        }
        throw failure("The property no longer exists: " + name);
    };
    obj->property("Name", [current](const Args&) { return Variant(current().name); });
    obj->property(
        "Value", [current](const Args&) { return com::fromValue(current().value); },
        [this, current, doc](const Args&, const Variant& value) {
            Property& p = current();
            Value next = com::toValue(value);
            if (p.value.is_number() && next.is_string()) {
                // A number property takes a text only when it reads as a number.
                try {
                    // stod stops at the first character it cannot use, so the number it consumed
                    // must equal the whole length. "12.5" becomes 12.5, while "12 kg" consumes 2
                    // of 5 characters and is refused. An empty text or a number beyond the range
                    // of double throws in stod and ends in the same type mismatch.
                    std::size_t used = 0;
                    const double d = std::stod(next.get<std::string>(), &used);
                    if (used != next.get<std::string>().size()) throw std::invalid_argument("trailing");
                    next = d;
                } catch (const std::exception&) {
                    throw ComError(com::DISP_E_TYPEMISMATCH, std::nullopt, 0u);
                }
            }
            // The value is written only after conversion has succeeded, so a refused text leaves
            // both the old value and the dirty flag alone. A property that holds text takes a
            // value of another type as it is.
            p.value = next;
            doc->dirty = true;
        });
    obj->method("Delete", [this, doc, setName, name](const Args&) {
        requireOpen(doc);
        auto* s = doc->propertySet(setName);
        if (!s || !s->remove(name)) throw failure("The property no longer exists: " + name);
        doc->dirty = true;
        return Variant();
    }, 0, 0);
    return obj;
}

// ---- occurrences ----------------------------------------------------------------------------

std::shared_ptr<SimObject> SolidEdge::occurrences(const std::shared_ptr<Document>& top, const Chain& chain) {
    return occurrenceCollection(
        top, chain, chain.empty() ? "Occurrences" : "SubOccurrences", "occurrences",
        [this, top](const Chain& sub) { return Variant(occurrence(top, sub)); }, [this, top, chain](SimObject& list) {
            // Adding by file name, Type and Parent belong to the top list only; a SubOccurrences
            // list gets none of them.
            if (!chain.empty()) return;
            list.value("Type", values::seOccurrences, false);
            list.property("Parent", [this, top](const Args&) {
                requireOpen(top);
                return Variant(document(top));
            });
            list.method("AddByFilename", [this, top](const Args& args) {
                requireOpen(top);
                const std::string path = store().resolve(args[0].toString());
                if (!store().exists(path)) throw failure("The file could not be found: " + path);
                const std::string stem = fs::path(path).filename().string();
                // Finds the lowest free number for this file. The name keeps its extension, so the
                // first bolt.par becomes "bolt.par:1" and the next "bolt.par:2". If the first is
                // then deleted, the next one added is "bolt.par:1" again.
                int n = 1;
                while (top->occurrence(stem + ":" + std::to_string(n))) ++n;
                Occurrence o;
                o.name = stem + ":" + std::to_string(n);
                o.document = path;
                // A newly placed occurrence starts with two relations, which is the count that
                // Relations3d reports and its Delete lowers.
                o.attributes["relations"] = 2;
                top->occurrences.push_back(o);
                top->dirty = true;
                // Returned by its chain of one name. A pointer to the new entry would go stale as
                // soon as another push_back moved the vector.
                return Variant(occurrence(top, {o.name}));
            }, 1, 2);
        });
}

std::shared_ptr<SimObject> SolidEdge::occurrence(const std::shared_ptr<Document>& top, const Chain& chain) {
    // Kept by top document and chain, so the same part reached through two different
    // sub-assemblies gives two objects, each with its own Parent.
    return kept(chainKey(top, "occurrence", chain), [this, top, chain] {
        auto obj = newObject(chain.size() > 1 ? "SubOccurrence" : "Occurrence");
        const auto current = [this, top, chain]() -> const Occurrence& { return resolveChain(top, chain); };
        // resolveChain hands out a const reference, and the cast lets the few writing members
        // change the stored occurrence in place. Reading members should stay with current.
        const auto mutableCurrent = [this, top, chain]() -> Occurrence& {
            const Occurrence& o = resolveChain(top, chain);
            return const_cast<Occurrence&>(o);
        };
        // For members that cannot answer without the file. A missing file becomes a failure here,
        // whereas Type and FileMissing below still give an answer.
        const auto placedDoc = [this, current]() {
            const Occurrence& o = current();
            auto doc = placed(o);
            if (!doc) throw failure("The file could not be found: " + o.document);
            return doc;
        };
        obj->property("Name", [current](const Args&) { return Variant(current().name); });
        obj->property("Type", [this, current](const Args&) {
            const Occurrence& o = current();
            const auto doc = placed(o);
            // When the file cannot be loaded, the extension decides: a missing "frame.asm" is
            // still a sub-assembly and a missing "bolt.par" a part.
            const bool assembly = doc ? isAssemblyType(typeOf(*doc)) : fs::path(o.document).extension() == ".asm";
            return Variant(assembly ? values::igSubAssembly : values::igPart);
        });
        obj->property("OccurrenceFileName", [current](const Args&) { return Variant(current().document); });
        // A top-level occurrence belongs to its document's Occurrences, one further down to
        // the occurrence that holds it.
        obj->property("Parent", [this, top, chain, current](const Args&) {
            // The result is dropped on purpose: the call throws if the document is closed or the
            // occurrence is gone, which building the parent object would not reveal.
            current();
            if (chain.size() == 1) return Variant(occurrences(top, {}));
            // Dropping the last name gives the holder: the chain "frame.asm:1", "bolt.par:1" has
            // "frame.asm:1" as its parent.
            return Variant(occurrence(top, Chain(chain.begin(), chain.end() - 1)));
        });
        obj->property("OccurrenceDocument", [this, placedDoc](const Args&) { return Variant(document(placedDoc())); });
        obj->property("PartDocument", [this, placedDoc](const Args&) { return Variant(document(placedDoc())); });
        obj->method("FileMissing", [this, current](const Args&) { return Variant(!store().exists(current().document)); }, 0, 0);
        obj->property(
            "IncludeInBom", [current](const Args&) { return Variant(current().attributes.value("includeInBom", true)); },
            [this, top, mutableCurrent](const Args&, const Variant& v) {
                mutableCurrent().attributes["includeInBom"] = v.toBool();
                top->dirty = true;
            });
        obj->property("ReferenceOnly", [current](const Args&) { return Variant(current().flag("referenceOnly")); });
        obj->property("Visible", [current](const Args&) { return Variant(current().attributes.value("visible", true)); });
        // The default is written 1.0 so that the answer is a double even where the data holds a
        // whole number.
        obj->property("Quantity", [current](const Args&) { return Variant(current().attributes.value("quantity", 1.0)); });
        // Gives the position, counted from 1, in the document that holds the occurrence. For a
        // nested one that is the document placed by its parent, not the top document. The answer
        // is 0 if that document cannot be loaded or no longer holds the name.
        obj->property("Index", [this, top, chain](const Args&) {
            std::shared_ptr<Document> holder = top;
            if (chain.size() > 1) holder = placed(resolveChain(top, Chain(chain.begin(), chain.end() - 1)));
            for (std::size_t i = 0; holder && i < holder->occurrences.size(); ++i) {
                if (holder->occurrences[i].name == chain.back()) return Variant(static_cast<int>(i) + 1);
            }
            return Variant(0);
        });
        obj->property("Status", [current](const Args&) { return Variant(current().attributes.value("status", 1)); });
        obj->property("SubOccurrences", [this, top, chain, current](const Args&) {
            current();
            return Variant(occurrences(top, chain));
        });
        // Relations exist only as a count in the attributes, so a relation object has no identity
        // of its own. Starting from 2, deleting any one leaves 1, after which Item(1) works and
        // Item(2) is a bad index.
        obj->property("Relations3d", [this, current, mutableCurrent, top](const Args&) {
            current();
            auto list = newObject("Relations3d");
            list->property("Count", [current](const Args&) { return Variant(current().attributes.value("relations", 0)); });
            list->method("Item", [this, current, mutableCurrent, top](const Args& args) {
                const auto n = args[0].toInt();
                if (n < 1 || n > current().attributes.value("relations", 0)) return badIndex();
                auto relation = newObject("Relation3d");
                relation->method("Delete", [mutableCurrent, top](const Args&) {
                    auto& o = mutableCurrent();
                    // The floor of 0 matters because a client can call Delete again on a relation
                    // object it still holds.
                    o.attributes["relations"] = std::max(0, o.attributes.value("relations", 0) - 1);
                    top->dirty = true;
                    return Variant();
                }, 0, 0);
                return Variant(relation);
            }, 1, 1);
            return Variant(list);
        });
        obj->method("Delete", [this, top, chain, current](const Args&) {
            current();
            auto holder = chain.size() == 1 ? top : placed(resolveChain(top, Chain(chain.begin(), chain.end() - 1)));
            auto& list = holder->occurrences;
            // Removes by name from the document that directly holds the occurrence. For a nested
            // one this edits the sub-assembly's own list, so it disappears wherever that
            // sub-assembly is placed, and the holder is the one marked dirty.
            list.erase(std::remove_if(list.begin(), list.end(), [&](const Occurrence& o) { return o.name == chain.back(); }),
                       list.end());
            holder->dirty = true;
            // The kept object has to go too, because AddByFilename can give the freed name to a
            // new occurrence, which would otherwise be answered with the deleted one's object.
            forget(chainKey(top, "occurrence", chain));
            return Variant();
        }, 0, 0);
        // Geometry receives the chain and two callbacks instead of a pointer to the occurrence, so
        // it looks the occurrence up when needed and is not left with a stale address after the
        // list changes.
        geometry_.addOccurrenceMembers(*obj, {chain, [this, top](const Chain& c) -> const Occurrence& { return resolveChain(top, c); },
                                              [this](const Occurrence& o) { return placed(o); }});
        return obj;
    });
}

// ---- selection, windows, drafts, variables ------------------------------------------------------

std::shared_ptr<SimObject> SolidEdge::selectSet(const std::shared_ptr<Document>& doc) {
    return kept(documentKey(doc) + "/selectset", [this, doc] {
        auto list = newObject("SelectSet");
        list->collection([this, doc] {
            requireOpen(doc);
            std::vector<Variant> out;
            for (const auto& item : doc->data.value("selection", Value::array())) {
                if (item.is_string()) {
                    Chain chain;
                    std::string rest = item.get<std::string>();
                    // Each round takes the text before the next slash and moves past it, and the
                    // remainder is the last name. "frame.asm:1/bolt.par:1" gives a chain of two
                    // names, while "bolt.par:1" skips the loop and gives a chain of one.
                    for (std::size_t at; (at = rest.find('/')) != std::string::npos; rest = rest.substr(at + 1))
                        chain.push_back(rest.substr(0, at));
                    chain.push_back(rest);
                    if (chain.size() == 1) {
                        out.emplace_back(occurrence(doc, chain));
                        continue;
                    }
                    // A component picked inside a sub-assembly is a reference: it stands for the
                    // occurrence and belongs to the top-level occurrence it was picked through.
                    auto reference = newObject("Reference");
                    reference->value("Type", values::igReference, false);
                    reference->value("Object", Variant(occurrence(doc, chain)), false);
                    // The parent is the first name of the chain and not the next one up, so for a
                    // part three levels down it is still the top-level occurrence.
                    reference->value("Parent", Variant(occurrence(doc, {chain.front()})), false);
                    out.emplace_back(reference);
                } else {
                    auto other = newObject("SelectedObject");
                    // A type missing from the entry counts as a drawing view.
                    other->value("Type", item.value("type", values::igDrawingView), false);
                    out.emplace_back(other);
                }
            }
            return out;
        });
        return list;
    });
}

std::shared_ptr<SimObject> SolidEdge::window(const std::shared_ptr<Document>& doc) {
    return kept(documentKey(doc) + "/window", [this, doc] {
        auto win = newObject("Window");
        // Decides where the image call lives: a draft's window has FitEx and SaveAsImage itself,
        // while a model's window offers Fit and SaveAsImage on its View. A client must know the
        // document type before it picks the route.
        const bool draft = typeOf(*doc) == values::igDraftDocument;
        win->property("hWnd", [doc](const Args&) { return Variant(doc->data.value("windowHandle", 0x4711)); });
        const auto image = [this, doc](const Args& args) {
            requireOpen(doc);
            // Width and height default to 400 each when left out. A size of zero or less makes a
            // null QImage, whose save returns false, so it ends in the failure below.
            QImage picture(static_cast<int>(args.get(1, 400).toInt()), static_cast<int>(args.get(2, 400).toInt()),
                           QImage::Format_RGB32);
            // The blue part comes from the length of the path, so pictures of different documents
            // tend to differ while one document's picture repeats. The remainder keeps it from 0
            // to 254, within QColor's range: a path of 30 characters gives 330 % 255 = 75.
            picture.fill(QColor(90, 140, static_cast<int>(doc->path.size() * 11 % 255)));
            if (!picture.save(QString::fromStdString(args[0].toString()), "PNG")) throw failure("Cannot write the image");
            return Variant();
        };
        if (draft) {
            win->method("FitEx", [](const Args&) { return Variant(); }, 1, 1);
            win->method("SaveAsImage", image, 1, 7);
        } else {
            auto view = newObject("View");
            view->method("Fit", [](const Args&) { return Variant(); }, 0, 0);
            view->method("SaveAsImage", image, 1, 7);
            win->value("View", Variant(view), false);
        }
        return win;
    });
}

// Sheets and views are built from the document's data each time the callback runs, so their
// objects are new every time and nothing should rely on their identity.
std::shared_ptr<SimObject> SolidEdge::sheets(const std::shared_ptr<Document>& doc) {
    return kept(documentKey(doc) + "/sheets", [this, doc] {
        auto list = newObject("Sheets");
        list->collection([this, doc] {
            requireOpen(doc);
            std::vector<Variant> out;
            for (const auto& sheetData : doc->data.value("sheets", Value::array())) {
                auto sheet = newObject("Sheet");
                sheet->value("Name", sheetData.value("name", std::string("Sheet1")), false);
                auto views = newObject("DrawingViews");
                // Copied because the callback below outlives this loop. A DrawingViews object
                // already handed out therefore keeps the models it was made with; after a
                // ChangeSource the sheets have to be read again.
                const Value viewList = sheetData.value("views", Value::array());
                views->collection([this, viewList] {
                    std::vector<Variant> items;
                    for (const auto& v : viewList) {
                        auto view = newObject("DrawingView");
                        view->value("Type", values::igDrawingView, false);
                        // A view without a name is numbered by its place among the sheet's views:
                        // items still lacks the current one, so the first gets "View 1".
                        view->value("Name", v.value("name", "View " + std::to_string(items.size() + 1)), false);
                        view->method("Update", [](const Args&) { return Variant(); }, 0, 0);
                        // A view drawn without a model (a 2D view) has no model link to answer.
                        const bool linked = v.contains("model");
                        const std::string model = store().resolve(v.value("model", std::string()));
                        view->property("ModelLink", [this, linked, model](const Args&) {
                            if (!linked) throw failure("The drawing view has no model link.");
                            return Variant(modelLink(model));
                        });
                        items.emplace_back(view);
                    }
                    return items;
                });
                sheet->value("DrawingViews", Variant(views), false);
                out.emplace_back(sheet);
            }
            return out;
        });
        return list;
    });
}

// Makes a link from a resolved model path alone, for a single drawing view and for the draft's
// ModelLinks alike. Neither creating it nor asking for FileName opens the model; only
// ModelDocument does.
std::shared_ptr<SimObject> SolidEdge::modelLink(const std::string& model) {
    auto link = newObject("ModelLink");
    // A model never saved has no file name yet.
    link->property("FileName", [this, model](const Args&) {
        const auto d = store().find(model);
        // An open model is asked first, since its flag may be newer than its file. Otherwise the
        // file is read without being opened, and only if it exists. A model missing altogether
        // counts as saved and still gives its path.
        const bool unsaved = d ? d->data.value("unsaved", false) : store().exists(model) && store().read(model).data.value("unsaved", false);
        return Variant(unsaved ? std::string() : model);
    });
    link->property("ModelDocument", [this, model](const Args&) {
        auto d = store().find(model);
        // Opened with false, so following a link does not add the model to Documents. One that is
        // already open is used as it stands, with its unsaved edits.
        if (!d && store().exists(model)) d = guarded([&] { return store().open(model, false); });
        if (!d) throw failure("The file could not be found: " + model);
        return Variant(document(d));
    });
    return link;
}

// Gives one link per model, not per view, in the order in which the views first mention them.
// Three views, two of bolt.par and one of nut.par, give two links. ChangeSource is added here
// only, so a link taken from a view does not have it.
std::shared_ptr<SimObject> SolidEdge::modelLinks(const std::shared_ptr<Document>& doc) {
    return kept(documentKey(doc) + "/modellinks", [this, doc] {
        auto list = newObject("ModelLinks");
        list->collection([this, doc] {
            requireOpen(doc);
            std::vector<std::string> models;
            for (const auto& sheetData : doc->data.value("sheets", Value::array())) {
                for (const auto& v : sheetData.value("views", Value::array())) {
                    if (!v.contains("model")) continue;
                    const std::string model = store().resolve(v.value("model", std::string()));
                    // Compares resolved paths with samePath, so two spellings of one file in the
                    // data do not become two links.
                    if (std::none_of(models.begin(), models.end(), [&](const std::string& m) { return samePath(m, model); }))
                        models.push_back(model);
                }
            }
            std::vector<Variant> out;
            for (const auto& model : models) {
                auto link = modelLink(model);
                link->method("ChangeSource", [this, doc, model](const Args& args) {
                    requireOpen(doc);
                    const std::string to = store().resolve(args[0].toString());
                    if (!store().exists(to)) throw failure("The file could not be found: " + to);
                    for (auto& sheetData : doc->data["sheets"]) {
                        for (auto& v : sheetData["views"]) {
                            // The path in the data may be written differently from the resolved
                            // one the link holds, so it is resolved before comparison. Every view
                            // of the model on every sheet is changed, not just the first.
                            if (samePath(store().resolve(v.value("model", std::string())), model)) v["model"] = to;
                        }
                    }
                    // The draft keeps its list of references apart from its views, so both have to
                    // follow or they would name different files.
                    for (auto& reference : doc->references) {
                        if (samePath(reference, model)) reference = to;
                    }
                    doc->dirty = true;
                    return Variant();
                }, 1, 1);
                out.emplace_back(link);
            }
            return out;
        });
        return list;
    });
}

// ---- the add-in's command bars and menus ------------------------------------------------------

namespace {
// The environments Solid Edge offers: category id and name.
const std::vector<std::pair<std::string, std::string>>& environmentList() {
    // The two halves serve different callers: a button is added by category id, while bars_ and
    // addInCommands use the name. An environment missing here cannot receive buttons.
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"{26618394-09D6-11D1-BA07-080036230602}", "Application"},
        {"{26618396-09D6-11D1-BA07-080036230602}", "Part"},
        {"{26618395-09D6-11D1-BA07-080036230602}", "Assembly"},
        {"{26618398-09D6-11D1-BA07-080036230602}", "SheetMetal"},
        {"{08244193-B78D-11D2-9216-00C04F79BE98}", "Draft"}};
    return list;
}
}  // namespace

std::shared_ptr<SimObject> SolidEdge::control(const std::string& env, const std::string& bar, int id) {
    // The id alone is enough as a key, because addIn draws ids from one counter for all bars and
    // environments.
    return kept("control/" + std::to_string(id), [this, env, bar, id] {
        auto obj = newObject("CommandBarControl");
        // Finds the control by id at each use and fails if it is gone. The reference must not be
        // kept, since adding a button to the same bar can move its controls in memory.
        const auto current = [this, env, bar, id]() -> Control& {
            for (auto& c : bars_[env][bar]) {
                if (c.id == id) return c;
            }
            throw failure("The control no longer exists");
        };
        obj->property("Id", [id](const Args&) { return Variant(id); });
        obj->property("BeginGroup", [current](const Args&) { return Variant(current().beginGroup); },
                      [current](const Args&, const Variant& v) { current().beginGroup = v.toBool(); });
        obj->property("Caption", [current](const Args&) { return Variant(current().caption); },
                      [current](const Args&, const Variant& v) { current().caption = v.toString(); });
        obj->property("DescriptionText", [current](const Args&) { return Variant(current().description); },
                      [current](const Args&, const Variant& v) { current().description = v.toString(); });
        obj->property("ToolTipText", [current](const Args&) { return Variant(current().tooltip); },
                      [current](const Args&, const Variant& v) { current().tooltip = v.toString(); });
        // FaceId, Visible and Enabled are stored on this object alone and not in Control, so
        // setting them has no effect on what commandBars and addInCommands report.
        obj->value("FaceId", 0);
        obj->value("Visible", false);
        obj->value("Enabled", false);
        obj->method("LoadFace", [current](const Args& args) {
            // Only the text is remembered; addInCommands passes it on as the command's picture.
            current().face = args[0].toString();
            return Variant();
        }, 1, 1);
        return obj;
    });
}

std::shared_ptr<SimObject> SolidEdge::environments() {
    return kept("environments", [this] {
        auto list = newObject("Environments");
        list->collection([this] {
            std::vector<Variant> out;
            for (const auto& [catid, name] : environmentList()) {
                auto env = kept("environment/" + name, [this, catid, name] {
                    auto e = newObject("Environment");
                    e->value("CATID", catid, false);
                    e->value("Name", name, false);
                    auto commandBars = newObject("CommandBars");
                    // Makes a new bar object at each request. That loses nothing, because the
                    // object holds only the bar's name and its controls live in bars_.
                    const auto barObject = [this, name](const std::string& barName) {
                        auto bar = newObject("CommandBar");
                        bar->value("Name", barName, false);
                        auto controls = newObject("CommandBarControls");
                        controls->method("FindControl", [this, name, barName](const Args& args) {
                            // The id is the second argument; the first is not looked at. An id not
                            // on this bar gives nothing instead of an error, which lets a client
                            // probe before it adds a button.
                            const int id = static_cast<int>(args[1].toInt());
                            for (const auto& c : bars_[name][barName]) {
                                if (c.id == id) return Variant(control(name, barName, id));
                            }
                            return Variant::nothing();
                        }, 2, 2);
                        bar->value("Controls", Variant(controls), false);
                        return bar;
                    };
                    commandBars->method("Item", [this, name, barObject](const Args& args) {
                        // Tests with count, because indexing by the bar's name would create the
                        // bar and a client could then never learn that it is missing.
                        if (!bars_[name].count(args[0].toString())) return Variant::nothing();
                        return Variant(barObject(args[0].toString()));
                    }, 1, 1);
                    commandBars->method("Add", [this, name, barObject](const Args& args) {
                        // The indexing is the whole effect: it creates an empty bar if there is
                        // none. Adding a bar that exists keeps its controls and returns an object
                        // for it.
                        bars_[name][args[0].toString()];
                        return Variant(barObject(args[0].toString()));
                    }, 1, 4);
                    e->value("CommandBars", Variant(commandBars), false);
                    return e;
                });
                out.emplace_back(env);
            }
            return out;
        });
        return list;
    });
}

// Gives the object through which an add-in places its buttons. The captions and other texts are
// not passed here; the add-in sets them afterwards on the control it gets back.
com::DispatchPtr SolidEdge::addIn() {
    return kept("addin", [this] {
        auto addin = newObject("AddIn");
        addin->method("AddCommandBarButton", [this](const Args& args) {
            const std::string catid = args[0].toString();
            const std::string barName = args[1].toString();
            std::string env;
            for (const auto& [id, name] : environmentList()) {
                if (samePath(id, catid)) env = name;
            }
            // An unknown category id leaves env empty, and a bar that Add has not created is not
            // made here. Both give nothing, so the caller has to test the result before setting
            // captions.
            if (env.empty() || !bars_[env].count(barName)) return Variant::nothing();
            const int id = ++nextControlId_;
            // The control starts with empty texts and no group break. The third argument is the
            // add-in's own command number, which is separate from the id and comes back as the
            // callback in addInCommands.
            bars_[env][barName].push_back(Control{id, "", false, static_cast<int>(args[2].toInt()), "", "", ""});
            return Variant(control(env, barName, id));
        }, 3, 3);
        return addin;
    });
}

// Flattens bars_ into captions by environment and bar, with a leading "|" where a group begins:
// "Open" followed by a grouped "Save" reads "Open", "|Save".
std::map<std::string, std::map<std::string, std::vector<std::string>>> SolidEdge::commandBars() const {
    std::map<std::string, std::map<std::string, std::vector<std::string>>> out;
    for (const auto& [env, bars] : bars_) {
        for (const auto& [bar, controls] : bars) {
            // Taking the reference creates the entry, so a bar without controls still appears,
            // with an empty list.
            auto& list = out[env][bar];
            for (const auto& c : controls) list.push_back((c.beginGroup ? "|" : "") + c.caption);
        }
    }
    return out;
}

// Lists the add-in's buttons for the environment of the active document, and the application's own
// when nothing is active or the kind is not one of those tested. The result depends on the moment,
// so it has to be asked again after another document is activated.
std::vector<AddInCommand> SolidEdge::addInCommands() {
    std::string env = "Application";
    if (const auto doc = store().active()) {
        if (doc->kind == "assembly") env = "Assembly";
        else if (doc->kind == "part") env = "Part";
        // A draft's kind is "draft" (the kind of ".dft", and the one typeOf answers igDraftDocument
        // for): asked as "drawing", every draft showed the application's commands, without check-in.
        else if (doc->kind == "draft") env = "Draft";
    }
    std::vector<AddInCommand> out;
    // Uses find because indexing would add an empty environment to bars_, and commandBars would
    // then report it.
    const auto found = bars_.find(env);
    if (found == bars_.end()) return out;
    for (const auto& [bar, controls] : found->second) {
        for (const auto& c : controls) {
            AddInCommand command;
            command.group = bar;
            // The first command of the whole list begins a group whatever its own flag says. out
            // spans all bars, so the first command of a second bar begins one only if its control
            // says so.
            command.beginsGroup = c.beginGroup || out.empty();
            command.caption = c.caption;
            // A control given only a description still shows a tooltip; if both are empty, the
            // tooltip stays empty.
            command.tooltip = c.tooltip.empty() ? c.description : c.tooltip;
            command.picture = c.face;
            command.callback = std::to_string(c.commandId);
            out.push_back(std::move(command));
        }
    }
    return out;
}

}  // namespace sim::cad::solidedge
