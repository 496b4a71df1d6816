#include "tessarix/errors.h"

#include "common/pycompat.h"
#include "tessarix/com/errors.h"

namespace tessarix {

std::string errorRepr(const std::exception& error) {
    const std::string text = common::pycompat::repr(std::string_view(error.what()));
    if (dynamic_cast<const com::ComError*>(&error)) return std::string("com_error") + error.what();
    if (dynamic_cast<const CadValidationError*>(&error)) return "CadValidationError(" + text + ")";
    if (dynamic_cast<const CadClosedError*>(&error)) return "CadClosedError(" + text + ")";
    if (dynamic_cast<const NotImplementedError*>(&error)) return "NotImplementedError(" + text + ")";
    if (dynamic_cast<const AttributeError*>(&error)) return "AttributeError(" + text + ")";
    if (dynamic_cast<const TypeError*>(&error)) return "TypeError(" + text + ")";
    if (dynamic_cast<const ValueError*>(&error)) return "ValueError(" + text + ")";
    if (dynamic_cast<const ModuleNotFoundError*>(&error)) return "ModuleNotFoundError(" + text + ")";
    if (dynamic_cast<const CadError*>(&error)) return "CadError(" + text + ")";
    return "Exception(" + text + ")";
}

bool isProgramGone(const std::exception& error) {
    const auto* failure = dynamic_cast<const com::ComError*>(&error);
    if (!failure) return false;
    // Unqualified: a Windows header's macros of these names stand in for them.
    using namespace tessarix::com;
    const HResult hr = failure->hresult();
    return hr == RPC_E_DISCONNECTED || hr == RPC_SERVER_UNAVAILABLE_HRESULT || hr == RPC_E_SERVER_DIED;
}

std::string cadOwnName(const std::string& integrationName) {
    static const std::pair<const char*, const char*> names[] = {
        {"inventor", "Inventor"}, {"solidedge", "Solid Edge"}, {"solidworks", "SolidWorks"}, {"fakecad", "FakeCad"}};
    for (const auto& [integration, shown] : names)
        if (integrationName.rfind(integration, 0) == 0) return shown;  // "inventor", "inventorplm"...
    return "";
}

std::string cadClosedWords(const std::string& integrationName) {
    const std::string cad = cadOwnName(integrationName);
    return (cad.empty() ? std::string("The CAD") : cad) + " was closed, or no longer answers: open it again and try again.";
}

}  // namespace tessarix
