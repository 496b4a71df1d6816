#pragma once
// The company settings a validation run links its job's mapping in, and how the run puts them
// back. On Odoo the run writes the mapping into a settings document of its own beside the
// company's, which it never writes: the company's document keeps its content and its last
// writer, and so the trust its functions have. The run's document is marked as a run's, and no
// reader (the tray, the Mapping dialog, other runs) takes it for the company's. What the run
// writes is noted on disk, in a folder of the runs' own beside the stored login (see
// run_folder.h), before it is sent; at the run's end, or at the start of a later run from the
// same home after a run that died, the run's document is removed when it still holds what the
// run wrote. A document that someone else wrote meanwhile is left as it is, and the run says so.
// A note stays until its document is seen gone: a document the server makes late (its creation
// held while the run gave up waiting) is removed by a later run. A note names its database by the
// identity Odoo gave it when it made it, so that a run reaching the same database by another
// address (localhost for 127.0.0.1) finds the note too (issue 84 asked for it); a note without
// one, of an earlier version, by the address and name it was written for. Runs from other homes
// find no note: each run also removes the run documents older than a run may last, whoever made
// them, by the same rule.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace kestro_app_larkspan {
class Larkspan;
}

namespace kestro_app_larkspan::validation_mode {

// The folder of the notes of the runs that write settings, beside the stored login file.
std::string settingsNotesFolder(const std::string& loginFile);

// The longest a validation run may last: a run document older than this belongs to a run that
// has ended, one way or another, and a note whose document never appeared in that time is let go.
inline constexpr std::chrono::hours LONGEST_RUN{24};

// Settings a run did not put back, and why: the attachments left as they are (none when the put
// back failed before it could tell).
struct NotPutBack {
    std::string why;
    std::vector<int> left;
};

class SettingsPutBack {
public:
    // Begins for the client's logged-in backend: what the run writes of the settings from now on
    // goes into its own document (on Odoo), noted in a file of its own in the notes folder, which
    // the run holds while it lives.
    static std::unique_ptr<SettingsPutBack> begin(Larkspan& client, const std::string& loginFile);
    virtual ~SettingsPutBack();
    // Puts back what the run wrote (`saved`: the mapping was saved); none when all went back,
    // else what did not.
    virtual std::optional<NotPutBack> putBack(bool saved) = 0;

protected:
    SettingsPutBack() = default;
};

// Puts back what runs that died left on the server the client is logged in to: the notes whose
// run no longer holds them, and the run documents older than LONGEST_RUN; answers what could not
// be put back, one entry each.
std::vector<NotPutBack> putBackDeadRuns(Larkspan& client, const std::string& loginFile);

}  // namespace kestro_app_larkspan::validation_mode
