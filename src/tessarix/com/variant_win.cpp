// Conversions between this layer's values and the platform's VARIANT and SAFEARRAY.
#include "tessarix/com/variant_win.h"

#include <cstring>

namespace tessarix::com::win {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* utf16, std::size_t length) {
    if (!utf16 || length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::string narrow(BSTR text) { return text ? narrow(text, SysStringLen(text)) : std::string(); }

GUID toGuid(const Guid& id) {
    GUID g{};
    g.Data1 = id.data1;
    g.Data2 = id.data2;
    g.Data3 = id.data3;
    std::memcpy(g.Data4, id.data4.data(), 8);
    return g;
}

Guid fromGuid(const GUID& g) {
    Guid id;
    id.data1 = static_cast<std::uint32_t>(g.Data1);
    id.data2 = g.Data2;
    id.data3 = g.Data3;
    std::memcpy(id.data4.data(), g.Data4, 8);
    return id;
}

void throwFailure(HRESULT hr, EXCEPINFO* info, std::optional<unsigned> argError) {
    std::optional<ExcepInfo> details;
    if (info && hr == DISP_E_EXCEPTION) {
        if (info->pfnDeferredFillIn) info->pfnDeferredFillIn(info);
        ExcepInfo e;
        e.code = info->wCode;
        e.source = narrow(info->bstrSource);
        e.description = narrow(info->bstrDescription);
        e.helpFile = narrow(info->bstrHelpFile);
        e.helpContext = info->dwHelpContext;
        e.scode = static_cast<HResult>(info->scode);
        details = std::move(e);
    }
    if (info) {
        SysFreeString(info->bstrSource);
        SysFreeString(info->bstrDescription);
        SysFreeString(info->bstrHelpFile);
        info->bstrSource = info->bstrDescription = info->bstrHelpFile = nullptr;
    }
    throw ComError(static_cast<HResult>(hr), std::move(details), argError);
}

namespace {

std::size_t elementSize(VarType vt) {
    switch (vt) {
        case VT_I1: case VT_UI1: return 1;
        case VT_I2: case VT_UI2: case VT_BOOL: return 2;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
        case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
        case VT_BSTR: return sizeof(BSTR);
        case VT_DISPATCH: case VT_UNKNOWN: return sizeof(IUnknown*);
        case VT_DECIMAL: return sizeof(DECIMAL);
        case VT_VARIANT: return sizeof(VARIANT);
        default: throw ComError(DISP_E_BADVARTYPE);
    }
}

template <class T>
void store(void* slot, T value) { std::memcpy(slot, &value, sizeof(T)); }

template <class T>
T load(const void* slot) {
    T value;
    std::memcpy(&value, slot, sizeof(T));
    return value;
}

// Writes one value of type `vt` into storage of that type (owning what it holds).
void writeScalar(void* slot, VarType vt, const Variant& value) {
    const Variant v = vt == VT_VARIANT ? value.deref() : value.changeType(vt);
    switch (vt) {
        case VT_I1: store(slot, static_cast<CHAR>(v.toInt())); break;
        case VT_I2: store(slot, static_cast<SHORT>(v.toInt())); break;
        case VT_I4: store(slot, static_cast<LONG>(v.toInt())); break;
        case VT_INT: store(slot, static_cast<INT>(v.toInt())); break;
        case VT_I8: store(slot, static_cast<LONGLONG>(v.toInt())); break;
        case VT_UI1: store(slot, static_cast<BYTE>(v.toInt())); break;
        case VT_UI2: store(slot, static_cast<USHORT>(v.toInt())); break;
        case VT_UI4: store(slot, static_cast<ULONG>(v.toInt())); break;
        case VT_UINT: store(slot, static_cast<UINT>(v.toInt())); break;
        case VT_UI8: store(slot, static_cast<ULONGLONG>(v.toUInt64())); break;
        case VT_R4: store(slot, static_cast<FLOAT>(v.toDouble())); break;
        case VT_R8: store(slot, static_cast<DOUBLE>(v.toDouble())); break;
        case VT_CY: {
            CY cy;
            if (FAILED(VarCyFromR8(v.toDouble(), &cy))) throw ComError(DISP_E_OVERFLOW);
            store(slot, cy);
            break;
        }
        case VT_DECIMAL: {
            DECIMAL dec;
            if (FAILED(VarDecFromR8(v.toDouble(), &dec))) throw ComError(DISP_E_OVERFLOW);
            store(slot, dec);
            break;
        }
        case VT_DATE: store(slot, static_cast<DATE>(v.toOleDate())); break;
        case VT_BOOL: store(slot, static_cast<VARIANT_BOOL>(v.toBool() ? VARIANT_TRUE : VARIANT_FALSE)); break;
        case VT_ERROR: store(slot, static_cast<SCODE>(v.toError())); break;
        case VT_BSTR: {
            const std::wstring w = widen(v.toString());
            BSTR b = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
            if (!b) throw ComError(E_OUTOFMEMORY);
            store(slot, b);
            break;
        }
        case VT_DISPATCH: {
            IDispatch* p = v.toDispatch() ? rawDispatch(v.toDispatch()) : nullptr;
            if (p) p->AddRef();
            store(slot, p);
            break;
        }
        case VT_UNKNOWN: {
            IUnknown* p = v.toDispatch() ? static_cast<IUnknown*>(rawDispatch(v.toDispatch())) : nullptr;
            if (p) p->AddRef();
            store(slot, p);
            break;
        }
        case VT_VARIANT: {
            VARIANT tmp;
            toVariant(v, tmp);
            store(slot, tmp);
            break;
        }
        default:
            throw ComError(DISP_E_BADVARTYPE);
    }
}

Variant readScalar(const void* slot, VarType vt) {
    switch (vt) {
        case VT_I1: return Variant::ofType(VT_I1, static_cast<int>(load<CHAR>(slot)));
        case VT_I2: return Variant::ofType(VT_I2, static_cast<int>(load<SHORT>(slot)));
        case VT_I4: return Variant(static_cast<int>(load<LONG>(slot)));
        case VT_INT: return Variant::ofType(VT_INT, static_cast<int>(load<INT>(slot)));
        case VT_I8: return Variant::ofType(VT_I8, static_cast<long long>(load<LONGLONG>(slot)));
        case VT_UI1: return Variant::ofType(VT_UI1, static_cast<int>(load<BYTE>(slot)));
        case VT_UI2: return Variant::ofType(VT_UI2, static_cast<int>(load<USHORT>(slot)));
        case VT_UI4: return Variant::ofType(VT_UI4, static_cast<long long>(load<ULONG>(slot)));
        case VT_UINT: return Variant::ofType(VT_UINT, static_cast<long long>(load<UINT>(slot)));
        case VT_UI8: return Variant::ofType(VT_UI8, static_cast<unsigned long long>(load<ULONGLONG>(slot)));
        case VT_R4: return Variant(load<FLOAT>(slot));
        case VT_R8: return Variant(load<DOUBLE>(slot));
        case VT_DATE: return Variant::date(load<DATE>(slot));
        case VT_BOOL: return Variant(load<VARIANT_BOOL>(slot) != VARIANT_FALSE);
        case VT_ERROR: return Variant::error(static_cast<HResult>(load<SCODE>(slot)));
        case VT_BSTR: return Variant(narrow(load<BSTR>(slot)));
        case VT_CY: return Variant::currency(static_cast<double>(load<CY>(slot).int64) / 10000.0);
        case VT_DECIMAL: {
            DECIMAL dec = load<DECIMAL>(slot);
            double d = 0;
            if (FAILED(VarR8FromDec(&dec, &d))) throw ComError(DISP_E_OVERFLOW);
            return Variant::decimal(d);
        }
        case VT_DISPATCH: return Variant(wrap(load<IDispatch*>(slot)));
        case VT_UNKNOWN: return Variant::ofType(VT_UNKNOWN, Variant(wrap(load<IUnknown*>(slot))));
        case VT_VARIANT: return fromVariant(load<VARIANT>(slot));
        default: throw ComError(DISP_E_BADVARTYPE);
    }
}

SAFEARRAY* toSafeArray(const SafeArray& arr) {
    const VarType elem = arr.elementType();
    std::vector<SAFEARRAYBOUND> bounds;
    for (const auto& b : arr.bounds()) bounds.push_back(SAFEARRAYBOUND{b.count, b.lower});
    if (bounds.empty()) bounds.push_back(SAFEARRAYBOUND{0, 0});
    SAFEARRAY* psa = SafeArrayCreate(elem, static_cast<UINT>(bounds.size()), bounds.data());
    if (!psa) throw ComError(E_OUTOFMEMORY);
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(psa, &data);
    if (FAILED(hr)) {
        SafeArrayDestroy(psa);
        throwFailure(hr);
    }
    const std::size_t size = elementSize(elem);
    try {
        // Both keep the first index varying fastest.
        for (std::size_t i = 0; i < arr.size(); ++i) {
            writeScalar(static_cast<char*>(data) + i * size, elem, arr.elements()[i]);
        }
    } catch (...) {
        SafeArrayUnaccessData(psa);
        SafeArrayDestroy(psa);
        throw;
    }
    SafeArrayUnaccessData(psa);
    return psa;
}

Variant fromSafeArray(SAFEARRAY* psa, VarType declared) {
    if (!psa) return Variant(SafeArray(declared, {ArrayBound{0, 0}}));
    VARTYPE elem = declared;
    if (FAILED(SafeArrayGetVartype(psa, &elem))) elem = declared;
    const UINT dims = SafeArrayGetDim(psa);
    std::vector<ArrayBound> bounds;
    for (UINT d = 1; d <= dims; ++d) {
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(psa, d, &lo);
        SafeArrayGetUBound(psa, d, &hi);
        bounds.push_back(ArrayBound{static_cast<std::int32_t>(lo), static_cast<std::uint32_t>(hi - lo + 1)});
    }
    // Currency and decimal elements come back as floating numbers.
    const VarType kept = (elem == VT_CY || elem == VT_DECIMAL) ? static_cast<VarType>(VT_R8) : elem;
    SafeArray out(kept, bounds);
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(psa, &data);
    if (FAILED(hr)) throwFailure(hr);
    try {
        const std::size_t size = elementSize(elem);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out.setElement(i, readScalar(static_cast<const char*>(data) + i * size, elem));
        }
    } catch (...) {
        SafeArrayUnaccessData(psa);
        throw;
    }
    SafeArrayUnaccessData(psa);
    return Variant(std::move(out));
}

// The address a by-reference VARIANT of type `vt` points to inside `backing`.
void* addressIn(VARIANT& backing, VarType vt) {
    if (vt == VT_VARIANT) return &backing;
    if (vt & VT_ARRAY) return &V_ARRAY(&backing);
    switch (vt) {
        case VT_I1: return &V_I1(&backing);
        case VT_I2: return &V_I2(&backing);
        case VT_I4: return &V_I4(&backing);
        case VT_INT: return &V_INT(&backing);
        case VT_I8: return &V_I8(&backing);
        case VT_UI1: return &V_UI1(&backing);
        case VT_UI2: return &V_UI2(&backing);
        case VT_UI4: return &V_UI4(&backing);
        case VT_UINT: return &V_UINT(&backing);
        case VT_UI8: return &V_UI8(&backing);
        case VT_R4: return &V_R4(&backing);
        case VT_R8: return &V_R8(&backing);
        case VT_CY: return &V_CY(&backing);
        case VT_DECIMAL: return &V_DECIMAL(&backing);
        case VT_DATE: return &V_DATE(&backing);
        case VT_BOOL: return &V_BOOL(&backing);
        case VT_ERROR: return &V_ERROR(&backing);
        case VT_BSTR: return &V_BSTR(&backing);
        case VT_DISPATCH: return &V_DISPATCH(&backing);
        case VT_UNKNOWN: return &V_UNKNOWN(&backing);
        default: throw ComError(DISP_E_BADVARTYPE);
    }
}

}  // namespace

void toVariant(const Variant& value, VARIANT& out) {
    VariantInit(&out);
    if (value.isByRef()) throw ComError(DISP_E_TYPEMISMATCH);
    const VarType vt = value.vt();
    if (vt & VT_ARRAY) {
        V_ARRAY(&out) = toSafeArray(value.toArray());
        V_VT(&out) = vt;
        return;
    }
    if (vt == VT_EMPTY || vt == VT_NULL) {
        V_VT(&out) = vt;
        return;
    }
    writeScalar(addressIn(out, vt), vt, value);
    V_VT(&out) = vt;
}

Variant fromVariant(const VARIANT& in) {
    const VARTYPE vt = V_VT(&in);
    const VarType base = vt & VT_TYPEMASK;
    if (vt & VT_BYREF) {
        if (vt & VT_ARRAY) return fromSafeArray(in.pparray ? *in.pparray : nullptr, base);
        if (base == VT_VARIANT) return in.pvarVal ? fromVariant(*in.pvarVal) : Variant();
        return readScalar(in.byref, base);
    }
    if (vt & VT_ARRAY) return fromSafeArray(V_ARRAY(&in), base);
    switch (base) {
        case VT_EMPTY: return Variant();
        case VT_NULL: return Variant::null();
        case VT_DECIMAL: return readScalar(&in.decVal, VT_DECIMAL);
        default: return readScalar(addressIn(const_cast<VARIANT&>(in), base), base);
    }
}

// ---- argument blocks ------------------------------------------------------------------------

Arguments::Arguments(const std::vector<Variant>& args, bool propertyPut)
    : holders_(args.size()), slots_(args.size()), backing_(args.size()), isHolder_(args.size(), false) {
    const std::size_t n = args.size();
    for (auto& s : slots_) VariantInit(&s);
    for (auto& b : backing_) VariantInit(&b);
    try {
        for (std::size_t i = 0; i < n; ++i) {
            VARIANT& slot = slots_[n - 1 - i];
            const Variant& arg = args[i];
            if (arg.isByRef()) {
                const VarType target = arg.vt() & ~VT_BYREF;
                VARIANT& store = backing_[i];
                if (target == VT_VARIANT) {
                    toVariant(arg.deref(), store);
                } else {
                    toVariant(arg.deref().changeType(target), store);
                }
                V_VT(&slot) = static_cast<VARTYPE>(VT_BYREF | target);
                slot.byref = addressIn(store, target);
                holders_[i] = arg;
                isHolder_[i] = true;
            } else {
                toVariant(arg, slot);
            }
        }
    } catch (...) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!isHolder_[i]) VariantClear(&slots_[n - 1 - i]);
            VariantClear(&backing_[i]);
        }
        throw;
    }
    params_.cArgs = static_cast<UINT>(n);
    params_.rgvarg = slots_.empty() ? nullptr : slots_.data();
    if (propertyPut) {
        params_.cNamedArgs = 1;
        params_.rgdispidNamedArgs = &putId_;
    }
}

Arguments::~Arguments() {
    const std::size_t n = slots_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!isHolder_[i]) VariantClear(&slots_[n - 1 - i]);
        VariantClear(&backing_[i]);
    }
}

void Arguments::writeBack() {
    for (std::size_t i = 0; i < holders_.size(); ++i) {
        if (isHolder_[i]) holders_[i].assign(fromVariant(backing_[i]));
    }
}

unsigned Arguments::argumentPosition(unsigned index) const {
    const auto n = static_cast<unsigned>(slots_.size());
    return index < n ? n - 1 - index : index;
}

}  // namespace tessarix::com::win
