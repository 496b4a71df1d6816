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
        std::wstring wide = widen(name);
        LPOLESTR names[1] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = raw()->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) throwFailure(hr);
        ids_[key] = id;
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

private:
    void rawInvoke(DispId id, InvokeFlags flags, const std::vector<Variant>& args, VARIANT* result) {
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        Arguments block(args, put);
        EXCEPINFO info{};
        UINT argErr = 0;
        const HRESULT hr = raw()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, block.params(),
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
