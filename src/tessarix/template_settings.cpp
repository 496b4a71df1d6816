#include "tessarix/template_settings.h"

#include <algorithm>

#include "common/logging.h"
#include "common/pycompat.h"

namespace tessarix {

TemplateIntegrationSetting::TemplateIntegrationSetting() = default;

std::vector<std::pair<std::string, common::Value>> TemplateIntegrationSetting::publicFields() const {
    std::vector<std::pair<std::string, common::Value>> fields;
    fields.emplace_back("DEFAULT_PDF_PRINTER", DEFAULT_PDF_PRINTER);
    if (ENCODING) fields.emplace_back("ENCODING", *ENCODING);
    fields.emplace_back("PARTEXTENSIONS", PARTEXTENSIONS);
    fields.emplace_back("ASSYEXTENSIONS", ASSYEXTENSIONS);
    fields.emplace_back("DRAWINGEXTENSIONS", DRAWINGEXTENSIONS);
    fields.emplace_back("OPENINGEXTENSIONS", OPENINGEXTENSIONS);
    fields.emplace_back("AUTOASSIGNDOCNAME", AUTOASSIGNDOCNAME);
    return fields;
}

std::string TemplateIntegrationSetting::str() const {
    auto fields = publicFields();
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, value] : fields) {
        if (name.starts_with('_')) continue;
        LK_DEBUG(name + " --> " + common::pycompat::str(value));
    }
    return "__str__ reassigned";
}

}  // namespace tessarix
