#pragma once
// The base class of every CAD integration: the state all integrations share, a default for
// each template operation of the contract, and the shared operations integrations inherit
// (active-document test, preview writer, settings hand-over, drawings beside a model,
// converted copies, extensions map).
//
// Every operation is reached by name through the integration's class table (see
// "tessarix/operation.h"): an integration class derives from TemplateIntegration in C++ and
// declares its own members in a class whose base is TemplateIntegration::templateClass().
// Where the base needs an operation only the integration supplies (GetProperties3,
// _checkifopened, read2dStructure, ...), it calls it by name.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tessarix/operation.h"
#include "tessarix/template_settings.h"

namespace kestrova::progress {
class ProgressReporter;
}

namespace tessarix {

class TemplateIntegration {
public:
    TemplateIntegration();
    virtual ~TemplateIntegration();
    TemplateIntegration(const TemplateIntegration&) = delete;
    TemplateIntegration& operator=(const TemplateIntegration&) = delete;

    // The class of TemplateIntegration itself: the template operations and the shared ones.
    static IntegrationClass& templateClass();
    // The class this object is made of; an integration returns its own.
    virtual IntegrationClass& cls() const { return templateClass(); }

    // ---- calls by name --------------------------------------------------------------
    // The member of this object's class under `name`, or null.
    const Member* member(const std::string& name) const { return cls().resolve(name); }
    // Calls a routine, or reads a property, by name. AttributeError when there is none.
    Any call(const std::string& name, std::vector<Any> positional = {},
             const Value& named = Value::object());

    // ---- attribution by name (the customer's attributes) ------------------------------
    // Sets an attribute of this object: a known one (previewSize, HQPreview, ...) takes the
    // value; any other is kept beside them.
    virtual void setAttribute(const std::string& name, const Value& value);
    // An attribute of this object; none when it has none of that name.
    virtual std::optional<Value> attribute(const std::string& name) const;

    // ---- shared state -----------------------------------------------------------------
    std::string defaultencoding = "utf-8";
    std::string userDirectoryPath;
    std::string mainMenuName = "Fennix";
    bool PdfColor = false;
    bool savePDF = true;
    bool HQPreview = false;
    std::string previewFormat = ".png";
    std::pair<int, int> previewSize{400, 400};
    int previewQuality = -1;
    Value entities = Value::array();
    CadObject _application;
    std::string currentID;
    Value editorReadOnlyInfo = Value::array();
    Value alternateInfo = Value::array();
    Value alternateInfoTypes = Value::array();
    // Set by setSettings.
    std::shared_ptr<TemplateIntegrationSetting> _setting;
    bool autoassigndocname = true;
    std::string DEFAULT_PDF_PRINTER;
    // The progress reporter the facade hands to an in-process integration.
    std::shared_ptr<kestrova::progress::ProgressReporter> progress;
    // The names of the CAD properties the reads of the moment need (under either name a property
    // has), which the facade hands to an in-process integration for a read that nothing else
    // looks at; an integration may leave the other properties of a document unread. None: every
    // property is read.
    std::shared_ptr<const std::unordered_set<std::string>> propertyNeeds;
    // Whether the customer's customisation module lays operations of its own over this object's
    // (whatever they read, every property is then read).
    bool customised = false;

    // ---- attachment ---------------------------------------------------------------------
    // Attaches the integration to its CAD's application object (the bridge calls it with
    // the CAD object and the CAD's class id, false when none was given). The base keeps the
    // object in _application.
    virtual void setEditor(const CadObject& application, const Value& classId);
    // Obtains the CAD's application itself and attaches to it. The base cannot.
    virtual void startEditor();

    // ---- template operations (the contract's defaults) ------------------------------------
    virtual Value getAllExtentions();
    virtual Value generateLinkedPdf(const std::string& from_path);
    virtual Value getProperty(const Value& propertyName, const Value& readMode);
    virtual Value setPropertyValue(const Value& value, const Value& propertyName, const Value& documentPath);
    virtual Value renameSelectedComponent(const Value& name, const Value& description);
    virtual Value read3dPart(const Value& filePath, const Value& options);
    virtual Value read3dAssembly(const Value& filePath, const Value& options);
    virtual Value exportFlatPattern(const Value& outFile);
    virtual Value getConfigurationNames();
    virtual Value getActiveConfiguration();
    virtual Value activateConfiguration(const Value& configurationName);
    virtual Value getProcessId();
    virtual Value quitApplication();

    // ---- shared operations ----------------------------------------------------------------
    bool hasActiveDocument();
    virtual Value mappingPropertyNames();
    virtual Value readActiveDocumentParameters();
    virtual Value readActiveConfigurationProperties();
    virtual Value readActiveDocumentCustomProperties();
    virtual Value savePlmConfiguration(const Value& models);
    // Makes the CAD write an image of the document through writeCadImage (base path, width,
    // height → the path written), turns it into the preview in previewFormat at previewSize
    // and removes the CAD's image. Answers the preview's path.
    using WriteCadImage = std::function<std::string(const std::string& basePath, int width, int height)>;
    std::string _writePreview(const WriteCadImage& writeCadImage, const std::string& filePath);
    virtual void setSettings(std::shared_ptr<TemplateIntegrationSetting> setting);
    bool _checkifexecutable();
    Value getRelated2D(const std::string& partFilePath, bool getPdf2D = false);
    std::string getFirst2dDocument(const std::string& file_path);
    Value getConvertedFile(const Value& conversionDict, const Value& docType, const std::string& filePath,
                           const Value& rootPartProps);
    // Saves the active document as `path`, in the format its extension names (the CAD's
    // "cad" object of the converted copies). The base has none.
    virtual void cadSaveAs(const std::string& path);

private:
    std::map<std::string, Value> extraAttributes_;
};

// A settings record given by name (a mapping of its fields) as the settings object it stands
// for. The PDF printer and the automatic naming are read by every setSettings, so a record
// without them is refused (AttributeError); the encoding and the extension lists are optional.
// Any other field of the record stays a field of the object (publicFields), for the CAD's own
// setSettings to read.
std::shared_ptr<TemplateIntegrationSetting> settingsOf(const Value& record);

// The error an operation raises when its CAD does not support it.
[[noreturn]] void notImplemented(const std::string& what);

}  // namespace tessarix
