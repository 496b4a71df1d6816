#include "sim/addins/addins.h"

#include <memory>
#include <stdexcept>

#include "kestro_cad_inventor/tessarix/inventor_integration.h"
#include "kestro_cad_solidedge/tessarix/solidedge_integration.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "sim/cad/model.h"
#include "sim/cad/solidedge/solidedge.h"

namespace sim::addins {

using common::Value;
namespace com = tessarix::com;

namespace addins_detail {

Value field(const Value& entry, const char* name, Value otherwise) {
    return entry.is_object() && entry.contains(name) ? entry[name] : otherwise;
}

// The Solid Edge environments an add-in is connected to as the user enters them: the
// application's own (no document), the part's, the assembly's and the draft's.
const char* const SOLIDEDGE_ENVIRONMENTS[] = {"{26618394-09D6-11D1-BA07-080036230602}",
                                              "{26618396-09D6-11D1-BA07-080036230602}",
                                              "{26618395-09D6-11D1-BA07-080036230602}",
                                              "{08244193-B78D-11D2-9216-00C04F79BE98}"};

// Inventor's internal name of a command's button definition, as the integration looks it up.
std::string inventorButton(const std::string& method) {
    return "InventorAddinServer.Button_{" + std::string(ADDIN_CLSID) + "}_" + method;
}

}  // namespace addins_detail

namespace ad = addins_detail;

Value installedMethods(const Value& commandSet) {
    Value methods = Value::array();
    const Value commands = ad::field(commandSet, "commands", Value::object());
    int place = 0;
    for (const auto& [key, entry] : commands.items()) {
        const Value available = ad::field(entry, "available_type", Value::array());
        const bool assembliesOnly = available == Value::array({"3DA"});
        const Value help = ad::field(entry, "help", "");
        Value method = Value::object();
        method["Method"] = key;
        // The command's name as the user reads it: SolidWorks shows it as the toolbar button's
        // tooltip and its menu item's text, where the method's name read "CheckInRecursive".
        method["Name"] = ad::field(entry, "labels", key);
        method["Label"] = ad::field(entry, "labels", key);
        method["ToolTip"] = help;
        method["Description"] = help;
        method["Index"] = ++place;
        method["DocumentRequired"] = ad::field(entry, "document_required", 0);
        method["DocumentType"] = assembliesOnly ? Value(0) : ad::field(entry, "document_type", 4);
        methods.push_back(std::move(method));
    }
    if (!methods.empty()) {
        const Value ribbon = ad::field(commandSet, "ribbon", Value::object());
        methods[0]["Panels"] = ad::field(ribbon, "pannels", Value::object());
        methods[0]["PanelsOrder"] = ad::field(ribbon, "order", Value::array());
    }
    return methods;
}

void installAddIn(const std::string& integration, sim::cad::Model& program, const Value& methods,
                  std::function<void(const std::string& method)> run) {
    const com::DispatchPtr application = program.application();
    if (integration == "inventor") {
        // The add-in makes its commands' button definitions; the integration places them.
        const com::DispatchPtr definitions =
            application->get("CommandManager").toDispatch()->get("ControlDefinitions").toDispatch();
        for (const Value& method : methods) {
            const std::string name = method["Method"].get<std::string>();
            definitions->call("AddButtonDefinition",
                              {com::Variant(method["Label"].get<std::string>()), com::Variant(ad::inventorButton(name)),
                               com::Variant(0), com::Variant("{" + std::string(ADDIN_CLSID) + "}"),
                               com::Variant(method["Description"].get<std::string>()),
                               com::Variant(method["ToolTip"].get<std::string>())});
        }
        kestro_cad_inventor::InventorIntegration(application, ADDIN_CLSID).InstallInterface(methods);
        const std::string prefix = ad::inventorButton("");
        program.connectAddIn([run, prefix](const std::string& callback) {
            if (callback.rfind(prefix, 0) == 0) run(callback.substr(prefix.size()));
        });
        return;
    }
    if (integration == "solidedge") {
        auto* solidEdge = dynamic_cast<sim::cad::solidedge::SolidEdge*>(&program);
        if (!solidEdge) throw std::invalid_argument("the program is no simulated Solid Edge");
        kestro_cad_solidedge::SolidEdgeIntegration se;
        se.setEditor(application, false);
        se._addin = solidEdge->addIn();
        for (const char* environment : ad::SOLIDEDGE_ENVIRONMENTS) se.InstallInterface(methods, environment);
        // Solid Edge calls the add-in back with the command id it was given: the command's Index.
        program.connectAddIn([run, methods](const std::string& callback) {
            for (const Value& method : methods)
                if (std::to_string(method["Index"].get<int>()) == callback) return run(method["Method"].get<std::string>());
        });
        return;
    }
    if (integration == "solidworks") {
        kestro_cad_solidworks::SolidWorksIntegration sw;
        sw.setEditor(application, false);
        sw.setAttribute("_cookie", SOLIDWORKS_COOKIE);
        sw.InstallInterface(methods);
        // SolidWorks calls back the method named as the command's callback.
        program.connectAddIn([run](const std::string& callback) { run(callback); });
        return;
    }
    throw std::invalid_argument("no add-in for the simulated CAD " + integration);
}

}  // namespace sim::addins
