#pragma once
// What an Upload did and left; upload_words.h says it in the user's words.
#include <string>
#include <vector>

#include "common/value.h"

namespace kestro_plm_core::model_object {
class FileModelObject;
}  // namespace kestro_plm_core::model_object

namespace kestro_app_larkspan {

// What an Upload did, as the run counted it while it wrote: what the form tells the user at
// its end. Products are counted once each (a product met again as a child is not counted again).
struct UploadOutcome {
    // A value of a product already in the ERP that the form shows and the run did not write.
    struct Unwritten {
        std::string file;   // the file's name
        std::string part;   // the part as the form's line names it: its product code
        std::string field;  // the ERP field
        const kestro_plm_core::model_object::FileModelObject* node = nullptr;
        std::string configuration;
    };
    bool reachedErp = false;  // past the missing-code check and the lookup: the ERP was written
    int missingCodes = 0;     // the rows without a product code that stopped the run
    // The parts that would have become a second product of one the ERP has under the part's own
    // number (their code taken from the file name), which stopped the run.
    std::vector<std::string> secondProducts;
    int created = 0;          // products created
    int updated = 0;          // products the ERP had, written with the customer's fields
    int leftAsTheyAre = 0;    // products the ERP had, nothing written to them
    int boms = 0;             // bills of materials made
    int lines = 0;            // BOM lines written
    int picturesPutBack = 0;  // products the ERP had without their picture, given it again
    int failures = 0;         // fragments of the failure list, the after_save function's included
    int notWritten = 0;       // new products the server did not write (refused, or not sent)
    int notKnown = 0;         // new products sent without an answer that the server was not seen to hold
    int withoutPicture = 0;   // new products made whose picture the server did not take
    int pictureNotKnown = 0;  // new products made whose picture's write got no answer the server could tell
    std::string stopped;      // the server's words when it refused the save (or did not answer) and the run stopped
    // The pass the run stopped in: "products", "bills of materials", "lines"; "" while it did not.
    std::string stoppedAt;
    common::Value update_product = false;  // the customer's fields for existing products
    std::vector<Unwritten> unwritten;
    // A product the ERP keeps obsolete (state "obsoleted") that the run put into a new BOM line.
    struct ObsoleteLine {
        std::string product;  // the child's product: its code and revision, and its file's name
        std::string bill;     // the parent's product, the same way
    };
    std::vector<ObsoleteLine> obsoleteLines;
    // A part made a new product beside what the ERP held for it: the product an earlier save
    // made, renamed, archived or of another company since, or what someone else put under the name
    // a save gives the part's product (another model's record, or a product no save made).
    struct MadeApart {
        std::string file;  // the part's file name
        std::string why;
        // What was made: "products", "bills of materials" or "bill of materials lines".
        std::string made = "products";
    };
    std::vector<MadeApart> madeApart;
    // What failed, in the order it failed, as the form's line names it: the file (or the bill,
    // the line) and the first words of why. The after_save function's own fragments are not here.
    struct Failed {
        std::string what;
        std::string why;
    };
    std::vector<Failed> failed;
    // The assemblies (their file names) whose own product failed and whose bill of materials,
    // which Odoo does not hold, was therefore not written, nor its lines.
    std::vector<std::string> billsNotWritten;
    // Why the run could not reach the ERP, in the user's words; "" when it could.
    std::string unreachable;
    // Why the run did not start because the CAD the form was read from no longer holds the
    // form's top document (it was closed), in the user's words; "" when it does.
    std::string cadGone;
};

}  // namespace kestro_app_larkspan
