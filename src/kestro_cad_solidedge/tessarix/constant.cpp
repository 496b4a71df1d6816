#include "kestro_cad_solidedge/tessarix/constant.h"

namespace kestro_cad_solidedge::constant {

const std::vector<int> enumTypeDocs = {igAssemblyDocument,       igPartDocument,           igSheetMetalDocument,
                                       igDraftDocument,          igSyncAssemblyDocument,   igSyncPartDocument,
                                       igSyncSheetMetalDocument, igWeldmentAssemblyDocument, igWeldmentDocument,
                                       igUnknownDocument};

const std::map<std::string, int> propTypes = {{"seBoolean", 11}, {"seByte", 16},       {"seCurrency", 6}, {"seDate", 7},
                                              {"seDouble", 5},   {"seInteger", 2},     {"seLong", 3},     {"seSingle", 4},
                                              {"seStringANSI", 8}, {"seStringstr", 64}, {"seString", 31}};

const std::map<std::string, std::vector<std::string>> dataTypes = {
    {"char", {"seString", "seStringANSI", "seStringstr"}},
    {"int", {"seSingle", "seLong", "seInteger", "seByte"}},
    {"float", {"seDouble", "seCurrency"}},
    {"date", {"seDate"}},
    {"bool", {"seBoolean"}}};

const std::vector<std::pair<std::string, std::string>> SUMMARY_INFO_PROPS = [] {
    const std::vector<std::string> names = {"Title",          "Subject",         "Author",          "Keywords",
                                            "Comments",       "Template",        "Last Author",     "Revision Number",
                                            "Total Editing Time", "Last Print Date", "Origination Date", "Last Save Date",
                                            "Number of pages", "Number of words", "Number of characters",
                                            "Application Name", "Security"};
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i], "SummaryInformation___" + std::to_string(i));
    return out;
}();

const std::vector<std::string> envTypes = {"Application", "Part",   "Assembly", "SheetMetal", "SyncPart",     "SyncAssembly",
                                           "SyncSheetMetal", "Draft", "Weldment", "DMPart",    "DMSheetMetal", "DMAssembly"};
const std::vector<std::string> envIDs = {
    "{26618394-09D6-11D1-BA07-080036230602}", "{26618396-09D6-11D1-BA07-080036230602}",
    "{26618395-09D6-11D1-BA07-080036230602}", "{26618398-09D6-11D1-BA07-080036230602}",
    "{D9B0BB85-3A6C-4086-A0BB-88A1AAD57A58}", "{2C3C2A72-3A4A-471D-98B5-E3A8CFA4A2BF}",
    "{9CBF2809-FF80-4DBC-98F2-B82DABF3530F}", "{08244193-B78D-11D2-9216-00C04F79BE98}",
    "{7313526A-276F-11D4-B64E-00C04F79B2BF}", "{D9B0BB85-3A6C-4086-A0BB-88A1AAD57A58}",
    "{9CBF2809-FF80-4DBC-98F2-B82DABF3530F}", "{2C3C2A72-3A4A-471D-98B5-E3A8CFA4A2BF}"};
const std::vector<int> envToDocs = {4, 1, 0, 1, 1, 0, 1, 2, 0, 1, 1, 0};

const std::map<std::string, std::string> env2cat = [] {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < envTypes.size(); ++i) out[envTypes[i]] = envIDs[i];
    return out;
}();
// A category shared by several environments names the last of them.
const std::map<std::string, std::string> cat2env = [] {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < envTypes.size(); ++i) out[envIDs[i]] = envTypes[i];
    return out;
}();
const std::map<std::string, int> env2doc = [] {
    std::map<std::string, int> out;
    for (std::size_t i = 0; i < envTypes.size(); ++i) out[envTypes[i]] = envToDocs[i];
    return out;
}();

std::optional<std::pair<std::string, std::string>> entity_type(int type) {
    static const std::map<int, std::pair<std::string, std::string>> table = {
        {1, {"igPartDocument", "Part Document Type"}},
        {2, {"igDraftDocument", "Draft Document Type"}},
        {3, {"igAssemblyDocument", "Assembly Document Type"}},
        {4, {"igSheetMetalDocument", "SheetMetal Document Type"}},
        {5, {"igUnknownDocument", "Unknown Document Type"}},
        {6, {"igWeldmentDocument", "Weldment Document Type"}},
        {7, {"igWeldmentAssemblyDocument", "Weldment Assembly Document Type"}},
        {8, {"igSyncPartDocument", "Synchronous Part Document Type"}},
        {9, {"igSyncSheetMetalDocument", "Synchronous Sheetmetal Document Type"}},
        {10, {"igSyncAssemblyDocument", "Synchronous Assembly Document Type"}},
        {11, {"igAssemblyViewerDocument", "Assembly Viewer Document Type"}},
        {12, {"igPartViewerDocument", "Part Viewer Document Type"}},
        {igPart, {"igPart", "Assembly Part Object"}},
        {igSubAssembly, {"igSubAssembly", "Assembly Sub-Assembly Object"}},
        {igReference, {"igReference", "Membassy"}},
        {seOccurrences, {"seOccurrences", ""}},
        {igFamilyMember, {"igFamilyMember", "Family Member"}},
        {igGroup, {"igGroup", "Group"}},
        {igSymbol2d, {"igSymbol2d", "Symbol 2d"}},
        {seConfiguration, {"seConfiguration", "Configuration"}},
        {seAssemblyGroup, {"seAssemblyGroup", "Assembly Group"}},
        {seVirtualComponent, {"seVirtualComponent", "Virtual Component"}},
        {seVirtualComponentOccurrence, {"seVirtualComponentOccurrence", "Virtual Component Occurrence"}}};
    const auto it = table.find(type);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace kestro_cad_solidedge::constant
