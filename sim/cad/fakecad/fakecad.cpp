/*
 * Builds the object tree of a simulated CAD application out of closures over a document store.
 * Control runs from the application object to the document list, then to a document and on to its
 * property sets, configurations and occurrences. These objects hold a shared document plus names
 * or chains of names and look their target up again when called, so a handle notices when that
 * target is gone. Document getters pass through whileOpen, while its methods and setter call
 * requireOpen themselves. Edits go straight into the Document and set its dirty flag, which Close
 * and CloseAll consult when asked to save.
 */
#include "sim/cad/fakecad/fakecad.h"

#include "tessarix/com/variant_value.h"

namespace sim::cad::fakecad {

using com::Args;
using com::ComError;
using com::SimObject;
using com::Variant;

namespace {

// Names of sets, configurations and documents are compared by the same rule as file paths, so a
// change to samePath also changes which names count as duplicates and which lookups succeed.
bool sameName(const std::string& a, const std::string& b) { return samePath(a, b); }

// Item(position | name) over a list of names: the position in the list, or -1.
template <class T, class NameOf>
std::ptrdiff_t indexOf(const std::vector<T>& list, const Variant& key, NameOf nameOf) {
    if (key.isString()) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (sameName(nameOf(list[i]), key.toString())) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    // Positions are 1-based for the caller and 0-based in the result: in a list of three, key 1
    // gives 0, key 3 gives 2, and keys 0 and 4 give -1. Turning -1 into an error is left to the
    // caller.
    std::int64_t pos = 0;
    try {
        pos = key.toInt();
    } catch (const ComError&) {
        // A key that is neither text nor convertible to a number is a wrong argument type, kept
        // apart from a position out of range, which Documents.Item reports as a bad index.
        throw ComError(com::DISP_E_TYPEMISMATCH, std::nullopt, 0u);
    }
    if (pos < 1 || pos > static_cast<std::int64_t>(list.size())) return -1;
    return static_cast<std::ptrdiff_t>(pos - 1);
}

// The words must match the kinds the constructor assigns to file extensions: a ".fasm" file is an
// "assembly" and so reports 2. An unlisted word falls through to 0.
int documentType(const std::string& kind) {
    if (kind == "part") return 1;
    if (kind == "assembly") return 2;
    if (kind == "drawing") return 3;
    return 0;
}

}  // namespace

ProgramInfo program() {
    ProgramInfo info;
    info.progId = "FakeCad.Application";
    // The parse result is dereferenced without a test, so the literal has to stay a well-formed
    // GUID.
    info.clsid = *com::Guid::parse("{3F2B6C1A-7D4E-4B8F-9A21-5C6D7E8F9A0B}");
    info.name = "FakeCad";
    return info;
}

FakeCad::FakeCad(std::filesystem::path root)
    : Model(program(), std::move(root), {{".fprt", "part"}, {".fasm", "assembly"}, {".fdrw", "drawing"}}) {}

// ---- application ----------------------------------------------------------------------------

std::shared_ptr<SimObject> FakeCad::makeApplication() {
    auto app = newObject("Application");
    app->value("Name", "FakeCad", false);
    app->value("Version", "2024.1", false);
    app->value("Visible", true);
    app->value("SilentOperation", false);
    // Computed at each read from the store's active document, so nothing has to update it on
    // activation or closing. With gear.fprt active it reads "FakeCad - gear.fprt", with no active
    // document just "FakeCad".
    app->property("Caption", [this](const Args&) {
        const auto doc = store().active();
        return Variant(doc ? "FakeCad - " + doc->fileName() : std::string("FakeCad"));
    });
    app->property("ActiveDocument", [this](const Args&) {
        const auto doc = store().active();
        return doc ? Variant(document(doc)) : Variant::nothing();
    });
    app->property("Documents", [this](const Args&) { return Variant(documents()); });
    app->method("Quit", [this](const Args&) {
        quit();
        return Variant();
    }, 0, 0);
    return app;
}

void FakeCad::started(const FixtureStart& start) {
    // The cast is unchecked and relies on the application being the SimObject that makeApplication
    // builds. The fixture's values are then laid over the defaults set there; a key that names no
    // member is skipped, so a misspelled one has no effect.
    auto app = std::static_pointer_cast<SimObject>(application());
    for (const auto& [key, value] : start.application.items()) {
        if (app->hasMember(key)) app->setStored(key, com::fromValue(value));
    }
}

std::shared_ptr<SimObject> FakeCad::documents() {
    return kept("documents", [this] {
        auto list = newObject("Documents");
        // The closures capture this and ask the store anew on each call, so one list object stays
        // right while documents open and close.
        list->property("Count", [this](const Args&) { return Variant(static_cast<int>(store().documents().size())); });
        list->method("Item", [this](const Args& args) {
            const auto& docs = store().documents();
            auto i = indexOf(docs, args[0], [](const std::shared_ptr<Document>& d) { return d->path; });
            // A full path wins over a file name: file names are tried after no path matched. If
            // two open files in different folders share a name, the first in the store's order is
            // returned. A number out of range gets no second try.
            if (i < 0 && args[0].isString()) {
                i = indexOf(docs, args[0], [](const std::shared_ptr<Document>& d) { return d->fileName(); });
            }
            if (i < 0) throw ComError(com::DISP_E_BADINDEX, std::nullopt, 0u);
            return Variant(document(docs[static_cast<std::size_t>(i)]));
        }, 1, 1);
        list->enumerable([this] {
            std::vector<Variant> out;
            for (const auto& d : store().documents()) out.emplace_back(document(d));
            return out;
        });
        list->method("Open", [this](const Args& args) {
            const bool visible = args.get(1, true).toBool();
            // The store call runs inside guarded here, whereas OpenWithErrors catches StoreError
            // itself because it has to answer with a number.
            const auto doc = guarded([&] { return store().open(args[0].toString(), visible); });
            return Variant(document(doc));
        }, 1, 2);
        list->method("OpenWithErrors", [this](const Args& args) {
            const std::string path = args[0].toString();
            int error = 0;
            std::shared_ptr<Document> doc;
            // Testing for the file first separates 1 (absent) from 2 (open threw StoreError).
            // Either way doc stays null and the call returns Nothing instead of failing, so the
            // caller learns the reason from the error argument.
            if (!store().exists(path)) {
                error = 1;
            } else {
                try {
                    doc = store().open(path, true);
                } catch (const StoreError&) {
                    error = 2;
                }
            }
            // The path is argument 0, so 1 and 2 are the errors and warnings. Both are written on
            // success too, as 0, so the caller's variables never keep an older value.
            args.setOut(1, error);
            args.setOut(2, 0);
            return doc ? Variant(document(doc)) : Variant::nothing();
        }, 3, 3);
        list->method("CloseAll", [this](const Args& args) {
            const bool save = args.get(0, false).toBool();
            // auto drops the reference and copies the list, so closing documents inside the loop
            // cannot disturb the iteration.
            const auto docs = store().documents();
            for (const auto& d : docs) {
                // Saving has to precede closing. If a save throws, the loop ends there: earlier
                // documents are closed already, while this one and those after it are still open.
                if (save && d->dirty) guarded([&] { store().save(*d); });
                closeDocument(d);
            }
            return Variant();
        }, 0, 1);
        return list;
    });
}

// ---- documents ------------------------------------------------------------------------------

std::shared_ptr<SimObject> FakeCad::document(const std::shared_ptr<Document>& doc) {
    // The closures hold the document by shared_ptr, so its data outlives closing, and a handle the
    // caller still has meets the open check rather than freed memory.
    return kept(documentKey(doc), [this, doc] {
        auto obj = newObject("Document");
        // Puts the open check around a getter. It covers reads; a new method or setter has to call
        // requireOpen as its first step, as those below do.
        const auto getter = [this, doc](auto fn) { return whileOpen(doc, fn); };
        obj->property("FullFileName", getter([doc](const Args&) { return doc->path; }));
        obj->property("DisplayName", getter([doc](const Args&) { return doc->fileName(); }));
        obj->property("Kind", getter([doc](const Args&) { return doc->kind; }));
        obj->property("DocumentType", getter([doc](const Args&) { return documentType(doc->kind); }));
        obj->property("Dirty", getter([doc](const Args&) { return doc->dirty; }));
        obj->property("ReadOnly", getter([this, doc](const Args&) { return store().isReadOnly(doc->path); }));
        obj->property("Visible", getter([doc](const Args&) { return doc->visible; }));
        obj->property("PropertySets", getter([this, doc](const Args&) {
            // The list is passed as a function rather than a pointer, so the same property set
            // code serves documents and configurations and finds the list afresh each time. The
            // "/sets" suffix keeps this key apart from the keys of the configurations' sets.
            return propertySets(doc, documentKey(doc) + "/sets", [doc] { return &doc->propertySets; });
        }));
        obj->property("Configurations", getter([this, doc](const Args&) {
            return kept(documentKey(doc) + "/configurations", [this, doc] {
                auto list = newObject("Configurations");
                list->collection(
                    [this, doc] {
                        std::vector<Variant> out;
                        for (const auto& c : doc->configurations) out.emplace_back(configuration(doc, c.name));
                        return out;
                    },
                    [](const Variant& v) { return v.toDispatch()->get("Name").toString(); });
                return list;
            });
        }));
        obj->property(
            "ActiveConfiguration", getter([doc](const Args&) { return doc->activeConfiguration; }),
            [this, doc](const Args&, const Variant& value) {
                requireOpen(doc);
                // The name is looked up before anything changes, so an unknown one leaves the
                // document untouched. The stored spelling is then used, not the caller's text.
                const auto* conf = doc->configuration(value.toString());
                if (!conf) throw failure("No configuration named " + value.toString() + " in " + doc->fileName());
                doc->activeConfiguration = conf->name;
                doc->dirty = true;
            });
        // An empty chain stands for the top level of this document.
        obj->property("Occurrences", getter([this, doc](const Args&) { return occurrences(doc, {}); }));
        obj->property("ReferencedDocuments", getter([this, doc](const Args&) {
            return kept(documentKey(doc) + "/references", [this, doc] {
                auto list = newObject("ReferencedDocuments");
                list->collection(
                    [this, doc] {
                        std::vector<Variant> out;
                        for (const auto& path : doc->dependencies()) {
                            // A document it uses that is not open (moved away since) is loaded.
                            auto d = store().find(path);
                            // The document is loaded as not visible. A path that is neither open
                            // nor on disk is left out, so three dependencies with one missing file
                            // give a list of two.
                            if (!d && store().exists(path)) d = guarded([&] { return store().open(path, false); });
                            if (d) out.emplace_back(document(d));
                        }
                        return out;
                    },
                    [](const Variant& v) { return v.toDispatch()->get("FullFileName").toString(); });
                return list;
            });
        }));
        obj->method("GetPropertyNames", [this, doc](const Args& args) {
            requireOpen(doc);
            // Looks in the document's own sets, not in those of its configurations. An unknown set
            // is an error, while a set without properties gives an empty array.
            const auto* set = doc->propertySet(args[0].toString());
            if (!set) throw failure("No property set named " + args[0].toString());
            std::vector<Variant> names;
            for (const auto& p : set->properties) names.emplace_back(p.name);
            return Variant::array(std::move(names), com::VT_BSTR);
        }, 1, 1);
        obj->method("Data", [this, doc](const Args& args) {
            requireOpen(doc);
            // An absent key answers an empty Variant rather than an error.
            const auto it = doc->data.find(args[0].toString());
            return it == doc->data.end() ? Variant() : com::fromValue(*it);
        }, 1, 1);
        obj->method("Activate", [this, doc](const Args&) {
            requireOpen(doc);
            store().activate(doc);
            return Variant();
        }, 0, 0);
        obj->method("Save", [this, doc](const Args&) {
            requireOpen(doc);
            // A document whose save the user dismisses: the call answers, the changes stay.
            if (doc->data.is_object() && doc->data.value("saveKeepsChanges", false)) return Variant();
            guarded([&] { store().save(*doc); });
            return Variant();
        }, 0, 0);
        obj->method("SaveAs", [this, doc](const Args& args) {
            requireOpen(doc);
            const std::string target = args[0].toString();
            if (target.empty()) throw failure("Empty file name.");
            // Saving onto the document's own path is allowed, hence the comparison with doc.
            // Another open document at the target is refused, as two open documents would then
            // share one path.
            if (auto other = store().find(target); other && other != doc) {
                throw failure("A document with that name is open: " + other->path);
            }
            guarded([&] { store().saveAs(*doc, target, args.get(1, false).toBool()); });
            return Variant();
        }, 1, 2);
        obj->method("ReplaceReference", [this, doc](const Args& args) {
            requireOpen(doc);
            // Both paths go through resolve, so the comparison and the value written into the
            // document use the store's form of a path.
            const std::string from = store().resolve(args[0].toString());
            const std::string to = store().resolve(args[1].toString());
            // Counts references and occurrences together: a file listed once and placed three
            // times gives 4. Zero raises an error before the dirty flag is set, so a failed call
            // leaves the document as it was.
            int replaced = 0;
            for (auto& reference : doc->references) {
                if (!samePath(reference, from)) continue;
                reference = to;
                ++replaced;
            }
            for (auto& occurrence : doc->occurrences) {
                if (!samePath(occurrence.document, from)) continue;
                occurrence.document = to;
                ++replaced;
            }
            if (replaced == 0) throw failure(doc->fileName() + " has no reference to " + from);
            doc->dirty = true;
            return Variant();
        }, 2, 2);
        obj->method("Close", [this, doc](const Args& args) {
            requireOpen(doc);
            // Saves just when asked to and when there are changes, and does so before closing; a
            // save that throws leaves the document open. This goes directly to the store, so
            // "saveKeepsChanges" plays no part here.
            if (args.get(0, false).toBool() && doc->dirty) guarded([&] { store().save(*doc); });
            closeDocument(doc);
            return Variant();
        }, 0, 1);
        return obj;
    });
}

// ---- properties -----------------------------------------------------------------------------

std::shared_ptr<SimObject> FakeCad::propertySets(const std::shared_ptr<Document>& doc, const std::string& key, Sets sets) {
    return kept(key, [this, doc, key, sets] {
        auto list = newObject("PropertySets");
        list->collection(
            [this, doc, key, sets] {
                requireOpen(doc);
                std::vector<Variant> out;
                // The set's name is handed down, not its address: adding a set may move the
                // vector's elements, and a stored pointer would then dangle.
                for (const auto& s : *sets()) out.emplace_back(propertySet(doc, key, sets, s.name));
                return out;
            },
            [](const Variant& v) { return v.toDispatch()->get("Name").toString(); });
        list->method("Add", [this, doc, key, sets](const Args& args) {
            requireOpen(doc);
            const std::string name = args[0].toString();
            // Later lookups go by name and stop at the first match, so a second set of the same
            // name could not be reached.
            for (const auto& s : *sets()) {
                if (sameName(s.name, name)) throw failure("The property set already exists: " + name);
            }
            sets()->push_back(PropertySet{name, {}});
            doc->dirty = true;
            return Variant(propertySet(doc, key, sets, name));
        }, 1, 1);
        return list;
    });
}

std::shared_ptr<SimObject> FakeCad::propertySet(const std::shared_ptr<Document>& doc, const std::string& key, Sets sets,
                                                const std::string& setName) {
    return kept(key + "/" + setName, [this, doc, sets, setName] {
        auto obj = newObject("PropertySet");
        // Finds the set by name on each call and throws once it is gone. The reference is good
        // until the list changes, so use it within the call and do not store it.
        const auto current = [this, doc, sets, setName]() -> PropertySet& {
            requireOpen(doc);
            for (auto& s : *sets()) {
                if (sameName(s.name, setName)) return s;
            }
            throw failure("The property set no longer exists: " + setName);
        };
        obj->property("Name", [current](const Args&) { return Variant(current().name); });
        obj->collection(
            [this, doc, sets, setName, current] {
                std::vector<Variant> out;
                for (const auto& p : current().properties) out.emplace_back(property(doc, sets, setName, p.name));
                return out;
            },
            [](const Variant& v) { return v.toDispatch()->get("Name").toString(); });
        obj->method("Add", [this, doc, sets, setName, current](const Args& args) {
            // The value comes first and the name second: Add("Steel", "Material") creates
            // Material. An existing name is refused instead of overwritten; changing a value goes
            // through the property's Value.
            PropertySet& set = current();
            const std::string name = args[1].toString();
            if (set.find(name)) throw failure("The property already exists: " + name);
            set.set(name, com::toValue(args[0]));
            doc->dirty = true;
            return Variant(property(doc, sets, setName, name));
        }, 2, 2);
        obj->method("Remove", [this, doc, setName, current](const Args& args) {
            if (!current().remove(args[0].toString())) throw failure("No property named " + args[0].toString());
            doc->dirty = true;
            return Variant();
        }, 1, 1);
        return obj;
    });
}

std::shared_ptr<SimObject> FakeCad::property(const std::shared_ptr<Document>& doc, Sets sets, const std::string& setName,
                                             const std::string& name) {
    // Built anew on each call, without a kept key as sets and configurations have. Two handles for
    // one property still agree, because both read and write the stored entry.
    auto obj = newObject("Property");
    // The identity is set name plus property name, so a handle that fails after Remove works again
    // once a property of that name is added.
    const auto current = [this, doc, sets, setName, name]() -> Property& {
        requireOpen(doc);
        for (auto& s : *sets()) {
            if (!sameName(s.name, setName)) continue;
            if (auto* p = s.find(name)) return *p;
        }
        throw failure("The property no longer exists: " + name);
    };
    obj->property("Name", [current](const Args&) { return Variant(current().name); });
    obj->property(
        "Value", [current](const Args&) { return com::fromValue(current().value); },
        [current, doc](const Args&, const Variant& value) {
            // Conversion and lookup both come before the dirty flag, so a closed document or a
            // removed property throws without marking a change.
            current().value = com::toValue(value);
            doc->dirty = true;
        });
    return obj;
}

std::shared_ptr<SimObject> FakeCad::configuration(const std::shared_ptr<Document>& doc, const std::string& name) {
    return kept(documentKey(doc) + "/configuration/" + name, [this, doc, name] {
        auto obj = newObject("Configuration");
        const auto current = [this, doc, name]() -> Configuration& {
            requireOpen(doc);
            if (auto* c = doc->configuration(name)) return *c;
            throw failure("The configuration no longer exists: " + name);
        };
        obj->property("Name", [current](const Args&) { return Variant(current().name); });
        obj->property("IsActive", [current, doc](const Args&) {
            return Variant(sameName(current().name, doc->activeConfiguration));
        });
        obj->property("PropertySets", [this, doc, name, current](const Args&) {
            // Called for its checks alone: it throws if the document is closed or the
            // configuration is gone, before a list is handed out.
            current();
            return Variant(propertySets(doc, documentKey(doc) + "/configuration/" + name + "/sets",
                                        [doc, name]() -> std::vector<PropertySet>* {
                                            // Looked up by name each time, as the configuration
                                            // may have moved or vanished. Callers dereference the
                                            // result untested, so a vanished one yields an empty
                                            // list instead of null; that list is static so that
                                            // the pointer outlives this call.
                                            auto* c = doc->configuration(name);
                                            static std::vector<PropertySet> none;
                                            none.clear();
                                            return c ? &c->propertySets : &none;
                                        }));
        });
        obj->method("Activate", [current, doc](const Args&) {
            doc->activeConfiguration = current().name;
            doc->dirty = true;
            return Variant();
        }, 0, 0);
        return obj;
    });
}

// ---- occurrences ----------------------------------------------------------------------------

std::shared_ptr<SimObject> FakeCad::occurrences(const std::shared_ptr<Document>& top, const std::vector<std::string>& chain) {
    // One builder serves both levels. The chain lists occurrence names from the top document
    // downwards, and the callback receives the chain of each member, one name longer than this
    // one.
    return occurrenceCollection(top, chain, chain.empty() ? "Occurrences" : "SubOccurrences", "occurrences",
                                [this, top](const Chain& sub) { return Variant(occurrence(top, sub)); });
}

std::shared_ptr<SimObject> FakeCad::occurrence(const std::shared_ptr<Document>& top, const std::vector<std::string>& chain) {
    return kept(chainKey(top, "occurrence", chain), [this, top, chain] {
        auto obj = newObject("Occurrence");
        // Walks the chain from the top document on each call, so handles already given out see
        // changes made to an assembly along the way.
        const auto current = [this, top, chain]() -> const Occurrence& { return resolveChain(top, chain); };
        obj->property("Name", [current](const Args&) { return Variant(current().name); });
        obj->property("ReferencedFileName", [current](const Args&) { return Variant(current().document); });
        // A null from placed means the file could not be had. Resolved reports that as false,
        // Document raises an error, and Configuration falls back to an empty text.
        obj->property("Resolved", [this, current](const Args&) { return Variant(placed(current()) != nullptr); });
        obj->property("Document", [this, current](const Args&) {
            const Occurrence& o = current();
            auto doc = placed(o);
            if (!doc) throw failure("File not found: " + o.document);
            return Variant(document(doc));
        });
        obj->property("Configuration", [this, current](const Args&) {
            const Occurrence& o = current();
            // A configuration named on the occurrence itself wins; otherwise the placed document's
            // active one applies.
            if (!o.configuration.empty()) return Variant(o.configuration);
            auto doc = placed(o);
            return Variant(doc ? doc->activeConfiguration : std::string());
        });
        obj->property("Suppressed", [current](const Args&) { return Variant(current().flag("suppressed")); });
        obj->property("Excluded", [current](const Args&) { return Variant(current().flag("excluded")); });
        obj->method("Attribute", [current](const Args& args) {
            const Occurrence& o = current();
            const auto it = o.attributes.find(args[0].toString());
            return it == o.attributes.end() ? Variant() : com::fromValue(*it);
        }, 1, 1);
        obj->property("SubOccurrences", [this, top, chain, current](const Args&) {
            current();
            return Variant(occurrences(top, chain));
        });
        obj->property("ParentOccurrence", [this, top, chain, current](const Args&) {
            current();
            // Dropping the last name gives the parent: {"Arm", "Bolt"} leads to {"Arm"}. A chain
            // of one name sits directly in the top document and has no parent occurrence.
            if (chain.size() < 2) return Variant::nothing();
            return Variant(occurrence(top, std::vector<std::string>(chain.begin(), chain.end() - 1)));
        });
        return obj;
    });
}

}  // namespace sim::cad::fakecad
