// The secret box of platforms without Windows data protection: XSalsa20-Poly1305 (libsodium's
// crypto_secretbox) under a random per-user key, created on first use in a file of mode 0600.
#ifndef _WIN32

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tabulo/utils_odoo_conn/log.h"
#include "tabulo/utils_odoo_conn/secret_store.h"

namespace tabulo::utils_odoo_conn::detail {

namespace {

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

void initSodium() {
    if (sodium_init() < 0) throw SecretError("the cryptography library could not be started");
}

bool readAll(int fd, unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;
}

bool writeAll(int fd, const unsigned char* data, size_t n) {
    size_t put = 0;
    while (put < n) {
        const ssize_t w = ::write(fd, data + put, n - put);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        put += static_cast<size_t>(w);
    }
    return true;
}

// Makes a new key in a new file of mode 0600; false when a file is there already.
bool createUserKey(const std::string& path, unsigned char key[crypto_secretbox_KEYBYTES]) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw SecretError(systemError("cannot create the key file", path));
    }
    crypto_secretbox_keygen(key);
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, key, crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        throw SecretError(systemError("cannot write the key file", path));
    }
    return true;
}

// Puts a new key in place of the one at `path`.
void replaceUserKey(const std::string& path, unsigned char key[crypto_secretbox_KEYBYTES]) {
    if (::unlink(path.c_str()) != 0) throw SecretError(systemError("cannot replace the key file", path));
    if (!createUserKey(path, key)) throw SecretError("the key file " + path + " was made again by someone else");
}

// The user's key: read from its file, or made and written there when there is none. A key
// that other users could read may be known to them, and a key file cut short or too long holds
// no key: either is replaced by a new one, and the answer says why (what the old key protected
// can no longer be read); empty otherwise. A key file of another owner is refused.
std::string userKey(unsigned char key[crypto_secretbox_KEYBYTES]) {
    const std::string path = secretKeyFile();
    if (createUserKey(path, key)) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw SecretError(systemError("cannot open the key file", path));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        throw SecretError("the key file " + path + " does not belong to this user");
    }
    if ((st.st_mode & 077) != 0) {
        ::close(fd);
        replaceUserKey(path, key);
        return "the key file " + path + " could be read by other users: it was replaced by a new key";
    }
    const bool ok = readAll(fd, key, crypto_secretbox_KEYBYTES);
    ::close(fd);
    if (ok) return {};
    // A damaged key can protect nothing again: kept, it refused the password of every later
    // login, which the login dialog then reported as failed although the server had let it in.
    replaceUserKey(path, key);
    return "the key file " + path + " is damaged: it was replaced by a new key";
}

}  // namespace

const char* platformProtection() { return "secretbox"; }

std::string platformProtect(const std::string& plain) {
    initSodium();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (const std::string replaced = userKey(key); !replaced.empty()) logWarning(replaced, "platformProtect");
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return out;
}

std::string platformUnprotect(const std::string& sealed) {
    initSodium();
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw SecretError("the protected value is too short");
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (const std::string replaced = userKey(key); !replaced.empty()) {
        sodium_memzero(key, sizeof key);
        throw SecretError(replaced + ", so what the old one protected cannot be read any more");
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const size_t boxLen = sealed.size() - crypto_secretbox_NONCEBYTES;
    std::string plain(boxLen - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES, boxLen, nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) throw SecretError("the protected value was made by another user or machine, or is damaged");
    return plain;
}

}  // namespace tabulo::utils_odoo_conn::detail

#endif
