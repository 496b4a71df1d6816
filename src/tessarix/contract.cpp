#include "tessarix/contract.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "common/pycompat.h"
#include "tessarix/template_integration.h"

namespace tessarix::contract {

const std::vector<std::string> REQUIRED_METHODS = {
    "Open",
    "Import",
    "Save",
    "SaveAS",
    "closeFromName",
    "activateDocumentFromPath",
    "HasToBeSaved",
    "GetRealFileName",
    "getSelectedFiles",
    "GetProperties3",
    "GetProperties2ByPath",
    "SetSelectPropertyValues",
    "SetPropertyValuesToDocumentConfiguration",
    "readAssemlblyStructure",
    "getWhereUsedStructure",
    "PrintPDF",
    "SavePreview",
    "getFileExtension",
    "Is2D",
    "IsLayout",
    "ModelFromLayout",
    "IsModel",
    "DerivedFromModel",
};

const std::vector<std::string> TEMPLATE_METHODS = {
    "getAllExtentions",     "generateLinkedPdf",     "getProperty",           "setPropertyValue",
    "getCadStructureSelected", "renameSelectedComponent", "bulkGetPropertyValue", "bulkSetPropertyValue",
    "read3dPart",           "read3dAssembly",        "exportFlatPattern",     "getConfigurationNames",
    "getActiveConfiguration", "activateConfiguration", "getProcessId",         "quitApplication",
};

const std::vector<std::string> OPTIONAL_METHODS = {
    "SaveAsByPath",        "ReplaceReferenceByPath", "SetWritableByPaths", "SetPropertyValuesToObject",
    "GetOpenStatesByPaths", "SetFileLabel",          "SaveNewDocument",
};

namespace {
std::vector<std::string>& extraMethods() {
    static std::vector<std::string> extra;
    return extra;
}
}  // namespace

const std::vector<std::string>& _EXTRA_METHODS() { return extraMethods(); }

void require(const std::vector<std::string>& methods) {
    auto& extra = extraMethods();
    for (const auto& m : methods) {
        if (std::find(extra.begin(), extra.end(), m) == extra.end()) extra.push_back(m);
    }
}

std::vector<std::string> required_methods() {
    std::vector<std::string> out = REQUIRED_METHODS;
    for (const auto& m : extraMethods()) {
        if (std::find(REQUIRED_METHODS.begin(), REQUIRED_METHODS.end(), m) == REQUIRED_METHODS.end())
            out.push_back(m);
    }
    return out;
}

bool _own(const IntegrationClass& cls, const std::string& name) {
    const IntegrationClass& root = TemplateIntegration::templateClass();
    for (const IntegrationClass* c = &cls; c; c = c->base()) {
        if (c == &root) return false;
        if (const Member* m = c->own(name)) {
            if (m->kind == MemberKind::Property) return true;
            const Member* resolved = cls.resolve(name);
            return resolved && resolved->kind == MemberKind::Routine;
        }
    }
    return false;
}

std::vector<std::string> missing(const std::string& name, const CadPackage& package, const CadLayer& tessarix) {
    namespace pyc = common::pycompat;
    std::vector<std::string> reasons;
    const common::Value packageName = package.NAME ? *package.NAME : common::Value();
    if (packageName != common::Value(name)) {
        reasons.push_back("NAME is " + pyc::repr(packageName) + ", not " + pyc::repr(common::Value(name)));
    }
    bool requiresOk = package.REQUIRES.has_value();
    if (requiresOk) {
        for (const auto& item : *package.REQUIRES) {
            if (!item.is_string()) requiresOk = false;
        }
    }
    if (!requiresOk) reasons.push_back("no REQUIRES tuple of module names");
    if (tessarix.Integration && tessarix.Integration->isSubclassOf(TemplateIntegration::templateClass())) {
        for (const auto& method : required_methods()) {
            if (!_own(*tessarix.Integration, method)) reasons.push_back("Integration lacks " + method);
        }
    } else {
        reasons.push_back("tessarix.Integration is not a TemplateIntegration subclass");
    }
    if (!tessarix.dispatch) reasons.push_back("no tessarix.dispatch");
    return reasons;
}

std::vector<std::string> imported_modules(const std::string& package_dir, const std::string& package_name) {
    namespace fs = std::filesystem;
    static const std::regex include(R"re(^\s*#\s*include\s*["<]([A-Za-z0-9_]+)(/[^">]*)?[">])re");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(package_dir)) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp" && ext != ".hpp") continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (std::regex_search(line, m, include) && m[2].matched) names.insert(m[1].str());
        }
    }
    std::vector<std::string> out;
    for (const auto& n : names) {
        if (n != package_name && n.rfind(package_name + ".", 0) != 0) out.push_back(n);
    }
    return out;
}

}  // namespace tessarix::contract
