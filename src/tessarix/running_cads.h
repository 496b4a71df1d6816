#pragma once
// The running-object lookup of the CAD picker (kestrova::ui), over the automation layer's
// runtime: COM on Windows, the registry of simulated programs elsewhere.
#include <memory>

#include "kestrova/ui/running_objects.h"

namespace tessarix {

class ComRunningObjectLookup : public kestrova::ui::RunningObjectLookup {
public:
    std::shared_ptr<kestrova::ui::AutomationObject> attach(const std::string& progId,
                                                           kestrova::ui::AttachAttempt attempt) override;
    bool isInstalled(const std::string& progId) override;
};

// Makes the picker reach running programs through this package's runtime.
void installRunningObjectLookup();

}  // namespace tessarix
