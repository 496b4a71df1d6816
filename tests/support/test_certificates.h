#pragma once
// Certificates made for one test with openssl, in a private temporary folder removed afterwards:
// an authority of the subject given and a certificate for 127.0.0.1 and localhost that it signed,
// directly or through an intermediate authority, with the key and digest asked. Elliptic-curve
// keys unless asked otherwise: a whole chain takes a few tens of milliseconds.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "odoo_server_process.h"

namespace test_servers {

class TestCertificates {
public:
    struct Options {
        // The authority's name, as (type, value) pairs in the order written: values are taken as
        // they are, markup and separators included.
        std::vector<std::pair<std::string, std::string>> authority{{"O", "Larkspan Tests"},
                                                                   {"CN", "Larkspan Made Authority"}};
        // Empty: the authority signs the server's certificate itself.
        std::vector<std::pair<std::string, std::string>> intermediate;
        // The server's certificate carries the intermediate's after its own.
        bool sendIntermediate = true;
        // The server's key: "ec" (P-256) or an RSA size ("rsa:1024").
        std::string serverKey = "ec";
        // The digest its signature uses ("sha256", "sha1").
        std::string digest = "sha256";
    };

    explicit TestCertificates(const Options& options) {
        char pattern[] = "/tmp/larkspan-certs-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("test certificates: no folder");
        folder_ = pattern;
        const std::string caExtensions = file("ca.cnf", "basicConstraints=critical,CA:TRUE\n"
                                                        "keyUsage=critical,keyCertSign,cRLSign\n");
        const std::string serverExtensions = file("server.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
                 "-subj", subject(options.authority), "-keyout", path("authority_key.pem"), "-out", authority()});
        std::string signer = authority(), signerKey = path("authority_key.pem");
        if (!options.intermediate.empty()) {
            request("intermediate", "ec", options.intermediate);
            sign("intermediate", signer, signerKey, "sha256", caExtensions);
            signer = path("intermediate_cert.pem");
            signerKey = path("intermediate_key.pem");
        }
        request("server", options.serverKey, {{"CN", "127.0.0.1"}});
        sign("server", signer, signerKey, options.digest, serverExtensions);
        std::string presented = read(path("server_cert.pem"));
        if (!options.intermediate.empty() && options.sendIntermediate) presented += read(signer);
        identity_ = {file("presented.pem", presented), path("server_key.pem")};
    }
    ~TestCertificates() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The authority's certificate: trusted, it makes the server trusted.
    std::string authority() const { return path("authority_cert.pem"); }
    // What the server presents, and its key.
    const OdooServerProcess::TlsIdentity& identity() const { return identity_; }
    std::string folder() const { return folder_; }

private:
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::string file(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }
    static std::string read(const std::string& at) {
        std::ifstream in(at, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // openssl's "/type=value/..." with "\", "/" and "+" escaped in the values.
    static std::string subject(const std::vector<std::pair<std::string, std::string>>& attributes) {
        std::string out;
        for (const auto& [type, value] : attributes) {
            out += "/" + type + "=";
            for (const char c : value) {
                if (c == '\\' || c == '/' || c == '+') out += '\\';
                out += c;
            }
        }
        return out;
    }
    void request(const std::string& name, const std::string& key,
                 const std::vector<std::pair<std::string, std::string>>& attributes) {
        std::vector<std::string> words{"req", "-newkey", key};
        if (key == "ec") words.insert(words.end(), {"-pkeyopt", "ec_paramgen_curve:P-256"});
        words.insert(words.end(), {"-nodes", "-subj", subject(attributes), "-keyout", path(name + "_key.pem"), "-out",
                                   path(name + ".csr")});
        openssl(words);
    }
    void sign(const std::string& name, const std::string& signer, const std::string& signerKey,
              const std::string& digest, const std::string& extensions) {
        openssl({"x509", "-req", "-in", path(name + ".csr"), "-" + digest, "-CA", signer, "-CAkey", signerKey,
                 "-CAcreateserial", "-CAserial", path("serial.txt"), "-days", "2", "-extfile", extensions, "-out",
                 path(name + "_cert.pem")});
    }
    static void openssl(std::vector<std::string> words) {
        words.insert(words.begin(), "openssl");
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("test certificates: fork failed");
        if (pid == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execvp("openssl", argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("test certificates: openssl " + words[1] + " failed");
    }

    std::string folder_;
    OdooServerProcess::TlsIdentity identity_;
};

}  // namespace test_servers
