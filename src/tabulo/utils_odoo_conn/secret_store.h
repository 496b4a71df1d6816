#pragma once
// The password of the stored login, protected for the current user on this machine: Windows
// data protection in the user's scope; elsewhere a secret box (libsodium) under a per-user key
// kept in a file only its owner can read. A protected value is text: a marker naming the
// protection, then the protected bytes in Base64.
#include <stdexcept>
#include <string>
#include <string_view>

namespace tabulo::utils_odoo_conn {

// A secret could not be protected or unprotected.
class SecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The prefix every protected value starts with.
inline constexpr std::string_view kProtectedMarker = "protected:";

// Whether `stored` is a protected value rather than a plain text.
bool isProtectedSecret(std::string_view stored);
// `plain` protected for the current user: the marker, the protection's name, ":", Base64.
// Throws SecretError.
std::string protectSecret(std::string_view plain);
// The plain text of a protected value. Throws SecretError for a value of another user or
// machine, another protection or damaged bytes.
std::string unprotectSecret(std::string_view stored);

// The key file of the secret box, in the user's home folder (not used on Windows).
std::string secretKeyFile();

namespace detail {
// The platform's protection: its name and the two directions over raw bytes.
const char* platformProtection();
std::string platformProtect(const std::string& plain);
std::string platformUnprotect(const std::string& sealed);
}  // namespace detail

}  // namespace tabulo::utils_odoo_conn
