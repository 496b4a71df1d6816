#include "tessarix/bridge/tessarix_com.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/paths.h"
#include "tessarix/bridge/customisation.h"
#include "tessarix/bridge/process.h"
#include "tessarix/cad_utils.h"
#include "tessarix/com/dispatch.h"
#include "tessarix/datetime.h"
#include "tessarix/errors.h"
#include "tessarix/utils.h"


namespace tessarix::bridge {

namespace pyc = common::pycompat;
using common::Value;

const std::vector<std::string> TessarixCom::_public_methods_ = {
    "setEditor", "callMethod", "callMethodJson", "listAvailableMethod", "getCurrentProcessID", "destroyProcess",
    "setThinkdesignVariable"};

namespace {

// The bridge's module sets up the layer's log file when it is first used.
void logSetUp() {
    static const bool done = [] {
        try {
            utils::LogToFile("", 0, "", "tessarixCom.log");
        } catch (const std::exception& e) {
            // A log that cannot be opened, or is refused, costs the log and not every CAD call.
            std::fprintf(stderr, "tessarixCom.log: %s\n", e.what());
        }
        return true;
    }();
    (void)done;
}

std::string argsRepr(const std::optional<EditorArgs>& args) {
    if (!args) return "None";
    if (args->classId) return "(" + com::describe(args->object) + ", " + pyc::repr(*args->classId) + ")";
    return com::describe(args->object);
}

// The arguments a plain call hands to an operation.
std::vector<Any> spread(const Any& arguments) {
    if (arguments.isObject()) throw TypeError("'CDispatch' object is not iterable");
    if (arguments.isCompound()) return arguments.keys().empty() ? arguments.items() : std::vector<Any>{arguments};
    const Value& v = arguments.value();
    switch (v.type()) {
        case Value::value_t::string:
            if (v.get_ref<const std::string&>() == TessarixCom::NO_ARGUMENT) return {};
            return {arguments};
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
        case Value::value_t::number_float:
        case Value::value_t::boolean: return {arguments};
        case Value::value_t::array: {
            std::vector<Any> out;
            out.reserve(v.size());
            for (const auto& item : v) out.emplace_back(item);
            return out;
        }
        case Value::value_t::object: {
            if (DateTime::isDateTime(v)) throw TypeError("'datetime.datetime' object is not iterable");
            std::vector<Any> out;
            for (auto it = v.begin(); it != v.end(); ++it) out.emplace_back(Value(it.key()));
            return out;
        }
        case Value::value_t::null: throw TypeError("'NoneType' object is not iterable");
        default: throw TypeError("'" + std::string(v.type_name()) + "' object is not iterable");
    }
}

}  // namespace

TessarixCom::TessarixCom() { logSetUp(); }

TessarixCom::~TessarixCom() = default;

void TessarixCom::setEditor(const std::string& name, const std::optional<EditorArgs>& args, bool create_obj_if_none) {
    logEval([&] {
        LK_DEBUG("Start setEditor with name " + pyc::repr(name) + ", args " + argsRepr(args));
        cadUtils::discover();
        auto& supported = cadUtils::SUPPORTED_CAD();
        auto entry = supported.find(name);
        if (entry == supported.end()) {
            LK_ERROR("CAD " + pyc::repr(name) + " not supported!");
            throw CadError("Integration " + pyc::repr(name) + " not supported ");
        }
        _editorName = name;
        _editorArgs = args;
        IntegrationClass& cls = *entry->second.object;
        LK_DEBUG("Start initializing object <class '" + cls.name() + "'>");
        _integrationObject = cls.create();
        if (auto attrs = customerAttributes(name)) {
            // The object's own class: an integration that keeps a class per object takes the
            // customer's hooks for that object alone, never for every object of the process.
            cadUtils::setupMonkeyAttrs(_integrationObject->cls(), *_integrationObject, &*attrs);
            _integrationObject->customised = !attrs->empty();
        }
        const CadObject object = args ? args->object : CadObject();
        if (object) {
            _integrationObject->setEditor(object, args->classId ? Value(*args->classId) : Value(false));
        } else if (create_obj_if_none) {
            _integrationObject->startEditor();
        } else {
            throw CadError("Cannot start CAD application " + name);
        }
    });
}

void TessarixCom::setEditor(const std::string& name, const CadObject& application) {
    setEditor(name, application ? std::optional<EditorArgs>(EditorArgs{application, std::nullopt}) : std::nullopt);
}

const Member& TessarixCom::lookUp(const std::string& name) const {
    if (!_integrationObject) throw CadError("No integration is attached to the bridge: setEditor comes first");
    const Member* member = _integrationObject->member(name);
    if (!member) {
        throw AttributeError("'" + _integrationObject->cls().name() + "' object has no attribute '" + name + "'");
    }
    return *member;
}

Any TessarixCom::callMethod(const std::string& name, const Any& arguments) {
    return logEval([&] {
        LK_DEBUG("Call Custom method " + pyc::repr(name));
        const Member& member = lookUp(name);
        if (member.kind != MemberKind::Routine) return member.invoke(*_integrationObject, {});
        return member.invoke(*_integrationObject, spread(arguments));
    });
}

Any TessarixCom::callMethod(const std::string& name, std::vector<Any> arguments) {
    return logEval([&] {
        LK_DEBUG("Call Custom method " + pyc::repr(name));
        const Member& member = lookUp(name);
        if (member.kind != MemberKind::Routine) return member.invoke(*_integrationObject, {});
        return member.invoke(*_integrationObject, std::move(arguments));
    });
}

std::string TessarixCom::callMethodJson(const std::string& name, const std::optional<std::string>& arguments) {
    return logEval([&] {
        LK_DEBUG("Call Custom method " + pyc::repr(name));
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        Any result = !arguments || *arguments == NO_ARGUMENT ? callMethod(name)
                                                              : callMethod(name, Any(utils::tessarix_jload(*arguments)));
        const auto t1 = clock::now();
        if (result.holdsObject()) throw TypeError("Object of type CDispatch is not JSON serializable");
        std::string text = utils::tessarix_jdump(result.value());
        const auto t2 = clock::now();
        if (common::logging::root().isEnabledFor(common::logging::DEBUG)) {
            char buf[128];
            std::snprintf(buf, sizeof buf, ": CAD read %.3fs, jdump %.3fs, %zu KB",
                          std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count(),
                          text.size() / 1024);
            LK_DEBUG("[perf] " + name + buf);
        }
        return text;
    });
}

Value TessarixCom::callMethodValue(const std::string& name, std::optional<Value> arguments, CallTimes* times) {
    LK_DEBUG("Call Custom method " + pyc::repr(name));
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    Any result = !arguments ? callMethod(name) : callMethod(name, Any(utils::tessarix_jroundtrip(std::move(*arguments))));
    const auto t1 = clock::now();
    if (result.holdsObject()) throw TypeError("Object of type CDispatch is not JSON serializable");
    Value value = utils::tessarix_jroundtrip(std::move(result.value()));
    const auto t2 = clock::now();
    // The line of a bridge call: the answer put in its JSON form takes the place of the
    // encoding, and the text it has is measured only for the line.
    const double read = std::chrono::duration<double>(t1 - t0).count();
    const double handedOver = std::chrono::duration<double>(t2 - t1).count();
    std::size_t chars = 0;
    if (common::logging::root().isEnabledFor(common::logging::DEBUG)) {
        chars = utils::tessarix_jdump(value).size();
        char buf[128];
        std::snprintf(buf, sizeof buf, ": CAD read %.3fs, jdump %.3fs, %zu KB", read, handedOver, chars / 1024);
        LK_DEBUG("[perf] " + name + buf);
    }
    if (times) *times = CallTimes{read, handedOver, chars};
    return value;
}

long long TessarixCom::getCurrentProcessID() {
    return logEval([] { return currentProcessId(); });
}

void TessarixCom::destroyProcess() {
    try {
        terminateCurrentProcess();
    } catch (const std::exception& e) {
        utils::printAndLog(std::string("Exception msg ") + e.what(), "ERROR");
    }
}

std::string TessarixCom::describe() const { return "<tessarixCom.TessarixCom object>"; }

void TessarixCom::_checkSetStatus(const std::string& exitFileName, bool writable) {
    try {
        std::error_code ec;
        if (exitFileName.empty() || !std::filesystem::is_regular_file(exitFileName, ec)) return;
        kestrova::filesystem::paths::setWritable(exitFileName, writable);
    } catch (const std::exception& e) {
        LK_ERROR("Unable to set the readable flag " + std::string(writable ? "True" : "False") + ", exception: " +
                 errorRepr(e));
    }
}

Value Bridge::callMethodValue(const std::string& name, std::optional<Value> arguments, CallTimes* times) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    const std::optional<std::string> text = arguments ? std::optional<std::string>(utils::tessarix_jdump(*arguments)) : std::nullopt;
    const std::string payload = callMethodJson(name, text);
    const auto t1 = clock::now();
    Value value = utils::tessarix_jload(payload);
    const auto t2 = clock::now();
    if (times)
        *times = CallTimes{std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count(),
                           payload.size()};
    return value;
}

// ---- out of process -------------------------------------------------------------------------

OutOfProcessBridge::OutOfProcessBridge(CadObject server) : server_(std::move(server)) {}

void OutOfProcessBridge::setEditor(const std::string& name, const CadObject& application) {
    server_->call("setEditor", {com::Variant(name), com::Variant(application)});
}

std::string OutOfProcessBridge::callMethodJson(const std::string& name, const std::optional<std::string>& arguments) {
    return server_->call("callMethodJson", {com::Variant(name), com::Variant(arguments.value_or(TessarixCom::NO_ARGUMENT))})
        .toString();
}

long long OutOfProcessBridge::getCurrentProcessID() { return server_->call("getCurrentProcessID").toInt(); }

void OutOfProcessBridge::destroyProcess() { server_->call("destroyProcess"); }

std::string OutOfProcessBridge::describe() const { return com::describe(server_); }

}  // namespace tessarix::bridge
