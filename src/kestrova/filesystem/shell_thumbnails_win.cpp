// The Windows calls of the thumbnail road: the shell's image factory, the image-extraction
// handlers, GDI's bitmaps and the registry, declared once per process (_shellThumbnailApi).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kestrova/filesystem/shell_thumbnails.h"

namespace kestrova::filesystem {

namespace {

// Converts UTF-8 to UTF-16 in two calls, the first only measuring. Explicit lengths keep the
// terminator out of the count: "é" is two bytes in and one unit out. Empty text returns early
// because the Windows call reports a length of 0 as an error.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), count);
    return out;
}

// The reverse of wide, with the same measuring call. The last two arguments must be null for
// CP_UTF8, or the conversion fails.
std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int count =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), count, nullptr, nullptr);
    return out;
}

// Throws a ShellError carrying both the readable text and the number, for example
// "IPersistFile::Load failed (0x80004005)". snprintf cuts the text to the buffer if a call name is
// too long.
[[noreturn]] void fail(const char* kind, const char* call, HRESULT hr) {
    char text[128];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", call, static_cast<unsigned long>(hr));
    throw ShellError(kind, text, static_cast<long>(hr));
}

// IExtractImage as the shell declares it (shobjidl.h has it too; declared here by its slots so
// that no optional header is needed).
struct IExtractImageSlots : public IUnknown {
    // The order of these two declarations is the binary contract: they take the slots right after
    // the three of IUnknown. Swapping them or inserting another would call the wrong function in
    // the handler.
    virtual HRESULT STDMETHODCALLTYPE GetLocation(LPWSTR pszPathBuffer, DWORD cch, DWORD* pdwPriority,
                                                  const SIZE* prgSize, DWORD dwRecClrDepth, DWORD* pdwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extract(HBITMAP* phBmpThumbnail) = 0;
};

// Expects the braced text form, as in _IID_IEXTRACTIMAGE; anything CLSIDFromString rejects throws.
GUID guidOf(const char* text) {
    GUID guid;
    const std::wstring w = wide(text);
    if (FAILED(CLSIDFromString(w.c_str(), &guid))) throw ShellError("OSError", std::string("Bad identifier ") + text);
    return guid;
}

// A plain reinterpretation with no QueryInterface, so T must be the interface the handle was
// obtained as, or IUnknown, whose slots begin every COM interface.
template <class T>
T* as(ShellThumbnailApi::Handle handle) {
    return reinterpret_cast<T*>(handle);
}

// A null pointer becomes 0, the value the interface uses for none.
ShellThumbnailApi::Handle handle(const void* pointer) { return reinterpret_cast<ShellThumbnailApi::Handle>(pointer); }

// Holds no state, so one instance can serve all threads. The members share names with the Windows
// functions, so the leading :: is needed to reach the system's function instead of the member
// itself.
class WindowsShellThumbnailApi : public ShellThumbnailApi {
public:
    // The result is returned, not thrown, because ComScope has to tell success from a refused
    // mode.
    long CoInitializeEx(unsigned mode) override { return static_cast<long>(::CoInitializeEx(nullptr, mode)); }
    void CoUninitialize() override { ::CoUninitialize(); }

    Handle SHCreateItemFromParsingName(const std::string& path) override {
        IShellItemImageFactory* factory = nullptr;
        // Asks for the image factory directly, so no separate IShellItem has to be queried and
        // released.
        const HRESULT hr = ::SHCreateItemFromParsingName(wide(path).c_str(), nullptr, IID_IShellItemImageFactory,
                                                         reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) fail("OSError", "SHCreateItemFromParsingName", hr);
        return handle(factory);
    }

    Handle GetImage(Handle factory, int cx, int cy, int flags) override {
        HBITMAP bitmap = nullptr;
        const SIZE size{cx, cy};
        const HRESULT hr = as<IShellItemImageFactory>(factory)->GetImage(size, static_cast<SIIGBF>(flags), &bitmap);
        if (FAILED(hr)) fail("COMError", "IShellItemImageFactory::GetImage", hr);
        return handle(bitmap);
    }

    void Release(Handle unknown) override {
        if (unknown) as<IUnknown>(unknown)->Release();
    }

    int GetObjectW(Handle bitmap, BitmapSize& out) override {
        // Zeroed first, so a failed call reports a size of 0 by 0 along with its 0 result.
        BITMAP info{};
        const int stored = ::GetObjectW(reinterpret_cast<HANDLE>(bitmap), sizeof info, &info);
        out.width = info.bmWidth;
        out.height = info.bmHeight;
        return stored;
    }

