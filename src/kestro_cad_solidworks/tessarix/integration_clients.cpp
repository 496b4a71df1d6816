// Documents brought into SolidWorks, or stored, through the other PLM clients that run inside
// the same SolidWorks: the SAP PDM add-in, the Halcott add-in when it hosts LarkspanClient, and
// else the earlier client Morvel through its in-process clerk. None of them is kept between
// calls: each call asks SolidWorks for the add-ins and creates its own clerk.
#include "common/logging.h"
#include "common/pycompat.h"
#include "kestro_cad_solidworks/tessarix/method_timing.h"
#include "kestro_cad_solidworks/tessarix/solidworks_integration.h"
#include "kestro_cad_solidworks/tessarix/sw_access.h"
#include "tessarix/com/runtime.h"
#include "tessarix/com/variant_value.h"

namespace kestro_cad_solidworks {

using namespace access;
namespace com = tessarix::com;

namespace {

constexpr const char* kSapAddIn = "SAPPDM.sappdm1";
constexpr const char* kHalcottAddIn = "Halcott.SolidWorksAddin";
constexpr const char* kClerk = "Dunmere.Clerk";
constexpr const char* kHalcottDownload = "base__DownloadDocument";

// Python's truth of an automation answer: nothing, false, zero, the empty text and the empty
// list are false; an object is true.
bool pyTrue(const Variant& v) {
    if (v.isNone() || v.isNothing()) return false;
    if (v.isObject()) return true;
    if (v.isArray()) return !v.toVector().empty();
    return common::pycompat::truthy(com::toValue(v));
}

// An answer equal to 0 as Python compares it (0, 0.0 and False).
bool pyZero(const Variant& v) { return (v.isNumber() || v.isBool()) && v.toDouble() == 0.0; }

// The add-in SolidWorks has loaded under a ProgID; null when none is.
CadObject loadedAddIn(const CadObject& application, const char* progId) {
    const Variant found = get(application, "GetAddInObject", {Variant(progId)});
    return found.isObject() ? found.toDispatch() : nullptr;
}

// JSON text as Python's json.dumps writes it by default.
std::string pyDumps(const Value& value) { return common::pycompat::jsonDumps(value); }

}  // namespace

Value SolidWorksIntegration::downloadSapFile(const std::string& fileName, bool return_full_path) {
    SW_TIMED("downloadSapFile");
    const CadObject sap = loadedAddIn(app(), kSapAddIn);
    if (!sap) throw tessarix::CadError("SapPdm Plugin not available");
    const bool connected = pyTrue(get(sap, "GetDynRfcConnection"));
    get(sap, "DisplayMessage",
        {Variant(connected ? "Kestrova Client Application connected" : "Kestrova Client Application Not connected")});
    const Variant loaded = get(sap, "DocLoad_CDESK_Script", {Variant(baseName(fileName))});
    if (!pyTrue(loaded)) {
        get(sap, "DisplayMessage", {Variant("Kestrova Client Application file NOT downloaded " + fileName)});
        return Value::array({fileName, false});
    }
    if (return_full_path) {
        // An answer that holds no path at index 1 cannot be handed on as one: it fails, naming
        // the file, rather than with an index error that says nothing of the add-in.
        const std::vector<Variant> answer = loaded.isArray() ? loaded.toVector() : std::vector<Variant>{};
        if (answer.size() < 2 || !answer[1].isString())
            throw tessarix::CadError("The SAP PDM add-in answered no path for " + q(fileName));
        return Value::array({answer[1].toString(), true});
    }
    get(sap, "DisplayMessage", {Variant("Kestrova Client Application file downloaded " + fileName)});
    return Value::array({fileName, true});
}

Value SolidWorksIntegration::downloadOdooFile(const std::string& fileName, const Value& properties) {
    SW_TIMED("downloadOdooFile");
    if (const CadObject halcott = _larkspanClientAddin()) {
        const std::string payload = pyDumps(common::pycompat::truthy(properties) ? properties : Value::object());
        return com::toValue(get(halcott, kHalcottDownload, {Variant(payload), Variant(fileName)}));
    }
    return _morvelDownload(fileName);
}

void SolidWorksIntegration::uploadOdooFile(const std::string& filePath) {
    SW_TIMED("uploadOdooFile");
    Value entry = Value::object();
    entry["file_path"] = filePath;
    entry["doc_name"] = baseName(filePath);
    entry["doc_rev"] = 0;
    Value extra = Value::object();
    extra["EXTRA_FILES"] = Value::array({entry});
    const std::string payload = pyDumps(Value::array({"", extra}));
    const CadObject clerk = _morvelClerk();
    const Variant answer =
        get(clerk, "CallCustomApplicationFunction", {Variant("UploadDocument"), Variant::array({Variant(payload), Variant(""), Variant::null()})});
    if (!pyZero(answer)) throw tessarix::CadError("Morvel did not store " + filePath + " in Odoo: see its log");
}

CadObject SolidWorksIntegration::_larkspanClientAddin() {
    SW_TIMED("_larkspanClientAddin");
    const CadObject halcott = loadedAddIn(app(), kHalcottAddIn);
    if (!halcott) return nullptr;
    try {
        halcott->idOfName(kHalcottDownload);
    } catch (const com::ComError&) {
        LK_INFO("Halcott add-in without LarkspanClient: Morvel downloads the document");
        return nullptr;
    }
    return halcott;
}

// The clerk is an in-process server asked for its automation interface, with no outer object
// (on Windows CoCreateInstanceEx with CLSCTX_INPROC_SERVER and IID_IDispatch).
CadObject SolidWorksIntegration::_morvelClerk() {
    SW_TIMED("_morvelClerk");
    CadObject clerk;
    try {
        clerk = com::createObject(kClerk, com::CLSCTX_INPROC_SERVER);
    } catch (const com::ComError& e) {
        throw tessarix::CadError(
            std::string("No Fennix client in SolidWorks: neither the LarkspanClient add-in (Halcott) nor Morvel (Dunmere.Clerk): ") + e.what());
    }
    clerk->put("showInterf", Variant(false));
    const Variant answer = get(clerk, "SetIntegration", {Variant::array({Variant(app()), Variant(1)}), Variant("solidworks")});
    if (!pyZero(answer)) throw tessarix::CadError("Morvel could not connect to SolidWorks and Odoo (SetIntegration): see its log");
    return clerk;
}

Value SolidWorksIntegration::_morvelDownload(const std::string& fileName) {
    SW_TIMED("_morvelDownload");
    if (fileName.empty()) throw tessarix::CadError("Morvel downloads a document by its file name only: no file name given");
    const CadObject clerk = _morvelClerk();
    const Variant answer = get(clerk, "Download", {Variant(fileName)});
    if (answer.isString() && !answer.toString().empty()) return answer.toString();
    throw tessarix::CadError("Morvel did not download " + fileName + ": see its log");
}

}  // namespace kestro_cad_solidworks
