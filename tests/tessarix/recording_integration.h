#pragma once
// An integration for the bridge and facade tests: it records every call of its routines
// (name and arguments as a JSON list) and answers what the test set for each name.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tessarix/cad_utils.h"
#include "test_support.h"

namespace tessarix::testing {

struct Recorder {
    std::vector<std::pair<std::string, common::Value>> calls;
    std::map<std::string, Any> answers;       // name -> answer (null when not set)
    std::map<std::string, std::string> fails;  // name -> message of a CadError it raises
    int created = 0;
    std::vector<std::pair<CadObject, common::Value>> attached;  // setEditor(object, classId)
    int started = 0;
    std::vector<std::shared_ptr<kestrova::progress::ProgressReporter>> progressSeen;

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.first);
        return out;
    }
};

// A class named `className` with one routine per name of `routines` and one property per
// name of `properties`, each recording into `recorder`.
std::unique_ptr<IntegrationClass> makeRecordingClass(const std::string& className, std::shared_ptr<Recorder> recorder,
                                                     const std::vector<std::string>& routines,
                                                     const std::vector<std::string>& properties);

// The package "kestro_cad_recording" (NAME "recording") whose layer holds `cls` and a
// dispatch answering `dispatched`.
CadPackage recordingPackage(IntegrationClass* cls, CadObject dispatched = {});

// The names the contract requires, split into the routines and the property-like ones, plus
// the other names the facade forwards.
const std::vector<std::string>& facadeRoutines();
const std::vector<std::string>& facadeProperties();

}  // namespace tessarix::testing
