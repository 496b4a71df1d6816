// The simulated Inventor's user interface and add-ins: the user interface manager with its
// seven ribbons, their tabs, panels and command controls; the command manager's control
// definitions (button definitions are made by an add-in through AddButtonDefinition); the
// application's add-ins, translators among them, each a real file writer.
#include <algorithm>
#include <cctype>
#include <fstream>

#include "sim/cad/inventor/inventor.h"

namespace sim::cad::inventor {

using com::Args;
using com::SimObject;
using com::Variant;

namespace invui_detail {

// The order here is the order of the Ribbons collection, and ribbonLayout makes one entry for each
// name. A name is also the key into ribbons_, so a ribbon known there under a spelling missing
// here would show up in neither.
const std::vector<std::string>& ribbonNames() {
    static const std::vector<std::string> names{"ZeroDoc", "Part", "Assembly", "Drawing", "Presentation", "iFeatures",
                                                "UnknownDocument"};
    return names;
}

// The add-ins an installation carries, in the collection's order; the fifth is the PDF
// translator.
struct AddInRow {
    const char* classId;
    const char* name;
    const char* translates;  // the format it writes; "" for an add-in that is no translator
};
// A row's position becomes its index in addIns_ and so the index addIn takes. The "translates"
// text decides what addIn builds: "" gives a plain add-in, "PDF" is handed to translator(), and
// any other word gives a translator that writes that word into its file.
const std::vector<AddInRow>& builtInAddIns() {
    static const std::vector<AddInRow> rows{
        {"{3A0D5E76-1C2B-4E8F-9A6D-0B1C2D3E4F50}", "Content Center Item Translator", ""},
        {"{3A0D5E76-1C2B-4E8F-9A6D-0B1C2D3E4F51}", "Translator: DWF", "DWF"},
        {"{3A0D5E76-1C2B-4E8F-9A6D-0B1C2D3E4F52}", "Translator: DWG", "DWG"},
        {"{3A0D5E76-1C2B-4E8F-9A6D-0B1C2D3E4F53}", "Translator: DXF", "DXF"},
        {values::PDF_ADDIN, "Translator: PDF", "PDF"},
        {"{3A0D5E76-1C2B-4E8F-9A6D-0B1C2D3E4F55}", "Translator: STEP", "STEP"}};
    return rows;
}

// Compares two class identifiers without regard to letter case, so
// "{0ac6fd96-2f4d-42ce-8be0-8aea580399e4}" matches PDF_ADDIN. Braces and hyphens still have to
// agree. The arguments are taken by value because both are lowered in place.
bool sameId(std::string a, std::string b) {
    auto lower = [](std::string& t) {
        // The parameter is unsigned char because std::tolower is undefined for negative values
        // other than EOF, which a plain char above 127 can become.
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(a), lower(b);
    return a == b;
}

}  // namespace invui_detail

// Copies ribbons_ into plain JSON, so the caller holds a snapshot that later Add calls don't
// change. A ribbon without tabs still gets its key, with an empty array, so a reader can index by
// any ribbon name.
Value Inventor::ribbonLayout() const {
    Value out = Value::object();
    for (const auto& name : invui_detail::ribbonNames()) {
        Value tabs = Value::array();
        // Uses find because the method is const and operator[] on the map would insert an entry.
        const auto found = ribbons_.find(name);
        if (found != ribbons_.end()) {
            for (const auto& tab : found->second) {
                Value panels = Value::array();
                for (const auto& panel : tab.panels) {
                    Value buttons = Value::array();
                    for (const auto& button : panel.buttons) buttons.push_back(button.definition);
                    panels.push_back({{"label", panel.label}, {"internalName", panel.internalName},
                                      {"clientId", panel.clientId}, {"buttons", buttons}});
                }
                tabs.push_back({{"displayName", tab.displayName}, {"internalName", tab.internalName},
                                {"clientId", tab.clientId}, {"panels", panels}});
            }
        }
        out[name] = tabs;
    }
    return out;
}

// Flattens the tabs and panels of one ribbon into a single list, in the order they were added. The
// ribbon is chosen anew at each call from the active document, so the result changes when another
// kind of document becomes active.
std::vector<AddInCommand> Inventor::addInCommands() {
    // The ribbon of the active document's kind, ZeroDoc with none; a panel begins a group.
    std::string ribbonName = "ZeroDoc";
    if (const auto doc = store().active()) {
        if (doc->kind == "part") ribbonName = "Part";
        else if (doc->kind == "assembly") ribbonName = "Assembly";
        else if (doc->kind == "drawing") ribbonName = "Drawing";
        else ribbonName = "UnknownDocument";
    }
    std::vector<AddInCommand> out;
    const auto found = ribbons_.find(ribbonName);
    // A ribbon nobody has touched has no entry in the map and offers no commands.
    if (found == ribbons_.end()) return out;
    for (const auto& tab : found->second)
        for (const auto& panel : tab.panels) {
            // Reset for each panel, so exactly the first button of a panel begins a group. A panel
            // without buttons adds no command and therefore no group.
            bool first = true;
            for (const auto& button : panel.buttons) {
                AddInCommand command;
                // Tab and panel are joined, for example "Tools / Export", because panels on
                // different tabs may carry the same label.
                command.group = tab.displayName + " / " + panel.label;
                command.beginsGroup = first;
                // The internal name stands in as the caption until a definition is found, so a
                // button without a matching definition still has a caption.
                command.caption = button.definition;
                // The search needs no break: the Add methods of commandManager refuse a repeated
                // internal name, so at most one definition matches. A definition without a tooltip
                // shows its description instead.
                for (const auto& def : controlDefinitions_)
                    if (def.internalName == button.definition) {
                        command.caption = def.displayName;
                        command.tooltip = def.tooltip.empty() ? def.description : def.tooltip;
                    }
                command.callback = button.definition;
                out.push_back(std::move(command));
                first = false;
            }
        }
    return out;
}

// Root of the ribbon objects: Ribbons leads to ribbon(), then ribbonTab(), ribbonPanel() and the
// command controls. The objects hold names and positions, while the data stays in ribbons_ and is
// looked up when a member is called.
std::shared_ptr<SimObject> Inventor::userInterfaceManager() {
    return kept("uim", [this] {
        auto u = newObject("UserInterfaceManager");
        u->value("UserInteractionDisabled", false);
        u->property("InterfaceStyle", [this](const Args&) { return Variant(interfaceStyle_); },
                    [this](const Args&, const Variant& style) {
                        // The value is checked before it is narrowed and stored, so a refused
                        // style leaves interfaceStyle_ as it was.
                        const auto value = style.toInt();
                        if (value != values::kRibbonInterface && value != values::kClassicInterface)
                            throw failure("No such interface style");
                        interfaceStyle_ = static_cast<int>(value);
                    });
        u->property("Ribbons", [this](const Args&) {
            return Variant(kept("ribbons", [this] {
                auto list = newObject("Ribbons");
                list->collection(
                    [this] {
                        std::vector<Variant> out;
                        for (const auto& name : invui_detail::ribbonNames()) out.emplace_back(ribbon(name));
                        return out;
                    },
                    [](const Variant& v) { return v.toDispatch()->get("InternalName").toString(); });
                return list;
            }));
        });
        return u;
    });
}

// The name is captured by value because the member functions run long after this call has
// returned. The name isn't checked against ribbonNames() here; the Ribbons collection passes names
// from that list.
std::shared_ptr<SimObject> Inventor::ribbon(const std::string& name) {
    return kept("ribbon/" + name, [this, name] {
        auto r = newObject("Ribbon");
        r->value("InternalName", name, false);
        r->property("RibbonTabs", [this, name](const Args&) {
            return Variant(kept("ribbon/" + name + "/tabs", [this, name] {
                auto tabs = newObject("RibbonTabs");
                tabs->collection([this, name] {
                    std::vector<Variant> out;
                    // operator[] creates an empty tab list on the first read. That does no harm to
                    // ribbonLayout and addInCommands, which treat an empty list and a missing
                    // entry alike.
                    for (std::size_t i = 0; i < ribbons_[name].size(); ++i) out.emplace_back(ribbonTab(name, i));
                    return out;
                });
                // Takes the display name, the internal name and an optional client id, which
                // becomes "" when left out. Arguments after the third are not read.
                tabs->method("Add", [this, name](const Args& args) {
                    const std::string internalName = args[1].toString();
                    auto& list = ribbons_[name];
                    // Both checks come before the push, so a refused call leaves the ribbon
                    // unchanged.
                    if (internalName.empty()) throw failure("A ribbon tab needs an internal name");
                    // Inventor refuses a second tab of the same internal name on a ribbon.
                    if (std::any_of(list.begin(), list.end(), [&](const UiTab& t) { return t.internalName == internalName; }))
                        throw failure("The internal name is already used: " + internalName);
                    // The tab goes to the end, so its index is size() - 1 after the push. Earlier
                    // tabs keep their index, which matters because ribbonTab identifies a tab by
                    // position: removing or reordering tabs would make existing objects answer for
                    // a different one.
                    list.push_back({args[0].toString(), internalName, args.get(2, "").toString(), {}});
                    return Variant(ribbonTab(name, list.size() - 1));
                }, 2, 6);
                return tabs;
            }));
        });
        return r;
    });
}

// Captures the ribbon name and the index rather than a reference to the UiTab, since a later Add
// can reallocate the vector and leave a reference dangling. Each property indexes ribbons_ again,
// without a bounds check, so the index must stay valid.
std::shared_ptr<SimObject> Inventor::ribbonTab(const std::string& ribbonName, std::size_t index) {
    // The key carries the whole path so that equal indexes on different ribbons don't collide. The
    // second panel of the first tab on Part ends up as "ribbon/Part/tab/0/panel/1", and its
    // controls add "/controls".
    const std::string key = "ribbon/" + ribbonName + "/tab/" + std::to_string(index);
    return kept(key, [this, ribbonName, index, key] {
        auto t = newObject("RibbonTab");
        t->property("InternalName", [this, ribbonName, index](const Args&) { return Variant(ribbons_[ribbonName][index].internalName); });
        t->property("DisplayName", [this, ribbonName, index](const Args&) { return Variant(ribbons_[ribbonName][index].displayName); });
        t->property("RibbonPanels", [this, ribbonName, index, key](const Args&) {
            return Variant(kept(key + "/panels", [this, ribbonName, index, key] {
                auto panels = newObject("RibbonPanels");
                panels->collection([this, ribbonName, index, key] {
                    std::vector<Variant> out;
                    const auto& list = ribbons_[ribbonName][index].panels;
                    for (std::size_t p = 0; p < list.size(); ++p) out.emplace_back(ribbonPanel(key, ribbonName, index, p));
                    return out;
                });
                panels->method("Add", [this, ribbonName, index, key](const Args& args) {
                    const std::string internalName = args[1].toString();
                    auto& list = ribbons_[ribbonName][index].panels;
                    if (internalName.empty()) throw failure("A ribbon panel needs an internal name");
                    // Uniqueness is checked within this tab alone: two tabs may each hold a panel
                    // with the same internal name, and their objects still differ because the key
                    // is built from positions.
                    if (std::any_of(list.begin(), list.end(), [&](const UiPanel& p) { return p.internalName == internalName; }))
                        throw failure("The internal name is already used: " + internalName);
                    list.push_back({args[0].toString(), internalName, args.get(2, "").toString(), {}});
                    return Variant(ribbonPanel(key, ribbonName, index, list.size() - 1));
                }, 2, 5);
                return panels;
            }));
        });
        return t;
    });
}

// `tabKey` must be the key ribbonTab built for the same ribbon and tab, because it serves as the
// prefix that keeps this panel's key apart from those of other tabs.
std::shared_ptr<SimObject> Inventor::ribbonPanel(const std::string& tabKey, const std::string& ribbonName, std::size_t tab,
                                                 std::size_t index) {
    const std::string key = tabKey + "/panel/" + std::to_string(index);
    return kept(key, [this, ribbonName, tab, index, key] {
        auto p = newObject("RibbonPanel");
        // Finds the panel afresh at each call. The reference it returns is meant for immediate
        // use: adding a tab or a panel can move the UiPanel in memory.
        const auto panel = [this, ribbonName, tab, index]() -> UiPanel& { return ribbons_[ribbonName][tab].panels[index]; };
        p->property("InternalName", [panel](const Args&) { return Variant(panel().internalName); });
        p->property("DisplayName", [panel](const Args&) { return Variant(panel().label); });
        p->property("CommandControls", [this, panel, key](const Args&) {
            return Variant(kept(key + "/controls", [this, panel] {
                auto controls = newObject("CommandControls");
                // Control objects are made new on each enumeration and hold copies of the button's
                // values. Enumerating again after AddButton gives the new button as well, while a
                // control fetched earlier keeps what it was given.
                controls->collection([this, panel] {
                    std::vector<Variant> out;
                    for (const auto& button : panel().buttons) {
                        auto control = newObject("CommandControl");
                        control->value("InternalName", button.definition, false);
                        control->value("UseLargeIcon", button.large, false);
                        control->value("ShowText", button.text, false);
                        // Copied out because `button` refers into the panel's vector, while the
                        // lambda below lives as long as the control does.
                        const std::string definition = button.definition;
                        control->property("ControlDefinition", [this, definition](const Args&) {
                            return Variant(controlDefinition(definition));
                        });
                        out.emplace_back(control);
                    }
                    return out;
                });
                // Stores the definition's internal name and not the object; addInCommands and the
                // ControlDefinition property find the definition again by that name. The
                // large-icon and show-text flags are false when left out. Adding the same
                // definition twice gives two buttons.
                controls->method("AddButton", [this, panel](const Args& args) {
                    const auto definition = args[0].toDispatch();
                    if (!definition) throw failure("AddButton needs a button definition");
                    // Tests the type the object reports, so a combo box definition (42754) is
                    // refused although it comes from the same ControlDefinitions list. The null
                    // test has to come first, since this line calls through the pointer.
                    if (definition->get("DefinitionType").toInt() != values::kButtonDefinition)
                        throw failure("AddButton needs a button definition");
                    panel().buttons.push_back({definition->get("InternalName").toString(), args.get(1, false).toBool(),
                                               args.get(2, false).toBool()});
                    return Variant();
                }, 1, 5);
                return controls;
            }));
        });
        return p;
    });
}

std::shared_ptr<SimObject> Inventor::commandManager() {
    return kept("commandManager", [this] {
        auto m = newObject("CommandManager");
        m->property("ControlDefinitions", [this](const Args&) {
            return Variant(kept("controlDefinitions", [this] {
                auto list = newObject("ControlDefinitions");
                list->collection(
                    [this] {
                        std::vector<Variant> out;
                        for (const auto& d : controlDefinitions_) out.emplace_back(controlDefinition(d.internalName));
                        return out;
                    },
                    [](const Variant& v) { return v.toDispatch()->get("InternalName").toString(); });
                // Builds the body shared by both Add methods, with `type` bound into it. Both
                // write to controlDefinitions_, so an internal name used by a button definition
                // can't be used again for a combo box definition.
                const auto add = [this](int type) {
                    return [this, type](const Args& args) {
                        const std::string internalName = args[1].toString();
                        if (internalName.empty()) throw failure("A control definition needs an internal name");
                        if (std::any_of(controlDefinitions_.begin(), controlDefinitions_.end(),
                                        [&](const ControlDef& d) { return d.internalName == internalName; }))
                            throw failure("The internal name is already used: " + internalName);
                        // AddButtonDefinition(DisplayName, InternalName, Classification, ClientId,
                        // DescriptionText, ToolTipText, ...).
                        const auto text = [&args](std::size_t at) {
                            const Variant given = args.get(at, "");
                            // An optional argument can be passed and still hold nothing, in which
                            // case the default of get doesn't apply. Such a value is turned into
                            // "" here instead of being converted.
                            return given.isNone() ? std::string() : given.toString();
                        };
                        // Positions 4 and 5 are the description and the tooltip. The
                        // classification and the client id at 2 and 3 are accepted but not stored.
                        controlDefinitions_.push_back({args[0].toString(), internalName, type, text(4), text(5)});
                        return Variant(controlDefinition(internalName));
                    };
                };
                list->method("AddButtonDefinition", add(values::kButtonDefinition), 3, 9);
                list->method("AddComboBoxDefinition", add(values::kComboBoxDefinition), 3, 8);
                return list;
            }));
        });
        return m;
    });
}

// Can be called for a name that has no definition: the object is still made, and the failure comes
// when one of its members is read. This lets a command control return its ControlDefinition
// without checking first.
std::shared_ptr<SimObject> Inventor::controlDefinition(const std::string& internalName) {
    return kept("controlDefinition/" + internalName, [this, internalName] {
        auto d = newObject("ControlDefinition");
        // Searches by name at each read because controlDefinitions_ is a vector, where a later
        // push_back may move the rows and leave a stored reference dangling.
        const auto row = [this, internalName]() -> const ControlDef& {
            for (const auto& def : controlDefinitions_)
                if (def.internalName == internalName) return def;
            throw failure("The control definition no longer exists: " + internalName);
        };
        d->property("InternalName", [row](const Args&) { return Variant(row().internalName); });
        d->property("DisplayName", [row](const Args&) { return Variant(row().displayName); });
        d->property("DefinitionType", [row](const Args&) { return Variant(row().type); });
        return d;
    });
}

// Starts from an empty array, so loading again replaces the list instead of extending it. The six
// built-in rows come first, which puts the first add-in of the fixture at index 6. Keys missing
// from a fixture row become "", so one without "translates" turns into a plain add-in.
void Inventor::loadAddIns(const Value& application) {
    addIns_ = Value::array();
    for (const auto& row : invui_detail::builtInAddIns())
        addIns_.push_back({{"classId", row.classId}, {"name", row.name}, {"translates", row.translates}});
    for (const auto& extra : application.value("addIns", Value::array()))
        addIns_.push_back({{"classId", extra.value("classId", std::string())}, {"name", extra.value("name", std::string())},
                           {"translates", extra.value("translates", std::string())}});
    const std::string style = application.value("interfaceStyle", std::string("ribbon"));
    // Any word other than exactly "classic" selects the ribbon interface.
    interfaceStyle_ = style == "classic" ? values::kClassicInterface : values::kRibbonInterface;
}

std::shared_ptr<SimObject> Inventor::applicationAddIns() {
    return kept("addins", [this] {
        auto list = newObject("ApplicationAddIns");
        list->collection([this] {
            std::vector<Variant> out;
            for (std::size_t i = 0; i < addIns_.size(); ++i) out.emplace_back(addIn(i));
            return out;
        });
        // Looks the identifier up with sameId, so the caller's letter case doesn't matter. With a
        // repeated identifier the first row wins, which means a built-in add-in comes before one
        // from the fixture.
        list->method("ItemById", [this](const Args& args) {
            for (std::size_t i = 0; i < addIns_.size(); ++i)
                if (invui_detail::sameId(addIns_[i]["classId"].get<std::string>(), args[0].toString())) return Variant(addIn(i));
            throw failure("No add-in " + args[0].toString());
        }, 1, 1);
        return list;
    });
}

// The row is copied, so the object made below doesn't depend on addIns_ staying in place. Its
// members are fixed from that copy when it is made.
std::shared_ptr<SimObject> Inventor::addIn(std::size_t index) {
    const Value row = addIns_[index];
    const std::string kind = row["translates"].get<std::string>();
    // Decided by the format and not by the class identifier, so a fixture add-in that translates
    // "PDF" gets the same translator() object as the built-in one. The comparison is
    // case-sensitive.
    if (kind == "PDF") return translator();
    return kept("addin/" + std::to_string(index), [this, row, kind] {
        auto a = newObject(kind.empty() ? "ApplicationAddIn" : "TranslatorAddIn");
        a->value("ClassIdString", row["classId"].get<std::string>(), false);
        a->value("DisplayName", row["name"].get<std::string>(), false);
        a->value("Activated", true, false);
        // A plain add-in gets neither method, so the presence of SaveCopyAs goes together with the
        // TranslatorAddIn kind.
        if (!kind.empty()) {
            a->method("HasSaveCopyAsOptions", [](const Args&) { return Variant(true); }, 3, 3);
            // Writes the copy: a line naming the format and the document exported.
            a->method("SaveCopyAs", [this, kind](const Args& args) {
                // Of the four arguments, the first (the document) and the last (the data medium,
                // read for its FileName) are used. The two between them are required but not read.
                auto doc = args[0].toDispatch();
                const std::string target = args[3].toDispatch()->get("FileName").toString();
                if (target.empty()) throw failure("The data medium names no file");
                // An existing file is replaced. Binary mode keeps the "\n" below as a single byte
                // on Windows, so the content is the same on every platform.
                std::ofstream out(target, std::ios::binary | std::ios::trunc);
                if (!out) throw failure("Cannot write " + target);
                // A STEP export of C:\work\a.ipt gives the one line "STEP export of
                // C:\work\a.ipt".
                out << kind << " export of " << doc->get("FullFileName").toString() << "\n";
                // Recorded after the file has been opened and written to, so a call refused for an
                // empty name or a file that can't be opened leaves no entry in lastExports().
                lastExports_.push_back({{"format", kind}, {"file", target}, {"document", doc->get("FullFileName").toString()}});
                return Variant();
            }, 4, 4);
        }
        return a;
    });
}

}  // namespace sim::cad::inventor
