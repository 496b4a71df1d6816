#pragma once
// Between this layer's values and the platform's automation values (Windows only; included
// by the *_win.cpp files after this layer's own headers).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tessarix/com/dispatch.h"
#include "tessarix/com/errors.h"
#include "tessarix/com/guid.h"
#include "tessarix/com/variant.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

namespace tessarix::com::win {

std::wstring widen(std::string_view utf8);
std::string narrow(const wchar_t* utf16, std::size_t length);
std::string narrow(BSTR text);  // a null BSTR is the empty text

GUID toGuid(const Guid& id);
Guid fromGuid(const GUID& id);

// Throws the ComError of a failed call, with the object's exception information when given
// (its strings are freed) and the position, in argument order, of the argument at fault.
[[noreturn]] void throwFailure(HRESULT hr, EXCEPINFO* info = nullptr, std::optional<unsigned> argError = std::nullopt);

// An automation object over an interface pointer (its reference is taken, not stolen). A
// pointer that is no IDispatch gives an object whose calls fail with E_NOINTERFACE.
DispatchPtr wrap(IUnknown* object);
// The interface behind an object of the platform (borrowed); DISP_E_TYPEMISMATCH for an
// object that is not one (a simulated object cannot be handed to a real program).
IDispatch* rawDispatch(const DispatchPtr& object);

// A value as the platform's VARIANT, owning what it holds (free it with VariantClear). A
// by-reference holder is not accepted here: Arguments handles those.
void toVariant(const Variant& value, VARIANT& out);
// The platform's VARIANT as a value; a by-reference VARIANT gives the value it points to.
Variant fromVariant(const VARIANT& in);

// The argument block of one Invoke: values in reverse order as DISPPARAMS wants them, holders
// backed by storage of their own whose contents go back into the holders after the call.
class Arguments {
public:
    Arguments(const std::vector<Variant>& args, bool propertyPut);
    ~Arguments();
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    DISPPARAMS* params() { return &params_; }
    // Copies what the callee wrote into the holders.
    void writeBack();
    // The position in argument order of DISPPARAMS index `index`.
    unsigned argumentPosition(unsigned index) const;

private:
    std::vector<Variant> holders_;   // by argument position; empty when not a holder
    std::vector<VARIANT> slots_;     // reverse order
    std::vector<VARIANT> backing_;   // by argument position
    std::vector<bool> isHolder_;
    DISPID putId_ = DISPID_PROPERTYPUT;
    DISPPARAMS params_{};
};

}  // namespace tessarix::com::win
