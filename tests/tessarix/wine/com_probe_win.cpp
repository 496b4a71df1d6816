// The probe as a COM object of its own: IDispatch and IEnumVARIANT written by hand from the
// automation documentation, so that the layer meets a callee that checks what it is given
// (arguments last first, the named argument of a property put, by-reference storage) and
// counts every reference taken and given back.
#include "../com_probe.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessarix/com/variant_win.h"

namespace com_probe {

namespace {

// Every object the probes hand out, kept until referenceFaults() has looked at them: an
// object whose count reached zero stays in memory, so that a release too many is seen and
// counted instead of freeing memory twice.
class ProbeCounted {
public:
    explicit ProbeCounted(std::string kind);
    // Virtual because the pool deletes the objects through this base.
    virtual ~ProbeCounted() = default;

    // An AddRef at zero is noted as a use after release and still counts up, so the later releases
    // remain balanced.
    ULONG addRefCounted() {
        if (refs_ == 0) ++callsAfterRelease_;
        return static_cast<ULONG>(++refs_);
    }
    // At zero the count stays where it is and the extra release is tallied apart. The count
    // therefore never goes negative, and anything but zero at the end means references not given
    // back.
    ULONG releaseCounted() {
        if (refs_ == 0) {
            ++overReleases_;
            return 0;
        }
        return static_cast<ULONG>(--refs_);
    }
    // A call on an object nobody holds any more.
    void checkAlive() {
        if (refs_ == 0) ++callsAfterRelease_;
    }
    // Empty when everything was given back. Each finding ends with a separator, so the texts of
    // several objects can simply be joined, as in "probe still has 1 reference(s); ".
    std::string faults() const {
        std::string out;
        if (refs_ != 0) out += kind_ + " still has " + std::to_string(refs_) + " reference(s); ";
        if (overReleases_ != 0) out += kind_ + " released " + std::to_string(overReleases_) + " time(s) too often; ";
        if (callsAfterRelease_ != 0) {
            out += kind_ + " used " + std::to_string(callsAfterRelease_) + " time(s) after its last release; ";
        }
        return out;
    }

private:
    std::string kind_;
    long refs_ = 1;  // the creator's reference
    int overReleases_ = 0;
    int callsAfterRelease_ = 0;
};

// Owns the memory of the objects, whatever their reference counts say. Neither the pool nor the
// counts are locked, so the probes are for use from one thread at a time.
std::vector<std::unique_ptr<ProbeCounted>>& probePool() {
    static std::vector<std::unique_ptr<ProbeCounted>> pool;
    return pool;
}

ProbeCounted::ProbeCounted(std::string kind) : kind_(std::move(kind)) {}

// The string belongs to whoever receives it, usually through a VARIANT whose VariantClear frees
// it.
BSTR probeBstr(const wchar_t* text) { return SysAllocString(text); }

// Served by both the enumerator and Item. Their number, 3, is written out in ProbeEnum, Count and
// Item, so a change of length has to be made there too.
const wchar_t* const kProbeNames[] = {L"alpha", L"beta", L"gamma"};

// IUnknown of an object that offers one interface besides it, with counted references.
template <class Interface>
class ProbeUnknown : public Interface, public ProbeCounted {
public:
    ProbeUnknown(std::string kind, const IID& iid) : ProbeCounted(std::move(kind)), iid_(iid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        checkAlive();
        // Both ids get the same pointer, so a caller comparing IUnknown pointers sees one object.
        // Other interfaces are refused with a null pointer and no reference taken.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *out = static_cast<Interface*>(this);
            addRefCounted();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRefCounted(); }
    // Reaching zero deletes nothing; the object stays in the pool so that later calls on it can be
    // counted.
    ULONG STDMETHODCALLTYPE Release() override { return releaseCounted(); }

private:
    // A reference, not a copy: it must be bound to an id that outlives the object, such as the
    // constants IID_IDispatch and IID_IEnumVARIANT.
    const IID& iid_;
};

// The enumerator _NewEnum answers.
class ProbeEnum final : public ProbeUnknown<IEnumVARIANT> {
public:
    explicit ProbeEnum(ULONG position = 0) : ProbeUnknown("enumerator", IID_IEnumVARIANT), position_(position) {}

