#pragma once
// The running-CAD picker's entry, without any GUI type in its signature (see dialogs.h for
// the picker window, running_objects.h for how running programs are found).
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kestrova/progress/progress.h"
#include "kestrova/ui/running_objects.h"

namespace kestrova::ui {

// No CAD of the picker's table is installed on this computer.
class NoCadInstalledError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Integration name to (ProgID, icon file name), in the order of the search and the buttons.
using IntegrationTable = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The step the progress reporter is told while the picker's window waits for the choice.
inline constexpr char PICKER_STEP[] = "Choose the CAD application in its window...";

// See above. Answers the CAD found running with a document, the button clicked, the empty
// text when the picker was closed without a click or the table is empty; raises
// `NoCadInstalledError` when no CAD of the shown table is installed (its text says so, for the
// user). `lookup` null: the process's lookup. Call on the GUI thread with the Qt application made.
std::string getSelectComApplication(const IntegrationTable& managed_application = {},
                                    const std::string& application_name = "KestroApplication",
                                    const std::string& application_author = "Kestrova",
                                    const std::string& force_path = "",
                                    progress::ProgressReporter* progress = nullptr,
                                    std::shared_ptr<RunningObjectLookup> lookup = nullptr);

// A developer's look at the picker, called by nothing in the product: makes the Qt application
// (no arguments), runs the picker over a table of eight CAD programs with the default
// application name and vendor, writes the name chosen to the standard output and runs the event loop until
// it quits; answers the loop's exit code. With no CAD of the table installed it writes why to
// the standard error and answers 1. Call where no Qt application exists yet.
int test_getSelectComApplication();

}  // namespace kestrova::ui
