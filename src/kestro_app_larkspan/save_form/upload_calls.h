#pragma once
// The named ERP calls the save form's Upload writes through: products, their templates, bills
// of materials and their lines, by the ERP's own ids. A backend that offers the calls under
// these names (the Odoo backend) answers them itself; any other backend answers them through
// the ERP contract's operations (a backend lacking an operation raises ErpNotSupported).
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/value.h"
#include "tabulo/rpc/errors.h"
#include "vuvidevur/core/errors.h"

namespace vuvidevur::core {
class ErpBackend;
}

namespace kestro_app_larkspan {

using BackendProvider = std::function<std::shared_ptr<vuvidevur::core::ErpBackend>()>;

// The size of the next piece of a list sent in pieces: as many items as fit into `SHARE` of the
// call time-out, with `MARGIN` to spare, at the pace the next piece is expected to go, its
// refusal included: an import the server refuses it goes through again row by row, each row
// then taking `refusedRatio` times its pace and `rowByRow` seconds more. The pace expected is
// the slowest piece's so far, taken on by how much the last piece went slower than the one before
// it (a server whose pace falls keeps falling), and before any piece the first pace given: what
// this server was measured at before, else what Odoo is known to take. At most `GROWTH` times
// the piece before and at most `LARGEST`.
class PieceSizer {
public:
    // Odoo 18 made products with a picture each at 28 to 29 ms a product in pieces of 1,200
    // (33.3 s; 34.6 s on a server with sales, purchase and accounting).
    static constexpr double FIRST_PACE = 0.03;
    // Products without their pictures (Odoo 19 keeps only the first one's picture of a create
    // of several: the others go to the templates afterwards), bills of materials and their
    // lines: 1,033 products with one picture took 6.4 s on Odoo 18 and 4.8 s on 19 (6.2 and
    // 4.7 ms a product), a save of 1,000 parts on a real Odoo 19 9.6 ms a product.
    static constexpr double BARE_PACE = 0.01;
    // What a row adds when Odoo's import goes through a refused piece row by row, in the
    // server's paces of a product without its picture: 1,033 new products with one refused took
    // 48.7 s against 6.4 s clean on Odoo 18 (6.6 paces a row more), 47.8 s against 4.8 s on 19
    // (8.9). A server's refusals cost in proportion to its own pace; the rows' own work is paid
    // again on top (a product's picture, say).
    static constexpr double ROW_BY_ROW = 9;
    // A write of one picture to many templates: 21 to 24 ms a template on Odoo 18 and 19 alone,
    // 34 to 42 ms in saves of 1,000 and 2,551 parts on a real Odoo 19; before this server's
    // writes are measured, taken on by how its products went against Odoo's known pace.
    static constexpr double PICTURE_PACE = 0.04;
    // A piece, refused or not, takes at most a quarter of the time-out: a server four times as
    // slow as it was measured still answers it ...
    static constexpr double SHARE = 0.25;
    // ... and it is sized to take no more than that at a pace a quarter slower than the one
    // expected: the picture writes of a real Odoo 19 came out 0.2 to 1.3 s over pieces sized
    // at the pace so far, as their pace kept falling.
    static constexpr double MARGIN = 1.25;
    // How much slower than the slowest piece the next one is expected to go at most, when the
    // last piece went slower than the one before it.
    static constexpr double MOST_FALL = 2.0;
    static constexpr std::size_t GROWTH = 20;
    // About 4 KB a product with its picture: 2,000 keep a request near 8 MB.
    static constexpr std::size_t LARGEST = 2000;

