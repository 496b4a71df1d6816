#include "tessarix/com/errors.h"

#include "tessarix/com/detail.h"

namespace tessarix::com {

namespace {

std::string quotedOrNone(const std::string& text) { return text.empty() ? "None" : detail::quote(text); }

std::string describeError(HResult hr, const std::string& message, const std::optional<ExcepInfo>& info,
                          const std::optional<unsigned>& argError) {
    std::string out = "(" + std::to_string(hr) + ", " + detail::quote(message) + ", ";
    if (info) {
        out += "(" + std::to_string(info->code) + ", " + quotedOrNone(info->source) + ", " +
               quotedOrNone(info->description) + ", " + quotedOrNone(info->helpFile) + ", " +
               std::to_string(info->helpContext) + ", " + std::to_string(info->scode) + ")";
    } else {
        out += "None";
    }
    out += ", ";
    out += argError ? std::to_string(*argError) : std::string("None");
    out += ")";
    return out;
}

}  // namespace

ComError::ComError(HResult hresult, std::optional<ExcepInfo> excepInfo, std::optional<unsigned> argError)
    : ComError(hresult, hresultMessage(hresult), std::move(excepInfo), argError) {}

ComError::ComError(HResult hresult, std::string message, std::optional<ExcepInfo> excepInfo,
                   std::optional<unsigned> argError)
    : std::runtime_error(describeError(hresult, message, excepInfo, argError)),
      hresult_(hresult),
      message_(std::move(message)),
      excepInfo_(std::move(excepInfo)),
      argError_(argError) {}

std::string ComError::description() const {
    if (excepInfo_ && !excepInfo_->description.empty()) return excepInfo_->description;
    return message_;
}

ComError dispatchException(std::string source, std::string description, HResult scode) {
    ExcepInfo info;
    info.source = std::move(source);
    info.description = std::move(description);
    info.scode = scode;
    return ComError(DISP_E_EXCEPTION, std::move(info));
}

bool isCallRejected(const ComError& error) { return error.hresult() == RPC_E_CALL_REJECTED; }

bool isBusy(const ComError& error) {
    return error.hresult() == RPC_E_CALL_REJECTED || error.hresult() == RPC_E_SERVERCALL_RETRYLATER;
}

}  // namespace tessarix::com
