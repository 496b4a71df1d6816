#pragma once
// What the running-CAD picker asks of the platform's automation: attach to a running program
// by its ProgID through the running-object table, ask its application object a few members,
// and tell whether a ProgID is installed. The CAD layer's automation package implements it
// (COM on Windows, its simulated programs elsewhere); no GUI type here.
#include <memory>
#include <optional>
#include <string>

namespace kestrova::ui {

// An application object of the automation layer, as far as the picker asks it.
class AutomationObject {
public:
    // What a member answered: null (nothing), a number, or an object (text counts as an object
    // that is not null).
    struct Answer {
        bool null = true;
        std::optional<double> number;
        std::shared_ptr<AutomationObject> object;
    };
    virtual ~AutomationObject() = default;
    virtual bool hasMember(const std::string& name) = 0;
    virtual Answer get(const std::string& property) = 0;
    virtual Answer call(const std::string& method) = 0;
};

// The three ways of attaching to a running program, tried in this order.
enum class AttachAttempt {
    Automation,     // the automation layer's own attach by ProgID
    RunningObject,  // the raw running-object lookup, then the usual wrapper
    LateBound,      // the raw lookup, asked for its dispatch interface, purely late bound
};

class RunningObjectLookup {
public:
    virtual ~RunningObjectLookup() = default;
    // The running application of that ProgID. Throws when none can be reached that way.
    virtual std::shared_ptr<AutomationObject> attach(const std::string& progId, AttachAttempt attempt) = 0;
    // Whether the ProgID resolves to a class identifier and back.
    virtual bool isInstalled(const std::string& progId) = 0;
};

// The process's lookup (none until the automation layer installs one).
void setRunningObjectLookup(std::shared_ptr<RunningObjectLookup> lookup);
std::shared_ptr<RunningObjectLookup> runningObjectLookup();

}  // namespace kestrova::ui
