/*
 * Wraps the runtime's dispatch objects in the picker's AutomationObject interface. attach resolves
 * a ProgID by the route the attempt names and returns a DispatchObject or throws; get and call on
 * that object then pass their results through answerOf, which wraps any object among them in turn.
 */
#include "tessarix/running_cads.h"

#include "tessarix/com/dispatch.h"
#include "tessarix/com/runtime.h"

namespace tessarix {

namespace {

class DispatchObject : public kestrova::ui::AutomationObject {
public:
    explicit DispatchObject(com::DispatchPtr object) : object_(std::move(object)) {}

    // Only a ComError reads as a missing member; any other exception passes to the caller.
    bool hasMember(const std::string& name) override {
        try {
            object_->idOfName(name);
            return true;
        } catch (const com::ComError&) {
            return false;
        }
    }
    Answer get(const std::string& property) override { return answerOf(object_->get(property)); }
    Answer call(const std::string& method) override { return answerOf(object_->call(method)); }

private:
    // None and nothing return the Answer as constructed. A text clears the null flag but sets
    // neither number nor object, so the picker learns only that something was there.
    static Answer answerOf(const com::Variant& value) {
        Answer answer;
        if (value.isNone() || value.isNothing()) return answer;
        answer.null = false;
        if (value.isNumber() || value.isBool()) answer.number = value.toDouble();
        if (value.isObject()) answer.object = std::make_shared<DispatchObject>(value.toDispatch());
        return answer;
    }
    com::DispatchPtr object_;
};

}  // namespace

std::shared_ptr<kestrova::ui::AutomationObject> ComRunningObjectLookup::attach(const std::string& progId,
                                                                              kestrova::ui::AttachAttempt attempt) {
    com::DispatchPtr object;
    switch (attempt) {
        case kestrova::ui::AttachAttempt::Automation:
            object = com::getActiveObject(progId);
            break;
        case kestrova::ui::AttachAttempt::RunningObject:
        case kestrova::ui::AttachAttempt::LateBound:
            // The runtime's objects are late bound already: both read the table directly.
            object = com::runtime().activeObject(com::clsidFromProgId(progId));
            break;
    }
    // A route that gave no object fails with the code COM itself uses when no running object is
    // registered, so attach does not return a wrapper around null.
    if (!object) throw com::ComError(com::MK_E_UNAVAILABLE);
    return std::make_shared<DispatchObject>(std::move(object));
}

bool ComRunningObjectLookup::isInstalled(const std::string& progId) { return com::isInstalled(progId); }

void installRunningObjectLookup() { kestrova::ui::setRunningObjectLookup(std::make_shared<ComRunningObjectLookup>()); }

}  // namespace tessarix
