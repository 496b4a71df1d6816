#pragma once
// One save of a structure through plm, in the order plm requires: one "plm.dbthread"
// transaction per save; per product its document, and the document's file when plm says
// "upload" (or, told to "wait", once it lets the save go on); packages and extra files; one
// bill of materials per product; references and kept bills of materials left alone. Beside
// it the contract's save result and the read-only save preview built from plm's answers.
//
// A run that fails reports every document of its transaction it did not come to, with the
// failure's text, so that plm does not hold them for a save that ended. The reports go to plm
// together (its call takes a list): held at most `report_seconds`, sent before a wait for plm,
// before the bills of materials and when the run fails, always in the order they were made. A document whose file
// never went up (told to wait in vain), a package, an extra file or a printout that did not go
// up are kept in `failures`: the save is then no success (the backend raises them).
#include <chrono>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/value.h"
#include "vuvidevur/core/contract.h"

namespace kestro_erp_odoo {
class OdooCalls;
}

namespace kestro_erp_odoo::save {

class OdooSaveRun {
public:
    static constexpr int wait_rounds = 10;
    // Seconds a document's report may wait to go to plm with the next ones.
    static constexpr double report_seconds = 1;
    // Seconds slept before each round of a document told to wait.
    double wait_seconds = 5;

    OdooSaveRun(OdooCalls& calls, common::Value structure, vuvidevur::core::Progress* progress = nullptr,
                std::string document_code = "engineering_code", std::string document_revision = "engineering_revision",
                std::string product_code = "engineering_code");

    OdooCalls& calls;
    const common::Value structure;
    vuvidevur::core::Progress* progress;
    const std::string document_code;
    const std::string document_revision;
    const std::string product_code;
    common::Value db_thread;                        // null until the transaction is open
    std::vector<std::string> uploaded;              // document keys whose file went up
    std::unordered_map<std::string, common::Value> saved;  // key -> [product id, attachment id]
    common::Value drawings = common::Value::object();  // document key -> [product id, attachment id, action]
    std::vector<std::string> failures;              // what did not go up, one text each

    // Product key -> [product id, attachment id, action].
    common::Value run();
    common::Value save_single_level(const std::string& unique_key, const common::Value& component_attributes,
                                    const common::Value& document_attributes, const std::string& configuration = "",
                                    bool upload = true);
    common::Value save_product_only(const std::string& unique_key, const common::Value& component_attributes);
    void upload_document(const std::string& unique_key, const common::Value& attachment_id,
                         const common::Value& attributes);
    std::string thread_key(const common::Value& document_attributes) const;

private:
    // A map of the structure looked up by key in constant time (its JSON objects are walked).
    class Entries {
    public:
        void index(const common::Value& object);
        const common::Value* find(const std::string& key) const;
        // The entry as text, or "" when absent or no text.
        std::string text(const std::string& key) const;

    private:
        std::unordered_map<std::string, const common::Value*> map_;
    };

    common::Value save_product(const std::string& key);
    std::string canonical(const std::string& key) const;
    // Queues the document's report; sendReports sends what is queued in one request. When plm
    // refuses the list, each report is sent alone and the first refused is named in the error
    // raised (after every other report went); a broken connection raises as it is.
    void notify(const std::string& thread, const common::Value& exception = false);
    void sendReports();
    void sendReportsWhenDue();
    void runSteps();
    void enterAnswer(const std::string& key, const common::Value& triple);

    vuvidevur::core::Progress silent_;
    Entries products_, documents_, product_document_, local_document_, same_product_, configurations_;
    std::unordered_map<std::string, common::Value> answer_;
    std::vector<std::string> answer_order_;
    std::unordered_map<std::string, common::Value> references_;
    std::set<std::string> kept_boms_;
    std::set<std::string> reference_documents_;
    std::unordered_map<std::string, common::Value> document_ids_;
    std::vector<std::string> document_order_;
    std::unordered_set<std::string> uploaded_set_;
    std::vector<std::string> transaction_threads_;  // the thread keys of the documents sent
    std::set<std::string> reported_;                // thread keys reported to the transaction
    std::vector<std::pair<std::string, common::Value>> pending_;  // reports not sent yet, in order
    std::chrono::steady_clock::time_point pendingSince_;
};

vuvidevur::core::SaveResult save_result(const vuvidevur::core::ErpBackend& backend, const OdooSaveRun& run,
                                        const common::Value& uploaded);
// (row keys, request): row keys a list of [parent key, [child keys]], the request plm's.
std::pair<common::Value, common::Value> bom_state_request(const common::Value& structure,
                                                          const std::string& document_code = "engineering_code",
                                                          const std::string& document_revision = "engineering_revision",
                                                          const std::string& product_code = "engineering_code",
                                                          const std::string& product_revision = "engineering_revision");
vuvidevur::core::SavePreview save_preview_result(const vuvidevur::core::ErpBackend& backend, const common::Value& keys,
                                                 const common::Value& answer);

}  // namespace kestro_erp_odoo::save
