/*
 * Turns the raw bytes of the platform's protection into one line of storable text and back.
 * Reading checks the marker, the scheme name and the Base64 in that order, so the platform's code
 * receives only bytes stored under its own scheme name.
 */
#include "tabulo/utils_odoo_conn/secret_store.h"

#include <QByteArray>
#include <filesystem>

#include "kestrova/filesystem/folders.h"

namespace tabulo::utils_odoo_conn {

// A text shorter than the marker, the empty one included, compares unequal and counts as plain;
// substr cuts at the end and does not throw.
bool isProtectedSecret(std::string_view stored) { return stored.substr(0, kProtectedMarker.size()) == kProtectedMarker; }

std::string protectSecret(std::string_view plain) {
    const std::string sealed = detail::platformProtect(std::string(plain));
    const QByteArray b64 = QByteArray(sealed.data(), static_cast<qsizetype>(sealed.size())).toBase64();
    return std::string(kProtectedMarker) + detail::platformProtection() + ":" + b64.toStdString();
}

std::string unprotectSecret(std::string_view stored) {
    if (!isProtectedSecret(stored)) throw SecretError("the value is not protected");
    const std::string_view rest = stored.substr(kProtectedMarker.size());
    // The first colon ends the scheme name: "protected:dpapi:AQID" leaves "dpapi:AQID" here, split
    // at 5 into "dpapi" and "AQID".
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) throw SecretError("the protected value is damaged");
    const std::string_view scheme = rest.substr(0, colon);
    if (scheme != detail::platformProtection())
        throw SecretError("the value was protected with " + std::string(scheme) + ", which this machine does not offer");
    const std::string_view b64 = rest.substr(colon + 1);
    // Without the abort option Qt skips characters outside the Base64 alphabet, and a damaged text
    // would decode to other bytes.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(b64.data(), static_cast<qsizetype>(b64.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw SecretError("the protected value is not Base64");
    return detail::platformUnprotect(decoded.decoded.toStdString());
}

std::string secretKeyFile() {
    return (std::filesystem::path(kestrova::filesystem::getUserHomeDir()) / ".tabulo_secret.key").string();
}

}  // namespace tabulo::utils_odoo_conn
