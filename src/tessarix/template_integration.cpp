#include "tessarix/template_integration.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/folders.h"
#include "kestrova/filesystem/paths.h"
#include "kestrova/filesystem/platform_processes.h"
#include "kestrova/filesystem/thumbnails.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/com/errors.h"
#include "tessarix/utils.h"

namespace tessarix {

namespace fs = std::filesystem;
namespace pyc = common::pycompat;
namespace paths = kestrova::filesystem::paths;

void notImplemented(const std::string& what) { throw NotImplementedError(what); }

namespace {

// The file name of a path without its folder and its last extension ("housing.old" for
// D:\models\housing.old.prt), whichever separator it uses.
std::string stemOf(const std::string& path) {
    const std::string name = paths::baseName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A folder and a file name joined with the separator the folder uses.
std::string joinLike(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const bool windows = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    if (windows) return paths::joinWindows(folder, name);
    return (fs::path(folder) / name).string();
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

Value valueOr(const Any& a) { return a.isObject() ? Value() : a.value(); }

// Whether an open document is shown in a window: its Visible, where its CAD gives documents a
// visibility of their own; a CAD that shows every document it opens (Solid Edge) has none.
bool shownByItself(const CadObject& document) {
    try {
        return document->get("Visible").toBool();
    } catch (const com::ComError& e) {
        if (e.hresult() != com::DISP_E_UNKNOWNNAME && e.hresult() != com::DISP_E_MEMBERNOTFOUND) throw;
        return true;
    }
}

}  // namespace

namespace {

// A record's fields beyond the base's (a CAD's own, such as SolidWorks' ALTERNATE_CONFIGURATION)
// stay fields of the settings object, as a settings object's own attributes do.
class RecordSetting : public TemplateIntegrationSetting {
public:
    std::vector<std::pair<std::string, Value>> ownFields;
    std::vector<std::pair<std::string, Value>> publicFields() const override {
        auto fields = TemplateIntegrationSetting::publicFields();
        fields.insert(fields.end(), ownFields.begin(), ownFields.end());
        return fields;
    }
};

bool isBaseSettingField(const std::string& name) {
    static const char* const names[] = {"DEFAULT_PDF_PRINTER", "ENCODING",          "PARTEXTENSIONS",   "ASSYEXTENSIONS",
                                        "DRAWINGEXTENSIONS",   "OPENINGEXTENSIONS", "AUTOASSIGNDOCNAME"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* base) { return name == base; });
}

}  // namespace

std::shared_ptr<TemplateIntegrationSetting> settingsOf(const Value& record) {
    if (!record.is_object()) throw TypeError("a settings record is a mapping of its fields");
    auto setting = std::make_shared<RecordSetting>();
    for (auto it = record.begin(); it != record.end(); ++it)
        if (!isBaseSettingField(it.key())) setting->ownFields.emplace_back(it.key(), it.value());
    const auto field = [&](const char* name) -> const Value& {
        if (!record.contains(name)) throw AttributeError(std::string("the settings have no attribute '") + name + "'");
        return record.at(name);
    };
    const auto texts = [&](const char* name, std::vector<std::string>& into) {
        if (!record.contains(name)) return;
        into.clear();
        for (const auto& v : record.at(name))
            if (v.is_string()) into.push_back(v.get<std::string>());
    };
    const Value& printer = field("DEFAULT_PDF_PRINTER");
    setting->DEFAULT_PDF_PRINTER = printer.is_string() ? printer.get<std::string>() : std::string();
    setting->AUTOASSIGNDOCNAME = pyc::truthy(field("AUTOASSIGNDOCNAME"));
    if (!record.contains("ENCODING")) setting->ENCODING.reset();
    else if (record.at("ENCODING").is_string()) setting->ENCODING = record.at("ENCODING").get<std::string>();
    texts("PARTEXTENSIONS", setting->PARTEXTENSIONS);
    texts("ASSYEXTENSIONS", setting->ASSYEXTENSIONS);
    texts("DRAWINGEXTENSIONS", setting->DRAWINGEXTENSIONS);
    texts("OPENINGEXTENSIONS", setting->OPENINGEXTENSIONS);
    return setting;
}

TemplateIntegration::TemplateIntegration() { LK_DEBUG("Assign Template Integration"); }

TemplateIntegration::~TemplateIntegration() = default;

Any TemplateIntegration::call(const std::string& name, std::vector<Any> positional, const Value& named) {
    const Member* m = member(name);
    if (!m) throw AttributeError("'" + cls().name() + "' object has no attribute '" + name + "'");
    return m->invoke(*this, std::move(positional), named);
}

// ---- attributes --------------------------------------------------------------------------

void TemplateIntegration::setAttribute(const std::string& name, const Value& value) {
    try {
        if (name == "defaultencoding") defaultencoding = value.get<std::string>();
        else if (name == "userDirectoryPath") userDirectoryPath = value.get<std::string>();
        else if (name == "mainMenuName") mainMenuName = value.get<std::string>();
        else if (name == "PdfColor") PdfColor = pyc::truthy(value);
        else if (name == "savePDF") savePDF = pyc::truthy(value);
        else if (name == "HQPreview") HQPreview = pyc::truthy(value);
        else if (name == "previewFormat") previewFormat = value.get<std::string>();
        else if (name == "previewSize") previewSize = {value.at(0).get<int>(), value.at(1).get<int>()};
        else if (name == "previewQuality") previewQuality = value.get<int>();
        else if (name == "entities") entities = value;
        else if (name == "currentID") currentID = value.get<std::string>();
        else if (name == "editorReadOnlyInfo") editorReadOnlyInfo = value;
        else if (name == "alternateInfo") alternateInfo = value;
        else if (name == "alternateInfoTypes") alternateInfoTypes = value;
        else if (name == "autoassigndocname") autoassigndocname = pyc::truthy(value);
        else if (name == "DEFAULT_PDF_PRINTER") DEFAULT_PDF_PRINTER = value.get<std::string>();
        else extraAttributes_[name] = value;
    } catch (const nlohmann::json::exception&) {
        throw TypeError("the attribute '" + name + "' cannot take the value " + pyc::repr(value));
    }
}

std::optional<Value> TemplateIntegration::attribute(const std::string& name) const {
    if (name == "defaultencoding") return defaultencoding;
    if (name == "userDirectoryPath") return userDirectoryPath;
    if (name == "mainMenuName") return mainMenuName;
    if (name == "PdfColor") return PdfColor;
    if (name == "savePDF") return savePDF;
    if (name == "HQPreview") return HQPreview;
    if (name == "previewFormat") return previewFormat;
    if (name == "previewSize") return Value::array({previewSize.first, previewSize.second});
    if (name == "previewQuality") return previewQuality;
    if (name == "entities") return entities;
    if (name == "currentID") return currentID;
    if (name == "editorReadOnlyInfo") return editorReadOnlyInfo;
    if (name == "alternateInfo") return alternateInfo;
    if (name == "alternateInfoTypes") return alternateInfoTypes;
    if (name == "autoassigndocname") return autoassigndocname;
    if (name == "DEFAULT_PDF_PRINTER") return DEFAULT_PDF_PRINTER;
    auto it = extraAttributes_.find(name);
    if (it != extraAttributes_.end()) return it->second;
    return std::nullopt;
}

// ---- attachment ---------------------------------------------------------------------------

void TemplateIntegration::setEditor(const CadObject& application, const Value& /*classId*/) {
    _application = application;
}

void TemplateIntegration::startEditor() { notImplemented("startEditor"); }

// ---- template operations --------------------------------------------------------------------

Value TemplateIntegration::getAllExtentions() {
    if (!_setting) throw AttributeError("'" + cls().name() + "' object has no attribute '_setting'");
    Value map = Value::object();
    map["drawing"] = _setting->DRAWINGEXTENSIONS;
    map["assembly"] = _setting->ASSYEXTENSIONS;
    map["part"] = _setting->PARTEXTENSIONS;
    map["open_exte"] = _setting->OPENINGEXTENSIONS;
    return map;
}

Value TemplateIntegration::generateLinkedPdf(const std::string& from_path) {
    const std::string drawing = getFirst2dDocument(from_path);
    if (drawing.empty()) return "";
    return valueOr(call("printPDFFromPath", {Any(Value(drawing))}));
}

Value TemplateIntegration::getProperty(const Value&, const Value&) { notImplemented("getProperty"); }
Value TemplateIntegration::setPropertyValue(const Value&, const Value&, const Value&) {
    notImplemented("setPropertyValue");
}
Value TemplateIntegration::renameSelectedComponent(const Value&, const Value&) {
    notImplemented("renameSelectedComponent");
}
Value TemplateIntegration::read3dPart(const Value&, const Value&) { notImplemented("read3dPart"); }
Value TemplateIntegration::read3dAssembly(const Value&, const Value&) { notImplemented("read3dAssembly"); }
Value TemplateIntegration::exportFlatPattern(const Value&) { notImplemented("exportFlatPattern"); }
Value TemplateIntegration::getConfigurationNames() { return Value::array(); }
Value TemplateIntegration::getActiveConfiguration() { return ""; }
Value TemplateIntegration::activateConfiguration(const Value&) { notImplemented("activateConfiguration"); }
Value TemplateIntegration::getProcessId() { return 0; }
Value TemplateIntegration::quitApplication() { notImplemented("quitApplication"); }

// ---- shared operations ------------------------------------------------------------------------

bool TemplateIntegration::hasActiveDocument() {
    if (const Member* active = member("_activeDocument")) {
        try {
            return active->invoke(*this, {}).isSet();
        } catch (const std::exception& e) {
            LK_WARNING("No active document: " + errorRepr(e));
            return false;
        }
    }
    try {
        const Any name = call("GetRealFileName");
        return name.truthy();
    } catch (const std::exception& e) {
        LK_WARNING("No active document: " + errorRepr(e));
        return false;
    }
}

Value TemplateIntegration::mappingPropertyNames() { return Value(); }

Value TemplateIntegration::readActiveDocumentParameters() {
    notImplemented("Reading the parameters is not supported for this CAD");
}

Value TemplateIntegration::readActiveConfigurationProperties() {
    return valueOr(call("GetProperties3", {Any(Value("")), Any(Value(false))}));
}

Value TemplateIntegration::readActiveDocumentCustomProperties() {
    return valueOr(call("GetProperties3", {Any(Value("")), Any(Value(false))}));
}

Value TemplateIntegration::savePlmConfiguration(const Value&) {
    notImplemented("Saving a configuration to the PLM is not supported for this CAD");
}

std::string TemplateIntegration::_writePreview(const WriteCadImage& writeCadImage, const std::string& filePath) {
    // Each document gets a folder of its own, so that the previews of two documents of the
    // same name (bracket.prt in two folders, bracket.prt and bracket.asm) never overwrite
    // each other; the preview keeps the document's name.
    const fs::path folder = utils::documentTempFolder("preview_", filePath);
    const std::string basePath = (folder / stemOf(filePath)).string();
    const auto [width, height] = previewSize;
    const std::string cadImage = writeCadImage(basePath + "__cad", width, height);
    if (cadImage.empty() || !exists(cadImage)) {
        throw CadError("The CAD wrote no preview image for " + pyc::repr(filePath));
    }
    const std::string preview = basePath + previewFormat;
    // The CAD's own image goes whatever happens; an image that cannot be turned into the
    // preview is a failure of the CAD layer, the file system's own errors stay what they are.
    try {
        kestrova::filesystem::saveImage(cadImage, preview, previewSize, previewQuality);
    } catch (const std::filesystem::filesystem_error&) {
        kestrova::filesystem::removeFile(cadImage);
        throw;
    } catch (const std::runtime_error& error) {
        kestrova::filesystem::removeFile(cadImage);
        throw CadError(error.what());
    } catch (...) {
        kestrova::filesystem::removeFile(cadImage);
        throw;
    }
    kestrova::filesystem::removeFile(cadImage);
    return preview;
}

void TemplateIntegration::setSettings(std::shared_ptr<TemplateIntegrationSetting> setting) {
    LK_DEBUG(setting ? setting->str() : std::string("None"));
    _setting = setting;
    if (!setting) throw AttributeError("'NoneType' object has no attribute 'AUTOASSIGNDOCNAME'");
    autoassigndocname = setting->AUTOASSIGNDOCNAME;
    DEFAULT_PDF_PRINTER = setting->DEFAULT_PDF_PRINTER;
    if (setting->ENCODING) defaultencoding = *setting->ENCODING;
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    if (const char* color = std::getenv("OPENCOLORPDF")) {
        const std::string value = upper(color);
        if (value == "TRUE") {
            LK_INFO("Color Pdf will be set to : " + value);
            PdfColor = true;
        }
    }
    if (const char* hq = std::getenv("OPENHQPREVIEW")) {
        std::string value = upper(hq);
        const char* ws = " \t\r\n\f\v";
        const size_t b = value.find_first_not_of(ws);
        value = b == std::string::npos ? std::string() : value.substr(b, value.find_last_not_of(ws) - b + 1);
        if (value == "TRUE") {
            LK_INFO("High Quality Preview will be set to : " + value + ".");
            HQPreview = true;
        }
    }
}

bool TemplateIntegration::_checkifexecutable() {
    LK_DEBUG("packPath ('tessarix').");
    // The layer is compiled into the program, so its modules live inside the executable.
    const fs::path exe = kestrova::filesystem::executablePath();
    std::string folder = (exe / "tessarix").generic_string();
    for (char& c : folder) {
        if (c == '\\') c = '/';
    }
    for (size_t at; (at = folder.find("tessarix")) != std::string::npos;) folder.erase(at, 8);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    LK_DEBUG("moduleName (" + pyc::repr(folder) + ").");
    std::string extension = fs::path(folder).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    LK_DEBUG("moduleExte (" + pyc::repr(extension) + ").");
    return extension == ".exe";
}

Value TemplateIntegration::getRelated2D(const std::string& partFilePath, bool getPdf2D) {
    if (!_setting) throw AttributeError("'" + cls().name() + "' object has no attribute '_setting'");
    const std::string folder = paths::dirName(partFilePath);
    const std::string stem = stemOf(partFilePath);
    Value result = Value::array();
    bool found = false;
    const Any model = call("_checkifopened", {Any(Value(partFilePath))});
    for (const auto& extension : _setting->DRAWINGEXTENSIONS) {
        const std::string drawing = joinLike(folder, stem + extension);
        if (!exists(drawing)) continue;
        Any document = call("_checkifopened", {Any(Value(drawing))});
        bool openedHere = false;
        if (!document.truthy()) {
            document = call("_openHidden", {Any(Value(drawing))});
            openedHere = true;
        }
        Value named = Value::object();
        named["previewFromCAD"] = true;
        named["onlyFirstLevel"] = true;
        named["getPdf2D"] = getPdf2D;
        // The document itself goes by position: it may be a CAD object with no JSON form.
        const Any pair = call("read2dStructure", {document}, named);
        if (openedHere) call("Close", {Any(Value(drawing))});
        if (!pair.value().is_array() || pair.value().size() != 2)
            throw TypeError("read2dStructure did not answer a pair (document, children)");
        result.push_back(pair.value());
        found = true;
    }
    if (found && model.isObject() && model.object() && shownByItself(model.object())) {
        call("activateDocumentFromPath", {Any(Value(partFilePath))});
    }
    return result;
}

std::string TemplateIntegration::getFirst2dDocument(const std::string& file_path) {
    if (!_setting) throw AttributeError("'" + cls().name() + "' object has no attribute '_setting'");
    const std::string folder = paths::dirName(file_path);
    const std::string stem = stemOf(file_path);
    for (const auto& extension : _setting->DRAWINGEXTENSIONS) {
        const std::string drawing = joinLike(folder, stem + extension);
        if (isFile(drawing)) return drawing;
    }
    return "";
}

Value TemplateIntegration::getConvertedFile(const Value& conversionDict, const Value& docType,
                                            const std::string& filePath, const Value& rootPartProps) {
    Value result = Value::array();
    const std::string type = docType.is_string() ? docType.get<std::string>() : pyc::str(docType);
    if (!conversionDict.is_object() || !conversionDict.contains(type)) return result;
    const std::string stem = stemOf(filePath);
    static thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> letter(0, 25);
    for (const auto& ext : conversionDict.at(type)) {
        const std::string extension = ext.get<std::string>();
        std::string lower = extension;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == ".pdf" && type != "2D") continue;
        Value rows = Value::array();
        if (rootPartProps.is_object()) {
            for (auto it = rootPartProps.begin(); it != rootPartProps.end(); ++it)
                rows.push_back(Value::array({it.key(), it.value(), ""}));
        }
        std::string letters;
        for (int i = 0; i < 6; ++i) letters += static_cast<char>('a' + letter(engine));
        // The private temporary folder: in the shared one another user could take the name first.
        const std::string copy =
            (kestrova::filesystem::privateTempFolder() / (stem + "_" + letters + "_" + extension)).string();
        if (exists(copy)) fs::remove(copy);
        cadSaveAs(copy);
        if (!exists(copy)) continue;
        rows.push_back(Value::array({"FILE_PATH", copy, ""}));
        rows.push_back(Value::array({"CREATE_BOM", false, ""}));
        rows.push_back(Value::array({"REFERRED", false, ""}));
        rows.push_back(Value::array({"DOC_TYPE", "", ""}));
        result.push_back(Value::array({rows, Value::array()}));
    }
    return result;
}

void TemplateIntegration::cadSaveAs(const std::string&) {
    throw AttributeError("'" + cls().name() + "' object has no attribute 'cad'");
}

// ---- the class table ----------------------------------------------------------------------------

namespace {

// The image writer a caller by name hands to the preview writer: the name of an operation of
// the integration, or a list of that name and the arguments that go before the base path,
// width and height (the document the image is made of). The operation answers the path it
// wrote.
TemplateIntegration::WriteCadImage imageWriterByName(TemplateIntegration& self, const Any& writer) {
    std::vector<Any> leading = writer.isCompound() || writer.value().is_array() ? writer.items() : std::vector<Any>{writer};
    if (leading.empty() || leading.front().isObject() || !leading.front().value().is_string())
        throw TypeError("writeCadImage must name an operation of the integration");
    const std::string name = leading.front().value().get<std::string>();
    leading.erase(leading.begin());
    return [&self, name, leading](const std::string& basePath, int width, int height) {
        std::vector<Any> arguments = leading;
        arguments.emplace_back(Value(basePath));
        arguments.emplace_back(Value(width));
        arguments.emplace_back(Value(height));
        const Any written = self.call(name, std::move(arguments));
        return written.isObject() || !written.value().is_string() ? std::string() : written.value().get<std::string>();
    };
}

}  // namespace

IntegrationClass& TemplateIntegration::templateClass() {
    static IntegrationClass* cls = [] {
        auto* c = new IntegrationClass("TemplateIntegration", nullptr,
                                       [] { return std::make_unique<TemplateIntegration>(); });
        using T = TemplateIntegration;
        auto notImpl = [](const char* name) {
            return [name](TemplateIntegration&, const CallArgs&) -> Any { notImplemented(name); };
        };
        c->routine("getAllExtentions", {}, method(&T::getAllExtentions))
            .routine("generateLinkedPdf", {"from_path"}, method(&T::generateLinkedPdf))
            .routine("getProperty", {"propertyName", {"readMode", "selected"}}, method(&T::getProperty))
            .routine("setPropertyValue", {"value", "propertyName", {"documentPath", ""}},
                     method(&T::setPropertyValue))
            .routine("getCadStructureSelected", {}, notImpl("getCadStructureSelected"), true)
            .routine("renameSelectedComponent", {"name", {"description", ""}}, method(&T::renameSelectedComponent))
            .routine("bulkGetPropertyValue", {}, notImpl("bulkGetPropertyValue"), true)
            .routine("bulkSetPropertyValue", {}, notImpl("bulkSetPropertyValue"), true)
            .routine("read3dPart", {{"filePath", ""}, {"options", Value()}}, method(&T::read3dPart))
            .routine("read3dAssembly", {{"filePath", ""}, {"options", Value()}}, method(&T::read3dAssembly))
            .routine("exportFlatPattern", {"outFile"}, method(&T::exportFlatPattern))
            .routine("getConfigurationNames", {}, method(&T::getConfigurationNames))
            .routine("getActiveConfiguration", {}, method(&T::getActiveConfiguration))
            .routine("activateConfiguration", {"configurationName"}, method(&T::activateConfiguration))
            .routine("getProcessId", {}, method(&T::getProcessId))
            .routine("quitApplication", {}, method(&T::quitApplication))
            .routine("hasActiveDocument", {}, method(&T::hasActiveDocument))
            .routine("mappingPropertyNames", {}, method(&T::mappingPropertyNames))
            .routine("readActiveDocumentParameters", {}, method(&T::readActiveDocumentParameters))
            .routine("readActiveConfigurationProperties", {}, method(&T::readActiveConfigurationProperties))
            .routine("readActiveDocumentCustomProperties", {}, method(&T::readActiveDocumentCustomProperties))
            .routine("savePlmConfiguration", {"models"}, method(&T::savePlmConfiguration))
            .routine("_writePreview", {"writeCadImage", "filePath"},
                     [](TemplateIntegration& self, const CallArgs& a) -> Any {
                         if (a[1].isObject() || !a.v(1).is_string()) throw TypeError("filePath must be a text");
                         return Any(Value(self._writePreview(imageWriterByName(self, a[0]), a.v(1).get<std::string>())));
                     })
            .routine("setSettings", {"setting"},
                     [](TemplateIntegration& self, const CallArgs& a) -> Any {
                         // None hands over no settings, as the member does with a null object.
                         self.setSettings(a[0].isObject() || !a.v(0).is_null() ? settingsOf(a[0].value()) : nullptr);
                         return Any();
                     })
            .routine("_checkifexecutable", {}, method(&T::_checkifexecutable))
            .routine("getRelated2D", {"partFilePath", {"getPdf2D", false}}, method(&T::getRelated2D))
            .routine("getFirst2dDocument", {"file_path"}, method(&T::getFirst2dDocument))
            .routine("getConvertedFile", {"conversionDict", "docType", "filePath", {"rootPartProps", Value::object()}},
                     method(&T::getConvertedFile))
            .routine("startEditor", {{"debug", false}},
                     [](TemplateIntegration& self, const CallArgs&) -> Any {
                         self.startEditor();
                         return Any();
                     });
        return c;
    }();
    return *cls;
}

}  // namespace tessarix
