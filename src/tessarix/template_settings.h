#pragma once
// The settings object of a CAD integration: the CAD's file extensions, PDF printer, text
// encoding and automatic naming. Each CAD package derives its own and fills the lists.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"

namespace tessarix {

class TemplateIntegrationSetting {
public:
    TemplateIntegrationSetting();
    virtual ~TemplateIntegrationSetting() = default;

    std::string DEFAULT_PDF_PRINTER;
    // Optional on a settings object: without it the integration keeps its own encoding.
    std::optional<std::string> ENCODING = std::string("utf-8");
    std::vector<std::string> PARTEXTENSIONS;
    std::vector<std::string> ASSYEXTENSIONS;
    std::vector<std::string> DRAWINGEXTENSIONS;
    std::vector<std::string> OPENINGEXTENSIONS;
    bool AUTOASSIGNDOCNAME = true;

    // The public fields by name with their values. A subclass that adds fields of its own
    // appends them; the text form sorts them.
    virtual std::vector<std::pair<std::string, common::Value>> publicFields() const;

    // Logs one debug line "NAME --> value" per public field whose name does not begin with
    // "_", in ascending order of the names, and answers the fixed text "__str__ reassigned".
    std::string str() const;
};

}  // namespace tessarix