    // `firstPace`: the seconds an item takes before any piece is measured; what a row of a
    // refused piece takes beyond its pace: `refusedRatio` times the pace and `rowByRow` seconds
    // (none where a refusal costs no more, as for a write).
    explicit PieceSizer(double timeoutSeconds, double firstPace = FIRST_PACE, double refusedRatio = 0,
                        double rowByRow = 0);
    // At most `left`, at least one.
    std::size_t next(std::size_t left) const;
    // A piece of `items` took `seconds`, answer included.
    void measured(std::size_t items, double seconds);
    // A piece of `items` got no answer within the time-out: it takes at least that long.
    void timedOut(std::size_t items);
    // The seconds the pieces are sized to take at the pace expected, refusal included.
    double budget() const { return budget_; }
    // The seconds an item of the next piece is expected to take, and its row when refused.
    double pace() const;
    double refusedPace() const { return pace() * (1 + refusedRatio_) + rowByRow_; }
    // The slowest pace a piece went at (or at least, one that timed out); 0 before any.
    double slowest() const { return secondsPerItem_; }
    // The largest piece measured; 0 before any.
    std::size_t largest() const { return largest_; }

private:
    double timeout_;
    double budget_;
    double firstPace_;
    double refusedRatio_;
    double rowByRow_;
    double secondsPerItem_ = 0;  // the slowest piece's, per item; 0 before the first
    double lastPace_ = 0;        // the last piece's, per item
    double fall_ = 1;            // how much slower the last piece went than the one before it
    std::size_t last_ = 0;
    std::size_t largest_ = 0;
};

class UploadCalls {
public:
    // Products sent in a list that got no answer and that the server was not seen to hold:
    // whether it wrote them is not known (it could not be asked, or it may still be writing).
    class NotKnown : public vuvidevur::core::ErpConnectionError {
    public:
        using vuvidevur::core::ErpConnectionError::ErpConnectionError;
    };

    // The one refusal the server gave every record of a list: not one record's values.
    class ListRefused : public vuvidevur::core::ErpServerError {
    public:
        using vuvidevur::core::ErpServerError::ErpServerError;
    };

    // A product the client itself refused before sending it: values the configuration requires
    // of a product are missing or empty (`fields`, the ERP's names). Its text is the message that
    // names them, in markup of its own (bold names, line breaks). One record's own failure, never
    // a refusal of the save.
    class ClientRefused : public vuvidevur::core::ErpServerError {
    public:
        ClientRefused(const std::string& what, std::vector<std::string> fields)
            : vuvidevur::core::ErpServerError(what), fields_(std::move(fields)) {}
        const std::vector<std::string>& fields() const { return fields_; }

    private:
        std::vector<std::string> fields_;
    };

    // Items a list call did not send, after the server refused the save or did not answer.
    class NotSent : public vuvidevur::core::ErpServerError {
    public:
        using vuvidevur::core::ErpServerError::ErpServerError;
    };

    // An error as the Upload tells failures apart, taken apart once (failureOf): the kind of the
    // ERP call's failure beneath it (with its failed exchange), and which of the Upload's own
    // errors it is, none for any other.
    struct Failure {
        tabulo::rpc::CallFailure call;
        const NotKnown* notKnown = nullptr;
        const ListRefused* listRefused = nullptr;
        const ClientRefused* clientRefused = nullptr;

        // A failure of the connection rather than an answer of the server (NotKnown among them).
        bool lost() const { return call.kind() == tabulo::rpc::FailureKind::ConnectionLost; }
        // A refusal of the save as a whole rather than of one record's values: the credentials
        // (a password changed, the user archived), the session, the user's rights, or the same
        // refusal of every record of a list (ListRefused). A save stops at it.
        bool refusesTheSave() const {
            return listRefused || call.kind() == tabulo::rpc::FailureKind::AccessRefused;
        }
    };
    static Failure failureOf(const std::exception& error);
    // failureOf(error).refusesTheSave().
    static bool refusesTheSave(const std::exception& error);
    // failureOf(error).lost().
    static bool lostTheServer(const std::exception& error);
    // What a window says of a refusal: the server's own words.
    static std::string serverWords(const std::exception& error);

    explicit UploadCalls(BackendProvider backend);
    virtual ~UploadCalls() = default;

    // The ERP backend of the moment; std::runtime_error "Not logged in" when there is none.
    std::shared_ptr<vuvidevur::core::ErpBackend> odoo_backend() const;

    // The new product's id.
    virtual common::Value createProductId(const common::Value& vals);
    virtual common::Value getProductTemplateId(const common::Value& product_id);
    virtual void writeProductId(const common::Value& product_id, const common::Value& vals);
    // The new BOM's id; `vals` holds "product_id" and "product_tmpl_id".
    virtual common::Value createBomId(const common::Value& vals);
    // The new line's id; `vals` holds "bom_id", "product_id" and "product_qty".
    virtual common::Value createBomLineId(const common::Value& vals);
    virtual void unlinkBomId(const common::Value& bom_id);
    // Archives the BOM when the ERP reports it active.
    virtual void archive_bom(const common::Value& bom_id);