    // Hands out what is left, up to the number wanted, and answers S_FALSE when that is fewer.
    // From position 1 with 5 wanted it gives beta and gamma, sets fetched to 2 and returns
    // S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, VARIANT* items, ULONG* fetched) override {
        checkAlive();
        ULONG n = 0;
        while (n < wanted && position_ < 3) {
            // The slots may hold garbage on entry, so they are initialised; VariantClear would try
            // to free whatever they seem to contain.
            VariantInit(&items[n]);
            V_VT(&items[n]) = VT_BSTR;
            V_BSTR(&items[n]) = probeBstr(kProbeNames[position_++]);
            ++n;
        }
        if (fetched) *fetched = n;
        return n == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG n) override {
        checkAlive();
        // The position may pass the end; Next then finds nothing left. From the start, Skip(3) is
        // S_OK and Skip(4) is S_FALSE.
        position_ += n;
        return position_ <= 3 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        checkAlive();
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
        checkAlive();
        // The copy goes on from the same position with a count of its own. Its first reference
        // belongs to the caller, while the pool keeps the memory.
        auto* copy = new ProbeEnum(position_);
        probePool().emplace_back(copy);
        *out = copy;
        return S_OK;
    }

private:
    ULONG position_;
};

// The ids start at 1, so 0, the DISPID_VALUE of a default member, falls to the default branch of
// Invoke and is not found.
enum ProbeMember : DISPID {
    kProbeJoin = 1,
    kProbeEcho,
    kProbeCell,
    kProbeFill,
    kProbeTwice,
    kProbeFail,
    kProbeCount,
    kProbeItem,
    kProbeSelf,
    kProbeChild,
    kProbeOdd,
    kProbeLocale,
    kProbeNamesAsked,
};

// What GetIDsOfNames searches. A new member needs an id above, a row here and a case in Invoke;
// _NewEnum has the fixed id that automation reserves for it.
const std::pair<const wchar_t*, DISPID> kProbeMembers[] = {
    {L"Join", kProbeJoin},   {L"Echo", kProbeEcho},   {L"Cell", kProbeCell},   {L"Fill", kProbeFill},
    {L"Twice", kProbeTwice}, {L"Fail", kProbeFail},   {L"Count", kProbeCount}, {L"Item", kProbeItem},
    {L"Self", kProbeSelf},   {L"Child", kProbeChild}, {L"Odd", kProbeOdd},
    {L"Locale", kProbeLocale}, {L"NamesAsked", kProbeNamesAsked},
    {L"_NewEnum", DISPID_NEWENUM},
};

// Writes `value` into the storage a by-reference argument points to, converted to its type,
// freeing what was there. DISP_E_TYPEMISMATCH for an argument passed by value.
HRESULT probeWriteOut(VARIANT* arg, const VARIANT& value) {
    if (!(V_VT(arg) & VT_BYREF)) return DISP_E_TYPEMISMATCH;
    // Leaves the type of the storage pointed to: VT_BYREF | VT_I4 becomes VT_I4.
    const VARTYPE target = V_VT(arg) & ~VT_BYREF;
    auto* source = const_cast<VARIANT*>(&value);  // the platform's declarations lack const
    // A VARIANT can hold any type, so the value is copied as it is, without conversion.
    if (target == VT_VARIANT) {
        VariantClear(V_VARIANTREF(arg));
        return VariantCopy(V_VARIANTREF(arg), source);
    }
    VARIANT converted;
    VariantInit(&converted);
    // Converting comes before freeing, so a failed conversion leaves the caller's storage as it
    // was.
    const HRESULT hr = VariantChangeType(&converted, source, 0, target);
    if (FAILED(hr)) return hr;
    if (target & VT_ARRAY) {
        // The old array goes and the converted one moves in. The caller owns it from then on, so
        // `converted` must not be cleared.
        SafeArrayDestroy(*V_ARRAYREF(arg));
        *V_ARRAYREF(arg) = V_ARRAY(&converted);
        return S_OK;
    }
    switch (target) {
        case VT_BSTR:
            // Ownership moves here as with the array: clearing `converted` afterwards would free
            // the string the caller now holds. The number types own nothing and are plain
            // assignments.
            SysFreeString(*V_BSTRREF(arg));
            *V_BSTRREF(arg) = V_BSTR(&converted);
            return S_OK;
        case VT_I4: *V_I4REF(arg) = V_I4(&converted); return S_OK;
        case VT_I2: *V_I2REF(arg) = V_I2(&converted); return S_OK;
        case VT_R8: *V_R8REF(arg) = V_R8(&converted); return S_OK;
        case VT_BOOL: *V_BOOLREF(arg) = V_BOOL(&converted); return S_OK;
        default:
            // The conversion worked but the type is not one handled above, so the converted value
            // is dropped instead of handed over.
            VariantClear(&converted);
            return DISP_E_BADVARTYPE;
    }
}

// The value of an argument, through a reference when it is one.
VARIANT& probeValueOf(VARIANT& arg) {
    // Only a reference to a whole VARIANT is followed here. Typed references such as VT_BYREF |
    // VT_I4 pass unchanged, since VariantChangeType reads through those itself.
    if (V_VT(&arg) == (VT_BYREF | VT_VARIANT)) return *V_VARIANTREF(&arg);
    return arg;
}

// Late binding only: a caller asks GetIDsOfNames for an id and passes it to Invoke, which does all
// the work. Cells and the count of name queries belong to one object, so a probe from Child starts
// with none.
class ProbeObject final : public ProbeUnknown<IDispatch> {
public:
    ProbeObject() : ProbeUnknown("probe", IID_IDispatch) {}
    ~ProbeObject() override {
        // The cells hold copies of their own, which are freed when the pool destroys the object,
        // not at the last Release.
        for (auto& [key, value] : cells_) VariantClear(&value);
    }

