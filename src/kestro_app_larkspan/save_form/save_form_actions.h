#pragma once
// The save form's three writing actions over the structure it shows: Update from the ERP
// (the rows' ERP ids and values looked up again), Upload (the form's values into the CAD
// files, then products, translations, drawing PDFs, bills of materials and their lines to the
// ERP, with the mapping's events around every write and the customer's bill-of-materials
// policy) and Update CAD (the ERP's mapped values into the CAD files).
//
// The actions know no widget: they drive the window through SaveFormView and tell the user
// through the engine's prompts (client::prompts()), so tests and the unattended run never
// block. Everything runs on the GUI thread.
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestro_app_larkspan/save_form/upload_outcome.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/message_kind.h"

class QWidget;

namespace kestro_plm_core::model_object {
class FileModelObject;
class RelationModelObject;
class Structure;
}  // namespace kestro_plm_core::model_object

namespace kestro_app_larkspan {

class SaveFormEvent;
class UploadCalls;
struct MessageWords;

namespace save_form_detail {
// A product of the structure: the node and its configuration.
using ProductKey = std::pair<const kestro_plm_core::model_object::FileModelObject*, std::string>;
}  // namespace save_form_detail

// (file node, configuration) pairs the CAD write left unwritten.
using NotWritten = std::vector<std::pair<kestro_plm_core::model_object::FileModelObject*, std::string>>;

// What the actions ask of the window they run in. The defaults do nothing, except the batch
// lookup, which a window must give.
class SaveFormView {
public:
    using RelationModelObject = kestro_plm_core::model_object::RelationModelObject;

    virtual ~SaveFormView() = default;
    // The parent of the messages.
    virtual QWidget* messageParent() { return nullptr; }
    // The ERP server's address, for the words of a failure to reach it; "" when unknown.
    virtual std::string serverUrl() { return ""; }
    virtual void beginModelReset() {}
    // Ends the reset begun; nothing when none is open.
    virtual void endModelReset() {}
    // The progress bar: started (and shown), advanced, hidden.
    virtual void progressStart(int maximum, const std::string& message, int step) { (void)maximum, (void)message, (void)step; }
    virtual void progressStep(const std::string& message) { (void)message; }
    // A new message on the bar, which stays where it is.
    virtual void progressMessage(const std::string& message) { (void)message; }
    virtual void progressHide() {}
    virtual void resizeColumnsToContent() {}
    virtual void restoreEditStructure() {}
    // Says what the Upload did as it ends, before the message that ends it is shown.
    virtual void showOutcome() {}
    // Checks the filter "Missing product code" alone and applies the filters once.
    virtual void showOnlyMissingCodes() {}
    // Whether the window says itself, in sight, that the ERP cannot be reached (its strip above
    // the rows): no message is shown beside it then.
    virtual bool saysUnreachable() { return false; }
    // The batch lookup of the rows' products, BOMs and lines in the ERP (it clears their ids
    // first); raises what the ERP raises.
    virtual void fillFromOdoo(const std::vector<RelationModelObject*>& relations) = 0;
};

class SaveFormActions {
public:
    // The structure's types, by their short names inside the class (a header declares none at
    // namespace scope: every file that includes it would get them).
    using FileModelObject = kestro_plm_core::model_object::FileModelObject;
    using RelationModelObject = kestro_plm_core::model_object::RelationModelObject;
    using Structure = kestro_plm_core::model_object::Structure;

    SaveFormActions(Structure& structure, std::shared_ptr<UploadCalls> calls, SaveFormView& view);
    ~SaveFormActions();
    SaveFormActions(const SaveFormActions&) = delete;
    SaveFormActions& operator=(const SaveFormActions&) = delete;

    Structure& structure() const { return structure_; }
    UploadCalls& calls() const { return *calls_; }

