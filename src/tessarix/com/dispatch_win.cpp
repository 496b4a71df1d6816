// Automation objects of the platform: late-bound calls through IDispatch.
#include "tessarix/com/variant_win.h"

#include <map>

#include "tessarix/com/detail.h"

namespace tessarix::com::win {

namespace {

class WinEnumerator : public Enumerator {
public:
    explicit WinEnumerator(IEnumVARIANT* en) : en_(en) {}
    ~WinEnumerator() override {
        if (en_) en_->Release();
    }
    bool next(Variant& item) override {
        VARIANT v;
        VariantInit(&v);
        ULONG fetched = 0;
        const HRESULT hr = en_->Next(1, &v, &fetched);
        if (FAILED(hr)) throwFailure(hr);
        if (hr != S_OK || fetched == 0) return false;
        try {
            item = fromVariant(v);
        } catch (...) {
            VariantClear(&v);
            throw;
        }
        VariantClear(&v);
        return true;
    }
    void reset() override {
        const HRESULT hr = en_->Reset();
        if (FAILED(hr)) throwFailure(hr);
    }

private:
    IEnumVARIANT* en_;
};

// Releases a type description on every way out.
class HeldTypeInfo {
public:
    explicit HeldTypeInfo(ITypeInfo* info) : info_(info) {}
    ~HeldTypeInfo() {
        if (info_) info_->Release();
    }
    HeldTypeInfo(const HeldTypeInfo&) = delete;
    HeldTypeInfo& operator=(const HeldTypeInfo&) = delete;
    ITypeInfo* operator->() const { return info_; }
    ITypeInfo* get() const { return info_; }

private:
    ITypeInfo* info_;
};

// The type a user-defined type stands for: an enumeration its 32-bit values, an alias what it
// names, an interface an automation object; anything else any value.
VarType userDefinedType(ITypeInfo* info, HREFTYPE reference, int depth);

// The type a type description declares, as this layer's type codes: a pointer is a
// by-reference type (a pointer to an interface is the object itself), a SAFEARRAY an array of
// its elements; the platform's void and HRESULT are no value.
VarType declaredType(ITypeInfo* info, const TYPEDESC& type, int depth = 0) {
    if (depth > 8) return VT_VARIANT;
    switch (type.vt) {
        case ::VT_PTR: {
            const TYPEDESC& pointed = *type.lptdesc;
            const VarType inner = declaredType(info, pointed, depth + 1);
            if (pointed.vt == ::VT_USERDEFINED && inner == VT_DISPATCH) return VT_DISPATCH;
            return static_cast<VarType>(VT_BYREF | (inner & ~VT_BYREF));
        }
        case ::VT_SAFEARRAY:
            return static_cast<VarType>(VT_ARRAY | (declaredType(info, *type.lptdesc, depth + 1) & VT_TYPEMASK));
        case ::VT_USERDEFINED:
            return userDefinedType(info, type.hreftype, depth + 1);
        case ::VT_CARRAY:
            return VT_VARIANT;
        case ::VT_VOID:
        case ::VT_HRESULT:
            return VT_EMPTY;
        case ::VT_INT:
            return VT_I4;
        case ::VT_UINT:
            return VT_UI4;
        default:
            return static_cast<VarType>(type.vt);
    }
}

VarType userDefinedType(ITypeInfo* info, HREFTYPE reference, int depth) {
    ITypeInfo* raw = nullptr;
    if (FAILED(info->GetRefTypeInfo(reference, &raw)) || !raw) return VT_VARIANT;
    HeldTypeInfo target(raw);
    TYPEATTR* attr = nullptr;
    if (FAILED(target->GetTypeAttr(&attr)) || !attr) return VT_VARIANT;
    VarType out = VT_VARIANT;
    switch (attr->typekind) {
        case TKIND_ENUM:
            out = VT_I4;
            break;
        case TKIND_ALIAS:
            out = declaredType(target.get(), attr->tdescAlias, depth);
            break;
        case TKIND_DISPATCH:
        case TKIND_INTERFACE:
        case TKIND_COCLASS:
            out = VT_DISPATCH;
            break;
        default:
            break;
    }
    target->ReleaseTypeAttr(attr);
    return out;
}

// The description of one function, its [retval] parameter as the result.
MethodDesc describedMethod(ITypeInfo* info, const FUNCDESC& function) {
    MethodDesc out;
    out.id = function.memid;
    out.invokeKind = DISPATCH_METHOD;
    out.result = declaredType(info, function.elemdescFunc.tdesc);
    const int count = function.cParams;
    for (int i = 0; i < count; ++i) {
        const ELEMDESC& element = function.lprgelemdescParam[i];
        const USHORT flags = element.paramdesc.wParamFlags;
        if (flags & PARAMFLAG_FRETVAL) {
            out.result = static_cast<VarType>(declaredType(info, element.tdesc) & ~VT_BYREF);
            continue;
        }
        if (flags & PARAMFLAG_FLCID) continue;
        ParamDesc param;
        param.type = declaredType(info, element.tdesc);
        param.out = (flags & PARAMFLAG_FOUT) != 0;
        param.in = (flags & PARAMFLAG_FIN) != 0 || !param.out;
        param.optional = (flags & PARAMFLAG_FOPT) != 0 || (function.cParamsOpt > 0 && i >= count - function.cParamsOpt);
        out.params.push_back(param);
    }
    return out;
}

class WinDispatch : public Dispatch {
public:
    explicit WinDispatch(IUnknown* object) {
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity_));
        if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_)))) dispatch_ = nullptr;
    }
    ~WinDispatch() override {
        if (dispatch_) dispatch_->Release();
        if (identity_) identity_->Release();
    }

    IDispatch* raw() const {
        if (!dispatch_) throw ComError(E_NOINTERFACE);
        return dispatch_;
    }

    DispId idOfName(std::string_view name) override {
        const std::string key = detail::lower(name);
        if (const auto it = ids_.find(key); it != ids_.end()) return it->second;
        const DispId id = askIdOfName(name);
        ids_[key] = id;
        return id;
    }

    DispId askIdOfName(std::string_view name) override {
        std::wstring wide = widen(name);
        LPOLESTR names[1] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = raw()->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) throwFailure(hr);
        return id;
    }

    Variant invoke(DispId id, InvokeFlags flags, const std::vector<Variant>& args) override {
        VARIANT result;
        VariantInit(&result);
        // The answer is cleared on every way out, also when what the member wrote back into a
        // by-reference argument cannot be read after the call succeeded.
        try {
            rawInvoke(id, flags, args, &result);
            Variant out = fromVariant(result);
            VariantClear(&result);
            return out;
        } catch (...) {
            VariantClear(&result);
            throw;
        }
    }

    std::unique_ptr<Enumerator> newEnum() override {
        VARIANT result;
        VariantInit(&result);
        rawInvoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &result);
        IUnknown* unk = nullptr;
        if (V_VT(&result) == VT_UNKNOWN) unk = V_UNKNOWN(&result);
        if (V_VT(&result) == VT_DISPATCH) unk = V_DISPATCH(&result);
        IEnumVARIANT* en = nullptr;
        const HRESULT hr = unk ? unk->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&en)) : E_NOINTERFACE;
        VariantClear(&result);
        if (FAILED(hr)) throwFailure(hr);
        return std::make_unique<WinEnumerator>(en);
    }

    std::string typeName() const override {
        if (!dispatch_) return {};
        UINT count = 0;
        if (FAILED(dispatch_->GetTypeInfoCount(&count)) || count == 0) return {};
        ITypeInfo* info = nullptr;
        if (FAILED(dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || !info) return {};
        BSTR name = nullptr;
        std::string out;
        if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) out = narrow(name);
        SysFreeString(name);
        info->Release();
        return out;
    }

    const void* identity() const override { return identity_; }

    MethodDesc methodDescription(std::string_view name) override {
        UINT count = 0;
        HRESULT hr = raw()->GetTypeInfoCount(&count);
        if (FAILED(hr)) throwFailure(hr);
        if (count == 0) throw ComError(E_NOTIMPL);
        ITypeInfo* rawInfo = nullptr;
        hr = raw()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &rawInfo);
        if (FAILED(hr)) throwFailure(hr);
        if (!rawInfo) throw ComError(E_NOTIMPL);
        HeldTypeInfo info(rawInfo);
        std::wstring wide = widen(name);
        LPOLESTR names[1] = {wide.data()};
        MEMBERID member = MEMBERID_NIL;
        hr = info->GetIDsOfNames(names, 1, &member);
        if (FAILED(hr)) throwFailure(hr);
        TYPEATTR* attr = nullptr;
        hr = info->GetTypeAttr(&attr);
        if (FAILED(hr)) throwFailure(hr);
        const WORD functions = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        for (WORD i = 0; i < functions; ++i) {
            FUNCDESC* function = nullptr;
            hr = info->GetFuncDesc(i, &function);
            if (FAILED(hr)) throwFailure(hr);
            if (function->memid != member || function->invkind != INVOKE_FUNC) {
                info->ReleaseFuncDesc(function);
                continue;
            }
            try {
                MethodDesc out = describedMethod(info.get(), *function);
                info->ReleaseFuncDesc(function);
                return out;
            } catch (...) {
                info->ReleaseFuncDesc(function);
                throw;
            }
        }
        throw ComError(DISP_E_MEMBERNOTFOUND);
    }

