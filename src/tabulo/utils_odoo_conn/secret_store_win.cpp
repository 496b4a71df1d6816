// Windows data protection in the current user's scope: only the same user on the same machine
// can unprotect what it protected.
#include <windows.h>
#include <dpapi.h>

#include "tabulo/utils_odoo_conn/secret_store.h"

namespace tabulo::utils_odoo_conn::detail {

namespace {

// Copies the result out, then wipes and frees the buffer that Windows allocated for it. The blob's
// pointer is dead afterwards, so call this once per blob, and only after a successful call.
std::string takeBlob(DATA_BLOB& blob) {
    std::string out(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return out;
}

}  // namespace

// This name is written into each stored value; after a change, unprotectSecret refuses the values
// stored before it.
const char* platformProtection() { return "dpapi"; }

std::string platformProtect(const std::string& plain) {
    // The blob borrows the string's own buffer; the cast is there because DATA_BLOB has no const
    // form, and the input is only read.
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Tabulo login", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw SecretError("Windows data protection refused the password (error " + std::to_string(GetLastError()) + ")");
    return takeBlob(out);
}

std::string platformUnprotect(const std::string& sealed) {
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    // With prompts forbidden the call fails instead of opening a window.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw SecretError("the password was protected by another user or machine (error " +
                          std::to_string(GetLastError()) + ")");
    return takeBlob(out);
}

}  // namespace tabulo::utils_odoo_conn::detail