    // The same calls for many records at once, one outcome per item in order: its answer, or
    // the error the ERP gave for it. A backend with the list calls gets one request, which the
    // server writes whole or not at all; when it refuses the list for a record's values, the
    // items are sent one by one to find which it refuses (what it wrote of the list was undone
    // with it). A refusal of the save as a whole (refusesTheSave) and a connection that fails
    // during the list leave every item with that error, and nothing more is sent. A backend
    // without the list calls gets one call per item. The items are lent to the call, not
    // copied: they are moved into its request and are back in the vector, as they were, when
    // it returns.
    //
    // Given keys (one per item: a list of key parts), records are made by key where the backend
    // can (claimRecordIds): the record the server holds under the key is answered, and a new one
    // is made with its key in the same transaction, so that two saves at once, or a save and the
    // late commit of an earlier one, never make one key twice; the server names the records it
    // refuses, and the others are made.
    struct Outcome {
        common::Value value;
        std::exception_ptr error;
        // What went wrong beside a record that was made (its picture refused, say); empty when
        // nothing did.
        std::string notice;
        // The notice is that whether the record's picture was written is not known (the write
        // got no answer and the server could not be asked), not that it was not.
        bool pictureNotKnown = false;
        // The picture held back from the create of a product (Odoo 19 keeps the first one's of a
        // create of several), written to its template afterwards: the item comes back with none
        // in its place (false), this holds it, one text for the products of one picture.
        std::shared_ptr<const std::string> picture;
        // Why the record was made under a key of its own: what the server held under the one it
        // was claimed by (a product renamed in Odoo since, one of a company the save does not work
        // in, a record of another model); empty when nothing was.
        std::string apart;
    };
    using Outcomes = std::vector<Outcome>;
    // How a long list of new products goes: in pieces whose time on the server stays well under
    // the call time-out, each piece sized by what the pieces before it took, `progress` told
    // after each one. A piece whose answer did not come (the time-out ran out, the connection
    // broke) may have been written all the same: what the server holds of it is looked up by
    // `codeField` (and `revisionField`, when given) before its products are said not written, and
    // nothing more is sent after it. Without a code field nothing is looked up.
    struct Pieces {
        std::function<void(std::size_t sent, std::size_t total)> progress;
        std::string codeField;
        std::string revisionField;
        // The field of the products' pictures. A server whose create of several products keeps
        // the first one's picture only (Odoo 19) gets the others' pictures written afterwards
        // through the products' templates, one request per picture shared (in pieces as the
        // creates go), instead of in the create; those items come back without their picture,
        // which their outcomes hold (Outcome::picture).
        std::string imageField;
        // The products' keys, one per item (none: made without keys).
        std::vector<common::Value> keys;
        // The pictures holdPictureBack took out of the items as they were made, one per item
        // (none for an item that keeps its own): one text for every item of one picture.
        std::vector<std::shared_ptr<const std::string>> pictures;
        std::map<std::string_view, std::shared_ptr<const std::string>> pictureTexts;
        std::optional<bool> picturesHeld;  // whether holdPictureBack takes them, asked at its first item
    };
    // Takes the picture (Pieces::imageField) out of `values`, the next item of `pieces`, where the
    // server's create of several products would not keep it (Odoo 19), into `pieces`: the items
    // of a thousand parts without a preview of their own hold one text of the placeholder's
    // picture until their create, not one each. Their fields stay in their order, the picture's
    // false; createProducts sends each piece's first item with its picture.
    void holdPictureBack(common::Value& values, Pieces& pieces) const;
    // A refusal of the save as a whole stops the pieces too: the products of the pieces after
    // it are not sent.
    Outcomes createProducts(std::vector<common::Value>& vals_list, const Pieces& pieces = {});
    Outcomes productTemplates(std::vector<common::Value>& product_ids);
    Outcomes createBoms(std::vector<common::Value>& vals_list, const std::vector<common::Value>& keys = {});
    Outcomes createBomLines(std::vector<common::Value>& vals_list, const std::vector<common::Value>& keys = {});
    // Of the products given (their ids and templates, in the same order), those whose template
    // has no picture in `imageField`, found in one request; each of them gets the picture
    // `picture` gives for it (Base64; asked for those alone, none for no picture) through its
    // template, one write per picture shared, in pieces. One outcome per product: true when its
    // picture was put back, false when it had one or none was given, the error when the look or
    // the write failed. A backend that cannot tell answers false for each. (Issue 77 asked for
    // it: pictures that did not land were never put back by a re-save.)
    Outcomes putPicturesBack(const std::vector<common::Value>& product_ids, const std::vector<common::Value>& template_ids,
                             const std::string& imageField,
                             const std::function<std::optional<std::string>(std::size_t)>& picture);
    // Removes the copies a save beside this one attached of the files this one attached to new
    // records, the newest of each kept; nothing for a backend that does not tell. (Issue 77
    // asked that two saves at once make nothing twice.)
    void settleAttachments();
    // Raises, saying what the server lacks, when archive_bom cannot work on this server.
    virtual void checkArchiveBom();
    // Raises, saying which rights the user lacks and which groups give them, when the ERP tells
    // that the user may not write `needs` ("products", "bills of materials"); nothing for a
    // backend that does not tell.
    virtual void checkSaveRights(const common::Value& needs);
    // Raises, saying the server lacks the PLM module, when it has not every product field the
    // save finds and writes products by; nothing for a backend that does not tell.
    virtual void checkPlmFields();

