#pragma once
// The integration of the simulated FakeCad ("FakeCad.Application"): a TemplateIntegration
// that reads props tuples and structure nodes from FakeCad's object model and writes
// properties back, as a CAD integration package does for its CAD.
#include "tessarix/package.h"
#include "tessarix/template_integration.h"

namespace tessarix::testing {

class FakecadIntegration : public TemplateIntegration {
public:
    FakecadIntegration();
    static IntegrationClass& integrationClass();
    IntegrationClass& cls() const override { return integrationClass(); }

    // The package as an application ships it: NAME "fakecad", its layer with this class and
    // the dispatch of "FakeCad.Application".
    static CadPackage package();

    bool Open(const std::string& fileName);
    Value Save();
    Value SaveAS(const std::string& newFilePath, bool saveAsCopy);
    Value closeFromName(const std::string& filePath);
    Value activateDocumentFromPath(const std::string& fileName);
    Value GetProperties3(const Value& config_name, bool getTuple);
    Value GetProperties2ByPath(const std::string& file_path, const Value& configurationName, bool getTuple);
    Value SetSelectPropertyValues(const Value& comp_props, const Value& doc_props, bool selectedItem,
                                  const Value& configurationName);
    Value SetPropertyValuesToDocumentConfiguration(const std::string& docFilePath, const Value& comp_props,
                                                   const Value& doc_props, const Value& configurationName);
    Value readAssemlblyStructure(const Value& saveCutListRawMaterialBom, bool skipCADReadonlyFileStructure,
                                 const Value& level, bool summarize, bool bomPhantom, bool withInstanceName);
    std::string SavePreview(const Value& ComponentDef, const Value& docObj);
    Value getFileExtension(const Value& objDocument);

    // The active document; null when none.
    CadObject activeDocument() const;
    // The props tuple of an open document.
    Value propsTuple(const CadObject& document, const Value& relation);
    // Writes properties into a document: `comp_props` into its configuration, `doc_props`
    // into its "Custom" property set.
    void writeProperties(const CadObject& document, const Value& comp_props, const Value& doc_props,
                         const Value& configurationName);

private:
    Value structureOf(const CadObject& document, const std::string& instanceName, bool summarize,
                      bool withInstanceName, int depth);
    std::map<std::string, Value> tupleCache_;
};

}  // namespace tessarix::testing
