/*
 * Saves a client's structure of products, documents and relations to plm in one transaction and
 * shapes the results for the core. runSteps() saves products and documents first and the bills of
 * materials after them, because the BOM rows are built from the ids collected in answer_. Document
 * reports queue in pending_ and go out in batches; when a step throws, run() closes the documents
 * still open and passes the error on. The maps are not reset between calls, so a save needs a run
 * of its own. bom_state_request() and save_preview_result() are a separate pair that asks for and
 * reads a preview.
 */
#include "kestro_erp_odoo/save.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

#include "common/logging.h"
#include "kestro_erp_odoo/calls.h"
#include "kestro_erp_odoo/calls_detail.h"
#include "tabulo/rpc/errors.h"

namespace kestro_erp_odoo::save {

using common::Value;
namespace cd = calls_detail;
namespace core = vuvidevur::core;

namespace {
// The result refers into structure or to the fallback, so both must outlive its use; the static
// empties below do. Callers can iterate the result without testing for a missing entry.
const Value& saveRunEntry(const Value& structure, const char* key, const Value& fallback) {
    if (structure.is_object()) {
        auto it = structure.find(key);
        if (it != structure.end() && cd::truth(*it)) return *it;
    }
    return fallback;
}
const Value& saveRunEmptyObject() {
    static const Value empty = Value::object();
    return empty;
}
const Value& saveRunEmptyList() {
    static const Value empty = Value::array();
    return empty;
}
// The order is product id, attachment id, action, and the readers go by position. plm's own answer
// to saveSingleLevel puts the action first.
Value saveRunTriple(const Value& pid, const Value& aid, const std::string& action) {
    return Value::array({pid, aid, action});
}
// Seconds as the log says them: a whole number as its digits ("5"), a fraction as a float.
std::string saveRunSeconds(double seconds) {
    // The bound of 1e15 keeps the cast within long long. 5.0 gives "5", while 0.5 goes to
    // floatRepr.
    if (std::isfinite(seconds) && std::floor(seconds) == seconds && std::fabs(seconds) < 1e15)
        return std::to_string(static_cast<long long>(seconds));
    return common::pycompat::floatRepr(seconds);
}
}  // namespace

// Stores pointers to the values, not copies: the indexed object must stay alive and unchanged
// while look-ups are made. For a run that object is its own member structure.
void OdooSaveRun::Entries::index(const Value& object) {
    if (!object.is_object()) return;
    map_.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) map_.emplace(it.key(), &it.value());
}
const Value* OdooSaveRun::Entries::find(const std::string& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
}
std::string OdooSaveRun::Entries::text(const std::string& key) const {
    const Value* v = find(key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

OdooSaveRun::OdooSaveRun(OdooCalls& calls_, Value structure_, core::Progress* progress_, std::string document_code_,
                         std::string document_revision_, std::string product_code_)
    : calls(calls_),
      structure(std::move(structure_)),
      progress(progress_ ? progress_ : &silent_),
      document_code(std::move(document_code_)),
      document_revision(std::move(document_revision_)),
      product_code(std::move(product_code_)) {
    products_.index(saveRunEntry(structure, "products", saveRunEmptyObject()));
    documents_.index(saveRunEntry(structure, "documents", saveRunEmptyObject()));
    product_document_.index(saveRunEntry(structure, "product_document", saveRunEmptyObject()));
    local_document_.index(saveRunEntry(structure, "local_document", saveRunEmptyObject()));
    same_product_.index(saveRunEntry(structure, "same_product", saveRunEmptyObject()));
    configurations_.index(saveRunEntry(structure, "product_configuration", saveRunEmptyObject()));
}

// Follows one step of same_product: with A pointing to B and B to C, A gives B. A key without an
// entry stands for itself.
std::string OdooSaveRun::canonical(const std::string& key) const {
    const Value* to = same_product_.find(key);
    return to && to->is_string() ? to->get<std::string>() : key;
}

// Names a document in the reports. The text must be the same when the transaction opens and when
// the document is reported, as run() compares the two to find what is still open. Code "D-7" with
// revision 2 gives "D-7_2"; a null revision counts as 0 and gives "D-7_0".
std::string OdooSaveRun::thread_key(const Value& attributes) const {
    const Value code = cd::member(attributes, document_code);
    const Value revision = cd::member(attributes, document_revision, 0);
    auto str = [](const Value& v) { return v.is_string() ? v.get<std::string>() : common::pycompat::str(v); };
    return str(code.is_null() ? Value(false) : code) + "_" + str(revision.is_null() ? Value(0) : revision);
}

void OdooSaveRun::notify(const std::string& thread, const Value& exception) {
    // The clock starts with the first report of a batch and later ones leave it alone, so
    // report_seconds measures the age of the oldest waiting report.
    if (pending_.empty()) pendingSince_ = std::chrono::steady_clock::now();
    pending_.emplace_back(thread, exception);
}

// No timer runs: the age is checked between two saves, so a long upload can hold a batch beyond
// report_seconds.
void OdooSaveRun::sendReportsWhenDue() {
    if (!pending_.empty() &&
        std::chrono::steady_clock::now() - pendingSince_ >= std::chrono::duration<double>(report_seconds))
        sendReports();
}

// Empties the queue before calling, so a batch that fails is not sent again by the next call. If
// plm refuses the whole list, the reports go one by one, and the first refusal is thrown after the
// others had their turn. A lost connection ends either way at once.
void OdooSaveRun::sendReports() {
    if (pending_.empty()) return;
    const auto reports = std::move(pending_);
    pending_.clear();
    Value triples = Value::array();
    for (const auto& [thread, exception] : reports) triples.push_back(Value::array({thread, db_thread, exception}));
    try {
        calls.notifieDoneToDbThreads(triples);
        // A thread counts as reported once plm has taken it; run() relies on this to know which
        // documents it must still close.
        for (const auto& report : reports) reported_.insert(report.first);
        return;
    } catch (const tabulo::rpc::OdooConnectionError&) {
        throw;  // whether plm took any of them is unknown
    } catch (const std::exception& refused) {
        // plm took none of the list: each alone tells which one it refuses.
        LK_WARNING(cd::repr(db_thread) + " plm refused the reports together, each is sent alone: " + refused.what());
    }
    std::exception_ptr first;
    std::string firstText;
    for (const auto& [thread, exception] : reports) {
        try {
            calls.notifieDoneToDbThread(thread, db_thread, exception);
            reported_.insert(thread);
        } catch (const tabulo::rpc::OdooConnectionError&) {
            throw;
        } catch (const std::exception& error) {
            LK_ERROR(cd::repr(db_thread) + " plm refused the report of " + thread + ": " + error.what());
            if (!first) {
                first = std::current_exception();
                firstText = "plm refused the report of document " + thread + ": " + error.what();
            }
        }
    }
    if (first) {
        try {
            // Makes the first refusal the current exception again, so throw_with_nested keeps it
            // as the cause.
            std::rethrow_exception(first);
        } catch (...) {
            std::throw_with_nested(core::ErpServerError(firstText));
        }
    }
}

void OdooSaveRun::enterAnswer(const std::string& key, const Value& triple) {
    // A key entered again takes the new triple but keeps its first place in the order.
    if (answer_.insert_or_assign(key, triple).second) answer_order_.push_back(key);
}

Value OdooSaveRun::run() {
    try {
        runSteps();
    } catch (const std::exception& error) {
        // Close the transaction for what this save will not come to: plm would otherwise hold
        // those documents for a save that has ended. The reports made before go first.
        if (!db_thread.is_null()) {
            const std::string reason = std::string("The save stopped before this document: ") + error.what();
            // Threads with a waiting report keep the reason they have. The set also stops two
            // documents with the same code and revision from being queued twice here.
            std::set<std::string> queued;
            for (const auto& report : pending_) queued.insert(report.first);
            for (const auto& thread : transaction_threads_)
                if (!reported_.count(thread) && queued.insert(thread).second) notify(thread, reason);
            try {
                sendReports();
            } catch (const std::exception& again) {
                // Logged and dropped, so that the error that stopped the save reaches the caller
                // and not this one.
                LK_ERROR(cd::repr(db_thread) + " Unable to mark the failure on the thread: " + again.what());
            }
        }
        throw;
    }
    // Keys are unique here: append without the object's own (linear) look-up.
    Value answer = Value::object();
    auto& entries = answer.get_ref<Value::object_t&>();
    entries.reserve(answer_order_.size());
    for (const auto& key : answer_order_) entries.emplace_back(key, answer_.at(key));
    return answer;
}

void OdooSaveRun::runSteps() {
    const Value& products = saveRunEntry(structure, "products", saveRunEmptyObject());
    const Value& documents = saveRunEntry(structure, "documents", saveRunEmptyObject());
    const Value& relations = saveRunEntry(structure, "relations", saveRunEmptyObject());
    const Value& productDocument = saveRunEntry(structure, "product_document", saveRunEmptyObject());
    const Value& references = saveRunEntry(structure, "references", saveRunEmptyObject());
    const Value& keepBom = saveRunEntry(structure, "keep_bom", saveRunEmptyList());
    const std::string root = cd::text(cd::member(structure, "unique_id", ""));

    // Later checks ask with canonical keys, so the keys are stored that way. Of two references to
    // the same product the later one stays.
    for (auto it = references.begin(); it != references.end(); ++it) references_[canonical(it.key())] = it.value();
    for (const auto& key : keepBom) kept_boms_.insert(canonical(cd::text(key)));
    for (const auto& [key, pair] : references_) kept_boms_.insert(key);

    // Find the documents to leave out: those that belong to referenced products and to no written
    // one. If referenced A and written B share document D, D is in both sets and is still saved;
    // if A alone has it, D goes into reference_documents_.
    std::set<std::string> written;
    std::set<std::string> referenced;
    for (auto it = productDocument.begin(); it != productDocument.end(); ++it) {
        const std::string canon = canonical(it.key());
        if (references_.count(canon)) {
            referenced.insert(cd::text(it.value()));
        } else {
            written.insert(cd::text(it.value()));
            // save_product() looks the document up under the canonical key, so that one counts as
            // written too.
            const std::string ofCanon = product_document_.text(canon);
            if (!ofCanon.empty()) written.insert(ofCanon);
        }
    }
    for (const auto& doc : referenced)
        if (!written.count(doc)) reference_documents_.insert(doc);

    // The loop over the documents below skips by the same test. If the two differed, a document
    // would be saved outside the transaction or stay open in it.
    Value sent = Value::array();
    for (auto it = documents.begin(); it != documents.end(); ++it) {
        if (reference_documents_.count(it.key())) continue;
        sent.push_back(it.value());
        transaction_threads_.push_back(thread_key(it.value()));
    }
    db_thread = calls.getNewThreadTransaction(Value::array({sent}));
    // The two extra steps are the advance after the first pass over the products and the one at
    // the end of this method.
    progress->start(static_cast<int>(relations.size()) + 2);

    // The root goes first, even with a local document. Other products with a local document wait
    // for the second pass, when the documents have been through.
    if (products_.find(root) || product_document_.find(root)) save_product(root);
    for (auto it = products.begin(); it != products.end(); ++it) {
        if (!local_document_.find(canonical(it.key()))) save_product(it.key());
        sendReportsWhenDue();
    }
    progress->advance();

    // What is left are documents that no saved product brought along. They go with empty product
    // attributes, and their triples are kept in drawings, not in answer_.
    for (auto it = documents.begin(); it != documents.end(); ++it) {
        if (document_ids_.count(it.key()) || reference_documents_.count(it.key())) continue;
        const Value result = save_single_level(it.key(), Value::object(), it.value());
        document_ids_[it.key()] = result[1];
        document_order_.push_back(it.key());
        drawings[it.key()] = result;
        sendReportsWhenDue();
    }
    // Products answered before return from answer_ at once; the work here is on those with a local
    // document.
    for (auto it = products.begin(); it != products.end(); ++it) {
        save_product(it.key());
        sendReportsWhenDue();
    }
    // Every document is reported before the bills of materials are written.
    sendReports();

    std::set<std::string> savedBoms;
    std::set<std::string> layouts;
    for (const auto& doc : saveRunEntry(structure, "layout_documents", saveRunEmptyList())) layouts.insert(cd::text(doc));
    const Value noAnswer = saveRunTriple(false, false, core::SaveAction::JUMP);
    for (auto it = relations.begin(); it != relations.end(); ++it) {
        const std::string parent = canonical(it.key());
        // Keys that stand for the same product share one BOM: the first relation is used and later
        // ones are passed over.
        if (savedBoms.count(parent)) continue;
        savedBoms.insert(parent);
        if (kept_boms_.count(parent)) {
            LK_INFO(cd::repr(db_thread) + " BOM of " + cd::repr(Value(parent)) + " kept as it is");
            progress->advance();
            continue;
        }
        // A row is product id, attachment id, relation attributes. A child answered with product
        // 12 and attachment 40 gives [12, 40, relation]; with a local document it gives [12,
        // false, relation]. A child without an answer or a product id adds no row.
        Value rows = Value::array();
        for (const auto& child : cd::list_or_empty(it.value())) {
            const std::string childKey = cd::text(child.is_array() && !child.empty() ? child[0] : Value(""));
            const Value relation = child.is_array() && child.size() > 1 ? child[1] : Value::object();
            auto found = answer_.find(childKey);
            const Value& ids = found == answer_.end() ? noAnswer : found->second;
            Value attachment = ids[1];
            if (local_document_.find(canonical(childKey))) attachment = false;
            if (!cd::truth(ids[0])) continue;
            rows.push_back(Value::array({ids[0], attachment, relation}));
        }
        auto parentFound = answer_.find(it.key());
        const Value& parentIds = parentFound == answer_.end() ? noAnswer : parentFound->second;
        const std::string parentDoc = product_document_.text(parent);
        // The parent's attachment id if its document is listed in layout_documents, else false.
        // With no rows left the call below is not made.
        const Value layout = !parentDoc.empty() && layouts.count(parentDoc) ? parentIds[1] : Value(false);
        if (!rows.empty()) calls.saveRelationNew(layout, parentIds[0], parentIds[1], rows);
        progress->advance();
    }

    Value ids = Value::array();
    for (const auto& key : document_order_)
        if (cd::truth(document_ids_.at(key))) ids.push_back(document_ids_.at(key));
    calls.updateFilesTime(ids);
    progress->advance();
}

// Saves a product once and answers later calls from answer_, under the given key and the canonical
// one. The cases are tested in this order: a reference from the client, a document of its own, a
// document held under local_document, no document. A product that fits two of them takes the
// earlier one.
Value OdooSaveRun::save_product(const std::string& key) {
    if (auto it = answer_.find(key); it != answer_.end()) return it->second;
    const std::string canon = canonical(key);
    if (auto it = answer_.find(canon); it != answer_.end()) {
        const Value copy = it->second;
        enterAnswer(key, copy);
        return copy;
    }
    const Value* component = products_.find(canon);
    const Value& attributes = component ? *component : saveRunEmptyObject();
    const std::string configuration = configurations_.text(canon);
    Value result;
    if (auto ref = references_.find(canon); ref != references_.end()) {
        // The pair is product, then document, and either may be an object with a "key" or a bare
        // id. Nothing is sent to plm, yet the triple lets parents list the product in their BOM.
        const Value& pair = ref->second;
        auto idOf = [](const Value& r) {
            if (r.is_object() && r.contains("key")) return r["key"];
            return cd::truth(r) ? r : Value(false);
        };
        const Value pid = idOf(pair.is_array() && !pair.empty() ? pair[0] : Value());
        const Value aid = idOf(pair.is_array() && pair.size() > 1 ? pair[1] : Value());
        result = saveRunTriple(pid, aid, core::SaveAction::JUMP);
        LK_INFO(cd::repr(db_thread) + " " + cd::repr(Value(canon)) + " not updated: product " + cd::repr(pid) +
                ", document " + cd::repr(aid));
    } else if (const std::string docKey = product_document_.text(canon); !docKey.empty() && documents_.find(docKey)) {
        // Products can share a document. The first one may send the file and enters the id; for
        // the next, first is false and the product is just linked. A and B on document D thus make
        // two saveSingleLevel calls but at most one upload.
        const bool first = !document_ids_.count(docKey);
        result = save_single_level(canon, attributes, *documents_.find(docKey), configuration, first);
        if (first) {
            document_ids_[docKey] = result[1];
            document_order_.push_back(docKey);
        }
    } else if (const std::string holder = local_document_.text(canon); !holder.empty() && documents_.find(holder)) {
        // The holder is not entered in document_ids_, so saving this product does not make the
        // pass over the documents skip it.
        result = save_single_level(canon, attributes, *documents_.find(holder), configuration, false);
    } else {
        result = save_product_only(canon, attributes);
    }
    enterAnswer(canon, result);
    enterAnswer(key, result);
    return result;
}

Value OdooSaveRun::save_single_level(const std::string& unique_key, const Value& component_attributes,
                                     const Value& document_attributes, const std::string& configuration, bool upload) {
    const Value answer = calls.saveSingleLevel(Value::array({component_attributes, document_attributes, db_thread}),
                                               configuration);
    // plm answers action, product id, attachment id. A short answer gives an empty action and
    // false ids, and an empty action takes the branch that sends no file.
    const std::string action = cd::text(answer.is_array() && !answer.empty() ? answer[0] : Value(""));
    const Value pid = answer.is_array() && answer.size() > 1 ? answer[1] : Value(false);
    const Value aid = answer.is_array() && answer.size() > 2 ? answer[2] : Value(false);
    saved[unique_key] = Value::array({pid, aid});
    const std::string tx = cd::repr(db_thread);
    // Returns before the files and the report, which belong to the call made with upload set;
    // otherwise the thread would be reported twice.
    if (!upload) {
        LK_DEBUG(tx + " Document " + cd::text(aid) + " already sent in this save: product " + cd::text(pid) + " linked");
        return saveRunTriple(pid, aid, core::SaveAction::JUMP);
    }
    if (action == core::SaveAction::UPLOAD) {
        upload_document(unique_key, aid, document_attributes);
    } else if (action == core::SaveAction::WAIT) {
        if (!uploaded_set_.count(unique_key)) {
            bool sentFile = false;
            // plm learns what is done before this save waits on it.
            sendReports();
            // The sleep comes before the question: 3 rounds of 5 s ask after about 5, 10 and 15 s,
            // then give up. Giving up does not throw; the message goes to plm and to failures, and
            // the save goes on.
            for (int round = 0; round < wait_rounds; ++round) {
                LK_DEBUG(tx + " " + std::to_string(round) + " the server says wait " + saveRunSeconds(wait_seconds) +
                         " s");
                std::this_thread::sleep_for(std::chrono::duration<double>(wait_seconds));
                if (calls.canIUpload(aid, db_thread)) {
                    upload_document(unique_key, aid, document_attributes);
                    sentFile = true;
                    break;
                }
            }
            if (!sentFile) {
                const std::string message = "Wait in vain for uploading document " + cd::text(aid);
                LK_WARNING(tx + " " + message);
                notify(thread_key(document_attributes), message);
                failures.push_back(message);
            }
        }
    } else {
        // A document that needs no upload is reported too, or plm would keep holding it for the
        // transaction.
        LK_DEBUG(tx + " Action: " + action + " Jump Document " + cd::text(aid));
        notify(thread_key(document_attributes));
    }
    // Extra files go up whatever plm's action was, also after a wait in vain. Failures returned
    // for them are collected, not thrown.
    const Value extra = cd::member(document_attributes, core::SaveKeys::EXTRA_FILES);
    if (cd::truth(extra))
        for (auto& failure : calls.uploadExtraFile(extra, pid, aid)) failures.push_back(std::move(failure));
    return saveRunTriple(pid, aid, action);
}

void OdooSaveRun::upload_document(const std::string& unique_key, const Value& attachment_id, const Value& attributes) {
    const std::string tx = cd::repr(db_thread);
    LK_INFO(tx + " Try to upload document " + cd::text(attachment_id));
    if (uploaded_set_.count(unique_key)) {
        LK_DEBUG(tx + " document " + cd::text(attachment_id) + " already uploaded");
        return;
    }
    const std::string thread = thread_key(attributes);
    try {
        const std::string file = cd::text(cd::member(attributes, core::SaveKeys::FILE_PATH, ""));
        auto missing = calls.upload_document(unique_key, attachment_id,
                                             cd::text(cd::member(attributes, core::SaveKeys::PREVIEW, "")),
                                             cd::text(cd::member(attributes, core::SaveKeys::PDF, "")), file, db_thread);
        for (auto& failure : calls.uploadToZipFrom(attachment_id, file,
                                                   cd::member(attributes, core::SaveKeys::PACKAGE, Value::array())))
            missing.push_back(std::move(failure));
        // The file went up; what went with it and did not is reported as the document's failure.
        notify(thread, missing.empty() ? Value(false) : Value(missing.front()));
        // The report carries the first failure alone, failures takes the whole list. The moves
        // must follow notify(), which reads missing.front().
        for (auto& failure : missing) failures.push_back(std::move(failure));
        // Marked after the whole upload, so a failed one is not taken for done.
        uploaded.push_back(unique_key);
        uploaded_set_.insert(unique_key);
    } catch (const std::exception& error) {
        try {
            // The precise error is queued now, so run() finds this thread waiting and does not
            // give it the general reason.
            notify(thread, error.what());
        } catch (const std::exception& again) {
            LK_ERROR(tx + " Unable to mark the failure on the thread: " + again.what());
        }
        throw;
    }
    LK_INFO(tx + " Done " + cd::repr(attachment_id));
}

Value OdooSaveRun::save_product_only(const std::string& unique_key, const Value& component_attributes) {
    if (auto it = saved.find(unique_key); it != saved.end())
        return saveRunTriple(it->second[0], it->second[1], core::SaveAction::JUMP);
    const std::string tx = cd::repr(db_thread);
    // The false product id makes runSteps() leave the key out of its parents' rows. A key unknown
    // to products has empty attributes and ends here too.
    if (!cd::truth(cd::member(component_attributes, product_code))) {
        LK_WARNING(tx + " No " + product_code + " on " + cd::repr(Value(unique_key)) +
                   ": it has no product and stays out of the bom");
        return saveRunTriple(false, false, core::SaveAction::JUMP);
    }
    const Value found = calls.getProductProductId(component_attributes);
    Value pid;
    if (found.is_array() && !found.empty()) {
        pid = found[0];
        // Null and empty text are left out, so a field the client left blank does not overwrite
        // the one in Odoo; false and 0 are written. Of name "Bolt" and note "" just the name goes.
        // createProductId() gets the attributes unfiltered.
        Value values = Value::object();
        for (auto it = component_attributes.begin(); it != component_attributes.end(); ++it)
            if (!it.value().is_null() && it.value() != Value("")) values[it.key()] = it.value();
        if (!values.empty()) calls.writeProductId(pid, values);
    } else {
        pid = calls.createProductId(component_attributes);
    }
    LK_INFO(tx + " Product " + cd::repr(pid) + " for " + cd::repr(Value(unique_key)) + ", no document");
    saved[unique_key] = Value::array({pid, false});
    return saveRunTriple(pid, false, core::SaveAction::JUMP);
}

// ---- result and preview -------------------------------------------------------------------

namespace {
std::optional<core::ErpRef> saveRunRef(const core::ErpBackend& backend, const char* kind, const Value& id) {
    // plm's false for "none" gives no reference, so backend.ref() is not asked to make one from
    // it.
    if (!cd::truth(id)) return std::nullopt;
    return backend.ref(kind, id);
}
}  // namespace

// uploaded is an object of triples as run() returns it. drawings is added second, so its node wins
// for a key in both. The triple has the product first and SavedNode the document, hence t[1]
// before t[0].
core::SaveResult save_result(const core::ErpBackend& backend, const OdooSaveRun& run, const Value& uploaded) {
    core::SaveResult result;
    auto add = [&](const Value& map) {
        for (auto it = map.begin(); it != map.end(); ++it) {
            const Value& t = it.value();
            result.saved.insert_or_assign(it.key(), core::SavedNode{saveRunRef(backend, core::Kind::DOCUMENT, t[1]),
                                                       saveRunRef(backend, core::Kind::PRODUCT, t[0]), cd::text(t[2])});
        }
    };
    add(uploaded);
    add(run.drawings);
    return result;
}

// Builds the question without running a save: one request entry per parent, and a keys list of the
// same length and order, which save_preview_result() needs to tie the answer back to the
// structure.
std::pair<Value, Value> bom_state_request(const Value& structure, const std::string& document_code,
                                          const std::string& document_revision, const std::string& product_code,
                                          const std::string& product_revision) {
    const Value& documents = saveRunEntry(structure, "documents", saveRunEmptyObject());
    const Value& products = saveRunEntry(structure, "products", saveRunEmptyObject());
    const Value& relations = saveRunEntry(structure, "relations", saveRunEmptyObject());
    const Value& productDocument = saveRunEntry(structure, "product_document", saveRunEmptyObject());
    const Value& same = saveRunEntry(structure, "same_product", saveRunEmptyObject());
    std::unordered_map<std::string, const Value*> productsByKey, documentsByKey, documentOf, sameAs;
    for (auto [map, object] : {std::pair{&productsByKey, &products}, std::pair{&documentsByKey, &documents},
                               std::pair{&documentOf, &productDocument}, std::pair{&sameAs, &same}})
        for (auto it = object->begin(); it != object->end(); ++it) map->emplace(it.key(), &it.value());
    auto lookup = [](const std::unordered_map<std::string, const Value*>& map, const std::string& key) -> const Value* {
        auto it = map.find(key);
        return it == map.end() ? nullptr : it->second;
    };
    auto canonicalOf = [&](const std::string& key) {
        const Value* to = lookup(sameAs, key);
        return to && to->is_string() ? to->get<std::string>() : key;
    };
    // Code "P-10" without a revision gives ["P-10", 0]; a product or document that is not found
    // gives ["", 0].
    auto pairOf = [](const Value& attrs, const std::string& codeField, const std::string& revField) {
        const Value code = cd::member(attrs, codeField);
        const Value rev = cd::member(attrs, revField);
        return Value::array({cd::truth(code) ? code : Value(""), cd::truth(rev) ? rev : Value(0)});
    };
    auto pairsOf = [&](const std::string& key) {
        const std::string canon = canonicalOf(key);
        const Value* product = lookup(productsByKey, canon);
        const Value* docKey = lookup(documentOf, canon);
        // local_document is not consulted here, so a product with just a local document gets the
        // empty pair.
        const Value* document = docKey && docKey->is_string() ? lookup(documentsByKey, docKey->get<std::string>()) : nullptr;
        return std::make_pair(pairOf(product ? *product : saveRunEmptyObject(), product_code, product_revision),
                              pairOf(document ? *document : saveRunEmptyObject(), document_code, document_revision));
    };
    Value keys = Value::array(), request = Value::array();
    std::set<std::string> seen;
    for (auto it = relations.begin(); it != relations.end(); ++it) {
        const std::string canon = canonicalOf(it.key());
        // As in runSteps(), the first of several keys for one product is used.
        if (!seen.insert(canon).second) continue;
        const auto [product, document] = pairsOf(it.key());
        Value children = Value::array(), childKeys = Value::array();
        for (const auto& row : cd::list_or_empty(it.value())) {
            // A row must start with the child's key: at(0) throws on an empty one.
            const std::string child = cd::text(row.at(0));
            const auto [cp, cdoc] = pairsOf(child);
            const Value attrs = row.size() > 1 && cd::truth(row[1]) ? row[1] : Value::object();
            children.push_back(Value{{"product", cp}, {"document", cdoc}, {"attributes", attrs}});
            childKeys.push_back(child);
        }
        request.push_back(Value{{"product", product}, {"document", document}, {"children", children}});
        keys.push_back(Value::array({it.key(), childKeys}));
    }
    return {keys, request};
}

// State i of the answer belongs to keys[i], and its row j to childKeys[j]; matching stops at the
// shorter list. With keys [["A", ["B", "C"]]] and a state of one row, the BOM of A shows B and no
// row for C.
core::SavePreview save_preview_result(const core::ErpBackend& backend, const Value& keys, const Value& answer) {
    core::SavePreview preview;
    const Value list = cd::list_or_empty(answer);
    for (std::size_t i = 0; i < keys.size() && i < list.size(); ++i) {
        const Value& state = list[i];
        if (!state.is_object()) throw std::runtime_error("get_bom_state answered a state that is no object");
        const Value& childKeys = keys[i][1];
        const Value rows = cd::list_or_empty(cd::member(state, "children"));
        core::BomPreview bom;
        bom.product = saveRunRef(backend, core::Kind::PRODUCT, cd::member(state, "product_id"));
        bom.document = saveRunRef(backend, core::Kind::DOCUMENT, cd::member(state, "document_id"));
        bom.bom = saveRunRef(backend, core::Kind::BOM, cd::member(state, "bom_id"));
        const Value type = cd::member(state, "bom_type");
        bom.bom_type = cd::truth(type) ? cd::text(type) : "";
        for (std::size_t j = 0; j < childKeys.size() && j < rows.size(); ++j)
            bom.rows.push_back(core::BomRowPreview{cd::text(childKeys[j]),
                                                   saveRunRef(backend, core::Kind::PRODUCT, cd::member(rows[j], "product_id")),
                                                   saveRunRef(backend, core::Kind::DOCUMENT, cd::member(rows[j], "document_id")),
                                                   saveRunRef(backend, core::Kind::BOM_LINE, cd::member(rows[j], "line_id"))});
        for (const auto& line : cd::list_or_empty(cd::member(state, "lines_removed")))
            bom.lines_removed.push_back(backend.ref(core::Kind::BOM_LINE, line));
        bom.bom_removed = cd::truth(cd::member(state, "bom_removed"));
        // Filed under the key the structure used, which need not be the canonical one.
        preview.boms.insert_or_assign(cd::text(keys[i][0]), std::move(bom));
    }
    return preview;
}

}  // namespace kestro_erp_odoo::save