    // Zero says there is no type information, and GetTypeInfo refuses accordingly, so callers have
    // to go by names.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        checkAlive();
        // Counted on each call, whatever its outcome; NamesAsked reports it.
        ++namesAsked_;
        if (count == 0) return S_OK;
        // Each id is set first, so names that are not found are already marked when the method
        // returns.
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (const auto& [name, id] : kProbeMembers) {
            // The first name is the member, matched without regard to case; further names would be
            // arguments. The probe knows no argument names, so a query with more than one fails
            // even though ids[0] is filled in.
            if (_wcsicmp(name, names[0]) == 0) {
                ids[0] = id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    // Checks the shape of the call first, then the flags and argument count of each member. Every
    // early return comes before anything is written to the result, so only calls that reach the
    // end have something in `scratch` to free. A new member has to keep to that.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excepInfo, UINT* argErr) override {
        checkAlive();
        const LCID calledWith = locale;
        if (!params) return E_INVALIDARG;
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        // A property put names its value (the last argument, first in rgvarg) DISPID_PROPERTYPUT;
        // nothing else takes named arguments.
        if (put) {
            // Exactly one named argument, the value, is accepted. A put without it could not be
            // told from a call with one index more.
            if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
                params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
                return DISP_E_PARAMNOTFOUND;
            }
        } else if (params->cNamedArgs != 0) {
            return DISP_E_NONAMEDARGS;
        }
        // Leaves out the value of a put: setting Cell(1, 2) passes three arguments, of which two
        // are positional.
        const UINT positional = params->cArgs - params->cNamedArgs;
        // Argument i (first first) lives at rgvarg[cArgs - 1 - i].
        auto arg = [&](UINT i) -> VARIANT& { return params->rgvarg[params->cArgs - 1 - i]; };
        // argErr counts as rgvarg does, from the last argument: of three arguments the first is
        // reported as 2.
        auto rgIndex = [&](UINT i) { return params->cArgs - 1 - i; };
        // Argument i as a whole number; false (the argument named in argErr) when it is none.
        auto wholeNumber = [&](UINT i, LONG& out) {
            VARIANT n;
            VariantInit(&n);
            if (FAILED(VariantChangeType(&n, &probeValueOf(arg(i)), 0, VT_I4))) {
                if (argErr) *argErr = rgIndex(i);
                return false;
            }
            out = V_I4(&n);
            return true;
        };
        // Takes the answer when the caller wants none. It is cleared at the end, which frees the
        // string or gives back the object reference; without that, a Self call without a result
        // would show up as a leaked reference.
        VARIANT scratch;
        VariantInit(&scratch);
        if (!result) result = &scratch;  // callers may ask for no result
        // A caller may set both the method and the get flag, as late-bound callers do when they
        // cannot tell which it is. The members test for the flag they need, so such a call reaches
        // Join as well as Count.
        const bool method = (flags & DISPATCH_METHOD) != 0;
        const bool get = (flags & DISPATCH_PROPERTYGET) != 0;

        HRESULT hr = S_OK;
        switch (id) {
            // Joins two or three arguments as text, in the caller's order: 1 and "b" give "1|b".
            // The optional third shows whether argument counts are passed on correctly.
            case kProbeJoin: {
                if (!method) return DISP_E_MEMBERNOTFOUND;
                if (positional < 2 || positional > 3) return DISP_E_BADPARAMCOUNT;
                std::wstring joined;
                for (UINT i = 0; i < positional; ++i) {
                    VARIANT text;
                    VariantInit(&text);
                    hr = VariantChangeType(&text, &probeValueOf(arg(i)), 0, VT_BSTR);
                    if (FAILED(hr)) {
                        if (argErr) *argErr = rgIndex(i);
                        return hr;
                    }
                    if (i) joined += L"|";
                    // The length is taken from the BSTR, so a zero character inside the text does
                    // not cut it short.
                    joined.append(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
                    VariantClear(&text);
                }
                V_VT(result) = VT_BSTR;
                V_BSTR(result) = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
                break;
            }
            case kProbeEcho:
                if (!method) return DISP_E_MEMBERNOTFOUND;
                if (positional != 1) return DISP_E_BADPARAMCOUNT;
                // Copies through a reference, so the answer is a value of its own and does not
                // point into the caller's storage.
                hr = VariantCopyInd(result, &arg(0));
                break;
            case kProbeCell: {
                // Refuses a pure method call; with the get flag beside it the call counts as a
                // read.
                if (method && !get) return DISP_E_MEMBERNOTFOUND;
                if (positional != 2) return DISP_E_BADPARAMCOUNT;
                std::pair<LONG, LONG> key;
                for (UINT i = 0; i < 2; ++i) {
                    if (!wholeNumber(i, i == 0 ? key.first : key.second)) return DISP_E_TYPEMISMATCH;
                }
                if (put) {
                    // A new map entry is zeroed, which is VT_EMPTY, so clearing it is valid on the
                    // first write as well as on later ones.
                    VARIANT& cell = cells_[key];
                    VariantClear(&cell);
                    // rgvarg[0] is the value of the put; the two indices lie behind it.
                    hr = VariantCopyInd(&cell, &params->rgvarg[0]);
                } else {
                    const auto it = cells_.find(key);
                    // A cell never written is no error: the call succeeds and the result stays as
                    // it came in.
                    if (it != cells_.end()) hr = VariantCopy(result, &it->second);
                }
                break;
            }
            case kProbeFill: {
                if (!method) return DISP_E_MEMBERNOTFOUND;
                if (positional != 2) return DISP_E_BADPARAMCOUNT;
                VARIANT number;
                VariantInit(&number);
                V_VT(&number) = VT_I4;
                V_I4(&number) = 42;
                VARIANT text;
                VariantInit(&text);
                V_VT(&text) = VT_BSTR;
                V_BSTR(&text) = probeBstr(L"filled");
                const VARIANT* values[] = {&number, &text};
                // Writes 42 and "filled", stopping at the first argument that refuses its value.
                // That one is named in argErr; an argument before it keeps what was written.
                for (UINT i = 0; i < 2 && SUCCEEDED(hr); ++i) {
                    hr = probeWriteOut(&arg(i), *values[i]);
                    if (FAILED(hr) && argErr) *argErr = rgIndex(i);
                }
                // probeWriteOut stores a copy or a conversion, so the original text is still owned
                // here, after success and failure alike.
                VariantClear(&text);
                if (FAILED(hr)) return hr;
                V_VT(result) = VT_BOOL;
                V_BOOL(result) = VARIANT_TRUE;
                break;
            }
            case kProbeTwice: {
                if (!method) return DISP_E_MEMBERNOTFOUND;
                if (positional != 1) return DISP_E_BADPARAMCOUNT;
                VARIANT n;
                VariantInit(&n);
                V_VT(&n) = VT_I4;
                // Reads the argument straight into n, already marked VT_I4, and the doubled number
                // goes back converted to the argument's type: a by-reference string "21" becomes
                // "42". An argument by value can be read but fails in probeWriteOut.
                if (!wholeNumber(0, V_I4(&n))) return DISP_E_TYPEMISMATCH;
                V_I4(&n) *= 2;
                hr = probeWriteOut(&arg(0), n);
                if (FAILED(hr) && argErr) *argErr = rgIndex(0);
                break;
            }
            case kProbeFail: {
                if (!method) return DISP_E_MEMBERNOTFOUND;
                if (positional != 1) return DISP_E_BADPARAMCOUNT;
                VARIANT text;
                VariantInit(&text);
                hr = VariantChangeType(&text, &probeValueOf(arg(0)), 0, VT_BSTR);
                if (FAILED(hr)) return hr;
                if (excepInfo) {
                    // Zeroing leaves no deferred fill-in function, so the receiver takes the texts
                    // as they stand.
                    std::memset(excepInfo, 0, sizeof *excepInfo);
                    excepInfo->bstrSource = probeBstr(L"Probe");
                    // The text moves into the exception record, whose receiver frees it. Only
                    // without a record does it have to be freed here.
                    excepInfo->bstrDescription = V_BSTR(&text);
                    excepInfo->scode = E_FAIL;
                } else {
                    VariantClear(&text);
                }
                return DISP_E_EXCEPTION;
            }
            case kProbeCount:
                if (!get || put) return DISP_E_MEMBERNOTFOUND;
                if (positional != 0) return DISP_E_BADPARAMCOUNT;
                V_VT(result) = VT_I4;
                V_I4(result) = 3;
                break;
            case kProbeItem: {
                if (put) return DISP_E_MEMBERNOTFOUND;
                if (positional != 1) return DISP_E_BADPARAMCOUNT;
                LONG position = 0;
                if (!wholeNumber(0, position)) return DISP_E_TYPEMISMATCH;
                // Positions count from 1: Item(2) is kProbeNames[1], "beta". 0 and 4 are out of
                // range.
                if (position < 1 || position > 3) {
                    if (argErr) *argErr = rgIndex(0);
                    return DISP_E_BADINDEX;
                }
                V_VT(result) = VT_BSTR;
                V_BSTR(result) = probeBstr(kProbeNames[position - 1]);
                break;
            }
            case kProbeSelf:
            case kProbeChild: {
                if (!get || put) return DISP_E_MEMBERNOTFOUND;
                if (positional != 0) return DISP_E_BADPARAMCOUNT;
                IDispatch* object = this;
                if (id == kProbeSelf) {
                    // A returned object carries a reference that the caller gives back, so the
                    // probe takes one on itself.
                    AddRef();
                } else {
                    auto* child = new ProbeObject();
                    probePool().emplace_back(child);
                    object = child;  // its creator's reference goes to the caller
                }
                V_VT(result) = VT_DISPATCH;
                V_DISPATCH(result) = object;
                break;
            }
            case kProbeOdd: {
                // Writes a type no automation value has (VT_HRESULT, valid in type information
                // only) into its by-reference VARIANT and answers the probe itself.
                if (!method) return DISP_E_MEMBERNOTFOUND;
                if (positional != 1 || V_VT(&arg(0)) != (VT_BYREF | VT_VARIANT)) return DISP_E_BADPARAMCOUNT;
                VARIANT* out = V_VARIANTREF(&arg(0));
                // Frees what the caller's VARIANT held; overwriting the type alone would lose a
                // string or a reference.
                VariantClear(out);
                V_VT(out) = VT_HRESULT;
                V_I4(out) = E_FAIL;
                // The result is a good object beside an unusable argument. A caller that gives up
                // on the argument still has to release this reference, or referenceFaults()
                // reports it.
                AddRef();
                V_VT(result) = VT_DISPATCH;
                V_DISPATCH(result) = this;
                break;
            }
            case kProbeLocale:
                // The locale this very call came with.
                if (put) return DISP_E_MEMBERNOTFOUND;
                V_VT(result) = VT_I4;
                V_I4(result) = static_cast<LONG>(calledWith);
                break;
            case kProbeNamesAsked:
                // How often the probe was asked a dispatch id (GetIDsOfNames).
                if (put) return DISP_E_MEMBERNOTFOUND;
                V_VT(result) = VT_I4;
                V_I4(result) = namesAsked_;
                break;
            case DISPID_NEWENUM: {
                if (put) return DISP_E_MEMBERNOTFOUND;
                auto* en = new ProbeEnum();
                probePool().emplace_back(en);
                V_VT(result) = VT_UNKNOWN;
                // Answered as VT_UNKNOWN, so the caller has to query for IEnumVARIANT and release
                // both references. The creator's reference goes out with the result.
                V_UNKNOWN(result) = static_cast<IEnumVARIANT*>(en);
                break;
            }
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
        VariantClear(&scratch);
        return hr;
    }

private:
    // Keyed by the two indices; the map owns the contents of its VARIANTs.
    std::map<std::pair<LONG, LONG>, VARIANT> cells_;
    LONG namesAsked_ = 0;
};

}  // namespace

tessarix::com::DispatchPtr makeProbe() {
    auto* probe = new ProbeObject();
    probePool().emplace_back(probe);
    tessarix::com::DispatchPtr wrapped = tessarix::com::win::wrap(static_cast<IDispatch*>(probe));
    // Gives up the creator's reference only after wrapping, so the wrapper's own keeps the count
    // above zero and is the only one left.
    probe->Release();
    return wrapped;
}

// To be called once the wrappers are gone: references still held are reported, and clearing the
// pool then frees the objects for good. The next round starts with an empty pool.
std::string referenceFaults() {
    std::string out;
    for (const auto& counted : probePool()) out += counted->faults();
    probePool().clear();
    return out;
}

}  // namespace com_probe
