#pragma once
// HRESULT codes of COM automation, by their Windows names, and their texts.
//
// The names are the Windows ones on purpose: code written against this layer reads like
// code written against the platform. Where a Windows header is included first, its macros
// with the same names and values stand in for these constants, so use the names
// unqualified (inside namespace tessarix::com, or after a using-declaration) rather than as
// "com::RPC_E_CALL_REJECTED".
#include <cstdint>
#include <string>

namespace tessarix::com {

// An HRESULT as a signed 32-bit value: failures are negative (0x80010001 is -2147418111).
using HResult = std::int32_t;

constexpr HResult hresultFromBits(std::uint32_t bits) { return static_cast<HResult>(bits); }
constexpr bool failed(HResult hr) { return hr < 0; }
constexpr bool succeeded(HResult hr) { return hr >= 0; }

#define TESSARIX_COM_HRESULT(name, bits) inline constexpr HResult name = hresultFromBits(bits);

#ifndef S_OK
TESSARIX_COM_HRESULT(S_OK, 0x00000000u)
#endif
#ifndef S_FALSE
TESSARIX_COM_HRESULT(S_FALSE, 0x00000001u)
#endif
#ifndef E_NOTIMPL
TESSARIX_COM_HRESULT(E_NOTIMPL, 0x80004001u)
#endif
#ifndef E_NOINTERFACE
TESSARIX_COM_HRESULT(E_NOINTERFACE, 0x80004002u)
#endif
#ifndef E_POINTER
TESSARIX_COM_HRESULT(E_POINTER, 0x80004003u)
#endif
#ifndef E_ABORT
TESSARIX_COM_HRESULT(E_ABORT, 0x80004004u)
#endif
#ifndef E_FAIL
TESSARIX_COM_HRESULT(E_FAIL, 0x80004005u)
#endif
#ifndef E_UNEXPECTED
TESSARIX_COM_HRESULT(E_UNEXPECTED, 0x8000FFFFu)
#endif
#ifndef E_ACCESSDENIED
TESSARIX_COM_HRESULT(E_ACCESSDENIED, 0x80070005u)
#endif
#ifndef E_OUTOFMEMORY
TESSARIX_COM_HRESULT(E_OUTOFMEMORY, 0x8007000Eu)
#endif
#ifndef E_INVALIDARG
TESSARIX_COM_HRESULT(E_INVALIDARG, 0x80070057u)
#endif
#ifndef RPC_E_CALL_REJECTED
// A busy server (no message filter registered) refuses the call at once.
TESSARIX_COM_HRESULT(RPC_E_CALL_REJECTED, 0x80010001u)
#endif
#ifndef RPC_E_SERVER_DIED
TESSARIX_COM_HRESULT(RPC_E_SERVER_DIED, 0x80010007u)
#endif
#ifndef RPC_E_CHANGED_MODE
TESSARIX_COM_HRESULT(RPC_E_CHANGED_MODE, 0x80010106u)
#endif
#ifndef RPC_E_DISCONNECTED
TESSARIX_COM_HRESULT(RPC_E_DISCONNECTED, 0x80010108u)
#endif
// A call through an object of a process that has gone: HRESULT_FROM_WIN32 of the RPC error
// RPC_S_SERVER_UNAVAILABLE. Windows names that error (1722) but no HRESULT of it, so this name
// is the layer's own.
TESSARIX_COM_HRESULT(RPC_SERVER_UNAVAILABLE_HRESULT, 0x800706BAu)
#ifndef RPC_E_SERVERCALL_RETRYLATER
// The server's message filter says it is busy.
TESSARIX_COM_HRESULT(RPC_E_SERVERCALL_RETRYLATER, 0x8001010Au)
#endif
#ifndef DISP_E_UNKNOWNINTERFACE
TESSARIX_COM_HRESULT(DISP_E_UNKNOWNINTERFACE, 0x80020001u)
#endif
#ifndef DISP_E_MEMBERNOTFOUND
TESSARIX_COM_HRESULT(DISP_E_MEMBERNOTFOUND, 0x80020003u)
#endif
#ifndef DISP_E_PARAMNOTFOUND
TESSARIX_COM_HRESULT(DISP_E_PARAMNOTFOUND, 0x80020004u)
#endif
#ifndef DISP_E_TYPEMISMATCH
TESSARIX_COM_HRESULT(DISP_E_TYPEMISMATCH, 0x80020005u)
#endif
#ifndef DISP_E_UNKNOWNNAME
TESSARIX_COM_HRESULT(DISP_E_UNKNOWNNAME, 0x80020006u)
#endif
#ifndef DISP_E_NONAMEDARGS
TESSARIX_COM_HRESULT(DISP_E_NONAMEDARGS, 0x80020007u)
#endif
#ifndef DISP_E_BADVARTYPE
TESSARIX_COM_HRESULT(DISP_E_BADVARTYPE, 0x80020008u)
#endif
#ifndef DISP_E_EXCEPTION
// The object raised an error of its own; its text is in the exception information.
TESSARIX_COM_HRESULT(DISP_E_EXCEPTION, 0x80020009u)
#endif
#ifndef DISP_E_OVERFLOW
TESSARIX_COM_HRESULT(DISP_E_OVERFLOW, 0x8002000Au)
#endif
#ifndef DISP_E_BADINDEX
TESSARIX_COM_HRESULT(DISP_E_BADINDEX, 0x8002000Bu)
#endif
#ifndef DISP_E_BADPARAMCOUNT
TESSARIX_COM_HRESULT(DISP_E_BADPARAMCOUNT, 0x8002000Eu)
#endif
#ifndef DISP_E_PARAMNOTOPTIONAL
TESSARIX_COM_HRESULT(DISP_E_PARAMNOTOPTIONAL, 0x8002000Fu)
#endif
#ifndef TYPE_E_ELEMENTNOTFOUND
TESSARIX_COM_HRESULT(TYPE_E_ELEMENTNOTFOUND, 0x8002802Bu)
#endif
#ifndef REGDB_E_CLASSNOTREG
// No server is registered for the class (in the class context asked for).
TESSARIX_COM_HRESULT(REGDB_E_CLASSNOTREG, 0x80040154u)
#endif
#ifndef CLASS_E_CLASSNOTAVAILABLE
TESSARIX_COM_HRESULT(CLASS_E_CLASSNOTAVAILABLE, 0x80040111u)
#endif
#ifndef MK_E_UNAVAILABLE
// Nothing of that class is registered in the running-object table.
TESSARIX_COM_HRESULT(MK_E_UNAVAILABLE, 0x800401E3u)
#endif
#ifndef CO_E_NOTINITIALIZED
TESSARIX_COM_HRESULT(CO_E_NOTINITIALIZED, 0x800401F0u)
#endif
#ifndef CO_E_CLASSSTRING
// The ProgID or class identifier text does not resolve.
TESSARIX_COM_HRESULT(CO_E_CLASSSTRING, 0x800401F3u)
#endif
#ifndef CO_E_SERVER_EXEC_FAILURE
TESSARIX_COM_HRESULT(CO_E_SERVER_EXEC_FAILURE, 0x80080005u)
#endif

#undef TESSARIX_COM_HRESULT

// The Windows name of a code this layer knows ("RPC_E_CALL_REJECTED"), else the code in
// hexadecimal ("0x80041234").
std::string hresultName(HResult hr);
// The system's text for a code this layer knows ("Call was rejected by callee."), else
// "Unknown error 0x80041234". The Windows implementation asks the system first.
std::string hresultMessage(HResult hr);
// The text this layer keeps for a code, whatever the platform says.
std::string knownHresultMessage(HResult hr);

}  // namespace tessarix::com