private:
    void rawInvoke(DispId id, InvokeFlags flags, const std::vector<Variant>& args, VARIANT* result) {
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        Arguments block(args, put);
        EXCEPINFO info{};
        UINT argErr = 0;
        // Locale 0 (neutral), as the readers of the CADs' automation servers call them: the
        // servers read no number or text by the caller's locale.
        const HRESULT hr = raw()->Invoke(id, IID_NULL, 0, flags, block.params(),
                                         put ? nullptr : result, &info, &argErr);
        if (FAILED(hr)) {
            std::optional<unsigned> position;
            if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) position = block.argumentPosition(argErr);
            throwFailure(hr, &info, position);
        }
        block.writeBack();
    }

    IUnknown* identity_ = nullptr;
    IDispatch* dispatch_ = nullptr;
    std::map<std::string, DISPID> ids_;

    friend IDispatch* rawDispatch(const DispatchPtr& object);
};

}  // namespace

DispatchPtr wrap(IUnknown* object) {
    if (!object) return nullptr;
    return std::make_shared<WinDispatch>(object);
}

IDispatch* rawDispatch(const DispatchPtr& object) {
    const auto* own = dynamic_cast<const WinDispatch*>(object.get());
    if (!own) throw ComError(DISP_E_TYPEMISMATCH);
    return own->raw();
}

}  // namespace tessarix::com::win
