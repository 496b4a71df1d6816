// The ribbon add-in interface: the system's commands placed on Inventor's ribbons, one tab per
// ribbon and one panel per command group, from button definitions the add-in made beforehand.
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_cad_inventor/tessarix/com_access.h"
#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "kestrova/filesystem/platform_processes.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"

namespace kestro_cad_inventor {

namespace c = constant;
namespace fs = std::filesystem;
using namespace access;

namespace {

// The text form of a command's "Method".
std::string methodName(const Value& method) {
    // A text is taken as it stands, and any other value goes through pycompat's str. A command
    // given as the number 12 is therefore looked up and labelled under its text form, the same way
    // in _getButtonDefs and _createRibbonTab.
    return method.is_string() ? method.get<std::string>() : common::pycompat::str(method);
}

// The definition of a button name in the map; none when it has none.
const CadObject* buttonOf(const InventorIntegration::ButtonMap& map, const std::string& name) {
    // Entries are tried in list order and the first equal name wins. The pointer leads into the
    // map's own entry, so it holds only while the map lives and does not grow; _getButtonDefs,
    // which does grow its map, uses the answer just as a yes or no.
    for (const auto& [key, button] : map) {
        if (key == name) return &button;
    }
    return nullptr;
}

// The folder of the integration's module: the layer's folder below the program's where the
// program carries its package (as installed, and as built beside the program with its icons),
// else its source folder in a development build.
fs::path moduleFolder() { return tessarix::utils::integrationModuleFolder("kestro_cad_inventor", __FILE__); }

}  // namespace

Value iconsPathFrom(const fs::path& moduleFolder) { return tessarix::utils::addinIconsPath(moduleFolder.string()); }

Value InventorIntegration::_getIconsPath() { return iconsPathFrom(moduleFolder()); }

void InventorIntegration::UnInstallInterface() {}

// The order matters: the icons are checked before Inventor is asked for anything, and the button
// map is built before a tab needs it. The builders look buttons up in that one map. A style that
// is neither ribbon nor classic leaves the interface as it is.
void InventorIntegration::InstallInterface(const Value& applicationMethods) {
    LK_DEBUG("Run Install Interface");
    if (!common::pycompat::truthy(_getIconsPath())) {
        LK_DEBUG("[InstallInterface] No interface was installed due to missing icons.");
        return;
    }
    const CadObject uiManager = object(app(), "UserInterfaceManager");
    const ButtonMap buttons = _getButtonDefs(applicationMethods);
    const long long style = number(uiManager, "InterfaceStyle");
    if (style == c::kRibbonInterface) {
        _createRibbonTab(uiManager, applicationMethods, buttons);
    } else if (style == c::kClassicInterface) {
        _createToolBar(uiManager, applicationMethods, buttons);
        _createMenuBar(uiManager, applicationMethods, buttons);
    }
}

InventorIntegration::ButtonMap InventorIntegration::_getButtonDefs(const Value& methodsList) {
    LK_DEBUG("Creating Buttons.");
    std::map<std::string, CadObject> byName;
    // The definitions are walked once into a map, so that each command afterwards costs one lookup
    // instead of a new walk through Inventor's collection. When two share an internal name,
    // emplace keeps the first.
    for (const auto& definition : items(object(object(app(), "CommandManager"), "ControlDefinitions")))
        byName.emplace(text(definition, "InternalName"), definition);
    ButtonMap buttons;
    for (const auto& method : methodsList) {
        const std::string name = methodName(method.at("Method"));
        // The name must match exactly, letter case included: the command Save is sought as
        // InventorAddinServer.Button_{CLSID}_Save. A command without a definition, or whose
        // definition is of another kind, is left out quietly here; _createRibbonTab throws if it
        // later has to place it.
        const auto found = byName.find("InventorAddinServer.Button_{" + _CLSID + "}_" + name);
        if (found == byName.end() || number(found->second, "DefinitionType") != c::kButtonDefinition) continue;
        // A command listed again keeps the place it was first given.
        if (!buttonOf(buttons, name)) buttons.emplace_back(name, found->second);
    }
    return buttons;
}

void InventorIntegration::_createRibbonTab(const CadObject& uiManager, const Value& methodsList,
                                           const ButtonMap& buttonDictionary) {
    LK_DEBUG("Creating RibbonTabs.");
    // The panel layout is read from the first method alone, so an empty list must end here, before
    // at(0) would throw.
    if (methodsList.empty()) return;
    const Value& panels = methodsList.at(0).at("Panels");
    const Value& order = methodsList.at(0).at("PanelsOrder");
    const CadObject ribbons = object(uiManager, "Ribbons");
    for (const auto& ribbonName : c::enumRibbons) {
        const CadObject ribbon = invoke(ribbons, "Item", {Variant(ribbonName)}).toDispatch();
        const std::string tabName = "InventorAddinServer.RibbonTab_{" + _CLSID + "}_" + ribbonName;
        // One fresh id per ribbon, shared by its tab and the panels on it. The internal names, by
        // contrast, are the same on each run.
        const std::string clientId = QUuid::createUuid().toString(QUuid::WithBraces).toStdString();
        LK_DEBUG("Creating RibbonTab (" + ribbonName + ").");
        const CadObject tab = invoke(object(ribbon, "RibbonTabs"), "Add",
                                     {Variant(mainMenuName), Variant(tabName), Variant(clientId), Variant(""),
                                      Variant(false), Variant(false)})
                                  .toDispatch();
        const std::vector<int>& shown = c::dictRibbons.at(ribbonName);
        for (const auto& panelKey : order) {
            const std::string panelName = methodName(panelKey);
            const Value& entry = panels.at(panelName);
            // An entry is an object with a single key, the label, whose value lists the commands.
            // {"Files": ["Save", "Open"]} under the key A gives a panel labelled Files, with A at
            // the end of its internal name.
            if (entry.size() != 1 || !entry.is_object()) throw tessarix::CadError("Panel " + q(panelName) + " needs one label");
            const std::string label = entry.begin().key();
            const Value& commands = entry.begin().value();
            const std::string panelInternal = "InventorAddinServer.RibbonPanel_" + ribbonName + "_{" + _CLSID + "}_" + panelName;
            LK_DEBUG("Adding Panel (" + panelName + ").");
            const CadObject panel = invoke(object(tab, "RibbonPanels"), "Add",
                                           {Variant(label), Variant(panelInternal), Variant(clientId), Variant(""), Variant(false)})
                                        .toDispatch();
            // Buttons follow the order of methodsList, not that of the panel's own list: with
            // methods Open, Save and a panel listing Save, Open, Open comes first.
            for (const auto& method : methodsList) {
                const Value& command = method.at("Method");
                // The raw values are compared, not their text forms, so the number 5 does not
                // match the text "5".
                if (std::find(commands.begin(), commands.end(), command) == commands.end()) continue;
                // The code is compared by its number, as the caller's list holds it: 1.0 (or true)
                // is the code 1, a text is no code.
                const Value& code = method.at("DocumentType");
                const bool numeric = code.is_number() || code.is_boolean();
                const double number = code.is_boolean() ? (code.get<bool>() ? 1.0 : 0.0) : numeric ? code.get<double>() : 0.0;
                // With codes 1 and 2 shown on the ribbon, 2.0 passes, while 2.5 and the text "2"
                // are skipped.
                if (!numeric || std::none_of(shown.begin(), shown.end(), [&](int s) { return s == number; })) continue;
                const std::string name = methodName(command);
                LK_DEBUG("Adding Button (" + name + ") to panel (" + panelName + ").");
                const CadObject* button = buttonOf(buttonDictionary, name);
                if (!button) throw tessarix::CadError("No button definition for the command " + q(name));
                invoke(object(panel, "CommandControls"), "AddButton",
                       {Variant(*button), Variant(true), Variant(true), Variant(""), Variant(true)});
            }
        }
    }
}

void InventorIntegration::_createToolBar(const CadObject&, const Value&, const ButtonMap&) { LK_DEBUG("Creating Toolbars."); }

void InventorIntegration::_createMenuBar(const CadObject&, const Value&, const ButtonMap&) { LK_DEBUG("Creating Menu."); }

CadObject InventorIntegration::_getAddIn() {
    std::string wanted = "{" + _CLSID + "}";
    // Both ids are lowered before the comparison, since class ids may differ in letter case. The
    // unsigned char parameter keeps a negative char away from tolower, where it would be
    // undefined. Without a match the answer is a null object.
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char ch) { return std::tolower(ch); });
    for (const auto& addIn : items(object(app(), "ApplicationAddIns"))) {
        std::string id = text(addIn, "ClassIdString");
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (id == wanted) return addIn;
    }
    return nullptr;
}

}  // namespace kestro_cad_inventor
