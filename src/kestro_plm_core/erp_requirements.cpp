/*
 * Holds the names of the operations a backend must offer and puts them in force in a registry
 * before the application's ERP modules are loaded into it. The name tables feed requirements,
 * which groups them under "client" and "main_db_call_shim", and load_erps hands that result to the
 * registry. The tables are built on first use and shared by reference for the rest of the program,
 * while the merged list is made anew at each call.
 */
#include "kestro_plm_core/erp_requirements.h"

#include <algorithm>

namespace kestro_plm_core::erp_requirements {

namespace core = vuvidevur::core;

const std::vector<std::string>& CLIENT_METHODS() {
    static const std::vector<std::string> names{
        "connect",          "is_connected",      "server_info", "find_documents",    "download",
        "attach_file",      "analyse_check_in",  "check_in",    "check_out_state",   "request_check_out",
        "analyse_check_out", "check_out",        "save"};
    return names;
}

const std::set<std::string>& DELEGATED() {
    // A set, so the order written here does not matter and a name written twice counts once.
    static const std::set<std::string> names{
        "attachmentCanBeSaved", "callClientMethod", "callDocumentMethod", "callMailActivite",
        "callProductMethod", "checkCreateFreezeFolder", "createBomId", "createBomLineId", "createProductId",
        "downloadDocument", "findRevisionsInOdoo", "getActivitiesLines", "getBomLinesFromDomain",
        "getBomsFromDomain", "getCloneDocumentValues", "getCloneLayoutIds", "getDocumentId",
        "getDocumentRelatedIds", "getDocumentTooltip", "getDocumentsFromDomain", "getHtmlDocument",
        "getHtmlDocumentFromCheckOut", "getHtmlImages", "getLinkedDocumentIds", "getNewClientController",
        "getNextDocumentName", "getPdfAttachment", "getProductIdFromDomain", "getProductProductId",
        "getProductTemplateId", "getProductsFromDomain", "getPropsFromOdoo", "getRecentDocumentIds",
        "getRelatedDocuments", "getTemplateHtmlImages", "isDocumentInOdoo", "isDocumentRevisable",
        "isProductRevisable", "isProductWritable", "latestDocumentRevisions", "postNote", "relatedDocuments",
        "unlinkBomId", "unlinkProductId", "uploadProductAttachment", "writeProductId", "writeUpdateNode"};
    return names;
}

const std::vector<std::pair<std::string, std::string>>& RENAMED() {
    // Only the second name of a pair, here archiveBomId, goes into the requirements.
    static const std::vector<std::pair<std::string, std::string>> names{{"archive_bom", "archiveBomId"}};
    return names;
}

std::vector<std::string> main_db_call_shim() {
    std::vector<std::string> names(DELEGATED().begin(), DELEGATED().end());  // a set: character-code order
    std::vector<std::string> renamed;
    for (const auto& [offered, operation] : RENAMED()) renamed.push_back(operation);
    // Sorted apart from the delegated names and appended after them, so archiveBomId comes last,
    // behind writeUpdateNode, and the list as a whole is not in one sorted order.
    std::sort(renamed.begin(), renamed.end());
    names.insert(names.end(), renamed.begin(), renamed.end());
    return names;
}

core::HostRequirements requirements(const std::string& host) {
    return core::HostRequirements(host, {}, {{"client", CLIENT_METHODS()}, {"main_db_call_shim", main_db_call_shim()}});
}

void load_erps(const std::string& host, const core::ErpModules& modules,
               const std::optional<core::ImportErrors>& import_errors, core::Registry* registry) {
    // The process-wide registry is asked for only when the caller gives none.
    core::Registry& target = registry ? *registry : core::REGISTRY();
    target.require(requirements(host));
    target.load(modules, import_errors.value_or(core::ImportErrors{}));
}

}  // namespace kestro_plm_core::erp_requirements