    // ---- Upload
    // The toolbar's entry: false when the run stopped on a failure (shown here).
    bool create_from_odoo();
    // (update_product_on_save, update_bom_on_save) of the customer layer, false for each it lacks.
    std::pair<common::Value, common::Value> upload_options() const;
    // The run; failures it does not collect leave it as errors.
    void _create_from_odoo(const common::Value& update_product = false, const common::Value& update_bom = false);
    // The product relations (not Ex.P) whose product map has no code.
    std::vector<RelationModelObject*> missingCodeNodes() const;
    void showMissingCode(const std::vector<RelationModelObject*>& missing);
    // What the run will write, as the rights it needs ("products", "bills of materials"), from
    // the rows as the lookup left them.
    common::Value rightsNeeded(const common::Value& update_product) const;
    // What the message about missing codes adds for the user: where the code is read from and
    // how to read it from another property of the parts.
    std::string missingCodeHint(const std::vector<RelationModelObject*>& missing) const;
    // A product the Upload would create whose code is its file's name (a code filled from the
    // file name) while the ERP has a product under a number the part itself holds in another
    // property: creating it would make a second product of that part.
    // Or, a file whose product the ERP has (the form found it under another code before the
    // code became the file's name): that product's code, with no property.
    struct SecondProduct {
        RelationModelObject* relation;
        std::string code;      // the code the row has (its file's name)
        std::string property;  // the part's property that holds its own number; "" for the file's product
        std::string number;    // that number, which the ERP has
    };
    std::vector<SecondProduct> secondProducts() const;
    // The code the ERP has now for the product a row was last found or made with; "" when it had
    // none, or when the product cannot be read.
    std::string productCodeKnown(const RelationModelObject& relation, const std::string& codeField) const;
    void showSecondProducts(const std::vector<SecondProduct>& found);
    // The product relations (not Ex.P) that share their product code and revision with another,
    // one group per code; each group holds two or more.
    std::vector<std::vector<RelationModelObject*>> duplicateCodeGroups() const;
    void showDuplicateCodes(const std::vector<std::vector<RelationModelObject*>>& groups);
    // The product relations the lookup found two or more products of one code and revision for
    // on the ERP (that nothing tells apart), and the message that names them.
    std::vector<RelationModelObject*> serverDuplicates() const;
    void showServerDuplicates(const std::vector<RelationModelObject*>& relations);
    // The failure fragments of the last run, in order (the after_save function's included).
    const std::vector<std::string>& not_saved_parts() const { return notSavedParts_; }
    // What the window shows of a fragment of the run's own where it says more than the fragment
    // (the parts of a bill line by their codes, the labels of the fields a product lacks), by the
    // fragment.
    const std::map<std::string, std::string>& shown_parts() const { return shownParts_; }
    // What the last Upload wrote and left.
    const UploadOutcome& outcome() const { return outcome_; }

    // ---- product write (inside a run)
    // One product of a write: a file in a configuration, with the level it was met under as a
    // child (none for a level's own product), the progress texts shown before it is written, and
    // the relation it was met as. A new product is made by a key of its code and revision; the
    // product relation of its file and configuration, where the structure has one, else the
    // relation given, tells the archived product that the new one follows.
    struct ProductWrite {
        FileModelObject* node = nullptr;  // none: an entry that only shows its texts
        std::string configuration;
        FileModelObject* level = nullptr;
        std::vector<std::string> steps;
        const RelationModelObject* relation = nullptr;
    };
    // The products of the batch written in their order: each created or updated between its
    // events, with its translations and its files. The new ones are created together, in as
    // few requests as the server answers well within the call time-out (the one-product write
    // of the library, made for a batch: a save of many parts would otherwise wait on a request
    // per product). Answers each entry's failure, none for an entry written; one entry's
    // failure never stops the others. Inside a run, a refusal of the save or a server that no
    // longer answers stops it: the products after it are not sent (each answers NotSent), the
    // ones made before it are bound without their templates, and no files follow.
    std::vector<std::exception_ptr> createProductOdooId(const std::vector<ProductWrite>& products);
    // The same for one product; raises its failure.
    void createProductOdooId(FileModelObject& node, const std::string& configuration);
    bool replaceDrawingPdf() const;
    void _writeTranslations(FileModelObject& node, const std::string& configuration, const common::Value& product_id);

