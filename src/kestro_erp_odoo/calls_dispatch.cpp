// The named calls by name, with JSON arguments: what the core's connector shim hands on.
#include <functional>
#include <map>
#include <stdexcept>

#include "kestro_erp_odoo/calls.h"
#include "kestro_erp_odoo/calls_detail.h"

namespace kestro_erp_odoo {

using common::Value;
namespace cd = calls_detail;

namespace {

// The positional and named arguments of one call.
struct OdooCallArgs {
    // Both references are borrowed from the caller of callNamed, so this struct must not be kept
    // past the call it was built for.
    const Value& args;
    const Value& kwargs;
    // Looks by name first, then by position, then takes the fallback, and returns a copy. For
    // getRecentDocumentIds, args [10] with kwargs {"limit": 5} gives 5, args [10] alone gives 10,
    // and no arguments give 30. The index and the name in a table row must therefore describe the
    // same parameter.
    Value get(std::size_t index, const char* name, Value fallback = nullptr) const {
        // Presence decides here, not content: a named argument passed as null is returned as null,
        // and neither the position nor the fallback is tried after it.
        if (kwargs.is_object() && kwargs.contains(name)) return kwargs[name];
        // Too short a list, or arguments that are not a list at all, count as an absent argument
        // rather than an error, so the handlers need no checks of their own.
        if (args.is_array() && index < args.size()) return args[index];
        return fallback;
    }
    // The argument where it lies (null when absent): the lists of the batched calls, which
    // carry whole products with their previews, are not copied.
    const Value& ref(std::size_t index, const char* name) const {
        // One null shared by the calls that find no argument. It has to be static, because the
        // method returns a reference and a local null would be gone by the time the handler reads
        // it.
        static const Value none;
        // The lookup order is the same as in get, but the result points into the caller's own
        // JSON. It stays valid while args and kwargs do, which covers the handler's run.
        if (kwargs.is_object() && kwargs.contains(name)) return kwargs[name];
        if (args.is_array() && index < args.size()) return args[index];
        return none;
    }
    // Unlike get, this treats a null that was passed explicitly like a missing argument: both end
    // in the fallback. Handlers thus receive a string in every case.
    std::string text(std::size_t index, const char* name, std::string fallback = "") const {
        const Value v = get(index, name);
        // Just null falls back. Any other value, an empty string or a number included, goes
        // through cd::text.
        return v.is_null() ? fallback : cd::text(v);
    }
    // The fallback matters where a flag is on by default: claimRecordIds' checked and
    // callProductMethod's forceHideInterface are true when the argument is left out or null, so a
    // caller has to pass a value to turn them off.
    bool flag(std::size_t index, const char* name, bool fallback = false) const {
        const Value v = get(index, name);
        return v.is_null() ? fallback : cd::truth(v);
    }
};

using OdooCallFn = std::function<Value(OdooCalls&, const OdooCallArgs&)>;

// A list of pairs rather than a map, so that NAMES can give the names in the order written here. A
// new call needs a row here before callNamed can reach it.
const std::vector<std::pair<std::string, OdooCallFn>>& odooCallTable() {
    using A = OdooCallArgs;
    // Built at the first use and then kept for the life of the process. The handlers capture
    // nothing and get the OdooCalls object with each call, so one table serves all instances. Each
    // handler must end in one JSON value: methods without a result answer null, and pairs become a
    // list of two. The failure texts that upload_document, uploadToZipFrom and uploadExtraFile
    // return are not passed on here, so these three also answer null by name.
    static const std::vector<std::pair<std::string, OdooCallFn>> table{
        {"uploadProductAttachment", [](OdooCalls& c, const A& a) { return c.uploadProductAttachment(a.get(0, "attachment_data")); }},
        {"getProductProductId", [](OdooCalls& c, const A& a) { return c.getProductProductId(a.get(0, "attributes")); }},
        {"isProductRevisable", [](OdooCalls& c, const A& a) { return c.isProductRevisable(a.get(0, "props"), a.flag(1, "forceHideInterface")); }},
        {"postNote", [](OdooCalls& c, const A& a) { c.postNote(a.text(0, "model"), a.get(1, "record_ids"), a.text(2, "body")); return Value(); }},
        {"getDocumentRelatedIds", [](OdooCalls& c, const A& a) { return c.getDocumentRelatedIds(a.get(0, "document_ids")); }},
        {"relatedDocuments", [](OdooCalls& c, const A& a) { auto r = c.relatedDocuments(a.get(0, "attributes")); return Value::array({r.first, r.second}); }},
        {"getCloneLayoutIds", [](OdooCalls& c, const A& a) { return c.getCloneLayoutIds(a.get(0, "document_ids")); }},
        {"getCloneDocumentValues", [](OdooCalls& c, const A& a) { return c.getCloneDocumentValues(a.get(0, "document_id"), a.get(1, "old_product"), a.get(2, "new_product")); }},
        {"isDocumentInOdoo", [](OdooCalls& c, const A& a) { return Value(c.isDocumentInOdoo(a.get(0, "attributes"))); }},
        {"getDocumentId", [](OdooCalls& c, const A& a) { return c.getDocumentId(a.get(0, "attributes")); }},
        {"isDocumentRevisable", [](OdooCalls& c, const A& a) { return c.isDocumentRevisable(a.get(0, "props"), a.flag(1, "forceHideInterface")); }},
        {"getNewThreadTransaction", [](OdooCalls& c, const A& a) { return c.getNewThreadTransaction(a.get(0, "uniqueDictDocuments")); }},
        {"saveSingleLevel", [](OdooCalls& c, const A& a) { return c.saveSingleLevel(a.get(0, "tuple_info_object"), a.text(1, "configuration")); }},
        {"uploadExtraFile", [](OdooCalls& c, const A& a) { c.uploadExtraFile(a.get(0, "extra_files"), a.get(1, "product_id"), a.get(2, "attachment_id")); return Value(); }},
        {"saveRelationNew", [](OdooCalls& c, const A& a) { return c.saveRelationNew(a.get(0, "root_document_id"), a.get(1, "parent_product_id"), a.get(2, "parent_ir_attachment_id"), a.get(3, "child_tuple_ids")); }},
        {"writeUpdateNode", [](OdooCalls& c, const A& a) { return c.writeUpdateNode(a.get(0, "document_values"), a.get(1, "product_values")); }},
        {"getPropsFromOdoo", [](OdooCalls& c, const A& a) { auto r = c.getPropsFromOdoo(a.get(0, "ir_attachment_id"), a.get(1, "product_product_id")); return Value::array({r.first, r.second}); }},
        {"upload_document", [](OdooCalls& c, const A& a) { (void)c.upload_document(a.get(0, "unique_key"), a.get(1, "ir_attachment_id"), a.text(2, "preview_path"), a.text(3, "print_out_path"), a.text(4, "file_path"), a.get(5, "dbThread")); return Value(); }},
        {"notifieDoneToDbThread", [](OdooCalls& c, const A& a) { c.notifieDoneToDbThread(a.get(0, "unique_key"), a.get(1, "dbThread"), a.get(2, "exception", false)); return Value(); }},
        {"canIUpload", [](OdooCalls& c, const A& a) { return Value(c.canIUpload(a.get(0, "ir_attachment_id"), a.get(1, "dbThread"))); }},
        {"uploadToZipFrom", [](OdooCalls& c, const A& a) { c.uploadToZipFrom(a.get(0, "ir_attachment_id"), a.text(1, "file_to_upload"), a.get(2, "pkg_files")); return Value(); }},
        {"getNewClientController", nullptr},
        {"getRelatedDocuments", [](OdooCalls& c, const A& a) { return c.getRelatedDocuments(a.get(0, "product_ids", Value::array())); }},
        {"getLinkedDocumentIds", [](OdooCalls& c, const A& a) { return c.getLinkedDocumentIds(a.get(0, "product_id")); }},
        {"isProductWritable", [](OdooCalls& c, const A& a) { return Value(c.isProductWritable(a.get(0, "product_id"))); }},
        {"getRecentDocumentIds", [](OdooCalls& c, const A& a) { return c.getRecentDocumentIds(a.get(0, "limit", 30)); }},
        {"getPdfAttachment", [](OdooCalls& c, const A& a) { return Value(c.getPdfAttachment(a.get(0, "attachment_id"))); }},
        {"getHtmlDocumentFromCheckOut", [](OdooCalls& c, const A& a) { return c.getHtmlDocumentFromCheckOut(a.get(0, "plm_checkout_ids")); }},
        {"getHtmlDocument", [](OdooCalls& c, const A& a) { return c.getHtmlDocument(a.get(0, "attachment_ids", Value::array()), a.flag(1, "with_tooltip")); }},
        {"getDocumentTooltip", [](OdooCalls& c, const A& a) { return Value(c.getDocumentTooltip(a.get(0, "attachment_id"))); }},
        {"getHtmlImages", [](OdooCalls& c, const A& a) { return c.getHtmlImages(a.get(0, "product_product_ids")); }},
        {"getTemplateHtmlImages", [](OdooCalls& c, const A& a) { return c.getTemplateHtmlImages(a.get(0, "product_template_ids")); }},
        {"downloadDocument", [](OdooCalls& c, const A& a) {
             // The number of parallel downloads is 4 when the argument is missing, and also when
             // it is null or text, since get<int> would throw on a value that is not a number. The
             // argument names are matched letter for letter, so a named call has to pass
             // attachemnt_id as spelt here.
             const Value n = a.get(1, "numberOfSymultaneousProcessDownload", 4);
             return Value(c.downloadDocument(a.get(0, "attachemnt_id"), n.is_number() ? n.get<int>() : 4,
                                             a.flag(2, "force_pws_root"), a.text(3, "pws_path"))); }},
        {"checkCreateFreezeFolder", [](OdooCalls& c, const A& a) { return Value(c.checkCreateFreezeFolder(a.get(0, "attachemnt_id"), a.text(1, "download_pws_path"), a.get(2, "ir_attachment_to_download"))); }},
        {"lastCadSaves", [](OdooCalls& c, const A& a) { return c.lastCadSaves(a.get(0, "attachment_ids")); }},
        {"updateFilesTime", [](OdooCalls& c, const A& a) { c.updateFilesTime(a.get(0, "attachment_ids")); return Value(); }},
        {"attachmentCanBeSaved", [](OdooCalls& c, const A& a) { return c.attachmentCanBeSaved(a.get(0, "document_attributes"), a.flag(1, "raiseError"), a.flag(2, "returnCode"), a.flag(3, "skipCheckOutControl")); }},
        {"callClientMethod", [](OdooCalls& c, const A& a) { return c.callClientMethod(a.text(0, "methodName"), a.get(1, "methodArgs", Value::array()), a.get(2, "kargs", Value::object()), a.get(3, "context", Value::object())); }},
        {"callMailActivite", [](OdooCalls& c, const A& a) { return c.callMailActivity(a.text(0, "methodName"), a.get(1, "methodArgs", Value::array()), a.get(2, "kargs", Value::object()), a.get(3, "context", Value::object())); }},
        {"getActivitiesLines", [](OdooCalls& c, const A& a) { return c.getActivitiesLines(a.get(0, "domain")); }},
        {"callDocumentMethod", [](OdooCalls& c, const A& a) { return c.callDocumentMethod(a.text(0, "methodName"), a.get(1, "methodArgs", Value::array()), a.get(2, "kargs", Value::object()), a.get(3, "context", Value::object()), a.flag(4, "forceHideInterface"), a.flag(5, "forceRaise_error")); }},
        {"callProductMethod", [](OdooCalls& c, const A& a) { return c.callProductMethod(a.text(0, "methodName"), a.get(1, "methodArgs", Value::array()), a.get(2, "kargs", Value::object()), a.get(3, "context", Value::object()), a.flag(4, "forceHideInterface", true)); }},
        {"getProductIdFromDomain", [](OdooCalls& c, const A& a) { return c.getProductIdFromDomain(a.get(0, "domain")); }},
        {"getProductsFromDomain", [](OdooCalls& c, const A& a) { return c.getProductsFromDomain(a.get(0, "domain"), a.get(1, "fields")); }},
        {"getDocumentsFromDomain", [](OdooCalls& c, const A& a) { return c.getDocumentsFromDomain(a.get(0, "domain"), a.get(1, "fields"), a.get(2, "order", false)); }},
        {"findRevisionsInOdoo", [](OdooCalls& c, const A& a) { auto r = c.findRevisionsInOdoo(a.text(0, "product_code"), a.text(1, "document_code")); return Value::array({r.first, r.second}); }},
        {"latestDocumentRevisions", [](OdooCalls& c, const A& a) { return c.latestDocumentRevisions(a.get(0, "document_codes")); }},
        {"getBomsFromDomain", [](OdooCalls& c, const A& a) { return c.getBomsFromDomain(a.get(0, "domain"), a.get(1, "fields")); }},
        {"getBomLinesFromDomain", [](OdooCalls& c, const A& a) { return c.getBomLinesFromDomain(a.get(0, "domain"), a.get(1, "fields")); }},
        {"getProductTemplateId", [](OdooCalls& c, const A& a) { return c.getProductTemplateId(a.get(0, "product_id")); }},
        {"writeProductId", [](OdooCalls& c, const A& a) { return c.writeProductId(a.get(0, "product_id"), a.get(1, "vals")); }},
        {"createProductId", [](OdooCalls& c, const A& a) { return c.createProductId(a.get(0, "vals")); }},
        {"createBomId", [](OdooCalls& c, const A& a) { return c.createBomId(a.get(0, "vals")); }},
        {"createBomLineId", [](OdooCalls& c, const A& a) { return c.createBomLineId(a.get(0, "vals")); }},
        {"unlinkProductId", [](OdooCalls& c, const A& a) { return c.unlinkProductId(a.get(0, "product_id")); }},
        {"unlinkBomId", [](OdooCalls& c, const A& a) { return c.unlinkBomId(a.get(0, "bom_id")); }},
        {"getNextDocumentName", [](OdooCalls& c, const A& a) { return c.getNextDocumentName(a.get(0, "doc_name")); }},
        {"archiveBomId", [](OdooCalls& c, const A& a) { c.archiveBomId(a.get(0, "bom_id")); return Value(); }},
        {"createProductIds", [](OdooCalls& c, const A& a) { return c.createProductIds(a.ref(0, "vals_list")); }},
        {"createBomIds", [](OdooCalls& c, const A& a) { return c.createBomIds(a.ref(0, "vals_list")); }},
        {"createBomLineIds", [](OdooCalls& c, const A& a) { return c.createBomLineIds(a.ref(0, "vals_list")); }},
        {"getProductTemplateIds", [](OdooCalls& c, const A& a) { return c.getProductTemplateIds(a.ref(0, "product_ids")); }},
        {"claimRecordIds", [](OdooCalls& c, const A& a) { return c.claimRecordIds(a.text(0, "model"), a.ref(1, "vals_list"), a.ref(2, "keys"), a.flag(3, "checked", true), a.ref(4, "ahead")); }},
        {"checkClaimedRecordIds", [](OdooCalls& c, const A& a) { return c.checkClaimedRecordIds(a.text(0, "model"), a.ref(1, "vals_list"), a.ref(2, "keys"), a.ref(3, "answers")); }},
        {"notifieDoneToDbThreads", [](OdooCalls& c, const A& a) { c.notifieDoneToDbThreads(a.get(0, "reports")); return Value(); }},
        {"checkArchiveBomId", [](OdooCalls& c, const A&) { c.checkArchiveBomId(); return Value(); }},
        {"callTimeout", [](OdooCalls& c, const A&) { return Value(c.callTimeout()); }},
        {"serverAddress", [](OdooCalls& c, const A&) { return Value(c.serverAddress()); }},
        {"batchKeepsPictures", [](OdooCalls& c, const A&) { return Value(c.batchKeepsPictures()); }},
        {"settleFreshAttachments", [](OdooCalls& c, const A&) { c.settleFreshAttachments(); return Value(); }},
        {"writeTemplatePictures", [](OdooCalls& c, const A& a) { c.writeTemplatePictures(a.get(0, "template_ids"), a.text(1, "image_field"), a.get(2, "picture")); return Value(); }},
        {"checkPlmFields", [](OdooCalls& c, const A& a) { c.checkPlmFields(a.get(0, "fields")); return Value(); }},
        {"checkSaveRights", [](OdooCalls& c, const A& a) { c.checkSaveRights(a.get(0, "needs")); return Value(); }},
        {"askSaveRights", [](OdooCalls& c, const A&) { c.askSaveRights(); return Value(); }},
    };
    // The reference stays valid until the program ends, as the table is static and nothing changes
    // it after it is built.
    return table;
}

}  // namespace

// The names come from the table itself, so the list cannot drift from what callNamed looks up.
const std::vector<std::string>& OdooCalls::NAMES() {
    // Collected once, at the first call. The function-local static also makes the first use from
    // several threads at once build it a single time.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        // Rows without a handler are listed too: getNewClientController is among the names
        // although callNamed refuses it. A name in this list is thus known, but not certain to be
        // callable by name.
        for (const auto& [name, fn] : odooCallTable()) out.push_back(name);
        return out;
    }();
    return names;
}

// Walks the table from the top and runs the first row whose name matches exactly, case included.
// If a name were entered twice, the later row would never run. What the handler throws passes
// through to the caller unchanged.
Value OdooCalls::callNamed(const std::string& name, const Value& args, const Value& kwargs) {
    for (const auto& [known, fn] : odooCallTable()) {
        if (known != name) continue;
        // A row with no handler marks a call whose result is a C++ object and has no JSON form.
        // Without this test the empty std::function would throw bad_function_call, which says
        // nothing about the name or what to do instead.
        if (!fn) throw std::invalid_argument(name + " answers a transfer client: call it directly");
        // The argument holder is a temporary that lives until the handler has returned, which is
        // long enough for the references that ref hands out.
        return fn(*this, OdooCallArgs{args, kwargs});
    }
    // An unknown name throws instead of answering null, because null is an ordinary answer here:
    // postNote, for one, gives it on success.
    throw std::invalid_argument("No Odoo call " + name);
}

}  // namespace kestro_erp_odoo
