#include "tessarix/bridge/customisation.h"

#include <filesystem>

#include "kestrova/filesystem/custom_modules.h"
#include "kestrova/filesystem/folders.h"
#include "python/host.h"

namespace tessarix::bridge {

namespace {

const char* kHelpers = R"py(
import sys

def _monkey_entries(module_name, cad):
    entries = getattr(sys.modules[module_name], "MONKEY_DICT", None)
    if entries is None:
        return None
    out = []
    for key, value in (entries.get(cad) or {}).items():
        if callable(value):
            out.append([str(key), True, repr(value)])
        else:
            out.append([str(key), False, value])
    return out

def _hook_call(module_name, cad, name, args):
    return sys.modules[module_name].MONKEY_DICT[cad][name](None, *args)
)py";

const python::Function& helper(const char* name) {
    static python::Function entries = python::compileFunction(kHelpers, "_monkey_entries", "<tessarix hooks>");
    static python::Function call = python::compileFunction(kHelpers, "_hook_call", "<tessarix hooks>");
    return std::string(name) == "_monkey_entries" ? entries : call;
}

}  // namespace

std::optional<std::vector<cadUtils::MonkeyAttr>> customerAttributes(const std::string& cadName) {
    const std::string fileName = cadUtils::TESSARIX_SETTINGS;
    const std::string moduleName = fileName.substr(0, fileName.size() - 3);
    // Most machines have no customisation: without a file (or package folder) of that name
    // there is nothing to import, and no import is tried on every call of the CAD.
    const std::filesystem::path folder = kestrova::filesystem::getConfigurationsFolder(cadUtils::APPLICATION_NAME, "1.0");
    std::error_code ec;
    if (!std::filesystem::exists(folder / fileName, ec) && !std::filesystem::exists(folder / moduleName, ec))
        return std::nullopt;
    python::Module module = kestrova::filesystem::loadCustomModule(moduleName, cadUtils::APPLICATION_NAME, "1.0");
    if (!module || !module.hasAttribute("MONKEY_DICT")) return std::nullopt;
    const common::Value entries = helper("_monkey_entries").call({module.name(), cadName});
    if (!entries.is_array()) return std::nullopt;
    std::vector<cadUtils::MonkeyAttr> attrs;
    for (const auto& entry : entries) {
        cadUtils::MonkeyAttr attr;
        attr.name = entry[0].get<std::string>();
        if (entry[1].get<bool>()) {
            attr.printable = entry[2].get<std::string>();
            const std::string module_name = module.name();
            const std::string name = attr.name;
            attr.routine = [module_name, cadName, name](TemplateIntegration&, const CallArgs& args) -> Any {
                common::Value list = common::Value::array();
                for (const auto& a : args.extra()) list.push_back(a.value());
                return Any(helper("_hook_call").call({module_name, cadName, name, list}));
            };
        } else {
            attr.value = entry[2];
        }
        attrs.push_back(std::move(attr));
    }
    return attrs;
}

}  // namespace tessarix::bridge