    // ---- bills of materials (inside a run)
    // What a BOM or line write answered: the new id (false when the ERP answered none), and its
    // failure. A failure with an id came after the ERP made the record (its after event).
    struct Made {
        common::Value id = false;
        std::exception_ptr error;
    };
    // The BOMs of the levels made between their events, in one request; each level's BOM id is
    // set as it is made, before its after event. One level's failure never stops the others.
    // Each is made by a key of its product and the newest bill the product had: the lookup's
    // archived one, or the one a policy took from the level (`taken`, one per level where given).
    std::vector<Made> _createBom(const std::vector<RelationModelObject*>& levels,
                                 const std::vector<common::Value>& taken = {});
    // The same for one level: the new BOM's id; raises its failure.
    common::Value _createBom(RelationModelObject& relation);
    // The lines of the (parent, child) pairs made between their events, in one request; each
    // child's line id is set as it is made, before its after event. Each is made by a key of
    // its bill, its product and its place among the bill's children of that product.
    std::vector<Made> _createBomLine(const std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines);
    // The same for one line: the new line's id; raises its failure.
    common::Value _createBomLine(RelationModelObject& parent, RelationModelObject& child);

    // ---- events and the CAD write
    // Fires the event `context` was built for with the mapping in force and answers what the
    // context holds under "values" after the event's function (what was given when the
    // mapping has no function for it). Catches nothing: "not an event: %r", the mapping's
    // MappingError naming the event, "'values'" when the function removed them.
    static common::Value _fire(SaveFormEvent& context);
    NotWritten writeToCad();

    // ---- Update from the ERP
    bool update_from_odoo();
    bool _update_from_odoo();
    // Why the last lookup or Upload could not reach the ERP, in the user's words; "" when the
    // last one reached it.
    const std::string& unreachable() const { return unreachable_; }
    // Whether that was the server refusing the login's password: asking again (Update from the
    // ERP) cannot help until the user logs in again.
    bool loginRefused() const { return loginRefused_; }
    // The words for an error that kept a call from reaching the ERP (a server that does not
    // answer, that no longer has the database, or that refuses the login's password now), with
    // the header of a message window that says them; none for any other error.
    std::optional<tabulo::rpc::FailedCallWords> failedCallWordsOf(const std::exception& error);
    // A lookup that failed where no message is shown (the form's lookup at opening): noted in
    // unreachable() when the ERP could not be reached.
    void noteLookupFailure(const std::exception& error);

    // ---- Update CAD
    void update_to_cad();
    // Whether Update CAD has a way to write the ERP's values into the files: the customer's
    // function, or the company's mapping of the active CAD's properties.
    bool updateCadWrites() const;
    NotWritten updateCadFromErp();

private:
    struct Run;
    struct CheckedProducts;
    class ProductBatch;

