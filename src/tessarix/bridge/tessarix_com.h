#pragma once
// The bridge object: hosts one CAD integration and runs its operations by name, with plain
// values (callMethod, in the caller's process) or with arguments and answer as JSON text
// (callMethodJson). It carries the identity of a COM server ("tessarix.Application"), but
// nothing registers or serves it: every bridge lives in the facade's own process.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "tessarix/bridge/process.h"
#include "tessarix/operation.h"
#include "tessarix/template_integration.h"
#include "tessarix/utils.h"

namespace tessarix::bridge {

// The wrapper of the bridge's calls from outside (setEditor, callMethod, callMethodJson,
// checkWriteFileProperties, getCurrentProcessID): runs `func` and hands back what it answers;
// an error raised inside passes on as it was raised, and nothing is logged or added.
template <class F>
decltype(auto) logEval(F&& func) {
    return std::forward<F>(func)();
}

// The bridge module's log shortcut: the layer's own (msg logged at the level msgType names).
using utils::printAndLog;

// What the facade calls on a bridge, whether it lives in the facade's process or in a
// process of its own.
class Bridge {
public:
    virtual ~Bridge() = default;
    // Attaches the named CAD's integration to the CAD's application object.
    virtual void setEditor(const std::string& name, const CadObject& application) = 0;
    // Runs a member by name; `arguments` is the JSON text of the argument list, or none
    // ("no-argument"). Answers the JSON text of the result.
    virtual std::string callMethodJson(const std::string& name, const std::optional<std::string>& arguments) = 0;
    // How long a call by values took: the call itself (its arguments' encoding and the CAD's
    // work) and the reading of its answer, and the length of the answer's JSON text (measured
    // only while debug lines are logged).
    struct CallTimes {
        double call = 0;
        double answer = 0;
        std::size_t payloadChars = 0;
    };
    // Runs a member by name with the argument list as a value (none: no arguments) and answers
    // the result as the JSON text carries it: the values callMethodJson's text reads back as.
    // Here, through that text; a bridge in the caller's process hands the values over.
    virtual common::Value callMethodValue(const std::string& name, std::optional<common::Value> arguments,
                                          CallTimes* times);
    common::Value callMethodValue(const std::string& name, std::optional<common::Value> arguments) {
        return callMethodValue(name, std::move(arguments), nullptr);
    }
    // The id of the process the bridge runs in.
    virtual long long getCurrentProcessID() = 0;
    // Ends the bridge's process.
    virtual void destroyProcess() = 0;
    // The printable form of the bridge in log lines.
    virtual std::string describe() const = 0;
};

// The CAD object a bridge attaches to, with the CAD's class id when it was given one.
struct EditorArgs {
    CadObject object;
    std::optional<std::string> classId;
};

class TessarixCom : public Bridge {
public:
    static constexpr const char* _reg_clsid_ = "{3026A0BC-8F32-4E0A-B681-AE27ABF72594}";
    static constexpr const char* _reg_progid_ = "tessarix.Application";
    static constexpr const char* _reg_desc_ = "com wrapper on cads";
    // The public names of the COM server; listAvailableMethod and setThinkdesignVariable
    // name no operation.
    static const std::vector<std::string> _public_methods_;
    // The argument text that stands for "no arguments".
    static constexpr const char* NO_ARGUMENT = "no-argument";

    TessarixCom();
    ~TessarixCom() override;
    TessarixCom(TessarixCom&&) = default;
    TessarixCom& operator=(TessarixCom&&) = default;

    // Makes a new integration object of the registered class for `name` (exact), applies
    // the customer's attributes and attaches it to the CAD object (or, without one and with
    // create_obj_if_none, lets it start its CAD).
    void setEditor(const std::string& name, const std::optional<EditorArgs>& args, bool create_obj_if_none = false);
    void setEditor(const std::string& name, const CadObject& application) override;

    // Runs the member `name` of the integration's published table with plain values: the
    // text "no-argument" calls it without arguments; another text, a number or a boolean is
    // its one argument; a list's items (a map's keys) are its arguments. A property is read.
    // Private names (beginning with "_") and names outside the table are refused.
    Any callMethod(const std::string& name, const Any& arguments = Any(common::Value(NO_ARGUMENT)));
    // The same with the arguments as they are (CAD objects among them).
    Any callMethod(const std::string& name, std::vector<Any> arguments);
    std::string callMethodJson(const std::string& name, const std::optional<std::string>& arguments) override;
    std::string callMethodJson(const std::string& name) { return callMethodJson(name, std::nullopt); }
    // callMethodJson's values without its text: arguments and result are put in the form the
    // text would give them (tessarix_jroundtrip), a CAD object answered is refused alike.
    using Bridge::callMethodValue;
    common::Value callMethodValue(const std::string& name, std::optional<common::Value> arguments,
                                  CallTimes* times) override;

    long long getCurrentProcessID() override;
    // Ends this bridge's process with exit code 0; errors are logged and the call returns.
    void destroyProcess() override;
    std::string describe() const override;

    // Makes an existing file writable (or read-only); logs failures.
    void _checkSetStatus(const std::string& exitFileName = "", bool writable = false);

    // The file update run (see file_update.cpp): saves documents under new paths, points
    // references at them, writes their properties and saves them. Answers "true".
    std::string checkWriteFileProperties(const std::string& params);
    std::pair<std::string, common::Value> commonUpdate(const common::Value& fileDict, const std::string& oldFilePath);
    void fixActiveCompReferences(const common::Value& toUpdate3D, const std::string& new_file_path,
                                 const std::string& oldFilePath);
    void printFileUpdate(const std::string& fPath, const common::Value& props);

    std::string _editorName;
    std::optional<EditorArgs> _editorArgs;
    std::unique_ptr<TemplateIntegration> _integrationObject;

private:
    const Member& lookUp(const std::string& name) const;
};

// A bridge served by a COM server in a process of its own, reached through its public names.
class OutOfProcessBridge : public Bridge {
public:
    explicit OutOfProcessBridge(CadObject server);
    void setEditor(const std::string& name, const CadObject& application) override;
    std::string callMethodJson(const std::string& name, const std::optional<std::string>& arguments) override;
    long long getCurrentProcessID() override;
    void destroyProcess() override;
    std::string describe() const override;

private:
    CadObject server_;
};

}  // namespace tessarix::bridge
