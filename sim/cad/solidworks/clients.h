#pragma once
// The other PLM clients that run inside a simulated SolidWorks, as automation objects:
//   - the SAP PDM add-in ("SAPPDM.sappdm1") and the Halcott add-in ("Halcott.SolidWorksAddin"),
//     which SolidWorks hands out through GetAddInObject once they are loaded in it
//     (SolidWorks::loadAddIn);
//   - the Morvel clerk ("Dunmere.Clerk"), an in-process server created by ProgID, one new
//     clerk per creation (MorvelClerk::install registers it with the simulated runtime).
// Each keeps the documents its back end holds (file name -> content); a download writes the
// document into the client's work folder and answers where. Tests script what each answers
// and read what each was asked.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value.h"
#include "tessarix/com/simulated.h"

namespace sim::cad::solidworks {

using common::Value;

// The SAP PDM add-in. GetDynRfcConnection answers `connected`; DisplayMessage records its text;
// DocLoad_CDESK_Script(file name) answers (0, full path) for a document SAP keeps, written into
// the work folder, and false for any other.
class SapPdmAddIn {
public:
    explicit SapPdmAddIn(std::filesystem::path workFolder);
    tessarix::com::DispatchPtr object();

    bool connected = true;
    std::map<std::string, std::string> documents;
    std::vector<std::string> messages;  // DisplayMessage texts, in order
    std::vector<std::string> requests;  // DocLoad_CDESK_Script arguments, in order

private:
    std::filesystem::path folder_;
    std::shared_ptr<tessarix::com::SimObject> object_;
};

// The Halcott add-in. Loaded for LarkspanClient it has the command base__DownloadDocument
// (properties as JSON text, file name): the document written into the work folder and its
// full path answered; a document the ERP does not hold, or properties that are not a JSON
// map, fail as the add-in's own error. Loaded for another product it has no such member, so
// looking its name up fails.
class HalcottAddIn {
public:
    HalcottAddIn(std::filesystem::path workFolder, bool servesLarkspanClient = true);
    tessarix::com::DispatchPtr object();

    std::map<std::string, std::string> documents;
    Value downloads = Value::array();  // [properties text, file name] of each download

private:
    std::filesystem::path folder_;
    bool larkspanClient_;
    std::shared_ptr<tessarix::com::SimObject> object_;
};

// The Morvel clerk: every creation gives a new clerk. showInterf is a property; SetIntegration
// (list [SolidWorks application, 1], CAD name) answers 0 when the list holds SolidWorks'
// application object and 1, the name is "solidworks" and the earlier client's saved
// connection logs in (`loggedIn`), else 1. Download(file name) answers, once connected, the
// path of the document written into the work folder, or the empty text for a document the ERP
// does not hold. CallCustomApplicationFunction("UploadDocument", [payload, "", null]) stores
// each "EXTRA_FILES" entry whose file exists and answers 0; a missing file answers 2, a payload
// it cannot read 3.
class MorvelClerk {
public:
    static constexpr const char* kProgId = "Dunmere.Clerk";

    explicit MorvelClerk(std::filesystem::path workFolder);
    ~MorvelClerk();
    MorvelClerk(const MorvelClerk&) = delete;
    MorvelClerk& operator=(const MorvelClerk&) = delete;

    // Registers the clerk's class with the runtime (in-process only); taken out again when
    // this object goes.
    void install(std::shared_ptr<tessarix::com::SimulatedRuntime> runtime);

    bool loggedIn = true;
    std::map<std::string, std::string> documents;
    // When set, what every Download answers (after connecting), in place of the download.
    std::optional<tessarix::com::Variant> downloadAnswer;
    // When set, what every upload answers, in place of the store.
    std::optional<int> uploadAnswer;

    // Every call of every clerk in order: ["showInterf", value], ["SetIntegration", type name
    // of the first element, second element, CAD name], ["Download", file name],
    // ["UploadDocument", payload text, second argument, whether the third is null].
    Value calls = Value::array();
    // What the uploads stored: {"doc_name", "doc_rev", "file_path", "content"}.
    Value stored = Value::array();
    int created = 0;

private:
    tessarix::com::DispatchPtr make();
    int upload(const tessarix::com::Variant& arguments);

    std::filesystem::path folder_;
    std::shared_ptr<tessarix::com::SimulatedRuntime> runtime_;
};

}  // namespace sim::cad::solidworks
