#pragma once
// The system's add-in inside a simulated CAD, standing in for the one a CAD loads: it makes what
// the add-in itself makes in the CAD (Inventor's button definitions), attaches the CAD's
// integration as an add-in does (Inventor with the add-in's class identifier, Solid Edge with its
// add-in object, SolidWorks with its add-in cookie) and hands the integration's InstallInterface
// the command list, so that the integration places the commands on the CAD's ribbon, command
// bar or toolbar as it does in the real CAD. A click on one of them calls the add-in back, and
// the add-in runs the command by its name.
#include <functional>
#include <string>

#include "common/value.h"

namespace sim::cad {
class Model;
}

namespace sim::addins {

// The class identifier the simulated add-in registers under (Inventor's internal names carry it).
inline constexpr char ADDIN_CLSID[] = "6b1f3c2a-7d4e-4f5a-9b8c-1d2e3f4a5b6c";
// The cookie SolidWorks hands the simulated add-in when it connects.
inline constexpr long long SOLIDWORKS_COOKIE = 1;

// The command list InstallInterface takes, made from a command set ("commands": key to entry,
// "ribbon": {"pannels", "order"}): one entry per command in the set's order, "Method" and
// "Name" its key (the engine's command of that name, and the name of its pictures), "Label"
// its caption, "ToolTip" and "Description" its help, "Index" its place from 1 (a command id
// of its own), "DocumentRequired" its flag, "DocumentType" 0 for a command offered for
// assemblies alone, else its document type; the first entry carries "Panels" and "PanelsOrder"
// from the ribbon.
common::Value installedMethods(const common::Value& commandSet);

// Connects the add-in to `program`, the simulated CAD named `integration` ("inventor",
// "solidedge", "solidworks") whose application object is `application`: the commands of
// `methods` are placed in it through the integration, and a click on one calls `run` with the
// command's "Method". Throws what the integration raises; std::invalid_argument for a CAD
// with no add-in.
void installAddIn(const std::string& integration, sim::cad::Model& program, const common::Value& methods,
                  std::function<void(const std::string& method)> run);

}  // namespace sim::addins