    // A null window means the whole screen; ReleaseDC passes the same null window when giving the
    // context back.
    Handle GetDC() override { return handle(::GetDC(nullptr)); }

    int GetDIBits(Handle dc, Handle bitmap, unsigned first, unsigned lines, unsigned char* pixels, std::int32_t width,
                  std::int32_t height) override {
        // The fields left at zero are valid for BI_RGB. At 32 bits a pixel, rows need no padding,
        // so the caller's width * height * 4 bytes are exactly filled.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        return ::GetDIBits(reinterpret_cast<HDC>(dc), reinterpret_cast<HBITMAP>(bitmap), first, lines, pixels, &info,
                           DIB_RGB_COLORS);
    }

    void ReleaseDC(Handle dc) override { ::ReleaseDC(nullptr, reinterpret_cast<HDC>(dc)); }
    void DeleteObject(Handle object) override {
        if (object) ::DeleteObject(reinterpret_cast<HGDIOBJ>(object));
    }

    std::optional<std::string> classesRootDefault(const std::string& key) override {
        const std::wstring name = wide(key);
        DWORD bytes = 0;
        // The null value name selects the key's default value. This first call only asks for the
        // size in bytes, terminator included.
        if (RegGetValueW(HKEY_CLASSES_ROOT, name.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return std::nullopt;
        // One character more than reported, so the text is terminated in any case. "txtfile"
        // reports 16 bytes, giving 9 characters here, and the resize below cuts them back to 7.
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        // If the value has grown since it was measured, this call fails and the value is treated
        // as missing.
        if (RegGetValueW(HKEY_CLASSES_ROOT, name.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
            ERROR_SUCCESS)
            return std::nullopt;
        value.resize(wcsnlen(value.c_str(), value.size()));
        return narrow(value);
    }

    Handle CoCreateInstance(const std::string& clsid) override {
        CLSID id;
        const std::wstring text = wide(clsid);
        // The identifier is text read from the registry, so a malformed one is reported here
        // before any object is created.
        HRESULT hr = CLSIDFromString(text.c_str(), &id);
        if (FAILED(hr)) fail("OSError", "CLSIDFromString", hr);
        IPersistFile* persist = nullptr;
        // IPersistFile is requested at creation, so a handler that cannot be loaded from a file
        // fails at this point, not in Load.
        hr = ::CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, reinterpret_cast<void**>(&persist));
        if (FAILED(hr)) fail("COMError", "CoCreateInstance", hr);
        return handle(persist);
    }

    void Load(Handle persistFile, const std::string& path, unsigned mode) override {
        // The temporary wide string lives until the end of the full expression, that is, until
        // Load has returned.
        const HRESULT hr = as<IPersistFile>(persistFile)->Load(wide(path).c_str(), mode);
        if (FAILED(hr)) fail("COMError", "IPersistFile::Load", hr);
    }

    Handle QueryExtractImage(Handle persistFile) override {
        void* extract = nullptr;
        const HRESULT hr = as<IPersistFile>(persistFile)->QueryInterface(guidOf(_IID_IEXTRACTIMAGE), &extract);
        if (FAILED(hr)) fail("COMError", "QueryInterface(IExtractImage)", hr);
        return handle(extract);
    }

    long GetLocation(Handle extractImage, int cx, int cy, unsigned colourDepth, unsigned flags) override {
        // The handler may write a location, a priority and changed flags; they go into these
        // locals and are dropped, as the road needs only the HRESULT.
        std::vector<wchar_t> path(260, L'\0');
        DWORD priority = 0;
        const SIZE size{cx, cy};
        DWORD inOutFlags = flags;
        // Not turned into an exception, because _extractImageThumbnail must tell E_PENDING from a
        // real failure.
        return static_cast<long>(
            as<IExtractImageSlots>(extractImage)->GetLocation(path.data(), 260, &priority, &size, colourDepth, &inOutFlags));
    }

    Handle Extract(Handle extractImage) override {
        HBITMAP bitmap = nullptr;
        const HRESULT hr = as<IExtractImageSlots>(extractImage)->Extract(&bitmap);
        if (FAILED(hr)) fail("COMError", "IExtractImage::Extract", hr);
        return handle(bitmap);
    }
};

}  // namespace

// Called by _shellThumbnailApi while it holds the declarations' lock, so this must not call back
// into that function.
std::shared_ptr<ShellThumbnailApi> platformShellThumbnailApi() {
    return std::make_shared<WindowsShellThumbnailApi>();
}

}  // namespace kestrova::filesystem