    // The label the ERP gives a product field ("Name" for "name"), from the field catalogue the
    // login read; "" when it has none.
    std::string productFieldLabel(const std::string& field) const;

    // Which of `codes` the ERP has as the code (`codeField`) of a product, in one request where
    // the backend allows it.
    virtual std::set<std::string> codesHeld(const std::string& codeField, const std::vector<std::string>& codes);

    // The seconds a call may wait for the server's answer (60 when the backend does not say).
    double callTimeout() const;

    // Where the paces this server and login were measured at (new products, their pictures,
    // bills of materials, their lines) are kept for the next list of each: a file of the
    // user's, so that a later run begins where this one ended, faster or slower than Odoo's
    // known pace (the piece that got no answer in time, say, is not sent whole again). Without
    // one, this object alone keeps them.
    void keepPacesIn(std::filesystem::path file) { paceFile_ = std::move(file); }

    // The kinds of item a save sends in pieces, each at a pace of its own.
    enum class Kind { Products, Pictures, Bills, Lines };
    // The seconds an item of `kind` is expected to take in the first piece of the next list:
    // what this server was measured at (by this object, or an earlier run, in the paces file),
    // else Odoo's known pace, taken on by how this server's products went against theirs.
    double firstPace(Kind kind) const;

    // The server and login a pace is kept for: the ERP, the server's address, the database and
    // the login.
    std::string paceKeyOf() const;

private:
    // The paces kept for `key`, by kind's name; none for none.
    common::Value recalledPaces(const std::string& key) const;
    // The pace of `kind` kept for the server; 0 for none.
    double recalledPace(Kind kind) const;
    // Keeps what `sizer` measured of a list of `kind` for the server and this object: the
    // slowest piece's pace, faster or slower than the one kept (a list of small pieces measures
    // the request's own time on each item too: the next list begins smaller than it might).
    void keepPace(Kind kind, const PieceSizer& sizer);
    // Odoo's known pace of `kind`; the products' without their pictures when `bare`.
    static double knownPace(Kind kind, bool bare);
    // This server's pace of a product without its picture: what its products went at (measured
    // here, else before), against Odoo's known pace of them as this server makes them; Odoo's
    // known pace before any measure. What a refused row adds is that many times ROW_BY_ROW.
    double barePace() const;
    // How many times Odoo's known pace this server goes at (1 before any measure).
    double speed() const { return barePace() / PieceSizer::BARE_PACE; }

