// The system's COM runtime: ProgIDs, the running-object table and object creation.
#include "tessarix/com/runtime.h"
#include "tessarix/com/variant_win.h"

namespace tessarix::com {

namespace {

class WindowsRuntime : public Runtime {
public:
    void CoInitialize() override {
        // A single-threaded apartment, as ::CoInitialize makes it, once per thread: every call
        // that succeeds counts one more initialisation the thread would have to undo.
        thread_local bool initialised = false;
        if (initialised) return;
        const HRESULT hr = ::CoInitialize(nullptr);
        // S_FALSE: initialised already; RPC_E_CHANGED_MODE: initialised already, multi-threaded.
        if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) win::throwFailure(hr);
        initialised = true;
    }

    std::optional<Guid> classIdOf(std::string_view progIdOrClsid) override {
        if (progIdOrClsid.empty()) return std::nullopt;
        const std::wstring text = win::widen(progIdOrClsid);
        CLSID clsid{};
        const HRESULT hr = progIdOrClsid.front() == '{' ? CLSIDFromString(text.c_str(), &clsid)
                                                        : CLSIDFromProgID(text.c_str(), &clsid);
        if (FAILED(hr)) return std::nullopt;
        return win::fromGuid(clsid);
    }

    DispatchPtr activeObject(const Guid& clsid) override {
        const GUID id = win::toGuid(clsid);
        IUnknown* unk = nullptr;
        const HRESULT hr = GetActiveObject(id, nullptr, &unk);
        if (FAILED(hr) || !unk) win::throwFailure(FAILED(hr) ? hr : MK_E_UNAVAILABLE);
        IDispatch* disp = nullptr;
        const HRESULT qi = unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp));
        unk->Release();
        if (FAILED(qi)) win::throwFailure(qi);
        DispatchPtr out = win::wrap(disp);
        disp->Release();
        return out;
    }

    DispatchPtr createInstance(const Guid& clsid, ClassContext context) override {
        const GUID id = win::toGuid(clsid);
        MULTI_QI request{&IID_IDispatch, nullptr, S_OK};
        const HRESULT hr = CoCreateInstanceEx(id, nullptr, context, nullptr, 1, &request);
        if (FAILED(hr)) win::throwFailure(hr);
        if (FAILED(request.hr) || !request.pItf) win::throwFailure(FAILED(request.hr) ? request.hr : E_NOINTERFACE);
        DispatchPtr out = win::wrap(request.pItf);
        request.pItf->Release();
        return out;
    }

    std::string kind() const override { return "windows"; }
};

}  // namespace

std::shared_ptr<Runtime> platformRuntime() {
    static const auto instance = std::make_shared<WindowsRuntime>();
    return instance;
}

std::string hresultMessage(HResult hr) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (n == 0 || !buffer) return knownHresultMessage(hr);
    std::string text = win::narrow(buffer, n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text.empty() ? knownHresultMessage(hr) : text;
}

}  // namespace tessarix::com
