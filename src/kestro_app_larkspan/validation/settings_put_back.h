#pragma once
// The company settings a validation run links its job's mapping in, and how the run puts them
// back. On Odoo the run writes the mapping into a settings document of its own beside the
// company's, which it never writes: the company's document keeps its content and its last
// writer, and so the trust its functions have. What the run writes is noted on disk, beside the
// stored login, before it is sent; at the run's end, or at the next run's start after a run that
// died, the run's document is removed when it still holds what the run wrote. A document that
// someone else wrote meanwhile is left as it is, and the run says so.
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

class SettingsPutBack {
public:
    // Begins for the client's logged-in backend: what the run writes of the settings from now on
    // goes into its own document (on Odoo), noted in a file of its own in the notes folder, which
    // the run holds while it lives.
    static std::unique_ptr<SettingsPutBack> begin(Larkspan& client, const std::string& loginFile);
    virtual ~SettingsPutBack();
    // Puts back what the run wrote (`saved`: the mapping was saved); none when all went back,
    // else why it did not.
    virtual std::optional<std::string> putBack(bool saved) = 0;

protected:
    SettingsPutBack() = default;
};

// Puts back what runs that died left on the server the client is logged in to (the notes whose
// run no longer holds them); answers what could not be put back, one text each.
std::vector<std::string> putBackDeadRuns(Larkspan& client, const std::string& loginFile);

}  // namespace kestro_app_larkspan::validation_mode