    // Answers the backend's own named call, or none when the backend has no such call.
    std::optional<common::Value> named(const std::string& call, const common::Value& args) const;
    // `named` with (model, the items, the keys, the arguments of `after`), the items lent to the
    // request and given back after it.
    std::optional<common::Value> namedByKeys(const std::string& call, const char* model, std::vector<common::Value>& items,
                                             const std::vector<common::Value>& keys, common::Value after) const;
    // `oneByOne`: whether a list the server refused may be a record's values, found by sending
    // the items one by one (not for a read: the server refuses a read for all its records).
    Outcomes each(const char* listCall, std::vector<common::Value>& items,
                  const std::function<common::Value(const common::Value&)>& one, bool oneByOne = true);
    // The items made by key in `model`, or, for a backend without keys (or no keys given),
    // through `each`.
    // Not `checked`, what the keys hold is answered unchecked, for checkClaimed to check once.
    // `ahead`, the keys of the pieces after this one, which the server is asked about with this
    // piece's keys.
    Outcomes claimed(const char* model, const char* listCall, std::vector<common::Value>& items,
                     const std::vector<common::Value>& keys,
                     const std::function<common::Value(const common::Value&)>& one, bool checked = true,
                     common::Value ahead = common::Value());
    // Checks, in one request, what unchecked claims of `items` by `keys` answered (`out`, their
    // outcomes, in the same order), and sets what the check answers: a record made apart since, a
    // refusal; nothing for a backend without the check.
    void checkClaimed(const char* model, std::vector<common::Value>& items, const std::vector<common::Value>& keys,
                      Outcomes& out);
    // `claimed` in pieces sized by the piece sizer: a piece the server did not answer, or whose
    // records it refused as a refusal of the save, stops the pieces, those after it not sent.
    Outcomes claimedInPieces(Kind kind, const char* model, const char* listCall, std::vector<common::Value>& items,
                             const std::vector<common::Value>& keys,
                             const std::function<common::Value(const common::Value&)>& one);
    // The products of a piece whose answer did not come that the server holds, by code: their
    // ids in `out`, in place of the failure.
    void recoverByCode(const std::vector<common::Value>& items, std::size_t from, std::size_t to, Outcomes& out,
                       const Pieces& pieces);
    // Whether the server keeps each product's picture in a create of several; true for a
    // backend that does not say.
    bool batchKeepsPictures() const;
    // Writes the pictures held back from the creates (the items `waits` marks, their outcomes
    // holding them) to the templates of the products made, one request per picture shared and
    // piece; a refusal is the notice of the products it concerns.
    void writeHeldBackPictures(const std::vector<char>& waits, Outcomes& out, const std::string& imageField,
                               double timeout);
    // What a picture write that failed tells of an entry: why, and whether it is known that the
    // server does not hold the picture (false: it could not be asked).
    using PictureRefused = std::function<void(std::size_t entry, const std::string& why, bool known)>;
    // Writes each picture of `byPicture` to the templates of its entries (`templates` and their
    // `products`, by entry), in pieces within the call time-out; `refused` for each entry of a
    // write that was refused, and of one whose answer did not come that the server holds without
    // its picture (or cannot be asked). Answers how many templates were written.
    std::size_t writePictures(const std::map<std::string_view, std::vector<std::size_t>>& byPicture,
                              const std::vector<common::Value>& templates, const std::vector<common::Value>& products,
                              const std::string& imageField, double timeout, const PictureRefused& refused);
    // The entries of picture writes whose answer did not come (`why`): those whose product the
    // server holds without its picture are refused, the others it wrote; answers how many.
    std::size_t settleLostPictures(const std::vector<std::size_t>& lost, const std::vector<common::Value>& products,
                                   const std::string& imageField, const std::string& why, const PictureRefused& refused);

    BackendProvider backend_;
    // The templates of products this object has read, by the product id's text.
    std::map<std::string, common::Value> templates_;
    std::filesystem::path paceFile_;
    // What this object measured, by kind: the pace, and whether the products went without their
    // pictures (the pace they are compared with); kept for the server in the file too.
    std::map<Kind, double> paces_;
    bool bareProducts_ = false;
    // Kept without a file: the paces by server and login, as the file holds them.
    common::Value kept_ = common::Value::object();
};

}  // namespace kestro_app_larkspan
