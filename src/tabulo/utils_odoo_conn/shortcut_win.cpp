// The shell's link object (IShellLinkW) saved through its IPersistFile, on a thread whose COM
// apartment is set up for the call when it has none.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tabulo/utils_odoo_conn/shortcut.h"

namespace tabulo::utils_odoo_conn::detail {

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

void check(HRESULT result, const char* step) {
    if (SUCCEEDED(result)) return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    throw std::runtime_error(std::string(step) + " failed (HRESULT " + code + ")");
}

template <class T>
struct Released {
    T* object = nullptr;
    ~Released() {
        if (object) object->Release();
    }
};

// COM for the calling thread while the object lives, undone only when this call set it up.
struct Apartment {
    bool ours = false;
    Apartment() {
        const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ours = SUCCEEDED(result);
        if (FAILED(result) && result != RPC_E_CHANGED_MODE) check(result, "CoInitializeEx");
    }
    ~Apartment() {
        if (ours) ::CoUninitialize();
    }
};

}  // namespace

void saveShortcut(const std::string& link, const std::string& target, const std::string& workingFolder,
                  const std::string& iconLocation) {
    Apartment apartment;
    Released<IShellLinkW> shellLink;
    check(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&shellLink.object)),
          "CoCreateInstance(ShellLink)");
    Released<IPersistFile> file;
    check(shellLink.object->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.object)),
          "QueryInterface(IPersistFile)");
    const std::wstring linkPath = wide(link);
    // A shortcut already there is opened, so that only the three settings below change.
    if (::GetFileAttributesW(linkPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        check(file.object->Load(linkPath.c_str(), STGM_READWRITE), "IPersistFile::Load");
    check(shellLink.object->SetPath(wide(target).c_str()), "IShellLinkW::SetPath");
    check(shellLink.object->SetWorkingDirectory(wide(workingFolder).c_str()), "IShellLinkW::SetWorkingDirectory");
    check(shellLink.object->SetIconLocation(wide(iconLocation).c_str(), 0), "IShellLinkW::SetIconLocation");
    check(file.object->Save(linkPath.c_str(), TRUE), "IPersistFile::Save");
}

}  // namespace tabulo::utils_odoo_conn::detail
