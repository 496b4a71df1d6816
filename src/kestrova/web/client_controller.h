#pragma once
// The client's web session with the PLM module's document-transfer routes: it logs in with the
// CSRF token the module hands out, uploads a document's file with its preview, its PDF, its
// package archive and a product's extra files, and downloads documents into the work space
// several at a time, each stamped with the ERP's time and given the write permission the
// server decides, with the document's package unpacked beside it.
//
// One object is one logged-in session against one server, made for one upload call or one
// download run and dropped after it. Its HTTP session may be used by several threads at once
// (the download's workers share it). Nothing here logs or keeps the login's password.
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/value.h"
#include "kestrova/filesystem/date_time.h"
#include "kestrova/web/http.h"

namespace kestrova::web {

// A refused login, upload or download, in the words of the transfer routes.
class TransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ClientController {
public:
    explicit ClientController(std::string server, bool verify_ssl = true, std::string pwsPath = "");
    ~ClientController();
    ClientController(const ClientController&) = delete;
    ClientController& operator=(const ClientController&) = delete;

    // Base address "<scheme>://<host>:<port>", no trailing "/".
    std::string server;
    std::unique_ptr<Session> session;
    // Empty after creation and logout; the login answer's "x-csrf-token" after a login (none
    // when the answer carried none).
    std::optional<std::string> csrf_token = std::string();
    bool verify_ssl = true;
    std::string pwsPath;
    std::chrono::microseconds deltaTime{0};
    // (file name, error text) of each file the last download run could not bring in.
    std::vector<std::pair<std::string, std::string>> downloadErrors;
    // Every request's time-outs: a silent server ends the request in a time-out error.
    Timeouts timeouts;
    // Certificates trusted in place of the system's (a private server's own); empty: the system's.
    std::string caFile;

    // GET "/web/login?db=" for the session cookie, then the module's login; answers the token.
    // Throws TransferError for a refused login, the HTTP client's errors when unreachable.
    std::optional<std::string> authenticate(const std::string& login, const std::string& password,
                                            const std::string& db = "");
    // Forgets the token; the session and its cookies stay.
    void logout();
    bool isAutenticated() const;

    // Ids are the ERP's values: an integer, or false (sent as "False"); null leaves the field out.
    void upload_document(const std::string& file_path, const common::Value& ir_id,
                         const std::optional<std::string>& csrf_token = std::nullopt,
                         const std::string& preview_path = "");
    void upload_pdf(const std::string& file_path, const common::Value& doc_id = false,
                    const std::optional<std::string>& csrf_token = std::nullopt);
    void upload_zip_archive(const std::string& file_path, const common::Value& attachment_id);
    void upload_extra_file(const std::string& file_path, const common::Value& product_id = nullptr,
                           const std::string& doc_name = "", const common::Value& doc_rev = 0,
                           const common::Value& related_attachment_id = nullptr);

    // Downloads every entry (maps of "id", "file_name", "collectable", "writable",
    // "erp_file_time") with that many workers; answers the local path of the entry whose id is
    // `parent_id`, or the empty text. A failed entry is logged and kept in downloadErrors; the
    // others go on. Throws std::invalid_argument for fewer than one worker.
    std::string threadedDownload(const common::Value& parent_id, const common::Value& attachemnt_ids_infos,
                                 int numberOfSymultaneousProcessDownload = 4,
                                 const std::string& force_download_path = "");
    // One entry into the work space (or `force_path`); answers (id, local path).
    std::pair<common::Value, std::string> download(const common::Value& ir_attachment_id_infos,
                                                   const std::string& force_path = "");
    // Fetches and unpacks the package archive of each document into the work space; logs its
    // failures, never throws.
    void downloadZipArchive(const std::vector<common::Value>& from_ir_attachemnt_ids);

private:
    Request request(const std::string& method, const std::string& route) const;
    void upload(const std::string& route, std::vector<std::pair<std::string, std::optional<std::string>>> fields,
                std::vector<FilePart> files, const std::string& refusal);
    void unpackPackage(const std::string& archive, const std::string& privateDir);
};

}  // namespace kestrova::web
