#pragma once
// The error of a failed automation call, with its HRESULT.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "tessarix/com/hresult.h"

namespace tessarix::com {

// What an object tells about an error of its own (the call failed with DISP_E_EXCEPTION):
// the program or object that raised it, its description and its own code.
struct ExcepInfo {
    std::uint16_t code = 0;  // the object's error number, 0 when scode is given
    std::string source;
    std::string description;
    std::string helpFile;
    std::uint32_t helpContext = 0;
    HResult scode = 0;
};

// A failed COM call. Its text is what the platform's automation client shows for it, the
// code, the code's text, the exception information and the position of the argument at
// fault:
//   (-2147418111, 'Call was rejected by callee.', None, None)
//   (-2147352567, 'Exception occurred.', (0, 'FakeCad', 'File not found', None, 0, -2147467259), None)
class ComError : public std::runtime_error {
public:
    explicit ComError(HResult hresult, std::optional<ExcepInfo> excepInfo = std::nullopt,
                      std::optional<unsigned> argError = std::nullopt);
    // With a text of its own in place of the code's system text.
    ComError(HResult hresult, std::string message, std::optional<ExcepInfo> excepInfo = std::nullopt,
             std::optional<unsigned> argError = std::nullopt);

    HResult hresult() const { return hresult_; }
    // The code's text ("Call was rejected by callee.").
    const std::string& message() const { return message_; }
    const std::optional<ExcepInfo>& excepInfo() const { return excepInfo_; }
    // Position (0 = first argument) of the argument that did not fit, when known.
    const std::optional<unsigned>& argError() const { return argError_; }
    // The object's own description of the error when it gave one, else the code's text.
    std::string description() const;

private:
    HResult hresult_;
    std::string message_;
    std::optional<ExcepInfo> excepInfo_;
    std::optional<unsigned> argError_;
};

// An error an object raises itself: DISP_E_EXCEPTION with its source, description and code.
ComError dispatchException(std::string source, std::string description, HResult scode = E_FAIL);

// Whether a failed call was refused by a busy program: RPC_E_CALL_REJECTED.
bool isCallRejected(const ComError& error);
// Whether the program said it is busy: RPC_E_CALL_REJECTED or RPC_E_SERVERCALL_RETRYLATER.
bool isBusy(const ComError& error);

}  // namespace tessarix::com
