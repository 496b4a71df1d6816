#pragma once
// What a CAD integration package provides to the CAD layer: its constants and its layer
// (the integration class and the routine that answers the CAD's application object).
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tessarix/operation.h"

namespace tessarix {

// The package's layer, "<package>.tessarix".
struct CadLayer {
    // The layer's `Integration`: a class derived from TemplateIntegration. Null when the
    // layer has none.
    IntegrationClass* Integration = nullptr;
    // The layer's `dispatch`: starts or attaches to the CAD and answers its application
    // object. Empty when the layer has none.
    std::function<CadObject()> dispatch;
};

struct CadPackage {
    // The package's module name, "kestro_cad_" followed by the CAD's name.
    std::string moduleName;
    // `NAME`: the CAD's name in lower case; none when the package declares none.
    std::optional<common::Value> NAME;
    // `REQUIRES`: the names of the modules outside the package it loads; none when the
    // package declares no such sequence.
    std::optional<std::vector<common::Value>> REQUIRES;
    std::string version;
    // Loads the layer; throws when it cannot be loaded (ModuleNotFoundError naming the
    // layer when the package has none, any error when its CAD's libraries are missing).
    std::function<CadLayer()> loadLayer;
};

// The package of the integration of the CAD `name`: module "kestro_cad_<name>", NAME `name`,
// the modules outside it that it uses, its version and the loader of its layer.
inline CadPackage integrationPackage(const std::string& name, const std::vector<std::string>& requiredModules,
                                     const std::string& version, std::function<CadLayer()> loadLayer) {
    CadPackage p;
    p.moduleName = "kestro_cad_" + name;
    p.NAME = common::Value(name);
    std::vector<common::Value> modules;
    for (const auto& module : requiredModules) modules.emplace_back(module);
    p.REQUIRES = modules;
    p.version = version;
    p.loadLayer = std::move(loadLayer);
    return p;
}

}  // namespace tessarix