    // ---- the Upload's steps, in the order _create_from_odoo takes them
    // Why the Upload stops before it writes to the ERP, having told the user.
    enum class Stop {
        MissingCodes,    // rows without a product code (showMissingCode)
        SharedCodes,     // parts that share a product code and revision
        LookupFailed,    // the rows' lookup failed (update_from_odoo told it)
        TwinsOnServer,   // the ERP holds two products of a part's code and revision
        SecondProducts,  // a code from a file name would make a second product of a part
    };
    // Whether the CAD still holds the form's top document, told where it does not: a CAD closed
    // since the form was read can neither take the form's values nor make the drawings' PDFs, and
    // the run would write the ERP alone.
    bool cadHoldsTheForm();
    // The form's values into the CAD files (writeToCad); the names changed in the form are
    // noted first, as the write makes them the files' own.
    NotWritten writeFormToCad();
    // The checks before anything is written to the ERP, each told where it fails: why the Upload
    // stops, none when it goes on. A server that cannot save at all (no PLM fields, rights
    // lacking) raises.
    std::optional<Stop> preflight(const common::Value& update_product);
    // Rows without a product code, and products that share one: the ERP would get two products
    // of one code, which its lookups then bind to one (a bill that holds itself).
    std::optional<Stop> checkCodes();
    // The run's state, the checks that need it (a policy that archives needs the server's
    // archive method) and the progress bar; answers the product relations it writes.
    std::vector<RelationModelObject*> beginRun(const common::Value& update_product, const common::Value& update_bom);
    // The failure list begun with the configurations the CAD write left.
    void listNotWritten(const NotWritten& notWritten);
    // Every product, bill of materials and line of `relations` written.
    void writeRelations(const std::vector<RelationModelObject*>& relations);
    // The after_save event, its failure recorded.
    void fireAfterSave();
    // The tree back with its new ids, the run's state gone.
    void endRun();
    // The form's line, then the messages of what the run did.
    void tellOutcome();
    // The structure's product relations: during an Upload made once, when the form's values are
    // in the CAD files (nothing the Upload does after that changes the tree), else made now.
    std::vector<RelationModelObject*> productRelations() const;
    // The product map of a relation's node: during the checks before the ERP (rows without a
    // code, codes shared) made once per product and kept until they end, else made now.
    // `made` holds it when it is made now.
    const common::Value& checkedProductProps(RelationModelObject& relation, common::Value& made) const;
    // The run's three passes over the product relations: every product once (the new ones
    // created together), then the bills of materials by the customer's policy, then the lines
    // the bills lack. Failures are recorded and the passes go on, except those that stop a run.
    // `only` keeps the bills' pass to the level of that place in `relations`.
    void uploadProducts(const std::vector<RelationModelObject*>& relations);
    void uploadBoms(const std::vector<RelationModelObject*>& relations, std::optional<std::size_t> only = std::nullopt);
    void uploadLines(const std::vector<RelationModelObject*>& relations);
    // The products given written (createProductOdooId), each failure recorded.
    void writeProducts(const std::vector<ProductWrite>& products);
    // Adds the line of `child` in `level`'s bill to `lines` when it is one to write; records the
    // failure of a line that cannot be (it would hold its own product, the child has none).
    void lineToWrite(RelationModelObject& level, RelationModelObject& child,
                     std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines);
    // The lines given written (_createBomLine), each made or failed one counted or recorded.
    void writeLines(const std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines);
    // Whether the mapping in force has a function for an event of the products', bills' or
    // lines' writes.
    static bool writeEventsListened();
    // The writes one after the other in the walk's order (see forEachWrite), as a mapping's
    // write events see them: each level's product, its bill, then each child's product and line.
    void uploadInWalkOrder(const std::vector<RelationModelObject*>& relations);
    // Where a failure fragment of the run stands among the writes: a product (its file and
    // configuration), a level's bill, or the line of a child in a level's bill.
    struct FragmentPlace {
        save_form_detail::ProductKey product{nullptr, ""};
        const RelationModelObject* level = nullptr;
        const RelationModelObject* child = nullptr;
    };
    // Notes where the fragment last added to the failure list stands.
    void placeLastFragment(FragmentPlace place);
    // The fragments the passes added from `first` on put in the walk's order of their writes
    // (a fragment without a place stays after the one before it).
    void orderFailuresByWalk(const std::vector<RelationModelObject*>& relations, std::size_t first);
    // A creation's product map after its hooks and event; none when the node is excluded or
    // has its product already.
    std::optional<common::Value> creationValues(FileModelObject& node, const std::string& configuration);
    // What follows the creation once the node has its ids: translations and the after event,
    // which is handed the values written.
    void afterCreation(FileModelObject& node, const std::string& configuration, common::Value values,
                       const common::Value& product_id);
    // The update of an existing product with the customer's list of fields; nothing without one.
    void updateExisting(FileModelObject& node, const std::string& configuration);
    // Counts an existing product the run wrote (`written`, the fields sent) or left, and notes
    // its name when the form shows one that differs from the ERP's and was not sent.
    void countExisting(FileModelObject& node, const std::string& configuration, const common::Value& written);
    // Records a failed product write; `level` is the node of the level whose child the product
    // was written as (none for a level's own product), which the log line names.
    void productFailed(FileModelObject& node, const std::string& configuration, const std::exception& error,
                       const FileModelObject* level = nullptr);
    // The BOM map after before_bom_write, and the after event.
    common::Value bomValues(RelationModelObject& relation);
    void afterBom(RelationModelObject& relation, common::Value values, const common::Value& bom_id);
    // The line map after before_bom_line_write, and the after event.
    common::Value bomLineValues(RelationModelObject& parent, RelationModelObject& child);
    void afterBomLine(RelationModelObject& parent, RelationModelObject& child, common::Value values,
                      const common::Value& line_id);
    // Records a failed BOM of a level ("" new, "archived" or "deleted": the policy that took the
    // old one): `logged` for the log, `text` (HTML) for the message, `why` for the outcome line.
    void bomFailed(RelationModelObject& level, const std::string& how, const std::string& logged, const std::string& text,
                   const std::string& why);
    void lineFailed(RelationModelObject& parent, RelationModelObject& child, const std::exception& error);
    // Records a bill the ERP has that differs from the CAD, left as it is under the default policy.
    void bomDiffers(RelationModelObject& level, const std::vector<std::string>& differences);
    void attachFiles(FileModelObject& node, const std::string& configuration);
    // Gives the products of `existing` (places in `products`; those without a failure) whose
    // picture the ERP lacks the preview of their part.
    void putPicturesBack(const std::vector<ProductWrite>& products, const std::vector<std::size_t>& existing,
                         const std::vector<std::exception_ptr>& failures);
    // Stops the run at a refusal of the save as a whole (the credentials, the user's rights) or
    // at a server that no longer answers: nothing more is sent. False for any other error.
    bool stopsTheRun(const std::exception& error);
    bool stopped() const;
    // The keys the run makes its new records by (UploadCalls::claimed).
    common::Value productKey(const RelationModelObject* relation, const common::Value& values) const;
    // Notes a part's record made beside what the ERP held (`made`, as UploadOutcome::MadeApart
    // names it), and why.
    void madeApart(FileModelObject& node, const std::string& why, const std::string& made);
    // What the user is told of a product made of `values` beside the archived one (`archived`)
    // the lookup found for the part.
    std::string archivedNotice(const common::Value& values, const common::Value& archived) const;
    std::vector<common::Value> lineKeys(const std::vector<std::pair<RelationModelObject*, RelationModelObject*>>& lines,
                                        const std::vector<common::Value>& maps) const;
    // A message of the kind with the words, over the form, waiting for the user.
    void tell(tabulo::utils_odoo_conn::MessageKind kind, const MessageWords& words);
    // What a product not sent after the run stopped answers.
    std::exception_ptr notSent() const;
    void logEventDigests();
    // Calls the customer layer's member with the form as its one argument.
    void callFormHook(const std::string& name);
    void showFailure(const std::exception& error);
    // Shows a failure once the tree is back: a server that cannot be reached in the user's
    // words (noted in unreachable(); in a message only where the window does not say it itself),
    // any other error as the ERP's or a general error popup.
    void showStop(const std::exception& error);
    // Notes a failure for the form's outcome line (the fragment of the message is made apart).
    void noteFailed(std::string what, const std::string& why);

    Structure& structure_;
    std::shared_ptr<UploadCalls> calls_;
    SaveFormView& view_;
    std::unique_ptr<Run> run_;
    std::unique_ptr<CheckedProducts> checked_;
    std::optional<std::vector<RelationModelObject*>> uploadRelations_;
    // The products whose name was changed in the form (what an Upload tells as not written when
    // the ERP keeps its own); a name the file has of its own is no edit.
    std::set<save_form_detail::ProductKey> editedNames_;
    // The product each row was last found or made with, kept when its code changes later (which
    // drops the row's ids): a row that had one and now has a code from its file's name would
    // make a second product of its file.
    std::map<save_form_detail::ProductKey, common::Value> knownProducts_;
    void rememberProducts();
    std::vector<std::string> notSavedParts_;
    std::map<std::string, std::string> shownParts_;
    UploadOutcome outcome_;
    std::string unreachable_;
    bool loginRefused_ = false;
};

}  // namespace kestro_app_larkspan
