#include "kestro_app_larkspan/save_form/upload_words.h"

#include <QRegularExpression>
#include <QString>

#include <stdexcept>

#include "kestro_app_larkspan/save_form/save_form_detail.h"
#include "tabulo/utils_odoo_conn/message_popup.h"

namespace kestro_app_larkspan {

namespace {

std::string escaped(const std::string& text) { return tabulo::utils_odoo_conn::escapeHtml(text); }

// `items` joined by ", ".
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// The files named, the last two joined by "and": "a", "a and b", "a, b and c".
std::string namedFiles(const std::vector<std::string>& files) {
    std::string out;
    for (std::size_t i = 0; i < files.size(); ++i)
        out += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
    return out;
}

// What the stage the run stopped in had written of the bills of materials and their lines: the
// bills the server made are its own.
std::string stoppedBillsWords(const UploadOutcome& outcome) {
    const auto bills = [](int n) {
        return std::to_string(n) + (n == 1 ? " bill of materials was made" : " bills of materials were made");
    };
    if (outcome.stoppedAt == "lines")
        return bills(outcome.boms) +
               (outcome.lines ? ", and " + std::to_string(outcome.lines) + " of their lines; the other lines were not written."
                              : "; their lines were not written.");
    if (outcome.stoppedAt == "bills of materials" && outcome.boms)
        return bills(outcome.boms) + "; the others were not, and no line was written.";
    return "Bills of materials and their lines were not written.";
}

// The failure message's first lines when new products were not all written, or the run stopped.
std::string runSummary(const UploadOutcome& outcome, const std::vector<std::string>& fragments) {
    std::string summary;
    if (!outcome.stopped.empty()) {
        summary += "<b>The save stopped: the server refused it or did not answer, and nothing more was sent.</b><br>";
        // Its words are said once: where the records it refused list them as their cause, the
        // list below says them.
        const std::string words = save_form_detail::errorHtml(std::runtime_error(outcome.stopped));
        bool said = false;
        for (const std::string& fragment : fragments)
            said = said || fragment.find("<br>Error:<br>" + words + "<br>") != std::string::npos;
        if (!said) summary += QString::fromStdString(escaped(outcome.stopped)).replace('\n', "<br>").toStdString() + "<br>";
    }
    // Told where the failure list alone would not say it: products whose fate is not known, or a
    // run that stopped before its bills.
    if (outcome.notKnown || !outcome.stopped.empty()) {
        const int all = outcome.created + outcome.notWritten + outcome.notKnown;
        summary += "Of " + std::to_string(all) + " new products: " + std::to_string(outcome.created) + " written, " +
                   std::to_string(outcome.notWritten) + " not written, " + std::to_string(outcome.notKnown) + " not known" +
                   (outcome.notKnown ? " (sent without an answer: save again to find out and to make the rest)" : "") +
                   ".<br>";
    }
    if (!outcome.stopped.empty()) summary += stoppedBillsWords(outcome) + "<br>";
    // Products made without their pictures are among the files "not updated": they are in Odoo.
    const auto products = [](int n) {
        return n == 1 ? std::string("1 of the products below was") : std::to_string(n) + " of the products below were";
    };
    if (outcome.withoutPicture)
        summary += "<b>" + products(outcome.withoutPicture) +
                   " made in Odoo, without the picture</b>: the next Upload gives each product Odoo holds without "
                   "one its picture.<br>";
    if (outcome.pictureNotKnown)
        summary += "<b>" + products(outcome.pictureNotKnown) +
                   " made in Odoo; whether with the picture is not known</b>: the next Upload gives each product Odoo "
                   "holds without one its picture.<br>";
    return summary.empty() ? summary : summary + "<br>";
}

// After the failure list, the bills of materials its products' failures left unwritten: the
// list names the products alone, and only the BL.Id column showed that their bills are missing.
std::string billsNotWrittenNote(const UploadOutcome& outcome) {
    const auto& bills = outcome.billsNotWritten;
    if (bills.empty()) return "";
    const bool one = bills.size() == 1;
    return "<br><b>" + std::string(one ? "The bill of materials of " : "The bills of materials of ") +
           escaped(namedFiles(bills)) + (one ? " was not written, nor its lines" : " were not written, nor their lines") +
           "</b>: the save of " + (one ? "its product" : "their products") +
           " failed, as said above. Once that is mended, the next Upload writes " + (one ? "it." : "them.") + "<br>";
}

// Where a fragment's error begins.
constexpr char FRAGMENT_ERROR_MARK[] = "<br>Error:<br>";
// The records named for one cause before the others are counted.
constexpr std::size_t NAMED_PER_CAUSE = 10;
// The shade of every other row of the failure list.
constexpr char SHADED_ROW[] = "<span style='background:#e8edfc'>";

// The fragments that give the same error: one entry per error, the records it names in the
// order met; a fragment of another form stays an entry of its own.
struct FailureCause {
    std::vector<std::string> heads;
    std::string tail;  // from the error mark on; "" for a fragment of another form
};

std::vector<FailureCause> failuresByCause(const std::vector<std::string>& fragments) {
    std::vector<FailureCause> causes;
    std::map<std::string, std::size_t> where;
    for (const std::string& fragment : fragments) {
        const auto mark = fragment.find(FRAGMENT_ERROR_MARK);
        if (mark == std::string::npos) {
            causes.push_back({{fragment}, ""});
            continue;
        }
        std::string tail = fragment.substr(mark);
        const auto [it, added] = where.emplace(tail, causes.size());
        if (added) causes.push_back({{}, std::move(tail)});
        causes[it->second].heads.push_back(fragment.substr(0, mark));
    }
    return causes;
}

}  // namespace

std::string billsNotWrittenLine(const std::vector<std::string>& bills) {
    if (bills.empty()) return "";
    // Two named and the others counted, so that the line reads whole in the status row.
    const std::string which = bills.size() <= 2 ? namedFiles(bills)
                                                : bills[0] + ", " + bills[1] + " and " + std::to_string(bills.size() - 2) + " more";
    return std::string("Not written: ") + (bills.size() == 1 ? "the bill of materials of " : "the bills of materials of ") +
           which + (bills.size() == 1 ? ", which the next Upload writes once its product is saved."
                                      : ", which the next Upload writes once their products are saved.");
}

MessageWords missingCodeWords(std::size_t count, const std::string& hint) {
    // One part is told as one, and the menu entry by the name the menu gives it (issue 83 asked
    // for both: "1 parts have", and "Assign name from file" where the menu says "File Name").
    const std::string counted = count == 1 ? std::string("1 part has no product code.")
                                           : std::to_string(count) + " parts have no product code.";
    return {"The view is now showing only those rows. Fill in the P.Code cells, or use \"Assign name from File Name\" "
            "from the right click menu, then press Upload again.",
            counted + "<br><br>" + hint};
}

MessageWords sharedCodesWords(const std::vector<SharedCode>& shared) {
    std::string body, first;
    std::size_t parts = 0;
    for (const SharedCode& code : shared) {
        std::vector<std::string> whole, labels;
        for (const PartName& part : code.parts) {
            whole.push_back(part.label + " (" + part.file + ")");
            labels.push_back(part.label);
        }
        if (first.empty()) first = code.code + ": " + listed(labels);
        parts += code.parts.size();
        body += escaped(code.code) + ": " + escaped(listed(whole)) + "<br>";
    }
    // The header says it whole for one code; the list of every code and part is under More.
    const std::string header =
        std::to_string(parts) + " parts share " +
        (shared.size() == 1 ? "one product code (" + first + ")"
                            : std::to_string(shared.size()) + " product codes (" + first + "; and " +
                                  std::to_string(shared.size() - 1) + " more)") +
        ". Nothing was written: give each part a product code of its own, then press Upload again.";
    return {header, body + "<br>The ERP would get two products of one code, which the next save binds to one product: "
                           "a bill of materials would then hold itself."};
}

MessageWords twinProductsWords(const std::vector<TwinProducts>& twins) {
    std::string body, first;
    for (const TwinProducts& twin : twins) {
        std::vector<std::string> products;
        for (const HeldProduct& product : twin.products)
            products.push_back((product.name ? *product.name + " " : std::string()) + "(id " + product.id + ")");
        const std::string line = twin.code + " of " + twin.part + ": " + listed(products);
        if (first.empty()) first = line;
        body += escaped(line) + "<br>";
    }
    const std::string header =
        (twins.size() == 1 ? "The ERP holds more than one product of one product code and revision (" + first + ")"
                           : "The ERP holds more than one product of one product code and revision for " +
                                 std::to_string(twins.size()) + " parts (" + first + "; and " +
                                 std::to_string(twins.size() - 1) + " more)") +
        ". Nothing was written: archive one of them, or give it a code of its own, in the ERP, then press Upload again.";
    return {header, body + "<br>The save would bind a part to one of them by the ERP's order, and the other would stay "
                           "apart from the assembly's bills of materials."};
}

MessageWords secondProductsWords(const std::vector<SecondProductWords>& seconds) {
    std::string body;
    for (const SecondProductWords& second : seconds)
        body += escaped(second.file) + ": the code \"" + escaped(second.code) + "\" is its file's name, and Odoo has " +
                (second.property.empty() ? "this file's product as \"" + escaped(second.number) + "\""
                                         : "\"" + escaped(second.number) + "\", the value of its property \"" +
                                               escaped(second.property) + "\"") +
                "<br>";
    const std::string header =
        std::to_string(seconds.size()) +
        (seconds.size() == 1 ? " part would become a second product" : " parts would become second products") +
        " of one Odoo has under the part's own number. Nothing was written: put that number into P.Code, or have its "
        "property linked to the product code " + std::string(save_form_detail::WHERE_THE_MAPPING_IS) +
        ", then press Upload again.";
    return {header, body};
}

MessageWords eventsChangedWords(const std::vector<std::string>& events, const std::string& notRun,
                                const std::vector<BrokenEvent>& broken) {
    // Functions that are not run are not said to run: the notice beside said the opposite.
    // The reason is escaped, and the line break before it makes the body markup: the window's
    // label reads a body as markup only when it holds a tag, and showed the escaped quotes of
    // the writer's login as "&#x27;".
    const std::string changed =
        "The event functions of the mapping kept on the ERP changed since the last upload: " + listed(events) + ". ";
    if (!notRun.empty()) return {"Mapping events changed", changed + "They do not run with this upload.<br>" + escaped(notRun)};
    if (broken.empty()) return {"Mapping events changed", changed + "The new functions run with this upload."};
    // A function stopped at its bound, or whose text raised, was said to run with the Upload: it
    // fails where it would run.
    std::vector<std::string> names;
    std::string whys;
    for (const BrokenEvent& event : broken) {
        names.push_back(event.event);
        whys += escaped(event.why) + "<br>";
    }
    const bool one = broken.size() == 1;
    const std::string notRunning =
        broken.size() == events.size()
            ? std::string(one ? "It does not run with this upload:<br>" : "They do not run with this upload:<br>")
            : "The new functions run with this upload, but for " + listed(names) + (one ? ", which does not:<br>" : ", which do not:<br>");
    return {"Mapping events changed",
            changed + notRunning + whys +
                (one ? "Where it would run, the Upload fails with that error, until the function is mended "
                     : "Where they would run, the Upload fails with their errors, until the functions are mended ") +
                save_form_detail::WHERE_THE_MAPPING_IS + "."};
}

MessageWords failuresWords(const UploadOutcome& outcome, const std::vector<std::string>& fragments,
                           const std::map<std::string, std::string>& shown) {
    // The fragments grouped by cause and worded for the user (issue 58 asked for it): one raw
    // fragment per record buried the one refusal that hit them all. Where every one of them is a
    // product made without its picture, the header says that instead of "not updated": those
    // products are in Odoo (issue 85 asked that made products not be titled as not updated).
    const bool onlyPictures = outcome.stopped.empty() && !outcome.notKnown && !fragments.empty() &&
                              fragments.size() == std::size_t(outcome.withoutPicture + outcome.pictureNotKnown);
    return {onlyPictures ? std::string(MADE_WITHOUT_PICTURES_HEADER) : std::string("File not updated to odoo"),
            runSummary(outcome, fragments) + failureListBody(fragments, shown) + billsNotWrittenNote(outcome)};
}

MessageWords obsoleteLinesWords(const std::vector<UploadOutcome::ObsoleteLine>& lines) {
    std::string body = "Odoo keeps these products obsolete, and the Upload put them into new bills of materials:<br>";
    for (const auto& line : lines)
        body += escaped(line.product) + " into the bill of materials of " + escaped(line.bill) + "<br>";
    return {OBSOLETE_LINES_HEADER, body + "Replace them with a current revision where they should not be used any more."};
}

MessageWords madeApartWords(const std::vector<UploadOutcome::MadeApart>& made) {
    return {MADE_APART_HEADER, madeApartBody(made)};
}

std::string madeApartBody(const std::vector<UploadOutcome::MadeApart>& made) {
    // Said of every case alike: a product an earlier save made and Odoo changed since, or what
    // someone else put under the name a save gives the part's product or bill, which no save gave.
    std::string body = "Odoo held nothing these parts could take as their own (each line says what it held, and what "
                       "the Upload made instead):<br>";
    for (const auto& part : made) body += escaped(part.file + ": " + part.why) + "<br>";
    return body;
}

std::string failureListBody(const std::vector<std::string>& fragments, const std::map<std::string, std::string>& shown) {
    // One cause is told once, with the records it hit: a server that refused or did not answer
    // a list refused every record of it for the same reason.
    std::string body;
    std::vector<std::string> seen;
    seen.reserve(fragments.size());
    for (const std::string& fragment : fragments) {
        const auto own = shown.find(fragment);
        seen.push_back(own != shown.end() ? own->second : shownFragment(fragment));
    }
    const auto causes = failuresByCause(seen);
    for (std::size_t i = 0; i < causes.size(); ++i) {
        const FailureCause& cause = causes[i];
        std::string text;
        for (std::size_t h = 0; h < cause.heads.size() && h < NAMED_PER_CAUSE; ++h)
            text += (h ? "<br>" : "") + cause.heads[h];
        if (cause.heads.size() > NAMED_PER_CAUSE)
            text += "<br>and " + std::to_string(cause.heads.size() - NAMED_PER_CAUSE) + " more (" +
                    std::to_string(cause.heads.size()) + " in all)";
        text += cause.tail;
        body += (i % 2 == 0 ? SHADED_ROW : "<span>") + text + "</span><br>";
    }
    return body;
}

std::string shownFragment(const std::string& fragment) {
    // A node prints as "[id] unique id : file name", and a file's unique id is its path: the
    // message names each file once. A part without a product prints its id as 0, which says
    // nothing to the user: the file is named alone.
    static const QRegularExpression twice(QStringLiteral("\\[([^\\]]*)\\] ([^<]+?) : \\2(?=<br>| and |, configuration | not updated|$)"));
    static const QRegularExpression noProduct(QStringLiteral("(^|<br>|between | and )\\[0\\] "));
    return QString::fromStdString(fragment)
        .replace(twice, QStringLiteral("[\\1] \\2"))
        .replace(noProduct, QStringLiteral("\\1"))
        .toStdString();
}

std::string notSentText(const std::string& why) {
    return "not sent: the save stopped when the server refused it or did not answer (" + why + ")";
}

}  // namespace kestro_app_larkspan
