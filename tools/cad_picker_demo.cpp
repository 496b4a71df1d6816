// A developer's look at the running-CAD picker: the picker over its demo table, the name chosen
// written to the standard output. Where no CAD can run, LARKSPAN_SIMULATED_INVENTOR,
// LARKSPAN_SIMULATED_SOLIDEDGE or LARKSPAN_SIMULATED_SOLIDWORKS names a folder whose
// "assembly.json" that simulated CAD opens (as for the tray program): with one of them set the
// picker answers that CAD at once, with two or more it offers those.
#include <memory>

#include "kestrova/ui/cad_picker.h"
#include "tessarix/com/runtime.h"
#include "tessarix/running_cads.h"

#ifdef LARKSPAN_SIMULATED_CADS
#include "sim/cad/running.h"
#endif

int main() {
#ifdef LARKSPAN_SIMULATED_CADS
    std::unique_ptr<sim::cad::RunningCads> simulated;
    if (const auto folders = sim::cad::simulatedFoldersFromEnvironment(); !folders.empty())
        simulated = std::make_unique<sim::cad::RunningCads>(folders);
#endif
    // The picker asks the running programs on this thread.
    tessarix::com::CoInitialize();
    tessarix::installRunningObjectLookup();
    return kestrova::ui::test_getSelectComApplication();
}
