#include "tabulo/rpc/errors.h"

#include <mutex>
#include <typeinfo>

#include "common/pycompat.h"
#include "kestrova/filesystem/detail/stack.h"
#include "tabulo/rpc/text_lines.h"

namespace tabulo::rpc {
namespace {

std::string placedText(const std::string& model, const std::string& method,
                       const common::Value& message) {
    const std::string place = model.empty() ? method : model + "." + method;
    const std::string text = common::pycompat::str(message);
    return place.empty() ? text : place + ": " + text;
}

std::mutex& explainerMutex() {
    static std::mutex m;
    return m;
}

ConnectionExplainer& explainerSlot() {
    static ConnectionExplainer slot;
    return slot;
}

}  // namespace

OdooRpcError::OdooRpcError(common::Value message, std::string model, std::string method,
                           common::Value faultCode, common::Value faultString,
                           std::exception_ptr cause)
    : std::runtime_error(placedText(model, method, message)),
      message_(std::move(message)),
      model_(std::move(model)),
      method_(std::move(method)),
      faultCode_(std::move(faultCode)),
      faultString_(common::pycompat::truthy(faultString) ? std::move(faultString) : message_),
      cause_(std::move(cause)) {}

std::string OdooRpcError::faultText() const { return common::pycompat::str(faultString_); }

std::string OdooRpcError::summary() const {
    if (auto line = text_lines::lastMeaningfulLine(faultText())) return *line;
    return text();
}

SocketError::SocketError(std::string text, Reason reason, int clientCode, long httpStatus,
                         std::string url, std::exception_ptr webError)
    : std::runtime_error(std::move(text)),
      reason_(reason),
      clientCode_(clientCode),
      httpStatus_(httpStatus),
      url_(std::move(url)),
      webError_(std::move(webError)) {}

std::string errorKind(const std::exception& error) {
    if (auto* rpcError = dynamic_cast<const OdooRpcError*>(&error)) return rpcError->kind();
    std::string name = kestrova::filesystem::detail::demangle(typeid(error).name());
    // Drop namespaces, but not the ones inside template arguments.
    const auto templ = name.find('<');
    const auto colon = name.rfind("::", templ);
    if (colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

std::string errorRepr(const std::exception& error) {
    return errorKind(error) + "(" + common::pycompat::repr(std::string_view(error.what())) + ")";
}

namespace errors_detail {

// The explainer's words for the error, else for the error it wraps (a layer that wraps the
// failure, such as a backend's "Cannot log in to ...", keeps it as its nested error), the
// outermost first; a chain is followed 32 errors deep at most.
std::optional<std::string> askChain(const ConnectionExplainer& explainer, const std::exception& error,
                                    const std::string& url, int depth) {
    try {
        auto words = explainer(error, url);
        if (words && !words->empty()) return words;
    } catch (...) {
    }
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (!nested || !nested->nested_ptr() || depth >= 32) return std::nullopt;
    try {
        std::rethrow_exception(nested->nested_ptr());
    } catch (const std::exception& inner) {
        return askChain(explainer, inner, url, depth + 1);
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace errors_detail

void set_connection_explainer(ConnectionExplainer explainer) {
    std::lock_guard lock(explainerMutex());
    explainerSlot() = std::move(explainer);
}

std::optional<std::string> connection_problem(const std::exception& error, const std::string& url) {
    ConnectionExplainer explainer;
    {
        std::lock_guard lock(explainerMutex());
        explainer = explainerSlot();
    }
    if (!explainer) return std::nullopt;
    return errors_detail::askChain(explainer, error, url, 0);
}

std::string explain_connection_error(const std::exception& error, const std::string& url) {
    if (auto words = connection_problem(error, url)) return *words;
    return error.what();
}

}  // namespace tabulo::rpc
