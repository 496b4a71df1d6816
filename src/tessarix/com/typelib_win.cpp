// Type libraries of the platform: ITypeInfo and ITypeLib, QueryPathOfRegTypeLib, LoadTypeLib.
#include "tessarix/com/typelib.h"
#include "tessarix/com/variant_win.h"

namespace tessarix::com {

namespace {

// Releases an interface on every way out.
template <class T>
class Held {
public:
    Held() = default;
    // A null pointer means the call that should have filled the holder failed or was never made,
    // so there is no reference to give back.
    ~Held() {
        if (p_) p_->Release();
    }
    // A copy would hold the same reference and release it a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Overwrites the pointer without releasing an earlier one, so a holder is filled once; the
    // walk below declares new ones for that reason.
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

// Only failure codes throw; other success codes such as S_FALSE pass.
void check(HRESULT hr) {
    if (FAILED(hr)) win::throwFailure(hr);
}

}  // namespace

TypeLibAttr platformContainingTypeLibrary(const DispatchPtr& object) {
    IDispatch* dispatch = win::rawDispatch(object);
    Held<ITypeInfo> info;
    check(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.out()));
    Held<ITypeLib> library;
    UINT index = 0;
    check(info->GetContainingTypeLib(library.out(), &index));
    TLIBATTR* attr = nullptr;
    check(library->GetLibAttr(&attr));
    TypeLibAttr out;
    out.guid = win::fromGuid(attr->guid);
    out.lcid = attr->lcid;
    out.major = attr->wMajorVerNum;
    out.minor = attr->wMinorVerNum;
    // The library owns this structure, so its fields are copied out first and it is handed back
    // through the same interface.
    library->ReleaseTLibAttr(attr);
    return out;
}

std::string platformRegisteredTypeLibraryPath(const TypeLibAttr& library) {
    const GUID guid = win::toGuid(library.guid);
    BSTR path = nullptr;
    check(QueryPathOfRegTypeLib(guid, library.major, library.minor, library.lcid, &path));
    // The whole text the registry holds, NUL characters at its end included.
    const std::string out = path ? win::narrow(path, SysStringLen(path)) : std::string();
    // SysFreeString accepts null, so a path that was never set needs no test.
    SysFreeString(path);
    return out;
}

void platformWalkTypeLibraryEnumerations(const std::string& file,
                                         const std::function<void(const std::string&, std::int64_t)>& each) {
    const std::wstring wide = win::widen(file);
    Held<ITypeLib> library;
    check(LoadTypeLib(wide.c_str(), library.out()));
    const UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        TYPEKIND kind;
        check(library->GetTypeInfoType(i, &kind));
        if (kind != TKIND_ENUM) continue;
        Held<ITypeInfo> info;
        check(library->GetTypeInfo(i, info.out()));
        TYPEATTR* attr = nullptr;
        check(info->GetTypeAttr(&attr));
        // The count is copied so that the attributes can be released before the loop, where a
        // failing member throws.
        const WORD variables = attr->cVars;
        info->ReleaseTypeAttr(attr);
        for (WORD v = 0; v < variables; ++v) {
            VARDESC* description = nullptr;
            check(info->GetVarDesc(v, &description));
            BSTR name = nullptr;
            UINT names = 0;
            // The result is kept, not checked at once: the name and the description have to be
            // freed before anything is thrown.
            const HRESULT named = info->GetNames(description->memid, &name, 1, &names);
            std::int64_t value = 0;
            bool read = false;
            if (SUCCEEDED(named) && description->varkind == VAR_CONST && description->lpvarValue) {
                // A value that does not convert must not leave here, or the releases below would
                // be skipped; it is reported afterwards as a type mismatch.
                try {
                    value = win::fromVariant(*description->lpvarValue).toInt();
                    read = true;
                } catch (...) {
                }
            }
            const std::string text = name ? win::narrow(name) : std::string();
            SysFreeString(name);
            info->ReleaseVarDesc(description);
            check(named);
            if (!read) throw ComError(DISP_E_TYPEMISMATCH);
            // Called once the member's name and description are released, so an exception from the
            // callback passes only the holders, which clean up after themselves.
            each(text, value);
        }
    }
}

}  // namespace tessarix::com
