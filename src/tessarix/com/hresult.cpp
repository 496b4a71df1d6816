#include "tessarix/com/hresult.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace tessarix::com {

namespace {

struct Known {
    HResult code;
    std::string_view name;
    std::string_view message;
};

// The system's texts for the codes automation clients meet.
constexpr std::array kKnown{
    Known{hresultFromBits(0x00000000u), "S_OK", "The operation completed successfully."},
    Known{hresultFromBits(0x00000001u), "S_FALSE", "Incorrect function."},
    Known{hresultFromBits(0x80004001u), "E_NOTIMPL", "Not implemented"},
    Known{hresultFromBits(0x80004002u), "E_NOINTERFACE", "No such interface supported"},
    Known{hresultFromBits(0x80004003u), "E_POINTER", "Invalid pointer"},
    Known{hresultFromBits(0x80004004u), "E_ABORT", "Operation aborted"},
    Known{hresultFromBits(0x80004005u), "E_FAIL", "Unspecified error"},
    Known{hresultFromBits(0x8000FFFFu), "E_UNEXPECTED", "Catastrophic failure"},
    Known{hresultFromBits(0x80070005u), "E_ACCESSDENIED", "Access is denied."},
    Known{hresultFromBits(0x8007000Eu), "E_OUTOFMEMORY",
          "Not enough memory resources are available to complete this operation."},
    Known{hresultFromBits(0x80070057u), "E_INVALIDARG", "The parameter is incorrect."},
    Known{hresultFromBits(0x80010001u), "RPC_E_CALL_REJECTED", "Call was rejected by callee."},
    Known{hresultFromBits(0x80010007u), "RPC_E_SERVER_DIED",
          "The callee (server [not server application]) is not available and disappeared; "
          "all connections are invalid. The call may have executed."},
    Known{hresultFromBits(0x80010106u), "RPC_E_CHANGED_MODE",
          "Cannot change thread mode after it is set."},
    Known{hresultFromBits(0x80010108u), "RPC_E_DISCONNECTED",
          "The object invoked has disconnected from its clients."},
    Known{hresultFromBits(0x800706BAu), "RPC_S_SERVER_UNAVAILABLE", "The RPC server is unavailable."},
    Known{hresultFromBits(0x8001010Au), "RPC_E_SERVERCALL_RETRYLATER",
          "The message filter indicated that the application is busy."},
    Known{hresultFromBits(0x80020001u), "DISP_E_UNKNOWNINTERFACE", "Unknown interface."},
    Known{hresultFromBits(0x80020003u), "DISP_E_MEMBERNOTFOUND", "Member not found."},
    Known{hresultFromBits(0x80020004u), "DISP_E_PARAMNOTFOUND", "Parameter not found."},
    Known{hresultFromBits(0x80020005u), "DISP_E_TYPEMISMATCH", "Type mismatch."},
    Known{hresultFromBits(0x80020006u), "DISP_E_UNKNOWNNAME", "Unknown name."},
    Known{hresultFromBits(0x80020007u), "DISP_E_NONAMEDARGS", "No named arguments."},
    Known{hresultFromBits(0x80020008u), "DISP_E_BADVARTYPE", "Bad variable type."},
    Known{hresultFromBits(0x80020009u), "DISP_E_EXCEPTION", "Exception occurred."},
    Known{hresultFromBits(0x8002000Au), "DISP_E_OVERFLOW", "Out of present range."},
    Known{hresultFromBits(0x8002000Bu), "DISP_E_BADINDEX", "Invalid index."},
    Known{hresultFromBits(0x8002000Eu), "DISP_E_BADPARAMCOUNT", "Invalid number of parameters."},
    Known{hresultFromBits(0x8002000Fu), "DISP_E_PARAMNOTOPTIONAL", "Parameter not optional."},
    Known{hresultFromBits(0x8002802Bu), "TYPE_E_ELEMENTNOTFOUND", "Element not found."},
    Known{hresultFromBits(0x80040111u), "CLASS_E_CLASSNOTAVAILABLE",
          "ClassFactory cannot supply requested class"},
    Known{hresultFromBits(0x80040154u), "REGDB_E_CLASSNOTREG", "Class not registered"},
    Known{hresultFromBits(0x800401E3u), "MK_E_UNAVAILABLE", "Operation unavailable"},
    Known{hresultFromBits(0x800401F0u), "CO_E_NOTINITIALIZED", "CoInitialize has not been called."},
    Known{hresultFromBits(0x800401F3u), "CO_E_CLASSSTRING", "Invalid class string"},
    Known{hresultFromBits(0x80080005u), "CO_E_SERVER_EXEC_FAILURE", "Server execution failed"},
};

const Known* known(HResult hr) {
    for (const auto& k : kKnown) {
        if (k.code == hr) return &k;
    }
    return nullptr;
}

std::string hex(HResult hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
    return buf;
}

}  // namespace

std::string hresultName(HResult hr) {
    if (const auto* k = known(hr)) return std::string(k->name);
    return hex(hr);
}

std::string knownHresultMessage(HResult hr) {
    if (const auto* k = known(hr)) return std::string(k->message);
    return "Unknown error " + hex(hr);
}

#ifndef _WIN32
std::string hresultMessage(HResult hr) { return knownHresultMessage(hr); }
#endif

}  // namespace tessarix::com
