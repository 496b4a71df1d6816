#pragma once
// What the Upload tells the user, as pure functions from what it found or did to the header and
// the body of the message that says it. A body is markup: every value in it is escaped, and the
// list of failures is shaded row by row. The actions (save_form_actions.h) decide when a message
// shows and of what kind; its words are here.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestro_app_larkspan/save_form/upload_outcome.h"

namespace kestro_app_larkspan {

// A message's short header and its body.
struct MessageWords {
    std::string header;
    std::string body;
};

// ---- what stops the Upload before it writes to the ERP

// `count` rows without a product code; `hint` (markup) says where the code is read from.
MessageWords missingCodeWords(std::size_t count, const std::string& hint);

// A part as a message names it: its label in the form, and its file.
struct PartName {
    std::string label;
    std::string file;
};
// Parts that share one product code and revision.
struct SharedCode {
    std::string code;
    std::vector<PartName> parts;
};
// Parts of the form that share product codes, one entry per code and revision.
MessageWords sharedCodesWords(const std::vector<SharedCode>& shared);

// A product the ERP holds: its name (none when the server gave none) and its id.
struct HeldProduct {
    std::optional<std::string> name;
    std::string id;
};
// A part whose product code and revision the ERP holds more than one product of.
struct TwinProducts {
    std::string code;
    std::string part;  // the part's label in the form
    std::vector<HeldProduct> products;
};
MessageWords twinProductsWords(const std::vector<TwinProducts>& twins);

// A part whose code is its file's name while the ERP holds it under its own number: the value
// of `property`, or ("" property) the product the file had before.
struct SecondProductWords {
    std::string file;
    std::string code;
    std::string property;
    std::string number;
};
MessageWords secondProductsWords(const std::vector<SecondProductWords>& seconds);

// An event whose function could not be loaded (its text raised or was stopped as it ran), and why.
struct BrokenEvent {
    std::string event;
    std::string why;
};
// The events whose functions the mapping kept on the ERP changed since the last Upload.
// `notRun` is why they are not run (the functions' writer may not write the company settings),
// empty when they run with this Upload; `broken`: those of them whose function could not be
// loaded, which do not run either.
MessageWords eventsChangedWords(const std::vector<std::string>& events, const std::string& notRun = {},
                                const std::vector<BrokenEvent>& broken = {});

// ---- what an Upload did

// The header of the message that lists the obsolete products an Upload put into bills.
inline constexpr char OBSOLETE_LINES_HEADER[] = "Obsolete products put into bills of materials";
// The header of the message that lists the parts made new products beside what Odoo held under
// the names earlier saves gave their products.
inline constexpr char MADE_APART_HEADER[] = "New products and bills made beside what Odoo holds";

// The header of the failure list when every failure in it is a new product made without its
// picture (or without knowing whether the server took it).
inline constexpr char MADE_WITHOUT_PICTURES_HEADER[] = "Products made in Odoo without their pictures";

// The failures of a run (`fragments`, the failure list: the after_save function's included),
// with the run's summary first when new products were not all written or the run stopped. A
// fragment `shown` has a text for is shown by it.
// The form's line of the bills of materials an Upload did not write because their assemblies'
// products failed (UploadOutcome::billsNotWritten); "" when there are none.
std::string billsNotWrittenLine(const std::vector<std::string>& bills);

MessageWords failuresWords(const UploadOutcome& outcome, const std::vector<std::string>& fragments,
                           const std::map<std::string, std::string>& shown);
// The obsolete products the run put into bills of materials.
MessageWords obsoleteLinesWords(const std::vector<UploadOutcome::ObsoleteLine>& lines);
// The parts made new products beside what the ERP held.
MessageWords madeApartWords(const std::vector<UploadOutcome::MadeApart>& made);
// The body of madeApartWords.
std::string madeApartBody(const std::vector<UploadOutcome::MadeApart>& made);
// The fragment list of a run as one message body: alternate rows shaded; a fragment `shown`
// has a text for is shown by it.
std::string failureListBody(const std::vector<std::string>& fragments,
                            const std::map<std::string, std::string>& shown = {});
// A fragment as the message shows it: a file whose unique id is its path named once, the id of a
// part without a product (0) left out.
std::string shownFragment(const std::string& fragment);

// What a product is told that was not sent after the run stopped for `why` (the server's words).
std::string notSentText(const std::string& why);

}  // namespace kestro_app_larkspan
